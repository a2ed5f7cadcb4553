/*
 * Runs small T-SQL texts through the SQL Server parser and builder, and pins down how each is
 * grouped, rewritten or refused. An accepted case carries the input, the text written back and a
 * dump of the tree; a refused one names the token where reading stops and, in some cases, its
 * column. Loose and WithVersion wrap a case to change the rules it is read under before the table
 * check runs it. Each test makes its own provider, so no setting passes from one to another. The
 * nesting test calls the parser directly, because it needs only to know whether a tree came back.
 */
#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

// The entry decides what counts as a complete text: under E "a = b" is refused at "=", while under
// C a lone "a" is refused at EOF because a column is not yet a condition.
constexpr auto E = TvtParseEntry::Expression;
constexpr auto C = TvtParseEntry::Condition;
constexpr auto I = TvtParseEntry::Identifier;

// Takes a case by value and returns it changed, so it can wrap Accept inside a table. With Strict
// off a condition may lack its left operand: "> 5" is refused at column 1 as it stands but
// accepted here. The logical argument matters for True and False: "= True" gives a Constant with 1
// and a column named True with 0.
TvtGoldenCase Loose(TvtGoldenCase c, uint8_t logical = 0) {
    c.Strict = false;
    c.Logical = logical;
    return c;
}

// The dumps matter here because "1 - 2 - 3" is written back the same however it was grouped; only
// the tree shows (1 - 2) - 3. The cases fix that * binds tighter than +, that & binds tighter than
// |, and that "a & b + c" groups as (a & b) + c. A prefix sign takes just the operand next to it,
// so "-a * b" is (-a) * b. "- -a" must keep its blank, since two joined minus signs start a
// comment in T-SQL.
TEST(MSSQLGrammar, ValueExpressions) {
    TvtMSSQLSyntaxProvider provider;
    // In the dumps a qualified name is listed from the column outwards, so srv.db.dbo.t.c becomes
    // "c t dbo db srv" and the schema skipped in db..t.c stays as an empty part. An exclamation
    // mark follows a name that was quoted, with its doubled bracket already undone: [Unit]]Price]
    // is held as Unit]Price and doubled again on writing. Columns of refused cases count from 1
    // and start afresh on each line, so "$" in the last case is at 3, after the line break.
    CheckGoldenTable(provider, {
        Accept("a + b * c", "a + b * c", "OperatorBinary(Column(ObjectColumn(a)) + OperatorBinary(Column(ObjectColumn(b)) * Column(ObjectColumn(c))))", E),
        Accept("a * b + c", "a * b + c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) * Column(ObjectColumn(b))) + Column(ObjectColumn(c)))", E),
        Accept("1 - 2 - 3", "1 - 2 - 3", "OperatorBinary(OperatorBinary(Constant(1) - Constant(2)) - Constant(3))", E),
        Accept("2 ^ 3 | 4", "2 ^ 3 | 4", "OperatorBinary(OperatorBinary(Constant(2) ^ Constant(3)) | Constant(4))", E),
        Accept("a | b & c", "a | b & c", "OperatorBinary(Column(ObjectColumn(a)) | OperatorBinary(Column(ObjectColumn(b)) & Column(ObjectColumn(c))))", E),
        Accept("a & b + c", "a & b + c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) & Column(ObjectColumn(b))) + Column(ObjectColumn(c)))", E),
        Accept("~ a + 1", " ~ a + 1", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) ~) + Constant(1))", E),
        Accept("-a * b", " -a * b", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) -) * Column(ObjectColumn(b)))", E),
        Accept("- -a", " - -a", "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(a)) -) -)", E),
        Accept("(a + 1) * 2", "(a + 1) * 2", "", E),
        Accept("N'x' + 'it''s'", "N'x' + 'it''s'", "OperatorBinary(Constant(N'x') + Constant('it''s'))", E),
        Accept("0x1f + 1e3 + 1.", "0x1f + 1e3 + 1.", "", E),
        Accept("{d '2001-02-03'}", "{d '2001-02-03'}", "Constant({d '2001-02-03'})", E),
        Accept("null", "Null", "Constant(Null)", E),
        Accept("current_user", "Current_User", "Constant(Current_User)", E),
        Accept("IdentityCol", "IdentityCol", "Constant(IdentityCol)", E),
        Accept("t.IdentityCol", "t.IdentityCol", "Column(ObjectColumn(IdentityCol t))", E),
        Accept("t.RowGUIDCol", "t.RowGUIDCol", "Column(ObjectColumn(RowGUIDCol t))", E),
        Accept("srv.db.dbo.t.c", "srv.db.dbo.t.c", "Column(ObjectColumn(c t dbo db srv))", E),
        Accept("db..t.c", "db..t.c", "Column(ObjectColumn(c t \"\" db))", E),
        Accept("[Order Details].[Unit]]Price]", "[Order Details].[Unit]]Price]", "Column(ObjectColumn(Unit]Price! Order Details!))", E),
        Accept("count", "count", "Column(ObjectColumn(count))", E),
        Accept("True", "True", "Column(ObjectColumn(True))", E),
        Accept("@p", "@p", "Parameter(@ p)", E),
        Accept("?", "?", "Parameter(?)", E),
        Accept("@[my id] + :p1", "@[my id] + :p1", "OperatorBinary(Parameter(@ [my id]) + Parameter(: p1))", E),
        Accept("a Collate c1 + b", "a Collate c1 + b", "OperatorBinary(Column(ExpressionItemExtender(Collate(c1)) ObjectColumn(a)) + Column(ObjectColumn(b)))", E),
        Accept("a + b collate c1", "a + b Collate c1", "", E),
        // The server's @@ functions are constants written as typed.
        Accept("@@ROWCOUNT + @@spid", "@@ROWCOUNT + @@spid", "OperatorBinary(Constant(@@ROWCOUNT) + Constant(@@spid))", E),
        Accept("@@Version", "@@Version", "Constant(@@Version)", E),
        Accept("@@identity", "@@identity", "Constant(@@identity)", E),
        Reject("a > 1", ">", E, 3),
        Reject("select", "select", E, 1),
        Reject("a = b", "=", E),
        Reject("1 +", "EOF", E),
        Reject("@@", "EOF", E),
        Reject("'open", "'open", E, 1),
        Reject("a\r\n+ $", "$", E, 3),
    });
}

