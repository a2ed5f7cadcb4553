// Schemas, synonyms, file groups, files and partition functions and schemes
// loaded from recorded catalogs (schemas2008r2.conv, storage.conv,
// partitions2008r2.conv), their scripts against golden texts, and the
// database's create script with its file parts, the create-database apply,
// full refresh, cancel and the lookup of a registered database.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "catalog/ScriptSqlScanner.h"
#include "platform/db/DbError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace cattest;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The base conversation comes first, then the ones the test names. The result of Connect is not
// asserted here because ASSERT_TRUE works only in functions returning void; a failed connection
// shows in the checks of the calling test.
Server Connected2008(const std::vector<std::string>& more) {
    std::vector<std::string> files = {"sql2008r2.conv"};
    files.insert(files.end(), more.begin(), more.end());
    Server s = MakeServer(files);
    s.Database->Connect();
    return s;
}

// Marks what a test made by hand as loaded: no pending change.
template <class Item>
Item& AsLoaded(Item& item) {
    // Dropping the recorded changes makes the present values the new baseline, so a test can make
    // several edits to one object in a row and see the script of the latest one alone.
    item.ModifyList().Clear();
    item.AfterLoad();
    // An item outside a collection has no count to adjust. For the others the loaded count must
    // follow, or an item added by hand would still differ from what the collection counts as
    // loaded.
    if (auto* c = item.GetCollection())
        c->SetLoadedCount(c->Count());
    return item;
}

}  // namespace

// ---- Schemas and synonyms ----

TEST(MSSchemas, LoadAndScripts) {
    // Declared before the server, so it is destroyed after it and covers its whole life.
    ProviderScope providers(false, true);
    Server s = Connected2008({"schemas2008r2.conv"});
    TMSSchemas& schemas = s.Database->Schemas();
    schemas.Refresh();
    ASSERT_EQ(schemas.Count(), 6);
    struct Case {
        const char* Name;
        bool System;
        const char* Create;
    } cases[] = {
        {"dbo", false, "CREATE SCHEMA [dbo]\r\n  AUTHORIZATION [dbo]\r\nGO"},
        {"sys", true, "CREATE SCHEMA [sys]\r\n  AUTHORIZATION [sys]\r\nGO"},
        {"guest", true, "CREATE SCHEMA [guest]\r\n  AUTHORIZATION [guest]\r\nGO"},
        {"INFORMATION_SCHEMA", true, "CREATE SCHEMA [INFORMATION_SCHEMA]\r\n  AUTHORIZATION [INFORMATION_SCHEMA]\r\nGO"},
        {"staging", false, "CREATE SCHEMA [staging]\r\nGO"},
        {"sales", false,
         "CREATE SCHEMA [sales]\r\n  AUTHORIZATION [clerk]\r\nGO\r\n\r\n"
         "EXEC sp_addextendedproperty 'MS_Description', N'Sales objects', 'schema', 'sales'\r\nGO"},
    };
    // The rows cover three shapes: an owner gives an AUTHORIZATION line, no owner (staging) leaves
    // it out, and a comment (sales) adds a second batch with the extended property.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMSSchema* schema = schemas.Find(c.Name);
        ASSERT_NE(schema, nullptr);
        EXPECT_EQ(schema->IsSystem(), c.System);
        EXPECT_EQ(schema->GetCreateSQL(), c.Create);
        // Checked after GetCreateSQL, so it also shows that scripting leaves no pending change
        // behind.
        EXPECT_FALSE(schema->IsModified());
    }
    TMSSchema& sales = *schemas.Find("sales");
    EXPECT_EQ(sales.GetDropSQL("sales"), "DROP SCHEMA [sales]\r\nGO");

    // Alone it loads the same, principal included.
    TMSSchema& one = *schemas.Add();
    // The name is all RefreshSelf has to go by here, so it is set first. The test goes on using
    // sales after this Add and so relies on items keeping their place in memory while the
    // collection grows.
    one.SetItemName("sales");
    one.RefreshSelf();
    EXPECT_EQ(one.GetCreateSQL(), sales.GetCreateSQL());

    // A rename is not scripted: the old name comes back.
    sales.SetName("shop");
    // GetModifySQL does more than build text: it also puts the refused name back, so the check of
    // Name() has to follow this call.
    EXPECT_EQ(sales.GetModifySQL(), "");
    EXPECT_EQ(sales.Name(), "sales");
    // Starts the next step without the rename, so that the comment is the only change to script.
    sales.ModifyList().Clear();
    sales.SetComment("Shop objects");
    // The schema was loaded with the comment "Sales objects", so the property is updated;
    // sp_addextendedproperty would fail on one that exists.
    EXPECT_EQ(sales.GetModifySQL(),
              "EXEC sp_updateextendedproperty 'MS_Description', N'Shop objects', 'schema', 'sales'\r\nGO");
}

TEST(MSSchemas, DependenciesAreTheSchemasObjectsAndTypes) {
    ProviderScope providers(false, true);
    Server s = Connected2008({"schemas2008r2.conv"});
    s.Database->Schemas().Refresh();
    TMSSchema& sales = *s.Database->Schemas().Find("sales");
    // The first half takes the schema's top-level objects, as parent_object_id = 0 leaves out
    // constraints and triggers that belong to a table. The second takes user-defined types, whose
    // user_type_id differs from the system type's, and labels them 'T'. The text is spelled out
    // here, so a change to the catalog's query has to be made here too.
    const std::string own =
        "SELECT o.name, o.type, s.name AS usrname, '' AS colname, CAST(1 AS bit) AS onobj FROM sys.schemas s INNER "
        "JOIN sys.objects o ON o.schema_id = s.schema_id WHERE s.name = N'sales' AND o.parent_object_id = 0 UNION "
        "ALL SELECT t.name, 'T', s.name AS usrname, '' AS colname, CAST(1 AS bit) AS onobj FROM sys.schemas s INNER "
        "JOIN sys.types t ON t.schema_id = s.schema_id WHERE t.user_type_id <> t.system_type_id AND s.name = "
        "N'sales'";
    // The general dependency query is answered with no rows, so whatever the lists hold afterwards
    // comes from the schema's own query.
    s.Connection->LoadText("@@ query\n" + sales.GetDependenciesSQL() +
                           "\n@@ columns\nname\tsysname\n@@ rows\n@@ query\n" + own +
                           "\n@@ columns\nname\tsysname\ntype\tchar(2)\nusrname\tsysname\ncolname\tvarchar(1)\n"
                           "onobj\tbit\n@@ rows\nOrders\tU \tsales\t\t1\nPostCode\tT\tsales\t\t1\n");
    TMSDependencyList usedBy, uses;
    sales.LoadDependencies(usedBy, uses);
    // Both rows land on the used-by side, in the order the server gave them.
    ASSERT_EQ(usedBy.size(), 2u);
    EXPECT_EQ(usedBy[0].Name, "Orders");
    EXPECT_EQ(usedBy[1].ObjectType, "T");
    EXPECT_TRUE(uses.empty());
}

