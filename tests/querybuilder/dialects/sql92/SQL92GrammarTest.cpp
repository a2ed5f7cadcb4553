// The SQL-92 grammar's value and condition levels, function calls, CASE,
// CAST, SUBSTRING, EXTRACT, data types and interval qualifiers: golden rows
// of what each text reads as (the tree's outline and the text written back)
// or the token where it is refused.

#include <gtest/gtest.h>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/sql92/SQL92Pars.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

namespace {

// The entry decides what the same text may be. As an expression, `a = b` is refused at the `=` in
// column 3, because a comparison is not a value; the condition entry accepts such comparisons.
constexpr auto E = TvtParseEntry::Expression;
// A condition needs a predicate, so a bare value is not enough: `active` is refused at the end of
// the text, column 7, where an operator should follow.
constexpr auto C = TvtParseEntry::Condition;
// Rows for this entry leave the written text empty and give the name itself in place of an
// outline.
constexpr auto I = TvtParseEntry::Identifier;

// A criteria cell of the designer's grid: a predicate may lack its left operand.
TvtGoldenCase Loose(TvtGoldenCase c) {
    // The argument is taken by value, so the flag changes a copy and the helper can wrap an Accept
    // call in the middle of a table. The flag changes more than the missing operand: `x = TRUE`
    // reads TRUE as a column named TRUE when strict, and as the constant True when loose.
    c.Strict = false;
    return c;
}

// The rows pin precedence and grouping through the nesting of the outline. `a - b - c` groups from
// the left, `*` binds tighter than `+`, and `||` shares the level of `+`, so `a || b + c` adds `c`
// to the concatenation. A prefix sign binds tighter still: `-a * b` multiplies the negated `a`.
TEST(SQL92Grammar, ValueExpressions) {
    TvtSQL92SyntaxProvider provider;
    // Accept takes the input, the text written back, the outline and the entry; Reject takes the
    // input, the offending token, the entry and its column. Columns count from 1 within their
    // line: in `a\n+ @p` the `@` is at column 3 of the second line. A text that stops too early is
    // refused one past its end, so `1 +` gives EOF at 4. Outlines list the parts of a name from
    // last to first, `a.b` as `b a`. The space kept in ` - -a` matters, since `--` would start a
    // comment.
    CheckGoldenTable(provider, {
        Accept("a + b * c", "a + b * c", "OperatorBinary(Column(ObjectColumn(a)) + OperatorBinary(Column(ObjectColumn(b)) * Column(ObjectColumn(c))))", E),
        Accept("a - b - c", "a - b - c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) - Column(ObjectColumn(b))) - Column(ObjectColumn(c)))", E),
        Accept("a || b + c", "a || b + c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) || Column(ObjectColumn(b))) + Column(ObjectColumn(c)))", E),
        Accept("-a * b", " -a * b", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) -) * Column(ObjectColumn(b)))", E),
        Accept("- 1", " -1", "OperatorPrefix(Constant(1) -)", E),
        Accept("~ a + 1", " ~ a + 1", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) ~) + Constant(1))", E),
        Accept("~(a)", " ~ (a)", "OperatorPrefix(Brackets(Column(ObjectColumn(a))) ~)", E),
        Accept("- -a", " - -a", "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(a)) -) -)", E),
        Accept("(a + 1) * 2", "(a + 1) * 2", "OperatorBinary(Brackets(OperatorBinary(Column(ObjectColumn(a)) + Constant(1))) * Constant(2))", E),
        Accept("a % 2 * b / c", "a % 2 * b / c", "OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) % Constant(2)) * Column(ObjectColumn(b))) / Column(ObjectColumn(c)))", E),
        Accept("'it''s' || 'x'", "'it''s' || 'x'", "OperatorBinary(Constant('it''s') || Constant('x'))", E),
        Accept("0x1F + 1.5e3 + .5", "0x1F + 1.5e3 + .5", "OperatorBinary(OperatorBinary(Constant(0x1F) + Constant(1.5e3)) + Constant(.5))", E),
        // National, hexadecimal and bit strings are literals, never a name and a string alias.
        Accept("N'x' || X'1F' || B'01'", "N'x' || X'1F' || B'01'", "OperatorBinary(OperatorBinary(Constant(N'x') || Constant(X'1F')) || Constant(B'01'))", E),
        Accept("{d '2001-02-03'}", "{d '2001-02-03'}", "Constant({d '2001-02-03'})", E),
        Accept("null", "Null", "Constant(Null)", E),
        Accept("current_timestamp", "Current_TimeStamp", "Constant(Current_TimeStamp)", E),
        Accept("CURRENT_USER || SESSION_USER || system_user", "Current_User || Session_User || System_User", "OperatorBinary(OperatorBinary(Constant(Current_User) || Constant(Session_User)) || Constant(System_User))", E),
        Accept("a.b.c.d.e", "a.b.c.d.e", "Column(ObjectColumn(e d c b a))", E),
        Reject("a.b.c.d.e.f", "EOF", E, 12),
        Accept("\"a\"\"b\".c", "\"a\"\"b\".c", "Column(ObjectColumn(c a\"b!))", E),
        Accept("count", "count", "Column(ObjectColumn(count))", E),
        Accept("True", "True", "Column(ObjectColumn(True))", E),
        Accept("(SELECT max(a) FROM t)", "(Select Max(a) From t)", "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate(QualifiedName(Max) ExpressionsList(Column(ObjectColumn(a)))))) FromClause(FromObject(DatabaseObject(t))))))", E),
        Accept("((SELECT a FROM t))", "((Select a From t))", "Brackets(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))))", E),
        Reject("current_date", "current_date", E, 1),
        Reject("a = b", "=", E, 3),
        Reject("a > 1", ">", E, 3),
        Reject("1 +", "EOF", E, 4),
        Reject("'open", "'open", E, 1),
        Reject("a\n+ @p", "@", E, 3),
        Reject("[a]", "[", E, 1),
    });
}

