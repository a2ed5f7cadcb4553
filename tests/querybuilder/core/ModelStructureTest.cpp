// The model's base protocol (update brackets, apply order, controls through
// the host), datasources, union parts and bracket groups, and the SQL
// builder component bound to the host.

#include <gtest/gtest.h>

#include <utility>

#include "ModelKit.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/DepthShapes.h"
#include "platform/xml/XMLUtils.h"
#include "querybuilder/core/vtSQLBuilderPlainText.h"

namespace {

using namespace modelkit;

// ---- the update protocol on probe objects

class Probe : public TvtQueryBuilderControlOwner {
public:
    // The parent goes to the base twice, as both of its parent arguments, so a probe is applied
    // and marked through the same object it was made under.
    Probe(TvtQueryBuilderControlOwner* parent, TvtQueryBuilderHost* host, std::string name, std::vector<std::string>* log)
        : TvtQueryBuilderControlOwner(parent, parent, host), Name(std::move(name)), log_(log) {}
    // The root has no parent to be made through, so it is built directly and the caller holds it
    // in the unique_ptr. Probes made with Child come back as plain pointers that the tests never
    // delete.
    static std::unique_ptr<Probe> Root(TvtQueryBuilderHost* host, std::vector<std::string>* log) {
        return std::unique_ptr<Probe>(new Probe(nullptr, host, "root", log));
    }
    Probe* Child(const std::string& name) { return Make<Probe>(this, GetHost(), name, log_); }
    std::string Name;
    // How many of the coming applies mark this object again. Each apply takes one off, so a value
    // of 1 gives two applies and then stops.
    int MarkAgain = 0;
    // Makes the next apply throw, once only.
    bool Fail = false;
    // Marked once when this object applies.
    Probe* MarkLeaf = nullptr;

protected:
    // Logs its name before doing anything else, so an apply that throws or sets off further
    // applies still shows in the log at the point where it began.
    void ApplyPendingChanges() override {
        log_->push_back("apply " + Name);
        if (Fail) {
            // Cleared before the throw, because nothing after it would run. The next mark then
            // applies normally, which lets a test check recovery on the same probe.
            Fail = false;
            throw Exception("apply failed");
        }
        if (MarkAgain > 0) {
            // Counted down before the mark, so a nested or repeated apply sees the lower number
            // and the passes come to an end.
            --MarkAgain;
            SetModified();
        }
        // The pointer is emptied before the leaf is marked. The leaf's mark leads back to this
        // object, which then applies a second time; with the pointer still set, that second apply
        // would mark the leaf again and the two would never settle.
        if (Probe* leaf = std::exchange(MarkLeaf, nullptr)) leaf->SetModified();
    }
    // Logs first and then lets the base do its own work, so the entry stands before anything that
    // work might log.
    void Changed() override {
        log_->push_back("changed " + Name);
        TvtQueryBuilderControlOwner::Changed();
    }

private:
    // Shared by all probes of a tree and not owned. The tests declare the vector before the root,
    // so it outlives the probes that write to it.
    std::vector<std::string>* log_;
};

// One scenario on the chain root, mid, leaf. Log is the exact sequence expected, so a missing,
// extra or misplaced apply fails the case.
struct ProtocolCase {
    const char* Name;
    std::function<void(Probe& root, Probe& mid, Probe& leaf)> Run;
    std::vector<std::string> Log;
};

// Every case checks the same rule from another side: a marked object applies before the object
// above it, and what is above applies too although only the lower one was marked. Each object logs
// "apply" and then "changed".
TEST(ModelBase, UpdateProtocolAppliesDependentsFirstOncePerMark) {
    const std::vector<ProtocolCase> cases = {
        {"two brackets on a row apply at the second end",
         [](Probe&, Probe&, Probe& leaf) {
             // Brackets are counted. After two begins and one end the leaf is still updating, so
             // the mark made inside has to wait for the second end.
             leaf.BeginUpdate();
             leaf.BeginUpdate();
             leaf.SetModified();
             leaf.EndUpdate();
             EXPECT_TRUE(leaf.IsUpdating());
             leaf.EndUpdate();
         },
         {"apply leaf", "changed leaf", "apply mid", "changed mid", "apply root", "changed root"}},
        {"a mark outside any bracket applies at once",
         [](Probe&, Probe& mid, Probe&) { mid.SetModified(); },
         {"apply mid", "changed mid", "apply root", "changed root"}},
        {"a mark made while applying runs the pass again",
         [](Probe&, Probe& mid, Probe&) {
             // The first apply lowers MarkAgain from 1 to 0 and marks mid anew. The log has
             // "changed mid" before the second "apply mid", so a mark on the object being applied
             // waits for its turn instead of nesting. The root applies once, after mid has
             // settled.
             mid.MarkAgain = 1;
             mid.SetModified();
         },
         {"apply mid", "changed mid", "apply mid", "changed mid", "apply root", "changed root"}},
        {"the root's bracket holds every mark until it ends",
         [](Probe& root, Probe& mid, Probe& leaf) {
             // A bracket on the root also holds the objects below it. Mid is marked twice here, by
             // the leaf's mark travelling up and by its own, and still applies only once.
             root.BeginUpdate();
             leaf.SetModified();
             mid.SetModified();
             EXPECT_TRUE(leaf.IsModified());
             root.EndUpdate();
         },
         {"apply leaf", "changed leaf", "apply mid", "changed mid", "apply root", "changed root"}},
        {"holds taken at several depths apply once the last of them ends, whatever the order",
         [](Probe& root, Probe& mid, Probe& leaf) {
             // After the root's and the leaf's brackets end, only mid's is left, yet the root
             // still reports that it is updating and the leaf keeps its mark. A bracket on one
             // object therefore holds those above and below it as well.
             root.BeginUpdate();
             leaf.BeginUpdate();
             mid.BeginUpdate();
             leaf.SetModified();
             root.EndUpdate();
             leaf.EndUpdate();
             EXPECT_TRUE(leaf.IsModified());
             EXPECT_TRUE(root.IsUpdating());
             mid.EndUpdate();
         },
         {"apply leaf", "changed leaf", "apply mid", "changed mid", "apply root", "changed root"}},
        {"a mark below a marked object marks no less",
         [](Probe& root, Probe& mid, Probe& leaf) {
             root.BeginUpdate();
             // Mid is marked before the leaf, the reverse of the apply order. The leaf must still
             // get into the pass, and ahead of mid, although everything above it carries a mark
             // already.
             mid.SetModified();
             leaf.SetModified();
             EXPECT_TRUE(root.IsModified());
             root.EndUpdate();
         },
         {"apply leaf", "changed leaf", "apply mid", "changed mid", "apply root", "changed root"}},
        {"a mark made after an object applied reaches its update parents again",
         [](Probe& root, Probe& mid, Probe& leaf) {
             root.BeginUpdate();
             leaf.SetModified();
             // The middle one marks the leaf, applied already, while it
             // applies: the leaf applies again at once and marks it anew.
             mid.MarkLeaf = &leaf;
             // The second "apply leaf" stands between "apply mid" and "changed mid", so it runs
             // inside mid's apply. It marks mid again, hence mid's second round. The root was
             // still waiting and applies once.
             root.EndUpdate();
         },
         {"apply leaf", "changed leaf", "apply mid", "apply leaf", "changed leaf", "changed mid", "apply mid",
          "changed mid", "apply root", "changed root"}},
        {"an object made inside an open bracket is locked to the root's depth",
         [](Probe& root, Probe& mid, Probe&) {
             root.BeginUpdate();
             // A child that started at depth 0 would not be held, and its mark would apply at once
             // in the middle of the root's bracket. It has to take over the depth in force when it
             // is made, and come back to 0 with the others.
             Probe* fresh = mid.Child("fresh");
             EXPECT_EQ(fresh->GetLockDepth(), root.GetLockDepth());
             fresh->SetModified();
             EXPECT_TRUE(fresh->IsModified());
             root.EndUpdate();
             EXPECT_EQ(fresh->GetLockDepth(), 0);
         },
         {"apply fresh", "changed fresh", "apply mid", "changed mid", "apply root", "changed root"}},
    };
    // Each case gets its own context, host, log and tree, so marks or locks left by one case can't
    // change the next.
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TvtBaseSQLContext context;
        RecordingHost host(&context);
        std::vector<std::string> log;
        auto root = Probe::Root(&host, &log);
        Probe* mid = root->Child("mid");
        Probe* leaf = mid->Child("leaf");
        c.Run(*root, *mid, *leaf);
        EXPECT_EQ(log, c.Log);
        // Whatever the case did, no mark and no lock may remain. A leftover lock would silently
        // hold later edits back, a leftover mark would apply something nobody changed.
        for (Probe* p : {root.get(), mid, leaf}) {
            EXPECT_FALSE(p->IsModified()) << p->Name;
            EXPECT_EQ(p->GetLockDepth(), 0) << p->Name;
        }
    }
}

