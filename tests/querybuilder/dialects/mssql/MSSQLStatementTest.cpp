// Golden tables of whole SELECT statements, select items, object names and
// FROM sources: the tree each text gives (rows with an outline check the
// shape) and the text the fast builder writes, or where a text is refused.

#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

// Short names for the grammar entry through which a row is read. The entry matters as much as the
// text: a JOIN b ON x = 1 is fine after FROM in a SelectStatement, but F refuses it at JOIN.
constexpr auto S = TvtParseEntry::SelectStatement;
constexpr auto N = TvtParseEntry::QualifiedName;
// As a select item, x = a + 1 gives the value a + 1 the alias x; it is not a comparison.
constexpr auto It = TvtParseEntry::SelectItem;
constexpr auto F = TvtParseEntry::FromSource;
// Used for rows that give a truth value, such as Exists or In; the entry after it is for rows that
// give a value, such as (Select Max(x) From t) + 1.
constexpr auto C = TvtParseEntry::Condition;
constexpr auto E = TvtParseEntry::Expression;

// An Accept row holds the input, the text written back, the outline and the entry. A Reject row
// holds the input, the token at which reading must stop, the entry and in some rows the column,
// counted from 1: SELECT * FROM has 13 characters, so its end token is refused at 14. Naming the
// token makes a row fail when the text is refused for another reason than the intended one, for
// instance when UNION ALL with nothing behind it stops before the end.
TEST(MSSQLStatements, QueryExpressionsAndTrailingClauses) {
    // The outline does not show everything. Union and Except give the same shape, and Desc, Group
    // By All and With Rollup appear only in the written text, so text and outline have to be
    // checked together. Words that change nothing are dropped in writing: ASC, because ascending
    // is the default, and the semicolon and GO words after the statement. One semicolon may come
    // before them; a second one, or one after GO, is refused.
    TvtMSSQLSyntaxProvider provider;
    // The rows fix the order of the clauses. ORDER BY belongs to the whole statement, so no UNION
    // may follow it; COMPUTE comes after ORDER BY, and FOR comes before OPTION. Inside FOR XML,
    // XMLDATA has to stand before ELEMENTS. A TOP count without brackets is a single constant: in
    // TOP 10 -1 the count is 10 and -1 is the first item. EXCEPT depends on the version: parser
    // number 9 reads it, 8 refuses it at the word itself.
    CheckGoldenTable(provider, {
        Accept("SELECT a FROM t UNION ALL SELECT b FROM u", "Select a From t Union All Select b From u", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        WithVersion(Accept("SELECT a FROM t EXCEPT SELECT a FROM u", "Select a From t Except Select a From u", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(u)))))", S), 9),
        WithVersion(Reject("SELECT a FROM t EXCEPT SELECT a FROM u", "EXCEPT", S), 8),
        WithVersion(Reject("SELECT a FROM t INTERSECT SELECT a FROM u", "INTERSECT", S), 7),
        Accept("(SELECT a FROM t) UNION SELECT b FROM u ORDER BY 1", "(Select a From t) Union Select b From u Order By 1", "SelectStatement(OrderByClause(OrderByItem(Constant(1))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Accept("((SELECT a FROM t) UNION (SELECT b FROM u)) UNION ALL SELECT c FROM v", "((Select a From t) Union (Select b From u)) Union All Select c From v", "SelectStatement(SubQueryExpressions(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(c)))) FromClause(FromObject(DatabaseObject(v)))))", S),
        Accept("WITH c (x, 'y') AS (SELECT 1, 2) SELECT * FROM c", "With c(x, 'y') As (Select 1, 2) Select * From c", "SelectStatement(WithClause(WithClauseItem(c AliasExpressionsList(AliasExpression(x) AliasExpression('y')) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)) SelectItemExpression(Constant(2))))))) SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(c)))))", S),
        Accept("WITH a AS (SELECT 1 AS x), b AS (SELECT x FROM a ORDER BY x) SELECT x FROM b", "With a As (Select 1 As x), b As (Select x From a Order By x) Select x From b", "SelectStatement(WithClause(WithClauseItem(a SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(x) Constant(1)))))) WithClauseItem(b SubSelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(x)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(a))))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(b)))))", S),
        Accept("SELECT TOP 10 PERCENT WITH TIES a FROM t ORDER BY a DESC", "Select Top 10 Percent With Ties a From t Order By a Desc", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryTopPercent(SubQueryTopWithTies Constant(10))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT TOP (@n) a FROM t", "Select Top (@n) a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryTopRows(Brackets(Parameter(@ n)))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT FROM t", "Select From t", "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseObject(t)))))", S),
        // FROM without a source is no statement: refused at the end, never written as Select *.
        Reject("SELECT * FROM", "EOF", S, 14),
        Accept("SELECT a INTO b FROM t", "Select a Into b From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(QualifiedName(b)) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a INTO srv.db..b FROM t", ".", S),
        Accept("SELECT a, b FROM t ORDER BY a COMPUTE SUM(b), COUNT(b) BY a", "Select a, b From t Order By a Compute Sum(b), Count(b) By a", "SelectStatement(SelectStatementExtender(ComputeClause(ExpressionsList(Column(ObjectColumn(a))) ComputeItem(QualifiedName(SUM) Column(ObjectColumn(b))) ComputeItem(QualifiedName(COUNT) Column(ObjectColumn(b))))) OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a))) SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t FOR XML AUTO, ELEMENTS OPTION (FAST 10, MAXDOP 2); GO GO", "Select a From t For Xml Auto, Elements Option (Fast 10, MaxDop 2)", "SelectStatement(SelectStatementExtender(NodeWithList(For _3 Xml _3 Auto , _2 Elements) NodeWithList(Option _3 ( Fast _3 10 , _2 MaxDop _3 2 ))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t FOR XML RAW, ELEMENTS", "Select a From t For Xml Raw, Elements", "SelectStatement(SelectStatementExtender(NodeWithList(For _3 Xml _3 Raw , _2 Elements)) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t FOR XML EXPLICIT, XMLDATA, ELEMENTS, BINARY BASE64", "Select a From t For Xml Explicit, XmlData, Elements, Binary Base64", "SelectStatement(SelectStatementExtender(NodeWithList(For _3 Xml _3 Explicit , _2 XmlData , _2 Elements , _2 Binary _3 Base64)) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t FOR BROWSE", "Select a From t For Browse", "SelectStatement(SelectStatementExtender(NodeWithList(For _3 Browse)) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t OPTION (HASH GROUP, MERGE JOIN, KEEPFIXED PLAN)", "Select a From t Option (Hash Group, Merge Join, KeepFixed Plan)", "SelectStatement(SelectStatementExtender(NodeWithList(Option _3 ( Hash _3 Group , _2 Merge _3 Join , _2 KeepFixed _3 Plan ))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t GROUP BY ALL a, b WITH ROLLUP", "Select a From t Group By All a, b With Rollup", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) GroupByList(Column(ObjectColumn(a)) Column(ObjectColumn(b)))))", S),
        Accept("SELECT a FROM t GROUP BY a WITH CUBE HAVING Count(*) > 1", "Select a From t Group By a With Cube Having Count(*) > 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) GroupByList(Column(ObjectColumn(a))) OperatorBinary(Aggregate(QualifiedName(Count)) > Constant(1))))", S),
        Accept("SELECT a FROM t ORDER BY a ASC", "Select a From t Order By a", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT DISTINCT(a) FROM t", "Select Distinct (a) From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectItemExpression(Brackets(Column(ObjectColumn(a))))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT ALL(a) FROM t", "Select All (a) From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectItemExpression(Brackets(Column(ObjectColumn(a))))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT TOP 10 -1 FROM t", "Select Top 10 -1 From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryTopRows(Constant(10))) SelectItems(SelectItemExpression(OperatorPrefix(Constant(1) -))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT 1 WHERE 1 = 1", "Select 1 Where 1 = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) OperatorBinary(Constant(1) = Constant(1))))", S),
        Reject("SELECT a FROM t COMPUTE SUM(a) ORDER BY a", "ORDER", S),
        Reject("SELECT a FROM t OPTION (FAST 1) FOR BROWSE", "FOR", S),
        Reject("SELECT a FROM t;;", ";", S),
        Reject("SELECT a FROM t GO;", ";", S),
        Reject("SELECT a FROM t FOR XML AUTO, ELEMENTS, XMLDATA", "XMLDATA", S),
        Reject("SELECT a FROM t OPTION (FAST x)", "x", S),
        Reject("SELECT a FROM t UNION ALL", "EOF", S),
        Reject("SELECT a FROM t ORDER BY a UNION SELECT b FROM u", "UNION", S),
        Reject("WITH c AS (SELECT 1) WITH d AS (SELECT 2) SELECT 1", "WITH", S),
        Reject("SELECT a FROM t GROUP BY a WITH TIES", "TIES", S),
    });
}

