// The DB2 query properties of one SELECT without the dialog: what Load shows
// for a loaded query, what Validate refuses (the tree untouched), the text
// the query has after Apply and what reopening it shows; node-sql-parser
// reading the FETCH FIRST the dialog wrote, and Apache Derby running it.

#include <gtest/gtest.h>

#include <functional>

#include "../QueryPropsQuery.h"
#include "DB2Derby.h"
#include "DB2TestKit.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"
#include "querybuilder/dialects/db2/vtQueryPropsDb2Model.h"

namespace {

using V = TvtQueryPropsDb2Values;
using DB2Query = TvtDialectQuery<TvtDB2SyntaxProvider>;

// The values as one line, for comparing what Load shows.
std::string Shown(const V& v) {
    // Indexed by the enum's numeric value, so the names must stay in the order of TvtSelectMode; a
    // mode added there needs its name at the same place here.
    const char* modes[] = {"Default", "DISTINCT", "DISTINCTROW", "ALL", "UNIQUE"};
    // The count is shown even when FETCH FIRST is off, in parentheses, so a test also sees what
    // the unchecked option would offer: "Default no FETCH FIRST (0)".
    return std::string(modes[static_cast<int>(v.SelectMode)]) +
           (v.FetchFirst ? " FETCH FIRST " + v.FetchFirstText : " no FETCH FIRST (" + v.FetchFirstText + ")");
}

TEST(DB2QueryProps, LoadShowsTheSelectsOptions) {
    // The third row has no number in its SQL and is shown as 1. The fourth uses NEXT, which the
    // values don't tell apart from FIRST.
    const struct {
        const char* Sql;
        const char* Shown;
    } rows[] = {
        {"select a from t", "Default no FETCH FIRST (0)"},
        {"select distinct a from t order by a fetch first 10 rows only", "DISTINCT FETCH FIRST 10"},
        {"select all a from t fetch first row only", "ALL FETCH FIRST 1"},
        {"select a from t fetch next 3 rows only", "Default FETCH FIRST 3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sql);
        // Built anew for each row and before the model, which works on pointers into it.
        DB2Query q(row.Sql);
        EXPECT_EQ(Shown(TvtQueryPropsDb2Model(&q.Context, q.Part()).Load()), row.Shown);
    }
}

TEST(DB2QueryProps, ApplyWritesTheOptionsAndReopeningShowsThem) {
    // Each row is one use of the dialog: load the SQL, change the values, apply, compare the text.
    // In the case "0 is a count" the edit only switches the option on, so the 0 written is the one
    // Load supplied.
    const struct {
        const char* Case;
        const char* Sql;
        // Changes the loaded values in place, as a user would; an empty function stands for
        // confirming without a change.
        std::function<void(V&)> Edit;
        const char* Text;  // the query's text after Apply
    } rows[] = {
        {"nothing changed", "select a from t fetch first 10 rows only", [](V&) {},
         "Select a From t Fetch First 10 Rows Only"},
        // The node keeps its token's text: the count is written as accepted.
        {"everything on, the count as accepted", "select a from t",
         [](V& v) {
             v.SelectMode = TvtSelectMode::Distinct;
             v.FetchFirst = true;
             // The blanks and the plus sign are accepted on input but don't reach the query, which
             // gets a plain 5.
             v.FetchFirstText = " +5 ";
         },
         "Select Distinct a From t Fetch First 5 Rows Only"},
        // The count the grammar read, beyond 32 bits: BIGINT.
        {"a count beyond 32 bits confirmed unchanged", "select a from t fetch first 3000000000 rows only", [](V&) {},
         "Select a From t Fetch First 3000000000 Rows Only"},
        {"0 is a count", "select a from t", [](V& v) { v.FetchFirst = true; },
         "Select a From t Fetch First 0 Rows Only"},
        {"a new FETCH FIRST of 1", "select a from t",
         [](V& v) {
             v.FetchFirst = true;
             // A count of 1 is written with the singular Row, and the number stays. That differs
             // from FETCH FIRST ROW ONLY, which Load also shows as 1 but which keeps its form
             // without a count when confirmed unchanged.
             v.FetchFirstText = "1";
         },
         "Select a From t Fetch First 1 Row Only"},
        {"ROW ONLY confirmed unchanged keeps no count", "select a from t fetch first row only", [](V&) {},
         "Select a From t Fetch First Row Only"},
        {"ROW ONLY given a count", "select a from t fetch first row only", [](V& v) { v.FetchFirstText = "7"; },
         "Select a From t Fetch First 7 Rows Only"},
        {"NEXT stays NEXT", "select a from t fetch next 3 rows only", [](V& v) { v.FetchFirstText = "4"; },
         "Select a From t Fetch Next 4 Rows Only"},
        {"FETCH FIRST unchecked", "select a from t order by a fetch first 3 rows only",
         [](V& v) { v.FetchFirst = false; }, "Select a From t Order By a"},
        {"ALL", "select distinct a from t", [](V& v) { v.SelectMode = TvtSelectMode::All; },
         "Select All a From t"},
        {"Default drops the mode", "select all a from t", [](V& v) { v.SelectMode = TvtSelectMode::Default; },
         "Select a From t"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        DB2Query q(row.Sql);
        EXPECT_EQ(AppliedText<TvtQueryPropsDb2Model>(q, row.Edit, Shown), row.Text);
    }
}

TEST(DB2QueryProps, RefusedCountsLeaveTheTreeAsItWas) {
    // There are two kinds of refusal: text that is no whole number, the empty text included, and
    // whole numbers outside the range. The last row is one above the largest allowed value,
    // 9223372036854775807.
    const struct {
        const char* Text;
        const char* Message;
    } rows[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"1.5", "'1.5' is not a valid integer value"},
        {"-1", "'-1' is out of range: enter a whole number from 0 to 9223372036854775807"},
        {"9223372036854775808", "'9223372036854775808' is out of range"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        // Starts with both a mode and a count, so that either one being altered would show.
        DB2Query q("select distinct a from t fetch first 3 rows only");
        ExpectRefused<TvtQueryPropsDb2Model>(
            q,
            [&](V& v) {
                // A valid change goes along with the bad count. DISTINCT must survive, so the mode
                // may not be written before the count has been checked.
                v.SelectMode = TvtSelectMode::All;
                v.FetchFirstText = row.Text;
            },
            row.Message);
    }
}

TEST(DB2QueryProps, WithoutADB2SelectTheDefaultsShowAndFetchFirstIsRefused) {
    DB2Query q("select a from t fetch first 2 rows only");
    // The model is given the select list instead of the select itself, a node that has no options
    // to read.
    TvtQueryPropsDb2Model model(&q.Context, q.Part()->GetSelectList());
    V v = model.Load();
    EXPECT_EQ(Shown(v), "Default no FETCH FIRST (0)");
    // Applying the untouched defaults asks for nothing, so it must pass even without a select to
    // write to.
    EXPECT_NO_THROW(model.Apply(v));
    // Now the values ask for something that has no place to go, and Validate has to throw.
    v.FetchFirst = true;
    EXPECT_THROW(model.Validate(v), Exception);
    // The query around the select list keeps its own count of 2 through both calls.
    EXPECT_EQ(q.Text(), "Select a From t Fetch First 2 Rows Only");
}

// node-sql-parser reads the dialog's FETCH FIRST into the tree of the
// hand-written text.
TEST(DB2QueryProps, NodeSqlParserReadsTheFetchFirstAsWritten) {
    const struct {
        const char* Sql;
        std::function<void(V&)> Edit;
        // The same query written by hand, against which the dialog's text is compared.
        const char* Original;
    } rows[] = {
        {"select a from t order by a",
         [](V& v) {
             v.FetchFirst = true;
             v.FetchFirstText = "10";
         },
         "SELECT a FROM t ORDER BY a FETCH FIRST 10 ROWS ONLY"},
        {"select a from t fetch first 3 rows only", [](V& v) { v.SelectMode = TvtSelectMode::Distinct; },
         "SELECT DISTINCT a FROM t FETCH FIRST 3 ROWS ONLY"},
    };
    TSQLBuilderFast upper;  // the peer knows some words in capitals only
    upper.SetKeywordFormat(akfUpperCase);
    std::vector<TvtReadText> texts;
    for (const auto& row : rows) {
        DB2Query q(row.Sql);
        TvtQueryPropsDb2Model model(&q.Context, q.Part());
        V v = model.Load();
        row.Edit(v);
        model.Apply(v);
        // The text is rendered here because q ends with this pass of the loop; the strings in
        // texts outlive it.
        texts.push_back({row.Original, TvtParseEntry::SelectStatement, row.Original, q.Text(upper), "", ""});
    }
    // One call for all texts, after the loop has collected them.
    CheckPeerReads(NodeSqlParserPeer("db2"), texts, {});
}

}  // namespace

namespace {

// Apache Derby runs what the dialog wrote over the corpus fixture with the
// hand-written queries' rows: FETCH FIRST n ROWS ONLY, FETCH FIRST ROW ONLY
// kept, and the modes.
TEST(DB2QueryPropsDerby, DerbyRunsWhatTheDialogWrote) {
    TvtDerbyRows derby(db2testkit::CorpusDir() + "/fixture.sql");
    // A machine where Derby cannot run skips the test and reports the reason, instead of failing.
    if (const std::string why = derby.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const struct {
        const char* Sql;
        std::function<void(V&)> Edit;
        // Gets the same rows in another way where it can: "id <= 3" stands for the first three
        // rows by id, so FETCH FIRST isn't checked against itself. This relies on the ids in the
        // fixture's emp starting at 1 without gaps.
        const char* Expected;  // hand-written, for Derby
    } rows[] = {
        {"select id, name from emp order by id",
         [](V& v) {
             v.FetchFirst = true;
             v.FetchFirstText = "3";
         },
         "select id, name from emp where id <= 3"},
        {"select id from emp order by id fetch first row only", [](V&) {}, "select id from emp where id = 1"},
        {"select a, b from t order by a", [](V& v) { v.SelectMode = TvtSelectMode::Distinct; },
         "select distinct a, b from t order by a"},
        {"select distinct a, b from t order by a", [](V& v) { v.SelectMode = TvtSelectMode::All; },
         "select a, b from t order by a"},
    };
    // Collected first and run together against the one Derby fixture.
    std::vector<TvtRowsCase> cases;
    for (const auto& row : rows) {
        DB2Query q(row.Sql);
        TvtQueryPropsDb2Model model(&q.Context, q.Part());
        V v = model.Load();
        row.Edit(v);
        model.Apply(v);
        // The hand-written query supplies the rows to expect; the list in braces holds the text
        // the dialog produced.
        cases.push_back({row.Expected, row.Expected, {q.Text()}});
    }
    // The sizes must agree, so a hand-written query that Derby refuses fails the test instead of
    // dropping its case unnoticed.
    EXPECT_EQ(CheckSameRows(derby, cases).size(), cases.size()) << "Derby refused a hand-written query";
}

}  // namespace
