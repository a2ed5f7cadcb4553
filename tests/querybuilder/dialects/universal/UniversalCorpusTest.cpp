// The universal dialect over the corpus files of the SQL-92 and SQL Server
// dialects and over its own (corpus/*.sql: backquoted and bracketed names,
// '||', '@' parameters, a condition as a call's first argument): every entry
// is read or refused as its universal reviewed list says and written back by
// the three builders to a text that reads the same. The SQL-92 files are
// written with the PostgreSQL descriptor current, the SQL Server files with
// the SQL Server one, its own files with MySQL's (backquotes, which both
// peers read as SQLite). The peer parsers read our text into the tree they
// give for the original wherever they read the original (python3-sqlglot as
// postgres, tsql or sqlite, node-sql-parser as PostgreSQL, TransactSQL or
// SQLite), and python3's sqlite3 returns the same rows over the sample
// database wherever it runs the original.

#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const std::vector<TvtCorpusFile> kFiles = {{"expressions", TvtParseEntry::Expression},
                                           {"conditions", TvtParseEntry::Condition},
                                           {"statements", TvtParseEntry::SelectStatement}};
const TvtDialectCorpus kSQL92{TW_SOURCE_DIR "/tests/querybuilder/dialects/sql92/corpus", kFiles, false, "universal"};
// GO ends no batch for the universal dialect: it reads the word as a name.
const TvtDialectCorpus kMSSQL{TW_SOURCE_DIR "/tests/querybuilder/dialects/mssql/corpus", kFiles, false, "universal"};
const TvtDialectCorpus kOwn{TW_SOURCE_DIR "/tests/querybuilder/dialects/universal/corpus", kFiles};

// A provider whose current descriptor is the server's, as after a load.
struct Provider : TvtUniversalSyntaxProvider {
    explicit Provider(TvtUniversalSyntaxServerType server) {
        TvtBaseSQLContext context;
        AutoDetectServer = false;
        SetPreferredServer(server);
        ChooseCurrentDescriptor(context);
    }
};

const struct {
    const char* Name;
    const TvtDialectCorpus& Corpus;
    TvtUniversalSyntaxServerType Server;
    const char* Sqlglot;
    const char* NodeSqlParser;
    size_t Read;  // the entries read
} kCorpora[] = {{"SQL-92", kSQL92, ustPostgreSQL, "postgres", "postgresql", 253},
                {"SQL Server", kMSSQL, ustMSSQL, "tsql", "transactsql", 133},
                {"universal", kOwn, ustMySQL, "sqlite", "sqlite", 44}};

TEST(UniversalCorpus, EveryEntryReadOrRefusedAsReviewed) {
    for (const auto& c : kCorpora) {
        SCOPED_TRACE(c.Name);
        Provider provider(c.Server);
        EXPECT_EQ(CheckCorpus(provider, c.Corpus).size(), c.Read);
    }
}

// Each statement of the three corpora through the query builder component:
// kept asleep as reviewed, or given back meaning what it read.
TEST(UniversalCorpus, TheComponentGivesBackWhatItReads) {
    for (const auto& c : kCorpora) {
        SCOPED_TRACE(c.Name);
        Provider provider(c.Server);
        CheckCorpusComponent(provider, c.Corpus);
    }
}

// Each statement of the three corpora, opened with a catalog of its own
// sources and edited in the grid one gesture at a time, still means what it
// read.
TEST(UniversalCorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    for (const auto& c : kCorpora) {
        SCOPED_TRACE(c.Name);
        Provider provider(c.Server);
        CheckCorpusEdits(provider, c.Corpus);
    }
}

TEST(UniversalCorpus, SqlglotReadsOurTextsAsTheOriginals) {
    for (const auto& c : kCorpora) {
        SCOPED_TRACE(c.Name);
        Provider provider(c.Server);
        CheckCorpusPeer(c.Corpus, CheckCorpus(provider, c.Corpus), SqlglotPeer(c.Sqlglot));
    }
}

TEST(UniversalCorpus, NodeSqlParserReadsOurTextsAsTheOriginals) {
    for (const auto& c : kCorpora) {
        SCOPED_TRACE(c.Name);
        Provider provider(c.Server);
        CheckCorpusPeer(c.Corpus, CheckCorpus(provider, c.Corpus), NodeSqlParserPeer(c.NodeSqlParser));
    }
}

TEST(UniversalCorpus, SqliteReturnsTheSameRowsForOurStatements) {
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    for (const auto& c : kCorpora) {
        SCOPED_TRACE(c.Name);
        Provider provider(c.Server);
        CheckCorpusRows(c.Corpus, CheckCorpus(provider, c.Corpus), sqlite);
    }
}

// And the texts the designer's edits write of them.
TEST(UniversalCorpus, SqliteReturnsTheSameRowsForTheDesignersEdits) {
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    for (const auto& c : kCorpora) {
        SCOPED_TRACE(c.Name);
        Provider provider(c.Server);
        CheckCorpusEditRows(c.Corpus, CheckCorpusEdits(provider, c.Corpus), sqlite);
    }
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on SQLite.
TEST(UniversalCorpus, SequencesOfGesturesGiveTheRowsMeant) {
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    for (const auto& c : kCorpora) {
        SCOPED_TRACE(c.Name);
        Provider provider(c.Server);
        CheckCorpusSequences(provider, c.Corpus, &sqlite);
    }
}

}  // namespace
