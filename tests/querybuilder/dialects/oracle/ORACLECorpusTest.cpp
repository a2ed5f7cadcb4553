// The corpus files of Oracle statements (corpus/*.sql) through the dialect
// kit: every entry is read or refused exactly as its reviewed rejections file
// says and written back by the three builders to a text that reads the same.
// No Oracle server runs here, so nothing lost is shown by peers and other
// databases: python3-sqlglot's Oracle tokenizer gives the same tokens for
// each original and our text of it (but for spelling), its Oracle parser
// reads our text into the tree it gives for the original wherever it reads
// plain SQL (corpus/<peer>.unread lists where not), and python3's sqlite3
// returns the same rows for the statements of the subset it shares with
// Oracle over the sample database (corpus/sqlite.ran lists which).
// PostgreSQL's rows are ORACLELiveTest's.

#include "ORACLECorpus.h"

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

TEST(ORACLECorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtOracleSyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, kOracleCorpus).size(), 80u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(ORACLECorpus, TheComponentGivesBackWhatItReads) {
    TvtOracleSyntaxProvider provider;
    CheckCorpusComponent(provider, kOracleCorpus);
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(ORACLECorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtOracleSyntaxProvider provider;
    CheckCorpusEdits(provider, kOracleCorpus);
}

TEST(ORACLECorpus, SqlglotTokenizerGivesOurTextsTheOriginalsTokens) {
    TvtOracleSyntaxProvider provider;
    const TvtPeer tokens = SqlglotTokensPeer("oracle");
    CheckCorpusPeer(kOracleCorpus, WithoutDiffering(CheckCorpus(provider, kOracleCorpus), tokens.Name), tokens);
}

TEST(ORACLECorpus, SqlglotReadsOurTextsAsTheOriginals) {
    TvtOracleSyntaxProvider provider;
    CheckCorpusPeer(kOracleCorpus, WithCapitalKeywords(provider, CheckCorpus(provider, kOracleCorpus)),
                    SqlglotPeer("oracle"));
}

TEST(ORACLECorpus, SqliteReturnsTheSameRowsForOurStatements) {
    TvtOracleSyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckCorpus(provider, kOracleCorpus);
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusRows(kOracleCorpus, texts, sqlite);
}

// And the texts the designer's edits write of them.
TEST(ORACLECorpus, SqliteReturnsTheSameRowsForTheDesignersEdits) {
    TvtOracleSyntaxProvider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusEditRows(kOracleCorpus, CheckCorpusEdits(provider, kOracleCorpus), sqlite);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on SQLite.
TEST(ORACLECorpus, SequencesOfGesturesGiveTheRowsMeant) {
    TvtOracleSyntaxProvider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusSequences(provider, kOracleCorpus, &sqlite);
}

}  // namespace
