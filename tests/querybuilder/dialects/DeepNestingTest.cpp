// Deep nesting in every dialect. A level is one construct opened inside
// another (a bracket, a CASE, a NOT, a sign), the same in every dialect: a
// text nested within the parser's depth limit reads as its shallow form
// does, in any construct the dialect reads, spending about what a plain
// statement spends per token; a text nested beyond it is refused at the
// token that opens the level past the limit, spending no more, never after
// the whole work bound; a long text that is not deep (a chain of binary
// operators) is read and freed on a small stack.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "querybuilder/core/DepthShapes.h"
#include "querybuilder/core/OnStack.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/EveryDialect.h"

namespace {

using depthshapes::Repeat;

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

// A nested text may spend a few times the work per token of a plain
// statement of the dialect (which spends 3.5 to 17 units; DB2 reads a run
// of NOTs at 4.6 times its plain statement, as NOT may be a column there),
// never a multiple growing with its depth.
constexpr double kMostWorkRatio = 5;

double PlainWorkPerToken(TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
    return Recognize(provider, context, depthshapes::Plain(7)).WorkPerToken;
}

// The index of the token that opens the n-th level of a family's text.
int OpenerIndex(TvtBaseSyntaxProvider& provider, const std::string& text, const std::string& opener, int n) {
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    scanner->ScanText(text);
    for (int i = 0; i < scanner->GetTokenCount(); ++i)
        if (scanner->GetToken(i).Text == opener && --n == 0) return i;
    return -1;
}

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
        const double plain = PlainWorkPerToken(provider, context);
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
                EXPECT_LE(deep.WorkPerToken, kMostWorkRatio * plain);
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

// Beyond the limit: a condition in 1,001 and 2,000 brackets, and derived
// tables left open 64 deep in 40 brackets, are refused at a bracket,
// MaxNesting levels in, spending about what a plain statement does (a
// dialect that reads no brackets after FROM refuses the open tables at
// their first bracket, as it refuses them one deep).
TEST(DeepNesting, TextsBeyondTheLimitAreRefusedWhereItIsPassed) {
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
        std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
        std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
        const int limit = parser->MaxNesting;
        const double plain = PlainWorkPerToken(provider, context);
        const int refusedShallow = Recognize(provider, context, Unclosed(1, 2)).ErrorIndex;
        for (const std::string& text : {Where(limit + 1), Where(2000), Unclosed(64, 40)}) {
            SCOPED_TRACE(text.substr(0, 40));
            const Outcome o = Recognize(provider, context, text);
            EXPECT_FALSE(o.Read);
            EXPECT_FALSE(o.Exhausted);
            EXPECT_TRUE(o.TooDeep || o.ErrorIndex == refusedShallow);
            EXPECT_EQ(o.ErrorText, "(");
            EXPECT_LE(o.WorkPerToken, kMostWorkRatio * plain);
        }
        // The condition's brackets open a level each, from the sixth token
        // on: the bracket refused is the one past the limit, and the text
        // in as many brackets as the limit reads.
        const Outcome o = Recognize(provider, context, Where(limit + 1));
        EXPECT_EQ(o.ErrorIndex, 5 + limit);
        EXPECT_TRUE(Recognize(provider, context, Where(limit)).Read);
        // So is a bracket that only holds tokens (a type's length), where
        // the dialect reads it.
        const auto cast = [&](int brackets) {
            return "SELECT " + Repeat("(", brackets) + "CAST(a AS DECIMAL(10))" + Repeat(")", brackets) + " FROM t";
        };
        if (Recognize(provider, context, cast(1)).Read) {
            const Outcome length = Recognize(provider, context, cast(limit - 1));
            EXPECT_TRUE(length.TooDeep);
            EXPECT_EQ(length.ErrorIndex, OpenerIndex(provider, cast(limit - 1), "(", limit + 1));
        }
        // The parse reports it as a syntax error at that bracket.
        try {
            context.ParseSelectStatement(Where(limit + 1));
            ADD_FAILURE() << "read";
        } catch (const EvtSQLError& e) {
            EXPECT_EQ(e.TokenText, "(");
            EXPECT_EQ(e.Position, o.ErrorPos);
        }
    });
}

// Every construct is a level, the same in every dialect: a text nested as
// deep as the limit in any construct the dialect reads is read, spending
// a few times a plain statement's work per token at most, and a text one
// level deeper is refused at the token that opens that level, at once.
// Every dialect reads the first six families.
TEST(DeepNesting, EveryConstructReadsToTheLimitAndIsRefusedPastIt) {
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
        std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
        const int limit = provider.CreateParser(*scanner, &context)->MaxNesting;
        const double plain = PlainWorkPerToken(provider, context);
        int family = 0;
        for (const depthshapes::Family& f : depthshapes::Families()) {
            SCOPED_TRACE(f.Name);
            const bool reads = Recognize(provider, context, f.Make(1)).Read;
            if (family++ < 6) {
                EXPECT_TRUE(reads);
            }
            if (!reads) continue;
            const Outcome within = Recognize(provider, context, f.Make(limit));
            EXPECT_TRUE(within.Read);
            EXPECT_FALSE(within.TooDeep);
            EXPECT_LE(within.WorkPerToken, kMostWorkRatio * plain);
            const std::string past = f.Make(limit + 1);
            const Outcome beyond = Recognize(provider, context, past);
            EXPECT_FALSE(beyond.Read);
            EXPECT_TRUE(beyond.TooDeep);
            EXPECT_EQ(beyond.ErrorIndex, OpenerIndex(provider, past, f.Opener, limit + 1));
            EXPECT_LE(beyond.WorkPerToken, kMostWorkRatio * plain);
        }
    });
}

