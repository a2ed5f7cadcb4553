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
// takes another scope's reference, a derived table's or a WITH query's
// column named outside keeps its name, and a table referenced by its bare
// name follows its alias; Group By keeps an aggregate and an OR, a SELECT
// that limits or locks its rows becomes no part of a union, and a name binds
// to the column of exactly that name; a derived table's or a WITH query's
// column named outside is not left out nor renamed by its expression, nor
// output a second time, an expression typed that aggregates values has
// criteria for groups and none is typed into a grouped row, DISTINCT is not
// chosen beside a sort by a column the query does not output, a row that is
// itself a condition takes only a condition, and a GROUP BY position or
// alias and a HAVING alias stay on the row they name. A gesture whose result no text can write is
// refused and leaves the query as it was, for the next gesture too.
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
#include "querybuilder/core/vtQBDatasources.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBFieldsLogic.h"
#include "querybuilder/designer/vtQBUnionDrop.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/DesignerFixture.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "querybuilder/dialects/access/vtQueryPropsAcModel.h"
#include "querybuilder/dialects/db2/vtQueryPropsDb2Model.h"
#include "querybuilder/dialects/firebird/vtQueryPropsIbModel.h"
#include "querybuilder/dialects/mssql/vtQueryPropsMSModel.h"
#include "querybuilder/dialects/oracle/vtQueryPropsOracleModel.h"
#include "querybuilder/dialects/postgresql/vtQueryPropsPgModel.h"
#include "support/LiveServers.h"