// A subquery gets its special node only when its SELECT directly follows the opening bracket. a =
// Any (Select ...) is a CompWithSubQuery, but with doubled brackets a = All ((Select ...)) turns
// into an ordinary comparison with a function named All, whose one argument is the subquery. In is
// different: a In ((Select ...)) stays an InSubQuery, and the extra brackets move into the
// statement as SubQueryExpressions. Around a plain value, the outer pair of ((Select 1)) becomes
// Brackets.
TEST(MSSQLStatements, SubQueries) {
    // Not is kept in two ways. Not Exists puts a Not node around the Exists, while Not In leaves
    // the same InSubQuery outline as In, so only the written text shows that the negation was
    // kept. A change to Not In could lose it without changing the outline.
    TvtMSSQLSyntaxProvider provider;
    // The first Reject row gets past the ORDER BY inside the brackets and fails only at the end,
    // where And has no right operand: a subquery may be sorted. COMPUTE, which a whole statement
    // accepts, is refused inside a subquery at the word itself.
    CheckGoldenTable(provider, {
        Accept("a In (Select x From t)", "a In (Select x From t)", "InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("a Not In (Select x From t Union Select y From u)", "a Not In (Select x From t Union Select y From u)", "InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(y)))) FromClause(FromObject(DatabaseObject(u))))))", C),
        Accept("Exists (Select * From t Where t.id = o.id)", "Exists(Select * From t Where t.id = o.id)", "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(id t)) = Column(ObjectColumn(id o))))))", C),
        Accept("Not Exists (Select 1)", "Not Exists(Select 1)", "Not(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))))", C),
        Accept("a > All (Select x From t)", "a > All(Select x From t)", "CompWithSubQuery(Column(ObjectColumn(a)) > SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("a > Some (Select x From t)", "a > Some(Select x From t)", "CompWithSubQuery(Column(ObjectColumn(a)) > SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("a = Any (Select x From t)", "a = Any(Select x From t)", "CompWithSubQuery(Column(ObjectColumn(a)) = SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("a = All ((Select x From t))", "a = All((Select x From t))", "OperatorBinary(Column(ObjectColumn(a)) = Function(QualifiedName(All) ExpressionsList(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t)))))))))", C),
        Accept("a In ((Select x From t))", "a In ((Select x From t))", "InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t)))))))", C),
        Accept("(Select 1) = 1", "(Select 1) = 1", "OperatorBinary(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))) = Constant(1))", C),
        Accept("(Select Max(x) From t) + 1", "(Select Max(x) From t) + 1", "OperatorBinary(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate(QualifiedName(Max) ExpressionsList(Column(ObjectColumn(x)))))) FromClause(FromObject(DatabaseObject(t)))))) + Constant(1))", E),
        Accept("((Select 1))", "((Select 1))", "Brackets(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))))", E),
        Reject("a In (Select x From t Order By x Desc) And", "EOF", C),
        Reject("Exists (Select 1 Compute Sum(1))", "Compute", C),
    });
}

