// The criteria grid's model over a real select list: columns of a fresh, a
// grouped and a single-grouping-column grid, criteria columns that grow,
// kept user widths, cached row texts, edit rules, pick lists, commits with
// the host's events, check boxes, drop positions; the cell editor's
// completion and "Insert Sub-Query".

#include <gtest/gtest.h>

#include "querybuilder/core/ModelKit.h"
#include "querybuilder/designer/vtQBGridModel.h"

namespace {

using namespace vtqbgrid;

// Drives the criteria grid's model over real select lists and compares what it shows with the SQL
// that results. RebuildColumns lays out the columns from the settings and has to run before cells
// are read, and again after the list or the settings change. Grid row 0 is the header, so row r
// shows list item r - 1, and the last row is an empty one for new input. Edits go through
// SetCellText or ToggleCheck, which ask OnCellChanging before they write to the list. The last
// three tests need no grid: two work on an edit state of text, caret and selection, one on the
// object handed to an expression builder.
std::string Headers(TvtSelectListGridModel& g) {
    std::string out;
    for (int c = g.FixedCols(); c < g.ColCount(); ++c) out += g.HeaderText(c) + "|";
    return out;
}

// Joins one row's cells in column order. An empty cell still adds its bar, so a text's place in
// the result tells its column; check box columns such as Output appear as empty. Reading the cells
// also makes the model build that row's texts, which the cache test counts.
std::string Row(TvtSelectListGridModel& g, int row) {
    std::string out;
    for (int c = g.FixedCols(); c < g.ColCount(); ++c) out += g.CellText(c, row) + "|";
    return out;
}

TEST(GridColumns, FreshGroupedAndSingleColumnGrouping) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.id, c.name FROM customers c");
    TvtSelectListGridModel g(m.List());
    g.RebuildColumns({});
    EXPECT_EQ(Headers(g), "Output|Expression|Aggregate|Alias|Sort Type|Sort Order|Grouping|Criteria|Or...|Or...|Or...|");
    // Twelve columns: the fixed one, seven ahead of the criteria, and four for criteria.
    EXPECT_EQ(g.ColCount(), 1 + 8 + 4 - 1);
    EXPECT_EQ(g.RowCount(), 4) << "header, two rows and the empty row";
    // A kind that the current settings do not show has no column and gives -1.
    EXPECT_EQ(g.ColumnIndex(slcGroupingType), -1);
    EXPECT_EQ(g.ColumnIndex(slcExpression), 2);
    EXPECT_EQ(g.LastCriteriaColumn(), g.ColCount() - 1);

    TvtGridSettings ms;
    // In this style one Group By column replaces both Aggregate and Grouping, which leaves ten
    // headings instead of eleven.
    ms.UseMSStyleGrouping = true;
    g.RebuildColumns(ms);
    EXPECT_EQ(Headers(g), "Output|Expression|Alias|Sort Type|Sort Order|Group By|Criteria|Or...|Or...|Or...|");

    TvtGridSettings toolbar;
    toolbar.ShowToolbarColumn = true;
    g.RebuildColumns(toolbar);
    // The toolbar column is a second fixed one at index 1. It pushes Output from 1 to 2 and
    // belongs to no select list kind, hence the -1 from KindAt. Code that needs a column must ask
    // ColumnIndex and not keep a number across a rebuild.
    EXPECT_EQ(g.FixedCols(), 2);
    EXPECT_EQ(g.ColumnWidth(1), 50);
    EXPECT_EQ(g.ColumnIndex(slcSelect), 2);
    EXPECT_EQ(g.KindAt(1), -1);

    // A new text makes new union parts with new select lists: the grid of
    // the old list goes with it, as the part's control does.
    m.Query->LoadFromSQL("SELECT c.city, count(*) FROM customers c GROUP BY c.city");
    TvtSelectListGridModel grouped(m.List());
    grouped.RebuildColumns({});
    // Grouping in the query brings in "Criteria for", which says whether a row's conditions apply
    // to values or to groups.
    EXPECT_EQ(Headers(grouped),
              "Output|Expression|Aggregate|Alias|Sort Type|Sort Order|Grouping|Criteria for|Criteria|Or...|Or...|Or...|");
}

