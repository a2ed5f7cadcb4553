// The Firebird corpus (corpus/statements.sql) and the InterBase corpus
// (../interbase/corpus) through the dialect kit, at Firebird 2.5: every entry
// read or refused as reviewed and written back by the three builders to a
// text that reads the same. No peer parser knows Firebird; Firebird 3
// (FBLiveTest.cpp) decides.

#include <gtest/gtest.h>

#include "FBCorpus.h"
#include "querybuilder/dialects/DialectKitComponent.h"

namespace {

TEST(FBCorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    EXPECT_GE(CheckCorpus(provider, kFirebirdCorpus).size(), 30u);
}

TEST(FBCorpus, TheInterBaseCorpusAsFirebirdReadsIt) {
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    EXPECT_GE(CheckCorpus(provider, kInterBaseCorpus).size(), 70u);
}

// Each statement of both corpora through the query builder component: kept
// asleep as reviewed, or given back meaning what it read.
TEST(FBCorpus, TheComponentGivesBackWhatItReads) {
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    CheckCorpusComponent(provider, kFirebirdCorpus);
    CheckCorpusComponent(provider, kInterBaseCorpus);
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(FBCorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    CheckCorpusEdits(provider, kFirebirdCorpus);
    CheckCorpusEdits(provider, kInterBaseCorpus);
}

// Seeded sequences of gestures: a gesture refused leaves the text, every text
// written reads (the rows are the live test's).
TEST(FBCorpus, SequencesOfGesturesWriteTextsThatRead) {
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    CheckCorpusSequences(provider, kFirebirdCorpus, nullptr);
}

}  // namespace