// An alias is written back in the form it was typed. a As b and c d have the same outline shape,
// yet one keeps its As and the other goes without it, while x = a + 1 has a node of its own,
// AliasEqualsExpression. Strings serve as aliases too and keep their quotes and the N prefix. An
// item takes one alias, so a b c is refused at c.
TEST(MSSQLStatements, SelectItemsAndNames) {
    // The outline lists the parts of a name from the object outwards: srv.db.dbo.t gives t dbo db
    // srv. Parts left empty between dots are kept as empty strings, so db..t gives t "" db and
    // srv...t has two empty parts. Dropping them would change the meaning: db..t would become
    // db.t, in which db is the schema and no longer the database.
    TvtMSSQLSyntaxProvider provider;
    // A name has at most four parts, so a.b.c.d.e is refused at its fourth dot. INTO allows only
    // three, which is why the statement table refuses srv.db..b at the third dot. A leading dot is
    // accepted as an empty schema, but a dot at the end is not, since the object name itself may
    // not be missing. For all columns of a table the star comes after the full name, as in
    // srv.db.dbo.t.*, and is not counted as a part.
    CheckGoldenTable(provider, {
        Accept("t.*", "t.*", "SelectItemAllTableColumns(DatabaseObject(t))", It),
        Accept("*", "*", "SelectItemAllColumns", It),
        Accept("x = a + 1", "x = a + 1", "SelectItemExpression(AliasEqualsExpression(x) OperatorBinary(Column(ObjectColumn(a)) + Constant(1)))", It),
        Accept("'x' = 1", "'x' = 1", "SelectItemExpression(AliasEqualsExpression('x') Constant(1))", It),
        Accept("a AS b", "a As b", "SelectItemExpression(AliasExpressionAlias(b) Column(ObjectColumn(a)))", It),
        Accept("c d", "c d", "SelectItemExpression(AliasExpressionAlias(d) Column(ObjectColumn(c)))", It),
        Accept("e 'f'", "e 'f'", "SelectItemExpression(AliasExpressionAlias('f') Column(ObjectColumn(e)))", It),
        Accept("e As N'f'", "e As N'f'", "SelectItemExpression(AliasExpressionAlias(N'f') Column(ObjectColumn(e)))", It),
        Accept("srv.db.dbo.t.*", "srv.db.dbo.t.*", "SelectItemAllTableColumns(DatabaseObject(t dbo db srv))", It),
        Reject("a b c", "c", It),
        Accept("srv.db.dbo.t", "srv.db.dbo.t", "DatabaseObject(t dbo db srv)", N),
        Accept("db..t", "db..t", "DatabaseObject(t \"\" db)", N),
        Accept(".t", ".t", "DatabaseObject(t \"\")", N),
        Accept("srv...t", "srv...t", "DatabaseObject(t \"\" \"\" srv)", N),
        Accept("[my table]", "[my table]", "DatabaseObject(my table!)", N),
        Reject("a.b.c.d.e", ".", N),
        Reject("a.", "EOF", N),
        Accept("SELECT a AS b, c d, e 'f' FROM t", "Select a As b, c d, e 'f' From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(b) Column(ObjectColumn(a))) SelectItemExpression(AliasExpressionAlias(d) Column(ObjectColumn(c))) SelectItemExpression(AliasExpressionAlias('f') Column(ObjectColumn(e)))) FromClause(FromObject(DatabaseObject(t)))))", S),
    });
}