TEST(MSSynonyms, LoadAndScripts) {
    ProviderScope providers(false, true);
    Server s = Connected2008({"schemas2008r2.conv"});
    TMSSynonyms& synonyms = s.Database->Synonyms();
    synonyms.Refresh();
    ASSERT_EQ(synonyms.Count(), 2);
    // A synonym is looked up by name and owner, since two schemas may hold the same name.
    TMSSynonym& orders = *synonyms.Find("syn_orders", "dbo");
    EXPECT_EQ(orders.GetCreateSQL(), "CREATE SYNONYM [dbo].[syn_orders] FOR [Sales].[dbo].[orders]\r\nGO");
    EXPECT_EQ(orders.GetDropSQL("syn_orders"), "DROP SYNONYM [dbo].[syn_orders]\r\nGO");
    TMSSynonym& remote = *synonyms.Find("syn_remote", "sales");
    EXPECT_EQ(remote.GetCreateSQL(),
              "CREATE SYNONYM [sales].[syn_remote] FOR [SRV1].[Stock].[dbo].[items]\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Remote items', 'schema', 'sales', 'synonym', "
              "'syn_remote'\r\nGO");
    TMSSynonym& one = *synonyms.Add();
    one.SetItemName("syn_remote");
    // The name alone does not identify a synonym, so the owner is set as well before RefreshSelf.
    one.SetOwner("sales");
    one.RefreshSelf();
    EXPECT_EQ(one.GetCreateSQL(), remote.GetCreateSQL());
    // Takes the second syn_remote out again, so that the steps below work with a single one.
    synonyms.Delete(one.Index());

    // The comment alone: one extended-property statement.
    remote.SetComment("Items of the stock");
    EXPECT_EQ(remote.GetModifySQL(),
              "EXEC sp_updateextendedproperty 'MS_Description', N'Items of the stock', 'schema', 'sales', "
              "'synonym', 'syn_remote'\r\nGO");
    // The base object: drop, create and the comment anew.
    remote.SetObjectName("[SRV2].[Stock].[dbo].[items]");
    // The comment change from the step above is still pending, yet no update statement appears.
    // Dropping a synonym drops its extended properties too, so the new text is added after the
    // create.
    EXPECT_EQ(remote.GetModifySQL(),
              "DROP SYNONYM [sales].[syn_remote]\r\nGO\r\n\r\n"
              "CREATE SYNONYM [sales].[syn_remote] FOR [SRV2].[Stock].[dbo].[items]\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Items of the stock', 'schema', 'sales', 'synonym', "
              "'syn_remote'\r\nGO");
    // Without an owner: no owner prefix.
    TMSSynonym& bare = *synonyms.Add();
    bare.SetItemName("syn_bare");
    bare.SetObjectName("[dbo].[orders]");
    EXPECT_EQ(bare.CreateSynonymSQL("syn_bare"), "CREATE SYNONYM [syn_bare] FOR [dbo].[orders]\r\nGO");
    EXPECT_EQ(bare.GetDropSQL("syn_bare"), "DROP SYNONYM [syn_bare]\r\nGO");
}

TEST(MSSynonyms, NoneBefore2005) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // An empty query text means that this server version has no such objects. Refresh then ends
    // with an empty collection and no error, while RefreshSelf, asked for one particular synonym,
    // throws ENoItem.
    EXPECT_EQ(s.Database->Synonyms().GetRefreshSQL({}, {}), "");
    s.Database->Synonyms().Refresh();
    EXPECT_EQ(s.Database->Synonyms().Count(), 0);
    TMSSynonym& one = *s.Database->Synonyms().Add();
    one.SetItemName("s");
    EXPECT_THROW(one.RefreshSelf(), ENoItem);
}

// ---- File groups and files ----

