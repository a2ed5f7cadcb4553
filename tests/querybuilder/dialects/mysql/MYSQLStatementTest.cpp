// Whole MySQL SELECT statements: golden tables of the statement forms, the
// MySQL parts the extenders hold after a parse (select options, INTO, LIMIT,
// PROCEDURE, the lock, WITH ROLLUP, introducer and collation), and how they
// are written, copied and refused.

#include <gtest/gtest.h>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mysql/vtMYSQLNodes.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

namespace {

// Short names for the entry a table row is parsed from: a whole statement, one FROM source or one
// select item.
constexpr auto S = TvtParseEntry::SelectStatement;
constexpr auto F = TvtParseEntry::FromSource;
constexpr auto T = TvtParseEntry::SelectItem;

// An Accept row holds the input, the text written back and the tree; a Reject row holds the token
// the error falls on and its column, counted from 1. In "SELECT a FROM t; SELECT 1" the first
// statement with its semicolon takes 16 columns, so the second SELECT is at 18.
TEST(MYSQLStatement, Forms) {
    TvtMYSQLSyntaxProvider provider;
    // The trees show nodes only. Select options, the lock mode, WITH ROLLUP and the LIMIT numbers
    // do not appear in them, so in this table the written text is what proves them, and the
    // MYSQLParts tests read the values themselves. A number in LIMIT is written from its value,
    // not its token: 007 comes back as 7. ASC is dropped in writing, while UNION and function
    // names keep the case they were typed in. A SELECT without items and a FROM without a source
    // are accepted and give empty list nodes.
    CheckGoldenTable(provider, {
        Accept("SELECT", "Select", "SelectStatement(SubQuerySelectExpression(SelectItems))", S),
        Accept("SELECT * FROM", "Select * From", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause))", S),
        Accept("SELECT a FROM t;", "Select a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a FROM t; SELECT 1", "SELECT", S, 18),
        // The mode comes before the options.
        Accept("SELECT DISTINCT HIGH_PRIORITY a", "Select Distinct High_Priority a", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinct SelectItems(SelectItemExpression(Column(ObjectColumn(a))))))", S),
        Reject("SELECT HIGH_PRIORITY DISTINCT a", "DISTINCT", S, 22),
        // Options in bit order, whatever order they were written in.
        Accept("SELECT DISTINCTROW SQL_CALC_FOUND_ROWS HIGH_PRIORITY a FROM t", "Select DistinctRow High_Priority SQL_Calc_Found_Rows a From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeDistinctRow SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT ALL SQL_NO_CACHE SQL_CACHE SQL_NO_CACHE 1", "Select All SQL_Cache SQL_No_Cache 1", "SelectStatement(SubQuerySelectExpression(SubQuerySelectModeAll SelectItems(SelectItemExpression(Constant(1)))))", S),
        Accept("SELECT a INTO OUTFILE 'f' FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY 'q' LINES TERMINATED BY 'x' FROM t", "Select a Into Outfile 'f' Fields Terminated By ',' Optionally Enclosed By 'q' Lines Terminated By 'x' From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SelectIntoOutfile('f' ',' 'q' 'x')) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a INTO OUTFILE '/tmp/a b.txt' LINES STARTING BY '>' FROM t", "Select a Into Outfile '/tmp/a b.txt' Lines Starting By '>' From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SelectIntoOutfile('/tmp/a b.txt' '>')) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a INTO DUMPFILE 'f' FROM t", "Select a Into Dumpfile 'f' From t", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(SelectIntoDumpFile('f')) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a FROM t INTO OUTFILE 'f'", "INTO", S, 17),
        Reject("SELECT a INTO t FROM u", "t", S, 15),
        // LIMIT in its three forms, the count up to 2^64-1 kept exactly.
        Accept("SELECT a FROM t LIMIT 10", "Select a From t Limit 10", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(Limit) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t LIMIT 5, 10", "Select a From t Limit 5, 10", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(OffsetLimit) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT a FROM t LIMIT 10 OFFSET 5", "Select a From t Limit 10 Offset 5", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(LimitOffset) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Accept("SELECT 1 LIMIT 95, 18446744073709551615", "Select 1 Limit 95, 18446744073709551615", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(OffsetLimit) SelectItems(SelectItemExpression(Constant(1)))))", S),
        Accept("SELECT 1 LIMIT 007", "Select 1 Limit 7", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(Limit) SelectItems(SelectItemExpression(Constant(1)))))", S),
        Reject("SELECT 1 LIMIT 18446744073709551616", "18446744073709551616", S, 16),
        Reject("SELECT 1 LIMIT 1, 99999999999999999999", "99999999999999999999", S, 19),
        Reject("SELECT a FROM t LIMIT ?", "?", S, 23),
        Reject("SELECT a FROM t LIMIT 1 + 1", "+", S, 25),
        Accept("SELECT a, COUNT(*) FROM t GROUP BY a WITH ROLLUP", "Select a, COUNT(*) From t Group By a With Rollup", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a))) SelectItemExpression(Aggregate(QualifiedName(COUNT)))) FromClause(FromObject(DatabaseObject(t))) GroupByList(Column(ObjectColumn(a)))))", S),
        Reject("SELECT a FROM t WITH ROLLUP", "WITH", S, 17),
        Accept("SELECT a FROM t ORDER BY a DESC, b ASC LIMIT 1 PROCEDURE analyse(10, 20) FOR UPDATE", "Select a From t Order By a Desc, b Limit 1 Procedure analyse(10, 20) For Update", "SelectStatement(SubQuerySelectExpression(SubQuerySelectExpressionExtender(Limit Function(QualifiedName(analyse) ExpressionsList(Constant(10) Constant(20)))) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OrderByClause(OrderByItem(Column(ObjectColumn(a))) OrderByItem(Column(ObjectColumn(b))))))", S),
        Accept("SELECT a FROM t LOCK IN SHARE MODE", "Select a From t Lock In Share Mode", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
        Reject("SELECT a FROM t FOR UPDATE LIMIT 1", "LIMIT", S, 28),
        Accept("SELECT a FROM t WHERE b = 1 GROUP BY a HAVING COUNT(*) > 1 ORDER BY 1", "Select a From t Where b = 1 Group By a Having COUNT(*) > 1 Order By 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(b)) = Constant(1)) GroupByList(Column(ObjectColumn(a))) OperatorBinary(Aggregate(QualifiedName(COUNT)) > Constant(1)) OrderByClause(OrderByItem(Constant(1)))))", S),
        // Set operators, each SELECT with its own ORDER BY and LIMIT.
        Accept("SELECT a FROM t UNION ALL SELECT b FROM u", "Select a From t UNION All Select b From u", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))) SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u)))))", S),
        Accept("(SELECT a FROM t ORDER BY a LIMIT 2) union (SELECT b FROM u)", "(Select a From t Order By a Limit 2) union (Select b From u)", "SelectStatement(SubQueryExpressions(SubQuerySelectExpression(SubQuerySelectExpressionExtender(Limit) SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OrderByClause(OrderByItem(Column(ObjectColumn(a)))))) SubQueryExpressions(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(b)))) FromClause(FromObject(DatabaseObject(u))))))", S),
        // EXCEPT is no keyword here: it is the alias of 1.
        Reject("SELECT 1 EXCEPT SELECT 2", "SELECT", S, 17),
        // Select items and their aliases; a string after a name is its alias,
        // after a string the text's own (the server reads 'g' 'h' as gh).
        Accept("SELECT t.*, db.t.*, .t.* FROM db.t", "Select t.*, db.t.*, .t.* From db.t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllTableColumns(DatabaseObject(t)) SelectItemAllTableColumns(DatabaseObject(t db)) SelectItemAllTableColumns(DatabaseObject(t \"\"))) FromClause(FromObject(DatabaseObject(t db)))))", S),
        Accept("SELECT a 'b', c AS d, e AS 'f', 'g' 'h', 'i' 'j' k", "Select a 'b', c As d, e As 'f', 'g' 'h', 'i' 'j' k", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(AliasExpressionAlias('b') Column(ObjectColumn(a))) SelectItemExpression(AliasExpressionAlias(d) Column(ObjectColumn(c))) SelectItemExpression(AliasExpressionAlias('f') Column(ObjectColumn(e))) SelectItemExpression(Constant('g' _3 'h')) SelectItemExpression(AliasExpressionAlias(k) Constant('i' _3 'j')))))", S),
        // Comments as the server reads them; "/*!" text is statement text.
        Accept("SELECT /* a /* b */ 1 WHERE a = 1", "Select 1 Where a = 1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))) OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", S),
        Accept("SELECT /*! STRAIGHT_JOIN */ a FROM t /*!50100 WHERE a = 3--1 */", "Select Straight_Join a From t Where a = 3 - -1", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t))) OperatorBinary(Column(ObjectColumn(a)) = OperatorBinary(Constant(3) - OperatorPrefix(Constant(1) -)))))", S),
        Reject("SELECT /*!50100 a FROM t", "/*!50100 a FROM t", S, 8),
    });
}

