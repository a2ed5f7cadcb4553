// The query builder component without windows: SQL text in and out, sleep
// mode, the change protocol with its deferred calls (a drained call list),
// events in order as a recording observer sees them, properties and their
// clamps, and the corpus over the sample database checked by python3's
// sqlite3.

#include <gtest/gtest.h>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/ModelCorpus.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBEventMetaProvider.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQueryStatistics.h"
#include "querybuilder/core/vtSQLBuilderPlainText.h"
#include "querybuilder/core/vtTreeDump.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

using namespace modelkit;

namespace {

// The comma depends on whether the result so far is empty, so {"Sleep", "Wake"} gives "Sleep,Wake"
// and an empty vector gives "". The tests rely on the latter: comparing with "" means that no
// event was recorded.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
}

// The widget's side as a recording fake.
class FakePanes : public IvtQueryBuilderPanes {
public:
    // Each call just counts, so the tests can compare counter values before and after a step to
    // learn how many refreshes the component asked for.
    void ApplyAppearance() override { ++Appearance; }
    void ApplyStructureTreeSide() override { ++StructureSide; }
    void ApplyMetadataTreeSide() override { ++MetadataSide; }
    void RefreshStructureTree() override { ++StructureRefresh; }
    void ReloadMetadataTree() override { ++MetadataReload; }
    void SelectInStructureTree(TvtQueryBuilderControlOwner*) override { ++Selected; }
    void PopupMenuAt(int, int) override {}
    void ShowAddObjectForm() override {}
    int Appearance = 0, StructureSide = 0, MetadataSide = 0, StructureRefresh = 0, MetadataReload = 0, Selected = 0;
};

// A component over the test dialect with the sample database's catalog and
// an observer that records its events in order.
struct Component {
    // Dialect and Queue stand before Qb because Qb is handed their addresses. Members are
    // destroyed in reverse order, so both outlive the query builder that points to them.
    SelectDialect Dialect;
    TvtDeferredCallList Queue;
    TvtQueryBuilder Qb;
    std::vector<std::string> Log;
    // The answer the OnWakeQuery handler gives. A test sets it to false to refuse a wake that a
    // design change asks for; SetSQL with a SELECT wakes the component without asking.
    bool AllowWake = true;
    std::string LastError, LastErrorToken;

    Component() {
        // Letter case is ignored in names, which lets a later test write o.Customer_Id and c.ID
        // and still reach the catalog's customer_id and id.
        Dialect.SetIdentCaseSens(icsNonSensitive);
        Qb.SetSyntaxProvider(&Dialect);
        Qb.GetSQLContext().VerifyReplay = true;
        // Column names and types are paired by position. AddTable reads types[i] for each column
        // without a check, so the second list has to be at least as long as the first.
        AddTable("customers", {"id", "name", "city", "active", "created", "credit"},
                 {ftInteger, ftString, ftString, ftBoolean, ftDate, ftFloat});
        AddTable("orders", {"id", "customer_id", "ordered", "total", "note"},
                 {ftInteger, ftInteger, ftDateTime, ftFloat, ftString});
        AddTable("order_lines", {"order_id", "line_no", "product", "qty", "price"},
                 {ftInteger, ftInteger, ftString, ftInteger, ftFloat});
        // Added as a view, so it is looked up with FindView and a table filter event is not asked
        // about it. It makes the fourth catalog object, a count that the stored metadata test
        // depends on.
        AddTable<TvtMetadataView>("customer_totals", {"customer_id", "name", "order_count", "total"},
                                  {ftInteger, ftString, ftInteger, ftFloat});
        // From here deferred calls wait in Queue until a test drains it, which lets the state
        // before and after them be checked separately. The handlers below capture this, so a
        // Component has to stay at the address where it was built.
        Qb.SetDeferredCallQueue(&Queue);
        Qb.Events().OnSleep = [this](TvtQueryBuilder&) { Log.push_back("Sleep"); };
        Qb.Events().OnWake = [this](TvtQueryBuilder&) { Log.push_back("Wake"); };
        // The question is logged before it is answered, so a refused wake leaves "WakeQuery" alone
        // in the log and an allowed one leaves "WakeQuery,Wake".
        Qb.Events().OnWakeQuery = [this](TvtQueryBuilder&, bool& allow) {
            Log.push_back("WakeQuery");
            allow = AllowWake;
        };
        Qb.Events().OnSQLUpdated = [this](TvtQueryBuilder&) { Log.push_back("SQLUpdated"); };
        Qb.Events().OnActiveSubQueryChanged = [this](TvtQueryBuilder&) { Log.push_back("ActiveSubQueryChanged"); };
        // While this handler is set, a syntax error ends up here and SetSQL returns normally.
        // Tests that want the exception have to reset OnSQLError to nullptr first or use a bare
        // TvtQueryBuilder.
        Qb.Events().OnSQLError = [this](TvtQueryBuilder&, const std::string&, const std::string& error,
                               const std::string& token, TvtPos) {
            Log.push_back("SQLError");
            LastError = error;
            LastErrorToken = token;
        };
    }

    // Builds a catalog object of type T, a table unless told otherwise, with its fields filled in
    // before the container takes it over.
    template <class T = TvtMetadataTable>
    T* AddTable(const std::string& name, const std::vector<std::string>& columns, const std::vector<TFieldType>& types) {
        TvtBaseSQLContext& c = Qb.GetSQLContext();
        auto o = std::make_unique<T>(&Qb.GetMetadataContainer(), &c);
        o->SetName(c.StrToIdentifier(name).get());
        for (size_t i = 0; i < columns.size(); ++i) {
            TvtMetadataField* f = o->GetFields().AddFieldByName(columns[i]);
            f->FieldType = types[i];
            // Key marking goes by the exact column name "id": customers and orders get a primary
            // key, while order_lines and customer_totals get none.
            f->PrimaryKey = columns[i] == "id";
        }
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        // The container owns the object from then on, so the returned pointer is good only as long
        // as the container keeps it.
        T* raw = o.get();
        Qb.GetMetadataContainer().AddObject(std::move(o));
        return raw;
    }

    // Counts the union parts of the main query. An empty design still has one part, so 1 is the
    // resting value and not 0.
    int Parts() { return static_cast<int>(Qb.GetQuery().GetUnionSubQueries().size()); }
    // Returns a copy of the pointer list, so a test can hold it and compare it later to see
    // whether the same datasource objects are still there. A part number out of range throws
    // through at(). The pointers in a kept copy go stale once the design is replaced.
    std::vector<TvtDatasource*> Sources(int part = 0) {
        return Qb.GetQuery().GetUnionSubQueries().at(static_cast<size_t>(part))->GetDatasources();
    }
    // Reads the log and empties it in one go, so each expectation covers just the events since the
    // previous Take or Clear.
    std::string Take() {
        std::string s = Join(Log);
        Log.clear();
        return s;
    }
};

// ---- the text protocol