TEST(GridColumns, CriteriaColumnsGrowAndUserWidthsStay) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL(
        "SELECT c.id FROM customers c WHERE c.id = 1 OR c.id = 2 OR c.id = 3 OR c.id = 4 OR c.id = 5");
    TvtSelectListGridModel g(m.List());
    TvtGridSettings s;
    g.RebuildColumns(s);
    // The column counts below rest on the five OR branches landing in one item as five criteria.
    ASSERT_EQ(m.List()->GetItem(0)->GetCriteriaCount(), 5);
    EXPECT_EQ(g.CriteriaColumnCount(), 6) << "one empty criteria column stays at the right";
    EXPECT_EQ(Row(g, 1), "|c.id||||||= 1|= 2|= 3|= 4|= 5||");

    const int expression = g.ColumnIndex(slcExpression);
    const int firstCriteria = g.ColumnIndex(slcConditions);
    // Widths set this way count as the user's own. The second criteria column is set too, to show
    // that criteria columns keep their widths one by one.
    g.SetColumnWidth(expression, 150);
    g.SetColumnWidth(firstCriteria + 1, 90);
    // Index 5 is the sixth criterion, so after the rebuild there are six filled columns and one
    // empty, seven in all.
    m.List()->GetItem(0)->SetCriterionText(5, "= 6");
    g.RebuildColumns(s);
    EXPECT_EQ(g.CriteriaColumnCount(), 7);
    EXPECT_EQ(g.ColumnWidth(expression), 150);
    EXPECT_EQ(g.ColumnWidth(firstCriteria), 80);
    EXPECT_EQ(g.ColumnWidth(firstCriteria + 1), 90);
    EXPECT_EQ(g.ColumnWidth(g.LastCriteriaColumn()), 80) << "a new criteria column takes the option's width";
    // The user's widths beat changed option widths; others follow them.
    s.ExpressionColumnWidth = 300;
    // Contrast with the expression column: nobody set the alias width by hand, so it follows the
    // option to 77, while the expression stays at 150 although its option now says 300.
    s.AliasColumnWidth = 77;
    g.RebuildColumns(s);
    EXPECT_EQ(g.ColumnWidth(expression), 150);
    EXPECT_EQ(g.ColumnWidth(g.ColumnIndex(slcAlias)), 77);
}

TEST(GridCells, TextsAreCachedUntilTheListChanges) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.id, c.name AS nm FROM customers c ORDER BY c.name DESC");
    TvtSelectListGridModel g(m.List());
    g.RebuildColumns({});
    EXPECT_EQ(Row(g, 1), "|c.id||||||||||");
    // ORDER BY adds no row of its own here: the sort lands on the row that already shows c.name,
    // as Descending with order 1.
    EXPECT_EQ(Row(g, 2), "|c.name||nm|Descending|1||||||");
    EXPECT_EQ(Row(g, 3), "|||||||||||") << "the empty row";
    EXPECT_EQ(g.CellText(3, 99), "") << "no row";
    // One build for each of the rows 1 to 3, however many cells were read; asking for row 99 built
    // nothing.
    EXPECT_EQ(g.RowTextBuilds(), 3);
    // Painting again reads the cache.
    for (int r = 1; r < g.RowCount(); ++r) Row(g, r);
    EXPECT_EQ(g.RowTextBuilds(), 3);
    // The list changed: the grid is told to rebuild, the texts are built anew.
    m.List()->GetItem(0)->SetAliasText("ident");
    // Rebuilding the columns also drops the cached texts.
    g.RebuildColumns({});
    EXPECT_EQ(Row(g, 1), "|c.id||ident||||||||");
    // Texts are built when a row is first read, not during the rebuild: one row was read since, so
    // 3 becomes 4.
    EXPECT_EQ(g.RowTextBuilds(), 4);
}