TEST(MSStorage, SizeTextsAreWholeMegabytesOrKilobytesOfEightKilobytePages) {
    // The page counts sit around the places where the text changes form. 128 pages are the first
    // whole megabyte: 127 give "1016 KB" and 128 give "1 MB". 262144 pages are 2 GB, where a byte
    // count no longer fits a signed 32-bit integer; 262143 lie just below it.
    const std::vector<int64_t> pages = {0, 1, 100, 127, 128, 256, 1280, 262143, 262144, 300000, 2147483647};
    std::string input;
    for (int64_t p : pages)
        input += std::to_string(p) + "\n";
    testsupport::CommandResult r = testsupport::RunPython(
        "import sys\n"
        "for line in sys.stdin:\n"
        "    b = int(line) * 8192\n"
        "    print('0' if b == 0 else ('%d MB' % (b // 1048576) if b % 1048576 == 0 else '%d KB' % (b // 1024)))\n",
        {}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Built with one line per value, as Python's print does, so a single comparison covers all the
    // values.
    std::string ours;
    for (int64_t p : pages)
        ours += TMSFile::SizeToText(p) + "\n";
    EXPECT_EQ(ours, r.out);
    // 300000 * 8 = 2400000 KB, which is 2343.75 MB; as that is not whole, the text stays in
    // kilobytes.
    EXPECT_EQ(TMSFile::SizeToText(300000), "2400000 KB");  // more than 2 GB
}

TEST(MSStorage, LoadAndGoldenScripts) {
    ProviderScope providers(false, true);
    // All three server versions are compared with the same golden file, so the scripts of file
    // groups and files must not depend on the version.
    for (const char* base : {"sql2008r2.conv", "sql2000.conv", "sql7.conv"}) {
        SCOPED_TRACE(base);
        Server s = MakeServer({base, "storage.conv"});
        ASSERT_TRUE(s.Database->Connect());
        s.Database->FileGroups().Refresh();
        s.Database->Files().Refresh();
        std::string out;
        for (int i = 0; i < s.Database->FileGroups().Count(); ++i) {
            TMSFileGroup& g = *s.Database->FileGroups().Items(i);
            // The heading lines carry the flags into the golden text, so a flag loaded wrongly
            // shows even where the scripts stay the same.
            out += "-- file group " + g.Name() + " default=" + std::to_string(g.IsDefault()) +
                   " readonly=" + std::to_string(g.IsReadOnly()) + "\r\n" + g.GetCreateSQL() + "\r\n" +
                   g.GetDropSQL(g.Name()) + "\r\n" + g.GetRenameSQL(g.Name() + "_old") + "\r\n";
        }
        for (int i = 0; i < s.Database->Files().Count(); ++i) {
            TMSFile& f = *s.Database->Files().Items(i);
            out += "-- file " + f.Name() + " log=" + std::to_string(f.IsLogFile()) +
                   " percent=" + std::to_string(f.IsInPercent()) + " group=" + f.FileGroupName() + "\r\n" +
                   f.GetCreateSQL() + "\r\n" + f.GetDropSQL(f.Name()) + "\r\n" + f.GetRenameSQL(f.Name() + "_old") +
                   "\r\n";
        }
        WriteGolden("storage.sql", out);
        EXPECT_EQ(out, ReadGolden("storage.sql"));
        // The rename scripts above were asked for new names, and this shows that asking only
        // builds text and does not rename the object.
        EXPECT_FALSE(s.Database->Files().IsModified());
        EXPECT_FALSE(s.Database->FileGroups().IsModified());

        // Alone they load the same.
        TMSFile& log = *s.Database->Files().Find("Sales_Log");
        TMSFile& one = *s.Database->Files().Add();
        // Only the name is given, so everything else in the create script has to come from
        // RefreshSelf.
        one.SetItemName("Sales_Log");
        one.RefreshSelf();
        EXPECT_EQ(one.GetCreateSQL(), log.GetCreateSQL());
        TMSFileGroup& group = *s.Database->FileGroups().Add();
        group.SetItemName("ARCHIVE");
        group.RefreshSelf();
        // The new item set neither flag itself; both answers come from the server's row for
        // ARCHIVE.
        EXPECT_TRUE(group.IsReadOnly());
        EXPECT_FALSE(group.IsDefault());
    }
}

TEST(MSStorage, ChangesOfFilesAndGroups) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2000.conv", "storage.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->FileGroups().Refresh();
    s.Database->Files().Refresh();
    TMSFile& data = *s.Database->Files().Find("Sales_Data");
    TMSFile& arch = *s.Database->Files().Find("Sales_Arch");

    // No limit to no limit and no growth to no growth are not changes.
    data.SetMaxSize(-1);
    data.SetMaxSize(0);
    arch.SetFileGrowth(0);
    arch.SetFileGrowth(-1);
    // Sales_Data is loaded without a limit and Sales_Arch without growth. Since -1 and 0 mean the
    // same in both settings, neither value may count as a change.
    EXPECT_FALSE(data.IsModified());
    EXPECT_FALSE(arch.IsModified());

    // Size and growth: NAME, SIZE after a line break, FILEGROWTH.
    data.SetSize(2560);
    // The unit is not set here: the file was loaded with a growth in percent, so 20 is scripted as
    // "20 %".
    data.SetFileGrowth(20);
    // 2560 pages of 8 KB are 20 MB. The unchanged properties, such as MAXSIZE and the file's path,
    // stay out of the statement.
    EXPECT_EQ(data.GetModifySQL(),
              "ALTER DATABASE [Sales]\r\nMODIFY FILE (\r\n    NAME = [Sales_Data], \r\n    SIZE = 20 MB, "
              "FILEGROWTH = 20 % )\r\nGO");

    TMSFileGroup& primary = *s.Database->FileGroups().Find("PRIMARY");
    TMSFileGroup& archive = *s.Database->FileGroups().Find("ARCHIVE");
    TMSFileGroup& empty = *s.Database->FileGroups().Find("EMPTYFG");
    struct Case {
        const char* What;
        TMSFileGroup* Group;
        // The edit is a function so that it runs inside the loop, after the group has been reset.
        std::function<void(TMSFileGroup&)> Change;
        const char* Script;
    };
    // The rename row shows both rules for names: the old name addresses the group, and a "]" in
    // the new one is doubled inside the brackets, so EMPTY]FG becomes [EMPTY]]FG].
    const Case cases[] = {
        {"read-only cleared: READWRITE", &archive, [](TMSFileGroup& g) { g.SetIsReadOnly(false); },
         "ALTER DATABASE [Sales]\r\nMODIFY FILEGROUP [ARCHIVE] READWRITE\r\nGO"},
        {"read-only set", &empty, [](TMSFileGroup& g) { g.SetIsReadOnly(true); },
         "ALTER DATABASE [Sales]\r\nMODIFY FILEGROUP [EMPTYFG] READONLY\r\nGO"},
        {"made the default", &archive, [](TMSFileGroup& g) { g.SetIsDefault(true); },
         "ALTER DATABASE [Sales]\r\nMODIFY FILEGROUP [ARCHIVE] DEFAULT\r\nGO"},
        {"default cleared: no statement, a note", &primary, [](TMSFileGroup& g) { g.SetIsDefault(false); },
         "-- File group [PRIMARY] stays the default until another file group is made the default."},
        {"renamed", &empty, [](TMSFileGroup& g) { g.SetName("EMPTY]FG"); },
         "ALTER DATABASE [Sales]\r\nMODIFY FILEGROUP [EMPTYFG] NAME = [EMPTY]]FG]\r\nGO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // ARCHIVE and EMPTYFG each appear in two rows. Without this reset the second row's script
        // would also hold the first row's change, such as READWRITE next to DEFAULT.
        AsLoaded(*c.Group);
        c.Change(*c.Group);
        EXPECT_EQ(c.Group->GetModifySQL(), c.Script);
        // SQL Server refuses ALTER DATABASE inside a user transaction, so a group's script has to
        // run without one.
        EXPECT_FALSE(c.Group->UseTransaction());
    }
}

// ---- The database ----

TEST(MSSQLDatabase, CreateScriptWithFilesLogAndCollation) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv", "storage.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->FileGroups().Refresh();
    s.Database->Files().Refresh();
    // The collation is set by hand after loading and comes out as the last clause of the CREATE
    // statement.
    s.Database->SetCollation("Latin1_General_CI_AS");
    // A file group can appear in CREATE DATABASE only together with a file. ARCHIVE has one and
    // goes into the statement; EMPTYFG has none and follows as a batch of its own. The log file
    // moves to LOG ON, and the apostrophe in the path O'Brien is doubled.
    EXPECT_EQ(s.Database->GetCreateSQL(),
              "CREATE DATABASE [Sales]\r\n"
              "ON PRIMARY\r\n"
              "  ( NAME = [Sales_Data],\r\n    FILENAME = 'C:\\data\\Sales.mdf',\r\n    SIZE = 10 MB,\r\n"
              "    MAXSIZE = UNLIMITED,\r\n    FILEGROWTH = 10 % ),\r\n"
              "FILEGROUP [ARCHIVE]\r\n"
              "  ( NAME = [Sales_Arch],\r\n    FILENAME = 'C:\\data\\O''Brien.ndf',\r\n    SIZE = 800 KB,\r\n"
              "    FILEGROWTH = 0 )\r\n"
              "LOG ON\r\n"
              "  ( NAME = [Sales_Log],\r\n    FILENAME = 'C:\\data\\Sales_log.ldf',\r\n    SIZE = 2400000 KB,\r\n"
              "    MAXSIZE = 2097152 MB,\r\n    FILEGROWTH = 10 MB )\r\n"
              "COLLATE Latin1_General_CI_AS\r\nGO\r\n\r\n"
              "ALTER DATABASE [Sales]\r\nADD FILEGROUP [EMPTYFG]\r\nGO");
}

