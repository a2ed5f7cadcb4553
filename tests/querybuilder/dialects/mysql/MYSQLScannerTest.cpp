// The two MySQL scanners: the token each text gives, comments as the server
// reads them ("-- " needs its blank, block comments do not nest, "/*!" text
// is statement text), literals with their prefix, backslash escapes, and the
// keyword numbering the grammar relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "querybuilder/dialects/mysql/MYSQLANSIScan.h"
#include "querybuilder/dialects/mysql/MYSQLScan.h"

using namespace mysql;

namespace {

// Each scanned token is copied out of the scanner, because the scanner is a local of Scan and is
// gone by the time the tokens are compared.
struct Tok {
    int Kind;
    std::string Text;
};

// Runs a fresh scanner of the chosen class over text and returns its whole token list, the end
// token included. Both switches are set before ScanText, since the tokens are already collected
// when that call returns; setting them later would not change this list. The defaults drop
// comments and blanks.
template <class Scanner = MYSQLScanner>
std::vector<Tok> Scan(const std::string& text, bool comments = true, bool skipBlanks = true) {
    auto s = TvtBaseScanner::Create<Scanner>();
    s->ScanComments = comments;
    s->SkipIgnored = skipBlanks;
    s->ScanText(text);
    std::vector<Tok> out;
    for (int i = 0; i < s->GetTokenCount(); ++i) out.push_back({s->GetToken(i).Kind, s->GetToken(i).Text});
    return out;
}

// Turns a token list into one string, so that a failed comparison prints both lists in full. Each
// token becomes kind, colon, text and a blank: SELECT gives "192:SELECT ". The kind is in the
// string, so the same text read as another kind still fails.
std::string Show(const std::vector<Tok>& toks) {
    std::string s;
    for (const Tok& t : toks) s += std::to_string(t.Kind) + ":" + t.Text + " ";
    return s;
}

struct ScanCase {
    std::string Input;
    std::vector<Tok> Tokens;  // the end token left out
};

// Checks each row with the plain or the ANSI-quotes scanner. The expectation is not fatal, so a
// failing row does not stop the later ones, and the trace adds the input to its message.
void CheckTable(const std::vector<ScanCase>& cases, bool ansi = false) {
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.Input);
        std::vector<Tok> want = c.Tokens;
        // Rows leave out the end token, so it is added here; comparing it too proves that nothing
        // follows the last listed token.
        want.push_back({myEOF, "EOF"});
        EXPECT_EQ(Show(ansi ? Scan<MYSQLANSIScanner>(c.Input) : Scan(c.Input)), Show(want));
    }
}

