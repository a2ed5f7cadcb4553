/*
 * Runs SQL text through the tokenizers of several server dialects and checks the tokens, their
 * kinds and positions, and the dialects' keyword lists. The table cases pick a dialect by number,
 * collect tokens up to the end token and compare text and kinds with a list. SetText already reads
 * the first token, so a reading loop looks at Token(), asks IsEnd() and only then calls
 * NextToken(). Options such as SkipComments must be set before SetText for the same reason. A test
 * with random text rebuilds the input from the tokens, and the last ones look up keywords and
 * connection role names.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/TokenizerUtils.h"
#include "engine/uTokenizer.h"

namespace {

// Short names for the table below. A token can have several kinds at once, joined with |, and the
// comparison is exact: Q | S does not match S alone.
constexpr TTokenKinds W = TokenKind(tkWord);
constexpr TTokenKinds I = TokenKind(tkIdentifier);
constexpr TTokenKinds S = TokenKind(tkString);
constexpr TTokenKinds Y = TokenKind(tkSymbol);
constexpr TTokenKinds C = TokenKind(tkComment);
constexpr TTokenKinds E = TokenKind(tkEnd);
constexpr TTokenKinds Q = TokenKind(tkQuoted);
constexpr TTokenKinds K = TokenKind(tkKeyword);

// Holds just what the table compares. Leading space and position are left out here and have tests
// of their own.
struct Tok {
    std::string text;
    TTokenKinds kinds;
    bool operator==(const Tok&) const = default;
};

// Lets a failed comparison print the text and kinds of the tokens instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << "{\"" << t.text << "\", " << t.kinds << "}"; }

// Every token up to and including the end token.
std::vector<Tok> Scan(TTokenizer& tokenizer, const std::string& text) {
    std::vector<Tok> tokens;
    tokenizer.SetText(text);
    // A text of n characters gives at most n tokens and the end token, so n + 2 rounds are enough;
    // "ab" gets 4. A tokenizer that never reached its end would leave the loop here, and the check
    // of the last token would then fail.
    for (int guard = 0; guard <= static_cast<int>(text.size()) + 1; ++guard) {
        tokens.push_back({tokenizer.Token().Text, tokenizer.Token().Kinds});
        if (tokenizer.IsEnd()) break;
        tokenizer.NextToken();
    }
    return tokens;
}

// The kind comes as a number so that values without a named server, such as 200, can be tried too.
std::vector<Tok> Scan(uint8_t serverKind, const std::string& text) {
    auto tokenizer = TokenizerHelper::CreateTokenizer(static_cast<TServerKind>(serverKind));
    return Scan(*tokenizer, text);
}

struct ScanCase {
    const char* what;
    uint8_t serverKind;
    std::string text;
    std::vector<Tok> tokens;  // the end token is checked separately
};

// Makes the test output show the case's name for its parameter.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

class TokenizerScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TokenizerScan, SplitsAsExpected) {
    const ScanCase& c = GetParam();
    std::vector<Tok> tokens = Scan(c.serverKind, c.text);
    // Stops the test here, as back() on an empty vector is undefined.
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back().kinds, E);
    EXPECT_EQ(tokens.back().text, "");
    // Taken off once checked, so the expected lists need not repeat the end token.
    tokens.pop_back();
    EXPECT_EQ(tokens, c.tokens) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, TokenizerScan,
    ::testing::Values(
        ScanCase{"keywords and identifiers", 1, "select a from t", {{"select", K}, {"a", I}, {"from", K}, {"t", I}}},
        ScanCase{"keywords ignore case", 1, "SeLeCt x", {{"SeLeCt", K}, {"x", I}}},
        ScanCase{"bracketed identifier", 1, "[Order Details]", {{"[Order Details]", Q | I}}},
        ScanCase{"doubled quote in string", 1, "'it''s'", {{"'it''s'", Q | S}}},
        ScanCase{"backslash-escaped quote", 1, "'a\\'b' x", {{"'a\\'b'", Q | S}, {"x", I}}},
        ScanCase{"point is a delimiter", 1, "1.5", {{"1", I}, {".", Y}, {"5", I}}},
        ScanCase{"exponent stays in the word", 1, "15E+10 2e-3", {{"15E+10", W}, {"2e-3", W}}},
        ScanCase{"no exponent without digits", 1, "xE+1", {{"xE", I}, {"+", Y}, {"1", I}}},
        ScanCase{"double quotes are strings on SQL Server", 1, "\"a\" [a]", {{"\"a\"", Q | S}, {"[a]", Q | I}}},
        ScanCase{"N'[a]' is one string", 1, "N'[a]' x", {{"N'[a]'", Q | S}, {"x", I}}},
        ScanCase{"word with a quote inside", 1, "N'a'", {{"N'a'", W}}},
        ScanCase{"doubled closing bracket", 1, "[a]]b] c", {{"[a]]b]", Q | I}, {"c", I}}},
        ScanCase{"bracket inside brackets", 1, "[a[b] c", {{"[a[b]", Q | I}, {"c", I}}},
        ScanCase{"operators before delimiters", 1, "a<>b!=c", {{"a", I}, {"<>", Y}, {"b", I}, {"!=", Y}, {"c", I}}},
        ScanCase{"line comment keeps its CR LF", 1, "-- note\r\nselect", {{"-- note\r\n", C}, {"select", K}}},
        ScanCase{"block comment", 1, "a/* x */b", {{"a", I}, {"/* x */", C}, {"b", I}}},
        ScanCase{"closing text does not overlap the opening", 1, "/*/ x */y", {{"/*/ x */", C}, {"y", I}}},
        ScanCase{"unclosed string runs to the end", 1, "x 'abc", {{"x", I}, {"'abc", Q | S}}},
        ScanCase{"unclosed bracket runs to the end", 1, "[abc", {{"[abc", Q | I}}},
        ScanCase{"unclosed comment runs to the end", 1, "/* abc", {{"/* abc", C}}},
        ScanCase{"line comment without line break", 1, "x -- y", {{"x", I}, {"-- y", C}}},
        ScanCase{"lone opening quote", 1, "'", {{"'", Q | S}}},
        ScanCase{"quote then doubled quote at the end", 1, "'''", {{"'''", Q | S}}},
        ScanCase{"non-ASCII letters make a word", 1, "caf\xc3\xa9 x", {{"caf\xc3\xa9", W}, {"x", I}}},
        ScanCase{"generic has no keywords", 0, "select a", {{"select", I}, {"a", I}}},
        ScanCase{"generic double quote is an identifier", 0, "\"a b\"", {{"\"a b\"", Q | I}}},
        ScanCase{"unknown kinds scan generically", 200, "select [a]", {{"select", I}, {"[", Y}, {"a", I}, {"]", Y}}},
        ScanCase{"MySQL <=> reads as <= and >", 5, "a<=>b", {{"a", I}, {"<=", Y}, {">", Y}, {"b", I}}},
        ScanCase{"MySQL # comment to line end", 5, "a # c\r\nb", {{"a", I}, {"# c\r\n", C}, {"b", I}}},
        ScanCase{"MySQL word ends before a quote", 5, "a'b'`c`", {{"a", I}, {"'b'", Q | S}, {"`c`", Q | I}}},
        ScanCase{"PostgreSQL double quote is both", 6, "\"a\"", {{"\"a\"", Q | I | S}}},
        ScanCase{"PostgreSQL long operators", 6, "a @-@ b", {{"a", I}, {"@-@", Y}, {"b", I}}},
        ScanCase{"only delimiters end a word", 6, "a@-@b", {{"a@", W}, {"-", Y}, {"@b", W}}},
        ScanCase{"DB2 has no block comments", 9, "/* x", {{"/", Y}, {"*", Y}, {"x", I}}},
        ScanCase{"DB2 comment ends at LF", 9, "-- x\ny", {{"-- x\n", C}, {"y", I}}},
        ScanCase{"Oracle # and $ are identifier characters", 3, "a$b#c+d", {{"a$b#c", I}, {"+", Y}, {"d", I}}},
        ScanCase{"Oracle tilde operator", 3, "a ~b", {{"a", I}, {"~", Y}, {"b", I}}},
        ScanCase{"InterBase splits at the dollar", 4, "RDB$DB_KEY", {{"RDB", I}, {"$", Y}, {"DB_KEY", K}}}));

