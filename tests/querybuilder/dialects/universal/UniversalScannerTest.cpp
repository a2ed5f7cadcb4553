// The universal scanner: its tokens, kinds and keyword table, and the bad
// input it turns into no-symbol tokens.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/universal/UNIVERSALScan.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

using namespace universal;

namespace {

using Tok = TvtScannedToken;

std::vector<Tok> Scan(const std::string& text, bool comments = true) {
    TvtUniversalSyntaxProvider provider;
    return ScanTokens(provider, text, comments);
}

TEST(UniversalScanner, TokenTable) {
    const struct {
        std::string Input;
        std::vector<Tok> Tokens;  // the end token left out
    } cases[] = {
        // The three quoted forms, whatever the server; a doubled closing
        // quote stays inside, the delimiters stay in the text.
        {"[a]]b] \"a\"\"b\" `a``b`", {{unBracketedIdentifier, "[a]]b]"}, {unQuotedIdentifier, "\"a\"\"b\""},
                                       {unBackquotedIdentifier, "`a``b`"}}},
        {"[a\nb] `x\ny`", {{unBracketedIdentifier, "[a\nb]"}, {unBackquotedIdentifier, "`x\ny`"}}},
        {"[a", {{unNoSymbol, "[a"}}},
        {"`open", {{unNoSymbol, "`open"}}},
        {"\"open", {{unNoSymbol, "\"open"}}},
        {"'it''s' 'open", {{unString, "'it''s'"}, {unNoSymbol, "'open"}}},
        // '?', ':' and '@' are symbols; a name after them is its own token.
        {"@p @@x ?3 :p :1", {{unAt, "@"}, {unIdentifier, "p"}, {unAt, "@"}, {unAt, "@"}, {unIdentifier, "x"},
                             {unQuestion, "?"}, {unInteger, "3"}, {unColon, ":"}, {unIdentifier, "p"},
                             {unColon, ":"}, {unInteger, "1"}}},
        // '#', '$' and '@' go on a name; only '#' starts one.
        {"a@b #t a#b x$ $x", {{unIdentifier, "a@b"}, {unIdentifier, "#t"}, {unIdentifier, "a#b"},
                              {unIdentifier, "x$"}, {unNoSymbol, "$"}, {unIdentifier, "x"}}},
        {"a||b a|b a&b", {{unIdentifier, "a"}, {unConcat, "||"}, {unIdentifier, "b"}, {unIdentifier, "a"},
                          {unNoSymbol, "|"}, {unIdentifier, "b"}, {unIdentifier, "a"}, {unNoSymbol, "&"},
                          {unIdentifier, "b"}}},
        {"~ ~x", {{unTILDE, "~"}, {unIdentifier, "~x"}}},
        {"end-exec", {{unEND, "end"}, {unMinus, "-"}, {unIdentifier, "exec"}}},
        // National, hexadecimal and bit strings; the letters before anything else begin names.
        {"N'x' X'1F' b'01' nx 'y' {ts '2001-01-01 00:00:00'}",
         {{unString, "N'x'"}, {unHexNumber, "X'1F'"}, {unHexNumber, "b'01'"}, {unIdentifier, "nx"}, {unString, "'y'"},
          {unDateTimeEscape, "{ts '2001-01-01 00:00:00'}"}}},
        {"x.* 0x1f 0x 12end .5e-3", {{unIdentifier, "x"}, {unDotStar, ".*"}, {unHexNumber, "0x1f"},
                                     {unNoSymbol, "0x"}, {unNoSymbol, "12e"}, {unIdentifier, "nd"},
                                     {unReal, ".5e-3"}}},
        {"<> != <= !> < >= !< > ! =", {{unNe, "<>"}, {unBangEq, "!="}, {unLe, "<="}, {unBangGt, "!>"}, {unLt, "<"},
                                       {unGe, ">="}, {unBangLt, "!<"}, {unGt, ">"}, {unNoSymbol, "!"}, {unEq, "="}}},
        {";,()*=+-/%.", {{unSemicolon, ";"}, {unComma, ","}, {unLParen, "("}, {unRParen, ")"}, {unStar, "*"},
                         {unEq, "="}, {unPlus, "+"}, {unMinus, "-"}, {unSlash, "/"}, {unPercent, "%"},
                         {unDot, "."}}},
        {"^ \\ ] }", {{unNoSymbol, "^"}, {unNoSymbol, "\\"}, {unNoSymbol, "]"}, {unNoSymbol, "}"}}},
        {"Count TRUE microsecond table user", {{unCOUNT, "Count"}, {unTRUE, "TRUE"}, {unMICROSECOND, "microsecond"},
                                               {unIdentifier, "table"}, {unIdentifier, "user"}}},
        // Block comments do not nest: the first */ closes; **/ closes too.
        {"/* a /* b */ c */", {{unIdentifier, "c"}, {unStar, "*"}, {unSlash, "/"}}},
        {"x /** a **/ y -- z\nw", {{unIdentifier, "x"}, {unIdentifier, "y"}, {unIdentifier, "w"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        std::vector<Tok> want = c.Tokens;
        want.push_back({unEOF, "EOF"});
        EXPECT_EQ(ShowTokens(Scan(c.Input)), ShowTokens(want));
    }
}

TEST(UniversalScanner, CommentsOffGiveTheSymbols) {
    EXPECT_EQ(ShowTokens(Scan("a--b /**/", false)),
              ShowTokens({{unIdentifier, "a"}, {unMinus, "-"}, {unMinus, "-"}, {unIdentifier, "b"}, {unSlash, "/"},
                          {unStar, "*"}, {unStar, "*"}, {unSlash, "/"}, {unEOF, "EOF"}}));
}

// An open block comment is bad input at its opening, not an empty rest of
// the text: read as the end, it would drop what follows it unseen.
TEST(UniversalScanner, UnterminatedCommentIsAnErrorAtItsStart) {
    EXPECT_EQ(ShowTokens(Scan("a\n  /* open")),
              ShowTokens({{unIdentifier, "a"}, {unNoSymbol, "/* open"}, {unEOF, "EOF"}}));
}

// 100 keywords from 12 to 125 around the symbols' kinds, in the grammar's
// order; "~" among them.
TEST(UniversalScanner, KeywordTable) {
    std::set<int> kinds;
    std::set<std::string> texts;
    for (const KeywordEntry& k : Keywords) {
        kinds.insert(k.Kind);
        texts.insert(k.Text);
        std::string upper = k.Text;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Scan(upper).front().Kind, k.Kind) << k.Text;
    }
    EXPECT_EQ(kinds.size(), 100u);
    EXPECT_EQ(texts.size(), 100u);
    const std::set<int> symbols = {20, 29, 30, 36, 37, 38, 60, 61, 62, 63, 64, 66, 67, 68};
    for (int k = 12; k <= 125; ++k) EXPECT_EQ(kinds.count(k), symbols.count(k) ? 0u : 1u) << k;
    const std::pair<int, int> anchors[] = {{unAVG, 12}, {unIN, 19}, {unORDER, 21}, {unALL, 28}, {unWHERE, 31},
                                           {unGROUP, 35}, {unAS, 39}, {unANY, 59}, {unTILDE, 65}, {unYEAR, 69},
                                           {unCASE, 74}, {unINT, 79}, {unCAST, 104}, {unSYSTEM_USER, 125}};
    for (const auto& [kind, number] : anchors) EXPECT_EQ(kind, number);
}

}  // namespace
