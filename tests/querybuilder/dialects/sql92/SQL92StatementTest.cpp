// The SQL-92 grammar's statement level: set operators, ORDER BY,
// sub-selects, the query specification, select items and aliases, qualified
// names, FROM sources and joins, comments and END-EXEC.

#include <gtest/gtest.h>

#include <cctype>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/sql92/SQL92CrossDialect.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

namespace {

// Runs SQL-92 text through the parser and checks both what comes back and what is refused. In the
// three tables an Accept row holds the input, the text written back from its tree and the tree's
// shape, and a Reject row holds the token at which reading stops and its position, counted from 1.
// The last constant on a row picks the grammar rule that reading starts from. The final test
// leaves the tables and reads shared statements with the SQL-92 and SQL Server dialects side by
// side, comparing their trees with each other and their texts with the expected ones.
constexpr auto S = TvtParseEntry::SelectStatement;
// Reads a single select item that has to use up the whole input: "a, b" is refused at the comma,
// position 2, though a full SELECT takes the same list.
constexpr auto T = TvtParseEntry::SelectItem;
// Reads one source with its alias and no join after it. "t x JOIN u ON c = 1" therefore stops at
// JOIN, position 5, because joins belong to the FROM clause around the source.
constexpr auto F = TvtParseEntry::FromSource;
// A name of at most four parts: "a.b.c.d" is read, and a fifth part is refused at the dot before
// it, position 8. The same limit inside "SELECT * FROM a.b.c.d.e" shows at 22, the 14 characters
// before the name being added.
constexpr auto N = TvtParseEntry::QualifiedName;

// Set operators keep the case they were written in; block comments do not
// nest, so the first */ ends one and what follows is read.
TEST(SQL92Statement, Statements) {
    TvtSQL92SyntaxProvider provider;
    // Text and shape cover for each other here. The shape leaves out the set operator and the sort
    // direction, so UNION against except, or Desc on b, is checked by the written text alone; ASC
    // is the default and is dropped from it. One closing semicolon is read and not written back,
    // while a second is refused at 17. ORDER BY ends the whole union, so a UNION after it is
    // refused at 28. TOP passes as a column name, which is why the error falls on the 5. An
    // unclosed comment or string is reported whole, from its opening mark.
    CheckGoldenTable(provider, {
        Accept("SELECT FROM t", "Select From t", "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM", "Select a From", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause))", S),
        Accept("SELECT 1", "Select 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))", S),
        Accept("SELECT a FROM t;", "Select a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a FROM t;;", ";", S, 17),
        Accept("SELECT a FROM t UNION SELECT b FROM u except SELECT c FROM v Intersect SELECT d FROM w", "Select a From t UNION Select b From u except Select c From v Intersect Select d From w", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(c)))) FromClause(FromObject(DatabaseObject(v)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(d)))) FromClause(FromObject(DatabaseObject(w)))))", S),
        Accept("(SELECT a FROM t) UNION ALL SELECT b FROM u", "(Select a From t) UNION All Select b From u", "SelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Accept("SELECT a FROM t UNION (SELECT b FROM u EXCEPT ALL SELECT c FROM v)", "Select a From t UNION (Select b From u EXCEPT All Select c From v)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(c)))) FromClause(FromObject(DatabaseObject(v))))))", S),
        Accept("SELECT DISTINCT a, count(*) FROM t WHERE b > 1 GROUP BY a HAVING count(*) > 1 ORDER BY 2 DESC", "Select Distinct a, count(*) From t Where b > 1 Group By a Having count(*) > 1 Order By 2 Desc", "SelectStatement(OrderByClause(OrderByItem(Constant(2))) SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectItemExpression(Column(ObjectColumn(a))) SelectItemExpression(Aggregate(QualifiedName(count)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(b)) > Constant(1)) GroupByList(Column(ObjectColumn(a))) OperatorBinary(Aggregate(QualifiedName(count)) > Constant(1))))", S),
        Accept("SELECT ALL a FROM t", "Select All a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t ORDER BY a ASC, b DESC, c", "Select a From t Order By a, b Desc, c", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a))) OrderByItem(Column(ObjectColumn(b))) OrderByItem(Column(ObjectColumn(c)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t WHERE a IN (SELECT b FROM u UNION SELECT c FROM v ORDER BY 1)", "Select a From t Where a In (Select b From u UNION Select c From v Order By 1)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(OrderByClause(OrderByItem(Constant(1))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(c)))) FromClause(FromObject(DatabaseObject(v))))))))", S),
        Accept("SELECT (SELECT max(b) FROM u WHERE u.a = t.a) AS m FROM t", "Select (Select Max(b) From u Where u.a = t.a) As m From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(m) Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate(QualifiedName(Max) ExpressionsList(Column(ObjectColumn(b)))))) FromClause(FromObject(DatabaseObject(u))) OperatorBinary(Column(ObjectColumn(a u)) = Column(ObjectColumn(a t)))))))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t WHERE EXISTS (SELECT 1 FROM u) AND NOT a IN (1, 2)", "Select a From t Where Exists(Select 1 From u) And Not a In (1, 2)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) And(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(u)))))) Not(InSet(Column(ObjectColumn(a)) ExpressionsList(Constant(1) Constant(2)))))))", S),
        Accept("SELECT a FROM t /* a /* b */ WHERE a = 1", "Select a From t Where a = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", S),
        Accept("SELECT a -- the column\nFROM t", "Select a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a FROM t END-EXEC", "END-EXEC", S, 17),
        Reject("SELECT a FROM t /* open", "/* open", S, 17),
        Reject("SELECT 'open FROM t", "'open FROM t", S, 8),
        Reject("SELECT a FROM t end-x", "end-", S, 17),
        Reject("SELECT a FROM t end--x", "end-", S, 17),
        Reject("SELECT a FROM t WHERE a = 1 GROUP BY a HAVING a > 1 WHERE b = 2", "WHERE", S, 53),
        Reject("SELECT a FROM t ORDER BY a UNION SELECT b FROM u", "UNION", S, 28),
        Reject("SELECT TOP 5 a FROM t", "5", S, 12),
        Reject("SELECT a FROM t UNION CORRESPONDING SELECT a FROM u", "CORRESPONDING", S, 23),
        Reject("SELECT a FROM t GROUP BY a WITH ROLLUP", "WITH", S, 28),
        Reject("WITH x AS (SELECT 1) SELECT * FROM x", "WITH", S, 1),
        Reject("SELECT a INTO b FROM t", "INTO", S, 10),
    });
}