TEST(QueryBuilderText, SleepAndParseCases) {
    struct Case {
        const char* Name;
        bool AllowSleep;
        const char* Text;
        bool Asleep;
        const char* GetSQL;  // nil: the text itself
        const char* Events;
    };
    // Three event patterns recur. A text that loads gives "SQLUpdated,ActiveSubQueryChanged". A
    // text put to sleep at once gives "Sleep", two "SQLUpdated" and one "ActiveSubQueryChanged". A
    // SELECT that loads but cannot be given back faithfully logs the first pattern and then the
    // second, because the design was filled before it was given up.
    const Case cases[] = {
        {"update sleeps", true, "UPDATE t SET a = 1", true, nullptr, "Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged"},
        {"brackets before select", true, "((SELECT a FROM t))", false, "((Select a From t))",
         "SQLUpdated,ActiveSubQueryChanged"},
        {"with insert is not a query", true, "WITH c AS (SELECT 1 AS x) INSERT INTO t SELECT x FROM c", true, nullptr,
         "Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged"},
        {"with update anywhere", true, "with c as (select 1 as x) update t set a = (select x from c)", true, nullptr,
         "Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged"},
        {"with select is a query", true, "WITH c AS (SELECT 1 AS x) SELECT x FROM c", false,
         "With c As (Select 1 As x) Select c.x From c", "SQLUpdated,ActiveSubQueryChanged"},
        {"lower-case select", true, "select id from customers", false, "Select customers.id From customers",
         "SQLUpdated,ActiveSubQueryChanged"},
        {"blank text", true, "  \r\n ", false, "", "SQLUpdated,ActiveSubQueryChanged"},
        {"empty text", true, "", false, "", "SQLUpdated,ActiveSubQueryChanged"},
        {"comment only", true, "/* nothing */", true, nullptr, "Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged"},
        {"delete without sleep mode", false, "DELETE FROM t", false, "", "SQLError"},
        // Built back as nothing: kept asleep as written, not replaced by "".
        {"select of all from nothing", true, "SELECT *", true, nullptr, "Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged"},
        {"select of all without sleep mode", false, "SELECT *", false, "", ""},
        // A control character is text, no blank: the dialect refuses it.
        {"a control character", true, "\x02", true, nullptr, "Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged"},
        // A SELECT the design cannot load: a condition as an output column in
        // a dialect without them.
        {"a condition as a column", true, "select exists (select 1) from customers", true, nullptr,
         "SQLUpdated,ActiveSubQueryChanged,Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged"},
        // A SELECT the design would give back without a literal (one GROUP
        // BY row for both items): loaded, then kept asleep as written.
        {"a literal lost", true, "select count(*) from orders group by 1, 1", true, nullptr,
         "SQLUpdated,ActiveSubQueryChanged,Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        // A new component for each case: one left asleep by the case before would add "Wake" to
        // the events of the next SELECT.
        Component c;
        // The mode has to be set before the text, since SetSQL decides by it between keeping a
        // text asleep and reporting an error. The log is cleared afterwards so that it starts with
        // SetSQL.
        c.Qb.SetAllowSleepMode(k.AllowSleep);
        c.Log.clear();
        c.Qb.SetSQL(k.Text);
        EXPECT_EQ(c.Qb.IsAsleep(), k.Asleep);
        EXPECT_EQ(c.Take(), k.Events);
        // For a sleeping text the comparison is with the input itself, character for character:
        // blanks, letter case and control characters included.
        EXPECT_EQ(c.Qb.GetSQL(), k.GetSQL ? k.GetSQL : k.Text);
        if (k.Asleep) {
            EXPECT_EQ(c.Parts(), 1) << "the design shows one empty union part";
            EXPECT_TRUE(c.Sources().empty());
            // The same text again changes nothing.
            c.Qb.SetSQL(k.Text);
            EXPECT_EQ(c.Take(), "");
        }
        // Calls posted during SetSQL may still be waiting. Running them must not wake a sleeping
        // component or put a waking one to sleep.
        c.Queue.Drain();
        EXPECT_EQ(c.Qb.IsAsleep(), k.Asleep);
    }
}

// SQL Server refuses "SELECT * FROM" at its end, a FROM needing a source;
// "select *", which the design builds back as nothing, stays asleep as
// written.
TEST(QueryBuilderText, ASqlServerSelectFromNothing) {
    // Declared before the query builder, which holds just a plain pointer to it, so the provider
    // is destroyed after its user.
    std::unique_ptr<TvtBaseSyntaxProvider> provider = CreateSyntaxProvider(TServerKind::SQLServer);
    ASSERT_TRUE(provider);
    TvtDeferredCallList queue;
    TvtQueryBuilder qb;
    qb.SetSyntaxProvider(provider.get());
    qb.SetDeferredCallQueue(&queue);
    try {
        // No OnSQLError handler is set on this component, so the error comes out of SetSQL as an
        // exception, and the line after it is reached only if the text was accepted. The token
        // "EOF" stands for the end of the text, where a source was expected.
        qb.SetSQL("SELECT * FROM");
        ADD_FAILURE() << "read";
    } catch (const EvtSQLError& e) {
        EXPECT_EQ(e.TokenText, "EOF");
    }
    qb.SetSQL("select *");
    queue.Drain();
    EXPECT_TRUE(qb.IsAsleep());
    EXPECT_EQ(qb.GetSQL(), "select *");
    // A complete statement after the sleeping one: it has to wake the component and be rendered
    // from the design, with its keywords in the design's own spelling.
    qb.SetSQL("SELECT * FROM t");
    EXPECT_FALSE(qb.IsAsleep());
    EXPECT_EQ(qb.GetSQL(), "Select * From t");
}

TEST(QueryBuilderText, ASelectWakesTheComponentAndDropsTheSleepingText) {
    Component c;
    c.Qb.SetSQL("UPDATE t SET a = 1");
    c.Log.clear();
    c.Qb.SetSQL("select name from customers");
    EXPECT_FALSE(c.Qb.IsAsleep());
    EXPECT_EQ(c.Qb.GetSleepingSQL(), "");
    // No "WakeQuery" here: a new text wakes the component without asking. The question is kept for
    // changes made to the design itself.
    EXPECT_EQ(c.Take(), "Wake,SQLUpdated,ActiveSubQueryChanged");
    EXPECT_EQ(c.Qb.GetSQL(), "Select customers.name From customers");
}

TEST(QueryBuilderText, SecondEqualTextKeepsTheModelAndTheWindows) {
    Component c;
    std::vector<std::string> controlLog;
    FakeFactory factory(&controlLog);
    FakePanes panes;
    // Controls are created before the text is set, so the datasources loaded next get windows from
    // the factory. Without them GetWindow would have nothing to return for the checks on bounds.
    c.Qb.CreateControls(&panes, &factory);
    ASSERT_TRUE(c.Qb.ControlsCreated());
    c.Qb.SetSQL("select c.name, o.total from customers c join orders o on o.customer_id = c.id");
    // The addresses of the datasource objects are the measure: equal lists later on mean that the
    // design was kept, not rebuilt to look the same.
    std::vector<TvtDatasource*> before = c.Sources();
    ASSERT_EQ(before.size(), 2u);
    auto* window = dynamic_cast<FakeWindow*>(before[1]->GetWindow());
    ASSERT_NE(window, nullptr);
    // Bounds chosen by hand, as a user would leave them after moving a window. Were the design
    // rebuilt, the window would be a new one and these numbers would be lost.
    window->SetBounds({240, 60, 170, 130});
    c.Log.clear();
    const int refreshes = panes.StructureRefresh;

    // Written differently, rendered the same.
    c.Qb.SetSQL("SELECT c.name, o.total FROM customers c INNER JOIN orders o ON o.customer_id = c.id");
    // JOIN against INNER JOIN and other keyword case make a different input text but the same
    // rendered one. The comparison therefore has to be made on what the design gives out, not on
    // the characters that were passed in.
    EXPECT_EQ(c.Sources(), before);
    EXPECT_EQ(window->Bounds.Left, 240);
    EXPECT_EQ(window->Bounds.Top, 60);
    EXPECT_EQ(window->Bounds.Width, 170);
    EXPECT_EQ(c.Take(), "") << "no change announced";
    EXPECT_EQ(panes.StructureRefresh, refreshes);

    // Names in another letter case than the catalog's: the text a bound SQL
    // builder gives out (its names as the catalog has them, wrapped) given
    // back is the same design.
    c.Qb.SetSQL("select c.name, o.total from customers c join orders o on o.Customer_Id = c.ID");
    // Datasources and window are fetched anew, because the call above may have replaced them and
    // the earlier pointers cannot be relied on.
    before = c.Sources();
    window = dynamic_cast<FakeWindow*>(before[1]->GetWindow());
    ASSERT_NE(window, nullptr);
    window->SetBounds({240, 60, 170, 130});
    TvtSQLBuilderPlainText plain;
    // A narrow margin forces line breaks, so the text handed back differs from the component's
    // own. The two find checks below make sure that it really wraps and carries the catalog's
    // spelling customer_id; otherwise the second SetSQL would prove little.
    plain.SetRightMargin(30);
    plain.SetQueryBuilder(&c.Qb);
    const std::string given = plain.GetSQL();
    EXPECT_NE(given.find("\r\n"), std::string::npos) << given;
    EXPECT_NE(given.find("customer_id"), std::string::npos) << given;
    c.Log.clear();
    c.Qb.SetSQL(given);
    EXPECT_EQ(c.Sources(), before);
    EXPECT_EQ(window->Bounds.Left, 240);
    EXPECT_EQ(c.Take(), "");
    plain.SetQueryBuilder(nullptr);
    c.Queue.Drain();

    // A different text replaces the design and purges the old controls later.
    c.Queue.ClearPosted();
    c.Qb.SetSQL("select name from customers");
    EXPECT_EQ(c.Sources().size(), 1u);
    // One message covers all the controls of the replaced design. They are scheduled instead of
    // freed on the spot, and draining the queue below is what empties the list.
    EXPECT_EQ(c.Queue.GetPosted(), std::vector<int>{qbmPurgeTrash});
    EXPECT_GT(panes.StructureRefresh, refreshes);
    c.Queue.Drain();
    EXPECT_EQ(c.Qb.GetScheduledCount(), 0u);
    // The component keeps using the panes it was given, and panes, factory and controlLog are
    // declared after c and so destroyed before it. The controls have to be taken down while those
    // three still exist.
    c.Qb.DestroyControls();
}

TEST(QueryBuilderText, RefusedWakeEmptiesTheDesignOnceTheQueueIsDrained) {
    Component c;
    c.Qb.SetSQL("UPDATE t SET a = 1");
    // Runs and forgets whatever the first SetSQL posted, so that the list checked below holds just
    // the message from the refused wake.
    c.Queue.Drain();
    c.Queue.ClearPosted();
    c.AllowWake = false;
    c.Log.clear();
    {
        // A design change while asleep.
        TvtUpdateScope scope(&c.Qb.GetQuery());
        // This edits the query directly, past SetSQL, so the component has to ask before it gives
        // up the sleeping text. The inner braces matter: the update scope must have closed before
        // the log is read.
        c.Qb.GetQuery().AddUnionSubQuery();
    }
    EXPECT_EQ(c.Take(), "WakeQuery");
    // A refusal comes too late to stop the edit, which has already been made. It is undone by the
    // posted qbmResetSleepingDesign, so until the queue runs the component is asleep with two
    // union parts instead of one.
    EXPECT_EQ(c.Parts(), 2) << "not undone before the queue runs";
    EXPECT_EQ(c.Queue.GetPosted(), std::vector<int>{qbmResetSleepingDesign});
    c.Queue.Drain();
    EXPECT_EQ(c.Parts(), 1);
    EXPECT_TRUE(c.Qb.IsAsleep());
    // The reset touches the design alone; the sleeping text comes through the refused edit
    // unchanged.
    EXPECT_EQ(c.Qb.GetSQL(), "UPDATE t SET a = 1");
    EXPECT_EQ(c.Take(), "SQLUpdated,ActiveSubQueryChanged") << "the reset wakes nothing and asks nothing";

    // Allowed, the same change wakes the component.
    c.AllowWake = true;
    {
        TvtUpdateScope scope(&c.Qb.GetQuery());
        c.Qb.GetQuery().AddUnionSubQuery();
    }
    // Same edit, other answer: the question still comes first, then the wake, then the update
    // events. No reset is posted to take the new part away again.
    EXPECT_EQ(c.Take(), "WakeQuery,Wake,SQLUpdated,ActiveSubQueryChanged");
    EXPECT_FALSE(c.Qb.IsAsleep());
}

TEST(QueryBuilderText, UnknownObjectsAndSyntaxErrors) {
    Component c;
    c.Qb.SetSQL("select name from customers");
    // Switched on after the first text was loaded, so there is a valid design in place. The next
    // statement then shows that this design is not left standing when an unknown name is refused.
    c.Qb.SetParsingErrorOnUnknownObjects(true);
    c.Log.clear();
    c.Qb.SetSQL("select a from nowhere n");
    // The error goes to the handler; the text the design cannot show is
    // kept asleep as written, never the design that was there before.
    EXPECT_EQ(c.Take(), "SQLError,Sleep,SQLUpdated,SQLUpdated,ActiveSubQueryChanged");
    EXPECT_EQ(c.LastError, "Unknown object name: \"nowhere\"\r\n Unexpected token \"nowhere\"");
    EXPECT_EQ(c.LastErrorToken, "nowhere");
    EXPECT_TRUE(c.Qb.IsAsleep());
    EXPECT_EQ(c.Qb.GetSQL(), "select a from nowhere n");
    // A common table expression is no catalog object.
    c.Qb.SetSQL("with n as (select 1 as a) select a from n");
    EXPECT_EQ(c.Take(), "Wake,SQLUpdated,ActiveSubQueryChanged");

    // Without a handler the error reaches the caller.
    c.Qb.Events().OnSQLError = nullptr;
    try {
        c.Qb.SetSQL("select a from nowhere");
        // Reached only when SetSQL returns normally, so a missing exception is reported as a
        // failure and not passed over in silence.
        ADD_FAILURE() << "no error";
    } catch (const EvtSQLError& e) {
        EXPECT_EQ(e.TokenText, "nowhere");
    }
    try {
        c.Qb.SetSQL("select a from customers where");
        ADD_FAILURE() << "no error";
    } catch (const EvtSQLError& e) {
        // The text stops right after "where", so the offending token is the end itself, reported
        // as "EOF" with a position beyond the start.
        EXPECT_EQ(e.TokenText, "EOF");
        EXPECT_GT(e.Position, 0);
    }
    // An exception from SetSQL does not mean that nothing changed. With sleep mode on, the refused
    // text has replaced what was there and is held asleep, although the caller got the error.
    EXPECT_EQ(c.Qb.GetSQL(), "select a from customers where");
    // Without sleep mode a refused text leaves the design as it was.
    c.Qb.SetAllowSleepMode(false);
    // The check for unknown objects is still on. This statement passes it because n is its own
    // common table expression, which gives a loaded design for the next refusal to leave alone.
    c.Qb.SetSQL("with n as (select 1 as a) select a from n");
    EXPECT_THROW(c.Qb.SetSQL("select a from customers where"), EvtSQLError);
    EXPECT_FALSE(c.Qb.IsAsleep());
    EXPECT_EQ(c.Qb.GetSQL(), "With n As (Select 1 As a) Select n.a From n");
}

TEST(QueryBuilderText, SyntaxErrorGoesToTheHandlerWithItsPosition) {
    Component c;
    TvtPos pos;
    std::string token;
    // Replaces the recording handler of Component, so this test sees the position and c.Log no
    // longer gets "SQLError".
    c.Qb.Events().OnSQLError = [&](TvtQueryBuilder&, const std::string&, const std::string&, const std::string& t, TvtPos p) {
        token = t;
        pos = p;
    };
    c.Qb.SetSQL("select id from customers");
    c.Qb.SetSQL("select id,\nfrom customers");
    EXPECT_EQ(token, "from");
    EXPECT_EQ(pos.Line, 2);
    EXPECT_EQ(pos.Column, 1);
    EXPECT_TRUE(c.Qb.IsAsleep());
    EXPECT_EQ(c.Qb.GetSQL(), "select id,\nfrom customers");
}

TEST(QueryBuilderText, WithoutSyntaxProviderItsMessage) {
    TvtQueryBuilder qb;
    // A query, a statement that would be put to sleep and an empty text all need the provider. The
    // error comes before any of them is stored, so the component stays awake with an empty text.
    for (const char* text : {"select 1", "UPDATE t SET a = 1", ""}) {
        try {
            qb.SetSQL(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Syntax provider is not specified");
        }
    }
    EXPECT_FALSE(qb.IsAsleep());
    EXPECT_EQ(qb.GetSQL(), "");
}

TEST(QueryBuilderText, SeventeenthScheduledControlPostsOnePurge) {
    Component c;
    std::vector<std::string> log;
    // Sixteen controls are the most the list holds without a message. The 17th posts the first
    // purge and the 18th a second one, because nothing has been drained in between.
    for (int i = 1; i <= 16; ++i) c.Qb.ScheduleFree(std::make_unique<FakeControl>(TvtControlKind::UnionButton, &log));
    EXPECT_TRUE(c.Queue.GetPosted().empty());
    c.Qb.ScheduleFree(std::make_unique<FakeControl>(TvtControlKind::UnionButton, &log));
    EXPECT_EQ(c.Queue.GetPosted(), std::vector<int>{qbmPurgeTrash});
    c.Qb.ScheduleFree(std::make_unique<FakeControl>(TvtControlKind::UnionButton, &log));
    EXPECT_EQ(c.Queue.GetPosted().size(), 2u) << "each further one while the list holds more than 16";
    c.Queue.Drain();
    EXPECT_EQ(c.Qb.GetScheduledCount(), 0u);

    // Without a window nothing is posted; the list waits.
    c.Qb.SetDeferredCallQueue(nullptr);
    c.Queue.ClearPosted();
    // Twenty is beyond the limit on purpose: with a queue, controls 17 to 20 would have posted
    // four messages. Without one the list just grows past 16.
    for (int i = 0; i < 20; ++i) c.Qb.ScheduleFree(std::make_unique<FakeControl>(TvtControlKind::UnionButton, &log));
    EXPECT_TRUE(c.Queue.GetPosted().empty());
    EXPECT_EQ(c.Qb.GetScheduledCount(), 20u);
}

TEST(QueryBuilderText, CallsPostedByAComponentThatWentDoNothing) {
    // Lives outside the inner block, so it still holds the posted call after the component has
    // been destroyed.
    TvtDeferredCallList queue;
    {
        Component c;
        c.Qb.SetDeferredCallQueue(&queue);
        c.Qb.SetSQL("select id from customers");
        EXPECT_EQ(queue.GetPendingCount(), 1u);
    }
    // The call is still taken from the queue and counted, hence 1. What matters is that running it
    // does not reach into the component that no longer exists.
    EXPECT_EQ(queue.Drain(), 1);
}

TEST(QueryBuilderText, AbbreviateSQLCaption) {
    // Upper-case SELECT and FROM are shortened first; then a text of more than 25 characters is
    // cut there and gets " ...". "SEL name FRM customers WH" is exactly 25 characters, so the rest
    // of WHERE is lost. "SEL abcdefghij FRM tabl" has 23 and stays whole. Lower-case keywords are
    // left alone, so "select name from customer" already uses up the 25.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT name FROM customers WHERE id = 1", "SEL name FRM customers WH ..."},
        {"SELECT a FROM t", "SEL a FRM t"},
        {"select name from customers where id = 1", "select name from customer ..."},
        {"SELECT abcdefghij FROM tabl", "SEL abcdefghij FRM tabl"},
        {"SELECT x FROM (SELECT y FROM z)", "SEL x FRM (SEL y FRM z)"},
        {"", ""},
        // Cut by characters: a name in Cyrillic keeps whole characters.
        {"SELECT имя FROM клиенты WHERE код = 1", "SEL имя FRM клиенты WHERE ..."},
        {"SELECT ц FROM ёжики_и_ёлки_в_лесу", "SEL ц FRM ёжики_и_ёлки_в_ ..."},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(AbbreviateSQLCaption(in), out) << in;
        // Cyrillic letters take two bytes each in UTF-8. A cut counted in bytes could split one of
        // them, and the caption would no longer be valid text.
        EXPECT_TRUE(IsValidUtf8(AbbreviateSQLCaption(in))) << in;
    }
}

TEST(QueryBuilderText, BoundBuildersHearEveryChangeAfterTheComponent) {
    Component c;
    TvtSQLBuilderPlainText first, second;
    first.OnSQLUpdated = [&](TvtBaseSQLBuilder*) { c.Log.push_back("first"); };
    second.OnSQLUpdated = [&](TvtBaseSQLBuilder*) { c.Log.push_back("second"); };
    first.SetQueryBuilder(&c.Qb);
    second.SetQueryBuilder(&c.Qb);
    // Throws away anything logged while the builders were being bound, so the next check sees the
    // events of one SetSQL alone.
    c.Log.clear();
    c.Qb.SetSQL("select id from orders");
    // The component's own event comes first, then the builders in the order they were bound, and
    // the change of the active subquery last. A builder's handler therefore runs before
    // ActiveSubQueryChanged has been announced.
    EXPECT_EQ(c.Take(), "SQLUpdated,first,second,ActiveSubQueryChanged");
    EXPECT_EQ(second.GetSQL(), "Select orders.id\r\nFrom orders") << "in its own format";
    c.Qb.SetSQL("UPDATE t SET a = 1");
    EXPECT_EQ(first.GetSQL(), "UPDATE t SET a = 1") << "the sleeping text";
    // Once unbound, the second builder must not be told of later changes, while the first one goes
    // on hearing them.
    second.SetQueryBuilder(nullptr);
    c.Log.clear();
    c.Qb.SetSQL("select 1");
    EXPECT_EQ(c.Take(), "Wake,SQLUpdated,first,ActiveSubQueryChanged");
}

TEST(QueryBuilderText, RebuiltStatementCarriesStatisticsAndParameters) {
    Component c;
    c.Qb.SetSQL("select c.name, o.total from customers c join orders o on o.customer_id = c.id where o.total > :min");
    // SetSQL fills the design but does not build the statement tree. Asking for the node below
    // builds it and fills parameters and statistics along with it, so those are read after that
    // call: one parameter for :min, two used objects and two output columns.
    EXPECT_FALSE(c.Qb.HasSelectStatement());
    ASSERT_NE(c.Qb.GetSelectStatementNode(), nullptr);
    EXPECT_EQ(c.Qb.GetParameters().Count(), 1);
    EXPECT_TRUE(c.Qb.GetStatistics().Valid());
    EXPECT_EQ(c.Qb.GetStatistics().UsedObjects.size(), 2u);
    EXPECT_EQ(c.Qb.GetStatistics().OutputColumns.size(), 2u);
    // A change drops it.
    c.Qb.SetSQL("select id from customers");
    EXPECT_FALSE(c.Qb.HasSelectStatement());
    EXPECT_FALSE(c.Qb.GetStatistics().Valid());
    // Called for its effect, not its result: the counts checked next belong to the new text only
    // after this rebuild.
    c.Qb.GetSelectStatementNode();
    EXPECT_EQ(c.Qb.GetParameters().Count(), 0);
    EXPECT_EQ(c.Qb.GetStatistics().UsedObjects.size(), 1u);
}

TEST(QueryBuilderText, ActiveSubQueryFallsBackToTheMainQueryWhenItGoes) {
    Component c;
    c.Qb.SetSQL("select t.n from (select count(*) as n from orders) t");
    ASSERT_EQ(c.Qb.GetSubQueries().size(), 2u);
    // The main query comes first in this list, so index 1 is the derived table t. The pointer must
    // not be used after the next SetSQL, which replaces the design that owns it.
    TvtSubQuery* nested = c.Qb.GetSubQueries()[1];
    c.Log.clear();
    c.Qb.SetActiveSubQuery(nested);
    EXPECT_EQ(c.Qb.GetActiveSubQuery(), nested);
    EXPECT_EQ(c.Take(), "ActiveSubQueryChanged");
    c.Qb.SetActiveSubQuery(nested);
    EXPECT_EQ(c.Take(), "") << "the same one again";
    c.Qb.SetSQL("select id from customers");
    // The active subquery went with the old design, so the component has to point back to the main
    // query, or it would keep the address of a destroyed object.
    EXPECT_EQ(c.Qb.GetActiveSubQuery(), &c.Qb.GetQuery());
    EXPECT_EQ(c.Take(), "SQLUpdated,ActiveSubQueryChanged") << "announced once, after the update";
}

// ---- the corpus over the sample database

TEST(QueryBuilderCorpus, SetSQLAndGetSQLReturnTheOriginalsRows) {
    // The comparison of rows needs Python, so without it the whole test is skipped, its checks on
    // the design included.
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP();
    std::string json = "[";
    int n = 0;
    // Appends one object to a JSON array put together by hand; n tells whether a comma has to come
    // first. Names and SQL are escaped by JsonString, but k.Params is written as it is, so a
    // corpus entry has to hold valid JSON there.
    auto add = [&](const CorpusCase& k, TvtBaseSQLContext& context, const std::string& rebuilt, const char* suffix) {
        json += std::string(n++ ? ",\n" : "\n") + "{\"name\":" + JsonString(std::string(k.Name) + suffix) +
                ",\"original\":" + JsonString(ForSqlite(context, k.Text)) +
                ",\"rebuilt\":" + JsonString(ForSqlite(context, rebuilt)) +
                ",\"ordered\":" + (k.Ordered ? "true" : "false") + ",\"params\":" + k.Params + "}";
    };
    for (const CorpusCase& k : kCorpus) {
        SCOPED_TRACE(k.Name);
        Component c;
        TvtSQLBuilderPlainText plain;
        plain.SetRightMargin(30);
        // Upper-case keywords and the narrow margin make the bound builder's text differ from the
        // component's own. The corpus is thus checked in two renderings, and the inequality below
        // guards against both being the same.
        plain.SetKeywordFormat(akfUpperCase);
        plain.SetQueryBuilder(&c.Qb);
        std::string text, formatted;
        try {
            c.Qb.SetSQL(k.Text);
            // Both renderings are taken before the text is set again, so they come from the design
            // that the original corpus text produced.
            text = c.Qb.GetSQL();
            formatted = plain.GetSQL();
            // Its own text again: the design stays.
            std::vector<TvtDatasource*> sources = c.Sources();
            c.Log.clear();
            c.Qb.SetSQL(text);
            EXPECT_EQ(c.Sources(), sources);
            EXPECT_EQ(c.Take(), "");
        } catch (const std::exception& e) {
            // One bad case is reported and passed over, so the others still run. It adds no entry
            // to the JSON, which leaves the Python check with the cases that got through.
            ADD_FAILURE() << k.Name << ": " << e.what();
            continue;
        }
        // Component has an error handler, so a refused corpus text would not throw but would be
        // kept asleep and come back unchanged. Its rows would then match trivially; this check is
        // what catches it.
        EXPECT_FALSE(c.Qb.IsAsleep());
        EXPECT_NE(formatted, text) << "the builder writes its own format";
        TvtBaseSQLContext& context = c.Qb.GetSQLContext();
        // Two entries per case, both set against the original: the component's text, and the bound
        // builder's under the same name with a suffix.
        add(k, context, text, "");
        add(k, context, formatted, " (bound builder)");
    }
    json += "\n]";
    testsupport::TempDir dir;
    auto sample = testsupport::BuildSampleDatabase(dir);
    testsupport::WriteFile(dir.file("cases.json"), json);
    // All the cases go to the checker in one run, with the paths of the JSON and the sample
    // database as arguments.
    const auto r = testsupport::RunPython(kChecker, {dir.file("cases.json"), sample.path});
    // If the script fails to start or breaks off, its output lacks "bad 0" as well, so that also
    // counts as a failure. The message then shows both output streams.
    EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
}

// ---- properties

TEST(QueryBuilderProperties, DefaultsAndClamps) {
    Component c;
    TvtQueryBuilder& qb = c.Qb;
    EXPECT_EQ(qb.GetWidth(), 300);
    EXPECT_EQ(qb.GetHeight(), 280);
    EXPECT_TRUE(qb.GetCanReorderDatasources());
    EXPECT_TRUE(qb.GetSnapToGrid());
    EXPECT_EQ(qb.GetGridSize(), 2);
    EXPECT_EQ(qb.Appearance().GetBorderColor(), vtclNavy);
    // 8388608 is 0x800000: navy, with blue in the highest of the three colour bytes. 16777215 is
    // 0xFFFFFF, white.
    EXPECT_EQ(qb.Appearance().GetBorderColor().Value, 8388608u);
    EXPECT_EQ(qb.Appearance().GetBkColor().Value, 16777215u);
    EXPECT_EQ(qb.Appearance().GetSubqueriesTabColor(), vtclBtnFace);
    EXPECT_EQ(qb.Appearance().GetTableColor(), vtclWindow);
    EXPECT_EQ(qb.Appearance().GetSplitterHeight(), 3);
    EXPECT_EQ(qb.Appearance().GetTreeSplitterWidth(), 3);
    EXPECT_EQ(qb.GetDefaultTableWidth(), 160);
    EXPECT_EQ(qb.GetColumnWidthExpression(), 100);
    EXPECT_TRUE(qb.Appearance().GetUseTableIcons());
    EXPECT_TRUE(qb.GetAllowSleepMode());
    EXPECT_TRUE(qb.GetLoadJoinsFromWhereClause());
    EXPECT_TRUE(qb.GetUseAltNames());
    EXPECT_FALSE(qb.GetQuoteAllIdentifiers());
    EXPECT_FALSE(qb.GetParsingErrorOnUnknownObjects());
    EXPECT_FALSE(qb.GetWorkOffline());
    EXPECT_EQ(qb.GetObjectPrefixSkipping(), opsSkipAll);
    EXPECT_EQ(qb.Appearance().GetLinkPainterClassName(), "TvtQueryBuilderLinkPainterAccess");
    EXPECT_EQ(qb.Appearance().GetBorderStyle(), qbbs3D);

    // Grid sizes are held to the range 0 to 100 instead of being refused: -5 becomes 0 and 250
    // becomes 100, while both ends and 37 pass unchanged.
    const std::pair<int, int> grid[] = {{-5, 0}, {250, 100}, {0, 0}, {100, 100}, {37, 37}};
    for (auto [in, out] : grid) {
        qb.SetGridSize(in);
        EXPECT_EQ(qb.GetGridSize(), out) << in;
    }
    // The upper limit for the pane is checked against these bounds, so they are set first. Under
    // 60 the height drops to 0 and is not raised to the minimum: 59 gives 0 and 60 gives 60. At
    // the top 350 is cut to 300.
    qb.SetBounds(300, 400);
    const std::pair<int, int> pane[] = {{59, 0}, {60, 60}, {350, 300}, {300, 300}, {-1, 0}};
    for (auto [in, out] : pane) {
        qb.SetDefColumnsPaneHeight(in);
        EXPECT_EQ(qb.GetDefColumnsPaneHeight(), out) << in;
    }
    qb.Appearance().SetMaxTableHeight(-7);
    EXPECT_EQ(qb.Appearance().GetMaxTableHeight(), 0);
    qb.Appearance().SetMaxTableHeight(250);
    EXPECT_EQ(qb.Appearance().GetMaxTableHeight(), 250);
    qb.SetColumnWidthExpression(120);
    // The component's property and the select list option are one setting, so a value given to the
    // first is read back from the second.
    EXPECT_EQ(qb.SelectListOptions().GetExpressionColumnWidth(), 120);
    qb.SetWorkOffline(true);
    EXPECT_TRUE(qb.GetMetadataContainer().GetOffline());
}

// A painter class of the host's own, registered under its class name.
class TClassicPainter : public vtqblink::TvtQueryBuilderLinkPainterSimple {
public:
    using TvtQueryBuilderLinkPainterSimple::TvtQueryBuilderLinkPainterSimple;
    // Has to be the same text as the name registered in the test below, so that a painter chosen
    // by name also reports that name.
    std::string GetClassName() const override { return "TvtQueryBuilderLinkPainterClassic"; }
};

TEST(QueryBuilderProperties, LinkPainterNamesMatchExactly) {
    Component c;
    // The list of painters is not part of the component, so the registration outlasts c. The
    // function given here makes a new painter for whichever component asks.
    vtqblink::RegisterLinkPainter(vtqblink::GetLinkPainters(), "TvtQueryBuilderLinkPainterClassic",
                                  [](TvtQueryBuilder* qb) { return std::make_unique<TClassicPainter>(qb); });
    c.Qb.Appearance().SetLinkPainterClassName("TvtQueryBuilderLinkPainterClassic");
    EXPECT_EQ(c.Qb.Appearance().GetLinkPainterClassName(), "TvtQueryBuilderLinkPainterClassic");
    EXPECT_NE(dynamic_cast<TClassicPainter*>(c.Qb.Appearance().GetLinkPainter()), nullptr);
    // Wrong letter case, an unknown name and an empty one all fall back to the Access painter. The
    // classic painter set before is not kept when the name fails to match.
    for (const char* name : {"tvtquerybuilderlinkpainterclassic", "NoSuchPainter", ""}) {
        c.Qb.Appearance().SetLinkPainterClassName(name);
        EXPECT_EQ(c.Qb.Appearance().GetLinkPainterClassName(), "TvtQueryBuilderLinkPainterAccess") << name;
    }
}

// One painter object per component: its properties are the component's,
// a change repaints the panes, and without one the default painter draws.
TEST(QueryBuilderProperties, TheLinkPainterIsTheComponentsAndItsChangesRepaint) {
    Component c;
    std::vector<std::string> log;
    FakeFactory factory(&log);
    FakePanes panes;
    c.Qb.CreateControls(&panes, &factory);
    auto* access = dynamic_cast<vtqblink::TvtQueryBuilderLinkPainterAccess*>(c.Qb.Appearance().GetLinkPainter());
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->GetBuilder(), &c.Qb);
    EXPECT_EQ(access->GetMarkStyle(), vtqblink::msAccess);
    EXPECT_EQ(access->GetLinkColor(), vtqblink::clBlack);
    EXPECT_EQ(access->GetMarkColor(), vtqblink::clBtnFace);
    EXPECT_EQ(access->GetMarkColorFocused(), vtqblink::clBtnShadow);
    // Creating the controls has already refreshed the panes, so the count is noted here and the
    // three setters below are measured as a difference.
    int before = panes.Appearance;
    access->SetMarkStyle(vtqblink::msEnterpriseManager);
    access->SetLinkColor(0x0000FF);
    access->SetMarkColor(0x00FF00);
    EXPECT_EQ(panes.Appearance, before + 3);
    access->SetLinkColor(0x0000FF);
    EXPECT_EQ(panes.Appearance, before + 3) << "an unchanged value repaints nothing";

    // Another painter replaces it; nil leaves the default painter to draw.
    before = panes.Appearance;
    auto mssql = std::make_unique<vtqblink::TvtQueryBuilderLinkPainterMSSQL>(nullptr);
    // The plain pointer is taken before ownership moves to the component, to show that the same
    // object is installed and not a copy of it.
    vtqblink::TvtQueryBuilderLinkPainterMSSQL* given = mssql.get();
    c.Qb.Appearance().SetLinkPainter(std::move(mssql));
    EXPECT_EQ(c.Qb.Appearance().GetLinkPainter(), given);
    EXPECT_EQ(given->GetBuilder(), &c.Qb) << "taken over by the component";
    given->SetLinkBorderColor(0x112233);
    // Two repaints since the count was taken: one for putting in the new painter and one for its
    // border colour. The second shows that changes to a painter passed in from outside reach the
    // panes too.
    EXPECT_EQ(panes.Appearance, before + 2);
    c.Qb.Appearance().SetLinkPainter(nullptr);
    // Passing nullptr is not the same as passing an empty class name. Here the component really
    // has no painter and reports "", whereas SetLinkPainterClassName("") brings the Access painter
    // back.
    EXPECT_EQ(c.Qb.Appearance().GetLinkPainter(), nullptr);
    EXPECT_EQ(c.Qb.Appearance().GetLinkPainterClassName(), "");
    EXPECT_EQ(vtqblink::DefaultLinkPainter().GetClassName(), "TvtQueryBuilderLinkPainterAccess");
    c.Qb.DestroyControls();
}

