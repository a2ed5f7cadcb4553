#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "querybuilder/core/OnStack.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtTreeDump.h"

namespace {

std::unique_ptr<TestScanner> Scan(const std::string& text) {
    auto s = TvtBaseScanner::Create<TestScanner>();
    s->ScanText(text);
    return s;
}

struct TokenCase {
    std::string text;
    int index;
    int kind, pos, col, line;
    std::string tokenText;
};

TEST(Scanner, TokenPositionsLinesAndKinds) {
    const TokenCase cases[] = {
        {"", 0, tkEOF, 0, 1, 1, "EOF"},
        {"a\r\nb", 1, tkIdent, 3, 1, 2, "b"},
        {"\n", 0, tkEOF, 1, 1, 2, "EOF"},
        {"a\n\rb", 1, tkIdent, 3, 1, 2, "b"},   // LF CR ends one line
        {"a\rb", 1, tkIdent, 2, 1, 2, "b"},
        {"/* x\r\n y\n */ z", 0, tkIdent, 13, 5, 3, "z"},
        {"-- note\nSeLeCt", 0, tkSelect, 8, 1, 2, "SeLeCt"},
        {"x -- trailing", 1, tkEOF, 13, 14, 1, "EOF"},
        {"\"a\"\"b\"", 0, tkQuoted, 0, 1, 1, "\"a\"\"b\""},
        {"[Order Details]", 0, tkBracket, 0, 1, 1, "[Order Details]"},
        {"'it''s'", 0, tkString, 0, 1, 1, "'it''s'"},
        {"12.5", 0, tkNumber, 0, 1, 1, "12.5"},
        {"a<>b", 1, tkNe, 1, 2, 1, "<>"},
        {"a>=b", 1, tkGe, 1, 2, 1, ">="},
        {"é.x", 2, tkIdent, 2, 3, 1, "x"},           // positions count characters
        {"\"abc", 0, tkNoSymbol, 0, 1, 1, "\"abc"},  // unterminated quote
        {"x /* open", 1, tkNoSymbol, 2, 3, 1, "/* open"},  // unterminated comment
        {"?", 0, tkNoSymbol, 0, 1, 1, "?"},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto s = Scan(c.text);
        const TvtToken& t = s->GetToken(c.index);
        EXPECT_EQ(t.Kind, c.kind);
        EXPECT_EQ(t.Pos, c.pos);
        EXPECT_EQ(t.Col, c.col);
        EXPECT_EQ(t.Line, c.line);
        EXPECT_EQ(t.Text, c.tokenText);
    }
}

TEST(Scanner, OutOfRangeIndexAnswersTheEndToken) {
    auto s = Scan("a b");
    ASSERT_EQ(s->GetTokenCount(), 3);
    EXPECT_EQ(s->GetToken(-1).Kind, tkEOF);
    EXPECT_EQ(s->GetToken(99).Kind, tkEOF);
}

TEST(Scanner, TokensPastTheRoomSetAsideKeepTheirPlaces) {
    // A token a byte, three times the room set aside for a text's tokens
    // and across several blocks of them.
    const std::string text(10000, ',');
    auto s = Scan(text);
    ASSERT_EQ(s->GetTokenCount(), 10001);
    for (const int i : {0, 3348, 4095, 4096, 8192, 9999}) {
        SCOPED_TRACE(i);
        const TvtToken& t = s->GetToken(i);
        EXPECT_EQ(t.Kind, tkComma);
        EXPECT_EQ(t.Pos, i);
        EXPECT_EQ(t.Col, i + 1);
        EXPECT_EQ(t.Text, ",");
        EXPECT_EQ(s->GetBytePos(t), static_cast<size_t>(i));
    }
    EXPECT_EQ(s->GetToken(10000).Kind, tkEOF);
    EXPECT_EQ(s->GetToken(10000).Pos, 10000);
}

TEST(Scanner, LineEndsInsideALiteralKeepTheirCharacters) {
    auto s = Scan("'a\r\nb'");
    EXPECT_EQ(s->GetToken(0).Kind, tkString);
    EXPECT_EQ(s->GetToken(0).Text, "'a\r\nb'");
}

TEST(Scanner, WithoutSkippingABlankNeverJoinsAnIdentifier) {
    auto s = TvtBaseScanner::Create<TestScanner>();
    s->SkipIgnored = false;
    s->ScanComments = false;
    s->ScanText(" a");
    EXPECT_EQ(s->GetToken(0).Kind, tkNoSymbol);
    s->ScanText("a b");
    EXPECT_EQ(s->GetToken(1).Kind, tkNoSymbol);
}

class ParseTest : public ::testing::Test {
protected:
    ParseTest() {
        context.VerifyReplay = true;
        context.SetSyntaxProvider(&provider);
    }
    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
};

TEST_F(ParseTest, DottedNamesWithBothQuotings) {
    auto name = context.ParseQualifiedName("dbo.[Order Details]");
    ASSERT_TRUE(name);
    EXPECT_EQ(DumpTree(*name),
              "TSQLQualifiedName\n"
              "  TastTokenIdentifier \"Order Details\" cs\n"
              "  TastTokenIdentifier \"dbo\"\n");
    auto id = context.ParseIdentifier("\"a\"\"b\"");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->GetText(), "a\"b");
    EXPECT_TRUE(id->GetCaseSensitive());
}

struct ErrorCase {
    TvtParseEntry entry;
    std::string text;
    std::string token;
    int line, col;
    std::string message;
};

