// The SQL Server database object against recorded conversations of a SQL
// Server 2008 R2, 2000 and 7: the exact catalog SQL in order, version and
// families, identity, properties and options, provider fallback,
// reconnection, disconnect, and bad answers.

#include "CatalogTestSupport.h"
#include "catalog/MSSQLObjects.h"
#include "platform/db/OdbcConnection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <type_traits>

using namespace cattest;

namespace {

// A recording can hold more texts than connecting sends, so the caller says how many count. The
// min() lets resize() only shrink: with a bare n larger than the recording, resize() would add
// empty strings and the caller would compare against statements nobody recorded.
std::vector<std::string> FirstTexts(const std::string& file, size_t n) {
    std::vector<std::string> all = RecordedTexts(file);
    all.resize(std::min(n, all.size()));
    return all;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Shared by the disconnect test and the failed-connect tests, so both must reach the same state.
// Its checks are EXPECTs, so one leftover value does not hide the next. The refresh interval goes
// back to its resting value of 900, not to zero.
void ExpectCleared(const TMSDatabase& db) {
    EXPECT_FALSE(db.GetConnected());
    EXPECT_EQ(db.GetServerVersion(), 0);
    EXPECT_TRUE(db.ServerInfo().empty());
    EXPECT_EQ(db.CurrentUser(), "");
    EXPECT_TRUE(db.Collations().empty());
    EXPECT_EQ(db.Collation(), "");
    EXPECT_EQ(db.CompatibilityLevel(), 0);
    EXPECT_EQ(db.Options().CurrentOptions, 0u);
    EXPECT_EQ(db.RefreshInterval(), 900u);
    // Being empty and being loaded are separate facts. A collection could have no items and still
    // claim that its names were read, so the flag is checked beside the count.
    for (TRefreshableMetaCollection* c : db.AllCollections()) {
        EXPECT_EQ(c->Count(), 0);
        EXPECT_FALSE(c->IsNamesLoaded());
    }
}

}  // namespace

// The cases fill this struct by position, so the order of the fields matters: swapping the two
// neighbouring bools or two of the ints would still compile and test the wrong thing.
struct ServerCase {
    const char* File;
    size_t ConnectStatements;  // the first recorded texts, in order
    int Major;
    // The families nest: version 10 belongs to both, version 8 to the 2000 family only, version 7
    // to neither.
    bool Family2005, Family2000;
    const char* User;
    int Collations;
    // The level belongs to the database, not to the server. In these three cases it equals ten
    // times Major, but the same 2008 R2 server also lists a database Legacy at level 80, so it
    // cannot be worked out from the version.
    int16_t CmptLevel;
    const char* Collation;
    // The number of valid positions for GetObjectKindCollection: with 18 kinds the last position
    // is 17 and position 18 gives a null pointer.
    int ObjectKinds;
};

class ConnectTest : public testing::TestWithParam<ServerCase> {};

// Connects once against a recording and then checks what was sent and what was read from the
// answers. The provider scope leaves SQLNCLI out, so the first open already goes through SQLOLEDB
// and a single pass over the conversation is expected.
TEST_P(ConnectTest, SendsTheCatalogConversationInOrderAndReadsTheServer) {
    const ServerCase& c = GetParam();
    ProviderScope providers(false, true);
    Server s = MakeServer({c.File});
    TManualClock clock(5000);
    // Connect times its own reads to choose the refresh interval, so the clock has to be replaced
    // before it runs. With the test's clock the interval expected below does not depend on the
    // speed of the machine.
    s.Database->SetClock(clock);

    ASSERT_TRUE(s.Database->Connect());
    // Whole lists are compared, so an extra, a missing or a reordered statement fails. For 2008 R2
    // the six texts at the head of the recording must be everything that was sent.
    EXPECT_EQ(Sent(*s.Connection), FirstTexts(c.File, c.ConnectStatements));
    EXPECT_TRUE(s.Database->GetConnected());
    EXPECT_EQ(s.Database->GetServerVersion(), c.Major);
    EXPECT_EQ(IsSql2005OrLater(s.Database->GetServerVersion()), c.Family2005);
    EXPECT_EQ(IsSql2000OrLater(s.Database->GetServerVersion()), c.Family2000);
    EXPECT_EQ(s.Database->CurrentUser(), c.User);
    EXPECT_EQ(static_cast<int>(s.Database->Collations().size()), c.Collations);
    EXPECT_EQ(s.Database->CompatibilityLevel(), c.CmptLevel);
    EXPECT_EQ(s.Database->Collation(), c.Collation);
    EXPECT_EQ(s.Database->GetObjectKindCount(), c.ObjectKinds);
    // A fast server on the system tables keeps 900 ms, on the catalog views 1800 ms.
    EXPECT_EQ(s.Database->RefreshInterval(), c.Family2005 ? 1800u : 900u);
    // The connection string names the host and the database, each quoted.
    ASSERT_FALSE(s.Opens->empty());
    EXPECT_EQ(s.Opens->front().second, "Data Source=\"DB1\";Initial Catalog=\"Sales\";Integrated Security=SSPI");
    // Connected, the database no longer counts as one to be created.
    EXPECT_FALSE(s.Database->ModifyList().HasKind(mkCreate));
}

// The last argument names each instance after its recording. GoogleTest wants unique names of
// letters and digits, so the text is cut at the dot: "sql2008r2.conv" becomes "sql2008r2". A
// second case for the same recording would therefore need another naming rule.
INSTANTIATE_TEST_SUITE_P(
    Servers, ConnectTest,
    testing::Values(ServerCase{"sql2008r2.conv", 6, 10, true, true, "dbo", 3, 100, "SQL_Latin1_General_CP1_CI_AS", 18},
                    ServerCase{"sql2000.conv", 7, 8, false, true, "dbo", 3, 80, "Latin1_General_CI_AS", 10},
                    ServerCase{"sql7.conv", 7, 7, false, false, "guest", 0, 70, "", 9}),
    [](const auto& info) { return std::string(info.param.File).substr(0, std::string(info.param.File).find('.')); });

// Property flags are packed with the first column as the highest bit: 1 1 0 1 1 0 read as binary
// is 0x36. The three larger powers of two do not overlap those six bits, so adding them gives the
// same number as combining them with a bitwise or.
TEST(MSSQLDatabase, PropertiesAndOptionsOf2008R2) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSDatabase& db = *s.Database;
    EXPECT_EQ(db.Status(), 65544u);
    EXPECT_EQ(db.Status2(), 67174400u);
    EXPECT_EQ(db.PrimaryFile(), "C:\\Program Files\\Microsoft SQL Server\\MSSQL10_50.SQL2008R2\\MSSQL\\DATA\\Sales.mdf");
    // Flag query 1 1 0 1 1 0, page verify CHECKSUM, read-committed snapshot, broker on.
    EXPECT_EQ(db.PropertyFlags(), 0x36u + 1024 + 4096 + 16384);
    std::vector<int> on;
    // Every option number from 0 to 34 is asked and the resulting list compared as a whole, which
    // catches an option that is wrongly on as well as one that is missing.
    for (int o = 0; o <= 34; ++o)
        if (db.Options().Has(o))
            on.push_back(o);
    EXPECT_EQ(on, (std::vector<int>{1, 2, 8, 9, 11, 13, 18, 29, 31}));
    EXPECT_EQ(db.Options().BrokerState, 0);
    // The script is the difference from the options as they were read, so a database nobody has
    // changed yields an empty text.
    EXPECT_EQ(db.Options().GetAlterSQL(), "");
}

