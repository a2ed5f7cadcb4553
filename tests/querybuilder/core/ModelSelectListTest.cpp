// The select list: edits through the row setters give the statements the
// criteria grid promises, and each built statement returns the rows of a
// hand-written reference query in python3's sqlite3 over the sample
// database; loading spreads a statement over rows and criteria cells.

#include <gtest/gtest.h>

#include <functional>

#include "ModelKit.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

using namespace modelkit;

// One table row of the first test: Base is loaded into a new model, Edit works on its rows, and
// the statement then built is checked twice, by its text against Expected and by its rows against
// Reference. To cover another edit, add an entry to EditCases.
struct EditCase {
    const char* Name;
    const char* Base;
    std::function<void(SampleModel&)> Edit;
    // Compared as a prefix of the built text, not as the whole of it. An empty text matches any
    // statement, so EditCases replaces it for the cases that start from the people statement.
    const char* Expected;
    const char* Reference;
    // When false, both results are sorted before they are compared, so a wrong row order goes
    // unnoticed. The cases that check an Order By set it to true.
    bool Ordered = false;
    bool EmptyReference = false;  // the reference returns no rows on purpose
};

// Builds the table anew on each call. The edits are held as std::function, so a case can make
// several setter calls in an order that matters.
std::vector<EditCase> EditCases() {
    // The order of the columns here fixes the row numbers passed to cell: 0 id, 1 city, 2 name, 3
    // credit, 4 active. Changing the list means renumbering the criteria cases and adapting the
    // where prefix.
    const char* people = "select id, city, name, credit, active from customers";
    // Makes an edit that types text into one criteria cell. The inner lambda has to capture by
    // value because it runs long after this call has returned; the text pointer stays good because
    // the callers pass string literals.
    auto cell = [](int row, const char* text, int column = 0) {
        return [=](SampleModel& m) { m.Row(row)->SetCriterionText(column, text); };
    };
    // Ends right after Where, so for the criteria cases the text check covers only the unchanged
    // part of the statement. Whether the condition is right is decided by the rows it returns.
    const char* where = "Select customers.id, customers.city, customers.name, customers.credit, customers.active "
                        "From customers Where ";
    std::vector<EditCase> v = {
        {"expression: a field name", "select id from customers",
         [](SampleModel& m) { m.Row(0)->SetExpressionText(" name "); }, "Select customers.name From customers",
         "select name from customers"},
        {"expression with its alias", "select id from customers",
         [](SampleModel& m) {
             // Row 1 is the empty row below id. The one text carries both expression and alias,
             // and the built statement must show them apart, as customers.credit * 2 and dbl.
             m.Row(1)->SetExpressionText("credit * 2 as dbl");
             m.Row(1)->SetSelectedByUser(true);
         },
         "Select customers.id, customers.credit * 2 As dbl From customers", "select id, credit * 2 from customers"},
        {"expression that does not parse is a literal", "select id from customers",
         [](SampleModel& m) { m.Row(0)->SetExpressionText("1 +"); }, "Select '1 +' From customers",
         "select '1 +' from customers"},
        {"alias", "select id from customers", [](SampleModel& m) { m.Row(0)->SetAliasText("nr"); },
         "Select customers.id As nr From customers", "select id from customers"},
        {"alias holding the closing quote", "select id from customers",
         [](SampleModel& m) { m.Row(0)->SetAliasText("a\"b"); }, "Select customers.id As \"a\"\"b\" From customers",
         "select id from customers"},
        {"aggregate with Distinct", "select city from customers",
         [](SampleModel& m) { m.Row(0)->SetAggregateText("count distinct"); },
         "Select Count(Distinct customers.city) From customers", "select count(distinct city) from customers"},
        {"aggregate removed", "select sum(credit) from customers", [](SampleModel& m) { m.Row(0)->SetAggregateText(""); },
         "Select customers.credit From customers", "select credit from customers"},
        {"sort type and order 9 and 0", "select id, name, city from customers",
         [](SampleModel& m) {
             // Sorting the rows in this sequence puts city first, id second and name third,
             // whatever their place in the select list. The short form asc is accepted beside the
             // full words.
             m.Row(2)->SetSortTypeText("Descending");
             m.Row(0)->SetSortTypeText("asc");
             m.Row(1)->SetSortTypeText("Ascending");
             // Positions outside the range go to the nearest end. Order 9 moves city behind the
             // other two, giving id, name, city; order 0 then moves name to the front, giving
             // name, id, city, which is the expected Order By.
             m.Row(2)->SetSortOrderText("9");
             m.Row(1)->SetSortOrderText("0");
         },
         "Select customers.id, customers.name, customers.city From customers Order By customers.name, customers.id, "
         "customers.city Desc",
         "select id, name, city from customers order by name, id, city desc", true},
        {"sort order on an unsorted row sorts it", "select id, name from customers",
         [](SampleModel& m) { m.Row(1)->SetSortOrderText("1"); },
         "Select customers.id, customers.name From customers Order By customers.name",
         "select id, name from customers order by name", true},
        {"grouping on groups every output row", "select city, active from customers",
         [](SampleModel& m) { m.Row(0)->SetGrouping(true); },
         "Select customers.city, customers.active From customers Group By customers.city, customers.active",
         "select distinct city, active from customers"},
        {"grouping then an aggregate", "select city, credit from customers",
         [](SampleModel& m) {
             // Turning grouping on for city groups credit as well, as the case above shows.
             // Setting Sum on credit must then take it out of Group By again, so that only city is
             // left there.
             m.Row(0)->SetGrouping(true);
             m.Row(1)->SetAggregateText("Sum");
         },
         "Select customers.city, Sum(customers.credit) From customers Group By customers.city",
         "select city, sum(credit) from customers group by city"},
        {"grouping off un-outputs a plain row", "select city, count(*) from customers group by city",
         [](SampleModel& m) { m.Row(0)->SetGrouping(false); }, "Select Count(*) From customers",
         "select count(*) from customers"},
        {"criteria 0 on a number", people, cell(3, "0"), "", "select id, city, name, credit, active from customers where credit = 0"},
        {"criteria 5 on text", people, cell(2, "5"), "", "select id, city, name, credit, active from customers where name = '5'",
         false, true},
        {"criteria abc", people, cell(1, "Berlin"), "", "select id, city, name, credit, active from customers where city = 'Berlin'"},
        {"criteria a%", people, cell(2, "O%"), "", "select id, city, name, credit, active from customers where name like 'O%'"},
        {"criteria already quoted", people, cell(1, "'Berlin'"), "",
         "select id, city, name, credit, active from customers where city = 'Berlin'"},
        {"criteria Null", people, cell(1, "Null"), "", "select id, city, name, credit, active from customers where city is null"},
        {"criteria = Null", people, cell(1, "= Null"), "", "select id, city, name, credit, active from customers where city is null"},
        {"criteria <>Null", people, cell(1, "<>Null"), "",
         "select id, city, name, credit, active from customers where city is not null"},
        {"criteria Like x", people, cell(2, "Like Zoë%"), "",
         "select id, city, name, credit, active from customers where name like 'Zoë%'"},
        {"criteria >= 3", people, cell(3, ">= 3"), "", "select id, city, name, credit, active from customers where credit >= 3"},
        {"criteria = True", people, cell(4, "= True"), "", "select id, city, name, credit, active from customers where active"},
        {"criteria with an operator and a word", people, cell(1, "<> Berlin"), "",
         "select id, city, name, credit, active from customers where city <> 'Berlin'"},
        {"criteria naming another field", people, cell(0, "> credit"), "",
         "select id, city, name, credit, active from customers where id > credit"},
        {"several Or columns", people,
         [](SampleModel& m) {
             // Cells in the same criteria column are joined with And, the columns with Or. Column
             // 0 gives city = 'Berlin' and credit > 1000, and column 1 adds city = 'Zürich' as an
             // alternative without a limit on credit.
             m.Row(1)->SetCriterionText(0, "Berlin");
             m.Row(1)->SetCriterionText(1, "Zürich");
             m.Row(3)->SetCriterionText(0, "> 1000");
         },
         "", "select id, city, name, credit, active from customers where (city = 'Berlin' and credit > 1000) or city = 'Zürich'"},
        {"criteria cleared", "select id from customers where id > 2", cell(0, ""), "Select customers.id From customers",
         "select id from customers"},
        {"HAVING criteria", "select city, count(*) from customers group by city",
         [](SampleModel& m) {
             // The count cell is set first, yet the expected Having names city first: conditions
             // follow the order of the rows, not of the edits. The reference may filter city in
             // WHERE because city is the grouping key, and may drop the count condition because
             // each group holds at least one row.
             m.Row(1)->SetCriterionText(0, ">= 1");
             m.Row(0)->SetCriterionText(0, "<> Berlin");
         },
         "Select customers.city, Count(*) From customers Group By customers.city Having customers.city <> 'Berlin' "
         "And Count(*) >= 1",
         "select city, count(*) from customers where city <> 'Berlin' group by city"},
    };
    // Cells whose expected text is the WHERE part only.
    for (EditCase& c : v)
        if (std::string(c.Expected).empty() && std::string(c.Base) == people) c.Expected = where;
    return v;
}