TEST(QueryBuilderProperties, QuotingAndPrefixModesClearTheQueryOnlyWhenChanged) {
    Component c;
    c.Qb.SetSQL("select name from customers");
    TvtDatasource* ds = c.Sources().at(0);
    c.Qb.SetQuoteAllIdentifiers(false);
    ASSERT_EQ(c.Sources().size(), 1u);
    // The address is compared because one source would also be there if the query had been cleared
    // and loaded again.
    EXPECT_EQ(c.Sources()[0], ds) << "its current value: the query stays";
    c.Qb.SetObjectPrefixSkipping(opsSkipAll);
    EXPECT_EQ(c.Sources().size(), 1u);

    c.Qb.SetQuoteAllIdentifiers(true);
    // A real change of the quoting mode empties the query, so the host has to set the text again
    // after it. The new mode shows in the text loaded below.
    EXPECT_TRUE(c.Sources().empty());
    EXPECT_EQ(c.Qb.GetSQL(), "");
    TvtBaseSQLContext& ctx = c.Qb.GetSQLContext();
    EXPECT_EQ(ctx.SQLBuilderDefault().GetQuoteIdentifiers(), icAll);
    EXPECT_EQ(ctx.SQLBuilderServer().GetQuoteIdentifiers(), icAll);
    // The builder without quotes is left out of the change: quoting there would defeat its
    // purpose.
    EXPECT_NE(ctx.SQLBuilderNoQuotes().GetQuoteIdentifiers(), icAll);
    c.Qb.SetSQL("select name from customers");
    EXPECT_EQ(c.Qb.GetSQL(), "Select \"customers\".\"name\" From \"customers\"");

    c.Qb.SetObjectPrefixSkipping(opsSkipNone);
    EXPECT_TRUE(c.Sources().empty());
    // The prefix mode has to reach all six builders of the context. The casts bring them to their
    // common base, since a braced list needs elements of one type.
    for (TSQLBuilder* b : {static_cast<TSQLBuilder*>(&ctx.SQLBuilderDefault()), static_cast<TSQLBuilder*>(&ctx.SQLBuilderQuoteAll()),
                           static_cast<TSQLBuilder*>(&ctx.SQLBuilderNoQuotes()), static_cast<TSQLBuilder*>(&ctx.SQLBuilderServer()),
                           static_cast<TSQLBuilder*>(&ctx.SQLBuilderServerNoQuotes()), static_cast<TSQLBuilder*>(&ctx.SQLBuilderDisplay())})
        EXPECT_EQ(b->GetObjectPrefixSkipping(), opsSkipNone);

    c.Qb.SetAsKeywordInObjectAlias(skPrintAlways);
    EXPECT_EQ(ctx.SQLBuilderServerNoQuotes().GetAsKeywordInObjectAlias(), skPrintAlways);
    EXPECT_EQ(c.Qb.GetAsKeywordInObjectAlias(), skPrintAlways);

    c.Qb.SetUseAltNames(false);
    EXPECT_FALSE(ctx.SQLBuilderDisplay().GetUseAltNames());
    EXPECT_FALSE(ctx.SQLBuilderServer().GetUseAltNames()) << "the server builders keep alternate names off";
    EXPECT_FALSE(c.Qb.Options().UseAltNames);

    c.Qb.SetSQL("select name from customers");
    // The query was loaded again just above because the earlier mode change had emptied it. True
    // is the current value here, so the source stays; false is a change and clears the query.
    c.Qb.SetCanReorderDatasources(true);
    EXPECT_EQ(c.Sources().size(), 1u);
    c.Qb.SetCanReorderDatasources(false);
    EXPECT_TRUE(c.Sources().empty());
}

