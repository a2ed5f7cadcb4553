// Golden tables of whole Access SELECT statements, select items, object names
// and FROM sources: the tree each text gives (the outline) and the text the
// fast builder writes, or where a text is refused.

#include <gtest/gtest.h>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"

namespace {

// The entry tells the golden table where parsing starts. An Accept row holds the input, the text
// written back and the outline; a Reject row holds the input, the offending token and its column,
// counted from 1: in "SELECT a b FROM t" the b is at 10. In an outline the parts of a name stand
// last first, so db.NewTable is "NewTable db", and "!" after a name marks one that was typed in
// brackets.
constexpr auto S = TvtParseEntry::SelectStatement;
// Reads a dotted name by itself. Its outline is a DatabaseObject, the same node that tables have
// inside a FROM clause.
constexpr auto N = TvtParseEntry::QualifiedName;
// Reads one item of a select list, with its alias if it has one. The rule that an alias needs AS
// holds here as it does in a whole statement.
constexpr auto It = TvtParseEntry::SelectItem;
// Reads one source with its alias and stops there. Joins belong to the FROM clause around it, so a
// join typed here is an error at the join word.
constexpr auto F = TvtParseEntry::FromSource;

// Select modes, TOP with a whole expression and PERCENT, INTO with '.' or
// '!', empty select lists and FROM clauses, aliases only after AS, UNION.
TEST(ACCESSStatements, QueryExpressionsAndClauses) {
    // Several words and signs are read by what follows them. In "SELECT DISTINCT FROM t" nothing
    // is left to select, so DISTINCT becomes a column; in "TOP 5 PERCENT FROM t" PERCENT does, and
    // the 5 counts rows. Both are written back in brackets. After "TOP 10" a "*" is the select
    // list and "-a" is the first item, not arithmetic, so a computed count needs brackets, as in
    // "TOP (5 + 5)".
    TvtMSAccessSyntaxProvider provider;
    // An error stands where reading really stops: in "SELECT a, FROM t" FROM passes as a column
    // after the comma, so t at column 16 is refused. One closing semicolon is taken and not
    // written back; a second is an error. INTO turns "!" into ".", while a column such as
    // Forms!Orders!Total keeps it. Asc is dropped as the default. ORDER BY belongs to the whole
    // statement, which is why it comes first in the outline and is refused inside a bracketed
    // union part.
    CheckGoldenTable(provider, {
        Accept("SELECT DISTINCTROW a FROM t", "Select DistinctRow a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinctRow SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT ALL a FROM t", "Select All a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t", "Select a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT TOP 10 PERCENT a FROM t ORDER BY a DESC", "Select Top 10 Percent a From t Order By a Desc", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(SubQueryTopPercent(Constant(10))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT TOP (5 + 5) a FROM t", "Select Top (5 + 5) a From t", "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(SubQueryTopRows(Brackets(OperatorBinary(Constant(5) + Constant(5))))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT TOP 10 * FROM t", "Select Top 10 * From t", "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(SubQueryTopRows(Constant(10))) SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT TOP 10 -a FROM t", "Select Top 10 -a From t", "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(SubQueryTopRows(Constant(10))) SelectItems(SelectItemExpression(OperatorPrefix(Column(ObjectColumn(a)) -))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT DISTINCT FROM t", "Select [DISTINCT] From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(DISTINCT)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a INTO NewTable FROM t", "Select a Into NewTable From t", "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(QualifiedName(NewTable)) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a INTO db!NewTable FROM t", "Select a Into db.NewTable From t", "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(QualifiedName(NewTable db)) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a INTO db.NewTable FROM t", "Select a Into db.NewTable From t", "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(QualifiedName(NewTable db)) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT", "Select", "SelectStatement(SubQuerySelectExpression(SelectItems))", S),
        Accept("SELECT FROM t", "Select From t", "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT * FROM", "Select * From", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause))", S),
        Reject("SELECT a, FROM t", "t", S, 16),
        Reject("SELECT a b FROM t", "b", S, 10),
        // A bracketed alias too only after AS, as Access reads it; the other
        // forms of the statement bench's SELECT read.
        Reject("select f(c1, 'lit''s') [Col 1] from t", "[Col 1]", S, 24),
        Accept("select distinct c0, f(c1, 'lit''s') as [Col 1] from [Order Details] od, t1 x where (a0 = 0 or not b0 is null) or a1 = 1 order by a1 desc, 2", "Select Distinct c0, f(c1, 'lit''s') As [Col 1] From [Order Details] od, t1 x Where (a0 = 0 Or Not b0 Is Null) Or a1 = 1 Order By a1 Desc, 2", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a1))) OrderByItem(Constant(2))) SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectItemExpression(Column(ObjectColumn(c0))) SelectItemExpression(AliasExpressionAlias(Col 1!) Function(QualifiedName(f) ExpressionsList(Column(ObjectColumn(c1)) Constant('lit''s'))))) FromClause(FromObject(AliasObjectAlias(od) DatabaseObject(Order Details!)) FromObject(AliasObjectAlias(x) DatabaseObject(t1))) Or(Brackets(Or(OperatorBinary(Column(ObjectColumn(a0)) = Constant(0)) Not(IsNull(Column(ObjectColumn(b0)))))) OperatorBinary(Column(ObjectColumn(a1)) = Constant(1)))))", S),
        Accept("SELECT a AS b FROM t", "Select a As b From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(b) Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a AS 'b' FROM t", "Select a As 'b' From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias('b') Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t UNION ALL SELECT b FROM u ORDER BY 1", "Select a From t UNION All Select b From u Order By 1", "SelectStatement(OrderByClause(OrderByItem(Constant(1))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Accept("SELECT a FROM t union SELECT b FROM u", "Select a From t union Select b From u", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Reject("(SELECT a FROM t ORDER BY a) UNION SELECT b FROM u", "ORDER", S, 18),
        Accept("SELECT t.* FROM t", "Select t.* From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(DatabaseObject(t))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t;", "Select a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a FROM t;;", ";", S, 17),
        Accept("SELECT TOP 5 PERCENT a INTO x FROM t WHERE b = 1 GROUP BY a HAVING Count(*) > 1 ORDER BY a", "Select Top 5 Percent a Into x From t Where b = 1 Group By a Having Count(*) > 1 Order By a", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(SubQueryTopPercent(Constant(5)) QualifiedName(x)) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(b)) = Constant(1)) GroupByList(Column(ObjectColumn(a))) OperatorBinary(Aggregate(QualifiedName(Count)) > Constant(1))))", S),
        Accept("SELECT Forms!Orders!Total AS T FROM t", "Select Forms!Orders!Total As T From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(T) Column(ObjectColumn(Total Orders Forms)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t WHERE a IN (SELECT b FROM u)", "Select a From t Where a In (Select b From u)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u))))))))", S),
        Accept("SELECT Count(*) AS n, Sum(o.total) AS [Total Amount] FROM orders AS o GROUP BY o.customer_id HAVING Sum(o.total) > 100", "Select Count(*) As n, Sum(o.total) As [Total Amount] From orders As o Group By o.[customer_id] Having Sum(o.total) > 100", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(n) Aggregate(QualifiedName(Count))) SelectItemExpression(AliasExpressionAlias(Total Amount!) Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(total o)))))) FromClause(FromObject(AliasObjectAlias(o) DatabaseObject(orders))) GroupByList(Column(ObjectColumn(customer_id o))) OperatorBinary(Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(total o)))) > Constant(100))))", S),
        Accept("SELECT a FROM t WHERE Exists (SELECT 1 FROM u WHERE u.id = t.id) AND NOT b IN (1, 2)", "Select a From t Where Exists(Select 1 From u Where u.id = t.id) And Not b In (1, 2)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) And(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(u))) OperatorBinary(Column(ObjectColumn(id u)) = Column(ObjectColumn(id t)))))) Not(InSet(Column(ObjectColumn(b)) ExpressionsList(Constant(1) Constant(2)))))))", S),
        Accept("SELECT a FROM t WHERE b Not Between #1/1/2020# And #12/31/2020#", "Select a From t Where b Not Between #1/1/2020# And #12/31/2020#", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) Between(Column(ObjectColumn(b)) Constant(#1/1/2020#) Constant(#12/31/2020#))))", S),
        Accept("SELECT a FROM t WHERE b = (SELECT Max(b) FROM t)", "Select a From t Where b = (Select Max(b) From t)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(b)) = Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate(QualifiedName(Max) ExpressionsList(Column(ObjectColumn(b)))))) FromClause(FromObject(DatabaseObject(t)))))))))", S),
        Accept("(SELECT a FROM t) UNION (SELECT b FROM u) ORDER BY 1", "(Select a From t) UNION (Select b From u) Order By 1", "SelectStatement(OrderByClause(OrderByItem(Constant(1))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u))))))", S),
        Accept("SELECT a FROM t ORDER BY a ASC, b DESC", "Select a From t Order By a, b Desc", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a))) OrderByItem(Column(ObjectColumn(b)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT [Order ID], Order_Date FROM [Order Details]", "Select [Order ID], [Order_Date] From [Order Details]", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(Order ID!))) SelectItemExpression(Column(ObjectColumn(Order_Date)))) FromClause(FromObject(DatabaseObject(Order Details!)))))", S),
        Reject("SELECT a FROM t UNION ALL", "EOF", S, 26),
        Accept("SELECT TOP 10 * FROM", "Select Top 10 * From", "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(SubQueryTopRows(Constant(10))) SelectItems(SelectItemAllColumns) FromClause))", S),
        Accept("SELECT TOP 5 PERCENT FROM t", "Select Top 5 [PERCENT] From t", "SelectStatement(SubQuerySelectExpression(TAccessSubQuerySelectExpressionExtender(SubQueryTopRows(Constant(5))) SelectItems(SelectItemExpression(Column(ObjectColumn(PERCENT)))) FromClause(FromObject(DatabaseObject(t)))))", S),
    });
}