TEST(ModelBase, AFailedApplyPassLeavesTheTreeUsable) {
    TvtBaseSQLContext context;
    RecordingHost host(&context);
    std::vector<std::string> log;
    auto root = Probe::Root(&host, &log);
    Probe* leaf = root->Child("leaf");
    leaf->Fail = true;
    // No bracket is open, so the mark applies inside SetModified and the exception comes out of
    // that call.
    EXPECT_THROW(leaf->SetModified(), Exception);
    // The mark is dropped although the apply failed, and the locks taken for the pass are undone
    // on the leaf and on the root.
    EXPECT_FALSE(leaf->IsModified());
    EXPECT_EQ(leaf->GetLockDepth(), 0);
    EXPECT_EQ(root->GetLockDepth(), 0);
    // Removes the "apply leaf" entry the failed attempt left behind, so the comparison below
    // covers the second attempt alone.
    log.clear();
    leaf->SetModified();
    EXPECT_EQ(log, (std::vector<std::string>{"apply leaf", "changed leaf", "apply root", "changed root"}));
}

TEST(ModelBase, AnEditDropsOnlyTheTreesOfTheMarkedObjects) {
    SampleModel m;
    m.Query->LoadFromSQL("select c.id, c.name, o.total from customers c join orders o on o.customer_id = c.id "
                         "union select 1, 'x', 2");
    // Called for its effect: writing the text builds the trees, which the first checks then find
    // cached. The text itself is not used here.
    m.Text();
    TvtSelectItem* edited = m.Row(1);
    TvtSelectItem* other = m.Row(0);
    TvtDatasource* ds = m.Part()->GetDatasources().at(0);
    for (TvtQueryBuilderControlOwner* o : {static_cast<TvtQueryBuilderControlOwner*>(edited), static_cast<TvtQueryBuilderControlOwner*>(other),
                                           static_cast<TvtQueryBuilderControlOwner*>(ds)})
        EXPECT_TRUE(o->HasCachedAST());
    // The criterion belongs to row 1. Its tree goes, and so do those of the list, the part and the
    // query that contain it, since each of them includes the changed row.
    edited->SetCriterionText(0, "Like 'A%'");
    EXPECT_FALSE(edited->HasCachedAST());
    EXPECT_FALSE(m.List()->HasCachedAST());
    EXPECT_FALSE(m.Part()->HasCachedAST());
    EXPECT_FALSE(m.Query->HasCachedAST());
    EXPECT_TRUE(other->HasCachedAST()) << "a row that did not change keeps its tree";
    EXPECT_TRUE(ds->HasCachedAST());
    EXPECT_TRUE(m.Part(1)->HasCachedAST()) << "so does the other union part";
    // The new text must hold the criterion, which shows that the dropped trees were rebuilt and
    // the kept ones fitted in unchanged.
    EXPECT_EQ(m.Text(), "Select c.id, c.name, o.total From customers c Inner Join orders o On o.customer_id = c.id "
                        "Where c.name Like 'A%' Union Select 1, 'x', 2");
}

