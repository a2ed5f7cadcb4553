/*
 * Exercises the notification list, the link between a context and its syntax provider, the
 * provider's own answers and registry, and the tree visitor. A context refers to a provider that
 * the test owns, and changes to that provider reach listeners through the context's event.
 * Providers are therefore declared before their context and outlive it, except where a test ends
 * the provider early on purpose. Most of the rules concern what holds when something happens
 * midway: a handler removed during a fire, changes grouped in an update, or an exception thrown
 * during a visit.
 */
#include <gtest/gtest.h>

#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

TEST(Events, RemovingAHandlerDuringAFireLeavesAHole) {
    TvtNotificationEvent e;
    struct Counter {
        TvtNotificationEvent* event;
        int calls = 0;
        // A slot of -1 means there is nothing to remove. Handle resets it after one removal, so
        // the second fire does not repeat it.
        int removeSlot = -1;
        TvtNotifyMethod victim;
        void Handle(void*) {
            ++calls;
            if (removeSlot >= 0) {
                event->RemoveHandler(removeSlot, victim);
                removeSlot = -1;
            }
        }
    };
    Counter a{&e, 0, -1, {}}, b{&e, 0, -1, {}}, c{&e, 0, -1, {}};
    // Each method is bound to the address of its counter, so the counters have to stay in place
    // while the event can fire.
    auto ma = TvtNotifyMethod::Of<Counter, &Counter::Handle>(&a);
    auto mb = TvtNotifyMethod::Of<Counter, &Counter::Handle>(&b);
    auto mc = TvtNotifyMethod::Of<Counter, &Counter::Handle>(&c);
    e.AddHandler(ma);
    const int slotB = e.AddHandler(mb);
    e.AddHandler(mc);
    a.removeSlot = slotB;
    a.victim = mb;
    // The first handler removes b before its turn, so b is not called. The slots do not shift,
    // which is why c still gets its call instead of being skipped.
    e.Fire(nullptr);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 0);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(e.GetHoles(), 1);
    e.Fire(nullptr);
    EXPECT_EQ(c.calls, 2);
    // Slot 0 belongs to a, so the hint misses. The answer 2 is c's position behind the hole, which
    // shows that the second fire did not close the gap.
    EXPECT_EQ(e.RemoveHandler(0, mc), 2) << "found by search from a wrong hint";
}

TEST(Context, ProviderChangeInsideAnUpdateNotifiesOnce) {
    TestSyntaxProvider p1, p2;
    TvtBaseSQLContext context;
    int fired = 0;
    struct Count {
        int* n;
        void Handle(void*) { ++*n; }
    } counter{&fired};
    context.ProviderChangedEvent().AddHandler(TvtNotifyMethod::Of<Count, &Count::Handle>(&counter));
    // Until EndUpdate the context only remembers that the provider changed, so the two assignments
    // below lead to one notification.
    context.BeginUpdate();
    context.SetSyntaxProvider(&p1);
    context.SetSyntaxProvider(&p2);
    EXPECT_EQ(fired, 0);
    context.EndUpdate();
    EXPECT_EQ(fired, 1);
    p2.SetIdentCaseSens(icsSensitiveUpperCase);  // unchanged: no notification
    EXPECT_EQ(fired, 1);
    // Outside an update a real change is reported at once. It is made on p2, the provider bound
    // last.
    p2.SetIdentCaseSens(icsNonSensitive);
    EXPECT_EQ(fired, 2);
    // Denying the INTO clause does not count as a provider change for listeners.
    p2.SetDenyIntoClause(true);
    EXPECT_EQ(fired, 2);
}

TEST(Context, AFreedProviderUnbindsItself) {
    TvtBaseSQLContext context;
    {
        // The provider's scope ends before the context's, so the context has to drop its pointer
        // when p is destroyed.
        TestSyntaxProvider p;
        context.SetSyntaxProvider(&p);
        EXPECT_TRUE(context.ParseExpression("a + 1"));
    }
    EXPECT_EQ(context.GetSyntaxProvider(), nullptr);
    // Written as try and catch because the message is checked too; ADD_FAILURE reports the case
    // where nothing is thrown.
    try {
        context.ParseExpression("a");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Syntax provider is not specified");
    }
    // Unlike an expression, a name can still be read without a provider: the whole text, space
    // included, becomes a single part.
    auto name = context.ParseQualifiedName("any text");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->GetCount(), 1);
}