// FROM sources: objects with a database part, table functions, derived
// tables (their alias required), bracketed and nested joins.
TEST(MYSQLStatement, Sources) {
    TvtMYSQLSyntaxProvider provider;
    // These rows parse one source on its own. In the tree the object's name comes before its
    // database, and ".t" has an empty database part, which differs from having none. KEY is
    // allowed as an alias although it is a keyword, so it is written in backticks. The derived
    // table without an alias fails at the end of the input, one column past its 10 characters.
    CheckGoldenTable(provider, {
        Accept("db.t AS x", "db.t As x", "FromObject(AliasObjectAlias(x) DatabaseObject(t db))", F),
        Accept(".t y", ".t y", "FromObject(AliasObjectAlias(y) DatabaseObject(t \"\"))", F),
        Accept("f(1, 2) z", "f(1, 2) z", "FromFunction(AliasObjectAlias(z) DatabaseObject(f) ExpressionsList(Constant(1) Constant(2)))", F),
        Accept("(SELECT 1) x", "(Select 1) x", "FromQuery(AliasObjectAlias(x) SubSelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Constant(1))))))", F),
        Reject("(SELECT 1)", "EOF", F, 11),
        Accept("t key", "t `key`", "FromObject(AliasObjectAlias(key) DatabaseObject(t))", F),
    });
    // The join kind and the condition are held by the source on the right of the join, so the
    // first source, and one after a comma, has neither. In "a JOIN b JOIN c ON x ON y" the first
    // ON closes the inner join: b and c form a group joined on x, the group is joined to a on y,
    // and brackets are written to show it. The rejected rows fail at NATURAL, USE and FORCE
    // themselves, so those words are not taken as the alias of a.
    CheckGoldenTable(provider, {
        Accept("SELECT * FROM a JOIN b JOIN c ON x ON y", "Select * From a Join (b Join c On x) On y", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromGroup(JoinKindInner Column(ObjectColumn(y)) FromObject(DatabaseObject(b)) FromObject(JoinKindInner Column(ObjectColumn(x)) DatabaseObject(c))))))", S),
        Accept("SELECT * FROM a LEFT OUTER JOIN b ON x, c CROSS JOIN d RIGHT JOIN e ON y INNER JOIN f ON z", "Select * From a Left Outer Join b On x, c Cross Join d Right Join e On y Inner Join f On z", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemAllColumns) FromClause(FromObject(DatabaseObject(a)) FromObject(JoinKindLeft Column(ObjectColumn(x)) DatabaseObject(b)) FromObject(DatabaseObject(c)) FromObject(JoinKindCross DatabaseObject(d)) FromObject(JoinKindRight Column(ObjectColumn(y)) DatabaseObject(e)) FromObject(JoinKindInner Column(ObjectColumn(z)) DatabaseObject(f)))))", S),
        Reject("SELECT * FROM a NATURAL JOIN b", "NATURAL", S, 17),
        Reject("SELECT * FROM a JOIN b USING (x)", "USING", S, 24),
        Reject("SELECT * FROM a USE INDEX (i)", "USE", S, 17),
        Reject("SELECT * FROM a FORCE INDEX (i)", "FORCE", S, 17),
    });
    // An alias in backticks is held without them, and they are put back in writing because of the
    // blank in the name.
    CheckGoldenTable(provider, {
        Accept("*", "*", "SelectItemAllColumns", T),
        Accept("db.t.*", "db.t.*", "SelectItemAllTableColumns(DatabaseObject(t db))", T),
        Accept("a + 1 AS `b c`", "a + 1 As `b c`", "SelectItemExpression(AliasExpressionAlias(b c!) OperatorBinary(Column(ObjectColumn(a)) + Constant(1)))", T),
    });
}

