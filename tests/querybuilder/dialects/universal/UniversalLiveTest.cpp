// Detection on live servers through unixODBC and the ODBC metadata provider:
// a SQLite file (SQLite's driver), PostgreSQL 15 and MariaDB (private
// servers on Unix sockets, started once for the program; skipped with the
// reason when not installed). A catalog load makes the server's descriptor
// current; the provider then quotes and folds names as that server does
// (the statement it writes runs there and returns the table's rows) and
// answers the catalog questions through that server's routines. On
// PostgreSQL the probe must stay within one row of pg_class. And PostgreSQL
// returns the same rows for our texts of the SQL-92 corpus's statements as
// for the originals, wherever it runs them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/db/OdbcConnection.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/SamplePostgres.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"
#include "sqlite/SqliteConnection.h"
#include "support/LiveServers.h"
#include "support/TestSupport.h"

namespace {

// Every server gets a table whose name and column name need quotes (a blank,
// mixed case) holding three rows, and a plain one.
const char* const kQuery = "SELECT [Order Lines].[Qty] FROM [Order Lines] WHERE [Order Lines].[Qty] > 0";

struct Session {
    TOdbcConnection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    TvtUniversalSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    explicit Session(const std::string& connectionString) {
        Db.SetOdbcConnectionString(connectionString);
        Db.Open();
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~Session() { Container.reset(); }

    std::set<std::string> ObjectNames() const {
        std::set<std::string> out;
        for (int i = 0; i < Container->GetCount(); ++i)
            if (!Container->GetObject(i)->System) out.insert(Container->GetObject(i)->GetName().GetText());
        return out;
    }
    // Our text of kQuery, and how many rows the server returns for it.
    std::string Written() { return BuildNodeSQL(*Context.ParseSelectStatement(kQuery), Context.SQLBuilderServer()); }
    int Rows(const std::string& sql) {
        std::unique_ptr<TDataSet> ds = Metadata.OpenQuery(sql);
        int n = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) ++n;
        return n;
    }
};

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return std::string();
}

TEST(UniversalLive, SQLiteFile) {
    testsupport::TempDir dir;
    testsupport::RunPython(R"PY(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.executescript('create table "Order Lines"("Qty" integer); insert into "Order Lines" values (1), (2), (3);'
                  'create table customers(id integer primary key);')
con.commit()
)PY",
                           {dir.file("shop.db")});
    Session s(testsupport::SQLiteConnectionString(dir.file("shop.db")));
    s.Container->LoadMetadata(nullptr, nullptr);
    EXPECT_EQ(s.Dialect.GetCurrentDescriptor().ServerType(), ustSQLite);
    EXPECT_EQ(s.ObjectNames(), (std::set<std::string>{"Order Lines", "customers"}));
    EXPECT_EQ(s.Dialect.GetIdentCaseSens(), icsSensitiveUpperCase);
    const std::string written = s.Written();
    EXPECT_EQ(written, "Select \"Order Lines\".\"Qty\" From \"Order Lines\" Where \"Order Lines\".\"Qty\" > 0");
    EXPECT_EQ(s.Rows(written), 3);
    EXPECT_EQ(MessageOf([&] { s.Dialect.GetDefaultDatabaseName(s.Context); }),
              "The server doesn't support queries with objects from different databases.");
}

TEST(UniversalLive, PostgreSQL15) {
    liveservers::Server& pg = liveservers::PostgreSQL();
    if (!pg.Available) GTEST_SKIP() << pg.Reason;
    pg.Client("create database shop");
    pg.Client("create table \"Order Lines\"(\"Qty\" int); insert into \"Order Lines\" values (1), (2), (3);"
              "create table customers(id int primary key);",
              "shop");
    Session s(pg.ConnectionString("shop"));
    s.Container->LoadMetadata(nullptr, nullptr);
    EXPECT_EQ(s.Dialect.GetCurrentDescriptor().ServerType(), ustPostgreSQL);
    EXPECT_EQ(s.ObjectNames(), (std::set<std::string>{"Order Lines", "customers"}));
    EXPECT_EQ(s.Dialect.GetIdentCaseSens(), icsSensitiveLowerCase);
    const std::string written = s.Written();
    EXPECT_EQ(written, "Select \"Order Lines\".\"Qty\" From \"Order Lines\" Where \"Order Lines\".\"Qty\" > 0");
    EXPECT_EQ(s.Rows(written), 3);
    EXPECT_EQ(s.Dialect.GetDefaultDatabaseName(s.Context)->GetText(), "shop");
    auto schemas = TastNodeBase::New<TSQLIdentifiersCollection>(&s.Context);
    s.Dialect.GetDefaultSchemaNames(s.Context, *schemas);
    EXPECT_TRUE(schemas->ContainsText("public"));
}