namespace {

// Gives the recorded replies of the Sales database under another name. The match is
// case-sensitive, so "sales" stays as it is.
std::string RenamedConversation(const std::string& file, const std::string& name) {
    std::string text = testsupport::ReadFile(FixturePath(file));
    // Each turn searches from the start and the loop ends when no "Sales" is left, so the new name
    // must not contain "Sales" itself. The 5 is the length of that word.
    for (size_t p; (p = text.find("Sales")) != std::string::npos;)
        text.replace(p, 5, name);
    return text;
}

// A new database NewDb with a data file, a log file and an empty file group.
void MakeNew(TMSDatabase& db) {
    // Works on a database that has not been connected; what is filled in here is what Apply will
    // have to create.
    db.SetItemName("NewDb");
    db.SetCollation("Latin1_General_CI_AS");
    TMSFileGroup& primary = *db.FileGroups().Add();
    primary.SetItemName("PRIMARY");
    TMSFileGroup& extra = *db.FileGroups().Add();
    // No file refers to this group, so it needs an ALTER DATABASE statement of its own after the
    // CREATE.
    extra.SetItemName("EXTRA");
    TMSFile& data = *db.Files().Add();
    data.SetItemName("NewDb_Data");
    data.SetFileName("D:\\NewDb.mdf");
    data.SetFileGroupName("PRIMARY");
    // Counted in 8 KB pages: 256 * 8 KB = 2 MB in the expected statement.
    data.SetSize(256);
    TMSFile& log = *db.Files().Add();
    log.SetItemName("NewDb_Log");
    log.SetFileName("D:\\NewDb.ldf");
    // A log file belongs to no file group, so none is set. It has no size either, and its part of
    // the statement therefore has no SIZE line.
    log.SetIsLogFile(true);
}

// The statement as it reaches the server: "\n" line breaks and no GO, whereas GetCreateSQL writes
// "\r\n" and GO lines. The COLLATE clause is left to the tests, because not every server gets one.
const char kCreateNewDb[] =
    "CREATE DATABASE [NewDb]\nON PRIMARY\n  ( NAME = [NewDb_Data],\n    FILENAME = 'D:\\NewDb.mdf',\n"
    "    SIZE = 2 MB,\n    FILEGROWTH = 0 )\nLOG ON\n  ( NAME = [NewDb_Log],\n    FILENAME = 'D:\\NewDb.ldf',\n"
    "    FILEGROWTH = 0 )";

}  // namespace

TEST(MSSQLDatabase, ANewDatabaseIsCreatedStatementByStatementThroughMaster) {
    struct Case {
        const char* File;
        std::string Create;
    };
    // A server without collations gets the script without its COLLATE clause.
    const Case cases[] = {{"sql2008r2.conv", std::string(kCreateNewDb) + "\nCOLLATE Latin1_General_CI_AS"},
                          {"sql7.conv", kCreateNewDb}};
    ProviderScope providers(false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Server s = MakeServer({c.File});
        const std::string addGroup = "ALTER DATABASE [NewDb]\nADD FILEGROUP [EXTRA]";
        // Replies for the two statements of the creation, the database first and then the group.
        s.Connection->LoadText("@@ exec\n" + c.Create + "\n@@ affected -1\n@@ exec\n" + addGroup + "\n@@ affected -1\n");
        // After the creation the database is opened under its own name, so the usual replies are
        // needed once more with NewDb in place of Sales.
        s.Connection->LoadText(RenamedConversation(c.File, "NewDb"));
        MakeNew(*s.Database);
        // Filling in the new database must have marked it for creation, or Apply would have no
        // CREATE to send.
        ASSERT_TRUE(s.Database->ModifyList().HasKind(mkCreate));
        s.Database->Apply();
        // Guards the two index accesses below.
        ASSERT_GE(s.Opens->size(), 2u);
        // A database that does not exist yet cannot be connected to, so the first connection goes
        // to master and only the next one to NewDb.
        EXPECT_TRUE(Contains((*s.Opens)[0].second, "Initial Catalog=\"master\"")) << (*s.Opens)[0].second;
        EXPECT_TRUE(Contains((*s.Opens)[1].second, "Initial Catalog=\"NewDb\"")) << (*s.Opens)[1].second;
        const std::vector<std::string> sent = Sent(*s.Connection);
        const auto create = std::find(sent.begin(), sent.end(), c.Create);
        ASSERT_NE(create, sent.end());
        // The group statement is expected right after the CREATE, so there has to be an element
        // there before it is read.
        ASSERT_NE(create + 1, sent.end());
        EXPECT_EQ(*(create + 1), addGroup);
        // The detour through master leaves no trace: the object keeps its own name, is
        // disconnected as it was before, and has no change pending.
        EXPECT_EQ(s.Database->Name(), "NewDb");
        EXPECT_FALSE(s.Database->GetConnected());
        EXPECT_FALSE(s.Database->IsModified());
    }
}

