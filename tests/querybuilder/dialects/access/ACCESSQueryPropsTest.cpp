// The Access query properties of one SELECT without the dialog: what Load
// shows for a loaded query, what Validate refuses (the tree untouched), the
// text the query has after Apply and what reopening it shows, and mdb-sql
// running a TOP the dialog wrote on the sample .mdb.

#include <gtest/gtest.h>

#include <functional>

#include "../QueryPropsQuery.h"
#include "AccessSampleMdb.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "querybuilder/dialects/access/vtQueryPropsAcModel.h"

namespace {

using V = TvtQueryPropsAcValues;
using AccessQuery = TvtDialectQuery<TvtMSAccessSyntaxProvider>;

// The values as one line, for comparing what Load shows.
std::string Shown(const V& v) {
    // The array is indexed by the number of the select mode, so its order must follow
    // TvtSelectMode. A mode inserted in the enum needs its word at the same place here.
    const char* modes[] = {"Default", "DISTINCT", "DISTINCTROW", "ALL", "UNIQUE"};
    std::string s = modes[static_cast<int>(v.SelectMode)];
    // The TOP text is shown even while TOP is off, in brackets, so that the "0" Load puts there by
    // default is compared too: a plain select gives "Default no TOP (0) no INTO".
    s += v.Top ? " TOP " + v.TopText : " no TOP (" + v.TopText + ")";
    if (v.TopPercent) s += " PERCENT";
    // A hidden INTO panel hides the rest: with INTO denied, neither the Into flag nor its text
    // appears in the line.
    return s + (!v.IntoShown ? " no INTO panel" : v.Into ? " INTO " + v.IntoText : " no INTO");
}

TEST(ACCESSQueryProps, LoadShowsTheSelectsOptions) {
    const struct {
        const char* Sql;
        bool DenyInto;
        const char* Shown;
    } rows[] = {
        {"select a from t", false, "Default no TOP (0) no INTO"},
        {"select distinctrow top 25 percent a into t2 from t", false, "DISTINCTROW TOP 25 PERCENT INTO t2"},
        {"select all top 10 a into [my db].[t 2] from t", false, "ALL TOP 10 INTO [my db].[t 2]"},
        {"select distinct a into t2 from t", true, "DISTINCT no TOP (0) no INTO panel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sql);
        AccessQuery q(row.Sql, row.DenyInto);
        // The query is loaded anew for each row, and a new model reads its part directly, so the
        // line shows what came from the SQL and nothing from an earlier edit.
        EXPECT_EQ(Shown(TvtQueryPropsAcModel(&q.Context, q.Part()).Load()), row.Shown);
    }
}

TEST(ACCESSQueryProps, ApplyWritesTheOptionsAndReopeningShowsThem) {
    const struct {
        const char* Case;
        const char* Sql;
        bool DenyInto;
        // The edit receives the values and changes just the fields its case is about. "percent
        // becomes rows" clears TopPercent alone and relies on the 25 that came from the query.
        std::function<void(V&)> Edit;
        const char* Text;  // the query's text after Apply
    } rows[] = {
        {"nothing changed", "select a from t", false, [](V&) {}, "Select a From t"},
        {"everything on", "select a from t", false,
         [](V& v) {
             v.SelectMode = TvtSelectMode::DistinctRow;
             v.Top = v.TopPercent = v.Into = true;
             v.TopText = "10";
             v.IntoText = "t2";
         },
         "Select DistinctRow Top 10 Percent a Into t2 From t"},
        {"percent becomes rows", "select top 25 percent a from t", false, [](V& v) { v.TopPercent = false; },
         "Select Top 25 a From t"},
        {"an expression is kept, in brackets", "select a from t", false,
         [](V& v) {
             // A plain count such as 10 is written bare, but "10 + 5" gets brackets: without them
             // the TOP count would end at 10 and the rest would fall to the select list.
             v.Top = true;
             v.TopText = "10 + 5";
         },
         "Select Top (10 + 5) a From t"},
        {"TOP unchecked", "select top 5 a from t", false, [](V& v) { v.Top = false; }, "Select a From t"},
        {"Default drops the mode", "select distinctrow a from t", false,
         [](V& v) { v.SelectMode = TvtSelectMode::Default; }, "Select a From t"},
        {"ALL", "select a from t", false, [](V& v) { v.SelectMode = TvtSelectMode::All; }, "Select All a From t"},
        {"denied INTO is removed", "select a into t2 from t", true, [](V&) {}, "Select a From t"},
        {"an empty INTO is none", "select a from t", false, [](V& v) { v.Into = true; }, "Select a From t"},
        {"INTO with blanks is bracketed", "select a from t", false,
         [](V& v) {
             v.Into = true;
             v.IntoText = "my table";
         },
         "Select a Into [my table] From t"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        AccessQuery q(row.Sql, row.DenyInto);
        // Shown goes in as well, because the text alone could look right while the reopened query
        // shows other values.
        EXPECT_EQ(AppliedText<TvtQueryPropsAcModel>(q, row.Edit, Shown), row.Text);
    }
}

TEST(ACCESSQueryProps, RefusedEntriesLeaveTheTreeAsItWas) {
    const struct {
        const char* Case;
        std::function<void(V&)> Edit;
        const char* Message;
    } rows[] = {
        {"TOP that is no expression", [](V& v) { v.TopText = "abc("; }, "Bad expression"},
        {"an INTO name no quoting makes a name",
         [](V& v) {
             v.Into = true;
             v.IntoText = "a]b";
         },
         "Invalid object name: a]b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // The starting query already has a mode, a TOP and an INTO, so any option lost or half
        // changed by a refused entry can be seen. It also means the first case needs to spoil only
        // the TOP text.
        AccessQuery q("select distinct top 3 a into t2 from t");
        ExpectRefused<TvtQueryPropsAcModel>(
            q,
            [&](V& v) {
                // A valid change of mode goes along with each bad entry. If the values were
                // written one by one before all were checked, the mode would change although the
                // entry is refused.
                v.SelectMode = TvtSelectMode::All;
                row.Edit(v);
            },
            row.Message);
    }
}

TEST(ACCESSQueryProps, WithoutAnAccessSelectTheDefaultsShowAndOptionsAreRefused) {
    AccessQuery q("select a from t");
    // The model is given the select list in place of the SELECT itself, so it finds no Access part
    // to read or write.
    TvtQueryPropsAcModel model(&q.Context, q.Part()->GetSelectList());
    V v = model.Load();
    EXPECT_EQ(Shown(v), "Default no TOP (0) no INTO");
    // Applying untouched defaults asks for no change and must pass; a single option switched on,
    // as below, is enough for a refusal.
    EXPECT_NO_THROW(model.Apply(v));
    v.Top = true;
    EXPECT_THROW(model.Validate(v), Exception);
}

// The dialog of one part of a union edits that part alone.
TEST(ACCESSQueryProps, ApplyChangesOnlyItsOwnUnionPart) {
    AccessQuery q("select distinct top 1 a into t1 from t Union All select top 2 b from u");
    // The parts are counted from 0, so at(1) is the second SELECT. Load must show its TOP 2 and
    // not the DISTINCT, TOP 1 and INTO of the first.
    TvtQueryPropsAcModel model(&q.Context, q.Query.GetUnionSubQueries().at(1));
    V v = model.Load();
    EXPECT_EQ(Shown(v), "Default TOP 2 no INTO");
    v.SelectMode = TvtSelectMode::All;
    v.TopText = "5";
    model.Apply(v);
    // The part is marked as modified after Apply and before the text is read.
    q.Query.GetUnionSubQueries().at(1)->SetModified();
    EXPECT_EQ(q.Text(), "Select Distinct Top 1 a Into t1 From t Union All Select All Top 5 b From u");
}

// mdb-sql runs TOP n alone (it refuses ORDER BY and aliases, and its PERCENT
// is unchecked): the dialog's TOP 2 gives the first two rows of the table.
TEST(ACCESSQueryProps, MdbSqlRunsTheTopTheDialogWrote) {
    // The directory is declared first and so is removed last, after the object that reads the
    // sample database in it.
    testsupport::TempDir dir;
    TvtMdbSqlRows mdbSql(WriteSampleMdb(dir));
    // An empty reason means the tool can run. GTEST_SKIP leaves the test here, before any query is
    // built.
    if (const std::string why = mdbSql.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    AccessQuery q("select id, name from customers");
    TvtQueryPropsAcModel model(&q.Context, q.Part());
    V v = model.Load();
    v.Top = true;
    v.TopText = "2";
    model.Apply(v);
    const std::string top = q.Text();
    EXPECT_EQ(top, "Select Top 2 id, name From customers");
    const auto rows = mdbSql.Run({"select id, name from customers", top});
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[0] && rows[1]) << "mdb-sql refused a query";
    // The table must have more than two rows, otherwise TOP 2 would give the whole table and the
    // comparison below would prove nothing.
    ASSERT_GT(rows[0]->size(), 2u);
    EXPECT_EQ(*rows[1], std::vector<std::string>(rows[0]->begin(), rows[0]->begin() + 2));
}

}  // namespace

namespace {

// Any text typed for TOP or INTO is refused with a message or written so
// that the query reads back with the same TOP and INTO.
TEST(ACCESSFuzz, QueryPropsTextsAreRefusedOrReadBackTheSame) {
    // The fixed seed gives the same entries on each run, so a failure can be repeated. Adding,
    // removing or reordering calls to RandomEntry changes all the entries that follow.
    std::mt19937 random(69);
    int applied = 0;
    for (int round = 0; round < 2000; ++round) {
        AccessQuery q("select a from t");
        TvtQueryPropsAcModel model(&q.Context, q.Part());
        V v = model.Load();
        v.Top = v.Into = true;
        v.TopText = RandomEntry(random);
        v.IntoText = RandomEntry(random);
        try {
            model.Apply(v);
        } catch (const Exception&) {
            // A refusal is a good outcome for the round. Only Exception is accepted as one;
            // anything else that is thrown fails the test.
            continue;
        }
        ++applied;
        const std::string text = q.Text();
        AccessQuery again(text);
        // The typed text must not grow into a further union part. ASSERT stops here, because the
        // comparison below looks at one part alone.
        ASSERT_EQ(again.Query.GetUnionSubQueries().size(), 1u) << text;
        // The second side is what the model loads after Apply, not the typed values, since Apply
        // may write an entry differently, for example with brackets added.
        EXPECT_EQ(Shown(TvtQueryPropsAcModel(&again.Context, again.Part()).Load()), Shown(model.Load())) << text;
    }
    // If nearly every entry were refused, the loop would check almost nothing and still pass, so
    // more than 100 of the 2000 rounds must reach the comparison.
    EXPECT_GT(applied, 100);
}

}  // namespace