TEST_F(ParseTest, SyntaxErrorsNameTheOffendingToken) {
    const ErrorCase cases[] = {
        {TvtParseEntry::SelectStatement, "FROM x", "FROM", 1, 1,
         "Invalid SELECT statement.\r\n Unexpected token \"FROM\" at line 1, pos 1"},
        {TvtParseEntry::SelectStatement, "select a from t where b = 1 garbage", "garbage", 1, 29, ""},
        {TvtParseEntry::SelectStatement, "select a\nfrom t\n  where )", ")", 3, 9, ""},
        {TvtParseEntry::Expression, "a +", "EOF", 1, 4, "Bad expression\r\n Unexpected token \"EOF\" at line 1, pos 4"},
        {TvtParseEntry::FromSource, "t x y", "y", 1, 5,
         "Invalid FROM object expression\r\n Unexpected token \"y\" at line 1, pos 5"},
        {TvtParseEntry::SelectStatement, "select 'open from t", "'open from t", 1, 8, ""},
        {TvtParseEntry::SelectStatement, "", "EOF", 1, 1, ""},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            if (c.entry == TvtParseEntry::SelectStatement)
                context.ParseSelectStatement(c.text);
            else if (c.entry == TvtParseEntry::Expression)
                context.ParseExpression(c.text);
            else
                context.ParseFromSource(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const EvtSQLError& e) {
            EXPECT_EQ(e.TokenText, c.token);
            EXPECT_EQ(e.Line, c.line);
            EXPECT_EQ(e.Column, c.col);
            if (!c.message.empty()) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
    }
}

TEST_F(ParseTest, EntriesWithoutErrorsAnswerNil) {
    EXPECT_FALSE(context.ParseSelectItem("a b c"));
    EXPECT_FALSE(context.ParseConditionExpression("= 1", true, 0));
    EXPECT_TRUE(context.ParseConditionExpression("= 1", false, 0)) << "a criterion may lack its left operand";
    EXPECT_FALSE(context.ParseQualifiedName(""));
    EXPECT_FALSE(context.ParseIdentifier("a b"));
    EXPECT_FALSE(context.ParseIdentifier("a/*c*/"));
}

// A grammar built to show the path order and the pools.
class OrderParser : public TestParser {
public:
    using TestParser::TestParser;
    // Expression := ident [ident] | ident ident   (both readings of "x y")
    void RecognizeExpression(TvtWayPointsList& l) override {
        Alternatives(l, {{tkIdent,
                          [&](TvtWayPointsList& l) {
                              Expect(l, tkIdent);
                              Option(l, tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); });
                              optionPaths = l.GetCount();
                              if (l.GetCount() > 0) firstTaken = l.GetPath(0)->GetDecision() == 1;
                          }},
                         {tkIdent, [&](TvtWayPointsList& l) {
                              Expect(l, tkIdent);
                              Expect(l, tkIdent);
                          }}});
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        auto e = TastNodeBase::New<TTestExpression>(GetContext());
        if (TakeAlternative(2) == 0) {
            e->AddKeyword("First");
            TakeToken(tkIdent);
            if (TakeOption()) TakeToken(tkIdent);
        } else {
            e->AddKeyword("Second");
            TakeToken(tkIdent);
            TakeToken(tkIdent);
        }
        return e;
    }
    int optionPaths = 0;
    bool firstTaken = false;
};

TEST_F(ParseTest, TakenOptionsComeFirstAndTheFirstAlternativeWins) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    scanner->ScanText("x y");
    OrderParser parser(*scanner, &context);
    parser.VerifyReplay = true;
    auto node = parser.Parse(TvtParseEntry::Expression);
    ASSERT_TRUE(node);
    EXPECT_EQ(parser.optionPaths, 2);
    EXPECT_TRUE(parser.firstTaken);
    EXPECT_EQ(DumpTree(*node), "TTestExpression\n  TastTokenKeyword \"First\"\n");
    // Every way point and list went back to the parse's pools.
    EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
    EXPECT_EQ(parser.GetListsCache().GetPooled(), parser.GetListsCache().GetAllocated());
}

// Two readings of "x y" that then pass an option and a loop none of them
// enters, and an alternative only the longer reading enters.
class SkipParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        Alternatives(l, {{tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }},
                         {tkIdent, [&](TvtWayPointsList& l) {
                              Expect(l, tkIdent);
                              Expect(l, tkIdent);
                          }}});
        Option(l, tkComma, [&](TvtWayPointsList& l) { Expect(l, tkComma); });
        Loop(l, tkStar, [&](TvtWayPointsList& l) { Expect(l, tkStar); });
        for (int i = 0; i < l.GetCount(); ++i) seen.push_back({l.GetPath(i)->GetTokenIndex(), l.GetPath(i)->GetDecision()});
        Alternatives(l, {{tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }},
                         {tkEOF, [&](TvtWayPointsList&) {}}});
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        auto e = TastNodeBase::New<TTestExpression>(GetContext());
        const bool one = TakeAlternative(2) == 0;
        e->AddKeyword(one ? "One" : "Two");
        TakeToken(tkIdent);
        if (!one) TakeToken(tkIdent);
        if (TakeOption()) TakeToken(tkComma);
        while (LoopAgain()) TakeToken(tkStar);
        if (TakeAlternative(2) == 0) TakeToken(tkIdent);
        return e;
    }
    std::vector<std::pair<int, int>> seen;  // token index and last decision of each path
};

TEST_F(ParseTest, PathsThatSkipKeepTheirOrder) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    scanner->ScanText("x y");
    SkipParser parser(*scanner, &context);
    parser.VerifyReplay = true;
    auto node = parser.Parse(TvtParseEntry::Expression);
    ASSERT_TRUE(node);
    // Both paths skipped the option and the loop, in the order the
    // alternatives made them.
    EXPECT_EQ(parser.seen, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    // The shorter reading took the last identifier, the longer one the end:
    // the first path wins.
    EXPECT_EQ(DumpTree(*node), "TTestExpression\n  TastTokenKeyword \"One\"\n");
    EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
}

