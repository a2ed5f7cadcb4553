// The universal grammar's statement level: set operators, ORDER BY, the
// query specification, select items and aliases, names, FROM sources and
// joins, as golden rows; and the plain statements of the SQL-92 dialect's
// cross-dialect table, read to the trees SQL-92 and SQL Server read.

#include <gtest/gtest.h>

#include <cctype>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/sql92/SQL92CrossDialect.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

namespace {

constexpr auto S = TvtParseEntry::SelectStatement;
constexpr auto T = TvtParseEntry::SelectItem;
constexpr auto F = TvtParseEntry::FromSource;
constexpr auto N = TvtParseEntry::QualifiedName;

TEST(UniversalStatement, QueriesAndSetOperators) {
    TvtUniversalSyntaxProvider provider;
    CheckGoldenTable(provider, {
        Accept("SELECT a FROM t ORDER BY a DESC;", "Select a From t Order By a Desc", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT", "Select", "SelectStatement(SubQuerySelectExpression(SelectItems))", S),
        Accept("SELECT FROM t", "Select From t", "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM", "Select a From", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause))", S),
        Accept("SELECT DISTINCT a FROM t", "Select Distinct a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT ALL a FROM t", "Select All a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t UNION ALL SELECT b FROM u Except SELECT c FROM v", "Select a From t UNION All Select b From u Except Select c From v", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(c)))) FromClause(FromObject(DatabaseObject(v)))))", S),
        Accept("(SELECT a FROM t) UNION SELECT b FROM u", "(Select a From t) UNION Select b From u", "SelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Accept("SELECT a FROM t UNION ALL (SELECT b FROM u)", "Select a From t UNION All (Select b From u)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u))))))", S),
        Accept("SELECT a FROM t UNION SELECT b FROM u ORDER BY a", "Select a From t UNION Select b From u Order By a", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        // A bracketed query term takes no ORDER BY; a sub-query does.
        Reject("(SELECT a FROM t ORDER BY a) UNION SELECT b FROM u", "ORDER", S, 18),
        Accept("SELECT * FROM (SELECT x FROM t ORDER BY x) q", "Select * From (Select x From t Order By x) q", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(q) SubSelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(x)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t)))))))))", S),
        Accept("SELECT a FROM t WHERE a IN (SELECT b FROM u ORDER BY b)", "Select a From t Where a In (Select b From u Order By b)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(b)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u))))))))", S),
        Accept("SELECT a FROM t WHERE x = @p AND y = :q AND z = ?", "Select a From t Where x = @p And y = :q And z = ?", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) And(OperatorBinary(Column(ObjectColumn(x)) = Parameter(@ p)) OperatorBinary(Column(ObjectColumn(y)) = Parameter(: q)) OperatorBinary(Column(ObjectColumn(z)) = Parameter(?)))))", S),
        Reject("SELECT a FROM t UNION ALL ALL SELECT b FROM u", "ALL", S, 27),
        Reject("SELECT TOP 5 a FROM t", "5", S, 12),
        Reject("SELECT a FROM t LIMIT 5", "5", S, 23),
        // Block comments do not nest; what breaks off is bad input where it starts.
        Accept("SELECT a FROM t /* a /* b */ WHERE a = 1", "Select a From t Where a = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", S),
        Reject("SELECT a FROM t /* open", "/* open", S, 17),
        Reject("SELECT 'open FROM t", "'open FROM t", S, 8),
        Reject("SELECT [open FROM t", "[open FROM t", S, 8),
        Reject("SELECT `open FROM t", "`open FROM t", S, 8),
        Reject("SELECT \"open FROM t", "\"open FROM t", S, 8),
    });
}

TEST(UniversalStatement, SelectItemsAndAliases) {
    TvtUniversalSyntaxProvider provider;
    CheckGoldenTable(provider, {
        Accept("SELECT t.* FROM t", "Select t.* From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(DatabaseObject(t))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT s.t.* FROM s.t", "Select s.t.* From s.t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(DatabaseObject(t s))) FromClause(FromObject(DatabaseObject(t s)))))", S),
        Accept("SELECT total = a + b FROM t", "Select total = a + b From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasEqualsExpression(total) OperatorBinary(Column(ObjectColumn(a)) + Column(ObjectColumn(b))))) FromClause(FromObject(DatabaseObject(t)))))", S),
        // AS is written before every select-list alias.
        Accept("SELECT a + b 'Total' FROM t", "Select a + b As 'Total' From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias('Total') OperatorBinary(Column(ObjectColumn(a)) + Column(ObjectColumn(b))))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a + b AS total FROM t", "Select a + b As total From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(total) OperatorBinary(Column(ObjectColumn(a)) + Column(ObjectColumn(b))))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT count FROM t", "Select count From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(count)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        // Each quoted form whatever the server; written in the current
        // descriptor's quotes where a name needs them.
        Accept("SELECT `order`.`id`, [x y], \"z\" FROM `order`", "Select [order].id, [x y], z From [order]", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(id! order!))) SelectItemExpression(Column(ObjectColumn(x y!))) SelectItemExpression(Column(ObjectColumn(z!)))) FromClause(FromObject(DatabaseObject(order!)))))", S),
        Accept("SELECT a || b AS ab FROM t WHERE f(a = 1) = 1", "Select a || b As ab From t Where f(a = 1) = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(ab) OperatorBinary(Column(ObjectColumn(a)) || Column(ObjectColumn(b))))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Function(QualifiedName(f) ExpressionsList(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)))) = Constant(1))))", S),
        Accept("*", "*", "SelectItemAllColumns", T),
        Accept("t.*", "t.*", "SelectItemAllTableColumns(DatabaseObject(t))", T),
        Accept("a AS b", "a As b", "SelectItemExpression(AliasExpressionAlias(b) Column(ObjectColumn(a)))", T),
        Accept("x = 1", "x = 1", "SelectItemExpression(AliasEqualsExpression(x) Constant(1))", T),
        Reject("a, b", ",", T, 2),
        Accept("a.b.c.d", "a.b.c.d", "DatabaseObject(d c b a)", N),
        Reject("a.b.c.d.e", ".", N, 8),
    });
}

