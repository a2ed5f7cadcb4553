// Condition normalization and the criteria-cell operations of expressions.

#include <gtest/gtest.h>

#include "querybuilder/core/TestDialect.h"
#include "TreeKit.h"
#include "querybuilder/core/vtSQLConditions.h"

using treekit::Kit;
using treekit::Node;

namespace {

// Every test gets its own provider, context, kit and builder, so a setting changed in one test
// does not reach the next. The provider is declared before the context and is therefore destroyed
// after it.
class ConditionsTest : public ::testing::Test {
protected:
    ConditionsTest() : k(&context) { context.SetSyntaxProvider(&provider); }

    // The tree's shape: chains, NOTs and brackets spelled out, leaves as SQL.
    std::string Shape(const TastNode* n) {
        // A missing node becomes the text "nil", so a null result can be compared like any other
        // shape.
        if (!n) return "nil";
        // The chain's name and square brackets keep nesting visible that plain SQL would hide: an
        // And holding a = 1 and an inner And of two gives "And[a = 1, And[b = 2, c = 3]]".
        auto list = [&](const char* name, const TSQLExpressionLogicalCollection& c) {
            std::string s = std::string(name) + "[";
            for (int i = 0; i < c.GetCount(); ++i) s += (i ? ", " : "") + Shape(c.GetItem(i));
            return s + "]";
        };
        if (auto* a = dynamic_cast<const TSQLExpressionAnd*>(n)) return list("And", *a);
        if (auto* o = dynamic_cast<const TSQLExpressionOr*>(n)) return list("Or", *o);
        if (auto* x = dynamic_cast<const TSQLExpressionNot*>(n)) return "Not(" + Shape(x->Operand.Get()) + ")";
        // Curly braces mark a bracket node met by this walk. Round ones in a result come from the
        // SQL of a leaf, as in "(x > 0) <> TRUE".
        if (auto* b = dynamic_cast<const TSQLExpressionBrackets*>(n)) return "{" + Shape(b->Operand.Get()) + "}";
        return BuildNodeSQL(*n, fast);
    }
    // Each call builds a new tree owned by the returned Node, so one comparison can be made
    // several times without sharing nodes.
    Node Eq(const std::string& col, const std::string& num) { return k.Bin(k.Col(col), "=", k.Num(num)); }

    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
    Kit k;
    TSQLBuilderFast fast;
};

}  // namespace

