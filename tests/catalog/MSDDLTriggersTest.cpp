// DDL triggers of the database and the server loaded from recorded SQL
// Server 2008 R2 rows, in bulk and one by one, the body and prefix read from
// their definitions, and their scripts.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

using namespace cattest;

namespace {

// The order of the fifteen tab-separated fields in each trigger row. Bulk and single queries are
// both answered with this layout. The last five columns serve triggers from an assembly, which
// have their own pair for EXECUTE AS.
const char kColumns[] =
    "id\tint\nname\tsysname\ntype\tchar(2)\nis_disabled\tbit\nis_not_for_replication\tbit\nonserver\tbit\n"
    "definition\tnvarchar(max)\nexecute_as_principal_id\tint\nexecas\tsysname\ncmt\tsql_variant\nassembly\tsysname\n"
    "assembly_class\tnvarchar(4000)\nassembly_method\tnvarchar(4000)\naexecasid\tint\naexecas\tsysname\n";
// The trailing name ties an event to its trigger, which the bulk answer needs because it holds the
// events of all triggers together.
const char kEventColumns[] = "type\tint\ntype_desc\tnvarchar(60)\nname\tsysname\n";

// Row is a full row in the order of kColumns. Each entry of Events holds the first two event
// columns; LoadTriggers appends the trigger name as the third.
struct Trigger {
    const char* Name;
    bool OnServer;
    std::string Row;
    std::vector<std::string> Events;
};

// Four shapes: a disabled trigger with a prefix and a comment, one from an assembly, one whose
// definition is null, and one on the server. The tests rely on this order, with trg_Audit at 0 and
// trg_Server at 3. Line breaks are written as escapes to keep a row on one line.
const std::vector<Trigger> kTriggers = {
    {"trg_Audit", false,
     "8001\ttrg_Audit\tTR\t1\t0\t0\t\\r\\n-- audit\\r\\n-- second\\r\\nCREATE TRIGGER trg_Audit ON DATABASE\\r\\n"
     "WITH EXECUTE AS OWNER\\r\\nFOR CREATE_TABLE, ALTER_TABLE AS\\r\\nINSERT dbo.Log VALUES ('as')\\r\\n\t-2\t\\N\tAudit\t"
     "\\N\t\\N\t\\N\t\\N\t\\N",
     {"21\tCREATE_TABLE", "22\tALTER_TABLE"}},
    {"trg_Clr", false,
     "8004\ttrg_Clr\tTA\t0\t0\t0\t\\N\t\\N\t\\N\t\\N\tTools\tTools.Triggers\tOnDdl\t5\tLoader",
     {"21\tCREATE_TABLE"}},
    {"trg_Secret", false, "8002\ttrg_Secret\tTR\t0\t0\t0\t\\N\t0\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N", {"23\tDROP_TABLE"}},
    {"trg_Server", true,
     "8003\ttrg_Server\tTR\t0\t0\t1\tCREATE TRIGGER trg_Server ON ALL SERVER FOR LOGON AS PRINT 'x'\t\\N\t\\N\t\t\\N\t"
     "\\N\t\\N\t\\N\t\\N",
     {"148\tLOGON"}},
};

// Gives back a connected server with the four triggers loaded in bulk, and also records each
// trigger's single queries for a later RefreshSelf. It throws on a failed connection because an
// ASSERT macro cannot be used in a function that returns a value.
Server LoadTriggers() {
    Server s = MakeServer({"sql2008r2.conv"});
    if (!s.Database->Connect())
        throw std::runtime_error("no connection");
    TMSDDLTriggers& t = s.Database->DDLTriggers();
    std::vector<std::string> rows, events;
    std::string text;
    for (const Trigger& trigger : kTriggers) {
        rows.push_back(trigger.Row);
        std::vector<std::string> own;
        for (const std::string& e : trigger.Events) {
            // The same event goes into two answers: the bulk one with all triggers and the single
            // one of its own trigger.
            events.push_back(e + "\t" + trigger.Name);
            own.push_back(e + "\t" + trigger.Name);
        }
        text += RecordedQuery(t.GetRefreshSQL(trigger.Name, {}), kColumns, {trigger.Row}) +
                RecordedQuery(t.GetEventsSQL(trigger.Name, trigger.OnServer), kEventColumns, own);
    }
    // The bulk answer also carries the LOGON event of trg_Server, although the second argument is
    // false.
    s.Connection->LoadText(RecordedQuery(t.GetRefreshSQL({}, {}), kColumns, rows) +
                           RecordedQuery(t.GetEventsSQL({}, false), kEventColumns, events) + text);
    t.Refresh();
    return s;
}

// Shows the order of the batches: create, disable, comment. The blank line before the first note
// is gone from the prefix, and both note lines stay.
const char kAudit[] =
    "-- audit\r\n-- second\r\nCREATE TRIGGER [trg_Audit] ON DATABASE\r\nWITH EXECUTE AS OWNER\r\n"
    "FOR CREATE_TABLE, ALTER_TABLE\r\nAS\r\nINSERT dbo.Log VALUES ('as')\r\nGO\r\n\r\n"
    "DISABLE TRIGGER [trg_Audit] ON DATABASE\r\nGO\r\n\r\n"
    "EXEC sp_addextendedproperty 'MS_Description', N'Audit', 'trigger', 'trg_Audit'\r\nGO";

}  // namespace

