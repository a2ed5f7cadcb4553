// Golden tables of the DB2 grammar: statements with their tail, select items
// and names, FROM sources, values, calls and types, conditions. Each row is
// the tree a text gives (the outline) and the text the fast builder writes,
// or the token where the text is refused; every text written reads back to
// the same.
//
// Where the rows read otherwise than a literal reading of DB2's grammar
// would, it is on purpose: SELECT DISTINCT a and SELECT ALL a take DISTINCT
// or ALL as the select mode (a column of that name needs quotes); DISTINCT
// before the arguments of any call is kept; ONLY ( t ) and OUTER ( t ) are
// kept and written back.

#include <gtest/gtest.h>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"

namespace {

// Each row names the parser entry its text goes through, last in an Accept and just before the
// column in a Reject; the one-letter constants keep a row on one line. This entry reads a whole
// statement, so it is the one that takes the closing ';' and the clauses after the SELECT. A
// column counts from 1 and the end of the text stands one past its last character: "select a" has
// 8 characters, so its "EOF" is expected at 9.
constexpr auto S = TvtParseEntry::SelectStatement;
// The name of an object alone, with no statement around it. It takes up to four parts and refuses
// a fifth at the dot before it: in "a.b.c.d.e" the first four parts and their dots fill columns 1
// to 7, so the refused "." is at 8. The outline lists the parts from the last to the first,
// DatabaseObject(d c b a), and a row typed in reading order fails.
constexpr auto N = TvtParseEntry::QualifiedName;
// One value with nothing after it. A comparison belongs to the condition entry instead, except
// where an expression has a condition inside it, as after CASE WHEN. Text the value cannot use up
// is an error, so a Reject row here shows exactly how far the expression reaches.
constexpr auto E = TvtParseEntry::Expression;
// A condition must compare or test something, so a value alone is refused only once the text ends:
// "a" fails at column 2 and "a + 1" at column 6, both with "EOF" as the token. The same entry
// serves strict and loose rows; what separates them is the flag that Loose sets, not another
// constant.
constexpr auto C = TvtParseEntry::Condition;
// One FROM source with its alias and sampling clause, without a SELECT around it. It keeps the
// outline of a source short, since the root is the source's own node and not a SelectStatement.
// What follows the source is refused, which is how the rows fix the order of its parts: after "t
// tablesample bernoulli (10) " come 29 characters, so the late "as" is refused at column 30.
constexpr auto F = TvtParseEntry::FromSource;
// A single name. The outline here is the bare name, with '!' after it when it was typed in quotes,
// so "My Name" in quotes gives My Name! and Date gives Date. The written text may differ from the
// outline: Select is read as the name Select but written as "SELECT". It needs the quotes as a
// reserved word, and the upper case because DB2 folds an unquoted name to upper case, while a
// quoted one is taken as it stands.
constexpr auto I = TvtParseEntry::Identifier;

// A criteria cell: a condition may lack its left operand.
TvtGoldenCase Loose(TvtGoldenCase c) {
    // Clearing the flag changes two readings. A predicate may start without its left operand, so
    // "> 5" is a condition here while the plain row for the same text expects a refusal at column
    // 1. And TRUE after a comparison is a constant, written True, where a strict condition reads
    // it as a column of that name and keeps it as typed. Rows that are not wrapped stay strict, so
    // a new criteria-cell row needs the wrapper or it is checked under the other rules.
    c.Strict = false;
    // The case comes in and goes out by value, so the wrapper fits around an Accept inside the
    // braces of a table and touches that row alone. This lets one table hold the same text twice
    // under both rules, as it does for "x = TRUE". The flag is set on the case rather than on the
    // provider, which the strict rows of the same table share.
    return c;
}

// Statement level: ORDER BY of the statement or, before FETCH FIRST, of the SELECT; the
// tail's clauses once each and in order; WITH; set operators as typed; the
// ';' leaves no trace; SELECT DISTINCT / ALL always read the select mode.
TEST(DB2Grammar, Statements) {
    // The outline follows the order of the tree's fields, not the order of the text. The ORDER BY
    // of "select a from t order by a" is printed before the SELECT it follows, and the tail's
    // extender too stands ahead of the query. With FETCH FIRST the ORDER BY moves inside the
    // SubQuerySelectExpression, because the sort then decides which rows the limit keeps. After a
    // UNION it stays on the statement, since it sorts the combined rows and not those of the last
    // SELECT.
    TvtDB2SyntaxProvider provider;
    CheckGoldenTable(provider, {
        Accept("select a from t;", "Select a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from t order by a", "Select a From t Order By a", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from t order by a fetch first 5 rows only", "Select a From t Order By a Fetch First 5 Rows Only", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(FetchFirst(5)) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OrderByClause(OrderByItem(Column(ObjectColumn(a))))))", S),
        Accept("select a from t union select b from u order by 1", "Select a From t union Select b From u Order By 1", "SelectStatement(OrderByClause(OrderByItem(Constant(1))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Accept("select a from t fetch first row only", "Select a From t Fetch First Row Only", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(FetchFirst) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from t fetch next 3 rows only", "Select a From t Fetch Next 3 Rows Only", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(FetchFirst(3)) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("(select a from t) union all select b from u", "(Select a From t) union All Select b From u", "SelectStatement(SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Accept("select a from t except all select a from u intersect select a from w", "Select a From t except All Select a From u intersect Select a From w", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(u)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(w)))))", S),
        Accept("select a from t for update of t.a, b optimize for 10 rows with rr use and keep update locks", "Select a From t For Update Of t.a, b Optimize For 10 Rows With RR Use And Keep Update Locks", "SelectStatement(SelectStatementExtender(ForUpdateClause(ObjectColumn(a t) ObjectColumn(b)) OptimizeForClause(10) IsolationClause(RR Update)) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from t for read only with ur", "Select a From t For Read Only With UR", "SelectStatement(SelectStatementExtender(ForReadOnlyClause IsolationClause(UR)) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from t for fetch only optimize for 1 row", "Select a From t For Fetch Only Optimize For 1 Row", "SelectStatement(SelectStatementExtender(ForFetchOnlyClause OptimizeForClause(1)) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("select a from t for update for update", "for", S, 28),
        Reject("select a from t with ur with ur", "with", S, 25),
        Reject("select a from t with ur for read only", "for", S, 25),
        Accept("with x (c1, c2) as (select 1, 2 from sysibm.sysdummy1) select c1 from x", "With x(c1, c2) As (Select 1, 2 From sysibm.sysdummy1) Select c1 From x", "SelectStatement(WithClause(WithClauseItem(x AliasExpressionsList(AliasExpression(c1) AliasExpression(c2)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1)) SelectItemExpression(Constant(2))) FromClause(FromObject(DatabaseObject(sysdummy1 sysibm))))))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(c1)))) FromClause(FromObject(DatabaseObject(x)))))", S),
        Accept("select a from t where x = 1 or y = 2 or z = 3", "Select a From t Where x = 1 Or y = 2 Or z = 3", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) Or(OperatorBinary(Column(ObjectColumn(x)) = Constant(1)) OperatorBinary(Column(ObjectColumn(y)) = Constant(2)) OperatorBinary(Column(ObjectColumn(z)) = Constant(3)))))", S),
        Accept("select a from t order by a asc nulls last, b desc", "Select a From t Order By a Nulls Last, b Desc", "SelectStatement(OrderByClause(OrderByItem(Column(ObjectColumn(a))) OrderByItem(Column(ObjectColumn(b)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from", "Select a From", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause))", S),
        Reject("select a", "EOF", S, 9),
        Accept("select from t", "Select From t", "SelectStatement(SubQuerySelectExpression(SelectItems FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select distinct a from t", "Select Distinct a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select all a from t", "Select All a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select distinct * from t", "Select Distinct * From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select \"DISTINCT\" a from t", "Select \"DISTINCT\" a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias(a) Column(ObjectColumn(DISTINCT!)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select a from t /* a /* b */ where a = 1", "Select a From t Where a = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", S),
        Accept("select count(*) from t group by a having count(*) > 1", "Select count(*) From t Group By a Having count(*) > 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate(QualifiedName(count)))) FromClause(FromObject(DatabaseObject(t))) GroupByList(Column(ObjectColumn(a))) OperatorBinary(Aggregate(QualifiedName(count)) > Constant(1))))", S),
    });
}

