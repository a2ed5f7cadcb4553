// SQL written by the expression, SELECT and FROM nodes under the builder's
// options, the condition layout, name references and prefix skipping.

#include <gtest/gtest.h>

#include <functional>

#include "querybuilder/core/TestDialect.h"
#include "TreeKit.h"
#include "querybuilder/core/vtStats.h"

using treekit::Kit;
using treekit::Node;
using treekit::Vec;

namespace {

// Capabilities the tests switch per case.
class FlagsProvider : public TestSyntaxProvider {
public:
    // Each override reads its field at the moment of the call, so a test can flip a capability
    // between two writes without installing another provider.
    bool SupportsDatabases() const override { return D; }
    bool SupportsSchemas() const override { return S; }
    bool RequiresInnerKeyword() const override { return Inner; }
    bool RequiresOuterKeyword() const override { return Outer; }
    bool RequiresAsInObjectAlias() const override { return AsObject; }
    bool RequiresAsInExpressionAlias() const override { return AsExpression; }
    bool WritesEmptyFunctionArguments() const override { return EmptyArguments; }
    // By default databases and schemas are supported, no optional keyword is forced and a call
    // without arguments keeps its brackets. GoogleTest builds a new fixture for each test, so a
    // changed flag doesn't reach the next one.
    bool D = true, S = true, Inner = false, Outer = false, AsObject = false, AsExpression = false,
         EmptyArguments = true;
};

class NodeWritersTest : public ::testing::Test {
protected:
    // The context is given the address of the provider member, so later changes to the flags are
    // seen through it.
    NodeWritersTest() : k(&context) { context.SetSyntaxProvider(&provider); }

    // Writes with the shared one-line builder. Options set on it stay in force for the rest of the
    // test, so a test that changes several must set each one it depends on.
    std::string Fast(const TastNode& n) { return BuildNodeSQL(n, fast); }
    std::string Formatted(const TastNode& n) {
        std::string s = BuildNodeSQL(n, formatted);
        // Easier to read expectations with plain line feeds.
        std::string out;
        // Dropping just the carriage returns turns "a\r\nb" into "a\nb"; spaces and indents stay
        // and are compared exactly.
        for (char ch : s)
            if (ch != '\r') out += ch;
        return out;
    }
    // Builds a comparison with a number: Eq("a", "1") writes "a = 1". The number is passed as
    // text.
    Node Eq(const std::string& col, const std::string& num) { return k.Bin(k.Col(col), "=", k.Num(num)); }

    // Order matters here: members are destroyed from last to first, so the provider outlives the
    // context that points at it, and the context exists before the kit that is built on its
    // address.
    FlagsProvider provider;
    TvtBaseSQLContext context;
    Kit k;
    TSQLBuilderFast fast;
    TSQLBuilder formatted;
};

// Wraps an operand in a node of type T and returns the concrete type, so a case can set fields
// such as Negated before the pointer is converted to Node.
template <class T>
std::unique_ptr<T> With(Kit& k, Node operand) {
    return TSQLExpressionExpressionItem::CreateWith<T>(k.ctx(), std::move(operand));
}

// Gives "Select 1" without a From clause, the smallest statement that can fill a subquery slot.
// Each call builds a new one because the slot takes ownership.
std::unique_ptr<TSQLSubSelectStatement> SelectOne(Kit& k) {
    auto s = k.Select();
    s->EnsureSelectList().Add(k.Item(k.Num("1")));
    return k.Sub(std::move(s));
}

}  // namespace

