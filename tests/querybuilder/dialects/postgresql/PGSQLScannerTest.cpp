// The PostgreSQL scanner: token tables of what each text scans to, the
// strings (adjacent parts across a line break, dollar quotes, E'' escapes),
// operator runs, positions after long tokens, and the keyword table.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/postgresql/PGSQLScan.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

using namespace pgsql;

namespace {

using Tok = TvtScannedToken;

std::vector<Tok> Scan(const std::string& text, bool comments = true) {
    TvtPGSQLSyntaxProvider provider;
    return ScanTokens(provider, text, comments);
}

void CheckTokens(const std::vector<std::pair<std::string, std::vector<Tok>>>& cases) {
    for (const auto& [input, tokens] : cases) {
        SCOPED_TRACE(input);
        std::vector<Tok> want = tokens;
        want.push_back({pgEOF, "EOF"});
        EXPECT_EQ(ShowTokens(Scan(input)), ShowTokens(want));
    }
}

TEST(PGSQLScanner, NamesNumbersAndSymbols) {
    CheckTokens({
        {"select a::int[]", {{pgSELECT, "select"}, {pgIdentifier, "a"}, {pgDoubleColon, "::"}, {pgINT, "int"},
                             {pgLBracket, "["}, {pgRBracket, "]"}}},
        {"SELECT \"select\" \"a\"\"b\" c C", {{pgSELECT, "SELECT"}, {pgQuotedIdentifier, "\"select\""},
                                           {pgQuotedIdentifier, "\"a\"\"b\""}, {pgC, "c"}, {pgC, "C"}}},
        {"\"open", {{pgNoSymbol, "\"open"}}},
        {"a$b _x \xc3\xa9t\xc3\xa9 x1", {{pgIdentifier, "a$b"}, {pgIdentifier, "_x"},
                                        {pgIdentifier, "\xc3\xa9t\xc3\xa9"}, {pgIdentifier, "x1"}}},
        {"1.e5 .5 1. 12 1e5 1.5e-3 .5e3", {{pgReal, "1.e5"}, {pgReal, ".5"}, {pgReal, "1."}, {pgInteger, "12"},
                                          {pgReal, "1e5"}, {pgReal, "1.5e-3"}, {pgReal, ".5e3"}}},
        {"1e 2.5e+ 0 007", {{pgNoSymbol, "1e"}, {pgNoSymbol, "2.5e+"}, {pgInteger, "0"}, {pgInteger, "007"}}},
        {"t.* . .x", {{pgIdentifier, "t"}, {pgDotStar, ".*"}, {pgDot, "."}, {pgDot, "."}, {pgIdentifier, "x"}}},
        {": :: ; , ( ) [ ]", {{pgColon, ":"}, {pgDoubleColon, "::"}, {pgSemicolon, ";"}, {pgComma, ","},
                               {pgLParen, "("}, {pgRParen, ")"}, {pgLBracket, "["}, {pgRBracket, "]"}}},
        {"\\ { } ` `` ```", {{pgNoSymbol, "\\"}, {pgNoSymbol, "{"}, {pgNoSymbol, "}"}, {pgNoSymbol, "`"},
                             {pgNoSymbol, "``"}, {pgString, "```"}}},
        {"$ 1 $1 $", {{pgDollar, "$"}, {pgInteger, "1"}, {pgIdentifier, "$1"}, {pgDollar, "$"}}},
        // As in every dialect: a NUL is a name character, codes 1 to 32 blanks.
        {std::string("a\0b\x01@\x1f\0", 7), {{pgIdentifier, std::string("a\0b", 3)}, {pgOperator, "@"},
                                                {pgIdentifier, std::string(1, '\0')}}},
    });
}

TEST(PGSQLScanner, PrefixedStrings) {
    CheckTokens({
        // x'...' is the hexadecimal bit string, never a name and a string.
        {"0x'FF' 0X'1f' x'FF' X'0a' xy'1'", {{pgHexString, "0x'FF'"}, {pgHexString, "0X'1f'"},
                                             {pgHexString, "x'FF'"}, {pgHexString, "X'0a'"}, {pgIdentifier, "xy"},
                                             {pgString, "'1'"}}},
        {"0x1F 0x'FG'", {{pgNoSymbol, "0x"}, {pgInteger, "1"}, {pgIdentifier, "F"}, {pgNoSymbol, "0x'F"},
                         {pgIdentifier, "G"}, {pgNoSymbol, "'"}}},
        {"b'0101' B'1' b'012' bx b", {{pgBitString, "b'0101'"}, {pgBitString, "B'1'"}, {pgNoSymbol, "b'01"},
                                      {pgInteger, "2"}, {pgNoSymbol, "' bx b"}}},
        {"e1 E'x' e'it''s' else", {{pgIdentifier, "e1"}, {pgEscapeString, "E'x'"}, {pgEscapeString, "e'it''s'"},
                                   {pgELSE, "else"}}},
        // A backslash takes the character after it, as the server reads E'' strings.
        {"E'\\n' E'it\\'s' E'\\\\' 'x'", {{pgEscapeString, "E'\\n'"}, {pgEscapeString, "E'it\\'s'"},
                                         {pgEscapeString, "E'\\\\'"}, {pgString, "'x'"}}},
        {"E'open\\'", {{pgNoSymbol, "E'open\\'"}}},
        {"U&'d\\0061t' u&'x''y' u un u&x", {{pgUnicodeString, "U&'d\\0061t'"}, {pgUnicodeString, "u&'x''y'"},
                                            {pgIdentifier, "u"}, {pgIdentifier, "un"}, {pgNoSymbol, "u&"},
                                            {pgIdentifier, "x"}}},
    });
}

// Quoted strings: a doubled quote stands for one, a backslash takes the
// character after it; a string continues with the next one only across
// blanks that hold a line break, its text then the parts with a line break
// between them.
TEST(PGSQLScanner, QuotedStrings) {
    CheckTokens({
        {"'it''s' 'a\\'b'", {{pgString, "'it''s'"}, {pgString, "'a\\'b'"}}},
        {"'abc'\n'def'", {{pgString, "'abc'\n'def'"}}},
        {"'abc' \r\n\t 'def'\n\n'g' 'h'", {{pgString, "'abc'\n'def'\n'g'"}, {pgString, "'h'"}}},
        {"'a' 'b'", {{pgString, "'a'"}, {pgString, "'b'"}}},
        {"'a'\n-- c\n'b'", {{pgString, "'a'"}, {pgString, "'b'"}}},
        {"'open", {{pgNoSymbol, "'open"}}},
        {"'a'\n'open", {{pgNoSymbol, "'a'\n'open"}}},
    });
}

// $tag$ ... $tag$ with any tag but '$'; a '$' that closes nothing starts an
// identifier, and one alone is the symbol.
TEST(PGSQLScanner, DollarQuotedStrings) {
    CheckTokens({
        {"$$it's$$", {{pgString, "$$it's$$"}}},
        {"$q$ a $ b $q$ x", {{pgString, "$q$ a $ b $q$"}, {pgIdentifier, "x"}}},
        {"$a$ $b$ $a$", {{pgString, "$a$ $b$ $a$"}}},
        {"$Tag$x$tag$ $Tag$", {{pgString, "$Tag$x$tag$ $Tag$"}}},
        // A tag is empty or a name's characters: a blank or an operator
        // between two signs opens no string.
        {"$ t $ x $ t $", {{pgDollar, "$"}, {pgIdentifier, "t"}, {pgDollar, "$"}, {pgIdentifier, "x"},
                           {pgDollar, "$"}, {pgIdentifier, "t"}, {pgDollar, "$"}}},
        {"$ 1 + $ 1 + $ 1", {{pgDollar, "$"}, {pgInteger, "1"}, {pgPlus, "+"}, {pgDollar, "$"}, {pgInteger, "1"},
                             {pgPlus, "+"}, {pgDollar, "$"}, {pgInteger, "1"}}},
        {"$1 + $1 + $1", {{pgIdentifier, "$1"}, {pgPlus, "+"}, {pgIdentifier, "$1"}, {pgPlus, "+"},
                          {pgIdentifier, "$1"}}},
        {"$_t9$ x $_t9$ $\xc3\xa9$y$\xc3\xa9$", {{pgString, "$_t9$ x $_t9$"}, {pgString, "$\xc3\xa9$y$\xc3\xa9$"}}},
        {"$$$$ $$", {{pgString, "$$$$"}, {pgIdentifier, "$$"}}},
        {"$a$a$", {{pgIdentifier, "$a$a$"}}},
        {"$1, $2 $x$", {{pgIdentifier, "$1"}, {pgComma, ","}, {pgIdentifier, "$2"}, {pgIdentifier, "$x$"}}},
        {"a $$ b $$", {{pgIdentifier, "a"}, {pgString, "$$ b $$"}}},
    });
}

// Operator characters run together, up to a comment's start; the runs of
// one of = > < * + - / % ^ ? have kinds of their own.
TEST(PGSQLScanner, OperatorRuns) {
    CheckTokens({
        {"x ~~* 'a%'", {{pgIdentifier, "x"}, {pgOperator, "~~*"}, {pgString, "'a%'"}}},
        {"a<=b a<-b a<>b", {{pgIdentifier, "a"}, {pgOperator, "<="}, {pgIdentifier, "b"}, {pgIdentifier, "a"},
                            {pgOperator, "<-"}, {pgIdentifier, "b"}, {pgIdentifier, "a"}, {pgOperator, "<>"},
                            {pgIdentifier, "b"}}},
        {"= > < * + - / % ^ ?", {{pgEq, "="}, {pgGt, ">"}, {pgLt, "<"}, {pgStar, "*"}, {pgPlus, "+"},
                                 {pgMinus, "-"}, {pgSlash, "/"}, {pgPercent, "%"}, {pgCaret, "^"},
                                 {pgQuestion, "?"}}},
        {"! @ # & | ~ || @> ?|", {{pgOperator, "!"}, {pgOperator, "@"}, {pgOperator, "#"}, {pgOperator, "&"},
                                  {pgOperator, "|"}, {pgOperator, "~"}, {pgOperator, "||"}, {pgOperator, "@>"},
                                  {pgOperator, "?|"}}},
        {"a+-- note\n1", {{pgIdentifier, "a"}, {pgPlus, "+"}, {pgInteger, "1"}}},
        {"a*/* note */b", {{pgIdentifier, "a"}, {pgStar, "*"}, {pgIdentifier, "b"}}},
        {"a@-b", {{pgIdentifier, "a"}, {pgOperator, "@-"}, {pgIdentifier, "b"}}},
    });
}

// Block comments nest; a line comment ends at the line's end.
TEST(PGSQLScanner, Comments) {
    CheckTokens({
        {"/* a /* b */ c */ 1", {{pgInteger, "1"}}},
        {"-- x\n1", {{pgInteger, "1"}}},
        {"x -- z", {{pgIdentifier, "x"}}},
        {"a /* open /* */", {{pgIdentifier, "a"}, {pgNoSymbol, "/* open /* */"}}},
    });
    EXPECT_EQ(ShowTokens(Scan("a--b", false)),
              ShowTokens({{pgIdentifier, "a"}, {pgOperator, "--"}, {pgIdentifier, "b"}, {pgEOF, "EOF"}}));
}

// Line and column of the tokens after strings and comments that span lines.
TEST(PGSQLScanner, PositionsAfterLongTokens) {
    auto s = TvtBaseScanner::Create<PGSQLScanner>();
    s->ScanText("$f$\nbody\n$f$ x\r\n'a'\n'b' /* c\n */ y");
    ASSERT_EQ(s->GetTokenCount(), 5);
    const struct {
        int Line, Col;
        const char* Text;
    } want[] = {{1, 1, "$f$\nbody\n$f$"}, {3, 5, "x"}, {4, 1, "'a'\n'b'"}, {6, 5, "y"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s->GetToken(i).Line, want[i].Line);
        EXPECT_EQ(s->GetToken(i).Col, want[i].Col);
        EXPECT_EQ(s->GetToken(i).Text, want[i].Text);
    }
}

// An unterminated dollar quote or string at the start of a long text: the
// scan looks at each character a bounded number of times.
TEST(PGSQLScanner, UnterminatedOpeningsScanInOnePass) {
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "$t" + std::to_string(i) + "$ $" + std::to_string(i) + " ";
    for (const std::string& text : {"$tag$" + std::string(100000, 'x'), "E'" + std::string(100000, 'x'),
                                    "'" + std::string(100000, 'x'), many}) {
        auto s = TvtBaseScanner::Create<PGSQLScanner>();
        s->ScanText(text);
        EXPECT_GE(s->GetTokenCount(), 2);
        EXPECT_NE(s->GetToken(0).Kind, pgString);
    }
}

// 181 keywords with the kinds of the dialect's table, in any letter case;
// the symbol "$" among the keyword texts.
TEST(PGSQLScanner, KeywordTable) {
    std::set<int> kinds;
    std::set<std::string> texts;
    for (const KeywordEntry& k : Keywords) {
        kinds.insert(k.Kind);
        texts.insert(k.Text);
        std::string upper = k.Text;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        const std::vector<Tok> tokens = Scan(upper);
        EXPECT_EQ(tokens.front().Kind, k.Kind) << k.Text;
    }
    EXPECT_EQ(kinds.size(), 181u);
    EXPECT_EQ(texts.size(), 181u);
    for (int k = 14; k <= 212; ++k) {
        const bool symbol = k == 25 || k == 30 || k == 40 || k == 41 || k == 51 || k == 52 || (k >= 75 && k <= 79) ||
                            (k >= 82 && k <= 87) || k == 89;
        EXPECT_EQ(kinds.count(k), symbol ? 0u : 1u) << k;
    }
    EXPECT_EQ(pgNOTNULL, 14);
    EXPECT_EQ(pgSELECT, 48);
    EXPECT_EQ(pgCAST, 162);
    EXPECT_EQ(pgUNNAMED, 212);
}

}  // namespace
