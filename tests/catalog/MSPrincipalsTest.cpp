// Database principals and their grants, loaded from recorded catalogs of the
// 2005 and 2000 families and SQL Server 7 (principals*.conv) in bulk and one
// by one, their scripts against golden texts, the GRANT/REVOKE/DENY rules,
// the transaction choice of an apply and the masking of application-role
// passwords in everything shown.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "catalog/ScriptRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace cattest;

namespace {

// Looks the text up by the enum's value, so the names must stay in the order of TMSUserType and
// the kind must be one of these eight.
const char* KindName(TMSUserType t) {
    static const char* names[] = {"SQL user", "Windows user", "Windows group", "role", "application role",
                                  "certificate user", "key user", "alias"};
    return names[t];
}

// Joins the names with commas and leaves out their states, so a member waiting to be added or
// removed looks like a settled one.
std::string Members(const std::vector<TMSMemberEntry>& list) {
    std::string r;
    for (const auto& m : list)
        r += (r.empty() ? "" : ",") + m.Name;
    return r;
}

// What a principal holds.
std::string Describe(const TMSUser& u) {
    // One digit per statement permission, in position order, so a state that shifts to another
    // permission shows up in a comparison.
    std::string states;
    for (uint8_t s : u.StatementStates)
        states += std::to_string(s);
    return u.Name() + ": " + KindName(u.UserKind()) + " id=" + std::to_string(u.Oid()) + " login=" + u.Login() +
           " schema=" + u.DefaultSchema() + " system=" + std::to_string(u.IsSystem()) +
           " access=" + std::to_string(u.HasDbAccess()) + " cmt=" + u.GetComment() + " members=" + Members(u.Members) +
           " memberof=" + Members(u.MemberOf) + " statements=" + states;
}

// Writes a line for each securable, then an indented line for each column with states of its own.
// The fourteen digits follow the permission order SELECT, INSERT, DELETE, REFERENCES, UPDATE,
// EXECUTE and so on.
std::string DescribeGrants(const TMSGrants& grants) {
    std::string r;
    for (int i = 0; i < grants.Count(); ++i) {
        const TMSGrant& g = grants.Items(i);
        // Shared by whole objects and columns, since both keep their states in the same array
        // type.
        auto states = [](const TMSGrantStates& s) {
            std::string t;
            for (uint8_t v : s)
                t += std::to_string(v);
            return t;
        };
        r += g.SecurableText() + " " + states(g.State) + "\n";
        for (const auto& [name, info] : g.Columns)
            r += "  " + name + " " + states(info.State) + "\n";
    }
    return r;
}

// One server generation: the recording of the connection, the recording of its principals, the
// expected scripts and the major version it must report.
struct Family {
    const char* Base;
    const char* Conv;
    const char* Golden;
    int Major;
};

// Tests pick families by position: 0 for the 2005 family, 1 and 2 for the older ones, so the order
// matters.
const Family kFamilies[] = {
    {"sql2008r2.conv", "principals2008r2.conv", "principals2008r2.sql", 10},
    {"sql2000.conv", "principals2000.conv", "principals2000.sql", 8},
    {"sql7.conv", "principals7.conv", "principals7.sql", 7},
};

// Plays both recordings as one server and connects it, so a test can start with Refresh straight
// away.
Server Connected(const Family& f) {
    Server s = MakeServer({f.Base, f.Conv});
    s.Database->Connect();
    return s;
}

// A principal made by hand on a connected database, as loaded (no change).
TMSUser& NewLoaded(Server& s, const std::string& name, TMSUserType kind) {
    TMSUser& u = *s.Database->Users().Add();
    u.SetItemName(name);
    u.SetUserKind(kind);
    // Setting the name and kind leaves change marks. Without this they would add to the scripts of
    // the change under test.
    u.ModifyList().Clear();
    u.AfterLoad();
    // Raising the loaded count to cover this item makes it an existing principal. One beyond the
    // count is new and would be created instead of altered.
    s.Database->Users().SetLoadedCount(s.Database->Users().Count());
    return u;
}

// Agrees to every commit and keeps the question's text, so a test can see how often it was asked
// and what it showed.
class CountingConfirmation : public TScriptConfirmation {
public:
    bool ConfirmCommit(const std::string& text) override {
        Texts.push_back(text);
        return true;
    }
    std::vector<std::string> Texts;
};

// Keeps the text from before a statement runs and, with the error, from after it, so both can be
// searched for a password.
class RecordingTrace : public TStatementTrace {
public:
    void WillExecute(const std::string& sql) override { Lines.push_back(sql); }
    void ExecuteComplete(const std::string& sql, int64_t, const std::string& error) override {
        Lines.push_back(sql + " / " + error);
    }
    std::vector<std::string> Lines;
};

}  // namespace

