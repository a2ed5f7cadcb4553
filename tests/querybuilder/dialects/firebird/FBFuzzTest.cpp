#include <gtest/gtest.h>

#include <string>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"

namespace {

// Random bytes and runs of the dialect's words (the version-gated forms,
// PLAN's, x'...' and '@', unterminated forms among them) through every entry
// at each version: read and written back, or refused with a position.
TEST(FBFuzz, AnyInputIsReadOrRejected) {
    for (TvtFirebirdVersion v : {svFirebird1, svFirebird2_5}) {
        SCOPED_TRACE(static_cast<int>(v));
        TvtFirebirdSyntaxProvider provider;
        provider.SetServerVersion(v);
        FuzzDialect(provider,
                    {"with", "recursive", "case", "when", "then", "else", "end", "iif", "extract", "year",
                     "substring", "for", "similar", "to", "escape", "is", "distinct", "nulls", "first", "last",
                     "skip", "plan", "join", "sort", "merge", "natural", "index", "order", "date", "x'", "x'41'",
                     "@", "@p", "current_date", "containing", "starting", "singular", "'", "\"", "/*", ";;"},
                    2000);
    }
}

}  // namespace
