// What a text means survives being read and written back, in every dialect:
// a quoted name stays quoted where its bare spelling would be a keyword of
// the server or another name to a server that folds names, literals keep
// their kind (the prefix of a string, the suffix of a number), an empty
// quoted name is refused at its token, and the meaning census of the dialect
// kit tells a written text that lost any of it from one that only spells it
// otherwise.

#include <gtest/gtest.h>

#include <functional>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "querybuilder/dialects/MeaningCensus.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

namespace {

constexpr auto S = TvtParseEntry::SelectStatement;
constexpr auto F = TvtParseEntry::FromSource;

using Maker = std::function<std::unique_ptr<TvtBaseSyntaxProvider>()>;

template <class P>
Maker Dialect() {
    return [] { return std::make_unique<P>(); };
}

// The universal dialect as after a catalog load from the server.
Maker Universal(TvtUniversalSyntaxServerType server) {
    return [server] {
        auto p = std::make_unique<TvtUniversalSyntaxProvider>();
        TvtBaseSQLContext context;
        p->AutoDetectServer = false;
        p->SetPreferredServer(server);
        p->ChooseCurrentDescriptor(context);
        return p;
    };
}

struct Row {
    const char* Name;
    Maker Make;
    TvtGoldenCase Case;
};

void CheckRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        std::unique_ptr<TvtBaseSyntaxProvider> provider = row.Make();
        CheckGoldenTable(*provider, {row.Case});
    }
}

TEST(DialectMeaning, QuotedNamesKeepTheirQuotesWhereTheServerNeedsThem) {
    CheckRows({
        // Words the server reserves, though the grammar reads them as names.
        {"SQL Server", Dialect<TvtMSSQLSyntaxProvider>(),
         Accept("select [Precision], [Cursor], [Merge] from [Table]", "Select [Precision], [Cursor], [Merge] From [Table]", "", S)},
        {"universal for SQL Server", Universal(ustMSSQL),
         Accept("SELECT [table], [cursor] FROM t", "Select [table], [cursor] From t", "", S)},
        {"MySQL", Dialect<TvtMYSQLSyntaxProvider>(),
         Accept("SELECT `true`, `false` FROM t WHERE `true` > 5", "Select `true`, `false` From t Where `true` > 5", "", S)},
        {"MySQL", Dialect<TvtMYSQLSyntaxProvider>(), Accept("SELECT f.a FROM `false` f", "Select f.a From `false` f", "", S)},
        {"Firebird", Dialect<TvtFirebirdSyntaxProvider>(),
         Accept("SELECT \"TRUE\", \"BOOLEAN\", \"OVER\", \"OFFSET\", \"SCROLL\", \"INSERTING\" FROM t",
                "Select \"TRUE\", \"BOOLEAN\", \"OVER\", \"OFFSET\", \"SCROLL\", \"INSERTING\" From t", "", S)},
        {"InterBase", Dialect<TvtIBSyntaxProvider>(),
         Accept("SELECT \"TRUE\", \"BOOLEAN\", \"OVER\" FROM t", "Select \"TRUE\", \"BOOLEAN\", \"OVER\" From t", "", S)},
        {"Oracle", Dialect<TvtOracleSyntaxProvider>(),
         Accept("SELECT \"ROWID\", \"RAW\" FROM t", "Select \"ROWID\", \"RAW\" From t", "", S)},
        {"DB2", Dialect<TvtDB2SyntaxProvider>(), Accept("SELECT \"ROWS\", \"VALUE\" FROM t", "Select \"ROWS\", \"VALUE\" From t", "", S)},
        {"SQL-92", Dialect<TvtSQL92SyntaxProvider>(), Accept("SELECT \"TRUE\", \"SUM\" FROM t", "Select \"TRUE\", \"SUM\" From t", "", S)},
        {"Access", Dialect<TvtMSAccessSyntaxProvider>(), Accept("SELECT [Date], [Name] FROM t", "Select [Date], [Name] From t", "", S)},
        // A name no server reserves, in the folded case, goes bare.
        {"Firebird", Dialect<TvtFirebirdSyntaxProvider>(), Accept("SELECT \"AMOUNT\" FROM t", "Select AMOUNT From t", "", S)},
        {"SQL Server", Dialect<TvtMSSQLSyntaxProvider>(), Accept("SELECT [Amount] FROM t", "Select Amount From t", "", S)},
        // A server that folds names reads a bare Quantity as QUANTITY.
        {"SQL-92", Dialect<TvtSQL92SyntaxProvider>(),
         Accept("SELECT \"Quantity\", m.\"Id\", \"QUANTITY\" FROM \"MixedCase\" m",
                "Select \"Quantity\", m.\"Id\", QUANTITY From \"MixedCase\" m", "", S)},
        {"universal for an unknown server", Universal(ustUnknown),
         Accept("SELECT \"Quantity\", \"QUANTITY\", \"VALUE\" FROM \"MixedCase\"",
                "Select \"Quantity\", QUANTITY, \"VALUE\" From \"MixedCase\"", "", S)},
        // No server reads a control character in a bare name: a bracketed
        // one keeps its brackets.
        {"SQL Server", Dialect<TvtMSSQLSyntaxProvider>(), Accept(std::string("[a\0b] x", 7), std::string("[a\0b] x", 7), "", F)},
        {"SQL Server", Dialect<TvtMSSQLSyntaxProvider>(), Accept("[a\x17" "b] x", "[a\x17" "b] x", "", F)},
        {"SQL Server", Dialect<TvtMSSQLSyntaxProvider>(), Accept("SELECT [a~b] FROM t", "Select [a~b] From t", "", S)},
    });
}

