#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/OnStack.h"
#include "querybuilder/core/RefusingHeap.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/TreeKit.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtStats.h"
#include "querybuilder/core/vtTreeDump.h"

// Node classes with child fields of their own, to show the field registry.
class TPairBase : public TastNode {
    TW_AST_CLASS(TPairBase)
public:
    TPairBase(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) { RegisterField(Left, StaticClass()); }
    TastChild<TastNode> Left;

protected:
    void WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const override {
        WriteChildSQL(Left.Get(), b, true, f);
    }
};
TW_AST_CLASS_IMPL(TPairBase, TastNode)

class TPairA : public TPairBase {
    TW_AST_CLASS(TPairA)
public:
    TPairA(TastNew key, TvtBaseSQLContext* context) : TPairBase(key, context) { RegisterField(Right, StaticClass()); }
    TastChild<TastNode> Right;
};
TW_AST_CLASS_IMPL(TPairA, TPairBase)

class TPairB : public TPairBase {
    TW_AST_CLASS(TPairB)
public:
    TPairB(TastNew key, TvtBaseSQLContext* context) : TPairBase(key, context) { RegisterField(Other, StaticClass()); }
    TastChild<TastNode> Other;
};
TW_AST_CLASS_IMPL(TPairB, TPairBase)

// Writes a keyword between angle brackets.
class TAngleExtender : public TastExtender {
    TW_AST_CLASS(TAngleExtender)
public:
    using TastExtender::TastExtender;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const override {
        b.WriteSymbol("<");
        WriteOwn(node, b, f);
        b.WriteSymbol(">");
    }
};
TW_AST_CLASS_IMPL(TAngleExtender, TastExtender)

class TStarExtender : public TastExtender {
    TW_AST_CLASS(TStarExtender)
public:
    using TastExtender::TastExtender;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const override {
        WriteOwn(node, b, f);
        b.WriteSymbol("*");
    }
};
TW_AST_CLASS_IMPL(TStarExtender, TastExtender)

// Logs each provider change it is told of; may free another node then, or
// make one.
class TTellingNode : public TastNode {
    TW_AST_CLASS(TTellingNode)
public:
    using TastNode::TastNode;
    void ProviderChanged() override {
        TastNode::ProviderChanged();
        if (Log) Log->push_back(Name);
        if (Victim) Victim->reset();
        if (Made) {
            *Made = TastNodeBase::New<TTellingNode>(GetContext());
            (*Made)->Name = "made";
            (*Made)->Log = Log;
        }
    }
    std::string Name;
    std::vector<std::string>* Log = nullptr;
    std::unique_ptr<TTellingNode>* Victim = nullptr;
    std::unique_ptr<TTellingNode>* Made = nullptr;
};
TW_AST_CLASS_IMPL(TTellingNode, TastNode)

// Logs its name when its after-parse hook is called.
class THookedList : public TastNodeWithList {
    TW_AST_CLASS(THookedList)
public:
    using TastNodeWithList::TastNodeWithList;
    void AfterParse() override { Log->push_back(Name); }
    std::string Name;
    std::vector<std::string>* Log = nullptr;
};
TW_AST_CLASS_IMPL(THookedList, TastNodeWithList)