TEST(MSPrincipals, BulkAndSingleLoadsOfEachFamilyGiveTheGoldenScripts) {
    ProviderScope providers(false, true);
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.Conv);
        Server s = Connected(f);
        ASSERT_EQ(s.Database->GetServerVersion(), f.Major);
        s.Database->Users().Refresh();
        // Loading goes through the same objects that track edits, so a fresh load must not leave
        // marks behind.
        EXPECT_FALSE(s.Database->Users().IsModified());
        std::string out;
        for (int i = 0; i < s.Database->Users().Count(); ++i) {
            TMSUser& u = *s.Database->Users().Items(i);
            EXPECT_FALSE(u.IsModified()) << u.Name();
            out += "-- " + Describe(u) + "\r\n" + u.GetCreateSQL() + "\r\n" + u.GetDropSQL(u.Name()) + "\r\n";
            // The argument is the old name, so the script leads from the name ending in _old to
            // the current one. Some principals have no rename script and give an empty text.
            const std::string rename = u.GetRenameSQL(u.Name() + "_old");
            if (!rename.empty())
                out += rename + "\r\n";
        }
        WriteGolden(f.Golden, out);
        EXPECT_EQ(out, ReadGolden(f.Golden));

        // One principal loaded alone holds the same, details included.
        TMSUser& bulk = *s.Database->Users().Find("clerk");
        TMSUser& one = *s.Database->Users().Add();
        // RefreshSelf looks the principal up by its name, so the name must be set first.
        one.SetItemName("clerk");
        one.RefreshSelf();
        EXPECT_EQ(Describe(one), Describe(bulk));
        EXPECT_EQ(one.GetCreateSQL(), bulk.GetCreateSQL());
    }
}

TEST(MSPrincipals, KindsAndBuiltInNames) {
    ProviderScope providers(false, true);
    Server s = Connected(kFamilies[0]);
    s.Database->Users().Refresh();
    // The pair guest and Guest shows that names are told apart by case, both in the search and in
    // the built-in check: the lower-case one is a system user, the other is not.
    struct Case {
        const char* Name;
        TMSUserType Kind;
        bool System;
    } cases[] = {
        {"guest", msutSSUser, true},         {"Guest", msutSSUser, false},         {"dbo", msutSSUser, true},
        {"db_owner", msutSqlRole, true},     {"keyuser", msutAssymKey, false},     {"certuser", msutCertificate, false},
        {"DOMAIN\\Sales", msutNTGroup, false}, {"app_reader", msutAppRole, false}, {"reporting", msutSqlRole, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMSUser* u = s.Database->Users().Find(c.Name);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->UserKind(), c.Kind);
        EXPECT_EQ(u->IsSystem(), c.System);
    }
    // A role's login is never kept; the 2005 family always has access.
    EXPECT_EQ(s.Database->Users().Find("reporting")->Login(), "");
    EXPECT_TRUE(s.Database->Users().Find("guest")->HasDbAccess());
    // The database's default schema comes through its current user (dbo).
    EXPECT_EQ(s.Database->GetDefaultSchema(), "dbo");
}

TEST(MSPrincipals, TheDefaultSchemaLoadsTheCurrentUserAloneWhenOnlyNamesAreKnown) {
    ProviderScope providers(false, true);
    // The principals recording is left out here; the test supplies the few answers it needs, so
    // another query would have none.
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // The common start of two queries: ORDER BY follows for the list of names, WHERE for one
    // principal.
    const std::string list =
        "SELECT u.principal_id AS id, u.name, u.create_date AS createdate, u.modify_date AS updatedate, u.type, "
        "u.default_schema_name, lo.name AS loginname, CAST(p.[value] AS varchar(8000)) AS cmt FROM "
        "sys.database_principals u LEFT OUTER JOIN sys.server_principals lo ON u.sid = lo.sid LEFT OUTER JOIN "
        "sys.extended_properties p ON p.major_id = u.principal_id AND p.class = 4 AND p.name = 'MS_Description' ";
    const std::string columns = "@@ columns\nid\tint\nname\tsysname\ntype\tchar(1)\ndefault_schema_name\tsysname\n@@ rows\n";
    // In the list dbo has no default schema. The later single answer says sales, so getting sales
    // proves that the second query ran.
    s.Connection->LoadText("@@ query\n" + list + "ORDER BY u.name\n" + columns + "1\tdbo\tS\t\\N\n5\tzed\tS\t\\N\n");
    s.Connection->LoadText("@@ query\n" + list + "WHERE u.name = N'dbo'\n" + columns + "1\tdbo\tS\tsales\n");
    // Loading a principal alone also asks for its roles and its statement permissions. Both
    // answers hold no rows, but they must be there.
    s.Connection->LoadText(
        "@@ query\nSELECT u.name AS member, r.name AS role FROM sysmembers m INNER JOIN sysusers u ON u.uid = "
        "m.memberuid INNER JOIN sysusers r ON r.uid = m.groupuid WHERE u.name = N'dbo' OPTION (ROBUST PLAN)\n"
        "@@ columns\nmember\tsysname\nrole\tsysname\n@@ rows\n"
        "@@ query\nSELECT p.action, p.protecttype FROM sysprotects p WHERE p.id = 0 AND p.uid = 1 OPTION (ROBUST "
        "PLAN)\n@@ columns\naction\ttinyint\nprotecttype\ttinyint\n@@ rows\n");
    // Nothing was refreshed before this call; it sets off the list query and the single load
    // itself.
    EXPECT_EQ(s.Database->GetDefaultSchema(), "sales");
    // The single load filled the dbo already in the list and did not add a second one.
    EXPECT_EQ(s.Database->Users().Count(), 2);
    // Loaded now: no further query.
    const size_t sent = s.Connection->Statements().size();
    EXPECT_EQ(s.Database->GetDefaultSchema(), "sales");
    // An unchanged number of statements shows that the second answer came from memory.
    EXPECT_EQ(s.Connection->Statements().size(), sent);
}

