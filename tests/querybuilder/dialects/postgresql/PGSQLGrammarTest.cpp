// Golden tables of the PostgreSQL grammar: per entry the tree each text
// gives (the outline) and the text the fast builder writes, or the token
// where a text is refused; every text written reads back to the same.

#include <gtest/gtest.h>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/postgresql/PGSQLPars.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

namespace {

// The entry decides which form a text is read as, so rows in the tables below differ by it alone:
// a.b.c.d gives a bare DatabaseObject under N and the same object inside a FromObject under F. It
// is the last argument of Accept, while in Reject the expected offset follows it.
constexpr auto S = TvtParseEntry::SelectStatement;
constexpr auto E = TvtParseEntry::Expression;
// A condition is a separate entry from E because a criteria cell is read through it. With Strict
// left on, it still demands a left operand.
constexpr auto C = TvtParseEntry::Condition;
constexpr auto I = TvtParseEntry::Identifier;
constexpr auto N = TvtParseEntry::QualifiedName;
constexpr auto F = TvtParseEntry::FromSource;

// A criteria cell: a condition may lack its left operand.
TvtGoldenCase Loose(TvtGoldenCase c) {
    // The case is taken by value, so the flag changes on this copy alone and the wrapped Accept
    // keeps its other columns. The flag alone decides the outcome for "> 5": the loose row in
    // CriterionCells accepts it and the plain Reject row there refuses it at offset 1.
    c.Strict = false;
    return c;
}

// A statement: union chains, ORDER BY with NULLS, the select list and its
// aliases (AS always), empty lists, one closing semicolon.
TEST(PGSQLGrammar, Statements) {
    // The provider is local to the test, so no table depends on another having run first.
    TvtPGSQLSyntaxProvider provider;
    // An Accept row holds the input, the text written back, the outline and the entry; a Reject
    // row holds the input, the refused token, the entry and the token's offset counted from 1. In
    // "select a b from t" the second name is the tenth character, hence 10. Name parts in an
    // outline run from the last to the first, so db..t reads t "" db. An outline leaves out union
    // kinds, sort directions and negation: "is not null" shows as IsNull. The written text is what
    // pins those down.
    CheckGoldenTable(provider, {
        Accept("select a from t order by a desc nulls last limit 10 offset 20;", "Select a From t Order By a Desc Nulls Last Limit 10 Offset 20", "SelectStatement(TPgSQLSubSelectStatementExtender(Limit Offset) OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from t order by a asc nulls first, b", "Select a From t Order By a Nulls First, b", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a))) OrderByItem(Column(ObjectColumn(b)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select 1 union all select 2 except select 3", "Select 1 union All Select 2 except Select 3", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(2)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(3)))))", S),
        Accept("select 1 intersect select 2 union select 3 order by 1", "Select 1 intersect Select 2 union Select 3 Order By 1", "SelectStatement(OrderByClause(OrderByItem(Constant(1))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(2)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(3)))))", S),
        Accept("(select 1) union select 2", "(Select 1) union Select 2", "SelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(2)))))", S),
        Accept("select distinct a from t group by a having count(*) > 1", "Select Distinct a From t Group By a Having count(*) > 1", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) GroupByList(Column(ObjectColumn(a))) OperatorBinary(Aggregate(QualifiedName(count)) > Constant(1))))", S),
        Accept("select all a from t where a is not null", "Select All a From t Where a Is Not Null", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) IsNull(Column(ObjectColumn(a)))))", S),
        Accept("select a as b, t.* from t", "Select a As b, t.* From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(b) Column(ObjectColumn(a))) SelectItemAllTableColumns(DatabaseObject(t))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select db..t.* from db..t", "Select db..t.* From db..t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(DatabaseObject(t \"\" db))) FromClause(FromObject(DatabaseObject(t \"\" db)))))", S),
        Accept("select from t", "Select From t", "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from", "Select a From", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause))", S),
        Reject("select a b from t", "b", S, 10),
        Reject("select 1;;", ";", S, 10),
    });
}