// This server answers three flag columns where 2008 R2 answers six. The shift by three puts them
// where the first three of six would be: 1 0 1 is 5, and 5 shifted left by three is 0x28. Without
// it they would be taken for the last three flags.
TEST(MSSQLDatabase, Sql7FlagsKeepTheirPlaceWithThreeColumns) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql7.conv"});
    ASSERT_TRUE(s.Database->Connect());
    EXPECT_EQ(s.Database->ServerInfoValue("ProductVersion"), "7.00.1063");
    // rfind() with start position 0 can match at the very beginning only, so comparing it with 0
    // is a prefix test. The two blanks before 7.00 are part of the server's text.
    EXPECT_TRUE(s.Database->ServerInfoValue("FullVersionInfo").rfind("Microsoft SQL Server  7.00 - 7.00.1063", 0) == 0);
    // 1 0 1 shifted left by three: auto create statistics and auto shrink.
    EXPECT_EQ(s.Database->PropertyFlags(), 0x28u);
    // The three columns answer options 1, 2 and 3 in turn: 1 0 1 means on, off, on. On 2008 R2 the
    // same options begin the six columns as 1 1 0, which is why 1 and 2 are in its list and 3 is
    // not.
    EXPECT_TRUE(s.Database->Options().Has(1));
    EXPECT_FALSE(s.Database->Options().Has(2));
    EXPECT_TRUE(s.Database->Options().Has(3));
    EXPECT_TRUE(s.Database->Options().Has(6));   // torn page detection from the status word
    EXPECT_TRUE(s.Database->Options().Has(18));  // truncate log on checkpoint
}

struct OptionsCase {
    const char* File;
    // Option numbers as Options().Has() takes them. The test applies SwitchOn first and SwitchOff
    // after it, so a number present in both lists would end up off.
    std::vector<int> SwitchOn, SwitchOff;
    const char* Script;
};

class OptionsScriptTest : public testing::TestWithParam<OptionsCase> {};

// Options are changed on the connected object and the script is read back as text; it is not
// applied. The starting point is what the recording reported, so an expected script depends on the
// recording as much as on the two lists.
TEST_P(OptionsScriptTest, WritesTheDifference) {
    const OptionsCase& c = GetParam();
    ProviderScope providers(false, true);
    Server s = MakeServer({c.File});
    ASSERT_TRUE(s.Database->Connect());
    for (int o : c.SwitchOn)
        s.Database->Options().Set(o, true);
    for (int o : c.SwitchOff)
        s.Database->Options().Set(o, false);
    EXPECT_EQ(s.Database->Options().GetAlterSQL(), c.Script);
}

// The order of the clauses is part of the result and does not follow the order of the calls:
// setting 17 and 20 on and then 18 off gives READ_ONLY, RECOVERY FULL, SINGLE_USER. The family
// decides the form: 2008 R2 writes ALTER DATABASE, 2000 writes one sp_dboption call for each
// option. Option 9 gives a statement on 2000 and none on 7.
INSTANTIATE_TEST_SUITE_P(
    Servers, OptionsScriptTest,
    testing::Values(
        // Page verify goes from CHECKSUM to torn page detection: one entry.
        OptionsCase{"sql2008r2.conv", {6}, {29}, "ALTER DATABASE [Sales]\r\nSET PAGE_VERIFY TORN_PAGE_DETECTION\r\nGO"},
        // Read-committed snapshot has its own statement, before the combined one.
        OptionsCase{"sql2008r2.conv",
                    {0},
                    {31},
                    "ALTER DATABASE [Sales]\r\nSET READ_COMMITTED_SNAPSHOT OFF\r\nGO\r\n\r\n"
                    "ALTER DATABASE [Sales]\r\nSET AUTO_CLOSE ON\r\nGO"},
        OptionsCase{"sql2008r2.conv",
                    {17, 20},
                    {18},
                    "ALTER DATABASE [Sales]\r\nSET READ_ONLY,\r\n    RECOVERY FULL,\r\n    SINGLE_USER\r\nGO"},
        OptionsCase{"sql2000.conv", {9}, {}, "EXEC sp_dboption 'Sales', 'ANSI padding', 'on'\r\nGO"},
        OptionsCase{"sql2000.conv",
                    {0},
                    {1},
                    "EXEC sp_dboption 'Sales', 'auto create statistics', 'off'\r\nGO\r\n\r\n"
                    "EXEC sp_dboption 'Sales', 'autoclose', 'on'\r\nGO"},
        OptionsCase{"sql7.conv", {9}, {}, ""},
        OptionsCase{"sql7.conv", {}, {}, ""}));

// The refused open is recorded too, so the list shows both attempts in order, and Provider() must
// name the one that worked. The version check shows that the catalog was read through the second
// provider.
TEST(MSSQLDatabase, FallsBackToSqlOleDbWhenNativeClientIsRefused) {
    ProviderScope providers(true, true);
    Server s = MakeServer({"sql2008r2.conv"}, /*refuseNcli=*/true);
    ASSERT_TRUE(s.Database->Connect());
    ASSERT_EQ(s.Opens->size(), 2u);
    EXPECT_EQ((*s.Opens)[0].first, "SQLNCLI");
    EXPECT_EQ((*s.Opens)[1].first, "SQLOLEDB");
    EXPECT_EQ(s.Database->Provider(), "SQLOLEDB");
    EXPECT_EQ(s.Database->GetServerVersion(), 10);
}