TEST_F(NodeWritersTest, ExpressionNodesWriteTheirShapes) {
    struct Case {
        const char* want;
        std::function<Node()> make;
    };
    // Each case holds a maker and not a finished tree, because nodes are held by move-only
    // pointers and an initializer list can't move its elements out.
    const std::vector<Case> cases = {
        {"a + 1", [&] { return k.Bin(k.Col("a"), "+", k.Num("1")); }},
        {"b * -a", [&] { return k.Bin(k.Col("b"), "*", TSQLExpressionOperator::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
                             k.ctx(), k.Col("a"), "-")); }},
        {"a!", [&] { return TSQLExpressionOperator::CreateWithTextAndOperand<TSQLExpressionOperatorPostfix>(
                             k.ctx(), k.Col("a"), "!"); }},
        {"a Between 1 And 2", [&] { return k.Between(k.Col("a"), k.Num("1"), k.Num("2")); }},
        {"a Not Between 1 And 2", [&] { return k.Between(k.Col("a"), k.Num("1"), k.Num("2"), true); }},
        {"a Is Not Null", [&] { return k.IsNull(k.Col("a"), true); }},
        {"a Not In (1, 2)", [&] { return k.In(k.Col("a"), Vec(k.Num("1"), k.Num("2")), true); }},
        {"a Not Like 'x%' Escape '!'",
         [&] {
             // The kit returns a plain Node, so the cast is needed to reach Escape. The true
             // argument is what puts Not before Like.
             auto l = k.Like(k.Col("a"), k.Str("x%"), true);
             static_cast<TSQLExpressionLikeTemplate*>(l.get())->Escape.Set(k.Str("!"));
             return l;
         }},
        {"a Is Not Distinct From b",
         [&] {
             // Negated adds the Not; the case after this one leaves it at its default and expects
             // "a Is Distinct From b".
             auto d = With<TSQLExpressionIsDistinctFrom>(k, k.Col("a"));
             d->Negated = true;
             d->Other.Set(k.Col("b"));
             return d;
         }},
        {"a Is Distinct From b",
         [&] {
             auto d = With<TSQLExpressionIsDistinctFrom>(k, k.Col("a"));
             d->Other.Set(k.Col("b"));
             return d;
         }},
        {"a Is True", [&] { return With<TSQLExpressionIsTrue>(k, k.Col("a")); }},
        {"a Is Not False",
         [&] {
             auto n = With<TSQLExpressionIsFalse>(k, k.Col("a"));
             n->Negated = true;
             return n;
         }},
        {"a Is Unknown", [&] { return With<TSQLExpressionIsUnknown>(k, k.Col("a")); }},
        {"a Is NaN", [&] { return With<TSQLExpressionIsNaN>(k, k.Col("a")); }},
        {"a Is Empty", [&] { return With<TSQLExpressionIsEmpty>(k, k.Col("a")); }},
        {"a Is Of Type (t1, t2)",
         [&] {
             auto n = With<TSQLExpressionIsOfType>(k, k.Col("a"));
             n->TypeWord = true;
             // The list node has to be put into Types first, because the two calls below go
             // through that pointer.
             n->Types.Set(TastNodeBase::New<TastNodeWithList>(k.ctx()));
             n->Types->AddIdentifier("t1");
             n->Types->AddIdentifier("t2");
             return n;
         }},
        {"a IsNull", [&] { return With<TSQLExpressionIsNullOp>(k, k.Col("a")); }},
        {"a NotNull", [&] { return With<TSQLExpressionNotNull>(k, k.Col("a")); }},
        {"Cast(a As Integer)", [&] { return k.Cast(k.Col("a"), "Integer"); }},
        {"a::Integer",
         [&] {
             // The cast operator holds the same operand and target type as Cast but writes them as
             // operand, two colons, type.
             auto c = With<TSQLExpressionCastOperator>(k, k.Col("a"));
             auto t = TastNodeBase::New<TSQLTypeStandard>(k.ctx());
             t->EnsureTokens().AddKeyword("Integer");
             c->TargetType.Set(std::move(t));
             return c;
         }},
        {"Convert(varchar(10),a,112)",
         [&] {
             // Convert puts the type before the operand and writes its commas without a space,
             // unlike the "f(1, 2)" of an ordinary call. Style becomes the third argument.
             auto c = With<TSQLExpressionConvert>(k, k.Col("a"));
             auto t = TastNodeBase::New<TSQLTypeStandard>(k.ctx());
             // EnsureTokens creates the token list that the next lines reach through Tokens. The
             // four tokens varchar, (, 10 and ) come out joined as "varchar(10)".
             t->EnsureTokens().AddKeyword("varchar");
             t->Tokens->AddSymbol("(");
             t->Tokens->AddNumber("10");
             t->Tokens->AddSymbol(")");
             c->TargetType.Set(std::move(t));
             c->Style.Set(k.Num("112"));
             return c;
         }},
        {"Cast(a As dbo.money2)",
         [&] {
             auto c = With<TSQLExpressionCast>(k, k.Col("a"));
             // A user type carries a qualified name that the context parses, where a standard type
             // carries loose tokens.
             auto t = TastNodeBase::New<TSQLTypeUser>(k.ctx());
             t->Name.Set(context.ParseQualifiedName("dbo.money2"));
             c->TargetType.Set(std::move(t));
             return c;
         }},
        {"SubString(a From 2 For 3)",
         [&] {
             // The arguments are told apart by position: the first is the source, the second
             // follows From and the third follows For.
             auto f = TastNodeBase::New<TSQLExpressionFunctionSubString>(k.ctx());
             f->EnsureArguments().Add(k.Col("a"));
             f->Arguments->Add(k.Num("2"));
             f->Arguments->Add(k.Num("3"));
             return f;
         }},
        {"SubString(a From )",
         [&] {
             auto f = TastNodeBase::New<TSQLExpressionFunctionSubString>(k.ctx());
             // With the source alone, From is still written with nothing after it, while For
             // disappears together with its argument.
             f->EnsureArguments().Add(k.Col("a"));
             return f;
         }},
        {"Count(*)", [&] { return k.Agg("Count", nullptr); }},
        {"Count(Distinct a)", [&] { return k.Agg("Count", k.Col("a"), 1); }},
        {"Sum(Unique a)", [&] { return k.Agg("Sum", k.Col("a"), 2); }},
        {"Sum(a)", [&] { return k.Agg("Sum", k.Col("a"), 0); }},
        {"dbo.myagg(a)", [&] { return k.Agg("dbo.myagg", k.Col("a")); }},
        {"f(1, 2)", [&] { return k.Func("f", Vec(k.Num("1"), k.Num("2"))); }},
        {"f()", [&] { return k.Func("f", {}); }},
        {"a.b.*", [&] { return With<TSQLExpressionFieldSelection>(k, k.Col("a.b")); }},
        {"(a).x",
         [&] {
             // The explicit brackets stay in the output as "(a).x". The case before this one sets
             // no Field, and there the selection writes a star.
             auto s = With<TSQLExpressionFieldSelection>(k, k.Br(k.Col("a")));
             s->Field.Set(TastTokenIdentifier::CreateFromText(k.ctx(), "x"));
             return s;
         }},
        {"Case a When 1 Then 'x' Else 'y' End",
         [&] {
             // The pairs hold move-only nodes, so they are added with emplace_back; a braced list
             // would have to copy them.
             std::vector<std::pair<Node, Node>> b;
             b.emplace_back(k.Num("1"), k.Str("x"));
             return k.Case(k.Col("a"), std::move(b), k.Str("y"));
         }},
        {"Exists(Select 1)", [&] { return k.Exists(SelectOne(k)); }},
        {"Singular(Select 1)",
         [&] {
             auto s = TastNodeBase::New<TSQLExpressionSingular>(k.ctx());
             s->SubQuery.Set(SelectOne(k));
             return s;
         }},
        {"(Select 1)", [&] { return k.Scalar(SelectOne(k)); }},
        {"a In (Select 1)", [&] { return k.InSub(k.Col("a"), SelectOne(k)); }},
        {"a > Any(Select 1)",
         [&] {
             // The operator text and left operand are given at creation; Quantifier then chooses
             // the word written before the subquery.
             auto c = TSQLExpressionOperator::CreateWithTextAndOperand<TSQLExpressionCompWithSubQuery>(k.ctx(), k.Col("a"), ">");
             c->Quantifier = TSQLExpressionCompWithSet::qAny;
             c->SubQuery.Set(SelectOne(k));
             return c;
         }},
        {"a = Some(1, 2)",
         [&] {
             auto c = TSQLExpressionOperator::CreateWithTextAndOperand<TSQLExpressionCompWithSetSetOfExpressions>(
                 k.ctx(), k.Col("a"), "=");
             c->Quantifier = TSQLExpressionCompWithSet::qSome;
             c->EnsureSetValues().Add(k.Num("1"));
             c->SetValues->Add(k.Num("2"));
             return c;
         }},
        {"a <> All(b)",
         [&] {
             auto c = TSQLExpressionOperator::CreateWithTextAndOperand<TSQLExpressionCompWithSetExpression>(
                 k.ctx(), k.Col("a"), "<>");
             // Quantifier is not set here, so the expected All also pins down its default.
             c->SetExpression.Set(k.Col("b"));
             return c;
         }},
        {"(a,b) Overlaps (c,d)",
         [&] {
             // The node is created with an operand like its siblings but writes only the four
             // fields below; the text "ignored" must not show up in the result.
             auto o = With<TSQLExpressionOverlaps>(k, k.Col("ignored"));
             o->First1.Set(k.Col("a"));
             o->First2.Set(k.Col("b"));
             o->Second1.Set(k.Col("c"));
             o->Second2.Set(k.Col("d"));
             return o;
         }},
        {"(1, 2)",
         [&] {
             auto l = TastNodeBase::New<TSQLExpressionExpressionsList>(k.ctx());
             l->EnsureExpressions().Add(k.Num("1"));
             l->Expressions->Add(k.Num("2"));
             return l;
         }},
        {":p",
         [&] {
             auto p = TSQLExpressionParameter::Create(k.ctx());
             // Prefix and name are separate tokens that are written without a space between them.
             p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(k.ctx(), ":"));
             p->Name.Set(TastTokenIdentifier::CreateFromText(k.ctx(), "p"));
             return p;
         }},
        {"Date '2020-01-02'",
         [&] {
             auto c = TastNodeBase::New<TSQLExpressionConstant>(k.ctx());
             // The keyword and the literal are two tokens with a space between them. The literal
             // is passed with its quotes already in place.
             c->AddKeyword("Date");
             c->AddString("'2020-01-02'", true);
             return c;
         }},
        {"Not a", [&] { return k.Not(k.Col("a")); }},
        {"a = 1 And b = 2 Or c = 3", [&] { return k.Or(k.And(Eq("a", "1"), Eq("b", "2")), Eq("c", "3")); }},
        {"(a = 1 Or b = 2) And c = 3", [&] { return k.And(k.Br(k.Or(Eq("a", "1"), Eq("b", "2"))), Eq("c", "3")); }},
    };
    for (const Case& c : cases) {
        // The tree is made anew for each case and written twice, once directly and once through a
        // clone, so a field that is added to a node but not copied shows up here.
        Node n = c.make();
        EXPECT_EQ(Fast(*n), c.want);
        // Assign copies the plain values too: the clone writes the same.
        EXPECT_EQ(Fast(*n->Clone(&context)), c.want);
    }
}

// A keyword format touches keywords only: the column Amount keeps its spelling in all three
// results.
TEST_F(NodeWritersTest, KeywordFormatsAndSeparatorKinds) {
    auto tree = k.Not(k.Between(k.Col("Amount"), k.Num("1"), k.Num("2"), true));
    const std::vector<std::pair<TvtKeywordFormat, const char*>> cases = {
        {akfFirstUpper, "Not Amount Not Between 1 And 2"},
        {akfUpperCase, "NOT Amount NOT BETWEEN 1 AND 2"},
        {akfLowerCase, "not Amount not between 1 and 2"},
    };
    for (auto& [format, want] : cases) {
        // The builder is changed and the tree is not, so one tree serves every format.
        fast.SetKeywordFormat(format);
        EXPECT_EQ(Fast(*tree), want);
    }
    // Operator words are symbols: written as stored, whatever the case.
    fast.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(Fast(*k.Bin(k.Col("a"), "like", k.Str("x"))), "a like 'x'");
    // The piped builder breaks at the separator kinds: OR (kind 0) before AND (kind 1).
    TSQLBuilderPiped piped;
    // On one line the condition takes 49 characters, over the margin of 30. Broken after Or, the
    // lines take 25 and 23, so both fit and neither And needs a break.
    piped.SetRightMargin(30);
    auto cond = k.Or(k.And(Eq("alpha", "1"), Eq("beta", "2")), k.And(Eq("gamma", "3"), Eq("delta", "4")));
    // This goes past the Formatted helper, so the carriage return is still in the expected text.
    EXPECT_EQ(BuildNodeSQL(*cond, piped), "alpha = 1 And beta = 2 Or\r\ngamma = 3 And delta = 4");
}

