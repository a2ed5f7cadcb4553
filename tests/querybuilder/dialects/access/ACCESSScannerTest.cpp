/*
 * Feeds short texts to the Access scanner and compares the tokens with tables written by hand.
 * Scan runs a text through a fresh scanner and copies the tokens out, and Show turns such a list
 * into one string, so that whole lists are compared and printed at once. The test of unclosed
 * comments reads the scanner directly, because it needs the column that the copies leave out. The
 * numbering test scans nothing: it ties the keyword table and the token constants to fixed
 * numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "querybuilder/dialects/access/ACCESSScan.h"

using namespace jetsql;

namespace {

// A copy of the two token fields the tables compare. It owns its text, so it stays valid after the
// scanner is gone.
struct Tok {
    int Kind;
    std::string Text;
};

// The comment switch is set before ScanText, which does all the scanning. The loop copies the end
// token too, so an expected list has to finish with acEOF and the text "EOF".
std::vector<Tok> Scan(const std::string& text, bool comments = true) {
    auto s = TvtBaseScanner::Create<ACCESSScanner>();
    s->ScanComments = comments;
    s->ScanText(text);
    std::vector<Tok> out;
    for (int i = 0; i < s->GetTokenCount(); ++i) out.push_back({s->GetToken(i).Kind, s->GetToken(i).Text});
    return out;
}

// Kinds appear as numbers: a stray "#b" reads "330:#b ". Two lists give the same string only if
// kinds, texts and order agree.
std::string Show(const std::vector<Tok>& toks) {
    std::string s;
    for (const Tok& t : toks) s += std::to_string(t.Kind) + ":" + t.Text + " ";
    return s;
}

TEST(ACCESSScanner, TokenTable) {
    // The scanner takes the longest token it can and starts again right after it: "12abc" is 12
    // and abc, and "end-execute" is end-exec and ute. An attempt that fails midway becomes one
    // acNoSymbol holding what was read, as "1e+" or "end-" before the 1. A literal left open takes
    // the whole rest of its text. Operators go by the same rule, so "<=" is one token but "=<" is
    // two.
    const struct {
        std::string Input;
        std::vector<Tok> Tokens;  // the end token left out
    } cases[] = {
        {"SELECT [a]]b] FROM t", {{acSELECT, "SELECT"}, {acBracketedIdentifier, "[a]]b]"}, {acFROM, "FROM"},
                                  {acIdentifier, "t"}}},
        {"[two\nlines]", {{acBracketedIdentifier, "[two\nlines]"}}},
        {"'it''s' \"say \"\"hi\"\"\"", {{acString, "'it''s'"}, {acString, "\"say \"\"hi\"\"\""}}},
        {"#1/2/2003# ## a#b", {{acDateLiteral, "#1/2/2003#"}, {acDateLiteral, "##"}, {acIdentifier, "a"},
                               {acNoSymbol, "#b"}}},
        {"#1/2/2003", {{acNoSymbol, "#1/2/2003"}}},
        {"'open \"x\"", {{acNoSymbol, "'open \"x\""}}},
        {"[open", {{acNoSymbol, "[open"}}},
        {"1.5 .5 1e5 1.e5 1.5E-3", {{acReal, "1.5"}, {acReal, ".5"}, {acReal, "1e5"}, {acReal, "1.e5"},
                                    {acReal, "1.5E-3"}}},
        {"1.", {{acNoSymbol, "1."}}},
        {"1e", {{acNoSymbol, "1e"}}},
        {"1e+", {{acNoSymbol, "1e+"}}},
        {"12abc 007", {{acInteger, "12"}, {acIdentifier, "abc"}, {acInteger, "007"}}},
        {"0x1F 0X1f", {{acHexNumber, "0x1F"}, {acHexNumber, "0X1f"}}},
        {"0x", {{acNoSymbol, "0x"}}},
        {"00x1", {{acInteger, "00"}, {acIdentifier, "x1"}}},
        {"end-exec END-EXEC", {{acEND_EXEC, "end-exec"}, {acEND_EXEC, "END-EXEC"}}},
        {"end-execute", {{acEND_EXEC, "end-exec"}, {acIdentifier, "ute"}}},
        {"end-1", {{acNoSymbol, "end-"}, {acInteger, "1"}}},
        {"end-exe", {{acNoSymbol, "end-exe"}}},
        {"end ending en e endx", {{acEND, "end"}, {acIdentifier, "ending"}, {acIdentifier, "en"},
                                  {acIdentifier, "e"}, {acIdentifier, "endx"}}},
        {"? : @ ?p_1 @[my var] :cust", {{acQuestionParameter, "?"}, {acColonParameter, ":"}, {acAtParameter, "@"},
                                        {acQuestionParameter, "?p_1"}, {acAtParameter, "@[my var]"},
                                        {acColonParameter, ":cust"}}},
        {"a:b", {{acIdentifier, "a"}, {acColonParameter, ":b"}}},
        {"a!b t.* t. *", {{acIdentifier, "a"}, {acBang, "!"}, {acIdentifier, "b"}, {acIdentifier, "t"},
                          {acDotStar, ".*"}, {acIdentifier, "t"}, {acDot, "."}, {acStar, "*"}}},
        {"x~y ~ _a", {{acIdentifier, "x~y"}, {acIdentifier, "~"}, {acIdentifier, "_a"}}},
        {"$x", {{acNoSymbol, "$"}, {acIdentifier, "x"}}},
        {"5 % 2 | 1", {{acInteger, "5"}, {acNoSymbol, "%"}, {acInteger, "2"}, {acNoSymbol, "|"}, {acInteger, "1"}}},
        {"5 mod 2", {{acInteger, "5"}, {acMOD, "mod"}, {acInteger, "2"}}},
        {"of only index oleobject", {{acIdentifier, "of"}, {acIdentifier, "only"}, {acIdentifier, "index"},
                                     {acIdentifier, "oleobject"}}},
        {"ofoleobject distinctrow Inindex", {{acOFOLEOBJECT, "ofoleobject"}, {acDISTINCTROW, "distinctrow"},
                                             {acININDEX, "Inindex"}}},
        {"a<>b a<=b a>=b < > a=<b", {{acIdentifier, "a"}, {acNe, "<>"}, {acIdentifier, "b"}, {acIdentifier, "a"},
                                     {acLe, "<="}, {acIdentifier, "b"}, {acIdentifier, "a"}, {acGe, ">="},
                                     {acIdentifier, "b"}, {acLt, "<"}, {acGt, ">"}, {acIdentifier, "a"},
                                     {acEq, "="}, {acLt, "<"}, {acIdentifier, "b"}}},
        {";,()=*+-&/\\^", {{acSemicolon, ";"}, {acComma, ","}, {acLParen, "("}, {acRParen, ")"}, {acEq, "="},
                           {acStar, "*"}, {acPlus, "+"}, {acMinus, "-"}, {acAmp, "&"}, {acSlash, "/"},
                           {acBackslash, "\\"}, {acCaret, "^"}}},
        {"] ` { }", {{acNoSymbol, "]"}, {acNoSymbol, "`"}, {acNoSymbol, "{"}, {acNoSymbol, "}"}}},
        {"Select sElEcT Yes ZONE Absolute", {{acSELECT, "Select"}, {acSELECT, "sElEcT"}, {acYES, "Yes"},
                                             {acZONE, "ZONE"}, {acABSOLUTE, "Absolute"}}},
        // Block comments do not nest: the first closer ends one.
        {"/* a /* b */ c", {{acIdentifier, "c"}}},
        {"x /** a **/ y /*/ z */ w", {{acIdentifier, "x"}, {acIdentifier, "y"}, {acIdentifier, "w"}}},
        {"a--b\nc", {{acIdentifier, "a"}, {acIdentifier, "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        // The table is const, so the end token is added to a copy. That keeps it out of every row.
        std::vector<Tok> want = c.Tokens;
        want.push_back({acEOF, "EOF"});
        EXPECT_EQ(Show(Scan(c.Input)), Show(want));
    }
}

TEST(ACCESSScanner, CommentsOffGiveTheSymbols) {
    // With comments off the two dashes are not joined to anything: they come out as two separate
    // minus tokens, and the text after them is still scanned.
    EXPECT_EQ(Show(Scan("a--b", false)), Show({{acIdentifier, "a"}, {acMinus, "-"}, {acMinus, "-"},
                                               {acIdentifier, "b"}, {acEOF, "EOF"}}));
}

// An unclosed block comment is bad input at its opening, never a shorter
// text: "WHERE x = 1 /* AND y = 2" must not read as "WHERE x = 1".
TEST(ACCESSScanner, UnterminatedCommentIsAnErrorAtItsStart) {
    for (const std::string text : {"x = 1 /* AND y = 2", "x = 1 /* a /* b"}) {
        auto s = TvtBaseScanner::Create<ACCESSScanner>();
        s->ScanText(text);
        // The five tokens are x, =, 1, the bad rest and the end token, so the rest is at index 3.
        // The check must be an ASSERT, as GetToken(3) below relies on it.
        ASSERT_EQ(s->GetTokenCount(), 5) << text;
        EXPECT_EQ(s->GetToken(3).Kind, acNoSymbol);
        // Columns count from 1 and string positions from 0, so the opening at column 7 is
        // substr(6).
        EXPECT_EQ(s->GetToken(3).Col, 7);
        EXPECT_EQ(s->GetToken(3).Text, text.substr(6));
    }
}

// The numbering is part of the dialect: kinds 11-19 the aggregates, 20-304
// the list without 110 (END-EXEC), five keywords among the symbols.
TEST(ACCESSScanner, KeywordNumbering) {
    // Starting at 10 makes 11, the first aggregate, the first number expected.
    int previous = 10;
    // 293 is the 9 aggregates from 11 to 19 plus the 285 numbers from 20 to 304, less the one left
    // out.
    for (int i = 0; i < 293; ++i) {
        // After END at 109 the next number would be 110, which belongs to END-EXEC and is not in
        // this table, so 111 is expected there.
        const int want = previous + 1 == acEND_EXEC ? previous + 2 : previous + 1;
        EXPECT_EQ(Keywords[i].Kind, want) << Keywords[i].Text;
        // The next step is measured from the number found, not the one wanted, so a single gap is
        // not reported again for all the keywords after it.
        previous = Keywords[i].Kind;
    }
    EXPECT_EQ(previous, 304);
    // The loop sees only the table. These pairs also fix the constants by name, including the two
    // on either side of the gap and those above 304, which the table does not reach.
    const std::pair<int, int> fixed[] = {{acAVG, 11},     {acVARP, 19},        {acABSOLUTE, 20}, {acEND, 109},
                                         {acESCAPE, 111}, {acININDEX, 148},    {acOFOLEOBJECT, 202},
                                         {acONONLY, 203}, {acORORDER, 206},    {acZONE, 304},    {acORDER, 306},
                                         {acDISTINCTROW, 310}, {acON, 313},    {acOR, 314},      {acMOD, 327},
                                         {acNoSymbol, 330}};
    for (const auto& [kind, number] : fixed) EXPECT_EQ(kind, number);
}

}  // namespace
