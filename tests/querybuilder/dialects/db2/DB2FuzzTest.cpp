// Bad input and fuzzing: random bytes and runs of DB2's words through every
// entry; unclosed forms and refused forms end in a syntax error at the
// offending token; nested and repeated shapes keep the parser's work linear
// in their size, although nearly every keyword may also be a name.

#include <gtest/gtest.h>

#include <functional>

#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"

namespace {

const std::vector<std::string> kWords = {
    "\"q\"\"x\"", "'a''b'", "N'n'", "0x1F", "1.e5", "{d '2001-01-01'}", "{ts", "END-EXEC", "end-", "~", "||",
    "concat", "!=", "!<", "!>", "fetch", "first", "next", "row", "rows", "only", "for", "update", "of", "read",
    "optimize", "with", "ur", "rr", "cs", "rs", "use", "and", "keep", "share", "locks", "values", "lateral",
    "table", "return", "data", "until", "federated", "sqlstate", "sqlcode", "within", "tablesample", "bernoulli",
    "system", "repeatable", "days", "hours", "current", "date", "timestamp", "client", "applname", "user",
    "distinct", "all", "over", "partition", "nulls", "last", "cast", "substring", "interval", "except",
    "intersect", "union", "select", "from", "left", "join", ".*", "?", ":"};

TEST(DB2Fuzz, AnyInputIsReadOrRejected) {
    TvtDB2SyntaxProvider provider;
    FuzzDialect(provider, kWords, 3000);
}

// Each bad input the dialect meets in practice ends in a syntax error at the
// offending token, never a crash or a conversion error.
TEST(DB2Fuzz, BadInputIsASyntaxErrorAtItsToken) {
    TvtDB2SyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    const struct {
        std::string Text, Token;
        int Col;
    } cases[] = {
        {"SELECT t. * FROM t", "*", 11},
        {"SELECT * FROM a.b.c.d.e", ".", 22},
        {"SELECT * FROM (SELECT 1 FROM t)", "EOF", 32},
        {"SELECT a FROM t FOR READ ONLY FOR FETCH ONLY", "FOR", 31},
        {"SELECT a FROM t OPTIMIZE FOR 1 ROW OPTIMIZE FOR 2 ROWS", "OPTIMIZE", 36},
        {"SELECT a FROM t WITH UR WITH RR", "WITH", 25},
        {"SELECT a FROM t WHERE end-x = 1", "end-", 23},
        {"SELECT 'open FROM t", "'open FROM t", 8},
        {"SELECT \"open FROM t", "\"open FROM t", 8},
        {"SELECT {d '2001-01-01' FROM t", "{d '2001-01-01' ", 8},
        {"SELECT a FROM t /* open", "/* open", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            context.ParseSelectStatement(c.Text);
            ADD_FAILURE() << "accepted";
        } catch (const EvtSQLError& e) {
            EXPECT_EQ(e.TokenText, c.Token);
            EXPECT_EQ(e.Line, 1);
            EXPECT_EQ(e.Column, c.Col);
        }
    }
}

size_t WayPoints(TvtDB2SyntaxProvider& provider, TvtParseEntry entry, const std::string& text) {
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    auto scanner = provider.CreateScanner();
    auto parser = provider.CreateParser(*scanner, &context);
    scanner->ScanText(text);
    EXPECT_TRUE(parser->Parse(entry)) << text.substr(0, 80);
    return parser->GetWayPointsCache().GetAllocated();
}

std::string Repeat(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The shapes where names and keywords meet (unaliased tables before LEFT
// JOIN, bare names in a select list) and nested forms: twice the size takes
// at most about twice the way points.
TEST(DB2Fuzz, NestedAndRepeatedShapesStayLinear) {
    using Shape = std::function<std::string(int)>;
    const struct {
        const char* Name;
        TvtParseEntry Entry;
        Shape Text;
    } shapes[] = {
        {"left join chain", TvtParseEntry::SelectStatement,
         [](int n) { return "SELECT * FROM t0" + Repeat(n, " LEFT JOIN u ON t0.a = u.a"); }},
        {"bare select list", TvtParseEntry::SelectStatement,
         [](int n) { return "SELECT a" + Repeat(n, ", b c") + " FROM t"; }},
        {"in list", TvtParseEntry::Condition, [](int n) { return "a IN (" + Repeat(n - 1, "'v', ") + "'v')"; }},
        {"nested brackets", TvtParseEntry::Expression, [](int n) { return Repeat(n, "(") + "x" + Repeat(n, ")"); }},
        {"nested selects", TvtParseEntry::Expression,
         [](int n) { return Repeat(n, "(SELECT ") + "1" + Repeat(n, " FROM t)"); }},
        {"nested casts", TvtParseEntry::Expression,
         [](int n) { return Repeat(n, "CAST(") + "x" + Repeat(n, " AS CHAR(2))"); }},
        {"durations", TvtParseEntry::Expression, [](int n) { return "d" + Repeat(n, " + 3 DAYS - CURRENT DATE"); }},
        {"union chain", TvtParseEntry::SelectStatement,
         [](int n) { return "SELECT a FROM t" + Repeat(n, " EXCEPT ALL SELECT b FROM t FETCH FIRST ROW ONLY"); }},
    };
    TvtDB2SyntaxProvider provider;
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.Name);
        const size_t small = WayPoints(provider, s.Entry, s.Text(20));
        const size_t large = WayPoints(provider, s.Entry, s.Text(40));
        EXPECT_LT(large, small * 5 / 2) << small << " way points at 20, " << large << " at 40";
    }
}

}  // namespace
