// The DB2 provider: its answers, and the column loader against recorded
// conversations through the ODBC metadata provider (the scripted connection
// refuses any text it was not given, so every query is checked byte for
// byte): names folded as DB2 stores them, apostrophes doubled, the current
// schema for a name without one, and the flags read from SYSCOLUMNS.

#include <gtest/gtest.h>

#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"

namespace {

// Turns the list into plain strings in list order, so one vector comparison checks the names,
// their order and their number together.
std::vector<std::string> Names(const TSQLQualifiedNamesList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetName(i)->GetText());
    return out;
}

TEST(DB2Provider, Answers) {
    TvtDB2SyntaxProvider p;
    EXPECT_EQ(p.GetDescription(), "IBM DB2");
    EXPECT_TRUE(p.SupportsNullsOrdering());
    std::vector<std::string> ops;
    p.GetSetOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"Union", "Union All", "Except", "Except All", "Intersect", "Intersect All"}));
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    // The same list goes into all three calls below. The expectations hold only if each call
    // replaces what the one before left: ten names, then two, then none.
    TSQLQualifiedNamesList list(&context);
    p.GetAggregateFunctions(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Avg", "Count", "Count_Big", "Grouping", "Max", "Min", "StdDev",
                                                     "Sum", "Var", "Variance"}));
    p.GetCountLikeAggregates(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Count", "Count_Big"}));
    p.GetExtraAggregates(list);
    EXPECT_EQ(list.GetCount(), 0);
    // An empty field list is written as *. The condition 0<>0 is never true, so such a query
    // describes its columns without returning rows.
    EXPECT_EQ(p.GetFieldsQuerySQL("", "T"), "select * from T a where 0<>0 fetch first row only");
    EXPECT_EQ(p.GetTableFieldsQuerySQL("a, b", "S.T"), "select a, b from S.T a where 0<>0 fetch first row only");
    EXPECT_EQ(p.GetProcedureCallText("P(1, 'a')"), "TABLE(P(1, 'a'))");
    // The mixed spellings also check that case plays no part in the lookup: "Graphic" and
    // "vargraphic" both count as types with a length.
    for (const char* shown : {"VARCHAR", "Graphic", "char", "CHARACTER", "vargraphic"}) EXPECT_FALSE(p.IsTypeWithoutLength(shown)) << shown;
    for (const char* sizeless : {"integer", "decimal", "clob", "timestamp"}) EXPECT_TRUE(p.IsTypeWithoutLength(sizeless)) << sizeless;
    EXPECT_TRUE(p.IsScaledNumericType("DECIMAL"));
}

TEST(DB2Provider, RegisteredForServerKindNine) {
    RegisterAllDialects();
    std::unique_ptr<TvtBaseSyntaxProvider> provider = CreateSyntaxProvider(TServerKind::DB2);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer and must not run
    // on null.
    ASSERT_TRUE(provider);
    EXPECT_STREQ(provider->GetClassName(), "TvtDB2SyntaxProvider");
    EXPECT_EQ(TvtDB2SyntaxProvider::ServerKind, static_cast<int>(TServerKind::DB2));
}

// ---- the column loader over recorded conversations

struct Conv {
    std::string Text;
    // The result block is appended as given, with no separator. It must end in a newline, as
    // kProbeRows does, or the next "@@ query" marker would run into its last row. Returning *this
    // lets a conversation be written as one chain.
    Conv& Query(const std::string& sql, const std::string& columnsAndRows) {
        Text += "@@ query\n" + sql + "\n" + columnsAndRows;
        return *this;
    }
    // The error text is the same whatever statement is passed. The server check uses it for a
    // query on SYSDUMMY1 as well, where only the failure counts.
    Conv& Fails(const std::string& sql) {
        Text += "@@ query\n" + sql + "\n@@ error 42704 -204 SYSCOLUMNS is an undefined name\n";
        return *this;
    }
};

// The condition lets no row through, so the answer carries no data: success or failure alone tells
// whether the catalog can be read.
const char* const kProbe = "select 1 as dummy_value from sysibm.syscolumns where 0<>0";
const char* const kProbeRows = "@@ columns\nDUMMY_VALUE\tint\n@@ rows\n";