// The join kind and its condition are stored with the source on the right, so the first source of
// a clause has neither. A join hint is understood only after a kind: LEFT OUTER HASH JOIN is read,
// and the hint is not written back. Without a kind the same words are plain names: in a HASH JOIN
// b, HASH becomes the alias of a, and in a JOIN LOOP b, LOOP is the table and b its alias.
TEST(MSSQLStatements, FromSourcesAndJoins) {
    // An ON closes the nearest open join. In a JOIN b JOIN d ON c2 = 1 ON c1 = 1 the first
    // condition joins b and d, and the second joins a with that pair; the pair becomes a FromGroup
    // and is written in brackets. With one ON for two joins the text ends too early. A comma
    // before the ON extends the group, as in a Join (b, c) On x = 1, but after the ON it starts a
    // new source of the outer list.
    TvtMSSQLSyntaxProvider provider;
    // A query used as a source must have an alias, so its absence is noticed at the next word or
    // at the end; a join in brackets may not have one and is refused at g. Table hints need WITH:
    // t (NOLOCK) is read as a call of a function t with the column NOLOCK. The list in WITH may
    // not be empty, and INDEX takes at most two values in brackets, so the second comma of
    // INDEX(a, b, c) is refused. The @@ of @@fn is not part of the name in the outline, but it is
    // written back.
    CheckGoldenTable(provider, {
        Accept("SELECT * FROM a, b", "Select * From a, b", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a JOIN b ON x = 1", "Select * From a Join b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a INNER JOIN b ON x = 1", "Select * From a Inner Join b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a LEFT OUTER HASH JOIN b ON x = 1", "Select * From a Left Outer Join b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a RIGHT MERGE JOIN b ON x = 1 FULL OUTER JOIN c ON y = 1 CROSS JOIN d", "Select * From a Right Join b On x = 1 Full Outer Join c On y = 1 Cross Join d", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindRight OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)) FromObject(JoinKindFull OperatorBinary(Column(ObjectColumn(y)) = Constant(1)) DatabaseObject(c)) FromObject(JoinKindCross DatabaseObject(d)))))", S),
        Accept("SELECT * FROM a HASH JOIN b ON x = 1", "Select * From a HASH Join b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(AliasObjectAlias(HASH) DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)))))", S),
        Accept("SELECT * FROM a JOIN LOOP b ON x = 1", "Select * From a Join LOOP b On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) AliasObjectAlias(b) DatabaseObject(LOOP)))))", S),
        Accept("SELECT * FROM a JOIN b JOIN d ON c2 = 1 ON c1 = 1", "Select * From a Join (b Join d On c2 = 1) On c1 = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner OperatorBinary(Column(ObjectColumn(c1)) = Constant(1)) FromObject(DatabaseObject(b)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(c2)) = Constant(1)) DatabaseObject(d))))))", S),
        Reject("SELECT * FROM a JOIN b JOIN d ON c = 1", "EOF", S),
        Accept("SELECT * FROM a JOIN b, c ON x = 1", "Select * From a Join (b, c) On x = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) FromObject(DatabaseObject(b)) FromObject(DatabaseObject(c))))))", S),
        Accept("SELECT * FROM a JOIN b ON x = 1, c", "Select * From a Join b On x = 1, c", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b)) FromObject(DatabaseObject(c)))))", S),
        Accept("SELECT * FROM (a JOIN b ON x = 1) LEFT JOIN c ON y = 1", "Select * From (a Join b On x = 1) Left Join c On y = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromGroup(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) DatabaseObject(b))) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(y)) = Constant(1)) DatabaseObject(c)))))", S),
        Reject("SELECT * FROM (a JOIN b ON x = 1) g", "g", S),
        Accept("SELECT * FROM (SELECT 1 AS x) AS q (y)", "Select * From (Select 1 As x) As q(y)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(q) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(x) Constant(1))))) AliasExpressionsList(AliasExpression(y))))))", S),
        Reject("SELECT * FROM (SELECT 1 AS x)", "EOF", S),
        Reject("SELECT * FROM (SELECT 1 AS x) WHERE 1 = 1", "WHERE", S),
        Accept("SELECT * FROM t WITH (NOLOCK, INDEX(ix1, 2))", "Select * From t With(NoLock, Index(ix1, 2))", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(FromSourceExtender(NodeWithList(With ( NoLock , _2 NodeWithList(Index ( ix1 , _2 2 )) ))) DatabaseObject(t)))))", S),
        Accept("SELECT * FROM t x WITH (INDEX = ix)", "Select * From t x With(Index=ix)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(FromSourceExtender(NodeWithList(With ( NodeWithList(Index = ix) ))) AliasObjectAlias(x) DatabaseObject(t)))))", S),
        Reject("SELECT * FROM t WITH (INDEX(a, b, c))", ",", S),
        Reject("SELECT * FROM t WITH ()", ")", S),
        Accept("SELECT * FROM t (NOLOCK)", "Select * From t(NOLOCK)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(DatabaseObject(t) ExpressionsList(Column(ObjectColumn(NOLOCK)))))))", S),
        Accept("SELECT * FROM dbo.fn(1, 2) f", "Select * From dbo.fn(1, 2) f", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(f) DatabaseObject(fn dbo) ExpressionsList(Constant(1) Constant(2))))))", S),
        Accept("SELECT * FROM CONTAINSTABLE(t, *, 'word', 10) AS k", "Select * From ContainsTable(t,*,'word',10) As k", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFullTextQuery(AliasObjectAlias(k) DatabaseObject(t) ContainsTable 'word' 10))))", S),
        Accept("SELECT * FROM FREETEXTTABLE(dbo.t, t.body, N'words')", "Select * From FreeTextTable(dbo.t,t.body,N'words')", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFullTextQuery(DatabaseObject(t dbo) FreeTextTable ObjectColumn(body t) N'words'))))", S),
        Accept("SELECT * FROM OPENQUERY(srv, 'select 1') q", "Select * From OpenQuery(srv, 'select 1') q", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromBuiltInFunction(AliasObjectAlias(q) DatabaseObject(OpenQuery) ExpressionsList(Column(ObjectColumn(srv)) Constant('select 1'))))))", S),
        Accept("SELECT * FROM @@fn()", "Select * From @@fn()", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromBuiltInFunction(DatabaseObject(fn)))))", S),
        Accept("SELECT * FROM @@fn(1) AS x", "Select * From @@fn(1) As x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromBuiltInFunction(AliasObjectAlias(x) DatabaseObject(fn) ExpressionsList(Constant(1))))))", S),
        Accept("t x", "t x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("OpenQuery(srv, 'select 1')", "OpenQuery(srv, 'select 1')", "FromBuiltInFunction(DatabaseObject(OpenQuery) ExpressionsList(Column(ObjectColumn(srv)) Constant('select 1')))", F),
        Reject("a JOIN b ON x = 1", "JOIN", F),
        Reject("a, b", ",", F),
    });
}