// Two readings of "x , y" (before "," and before "y") meet alternatives
// that each of them enters in part: one only the second enters, one both,
// one only the first, and the last both.
class BranchParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        Alternatives(l, {{tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }},
                         {tkIdent, [&](TvtWayPointsList& l) {
                              Expect(l, tkIdent);
                              Expect(l, tkComma);
                          }}});
        const auto none = [](TvtWayPointsList&) {};
        Alternatives(l, {{tkIdent, none}, {{tkIdent, tkComma}, none}, {tkComma, none}, {TvtFirst::Any(), none}});
        for (int i = 0; i < l.GetCount(); ++i) {
            std::vector<int> decisions;
            for (const TvtWayPoint* w = l.GetPath(i); w; w = w->GetParent())
                for (int d = w->GetDecisionCount() - 1; d >= 0; --d) decisions.insert(decisions.begin(), w->GetDecisionAt(d));
            seen.push_back({l.GetPath(i)->GetTokenIndex(), decisions});
        }
    }
    std::vector<std::pair<int, std::vector<int>>> seen;  // token index and decisions of each path
};

TEST_F(ParseTest, PathsOfSeveralAlternativesComeInTheAlternativesOrder) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    scanner->ScanText("x , y");
    BranchParser parser(*scanner, &context);
    EXPECT_FALSE(parser.Recognize(TvtParseEntry::Expression));
    // Alternative by alternative, and within one the paths in their order;
    // each path's decisions are its own (the root's 0 first).
    using V = std::vector<int>;
    EXPECT_EQ(parser.seen, (std::vector<std::pair<int, V>>{
                               {1, V{0, 1, 0}},
                               {0, V{0, 0, 1}},
                               {1, V{0, 1, 1}},
                               {0, V{0, 0, 2}},
                               {0, V{0, 0, 3}},
                               {1, V{0, 1, 3}},
                           }));
    EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
    EXPECT_EQ(parser.GetListsCache().GetPooled(), parser.GetListsCache().GetAllocated());
}

// Expression := ident [ "," ident ] ( "*" | nothing ), the option's
// skipping readings kept only before "*"; and a phrase of a table.
class GatedParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        Expect(l, tkIdent);
        Option(l, tkComma, tkStar, [&](TvtWayPointsList& l) {
            Expect(l, tkComma);
            Expect(l, tkIdent);
        });
        skipped = 0;
        for (int i = 0; i < l.GetCount(); ++i) skipped += l.GetPath(i)->GetDecision() == 0;
        Option(l, tkStar, [&](TvtWayPointsList& l) { Expect(l, tkStar); });
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        auto e = TastNodeBase::New<TTestExpression>(GetContext());
        TakeToken(tkIdent);
        if (TakeOption()) {
            TakeToken(tkComma);
            TakeToken(tkIdent);
            e->AddKeyword("Pair");
        }
        if (TakeOption()) TakeToken(tkStar);
        return e;
    }
    // Condition := one of the phrases.
    void RecognizeCondition(TvtWayPointsList& l) override { ExpectPhrase(l, kPhrases); }
    std::unique_ptr<TastNode> BuildCondition() override {
        auto e = TastNodeBase::New<TTestExpression>(GetContext());
        e->AddKeyword("Phrase" + std::to_string(TakePhrase(kPhrases)));
        return e;
    }
    inline static const TvtPhrases kPhrases{{tkIdent, tkIdent}, {tkIdent}, {tkNot, tkNull}, {tkIdent, tkStar}};
    int skipped = 0;
};

TEST_F(ParseTest, AGatedOptionSkipsOnlyBeforeItsFollowers) {
    const struct {
        const char* Text;
        bool Read;
        int Skipped;  // readings that skipped the first option
        const char* Tree;
    } rows[] = {
        {"x", false, 0, ""},                // nothing may follow a skip but "*"
        {"x *", true, 1, ""},
        {"x, y", true, 0, "Pair"},
        {"x, y *", true, 0, "Pair"},
        {"x y", false, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text);
        auto scanner = TvtBaseScanner::Create<TestScanner>();
        scanner->ScanText(r.Text);
        GatedParser parser(*scanner, &context);
        parser.VerifyReplay = true;
        auto node = parser.Parse(TvtParseEntry::Expression);
        EXPECT_EQ(node != nullptr, r.Read);
        EXPECT_EQ(parser.skipped, r.Skipped);
        if (node) {
            EXPECT_EQ(DumpTree(*node), std::string("TTestExpression\n") +
                                           (*r.Tree ? "  TastTokenKeyword \"" + std::string(r.Tree) + "\"\n" : ""));
        }
        EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
    }
}

// The phrases are tried in order; the one that reaches the end is built,
// with the index the builder answers.
TEST_F(ParseTest, APhraseOfATableIsReadAndReplayed) {
    const struct {
        const char* Text;
        int Phrase;  // -1: refused
    } rows[] = {{"x y", 0}, {"x", 1}, {"not null", 2}, {"x *", 3}, {"not x", -1}, {"*", -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text);
        auto scanner = TvtBaseScanner::Create<TestScanner>();
        scanner->ScanText(r.Text);
        GatedParser parser(*scanner, &context);
        parser.VerifyReplay = true;
        auto node = parser.Parse(TvtParseEntry::Condition);
        ASSERT_EQ(node != nullptr, r.Phrase >= 0);
        if (node) {
            EXPECT_EQ(DumpTree(*node), "TTestExpression\n  TastTokenKeyword \"Phrase" + std::to_string(r.Phrase) + "\"\n");
        }
    }
}

