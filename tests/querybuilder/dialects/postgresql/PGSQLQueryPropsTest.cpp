// The PostgreSQL query properties of one SELECT without the dialog: what
// Load shows for a loaded query (LIMIT and OFFSET alike in every union part
// of a sub-query), what Validate refuses (the tree untouched), the text the
// query has after Apply and what reopening it shows, and PostgreSQL 15
// running what the dialog wrote.

#include <gtest/gtest.h>

#include <functional>

#include "../QueryPropsQuery.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"
#include "querybuilder/dialects/postgresql/vtQueryPropsPgModel.h"
#include "support/LiveServers.h"

namespace {

using V = TvtQueryPropsPgValues;
using PgQuery = TvtDialectQuery<TvtPGSQLSyntaxProvider>;

// The values as one line, for comparing what Load shows.
std::string Shown(const V& v) {
    // The mode's integer value picks the word, so this list must follow the order of
    // TvtSelectMode; a mode added there without a word here would read past the end.
    const char* modes[] = {"Default", "DISTINCT", "DISTINCTROW", "ALL", "UNIQUE"};
    std::string s = modes[static_cast<int>(v.SelectMode)];
    // The text of an option that is off is shown too, in brackets, so a wrong default fails the
    // comparison as well: a query without LIMIT must give "no LIMIT (0)".
    s += v.Limit ? " LIMIT " + v.LimitText : " no LIMIT (" + v.LimitText + ")";
    s += v.Offset ? " OFFSET " + v.OffsetText : " no OFFSET (" + v.OffsetText + ")";
    // INTO has three states: no panel at all, a panel with the box unchecked, and a table named.
    // Temporary appears only in the last, so its value goes uncompared while Into is off.
    if (!v.IntoShown) return s + " no INTO panel";
    if (!v.Into) return s + " no INTO [" + v.TableName + "]";
    return s + (v.Temporary ? " INTO TEMPORARY [" : " INTO [") + v.TableName + "]";
}

TEST(PGSQLQueryProps, LoadShowsTheSelectsOptions) {
    const struct {
        const char* Sql;
        // Index into the query's union parts, 0 for the first SELECT; at() below throws for a part
        // the query does not have.
        int Part;
        const char* Shown;
    } rows[] = {
        {"select a from t", 0, "Default no LIMIT (0) no OFFSET (0) no INTO []"},
        {"select distinct a from t order by a limit 10 offset 20", 0, "DISTINCT LIMIT 10 OFFSET 20 no INTO []"},
        // LIMIT and OFFSET are the statement's: every union part shows them.
        {"select a from t union select all b from u order by 1 limit 10 offset 20", 1,
         "ALL LIMIT 10 OFFSET 20 no INTO []"},
        {"select a from t offset 5", 0, "Default no LIMIT (0) OFFSET 5 no INTO []"},
        // Beyond 32 bits: the server's bigint.
        {"select a from t limit 3000000000", 0, "Default LIMIT 3000000000 no OFFSET (0) no INTO []"},
        {"select a into temporary table t2 from t", 0, "Default no LIMIT (0) no OFFSET (0) INTO TEMPORARY [t2]"},
        {"select a into table s.\"my table\" from t", 0, "Default no LIMIT (0) no OFFSET (0) INTO [s.\"my table\"]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sql);
        PgQuery q(row.Sql);
        EXPECT_EQ(Shown(TvtQueryPropsPgModel(&q.Context, q.Query.GetUnionSubQueries().at(row.Part)).Load()),
                  row.Shown);
    }
    // With INTO denied the statement still loads although it has one; the panel is hidden and t2
    // is not shown.
    PgQuery denied("select a into t2 from t", true);
    EXPECT_EQ(Shown(TvtQueryPropsPgModel(&denied.Context, denied.Part()).Load()),
              "Default no LIMIT (0) no OFFSET (0) no INTO panel");
}

TEST(PGSQLQueryProps, ApplyWritesTheOptionsAndReopeningShowsThem) {
    const struct {
        const char* Case;
        const char* Sql;
        bool DenyInto;
        // Changes the loaded values in place, so a row sets just the fields it is about and an
        // empty edit confirms the query as it was read.
        std::function<void(V&)> Edit;
        const char* Text;  // the query's text after Apply
    } rows[] = {
        {"a LIMIT beyond 32 bits confirmed unchanged", "select a from t limit 3000000000 offset 4000000000", false,
         [](V&) {}, "Select a From t Limit 3000000000 Offset 4000000000"},
        {"everything on", "select a from t", false,
         [](V& v) {
             v.SelectMode = TvtSelectMode::Distinct;
             v.Limit = v.Offset = v.Into = v.Temporary = true;
             // Blanks around the number and a plus sign are accepted, and the number itself is
             // written: " +10 " becomes Limit 10.
             v.LimitText = " +10 ";
             v.OffsetText = "20";
             v.TableName = "t2";
         },
         "Select Distinct a Into Temporary Table t2 From t Limit 10 Offset 20"},
        {"the largest counts", "select a from t order by a", false,
         [](V& v) {
             v.Limit = v.Offset = true;
             // 2^63 - 1, the top of the server's bigint, is still allowed; one more is refused in
             // RefusedEntriesLeaveTheTreeAsItWas.
             v.LimitText = v.OffsetText = "9223372036854775807";
         },
         "Select a From t Order By a Limit 9223372036854775807 Offset 9223372036854775807"},
        {"LIMIT unchecked, OFFSET changed", "select a from t limit 3 offset 1", false,
         [](V& v) {
             // LimitText still holds "3" here: the flag alone decides whether the clause is
             // written. In the same way OFFSET, on since loading, is written even for 0.
             v.Limit = false;
             v.OffsetText = "0";
         },
         "Select a From t Offset 0"},
        {"Default drops the mode", "select distinct a from t", false,
         [](V& v) { v.SelectMode = TvtSelectMode::Default; }, "Select a From t"},
        {"ALL", "select distinct a from t", false, [](V& v) { v.SelectMode = TvtSelectMode::All; },
         "Select All a From t"},
        {"a name with a blank is quoted", "select a from t", false,
         [](V& v) {
             v.Into = true;
             v.TableName = "my table";
         },
         "Select a Into Table \"my table\" From t"},
        {"a name with a double quote has it doubled", "select a from t", false,
         [](V& v) {
             v.Into = true;
             // Typed without outer quotes, so the inner ones belong to the name: say "hi" is
             // written as "say ""hi""".
             v.TableName = "say \"hi\"";
         },
         "Select a Into Table \"say \"\"hi\"\"\" From t"},
        // A table named by a word the server reserves is named in quotes, as the server folds it.
        {"a reserved word is quoted", "select a from t", false,
         [](V& v) {
             v.Into = true;
             // The dot parts schema from table and each part is quoted by its own need. User is
             // lowered before it is quoted, because the server folds a bare name but keeps a
             // quoted one as written; "User" would be another table.
             v.TableName = "s.User";
         },
         "Select a Into Table s.\"user\" From t"},
        {"a schema-qualified name", "select a from t", false,
         [](V& v) {
             v.Into = true;
             // A part typed in quotes keeps them, and the apostrophe stays single, since only a
             // double quote is doubled inside a quoted name.
             v.TableName = "s.\"it's\"";
         },
         "Select a Into Table s.\"it's\" From t"},
        {"TEMPORARY dropped, the name kept", "select a into temporary table t2 from t", false,
         [](V& v) { v.Temporary = false; }, "Select a Into Table t2 From t"},
        {"INTO unchecked", "select a into table t2 from t", false, [](V& v) { v.Into = false; }, "Select a From t"},
        {"a denied INTO is dropped", "select a into table t2 from t limit 1", true, [](V&) {},
         "Select a From t Limit 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        PgQuery q(row.Sql, row.DenyInto);
        EXPECT_EQ(AppliedText<TvtQueryPropsPgModel>(q, row.Edit, Shown), row.Text);
    }
}

// The dialog of the second union part edits the sub-query's LIMIT and
// OFFSET, the first part's mode and INTO untouched.
TEST(PGSQLQueryProps, EveryUnionPartEditsTheStatementsLimitAndOffset) {
    PgQuery q("select distinct a into table t2 from t union select b from u order by 1 limit 10");
    TvtQueryPropsPgModel model(&q.Context, q.Query.GetUnionSubQueries().at(1));
    V v = model.Load();
    // Limit needs no setting: the second part already loaded it as on from the statement's limit
    // 10.
    v.LimitText = "5";
    v.Offset = true;
    v.OffsetText = "2";
    // Unlike the counts, the mode belongs to the one SELECT: ALL lands after the union, and the
    // first part keeps its DISTINCT.
    v.SelectMode = TvtSelectMode::All;
    model.Apply(v);
    EXPECT_EQ(q.Text(), "Select Distinct a Into Table t2 From t union Select All b From u Order By 1 Limit 5 Offset 2");
    // Reopened through the other part, the new counts must show beside that part's own mode and
    // table.
    EXPECT_EQ(Shown(TvtQueryPropsPgModel(&q.Context, q.Part()).Load()), "DISTINCT LIMIT 5 OFFSET 2 INTO [t2]");
}

TEST(PGSQLQueryProps, RefusedEntriesLeaveTheTreeAsItWas) {
    const struct {
        const char* Case;
        std::function<void(V&)> Edit;
        const char* Message;
    } rows[] = {
        {"a LIMIT that is no number", [](V& v) { v.LimitText = "abc"; }, "'abc' is not a valid integer value"},
        {"an empty LIMIT", [](V& v) { v.LimitText = ""; }, "'' is not a valid integer value"},
        {"a negative LIMIT", [](V& v) { v.LimitText = "-1"; },
         "'-1' is out of range: enter a whole number from 0 to 9223372036854775807"},
        {"an OFFSET beyond the bigint", [](V& v) { v.OffsetText = "9223372036854775808"; },
         "'9223372036854775808' is out of range"},
        {"an OFFSET that is no whole number", [](V& v) { v.OffsetText = "1.5"; }, "'1.5' is not a valid integer"},
        {"an empty INTO table name", [](V& v) { v.TableName = ""; }, "INTO TABLE: Invalid object name"},
        {"an INTO table name with an empty part", [](V& v) { v.TableName = "a..b"; },
         "INTO TABLE: Invalid object name"},
        {"an INTO table name with an empty schema", [](V& v) { v.TableName = ".b"; },
         "INTO TABLE: Invalid object name"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // Every option the rows spoil is already on in this query, so a row has to change only one
        // text to be refused.
        PgQuery q("select distinct a into table t2 from t limit 3 offset 1");
        ExpectRefused<TvtQueryPropsPgModel>(
            q,
            [&](V& v) {
                // Two valid changes go in ahead of the bad one. If anything were written before
                // the whole set was checked, ALL or TEMPORARY would show in the tree.
                v.SelectMode = TvtSelectMode::All;
                v.Temporary = true;
                row.Edit(v);
            },
            row.Message);
    }
}

TEST(PGSQLQueryProps, WithoutAPostgreSQLSelectTheDefaultsShowAndOptionsAreRefused) {
    PgQuery q("select a into table t2 from t limit 2");
    // The model is given the select list node instead of the SELECT, so it finds no options to
    // read, although the query has both an INTO and a LIMIT.
    TvtQueryPropsPgModel model(&q.Context, q.Part()->GetSelectList());
    V v = model.Load();
    EXPECT_EQ(Shown(v), "Default no LIMIT (0) no OFFSET (0) no INTO []");
    // Defaults with nothing switched on are accepted and change nothing, so confirming the dialog
    // here raises no error.
    EXPECT_NO_THROW(model.Apply(v));
    for (const std::function<void(V&)>& edit : std::initializer_list<std::function<void(V&)>>{
             [](V& v) { v.Limit = true; }, [](V& v) { v.Offset = true; }, [](V& v) {
                 // The name is filled in so that the refusal cannot come from an empty one; LIMIT
                 // and OFFSET likewise keep their valid "0".
                 v.Into = true;
                 v.TableName = "t3";
             }}) {
        // A fresh copy for each edit, so that just one option is on at a time.
        V changed = v;
        edit(changed);
        EXPECT_THROW(model.Validate(changed), Exception);
    }
    // Covers both the accepted Apply and the refused checks: the INTO and LIMIT the model could
    // not see are still there.
    EXPECT_EQ(q.Text(), "Select a Into Table t2 From t Limit 2");
}

// Any text typed for the table name, LIMIT or OFFSET is refused with a
// message or written so that the query reads back showing the same.
TEST(PGSQLFuzz, QueryPropsTextsAreRefusedOrReadBackTheSame) {
    const int applied = RefusedOrReadBack<TvtQueryPropsPgModel, TvtPGSQLSyntaxProvider>(
        "select a from t", 2000,
        [](V& v, std::mt19937& random, int round) {
            v.Into = v.Limit = v.Offset = true;
            v.Temporary = round % 2 == 0;
            v.TableName = RandomEntry(random);
            // In two rounds of three both counts are valid numbers, so only the table name can be
            // refused; in rounds 0, 3, 6 and so on all three texts are random. random() reaches
            // 4294967295, beyond a signed 32-bit integer but well inside bigint.
            v.LimitText = round % 3 ? std::to_string(random()) : RandomEntry(random);
            v.OffsetText = round % 3 ? std::to_string(random() % 100) : RandomEntry(random);
        },
        Shown);
    // Without this floor the test would also pass if nearly every text were refused and hardly any
    // read back.
    EXPECT_GT(applied, 100);
}

}  // namespace

// ---- PostgreSQL 15 runs what the dialog writes

namespace {

// Must match the name in the CREATE DATABASE text below, which spells it out again.
constexpr const char* kDatabase = "props";

// Runs the dialog's texts on the server against one small table; the tests only read people, so
// they do not depend on each other's order.
class PGSQLQueryPropsLive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here is enough without a server: SetUp then skips each test with the reason.
        liveservers::Server& pg = liveservers::PostgreSQL();
        if (!pg.Available) return;
        pg.Client("CREATE DATABASE props");
        pg.Client("CREATE TABLE people (id integer PRIMARY KEY, name varchar(40));"
                  "INSERT INTO people VALUES (1, 'Ann'), (2, 'O''Brien'), (3, 'Zoë'), (4, 'Bo'), (5, 'Cy'),"
                  "(6, 'Di'), (7, 'Ed')",
                  kDatabase);
    }
    void SetUp() override {
        if (!liveservers::PostgreSQL().Available) GTEST_SKIP() << liveservers::PostgreSQL().Reason;
    }
    static std::string Rows(const std::string& sql) { return liveservers::PostgreSQL().Client(sql, kDatabase); }
    // The query's text after the edit was applied to its first part.
    static std::string Applied(const std::string& sql, const std::function<void(V&)>& edit) {
        PgQuery q(sql);
        return AppliedText<TvtQueryPropsPgModel>(q, edit, Shown);
    }
};

TEST_F(PGSQLQueryPropsLive, LimitAndOffsetGiveTheRowsOfTheHandWrittenQuery) {
    // Each query is ordered, because without an order LIMIT and OFFSET may pick different rows in
    // the two runs.
    const struct {
        const char* Sql;
        std::function<void(V&)> Edit;
        const char* HandWritten;
    } rows[] = {
        {"select id, name from people order by id",
         [](V& v) {
             v.Limit = v.Offset = true;
             v.LimitText = "2";
             v.OffsetText = "3";
         },
         "SELECT id, name FROM people ORDER BY id LIMIT 2 OFFSET 3"},
        {"select id from people order by id desc limit 1", [](V& v) { v.LimitText = "3000000000"; },
         "SELECT id FROM people ORDER BY id DESC LIMIT 3000000000"},
        {"select id from people where id < 4 union select id + 10 from people where id > 5 order by 1",
         [](V& v) {
             // The parts give 1, 2, 3 and 16, 17; skipping two of the sorted union leaves 3, 16,
             // 17.
             v.Offset = true;
             v.OffsetText = "2";
         },
         "SELECT id FROM people WHERE id < 4 UNION SELECT id + 10 FROM people WHERE id > 5 ORDER BY 1 OFFSET 2"},
        {"select name from people order by name limit 3 offset 1",
         [](V& v) {
             v.Limit = false;
             v.OffsetText = "5";
         },
         "SELECT name FROM people ORDER BY name OFFSET 5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.HandWritten);
        const std::string text = Applied(row.Sql, row.Edit);
        const std::string expected = Rows(row.HandWritten);
        // The first line is the column header, so a result without rows has a single line break
        // and both searches meet at it. This keeps two empty results from passing as equal.
        EXPECT_NE(expected.find('\n'), expected.rfind('\n')) << "no rows: " << expected;
        EXPECT_EQ(Rows(text), expected) << text;
    }
}

// INTO TABLE makes a table that psql reads back with the selected rows,
// also under a name that needs quotes; TEMPORARY lives in the session.
TEST_F(PGSQLQueryPropsLive, IntoTableMakesATablePsqlReadsBack) {
    const std::string expected = Rows("SELECT id, name FROM people WHERE id > 4 ORDER BY id");
    // The name as typed in the dialog, and as the SELECT that reads the table back must write it.
    // The tables stay in the database, so each row needs a name of its own.
    const std::pair<const char*, const char*> tables[] = {{"copy1", "copy1"},
                                                          {"it's \"my\" copy", "\"it's \"\"my\"\" copy\""}};
    for (const auto& [typed, quoted] : tables) {
        SCOPED_TRACE(typed);
        const std::string text = Applied("select id, name from people where id > 4 order by id", [&](V& v) {
            v.Into = true;
            v.TableName = typed;
        });
        // Run for its effect: it creates the table that the next statement reads.
        Rows(text);
        // Sorted again, since a table does not keep the order in which its rows were inserted.
        EXPECT_EQ(Rows(std::string("SELECT id, name FROM ") + quoted + " ORDER BY id"), expected) << text;
    }
    const std::string temporary = Applied("select id, name from people where id > 4", [](V& v) {
        v.Into = v.Temporary = true;
        v.TableName = "scratch";
    });
    // Both statements go in one call because the temporary table is gone once its session ends.
    // The INTO statement must add no output of its own, or the comparison fails.
    EXPECT_EQ(Rows(temporary + ";\nSELECT id, name FROM scratch ORDER BY id"), expected) << temporary;
}

}  // namespace