TEST(QueryBuilderProperties, AppearanceRefreshesOnlyWhilePanesExist) {
    Component c;
    std::vector<std::string> log;
    FakeFactory factory(&log);
    FakePanes panes;
    std::vector<std::string> order;
    c.Qb.Events().OnBeforeCreateControls = [&](TvtQueryBuilder&) { order.push_back("BeforeCreate"); };
    c.Qb.Events().OnAfterCreateControls = [&](TvtQueryBuilder&) { order.push_back("AfterCreate"); };
    c.Qb.Events().OnBeforeDestroyControls = [&](TvtQueryBuilder&) { order.push_back("BeforeDestroy"); };
    c.Qb.Events().OnAfterDestroyControls = [&](TvtQueryBuilder&) { order.push_back("AfterDestroy"); };
    c.Qb.Appearance().SetTabStyle(tsButtons);
    EXPECT_EQ(panes.Appearance, 0);
    c.Qb.CreateControls(&panes, &factory);
    // CreateControls applies the appearance once by itself. That is where the 1 comes from; the
    // tab style set earlier, with no panes present, did not count.
    EXPECT_EQ(panes.Appearance, 1);
    c.Qb.Appearance().SetBkColor(vtclGrayText);
    c.Qb.Appearance().SetTableFont(TvtFont{"Sans", 9});
    // One from creating the controls plus one each for colour and font.
    EXPECT_EQ(panes.Appearance, 3);
    c.Qb.TreeOptions().SetTreeColor(vtclWhite);
    c.Qb.TreeOptions().SetTreeColor(vtclWhite);
    // The same tree colour is set twice, but the second call changes nothing, so there is one
    // refresh.
    EXPECT_EQ(panes.StructureSide, 1);
    c.Qb.TreeOptionsMetadata().SetShowSystemTables(true);
    EXPECT_EQ(panes.MetadataSide, 1);
    c.Qb.SetUseAltNames(false);
    EXPECT_EQ(panes.MetadataReload, 1);
    c.Qb.DestroyControls();
    c.Qb.Appearance().SetBkColor(vtclWhite);
    EXPECT_EQ(panes.Appearance, 4) << "no panes, no refresh";
    EXPECT_EQ(Join(order), "BeforeCreate,AfterCreate,BeforeDestroy,AfterDestroy");
}