namespace {

using treekit::Kit;
using treekit::Node;
using treekit::Vec;

class NodesTest : public ::testing::Test {
protected:
    NodesTest() { context.SetSyntaxProvider(&provider); }
    std::string Write(const TastNode& n) {
        TSQLBuilderFast b;
        return BuildNodeSQL(n, b);
    }
    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
};

TEST_F(NodesTest, AddersPutTheSpaceBeforeTheToken) {
    auto list = TastNodeBase::New<TastNodeWithList>(&context);
    EXPECT_EQ(list->AddKeyword("Select", true, 2), 1);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(static_cast<TastNodeSpace*>(list->GetItem(0))->GetKind(), 2);
    list->InsertKeyword(0, "Top", 3, true);
    EXPECT_EQ(DumpTree(*list),
              "TastNodeWithList\n  TastNodeSpace 3\n  TastTokenKeyword \"Top\"\n  TastNodeSpace 2\n"
              "  TastTokenKeyword \"Select\"\n");
    list->AddIdentifier("Order Details", true, 3);
    list->AddSymbol(",");
    list->AddNumber("1", true, 1);
    EXPECT_EQ(Write(*list), " Top Select \"Order Details\", 1") << "a leading space node writes a blank";
}

TEST_F(NodesTest, ItemsSeparatedByANodeOrBackToBack) {
    auto list = TastNodeBase::New<TastNodeWithList>(&context);
    list->AddNumber("1");
    list->AddNumber("2");
    list->AddNumber("3");
    TSQLBuilderFast b;
    b.Reset();
    list->WriteItemsSeparated(b, b.MainQueryFormat(), nullptr);
    EXPECT_EQ(b.GetText(), "123");
    auto comma = TastToken::CreateWithText<TastTokenSymbol>(&context, ",");
    b.Reset();
    list->WriteItemsSeparated(b, b.MainQueryFormat(), comma.get());
    EXPECT_EQ(b.GetText(), "1,2,3");
}

TEST_F(NodesTest, CloneKeepsNilFieldsAndDeepCopiesTheRest) {
    auto a = TastNodeBase::New<TPairA>(&context);
    a->Right.Set(TastToken::CreateWithText<TastTokenNumber>(&context, "7"));
    auto copy = a->CloneAs<TPairA>(&context);
    EXPECT_FALSE(copy->Left);
    ASSERT_TRUE(copy->Right);
    EXPECT_NE(copy->Right.Get(), a->Right.Get());
    EXPECT_EQ(DumpTree(*copy), DumpTree(*a));
}

TEST_F(NodesTest, AssignAcrossClassesCopiesOnlyCommonBaseFields) {
    auto a = TastNodeBase::New<TPairA>(&context);
    a->Left.Set(TastToken::CreateWithText<TastTokenNumber>(&context, "1"));
    a->Right.Set(TastToken::CreateWithText<TastTokenNumber>(&context, "2"));
    auto b = TastNodeBase::New<TPairB>(&context);
    b->Other.Set(TastToken::CreateWithText<TastTokenNumber>(&context, "3"));
    b->Assign(*a);
    ASSERT_TRUE(b->Left);
    EXPECT_EQ(static_cast<TastToken*>(b->Left.Get())->GetText(), "1");
    EXPECT_FALSE(b->Other);
}

// Later nodes of a class take the field layout the first one registered:
// each node's fields stand at its own members, declared by their classes,
// also for two classes that extend one base layout differently.
TEST_F(NodesTest, EveryNodeOfAClassHasItsOwnFields) {
    for (int round = 0; round < 3; ++round) {
        auto a = TastNodeBase::New<TPairA>(&context);
        auto b = TastNodeBase::New<TPairB>(&context);
        const struct {
            const TastNodeBase* node;
            std::vector<const TastChildBase*> fields;
            std::vector<const TastClassInfo*> declaredBy;
        } cases[] = {
            {a.get(), {&a->Left, &a->Right}, {&TPairBase::StaticClass(), &TPairA::StaticClass()}},
            {b.get(), {&b->Left, &b->Other}, {&TPairBase::StaticClass(), &TPairB::StaticClass()}},
        };
        for (const auto& c : cases) {
            const TastFieldsList& fields = c.node->GetFieldsList();
            ASSERT_EQ(fields.GetCount(), 3) << c.node->ClassName() << ", the extender first";
            EXPECT_EQ(&fields.GetDeclaringClass(0), &TastNode::StaticClass());
            for (int i = 1; i < 3; ++i) {
                EXPECT_EQ(&fields.GetFieldAddress(i), c.fields[size_t(i - 1)]) << c.node->ClassName() << " " << i;
                EXPECT_EQ(&fields.GetDeclaringClass(i), c.declaredBy[size_t(i - 1)]);
            }
        }
    }
}

TEST_F(NodesTest, AssignFromAStatisticsFreeNodeKeepsChildrenOwnedOnce) {
    auto name = context.ParseQualifiedName("db.dbo.t");
    auto list = TastNodeBase::New<TastTokenList>(&context);
    list->Assign(*name);
    EXPECT_EQ(list->GetCount(), 3);
    TastNodeList all;
    CollectDescendantNodes(*list, all);
    EXPECT_EQ(all.size(), 3u);
}

TEST_F(NodesTest, ExtendersFollowTheProvider) {
    auto kw = TastToken::CreateWithText<TastTokenKeyword>(&context, "Select");
    auto num = TastToken::CreateWithText<TastTokenNumber>(&context, "1");
    EXPECT_EQ(Write(*kw), "Select");

    TestSyntaxProvider angle;
    angle.RegisterExtender(TastTokenKeyword::StaticClass(), TAngleExtender::StaticClass());
    angle.RegisterExtender(TastToken::StaticClass(), TStarExtender::StaticClass());
    context.SetSyntaxProvider(&angle);
    EXPECT_EQ(Write(*kw), "<Select>");
    EXPECT_EQ(Write(*num), "1*") << "the nearest registered ancestor decides";
    auto made = TastToken::CreateWithText<TastTokenKeyword>(&context, "From");
    EXPECT_EQ(Write(*made), "<From>");
    TastExtender* kept = kw->GetExtender();

    TestSyntaxProvider same;
    same.RegisterExtender(TastTokenKeyword::StaticClass(), TAngleExtender::StaticClass());
    context.SetSyntaxProvider(&same);
    EXPECT_EQ(kw->GetExtender(), kept) << "the same extender class stays attached";
    EXPECT_EQ(num->GetExtender(), nullptr);

    context.SetSyntaxProvider(&provider);
    EXPECT_EQ(Write(*kw), "Select");
    TastNodeList children;
    kw->GetChildNodes(children);
    EXPECT_TRUE(children.empty());
}

// The context tells each of its live nodes of a new provider once, before
// the handlers of its event. A node freed meanwhile is not told. A node made
// meanwhile has the new provider's extender from the start, so whether it is
// told as well makes no difference; it is never told twice.
TEST_F(NodesTest, EveryLiveNodeIsToldOfANewProviderOnce) {
    std::vector<std::string> log;
    int fired = 0;
    struct Count {
        std::vector<std::string>* log;
        int* n;
        void Handle(void*) {
            ++*n;
            log->push_back("event");
        }
    } counter{&log, &fired};
    context.ProviderChangedEvent().AddHandler(TvtNotifyMethod::Of<Count, &Count::Handle>(&counter));
    std::unique_ptr<TTellingNode> made;
    auto make = [&](const std::string& name) {
        auto n = TastNodeBase::New<TTellingNode>(&context);
        n->Name = name;
        n->Log = &log;
        return n;
    };
    // The nodes told, sorted, "made" left out; the event must come last.
    auto told = [&] {
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "event");
        EXPECT_LE(std::count(log.begin(), log.end(), "made"), 1);
        std::vector<std::string> names;
        for (size_t i = 0; i + 1 < log.size(); ++i)
            if (log[i] != "made") names.push_back(log[i]);
        std::sort(names.begin(), names.end());
        log.clear();
        return names;
    };
    auto a = make("a"), b = make("b"), c = make("c"), d = make("d");
    a->Victim = &b;  // whichever of a and b is told first frees the other
    b->Victim = &a;
    c->Made = &made;
    TestSyntaxProvider other;
    context.SetSyntaxProvider(&other);
    ASSERT_TRUE((a == nullptr) != (b == nullptr));
    TTellingNode* kept = a ? a.get() : b.get();
    EXPECT_EQ(told(), (std::vector<std::string>{kept->Name, "c", "d"}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(fired, 1);

    kept->Victim = c->Made = nullptr;
    d.reset();
    context.SetSyntaxProvider(&provider);
    const bool madeTold = std::count(log.begin(), log.end(), "made") == 1;
    EXPECT_TRUE(madeTold) << "a node made before the change is told";
    EXPECT_EQ(told(), (std::vector<std::string>{kept->Name, "c"}));
    EXPECT_EQ(fired, 2);
}

// The hook of every node of a class that overrides it, parents before their
// children and children in order, between nodes of classes that do not.
TEST_F(NodesTest, AfterParseHooksRunParentsFirstInOrder) {
    std::vector<std::string> log;
    auto hooked = [&](const char* name) {
        auto n = TastNodeBase::New<THookedList>(&context);
        n->Name = name;
        n->Log = &log;
        return n;
    };
    auto root = hooked("root");
    auto first = hooked("first");
    first->AddKeyword("Select");
    first->Add(hooked("first.1"));
    auto plain = TastNodeBase::New<TastNodeWithList>(&context);
    plain->Add(hooked("plain.1"));
    plain->Add(hooked("plain.2"));
    root->Add(std::move(first));
    root->AddSpace(3);
    root->Add(std::move(plain));
    root->Add(hooked("last"));
    CallAfterParseHooks(*root);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "first", "first.1", "plain.1", "plain.2", "last"}));
}

