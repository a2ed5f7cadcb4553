// The SQL Server parts of a query, kept by the extenders and written back.
#include <gtest/gtest.h>

#include "querybuilder/core/TreeKit.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mssql/vtMSSQLNodes.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

using treekit::Kit;

// A null extender and one of another class both fail the cast, so either ends the test with an
// exception instead of a null dereference. The reference points into the node and lasts only as
// long as the node keeps that extender.
template <class T>
T& Ext(const TastNode& node) {
    auto* e = dynamic_cast<T*>(node.GetExtender());
    if (!e) throw Exception("no extender");
    return *e;
}

// Uses a new builder on each call, so nothing from an earlier text can leak into the next.
std::string Fast(const TastNode& node) {
    TSQLBuilderFast b;
    return BuildNodeSQL(node, b);
}

// The order of the members matters: the context holds a pointer to the provider and the kit one to
// the context, so each is built after what it points to and destroyed before it.
class MSSQLNodes : public ::testing::Test {
protected:
    MSSQLNodes() { context.SetSyntaxProvider(&provider); }
    TvtMSSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    Kit k{&context};
};

// Top and Into both hang on the select's extender, yet are written in different places: Top after
// Distinct, Into between the list and From.
TEST_F(MSSQLNodes, TopAndIntoStandAroundTheSelectList) {
    auto select = k.Select();
    select->SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeDistinct>(&context));
    select->EnsureSelectList().Add(k.Item(k.Col("a")));
    select->EnsureFrom().Add(k.Table("t"));
    auto& ext = Ext<TMSSQLSubQuerySelectExpressionExtender>(*select);
    auto top = TastNodeBase::New<TSQLSubQueryTopPercent>(&context);
    top->Count.Set(k.Num("10"));
    top->WithTies.Set(TastNodeBase::New<TSQLSubQueryTopWithTies>(&context));
    ext.TopPart.Set(std::move(top));
    auto into = TastNodeBase::New<TSQLQualifiedName>(&context);
    into->AddPart(TastTokenIdentifier::CreateWith(&context, false, "t2"));
    ext.IntoTarget.Set(std::move(into));
    EXPECT_EQ(Fast(*select), "Select Distinct Top 10 Percent With Ties a Into t2 From t");

    // A copy keeps both.
    auto copy = select->CloneAs<TSQLSubQuerySelectExpression>(&context);
    EXPECT_EQ(Fast(*copy), Fast(*select));

    // With neither part set, the extender must add no word and no stray blank.
    auto bare = k.Select();
    bare->EnsureSelectList().Add(k.Item(k.Num("1")));
    EXPECT_EQ(Fast(*bare), "Select 1");
}

TEST_F(MSSQLNodes, GroupByAllWithCubeAndItsCopy) {
    auto group = k.GroupBy(treekit::Vec(k.Col("a"), k.Col("b")));
    auto& ext = Ext<TMSSQLGroupByListExtender>(*group);
    ext.All = 1;
    ext.GroupingMode = TMSSQLGroupByListExtender::gmCube;
    EXPECT_EQ(Fast(*group), "All a, b With Cube");
    auto other = k.GroupBy(treekit::Vec(k.Col("c")));
    // The target starts with column c and no flags. Afterwards it writes a and b with All and
    // Cube, so Assign has to carry the extender's state along with the items.
    other->Assign(*group);
    EXPECT_EQ(Fast(*other), "All a, b With Cube");
    ext.All = 0;
    ext.GroupingMode = TMSSQLGroupByListExtender::gmRollup;
    EXPECT_EQ(Fast(*group), "a, b With Rollup");
    ext.GroupingMode = TMSSQLGroupByListExtender::gmNone;
    EXPECT_EQ(Fast(*group), "a, b");
}