// The four select-item forms, names of up to four parts for objects and five
// for columns; a keyword that is no reserved word stands as a name.
TEST(DB2Grammar, SelectItemsAndNames) {
    // Names print from the last part to the first, so a.b.c.d.e becomes ObjectColumn(e d c b a),
    // the column before its qualifiers. One part too many is reported differently by entry: a
    // sixth part in a select item fails at the following "from", column 20, while the name entry
    // stops at the extra dot itself. The star of t.* has to follow its dot directly; with a blank
    // between them, "select t. * from t" is refused at the star, column 11.
    TvtDB2SyntaxProvider provider;
    // Keywords fall into groups here. Date works as a name and is written as typed. Select is
    // accepted as a name too, but gets quotes when written, or the text would not read back. YEAR
    // and DESC are no names at all. As an expression YEAR fails only at the end, column 5, because
    // the word can still begin a call such as year(d). When a keyword moves from one group to
    // another, the identifier row and the expression row for it both have to be looked at.
    CheckGoldenTable(provider, {
        Accept("select x = a + 1, t.*, b c, d as e from t", "Select x = a + 1, t.*, b c, d As e From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasEqualsExpression(x) OperatorBinary(Column(ObjectColumn(a)) + Constant(1))) SelectItemAllTableColumns(DatabaseObject(t)) SelectItemExpression(AliasExpressionAlias(c) Column(ObjectColumn(b))) SelectItemExpression(AliasExpressionAlias(e) Column(ObjectColumn(d)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("select s.t.* from s.t", "Select s.t.* From s.t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(DatabaseObject(t s))) FromClause(FromObject(DatabaseObject(t s)))))", S),
        Reject("select t. * from t", "*", S, 11),
        Accept("select a.b.c.d.e from t", "Select a.b.c.d.e From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(e d c b a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("select a.b.c.d.e.f from t", "from", S, 20),
        Accept("a.b.c.d", "a.b.c.d", "DatabaseObject(d c b a)", N),
        Reject("a.b.c.d.e", ".", N, 8),
        Accept("Select", "\"SELECT\"", "Select", I),
        Accept("Date", "Date", "Date", I),
        Accept("\"My Name\"", "\"My Name\"", "My Name!", I),
        Reject("YEAR", "YEAR", I, 1),
        Reject("DESC", "DESC", I, 1),
        Accept("Date + Select", "Date + \"SELECT\"", "OperatorBinary(Column(ObjectColumn(Date)) + Column(ObjectColumn(Select)))", E),
        Reject("YEAR", "EOF", E, 5),
    });
}