TEST(MSDDLTriggers, BulkAndSingleLoadsScriptTheSame) {
    Server s = LoadTriggers();
    TMSDDLTriggers& t = s.Database->DDLTriggers();
    ASSERT_EQ(t.Count(), 4);
    // The principal decides the EXECUTE AS text: -2 in trg_Audit gives OWNER, 0 in trg_Secret and
    // null in trg_Server give CALLER, and trg_Clr takes 'Loader' from its assembly columns. A null
    // definition without an assembly becomes WITH ENCRYPTION and a placeholder body.
    const std::string expected =
        std::string(kAudit) +
        "|CREATE TRIGGER [trg_Clr] ON DATABASE\r\nWITH EXECUTE AS 'Loader'\r\nFOR CREATE_TABLE\r\nAS\r\n"
        "EXTERNAL NAME [Tools].[Tools.Triggers].[OnDdl]\r\nGO"
        "|CREATE TRIGGER [trg_Secret] ON DATABASE\r\nWITH ENCRYPTION, EXECUTE AS CALLER\r\nFOR DROP_TABLE\r\nAS\r\n"
        "/* encrypted */\r\nGO"
        "|CREATE TRIGGER [trg_Server] ON ALL SERVER\r\nWITH EXECUTE AS CALLER\r\nFOR LOGON\r\nAS\r\nPRINT 'x'\r\nGO|";
    // Joins the scripts in collection order, so one comparison covers both their text and their
    // order.
    auto all = [&] {
        std::string out;
        for (int i = 0; i < t.Count(); ++i)
            out += t.Items(i)->GetCreateSQL() + "|";
        return out;
    };
    EXPECT_EQ(all(), expected);
    // Loads each trigger again through its single queries; equal scripts afterwards show that both
    // ways of loading fill the same values.
    for (int i = 0; i < t.Count(); ++i)
        t.Items(i)->RefreshSelf();
    EXPECT_EQ(all(), expected);
    EXPECT_EQ(t.Items(3)->GetDropSQL("trg_Server"), "DROP TRIGGER [trg_Server] ON ALL SERVER\r\nGO");
    EXPECT_EQ(t.Items(0)->GetDropSQL("trg_Audit"), "DROP TRIGGER [trg_Audit] ON DATABASE\r\nGO");
}

// Each block loads a fresh server, so that changes made in one do not show up in the scripts of
// the next.
TEST(MSDDLTriggers, AlterMoveAndRename) {
    {
        Server s = LoadTriggers();
        TMSDDLTrigger& t = *s.Database->DDLTriggers().Find("trg_Audit");
        t.SetSQL("PRINT 1");
        // The alter carries the prefix and no DISABLE TRIGGER.
        EXPECT_EQ(t.GetModifySQL(), "-- audit\r\n-- second\r\nALTER TRIGGER [trg_Audit] ON DATABASE\r\n"
                                    "WITH EXECUTE AS OWNER\r\nFOR CREATE_TABLE, ALTER_TABLE\r\nAS\r\nPRINT 1\r\nGO");
    }
    {
        Server s = LoadTriggers();
        TMSDDLTrigger& t = *s.Database->DDLTriggers().Find("trg_Audit");
        // ALTER TRIGGER cannot change the scope, so the trigger is dropped from the database and
        // created on the server. The disabled state is written again, but the comment Audit is
        // not.
        t.SetIsOnServer(true);
        EXPECT_EQ(t.GetModifySQL(), "DROP TRIGGER [trg_Audit] ON DATABASE\r\nGO\r\n\r\n-- audit\r\n-- second\r\n"
                                    "CREATE TRIGGER [trg_Audit] ON ALL SERVER\r\nWITH EXECUTE AS OWNER\r\n"
                                    "FOR CREATE_TABLE, ALTER_TABLE\r\nAS\r\nINSERT dbo.Log VALUES ('as')\r\nGO\r\n\r\n"
                                    "DISABLE TRIGGER [trg_Audit] ON ALL SERVER\r\nGO");
    }
    {
        Server s = LoadTriggers();
        TMSDDLTrigger& t = *s.Database->DDLTriggers().Find("trg_Server");
        // The drop needs the name the server still knows, trg_Server, while the create uses the
        // new one and already holds the new body.
        t.SetName("trg_Logon");
        t.SetSQL("PRINT 'y'");
        EXPECT_EQ(t.GetModifySQL(), "DROP TRIGGER [trg_Server] ON ALL SERVER\r\nGO\r\n\r\n"
                                    "CREATE TRIGGER [trg_Logon] ON ALL SERVER\r\nWITH EXECUTE AS CALLER\r\nFOR LOGON\r\n"
                                    "AS\r\nPRINT 'y'\r\nGO\r\n\r\n");  // the alter entry adds nothing after it
    }
}

