#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectGolden.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

namespace {

const std::string kCorpus = TW_SOURCE_DIR "/tests/querybuilder/dialects/sql92/corpus/";

TEST(SQL92Corpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtSQL92SyntaxProvider provider;
    const struct {
        const char* Name;
        TvtParseEntry Entry;
    } files[] = {{"expressions", TvtParseEntry::Expression},
                 {"conditions", TvtParseEntry::Condition},
                 {"statements", TvtParseEntry::SelectStatement}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        CheckCorpus(provider, kCorpus + f.Name + ".sql", kCorpus + f.Name + ".rejected", f.Entry);
    }
}

}  // namespace