// Joins, nested groups, derived tables with LATERAL, TABLE and the federated
// clause, VALUES sources, table functions, ONLY and OUTER, TABLESAMPLE.
TEST(DB2Grammar, FromSources) {
    // Each ON closes the nearest join still waiting for one. In "a join b join d on c1 = 1 on c2 =
    // 2" the first ON belongs to b and d, the second joins a to that pair, so the pair becomes a
    // FromGroup and is written in brackets. With the ON after each join, as in "a join b on c1 = 1
    // join d on c2 = 2", there are three sources side by side and no group. A plain JOIN is
    // written as Inner Join and needs its ON: without it the text fails at the end, column 23.
    // CROSS JOIN takes none.
    TvtDB2SyntaxProvider provider;
    // What stands inside the brackets after TABLE picks the node: a SELECT gives a FromQuery, a
    // call gives a FromFunction. A derived table must have an alias, so "(select 1 from t)" alone
    // fails at the end, column 32, while ONLY and OUTER do without one. A bracketed join takes
    // none, and the "x" after it is refused. In the outlines of keyword lists, _2 stands where the
    // written text has a blank: Bernoulli _2 ( is written "Bernoulli (10)", System ( is written
    // "System(1)".
    CheckGoldenTable(provider, {
        Accept("select * from t left join u on c = d", "Select * From t Left Join u On c = d", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(c)) = Column(ObjectColumn(d))) DatabaseObject(u)))))", S),
        Accept("select * from t left join u on t.a = u.a inner join w on w.b = u.b", "Select * From t Left Join u On t.a = u.a Inner Join w On w.b = u.b", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(a t)) = Column(ObjectColumn(a u))) DatabaseObject(u)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(b w)) = Column(ObjectColumn(b u))) DatabaseObject(w)))))", S),
        Accept("select * from (t left join u on t.a = u.a) inner join w on 1 = 1", "Select * From (t Left Join u On t.a = u.a) Inner Join w On 1 = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromGroup(FromObject(DatabaseObject(t)) FromObject(JoinKindLeft OperatorBinary(Column(ObjectColumn(a t)) = Column(ObjectColumn(a u))) DatabaseObject(u))) FromObject(JoinKindInner OperatorBinary(Constant(1) = Constant(1)) DatabaseObject(w)))))", S),
        // A join nested without brackets is written with them.
        Accept("select * from a join b join d on c1 = 1 on c2 = 2", "Select * From a Inner Join (b Inner Join d On c1 = 1) On c2 = 2", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner OperatorBinary(Column(ObjectColumn(c2)) = Constant(2)) FromObject(DatabaseObject(b)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(c1)) = Constant(1)) DatabaseObject(d))))))", S),
        Accept("select * from a join b on c1 = 1 join d on c2 = 2", "Select * From a Inner Join b On c1 = 1 Inner Join d On c2 = 2", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(c1)) = Constant(1)) DatabaseObject(b)) FromObject(JoinKindInner OperatorBinary(Column(ObjectColumn(c2)) = Constant(2)) DatabaseObject(d)))))", S),
        Accept("select * from a cross join b", "Select * From a Cross Join b", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindCross DatabaseObject(b)))))", S),
        Reject("select * from a join b", "EOF", S, 23),
        Accept("select * from s.t.u.v", "Select * From s.t.u.v", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(v u t s)))))", S),
        Reject("select * from (select 1 from t)", "EOF", S, 32),
        Accept("select * from t, lateral (select * from u where u.a = t.a) as x", "Select * From t, Lateral (Select * From u Where u.a = t.a) As x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(t)) FromQuery(FromQueryExtender(Lateral) AliasObjectAlias(x) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(u))) OperatorBinary(Column(ObjectColumn(a u)) = Column(ObjectColumn(a t)))))))))", S),
        Accept("select * from table (select 1 from u) x", "Select * From Table (Select 1 From u) x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(FromQueryExtender(Table) AliasObjectAlias(x) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(u)))))))))", S),
        Accept("select * from table return data until federated sqlstate value '01xxx' sqlcode 100, 200 within (select 1 from u) as x", "Select * From Table Return Data Until Federated SQLState Value '01xxx' SQLCode 100, 200 Within (Select 1 From u) As x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromQuery(FromQueryExtender(Table NodeWithList(Return _2 Data _2 Until _2 NodeWithList(Federated _2 SQLState _2 Value _2 '01xxx' _2 SQLCode _2 100 , _2 200))) AliasObjectAlias(x) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(u)))))))))", S),
        Accept("select * from table(myfunc(1, 'a')) as f", "Select * From Table(myfunc(1, 'a')) As f", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromFunction(AliasObjectAlias(f) DatabaseObject(myfunc) ExpressionsList(Constant(1) Constant('a'))))))", S),
        Accept("select * from only(t) x", "Select * From Only(t) x", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(FromObjectExtender(Only) AliasObjectAlias(x) DatabaseObject(t)))))", S),
        Accept("select * from outer(t)", "Select * From Outer(t)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(FromObjectExtender(Outer) DatabaseObject(t)))))", S),
        Accept("select * from (values (1, 2), (3, 4)) as v (a, b)", "Select * From (Values (1, 2), (3, 4)) As v(a, b)", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromNodesList(AliasObjectAlias(v) NodeWithList(( NodeWithList(Values _2 NodeWithList(( Constant(1) , _2 Constant(2) )) , _2 NodeWithList(( Constant(3) , _2 Constant(4) ))) )) AliasExpressionsList(AliasExpression(a) AliasExpression(b))))))", S),
        Accept("select * from (values 1, 2) v", "Select * From (Values 1, 2) v", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromNodesList(AliasObjectAlias(v) NodeWithList(( NodeWithList(Values _2 NodeWithList(Constant(1)) , _2 NodeWithList(Constant(2))) ))))))", S),
        Accept("(VALUES (1, 2)) AS v (a, b)", "(Values (1, 2)) As v(a, b)", "FromNodesList(AliasObjectAlias(v) NodeWithList(( NodeWithList(Values _2 NodeWithList(( Constant(1) , _2 Constant(2) ))) )) AliasExpressionsList(AliasExpression(a) AliasExpression(b)))", F),
        Accept("table(f()) r", "Table(f()) r", "FromFunction(AliasObjectAlias(r) DatabaseObject(f))", F),
        Accept("t as x tablesample bernoulli (10) repeatable (5)", "t As x TableSample Bernoulli (10) Repeatable(5)", "FromObject(FromObjectExtender(NodeWithList(TableSample _2 Bernoulli _2 ( Constant(10) ) _2 Repeatable ( Constant(5) ))) AliasObjectAlias(x) DatabaseObject(t))", F),
        Accept("t tablesample system (1)", "t TableSample System(1)", "FromObject(FromObjectExtender(NodeWithList(TableSample _2 System ( Constant(1) ))) DatabaseObject(t))", F),
        Reject("t tablesample bernoulli (10) as x", "as", F, 30),
        Reject("(a join b on c = d) x", "x", F, 21),
    });
}