// LIMIT and OFFSET counts up to the server's bigint (a larger count is refused
// at its token, never a conversion error), in that order only; INTO [TEMPORARY]
// TABLE after the select list.
TEST(PGSQLGrammar, LimitOffsetAndInto) {
    // A default sort direction is not kept in what is written, but an INTO target is completed:
    // "into t" and "into temp table x.y" both gain the word Table, and temp is spelled out as
    // Temporary.
    TvtPGSQLSyntaxProvider provider;
    // 9223372036854775807 is 2^63 - 1, the largest count read, and the next number up is refused.
    // 18446744073709551616 is 2^64, which would wrap to 0 in 64 bits, so its row shows that digits
    // are checked before they can overflow. Outlines say that Limit or Offset is present but not
    // its value, which the written text checks. A select list may be empty, so "select into temp
    // table x.y a" is read up to the target and refused at the a, offset 28.
    CheckGoldenTable(provider, {
        Accept("select a from t limit 9223372036854775807 offset 9223372036854775807", "Select a From t Limit 9223372036854775807 Offset 9223372036854775807", "SelectStatement(TPgSQLSubSelectStatementExtender(Limit Offset) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from t offset 5", "Select a From t Offset 5", "SelectStatement(TPgSQLSubSelectStatementExtender(Offset) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("select a from t limit 9223372036854775808", "9223372036854775808", S, 23),
        Reject("select a from t offset 18446744073709551616", "18446744073709551616", S, 24),
        Reject("select a from t limit -1", "-", S, 23),
        Reject("select a from t limit all", "all", S, 23),
        Reject("select a from t offset 1 limit 2", "limit", S, 26),
        Accept("select a into temp table x.y from t", "Select a Into Temporary Table x.y From t", "SelectStatement(SubQuerySelectExpression(TPgSQLSubQuerySelectExpressionExtender(TPgSQLSelectIntoClause(QualifiedName(y x))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a into temporary t from u", "Select a Into Temporary Table t From u", "SelectStatement(SubQuerySelectExpression(TPgSQLSubQuerySelectExpressionExtender(TPgSQLSelectIntoClause(QualifiedName(t))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Accept("select a into t from u", "Select a Into Table t From u", "SelectStatement(SubQuerySelectExpression(TPgSQLSubQuerySelectExpressionExtender(TPgSQLSelectIntoClause(QualifiedName(t))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Reject("select into temp table x.y a from t", "a", S, 28),
        Accept("select a into table t.u.v from w", "Select a Into Table t.u.v From w", "SelectStatement(SubQuerySelectExpression(TPgSQLSubQuerySelectExpressionExtender(TPgSQLSelectIntoClause(QualifiedName(v u t))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(w)))))", S),
    });
}

// Joins, derived tables (with an alias), table functions, groups in brackets.
TEST(PGSQLGrammar, FromClause) {
    // An end-of-input refusal is expected one past the last character: "select * from (select 1)"
    // has 24 characters, so the missing alias is reported as EOF at 25.
    TvtPGSQLSyntaxProvider provider;
    // The join kind and its condition hang on the source to the right of the join; the first
    // source has neither, and one after a comma has no kind. A plain join is written as Inner
    // Join, while Outer and an alias with or without As stay as typed. An opening bracket may
    // start a group of sources or a derived table, and a derived table may itself begin with a
    // bracket, as in ((select 1) union (select 2)). The using and lateral rows fail at the bracket
    // because the words before it are read as names.
    CheckGoldenTable(provider, {
        Accept("select * from f(1, 2) x, (select 1) as y, (a cross join b)", "Select * From f(1, 2) x, (Select 1) As y, (a Cross Join b)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(x) DatabaseObject(f) ExpressionsList(Constant(1) Constant(2))) FromQuery(AliasObjectAlias(y) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))) FromGroup(FromObject(DatabaseObject(a)) FromObject(JoinKindCross DatabaseObject(b))))))", S),
        Reject("select * from (select 1)", "EOF", S, 25),
        Accept("select * from a left outer join b on a.x = b.x", "Select * From a Left Outer Join b On a.x = b.x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b)))))", S),
        Accept("select * from a join b on a.x = b.x right join c on c.y = b.y full join d on true", "Select * From a Inner Join b On a.x = b.x Right Join c On c.y = b.y Full Join d On True", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b))) DatabaseObject(b)) FromObject(JoinKindRight OperatorBinary(Column(ObjectColumn(y c)) = Column(ObjectColumn(y b))) DatabaseObject(c)) FromObject(JoinKindFull Constant(True) DatabaseObject(d)))))", S),
        Accept("select * from s.t as x inner join u y on x.a = y.a", "Select * From s.t As x Inner Join u y On x.a = y.a", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(AliasObjectAlias(x) DatabaseObject(t s)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(a x)) = Column(ObjectColumn(a y))) AliasObjectAlias(y) DatabaseObject(u)))))", S),
        Accept("select * from ((select 1) union (select 2)) as u", "Select * From ((Select 1) union (Select 2)) As u", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(u) SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(2))))))))))", S),
        Reject("select * from a join b using (x)", "(", S, 30),
        Reject("select * from lateral f(a) x", "(", S, 24),
        Accept("a.b.c", "a.b.c", "FromObject(DatabaseObject(c b a))", F),
        Accept("a.b.c.d", "a.b.c.d", "FromObject(DatabaseObject(d c b a))", F),
        Accept("f() as x", "f() As x", "FromFunction(AliasObjectAlias(x) DatabaseObject(f))", F),
    });
}

