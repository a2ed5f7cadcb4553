// Bad input and fuzzing: random bytes and runs of Oracle's words through
// every entry; unclosed forms and the refused forms of a statement end in a
// syntax error at the offending token; the shapes that open several readings
// (brackets, PRIOR, cell references, long rule lists) keep the parser's work
// linear in their size.

#include <gtest/gtest.h>

#include <functional>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"

namespace {

const std::vector<std::string> kWords = {
    "\"q\"\"x\"", "'", "\"", "n'n'", "N'", "{ts", "1.e5", "1e", "0x1F", "?1", ":p", ":\"p\"", "&v", "@", "@lnk", "[",
    "]", "(+)", ".*", "||", "!=", "^=", "prior", "connect", "by", "start", "with", "nocycle", "siblings", "nulls",
    "first", "last", "minus", "partition", "subpartition", "sample", "block", "seed", "table", "only", "for",
    "update", "of", "wait", "nowait", "99999999999", "read", "check", "option", "constraint", "model", "main",
    "reference", "on", "dimension", "measures", "rules", "upsert", "all", "automatic", "sequential", "sequental",
    "order", "iterate", "until", "keep", "ignore", "nav", "unique", "single", "return", "updated", "rows", "over",
    "range", "unbounded", "preceding", "following", "current", "row", "cast", "number", "interval", "day", "to",
    "second", "nan", "empty", "type", "rownum", "rowid", "level", "dual", "cross", "join", "inner", "outer",
    "select", "from", "where", ";;", "/"};

// Random bytes and runs of Oracle's words through every entry (the kit's
// fuzz), at the oldest and the newest version: read and written back, or
// refused with a position.
TEST(ORACLEFuzz, AnyInputIsReadOrRejected) {
    for (const TvtQBServerVersionOracle version : {svOracle7, svOracle11}) {
        SCOPED_TRACE(static_cast<int>(version));
        TvtOracleSyntaxProvider provider;
        provider.SetServerVersion(version);
        FuzzDialect(provider, kWords, 3000);
    }
}

// Unclosed forms and the refused forms of bad input end in a syntax error at
// the offending token, never a crash or a conversion error.
TEST(ORACLEFuzz, BadInputIsASyntaxErrorAtItsToken) {
    TvtOracleSyntaxProvider provider;
    CheckBadInput(provider, {
        {"SELECT 1 FROM dual;;", ";", 20},
        {"SELECT n'open FROM t", "n'open FROM t", 8},
        {"SELECT \"open FROM t", "\"open FROM t", 8},
        {"SELECT a FROM \"t", "\"t", 15},
        {"SELECT a FROM t /* open", "/* open", 17},
        {"SELECT CAST(a AS NUMBER(*)) FROM t", "*", 25},
        {"SELECT * FROM t FOR UPDATE WAIT 99999999999", "99999999999", 33},
        {"SELECT c FROM s MODEL DIMENSION BY (p) RULES (v[1] = 2)", "RULES", 40},
        {"SELECT c FROM s MODEL DIMENSION BY (p) MEASURES (v)", "EOF", 52},
        {"SELECT c FROM s MODEL DIMENSION BY (p) MEASURES (v) RULES ITERATE (v[1] = 2)", "v", 68},
        {"SELECT c FROM s MODEL DIMENSION BY (p) MEASURES (v) RULES ITERATE UNTIL (p > 1) (v[1] = 2)", "UNTIL", 67},
        {"SELECT c FROM s MODEL DIMENSION BY (p) MEASURES (v) RULES UNTIL (p > 1) (v[1] = 2)", "UNTIL", 59},
        {"SELECT c FROM s MODEL DIMENSION BY (p) MEASURES (v) RULES (v[1] 2)", "2", 65},
        {"SELECT c FROM s MODEL DIMENSION BY (p) MEASURES (v) RULES (v[1])", ")", 64},
        {std::string(1001, '(') + "SELECT 1 FROM dual" + std::string(1001, ')'), "", 0},
    });
}

std::string Repeat(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Brackets (an expression, a condition, a tuple or a query), PRIOR before a
// bracket, cell references with conditions, long rule lists, IN lists, joins
// and set operators: twice the size takes at most about twice the way points.
TEST(ORACLEFuzz, NestedAndRepeatedShapesStayLinear) {
    using Shape = std::function<std::string(int)>;
    const TvtParseEntry S = TvtParseEntry::SelectStatement, C = TvtParseEntry::Condition,
                        E = TvtParseEntry::Expression;
    const struct {
        const char* Name;
        TvtParseEntry Entry;
        int Small;
        Shape Text;
    } shapes[] = {
        {"nested brackets", E, 20, [](int n) { return Repeat(n, "(") + "x" + Repeat(n, ")"); }},
        {"nested condition brackets", C, 20, [](int n) { return Repeat(n, "(") + "a = 1" + Repeat(n, ")"); }},
        {"nested selects", E, 20, [](int n) { return Repeat(n, "(SELECT ") + "1 FROM dual" + Repeat(n, ")"); }},
        {"nested cast", E, 20, [](int n) { return Repeat(n, "CAST(") + "x" + Repeat(n, " AS NUMBER(5, 2))"); }},
        {"nested windows", E, 20,
         [](int n) { return Repeat(n, "sum(") + "x" + Repeat(n, ") OVER (PARTITION BY a ORDER BY b)"); }},
        {"prior chain", S, 20,
         [](int n) { return "SELECT a FROM t CONNECT BY " + Repeat(n, "PRIOR (a + ") + "1" + Repeat(n, ")") + " = b"; }},
        {"tuple list", C, 100, [](int n) { return "(a, b) IN (" + Repeat(n - 1, "(1, 2), ") + "(3, 4))"; }},
        {"in list", C, 1000, [](int n) { return "a IN (" + Repeat(n - 1, "'v', ") + "'v')"; }},
        {"rules", S, 250,
         [](int n) {
             return "SELECT c FROM s MODEL DIMENSION BY (p) MEASURES (v) RULES (" +
                    Repeat(n - 1, "UPSERT v[p > 1, 2] ORDER BY p = v + 1, ") + "v[1] = 1)";
         }},
        {"reference models", S, 20,
         [](int n) {
             return "SELECT c FROM s MODEL KEEP NAV" +
                    Repeat(n, " REFERENCE r ON (SELECT a, b FROM t) DIMENSION BY (a) MEASURES (b) IGNORE NAV") +
                    " MAIN m DIMENSION BY (p) MEASURES (v) RULES (v[1] = 1)";
         }},
        {"join chain", S, 20, [](int n) { return "SELECT * FROM a" + Repeat(n, " LEFT JOIN b ON a.x = b.x(+)"); }},
        {"nested joins", S, 20, [](int n) { return "SELECT * FROM a" + Repeat(n, " JOIN b") + Repeat(n, " ON x = y"); }},
        {"set operators", S, 20, [](int n) { return "SELECT a FROM t" + Repeat(n, " MINUS SELECT b FROM t@l"); }},
    };
    TvtOracleSyntaxProvider provider;
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.Name);
        const size_t small = ParseWayPoints(provider, s.Entry, s.Text(s.Small));
        const size_t large = ParseWayPoints(provider, s.Entry, s.Text(2 * s.Small));
        EXPECT_LT(large, small * 5 / 2) << small << " way points at " << s.Small << ", " << large << " at twice";
    }
}

}  // namespace