// Operators left to right, labeled durations, special registers, constants
// and parameters.
TEST(DB2Grammar, ValuesAndRegisters) {
    // "d + 3 DAYS - 2 HOURS" groups as (d + 3 DAYS) - 2 HOURS, and the number and its unit form
    // one operand, so the unit is never left over as a name or an alias. A prefix minus binds
    // before the operator that follows: "-a * b" is (-a) * b. It is written with a blank in front,
    // which matters for "- - a": without the blank between them the two signs would become "--"
    // and start a comment that swallows the rest of the line.
    TvtDB2SyntaxProvider provider;
    // A special register is one constant however many words it has: CURRENT DATE holds two words,
    // CURRENT_DATE one, and each is written back in the form typed. The place of a word can decide
    // its meaning. USER alone is a constant, but after "t." it is a column and is written in
    // quotes. Literals and parameters keep their spelling, down to the case of X and x before a
    // hexadecimal string. "end-" is taken as one token, so "a + end-x" is no subtraction and fails
    // at column 5.
    CheckGoldenTable(provider, {
        Accept("d + 3 DAYS - 2 HOURS", "d + 3 Days - 2 Hours", "OperatorBinary(OperatorBinary(Column(ObjectColumn(d)) + NodesList(NodeWithList(Constant(3) _2 Days))) - NodesList(NodeWithList(Constant(2) _2 Hours)))", E),
        Accept("current timestamp + 1 day", "Current TimeStamp + 1 Day", "OperatorBinary(Constant(Current _2 TimeStamp) + NodesList(NodeWithList(Constant(1) _2 Day)))", E),
        Accept("CURRENT DATE", "Current Date", "Constant(Current _2 Date)", E),
        Accept("CURRENT_DATE", "Current_Date", "Constant(Current_Date)", E),
        Accept("current default transform group", "Current Default Transform Group", "Constant(Current _2 Default _2 Transform _2 Group)", E),
        Accept("current schema || current path", "Current Schema || Current Path", "OperatorBinary(Constant(Current _2 Schema) || Constant(Current _2 Path))", E),
        Accept("client applname", "Client ApplName", "Constant(Client _2 ApplName)", E),
        Accept("a || b CONCAT c", "a || b Concat c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) || Column(ObjectColumn(b))) Concat Column(ObjectColumn(c)))", E),
        Accept("-a * b", " -a * b", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) -) * Column(ObjectColumn(b)))", E),
        Accept("- - a", " - -a", "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(a)) -) -)", E),
        Accept("NULL", "Null", "Constant(Null)", E),
        Accept("USER", "User", "Constant(User)", E),
        Accept("t.user", "t.\"USER\"", "Column(ObjectColumn(user t))", E),
        Accept("? + :name + :1", "? + :name + :1", "OperatorBinary(OperatorBinary(Parameter(?) + Parameter(: name)) + Parameter(: 1))", E),
        // A hexadecimal string is one constant, never a name and its alias.
        Accept("X'41' || x'4A'", "X'41' || x'4A'", "OperatorBinary(Constant(X'41') || Constant(x'4A'))", E),
        Accept("{d '2008-01-01'} + N'x' + 0x1F + 1.5e3", "{d '2008-01-01'} + N'x' + 0x1F + 1.5e3", "OperatorBinary(OperatorBinary(OperatorBinary(Constant({d '2008-01-01'}) + Constant(N'x')) + Constant(0x1F)) + Constant(1.5e3))", E),
        Accept("(SELECT MAX(x) FROM t)", "(Select Max(x) From t)", "Select(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Aggregate(QualifiedName(Max) ExpressionsList(Column(ObjectColumn(x)))))) FromClause(FromObject(DatabaseObject(t))))))", E),
        Reject("a + end-x", "end-", E, 5),
    });
}

