// The link, datasource and procedure dialogs' rules: join kinds from the
// all-rows boxes, when the boxes are enabled, the panels' widths, the alias
// a cleared derived table gets, the procedure call text and row layout.

#include <gtest/gtest.h>

#include "querybuilder/core/ModelKit.h"
#include "querybuilder/designer/vtQBDialogLogic.h"

namespace {

using namespace vtqbdialogs;

TEST(LinkDialogRules, JoinKindsAndBoxes) {
    EXPECT_EQ(JoinKindFromAllRows(false, false), TvtJoinKindChoice::Inner);
    EXPECT_EQ(JoinKindFromAllRows(true, false), TvtJoinKindChoice::Left);
    EXPECT_EQ(JoinKindFromAllRows(false, true), TvtJoinKindChoice::Right);
    EXPECT_EQ(JoinKindFromAllRows(true, true), TvtJoinKindChoice::Full);

    modelkit::SampleModel m;
    struct Case {
        const char* condition;
        int whereKind;
        bool oracle, ms, enabled;
    };
    const Case cases[] = {
        {"a.x = b.y", 0, false, false, true},   // ON links always
        {"a.x = b.y", 1, false, false, false},  // WHERE without outer-join markers
        {"a.x < b.y", 1, true, false, true},    // Oracle style takes any condition
        {"a.x = b.y", 1, false, true, true},
        {"((a.x = b.y))", 1, false, true, true},
        {"a.x < b.y", 1, false, true, false},
        {"a.x = b.y and a.z = b.z", 1, false, true, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TastNode> node = m.Context.ParseConditionExpression(c.condition, true, 0);
        EXPECT_EQ(AllRowsBoxesEnabled(c.whereKind, c.oracle, c.ms, node.get()), c.enabled) << c.condition;
    }
    EXPECT_FALSE(AllRowsBoxesEnabled(1, false, true, nullptr));

    // On a WHERE link ticking one box clears the other; on an ON link both stay.
    bool other = true;
    AllRowsBoxClicked(true, 1, other);
    EXPECT_FALSE(other);
    other = true;
    AllRowsBoxClicked(true, 0, other);
    EXPECT_TRUE(other);
    AllRowsBoxClicked(false, 1, other);
    EXPECT_TRUE(other);

    EXPECT_EQ(ObjectPanelWidths(352).Left, 176);
    EXPECT_EQ(ObjectPanelWidths(352).Right, 176);
    EXPECT_EQ(ObjectPanelWidths(353).Left, 176);
    EXPECT_EQ(ObjectPanelWidths(353).Right, 177) << "the odd pixel goes right";
}

TEST(DatasourceDialogRules, AliasApplied) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL(
        "SELECT c.id FROM customers c, (SELECT id FROM orders) Query1, (SELECT order_id FROM order_lines) q2");
    std::vector<TvtDatasource*> ds = m.Part()->GetDatasources();
    ASSERT_EQ(ds.size(), 3u);
    TvtDatasource* customers = ds[0];
    TvtDatasource* derived = ds[2];

    // The same text changes nothing; only the letter case changed is applied.
    EXPECT_FALSE(ApplyDatasourceAlias(customers, "c"));
    EXPECT_TRUE(ApplyDatasourceAlias(customers, "C"));
    EXPECT_EQ(customers->GetAliasText(), "C");
    // Clearing a table's alias removes it.
    EXPECT_TRUE(ApplyDatasourceAlias(customers, ""));
    EXPECT_EQ(customers->GetAliasText(), "");

    // Clearing a derived table's alias: a unique one, never the "Query1"
    // the other derived table holds.
    EXPECT_TRUE(ApplyDatasourceAlias(derived, ""));
    EXPECT_EQ(derived->GetAliasText(), "Query");
    EXPECT_EQ(m.Text(),
              "Select customers.id From customers, (Select orders.id From orders) Query1, "
              "(Select order_lines.order_id From order_lines) Query");
    EXPECT_FALSE(ApplyDatasourceAlias(nullptr, "x"));
}

TEST(ProcedureDialogRules, CallTextAndRow) {
    EXPECT_EQ(ProcedureCallText("dbo.orders_of", "42, 'O''Brien'"), "dbo.orders_of(42, 'O''Brien')");
    EXPECT_EQ(ProcedureCallText("p", "  1 ,2  "), "p(  1 ,2  )") << "values as typed";
    EXPECT_EQ(ProcedureCallText("p", ""), "p()");
    const TvtProcedureRowLayout l = ProcedureRowLayout(300, 6);
    EXPECT_EQ(l.EditLeft, 9 + 300 + 4);
    EXPECT_EQ(l.BracketLeft, l.EditLeft + 209 + 4);
    EXPECT_EQ(l.FormWidth, l.BracketLeft + 6 + 20);
}

}  // namespace
