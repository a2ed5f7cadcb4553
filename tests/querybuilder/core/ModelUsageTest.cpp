// Used objects and columns of statements read through the SELECT grammar
// and bound to the sample database's catalog equal the tables and columns
// python3-sqlglot finds in the same text (aliases resolved, stars expanded
// by its qualify_columns with the same schema).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ModelKit.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtQueryStatistics.h"
#include "support/TestSupport.h"

namespace {

using namespace modelkit;

// Both sides read these same texts, so a new case needs only a new entry; between them they cover
// joins, stars, grouping and subqueries in Exists, In and the select list.
const char* kQueries[] = {
    "select c.name, o.total from customers c join orders o on o.customer_id = c.id where o.total > 1",
    "select o.* from orders o",
    "select * from order_lines where qty > 1",
    "select name from customers c where exists (select * from orders o where o.customer_id = c.id)",
    "select c.id from customers c where c.id in (select customer_id from orders where total > 100)",
    "select l.product, o.note from order_lines l left join orders o on o.id = l.order_id order by l.line_no",
    "select city, count(*) from customers group by city having count(*) > 1",
    "select c.name, (select max(o.total) from orders o where o.customer_id = c.id) from customers c",
};

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

TEST(ModelUsage, UsedObjectsAndColumnsEqualSqlglots) {
    if (!testsupport::HaveProgram(testsupport::Python())) GTEST_SKIP();
    SampleModel m;
    std::string ours, json = "[";
    for (const char* q : kQueries) {
        std::unique_ptr<TastNode> tree = m.Context.ParseSelectStatement(q);
        // Fix-up runs on the parsed tree before the statistics are gathered, so they describe the
        // prepared tree and not the raw parse.
        RunPrepareAndFixup(*tree);
        TvtQueryStatistics stats(&m.Context);
        stats.Update(static_cast<TSQLSubSelectStatement*>(tree.get()));
        // Sets sort the names and drop repeats, so the line doesn't depend on where or how often a
        // query mentions a table.
        std::set<std::string> objects, columns;
        for (const auto& o : stats.UsedObjects) objects.insert(Lower(o.ObjectName->GetText()));
        // Columns that were not matched to a catalog object are left out of the comparison.
        for (const auto& c : stats.UsedColumns)
            if (c.MetadataObject) columns.insert(Lower(c.FullName->GetUnquotedText()));
        // One line per query: objects, a bar, then columns. The first query's line starts with
        // "customers orders |".
        std::string line;
        for (const auto& o : objects) line += (line.empty() ? "" : " ") + o;
        line += " |";
        for (const auto& c : columns) line += " " + c;
        ours += line + "\n";
        // The size is 1 while json holds just the opening bracket, so the first query gets no
        // leading comma.
        json += std::string(json.size() > 1 ? "," : "") + JsonString(q);
    }
    json += "]";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("queries.json"), json);
    const auto r = testsupport::RunPython(testsupport::ReadFile(std::string(TW_SOURCE_DIR) +
                                                                "/tests/querybuilder/core/sqlglot_usage.py"),
                                          {dir.file("queries.json")});
    // The script must print its lines in this exact layout; its error output is shown when they
    // differ.
    EXPECT_EQ(ours, r.out) << r.err;
}

}  // namespace
