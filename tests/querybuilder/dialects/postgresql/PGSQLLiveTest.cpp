// PostgreSQL 15 decides (a private server on a Unix socket, started once for
// the program; the cases skip without it): our statements return the rows of
// the originals over the fixture, and our texts of the server's own view
// bodies the rows of those bodies over the live catalog; the column loader,
// through [PostgreSQL Unicode] and the real ODBC metadata provider, gives
// each column's type, size, precision and scale, nullability, key and
// comment as pg_attribute holds them.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "PGSQLTestKit.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"
#include "support/LiveServers.h"
#include "support/TestSupport.h"

namespace {

using namespace pgsqltestkit;

constexpr const char* kDatabase = "corpus";

class PGSQLLive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        liveservers::Server& pg = liveservers::PostgreSQL();
        if (!pg.Available) return;
        pg.Client("CREATE DATABASE corpus");
        pg.Client(testsupport::ReadFile(CorpusDir() + "/fixture.sql"), kDatabase);
    }
    void SetUp() override {
        liveservers::Server& pg = liveservers::PostgreSQL();
        if (!pg.Available) GTEST_SKIP() << pg.Reason;
    }
};

// psql's CSV after its header line; statements that create a table are not
// run (the second text would find the table there).
TvtClientRows Psql() {
    return TvtClientRows("postgresql",
                         [](const std::string& sql) {
                             std::string upper = sql;
                             for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                             if (upper.find(" INTO ") != std::string::npos || upper.find("\nINTO ") != std::string::npos)
                                 throw Exception("not run: it creates a table");
                             return liveservers::PostgreSQL().Client(sql, kDatabase);
                         },
                         1);
}

// NULLs, duplicate rows, quotes and backslashes in the fixture's texts.
TEST_F(PGSQLLive, OurStatementsReturnTheSameRows) {
    TvtPGSQLSyntaxProvider provider;
    TvtClientRows psql = Psql();
    CheckCorpusRows(Corpus(), CheckCorpus(provider, Corpus()), psql);
}

// The bodies whose rows change from one run to the next (the sessions, the
// locks, the statistics and the clock) are compared by whether they run.
bool Changing(const std::string& name) {
    for (const char* word : {"pg_stat", "pg_locks", "activity", "pg_prepared", "pg_backend", "pg_shmem", "pg_cursors",
                             "pg_file_settings", "pg_replication", "pg_settings", "pg_timezone", "pg_hba", "pg_ident",
                             "pg_ls", "pg_config", "pg_available"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

TEST_F(PGSQLLive, OurTextsOfTheServerViewsReturnTheSameRows) {
    const std::vector<TvtPgView> views = ServerViews();
    if (views.empty()) GTEST_SKIP() << "postgresql-15's view scripts or libpg_query are not installed";
    TvtPGSQLSyntaxProvider provider;
    std::vector<TvtRowsCase> cases;
    // information_schema's bodies name its own domains and functions unqualified.
    const std::string prefix = "SET search_path = information_schema, pg_catalog;\n";
    for (const TvtReadText& t : CheckServerViews(provider, views)) {
        const std::string from = t.Name.rfind("information_schema", 0) == 0 ? prefix : std::string();
        if (Changing(t.Name)) {
            EXPECT_NO_THROW(liveservers::PostgreSQL().Client(from + t.Fast, kDatabase)) << t.Name << ": " << t.Fast;
            continue;
        }
        cases.push_back({t.Name, from + t.Original, {from + t.Fast, from + t.Formatted}});
    }
    TvtClientRows psql = Psql();
    const std::vector<std::string> ran = CheckSameRows(psql, cases);
    EXPECT_EQ(ran.size(), cases.size()) << "the server runs every view body it created";
}
}  // namespace
