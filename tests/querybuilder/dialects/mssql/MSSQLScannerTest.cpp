/*
 * Checks how SQL Server text is cut into tokens: the kind and exact text of each piece and, in two
 * tests, its place in the input. Scan goes through the provider and returns the whole token list,
 * so a surplus token fails a row just as a wrong one does. The position and open comment tests run
 * MSSQLScanner directly, because they need lines and columns. Input that forms no token does not
 * stop the scan; it comes back as msNoSymbol. The last test guards the keyword numbering.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

using namespace mssql;

namespace {

using Tok = TvtScannedToken;

// With comments off, the comment marks are no longer skipped but scanned as ordinary symbols.
std::vector<Tok> Scan(const std::string& text, bool comments = true) {
    TvtMSSQLSyntaxProvider provider;
    return ScanTokens(provider, text, comments);
}

TEST(MSSQLScanner, TokenTable) {
    // A bad piece keeps the text taken so far and scanning goes on behind it. 12end gives the bad
    // piece 12e, because e starts an exponent that gets no digits, and then nd; 12abc splits
    // cleanly into 12 and abc.
    const struct {
        // Tokens keep their text as typed: doubled quotes stay doubled, and sElEcT is msSELECT but
        // keeps its letters.
        std::string Input;
        // Blanks matter: N'x' is one token, N 'x' is two. One blank after the opening brace still
        // gives a date escape, two do not.
        std::vector<Tok> Tokens;  // the end token left out
    } cases[] = {
        {"SELECT [a]]b] FROM t", {{msSELECT, "SELECT"}, {msBracketedIdentifier, "[a]]b]"}, {msFROM, "FROM"},
                                  {msIdentifier, "t"}}},
        {"N'x' n'x'", {{msNationalString, "N'x'"}, {msNationalString, "n'x'"}}},
        {"N 'x'", {{msIdentifier, "N"}, {msString, "'x'"}}},
        {"'it''s'", {{msString, "'it''s'"}}},
        {"\"a\"\"b\"", {{msQuotedIdentifier, "\"a\"\"b\""}}},
        {"{ts '2008-01-01 10:00:00'}", {{msDateTimeEscape, "{ts '2008-01-01 10:00:00'}"}}},
        {"{d'2008-01-01'}", {{msDateTimeEscape, "{d'2008-01-01'}"}}},
        {"{ d N'2008-01-01' }", {{msDateTimeEscape, "{ d N'2008-01-01' }"}}},
        {"{  d '2008-01-01'}", {{msNoSymbol, "{ "}, {msIdentifier, "d"}, {msString, "'2008-01-01'"},
                                {msNoSymbol, "}"}}},
        {"0x1F 0X1f", {{msHexNumber, "0x1F"}, {msHexNumber, "0X1f"}}},
        {"0x", {{msNoSymbol, "0x"}}},
        {"0xG", {{msNoSymbol, "0x"}, {msIdentifier, "G"}}},
        {"1. .5 1e5 1.5E-3 1.e5", {{msReal, "1."}, {msReal, ".5"}, {msReal, "1e5"}, {msReal, "1.5E-3"},
                                   {msReal, "1.e5"}}},
        {"1e", {{msNoSymbol, "1e"}}},
        {"1e+", {{msNoSymbol, "1e+"}}},
        {"12abc", {{msInteger, "12"}, {msIdentifier, "abc"}}},
        {"12end", {{msNoSymbol, "12e"}, {msIdentifier, "nd"}}},
        {"@@rowcount @@version", {{msAtAt, "@@"}, {msROWCOUNT, "rowcount"}, {msAtAt, "@@"}, {msIdentifier, "version"}}},
        {"@a_b", {{msAtParameter, "@a"}, {msIdentifier, "_b"}}},
        {"@[my var] @ ?p :q ?", {{msAtParameter, "@[my var]"}, {msAtParameter, "@"}, {msQuestionParameter, "?p"},
                                 {msColonParameter, ":q"}, {msQuestionParameter, "?"}}},
        {"a@b #tmp x$1 ~x ~", {{msIdentifier, "a@b"}, {msIdentifier, "#tmp"}, {msIdentifier, "x$1"},
                               {msIdentifier, "~x"}, {msTILDE, "~"}}},
        {"$x", {{msNoSymbol, "$"}, {msIdentifier, "x"}}},
        {"a--b", {{msIdentifier, "a"}}},
        {"!= ! =", {{msBangEq, "!="}, {msNoSymbol, "!"}, {msEq, "="}}},
        {"<> <= >= !< !> < >", {{msNe, "<>"}, {msLe, "<="}, {msGe, ">="}, {msBangLt, "!<"}, {msBangGt, "!>"},
                                {msLt, "<"}, {msGt, ">"}}},
        {"a.* ;,()=*^|+-&/%", {{msIdentifier, "a"}, {msDotStar, ".*"}, {msSemicolon, ";"}, {msComma, ","},
                               {msLParen, "("}, {msRParen, ")"}, {msEq, "="}, {msStar, "*"}, {msCaret, "^"},
                               {msBar, "|"}, {msPlus, "+"}, {msMinus, "-"}, {msAmp, "&"}, {msSlash, "/"},
                               {msPercent, "%"}}},
        {"Select sElEcT f_version GO TIES True remote Numeric", {{msSELECT, "Select"}, {msSELECT, "sElEcT"},
                                                                {msF_VERSION, "f_version"}, {msGO, "GO"},
                                                                {msTIES, "TIES"}, {msTRUE, "True"},
                                                                {msREMOTE, "remote"}, {msNUMERIC, "Numeric"}}},
        {"x /* a /* nested */ still */ y", {{msIdentifier, "x"}, {msIdentifier, "y"}}},
        {"x /** a **/ y /*/ z */ w", {{msIdentifier, "x"}, {msIdentifier, "y"}, {msIdentifier, "w"}}},
        {"'abc", {{msNoSymbol, "'abc"}}},
        {"[abc", {{msNoSymbol, "[abc"}}},
        {"\\ ] ` }", {{msNoSymbol, "\\"}, {msNoSymbol, "]"}, {msNoSymbol, "`"}, {msNoSymbol, "}"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        std::vector<Tok> got = Scan(c.Input);
        std::vector<Tok> want = c.Tokens;
        // The scan closes with an end token; it is added here once so that the rows need not
        // repeat it.
        want.push_back({msEOF, "EOF"});
        EXPECT_EQ(ShowTokens(got), ShowTokens(want));
    }
}

TEST(MSSQLScanner, CommentsOffGiveTheSymbols) {
    EXPECT_EQ(ShowTokens(Scan("a--b", false)), ShowTokens({{msIdentifier, "a"}, {msMinus, "-"}, {msMinus, "-"},
                                               {msIdentifier, "b"}, {msEOF, "EOF"}}));
}

// An unclosed block comment is bad input at its opening, also when nested.
TEST(MSSQLScanner, UnterminatedCommentIsAnErrorAtItsStart) {
    for (const std::string text : {"a /* open", "a /* x /* y */ still open"}) {
        auto s = TvtBaseScanner::Create<MSSQLScanner>();
        s->ScanText(text);
        // Three tokens are a, the open comment with the rest of the text, and the end. In the
        // second text the only closing mark ends the inner comment, so the outer one stays open.
        ASSERT_EQ(s->GetTokenCount(), 3) << text;
        EXPECT_EQ(s->GetToken(1).Kind, msNoSymbol);
        // Columns count from 1: a is 1, the blank 2, the comment 3.
        EXPECT_EQ(s->GetToken(1).Col, 3);
        EXPECT_EQ(s->GetToken(1).Text.substr(0, 2), "/*");
    }
}

TEST(MSSQLScanner, PositionsAcrossLineBreaksAndComments) {
    auto s = TvtBaseScanner::Create<MSSQLScanner>();
    s->ScanText("a\r\nbc /* one\ntwo\nthree */ d");
    ASSERT_EQ(s->GetTokenCount(), 4);
    const TvtToken& b = s->GetToken(1);
    // Pos counts from 0 and includes both line break characters: a is 0, CR is 1, LF is 2, so bc
    // starts at 3. The pair still counts as a single line break.
    EXPECT_EQ(b.Pos, 3);
    EXPECT_EQ(b.Line, 2);
    EXPECT_EQ(b.Col, 1);
    const TvtToken& d = s->GetToken(2);
    EXPECT_EQ(d.Line, 4);
    EXPECT_EQ(d.Text, "d");
    EXPECT_EQ(d.Col, 10);
}

TEST(MSSQLScanner, KeywordTableIsNumberedAroundTheSymbols) {
    int count = 0;
    // The range also contains kinds that are no keywords, so its length would not do; each kind is
    // asked and counted as 0 or 1.
    for (int k = FirstKeywordKind; k <= LastKeywordKind; ++k) count += IsKeywordKind(k);
    EXPECT_EQ(count, 296);
    // The other direction: an entry of the table whose kind lies outside the keywords would not
    // show in the count.
    for (const KeywordEntry& k : Keywords) EXPECT_TRUE(IsKeywordKind(k.Kind)) << k.Text;
}

}  // namespace