TEST(ModelBase, ControlsComeFromTheFactoryAndAreFreedLater) {
    // The controls log into these until the model has gone.
    std::vector<std::string> log;
    FakeFactory factory(&log);
    SampleModel m;
    m.Query->LoadFromSQL("select c.id from customers c join orders o on o.customer_id = c.id");
    // Without a factory the model works with no controls, so the query loads and there is simply
    // no main control.
    EXPECT_EQ(m.Query->GetMainControl(), nullptr);
    m.Host.SetControlFactory(&factory);
    m.Query->CreateControls();
    // Tab sheet; part page, button, operator; the grid; two windows; the link's line.
    EXPECT_EQ(factory.Created, 8);
    EXPECT_EQ(m.Query->GetControl(1), nullptr) << "an index beyond the controls answers nil";
    auto* window = dynamic_cast<FakeWindow*>(m.Part()->GetDatasources().at(0)->GetMainControl());
    ASSERT_NE(window, nullptr);
    // Creating a window also updates it once; the recursive notification below brings the count to
    // 2.
    EXPECT_EQ(window->Updates, 1);
    EXPECT_TRUE(window->Visible);
    EXPECT_FALSE(dynamic_cast<FakeControl*>(m.Part()->GetControl(0))->Visible) << "a part's page starts hidden";
    m.Query->NotifyControlsRecursive();
    EXPECT_EQ(window->Updates, 2);
    // Destroying only hands the controls to the host's schedule. All 8 wait there until
    // FreeScheduled, and the window's bounds are stored on the way, once for this datasource.
    m.Query->DestroyControls();
    EXPECT_EQ(m.Host.GetScheduledCount(), 8u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "StoreBounds c (customers)"), 1);
    m.Host.FreeScheduled();
    EXPECT_EQ(m.Host.GetScheduledCount(), 0u);
}

TEST(ModelBase, PropertiesDialogGoesThroughTheDialectsFormFactory) {
    // The dialog is owned by the unique_ptr the factory returns and may be gone when the test
    // looks, so it counts through a pointer to a variable of the test.
    struct Form : TvtQBPropertiesForm {
        int* Applied;
        explicit Form(int* applied) : Applied(applied) {}
        void ApplyProperties() override { ++*Applied; }
    };
    int applied = 0;
    SampleModel m;
    m.Query->LoadFromSQL("select id from customers");
    TvtDatasource* ds = m.Part()->GetDatasources().at(0);
    // Taken before the first call, so the later comparison shows that an applied dialog counts as
    // a change of the query.
    const int changes = m.Host.Changes;
    ds->ShowProperties();  // no form class: nothing
    // From here on the dialect offers a form, so the only thing that can stop the next call is the
    // host's refusal.
    m.Dialect.FormFactory = [&] { return std::make_unique<Form>(&applied); };
    m.Host.AllowProperties = false;
    ds->ShowProperties();  // refused by the event
    EXPECT_EQ(applied, 0);
    m.Host.AllowProperties = true;
    ds->ShowProperties();
    EXPECT_EQ(applied, 1);
    EXPECT_GT(m.Host.Changes, changes);
    EXPECT_EQ(m.Host.Log.back(), "AfterPropertiesDialog");
    // The form factory belongs to the dialect, so taking the dialect out of the context takes the
    // form away too. The count stays at 1.
    m.Context.SetSyntaxProvider(nullptr);
    ds->ShowProperties();  // no dialect: nothing
    EXPECT_EQ(applied, 1);
}

// ---- datasources

TEST(ModelDatasources, BoundsAreKeptWithoutAWindowAndAdjustedByOne) {
    // The controls log into these until the model has gone.
    std::vector<std::string> log;
    FakeFactory factory(&log);
    SampleModel m;
    m.Query->LoadFromSQL("select id from customers");
    TvtDatasource* ds = m.Part()->GetDatasources().at(0);
    // No window exists yet, so the datasource itself keeps the numbers, and it keeps -5 as given.
    ds->SetLeft(10);
    ds->SetTop(-5);
    EXPECT_EQ(ds->GetLeft(), 10);
    EXPECT_EQ(ds->GetTop(), -5);
    m.Host.SetControlFactory(&factory);
    m.Query->CreateControls();
    // The same -5 that was kept before now reads back as 0: once there is a window, its adjusted
    // value is the one that counts.
    ds->SetTop(-5);
    EXPECT_EQ(ds->GetTop(), 0) << "the window's answer";
}