// One tree is written under three layouts. The format changes add up, so the order of the blocks
// below is part of the test.
TEST_F(NodeWritersTest, SelectLayoutFollowsTheSelectFormat) {
    auto s = k.Select();
    s->SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeDistinct>(k.ctx()));
    s->EnsureSelectList().Add(k.Item(k.Col("a"), "x"));
    s->SelectList->Add(k.Item(k.Col("b")));
    s->EnsureFrom().Add(k.Table("t"));
    s->Where.Set(k.Or(Eq("a", "1"), Eq("b", "2")));
    s->GroupBy.Set(k.GroupBy(Vec(k.Col("a"), k.Col("b"))));
    s->Having.Set(k.Bin(k.Agg("Count", nullptr), ">", k.Num("1")));
    // In the first item true asks for Desc and 2 for Nulls Last; the second item leaves both at
    // their defaults and writes the column alone.
    s->OrderBy.Set(k.OrderBy(Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Col("a"), true, 2), k.By(k.Col("b")))));
    auto st = k.Statement(std::move(s));

    // The default layout starts each main part on its own line, keeps lists on one line and breaks
    // the Where condition after Or with an indent of two.
    EXPECT_EQ(Formatted(*st),
              "Select Distinct a As x, b\n"
              "From t\n"
              "Where a = 1 Or\n"
              "  b = 2\n"
              "Group By a, b\n"
              "Having Count(*) > 1\n"
              "Order By a Desc Nulls Last, b");

    // This is a reference into the builder, so each setter below takes effect at the next write. A
    // copy would change nothing.
    TSQLBuilderSelectFormat& f = formatted.MainQueryFormat();
    f.SetMainPartsFromNewLine(false);
    // Keeping the main parts on one line does not cover breaks inside the condition; without this
    // line the Where would still break after Or.
    f.WhereFormat.SetNewLineAfter(nlNone);
    EXPECT_EQ(Formatted(*st),
              "Select Distinct a As x, b From t Where a = 1 Or b = 2 Group By a, b Having Count(*) > 1 "
              "Order By a Desc Nulls Last, b");

    // Now each part keyword stands alone on its line, with its content indented by four. Distinct
    // stays beside Select, since it belongs to the keyword line and not to the list.
    f.SetMainPartsFromNewLine(true);
    f.SetNewLineAfterPartKeywords(true);
    f.SetIndentInPart(4);
    f.SelectListFormat.SetNewLineAfterItem(true);
    f.GroupByFormat.SetNewLineAfterItem(true);
    f.OrderByFormat.SetNewLineAfterItem(true);
    // Turns the break after Or back on. Both comparisons then stand at the part's indent of four,
    // with no extra step for the second line.
    f.WhereFormat.SetNewLineAfter(nlAllLogical);
    EXPECT_EQ(Formatted(*st),
              "Select Distinct\n"
              "    a As x,\n"
              "    b\n"
              "From\n"
              "    t\n"
              "Where\n"
              "    a = 1 Or\n"
              "    b = 2\n"
              "Group By\n"
              "    a,\n"
              "    b\n"
              "Having\n"
              "    Count(*) > 1\n"
              "Order By\n"
              "    a Desc Nulls Last,\n"
              "    b");
}

TEST_F(NodeWritersTest, SelectItemsAliasesAndTheAsRule) {
    // This alias kind puts the name first, so alias x on column a gives "x = a" with no As
    // involved.
    auto equals = TastNodeBase::New<TSQLSelectItemExpression>(k.ctx());
    equals->Expression.Set(k.Col("a"));
    equals->Alias.Set(TastNodeBase::New<TSQLAliasEqualsExpression>(k.ctx()));
    equals->Alias->Name.Set(TastTokenIdentifier::CreateFromText(k.ctx(), "x"));
    EXPECT_EQ(Fast(*equals), "x = a");

    auto parsedWithoutAs = k.Item(k.Col("a"), "x");
    // Zero marks an alias that was read without As. The second item keeps the default, which
    // writes As when the option is skDontCare.
    static_cast<TSQLAliasExpressionAlias*>(parsedWithoutAs->Alias.Get())->AsWritten = 0;
    auto parsedWithAs = k.Item(k.Col("a"), "x");
    struct Case {
        TvtSkipKeywordMode mode;
        bool required;
        const char* without;
        const char* with;
    };
    // skDontCare follows what the alias records, skSkipIfPossible drops As and skPrintAlways
    // writes it. The last row shows that a dialect's requirement overrules skipping, even for the
    // alias read without As.
    for (const Case& c : {Case{skDontCare, false, "a x", "a As x"}, Case{skSkipIfPossible, false, "a x", "a x"},
                          Case{skPrintAlways, false, "a As x", "a As x"}, Case{skSkipIfPossible, true, "a As x", "a As x"}}) {
        fast.SetAsKeywordInExpressionAlias(c.mode);
        provider.AsExpression = c.required;
        EXPECT_EQ(Fast(*parsedWithoutAs), c.without) << c.mode << c.required;
        EXPECT_EQ(Fast(*parsedWithAs), c.with) << c.mode << c.required;
    }
}

// A member's set operator is written in front of it, joining it to the member before, so the first
// member has no place for one.
TEST_F(NodeWritersTest, UnionChainsGroupsAndOrderBy) {
    // Returns a new SELECT on each call, because AddMember takes ownership of what it is given.
    auto member = [&](const char* table) {
        auto s = k.Select();
        s->EnsureSelectList().Add(k.Item(k.Col("a")));
        s->EnsureFrom().Add(k.Table(table));
        return s;
    };
    auto st = TastNodeBase::New<TSQLSelectStatement>(k.ctx());
    auto first = member("t1");
    first->SetOperator = "Minus";  // never written for the first member
    // All is ignored on the first member as well; the expected text begins directly with Select.
    first->All = true;
    st->AddMember(std::move(first));
    auto second = member("t2");
    // SetOperator is left at its default here, which writes Union; All adds the second word.
    second->All = true;
    st->AddMember(std::move(second));
    // A group is itself a member: it has its own operator, Except, and writes its members in
    // brackets behind it.
    auto group = TSQLSubQueryExpressions::Create(k.ctx());
    group->SetOperator = "Except";
    group->AddMember(member("t3"));
    auto last = member("t4");
    last->SetOperator = "Intersect";
    // This order belongs to the member t4 and so ends up inside the group's brackets. The one set
    // on the statement below follows the closing bracket.
    last->OrderBy.Set(k.OrderBy(Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Col("a")))));
    group->AddMember(std::move(last));
    st->AddMember(std::move(group));
    st->OrderBy.Set(k.OrderBy(Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Num("1"), true))));

    EXPECT_EQ(Fast(*st),
              "Select a From t1 Union All Select a From t2 Except (Select a From t3 Intersect Select a From t4 "
              "Order By a) Order By 1 Desc");
    EXPECT_EQ(Formatted(*st),
              "Select a\nFrom t1\nUnion All\nSelect a\nFrom t2\nExcept\n(Select a\nFrom t3\nIntersect\n"
              "Select a\nFrom t4\nOrder By a)\nOrder By 1 Desc");
    // The operator text of a member includes All. Index 1 is t2, since counting starts at 0.
    EXPECT_EQ(st->GetMember(1)->GetOperatorSQL(fast), "Union All");

    // Member list operations.
    EXPECT_EQ(st->GetMemberCount(), 3);
    // Extraction takes the group out of the statement and hands over ownership; taken keeps it
    // alive for the lookup two lines below.
    auto taken = st->ExtractMemberAt(2);
    EXPECT_EQ(st->GetMemberCount(), 2);
    // The group is no longer a member, so asking for it by pointer yields null and leaves the list
    // alone.
    EXPECT_EQ(st->ExtractMember(taken.get()), nullptr);
    st->RemoveMember(st->GetMember(1));
    // After t2 is removed only t1 is left. The statement's own Order By is not tied to a member
    // and stays.
    EXPECT_EQ(Fast(*st), "Select a From t1 Order By 1 Desc");
}