// With SQLOLEDB not available there is nothing to fall back to: the refusal of the first open
// reaches the caller after one attempt and the object stays disconnected.
TEST(MSSQLDatabase, NoFallbackWithoutSqlOleDb) {
    ProviderScope providers(true, false);
    Server s = MakeServer({"sql2008r2.conv"}, true);
    EXPECT_THROW(s.Database->Connect(), EDatabaseError);
    EXPECT_EQ(s.Opens->size(), 1u);
    EXPECT_FALSE(s.Database->GetConnected());
}

TEST(MSSQLDatabase, WithoutNativeClientTheFirstOpenUsesSqlOleDbAndItsFailurePropagates) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    s.Connection->FailOpen("[FreeTDS][SQL Server]Unable to connect to data source");
    // A try block instead of EXPECT_THROW, because the message is examined. FAIL() records the
    // failure and returns from the test, so the handler below does not swallow it.
    try {
        s.Database->Connect();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(Contains(e.Message(), "Unable to connect"));
    }
    // One attempt in all: a failure of SQLOLEDB is final and is not answered by another open.
    ASSERT_EQ(s.Opens->size(), 1u);
    EXPECT_EQ((*s.Opens)[0].first, "SQLOLEDB");
}

// Nothing refuses the first open here. The second one comes because the server behind it turns out
// to be a 2000, which is read through SQLOLEDB even where SQLNCLI is available. A 2008 R2 under
// the same conditions keeps its first connection.
TEST(MSSQLDatabase, OldServersAreReadThroughSqlOleDb) {
    ProviderScope providers(true, true);
    Server old = MakeServer({"sql2000.conv"});
    ASSERT_TRUE(old.Database->Connect());
    ASSERT_EQ(old.Opens->size(), 2u);
    EXPECT_EQ((*old.Opens)[1].first, "SQLOLEDB");
    EXPECT_EQ(old.Database->Provider(), "SQLOLEDB");

    Server current = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(current.Database->Connect());
    EXPECT_EQ(current.Opens->size(), 1u);
    EXPECT_EQ(current.Database->Provider(), "SQLNCLI");
}

// The limits are tested from both sides. On 2008 R2 a step of 1899 ms still counts as fast
// (interval 1800) and 1900 as slow (4500); on 2000 the change lies between 999 (900) and 1000
// (1800).
TEST(MSSQLDatabase, SlowServersGetLongerRefreshIntervals) {
    struct Case {
        const char* File;
        uint64_t Step;  // milliseconds the identity and the properties reads each take
        uint32_t Interval;
        // Whether the object count is sent. A slow server is spared that query, so this is also
        // the opposite of SlowServer().
        bool CountSent;
    };
    const Case cases[] = {{"sql2008r2.conv", 1899, 1800, true}, {"sql2008r2.conv", 1900, 4500, false},
                          {"sql2000.conv", 999, 900, true},     {"sql2000.conv", 1000, 1800, false},
                          {"sql7.conv", 1500, 1800, false}};
    ProviderScope providers(false, true);
    for (const Case& c : cases) {
        // Two recordings occur twice in the table, so the trace needs the step beside the file to
        // tell the cases apart.
        SCOPED_TRACE(std::string(c.File) + " " + std::to_string(c.Step));
        Server s = MakeServer({c.File});
        StepClock clock(c.Step);
        s.Database->SetClock(clock);
        ASSERT_TRUE(s.Database->Connect());
        EXPECT_EQ(s.Database->RefreshInterval(), c.Interval);
        EXPECT_EQ(s.Database->SlowServer(), !c.CountSent);
        std::vector<std::string> sent = Sent(*s.Connection);
        // Counting, rather than searching, also catches a query that is sent twice.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "SELECT COUNT(*) FROM sysobjects"), c.CountSent ? 1 : 0);
    }
}

// A slow server is one reason to leave the count out; this switch is the other. It is set before
// Connect, because connecting is what sends the count.
TEST(MSSQLDatabase, NoCountQueryWhenRefreshOnConnectIsOff) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    s.Database->RefreshOnConnect = false;
    ASSERT_TRUE(s.Database->Connect());
    std::vector<std::string> sent = Sent(*s.Connection);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "SELECT COUNT(*) FROM sysobjects"), 0);
}

// The failed statement is repeated on a new connection and the caller sees an ordinary result.
// Each case differs in how the loss is recognised: by its SQLSTATE in the first, by the message in
// the other two, whose HY000 is a general state.
TEST(MSSQLDatabase, ReconnectsOnceAfterALostConnection) {
    ProviderScope providers(false, true);
    struct Case {
        const char* SqlState;
        const char* Message;
    };
    // By SQLSTATE class 08, and by the drivers' texts when the state says nothing.
    const Case cases[] = {{"08S01", "[Microsoft][ODBC Driver 17 for SQL Server]Communication link failure"},
                          {"HY000", "[FreeTDS][SQL Server]The server closed the connection unexpectedly"},
                          {"HY000", "General network error: Connection failure"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        Server s = MakeServer({"sql2008r2.conv"});
        ASSERT_TRUE(s.Database->Connect());
        size_t before = s.Connection->Statements().size();
        // Statements are numbered from 1, so the current count plus one is the next statement, the
        // one GetDatabaseList sends.
        s.Connection->FailStatement(static_cast<int>(before) + 1, c.SqlState, c.Message);
        std::vector<TMSDatabaseInfo> list;
        EXPECT_EQ(s.Database->GetDatabaseList(list), 3);
        // Two more statements: the one that failed and its repetition. The reconnection in between
        // opens the connection without going through the catalog conversation again, which would
        // make the count larger.
        EXPECT_EQ(s.Connection->Statements().size(), before + 2);
        EXPECT_EQ(s.Opens->size(), 2u);
        EXPECT_TRUE(s.Database->GetConnected());
    }
}

// The counterpart of the test above: a refused permission is an answer from a working connection,
// so the error goes to the caller, no second open is made and the database stays connected.
TEST(MSSQLDatabase, OtherErrorsDoNotReconnect) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    size_t before = s.Connection->Statements().size();
    s.Connection->FailStatement(static_cast<int>(before) + 1, "42000", "Permission denied");
    std::vector<TMSDatabaseInfo> list;
    EXPECT_THROW(s.Database->GetDatabaseList(list), EDatabaseError);
    EXPECT_EQ(s.Opens->size(), 1u);
    EXPECT_TRUE(s.Database->GetConnected());
}

