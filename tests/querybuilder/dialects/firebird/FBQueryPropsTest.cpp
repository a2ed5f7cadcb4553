// The InterBase and Firebird query properties of one SELECT without the
// dialog: what Load shows for a loaded query, what Validate refuses (the
// tree untouched), the text the query has after Apply and what reopening it
// shows; and Firebird 3 embedded running what the dialog wrote.

#include <gtest/gtest.h>

#include <functional>

#include "../QueryPropsQuery.h"
#include "../interbase/FirebirdRows.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"
#include "querybuilder/dialects/firebird/vtQueryPropsIbModel.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

namespace {

using V = TvtQueryPropsIbValues;
using FirebirdQuery = TvtDialectQuery<TvtFirebirdSyntaxProvider>;
using InterBaseQuery = TvtDialectQuery<TvtIBSyntaxProvider>;

// The values as one line, for comparing what Load shows.
std::string Shown(const V& v) {
    // The mode is cast straight to an index, so these names must stand in the order of
    // TvtSelectMode's enumerators. A mode added there needs its name here at the same position, or
    // the cast reads the wrong name or past the end.
    const char* modes[] = {"Default", "DISTINCT", "DISTINCTROW", "ALL", "UNIQUE"};
    std::string s = modes[static_cast<int>(v.SelectMode)];
    // An unchecked option still prints its text, in brackets, so a row also pins what the edit
    // field holds while the box is off: "no FIRST (0)" for a query without FIRST.
    s += v.First ? " FIRST " + v.FirstText : " no FIRST (" + v.FirstText + ")";
    return s + (v.Skip ? " SKIP " + v.SkipText : " no SKIP (" + v.SkipText + ")");
}

// Only Load runs here. The dialect is the template argument, so one row can be checked against
// both providers.
template <class Query>
void ExpectLoads(const char* sql, const char* shown) {
    SCOPED_TRACE(sql);
    Query q(sql);
    EXPECT_EQ(Shown(TvtQueryPropsIbModel(&q.Context, q.Part()).Load()), shown);
}

// The texts shown come back as the query has them: "(1 + 1)" keeps its brackets, and the
// parameters ":n" and "?" stay as they are.
TEST(FBQueryProps, LoadShowsTheSelectsOptionsInBothDialects) {
    const struct {
        const char* Sql;
        const char* Shown;
    } rows[] = {
        {"select a from t", "Default no FIRST (0) no SKIP (0)"},
        {"select first 10 skip 5 distinct a from t", "DISTINCT FIRST 10 SKIP 5"},
        {"select first (1 + 1) all a from t", "ALL FIRST (1 + 1) no SKIP (0)"},
        {"select first :n skip ? a from t", "Default FIRST :n SKIP ?"},
    };
    for (const auto& row : rows) {
        ExpectLoads<FirebirdQuery>(row.Sql, row.Shown);
        ExpectLoads<InterBaseQuery>(row.Sql, row.Shown);
    }
}

// Parses the query afresh for each call, so no row sees another row's edit. Shown goes along as
// the way to print the values.
template <class Query>
std::string Applied(const char* sql, const std::function<void(V&)>& edit) {
    Query q(sql);
    return AppliedText<TvtQueryPropsIbModel>(q, edit, Shown);
}

// Each edit starts from the loaded values, which is why clearing Skip alone still leaves "First
// 3". The written text capitalises keywords and keeps names as typed, so even the unchanged row
// differs from its Sql.
TEST(FBQueryProps, ApplyWritesTheOptionsAndReopeningShowsThem) {
    const struct {
        const char* Case;
        const char* Sql;
        std::function<void(V&)> Edit;
        const char* Text;  // the query's text after Apply
    } rows[] = {
        {"nothing changed", "select first 3 skip 1 a from t", [](V&) {}, "Select First 3 Skip 1 a From t"},
        {"everything on", "select a from t",
         [](V& v) {
             v.SelectMode = TvtSelectMode::Distinct;
             v.First = v.Skip = true;
             v.FirstText = "10";
             v.SkipText = "5";
         },
         "Select First 10 Skip 5 Distinct a From t"},
        // Firebird reads "First 1 + 1 a" as FIRST 1 and the item "+ 1 a".
        {"an expression is stored in brackets", "select a from t",
         [](V& v) {
             v.First = v.Skip = true;
             v.FirstText = "1 + 1";
             v.SkipText = "2 * x";
         },
         "Select First (1 + 1) Skip (2 * x) a From t"},
        {"a parameter stays bare, a bracketed expression as typed", "select a from t",
         [](V& v) {
             // Neither text gains brackets: ":n" is a single parameter, and "(2)" must not become
             // "((2))".
             v.First = v.Skip = true;
             v.FirstText = ":n";
             v.SkipText = "(2)";
         },
         "Select First :n Skip (2) a From t"},
        {"SKIP unchecked", "select first 3 skip 1 a from t", [](V& v) { v.Skip = false; },
         "Select First 3 a From t"},
        {"FIRST unchecked drops SKIP too", "select first 3 skip 1 a from t", [](V& v) { v.First = false; },
         "Select a From t"},
        {"SKIP without FIRST is nothing", "select a from t",
         [](V& v) {
             // First stays false as loaded, so the 4 is dropped without an error.
             v.Skip = true;
             v.SkipText = "4";
         },
         "Select a From t"},
        {"Default drops the mode", "select all a from t", [](V& v) { v.SelectMode = TvtSelectMode::Default; },
         "Select a From t"},
    };
    // Both dialects must write the same text, so one expected string serves the two.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        EXPECT_EQ(Applied<FirebirdQuery>(row.Sql, row.Edit), row.Text);
        EXPECT_EQ(Applied<InterBaseQuery>(row.Sql, row.Edit), row.Text);
    }
}