TEST_F(NodeWritersTest, WithClauseItemsStartOnNewLines) {
    auto with = TastNodeBase::New<TSQLWithClause>(k.ctx());
    with->Modifier.Set(TastToken::CreateWithText<TastTokenKeyword>(k.ctx(), "Recursive"));
    for (const char* name : {"x", "y"}) {
        auto item = TastNodeBase::New<TSQLWithClauseItem>(k.ctx());
        item->Name.Set(TastTokenIdentifier::CreateFromText(k.ctx(), name));
        item->Statement.Set(SelectOne(k));
        // Only y gets a column list, so x shows that no empty brackets are written without one.
        if (std::string(name) == "y") {
            item->ColumnAliases.Set(TastNodeBase::New<TastAliasExpressionsList>(k.ctx()));
            item->ColumnAliases->AddAlias("c1");
            item->ColumnAliases->AddAlias("c2");
        }
        with->Add(std::move(item));
    }
    auto s = k.Select();
    s->EnsureSelectList().Add(k.Star());
    s->EnsureFrom().Add(k.Table("x"));
    auto st = k.Statement(std::move(s));
    st->WithClause.Set(std::move(with));
    // The first item stays on the line of With and later ones start a new line indented by two;
    // the main Select then goes back to the margin.
    EXPECT_EQ(Formatted(*st), "With Recursive x As (Select 1),\n  y(c1, c2) As (Select 1)\nSelect *\nFrom x");
    EXPECT_EQ(Fast(*st), "With Recursive x As (Select 1), y(c1, c2) As (Select 1) Select * From x");
}

// These nodes are written directly, without a statement around them, so the expected text is the
// clause alone.
TEST_F(NodeWritersTest, DialectPartsTopFirstSkipLimitOffset) {
    auto top = TastNodeBase::New<TSQLSubQueryTopRows>(k.ctx());
    top->Count.Set(k.Num("10"));
    EXPECT_EQ(Fast(*top), "Top 10");
    // The same node is extended step by step, which shows that the optional parts are left out
    // until they are set.
    top->StartAt.Set(k.Num("5"));
    top->WithTies.Set(TastNodeBase::New<TSQLSubQueryTopWithTies>(k.ctx()));
    EXPECT_EQ(Fast(*top), "Top 10 Starting At 5 With Ties");

    auto percent = TastNodeBase::New<TSQLSubQueryTopPercent>(k.ctx());
    percent->Count.Set(k.Num("10"));
    // A start position on the percent form does not reach the output.
    percent->StartAt.Set(k.Num("5"));
    EXPECT_EQ(Fast(*percent), "Top 10 Percent");

    auto first = TastNodeBase::New<TSQLSubQueryFirstSkipClause>(k.ctx());
    // With no counts the keyword stands alone. A Skip on its own changes nothing; it appears only
    // once First has a count, giving "First 2 Skip 3".
    EXPECT_EQ(Fast(*first), "First");
    first->Skip.Set(k.Num("3"));
    EXPECT_EQ(Fast(*first), "First");
    first->First.Set(k.Num("2"));
    EXPECT_EQ(Fast(*first), "First 2 Skip 3");

    auto limit = TastNodeBase::New<TSQLLimit>(k.ctx());
    limit->Count = 5;
    EXPECT_EQ(Fast(*limit), "Limit 5");
    // Both forms hold the same two numbers, 10 and 5, but this one writes the offset first as "10,
    // 5" and the next one writes the count first as "Limit 5 Offset 10".
    auto offsetLimit = TastNodeBase::New<TSQLOffsetLimit>(k.ctx());
    offsetLimit->Offset = 10;
    offsetLimit->Count = 5;
    EXPECT_EQ(Fast(*offsetLimit), "Limit 10, 5");
    auto limitOffset = TastNodeBase::New<TSQLLimitOffset>(k.ctx());
    limitOffset->Offset = 10;
    limitOffset->Count = 5;
    EXPECT_EQ(Fast(*limitOffset), "Limit 5 Offset 10");
    EXPECT_EQ(Fast(*limitOffset->Clone(&context)), "Limit 5 Offset 10");
    // The largest count a server takes stays exact, through a copy too.
    limitOffset->Count = UINT64_MAX;
    // This is 2 to the power of 64 minus 1; it would be altered by a pass through a signed 64-bit
    // integer or a double.
    EXPECT_EQ(Fast(*limitOffset->Clone(&context)), "Limit 18446744073709551615 Offset 10");
    auto offset = TastNodeBase::New<TSQLOffset>(k.ctx());
    offset->Offset = 7;
    EXPECT_EQ(Fast(*offset), "Offset 7");

    auto siblings = k.OrderBy(Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Col("a"))));
    siblings->Siblings = true;
    std::string text;
    // WriteKeywords is called here without BuildNodeSQL, so the builder is emptied first to keep
    // text from earlier writes out of the result.
    fast.Reset();
    siblings->WriteKeywords(fast);
    EXPECT_EQ(fast.GetText(), "Order Siblings By");
}

// Three things decide about Inner and Outer: the dialect's requirement, which wins, then the
// builder's option, then what the join node records if the option is skDontCare.
TEST_F(NodeWritersTest, JoinKeywordRules) {
    struct Case {
        std::function<std::unique_ptr<TSQLJoinKind>()> kind;
        TvtSkipKeywordMode inner, outer;
        bool requiresInner, requiresOuter;
        const char* want;
    };
    // A join made by the kit has no flags changed. Under skDontCare the inner one writes Inner,
    // while the left one further down omits Outer.
    auto designerInner = [&] { return k.Join<TSQLJoinKindInner>(); };
    auto parsedInnerWithout = [&] {
        auto j = TSQLJoinKindInner::Create(k.ctx());
        // Stands for a join read from text that said just Join; skDontCare then keeps it short.
        j->InnerWritten = false;
        return std::unique_ptr<TSQLJoinKind>(std::move(j));
    };
    auto designerLeft = [&] { return k.Join<TSQLJoinKindLeft>(); };
    auto parsedLeftOuter = [&] {
        auto j = TastNodeBase::New<TSQLJoinKindLeft>(k.ctx());
        // Stands for text that spelled out Left Outer Join. The word is kept until the option asks
        // to skip it, and even then if the dialect needs it.
        j->OuterWritten = true;
        return std::unique_ptr<TSQLJoinKind>(std::move(j));
    };
    // Example: designerInner with skSkipIfPossible gives "a Join b", yet with requiresInner set it
    // goes back to "a Inner Join b".
    const std::vector<Case> cases = {
        {designerInner, skDontCare, skDontCare, false, false, "a Inner Join b On a.x = b.x"},
        {designerInner, skSkipIfPossible, skDontCare, false, false, "a Join b On a.x = b.x"},
        {designerInner, skSkipIfPossible, skDontCare, true, false, "a Inner Join b On a.x = b.x"},
        {parsedInnerWithout, skDontCare, skDontCare, false, false, "a Join b On a.x = b.x"},
        {parsedInnerWithout, skPrintAlways, skDontCare, false, false, "a Inner Join b On a.x = b.x"},
        {designerLeft, skDontCare, skDontCare, false, false, "a Left Join b On a.x = b.x"},
        {designerLeft, skDontCare, skPrintAlways, false, false, "a Left Outer Join b On a.x = b.x"},
        {designerLeft, skDontCare, skDontCare, false, true, "a Left Outer Join b On a.x = b.x"},
        {parsedLeftOuter, skDontCare, skDontCare, false, false, "a Left Outer Join b On a.x = b.x"},
        {parsedLeftOuter, skDontCare, skSkipIfPossible, false, false, "a Left Join b On a.x = b.x"},
        {parsedLeftOuter, skDontCare, skSkipIfPossible, false, true, "a Left Outer Join b On a.x = b.x"},
        {[&] { return k.Join<TSQLJoinKindRight>(); }, skDontCare, skDontCare, false, false, "a Right Join b On a.x = b.x"},
        {[&] { return k.Join<TSQLJoinKindFull>(); }, skDontCare, skPrintAlways, false, false,
         "a Full Outer Join b On a.x = b.x"},
        {[&] { return k.Join<TSQLJoinKindCross>(); }, skDontCare, skDontCare, false, false, "a Cross Join b On a.x = b.x"},
    };
    for (const Case& c : cases) {
        // The clause is rebuilt for each case because AddJoined takes over the join kind, so a
        // kind can't be used twice.
        auto from = TastNodeBase::New<TSQLFromClause>(k.ctx());
        from->Add(k.Table("a"));
        from->AddJoined(k.Table("b"), c.kind(), k.Bin(k.Col("a.x"), "=", k.Col("b.x")));
        // All four settings are assigned in each round, so no case depends on the one before it.
        fast.SetInnerKeywordInLinks(c.inner);
        fast.SetOuterKeywordInLinks(c.outer);
        provider.Inner = c.requiresInner;
        provider.Outer = c.requiresOuter;
        EXPECT_EQ(Fast(*from), c.want);
    }
    // A full join counts as right outer too, while a left join counts only as left outer.
    EXPECT_TRUE(TastNodeBase::New<TSQLJoinKindFull>(k.ctx())->IsRightOuter());
    EXPECT_TRUE(TastNodeBase::New<TSQLJoinKindLeft>(k.ctx())->IsLeftOuter());
    EXPECT_FALSE(TastNodeBase::New<TSQLJoinKindLeft>(k.ctx())->IsRightOuter());
}