// The connection breaks and cannot be made again: the error says which
// server was lost and what the driver said last; the statement is in the
// details.
TEST(MSSQLDatabase, AFailedReconnectSaysTheConnectionWasLostWithTheQueryInTheDetails) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // Unlike a single failing statement, this loss also makes the following open fail, so the one
    // attempt to reconnect ends in EConnectionLost.
    s.Connection->LoseConnectionAt(static_cast<int>(s.Connection->Statements().size()) + 1);
    std::vector<TMSDatabaseInfo> list;
    try {
        s.Database->GetDatabaseList(list);
        FAIL() << "no error";
    } catch (const EConnectionLost& e) {
        EXPECT_EQ(e.Message().rfind("The connection to " + SqlServerPlaceText(s.Database->GetHost()) + " was lost.\r\n", 0),
                  0u)
            << e.Message();
        EXPECT_TRUE(Contains(e.Message(), "Communication link failure")) << e.Message();
        // The statement travels apart from the message, so the user can be told about the lost
        // server without reading SQL, while the query is still there for a diagnosis.
        EXPECT_EQ(e.Details(), "SELECT * FROM master..sysdatabases");
        EXPECT_TRUE(e.IsConnectionLost());
    }
    // Nothing is half delivered: the caller's list stays empty, and the two opens below are the
    // first connection and one attempt to restore it.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(s.Opens->size(), 2u);
}

TEST(MSSQLDatabase, DisconnectClearsEverything) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // Loads a collection on purpose. Connecting leaves the index list for later, and the check
    // that disconnecting empties the collections would prove little if none had ever held
    // anything.
    s.Database->IndexList().Refresh();
    ASSERT_EQ(s.Database->IndexList().Count(), 4);
    ASSERT_TRUE(s.Database->Disconnect());
    ExpectCleared(*s.Database);
    EXPECT_EQ(s.Database->GetRefreshInterval(), 900u);
    // And it connects again as before.
    ASSERT_TRUE(s.Database->Connect());
    EXPECT_EQ(s.Database->GetServerVersion(), 10);
}

struct BadCase {
    // The recording with the bad answer is loaded ahead of the complete one, so its answer is
    // taken first; the second file supplies the remaining answers and the good version of the
    // failing one.
    const char* Failure;
    const char* Server;
    // Looked for in the message and the details together, so one list can hold a piece of the
    // error text and a piece of the statement that caused it.
    std::vector<const char*> MessageParts;
};

class BadAnswerTest : public testing::TestWithParam<BadCase> {};

// Each failure strikes while Connect is still reading. What had been read by then must be dropped
// again, so the object ends as if it had never connected, and a second Connect on the same object
// has to succeed.
TEST_P(BadAnswerTest, FailsWithTheQueryAndLeavesTheDatabaseCleanlyDisconnected) {
    const BadCase& c = GetParam();
    ProviderScope providers(false, true);
    Server s = MakeServer({c.Failure, c.Server});
    try {
        s.Database->Connect();
        FAIL() << "no error";
    } catch (const Exception& e) {
        for (const char* part : c.MessageParts)
            EXPECT_TRUE(Contains(e.Message() + "\n" + e.Details(), part)) << e.Message() << "\n" << e.Details();
        // The joined text above cannot tell where a part was found, so the message is checked once
        // more by itself.
        EXPECT_FALSE(Contains(e.Message(), "SELECT")) << "the statement stays in the details: " << e.Message();
    }
    ExpectCleared(*s.Database);
    // The recorded failure was answered once: the next connect works.
    ASSERT_TRUE(s.Database->Connect());
    EXPECT_GT(s.Database->GetServerVersion(), 0);
}

// The three cases fail in different places: a version whose first part 'vNext' is not a number, an
// answer without a column the reader asks for, and an error from the driver while the collations
// are read.
INSTANTIATE_TEST_SUITE_P(
    Failures, BadAnswerTest,
    testing::Values(BadCase{"failure-bad-version.conv", "sql2008r2.conv", {"'vNext'", "vNext.1"}},
                    BadCase{"failure-missing-column.conv",
                            "sql2008r2.conv",
                            {"Field 'cmptlevel' not found", "SELECT d.status, d.status2"}},
                    BadCase{"failure-midload.conv",
                            "sql2008r2.conv",
                            {"Protocol error in TDS stream", "SELECT * FROM ::fn_helpcollations()"}}));

// A failure after connecting is milder than one during it: the connection survives, and the
// collection is left empty and not marked as loaded, so a later Refresh reads it again. Both a
// driver error and an answer lacking a column must end this way.
TEST(MSSQLDatabase, ACollectionThatFailsToLoadStaysEmptyAndTheDatabaseUsable) {
    ProviderScope providers(false, true);
    for (const char* failure : {"failure-index-list.conv", "failure-index-list-column.conv"}) {
        SCOPED_TRACE(failure);
        Server s = MakeServer({failure, "sql2008r2.conv"});
        ASSERT_TRUE(s.Database->Connect());
        try {
            s.Database->IndexList().Refresh();
            FAIL() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Details().rfind("SELECT i.name, i.index_id AS id", 0), 0u) << e.Details();
            EXPECT_FALSE(Contains(e.Message(), "SELECT")) << e.Message();
        }
        EXPECT_EQ(s.Database->IndexList().Count(), 0);
        EXPECT_FALSE(s.Database->IndexList().IsLoaded());
        EXPECT_TRUE(s.Database->GetConnected());
        s.Database->IndexList().Refresh();
        EXPECT_EQ(s.Database->IndexList().Count(), 4);
    }
}

