// The universal provider and its twelve server descriptors: the answers of a
// new provider, each descriptor's constants and how the provider forwards
// them once it is current, which catalog questions each descriptor asks the
// server, the preferred server and its message for a type outside the
// enumeration, the function list, copying, and the contexts being told when
// the current descriptor changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

namespace {

std::vector<std::string> Names(const TSQLQualifiedNamesList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetName(i)->GetText());
    return out;
}

// Makes the preferred server's descriptor current, as a catalog load does
// without detection.
void MakeCurrent(TvtUniversalSyntaxProvider& p, TvtUniversalSyntaxServerType type) {
    TvtBaseSQLContext context;
    p.AutoDetectServer = false;
    p.SetPreferredServer(type);
    p.ChooseCurrentDescriptor(context);
}

TEST(UniversalProvider, FreshProvider) {
    TvtUniversalSyntaxProvider p;
    EXPECT_EQ(p.GetPreferredServer(), ustMSSQL);
    EXPECT_EQ(p.GetCurrentDescriptor().ServerType(), ustMSSQL);
    EXPECT_TRUE(p.AutoDetectServer);
    EXPECT_EQ(p.GetOpeningQuote(), "[");
    EXPECT_EQ(p.GetClosingQuote(), "]");
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_EQ(p.GetDescription(), "Universal Syntax");
    std::vector<std::string> ops;
    p.GetSetOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"Union", "Union All", "Except", "Intersect"}));

    TvtBaseSQLContext context;
    TSQLQualifiedNamesList functions(&context), aggregates(&context);
    p.GetBuiltinFunctions(functions);
    EXPECT_EQ(Names(functions),
              (std::vector<std::string>{"Position", "Char_Length", "Character_Length", "Octet_Length", "Bit_Length",
                                        "Extract", "SubString", "Upper", "Lower", "Convert", "Translate", "Trim",
                                        "Current_Time", "Current_Timestamp", "NullIf", "Coalesce"}));
    p.GetAggregateFunctions(aggregates);
    EXPECT_EQ(Names(aggregates), (std::vector<std::string>{"Avg", "Count", "Max", "Min", "Sum"}));
    p.GetCountLikeAggregates(aggregates);
    EXPECT_EQ(Names(aggregates), (std::vector<std::string>{"Count"}));

    // The answers that are the same for every server.
    EXPECT_TRUE(p.UsesJoinSyntax());
    EXPECT_FALSE(p.WhereOuterJoinOracleStyle());
    EXPECT_FALSE(p.WhereOuterJoinMSStyle());
    EXPECT_TRUE(p.SupportsAllColumnsItem());
    EXPECT_TRUE(p.SupportsUnions() && p.SupportsUnionBrackets() && p.SupportsDerivedTables());
    EXPECT_TRUE(p.SupportsUnionsInSubQueries() && p.SupportsUnionBracketsInSubQueries() &&
                p.SupportsDerivedTablesInSubQueries());
    EXPECT_TRUE(p.RequiresOuterKeyword());
    EXPECT_TRUE(p.RequiresInnerKeyword());
    EXPECT_TRUE(p.RequiresAsInExpressionAlias());
    EXPECT_FALSE(p.RequiresAsInObjectAlias());
    EXPECT_EQ(p.GetUpperFunctionName(), "upper");
    EXPECT_EQ(p.IsSupportConnectedServer(nullptr), 3);
    EXPECT_EQ(p.GetFieldsQuerySQL("a, b", "t"), "select a, b from t a where 0<>0");
    for (const char* t : {"Varchar", "national character varying", "char varying", "nvarchar", "VarBinary"})
        EXPECT_FALSE(p.IsTypeWithoutLength(t)) << t;
    for (const char* t : {"integer", "text", "varchar2"}) EXPECT_TRUE(p.IsTypeWithoutLength(t)) << t;

    // No dialect version, whatever the server.
    auto scanner = p.CreateScanner();
    auto parser = p.CreateParser(*scanner, &context);
    EXPECT_EQ(parser->VersionNumber, 0);
}