// The operator of a chain lives on the member after it; the outline does not
// show it, so it is checked here.
TEST(MSSQLStatements, SetOperatorsStayWithTheFollowingMember) {
    TvtMSSQLSyntaxProvider provider;
    // The chain uses EXCEPT and INTERSECT, which the table at the top accepts with parser number
    // 9, the number of SQL Server 2005, and refuses in older versions.
    provider.SetServerVersion(svMSSQL2005);
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    // The result owns the whole tree and has to stay in scope, because st and the members read
    // below only point into it.
    auto tree = context.ParseSelectStatement(
        "SELECT a FROM t UNION ALL SELECT b FROM u EXCEPT SELECT c FROM v INTERSECT SELECT d FROM w UNION SELECT e FROM x");
    auto* st = dynamic_cast<TSQLSelectStatement*>(tree.get());
    ASSERT_TRUE(st);
    // Five SELECTs give five members in one flat list, in the order typed. INTERSECT gets no
    // nesting of its own, although the server evaluates it before the other operators, so code
    // that needs the order of evaluation cannot take it from the tree.
    ASSERT_EQ(st->GetMemberCount(), 5);
    // The operator and its ALL flag, one pair for each member. Nothing stands before the first
    // SELECT, yet its pair is Union and false: that is the value a member has when no operator was
    // read, so it must not be taken for a real UNION. The UNION ALL between the first two SELECTs
    // is found in the second pair.
    const std::pair<const char*, bool> want[] = {
        {"Union", false}, {"Union", true}, {"Except", false}, {"Intersect", false}, {"Union", false}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(st->GetMember(i)->SetOperator, want[i].first) << i;
        EXPECT_EQ(st->GetMember(i)->All, want[i].second) << i;
    }
}