TEST(Context, NamePartsAndFunctionLists) {
    TestSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    // Parts are counted from the right: t is the object, dbo the schema and db the database. With
    // only dbo.t there is no database part, so null is returned.
    auto name = context.ParseQualifiedName("db.dbo.t");
    EXPECT_EQ(static_cast<TastToken*>(context.GetObjectNamePart(*name).get())->GetText(), "t");
    EXPECT_EQ(static_cast<TastToken*>(context.GetSchemaPart(*name).get())->GetText(), "dbo");
    EXPECT_EQ(context.GetDatabaseQualifier(*name)->GetText(), "db");
    EXPECT_EQ(context.GetDatabaseQualifier(*context.ParseQualifiedName("dbo.t")), nullptr);

    auto sum = context.ParseQualifiedName("SUM");
    EXPECT_TRUE(context.IsAggregateFunction(*sum));
    EXPECT_FALSE(context.IsCountLikeAggregate(*sum));
    // Changes the name in place, from SUM to the spelling Sum.
    context.NormalizeAggregateName(*sum);
    EXPECT_EQ(sum->GetText(), "Sum");
    EXPECT_FALSE(context.IsBuiltinFunction(*sum));
}

TEST(Provider, BaseAnswers) {
    TestSyntaxProvider p;
    // An empty field list becomes *. The condition 0<>0 is never true, so such a query describes
    // its columns without returning rows.
    EXPECT_EQ(p.GetFieldsQuerySQL("", "dbo.t"), "select * from dbo.t a where 0<>0");
    EXPECT_EQ(p.GetProcedureFieldsQuerySQL("a, b", "p", "1"), "select a, b from p(1) a where 0<>0");
    // Letter case does not matter, MINUS shares the picture of EXCEPT, and an unknown operator
    // gives an empty name.
    EXPECT_EQ(TvtBaseSyntaxProvider::GetSetOperatorBitmap("union all"), "VTQB_UNIONALL");
    EXPECT_EQ(TvtBaseSyntaxProvider::GetSetOperatorBitmap("MINUS"), "VTQB_EXCEPT");
    EXPECT_EQ(TvtBaseSyntaxProvider::GetSetOperatorBitmap("join"), "");
    EXPECT_TRUE(p.IsScaledNumericType("NUMERIC"));
    EXPECT_FALSE(p.IsScaledNumericType("int"));
    TestSyntaxProvider q;
    q.SetIdentCaseSens(icsSensitiveLowerCase);
    q.SetDenyIntoClause(true);
    p.Assign(q);
    EXPECT_EQ(p.GetIdentCaseSens(), icsSensitiveLowerCase);
    EXPECT_TRUE(p.GetDenyIntoClause());
}

TEST(Provider, CountObjectQualifiers) {
    TestSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    auto db = context.ParseQualifiedName("DB");
    auto schemas = TastNodeBase::New<TSQLIdentifiersCollection>(&context);
    schemas->AddIdentifierText("S");
    // Answers how many qualifiers in front of the column name the object, or -1 if there are none
    // or they do not fit. Against DB.S.T, T.C gives 1 and S.T.C gives 2, while S2.T.C gives -1
    // because the schema differs.
    auto count = [&](const char* column, const char* object) {
        return p.CountObjectQualifiers(context, *context.ParseQualifiedName(column), *context.ParseQualifiedName(object),
                                       db.get(), schemas.get());
    };
    EXPECT_EQ(count("C", "T"), -1);
    EXPECT_EQ(count("T.C", "T"), 1);
    EXPECT_EQ(count("t.c", "T"), 1);
    EXPECT_EQ(count("T.C", "DB.S.T"), 1);
    EXPECT_EQ(count("S.T.C", "DB.S.T"), 2);
    EXPECT_EQ(count("S2.T.C", "DB.S.T"), -1);
}