TEST(MSSQLDatabase, AFailedCreateNamesItsCauseAndRestoresTheDatabase) {
    ProviderScope providers(false, true);
    {
        // The connection to master cannot be opened.
        Server s = MakeServer({"sql2008r2.conv"});
        MakeNew(*s.Database);
        s.Connection->FailOpen("[Microsoft][ODBC Driver 17 for SQL Server]Login failed for user 'x'.");
        try {
            s.Database->Apply();
            // Ends the test if Apply returns normally; without it a missing error would pass
            // unnoticed.
            FAIL() << "no error";
        } catch (const Exception& e) {
            // The message names the server and master, the database actually tried, and then gives
            // the driver's text on a line of its own.
            EXPECT_EQ(e.Message(), "Cannot connect to server 'DB1' by using database 'master'.\r\n"
                                   "[Microsoft][ODBC Driver 17 for SQL Server]Login failed for user 'x'.");
        }
        EXPECT_EQ(s.Database->Name(), "NewDb");
        EXPECT_FALSE(s.Database->GetConnected());
        // The connection string points to NewDb again and not to master, although the attempt
        // broke off in between.
        EXPECT_TRUE(Contains(s.Database->ConnectionString(), "Initial Catalog=\"NewDb\""));
        // The creation is still pending, so Apply can be called again once the server can be
        // reached.
        EXPECT_TRUE(s.Database->ModifyList().HasKind(mkCreate));
    }
    {
        // The second statement fails: the error names it and the one that ran.
        Server s = MakeServer({"sql2008r2.conv"});
        MakeNew(*s.Database);
        // The CREATE succeeds and only the file group fails, which leaves a script that has run in
        // part.
        s.Connection->LoadText(std::string("@@ exec\n") + kCreateNewDb +
                               "\nCOLLATE Latin1_General_CI_AS\n@@ affected -1\n"
                               "@@ exec\nALTER DATABASE [NewDb]\nADD FILEGROUP [EXTRA]\n"
                               "@@ error 42000 1828 The logical file name \"EXTRA\" is already in use.\n");
        try {
            s.Database->Apply();
            FAIL() << "no error";
        } catch (const Exception& e) {
            // The message has to begin with the failing statement, in the script's "\r\n" form and
            // not the "\n" form that was sent.
            EXPECT_EQ(e.Message().rfind("ALTER DATABASE [NewDb]\r\nADD FILEGROUP [EXTRA]", 0), 0u) << e.Message();
            EXPECT_TRUE(Contains(e.Message(), "already in use")) << e.Message();
            // CREATE DATABASE cannot be rolled back, so the user has to learn that the earlier
            // statement stays in effect.
            EXPECT_TRUE(Contains(e.Message(), "have been executed and cannot be canceled")) << e.Message();
        }
        EXPECT_EQ(s.Database->Name(), "NewDb");
        EXPECT_FALSE(s.Database->GetConnected());
        // What the attempt learned about the server is forgotten again, as in a database that was
        // never connected.
        EXPECT_EQ(s.Database->GetServerVersion(), 0);
        EXPECT_TRUE(Contains(s.Database->ConnectionString(), "Initial Catalog=\"NewDb\""));
    }
}

TEST(MSSQLDatabase, FindRegisteredDatabaseName) {
    const std::vector<TRegisteredDatabase> registry = {
        {"db2", "Other", "", true},     {"DB1", "", "", true},        {"DB1", "NewDb", "", true},
        {"DB1", "Stock", "sa", false},  {"db1", "Shop", "", true},    {"DB1", "Later", "", true},
    };
    struct Case {
        const char* Host;
        const char* Login;
        const char* Excluded;
        const char* Name;
    } cases[] = {
        {"DB1", "", "NewDb", "Shop"},    // host without regard to case; unnamed and excluded skipped
        {"DB1", "sa", "NewDb", "Stock"}, // the same SQL Server login
        {"DB1", "bob", "NewDb", "master"},
        {"DB3", "", "NewDb", "master"},
    };
    // The first entry that fits wins. For DB1 without a login the search passes db2 (another
    // host), the unnamed entry, the excluded NewDb and Stock (registered for the login sa), and
    // stops at Shop, so Later is not reached. With the login bob no entry fits, and the answer is
    // master.
    for (const Case& c : cases)
        EXPECT_EQ(FindRegisteredDatabaseName(registry, c.Host, c.Login, c.Excluded), c.Name) << c.Host << c.Login;
    // An empty registry falls back to master as well.
    EXPECT_EQ(FindRegisteredDatabaseName({}, "DB1", "", "x"), "master");
}

TEST(MSSQLDatabase, FullRefreshSendsEveryCollectionsQueryInOrder) {
    ProviderScope providers(false, true);
    struct Case {
        const char* File;
        bool Y2005;
    } cases[] = {{"sql2008r2.conv", true}, {"sql2000.conv", false}, {"sql7.conv", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Server s = MakeServer({c.File});
        ASSERT_TRUE(s.Database->Connect());
        TMSDatabase& db = *s.Database;
        auto all = [](TMSBaseCollection& c) { return c.GetRefreshSQL({}, {}); };
        // This list is the expected order, so a change to the order in Refresh has to be repeated
        // here. The index and trigger lists have a GetRefreshSQL of their own without arguments
        // and therefore do not go through the lambda.
        std::vector<std::string> order = {all(db.Defaults()),          all(db.Domains()), db.IndexList().GetRefreshSQL(),
                                          all(db.Rules()),             all(db.Procedures()), all(db.MSTables()),
                                          db.TriggerList().GetRefreshSQL(), all(db.UDFs()),  all(db.Users()),
                                          all(db.Views())};
        // These kinds are expected from the 2008 R2 server only and come between the views and the
        // files.
        if (c.Y2005)
            for (TMSBaseCollection* more : std::initializer_list<TMSBaseCollection*>{
                     &db.Schemas(), &db.Assemblies(), &db.PartitionFuncs(), &db.PartitionSchemes(), &db.Synonyms(),
                     &db.DDLTriggers(), &db.Aggregates(), &db.XMLSchemaColls()})
                order.push_back(all(*more));
        order.push_back(all(db.Files()));
        order.push_back(all(db.FileGroups()));
        std::vector<std::string> expected;
        std::string conversation;
        for (const std::string& sql : order) {
            // A kind the server version lacks has an empty query text; it is not sent and so not
            // expected.
            if (sql.empty())
                continue;
            expected.push_back(sql);
            // Each query is answered with columns but no rows, since only the order is tested here
            // and not the loading of objects.
            conversation += "@@ query\n" + sql + "\n@@ columns\nid\tint\nname\tsysname\n@@ rows\n";
        }
        s.Connection->LoadText(conversation);
        // Drops the statements Connect has sent, so the log holds those of Refresh alone.
        s.Connection->ClearLog();
        db.Refresh();
        std::vector<std::string> sent;
        // Keeps only statements from the expected list, so other queries in between do no harm,
        // while a collection query sent twice or out of place still makes the lists differ.
        for (const std::string& t : s.Connection->Statements())
            if (std::find(expected.begin(), expected.end(), t) != expected.end())
                sent.push_back(t);
        EXPECT_EQ(sent, expected);
        // The properties are read last.
        ASSERT_FALSE(s.Connection->Statements().empty());
        EXPECT_TRUE(Contains(s.Connection->Statements().back(), "d.status")) << s.Connection->Statements().back();
        EXPECT_FALSE(db.IsModified());
    }
}

TEST(MSSQLDatabase, CancelReloadsChangedObjectsAndClearKeepsTheirState) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2000.conv", "storage.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->Files().Refresh();
    s.Database->FileGroups().Refresh();
    // One changed file: reloaded alone.
    s.Database->Files().Find("Sales_Log")->SetSize(1);
    ASSERT_TRUE(s.Database->IsModified());
    s.Connection->ClearLog();
    s.Database->CancelChanges();
    // The loaded size is back: 300000 pages in place of the 1 set above.
    EXPECT_EQ(s.Database->Files().Find("Sales_Log")->Size(), 300000);
    // The condition on the file's name shows that this one file was read again and not the whole
    // collection.
    EXPECT_TRUE(std::any_of(s.Connection->Statements().begin(), s.Connection->Statements().end(),
                            [](const std::string& t) { return Contains(t, "WHERE f.name = N'Sales_Log'"); }));
    EXPECT_FALSE(s.Database->IsModified());
    // A removed group and no changed one: the names load again.
    s.Database->FileGroups().Delete(2);
    // The removed group is no longer there to be reloaded by itself, so the collection has to be
    // read anew, and its count returns to 3.
    s.Database->CancelChanges();
    EXPECT_EQ(s.Database->FileGroups().Count(), 3);
    // Clear forgets the changes and keeps the edited values.
    s.Database->FileGroups().Find("ARCHIVE")->SetIsReadOnly(false);
    s.Database->ClearChanges(false);
    EXPECT_FALSE(s.Database->IsModified());
    // ARCHIVE was loaded as read-only, so false here is the edited value. CancelChanges would have
    // brought the loaded one back.
    EXPECT_FALSE(s.Database->FileGroups().Find("ARCHIVE")->IsReadOnly());
}