TEST(Tokenizer, PositionsCountFromOneAndOnlyCrLfStartsALine) {
    TMSSQLTokenizer t;
    // The word fills positions 1 to 6, CR LF 7 and 8, and the two blanks 9 and 10, so "a" is at
    // position 11 and in column 3 of the second line.
    t.SetText("select\r\n  a\nb");
    EXPECT_EQ(t.Token().Line, 1);
    EXPECT_EQ(t.Token().Column, 1);
    EXPECT_EQ(t.Token().Position, 1);
    t.NextToken();
    EXPECT_EQ(t.Token().Text, "a");
    EXPECT_EQ(t.Token().LeadingSpace, "\r\n  ");
    EXPECT_EQ(t.Token().Line, 2);
    EXPECT_EQ(t.Token().Column, 3);
    EXPECT_EQ(t.Token().Position, 11);
    t.NextToken();
    EXPECT_EQ(t.Token().Text, "b");
    EXPECT_EQ(t.Token().Line, 2);
    // The lone LF before "b" counts as one more column: "b" is at position 13, and the line began
    // after position 8.
    EXPECT_EQ(t.Token().Column, 5);
}

TEST(Tokenizer, TrailingBlanksGoToTheEndToken) {
    TSQLTokenizer t;
    t.SetText("a  \t ");
    t.NextToken();
    EXPECT_TRUE(t.IsEnd());
    // The blanks have no following word to belong to, so the end token carries them and the text
    // can still be put together again.
    EXPECT_EQ(t.Token().LeadingSpace, "  \t ");
    t.NextToken();  // reading on past the end keeps giving the end
    EXPECT_TRUE(t.IsEnd());
}