TEST_F(NodesTest, ExtenderRegistryLookups) {
    TestSyntaxProvider p;
    p.RegisterExtender(TastToken::StaticClass(), TStarExtender::StaticClass());
    try {
        p.RegisterExtender(TastToken::StaticClass(), TAngleExtender::StaticClass());
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Extender for \"TastToken\" already registered!");
    }
    EXPECT_EQ(p.FindExtenderClass(TastTokenKeyword::StaticClass(), false), nullptr);
    EXPECT_EQ(p.FindExtenderClass(TastTokenKeyword::StaticClass(), true), &TStarExtender::StaticClass());
    p.RegisterExtender(TastTokenKeyword::StaticClass(), TAngleExtender::StaticClass());
    EXPECT_EQ(p.FindExtenderClass(TastTokenKeyword::StaticClass(), true), &TAngleExtender::StaticClass());
    EXPECT_EQ(p.FindExtenderClass(TastTokenIdentifier::StaticClass(), true), &TStarExtender::StaticClass());
}

TEST_F(NodesTest, StatisticsOfATreeWithoutReferencesAreEmpty) {
    auto tree = context.ParseSelectStatement("select a, b from t where c = 1");
    tree->ClearStatisticsTree();
    EXPECT_EQ(tree->GetTotalStatistics(), 0);
    EXPECT_EQ(tree->GetObjectStatistics()->GetCount(), 0);
}