TEST(DialectMeaning, LiteralsKeepTheirKind) {
    CheckRows({
        {"MySQL", Dialect<TvtMYSQLSyntaxProvider>(), Accept("SELECT 0b0101, 0x1F", "Select 0b0101, 0x1F", "", S)},
        // 0b or 0x running into a name is a name to the server: refused, never a number and an alias.
        {"MySQL", Dialect<TvtMYSQLSyntaxProvider>(), Reject("SELECT 0b012", "0b012", S, 8)},
        {"MySQL", Dialect<TvtMYSQLSyntaxProvider>(), Reject("SELECT 0x1fg", "0x1fg", S, 8)},
        {"Oracle", Dialect<TvtOracleSyntaxProvider>(),
         Accept("SELECT 2.5f, 1.0d, 3D, .5F, 1e5d FROM dual", "Select 2.5f, 1.0d, 3D, .5F, 1e5d From dual", "", S)},
        {"SQL-92", Dialect<TvtSQL92SyntaxProvider>(),
         Accept("SELECT N'x', X'1F', B'01' FROM t", "Select N'x', X'1F', B'01' From t", "", S)},
        {"universal for SQL Server", Universal(ustMSSQL),
         Accept("SELECT N'x', X'1F', B'01' FROM t", "Select N'x', X'1F', B'01' From t", "", S)},
        {"universal for an unknown server", Universal(ustUnknown),
         Accept("SELECT N'x', X'1F', B'01' FROM t", "Select N'x', X'1F', B'01' From t", "", S)},
        {"DB2", Dialect<TvtDB2SyntaxProvider>(), Accept("SELECT X'41' FROM t", "Select X'41' From t", "", S)},
        {"PostgreSQL", Dialect<TvtPGSQLSyntaxProvider>(), Accept("SELECT x'FF', B'01' FROM t", "Select x'FF', B'01' From t", "", S)},
        // MariaDB runs what /*M! holds as MySQL runs /*! text.
        {"MySQL", Dialect<TvtMYSQLSyntaxProvider>(),
         Accept("SELECT name /*M!100300 , country */ FROM customers", "Select name, country From customers", "", S)},
        {"MySQL", Dialect<TvtMYSQLSyntaxProvider>(), Reject("SELECT name /*M! , country", "/*M! , country", S, 13)},
    });
}

// Every dialect refuses an empty quoted name at its token, in each place a
// name stands; the empty middle part of db..t is no quoted name.
TEST(DialectMeaning, EmptyQuotedNamesAreRefusedAtTheirToken) {
    ForEachDialect([](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext&) {
        const std::string empty = provider.GetOpeningQuote() + provider.GetClosingQuote();
        CheckBadInput(provider, {{"SELECT a FROM " + empty + " x", empty, 15},
                                 {"SELECT t." + empty + " FROM t", empty, 10},
                                 {"SELECT a AS " + empty + " FROM t", empty, 13}});
    });
    TvtUniversalSyntaxProvider universal;
    CheckBadInput(universal, {{"SELECT a FROM `` x", "``", 15}, {"SELECT [] FROM t", "[]", 8},
                              {"SELECT a FROM \"\"", "\"\"", 15}});
    TvtMSSQLSyntaxProvider mssql;
    CheckGoldenTable(mssql, {Accept("SELECT a FROM db..t", "Select a From db..t", "", S)});
}

// A bracketed group read as a from source on its own is written in its
// brackets: without them it would join whatever stands beside it.
TEST(DialectMeaning, AGroupReadAsAFromSourceKeepsItsBrackets) {
    int bracketing = 0;
    ForEachDialect([&](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext&) {
        if (!provider.BracketsJoinGroups()) return;
        ++bracketing;
        CheckGoldenTable(provider, {Accept("(t)", "(t)", "FromGroup(FromObject(DatabaseObject(t)))", F),
                                    Accept("((t))", "((t))", "", F),
                                    Accept("((t) CROSS JOIN u)", "((t) Cross Join u)", "", F)});
    });
    EXPECT_GE(bracketing, 8);
}