TEST(GridCells, EditRulesStylesAndPickLists) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.id, c.name FROM customers c, orders o WHERE c.active = 1");
    TvtSelectListGridModel g(m.List());
    g.RebuildColumns({});
    const int expr = g.ColumnIndex(slcExpression), alias = g.ColumnIndex(slcAlias),
              sortType = g.ColumnIndex(slcSortType), sortOrder = g.ColumnIndex(slcSortOrder),
              output = g.ColumnIndex(slcSelect), grouping = g.ColumnIndex(slcGrouping),
              criteria = g.ColumnIndex(slcConditions), aggregate = g.ColumnIndex(slcAggregate);
    // Taken from the row count, since the number of items depends on what the query's clauses put
    // into the list.
    const int empty = g.RowCount() - 1;
    struct Case {
        int col, row;
        bool editable;
    };
    // Output and Grouping are check boxes and take no text. The empty row accepts an expression
    // first; criteria and aggregate stay closed there until it has one. Column 0 is fixed and row
    // 99 does not exist.
    const Case cases[] = {
        {expr, 1, true},       {expr, empty, true},      {alias, 1, true},     {output, 1, false},
        {grouping, 1, false},  {criteria, 1, true},      {criteria, empty, false}, {aggregate, empty, false},
        {sortType, 1, true},   {expr, 99, false},        {0, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(g.CanEditCell(c.col, c.row), c.editable) << c.col << "," << c.row;

    EXPECT_EQ(g.EditStyle(expr, 1), TvtEditStyle::PickList);
    EXPECT_EQ(g.EditStyle(alias, 1), TvtEditStyle::Simple);
    EXPECT_EQ(g.EditStyle(sortType, 1), TvtEditStyle::PickList);
    EXPECT_EQ(g.EditStyle(criteria, 1), TvtEditStyle::Simple);
    TvtGridSettings custom;
    // The option turns both expression and criteria cells from their usual editors to an ellipsis
    // button, so the default settings are restored before the pick lists are checked.
    custom.UseCustomExpressionBuilder = true;
    g.RebuildColumns(custom);
    EXPECT_EQ(g.EditStyle(expr, 1), TvtEditStyle::Ellipsis);
    EXPECT_EQ(g.EditStyle(criteria, 1), TvtEditStyle::Ellipsis);
    g.RebuildColumns({});

    const std::vector<std::string> fields = g.PickList(expr, 1);
    // Guards the indexes below. Entries run by datasource, with the all-columns entry ahead of its
    // fields: "c.*" at 0 and "o.*" at 7 leave six fields for customers.
    ASSERT_GE(fields.size(), 13u);
    EXPECT_EQ(fields[0], "c.*");
    EXPECT_EQ(fields[1], "c.id");
    EXPECT_EQ(fields[7], "o.*");
    // The empty first entry matches the text of an unsorted row.
    EXPECT_EQ(g.PickList(sortType, 1), (std::vector<std::string>{"", "Ascending", "Descending"}));
    TvtGridSettings nulls;
    nulls.ShowNullOrderingInSortTypeColumn = true;
    g.RebuildColumns(nulls);
    EXPECT_EQ(g.PickList(sortType, 1).size(), 3u) << "the dialect orders no nulls";
    // The null orderings need the grid's option and the dialect's support together. No rebuild
    // follows this line, because the pick list is worked out when it is asked for.
    m.Dialect.NullsOrdering = true;
    EXPECT_EQ(g.PickList(sortType, 1),
              (std::vector<std::string>{"", "Ascending", "Descending", "Ascending Nulls First", "Ascending Nulls Last",
                                        "Descending Nulls First", "Descending Nulls Last"}));
    EXPECT_EQ(g.PickList(sortOrder, 1), (std::vector<std::string>{"1"})) << "no row sorted yet";
    EXPECT_TRUE(g.PickList(alias, 1).empty());
    EXPECT_FALSE(g.PickList(aggregate, 1).empty());
}

TEST(GridCells, CommitsWithTheHostsEvents) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.id, c.name FROM customers c");
    TvtSelectListGridModel g(m.List());
    g.RebuildColumns({});
    std::vector<std::string> log;
    bool allow = true;
    std::string replace;
    // The new text comes by reference: the host can replace it, or refuse the edit by returning
    // false. The log keeps the text as typed, before any replacement.
    g.OnCellChanging = [&](TvtSelectItem*, int, int row, const std::string& oldText, std::string& newText) {
        log.push_back("changing " + std::to_string(row) + " '" + oldText + "' '" + newText + "'");
        if (!replace.empty()) newText = replace;
        return allow;
    };
    g.OnCellChanged = [&](TvtSelectItem*, int, int, const std::string& oldText, const std::string& newText) {
        log.push_back("changed '" + oldText + "' '" + newText + "'");
    };
    const int alias = g.ColumnIndex(slcAlias);
    EXPECT_TRUE(g.SetCellText(alias, 2, "nm"));
    EXPECT_EQ(m.Text(), "Select c.id, c.name As nm From customers c");
    allow = false;
    // A refused edit returns false, leaves the alias as "nm" and raises no OnCellChanged.
    EXPECT_FALSE(g.SetCellText(alias, 2, "other"));
    EXPECT_EQ(m.List()->GetItem(1)->GetAliasText(), "nm");
    allow = true;
    replace = "nom";
    // The typed "x" is replaced by the host with "nom", and that is the text the list receives and
    // OnCellChanged reports.
    EXPECT_TRUE(g.SetCellText(alias, 2, "x"));
    EXPECT_EQ(m.List()->GetItem(1)->GetAliasText(), "nom");
    replace.clear();
    // The host is still asked, as the last log entry shows, but no "changed" entry follows and the
    // result is false.
    EXPECT_FALSE(g.SetCellText(alias, 2, "nom")) << "an unchanged text applies nothing";
    EXPECT_EQ(log, (std::vector<std::string>{"changing 2 '' 'nm'", "changed '' 'nm'", "changing 2 'nm' 'other'",
                                             "changing 2 'nm' 'x'", "changed 'nm' 'nom'", "changing 2 'nom' 'nom'"}));
    EXPECT_EQ(g.CellText(alias, 2), "nom") << "the cache follows the commit";

    // Sort, expressions and criteria typed in.
    g.OnCellChanging = nullptr;
    g.OnCellChanged = nullptr;
    EXPECT_TRUE(g.SetCellText(g.ColumnIndex(slcSortType), 2, "Descending"));
    EXPECT_TRUE(g.SetCellText(g.ColumnIndex(slcConditions), 1, "> 1"));
    // Neighbouring criteria columns of one row are joined with Or, which gives "c.id > 1 Or c.id <
    // 0" in the query below.
    EXPECT_TRUE(g.SetCellText(g.ColumnIndex(slcConditions) + 1, 1, "< 0"));
    const int empty = g.RowCount() - 1;
    // Typing into the empty row makes a new item. The empty row was 3 of 4 rows; now 3 holds the
    // expression and 4 is the new empty one.
    EXPECT_TRUE(g.SetCellText(g.ColumnIndex(slcExpression), empty, "c.id * 2"));
    g.RebuildColumns({});
    EXPECT_EQ(g.RowCount(), empty + 2) << "a new empty row follows";
    // An item typed in this way starts without Output, so one toggle brings it into the select
    // part.
    EXPECT_TRUE(g.ToggleCheck(g.ColumnIndex(slcSelect), empty));
    EXPECT_EQ(m.Text(), "Select c.id, c.name As nom, c.id * 2 From customers c Where c.id > 1 Or c.id < 0 "
                        "Order By c.name Desc");
    // A text that is no expression: the grid shows what the model made of it.
    g.RebuildColumns({});
    EXPECT_NO_THROW(g.SetCellText(g.ColumnIndex(slcExpression), 1, "c.id +* ("));
    // Compared with the item's own text and not with a literal, so the test does not fix how a
    // broken expression is read, just that grid and model agree.
    EXPECT_EQ(g.CellText(g.ColumnIndex(slcExpression), 1), m.List()->GetItem(0)->GetExpressionText());
}

