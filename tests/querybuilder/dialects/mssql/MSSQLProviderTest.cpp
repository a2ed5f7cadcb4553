/*
 * Pins what the SQL Server dialect object tells the rest of the query builder: quotes, operator
 * lists, parser version, copied settings, registration and built-in function names. Apart from the
 * factory test at the end, each test builds its provider on the stack and asks it directly or
 * through a parser or SQL context that works with it. The server version is the setting other
 * answers depend on, so both its effects and the change events it fires are checked. The
 * registration test works on a list shared by the whole process, so it counts entries by name.
 */
#include <gtest/gtest.h>

#include <set>

#include "querybuilder/core/TestSelectDialect.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

TEST(MSSQLProvider, FreshProvider) {
    TvtMSSQLSyntaxProvider p;
    EXPECT_EQ(p.GetDescription(), "MS SQL Server");
    EXPECT_EQ(p.GetOpeningQuote(), "[");
    EXPECT_EQ(p.GetClosingQuote(), "]");
    std::vector<std::string> ops;
    p.GetSetOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"Union", "Union All"}));
    // The vector still holds the set operators here. The exact match below therefore also requires
    // the getter to replace the contents instead of appending to them.
    p.GetComparisonOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"=", "<", "<=", ">", ">=", "<>", "!=", "!>", "!<"}));
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_EQ(p.DefaultSchema, "dbo");
    auto scanner = p.CreateScanner();
    TvtBaseSQLContext context;
    auto parser = p.CreateParser(*scanner, &context);
    EXPECT_EQ(parser->VersionNumber, 9);
    EXPECT_TRUE(p.WhereOuterJoinMSStyle());
    // The column query must return no rows: top 0 asks for none and 0<>0 is false for every row,
    // so only the column list comes back.
    EXPECT_EQ(p.GetFieldsQuerySQL("", "[dbo].[t]"), "select top 0 * from [dbo].[t] a where 0<>0");
    EXPECT_FALSE(p.IsTypeWithoutLength("NVarChar"));
    EXPECT_TRUE(p.IsTypeWithoutLength("int"));
}

TEST(MSSQLProvider, VersionsGiveParserNumbersAndSetOperators) {
    // svMSSQLAuto is a mix: it has parser number 9 like 2005, but offers only the two Union
    // operators and keeps outer joins in WHERE like 7 and 2000.
    const struct {
        TvtQBServerVersionMSSQL Version;
        int Number;
        bool ExceptIntersect;
        bool OuterJoinsInWhere;
    } rows[] = {{svMSSQLAuto, 9, false, true},
                {svMSSQL7, 7, false, true},
                {svMSSQL2000, 8, false, true},
                {svMSSQL2005, 9, true, false},
                {svMSSQL2008, 10, true, false}};
    for (const auto& r : rows) {
        TvtMSSQLSyntaxProvider p;
        int notified = 0;
        // The handler takes its state as a void pointer, so the address of the counter is
        // registered with it and cast back inside.
        p.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &notified});
        p.SetServerVersion(r.Version);
        // Setting the same version again must stay silent: a real change counts 1 over both calls,
        // and svMSSQLAuto counts 0 because a fresh provider already has it.
        p.SetServerVersion(r.Version);
        EXPECT_EQ(notified, r.Version == svMSSQLAuto ? 0 : 1);
        EXPECT_EQ(p.GetVersionNumber(), r.Number);
        std::vector<std::string> ops;
        p.GetSetOperators(ops);
        // Four are Union, Union All, Except and Intersect; two are the Union forms alone.
        EXPECT_EQ(ops.size(), r.ExceptIntersect ? 4u : 2u);
        EXPECT_EQ(p.WhereOuterJoinMSStyle(), r.OuterJoinsInWhere);
    }
}

