// The Firebird scanner: x'...' strings, '@', Firebird's keyword kinds, and
// the InterBase forms with Firebird's numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/firebird/FBScan.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"

using namespace firebird;

namespace {

TEST(FBScanner, TokenTable) {
    TvtFirebirdSyntaxProvider provider;
    const struct {
        std::string Input;
        std::vector<TvtScannedToken> Tokens;  // the end token left out
    } cases[] = {
        {"x'0A' X'0a' x'' X'zz'", {{fbHexString, "x'0A'"}, {fbHexString, "X'0a'"}, {fbHexString, "x''"},
                                   {fbHexString, "X'zz'"}}},
        {"x xy x 'a' 0x1F 'x'", {{fbIdentifier, "x"}, {fbIdentifier, "xy"}, {fbIdentifier, "x"}, {fbString, "'a'"},
                                 {fbHexNumber, "0x1F"}, {fbString, "'x'"}}},
        {"x'open", {{fbNoSymbol, "x'open"}}},
        {"@x @1", {{fbAt, "@"}, {fbIdentifier, "x"}, {fbAt, "@"}, {fbInteger, "1"}}},
        {"select first substring similar bigint nulls last skip iif", {{fbSELECT, "select"}, {fbFIRST, "first"},
          {fbSUBSTRING, "substring"}, {fbSIMILAR, "similar"}, {fbBIGINT, "bigint"}, {fbNULLS, "nulls"},
          {fbLAST, "last"}, {fbSKIP, "skip"}, {fbIIF, "iif"}}},
        {"a!<b != ~ || .* .", {{fbIdentifier, "a"}, {fbBangLt, "!<"}, {fbIdentifier, "b"}, {fbBangEq, "!="},
                               {fbTilde, "~"}, {fbConcat, "||"}, {fbDotStar, ".*"}, {fbDot, "."}}},
        {"/* a /* b */ WHERE", {{fbWHERE, "WHERE"}}},
        {"a /* open", {{fbIdentifier, "a"}, {fbNoSymbol, "/* open"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        std::vector<TvtScannedToken> expected = c.Tokens;
        // The scan ends with an end token whose text is "EOF", added here once for all rows.
        expected.push_back({fbEOF, "EOF"});
        EXPECT_EQ(ShowTokens(ScanTokens(provider, c.Input)), ShowTokens(expected));
    }
}

// InterBase's run one kind higher, Firebird's own words from 289 and the
// words outside both runs.
TEST(FBScanner, KeywordKinds) {
    TvtFirebirdSyntaxProvider provider;
    // The position in RunKeywords gives the kind, so the array and the enumerators from fbACTION
    // on must keep the same order.
    for (int i = 0; i < interbase::kRunKeywordCount; ++i)
        EXPECT_EQ(ScanTokens(provider, interbase::RunKeywords[i])[0].Kind, fbACTION + i) << interbase::RunKeywords[i];
    // Twenty words take the kinds 289 to 308, the last being 289 + 19.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ScanTokens(provider, OwnKeywords[i])[0].Kind, 289 + i) << OwnKeywords[i];
    // The first loop counts from fbACTION and would not notice the whole run moving; this fixed
    // number does.
    EXPECT_EQ(fbSELECT, 228);
    // These kinds have gaps, such as 317 and 333, so each word is listed with its number.
    const struct {
        const char* Word;
        int Kind;
    } outside[] = {{"nulls", 313}, {"first", 314}, {"last", 315}, {"skip", 316}, {"true", 318}, {"false", 319},
                   {"similar", 320}, {"timezone_hour", 330}, {"timezone_minute", 331}, {"iif", 332},
                   {"substring", 334}};
    for (const auto& o : outside) EXPECT_EQ(ScanTokens(provider, o.Word)[0].Kind, o.Kind) << o.Word;
}

}  // namespace