// Takes the case file and the database as arguments, runs both statements of each case and ends
// with a summary line that the test searches. Unordered results are sorted by repr because rows
// can mix None, numbers and text, which Python does not compare with each other. An empty
// reference result counts as bad unless the case declares it, since two empty results would agree
// whatever the condition says. An SQL error is counted and the remaining cases still run.
const char* kChecker = R"(
import json, sqlite3, sys
cases = json.load(open(sys.argv[1]))
db = sqlite3.connect(sys.argv[2])
bad = 0
for c in cases:
    def rows(sql):
        r = [tuple(x) for x in db.execute(sql).fetchall()]
        return r if c['ordered'] else sorted(r, key=repr)
    try:
        want, got = rows(c['ref']), rows(c['built'])
    except Exception as e:
        print('ERROR', c['name'], e, repr(c['built'])); bad += 1; continue
    if not want and not c['empty']:
        print('EMPTY', c['name']); bad += 1
    if got != want:
        print('DIFF', c['name'], repr(c['built']), got, want); bad += 1
print('checked', len(cases), 'bad', bad)
)";

// Works in two steps: the loop edits the models, checks the texts and collects the cases as JSON,
// then a single Python process compares the rows of all of them. The skip stands first, so without
// Python the text checks do not run either.
TEST(ModelSelectList, EditsGiveTheGridsStatementsAndTheReferenceRows) {
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP();
    std::string json = "[";
    int n = 0;
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.Name);
        // A new model for each case keeps edits and host counters from carrying over to the next
        // one.
        SampleModel m;
        m.Query->LoadFromSQL(c.Base);
        // Read after the load, so that changes reported while loading are not taken for the
        // edit's.
        const int before = m.Host.Changes;
        c.Edit(m);
        const std::string built = m.Text();
        EXPECT_GT(m.Host.Changes, before) << "the host heard of the change";
        // Cuts the built text to the length of Expected before comparing. Anything that follows,
        // such as the condition of a criteria case, is judged by the Python run.
        EXPECT_EQ(built.substr(0, std::string(c.Expected).size()), c.Expected);
        // The counter n only places the commas: the first object is preceded by a line break
        // alone, later ones by a comma and a line break, so the array stays valid JSON.
        json += std::string(n++ ? ",\n" : "\n") + "{\"name\":" + JsonString(c.Name) + ",\"built\":" + JsonString(built) +
                ",\"ref\":" + JsonString(c.Reference) + ",\"ordered\":" + (c.Ordered ? "true" : "false") +
                ",\"empty\":" + (c.EmptyReference ? "true" : "false") + "}";
    }
    json += "\n]";
    // The case file and the sample database both live in this directory, so it has to exist until
    // the Python run has ended.
    testsupport::TempDir dir;
    auto sample = testsupport::BuildSampleDatabase(dir);
    testsupport::WriteFile(dir.file("cases.json"), json);
    const auto r = testsupport::RunPython(kChecker, {dir.file("cases.json"), sample.path});
    // A script that stops early prints no summary line, so that fails here too; the message then
    // shows its output and its error text.
    EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
}