TEST(ModelDatasources, CaptionsAndCheckCounts) {
    // The controls log into these until the model has gone.
    std::vector<std::string> log;
    FakeFactory factory(&log);
    SampleModel m;
    m.Host.Options().TableChecksCountInCaption = true;
    m.Host.SetControlFactory(&factory);
    m.Query->CreateControls();
    // The number counts the source's columns that are selected, so the id used again in WHERE does
    // not raise "(1)customers". A star of that source shows as "*", with the further columns after
    // it: o.*, o.id and o.note give "(*2)". A bare "*" and count(*) belong to no single source and
    // add nothing.
    struct Case {
        const char* Sql;
        const char* Caption;
    } cases[] = {{"select id from customers where id > 1", "(1)customers"},
                 {"select count(*) from customers", "customers"},
                 {"select c.id, c.name from customers c", "(2)c (customers)"},
                 {"select * from orders", "orders"},
                 {"select o.* from orders o", "(*)o (orders)"},
                 {"select o.*, o.id, o.note from orders o", "(*2)o (orders)"},
                 {"select x.a from (select 1 as a) x", "(1)x"}};
    for (const Case& c : cases) {
        // The controls were created before this load, so the datasources it makes get their
        // windows as they appear. The window's caption must agree with the model's without a
        // separate update.
        m.Query->LoadFromSQL(c.Sql);
        TvtDatasource* ds = m.Part()->GetDatasources().at(0);
        EXPECT_EQ(ds->GetCaptionText(), c.Caption) << c.Sql;
        auto* window = dynamic_cast<FakeWindow*>(ds->GetMainControl());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Caption, c.Caption) << c.Sql;
    }
    // A derived table's alias is its sub-query's caption too.
    auto* q = dynamic_cast<TvtDataSourceQuery*>(m.Part()->GetDatasources().at(0));
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->GetSubQuery(), nullptr);
    EXPECT_EQ(q->GetSubQuery()->GetCaption(), "x");
    // One change of alias reaches the sub-query's caption, the window caption and the column
    // reference in the outer SELECT, which turns from x.a into y.a.
    q->SetAliasText("y");
    EXPECT_EQ(q->GetSubQuery()->GetCaption(), "y");
    EXPECT_EQ(q->GetCaptionText(), "(1)y");
    EXPECT_EQ(m.Text(), "Select y.a From (Select 1 As a) y");
    EXPECT_EQ(m.Query->GetCaption(), "Main");
}

// Counts the SELECT nodes made in a context whose dialect gives each one of
// these.
class TCountingSelectExtender : public TastExtender {
    TW_AST_CLASS(TCountingSelectExtender)
public:
    // Counts when the extender is made, so a copied SELECT node counts as well as a parsed one.
    TCountingSelectExtender(TastNew key, TvtBaseSQLContext* context) : TastExtender(key, context) { ++Made; }
    // Shared by all models, so each measurement has to set it back to 0 first.
    static inline int Made = 0;
};
TW_AST_CLASS_IMPL(TCountingSelectExtender, TastExtender)

// Loading sub-queries nested as scalar values or as derived tables, writing
// the query and copying its tree make each level's SELECT as often at every
// depth: no level copies the levels below it. Counted by the SELECT nodes
// made, at 10, 20 and 40 levels.
TEST(ModelSubQueries, EachLevelOfADeepQueryIsBuiltOnce) {
    using Shape = std::pair<const char*, std::string (*)(int)>;
    for (const auto& [shape, make] : {Shape{"scalar sub-queries", depthshapes::ScalarSubqueries},
                                      Shape{"derived tables", depthshapes::DerivedTables}}) {
        SCOPED_TRACE(shape);
        std::vector<int> made;
        for (const int levels : {10, 20, 40}) {
            SampleModel m;
            // The dialect belongs to the sample model, which is new for every depth, so the
            // extender is registered each time and before anything is loaded.
            m.Dialect.RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(),
                                       TCountingSelectExtender::StaticClass());
            TCountingSelectExtender::Made = 0;
            m.Query->LoadFromSQL(make(levels));
            // Writing the text and copying the tree stay inside the measured stretch, so a copy
            // per level in either of them would raise the count too.
            const std::string text = m.Text();
            EXPECT_NE(m.Query->GetASTCopy(), nullptr);
            made.push_back(TCountingSelectExtender::Made);
            // The written text must contain one SELECT per level and one for the outermost query.
            // This guards against a low count that comes from levels being lost.
            size_t selects = 0;
            for (size_t at = text.find("Select"); at != std::string::npos; at = text.find("Select", at + 1)) ++selects;
            EXPECT_EQ(selects, static_cast<size_t>(levels) + 1) << text;
        }
        // The differences cancel whatever is made once per query. From 10 to 20 levels is ten
        // more, from 20 to 40 twenty more, so the second difference must be exactly double. With 3
        // nodes a level that is 60 against 30; if the count grew with the square of the depth it
        // would be 1200 against 300.
        EXPECT_EQ(made[2] - made[1], 2 * (made[1] - made[0])) << made[0] << " " << made[1] << " " << made[2];
    }
}

TEST(ModelSubQueries, TabCaptionsAreTheAbbreviatedSQLCutByCharacters) {
    SampleModel m;
    // Cyrillic letters take two bytes each in UTF-8, so a cut counted in bytes would come earlier
    // and could split a letter.
    m.Query->LoadFromSQL("select id from customers where name in (select имя from клиенты where город = 'Москва')");
    ASSERT_GE(m.Host.GetSubQueries().size(), 2u);
    TvtSubQuery* sub = m.Host.GetSubQueries().back();
    ASSERT_FALSE(sub->IsMainQuery());
    const std::string caption = sub->GetCaption();
    EXPECT_TRUE(IsValidUtf8(caption)) << caption;
    EXPECT_EQ(caption, AbbreviateSQLCaption(sub->GetSQLText(m.Host.GetContext()->SQLBuilderDefault())));
    // The part before the dots has 25 characters, but 35 bytes because of its ten Cyrillic
    // letters. The cut falls inside the word Where.
    EXPECT_EQ(caption, "Select имя From клиенты W ...");
}

