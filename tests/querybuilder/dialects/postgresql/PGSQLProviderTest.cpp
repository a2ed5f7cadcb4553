// The PostgreSQL provider: its answers, copies, the comparison operators a
// parser takes when it is made, names the server reserves written in quotes,
// the literals sent to the catalog, and the column loader over recorded
// conversations (the scripted connection refuses any text it was not given,
// so every query is checked byte for byte).

#include <gtest/gtest.h>

#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/RecordedCatalog.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

namespace {

const std::vector<std::string> kComparisons{"=",   ">",    "<",  ">=", "<=", "<>", "!=", "~~",
                                            "~~*", "!~~", "!~~*", "~",  "~*", "!~", "!~*"};

TEST(PGSQLProvider, Answers) {
    TvtPGSQLSyntaxProvider p;
    EXPECT_EQ(p.GetIdentCaseSens(), icsSensitiveLowerCase);
    EXPECT_FALSE(p.GetDenyIntoClause());
    EXPECT_EQ(p.ComparisonOperators, kComparisons);
    std::vector<std::string> list;
    p.GetComparisonOperators(list);
    EXPECT_EQ(list, kComparisons);
    EXPECT_TRUE(p.SupportsNullsOrdering());
    EXPECT_TRUE(p.RequiresAsInExpressionAlias());
    EXPECT_TRUE(p.AllowsPredicateColumns());
    EXPECT_EQ(p.GetFieldsQuerySQL("", "s.t"), "select * from s.t a where 0<>0 limit 1");
    EXPECT_EQ(p.GetFieldsQuerySQL("a, b", "t"), "select a, b from t a where 0<>0 limit 1");
    EXPECT_FALSE(p.IsTypeWithoutLength("VARCHAR"));
    EXPECT_FALSE(p.IsTypeWithoutLength("bit varying"));
    EXPECT_TRUE(p.IsTypeWithoutLength("text"));
    EXPECT_TRUE(p.IsTypeWithoutLength("numeric"));

    auto registered = CreateSyntaxProvider(TServerKind::PostgreSQL);
    ASSERT_TRUE(registered);
    EXPECT_STREQ(registered->GetClassName(), "TvtPGSQLSyntaxProvider");
    EXPECT_EQ(TvtPGSQLSyntaxProvider::ServerKind, static_cast<int>(TServerKind::PostgreSQL));
}

// From another PostgreSQL provider the operators come too; from another
// dialect only what every provider has.
TEST(PGSQLProvider, Assign) {
    TvtPGSQLSyntaxProvider source;
    source.ComparisonOperators = {"=", "==="};
    source.SetDenyIntoClause(true);
    TvtPGSQLSyntaxProvider target;
    target.Assign(source);
    EXPECT_EQ(target.ComparisonOperators, source.ComparisonOperators);
    EXPECT_TRUE(target.GetDenyIntoClause());

    TvtMSSQLSyntaxProvider other;
    TvtPGSQLSyntaxProvider fresh;
    fresh.Assign(other);
    EXPECT_EQ(fresh.ComparisonOperators, kComparisons);
}

// A parser takes the list when it is made: an operator added later is a
// comparison (never an operand's prefix) from the next parse on.
TEST(PGSQLProvider, ComparisonOperatorsReachTheNextParse) {
    TvtPGSQLSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    const auto criterion = [&](const std::string& text) {
        std::unique_ptr<TastNode> tree = context.ParseConditionExpression(text, false, 0);
        if (!tree) return std::string("refused");
        return TreeShape(*tree);
    };
    EXPECT_EQ(criterion("@@ 'x'"), "OperatorPrefix(Constant('x') @@)");
    p.ComparisonOperators.push_back("@@");
    EXPECT_EQ(criterion("@@ 'x'"), "OperatorBinary(@@ Constant('x'))");
}

TEST(PGSQLProvider, NamesTheServerReservesAreQuoted) {
    TvtPGSQLSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    for (const char* bare : {"a", "name", "count", "type", "data"})
        EXPECT_TRUE(context.IsPlainIdentifier(bare)) << bare;
    for (const char* quoted : {"select", "Order", "limit", "date", "a b"})
        EXPECT_FALSE(context.IsPlainIdentifier(quoted)) << quoted;
    // USER reads as a name here but the server reads it as current_user: a
    // quoted one stays quoted, a plain one plain.
    EXPECT_EQ(BuildNodeSQL(*context.ParseExpression("\"order\" + \"Name\" + name + \"user\" + user"),
                           context.SQLBuilderServer()),
              "\"order\" + \"Name\" + name + \"user\" + user");
}

// The server reads these alike with standard_conforming_strings on or off.
TEST(PGSQLProvider, CatalogLiterals) {
    EXPECT_EQ(TvtPGSQLSyntaxProvider::StringLiteral("t"), "E't'");
    EXPECT_EQ(TvtPGSQLSyntaxProvider::StringLiteral("it's"), "E'it''s'");
    EXPECT_EQ(TvtPGSQLSyntaxProvider::StringLiteral("a\\' or 1=1 --"), "E'a\\\\'' or 1=1 --'");
    EXPECT_EQ(TvtPGSQLSyntaxProvider::StringLiteral(""), "E''");
}

// ---- the column loader over recorded conversations

struct Session {
    TScriptedConnection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    TvtPGSQLSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    explicit Session(const TvtConversation& conv) {
        Db.LoadText(conv.Text, "test");
        Db.Open();
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~Session() { Container.reset(); }
    TvtMetadataTable* Table(const std::string& schema, const std::string& name, bool quoted) {
        auto o = std::make_unique<TvtMetadataTable>(Container.get(), &Context);
        if (!schema.empty()) o->SetSchema(TastTokenIdentifier::CreateWith(&Context, false, schema).get());
        o->SetName(TastTokenIdentifier::CreateWith(&Context, quoted, name).get());
        TvtMetadataTable* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
};

TvtConversation CatalogReadable() {
    TvtConversation c;
    for (const char* t : {"pg_attribute", "pg_type", "pg_namespace", "pg_class", "pg_attrdef", "pg_description"})
        c.Selectable(t);
    return c;
}

// The rows as the driver hands them: the flags as t/f, true/false or 1/0.
std::string Rows(const char* yes, const char* no) {
    const std::string columns =
        "@@ columns\nrelname\tvarchar(64)\nnspname\tvarchar(64)\nattname\tvarchar(64)\ntypname\tvarchar(64)\n"
        "size\tint\nnumprecision\tint\nnumscale\tint\nnullable\tvarchar(5)\ndefval\tvarchar(64)\n"
        "isfk\tvarchar(5)\nispk\tvarchar(5)\ndescription\tvarchar(64)\n@@ rows\n";
    const std::string t = yes, f = no;
    return columns + "mytable\tpublic\tid\tinteger\t0\t0\t0\t" + f + "\t\\N\t" + f + "\t" + t + "\t\\N\n" +
           "mytable\tpublic\tcode\tcharacter\t5\t0\t0\t" + t + "\t\\N\t" + f + "\t" + f + "\tthe code\n" +
           "mytable\tpublic\tamount\tnumeric\t0\t10\t2\t" + t + "\t0\t" + f + "\t" + f + "\t\\N\n";
}

TEST(PGSQLProviderCatalog, FlagsInEachSpellingTheDriverGives) {
    const std::vector<std::string> want{"id integer 0 0 pk", "code character 5 0 null", "amount numeric 0 10 null"};
    for (const auto& [yes, no] : {std::pair{"t", "f"}, {"true", "false"}, {"1", "0"}}) {
        SCOPED_TRACE(yes);
        Session s(CatalogReadable().Query(TvtPGSQLSyntaxProvider::FieldsSQL("", "mytable"), Rows(yes, no)));
        TvtMetadataTable* t = s.Table("", "MyTable", false);
        s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
        EXPECT_EQ(FieldLines(*t), want);
    }
}

// Names as the catalog holds them: typed without quotes folded to lower case,
// quoted ones as written, an apostrophe and a backslash doubled in E'...'.
TEST(PGSQLProviderCatalog, NamesSentAsTheCatalogHoldsThem) {
    const std::string sql = TvtPGSQLSyntaxProvider::FieldsSQL("sales", "It's\\Here");
    EXPECT_NE(sql.find("cl.relname = E'It''s\\\\Here' and na.nspname = E'sales'"), std::string::npos) << sql;
    Session s(CatalogReadable().Query(sql, Rows("t", "f")));
    TvtMetadataTable* t = s.Table("SALES", "It's\\Here", true);
    s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
    EXPECT_EQ(t->GetFields().GetCount(), 3);

    // Without a schema: the first schema of the search path that holds it.
    EXPECT_NE(TvtPGSQLSyntaxProvider::FieldsSQL("", "mytable").find("c.relname = E'mytable' and n.nspname = any "
                                                                   "(current_schemas(true))"),
              std::string::npos);
}

// Without the catalog tables (no connection, or no right to read them)
// nothing is loaded and nothing raised.
TEST(PGSQLProviderCatalog, NothingLoadedWithoutTheCatalog) {
    Session s(TvtConversation().Selectable("pg_attribute", false));
    TvtMetadataTable* t = s.Table("", "mytable", false);
    EXPECT_NO_THROW(s.Dialect.LoadFieldsFromCatalog(s.Context, *t));
    EXPECT_EQ(t->GetFields().GetCount(), 0);
}

}  // namespace