TEST(ModelSelectList, CellTextsReadBackAsTheGridShowsThem) {
    SampleModel m;
    // Both conditions are about city and are joined with Or, so they share row 1 and take criteria
    // columns 0 and 1. The cells show the operator even for an equality.
    m.Query->LoadFromSQL("select id, city from customers where city = 'Berlin' or city is null");
    // Used only until the next load, which fills the list from another statement.
    TvtSelectItem* city = m.Row(1);
    EXPECT_EQ(city->GetCriterionText(0), "= 'Berlin'");
    EXPECT_EQ(city->GetCriterionText(1), "Is Null");
    m.Query->LoadFromSQL("select id, city, sum(distinct credit), count(*) as n from customers group by id, city");
    // The short text desc reads back as Descending below. As the only sorted row it also gets sort
    // order 1.
    m.Row(3)->SetSortTypeText("desc");
    // An aggregate call is split over two cells: sum(distinct credit) gives customers.credit here
    // and Sum Distinct in the aggregate cell, and count(*) gives * and Count.
    EXPECT_EQ(m.Row(2)->GetExpressionText(), "customers.credit");
    EXPECT_EQ(m.Row(2)->GetAggregateText(), "Sum Distinct");
    EXPECT_EQ(m.Row(3)->GetExpressionText(), "*");
    EXPECT_EQ(m.Row(3)->GetAggregateText(), "Count");
    EXPECT_EQ(m.Row(3)->GetAliasText(), "n");
    EXPECT_EQ(m.Row(3)->GetSortTypeText(), "Descending");
    EXPECT_EQ(m.Row(3)->GetSortOrderText(), "1");
    EXPECT_TRUE(m.Row(3)->CanSort());
    EXPECT_TRUE(m.Row(3)->CanHaveAlias());
    EXPECT_TRUE(m.Row(0)->GetGrouping());
    // This text covers grouping and aggregate in one cell: Group By for a grouped row, the
    // aggregate's name for row 2.
    EXPECT_EQ(m.Row(0)->GetMSGroupingText(), "Group By");
    EXPECT_EQ(m.Row(2)->GetMSGroupingText(), "Sum Distinct");
    // The aggregate cell's picklist: empty first, standard names twice.
    const std::vector<std::string> list = m.Row(2)->GetAggregateList();
    // Has to stop the test when it fails, because front() on an empty vector is undefined.
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "");
    EXPECT_NE(std::find(list.begin(), list.end(), "Sum Distinct"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), "Avg"), list.end());
    // A plain * can neither be sorted nor named.
    m.Query->LoadFromSQL("select * from customers");
    // The one row counted is the empty row that the list keeps at its end.
    EXPECT_EQ(m.List()->GetCount(), 1) << "SELECT * loads no rows";
    EXPECT_EQ(m.Text(), "Select * From customers");
}

