// The query designer's gestures keep what the query means, in every dialect
// that reads the form, with a catalog as the query dialog always has one:
// an ORDER BY item stays on the output column it names (by alias, position
// or expression) however the rows move, are renamed or stop being output,
// and a sort set in a union's grid names the union's columns; a name in a
// sub-query typed into a cell binds to the source its qualifier names; a
// comparison with ANY, ALL or SOME in a criteria cell is a condition about
// the row's expression; where the server names a column by the text of its
// expression, an expression the user left alone keeps that text; a removed
// source takes the sub-queries that refer to it, no alias or added source
// takes another scope's reference, a derived table's column named outside
// keeps its name, and a table referenced by its bare name follows its
// alias. A gesture whose result no text can write is refused and leaves the
// query as it was.
// Where PostgreSQL 15, MariaDB, Firebird 3 and SQLite run, each written text
// returns the rows, in their order, of the text it stands for.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "interbase/FirebirdRows.h"
#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBUnionDrop.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "support/LiveServers.h"

namespace {

// The tables of every case, as the live servers hold them too.
struct TTable {
    const char* Name;
    std::vector<const char*> Columns;
};
const TTable kTables[] = {{"customers", {"id", "name", "credit"}}, {"orders", {"id", "customer_id", "total"}}};

// The query designer over a dialect, with the tables in its catalog under
// the names the dialect's server keeps (folded as it folds them).
struct TDesigner {
    std::unique_ptr<TvtBaseSyntaxProvider> Provider;
    TvtQueryBuilder Qb;

    explicit TDesigner(const std::string& dialect) : Provider(MakeDialect(dialect)) {
        Qb.SetSyntaxProvider(Provider.get());
        TvtBaseSQLContext& c = Qb.GetSQLContext();
        for (const TTable& t : kTables) {
            auto o = std::make_unique<TvtMetadataTable>(&Qb.GetMetadataContainer(), &c);
            o->SetName(TastTokenIdentifier::CreateWith(&c, true, Stored(t.Name)).get());
            for (const char* column : t.Columns)
                o->GetFields().AddFieldFromToken(*TastTokenIdentifier::CreateWith(&c, true, Stored(column)));
            o->GetFields().Loaded = true;
            Qb.GetMetadataContainer().AddObject(std::move(o));
        }
    }
    std::string Stored(std::string name) const {
        const TvtIdentCaseSensitivity folding = Provider->GetServerNameFolding();
        if (folding == icsSensitiveUpperCase) return UpperCase(name);
        if (folding == icsSensitiveLowerCase) return LowerCase(name);
        return name;
    }
    TvtSelectList& List(int part = 0) { return *Qb.GetQuery().GetUnionSubQueries().at(part)->GetSelectList(); }
    TvtSelectItem& Row(int row, int part = 0) { return *List(part).GetItem(row); }
};

// A text as the dialects spell it alike: upper case, no quotes around names,
// single spaces.
std::string Spelling(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '"' || ch == '[' || ch == ']' || ch == '`') continue;
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch;
    }
    return UpperCase(out);
}

using Gesture = std::function<void(TDesigner&)>;

// A statement, the gesture made on its design (none: only loaded) and the
// text the design then writes, spelled as the builders spell it. Refused:
// the gesture is refused and the text stays as loaded. Exact: the text is
// compared as written (a column's name depends on it). Otherwise, a dialect
// whose reading differs has its own text in Own.
struct TCase {
    std::string Name;
    std::string Text;
    Gesture Do;
    std::string Want;
    bool Refused = false;
    bool Exact = false;
    std::map<std::string, std::string> Own{};
    std::vector<std::string> Dialects{};  // empty: every dialect that reads Text and Want
};

// What the design writes after the case's gesture, in the dialect: the
// written text and the refusal's message.
struct TOutcome {
    std::string Loaded, Written, Refusal;
};
TOutcome Design(const std::string& dialect, const TCase& k) {
    TDesigner d(dialect);
    TOutcome out;
    d.Qb.SetSQL(k.Text);
    EXPECT_FALSE(d.Qb.IsAsleep());
    out.Loaded = d.Qb.GetSQL();
    if (k.Do) {
        try {
            k.Do(d);
        } catch (const Exception& e) {
            out.Refusal = e.Message();
        }
    }
    out.Written = d.Qb.GetSQL();
    return out;
}

std::vector<std::string> DialectsOf(const TCase& k) {
    std::vector<std::string> out;
    for (const char* name : kDialectClasses) {
        if (!k.Dialects.empty() && std::find(k.Dialects.begin(), k.Dialects.end(), name) == k.Dialects.end()) continue;
        std::unique_ptr<TvtBaseSyntaxProvider> p = MakeDialect(name);
        if (p && ReadsStatement(*p, k.Text) && (k.Refused || ReadsStatement(*p, k.Own.count(name) ? k.Own.at(name) : k.Want)))
            out.push_back(name);
    }
    return out;
}

void CheckCases(const std::vector<TCase>& cases) {
    for (const TCase& k : cases) {
        const std::vector<std::string> dialects = DialectsOf(k);
        EXPECT_FALSE(dialects.empty()) << k.Name << ": no dialect reads it";
        for (const std::string& dialect : dialects) {
            SCOPED_TRACE(k.Name + " in " + dialect + ": " + k.Text);
            const TOutcome o = Design(dialect, k);
            if (k.Refused) {
                EXPECT_NE(o.Refusal, "") << "not refused: " << o.Written;
                EXPECT_EQ(o.Written, o.Loaded) << "a refused gesture left the query otherwise";
                continue;
            }
            EXPECT_EQ(o.Refusal, "");
            const std::string want = k.Own.count(dialect) ? k.Own.at(dialect) : k.Want;
            if (k.Exact)
                EXPECT_EQ(o.Written, want);
            else
                EXPECT_EQ(Spelling(o.Written), Spelling(want)) << o.Written;
        }
    }
}

// ---- gestures