// In the shapes a qualified name is listed from its last part outwards: s.t.* gives
// DatabaseObject(t s). An exclamation mark follows a part that was written in double quotes, as in
// year!, whereas an alias given as a string keeps its single quotes, as in 'z'. An alias comes
// before the expression it names, wherever it stood in the text.
TEST(SQL92Statement, SelectItems) {
    TvtSQL92SyntaxProvider provider;
    // A dot and star written together form one token, so "t . *" is refused at the star and
    // "a.b.c.d.e.*" at ".*", position 10: five parts can name a column, but the object before a
    // star has at most four. The function names count and sum still serve as columns when no
    // parenthesis follows, while year is reserved and has to be quoted. After AS an alias is
    // required, so FROM is refused there. An alias may also come first, with an equals sign, and
    // is written back in that form.
    CheckGoldenTable(provider, {
        Accept("SELECT t.*, s.t.* FROM t", "Select t.*, s.t.* From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(DatabaseObject(t)) SelectItemAllTableColumns(DatabaseObject(t s))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT t . * FROM t", "*", S, 12),
        Accept("SELECT x = a + 1 FROM t", "Select x = a + 1 From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasEqualsExpression(x) OperatorBinary(Column(ObjectColumn(a)) + Constant(1)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT 'x' = a FROM t", "Select 'x' = a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasEqualsExpression('x') Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a + 1 x, a + 1 AS y, a + 1 'z', a AS \"w w\" FROM t", "Select a + 1 x, a + 1 As y, a + 1 'z', a As \"w w\" From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(x) OperatorBinary(Column(ObjectColumn(a)) + Constant(1))) SelectItemExpression(AliasExpressionAlias(y) OperatorBinary(Column(ObjectColumn(a)) + Constant(1))) SelectItemExpression(AliasExpressionAlias('z') OperatorBinary(Column(ObjectColumn(a)) + Constant(1))) SelectItemExpression(AliasExpressionAlias(w w!) Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT count, sum FROM t", "Select count, sum From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(count))) SelectItemExpression(Column(ObjectColumn(sum)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT year FROM t", "year", S, 8),
        Accept("SELECT \"year\" FROM t", "Select \"year\" From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(year!)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a AS FROM t", "FROM", S, 13),
        Accept("a AS b", "a As b", "SelectItemExpression(AliasExpressionAlias(b) Column(ObjectColumn(a)))", T),
        Accept("*", "*", "SelectItemAllColumns", T),
        Accept("t.*", "t.*", "SelectItemAllTableColumns(DatabaseObject(t))", T),
        Accept("a.b.c.d.*", "a.b.c.d.*", "SelectItemAllTableColumns(DatabaseObject(d c b a))", T),
        Reject("a.b.c.d.e.*", ".*", T, 10),
        Reject("a, b", ",", T, 2),
    });
}

