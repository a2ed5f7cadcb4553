// The Oracle grammar's entries below the statement: value expressions,
// parameters and pseudo-columns, function calls and analytic windows, CASE,
// EXTRACT, SUBSTRING and intervals, conditions (also as a criteria cell of
// the designer's grid), identifiers and object names, select items, single
// FROM sources and the data types of CAST: golden rows of what each text
// reads as (the tree's outline and the text written back) or the token
// where it is refused.

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"

namespace {

// The entry given with a row decides what its text may be, so the same kind of text can pass at
// one entry and fail at another: "a = b" is refused here at its "=", position 3, while "a = 1" is
// read at the Condition entry. A row moved to another entry needs its expectation worked out
// again.
constexpr auto E = TvtParseEntry::Expression;
// A condition must hold a predicate. A bare "a" is refused at this entry with EOF at position 2,
// one past its single character, though the same "a" is a complete value expression.
constexpr auto C = TvtParseEntry::Condition;
// A single name, whose outline is the name itself without a node around it. A name given in quotes
// is shown without them and with "!" after it, so "na me" in quotes gives na me! in the outline.
constexpr auto I = TvtParseEntry::Identifier;
// A dotted name, whose outline lists the parts from the last to the first: "a.b.c.d" gives d c b
// a. A database link comes last in the text and so first in the outline, as in lnk t s for
// "s.t@lnk".
constexpr auto N = TvtParseEntry::QualifiedName;
// One item of a select list with its alias. The outline puts the alias before the expression it
// names, the reverse of the text, so "a 'x'" shows the alias node and then the column.
constexpr auto L = TvtParseEntry::SelectItem;
// One source of a FROM clause. As with select items, the outline shows the alias before the
// object, and a partition or sample clause before both.
constexpr auto F = TvtParseEntry::FromSource;

// A criteria cell of the designer's grid: a predicate may lack its left operand.
TvtGoldenCase Loose(TvtGoldenCase c) {
    // With Strict off a condition may begin at its operator: "= 5" is refused at position 1 as a
    // strict row and gives OperatorBinary(= Constant(5)) as a loose one. The case is taken by
    // value and returned, so the wrapper can stand directly around Accept within a table and
    // leaves the other rows strict.
    c.Strict = false;
    return c;
}

// Operators, literals, pseudo-columns (a literal before a column named so),
// names with links and the outer-join mark, parameters; PRIOR takes the whole
// expression after it and is written without added brackets.
TEST(ORACLEGrammar, ValueExpressions) {
    // No server version is set on the provider, so these rows hold for its default one. An
    // accepted row gives the input, the text written back, the outline and the entry. A refused
    // row gives the offending token, the entry and the token's position counted from 1: in
    // "rownum.x" the "." is at 7, and "1 +" ends in EOF at 4, one past its last character.
    TvtOracleSyntaxProvider provider;
    // "||" ranks with "+" and "-", and equal operators group from the left: "a || b + c" joins
    // first and adds second, and "1 - 2 - 3" means (1 - 2) - 3, which is -4 and not 2. A prefix
    // minus is written with a space before it, which keeps "- - a" from becoming "--a", the start
    // of a SQL comment. PRIOR reaches further than a prefix minus: "PRIOR a + 1" holds the whole
    // sum, "-a * b" negates a alone, and a second PRIOR ends up inside the first one's expression.
    CheckGoldenTable(provider, {
        Accept("a || b + c", "a || b + c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) || Column(ObjectColumn(b))) + Column(ObjectColumn(c)))", E),
        Accept("-a * b", " -a * b", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) -) * Column(ObjectColumn(b)))", E),
        Accept("- - a", " - -a", "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(a)) -) -)", E),
        Accept("a - b + c", "a - b + c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) - Column(ObjectColumn(b))) + Column(ObjectColumn(c)))", E),
        Accept("1 - 2 - 3", "1 - 2 - 3", "OperatorBinary(OperatorBinary(Constant(1) - Constant(2)) - Constant(3))", E),
        Accept("(a + 1) * 2", "(a + 1) * 2", "OperatorBinary(Brackets(OperatorBinary(Column(ObjectColumn(a)) + Constant(1))) * Constant(2))", E),
        Accept("(a, b)", "(a, b)", "ExpressionsList(ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b))))", E),
        Accept("(a, (b, c))", "(a, (b, c))", "ExpressionsList(ExpressionsList(Column(ObjectColumn(a)) ExpressionsList(ExpressionsList(Column(ObjectColumn(b)) Column(ObjectColumn(c))))))", E),
        Accept("0x1F + 1.5e3 + .5", "0x1F + 1.5e3 + .5", "OperatorBinary(OperatorBinary(Constant(0x1F) + Constant(1.5e3)) + Constant(.5))", E),
        Accept("'it''s' || 'x'", "'it''s' || 'x'", "OperatorBinary(Constant('it''s') || Constant('x'))", E),
        Accept("{d '2001-02-03'}", "{d '2001-02-03'}", "Constant({d '2001-02-03'})", E),
        Accept("null", "Null", "Constant(Null)", E),
        Accept("sysdate + uid", "SysDate + UId", "OperatorBinary(Constant(SysDate) + Constant(UId))", E),
        Accept("user", "User", "Constant(User)", E),
        Accept("rowid", "RowId", "Constant(RowId)", E),
        Accept("level", "Level", "Constant(Level)", E),
        Accept("t.rownum", "t.RowNum", "Column(ObjectColumn(RowNum t))", E),
        Accept("rownum", "RowNum", "Column(ObjectColumn(RowNum))", E),
        Reject("rownum.x", ".", E, 7),
        Accept("a.b.c.d.e", "a.b.c.d.e", "Column(ObjectColumn(e d c b a))", E),
        Accept("\"a\"\"b\".c", "\"a\"\"b\".c", "Column(ObjectColumn(c a\"b!))", E),
        Accept("True", "True", "Column(ObjectColumn(True))", E),
        Accept("a@lnk", "a@lnk", "Column(ObjectColumn(lnk a))", E),
        Accept("s.t.c@lnk(+)", "s.t.c@lnk(+)", "Column(ObjectColumn(lnk c t s))", E),
        Accept(":p + ?x + &v", ":p + ?x + &v", "OperatorBinary(OperatorBinary(Parameter(: p) + Parameter(? x)) + Parameter(& v))", E),
        Accept(":", ":", "Parameter(:)", E),
        Accept("?", "?", "Parameter(?)", E),
        Accept(":\"a b\"", ":\"a b\"", "Parameter(: \"a b\")", E),
        Reject("N'x'", "N'x'", E, 1),
        Reject("'open", "'open", E, 1),
        Reject("[1]", "[", E, 1),
        Reject("a = b", "=", E, 3),
        Reject("1 +", "EOF", E, 4),
        Accept("PRIOR a + 1", "Prior a + 1", "NodesList(NodeWithList(Prior _2 OperatorBinary(Column(ObjectColumn(a)) + Constant(1))))", E),
        Accept("PRIOR a * 2 - PRIOR b", "Prior a * 2 - Prior b", "NodesList(NodeWithList(Prior _2 OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) * Constant(2)) - NodesList(NodeWithList(Prior _2 Column(ObjectColumn(b)))))))", E),
        Accept("- PRIOR a + 1", " -Prior a + 1", "OperatorPrefix(NodesList(NodeWithList(Prior _2 OperatorBinary(Column(ObjectColumn(a)) + Constant(1)))) -)", E),
    });
}