// ---- Partition functions and schemes ----

TEST(MSPartitions, LoadAndGoldenScripts) {
    ProviderScope providers(false, true);
    Server s = Connected2008({"partitions2008r2.conv"});
    s.Database->PartitionFuncs().Refresh();
    s.Database->PartitionSchemes().Refresh();
    std::string out;
    for (int i = 0; i < s.Database->PartitionFuncs().Count(); ++i) {
        TMSPartitionFunc& f = *s.Database->PartitionFuncs().Items(i);
        // Checked before any script is built, so these two lines test the state that loading
        // leaves.
        EXPECT_FALSE(f.IsModified()) << f.Name();
        EXPECT_EQ(f.ChangeBits(), 0) << f.Name();
        out += "-- function " + f.Name() + "\r\n" + f.GetCreateSQL() + "\r\n" + f.GetDropSQL(f.Name()) + "\r\n";
    }
    for (int i = 0; i < s.Database->PartitionSchemes().Count(); ++i) {
        TMSPartitionScheme& p = *s.Database->PartitionSchemes().Items(i);
        EXPECT_FALSE(p.IsModified()) << p.Name();
        out += "-- scheme " + p.Name() + "\r\n" + p.GetCreateSQL() + "\r\n" + p.GetDropSQL(p.Name()) + "\r\n";
    }
    WriteGolden("partitions2008r2.sql", out);
    EXPECT_EQ(out, ReadGolden("partitions2008r2.sql"));
    EXPECT_FALSE(s.Database->IsModified());

    // Alone: the values of a datetime column come out the same, as ISO 8601.
    TMSPartitionFunc& bulk = *s.Database->PartitionFuncs().Find("pf_date");
    TMSPartitionFunc& one = *s.Database->PartitionFuncs().Add();
    // Loads the same function by name, to compare the single load with the one made for the whole
    // collection.
    one.SetItemName("pf_date");
    one.RefreshSelf();
    EXPECT_EQ(one.Values(), bulk.Values());
    // With the "T" and without a zone, the server reads this form the same way under any language
    // or DATEFORMAT setting.
    EXPECT_EQ(one.Values()[0], "'2005-12-31T00:00:00.000'");
    EXPECT_EQ(one.ChangeBits(), 0);
    // Removes the duplicate, so that the collection holds pf_date once again.
    s.Database->PartitionFuncs().Delete(one.Index());
    TMSPartitionScheme& scheme = *s.Database->PartitionSchemes().Add();
    scheme.SetItemName("ps_int");
    scheme.RefreshSelf();
    EXPECT_EQ(scheme.GetCreateSQL(), s.Database->PartitionSchemes().Find("ps_int")->GetCreateSQL());
}

TEST(MSPartitions, SplitMergeAndRebuild) {
    ProviderScope providers(false, true);
    Server s = Connected2008({"partitions2008r2.conv"});
    s.Database->PartitionFuncs().Refresh();
    s.Database->PartitionSchemes().Refresh();
    TMSPartitionFunc& used = *s.Database->PartitionFuncs().Find("pf_int");
    // Says which file group takes the partition that the new boundary 300 will open.
    s.Database->PartitionSchemes().Find("ps_int")->NextUsedFileGroups = {{"300", "ARCHIVE"}};
    // The loaded boundaries are 100 and 200. Against the new list 300 is missing and gets a SPLIT,
    // 100 is left over and gets a MERGE, and 200 stays untouched.
    used.SetValues({"200", "300"});
    // The function is changed in place because a function that a scheme uses cannot be dropped.
    // NEXT USED has to come before the SPLIT, which puts its new partition into the group named
    // there.
    EXPECT_EQ(used.GetModifySQL(),
              "ALTER PARTITION SCHEME [ps_int]\r\nNEXT USED [ARCHIVE]\r\nGO\r\n\r\n"
              "ALTER PARTITION FUNCTION [pf_int] ()\r\nSPLIT RANGE (300)\r\nGO\r\n\r\n"
              "ALTER PARTITION FUNCTION [pf_int] ()\r\nMERGE RANGE (100)\r\nGO");

    // Not used by a scheme: dropped and created, the comment with it (once).
    TMSPartitionFunc& free = *s.Database->PartitionFuncs().Find("pf_name");
    free.SetValues({"'M'"});
    free.SetComment("By name");
    // Dropping the function drops its old comment too, so the new one is added after the create
    // and no separate update follows.
    EXPECT_EQ(free.GetModifySQL(),
              "DROP PARTITION FUNCTION [pf_name]\r\nGO\r\n\r\n"
              "CREATE PARTITION FUNCTION [pf_name] (nvarchar(20) COLLATE Latin1_General_CI_AS)\r\nAS RANGE RIGHT\r\n"
              "FOR VALUES ('M')\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'By name', 'partition function', 'pf_name'\r\nGO");
    // Makes the rebuilt state the baseline; otherwise the script below would mix the new values
    // with the rename.
    AsLoaded(free);
    // A rename of a free function rebuilds it under the new name.
    free.SetName("pf_name2");
    // The drop still uses the name the server knows, while the create and the comment use the new
    // one.
    EXPECT_EQ(free.GetModifySQL(),
              "DROP PARTITION FUNCTION [pf_name]\r\nGO\r\n\r\n"
              "CREATE PARTITION FUNCTION [pf_name2] (nvarchar(20) COLLATE Latin1_General_CI_AS)\r\nAS RANGE RIGHT\r\n"
              "FOR VALUES ('M')\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'By name', 'partition function', 'pf_name2'\r\nGO");

    // A function in use keeps its name: the rename is refused.
    AsLoaded(used);
    used.SetName("pf_int2");
    // As with schemas, building the script puts the old name back, so Name() is read afterwards.
    EXPECT_EQ(used.GetModifySQL(), "");
    EXPECT_EQ(used.Name(), "pf_int");

    // The comment alone.
    AsLoaded(used);
    used.SetComment("Ranges of orders");
    EXPECT_EQ(used.GetModifySQL(), "EXEC sp_updateextendedproperty 'MS_Description', N'Ranges of orders', "
                                   "'partition function', 'pf_int'\r\nGO");

    // A scheme's file groups: dropped and created.
    TMSPartitionScheme& ps = *s.Database->PartitionSchemes().Find("ps_date");
    ps.SetFileGroups({"PRIMARY", "PRIMARY", "PRIMARY"});
    // ALTER PARTITION SCHEME can only name the next group to use and cannot replace the list, so
    // the scheme is built anew.
    EXPECT_EQ(ps.GetModifySQL(), "DROP PARTITION SCHEME [ps_date]\r\nGO\r\n\r\n"
                                 "CREATE PARTITION SCHEME [ps_date]\r\nAS PARTITION [pf_date]\r\n"
                                 "TO ([PRIMARY], [PRIMARY], [PRIMARY])\r\nGO");
}

