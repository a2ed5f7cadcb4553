// The InterBase provider's answers, and its catalog operations replayed from
// the conversation recorded from an embedded Firebird 3
// (tests/fixtures/conversations/record_firebird_catalog.py) through the
// scripted connection, which refuses any text it was not given: every probe
// and query is checked byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IBCatalogKit.h"
#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/RecordedCatalog.h"
#include "querybuilder/dialects/interbase/vtIBNodes.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"
#include "support/TestSupport.h"

namespace {

TEST(IBProvider, Answers) {
    TvtIBSyntaxProvider p;
    EXPECT_STREQ(p.GetClassName(), "TvtIBSyntaxProvider");
    EXPECT_EQ(p.GetDescription(), "Interbase");
    EXPECT_EQ(p.GetIdentCaseSens(), icsSensitiveUpperCase);
    EXPECT_FALSE(p.GetDenyIntoClause());
    EXPECT_EQ(p.GetOpeningQuote(), "\"");
    std::vector<std::string> ops;
    p.GetComparisonOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"=", "<", ">", "<=", ">=", "!<", "!>", "<>", "!="}));
    // Unions are supported at the top level only, as the true answer after this loop shows beside
    // the false ones for brackets and subqueries.
    for (bool answer : {p.SupportsCrossJoin(), p.SupportsUnionBrackets(), p.SupportsDerivedTables(),
                        p.SupportsUnionsInSubQueries(), p.SupportsUnionBracketsInSubQueries(),
                        p.SupportsDerivedTablesInSubQueries(), p.SupportsDatabases(), p.SupportsSchemas(),
                        p.WritesEmptyFunctionArguments(), p.RequiresInnerKeyword(), p.SupportsNullsOrdering(),
                        p.BracketsJoinGroups()})
        EXPECT_FALSE(answer);
    EXPECT_TRUE(p.SupportsUnions());
    // The condition 0<>0 is false for every row, so the query yields the columns without any data.
    // An empty field list turns into *.
    EXPECT_EQ(p.GetFieldsQuerySQL("", "EMP"), "select * from EMP a where 0<>0");
    EXPECT_EQ(p.GetFieldsQuerySQL("a, b", "EMP"), "select a, b from EMP a where 0<>0");
    // Classes are compared by address, so this asks for the very class object and not one of the
    // same name. Select statements and subquery select expressions have InterBase extenders;
    // TSQLSubSelectStatement has none and gives null.
    EXPECT_EQ(p.FindExtenderClass(TSQLSelectStatement::StaticClass(), true),
              &TIBSQLSelectStatementExtender::StaticClass());
    EXPECT_EQ(p.FindExtenderClass(TSQLSubQuerySelectExpression::StaticClass(), true),
              &TIBSQLSubQuerySelectExpressionExtender::StaticClass());
    EXPECT_EQ(p.FindExtenderClass(TSQLSubSelectStatement::StaticClass(), true), nullptr);
    // Case does not matter, and the spellings of several words count as well. A length already
    // written changes the answer: bare VARCHAR is false here, varchar(20) is true below.
    for (const char* t : {"VARCHAR", "National Character", "char", "nchar", "char varying", "CHARACTER VARYING"})
        EXPECT_FALSE(p.IsTypeWithoutLength(t)) << t;
    for (const char* t : {"integer", "blob", "varchar(20)", "numeric"}) EXPECT_TRUE(p.IsTypeWithoutLength(t)) << t;
}

using Conv = TvtConversation;
using Session = TIBFamilySession<TScriptedConnection, TvtIBSyntaxProvider>;

std::string Recorded() { return testsupport::ReadFile(std::string(TW_FIXTURES_DIR) + "/conversations/qbcatalog_firebird.conv"); }

// The expected probes come from the provider's own table list, in its order, so a table added
// there is expected here without an edit; the field query below is instead spelled out by hand.
std::vector<std::string> Probes() {
    std::vector<std::string> out;
    for (const char* t : TvtIBSyntaxProvider::FieldQueryTables) out.push_back(SelectProbe(t));
    return out;
}

// The field query, written here piece by piece apart from the code.
std::string FieldsText(const std::string& literal) {
    // The literal goes between the quotes as it stands, so the caller must double any quote in it,
    // O'Brien arriving as O''Brien. The left joins keep a field that belongs to no primary key,
    // with field_pk null, while a key's first column has position 0; null and 0 must therefore be
    // told apart.
    return std::string("Select r.RDB$FIELD_NAME As field_name, tn.RDB$TYPE_NAME As field_type, ") +
           "f.RDB$FIELD_LENGTH As field_length, f.RDB$FIELD_PRECISION As field_precision, " +
           "f.RDB$FIELD_SCALE As field_scale, r.RDB$NULL_FLAG As field_not_null_constraint, " +
           "r.RDB$DEFAULT_VALUE As field_default_value, iseg.RDB$FIELD_POSITION As field_pk, " +
           "r.RDB$DESCRIPTION As field_description From RDB$RELATION_FIELDS r " +
           "Left Join RDB$FIELDS f On r.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME " +
           "Left Join RDB$RELATION_CONSTRAINTS c On r.RDB$RELATION_NAME = c.RDB$RELATION_NAME " +
           "And c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' " +
           "Left Join RDB$INDICES i On i.RDB$INDEX_NAME = c.RDB$INDEX_NAME " +
           "Left Join RDB$INDEX_SEGMENTS iseg On iseg.RDB$INDEX_NAME = i.RDB$INDEX_NAME " +
           "And r.RDB$FIELD_NAME = iseg.RDB$FIELD_NAME " +
           "Inner Join RDB$TYPES tn On tn.RDB$TYPE = f.RDB$FIELD_TYPE And tn.RDB$FIELD_NAME = 'RDB$FIELD_TYPE' " +
           "Where r.RDB$RELATION_NAME = '" + literal + "' Order By r.RDB$FIELD_POSITION";
}