// A call with '*' is an aggregate; DISTINCT is kept in every call; after a
// call's '(' ALL and DISTINCT are its quantifier. CAST reads calls named cast.
TEST(ORACLEGrammar, CallsAndWindows) {
    // The outline does not show a call's quantifier: "count(ALL a)" and "count(DISTINCT a)" have
    // the same one, and it is the written text that proves DISTINCT kept and ALL dropped. Spelling
    // differs by form too. An aggregate with arguments is written in the dialect's own capitals,
    // as Count(a), while "count(*)" and "COUNT(*)" come back as typed. A word without brackets is
    // a plain column, so "count" and "cast" alone are no calls.
    TvtOracleSyntaxProvider provider;
    // A window wraps its call: the aggregate or function stays a node of its own, followed by Over
    // and the words between the brackets. Partition columns stand singly with commas between them,
    // while the sort items are gathered in an OrderByClause whose outline leaves out DESC and
    // NULLS FIRST. A frame bound pairs its amount with its direction, so "5 PRECEDING" is
    // Constant(5) and Preceding. A frame needs an ORDER BY before it, hence "sum(a) OVER (ROWS 1
    // PRECEDING)" is refused at ROWS, position 14.
    CheckGoldenTable(provider, {
        Accept("count", "count", "Column(ObjectColumn(count))", E),
        Accept("f()", "f()", "Function(QualifiedName(f) ExpressionsList)", E),
        Accept("f(ALL)", "f(All)", "Function(QualifiedName(f) ExpressionsList)", E),
        Accept("count(*)", "count(*)", "Aggregate(QualifiedName(count))", E),
        Accept("COUNT(*)", "COUNT(*)", "Aggregate(QualifiedName(COUNT))", E),
        Accept("count(ALL a)", "Count(a)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("count(DISTINCT a)", "Count(Distinct a)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("sum(DISTINCT a)", "Sum(Distinct a)", "Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("nvl(DISTINCT a, 0)", "NVL(Distinct a, 0)", "Function(QualifiedName(nvl) ExpressionsList(Column(ObjectColumn(a)) Constant(0)))", E),
        Accept("count(DISTINCT(a))", "Count(Distinct (a))", "Aggregate(QualifiedName(Count) ExpressionsList(Brackets(Column(ObjectColumn(a)))))", E),
        Accept("DISTINCT(a, b)", "Distinct(a, b)", "Function(QualifiedName(Distinct) ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b))))", E),
        Accept("SET(x)", "SET(x)", "Function(QualifiedName(Set) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("UNIQUE(x)", "Unique(x)", "Function(QualifiedName(Unique) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("s.f(1)", "s.f(1)", "Function(QualifiedName(f s) ExpressionsList(Constant(1)))", E),
        Accept("f@lnk(1)", "f@lnk(1)", "Function(QualifiedName(lnk f) ExpressionsList(Constant(1)))", E),
        Accept("@x(1)", "@x(1)", "Function(QualifiedName(x) ExpressionsList(Constant(1)))", E),
        Accept("cast(x)", "Cast(x)", "Function(QualifiedName(cast) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("cast(*)", "cast(*)", "Aggregate(QualifiedName(cast))", E),
        Accept("cast(DISTINCT x, y)", "Cast(Distinct x, y)", "Function(QualifiedName(cast) ExpressionsList(Column(ObjectColumn(x)) Column(ObjectColumn(y))))", E),
        Accept("cast(a, b) OVER (PARTITION BY c)", "Cast(a, b) Over (Partition By c)", "NodesList(NodeWithList(Function(QualifiedName(cast) ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b)))) _2 Over _2 ( Partition _2 By _2 Column(ObjectColumn(c)) )))", E),
        Accept("cast", "cast", "Column(ObjectColumn(cast))", E),
        Accept("sum(a) OVER ()", "Sum(a) Over ()", "NodesList(NodeWithList(Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(a)))) _2 Over _2 ( )))", E),
        Accept("sum(a) OVER (PARTITION BY c)", "Sum(a) Over (Partition By c)", "NodesList(NodeWithList(Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(a)))) _2 Over _2 ( Partition _2 By _2 Column(ObjectColumn(c)) )))", E),
        Accept("sum(a) OVER (ORDER BY b RANGE 5 PRECEDING)", "Sum(a) Over (Order By b Range 5 Preceding)", "NodesList(NodeWithList(Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(a)))) _2 Over _2 ( Order _2 By _2 OrderByClause(OrderByItem(Column(ObjectColumn(b)))) _2 Range _2 NodeWithList(Constant(5) _2 Preceding) )))", E),
        Accept("count(*) OVER (PARTITION BY a ORDER BY b ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)", "count(*) Over (Partition By a Order By b Rows Between Unbounded Preceding And Current Row)", "NodesList(NodeWithList(Aggregate(QualifiedName(count)) _2 Over _2 ( Partition _2 By _2 Column(ObjectColumn(a)) _2 Order _2 By _2 OrderByClause(OrderByItem(Column(ObjectColumn(b)))) _2 Rows _2 Between _2 NodeWithList(Unbounded _2 Preceding) _2 And _2 NodeWithList(Current _2 Row) )))", E),
        Accept("SUM(x) OVER (PARTITION BY a, b ORDER BY c ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)", "Sum(x) Over (Partition By a, b Order By c Rows Between Unbounded Preceding And Current Row)", "NodesList(NodeWithList(Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x)))) _2 Over _2 ( Partition _2 By _2 Column(ObjectColumn(a)) , _2 Column(ObjectColumn(b)) _2 Order _2 By _2 OrderByClause(OrderByItem(Column(ObjectColumn(c)))) _2 Rows _2 Between _2 NodeWithList(Unbounded _2 Preceding) _2 And _2 NodeWithList(Current _2 Row) )))", E),
        Accept("rank() OVER (ORDER SIBLINGS BY a DESC NULLS FIRST)", "Rank() Over (Order Siblings By a Desc Nulls First)", "NodesList(NodeWithList(Aggregate(QualifiedName(Rank) ExpressionsList) _2 Over _2 ( Order _2 Siblings _2 By _2 OrderByClause(OrderByItem(Column(ObjectColumn(a)))) )))", E),
        Accept("lag(a, 1) OVER (ORDER BY b ROWS BETWEEN 1 PRECEDING AND 2 FOLLOWING)", "lag(a, 1) Over (Order By b Rows Between 1 Preceding And 2 Following)", "NodesList(NodeWithList(Function(QualifiedName(lag) ExpressionsList(Column(ObjectColumn(a)) Constant(1))) _2 Over _2 ( Order _2 By _2 OrderByClause(OrderByItem(Column(ObjectColumn(b)))) _2 Rows _2 Between _2 NodeWithList(Constant(1) _2 Preceding) _2 And _2 NodeWithList(Constant(2) _2 Following) )))", E),
        Reject("sum(a) OVER (ROWS 1 PRECEDING)", "ROWS", E, 14),
    });
}

// CASE in its two forms, EXTRACT, SUBSTRING with FROM and FOR, scalar
// sub-queries and interval literals.
TEST(ORACLEGrammar, CaseExtractSubstringIntervals) {
    // With an operand after CASE each WHEN takes a value, so "CASE a WHEN b = 1" is refused at the
    // "=", position 15; without one each WHEN takes a condition. The outline puts the ELSE value
    // ahead of the WHEN items, which is why Constant(3) comes first in the row that ends in ELSE
    // 3. SUBSTRING takes FROM and FOR here, and a comma is refused: in "substring(a, 2)" it is the
    // token at 12.
    TvtOracleSyntaxProvider provider;
    // An interval's amount must be a string, with a sign allowed before it: "INTERVAL 5 DAY" is
    // refused at the 5. A precision may follow the leading field, but not the MONTH after TO, so
    // "YEAR(2) TO MONTH(1)" fails at its second bracket. SECOND takes two numbers, written back
    // without a space as Second(2,3). For a scalar sub-query the first pair of brackets belongs to
    // the Select node itself, and a Brackets node appears with the second pair.
    CheckGoldenTable(provider, {
        Accept("CASE a WHEN 1 THEN 2 END", "Case a When 1 Then 2 End", "CaseFunction(Column(ObjectColumn(a)) CaseFunctionItem(Constant(1) Constant(2)))", E),
        Accept("CASE WHEN a = 1 THEN 1 WHEN b = 2 THEN 2 ELSE 3 END", "Case When a = 1 Then 1 When b = 2 Then 2 Else 3 End", "CaseFunction(Constant(3) CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(1)) CaseFunctionItem(OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) Constant(2)))", E),
        Reject("CASE a WHEN b = 1 THEN 2 END", "=", E, 15),
        Accept("EXTRACT(TIMEZONE_HOUR FROM d)", "Extract(TimeZone_Hour From d)", "NodesList(NodeWithList(Extract ( TimeZone_Hour _2 From _2 Column(ObjectColumn(d)) )))", E),
        Accept("EXTRACT(SECOND FROM d)", "Extract(Second From d)", "NodesList(NodeWithList(Extract ( Second _2 From _2 Column(ObjectColumn(d)) )))", E),
        Accept("EXTRACT(year FROM d)", "Extract(Year From d)", "NodesList(NodeWithList(Extract ( Year _2 From _2 Column(ObjectColumn(d)) )))", E),
        Accept("SUBSTRING(a FROM 2 FOR 3)", "SubString(a From 2 For 3)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(a)) Constant(2) Constant(3)))", E),
        Accept("SUBSTRING(a FROM 2)", "SubString(a From 2)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(a)) Constant(2)))", E),
        Reject("substring(a, 2)", ",", E, 12),
        Accept("(SELECT max(a) FROM t)", "(Select Max(a) From t)", "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate(QualifiedName(Max) ExpressionsList(Column(ObjectColumn(a)))))) FromClause(FromObject(DatabaseObject(t))))))", E),
        Accept("((SELECT a FROM t))", "((Select a From t))", "Brackets(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))))", E),
        Accept("INTERVAL '1-2' YEAR TO MONTH", "Interval '1-2' Year To Month", "Constant(Interval _2 '1-2' _2 NodeWithList(Year _2 To _2 Month))", E),
        Accept("INTERVAL '5' DAY(3)", "Interval '5' Day(3)", "Constant(Interval _2 '5' _2 NodeWithList(Day ( 3 )))", E),
        Accept("INTERVAL - '5' DAY", "Interval -'5' Day", "Constant(Interval _2 - '5' _2 NodeWithList(Day))", E),
        Accept("INTERVAL '5' DAY", "Interval '5' Day", "Constant(Interval _2 '5' _2 NodeWithList(Day))", E),
        Accept("INTERVAL '1.5' SECOND(2, 3)", "Interval '1.5' Second(2,3)", "Constant(Interval _2 '1.5' _2 NodeWithList(Second ( 2 , 3 )))", E),
        Reject("INTERVAL 5 DAY", "5", E, 10),
        Reject("INTERVAL '5' YEAR(2) TO MONTH(1)", "(", E, 30),
    });
}

// AND binds tighter than OR; NOT before LIKE, BETWEEN or IN is the
// predicate's; on the right of a comparison ALL is the quantifier.
TEST(ORACLEGrammar, Conditions) {
    // A chain of ANDs gives one And node with its predicates side by side, as in the row with
    // seven comparisons. The AND of BETWEEN is taken by the predicate first: "a BETWEEN 1 AND 2
    // AND b = 3" is a Between and a comparison. A leading NOT makes a Not node over the one
    // predicate after it. A NOT inside a predicate leaves no trace in the outline, so for "x NOT
    // LIKE 'a%'" or "a IS NOT NAN" the written text alone shows that the negation is kept.
    TvtOracleSyntaxProvider provider;
    // An opening bracket does not tell what it holds: "(a) = 1" brackets an expression and "(a =
    // 1)" a whole condition, and the place of the Brackets node shows which was read. Comparisons
    // do not chain, so "a = b = c" is refused at the second "=". After a comparison ALL is a
    // quantifier and its set ends the predicate, which makes the "+" of "a = ALL(x) + 1" the
    // refused token at 12. The outer-join mark "(+)" is missing from the outline and is checked
    // through the written text.
    CheckGoldenTable(provider, {
        Accept("a = 1 OR b = 2 AND c = 3", "a = 1 Or b = 2 And c = 3", "Or(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) And(OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) OperatorBinary(Column(ObjectColumn(c)) = Constant(3))))", C),
        Accept("NOT a = 1 AND b = 2", "Not a = 1 And b = 2", "And(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))) OperatorBinary(Column(ObjectColumn(b)) = Constant(2)))", C),
        Accept("a = 1", "a = 1", "OperatorBinary(Column(ObjectColumn(a)) = Constant(1))", C),
        Accept("(a = 1)", "(a = 1)", "Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)))", C),
        Accept("(a) = 1", "(a) = 1", "OperatorBinary(Brackets(Column(ObjectColumn(a))) = Constant(1))", C),
        Accept("((a = 1))", "((a = 1))", "Brackets(Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Reject("a", "EOF", C, 2),
        Reject("= 5", "=", C, 1),
        Reject("NOT LIKE 'a%'", "NOT", C, 1),
        Accept("x NOT LIKE 'a%'", "x Not Like 'a%'", "LikeTemplate(Column(ObjectColumn(x)) Constant('a%'))", C),
        Accept("NOT x LIKE 'a%'", "Not x Like 'a%'", "Not(LikeTemplate(Column(ObjectColumn(x)) Constant('a%')))", C),
        Accept("(a, b) IN ((1, 2), (3, 4))", "(a, b) In ((1, 2), (3, 4))", "InSet(ExpressionsList(ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b)))) ExpressionsList(ExpressionsList(ExpressionsList(Constant(1) Constant(2))) ExpressionsList(ExpressionsList(Constant(3) Constant(4)))))", C),
        Accept("a IN (1)", "a In (1)", "InSet(Column(ObjectColumn(a)) ExpressionsList(Constant(1)))", C),
        Accept("a IN (SELECT b FROM t)", "a In (Select b From t)", "InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("a NOT IN ((SELECT b FROM t))", "a Not In ((Select b From t))", "InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(t)))))))", C),
        Accept("a = SOME (1, 2)", "a = Some(1, 2)", "CompWithSetSetOfExpressions(Column(ObjectColumn(a)) = ExpressionsList(Constant(1) Constant(2)))", C),
        Accept("a = ALL (1, 2)", "a = All(1, 2)", "CompWithSetSetOfExpressions(Column(ObjectColumn(a)) = ExpressionsList(Constant(1) Constant(2)))", C),
        Accept("a > ALL (SELECT b FROM u)", "a > All(Select b From u)", "CompWithSubQuery(Column(ObjectColumn(a)) > SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u))))))", C),
        Accept("x > ANY (1, 2)", "x > Any(1, 2)", "CompWithSetSetOfExpressions(Column(ObjectColumn(x)) > ExpressionsList(Constant(1) Constant(2)))", C),
        Reject("a = ALL(x) + 1", "+", C, 12),
        Accept("a IS NOT NAN", "a Is Not NaN", "IsNaN(Column(ObjectColumn(a)))", C),
        Accept("a IS EMPTY", "a Is Empty", "IsEmpty(Column(ObjectColumn(a)))", C),
        Accept("a IS NULL", "a Is Null", "IsNull(Column(ObjectColumn(a)))", C),
        Accept("a IS OF TYPE (ONLY s.t1, t2)", "a Is Of Type (Only s.t1, t2)", "IsOfType(Column(ObjectColumn(a)) NodeWithList(NodeWithList(Only _2 TypeUser(QualifiedName(t1 s))) NodeWithList(TypeUser(QualifiedName(t2)))))", C),
        Accept("x IS NOT OF TYPE (ONLY t1, t2)", "x Is Not Of Type (Only t1, t2)", "IsOfType(Column(ObjectColumn(x)) NodeWithList(NodeWithList(Only _2 TypeUser(QualifiedName(t1))) NodeWithList(TypeUser(QualifiedName(t2)))))", C),
        Accept("a IS OF (t)", "a Is Of (t)", "IsOfType(Column(ObjectColumn(a)) NodeWithList(NodeWithList(TypeUser(QualifiedName(t)))))", C),
        Accept("a LIKE 'x' ESCAPE '\\'", "a Like 'x' Escape '\\'", "LikeTemplate(Column(ObjectColumn(a)) Constant('x') Constant('\\'))", C),
        Accept("a BETWEEN 1 AND 2 AND b = 3", "a Between 1 And 2 And b = 3", "And(Between(Column(ObjectColumn(a)) Constant(1) Constant(2)) OperatorBinary(Column(ObjectColumn(b)) = Constant(3)))", C),
        Accept("a NOT BETWEEN 1 AND 2", "a Not Between 1 And 2", "Between(Column(ObjectColumn(a)) Constant(1) Constant(2))", C),
        Accept("EXISTS (SELECT 1 FROM dual)", "Exists(Select 1 From dual)", "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(dual))))))", C),
        Accept("NOT EXISTS (SELECT * FROM t WHERE t.a = b.a)", "Not Exists(Select * From t Where t.a = b.a)", "Not(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a t)) = Column(ObjectColumn(a b)))))))", C),
        Accept("a != b AND a !< b AND a !> b AND a <= b AND a >= b AND a <> b AND a < b", "a != b And a !< b And a !> b And a <= b And a >= b And a <> b And a < b", "And(OperatorBinary(Column(ObjectColumn(a)) != Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) !< Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) !> Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) <= Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) >= Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) <> Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) < Column(ObjectColumn(b))))", C),
        Accept("a = b(+)", "a = b(+)", "OperatorBinary(Column(ObjectColumn(a)) = Column(ObjectColumn(b)))", C),
        Accept("a.x(+) = b.x", "a.x(+) = b.x", "OperatorBinary(Column(ObjectColumn(x a)) = Column(ObjectColumn(x b)))", C),
        Accept("x = TRUE", "x = TRUE", "OperatorBinary(Column(ObjectColumn(x)) = Column(ObjectColumn(TRUE)))", C),
        Reject("a = b = c", "=", C, 7),
        Reject("a IS TRUE", "TRUE", C, 6),
        Reject("a = 1 AND", "EOF", C, 10),
        Reject("a = 1;", ";", C, 6),
    });
}

// With the left operand left out, and '= TRUE' as the boolean tail.
TEST(ORACLEGrammar, CriteriaCellConditions) {
    // Each row is wrapped in Loose, since the strict entry refuses such text at its first token,
    // as "= 5" and "NOT LIKE 'a%'" show in the table of conditions. The absent operand leaves no
    // placeholder in the outline: BETWEEN has two children here instead of three, and IS NOT NULL
    // has none. The written text mostly starts with a space, where the operand would have stood.
    TvtOracleSyntaxProvider provider;
    // TRUE and FALSE change their meaning with the mode. In a cell "x = FALSE" compares with
    // Constant(False) and is written False, while the strict "x = TRUE" compares with a column of
    // that name and keeps its capitals. Each side of an OR may lack its operand separately, as in
    // "> 5 OR < 2". "NOT = 5" becomes a Not node around the comparison, because "=" has no negated
    // form of its own as LIKE has.
    CheckGoldenTable(provider, {
        Loose(Accept("= 5", " = 5", "OperatorBinary(= Constant(5))", C)),
        Loose(Accept("> 5", " > 5", "OperatorBinary(> Constant(5))", C)),
        Loose(Accept("LIKE 'a%'", " Like 'a%'", "LikeTemplate(Constant('a%'))", C)),
        Loose(Accept("IS NOT NULL", " Is Not Null", "IsNull", C)),
        Loose(Accept("BETWEEN 1 AND 2", " Between 1 And 2", "Between(Constant(1) Constant(2))", C)),
        Loose(Accept("IN (1, 2)", " In (1, 2)", "InSet(ExpressionsList(Constant(1) Constant(2)))", C)),
        Loose(Accept("NOT LIKE 'a%'", " Not Like 'a%'", "LikeTemplate(Constant('a%'))", C)),
        Loose(Accept("NOT = 5", "Not = 5", "Not(OperatorBinary(= Constant(5)))", C)),
        Loose(Accept("= TRUE", " = True", "OperatorBinary(= Constant(True))", C)),
        Loose(Accept("x = FALSE", "x = False", "OperatorBinary(Column(ObjectColumn(x)) = Constant(False))", C)),
        Loose(Accept("> 5 OR < 2", " > 5 Or < 2", "Or(OperatorBinary(> Constant(5)) OperatorBinary(< Constant(2)))", C)),
    });
}

// The 58 keywords that are no reserved words stand as names; a name refused
// by the identifier entry is written in quotes.
TEST(ORACLEGrammar, IdentifiersAndNames) {
    // The rows with count, model, keep, seed and rowid show words that the grammar also uses
    // elsewhere standing as plain names in the case they were typed. The entry matters for them:
    // "rowid" is a name here and a constant at the Expression entry, where it is written RowId. A
    // doubled quote inside a quoted name stands for one quote character, so the outline shows a"b!
    // while the written text doubles it again.
    TvtOracleSyntaxProvider provider;
    // Quotes are kept where the name needs them and dropped where it does not: "na me" holds a
    // space and stays quoted, while the quoted S of the last row is written bare. Oracle folds
    // unquoted names to capitals, so the bare S still means the same schema. The outline keeps the
    // mark, as S!, so it records how the name was given even when the written text no longer shows
    // it.
    CheckGoldenTable(provider, {
        Accept("name", "name", "name", I),
        Accept("\"na me\"", "\"na me\"", "na me!", I),
        Accept("\"a\"\"b\"", "\"a\"\"b\"", "a\"b!", I),
        Accept("count", "count", "count", I),
        Accept("model", "model", "model", I),
        Accept("keep", "keep", "keep", I),
        Accept("seed", "seed", "seed", I),
        Accept("rowid", "rowid", "rowid", I),
        Accept("s.t@lnk", "s.t@lnk", "DatabaseObject(lnk t s)", N),
        Accept("a.b.c.d", "a.b.c.d", "DatabaseObject(d c b a)", N),
        Accept("\"S\".t", "S.t", "DatabaseObject(t S!)", N),
    });
}

// Select items with their aliases; one FROM source with its partition,
// sample and alias (a comma list is no single source).
TEST(ORACLEGrammar, SelectItemsAndFromSources) {
    // AS is written back if the text had it and is not added otherwise: "a + 1 AS total" keeps it,
    // and "a model" stays without it. The latter also shows a word that can open a clause being
    // taken as an alias. An alias given as a string keeps its apostrophes in the outline, unlike
    // one in double quotes, which is shown bare with the "!" mark. A star may follow a name with a
    // link, as in "s.t@l.*".
    TvtOracleSyntaxProvider provider;
    // The outline leaves out much of what the extender clauses hold. PARTITION and SUBPARTITION
    // give the same ToraSQLPartitionClause node, and a sample shows neither its percentage, nor
    // BLOCK, nor its seed, so the written text is the check that 10.5 and 7 survive. Brackets
    // after a name make it a FromFunction, with an empty list for "f()", where the bare name is a
    // FromObject. TABLE(...) instead holds a whole expression, so its f(1) is an ordinary Function
    // node.
    CheckGoldenTable(provider, {
        Accept("*", "*", "SelectItemAllColumns", L),
        Accept("t.*", "t.*", "SelectItemAllTableColumns(DatabaseObject(t))", L),
        Accept("s.t@l.*", "s.t@l.*", "SelectItemAllTableColumns(DatabaseObject(l t s))", L),
        Accept("a + 1 AS total", "a + 1 As total", "SelectItemExpression(AliasExpressionAlias(total) OperatorBinary(Column(ObjectColumn(a)) + Constant(1)))", L),
        Accept("a \"x y\"", "a \"x y\"", "SelectItemExpression(AliasExpressionAlias(x y!) Column(ObjectColumn(a)))", L),
        Accept("a 'x'", "a 'x'", "SelectItemExpression(AliasExpressionAlias('x') Column(ObjectColumn(a)))", L),
        Accept("a model", "a model", "SelectItemExpression(AliasExpressionAlias(model) Column(ObjectColumn(a)))", L),
        Accept("t x", "t x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("t SAMPLE (1.5)", "t Sample (1.5)", "FromObject(ToraSQLFromObjectExtender(ToraSQLSampleClause) DatabaseObject(t))", F),
        Accept("(SELECT 1 FROM dual)", "(Select 1 From dual)", "FromQuery(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(dual))))))", F),
        Accept("(SELECT 1 FROM dual) v", "(Select 1 From dual) v", "FromQuery(AliasObjectAlias(v) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(dual))))))", F),
        Accept("t AS x", "t As x", "FromObject(AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("t PARTITION (p) SAMPLE BLOCK (10.5) SEED (7) x", "t Partition(p) Sample Block (10.5) Seed (7) x", "FromObject(ToraSQLFromObjectExtender(ToraSQLPartitionClause(p) ToraSQLSampleClause) AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("t SUBPARTITION (sp)", "t SubPartition(sp)", "FromObject(ToraSQLFromObjectExtender(ToraSQLPartitionClause(sp)) DatabaseObject(t))", F),
        Accept("ONLY (s.v) x", "Only(s.v) x", "ToraSQLFromObjectOnly(AliasObjectAlias(x) DatabaseObject(v s))", F),
        Accept("TABLE(f(1)) t", "Table(f(1)) t", "ToraSQLFromCollection(AliasObjectAlias(t) Function(QualifiedName(f) ExpressionsList(Constant(1))))", F),
        Accept("f(1, 2) x", "f(1, 2) x", "FromFunction(AliasObjectAlias(x) DatabaseObject(f) ExpressionsList(Constant(1) Constant(2)))", F),
        Accept("f() x", "f() x", "FromFunction(AliasObjectAlias(x) DatabaseObject(f) ExpressionsList)", F),
        Accept("s.t@lnk", "s.t@lnk", "FromObject(DatabaseObject(lnk t s))", F),
    });
}

// The type of CAST: a user's type first (RAW and ROWID alone are names), then
// the built-in forms; a size follows its word directly.
TEST(ORACLEGrammar, DataTypes) {
    // The types are reached through CAST, so each row is an expression whose second child is the
    // type. Because a user's type is tried first, the same word can land in either node: "RAW"
    // alone is a TypeUser and keeps its typed capitals, while "RAW(16)" is a TypeStandard and is
    // written Raw(16). "ROWID" alone goes the first way too, and "UROWID(10)" the second. A name
    // with a schema or a link, such as "s.t@l", is a user's type.
    TvtOracleSyntaxProvider provider;
    // A size belongs to the word before it and not to the end of the type: it stands in the middle
    // of "TIMESTAMP(6) WITH LOCAL TIME ZONE" and of "INTERVAL YEAR(2) TO MONTH", and must be
    // written back there. Two numbers are joined without a space, so "NUMBER(5, 2)" becomes
    // Number(5,2), while a unit is set off by one, as in VarChar2(10 Byte). In the last row the
    // casts nest from the inside out: the innermost holds Number, the next Char(3) and the outer
    // one VarChar2(5).
    CheckGoldenTable(provider, {
        Accept("CAST(a AS VARCHAR2(10 BYTE))", "Cast(a As VarChar2(10 Byte))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(VarChar2 ( 10 _2 Byte ))))", E),
        Accept("CAST(a AS VARCHAR2(10 CHAR))", "Cast(a As VarChar2(10 Char))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(VarChar2 ( 10 _2 Char ))))", E),
        Accept("CAST(a AS NVARCHAR2(10))", "Cast(a As NVarChar2(10))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(NVarChar2 ( 10 ))))", E),
        Accept("CAST(a AS NUMBER)", "Cast(a As Number)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Number)))", E),
        Accept("CAST(a AS NUMBER(5))", "Cast(a As Number(5))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Number ( 5 ))))", E),
        Accept("CAST(a AS NUMBER(5, 2))", "Cast(a As Number(5,2))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Number ( 5 , 2 ))))", E),
        Accept("CAST(a AS DECIMAL(5, 2))", "Cast(a As Decimal(5,2))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Decimal ( 5 , 2 ))))", E),
        Accept("CAST(a AS LONG)", "Cast(a As Long)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Long)))", E),
        Accept("CAST(a AS LONG_RAW)", "Cast(a As Long_Raw)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Long_Raw)))", E),
        Accept("CAST(a AS RAW(16))", "Cast(a As Raw(16))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Raw ( 16 ))))", E),
        Accept("CAST(a AS RAW)", "Cast(a As RAW)", "Cast(Column(ObjectColumn(a)) TypeUser(QualifiedName(RAW)))", E),
        Accept("CAST(a AS ROWID)", "Cast(a As ROWID)", "Cast(Column(ObjectColumn(a)) TypeUser(QualifiedName(ROWID)))", E),
        Accept("CAST(a AS UROWID(10))", "Cast(a As URowId(10))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(URowId ( 10 ))))", E),
        Accept("CAST(a AS CHAR)", "Cast(a As Char)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Char)))", E),
        Accept("CAST(a AS CHAR(3 BYTE))", "Cast(a As Char(3 Byte))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Char ( 3 _2 Byte ))))", E),
        Accept("CAST(a AS NCHAR(3))", "Cast(a As NChar(3))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(NChar ( 3 ))))", E),
        Accept("CAST(a AS CLOB)", "Cast(a As CLOB)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(CLOB)))", E),
        Accept("CAST(a AS BINARY_DOUBLE)", "Cast(a As Binary_Double)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Binary_Double)))", E),
        Accept("CAST(a AS DOUBLE PRECISION)", "Cast(a As Double Precision)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Double _2 Precision)))", E),
        Accept("CAST(a AS NATIONAL CHARACTER VARYING(10))", "Cast(a As National Character Varying(10))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(National _2 Character _2 Varying ( 10 ))))", E),
        Accept("CAST(a AS CHARACTER(2))", "Cast(a As Character(2))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Character ( 2 ))))", E),
        Accept("CAST(a AS VARCHAR(20))", "Cast(a As VarChar(20))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(VarChar ( 20 ))))", E),
        Accept("CAST(a AS BIT VARYING(8))", "Cast(a As Bit Varying(8))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Bit _2 Varying ( 8 ))))", E),
        Accept("CAST(a AS FLOAT(10))", "Cast(a As Float(10))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Float ( 10 ))))", E),
        Accept("CAST(a AS TIMESTAMP(6) WITH LOCAL TIME ZONE)", "Cast(a As TimeStamp(6) With Local Time Zone)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(TimeStamp ( 6 ) _2 With _2 Local _2 Time _2 Zone)))", E),
        Accept("CAST(a AS TIMESTAMP WITH TIME ZONE)", "Cast(a As TimeStamp With Time Zone)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(TimeStamp _2 With _2 Time _2 Zone)))", E),
        Accept("CAST(a AS TIME(3))", "Cast(a As Time(3))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Time ( 3 ))))", E),
        Accept("CAST(a AS DATE)", "Cast(a As Date)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Date)))", E),
        Accept("CAST(a AS INTEGER)", "Cast(a As Integer)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Integer)))", E),
        Accept("CAST(a AS s.mytype)", "Cast(a As s.mytype)", "Cast(Column(ObjectColumn(a)) TypeUser(QualifiedName(mytype s)))", E),
        Accept("CAST(a AS s.t@l)", "Cast(a As s.t@l)", "Cast(Column(ObjectColumn(a)) TypeUser(QualifiedName(l t s)))", E),
        Accept("CAST(a AS INTERVAL YEAR(2) TO MONTH)", "Cast(a As Interval Year(2) To Month)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Year ( 2 ) _2 To _2 Month)))", E),
        Accept("CAST(a AS INTERVAL DAY TO SECOND(3))", "Cast(a As Interval Day To Second(3))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Day _2 To _2 Second ( 3 ))))", E),
        Accept("CAST(a AS INTERVAL SECOND(2, 3))", "Cast(a As Interval Second(2,3))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Second ( 2 , 3 ))))", E),
        Accept("CAST(CAST(CAST(x AS NUMBER) AS CHAR(3)) AS VARCHAR2(5))", "Cast(Cast(Cast(x As Number) As Char(3)) As VarChar2(5))", "Cast(Cast(Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Number))) TypeStandard(NodeWithList(Char ( 3 )))) TypeStandard(NodeWithList(VarChar2 ( 5 ))))", E),
    });
}

}  // namespace