TEST_F(NodeWritersTest, FromClauseLayoutAndObjectAliases) {
    // Groups write their content in brackets. Sources put in with Add are separated by commas,
    // those put in with AddJoined by join keywords.
    auto from = TSQLFromGroup::Create(k.ctx());
    from->Add(k.Table("a", "x"));
    from->Add(k.Table("b"));
    auto inner = TSQLFromGroup::Create(k.ctx());
    inner->Add(k.Table("c"));
    inner->AddJoined(k.Table("d"), k.Join<TSQLJoinKindLeft>(), k.Bin(k.Col("c.i"), "=", k.Col("d.i")));
    // The inner group is complete before it is moved here; afterwards the variable is empty and
    // must not be used.
    from->AddJoined(std::move(inner), k.Join<TSQLJoinKindInner>(), k.And(Eq("b.i", "1"), Eq("c.i", "2")));
    auto s = k.Select();
    s->EnsureSelectList().Add(k.Star());
    auto clause = TastNodeBase::New<TSQLFromClause>(k.ctx());
    clause->Add(std::move(from));
    s->From.Set(std::move(clause));
    auto st = k.Statement(std::move(s));
    // By default the line breaks after the comma and after the Join keyword, so a joined source
    // starts its own line while its On condition stays behind it.
    EXPECT_EQ(Formatted(*st),
              "Select *\nFrom (a x,\n    b Inner Join\n    (c Left Join\n      d On c.i = d.i) On b.i = 1 And c.i = 2)");

    TSQLBuilderFromClauseFormat& F = formatted.MainQueryFormat().FromClauseFormat;
    // Moving the break from after Join to after the datasource makes "Inner Join" and "Left Join"
    // start their lines.
    F.SetNewLineAfterJoin(false);
    F.SetNewLineAfterDatasource(true);
    EXPECT_EQ(Formatted(*st),
              "Select *\nFrom (a x,\n    b\n    Inner Join (c\n      Left Join d On c.i = d.i) On b.i = 1 And c.i = 2)");
    // With both breaks off the clause stays on one line, so the only break left comes from the
    // join condition's own setting, after And.
    F.SetNewLineAfterDatasource(false);
    F.JoinConditionFormat().SetNewLineAfter(nlAllLogical);
    EXPECT_EQ(Formatted(*st),
              "Select *\nFrom (a x, b Inner Join (c Left Join d On c.i = d.i) On b.i = 1 And\n      c.i = 2)");

    // AS before an object alias.
    auto t = k.Table("t", "x");
    // With the option still at its default, the alias itself decides, and 1 makes it write As.
    static_cast<TSQLFromSource*>(t.get())->Alias->AsWritten = 1;
    EXPECT_EQ(Fast(*t), "t As x");
    // The option overrules what the alias records; two lines further the dialect's requirement
    // overrules the option in turn.
    fast.SetAsKeywordInObjectAlias(skSkipIfPossible);
    EXPECT_EQ(Fast(*t), "t x");
    provider.AsObject = true;
    EXPECT_EQ(Fast(*t), "t As x");
}

TEST_F(NodeWritersTest, DerivedTablesFunctionsAndNodeLists) {
    auto derived = TastNodeBase::New<TSQLFromQuery>(k.ctx());
    derived->Statement.Set(SelectOne(k));
    // The column is bound to the source by plain pointer, so the derived table has to stay alive
    // as long as the column is written.
    TSQLFromSource* d = derived.get();
    auto column = k.Bound(d, "a");
    EXPECT_EQ(Fast(*derived), "(Select 1)");
    EXPECT_EQ(Fast(*column), "a");  // no alias: nothing to qualify with
    // Only the source is changed, yet the column's text turns from "a" into "q.a", because a bound
    // column asks its source for the prefix at each write.
    derived->SetAliasText("q");
    derived->ColumnAliases.Set(TastNodeBase::New<TastAliasExpressionsList>(k.ctx()));
    derived->ColumnAliases->AddAlias("a");
    EXPECT_EQ(Fast(*derived), "(Select 1) q(a)");
    EXPECT_EQ(Fast(*column), "q.a");

    auto fn = TastNodeBase::New<TSQLFromFunction>(k.ctx());
    auto name = TastNodeBase::New<TSQLDatabaseObject>(k.ctx());
    name->AddPartText("fn");
    fn->SetName(std::move(name));
    EXPECT_EQ(Fast(*fn), "fn()");
    // The provider flag decides only about an empty argument list. The call with two arguments
    // below keeps its brackets although the flag is still off.
    provider.EmptyArguments = false;
    EXPECT_EQ(Fast(*fn), "fn");
    fn->EnsureArguments().Add(k.Num("1"));
    fn->Arguments->Add(k.Num("2"));
    EXPECT_EQ(Fast(*fn), "fn(1, 2)");
    // The name can be had without the arguments, while GetObjectSQL includes them.
    EXPECT_EQ(fn->GetFunctionNameSQL(fast), "fn");
    EXPECT_EQ(fn->GetObjectSQL(fast), "fn(1, 2)");

    auto nodes = TastNodeBase::New<TSQLFromNodesList>(k.ctx());
    // EnsureNode creates the token node that the next lines reach through Node. The tokens come
    // out in the order they were added, followed by the alias.
    nodes->EnsureNode().AddKeyword("Unnest");
    nodes->Node->AddSymbol("(");
    nodes->Node->AddIdentifier("arr");
    nodes->Node->AddSymbol(")");
    nodes->SetAliasText("u");
    EXPECT_EQ(Fast(*nodes), "Unnest(arr) u");
}