// Precedence and nesting: '<=' above '=', '||' below '+', a sign above '^',
// '=' chains to the right, '<' and LIKE never chain.
TEST(PGSQLGrammar, OperatorLadder) {
    // The nesting in the outline is the real check here, since the written text of "a || b + c"
    // would be the same under either grouping.
    TvtPGSQLSyntaxProvider provider;
    // Grouping changes results: with the sign binding first, -2 ^ 2 is 4 and not -4, and with
    // subtraction grouped to the left, 10 - 3 - 2 is 5 and not 9. AND collects a run of operands
    // into one flat node, so "a AND b AND c OR d" is an Or of a three-way And and d. "a < b = c >
    // d" is read because each side of the = holds one comparison, while a second < straight after
    // the first is refused at offset 7. Two signs are written as "- -1", because "--" would start
    // a comment.
    CheckGoldenTable(provider, {
        Accept("a <= b = c", "a <= b = c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) <= Column(ObjectColumn(b))) = Column(ObjectColumn(c)))", E),
        Accept("a || b + c", "a || b + c", "OperatorBinary(Column(ObjectColumn(a)) || OperatorBinary(Column(ObjectColumn(b)) + Column(ObjectColumn(c))))", E),
        Accept("-2 ^ 2", " -2 ^ 2", "OperatorBinary(OperatorPrefix(Constant(2) -) ^ Constant(2))", E),
        Accept("a - b - c", "a - b - c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) - Column(ObjectColumn(b))) - Column(ObjectColumn(c)))", E),
        Accept("a = b = c", "a = b = c", "OperatorBinary(Column(ObjectColumn(a)) = OperatorBinary(Column(ObjectColumn(b)) = Column(ObjectColumn(c))))", E),
        Accept("a * b / c % d ^ e", "a * b / c % d ^ e", "OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) * Column(ObjectColumn(b))) / Column(ObjectColumn(c))) % OperatorBinary(Column(ObjectColumn(d)) ^ Column(ObjectColumn(e))))", E),
        Accept("- - 1", " - -1", "OperatorPrefix(OperatorPrefix(Constant(1) -) -)", E),
        Accept("NOT NOT a", "Not Not a", "Not(Not(Column(ObjectColumn(a))))", E),
        Accept("a AND b AND c OR d", "a And b And c Or d", "Or(And(Column(ObjectColumn(a)) Column(ObjectColumn(b)) Column(ObjectColumn(c))) Column(ObjectColumn(d)))", E),
        Reject("a < b < c", "<", C, 7),
        Reject("a LIKE b LIKE c", "LIKE", C, 10),
        Accept("a < b = c > d", "a < b = c > d", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) < Column(ObjectColumn(b))) = OperatorBinary(Column(ObjectColumn(c)) > Column(ObjectColumn(d))))", E),
    });
}

// Operator tokens and OPERATOR(schema.op) as binary, postfix and prefix
// operators; a comparison operator never begins an operand.
TEST(PGSQLGrammar, Operators) {
    // A symbol has to survive being written and scanned again, so many rows here test the blanks
    // around it more than the tree.
    TvtPGSQLSyntaxProvider provider;
    // Joining two symbols makes another one: "a@ @= = b" without its first blank would scan as a
    // single @@= operator. Likewise ". 4" is a prefix operator on 4 while ".4" is a number, and "U
    // &" keeps its blank because U& opens a Unicode string. A closing bracket ends OPERATOR(===)
    // by itself, so the "!" after it needs no blank. The schema in OPERATOR(myschema.===) is
    // missing from the outline and shows in the written text. The last row passes a length of 6
    // because a std::string built from the bare literal would stop at the NUL.
    CheckGoldenTable(provider, {
        Accept("a OPERATOR(myschema.===) b", "a Operator(myschema.===) b", "OperatorBinary(Column(ObjectColumn(a)) === Column(ObjectColumn(b)))", E),
        Accept("a OPERATOR(===) b", "a Operator(===) b", "OperatorBinary(Column(ObjectColumn(a)) === Column(ObjectColumn(b)))", E),
        Reject("a OPERATOR(+) b", "+", E, 12),
        Reject("OPERATOR(+)", "+", E, 10),
        Accept("a !", "a!", "OperatorPostfix(Column(ObjectColumn(a)) !)", E),
        Accept("a @> b ->> 'k'", "a @> b ->> 'k'", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) @> Column(ObjectColumn(b))) ->> Constant('k'))", E),
        Reject("a = ~ b", "~", E, 5),
        Accept(".t.c", " .t.c", "OperatorPrefix(Column(ObjectColumn(c t)) .)", E),
        Reject("= 5", "=", E, 1),
        Reject("~ a = b", "~", E, 1),
        Accept("@ a", " @a", "OperatorPrefix(Column(ObjectColumn(a)) @)", E),
        // An operator is set apart from a neighbour the scanner would read
        // on into it (operator characters, a '.' before digits, U before &),
        // OPERATOR(...) from the name before it.
        Accept("a ! !", "a! !", "OperatorPostfix(OperatorPostfix(Column(ObjectColumn(a)) !) !)", E),
        Accept("a @ @= = b", "a@ @= = b", "OperatorBinary(OperatorPostfix(OperatorPostfix(Column(ObjectColumn(a)) @) @=) = Column(ObjectColumn(b)))", E),
        Accept("a OPERATOR(===) !", "a Operator(===)!", "OperatorPostfix(OperatorPostfix(Column(ObjectColumn(a)) ===) !)", E),
        Accept(". 4::int", " . 4::Int", "OperatorPrefix(CastOperator(Constant(4) TypeStandard(NodeWithList(Int))) .)", E),
        Accept("- . 4", " - . 4", "OperatorPrefix(OperatorPrefix(Constant(4) .) -)", E),
        Accept("@ ? 1", " @ ?1", "OperatorPrefix(Parameter(? 1) @)", E),
        Accept("? &=", "? &=", "OperatorPostfix(Parameter(?) &=)", E),
        Accept("U & = u", "U & = u", "OperatorBinary(OperatorPostfix(Column(ObjectColumn(U)) &) = Column(ObjectColumn(u)))", E),
        // A NUL is a name character, a control character a blank.
        Accept(std::string("a\0@\x04@=", 6), std::string("a\0@ @=", 6), "", E),
    });
}