// '?' with an optional number, ':' with a name or a number; the scanner has
// no parameter tokens, so '?p' is a parameter followed by a name.
TEST(SQL92Grammar, Parameters) {
    // No context is passed to the table in this test, so the rows depend on the dialect provider
    // alone and not on a catalog.
    TvtSQL92SyntaxProvider provider;
    // The outline keeps the sign and the name apart, so `? 2` and `?2` give the same kind of tree
    // and both are written without the blank. `:count` shows that a keyword allowed as a name is
    // allowed here too. `: +` is refused at the `+` in column 3, the colon having nothing to name,
    // whereas a lone `?` is complete.
    CheckGoldenTable(provider, {
        Accept("?", "?", "Parameter(?)", E),
        Accept("?1", "?1", "Parameter(? 1)", E),
        Accept("? 2", "?2", "Parameter(? 2)", E),
        Accept(":name", ":name", "Parameter(: name)", E),
        Accept(":1", ":1", "Parameter(: 1)", E),
        Accept(":\"x y\"", ":\"x y\"", "Parameter(: x y!)", E),
        Accept(":count", ":count", "Parameter(: count)", E),
        Accept("? + :p", "? + :p", "OperatorBinary(Parameter(?) + Parameter(: p))", E),
        Reject(":", "EOF", E, 2),
        Reject(": +", "+", E, 3),
        Reject("@p", "@", E, 1),
        Reject("?p", "p", E, 2),
    });
}

// Of the keywords only the five aggregates, TRUE and FALSE stand as names.
TEST(SQL92Grammar, Identifiers) {
    // Other keywords, such as `from` and `year`, are refused at column 1, so adding a word to the
    // names the grammar admits would show up here as well as in the lookahead test below.
    TvtSQL92SyntaxProvider provider;
    // A trailing `!` in the expected name marks one that was quoted, and a doubled quote inside it
    // is reduced to one: `"a""b"` gives `a"b!`. The whole text has to be a single name, so `a.b`
    // is refused at the dot. Blanks are not skipped here: `a b` is refused at the space itself in
    // column 2, not at `b`.
    CheckGoldenTable(provider, {
        Accept("name", "", "name", I),
        Accept("\"na me\"", "", "na me!", I),
        Accept("\"a\"\"b\"", "", "a\"b!", I),
        Accept("count", "", "count", I),
        Accept("FALSE", "", "FALSE", I),
        Reject("from", "from", I, 1),
        Reject("year", "year", I, 1),
        Reject("a.b", ".", I, 2),
        Reject("a b", " ", I, 2),
    });
}

