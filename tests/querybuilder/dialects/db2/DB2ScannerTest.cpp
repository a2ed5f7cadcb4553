// The DB2 scanner: the token each text gives (names with '#', '@', '$' and
// every character from '~' up, END-EXEC, escapes in braces, N'...' and 0x...,
// the two-character comparisons), comments that do not nest, positions, and
// the keyword numbering the grammar relies on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "querybuilder/dialects/db2/DB2Scan.h"

using namespace db2;

namespace {

// A scanned token cut down to the two things the tables compare, its kind and its text; positions
// have a test of their own below.
struct Tok {
    int Kind;
    std::string Text;
};

// Scans one text with a fresh scanner and returns its tokens by value, so the result outlives the
// scanner. The defaults drop comments and blanks, which is what most rows want.
std::vector<Tok> Scan(const std::string& text, bool comments = true, bool skipBlanks = true) {
    auto s = TvtBaseScanner::Create<DB2Scanner>();
    // Both switches go in before ScanText, the call that fills the token list read below.
    s->ScanComments = comments;
    s->SkipIgnored = skipBlanks;
    s->ScanText(text);
    std::vector<Tok> out;
    for (int i = 0; i < s->GetTokenCount(); ++i) out.push_back({s->GetToken(i).Kind, s->GetToken(i).Text});
    return out;
}

// Flattens a list into one string of kind:text pairs, so that a mismatch prints both whole token
// runs side by side instead of one differing element.
std::string Show(const std::vector<Tok>& toks) {
    std::string s;
    for (const Tok& t : toks) s += std::to_string(t.Kind) + ":" + t.Text + " ";
    return s;
}

struct ScanCase {
    std::string Input;
    std::vector<Tok> Tokens;  // the end token left out
    // The flags come last and have defaults, so a row may stop after its tokens. To turn off
    // SkipBlanks a row must also write Comments, as the "a b" row does with true, false.
    bool Comments = true;
    bool SkipBlanks = true;
};

void CheckTable(const std::vector<ScanCase>& cases) {
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.Input);
        std::vector<Tok> want = c.Tokens;
        // With the end token added here, a scan that stops short or yields something extra after
        // the row's last token fails as well.
        want.push_back({dbEOF, "EOF"});
        EXPECT_EQ(Show(Scan(c.Input, c.Comments, c.SkipBlanks)), Show(want));
    }
}

TEST(DB2Scanner, NamesKeywordsAndEndExec) {
    // The scanner takes the longest start it can and does not back up. In "END-1" the minus right
    // after END commits it to END-EXEC, so the 1 leaves "END-" as dbNoSymbol and starts an
    // integer; with blanks, "END - 1" is three ordinary tokens. In the same way ".*" is one
    // dbDotStar, while ". *" is a dot and a star.
    CheckTable({
        {"select t.* from t", {{dbSELECT, "select"}, {dbIdentifier, "t"}, {dbDotStar, ".*"}, {dbFROM, "from"}, {dbIdentifier, "t"}}},
        {"t . *", {{dbIdentifier, "t"}, {dbDot, "."}, {dbStar, "*"}}},
        {"SeLeCt", {{dbSELECT, "SeLeCt"}}},
        {"e en endx end_1 end", {{dbIdentifier, "e"}, {dbIdentifier, "en"}, {dbIdentifier, "endx"}, {dbIdentifier, "end_1"}, {dbEND, "end"}}},
        {"END-EXEC end-exec", {{dbEND_EXEC, "END-EXEC"}, {dbEND_EXEC, "end-exec"}}},
        {"END-1", {{dbNoSymbol, "END-"}, {dbInteger, "1"}}},
        {"END - 1", {{dbEND, "END"}, {dbMinus, "-"}, {dbInteger, "1"}}},
        {"end-ex;", {{dbNoSymbol, "end-ex"}, {dbSemicolon, ";"}}},
        {"#t @v $x ~a a~ été", {{dbIdentifier, "#t"}, {dbIdentifier, "@v"}, {dbIdentifier, "$x"}, {dbIdentifier, "~a"}, {dbIdentifier, "a~"}, {dbIdentifier, "été"}}},
        {"~ 1", {{dbTILDE, "~"}, {dbInteger, "1"}}},
        {"\xC2\xAC= ^=", {{dbIdentifier, "\xC2\xAC"}, {dbEq, "="}, {dbNoSymbol, "^"}, {dbEq, "="}}},
        {"\"a\"\"b\" \"Select\"", {{dbQuotedIdentifier, "\"a\"\"b\""}, {dbQuotedIdentifier, "\"Select\""}}},
        {"n N", {{dbIdentifier, "n"}, {dbIdentifier, "N"}}},
    });
}