// With DenyIntoClause set no INTO is read.
TEST(MYSQLStatement, DenyIntoClause) {
    TvtMYSQLSyntaxProvider provider;
    // The switch has to be set before the table is parsed. The two INTO forms are those the Forms
    // test accepts; here the error is at the word INTO, column 10, and not inside the clause.
    provider.SetDenyIntoClause(true);
    CheckGoldenTable(provider, {
        Reject("SELECT a INTO OUTFILE 'f' FROM t", "INTO", S, 10),
        Reject("SELECT a INTO DUMPFILE 'f'", "INTO", S, 10),
        Accept("SELECT a FROM t", "Select a From t", "SelectStatement(SubQuerySelectExpression(SelectItems(SelectItemExpression(Column(ObjectColumn(a)))) FromClause(FromObject(DatabaseObject(t)))))", S),
    });
}

// Parses through a context, as a caller would, and keeps the tree so that a test can read and
// change its nodes. The references handed out point into that tree, and there is only one: the
// next call of Select replaces it, so anything taken from an earlier statement must be used before
// then.
class MYSQLParts : public ::testing::Test {
protected:
    // The context is given the provider's address, so the provider has to live as long as the
    // context does.
    MYSQLParts() { context.SetSyntaxProvider(&provider); }
    // The first SELECT of the statement and its extender.
    TSQLSubQuerySelectExpression& Select(const std::string& sql) {
        // Assigning here destroys the tree of the previous call, and with it the nodes that
        // earlier references point to.
        tree = context.ParseSelectStatement(sql);
        auto* st = dynamic_cast<TSQLSubSelectStatement*>(tree.get());
        // Not ASSERT_TRUE, because googletest allows fatal assertions only in functions that
        // return void.
        EXPECT_TRUE(st);
        return *st->FirstSelect();
    }
    // Even a plain SELECT carries this extender: the first check of SelectOptionsAndLock reads a
    // mask of 0 from one.
    static TMYSQLSubQuerySelectExpressionExtender& Ext(const TSQLSubQuerySelectExpression& q) {
        return *dynamic_cast<TMYSQLSubQuerySelectExpressionExtender*>(q.GetExtender());
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // tree goes before the context, and the context before the provider it points to.
    TvtMYSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    std::unique_ptr<TastNode> tree;
};

TEST_F(MYSQLParts, SelectOptionsAndLock) {
    using X = TMYSQLSubQuerySelectExpressionExtender;
    EXPECT_EQ(Ext(Select("SELECT a")).SelectOptions, 0);
    // The mask is 128 for SQL_CALC_FOUND_ROWS plus 1 for HIGH_PRIORITY, whatever their order in
    // the text. DISTINCTROW adds nothing, as the mode is a node of its own and not an option bit.
    EXPECT_EQ(Ext(Select("SELECT DISTINCTROW SQL_CALC_FOUND_ROWS HIGH_PRIORITY a")).SelectOptions, 129);
    // The six other options are the bits between: 2 + 4 + 8 + 16 + 32 + 64 = 126. With the 129
    // above that makes 255, so the eight options share no bit.
    EXPECT_EQ(Ext(Select("SELECT STRAIGHT_JOIN SQL_SMALL_RESULT SQL_BIG_RESULT SQL_BUFFER_RESULT SQL_CACHE SQL_NO_CACHE a"))
                  .SelectOptions,
              126);
    EXPECT_EQ(Ext(Select("SELECT a FROM t")).LockMode, X::lmNone);
    EXPECT_EQ(Ext(Select("SELECT a FROM t FOR UPDATE")).LockMode, X::lmForUpdate);
    EXPECT_EQ(Ext(Select("SELECT a FROM t LOCK IN SHARE MODE")).LockMode, X::lmShareMode);
    auto& q = Select("SELECT a, COUNT(*) FROM t GROUP BY a WITH ROLLUP");
    // WITH ROLLUP is held by the extender of the GROUP BY list, not by that of the SELECT. It is
    // checked before the next Select call, which ends the life of q.
    EXPECT_TRUE(dynamic_cast<TMYSQLGroupByListExtender*>(q.GroupBy->GetExtender())->WithRollup);
    EXPECT_FALSE(dynamic_cast<TMYSQLGroupByListExtender*>(Select("SELECT a FROM t GROUP BY a").GroupBy->GetExtender())
                     ->WithRollup);
}

TEST_F(MYSQLParts, IntoClause) {
    // OPTIONALLY is a flag beside the enclosing string, so both are checked; the string here is a
    // double quote within single quotes.
    auto& q = Select("SELECT a INTO OUTFILE 'o.txt' FIELDS OPTIONALLY ENCLOSED BY '\"' FROM t");
    auto* out = dynamic_cast<TMYSQLSelectIntoOutfile*>(Ext(q).IntoClause.Get());
    ASSERT_TRUE(out);
    // File names and option strings keep their quotes, just as they were typed; code that needs
    // the bare value has to take them off.
    EXPECT_EQ(out->FileName->GetText(), "'o.txt'");
    EXPECT_EQ(out->FieldsEnclosedBy->GetText(), "'\"'");
    EXPECT_TRUE(out->FieldsOptionallyEnclosed);
    // Options the statement does not give stay null, which is how the writer can tell that it must
    // leave them out.
    EXPECT_FALSE(out->FieldsTerminatedBy || out->FieldsEscapedBy || out->LinesStartingBy || out->LinesTerminatedBy);
    // The clause is one of two classes, and the cast tells which. Select parses a new statement
    // here, so q and out may not be used any more.
    auto* dump = dynamic_cast<TMYSQLSelectIntoDumpFile*>(Ext(Select("SELECT a INTO DUMPFILE 'd.bin'")).IntoClause.Get());
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->FileName->GetText(), "'d.bin'");
}