// OR binds loosest, then AND, then NOT. A chain of ANDs is one node with all its operands side by
// side, not a nest of pairs, so `a = 1 AND b = 2 AND c = 3` gives a single And with three
// children. The AND inside BETWEEN belongs to the range: in `a BETWEEN 1 AND 2 AND b = 3` the
// second AND is the one that joins conditions.
TEST(SQL92Grammar, Conditions) {
    TvtSQL92SyntaxProvider provider;
    // The outline alone does not tell some conditions apart. `x NOT LIKE 'a%'` has the outline of
    // a plain LIKE, and ALL, SOME and ANY share one node, so the written text is what proves that
    // the negation or the quantifier was kept. A NOT in front of the operand, as in `NOT x LIKE
    // 'a%'`, does make a node of its own. Brackets may hold a value or a condition: `(a) = 1` is
    // accepted, but `(a = b) = c` is refused at the second `=`, column 9.
    CheckGoldenTable(provider, {
        Accept("a = 1 OR b = 2 AND c = 3", "a = 1 Or b = 2 And c = 3", "Or(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) And(OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) OperatorBinary(Column(ObjectColumn(c)) = Constant(3))))", C),
        Accept("a = 1 AND b = 2 AND c = 3", "a = 1 And b = 2 And c = 3", "And(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))", C),
        Accept("NOT a = b AND c = d", "Not a = b And c = d", "And(Not(OperatorBinary(Column(ObjectColumn(a)) = Column(ObjectColumn(b)))) OperatorBinary(Column(ObjectColumn(c)) = Column(ObjectColumn(d))))", C),
        Accept("NOT NOT a = b", "Not Not a = b", "Not(Not(OperatorBinary(Column(ObjectColumn(a)) = Column(ObjectColumn(b)))))", C),
        Accept("x NOT LIKE 'a%'", "x Not Like 'a%'", "LikeTemplate(Column(ObjectColumn(x)) Constant('a%'))", C),
        Accept("NOT x LIKE 'a%'", "Not x Like 'a%'", "Not(LikeTemplate(Column(ObjectColumn(x)) Constant('a%')))", C),
        Accept("a BETWEEN 1 AND 2 AND b = 3", "a Between 1 And 2 And b = 3", "And(Between(Column(ObjectColumn(a)) Constant(1) Constant(2)) OperatorBinary(Column(ObjectColumn(b)) = Constant(3)))", C),
        Accept("x NOT BETWEEN 1 AND 2", "x Not Between 1 And 2", "Between(Column(ObjectColumn(x)) Constant(1) Constant(2))", C),
        Accept("a LIKE 'x!%' ESCAPE '!'", "a Like 'x!%' Escape '!'", "LikeTemplate(Column(ObjectColumn(a)) Constant('x!%') Constant('!'))", C),
        Accept("a Is Not Null", "a Is Not Null", "IsNull(Column(ObjectColumn(a)))", C),
        Accept("a != b AND a !< b AND a !> b AND a <= b AND a >= b AND a <> b AND a < b", "a != b And a !< b And a !> b And a <= b And a >= b And a <> b And a < b", "And(OperatorBinary(Column(ObjectColumn(a)) != Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) !< Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) !> Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) <= Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) >= Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) <> Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) < Column(ObjectColumn(b))))", C),
        Accept("(a) = 1", "(a) = 1", "OperatorBinary(Brackets(Column(ObjectColumn(a))) = Constant(1))", C),
        Accept("(a = 1)", "(a = 1)", "Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)))", C),
        Accept("x > ALL (SELECT a FROM t)", "x > All(Select a From t)", "CompWithSubQuery(Column(ObjectColumn(x)) > SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("x = SOME (SELECT a FROM t)", "x = Some(Select a From t)", "CompWithSubQuery(Column(ObjectColumn(x)) = SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("x <> ANY (SELECT a FROM t)", "x <> Any(Select a From t)", "CompWithSubQuery(Column(ObjectColumn(x)) <> SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("x IN (1, 2, 3)", "x In (1, 2, 3)", "InSet(Column(ObjectColumn(x)) ExpressionsList(Constant(1) Constant(2) Constant(3)))", C),
        Accept("x NOT IN (SELECT a FROM t)", "x Not In (Select a From t)", "InSubQuery(Column(ObjectColumn(x)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("x IN ((SELECT a FROM t))", "x In ((Select a From t))", "InSubQuery(Column(ObjectColumn(x)) SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))))", C),
        Accept("EXISTS (SELECT 1 FROM t)", "Exists(Select 1 From t)", "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("NOT EXISTS (SELECT * FROM t WHERE t.a = b.a)", "Not Exists(Select * From t Where t.a = b.a)", "Not(Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a t)) = Column(ObjectColumn(a b)))))))", C),
        Accept("x = TRUE", "x = TRUE", "OperatorBinary(Column(ObjectColumn(x)) = Column(ObjectColumn(TRUE)))", C),
        Reject("a = b = c", "=", C, 7),
        Reject("(a = b) = c", "=", C, 9),
        Reject("active", "EOF", C, 7),
        Reject("a IS TRUE", "TRUE", C, 6),
        Reject("a = 1 AND", "EOF", C, 10),
        Reject("a = 1;", ";", C, 6),
        Reject("a MATCH (SELECT 1)", "MATCH", C, 3),
        Reject("(a, b) = (1, 2)", ",", C, 3),
        Reject("> 5", ">", C, 1),
        Reject("LIKE 'a%'", "LIKE", C, 1),
        Reject("IS NOT NULL", "IS", C, 1),
        Reject("NOT BETWEEN 1 AND 2", "NOT", C, 1),
        Reject("IN (1, 2)", "IN", C, 1),
        Reject("= TRUE", "=", C, 1),
        Loose(Accept("> 5", " > 5", "OperatorBinary(> Constant(5))", C)),
        Loose(Accept("LIKE 'a%'", " Like 'a%'", "LikeTemplate(Constant('a%'))", C)),
        Loose(Accept("IS NOT NULL", " Is Not Null", "IsNull", C)),
        Loose(Accept("NOT BETWEEN 1 AND 2", " Not Between 1 And 2", "Between(Constant(1) Constant(2))", C)),
        Loose(Accept("IN (1, 2)", " In (1, 2)", "InSet(ExpressionsList(Constant(1) Constant(2)))", C)),
        Loose(Accept("NOT LIKE 'a%'", " Not Like 'a%'", "LikeTemplate(Constant('a%'))", C)),
        Loose(Accept("NOT = 5", "Not = 5", "Not(OperatorBinary(= Constant(5)))", C)),
        Loose(Accept("> 5 OR < 2", " > 5 Or < 2", "Or(OperatorBinary(> Constant(5)) OperatorBinary(< Constant(2)))", C)),
        Loose(Accept("= TRUE", " = True", "OperatorBinary(= Constant(True))", C)),
        Loose(Accept("= FALSE", " = False", "OperatorBinary(= Constant(False))", C)),
        Loose(Accept("x = TRUE", "x = True", "OperatorBinary(Column(ObjectColumn(x)) = Constant(True))", C)),
        Loose(Accept("(> 5)", "( > 5)", "Brackets(OperatorBinary(> Constant(5)))", C)),
    });
}