Gesture MoveUp(int row) {
    return [row](TDesigner& d) { d.Row(row).MoveUp(); };
}
Gesture Hide(int row, int part = 0) {
    return [row, part](TDesigner& d) { d.Row(row, part).SetSelectedByUser(false); };
}
Gesture Alias(int row, const std::string& alias) {
    return [row, alias](TDesigner& d) { d.Row(row).SetAliasText(alias); };
}
Gesture Sort(int row, const std::string& type, int part = 0) {
    return [row, type, part](TDesigner& d) { d.Row(row, part).SetSortTypeText(type); };
}
Gesture AddTable(const std::string& name) {
    return [name](TDesigner& d) {
        std::unique_ptr<TSQLQualifiedName> object = d.Qb.GetSQLContext().StrToQualifiedName(name);
        d.Qb.GetQuery().GetUnionSubQueries().at(0)->AddObject(*object);
    };
}
Gesture Aggregate(int row, const std::string& text) {
    return [row, text](TDesigner& d) { d.Row(row).SetAggregateText(text); };
}
// The criteria cell typed anew: the text it shows with one word replaced
// (none: as shown), or the text given.
Gesture Retype(int row, const std::string& from = "", const std::string& to = "") {
    return [row, from, to](TDesigner& d) {
        std::string text = d.Row(row).GetCriterionText(0);
        if (!from.empty()) {
            const size_t at = Spelling(text).find(Spelling(from));  // no quotes nor double spaces before it
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, from.size(), to);
        }
        d.Row(row).SetCriterionText(0, text);
    };
}
Gesture Type(int row, const std::string& text) {
    return [row, text](TDesigner& d) { d.Row(row).SetCriterionText(0, text); };
}

const char* const kAccess = "TvtMSAccessSyntaxProvider";
const char* const kMySQL = "TvtMYSQLSyntaxProvider";
const char* const kOracle = "TvtOracleSyntaxProvider";

// ---- ORDER BY names an output column

const std::vector<TCase> kOrderBy = {
    // An alias that shadows a column names the output column; Access reads
    // a name in ORDER BY as the source's column.
    {"alias shadows a column", "SELECT id, 0 - total AS total FROM orders ORDER BY total", nullptr,
     "Select orders.id, 0 - orders.total As total From orders Order By total", false, false,
     {{kAccess, "Select orders.id, 0 - orders.total As total From orders Order By orders.total"}}},
    {"aliases swap two columns", "SELECT total AS id, id AS total FROM orders ORDER BY total", nullptr,
     "Select orders.total As id, orders.id As total From orders Order By total", false, false,
     {{kAccess, "Select orders.total As id, orders.id As total From orders Order By orders.total"}}},
    {"a source's column stays one", "SELECT id FROM customers ORDER BY name", nullptr,
     "Select customers.id From customers Order By customers.name"},
    // Under a row limit another sort gives other rows.
    {"alias shadows a column, rows limited", "SELECT id, 0 - credit AS credit FROM customers ORDER BY credit LIMIT 2",
     nullptr, "Select customers.id, 0 - customers.credit As credit From customers Order By credit Limit 2"},
    {"alias shadows a column, first rows", "SELECT FIRST 2 id, 0 - credit AS credit FROM customers ORDER BY credit",
     nullptr, "Select First 2 customers.id, 0 - customers.credit As credit From customers Order By credit"},
    {"alias shadows a column, top rows", "SELECT TOP 2 id, 0 - credit AS credit FROM customers ORDER BY credit",
     nullptr, "Select Top 2 customers.id, 0 - customers.credit As credit From customers Order By credit", false, false,
     {{kAccess, "Select Top 2 customers.id, 0 - customers.credit As credit From customers Order By customers.credit"}}},
    {"alias shadows a column, rows fetched",
     "SELECT id, 0 - credit AS credit FROM customers ORDER BY credit FETCH FIRST 2 ROWS ONLY", nullptr,
     "Select customers.id, 0 - customers.credit As credit From customers Order By credit Fetch First 2 Rows Only"},
    // A sort set in the grid on a row whose column another row's alias names.
    {"sort set on a column another row's alias names", "SELECT total AS id, id AS total FROM orders",
     Sort(1, "Descending"), "Select orders.total As id, orders.id As total From orders Order By orders.id Desc"},
    {"sort set on a column another row's alias names, no alias", "SELECT total AS id, id FROM orders",
     Sort(1, "Descending"), "Select orders.total As id, orders.id From orders Order By orders.id Desc"},
    // A position follows its row.
    {"position after a move", "SELECT id, total FROM orders ORDER BY 2 DESC", MoveUp(1),
     "Select orders.total, orders.id From orders Order By 1 Desc"},
    {"position of a row no longer output", "SELECT id, total FROM orders ORDER BY 2 DESC", Hide(1),
     "Select orders.id From orders Order By orders.total Desc"},
    // A name follows its row's alias.
    {"renamed alias", "SELECT id, 0 - total AS t FROM orders ORDER BY t", Alias(1, "neg"),
     "Select orders.id, 0 - orders.total As neg From orders Order By neg", false, false,
     {{kAccess, "Select orders.id, 0 - orders.total As neg From orders Order By t"}}},
    {"alias given to a sorted column", "SELECT id, total FROM orders ORDER BY 2", Alias(1, "amount"),
     "Select orders.id, orders.total As amount From orders Order By 2"},
    // A union sorts by its own columns: by position, which every server
    // reads there, or by the name it was read by.
    {"sort set in a union's grid", "SELECT id, total FROM orders UNION SELECT id, credit FROM customers",
     Sort(1, "Descending"),
     "Select orders.id, orders.total From orders Union Select customers.id, customers.credit From customers Order By "
     "2 Desc"},
    // (MySQL and Oracle write an expression without alias as read, below.)
    {"sort set in a union's grid on an expression",
     "SELECT id, 0 - total FROM orders UNION SELECT id, credit FROM customers", Sort(1, "Ascending"),
     "Select orders.id, 0 - orders.total From orders Union Select customers.id, customers.credit From customers "
     "Order By 2",
     false, false,
     {{kMySQL, "Select orders.id, 0 - total From orders Union Select customers.id, customers.credit From customers "
               "Order By 2"},
      {kOracle, "Select orders.id, 0 - total From orders Union Select customers.id, customers.credit From customers "
                "Order By 2"}}},
    {"union's sort by a renamed column",
     "SELECT id, total AS amount FROM orders UNION SELECT id, credit FROM customers ORDER BY amount", Alias(1, "sum"),
     "Select orders.id, orders.total As sum From orders Union Select customers.id, customers.credit From customers "
     "Order By sum"},
    // What no ORDER BY can write is refused.
    {"union's sorted column hidden",
     "SELECT id, total FROM orders UNION SELECT id, credit FROM customers ORDER BY total", Hide(1), "", true},
    {"sort in a union's second part", "SELECT id, total FROM orders UNION SELECT id, credit FROM customers",
     Sort(1, "Ascending", 1), "", true},
    {"distinct query's sorted column hidden", "SELECT DISTINCT id, total FROM orders ORDER BY total", Hide(1), "",
     true},
};