TEST(MSDDLTriggers, BodyAndPrefixFromTheDefinition) {
    struct Case {
        const char* Definition;
        const char* Prefix;
        const char* Body;
    } cases[] = {
        {"CREATE TRIGGER t ON DATABASE FOR DROP_TABLE AS PRINT 1", "", "PRINT 1"},
        {"CREATE TRIGGER t ON DATABASE WITH EXECUTE AS OWNER FOR DROP_TABLE AS\r\nPRINT 1\r\n\r\n", "", "PRINT 1"},
        {"CREATE TRIGGER t ON DATABASE WITH EXECUTE\r\n  AS 'u' FOR DROP_TABLE AS PRINT 2", "", "PRINT 2"},
        {"/* CREATE AS */\r\nCREATE TRIGGER [as] ON DATABASE FOR DROP_TABLE AS PRINT 'as'", "/* CREATE AS */\r\n",
         "PRINT 'as'"},
        {"\r\n\r\n-- note\r\ncreate trigger t on database for drop_table as print 3", "-- note\r\n", "print 3"},
        // No AS: no body; an EXECUTE AS without a second AS: the text after it.
        {"CREATE TRIGGER t ON DATABASE FOR DROP_TABLE", "", ""},
        {"CREATE TRIGGER t ON DATABASE WITH EXECUTE AS OWNER", "", "OWNER"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Definition);
        Server s = MakeServer({"sql2008r2.conv"});
        ASSERT_TRUE(s.Database->Connect());
        std::string escaped;
        // A recorded row is one line, so raw line breaks in a definition would split it; they are
        // turned into the escapes the recording uses.
        for (char ch : std::string(c.Definition))
            escaped += ch == '\r' ? std::string("\\r") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
        s.Connection->LoadText(
            RecordedQuery(s.Database->DDLTriggers().GetRefreshSQL({}, {}), kColumns,
                  {"1\tt\tTR\t0\t0\t0\t" + escaped + "\t0\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N"}) +
            RecordedQuery(s.Database->DDLTriggers().GetEventsSQL({}, false), kEventColumns, {}));
        // Prefix and body are filled by the load itself, with no separate parse call as table
        // triggers have in their test.
        s.Database->DDLTriggers().Refresh();
        TMSDDLTrigger& t = *s.Database->DDLTriggers().Items(0);
        EXPECT_EQ(t.Prefix(), c.Prefix);
        // Blanks between AS and the body go here: "AS PRINT 1" gives "PRINT 1", where a table
        // trigger would keep the blank.
        EXPECT_EQ(t.SQL(), c.Body);
    }
}

TEST(MSDDLTriggers, NoCollateClausesAtCompatibilityLevel70) {
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSDDLTriggers& t = s.Database->DDLTriggers();
    // Checked first, so that the missing clauses below are known to come from the level and not
    // from a query that never had them.
    EXPECT_NE(t.GetRefreshSQL({}, {}).find("COLLATE database_default"), std::string::npos);
    s.Database->SetCompatibilityLevel(70);
    // Covers the bulk and the single form of both queries, and for events both scopes.
    for (const std::string& sql : {t.GetRefreshSQL({}, {}), t.GetRefreshSQL("x", {}), t.GetEventsSQL({}, false),
                                   t.GetEventsSQL("x", true), t.GetEventsSQL("x", false)})
        EXPECT_EQ(sql.find("COLLATE"), std::string::npos) << sql;
    // The exact text around the comma shows that the clause leaves no gap behind when it is
    // dropped.
    EXPECT_NE(t.GetRefreshSQL({}, {}).find("o.name AS name, o.type"), std::string::npos);
}

// sqlglot has no grammar for CREATE TRIGGER ... ON DATABASE / ALL SERVER: the
// splitter and the golden texts above are the checks.
TEST(MSDDLTriggers, CreateScriptsSplitIntoTheirBatches) {
    // The scripts differ in length: the one of trg_Audit has three batches, the others one each.
    Server s = LoadTriggers();
    std::vector<std::string> scripts;
    for (int i = 0; i < s.Database->DDLTriggers().Count(); ++i)
        scripts.push_back(s.Database->DDLTriggers().Items(i)->GetCreateSQL());
    ExpectBatchesOfUnparsedCreates(scripts);
}
