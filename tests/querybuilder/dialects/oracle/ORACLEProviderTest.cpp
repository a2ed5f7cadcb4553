// The Oracle provider's answers: its defaults, what each server version
// gives the parser and the designer, the aggregate and built-in lists, the
// copy of its settings, and its place in the program's list of dialects.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "querybuilder/core/TestSelectDialect.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"

namespace {

// Checks the answers of the Oracle syntax provider: its defaults, what the server version changes,
// how Assign copies settings, the lists of functions and its registration. Names turns a list
// filled by the provider into plain strings, in order and with repeats, so that whole lists can be
// compared. ParserVersion reads the number that the provider gives to the parser it creates.
// Change notifications are counted by a handler added only after the starting version is set, so
// the set-up itself does not count.
std::vector<std::string> Names(const TSQLQualifiedNamesList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetName(i)->GetText());
    return out;
}

// The number can be seen only on a parser, so one is made and dropped again. The scanner and
// context are locals that outlive it, since the parser is a temporary within the return statement.
int ParserVersion(TvtOracleSyntaxProvider& p) {
    auto scanner = p.CreateScanner();
    TvtBaseSQLContext context;
    return p.CreateParser(*scanner, &context)->VersionNumber;
}

TEST(ORACLEProvider, FreshProvider) {
    TvtOracleSyntaxProvider p;
    EXPECT_EQ(p.GetServerVersion(), svOracle11);
    // The parser's number is not the server version: 11 is read with the same grammar number as
    // 10, so the newest setting gives 10.
    EXPECT_EQ(ParserVersion(p), 10);
    EXPECT_EQ(p.GetDescription(), "Oracle");
    EXPECT_EQ(p.GetOpeningQuote(), "\"");
    EXPECT_EQ(p.GetClosingQuote(), "\"");
    EXPECT_EQ(p.GetIdentCaseSens(), icsSensitiveUpperCase);
    std::vector<std::string> ops;
    p.GetSetOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"Union", "Union All", "Intersect", "Minus"}));
    // The vector still holds the set operators from the call before. The provider has to replace
    // the contents, not append to them, for the comparison to hold.
    p.GetComparisonOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"=", "<", "<=", ">", ">=", "<>", "!=", "!>", "!<"}));
    EXPECT_TRUE(p.WhereOuterJoinOracleStyle());
    EXPECT_FALSE(p.WhereOuterJoinMSStyle());
    EXPECT_TRUE(p.SupportsNullsOrdering());
    EXPECT_FALSE(p.SupportsDatabases());
    EXPECT_TRUE(p.SupportsSchemas());
    EXPECT_TRUE(p.RequiresInnerKeyword());
    EXPECT_FALSE(p.RequiresOuterKeyword());
    // An empty column list becomes "*". The condition can't be true, so the query gives the
    // columns of the object and no rows. The name is put in as given, with a schema or a link, and
    // gets the alias a.
    EXPECT_EQ(p.GetFieldsQuerySQL("", "EMP"), "select * from EMP a where rownum<0 and 0<>0");
    EXPECT_EQ(p.GetFieldsQuerySQL("a, b", "s.t@l"), "select a, b from s.t@l a where rownum<0 and 0<>0");
    TvtBaseSQLContext context;
    EXPECT_EQ(p.GetPublicSchemaName(context)->GetText(), "PUBLIC");
    TSQLQualifiedNamesList list(&context);
    p.GetCountLikeAggregates(list);
    EXPECT_EQ(Names(list), std::vector<std::string>{"Count"});
    // The list comes in with Count still in it from the call before, so the provider must empty it
    // even when it has nothing to add.
    p.GetExtraAggregates(list);
    EXPECT_EQ(list.GetCount(), 0);
}

// Only the character and raw types show their size, whatever the case.
TEST(ORACLEProvider, TypesShownWithTheirSize) {
    TvtOracleSyntaxProvider p;
    for (const char* t : {"VARCHAR2", "Raw", "char", "NCHAR", "varchar", "nvarchar", "NVarChar2"})
        EXPECT_FALSE(p.IsTypeWithoutLength(t)) << t;
    // The whole type name decides, not a word in it: "Raw" shows its size above, while "long raw"
    // does not.
    for (const char* t : {"number", "date", "CLOB", "long raw", "float"}) EXPECT_TRUE(p.IsTypeWithoutLength(t)) << t;
}