TEST_F(NodeWritersTest, ConditionLayoutAndParenthesising) {
    // a = 1 Or (b = 2 And c = 3) Or (d = 4 And (e = 5 Or f = 6))
    auto cond = k.Or(Eq("a", "1"), k.And(Eq("b", "2"), Eq("c", "3")),
                     k.And(Eq("d", "4"), k.Or(Eq("e", "5"), Eq("f", "6"))));
    auto s = k.Select();
    s->EnsureSelectList().Add(k.Star());
    s->EnsureFrom().Add(k.Table("t"));
    s->Where.Set(std::move(cond));
    auto st = k.Statement(std::move(s));
    // A reference into the builder's format, so the setters in the loop and below act on the next
    // write.
    TSQLBuilderConditionFormat& wf = formatted.MainQueryFormat().WhereFormat;
    struct Case {
        TSQLBuilderConditionFormatNL nl;
        bool andGroups, single;
        int indent;
        const char* want;
    };
    // The top chain is an Or, so nlTopmostOr and nlTopmostLogical give the same text here.
    // nlAllLogical also breaks inside the bracketed groups.
    const std::vector<Case> cases = {
        {nlNone, true, false, 2,
         "Where a = 1 Or (b = 2 And c = 3) Or (d = 4 And (e = 5 Or f = 6))"},
        {nlTopmostOr, true, false, 2,
         "Where a = 1 Or\n  (b = 2 And c = 3) Or\n  (d = 4 And (e = 5 Or f = 6))"},
        {nlTopmostLogical, true, false, 2,
         "Where a = 1 Or\n  (b = 2 And c = 3) Or\n  (d = 4 And (e = 5 Or f = 6))"},
        {nlAllLogical, true, false, 2,
         "Where a = 1 Or\n  (b = 2 And\n  c = 3) Or\n  (d = 4 And\n  (e = 5 Or\n  f = 6))"},
        {nlNone, false, false, 2, "Where a = 1 Or b = 2 And c = 3 Or d = 4 And (e = 5 Or f = 6)"},
        {nlNone, true, true, 2,
         "Where (a = 1) Or ((b = 2) And (c = 3)) Or ((d = 4) And ((e = 5) Or (f = 6)))"},
    };
    for (const Case& c : cases) {
        wf.SetNewLineAfter(c.nl);
        wf.SetIndentNestedConditions(c.indent);
        // Without brackets around And groups, "b = 2 And c = 3" stands bare inside the Or. The Or
        // inside the And keeps its brackets in any case, because And binds tighter and the meaning
        // would change.
        formatted.SetParenthesizeANDGroups(c.andGroups);
        formatted.SetParenthesizeSingleCriterion(c.single);
        EXPECT_EQ(Formatted(*st), std::string("Select *\nFrom t\n") + c.want) << c.nl << c.andGroups << c.single;
    }

    // nlTopmostLogical breaks after the top AND too; nested brackets indent by IndentNestedConditions.
    auto s2 = k.Select();
    s2->EnsureSelectList().Add(k.Star());
    s2->EnsureFrom().Add(k.Table("t"));
    // Here the top chain is an And with an explicitly bracketed Or below it, which tells the
    // topmost settings from nlAllLogical.
    s2->Where.Set(k.And(Eq("a", "1"), k.Br(k.Or(Eq("b", "2"), Eq("c", "3")))));
    auto st2 = k.Statement(std::move(s2));
    formatted.SetParenthesizeANDGroups(true);
    formatted.SetParenthesizeSingleCriterion(true);
    wf.SetNewLineAfter(nlAllLogical);
    wf.SetIndentNestedConditions(4);
    // The second line has the base indent of 2. The break inside the nested brackets adds the 4
    // set above, which puts "(c = 3)" at column 6.
    EXPECT_EQ(Formatted(*st2), "Select *\nFrom t\nWhere (a = 1) And\n  ((b = 2) Or\n      (c = 3))");
    wf.SetIndentNestedConditions(0);
    // With no nested indent the inner line falls back to the base of 2.
    EXPECT_EQ(Formatted(*st2), "Select *\nFrom t\nWhere (a = 1) And\n  ((b = 2) Or\n  (c = 3))");
    wf.SetNewLineAfter(nlTopmostLogical);
    // The top And still breaks, but the nested Or now stays on one line.
    EXPECT_EQ(Formatted(*st2), "Select *\nFrom t\nWhere (a = 1) And\n  ((b = 2) Or (c = 3))");

    // A single-operand AND is enclosed under ParenthesizeSingleCriterion, a single-operand OR never.
    auto single = k.Select();
    single->EnsureSelectList().Add(k.Star());
    // Both chains have a single operand, so neither has a word to write and "a = 1" comes out bare
    // until single criteria are to be bracketed.
    single->Where.Set(k.Or(k.And(Eq("a", "1"))));
    auto st3 = k.Statement(std::move(single));
    EXPECT_EQ(Fast(*st3), "Select * Where a = 1");
    fast.SetParenthesizeSingleCriterion(true);
    // One pair of brackets, not two: the And adds it and the Or around it adds none.
    EXPECT_EQ(Fast(*st3), "Select * Where (a = 1)");
}

TEST_F(NodeWritersTest, ObjectNamesLeaveOutDefaultPrefixes) {
    auto schemas = TastNodeBase::New<TSQLIdentifiersCollection>(k.ctx());
    schemas->AddIdentifierText("dbo");
    // From here on Sales is the default database and dbo the default schema; these are the
    // prefixes that the modes may leave out.
    context.SetCatalogDefaults(context.ParseQualifiedName("Sales"), std::move(schemas));
    struct Case {
        bool S, D;
        const char* name;
        const char* all;
        const char* database;
        const char* none;
    };
    // A prefix goes only if everything before it went too: Other.dbo.Orders keeps dbo although
    // that is the default schema, because Other is not the default database. Sales.other.Orders
    // loses Sales but keeps other.
    const std::vector<Case> cases = {
        {true, true, "Sales.dbo.Orders", "Orders", "dbo.Orders", "Sales.dbo.Orders"},
        {true, true, "Other.dbo.Orders", "Other.dbo.Orders", "Other.dbo.Orders", "Other.dbo.Orders"},
        {true, true, "Sales.other.Orders", "other.Orders", "other.Orders", "Sales.other.Orders"},
        {true, true, "dbo.Orders", "dbo.Orders", "dbo.Orders", "dbo.Orders"},
        {false, true, "Sales.Orders", "Orders", "Orders", "Sales.Orders"},
        {true, false, "dbo.Orders", "Orders", "dbo.Orders", "dbo.Orders"},
        {true, true, "Orders", "Orders", "Orders", "Orders"},
    };
    for (const Case& c : cases) {
        // The flags are set before the name is read and written. With schemas off, the first part
        // of "Sales.Orders" counts as the database; with databases off, the first part of
        // "dbo.Orders" counts as the schema.
        provider.S = c.S;
        provider.D = c.D;
        auto t = TSQLFromObject::CreateNamed(k.ctx(), c.name);
        const std::pair<TvtObjectPrefixSkipping, const char*> modes[] = {
            {opsSkipAll, c.all}, {opsSkipDatabase, c.database}, {opsSkipNone, c.none}};
        for (auto& [mode, want] : modes) {
            fast.SetObjectPrefixSkipping(mode);
            EXPECT_EQ(Fast(*t), want) << c.name << " mode " << mode << " S " << c.S << " D " << c.D;
        }
    }
}

TEST_F(NodeWritersTest, BoundReferencesWriteThroughTheirSource) {
    // Aliased source: the column writes the alias; detaching keeps the text.
    auto aliased = k.Table("Orders", "o");
    auto column = k.Bound(aliased.get(), "Amount");
    // The expression wraps the reference node that holds the binding; the checks below need that
    // inner node.
    auto* col = static_cast<TSQLExpressionColumn*>(column.get())->Column.Get();
    EXPECT_EQ(Fast(*column), "o.Amount");
    // The column itself is not touched, yet it writes the new alias at once.
    aliased->SetAliasText("p");
    EXPECT_EQ(Fast(*column), "p.Amount");
    TastNodeList refs;
    col->CollectSourceRefs(refs);
    // Collecting twice must not add the source again; the list still holds one entry.
    col->CollectSourceRefs(refs);
    EXPECT_EQ(refs.size(), 1u);
    // Detaching writes the current prefix into the reference itself. It then has two parts of its
    // own, p and Amount, and gives the same text without a source.
    col->DetachFromSource();
    EXPECT_EQ(col->GetSource(), nullptr);
    EXPECT_EQ(col->GetCount(), 2);
    EXPECT_EQ(Fast(*column), "p.Amount");

    // Unaliased source with a link name: the name, the column, then the link suffix.
    auto linked = TSQLFromObject::CreateNamed(k.ctx(), "dbo.Orders");
    linked->Name->SetLinkName(TastTokenIdentifier::CreateFromText(k.ctx(), "remote"));
    auto column2 = k.Bound(linked.get(), "Amount");
    EXPECT_EQ(Fast(*linked), "dbo.Orders@remote");
    // The link suffix belongs at the end of the whole reference, so the column goes between the
    // table name and "@remote".
    EXPECT_EQ(Fast(*column2), "dbo.Orders.Amount@remote");
    static_cast<TSQLExpressionColumn*>(column2.get())->Column->DetachFromSource();
    EXPECT_EQ(Fast(*column2), "dbo.Orders.Amount@remote");

    // The outer-join marker; the source's removal unbinds.
    auto column3 = k.Bound(aliased.get(), "Id");
    auto* col3 = static_cast<TSQLExpressionColumn*>(column3.get())->Column.Get();
    col3->OuterJoin = true;
    EXPECT_EQ(Fast(*column3), "p.Id(+)");
    // Unlike detaching, removal of the source does not keep the prefix: "p.Id(+)" becomes "Id(+)".
    // The outer-join marker belongs to the reference and stays.
    col3->SourceRemoved(aliased.get());
    EXPECT_EQ(Fast(*column3), "Id(+)");

    // table.* through the source; the source's own name is never redirected.
    auto all = TastNodeBase::New<TSQLSelectItemAllTableColumns>(k.ctx());
    // The name node is empty; the whole prefix comes from the source set on the next line.
    all->Object.Set(TastNodeBase::New<TSQLDatabaseObject>(k.ctx()));
    all->Object->SetSource(linked.get());
    EXPECT_EQ(Fast(*all), "dbo.Orders.*@remote");
    // Binding to another source replaces the first one, and the prefix and link suffix of the
    // earlier source go with it.
    all->Object->SetSource(aliased.get());
    EXPECT_EQ(Fast(*all), "p.*");
    all->Object->DetachFromSource();
    EXPECT_EQ(Fast(*all), "p.*");
    // A table's own name is bound to the table that holds it; it must write its real name and not
    // ask the source again.
    EXPECT_EQ(linked->Name->GetSource(), linked.get());

    // A copy of a source binds its own name to the copy.
    auto copy = linked->CloneAs<TSQLFromObject>(&context);
    // If the copied name were still bound to the original, the copy would depend on a node that it
    // doesn't own.
    EXPECT_EQ(copy->Name->GetSource(), copy.get());
    EXPECT_EQ(Fast(*copy), "dbo.Orders@remote");
}