TEST(QueryBuilderProperties, VisibilityEventsDecideByFullName) {
    Component c;
    std::vector<std::string> asked;
    c.Qb.Events().OnFilterTable = [&](TvtQueryBuilder&, const std::string& name, bool& visible) {
        asked.push_back(name);
        // The name arrives in full, and the decision is written to visible. Hiding by filter does
        // not remove an object: orders can still be found in the container below and is merely
        // reported as not visible.
        visible = name != "orders";
    };
    TvtMetadataContainer& m = c.Qb.GetMetadataContainer();
    TvtBaseSQLContext& ctx = c.Qb.GetSQLContext();
    EXPECT_FALSE(m.IsObjectVisible(*m.FindTable(*ctx.ParseQualifiedName("orders"))));
    EXPECT_TRUE(m.IsObjectVisible(*m.FindTable(*ctx.ParseQualifiedName("customers"))));
    EXPECT_TRUE(m.IsObjectVisible(*m.FindView(*ctx.ParseQualifiedName("customer_totals")))) << "no view event";
    EXPECT_EQ(Join(asked), "orders,customers");
}

TEST(QueryBuilderProperties, RefreshMetadataLoadsWithTheFilterAndRebindsTheDatasources) {
    Component c;
    // With the catalog empty the statement still loads, but its datasources are bound to no
    // object. The loop below makes sure of that, or the rebinding at the end would show nothing.
    c.Qb.GetMetadataContainer().Clear();
    c.Qb.SetSQL("select c.name from customers c join orders o on o.customer_id = c.id");
    for (TvtDatasource* ds : c.Sources()) EXPECT_EQ(ds->GetSourceNode()->GetMetadataObject(), nullptr);

    TvtEventMetadataProvider provider;
    provider.OnGetTables = [](TvtBaseMetadataProvider&, TSQLDatabaseObjectsList& list) {
        for (const char* name : {"customers", "orders", "audit_log"}) list.AddName(name, false);
    };
    c.Qb.SetMetadataProvider(&provider);
    TvtMetadataFilterItem& rule = c.Qb.GetMetadataFilter().Add();
    // The percent sign matches any run of characters, as in SQL's LIKE, so audit_log falls under
    // the rule. With Exclude set, three names from the provider leave two in the container.
    rule.ObjectMask = "audit%";
    rule.Exclude = true;
    c.Qb.RefreshMetadata();
    TvtMetadataContainer& m = c.Qb.GetMetadataContainer();
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m.FindTable(*c.Qb.GetSQLContext().ParseQualifiedName("audit_log")), nullptr);
    // The text has not been set again since the refresh, so RefreshMetadata itself must have bound
    // the existing datasources to the newly loaded objects.
    for (TvtDatasource* ds : c.Sources()) EXPECT_NE(ds->GetSourceNode()->GetMetadataObject(), nullptr);
    // The provider is declared after c and is destroyed before it, so the component has to let go
    // of its address first.
    c.Qb.SetMetadataProvider(nullptr);
}