// Names, types (trimmed), sizes, precisions, nullability, key columns (the
// key's first column at position 0 too) and descriptions.
TEST(IBCatalog, FieldsOfTheRecordedTables) {
    const struct {
        const char* Name;
        const char* Literal;
        std::vector<std::string> Fields;
    } rows[] = {
        {"CUSTOMERS", "CUSTOMERS", {"ID LONG 4 0 pk", "NAME VARYING 40 0 null"}},
        {"PARENT", "PARENT", {"C LONG 4 0 pk", "B LONG 4 0 pk", "A LONG 4 0 pk"}},
        {"BIG_ORDERS", "BIG_ORDERS", {"ID LONG 4 0 null", "CUSTOMER_ID LONG 4 0 null"}},
        {"O'Brien", "O''Brien",
         {"ID LONG 4 0 pk", "NAME VARYING 40 0 null 'the name'", "Note TEXT 5 0", "PRICE LONG 4 9 null"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // A new session for each row, so that Statements holds only this table's texts.
        Session s;
        s.Db.LoadText(Recorded(), "recorded");
        s.Db.Open();
        TvtMetadataTable* t = s.AddTable(row.Name);
        s.Provider.LoadFieldsFromCatalog(s.Context, *t);
        std::vector<std::string> sent = Probes();
        sent.push_back(FieldsText(row.Literal));
        // The whole list is compared: the probes first, then a single field query. One statement
        // more, fewer or out of order fails.
        EXPECT_EQ(s.Db.Statements(), sent);
        EXPECT_EQ(FieldLines(*t), row.Fields);
    }
}

// One system table refused: nothing more is sent and nothing is loaded.
TEST(IBCatalog, AFailingProbeLoadsNothing) {
    // FieldQueryTables must have at least six entries, as refused runs from 0 to 5 and indexes it.
    for (int refused = 0; refused < 6; ++refused) {
        SCOPED_TRACE(TvtIBSyntaxProvider::FieldQueryTables[refused]);
        Conv c;
        // With refused at 2, tables 0 and 1 answer, table 2 fails, and nothing is scripted after
        // it; three probes are then expected, the refused one included.
        for (int i = 0; i <= refused; ++i) c.Selectable(TvtIBSyntaxProvider::FieldQueryTables[i], i != refused);
        Session s;
        s.Db.LoadText(c.Text, "probes");
        s.Db.Open();
        TvtMetadataTable* t = s.AddTable("CUSTOMERS");
        s.Provider.LoadFieldsFromCatalog(s.Context, *t);
        const std::vector<std::string> probes = Probes();
        EXPECT_EQ(s.Db.Statements(), std::vector<std::string>(probes.begin(), probes.begin() + refused + 1));
        EXPECT_EQ(t->GetFields().GetCount(), 0);
    }
}

// The server check and the objects and relations of the RDB$ tables.
TEST(IBCatalog, ServerCheckObjectsAndRelations) {
    Session s;
    s.Db.LoadText(Recorded(), "recorded");
    s.Db.Open();
    EXPECT_EQ(s.Provider.IsSupportConnectedServer(&s.Metadata), 2);
    s.Provider.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
    for (const char* name : {"CUSTOMERS", "BIG_ORDERS", "O'Brien", "ORDER_COUNT"}) {
        // Only presence is checked: the order of the objects, and any others loaded beside them,
        // do not matter here.
        bool found = false;
        for (int i = 0; i < s.Container->GetCount(); ++i)
            found = found || s.Container->GetObject(i)->GetName().GetText() == name;
        EXPECT_TRUE(found) << name;
    }
    s.Provider.LoadMetadataRelations(s.Context, *s.Container, nullptr, nullptr);
    // The same session has already sent the server check and the object queries, so the relations
    // query is looked for at the end of the list.
    EXPECT_EQ(s.Db.Statements().back(), InterbaseRelationsSQL());

    // A separate session, as the recorded script above lets the check succeed. Here its query of
    // rdb$relations fails and the answer drops from 2 to 0.
    Session refused;
    refused.Db.LoadText(Conv().Fails("select * from rdb$relations").Text, "refused");
    refused.Db.Open();
    EXPECT_EQ(refused.Provider.IsSupportConnectedServer(&refused.Metadata), 0);
}

}  // namespace