namespace {

// A dialect's decoration of AND chains: its output replaces the node's.
class TAndExtender : public TastExtender {
    // Together with the implementation macro below, this gives the class the StaticClass that is
    // passed to RegisterExtender.
    TW_AST_CLASS(TAndExtender)
public:
    using TastExtender::TastExtender;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const override {
        b.WriteSymbol("<<");
        // WriteOwn writes the node's ordinary text; without this call just the two marks would
        // come out.
        WriteOwn(node, b, f);
        b.WriteSymbol(">>");
    }
};
TW_AST_CLASS_IMPL(TAndExtender, TastExtender)

}  // namespace

TEST_F(NodeWritersTest, ExtendersReplaceTheOutputEverywhere) {
    class Extending : public FlagsProvider {
    public:
        // Only And nodes are registered, so the Or chain in the Where clause is written without
        // marks.
        Extending() { RegisterExtender(TSQLExpressionAnd::StaticClass(), TAndExtender::StaticClass()); }
    } extending;
    context.SetSyntaxProvider(&extending);
    auto s = k.Select();
    // An And is placed in the select list, in the join condition and inside the Or, to show that
    // the extender applies in each of these places.
    s->EnsureSelectList().Add(k.Item(k.And(Eq("a", "1"), Eq("b", "2"))));
    s->EnsureFrom().Add(k.Table("t"));
    s->From->AddJoined(k.Table("u"), k.Join<TSQLJoinKindInner>(), k.And(Eq("t.a", "1"), Eq("u.b", "2")));
    s->Where.Set(k.Or(Eq("c", "3"), k.And(Eq("a", "1"), Eq("b", "2"))));
    auto st = k.Statement(std::move(s));
    // In the Where clause the brackets stand outside the marks: they are added around the And's
    // output and are not part of it.
    EXPECT_EQ(Fast(*st), "Select <<a = 1 And b = 2>> From t Inner Join u On <<t.a = 1 And u.b = 2>> "
                         "Where c = 3 Or (<<a = 1 And b = 2>>)");
    // The local provider dies at the end of this test while the fixture's context lives on, so the
    // context must be pointed back. The same tree then writes without marks, which shows that the
    // extender is looked up at each write.
    context.SetSyntaxProvider(&provider);
    EXPECT_EQ(Fast(*st), "Select a = 1 And b = 2 From t Inner Join u On t.a = 1 And u.b = 2 Where c = 3 Or (a = 1 And b = 2)");
}

TEST_F(NodeWritersTest, DetachingATreeKeepsSourcesWhole) {
    auto s = k.Select();
    auto orders = k.Table("dbo.Orders");
    // Taken before the move below, since orders is empty afterwards. The statement owns the table,
    // so the pointer stays good as long as the statement lives.
    TSQLFromSource* o = orders.get();
    s->EnsureFrom().Add(std::move(orders));
    s->EnsureSelectList().Add(k.Item(k.Bound(o, "Amount")));
    auto st = k.Statement(std::move(s));
    const std::string before = Fast(*st);
    EXPECT_EQ(before, "Select dbo.Orders.Amount From dbo.Orders");
    // The column takes over its prefix as text, so the output stays equal. The table's own name
    // must remain bound to the table, which the last check covers.
    st->DetachAll(true);
    EXPECT_EQ(Fast(*st), before);
    EXPECT_EQ(static_cast<TSQLFromObject*>(o)->Name->GetSource(), o);
}

TEST_F(NodeWritersTest, BoundReferencesRecordTheirSourcesInTheStatistics) {
    auto s = k.Select();
    auto orders = k.Table("Orders", "o");
    TSQLFromSource* o = orders.get();
    s->EnsureFrom().Add(std::move(orders));
    s->EnsureSelectList().Add(k.Item(k.Bound(o, "Amount")));
    // Amount is used twice on purpose: three references must give only two column entries.
    s->SelectList->Add(k.Item(k.Bound(o, "Amount")));
    s->Where.Set(k.Bin(k.Bound(o, "Id"), "=", k.Num("1")));
    auto st = k.Statement(std::move(s));
    // Called for its effect: it gathers the statistics that the checks below read. The return
    // value is not needed.
    st->GetTotalStatistics();
    // ASSERT stops the test here if the list is empty, so the next line doesn't ask for an item
    // that isn't there.
    ASSERT_EQ(st->GetObjectStatistics()->GetCount(), 1);
    // The object is recorded under its real name, not under the alias o.
    EXPECT_EQ(st->GetObjectStatistics()->GetItem(0)->Name->GetText(), "Orders");
    ASSERT_EQ(st->GetColumnStatistics()->GetCount(), 2);
    // Entries follow the order of first use, Amount from the select list and then Id from the
    // Where clause, so index 1 is Id.
    EXPECT_EQ(BuildNodeSQL(*st->GetColumnStatistics()->GetItem(1)->ColumnName, fast), "Id");
}

TEST_F(NodeWritersTest, NamesThatNeedQuotes) {
    auto t = k.Table("order lines", "my alias");
    auto column = k.Bound(t.get(), "unit price");
    // The space in each name is what forces the quotes; the builder's quoting option is still at
    // its default.
    EXPECT_EQ(Fast(*t), "\"order lines\" \"my alias\"");
    EXPECT_EQ(Fast(*column), "\"my alias\".\"unit price\"");
    fast.SetQuoteIdentifiers(icAll);
    auto plain = k.Col("x");
    // Quoting a plain name writes it in upper case, so x becomes "X".
    EXPECT_EQ(Fast(*plain), "\"X\"");
    provider.SetBracketQuotes(true);
    fast.SetQuoteIdentifiers(icIfNeed);
    auto name = TastNodeBase::New<TSQLDatabaseObject>(k.ctx());
    // The part is built as a token directly, since the text "a]b" could not be read as a name in
    // this dialect.
    name->AddPart(TastTokenIdentifier::CreateWith(k.ctx(), true, "a]b"));
    auto bracketed = TastNodeBase::New<TSQLFromObject>(k.ctx());
    bracketed->SetName(std::move(name));
    // The closing bracket inside the name is doubled so that it doesn't end the quoting: a]b
    // becomes [a]]b].
    EXPECT_EQ(Fast(*bracketed), "[a]]b]");
    // A name the dialect cannot read is refused with a clear error.
    EXPECT_THROW(k.Table("a]b"), EConvertError);
}