TEST_F(MYSQLParts, LimitValuesAreExact) {
    const struct {
        const char* Sql;
        // The class keeps the form the user wrote: "5, 10" and "10 OFFSET 5" have the same two
        // values and differ only in this.
        const TastClassInfo& Class;
        // The comma form names the offset first, so "LIMIT 5, 10" has count 10 and offset 5. Both
        // values need all 64 unsigned bits: 18446744073709551615 is UINT64_MAX, which a signed
        // integer cannot hold and a double would round up to 2^64. The last row uses two
        // neighbouring values, which such rounding would make equal.
        uint64_t Count, Offset;
    } cases[] = {
        {"SELECT 1 LIMIT 10", TSQLLimit::StaticClass(), 10, 0},
        {"SELECT 1 LIMIT 5, 10", TSQLOffsetLimit::StaticClass(), 10, 5},
        {"SELECT 1 LIMIT 10 OFFSET 5", TSQLLimitOffset::StaticClass(), 10, 5},
        {"SELECT 1 LIMIT 95, 18446744073709551615", TSQLOffsetLimit::StaticClass(), UINT64_MAX, 95},
        {"SELECT 1 LIMIT 18446744073709551615 OFFSET 18446744073709551614", TSQLLimitOffset::StaticClass(),
         UINT64_MAX, UINT64_MAX - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        TSQLLimit* limit = Ext(Select(c.Sql)).LimitClause.Get();
        ASSERT_TRUE(limit);
        // Compares the address of the class description, which demands the exact class. A cast
        // would not do, since an offset form also passes as a TSQLLimit.
        EXPECT_EQ(&limit->ClassType(), &c.Class);
        EXPECT_EQ(limit->Count, c.Count);
        // A plain LIMIT has no offset to read, so the 0 in its row is not compared.
        if (auto* offset = dynamic_cast<TSQLOffsetLimit*>(limit)) {
            EXPECT_EQ(offset->Offset, c.Offset);
        }
    }
}

TEST_F(MYSQLParts, IntroducerAndCollation) {
    // The blank after _latin1 matters. With it the scanner gives a name and a string, and the
    // parser has to join them; without it the scanner gives one string token with the prefix in
    // its text, as the PrefixedLiterals test shows.
    auto& q = Select("SELECT 1 FROM t WHERE x = _latin1 'a' COLLATE latin1_bin");
    auto* bin = dynamic_cast<TSQLExpressionOperatorBinary*>(q.Where.Get());
    ASSERT_TRUE(bin);
    auto* k = dynamic_cast<TSQLExpressionConstant*>(bin->Right.Get());
    ASSERT_TRUE(k);
    // A constant is a list of tokens, because strings that follow one another make one constant;
    // here the list starts with 'a'.
    auto* s = dynamic_cast<TastTokenString*>(k->GetItem(0));
    ASSERT_TRUE(s);
    // The string's own text has neither the introducer nor the collation; they are separate tokens
    // on its extender. Code that reads only the text therefore misses the character set.
    EXPECT_EQ(s->GetText(), "'a'");
    auto* ext = dynamic_cast<TMYSQLastTokenStringExtender*>(s->GetExtender());
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->Introducer->GetText(), "_latin1");
    EXPECT_EQ(ext->Collation->GetText(), "latin1_bin");
}

