// The node pool and the way points under the address sanitizer: a freed
// node, a node read past its end and a recycled way point are reported as
// heap blocks' would be (run by the sanitizer builds of gcc and clang; the
// other builds skip them). And what test and sanitizer builds check of every
// node class: the same fields registered in the same order by every node of
// the class, and a pool block that starts at its node.

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "platform/sys/Sanitizer.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"

// Registers its second field only when asked: the layout its class's first
// node made does not fit the others.
class TFickleNode : public TastNode {
    TW_AST_CLASS(TFickleNode)
public:
    TFickleNode(TastNew key, TvtBaseSQLContext* context, bool first = true, bool second = true)
        : TastNode(key, context) {
        if (first) RegisterField(First, StaticClass());
        if (second) RegisterField(Second, StaticClass());
        if (!first) RegisterField(First, StaticClass());
    }
    TastChild<TastNode> First, Second;
};
TW_AST_CLASS_IMPL(TFickleNode, TastNode)

// A node class that puts another base before its TastNode.
struct TSideData {
    virtual ~TSideData() = default;
    long Data = 0;
};
class TNodeBehind : public TSideData, public TastNode {
    TW_AST_CLASS(TNodeBehind)
public:
    TNodeBehind(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {}
};
TW_AST_CLASS_IMPL(TNodeBehind, TastNode)

namespace {

constexpr const char* kReported = "AddressSanitizer: (use-after-poison|heap-use-after-free|heap-buffer-overflow)";

// Reads a byte as the program would, so that the sanitizer checks it.
char Read(const void* at) { return *static_cast<const volatile char*>(at); }

TEST(PoolUnderSanitizer, AFreedOrOverreadNodeIsReported) {
    if (!TW_ADDRESS_SANITIZER) GTEST_SKIP() << "needs the address sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TvtBaseSQLContext context;
    // Live nodes read whole.
    auto node = TastNodeBase::New<TastTokenKeyword>(&context);
    auto space = TastNodeBase::New<TastNodeSpace>(&context, 2);
    Read(node.get());
    Read(reinterpret_cast<const char*>(space.get()) + sizeof(TastNodeSpace) - 1);

    const TastTokenKeyword* stale = node.get();
    node.reset();
    EXPECT_DEATH(Read(stale), kReported) << "a freed node";
    // A block is not handed out again at once.
    auto next = TastNodeBase::New<TastTokenKeyword>(&context);
    EXPECT_NE(next.get(), stale);
    EXPECT_DEATH(Read(stale), kReported) << "a freed node, another of its size made since";
    EXPECT_DEATH(Read(reinterpret_cast<const char*>(space.get()) + sizeof(TastNodeSpace)), kReported)
        << "a read past a node's end";

    // The room of a node list is a block of the pool too.
    auto list = TastNodeBase::New<TastNodeWithList>(&context);
    list->AddKeyword("a");
    list->AddKeyword("b");
    const TastNode* item = list->GetItem(1);
    list->Delete(1);
    EXPECT_DEATH(Read(item), kReported) << "a freed list item";
}

TEST(PoolUnderSanitizer, ARecycledWayPointIsReported) {
    if (!TW_ADDRESS_SANITIZER) GTEST_SKIP() << "needs the address sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TvtQBWayPointsCache cache;
    TvtWayPoint* root = cache.Acquire(nullptr, 0);
    root->AddRef();
    TvtWayPoint* child = cache.Acquire(root, 1);
    child->AddRef();
    root->Release();  // held by the child alone
    EXPECT_EQ(child->GetParent(), root);
    child->Release();  // back in the pool, and its parent with it
    EXPECT_DEATH(Read(child), kReported) << "a recycled way point";
    EXPECT_DEATH(Read(root), kReported) << "its parent, recycled with it";

    // A parse's chunks after the first are mapped and kept for the next
    // parse: a way point of one is reported there too.
    std::vector<TvtWayPoint*> held;
    for (int i = 0; i < 3000; ++i) {
        held.push_back(cache.Acquire(nullptr, i));
        held.back()->AddRef();
    }
    for (TvtWayPoint* w : held) w->Release();
    cache.Reset();
    EXPECT_DEATH(Read(held.back()), kReported) << "a way point of a kept chunk";
    EXPECT_DEATH(Read(held.front()), kReported) << "a way point of the first chunk";
}

TEST(NodeClassChecks, EveryNodeOfAClassRegistersTheSameFieldsInOrder) {
    if (!TastFieldsList::kChecked) GTEST_SKIP() << "a release build checks nothing";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TvtBaseSQLContext context;
    auto first = TastNodeBase::New<TFickleNode>(&context);
    auto same = TastNodeBase::New<TFickleNode>(&context);
    EXPECT_EQ(&same->GetFieldsList().Layout(), &first->GetFieldsList().Layout());
    EXPECT_DEATH(TastNodeBase::New<TFickleNode>(&context, true, false),
                 "Syntax tree fault: a node of TFickleNode registers 2 fields, the first node of its class 3");
    EXPECT_DEATH(TastNodeBase::New<TFickleNode>(&context, false, true),
                 "Syntax tree fault: a node registers its field 1 of TFickleNode otherwise than the first node");
    EXPECT_DEATH(TastNodeBase::New<TNodeBehind>(&context),
                 "Syntax tree fault: a node of TNodeBehind does not start at its TastNode");
}

// A lookahead refers to the kind sets it is given: one made on the spot
// would be gone before it is read.
TEST(NodeClassChecks, ALookaheadTakesNoKindSetMadeOnTheSpot) {
    static_assert(std::is_constructible_v<TvtFirst, const TvtKindSet&>);
    static_assert(std::is_constructible_v<TvtFirst, const TvtKindSet&, const TvtKindSet&>);
    static_assert(!std::is_constructible_v<TvtFirst, TvtKindSet>);
    static_assert(!std::is_constructible_v<TvtFirst, TvtKindSet, const TvtKindSet&>);
    static_assert(!std::is_constructible_v<TvtFirst, const TvtKindSet&, TvtKindSet>);
    static_assert(!std::is_constructible_v<TvtFirst, TvtKindSet, TvtKindSet>);
}

}  // namespace
