// Every dialect the program registers takes any input: random bytes and
// random runs of SQL words are either read through each entry (and written
// back to a text that reads the same) or refused with a syntax error at a
// position inside the text; never a crash, a hang or a half-built tree. A
// dialect added to RegisterAllDialects is fuzzed here without a line of its
// own (its own words are fuzzed in its test program).

#include <gtest/gtest.h>

#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/Dialects.h"

namespace {

TEST(AnyDialectFuzz, EveryRegisteredDialectReadsOrRefusesAnything) {
    RegisterAllDialects();
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    ASSERT_GT(list.GetCount(), 0);
    for (int d = 0; d < list.GetCount(); ++d) {
        SCOPED_TRACE(list.GetItem(d).Name);
        std::unique_ptr<TvtBaseSyntaxProvider> provider = list.GetItem(d).Create();
        FuzzDialect(*provider, {}, 1200);
    }
}

}  // namespace