TEST(MSSQLDatabase, VersionCheckRefusesUnknownVersions) {
    ProviderScope providers(false, true);
    TScriptedConnection* raw;
    auto conn = std::make_unique<TScriptedConnection>();
    // The pointer is taken before the connection is moved into the database, after which conn is
    // empty. It owns nothing and may be used as long as db lives.
    raw = conn.get();
    raw->LoadText("@@ query\nEXEC master..xp_msver\n@@ columns\nIndex\tint\nName\tnvarchar(128)\n"
                  "Internal_Value\tint\nCharacter_Value\tnvarchar(250)\n@@ rows\n2\tProductVersion\t0\t11.0.2100.60\n");
    TMSDatabase db(std::move(conn), [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
    // Opened directly instead of through Connect, which would send the rest of the catalog
    // conversation; this script answers the version query alone.
    raw->Open();
    // The argument decides about refusal: with false any version is accepted and stored, here 11
    // from "11.0.2100.60"; with true the same answer ends in EVersionNotSupported.
    db.ReadVersion(false);
    EXPECT_EQ(db.GetServerVersion(), 11);
    try {
        db.ReadVersion(true);
        FAIL() << "no error";
    } catch (const EVersionNotSupported& e) {
        EXPECT_EQ(e.Message(), "Sorry, but version 11.0.2100.60 is not supported.");
    }
    // Both calls ask the server; the version kept from the first is not used to answer the second.
    EXPECT_EQ(Sent(*raw), (std::vector<std::string>{"EXEC master..xp_msver", "EXEC master..xp_msver"}));
}

TEST(MSSQLDatabase, VersionFromOtherReports) {
    struct Case {
        const char* Conversation;
        const char* Version;
        int Major;
    };
    const std::string refuseMsver = "@@ query\nEXEC master..xp_msver\n@@ error 42000 229 denied\n";
    const std::string refuseProperty = "@@ query\nSELECT SERVERPROPERTY('ProductVersion')\n@@ error 42000 195 unknown\n";
    auto version = [](const std::string& text) {
        return "@@ query\nSELECT @@VERSION\n@@ columns\n\tnvarchar(256)\n@@ rows\n" + text + "\n";
    };
    // Each row holds a conversation, the expected version text and its major number as text. With
    // xp_msver refused, SERVERPROPERTY supplies the version; with that refused as well, it is cut
    // out of the @@VERSION sentence, with or without a dash before it. "Version7.0" contains no
    // usable number and ends as 7.00.000, major 7.
    const std::string cases[][3] = {
        // A report whose name column is called Nom and whose value column has another name.
        {"@@ query\nEXEC master..xp_msver\n@@ columns\nIndex\tint\nNom\tnvarchar(128)\nInterne\tint\n"
         "Valeur\tnvarchar(250)\n@@ rows\n2\tProductVersion\t0\t9.00.5000.00\n",
         "9.00.5000.00", "9"},
        // No report: the version from SERVERPROPERTY.
        {refuseMsver + version("Microsoft SQL Server 2000 - 8.00.760") +
             "@@ query\nSELECT SERVERPROPERTY('ProductVersion')\n@@ columns\n\tsql_variant\n@@ rows\n8.00.760\n",
         "8.00.760", "8"},
        {refuseMsver + version("Microsoft SQL Server  7.00 - 7.00.623 (Intel X86)") + refuseProperty, "7.00.623", "7"},
        {refuseMsver + version("SQL Server 7.00.1063 on Windows NT") + refuseProperty, "7.00.1063", "7"},
        // A version text that yields nothing.
        {refuseMsver + version("Version7.0") + refuseProperty, "7.00.000", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        auto conn = std::make_unique<TScriptedConnection>();
        TScriptedConnection* raw = conn.get();
        raw->LoadText(c[0]);
        TMSDatabase db(std::move(conn), [](TDbConnection& x, const std::string&, const std::string&) { x.Open(); });
        raw->Open();
        db.ReadVersion(false);
        EXPECT_EQ(db.ServerInfoValue("ProductVersion"), c[1]);
        EXPECT_EQ(db.GetServerVersion(), std::stoi(c[2]));
    }
}

// A position has a meaning only together with the family: functions are at 9 on 2000 and at 6 on
// 2008 R2, and 7 has nothing at 9. Code must therefore not carry a position from one server to
// another, and has to expect a null pointer past the last kind.
TEST(MSSQLDatabase, ObjectKindsByFamily) {
    ProviderScope providers(false, true);
    Server v2008 = MakeServer({"sql2008r2.conv"});
    Server v2000 = MakeServer({"sql2000.conv"});
    Server v7 = MakeServer({"sql7.conv"});
    ASSERT_TRUE(v2008.Database->Connect());
    ASSERT_TRUE(v2000.Database->Connect());
    ASSERT_TRUE(v7.Database->Connect());
    EXPECT_EQ(v2000.Database->GetObjectKindCollection(9), &v2000.Database->UDFs());
    EXPECT_EQ(v7.Database->GetObjectKindCollection(9), nullptr);
    EXPECT_EQ(v2008.Database->GetObjectKindCollection(6), &v2008.Database->UDFs());
    EXPECT_EQ(v2008.Database->GetObjectKindCollection(17), &v2008.Database->XMLSchemaColls());
    EXPECT_EQ(v2008.Database->GetObjectKindCollection(18), nullptr);
    EXPECT_EQ(v2008.Database->GetOwnerWord(), "schema");
    EXPECT_EQ(v2000.Database->GetOwnerWord(), "user");
}

// Runs without connecting: the collections exist from the start and are merely empty.
// AllCollections holds 21 of them, more than the 18 kinds a 2008 R2 offers by position, so the two
// numbers are not interchangeable.
TEST(MSSQLDatabase, EveryObjectKindHasItsCollection) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    std::vector<TRefreshableMetaCollection*> all = s.Database->AllCollections();
    EXPECT_EQ(all.size(), 21u);
    for (TRefreshableMetaCollection* c : all) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Count(), 0);
    }
    TMSTable* table = s.Database->MSTables().Add();
    EXPECT_EQ(table->Fields().Count(), 0);
    EXPECT_EQ(table->GetCollectionFor(mskTriggers), &table->Triggers());
    TMSView* view = s.Database->Views().Add();
    // A kind the object does not have is answered with a null pointer, not with an empty
    // collection, so callers have to test the result.
    EXPECT_EQ(view->GetCollectionFor(mskChecks), nullptr);
    // Owner-qualified names everywhere but users, files and file groups.
    EXPECT_TRUE(s.Database->UsesOwners(&s.Database->MSTables()));
    EXPECT_FALSE(s.Database->UsesOwners(&s.Database->Users()));
    // Fields are reached through their table, so they carry no owner of their own.
    EXPECT_FALSE(s.Database->UsesOwners(&table->Fields()));
}