// While the provider forbids INTO, no INTO clause is read; the error names it.
TEST(MSSQLStatements, IntoIsRefusedWhileDenied) {
    TvtMSSQLSyntaxProvider provider;
    // The ban has to be in place before the parsing, since it is the parser that refuses the
    // clause.
    provider.SetDenyIntoClause(true);
    // The word starts at column 10: SELECT takes 1 to 6, a stands at 8 and blanks at 7 and 9. The
    // second row makes sure that the ban leaves a statement without INTO alone; its outline is
    // empty, so only the written text is compared.
    CheckGoldenTable(provider, {
        Reject("SELECT a INTO b FROM t", "INTO", S, 10),
        Accept("SELECT a FROM t", "Select a From t", "", S),
    });
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    // Caught by hand instead of with EXPECT_THROW, because the position, token and message carried
    // by the exception are checked as well.
    try {
        // The line break puts INTO at the start of the second line, so the test tells a column
        // counted within the line from one counted over the whole text.
        context.ParseSelectStatement("SELECT a\nINTO b FROM t");
        // Reached only when nothing was thrown; without it an accepted INTO would pass the test
        // unnoticed.
        ADD_FAILURE() << "accepted";
    } catch (const EvtSQLError& e) {
        EXPECT_EQ(e.Line, 2);
        EXPECT_EQ(e.Column, 1);
        EXPECT_EQ(e.TokenText, "INTO");
        // Only a part of the message is searched for, so further details in it do not matter here.
        EXPECT_NE(e.Message().find("Invalid SELECT statement."), std::string::npos) << e.Message();
    }
}