// The version gates the grammar (the parser's number), the join syntax of
// the designer's links and the aggregate list; setting the version it has
// already notifies nobody.
TEST(ORACLEProvider, VersionsGiveParserNumbersJoinsAndAggregates) {
    // The 16 names for versions 7 and 8. The lists are compared as vectors, so the order counts as
    // well as the names.
    const std::vector<std::string> always = {"Avg",    "Corr",       "Count",       "Covar_Pop", "Covar_Samp",
                                             "Grouping", "Max",      "Min",         "Regr_",     "StdDev",
                                             "StdDev_Pop", "StdDev_Samp", "Sum",     "Var_Pop",   "Var_Samp",
                                             "Variance"};
    // Version 9 adds ten names, mainly for ranking and grouping, which makes 26.
    const std::vector<std::string> from9 = {"Avg",         "Corr",       "Count",           "Covar_Pop",
                                            "Covar_Samp",  "Cume_Dist",  "Dense_Rank",      "First",
                                            "Group_Id",    "Grouping",   "Grouping_Id",     "Last",
                                            "Max",         "Min",        "Percentile_Cont", "Percentile_Disc",
                                            "Percent_Rank", "Rank",      "Regr_",           "StdDev",
                                            "StdDev_Pop",  "StdDev_Samp", "Sum",            "Var_Pop",
                                            "Var_Samp",    "Variance"};
    // Version 10 adds Collect, Median and nine Stats_ names to the 26, which makes 37. Version 11
    // has the same list.
    const std::vector<std::string> from10 = {
        "Avg",          "Collect",         "Corr",            "Count",        "Covar_Pop",
        "Covar_Samp",   "Cume_Dist",       "Dense_Rank",      "First",        "Group_Id",
        "Grouping",     "Grouping_Id",     "Last",            "Max",          "Median",
        "Min",          "Percentile_Cont", "Percentile_Disc", "Percent_Rank", "Rank",
        "Regr_",        "Stats_Binomial_Test", "Stats_CrossTab", "Stats_F_Test", "Stats_KS_Test",
        "Stats_Mode",   "Stats_MW_Test",   "Stats_One_Way_Anova", "Stats_T_Test_", "Stats_WSR_Test",
        "StdDev",       "StdDev_Pop",      "StdDev_Samp",     "Sum",          "Var_Pop",
        "Var_Samp",     "Variance"};
    // Each row refers to one of the vectors above and copies none, so they have to be declared
    // before the table.
    const struct {
        TvtQBServerVersionOracle Version;
        int Number;
        bool Joins;
        const std::vector<std::string>& Aggregates;
    } rows[] = {{svOracle7, 7, false, always},  {svOracle8, 8, false, always},   {svOracle9, 9, true, from9},
                {svOracle10, 10, true, from10}, {svOracle11, 10, true, from10}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Number);
        TvtOracleSyntaxProvider p;
        // The start is svOracle8, set before the handler is added. For svOracle9 the first call
        // below changes 8 to 9 and notifies, and the second finds 9 already there, so the count is
        // 1. For svOracle8 neither call changes anything, so it is 0.
        p.SetServerVersion(svOracle8);
        int notified = 0;
        // The handler is a function without captures plus a data pointer, so the counter travels
        // as void* and is cast back inside.
        p.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &notified});
        p.SetServerVersion(r.Version);
        p.SetServerVersion(r.Version);
        EXPECT_EQ(notified, r.Version == svOracle8 ? 0 : 1);
        EXPECT_EQ(ParserVersion(p), r.Number);
        EXPECT_EQ(p.UsesJoinSyntax(), r.Joins);
        EXPECT_EQ(p.SupportsCrossJoin(), r.Joins);
        TvtBaseSQLContext context;
        TSQLQualifiedNamesList list(&context);
        p.GetAggregateFunctions(list);
        EXPECT_EQ(Names(list), r.Aggregates);
    }
}