TEST(MSSQLDatabase, DatabaseListKeepsCompatibilityLevels) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    std::vector<TMSDatabaseInfo> list;
    // The returned count is asserted first because the lines below index the list up to element 2.
    ASSERT_EQ(s.Database->GetDatabaseList(list), 3);
    EXPECT_EQ(list[2].Name, "Legacy");
    EXPECT_EQ(list[2].CmptLevel, 80);
    EXPECT_EQ(list[0].CmptLevel, 100);
}

// Index names repeat between tables and owners, so a search can be narrowed in two ways: by a
// table in front of the name, as in Orders.IX1, or by the owner argument, as in IX1 of sales. The
// two searches here find different items.
TEST(MSSQLDatabase, IndexAndTriggerNameLists) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSIndexList& indexes = s.Database->IndexList();
    auto* ix = static_cast<TMSListItem*>(indexes.FindItem("Orders.IX1", "", false));  // loads on first use
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->Owner(), "dbo");
    EXPECT_EQ(ix->Oid, 2);
    auto* sales = static_cast<TMSListItem*>(indexes.FindItem("IX1", "sales", false));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->Comment, "Orders by date");
    auto* pk = static_cast<TMSListItem*>(indexes.FindItem("PK_Orders", "", false));
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->Comment, "Primary key of orders");  // the constraint's description
    EXPECT_TRUE(static_cast<TMSListItem*>(indexes.FindItem("sysrowsets_idx", "", false))->System);
    // An IX1 exists, but not on Customers. The table part has to match; it is not dropped to find
    // an index of the same name elsewhere.
    EXPECT_EQ(indexes.FindItem("Customers.IX1", "", false), nullptr);

    TMSTriggerList& triggers = s.Database->TriggerList();
    triggers.Refresh();
    ASSERT_EQ(triggers.Count(), 2);
    EXPECT_FALSE(triggers.Items(0)->System);
    EXPECT_EQ(triggers.Items(0)->Comment, "Audit trail");
    EXPECT_TRUE(triggers.Items(1)->System);  // a trigger of dtproperties
}

TEST(MSSQLDatabase, TriggerListOf2000MarksViewTriggersBySatus) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->TriggerList().Refresh();
    ASSERT_EQ(s.Database->TriggerList().Count(), 2);
    EXPECT_FALSE(s.Database->TriggerList().Items(0)->System);
    EXPECT_TRUE(s.Database->TriggerList().Items(1)->System);
    s.Database->IndexList().Refresh();
    EXPECT_EQ(s.Database->IndexList().Items(0)->Comment, "Primary key");
}

// The names are written in mixed case on purpose: TempDB and MSDB must be recognised like master.
// No connection is needed, since the name alone decides.
TEST(MSSQLDatabase, SystemDatabasesAndCompatibility) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    for (const char* name : {"master", "TempDB", "MSDB", "model"}) {
        s.Database->SetItemName(name);
        EXPECT_TRUE(s.Database->IsSystemDatabase()) << name;
    }
    s.Database->SetItemName("Sales");
    EXPECT_FALSE(s.Database->IsSystemDatabase());
}

