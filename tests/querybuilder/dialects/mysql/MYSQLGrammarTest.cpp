// Golden tables of MySQL value expressions, conditions, identifiers and
// object names: the tree each text gives (the outline) and the text the fast
// builder writes, or where a text is refused; every text written reads back
// to the same.

#include <gtest/gtest.h>

#include "MYSQLTestKit.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

namespace {

// The entry tells the parser which grammar rule to start from, so the same text can differ by
// entry: "a.b.c" is a column under E and refused under N. In the tables below, Accept takes the
// input, the text written back, the outline and the entry. Reject takes the input, the token the
// error names, the entry and the position of that token counted from 1: "t.select" fails at 3.
constexpr auto E = TvtParseEntry::Expression;
// Conditions are read as complete ones unless the row is wrapped in Loose, so "> 5" appears twice
// in the conditions table, once refused and once accepted.
constexpr auto C = TvtParseEntry::Condition;
// This entry yields a bare name, not a tree that can be written, so its accepted rows leave the
// written text empty and check the outline alone. A trailing "!" in an outline marks a name that
// was quoted in the input.
constexpr auto I = TvtParseEntry::Identifier;
// Takes at most a qualifier and a name. The outline lists the parts last first, so "db.t" gives "t
// db".
constexpr auto N = TvtParseEntry::QualifiedName;
// Needed where the surroundings of an expression matter: a select item may be followed by an
// alias, which a plain expression may not.
constexpr auto T = TvtParseEntry::SelectItem;

// A criteria cell: a condition may lack its left operand.
TvtGoldenCase Loose(TvtGoldenCase c) {
    // Besides allowing a missing left operand, this changes how TRUE and FALSE are read on the
    // right of a comparison: "a = TRUE" gives a column named TRUE in a strict row, and Loose gives
    // "a = FALSE" the constant False.
    c.Strict = false;
    // The case is taken and returned by value, so Loose(Accept(...)) can stand directly in a table
    // row and leaves the neighbouring rows strict.
    return c;
}

// Precedence, DIV and MOD as typed, prefixes, names of up to three parts
// (the first may be empty), parameters and variables.
TEST(MYSQLGrammar, ValueExpressions) {
    TvtMYSQLSyntaxProvider provider;
    // Operators of one level group to the left: "a - b - c" is (a - b) - c, and DIV, mod and %
    // share a level. A tilde can be part of a name, so in "~ ~1" the first is an operator and "~1"
    // is a column; writing the operator without its blank would change the meaning on rereading.
    // "3-- 1" gives just 3 because "--" followed by a blank starts a comment. The fourth part of
    // "a.b.c.d" is refused at 8, one past the end of the seven characters.
    CheckGoldenTable(provider, {
        Accept("a + b * c - d", "a + b * c - d", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) + OperatorBinary(Column(ObjectColumn(b)) * Column(ObjectColumn(c)))) - Column(ObjectColumn(d)))", E),
        Accept("a DIV b mod c % d", "a DIV b mod c % d", "OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) DIV Column(ObjectColumn(b))) mod Column(ObjectColumn(c))) % Column(ObjectColumn(d)))", E),
        Accept("a - b - c", "a - b - c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) - Column(ObjectColumn(b))) - Column(ObjectColumn(c)))", E),
        // The bitwise NOT keeps its blank: "~a" is a name.
        Accept("~ a", " ~ a", "OperatorPrefix(Column(ObjectColumn(a)) ~)", E),
        Accept("~ ~ 1", " ~ ~ 1", "OperatorPrefix(OperatorPrefix(Constant(1) ~) ~)", E),
        Accept("~ ~1", " ~ ~1", "OperatorPrefix(Column(ObjectColumn(~1)) ~)", E),
        Accept("~a", "~a", "Column(ObjectColumn(~a))", E),
        Accept("- -5", " - -5", "OperatorPrefix(OperatorPrefix(Constant(5) -) -)", E),
        // "--" without a blank after it is two minus signs.
        Accept("3--1", "3 - -1", "OperatorBinary(Constant(3) - OperatorPrefix(Constant(1) -))", E),
        Accept("3-- 1", "3", "Constant(3)", E),
        Accept("a.b.c", "a.b.c", "Column(ObjectColumn(c b a))", E),
        Accept(".b.c", ".b.c", "Column(ObjectColumn(c b \"\"))", E),
        Reject("a.b.c.d", "EOF", E, 8),
        Accept("`a``b` + `select`", "`a``b` + `select`", "OperatorBinary(Column(ObjectColumn(a`b!)) + Column(ObjectColumn(select!)))", E),
        // KEY reads bare but the servers reserve it: written in backquotes.
        Accept("count + date + year + key + true", "count + date + year + `key` + true", "OperatorBinary(OperatorBinary(OperatorBinary(OperatorBinary(Column(ObjectColumn(count)) + Column(ObjectColumn(date))) + Column(ObjectColumn(year))) + Column(ObjectColumn(key))) + Column(ObjectColumn(true)))", E),
        Reject("index + 1", "index", E, 1),
        Reject("t.select", "select", E, 3),
        Accept("?", "?", "Parameter(?)", E),
        Accept("?abc + :2", "?abc + :2", "OperatorBinary(Parameter(? abc) + Parameter(: 2))", E),
        Accept("@`my var`", "@`my var`", "Parameter(@ `my var`)", E),
        Reject("@@version", "@version", E, 2),
        Accept("(a)", "(a)", "Brackets(Column(ObjectColumn(a)))", E),
        Accept("(SELECT 1)", "(Select 1)", "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", E),
        Accept("((SELECT 1) UNION (SELECT 2))", "((Select 1) UNION (Select 2))", "Select(SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(2)))))))", E),
        Reject("a || b", "|", E, 3),
        Reject("a && b", "&", E, 3),
        Reject("a XOR b", "XOR", E, 3),
    });
}