TEST_F(NodesTest, StatisticsContainersMergeOnce) {
    auto t = context.ParseQualifiedName("dbo.t");
    auto alias = context.ParseIdentifier("x");
    TvtStatsObjects a(&context), b(&context);
    EXPECT_TRUE(a.AddWithAlias(nullptr, t.get(), alias.get()));
    EXPECT_FALSE(a.AddWithAlias(nullptr, context.ParseQualifiedName("DBO.T").get(), alias.get()));
    EXPECT_EQ(a.GetItem(0)->Aliases->GetCount(), 1);
    EXPECT_EQ(b.Merge(a), 1);
    EXPECT_EQ(b.Merge(a), 0);
    TvtStatsColumns c(&context);
    auto col = context.ParseIdentifier("c");
    EXPECT_EQ(c.Add(nullptr, t.get(), col.get(), nullptr), 1);
    EXPECT_EQ(c.Add(nullptr, t.get(), context.ParseIdentifier("C").get(), nullptr), 0);
}

// A merged or copied entry is the other container's own, not a copy of its
// names at every level of a tree; an alias added later goes to the
// container it was added through alone, and a container of another context
// takes copies.
TEST_F(NodesTest, StatisticsContainersShareTheirEntriesUntilAnAliasIsAdded) {
    auto t = context.ParseQualifiedName("dbo.t");
    TvtStatsObjects child(&context), parent(&context);
    EXPECT_TRUE(child.AddWithAlias(nullptr, t.get(), context.ParseIdentifier("x").get()));
    EXPECT_EQ(parent.Merge(child), 1);
    EXPECT_EQ(parent.GetItem(0), child.GetItem(0));
    EXPECT_FALSE(parent.AddWithAlias(nullptr, t.get(), context.ParseIdentifier("y").get()));
    ASSERT_EQ(parent.GetItem(0)->Aliases->GetCount(), 2);
    EXPECT_EQ(parent.GetItem(0)->Aliases->GetItem(1)->GetText(), "y");
    EXPECT_EQ(child.GetItem(0)->Aliases->GetCount(), 1) << "the child's entry is as it was";
    EXPECT_EQ(parent.Merge(child), 0);
    EXPECT_EQ(parent.GetItem(0)->Aliases->GetCount(), 2);

    TvtStatsColumns columns(&context), above(&context);
    EXPECT_EQ(columns.Add(nullptr, t.get(), context.ParseIdentifier("c").get(), nullptr), 1);
    EXPECT_EQ(above.Merge(columns), 1);
    EXPECT_EQ(above.GetItem(0), columns.GetItem(0));
    TvtBaseSQLContext other;
    other.SetSyntaxProvider(&provider);
    TvtStatsColumns elsewhere(&other);
    elsewhere.Assign(columns);
    ASSERT_EQ(elsewhere.GetCount(), 1);
    EXPECT_NE(elsewhere.GetItem(0), columns.GetItem(0));
    EXPECT_EQ(elsewhere.GetItem(0)->GetContext(), &other);
    EXPECT_EQ(elsewhere.GetItem(0)->ObjectName->GetContext(), &other);
}