// A bare JOIN is an inner join written with INNER; the joins nested before
// an ON are the joined source's own.
TEST(SQL92Statement, FromSourcesAndJoins) {
    TvtSQL92SyntaxProvider provider;
    // A FROM clause is a flat list in which a joined source carries its own join kind and
    // condition; a source after a comma has neither. In "a JOIN b JOIN c ON x = 1 ON y = 2" the
    // first ON closes the inner join, so b and c become a FromGroup, written in parentheses, and y
    // = 2 joins that group to a. With one ON too few the input ends early, at 39, one past its 38
    // characters. CROSS takes no ON. LEFT and LEFT OUTER share JoinKindLeft, so just the text
    // tells them apart. A sub-select needs an alias; a parenthesised join refuses one.
    CheckGoldenTable(provider, {
        Reject("SELECT * FROM (SELECT a FROM t)", "EOF", S, 32),
        Accept("SELECT * FROM (SELECT a FROM t) x", "Select * From (Select a From t) x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(x) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))))))", S),
        Accept("SELECT * FROM (SELECT a FROM t) AS x", "Select * From (Select a From t) As x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(x) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))))))", S),
        Accept("SELECT * FROM (a JOIN b ON c = d)", "Select * From (a Inner Join b On c = d)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromGroup(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(c)) = Column(ObjectColumn(d))) DatabaseObject(b))))))", S),
        Reject("SELECT * FROM (a) x", "x", S, 19),
        Accept("SELECT * FROM t1, t2 JOIN t3 ON c = 1", "Select * From t1, t2 Inner Join t3 On c = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t1)) FromObject(DatabaseObject(t2)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(c)) = Constant(1)) DatabaseObject(t3)))))", S),
        Accept("SELECT * FROM a JOIN b ON x = 1", "Select * From a Inner Join b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a INNER JOIN b ON x = 1", "Select * From a Inner Join b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a LEFT JOIN b ON x = 1", "Select * From a Left Join b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a LEFT OUTER JOIN b ON x = 1", "Select * From a Left Outer Join b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a right outer JOIN b ON x = 1 FULL JOIN c ON y = 2", "Select * From a Right Outer Join b On x = 1 Full Join c On y = 2", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindRight OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)) FromObject(JoinKindFull OperatorBinary(Column(ObjectColumn(y)) = Constant(2)) DatabaseObject(c)))))", S),
        Reject("SELECT * FROM a OUTER JOIN b ON x = 1", "OUTER", S, 17),
        Accept("SELECT * FROM a CROSS JOIN b", "Select * From a Cross Join b", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindCross DatabaseObject(b)))))", S),
        Reject("SELECT * FROM a CROSS JOIN b ON x = 1", "ON", S, 30),
        Accept("SELECT * FROM a JOIN b CROSS JOIN c ON x = 1", "Select * From a Inner Join (b Cross Join c) On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) FromObject(DatabaseObject(b)) FromObject(JoinKindCross DatabaseObject(c))))))", S),
        Accept("SELECT * FROM a JOIN b JOIN c ON x = 1 ON y = 2", "Select * From a Inner Join (b Inner Join c On x = 1) On y = 2", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner OperatorBinary(Column(ObjectColumn(y)) = Constant(2)) FromObject(DatabaseObject(b)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(c))))))", S),
        Reject("SELECT * FROM a JOIN b JOIN c ON x = 1", "EOF", S, 39),
        Accept("SELECT * FROM f() x", "Select * From f() x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(x) DatabaseObject(f)))))", S),
        Accept("SELECT * FROM f(1, 2) AS x", "Select * From f(1, 2) As x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(x) DatabaseObject(f) ExpressionsList(Constant(1) Constant(2))))))", S),
        Accept("SELECT * FROM a.b.c.d", "Select * From a.b.c.d", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(d c b a)))))", S),
        Reject("SELECT * FROM a.b.c.d.e", ".", S, 22),
        Reject("SELECT * FROM a NATURAL JOIN b", "NATURAL", S, 17),
        Reject("SELECT * FROM a JOIN b USING (c)", "USING", S, 24),
        Accept("t x", "t x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("t AS x", "t As x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Reject("t x JOIN u ON c = 1", "JOIN", F, 5),
        Accept("(SELECT 1) q", "(Select 1) q", "FromQuery(AliasObjectAlias(q) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", F),
        Accept("a.b.c.d", "a.b.c.d", "DatabaseObject(d c b a)", N),
        Reject("a.b.c.d.e", ".", N, 8),
        Accept("\"x y\".z", "\"x y\".z", "DatabaseObject(z x y!)", N),
    });
}