// Joins nested before their ON and in brackets, as Access writes them; LEFT
// is the join kind unless AS makes it an alias; derived tables need one.
TEST(ACCESSStatements, FromSourcesAndJoins) {
    // The provider stands at its default, Jet 4, which the derived table in the first row needs.
    // WithVersion reads the same text as Jet 3, where the error is the inner SELECT at column 16,
    // right after the bracket. With Jet 4 a derived table without an alias fails at the end of the
    // text, where the alias was still awaited. In "(SELECT a FROM t) LEFT JOIN u" that need makes
    // LEFT the alias, and the bare JOIN left over is an inner one.
    TvtMSAccessSyntaxProvider provider;
    // After a table, LEFT followed by JOIN is the join kind, at the end of the text it is an
    // alias, and after AS it is an alias even before JOIN. In "a LEFT JOIN b INNER JOIN c ON b.x =
    // c.x ON a.y = b.y" the first ON closes the inner join and the second the left one. The tree
    // keeps b and c as a group, and the builder writes brackets around it. Joins that each have
    // their ON at once stay in one flat list, without a group.
    CheckGoldenTable(provider, {
        Accept("SELECT * FROM (SELECT a FROM t) AS x", "Select * From (Select a From t) As x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(x) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))))))", S),
        WithVersion(Reject("SELECT * FROM (SELECT a FROM t) AS x", "SELECT", S, 16), 3),
        Reject("SELECT * FROM (SELECT a FROM t)", "EOF", S, 32),
        Accept("SELECT * FROM t LEFT", "Select * From t LEFT", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(AliasObjectAlias(LEFT) DatabaseObject(t)))))", S),
        Accept("SELECT * FROM t RIGHT, u", "Select * From t RIGHT, u", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(AliasObjectAlias(RIGHT) DatabaseObject(t)) FromObject(DatabaseObject(u)))))", S),
        Accept("SELECT * FROM t LEFT OUTER JOIN u ON x = 1", "Select * From t Left Outer Join u On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(u)))))", S),
        Accept("SELECT * FROM (SELECT a FROM t) LEFT JOIN u ON x = 1", "Select * From (Select a From t) LEFT Inner Join u On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(LEFT) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(u)))))", S),
        Accept("SELECT * FROM (a INNER JOIN b ON a.id = b.id) INNER JOIN c ON b.id = c.id", "Select * From (a Inner Join b On a.id = b.id) Inner Join c On b.id = c.id", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromGroup(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(id a)) = Column(ObjectColumn(id b))) DatabaseObject(b))) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(id b)) = Column(ObjectColumn(id c))) DatabaseObject(c)))))", S),
        Accept("SELECT * FROM a LEFT JOIN b INNER JOIN c ON b.x = c.x ON a.y = b.y", "Select * From a Left Join (b Inner Join c On b.x = c.x) On a.y = b.y", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindLeft OperatorBinary(Column(ObjectColumn(y a)) = Column(ObjectColumn(y b))) FromObject(DatabaseObject(b)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x b)) = Column(ObjectColumn(x c))) DatabaseObject(c))))))", S),
        Accept("SELECT * FROM t LEFT JOIN u ON t.id = u.id", "Select * From t Left Join u On t.id = u.id", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(id t)) = Column(ObjectColumn(id u))) DatabaseObject(u)))))", S),
        Accept("SELECT * FROM t AS LEFT JOIN u ON t.id = u.id", "Select * From t As LEFT Inner Join u On t.id = u.id", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(AliasObjectAlias(LEFT) DatabaseObject(t)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(id t)) = Column(ObjectColumn(id u))) DatabaseObject(u)))))", S),
        Accept("SELECT * FROM a, b CROSS JOIN c", "Select * From a, b Cross Join c", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(DatabaseObject(b)) FromObject(JoinKindCross DatabaseObject(c)))))", S),
        Accept("SELECT * FROM f(1, 2) x", "Select * From f(1, 2) x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(x) DatabaseObject(f) ExpressionsList(Constant(1) Constant(2))))))", S),
        Accept("SELECT * FROM f() x", "Select * From f() x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(x) DatabaseObject(f) ExpressionsList))))", S),
        Accept("SELECT Orders.OrderID, [Order Details].ProductID FROM Orders INNER JOIN [Order Details] ON Orders.OrderID = [Order Details].OrderID WHERE (((Orders.ShipCity)=\"Berlin\") AND ((Orders.Freight) In (1,2)))", "Select Orders.OrderID, [Order Details].ProductID From Orders Inner Join [Order Details] On Orders.OrderID = [Order Details].OrderID Where (((Orders.ShipCity) = \"Berlin\") And ((Orders.Freight) In (1, 2)))", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(OrderID Orders))) SelectItemExpression(Column(ObjectColumn(ProductID Order Details!)))) FromClause(FromObject(DatabaseObject(Orders)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(OrderID Orders)) = Column(ObjectColumn(OrderID Order Details!))) DatabaseObject(Order Details!))) Brackets(And(Brackets(OperatorBinary(Brackets(Column(ObjectColumn(ShipCity Orders))) = Constant(\"Berlin\"))) Brackets(InSet(Brackets(Column(ObjectColumn(Freight Orders))) ExpressionsList(Constant(1) Constant(2))))))))", S),
        Accept("SELECT * FROM ((a INNER JOIN b ON a.x = b.x) LEFT JOIN c ON b.y = c.y) RIGHT OUTER JOIN d ON c.z = d.z", "Select * From ((a Inner Join b On a.x = b.x) Left Join c On b.y = c.y) Right Outer Join d On c.z = d.z", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromGroup(FromGroup(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b))) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(y b)) = Column(ObjectColumn(y c))) DatabaseObject(c))) FromObject(JoinKindRight OperatorBinary(Column(ObjectColumn(z c)) = Column(ObjectColumn(z d))) DatabaseObject(d)))))", S),
        Accept("SELECT * FROM a INNER JOIN b ON a.x = b.x INNER JOIN c ON b.y = c.y", "Select * From a Inner Join b On a.x = b.x Inner Join c On b.y = c.y", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(y b)) = Column(ObjectColumn(y c))) DatabaseObject(c)))))", S),
        Accept("SELECT * FROM a JOIN b ON a.x = b.x", "Select * From a Inner Join b On a.x = b.x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a FULL OUTER JOIN b ON a.x = b.x, c", "Select * From a Full Outer Join b On a.x = b.x, c", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindFull OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b)) FromObject(DatabaseObject(c)))))", S),
    });
}