TEST(GridCells, CriteriaKindAndCheckBoxes) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.city, count(*) FROM customers c GROUP BY c.city");
    TvtSelectListGridModel g(m.List());
    g.RebuildColumns({});
    const int kind = g.ColumnIndex(slcConditionsType);
    // Without grouping in the query this column would be missing and its index -1.
    ASSERT_GT(kind, 0);
    TvtSelectItem* city = m.List()->GetItem(0);
    struct Case {
        const char* typed;
        int expected;
    };
    // Case and surrounding blanks are ignored; "having" and "for groups" mean groups, and other
    // text falls back to values. The expected results alternate, so a call that changed nothing
    // would be noticed at the next case.
    const Case cases[] = {{"having", TvtSelectItem::ctHaving}, {"For values", TvtSelectItem::ctWhere},
                          {" HaViNg ", TvtSelectItem::ctHaving}, {"anything", TvtSelectItem::ctWhere},
                          {"for GROUPS", TvtSelectItem::ctHaving}};
    for (const Case& c : cases) {
        g.SetCellText(kind, 1, c.typed);
        EXPECT_EQ(city->GetConditionsType(), c.expected) << c.typed;
    }
    EXPECT_FALSE(g.SetCellText(kind, 1, "   ")) << "an empty text changes nothing";
    EXPECT_EQ(city->GetConditionsType(), TvtSelectItem::ctHaving);
    // The cell shows the standard wording, whatever spelling was typed.
    EXPECT_EQ(g.CellText(kind, 1), "For groups");
    EXPECT_EQ(g.PickList(kind, 1), (std::vector<std::string>{"For values", "For groups"}));

    // Output and Grouping check boxes; the empty row has none to toggle.
    const int output = g.ColumnIndex(slcSelect), grouping = g.ColumnIndex(slcGrouping);
    EXPECT_TRUE(g.IsChecked(output, 1));
    EXPECT_TRUE(g.ToggleCheck(output, 1));
    EXPECT_FALSE(city->IsSelected());
    EXPECT_TRUE(g.IsChecked(grouping, 1));
    EXPECT_TRUE(g.ToggleCheck(grouping, 1));
    EXPECT_FALSE(city->GetGrouping());
    EXPECT_FALSE(g.ToggleCheck(grouping, g.RowCount() - 1));
    // Alias is not a check box column, so there is nothing to toggle.
    EXPECT_FALSE(g.ToggleCheck(g.ColumnIndex(slcAlias), 1));
    // Check boxes ask the same event as typed text. Output was switched off above and has to stay
    // off when the host refuses.
    g.OnCellChanging = [](TvtSelectItem*, int, int, const std::string&, std::string&) { return false; };
    EXPECT_FALSE(g.ToggleCheck(output, 1));
    EXPECT_FALSE(city->IsSelected());
}