namespace {

// The tables of every case, as the live servers hold them too.
struct TTable {
    const char* Name;
    std::vector<const char*> Columns;
};
const TTable kTables[] = {{"customers", {"id", "name", "credit"}}, {"orders", {"id", "customer_id", "total"}}};

struct TDesigner : TDesignerOver {
    explicit TDesigner(const std::string& dialect) : TDesignerOver(dialect, CatalogTables()) {}
    static std::vector<TDesignerTable> CatalogTables() {
        std::vector<TDesignerTable> tables;
        for (const TTable& t : kTables) {
            tables.push_back({t.Name, {}});
            for (const char* column : t.Columns) tables.back().Columns.push_back({column});
        }
        return tables;
    }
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
    // A SELECT's own LIMIT or FETCH would be the union's, as a TOP's sort.
    {"a sorted and limited SELECT copied into a union", "SELECT id, total FROM orders ORDER BY total DESC LIMIT 3",
     CopyPart(0), "", true},
    {"a sorted and fetched SELECT copied into a union",
     "SELECT id, total FROM orders ORDER BY total DESC FETCH FIRST 3 ROWS ONLY", CopyPart(0), "", true},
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

// A gesture the designer refuses, and the next one made on what it left.
Gesture RefusedThen(Gesture refused, Gesture next) {
    return [refused, next](TDesigner& d) {
        EXPECT_THROW(refused(d), Exception);
        next(d);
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

// ---- Group By on aggregated rows and on rows with criteria joined by OR

Gesture Output(int row, bool on) {
    return [row, on](TDesigner& d) { d.Row(row).SetSelectedByUser(on); };
}
Gesture TypeIn(int row, int column, const std::string& text) {
    return [row, column, text](TDesigner& d) { d.Row(row).SetCriterionText(column, text); };
}

// A row whose values are aggregated (or that a window or a constant makes)
// is no row a query groups by: its tick is refused, and a first grouping
// leaves it as it is. A tick never splits an OR between WHERE and HAVING:
// a grouped column's criteria select alike in either, so they stay in
// WHERE with the criteria the OR joins them to; an untick that would leave
// them for values beside an OR for groups is refused. Unticked and ticked,
// a row gets back the Output the untick took; a hidden row for groups keeps
// its aggregate while it has criteria.
const std::vector<TCase> kGroupingKeeps = {
    {"COUNT(*) grouped", "SELECT COUNT(*) AS n FROM orders", Group(0, true), "", true},
    {"COUNT(DISTINCT ...) grouped", "SELECT COUNT(DISTINCT customer_id) AS k FROM orders", Group(0, true), "", true},
    {"the aggregate of a grouped query grouped", "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id",
     Group(1, true), "", true},
    {"an expression over an aggregate grouped",
     "SELECT customer_id, SUM(total) * 2 AS d FROM orders GROUP BY customer_id", Group(1, true), "", true},
    {"a window function grouped", "SELECT id, RANK() OVER (ORDER BY total DESC) AS r FROM orders", Group(1, true), "",
     true},
    {"a constant grouped", "SELECT id, 2 AS k FROM orders", Group(1, true), "", true},
    {"a first grouping leaves a constant as it is", "SELECT customer_id, 2 AS k FROM orders", Group(0, true),
     "Select orders.customer_id, 2 As k From orders Group By orders.customer_id"},
    {"a first grouping leaves a window function as it is",
     "SELECT customer_id, RANK() OVER (ORDER BY customer_id) AS r FROM orders", Then(Group(0, true), Group(0, false)),
     "Select orders.customer_id, Rank() Over (Order By orders.customer_id) As r From orders"},
    {"the grouped column unticked and ticked",
     "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id", Then(Group(0, false), Group(0, true)),
     "Select orders.customer_id, Count(*) As n From orders Group By orders.customer_id"},
    {"Group By ticked beside an OR", "SELECT customer_id FROM orders WHERE customer_id = 1 OR total > 35",
     Group(0, true),
     "Select orders.customer_id From orders Where orders.customer_id = 1 Or orders.total > 35 Group By "
     "orders.customer_id"},
    {"Group By ticked beside an OR the user built", "SELECT customer_id FROM orders",
     Then(Then(TypeIn(0, 0, "= 1"), Expression(1, "total")),
          Then(Then(TypeIn(1, 1, "> 35"), Output(1, false)), Group(0, true))),
     "Select orders.customer_id From orders Where orders.customer_id = 1 Or orders.total > 35 Group By "
     "orders.customer_id"},
    {"Group By ticked and unticked beside an OR", "SELECT customer_id FROM orders WHERE customer_id = 1 OR total > 35",
     Then(Group(0, true), Group(0, false)),
     "Select orders.customer_id From orders Where orders.customer_id = 1 Or orders.total > 35"},
    {"a row output in a grouped query beside an OR",
     "SELECT customer_id FROM orders WHERE customer_id = 1 OR total > 35 GROUP BY customer_id", Output(2, true),
     "Select orders.customer_id, orders.total From orders Where orders.customer_id = 1 Or orders.total > 35 Group By "
     "orders.customer_id, orders.total"},
    {"a row hidden before the first grouping and output again", "SELECT customer_id, total FROM orders",
     Then(Then(Output(1, false), Group(0, true)), Output(1, true)),
     "Select orders.customer_id, orders.total From orders Group By orders.customer_id, orders.total"},
    {"Group By ticked beside criteria in one column",
     "SELECT customer_id FROM orders WHERE customer_id < 3 AND total > 15", Group(0, true),
     "Select orders.customer_id From orders Where orders.total > 15 Group By orders.customer_id Having "
     "orders.customer_id < 3"},
    {"Group By unticked where an OR joins its criteria with a group's",
     "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id HAVING customer_id = 1 OR COUNT(*) > 1",
     Group(0, false), "", true},
    {"a hidden row's aggregate cleared while it has criteria for groups",
     "SELECT customer_id FROM orders GROUP BY customer_id HAVING SUM(total) > 35", Aggregate(1, ""), "", true},
};

TEST(DesignerGestures, GroupByKeepsAggregatesAndOrs) { CheckCases(kGroupingKeeps); }

// ---- what servers read beside a union, a sort or a removed source

const char* const kDB2 = "TvtDB2SyntaxProvider";
const char* const kFirebird = "TvtFirebirdSyntaxProvider";

// A SELECT that limits or locks its own rows becomes no part of a union,
// as one whose TOP its sort serves: the limit would be the union's, and no
// union locks rows. What a server reads only in a union's first SELECT
// stays there; a union made of a SELECT sorts by position, which every
// server reads (Firebird no name).
const std::vector<TCase> kUnionBesides = {
    {"a new part beside LIMIT", "SELECT id, total FROM orders ORDER BY total DESC, id LIMIT 3", AddPart(0), "", true},
    {"a new part beside LIMIT without a sort", "SELECT id FROM orders LIMIT 2", AddPart(0), "", true},
    {"a new part beside FETCH FIRST",
     "SELECT id, total FROM orders ORDER BY total DESC, id FETCH FIRST 3 ROWS ONLY", AddPart(0), "", true},
    {"a new part beside OFFSET", "SELECT id, total FROM orders ORDER BY total DESC OFFSET 1", AddPart(0), "", true},
    {"a part copied beside FOR UPDATE", "SELECT id, total FROM orders FOR UPDATE", CopyPart(0), "", true},
    {"a part copied beside PROCEDURE", "SELECT id FROM orders PROCEDURE ANALYSE()", CopyPart(0), "", true},
    {"a part copied beside a PLAN read in an index's order",
     "SELECT id FROM orders PLAN (orders ORDER rdb$primary1) ORDER BY id", CopyPart(0), "", true},
    {"a SELECT's sort by a name copied into a union", "SELECT id, name FROM customers ORDER BY name", CopyPart(0),
     "Select customers.id, customers.name From customers Union Select customers.id, customers.name From customers "
     "Order By 2"},
    {"options of the first SELECT copied into a union",
     "SELECT HIGH_PRIORITY SQL_CALC_FOUND_ROWS id FROM orders WHERE total > 15", CopyPart(0),
     "Select High_Priority SQL_Calc_Found_Rows orders.id From orders Where orders.total > 15 Union Select orders.id "
     "From orders Where orders.total > 15",
     false, false, {}, {kMySQL}},
    {"options of the first SELECT kept first when it moves",
     "SELECT SQL_NO_CACHE id FROM orders UNION SELECT customer_id FROM orders", MovePart(0, true),
     "Select SQL_No_Cache orders.customer_id From orders Union Select orders.id From orders", false, false, {},
     {kMySQL}},
};

TEST(DesignerGestures, AUnionPartBesideALimitOrALockIsRefused) { CheckCases(kUnionBesides); }

// A sort no ORDER BY beside the query's clause can hold is refused, as is a
// name the server reads no alias of; a constant is sorted through its
// column, by its alias or its position, as a constant alone is a position
// or no sort at all.
const std::vector<TCase> kSortsBesides = {
    {"a sort beside WITH ROLLUP",
     "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id WITH ROLLUP", Sort(0, "Ascending"), "", true,
     false, {}, {kMySQL}},
    {"a sort beside DB2's FOR UPDATE", "SELECT id FROM orders FOR UPDATE", Sort(0, "Ascending"), "", true, false, {},
     {kDB2}},
    {"a sort beside PROCEDURE", "SELECT id FROM orders PROCEDURE ANALYSE()", Sort(0, "Ascending"), "", true, false,
     {}, {kMySQL}},
    // DB2 reads no other name of a column its FOR UPDATE OF names.
    {"a column DB2's FOR UPDATE OF names renamed", "SELECT id, total FROM orders FOR UPDATE OF total",
     Alias(1, "t"), "", true, false, {}, {kDB2}},
    {"a column DB2's FOR UPDATE OF does not name renamed", "SELECT id, total FROM orders FOR UPDATE OF total",
     Alias(0, "k"), "Select orders.id As k, orders.total From orders For Update Of total", false, false, {}, {kDB2}},
    // Typed with an alias, or under the row's alias, such a column is
    // refused before the row takes it.
    {"a column DB2's FOR UPDATE OF names typed with an alias", "SELECT id, total FROM orders FOR UPDATE OF total",
     Expression(0, "total AS t"), "", true, false, {}, {kDB2}},
    {"a column DB2's FOR UPDATE OF names typed under an alias",
     "SELECT id AS k, total FROM orders FOR UPDATE OF total", Expression(0, "total"), "", true, false, {}, {kDB2}},
    {"an aliased column refused, then the row renamed",
     "SELECT id, total FROM orders FOR UPDATE OF total",
     RefusedThen(Expression(0, "total AS t"), Alias(0, "k")),
     "Select orders.id As k, orders.total From orders For Update Of total", false, false, {}, {kDB2}},
    {"a number constant sorted", "SELECT id, 2 AS k FROM orders ORDER BY id", Sort(1, "Descending"),
     "Select orders.id, 2 As k From orders Order By orders.id, k Desc", false, false,
     {{kAccess, "Select orders.id, 2 As k From orders Order By orders.id, 2 Desc"}}},
    {"a text constant sorted", "SELECT id, 'x' AS k FROM orders ORDER BY id", Sort(1, "Ascending"),
     "Select orders.id, 'x' As k From orders Order By orders.id, k", false, false,
     {{kAccess, "Select orders.id, 'x' As k From orders Order By orders.id, 2"}}},
    {"a constant without alias sorted", "SELECT id, 3 FROM orders ORDER BY id", Sort(1, "Ascending"),
     "Select orders.id, 3 From orders Order By orders.id, 2"},
};

TEST(DesignerGestures, ASortOrANameTheServerCannotReadIsRefused) { CheckCases(kSortsBesides); }

// A WITH query's column the query outside names keeps its name, as a
// derived table's does.
const std::vector<TCase> kWithColumns = {
    {"a WITH query's column named outside renamed",
     "WITH big AS (SELECT customer_id AS cid, total AS amt FROM orders WHERE total > 15) SELECT t.cid FROM big t",
     RenameColumn(0, "x", 0), "", true},
    {"another WITH column renamed to the name used outside",
     "WITH big AS (SELECT customer_id AS cid, total AS amt FROM orders WHERE total > 15) SELECT t.cid FROM big t",
     RenameColumn(1, "cid", 0), "", true},
    {"a WITH column named in a condition outside renamed",
     "WITH big AS (SELECT customer_id AS cid, total AS amt FROM orders) SELECT big.cid FROM big WHERE big.amt > 15",
     RenameColumn(1, "y", 0), "", true},
    {"a WITH column no one names outside renamed",
     "WITH big AS (SELECT customer_id AS cid, total AS amt FROM orders WHERE total > 15) SELECT t.cid FROM big t",
     RenameColumn(1, "x", 0),
     "With big As (Select orders.customer_id As cid, orders.total As x From orders Where orders.total > 15) Select "
     "t.cid From big t"},
};

// Firebird reads a WITH query whose reference goes by the name of a table
// the WITH query reads (itself or through another) as reading itself.
const std::vector<TCase> kWithReferences = {
    {"a WITH query's reference given the name of the table it reads",
     "WITH big AS (SELECT customer_id, total FROM orders WHERE total > 15) SELECT t.customer_id FROM big t",
     RenameSource(0, "orders"), "", true, false, {}, {kFirebird}},
    {"a WITH query's reference given the name of a table read through another",
     "WITH a AS (SELECT id FROM orders WHERE total > 15), b AS (SELECT id FROM a) SELECT b.id FROM b",
     RenameSource(0, "orders"), "", true, false, {}, {kFirebird}},
    {"a WITH query's reference given a name of its own",
     "WITH big AS (SELECT customer_id, total FROM orders WHERE total > 15) SELECT t.customer_id FROM big t",
     RenameSource(0, "x"),
     "With big As (Select orders.customer_id, orders.total From orders Where orders.total > 15) Select x.customer_id "
     "From big x",
     false, false, {}, {kFirebird}},
};

TEST(DesignerGestures, AWithQuerysColumnNamedOutsideKeepsItsName) {
    CheckCases(kWithColumns);
    CheckCases(kWithReferences);
}

// A removed source takes the part of a join's ON that refers to it, in a
// sub-query too, and a plan that named it; strings one after another stay
// one text.
const std::vector<TCase> kRemovedBesides = {
    {"a sub-query of a join's ON about the removed source",
     "SELECT o2.id FROM customers c JOIN orders o ON o.customer_id = c.id JOIN orders o2 ON o2.id = o.id AND "
     "o2.total > (SELECT MIN(o3.total) FROM orders o3 WHERE o3.customer_id = c.id)",
     RemoveSource(0), "Select o2.id From orders o Join orders o2 On o2.id = o.id", false, false,
     {{kAccess, "Select o2.id From orders o Inner Join orders o2 On o2.id = o.id"},
      {kOracle, "Select o2.id From orders o Inner Join orders o2 On o2.id = o.id"},
      {kPostgreSQL, "Select o2.id From orders o Inner Join orders o2 On o2.id = o.id"},
      {kDB2, "Select o2.id From orders o Inner Join orders o2 On o2.id = o.id"},
      {"TvtSQL92SyntaxProvider", "Select o2.id From orders o Inner Join orders o2 On o2.id = o.id"},
      {"TvtUniversalSyntaxProvider", "Select o2.id From orders o Inner Join orders o2 On o2.id = o.id"}}},
    {"a removed source named in a PLAN",
     "SELECT c.id FROM customers c, orders o WHERE o.customer_id = c.id PLAN JOIN (c NATURAL, o NATURAL)",
     RemoveSource(1), "Select c.id From customers c"},
    {"strings one after another renamed", "SELECT 'a' 'b' FROM orders", Alias(0, "k"),
     "Select 'a' 'b' As k From orders"},
};

TEST(DesignerGestures, ARemovedSourceTakesItsJoinsSubQueriesAndPlan) { CheckCases(kRemovedBesides); }

// ---- Oracle's outer join in WHERE over a condition of several parts

TvtLink& Link(TDesigner& d, int link) {
    return *d.Qb.GetQuery().GetUnionSubQueries().at(0)->GetDatasourceGroup()->GetLink(link);
}
// The link's condition typed anew in its properties dialog.
Gesture LinkCondition(int link, const std::string& text) {
    return [link, text](TDesigner& d) {
        std::unique_ptr<TastNode> condition = d.Qb.GetSQLContext().ParseConditionExpression(text, true, 0);
        Link(d, link).PrepareNode(*condition, true);
        Link(d, link).SetJoinExpression(std::move(condition));
    };
}
Gesture AllRowsFromLeft(int link) {
    return [link](TDesigner& d) { Link(d, link).SetLeftOuter(true); };
}

// Each column of the optional side takes (+), in every part of the
// condition; a condition over more than two sources can take none, and the
// all-rows choices are disabled there.
const std::vector<TCase> kOracleOuterJoins = {
    {"all rows from the left over a condition of two parts",
     "SELECT c.id, o.id FROM customers c, orders o WHERE o.customer_id = c.id",
     Then(LinkCondition(0, "o.customer_id = c.id AND o.total > c.credit"), AllRowsFromLeft(0)),
     "Select c.id, o.id From customers c, orders o Where o.customer_id(+) = c.id And o.total(+) > c.credit", false,
     false, {}, {kOracle}},
};

TEST(DesignerGestures, AllRowsFromOneSideMarksEveryPartOfTheCondition) {
    CheckCases(kOracleOuterJoins);
    TDesigner d(kOracle);
    d.Qb.SetSQL("SELECT c.id, o.id, o2.id FROM customers c, orders o, orders o2 WHERE o.customer_id = c.id AND o2.id = "
                "o.id");
    LinkCondition(1, "o2.id = o.id AND o2.total > c.credit")(d);
    EXPECT_FALSE(Link(d, 1).CanSetOuter());
    int choices = 0;
    for (const TvtMenuItem& item : Link(d, 1).GetPopupMenu(nullptr)->GetItems())
        if (item.Caption.find("Select all rows from") == 0) {
            ++choices;
            EXPECT_FALSE(item.Enabled) << item.Caption;
        }
    EXPECT_EQ(choices, 2);
}

// ---- a name binds to the column of exactly that name

// A table whose columns a case-insensitive comparison by Unicode's upper
// case takes for one another (ı is I): a name the catalog holds exactly
// binds to that column, another only to the one column it is taken for.
const char* const kItemsTable = "İTEMS";
const std::vector<const char*> kItemsColumns = {"ID", "İd", "ıd"};

void AddItemsTable(TDesigner& d) {
    TvtBaseSQLContext& c = d.Qb.GetSQLContext();
    auto o = std::make_unique<TvtMetadataTable>(&d.Qb.GetMetadataContainer(), &c);
    o->SetName(TastTokenIdentifier::CreateWith(&c, true, kItemsTable).get());
    for (const char* column : kItemsColumns)
        o->GetFields().AddFieldFromToken(*TastTokenIdentifier::CreateWith(&c, true, column));
    o->GetFields().Loaded = true;
    d.Qb.GetMetadataContainer().AddObject(std::move(o));
}

// The dialects that compare names without case; a text and what the design
// writes of it.
const std::vector<std::string> kCaseBlindDialects = {"TvtMSSQLSyntaxProvider", kAccess, kMySQL,
                                                      "TvtSQL92SyntaxProvider", "TvtUniversalSyntaxProvider"};
const std::vector<std::pair<std::string, std::string>> kExactNames = {
    {"SELECT ıd, ID FROM İTEMS WHERE ıd < 205", "Select İTEMS.ıd, İTEMS.ID From İTEMS Where İTEMS.ıd < 205"},
    {"SELECT İd FROM İTEMS ORDER BY İd", "Select İTEMS.İd From İTEMS Order By İTEMS.İd"},
    {"SELECT İTEMS.ID FROM İTEMS, İTEMS İTEMS1 WHERE İTEMS.ID = İTEMS1.ıd - 198",
     "Select İTEMS.ID From İTEMS, İTEMS İTEMS1 Where İTEMS.ID = İTEMS1.ıd - 198"},
    // Taken for two of them, the name binds to neither and stays as typed.
    {"SELECT id FROM İTEMS", "Select id From İTEMS"},
};

std::string DesignedText(const std::string& dialect, const std::string& text) {
    TDesigner d(dialect);
    AddItemsTable(d);
    d.Qb.SetSQL(text);
    return d.Qb.GetSQL();
}

TEST(DesignerGestures, ANameBindsToTheColumnOfExactlyThatName) {
    for (const std::string& dialect : kCaseBlindDialects)
        for (const auto& [text, want] : kExactNames) {
            SCOPED_TRACE(dialect + ": " + text);
            EXPECT_EQ(Spelling(DesignedText(dialect, text)), Spelling(want));
        }
}

TEST(DesignerGesturesLive, ANameBindsToTheColumnOfExactlyThatNameSQLite) {
    // SQLite compares names without case in ASCII only: the three columns
    // are three, as on a server whose catalog holds them.
    TvtSqliteRows sqlite("", "CREATE TABLE \"İTEMS\" (\"ID\" INTEGER, \"İd\" INTEGER, \"ıd\" INTEGER);\n"
                             "INSERT INTO \"İTEMS\" VALUES (1, 300, 200), (2, 301, 210), (3, 302, 204), (204, 7, 150), "
                             "(205, 8, 260), (402, 9, 600);\n");
    if (!sqlite.Unavailable().empty()) GTEST_SKIP() << sqlite.Unavailable();
    for (const char* dialect : {"TvtMSSQLSyntaxProvider", "TvtSQL92SyntaxProvider"}) {
        std::vector<TvtRowsCase> cases;
        for (const auto& [text, want] : kExactNames)
            cases.push_back({std::string(dialect) + ": " + text, text, {DesignedText(dialect, text)},
                             text.find("ORDER BY") != std::string::npos});
        const std::vector<std::string> ran = CheckSameRows(sqlite, cases);
        EXPECT_EQ(ran.size(), cases.size());
    }
}

// ---- columns left out, aggregates typed, DISTINCT beside sorts, condition rows

Gesture HideIn(int row, int nested) {
    return [row, nested](TDesigner& d) { PartOf(d, nested).GetSelectList()->GetItem(row)->SetSelectedByUser(false); };
}
Gesture RemoveRowIn(int row, int nested) {
    return [row, nested](TDesigner& d) { PartOf(d, nested).GetSelectList()->GetItem(row)->Remove(); };
}
Gesture ExpressionIn(int row, const std::string& text, int nested) {
    return [row, text, nested](TDesigner& d) { PartOf(d, nested).GetSelectList()->GetItem(row)->SetExpressionText(text); };
}
Gesture GroupIn(int row, bool on, int nested) {
    return [row, on, nested](TDesigner& d) { PartOf(d, nested).GetSelectList()->GetItem(row)->SetGrouping(on); };
}
// The field's check mark cleared in the source's window.
Gesture UntickField(int source, const std::string& field, int nested) {
    return [source, field, nested](TDesigner& d) {
        TvtUnionSubQuery& part = PartOf(d, nested);
        part.GetSelectList()->RemoveField(part.GetDatasources().at(source), field);
    };
}
Gesture MSGrouping(int row, const std::string& text) {
    return [row, text](TDesigner& d) { d.Row(row).SetMSGroupingText(text); };
}

// A derived table's or a WITH query's column the query outside names is not
// left out of it, hidden (in the grid, in its source's window, by Group By
// unticked) or removed: the name outside would name no column. Where names
// listed after the table's alias name its columns by their places, no
// column goes. A column no one names outside may go.
const std::vector<TCase> kLeftOut = {
    {"a derived table's column named outside hidden",
     "SELECT d.cid, d.n FROM (SELECT customer_id AS cid, COUNT(*) AS n FROM orders GROUP BY customer_id) d WHERE d.n "
     "> 1",
     HideIn(1, 0), "", true},
    {"a WITH query's column named outside hidden",
     "WITH d AS (SELECT customer_id AS cid, COUNT(*) AS n FROM orders GROUP BY customer_id) SELECT d.cid FROM d WHERE "
     "d.n > 1",
     HideIn(1, 0), "", true},
    {"a derived table's column named outside removed", "SELECT d.cid FROM (SELECT customer_id AS cid, total FROM orders) d",
     RemoveRowIn(0, 0), "", true},
    {"a derived table's column named outside emptied",
     "SELECT d.cid FROM (SELECT customer_id AS cid, total FROM orders) d", ExpressionIn(0, "", 0), "", true},
    {"a derived table's column named outside unticked in its source's window",
     "SELECT d.customer_id FROM (SELECT customer_id, total FROM orders) d", UntickField(0, "customer_id", 0), "", true},
    {"Group By unticked on a derived table's column named outside",
     "SELECT d.cid, d.k FROM (SELECT customer_id AS cid, id AS k FROM orders GROUP BY customer_id, id) d",
     GroupIn(1, false, 0), "", true},
    {"a derived table's column named by a list hidden",
     "SELECT d.a FROM (SELECT customer_id, total FROM orders) d (a, b)", HideIn(1, 0), "", true},
    {"a derived table's column no one names outside hidden",
     "SELECT d.cid FROM (SELECT customer_id AS cid, COUNT(*) AS n FROM orders GROUP BY customer_id) d", HideIn(1, 0),
     "Select d.cid From (Select orders.customer_id As cid From orders Group By orders.customer_id) d"},
};

TEST(DesignerGestures, AColumnNamedOutsideIsNotLeftOut) { CheckCases(kLeftOut); }

Gesture AggregateIn(int row, const std::string& text, int nested) {
    return [row, text, nested](TDesigner& d) { PartOf(d, nested).GetSelectList()->GetItem(row)->SetAggregateText(text); };
}

// A column without alias goes by its expression's name: another expression
// typed (another column, arithmetic, an aggregate) or an aggregate chosen
// for a derived table's or a WITH query's column the query outside names
// would leave that name naming no column, and another row typed to the
// name would leave it naming two. Typed with the name as alias, under an
// alias, or as the same column, the expression keeps the name.
const char* const kNamedByItsColumn = "SELECT d.customer_id FROM (SELECT customer_id, total FROM orders) d";
const char* const kNamedByItsColumnGrouped =
    "SELECT d.customer_id, d.n FROM (SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id) d";
const char* const kWithNamedByItsColumn =
    "WITH big AS (SELECT customer_id, total FROM orders) SELECT big.customer_id FROM big";
const std::vector<TCase> kRetyped = {
    {"another column typed for a derived table's column named outside", kNamedByItsColumn, ExpressionIn(0, "id", 0),
     "", true},
    {"arithmetic typed for a derived table's column named outside", kNamedByItsColumn,
     ExpressionIn(0, "customer_id + 1", 0), "", true},
    {"another column typed for a grouped derived table's column named outside", kNamedByItsColumnGrouped,
     ExpressionIn(0, "id", 0), "", true},
    {"an aggregate typed for a grouped derived table's column named outside", kNamedByItsColumnGrouped,
     ExpressionIn(0, "MAX(customer_id)", 0), "", true},
    {"an aggregate chosen for a derived table's column named outside", kNamedByItsColumn, AggregateIn(0, "Max", 0), "",
     true},
    {"another row typed to the name used outside", kNamedByItsColumn, ExpressionIn(1, "customer_id", 0), "", true},
    {"another column typed for a WITH query's column named outside", kWithNamedByItsColumn, ExpressionIn(0, "id", 0),
     "", true},
    {"arithmetic typed for a WITH query's column named outside", kWithNamedByItsColumn,
     ExpressionIn(0, "customer_id + 1", 0), "", true},
    {"the same column typed with its table", kNamedByItsColumn, ExpressionIn(0, "orders.customer_id", 0),
     "Select d.customer_id From (Select orders.customer_id, orders.total From orders) d"},
    {"arithmetic typed with the name used outside as alias", kNamedByItsColumn,
     ExpressionIn(0, "customer_id + 1 AS customer_id", 0),
     "Select d.customer_id From (Select orders.customer_id + 1 As customer_id, orders.total From orders) d"},
    {"another column typed under an alias named outside",
     "SELECT d.cid FROM (SELECT customer_id AS cid, total FROM orders) d", ExpressionIn(0, "id", 0),
     "Select d.cid From (Select orders.id As cid, orders.total From orders) d"},
    {"the name given as alias, then an aggregate chosen", "SELECT d.customer_id FROM (SELECT customer_id FROM orders) d",
     Then(RenameColumn(0, "customer_id", 0), AggregateIn(0, "Max", 0)),
     "Select d.customer_id From (Select Max(orders.customer_id) As customer_id From orders) d"},
    {"arithmetic typed with the name used outside as alias in a WITH query", kWithNamedByItsColumn,
     ExpressionIn(0, "customer_id * 2 AS customer_id", 0),
     "With big As (Select orders.customer_id * 2 As customer_id, orders.total From orders) Select big.customer_id "
     "From big"},
};

TEST(DesignerGestures, AColumnNamedOutsideKeepsItsNameWhateverItsExpression) { CheckCases(kRetyped); }

// An expression typed that aggregates values (an aggregate, or arithmetic
// over one) has criteria for groups, in HAVING, as the same expression read
// from a query has: no server compares an aggregate in WHERE. So has a row
// read without criteria whose expression aggregates. A typed aggregate
// whose criteria an OR joins with criteria for values is refused, as is
// "Where" chosen for such a row.
const std::vector<TCase> kAggregateRows = {
    {"MAX typed in a grouped query", "SELECT customer_id FROM orders GROUP BY customer_id",
     Then(Expression(1, "MAX(total)"), TypeIn(1, 0, "> 25")),
     "Select orders.customer_id From orders Group By orders.customer_id Having Max(orders.total) > 25"},
    {"COUNT(*) typed in a grouped query", "SELECT customer_id FROM orders GROUP BY customer_id",
     Then(Expression(1, "COUNT(*)"), TypeIn(1, 0, "> 1")),
     "Select orders.customer_id From orders Group By orders.customer_id Having Count(*) > 1"},
    {"arithmetic over an aggregate typed in a grouped query", "SELECT customer_id FROM orders GROUP BY customer_id",
     Then(Expression(1, "SUM(total) * 2"), TypeIn(1, 0, "> 50")),
     "Select orders.customer_id From orders Group By orders.customer_id Having Sum(orders.total) * 2 > 50"},
    {"criteria typed for arithmetic over an aggregate read",
     "SELECT customer_id, SUM(total) * 2 AS d FROM orders GROUP BY customer_id", TypeIn(1, 0, "> 50"),
     "Select orders.customer_id, Sum(orders.total) * 2 As d From orders Group By orders.customer_id Having "
     "Sum(orders.total) * 2 > 50"},
    {"criteria typed for a sort by arithmetic over an aggregate",
     "SELECT customer_id FROM orders GROUP BY customer_id ORDER BY SUM(total) * 2", TypeIn(1, 0, "> 50"),
     "Select orders.customer_id From orders Group By orders.customer_id Having Sum(orders.total) * 2 > 50 Order By "
     "Sum(orders.total) * 2"},
    {"an aggregate typed beside an Or", "SELECT customer_id, total FROM orders WHERE customer_id = 1 OR total > 35",
     Expression(1, "MAX(total)"), "", true},
    {"Where chosen for arithmetic over an aggregate",
     "SELECT customer_id, SUM(total) * 2 AS d FROM orders GROUP BY customer_id HAVING SUM(total) * 2 > 50",
     MSGrouping(1, "Where"), "", true},
};

TEST(DesignerGestures, AnExpressionThatAggregatesHasCriteriaForGroups) { CheckCases(kAggregateRows); }

// A grouped row keeps its place in GROUP BY only with an expression a query
// can group by: an aggregate, arithmetic over one, a window or a constant
// typed into it is refused (no server groups by an aggregate or a window,
// and a number there is a column's position), in the main query and in a
// sub-query, shown or hidden, as its tick is. Taken out of GROUP BY instead,
// it would change the groups of every other row. Its aggregate is chosen in
// the Aggregate cell, or typed once Group By is unticked.
const char* const kGroupedTwice = "SELECT customer_id, total FROM orders GROUP BY customer_id, total";
const std::vector<TCase> kGroupedRows = {
    {"MAX typed into a grouped row", kGroupedTwice, Expression(1, "MAX(total)"), "", true},
    {"COUNT(*) typed into a grouped row", kGroupedTwice, Expression(1, "COUNT(*)"), "", true},
    {"arithmetic over an aggregate typed into a grouped row", kGroupedTwice, Expression(1, "SUM(total) * 2"), "",
     true},
    {"a window function typed into a grouped row", kGroupedTwice, Expression(1, "RANK() OVER (ORDER BY total)"), "",
     true},
    {"a constant typed into a grouped row", kGroupedTwice, Expression(1, "2"), "", true},
    {"an aggregate typed into a hidden grouped row", "SELECT customer_id FROM orders GROUP BY customer_id, total",
     Expression(1, "MAX(total)"), "", true},
    {"an aggregate typed into a grouped row of a derived table",
     "SELECT d.customer_id FROM (SELECT customer_id, total FROM orders GROUP BY customer_id, total) d",
     ExpressionIn(1, "MAX(total)", 0), "", true},
    {"an aggregate typed into a grouped row of a sub-query",
     "SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders GROUP BY customer_id, total)",
     ExpressionIn(1, "COUNT(*)", 0), "", true},
    {"another column typed into a grouped row", kGroupedTwice, Expression(1, "id"),
     "Select orders.customer_id, orders.id From orders Group By orders.customer_id, orders.id"},
    {"an aggregate chosen for a grouped row", kGroupedTwice, Aggregate(1, "Max"),
     "Select orders.customer_id, Max(orders.total) From orders Group By orders.customer_id"},
    {"an aggregate chosen in the Group By column of a grouped row", kGroupedTwice, MSGrouping(1, "Max"),
     "Select orders.customer_id, Max(orders.total) From orders Group By orders.customer_id"},
    {"a word that names no aggregate typed in the Group By column of a grouped row", kGroupedTwice,
     MSGrouping(1, "Maxx"), "Select orders.customer_id, orders.total From orders Group By orders.customer_id, "
     "orders.total"},
    {"an aggregate chosen in the Group By column of a grouped derived table's column named outside",
     "SELECT d.customer_id FROM (SELECT customer_id, total FROM orders GROUP BY customer_id, total) d",
     RefusedThen([](TDesigner& d) { PartOf(d, 0).GetSelectList()->GetItem(0)->SetMSGroupingText("Max"); },
                 RenameColumn(1, "t", 0)),
     "Select d.customer_id From (Select orders.customer_id, orders.total As t From orders Group By "
     "orders.customer_id, orders.total) d"},
    {"an aggregate typed once Group By is unticked", kGroupedTwice,
     Then(Group(1, false), Then(Expression(1, "MAX(total)"), Output(1, true))),
     "Select orders.customer_id, Max(orders.total) From orders Group By orders.customer_id"},
};

TEST(DesignerGestures, AGroupedRowTakesNoExpressionAQueryCannotGroupBy) { CheckCases(kGroupedRows); }

// DISTINCT chosen in the part's Query Properties dialog (its model: the
// dialog's rules without the window).
Gesture Distinct() {
    return [](TDesigner& d) {
        TvtBaseSQLContext* c = &d.Qb.GetSQLContext();
        TvtUnionSubQuery* part = d.Qb.GetQuery().GetUnionSubQueries().at(0);
        const auto apply = [&](auto model) {
            auto values = model.Load();
            values.SelectMode = TvtSelectMode::Distinct;
            model.Apply(values);
        };
        if (d.Dialect == "TvtMSSQLSyntaxProvider") {
            TvtQueryPropsMSModel model(c, part);
            TvtQueryPropsMSValues values = model.Load();
            values.SelectType = TvtQueryPropsMSValues::stDistinct;
            model.Apply(values);
        } else if (d.Dialect == "TvtOracleSyntaxProvider") {
            TvtQueryPropsOracleModel(c, part).Apply(TvtSelectMode::Distinct);
        } else if (d.Dialect == "TvtMSAccessSyntaxProvider") {
            apply(TvtQueryPropsAcModel(c, part));
        } else if (d.Dialect == "TvtDB2SyntaxProvider") {
            apply(TvtQueryPropsDb2Model(c, part));
        } else if (d.Dialect == "TvtPGSQLSyntaxProvider") {
            apply(TvtQueryPropsPgModel(c, part));
        } else {
            apply(TvtQueryPropsIbModel(c, part));
        }
        part->SetModified();
    };
}

// The dialects whose Query Properties dialog chooses DISTINCT.
const std::vector<std::string> kDistinctDialects = {
    "TvtMSSQLSyntaxProvider", kAccess, "TvtDB2SyntaxProvider", kOracle, "TvtPGSQLSyntaxProvider",
    "TvtFirebirdSyntaxProvider", "TvtIBSyntaxProvider"};

// A query of distinct rows sorts only by the columns it outputs (SQL Server
// and PostgreSQL refuse any other sort): DISTINCT chosen beside a sort by a
// column the query does not output is refused, as hiding a sorted column of
// a DISTINCT query is.
const std::vector<TCase> kDistinctSorts = {
    {"DISTINCT chosen beside a sort by a column not output", "SELECT customer_id FROM orders ORDER BY total DESC",
     Distinct(), "", true, false, {}, kDistinctDialects},
    {"DISTINCT chosen beside a sort by an output column", "SELECT customer_id, total FROM orders ORDER BY total DESC",
     Distinct(), "Select Distinct orders.customer_id, orders.total From orders Order By orders.total Desc", false,
     false, {}, kDistinctDialects},
};

TEST(DesignerGestures, DistinctIsNotChosenBesideASortByAColumnNotOutput) { CheckCases(kDistinctSorts); }

// A row that is itself the query's condition (WHERE EXISTS (...)) takes only
// a condition: an expression that is no condition typed into its
// Expression, or a value into its criteria, is refused as on a true-or-false
// column; True and False take the condition or its NOT; where a condition is
// no value (SQL Server), a test of it is refused too.
const char* const kExists =
    "SELECT o.id FROM orders o WHERE EXISTS (SELECT 1 FROM customers c WHERE c.id = o.customer_id AND c.credit > 10)";
const std::vector<TCase> kConditionRows = {
    {"arithmetic typed into a condition's row", kExists, Expression(1, "o.total + 1"), "", true},
    {"COALESCE typed into a condition's row", kExists, Expression(1, "COALESCE(o.total, 0)"), "", true},
    {"a value typed for a condition", kExists, TypeIn(1, 0, "abc"), "", true},
    {"False typed for a condition", kExists, TypeIn(1, 0, "False"),
     "Select o.id From orders o Where Not Exists(Select 1 From customers c Where c.id = o.customer_id And c.credit > "
     "10)"},
    {"True typed for a condition", kExists, TypeIn(1, 0, "True"),
     "Select o.id From orders o Where Exists(Select 1 From customers c Where c.id = o.customer_id And c.credit > 10)"},
    {"another condition typed into a condition's row", kExists,
     Expression(1, "Exists(Select 1 From customers c Where c.id = o.customer_id)"),
     "Select o.id From orders o Where Exists(Select 1 From customers c Where c.id = o.customer_id)"},
    {"a condition tested for Null where it is no value", kExists, TypeIn(1, 0, "Is Null"), "", true, false, {},
     {"TvtMSSQLSyntaxProvider", "TvtSQL92SyntaxProvider", kOracle, "TvtDB2SyntaxProvider",
      "TvtFirebirdSyntaxProvider", "TvtIBSyntaxProvider"}},
};

TEST(DesignerGestures, AConditionsRowTakesOnlyACondition) { CheckCases(kConditionRows); }

// ---- GROUP BY and HAVING by position or alias

// Where the server reads a position or an output column's alias in GROUP
// BY (and MySQL an alias in HAVING), the item groups by (or the condition is
// about) the row it names, which it follows however the rows move, stop
// being output or are renamed, and whatever alias another row takes.
const std::vector<std::string> kGroupByNames = {kMySQL, kPostgreSQL, kFirebird};
const std::vector<TCase> kGroupByOutput = {
    {"GROUP BY position as read", "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY 1", nullptr,
     "Select orders.customer_id, Count(*) As n From orders Group By 1", false, false, {}, kGroupByNames},
    {"GROUP BY position, another column moved before it",
     "SELECT customer_id, total, COUNT(*) AS n FROM orders GROUP BY 1, total", MoveUp(1),
     "Select orders.total, orders.customer_id, Count(*) As n From orders Group By orders.total, 2", false, false, {},
     kGroupByNames},
    {"GROUP BY position, the column hidden", "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY 1", Hide(0),
     "Select Count(*) As n From orders Group By orders.customer_id", false, false, {}, kGroupByNames},
    {"GROUP BY alias as read", "SELECT customer_id AS c, COUNT(*) AS n FROM orders GROUP BY c", nullptr,
     "Select orders.customer_id As c, Count(*) As n From orders Group By orders.customer_id", false, false, {},
     kGroupByNames},
    {"GROUP BY alias, the alias renamed", "SELECT customer_id AS c, COUNT(*) AS n FROM orders GROUP BY c",
     Alias(0, "who"), "Select orders.customer_id As who, Count(*) As n From orders Group By orders.customer_id", false,
     false, {}, kGroupByNames},
    // MySQL and PostgreSQL group by a source's column of the name, not by
    // the alias.
    {"GROUP BY a name both a column and an alias",
     "SELECT 0 - customer_id AS total, COUNT(*) AS n FROM orders GROUP BY total, customer_id", nullptr,
     "Select 0 - orders.customer_id As total, Count(*) As n From orders Group By orders.total, orders.customer_id",
     false, false, {}, {kMySQL, kPostgreSQL}},
    {"HAVING alias as read", "SELECT customer_id, COUNT(*) AS s FROM orders GROUP BY customer_id HAVING s > 1", nullptr,
     "Select orders.customer_id, Count(*) As s From orders Group By orders.customer_id Having Count(*) > 1", false,
     false, {}, {kMySQL}},
    {"HAVING alias, the alias renamed", "SELECT customer_id, COUNT(*) AS s FROM orders GROUP BY customer_id HAVING s > 1",
     Alias(1, "k"),
     "Select orders.customer_id, Count(*) As k From orders Group By orders.customer_id Having Count(*) > 1", false,
     false, {}, {kMySQL}},
    {"HAVING alias, another column given the alias",
     "SELECT customer_id, COUNT(*) AS s, MAX(total) AS m FROM orders GROUP BY customer_id HAVING s > 1",
     Then(Alias(1, "k"), Alias(2, "s")),
     "Select orders.customer_id, Count(*) As k, Max(orders.total) As s From orders Group By orders.customer_id Having "
     "Count(*) > 1",
     false, false, {}, {kMySQL}},
};

TEST(DesignerGestures, GroupByAndHavingByPositionOrAliasFollowTheirRow) { CheckCases(kGroupByOutput); }

// The GROUP BY item is the grouping of the row it names: the grid shows its
// tick, and no second row stands for it.
TEST(DesignerGestures, GroupByBindsToTheRowItNames) {
    for (const std::string& dialect : kGroupByNames) {
        SCOPED_TRACE(dialect);
        for (const char* text : {"SELECT customer_id, COUNT(*) FROM orders GROUP BY 1",
                                 "SELECT customer_id AS c, COUNT(*) FROM orders GROUP BY c"}) {
            SCOPED_TRACE(text);
            TDesigner d(dialect);
            d.Qb.SetSQL(text);
            EXPECT_TRUE(d.Row(0).GetGrouping());
            EXPECT_EQ(d.List().GetCount(), 3) << "the two rows and the empty last one";
        }
    }
}

// ---- a column of the name the query outside names, output a second time

// The field's check box ticked in the source's window, the field dropped
// on the grid at a row, every field checked, a row's Output ticked.
Gesture TickField(int source, const std::string& field, int nested) {
    return [source, field, nested](TDesigner& d) {
        TvtDatasource* datasource = PartOf(d, nested).GetDatasources().at(source);
        TvtMetadataFieldsList* fields = datasource->GetFieldsList();
        ASSERT_NE(fields, nullptr);
        const int index = fields->IndexOfName(field);
        ASSERT_GE(index, 0) << field;
        vtqbfields::ToggleFieldOutput(datasource, fields->GetField(index), true, {});
    };
}
Gesture DropField(int source, const std::string& field, int at, int nested) {
    return [source, field, at, nested](TDesigner& d) {
        TvtUnionSubQuery& part = PartOf(d, nested);
        part.GetSelectList()->OutputField(part.GetDatasources().at(source), field, at);
    };
}
Gesture CheckAllIn(int source, int nested) {
    return [source, nested](TDesigner& d) { PartOf(d, nested).GetDatasources().at(source)->CheckAll(); };
}
Gesture OutputIn(int row, int nested) {
    return [row, nested](TDesigner& d) { PartOf(d, nested).GetSelectList()->GetItem(row)->SetSelectedByUser(true); };
}

// A derived table or a WITH query would have two columns of the name the
// query outside names them by, which no server reads: the gesture is
// refused and takes back the row it made, so the next gesture finds the
// query as it was. Under an alias of its own, the column is output.
const char* const kDerivedJoin =
    "SELECT d.id FROM (SELECT o.id, o.total FROM orders o INNER JOIN customers c ON c.id = o.customer_id) d";
const char* const kWithJoin =
    "WITH d AS (SELECT o.id, o.total FROM orders o INNER JOIN customers c ON c.id = o.customer_id) SELECT d.id FROM "
    "d";
const std::vector<TCase> kOutputTwice = {
    {"a column of the name used outside ticked in a derived table", kDerivedJoin, TickField(1, "id", 0), "", true},
    {"a column of the name used outside ticked in a WITH query", kWithJoin, TickField(1, "id", 0), "", true},
    {"a column of the name used outside dropped on a derived table's grid", kDerivedJoin, DropField(1, "id", 0, 0), "",
     true},
    {"every field checked in the source of a column of the name used outside", kDerivedJoin, CheckAllIn(1, 0), "",
     true},
    {"a hidden column of the name used outside output",
     "SELECT d.id FROM (SELECT o.id, o.total FROM orders o INNER JOIN customers c ON c.id = o.customer_id WHERE c.id > "
     "1) d",
     OutputIn(2, 0), "", true},
    {"another column ticked after the refused one", kDerivedJoin,
     RefusedThen(TickField(1, "id", 0), TickField(1, "name", 0)),
     "Select d.id From (Select o.id, o.total, c.name From orders o Inner Join customers c On c.id = o.customer_id) d"},
    {"the column typed and output", kDerivedJoin, Then(ExpressionIn(2, "c.id", 0), OutputIn(2, 0)), "", true},
    {"the column typed with an alias of its own and output", kDerivedJoin,
     Then(ExpressionIn(2, "c.id AS cid", 0), OutputIn(2, 0)),
     "Select d.id From (Select o.id, o.total, c.id As cid From orders o Inner Join customers c On c.id = "
     "o.customer_id) d"},
};

TEST(DesignerGestures, AColumnOfTheNameUsedOutsideIsNotOutputTwice) { CheckCases(kOutputTwice); }

// The refused gesture leaves no row behind in the derived table's grid.
TEST(DesignerGestures, ARefusedSecondColumnLeavesNoRow) {
    for (const char* dialect : kDialectClasses)
        for (const char* text : {kDerivedJoin, kWithJoin})
            for (const Gesture& gesture : {TickField(1, "id", 0), DropField(1, "id", 0, 0), CheckAllIn(1, 0)}) {
                std::unique_ptr<TvtBaseSyntaxProvider> p = MakeDialect(dialect);
                if (!p || !ReadsStatement(*p, text)) continue;
                SCOPED_TRACE(std::string(dialect) + ": " + text);
                TDesigner d(dialect);
                d.Qb.SetSQL(text);
                TvtSelectList& list = *PartOf(d, 0).GetSelectList();
                const int rows = list.GetCount();
                EXPECT_THROW(gesture(d), Exception);
                EXPECT_EQ(list.GetCount(), rows);
                EXPECT_EQ(list.FindField(PartOf(d, 0).GetDatasources().at(1), "id"), nullptr) << "c.id left behind";
            }
}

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

// Group By on aggregated rows and beside an OR, the union's parts, sorts
// and removed sources beside what servers read there, each server over a
// database of its own.
const std::vector<const std::vector<TCase>*> kKeeps = {
    &kGroupingKeeps,  &kUnionBesides, &kSortsBesides,  &kWithColumns,  &kWithReferences,
    &kRemovedBesides, &kLeftOut,      &kRetyped,       &kAggregateRows, &kGroupedRows, &kDistinctSorts,
    &kConditionRows,  &kGroupByOutput, &kOutputTwice};

TEST(DesignerGesturesLive, KeepsAndRefusalsPostgreSQL) {
    TvtClientRows psql = FixtureRows("postgresql", liveservers::PostgreSQL(), "keeps", 1);
    CheckRows("TvtPGSQLSyntaxProvider", psql, kKeeps);
}

TEST(DesignerGesturesLive, KeepsAndRefusalsMariaDB) {
    TvtClientRows mariadb = FixtureRows("mariadb", liveservers::MariaDB(), "keeps", 0);
    CheckRows("TvtMYSQLSyntaxProvider", mariadb, kKeeps);
}

TEST(DesignerGesturesLive, KeepsAndRefusalsFirebird) {
    std::string database;
    if (FirebirdUnavailable().empty())
        database = firebird::Embedded().MakeDatabase("keeps.fdb", Fixture() + "COMMIT;\n");
    TFirebirdRows firebird(database);
    CheckRows("TvtFirebirdSyntaxProvider", firebird, kKeeps);
}

TEST(DesignerGesturesLive, KeepsAndRefusalsSQLite) {
    TvtSqliteRows sqlite("", Fixture());
    for (const char* dialect : {"TvtMSSQLSyntaxProvider", "TvtSQL92SyntaxProvider"}) CheckRows(dialect, sqlite, kKeeps);
}

}  // namespace