// Many rows pin where one token stops and the next begins. "1.2.3" is 1.2 and then .3, because a
// second point cannot join the number; "00x1" is 00 and x1, because a hex prefix is a single 0 and
// the x. A number broken off in its exponent, such as "1.5e-", is one bad token and is not cut
// back to 1.5. A tilde touching a letter or digit starts a name, while one standing alone is an
// operator.
TEST(MYSQLScanner, TokenTable) {
    // Bytes from 0x80 up belong to names, so the UTF-8 no-break space (C2 A0) does not part a from
    // b. The row with a zero byte passes its length of 3, as a string built from the bare literal
    // would end at that byte.
    CheckTable({
        {"SELECT select SeLeCt `select` f_version", {{mySELECT, "SELECT"}, {mySELECT, "select"}, {mySELECT, "SeLeCt"},
                                                     {myQuotedIdentifier, "`select`"}, {myF_VERSION, "f_version"}}},
        {"~ ~a ~1 $x a$b", {{myTILDE, "~"}, {myIdentifier, "~a"}, {myIdentifier, "~1"}, {myIdentifier, "$x"},
                            {myIdentifier, "a$b"}}},
        {"`a``b` `two\nlines`", {{myQuotedIdentifier, "`a``b`"}, {myQuotedIdentifier, "`two\nlines`"}}},
        {"'It''s' \"say \"\"hi\"\"\"", {{myString, "'It''s'"}, {myString, "\"say \"\"hi\"\"\""}}},
        {"0x1F 0X1f 0x 00x1", {{myHexNumber, "0x1F"}, {myHexNumber, "0X1f"}, {myNoSymbol, "0x"}, {myInteger, "00"},
                               {myIdentifier, "x1"}}},
        {"0xg", {{myNoSymbol, "0x"}, {myIdentifier, "g"}}},
        {"1abc 1e5 1.5e-3 .5 1. 1.2.3 t.5", {{myInteger, "1"}, {myIdentifier, "abc"}, {myReal, "1e5"},
                                             {myReal, "1.5e-3"}, {myReal, ".5"}, {myReal, "1."}, {myReal, "1.2"},
                                             {myReal, ".3"}, {myIdentifier, "t"}, {myReal, ".5"}}},
        {"1e", {{myNoSymbol, "1e"}}},
        {"1.5e-", {{myNoSymbol, "1.5e-"}}},
        {"? ?1 :name := @ @`my var`", {{myQuestionParameter, "?"}, {myQuestionParameter, "?1"},
                                       {myColonParameter, ":name"}, {myColonParameter, ":"}, {myEq, "="},
                                       {myAtVariable, "@"}, {myAtVariable, "@`my var`"}}},
        {"@@version", {{myAtVariable, "@"}, {myAtVariable, "@version"}}},
        {"?\"x\"", {{myQuestionParameter, "?"}, {myString, "\"x\""}}},
        {"t.* a<=>b a<>b a!=b a!<b a!>b <=>= ", {{myIdentifier, "t"}, {myDotStar, ".*"}, {myIdentifier, "a"},
                                                {myNullSafeEq, "<=>"}, {myIdentifier, "b"}, {myIdentifier, "a"},
                                                {myNe, "<>"}, {myIdentifier, "b"}, {myIdentifier, "a"},
                                                {myBangEq, "!="}, {myIdentifier, "b"}, {myIdentifier, "a"},
                                                {myBangLt, "!<"}, {myIdentifier, "b"}, {myIdentifier, "a"},
                                                {myBangGt, "!>"}, {myIdentifier, "b"}, {myNullSafeEq, "<=>"},
                                                {myEq, "="}}},
        {"! && || ^ [ ] } \\", {{myNoSymbol, "!"}, {myNoSymbol, "&"}, {myNoSymbol, "&"}, {myNoSymbol, "|"},
                                {myNoSymbol, "|"}, {myNoSymbol, "^"}, {myNoSymbol, "["}, {myNoSymbol, "]"},
                                {myNoSymbol, "}"}, {myNoSymbol, "\\"}}},
        {";,()*=+-/%.", {{mySemicolon, ";"}, {myComma, ","}, {myLParen, "("}, {myRParen, ")"}, {myStar, "*"},
                         {myEq, "="}, {myPlus, "+"}, {myMinus, "-"}, {mySlash, "/"}, {myPercent, "%"}, {myDot, "."}}},
        {"{d '2001-02-03'} {ts'2001-02-03 10:00:00'} {t n'10:00'}",
         {{myDateTimeEscape, "{d '2001-02-03'}"}, {myDateTimeEscape, "{ts'2001-02-03 10:00:00'}"},
          {myDateTimeEscape, "{t n'10:00'}"}}},
        // Two blanks after the letter: no escape.
        {"{d  '2001-02-03'}", {{myNoSymbol, "{d "}, {myString, "'2001-02-03'"}, {myNoSymbol, "}"}}},
        {"{fn now()}", {{myNoSymbol, "{"}, {myIdentifier, "fn"}, {myIdentifier, "now"}, {myLParen, "("},
                        {myRParen, ")"}, {myNoSymbol, "}"}}},
        {"caf\xC3\xA9 \xD0\xB8\xD0\xBC\xD1\x8F a\xC2\xA0" "b", {{myIdentifier, "caf\xC3\xA9"},
                                                               {myIdentifier, "\xD0\xB8\xD0\xBC\xD1\x8F"},
                                                               {myIdentifier, "a\xC2\xA0" "b"}}},
        {std::string("a\0b", 3), {{myIdentifier, std::string("a\0b", 3)}}},
        {"'open", {{myNoSymbol, "'open"}}},
        {"`open", {{myNoSymbol, "`open"}}},
    });
}

// A backslash takes the next character into the string, as the server reads
// it; a doubled quote stands for itself too.
TEST(MYSQLScanner, BackslashEscapes) {
    // The rows are C++ literals, so each doubled backslash is one in the SQL. In 'C:\' the
    // backslash takes the closing quote into the string, which then runs on to the quote before z
    // and leaves the last quote as an unclosed string. In 'a\\' the second backslash is itself the
    // escaped character, so the quote after it does close. Between backticks a backslash is an
    // ordinary character.
    CheckTable({
        {"'It\\'s'", {{myString, "'It\\'s'"}}},
        {"'a\\\\' , 'b'", {{myString, "'a\\\\'"}, {myComma, ","}, {myString, "'b'"}}},
        {"'C:\\' OR y = 'z'", {{myString, "'C:\\' OR y = '"}, {myIdentifier, "z"}, {myNoSymbol, "'"}}},
        {"\"a\\\"b\"", {{myString, "\"a\\\"b\""}}},
        {"'ends in \\", {{myNoSymbol, "'ends in \\"}}},
        {"`a\\`", {{myQuotedIdentifier, "`a\\`"}}},
    });
}