TEST(ModelSelectList, LoadingSpreadsConditionsOverRowsAndColumns) {
    SampleModel m;
    // And binds tighter than Or, so this reads as (customer_id = 1 and total > 2) or customer_id =
    // 3. Each alternative gets its own criteria column: 0 holds the first pair, 1 holds the last
    // condition.
    m.Query->LoadFromSQL("select id from orders where customer_id = 1 and total > 2 or customer_id = 3");
    // Row 0 is id; then customer_id and total rows, hidden.
    TvtSelectItem* cust = m.Row(1);
    TvtSelectItem* total = m.Row(2);
    EXPECT_EQ(cust->GetExpressionText(), "orders.customer_id");
    // A row made only to hold a condition is not part of the output.
    EXPECT_FALSE(cust->IsSelected());
    EXPECT_EQ(cust->GetCriterionText(0), "= 1");
    EXPECT_EQ(cust->GetCriterionText(1), "= 3");
    EXPECT_EQ(total->GetCriterionText(0), "> 2");
    // The second alternative says nothing about total, so its cells end at column 0 although
    // customer_id uses two columns.
    EXPECT_EQ(total->GetCriteriaCount(), 1);

    // Two conditions on one expression in one AND: two rows.
    m.Query->LoadFromSQL("select total from orders where total > 1 and total < 5");
    // The output row takes the first condition. Its cell in column 0 is then in use, and since
    // both conditions belong to the same And, the second needs a further row rather than column 1.
    EXPECT_EQ(m.Row(0)->GetCriterionText(0), "> 1");
    EXPECT_EQ(m.Row(1)->GetExpressionText(), "orders.total");
    EXPECT_FALSE(m.Row(1)->IsSelected());
    EXPECT_EQ(m.Row(1)->GetCriterionText(0), "< 5");

    // A boolean column alone in WHERE, and its negation.
    m.Query->LoadFromSQL("select id from customers where active");
    EXPECT_EQ(m.Row(1)->GetCriterionText(0), "= True");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Where customers.active");
    m.Query->LoadFromSQL("select id from customers where not active");
    EXPECT_EQ(m.Row(1)->GetCriterionText(0), "= False");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Where Not customers.active");
    // A column that is no Boolean is written as read too: the cell's
    // comparison with True stands for it only in the grid.
    m.Query->LoadFromSQL("select id from customers where credit");
    EXPECT_EQ(m.Row(1)->GetCriterionText(0), "= True");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Where customers.credit");
}