// Expression := ( ident | ident ident ) { "," ident } [ "*" ], the loop's
// exits kept only before "*": where the text allows both first readings,
// both reach the loop, one to enter it and one to skip it.
class GatedLoopParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        Alternatives(l, {{tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }},
                         {tkIdent, [&](TvtWayPointsList& l) {
                              Expect(l, tkIdent);
                              Expect(l, tkIdent);
                          }}});
        Loop(l, tkComma, tkStar, [&](TvtWayPointsList& l) {
            Expect(l, tkComma);
            Expect(l, tkIdent);
        });
        exits = l.GetCount();
        Option(l, tkStar, [&](TvtWayPointsList& l) { Expect(l, tkStar); });
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        auto e = TastNodeBase::New<TTestExpression>(GetContext());
        const int first = TakeAlternative(2);
        TakeToken(tkIdent);
        if (first == 1) TakeToken(tkIdent);
        int passes = 0;
        for (; LoopAgain(); ++passes) {
            TakeToken(tkComma);
            TakeToken(tkIdent);
        }
        if (TakeOption()) TakeToken(tkStar);
        e->AddKeyword("First" + std::to_string(first) + "Passes" + std::to_string(passes));
        return e;
    }
    int exits = 0;
};

TEST_F(ParseTest, AGatedLoopExitsOnlyBeforeItsFollowers) {
    const struct {
        const char* Text;
        int Exits;  // readings that left the loop
        const char* Tree;  // empty: refused
    } rows[] = {
        {"x", 0, ""},                  // nothing may follow the loop but "*"
        {"x *", 1, "First0Passes0"},
        {"x, y", 0, ""},
        {"x, y, z *", 1, "First0Passes2"},  // no exit before either ","
        {"x y, z *", 1, "First1Passes1"},   // the reading before "y" ends at the loop
        {"x y *", 1, "First1Passes0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text);
        auto scanner = TvtBaseScanner::Create<TestScanner>();
        scanner->ScanText(r.Text);
        GatedLoopParser parser(*scanner, &context);
        parser.VerifyReplay = true;
        auto node = parser.Parse(TvtParseEntry::Expression);
        EXPECT_EQ(parser.exits, r.Exits);
        ASSERT_EQ(node != nullptr, *r.Tree != 0);
        if (node) {
            EXPECT_EQ(DumpTree(*node), "TTestExpression\n  TastTokenKeyword \"" + std::string(r.Tree) + "\"\n");
        }
        EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
        EXPECT_EQ(parser.GetListsCache().GetPooled(), parser.GetListsCache().GetAllocated());
    }
}

// Expression := [ ident "." ] ident, the qualifier entered only where a dot
// follows its name; Condition := ident "(" ")" | ident, the call read only
// before "(".
class PairParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        Option(l, {kName, kDot}, [&](TvtWayPointsList& l) {
            entered = true;
            Expect(l, tkIdent);
            Expect(l, tkDot);
        });
        Expect(l, tkIdent);
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        auto e = TastNodeBase::New<TTestExpression>(GetContext());
        if (TakeOption()) {
            TakeToken(tkIdent);
            TakeToken(tkDot);
            e->AddKeyword("Qualified");
        }
        TakeToken(tkIdent);
        return e;
    }
    void RecognizeCondition(TvtWayPointsList& l) override {
        Alternatives(l, {{{kName, kLParen},
                          [&](TvtWayPointsList& l) {
                              entered = true;
                              Expect(l, tkIdent);
                              Expect(l, tkLParen);
                              Expect(l, tkRParen);
                          }},
                         {kName, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }}});
    }
    std::unique_ptr<TastNode> BuildCondition() override {
        auto e = TastNodeBase::New<TTestExpression>(GetContext());
        if (TakeAlternative(2) == 0) {
            TakeToken(tkIdent);
            TakeToken(tkLParen);
            TakeToken(tkRParen);
            e->AddKeyword("Call");
        } else {
            TakeToken(tkIdent);
        }
        return e;
    }
    inline static const TvtKindSet kName{tkIdent}, kDot{tkDot}, kLParen{tkLParen};
    bool entered = false;
};

TEST_F(ParseTest, AFirstOfTwoTokensLooksAtTheSecond) {
    const struct {
        TvtParseEntry Entry;
        const char* Text;
        bool Entered;      // a path entered the option or the call
        const char* Tree;  // the keyword built, "-" when refused
    } rows[] = {
        {TvtParseEntry::Expression, "a.b", true, "Qualified"},
        {TvtParseEntry::Expression, "a", false, ""},
        {TvtParseEntry::Expression, "a b", false, "-"},
        {TvtParseEntry::Expression, ". b", false, "-"},
        {TvtParseEntry::Condition, "f()", true, "Call"},
        {TvtParseEntry::Condition, "f", false, ""},
        {TvtParseEntry::Condition, "( )", false, "-"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text);
        auto scanner = TvtBaseScanner::Create<TestScanner>();
        scanner->ScanText(r.Text);
        PairParser parser(*scanner, &context);
        parser.VerifyReplay = true;
        auto node = parser.Parse(r.Entry);
        EXPECT_EQ(parser.entered, r.Entered);
        ASSERT_EQ(node != nullptr, std::string(r.Tree) != "-");
        if (node) {
            EXPECT_EQ(DumpTree(*node), std::string("TTestExpression\n") +
                                           (*r.Tree ? "  TastTokenKeyword \"" + std::string(r.Tree) + "\"\n" : ""));
        }
    }
}

// A set that names a kind twice reads the token once per place.
class OneOfParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        ExpectOneOf(l, {tkIdent, tkNumber, tkIdent});
        decisions.clear();
        for (int i = 0; i < l.GetCount(); ++i) decisions.push_back(l.GetPath(i)->GetDecision());
    }
    std::vector<int> decisions;  // of each path, in order
};

