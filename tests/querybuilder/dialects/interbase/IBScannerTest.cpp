// The InterBase scanner: each text's tokens (kinds and texts as written),
// the keyword run and the words outside it, and the comment forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/interbase/IBScan.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

using namespace interbase;

namespace {

TEST(IBScanner, TokenTable) {
    TvtIBSyntaxProvider provider;
    // Bad input becomes an ibNoSymbol token holding the text consumed, and scanning goes on after
    // it: "1e+x" gives "1e+" and then the name x. Spaces decide several rows: "t.*" ends in one
    // ibDotStar but "t. *" in a dot and a star, and a second space after {d breaks the escape into
    // three tokens. The hex prefix counts only at the start of a number, so "00x1" is the integer
    // 00 and the name x1.
    const struct {
        std::string Input;
        std::vector<TvtScannedToken> Tokens;  // the end token left out
        // On by default, so that a row may leave it out. With it off, "--" is two minus signs and
        // the text after it is scanned, as the last row shows.
        bool Comments = true;
    } cases[] = {
        {"SELECT select Select Select1", {{ibSELECT, "SELECT"}, {ibSELECT, "select"}, {ibSELECT, "Select"},
                                          {ibIdentifier, "Select1"}}},
        {"first skip true FALSE rdb$db_key", {{ibFIRST, "first"}, {ibSKIP, "skip"}, {ibTRUE, "true"},
                                              {ibFALSE, "FALSE"}, {ibRDB_DB_KEY, "rdb$db_key"}}},
        {"1. .5 1.e5 1.5E-3", {{ibReal, "1."}, {ibReal, ".5"}, {ibReal, "1.e5"}, {ibReal, "1.5E-3"}}},
        {"1..", {{ibReal, "1."}, {ibDot, "."}}},
        {"1e", {{ibNoSymbol, "1e"}}},
        {"1e+x", {{ibNoSymbol, "1e+"}, {ibIdentifier, "x"}}},
        {"0x1F 0X1f", {{ibHexNumber, "0x1F"}, {ibHexNumber, "0X1f"}}},
        {"0x", {{ibNoSymbol, "0x"}}},
        {"00x1", {{ibInteger, "00"}, {ibIdentifier, "x1"}}},
        {"t.* t. *", {{ibIdentifier, "t"}, {ibDotStar, ".*"}, {ibIdentifier, "t"}, {ibDot, "."}, {ibStar, "*"}}},
        {"'it''s' ''", {{ibString, "'it''s'"}, {ibString, "''"}}},
        {"'abc", {{ibNoSymbol, "'abc"}}},
        {"\"a\"\"b\" \"open", {{ibQuotedIdentifier, "\"a\"\"b\""}, {ibNoSymbol, "\"open"}}},
        {"_a a$b_1", {{ibNoSymbol, "_"}, {ibIdentifier, "a"}, {ibIdentifier, "a$b_1"}}},
        {"tablé", {{ibIdentifier, "tabl"}, {ibNoSymbol, "é"}}},
        {"a!b != ! =", {{ibIdentifier, "a"}, {ibNoSymbol, "!"}, {ibIdentifier, "b"}, {ibBangEq, "!="},
                        {ibNoSymbol, "!"}, {ibEq, "="}}},
        {"!< !> <> <= >= < >", {{ibBangLt, "!<"}, {ibBangGt, "!>"}, {ibNe, "<>"}, {ibLe, "<="}, {ibGe, ">="},
                                {ibLt, "<"}, {ibGt, ">"}}},
        {"x||y x|y", {{ibIdentifier, "x"}, {ibConcat, "||"}, {ibIdentifier, "y"}, {ibIdentifier, "x"},
                      {ibNoSymbol, "|"}, {ibIdentifier, "y"}}},
        {"a-b ~?: ; , ( ) + * /", {{ibIdentifier, "a"}, {ibMinus, "-"}, {ibIdentifier, "b"}, {ibTilde, "~"},
                                   {ibQuestion, "?"}, {ibColon, ":"}, {ibSemicolon, ";"}, {ibComma, ","},
                                   {ibLParen, "("}, {ibRParen, ")"}, {ibPlus, "+"}, {ibStar, "*"},
                                   {ibSlash, "/"}}},
        {"@x #", {{ibNoSymbol, "@"}, {ibIdentifier, "x"}, {ibNoSymbol, "#"}}},
        {"x'0A'", {{ibIdentifier, "x"}, {ibString, "'0A'"}}},
        {"{d '2001-01-31'} { ts N'2001-01-31 10:00:00' } {t'10:00'}",
         {{ibDateTimeEscape, "{d '2001-01-31'}"}, {ibDateTimeEscape, "{ ts N'2001-01-31 10:00:00' }"},
          {ibDateTimeEscape, "{t'10:00'}"}}},
        {"{d  '2001-01-31'}", {{ibNoSymbol, "{d "}, {ibString, "'2001-01-31'"}, {ibNoSymbol, "}"}}},
        {"'two\nlines'", {{ibString, "'two\nlines'"}}},
        {"a--b\nc", {{ibIdentifier, "a"}, {ibIdentifier, "c"}}},
        // Block comments do not nest, as on the server.
        {"/* a /* b */ WHERE a = 1", {{ibWHERE, "WHERE"}, {ibIdentifier, "a"}, {ibEq, "="}, {ibInteger, "1"}}},
        {"/* a */ */", {{ibStar, "*"}, {ibSlash, "/"}}},
        // An unterminated comment is bad input at its start, not an empty rest.
        {"a /* open", {{ibIdentifier, "a"}, {ibNoSymbol, "/* open"}}},
        {"-- x", {{ibMinus, "-"}, {ibMinus, "-"}, {ibIdentifier, "x"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        std::vector<TvtScannedToken> expected = c.Tokens;
        // The scan returns the end token that the rows omit, so it is added to a copy before
        // comparing.
        expected.push_back({ibEOF, "EOF"});
        EXPECT_EQ(ShowTokens(ScanTokens(provider, c.Input, c.Comments)), ShowTokens(expected));
    }
}

// Every keyword of the run has its kind, in order from 8; the four outside
// it theirs; a keyword matches in any case.
TEST(IBScanner, KeywordKinds) {
    TvtIBSyntaxProvider provider;
    for (int i = 0; i < kRunKeywordCount; ++i) {
        std::string upper = RunKeywords[i];
        // std::toupper is undefined for a negative char other than EOF, hence the passage through
        // unsigned char.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::vector<TvtScannedToken> t = ScanTokens(provider, upper);
        // The word and the end token. ASSERT stops the test before t[0] is read from a list of the
        // wrong size; a word cut in two would give three tokens.
        ASSERT_EQ(t.size(), 2u) << upper;
        // This holds only while RunKeywords and the token kinds list the words in the same order:
        // a word inserted in one alone shifts the later ones by one and fails from there on.
        EXPECT_EQ(t[0].Kind, ibACTION + i) << upper;
    }
    // Fixed numbers catch what the loop cannot: a word added to both the table and the kinds ahead
    // of these two keeps the loop passing but moves 287 and 227.
    EXPECT_EQ(ibYEARDAY, 287);
    EXPECT_EQ(ibSELECT, 227);
    EXPECT_EQ(ScanTokens(provider, "SiNgUlAr")[0].Kind, ibSINGULAR);
    // Firebird's words are names here.
    for (const char* word : {"case", "iif", "nulls", "similar", "substring", "cross", "rows", "bigint"})
        EXPECT_EQ(ScanTokens(provider, word)[0].Kind, ibIdentifier) << word;
}

}  // namespace