// Compute is kept by the extender of the whole statement, not of the select, which is why it can
// follow Order By.
TEST_F(MSSQLNodes, ComputeFollowsOrderBy) {
    auto select = k.Select();
    select->EnsureSelectList().Add(k.Item(k.Col("a")));
    select->EnsureFrom().Add(k.Table("t"));
    auto statement = k.Statement(std::move(select));
    statement->OrderBy.Set(k.OrderBy(treekit::Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Col("c")))));
    auto compute = TastNodeBase::New<TSQLComputeClause>(&context);
    // The odd casing is deliberate: sum and AVG must come out as Sum and Avg.
    for (const char* f : {"sum", "AVG"}) {
        auto item = TastNodeBase::New<TSQLComputeItem>(&context);
        auto name = TastNodeBase::New<TSQLQualifiedName>(&context);
        name->AddPart(TastTokenIdentifier::CreateWith(&context, false, f));
        item->FunctionName.Set(std::move(name));
        item->Expression.Set(k.Col(f[0] == 's' ? "a" : "b"));
        compute->Add(std::move(item));
    }
    auto by = TastNodeBase::New<TSQLExpressionsList>(&context);
    by->Add(k.Col("c"));
    compute->ByList.Set(std::move(by));
    Ext<TMSSQLSelectStatementExtender>(*statement).Compute.Set(std::move(compute));
    EXPECT_EQ(Fast(*statement), "Select a From t Order By c Compute Sum(a), Avg(b) By c");
}

TEST_F(MSSQLNodes, FullTextTableAndHints) {
    auto source = TastNodeBase::New<TSQLFromFullTextQuery>(&context);
    // The name is cloned so that the source gets a node of its own instead of one belonging to
    // another object.
    source->SetName(TSQLFromObject::CreateNamed(&context, "t")->GetName()->CloneAs<TSQLDatabaseObject>(&context));
    source->FunctionKeyword.Set(TastToken::CreateWithText<TastTokenKeyword>(&context, "ContainsTable"));
    source->SearchText.Set(TastToken::CreateWithText<TastTokenString>(&context, "'word'"));
    source->TopCount.Set(TastToken::CreateWithText<TastTokenNumber>(&context, "10"));
    // No column was set, so a star is written. The expected text has 28 characters, so the cut at
    // 30 would still show a character written after it.
    EXPECT_EQ(Fast(*source).substr(0, 30), "ContainsTable(t,*,'word',10)");
    source->TopCount.Set(nullptr);
    EXPECT_EQ(Fast(*source).substr(0, 25), "ContainsTable(t,*,'word')");

    auto table = k.Table("t", "x");
    // The hints are a flat run of words and signs. Inside it the two calls that pass true are the
    // ones written with a blank before them, giving "With (" and ", ReadPast".
    auto hints = TastNodeBase::New<TastNodeWithList>(&context);
    hints->AddKeyword("With");
    hints->AddSymbol("(", true, 3);
    hints->AddKeyword("NoLock");
    hints->AddSymbol(",");
    hints->AddKeyword("ReadPast", true, 2);
    hints->AddSymbol(")");
    // Hints belong to the table's extender and are written after its alias.
    Ext<TMSSQLFromSourceExtender>(*table).Hints.Set(std::move(hints));
    EXPECT_EQ(Fast(*table), "t x With (NoLock, ReadPast)");
}

TEST_F(MSSQLNodes, FullTextPredicateIsACondition) {
    auto node = context.ParseConditionExpression("Contains(*, 'word')", true, 0);
    ASSERT_TRUE(node);
    auto* item = dynamic_cast<TSQLExpressionFulltextSearchItem*>(node.get());
    ASSERT_TRUE(item);
    // A full-text call stands as a condition without a comparison, unlike a plain column, so the
    // node itself must say that it is one.
    EXPECT_TRUE(item->IsCondition());
}

// A call's DISTINCT or ALL survives copying, for every function.
TEST_F(MSSQLNodes, CallQuantifierSurvivesCopies) {
    // The two calls sit below a plus sign, so the copy must reach the quantifiers of nested nodes,
    // and All must not be lost as a default.
    auto tree = context.ParseExpression("dbo.Agg(Distinct x) + dbo.Agg(All y)");
    auto copy = tree->Clone(&context);
    EXPECT_EQ(Fast(*copy), "dbo.Agg(Distinct x) + dbo.Agg(All y)");
}

}  // namespace