TEST(ModelDatasources, RemovingOneIsAskedFirstAndTakesItsRowsAndJoins) {
    SampleModel m;
    m.Query->LoadFromSQL("select c.name, o.total, l.qty from customers c join orders o on o.customer_id = c.id "
                         "join order_lines l on l.order_id = o.id where o.total > 1 and c.id < 9 order by o.total");
    // Kept to show that the refused removal below changed nothing.
    const std::string before = m.Text();
    TvtDatasource* orders = m.Part()->GetDatasources().at(1);
    m.Host.AllowDelete = false;
    EXPECT_FALSE(orders->Remove());
    EXPECT_EQ(m.Text(), before) << "a refused removal keeps everything";
    EXPECT_EQ(m.Host.Log.back(), "BeforeDeleteDatasource o (orders)");
    m.Host.AllowDelete = true;
    EXPECT_TRUE(orders->Remove());
    EXPECT_EQ(m.Part()->GetDatasources().size(), 2u);
    // The row of o.total and its criterion go, so do the links that named o:
    // nothing joins the two left, they follow after a comma.
    EXPECT_EQ(m.Text(), "Select c.name, l.qty From customers c, order_lines l Where c.id < 9");
    // The first datasource goes: the next has nothing to join to.
    EXPECT_TRUE(m.Part()->GetDatasources().at(0)->Remove());
    EXPECT_EQ(m.Text(), "Select l.qty From order_lines l");
}

TEST(ModelDatasources, CheckAllAndTheLayoutOfWindows) {
    SampleModel m;
    m.Query->LoadFromSQL("select o.id from orders o");
    TvtDatasource* ds = m.Part()->GetDatasources().at(0);
    // o.id is selected already and must not appear twice; the other columns follow it.
    ds->CheckAll();
    EXPECT_EQ(m.Text(), "Select o.id, o.customer_id, o.ordered, o.total, o.note From orders o");
    // With every row gone the list is empty, and an empty list is written as a star.
    ds->UncheckAll();
    EXPECT_EQ(m.Text(), "Select * From orders o");
    // A layout element of another datasource leaves the bounds as they are.
    TSQLBuilderFast b;
    TXMLNode root("root", "", false, nullptr);
    TXMLNode* part = root.AddChild("UnionSubQuery", "", false);
    TXMLNode* other = part->AddChild("DataSource", "", false);
    other->AddAttribute("SQL", "customers c");
    other->AddAttribute("X", "99");
    // A value other than the 0 a datasource starts with, so that an untouched Left can be told
    // from one that was reset.
    ds->SetLeft(7);
    m.Part()->ReadLayout(*part, b);
    EXPECT_EQ(ds->GetLeft(), 7);
    TXMLNode* mine = part->AddChild("DataSource", "", false);
    // A layout element finds its datasource by its SQL text, so the text is written with the same
    // builder that ReadLayout gets. The element for customers stays in front of it and has to be
    // passed over.
    mine->AddAttribute("SQL", ds->GetSQLText(b));
    mine->AddAttribute("X", "42");
    mine->AddAttribute("Y", "not a number");
    m.Part()->ReadLayout(*part, b);
    EXPECT_EQ(ds->GetLeft(), 42);
    // A Y that is no number gives 0 and does not stop the X beside it from being read.
    EXPECT_EQ(ds->GetTop(), 0);
}

// ---- union parts and groups

std::vector<std::string> Members(const TvtUnionGroup& g) {
    // A part is shown by the expression of its first row, a group by its number of members in
    // brackets. For "(select 1) union (select 2 union select 3)" that gives "(1)" and "(2)": the 1
    // is a count here, not the selected value.
    std::vector<std::string> out;
    for (int i = 0; i < g.GetCount(); ++i) {
        TvtQueryBase* q = g.GetItem(i);
        // A member is either a part or a group, so when this cast fails the static cast below is
        // valid.
        if (auto* p = dynamic_cast<TvtUnionSubQuery*>(q))
            out.push_back(p->GetSelectList()->GetItem(0)->GetExpressionText());
        else
            out.push_back("(" + std::to_string(static_cast<TvtUnionGroup*>(q)->GetCount()) + ")");
    }
    return out;
}

TEST(ModelUnions, LoadingOperatorsAndOrderBy) {
    SampleModel m;
    m.Query->LoadFromSQL("select id from customers union all select customer_id from orders order by 1");
    ASSERT_EQ(m.Query->GetUnionSubQueries().size(), 2u);
    // The operator belongs to the part that follows it, so part 1 holds what stands between the
    // two. ALL is not in the operator's text but in a flag of its own.
    EXPECT_EQ(m.Part(1)->GetOperatorText(), "Union");
    EXPECT_TRUE(m.Part(1)->GetAllFlag());
    EXPECT_EQ(m.List(0)->GetSortOrder().size(), 1u);
    EXPECT_EQ(m.Text(), "Select customers.id From customers Union All Select orders.customer_id From orders Order By 1");
    // The name is accepted in any case and split again into "Union" and the flag. The plain
    // "UNION" after it must also clear the flag, or the earlier ALL would stay.
    m.Part(1)->SetUnionOperator("union all");
    EXPECT_EQ(m.Part(1)->GetOperatorText(), "Union");
    EXPECT_TRUE(m.Part(1)->GetAllFlag());
    m.Part(1)->SetUnionOperator("UNION");
    EXPECT_EQ(m.Part(1)->GetOperatorText(), "Union");
    EXPECT_FALSE(m.Part(1)->GetAllFlag());
    m.Part(1)->SetUnionOperator("Except");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Except Select orders.customer_id From orders Order By 1");
    // One SELECT keeps its ORDER BY inside.
    m.Query->LoadFromSQL("select id from customers order by id");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Order By customers.id");
    // Bracketed members become groups and are written the same way.
    m.Query->LoadFromSQL("(select 1) union (select 2 union select 3)");
    EXPECT_EQ(Members(*m.Query), (std::vector<std::string>{"(1)", "(2)"}));
    EXPECT_EQ(m.Text(), "(Select 1) Union (Select 2 Union Select 3)");
}

