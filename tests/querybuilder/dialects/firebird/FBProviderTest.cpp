// The Firebird provider: its answers at every server version, the version's
// notification and copy, the built-in functions (each called as f(1)), the
// fields probe, and the field query replayed from the conversation recorded
// from an embedded Firebird 3, its six probes sent before anything else; the
// server's version read at the first catalog load.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../interbase/IBCatalogKit.h"
#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/RecordedCatalog.h"
#include "querybuilder/dialects/firebird/vtFBNodes.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> Names(const TSQLQualifiedNamesList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetName(i)->GetText());
    return out;
}

TEST(FBProvider, AnswersByVersion) {
    const struct {
        TvtFirebirdVersion Version;
        int Number;
        bool Derived, Nulls;
    } rows[] = {{svFirebird1, 10, false, false},
                {svFirebird1_5, 15, false, true},
                {svFirebird2, 20, true, true},
                {svFirebird2_5, 25, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Number);
        TvtFirebirdSyntaxProvider p;
        p.SetServerVersion(r.Version);
        TvtBaseSQLContext context;
        auto scanner = p.CreateScanner();
        EXPECT_EQ(p.CreateParser(*scanner, &context)->VersionNumber, r.Number);
        EXPECT_EQ(p.SupportsDerivedTables(), r.Derived);
        EXPECT_EQ(p.SupportsDerivedTablesInSubQueries(), r.Derived);
        EXPECT_EQ(p.SupportsNullsOrdering(), r.Nulls);
    }
    TvtFirebirdSyntaxProvider p;
    EXPECT_EQ(p.GetServerVersion(), svFirebird2);
    EXPECT_STREQ(p.GetClassName(), "TvtFirebirdSyntaxProvider");
    EXPECT_EQ(p.GetDescription(), "Firebird");
    std::vector<std::string> ops;
    p.GetComparisonOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"=", "<", ">", "<=", ">=", "!<", "!>", "<>", "!="}));
    for (bool answer : {p.SupportsCrossJoin(), p.SupportsUnionBrackets(), p.SupportsUnionBracketsInSubQueries(),
                        p.SupportsDatabases(), p.SupportsSchemas(), p.WritesEmptyFunctionArguments(),
                        p.RequiresInnerKeyword(), p.BracketsJoinGroups()})
        EXPECT_FALSE(answer);
    EXPECT_TRUE(p.SupportsUnions());
    EXPECT_TRUE(p.SupportsUnionsInSubQueries());
    EXPECT_EQ(p.GetFieldsQuerySQL("", "EMP"), "select first 1 * from EMP a where 0<>0");
    EXPECT_EQ(p.FindExtenderClass(TSQLSelectStatement::StaticClass(), true),
              &TFirebirdSQLSelectStatementExtender::StaticClass());
    EXPECT_EQ(p.FindExtenderClass(TSQLSubQuerySelectExpression::StaticClass(), true),
              &TFirebirdSQLSubQuerySelectExpressionExtender::StaticClass());
    for (const char* t : {"VARCHAR", "national char", "Character Varying"}) EXPECT_FALSE(p.IsTypeWithoutLength(t));
    EXPECT_TRUE(p.IsTypeWithoutLength("bigint"));
}

// The setter notifies once per change; a copy from another Firebird
// provider takes the version, one from InterBase only the base settings.
TEST(FBProvider, VersionNotifiesAndCopies) {
    TvtFirebirdSyntaxProvider p;
    int notified = 0;
    p.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &notified});
    p.SetServerVersion(svFirebird2);
    EXPECT_EQ(notified, 0);
    p.SetServerVersion(svFirebird1);
    EXPECT_EQ(notified, 1);

    TvtIBSyntaxProvider ib;
    ib.SetIdentCaseSens(icsNonSensitive);
    ib.SetDenyIntoClause(true);
    p.Assign(ib);
    EXPECT_EQ(p.GetServerVersion(), svFirebird1);
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_TRUE(p.GetDenyIntoClause());

    TvtFirebirdSyntaxProvider other;
    other.SetServerVersion(svFirebird2_5);
    p.Assign(other);
    EXPECT_EQ(p.GetServerVersion(), svFirebird2_5);
    EXPECT_EQ(p.GetIdentCaseSens(), icsSensitiveUpperCase);
}

// Appended, not replacing: twice gives every name twice. Each, called as
// f(1), is read unless it is a keyword the grammar has no call for.
TEST(FBProvider, BuiltinFunctions) {
    TvtFirebirdSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    TSQLQualifiedNamesList list(&context);
    p.GetBuiltinFunctions(list);
    ASSERT_EQ(list.GetCount(), 54);
    EXPECT_EQ(Names(list).front(), "Abs");
    EXPECT_EQ(Names(list).back(), "Trunc");
    p.GetBuiltinFunctions(list);
    EXPECT_EQ(list.GetCount(), 108);
    // Keywords of the scanner that name no call in the grammar.
    const std::set<std::string> keywords = {"Bit_Length", "Char_Length", "Left", "Lower", "Octet_Length",
                                            "Position", "Right", "Trim"};
    std::set<std::string> refused;
    for (const char* name : TvtFirebirdSyntaxProvider::BuiltinFunctions) {
        try {
            context.ParseExpression(std::string(name) + "(1)");
        } catch (const EvtSQLError&) {
            refused.insert(name);
        }
    }
    EXPECT_EQ(refused, keywords);
}