// Aggregates by the provider's lists, DISTINCT kept in any call, OVER without
// frames, CASE, SUBSTRING ... FROM ... FOR, CAST and the type table.
TEST(DB2Grammar, CallsCastsAndTypes) {
    // The star makes any call an Aggregate, even myfunc(*); otherwise the name decides. Known
    // names are rewritten, so count(x) becomes Count(x), but COUNT(*) and unknown names keep their
    // case. DISTINCT does not appear in the outline, so only the written text proves that it
    // survived. ALL is dropped from SUM, where it is the default anyway, and kept in xmlagg, which
    // is read as an ordinary function. OVER takes PARTITION BY and ORDER BY but no frame, hence
    // the refusal at ROWS, column 25.
    TvtDB2SyntaxProvider provider;
    // A CaseFunction prints either its operand or its ELSE value ahead of the WHEN items: Column a
    // is the operand in the first CASE row, 'y' is the ELSE in the second. Only the written text
    // tells them apart. In "CASE case WHEN 1 THEN" the second word opens a nested CASE, whose WHEN
    // needs a condition; 1 is a bare value, so the error comes at THEN, column 18. For types, CHAR
    // without a length is a TypeUser and keeps its case, while CHAR(10) is a TypeStandard and is
    // written Char(10).
    CheckGoldenTable(provider, {
        Accept("COUNT(*)", "COUNT(*)", "Aggregate(QualifiedName(COUNT))", E),
        Accept("count(x)", "Count(x)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("myfunc(*)", "myfunc(*)", "Aggregate(QualifiedName(myfunc))", E),
        Accept("SUM(ALL x)", "Sum(x)", "Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("f()", "f()", "Function(QualifiedName(f))", E),
        Accept("s.f(x)", "s.f(x)", "Function(QualifiedName(f s) ExpressionsList(Column(ObjectColumn(x))))", E),
        Accept("year(d) + days(d)", "Year(d) + Days(d)", "OperatorBinary(Function(QualifiedName(Year) ExpressionsList(Column(ObjectColumn(d)))) + Function(QualifiedName(Days) ExpressionsList(Column(ObjectColumn(d)))))", E),
        Reject("years(d)", "years", E, 1),
        Accept("listagg(distinct a, ',')", "listagg(Distinct a, ',')", "Function(QualifiedName(listagg) ExpressionsList(Column(ObjectColumn(a)) Constant(',')))", E),
        Accept("array_agg(distinct a) || xmlagg(all b) || f(distinct d)", "array_agg(Distinct a) || xmlagg(All b) || f(Distinct d)", "OperatorBinary(OperatorBinary(Function(QualifiedName(array_agg) ExpressionsList(Column(ObjectColumn(a)))) || Function(QualifiedName(xmlagg) ExpressionsList(Column(ObjectColumn(b))))) || Function(QualifiedName(f) ExpressionsList(Column(ObjectColumn(d)))))", E),
        Accept("count(distinct c)", "Count(Distinct c)", "Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(c))))", E),
        Accept("SUM(x) OVER ()", "Sum(x) Over ()", "NodesList(NodeWithList(Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x)))) _2 Over _2 ( )))", E),
        Accept("SUM(x) OVER (PARTITION BY a, b ORDER BY c)", "Sum(x) Over (Partition By a, b Order By c)", "NodesList(NodeWithList(Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(x)))) _2 Over _2 ( Partition _2 By _2 Column(ObjectColumn(a)) , _2 Column(ObjectColumn(b)) _2 Order _2 By _2 OrderByClause(OrderByItem(Column(ObjectColumn(c)))) )))", E),
        Accept("row_number() over (partition by a order by b desc)", "row_number() Over (Partition By a Order By b Desc)", "NodesList(NodeWithList(Function(QualifiedName(row_number)) _2 Over _2 ( Partition _2 By _2 Column(ObjectColumn(a)) _2 Order _2 By _2 OrderByClause(OrderByItem(Column(ObjectColumn(b)))) )))", E),
        Reject("SUM(x) OVER (ORDER BY c ROWS UNBOUNDED PRECEDING)", "ROWS", E, 25),
        Accept("CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' END", "Case a When 1 Then 'x' When 2 Then 'y' End", "CaseFunction(Column(ObjectColumn(a)) CaseFunctionItem(Constant(1) Constant('x')) CaseFunctionItem(Constant(2) Constant('y')))", E),
        Accept("CASE WHEN a > 1 THEN 'x' ELSE 'y' END", "Case When a > 1 Then 'x' Else 'y' End", "CaseFunction(Constant('y') CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) > Constant(1)) Constant('x')))", E),
        // CASE before WHEN always begins a CASE, as in DB2: a CASE nested in
        // a THEN is not a column CASE followed by the next WHEN (with the
        // last END taken for an alias), and a column of that name needs
        // quotes there.
        Accept("SELECT CASE WHEN a = 1 THEN CASE WHEN a = 1 THEN 1 END END FROM t", "Select Case When a = 1 Then Case When a = 1 Then 1 End End From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Constant(1))))))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("CASE \"CASE\" WHEN 1 THEN 2 END", "Case \"CASE\" When 1 Then 2 End", "CaseFunction(Column(ObjectColumn(CASE!)) CaseFunctionItem(Constant(1) Constant(2)))", E),
        Reject("CASE case WHEN 1 THEN 2 END", "THEN", E, 18),
        Accept("CASE WHEN a = 1 THEN case END", "Case When a = 1 Then \"CASE\" End", "CaseFunction(CaseFunctionItem(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Column(ObjectColumn(case))))", E),
        Accept("SUBSTRING(s FROM 2 FOR 3)", "SubString(s From 2 For 3)", "FunctionSubString(ExpressionsList(Column(ObjectColumn(s)) Constant(2) Constant(3)))", E),
        Accept("SUBSTRING(s, 2, 3)", "SUBSTRING(s, 2, 3)", "Function(QualifiedName(SUBSTRING) ExpressionsList(Column(ObjectColumn(s)) Constant(2) Constant(3)))", E),
        Accept("CAST(x AS CHAR)", "Cast(x As CHAR)", "Cast(Column(ObjectColumn(x)) TypeUser(QualifiedName(CHAR)))", E),
        Accept("CAST(x AS INTEGER)", "Cast(x As INTEGER)", "Cast(Column(ObjectColumn(x)) TypeUser(QualifiedName(INTEGER)))", E),
        Accept("CAST(x AS CHAR(10))", "Cast(x As Char(10))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Char ( 10 ))))", E),
        Accept("CAST(x AS FLOAT(53))", "Cast(x As Float(53))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Float ( 53 ))))", E),
        Accept("CAST(x AS NATIONAL CHARACTER VARYING(20))", "Cast(x As National Character Varying(20))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(National _2 Character _2 Varying ( 20 ))))", E),
        Accept("CAST(x AS DECIMAL(10, 2))", "Cast(x As Decimal(10,2))", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Decimal ( 10 , 2 ))))", E),
        Accept("CAST(x AS DOUBLE PRECISION)", "Cast(x As Double Precision)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Double _2 Precision)))", E),
        Accept("CAST(x AS TIMESTAMP WITH TIME ZONE)", "Cast(x As TimeStamp With Time Zone)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(TimeStamp _2 With _2 Time _2 Zone)))", E),
        Accept("CAST(x AS myschema.mytype)", "Cast(x As myschema.mytype)", "Cast(Column(ObjectColumn(x)) TypeUser(QualifiedName(mytype myschema)))", E),
        Accept("CAST(x AS INTERVAL YEAR(2) TO MONTH)", "Cast(x As Interval Year(2) To Month)", "Cast(Column(ObjectColumn(x)) TypeStandard(NodeWithList(Interval _2 Year ( 2 ) _2 _2 To _2 Month)))", E),
        Reject("CAST(x AS INTERVAL SECOND TO MINUTE)", "TO", E, 27),
        Accept("COALESCE(a, b) + NULLIF(a, 1)", "COALESCE(a, b) + NULLIF(a, 1)", "OperatorBinary(Function(QualifiedName(COALESCE) ExpressionsList(Column(ObjectColumn(a)) Column(ObjectColumn(b)))) + Function(QualifiedName(NULLIF) ExpressionsList(Column(ObjectColumn(a)) Constant(1))))", E),
    });
}

