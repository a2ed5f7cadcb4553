// Bad input and fuzzing: random bytes and runs of MySQL's words through
// every entry with both scanners; unclosed forms and refused forms end in a
// syntax error at the offending token; nested and repeated shapes keep the
// parser's work linear in their size.

#include <gtest/gtest.h>

#include <functional>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

namespace {

const std::vector<std::string> kWords = {
    "`x``y`", "\"q\"", "'a\\'b'", "N'n'", "_utf8'u'", "x'0A'", "b'1'", "_latin1", "{d '2001-01-01'}", "{d",
    "0x1F", "1.e5", "#", "-- ", "--", "/*!", "/*!50100", "*/", "~", "<=>", "!=", "div", "mod", "distinctrow",
    "high_priority", "sql_calc_found_rows", "into", "outfile", "dumpfile", "fields", "terminated", "optionally",
    "enclosed", "escaped", "lines", "starting", "limit", "offset", "18446744073709551615", "18446744073709551616",
    "procedure", "lock", "share", "mode", "for", "update", "with", "rollup", "group_concat", "separator", "cast",
    "convert", "using", "interval", "day", "extract", "year", "collate", "true", "false", "count", "date", "@",
    "@@", "?", ":", ".*", "join", "straight_join", "union", "select", "from"};

// Random bytes and runs of MySQL's words through every entry (the kit's
// fuzz), with plain and ANSI quotes: read and written back, or refused with
// a position.
TEST(MYSQLFuzz, AnyInputIsReadOrRejected) {
    for (const bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI quotes" : "plain");
        TvtMYSQLSyntaxProvider provider;
        provider.SetAnsiQuotes(ansi);
        FuzzDialect(provider, kWords, 3000);
    }
}

// Unclosed forms and the refused forms of bad input end in a syntax error at
// the offending token, never a crash or a conversion error.
TEST(MYSQLFuzz, BadInputIsASyntaxErrorAtItsToken) {
    TvtMYSQLSyntaxProvider provider;
    CheckBadInput(provider, {
        {"SELECT 'open", "'open", 8},
        {"SELECT 'It\\'s", "'It\\'s", 8},
        {"SELECT `open FROM t", "`open FROM t", 8},
        {"SELECT 1 /*! + 2", "/*! + 2", 10},
        {"SELECT 1 /*!50100 + 2", "/*!50100 + 2", 10},
        {"SELECT 1 /* + 2", "/* + 2", 10},
        {"SELECT a FROM t LIMIT ?", "?", 23},
        {"SELECT a FROM t LIMIT :n", ":n", 23},
        {"SELECT a FROM t LIMIT 18446744073709551616", "18446744073709551616", 23},
        {"SELECT a FROM t LIMIT 5, 99999999999999999999999", "99999999999999999999999", 26},
        {"SELECT a FROM t LIMIT 1 OFFSET 18446744073709551616", "18446744073709551616", 32},
        {"SELECT a FROM t INTO OUTFILE 'f'", "INTO", 17},
        {"SELECT {d  '2001-02-03'}", "{d ", 8},
    });
}

std::string Repeat(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Nested calls, brackets and CASEs, long chains of conditions (also the
// "= TRUE" tails of a criteria cell), joins and unions: twice the size takes
// at most about twice the way points.
TEST(MYSQLFuzz, NestedAndRepeatedShapesStayLinear) {
    using Shape = std::function<std::string(int)>;
    const struct {
        const char* Name;
        TvtParseEntry Entry;
        bool Strict;
        Shape Text;
    } shapes[] = {
        {"nested cast", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "CAST(") + "x" + Repeat(n, " AS CHAR)"); }},
        {"nested group_concat", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "GROUP_CONCAT(") + "x" + Repeat(n, " SEPARATOR ',')"); }},
        {"nested calls", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "f(a, COUNT(") + "x" + Repeat(n, "))"); }},
        {"nested brackets", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "(") + "x" + Repeat(n, ")"); }},
        {"nested selects", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "(SELECT ") + "1" + Repeat(n, ")"); }},
        {"nested case", TvtParseEntry::Expression, true,
         [](int n) { return Repeat(n, "CASE WHEN a THEN ") + "1" + Repeat(n, " ELSE _utf8 'x' END"); }},
        {"true chain", TvtParseEntry::Condition, true, [](int n) { return "a = TRUE" + Repeat(n - 1, " AND a = TRUE"); }},
        {"loose true chain", TvtParseEntry::Condition, false,
         [](int n) { return "= TRUE" + Repeat(n - 1, " OR = FALSE"); }},
        {"in list", TvtParseEntry::Condition, true,
         [](int n) { return "a IN (" + Repeat(n - 1, "'v', ") + "'v')"; }},
        {"join chain", TvtParseEntry::SelectStatement, true,
         [](int n) { return "SELECT * FROM a" + Repeat(n, " LEFT JOIN b ON a.x = b.x"); }},
        {"nested joins", TvtParseEntry::SelectStatement, true,
         [](int n) { return "SELECT * FROM a" + Repeat(n, " JOIN b") + Repeat(n, " ON x"); }},
        {"union chain", TvtParseEntry::SelectStatement, true,
         [](int n) { return "SELECT a 'x' FROM t" + Repeat(n, " UNION SELECT b FROM t LIMIT 1"); }},
    };
    TvtMYSQLSyntaxProvider provider;
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.Name);
        // Within the nesting bound: a call is about ten rules deep.
        const size_t small = ParseWayPoints(provider, s.Entry, s.Text(20), s.Strict);
        const size_t large = ParseWayPoints(provider, s.Entry, s.Text(40), s.Strict);
        EXPECT_LT(large, small * 5 / 2) << small << " way points at 20, " << large << " at 40";
    }
}

}  // namespace