// Each condition goes to the first row of its expression (as rendered) and
// of kind 0 or the clause's whose cell in its criteria column is empty, else
// to a new row: through select items of the same expression, a grouped row
// that WHERE does not use, names written in another case, and a row made
// for an earlier condition. A row reads "expression [output] kind: cells".
TEST(ModelSelectList, EachConditionGoesToTheFirstRowOfItsExpressionWithAFreeCell) {
    SampleModel m;
    // Renders the whole list as text, one line for each row with an expression, so that a failure
    // shows where every condition went and not just the first wrong cell.
    auto rows = [&] {
        std::string text;
        for (int i = 0; i < m.List()->GetCount(); ++i) {
            TvtSelectItem* row = m.Row(i);
            // Leaves out rows without an expression, such as the empty one at the end.
            if (!row->GetExpression())
                continue;
            text += row->GetExpressionText() + (row->IsSelected() ? " [output] " : " ") +
                    std::to_string(row->GetConditionsType()) + ":";
            // A row can have a gap before its last used column, as orders.id has in the first
            // case. Empty cells are passed over and the column number is printed, so the gap stays
            // visible as 1(= 2).
            for (int k = 0; k < row->GetCriteriaCount(); ++k)
                if (row->GetCriterion(k))
                    text += " " + std::to_string(k) + "(" + row->GetCriterionText(k) + ")";
            text += "\n";
        }
        return text;
    };
    // The third case traces the search for a free cell: 1, 2 and 4 open columns 0, 1 and 2 on the
    // output row. 3 finds column 1 taken there and makes a second row, 5 finds that row free in
    // column 2, and 6 finds both rows taken in column 2 and makes a third.
    const struct {
        const char* Sql;
        // The number after the expression is 1 for conditions from WHERE and 2 for those from
        // HAVING. In the grouped case customer_id therefore appears twice, once for each clause.
        const char* Rows;
    } cases[] = {
        {"select total, total from orders where total > 1 and TOTAL < 5 and total <> 3 or total = 7 and id = 2",
         "orders.total [output] 1: 0(> 1) 1(= 7)\n"
         "orders.total [output] 1: 0(< 5)\n"
         "orders.total 1: 0(<> 3)\n"
         "orders.id 1: 1(= 2)\n"},
        {"select customer_id, sum(total) from orders where customer_id > 1 and total > 0 or customer_id = 9 "
         "group by customer_id having sum(total) > 5 and customer_id < 100",
         "orders.customer_id [output] 2: 0(< 100)\n"
         "orders.total [output] 2: 0(> 5)\n"
         "orders.customer_id 1: 0(> 1) 1(= 9)\n"
         "orders.total 1: 0(> 0)\n"},
        {"select id from orders where id = 1 or id = 2 and id = 3 or id = 4 and id = 5 and id = 6",
         "orders.id [output] 1: 0(= 1) 1(= 2) 2(= 4)\n"
         "orders.id 1: 1(= 3) 2(= 5)\n"
         "orders.id 1: 2(= 6)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        // All cases run on the same model, so rows left over from the statement before would show
        // up in the comparison.
        m.Query->LoadFromSQL(c.Sql);
        EXPECT_EQ(rows(), c.Rows);
    }
}

// A bare operand in WHERE shows as "= True" in its cell and is written as it
// was read, also as the first operand of an OR, until the cell is set.
TEST(ModelSelectList, BareConditionsAreWrittenAsRead) {
    SampleModel m;
    const struct {
        const char* Where;
        const char* Cell;  // of the row whose expression is credit
        // An Or at the top level is spread over criteria columns, so the credit cell holds just =
        // True. An Or nested inside an And stays whole in one cell, which is why the fourth case
        // shows = True Or customers.id > 1.
        const char* Written;
    } rows[] = {
        {"credit", "= True", "customers.credit"},
        {"not credit", "= False", "Not customers.credit"},
        {"credit or id > 1", "= True", "customers.credit Or customers.id > 1"},
        {"id > 0 and (credit or id > 1)", "= True Or customers.id > 1",
         "customers.id > 0 And (customers.credit Or customers.id > 1)"},
        {"credit = true", "= True", "customers.credit = True"},
    };
    // Finds the row by its expression, so the cases do not depend on its position. The text
    // returned when there is none makes that failure readable.
    auto creditCell = [&m] {
        for (int i = 0; i < m.List()->GetCount(); ++i)
            if (m.Row(i)->GetExpressionText() == "customers.credit") return m.Row(i)->GetCriterionText(0);
        return std::string("no row");
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Where);
        m.Query->LoadFromSQL(std::string("select id from customers where ") + r.Where);
        EXPECT_EQ(creditCell(), r.Cell);
        EXPECT_EQ(m.Text(), std::string("Select customers.id From customers Where ") + r.Written);
    }
    // Exists has no plain column to stand in a row's expression cell, but it must still come
    // through load and build unchanged.
    m.Query->LoadFromSQL("select id from customers where exists (select * from orders)");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Where Exists(Select * From orders)");
    // The cell given back the text it shows stays as read (compared with
    // True, a value other than 0 or 1 would no longer pass); another text is
    // written as typed.
    m.Query->LoadFromSQL("select id from customers where credit");
    m.Row(1)->SetCriterionText(0, "= True");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Where customers.credit");
    // A loaded not credit shows this same cell text but is written as Not customers.credit. Typed
    // over another condition, it becomes a real comparison with False.
    m.Row(1)->SetCriterionText(0, "= False");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Where customers.credit = False");
}