TEST_F(ConditionsTest, NormalizationMatchesTheCanonicalShapes) {
    struct Case {
        const char* want;
        // The tree is built by a function because normalization consumes its input; each row makes
        // its own tree when its turn comes.
        std::function<Node()> make;
        // True sends the row through NormalizeConditionTree instead of NormalizeCondition.
        bool tree = false;
    };
    // Negation moves inward and swaps the chain: NOT over (a = 1 And b = 2) gives an Or of two
    // negated comparisons. Pairs of NOT cancel, so three leave one. A chain placed directly in a
    // chain of its own kind ends up merged into it, while one that stood in brackets loses the
    // brackets but stays a nested chain. An Or inside an And keeps its brackets, since And binds
    // tighter.
    const std::vector<Case> cases = {
        {"a = 1", [&] { return k.Not(k.Br(k.Not(k.Br(Eq("a", "1"))))); }},
        {"Not(a = 1)", [&] { return k.Not(k.Not(k.Not(Eq("a", "1")))); }},
        {"Or[Not(a = 1), Not(b = 2)]", [&] { return k.Not(k.Br(k.And(Eq("a", "1"), Eq("b", "2")))); }},
        {"And[Not(a = 1), Not(b = 2)]", [&] { return k.Not(k.Or(Eq("a", "1"), Eq("b", "2"))); }},
        {"And[x = 0, Not(a = 1), Not(b = 2)]",
         [&] { return k.And(Eq("x", "0"), k.Not(k.Br(k.Or(Eq("a", "1"), Eq("b", "2"))))); }},
        {"And[a = 1, And[b = 2, c = 3]]",
         [&] { return k.Br(k.And(Eq("a", "1"), k.Br(k.And(Eq("b", "2"), Eq("c", "3"))))); }, true},
        {"And[a = 1, {Or[b = 2, c = 3]}]", [&] { return k.And(Eq("a", "1"), k.Br(k.Or(Eq("b", "2"), Eq("c", "3")))); }},
        {"Or[a = 1, Or[b = 2, c = 3]]", [&] { return k.Or(Eq("a", "1"), k.Br(k.Or(Eq("b", "2"), Eq("c", "3")))); }},
        {"And[a = 1, b = 2, c = 3]", [&] { return k.And(Eq("a", "1"), k.And(Eq("b", "2"), Eq("c", "3"))); }},
        {"Or[a = 1, And[b = 2, c = 3, {Or[d = 4, e = 5]}]]",
         [&] {
             // Three kinds of brackets meet here. Those around a single comparison go, those
             // around the And inside the Or go because precedence already groups it, and those
             // around the Or inside the And stay.
             return k.Or(k.Br(Eq("a", "1")),
                         k.Br(k.And(Eq("b", "2"), k.Br(Eq("c", "3")), k.Br(k.Or(Eq("d", "4"), Eq("e", "5"))))));
         }},
        {"a = 1", [&] { return k.Br(Eq("a", "1")); }, true},
        // Double negation inside a chain leaves the operand.
        {"Or[a = 1, b = 2]", [&] { return k.Or(k.Not(k.Not(Eq("a", "1"))), Eq("b", "2")); }},
    };
    for (const Case& c : cases) {
        Node in = c.make();
        Node out = c.tree ? NormalizeConditionTree(std::move(in)) : NormalizeCondition(std::move(in));
        EXPECT_EQ(Shape(out.get()), c.want);
    }
    // Nodes that are neither NOT nor a chain are answered as they are.
    Node plain = Eq("a", "1");
    // The address is taken before the move, because plain gives up its node in the next call.
    // Comparing addresses shows that the very same node comes back, not an equal one.
    TastNode* raw = plain.get();
    EXPECT_EQ(NormalizeCondition(std::move(plain)).get(), raw);
    // Null passes through both functions, so callers may hand over an absent condition.
    EXPECT_EQ(NormalizeCondition(nullptr), nullptr);
    EXPECT_EQ(NormalizeConditionTree(nullptr), nullptr);
    // A chain left without operands is answered as nil.
    EXPECT_EQ(NormalizeCondition(k.And(k.Or(), k.And())), nullptr);
}