TEST(DesignerGestures, OrderByNamesAnOutputColumn) { CheckCases(kOrderBy); }

// The ORDER BY item is the sort of the row it names: no second row stands
// for it.
TEST(DesignerGestures, OrderByBindsToTheRowItNames) {
    for (const char* dialect : kDialectClasses) {
        SCOPED_TRACE(dialect);
        for (const char* text : {"SELECT name FROM customers ORDER BY name", "SELECT name FROM customers ORDER BY 1",
                                 "SELECT 0 - credit AS name FROM customers ORDER BY name"}) {
            SCOPED_TRACE(text);
            // Access sorts by the source's column name.
            if (dialect == std::string(kAccess) && std::string(text).find(" AS ") != std::string::npos) continue;
            TDesigner d(dialect);
            d.Qb.SetSQL(text);
            ASSERT_EQ(d.List().GetSortOrder().size(), 1u);
            EXPECT_EQ(d.List().GetSortOrder()[0], &d.Row(0));
            EXPECT_EQ(d.List().GetCount(), 2) << "the row and the empty last one";
        }
    }
}

// ---- a sub-query's names

const std::vector<TCase> kSubQueries = {
    {"correlated sub-query's aggregate changed",
     "SELECT o.id FROM orders o WHERE o.total = (SELECT MAX(o2.total) FROM orders o2 WHERE o2.customer_id = "
     "o.customer_id)",
     Retype(1, "Max", "Min"),
     "Select o.id From orders o Where o.total = (Select Min(o2.total) From orders o2 Where o2.customer_id = "
     "o.customer_id)"},
    {"outer table named by its own name",
     "SELECT id FROM orders WHERE total > (SELECT AVG(o2.total) FROM orders o2 WHERE o2.customer_id = "
     "orders.customer_id)",
     Retype(1),
     "Select orders.id From orders Where orders.total > (Select Avg(o2.total) From orders o2 Where o2.customer_id = "
     "orders.customer_id)"},
    {"inner name without qualifier",
     "SELECT o.id FROM orders o WHERE o.total > (SELECT AVG(total) FROM orders o2 WHERE o2.customer_id = "
     "o.customer_id)",
     Retype(1),
     "Select o.id From orders o Where o.total > (Select Avg(o2.total) From orders o2 Where o2.customer_id = "
     "o.customer_id)",
     false, false,
     {{kMySQL, "Select o.id From orders o Where o.total > (Select AVG(total) From orders o2 Where o2.customer_id = "
               "o.customer_id)"},
      {kOracle, "Select o.id From orders o Where o.total > (Select AVG(total) From orders o2 Where o2.customer_id = "
                "o.customer_id)"}}},
    {"EXISTS typed", "SELECT o.id FROM orders o",
     Type(0, "Exists(Select 1 From orders o2 Where o2.customer_id = o.customer_id)"),
     "Select o.id From orders o Where Exists(Select 1 From orders o2 Where o2.customer_id = o.customer_id)"},
};

TEST(DesignerGestures, ASubQuerysNameBindsToTheSourceItsQualifierNames) { CheckCases(kSubQueries); }

// ---- ANY, ALL and SOME

const std::vector<TCase> kQuantified = {
    {"ALL read and typed again", "SELECT o.id FROM orders o WHERE o.total >= ALL (SELECT o2.total FROM orders o2)",
     Retype(1), "Select o.id From orders o Where o.total >= All(Select o2.total From orders o2)"},
    {"ANY typed", "SELECT o.id FROM orders o", Type(0, "= Any(Select o2.id From orders o2 Where o2.total > 15)"),
     "Select o.id From orders o Where o.id = Any(Select o2.id From orders o2 Where o2.total > 15)"},
    {"SOME typed", "SELECT o.id, o.total FROM orders o", Type(1, "> Some(Select c.credit From customers c)"),
     "Select o.id, o.total From orders o Where o.total > Some(Select c.credit From customers c)"},
};

TEST(DesignerGestures, AComparisonWithAnyAllOrSomeIsACondition) { CheckCases(kQuantified); }

// ---- names of columns without alias

// MySQL and Oracle name such a column by its expression's text (Oracle in
// upper case, without spaces): as long as the row and its part's sources
// stay as read, the text does; PostgreSQL names it otherwise, and the
// builder writes it.
const std::vector<TCase> kWrittenNames = {
    {"aggregate as read", "SELECT SUM(total) FROM orders", nullptr, "Select SUM(total) From orders", false, true,
     {}, {kMySQL, kOracle}},
    {"expressions as read, a column as the builder writes it",
     "SELECT customer_id, COUNT(*), SUM( total ) * 2 FROM orders GROUP BY customer_id", nullptr,
     "Select orders.customer_id, COUNT(*), SUM( total ) * 2 From orders Group By orders.customer_id", false, true,
     {{kOracle, "Select orders.CUSTOMER_ID, COUNT(*), SUM( total ) * 2 From orders Group By orders.CUSTOMER_ID"}},
     {kMySQL, kOracle}},
    {"another row edited", "SELECT customer_id, SUM(total) FROM orders GROUP BY customer_id", Alias(0, "who"),
     "Select orders.customer_id As who, SUM(total) From orders Group By orders.customer_id", false, true,
     {{kOracle, "Select orders.CUSTOMER_ID As who, SUM(total) From orders Group By orders.CUSTOMER_ID"}},
     {kMySQL, kOracle}},
    {"the row's aggregate changed", "SELECT SUM(total) FROM orders", Aggregate(0, "Avg"),
     "Select Avg(orders.total) From orders", false, true, {{kOracle, "Select Avg(orders.TOTAL) From orders"}},
     {kMySQL, kOracle}},
    {"the row named", "SELECT SUM(total) FROM orders", Alias(0, "s"), "Select Sum(orders.total) As s From orders",
     false, true, {{kOracle, "Select Sum(orders.TOTAL) As s From orders"}}, {kMySQL, kOracle}},
    // Another source could give its name to another column.
    {"a source added", "SELECT id, SUM(total) FROM orders GROUP BY id", AddTable("customers"),
     "Select orders.id, Sum(orders.total) From orders, customers Group By orders.id", false, true,
     {{kOracle, "Select orders.ID, Sum(orders.TOTAL) From orders, customers Group By orders.ID"}}, {kMySQL, kOracle}},
    {"a server that names it otherwise", "SELECT SUM(total) FROM orders", nullptr,
     "Select Sum(orders.total) From orders", false, true, {}, {"TvtPGSQLSyntaxProvider"}},
};