TEST_F(ParseTest, OneOfSeveralKindsRecordsWhichOne) {
    const struct {
        const char* Text;
        std::vector<int> Decisions;
    } rows[] = {{"x", {0, 2}}, {"1", {1}}, {",", {}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text);
        auto scanner = TvtBaseScanner::Create<TestScanner>();
        scanner->ScanText(r.Text);
        OneOfParser parser(*scanner, &context);
        EXPECT_EQ(parser.Recognize(TvtParseEntry::Expression), !r.Decisions.empty());
        EXPECT_EQ(parser.decisions, r.Decisions);
    }
}

// The expression entry only looks past the run of brackets at its start.
class RunParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        static const TvtKindSet ident{tkIdent};
        kept = LookaheadPastRun(l, tkLParen, ident);
        l.Clear();
    }
    bool kept = false;
};

TEST_F(ParseTest, LookaheadPastARunOfBrackets) {
    const struct {
        const char* Text;
        bool Kept;
    } rows[] = {{"x", true}, {"(((x", true}, {"((( 1", false}, {"(((", false}, {"", false}, {"1 (x", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text);
        auto scanner = TvtBaseScanner::Create<TestScanner>();
        scanner->ScanText(r.Text);
        RunParser parser(*scanner, &context);
        EXPECT_FALSE(parser.Parse(TvtParseEntry::Expression));
        EXPECT_EQ(parser.kept, r.Kept);
        EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
    }
}

TEST_F(ParseTest, PoolsAreWholeAfterAFailedParse) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    scanner->ScanText("select a, b + from t");
    TestParser parser(*scanner, &context);
    EXPECT_FALSE(parser.Parse(TvtParseEntry::SelectStatement));
    EXPECT_EQ(parser.GetErrorToken().Text, "from");
    EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
    EXPECT_EQ(parser.GetListsCache().GetPooled(), parser.GetListsCache().GetAllocated());
}

// Builders that drift from their recognisers.
class DriftParser : public TestParser {
public:
    using TestParser::TestParser;
    int mode = 0;
    std::unique_ptr<TSQLQualifiedName> BuildQualifiedName() override {
        auto name = TastNodeBase::New<TSQLQualifiedName>(GetContext());
        name->AddPart(BuildIdentifier());
        if (mode == 0) return name;                     // leaves the loop's decisions unread
        if (mode == 1) TakeToken(tkDot);               // a token where a decision was recorded
        if (mode == 2) TakeAlternative(1);             // replays decision 1 as one of 1 choices
        return name;
    }
};

TEST_F(ParseTest, TheReplayVerifierCatchesDriftingBuilders) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    scanner->ScanText("a.b");
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        DriftParser parser(*scanner, &context);
        parser.mode = mode;
        parser.VerifyReplay = true;
        EXPECT_THROW(parser.Parse(TvtParseEntry::QualifiedName), EvtReplayError);
    }
    DriftParser unchecked(*scanner, &context);
    EXPECT_TRUE(unchecked.Parse(TvtParseEntry::QualifiedName)) << "only test builds verify the whole replay";
}

// A recogniser that expects tokens on paths it shares with another list.
class SharingParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        SpareList copy(*this);
        copy->CopyFrom(l);
        Expect(l, tkIdent);  // no decision marked first
        copyIndex = copy->GetPath(0)->GetTokenIndex();
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        TakeToken(tkIdent);
        return TastNodeBase::New<TTestExpression>(GetContext());
    }
    int copyIndex = 99;
};

TEST_F(ParseTest, ExpectNeverMovesPathsOfAnotherList) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    scanner->ScanText("x");
    SharingParser parser(*scanner, &context);
    EXPECT_TRUE(parser.Parse(TvtParseEntry::Expression));
    EXPECT_EQ(parser.copyIndex, -1);
}

TEST_F(ParseTest, DeepNestingIsASyntaxErrorNotACrash) {
    const std::string ok = std::string(40, '(') + "1" + std::string(40, ')');
    EXPECT_NO_THROW(context.ParseExpression(ok));
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    try {
        context.ParseExpression(deep);
        ADD_FAILURE() << "accepted";
    } catch (const EvtSQLError& e) {
        EXPECT_EQ(e.TokenText, "(");
        EXPECT_GT(e.Position, 0);
    }
}

// Expression := "(" Expression ")" | ident, recursing through Sequence only.
class ParenParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        Alternatives(l, {{tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }},
                         {tkLParen, [&](TvtWayPointsList& l) {
                              Sequence(l, {[&](TvtWayPointsList& l) { Expect(l, tkLParen); },
                                           [&](TvtWayPointsList& l) { RecognizeExpression(l); },
                                           [&](TvtWayPointsList& l) { Expect(l, tkRParen); }});
                          }}});
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        ++depth;
        if (TakeAlternative(2) == 0) {
            TakeToken(tkIdent);
        } else {
            TakeToken(tkLParen);
            BuildExpression();
            TakeToken(tkRParen);
        }
        return TastNodeBase::New<TTestExpression>(GetContext());
    }
    int depth = 0;
};

TEST_F(ParseTest, SequencesNestWithinTheBound) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    scanner->ScanText("((x))");
    ParenParser parser(*scanner, &context);
    parser.VerifyReplay = true;
    EXPECT_TRUE(parser.Parse(TvtParseEntry::Expression));
    EXPECT_EQ(parser.depth, 3);
    scanner->ScanText("((x)");
    EXPECT_FALSE(parser.Parse(TvtParseEntry::Expression));
    EXPECT_EQ(parser.GetErrorToken().Kind, tkEOF);
    scanner->ScanText(std::string(5000, '(') + "x" + std::string(5000, ')'));
    EXPECT_FALSE(parser.Parse(TvtParseEntry::Expression));
    EXPECT_EQ(parser.GetErrorToken().Kind, tkLParen);
    EXPECT_EQ(parser.GetErrorTokenIndex(), parser.MaxNesting);
}