TEST_F(NodeWritersTest, BuiltinFunctionsComeOutInTheDialectsSpelling) {
    class Builtins : public FlagsProvider {
    public:
        // Fills the list it is given; clearing it first leaves UPPER as the single known function.
        void GetBuiltinFunctions(TSQLQualifiedNamesList& list) const override {
            list.Clear();
            list.AddBuiltinName("UPPER");
        }
    } builtins;
    context.SetSyntaxProvider(&builtins);
    auto f = k.Func("upper", Vec(k.Col("a")));
    EXPECT_EQ(Fast(*f), "UPPER(a)");
    // Only the output takes the dialect's spelling; the name in the tree stays as it was given.
    EXPECT_EQ(static_cast<TSQLExpressionFunction*>(f.get())->Name->GetUnquotedText(), "upper");
    // The local provider goes away at the end of this test, so the context must not keep pointing
    // at it.
    context.SetSyntaxProvider(&provider);
}

// Nodes can be incomplete, for example while a tree is being built. A missing child must leave a
// gap in the text and never cause a null access.
TEST_F(NodeWritersTest, BadInputWritesWhatIsThereWithoutCrashing) {
    struct Case {
        const char* want;
        std::function<Node()> make;
    };
    // In general the fixed words stay and the missing operands vanish, as in "Cast( As )" or "Case
    // End". An empty And or Or has no fixed word of its own and writes nothing.
    const std::vector<Case> cases = {
        {"a =", [&] { return TSQLExpressionOperatorBinary::CreateWithText(k.ctx(), k.Col("a"), "="); }},
        {"", [&] { return TSQLExpressionOperatorBinary::Create(k.ctx()); }},
        {"a Between 1 And", [&] {
             // High is not set, so the text ends with And and has no trailing space.
             auto b = With<TSQLExpressionBetween>(k, k.Col("a"));
             b->Low.Set(k.Num("1"));
             return b;
         }},
        {"a In ()", [&] { return k.In(k.Col("a"), {}); }},
        {"a In ()", [&] { return std::unique_ptr<TastNode>(With<TSQLExpressionInSet>(k, k.Col("a"))); }},
        {"Case End", [&] { return TastNodeBase::New<TSQLExpressionCaseFunction>(k.ctx()); }},
        {"", [&] { return k.And(); }},
        {"", [&] { return k.Or(); }},
        {"Exists()", [&] { return TastNodeBase::New<TSQLExpressionExists>(k.ctx()); }},
        {"()", [&] { return TastNodeBase::New<TSQLExpressionBrackets>(k.ctx()); }},
        {"Not", [&] { return TastNodeBase::New<TSQLExpressionNot>(k.ctx()); }},
        {"Cast( As )", [&] { return TastNodeBase::New<TSQLExpressionCast>(k.ctx()); }},
        {"Count(*)", [&] { return k.Agg("Count", nullptr); }},
        {"()", [&] { return TastNodeBase::New<TSQLExpressionFunction>(k.ctx()); }},
        {"", [&] { return TastNodeBase::New<TSQLExpressionColumn>(k.ctx()); }},
        {"Select", [&] { return TastNodeBase::New<TSQLSubQuerySelectExpression>(k.ctx()); }},
        {"", [&] { return TastNodeBase::New<TSQLSelectStatement>(k.ctx()); }},
        {"", [&] { return TastNodeBase::New<TSQLSelectItemExpression>(k.ctx()); }},
        {"", [&] { return TastNodeBase::New<TSQLSelectItemAllTableColumns>(k.ctx()); }},
        {"", [&] { return TastNodeBase::New<TSQLFromObject>(k.ctx()); }},
        {"()", [&] { return TastNodeBase::New<TSQLFromQuery>(k.ctx()); }},
        {"", [&] { return TastNodeBase::New<TSQLFromClause>(k.ctx()); }},
        {" As ()", [&] { return TastNodeBase::New<TSQLWithClauseItem>(k.ctx()); }},
        {"With", [&] { return TastNodeBase::New<TSQLWithClause>(k.ctx()); }},
        {"Top", [&] { return TastNodeBase::New<TSQLSubQueryTopRows>(k.ctx()); }},
        {"", [&] { return TastNodeBase::New<TSQLOrderByItem>(k.ctx()); }},
    };
    for (const Case& c : cases) {
        Node n = c.make();
        // Every layout copes; the text is exactly what the tree holds.
        std::string text;
        // The assignment sits inside the macro, so if the write throws, the comparison below still
        // runs, against an empty string.
        EXPECT_NO_THROW(text = Fast(*n));
        EXPECT_EQ(text, c.want);
        formatted.SetParenthesizeSingleCriterion(true);
        EXPECT_NO_THROW(Formatted(*n));
        TSQLBuilderPiped piped;
        // A margin of 5 is shorter than many of the texts, which makes the line-breaking code run
        // on incomplete nodes as well.
        piped.SetRightMargin(5);
        EXPECT_NO_THROW(BuildNodeSQL(*n, piped));
        EXPECT_NO_THROW(n->Clone(&context));
    }
    // A SELECT with empty lists writes its keywords only.
    auto s = k.Select();
    // The Ensure calls create the lists without adding an item, so the clauses exist but are
    // empty, unlike a SELECT that has no such clauses.
    s->EnsureSelectList();
    s->EnsureFrom();
    s->GroupBy.Set(k.GroupBy({}));
    auto st = k.Statement(std::move(s));
    EXPECT_EQ(Fast(*st), "Select From Group By");
    // Condition operations on empty chains and missing operands.
    auto emptyAnd = k.And();
    // A pointer value that is not null and is never dereferenced, so the check below proves that
    // SplitCondition itself sets the operand to null.
    TastNode* operand = reinterpret_cast<TastNode*>(1);
    // An empty chain has no operand to split off: operand becomes null and the condition comes
    // back whole.
    auto kept = TSQLExpressionItem::SplitCondition(std::move(emptyAnd), operand);
    EXPECT_EQ(operand, nullptr);
    EXPECT_NE(kept, nullptr);
    auto bareNot = TastNodeBase::New<TSQLExpressionNot>(k.ctx());
    // A Not without an operand also reports null. The last check passes no condition at all and
    // gets null back.
    kept = TSQLExpressionItem::SplitCondition(std::move(bareNot), operand);
    EXPECT_EQ(operand, nullptr);
    EXPECT_EQ(TSQLExpressionItem::SplitCondition(nullptr, operand), nullptr);
}

// The proxy holds no statement of its own and builds one when it is needed for writing or cloning.
TEST_F(NodeWritersTest, ProxyWritesAndClonesAsTheRealStatement) {
    class TestProxy : public TSQLSubSelectStatementProxy {
    public:
        using TSQLSubSelectStatementProxy::TSQLSubSelectStatementProxy;
        // The kit is a local helper over the given context; the finished statement is handed to
        // the caller, who then owns it.
        std::unique_ptr<TSQLSubSelectStatement> CreateStatement(TvtBaseSQLContext* c) const override {
            Kit kit(c);
            return SelectOne(kit);
        }
    };
    auto proxy = TastNodeBase::New<TestProxy>(k.ctx());
    auto exists = TastNodeBase::New<TSQLExpressionExists>(k.ctx());
    // Kept because proxy is empty after the move; the Exists node owns the object from then on.
    TestProxy* raw = proxy.get();
    exists->SubQuery.Set(std::move(proxy));
    EXPECT_EQ(Fast(*exists), "Exists(Select 1)");
    auto copy = exists->Clone(&context);
    auto* copied = static_cast<TSQLExpressionExists*>(copy.get())->SubQuery.Get();
    // The classes are compared for identity, so the clone must hold a plain statement and not
    // another proxy.
    EXPECT_EQ(&copied->ClassType(), &TSQLSubSelectStatement::StaticClass());
    EXPECT_EQ(Fast(*copy), "Exists(Select 1)");
    // The read operations answer as for an empty statement, and the proxy reports no children, so
    // a walk over the tree finds nothing below it.
    EXPECT_EQ(raw->GetMemberCount(), 0);
    EXPECT_EQ(raw->GetMember(0), nullptr);
    EXPECT_EQ(raw->ExtractMemberAt(0), nullptr);
    TastNodeList children;
    raw->GetChildNodes(children);
    EXPECT_TRUE(children.empty());
    // Changing operations throw, because the proxy has no members in which a change could be kept.
    EXPECT_THROW(raw->Assign(*copied), Exception);
    EXPECT_THROW(raw->AddMember(k.Select()), Exception);
    EXPECT_THROW(raw->ClearMembers(), Exception);
}