// Each descriptor's constants, and the provider answering them once the
// descriptor is current.
TEST(UniversalProvider, DescriptorsAnswerAsTheirServerAndTheProviderForwards) {
    const auto non = icsNonSensitive, upper = icsSensitiveUpperCase, lower = icsSensitiveLowerCase;
    const struct {
        TvtUniversalSyntaxServerType Type;
        TvtIdentCaseSensitivity Case;
        bool Nest, Cross, Conditions, Databases, Schemas;
        const char* Open;
        const char* Close;
    } rows[] = {
        {ustUnknown, non, false, true, false, true, true, "\"", "\""},
        {ustMSSQL, non, false, true, false, true, true, "[", "]"},
        {ustMSAccess, non, true, false, true, false, false, "[", "]"},
        {ustMySQL, upper, false, true, true, true, false, "`", "`"},
        {ustOracle, upper, false, true, false, false, true, "\"", "\""},
        {ustPostgreSQL, lower, false, true, true, true, true, "\"", "\""},
        {ustFirebird, upper, false, false, false, false, false, "\"", "\""},
        {ustInterbase, upper, false, false, false, false, false, "\"", "\""},
        {ustDB2, upper, false, true, false, true, true, "\"", "\""},
        {ustSybase, non, false, true, false, true, true, "[", "]"},
        {ustInformix, upper, false, true, false, true, true, "\"", "\""},
        {ustSQLite, upper, false, true, false, false, false, "\"", "\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Type);
        TvtUniversalSyntaxProvider p;
        const TvtServerDescriptor& d = p.FindServerDescriptorByServerType(r.Type);
        EXPECT_EQ(d.ServerType(), r.Type);
        EXPECT_EQ(d.CaseSensitivity(), r.Case);
        EXPECT_EQ(d.NestedJoinGroups(), r.Nest);
        EXPECT_EQ(d.SupportsCrossJoin(), r.Cross);
        EXPECT_EQ(d.AllowsPredicateColumns(), r.Conditions);
        EXPECT_EQ(d.SupportsDatabases(), r.Databases);
        EXPECT_EQ(d.SupportsSchemas(), r.Schemas);
        EXPECT_EQ(d.GetOpeningQuote(), r.Open);
        EXPECT_EQ(d.GetClosingQuote(), r.Close);
        EXPECT_EQ(d.GetFieldsQuerySQL("a, b", "t"), std::string(r.Type == ustMSSQL ? "select top 0 " : "select ") +
                                                         "a, b from t a where 0<>0");
        EXPECT_EQ(d.GetFieldsQuerySQL("", "t"),
                  std::string(r.Type == ustMSSQL ? "select top 0 " : "select ") + "* from t a where 0<>0");

        MakeCurrent(p, r.Type);
        EXPECT_EQ(&p.GetCurrentDescriptor(), &d);
        EXPECT_EQ(p.GetPreferredServer(), r.Type);
        EXPECT_EQ(p.GetIdentCaseSens(), r.Case);
        EXPECT_EQ(p.NestedJoinGroups(), r.Nest);
        EXPECT_EQ(p.SupportsCrossJoin(), r.Cross);
        EXPECT_EQ(p.AllowsPredicateColumns(), r.Conditions);
        EXPECT_EQ(p.SupportsDatabases(), r.Databases);
        EXPECT_EQ(p.SupportsSchemas(), r.Schemas);
        EXPECT_EQ(p.GetOpeningQuote(), r.Open);
        EXPECT_EQ(p.GetClosingQuote(), r.Close);
        // The provider's own fields query stays the base one.
        EXPECT_EQ(p.GetFieldsQuerySQL("a", "t"), "select a from t a where 0<>0");
    }
}

// Which catalog questions each descriptor puts to the server (through its
// routines) and which it answers with nothing, sending nothing. The server
// here refuses every statement, so the routines answer false or no name.
TEST(UniversalProvider, EachDescriptorAsksTheServerOnlyWhatItsRoutinesRead) {
    enum Op { Probe, Database, Schemas, Databases, Objects, Relations };
    const struct {
        TvtUniversalSyntaxServerType Type;
        std::vector<Op> Asks;
    } rows[] = {
        {ustUnknown, {}},
        {ustMSSQL, {Probe, Database, Schemas, Databases, Objects, Relations}},
        {ustMSAccess, {Probe}},
        {ustMySQL, {Probe, Database, Databases, Objects, Relations}},
        {ustOracle, {Probe, Schemas, Objects, Relations}},
        {ustPostgreSQL, {Probe, Database, Schemas, Objects, Relations}},
        {ustFirebird, {Probe, Objects, Relations}},
        {ustInterbase, {Probe, Objects, Relations}},
        {ustDB2, {Probe, Database, Schemas, Objects, Relations}},
        {ustSybase, {Probe, Database, Schemas, Databases, Objects, Relations}},
        {ustInformix, {Probe, Objects, Relations}},
        {ustSQLite, {Probe, Objects}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Type);
        TScriptedConnection db;
        db.Open();
        TvtOdbcMetadataProvider metadata(&db);
        TvtUniversalSyntaxProvider p;
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(&p);
        context.SetMetadataProvider(&metadata);
        TvtMetadataContainer container(&context);
        const TvtServerDescriptor& d = p.FindServerDescriptorByServerType(r.Type);
        for (Op op : {Probe, Database, Schemas, Databases, Objects, Relations}) {
            SCOPED_TRACE(op);
            db.ClearLog();
            TSQLQualifiedNamesList databases(&context);
            auto schemas = TastNodeBase::New<TSQLIdentifiersCollection>(&context);
            switch (op) {
                case Probe: EXPECT_NE(d.IsSupportConnectedServer(&metadata), 2); break;
                case Database: EXPECT_TRUE(IsQualifiedNameEmpty(d.GetDefaultDatabaseName(context).get())); break;
                case Schemas: EXPECT_FALSE(d.GetDefaultSchemaNames(context, *schemas)); break;
                case Databases: EXPECT_FALSE(d.GetDatabasesList(context, databases)); break;
                case Objects: EXPECT_FALSE(d.LoadMetadataObjects(context, container, nullptr, nullptr)); break;
                case Relations: EXPECT_FALSE(d.LoadMetadataRelations(context, container, nullptr, nullptr)); break;
            }
            const bool asks = std::find(r.Asks.begin(), r.Asks.end(), op) != r.Asks.end();
            EXPECT_EQ(!db.Statements().empty(), asks);
        }
    }
}

TEST(UniversalProvider, UnknownDescriptorAnswersThreeWithoutSendingSQL) {
    TScriptedConnection db;
    db.Open();
    TvtOdbcMetadataProvider metadata(&db);
    TvtUniversalSyntaxProvider p;
    EXPECT_EQ(p.FindServerDescriptorByServerType(ustUnknown).IsSupportConnectedServer(&metadata), 3);
    EXPECT_EQ(p.FindServerDescriptorByServerType(ustUnknown).IsSupportConnectedServer(nullptr), 3);
    EXPECT_TRUE(db.Statements().empty());
}

// A new preferred server takes effect at the next load, not at once; a type
// outside the enumeration is refused with the message and changes nothing.
TEST(UniversalProvider, PreferredServer) {
    TvtUniversalSyntaxProvider p;
    p.SetPreferredServer(ustOracle);
    EXPECT_EQ(p.GetPreferredServer(), ustOracle);
    EXPECT_EQ(p.GetCurrentDescriptor().ServerType(), ustMSSQL);
    EXPECT_EQ(p.GetOpeningQuote(), "[");
    p.SetPreferredServer(ustUnknown);
    EXPECT_EQ(p.GetPreferredServer(), ustUnknown);
    EXPECT_EQ(&p.FindServerDescriptorByServerType(ustUnknown), &p.FindServerDescriptorByServerType(ustUnknown));
    for (int outside : {12, 42, -1}) {
        try {
            p.SetPreferredServer(static_cast<TvtUniversalSyntaxServerType>(outside));
            ADD_FAILURE() << outside << " accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "TvtUniversalSyntaxProvider.FindServerDescriptorByServerType: unknown server type");
        }
        EXPECT_EQ(p.GetPreferredServer(), ustUnknown);
    }
    EXPECT_THROW(p.FindServerDescriptorByServerType(static_cast<TvtUniversalSyntaxServerType>(12)), Exception);
}

TEST(UniversalProvider, FunctionListAndCaseRuleSetting) {
    TvtUniversalSyntaxProvider p;
    TvtBaseSQLContext context;
    TSQLQualifiedNamesList functions(&context);
    p.BuiltinFunctionNames = {"Left", "Right"};
    p.GetBuiltinFunctions(functions);
    EXPECT_EQ(Names(functions), (std::vector<std::string>{"Left", "Right"}));
    p.BuiltinFunctionNames.clear();
    p.GetBuiltinFunctions(functions);
    EXPECT_EQ(functions.GetCount(), 0);
    // The case rule is the current descriptor's, whatever is set.
    p.SetIdentCaseSens(icsSensitiveLowerCase);
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
}

TEST(UniversalProvider, AssignCopiesTheSettings) {
    TvtUniversalSyntaxProvider a, b;
    a.SetPreferredServer(ustPostgreSQL);
    a.AutoDetectServer = false;
    a.BuiltinFunctionNames = {"Upper"};
    a.SetDenyIntoClause(true);
    TvtBaseSyntaxProvider& base = b;
    base.Assign(a);
    EXPECT_EQ(b.GetPreferredServer(), ustPostgreSQL);
    EXPECT_FALSE(b.AutoDetectServer);
    EXPECT_EQ(b.BuiltinFunctionNames, std::vector<std::string>{"Upper"});
    EXPECT_TRUE(b.GetDenyIntoClause());
    // The copy's current descriptor is its own until its next load.
    EXPECT_EQ(b.GetCurrentDescriptor().ServerType(), ustMSSQL);
    base.Assign(b);
    EXPECT_EQ(b.GetPreferredServer(), ustPostgreSQL);
}

// A name that starts with a quote of any of the three forms reads back as
// another name when written as it is: it is never plain.
TEST(UniversalProvider, NamesStartingWithAQuoteAreNeverPlain) {
    TvtUniversalSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    for (const char* text : {"[x]", "\"x\"", "`x`"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(context.IsPlainIdentifier(text));
        auto id = TastTokenIdentifier::CreateWith(&context, true, text);
        const std::string written = BuildNodeSQL(*id, context.SQLBuilderServer());
        EXPECT_EQ(context.StrToIdentifier(written)->GetText(), text) << written;
    }
    EXPECT_TRUE(context.IsPlainIdentifier("x"));
    EXPECT_FALSE(context.IsPlainIdentifier("select"));
}

// Every SQL context over the provider is told when the current descriptor
// changes, and writes names by the new server's rules from then on: a
// case-sensitive myTable is plain for SQL Server but quoted for Oracle,
// which folds names to upper case. A choice that keeps the descriptor tells
// nobody.
TEST(UniversalProvider, ContextsAreToldWhenTheCurrentDescriptorChanges) {
    TvtUniversalSyntaxProvider p;
    TvtBaseSQLContext loading, other;
    loading.SetSyntaxProvider(&p);
    other.SetSyntaxProvider(&p);
    int toldLoading = 0, toldOther = 0;
    loading.ProviderChangedEvent().AddHandler({[](void* n, void*) { ++*static_cast<int*>(n); }, &toldLoading});
    other.ProviderChangedEvent().AddHandler({[](void* n, void*) { ++*static_cast<int*>(n); }, &toldOther});
    auto statement = other.ParseSelectStatement("SELECT [myTable].id FROM [myTable]");
    EXPECT_EQ(BuildNodeSQL(*statement, other.SQLBuilderServer()), "Select myTable.id From myTable");

    p.AutoDetectServer = false;
    p.SetPreferredServer(ustOracle);
    EXPECT_EQ(toldOther, 0);
    p.ChooseCurrentDescriptor(loading);
    EXPECT_EQ(toldLoading, 1);
    EXPECT_EQ(toldOther, 1);
    EXPECT_EQ(BuildNodeSQL(*statement, other.SQLBuilderServer()), "Select \"myTable\".id From \"myTable\"");
    p.ChooseCurrentDescriptor(loading);
    EXPECT_EQ(toldOther, 1);
}

}  // namespace
