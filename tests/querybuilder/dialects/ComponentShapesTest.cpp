// The query builder component gives back the query it read, in every dialect
// that reads the shape: joins whose meaning depends on their order stay in
// it, bare conditions stay bare, "alias = expression" keeps its alias, a
// union's ORDER BY names the union's columns and a bracketed part keeps its
// own, an empty select list stays empty, sources whose columns only the
// server knows are designed without a metadata provider, and a text the
// dialect refuses stays asleep as written. Each row is written as loaded and
// again after every union part was marked changed (DialectKitComponent.h).

#include <gtest/gtest.h>

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"

namespace {

// Shapes every dialect with CROSS JOIN and derived tables reads alike.
const std::vector<TvtComponentCase> kJoinsAndUnions = {
    // A LEFT JOIN whose condition names two earlier sources keeps its place.
    {"SELECT t.a FROM t CROSS JOIN u LEFT JOIN v ON v.x = t.x AND v.y = u.y",
     "Select t.a From t Cross Join u Left Join v On v.x = t.x And v.y = u.y"},
    // Nothing moves across a RIGHT JOIN, nor after a LEFT JOIN that an
    // INNER JOIN after it depends on.
    {"SELECT t.a FROM t CROSS JOIN u RIGHT JOIN v ON v.x = t.x",
     "Select t.a From t Cross Join u Right Join v On v.x = t.x"},
    {"SELECT v.x FROM u CROSS JOIN v LEFT JOIN t ON t.a = v.a INNER JOIN w ON w.a = u.a AND w.b = t.b",
     "Select v.x From u Cross Join v Left Join t On t.a = v.a Inner Join w On w.a = u.a And w.b = t.b"},
    // A union's ORDER BY names its columns, not the derived table of a part.
    {"SELECT id FROM (SELECT id FROM t1) x UNION SELECT id FROM t2 ORDER BY id",
     "Select x.id From (Select id From t1) x Union Select id From t2 Order By id"},
    // A SELECT read without columns is written without them.
    {"SELECT FROM t WHERE a = 1", "Select From t Where a = 1"},
    // A control character is no empty statement.
    {"\x02", ""},
};

void Replace(std::string& text, const std::string& from, const std::string& to) {
    if (size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

// The dialect's spelling of the set operator and the outer joins.
std::vector<TvtComponentCase> Spelled(std::vector<TvtComponentCase> cases, const std::string& union_, bool outer) {
    for (TvtComponentCase& c : cases) {
        Replace(c.Written, " Union ", " " + union_ + " ");
        if (!outer) continue;
        Replace(c.Written, " Left Join ", " Left Outer Join ");
        Replace(c.Written, " Right Join ", " Right Outer Join ");
    }
    return cases;
}

void CheckWithShared(const std::string& className, const std::string& union_, std::vector<TvtComponentCase> own,
                     bool outer = false) {
    SCOPED_TRACE(className);
    std::unique_ptr<TvtBaseSyntaxProvider> provider = MakeDialect(className);
    ASSERT_TRUE(provider);
    std::vector<TvtComponentCase> cases = Spelled(kJoinsAndUnions, union_, outer);
    cases.insert(cases.end(), own.begin(), own.end());
    CheckComponentTable(*provider, cases);
}

TEST(ComponentShapes, SQLServer) {
    CheckWithShared("TvtMSSQLSyntaxProvider", "Union",
                    {{"SELECT 'Label' = a FROM t", "Select a As 'Label' From t"},
                     {"SELECT Label = a FROM t", "Select a As Label From t"},
                     {"SELECT [Label] = a + 1 FROM t", "Select a + 1 As Label From t"},
                     {"SELECT * FROM t (NOLOCK)", "Select * From t(NOLOCK)"},
                     {"SELECT * FROM dbo.fn_items(1, 'a') AS i", "Select * From dbo.fn_items(1, 'a') As i"},
                     {"SELECT * FROM OPENQUERY(remote, 'SELECT 1') q", "Select * From OpenQuery(remote, 'SELECT 1') q"},
                     {"Select a From", ""}});
}

TEST(ComponentShapes, MySQL) {
    CheckWithShared("TvtMYSQLSyntaxProvider", "UNION",
                    {{"SELECT name FROM t WHERE flag", "Select name From t Where flag"},
                     {"SELECT name FROM t WHERE INSTR(name, 'a')", "Select name From t Where Instr(name, 'a')"},
                     {"SELECT name FROM t WHERE NOT x", "Select name From t Where Not x"},
                     {"SELECT name FROM t WHERE x OR a = 1 AND NOT y", "Select name From t Where x Or a = 1 And Not y"},
                     // MySQL reads a union's ORDER BY as the last part's own.
                     {"SELECT id FROM t1 UNION SELECT id FROM (SELECT id FROM t2) x ORDER BY id",
                      "Select id From t1 UNION Select x.id From (Select id From t2) x Order By id"},
                     {"(SELECT id FROM customers ORDER BY id LIMIT 2) UNION (SELECT id FROM orders ORDER BY id DESC "
                      "LIMIT 2)",
                      "(Select id From customers Order By id Limit 2) UNION (Select id From orders Order By id Desc "
                      "Limit 2)"},
                     {"(SELECT id FROM customers ORDER BY id) UNION (SELECT id FROM orders)",
                      "(Select id From customers Order By id) UNION (Select id From orders)"}});
}

TEST(ComponentShapes, PostgreSQL) {
    CheckWithShared(
        "TvtPGSQLSyntaxProvider", "UNION",
        {{"SELECT a FROM t WHERE NOT f", "Select a From t Where Not f"},
         {"SELECT a FROM t WHERE (d, d) OVERLAPS (d, d + 1)", "Select a From t Where (d,d) Overlaps (d,d + 1)"},
         {"SELECT g FROM generate_series(1, 10, 3) g", "Select g From generate_series(1, 10, 3) g"}});
}

// PostgreSQL's SELECT without columns keeps none until a field is checked;
// unchecked again, the list is *, as for any list left without output.
TEST(ComponentShapes, PostgreSQLSelectWithoutColumns) {
    std::unique_ptr<TvtBaseSyntaxProvider> provider = MakeDialect("TvtPGSQLSyntaxProvider");
    ASSERT_TRUE(provider);
    TvtQueryBuilder qb;
    qb.SetSyntaxProvider(provider.get());
    qb.SetSQL("SELECT FROM t WHERE a = 1");
    EXPECT_EQ(qb.GetSQL(), "Select From t Where a = 1");
    TvtUnionSubQuery* part = qb.GetQuery().GetUnionSubQueries().at(0);
    TvtDatasource* t = part->GetDatasources().at(0);
    part->GetSelectList()->AddField(t, "b")->SetSelectedByUser(true);
    EXPECT_EQ(qb.GetSQL(), "Select t.b From t Where a = 1");
    part->GetSelectList()->RemoveField(t, "b");
    EXPECT_EQ(qb.GetSQL(), "Select * From t Where a = 1");
}

TEST(ComponentShapes, Oracle) {
    CheckWithShared("TvtOracleSyntaxProvider", "Union",
                    {{"SELECT * FROM TABLE(get_lines(10)) t", "Select * From Table(get_lines(10)) t"}});
}

TEST(ComponentShapes, DB2) {
    CheckWithShared(
        "TvtDB2SyntaxProvider", "UNION",
        {{"SELECT x = a + 1 FROM t", "Select a + 1 As x From t"},
         {"SELECT * FROM TABLE (myschema.tf(1, 'a')) AS f", "Select * From Table(myschema.tf(1, 'a')) As f"},
         {"SELECT * FROM (VALUES 1, 2, 3) AS v (n)", "Select * From (Values 1, 2, 3) As v(n)"}});
}

TEST(ComponentShapes, SQL92AndUniversal) {
    CheckWithShared("TvtSQL92SyntaxProvider", "UNION",
                    {{"SELECT n = name FROM customers", "Select name As n From customers"}});
    CheckWithShared("TvtUniversalSyntaxProvider", "UNION",
                    {{"SELECT n = name FROM customers", "Select name As n From customers"}}, true);
}

TEST(ComponentShapes, Access) {
    CheckWithShared("TvtMSAccessSyntaxProvider", "UNION",
                    {{"SELECT name FROM t WHERE InStr(name, 'a')", "Select name From t Where InStr(name, 'a')"},
                     {"SELECT name FROM t WHERE NOT active", "Select name From t Where Not active"}});
}

TEST(ComponentShapes, InterBaseAndFirebird) {
    std::unique_ptr<TvtBaseSyntaxProvider> ib = MakeDialect("TvtIBSyntaxProvider");
    ASSERT_TRUE(ib);
    CheckComponentTable(*ib,
                        {{"SELECT * FROM dept_budget('100') x", "Select * From dept_budget('100') x"}, {"\x02", ""}});
    auto fb = MakeDialect("TvtFirebirdSyntaxProvider");
    ASSERT_TRUE(fb);
    static_cast<TvtFirebirdSyntaxProvider&>(*fb).SetServerVersion(svFirebird2_5);
    CheckComponentTable(*fb, {{"SELECT id FROM (SELECT id FROM t1) x UNION SELECT id FROM t2 ORDER BY id",
                               "Select x.id From (Select id From t1) x UNION Select id From t2 Order By id"},
                              {"SELECT * FROM get_emp_proj(2)", "Select * From get_emp_proj(2)"}});
}

}  // namespace