// Follows each value through both stages: into the quoted connection string, back out through the
// parser, and into the driver's own string, where it is braced. A value that breaks out of its
// quotes in the first stage shows up as a wrong field in the second.
TEST(ConnectionStrings, EveryValueIsQuotedAndReachesTheDriversIntact) {
    struct Case {
        bool WinAuth;
        const char* Host;
        const char* Name;
        const char* Login;
        const char* Password;
        const char* Expected;
    };
    // Windows authentication leaves out login and password even when both are given, and an empty
    // login takes the password with it, so "secret" does not appear. A quote inside a value is
    // doubled: pa;ss"word is written as "pa;ss""word". Semicolons need no such treatment, because
    // inside the quotes they do not end the value.
    const Case cases[] = {
        {true, "db1\\SQLEXPRESS", "Sales", "sa", "x", "Data Source=\"db1\\SQLEXPRESS\";Initial Catalog=\"Sales\";Integrated Security=SSPI"},
        {false, "db1", "Sales", "", "secret", "Data Source=\"db1\";Initial Catalog=\"Sales\""},
        {false, "db1", "", "sa", "", "Data Source=\"db1\";Initial Catalog=\"\";User ID=\"sa\""},
        {false, "db1", "Sales", "sa", "pa;ss\"word", "Data Source=\"db1\";Initial Catalog=\"Sales\";User ID=\"sa\";Password=\"pa;ss\"\"word\""},
        {false, "evil;Trusted_Connection=yes", "x;Database=master", "u", "p",
         "Data Source=\"evil;Trusted_Connection=yes\";Initial Catalog=\"x;Database=master\";User ID=\"u\";Password=\"p\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        std::string cs = BuildConnectionString(c.WinAuth, c.Host, c.Name, c.Login, c.Password);
        EXPECT_EQ(cs, c.Expected);
        // The data layer reads every value back exactly...
        TSqlServerSettings settings = ParseAdoConnectionString(cs);
        EXPECT_EQ(settings.Server, c.Host);
        EXPECT_EQ(settings.Database, c.Name);
        EXPECT_EQ(settings.WindowsAuthentication, c.WinAuth);
        if (!c.WinAuth) {
            EXPECT_EQ(settings.Login, c.Login);
            // A password is written only beside a login, so for the case with an empty login the
            // parser must return an empty password although one was given.
            EXPECT_EQ(settings.Password, *c.Login ? c.Password : "");
        }
        // ...and FreeTDS and Microsoft's driver get each value braced.
        settings.Provider = "SQLOLEDB";
        std::string freeTds = BuildSqlServerConnectionString(settings, TSqlServerDrivers{"", "FreeTDS"});
        EXPECT_TRUE(Contains(freeTds, "Server=" + OdbcBraced(c.Host))) << freeTds;
        EXPECT_TRUE(Contains(freeTds, "TDS_Version=7.4")) << freeTds;
        settings.Provider = "SQLNCLI";
        std::string native =
            BuildSqlServerConnectionString(settings, TSqlServerDrivers{"ODBC Driver 18 for SQL Server", ""});
        EXPECT_TRUE(Contains(native, "Server=" + OdbcBraced(c.Host))) << native;
        // The check looks at the end of the string because one host contains the text
        // Trusted_Connection=yes itself. That text has to stay inside the braces of the server
        // value and must not switch the authentication.
        EXPECT_EQ(native.ends_with(";Trusted_Connection=yes;"), c.WinAuth) << native;
    }
}

TEST(ConnectionStrings, AttributesAndLostConnectionTexts) {
    std::string cs = "Provider=SQLOLEDB;Data Source=db1;Integrated Security=SSPI;Initial Catalog=x";
    EXPECT_EQ(GetConnectionStringValue(cs, "Integrated Security"), "SSPI");
    EXPECT_EQ(GetConnectionStringValue(cs, "initial catalog"), "x");
    EXPECT_EQ(GetConnectionStringValue(cs, "User ID"), "");
    // Setting an empty value removes the attribute together with its name; setting one that is
    // absent, as below, appends it. That is why Integrated Security moves from the middle of the
    // string to its end.
    SetConnectionStringValue(cs, "Integrated Security", "");
    EXPECT_EQ(cs, "Provider=SQLOLEDB;Data Source=db1;Initial Catalog=x");
    SetConnectionStringValue(cs, "Integrated Security", "SSPI");
    EXPECT_EQ(cs, "Provider=SQLOLEDB;Data Source=db1;Initial Catalog=x;Integrated Security=SSPI");

    // A loss is recognised by the text alone here, and by the whole error further down, where the
    // SQLSTATE is available too. An unknown object or a syntax error must not count, or a plain
    // mistake in a query would cause a reconnection.
    EXPECT_TRUE(IsConnectionLostMessage("[DBNETLIB]General network error. Connection failure"));
    EXPECT_TRUE(IsConnectionLostMessage("No connection to the server"));
    EXPECT_TRUE(IsConnectionLostMessage("could not connect to server: Connection refused"));
    EXPECT_FALSE(IsConnectionLostMessage("Invalid object name 'x'."));
    EXPECT_TRUE(IsConnectionLost(EDatabaseError("Communication link failure", "08S01")));
    EXPECT_FALSE(IsConnectionLost(EDatabaseError("Syntax error", "42000")));
}

namespace {
// Makes a recording answer for a database of another name. The search starts again from the
// beginning after each replacement, so the new name must not contain "Sales" or the loop would not
// end.
std::string RenamedConversation(const std::string& file, const std::string& name) {
    std::string text = testsupport::ReadFile(FixturePath(file));
    for (size_t p; (p = text.find("Sales")) != std::string::npos;)
        text.replace(p, 5, name);
    return text;
}
}  // namespace

// The database does not exist yet, so the first open goes to master to run CREATE DATABASE and the
// next one to the new database. The name holds a bracket to show both notations: doubled inside
// the SQL brackets, [New]]Db], and unchanged inside the quotes of the connection string.
TEST(MSSQLDatabase, ANewDatabaseIsCreatedThroughMasterAndConnectedOnce) {
    struct Case {
        const char* File;
        const char* Statement;
    };
    // A server without collations gets the script without its COLLATE clause.
    const Case cases[] = {{"sql2008r2.conv", "CREATE DATABASE [New]]Db]\nCOLLATE Latin1_General_CI_AS"},
                          {"sql7.conv", "CREATE DATABASE [New]]Db]"}};
    ProviderScope providers(false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Server s = MakeServer({c.File});
        s.Connection->LoadText(std::string("@@ exec\n") + c.Statement + "\n@@ affected -1\n");
        // Loaded in addition to the recording under its own name, so that queries mentioning the
        // new database find an answer once it has been created.
        s.Connection->LoadText(RenamedConversation(c.File, "New]Db"));
        s.Database->SetItemName("New]Db");
        s.Database->SetCollation("Latin1_General_CI_AS");
        // Creation is pending because the object has not connected yet; a successful Connect would
        // take it off the list, and Apply would have nothing to create.
        ASSERT_TRUE(s.Database->ModifyList().HasKind(mkCreate));
        s.Database->Apply();
        ASSERT_GE(s.Opens->size(), 2u);
        EXPECT_TRUE(Contains((*s.Opens)[0].second, "Initial Catalog=\"master\"")) << (*s.Opens)[0].second;
        EXPECT_TRUE(Contains((*s.Opens)[1].second, "Initial Catalog=\"New]Db\"")) << (*s.Opens)[1].second;
        std::vector<std::string> sent = Sent(*s.Connection);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c.Statement), 1);
        EXPECT_EQ(s.Database->Name(), "New]Db");
        // Apply leaves the object disconnected in spite of its opens, and with no pending changes,
        // so applying again does not repeat the creation.
        EXPECT_FALSE(s.Database->GetConnected());
        EXPECT_FALSE(s.Database->IsModified());
    }
}

TEST(MSSQLDatabase, ChangeScriptListsTheRenameFirstThenTheObjects) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSTable* t = s.Database->MSTables().Add();
    t->SetItemName("T");
    t->SetOwner("dbo");
    // The table is built by hand to look like one read from the server: the changes recorded while
    // naming it are cleared and the loaded count covers it. Otherwise the new name below would
    // belong to a table still to be created and there would be nothing to rename.
    t->ModifyList().Clear();
    s.Database->MSTables().SetLoadedCount(1);
    t->SetName("T2");
    s.Database->SetName("Sales2");
    EXPECT_TRUE(s.Database->IsModified());
    // The database is renamed after the table here, yet its statement comes first. The order of
    // the script is fixed and does not follow the order of the calls.
    EXPECT_EQ(s.Database->GetModifySQL(),
              "ALTER DATABASE [Sales]\r\nMODIFY NAME = [Sales2]\r\nGO\r\n\r\n"
              "EXEC sp_rename '[dbo].[T]', 'T2', 'OBJECT'\r\nGO");
}

