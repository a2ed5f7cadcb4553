/*
 * Checks the SQL-92 syntax provider without a server: its defaults, which type names are shown
 * with a size, copying through Assign, and calls of its builtin functions. Each test works on a
 * new provider, made directly or by the factory, so settings changed in one test do not reach
 * another. Names turns the lists a provider fills into plain strings, which are compared with the
 * expected spelling or parsed as calls and written back.
 */
#include <gtest/gtest.h>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

namespace {

// Keeps the list's order, so the comparisons below fail on a changed order as well as on a missing
// name.
std::vector<std::string> Names(const TSQLQualifiedNamesList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetName(i)->GetText());
    return out;
}

TEST(SQL92Provider, FreshProvider) {
    TvtSQL92SyntaxProvider p;
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_FALSE(p.UseInformationSchema);
    EXPECT_EQ(p.GetDescription(), "ANSI SQL92");
    EXPECT_EQ(p.GetOpeningQuote(), "\"");
    EXPECT_EQ(p.GetClosingQuote(), "\"");
    std::vector<std::string> ops;
    p.GetSetOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"Union", "Union All", "Except", "Intersect"}));
    EXPECT_TRUE(p.SupportsDatabases());
    EXPECT_TRUE(p.SupportsSchemas());
    EXPECT_EQ(p.FindExtenderClass(TSQLExpressionItem::StaticClass(), true), nullptr);

    TvtBaseSQLContext context;
    TSQLQualifiedNamesList functions(&context), aggregates(&context);
    p.GetBuiltinFunctions(functions);
    EXPECT_EQ(Names(functions),
              (std::vector<std::string>{"Position", "Char_Length", "Character_Length", "Octet_Length", "Bit_Length",
                                        "Extract", "SubString", "Upper", "Lower", "Convert", "Translate", "Trim",
                                        "Current_Time", "Current_Timestamp", "NullIf", "Coalesce"}));
    p.GetAggregateFunctions(aggregates);
    EXPECT_EQ(Names(aggregates), (std::vector<std::string>{"Avg", "Count", "Max", "Min", "Sum"}));
    // The list still holds the five names from the call before, so a count of 0 shows that the
    // call empties the list and does not just add nothing.
    p.GetExtraAggregates(aggregates);
    EXPECT_EQ(aggregates.GetCount(), 0);

    // No dialect version: the parser keeps 0.
    auto scanner = p.CreateScanner();
    auto parser = p.CreateParser(*scanner, &context);
    EXPECT_EQ(parser->VersionNumber, 0);
}

TEST(SQL92Provider, TypesShownWithTheirSize) {
    TvtSQL92SyntaxProvider p;
    // The whole name is compared, in either case: "varchar2" does not pass for varchar, and
    // "character varying(20)", which already carries its size, counts as a type without length.
    for (const char* t : {"Varchar", "NATIONAL CHAR VARYING", "national character", "char", "character varying",
                          "nvarchar", "binary", "VarBinary", "nchar"})
        EXPECT_FALSE(p.IsTypeWithoutLength(t)) << t;
    for (const char* t : {"integer", "text", "varchar2", "decimal", "character varying(20)"})
        EXPECT_TRUE(p.IsTypeWithoutLength(t)) << t;
    EXPECT_TRUE(p.IsScaledNumericType("Numeric"));
}

TEST(SQL92Provider, AssignCopiesTheSettings) {
    TvtSQL92SyntaxProvider a, b;
    a.UseInformationSchema = true;
    a.SetIdentCaseSens(icsSensitiveLowerCase);
    int notified = 0;
    // The handler gets &notified back as its first argument and adds one per call. Two settings
    // differ between a and b, yet the Assign must notify once.
    b.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &notified});
    // Through the base, as a copy of any provider is made.
    TvtBaseSyntaxProvider& base = b;
    base.Assign(a);
    EXPECT_TRUE(b.UseInformationSchema);
    EXPECT_EQ(b.GetIdentCaseSens(), icsSensitiveLowerCase);
    EXPECT_EQ(notified, 1);
    // From another dialect only the base settings come over.
    TvtMSSQLSyntaxProvider ms;
    base.Assign(ms);
    EXPECT_TRUE(b.UseInformationSchema);
    // The earlier icsSensitiveLowerCase is replaced by the other provider's value, while
    // UseInformationSchema above keeps the true copied from a.
    EXPECT_EQ(b.GetIdentCaseSens(), icsNonSensitive);
}

// Every function word called with one argument is read as a call and
// written with the list's spelling.
TEST(SQL92Provider, EveryBuiltinCalledWithOneArgumentParses) {
    TvtSQL92SyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    TSQLQualifiedNamesList functions(&context);
    p.GetBuiltinFunctions(functions);
    TSQLBuilderFast fast;
    for (const std::string& name : Names(functions)) {
        SCOPED_TRACE(name);
        std::string upper = name;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        // The upper case input differs from the expected text, so the list's spelling must come
        // from the parse: "POSITION(1)" is written as "Position(1)".
        EXPECT_EQ(BuildNodeSQL(*context.ParseExpression(upper + "(1)"), fast), name + "(1)");
    }
}

// The factory's provider for the kinds without a dialect of their own (the
// factory table is ../DialectFactoryTest.cpp) has the default settings.
TEST(SQL92Provider, TheFactorysFallbackHasTheDefaults) {
    auto provider = CreateSyntaxProvider(TServerKind::None);
    auto* sql92 = dynamic_cast<TvtSQL92SyntaxProvider*>(provider.get());
    // Stops the test here if the factory gives another type, since the lines below use the
    // pointer.
    ASSERT_TRUE(sql92);
    EXPECT_FALSE(sql92->UseInformationSchema);
    EXPECT_EQ(sql92->GetIdentCaseSens(), icsNonSensitive);
    EXPECT_FALSE(sql92->GetDenyIntoClause());
}

}  // namespace