// A call with '*' is an aggregate whatever its name; the provider's five
// aggregates are aggregates by name; DISTINCT stays with every call.
TEST(SQL92Grammar, CallsAndAggregates) {
    // DISTINCT does not appear in the outline, so the written text is what shows it was kept. ALL
    // is dropped, being the default: `count(ALL a)` comes back as `Count(a)`.
    TvtSQL92SyntaxProvider provider;
    // An aggregate over `*` has no argument list in its outline, while `count()` has an empty one,
    // which keeps the two apart; a plain function without arguments, such as `f()`, has no list.
    // Words of the dialect get its spelling, other names keep theirs, and the star form keeps what
    // was typed. `CURRENT_TIME` needs its brackets and is refused at the end, column 13, while
    // `current_timestamp` stands alone as a constant or takes a precision as a function. The
    // keyword forms of POSITION and TRIM are refused at the keyword.
    CheckGoldenTable(provider, {
        Accept("COUNT(*)", "COUNT(*)", "Aggregate(QualifiedName(COUNT))", E),
        Accept("count(DISTINCT a)", "Count(Distinct a)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("count(ALL a)", "Count(a)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("foo(*)", "foo(*)", "Aggregate(QualifiedName(foo))", E),
        Accept("foo(DISTINCT a)", "foo(Distinct a)", "Function(QualifiedName(foo) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("foo(ALL a)", "foo(a)", "Function(QualifiedName(foo) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("my.agg(DISTINCT x)", "my.agg(Distinct x)", "Function(QualifiedName(agg my) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("count()", "Count()", "Aggregate(QualifiedName(Count) ExpressionsList)", E),
        Accept("count(DISTINCT)", "Count(Distinct)", "Aggregate(QualifiedName(Count) ExpressionsList)", E),
        Accept("sum(x) + avg(x) + min(x) + max(x)", "Sum(x) + Avg(x) + Min(x) + Max(x)", "OperatorBinary(OperatorBinary(OperatorBinary(Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x)))) + Aggregate(QualifiedName(Avg) ExpressionsList(Column(ObjectColumn(x))))) + Aggregate(QualifiedName(Min) ExpressionsList(Column(ObjectColumn(x))))) + Aggregate(QualifiedName(Max) ExpressionsList(Column(ObjectColumn(x)))))", E),
        Accept("UPPER(x)", "Upper(x)", "Function(QualifiedName(Upper) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("upper(x)", "Upper(x)", "Function(QualifiedName(Upper) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("POSITION(a, b)", "Position(a, b)", "Function(QualifiedName(Position) ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b))))", E),
        Reject("POSITION(a IN b)", "IN", E, 12),
        Reject("TRIM(LEADING 'x' FROM y)", "LEADING", E, 6),
        Accept("CURRENT_TIME()", "Current_Time()", "Function(QualifiedName(Current_Time))", E),
        Reject("CURRENT_TIME", "EOF", E, 13),
        Accept("current_timestamp(3)", "Current_Timestamp(3)", "Function(QualifiedName(Current_Timestamp) ExpressionsList(Constant(3)))", E),
        Accept("coalesce(a, b, 0) + nullif(a, 0)", "Coalesce(a, b, 0) + NullIf(a, 0)", "OperatorBinary(Function(QualifiedName(Coalesce) ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b)) Constant(0))) + Function(QualifiedName(NullIf) ExpressionsList(Column(ObjectColumn(a)) Constant(0))))", E),
        Accept("char_length(x) + CHARACTER_LENGTH(x) + octet_length(x) + bit_length(x)", "Char_Length(x) + Character_Length(x) + Octet_Length(x) + Bit_Length(x)", "OperatorBinary(OperatorBinary(OperatorBinary(Function(QualifiedName(Char_Length) ExpressionsList(Column(ObjectColumn(x)))) + Function(QualifiedName(Character_Length) ExpressionsList(Column(ObjectColumn(x))))) + Function(QualifiedName(Octet_Length) ExpressionsList(Column(ObjectColumn(x))))) + Function(QualifiedName(Bit_Length) ExpressionsList(Column(ObjectColumn(x)))))", E),
        Accept("lower(x) || translate(x, 'a', 'b') || convert(x, y) || trim(x)", "Lower(x) || Translate(x, 'a', 'b') || Convert(x, y) || Trim(x)", "OperatorBinary(OperatorBinary(OperatorBinary(Function(QualifiedName(Lower) ExpressionsList(Column(ObjectColumn(x)))) || Function(QualifiedName(Translate) ExpressionsList(Column(ObjectColumn(x)) Constant('a') Constant('b')))) || Function(QualifiedName(Convert) ExpressionsList(Column(ObjectColumn(x)) Column(ObjectColumn(y))))) || Function(QualifiedName(Trim) ExpressionsList(Column(ObjectColumn(x)))))", E),
        Accept("a.b.c(1)", "a.b.c(1)", "Function(QualifiedName(c b a) ExpressionsList(Constant(1)))", E),
        Accept("f()", "f()", "Function(QualifiedName(f))", E),
        Reject("f(a, ALL b)", "ALL", E, 6),
    });
}

// These calls choose their shape after the first argument or word. SUBSTRING becomes a node of its
// own when FROM follows the first argument, and an ordinary function when a comma does. The forms
// do not mix: after `a FROM 2 FOR 3` a comma is refused, and FOR without FROM is refused too.
TEST(SQL92Grammar, SubstringExtractAndCase) {
    TvtSQL92SyntaxProvider provider;
    // EXTRACT takes its special form when a field word comes first, and then insists on FROM, so
    // `EXTRACT(YEAR, d)` fails at the comma. WEEK is not a field word: it reads as a column in an
    // ordinary call, and the refusal falls on FROM at column 14. In the CASE outlines the operand
    // and the ELSE value come before the items, whatever the order in the text. With an operand,
    // WHEN takes a value, so `b = 1` fails at the `=`; without one it takes a condition, so a bare
    // `1` fails at THEN.
    CheckGoldenTable(provider, {
        Accept("SUBSTRING(a FROM 2 FOR 3)", "SubString(a From 2 For 3)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(a)) Constant(2) Constant(3)))", E),
        Accept("substring(a from 2)", "SubString(a From 2)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(a)) Constant(2)))", E),
        Accept("SUBSTRING(a, 2, 3)", "SubString(a, 2, 3)", "Function(QualifiedName(SubString) ExpressionsList(Column(ObjectColumn(a)) Constant(2) Constant(3)))", E),
        Reject("SUBSTRING(a FROM 2 FOR 3, 4)", ",", E, 25),
        Reject("SUBSTRING(a FOR 3)", "FOR", E, 13),
        Accept("EXTRACT(YEAR FROM d)", "Extract(Year From d)", "NodesList(NodeWithList(Extract ( Year _2 From _2 Column(ObjectColumn(d)) )))", E),
        Accept("extract(timezone_hour from d) + EXTRACT(TIMEZONE_MINUTE FROM d)", "Extract(TimeZone_Hour From d) + Extract(TimeZone_Minute From d)", "OperatorBinary(NodesList(NodeWithList(Extract ( TimeZone_Hour _2 From _2 Column(ObjectColumn(d)) ))) + NodesList(NodeWithList(Extract ( TimeZone_Minute _2 From _2 Column(ObjectColumn(d)) ))))", E),
        Accept("EXTRACT(second FROM d - 1)", "Extract(Second From d - 1)", "NodesList(NodeWithList(Extract ( Second _2 From _2 OperatorBinary(Column(ObjectColumn(d)) - Constant(1)) )))", E),
        Reject("EXTRACT(WEEK FROM d)", "FROM", E, 14),
        Accept("EXTRACT(x)", "Extract(x)", "Function(QualifiedName(Extract) ExpressionsList(Column(ObjectColumn(x))))", E),
        Reject("EXTRACT(YEAR, d)", ",", E, 13),
        Accept("CASE WHEN a = 1 THEN 2 END", "Case When a = 1 Then 2 End", "CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(2)))", E),
        Accept("CASE a WHEN 1 THEN 2 ELSE 3 END", "Case a When 1 Then 2 Else 3 End", "CaseFunction(Column(ObjectColumn(a)) Constant(3) CaseFunctionItem(Constant(1) Constant(2)))", E),
        Accept("CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' END", "Case a When 1 Then 'x' When 2 Then 'y' End", "CaseFunction(Column(ObjectColumn(a)) CaseFunctionItem(Constant(1) Constant('x')) CaseFunctionItem(Constant(2) Constant('y')))", E),
        Accept("CASE WHEN a > 1 AND b < 2 THEN 1 WHEN a IS NULL THEN 0 ELSE -1 END", "Case When a > 1 And b < 2 Then 1 When a Is Null Then 0 Else -1 End", "CaseFunction(OperatorPrefix(Constant(1) -) CaseFunctionItem(And(OperatorBinary(Column(ObjectColumn(a)) > Constant(1)) OperatorBinary(Column(ObjectColumn(b)) < Constant(2))) Constant(1)) CaseFunctionItem(IsNull(Column(ObjectColumn(a))) Constant(0)))", E),
        Reject("CASE END", "END", E, 6),
        Reject("CASE a WHEN b = 1 THEN 2 END", "=", E, 15),
        Reject("CASE WHEN 1 THEN 2 END", "THEN", E, 13),
        Reject("CASE WHEN a = 1 THEN 2 ELSE 3", "EOF", E, 30),
    });
}

// A type built into the grammar reads as TypeStandard and is written in the dialect's spelling. A
// name that is not one of its words reads as TypeUser and keeps its own, so `varchar2` passes as a
// user type although `varchar` is a keyword.
TEST(SQL92Grammar, DataTypes) {
    TvtSQL92SyntaxProvider provider;
    // The numbers allowed depend on the type: DECIMAL takes two, written back without a blank as
    // `Decimal(10,2)`, while VARCHAR and FLOAT take one and refuse the comma. They are unsigned
    // integers, so `decimal(-1)` fails at the minus in column 19. Words that belong together are
    // checked as a sequence: DOUBLE without PRECISION fails at the closing bracket, NATIONAL does
    // not go with VARCHAR, and WITH has to be followed by TIME before ZONE.
    CheckGoldenTable(provider, {
        Accept("CAST(a AS int)", "Cast(a As Int)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Int)))", E),
        Accept("CAST(a AS INTEGER)", "Cast(a As Integer)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Integer)))", E),
        Accept("CAST(a AS SMALLINT)", "Cast(a As SmallInt)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(SmallInt)))", E),
        Accept("CAST(a AS real)", "Cast(a As Real)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Real)))", E),
        Accept("CAST(a AS DOUBLE PRECISION)", "Cast(a As Double Precision)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Double _2 Precision)))", E),
        Accept("CAST(a AS date)", "Cast(a As Date)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Date)))", E),
        Accept("CAST(a AS char)", "Cast(a As Char)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Char)))", E),
        Accept("CAST(a AS National Char(3))", "Cast(a As National Char(3))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(National _2 Char ( 3 ))))", E),
        Accept("CAST(a AS NATIONAL CHARACTER VARYING(20))", "Cast(a As National Character Varying(20))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(National _2 Character _2 Varying ( 20 ))))", E),
        Accept("CAST(a AS character varying(20))", "Cast(a As Character Varying(20))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Character _2 Varying ( 20 ))))", E),
        Accept("CAST(a AS varchar(40))", "Cast(a As VarChar(40))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(VarChar ( 40 ))))", E),
        Accept("CAST(a AS nchar varying)", "Cast(a As NChar Varying)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(NChar _2 Varying)))", E),
        Accept("CAST(a AS bit varying(8))", "Cast(a As Bit Varying(8))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Bit _2 Varying ( 8 ))))", E),
        Accept("CAST(a AS FLOAT(10))", "Cast(a As Float(10))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Float ( 10 ))))", E),
        Accept("CAST(a AS DECIMAL(10, 2))", "Cast(a As Decimal(10,2))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Decimal ( 10 , 2 ))))", E),
        Accept("CAST(a AS dec(5))", "Cast(a As Dec(5))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Dec ( 5 ))))", E),
        Accept("CAST(a AS numeric)", "Cast(a As Numeric)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Numeric)))", E),
        Accept("CAST(a AS time)", "Cast(a As Time)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Time)))", E),
        Accept("CAST(a AS TIMESTAMP(3) WITH TIME ZONE)", "Cast(a As TimeStamp(3) With Time Zone)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(TimeStamp ( 3 ) _2 With _2 Time _2 Zone)))", E),
        Accept("CAST(a AS time with time zone)", "Cast(a As Time With Time Zone)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Time _2 With _2 Time _2 Zone)))", E),
        Accept("CAST(a AS my.type)", "Cast(a As my.type)", "Cast(Column(ObjectColumn(a)) TypeUser(QualifiedName(type my)))", E),
        Accept("CAST(a AS varchar2)", "Cast(a As varchar2)", "Cast(Column(ObjectColumn(a)) TypeUser(QualifiedName(varchar2)))", E),
        Reject("CAST(a AS DOUBLE)", ")", E, 17),
        Reject("CAST(a AS varchar(10, 2))", ",", E, 21),
        Reject("CAST(a AS float(10, 2))", ",", E, 19),
        Reject("CAST(a AS NATIONAL varchar)", "varchar", E, 20),
        Reject("CAST(a AS decimal(-1))", "-", E, 19),
        Reject("CAST(a AS timestamp WITH ZONE)", "ZONE", E, 26),
        Reject("CAST(a)", ")", E, 7),
    });
}

// The end field of an interval is less significant than its start field,
// year-month intervals do not run into days, and only SECOND as the end
// field takes a precision: anything else is refused at the offending token.
TEST(SQL92Grammar, IntervalQualifiers) {
    // The token at fault tells which rule was broken. MONTH and SECOND have no less significant
    // field to run to, so they are refused at TO; DAY may be followed by TO, so `DAY TO YEAR` is
    // refused later, at YEAR.
    TvtSQL92SyntaxProvider provider;
    // SECOND takes two numbers when it stands alone, as in `SECOND(2, 3)`, but one as an end
    // field: `DAY TO SECOND(6, 2)` is refused at the comma in column 35. Equal fields are refused
    // as well, so in `HOUR TO HOUR` the second HOUR, at column 28, is the offending token. Other
    // start fields take a single number, and `HOUR(2, 1)` fails at its comma.
    CheckGoldenTable(provider, {
        Accept("CAST(a AS INTERVAL YEAR)", "Cast(a As Interval Year)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Year)))", E),
        Accept("CAST(a AS INTERVAL YEAR(4) TO MONTH)", "Cast(a As Interval Year(4) To Month)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Year ( 4 ) _2 _2 To _2 Month)))", E),
        Accept("CAST(a AS INTERVAL DAY(2) TO SECOND(6))", "Cast(a As Interval Day(2) To Second(6))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Day ( 2 ) _2 _2 To _2 Second ( 6 ))))", E),
        Accept("CAST(a AS INTERVAL day to hour)", "Cast(a As Interval Day To Hour)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Day _2 _2 To _2 Hour)))", E),
        Accept("CAST(a AS INTERVAL HOUR TO MINUTE)", "Cast(a As Interval Hour To Minute)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Hour _2 _2 To _2 Minute)))", E),
        Accept("CAST(a AS INTERVAL MINUTE TO SECOND(3))", "Cast(a As Interval Minute To Second(3))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Minute _2 _2 To _2 Second ( 3 ))))", E),
        Accept("CAST(a AS INTERVAL SECOND(2, 3))", "Cast(a As Interval Second(2,3))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Second ( 2 , 3 ))))", E),
        Accept("CAST(a AS INTERVAL MONTH(2))", "Cast(a As Interval Month(2))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Interval _2 Month ( 2 ))))", E),
        Reject("CAST(a AS INTERVAL MONTH TO YEAR)", "TO", E, 26),
        Reject("CAST(a AS INTERVAL DAY TO YEAR)", "YEAR", E, 27),
        Reject("CAST(a AS INTERVAL YEAR TO DAY)", "DAY", E, 28),
        Reject("CAST(a AS INTERVAL SECOND TO MINUTE)", "TO", E, 27),
        Reject("CAST(a AS INTERVAL HOUR TO HOUR)", "HOUR", E, 28),
        Reject("CAST(a AS INTERVAL HOUR TO MINUTE(2))", "(", E, 34),
        Reject("CAST(a AS INTERVAL HOUR(2, 1))", ",", E, 26),
        Reject("CAST(a AS INTERVAL)", ")", E, 19),
        Reject("CAST(a AS INTERVAL DAY TO SECOND(6, 2))", ",", E, 35),
    });
}

// The catalog's custom aggregates are aggregates too, with their DISTINCT.
TEST(SQL92Grammar, CustomAggregatesOfTheCatalog) {
    // Declared before the context that is given its address, so it is destroyed after that
    // context.
    TvtSQL92SyntaxProvider provider;
    // This test needs a context of its own because the custom aggregate is registered in a
    // catalog, and the rows have to be read against that catalog.
    TvtBaseSQLContext context;
    // The provider has to be set before the qualified name is parsed below, since the name is read
    // by the dialect's rules.
    context.SetSyntaxProvider(&provider);
    // The container is tied to the context by the pointer it receives; declared after the context,
    // it is destroyed first.
    TvtMetadataContainer container(&context);
    // The name goes in parsed into its parts, schema and function, and not as one string with a
    // dot in it.
    container.CustomAggregateFunctions.Add(*context.ParseQualifiedName("stats.median"));
    // The match is on the whole qualified name. `stats.median` becomes an Aggregate, while
    // `other.median`, with the same last part, stays a Function. Passing the context at the end is
    // what makes the table see the registration; without one, `my.agg(DISTINCT x)` in the calls
    // test above reads as a Function.
    CheckGoldenTable(provider, {
        Accept("stats.median(DISTINCT x)", "stats.median(Distinct x)", "Aggregate(QualifiedName(median stats) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("stats.median(x) + other.median(ALL x)", "stats.median(x) + other.median(x)", "OperatorBinary(Aggregate(QualifiedName(median stats) ExpressionsList(Column(ObjectColumn(x)))) + Function(QualifiedName(median other) ExpressionsList(Column(ObjectColumn(x)))))", E),
    }, &context);
}

// The lookahead sets the dialect's description lists, token for token.
TEST(SQL92Grammar, LookaheadSetsAreTheListedOnes) {
    using namespace sql92;
    // The lists below are written out by hand and not derived from these sets, so that an
    // accidental change in the grammar's own tables is caught.
    const GrammarSets& s = Sets();
    // Nine kinds: the plain and the quoted identifier, the five aggregates and the two truth
    // words, the same names that the Identifiers test accepts.
    const std::vector<int> identifierStart = {sqIdentifier, sqQuotedIdentifier, sqAVG, sqMAX, sqMIN,
                                              sqSUM,        sqCOUNT,            sqTRUE, sqFALSE};
    // The order counts here, unlike in the other lists, because the last check of this test
    // compares this one with BuiltinFunctions position by position.
    const std::vector<int> builtin = {sqPOSITION, sqCHAR_LENGTH, sqCHARACTER_LENGTH, sqOCTET_LENGTH,
                                      sqBIT_LENGTH, sqEXTRACT,   sqSUBSTRING,        sqUPPER,
                                      sqLOWER,     sqCONVERT,    sqTRANSLATE,        sqTRIM,
                                      sqCURRENT_TIME, sqCURRENT_TIMESTAMP, sqNULLIF, sqCOALESCE};
    // Starts from a copy of the nine identifier kinds and adds the 33 listed below, giving the 42
    // expected in the table. A new kind of value has to be added both here and to that count.
    std::vector<int> valueStart = identifierStart;
    for (int k : {sqInteger, sqReal, sqString, sqHexNumber, sqDateTimeEscape, sqNULL, sqCURRENT_TIMESTAMP,
                  sqCURRENT_USER, sqSESSION_USER, sqSYSTEM_USER, sqCURRENT_TIME, sqPOSITION, sqCHAR_LENGTH,
                  sqCHARACTER_LENGTH, sqOCTET_LENGTH, sqBIT_LENGTH, sqEXTRACT, sqSUBSTRING, sqUPPER, sqLOWER,
                  sqCONVERT, sqTRANSLATE, sqTRIM, sqNULLIF, sqCOALESCE, sqCASE, sqCAST, sqLParen, sqQuestion,
                  sqColon, sqPlus, sqMinus, sqTILDE})
        valueStart.push_back(k);
    // Includes `!=`, `!<` and `!>` beside the standard operators, as the Conditions test does.
    const std::vector<int> comparison = {sqEq, sqNe, sqBangEq, sqLe, sqBangGt, sqLt, sqGe, sqBangLt, sqGt};
    // The nine comparisons and the five words that can open a predicate after its left operand, 14
    // in all. NOT is among them for forms such as `x NOT LIKE 'a%'`.
    std::vector<int> predicateOperator = comparison;
    for (int k : {sqIS, sqLIKE, sqBETWEEN, sqIN, sqNOT}) predicateOperator.push_back(k);
    // A condition may start with a value or, in a loose criteria cell, directly with an operator
    // such as `> 5`. With EXISTS added below, that makes 42 + 14 + 1 = 57, which holds because the
    // two lists have no kind in common.
    std::vector<int> conditionStart = valueStart;
    conditionStart.insert(conditionStart.end(), predicateOperator.begin(), predicateOperator.end());
    conditionStart.push_back(sqEXISTS);
    // First words of the built-in types. PRECISION and VARYING are absent because they follow
    // another type word and cannot open a type.
    const std::vector<int> typeWord = {sqSMALLINT, sqDEC,     sqTIMESTAMP, sqREAL,      sqDATE,   sqNATIONAL, sqCHAR,
                                       sqNCHAR,    sqBIT,     sqDOUBLE,    sqNUMERIC,   sqINTEGER, sqTIME,     sqFLOAT,
                                       sqINTERVAL, sqINT,     sqDECIMAL,   sqCHARACTER, sqVARCHAR};
    // Each row pairs a set of the grammar with its list and a separately written count. The
    // reference member refers into the sets bound above, so no set is copied.
    const struct {
        const char* Name;
        const TvtKindSet& Set;
        std::vector<int> Listed;
        int Count;
    } rows[] = {
        {"identifier start", s.IdentifierStart, identifierStart, 9},
        {"function words", s.BuiltinFunction, builtin, 16},
        {"value start", s.ValueStart, valueStart, 42},
        {"comparison", s.Comparison, comparison, 9},
        {"predicate operator", s.PredicateOperator, predicateOperator, 14},
        {"condition start", s.ConditionStart, conditionStart, 57},
        {"type words", s.TypeWord, typeWord, 19},
    };
    // The two checks work together: when every listed kind is in the set and the set is no larger
    // than the list, it holds no kind beyond those listed. Neither check alone would show that.
    for (const auto& r : rows) {
        // Names the row in a failure message, since a bare token number would not say which set it
        // belongs to.
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(r.Set.Count(), r.Count);
        // The order of the list plays no part in this check; a missing kind is reported by its
        // number.
        for (int k : r.Listed) EXPECT_TRUE(r.Set.Contains(k)) << k;
    }
    // The sets derived from them, by their counts in the description.
    EXPECT_EQ(s.PrimaryStart.Count(), 39);
    // Equal to the nine identifier starts plus the sixteen function words, which do not overlap.
    EXPECT_EQ(s.FunctionStart.Count(), 25);
    // One less than the 57 of the condition start; the next check shows that EXISTS is the kind
    // left out.
    EXPECT_EQ(s.PredicateStart.Count(), 56);
    EXPECT_FALSE(s.PredicateStart.Contains(sqEXISTS));
    // One more than the 42 kinds that can start a value.
    EXPECT_EQ(s.SelectListStart.Count(), 43);
    EXPECT_EQ(s.ConstantStart.Count(), 10);
    // Compares position by position, so moving an entry in BuiltinFunctions fails even when the
    // set of words is unchanged.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(BuiltinFunctions[i].Kind, builtin[static_cast<size_t>(i)]);
}

// Deep nesting and long lists parse within the parser's bounds; nesting
// beyond them is a syntax error, never a crash.
TEST(SQL92Grammar, StressShapes) {
    // Size and depth are tested separately: the long list and the chain of joins grow sideways,
    // the bracketed texts grow inwards.
    TvtSQL92SyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    // The list opens with 0 and the loop adds 1 to 4999, so it holds 5000 values, the number
    // checked below.
    std::string in = "a IN (0";
    for (int i = 1; i < 5000; ++i) in += ", " + std::to_string(i);
    in += ")";
    auto list = context.ParseConditionExpression(in, true, 0);
    // The cast looks at the tree without taking it over; `list` keeps ownership and has to outlive
    // `inSet`. It yields null if the text was read as another kind of condition.
    auto* inSet = dynamic_cast<TSQLExpressionInSet*>(list.get());
    // An ASSERT and not an EXPECT, because the next line dereferences the pointer.
    ASSERT_TRUE(inSet);
    EXPECT_EQ(inSet->Values->GetCount(), 5000);
    EXPECT_TRUE(context.ParseExpression(std::string(200, '(') + "a" + std::string(200, ')')));
    // The same depth through the condition entry, where an opening bracket alone does not tell
    // whether a value or a condition follows, so the choice arises at each of the 200 levels.
    EXPECT_TRUE(context.ParseConditionExpression(std::string(200, '(') + "a = 1" + std::string(200, ')'), true, 0));
    std::string join = "SELECT t0.a FROM t0";
    // Chains each table to the one before: the first pass adds ` JOIN t1 ON t1.a = t0.a`, the last
    // one joins `t59` to `t58`, which makes 59 joins over 60 tables.
    for (int i = 1; i < 60; ++i)
        join += " JOIN t" + std::to_string(i) + " ON t" + std::to_string(i) + ".a = t" + std::to_string(i - 1) + ".a";
    EXPECT_TRUE(context.ParseSelectStatement(join));
    // The brackets balance, so depth is the reason for the refusal. It has to arrive as an
    // exception: a recursion that exhausted the call stack would end the whole test process, and
    // EXPECT_THROW could not catch that.
    EXPECT_THROW(context.ParseExpression(std::string(1001, '(') + "a" + std::string(1001, ')')), EvtSQLError);
}

}  // namespace