// Writing: keyword case upper, the parts in their places; options in bit
// order; OUTFILE without FIELDS options writes no FIELDS; OPTIONALLY only
// with ENCLOSED BY; the formatted builder starts the clauses on new lines.
TEST_F(MYSQLParts, Writing) {
    // Uses the fixture's provider and context, so it writes the trees that Select has parsed; its
    // output has keywords in the default spelling, such as High_Priority.
    TvtGoldenParser p(provider, &context);
    auto& q = Select(
        "select distinct sql_cache high_priority a into outfile 'x.txt' from t where a > 1 order by a limit 10 "
        "lock in share mode");
    // A separate builder, so that the upper case does not carry over to the writes below. Only
    // keywords change: the names a and t stay as typed.
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(BuildNodeSQL(*tree, upper),
              "SELECT DISTINCT HIGH_PRIORITY SQL_CACHE a INTO OUTFILE 'x.txt' FROM t WHERE a > 1 ORDER BY a LIMIT 10 "
              "LOCK IN SHARE MODE");
    // Replaces the whole mask, so SQL_CACHE disappears from the next text. DISTINCT remains, as it
    // is not part of the mask.
    Ext(q).SelectOptions = TMYSQLSubQuerySelectExpressionExtender::soCalcFoundRows |
                           TMYSQLSubQuerySelectExpressionExtender::soHighPriority;
    auto* out = dynamic_cast<TMYSQLSelectIntoOutfile*>(Ext(q).IntoClause.Get());
    // On its own this flag must write nothing: no ENCLOSED BY string is set, so neither FIELDS nor
    // OPTIONALLY appears below.
    out->FieldsOptionallyEnclosed = true;
    // The token's text is the four characters quote, backslash, n and quote. The writer puts them
    // out as they are, so the result holds the escape and not a line break.
    out->LinesTerminatedBy.Set(TastToken::CreateWithText<TastTokenString>(&context, "'\\n'"));
    EXPECT_EQ(p.WriteFast(*tree),
              "Select Distinct High_Priority SQL_Calc_Found_Rows a Into Outfile 'x.txt' Lines Terminated By '\\n' "
              "From t Where a > 1 Order By a Limit 10 Lock In Share Mode");
    // The same tree in the other layout: the words and their order are those of the fast builder,
    // and only some blanks become line breaks. The mode and the options stay on the line of
    // SELECT.
    EXPECT_EQ(p.WriteFormatted(*tree),
              "Select Distinct High_Priority SQL_Calc_Found_Rows a\nInto Outfile 'x.txt' Lines Terminated By '\\n'\n"
              "From t\nWhere a > 1\nOrder By a\nLimit 10\nLock In Share Mode");
}