TEST(DesignerGestures, AnExpressionLeftAloneKeepsTheTextItsColumnIsNamedBy) { CheckCases(kWrittenNames); }

// The text the design writes, given back, leaves the design as it is.
TEST(DesignerGestures, AnExpressionWrittenAsReadGivenBackKeepsTheDesign) {
    for (const char* dialect : {kMySQL, kOracle}) {
        SCOPED_TRACE(dialect);
        TDesigner d(dialect);
        d.Qb.SetSQL("SELECT customer_id, SUM( total ) FROM orders GROUP BY customer_id");
        auto orders = [&d] { return d.Qb.GetQuery().GetUnionSubQueries().at(0)->GetDatasources().at(0); };
        orders()->SetLeft(321);
        const std::string written = d.Qb.GetSQL();
        d.Qb.SetSQL(written);
        EXPECT_EQ(orders()->GetLeft(), 321) << "designed anew";
        EXPECT_EQ(d.Qb.GetSQL(), written);
    }
}

// ---- sources, aliases and scopes

// The union part a gesture is made in: the main query's, or that of its
// n-th nested sub-query (a criteria cell's, a column's or a derived table's,
// as their tabs are opened).
TvtUnionSubQuery& PartOf(TDesigner& d, int nested) {
    TvtSubQuery& q = d.Qb.GetQuery();
    return *(nested < 0 ? q : *q.GetChildSubQuery(nested)).GetUnionSubQueries().at(0);
}
Gesture RemoveSource(int source, int nested = -1) {
    return [source, nested](TDesigner& d) { ASSERT_TRUE(PartOf(d, nested).GetDatasources().at(source)->Remove()); };
}
Gesture RenameSource(int source, const std::string& alias, int nested = -1) {
    return [source, alias, nested](TDesigner& d) { PartOf(d, nested).GetDatasources().at(source)->SetAliasText(alias); };
}
Gesture AddSource(const std::string& name, int nested) {
    return [name, nested](TDesigner& d) {
        std::unique_ptr<TSQLQualifiedName> object = d.Qb.GetSQLContext().StrToQualifiedName(name);
        ASSERT_TRUE(PartOf(d, nested).AddObject(*object));
    };
}
Gesture RenameColumn(int row, const std::string& alias, int nested) {
    return [row, alias, nested](TDesigner& d) { PartOf(d, nested).GetSelectList()->GetItem(row)->SetAliasText(alias); };
}

// ---- the union's sort, limit and set operators

TvtUnionSubQuery* Part(TDesigner& d, int part) { return d.Qb.GetQuery().GetUnionSubQueries().at(part); }

Gesture MovePart(int part, bool right) {
    return [part, right](TDesigner& d) { right ? Part(d, part)->MoveRight() : Part(d, part)->MoveLeft(); };
}
Gesture EnclosePart(int part) {
    return [part](TDesigner& d) { Part(d, part)->EncloseInBrackets(); };
}
// "Remove Brackets" on the brackets around the part.
Gesture FreePart(int part) {
    return [part](TDesigner& d) { Part(d, part)->GetOwnerGroup()->RemoveBrackets(); };
}
Gesture RemovePart(int part) {
    return [part](TDesigner& d) { Part(d, part)->RemoveFromUnion(); };
}
Gesture CopyPart(int part) {
    return [part](TDesigner& d) { Part(d, part)->CopyToNewUnionSubQuery(); };
}
Gesture AddPart(int part) {
    return [part](TDesigner& d) { Part(d, part)->AddNewUnionSubQuery(); };
}
// The left bracket's "Move Right" on the brackets around the part.
Gesture LeftBracketRight(int part) {
    return [part](TDesigner& d) { Part(d, part)->GetOwnerGroup()->LeftBracketMoveRight(); };
}
// The part's button dropped on another's on the union bar.
Gesture DropPart(int part, int onto) {
    return [part, onto](TDesigner& d) {
        using vtqbunion::TvtNavItemKind;
        ASSERT_TRUE(vtqbunion::DropNavItem(&d.Qb.GetQuery(), {TvtNavItemKind::Button, Part(d, onto)},
                                           {TvtNavItemKind::Button, Part(d, part)}));
    };
}

const char* const kPostgreSQL = "TvtPGSQLSyntaxProvider";

// A UNION ALL of three parts, the second in brackets, and the same without
// them.
const char* const kBracketedUnionAll =
    "SELECT customer_id FROM orders UNION ALL (SELECT id FROM customers) UNION ALL SELECT id FROM customers WHERE "
    "credit > 20";
const char* const kUnionAllFlat =
    "Select orders.customer_id From orders Union All Select customers.id From customers Union All Select customers.id "
    "From customers Where customers.credit > 20";
const char* const kUnionAllLastInBrackets =
    "Select orders.customer_id From orders Union All Select customers.id From customers Union All (Select "
    "customers.id From customers Where customers.credit > 20)";

