// The universal grammar's value and condition levels, function calls,
// SUBSTRING, CASE, CAST, data types and names: golden rows of what each text
// reads as (the tree's outline and the text written back, names quoted as
// the current descriptor, SQL Server's, quotes them) or the token where it
// is refused; the lookahead sets; nested and repeated shapes that must not
// multiply the parse paths.

#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/universal/UNIVERSALPars.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

namespace {

// These aliases pick the parser entry that a golden row is read through, so the same text can pass
// under one and fail under another: "a = 1" is refused as an Expression but its kind is accepted
// as a Condition. An accepting row gives the text, the text written back, the outline and the
// entry. A refusing row gives the text, the offending token, the entry and its column.
constexpr auto E = TvtParseEntry::Expression;
// Under this entry a bare value is not enough: "a" is refused at column 2, where the text ends
// before any comparison or other predicate tail.
constexpr auto C = TvtParseEntry::Condition;
// Reads exactly one name and nothing after it. Even a blank counts as an offending token, so "a b"
// is refused at the space in column 2.
constexpr auto I = TvtParseEntry::Identifier;

// A criteria cell of the designer's grid: a predicate may lack its left operand.
TvtGoldenCase Loose(TvtGoldenCase c) {
    // The row arrives by value, so only this copy turns loose and the result has to be used in the
    // table. Without the wrapper "> 5" is refused at column 1; with it the comparison is read with
    // no left operand, and its outline starts with the operator.
    c.Strict = false;
    return c;
}

// Precedence and grouping show only in the outline, since the written text keeps the order of the
// input. Equal levels group to the left, so "a - b - c" subtracts c from the result of a - b. The
// concatenation sign shares the level of plus: "a || b + c" adds c to the joined a and b. A prefix
// sign binds tighter than any of them, so "-a * b" negates a first.
TEST(UniversalGrammar, ValueExpressions) {
    // Names lose quotes they do not need when written back: [a] becomes a and `c` becomes c. A
    // name holding a quote character keeps them, so "a""b" is stored as a"b and written as [a"b].
    // In the outline a trailing exclamation mark records that the name was quoted in the input.
    TvtUniversalSyntaxProvider provider;
    // Columns count from 1, and a text that ends too early is refused at its length plus one:
    // "current_time" has 12 characters, so EOF is at 13. A name has at most five parts, listed
    // last part first in the outline. With six, the whole text of 23 characters is consumed before
    // the refusal at 24. For "((SELECT 1))" the inner pair belongs to the sub-query and only the
    // outer pair becomes a Brackets node.
    CheckGoldenTable(provider, {
        Accept("a + b * c", "a + b * c", "OperatorBinary(Column(ObjectColumn(a)) + OperatorBinary(Column(ObjectColumn(b)) * Column(ObjectColumn(c))))", E),
        Accept("a - b - c", "a - b - c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) - Column(ObjectColumn(b))) - Column(ObjectColumn(c)))", E),
        Accept("-a * b", " -a * b", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) -) * Column(ObjectColumn(b)))", E),
        Accept("a || b + c", "a || b + c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) || Column(ObjectColumn(b))) + Column(ObjectColumn(c)))", E),
        Accept("- -x", " - -x", "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(x)) -) -)", E),
        Accept("~ a + 1", " ~ a + 1", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) ~) + Constant(1))", E),
        Accept("a % 2 * b / c", "a % 2 * b / c", "OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) % Constant(2)) * Column(ObjectColumn(b))) / Column(ObjectColumn(c)))", E),
        Accept("{d '2008-01-01'}", "{d '2008-01-01'}", "Constant({d '2008-01-01'})", E),
        Accept("0x1f", "0x1f", "Constant(0x1f)", E),
        // National, hexadecimal and bit strings are literals, never a name and a string alias.
        Accept("N'x' || X'1F' || B'01'", "N'x' || X'1F' || B'01'", "OperatorBinary(OperatorBinary(Constant(N'x') || Constant(X'1F')) || Constant(B'01'))", E),
        Accept("null", "Null", "Constant(Null)", E),
        Accept("CURRENT_TIMESTAMP", "Current_TimeStamp", "Constant(Current_TimeStamp)", E),
        Accept("CURRENT_USER || SESSION_USER || system_user", "Current_User || Session_User || System_User", "OperatorBinary(OperatorBinary(Constant(Current_User) || Constant(Session_User)) || Constant(System_User))", E),
        Accept("?", "?", "Parameter(?)", E),
        Accept("?3", "?3", "Parameter(? 3)", E),
        Accept(":name", ":name", "Parameter(: name)", E),
        Accept("@name", "@name", "Parameter(@ name)", E),
        Accept(":1", ":1", "Parameter(: 1)", E),
        Accept("@1", "@1", "Parameter(@ 1)", E),
        Accept("[a].[b].[c].[d].[e]", "a.b.c.d.e", "Column(ObjectColumn(e! d! c! b! a!))", E),
        Reject("[a].[b].[c].[d].[e].[f]", "EOF", E, 24),
        Accept("\"a\"\"b\" || `c` || [d]", "[a\"b] || c || d", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a\"b!)) || Column(ObjectColumn(c!))) || Column(ObjectColumn(d!)))", E),
        Accept("\"a\"\"b\".c", "[a\"b].c", "Column(ObjectColumn(c a\"b!))", E),
        Accept("True", "True", "Column(ObjectColumn(True))", E),
        Accept("sum", "sum", "Column(ObjectColumn(sum))", E),
        Accept("((SELECT 1))", "((Select 1))", "Brackets(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))))", E),
        Reject("a = 1", "=", E, 3),
        Reject("x.*", ".*", E, 2),
        Reject("current_time", "EOF", E, 13),
        Reject("LEFT", "EOF", E, 5),
        Reject("day", "EOF", E, 4),
        Reject("$x", "$", E, 1),
        Reject("a & b", "&", E, 3),
    });
}

