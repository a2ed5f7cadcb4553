/*
 * Runs short texts through the SQL-92 scanner and compares the tokens with expected ones written
 * by hand. Bad input raises nothing: it becomes a sqNoSymbol token holding the text read so far,
 * and scanning goes on after it. Blanks and closed comments leave no token, and the stream ends
 * with sqEOF. Most cases go through a provider by way of Scan; the last two tests create
 * SQL92Scanner directly, to read token positions and to try each entry of the keyword table.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

using namespace sql92;

namespace {

using Tok = TvtScannedToken;

// With comments false, comment openings are scanned as ordinary symbols. The tokens are returned
// by value, so they outlive the provider made here.
std::vector<Tok> Scan(const std::string& text, bool comments = true) {
    TvtSQL92SyntaxProvider provider;
    return ScanTokens(provider, text, comments);
}

// Many rows fix where one token stops and the next begins. In "end--x" the first dash is already
// taken by "end-", so the second is a minus and no comment starts; in "end --x" the blank ends the
// keyword, and the rest is a comment. A number may end in its point, as "1." does, but "1e" and
// "0x" without digits after the letter are bad input as a whole, while "12abc" splits into 12 and
// abc.
TEST(SQL92Scanner, TokenTable) {
    const struct {
        std::string Input;
        std::vector<Tok> Tokens;  // the end token left out
    } cases[] = {
        {"SELECT \"a\"\"b\" FROM t", {{sqSELECT, "SELECT"}, {sqQuotedIdentifier, "\"a\"\"b\""}, {sqFROM, "FROM"},
                                      {sqIdentifier, "t"}}},
        {"[a]", {{sqNoSymbol, "["}, {sqIdentifier, "a"}, {sqNoSymbol, "]"}}},
        {"a||b a|b", {{sqIdentifier, "a"}, {sqConcat, "||"}, {sqIdentifier, "b"}, {sqIdentifier, "a"},
                      {sqNoSymbol, "|"}, {sqIdentifier, "b"}}},
        // END-EXEC: one token once "end-" goes on with "exec"; what stops
        // short is bad input, and scanning goes on where it stopped.
        {"END-EXEC end-exec", {{sqEND_EXEC, "END-EXEC"}, {sqEND_EXEC, "end-exec"}}},
        {"end-execute", {{sqEND_EXEC, "end-exec"}, {sqIdentifier, "ute"}}},
        {"end-x", {{sqNoSymbol, "end-"}, {sqIdentifier, "x"}}},
        {"end-exe", {{sqNoSymbol, "end-exe"}}},
        {"end--x", {{sqNoSymbol, "end-"}, {sqMinus, "-"}, {sqIdentifier, "x"}}},
        {"end --x", {{sqEND, "end"}}},
        {"END - 1", {{sqEND, "END"}, {sqMinus, "-"}, {sqInteger, "1"}}},
        {"endx en e end", {{sqIdentifier, "endx"}, {sqIdentifier, "en"}, {sqIdentifier, "e"}, {sqEND, "end"}}},
        {"else exists e1", {{sqELSE, "else"}, {sqEXISTS, "exists"}, {sqIdentifier, "e1"}}},
        {"#t $x a$b @p :p", {{sqNoSymbol, "#"}, {sqIdentifier, "t"}, {sqIdentifier, "$x"}, {sqIdentifier, "a$b"},
                             {sqNoSymbol, "@"}, {sqIdentifier, "p"}, {sqColon, ":"}, {sqIdentifier, "p"}}},
        {"~ ~x", {{sqTILDE, "~"}, {sqIdentifier, "~x"}}},
        {"x.* .5e-3 1e 1. 1.e5", {{sqIdentifier, "x"}, {sqDotStar, ".*"}, {sqReal, ".5e-3"}, {sqNoSymbol, "1e"},
                                  {sqReal, "1."}, {sqReal, "1.e5"}}},
        {"0x1F 0x 12abc", {{sqHexNumber, "0x1F"}, {sqNoSymbol, "0x"}, {sqInteger, "12"}, {sqIdentifier, "abc"}}},
        // National, hexadecimal and bit strings; the letters before anything else begin names.
        {"{d '2001-01-01'} N'x' X'1F' b'01' nx 'y'", {{sqDateTimeEscape, "{d '2001-01-01'}"}, {sqString, "N'x'"},
                                                     {sqHexNumber, "X'1F'"}, {sqHexNumber, "b'01'"},
                                                     {sqIdentifier, "nx"}, {sqString, "'y'"}}},
        {"'it''s' 'open", {{sqString, "'it''s'"}, {sqNoSymbol, "'open"}}},
        {"\"open", {{sqNoSymbol, "\"open"}}},
        {"<> != <= !> < >= !< > ! =", {{sqNe, "<>"}, {sqBangEq, "!="}, {sqLe, "<="}, {sqBangGt, "!>"}, {sqLt, "<"},
                                       {sqGe, ">="}, {sqBangLt, "!<"}, {sqGt, ">"}, {sqNoSymbol, "!"}, {sqEq, "="}}},
        {";,()*=+-/%?:", {{sqSemicolon, ";"}, {sqComma, ","}, {sqLParen, "("}, {sqRParen, ")"}, {sqStar, "*"},
                          {sqEq, "="}, {sqPlus, "+"}, {sqMinus, "-"}, {sqSlash, "/"}, {sqPercent, "%"},
                          {sqQuestion, "?"}, {sqColon, ":"}}},
        {"& ^ \\ ` }", {{sqNoSymbol, "&"}, {sqNoSymbol, "^"}, {sqNoSymbol, "\\"}, {sqNoSymbol, "`"},
                        {sqNoSymbol, "}"}}},
        {"Count sum TRUE timezone_hour Zone", {{sqCOUNT, "Count"}, {sqSUM, "sum"}, {sqTRUE, "TRUE"},
                                               {sqTIMEZONE_HOUR, "timezone_hour"}, {sqZONE, "Zone"}}},
        // Block comments do not nest: the first */ closes.
        {"/* a /* b */ c */", {{sqIdentifier, "c"}, {sqStar, "*"}, {sqSlash, "/"}}},
        {"x /** a **/ y -- z\nw", {{sqIdentifier, "x"}, {sqIdentifier, "y"}, {sqIdentifier, "w"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        std::vector<Tok> want = c.Tokens;
        // Added here for all rows, so a row also fails when the scanner gives extra tokens after
        // its last one.
        want.push_back({sqEOF, "EOF"});
        EXPECT_EQ(ShowTokens(Scan(c.Input)), ShowTokens(want));
    }
}

TEST(SQL92Scanner, CommentsOffGiveTheSymbols) {
    // With comments on, the same text would give only a and the end token, as "--" runs to the end
    // of the line.
    EXPECT_EQ(ShowTokens(Scan("a--b", false)),
              ShowTokens({{sqIdentifier, "a"}, {sqMinus, "-"}, {sqMinus, "-"}, {sqIdentifier, "b"}, {sqEOF, "EOF"}}));
}

// An open block comment is bad input at its opening, not an empty rest.
TEST(SQL92Scanner, UnterminatedCommentIsAnErrorAtItsStart) {
    auto s = TvtBaseScanner::Create<SQL92Scanner>();
    s->ScanText("a\n  /* open");
    // The three are a, the open comment and the end token. The count is asserted first because the
    // lines below index into the tokens.
    ASSERT_EQ(s->GetTokenCount(), 3);
    EXPECT_EQ(s->GetToken(1).Kind, sqNoSymbol);
    EXPECT_EQ(s->GetToken(1).Line, 2);
    EXPECT_EQ(s->GetToken(1).Col, 3);
    EXPECT_EQ(s->GetToken(1).Text, "/* open");
}

// 227 keywords: the five aggregates, the reserved words in alphabetical order
// from 15 to 236 around END-EXEC (87), and '~' among the symbols.
TEST(SQL92Scanner, KeywordTable) {
    // Sets drop repeats, so a kind or a text used by two different entries makes one of the sizes
    // below fall short of the other.
    std::set<int> kinds;
    std::set<std::string> texts;
    for (const KeywordEntry& k : Keywords) {
        kinds.insert(k.Kind);
        texts.insert(k.Text);
        auto s = TvtBaseScanner::Create<SQL92Scanner>();
        std::string upper = k.Text;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF. '~' comes through unchanged.
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        s->ScanText(upper);
        EXPECT_EQ(s->GetToken(0).Kind, k.Kind) << k.Text;
    }
    EXPECT_EQ(kinds.size(), 227u);
    EXPECT_EQ(texts.size(), 227u);
    // From 10 to 236 there are 227 numbers. END-EXEC is not in the table, which leaves 226, and
    // '~', whose kind lies outside this range, brings the total back to 227.
    for (int k = 10; k <= 236; ++k) EXPECT_EQ(kinds.count(k), k == sqEND_EXEC ? 0u : 1u) << k;
    EXPECT_TRUE(kinds.count(sqTILDE));
    // These fixed numbers catch an enumerator added or removed in between, which would shift the
    // ones after it. With sqEND at 86 and sqESCAPE at 88, only 87 is left for END-EXEC.
    EXPECT_EQ(sqABSOLUTE, 15);
    EXPECT_EQ(sqEND, 86);
    EXPECT_EQ(sqESCAPE, 88);
    EXPECT_EQ(sqSELECT, 188);
}

}  // namespace