// The union's ORDER BY and row limit are the union's whichever part comes
// first or last, or goes; a part's own TOP or FIRST keeps the sort it takes
// its rows by. The set operator between two neighbouring parts stays as the
// user set it when parts or brackets move; a move that cannot keep the
// union's rows is refused.
const std::vector<TCase> kUnions = {
    {"first part moved right, union sorted and limited",
     "SELECT id, total AS amt FROM orders UNION SELECT id, credit FROM customers ORDER BY amt DESC, id LIMIT 3",
     MovePart(0, true),
     "Select customers.id, customers.credit From customers Union Select orders.id, orders.total As amt From orders "
     "Order By 2 Desc, id Limit 3"},
    {"last part moved left, union sorted and fetched",
     "SELECT id, total AS amt FROM orders UNION SELECT id, credit FROM customers ORDER BY amt DESC, id FETCH FIRST 3 "
     "ROWS ONLY",
     MovePart(1, false),
     "Select customers.id, customers.credit From customers Union Select orders.id, orders.total As amt From orders "
     "Order By 2 Desc, id Fetch First 3 Rows Only"},
    {"last part moved left, union sorted",
     "SELECT id, total AS amt FROM orders UNION SELECT id, credit FROM customers ORDER BY 2 DESC, 1",
     MovePart(1, false),
     "Select customers.id, customers.credit From customers Union Select orders.id, orders.total As amt From orders "
     "Order By 2 Desc, 1"},
    {"union's last part removed",
     "SELECT id, total AS amt FROM orders UNION SELECT id, credit FROM customers ORDER BY amt DESC, id LIMIT 3",
     RemovePart(1), "Select orders.id, orders.total As amt From orders Order By amt Desc, orders.id Limit 3"},
    {"union's last part removed, rows fetched",
     "SELECT id, total AS amt FROM orders UNION SELECT id, credit FROM customers ORDER BY amt DESC, id FETCH FIRST 3 "
     "ROWS ONLY",
     RemovePart(1),
     "Select orders.id, orders.total As amt From orders Order By amt Desc, orders.id Fetch First 3 Rows Only"},
    {"union's first part removed",
     "SELECT id, total AS amt FROM orders UNION SELECT id, credit FROM customers ORDER BY amt DESC, id LIMIT 3",
     RemovePart(0), "Select customers.id, customers.credit From customers Order By 2 Desc, customers.id Limit 3"},
    {"a sorted and limited SELECT copied into a union", "SELECT id, total FROM orders ORDER BY total DESC LIMIT 3",
     CopyPart(0),
     "Select orders.id, orders.total From orders Union Select orders.id, orders.total From orders Order By 2 Desc "
     "Limit 3",
     false, false,
     {{kPostgreSQL, "Select orders.id, orders.total From orders Union Select orders.id, orders.total From orders Order "
                    "By total Desc Limit 3"}}},
    {"a sorted and fetched SELECT copied into a union",
     "SELECT id, total FROM orders ORDER BY total DESC FETCH FIRST 3 ROWS ONLY", CopyPart(0),
     "Select orders.id, orders.total From orders Union Select orders.id, orders.total From orders Order By 2 Desc "
     "Fetch First 3 Rows Only"},
    {"a SELECT sorted by a column it does not output copied into a union", "SELECT id FROM orders ORDER BY total DESC",
     CopyPart(0), "", true},
    {"a SELECT's TOP sorted for it", "SELECT TOP 3 id, total FROM orders ORDER BY total DESC", CopyPart(0), "", true},
    {"a SELECT's TOP sorted for it, a new part added", "SELECT TOP 3 id, total FROM orders ORDER BY total DESC",
     AddPart(0), "", true},
    {"a SELECT's FIRST sorted for it", "SELECT FIRST 3 id, total FROM orders ORDER BY total DESC", CopyPart(0), "",
     true},
    {"union's last part in brackets, union's rows fetched",
     "SELECT id, total AS amt FROM orders UNION SELECT id, credit FROM customers ORDER BY amt DESC, id FETCH FIRST 3 "
     "ROWS ONLY",
     EnclosePart(1), "", true},
    {"a part's own ORDER BY and LIMIT out of its brackets",
     "SELECT id, total FROM orders UNION (SELECT id, credit FROM customers ORDER BY credit LIMIT 1)", MovePart(1, true),
     "", true},
    {"a part's own ORDER BY and LIMIT joined by its copy",
     "SELECT id, total FROM orders UNION (SELECT id, credit FROM customers ORDER BY credit LIMIT 1)", CopyPart(1), "",
     true},
    // The operators stay between the neighbours.
    {"UNION ALL's second part moved left", "SELECT customer_id FROM orders UNION ALL SELECT id FROM customers",
     MovePart(1, false), "Select customers.id From customers Union All Select orders.customer_id From orders"},
    {"EXCEPT's bracketed part moved left", "SELECT id FROM orders EXCEPT (SELECT customer_id FROM orders)",
     MovePart(1, false), "Select orders.id From orders Except Select orders.customer_id From orders"},
    {"MINUS's bracketed part moved left", "SELECT id FROM orders MINUS (SELECT customer_id FROM orders)",
     MovePart(1, false), "Select orders.id From orders Minus Select orders.customer_id From orders"},
    {"EXCEPT's parts swapped", "SELECT id FROM orders EXCEPT SELECT customer_id FROM orders", MovePart(1, false), "",
     true},
    {"a bracketed part moved left out of UNION ALLs", kBracketedUnionAll, MovePart(1, false), kUnionAllFlat},
    {"a bracketed part moved right out of UNION ALLs", kBracketedUnionAll, MovePart(1, true), kUnionAllFlat},
    {"brackets removed between UNION ALLs", kBracketedUnionAll, FreePart(1), kUnionAllFlat},
    {"a part dragged out of brackets between UNION ALLs", kBracketedUnionAll, DropPart(1, 0),
     "Select customers.id From customers Union All Select orders.customer_id From orders Union All Select customers.id "
     "From customers Where customers.credit > 20"},
    {"the left bracket moved right between UNION ALLs",
     "SELECT customer_id FROM orders UNION ALL (SELECT id FROM customers UNION ALL SELECT id FROM customers WHERE "
     "credit > 20)",
     LeftBracketRight(1), kUnionAllLastInBrackets},
    {"a part enclosed between UNION ALLs", kBracketedUnionAll, EnclosePart(2),
     "Select orders.customer_id From orders Union All (Select customers.id From customers) Union All (Select "
     "customers.id From customers Where customers.credit > 20)",
     false, false, {}, {"TvtMSSQLSyntaxProvider", kAccess, kOracle, kPostgreSQL, "TvtDB2SyntaxProvider",
                        "TvtSQL92SyntaxProvider", "TvtUniversalSyntaxProvider"}},
    {"UNION and UNION ALL parts swapped",
     "SELECT customer_id FROM orders UNION SELECT id FROM customers UNION ALL SELECT id FROM customers WHERE credit > "
     "20",
     MovePart(1, true), "", true},
    {"brackets removed after EXCEPT",
     "SELECT id FROM orders EXCEPT (SELECT customer_id FROM orders UNION SELECT id FROM customers WHERE credit > 20)",
     FreePart(1), "", true},
};

TEST(DesignerGestures, TheUnionKeepsItsSortLimitAndOperatorsWhereverItsPartsGo) { CheckCases(kUnions); }