// Assign through the base's reference: from another dialect only what every
// dialect has, from Oracle also the version (notifying).
TEST(ORACLEProvider, AssignCopiesTheSharedSettingsAndFromOracleTheVersion) {
    // The source has a case rule other than Oracle's default, sensitive upper case; with the same
    // rule a copy that did nothing would pass.
    TestSelectSyntaxProvider other;
    other.SetIdentCaseSens(icsSensitiveLowerCase);
    TvtOracleSyntaxProvider oracle;
    // Version 9 is neither the default 11 nor the target's 7, so finding it in the target shows
    // that it was copied.
    oracle.SetServerVersion(svOracle9);
    const struct {
        const char* Case;
        const TvtBaseSyntaxProvider& Source;
        TvtIdentCaseSensitivity CaseRule;
        TvtQBServerVersionOracle Version;
        int Notified;
    } rows[] = {
        {"another dialect", other, icsSensitiveLowerCase, svOracle7, 1},
        {"Oracle", oracle, icsSensitiveUpperCase, svOracle9, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        TvtOracleSyntaxProvider target;
        // Set before the handler is added, so it is not counted. This 7 must also survive an
        // Assign from another dialect, which has no Oracle version to give.
        target.SetServerVersion(svOracle7);
        int notified = 0;
        target.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &notified});
        // The call goes through the base type, as it does in code that doesn't know the dialect,
        // so the Oracle part is copied only if Assign is overridden.
        TvtBaseSyntaxProvider& base = target;
        base.Assign(row.Source);
        EXPECT_EQ(target.GetIdentCaseSens(), row.CaseRule);
        EXPECT_EQ(target.GetServerVersion(), row.Version);
        // One Assign notifies once. From Oracle the version also moves from 7 to 9, and still
        // there is one notification, not one for each setting.
        EXPECT_EQ(notified, row.Notified);
    }
}

// 182 built-ins, some named twice as the server's reference lists them; each
// called with one argument is read as a call, but the words the grammar
// reads otherwise.
TEST(ORACLEProvider, BuiltinFunctions) {
    const std::vector<std::string>& names = TvtOracleSyntaxProvider::BuiltinFunctionNames();
    EXPECT_EQ(names.size(), 182u);
    std::map<std::string, int> counts;
    // A name not yet in the map starts at zero, so the first sight of it makes 1.
    for (const std::string& n : names) ++counts[n];
    std::map<std::string, int> repeated;
    for (const auto& [name, count] : counts)
        if (count > 1) repeated[name] = count;
    // Nine names stand twice and To_DSInterval three times. That is 11 entries too many, so the
    // 182 hold 171 different names; removing the repeats would change the size checked above.
    EXPECT_EQ(repeated, (std::map<std::string, int>{{"Extract", 2},
                                                    {"NumToDSInterval", 2},
                                                    {"NumToYMInterval", 2},
                                                    {"Round", 2},
                                                    {"To_Char", 2},
                                                    {"To_DSInterval", 3},
                                                    {"To_Timestamp", 2},
                                                    {"To_Timestamp_TZ", 2},
                                                    {"To_YMInterval", 2},
                                                    {"Trunc", 2}}));
    TvtOracleSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    TSQLQualifiedNamesList list(&context);
    p.GetBuiltinFunctions(list);
    // The provider's list must match the table entry by entry, with the repeats and in the same
    // order.
    EXPECT_EQ(Names(list), names);
    // EXTRACT has a syntax of its own; SYSDATE, UID and USER are pseudo-columns.
    const std::set<std::string> special = {"Extract", "SysDate", "UId", "User"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The lookup is case-sensitive, so the four words are spelled as in the table, "UId"
        // included. For these the call form with one argument has to be refused with EvtSQLError.
        if (special.count(name))
            EXPECT_THROW(context.ParseExpression(name + "(1)"), EvtSQLError);
        else
            EXPECT_NO_THROW(context.ParseExpression(name + "(1)"));
    }
}

// Oracle connections get this dialect with its defaults, registered once
// (the factory table of every server kind is ../DialectFactoryTest.cpp).
TEST(ORACLEProvider, ChosenForOracleConnectionsAndRegisteredOnce) {
    // The provider keeps its server kind as a plain int, so nothing but this check ties it to the
    // enum.
    EXPECT_EQ(TvtOracleSyntaxProvider::ServerKind, static_cast<int>(TServerKind::Oracle));
    auto provider = CreateSyntaxProvider(TServerKind::Oracle);
    // The cast only looks at the object; provider goes on owning it, so oracle is valid as long as
    // provider is.
    auto* oracle = dynamic_cast<TvtOracleSyntaxProvider*>(provider.get());
    ASSERT_TRUE(oracle);
    EXPECT_EQ(oracle->GetServerVersion(), svOracle11);
    // Two calls in a row must leave one entry. The list is shared by the program and may hold
    // other dialects, so the entries are counted by name and the total is left alone.
    RegisterOracleSyntaxProvider();
    RegisterOracleSyntaxProvider();
    int found = 0;
    for (int i = 0; i < GetSyntaxProvidersList().GetCount(); ++i)
        if (GetSyntaxProvidersList().GetItem(i).Name == "TvtOracleSyntaxProvider") ++found;
    EXPECT_EQ(found, 1);
}

}  // namespace
