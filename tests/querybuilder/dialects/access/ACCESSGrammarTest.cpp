// Golden tables of Access value expressions, conditions and identifiers: the
// tree each text gives (the outline) and the text the fast builder writes,
// or where a text is refused; every text written reads back to the same.

#include <gtest/gtest.h>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"

namespace {

// The entry is the last argument of an Accept row and tells the parser what a whole text must be.
// The same word can fare differently under each: Select read as an expression is a column, written
// back as [Select], while read as an identifier it is refused at column 1.
constexpr auto E = TvtParseEntry::Expression;
constexpr auto C = TvtParseEntry::Condition;
// An identifier is a single name part, so a.b stops at its dot, where the expression entry reads
// up to five dotted parts.
constexpr auto I = TvtParseEntry::Identifier;

// A criteria cell: a condition may lack its left operand.
TvtGoldenCase Loose(TvtGoldenCase c) {
    // With Strict off, a predicate that starts at its operator is read with no left operand, and
    // its text begins with a blank where that operand would stand. The flag can also change the
    // meaning of a text both modes read: Not Like 'a*' is strictly a column named Not tested
    // against the pattern, written [Not] Like 'a*', but loosely a negated LIKE without an operand.
    c.Strict = false;
    // The case is taken and returned by value, so the call can wrap an Accept row in place inside
    // a table's braces.
    return c;
}

// Precedence, names whose last part is a keyword, constants, parameters and
// calls (Foo(Distinct x) keeps its DISTINCT; Count(Distinct) is the modifier).
TEST(ACCESSGrammar, ValueExpressions) {
    // No server version is set here, so these rows hold for the version a new provider starts
    // with; a change of that default can move them.
    TvtMSAccessSyntaxProvider provider;
    // An outline lists a dotted name from its last part to its first, and a trailing ! marks a
    // part that was bracketed in the input. Binary operators of one level group from the left: a &
    // b + c gives (a & b) + c, and 2 ^ 3 * 4 gives (2 ^ 3) * 4. A sign binds tighter, so -2 ^ 2 is
    // (-2) ^ 2. The written text has no added brackets, so only the outline shows a change of
    // grouping. DISTINCT and ALL are the reverse: the outline omits them and only the text shows
    // them.
    CheckGoldenTable(provider, {
        Accept("a + b * c - d", "a + b * c - d", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) + OperatorBinary(Column(ObjectColumn(b)) * Column(ObjectColumn(c)))) - Column(ObjectColumn(d)))", E),
        Accept("a * b / c \\ d Mod e ^ f", "a * b / c \\ d Mod e ^ f", "OperatorBinary(OperatorBinary(OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) * Column(ObjectColumn(b))) / Column(ObjectColumn(c))) \\ Column(ObjectColumn(d))) Mod Column(ObjectColumn(e))) ^ Column(ObjectColumn(f)))", E),
        Accept("'x' & y", "'x' & y", "OperatorBinary(Constant('x') & Column(ObjectColumn(y)))", E),
        Accept("a & b + c", "a & b + c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) & Column(ObjectColumn(b))) + Column(ObjectColumn(c)))", E),
        Accept("2 ^ 3 * 4", "2 ^ 3 * 4", "OperatorBinary(OperatorBinary(Constant(2) ^ Constant(3)) * Constant(4))", E),
        Accept("-2 ^ 2", " -2 ^ 2", "OperatorBinary(OperatorPrefix(Constant(2) -) ^ Constant(2))", E),
        Accept("- - 5", " - -5", "OperatorPrefix(OperatorPrefix(Constant(5) -) -)", E),
        // '!' stays where it was written: Forms!Orders!Total names a form's control.
        Accept("Forms!Orders!Total", "Forms!Orders!Total", "Column(ObjectColumn(Total Orders Forms))", E),
        Accept("Forms!Orders.Total", "Forms!Orders.Total", "Column(ObjectColumn(Total Orders Forms))", E),
        Accept("a.Forms!Orders!Total", "a.Forms!Orders!Total", "Column(ObjectColumn(Total Orders Forms a))", E),
        Accept("Forms.Orders.Total", "Forms.Orders.Total", "Column(ObjectColumn(Total Orders Forms))", E),
        Accept("a.b.c.d.e", "a.b.c.d.e", "Column(ObjectColumn(e d c b a))", E),
        Reject("a.b.c.d.e.f", "EOF", E, 12),
        Accept("t.Select", "t.[Select]", "Column(ObjectColumn(Select t))", E),
        Accept("Select", "[Select]", "Column(ObjectColumn(Select))", E),
        Accept("Exists", "[Exists]", "Column(ObjectColumn(Exists))", E),
        Reject("Select.x", ".", E, 7),
        Accept("Sum.x", "Sum.x", "Column(ObjectColumn(x Sum))", E),
        Accept("[My Field]", "[My Field]", "Column(ObjectColumn(My Field!))", E),
        Accept("[a]]b]", "[a]]b]", "Column(ObjectColumn(a]b!))", E),
        Accept("Null + Yes + no + TRUE + False", "Null + Yes + No + True + False", "OperatorBinary(OperatorBinary(OperatorBinary(OperatorBinary(Constant(Null) + Constant(Yes)) + Constant(No)) + Constant(True)) + Constant(False))", E),
        Accept("#1/2/2003#", "#1/2/2003#", "Constant(#1/2/2003#)", E),
        Accept("0x1F", "0x1F", "Constant(0x1F)", E),
        Accept("?", "?", "Parameter(?)", E),
        Accept(":cust", ":cust", "Parameter(: cust)", E),
        Accept("@[a b]", "@[a b]", "Parameter(@ [a b])", E),
        Accept("Count(*)", "Count(*)", "Aggregate(QualifiedName(Count))", E),
        Accept("Foo(*)", "Foo(*)", "Aggregate(QualifiedName(Foo))", E),
        Accept("Sum(Distinct x)", "Sum(Distinct x)", "Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("Foo(Distinct x)", "Foo(Distinct x)", "Function(QualifiedName(Foo) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("Foo(All x)", "Foo(All x)", "Function(QualifiedName(Foo) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("Date()", "Date()", "Function(QualifiedName(Date) ExpressionsList)", E),
        Accept("left(a, 2) & Right(a, 2) & date()", "Left(a, 2) & Right(a, 2) & Date()", "OperatorBinary(OperatorBinary(Function(QualifiedName(Left) ExpressionsList(Column(ObjectColumn(a)) Constant(2))) & Function(QualifiedName(Right) ExpressionsList(Column(ObjectColumn(a)) Constant(2)))) & Function(QualifiedName(Date) ExpressionsList))", E),
        Accept("Count(Distinct)", "Count(Distinct)", "Aggregate(QualifiedName(Count) ExpressionsList)", E),
        Accept("Count(Distinct, x)", "Count([Distinct], x)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(Distinct)) Column(ObjectColumn(x))))", E),
        Accept("Exists (Select 1 From t)", "Exists(Select 1 From t)", "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(t))))))", E),
        Accept("((Select x From t))", "((Select x From t))", "Brackets(Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t)))))))", E),
        Accept("(Select x From t)", "(Select x From t)", "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t))))))", E),
        Reject("Cast(x As Int)", "(", E, 5),
        Accept("Forms![My Form]!Total.Value", "Forms![My Form]!Total.[Value]", "Column(ObjectColumn(Value Total My Form! Forms))", E),
        Accept("a.Sum(1)", "a.Sum(1)", "Function(QualifiedName(Sum a) ExpressionsList(Constant(1)))", E),
        Accept("Order_ID + [Order Details].Unit_Price", "[Order_ID] + [Order Details].[Unit_Price]", "OperatorBinary(Column(ObjectColumn(Order_ID)) + Column(ObjectColumn(Unit_Price Order Details!)))", E),
        Accept("Sum()", "Sum()", "Aggregate(QualifiedName(Sum) ExpressionsList)", E),
        Accept("dbo.MyAgg(Distinct x)", "dbo.MyAgg(Distinct x)", "Function(QualifiedName(MyAgg dbo) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("Left(Left(x, 1), 2)", "Left(Left(x, 1), 2)", "Function(QualifiedName(Left) ExpressionsList(Function(QualifiedName(Left) ExpressionsList(Column(ObjectColumn(x)) Constant(1))) Constant(2)))", E),
        Accept("Date.Part(1)", "Date.Part(1)", "Function(QualifiedName(Part Date) ExpressionsList(Constant(1)))", E),
        Accept("t.Null + Null", "t.[Null] + Null", "OperatorBinary(Column(ObjectColumn(Null t)) + Constant(Null))", E),
        Accept("a = b", "a = b", "OperatorBinary(Column(ObjectColumn(a)) = Column(ObjectColumn(b)))", E),
    });
}

// The right side of a comparison is a whole predicate; NOT before LIKE,
// BETWEEN and IN belongs to the predicate; in Access an expression is the
// whole condition, so an expression entry reads comparisons too.
TEST(ACCESSGrammar, SearchConditions) {
    // A fresh provider per test keeps the tables independent: a setting changed on one provider
    // object cannot reach the rows of another test.
    TvtMSAccessSyntaxProvider provider;
    // Comparisons nest to the right, so a = b = c is a = (b = c), and x = a Like b compares x with
    // the result of the LIKE. A LIKE does not chain: in a Like b Like c the second one is refused
    // at column 10. A run of Or gives one node with three children, not nested pairs, and the
    // first And after Between belongs to the range, the next one joins conditions. Outlines do not
    // show a predicate's own NOT: a Not In (1, 2, 3) and a Is Not Null appear as plain InSet and
    // IsNull, so only the written text guards the negation.
    CheckGoldenTable(provider, {
        Accept("a Or b Or c", "a Or b Or c", "Or(Column(ObjectColumn(a)) Column(ObjectColumn(b)) Column(ObjectColumn(c)))", C),
        Accept("a", "a", "Column(ObjectColumn(a))", C),
        Accept("(a Or b) And c", "(a Or b) And c", "And(Brackets(Or(Column(ObjectColumn(a)) Column(ObjectColumn(b)))) Column(ObjectColumn(c)))", C),
        Accept("Not Not a = 1", "Not Not a = 1", "Not(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Accept("a = b = c", "a = b = c", "OperatorBinary(Column(ObjectColumn(a)) = OperatorBinary(Column(ObjectColumn(b)) = Column(ObjectColumn(c))))", C),
        Accept("a <> 1", "a <> 1", "OperatorBinary(Column(ObjectColumn(a)) <> Constant(1))", C),
        Accept("a Is Not Null", "a Is Not Null", "IsNull(Column(ObjectColumn(a)))", C),
        Accept("a Not Like 'x%' Escape '\\'", "a Not Like 'x%' Escape '\\'", "LikeTemplate(Column(ObjectColumn(a)) Constant('x%') Constant('\\'))", C),
        Accept("a Between 1 And 2 And b = 3", "a Between 1 And 2 And b = 3", "And(Between(Column(ObjectColumn(a)) Constant(1) Constant(2)) OperatorBinary(Column(ObjectColumn(b)) = Constant(3)))", C),
        Accept("a In (Select x From t)", "a In (Select x From t)", "InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(x)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("a Not In (1, 2, 3)", "a Not In (1, 2, 3)", "InSet(Column(ObjectColumn(a)) ExpressionsList(Constant(1) Constant(2) Constant(3)))", C),
        Reject("a In ()", ")", C, 7),
        Reject("> 5", ">", C, 1),
        Loose(Accept("> 5", " > 5", "OperatorBinary(> Constant(5))", C)),
        Loose(Accept("Is Null", " Is Null", "IsNull", C)),
        Loose(Accept("Between 1 And 2", " Between 1 And 2", "Between(Constant(1) Constant(2))", C)),
        Loose(Accept("In (1, 2)", " In (1, 2)", "InSet(ExpressionsList(Constant(1) Constant(2)))", C)),
        Loose(Accept("Not Like 'a*'", " Not Like 'a*'", "LikeTemplate(Constant('a*'))", C)),
        Loose(Accept("> 5 Or < 2", " > 5 Or < 2", "Or(OperatorBinary(> Constant(5)) OperatorBinary(< Constant(2)))", C)),
        Accept("Not Like 'a*'", "[Not] Like 'a*'", "LikeTemplate(Column(ObjectColumn(Not)) Constant('a*'))", C),
        Reject("a Like b Like c", "Like", C, 10),
        Accept("a = True And b = False And c = No", "a = True And b = False And c = No", "And(OperatorBinary(Column(ObjectColumn(a)) = Constant(True)) OperatorBinary(Column(ObjectColumn(b)) = Constant(False)) OperatorBinary(Column(ObjectColumn(c)) = Constant(No)))", C),
        Accept("x = a Like b", "x = a Like b", "OperatorBinary(Column(ObjectColumn(x)) = LikeTemplate(Column(ObjectColumn(a)) Column(ObjectColumn(b))))", C),
        Accept("NOT (a)", "Not (a)", "Not(Brackets(Column(ObjectColumn(a))))", C),
        Accept("a = 1 Or b = 2 And Not c = 3", "a = 1 Or b = 2 And Not c = 3", "Or(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) And(OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) Not(OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))))", C),
        Accept("(((t.a)=\"x\") AND ((t.b) In (\"p\",\"q\")))", "(((t.a) = \"x\") And ((t.b) In (\"p\", \"q\")))", "Brackets(And(Brackets(OperatorBinary(Brackets(Column(ObjectColumn(a t))) = Constant(\"x\"))) Brackets(InSet(Brackets(Column(ObjectColumn(b t))) ExpressionsList(Constant(\"p\") Constant(\"q\"))))))", C),
    });
}

// Checks which words may stand alone as a name. Sum passes although it names an aggregate, while
// Select needs brackets to be a name here. The brackets are not part of the name: [na me] gives na
// me, with the ! that records how it was written.
TEST(ACCESSGrammar, Identifiers) {
    TvtMSAccessSyntaxProvider provider;
    // A Reject row names the token at which reading stops and its column, counted from 1: in a.b
    // the dot is the second character, hence column 2.
    CheckGoldenTable(provider, {
        Accept("name", "", "name", I),
        Accept("[na me]", "", "na me!", I),
        Accept("Sum", "", "Sum", I),
        Reject("Select", "Select", I, 1),
        Reject("a.b", ".", I, 2),
    });
}

// Deep nesting is bounded: a syntax error, never a crash.
TEST(ACCESSGrammar, DeepNestingIsRejectedNotFatal) {
    // The test drives the golden parser directly instead of going through a table, because it asks
    // only whether a tree comes back, not what its outline or text is.
    TvtMSAccessSyntaxProvider provider;
    TvtGoldenParser p(provider);
    // Only Input is filled in below, so both parses use the case's default entry and strictness.
    TvtGoldenCase c;
    // The brackets are balanced and the content is a plain constant, so depth is the only reason
    // left to refuse this text. A parser that descends once per bracket without a bound could run
    // out of stack here, which would end the whole test program instead of failing one check.
    c.Input = std::string(1001, '(') + "1" + std::string(1001, ')');
    // A refusal shows as an empty Tree in the result; an exception leaving Parse would fail the
    // test.
    EXPECT_FALSE(p.Parse(c).Tree);
    // The lower side of the bound: 100 levels must still be read, with a comparison inside. The
    // two checks together place the limit between 100 and 1001 levels without fixing its exact
    // value, so it can be tuned within that range without touching this test.
    c.Input = std::string(100, '(') + "a = 1" + std::string(100, ')');
    // The same parser object is used again after its refusal, so this also checks that giving up
    // at depth leaves nothing behind, such as a nesting count not set back, that would spoil the
    // next parse.
    EXPECT_TRUE(p.Parse(c).Tree);
}

}  // namespace
