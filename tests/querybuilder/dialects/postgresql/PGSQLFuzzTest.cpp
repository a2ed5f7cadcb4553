// Bad input and fuzzing: random bytes and runs of PostgreSQL's words through
// every entry; unclosed forms and refused forms end in a syntax error at the
// offending token; long and nested shapes keep the parser's work linear in
// their size.

#include <gtest/gtest.h>

#include <functional>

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

// Unclosed forms and the refused forms of bad input end in a syntax error at
// the offending token, never a crash or a conversion error.
TEST(PGSQLFuzz, BadInputIsASyntaxErrorAtItsToken) {
    TvtPGSQLSyntaxProvider provider;
    // 100 KB after an opening that never closes, full of other tags: read
    // in one pass (the opening is then a name, and the text refused after it).
    const std::string body = RepeatText(100 * 1024 / 8, " x $b$ $");
    CheckBadInput(provider, {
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
    });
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
        {"nested brackets", TvtParseEntry::Expression, true,
         [](int n) { return RepeatText(n, "(") + "x" + RepeatText(n, ")"); }},
        {"nested cast", TvtParseEntry::Expression, true,
         [](int n) { return RepeatText(n, "CAST(") + "x" + RepeatText(n, " AS varchar(3))"); }},
        {"nested selects", TvtParseEntry::Expression, true,
         [](int n) { return RepeatText(n, "(SELECT ") + "1" + RepeatText(n, ")"); }},
        {"nested case", TvtParseEntry::Expression, true,
         [](int n) { return RepeatText(n, "CASE WHEN a THEN ") + "1" + RepeatText(n, " ELSE $$x$$ END"); }},
        {"nots and signs", TvtParseEntry::Condition, true,
         [](int n) { return RepeatText(n, "NOT ") + RepeatText(n, "- ") + "a > 1"; }},
        {"operator chain", TvtParseEntry::Condition, true,
         [](int n) { return "a" + RepeatText(n, " || b::text ~~* 'x%' OR a[1:2] @> $ 1 AND c IS NOT NULL"); }},
        {"loose chain", TvtParseEntry::Condition, false, [](int n) { return "<> 1" + RepeatText(n - 1, " AND ~* 'x'"); }},
        {"in list", TvtParseEntry::Condition, true, [](int n) { return "a IN (" + RepeatText(n - 1, "E'v', ") + "'v')"; }},
        {"join chain", TvtParseEntry::SelectStatement, true,
         [](int n) { return "SELECT * FROM a" + RepeatText(n, " LEFT JOIN b ON a.x = b.x"); }},
        {"union chain", TvtParseEntry::SelectStatement, true,
         [](int n) { return "SELECT a FROM t" + RepeatText(n, " UNION ALL SELECT b::int FROM t") + " LIMIT 1"; }},
    };
    TvtPGSQLSyntaxProvider provider;
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.Name);
        const size_t small = ParseWayPoints(provider, s.Entry, s.Text(20), s.Strict);
        const size_t large = ParseWayPoints(provider, s.Entry, s.Text(40), s.Strict);
        EXPECT_LT(large, small * 5 / 2) << small << " way points at 20, " << large << " at 40";
    }
}

}  // namespace