// ---- Group By ticked and unticked

Gesture Group(int row, bool on) {
    return [row, on](TDesigner& d) { d.Row(row).SetGrouping(on); };
}
Gesture Then(Gesture first, Gesture second) {
    return [first, second](TDesigner& d) {
        first(d);
        second(d);
    };
}

// A removed source takes every condition and column that refers to it, in
// a sub-query too: what is left of a correlated sub-query would test other
// rows.
const std::vector<TCase> kRemovedSources = {
    {"correlated NOT EXISTS",
     "SELECT c.id FROM customers c, orders o WHERE o.customer_id = c.id AND NOT EXISTS (SELECT 1 FROM orders o2 "
     "WHERE o2.customer_id = o.customer_id AND o2.total > 35)",
     RemoveSource(1), "Select c.id From customers c"},
    {"correlated column",
     "SELECT c.id, (SELECT MAX(o2.total) FROM orders o2 WHERE o2.customer_id = o.customer_id) AS mx FROM customers "
     "c, orders o WHERE o.customer_id = c.id",
     RemoveSource(1), "Select c.id From customers c"},
    {"correlated IN",
     "SELECT c.id FROM customers c, orders o WHERE o.customer_id = c.id AND 3 IN (SELECT o2.id FROM orders o2 WHERE "
     "o2.customer_id = o.customer_id)",
     RemoveSource(1), "Select c.id From customers c"},
    {"correlated two levels down",
     "SELECT c.id FROM customers c, orders o WHERE o.customer_id = c.id AND EXISTS (SELECT 1 FROM customers c2 "
     "WHERE c2.credit > 10 AND EXISTS (SELECT 1 FROM orders o2 WHERE o2.customer_id = c2.id AND o2.id = o.id))",
     RemoveSource(1), "Select c.id From customers c"},
    {"a sub-query about another source stays",
     "SELECT c.id FROM customers c, orders o WHERE o.customer_id = c.id AND EXISTS (SELECT 1 FROM orders o2 WHERE "
     "o2.customer_id = c.id AND o2.total > 25)",
     RemoveSource(1),
     "Select c.id From customers c Where Exists(Select 1 From orders o2 Where o2.customer_id = c.id And o2.total > "
     "25)"},
};

TEST(DesignerGestures, ARemovedSourceTakesWhatRefersToIt) { CheckCases(kRemovedSources); }

// A source's name never takes a reference that names another source, in
// another scope: a rename that would is refused, an added source goes by a
// name of its own.
const std::vector<TCase> kScopes = {
    {"outer alias renamed to the sub-query's",
     "SELECT o.id FROM orders o WHERE EXISTS (SELECT 1 FROM customers c WHERE c.id = o.customer_id AND c.credit > "
     "10)",
     RenameSource(0, "c"), "", true},
    {"sub-query's alias renamed to the outer one's",
     "SELECT o.id FROM orders o WHERE EXISTS (SELECT 1 FROM customers c WHERE c.id = o.customer_id AND c.credit > "
     "10)",
     RenameSource(0, "o", 0), "", true},
    {"sub-query's alias cleared, the outer table going by the name",
     "SELECT id FROM customers WHERE EXISTS (SELECT 1 FROM customers c2 WHERE c2.credit > customers.credit)",
     RenameSource(0, "", 0), "", true},
    {"outer alias renamed to a free name",
     "SELECT o.id FROM orders o WHERE EXISTS (SELECT 1 FROM customers c WHERE c.id = o.customer_id AND c.credit > "
     "10)",
     RenameSource(0, "x"),
     "Select x.id From orders x Where Exists(Select 1 From customers c Where c.id = x.customer_id And c.credit > "
     "10)"},
    {"sub-query's alias renamed to an outer name it does not use",
     "SELECT o.id, c.name FROM orders o, customers c WHERE o.customer_id = c.id AND EXISTS (SELECT 1 FROM orders o2 "
     "WHERE o2.customer_id = o.customer_id AND o2.total > 25)",
     RenameSource(0, "c", 0),
     "Select o.id, c.name From orders o, customers c Where o.customer_id = c.id And Exists(Select 1 From orders c "
     "Where c.customer_id = o.customer_id And c.total > 25)"},
    {"outer table added to the sub-query",
     "SELECT id FROM customers WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = customers.id AND o.total > "
     "25)",
     AddSource("customers", 0),
     "Select customers.id From customers Where Exists(Select 1 From orders o, customers customers1 Where "
     "o.customer_id = customers.id And o.total > 25)"},
};

TEST(DesignerGestures, ANameNeverTakesAnotherScopesReference) { CheckCases(kScopes); }

// A derived table's column the outer query names keeps its name: renamed,
// or another column renamed to it, the outer reference would name nothing
// or another column.
const std::vector<TCase> kDerivedColumns = {
    {"column named outside renamed", "SELECT d.a FROM (SELECT customer_id AS a, id AS b FROM orders) d",
     RenameColumn(0, "x", 0), "", true},
    {"column named outside renamed, then another to its name",
     "SELECT d.a FROM (SELECT customer_id AS a, id AS b FROM orders) d",
     Then(RenameColumn(0, "x", 0), RenameColumn(1, "a", 0)), "", true},
    {"another column renamed to the name used outside",
     "SELECT d.a FROM (SELECT customer_id AS a, id AS b FROM orders) d", RenameColumn(1, "a", 0), "", true},
    {"column named outside in a condition", "SELECT d.b FROM (SELECT customer_id AS a, id AS b FROM orders) d WHERE "
     "d.a = 1", RenameColumn(0, "x", 0), "", true},
    {"column no one names outside renamed", "SELECT d.b FROM (SELECT customer_id AS a, id AS b FROM orders) d",
     RenameColumn(0, "x", 0), "Select d.b From (Select orders.customer_id As x, orders.id As b From orders) d"},
    {"columns named by the derived table's own list",
     "SELECT d.a FROM (SELECT customer_id AS a, id AS b FROM orders) d (a, b)", RenameColumn(0, "x", 0),
     "Select d.a From (Select orders.customer_id As x, orders.id As b From orders) d(a, b)"},
};

TEST(DesignerGestures, ADerivedTablesColumnNamedOutsideKeepsItsName) { CheckCases(kDerivedColumns); }

