// Speed and memory of the DB2 dialect on whole SELECT statements at 1 MB and
// 8 MB, so that the rate shows whether parsing stays linear. Nearly every DB2
// keyword may be a name, so these are the shapes where readings multiply:
//
//   script     statements in DB2's own style: FETCH FIRST, the statement
//              tail, labeled durations, registers, VALUES, LATERAL, OLAP
//   left-join  a chain of 60 unaliased tables joined by LEFT JOIN (LEFT
//              could be each table's alias until JOIN follows)
//   names      a select list of 2,000 bare names, every second one with an
//              alias without AS
//   in-list    a WHERE with IN of 5,000 items
//   brackets   a select item in 200 nested brackets
//
//   build/bin/db2_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR]
//
// StatementBench.h says what is printed; --dump writes db2-<kind>-<MB>.sql
// for bench/querybuilder/sqlglot_statements.py (sqlglot has no DB2 dialect:
// its default dialect reads them).
#include <string>

#include "StatementBench.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"

namespace {

using statementbench::Repeat;
using statementbench::Statements;

std::string N(int i) { return std::to_string(i); }

std::string Script(int i) {
    switch (i % 6) {
        case 0:
            return "SELECT o.id, c.name, o.amount / 10 AS tens FROM orders AS o INNER JOIN customers c ON c.id = "
                   "o.customer_id WHERE o.status = 'paid' AND c.note LIKE '%O''Brien%' ORDER BY o.id DESC FETCH "
                   "FIRST " + N(i % 50 + 1) + " ROWS ONLY";
        case 1:
            return "SELECT customer_id, SUM(amount), COUNT_BIG(*) FROM orders WHERE placed >= CURRENT DATE - " +
                   N(i % 90) + " DAYS + 2 HOURS GROUP BY customer_id HAVING COUNT(*) > 1 FOR READ ONLY OPTIMIZE "
                   "FOR 10 ROWS WITH UR";
        case 2:
            return "WITH q (customer_id, n) AS (SELECT customer_id, COUNT(*) FROM orders GROUP BY customer_id) "
                   "SELECT q.customer_id, q.n, RANK() OVER (PARTITION BY q.n ORDER BY q.customer_id DESC) FROM q "
                   "WHERE q.n > " + N(i % 5);
        case 3:
            return "SELECT c.id, x.total FROM customers c, LATERAL (SELECT SUM(amount) FROM orders o WHERE "
                   "o.customer_id = c.id) AS x (total) WHERE c.id IN (SELECT customer_id FROM orders) FOR UPDATE OF "
                   "c.name WITH RS USE AND KEEP UPDATE LOCKS";
        case 4:
            return "SELECT v.a, v.b FROM (VALUES (1, 'x'), (" + N(i) + ", 'y')) AS v (a, b) EXCEPT ALL SELECT id, "
                   "CAST(name AS VARCHAR(20)) FROM customers TABLESAMPLE BERNOULLI (10) REPEATABLE (" + N(i % 9) +
                   ")";
        default:
            return "SELECT CASE WHEN amount > 1000 THEN 'big' ELSE 'small' END, SUBSTRING(status FROM 1 FOR 2), "
                   "COALESCE(note, '') || USER, CURRENT TIMESTAMP FROM orders ORDER BY 1 NULLS LAST";
    }
}

std::string LeftJoinChain(int seed) {
    std::string s = "SELECT t0.id FROM t0";
    for (int i = 1; i < 60; ++i) s += " LEFT JOIN t" + N(i) + " ON t" + N(i) + ".id = t" + N(i - 1) + ".id";
    return s + " WHERE t0.id > " + N(seed);
}

std::string Names(int seed) {
    std::string s = "SELECT ";
    for (int i = 0; i < 2000; ++i) s += (i ? ", c" : "c") + N(seed % 7 + i) + (i % 2 ? " a" + N(i) : "");
    return s + " FROM t";
}

std::string InList(int seed) {
    std::string s = "SELECT id FROM orders WHERE id IN (";
    for (int i = 0; i < 5000; ++i) s += (i ? ", " : "") + N(seed + i * 7);
    return s + ") FETCH FIRST 10 ROWS ONLY";
}

constexpr int kDepth = 200;

std::string Brackets(int seed) {
    return "SELECT " + std::string(kDepth, '(') + "a + " + N(seed) + std::string(kDepth, ')') + " AS deep FROM t";
}

}  // namespace

int main(int argc, char** argv) {
    TvtDB2SyntaxProvider provider;
    return statementbench::Run(argc, argv, provider, "db2",
                               {{"script", [](size_t n) { return Repeat(n, Script); }},
                                {"left-join", [](size_t n) { return Repeat(n, LeftJoinChain); }},
                                {"names", [](size_t n) { return Repeat(n, Names); }},
                                {"in-list", [](size_t n) { return Repeat(n, InList); }},
                                {"brackets", [](size_t n) { return Repeat(n, Brackets); }}});
}