// IS forms, NOTNULL and ISNULL, quantified comparisons after any binary
// operator, BETWEEN and IN passes, OVERLAPS and the three pattern operators.
TEST(PGSQLGrammar, Predicates) {
    // LIKE, ILIKE and SIMILAR TO share one node in the outline, and so do their negated forms, so
    // a lost NOT would show in the written text and not in the tree.
    TvtPGSQLSyntaxProvider provider;
    // The postfix words have nodes of their own: ISNULL gives IsNullOp and NOTNULL gives NotNull,
    // while IS NULL and IS NOT NULL both give IsNull. After ANY, SOME or ALL the bracket's content
    // picks the node, a sub-query giving CompWithSubQuery and an expression CompWithSetExpression.
    // The word array in array[1] is read as a column with a subscript. The AND inside BETWEEN
    // belongs to it, so "a BETWEEN 1 AND 2 BETWEEN 3 AND 4" takes 2 as the first upper bound and
    // makes that whole test the left operand of the second.
    CheckGoldenTable(provider, {
        Accept("a NOTNULL", "a NotNull", "NotNull(Column(ObjectColumn(a)))", E),
        Accept("a ISNULL", "a IsNull", "IsNullOp(Column(ObjectColumn(a)))", E),
        Accept("a IS NOT TRUE", "a Is Not True", "IsTrue(Column(ObjectColumn(a)))", E),
        Accept("a IS FALSE", "a Is False", "IsFalse(Column(ObjectColumn(a)))", E),
        Accept("a IS UNKNOWN", "a Is Unknown", "IsUnknown(Column(ObjectColumn(a)))", E),
        Accept("a IS NOT NULL IS TRUE", "a Is Not Null Is True", "IsTrue(IsNull(Column(ObjectColumn(a))))", E),
        Accept("a = ANY (SELECT 1)", "a = Any(Select 1)", "CompWithSubQuery(Column(ObjectColumn(a)) = SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", E),
        Accept("a < ALL (b)", "a < All(b)", "CompWithSetExpression(Column(ObjectColumn(a)) < Column(ObjectColumn(b)))", E),
        Accept("a = SOME (array[1])", "a = Some(array[1])", "CompWithSetExpression(Column(ObjectColumn(a)) = ExpressionArraySelection(Column(ObjectColumn(array)) Constant(1)))", E),
        Accept("a || ANY (b)", "a || Any(b)", "CompWithSetExpression(Column(ObjectColumn(a)) || Column(ObjectColumn(b)))", E),
        Accept("a BETWEEN 1 AND 2 BETWEEN 3 AND 4", "a Between 1 And 2 Between 3 And 4", "Between(Between(Column(ObjectColumn(a)) Constant(1) Constant(2)) Constant(3) Constant(4))", E),
        Accept("a NOT BETWEEN 1 AND 2", "a Not Between 1 And 2", "Between(Column(ObjectColumn(a)) Constant(1) Constant(2))", E),
        Accept("a NOT IN (1, 2)", "a Not In (1, 2)", "InSet(Column(ObjectColumn(a)) ExpressionsList(Constant(1) Constant(2)))", E),
        Accept("a IN (SELECT 1)", "a In (Select 1)", "InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", E),
        Accept("a IN (1) NOT IN (2)", "a In (1) Not In (2)", "InSet(InSet(Column(ObjectColumn(a)) ExpressionsList(Constant(1))) ExpressionsList(Constant(2)))", E),
        Accept("(a, b) OVERLAPS (c, d)", "(a,b) Overlaps (c,d)", "Overlaps(Column(ObjectColumn(a)) Column(ObjectColumn(b)) Column(ObjectColumn(c)) Column(ObjectColumn(d)))", E),
        Accept("a LIKE 'x' ESCAPE '!'", "a Like 'x' Escape '!'", "LikeTemplate(Column(ObjectColumn(a)) Constant('x') Constant('!'))", E),
        Accept("a NOT SIMILAR TO 'x'", "a Not Similar To 'x'", "LikeTemplate(Column(ObjectColumn(a)) Constant('x'))", E),
        Accept("a NOT ILIKE 'x'", "a Not ILike 'x'", "LikeTemplate(Column(ObjectColumn(a)) Constant('x'))", E),
        Reject("x IS NOT DISTINCT FROM y", "DISTINCT", E, 10),
    });
}

