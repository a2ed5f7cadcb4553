// Speed and memory of the SQL Server dialect on whole SELECT statements, at
// 1 MB and 8 MB, so that the rate shows whether parsing stays linear:
//
//   script      T-SQL statements of the corpus's kinds, parsed one by one
//   join-chain  statements joining 60 tables each
//   select-list statements of 2,000 select items each
//   nested      derived tables nested 50 deep
//   in-list     a WHERE with IN of 5,000 items
//   one         a single statement of the whole size (its select list grows)
//   calls       statements of 40 function calls each, one in ten of them a
//               custom aggregate of the catalog
//
//   build/bin/mssql_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR] [--aggregates N]
//
// --aggregates binds a catalog with N custom aggregates (North.dbo.Agg0 ...)
// to the parses, as a session's catalog load does: every call whose name is
// in none of the dialect's lists is looked up among them.
// StatementBench.h says what is printed; --dump writes stmt-<kind>-<MB>.sql
// for running other parsers on them (bench/querybuilder/sqlglot_statements.py
// --read tsql).
#include <cstdlib>
#include <string>

#include "querybuilder/StatementBench.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

std::string N(int i) { return std::to_string(i); }

Statements Script(size_t size) {
    static const std::vector<const char*> forms = {
        "SELECT c.id, c.name AS customer, c.city town FROM customers c WHERE c.city = 'Berlin%' ORDER BY c.name DESC",
        "SELECT TOP 10 o.id, o.total FROM dbo.orders o WITH (NOLOCK) WHERE o.total > %.5 ORDER BY o.total",
        "SELECT c.name, COUNT(*) AS n, SUM(o.total) AS total FROM customers c JOIN orders o ON o.customer_id = c.id "
        "GROUP BY c.name HAVING COUNT(*) > %",
        "SELECT id FROM customers c WHERE EXISTS (SELECT 1 FROM orders o WHERE o.customer_id = c.id AND o.id > %)",
        "SELECT q.customer_id, q.n FROM (SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id) AS q "
        "WHERE q.n > %",
        "WITH big AS (SELECT customer_id, total FROM orders WHERE total > %) SELECT c.name, big.total FROM customers c "
        "LEFT OUTER JOIN big ON big.customer_id = c.id",
        "SELECT id FROM customers UNION ALL SELECT customer_id FROM orders WHERE id <> % ORDER BY 1",
        "SELECT CASE WHEN credit > % THEN 'plus' ELSE 'none' END AS sign, COALESCE(city, N'unknown') FROM customers",
        "SELECT o.id, l.line_no, l.qty * l.price AS amount FROM orders o INNER JOIN order_lines l ON l.order_id = o.id "
        "WHERE l.qty BETWEEN 1 AND % AND (l.price < 10 OR l.product LIKE 'W%')",
    };
    return NumberedForms(size, forms);
}

std::string SelectList(int seed) {
    std::string s = "SELECT ";
    for (int i = 0; i < 2000; ++i) s += (i ? ", " : "") + std::string("t.c") + N(i) + " + " + N(seed) + " AS a" + N(i);
    return s + " FROM t";
}

std::string NestedDerived(int seed) {
    std::string s = "SELECT x FROM ";
    for (int i = 0; i < 50; ++i) s += "(SELECT x FROM ";
    s += "t";
    for (int i = 0; i < 50; ++i) s += " WHERE x > " + N(seed + i) + ") AS d" + N(i);
    return s;
}

std::string Calls(int seed) {
    std::string s = "SELECT ";
    for (int i = 0; i < 40; ++i) {
        if (i) s += ", ";
        switch (i % 5) {
            case 0: s += "dbo.fn" + N(i) + "(c" + N(i) + ", " + N(seed) + ")"; break;
            case 1: s += "Upper(Left(name, " + N(i) + "))"; break;
            case 2: s += i % 10 == 2 ? "dbo.Agg" + N((seed + i) % 1000) + "(x)" : "Sum(t.c" + N(i) + ")"; break;
            case 3: s += "Coalesce(a, b, " + N(i) + ")"; break;
            default: s += "my_func" + N(i) + "(1, 'two')"; break;
        }
    }
    return s + " FROM t GROUP BY a";
}

Statements One(size_t size) {
    std::string s = "SELECT DISTINCT c0";
    for (int i = 1; s.size() < size; ++i)
        s += ", t" + N(i % 7) + ".c" + N(i) + " * 2 AS a" + N(i) + ", f(c" + N(i) + ", 'lit''s') [Col " + N(i) + "]";
    return {s + " FROM dbo.[Order Details] od, t0 WHERE a1 = 1 ORDER BY 1"};
}

}  // namespace

int main(int argc, char** argv) {
    int aggregates = 0;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--aggregates") aggregates = std::atoi(argv[i + 1]);
    TvtMSSQLSyntaxProvider provider;
    provider.SetServerVersion(svMSSQL2008);
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    TvtMetadataContainer catalog(&context);
    catalog.SetDefaultDatabase(context.ParseQualifiedName("North").get());
    catalog.DefaultSchemas().AddIdentifierText("dbo");
    for (int i = 0; i < aggregates; ++i)
        catalog.CustomAggregateFunctions.Add(*context.ParseQualifiedName("North.dbo.Agg" + N(i)));
    context.SetMetadataContainer(&catalog);
    const int result = statementbench::Run(argc, argv, context, "stmt",
                                           {{"script", Script},
                                            {"join-chain", shapes::JoinChain},
                                            {"select-list", SelectList},
                                            {"nested", NestedDerived},
                                            {"in-list", shapes::InList},
                                            {"one", One},
                                            {"calls", Calls}});
    context.SetMetadataContainer(nullptr);
    return result;
}
