// The corpus files of Access expressions, conditions and statements
// (corpus/*.sql): every entry is read or refused exactly as its reviewed
// rejections file says, and every text read is written by the three builders
// and read back to the same text and the same tree.

#include <gtest/gtest.h>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectGolden.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"

namespace {

const std::string kCorpus = TW_SOURCE_DIR "/tests/querybuilder/dialects/access/corpus/";

struct CorpusFile {
    const char* Name;
    TvtParseEntry Entry;
};
const CorpusFile kFiles[] = {{"expressions", TvtParseEntry::Expression},
                             {"conditions", TvtParseEntry::Condition},
                             {"statements", TvtParseEntry::SelectStatement}};

TEST(ACCESSCorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtMSAccessSyntaxProvider provider;
    for (const CorpusFile& f : kFiles) {
        SCOPED_TRACE(f.Name);
        const TvtCorpusResult r =
            CheckCorpus(provider, kCorpus + f.Name + ".sql", kCorpus + f.Name + ".rejected", f.Entry);
        EXPECT_GE(r.Accepted.size(), 30u);
    }
}

}  // namespace