// Every bracket opens a level of the text's nesting, so the bracket at
// index i opens level i + 1: a text in MaxNesting brackets reads, and the
// level past the bound is refused at the bracket that opens it, at once: a
// few units of work per level read, not the whole work bound.
TEST_F(ParseTest, TheLevelPastTheBoundIsRefusedWhereItOpens) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    ParenParser parser(*scanner, &context);
    parser.MaxNesting = 50;
    for (const int brackets : {10, 49, 50, 51, 5000}) {
        SCOPED_TRACE(brackets);
        scanner->ScanText(std::string(static_cast<size_t>(brackets), '(') + "x" +
                          std::string(static_cast<size_t>(brackets), ')'));
        const bool read = parser.Parse(TvtParseEntry::Expression) != nullptr;
        EXPECT_EQ(read, brackets <= 50);
        EXPECT_EQ(parser.NestedTooDeeply(), !read);
        EXPECT_FALSE(parser.WorkExhausted());
        if (read) continue;
        EXPECT_EQ(parser.GetErrorTokenIndex(), 50);
        EXPECT_EQ(parser.GetErrorToken().Kind, tkLParen);
        EXPECT_LE(parser.GetWorkSpent(), 3 * 50);
        EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
        EXPECT_EQ(parser.GetListsCache().GetPooled(), parser.GetListsCache().GetAllocated());
    }
}

// Expression := "-" Expression, one level deeper (Nest) | "(" Expression
// ")" | ident { "*" }, each "*" one level deeper than the one before it
// (NestingLoop).
class ChainParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        Alternatives(l, {{tkMinus,
                          [&](TvtWayPointsList& l) {
                              Nest(l, [&](TvtWayPointsList& l) {
                                  Expect(l, tkMinus);
                                  RecognizeExpression(l);
                              });
                          }},
                         {tkLParen,
                          [&](TvtWayPointsList& l) {
                              Expect(l, tkLParen);
                              RecognizeExpression(l);
                              Expect(l, tkRParen);
                          }},
                         {tkIdent, [&](TvtWayPointsList& l) {
                              Expect(l, tkIdent);
                              NestingLoop(l, tkStar, [&](TvtWayPointsList& l) { Expect(l, tkStar); });
                          }}});
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        switch (TakeAlternative(3)) {
            case 0:
                TakeToken(tkMinus);
                return BuildExpression();
            case 1: {
                TakeToken(tkLParen);
                auto inner = BuildExpression();
                TakeToken(tkRParen);
                return inner;
            }
            default:
                TakeToken(tkIdent);
                while (LoopAgain()) TakeToken(tkStar);
                return TastNodeBase::New<TTestExpression>(GetContext());
        }
    }
};

// A prefix read in Nest and a pass of a NestingLoop open a level each, and
// add to the brackets round them: at a bound of 50, 50 levels of any mix
// read, and the text is refused at the token that opens the 51st.
TEST_F(ParseTest, NestedRulesAndPassesCountWithTheBrackets) {
    const auto repeat = [](const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::string Text;
        int Refused;  // the token index, -1 when read
    };
    const std::vector<Case> cases = {
        {repeat("- ", 50) + "x", -1},
        {repeat("- ", 51) + "x", 50},
        {"x" + repeat(" *", 50), -1},
        {"x" + repeat(" *", 51), 51},
        {repeat("- (", 25) + "x" + repeat(")", 25), -1},
        {repeat("- (", 25) + "- x" + repeat(")", 25), 50},
        {repeat("(", 30) + "x" + repeat(" *", 20) + repeat(")", 30), -1},
        {repeat("(", 30) + "x" + repeat(" *", 21) + repeat(")", 30), 51},
        {repeat("- ", 20) + repeat("(", 31) + "x" + repeat(")", 31), 50},
        // The passes' levels end with the loop: what follows it is read at
        // the level round it.
        {"(x" + repeat(" *", 49) + ")", -1},
    };
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    ChainParser parser(*scanner, &context);
    parser.MaxNesting = 50;
    parser.VerifyReplay = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        scanner->ScanText(c.Text);
        const bool read = parser.Parse(TvtParseEntry::Expression) != nullptr;
        EXPECT_EQ(read, c.Refused < 0);
        EXPECT_EQ(parser.NestedTooDeeply(), !read);
        if (!read) {
            EXPECT_EQ(parser.GetErrorTokenIndex(), c.Refused);
        }
    }
}

// A thread whose stack cannot hold the levels the bound lets through
// refuses the text as nested too deeply where its stack runs low, instead
// of overflowing it.
TEST_F(ParseTest, ASmallStackRefusesADeepTextWhereItRunsLow) {
    bool read = true, tooDeep = false;
    int errorIndex = -1;
    RunOnStack(2 << 20, [&] {
        auto scanner = TvtBaseScanner::Create<TestScanner>();
        scanner->ScanText(std::string(200000, '(') + "x" + std::string(200000, ')'));
        ParenParser parser(*scanner, &context);
        parser.MaxNesting = 1000000;
        read = parser.Recognize(TvtParseEntry::Expression);
        tooDeep = parser.NestedTooDeeply();
        errorIndex = parser.GetErrorTokenIndex();
    });
    EXPECT_FALSE(read);
    EXPECT_TRUE(tooDeep);
    EXPECT_GT(errorIndex, 100);
    EXPECT_LT(errorIndex, 200000);
}