TEST_F(NodesTest, ReplacingChildrenHandsTheOldNodeOver) {
    auto tree = context.ParseExpression("(1 + a) * 2");
    int made = 0;
    auto wrap = [&made](std::unique_ptr<TastNode> old) -> std::unique_ptr<TastNode> {
        ++made;
        auto list = TastNodeBase::New<TastNodeWithList>(old->GetContext());
        list->AddSymbol("<");
        list->Add(std::move(old));
        list->AddSymbol(">");
        return list;
    };
    ReplaceChildrenTree(*tree, TastTokenNumber::StaticClass(), wrap);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(Write(*tree), "(<1> + a) * <2>");
}

// Each owned list (list items, operands, arguments) keeps no empty item when
// the replacer answers nothing or fails for one of its items; a field may
// stay empty.
TEST_F(NodesTest, ReplacedChildrenThatComeBackEmpty) {
    Kit k(&context);
    auto numbers = [&] {
        auto list = TastNodeBase::New<TastNodeWithList>(&context);
        for (const char* n : {"1", "2", "3"}) list->AddNumber(n, list->GetCount() > 0);
        return Node(std::move(list));
    };
    auto eq = [&](const char* col, const char* num) { return k.Bin(k.Col(col), "=", k.Num(num)); };
    enum class Answer { Nothing, Fails };
    struct Case {
        const char* name;
        std::function<Node()> make;
        const TastClassInfo& replaced;
        Answer answer;
        const char* written;
    };
    const Case cases[] = {
        {"list items", numbers, TastTokenNumber::StaticClass(), Answer::Nothing, "<1> <3>"},
        {"list items", numbers, TastTokenNumber::StaticClass(), Answer::Fails, "<1> 3"},
        {"operands", [&] { return k.And(eq("a", "1"), eq("b", "2"), eq("c", "3")); },
         TSQLExpressionOperatorBinary::StaticClass(), Answer::Nothing, "<a = 1> And <c = 3>"},
        {"operands", [&] { return k.And(eq("a", "1"), eq("b", "2"), eq("c", "3")); },
         TSQLExpressionOperatorBinary::StaticClass(), Answer::Fails, "<a = 1> And c = 3"},
        {"arguments", [&] { return k.Func("f", Vec(k.Num("1"), k.Num("2"), k.Num("3"))); },
         TSQLExpressionConstant::StaticClass(), Answer::Nothing, "f(<1>, <3>)"},
        {"fields", [&] { return k.Bin(k.Num("1"), "+", k.Num("2")); }, TSQLExpressionConstant::StaticClass(),
         Answer::Nothing, "<1> +"},
        {"fields", [&] { return k.Bin(k.Num("1"), "+", k.Num("2")); }, TSQLExpressionConstant::StaticClass(),
         Answer::Fails, "<1> +"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.answer == Answer::Fails ? ", failing" : ", answering nothing"));
        Node tree = c.make();
        int calls = 0;
        auto replace = [&](Node old) -> Node {
            if (++calls == 2) {
                if (c.answer == Answer::Fails) throw Exception("no replacement");
                return nullptr;
            }
            auto list = TastNodeBase::New<TastNodeWithList>(old->GetContext());
            list->AddSymbol("<");
            list->Add(std::move(old));
            list->AddSymbol(">");
            return list;
        };
        if (c.answer == Answer::Fails)
            EXPECT_THROW(ReplaceChildrenTree(*tree, c.replaced, replace), Exception);
        else
            ReplaceChildrenTree(*tree, c.replaced, replace);
        TastNodeList all;
        CollectDescendantNodes(*tree, all);
        for (TastNodeBase* n : all) EXPECT_NE(n, nullptr);
        EXPECT_EQ(Write(*tree), c.written);
    }
}

