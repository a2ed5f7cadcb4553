// The Oracle query properties of one SELECT without the dialog: the mode
// Load shows for a loaded query, the text the query has after Apply and what
// reopening it shows. No Oracle runs here and no peer reads UNIQUE (sqlglot
// takes "SELECT UNIQUE a" for an alias): the texts are the check.

#include <gtest/gtest.h>

#include "../QueryPropsQuery.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"
#include "querybuilder/dialects/oracle/vtQueryPropsOracleModel.h"

namespace {

using OracleQuery = TvtDialectQuery<TvtOracleSyntaxProvider>;

std::string Shown(TvtSelectMode mode) {
    const char* modes[] = {"Default", "DISTINCT", "DISTINCTROW", "ALL", "UNIQUE"};
    return modes[static_cast<int>(mode)];
}

TEST(ORACLEQueryProps, ApplyWritesTheModeAndReopeningShowsIt) {
    const struct {
        const char* Sql;
        const char* Loaded;
        TvtSelectMode Chosen;
        const char* Text;  // the query's text after Apply
    } rows[] = {
        {"select a from t", "Default", TvtSelectMode::Default, "Select a From t"},
        {"select unique a from t", "UNIQUE", TvtSelectMode::Default, "Select a From t"},
        {"select unique a from t", "UNIQUE", TvtSelectMode::Unique, "Select Unique a From t"},
        {"select distinct a from t", "DISTINCT", TvtSelectMode::Distinct, "Select Distinct a From t"},
        {"select all a from t", "ALL", TvtSelectMode::Unique, "Select Unique a From t"},
        {"select a from t", "Default", TvtSelectMode::All, "Select All a From t"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sql);
        OracleQuery q(row.Sql);
        EXPECT_EQ(Shown(TvtQueryPropsOracleModel(&q.Context, q.Part()).Load()), row.Loaded);
        EXPECT_EQ(AppliedText<TvtQueryPropsOracleModel>(q, [&](TvtSelectMode& m) { m = row.Chosen; }, Shown),
                  row.Text);
    }
}

// The mode node is replaced even when the mode stays.
TEST(ORACLEQueryProps, TheSameModeIsANewNode) {
    OracleQuery q("select distinct a from t");
    const auto* before = q.Part()->GetSelectNode()->SelectMode.Get();
    TvtQueryPropsOracleModel model(&q.Context, q.Part());
    model.Apply(model.Load());
    EXPECT_NE(q.Part()->GetSelectNode()->SelectMode.Get(), before);
    EXPECT_EQ(q.Text(), "Select Distinct a From t");
}

TEST(ORACLEQueryProps, ApplyChangesOnlyItsOwnUnionPart) {
    OracleQuery q("select unique a from t Union select b from u");
    TvtQueryPropsOracleModel model(&q.Context, q.Query.GetUnionSubQueries().at(1));
    model.Apply(TvtSelectMode::Unique);
    q.Query.GetUnionSubQueries().at(1)->SetModified();
    EXPECT_EQ(q.Text(), "Select Unique a From t Union Select Unique b From u");
    // No union part: nothing to show or change.
    TvtQueryPropsOracleModel none(&q.Context, q.Part()->GetSelectList());
    EXPECT_EQ(none.Load(), TvtSelectMode::Default);
    none.Apply(TvtSelectMode::All);
    EXPECT_EQ(q.Text(), "Select Unique a From t Union Select Unique b From u");
}

}  // namespace