// A name holding the dialect's closing quote (an alias typed in the grid,
// an alternate name) is written with that quote doubled and reads back as
// the same name.
TEST(DialectMeaning, ANameHoldingTheClosingQuoteReadsBackWhole) {
    ForEachDialect([](TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context) {
        const std::string name = "a" + provider.GetClosingQuote() + "b c";
        const std::string written = TastTokenIdentifier::CreateWith(&context, true, name)->QuotedText(icIfNeed);
        EXPECT_EQ(written, provider.QuoteName(name));
        std::unique_ptr<TastTokenIdentifier> again = context.ParseIdentifier(written);
        ASSERT_TRUE(again) << written;
        EXPECT_EQ(again->GetText(), name);
    });
}

// The census counts what the server reads and nothing of the spelling: each
// row a text, a text written of it, and what the census finds lost.
TEST(DialectMeaning, TheCensusFindsWhatAWrittenTextLost) {
    const struct {
        const char* Name;
        Maker Make;
        const char* Original;
        const char* Written;
        const char* Lost;  // empty: the meaning kept
    } rows[] = {
        {"spelling", Dialect<TvtMSSQLSyntaxProvider>(), "SELECT [Amount], N'x' FROM t", "Select Amount, N'x' From t", ""},
        {"a name dropped", Dialect<TvtMSSQLSyntaxProvider>(), "SELECT a FROM [] x", "Select a From x",
         "literal \"[]\" is not in the written text (in its place)"},
        {"a reserved word bare", Dialect<TvtMSSQLSyntaxProvider>(), "SELECT [Table] FROM t", "Select Table From t",
         "name quoted \"Table\" is not in the written text (in its place)"},
        {"a keyword that is no reserved word", Dialect<TvtMYSQLSyntaxProvider>(), "SELECT `date` FROM t",
         "Select date From t", ""},
        {"another case to a folding server", Dialect<TvtSQL92SyntaxProvider>(), "SELECT \"Quantity\" FROM t",
         "Select Quantity From t", "name quoted \"Quantity\" is not in the written text (in its place)"},
        {"the folded case", Dialect<TvtPGSQLSyntaxProvider>(), "SELECT \"abc\", Abc FROM t", "Select abc, \"abc\" From t", ""},
        {"a prefix split off", Dialect<TvtSQL92SyntaxProvider>(), "SELECT N'x' FROM t", "Select N 'x' From t",
         "literal \"N'x'\" is not in the written text (in its place)"},
        {"a number by value", Dialect<TvtMYSQLSyntaxProvider>(), "SELECT 1 LIMIT 007", "Select 1 Limit 7", ""},
        {"moved", Dialect<TvtMSSQLSyntaxProvider>(), "SELECT a, b FROM t", "Select b, a From t",
         "name \"b\" is not in the written text (in its place)"},
        {"a parameter dropped", Dialect<TvtMSSQLSyntaxProvider>(), "SELECT a FROM t WHERE b = @p",
         "Select a From t Where b = 1", "parameter \"@p\" is not in the written text (in its place)"},
        // Parameters are what the dialect reads as one: PostgreSQL's @= and
        // @- are operators, Oracle's &x a substitution variable.
        {"an operator is no parameter", Dialect<TvtPGSQLSyntaxProvider>(), "SELECT a @= b, @- d FROM t",
         "Select @- d, a @= b From t", "name \"d\" is not in the written text (in its place)"},
        {"a PostgreSQL parameter dropped", Dialect<TvtPGSQLSyntaxProvider>(), "SELECT a FROM t WHERE b = ?",
         "Select a From t Where b = 1", "parameter \"?\" is not in the written text (in its place)"},
        {"an Oracle substitution dropped", Dialect<TvtOracleSyntaxProvider>(), "SELECT a FROM t WHERE b = &x",
         "Select a From t Where b = 1", "parameter \"&x\" is not in the written text (in its place)"},
        {"a comment to the dialect", Dialect<TvtMSSQLSyntaxProvider>(), "SELECT a /*M! , b */ FROM t",
         "Select a From t", ""},
        {"executable text dropped", Dialect<TvtMYSQLSyntaxProvider>(), "SELECT a /*M! , b */ FROM t",
         "Select a From t", "name \"b\" is not in the written text (in its place)"},
        {"a comment holding one", Dialect<TvtMYSQLSyntaxProvider>(), "SELECT a -- /*M! , b */\nFROM t",
         "Select a From t", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::unique_ptr<TvtBaseSyntaxProvider> provider = row.Make();
        TvtMeaningCensus census(*provider);
        EXPECT_EQ(census.Compare(row.Original, row.Written), row.Lost) << row.Original;
    }
}

}  // namespace