// Literals: numbers, NULL, strings with their prefix in one token,
// introducers and COLLATE, date escapes, the system words and the current
// values.
TEST(MYSQLGrammar, Literals) {
    // ANSI quotes are left off here, which is why "dq" in double quotes is expected as a string
    // constant; the test with ANSI quotes on reads such a text as a name.
    TvtMYSQLSyntaxProvider provider;
    // The backslashes are doubled for C++ only: the SQL text of the second row holds 'It\'s', and
    // it must come back with the same escape, not as a doubled quote. The outline shows neither a
    // detached introducer nor COLLATE: "_utf8 'abc' COLLATE utf8_bin" outlines as 'abc' alone, so
    // only the written text proves that they were kept. The date escape takes exactly one blank
    // after "d"; with two, the refusal names "{d " at position 1.
    CheckGoldenTable(provider, {
        Accept("1 + 1.5 + 0x1F + NULL", "1 + 1.5 + 0x1F + Null", "OperatorBinary(OperatorBinary(OperatorBinary(Constant(1) + Constant(1.5)) + Constant(0x1F)) + Constant(Null))", E),
        Accept("'It\\'s' + 'a\\\\' + 'b''c'", "'It\\'s' + 'a\\\\' + 'b''c'", "OperatorBinary(OperatorBinary(Constant('It\\'s') + Constant('a\\\\')) + Constant('b''c'))", E),
        Accept("\"dq\"", "\"dq\"", "Constant(\"dq\")", E),
        // N'...', X'...', B'...' and _charset'...' written without a blank.
        Accept("N'abc'", "N'abc'", "Constant(N'abc')", E),
        Accept("x'0A' + b'101'", "x'0A' + b'101'", "OperatorBinary(Constant(x'0A') + Constant(b'101'))", E),
        Accept("_utf8'abc'", "_utf8'abc'", "Constant(_utf8'abc')", E),
        Accept("_utf8 'abc' COLLATE utf8_bin", "_utf8 'abc' Collate utf8_bin", "Constant('abc')", E),
        Accept("'a' collate `utf8mb4_bin`", "'a' Collate utf8mb4_bin", "Constant('a')", E),
        Accept("x 'ab'", "x 'ab'", "Constant('ab')", E),
        // Strings one after another are one text, as the server reads them.
        Accept("'a' 'b'", "'a' 'b'", "Constant('a' _3 'b')", E),
        Accept("_utf8 'a' 'b' COLLATE utf8_bin", "_utf8 'a' 'b' Collate utf8_bin", "Constant('a' _3 'b')", E),
        Accept("{d '2001-02-03'}", "{d '2001-02-03'}", "Constant({d '2001-02-03'})", E),
        Reject("{d  '2001-02-03'}", "{d ", E, 1),
        Accept("f_version + F_Error", "f_version + F_Error", "OperatorBinary(Constant(f_version) + Constant(F_Error))", E),
        Accept("CURRENT_DATE() + localtime", "Current_Date() + LocalTime", "OperatorBinary(Constant(Current_Date ( )) + Constant(LocalTime))", E),
        Reject("TRUE IS TRUE", "TRUE", E, 9),
    });
}