// Assign through the base's reference: from another dialect only what every
// dialect has, from SQL Server also the version (notifying) and the schema.
TEST(MSSQLProvider, AssignCopiesTheSharedSettingsAndFromSqlServerItsOwn) {
    TestSelectSyntaxProvider other;
    other.SetIdentCaseSens(icsSensitiveLowerCase);
    other.SetDenyIntoClause(true);
    TvtMSSQLSyntaxProvider sqlServer;
    sqlServer.SetServerVersion(svMSSQL2005);
    sqlServer.DefaultSchema = "sales";
    sqlServer.SetIdentCaseSens(icsSensitiveUpperCase);
    sqlServer.SetDenyIntoClause(true);
    const struct {
        const char* Case;
        // A reference, not a copy: both source providers have to outlive the table.
        const TvtBaseSyntaxProvider& Source;
        TvtIdentCaseSensitivity CaseRule;
        TvtQBServerVersionMSSQL Version;
        const char* Schema;
        int Notified;
    } rows[] = {
        {"another dialect", other, icsSensitiveLowerCase, svMSSQL2000, "x", 1},
        {"SQL Server", sqlServer, icsSensitiveUpperCase, svMSSQL2005, "sales", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        TvtMSSQLSyntaxProvider target;
        // The version and schema differ from the defaults and from the SQL Server source, so the
        // rows tell a kept value from a copied one. They are set before the handler is added, so
        // they do not count as notifications.
        target.SetServerVersion(svMSSQL2000);
        target.DefaultSchema = "x";
        int notified = 0;
        target.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &notified});
        TvtBaseSyntaxProvider& base = target;
        base.Assign(row.Source);
        EXPECT_EQ(target.GetIdentCaseSens(), row.CaseRule);
        EXPECT_TRUE(target.GetDenyIntoClause());
        EXPECT_EQ(target.GetServerVersion(), row.Version);
        EXPECT_EQ(target.DefaultSchema, row.Schema);
        // The INTO ban changes from false to true in both rows, yet the counts leave no room for
        // an event of its own.
        EXPECT_EQ(notified, row.Notified) << "the case rule, then the version";
    }
}

TEST(MSSQLProvider, ListsAndRegistration) {
    TvtMSSQLSyntaxProvider p;
    // The count is exact, so adding or removing a built-in function means changing this number
    // too.
    EXPECT_EQ(TvtMSSQLSyntaxProvider::BuiltinFunctionNames().size(), 136u);
    RegisterMSSQLSyntaxProvider();
    // The second call must find the first entry and add nothing.
    RegisterMSSQLSyntaxProvider();
    int found = 0;
    for (int i = 0; i < GetSyntaxProvidersList().GetCount(); ++i)
        if (GetSyntaxProvidersList().GetItem(i).Name == "TvtMSSQLSyntaxProvider") ++found;
    EXPECT_EQ(found, 1);
}

// Every built-in function called with one argument is read as a call.
TEST(MSSQLProvider, EveryBuiltinCalledWithOneArgumentParses) {
    TvtMSSQLSyntaxProvider p;
    TvtBaseSQLContext context;
    // The context gets a pointer, so the provider is declared first and destroyed last.
    context.SetSyntaxProvider(&p);
    // Reserved words: these calls have a syntax of their own (DateAdd(day,
    // ...), Convert(type, x)) or name statements; listed and reviewed.
    const std::set<std::string> special = {"DateAdd", "DateDiff", "DateName", "DatePart", "Convert", "Identity",
                                           "Update"};
    for (const std::string& name : TvtMSSQLSyntaxProvider::BuiltinFunctionNames()) {
        SCOPED_TRACE(name);
        if (special.count(name)) {
            // The reserved names must fail, not merely be skipped: once DateAdd(1) begins to
            // parse, this line fails and the name has to leave the set.
            EXPECT_THROW(context.ParseExpression(name + "(1)"), EvtSQLError);
            continue;
        }
        EXPECT_NO_THROW(context.ParseExpression(name + "(1)"));
    }
}

}  // namespace

namespace {

// SQL Server connections get this dialect with its defaults (the factory
// table of every server kind is ../DialectFactoryTest.cpp).
TEST(MSSQLProvider, ChosenForSqlServerConnections) {
    auto provider = CreateSyntaxProvider(TServerKind::SQLServer);
    auto* mssql = dynamic_cast<TvtMSSQLSyntaxProvider*>(provider.get());
    ASSERT_TRUE(mssql);
    EXPECT_EQ(mssql->GetServerVersion(), svMSSQLAuto);
    EXPECT_EQ(mssql->DefaultSchema, "dbo");
    EXPECT_FALSE(mssql->GetDenyIntoClause());
    EXPECT_EQ(mssql->GetIdentCaseSens(), icsNonSensitive);
}

}  // namespace