// The event provider's foreign keys give links their "one" end at the
// referenced table and "many" at the table holding the key, whichever way
// round the join is written.
TEST(QueryBuilderProperties, EventProviderForeignKeysGiveOneAtTheReferencedTable) {
    Component c;
    TvtEventMetadataProvider provider;
    provider.OnGetTables = [](TvtBaseMetadataProvider&, TSQLDatabaseObjectsList& list) {
        for (const char* name : {"customers", "orders"}) list.AddName(name, false);
    };
    provider.OnLoadObjectMetadata = [](TvtBaseMetadataProvider&, TvtBaseSQLContext&, TvtMetadataObject& o) {
        // Both tables get the same three fields, which is enough for each side of the join to find
        // its column.
        for (const char* f : {"id", "customer_id", "name"}) o.GetFields().AddFieldByName(f);
        return true;
    };
    TvtBaseSQLContext& ctx = c.Qb.GetSQLContext();
    provider.OnGetTableRelations = [&ctx](TvtBaseMetadataProvider&, const TSQLQualifiedName& table,
                                          std::vector<std::unique_ptr<TSQLMetadataRelation>>& out) {
        // The relation is supplied for the table that holds the key. For the other table the list
        // stays empty, so the key is not given twice.
        if (table.GetUnquotedText() != "orders") return;
        auto r = std::make_unique<TSQLMetadataRelation>(&ctx);
        // Each relation needs a name object of its own, while the table argument is just a const
        // reference, hence the clone.
        r->TableName = table.Clone(&ctx);
        r->KeyFields.AddName("customer_id", false);
        r->RefTableName = ctx.ParseQualifiedName("customers");
        r->RefFields.AddName("id", false);
        out.push_back(std::move(r));
    };
    // The sample tables go first, so the relations checked below can come from the provider alone.
    c.Qb.GetMetadataContainer().Clear();
    c.Qb.SetMetadataProvider(&provider);
    c.Qb.RefreshMetadata();
    TvtMetadataObject* customers = c.Qb.GetMetadataContainer().FindTable(*ctx.ParseQualifiedName("customers"));
    ASSERT_NE(customers, nullptr);
    // The provider gave the key with orders, yet it is found at customers, turned round: id is now
    // the key field there, and orders.customer_id is the child side.
    ASSERT_EQ(customers->GetRelations().GetCount(), 1);
    const TvtMetadataRelation& r = *customers->GetRelations().GetRelation(0);
    EXPECT_EQ(r.KeyFields.Items(0)->GetUnquotedText(), "id");
    EXPECT_EQ(r.GetChildName().GetText(), "orders");
    EXPECT_EQ(r.ChildFields.Items(0)->GetUnquotedText(), "customer_id");

    struct Case {
        const char* Sql;
        int Left, Right;
    };
    // Left and right follow the order in which the join is written. With customers first the ends
    // are one and many; with orders first they are many and one. Customers is the "one" end both
    // times.
    for (const Case& k : {Case{"select c.name from customers c join orders o on o.customer_id = c.id", cardOne, cardMany},
                          Case{"select c.name from orders o join customers c on c.id = o.customer_id", cardMany, cardOne}}) {
        SCOPED_TRACE(k.Sql);
        c.Qb.SetSQL(k.Sql);
        std::vector<TvtLink*> links;
        c.Qb.GetQuery().GetUnionSubQueries().at(0)->GetDatasourceGroup()->CollectLinks(links);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0]->GetLeftCardinality(), k.Left);
        EXPECT_EQ(links[0]->GetRightCardinality(), k.Right);
    }
    c.Qb.SetMetadataProvider(nullptr);
}