// Conditions: AND and OR flat, NOT nested or a predicate's flag, a bare value
// is no condition, quantified sub-queries, the '!' comparisons.
TEST(DB2Grammar, Conditions) {
    // The place of NOT decides the tree. "NOT a LIKE 'x%'" wraps the predicate in a Not node,
    // while "a NOT LIKE 'x%'" sets a flag that the outline leaves out, so its outline is that of a
    // plain LIKE and only the written Not guards it. An opening bracket alone does not tell what
    // it holds: "(a = 1)" is a bracketed condition, but in "(a + 1) = 2" the brackets belong to
    // the left value. A change to how brackets are read has to keep both rows.
    TvtDB2SyntaxProvider provider;
    // ANY, SOME and ALL give the same CompWithSubQuery node with the comparison sign, so the word
    // itself is checked only in the written text. IN divides by its content, a sub-query giving
    // InSubQuery and a list InSet. In the loose rows the missing operand leaves no placeholder in
    // the outline, OperatorBinary(> Constant(5)), and the written text begins with a blank.
    // Leaving it out is also allowed further in: "WHERE = 2" inside the EXISTS sub-query is
    // accepted in the same loose row.
    CheckGoldenTable(provider, {
        Accept("a = 1 AND b = 2 AND c = 3", "a = 1 And b = 2 And c = 3", "And(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))", C),
        Accept("NOT NOT a = 1", "Not Not a = 1", "Not(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Accept("NOT a LIKE 'x%'", "Not a Like 'x%'", "Not(LikeTemplate(Column(ObjectColumn(a)) Constant('x%')))", C),
        Accept("a NOT LIKE 'x%'", "a Not Like 'x%'", "LikeTemplate(Column(ObjectColumn(a)) Constant('x%'))", C),
        Reject("a", "EOF", C, 2),
        Reject("a + 1", "EOF", C, 6),
        Accept("(a = 1)", "(a = 1)", "Brackets(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)))", C),
        Accept("(a + 1) = 2", "(a + 1) = 2", "OperatorBinary(Brackets(OperatorBinary(Column(ObjectColumn(a)) + Constant(1))) = Constant(2))", C),
        Accept("x = ANY (SELECT y FROM t)", "x = Any(Select y From t)", "CompWithSubQuery(Column(ObjectColumn(x)) = SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(y)))) FromClause(FromObject(DatabaseObject(t))))))", C),
        Accept("x = TRUE", "x = TRUE", "OperatorBinary(Column(ObjectColumn(x)) = Column(ObjectColumn(TRUE)))", C),
        Accept("a != 1 and b !> 2 and c !< 3", "a != 1 And b !> 2 And c !< 3", "And(OperatorBinary(Column(ObjectColumn(a)) != Constant(1)) OperatorBinary(Column(ObjectColumn(b)) !> Constant(2)) OperatorBinary(Column(ObjectColumn(c)) !< Constant(3)))", C),
        Accept("a in (select b from u) and b > all (select c from w) and c = some (select d from x) and exists (select 1 from y)", "a In (Select b From u) And b > All(Select c From w) And c = Some(Select d From x) And Exists(Select 1 From y)", "And(InSubQuery(Column(ObjectColumn(a)) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))) CompWithSubQuery(Column(ObjectColumn(b)) > SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(c)))) FromClause(FromObject(DatabaseObject(w)))))) CompWithSubQuery(Column(ObjectColumn(c)) = SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(d)))) FromClause(FromObject(DatabaseObject(x)))))) Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(y)))))))", C),
        Accept("a between 1 and 2 and b like 'x%' escape '!' and c is not null and d not in (1, 2)", "a Between 1 And 2 And b Like 'x%' Escape '!' And c Is Not Null And d Not In (1, 2)", "And(Between(Column(ObjectColumn(a)) Constant(1) Constant(2)) LikeTemplate(Column(ObjectColumn(b)) Constant('x%') Constant('!')) IsNull(Column(ObjectColumn(c))) InSet(Column(ObjectColumn(d)) ExpressionsList(Constant(1) Constant(2))))", C),
        Reject("> 5", ">", C, 1),
        // A criteria cell: no left operand; "= TRUE" is the constant there.
        Loose(Accept("> 5", " > 5", "OperatorBinary(> Constant(5))", C)),
        Loose(Accept("IS NOT NULL", " Is Not Null", "IsNull", C)),
        Loose(Accept("NOT LIKE 'A%'", " Not Like 'A%'", "LikeTemplate(Constant('A%'))", C)),
        Loose(Accept("NOT IN (1, 2)", " Not In (1, 2)", "InSet(ExpressionsList(Constant(1) Constant(2)))", C)),
        Loose(Accept("= TRUE", " = True", "OperatorBinary(= Constant(True))", C)),
        Loose(Accept("x = TRUE", "x = True", "OperatorBinary(Column(ObjectColumn(x)) = Constant(True))", C)),
        Loose(Accept("(> 5 OR EXISTS (SELECT 1 FROM t WHERE = 2))", "( > 5 Or Exists(Select 1 From t Where = 2))", "Brackets(Or(OperatorBinary(> Constant(5)) Exists(SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(= Constant(2)))))))", C)),
    });
}

}  // namespace