TEST(DB2Scanner, NumbersStringsAndEscapes) {
    // A form broken off midway becomes a dbNoSymbol holding what was consumed, and scanning
    // resumes at the next character: "1ex" gives "1e" and then the name x. The 0x prefix counts
    // only at the start of a number, so "00x1" is the integer 00 and the name x1. An escape allows
    // one blank between its letter and the string; with two, "{d " is refused and the string
    // stands alone.
    CheckTable({
        {"1 1. .5 1.5 1e5 1.5E-3 .5e3", {{dbInteger, "1"}, {dbReal, "1."}, {dbReal, ".5"}, {dbReal, "1.5"}, {dbReal, "1e5"}, {dbReal, "1.5E-3"}, {dbReal, ".5e3"}}},
        {"1ex", {{dbNoSymbol, "1e"}, {dbIdentifier, "x"}}},
        {"1.5e+", {{dbNoSymbol, "1.5e+"}}},
        {"0x1F 0X1f", {{dbHexNumber, "0x1F"}, {dbHexNumber, "0X1f"}}},
        {"0xg", {{dbNoSymbol, "0x"}, {dbIdentifier, "g"}}},
        {"00x1", {{dbInteger, "00"}, {dbIdentifier, "x1"}}},
        {"'it''s'", {{dbString, "'it''s'"}}},
        {"'abc", {{dbNoSymbol, "'abc"}}},
        {"\"abc", {{dbNoSymbol, "\"abc"}}},
        {"N'abc' n'abc'", {{dbNationalString, "N'abc'"}, {dbNationalString, "n'abc'"}}},
        {"N 'abc'", {{dbIdentifier, "N"}, {dbString, "'abc'"}}},
        // A hexadecimal string, a string as n'...' is; x and a name character a name.
        {"X'41' x1'2'", {{dbNationalString, "X'41'"}, {dbIdentifier, "x1"}, {dbString, "'2'"}}},
        {"{d '2008-06-20'}", {{dbDateTimeEscape, "{d '2008-06-20'}"}}},
        {"{ d '2008-06-20' }", {{dbDateTimeEscape, "{ d '2008-06-20' }"}}},
        {"{ts'2008-06-20 10:00:00'}", {{dbDateTimeEscape, "{ts'2008-06-20 10:00:00'}"}}},
        {"{d n'2008-06-20'}", {{dbDateTimeEscape, "{d n'2008-06-20'}"}}},
        {"{d  '2008-06-20'}", {{dbNoSymbol, "{d "}, {dbString, "'2008-06-20'"}, {dbNoSymbol, "}"}}},
        {"{d '2008", {{dbNoSymbol, "{d '2008"}}},
    });
}

