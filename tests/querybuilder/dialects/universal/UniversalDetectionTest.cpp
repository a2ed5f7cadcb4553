// Which server the universal provider recognises, over conversations the
// scripted connection answers text for text (any other text it refuses, as
// a server refuses another product's catalog): the probes are checked byte
// for byte and in the order detection sends them; the descriptor that ends
// current; the real Firebird 3 recording; the preferred and the current
// descriptor asked first; detection off; a metadata provider that cannot run
// SQL; a server that refuses every probe or drops the connection part way.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/ScriptedConnection.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/RecordedCatalog.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

namespace {

// The probes in the order detection sends them when SQL Server is both the
// preferred and the current server: each descriptor of the list once, the
// Sybase one twice (SQL Anywhere, then Adaptive Server).
enum ProbeIndex { kMSSQL, kAccess, kMySQL, kOracle, kPostgreSQL, kFirebird, kInterbase, kDB2, kAnywhere, kASE,
                  kInformix, kSQLite, kProbeCount };
const char* const kProbes[kProbeCount] = {
    "exec sp_server_info 1",
    "select #01/01/01# as AccessDate",
    "select DATABASE(), VERSION(), SCHEMA()",
    "select * from sys.V_$VERSION at where RowNum<2",
    "select cast(version() as char(10)), (select 1 from pg_catalog.pg_class limit 1) as t",
    "select * from rdb$relations",
    "select * from rdb$relations",
    "select USER as USER_NAME from SYSIBM.SYSDUMMY1",
    "select xp_msver('CompanyName')",
    "select @@version",
    "select * from systables",
    "select NAME from sqlite_master"};

// The probes from the first up to `last`, in order.
std::vector<std::string> ProbesUpTo(int last) { return std::vector<std::string>(kProbes, kProbes + last + 1); }

// One answer of one column.
TvtConversation& Answer(TvtConversation& c, int probe, const std::string& column, const std::string& value) {
    return c.Query(kProbes[probe], "@@ columns\n" + column + "\tnvarchar(255)\n@@ rows\n" + value + "\n");
}

// The metadata provider over the scripted connection; the base's own object
// load, which the provider falls back to, is counted instead of refused.
class CountingMetadata : public TvtOdbcMetadataProvider {
public:
    using TvtOdbcMetadataProvider::TvtOdbcMetadataProvider;
    int OwnLoads = 0;
    void LoadMetadataObjects(TvtBaseSQLContext&, TvtMetadataContainer&, const TSQLQualifiedName*,
                             const TvtMetadataFilter*) override {
        ++OwnLoads;
    }
};

struct Session {
    TScriptedConnection Db;
    CountingMetadata Metadata{&Db};
    TvtUniversalSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    explicit Session(const std::string& conversation) {
        Db.LoadText(conversation, "test");
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~Session() { Container.reset(); }
    // A catalog load whose own queries the server may refuse: the probes
    // and the descriptor are what is looked at.
    TvtUniversalSyntaxServerType Load() {
        try {
            Container->LoadMetadata(nullptr, nullptr);
        } catch (const Exception&) {
        }
        return Dialect.GetCurrentDescriptor().ServerType();
    }
    // The statements sent from the first on, up to `count` of them.
    std::vector<std::string> Sent(size_t count) const {
        const std::vector<std::string>& all = Db.Statements();
        return std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(std::min(count, all.size())));
    }
};

TEST(UniversalDetection, EachServerPicksItsDescriptorAfterTheProbesBeforeIt) {
    TvtConversation sqlServer, adaptive, access, mysql, oracle, postgres, interbase, db2, anywhere, informix, sqlite,
        refusing;
    Answer(sqlServer, kMSSQL, "attribute_value", "Microsoft SQL Server");
    // Adaptive Server runs the SQL Server catalog procedure under its own
    // name: "another product" does not stop the search.
    Answer(adaptive, kMSSQL, "attribute_value", "Adaptive Server Enterprise");
    Answer(adaptive, kASE, "version", "Adaptive Server Enterprise/15.7/EBF 25126");
    Answer(access, kAccess, "AccessDate", "2001-01-01");
    Answer(mysql, kMySQL, "DATABASE()", "shop");
    Answer(oracle, kOracle, "BANNER", "Oracle Database 19c Enterprise Edition");
    Answer(postgres, kPostgreSQL, "version", "PostgreSQL");
    Answer(interbase, kInterbase, "RDB$RELATION_NAME", "RDB$PAGES");
    Answer(db2, kDB2, "USER_NAME", "DB2INST1");
    Answer(anywhere, kAnywhere, "CompanyName", "Sybase, Inc.");
    Answer(informix, kInformix, "tabname", "systables");
    Answer(sqlite, kSQLite, "name", "customers");
    const struct {
        const char* Server;
        const TvtConversation& Conversation;
        TvtUniversalSyntaxServerType Picked;
        int LastProbe;
    } rows[] = {
        {"SQL Server", sqlServer, ustMSSQL, kMSSQL},
        {"Adaptive Server Enterprise", adaptive, ustSybase, kASE},
        {"Access", access, ustMSAccess, kAccess},
        {"MySQL", mysql, ustMySQL, kMySQL},
        {"Oracle", oracle, ustOracle, kOracle},
        {"PostgreSQL", postgres, ustPostgreSQL, kPostgreSQL},
        // rdb$relations answers both probes: Firebird's counts 1, InterBase's 2.
        {"InterBase", interbase, ustInterbase, kInterbase},
        {"DB2", db2, ustDB2, kDB2},
        {"SQL Anywhere", anywhere, ustSybase, kAnywhere},
        // Informix's probe answers at most 1: after every probe, none.
        {"Informix", informix, ustUnknown, kSQLite},
        {"SQLite", sqlite, ustSQLite, kSQLite},
        {"a server that refuses every probe", refusing, ustUnknown, kSQLite},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Server);
        Session s(r.Conversation.Text);
        EXPECT_EQ(s.Load(), r.Picked);
        EXPECT_EQ(s.Sent(r.LastProbe + 1), ProbesUpTo(r.LastProbe));
        if (r.Picked == ustUnknown) {
            // The unknown descriptor leaves the whole catalog to the
            // metadata provider, and sends nothing after the probes.
            EXPECT_EQ(s.Db.Statements().size(), static_cast<size_t>(kProbeCount));
            EXPECT_EQ(s.Metadata.OwnLoads, 1);
        }
    }
}