// A list keeps one item in place and the rest in a room that grows: its
// items stay in order whichever way they come and go across those sizes.
TEST_F(NodesTest, ListsKeepTheirOrderAsTheyGrowAndShrink) {
    auto list = TastNodeBase::New<TastNodeWithList>(&context);
    auto texts = [&] {
        std::string s;
        for (int i = 0; i < list->GetCount(); ++i) s += static_cast<TastToken*>(list->GetItem(i))->GetText() + ' ';
        return s;
    };
    for (int i = 0; i < 10; ++i) list->InsertKeyword(0, std::to_string(i));
    EXPECT_EQ(texts(), "9 8 7 6 5 4 3 2 1 0 ");
    list->Delete(9);
    list->Delete(0);
    EXPECT_EQ(list->Extract(3)->ClassType().Name, std::string("TastTokenKeyword"));
    EXPECT_EQ(texts(), "8 7 6 4 3 2 1 ");
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
    list->AddKeyword("a");
    EXPECT_EQ(texts(), "a ");
    list->AddKeyword("b");
    list->InsertKeyword(1, "c");
    list->Delete(0);
    list->Delete(1);
    EXPECT_EQ(texts(), "c ");
    const std::unique_ptr<TastNode> copy = list->Clone(&context);
    list->Delete(0);
    list->Assign(*copy);
    list->Assign(*list);
    EXPECT_EQ(texts(), "c ");
    EXPECT_EQ(DumpTree(*copy), "TastNodeWithList\n  TastTokenKeyword \"c\"\n");
}

TEST_F(NodesTest, ListsRefuseEmptyItems) {
    auto list = TastNodeBase::New<TastNodeWithList>(&context);
    list->AddNumber("1");
    EXPECT_THROW(list->Add(nullptr), Exception);
    EXPECT_THROW(list->Insert(0, nullptr), Exception);
    Kit k(&context);
    auto chain = TastNodeBase::New<TSQLExpressionAnd>(&context);
    chain->Add(k.Bin(k.Col("a"), "=", k.Num("1")));
    EXPECT_THROW(chain->SetItem(0, nullptr), Exception);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(Write(*chain), "a = 1");
}

