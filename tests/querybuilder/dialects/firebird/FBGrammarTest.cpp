// The Firebird grammar: golden rows of what each text reads as (the tree's
// outline and the text written back) or the token where it is refused, at
// Firebird 2.5 and at the versions that gate CASE (1.5), derived tables (2)
// and SIMILAR TO (2.5); and the lookahead sets against the token groups.

#include <gtest/gtest.h>

#include <vector>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/firebird/FBPars.h"
#include "querybuilder/dialects/firebird/FBScan.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"

namespace {

// The entry a row is parsed through, kept to one letter because the rows are long. The same text
// can be judged differently by entry, so each row names its own.
constexpr auto S = TvtParseEntry::SelectStatement;
constexpr auto E = TvtParseEntry::Expression;
constexpr auto C = TvtParseEntry::Condition;

// Turns off the Strict flag of a row and hands the row back, so that it can be wrapped in V25 like
// the others. The rows that need it are conditions with no left operand, such as "NOT > 1", which
// the grammar reads as a Not over an operator that has only its right side.
TvtGoldenCase Loose(TvtGoldenCase c) {
    c.Strict = false;
    return c;
}

// Versions are written as ten times the number, so 25 is Firebird 2.5 and 15 is 1.5. The case is
// taken by value and moved on, since its outline can be a long string.
TvtGoldenCase V25(TvtGoldenCase c) { return WithVersion(std::move(c), 25); }

// WITH [RECURSIVE], derived tables, NULLS FIRST/LAST, FOR UPDATE OF, PLAN
// lists separated by commas as the server wants them (the bare word list is
// refused at its second item), and the forms Firebird has not: WITH LOCK,
// ROWS, CROSS JOIN, a bracketed union member.
TEST(FBGrammar, Statements) {
    // No version is set on the provider here, because each row carries its own. An accepted row
    // gives the source, the text written back, the outline and the entry; a refused row gives the
    // source, the offending token, the entry and the token's column, counted from 1. When the text
    // ends too early the token is EOF and the column is one past the last character: "SELECT *
    // FROM (SELECT 1 FROM t)" has 31 characters, so the missing alias is reported at 32.
    TvtFirebirdSyntaxProvider provider;
    // The outline and the written text cover different things, so a change must be checked in
    // both. Desc and Nulls Last show only in the text, since both ORDER BY items have the same
    // outline. The outline also does not follow source order: the OrderByClause stands before the
    // query it sorts. In the first row FIRST takes the bare 10 and stops, so "- 1" becomes the
    // select item, a prefix minus written back as "-1". One closing semicolon is allowed, which is
    // why ";;" is refused at column 17 and not at 16.
    CheckGoldenTable(provider, {
        V25(Accept("SELECT FIRST 10 - 1 FROM t", "Select First 10 -1 From t", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(SubQueryFirstSkipClause(Constant(10))) SelectItems(SelectItemExpression(OperatorPrefix(Constant(1) -))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("WITH RECURSIVE r (n, 'm') AS (SELECT 1, 2 FROM t UNION ALL SELECT n + 1, 2 FROM r) SELECT n FROM r", "With Recursive r(n, 'm') As (Select 1, 2 From t UNION All Select n + 1, 2 From r) Select n From r", "SelectStatement(WithClause(Recursive WithClauseItem(r AliasExpressionsList(AliasExpression(n) AliasExpression('m')) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)) SelectItemExpression(Constant(2))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(OperatorBinary(Column(ObjectColumn(n)) + Constant(1))) SelectItemExpression(Constant(2))) FromClause(FromObject(DatabaseObject(r))))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(n)))) FromClause(FromObject(DatabaseObject(r)))))", S)),
        V25(Accept("WITH x AS (SELECT a FROM t) SELECT * FROM x", "With x As (Select a From t) Select * From x", "SelectStatement(WithClause(WithClauseItem(x SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))))) SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(x)))))", S)),
        V25(Accept("SELECT * FROM (SELECT 1 FROM t) x", "Select * From (Select 1 From t) x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(AliasObjectAlias(x) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(t)))))))))", S)),
        V25(Reject("SELECT * FROM (SELECT 1 FROM t)", "EOF", S, 32)),
        V25(Accept("SELECT a FROM t ORDER BY a DESC NULLS LAST, b NULLS FIRST", "Select a From t Order By a Desc Nulls Last, b Nulls First", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a))) OrderByItem(Column(ObjectColumn(b)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Reject("SELECT a FROM t ORDER BY a NULLS", "EOF", S, 33)),
        V25(Accept("SELECT a FROM t FOR UPDATE OF t.a, b", "Select a From t For Update Of t.a, b", "SelectStatement(TFirebirdSQLSelectStatementExtender(TFirebirdSQLForUpdateClause(ObjectColumn(a t) ObjectColumn(b))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("SELECT a FROM t PLAN (t NATURAL)", "Select a From t Plan (t Natural)", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(( NodeWithList(NodeWithList(DatabaseObject(t) _2 Natural)) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("SELECT a FROM t PLAN (a NATURAL, b NATURAL)", "Select a From t Plan (a Natural, b Natural)", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(( NodeWithList(NodeWithList(DatabaseObject(a) _2 Natural) , _2 NodeWithList(DatabaseObject(b) _2 Natural)) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Reject("SELECT a FROM t PLAN (a NATURAL b NATURAL)", "b", S, 33)),
        V25(Accept("SELECT a FROM t PLAN JOIN (a INDEX (i1, i2), b NATURAL)", "Select a From t Plan Join (a Index (i1, i2), b Natural)", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(Join _2 ( NodeWithList(NodeWithList(DatabaseObject(a) _2 NodeWithList(Index _2 ( i1 , _2 i2 ))) , _2 NodeWithList(DatabaseObject(b) _2 Natural)) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("SELECT a FROM t PLAN SORT (t ORDER pk)", "Select a From t Plan Sort (t Order pk)", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(Sort _2 ( NodeWithList(NodeWithList(DatabaseObject(t) _2 Order _2 pk)) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("SELECT a FROM t PLAN (t ORDER pk INDEX (i))", "Select a From t Plan (t Order pk Index (i))", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(( NodeWithList(NodeWithList(DatabaseObject(t) _2 Order _2 pk _2 NodeWithList(Index _2 ( i )))) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("SELECT a FROM t PLAN MERGE (SORT (a NATURAL), SORT (b NATURAL))", "Select a From t Plan Merge (Sort (a Natural), Sort (b Natural))", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(Merge _2 ( NodeWithList(NodeWithList(Sort _2 ( NodeWithList(NodeWithList(DatabaseObject(a) _2 Natural)) )) , _2 NodeWithList(Sort _2 ( NodeWithList(NodeWithList(DatabaseObject(b) _2 Natural)) ))) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("SELECT a FROM t PLAN SORT MERGE (SORT (a NATURAL), SORT (b NATURAL))", "Select a From t Plan Sort Merge (Sort (a Natural), Sort (b Natural))", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(Sort _2 Merge _2 ( NodeWithList(NodeWithList(Sort _2 ( NodeWithList(NodeWithList(DatabaseObject(a) _2 Natural)) )) , _2 NodeWithList(Sort _2 ( NodeWithList(NodeWithList(DatabaseObject(b) _2 Natural)) ))) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("SELECT a FROM t PLAN ((t NATURAL))", "Select a From t Plan ((t Natural))", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(( NodeWithList(( NodeWithList(NodeWithList(DatabaseObject(t) _2 Natural)) )) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Accept("SELECT a FROM t PLAN JOIN ((SORT (a NATURAL), SORT (b NATURAL)))", "Select a From t Plan Join ((Sort (a Natural), Sort (b Natural)))", "SelectStatement(SubQuerySelectExpression(TFirebirdSQLSubQuerySelectExpressionExtender(NodeWithList(NodeWithList(Join _2 ( NodeWithList(( NodeWithList(NodeWithList(Sort _2 ( NodeWithList(NodeWithList(DatabaseObject(a) _2 Natural)) )) , _2 NodeWithList(Sort _2 ( NodeWithList(NodeWithList(DatabaseObject(b) _2 Natural)) ))) )) )))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S)),
        V25(Reject("SELECT a FROM t PLAN ( )", ")", S, 24)),
        V25(Reject("SELECT a FROM t;;", ";", S, 17)),
        V25(Reject("SELECT a FROM t WITH LOCK", "WITH", S, 17)),
        V25(Reject("SELECT a FROM t ROWS 10", "ROWS", S, 17)),
        V25(Reject("SELECT * FROM a CROSS JOIN b", "CROSS", S, 17)),
        V25(Reject("(SELECT a FROM t) UNION SELECT b FROM u", "(", S, 1)),
    });
}

// CASE, IIF (a condition first, else a function of that name), EXTRACT,
// SUBSTRING ... FROM ... FOR, DATE '...', x'...', '@' parameters, and
// DISTINCT kept in a call that is no aggregate (LIST(DISTINCT v)); UPPER is a
// keyword no call can name.
TEST(FBGrammar, ExpressionsAndConditions) {
    // These rows enter below the statement, so a lone expression or condition must use up the
    // whole text. Refusals fall on the first token that cannot continue the form: "CAST(a AS
    // DOUBLE)" fails on the bracket at column 17, because DOUBLE alone is not a complete type, and
    // "DATE" fails at the end, because the keyword needs its string. WEEKDAY is refused at column
    // 9, inside EXTRACT, while TIMEZONE_HOUR is taken there.
    TvtFirebirdSyntaxProvider provider;
    // The two IIF rows differ in their first argument only. With "a = 1" the result is the
    // built-in form, written in lower case as a node list; with a plain "a" it is an ordinary
    // Function that keeps the spelling IIF. In a CASE outline the ELSE value comes before the WHEN
    // items, so 'z' precedes the pairs for 1 and 2. Distinct in list(Distinct v) and Not in "Is
    // Not Distinct From" show only in the written text. COUNT(ALL) is written back as "Count()",
    // and X'zz' is accepted although z is no hexadecimal digit.
    CheckGoldenTable(provider, {
        V25(Accept("CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END", "Case a When 1 Then 'x' When 2 Then 'y' Else 'z' End", "CaseFunction(Column(ObjectColumn(a)) Constant('z') CaseFunctionItem(Constant(1) Constant('x')) CaseFunctionItem(Constant(2) Constant('y')))", E)),
        V25(Accept("CASE WHEN a = 1 THEN 1 END", "Case When a = 1 Then 1 End", "CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(1)))", E)),
        V25(Accept("IIF(a = 1, b, c)", "iif(a = 1, b, c)", "NodesList(NodeWithList(iif ( OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) , _2 Column(ObjectColumn(b)) , _2 Column(ObjectColumn(c)) )))", E)),
        V25(Accept("IIF(a, b, c)", "IIF(a, b, c)", "Function(QualifiedName(IIF) ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b)) Column(ObjectColumn(c))))", E)),
        V25(Accept("EXTRACT(TIMEZONE_HOUR FROM t)", "Extract(TimeZone_Hour From t)", "NodesList(NodeWithList(Extract ( TimeZone_Hour _2 From _2 Column(ObjectColumn(t)) )))", E)),
        V25(Reject("EXTRACT(WEEKDAY FROM t)", "WEEKDAY", E, 9)),
        V25(Accept("SUBSTRING(s FROM 2 FOR 3)", "SubString(s From 2 For 3)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(s)) Constant(2) Constant(3)))", E)),
        V25(Accept("SUBSTRING(s FROM 2)", "SubString(s From 2)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(s)) Constant(2)))", E)),
        V25(Reject("SUBSTRING(s, 2, 3)", ",", E, 12)),
        V25(Accept("DATE '2001-01-01'", "Date '2001-01-01'", "Constant(Date _2 '2001-01-01')", E)),
        V25(Reject("DATE", "EOF", E, 5)),
        V25(Accept("x'4142' || X'zz'", "x'4142' || X'zz'", "OperatorBinary(Constant(x'4142') || Constant(X'zz'))", E)),
        V25(Accept("CURRENT_DATE + CURRENT_TIME + CURRENT_TIMESTAMP", "Current_Date + Current_Time + Current_Timestamp", "OperatorBinary(OperatorBinary(Constant(Current_Date) + Constant(Current_Time)) + Constant(Current_Timestamp))", E)),
        V25(Accept("@p + @1", "@p + @1", "OperatorBinary(Parameter(@ p) + Parameter(@ 1))", E)),
        V25(Accept("list(DISTINCT v)", "list(Distinct v)", "Function(QualifiedName(list) ExpressionsList(Column(ObjectColumn(v))))", E)),
        V25(Reject("UPPER(a)", "UPPER", E, 1)),
        V25(Reject("CAST(a AS BIGINT)", "BIGINT", E, 11)),
        V25(Reject("CAST(a AS DOUBLE)", ")", E, 17)),
        V25(Accept("iif", "iif", "Column(ObjectColumn(iif))", E)),
        V25(Accept("a.b.c(1)", "a.b.c(1)", "Function(QualifiedName(c b a) ExpressionsList(Constant(1)))", E)),
        V25(Accept("COUNT(ALL)", "Count()", "Aggregate(QualifiedName(Count) ExpressionsList)", E)),
        V25(Accept("x IS NOT DISTINCT FROM y", "x Is Not Distinct From y", "IsDistinctFrom(Column(ObjectColumn(x)) Column(ObjectColumn(y)))", C)),
        V25(Accept("x NOT SIMILAR TO 'a%' ESCAPE '!'", "x Not Similar To 'a%' Escape '!'", "LikeTemplate(Column(ObjectColumn(x)) Constant('a%') Constant('!'))", C)),
        V25(Reject("x IS TRUE", "TRUE", C, 6)),
        V25(Loose(Accept("NOT SIMILAR TO 'x'", "Not Similar To 'x'", "Not(LikeTemplate(Constant('x')))", C))),
        V25(Loose(Accept("NOT IS NULL", "Not Is Null", "Not(IsNull)", C))),
        V25(Loose(Accept("NOT > 1", "Not > 1", "Not(OperatorBinary(> Constant(1)))", C))),
    });
}

// Each gate at the version below it and at its own; the forms no version
// reads.
TEST(FBGrammar, VersionGates) {
    // The same provider serves all the rows, and the versions go up and down between them, so a
    // row must not depend on the one before it. WithVersion is called directly here because V25
    // fixes the version at 2.5.
    TvtFirebirdSyntaxProvider provider;
    // The gated forms come in pairs, refused just below their version and accepted at it: CASE at
    // 10 and 15, the derived table at 15 and 20, SIMILAR at 20 and 25. The refusal falls on the
    // token that opens the form, so SIMILAR is reported at column 25, after the 24 characters
    // before it. WITH RECURSIVE, FIRST and IS DISTINCT FROM are accepted even at 10, so they have
    // no gate. UPPER( and IS TRUE are refused even at 25.
    CheckGoldenTable(provider, {
        WithVersion(Reject("CASE WHEN a = 1 THEN 1 END", "CASE", E, 1), 10),
        WithVersion(Accept("CASE WHEN a = 1 THEN 1 END", "Case When a = 1 Then 1 End", "", E), 15),
        WithVersion(Reject("SELECT * FROM (SELECT 1 FROM t) x", "(", S, 15), 15),
        WithVersion(Accept("SELECT * FROM (SELECT 1 FROM t) x", "Select * From (Select 1 From t) x", "", S), 20),
        WithVersion(Reject("SELECT a FROM t WHERE a SIMILAR TO 'x%'", "SIMILAR", S, 25), 20),
        WithVersion(Accept("SELECT a FROM t WHERE a SIMILAR TO 'x%'", "Select a From t Where a Similar To 'x%'", "", S), 25),
        WithVersion(Accept("WITH RECURSIVE r (n) AS (SELECT 1 FROM t UNION ALL SELECT n + 1 FROM r) SELECT n FROM r", "With Recursive r(n) As (Select 1 From t UNION All Select n + 1 From r) Select n From r", "", S), 10),
        WithVersion(Reject("WITH r AS SELECT 1 FROM t SELECT n FROM r", "SELECT", S, 11), 10),
        WithVersion(Accept("SELECT FIRST 10 - 1 FROM t", "Select First 10 -1 From t", "", S), 10),
        WithVersion(Accept("SELECT a FROM t WHERE a IS DISTINCT FROM b AND c STARTING WITH 'x'", "Select a From t Where a Is Distinct From b And c Starting With 'x'", "", S), 10),
        WithVersion(Reject("UPPER(a)", "UPPER", E, 1), 25),
        WithVersion(Reject("x IS TRUE", "TRUE", C, 6), 25),
    });
}

// The token groups that start the grammar's names, expressions and
// predicate tails, token for token.
TEST(FBGrammar, LookaheadSetsAreTheListedOnes) {
    using namespace firebird;
    // The struct type is InterBase's, while the contents come from firebird::Sets(). No version is
    // passed in, so CASE and SIMILAR are members whatever version a provider has, and their gates
    // have to be applied elsewhere.
    const interbase::TGrammarSets& s = firebird::Sets();
    // Besides the two identifier kinds, these keywords may also serve as names: the five
    // aggregates, IIF, TRUE and FALSE. That is how a bare "iif" reads as a column in the rows
    // above. UPPER is in neither this list nor the next, in keeping with its refusal at column 1.
    const std::vector<int> name = {fbIdentifier, fbQuotedIdentifier, fbAVG, fbSUM, fbCOUNT, fbMAX, fbMIN,
                                   fbIIF, fbTRUE, fbFALSE};
    // An expression may begin with any name, so this list starts as a copy of the name list and
    // adds 23 kinds to its 10, which makes 33. A keyword newly allowed as a name therefore has to
    // be in both sets of the grammar.
    std::vector<int> expression = name;
    for (int k : {fbInteger, fbReal, fbHexNumber, fbString, fbHexString, fbNULL, fbUSER, fbRDB_DB_KEY, fbDATE,
                  fbCURRENT_DATE, fbCURRENT_TIME, fbCURRENT_TIMESTAMP, fbCASE, fbCAST, fbEXTRACT, fbSUBSTRING,
                  fbLParen, fbMinus, fbPlus, fbTilde, fbQuestion, fbColon, fbAt})
        expression.push_back(k);
    // The tokens that may follow an operand to form a predicate: nine comparisons and eight words.
    // NOT belongs here for forms such as "x Not Similar To".
    const std::vector<int> predicate = {fbEq, fbLt, fbGt, fbLe, fbGe, fbBangLt, fbBangGt, fbNe, fbBangEq, fbIS,
                                        fbNOT, fbLIKE, fbSIMILAR, fbBETWEEN, fbIN, fbCONTAINING, fbSTARTING};
    const struct {
        const char* Name;
        // A reference, so the row looks at the grammar's own set and not at a copy; the listed
        // kinds beside it are copied.
        const TvtKindSet& Set;
        std::vector<int> Listed;
    } rows[] = {
        {"name tokens", s.Name, name},
        {"expression tokens", s.ExpressionStart, expression},
        {"predicate tails", s.PredicateOperator, predicate},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        // Equal sizes together with the membership checks below prove the two sets the same,
        // provided a list names no kind twice: a repeated kind would raise the list's size but not
        // the set's count. The count alone finds a kind added to the grammar but not listed here,
        // which the loop below would not notice.
        EXPECT_EQ(r.Set.Count(), static_cast<int>(r.Listed.size()));
        // The kind is printed on failure, because the trace names only the set.
        for (int k : r.Listed) EXPECT_TRUE(r.Set.Contains(k)) << k;
    }
}

}  // namespace
