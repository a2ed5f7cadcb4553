// The corpus files of T-SQL expressions, conditions and statements
// (corpus/*.sql) through the dialect kit: every entry is read or refused
// exactly as its reviewed rejections file says and written back by the three
// builders to a text that reads the same; the two peer parsers,
// python3-sqlglot (read as tsql) and node-sql-parser (TransactSQL), read our
// text into the tree they give for the original wherever they read the
// original at all (corpus/<peer>.unread lists where they do not); and
// python3's sqlite3 returns the same rows for the statements it runs over
// the sample database (corpus/sqlite.ran lists which).

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/mssql/corpus",
                               {{"expressions", TvtParseEntry::Expression},
                                {"conditions", TvtParseEntry::Condition},
                                {"statements", TvtParseEntry::SelectStatement}},
                               /*BatchSeparators=*/true};

TEST(MSSQLCorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtMSSQLSyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, kCorpus).size(), 170u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(MSSQLCorpus, TheComponentGivesBackWhatItReads) {
    TvtMSSQLSyntaxProvider provider;
    CheckCorpusComponent(provider, kCorpus);
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(MSSQLCorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtMSSQLSyntaxProvider provider;
    CheckCorpusEdits(provider, kCorpus);
}

TEST(MSSQLCorpus, SqlglotReadsOurTextsAsTheOriginals) {
    TvtMSSQLSyntaxProvider provider;
    CheckCorpusPeer(kCorpus, CheckCorpus(provider, kCorpus), SqlglotPeer("tsql"));
}

TEST(MSSQLCorpus, NodeSqlParserReadsOurTextsAsTheOriginals) {
    TvtMSSQLSyntaxProvider provider;
    CheckCorpusPeer(kCorpus, CheckCorpus(provider, kCorpus), NodeSqlParserPeer("transactsql"));
}

// The statements SQLite runs as they are (no TOP, INTO, COMPUTE, hints,
// FOR, OPTION, '=' aliases or derived-table column lists) over the sample
// database.
TEST(MSSQLCorpus, SqliteReturnsTheSameRowsForOurStatements) {
    TvtMSSQLSyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckCorpus(provider, kCorpus);
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusRows(kCorpus, texts, sqlite);
}

// And the texts the designer's edits write of them.
TEST(MSSQLCorpus, SqliteReturnsTheSameRowsForTheDesignersEdits) {
    TvtMSSQLSyntaxProvider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusEditRows(kCorpus, CheckCorpusEdits(provider, kCorpus), sqlite);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on SQLite.
TEST(MSSQLCorpus, SequencesOfGesturesGiveTheRowsMeant) {
    TvtMSSQLSyntaxProvider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusSequences(provider, kCorpus, &sqlite);
}

}  // namespace
