// The InterBase corpus (corpus/*.sql) through the dialect kit: every entry
// is read or refused exactly as its reviewed rejections file says and
// written back by the three builders to a text that reads the same. No peer
// parser knows InterBase; Firebird 3 (embedded, IBLiveTest.cpp) decides the
// forms the two servers share.

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/interbase/corpus",
                               {{"statements", TvtParseEntry::SelectStatement}}};

TEST(IBCorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtIBSyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, kCorpus).size(), 70u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(IBCorpus, TheComponentGivesBackWhatItReads) {
    TvtIBSyntaxProvider provider;
    CheckCorpusComponent(provider, kCorpus);
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(IBCorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtIBSyntaxProvider provider;
    CheckCorpusEdits(provider, kCorpus);
}

// Seeded sequences of gestures: a gesture refused leaves the text, every text
// written reads (the rows are the live test's).
TEST(IBCorpus, SequencesOfGesturesWriteTextsThatRead) {
    TvtIBSyntaxProvider provider;
    CheckCorpusSequences(provider, kCorpus, nullptr);
}

}  // namespace