TEST(QueryBuilderProperties, StoredMetadataIsTheCatalogsXmlText) {
    EXPECT_EQ(TvtQueryBuilder().GetStoredMetadata(), "") << "written only once loaded";
    Component c;
    const std::string xml = c.Qb.GetStoredMetadata();
    EXPECT_NE(xml.find("customer_totals"), std::string::npos);
    Component other;
    // Empties the second catalog, which Component had filled with the same sample tables. The four
    // objects counted at the end can then come only from the XML.
    other.Qb.GetMetadataContainer().Clear();
    other.Qb.SetStoredMetadata(xml);
    EXPECT_EQ(other.Qb.GetMetadataContainer().GetCount(), 4);
}

TEST(QueryBuilderProperties, EventHelpersKeepPresetsWithoutHandlers) {
    Component c;
    c.Qb.SetSQL("select name from customers");
    TvtDatasource* ds = c.Sources().at(0);
    EXPECT_TRUE(c.Qb.Events().DoDatasourceFieldAdding(ds, nullptr));
    EXPECT_TRUE(c.Qb.BeforeDeleteDatasource(ds->GetUnionSubQuery(), ds));
    bool accept = true;
    c.Qb.Events().DoDragOver(nullptr, 1, 2, dsDragMove, accept);
    // The variable went in as true and came out false, so the helper sets the answer itself and
    // does not leave the caller's value standing.
    EXPECT_FALSE(accept) << "no OnDragOver: not accepted";
    TvtUnionSubQuery* sender = nullptr;
    c.Qb.Events().OnDragOver = [&](TvtUnionSubQuery* s, void*, int, int, TvtDragState, bool& a) {
        sender = s;
        // The last call left accept at false, yet the handler sees true. With a handler present
        // the helper presets acceptance, and the handler has to turn it down explicitly.
        EXPECT_TRUE(a);
    };
    c.Qb.Events().DoDragOver(nullptr, 1, 2, dsDragMove, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(sender, ds->GetUnionSubQuery()) << "the active union part";
    c.Qb.Events().OnDatasourceFieldAdding = [&](TvtQueryBuilder&, TvtUnionSubQuery* part, TvtDatasource* d, TvtMetadataField*,
                                       bool& allow) {
        EXPECT_EQ(part, d->GetUnionSubQuery());
        allow = false;
    };
    // The same call gave true without a handler, so the false comes from the handler's answer.
    EXPECT_FALSE(c.Qb.Events().DoDatasourceFieldAdding(ds, nullptr));

    TvtMenuItem& top = c.Qb.AddPopupMenuItem(nullptr, "Top", ds, true, false, true, nullptr);
    // The first item is passed as parent, so "Sub" lands in its Items and the menu still has one
    // entry at the top level.
    c.Qb.AddPopupMenuItem(&top, "Sub", ds, false, true, false, nullptr);
    ASSERT_EQ(c.Qb.PopupMenu().GetItems().size(), 1u);
    EXPECT_EQ(c.Qb.PopupMenu().GetItems()[0].Items.at(0).Caption, "Sub");
    EXPECT_TRUE(c.Qb.PopupMenu().GetItems()[0].Default);
    c.Qb.ClearPopupMenu();
    EXPECT_TRUE(c.Qb.PopupMenu().GetItems().empty());
}

TEST(QueryBuilderLanguage, FontsTakeTheLanguagesCharacterSetAndTheSubscriptionEnds) {
    TvtQueryBuilderUnits units;
    TvtQBLanguageManager* manager = GetLanguageManager();
    ASSERT_NE(manager, nullptr);
    {
        // The inner block ends the component's life before the manager's, so the last two language
        // changes run with the subscriber gone.
        TvtQueryBuilder qb;
        manager->SelectLanguageForTesting(manager->FindLanguage("Russian"));
        // 204 is the Windows character set number for Russian and 1 the default one. Table, tree
        // and grid fonts all have to follow the change without being set again.
        EXPECT_EQ(qb.Appearance().GetTableFont().CharSet, 204);
        EXPECT_EQ(qb.Appearance().GetTreeFont().CharSet, 204);
        EXPECT_EQ(qb.Appearance().GetGridFont().CharSet, 204);
        manager->SelectLanguageForTesting(nullptr);
        EXPECT_EQ(qb.Appearance().GetTableFont().CharSet, 1);
        EXPECT_EQ(qb.Appearance().GetBiDiMode(), bdLeftToRight);
    }
    // The component went: its handler is gone with it.
    manager->SelectLanguageForTesting(manager->FindLanguage("German"));
    manager->SelectLanguageForTesting(nullptr);
}

}  // namespace

// ---- the option classes