// Calls: aggregates by the provider's lists, DISTINCT kept on any call,
// LEFT and RIGHT, GROUP_CONCAT with ORDER BY and SEPARATOR (and DISTINCT),
// CAST, CONVERT, EXTRACT, INTERVAL and CASE.
TEST(MYSQLGrammar, Calls) {
    TvtMYSQLSyntaxProvider provider;
    // A star makes any call here an aggregate, even foo(*), while DISTINCT does not: foo(DISTINCT
    // a) stays a function. GROUP_CONCAT is an ordinary function until DISTINCT with an argument,
    // ORDER BY or SEPARATOR turns it into its own form, whose outline is a token list. CAST needs
    // AS to be a cast, so "cast(x, y)" is a plain call. The amount of an INTERVAL is a whole
    // expression: "INTERVAL a + 1 year_month" counts a + 1. In a CASE outline the ELSE value comes
    // before the WHEN items.
    CheckGoldenTable(provider, {
        Accept("COUNT(*)", "COUNT(*)", "Aggregate(QualifiedName(COUNT))", E),
        Accept("foo(*)", "foo(*)", "Aggregate(QualifiedName(foo))", E),
        Accept("count(DISTINCT a)", "Count(Distinct a)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("STDDEV(x) + bit_xor(y)", "StdDev(x) + Bit_XOr(y)", "OperatorBinary(Aggregate(QualifiedName(StdDev) ExpressionsList(Column(ObjectColumn(x)))) + Aggregate(QualifiedName(Bit_XOr) ExpressionsList(Column(ObjectColumn(y)))))", E),
        Accept("foo(DISTINCT a)", "foo(Distinct a)", "Function(QualifiedName(foo) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("LEFT(s, 2) + right(s, 1)", "Left(s, 2) + Right(s, 1)", "OperatorBinary(Function(QualifiedName(Left) ExpressionsList(Column(ObjectColumn(s)) Constant(2))) + Function(QualifiedName(Right) ExpressionsList(Column(ObjectColumn(s)) Constant(1))))", E),
        Accept("db.f(1)", "db.f(1)", "Function(QualifiedName(f db) ExpressionsList(Constant(1)))", E),
        Accept("now()", "Now()", "Function(QualifiedName(now) ExpressionsList)", E),
        Accept("GROUP_CONCAT(v)", "GROUP_CONCAT(v)", "Function(QualifiedName(GROUP_CONCAT) ExpressionsList(Column(ObjectColumn(v))))", E),
        // DISTINCT makes it the GROUP_CONCAT form, which keeps it.
        Accept("GROUP_CONCAT(DISTINCT v)", "Group_Concat(Distinct v)", "NodesList(NodeWithList(Group_Concat ( Distinct _2 Column(ObjectColumn(v)) )))", E),
        Accept("group_concat(DISTINCT a, b ORDER BY a DESC, b SEPARATOR ', ')", "Group_Concat(Distinct a, b Order By a Desc, b Separator ', ')", "NodesList(NodeWithList(Group_Concat ( Distinct _2 Column(ObjectColumn(a)) , _2 Column(ObjectColumn(b)) _2 Order _2 By _2 OrderByClause(OrderByItem(Column(ObjectColumn(a))) OrderByItem(Column(ObjectColumn(b)))) _2 Separator _2 ', ' )))", E),
        Accept("GROUP_CONCAT(a SEPARATOR '')", "Group_Concat(a Separator '')", "NodesList(NodeWithList(Group_Concat ( Column(ObjectColumn(a)) _2 Separator _2 '' )))", E),
        Accept("GROUP_CONCAT(DISTINCT)", "GROUP_CONCAT(Distinct)", "Function(QualifiedName(GROUP_CONCAT) ExpressionsList)", E),
        Accept("GROUP_CONCAT(GROUP_CONCAT(DISTINCT a))", "GROUP_CONCAT(Group_Concat(Distinct a))", "Function(QualifiedName(GROUP_CONCAT) ExpressionsList(NodesList(NodeWithList(Group_Concat ( Distinct _2 Column(ObjectColumn(a)) )))))", E),
        Accept("group_concat + x.group_concat(1)", "group_concat + x.group_concat(1)", "OperatorBinary(Column(ObjectColumn(group_concat)) + Function(QualifiedName(group_concat x) ExpressionsList(Constant(1))))", E),
        Reject("GROUP_CONCAT(ALL a ORDER BY a)", "ORDER", E, 20),
        Accept("CAST(x AS DECIMAL(10,2))", "Cast(x As Decimal(10,2))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Decimal ( 10 , 2 ))))", E),
        Accept("CAST(x AS SIGNED)", "Cast(x As SIGNED)", "Cast(Column(ObjectColumn(x)) TypeUser(QualifiedName(SIGNED)))", E),
        Accept("CAST(x AS date)", "Cast(x As date)", "Cast(Column(ObjectColumn(x)) TypeUser(QualifiedName(date)))", E),
        Accept("CAST(x AS BIT(1))", "Cast(x As Bit(1))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Bit ( 1 ))))", E),
        Accept("CAST(x AS NATIONAL CHAR VARYING(3))", "Cast(x As National Char Varying(3))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(National _2 Char _2 Varying ( 3 ))))", E),
        Accept("CAST(x AS DOUBLE PRECISION)", "Cast(x As Double Precision)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Double _2 Precision)))", E),
        Accept("CAST(x AS DATETIME)", "Cast(x As DateTime)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(DateTime)))", E),
        Accept("CAST(x AS ENUM('a','b'))", "Cast(x As Enum('a', 'b'))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Enum ( 'a' , _2 'b' ))))", E),
        Reject("CAST(x AS UNSIGNED INTEGER)", "UNSIGNED", E, 11),
        Accept("cast(x, y) + CAST()", "Cast(x, y) + Cast()", "OperatorBinary(Function(QualifiedName(cast) ExpressionsList(Column(ObjectColumn(x)) Column(ObjectColumn(y)))) + Function(QualifiedName(CAST) ExpressionsList))", E),
        Accept("CAST(CAST(CAST(x AS CHAR) AS CHAR) AS CHAR)", "Cast(Cast(Cast(x As Char) As Char) As Char)", "Cast(Cast(Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Char))) TypeStandard(NodeWithList(Char))) TypeStandard(NodeWithList(Char)))", E),
        Accept("CONVERT(x USING utf8)", "Convert(x Using utf8)", "NodesList(NodeWithList(Convert ( Column(ObjectColumn(x)) _2 Using _2 utf8 )))", E),
        Accept("CONVERT(x, DATE)", "Convert(x, DATE)", "NodesList(NodeWithList(Convert ( Column(ObjectColumn(x)) , _2 DATE )))", E),
        Reject("CONVERT(x, CHAR)", "CHAR", E, 12),
        Accept("EXTRACT(YEAR FROM d)", "Extract(Year From d)", "NodesList(NodeWithList(Extract ( Year _2 From _2 Column(ObjectColumn(d)) )))", E),
        Reject("EXTRACT(WEEK FROM d)", "WEEK", E, 9),
        Accept("d + INTERVAL 1 DAY", "d + Interval 1 Day", "OperatorBinary(Column(ObjectColumn(d)) + Constant(Interval _2 Constant(1) _2 Day))", E),
        Accept("INTERVAL a + 1 year_month", "Interval a + 1 Year_Month", "Constant(Interval _2 OperatorBinary(Column(ObjectColumn(a)) + Constant(1)) _2 Year_Month)", E),
        Accept("CASE a WHEN 1 THEN 'x' ELSE 'y' END", "Case a When 1 Then 'x' Else 'y' End", "CaseFunction(Column(ObjectColumn(a)) Constant('y') CaseFunctionItem(Constant(1) Constant('x')))", E),
        Accept("CASE WHEN a > 1 THEN 'x' WHEN b THEN 'y' END", "Case When a > 1 Then 'x' When b Then 'y' End", "CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) > Constant(1)) Constant('x')) CaseFunctionItem(Column(ObjectColumn(b)) Constant('y')))", E),
        Reject("CASE a END", "END", E, 8),
    });
}

// OR and AND chains, NOT before a predicate, the predicate tails, <=>,
// quantified sub-queries; without CompleteConditions a tail alone and
// "= TRUE".
TEST(MYSQLGrammar, Conditions) {
    TvtMYSQLSyntaxProvider provider;
    // OR chains are flat: "a OR b OR c" is one node with three children, not nested pairs. NOT
    // covers the whole predicate after it, so "NOT a LIKE b" negates the LIKE. In "x NOT BETWEEN 1
    // AND 2 AND y" the first AND belongs to BETWEEN and the second starts the chain. A NOT inside
    // a predicate does not show in the outline: "x NOT IN (1)" and "x IN (1)" would look alike
    // there, so the written text is what guards it.
    CheckGoldenTable(provider, {
        Accept("a OR b OR c", "a Or b Or c", "Or(Column(ObjectColumn(a)) Column(ObjectColumn(b)) Column(ObjectColumn(c)))", C),
        Accept("NOT NOT a = 1", "Not Not a = 1", "Not(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Accept("NOT a LIKE b", "Not a Like b", "Not(LikeTemplate(Column(ObjectColumn(a)) Column(ObjectColumn(b))))", C),
        Accept("a = 1 AND NOT b LIKE 'x!%' ESCAPE '!'", "a = 1 And Not b Like 'x!%' Escape '!'", "And(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Not(LikeTemplate(Column(ObjectColumn(b)) Constant('x!%') Constant('!'))))", C),
        Accept("a <=> b AND a != c", "a <=> b And a != c", "And(OperatorBinary(Column(ObjectColumn(a)) <=> Column(ObjectColumn(b))) OperatorBinary(Column(ObjectColumn(a)) != Column(ObjectColumn(c))))", C),
        Accept("x = ANY (SELECT 1)", "x = Any(Select 1)", "CompWithSubQuery(Column(ObjectColumn(x)) = SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", C),
        Accept("x NOT IN (SELECT 1)", "x Not In (Select 1)", "InSubQuery(Column(ObjectColumn(x)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", C),
        Accept("x IN (1, 2)", "x In (1, 2)", "InSet(Column(ObjectColumn(x)) ExpressionsList(Constant(1) Constant(2)))", C),
        Accept("x NOT BETWEEN 1 AND 2 AND y", "x Not Between 1 And 2 And y", "And(Between(Column(ObjectColumn(x)) Constant(1) Constant(2)) Column(ObjectColumn(y)))", C),
        Accept("x IS NOT NULL", "x Is Not Null", "IsNull(Column(ObjectColumn(x)))", C),
        Reject("x IS TRUE", "TRUE", C, 6),
        Accept("EXISTS (SELECT 1)", "Exists(Select 1)", "Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", C),
        Accept("a = TRUE", "a = TRUE", "OperatorBinary(Column(ObjectColumn(a)) = Column(ObjectColumn(TRUE)))", C),
        Reject("a REGEXP 'x'", "REGEXP", C, 3),
        Reject("> 5", ">", C, 1),
        Reject("NOT LIKE 'x%'", "NOT", C, 1),
        Loose(Accept("> 5", " > 5", "OperatorBinary(> Constant(5))", C)),
        Loose(Accept("NOT LIKE 'x%'", " Not Like 'x%'", "LikeTemplate(Constant('x%'))", C)),
        Loose(Accept("IN (1, 2)", " In (1, 2)", "InSet(ExpressionsList(Constant(1) Constant(2)))", C)),
        Loose(Accept("= TRUE", " = True", "OperatorBinary(= Constant(True))", C)),
        Loose(Accept("a = FALSE", "a = False", "OperatorBinary(Column(ObjectColumn(a)) = Constant(False))", C)),
        // A column named TRUE where more of an expression follows it.
        Loose(Accept("a = TRUE + 1", "a = TRUE + 1", "OperatorBinary(Column(ObjectColumn(a)) = OperatorBinary(Column(ObjectColumn(TRUE)) + Constant(1)))", C)),
        Loose(Accept("a = true.x", "a = true.x", "OperatorBinary(Column(ObjectColumn(a)) = Column(ObjectColumn(x true)))", C)),
        Loose(Accept("<=> NULL OR IS NULL", " <=> Null Or Is Null", "Or(OperatorBinary(<=> Constant(Null)) IsNull)", C)),
    });
}

// The identifier entry (the plain-name test) and the object-name entry.
TEST(MYSQLGrammar, Names) {
    TvtMYSQLSyntaxProvider provider;
    // Being a keyword does not by itself bar a bare name: count and date pass, index must be
    // quoted. A blank is not skipped under the identifier entry, so "a b" fails on the blank
    // itself at 2. An empty qualifier is kept as an empty part, so ".t" does not collapse into
    // "t". For object names the second dot of "a.b.c", at 4, is already too much.
    CheckGoldenTable(provider, {
        Accept("count", "", "count", I),
        Accept("date", "", "date", I),
        Accept("`index`", "", "index!", I),
        Reject("index", "index", I, 1),
        Reject("a b", " ", I, 2),
        Accept("t", "t", "DatabaseObject(t)", N),
        Accept("db.t", "db.t", "DatabaseObject(t db)", N),
        Accept(".t", ".t", "DatabaseObject(t \"\")", N),
        Reject("a.b.c", ".", N, 4),
    });
}

// The keywords neither server reserves are names wherever a name stands, as
// the servers read them: a derived table's alias (x509 among the aliases x0,
// x1, ...), a select item's alias, a column, a table and a qualifier; written
// bare and read again the same. Where the grammar reads one as a keyword it
// still does: ANY before a bracketed sub-query, a type's name in CAST,
// ESCAPE after LIKE in a select item.
TEST(MYSQLGrammar, KeywordsNoServerReservesAreNames) {
    // Declared before the context that receives its address, so it is destroyed after it.
    TvtMYSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    // Set before the first parse: the context reads statements in this provider's dialect, and its
    // server builder writes them.
    context.SetSyntaxProvider(&provider);
    for (const std::string& word : mysqltestkit::UnreservedKeywords()) {
        // The live test against MariaDB takes its statements from the same helper, so a form added
        // there is checked both by this parser and by the server.
        std::vector<std::string> forms = mysqltestkit::NameForms(word);
        // Uses the word as a qualifier and as a table name at once. The form is added here and not
        // in the shared helper's list, since preparing it on a server would need a table of that
        // name.
        forms.push_back("SELECT " + word + ".a FROM " + word);
        for (const std::string& text : forms) {
            // Declared outside the try block because the checks after it still need the tree.
            std::unique_ptr<TastNode> tree;
            try {
                // A word the grammar still takes as a keyword in this position makes the parse
                // throw, which is the failure this loop looks for.
                tree = context.ParseSelectStatement(text);
            } catch (const EvtSQLError& e) {
                // Reports the statement and goes on, so one run lists every form that cannot be
                // read instead of ending at the first. There is no tree to write in that case,
                // hence the continue.
                ADD_FAILURE() << text << ": " << e.what();
                continue;
            }
            const std::string written = BuildNodeSQL(*tree, context.SQLBuilderServer());
            // A backquote in the result would mean that the builder counts the word as reserved
            // although the parser reads it bare.
            EXPECT_EQ(written.find('`'), std::string::npos) << written;
            // Compares the second writing with the first, not with the input, because the builder
            // may change the case of keywords and the spacing. The text must be stable once
            // written.
            EXPECT_EQ(BuildNodeSQL(*context.ParseSelectStatement(written), context.SQLBuilderServer()), written);
        }
    }
    // The opposite side of the loop: places where the same words must keep their keyword meaning.
    // "any + some" are two columns, but ANY before a bracketed sub-query is a quantifier, even
    // with doubled brackets. The last row uses the select item entry because ESCAPE could be taken
    // for an alias there; the third child of LikeTemplate, '!', shows that it was read as part of
    // the LIKE.
    CheckGoldenTable(provider, {
        Accept("x = ANY ((SELECT 1))", "x = Any((Select 1))", "CompWithSubQuery(Column(ObjectColumn(x)) = SubSelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)))))))", C),
        Accept("any + some", "any + some", "OperatorBinary(Column(ObjectColumn(any)) + Column(ObjectColumn(some)))", E),
        Accept("CAST(x AS point)", "Cast(x As Point)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Point)))", E),
        Accept("a LIKE 'x' ESCAPE '!'", "a Like 'x' Escape '!'", "SelectItemExpression(LikeTemplate(Column(ObjectColumn(a)) Constant('x') Constant('!')))", T),
    });
}

// With ANSI quotes a double-quoted text is a name, unquoted by its own
// quote and written back with backquotes only where needed.
TEST(MYSQLGrammar, AnsiQuotedNames) {
    TvtMYSQLSyntaxProvider provider;
    // Must come before the table is parsed. The setting belongs to this test's own provider, so
    // the other tables keep reading double quotes as strings.
    provider.SetAnsiQuotes(true);
    // A doubled quote inside the name stands for one: "x""y" is the name x"y, written in
    // backquotes because of the quote it holds, while "a" needs none and comes back bare. Inside
    // backquotes double quotes are ordinary characters of the name, so they stay. Single quotes
    // still make strings, and a parameter's quoted name is kept as typed.
    CheckGoldenTable(provider, {
        Accept("\"a\" + \"b c\" + \"x\"\"y\"", "a + `b c` + `x\"y`", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a!)) + Column(ObjectColumn(b c!))) + Column(ObjectColumn(x\"y!)))", E),
        Accept("`\"a\"`", "`\"a\"`", "Column(ObjectColumn(\"a\"!))", E),
        Accept("'s' + ?\"p\"", "'s' + ?\"p\"", "OperatorBinary(Constant('s') + Parameter(? \"p\"))", E),
        Accept("\"t\".\"c\"", "t.c", "Column(ObjectColumn(c! t!))", E),
        Accept("\"index\"", "", "index!", I),
    });
}

// Deep nesting is bounded: a syntax error, never a crash.
TEST(MYSQLGrammar, DeepNestingIsRejectedNotFatal) {
    TvtMYSQLSyntaxProvider provider;
    TvtGoldenParser p(provider);
    // Only Input is set below; the entry and the strictness keep their defaults, so both parses
    // run under the same rules.
    TvtGoldenCase c;
    // The brackets are balanced and the content is valid, so depth is the one reason to refuse
    // this text.
    c.Input = std::string(1001, '(') + "1" + std::string(1001, ')');
    // A refusal shows as an empty Tree. Without a bound the recursion could exhaust the stack,
    // which would end the whole test program rather than fail this one check.
    EXPECT_FALSE(p.Parse(c).Tree);
    // The bound must leave room for deep but plausible input. Together the two texts require 200
    // levels to be read and 1001 to be refused; a change of the limit has to stay between them.
    c.Input = std::string(200, '(') + "a = 1" + std::string(200, ')');
    EXPECT_TRUE(p.Parse(c).Tree);
}

}  // namespace