// A criteria cell may lack its left operand; NOT before ILIKE and SIMILAR
// wraps the pattern test, NOT LIKE belongs to it.
TEST(PGSQLGrammar, CriterionCells) {
    // These cells are conditions whose column is given elsewhere, so the tree has to stand without
    // that operand instead of holding a placeholder for it.
    TvtPGSQLSyntaxProvider provider;
    // A missing operand leaves no child: "IS NOT NULL" is an IsNull with nothing inside. The blank
    // at the start of the written text marks where the operand would stand. "NOT ILIKE 'A%'" has
    // no such blank because a Not node is outermost there, while "a NOT ILIKE 'x'" in Predicates
    // gives a plain LikeTemplate with the negation kept in it. Both sides of an AND may lack their
    // operand, as in "<> 5 AND < 10", and a complete expression such as "a" is still accepted. The
    // closing row is strict on purpose, to show the same text refused.
    CheckGoldenTable(provider, {
        Loose(Accept("> 5", " > 5", "OperatorBinary(> Constant(5))", C)),
        Loose(Accept("= 5", " = 5", "OperatorBinary(= Constant(5))", C)),
        Loose(Accept("NOT LIKE 'A%'", " Not Like 'A%'", "LikeTemplate(Constant('A%'))", C)),
        Loose(Accept("NOT ILIKE 'A%'", "Not ILike 'A%'", "Not(LikeTemplate(Constant('A%')))", C)),
        Loose(Accept("NOT SIMILAR TO 'A%'", "Not Similar To 'A%'", "Not(LikeTemplate(Constant('A%')))", C)),
        Loose(Accept("IS NOT NULL", " Is Not Null", "IsNull", C)),
        Loose(Accept("NOT IN (1, 2)", " Not In (1, 2)", "InSet(ExpressionsList(Constant(1) Constant(2)))", C)),
        Loose(Accept("~* 'x'", " ~* 'x'", "OperatorBinary(~* Constant('x'))", C)),
        Loose(Accept("<> 5 AND < 10", " <> 5 And < 10", "And(OperatorBinary(<> Constant(5)) OperatorBinary(< Constant(10)))", C)),
        Loose(Accept("BETWEEN 1 AND 2", " Between 1 And 2", "Between(Constant(1) Constant(2))", C)),
        Loose(Accept("ISNULL", " IsNull", "IsNullOp", C)),
        Loose(Accept("a", "a", "Column(ObjectColumn(a))", C)),
        Reject("> 5", ">", C, 1),
    });
}

// Subscripts and slices after the casts; a cast to an array type is refused.
TEST(PGSQLGrammar, SubscriptsAndCasts) {
    TvtPGSQLSyntaxProvider provider;
    // An index adds one child after the array and a slice adds two, and each further pair of
    // brackets wraps the selection before it: a[1:2][3] takes element 3 of the slice. Casts are
    // read first, so once a subscript has been read a "::" has no place and is refused at offset
    // 5. For the same reason the "[" in x::int[] opens a subscript on the cast value, and the
    // refusal comes at the "]", where an index was needed. A slice needs its upper bound, so
    // "a[1:]" fails at its bracket too.
    CheckGoldenTable(provider, {
        Accept("a[1:2][3]", "a[1:2][3]", "ExpressionArraySelection(ExpressionArraySelection(Column(ObjectColumn(a)) Constant(1) Constant(2)) Constant(3))", E),
        Reject("a[1]::int", "::", E, 5),
        Reject("x::int[]", "]", E, 8),
        Accept("(a)[1]", "(a)[1]", "ExpressionArraySelection(Brackets(Column(ObjectColumn(a))) Constant(1))", E),
        Reject("a[1:]", "]", E, 5),
        Accept("x::varchar(20)::text", "x::VarChar(20)::Text", "CastOperator(CastOperator(Column(ObjectColumn(x)) TypeStandard(NodeWithList(VarChar ( 20 )))) TypeStandard(NodeWithList(Text)))", E),
    });
}