TEST(MSSQLDatabase, CollationAndCompatibilityChangesScriptTogether) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->SetCollation("Latin1_General_BIN");
    s.Database->SetCompatibilityLevel(70);
    s.Database->Options().Set(15, true);
    // Options are changed on an object of their own, so the database is told about it here; the
    // setters for collation and level are followed by no such call. The script then lists options,
    // collation and level, although the options were set last.
    s.Database->MarkOptionsChanged();
    EXPECT_EQ(s.Database->GetModifySQL(),
              "EXEC sp_dboption 'Sales', 'recursive triggers', 'on'\r\nGO\r\n\r\n"
              "ALTER DATABASE [Sales]\r\nCOLLATE Latin1_General_BIN\r\nGO\r\n\r\n"
              "EXEC sp_dbcmptlevel 'Sales', 70\r\nGO");
    EXPECT_EQ(s.Database->GetCompatibilityKind(), 2);
}

// Turning down the login dialog is not an error: Connect returns false, nothing is opened and the
// stored login stays. The prompt is tested with Windows authentication switched off, since the
// login it asks for belongs to SQL Server authentication.
TEST(MSSQLDatabase, LoginPrompt) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    s.Database->SetWinAuth(false);
    s.Database->SetLoginPrompt(true);
    s.Database->SetLogin("old");
    s.Database->SetLoginDialog([](const std::string&, std::string&, std::string&) { return false; });
    EXPECT_FALSE(s.Database->Connect());
    EXPECT_EQ(s.Database->GetLogin(), "old");
    EXPECT_TRUE(s.Opens->empty());

    // The dialog gets the database name as its title and answers through its two reference
    // arguments. What it writes there must appear in the connection string, quoted, so the
    // semicolon in "p;w" stays part of the password.
    s.Database->SetLoginDialog([](const std::string& title, std::string& login, std::string& password) {
        EXPECT_EQ(title, "Sales");
        login = "sa";
        password = "p;w";
        return true;
    });
    ASSERT_TRUE(s.Database->Connect());
    EXPECT_EQ((*s.Opens)[0].second,
              "Data Source=\"DB1\";Initial Catalog=\"Sales\";User ID=\"sa\";Password=\"p;w\"");
}

TEST(MSSQLDatabase, CatalogQueriesNest) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    std::vector<std::string> seen;
    int rows = s.Database->RunQuery("SELECT * FROM master..sysdatabases", [&](TDataSet& ds) {
        int inner = s.Database->RunQuery("SELECT * FROM ::fn_helpcollations()", [](TDataSet&) {});
        // The outer name is read after the inner query has finished. If both shared one query, the
        // outer row would be gone by then and the loop could not go on to all three databases.
        seen.push_back(ds.FieldByName("name").AsString() + ":" + std::to_string(inner));
    });
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"master:3", "Sales:3", "Legacy:3"}));
    // An empty statement is not sent: the result is 0 and the row function is not called.
    EXPECT_EQ(s.Database->RunQuery("", [](TDataSet&) { FAIL(); }), 0);
}

// New settings take effect at once when they change how the server is reached. Equal settings keep
// the open connection, a different host and login cause one new open, and a change of the
// authentication causes another, each time ending connected.
TEST(MSSQLDatabase, NewConnectionSettingsReconnect) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    EXPECT_TRUE(s.Database->GetConnectionWinAuth());

    Server same = MakeServer({"sql2008r2.conv"});
    s.Database->AssignSettings(*same.Database);
    EXPECT_EQ(s.Opens->size(), 1u);  // same host and authentication: no reconnect

    Server other = MakeServer({"sql2008r2.conv"});
    other.Database->SetHost("DB2");
    other.Database->SetWinAuth(false);
    other.Database->SetLogin("reader");
    s.Database->AssignSettings(*other.Database);
    ASSERT_EQ(s.Opens->size(), 2u);
    EXPECT_EQ((*s.Opens)[1].second, "Data Source=\"DB2\";Initial Catalog=\"Sales\";User ID=\"reader\"");
    EXPECT_TRUE(s.Database->GetConnected());
    EXPECT_FALSE(s.Database->GetConnectionWinAuth());

    // This edits the existing connection string instead of building a new one, so the login stays
    // in it beside Integrated Security, whereas BuildConnectionString leaves the login out under
    // Windows authentication.
    s.Database->SetConnectionWinAuth(true);
    EXPECT_EQ(s.Database->ConnectionString(),
              "Data Source=\"DB2\";Initial Catalog=\"Sales\";User ID=\"reader\";Integrated Security=SSPI");
    EXPECT_EQ(s.Opens->size(), 3u);
    EXPECT_TRUE(s.Database->GetConnected());
}

// A query is borrowed only through a lease, which cannot be copied: exactly
// one lease hands a query back.
static_assert(!std::is_copy_constructible_v<TMSQueryLease> && !std::is_copy_assignable_v<TMSQueryLease>);
// Handing a lease on must not throw, because a failure halfway would leave it unclear which of the
// two has to return the query.
static_assert(std::is_nothrow_move_constructible_v<TMSQueryLease>);

TEST(MSSQLSession, LeasesLendTheSharedQueryFirstAndHandEachBackOnce) {
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // Declared outside the block so that the address can be compared once the leases in it have
    // ended.
    TDbQuery* shared = nullptr;
    {
        TMSQueryLease a = s.Database->AcquireQuery();
        shared = &*a;
        a->SetSQL("SELECT * FROM master..sysdatabases");
        a->Open();
        // The shared query is busy: the next lease gets a query of its own on
        // the same connection.
        TMSQueryLease b = s.Database->Session().AcquireQuery();
        // The second lease must not take over the open result of the first, so its query is a
        // different object; both still work on one connection.
        EXPECT_NE(&*b, shared);
        EXPECT_EQ(b->Connection(), shared->Connection());
        TMSQueryLease moved = std::move(a);
        EXPECT_TRUE(moved->Active());
        // Assigning hands b's own query back first; the moved-from leases
        // give nothing back at their end.
        b = std::move(moved);
        EXPECT_EQ(&*b, shared);
        EXPECT_TRUE(b->Active());
    }
    TMSQueryLease again = s.Database->AcquireQuery();
    // The shared query is free again and is lent first once more. Had one of the moved-from leases
    // kept it, or had it not been returned, a query of the lease's own would come back here.
    EXPECT_EQ(&*again, shared);
    EXPECT_FALSE(again->Active()) << "a lease closes its query when it ends";
}
