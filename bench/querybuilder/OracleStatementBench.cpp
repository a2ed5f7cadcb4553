// Speed and memory of the Oracle dialect on whole SELECT statements at 1 MB
// and 8 MB, so that the rate shows whether parsing stays linear:
//
//   script        statements in Oracle's own style: the outer-join mark,
//                 database links, partitions and samples, ROWNUM, MINUS,
//                 NULLS FIRST, FOR UPDATE ... WAIT, the restriction, DUAL
//   windows       analytic functions with partitions, orders and frames
//   connect-by    hierarchical queries: START WITH, CONNECT BY NOCYCLE with
//                 PRIOR on either side and before brackets, ORDER SIBLINGS BY
//   model         MODEL clauses with reference models, every option and 50
//                 rules of each form
//   in-list       a WHERE with IN of 5,000 items
//   brackets      a select item in 200 nested brackets
//
//   build/bin/oracle_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR]
//
// StatementBench.h says what is printed; --dump writes oracle-<kind>-<MB>.sql
// for bench/querybuilder/sqlglot_statements.py --read oracle.
#include <string>

#include "StatementBench.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"

namespace {

using statementbench::Repeat;

std::string N(int i) { return std::to_string(i); }

std::string Script(int i) {
    switch (i % 6) {
        case 0:
            return "SELECT c.name, o.id, o.total FROM customers c, orders@remote o WHERE o.customer_id(+) = c.id AND "
                   "c.city = 'K\xC3\xB6ln' AND rownum <= " + N(i % 50 + 1) + " ORDER BY c.name NULLS FIRST, o.id DESC";
        case 1:
            return "SELECT s.region, count(*) * 100 AS n FROM sales PARTITION (sales_q" + N(i % 4 + 1) +
                   ") SAMPLE BLOCK (5.5) SEED (" + N(i) + ") s GROUP BY s.region HAVING count(*) > 1";
        case 2:
            return "SELECT id FROM customers WHERE city IS NOT NULL MINUS SELECT customer_id FROM orders WHERE total > " +
                   N(i) + " UNION ALL SELECT " + N(i) + " FROM dual";
        case 3:
            return "SELECT o.id, nvl(o.note, '-'), decode(o.status, 'P', 'paid', 'open') FROM orders o WHERE o.ordered "
                   "> sysdate - INTERVAL '" + N(i % 30) + "' DAY FOR UPDATE OF o.status WAIT " + N(i % 60);
        case 4:
            return "SELECT x.id, x.n FROM (SELECT customer_id id, count(DISTINCT status) n FROM hr.orders@lnk GROUP BY "
                   "customer_id WITH READ ONLY) x JOIN customers c ON c.id = x.id CROSS JOIN dual WHERE (x.id, x.n) IN "
                   "((1, 2), (" + N(i) + ", 3))";
        default:
            return "WITH big AS (SELECT customer_id, total FROM orders WHERE total > " + N(i) +
                   ") SELECT CAST(b.total AS NUMBER(12, 2)), EXTRACT(YEAR FROM sysdate) FROM big b LEFT OUTER JOIN "
                   "customers c ON c.id = b.customer_id WHERE c.rowid IS NOT NULL";
    }
}

std::string Windows(int seed) {
    std::string s = "SELECT id";
    for (int i = 0; i < 10; ++i)
        s += ", sum(amount) OVER (PARTITION BY region, c" + N(i) + " ORDER BY placed ROWS BETWEEN UNBOUNDED PRECEDING "
             "AND CURRENT ROW) AS running" + N(i) + ", rank() OVER (ORDER BY amount DESC NULLS LAST) r" + N(i) +
             ", lag(amount, " + N(seed % 5 + 1) + ") OVER (PARTITION BY region ORDER BY placed RANGE BETWEEN " +
             N(i) + " PRECEDING AND " + N(i) + " FOLLOWING) prev" + N(i);
    return s + " FROM orders";
}

std::string ConnectBy(int seed) {
    return "SELECT employee_id, lpad(' ', 2 * (level - 1)) || last_name AS chart, sys_connect_by_path(last_name, '/') "
           "FROM employees WHERE level <= " + N(seed % 9 + 2) + " START WITH manager_id IS NULL CONNECT BY NOCYCLE "
           "PRIOR employee_id = manager_id AND PRIOR (salary + 1) > salary AND manager_id = PRIOR employee_id "
           "ORDER SIBLINGS BY last_name, employee_id";
}

std::string Model(int seed) {
    std::string rules;
    for (int i = 0; i < 50; ++i)
        rules += std::string(i ? ", " : "") + "sales[" + N(2000 + i) + "] = sales + " + N(seed + i) +
                 ", UPSERT ALL growth[year > " + N(i) + ", " + N(i) + "] ORDER BY year DESC = growth * 2" +
                 ", UPDATE rate[" + N(i) + "] = 1";
    return "SELECT country, year, sales FROM sales_view MODEL KEEP NAV UNIQUE SINGLE REFERENCE RETURN UPDATED ROWS "
           "REFERENCE r ON (SELECT country, rate FROM rates) DIMENSION BY (country) MEASURES (rate) IGNORE NAV "
           "MAIN m PARTITION BY country c DIMENSION BY (year, k) MEASURES (sales, 0 growth, 1 rate) RULES UPSERT "
           "SEQUENTIAL ORDER ITERATE (" + N(seed % 9 + 1) + ") UNTIL (growth > 100) (" + rules + ")";
}

std::string InList(int seed) {
    std::string s = "SELECT id FROM orders WHERE id IN (";
    for (int i = 0; i < 5000; ++i) s += (i ? ", " : "") + N(seed + i * 7);
    return s + ") ORDER BY id";
}

constexpr int kDepth = 200;

std::string Brackets(int seed) {
    return "SELECT " + std::string(kDepth, '(') + "a + " + N(seed) + std::string(kDepth, ')') + " AS deep FROM t";
}

}  // namespace

int main(int argc, char** argv) {
    TvtOracleSyntaxProvider provider;
    return statementbench::Run(argc, argv, provider, "oracle",
                               {{"script", [](size_t n) { return Repeat(n, Script); }},
                                {"windows", [](size_t n) { return Repeat(n, Windows); }},
                                {"connect-by", [](size_t n) { return Repeat(n, ConnectBy); }},
                                {"model", [](size_t n) { return Repeat(n, Model); }},
                                {"in-list", [](size_t n) { return Repeat(n, InList); }},
                                {"brackets", [](size_t n) { return Repeat(n, Brackets); }}});
}
