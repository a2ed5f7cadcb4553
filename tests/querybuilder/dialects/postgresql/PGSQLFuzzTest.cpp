// Bad input and fuzzing: random bytes and runs of PostgreSQL's words through
// every entry; unclosed forms and refused forms end in a syntax error at the
// offending token; long and nested shapes keep the parser's work linear in
// their size.

#include <gtest/gtest.h>

#include <functional>

#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

namespace {

const std::vector<std::string> kWords = {
    "$$", "$q$", "$", "$1", "2147483648", "9223372036854775808", "E'", "e'\\''", "U&'", "B'01'", "0x'FF'", "'a'\n'b'",
    "\"q\"", "/*", "*/", "--", "::", "::int", "[", "]", ":", "~~*", "!~", "||", "@>", "->>", "operator", "OPERATOR(",
    "pg_catalog.", "===", "notnull", "isnull", "is", "unknown", "ilike", "similar", "to", "escape", "any", "all",
    "some", "overlaps", "nulls", "first", "last", "limit", "offset", "into", "temporary", "table", "interval",
    "second", "extract", "case", "when", "end", "cast", "double", "precision", "timestamp", "with", "time", "zone",
    "count", "distinct", "union", "select", "from", "?", ":p"};

TEST(PGSQLFuzz, AnyInputIsReadOrRejected) {
    TvtPGSQLSyntaxProvider provider;
    FuzzDialect(provider, kWords, 4000);
}

std::string Repeat(int n, const std::string& s) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Unclosed forms and the refused forms of bad input end in a syntax error at
// the offending token, never a crash or a conversion error.
TEST(PGSQLFuzz, BadInputIsASyntaxErrorAtItsToken) {
    TvtPGSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    // 100 KB after an opening that never closes, full of other tags: read
    // in one pass (the opening is then a name, and the text refused after it).
    const std::string body = Repeat(100 * 1024 / 8, " x $b$ $");
    const struct {
        std::string Text, Token;
        int Col;
    } cases[] = {
        {"SELECT $tag$" + body, "x", 14},
        {"SELECT E'open\\' FROM t", "E'open\\' FROM t", 8},
        {"SELECT 'open", "'open", 8},
        {"SELECT 1 /* a /* b */ + 2", "/* a /* b */ + 2", 10},
        {"SELECT 1 OPERATOR(+) 2", "+", 19},
        {"SELECT OPERATOR(+)", "+", 17},
        {"SELECT CASE WHEN a THEN 1 FROM t", "FROM", 27},
        {"SELECT a FROM t LIMIT 9223372036854775808", "9223372036854775808", 23},
        {"SELECT a FROM t OFFSET 99999999999999999999999", "99999999999999999999999", 24},
        {"SELECT $ 4294967296", "4294967296", 10},
        {"SELECT $ 2147483648", "2147483648", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 60));
        try {
            context.ParseSelectStatement(c.Text);
            ADD_FAILURE() << "accepted";
        } catch (const EvtSQLError& e) {
            EXPECT_EQ(e.TokenText.substr(0, 40), c.Token.substr(0, 40));
            EXPECT_EQ(e.Line, 1);
            EXPECT_EQ(e.Column, c.Col);
        }
    }
}

// The way points one parse allocates: each live path holds its own, so a
// reading kept alive that can never win shows as growth faster than the text.
size_t WayPoints(TvtPGSQLSyntaxProvider& provider, TvtParseEntry entry, const std::string& text, bool strict) {
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    auto scanner = provider.CreateScanner();
    auto parser = provider.CreateParser(*scanner, &context);
    parser->FullExpressions = strict;
    scanner->ScanText(text);
    EXPECT_TRUE(parser->Parse(entry)) << text.substr(0, 80);
    return parser->GetWayPointsCache().GetAllocated();
}

// Nested brackets, casts, CASEs and sub-queries, long chains of operators,
// parameters, IN lists, joins and unions: twice the size takes at most about
// twice the way points.
TEST(PGSQLFuzz, NestedAndRepeatedShapesStayLinear) {
    using Shape = std::function<std::string(int)>;
    const struct {
        const char* Name;
        TvtParseEntry Entry;
        bool Strict;
        Shape Text;
    } shapes[] = {
        {"nested brackets", TvtParseEntry::Expression, true, [](int n) { return Repeat(n, "(") + "x" + Repeat(n, ")"); }},
        {"nested cast", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "CAST(") + "x" + Repeat(n, " AS varchar(3))"); }},
        {"nested selects", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "(SELECT ") + "1" + Repeat(n, ")"); }},
        {"nested case", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "CASE WHEN a THEN ") + "1" + Repeat(n, " ELSE $$x$$ END"); }},
        {"nots and signs", TvtParseEntry::Condition, true,
         [](int n) { return Repeat(n, "NOT ") + Repeat(n, "- ") + "a > 1"; }},
        {"operator chain", TvtParseEntry::Condition, true,
         [](int n) { return "a" + Repeat(n, " || b::text ~~* 'x%' OR a[1:2] @> $ 1 AND c IS NOT NULL"); }},
        {"loose chain", TvtParseEntry::Condition, false, [](int n) { return "<> 1" + Repeat(n - 1, " AND ~* 'x'"); }},
        {"in list", TvtParseEntry::Condition, true, [](int n) { return "a IN (" + Repeat(n - 1, "E'v', ") + "'v')"; }},
        {"join chain", TvtParseEntry::SelectStatement, true,
         [](int n) { return "SELECT * FROM a" + Repeat(n, " LEFT JOIN b ON a.x = b.x"); }},
        {"union chain", TvtParseEntry::SelectStatement, true,
         [](int n) { return "SELECT a FROM t" + Repeat(n, " UNION ALL SELECT b::int FROM t") + " LIMIT 1"; }},
    };
    TvtPGSQLSyntaxProvider provider;
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.Name);
        const size_t small = WayPoints(provider, s.Entry, s.Text(20), s.Strict);
        const size_t large = WayPoints(provider, s.Entry, s.Text(40), s.Strict);
        EXPECT_LT(large, small * 5 / 2) << small << " way points at 20, " << large << " at 40";
    }
}

}  // namespace