// Folds letter case so that two tree shapes can be compared when the dialects spell a word
// differently, as SQL-92 turns max into Max in its tree. The argument is a copy, changed in place
// and returned, so the caller's string stays as it was.
std::string Lower(std::string s) {
    // tolower is defined for EOF and the values of unsigned char, and a plain char may be
    // negative: the byte 0xC3 would go in as -61 where char is signed. The inner cast makes it
    // 195. In the C locale such bytes come back unchanged, so UTF-8 text survives the folding.
    for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Guards the ground the two dialects share: a change to either grammar that makes one of these
// statements read differently, or be refused, fails here even if that dialect's own tables still
// pass.
TEST(SQL92Statement, PlainStatementsReadAsSQLServerReadsThem) {
    TvtSQL92SyntaxProvider sql92;
    TvtMSSQLSyntaxProvider mssql;
    // One parser per dialect serves the whole loop, so each statement after the first is read by a
    // parser that has already read others.
    TvtGoldenParser p92(sql92), pms(mssql);
    for (const TvtCrossDialectCase& c : SQL92CrossDialectCases()) {
        SCOPED_TRACE(c.Input);
        // Just the entry and the input are filled in. The expected results are not put in this
        // case, since the checks below take them from the other dialect's tree and from c.
        TvtGoldenCase g;
        g.Entry = S;
        g.Input = c.Input;
        TvtGoldenResult a = p92.Parse(g), b = pms.Parse(g);
        // These two are ASSERT because the trees are dereferenced below, and a refused statement
        // has none. A failure leaves the test function, so the statements after it are not tried;
        // the EXPECT checks further down let the loop go on.
        ASSERT_TRUE(a.Tree) << "SQL-92 refuses it at " << a.ErrorToken.Text;
        ASSERT_TRUE(b.Tree) << "SQL Server refuses it at " << b.ErrorToken.Text;
        // Equal shapes do not prove equal meaning, as a lost Desc or a changed set operator would
        // not show in them. The two text checks that follow cover that.
        EXPECT_EQ(Lower(TreeShape(*a.Tree)), Lower(TreeShape(*b.Tree)));
        EXPECT_EQ(p92.WriteFast(*a.Tree), c.SQL92Text);
        // An empty MSSQLText means that SQL Server writes the same text as SQL-92, so a row spells
        // it out just where the two differ. The test reads the first character, so the field has
        // to point at a string even when there is nothing to say.
        EXPECT_EQ(pms.WriteFast(*b.Tree), *c.MSSQLText ? c.MSSQLText : c.SQL92Text);
    }
}

}  // namespace