TEST(MSPrincipals, GrantsOf2005FromAllFiveClasses) {
    ProviderScope providers(false, true);
    Server s = Connected(kFamilies[0]);
    s.Database->Users().Refresh();
    TMSUser& clerk = *s.Database->Users().Find("clerk");
    // Refresh brings the principals; their object permissions are read by this separate call.
    clerk.Grants().Load();
    // Sorted by object name, kind, schema; the unknown code and state are skipped.
    EXPECT_EQ(DescribeGrants(clerk.Grants()),
              "TYPE::[dbo].[Money] 00020000000000\n"
              "XML SCHEMA COLLECTION::[sales].[OrderSchemas] 00000000100000\n"
              "APPLICATION ROLE::[app_reader] 00000000010000\n"
              "[dbo].[customers] 23000000000000\n"
              "USER::[loader] 00000000000200\n"
              "[dbo].[orders] 00000000000000\n"
              "  customer_id 00002000000000\n"
              "  total 00001000000000\n"
              "ROLE::[reporting] 00000000020000\n"
              "SCHEMA::[sales] 20000000000000\n");
}

TEST(MSPrincipals, GrantsOf2000FromColumnBitmaps) {
    ProviderScope providers(false, true);
    // Both older families store column permissions as bitmaps and must give the same text from
    // their own recordings.
    for (const Family& f : {kFamilies[1], kFamilies[2]}) {
        SCOPED_TRACE(f.Conv);
        Server s = Connected(f);
        s.Database->Users().Refresh();
        TMSUser& clerk = *s.Database->Users().Find("clerk");
        clerk.Grants().Load();
        // Bit 0: the whole table; bits 1 and 3 of byte 0 and bit 1 of byte 1:
        // columns 1, 3 and 9, the last without a name in syscolumns.
        EXPECT_EQ(DescribeGrants(clerk.Grants()),
                  "[dbo].[customers] 20000000000000\n"
                  "[dbo].[orders] 00030000000000\n"
                  "  id 00002000000000\n"
                  "  total 00002000000000\n"
                  "  9 00002000000000\n"
                  "[dbo].[usp_Load] 00000100000000\n");
    }
}