// Expression := "(" Expression ")" | "(" Expression ")" | ident: every
// bracket doubles the readings, all of which live to the end of the text.
class TwinParser : public TestParser {
public:
    using TestParser::TestParser;
    void RecognizeExpression(TvtWayPointsList& l) override {
        auto bracketed = [&](TvtWayPointsList& l) {
            Sequence(l, {[&](TvtWayPointsList& l) { Expect(l, tkLParen); },
                         [&](TvtWayPointsList& l) { RecognizeExpression(l); },
                         [&](TvtWayPointsList& l) { Expect(l, tkRParen); }});
        };
        Alternatives(l, {{tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }},
                         {tkLParen, bracketed},
                         {tkLParen, bracketed}});
    }
};

// Work grows with the text's readings, not its length: the bound per token
// ends such a parse as a refusal, while a text read in few ways parses.
TEST_F(ParseTest, AmbiguousTextsEndWithinTheWorkBound) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    TwinParser parser(*scanner, &context);
    for (int depth : {4, 8, 40}) {
        SCOPED_TRACE(depth);
        scanner->ScanText(std::string(static_cast<size_t>(depth), '(') + "x" + std::string(static_cast<size_t>(depth), ')'));
        const bool read = parser.Recognize(TvtParseEntry::Expression);
        EXPECT_LE(parser.GetWorkSpent(), parser.MaxWorkPerToken * (scanner->GetTokenCount() + 1));
        EXPECT_EQ(read, depth <= 8);
        EXPECT_EQ(parser.WorkExhausted(), depth > 8);
    }
    // A lower bound refuses what a higher one reads.
    scanner->ScanText("((((((((x))))))))");
    parser.MaxWorkPerToken = 10;
    EXPECT_FALSE(parser.Recognize(TvtParseEntry::Expression));
    EXPECT_TRUE(parser.WorkExhausted());
}

// Expression := ident | "(" Expression ")" [ "*" ] | "(" Expression ")" "+" |
// "(" Expression ")": a bracket opens three readings, two of which live to
// its close, so without a memo the readings multiply with the depth. With
// `memo` the Expression is read once per token.
class BracketsParser : public TestParser {
public:
    BracketsParser(TvtBaseScanner& s, TvtBaseSQLContext* c, bool memo) : TestParser(s, c), memo_(memo) {}
    void RecognizeExpression(TvtWayPointsList& l) override {
        if (memo_)
            Memo(l, 0, [&](TvtWayPointsList& l) { Readings(l); });
        else
            Sequence(l, {[&](TvtWayPointsList& l) { Readings(l); }});
    }
    std::unique_ptr<TastNode> BuildExpression() override {
        auto e = TastNodeBase::New<TTestExpression>(GetContext());
        BuildInto(*e);
        return e;
    }

private:
    void Readings(TvtWayPointsList& l) {
        const auto bracketed = [&](TvtWayPointsList& l) {
            Expect(l, tkLParen);
            RecognizeExpression(l);
            Expect(l, tkRParen);
        };
        Alternatives(l, {{tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }},
                         {tkLParen,
                          [&](TvtWayPointsList& l) {
                              bracketed(l);
                              Option(l, tkStar, [&](TvtWayPointsList& l) { Expect(l, tkStar); });
                          }},
                         {tkLParen,
                          [&](TvtWayPointsList& l) {
                              bracketed(l);
                              Expect(l, tkPlus);
                          }},
                         {tkLParen, bracketed}});
    }
    // The readings as keywords: I an identifier, S, P and B the three
    // bracket readings (S with its star taken or not).
    void BuildInto(TTestExpression& e) {
        const int n = TakeAlternative(4);
        if (n == 0) {
            e.AddKeyword("I");
            TakeToken(tkIdent);
            return;
        }
        e.AddKeyword(n == 1 ? "S" : n == 2 ? "P" : "B");
        TakeToken(tkLParen);
        BuildInto(e);
        TakeToken(tkRParen);
        if (n == 1 && TakeOption()) {
            TakeToken(tkStar);
            e.AddKeyword("*");
        }
        if (n == 2) TakeToken(tkPlus);
    }
    bool memo_;
};

// A memoised rule gives every path the readings the rule would give it in
// place, in the same order: the same text wins, the same token is refused;
// and a bracket is read once, not once per reading round it.
TEST_F(ParseTest, AMemoisedRuleReadsAsInPlaceOnceAToken) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    for (const char* text : {"x", "(x)", "((x))", "((x)) *", "((x) *)", "((x)+) *", "((x)+)+", "(((x)) *)+ *",
                             "((x)", "(x) * *", "((x)+", "(x) + +", ")", "((x) * +)"}) {
        SCOPED_TRACE(text);
        scanner->ScanText(text);
        BracketsParser plain(*scanner, &context, false), memo(*scanner, &context, true);
        plain.VerifyReplay = memo.VerifyReplay = true;
        const auto a = plain.Parse(TvtParseEntry::Expression);
        const auto b = memo.Parse(TvtParseEntry::Expression);
        ASSERT_EQ(a != nullptr, b != nullptr);
        if (a)
            EXPECT_EQ(DumpTree(*b), DumpTree(*a));
        else
            EXPECT_EQ(memo.GetErrorTokenIndex(), plain.GetErrorTokenIndex());
        EXPECT_EQ(memo.GetWayPointsCache().GetPooled(), memo.GetWayPointsCache().GetAllocated());
        EXPECT_EQ(memo.GetListsCache().GetPooled(), memo.GetListsCache().GetAllocated());
    }
    // 60 brackets: the plain rule spends its whole bound and refuses the
    // text; the memoised one reads it spending a few units a token.
    scanner->ScanText(std::string(60, '(') + "x" + std::string(60, ')') + " *");
    BracketsParser plain(*scanner, &context, false), memo(*scanner, &context, true);
    EXPECT_FALSE(plain.Recognize(TvtParseEntry::Expression));
    EXPECT_TRUE(plain.WorkExhausted());
    ASSERT_TRUE(memo.Parse(TvtParseEntry::Expression));
    EXPECT_LE(memo.GetWorkSpent(), 40 * (scanner->GetTokenCount() + 1));
}