TEST(ModelSelectList, TheListKeepsOneEmptyRowAtItsEnd) {
    SampleModel m;
    m.Query->LoadFromSQL("select id, name from customers");
    // Two fields and the empty row. It stops the test on failure because the lines below address
    // row 2.
    ASSERT_EQ(m.List()->GetCount(), 3);
    EXPECT_EQ(m.Row(2)->GetExpressionText(), "");
    m.Row(2)->SetExpressionText("city");
    EXPECT_EQ(m.List()->GetCount(), 4) << "typing into the empty row adds one below";
    // Row 0 is now empty with used rows below it, so the rows keep their numbers and row 2 is
    // still city.
    m.Row(0)->SetExpressionText("");
    EXPECT_EQ(m.List()->GetCount(), 4) << "an emptied row in the middle stays";
    // Rows 2 and 3 are now both empty at the end and one of them goes, leaving the emptied row 0,
    // name and one empty row.
    m.Row(2)->SetExpressionText("");
    EXPECT_EQ(m.List()->GetCount(), 3) << "the surplus empty row at the end goes";
    EXPECT_EQ(m.Text(), "Select customers.name From customers");
    // A list with no output row builds SELECT *.
    m.Row(1)->SetSelected(false);
    EXPECT_EQ(m.Text(), "Select * From customers");
}