// What SYSCOLUMNS answers: a key column (KEYSEQ 1), a nullable one, a
// generated-by-default one (D: still writable), a generated-always one (A),
// and a column of a user's type.
const char* const kColumns =
    "@@ columns\nCOLNO\tint\nNAME\tvarchar(128)\nCOLTYPE\tvarchar(300)\nLENGTH\tint\nSCALE\tint\n"
    "DEFAULT\tvarchar(254)\nNULLS\tchar(1)\nKEYSEQ\tint\nIDENTITY\tchar(1)\nGENERATED\tchar(1)\nREMARKS\tvarchar(254)\n"
    "@@ rows\n"
    "0\tID\tINTEGER\t4\t0\t\\N\tN\t1\tY\tD\tthe key\n"
    "1\tNAME\tVARCHAR\t20\t0\t'x'\tY\t\\N\tN\t \t\\N\n"
    "2\tTOTAL\tDECIMAL\t10\t2\t\\N\tN\t\\N\tN\tA\t\\N\n"
    "3\tMONEY\t\"SHOP\".\"EURO\"\t8\t0\t\\N\tY\t\\N\tN\t \t\\N\n";

// The two arguments are escaped differently. schemaTest is a whole SQL expression, either a
// literal with its quotes or the words current schema; table is only the inside of a literal,
// since the quotes are added here. Apostrophes in both must already be doubled by the caller.
std::string FieldsSQL(const std::string& schemaTest, const std::string& table) {
    // Stops right after rtrim(typeschema), so that each half of the union can add its own
    // comparison with 'SYSIBM'.
    const std::string where = " from sysibm.syscolumns where tbcreator = " + schemaTest + " and tbname = '" + table +
                              "' and hidden <> 'S' and rtrim(typeschema) ";
    // DEFAULT is a reserved word, so as a column name it has to stand in double quotes.
    const std::string rest = ", length, scale, \"DEFAULT\", nulls, keyseq, identity, generated, remarks";
    // The first half takes types from other schemas and builds a quoted two-part name such as
    // "SHOP"."EURO"; the second takes the built-in ones with the bare type name. The final order
    // by colno puts the columns of both halves back into table order.
    return "select colno, name, '\"' concat rtrim(typeschema) concat '\".\"' concat typename concat '\"' as coltype" +
           rest + where + "<> 'SYSIBM' union select colno, name, typename as coltype" + rest + where +
           "= 'SYSIBM' order by colno for fetch only";
}