using Session = TIBFamilySession<TScriptedConnection, TvtFirebirdSyntaxProvider>;

// The recorded field query: probes, then the query, for a name with an
// apostrophe too; a refused probe loads nothing.
TEST(FBCatalog, FieldsFromTheRecording) {
    Session s;
    s.Db.LoadText(testsupport::ReadFile(std::string(TW_FIXTURES_DIR) + "/conversations/qbcatalog_firebird.conv"),
                  "recorded");
    s.Db.Open();
    TvtMetadataTable* t = s.AddTable("O'Brien");
    s.Provider.LoadFieldsFromCatalog(s.Context, *t);
    std::vector<std::string> sent;
    for (const char* table : TvtIBSyntaxProvider::FieldQueryTables) sent.push_back(SelectProbe(table));
    sent.push_back(TvtIBSyntaxProvider::FieldsSQL("O'Brien"));
    EXPECT_EQ(s.Db.Statements(), sent);
    EXPECT_EQ(FieldLines(*t), (std::vector<std::string>{"ID LONG 4 0 pk", "NAME VARYING 40 0 null 'the name'",
                                                        "Note TEXT 5 0", "PRICE LONG 4 9 null"}));
    EXPECT_EQ(s.Provider.IsSupportConnectedServer(&s.Metadata), 1);

    Session refused;
    refused.Db.LoadText(TvtConversation().Selectable("RDB$RELATION_FIELDS", false).Text, "refused");
    refused.Db.Open();
    TvtMetadataTable* u = refused.AddTable("CUSTOMERS");
    refused.Provider.LoadFieldsFromCatalog(refused.Context, *u);
    EXPECT_EQ(refused.Db.Statements(), std::vector<std::string>{SelectProbe("RDB$RELATION_FIELDS")});
    EXPECT_EQ(u->GetFields().GetCount(), 0);
}

constexpr const char* kVersionSQL = "select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database";

// The version as the server names it; a server before 2.1 does not answer.
TEST(FBCatalog, ServerVersionFromTheContext) {
    const struct {
        const char* Answer;  // nil: the query fails
        int Version;
    } rows[] = {{"3.0.11", 30}, {"2.5.9", 25}, {"2.1.7", 21}, {"5.0.1", 50}, {"WI-V", 0}, {nullptr, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Answer ? r.Answer : "fails");
        Session s;
        TvtConversation c;
        if (r.Answer)
            c.Query(kVersionSQL,
                    std::string("@@ columns\nRDB$GET_CONTEXT\tnvarchar(255)\n@@ rows\n") + r.Answer + "\n");
        else
            c.Fails(kVersionSQL);
        s.Db.LoadText(c.Text, "version");
        s.Db.Open();
        EXPECT_EQ(FirebirdGetServerVersion(&s.Metadata), r.Version);
    }
    EXPECT_EQ(FirebirdGetServerVersion(nullptr), 0);
}

// The recorded server (Firebird 3) sets 2.5 at the first load; later loads
// do not ask again, so a version set by hand stays.
TEST(FBCatalog, TheFirstLoadSetsTheVersionTheServerAnswers) {
    Session s;
    s.Db.LoadText(testsupport::ReadFile(std::string(TW_FIXTURES_DIR) + "/conversations/qbcatalog_firebird.conv"),
                  "recorded");
    s.Db.Open();
    ASSERT_EQ(s.Provider.GetServerVersion(), svFirebird2);
    s.Provider.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
    EXPECT_EQ(s.Provider.GetServerVersion(), svFirebird2_5);
    s.Provider.SetServerVersion(svFirebird1_5);
    s.Provider.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
    EXPECT_EQ(s.Provider.GetServerVersion(), svFirebird1_5);
    const std::vector<std::string> sent = s.Db.Statements();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kVersionSQL), 1);
}

// With the server's version not read (a version the user or a stored
// setting chose), the first load keeps the version set and does not ask;
// a copy takes the setting along.
TEST(FBCatalog, AVersionSetStaysWhenItIsNotReadFromTheServer) {
    Session s;
    s.Db.LoadText(testsupport::ReadFile(std::string(TW_FIXTURES_DIR) + "/conversations/qbcatalog_firebird.conv"),
                  "recorded");
    s.Db.Open();
    EXPECT_TRUE(s.Provider.AutoCalcServerVersion);
    s.Provider.SetServerVersion(svFirebird1_5);
    s.Provider.AutoCalcServerVersion = false;
    s.Provider.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
    EXPECT_EQ(s.Provider.GetServerVersion(), svFirebird1_5);
    const std::vector<std::string> sent = s.Db.Statements();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kVersionSQL), 0);
    EXPECT_GT(s.Container->GetCount(), 0) << "the objects load as before";

    TvtFirebirdSyntaxProvider copy;
    copy.Assign(s.Provider);
    EXPECT_FALSE(copy.AutoCalcServerVersion);
    EXPECT_EQ(copy.GetServerVersion(), svFirebird1_5);
}

}  // namespace