// A union's ORDER BY names the union's columns, never the source of a
// column of the first part, whose sort rows it still sets.
TEST(ModelUnions, AUnionsOrderByNamesItsColumns) {
    SampleModel m;
    m.Query->LoadFromSQL("select id from customers union select customer_id from orders order by id desc");
    EXPECT_EQ(m.List(0)->GetSortOrder().size(), 1u);
    // The sort row sits on the first part's list, but the ORDER BY belongs to the union. That is
    // why the text has "id" and not "customers.id".
    EXPECT_FALSE(m.List(0)->IsOwnOrderBy());
    EXPECT_EQ(m.Text(),
              "Select customers.id From customers Union Select orders.customer_id From orders Order By id Desc");
    // Ascending is the default direction and is written without a keyword, so "Desc" just
    // disappears while the column keeps its name.
    m.List(0)->GetSortOrder().front()->SetSortTypeText("Ascending");
    EXPECT_EQ(m.Text(), "Select customers.id From customers Union Select orders.customer_id From orders Order By id");
}

TEST(ModelUnions, MembersMoveInAndOutOfBrackets) {
    struct Case {
        const char* Name;
        const char* Sql;
        std::function<void(SampleModel&)> Edit;
        const char* Text;
    };
    // The cast is unchecked, so the index must be that of a bracket group.
    auto groupOf = [](SampleModel& m, int i) { return static_cast<TvtUnionGroup*>(m.Query->GetItem(i)); };
    // Two ways of counting are in use. Part(i) runs through all parts across brackets, GetItem(i)
    // only through the top-level members. In "select 1 union (select 2 union select 3)", Part(1)
    // is "Select 2" inside the group, while GetItem(1) is the group itself.
    const std::vector<Case> cases = {
        {"first member of a nested group moves left out of it", "select 1 union (select 2 union select 3)",
         [](SampleModel& m) { m.Part(1)->MoveLeft(); }, "Select 1 Union Select 2 Union (Select 3)"},
        {"last member of the top group does not move right", "select 1 union select 2",
         [](SampleModel& m) { m.Part(1)->MoveRight(); }, "Select 1 Union Select 2"},
        {"a part moves right into the group after it", "select 1 union select 2 union (select 3)",
         [](SampleModel& m) { m.Part(1)->MoveRight(); }, "Select 1 Union (Select 2 Union Select 3)"},
        {"two plain parts swap, the operators staying between them", "select 1 except select 2 except select 3",
         [](SampleModel& m) { m.Part(2)->MoveLeft(); }, "Select 1 Except Select 3 Except Select 2"},
        {"remove brackets of three", "select 0 union (select 1 union select 2 union select 3) union select 4",
         [=](SampleModel& m) { groupOf(m, 1)->RemoveBrackets(); },
         "Select 0 Union Select 1 Union Select 2 Union Select 3 Union Select 4"},
        {"enclose in brackets", "select 1 union select 2 union select 3",
         [](SampleModel& m) { m.Part(1)->EncloseInBrackets(); }, "Select 1 Union (Select 2) Union Select 3"},
        {"right bracket moves right", "(select 1) union select 2 union select 3",
         [=](SampleModel& m) {
             // Asking for the menu fills the host's popup menu, which is the one clicked next.
             // Without this call there would be no "Move Right" of this bracket to click.
             groupOf(m, 0)->GetRightBracketPopupMenu();
             EXPECT_TRUE(m.Host.PopupMenu().Click("Move Right"));
         },
         "(Select 1 Union Select 2) Union Select 3"},
        {"left bracket moves right", "(select 1 union select 2) union select 3",
         [=](SampleModel& m) {
             groupOf(m, 0)->GetLeftBracketPopupMenu();
             // The left bracket already stands before the first member, so it can only go right,
             // which leaves "Select 1" outside the group.
             EXPECT_FALSE(m.Host.PopupMenu().Find("Move Left")->Enabled);
             EXPECT_TRUE(m.Host.PopupMenu().Click("Move Right"));
         },
         "Select 1 Union (Select 2) Union Select 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SampleModel m;
        m.Query->LoadFromSQL(c.Sql);
        c.Edit(m);
        EXPECT_EQ(m.Text(), c.Text);
        // The flat list follows the tree order.
        std::vector<std::string> flat;
        for (TvtUnionSubQuery* p : m.Query->GetUnionSubQueries())
            flat.push_back(p->GetSelectList()->GetItem(0)->GetExpressionText());
        std::string joined;
        for (const auto& f : flat) joined += f + ";";
        std::string inText;
        // Every part selects a one-digit number, so the digits of the expected text give the parts
        // in order: "Select 1 Union (Select 2) Union Select 3" becomes "1;2;3;". A number of two
        // digits in a new case would be split and fail.
        for (char ch : std::string(c.Text))
            if (ch >= '0' && ch <= '9') inText += std::string(1, ch) + ";";
        EXPECT_EQ(joined, inText);
    }
}

TEST(ModelUnions, ActivePartRemovalAndDialectChecks) {
    SampleModel m;
    m.Query->LoadFromSQL("select 1 union select 2 union select 3");
    // The last part is made active because its removal leaves no following part that could take
    // over.
    m.Query->SetActiveUnionSubQuery(m.Part(2));
    TvtQueryBuilderControlOwner::Free(m.Part(2));
    EXPECT_EQ(m.Query->GetActiveUnionSubQuery(), m.Part(1)) << "the previous part when the last goes";
    m.Part(0)->GetPopupMenu(nullptr);
    EXPECT_TRUE(m.Host.PopupMenu().Find("Remove")->Enabled);
    // The first part has nothing before it to move past, while removing it is still allowed as
    // another part remains.
    EXPECT_FALSE(m.Host.PopupMenu().Find("Move Left")->Enabled);
    // Against the dialect nothing is added.
    m.Dialect.Unions = false;
    const std::string before = m.Text();
    try {
        m.Part(0)->AddNewUnionSubQuery();
        // Reached only if the call did not throw.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The server doesn't support unions.");
    }
    EXPECT_EQ(m.Text(), before);
    m.Part(0)->GetPopupMenu(nullptr);
    EXPECT_FALSE(m.Host.PopupMenu().Find("New Union Sub-Query")->Enabled);
    m.Dialect.Brackets = false;
    // Brackets are a separate ability of the dialect with a check of their own. This refusal must
    // leave the text as it was, too.
    EXPECT_THROW(m.Part(0)->EncloseInBrackets(), Exception);
    EXPECT_EQ(m.Text(), before);
    // The last part removed: no active part, and the query builds nothing.
    TvtQueryBuilderControlOwner::Free(m.Part(1));
    TvtQueryBuilderControlOwner::Free(m.Part(0));
    EXPECT_EQ(m.Query->GetActiveUnionSubQuery(), nullptr);
    EXPECT_TRUE(m.Host.IsEmptySelectStatement());
    // Clearing brings back one empty part, so the query can be edited again after all its parts
    // were removed.
    m.Query->Clear();
    EXPECT_EQ(m.Query->GetUnionSubQueries().size(), 1u);
    EXPECT_EQ(m.Text(), "Select *");
}

TEST(ModelUnions, ACopiedPartsWindowsStandWhereTheOriginalsStand) {
    SampleModel m;
    m.Query->LoadFromSQL("select c.id from customers c join orders o on o.customer_id = c.id where o.total > 1");
    auto sources = m.Part()->GetDatasources();
    // Only some bounds are set, with different numbers on each source, so a copy that mixed up the
    // sources would show.
    sources[0]->SetLeft(30);
    sources[0]->SetTop(40);
    sources[1]->SetLeft(250);
    sources[1]->SetHeight(120);
    TvtUnionSubQuery* copy = m.Part()->CopyToNewUnionSubQuery();
    ASSERT_NE(copy, nullptr);
    // Copying also switches to the new part.
    EXPECT_EQ(m.Query->GetActiveUnionSubQuery(), copy);
    auto copied = copy->GetDatasources();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0]->GetLeft(), 30);
    EXPECT_EQ(copied[0]->GetTop(), 40);
    EXPECT_EQ(copied[1]->GetLeft(), 250);
    EXPECT_EQ(copied[1]->GetHeight(), 120);
    EXPECT_EQ(m.Text(), "Select c.id From customers c Inner Join orders o On o.customer_id = c.id Where o.total > 1 "
                        "Union Select c.id From customers c Inner Join orders o On o.customer_id = c.id Where o.total > 1");
    // The copy's columns are bound to the copy's own sources.
    EXPECT_EQ(copy->GetSelectList()->GetItem(0)->GetColumnSource(), copied[0]->GetSourceNode());
}