// A FROM source typed alone reads one source only; a join is refused with
// the FROM source error at the join word.
TEST(MSSQLStatements, FromSourceEntryRefusesJoins) {
    TvtMSSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    try {
        // The source a is complete by itself, so the error arises from what follows it: this entry
        // expects the text to end after one source, while FROM in a statement would go on reading
        // the join.
        context.ParseFromSource("a JOIN b ON x = 1");
        ADD_FAILURE() << "accepted";
    } catch (const EvtSQLError& e) {
        EXPECT_EQ(e.TokenText, "JOIN");
        // The message has to name the FROM source and not a SELECT statement, as the user typed
        // only the source.
        EXPECT_NE(e.Message().find("Invalid FROM object expression"), std::string::npos) << e.Message();
    }
    // These two entries report unreadable text by an empty result where ParseFromSource and
    // ParseSelectStatement throw, so their callers have to test the result before using it.
    EXPECT_FALSE(context.ParseSelectItem("a b c"));
    EXPECT_FALSE(context.ParseQualifiedName("a.b.c.d.e"));
    // An object name that does not read as one is tried once more quoted.
    auto name = context.StrToQualifiedName("my table");
    // The next line dereferences the result, so the test must stop here if there is none.
    ASSERT_TRUE(name);
    // The same outline as for [my table] in the table of names: the blank makes the first attempt
    // fail, and the second reads the whole text as one bracketed part.
    EXPECT_EQ(TreeShape(*name), "DatabaseObject(my table!)");
}

}  // namespace