TEST(FBQueryProps, RefusedEntriesLeaveTheTreeAsItWas) {
    const struct {
        const char* Case;
        std::function<void(V&)> Edit;
    } rows[] = {
        {"FIRST that is no expression", [](V& v) { v.FirstText = "abc("; }},
        {"SKIP that is no expression",
         [](V& v) {
             // The query under test has no SKIP, so this row has to switch it on; FIRST is already
             // on from "first 3", and the other rows change only its text.
             v.Skip = true;
             v.SkipText = "1 +";
         }},
        {"an empty FIRST", [](V& v) { v.FirstText = ""; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        FirebirdQuery q("select first 3 distinct a from t");
        ExpectRefused<TvtQueryPropsIbModel>(
            q,
            [&](V& v) {
                // A valid change goes in beside the bad text. If the model wrote the mode before
                // it refused the entry, "distinct" would turn into "all" and the tree would no
                // longer be as it was.
                v.SelectMode = TvtSelectMode::All;
                row.Edit(v);
            },
            "Bad expression");
    }
}

TEST(FBQueryProps, WithoutADialectSelectTheDefaultsShowAndFirstIsRefused) {
    FirebirdQuery q("select first 2 a from t");
    // The model gets the select list in place of the SELECT, so it finds no options to read: the
    // values show the defaults although the query has "first 2".
    TvtQueryPropsIbModel model(&q.Context, q.Part()->GetSelectList());
    V v = model.Load();
    EXPECT_EQ(Shown(v), "Default no FIRST (0) no SKIP (0)");
    // Applying untouched defaults is accepted and writes nothing; the last check still finds
    // "First 2" in the text.
    EXPECT_NO_THROW(model.Apply(v));
    v.First = true;
    EXPECT_THROW(model.Validate(v), Exception);
    EXPECT_EQ(q.Text(), "Select First 2 a From t");
}

// The dialog of one part of a union edits that part alone.
TEST(FBQueryProps, ApplyChangesOnlyItsOwnUnionPart) {
    FirebirdQuery q("select first 1 a from t Union All select first 2 skip 1 b from u");
    // Index 1 is the second part, the one with "first 2 skip 1"; the first part must come out with
    // its "First 1" unchanged.
    TvtQueryPropsIbModel model(&q.Context, q.Query.GetUnionSubQueries().at(1));
    V v = model.Load();
    EXPECT_EQ(Shown(v), "Default FIRST 2 SKIP 1");
    v.SelectMode = TvtSelectMode::Distinct;
    v.Skip = false;
    model.Apply(v);
    // Apply is called directly here, so the test marks the part as modified itself before it reads
    // the text of the whole union.
    q.Query.GetUnionSubQueries().at(1)->SetModified();
    EXPECT_EQ(q.Text(), "Select First 1 a From t Union All Select First 2 Distinct b From u");
}

// Firebird 3 runs what the dialog wrote with the hand-written query's rows:
// FIRST 10 SKIP 5 over an ordered table its rows 6 to 15, FIRST typed
// "1 + 1" two rows, DISTINCT the distinct values.
TEST(FBQueryPropsLive, FirebirdRunsWhatTheDialogWrote) {
    TW_NEED_FIREBIRD();
    const struct {
        const char* Sql;
        std::function<void(V&)> Edit;
        const char* Expected;  // hand-written, for Firebird
    } rows[] = {
        {"select emp_no from employee order by emp_no",
         [](V& v) {
             // SKIP 5 drops rows 1 to 5 and FIRST 10 ends at row 5 + 10 = 15, hence "rows 6 to
             // 15". The order by in both queries makes the row numbers mean the same rows.
             v.First = v.Skip = true;
             v.FirstText = "10";
             v.SkipText = "5";
         },
         "select emp_no from employee order by emp_no rows 6 to 15"},
        {"select emp_no from employee order by emp_no",
         [](V& v) {
             v.First = true;
             v.FirstText = "1 + 1";
         },
         "select emp_no from employee order by emp_no rows 1 to 2"},
        {"select job_code from employee order by job_code", [](V& v) { v.SelectMode = TvtSelectMode::Distinct; },
         "select distinct job_code from employee order by job_code"},
    };
    std::vector<TvtRowsCase> cases;
    for (const auto& row : rows) {
        FirebirdQuery q(row.Sql);
        TvtQueryPropsIbModel model(&q.Context, q.Part());
        V v = model.Load();
        row.Edit(v);
        model.Apply(v);
        // The hand-written query fills the first two members, and the dialog's text is the only
        // entry of the list checked against it.
        cases.push_back({row.Expected, row.Expected, {q.Text()}});
    }
    TFirebirdRows firebird;
    // A result with fewer entries than cases means that a hand-written query did not run, so a
    // case cannot drop out unnoticed.
    EXPECT_EQ(CheckSameRows(firebird, cases).size(), cases.size()) << "Firebird refused a hand-written query";
}

}  // namespace

namespace {

// Any text typed for FIRST or SKIP is refused with a message or written so
// that the query reads back with the same FIRST and SKIP.
TEST(FBFuzz, QueryPropsTextsAreRefusedOrReadBackTheSame) {
    const int applied = RefusedOrReadBack<TvtQueryPropsIbModel, TvtFirebirdSyntaxProvider>(
        "select a from t", 2000,
        [](V& v, std::mt19937& random, int round) {
            // FIRST is on in every round because SKIP without it is not written, and its text
            // would then go untested. SKIP alternates, on in even rounds, so FIRST is also tried
            // alone.
            v.First = true;
            v.Skip = round % 2 == 0;
            v.FirstText = RandomEntry(random);
            v.SkipText = RandomEntry(random);
        },
        Shown);
    // Without this floor the test would also pass if nearly every entry were refused and hardly
    // any read back.
    EXPECT_GT(applied, 50);
}

}  // namespace
