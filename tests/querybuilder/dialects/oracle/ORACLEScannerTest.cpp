// The Oracle scanner: the tokens (kind and text) of texts that show each
// token form, the parameters, national strings, names of any alphabet and
// the symbols between the keywords; the keyword table.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/oracle/ORACLEScan.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"

using namespace oracle;

namespace {

using Tok = TvtScannedToken;

// Runs the Oracle scanner over short texts and compares each token's kind and text with a table,
// then checks the keyword table against the kind numbers. Scan makes a new provider for each call,
// so no state passes between texts. Its flag says whether comments are recognised; when they are,
// they leave no token. Both sides go through ShowTokens before they are compared, so a failure
// prints the two lists. The scan ends with an orEOF token, which the expected lists have to
// include.
std::vector<Tok> Scan(const std::string& text, bool comments = true) {
    TvtOracleSyntaxProvider provider;
    return ScanTokens(provider, text, comments);
}

TEST(ORACLEScanner, TokenTable) {
    // A token keeps the text as typed, so "select" and "Select" share a kind and differ in text.
    // Where no form fits, the piece comes out as orNoSymbol and the scan goes on: "#a" gives "#"
    // and then the name a.
    const struct {
        // Some signs may stand inside a name but not begin it: "emp#1" is one name, while "$y" is
        // two tokens. The tilde may do both, so "a~=b" reads as "a~", "=", "b". An n starts a
        // national string only with the quote right after it: "nx'a'" is a name and a plain
        // string.
        std::string Input;
        // Numbers show where a token stops: "1." and ".5" are reals, "12abc" splits into 12 and
        // abc, and "1e" and "0x", which lack their digits, are orNoSymbol. ":=" is no token of its
        // own: the colon becomes a parameter without a name and "=" follows.
        std::vector<Tok> Tokens;  // the end token left out
    } cases[] = {
        {"SELECT select Select", {{orSELECT, "SELECT"}, {orSELECT, "select"}, {orSELECT, "Select"}}},
        {"emp#1 a$b x_1 a~b ~x", {{orIdentifier, "emp#1"}, {orIdentifier, "a$b"}, {orIdentifier, "x_1"},
                                  {orIdentifier, "a~b"}, {orIdentifier, "~x"}}},
        {"#a _x $y %z", {{orNoSymbol, "#"}, {orIdentifier, "a"}, {orNoSymbol, "_"}, {orIdentifier, "x"},
                         {orNoSymbol, "$"}, {orIdentifier, "y"}, {orNoSymbol, "%"}, {orIdentifier, "z"}}},
        {"Größe 東京 имя", {{orIdentifier, "Größe"}, {orIdentifier, "東京"}, {orIdentifier, "имя"}}},
        {"n'abc' N'abc' n nx nx'a' number", {{orNationalString, "n'abc'"}, {orNationalString, "N'abc'"},
                                             {orIdentifier, "n"}, {orIdentifier, "nx"}, {orIdentifier, "nx"},
                                             {orString, "'a'"}, {orNUMBER, "number"}}},
        {":1 :name :\"q x\" : ?x ? &v &\"v\"", {{orColonParameter, ":1"}, {orColonParameter, ":name"},
                                              {orColonParameter, ":\"q x\""}, {orColonParameter, ":"},
                                              {orQuestionParameter, "?x"}, {orQuestionParameter, "?"},
                                              {orAmpersandParameter, "&v"}, {orAmpersandParameter, "&\"v\""}}},
        {"a:=b", {{orIdentifier, "a"}, {orColonParameter, ":"}, {orEq, "="}, {orIdentifier, "b"}}},
        {"emp@link [1] a/b", {{orIdentifier, "emp"}, {orAt, "@"}, {orIdentifier, "link"}, {orLBracket, "["},
                              {orInteger, "1"}, {orRBracket, "]"}, {orIdentifier, "a"}, {orSlash, "/"},
                              {orIdentifier, "b"}}},
        {"x^=y a~=b", {{orIdentifier, "x"}, {orNoSymbol, "^"}, {orEq, "="}, {orIdentifier, "y"}, {orIdentifier, "a~"},
                       {orEq, "="}, {orIdentifier, "b"}}},
        {"1. .5 1e 0x1F t.* 1.5e3 0x 12abc", {{orReal, "1."}, {orReal, ".5"}, {orNoSymbol, "1e"},
                                               {orHexNumber, "0x1F"}, {orIdentifier, "t"}, {orDotStar, ".*"},
                                               {orReal, "1.5e3"}, {orNoSymbol, "0x"}, {orInteger, "12"},
                                               {orIdentifier, "abc"}}},
        {"'it''s' \"a\"\"b\" 'abc", {{orString, "'it''s'"}, {orQuotedIdentifier, "\"a\"\"b\""},
                                     {orNoSymbol, "'abc"}}},
        {"{d '2001-01-31'} {ts N'2001-01-31 10:00:00'}", {{orDateTimeEscape, "{d '2001-01-31'}"},
                                                          {orDateTimeEscape, "{ts N'2001-01-31 10:00:00'}"}}},
        {"'a\nb'", {{orString, "'a\nb'"}}},
        {"<> != <= !> < >= !< > ! = || | ; / , ( ) + - * . @",
         {{orNe, "<>"}, {orBangEq, "!="}, {orLe, "<="}, {orBangGt, "!>"}, {orLt, "<"}, {orGe, ">="},
          {orBangLt, "!<"}, {orGt, ">"}, {orNoSymbol, "!"}, {orEq, "="}, {orConcat, "||"}, {orNoSymbol, "|"},
          {orSemicolon, ";"}, {orSlash, "/"}, {orComma, ","}, {orLParen, "("}, {orRParen, ")"}, {orPlus, "+"},
          {orMinus, "-"}, {orStar, "*"}, {orDot, "."}, {orAt, "@"}}},
        {"\\ ^ ` }", {{orNoSymbol, "\\"}, {orNoSymbol, "^"}, {orNoSymbol, "`"}, {orNoSymbol, "}"}}},
        {"rownum Sequental SEQUENTIAL long_raw timezone_hour",
         {{orROWNUM, "rownum"}, {orSEQUENTIAL, "Sequental"}, {orSEQUENTIAL, "SEQUENTIAL"}, {orLONG_RAW, "long_raw"},
          {orTIMEZONE_HOUR, "timezone_hour"}}},
        // Block comments do not nest, as on the server: the first */ closes.
        {"/* a /* b */ c */ x", {{orIdentifier, "c"}, {orStar, "*"}, {orSlash, "/"}, {orIdentifier, "x"}}},
        {"a--b\nc /** d **/ e", {{orIdentifier, "a"}, {orIdentifier, "c"}, {orIdentifier, "e"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        // The table is const, so the end token is added to a copy.
        std::vector<Tok> want = c.Tokens;
        want.push_back({orEOF, "EOF"});
        EXPECT_EQ(ShowTokens(Scan(c.Input)), ShowTokens(want));
    }
}

TEST(ORACLEScanner, CommentsOffGiveTheSymbols) {
    // With comments off the two dashes are two minus signs and b is scanned. With comments on they
    // swallow the rest of the line, as the last row of the table above shows.
    EXPECT_EQ(ShowTokens(Scan("a--b", false)),
              ShowTokens({{orIdentifier, "a"}, {orMinus, "-"}, {orMinus, "-"}, {orIdentifier, "b"}, {orEOF, "EOF"}}));
}

// 243 keywords in seven runs from 12 to 269; the symbols take the kinds
// between the runs. Each matches in any case; SEQUENTIAL is the second
// spelling of the list's "sequental".
TEST(ORACLEScanner, KeywordTable) {
    // Sets keep each value once, so the two sizes below count different kinds and different
    // spellings. Both being 243 means that no keyword shares its kind with another.
    std::set<int> kinds;
    std::set<std::string> texts;
    for (const KeywordEntry& k : Keywords) {
        kinds.insert(k.Kind);
        texts.insert(k.Text);
        std::string upper = k.Text;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        // Only the first token matters. A keyword that the scanner missed would come out here as
        // another kind, such as orIdentifier.
        EXPECT_EQ(Scan(upper).front().Kind, k.Kind) << k.Text;
    }
    EXPECT_EQ(kinds.size(), 243u);
    EXPECT_EQ(texts.size(), 243u);
    const std::set<int> symbols = {orSemicolon, orSlash, orComma,  orLParen, orRParen, orEq,    orLBracket, orRBracket,
                                   orPlus,      orMinus, orConcat, orStar,   orDotStar, orDot, orAt};
    // Each number must belong to a keyword or a symbol and not to both: a gap gives 0, a clash 2.
    // The sum fits: 12 to 269 are 258 numbers, for 243 keywords and 15 symbols.
    for (int k = 12; k <= 269; ++k) EXPECT_EQ(kinds.count(k) + symbols.count(k), 1u) << k;
    // The loop above would still pass if two kinds changed places. These fixed numbers, spread
    // over the range, catch a shift and show roughly where it begins.
    EXPECT_EQ(orSELECT, 102);
    EXPECT_EQ(orSIBLINGS, 134);
    EXPECT_EQ(orREFERENCE, 150);
    EXPECT_EQ(orEXTRACT, 173);
    EXPECT_EQ(orREAD, 215);
    EXPECT_EQ(orROWNUM, 233);
    EXPECT_EQ(orXMLDATA, 269);
    EXPECT_EQ(orNoSymbol, 278);
    // The second spelling is kept in a table of its own, outside the 243, and must give the same
    // kind as the first.
    EXPECT_EQ(KeywordSpellings[0].Kind, orSEQUENTIAL);
}

}  // namespace