// Firebird 3's own answers, recorded: its probe answers 1, so the InterBase
// descriptor is picked, and reads the catalog from the same recording.
TEST(UniversalDetection, Firebird3IsReadAsInterBase) {
    Session s("");
    s.Db.LoadFile(TW_SOURCE_DIR "/tests/fixtures/conversations/qbcatalog_firebird.conv");
    s.Container->LoadMetadata(nullptr, nullptr);
    EXPECT_EQ(s.Dialect.GetCurrentDescriptor().ServerType(), ustInterbase);
    EXPECT_EQ(s.Sent(kInterbase + 1), ProbesUpTo(kInterbase));
    std::set<std::string> names;
    for (int i = 0; i < s.Container->GetCount(); ++i)
        if (!s.Container->GetObject(i)->System) names.insert(s.Container->GetObject(i)->GetName().GetText());
    EXPECT_EQ(names, (std::set<std::string>{"BIG_ORDERS", "CHILD", "CUSTOMERS", "O'Brien", "ORDERS", "ORDER_COUNT",
                                            "PAIR", "PAIRREF", "PARENT"}));
    EXPECT_EQ(s.Metadata.OwnLoads, 0);
    EXPECT_EQ(s.Dialect.GetOpeningQuote(), "\"");
    EXPECT_FALSE(s.Dialect.SupportsDatabases());
}