TEST(ModelUnions, ADerivedTableSeesNoOuterNames) {
    SampleModel m;
    m.Query->LoadFromSQL("select c.id, t.n from customers c join (select 1 as n) t on t.n = c.id "
                         "where exists (select * from orders o where o.customer_id = c.id)");
    auto* derived = dynamic_cast<TvtDataSourceQuery*>(m.Part()->GetDatasources().at(1));
    ASSERT_NE(derived, nullptr);
    TvtCteList ctes;
    TvtSourceList sources;
    // The derived table has no FROM of its own, so any source found here could only be customers
    // from outside.
    derived->GetSubQuery()->GetFirstUnionSubQuery()->CollectScope(ctes, sources, true);
    EXPECT_TRUE(sources.empty());
    // The sub-query in WHERE sees the outer sources after its own.
    ASSERT_EQ(m.Query->GetChildSubQueryCount(), 2);
    TvtSubQuery* exists = m.Query->GetChildSubQuery(1);
    // The list is passed in and filled by the call, so it is emptied before it is used for the
    // second sub-query.
    sources.clear();
    exists->GetFirstUnionSubQuery()->CollectScope(ctes, sources, true);
    // Three sources: its own orders and the outer customers and derived table. Its own stands at
    // the end of the list.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources.back()->GetObjectSQL(m.Context.SQLBuilderServer()), "orders") << "searched first";
    // Editing inside the nested sub-query reaches the main query's text.
    TvtSelectList* inner = exists->GetFirstUnionSubQuery()->GetSelectList();
    // The last row is free for a new entry: writing to it leaves the criterion on o.customer_id in
    // place and adds the second one after it. The bare "total" comes out as o.total, bound to the
    // sub-query's own source, and the SELECT stays a star.
    TvtSelectItem* row = inner->GetItem(inner->GetCount() - 1);
    row->SetExpressionText("total");
    row->SetCriterionText(0, "> 2");
    EXPECT_EQ(m.Text(), "Select c.id, t.n From customers c Inner Join (Select 1 As n) t On t.n = c.id Where "
                        "Exists(Select * From orders o Where o.customer_id = c.id And o.total > 2)");
}