TEST(ModelSelectList, RowsOfDatasourceFields) {
    SampleModel m;
    // Set before any field is added or checked, so that the alternate names below turn into
    // aliases.
    m.Host.Options().CreateColumnAliasesFromAltNames = true;
    m.Query->LoadFromSQL("select id from customers");
    TvtDatasource* ds = m.Part()->GetDatasources().at(0);
    // Fields 1 and 2 are name and city, as the aliases below confirm. Their alternate names differ
    // only in case, which forces the second alias to take a number.
    ds->GetFieldsList()->GetField(1)->AltName = "Customer";
    ds->GetFieldsList()->GetField(2)->AltName = "customer";
    TvtSelectItem* a = m.List()->AddField(ds, "name");
    TvtSelectItem* b = m.List()->AddField(ds, "city");
    a->SetSelectedByUser(true);
    b->SetSelectedByUser(true);
    EXPECT_EQ(a->GetAliasText(), "Customer");
    EXPECT_EQ(b->GetAliasText(), "customer1") << "aliases are unique without regard to case";
    // Looked up by the field's own name in another case, although the row now carries an alternate
    // name and an alias.
    EXPECT_EQ(m.List()->FindField(ds, "NAME"), a);
    // An empty field name stands for all fields of the datasource and is written as customers.*.
    m.List()->AddField(ds, "")->SetSelectedByUser(true);
    EXPECT_EQ(m.Text(), "Select customers.id, customers.name As Customer, customers.city As customer1, customers.* "
                        "From customers");
    // Unchecking gathers the cleared rows behind the used ones.
    m.List()->RemoveField(ds, "name");
    // The row of name is emptied and moved behind the used ones, so city follows id directly in
    // row 1. Its alias stays customer1 even though Customer is no longer in use.
    EXPECT_EQ(m.Text(), "Select customers.id, customers.city As customer1, customers.* From customers");
    EXPECT_EQ(m.Row(0)->GetExpressionText(), "customers.id");
    EXPECT_EQ(m.Row(1)->GetExpressionText(), "customers.customer") << "the grid shows alternate names";

    // Checking a field in a grouped query adds it to GROUP BY.
    m.Query->LoadFromSQL("select city, count(*) from customers group by city");
    // Fetched again because the load above replaced the statement that the earlier pointer was
    // taken from.
    ds = m.Part()->GetDatasources().at(0);
    m.List()->AddField(ds, "active")->SetSelectedByUser(true);
    EXPECT_EQ(m.Text(), "Select customers.city, Count(*), customers.active From customers Group By customers.city, "
                        "customers.active");
}

TEST(ModelSelectList, TheRowMenuIsAMenuModel) {
    SampleModel m;
    m.Query->LoadFromSQL("select id, name, city from customers");
    // Asking a row for its menu fills the menu for that row, and a later click acts on it. The
    // menu therefore has to be requested again before commands are clicked for another row.
    TvtMenuModel* menu = m.Row(0)->GetPopupMenu(nullptr);
    ASSERT_NE(menu, nullptr);
    // Stops the test on failure, since the loop below indexes five entries.
    ASSERT_EQ(menu->GetItems().size(), 5u);
    // The expected state for the first of three used rows: it cannot move up but can move down.
    // The entry with the caption - is the separator.
    struct Want {
        const char* Caption;
        const char* ShortCut;
        bool Enabled;
    } want[] = {{"Move Up", "Ctrl+Up", false},
                {"Move Down", "Ctrl+Down", true},
                {"-", "", true},
                {"Remove Item", "Ctrl+Delete", true},
                {"Insert Empty Item", "Ctrl+Insert", true}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(menu->GetItems()[i].Caption, want[i].Caption);
        EXPECT_EQ(menu->GetItems()[i].ShortCut, want[i].ShortCut);
        EXPECT_EQ(menu->GetItems()[i].Enabled, want[i].Enabled) << want[i].Caption;
    }
    // The host is called once the menu has been filled, and this is the last thing it logs.
    EXPECT_EQ(m.Host.Log.back(), "ValidatePopupMenu");
    EXPECT_TRUE(menu->Click("Move Down"));
    EXPECT_EQ(m.Text(), "Select customers.name, customers.id, customers.city From customers");
    // After the move id stands in row 1. Requesting the menu there makes Remove Item act on id,
    // which leaves name and city.
    m.Row(1)->GetPopupMenu(nullptr);
    EXPECT_TRUE(m.Host.PopupMenu().Click("Remove Item"));
    EXPECT_EQ(m.Text(), "Select customers.name, customers.city From customers");
    // The trailing empty row cannot be moved, removed or used for inserting.
    TvtSelectItem* last = m.Row(m.List()->GetCount() - 1);
    // Refills the menu for the last row, so the same entries that worked above are now checked as
    // disabled.
    last->GetPopupMenu(nullptr);
    for (const char* caption : {"Move Up", "Move Down", "Remove Item", "Insert Empty Item"})
        EXPECT_FALSE(m.Host.PopupMenu().Find(caption)->Enabled) << caption;
}