TEST(Tokenizer, SkipCommentsAndSetTextAgain) {
    TMSSQLTokenizer t;
    // Set before SetText, which already has to step over both comments to find its first token.
    t.SkipComments = true;
    t.SetText("-- note\r\n/* x */ select");
    EXPECT_EQ(t.Token().Text, "select");
    EXPECT_TRUE(t.Token().Has(tkKeyword));
    t.SetText("from");
    EXPECT_EQ(t.Token().Text, "from");
    EXPECT_EQ(t.Token().Line, 1);
    EXPECT_EQ(t.Token().Position, 1);
}

TEST(Tokenizer, AbortAtEndRaises) {
    TSQLTokenizer t;
    t.AbortAtEnd = true;
    // An empty text throws from SetText itself, because the first token read is already the end.
    // The tokenizer can be used again afterwards.
    EXPECT_THROW(t.SetText(""), ETokenizerAbort);
    t.SetText("a");
    EXPECT_THROW(t.NextToken(), ETokenizerAbort);
}

// Every character of the text lands in a token's leading space or text, in
// order, for any input: nothing is lost or read twice, and no scan reads
// past the end (the sanitizer build checks the latter).
TEST(Tokenizer, TokensCoverTheWholeTextForAnyInput) {
    // Rich in characters that open or close something, so unclosed quotes and comments come up
    // often. The two bytes of the last letter are drawn separately, which gives broken UTF-8 as
    // well.
    const std::string alphabet = "ab1E+-.'\"[]`#$/*\\\r\n <>=!|&@?~^(),;N\xc3\xa9";
    // A fixed seed, so each run tries the same texts and a failure can be repeated.
    std::mt19937 rng(12345);
    for (uint8_t kind : {0, 1, 3, 4, 5, 6, 9}) {
        auto tokenizer = TokenizerHelper::CreateTokenizer(static_cast<TServerKind>(kind));
        for (int round = 0; round < 400; ++round) {
            std::string text;
            // From 0 to 39 characters; 0 tries the empty text.
            const int length = static_cast<int>(rng() % 40);
            for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
            tokenizer->SetText(text);
            std::string joined;
            int previous = 0;
            for (;;) {
                const TToken& tok = tokenizer->Token();
                // Added before the end is tested, because blanks at the end of the text sit in the
                // end token's leading space.
                joined += tok.LeadingSpace + tok.Text;
                if (tokenizer->IsEnd()) break;
                // An empty token before the end would mean no progress, and this loop has no other
                // limit.
                ASSERT_FALSE(tok.Text.empty()) << "kind " << int(kind) << " text " << text;
                ASSERT_GT(tok.Position, previous);
                // Position counts bytes from 1 and points at the token's text, not at the blanks
                // before it.
                ASSERT_EQ(text.substr(static_cast<size_t>(tok.Position) - 1, tok.Text.size()), tok.Text);
                previous = tok.Position;
                tokenizer->NextToken();
            }
            ASSERT_EQ(joined, text) << "kind " << int(kind);
        }
    }
}

