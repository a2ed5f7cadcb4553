// Speed and memory of the MySQL dialect on whole SELECT statements at 1 MB
// and 8 MB, so that the rate shows whether parsing stays linear:
//
//   script        statements in MySQL's own style: backquoted names, string
//                 literals with escapes and introducers, GROUP_CONCAT, CAST,
//                 INTERVAL, DIV, LIMIT m, n, "/*! */" text, ROLLUP, locking
//   strings       select lists and IN lists of 200 string literals each
//   group-concat  GROUP_CONCAT with DISTINCT, ORDER BY and SEPARATOR, also
//                 nested in calls and CASTs
//   in-list       a WHERE with IN of 5,000 items
//   brackets      a select item in 200 nested brackets
//
//   build/bin/mysql_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR]
//
// StatementBench.h says what is printed; --dump writes mysql-<kind>-<MB>.sql
// for bench/querybuilder/sqlglot_statements.py --read mysql.
#include <string>

#include "StatementBench.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

namespace {


std::string N(int i) { return std::to_string(i); }

std::string Script(int i) {
    switch (i % 8) {
        case 0:
            return "SELECT `o`.`id`, `c`.`name`, o.amount DIV 10 AS tens FROM `orders` AS `o` INNER JOIN customers c ON "
                   "c.id = o.customer_id WHERE o.status = 'paid' AND c.note LIKE '%O\\'Brien%' ORDER BY o.id DESC "
                   "LIMIT " + N(i) + ", 20";
        case 1:
            return "SELECT customer_id, GROUP_CONCAT(DISTINCT status ORDER BY status SEPARATOR '|') AS statuses, "
                   "SUM(amount) FROM orders WHERE placed >= CURRENT_DATE - INTERVAL " + N(i % 90) +
                   " DAY GROUP BY customer_id WITH ROLLUP";
        case 2:
            return "SELECT SQL_CALC_FOUND_ROWS id, CAST(amount AS DECIMAL(10,2)), CONVERT(note USING utf8mb4) FROM "
                   "customers WHERE name = _utf8mb4'Chlo\xC3\xA9' COLLATE utf8mb4_bin OR city <=> NULL LIMIT 10 "
                   "OFFSET " + N(i);
        case 3:
            return "SELECT /*!50100 STRAIGHT_JOIN */ q.customer_id, q.n FROM (SELECT customer_id, COUNT(*) AS n FROM "
                   "orders GROUP BY customer_id HAVING COUNT(*) > " + N(i % 5) + ") q -- per customer\nWHERE q.n > 1";
        case 4:
            return "SELECT id FROM customers WHERE id IN (SELECT customer_id FROM orders WHERE amount > " + N(i) +
                   ") AND EXISTS (SELECT 1 FROM `order items` i WHERE i.order_id = customers.id) FOR UPDATE";
        case 5:
            return "(SELECT id, 'c' AS kind FROM customers WHERE city = 'Berlin') UNION ALL (SELECT id, \"o\" FROM "
                   "orders WHERE status <> 'void' LIMIT " + N(i % 100) + ") ";
        case 6:
            return "SELECT CASE WHEN amount > 1000 THEN 'big' WHEN amount > 100 THEN 'mid' ELSE 'small' END AS band, "
                   "EXTRACT(YEAR FROM placed), LEFT(status, 1), x'41', b'1', N'n' FROM orders LOCK IN SHARE MODE";
        default:
            return "SELECT DISTINCT HIGH_PRIORITY a.id INTO OUTFILE '/tmp/out" + N(i) +
                   ".txt' FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' LINES TERMINATED BY '\\n' FROM a "
                   "LEFT OUTER JOIN b ON b.a = a.id /* note */";
    }
}

std::string Strings(int seed) {
    std::string items, in;
    for (int i = 0; i < 200; ++i) {
        const std::string n = N(seed + i);
        items += (i ? ", '" : "'") + n + " It\\'s ''" + n + "''' AS `s" + N(i) + "`";
        in += std::string(i ? ", " : "") + (i % 3 == 0 ? "_utf8mb4'" : i % 3 == 1 ? "N'" : "'") + n + "\\\\'";
    }
    return "SELECT " + items + " FROM t WHERE s IN (" + in + ")";
}

std::string GroupConcat(int seed) {
    std::string s = "SELECT a";
    for (int i = 0; i < 20; ++i)
        s += ", GROUP_CONCAT(DISTINCT b" + N(i) + " ORDER BY b" + N(i) + " DESC, c SEPARATOR '; ') AS g" + N(i) +
             ", CONCAT(GROUP_CONCAT(c" + N(i) + "), CAST(GROUP_CONCAT(d SEPARATOR '') AS CHAR(" + N(seed % 90 + 10) +
             ")))";
    return s + " FROM t GROUP BY a WITH ROLLUP";
}

std::string InList(int seed) {
    std::string s = "SELECT id FROM orders WHERE id IN (";
    for (int i = 0; i < 5000; ++i) s += (i ? ", " : "") + N(seed + i * 7);
    return s + ") ORDER BY id LIMIT 10";
}

}  // namespace

int main(int argc, char** argv) {
    TvtMYSQLSyntaxProvider provider;
    return statementbench::Run(argc, argv, provider, "mysql",
                               {{"script", Script},
                                {"strings", Strings},
                                {"group-concat", GroupConcat},
                                {"in-list", InList},
                                {"brackets", shapes::Brackets}});
}
