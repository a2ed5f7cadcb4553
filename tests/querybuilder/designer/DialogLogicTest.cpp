// The link, datasource and procedure dialogs' rules, and the filter
// builder's field names through the connection's dialect: join kinds from the
// all-rows boxes, when the boxes are enabled, the panels' widths, the alias
// a cleared derived table gets, the procedure call text and row layout.

#include <gtest/gtest.h>

#include "querybuilder/core/ModelKit.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/designer/vtFilterCriteria.h"
#include "querybuilder/designer/vtQBDialogLogic.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

using namespace vtqbdialogs;

// The filter builder writes a field as the connection's dialect needs it
// and reads it back however the user quoted it: a keyword or a name with a
// blank goes in brackets for SQL Server, which refuses them bare.
TEST(FilterCriteriaNames, WrittenAndReadThroughTheConnectionsDialect) {
    TvtMSSQLSyntaxProvider mssql;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&mssql);
    TFilterCriteria criteria;
    criteria.SetContext(&context);
    criteria.SetFields({"Order", "id", "Unit Price", "Größe", "a]b"});
    const std::pair<const char*, const char*> names[] = {
        {"Order", "[Order]"}, {"id", "id"}, {"Unit Price", "[Unit Price]"}, {"Größe", "Größe"}, {"a]b", "[a]]b]"}};
    for (const auto& [field, written] : names) {
        EXPECT_EQ(criteria.FieldSQL(field), written);
        EXPECT_EQ(criteria.FindField(written), field);
    }
    EXPECT_EQ(criteria.FindField("[ORDER]"), "Order") << "SQL Server names ignore case";
    EXPECT_EQ(criteria.FindField("price"), "");

    TFilterCriteriaItem& item = criteria.Root().AddItem();
    item.Field = "Order";
    item.Value = "5";
    const std::string text = criteria.FilterText();
    EXPECT_EQ(text, "[Order] = 5");
    EXPECT_NO_THROW(context.ParseSelectStatement("select * from t where " + text));
    EXPECT_THROW(context.ParseSelectStatement("select * from t where Order = 5"), EvtSQLError);

    // Typed in the SQL view: shown in the design view whatever the quoting.
    for (const char* filter : {"[Order] = 5", "[order] = 5", "5 = [ORDER]", "\"Order\" = 5"}) {
        SCOPED_TRACE(filter);
        TFilterCriteria back;
        back.SetFields(criteria.Fields());
        ParseFilterIntoCriteria(context, "t", filter, back);
        EXPECT_EQ(back.Outline(), "AND[Order = 5]");
        EXPECT_EQ(back.FilterText(), "[Order] = 5");
    }
}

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