TEST(DB2Scanner, SymbolsAndComparisons) {
    // Two-character operators win over their first character. A lone "|" or "!" has no token of
    // its own and comes out as dbNoSymbol, as do the square brackets, which do not quote a name
    // here.
    CheckTable({
        {"a||b", {{dbIdentifier, "a"}, {dbConcat, "||"}, {dbIdentifier, "b"}}},
        {"a|b", {{dbIdentifier, "a"}, {dbNoSymbol, "|"}, {dbIdentifier, "b"}}},
        {"!", {{dbNoSymbol, "!"}}},
        {"<> != <= !> >= !< < > =", {{dbNe, "<>"}, {dbBangEq, "!="}, {dbLe, "<="}, {dbBangGt, "!>"}, {dbGe, ">="}, {dbBangLt, "!<"}, {dbLt, "<"}, {dbGt, ">"}, {dbEq, "="}}},
        {"( ) , ; + - * / % ? :", {{dbLParen, "("}, {dbRParen, ")"}, {dbComma, ","}, {dbSemicolon, ";"}, {dbPlus, "+"}, {dbMinus, "-"}, {dbStar, "*"}, {dbSlash, "/"}, {dbPercent, "%"}, {dbQuestion, "?"}, {dbColon, ":"}}},
        {"[a]", {{dbNoSymbol, "["}, {dbIdentifier, "a"}, {dbNoSymbol, "]"}}},
    });
}

TEST(DB2Scanner, CommentsDoNotNestAndKeepLinesApart) {
    CheckTable({
        {"/* a /* b */ c */", {{dbIdentifier, "c"}, {dbStar, "*"}, {dbSlash, "/"}}},
        {"a -- note", {{dbIdentifier, "a"}}},
        {"a --x\nb", {{dbIdentifier, "a"}, {dbIdentifier, "b"}}},
        // An unterminated comment is refused, not taken as an empty rest.
        {"a /* open", {{dbIdentifier, "a"}, {dbNoSymbol, "/* open"}}},
        {"a - b / c", {{dbIdentifier, "a"}, {dbMinus, "-"}, {dbIdentifier, "b"}, {dbSlash, "/"}, {dbIdentifier, "c"}}},
        {"--", {{dbMinus, "-"}, {dbMinus, "-"}}, false},
        {"/*", {{dbSlash, "/"}, {dbStar, "*"}}, false},
        {"a b", {{dbIdentifier, "a"}, {dbNoSymbol, " "}, {dbIdentifier, "b"}}, true, false},
    });
}

TEST(DB2Scanner, PositionsCountEveryCharacterOfALineEnd) {
    auto s = TvtBaseScanner::Create<DB2Scanner>();
    s->ScanText("ab\r\n  cd /* x\n y */ e");
    // The three words and the end token; the comment leaves none.
    ASSERT_EQ(s->GetTokenCount(), 4);
    const TvtToken& first = s->GetToken(0);
    EXPECT_EQ(std::make_tuple(first.Pos, first.Col, first.Line), std::make_tuple(0, 1, 1));
    const TvtToken& second = s->GetToken(1);
    // Pos counts from 0, Col and Line from 1. Before cd come a, b, CR, LF and two blanks, hence
    // Pos 6; the column restarts after the line end, hence 3.
    EXPECT_EQ(std::make_tuple(second.Pos, second.Col, second.Line), std::make_tuple(6, 3, 2));
    const TvtToken& third = s->GetToken(2);
    EXPECT_EQ(std::make_tuple(third.Text, third.Line, third.Col), std::make_tuple(std::string("e"), 3, 7));
}

// The grammar tests kinds by the numbering both share: spot checks at the
// ends of each run of the keyword table.
TEST(DB2Scanner, KeywordNumbering) {
    const std::vector<std::pair<std::string, int>> words = {
        {"avg", 11}, {"variance", 35}, {"activate", 36}, {"end", 143}, {"ending", 145}, {"years", 406},
        {"abs", 407}, {"within", 508}, {"rr", 510}, {"first", 522}, {"federated", 527}, {"bernoulli", 529},
        {"bit", 539}, {"client", 556}, {"wrkstnname", 560}};
    for (const auto& [word, kind] : words) {
        SCOPED_TRACE(word);
        // The end token follows the word, so only the front one is compared.
        EXPECT_EQ(Scan(word).front().Kind, kind);
    }
    int keywords = 0;
    for (const KeywordEntry& k : Keywords) keywords += k.Kind >= 11 && k.Kind <= 560;
    // The range 11 to 560 holds 550 numbers, so at least 14 of them have no entry in the table.
    // Adding or dropping a keyword changes this count even when the spot checks above still pass.
    EXPECT_EQ(keywords, 536);
}

}  // namespace