// The preferred descriptor is asked first, then the current one, then the
// rest of the list without those two.
TEST(UniversalDetection, PreferredThenCurrentThenTheOthers) {
    {
        // An Oracle server: found, then asked first as the current one.
        TvtConversation oracle;
        Answer(oracle, kOracle, "BANNER", "Oracle Database 19c");
        Session s(oracle.Text);
        ASSERT_EQ(s.Load(), ustOracle);
        s.Db.ClearLog();
        EXPECT_EQ(s.Load(), ustOracle);
        EXPECT_EQ(s.Sent(2), (std::vector<std::string>{kProbes[kMSSQL], kProbes[kOracle]}));
    }
    {
        // Firebird preferred on an InterBase-family server: InterBase is
        // still the one detection picks.
        TvtConversation rdb;
        Answer(rdb, kInterbase, "RDB$RELATION_NAME", "RDB$PAGES");
        Session s(rdb.Text);
        s.Dialect.SetPreferredServer(ustFirebird);
        EXPECT_EQ(s.Load(), ustInterbase);
        EXPECT_EQ(s.Sent(7), (std::vector<std::string>{kProbes[kFirebird], kProbes[kMSSQL], kProbes[kAccess],
                                                        kProbes[kMySQL], kProbes[kOracle], kProbes[kPostgreSQL],
                                                        kProbes[kInterbase]}));
        // Without detection the preferred Firebird descriptor is taken, and
        // reads the catalog at once.
        s.Dialect.AutoDetectServer = false;
        s.Db.ClearLog();
        EXPECT_EQ(s.Load(), ustFirebird);
        EXPECT_EQ(s.Db.Statements().front(), SelectProbe("rdb$relations"));
    }
}

// Detection off: nothing is probed; the preferred Oracle descriptor becomes
// current only at the load, and then answers: double quotes, no databases.
TEST(UniversalDetection, DetectionOffTakesThePreferredServerAtTheLoad) {
    Session s("");
    s.Dialect.AutoDetectServer = false;
    s.Dialect.SetPreferredServer(ustOracle);
    EXPECT_EQ(s.Dialect.GetOpeningQuote(), "[");
    EXPECT_TRUE(s.Dialect.SupportsDatabases());
    EXPECT_EQ(s.Load(), ustOracle);
    for (const std::string& sql : s.Db.Statements())
        for (const char* probe : kProbes) EXPECT_NE(sql, probe);
    EXPECT_EQ(s.Dialect.GetOpeningQuote(), "\"");
    EXPECT_EQ(s.Dialect.GetIdentCaseSens(), icsSensitiveUpperCase);
    EXPECT_FALSE(s.Dialect.SupportsDatabases());
    try {
        s.Dialect.GetDefaultDatabaseName(s.Context);
        ADD_FAILURE() << "a default database";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The server doesn't support queries with objects from different databases.");
    }
}

// A metadata provider that cannot run SQL: the preferred descriptor, every
// load, whatever AutoDetectServer says; the catalog is the provider's own.
TEST(UniversalDetection, ProviderThatCannotRunSQLKeepsThePreferredServer) {
    CountingMetadata noSQL(nullptr);
    TvtUniversalSyntaxProvider dialect;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&dialect);
    context.SetMetadataProvider(&noSQL);
    TvtMetadataContainer container(&context);
    for (TvtUniversalSyntaxServerType preferred : {ustMySQL, ustPostgreSQL}) {
        dialect.SetPreferredServer(preferred);
        container.LoadMetadata(nullptr, nullptr);
        EXPECT_EQ(dialect.GetCurrentDescriptor().ServerType(), preferred);
    }
    EXPECT_EQ(noSQL.OwnLoads, 2);
    EXPECT_EQ(&dialect.DetectServer(context), &dialect.FindServerDescriptorByServerType(ustPostgreSQL));
}

// A connection lost part way: every later probe fails, nothing escapes, and
// the unknown descriptor leaves the catalog to the metadata provider; so
// does a connection that cannot be opened at all.
TEST(UniversalDetection, ConnectionLostPartWayEndsAtTheUnknownDescriptor) {
    TvtConversation oracle;
    Answer(oracle, kOracle, "BANNER", "Oracle Database 19c");
    {
        Session s(oracle.Text);
        s.Db.LoseConnectionAt(3);
        EXPECT_NO_THROW(s.Container->LoadMetadata(nullptr, nullptr));
        EXPECT_EQ(s.Dialect.GetCurrentDescriptor().ServerType(), ustUnknown);
        EXPECT_EQ(s.Sent(kProbeCount), ProbesUpTo(kSQLite));
        EXPECT_EQ(s.Metadata.OwnLoads, 1);
    }
    {
        Session s(oracle.Text);
        s.Db.FailOpen("server unreachable");
        EXPECT_EQ(&s.Dialect.DetectServer(s.Context), &s.Dialect.FindServerDescriptorByServerType(ustUnknown));
        EXPECT_TRUE(s.Db.Statements().empty());
    }
}

}  // namespace
