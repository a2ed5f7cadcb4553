// Deep nesting in every dialect: a text nested within the parser's depth
// limit reads as its shallow form does, spending about what a plain
// statement spends per token; a text nested beyond it is refused at the
// token where the limit is passed, spending no more, never after the whole
// work bound.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/EveryDialect.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Scalar sub-queries `levels` deep, each in `brackets` brackets:
// SELECT ((( SELECT ((( 1 ))) ))), with " FROM t" after each when `from`.
std::string Scalars(int levels, int brackets, bool from) {
    if (levels == 0) return "1";
    return "SELECT " + Repeat("(", brackets) + Scalars(levels - 1, brackets, from) + Repeat(")", brackets) +
           (from ? " FROM t" : "");
}

// A WHERE whose condition stands in `brackets` brackets; its first bracket
// is the sixth token.
std::string Where(int brackets) {
    return "SELECT a FROM t WHERE " + Repeat("(", brackets) + "a = 1" + Repeat(")", brackets);
}

// Derived tables `levels` deep, each opened by `brackets` brackets and none
// closed.
std::string Unclosed(int levels, int brackets) {
    return Repeat("SELECT * FROM " + Repeat("(", brackets), levels) +
           "SELECT a, b FROM t WHERE " + Repeat("(", brackets) + "a = 1 OR b IN (SELECT c FROM u WHERE (d < 2))";
}

struct Outcome {
    bool Read = false;
    bool Exhausted = false;
    bool TooDeep = false;
    int ErrorIndex = -1;
    int ErrorPos = -1;
    std::string ErrorText;
    double WorkPerToken = 0;
};

Outcome Recognize(TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context, const std::string& text) {
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    scanner->ScanText(text);
    std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
    Outcome o;
    o.Read = parser->Recognize(TvtParseEntry::SelectStatement);
    o.Exhausted = parser->WorkExhausted();
    o.TooDeep = parser->NestedTooDeeply();
    if (!o.Read) {
        o.ErrorIndex = parser->GetErrorTokenIndex();
        o.ErrorText = parser->GetErrorToken().Text;
        o.ErrorPos = parser->GetErrorToken().Pos;
    }
    o.WorkPerToken = static_cast<double>(parser->GetWorkSpent()) / (scanner->GetTokenCount() + 1);
    return o;
}

// A plain statement spends 5 to 17 units of work a token in the dialects;
// a nested one may spend a few times that, never a multiple growing with
// its depth.
constexpr double kMostWorkPerToken = 60;

// Deep texts within the limit read as their shallow forms: each family at
// depth 1 and deep, the deep ones 8 x 44, 16 x 44 and 64 x 8 levels of
// scalar sub-queries in brackets (up to about 750 levels of nesting), a
// condition in 900 brackets, and derived tables left open 8 deep in 40
// brackets (refused at the end of the text, where a bracket is missing).
TEST(DeepNesting, TextsWithinTheLimitReadAsTheirShallowForms) {
    struct Family {
        const char* Name;
        std::string Shallow;
        std::vector<std::string> Deep;
    };
    const std::vector<Family> families = {
        {"scalars", Scalars(1, 44, false), {Scalars(8, 44, false), Scalars(16, 44, false), Scalars(64, 8, false)}},
        {"scalars from t", Scalars(1, 44, true), {Scalars(8, 44, true), Scalars(16, 44, true), Scalars(64, 8, true)}},
        {"where", Where(2), {Where(900)}},
        {"unclosed", Unclosed(1, 2), {Unclosed(8, 40)}},
    };
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
        for (const Family& f : families) {
            SCOPED_TRACE(f.Name);
            const Outcome shallow = Recognize(provider, context, f.Shallow);
            for (const std::string& text : f.Deep) {
                SCOPED_TRACE(text.size());
                const Outcome deep = Recognize(provider, context, text);
                EXPECT_EQ(deep.Read, shallow.Read);
                EXPECT_FALSE(deep.Exhausted);
                EXPECT_FALSE(deep.TooDeep);
                if (!deep.Read && !shallow.Read) {
                    EXPECT_EQ(deep.ErrorText, shallow.ErrorText);
                }
                EXPECT_LE(deep.WorkPerToken, kMostWorkPerToken);
            }
        }
        // The whole parse too: the tree is built (its builder checked
        // against the recognition), written, and the text written reads
        // back to itself.
        TvtGoldenParser golden(provider);
        for (const std::string& text : {Scalars(16, 44, true), Where(900)}) {
            SCOPED_TRACE(text.substr(0, 40));
            TvtGoldenCase c;
            c.Input = text;
            c.Entry = TvtParseEntry::SelectStatement;
            const TvtGoldenResult first = golden.Parse(c);
            ASSERT_TRUE(first.Tree);
            c.Input = golden.WriteFast(*first.Tree);
            const TvtGoldenResult again = golden.Parse(c);
            ASSERT_TRUE(again.Tree);
            EXPECT_EQ(golden.WriteFast(*again.Tree), c.Input);
        }
    });
}

// Beyond the limit: a condition in 1,000 and 2,000 brackets, and derived
// tables left open 64 deep in 40 brackets, are refused at a bracket, about
// MaxNesting levels in, spending about what a plain statement does (a
// dialect that reads no brackets after FROM refuses the open tables at
// their first bracket, as it refuses them one deep).
TEST(DeepNesting, TextsBeyondTheLimitAreRefusedWhereItIsPassed) {
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
        std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
        std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
        const int limit = parser->MaxNesting;
        const int refusedShallow = Recognize(provider, context, Unclosed(1, 2)).ErrorIndex;
        for (const std::string& text : {Where(1000), Where(2000), Unclosed(64, 40)}) {
            SCOPED_TRACE(text.substr(0, 40));
            const Outcome o = Recognize(provider, context, text);
            EXPECT_FALSE(o.Read);
            EXPECT_FALSE(o.Exhausted);
            EXPECT_TRUE(o.TooDeep || o.ErrorIndex == refusedShallow);
            EXPECT_EQ(o.ErrorText, "(");
            EXPECT_LE(o.WorkPerToken, kMostWorkPerToken);
        }
        // The condition's brackets open a level each, from the sixth token
        // on: the bracket refused is one of the last few before the limit,
        // and a text that stops short of them reads.
        const Outcome o = Recognize(provider, context, Where(1000));
        EXPECT_GT(o.ErrorIndex, 5 + limit - 12);
        EXPECT_LE(o.ErrorIndex, 5 + limit);
        EXPECT_TRUE(Recognize(provider, context, Where(limit - 20)).Read);
        // The parse reports it as a syntax error at that bracket.
        try {
            context.ParseSelectStatement(Where(1000));
            ADD_FAILURE() << "read";
        } catch (const EvtSQLError& e) {
            EXPECT_EQ(e.TokenText, "(");
            EXPECT_EQ(e.Position, o.ErrorPos);
        }
    });
}

}  // namespace