TEST(UniversalStatement, FromSourcesAndJoins) {
    TvtUniversalSyntaxProvider provider;
    CheckGoldenTable(provider, {
        // A bare JOIN is the INNER JOIN, written so.
        Accept("SELECT * FROM a JOIN b ON a.x = b.x", "Select * From a Inner Join b On a.x = b.x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a INNER JOIN b ON a.x = b.x", "Select * From a Inner Join b On a.x = b.x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b)))))", S),
        // OUTER is written in every outer join.
        Accept("SELECT * FROM a LEFT OUTER JOIN b ON a.x = b.x", "Select * From a Left Outer Join b On a.x = b.x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b)))))", S),
        Accept("SELECT a FROM t x LEFT JOIN u y ON x.a = y.a RIGHT OUTER JOIN v ON v.a = y.a FULL JOIN w ON 1 = 1", "Select a From t x Left Outer Join u y On x.a = y.a Right Outer Join v On v.a = y.a Full Outer Join w On 1 = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(AliasObjectAlias(x) DatabaseObject(t)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(a x)) = Column(ObjectColumn(a y))) AliasObjectAlias(y) DatabaseObject(u)) FromObject(JoinKindRight OperatorBinary(Column(ObjectColumn(a v)) = Column(ObjectColumn(a y))) DatabaseObject(v)) FromObject(JoinKindFull OperatorBinary(Constant(1) = Constant(1)) DatabaseObject(w)))))", S),
        Accept("SELECT * FROM a, b CROSS JOIN c", "Select * From a, b Cross Join c", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(DatabaseObject(b)) FromObject(JoinKindCross DatabaseObject(c)))))", S),
        Accept("SELECT * FROM a JOIN b JOIN c ON b.x = c.x ON a.y = b.y", "Select * From a Inner Join (b Inner Join c On b.x = c.x) On a.y = b.y", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner OperatorBinary(Column(ObjectColumn(y a)) = Column(ObjectColumn(y b))) FromObject(DatabaseObject(b)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x b)) = Column(ObjectColumn(x c))) DatabaseObject(c))))))", S),
        Accept("SELECT * FROM a JOIN b, c ON a.x = c.x", "Select * From a Inner Join (b, c) On a.x = c.x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x c))) FromObject(DatabaseObject(b)) FromObject(DatabaseObject(c))))))", S),
        Reject("SELECT * FROM a JOIN b JOIN c ON x = 1", "EOF", S, 39),
        Reject("SELECT * FROM (SELECT x FROM t)", "EOF", S, 32),
        Accept("SELECT * FROM (SELECT x FROM t) q", "Select * From (Select x From t) q", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(q) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t)))))))))", S),
        Accept("SELECT * FROM (a JOIN b ON a.x = b.x)", "Select * From (a Inner Join b On a.x = b.x)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromGroup(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b))))))", S),
        Accept("SELECT * FROM dbo.f(1, 2) AS r", "Select * From dbo.f(1, 2) As r", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(r) DatabaseObject(f dbo) ExpressionsList(Constant(1) Constant(2))))))", S),
        Reject("SELECT * FROM a.b.c.d.e", ".", S, 22),
        Accept("t AS x", "t As x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Reject("t JOIN u ON t.a = u.a", "JOIN", F, 3),
    });
}

std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return s;
}

TEST(UniversalStatement, PlainStatementsReadAsSQL92AndSQLServerReadThem) {
    TvtUniversalSyntaxProvider universal;
    TvtSQL92SyntaxProvider sql92;
    TvtMSSQLSyntaxProvider mssql;
    TvtGoldenParser pu(universal), p92(sql92), pms(mssql);
    for (const TvtCrossDialectCase& c : SQL92CrossDialectCases()) {
        SCOPED_TRACE(c.Input);
        TvtGoldenCase g;
        g.Entry = S;
        g.Input = c.Input;
        TvtGoldenResult u = pu.Parse(g), a = p92.Parse(g), b = pms.Parse(g);
        ASSERT_TRUE(u.Tree) << "the universal dialect refuses it at " << u.ErrorToken.Text;
        ASSERT_TRUE(a.Tree && b.Tree);
        EXPECT_EQ(Lower(TreeShape(*u.Tree)), Lower(TreeShape(*a.Tree)));
        EXPECT_EQ(Lower(TreeShape(*u.Tree)), Lower(TreeShape(*b.Tree)));
        EXPECT_EQ(pu.WriteFast(*u.Tree), *c.UniversalText ? c.UniversalText : c.SQL92Text);
    }
}

}  // namespace
