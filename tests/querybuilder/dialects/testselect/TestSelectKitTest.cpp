// The test SELECT dialect (testkit/querybuilder/core/TestSelectDialect.h)
// through the dialect kit, as every dialect's tests are: a golden table, its
// corpus read or refused as reviewed and written back, python3-sqlglot and
// node-sql-parser reading our texts as SQLite's, python3's sqlite3 returning
// the same rows over the sample database, and fuzzing.

#include <gtest/gtest.h>

#include "querybuilder/core/TestSelectDialect.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/testselect/corpus",
                               {{"expressions", TvtParseEntry::Expression},
                                {"conditions", TvtParseEntry::Condition},
                                {"statements", TvtParseEntry::SelectStatement}}};

// SQLite's names ignore letter case, as the sample database's do.
struct Provider : TestSelectSyntaxProvider {
    Provider() { SetIdentCaseSens(icsNonSensitive); }
};

constexpr auto S = TvtParseEntry::SelectStatement;
constexpr auto E = TvtParseEntry::Expression;
constexpr auto C = TvtParseEntry::Condition;

TEST(TestSelectGolden, StatementsExpressionsAndConditions) {
    Provider provider;
    CheckGoldenTable(provider, {
        Accept("select a from t", "Select a From t", "", S),
        Accept("select distinct a, count(*) from t group by a", "Select Distinct a, Count(*) From t Group By a", "", S),
        Accept("a + b * c", "a + b * c", "", E),
        Accept("a between 1 and 2", "a Between 1 And 2", "", C),
        Reject("select a from", "EOF", S),
        Reject("a +", "EOF", E),
    });
}

TEST(TestSelectCorpus, EveryEntryReadOrRefusedAsReviewed) {
    Provider provider;
    EXPECT_GE(CheckCorpus(provider, kCorpus).size(), 60u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(TestSelectCorpus, TheComponentGivesBackWhatItReads) {
    Provider provider;
    CheckCorpusComponent(provider, kCorpus);
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(TestSelectCorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    Provider provider;
    CheckCorpusEdits(provider, kCorpus);
}

TEST(TestSelectCorpus, SqlglotReadsOurTextsAsTheOriginals) {
    Provider provider;
    CheckCorpusPeer(kCorpus, CheckCorpus(provider, kCorpus), SqlglotPeer("sqlite"));
}

TEST(TestSelectCorpus, NodeSqlParserReadsOurTextsAsTheOriginals) {
    Provider provider;
    CheckCorpusPeer(kCorpus, CheckCorpus(provider, kCorpus), NodeSqlParserPeer("sqlite"));
}

TEST(TestSelectCorpus, SqliteReturnsTheSameRowsForOurStatements) {
    Provider provider;
    const std::vector<TvtReadText> texts = CheckCorpus(provider, kCorpus);
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusRows(kCorpus, texts, sqlite);
}

// And the texts the designer's edits write of them.
TEST(TestSelectCorpus, SqliteReturnsTheSameRowsForTheDesignersEdits) {
    Provider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusEditRows(kCorpus, CheckCorpusEdits(provider, kCorpus), sqlite);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on SQLite.
TEST(TestSelectCorpus, SequencesOfGesturesGiveTheRowsMeant) {
    Provider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusSequences(provider, kCorpus, &sqlite);
}

TEST(TestSelectFuzz, AnyInputIsReadOrRefused) {
    Provider provider;
    FuzzDialect(provider, {"except", "intersect", "cross", "full", "with", "unique", "true", "false", "||"}, 2000);
}

}  // namespace
