// The corpus files of DB2 statements (forms Apache Derby runs too, and
// DB2-only forms) and expressions through the dialect kit: every entry is
// read or refused exactly as its reviewed rejections file says and written
// back by the three builders to a text that reads the same; node-sql-parser
// (db2) reads our text into the tree it gives for the original wherever it
// reads the original. Derby's rows are DB2DerbyTest's.

#include <gtest/gtest.h>

#include "DB2TestKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"

namespace {

using namespace db2testkit;

TEST(DB2Corpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtDB2SyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, Corpus()).size(), 100u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(DB2Corpus, TheComponentGivesBackWhatItReads) {
    TvtDB2SyntaxProvider provider;
    CheckCorpusComponent(provider, Corpus());
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(DB2Corpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtDB2SyntaxProvider provider;
    CheckCorpusEdits(provider, Corpus());
}

// Seeded sequences of gestures: a gesture refused leaves the text, every text
// written reads (the rows are the live test's).
TEST(DB2Corpus, SequencesOfGesturesWriteTextsThatRead) {
    TvtDB2SyntaxProvider provider;
    CheckCorpusSequences(provider, Corpus(), nullptr);
}

TEST(DB2Corpus, NodeSqlParserReadsOurTextsAsTheOriginals) {
    TvtDB2SyntaxProvider provider;
    CheckCorpusPeer(Corpus(), ForNodeSqlParser(provider, CheckCorpus(provider, Corpus())), NodeSqlParserPeer("db2"));
}

}  // namespace