// Everything one conversation needs. The member order matters: Metadata is built with the address
// of Db, so Db has to be declared before it and is destroyed after it.
struct Session {
    TScriptedConnection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    TvtDB2SyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    // The script is loaded before the connection opens, and the context has both providers before
    // the container is made on it.
    explicit Session(const Conv& conv) {
        Db.LoadText(conv.Text, "test");
        Db.Open();
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    // The container and its tables were created with a pointer to Context, so they go before it
    // does.
    ~Session() { Container.reset(); }
    // A name in quotes keeps its case; one without is folded.
    TvtMetadataTable* Table(const std::string& schema, bool schemaQuoted, const std::string& name, bool nameQuoted) {
        auto o = std::make_unique<TvtMetadataTable>(Container.get(), &Context);
        // An empty schema is left unset instead of becoming an empty identifier; this is the case
        // that must query the current schema.
        if (!schema.empty()) o->SetSchema(TastTokenIdentifier::CreateWith(&Context, schemaQuoted, schema).get());
        o->SetName(TastTokenIdentifier::CreateWith(&Context, nameQuoted, name).get());
        // Taken before the move, which leaves o null. The container owns the table from then on,
        // so the returned pointer is good only while the session lives.
        TvtMetadataTable* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
};

// Writes each field as one line: name, type, size and scale, then the markers pk, null and ro in
// that order, then the description in parentheses. A key column reads "ID INTEGER 4,0 pk (the
// key)".
std::vector<std::string> FieldLines(TvtMetadataObject& object) {
    std::vector<std::string> out;
    for (int i = 0; i < object.GetFields().GetCount(); ++i) {
        const TvtMetadataField& f = *object.GetFields().GetField(i);
        std::string line = f.GetName().GetUnquotedText() + " " + f.FieldTypeName + " " + std::to_string(f.Size) +
                           "," + std::to_string(f.Scale);
        if (f.PrimaryKey) line += " pk";
        if (f.Nullable) line += " null";
        if (f.ReadOnly) line += " ro";
        if (!f.LongDescription.empty()) line += " (" + f.LongDescription + ")";
        out.push_back(line);
    }
    return out;
}

// mytable finds MYTABLE's columns; "MyTable" keeps its case; a schema's
// apostrophe is doubled; a name without schema reads the current schema.
TEST(DB2ProviderCatalog, ColumnQueryAsDB2StoresTheNames) {
    // ID is generated too, but with D, so it has no ro; TOTAL has A and gets it. Only ID has a
    // KEYSEQ and a remark, hence the single pk and the single description.
    const std::vector<std::string> want{"ID INTEGER 4,0 pk (the key)", "NAME VARCHAR 20,0 null",
                                        "TOTAL DECIMAL 10,2 ro", "MONEY \"SHOP\".\"EURO\" 8,0 null"};
    struct Row {
        std::string Schema;
        bool SchemaQuoted;
        std::string Name;
        bool NameQuoted;
        // What the column query must contain for this row, after folding and with apostrophes
        // doubled.
        std::string SchemaTest, Table;
    };
    for (const Row& r : std::vector<Row>{{"shop", false, "mytable", false, "'SHOP'", "MYTABLE"},
                                         {"Shop", true, "MyTable", true, "'Shop'", "MyTable"},
                                         {"o'neil", true, "t''x", true, "'o''neil'", "t''''x"},
                                         {"", false, "mytable", false, "current schema", "MYTABLE"}}) {
        SCOPED_TRACE(r.Schema + "." + r.Name);
        // The script holds just the probe and this row's column query, so a wrongly folded or
        // escaped name produces a text the connection refuses.
        Session s(Conv().Query(kProbe, kProbeRows).Query(FieldsSQL(r.SchemaTest, r.Table), kColumns));
        TvtMetadataTable* t = s.Table(r.Schema, r.SchemaQuoted, r.Name, r.NameQuoted);
        s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
        EXPECT_EQ(FieldLines(*t), want);
        EXPECT_EQ(s.Db.Statements().back(), FieldsSQL(r.SchemaTest, r.Table));
    }
}

// Without SYSCOLUMNS (Derby, or no right to read it) nothing is loaded and
// nothing else is asked.
TEST(DB2ProviderCatalog, NoColumnsWhereTheCatalogCannotBeRead) {
    Session s(Conv().Fails(kProbe));
    TvtMetadataTable* t = s.Table("S", false, "T", false);
    s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
    EXPECT_EQ(t->GetFields().GetCount(), 0);
    // One statement, the probe: after its failure the column query must not be sent.
    EXPECT_EQ(s.Db.Statements().size(), 1u);
}

// The same statement decides both connected cases: 2 when it is answered, 0 when it fails. Each
// case has its own block and session, because the script differs.
TEST(DB2ProviderCatalog, ServerCheck) {
    {
        Session s(Conv().Query("select USER as USER_NAME from SYSIBM.SYSDUMMY1",
                               "@@ columns\nUSER_NAME\tvarchar(128)\n@@ rows\nDB2INST1\n"));
        EXPECT_EQ(s.Dialect.IsSupportConnectedServer(&s.Metadata), 2);
    }
    {
        Session s(Conv().Fails("select USER as USER_NAME from SYSIBM.SYSDUMMY1"));
        EXPECT_EQ(s.Dialect.IsSupportConnectedServer(&s.Metadata), 0);
    }
    // Not connected: the base's answer, "cannot tell".
    EXPECT_EQ(TvtDB2SyntaxProvider().IsSupportConnectedServer(nullptr), 3);
}

}  // namespace