TEST(TokenizerDialects, KeywordListsHaveTheirCountsAndSortWithoutCase) {
    struct Row {
        uint8_t kind;
        int dialectId;
        size_t keywords;
    };
    // Some kinds share a tokenizer: 1 and 2 agree in id and count, and so do 4 and 10. Kinds 0, 7
    // and 255 have id 0 and no keywords.
    for (const Row& r : {Row{1, 3, 367}, Row{2, 3, 367}, Row{3, 6, 395}, Row{4, 4, 282}, Row{10, 4, 282},
                         Row{5, 1, 450}, Row{6, 2, 320}, Row{9, 5, 448}, Row{0, 0, 0}, Row{7, 0, 0},
                         Row{255, 0, 0}}) {
        auto t = TokenizerHelper::CreateTokenizer(static_cast<TServerKind>(r.kind));
        EXPECT_EQ(t->DialectId(), r.dialectId) << "kind " << int(r.kind);
        EXPECT_EQ(t->Keywords().size(), r.keywords) << "kind " << int(r.kind);
        const auto& k = t->Keywords();
        for (size_t i = 1; i < k.size(); ++i) {
            std::string a = k[i - 1], b = k[i];
            // toupper is undefined for a negative char, hence the cast.
            for (char& c : a) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            for (char& c : b) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            // Strictly less, so two entries that differ only in case fail as well as a wrong
            // order.
            EXPECT_LT(a, b);
        }
    }
    TOraTokenizer ora;
    EXPECT_TRUE(ora.IsKeyword("returning"));
    // A mere beginning of a keyword is none.
    EXPECT_FALSE(ora.IsKeyword("returnin"));
    EXPECT_FALSE(ora.IsKeyword(""));
}

TEST(TokenizerDialects, SetKeywordsSplitsOnCommasAndBlanks) {
    TSQLTokenizer t;
    // Commas, blanks and tabs all separate, and empty pieces are dropped. The result is sorted
    // without case: by byte values "D" would come first.
    t.SetKeywords(" b,a  c,,\tD ");
    EXPECT_EQ(t.Keywords(), (std::vector<std::string>{"a", "b", "c", "D"}));
    t.SetText("d x");
    EXPECT_TRUE(t.Token().Has(tkKeyword));
}

TEST(TokenizerDialects, ConnectAsFromName) {
    EXPECT_EQ(TConnectAsUserHelper::ConnectAsFromName("SYSDBA"), 1);
    EXPECT_EQ(TConnectAsUserHelper::ConnectAsFromName("sysoper"), 2);
    EXPECT_EQ(TConnectAsUserHelper::ConnectAsFromName("Normal"), 0);
    EXPECT_EQ(TConnectAsUserHelper::ConnectAsFromName(""), 0);
    // Case is ignored but blanks are not trimmed, and a name that is not known gives 0, like
    // "Normal".
    EXPECT_EQ(TConnectAsUserHelper::ConnectAsFromName("SYSDBA "), 0);
}

}  // namespace