// A lone identifier must fill the whole input. Even a blank stops it: "a b" is refused at the
// blank itself, not at b. A word such as text may be a plain name, while from is reserved and
// needs brackets.
TEST(MSSQLGrammar, Identifiers) {
    TvtMSSQLSyntaxProvider provider;
    CheckGoldenTable(provider, {
        Accept("name", "", "name", I),
        Accept("[na me]", "", "na me!", I),
        Accept("text", "", "text", I),
        Reject("from", "from", I),
        Reject("a.b", ".", I),
        Reject("a b", " ", I),
    });
}

// The dump doesn't show a negation that belongs to a predicate: "a Not In (1, 2)" and "a Is Not
// Null" appear as plain InSet and IsNull, so there only the written text proves that the Not was
// kept. A leading Not is a node of its own, as in "Not a In (1, 2)". In "a Between 1 And 2 And b =
// 3" the first And closes the range and the second joins two conditions. A bracket may hold an
// operand, as in "(a) = 1", or a whole condition, as in "(a = 1)".
TEST(MSSQLGrammar, SearchConditions) {
    TvtMSSQLSyntaxProvider provider;
    // The version changes what is legal: at 8 the outer join signs *= and =* are read, even with a
    // blank inside, and Is True or Is Unknown is refused; at 9 "a *= b" stops at the "=" in column
    // 4. In the loose cases most texts come back with a blank in front, where the left operand
    // would stand, but "Not = 5" does not, because there Not is a node wrapped around the
    // comparison.
    CheckGoldenTable(provider, {
        Accept("a = 1 And b = 2 Or c = 3", "a = 1 And b = 2 Or c = 3", "Or(And(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) OperatorBinary(Column(ObjectColumn(b)) = Constant(2))) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))", C),
        Accept("a = 1 or b = 2 or c = 3", "a = 1 Or b = 2 Or c = 3", "", C),
        Accept("Not a = 1", "Not a = 1", "Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)))", C),
        Accept("Not Not a = 1", "Not Not a = 1", "Not(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Accept("a Not In (1, 2)", "a Not In (1, 2)", "InSet(Column(ObjectColumn(a)) ExpressionsList(Constant(1) Constant(2)))", C),
        Accept("Not a In (1, 2)", "Not a In (1, 2)", "Not(InSet(Column(ObjectColumn(a)) ExpressionsList(Constant(1) Constant(2))))", C),
        Accept("a Between 1 And 2 And b = 3", "a Between 1 And 2 And b = 3", "And(Between(Column(ObjectColumn(a)) Constant(1) Constant(2)) OperatorBinary(Column(ObjectColumn(b)) = Constant(3)))", C),
        Accept("a Like 'x!%' Escape '!'", "a Like 'x!%' Escape '!'", "LikeTemplate(Column(ObjectColumn(a)) Constant('x!%') Constant('!'))", C),
        Accept("a not like 'x%'", "a Not Like 'x%'", "", C),
        Accept("a Is Not Null", "a Is Not Null", "IsNull(Column(ObjectColumn(a)))", C),
        Accept("a Is Not True", "a Is Not True", "IsTrue(Column(ObjectColumn(a)))", C),
        WithVersion(Reject("a Is Not True", "True", C, 10), 8),
        WithVersion(Reject("a Is Unknown", "Unknown", C, 6), 8),
        WithVersion(Accept("a *= b", "a *= b", "OperatorBinary(Column(ObjectColumn(a)) *= Column(ObjectColumn(b)))", C), 8),
        WithVersion(Accept("a = * b", "a =* b", "", C), 8),
        WithVersion(Reject("a *= b", "=", C, 4), 9),
        Accept("a != b and a !< b and a !> b", "a != b And a !< b And a !> b", "", C),
        Accept("(a = 1)", "(a = 1)", "Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)))", C),
        Accept("(a) = 1", "(a) = 1", "OperatorBinary(Brackets(Column(ObjectColumn(a))) = Constant(1))", C),
        Accept("Contains(*, 'word')", "Contains(*,'word')", "FulltextSearchItem(Contains 'word')", C),
        Accept("FreeText(t.notes, N'word')", "FreeText(t.notes,N'word')", "FulltextSearchItem(FreeText ObjectColumn(notes t) N'word')", C),
        Accept("x COLLATE Latin1_General_CI_AS = y", "x Collate Latin1_General_CI_AS = y", "", C),
        Accept("case when a > 1 then 1 else 0 end = 1", "Case When a > 1 Then 1 Else 0 End = 1", "", C),
        Reject("a", "EOF", C),
        Reject("1", "EOF", C),
        Reject("(a)", "EOF", C),
        Reject("a = b = c", "=", C, 7),
        Reject("a = 1 and", "EOF", C),
        Reject("> 5", ">", C, 1),
        Reject("Not Like 'a%'", "Not", C),
        Loose(Accept("> 5", " > 5", "OperatorBinary(> Constant(5))", C)),
        Loose(Accept("> 5 Or < 2", " > 5 Or < 2", "Or(OperatorBinary(> Constant(5)) OperatorBinary(< Constant(2)))", C)),
        Loose(Accept("Not Like 'a%'", " Not Like 'a%'", "LikeTemplate(Constant('a%'))", C)),
        Loose(Accept("Not = 5", "Not = 5", "Not(OperatorBinary(= Constant(5)))", C)),
        Loose(Accept("(> 5)", "( > 5)", "Brackets(OperatorBinary(> Constant(5)))", C)),
        Loose(Accept("Is Null", " Is Null", "IsNull", C)),
        Loose(Accept("Between 1 And 9", " Between 1 And 9", "", C)),
        Loose(Accept("In (1, 2)", " In (1, 2)", "", C)),
        Loose(Accept("= False", " = False", "OperatorBinary(= Constant(False))", C), 1),
        Loose(Accept("= True", " = True", "OperatorBinary(= Constant(True))", C), 1),
        Loose(Accept("= False", " = False", "OperatorBinary(= Column(ObjectColumn(False)))", C), 0),
        Loose(Accept("= True", " = True", "OperatorBinary(= Column(ObjectColumn(True)))", C), 0),
        Accept("a = True", "a = True", "OperatorBinary(Column(ObjectColumn(a)) = Column(ObjectColumn(True)))", C),
        // Sub-queries come from the statement rules (more in MSSQLStatementTest).
        Accept("Exists (Select 1)", "Exists(Select 1)", "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", C),
        Accept("a In (Select 1)", "a In (Select 1)", "", C),
        Accept("a > All (Select x From t)", "a > All(Select x From t)", "", C),
    });
}

// A star argument makes any name an Aggregate, even MyFunc, while Checksum(a) stays a Function.
// All is dropped from Sum, where it is the default, but kept for dbo.Agg, and Distinct is kept for
// both. Words with special forms fall back when the form is absent: "cast" alone is a column,
// "cast(x)" an ordinary call, and only "As" inside makes it a Cast.
TEST(MSSQLGrammar, CallsCaseCastAndTypes) {
    TvtMSSQLSyntaxProvider provider;
    // Some arguments are not expressions. The first one of DateAdd is a bare word, so day is read
    // and 'day' refused; the style of Convert must be a literal number, so 120 passes and @style
    // does not. Type sizes take unsigned numbers only, which refuses both max and -1. A Case needs
    // at least one When, so "Case a End" stops at End.
    CheckGoldenTable(provider, {
        Accept("Count(*)", "Count(*)", "Aggregate(QualifiedName(Count))", E),
        Accept("MyFunc(*)", "MyFunc(*)", "Aggregate(QualifiedName(MyFunc))", E),
        Accept("count(Distinct a)", "Count(Distinct a)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("Sum(All a)", "Sum(a)", "", E),
        Accept("count_big(*) + Checksum_Agg(a)", "count_big(*) + Checksum_Agg(a)", "", E),
        Accept("Checksum(a) + Binary_Checksum(a)", "Checksum(a) + Binary_Checksum(a)", "OperatorBinary(Function(QualifiedName(Checksum) ExpressionsList(Column(ObjectColumn(a)))) + Function(QualifiedName(Binary_Checksum) ExpressionsList(Column(ObjectColumn(a)))))", E),
        // A DISTINCT or ALL before the arguments stays with every function.
        Accept("Upper(Distinct a)", "Upper(Distinct a)", "Function(QualifiedName(Upper) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("dbo.Agg(DISTINCT x) + dbo.Agg(ALL x)", "dbo.Agg(Distinct x) + dbo.Agg(All x)", "", E),
        Accept("count(distinct(x))", "Count(Distinct (x))", "", E),
        Accept("GetDate()", "GetDate()", "Function(QualifiedName(GetDate))", E),
        Accept("dbo.fn(1, 2)", "dbo.fn(1, 2)", "Function(QualifiedName(fn dbo) ExpressionsList(Constant(1) Constant(2)))", E),
        Accept("Left(name, 3) + Right(name, 3)", "Left(name, 3) + Right(name, 3)", "", E),
        Accept("Coalesce(a, b, 0) + NullIf(a, 0) + Char(65)", "Coalesce(a, b, 0) + NullIf(a, 0) + Char(65)", "", E),
        Accept("char(65)", "Char(65)", "Function(QualifiedName(Char) ExpressionsList(Constant(65)))", E),
        Accept("cast", "cast", "Column(ObjectColumn(cast))", E),
        Accept("cast(x)", "Cast(x)", "Function(QualifiedName(cast) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("Row_Number() Over (Order By a)", "Row_Number() Over (Order By a)", "", E),
        Accept("Count(*) Over ()", "Count(*) Over ()", "", E),
        Accept("Sum(x) Over (Partition By a, b Order By c desc, d)", "Sum(x) Over (Partition By a, b Order By c Desc, d)", "", E),
        Accept("Case a When 1 Then 'x' When 2 Then 'y' Else 'z' End", "Case a When 1 Then 'x' When 2 Then 'y' Else 'z' End", "", E),
        Accept("Case When a > 1 Then 'x' End", "Case When a > 1 Then 'x' End", "", E),
        Reject("Case a End", "End", E),
        Reject("Case Else 1 End", "Else", E),
        Accept("Cast(a As varchar(10))", "Cast(a As varchar(10))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(QualifiedName(varchar) ( 10 ))))", E),
        Accept("Cast(a As decimal(10, 2))", "Cast(a As decimal(10,2))", "", E),
        Accept("Convert(varchar(10), d, 120)", "Convert(varchar(10),d,120)", "Convert(Column(ObjectColumn(d)) TypeStandard(NodeWithList(QualifiedName(varchar) ( 10 ))) 120)", E),
        Accept("Convert(varchar, d)", "Convert(varchar,d)", "", E),
        Reject("Convert(varchar, d, @style)", "@style", E),
        Accept("DateAdd(day, 1, d)", "DateAdd(day, 1, d)", "Function(QualifiedName(DateAdd) NodeWithList(day Constant(1) Column(ObjectColumn(d))))", E),
        Reject("DateAdd('day', 1, d)", "'day'", E),
        Accept("Cast(a As double precision)", "Cast(a As Double Precision)", "", E),
        Accept("Cast(a As national char varying(20))", "Cast(a As National Char Varying(20))", "", E),
        Accept("Cast(a As binary varying)", "Cast(a As Binary Varying)", "", E),
        Accept("Cast(a As dbo.MyType)", "Cast(a As dbo.MyType)", "", E),
        Reject("Cast(a As varchar(max))", "max", E),
        Reject("Cast(a As decimal(-1))", "-", E),
    });
}

// Deep nesting is bounded: a syntax error, never a crash.
TEST(MSSQLGrammar, DeepNestingIsRejectedNotFatal) {
    TvtMSSQLSyntaxProvider provider;
    TvtGoldenParser p(provider);
    TvtGoldenCase c;
    // With 1001 pairs the parser must give up and return no tree, while 200 pairs must still be
    // read, so the limit has to stay between the two.
    c.Input = std::string(1001, '(') + "1" + std::string(1001, ')');
    EXPECT_FALSE(p.Parse(c).Tree);
    c.Input = std::string(200, '(') + "1" + std::string(200, ')');
    EXPECT_TRUE(p.Parse(c).Tree);
    // In a condition each opening bracket could start an operand or a whole condition. A parser
    // that tried both readings at every level would double its work with each bracket, so 200 of
    // them also guard against that.
    c.Entry = TvtParseEntry::Condition;
    c.Input = std::string(200, '(') + "a = 1" + std::string(200, ')');
    EXPECT_TRUE(p.Parse(c).Tree);
}

}  // namespace