TEST(GridCells, DropPositions) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.id, c.name FROM customers c");
    TvtSelectListGridModel g(m.List());
    g.RebuildColumns({});
    ASSERT_EQ(m.List()->GetCount(), 3);
    // A drop on a row inserts before it, so grid row r gives list index r - 1. On the empty row 3
    // that is 2, the same index used for drops outside the rows, which keeps the empty row last.
    EXPECT_EQ(g.DropInsertIndex(1), 0);
    EXPECT_EQ(g.DropInsertIndex(2), 1);
    EXPECT_EQ(g.DropInsertIndex(3), 2);
    EXPECT_EQ(g.DropInsertIndex(0), 2) << "on the header: before the empty last row";
    EXPECT_EQ(g.DropInsertIndex(-1), 2) << "outside the cells";
    EXPECT_EQ(g.DropInsertIndex(50), 2);
}

TEST(CellEditor, CompletionAndBackspace) {
    // The first match wins, so "A" completes to Ascending and not to the longer entry after it.
    // The empty entry is no completion for a typed letter.
    const std::vector<std::string> items{"", "Ascending", "Descending", "Ascending Nulls First"};
    struct Case {
        TvtEditState before;
        char32_t key;
        bool consumed;
        TvtEditState after;
    };
    // A state is text, caret and selection length. Typing d into an empty cell finds Descending,
    // puts the caret after 1 character and selects the other 9; the entry's own letter case
    // replaces what was typed. Backspace counts as consumed even when there is nothing to delete.
    const Case cases[] = {
        {{"", 0, 0}, U'd', true, {"Descending", 1, 9}},
        {{"", 0, 0}, U'A', true, {"Ascending", 1, 8}},
        {{"Ascending", 1, 8}, U's', true, {"Ascending", 2, 7}},   // typed over the selection
        {{"Ascending", 9, 0}, U' ', true, {"Ascending Nulls First", 10, 11}},
        {{"", 0, 0}, U'x', false, {"", 0, 0}},                    // no item: typed normally
        {{"Descending", 1, 9}, U'\b', true, {"D", 1, 0}},         // Backspace deletes the completion
        {{"Desc", 4, 0}, U'\b', true, {"Des", 3, 0}},
        {{"", 0, 0}, U'\b', true, {"", 0, 0}},
        {{"Desc", 0, 0}, U'\b', true, {"Desc", 0, 0}},
        {{"Desc", 4, 0}, 0x1B, false, {"Desc", 4, 0}},
    };
    for (const Case& c : cases) {
        TvtEditState e = c.before;
        EXPECT_EQ(CompleteKey(e, c.key, items), c.consumed) << c.before.Text << " + " << static_cast<int>(c.key);
        // Also holds for keys that were not consumed: the state must come back untouched, so that
        // normal typing can go on from it.
        EXPECT_EQ(e, c.after) << c.before.Text << " + " << static_cast<int>(c.key);
    }
    TvtEditState e{"a", 1, 0};
    EXPECT_FALSE(CompleteKey(e, U'b', {}));
    // Characters, not bytes.
    TvtEditState u{"Zo", 2, 0};
    EXPECT_TRUE(CompleteKey(u, U'ë', {"Zoë 😀", "Zoe"}));
    // The completed text has five characters, three before the caret and two selected, although
    // the last one takes several bytes.
    EXPECT_EQ(u, (TvtEditState{"Zoë 😀", 3, 2}));
    // Backspace removes the selected part without looking at the entries, and no new completion
    // follows, or the deleted text would come straight back.
    EXPECT_TRUE(CompleteKey(u, U'\b', {"x"}));
    EXPECT_EQ(u, (TvtEditState{"Zoë", 3, 0}));
}

