// The corpus files of SQL-92 expressions, conditions and statements
// (corpus/*.sql) through the dialect kit: every entry is read or refused
// exactly as its reviewed rejections file says and written back by the three
// builders to a text that reads the same; the two peer parsers,
// python3-sqlglot (read as postgres) and node-sql-parser (PostgreSQL), read
// our text into the tree they give for the original wherever they read the
// original at all (corpus/<peer>.unread lists where they do not); and
// python3's sqlite3 returns the same rows for the statements it runs over
// the sample database (corpus/sqlite.ran lists which).

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/sql92/corpus",
                               {{"expressions", TvtParseEntry::Expression},
                                {"conditions", TvtParseEntry::Condition},
                                {"statements", TvtParseEntry::SelectStatement}}};

TEST(SQL92Corpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtSQL92SyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, kCorpus).size(), 200u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(SQL92Corpus, TheComponentGivesBackWhatItReads) {
    TvtSQL92SyntaxProvider provider;
    CheckCorpusComponent(provider, kCorpus);
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(SQL92Corpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtSQL92SyntaxProvider provider;
    CheckCorpusEdits(provider, kCorpus);
}

TEST(SQL92Corpus, SqlglotReadsOurTextsAsTheOriginals) {
    TvtSQL92SyntaxProvider provider;
    CheckCorpusPeer(kCorpus, CheckCorpus(provider, kCorpus), SqlglotPeer("postgres"));
}

TEST(SQL92Corpus, NodeSqlParserReadsOurTextsAsTheOriginals) {
    TvtSQL92SyntaxProvider provider;
    CheckCorpusPeer(kCorpus, CheckCorpus(provider, kCorpus), NodeSqlParserPeer("postgresql"));
}

TEST(SQL92Corpus, SqliteReturnsTheSameRowsForOurStatements) {
    TvtSQL92SyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckCorpus(provider, kCorpus);
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusRows(kCorpus, texts, sqlite);
}

// And the texts the designer's edits write of them.
TEST(SQL92Corpus, SqliteReturnsTheSameRowsForTheDesignersEdits) {
    TvtSQL92SyntaxProvider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusEditRows(kCorpus, CheckCorpusEdits(provider, kCorpus), sqlite);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on SQLite.
TEST(SQL92Corpus, SequencesOfGesturesGiveTheRowsMeant) {
    TvtSQL92SyntaxProvider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusSequences(provider, kCorpus, &sqlite);
}

}  // namespace