// Field selections, the three parameter forms (a positional number beyond
// 32 bits refused at its token), sub-queries, CASE, CAST and the special
// functions.
TEST(PGSQLGrammar, Operands) {
    // The blank after the dollar sign matters: "$ 1" is a positional parameter, while "$1" is read
    // as a column with that name.
    TvtPGSQLSyntaxProvider provider;
    // 2147483647 is 2^31 - 1, the largest positional number accepted; the outline does not show
    // the number, so the written text checks it. "$ 1.x" fails at "1." because the scanner takes
    // the dot into the number. One pair of brackets belongs to a sub-query itself, and a second
    // pair adds a Brackets node. A CASE outline lists the operand, then the ELSE value, then the
    // WHEN items, although ELSE is written last; absent parts are left out. EXTRACT accepts year
    // and timezone_hour as fields but refuses epoch at offset 9.
    CheckGoldenTable(provider, {
        Accept("( a ).b.c", "(a).b.c", "FieldSelection(FieldSelection(Brackets(Column(ObjectColumn(a))) b) c)", E),
        Accept("? 3", "?3", "Parameter(? 3)", E),
        Accept("?", "?", "Parameter(?)", E),
        Accept(":p", ":p", "Parameter(: p)", E),
        Accept(":1", ":1", "Parameter(: 1)", E),
        Accept("$ 1", "$ 1", "PositionalParam", E),
        Accept("$ 2147483647", "$ 2147483647", "PositionalParam", E),
        Reject("$ 2147483648", "2147483648", E, 3),
        Accept("$1", "$1", "Column(ObjectColumn($1))", E),
        Reject("$ 1.x", "1.", E, 3),
        Accept("(SELECT 1)", "(Select 1)", "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", E),
        Accept("((SELECT 1))", "((Select 1))", "Brackets(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))))", E),
        Accept("EXISTS (SELECT 1)", "Exists(Select 1)", "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", E),
        Accept("CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END", "Case x When 1 Then 'a' When 2 Then 'b' Else 'c' End", "CaseFunction(Column(ObjectColumn(x)) Constant('c') CaseFunctionItem(Constant(1) Constant('a')) CaseFunctionItem(Constant(2) Constant('b')))", E),
        Accept("CASE WHEN a THEN 1 END", "Case When a Then 1 End", "CaseFunction(CaseFunctionItem(Column(ObjectColumn(a)) Constant(1)))", E),
        Reject("CASE WHEN a THEN 1", "EOF", E, 19),
        Accept("CAST(x AS varchar(20))", "Cast(x As VarChar(20))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(VarChar ( 20 ))))", E),
        Accept("extract(year from d)", "Extract(Year From d)", "NodesList(NodeWithList(Extract ( Year _2 From _2 Column(ObjectColumn(d)) )))", E),
        Accept("extract(timezone_hour from d)", "Extract(TimeZone_Hour From d)", "NodesList(NodeWithList(Extract ( TimeZone_Hour _2 From _2 Column(ObjectColumn(d)) )))", E),
        Reject("extract(epoch from d)", "epoch", E, 9),
        Accept("char_length(x) + octet_length(y) + bit_length(z) + character_length(w)", "Char_Length(x) + Octet_Length(y) + Bit_Length(z) + Character_Length(w)", "OperatorBinary(OperatorBinary(OperatorBinary(NodesList(NodeWithList(Char_Length ( Column(ObjectColumn(x)) ))) + NodesList(NodeWithList(Octet_Length ( Column(ObjectColumn(y)) )))) + NodesList(NodeWithList(Bit_Length ( Column(ObjectColumn(z)) )))) + NodesList(NodeWithList(Character_Length ( Column(ObjectColumn(w)) ))))", E),
    });
}