TEST_F(ConditionsTest, BooleanComparisonsBecomeTheConditionOrItsNegation) {
    struct Case {
        const char* want;
        std::function<Node()> make;
    };
    // The rewrite needs a condition on the left, the operator = and the bare word TRUE or FALSE in
    // any letter case. A column on the left, the operator <> or the string 'TRUE' leaves the
    // comparison as it was. With FALSE the condition is wrapped in NOT and keeps its own brackets.
    const std::vector<Case> cases = {
        {"{x > 0}", [&] { return k.Bin(k.Br(k.Bin(k.Col("x"), ">", k.Num("0"))), "=", k.Kw("TRUE")); }},
        {"Not({x > 0})", [&] { return k.Bin(k.Br(k.Bin(k.Col("x"), ">", k.Num("0"))), "=", k.Kw("false")); }},
        {"a = TRUE", [&] { return k.Bin(k.Col("a"), "=", k.Kw("TRUE")); }},
        {"(x > 0) <> TRUE", [&] { return k.Bin(k.Br(k.Bin(k.Col("x"), ">", k.Num("0"))), "<>", k.Kw("TRUE")); }},
        {"(x > 0) = 'TRUE'", [&] { return k.Bin(k.Br(k.Bin(k.Col("x"), ">", k.Num("0"))), "=", k.Str("TRUE")); }},
        {"And[Not(x Is Null), Or[Not({Not(y Is Null)})]]",
         [&] {
             // Comparisons are also found below chains, NOT and brackets. Nothing else is
             // simplified on the way: the double negation and the Or with a single operand both
             // remain.
             return k.And(k.Bin(k.IsNull(k.Col("x")), "=", k.Kw("False")),
                          k.Or(k.Not(k.Br(k.Bin(k.IsNull(k.Col("y")), "=", k.Kw("False"))))));
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(Shape(RewriteBooleanComparisons(c.make()).get()), c.want);
    EXPECT_EQ(RewriteBooleanComparisons(nullptr), nullptr);
}

TEST_F(ConditionsTest, HelpersSkipBrackets) {
    Node e = k.Br(k.Br(Eq("a", "1")));
    // The two casts follow the two bracket levels built above, giving the address of the
    // comparison itself to check the helpers against.
    TastNode* inner = static_cast<TSQLExpressionBrackets*>(
                          static_cast<TSQLExpressionBrackets*>(e.get())->Operand.Get())->Operand.Get();
    // This helper only looks through the brackets; e still owns the whole tree afterwards.
    EXPECT_EQ(SkipExpressionBrackets(e.get()), inner);
    EXPECT_EQ(GetBinaryOperator(e.get()), inner);
    // Brackets are skipped here too, but a column lies beneath them, so there is no binary
    // operator to return.
    EXPECT_EQ(GetBinaryOperator(k.Br(k.Col("a")).get()), nullptr);
    EXPECT_EQ(SkipExpressionBrackets(static_cast<TastNode*>(nullptr)), nullptr);
    // Unlike the lookups above, this one takes the tree over and returns ownership of the
    // innermost node. The inner pointer stays valid because unwrapped now holds that node.
    Node unwrapped = UnwrapBrackets(std::move(e));
    EXPECT_EQ(unwrapped.get(), inner);
    EXPECT_EQ(BuildNodeSQL(*unwrapped, fast), "a = 1");
}

TEST_F(ConditionsTest, SameExpressionSQLComparesServerTexts) {
    // Two absent expressions count as the same, one absent and one present as different.
    EXPECT_TRUE(SameExpressionSQL(nullptr, nullptr));
    Node a = k.Bin(k.Col("t.Price"), "+", k.Num("1"));
    EXPECT_FALSE(SameExpressionSQL(a.get(), nullptr));
    // The second tree is built separately, so equality rests on the text and not on node identity.
    EXPECT_TRUE(SameExpressionSQL(a.get(), k.Bin(k.Col("t.Price"), "+", k.Num("1")).get()));
    EXPECT_FALSE(SameExpressionSQL(a.get(), k.Bin(k.Col("t.Price"), "+", k.Num("2")).get()));
    // Two separately parsed copies of one text.
    auto p1 = context.ParseExpression("t.Price * 2 + 1");
    auto p2 = context.ParseExpression("t.Price * 2 + 1");
    EXPECT_TRUE(SameExpressionSQL(p1.get(), p2.get()));
    EXPECT_FALSE(SameExpressionSQL(p1.get(), context.ParseExpression("t.Price * 2 + 2").get()));
    // The server builder's quoting decides: with every name quoted, a name
    // read case-sensitively differs from the folded one.
    context.SQLBuilderServer().SetQuoteIdentifiers(icAll);
    EXPECT_TRUE(SameExpressionSQL(k.Col("price").get(), k.Col("PRICE").get()));
    EXPECT_FALSE(SameExpressionSQL(k.Col("price").get(), k.Col("\"price\"").get()));
}

TEST_F(ConditionsTest, IsConditionByClass) {
    EXPECT_TRUE(IsConditionNode(Eq("a", "1").get()));
    EXPECT_TRUE(IsConditionNode(k.Bin(k.Col("a"), "<>", k.Num("1")).get()));
    // The operator decides for binary nodes: = and <> make a condition, + makes a value.
    EXPECT_FALSE(IsConditionNode(k.Bin(k.Col("a"), "+", k.Num("1")).get()));
    EXPECT_FALSE(IsConditionNode(k.Col("a").get()));
    // Brackets take their answer from what they hold, so brackets without an operand are no
    // condition.
    EXPECT_TRUE(IsConditionNode(k.Br(Eq("a", "1")).get()));
    EXPECT_FALSE(IsConditionNode(k.Br(k.Col("a")).get()));
    EXPECT_FALSE(IsConditionNode(TastNodeBase::New<TSQLExpressionBrackets>(k.ctx()).get()));
    EXPECT_TRUE(IsConditionNode(k.IsNull(k.Col("a")).get()));
    // For NOT, chains and EXISTS the class alone is enough: the NOT is over a plain column, the
    // chain is empty and the EXISTS has nothing set.
    EXPECT_TRUE(IsConditionNode(k.Not(k.Col("a")).get()));
    EXPECT_TRUE(IsConditionNode(k.And().get()));
    EXPECT_TRUE(IsConditionNode(TastNodeBase::New<TSQLExpressionExists>(k.ctx()).get()));
    EXPECT_TRUE(IsConditionNode(k.Between(k.Col("a"), k.Num("1"), k.Num("2")).get()));
    // The "=" given here does not help: a comparison with a subquery is told apart by its class
    // and answered with false.
    auto any = TSQLExpressionOperator::CreateWithTextAndOperand<TSQLExpressionCompWithSubQuery>(k.ctx(), k.Col("a"), "=");
    EXPECT_FALSE(IsConditionNode(any.get()));
    // PostgreSQL's x ISNULL is a condition, as x IS NULL.
    EXPECT_TRUE(IsConditionNode(TastNodeBase::New<TSQLExpressionIsNullOp>(k.ctx()).get()));
}

TEST_F(ConditionsTest, SplittingConditionsForCriteriaCells) {
    // SplitCondition reports the operand through this pointer. It points into the returned cell
    // and owns nothing, so it is good only as long as that cell lives.
    TastNode* operand = nullptr;

    // A boolean column alone: equality with True, about the column.
    Node column = k.Col("Active");
    // Kept before the move to show that the reported operand is the original column node, now
    // sitting inside the new comparison.
    TastNode* col = column.get();
    Node cell = TSQLExpressionItem::SplitCondition(std::move(column), operand);
    EXPECT_EQ(operand, col);
    EXPECT_EQ(BuildNodeSQL(*cell, fast), "Active = True");

    // NOT of it: equality with False, the NOT disappears.
    Node notColumn = k.Not(k.Col("Active"));
    // The call sets operand to a node of the new tree before the assignment frees the old cell, so
    // the pointer does not refer to the freed tree.
    cell = TSQLExpressionItem::SplitCondition(std::move(notColumn), operand);
    EXPECT_EQ(BuildNodeSQL(*cell, fast), "Active = False");
    EXPECT_EQ(BuildNodeSQL(*operand, fast), "Active");
    EXPECT_EQ(dynamic_cast<TSQLExpressionNot*>(cell.get()), nullptr);

    // NOT over a comparison keeps the NOT and reports the left operand.
    cell = TSQLExpressionItem::SplitCondition(k.Not(k.Bin(k.Col("Price"), ">", k.Num("10"))), operand);
    EXPECT_EQ(BuildNodeSQL(*cell, fast), "Not Price > 10");
    EXPECT_EQ(BuildNodeSQL(*operand, fast), "Price");

    // Brackets pass the split inward; a chain splits its first operand.
    cell = TSQLExpressionItem::SplitCondition(k.Br(k.Col("Flag")), operand);
    EXPECT_EQ(BuildNodeSQL(*cell, fast), "(Flag = True)");
    EXPECT_EQ(BuildNodeSQL(*operand, fast), "Flag");
    // Only the first operand is completed with "= True"; b = 2 is already a comparison and stays
    // unchanged.
    cell = TSQLExpressionItem::SplitCondition(k.And(k.Col("Flag"), Eq("b", "2")), operand);
    EXPECT_EQ(BuildNodeSQL(*cell, fast), "Flag = True And b = 2");
    EXPECT_EQ(BuildNodeSQL(*operand, fast), "Flag");
}

TEST_F(ConditionsTest, RemovingAndRestoringTheRowExpression) {
    Node row = k.Col("Price");
    Node cond = k.Bin(k.Col("Price"), ">", k.Num("10"));
    // A borrowed view of the node that cond owns; both operations change that tree in place.
    auto* item = static_cast<TSQLExpressionItem*>(cond.get());
    // An operand that does not match leaves the condition alone. The match goes by content, since
    // row and the left side of cond are separate nodes.
    item->RemoveOperand(k.Col("Cost").get());
    EXPECT_EQ(BuildNodeSQL(*cond, fast), "Price > 10");
    item->RemoveOperand(row.get());
    EXPECT_EQ(BuildNodeSQL(*cond, fast), " > 10");  // the separator before the operator stays
    // Only a bare pointer is passed, so row stays owned by this test and can serve the calls below
    // as well.
    item->RestoreOperand(row.get());
    EXPECT_EQ(BuildNodeSQL(*cond, fast), "Price > 10");

    // A chain passes both operations to every operand, through NOT and brackets.
    Node chain = k.Or(k.Bin(k.Col("Price"), "<", k.Num("1")), k.Not(k.Br(k.Between(k.Col("Price"), k.Num("5"), k.Num("9")))));
    auto* c = static_cast<TSQLExpressionItem*>(chain.get());
    c->RemoveOperand(row.get());
    EXPECT_EQ(BuildNodeSQL(*chain, fast), " < 1 Or Not ( Between 5 And 9)");
    c->RestoreOperand(row.get());
    EXPECT_EQ(BuildNodeSQL(*chain, fast), "Price < 1 Or Not (Price Between 5 And 9)");

    // The right operand of a comparison is filled too when it misses its operand.
    auto nested = TSQLExpressionOperatorBinary::CreateWithOperatorText(k.ctx(), "=");
    nested->Right.Set(TSQLExpressionOperatorBinary::CreateWith(k.ctx(), nullptr, TSQLOperator::CreateWithText(k.ctx(), "+"),
                                                               k.Num("1")));
    nested->RestoreOperand(row.get());
    EXPECT_EQ(BuildNodeSQL(*nested, fast), "Price = Price + 1");
}

TEST_F(ConditionsTest, AbsorbingOperandsWithNegation) {
    auto target = TastNodeBase::New<TSQLExpressionOr>(k.ctx());
    target->Add(Eq("x", "0"));
    Node source = k.And(Eq("a", "1"), Eq("b", "2"));
    auto* from = static_cast<TSQLExpressionLogicalCollection*>(source.get());
    // With true, each operand is wrapped in NOT as it moves over. This is how NOT (a = 1 And b =
    // 2) can join an Or. The source is left empty.
    target->AbsorbOperands(*from, true);
    EXPECT_EQ(from->GetCount(), 0);
    EXPECT_EQ(Shape(target.get()), "Or[x = 0, Not(a = 1), Not(b = 2)]");
    Node more = k.And(Eq("c", "3"));
    target->AbsorbOperands(*static_cast<TSQLExpressionLogicalCollection*>(more.get()), false);
    EXPECT_EQ(Shape(target.get()), "Or[x = 0, Not(a = 1), Not(b = 2), c = 3]");
    // A chain absorbing itself must neither lose nor negate operands; the count of four stands.
    target->AbsorbOperands(*target, true);
    EXPECT_EQ(target->GetCount(), 4);

    // The operand list operations own and free as they say.
    auto list = TastNodeBase::New<TSQLExpressionAnd>(k.ctx());
    // The list grows to a, b and then c, a, b after the insert at 0. Extracting index 1 takes out
    // a = 1 and leaves c, b; replacing index 0 gives d, b.
    list->Add(Eq("a", "1"));
    list->AddItem(Eq("b", "2"));
    list->InsertItem(0, Eq("c", "3"));
    Node taken = list->ExtractItem(1);
    EXPECT_EQ(BuildNodeSQL(*taken, fast), "a = 1");
    list->SetItem(0, Eq("d", "4"));
    EXPECT_EQ(BuildNodeSQL(*list, fast), "d = 4 And b = 2");
    // Two operands remain, so index 5 is out of range and raises an exception.
    EXPECT_THROW(list->GetItem(5), Exception);
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
}