TEST(UniversalLive, MariaDB) {
    liveservers::Server& m = liveservers::MariaDB();
    if (!m.Available) GTEST_SKIP() << m.Reason;
    m.Client("create database shop; use shop; create table `Order Lines`(`Qty` int);"
             "insert into `Order Lines` values (1), (2), (3); create table customers(id int primary key);");
    Session s(m.ConnectionString("shop"));
    s.Container->LoadMetadata(nullptr, nullptr);
    EXPECT_EQ(s.Dialect.GetCurrentDescriptor().ServerType(), ustMySQL);
    EXPECT_EQ(s.ObjectNames(), (std::set<std::string>{"Order Lines", "customers"}));
    EXPECT_EQ(s.Dialect.GetIdentCaseSens(), icsSensitiveUpperCase);
    const std::string written = s.Written();
    EXPECT_EQ(written, "Select `Order Lines`.`Qty` From `Order Lines` Where `Order Lines`.`Qty` > 0");
    EXPECT_EQ(s.Rows(written), 3);
    EXPECT_EQ(s.Dialect.GetDefaultDatabaseName(s.Context)->GetText(), "shop");
    TSQLQualifiedNamesList databases(&s.Context);
    s.Dialect.GetDatabasesList(s.Context, databases);
    std::set<std::string> names;
    for (int i = 0; i < databases.GetCount(); ++i) names.insert(databases.GetName(i)->GetUnquotedText());
    EXPECT_TRUE(names.count("shop"));
    auto schemas = TastNodeBase::New<TSQLIdentifiersCollection>(&s.Context);
    EXPECT_EQ(MessageOf([&] { s.Dialect.GetDefaultSchemaNames(s.Context, *schemas); }),
              "The server doesn't support schemas.");
}

// The SQL-92 corpus's statements, read by the dialect set to PostgreSQL.
const TvtDialectCorpus kSQL92Statements{TW_SOURCE_DIR "/tests/querybuilder/dialects/sql92/corpus",
                                        {{"statements", TvtParseEntry::SelectStatement}}, false, "universal"};

struct TPostgresDialect {
    TvtUniversalSyntaxProvider Provider;
    TvtBaseSQLContext Context;
    TPostgresDialect() {
        Provider.AutoDetectServer = false;
        Provider.SetPreferredServer(ustPostgreSQL);
        Provider.ChooseCurrentDescriptor(Context);
    }
};

TEST(UniversalLive, PostgresReturnsTheSameRowsForOurSQL92Statements) {
    liveservers::Server& pg = SamplePostgres();
    TPostgresDialect d;
    const std::vector<TvtReadText> texts = CheckCorpus(d.Provider, kSQL92Statements);
    TvtClientRows rows = SamplePostgresRows(pg);
    CheckCorpusRows(kSQL92Statements, texts, rows);
}

// And the texts the designer's edits write of them.
TEST(UniversalLive, PostgresReturnsTheSameRowsForTheDesignersEditsOfSQL92Statements) {
    liveservers::Server& pg = SamplePostgres();
    TPostgresDialect d;
    TvtClientRows rows = SamplePostgresRows(pg);
    CheckCorpusEditRows(kSQL92Statements, CheckCorpusEdits(d.Provider, kSQL92Statements), rows);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on the server.
TEST(UniversalLive, SequencesOfGesturesOnSQL92StatementsGiveTheRowsMeant) {
    liveservers::Server& pg = SamplePostgres();
    TPostgresDialect d;
    TvtClientRows rows = SamplePostgresRows(pg);
    CheckCorpusSequences(d.Provider, kSQL92Statements, &rows);
}

}  // namespace