// N'...', _charset'...', X'...' and B'...' without a blank are one literal
// with its prefix, not a name with a string after it.
TEST(MYSQLScanner, PrefixedLiterals) {
    // A prefix counts only when it is the whole word and touches the quote: nx'a' stays a name and
    // a string. N takes single quotes only, while a _charset prefix takes double quotes too. Bit
    // literals share the kind of hex literals. The row "not null bit" makes sure that words
    // starting with n or b are still read as keywords.
    CheckTable({
        {"N'abc' n'x'", {{myString, "N'abc'"}, {myString, "n'x'"}}},
        {"x'0A' X'0a' b'101' B'1'", {{myHexNumber, "x'0A'"}, {myHexNumber, "X'0a'"}, {myHexNumber, "b'101'"},
                                     {myHexNumber, "B'1'"}}},
        {"_utf8'abc' _latin1\"x\" _utf8mb4'It\\'s'", {{myString, "_utf8'abc'"}, {myString, "_latin1\"x\""},
                                                      {myString, "_utf8mb4'It\\'s'"}}},
        {"_utf8 'abc' N 'x' x 'y'", {{myIdentifier, "_utf8"}, {myString, "'abc'"}, {myIdentifier, "N"},
                                     {myString, "'x'"}, {myIdentifier, "x"}, {myString, "'y'"}}},
        {"nx'a' ab'c' N\"x\"", {{myIdentifier, "nx"}, {myString, "'a'"}, {myIdentifier, "ab"}, {myString, "'c'"},
                                {myIdentifier, "N"}, {myString, "\"x\""}}},
        {"not null bit", {{myNOT, "not"}, {myNULL, "null"}, {myBIT, "bit"}}},
        {"x'open", {{myNoSymbol, "x'open"}}},
    });
}

// A comment leaves no token, so rows list only what surrounds it. Once the comment has ended, a
// further closer is read as a star and a slash. A "--" at the very end of the input counts as a
// comment although no blank follows.
TEST(MYSQLScanner, Comments) {
    CheckTable({
        {"a#c\nb", {{myIdentifier, "a"}, {myIdentifier, "b"}}},
        {"a-- c\nb", {{myIdentifier, "a"}, {myIdentifier, "b"}}},
        {"a--\tc\nb", {{myIdentifier, "a"}, {myIdentifier, "b"}}},
        {"1 --", {{myInteger, "1"}}},
        // Without the blank "--" is two minus signs: 3 - -1.
        {"3--1", {{myInteger, "3"}, {myMinus, "-"}, {myMinus, "-"}, {myInteger, "1"}}},
        {"a--b", {{myIdentifier, "a"}, {myMinus, "-"}, {myMinus, "-"}, {myIdentifier, "b"}}},
        // Block comments do not nest: the first closer ends one.
        {"/* a /* b */ WHERE", {{myWHERE, "WHERE"}}},
        {"/* a /* b */ c */ d", {{myIdentifier, "c"}, {myStar, "*"}, {mySlash, "/"}, {myIdentifier, "d"}}},
        {"/* a */ */", {{myStar, "*"}, {mySlash, "/"}}},
        {"x /** a **/ y", {{myIdentifier, "x"}, {myIdentifier, "y"}}},
        // "/*!" text is statement text, with or without a version number (5
        // or 6 digits; fewer are text).
        {"1 /*! + 2 */", {{myInteger, "1"}, {myPlus, "+"}, {myInteger, "2"}}},
        {"1 /*!50100 + 2*/ x", {{myInteger, "1"}, {myPlus, "+"}, {myInteger, "2"}, {myIdentifier, "x"}}},
        {"1 /*!100100 STRAIGHT_JOIN */", {{myInteger, "1"}, {mySTRAIGHT_JOIN, "STRAIGHT_JOIN"}}},
        {"/*!1234 x */", {{myInteger, "1234"}, {myIdentifier, "x"}}},
        {"/*!1234567 x */", {{myInteger, "7"}, {myIdentifier, "x"}}},
        {"/*!50000 a -- c\n b /* d */ */ e", {{myIdentifier, "a"}, {myIdentifier, "b"}, {myIdentifier, "e"}}},
        {"/*!*/ x", {{myIdentifier, "x"}}},
    });
}