// Aggregates by the provider's lists, DISTINCT kept with any call, count()
// and lower() with empty brackets.
TEST(PGSQLGrammar, Calls) {
    TvtPGSQLSyntaxProvider provider;
    // An argument of * makes any call an Aggregate, even anyname(*), and leaves no argument list;
    // count() keeps an empty list, which sets the two apart, while lower() has none. Names such as
    // sum that the provider knows as aggregates are written capitalised, yet count(*) stays as
    // typed. DISTINCT does not appear in the outline and does not turn a call into an Aggregate:
    // string_agg and array_agg stay Functions and still write it. ALL is the default and is
    // dropped, so sum(ALL x) becomes Sum(x). The word left is refused as a function name.
    CheckGoldenTable(provider, {
        Accept("count(*)", "count(*)", "Aggregate(QualifiedName(count))", E),
        Accept("count(x)", "Count(x)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("count()", "Count()", "Aggregate(QualifiedName(Count) ExpressionsList)", E),
        Accept("lower()", "lower()", "Function(QualifiedName(lower))", E),
        Accept("anyname(*)", "anyname(*)", "Aggregate(QualifiedName(anyname))", E),
        Accept("sum(DISTINCT x)", "Sum(Distinct x)", "Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("sum(ALL x)", "Sum(x)", "Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("lower(DISTINCT x)", "lower(Distinct x)", "Function(QualifiedName(lower) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("string_agg(DISTINCT v, ',')", "string_agg(Distinct v, ',')", "Function(QualifiedName(string_agg) ExpressionsList(Column(ObjectColumn(v)) Constant(',')))", E),
        Accept("array_agg(DISTINCT v)", "array_agg(Distinct v)", "Function(QualifiedName(array_agg) ExpressionsList(Column(ObjectColumn(v))))", E),
        Accept("pg_catalog.upper(x)", "pg_catalog.upper(x)", "Function(QualifiedName(upper pg_catalog) ExpressionsList(Column(ObjectColumn(x))))", E),
        Reject("left(a, 2)", "left", E, 1),
        Accept("coalesce(a, b)", "coalesce(a, b)", "Function(QualifiedName(coalesce) ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b))))", E),
    });
}

// Column references of up to five parts (empty parts only before the table),
// reserved words only in quotes, the 55 non-reserved words as names.
TEST(PGSQLGrammar, Names) {
    // A trailing ! in an outline marks a name that came in quotes, so that select! and a bare word
    // cannot be mistaken for each other.
    TvtPGSQLSyntaxProvider provider;
    // Quotes are removed and a doubled quote inside becomes one, so "a""b" is held as a"b and
    // doubled again when written. Without quotes, letter case is kept as typed. The limit of five
    // parts shows in the refusal of the fifth dot, at offset 10. In d..t.c the empty part stands
    // before the table and is kept as "", while in t..c it would be the table itself, so the
    // second dot is refused. The long sum covers words that also name types or functions but still
    // work as columns.
    CheckGoldenTable(provider, {
        Accept("a.b.c.d.e", "a.b.c.d.e", "Column(ObjectColumn(e d c b a))", E),
        Reject("a.b.c.d.e.f", ".", E, 10),
        Accept("d..t.c", "d..t.c", "Column(ObjectColumn(c t \"\" d))", E),
        Reject("t..c", ".", E, 3),
        Reject("select", "select", E, 1),
        Reject("date + 1", "date", E, 1),
        Reject("first", "first", E, 1),
        Reject("limit", "limit", E, 1),
        Accept("\"select\"", "\"select\"", "Column(ObjectColumn(select!))", E),
        Accept("\"a\"\"b\"", "\"a\"\"b\"", "Column(ObjectColumn(a\"b!))", E),
        Accept("name + type + length + data + count + c", "name + type + length + data + count + c", "OperatorBinary(OperatorBinary(OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(name)) + Column(ObjectColumn(type))) + Column(ObjectColumn(length))) + Column(ObjectColumn(data))) + Column(ObjectColumn(count))) + Column(ObjectColumn(c)))", E),
        Accept("MyTable.MyCol", "MyTable.MyCol", "Column(ObjectColumn(MyCol MyTable))", E),
        Accept("name", "name", "name", I),
        Reject("select", "select", I, 1),
        Accept("\"Sel\"\"ect\"", "\"Sel\"\"ect\"", "Sel\"ect!", I),
        Accept("a.b.c.d", "a.b.c.d", "DatabaseObject(d c b a)", N),
        Accept("a..b", "a..b", "DatabaseObject(b \"\" a)", N),
    });
}

// Numbers, the keyword constants, prefixed and dollar-quoted strings, interval
// literals with their qualifiers; a type word begins no literal but INTERVAL.
TEST(PGSQLGrammar, Literals) {
    TvtPGSQLSyntaxProvider provider;
    // Constants keep their source text, with quotes, prefix and escapes undecoded, so 1.e5 is
    // written back unchanged. A dollar-quoted string ends at its own tag, so the single $ inside
    // $q$ a $ b $q$ is content. A sign after INTERVAL is part of the constant, not a prefix
    // operator around it. A qualifier runs from a larger unit to a smaller one, and nothing may
    // follow second, so "second to minute" is refused at "to". After "day to", second takes one
    // precision, and the comma before another is refused at offset 29.
    CheckGoldenTable(provider, {
        Accept("1 + 1.5 + 1.e5 + .5", "1 + 1.5 + 1.e5 + .5", "OperatorBinary(OperatorBinary(OperatorBinary(Constant(1) + Constant(1.5)) + Constant(1.e5)) + Constant(.5))", E),
        Accept("null + true + false", "Null + True + False", "OperatorBinary(OperatorBinary(Constant(Null) + Constant(True)) + Constant(False))", E),
        Accept("b'0101' || 0x'FF'", "b'0101' || 0x'FF'", "OperatorBinary(Constant(b'0101') || Constant(0x'FF'))", E),
        Accept("E'it\\'s' || e'\\\\'", "E'it\\'s' || e'\\\\'", "OperatorBinary(Constant(E'it\\'s') || Constant(e'\\\\'))", E),
        Accept("U&'d\\0061t'", "U&'d\\0061t'", "Constant(U&'d\\0061t')", E),
        Accept("$$it's$$", "$$it's$$", "Constant($$it's$$)", E),
        Accept("$q$ a $ b $q$", "$q$ a $ b $q$", "Constant($q$ a $ b $q$)", E),
        Accept("'it''s'", "'it''s'", "Constant('it''s')", E),
        Accept("interval '1 day'", "Interval '1 day'", "Constant(Interval _2 '1 day' _2 NodeWithList)", E),
        Accept("interval -'2' hour to minute", "Interval -'2' Hour To Minute", "Constant(Interval _2 - '2' _2 NodeWithList(Hour _2 To _2 Minute))", E),
        Accept("interval '1' second(3)", "Interval '1' Second(3)", "Constant(Interval _2 '1' _2 NodeWithList(Second ( 3 )))", E),
        Reject("interval '1' day to second(3, 2)", ",", E, 29),
        Reject("interval '1' second to minute", "to", E, 21),
        Accept("interval '1' minute(2) to second(3)", "Interval '1' Minute(2) To Second(3)", "Constant(Interval _2 '1' _2 NodeWithList(Minute ( 2 ) _2 To _2 Second ( 3 )))", E),
        Reject("date '2020-01-01'", "date", E, 1),
        Reject("'a' 'b'", "'b'", E, 5),
    });
}

// The built-in types by their groups and user-defined types.
TEST(PGSQLGrammar, Types) {
    TvtPGSQLSyntaxProvider provider;
    // The outline tells built-in types, given as TypeStandard with their words and lengths, from
    // names taken as TypeUser. A word usable as a column can land in the second group, as name
    // does, and a qualified type lists its own name before its schema. Types of several words must
    // be complete: "double" alone is refused at the closing bracket, offset 17. A timestamp
    // without a zone clause gains none when written, since adding one would state something the
    // input left open. Blanks inside a length are not kept, so numeric(10, 2) becomes
    // Numeric(10,2).
    CheckGoldenTable(provider, {
        Accept("CAST(x AS timestamp(3) without time zone)", "Cast(x As TimeStamp(3) Without Time Zone)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(TimeStamp ( 3 ) _2 Without _2 Time _2 Zone)))", E),
        Accept("CAST(x AS time with time zone)", "Cast(x As Time With Time Zone)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Time _2 With _2 Time _2 Zone)))", E),
        Accept("CAST(x AS timestamp)", "Cast(x As TimeStamp)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(TimeStamp)))", E),
        Accept("CAST(x AS double precision)", "Cast(x As Double Precision)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Double _2 Precision)))", E),
        Reject("CAST(x AS double)", ")", E, 17),
        Accept("CAST(x AS character varying(10))", "Cast(x As Character Varying(10))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Character _2 Varying ( 10 ))))", E),
        Accept("CAST(x AS numeric(10, 2))", "Cast(x As Numeric(10,2))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Numeric ( 10 , 2 ))))", E),
        Accept("CAST(x AS bit varying(8))", "Cast(x As Bit Varying(8))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Bit _2 Varying ( 8 ))))", E),
        Accept("CAST(x AS cidr)", "Cast(x As cidr)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(cidr)))", E),
        Accept("CAST(x AS public.mytype)", "Cast(x As public.mytype)", "Cast(Column(ObjectColumn(x)) TypeUser(QualifiedName(mytype public)))", E),
        Accept("CAST(x AS name)", "Cast(x As name)", "Cast(Column(ObjectColumn(x)) TypeUser(QualifiedName(name)))", E),
        Accept("CAST(x AS text)", "Cast(x As Text)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Text)))", E),
        Accept("CAST(x AS binary varying)", "Cast(x As Binary Varying)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Binary _2 Varying)))", E),
    });
}
// String parts on lines of their own are one value: written back as parts
// with the line break between them, never as one literal with a quote in it.
TEST(PGSQLGrammar, AdjacentStringParts) {
    TvtPGSQLSyntaxProvider provider;
    // The line break is what joins the parts: with just a blank between them, 'def' is refused at
    // offset 7. Blanks and a carriage return around the break are reduced to one \n in both the
    // text and the outline. The parts join before any operator applies, so || takes the whole of
    // 'a''b' and 'c' as its left operand. The doubled quote inside the first part is content and
    // stays doubled.
    CheckGoldenTable(provider, {
        Accept("'abc'\n'def'", "'abc'\n'def'", "Constant('abc'\n'def')", E),
        Accept("'a''b'  \r\n  'c' || 'd'", "'a''b'\n'c' || 'd'", "OperatorBinary(Constant('a''b'\n'c') || Constant('d'))", E),
        Reject("'abc' 'def'", "'def'", E, 7),
    });
}

}  // namespace

// The lookahead sets hold the tokens that can begin their forms: a set
// that lost or gained a member drops readings or follows dead ones.
TEST(PGSQLGrammar, LookaheadSets) {
    // The sets are read directly, without a provider or any text, so a changed set is reported
    // here even if no row in the tables above reaches the token concerned.
    const pgsql::GrammarSets& s = pgsql::Sets();
    // These are the words that may serve as names without quotes. Adding one means changing this
    // count and any row that refuses it: if first became non-reserved, this would be 56 and the
    // Reject row for it in Names would no longer hold. EXPECT is used so that a failure does not
    // end the test, and one run shows each count that moved.
    EXPECT_EQ(s.NonReserved.Count(), 55);
    EXPECT_EQ(s.IdentifierStart.Count(), 57);
    // The sets are separate but their members overlap, so a token that begins a new kind of
    // operand may change several of these counts at once. Check each difference against the
    // grammar before updating its number.
    EXPECT_EQ(s.ExpressionStart.Count(), 105);
    EXPECT_EQ(s.PatternOperand.Count(), 100);
    EXPECT_EQ(s.ValueList.Count(), 106);
    EXPECT_EQ(s.Operand.Count(), 93);
    EXPECT_EQ(s.UnsignedOperand.Count(), 91);
}