TEST(ModelSelectList, TheDialectDecidesNullsOrderingAndConditionsAsColumns) {
    SampleModel m;
    m.Query->LoadFromSQL("select name, credit from customers");
    // The part about nulls is dropped while the direction is kept, so the text is not refused as a
    // whole.
    m.Row(1)->SetSortTypeText("Descending Nulls Last");
    EXPECT_EQ(m.Row(1)->GetSortTypeText(), "Descending") << "a dialect without NULLS ordering";
    // Changed on the loaded model without a new load: the next setter call already follows it.
    m.Dialect.NullsOrdering = true;
    m.Row(1)->SetSortTypeText("Descending Nulls Last");
    EXPECT_EQ(m.Row(1)->GetSortTypeText(), "Descending Nulls Last");
    EXPECT_EQ(m.Text(), "Select customers.name, customers.credit From customers Order By customers.credit Desc Nulls Last");
    m.Row(1)->SetSortTypeText("ascending nulls first");
    EXPECT_EQ(m.Row(1)->GetSortTypeText(), "Ascending Nulls First");

    // The empty row takes a condition as its expression. Whether it may be output depends on the
    // dialect, and the answer for this same row changes with the flag below.
    m.Row(2)->SetExpressionText("credit > 100");
    EXPECT_FALSE(m.Row(2)->CanSelect());
    m.Dialect.PredicateColumns = true;
    EXPECT_TRUE(m.Row(2)->CanSelect());
    m.Row(2)->SetSelected(true);
    // Ascending is the default and is not written, so the sort set last leaves only Nulls First
    // behind the column.
    EXPECT_EQ(m.Text(), "Select customers.name, customers.credit, customers.credit > 100 From customers Order By "
                        "customers.credit Nulls First");
}

TEST(ModelSelectList, BadInputLeavesTheRowUsable) {
    SampleModel m;
    m.Query->LoadFromSQL("select id, name from customers");
    // An aggregate cell naming nothing known and a sort order that is no number change nothing.
    m.Row(0)->SetAggregateText("Median");
    EXPECT_EQ(m.Row(0)->GetAggregateText(), "");
    m.Row(1)->SetSortTypeText("Ascending");
    // The text is no number, so the position that the row got when it was sorted stays 1.
    m.Row(1)->SetSortOrderText("first");
    EXPECT_EQ(m.Row(1)->GetSortOrderText(), "1");
    // A criteria text that does not parse and starts with no operator is read
    // as after =: a word with an apostrophe is a literal, a bracket beside it
    // is refused with the hint to quote the text, and the cell stays.
    m.Row(1)->SetCriterionText(0, "O'Brien");
    EXPECT_EQ(m.Row(1)->GetCriterionText(0), "= 'O''Brien'");
    EXPECT_THROW(m.Row(1)->SetCriterionText(0, "O'Brien ("), Exception);
    EXPECT_EQ(m.Row(1)->GetCriterionText(0), "= 'O''Brien'");
    // A condition cannot be output in this dialect.
    m.Row(2)->SetExpressionText("id > 2");
    // The expression itself was accepted; only the output is refused. The row must stay unselected
    // after the exception, so id > 2 does not turn up in the statement checked below.
    EXPECT_THROW(m.Row(2)->SetSelected(true), Exception);
    EXPECT_FALSE(m.Row(2)->IsSelected());
    EXPECT_EQ(m.Text(), "Select customers.id, customers.name From customers Where customers.name = 'O''Brien' "
                        "Order By customers.name");
    // Without a syntax provider the expression cell refuses with the message.
    m.Context.SetSyntaxProvider(nullptr);
    // Written as try and catch because the message is checked too. FAIL ends the test if the
    // setter returns normally.
    try {
        m.Row(0)->SetExpressionText("name");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Syntax provider is not specified");
    }
}

}  // namespace