TEST(MSPartitions, Dependencies) {
    ProviderScope providers(false, true);
    Server s = Connected2008({"partitions2008r2.conv"});
    s.Database->PartitionFuncs().Refresh();
    s.Database->PartitionSchemes().Refresh();
    // Turns a list into one line of "type:owner.name", with " of parent" where there is one, such
    // as "IX:sales.PK_Orders of Orders;". Partition functions and schemes belong to no schema, so
    // nothing stands before their dot, as in "PS:.ps_int;".
    auto text = [](const TMSDependencyList& list) {
        std::string r;
        for (const TMSDependencyInfo& d : list)
            r += d.ObjectType + ":" + d.Owner + "." + d.Name + (d.ParentName.empty() ? "" : " of " + d.ParentName) + ";";
        return r;
    };
    TMSDependencyList usedBy, uses;
    // Empties the log so that the statement count below belongs to this one call.
    s.Connection->ClearLog();
    s.Database->PartitionFuncs().Find("pf_int")->LoadDependencies(usedBy, uses);
    EXPECT_EQ(text(usedBy), "PS:.ps_int;");
    EXPECT_EQ(text(uses), "");
    // Only the kind's own query: the server's dependency catalog knows no partition objects.
    EXPECT_EQ(s.Connection->Statements().size(), 1u);
    // The lists still hold the result of the call before. The exact texts below show that loading
    // replaces their content and does not append to it.
    s.Database->PartitionSchemes().Find("ps_int")->LoadDependencies(usedBy, uses);
    EXPECT_EQ(text(uses), "PF:.pf_int;");
    EXPECT_EQ(text(usedBy), "U:sales.Orders;IX:sales.PK_Orders of Orders;");
    // A scheme the server does not know as a data space has no dependencies.
    TMSPartitionScheme& gone = *s.Database->PartitionSchemes().Add();
    gone.SetItemName("ps_gone");
    // Again the lists come in filled, so finding them empty proves that they are cleared even when
    // the server has no answer.
    gone.LoadDependencies(usedBy, uses);
    EXPECT_TRUE(usedBy.empty());
    EXPECT_TRUE(uses.empty());
}

TEST(MSPartitions, BoundaryLiterals) {
    // One row of values of each kind the driver may hand over.
    TScriptedConnection c;
    // One column per line of the heading, values parted by tabs; "\N" in the last column is a
    // NULL.
    c.LoadText("@@ query\nSELECT v\n@@ columns\ni\tint\nd\tdatetime\nt\tnvarchar(40)\nb\tvarbinary(8)\n@@ rows\n"
               "-5\t2006-12-31 23:59:59.997\t2005-01-02 03:04:05.5\t0x0AFF\n"
               "7\t2000-02-29 00:00:00\tO'Neil\t\\N\n");
    c.Open();
    TDbQuery q(&c);
    // The same text as in the recorded conversation above, which holds the reply to it.
    q.SetSQL("SELECT v");
    q.Open();
    // The type passed in decides the form of the literal, not the type of the column: the text
    // column t is read as a date, a string and a number in turn.
    struct Case {
        const char* Field;
        TMSFieldType Type;
        const char* First;
        const char* Second;
    } cases[] = {
        {"i", msftInt, "-5", "7"},
        {"d", msftDatetime, "'2006-12-31T23:59:59.997'", "'2000-02-29T00:00:00.000'"},
        {"t", msftSmallDatetime, "'2005-01-02T03:04:05.500'", "'O''Neil'"},  // not a date: a quoted literal
        {"t", msftNVarChar, "'2005-01-02 03:04:05.5'", "'O''Neil'"},
        {"t", msftInt, "'2005-01-02 03:04:05.5'", "'O''Neil'"},  // not a number: quoted
        {"b", msftVarBinary, "0x0AFF", "NULL"},
        {"i", msftUserDefined, "'-5'", "'7'"},
    };
    for (const Case& k : cases) {
        // The type is part of the trace because the column t appears in three rows.
        SCOPED_TRACE(k.Field + std::to_string(k.Type));
        // All cases share one open query, so each has to go back to the first row.
        q.First();
        // Seconds are filled up to three decimals, so "04:05.5" becomes "04:05.500". A number
        // stays bare for msftInt but is quoted for a user-defined type, as in '-5'.
        EXPECT_EQ(TMSPartitionFunc::BoundaryLiteral(q.FieldByName(k.Field), k.Type), k.First);
        q.Next();
        // The second row brings the edge cases: an apostrophe to double, a time without a fraction
        // and a NULL.
        EXPECT_EQ(TMSPartitionFunc::BoundaryLiteral(q.FieldByName(k.Field), k.Type), k.Second);
    }
}

// ---- Peers ----