// ---- the SQL builder component

TEST(ModelSQLBuilder, RendersTheHostsQueryWithItsOwnOptions) {
    TvtSQLBuilderPlainText sql;
    int updates = 0;
    sql.OnSQLUpdated = [&](TvtBaseSQLBuilder*) { ++updates; };
    EXPECT_EQ(sql.GetSQL(), "") << "no query builder";
    SampleModel m;
    sql.SetQueryBuilder(&m.Host);
    EXPECT_EQ(updates, 1) << "binding announces the text";
    EXPECT_EQ(sql.GetSQL(), "") << "an empty query";
    m.Query->LoadFromSQL("select id, name, city, active, created, credit from customers where credit > 1");
    // The count is set back before each step, so every check covers the notifications of one
    // action only.
    updates = 0;
    m.Row(0)->SetAliasText("nr");
    EXPECT_EQ(updates, 1) << "one notification per change of the query";
    updates = 0;
    sql.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(updates, 1) << "one notification per option change";
    // Chosen narrower than the six selected columns need, so the text has to wrap.
    sql.SetRightMargin(40);
    const std::string text = sql.GetSQL();
    EXPECT_NE(text.find("SELECT"), std::string::npos);
    EXPECT_NE(text.find("\r\n"), std::string::npos) << "wrapped at the margin";
    size_t start = 0;
    // Walks the text line by line and measures each without its line break. The last line has none
    // and ends with the text; adding 2 then moves start past the end and closes the loop.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        EXPECT_LE(end - start, 40u) << text.substr(start, end - start);
        start = end + 2;
    }
    EXPECT_EQ(m.Text().find("\r\n"), std::string::npos) << "the query builder's own text is unaffected";
    EXPECT_EQ(m.Text().find("SELECT"), std::string::npos);
    // QuoteAllIdentifiers reads true only for icAll; false writes icIfNeed.
    sql.SQLBuilder().SetQuoteIdentifiers(icNone);
    EXPECT_FALSE(sql.GetQuoteAllIdentifiers());
    sql.SetQuoteAllIdentifiers(false);
    EXPECT_EQ(sql.SQLBuilder().GetQuoteIdentifiers(), icIfNeed);
    sql.SetQuoteAllIdentifiers(true);
    EXPECT_TRUE(sql.GetQuoteAllIdentifiers());
    // Loading a stored form announces once at the end.
    updates = 0;
    // Between this call and Loaded the setters take effect without a notification, however many
    // are called.
    sql.BeginLoading();
    sql.SetRightMargin(60);
    sql.SetKeywordFormat(akfLowerCase);
    EXPECT_EQ(updates, 0);
    sql.Loaded();
    EXPECT_EQ(updates, 1);
    // Unbinding works on both sides: the host no longer lists the component, and the component
    // gives an empty text again.
    sql.SetQueryBuilder(nullptr);
    EXPECT_TRUE(m.Host.GetSQLBuilders().empty());
    EXPECT_EQ(sql.GetSQL(), "");
}

// Each select-format setter copies the format and announces a change once;
// copying the format it already has announces nothing.
TEST(ModelSQLBuilder, FormatSettersAnnounceEachChangeOnce) {
    using Format = TSQLBuilderSelectFormat;
    // Get returns a reference to the format inside the builder, to copy from and compare with; Set
    // goes through the component's setter, which is the path that must announce.
    struct Case {
        const char* Name;
        std::function<Format&(TSQLBuilder&)> Get;
        std::function<void(TvtSQLBuilderPlainText&, const Format&)> Set;
    };
    const Case cases[] = {
        {"main", [](TSQLBuilder& b) -> Format& { return b.MainQueryFormat(); },
         [](TvtSQLBuilderPlainText& s, const Format& f) { s.SetMainQueryFormat(f); }},
        {"expressions", [](TSQLBuilder& b) -> Format& { return b.ExpressionsSubQueryFormat(); },
         [](TvtSQLBuilderPlainText& s, const Format& f) { s.SetExpressionsSubQueryFormat(f); }},
        {"from", [](TSQLBuilder& b) -> Format& { return b.FromSubQueryFormat(); },
         [](TvtSQLBuilderPlainText& s, const Format& f) { s.SetFromSubQueryFormat(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TvtSQLBuilderPlainText sql;
        int updates = 0;
        sql.OnSQLUpdated = [&](TvtBaseSQLBuilder*) { ++updates; };
        Format format(nullptr);
        // Starts from the builder's current settings, so the first Set copies equal values
        // whatever the defaults are.
        format.Assign(c.Get(sql.SQLBuilder()));
        c.Set(sql, format);
        EXPECT_EQ(updates, 0) << "the same format";
        // Each setting is turned round rather than set to a fixed value, so it changes for sure.
        // One lies in the format itself and one in its nested FROM format, which shows that the
        // nested one is compared and copied too.
        format.SetMainPartsFromNewLine(!format.GetMainPartsFromNewLine());
        format.FromClauseFormat.SetNewLineAfterJoin(!format.FromClauseFormat.GetNewLineAfterJoin());
        c.Set(sql, format);
        EXPECT_EQ(updates, 1) << "two settings changed in one copy";
        EXPECT_EQ(c.Get(sql.SQLBuilder()).GetMainPartsFromNewLine(), format.GetMainPartsFromNewLine());
        EXPECT_EQ(c.Get(sql.SQLBuilder()).FromClauseFormat.GetNewLineAfterJoin(),
                  format.FromClauseFormat.GetNewLineAfterJoin());
    }
}

}  // namespace
