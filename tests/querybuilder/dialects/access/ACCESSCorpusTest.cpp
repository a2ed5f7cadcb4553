// The corpus files of Access expressions, conditions and statements
// (corpus/*.sql) through the dialect kit: every entry is read or refused
// exactly as its reviewed rejections file says and written back by the three
// builders to a text that reads the same; node-sql-parser (TransactSQL, the
// closest it has) reads our text into the tree it gives for the original
// wherever it reads the original (corpus/node-sql-parser.unread lists where
// not); and two databases return the same rows for the statements they run
// (corpus/<runner>.ran lists which): mdbtools' mdb-sql over the sample
// database written as an .mdb by our Jet writer (its SELECT [TOP n] columns
// FROM table [WHERE comparisons with AND, OR and NOT]), and python3's sqlite3
// over the sample database (the statements without Access's own forms).

#include <gtest/gtest.h>

#include "AccessSampleMdb.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/access/corpus",
                               {{"expressions", TvtParseEntry::Expression},
                                {"conditions", TvtParseEntry::Condition},
                                {"statements", TvtParseEntry::SelectStatement}}};

TEST(ACCESSCorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtMSAccessSyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, kCorpus).size(), 150u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(ACCESSCorpus, TheComponentGivesBackWhatItReads) {
    TvtMSAccessSyntaxProvider provider;
    CheckCorpusComponent(provider, kCorpus);
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(ACCESSCorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtMSAccessSyntaxProvider provider;
    CheckCorpusEdits(provider, kCorpus);
}

TEST(ACCESSCorpus, NodeSqlParserReadsOurTextsAsTheOriginals) {
    TvtMSAccessSyntaxProvider provider;
    CheckCorpusPeer(kCorpus, CheckCorpus(provider, kCorpus), NodeSqlParserPeer("transactsql"));
}

TEST(ACCESSCorpus, MdbSqlReturnsTheSameRowsForOurStatements) {
    TvtMSAccessSyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckCorpus(provider, kCorpus);
    testsupport::TempDir dir;
    TvtMdbSqlRows mdbSql(WriteSampleMdb(dir));
    CheckCorpusRows(kCorpus, texts, mdbSql);
}

TEST(ACCESSCorpus, SqliteReturnsTheSameRowsForOurStatements) {
    TvtMSAccessSyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckCorpus(provider, kCorpus);
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusRows(kCorpus, texts, sqlite);
}

// And the texts the designer's edits write of them.
TEST(ACCESSCorpus, SqliteReturnsTheSameRowsForTheDesignersEdits) {
    TvtMSAccessSyntaxProvider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusEditRows(kCorpus, CheckCorpusEdits(provider, kCorpus), sqlite);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on SQLite.
TEST(ACCESSCorpus, SequencesOfGesturesGiveTheRowsMeant) {
    TvtMSAccessSyntaxProvider provider;
    testsupport::TempDir dir;
    TvtSqliteRows sqlite(testsupport::BuildSampleDatabase(dir).path);
    CheckCorpusSequences(provider, kCorpus, &sqlite);
}

}  // namespace
