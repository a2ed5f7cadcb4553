// The corpus files of Oracle expressions, conditions and statements
// (corpus/*.sql) through the dialect kit: every entry is read or refused
// exactly as its reviewed rejections file says and written back by the three
// builders to a text that reads the same.

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/oracle/corpus",
                               {{"statements", TvtParseEntry::SelectStatement}}};

TEST(ORACLECorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtOracleSyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, kCorpus).size(), 80u);
}

}  // namespace