// PostgreSQL's chains: each prefix sign and NOT, each cast, subscript and
// postfix test applied to what the ones before it made, and each '=' in
// another's right operand is a level; the opener's n-th occurrence opens
// level n + Shift, as a subscript's own brackets hold one level more and
// the first '=' opens none. Huge: a length the chain was found to crash at.
struct PgChain {
    const char* Opener;
    std::string (*Make)(int n);
    int Shift;
    int Huge;
};

const std::vector<PgChain>& PgChains() {
    static const std::vector<PgChain> chains = {
        {"-", [](int n) { return "SELECT a FROM t WHERE " + Repeat("- ", n) + "a = 1"; }, 0, 600000},
        {"NOT", [](int n) { return "SELECT a FROM t WHERE " + Repeat("NOT ", n) + "a = 1"; }, 0, 1000000},
        {"::", depthshapes::Casts, 0, 1000000},
        {"[", depthshapes::Subscripts, 1, 1000000},
        {"ISNULL", [](int n) { return "SELECT a" + Repeat(" ISNULL", n) + " FROM t"; }, 0, 0},
        {"IS", [](int n) { return "SELECT a" + Repeat(" IS TRUE", n) + " FROM t"; }, 0, 0},
        {"=", [](int n) { return "SELECT a FROM t WHERE a" + Repeat(" = a", n); }, -1, 0},
    };
    return chains;
}

// Each chain as long as the limit lets through reads, spending a few times
// a plain statement's work per token at most; one more link, or the chain
// of the length `huge` picks (up to 5 MB), is refused at the link past the
// limit, spending no more.
void CheckPgChains(int (*length)(const PgChain& c, int limit)) {
    std::unique_ptr<TvtBaseSyntaxProvider> provider = MakeDialect("TvtPGSQLSyntaxProvider");
    ASSERT_TRUE(provider);
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(provider.get());
    std::unique_ptr<TvtBaseScanner> scanner = provider->CreateScanner();
    const int limit = provider->CreateParser(*scanner, &context)->MaxNesting;
    const double plain = PlainWorkPerToken(*provider, context);
    for (const PgChain& c : PgChains()) {
        SCOPED_TRACE(c.Opener);
        const int deepest = limit - c.Shift;  // the most links read
        const Outcome within = Recognize(*provider, context, c.Make(deepest));
        EXPECT_TRUE(within.Read);
        EXPECT_LE(within.WorkPerToken, kMostWorkRatio * plain);
        const int n = length(c, limit);
        if (n == 0) continue;
        const std::string text = c.Make(n);
        const Outcome beyond = Recognize(*provider, context, text);
        EXPECT_FALSE(beyond.Read);
        EXPECT_TRUE(beyond.TooDeep);
        EXPECT_EQ(beyond.ErrorIndex, OpenerIndex(*provider, text.substr(0, 100000), c.Opener, deepest + 1));
        EXPECT_LE(beyond.WorkPerToken, kMostWorkRatio * plain);
    }
}

TEST(DeepNesting, PostgreSQLChainsCountAsLevels) {
    CheckPgChains([](const PgChain& c, int limit) { return limit - c.Shift + 1; });
}

TEST(DeepNesting, PostgreSQLChainsOfAMillionAreRefusedAtTheLimit) {
    CheckPgChains([](const PgChain& c, int) { return c.Huge; });
}

// A thread with a 1 MB stack holds fewer levels than the limit lets
// through: every deep text, within the limit or past it, is read or
// refused as nested too deeply there, never a crash; and a long chain of
// binary operators, which is not deep, is read and its tree freed there.
TEST(DeepNesting, ASmallStackRefusesDeepTextsAndFreesLongChains) {
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
        std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
        const int limit = provider.CreateParser(*scanner, &context)->MaxNesting;
        RunOnStack(1 << 20, [&] {
            for (const depthshapes::Family& f : depthshapes::Families()) {
                if (!Recognize(provider, context, f.Make(1)).Read) continue;
                for (const int n : {limit, limit + 1, 20000}) {
                    SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(n));
                    const Outcome o = Recognize(provider, context, f.Make(n));
                    EXPECT_TRUE(o.Read || o.TooDeep);
                }
            }
            std::unique_ptr<TastNode> tree;
            EXPECT_NO_THROW(tree = context.ParseSelectStatement("SELECT a" + Repeat(" - a", 100000) + " FROM t"));
            EXPECT_TRUE(tree);
            tree.reset();
        });
    });
}

}  // namespace