// AND binds tighter than OR, and NOT tighter than AND. Chains of one connective form a single flat
// node, so three terms joined by OR are three children of one Or, unlike the nested pairs of
// arithmetic. The first AND after BETWEEN belongs to the range: in "x BETWEEN 1 AND 2 AND y = 3"
// only the second one joins two conditions.
TEST(UniversalGrammar, Conditions) {
    // The outline leaves some facts out, and for those the written text is the only check. IN and
    // NOT IN both give InSet, IS NOT NULL gives a plain IsNull, and ALL or SOME before a sub-query
    // leaves no mark in CompWithSubQuery. A change that lost the negation would still match the
    // outline.
    TvtUniversalSyntaxProvider provider;
    // In loose rows NOT has two places. Before LIKE or IN it is part of the predicate, so the root
    // stays LikeTemplate or InSet; before a comparison it makes a Not node around it. TRUE after a
    // loose comparison is a constant, written True, only when the value ends there. If plus, a
    // dot, a bracket or a concatenation follows, it is a name or function and keeps its spelling.
    // A bracketed condition is no value, so "(a = 1) = 1" fails at the second equals sign, column
    // 9.
    CheckGoldenTable(provider, {
        Accept("a = 1 OR b = 2 OR c = 3", "a = 1 Or b = 2 Or c = 3", "Or(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))", C),
        Accept("a = 1 AND b = 2 OR c = 3", "a = 1 And b = 2 Or c = 3", "Or(And(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) OperatorBinary(Column(ObjectColumn(b)) = Constant(2))) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))", C),
        Accept("NOT a = 1 AND b = 2", "Not a = 1 And b = 2", "And(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))) OperatorBinary(Column(ObjectColumn(b)) = Constant(2)))", C),
        Accept("NOT NOT a = 1", "Not Not a = 1", "Not(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Accept("x BETWEEN 1 AND 2 AND y = 3", "x Between 1 And 2 And y = 3", "And(Between(Column(ObjectColumn(x)) Constant(1) Constant(2)) OperatorBinary(Column(ObjectColumn(y)) = Constant(3)))", C),
        Accept("x NOT IN (1, 2)", "x Not In (1, 2)", "InSet(Column(ObjectColumn(x)) ExpressionsList(Constant(1) Constant(2)))", C),
        Accept("x IN (SELECT a FROM t)", "x In (Select a From t)", "InSubQuery(Column(ObjectColumn(x)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("x IN ((SELECT a FROM t))", "x In ((Select a From t))", "InSubQuery(Column(ObjectColumn(x)) SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))))", C),
        Accept("x > ALL (SELECT a FROM t)", "x > All(Select a From t)", "CompWithSubQuery(Column(ObjectColumn(x)) > SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("x = SOME (SELECT a FROM t)", "x = Some(Select a From t)", "CompWithSubQuery(Column(ObjectColumn(x)) = SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("x LIKE 'a%' ESCAPE '!'", "x Like 'a%' Escape '!'", "LikeTemplate(Column(ObjectColumn(x)) Constant('a%') Constant('!'))", C),
        Accept("x IS NOT NULL", "x Is Not Null", "IsNull(Column(ObjectColumn(x)))", C),
        Accept("((a = 1))", "((a = 1))", "Brackets(Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Accept("((a)) = 1", "((a)) = 1", "OperatorBinary(Brackets(Brackets(Column(ObjectColumn(a)))) = Constant(1))", C),
        Accept("a = 1 AND (b = 2 OR c = 3)", "a = 1 And (b = 2 Or c = 3)", "And(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Brackets(Or(OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))))", C),
        Accept("EXISTS (SELECT 1) AND NOT EXISTS (SELECT 2)", "Exists(Select 1) And Not Exists(Select 2)", "And(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))) Not(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(2))))))))", C),
        Accept("a <> 1 OR a != 1 OR a !> 1 OR a !< 1 OR a <= 1 OR a >= 1", "a <> 1 Or a != 1 Or a !> 1 Or a !< 1 Or a <= 1 Or a >= 1", "Or(OperatorBinary(Column(ObjectColumn(a)) <> Constant(1)) OperatorBinary(Column(ObjectColumn(a)) != Constant(1)) OperatorBinary(Column(ObjectColumn(a)) !> Constant(1)) OperatorBinary(Column(ObjectColumn(a)) !< Constant(1)) OperatorBinary(Column(ObjectColumn(a)) <= Constant(1)) OperatorBinary(Column(ObjectColumn(a)) >= Constant(1)))", C),
        // A bracket pair holds a condition or a value, decided by what it
        // holds (a sub-query and a CASE are values).
        Accept("(SELECT a FROM t WHERE x = 1) = 1", "(Select a From t Where x = 1) = 1", "OperatorBinary(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(x)) = Constant(1))))) = Constant(1))", C),
        Accept("(CASE WHEN a = 1 THEN 1 END) = 1", "(Case When a = 1 Then 1 End) = 1", "OperatorBinary(Brackets(CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(1)))) = Constant(1))", C),
        Accept("((CASE WHEN a = 1 THEN 1 END)) = 1", "((Case When a = 1 Then 1 End)) = 1", "OperatorBinary(Brackets(Brackets(CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(1))))) = Constant(1))", C),
        Accept("((SELECT 1) UNION (SELECT 2)) = 1", "((Select 1) UNION (Select 2)) = 1", "OperatorBinary(Select(SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(2))))))) = Constant(1))", C),
        Accept("((a = 1) OR b = 2)", "((a = 1) Or b = 2)", "Brackets(Or(Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))) OperatorBinary(Column(ObjectColumn(b)) = Constant(2))))", C),
        Accept("(a = 1) AND ((b) = 2)", "(a = 1) And ((b) = 2)", "And(Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))) Brackets(OperatorBinary(Brackets(Column(ObjectColumn(b))) = Constant(2))))", C),
        Accept("(EXISTS (SELECT 1))", "(Exists(Select 1))", "Brackets(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))))", C),
        Accept("(NOT a = 1)", "(Not a = 1)", "Brackets(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Accept("(a BETWEEN 1 AND 2)", "(a Between 1 And 2)", "Brackets(Between(Column(ObjectColumn(a)) Constant(1) Constant(2)))", C),
        Accept("(a) + (b) = (c)", "(a) + (b) = (c)", "OperatorBinary(OperatorBinary(Brackets(Column(ObjectColumn(a))) + Brackets(Column(ObjectColumn(b)))) = Brackets(Column(ObjectColumn(c))))", C),
        // A predicate has one tail; a bare value is no condition.
        Reject("a = b = c", "=", C, 7),
        Reject("a < b < c", "<", C, 7),
        Reject("(a = 1) = 1", "=", C, 9),
        Reject("a", "EOF", C, 2),
        Reject("f(x)", "EOF", C, 5),
        // Strict, TRUE is a name; loose, "= TRUE" compares with the boolean.
        Accept("x = TRUE", "x = TRUE", "OperatorBinary(Column(ObjectColumn(x)) = Column(ObjectColumn(TRUE)))", C),
        Reject("> 5", ">", C, 1),
        Loose(Accept("> 5", " > 5", "OperatorBinary(> Constant(5))", C)),
        Loose(Accept("LIKE 'a%'", " Like 'a%'", "LikeTemplate(Constant('a%'))", C)),
        Loose(Accept("NOT LIKE 'a%'", " Not Like 'a%'", "LikeTemplate(Constant('a%'))", C)),
        Loose(Accept("IS NULL", " Is Null", "IsNull", C)),
        Loose(Accept("BETWEEN 1 AND 5", " Between 1 And 5", "Between(Constant(1) Constant(5))", C)),
        Loose(Accept("IN (1, 2)", " In (1, 2)", "InSet(ExpressionsList(Constant(1) Constant(2)))", C)),
        Loose(Accept("NOT IN (1)", " Not In (1)", "InSet(ExpressionsList(Constant(1)))", C)),
        Loose(Accept("= TRUE", " = True", "OperatorBinary(= Constant(True))", C)),
        Loose(Accept("NOT = TRUE", "Not = True", "Not(OperatorBinary(= Constant(True)))", C)),
        Loose(Accept("= TRUE AND = FALSE OR = TRUE", " = True And = False Or = True", "Or(And(OperatorBinary(= Constant(True)) OperatorBinary(= Constant(False))) OperatorBinary(= Constant(True)))", C)),
        // A value goes on after TRUE: only the comparison reading fits.
        Loose(Accept("= TRUE + 1", " = TRUE + 1", "OperatorBinary(= OperatorBinary(Column(ObjectColumn(TRUE)) + Constant(1)))", C)),
        Loose(Accept("= TRUE.x", " = TRUE.x", "OperatorBinary(= Column(ObjectColumn(x TRUE)))", C)),
        Loose(Accept("= true(1)", " = true(1)", "OperatorBinary(= Function(QualifiedName(true) ExpressionsList(Constant(1))))", C)),
        Loose(Accept("x = TRUE || 'a'", "x = TRUE || 'a'", "OperatorBinary(Column(ObjectColumn(x)) = OperatorBinary(Column(ObjectColumn(TRUE)) || Constant('a')))", C)),
    });
}

// A star argument makes an Aggregate node under any name, as "t.f(*)" shows, while "f(DISTINCT a =
// 1)" remains a Function. ALL is read and dropped, so "f(ALL a)" comes back as "f(a)". Built-in
// names are written in a fixed spelling, user names as typed. CURRENT_TIMESTAMP has two spellings:
// Current_TimeStamp as a constant and Current_Timestamp with brackets.
TEST(UniversalGrammar, FunctionsCaseCastAndTypes) {
    // The two forms of SUBSTRING give different nodes: with FROM it is a FunctionSubString, with
    // commas an ordinary Function. Code that looks for substring calls in the tree has to handle
    // both. The written text keeps the form that was read.
    TvtUniversalSyntaxProvider provider;
    // Refusal columns show how far a reading got. In "POSITION('a' IN s)" the first argument may
    // be a condition, so IN is accepted and the error falls on s at column 17, where a bracket is
    // due. A CASE with an operand takes values after WHEN, so "b = 1" there stops at the equals
    // sign. The outline puts the ELSE value before the WHEN items. MONTH cannot begin an interval
    // range, so the refusal is at TO rather than at YEAR.
    CheckGoldenTable(provider, {
        Accept("COUNT(*)", "COUNT(*)", "Aggregate(QualifiedName(COUNT))", E),
        Accept("t.f(*)", "t.f(*)", "Aggregate(QualifiedName(f t))", E),
        Accept("Count(DISTINCT a)", "Count(Distinct a)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("sum(x)", "Sum(x)", "Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("myfunc(1, 2)", "myfunc(1, 2)", "Function(QualifiedName(myfunc) ExpressionsList(Constant(1) Constant(2)))", E),
        Accept("dbo.f(x)", "dbo.f(x)", "Function(QualifiedName(f dbo) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("f()", "f()", "Function(QualifiedName(f))", E),
        Accept("f(ALL a)", "f(a)", "Function(QualifiedName(f) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("Upper(name)", "Upper(name)", "Function(QualifiedName(Upper) ExpressionsList(Column(ObjectColumn(name))))", E),
        Accept("current_timestamp()", "Current_Timestamp()", "Function(QualifiedName(Current_Timestamp))", E),
        Accept("current_time()", "Current_Time()", "Function(QualifiedName(Current_Time))", E),
        Accept("YEAR(d)", "Year(d)", "Function(QualifiedName(Year) ExpressionsList(Column(ObjectColumn(d))))", E),
        Accept("LEFT(s, 2)", "Left(s, 2)", "Function(QualifiedName(Left) ExpressionsList(Column(ObjectColumn(s)) Constant(2)))", E),
        Accept("microsecond(t)", "Microsecond(t)", "Function(QualifiedName(Microsecond) ExpressionsList(Column(ObjectColumn(t))))", E),
        Accept("COALESCE(a, b, c)", "Coalesce(a, b, c)", "Function(QualifiedName(Coalesce) ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b)) Column(ObjectColumn(c))))", E),
        // EXTRACT, TRIM and POSITION take an ordinary argument list.
        Reject("EXTRACT(YEAR FROM d)", "FROM", E, 14),
        Reject("TRIM(BOTH ' ' FROM s)", "' '", E, 11),
        Reject("POSITION('a' IN s)", "s", E, 17),
        Accept("SUBSTRING(s FROM 2 FOR 3)", "SubString(s From 2 For 3)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(s)) Constant(2) Constant(3)))", E),
        Accept("SUBSTRING(s FROM 2)", "SubString(s From 2)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(s)) Constant(2)))", E),
        Accept("SUBSTRING(s, 2, 3)", "SubString(s, 2, 3)", "Function(QualifiedName(SubString) ExpressionsList(Column(ObjectColumn(s)) Constant(2) Constant(3)))", E),
        // Only the first argument may be a condition.
        Accept("f(a = 1, b)", "f(a = 1, b)", "Function(QualifiedName(f) ExpressionsList(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Column(ObjectColumn(b))))", E),
        Reject("f(b, a = 1)", "=", E, 8),
        Accept("f((a = 1))", "f((a = 1))", "Function(QualifiedName(f) ExpressionsList(Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)))))", E),
        Accept("f((a) = 1)", "f((a) = 1)", "Function(QualifiedName(f) ExpressionsList(OperatorBinary(Brackets(Column(ObjectColumn(a))) = Constant(1))))", E),
        Accept("f(NOT a = 1)", "f(Not a = 1)", "Function(QualifiedName(f) ExpressionsList(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)))))", E),
        Accept("f(EXISTS (SELECT 1))", "f(Exists(Select 1))", "Function(QualifiedName(f) ExpressionsList(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))))", E),
        Accept("f(a IN (1, 2), b)", "f(a In (1, 2), b)", "Function(QualifiedName(f) ExpressionsList(InSet(Column(ObjectColumn(a)) ExpressionsList(Constant(1) Constant(2))) Column(ObjectColumn(b))))", E),
        Accept("f(a = 1 AND b = 2 OR c = 3)", "f(a = 1 And b = 2 Or c = 3)", "Function(QualifiedName(f) ExpressionsList(Or(And(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) OperatorBinary(Column(ObjectColumn(b)) = Constant(2))) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))))", E),
        Accept("f(DISTINCT a = 1)", "f(Distinct a = 1)", "Function(QualifiedName(f) ExpressionsList(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", E),
        // Words that only look like conditions stay values.
        Accept("f((SELECT a FROM t WHERE b = 1))", "f((Select a From t Where b = 1))", "Function(QualifiedName(f) ExpressionsList(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(b)) = Constant(1)))))))", E),
        Accept("f(CASE WHEN a = 1 THEN 2 END)", "f(Case When a = 1 Then 2 End)", "Function(QualifiedName(f) ExpressionsList(CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(2)))))", E),
        Accept("f((CASE WHEN a = 1 THEN 1 END) = 1)", "f((Case When a = 1 Then 1 End) = 1)", "Function(QualifiedName(f) ExpressionsList(OperatorBinary(Brackets(CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(1)))) = Constant(1))))", E),
        Accept("f(CASE WHEN a = 1 THEN 1 END = 1)", "f(Case When a = 1 Then 1 End = 1)", "Function(QualifiedName(f) ExpressionsList(OperatorBinary(CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(1))) = Constant(1))))", E),
        Accept("f(g(h(x)))", "f(g(h(x)))", "Function(QualifiedName(f) ExpressionsList(Function(QualifiedName(g) ExpressionsList(Function(QualifiedName(h) ExpressionsList(Column(ObjectColumn(x))))))))", E),
        Accept("CASE WHEN a > 1 THEN 'x' ELSE 'y' END", "Case When a > 1 Then 'x' Else 'y' End", "CaseFunction(Constant('y') CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) > Constant(1)) Constant('x')))", E),
        Accept("CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' END", "Case a When 1 Then 'x' When 2 Then 'y' End", "CaseFunction(Column(ObjectColumn(a)) CaseFunctionItem(Constant(1) Constant('x')) CaseFunctionItem(Constant(2) Constant('y')))", E),
        Reject("CASE END", "END", E, 6),
        Reject("CASE a WHEN b = 1 THEN 2 END", "=", E, 15),
        Accept("CAST(x AS DECIMAL(10, 2))", "Cast(x As Decimal(10,2))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Decimal ( 10 , 2 ))))", E),
        Accept("CAST(x AS national character varying(20))", "Cast(x As National Character Varying(20))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(National _2 Character _2 Varying ( 20 ))))", E),
        Accept("CAST(x AS INTERVAL DAY(3) TO SECOND(2))", "Cast(x As Interval Day(3) To Second(2))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Interval _2 Day ( 3 ) _2 _2 To _2 Second ( 2 ))))", E),
        Accept("CAST(x AS INTERVAL YEAR TO MONTH)", "Cast(x As Interval Year To Month)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Interval _2 Year _2 _2 To _2 Month)))", E),
        Accept("CAST(x AS INTERVAL SECOND(2, 3))", "Cast(x As Interval Second(2,3))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Interval _2 Second ( 2 , 3 ))))", E),
        // An interval runs from a field to a less significant one.
        Reject("CAST(x AS INTERVAL MONTH TO YEAR)", "TO", E, 26),
        Accept("CAST(x AS TIMESTAMP(3) WITH TIME ZONE)", "Cast(x As TimeStamp(3) With Time Zone)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(TimeStamp ( 3 ) _2 With _2 Time _2 Zone)))", E),
        Accept("CAST(x AS DOUBLE PRECISION)", "Cast(x As Double Precision)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Double _2 Precision)))", E),
        Accept("CAST(x AS BIT VARYING(8))", "Cast(x As Bit Varying(8))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Bit _2 Varying ( 8 ))))", E),
        Accept("CAST(x AS NCHAR VARYING)", "Cast(x As NChar Varying)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(NChar _2 Varying)))", E),
        Accept("CAST(x AS varchar)", "Cast(x As VarChar)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(VarChar)))", E),
        Accept("CAST(x AS float(5))", "Cast(x As Float(5))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Float ( 5 ))))", E),
        Accept("CAST(x AS app.money)", "Cast(x As app.money)", "Cast(Column(ObjectColumn(x)) TypeUser(QualifiedName(money app)))", E),
    });
}

// This entry must unquote and quote again without loss. "[a]]b]" is stored as a]b, and the closing
// bracket is doubled once more on writing. "`a``b`" becomes a`b and needs no doubling inside
// square brackets. An unterminated "[a" is reported as one token from its opening bracket, and a
// reserved word such as select is refused at column 1.
TEST(UniversalGrammar, Identifiers) {
    TvtUniversalSyntaxProvider provider;
    CheckGoldenTable(provider, {
        Accept("[my col]", "[my col]", "my col!", I),
        Accept("[a]]b]", "[a]]b]", "a]b!", I),
        Accept("\"a\"\"b\"", "[a\"b]", "a\"b!", I),
        Accept("`a``b`", "[a`b]", "a`b!", I),
        Accept("MyName", "MyName", "MyName", I),
        Accept("Count", "Count", "Count", I),
        Reject("select", "select", I, 1),
        Reject("a b", " ", I, 2),
        Reject("[a", "[a", I, 1),
    });
}

// The lookahead sets the dialect's description lists, token for token.
TEST(UniversalGrammar, LookaheadSetsAreTheListedOnes) {
    using namespace universal;
    // The vectors below are spelled out by hand and compared with these sets. A token added to the
    // grammar therefore has to be added here too, together with every count it changes, including
    // those of the sets built on top of it.
    const sql92::GrammarSets& s = UniversalGrammar().Sets;
    // The aggregate names and TRUE and FALSE can start a name, which is why a bare "sum" or "True"
    // reads as a column in the value rows above. Built-in names such as LEFT are absent, so they
    // are refused when no bracket follows.
    const std::vector<int> identifierStart = {unIdentifier, unBracketedIdentifier, unQuotedIdentifier,
                                              unBackquotedIdentifier, unAVG, unCOUNT, unMAX, unMIN, unSUM, unTRUE,
                                              unFALSE};
    // The order matters here, unlike in the other lists: the last loop of this test compares it
    // position by position with the BuiltinFunctions table. A new entry goes in the same place in
    // both and raises the loop bound as well as the counts for built-ins, primary, value and
    // condition starts.
    const std::vector<int> builtin = {unPOSITION, unCHAR_LENGTH, unCHARACTER_LENGTH, unOCTET_LENGTH, unBIT_LENGTH,
                                      unEXTRACT, unSUBSTRING, unUPPER, unLOWER, unCONVERT, unTRANSLATE, unTRIM,
                                      unLEFT, unRIGHT, unCURRENT_TIME, unCURRENT_TIMESTAMP, unDAY, unHOUR,
                                      unMICROSECOND, unMINUTE, unMONTH, unSECOND, unYEAR, unNULLIF, unCOALESCE};
    // CURRENT_TIMESTAMP stands both here and among the built-ins, because it is read with or
    // without brackets. CURRENT_TIME is only a built-in, so it needs them.
    const std::vector<int> constant = {unInteger, unReal, unString, unHexNumber, unDateTimeEscape, unNULL,
                                       unCURRENT_TIMESTAMP, unCURRENT_USER, unSESSION_USER, unSYSTEM_USER};
    std::vector<int> primary = {unLParen, unColon, unQuestion, unAt, unCASE, unCAST};
    // The parts add up to 6 + 10 + 11 + 25 = 52 entries, but CURRENT_TIMESTAMP comes in twice,
    // through the constants and the built-ins. The set holds it once, hence the expected 51.
    for (const auto* part : {&constant, &identifierStart, &builtin}) primary.insert(primary.end(), part->begin(), part->end());
    std::vector<int> value = primary;
    // A value may also begin with one of three prefix operators, giving 51 + 3 = 54.
    for (int k : {unPlus, unMinus, unTILDE}) value.push_back(k);
    const std::vector<int> comparison = {unEq, unNe, unBangEq, unLe, unBangGt, unLt, unGe, unBangLt, unGt};
    // A condition can start wherever a value can, since its left operand comes first. The
    // comparison operators and words such as LIKE or BETWEEN are here for loose predicates that
    // lack that operand; NOT and EXISTS start strict conditions too. The sum is 54 + 9 + 6 = 69.
    // Membership alone does not admit a text: strict reading still refuses "> 5".
    std::vector<int> condition = value;
    condition.insert(condition.end(), comparison.begin(), comparison.end());
    for (int k : {unBETWEEN, unIN, unIS, unLIKE, unNOT, unEXISTS}) condition.push_back(k);
    const struct {
        const char* Name;
        const TvtKindSet& Set;
        std::vector<int> Listed;
        // The number of distinct tokens, which the size of the list cannot supply: the primary
        // list has 52 entries for 51 tokens, and the value and condition lists inherit the
        // repeated one.
        int Count;
    } rows[] = {
        {"identifier start", s.IdentifierStart, identifierStart, 11},
        {"built-in function names", s.BuiltinFunction, builtin, 25},
        {"constant start", s.ConstantStart, constant, 10},
        {"primary start", s.PrimaryStart, primary, 51},
        {"value start", s.ValueStart, value, 54},
        {"comparison operators", s.Comparison, comparison, 9},
        {"condition start", s.ConditionStart, condition, 69},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        // The count and the membership loop work as a pair. The loop finds a listed token that the
        // set lacks, and the count finds an extra one in the set; together they show that both
        // hold the same tokens.
        EXPECT_EQ(r.Set.Count(), r.Count);
        for (int k : r.Listed) EXPECT_TRUE(r.Set.Contains(k)) << k;
    }
    // Type words are checked by number only, so swapping one word for another would not show here.
    // The CAST rows above cover several of them by their text.
    EXPECT_EQ(s.TypeWord.Count(), 19);
    // Compares order as well as content, and the bound must equal the length of the hand-written
    // list, which is indexed without a range check.
    for (int i = 0; i < 25; ++i) EXPECT_EQ(BuiltinFunctions[i].Kind, builtin[static_cast<size_t>(i)]);
}

// Shapes that would multiply the parse paths per level or per repetition
// (calls in calls, whose first argument may be a condition; loose "= TRUE"
// chains; deep brackets, long lists and join chains) read at once: a path
// per reading would be 2^60 of them here. Nesting beyond the parser's bound
// is a syntax error.
TEST(UniversalGrammar, NestedAndRepeatedShapes) {
    // Declared before the context that receives its address, so it is destroyed after it. One
    // context serves all the parses below, one after another.
    TvtUniversalSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    std::string calls = "x", bracketCalls = "x";
    for (int i = 0; i < 60; ++i) {
        // Each round wraps the previous text: "f(x, 1)", then "f(f(x, 1), 1)". The nested call is
        // in the first argument, the only one that may be a condition, so the choice between value
        // and condition comes up at each level.
        calls = "f(" + calls + ", 1)";
        // Adds a bracket pair inside the call, which could itself hold a value or a condition.
        // Sixty rounds open 120 brackets.
        bracketCalls = "f((" + bracketCalls + "))";
    }
    EXPECT_TRUE(context.ParseExpression(calls));
    EXPECT_TRUE(context.ParseExpression(bracketCalls));
    // What settles the reading comes last: only the "= 1" after all 60 nested calls shows that the
    // outer call's first argument is a condition. The final "= 1" then compares the call's result,
    // as a strict condition requires.
    EXPECT_TRUE(context.ParseConditionExpression("f(" + calls + " = 1) = 1", true, 0));
    std::string loose = "= TRUE";
    // Starts with AND for i = 0 and alternates with OR, which gives 61 comparisons without a left
    // operand. After each TRUE or FALSE the parser has to see what follows to tell a constant from
    // a name.
    for (int i = 0; i < 60; ++i) loose += (i % 2 ? " OR = FALSE" : " AND = TRUE");
    EXPECT_TRUE(context.ParseConditionExpression(loose, false, 0));
    std::string in = "a IN (0";
    // The text already holds 0, so the values 1 to 4999 bring the list to 5000. This is length
    // without depth, and it must not run into the nesting bound.
    for (int i = 1; i < 5000; ++i) in += ", " + std::to_string(i);
    auto list = context.ParseConditionExpression(in + ")", true, 0);
    auto* inSet = dynamic_cast<TSQLExpressionInSet*>(list.get());
    // Stops the test if the root is another node, because the next line dereferences the pointer.
    // The node belongs to the tree held by list, which has to stay in scope until then.
    ASSERT_TRUE(inSet);
    EXPECT_EQ(inSet->Values->GetCount(), 5000);
    EXPECT_TRUE(context.ParseExpression(std::string(200, '(') + "a" + std::string(200, ')')));
    // The same 200 brackets as in the line before, now around a condition. Nothing in the opening
    // run tells the two apart; only the content does.
    EXPECT_TRUE(context.ParseConditionExpression(std::string(200, '(') + "a = 1" + std::string(200, ')'), true, 0));
    std::string join = "SELECT t0.a FROM t0";
    // Each table joins to the one before it, starting with " JOIN t1 ON t1.a = t0.a". The 59 joins
    // link t0 to t59.
    for (int i = 1; i < 60; ++i)
        join += " JOIN t" + std::to_string(i) + " ON t" + std::to_string(i) + ".a = t" + std::to_string(i - 1) + ".a";
    EXPECT_TRUE(context.ParseSelectStatement(join));
    // Together with the 200 brackets accepted above, this places the nesting bound between the two
    // depths without fixing its exact value. The refusal has to be an EvtSQLError, so running out
    // of stack or throwing another type would fail the test.
    EXPECT_THROW(context.ParseExpression(std::string(1001, '(') + "a" + std::string(1001, ')')), EvtSQLError);
}

}  // namespace