// A reference by the table's own name, the table written with its schema,
// binds to it as the server binds it, and so follows an alias. The schema
// is one each server of the rows checks holds the tables in.
std::vector<TCase> BareNameCases(const std::string& schema, const std::vector<std::string>& dialects) {
    return {
        {"the bare name kept in " + schema, "SELECT orders.id, orders.total FROM " + schema + ".orders", nullptr,
         "Select orders.id, orders.total From " + schema + ".orders", false, false, {}, dialects},
        {"the bare name back without alias in " + schema, "SELECT orders.* FROM " + schema + ".orders",
         Then(RenameSource(0, "o"), RenameSource(0, "")), "Select orders.* From " + schema + ".orders", false, false,
         {}, dialects},
        {"columns by the bare name in " + schema,
         "SELECT orders.id, orders.total FROM " + schema + ".orders WHERE orders.id < 3", RenameSource(0, "o"),
         "Select o.id, o.total From " + schema + ".orders o Where o.id < 3", false, false, {}, dialects},
        {"all columns by the bare name in " + schema, "SELECT orders.* FROM " + schema + ".orders",
         RenameSource(0, "o"), "Select o.* From " + schema + ".orders o", false, false, {}, dialects},
        {"the bare name in a sub-query, in " + schema,
         "SELECT customers.id FROM " + schema +
             ".customers WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = customers.id)",
         RenameSource(0, "c"),
         "Select c.id From " + schema + ".customers c Where Exists(Select 1 From orders o Where o.customer_id = c.id)",
         false, false, {}, dialects},
    };
}
const std::vector<TCase> kBareNames = [] {
    std::vector<std::string> others;
    for (const char* name : kDialectClasses)
        if (name != std::string(kMySQL) && name != std::string("TvtPGSQLSyntaxProvider")) others.push_back(name);
    std::vector<TCase> all = BareNameCases("main", others);
    for (TCase& k : BareNameCases("public", {"TvtPGSQLSyntaxProvider"})) all.push_back(std::move(k));
    for (TCase& k : BareNameCases("gestures", {kMySQL})) all.push_back(std::move(k));
    return all;
}();

TEST(DesignerGestures, ATableByItsBareNameFollowsItsAlias) { CheckCases(kBareNames); }

// A query that no longer groups outputs its rows as it did before the tick;
// one that still groups outputs no row it does not group by.
const std::vector<TCase> kGrouping = {
    {"Group By ticked and unticked", "SELECT customer_id FROM orders ORDER BY customer_id",
     Then(Group(0, true), Group(0, false)), "Select orders.customer_id From orders Order By orders.customer_id"},
    {"Group By ticked and unticked, distinct rows", "SELECT DISTINCT customer_id FROM orders",
     Then(Group(0, true), Group(0, false)), "Select Distinct orders.customer_id From orders"},
    {"Group By ticked and unticked, two rows", "SELECT customer_id, total FROM orders",
     Then(Group(0, true), Group(0, false)), "Select orders.customer_id, orders.total From orders"},
    {"Group By ticked and unticked, rows filtered", "SELECT customer_id, total FROM orders WHERE total > 15",
     Then(Group(1, true), Group(1, false)),
     "Select orders.customer_id, orders.total From orders Where orders.total > 15"},
    {"Group By unticked on a row grouped along", "SELECT customer_id, total FROM orders",
     Then(Group(0, true), Group(1, false)), "Select orders.customer_id From orders Group By orders.customer_id"},
};

TEST(DesignerGestures, GroupByTickedAndUntickedGivesTheQueryBack) { CheckCases(kGrouping); }

// ---- the sort TOP ... WITH TIES needs

Gesture RemoveRow(int row) {
    return [row](TDesigner& d) { d.Row(row).Remove(); };
}
Gesture Expression(int row, const std::string& text) {
    return [row, text](TDesigner& d) { d.Row(row).SetExpressionText(text); };
}

const char* const kTopWithTies = "SELECT TOP 3 WITH TIES id, total FROM orders ORDER BY total DESC";

const std::vector<TCase> kTies = {
    {"the only sort of TOP WITH TIES cleared", kTopWithTies, Sort(1, ""), "", true},
    {"the only sorted row of TOP WITH TIES removed", kTopWithTies, RemoveRow(1), "", true},
    {"the only sorted row of TOP WITH TIES emptied", kTopWithTies, Expression(1, ""), "", true},
    {"one of two sorts of TOP WITH TIES cleared",
     "SELECT TOP 3 WITH TIES id, total FROM orders ORDER BY total DESC, id", Sort(0, ""),
     "Select Top 3 With Ties orders.id, orders.total From orders Order By orders.total Desc"},
};

TEST(DesignerGestures, ASortTopWithTiesNeedsIsKept) { CheckCases(kTies); }

// ---- the rows of live servers

// The tables' rows: no two alike in a column any case sorts by.
const char* const kRows[] = {"INSERT INTO customers VALUES (1, 'bea', 25)", "INSERT INTO customers VALUES (2, 'al', 5)",
                             "INSERT INTO customers VALUES (3, 'cy', 35)",  "INSERT INTO orders VALUES (1, 1, 30)",
                             "INSERT INTO orders VALUES (2, 1, 10)",        "INSERT INTO orders VALUES (3, 2, 20)",
                             "INSERT INTO orders VALUES (4, 3, 40)"};

std::string Fixture() {
    std::string script;
    for (const TTable& t : kTables) {
        script += std::string("CREATE TABLE ") + t.Name + " (";
        for (size_t i = 0; i < t.Columns.size(); ++i)
            script += std::string(i ? ", " : "") + t.Columns[i] +
                      (std::string(t.Columns[i]) == "name" ? " VARCHAR(20)" : " INTEGER");
        script += ");\n";
    }
    for (const char* row : kRows) script += std::string(row) + ";\n";
    return script;
}