TEST(CellEditor, InsertSubQuery) {
    struct Case {
        TvtEditState before;
        bool criteria;
        TvtEditState after;
    };
    // The inserted text ends up selected. Inside existing parentheses just "Select From" goes in,
    // 11 characters; elsewhere parentheses are added, 13, and an empty criteria cell also gets "In
    // " in front, 16. A selection such as "b" or "old" is replaced.
    const Case cases[] = {
        {{"x in ()", 6, 0}, true, {"x in (Select From)", 6, 11}},
        {{"", 0, 0}, true, {"In (Select From)", 0, 16}},
        {{"", 0, 0}, false, {"(Select From)", 0, 13}},
        {{"a + b", 4, 1}, false, {"a + (Select From)", 4, 13}},
        {{"(old)", 1, 3}, false, {"(Select From)", 1, 11}},
    };
    for (const Case& c : cases) {
        TvtEditState e = c.before;
        InsertSubQueryText(e, c.criteria);
        EXPECT_EQ(e, c.after) << c.before.Text;
    }
}

}  // namespace

namespace {

TEST(ExpressionBuilderParams, WritesBackUntilTheRowGoes) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.id, c.name FROM customers c");
    TvtSelectItem* row = m.List()->GetItem(1);
    // The number before the row says what is edited: -1 is the row's expression, 0 and up a
    // criterion by its index.
    vtqbgrid::TvtExpressionBuilderParams expression("c.name", 10, 20, 100, 18, -1, row);
    vtqbgrid::TvtExpressionBuilderParams criterion("", 10, 20, 100, 18, 0, row);
    EXPECT_EQ(expression.GetExpressionText(), "c.name");
    EXPECT_EQ(expression.GetLeft() + expression.GetTop() + expression.GetWidth() + expression.GetHeight(), 148);
    std::string error;
    EXPECT_TRUE(expression.SetExpressionText("upper(c.name)", error)) << error;
    EXPECT_TRUE(criterion.SetExpressionText("= 'x'", error)) << error;
    // The criterion follows the expression set just before it, so Where compares upper(c.name) and
    // not c.name.
    EXPECT_EQ(m.Text(), "Select c.id, upper(c.name) From customers c Where upper(c.name) = 'x'");
    EXPECT_EQ(expression.GetSelectItem(), row);

    // The two parameter objects outlive the row they point to. Once it is removed they must report
    // themselves invalid and hand out nullptr in place of the old pointer.
    row->Remove();
    EXPECT_FALSE(expression.GetValid());
    EXPECT_EQ(expression.GetSelectItem(), nullptr);
    EXPECT_FALSE(expression.SetExpressionText("c.city", error));
    EXPECT_EQ(error, "This TvtExpressionBuilderParams object is not valid.");
    // The row's criterion has gone with it, so no Where remains, and the refused text left no
    // mark.
    EXPECT_EQ(m.Text(), "Select c.id From customers c");
    // An object made without a row is invalid from the start.
    EXPECT_FALSE(vtqbgrid::TvtExpressionBuilderParams("", 0, 0, 0, 0, -1, nullptr).GetValid());
}

}  // namespace
