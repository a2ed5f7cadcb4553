// The Oracle dialect's field query against recorded conversations: the
// scripted connection refuses any text it was not given, so the three probes
// and the query are checked byte for byte. The expected query is written
// here piece by piece, apart from the code that builds it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/RecordedCatalog.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"

namespace {

// O and N arrive in literal form (apostrophes doubled).
std::string FieldsText(const std::string& O, const std::string& N) {
    const std::vector<std::string> pieces{
        "SELECT C.COLUMN_NAME, C.DATA_TYPE, C.CHAR_LENGTH, C.DATA_PRECISION, C.DATA_SCALE, C.NULLABLE, "
        "C.DATA_DEFAULT, SUB.COLUMN_POSITION PK, COM.COMMENTS COMMENTS FROM ALL_TAB_COLUMNS C, ( SELECT "
        "COLUMN_NAME,COLUMN_POSITION FROM ALL_IND_COLUMNS WHERE (INDEX_OWNER,INDEX_NAME) = (SELECT "
        "OWNER,INDEX_NAME FROM ALL_CONSTRAINTS WHERE OWNER = '",
        O, "' AND ", "TABLE_NAME = '", N, "' ", "AND CONSTRAINT_TYPE = 'P')) SUB, ",
        "( SELECT COLUMN_NAME, COMMENTS FROM ALL_COL_COMMENTS ", "WHERE OWNER='", O, "' AND ", "TABLE_NAME='", N,
        "') COM ", "WHERE C.COLUMN_NAME = SUB.COLUMN_NAME(+) ", "AND C.COLUMN_NAME = COM.COLUMN_NAME(+) ",
        "AND C.OWNER = '", O, "' ", "AND C.TABLE_NAME = '", N, "' ", "ORDER BY SUB.COLUMN_POSITION,COLUMN_ID"};
    std::string out;
    for (const std::string& s : pieces) out += s;
    return out;
}

const char* const kViews[] = {"ALL_TAB_COLUMNS", "ALL_IND_COLUMNS", "ALL_CONSTRAINTS"};

// The key column first, then the others by column number, as the query orders them.
const char* const kFieldRows =
    "@@ columns\nCOLUMN_NAME\tvarchar(30)\nDATA_TYPE\tvarchar(106)\nCHAR_LENGTH\tint\nDATA_PRECISION\tint\n"
    "DATA_SCALE\tint\nNULLABLE\tvarchar(1)\nDATA_DEFAULT\tvarchar(4000)\nPK\tint\nCOMMENTS\tvarchar(4000)\n@@ rows\n"
    "ID\tNUMBER\t0\t10\t2\tN\t\\N\t1\tThe key\n"
    "NAME\tVARCHAR2\t40\t\\N\t\\N\tY\t'none'\t\\N\t\\N\n";

using Conv = TvtConversation;

struct Session {
    TScriptedConnection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    TvtOracleSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    explicit Session(const Conv& conv) {
        Db.LoadText(conv.Text, "test");
        Db.Open();
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~Session() { Container.reset(); }

    // A table named as the catalog or the user writes it: a quoted name
    // keeps its case.
    TvtMetadataTable* Table(const std::string& schema, const std::string& name) {
        auto o = std::make_unique<TvtMetadataTable>(Container.get(), &Context);
        if (!schema.empty()) o->SetSchema(TastTokenIdentifier::CreateFromText(&Context, schema).get());
        o->SetName(TastTokenIdentifier::CreateFromText(&Context, name).get());
        TvtMetadataTable* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
};

std::vector<std::string> Expected(const std::string& owner, const std::string& name) {
    std::vector<std::string> out;
    for (const char* v : kViews) out.push_back(SelectProbe(v));
    out.push_back(FieldsText(owner, name));
    return out;
}

// Owner and name go into the literals as the catalog stores them: a quoted
// name without its quotes, an object without owner under PUBLIC, every
// apostrophe doubled.
TEST(ORACLECatalog, FieldQueryByteForByte) {
    const struct {
        const char *Schema, *Name, *Owner, *Literal;
    } rows[] = {
        {"HR", "Emp", "HR", "Emp"},
        {"\"Hr\"", "\"Emp\"", "Hr", "Emp"},
        {"", "EMP", "PUBLIC", "EMP"},
        {"\"it's\"", "\"O'Brien\"", "it''s", "O''Brien"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Schema) + "." + row.Name);
        Conv c;
        for (const char* v : kViews) c.Selectable(v);
        c.Query(FieldsText(row.Owner, row.Literal), kFieldRows);
        Session s(c);
        TvtMetadataTable* t = s.Table(row.Schema, row.Name);
        s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
        EXPECT_EQ(s.Db.Statements(), Expected(row.Owner, row.Literal));
        EXPECT_EQ(FieldLines(*t), (std::vector<std::string>{"ID NUMBER 0 10 pk", "NAME VARCHAR2 40 0 null"}));
        const TvtMetadataFieldsList& fields = t->GetFields();
        EXPECT_EQ(fields.GetField(0)->ShortDescription, "The key");
        EXPECT_EQ(fields.GetField(0)->Scale, 2);
    }
}

// A catalog view the user cannot read: the later probes and the query are
// not sent, the field list stays as it was.
TEST(ORACLECatalog, AnUnreadableViewLeavesTheFields) {
    for (int refused = 0; refused < 3; ++refused) {
        SCOPED_TRACE(kViews[refused]);
        Conv c;
        std::vector<std::string> sent;
        for (int i = 0; i <= refused; ++i) {
            c.Selectable(kViews[i], i < refused);
            sent.push_back(SelectProbe(kViews[i]));
        }
        Session s(c);
        TvtMetadataTable* t = s.Table("HR", "EMP");
        s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
        EXPECT_EQ(s.Db.Statements(), sent);
        EXPECT_EQ(t->GetFields().GetCount(), 0);
    }
}

// The server check: Oracle's version view names the product.
TEST(ORACLECatalog, ServerCheck) {
    const std::string version = "select * from sys.V_$VERSION at where RowNum<2";
    const struct {
        std::string Conversation;
        int Answer;
    } rows[] = {
        {Conv().Query(version, "@@ columns\nBANNER\tvarchar(80)\n@@ rows\nOracle Database 11g Release 11.2.0.1.0\n")
             .Text,
         2},
        {Conv().Query(version, "@@ columns\nBANNER\tvarchar(80)\n@@ rows\nSomething else\n").Text, 1},
        {Conv().Fails(version).Text, 0},
    };
    TvtOracleSyntaxProvider p;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Answer);
        TScriptedConnection db;
        db.LoadText(row.Conversation, "test");
        db.Open();
        TvtOdbcMetadataProvider metadata(&db);
        EXPECT_EQ(p.IsSupportConnectedServer(&metadata), row.Answer);
    }
    TvtOdbcMetadataProvider noSql(nullptr);
    EXPECT_EQ(p.IsSupportConnectedServer(&noSql), 3);
}

}  // namespace
