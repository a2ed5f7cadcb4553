#include <gtest/gtest.h>

#include <set>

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
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_EQ(p.DefaultSchema, "dbo");
    auto scanner = p.CreateScanner();
    TvtBaseSQLContext context;
    auto parser = p.CreateParser(*scanner, &context);
    EXPECT_EQ(parser->VersionNumber, 9);
    EXPECT_TRUE(p.WhereOuterJoinMSStyle());
    EXPECT_EQ(p.GetFieldsQuerySQL("", "[dbo].[t]"), "select top 0 * from [dbo].[t] a where 0<>0");
    EXPECT_FALSE(p.IsTypeWithoutLength("NVarChar"));
    EXPECT_TRUE(p.IsTypeWithoutLength("int"));
}

TEST(MSSQLProvider, VersionsGiveParserNumbersAndSetOperators) {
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
        p.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &notified});
        p.SetServerVersion(r.Version);
        p.SetServerVersion(r.Version);
        EXPECT_EQ(notified, r.Version == svMSSQLAuto ? 0 : 1);
        EXPECT_EQ(p.GetVersionNumber(), r.Number);
        std::vector<std::string> ops;
        p.GetSetOperators(ops);
        EXPECT_EQ(ops.size(), r.ExceptIntersect ? 4u : 2u);
        EXPECT_EQ(p.WhereOuterJoinMSStyle(), r.OuterJoinsInWhere);
    }
}

TEST(MSSQLProvider, AssignCopiesVersionOnlyFromSqlServer) {
    TvtMSSQLSyntaxProvider a, b;
    a.SetServerVersion(svMSSQL2000);
    a.DefaultSchema = "x";
    b.AssignFrom(a);
    EXPECT_EQ(b.GetServerVersion(), svMSSQL2000);
    EXPECT_EQ(b.DefaultSchema, "x");
}

TEST(MSSQLProvider, ListsAndRegistration) {
    TvtMSSQLSyntaxProvider p;
    EXPECT_EQ(TvtMSSQLSyntaxProvider::BuiltinFunctionNames().size(), 136u);
    RegisterMSSQLSyntaxProvider();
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
    context.SetSyntaxProvider(&p);
    // Reserved words: these calls have a syntax of their own (DateAdd(day,
    // ...), Convert(type, x)) or name statements; listed and reviewed.
    const std::set<std::string> special = {"DateAdd", "DateDiff", "DateName", "DatePart", "Convert", "Identity",
                                           "Update"};
    for (const std::string& name : TvtMSSQLSyntaxProvider::BuiltinFunctionNames()) {
        SCOPED_TRACE(name);
        if (special.count(name)) {
            EXPECT_THROW(context.ParseExpression(name + "(1)"), EvtSQLError);
            continue;
        }
        EXPECT_NO_THROW(context.ParseExpression(name + "(1)"));
    }
}

}  // namespace

namespace {

// The program's list: SQL Server connections get this dialect with its
// defaults; the other kinds have none of their own yet.
TEST(MSSQLProvider, ChosenForSqlServerConnections) {
    RegisterAllDialects();
    RegisterAllDialects();
    int found = 0;
    for (int i = 0; i < GetSyntaxProvidersList().GetCount(); ++i)
        if (GetSyntaxProvidersList().GetItem(i).Name == "TvtMSSQLSyntaxProvider") ++found;
    EXPECT_EQ(found, 1);

    auto provider = CreateSyntaxProvider(TServerKind::SQLServer);
    ASSERT_TRUE(provider);
    auto* mssql = dynamic_cast<TvtMSSQLSyntaxProvider*>(provider.get());
    ASSERT_TRUE(mssql);
    EXPECT_EQ(mssql->GetServerVersion(), svMSSQLAuto);
    EXPECT_EQ(mssql->DefaultSchema, "dbo");
    for (TServerKind kind : {TServerKind::None, TServerKind::NoViews7})
        EXPECT_EQ(CreateSyntaxProvider(kind), nullptr) << static_cast<int>(kind);
}

}  // namespace