// An unclosed comment or "/*!" text is bad input at its opening, never a
// shorter text: "WHERE x = 1 /* AND y = 2" must not read as "WHERE x = 1".
TEST(MYSQLScanner, UnclosedCommentsAreErrorsAtTheirStart) {
    const struct {
        std::string Text;
        // Tokens counts the end token, At is the index of the bad token and Col is its column,
        // counted from 1. In the second row x = 1 gives three tokens and AND y = 2 four more, so
        // the bad token has index 7 and the count is 9. It comes after the inner tokens, yet its
        // column is that of the opening.
        int Tokens, At, Col;
    } cases[] = {
        {"x = 1 /* AND y = 2", 5, 3, 7},
        {"x = 1 /*! AND y = 2", 9, 7, 7},
        {"x = 1 /*!50100 AND y", 7, 5, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        auto s = TvtBaseScanner::Create<MYSQLScanner>();
        s->ScanText(c.Text);
        // Fatal, because the lines below index up to At + 1.
        ASSERT_EQ(s->GetTokenCount(), c.Tokens);
        EXPECT_EQ(s->GetToken(c.At).Kind, myNoSymbol);
        EXPECT_EQ(s->GetToken(c.At).Col, c.Col);
        // Offset 6 is column 7: the bad token's text runs from the opening to the end of the
        // input, even where inner tokens were already given.
        EXPECT_EQ(s->GetToken(c.At).Text, c.Text.substr(6));
        EXPECT_EQ(s->GetToken(c.At + 1).Kind, myEOF);
    }
}

TEST(MYSQLScanner, SwitchesOff) {
    // With comments off the comment signs fall apart into single characters, and those without a
    // kind of their own, such as # and !, become bad tokens.
    EXPECT_EQ(Show(Scan("#a--b", false)), Show({{myNoSymbol, "#"}, {myIdentifier, "a"}, {myMinus, "-"},
                                                {myMinus, "-"}, {myIdentifier, "b"}, {myEOF, "EOF"}}));
    EXPECT_EQ(Show(Scan("/*! a */", false)), Show({{mySlash, "/"}, {myStar, "*"}, {myNoSymbol, "!"},
                                                   {myIdentifier, "a"}, {myStar, "*"}, {mySlash, "/"}, {myEOF, "EOF"}}));
    // With blanks kept, each blank character is a token of its own: the space and the tab are not
    // joined.
    EXPECT_EQ(Show(Scan("a \tb", true, false)), Show({{myIdentifier, "a"}, {myNoSymbol, " "}, {myNoSymbol, "\t"},
                                                      {myIdentifier, "b"}, {myEOF, "EOF"}}));
}

// The ANSI-quotes scanner differs only in double quotes: a name, also after
// '?', ':' and '@'; no backslash escape inside it.
TEST(MYSQLScanner, AnsiQuotes) {
    // Compare TokenTable, where ?"x" is a parameter and a string; here the quoted name is part of
    // the parameter. For the same reason _utf8"x" is no prefixed literal here but two names.
    CheckTable({{"\"a\"\"b\" 'x' `y`", {{myDoubleQuotedIdentifier, "\"a\"\"b\""}, {myString, "'x'"},
                                       {myQuotedIdentifier, "`y`"}}},
                {"?\"p q\" :\"n\" @\"v\"", {{myQuestionParameter, "?\"p q\""}, {myColonParameter, ":\"n\""},
                                            {myAtVariable, "@\"v\""}}},
                {"\"a\\\"", {{myDoubleQuotedIdentifier, "\"a\\\""}}},
                {"_utf8\"x\"", {{myIdentifier, "_utf8"}, {myDoubleQuotedIdentifier, "\"x\""}}},
                {"\"open", {{myNoSymbol, "\"open"}}}},
               true);
}

// The numbering is part of the dialect: kinds from 11 in list order, the
// symbols' kinds skipped, stdev last at 343.
TEST(MYSQLScanner, KeywordNumbering) {
    // Kinds inside the keyword range that no entry of Keywords may have; a new symbol kind in that
    // range must be added here.
    const int symbols[] = {255, 256, 257, 258, 268, 269, 271, 275, 276, 277, 278, 309};
    int previous = 10;
    for (const KeywordEntry& k : Keywords) {
        // The next number, moved past symbol kinds: after 254 it steps over 255 to 258 and expects
        // 259.
        int want = previous + 1;
        while (std::find(std::begin(symbols), std::end(symbols), want) != std::end(symbols)) ++want;
        EXPECT_EQ(k.Kind, want) << k.Text;
        // Going on from the actual kind, not the wanted one, keeps a single wrong number from
        // failing all later entries.
        previous = k.Kind;
    }
    EXPECT_EQ(previous, 343);
    // The loop proves only that the numbers follow on. These pairs tie names to numbers, so
    // replacing one keyword by another and renumbering those between is noticed.
    const std::pair<int, int> fixed[] = {{myAVG, 11},     {myCOUNT, 26},  {myAND, 31},         {myFROM, 99},
                                         {mySELECT, 192}, {myUNION, 222}, {myWHERE, 239},      {myTIMESTAMP, 254},
                                         {mySHARE, 259},  {myROLLUP, 267}, {myFULL, 270},      {myESCAPE, 272},
                                         {myTILDE, 279},  {myCAST, 308},  {myF_CONNECTIONS, 310}, {myF_VERSION, 342},
                                         {myNoSymbol, 353}};
    for (const auto& [kind, number] : fixed) EXPECT_EQ(kind, number);
}

}  // namespace