// These rows start below the level of a statement. The entry has to use up the whole text, so a
// leftover word is refused and not ignored.
TEST(ACCESSStatements, SelectItemsNamesAndSources) {
    TvtMSAccessSyntaxProvider provider;
    // A name has at most four parts: the fifth is refused at the dot before it, at column 8 in
    // "a.b.c.d.e". "t.*" as an item names a table, so its outline holds a DatabaseObject and no
    // column. "a LEFT JOIN b" fails at LEFT, column 3, since the word is followed by JOIN and so
    // is no alias, and a single source cannot take a join.
    CheckGoldenTable(provider, {
        Accept("a.b.c.d", "a.b.c.d", "DatabaseObject(d c b a)", N),
        Reject("a.b.c.d.e", ".", N, 8),
        Reject("a LEFT JOIN b ON x = 1", "LEFT", F, 3),
        Accept("t AS x", "t As x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("t.*", "t.*", "SelectItemAllTableColumns(DatabaseObject(t))", It),
        Accept("a AS b", "a As b", "SelectItemExpression(AliasExpressionAlias(b) Column(ObjectColumn(a)))", It),
        Reject("a b", "b", It, 3),
    });
}

// Block comments do not nest; an unclosed one is the error at its start,
// never a shorter query.
TEST(ACCESSStatements, CommentsAreSkippedAndAnUnclosedOneRefused) {
    // Whole statements are used here because the danger is in the result: a condition lost with a
    // comment would still leave a valid query that returns more rows.
    TvtMSAccessSyntaxProvider provider;
    CheckGoldenTable(provider, {
        Reject("SELECT a FROM t WHERE x = 1 /* AND y = 2", "/* AND y = 2", S, 29),
        Accept("/* a /* b */ SELECT a FROM t WHERE a = 1", "Select a From t Where a = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", S),
        Accept("SELECT a FROM t /* a /* b */ WHERE a = 1", "Select a From t Where a = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", S),
    });
}

// Bad input is the SELECT error at the token no reading could take, with
// its line and column; never a crash, never a shorter query.
TEST(ACCESSStatements, BadInputIsTheSelectErrorAtTheOffendingToken) {
    // The exception is examined directly here, because the rows of the golden tables give a column
    // but no line.
    TvtMSAccessSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    const struct {
        const char* Text;
        const char* Token;
        int Line, Col;
    } cases[] = {
        {"SELECT a FROM t WHERE d = #1/2/2003", "#1/2/2003", 1, 27},
        {"SELECT a FROM t WHERE s = 'open", "'open", 1, 27},
        {"SELECT a FROM t WHERE s = \"open", "\"open", 1, 27},
        {"SELECT [open FROM t", "[open FROM t", 1, 8},
        {"SELECT a FROM t\nWHERE x = 1 /* AND y = 2", "/* AND y = 2", 2, 13},
        {"SELECT a.b.c.d.e.f FROM t", "FROM", 1, 20},
        {"SELECT a, FROM t", "t", 1, 16},
        {"SELECT a FROM t;;", ";", 1, 17},
        {"SELECT a b FROM t", "b", 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            // The returned tree is of no interest, since the call must not return. If it does, the
            // failure is noted under the traced text and the loop goes on with the next case.
            context.ParseSelectStatement(c.Text);
            ADD_FAILURE() << "accepted";
        } catch (const EvtSQLError& e) {
            // Token, line and column are checked apart, so an error raised at the right place with
            // the wrong token text is still noticed.
            EXPECT_EQ(e.TokenText, c.Token);
            EXPECT_EQ(e.Line, c.Line);
            EXPECT_EQ(e.Column, c.Col);
            // A search is used in place of a comparison, so the message may hold more than this
            // sentence. The full message is printed if the sentence is not in it.
            EXPECT_NE(e.Message().find("Invalid SELECT statement."), std::string::npos) << e.Message();
        }
    }
    // The entries that answer nil do so.
    EXPECT_FALSE(context.ParseSelectItem("a b"));
    // The five-part name and the item "a b" are Reject rows further up as well. Through these
    // calls the same bad text gives null and no EvtSQLError, so a caller has to test the result
    // before using it.
    EXPECT_FALSE(context.ParseQualifiedName("a.b.c.d.e"));
    // An unclosed string inside a condition takes the same way: the answer is null and not a
    // condition cut off before the string.
    EXPECT_FALSE(context.ParseConditionExpression("a = 'open", true, 0));
}

// While the provider forbids INTO, no INTO clause is read; the error names it.
TEST(ACCESSStatements, IntoIsRefusedWhileDenied) {
    TvtMSAccessSyntaxProvider provider;
    // The setting must be made before any text is parsed, because it is the parser that turns INTO
    // away.
    provider.SetDenyIntoClause(true);
    // Both bad rows fail at INTO itself, column 10, and not at the target name behind it, so the
    // form of the name makes no difference. The last row shows that a SELECT without INTO is read
    // as before; it gives no outline.
    CheckGoldenTable(provider, {
        Reject("SELECT a INTO b FROM t", "INTO", S, 10),
        Reject("SELECT a INTO db!b FROM t", "INTO", S, 10),
        Accept("SELECT a FROM t", "Select a From t", "", S),
    });
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    try {
        context.ParseSelectStatement("SELECT a\nINTO b FROM t");
        ADD_FAILURE() << "accepted";
    } catch (const EvtSQLError& e) {
        EXPECT_EQ(e.Line, 2);
        EXPECT_EQ(e.Column, 1);
        EXPECT_EQ(e.TokenText, "INTO");
    }
}

// The set operator of each member after the first is the word as typed.
TEST(ACCESSStatements, UnionMembersKeepTheirOperator) {
    TvtMSAccessSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    // The operators differ in case and only one has ALL, so a word put in a standard spelling, or
    // an ALL carried over to the next member, would show.
    auto tree = context.ParseSelectStatement("SELECT a FROM t union all SELECT b FROM u UNION SELECT c FROM v");
    auto* st = dynamic_cast<TSQLSelectStatement*>(tree.get());
    ASSERT_TRUE(st);
    // The three SELECTs are members of one statement, side by side in the order of the text and
    // not nested in pairs. The ASSERT guards the loop below, which asks for members 0 to 2.
    ASSERT_EQ(st->GetMemberCount(), 3);
    // An operator is kept with the member that follows it. The first member has none in the text
    // and holds "Union" without ALL. ALL is a flag apart from the word, so "union all" is stored
    // as "union" and true. This is also why the statement table writes "UNION ALL" back as "UNION
    // All": the word is kept as typed, and All comes from the builder.
    const std::pair<const char*, bool> want[] = {{"Union", false}, {"union", true}, {"UNION", false}};
    for (int i = 0; i < 3; ++i) {
        // The index is printed with a failure, as the values alone would not tell which member was
        // wrong.
        EXPECT_EQ(st->GetMember(i)->SetOperator, want[i].first) << i;
        EXPECT_EQ(st->GetMember(i)->All, want[i].second) << i;
    }
}

}  // namespace