// Each written text returns the rows of the text it stands for (and, where
// no gesture was made, of the original too), in their order where it sorts;
// the server runs every one but those it refuses as written (`refused`).
void CheckRows(const std::string& dialect, TvtRowsRunner& runner, const std::vector<const std::vector<TCase>*>& tables,
               const std::vector<std::string>& refused = {}) {
    if (!runner.Unavailable().empty()) GTEST_SKIP() << runner.Unavailable();
    std::vector<TvtRowsCase> cases;
    for (const std::vector<TCase>* table : tables)
        for (const TCase& k : *table) {
            const std::vector<std::string> dialects = DialectsOf(k);
            if (k.Refused || std::find(dialects.begin(), dialects.end(), dialect) == dialects.end()) continue;
            if (std::find(refused.begin(), refused.end(), k.Name) != refused.end()) continue;
            const std::string want = k.Own.count(dialect) ? k.Own.at(dialect) : k.Want;
            const std::string written = Design(dialect, k).Written;
            const bool ordered = Spelling(want).find("ORDER BY") != std::string::npos;
            cases.push_back({k.Name, want, {written}, ordered});
            if (!k.Do) cases.push_back({k.Name + " (original)", k.Text, {written}, ordered});
        }
    const std::vector<std::string> ran = CheckSameRows(runner, cases);
    for (const TvtRowsCase& c : cases)
        EXPECT_NE(std::find(ran.begin(), ran.end(), c.Name), ran.end()) << runner.Name() << " refuses " << c.Original;
}

// The server's client over a new database of the fixture's tables (the
// server's reason where it does not run).
TvtClientRows FixtureRows(const std::string& name, liveservers::Server& server, const std::string& database,
                          int headerLines) {
    if (server.Available) {
        server.Client("CREATE DATABASE " + database);
        server.Client(Fixture(), database);
    }
    return TvtClientRows(name,
                         [&server, database](const std::vector<std::string>& sqls) {
                             return server.ClientEach(sqls, database);
                         },
                         headerLines, server.Available ? std::string() : server.Reason);
}

TEST(DesignerGesturesLive, PostgreSQL) {
    TvtClientRows psql = FixtureRows("postgresql", liveservers::PostgreSQL(), "gestures", 1);
    CheckRows("TvtPGSQLSyntaxProvider", psql,
              {&kOrderBy, &kSubQueries, &kQuantified, &kRemovedSources, &kScopes, &kDerivedColumns, &kBareNames});
}

TEST(DesignerGesturesLive, MariaDB) {
    TvtClientRows mariadb = FixtureRows("mariadb", liveservers::MariaDB(), "gestures", 0);
    CheckRows("TvtMYSQLSyntaxProvider", mariadb,
              {&kOrderBy, &kSubQueries, &kQuantified, &kRemovedSources, &kScopes, &kDerivedColumns, &kBareNames});
}

// MariaDB names a column without alias by its expression's text: a view of
// the original and one of the written text have the same column names.
TEST(DesignerGesturesLive, MariaDBNamesTheColumnsAsBefore) {
    liveservers::Server& m = liveservers::MariaDB();
    TvtClientRows rows = FixtureRows("mariadb", m, "names", 0);
    if (!rows.Unavailable().empty()) GTEST_SKIP() << rows.Unavailable();
    int view = 0;
    for (const TCase& k : kWrittenNames) {
        if (std::find(k.Dialects.begin(), k.Dialects.end(), kMySQL) == k.Dialects.end() || k.Do) continue;
        SCOPED_TRACE(k.Text);
        std::vector<std::string> names;
        for (const std::string& text : {k.Text, Design(kMySQL, k).Written}) {
            const std::string v = "v" + std::to_string(++view);
            m.Client("CREATE VIEW " + v + " AS " + text, "names");
            names.push_back(m.Client("SELECT column_name FROM information_schema.columns WHERE table_schema = 'names' "
                                     "AND table_name = '" + v + "' ORDER BY ordinal_position"));
        }
        EXPECT_EQ(names[1], names[0]);
    }
}

TEST(DesignerGesturesLive, Firebird) {
    if (FirebirdUnavailable().empty()) {
        std::string script = Fixture();
        firebird::Embedded().Isql(script + "COMMIT;\n");
    }
    TFirebirdRows firebird;
    // Firebird reads no name in a union's ORDER BY, only positions.
    CheckRows("TvtFirebirdSyntaxProvider", firebird,
              {&kOrderBy, &kSubQueries, &kQuantified, &kRemovedSources, &kScopes, &kDerivedColumns},
              {"union's sort by a renamed column"});
}

// The SQL Server stand-in's database, and SQLite's reading of the standard
// (without ANY, ALL and SOME, nor TOP).
TEST(DesignerGesturesLive, SQLite) {
    TvtSqliteRows sqlite("", Fixture());
    // SQLite names no derived table's columns in a list after its alias.
    CheckRows("TvtMSSQLSyntaxProvider", sqlite,
              {&kOrderBy, &kSubQueries, &kRemovedSources, &kScopes, &kDerivedColumns, &kBareNames},
              {"alias shadows a column, top rows", "columns named by the derived table's own list"});
    CheckRows("TvtSQL92SyntaxProvider", sqlite,
              {&kOrderBy, &kSubQueries, &kRemovedSources, &kScopes, &kDerivedColumns, &kBareNames});
}

// The union, grouping and ties cases, each server over a database of its
// own.
TEST(DesignerGesturesLive, UnionsAndGroupingPostgreSQL) {
    TvtClientRows psql = FixtureRows("postgresql", liveservers::PostgreSQL(), "unions", 1);
    CheckRows("TvtPGSQLSyntaxProvider", psql, {&kUnions, &kGrouping});
}

TEST(DesignerGesturesLive, UnionsAndGroupingMariaDB) {
    TvtClientRows mariadb = FixtureRows("mariadb", liveservers::MariaDB(), "unions", 0);
    CheckRows("TvtMYSQLSyntaxProvider", mariadb, {&kUnions, &kGrouping});
}

TEST(DesignerGesturesLive, UnionsAndGroupingFirebird) {
    std::string database;
    if (FirebirdUnavailable().empty())
        database = firebird::Embedded().MakeDatabase("unions.fdb", Fixture() + "COMMIT;\n");
    TFirebirdRows firebird(database);
    CheckRows("TvtFirebirdSyntaxProvider", firebird, {&kUnions, &kGrouping});
}

// SQLite takes no brackets around a union's members.
TEST(DesignerGesturesLive, UnionsAndGroupingSQLite) {
    TvtSqliteRows sqlite("", Fixture());
    for (const char* dialect : {"TvtMSSQLSyntaxProvider", "TvtSQL92SyntaxProvider"})
        CheckRows(dialect, sqlite, {&kUnions, &kGrouping},
                  {"a part enclosed between UNION ALLs", "the left bracket moved right between UNION ALLs"});
}

}  // namespace