// Expression := { ident } Reading | Nested, Nested := ident Nested (a
// level deeper) | Outer, Reading := Inner | Outer, Outer := Inner [ "*" ],
// Inner := "(" Inner ")" | ident, Inner and Outer memoised or not.
// "a a a a ((x))" reaches its first bracket in two readings, flat and
// nested one level per "a" but the first, and the flat one reads both rules
// there first, Outer taking Inner's readings over. Recognition only.
class TwoDepthsParser : public TestParser {
public:
    TwoDepthsParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context, bool memo)
        : TestParser(scanner, context), memo_(memo) {}
    void RecognizeExpression(TvtWayPointsList& l) override {
        Alternatives(l, {{tkIdent,
                          [&](TvtWayPointsList& l) {
                              Loop(l, tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); });
                              Reading(l);
                          }},
                         {tkIdent, [&](TvtWayPointsList& l) { Nested(l); }}});
    }

private:
    void Nested(TvtWayPointsList& l) {
        Alternatives(l, {{tkIdent,
                          [&](TvtWayPointsList& l) {
                              Expect(l, tkIdent);
                              Nest(l, [&](TvtWayPointsList& l) { Nested(l); });
                          }},
                         {tkLParen, [&](TvtWayPointsList& l) { Outer(l); }}});
    }
    void Reading(TvtWayPointsList& l) {
        Alternatives(l, {{tkLParen, [&](TvtWayPointsList& l) { Inner(l); }},
                         {tkLParen, [&](TvtWayPointsList& l) { Outer(l); }}});
    }
    void Rule(TvtWayPointsList& l, int rule, TvtRule body) {
        if (memo_)
            Memo(l, rule, body);
        else
            body(l);
    }
    void Outer(TvtWayPointsList& l) {
        Rule(l, 1, [&](TvtWayPointsList& l) {
            Inner(l);
            Option(l, tkStar, [&](TvtWayPointsList& l) { Expect(l, tkStar); });
        });
    }
    void Inner(TvtWayPointsList& l) {
        Rule(l, 0, [&](TvtWayPointsList& l) {
            Alternatives(l, {{tkLParen,
                              [&](TvtWayPointsList& l) {
                                  Expect(l, tkLParen);
                                  Inner(l);
                                  Expect(l, tkRParen);
                              }},
                             {tkIdent, [&](TvtWayPointsList& l) { Expect(l, tkIdent); }}});
        });
    }
    bool memo_;
};

// A path deeper than the one that read a memoised rule takes its readings
// over only where they stay within the depth bound, its own or those of a
// rule it took over in turn: at every bound the memoised grammar reads or
// refuses the text as in place, refused at the same token.
TEST_F(ParseTest, AMemoisedRuleTakenOverDeeperKeepsTheBound) {
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    for (const char* text : {"a a a a ((x))", "a a a a ((x)) *", "a a ((((x))))"}) {
        SCOPED_TRACE(text);
        scanner->ScanText(text);
        int refused = 0;
        for (int bound = 1; bound <= 14; ++bound) {
            SCOPED_TRACE(bound);
            TwoDepthsParser plain(*scanner, &context, false), memo(*scanner, &context, true);
            plain.MaxNesting = memo.MaxNesting = bound;
            const bool read = plain.Recognize(TvtParseEntry::Expression);
            EXPECT_EQ(memo.Recognize(TvtParseEntry::Expression), read);
            EXPECT_EQ(memo.NestedTooDeeply(), plain.NestedTooDeeply());
            if (!read) {
                ++refused;
                EXPECT_EQ(memo.GetErrorTokenIndex(), plain.GetErrorTokenIndex());
            }
        }
        // Some bounds refuse the text, the larger ones read it.
        EXPECT_GT(refused, 2);
        EXPECT_LT(refused, 12);
    }
}

// A long path holds way points of more than the pool's first chunk; the
// pool gives them all back and makes them again for the next parse.
TEST_F(ParseTest, ALongPathParsesAgainWithTheSameParser) {
    std::string text = "select c0";
    for (int i = 1; i < 5000; ++i) text += ", c" + std::to_string(i);
    text += " from t";
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    scanner->ScanText(text);
    TestParser parser(*scanner, &context);
    parser.VerifyReplay = true;
    auto first = parser.Parse(TvtParseEntry::SelectStatement);
    ASSERT_TRUE(first);
    EXPECT_GT(parser.GetWayPointsCache().GetAllocated(), 2048u);
    auto second = parser.Parse(TvtParseEntry::SelectStatement);
    ASSERT_TRUE(second);
    EXPECT_EQ(DumpTree(*second), DumpTree(*first));
    EXPECT_EQ(parser.GetWayPointsCache().GetPooled(), parser.GetWayPointsCache().GetAllocated());
}

TEST_F(ParseTest, LongListsParseWithoutDeepRecursion) {
    std::string text = "select c0";
    for (int i = 1; i < 20000; ++i) text += ", c" + std::to_string(i) + " + 1";
    text += " from t";
    auto tree = context.ParseSelectStatement(text);
    ASSERT_TRUE(tree);
}

}  // namespace