TEST(MSPrincipals, GrantScripts) {
    // The hook is global. Clearing it first gives the default, CASCADE, whatever ran earlier.
    SetGrantCascadeHook({});
    // Each case starts from a fresh grant with no old and no new states, so its script contains
    // nothing but its own change.
    auto grant = [](uint8_t kind) {
        TMSGrant g;
        g.ObjectName = "orders";
        g.SchemaName = "dbo";
        g.SecurableKind = kind;
        return g;
    };
    // Change edits the old and new states. The script is made from the difference between them,
    // apart from the ALL shortcut.
    struct Case {
        const char* What;
        std::function<void(TMSGrant&)> Change;
        const char* Script;
    };
    const Case cases[] = {
        {"all 14 granted: ALL",
         [](TMSGrant& g) { g.State.fill(gsGranted); },
         "GRANT ALL\r\nON [dbo].[orders]\r\nTO [clerk]\r\nGO"},
        {"one kind: its name",
         [](TMSGrant& g) { g.State[0] = gsGranted; },
         "GRANT SELECT\r\nON [dbo].[orders]\r\nTO [clerk]\r\nGO"},
        {"all 14 granted, one of them already: still ALL",
         [](TMSGrant& g) {
             // SELECT was already granted, so just thirteen permissions change. ALL is still right
             // because all fourteen end up granted.
             g.OldState[0] = gsGranted;
             g.State.fill(gsGranted);
         },
         "GRANT ALL\r\nON [dbo].[orders]\r\nTO [clerk]\r\nGO"},
        {"13 kinds granted: their names in kind order",
         [](TMSGrant& g) {
             g.State.fill(gsGranted);
             // Index 13 is the last permission; with it missing, ALL would grant too much, so the
             // others are named.
             g.State[13] = gsNone;
         },
         "GRANT SELECT, INSERT, DELETE, REFERENCES, UPDATE, EXECUTE, CONTROL, TAKE OWNERSHIP, ALTER, VIEW DEFINITION, "
         "RECEIVE, IMPERSONATE, CONNECT\r\nON [dbo].[orders]\r\nTO [clerk]\r\nGO"},
        {"upgrade to grant option: revoke first",
         [](TMSGrant& g) {
             // Moving from a plain grant to one with grant option takes the old grant away first.
             // In the next case there is no old grant, so there is no REVOKE.
             g.OldState[0] = gsGranted;
             g.State[0] = gsGrantedWithGrant;
         },
         "REVOKE SELECT\r\nON [dbo].[orders]\r\nFROM [clerk] CASCADE\r\nGO\r\n\r\n"
         "GRANT SELECT\r\nON [dbo].[orders]\r\nTO [clerk] WITH GRANT OPTION\r\nGO"},
        {"new grant option: no revoke",
         [](TMSGrant& g) { g.State[1] = gsGrantedWithGrant; },
         "GRANT INSERT\r\nON [dbo].[orders]\r\nTO [clerk] WITH GRANT OPTION\r\nGO"},
        {"two AS names: two statements",
         [](TMSGrant& g) {
             // Permissions are grouped by their AS name. INSERT has none and comes first; SELECT
             // and UPDATE share sales_admin and go into one statement.
             g.State[0] = g.State[1] = g.State[4] = gsGranted;
             g.AppliedAs[0] = "sales_admin";
             g.AppliedAs[4] = "sales_admin";
         },
         "GRANT INSERT\r\nON [dbo].[orders]\r\nTO [clerk]\r\nGO\r\n\r\n"
         "GRANT SELECT, UPDATE\r\nON [dbo].[orders]\r\nTO [clerk] AS [sales_admin]\r\nGO"},
        {"revoke and deny in that order after grants",
         [](TMSGrant& g) {
             // An old grant with no new state becomes a REVOKE. The three statements follow their
             // type, not the index: EXECUTE is index 5 yet comes before DELETE at 2.
             g.OldState[2] = gsGranted;
             g.State[3] = gsDenied;
             g.State[5] = gsGranted;
         },
         "GRANT EXECUTE\r\nON [dbo].[orders]\r\nTO [clerk]\r\nGO\r\n\r\n"
         "REVOKE DELETE\r\nON [dbo].[orders]\r\nFROM [clerk] CASCADE\r\nGO\r\n\r\n"
         "DENY REFERENCES\r\nON [dbo].[orders]\r\nTO [clerk] CASCADE\r\nGO"},
        {"a column",
         [](TMSGrant& g) {
             // AddColumn returns a position in Columns, where each entry pairs the column name
             // with its states.
             const int c = g.AddColumn("total");
             g.Columns[c].second.State[4] = gsDenied;
         },
         "DENY UPDATE\r\nON [dbo].[orders] ([total])\r\nTO [clerk] CASCADE\r\nGO"},
        {"unchanged: nothing", [](TMSGrant& g) { g.State[0] = g.OldState[0] = gsGranted; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TMSGrant g = grant(11);
        c.Change(g);
        EXPECT_EQ(g.GetScript("clerk"), c.Script);
    }

    // Securables by kind.
    struct Securable {
        // The schema is dbo in each case, yet kinds 15, 13 and 0 leave it out, since their names
        // do not live inside a schema.
        uint8_t Kind;
        const char* Text;
    } securables[] = {{19, "TYPE::[dbo].[orders]"},
                      {15, "SCHEMA::[orders]"},
                      {21, "XML SCHEMA COLLECTION::[dbo].[orders]"},
                      {13, "ROLE::[orders]"},
                      {0, "[orders]"}};
    for (const Securable& c : securables)
        EXPECT_EQ(grant(c.Kind).SecurableText(), c.Text);

    // The cascade setting comes from the hook on every call.
    SetGrantCascadeHook([](bool& cascade) { cascade = false; });
    TMSGrant g = grant(11);
    g.State[0] = gsDenied;
    // The hook now says false, so CASCADE is missing. The bracket in the grantee's name is doubled
    // like that of an object.
    EXPECT_EQ(g.GetScript("a]b"), "DENY SELECT\r\nON [dbo].[orders]\r\nTO [a]]b]\r\nGO");
    // Put back to the default, or the setting would carry over into tests that run later.
    SetGrantCascadeHook({});
}

TEST(MSPrincipals, PrincipalScripts) {
    ProviderScope providers(false, true);
    Server s = Connected(kFamilies[0]);
    // The cases share one server, so they use different principal names to stay apart.
    struct Case {
        const char* What;
        std::function<std::string(Server&)> Script;
        const char* Expected;
    };
    const Case cases[] = {
        {"user without login, with a default schema",
         [](Server& s) {
             TMSUser& u = NewLoaded(s, "loader2", msutSSUser);
             u.SetDefaultSchema("sales");
             return u.GetCreateSQL();
         },
         "CREATE USER [loader2]\r\n  WITH DEFAULT_SCHEMA = [sales]\r\nGO"},
        {"role with members dropped: members not newly added first",
         [](Server& s) {
             TMSUser& r = NewLoaded(s, "auditors", msutSqlRole);
             // State 0 is a settled member, 1 one still to be added and 2 one still to be removed.
             // The server does not know new_one yet, but gone is still a member there and would
             // block the drop.
             r.Members = {{"clerk", 0}, {"new_one", 1}, {"gone", 2}};
             return r.GetDropSQL("auditors");
         },
         "EXEC sp_droprolemember 'auditors', 'clerk'\r\nGO\r\n\r\n"
         "EXEC sp_droprolemember 'auditors', 'gone'\r\nGO\r\n\r\nEXEC sp_droprole 'auditors'\r\nGO"},
        {"rename of a role: nothing",
         [](Server& s) {
             TMSUser& r = NewLoaded(s, "auditors2", msutSqlRole);
             r.SetName("auditors3");
             return r.GetModifySQL();
         },
         ""},
        {"all nine statement permissions: ALL; three: by position",
         [](Server& s) {
             TMSUser& u = NewLoaded(s, "o'brien", msutSSUser);
             // Nine low bits set, one per statement permission, which is why the grant reads ALL.
             u.GrantedStatements = 0x1FF;
             // Bits 0, 6 and 8 give CREATE DATABASE, CREATE VIEW and BACKUP LOG, listed by
             // position and not in the order written here.
             u.DeniedStatements = (1 << 6) | (1 << 0) | (1 << 8);
             // Writing the fields directly leaves no mark, so the change is announced by hand: 3
             // for statement permissions, 2 for memberships, 4 for object permissions.
             u.MarkChanged(3);
             return u.GetModifySQL();
         },
         "GRANT ALL TO [o'brien]\r\nGO\r\n\r\nDENY CREATE DATABASE, CREATE VIEW, BACKUP LOG TO [o'brien]\r\nGO"},
        {"login, default schema, membership in order",
         [](Server& s) {
             TMSUser& u = NewLoaded(s, "teller", msutSSUser);
             u.SetLogin("teller_login");
             u.SetDefaultSchema("sales");
             u.MemberOf = {{"reporting", 1}, {"db_datareader", 2}, {"kept", 0}};
             u.MarkChanged(2);
             // The rename comes last in the script, so the statements before it can still address
             // the user as teller.
             u.SetName("cashier");
             return u.GetModifySQL();
         },
         "EXEC sp_change_users_login 'Update_One', 'teller', 'teller_login'\r\nGO\r\n\r\n"
         "ALTER USER [teller]\r\n  WITH DEFAULT_SCHEMA = [sales]\r\nGO\r\n\r\n"
         "EXEC sp_addrolemember 'reporting', 'teller'\r\nGO\r\n\r\n"
         "EXEC sp_droprolemember 'db_datareader', 'teller'\r\nGO\r\n\r\n"
         "ALTER USER [teller]\r\n  WITH NAME = [cashier]\r\nGO"},
        {"object permissions of the alter",
         [](Server& s) {
             TMSUser& u = NewLoaded(s, "viewer", msutSSUser);
             TMSGrant& g = u.Grants().Add();
             g.ObjectName = "orders";
             g.SchemaName = "dbo";
             g.SecurableKind = 11;
             g.State[0] = gsGranted;
             // Object permissions are scripted when this flag is set. The second grant has a state
             // but no flag, and leaves no trace in the text.
             g.Modified = true;
             TMSGrant& unchanged = u.Grants().Add();
             unchanged.ObjectName = "x";
             unchanged.State[1] = gsGranted;
             u.MarkChanged(4);
             return u.GetModifySQL();
         },
         "GRANT SELECT\r\nON [dbo].[orders]\r\nTO [viewer]\r\nGO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(c.Script(s), c.Expected);
    }
}

TEST(MSPrincipals, ApplyChoosesTheTransactionByTheChange) {
    ProviderScope providers(false, true);
    Server s = Connected(kFamilies[0]);
    auto confirmation = std::make_shared<CountingConfirmation>();
    s.Database->SetScriptConfirmation(confirmation);
    // Statement is what the server must receive, InTransaction whether it is wrapped and
    // confirmed.
    struct Case {
        const char* What;
        std::function<void(TMSUser&)> Change;
        const char* Statement;
        bool InTransaction;
    };
    // The login and membership procedures cannot run inside a user transaction, while ALTER USER
    // and GRANT can, so the kind of change decides.
    const Case cases[] = {
        {"login alone: outside", [](TMSUser& u) { u.SetLogin("l2"); },
         "EXEC sp_change_users_login 'Update_One', 'u1', 'l2'", false},
        {"default schema alone: inside", [](TMSUser& u) { u.SetDefaultSchema("sales"); },
         "ALTER USER [u1]\n  WITH DEFAULT_SCHEMA = [sales]", true},
        {"membership: outside",
         [](TMSUser& u) {
             u.MemberOf = {{"reporting", 1}};
             u.MarkChanged(2);
         },
         "EXEC sp_addrolemember 'reporting', 'u1'", false},
        {"statement permissions: inside",
         [](TMSUser& u) {
             // Bit 5 is CREATE TABLE, counted from zero.
             u.GrantedStatements = 1 << 5;
             u.MarkChanged(3);
         },
         "GRANT CREATE TABLE TO [u1]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TMSUser& u = NewLoaded(s, "u1", msutSSUser);
        c.Change(u);
        EXPECT_EQ(u.UseTransaction(), c.InTransaction);
        s.Connection->LoadText(std::string("@@ exec\n") + c.Statement + "\n@@ affected -1\n");
        // The log and the questions are emptied for each case, so the checks below see this Apply
        // alone.
        s.Connection->ClearLog();
        confirmation->Texts.clear();
        u.Apply();
        const std::vector<std::string> sent = Sent(*s.Connection);
        if (c.InTransaction)
            EXPECT_EQ(sent, (std::vector<std::string>{"BEGIN TRANSACTION", c.Statement, "COMMIT TRANSACTION"}));
        else
            EXPECT_EQ(sent, (std::vector<std::string>{c.Statement}));
        // The commit question belongs to the transaction; without one there is nothing to confirm.
        EXPECT_EQ(confirmation->Texts.size(), c.InTransaction ? 1u : 0u);
        EXPECT_FALSE(u.IsModified());
        // Removes the user from the list, so the next case can use the name u1 again.
        s.Database->Users().Delete(u.Index());
    }
    // A new principal runs outside; applied, its removed members go and the rest are kept.
    TMSUser& role = *s.Database->Users().Add();
    // Added without raising the loaded count, so this role counts as new.
    role.SetItemName("auditors");
    role.SetUserKind(msutSqlRole);
    role.Members = {{"clerk", 1}};
    EXPECT_FALSE(role.UseTransaction());
    TMSUser& r2 = NewLoaded(s, "r2", msutSqlRole);
    // One member to add, one to remove and one settled; c needs no statement, so the recording
    // below has just two.
    r2.Members = {{"a", 1}, {"b", 2}, {"c", 0}};
    r2.MarkChanged(2);
    s.Connection->LoadText("@@ exec\nEXEC sp_addrolemember 'r2', 'a'\n@@ affected -1\n"
                           "@@ exec\nEXEC sp_droprolemember 'r2', 'b'\n@@ affected -1\n");
    r2.Apply();
    ASSERT_EQ(r2.Members.size(), 2u);
    EXPECT_EQ(r2.Members[0].Name, "a");
    // The state must return to 0, or the next Apply would add the same member again.
    EXPECT_EQ(r2.Members[0].State, 0);
    EXPECT_EQ(r2.Members[1].Name, "c");
}

TEST(MSPrincipals, AnApplicationRolePasswordReachesOnlyTheServer) {
    ProviderScope providers(false, true);
    Server s = Connected(kFamilies[0]);
    RecordingTrace trace;
    // The trace is held by pointer and lives on this stack, so it must be unhooked before the test
    // ends.
    SetStatementTrace(&trace);
    TMSUser& role = *s.Database->Users().Add();
    role.SetItemName("app_writer");
    role.SetUserKind(msutAppRole);
    // The quote makes the password differ from its SQL form, S3cret''pw, which is the form that
    // has to be masked.
    role.SetPassword("S3cret'pw");
    const std::string sent = "EXEC sp_addapprole 'app_writer', 'S3cret''pw'";
    // The recorded failure makes Apply raise an error whose message quotes the statement, one of
    // the places a password could show.
    s.Connection->LoadText("@@ exec\n" + sent + "\n@@ error 42000 15025 The application role already exists.\n");
    try {
        role.Apply();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().find("S3cret"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("EXEC sp_addapprole 'app_writer', '****'"), std::string::npos) << e.Message();
    }
    // The server received the password.
    EXPECT_EQ(s.Connection->Statements().back(), sent);
    // Without this check an empty trace would let the loop below pass without testing anything.
    ASSERT_FALSE(trace.Lines.empty());
    for (const std::string& line : trace.Lines) {
        EXPECT_EQ(line.find("S3cret"), std::string::npos) << line;
        EXPECT_NE(line.find("'****'"), std::string::npos) << line;
    }
    SetStatementTrace(nullptr);

    // The commit question of a confirmed run shows the stars too.
    auto confirmation = std::make_shared<CountingConfirmation>();
    TADOBatchSql& runner = s.Database->Session().Runner();
    // A secret is listed as the complete literal, with its outer quotes and the inner quote
    // doubled, exactly as it stands in the script.
    runner.Secrets = {"'S3cret''pw'"};
    s.Connection->LoadText("@@ exec\nEXEC sp_approlepassword 'app_writer', 'S3cret''pw'\n@@ affected -1\n");
    RunScript(runner, "EXEC sp_approlepassword 'app_writer', 'S3cret''pw'\r\nGO", "", confirmation.get(), true);
    // The runner belongs to the session and outlives this script, so the list is emptied once it
    // is done.
    runner.Secrets.clear();
    ASSERT_EQ(confirmation->Texts.size(), 1u);
    EXPECT_EQ(confirmation->Texts[0],
              "Commit transaction?\r\n\r\nEXEC sp_approlepassword 'app_writer', '****'\r\nGO");
}

TEST(MSPrincipals, ADroppedRoleIsReloadedSoItsDropNamesTheCurrentMembers) {
    ProviderScope providers(false, true);
    Server s = Connected(kFamilies[0]);
    s.Database->Users().Refresh();
    TMSUser& reporting = *s.Database->Users().Find("reporting");
    reporting.Members.clear();  // stale: the server has clerk and loader
    // Leaves the deletion below as the sole change in the database's script.
    s.Database->ModifyList().Clear();
    // The index is read from the item before the deletion; the reference must not be used
    // afterwards.
    s.Database->Users().DeleteItem(reporting.Index(), true);
    // The local list was empty, so the two members named here can only have come from a reload.
    EXPECT_EQ(s.Database->GetModifySQL(),
              "EXEC sp_droprolemember 'reporting', 'clerk'\r\nGO\r\n\r\n"
              "EXEC sp_droprolemember 'reporting', 'loader'\r\nGO\r\n\r\nEXEC sp_droprole 'reporting'\r\nGO");
}

TEST(MSPrincipals, CancelReloadsThePrincipalAndItsPermissions) {
    ProviderScope providers(false, true);
    Server s = Connected(kFamilies[0]);
    s.Database->Users().Refresh();
    TMSUser& clerk = *s.Database->Users().Find("clerk");
    clerk.SetLogin("other_login");
    // The states are wiped directly, and together with the login and the mark this gives the
    // cancel three different things to undo.
    clerk.StatementStates.fill(0);
    clerk.MarkChanged(4);
    clerk.CancelChanges();
    EXPECT_EQ(clerk.Login(), "clerk_login");
    EXPECT_EQ(clerk.StatementStates[5], gsGranted);
    // The same eight securables that the 2005 grants test lists one by one.
    EXPECT_EQ(clerk.Grants().Count(), 8);
    EXPECT_FALSE(clerk.IsModified());
    EXPECT_EQ(clerk.GetModifySQL(), "");
}

TEST(MSPrincipals, TheDatabaseChangeScriptListsKindsInOrder) {
    ProviderScope providers(false, true);
    // Each recording answers for some of the kinds below: principals, schemas, and the files with
    // their groups.
    Server s = MakeServer({"sql2008r2.conv", "principals2008r2.conv", "schemas2008r2.conv", "storage.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSDatabase& db = *s.Database;
    db.Users().Refresh();
    db.Schemas().Refresh();
    db.Synonyms().Refresh();
    db.FileGroups().Refresh();
    db.Files().Refresh();
    // The edits are made in a different order from the script, so the order below is the
    // database's own and not that of the calls.
    db.Synonyms().Find("syn_orders", "dbo")->SetComment("Orders");
    db.Users().Find("loader")->SetDefaultSchema("dbo");
    // Sizes are counted in pages of 8 KB: 640 pages are 5120 KB, written as 5 MB.
    db.Files().Find("Sales_Log")->SetSize(640);
    db.FileGroups().Find("ARCHIVE")->SetIsReadOnly(false);
    db.Schemas().Find("staging")->SetComment("Loading area");
    db.SetName("Sales2");
    // The database rename comes first, so the file and filegroup statements after it must already
    // use Sales2.
    EXPECT_EQ(db.GetModifySQL(),
              "ALTER DATABASE [Sales]\r\nMODIFY NAME = [Sales2]\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Loading area', 'schema', 'staging'\r\nGO\r\n\r\n"
              "ALTER DATABASE [Sales2]\r\nMODIFY FILEGROUP [ARCHIVE] READWRITE\r\nGO\r\n\r\n"
              "ALTER DATABASE [Sales2]\r\nMODIFY FILE (\r\n    NAME = [Sales_Log], \r\n    SIZE = 5 MB )\r\nGO\r\n\r\n"
              "ALTER USER [loader]\r\n  WITH DEFAULT_SCHEMA = [dbo]\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Orders', 'schema', 'dbo', 'synonym', 'syn_orders'\r\nGO");
}

TEST(MSPrincipals, TheDatabasesCommitQuestionMasksApplicationRolePasswords) {
    ProviderScope providers(false, true);
    Server s = Connected(kFamilies[0]);
    s.Database->Users().Refresh();
    auto confirmation = std::make_shared<CountingConfirmation>();
    s.Database->SetScriptConfirmation(confirmation);
    // The role already exists on the server, so a new password becomes sp_approlepassword rather
    // than sp_addapprole.
    s.Database->Users().Find("app_reader")->SetPassword("n3w'pw");
    s.Connection->LoadText("@@ exec\nEXEC sp_approlepassword 'app_reader', 'n3w''pw'\n@@ affected -1\n");
    s.Database->Apply();
    ASSERT_EQ(confirmation->Texts.size(), 1u);
    EXPECT_EQ(confirmation->Texts[0],
              "Commit transaction?\r\n\r\nEXEC sp_approlepassword 'app_reader', '****'\r\nGO");
    // The database hands the password to the runner for masking and takes it back once the run is
    // over.
    EXPECT_TRUE(s.Database->Session().Runner().Secrets.empty());
}

TEST(MSPrincipals, ProtectRowsWithShortOrEmptyBitmaps) {
    // colnum promises more bytes than the bitmap holds: only those read.
    TScriptedConnection c;
    // Action 197 is UPDATE and 193 is SELECT; protect type 205 grants and 206 denies. The first
    // two rows describe the same object, t, and the third describes u.
    c.LoadText("@@ query\nSELECT p\n@@ columns\nid\tint\nname\tsysname\nowner\tsysname\naction\ttinyint\n"
               "protecttype\ttinyint\ncolumns\tvarbinary(32)\ncolnum\tsmallint\n@@ rows\n"
               "1\tt\tdbo\t197\t205\t0x04\t40\n"
               "1\tt\tdbo\t193\t206\t0x\t40\n"
               "2\tu\tdbo\t193\t205\t0x0000000080\t3\n");
    c.Open();
    TDbQuery q(&c);
    q.SetSQL("SELECT p");
    q.Open();
    // No principal stands behind this list, so it is filled from the rows alone.
    TMSGrants grants(nullptr);
    int hint = 0;
    for (q.First(); !q.Eof(); q.Next())
        grants.AddProtectRow(q, hint);
    // Three rows give two grants, because the rows for t are merged into one.
    ASSERT_EQ(grants.Count(), 2);
    const TMSGrant& t = grants.Items(0);
    ASSERT_EQ(t.Columns.size(), 1u);
    // The bitmap 0x04 has bit 2 set, which is column 2; the number serves as the name.
    EXPECT_EQ(t.Columns[0].first, "2");
    EXPECT_EQ(t.Columns[0].second.State[4], gsGranted);
    EXPECT_EQ(t.State[0], gsDenied);  // an empty bitmap: the whole object
    // colnum 3 reads one byte: the bit of column 39 beyond it is not read.
    EXPECT_TRUE(grants.Items(1).Columns.empty());
    // The single byte read is zero, so neither the whole object nor a column gets a state, though
    // the securable itself is listed. The set bit sits in byte 4, bit 7: 4 × 8 + 7 = 39.
    EXPECT_EQ(grants.Items(1).State[0], gsNone);
}