namespace {

// Counts how often change makes the object call OnChange. The handler captures the local n by
// reference, so it has to be taken off before returning. A handler that was set before is lost,
// which is why the helper is used on options that belong to no component.
int Notifications(TvtUpdatablePersistent& o, const std::function<void()>& change) {
    int n = 0;
    o.OnChange = [&](TvtUpdatablePersistent*) { ++n; };
    change();
    o.OnChange = nullptr;
    return n;
}

TEST(DesignerOptions, DefaultsAndOneNotificationPerRealChange) {
    TvtTreeOptions tree;
    EXPECT_TRUE(tree.GetTreeVisible());
    EXPECT_EQ(tree.GetTreeWidth(), 150);
    EXPECT_EQ(tree.GetUnionsNodeText(), "UNIONS");
    EXPECT_EQ(tree.GetFromImageIndex(), -1);
    // ShowFields is true from the start, so setting true again must stay silent, while the step to
    // false reports once.
    EXPECT_EQ(Notifications(tree, [&] { tree.SetShowFields(true); }), 0);
    EXPECT_EQ(Notifications(tree, [&] { tree.SetShowFields(false); }), 1);
    // A negative width is ignored, not clamped: the old 150 stays and nobody is notified.
    EXPECT_EQ(Notifications(tree, [&] { tree.SetTreeWidth(-5); }), 0);
    EXPECT_EQ(tree.GetTreeWidth(), 150);
    // Two properties change between BeginUpdate and EndUpdate, yet the notification is held back
    // until the end and comes once.
    EXPECT_EQ(Notifications(tree, [&] {
                  tree.BeginUpdate();
                  tree.SetTreeWidth(10);
                  tree.SetFieldsNodeText("F");
                  tree.EndUpdate();
              }),
              1);

    TvtMetadataTreeOptions meta;
    EXPECT_EQ(meta.GetGroupingType(), ogtDatabaseSchema);
    EXPECT_EQ(meta.GetSortingType(), ostName);
    EXPECT_FALSE(meta.GetShowSystemTables());
    EXPECT_EQ(meta.GetSynonymsNodeName(), "Synonyms");
    EXPECT_TRUE(meta.GetHideSingleDatabaseNode());

    TvtSelectListOptions grid;
    const std::pair<int, int> widths[] = {{grid.GetSelectColumnWidth(), 40},       {grid.GetExpressionColumnWidth(), 100},
                                          {grid.GetAggregateColumnWidth(), 80},    {grid.GetAliasColumnWidth(), 60},
                                          {grid.GetSortTypeColumnWidth(), 60},     {grid.GetSortOrderColumnWidth(), 55},
                                          {grid.GetGroupingColumnWidth(), 50},     {grid.GetGroupingTypeColumnWidth(), 80},
                                          {grid.GetConditionsTypeColumnWidth(), 80}, {grid.GetConditionsColumnWidth(), 80}};
    for (auto [got, want] : widths) EXPECT_EQ(got, want);
    // The setter with Def in its name writes the same value that the getter without it reads, so
    // 100 becomes 120. The condition column below works the same way.
    grid.SetDefExpressionColumnWidth(120);
    EXPECT_EQ(grid.GetExpressionColumnWidth(), 120);
    grid.SetDefConditionColumnWidth(90);
    EXPECT_EQ(grid.GetConditionsColumnWidth(), 90);

    TvtFieldsListOptions fields;
    EXPECT_EQ(fields.MarkColumnOptions().GetWidth(), 10);
    EXPECT_EQ(fields.MarkColumnOptions().GetMargin(), 0);
    EXPECT_EQ(fields.MarkColumnOptions().GetPKIcon().ResourceName, "VTQBFIELDMARK_PRIMARYKEY");
    EXPECT_EQ(fields.NameColumnOptions().GetPKFontStyle(), fsBold);
    EXPECT_EQ(fields.TypeColumnOptions().GetFontColor(), vtclGrayText);
    EXPECT_EQ(fields.TypeColumnOptions().GetMargin(), 3);
    EXPECT_FALSE(fields.DescriptionColumnOptions().GetVisible());
    EXPECT_EQ(fields.DescriptionColumnOptions().GetFontColor(), vtclGrayText);
    EXPECT_TRUE(fields.GetKeyFieldsFirst());
    EXPECT_EQ(fields.GetSortType(), flsNone);
    // A column's change reaches the fields-list options, once.
    EXPECT_EQ(Notifications(fields, [&] { fields.NameColumnOptions().SetMargin(4); }), 1);
    EXPECT_EQ(Notifications(fields, [&] { fields.NameColumnOptions().SetMargin(4); }), 0);

    TvtLinkOptions links;
    EXPECT_EQ(links.GetLinkManipulations(), lmAllow);
    EXPECT_TRUE(links.GetCreateLinksFromRelations());
    EXPECT_FALSE(links.GetLinkCompatibleTypesOnly());
}

TEST(DesignerOptions, AssignLeavesOutWhatEachClassExcludes) {
    TvtTreeOptions a, b;
    b.SetTreeWidth(300);
    b.SetShowFrom(false);
    b.SetFromNodeText("SOURCES");
    EXPECT_EQ(Notifications(a, [&] { a.Assign(b); }), 1) << "one change for the whole copy";
    // The tree width is left out of the copy: b has 300, a keeps its 150. The visibility flag and
    // the node text are taken over.
    EXPECT_EQ(a.GetTreeWidth(), 150);
    EXPECT_FALSE(a.GetShowFrom());
    EXPECT_EQ(a.GetFromNodeText(), "SOURCES");
    // The widths still differ at this point, 150 against 300, and yet nothing is reported. A
    // property left out of the copy must not count as a change either.
    EXPECT_EQ(Notifications(a, [&] { a.Assign(b); }), 0) << "nothing changed";

    TvtMetadataTreeOptions m, n;
    n.SetTreeWidth(10);
    n.SetSynonymsNodeImageIndex(4);
    n.SetDefaultExpandLevel(2);
    n.SetHideSingleDatabaseNode(false);
    n.SetUserViewsImageIndex(7);
    n.SetGroupingType(ogtTypeDatabaseSchema);
    // Six properties were set on n, but two arrive: the user views image and the grouping. Width,
    // synonyms image, expand level and the flag for a single database keep the values m had.
    m.Assign(n);
    EXPECT_EQ(m.GetTreeWidth(), 150);
    EXPECT_EQ(m.GetSynonymsNodeImageIndex(), -1);
    EXPECT_EQ(m.GetDefaultExpandLevel(), -1);
    EXPECT_TRUE(m.GetHideSingleDatabaseNode());
    EXPECT_EQ(m.GetUserViewsImageIndex(), 7);
    EXPECT_EQ(m.GetGroupingType(), ogtTypeDatabaseSchema);

    TvtSelectListOptions s, t;
    t.SetShowNullOrderingInSortTypeColumn(true);
    t.SetCreateColumnAliasesFromAltNames(true);
    t.SetAliasColumnWidth(99);
    s.Assign(t);
    EXPECT_FALSE(s.GetShowNullOrderingInSortTypeColumn());
    EXPECT_FALSE(s.GetCreateColumnAliasesFromAltNames());
    EXPECT_EQ(s.GetAliasColumnWidth(), 99);

    TvtFieldsListOptions f, g;
    g.SetKeyFieldsFirst(false);
    g.SetSortType(flsDescription);
    g.DescriptionColumnOptions().SetShowLongDescription(true);
    g.DescriptionColumnOptions().SetVisible(true);
    g.TypeColumnOptions().SetFieldTypeCase(ftcUpperCase);
    g.NameColumnOptions().SetPKFontColor(vtclNavy);
    g.MarkColumnOptions().SetPKIcon(TvtPicture{"", "png bytes"});
    // The values changed here are spread over the list options and their four column objects. The
    // copy still has to gather them into one notification, not one per column.
    EXPECT_EQ(Notifications(f, [&] { f.Assign(g); }), 1);
    EXPECT_TRUE(f.GetKeyFieldsFirst()) << "kept";
    EXPECT_EQ(f.GetSortType(), flsDescription);
    EXPECT_TRUE(f.DescriptionColumnOptions().GetVisible());
    EXPECT_FALSE(f.DescriptionColumnOptions().GetShowLongDescription()) << "the text-column copy leaves it out";
    EXPECT_EQ(f.TypeColumnOptions().GetFieldTypeCase(), ftcUpperCase);
    EXPECT_EQ(f.NameColumnOptions().GetPKFontColor(), vtclNavy);
    EXPECT_EQ(f.MarkColumnOptions().GetPKIcon().Data, "png bytes");

    TvtLinkOptions l, k;
    k.SetLinkManipulations(lmAllowRelationsOnly);
    k.SetLinkCompatibleTypesOnly(true);
    l.Assign(k);
    EXPECT_EQ(l.GetLinkManipulations(), lmAllowRelationsOnly);
    EXPECT_TRUE(l.GetLinkCompatibleTypesOnly());
}

TEST(DesignerOptions, DrawOrderFollowsTheColumnsDrawOrder) {
    TvtFieldsListOptions f;
    // Turns the draw order into a short string by comparing addresses with the four column
    // objects. A column missing from the list or listed twice would show in it as well.
    auto names = [&] {
        std::string s;
        for (auto* col : f.GetDrawOrderList()) {
            if (col == &f.MarkColumnOptions()) s += "M";
            if (col == &f.NameColumnOptions()) s += "N";
            if (col == &f.TypeColumnOptions()) s += "T";
            if (col == &f.DescriptionColumnOptions()) s += "D";
        }
        return s;
    };
    EXPECT_EQ(names(), "MNTD");
    // Both orders are changed within one update. Type gets -1 and moves to the front; Mark gets 2
    // and moves behind Name.
    f.BeginUpdate();
    f.TypeColumnOptions().SetDrawOrder(-1);
    f.MarkColumnOptions().SetDrawOrder(2);
    f.EndUpdate();
    EXPECT_EQ(names().substr(0, 2), "TN");
    // Only the place of Mark after Name is required, so its order relative to the Description
    // column is left open.
    EXPECT_EQ(names().find('M') > names().find('N'), true);
}

TEST(DesignerOptions, ComponentOptionsReachTheModel) {
    TvtQueryBuilder qb;
    qb.FieldsListOptions().SetSortType(flsName);
    qb.FieldsListOptions().SetKeyFieldsFirst(false);
    qb.FieldsListOptions().DescriptionColumnOptions().SetShowLongDescription(true);
    qb.SelectListOptions().SetUseMSStyleGrouping(true);
    // Options() is what the model reads, while the option objects are what the host sets. Each
    // setter has to carry its value over at once, with no separate call to apply it.
    EXPECT_EQ(qb.Options().FieldsSortType, TvtFieldsSortType::Name);
    EXPECT_FALSE(qb.Options().KeyFieldsFirst);
    EXPECT_TRUE(qb.Options().ShowLongDescription);
    EXPECT_TRUE(qb.Options().UseMSStyleGrouping);
    qb.SetTableChecksCountInCaption(true);
    EXPECT_TRUE(qb.Options().TableChecksCountInCaption);
    EXPECT_TRUE(qb.Options().SnapToGrid);
    EXPECT_EQ(qb.Options().GridSize, 2);
    qb.SetGridSize(500);
    qb.SetDefaultTableWidth(200);
    qb.LinkOptions().SetCreateLinksFromRelations(false);
    // The model gets the clamped value: 500 was asked for and 100 arrives, the same limit the
    // property itself keeps.
    EXPECT_EQ(qb.Options().GridSize, 100);
    EXPECT_EQ(qb.Options().DefaultTableWidth, 200);
    EXPECT_FALSE(qb.Options().CreateLinksFromRelations);
    // Image lists the widget frees are forgotten.
    auto* list = reinterpret_cast<TvtImageList*>(0x10);
    // The pointer is a made-up address. It is stored and compared here and must not be
    // dereferenced on the way.
    qb.TreeOptions().SetImageList(list);
    qb.AddObjectFormOptions().SetImageListLarge(list);
    qb.AddObjectFormOptions().SetEnabled(false);
    EXPECT_FALSE(qb.Options().AddObjectFormEnabled) << "the pane menu follows Enabled";
    // One call has to clear each place that holds this list, here the tree and the add object
    // form, or a freed list would still be pointed to.
    qb.ImageListFreed(list);
    EXPECT_EQ(qb.TreeOptions().GetImageList(), nullptr);
    EXPECT_EQ(qb.AddObjectFormOptions().GetImageListLarge(), nullptr);
}

}  // namespace