// A node may take the content of one of its own items: the copies are made
// before the old items are freed.
TEST_F(NodesTest, AssignFromAnOwnItem) {
    auto list = TastNodeBase::New<TastNodeWithList>(&context);
    auto inner = TastNodeBase::New<TastNodeWithList>(&context);
    inner->AddKeyword("Inner");
    inner->AddNumber("7", true);
    list->AddKeyword("Outer");
    list->Add(std::move(inner));
    list->Assign(*list->GetItem(1));
    EXPECT_EQ(Write(*list), "Inner 7");

    Kit k(&context);
    auto eq = [&](const char* col, const char* num) { return k.Bin(k.Col(col), "=", k.Num(num)); };
    Node chain = k.And(k.Or(eq("a", "1"), eq("b", "2")), eq("c", "3"));
    chain->Assign(*static_cast<TSQLExpressionAnd&>(*chain).GetItem(0));
    EXPECT_EQ(Write(*chain), "a = 1 And b = 2") << "the operands move up; the node stays an AND";
}

TEST_F(NodesTest, TreeDumpOfAParsedStatement) {
    auto tree = context.ParseSelectStatement("select a x from dbo.t");
    EXPECT_EQ(DumpTree(*tree),
              "TTestSelect\n"
              "  TTestExpression\n"
              "    TastTokenKeyword \"Select\"\n"
              "    TastNodeSpace 1\n"
              "    TTestExpression\n"
              "      TSQLQualifiedName\n"
              "        TastTokenIdentifier \"a\"\n"
              "      TastNodeSpace 3\n"
              "      TastTokenIdentifier \"x\"\n"
              "  TTestClause\n"
              "    TastTokenKeyword \"From\"\n"
              "    TastNodeSpace 1\n"
              "    TTestExpression\n"
              "      TSQLQualifiedName\n"
              "        TastTokenIdentifier \"t\"\n"
              "        TastTokenIdentifier \"dbo\"\n");
}

// Nodes live in their context's pool. A pool that empties starts again from
// its first chunk and takes its blocks from the chunks it has; nodes that
// outlive their context
// (extenders hold no context events) free the pool with the last of them.
TEST_F(NodesTest, NodePoolStartsAgainWhenEmptyAndOutlivesItsContext) {
    const TastNodePool& pool = *context.GetNodePool();
    const size_t before = pool.GetLiveBlocks();
    auto fill = [&] {
        auto list = TastNodeBase::New<TastNodeWithList>(&context);
        for (int i = 0; i < 150000; ++i) list->AddKeyword(i % 2 ? "And" : "Or");
        return list;
    };
    auto tree = fill();
    EXPECT_EQ(pool.GetLiveBlocks(), before + 150001);
    const size_t chunks = pool.GetChunkCount();
    EXPECT_GT(chunks, 32u);
    tree.reset();
    EXPECT_EQ(pool.GetLiveBlocks(), before);
    // Blocks taken again from the chunks it kept, past the first few too.
    tree = fill();
    EXPECT_EQ(pool.GetLiveBlocks(), before + 150001);
    EXPECT_EQ(pool.GetChunkCount(), chunks);
    EXPECT_EQ(static_cast<TastToken*>(tree->GetItem(149999))->GetText(), "And");
    tree.reset();

    std::vector<std::unique_ptr<TAngleExtender>> kept;
    {
        TvtBaseSQLContext own;
        own.SetSyntaxProvider(&provider);
        for (int i = 0; i < 5000; ++i) kept.push_back(TastNodeBase::New<TAngleExtender>(&own));
        kept.erase(kept.begin(), kept.begin() + 2500);
        EXPECT_EQ(own.GetNodePool()->GetLiveBlocks(), 2500u);
    }
    for (auto& k : kept) EXPECT_EQ(k->ClassName(), std::string("TAngleExtender"));
    kept.clear();  // the last one frees the pool: no leak for the leak checkers
}

}  // namespace