TEST(MSSecurityPeer, SqlglotParsesSchemaStatementsIntoTheirKind) {
    ProviderScope providers(false, true);
    Server s = Connected2008({"schemas2008r2.conv"});
    s.Database->Schemas().Refresh();
    // staging has no comment, so its create script is a single batch. The one of sales would add
    // an EXEC batch and fail the size check below. The name in a drop script comes from the
    // argument, which lets this one object script the drop of sales too.
    TMSSchema& staging = *s.Database->Schemas().Find("staging");
    // kind, statement (without its GO)
    const std::vector<std::pair<std::string, std::string>> statements = {
        {"Create", staging.GetCreateSQL()},
        {"Drop", staging.GetDropSQL("staging")},
        {"Drop", staging.GetDropSQL("sales")},
    };
    std::string input;
    for (const auto& [kind, script] : statements) {
        const std::vector<std::string> batches = Batches(script);
        ASSERT_EQ(batches.size(), 1u) << script;
        std::string hex;
        // Two hex digits per byte keep a statement of several lines on one input line, free of
        // blanks.
        for (unsigned char ch : batches[0]) {
            static const char* digits = "0123456789abcdef";
            hex += digits[ch >> 4];
            hex += digits[ch & 15];
        }
        input += kind + " " + hex + "\n";
    }
    // Python compares the class name of each parsed statement with the expected kind, prints every
    // mismatch and exits with 1 if there was one.
    testsupport::CommandResult r = testsupport::RunPython(
        "import sys, sqlglot\n"
        "bad = 0\n"
        "for line in sys.stdin:\n"
        "    kind, text = line.split()\n"
        "    sql = bytes.fromhex(text).decode('utf-8')\n"
        "    try:\n"
        "        got = type(sqlglot.parse_one(sql, read='tsql')).__name__\n"
        "    except Exception as e:\n"
        "        got = 'error: %s' % e\n"
        "    if got != kind:\n"
        "        bad += 1\n"
        "        print('%s expected, %s: %r' % (kind, got, sql))\n"
        "sys.exit(1 if bad else 0)\n",
        {}, input);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(MSSecurityPeer, GoldenScriptsSplitIntoTheirBatches) {
    // sqlglot leaves GRANT/DENY, CREATE USER/ROLE/SYNONYM, ALTER DATABASE, the
    // partition statements and EXEC sp_* unparsed: the splitter checks them.
    for (const char* golden : {"principals2008r2.sql", "principals2000.sql", "principals7.sql", "storage.sql",
                               "partitions2008r2.sql"}) {
        SCOPED_TRACE(golden);
        std::ifstream in(FixturePath(std::string("golden/") + golden), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string script, line;
        int goLines = 0;
        while (std::getline(text, line)) {
            // Matches only if the fixture has plain "\n" line ends, because the binary read would
            // leave a "\r" on the line.
            if (line == "GO")
                ++goLines;
            script += line + "\r\n";
        }
        const std::vector<std::string> batches = Batches(script);
        // Each batch is closed by a GO line of its own, so the two counts have to agree.
        ASSERT_EQ(static_cast<int>(batches.size()), goLines);
        for (const std::string& b : batches) {
            EXPECT_EQ(b.find("\nGO"), std::string::npos) << b;
            std::string body = b;
            // Several heading lines may stand before a statement. Each turn drops one of them with
            // the blanks and line breaks after it, until the statement itself comes first.
            while (body.rfind("--", 0) == 0)
                body = body.substr(body.find_first_not_of(" \r\n", body.find('\n') + 1));
            // One matching start is enough; the rest of the statement is not looked at.
            bool known = false;
            for (const char* start : {"CREATE ", "DROP ", "ALTER ", "EXEC sp_"})
                known = known || body.rfind(start, 0) == 0;
            EXPECT_TRUE(known) << b;
        }
    }
}

TEST(MSSQLDatabase, ACopyHoldsEveryNewKindWithItsDetails) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv", "principals2008r2.conv", "schemas2008r2.conv", "storage.conv",
                           "partitions2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSDatabase& db = *s.Database;
    for (TMSBaseCollection* c : std::initializer_list<TMSBaseCollection*>{
             &db.Users(), &db.Schemas(), &db.Synonyms(), &db.FileGroups(), &db.Files(), &db.PartitionFuncs(),
             &db.PartitionSchemes()})
        c->Refresh();
    // The grants are loaded by a call of their own, which has to come before Assign for the copy
    // to receive them.
    db.Users().Find("clerk")->Grants().Load();
    // One function scripts both databases, so a difference in the result can only come from the
    // objects.
    auto scripts = [](TMSDatabase& d) {
        std::string r;
        for (TMSBaseCollection* c : std::initializer_list<TMSBaseCollection*>{
                 &d.Users(), &d.Schemas(), &d.Synonyms(), &d.FileGroups(), &d.Files(), &d.PartitionFuncs(),
                 &d.PartitionSchemes()})
            for (int i = 0; i < c->Count(); ++i)
                if (auto* item = dynamic_cast<TMSBaseItem*>(c->Items(i)))
                    r += item->GetCreateSQL() + "\r\n" + item->GetDropSQL(item->Name()) + "\r\n";
        // A copy of the grants holds them in reverse order (each added first).
        TMSUser& clerk = *d.Users().Find("clerk");
        std::vector<std::string> grants;
        for (int i = 0; i < clerk.Grants().Count(); ++i) {
            TMSGrant g;
            // Works on a copy, so clearing the old state below leaves the user's own grants alone.
            g.Assign(clerk.Grants().Items(i));
            // With no old state, for the object or for its columns, the script does not depend on
            // what was granted before.
            g.OldState = {};
            for (auto& [name, info] : g.Columns)
                info.OldState = {};
            grants.push_back(g.GetScript("clerk"));
        }
        // Sorting makes the comparison independent of the order in which the two databases hold
        // the grants.
        std::sort(grants.begin(), grants.end());
        for (const std::string& g : grants)
            r += g + "\r\n";
        return r + d.GetCreateSQL();
    };
    // The copy gets a connection without any recorded replies, so its scripts must come from the
    // copied values and not from a query.
    TMSDatabase copy(std::make_unique<TScriptedConnection>(),
                     [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
    copy.Assign(db);
    // Copied items are new to their collections; as loaded, they script the same.
    copy.ModifyList().Clear();
    // Each object keeps a change list of its own, so clearing the one of the database is not
    // enough.
    for (TRefreshableMetaCollection* c : copy.AllCollections())
        for (int i = 0; i < c->Count(); ++i)
            if (auto* o = dynamic_cast<TMetaObject*>(c->Items(i)))
                o->ModifyList().Clear();
    EXPECT_EQ(scripts(copy), scripts(db));
    EXPECT_EQ(copy.Users().Find("clerk")->Grants().Items(0).ObjectName, "sales");
    EXPECT_EQ(copy.Users().Find("clerk")->DefaultSchema(), "sales");
    EXPECT_EQ(copy.Users().Find("reporting")->Members.size(), 2u);
    // The two boundaries as loaded have to be copied as well, since later splits and merges are
    // worked out against them.
    EXPECT_EQ(copy.PartitionFuncs().Find("pf_int")->OldValues().size(), 2u);
}
