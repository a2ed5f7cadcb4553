// The InterBase grammar's statement level: SELECT TRANSACTION, FIRST/SKIP
// with one primary each, the select list, unions, ORDER BY, PLAN of every
// kind, FOR UPDATE [OF ...], FROM sources with selectable procedures and
// nested joins, names, comments and the bad inputs.

#include <gtest/gtest.h>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

namespace {

// Runs InterBase SQL through the dialect's parser and writer and compares the outcome with fixed
// expectations. The rows go to CheckGoldenTable with a parse entry: an accepted text carries the
// text written back and the shape of its tree, a refused one the offending token and its position,
// counted from 1. The entries below let a row start at a whole statement or at one piece of it.
// The last test works outside the table, parsing one statement and checking its tree and written
// text by hand.
constexpr auto S = TvtParseEntry::SelectStatement;
constexpr auto T = TvtParseEntry::SelectItem;
// One FROM source with its optional alias and no FROM word. The tree tells the kinds apart: t x
// becomes a FromObject, p(1) AS x a FromFunction with its argument list.
constexpr auto F = TvtParseEntry::FromSource;
// An object name has a single part, so a.b is refused at the dot, position 2. Column references
// are wider: t.a is read in the select list.
constexpr auto N = TvtParseEntry::QualifiedName;
// The expected shape of an identifier is just its text. The doubled quotes inside "a""b" come out
// as one, and the shape marks the quoted name with a trailing !.
constexpr auto I = TvtParseEntry::Identifier;

// FIRST and SKIP each take one primary, and what follows falls to the select list. In FIRST 10 - 1
// the count is 10 and the item is -1; in FIRST f(a) the count is the column f and the item is (a);
// in FIRST ? 1 a the item is 1 with the alias a. SKIP without FIRST is refused at position 8, and
// FIRST after DISTINCT at position 17, so the order is transaction, FIRST, SKIP, then DISTINCT or
// ALL.
TEST(IBStatement, Statements) {
    TvtIBSyntaxProvider provider;
    // In a JOIN b JOIN c ON ... ON ... the first ON closes the inner join with c and the second
    // ties that group to a, hence the FromGroup. ORDER BY after a union belongs to the whole
    // statement, so a UNION after ORDER BY is refused. Plan rows need both expectations: JOIN,
    // MERGE and SORT all show as PlanExpression, and an index after ORDER looks like one after
    // INDEX, so only the written text would reveal a swapped keyword.
    CheckGoldenTable(provider, {
        Accept("SELECT FIRST 10 - 1 FROM t", "Select First 10 -1 From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryFirstSkipClause(Constant(10))) SelectItems(SelectItemExpression(OperatorPrefix(Constant(1) -))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT TRANSACTION t1 FIRST 10 SKIP 20 DISTINCT a, b FROM x WHERE a > 1 PLAN (x NATURAL) ORDER BY a", "Select Transaction t1 First 10 Skip 20 Distinct a, b From x Where a > 1 Plan (x Natural) Order By a", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(SubQuerySelectExpressionExtender(t1 SubQueryFirstSkipClause(Constant(10) Constant(20)) PlanExpression(PlanItem(DatabaseObject(x)))) SubQuerySelectModeDistinct SelectItems(SelectItemExpression(Column(ObjectColumn(a))) SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(x))) OperatorBinary(Column(ObjectColumn(a)) > Constant(1))))", S),
        Reject("SELECT SKIP 5 a FROM t", "SKIP", S, 8),
        Reject("SELECT DISTINCT FIRST 10 a FROM t", "FIRST", S, 17),
        Accept("SELECT TRANSACTION t FIRST 1 ALL a FROM t", "Select Transaction t First 1 All a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(t SubQueryFirstSkipClause(Constant(1))) SubQuerySelectModeAll SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT FIRST f(a) FROM t", "Select First f (a) From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryFirstSkipClause(Column(ObjectColumn(f)))) SelectItems(SelectItemExpression(Brackets(Column(ObjectColumn(a))))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT FIRST ? 1 a FROM t", "Select First ? 1 a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryFirstSkipClause(Parameter(?))) SelectItems(SelectItemExpression(AliasExpressionAlias(a) Constant(1))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT FIRST ? 1 FROM t", "Select First ? 1 From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryFirstSkipClause(Parameter(?))) SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT FIRST (5 + 5) a FROM t", "Select First (5 + 5) a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryFirstSkipClause(Brackets(OperatorBinary(Constant(5) + Constant(5))))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT FIRST :n a FROM t", "Select First :n a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SubQueryFirstSkipClause(Parameter(: n))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t PLAN JOIN (t NATURAL, u INDEX (i1, i2))", "Select a From t Plan Join (t Natural, u Index (i1, i2))", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(PlanExpression(PlanItem(DatabaseObject(t)) PlanItem(DatabaseObject(u) i1 i2))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t PLAN SORT MERGE (SORT (t ORDER pk), SORT (u NATURAL))", "Select a From t Plan Sort Merge (Sort (t Order pk), Sort (u Natural))", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(PlanExpression(PlanExpression(PlanItem(DatabaseObject(t) pk)) PlanExpression(PlanItem(DatabaseObject(u))))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t PLAN MERGE (t NATURAL, JOIN (u NATURAL, v INDEX (i)))", "Select a From t Plan Merge (t Natural, Join (u Natural, v Index (i)))", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(PlanExpression(PlanItem(DatabaseObject(t)) PlanExpression(PlanItem(DatabaseObject(u)) PlanItem(DatabaseObject(v) i)))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t PLAN SORT (t INDEX (i))", "Select a From t Plan Sort (t Index (i))", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(PlanExpression(PlanItem(DatabaseObject(t) i))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a FROM t PLAN ( )", ")", S, 24),
        Accept("SELECT a FROM t FOR UPDATE", "Select a From t FOR UPDATE", "SelectStatement(SelectStatementExtender(ForUpdateClause) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t FOR UPDATE OF a, t.b", "Select a From t FOR UPDATE OF a, t.b", "SelectStatement(SelectStatementExtender(ForUpdateClause(ObjectColumn(a) ObjectColumn(b t))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a FROM t FOR UPDATE OF a.b.c", ".", S, 34),
        Accept("SELECT * FROM a JOIN b JOIN c ON b.x = c.x ON a.x = b.x", "Select * From a Join b Join c On b.x = c.x On a.x = b.x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) FromObject(DatabaseObject(b)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x b)) = Column(ObjectColumn(x c))) DatabaseObject(c))))))", S),
        Accept("SELECT * FROM a, b LEFT OUTER JOIN c ON b.x = c.x INNER JOIN d ON 1 = 1 FULL JOIN e ON 1 = 1", "Select * From a, b Left Outer Join c On b.x = c.x Inner Join d On 1 = 1 Full Join e On 1 = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(DatabaseObject(b)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(x b)) = Column(ObjectColumn(x c))) DatabaseObject(c)) FromObject(JoinKindInner OperatorBinary(Constant(1) = Constant(1)) DatabaseObject(d)) FromObject(JoinKindFull OperatorBinary(Constant(1) = Constant(1)) DatabaseObject(e)))))", S),
        Accept("SELECT * FROM p(1, 2) x", "Select * From p(1, 2) x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(x) DatabaseObject(p) ExpressionsList(Constant(1) Constant(2))))))", S),
        Reject("SELECT a FROM t;;", ";", S, 17),
        Accept("SELECT a FROM t union all SELECT b FROM u ORDER BY 1", "Select a From t union All Select b From u Order By 1", "SelectStatement(OrderByClause(OrderByItem(Constant(1))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Reject("SELECT a FROM t ORDER BY 1 UNION SELECT b FROM u", "UNION", S, 28),
        Accept("SELECT FROM t", "Select From t", "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM", "Select a From", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause))", S),
        Accept("SELECT", "Select", "SelectStatement(SubQuerySelectExpression(SelectItems))", S),
        Accept("SELECT a FROM t /* a /* b */ WHERE a = 1", "Select a From t Where a = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", S),
        Reject("SELECT a FROM t /* open", "/* open", S, 17),
        Accept("SELECT a FROM t WHERE SINGULAR (SELECT b FROM u) AND a = ANY (SELECT b FROM u)", "Select a From t Where Singular(Select b From u) And a = Any(Select b From u)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) And(Singular(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))) CompWithSubQuery(Column(ObjectColumn(a)) = SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))))))", S),
        Reject("SELECT * FROM (SELECT 1 FROM t) x", "(", S, 15),
        Reject("WITH x AS (SELECT 1 FROM t) SELECT * FROM x", "WITH", S, 1),
        Accept("SELECT t.*, t.a FROM t", "Select t.*, t.a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(DatabaseObject(t)) SelectItemExpression(Column(ObjectColumn(a t)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT s.t.* FROM t", ".*", S, 11),
    });
}

// Object names are one identifier; the identifier entry skips no blanks.
TEST(IBStatement, NamesSourcesAndItems) {
    // An alias gives the same tree with or without AS; only the written text keeps the word.
    TvtIBSyntaxProvider provider;
    // In a.b.* the refused token is .* at position 4, since the select item gets past the first
    // dot, while the name entry already stops at the dot of a.b.
    CheckGoldenTable(provider, {
        Accept("t x", "t x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("t AS x", "t As x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("p(1) AS x", "p(1) As x", "FromFunction(AliasObjectAlias(x) DatabaseObject(p) ExpressionsList(Constant(1)))", F),
        Accept("count", "count", "count", I),
        Accept("\"a\"\"b\"", "\"a\"\"b\"", "a\"b!", I),
        Reject(" a", " ", I, 1),
        Accept("\"x\"", "\"x\"", "DatabaseObject(x!)", N),
        Reject("a.b", ".", N, 2),
        Accept("t.*", "t.*", "SelectItemAllTableColumns(DatabaseObject(t))", T),
        Reject("a.b.*", ".*", T, 4),
    });
}

// A selectable procedure called with no arguments is written without
// brackets, which the server requires; it then reads back as a plain object.
TEST(IBStatement, ProcedureWithoutArgumentsLosesItsBrackets) {
    // The neighbour case is p(1, 2) x in the statements table, which keeps its brackets and an
    // ExpressionsList.
    TvtIBSyntaxProvider provider;
    TvtGoldenParser parser(provider);
    TvtGoldenResult r = parser.Parse(Accept("SELECT * FROM p() x", "", "", S));
    // A fatal check, because the lines below dereference the tree.
    ASSERT_TRUE(r.Tree);
    // The FromFunction node still sets the call apart from a table, yet it holds no
    // ExpressionsList: an empty pair of brackets leaves no list behind.
    EXPECT_EQ(TreeShape(*r.Tree),
              "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) "
              "FromClause(FromFunction(AliasObjectAlias(x) DatabaseObject(p)))))");
    // Read again, p x would give a FromObject, as t x does in the table of sources, so one write
    // changes the kind of the node and a second read cannot restore it.
    EXPECT_EQ(parser.WriteFast(*r.Tree), "Select * From p x");
}

}  // namespace