// Freeing a tree takes a few frames of stack however deep it is, whatever
// holds its levels: child fields, item lists, or both in turn; and so does
// a deep child that another node replaces, in a field or in a list. Each
// chain here is 200,000 nodes deep, freed on a thread with 256 KB of stack
// (a destructor per level would need some tens of megabytes).
TEST_F(NodesTest, FreeingADeepTreeTakesNoStackPerLevel) {
    constexpr int kDepth = 200000;
    // Each level a field pair, a list, or a list holding a field pair.
    const auto chain = [&](bool field, bool list) {
        std::unique_ptr<TastNode> chain = TastNodeBase::New<TastTokenKeyword>(&context);
        for (int i = 0; i < kDepth; ++i) {
            if (field) {
                auto pair = TastNodeBase::New<TPairA>(&context);
                pair->Right.Set(TastNodeBase::New<TastTokenKeyword>(&context));
                pair->Left.Set(std::move(chain));
                chain = std::move(pair);
            }
            if (list) {
                auto items = TastNodeBase::New<TastNodeWithList>(&context);
                items->AddKeyword("k");
                items->Add(std::move(chain));
                chain = std::move(items);
            }
        }
        return chain;
    };
    const size_t live = context.GetNodePool()->GetLiveBlocks();
    RunOnStack(256 << 10, [&] {
        for (const auto& [field, list] : {std::pair{true, false}, {false, true}, {true, true}}) chain(field, list).reset();
        auto holder = TastNodeBase::New<TPairA>(&context);
        holder->Left.Set(chain(true, false));
        holder->Left.Set(TastNodeBase::New<TastTokenKeyword>(&context));
        auto operands = TastNodeBase::New<TSQLExpressionAnd>(&context);
        operands->Add(chain(false, true));
        operands->SetItem(0, TastNodeBase::New<TastTokenKeyword>(&context));
        operands->Add(chain(true, true));
        operands->Clear();
    });
    EXPECT_EQ(context.GetNodePool()->GetLiveBlocks(), live);
}

// Freeing a tree asks the heap for nothing, so that it cannot fail where
// memory runs short (a huge text is when it does) and keeps nothing after:
// here the heap refuses every block while a deep tree and a wide list go.
TEST_F(NodesTest, FreeingATreeTakesNoHeapMemory) {
    if (!TRefusingHeap::Works()) GTEST_SKIP() << "the address sanitizer's heap stands in for the test's";
    const size_t live = context.GetNodePool()->GetLiveBlocks();
    std::unique_ptr<TastNode> deep = TastNodeBase::New<TastTokenKeyword>(&context);
    for (int i = 0; i < 10000; ++i) {
        auto pair = TastNodeBase::New<TPairA>(&context);
        pair->Right.Set(TastNodeBase::New<TastTokenKeyword>(&context));
        pair->Left.Set(std::move(deep));
        auto items = TastNodeBase::New<TastNodeWithList>(&context);
        items->AddKeyword("k");
        items->Add(std::move(pair));
        deep = std::move(items);
    }
    auto wide = TastNodeBase::New<TastNodeWithList>(&context);
    for (int i = 0; i < 10000; ++i) {
        auto pair = TastNodeBase::New<TPairA>(&context);
        pair->Left.Set(TastNodeBase::New<TastTokenKeyword>(&context));
        pair->Right.Set(TastNodeBase::New<TastTokenKeyword>(&context));
        wide->Add(std::move(pair));
    }
    // On a thread of its own, which has freed nothing before: no room kept
    // from earlier frees stands in for the heap.
    int refused = 0;
    RunOnStack(8 << 20, [&] {
        const TRefusingHeap refusing;
        deep.reset();
        wide->Clear();
        refused = refusing.Refused();
    });
    EXPECT_EQ(refused, 0);
    wide.reset();
    EXPECT_EQ(context.GetNodePool()->GetLiveBlocks(), live);
}