TEST(Provider, Registry) {
    TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    // The list is shared and may already hold providers, so the new entry is found relative to the
    // earlier count.
    const int before = list.GetCount();
    list.RegisterProvider("TestSyntaxProvider", [] { return std::make_unique<TestSyntaxProvider>(); });
    // An assertion that stops the test, because the next line uses the index that this count
    // proves.
    ASSERT_EQ(list.GetCount(), before + 1);
    EXPECT_EQ(list.GetItem(before).Create()->GetDescription(), "Test dialect");
}

class ThrowingVisitor : public TastNodeVisitor {
public:
    // Counts itself in and out, so live shows how many parameters still exist.
    struct Param : TParam {
        int* live;
        explicit Param(int* l) : live(l) { ++*live; }
        ~Param() override { --*live; }
    };
    int live = 0;
    int entered = 0;

protected:
    std::unique_ptr<TParam> Enter(TastNodeBase&, TastNodeBase*, TParam*) override {
        ++entered;
        return std::make_unique<Param>(&live);
    }
    void Leave(TastNodeBase& node, TParam*, TParam*, TastNodeBase* parent) override {
        // Only the root has no parent, so both children are left normally before the exception.
        if (!parent) throw Exception("leave");
    }
};

TEST(Visitor, ParametersAreFreedWhenLeaveRaises) {
    TestSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    auto name = context.ParseQualifiedName("a.b");
    ThrowingVisitor v;
    EXPECT_THROW(v.Visit(*name), Exception);
    // The root and its two name parts make three entered nodes.
    EXPECT_EQ(v.entered, 3);
    EXPECT_EQ(v.live, 0);
}

// Fails where it is told to and records the order in which nodes are left.
class FailingVisitor : public TastNodeVisitor {
public:
    struct Param : TParam {
        int* live;
        explicit Param(int* l) : live(l) { ++*live; }
        ~Param() override { --*live; }
    };
    TastNodeBase* failEnter = nullptr;
    // Two places, so that a child and the root can both fail in one visit.
    TastNodeBase* failLeave[2] = {nullptr, nullptr};
    std::vector<TastNodeBase*> left;
    int live = 0;

protected:
    std::unique_ptr<TParam> Enter(TastNodeBase& node, TastNodeBase*, TParam*) override {
        // Thrown before a parameter exists, so the failing node counts as not entered and is not
        // left either.
        if (&node == failEnter) throw Exception("enter");
        return std::make_unique<Param>(&live);
    }
    void Leave(TastNodeBase& node, TParam*, TParam*, TastNodeBase*) override {
        // Recorded before the possible throw, so a node whose Leave fails still appears in the
        // order.
        left.push_back(&node);
        for (TastNodeBase* n : failLeave)
            if (n == &node) throw Exception(node.ClassName());
    }
};

// Leave runs for every entered node, also above a failure; the first failure
// is the one reported, and every parameter is freed.
TEST(Visitor, LeaveRunsAboveAFailureAndTheFirstFailureIsReported) {
    TestSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    auto name = context.ParseQualifiedName("a.b");
    TastNodeList children;
    name->GetChildNodes(children);
    ASSERT_EQ(children.size(), 2u);
    TastNodeBase* root = name.get();
    TastNodeBase* first = children[0];
    TastNodeBase* second = children[1];
    struct Case {
        const char* name;
        TastNodeBase* failEnter;
        TastNodeBase* failLeave[2];
        std::string reported;
        std::vector<TastNodeBase*> left;
    };
    // If entering the second child fails, the first child and the root are still left. If leaving
    // the first child fails, the second is not visited; the root is left and fails too, but the
    // child's class name is the one reported.
    const Case cases[] = {
        {"no failure", nullptr, {nullptr, nullptr}, "", {first, second, root}},
        {"enter of a child", second, {nullptr, nullptr}, "enter", {first, root}},
        {"leave of the root", nullptr, {root, nullptr}, "TSQLQualifiedName", {first, second, root}},
        {"leave of a child, then of the root", nullptr, {first, root}, "TastTokenIdentifier", {first, root}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingVisitor v;
        v.failEnter = c.failEnter;
        v.failLeave[0] = c.failLeave[0];
        v.failLeave[1] = c.failLeave[1];
        // Stays empty when nothing is thrown, which is what the first row expects.
        std::string reported;
        try {
            v.Visit(*name);
        } catch (const Exception& e) {
            reported = e.Message();
        }
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.live, 0);
    }
}

}  // namespace
