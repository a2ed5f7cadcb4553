// The test dialect's SELECT grammar: it builds the core's real nodes (the
// shapes the query model relies on), reads criteria cells without their
// left operand, and rejects bad text with the offending token.

#include <gtest/gtest.h>

#include "ModelKit.h"
#include "querybuilder/core/vtTreeDump.h"

namespace {

using namespace modelkit;

// One dense statement reaches many node types at once. Each dynamic_cast checks the concrete
// class, and the ASSERT lines stop the test before a null pointer is dereferenced by the checks
// that follow.
TEST(SelectGrammar, BuildsTheCoresNodes) {
    SampleModel m;
    auto tree = m.Context.ParseSelectStatement(
        "select distinct c.name as n, count(*), o.* from customers c left outer join (orders o cross join order_lines l) "
        "on o.customer_id = c.id where c.id in (1, 2) and c.name like 'A%' group by c.name having sum(o.total) > 1 "
        "order by 2 desc");
    // The pointer is borrowed: tree keeps ownership, so st and everything reached through it is
    // valid only until tree is reassigned.
    auto* st = dynamic_cast<TSQLSelectStatement*>(tree.get());
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(st->GetMemberCount(), 1);
    auto* s = dynamic_cast<TSQLSubQuerySelectExpression*>(st->GetMember(0));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(dynamic_cast<TSQLSubQuerySelectModeDistinct*>(s->SelectMode.Get()));
    ASSERT_EQ(s->SelectList->GetCount(), 3);
    EXPECT_TRUE(dynamic_cast<TSQLSelectItemExpression*>(s->SelectList->GetItem(0)));
    auto* count = dynamic_cast<TSQLSelectItemExpression*>(s->SelectList->GetItem(1));
    ASSERT_NE(count, nullptr);
    auto* agg = dynamic_cast<TSQLExpressionAggregate*>(count->Expression.Get());
    ASSERT_NE(agg, nullptr);
    EXPECT_FALSE(agg->Argument) << "COUNT(*) has no argument";
    EXPECT_TRUE(dynamic_cast<TSQLSelectItemAllTableColumns*>(s->SelectList->GetItem(2)));
    // The parenthesised join counts as one entry, so the list holds customers and the group. A
    // join kind sits on the right-hand item of its join: entry 1 carries the left join, and item 1
    // inside the group carries the cross join.
    ASSERT_EQ(s->From->GetCount(), 2);
    EXPECT_TRUE(dynamic_cast<TSQLJoinKindLeft*>(s->From->GetItem(1)->JoinKind.Get()));
    auto* group = dynamic_cast<TSQLFromGroup*>(s->From->GetItem(1));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(dynamic_cast<TSQLJoinKindCross*>(group->GetItem(1)->JoinKind.Get()));
    auto* where = dynamic_cast<TSQLExpressionAnd*>(s->Where.Get());
    ASSERT_NE(where, nullptr);
    EXPECT_TRUE(dynamic_cast<TSQLExpressionInSet*>(where->GetItem(0)));
    EXPECT_TRUE(dynamic_cast<TSQLExpressionLikeTemplate*>(where->GetItem(1)));
    EXPECT_TRUE(s->GroupBy);
    EXPECT_TRUE(dynamic_cast<TSQLExpressionOperatorBinary*>(s->Having.Get()));
    ASSERT_TRUE(s->OrderBy) << "a lone SELECT owns its ORDER BY";
    EXPECT_TRUE(static_cast<TSQLOrderByItem*>(s->OrderBy->GetItem(0))->Descending);
    EXPECT_FALSE(st->OrderBy);

    // Assigning to tree destroys the first statement, leaving s, group, where and the other
    // pointers above dangling. Only st is fetched again, so the checks below must go through it.
    tree = m.Context.ParseSelectStatement("select 1 union all (select 2 except select 3) order by 1");
    st = static_cast<TSQLSelectStatement*>(tree.get());
    // The brackets keep the EXCEPT pair together as one member, giving two members rather than
    // three. Like a join kind, the set operator and its ALL flag are stored on the right-hand
    // member.
    ASSERT_EQ(st->GetMemberCount(), 2);
    EXPECT_TRUE(st->GetMember(1)->All);
    EXPECT_EQ(st->GetMember(1)->SetOperator, "Union");
    EXPECT_TRUE(dynamic_cast<TSQLSubQueryExpressions*>(st->GetMember(1)));
    EXPECT_TRUE(st->OrderBy) << "after a set operation the ORDER BY is the statement's";
}

TEST(SelectGrammar, CriteriaCellsWithoutTheirLeftOperand) {
    SampleModel m;
    // Written is the operator as the builder spells it, not as typed: "not like" in the input must
    // come back as "Not Like".
    struct Case {
        const char* Text;
        const char* Class;
        const char* Written;
    } cases[] = {{"> 5", "TSQLExpressionOperatorBinary", ">"},
                 {"Like 'a%'", "TSQLExpressionLikeTemplate", "Like"},
                 {"not like 'a%'", "TSQLExpressionLikeTemplate", "Not Like"},
                 {"In (1, 2)", "TSQLExpressionInSet", "In"},
                 {"not between 1 and 2", "TSQLExpressionBetween", "Not Between"},
                 {"is not null", "TSQLExpressionIsNull", "Is Not Null"},
                 {"in (select id from customers)", "TSQLExpressionInSubQuery", "In"}};
    for (const Case& c : cases) {
        // Passing false lets the text begin at the operator; the same text is parsed again below
        // with true and must then yield null rather than a node.
        auto node = m.Context.ParseConditionExpression(c.Text, false, 0);
        ASSERT_NE(node, nullptr) << c.Text;
        EXPECT_STREQ(node->ClassName(), c.Class) << c.Text;
        auto* op = dynamic_cast<TSQLExpressionExpressionItem*>(node.get());
        ASSERT_NE(op, nullptr);
        EXPECT_FALSE(op->Operand) << c.Text;
        EXPECT_NE(BuildNodeSQL(*node, m.Context.SQLBuilderDefault()).find(c.Written), std::string::npos) << c.Text;
        // With full expressions the left operand is required.
        EXPECT_EQ(m.Context.ParseConditionExpression(c.Text, true, 0), nullptr) << c.Text;
    }
}

TEST(SelectGrammar, RejectsBadTextAtTheOffendingToken) {
    SampleModel m;
    // Token is where parsing can no longer continue, or "EOF" when the text runs out first. In
    // "select a b c from t", b is accepted as the alias of a, so c is the first token that does
    // not fit.
    struct Case {
        const char* Text;
        const char* Token;
    } cases[] = {{"select from customers", "from"},
                 {"select a from t where", "EOF"},
                 {"select a from (select b from t", "EOF"},
                 {"select a b c from t", "c"},
                 {"select a from t join u", "EOF"},
                 {"select a from t union", "EOF"},
                 {"select case when a then b from t", "from"}};
    for (const Case& c : cases) {
        try {
            m.Context.ParseSelectStatement(c.Text);
            // Reached only if the parser accepted the text. The failure is non-fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.Text;
        } catch (const EvtSQLError& e) {
            EXPECT_EQ(e.TokenText, c.Token) << c.Text;
        }
    }
}

}  // namespace