// Assigning an extender copies the options and the lock mode and clones
// INTO, LIMIT and PROCEDURE; a copied tree writes the same.
TEST_F(MYSQLParts, CopiesKeepTheMySQLParts) {
    // Written exactly as the builder writes it, so that one string is both the input and the
    // expected output; a change to the default keyword spelling must be made here too. It holds
    // one of each MySQL part, WITH ROLLUP among them, which sits on the extender of the GROUP BY
    // list and so is reached only by copying the whole tree.
    const std::string sql =
        "Select Straight_Join a Into Dumpfile 'd' From t Group By a With Rollup Limit 1, 2 Procedure p(1) For Update";
    TvtGoldenParser p(provider, &context);
    auto& q = Select(sql);
    auto copy = q.Clone(&context);
    EXPECT_EQ(p.WriteFast(*copy), sql);
    // Starts as a new extender that belongs to no SELECT, so every value checked below must have
    // come from Assign.
    auto other = TastNodeBase::New<TMYSQLSubQuerySelectExpressionExtender>(&context);
    other->Assign(Ext(q));
    EXPECT_EQ(other->SelectOptions, TMYSQLSubQuerySelectExpressionExtender::soStraightJoin);
    EXPECT_EQ(other->LockMode, TMYSQLSubQuerySelectExpressionExtender::lmForUpdate);
    // Fatal, since the next line compares the LIMIT nodes and two null pointers would say nothing
    // about copying.
    ASSERT_TRUE(other->LimitClause && other->IntoClause && other->ProcedureClause);
    // The copy must have a LIMIT node of its own. If both extenders shared one, changing the limit
    // of the copy would change the original statement as well.
    EXPECT_NE(other->LimitClause.Get(), Ext(q).LimitClause.Get());
}

}  // namespace
