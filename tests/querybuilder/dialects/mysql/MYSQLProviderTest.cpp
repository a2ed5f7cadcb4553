// The MySQL provider: its answers, the version number and its text with the
// capability gates it sets, the ANSI-quotes setting, copies, and the catalog
// operations against recorded conversations (the scripted connection refuses
// any text it was not given, so every query is checked byte for byte).

#include <gtest/gtest.h>

#include "MYSQLTestKit.h"
#include "platform/db/ScriptedConnection.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBEventMetaProvider.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/mysql/MYSQLANSIScan.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

namespace {

using mysqltestkit::FieldLines;

std::vector<std::string> Names(const TSQLQualifiedNamesList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetName(i)->GetText());
    return out;
}

// Counts the provider's change notifications in `counter`.
void CountNotifications(TvtMYSQLSyntaxProvider& p, int& counter) {
    // The handler is a plain function plus a data pointer, so the counter travels by address: the
    // caller's int has to stay alive as long as the provider can still notify.
    p.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &counter});
}

TEST(MYSQLProvider, Answers) {
    TvtMYSQLSyntaxProvider p;
    EXPECT_EQ(p.GetIdentCaseSens(), icsNonSensitive);
    EXPECT_TRUE(p.AutoCalcServerVersion);
    EXPECT_FALSE(p.GetAnsiQuotes());
    EXPECT_FALSE(p.TryToSelectLinksViaDriver);
    EXPECT_FALSE(p.GetDenyIntoClause());
    EXPECT_EQ(p.GetDescription(), "MySQL");
    EXPECT_EQ(p.GetOpeningQuote(), "`");
    EXPECT_EQ(p.GetClosingQuote(), "`");

    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    TSQLQualifiedNamesList list(&context);
    // The same list goes into four calls in a row and each check expects just that call's names,
    // so each call has to replace what the previous one left instead of appending to it.
    p.GetCountLikeAggregates(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Count"}));
    p.GetExtraAggregates(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Bit_And", "Bit_Or", "Bit_XOr", "Std", "StdDev", "StdDev_Pop",
                                                     "StdDev_Samp", "Var_Pop", "Var_Samp", "Variance"}));
    p.GetAggregateFunctions(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Avg", "Count", "Max", "Min", "Sum"}));
    p.GetBuiltinFunctions(list);
    // An ASSERT, because reading index 155 below is valid only when all 156 names are there.
    ASSERT_EQ(list.GetCount(), 156);
    EXPECT_EQ(list.GetName(0)->GetText(), "If");
    EXPECT_EQ(list.GetName(155)->GetText(), "Version");
    std::vector<std::string> ops;
    p.GetComparisonOperators(ops);
    EXPECT_EQ(ops, (std::vector<std::string>{"=", "<=>", "<", "<=", ">", ">=", "<>", "!="}));

    const struct {
        const char* Name;
        bool Answer, Want;
    } capabilities[] = {
        {"AllowsPredicateColumns", p.AllowsPredicateColumns(), true},
        {"SupportsUnionBrackets", p.SupportsUnionBrackets(), false},
        {"SupportsUnionBracketsInSubQueries", p.SupportsUnionBracketsInSubQueries(), false},
        {"SupportsDatabases", p.SupportsDatabases(), true},
        {"SupportsSchemas", p.SupportsSchemas(), false},
        {"SupportsCrossJoin", p.SupportsCrossJoin(), true},
        {"RequiresInnerKeyword", p.RequiresInnerKeyword(), false},
    };
    for (const auto& c : capabilities) EXPECT_EQ(c.Answer, c.Want) << c.Name;
    // The condition 0<>0 and limit 0 make the query return column descriptions and no rows; an
    // empty column list, as in the next call, turns into *. The table text goes in as given, so a
    // caller quotes it beforehand.
    EXPECT_EQ(p.GetFieldsQuerySQL("a, b", "t"), "select a, b from t a where 0<>0 limit 0");
    EXPECT_EQ(p.GetFieldsQuerySQL("", "`db`.`t`"), "select * from `db`.`t` a where 0<>0 limit 0");
    for (const char* sized : {"char", "VarChar", "binary", "varbinary"}) EXPECT_FALSE(p.IsTypeWithoutLength(sized));
    for (const char* plain : {"int", "text", "nchar", "decimal"}) EXPECT_TRUE(p.IsTypeWithoutLength(plain));
}

// The version gates unions and derived tables; its text formats and parses
// back to the same number.
TEST(MYSQLProvider, ServerVersion) {
    TvtMYSQLSyntaxProvider p;
    EXPECT_EQ(p.GetServerVersionNumber(), 50200);
    EXPECT_EQ(p.GetServerVersion(), "5.02");
    // The number is major * 10000 + minor * 100 + patch, where a single digit after a dot counts
    // as tens: 4.1 is 4, 10, 00 and gives 41000, while 4.01 is 4, 01, 00 and gives 40100. In the
    // same way 5.0.9 gives 50090, and 5.0.1 and 5.0.10 both give 50010. Text after the last
    // digits, as in -MariaDB, is left out.
    const struct {
        const char* Text;
        int Number;
        bool Unions, Derived, DerivedInSubQueries;
    } versions[] = {
        {"5.02", 50200, true, true, true},       {"4.0.18", 40018, true, false, false},
        {"4.1", 41000, true, true, true},        {"4.01", 40100, true, false, true},
        {"3.23.58", 32358, false, false, false}, {"5.0.9", 50090, true, true, true},
        {"5.0.10", 50010, true, true, true},     {"5.0.1", 50010, true, true, true},
        {"10.11.19-MariaDB", 101119, true, true, true},
    };
    for (const auto& v : versions) {
        SCOPED_TRACE(v.Text);
        p.SetServerVersion(v.Text);
        EXPECT_EQ(p.GetServerVersionNumber(), v.Number);
        EXPECT_EQ(p.SupportsUnions(), v.Unions);
        EXPECT_EQ(p.SupportsUnionsInSubQueries(), v.Unions);
        // The row 4.01 keeps the two derived-table gates apart: 40100 is enough inside a sub-query
        // but not for the general gate, 40018 is enough for neither and 41000 for both.
        EXPECT_EQ(p.SupportsDerivedTables(), v.Derived);
        EXPECT_EQ(p.SupportsDerivedTablesInSubQueries(), v.DerivedInSubQueries);
    }
    // Formatting undoes the padding: 51070 splits into 5, 10 and 70 and loses the trailing zeros
    // to give 5.1.7, while the 02 of 50200 keeps its leading zero and a patch of 00 is left off.
    // The text 5.0.10 can't come out, since 50010 is written as 5.0.1.
    const std::pair<int, const char*> texts[] = {{50200, "5.02"},   {51070, "5.1.7"},  {50000, "5.0"},
                                                 {41000, "4.1"},    {40100, "4.01"},   {50051, "5.0.51"},
                                                 {50010, "5.0.1"},  {32358, "3.23.58"}, {101119, "10.11.19"}};
    for (const auto& [number, text] : texts) {
        EXPECT_EQ(TvtMYSQLSyntaxProvider::FormatMySQLVersion(number), text);
        p.SetServerVersion(text);
        EXPECT_EQ(p.GetServerVersionNumber(), number) << text;
    }
    // A text without digits is refused and changes nothing.
    p.SetServerVersion("4.1");
    for (const std::string bad : {"", "beta"}) {
        try {
            p.SetServerVersion(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), bad + " is invalid version value");
        }
        EXPECT_EQ(p.GetServerVersionNumber(), 41000);
    }
}

// The version, the ANSI-quotes setting and the identifier case notify every
// context when they change, and only then.
TEST(MYSQLProvider, SettingsNotifyOnChange) {
    TvtMYSQLSyntaxProvider p;
    int notified = 0;
    CountNotifications(p, notified);
    p.SetServerVersion("5.1.7");
    p.SetServerVersion("5.1.7");
    // Two equal calls, one notification: the first moves the number from 50200 to 51070 and the
    // second finds it already there.
    EXPECT_EQ(notified, 1);
    // 51070 is what 5.1.7 parses to, so setting by number and setting by text meet in the same
    // stored value and this is no change.
    p.SetServerVersionNumber(51070);
    EXPECT_EQ(notified, 1);
    p.SetAnsiQuotes(true);
    p.SetAnsiQuotes(true);
    EXPECT_EQ(notified, 2);
    p.SetAnsiQuotes(false);
    EXPECT_EQ(notified, 3);
}

// The scanner follows AnsiQuotes at the next parse, also in a context that
// keeps its scanner; names are written with backquotes either way.
TEST(MYSQLProvider, AnsiQuotesChoosesTheScanner) {
    TvtMYSQLSyntaxProvider p;
    EXPECT_FALSE(dynamic_cast<MYSQLANSIScanner*>(p.CreateScanner().get()));
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    // This parse has to come before the switch: it puts the context's scanner to work under the
    // old setting, where the text is a string constant, so that the same text parsed later proves
    // the change reaches a context already in use.
    EXPECT_TRUE(dynamic_cast<TSQLExpressionConstant*>(context.ParseExpression("\"a b\"").get()));
    EXPECT_TRUE(context.IsPlainIdentifier("a"));
    p.SetAnsiQuotes(true);
    EXPECT_TRUE(dynamic_cast<MYSQLANSIScanner*>(p.CreateScanner().get()));
    auto column = context.ParseExpression("\"a b\"");
    ASSERT_TRUE(dynamic_cast<TSQLExpressionColumn*>(column.get()));
    EXPECT_EQ(BuildNodeSQL(*column, context.SQLBuilderServer()), "`a b`");
    // A name spelled with double quotes is still written in backquotes.
    EXPECT_FALSE(context.IsPlainIdentifier("\"a\""));
    EXPECT_EQ(TastTokenIdentifier::CreateWith(&context, true, "\"a\"")->QuotedText(icIfNeed), "`\"a\"`");
}

// Assign copies the version (notifying), AutoCalcServerVersion and
// AnsiQuotes, also through a base reference, but not
// TryToSelectLinksViaDriver.
TEST(MYSQLProvider, Assign) {
    TvtMYSQLSyntaxProvider source;
    // Each setting of the source is moved off its default (50200, on, off, off, off), so a changed
    // value found in the target can only have come through Assign.
    source.SetServerVersion("4.0.18");
    source.AutoCalcServerVersion = false;
    source.SetAnsiQuotes(true);
    source.TryToSelectLinksViaDriver = true;
    source.SetDenyIntoClause(true);
    TvtMYSQLSyntaxProvider target;
    int notified = 0;
    CountNotifications(target, notified);
    // The call goes through the base type, so the MySQL settings arrive only if it is dispatched
    // to the derived class.
    static_cast<TvtBaseSyntaxProvider&>(target).Assign(source);
    EXPECT_EQ(target.GetServerVersionNumber(), 40018);
    EXPECT_FALSE(target.AutoCalcServerVersion);
    EXPECT_TRUE(target.GetAnsiQuotes());
    EXPECT_FALSE(target.TryToSelectLinksViaDriver);
    EXPECT_TRUE(target.GetDenyIntoClause());
    // Four settings are copied but the total is two: the version and AnsiQuotes each notify when
    // set on their own, and the copy must not raise more for the rest.
    EXPECT_EQ(notified, 2);
}

// Names are written bare where both servers read them so: not the words
// they reserve, though the grammar reads some of them bare (KEY), nor the
// keywords the grammar reads where a name could stand (FULL); the keywords
// neither server reserves are bare (MODE, X509, END); TRUE and FALSE stay
// bare, which the server reads as the values they were.
TEST(MYSQLProvider, NamesTheServersReserveAreQuoted) {
    TvtMYSQLSyntaxProvider p;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&p);
    for (const char* bare : {"a", "count", "Date", "year", "true", "action", "mode", "x509", "End"})
        EXPECT_TRUE(context.IsPlainIdentifier(bare)) << bare;
    for (const char* quoted : {"key", "KEY", "div", "replace", "rank", "Over", "rows", "window", "select", "index",
                               "full", "sql_cache", "f_version", "a b"})
        EXPECT_FALSE(context.IsPlainIdentifier(quoted)) << quoted;
    // All four names come in with backquotes and go out by need: count loses them, rank and key
    // keep them as reserved words, and the last keeps them for its space.
    EXPECT_EQ(BuildNodeSQL(*context.ParseExpression("`rank` + `count` + `key` + `a b`"), context.SQLBuilderServer()),
              "`rank` + count + `key` + `a b`");
}

TEST(MYSQLProvider, RegisteredForMySQLConnections) {
    auto provider = CreateSyntaxProvider(TServerKind::MySQL);
    ASSERT_TRUE(provider);
    EXPECT_STREQ(provider->GetClassName(), "TvtMYSQLSyntaxProvider");
    EXPECT_EQ(TvtMYSQLSyntaxProvider::ServerKind, static_cast<int>(TServerKind::MySQL));
}

// ---- catalog operations over recorded conversations

struct Conv {
    std::string Text;
    // Appends one query with its answer and returns itself, so calls can be chained.
    // columnsAndRows has to end with a line break, because the next @@ query marker is appended
    // straight after it.
    Conv& Query(const std::string& sql, const std::string& columnsAndRows) {
        Text += "@@ query\n" + sql + "\n" + columnsAndRows;
        return *this;
    }
    Conv& Fails(const std::string& sql) {
        Text += "@@ query\n" + sql + "\n@@ error 42S02 1146 Table doesn't exist\n";
        return *this;
    }
};

// The rows cover cases the field loader tells apart: PRI makes a key (id int pk), YES makes a
// nullable field (name varchar null) and UNI adds nothing (code char). The lengths in brackets
// don't show in the expected lines.
const char* const kShowColumns =
    "@@ columns\nField\tvarchar(64)\nType\tvarchar(64)\nNull\tvarchar(3)\nKey\tvarchar(3)\nDefault\tvarchar(64)\n"
    "Extra\tvarchar(64)\n@@ rows\n"
    "id\tint(11)\tNO\tPRI\t\\N\tauto_increment\n"
    "name\tvarchar(20)\tYES\t\t\\N\t\n"
    "code\tchar(2)\tNO\tUNI\t\\N\t\n";

struct Session {
    // The objects below are wired to each other by pointer, so the declaration order matters:
    // members are destroyed in reverse, which leaves the connection for last.
    TScriptedConnection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    TvtMYSQLSyntaxProvider Dialect;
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
    // Puts an empty table object into the container, ready for LoadTableMetadata. The names go in
    // raw, without quotes; an empty db sets no database part, which gives the .orders form of the
    // query.
    TvtMetadataTable* Table(const std::string& db, const std::string& name) {
        auto o = std::make_unique<TvtMetadataTable>(Container.get(), &Context);
        if (!db.empty()) {
            auto n = TastNodeBase::New<TSQLQualifiedName>(&Context);
            n->AddIdentifierPart(db, false);
            o->SetDatabase(n.get());
        }
        o->SetName(TastTokenIdentifier::CreateWith(&Context, false, name).get());
        // Taken before the move, since o is empty afterwards; the container owns the table, so the
        // pointer is good while the container holds it.
        TvtMetadataTable* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
};


// SHOW COLUMNS, the names in backquotes where they need them; a name without
// a database part reads from the current database (".t").
TEST(MYSQLProviderCatalog, ShowColumnsLoadsTheFields) {
    const std::vector<std::string> want{"id int pk", "name varchar null", "code char"};
    {
        Session s(Conv().Query("show columns from shop.orders", kShowColumns));
        TvtMetadataTable* t = s.Table("shop", "orders");
        s.Dialect.LoadTableMetadata(s.Context, *t);
        EXPECT_EQ(FieldLines(*t), want);
    }
    {
        // The space in the database name calls for backquotes, and the backquote inside the table
        // name is doubled within them; shop.orders above needs none.
        Session s(Conv().Query("show columns from `my db`.`order``s`", kShowColumns));
        TvtMetadataTable* t = s.Table("my db", "order`s");
        s.Dialect.LoadTableMetadata(s.Context, *t);
        EXPECT_EQ(FieldLines(*t), want);
    }
    {
        Session s(Conv().Query("show columns from .orders", kShowColumns));
        TvtMetadataTable* t = s.Table("", "orders");
        s.Dialect.LoadTableMetadata(s.Context, *t);
        EXPECT_EQ(FieldLines(*t), want);
        EXPECT_EQ(s.Db.Statements().front(), "show columns from .orders");
    }
}

// The version read at an object load lands in the provider with one
// notification; an answer that does not parse is 3.0; without SQL the
// version stays as set.
TEST(MYSQLProviderCatalog, VersionReadAtEachObjectLoad) {
    // Builds the conversation of one object load, with the version text as its only variable part.
    // The current database, shop, comes from the second answer and goes into the later queries.
    const auto conv = [](const std::string& version) {
        return Conv()
            .Query("select version()", "@@ columns\nversion()\tvarchar(64)\n@@ rows\n" + version + "\n")
            .Query("select DATABASE()", "@@ columns\nDATABASE()\tvarchar(64)\n@@ rows\nshop\n")
            .Query("select 1 as dummy_value from information_schema.tables where 0<>0",
                   "@@ columns\ndummy_value\tint\n@@ rows\n")
            .Query("select table_name,table_type from information_schema.tables where table_schema like 'shop'",
                   "@@ columns\ntable_name\tvarchar(64)\ntable_type\tvarchar(64)\n@@ rows\norders\tBASE TABLE\n")
            .Query("show tables from shop", "@@ columns\nTables_in_shop\tvarchar(64)\n@@ rows\norders\n");
    };
    {
        Session s(conv("10.11.19-MariaDB-0+deb12u1"));
        int notified = 0;
        CountNotifications(s.Dialect, notified);
        s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
        EXPECT_EQ(s.Dialect.GetServerVersionNumber(), 101119);
        EXPECT_EQ(notified, 1);
        // Both information_schema.tables and show tables name orders, yet it ends up in the
        // container once.
        EXPECT_EQ(s.Container->GetCount(), 1);
        s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
        EXPECT_EQ(notified, 1);
    }
    {
        Session s(conv("unknown"));
        s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
        EXPECT_EQ(s.Dialect.GetServerVersionNumber(), 30000);
        EXPECT_FALSE(s.Dialect.SupportsUnions());
    }
    {
        Session s(conv("5.7.40"));
        // With the flag off the answer is not used: 5.7.40 would have given 57040, but the default
        // 50200 stays.
        s.Dialect.AutoCalcServerVersion = false;
        s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
        EXPECT_EQ(s.Dialect.GetServerVersionNumber(), 50200);
    }
    // A metadata provider that runs no SQL: the version stays, never 0.
    TvtMYSQLSyntaxProvider dialect;
    dialect.SetServerVersion("5.1.7");
    TvtEventMetadataProvider events;
    events.OnGetTables = [](TvtBaseMetadataProvider&, TSQLDatabaseObjectsList&) {};
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&dialect);
    context.SetMetadataProvider(&events);
    TvtMetadataContainer container(&context);
    dialect.LoadMetadataObjects(context, container, nullptr, nullptr);
    EXPECT_EQ(dialect.GetServerVersionNumber(), 51070);
    EXPECT_TRUE(dialect.SupportsDerivedTables());
}

// A failed foreign-key query is final unless TryToSelectLinksViaDriver hands
// the request to the metadata provider.
TEST(MYSQLProviderCatalog, RelationsViaTheDriverOnlyWhenAsked) {
    // Plays a server where each query fails: CreateDataset throws, and the override counts how
    // often the request reaches the metadata provider's own relation loading.
    struct Counting : TvtBaseMetadataProvider {
        int Relations = 0;
        std::unique_ptr<TDataSet> CreateDataset(const std::string&) override { throw Exception("no such table"); }
        void LoadMetadataRelations(TvtBaseSQLContext&, TvtMetadataContainer&, const TSQLQualifiedName*,
                                   const TvtMetadataFilter*) override {
            ++Relations;
        }
    };
    for (const bool viaDriver : {false, true}) {
        Counting metadata;
        TvtMYSQLSyntaxProvider dialect;
        dialect.TryToSelectLinksViaDriver = viaDriver;
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(&dialect);
        context.SetMetadataProvider(&metadata);
        TvtMetadataContainer container(&context);
        // In both rounds the failed query doesn't escape as an exception; with the flag off the
        // load just ends, with it on the request is passed on once.
        dialect.LoadMetadataRelations(context, container, nullptr, nullptr);
        EXPECT_EQ(metadata.Relations, viaDriver ? 1 : 0);
    }
}

// The answer depends on the metadata provider handed in: 2 when the probe query returns its row, 0
// when the query fails, and 3 for an event provider with no handlers set.
TEST(MYSQLProviderCatalog, ServerCheck) {
    Session ok(Conv().Query("select DATABASE(), VERSION(), SCHEMA()",
                            "@@ columns\nd\tvarchar(64)\nv\tvarchar(64)\ns\tvarchar(64)\n@@ rows\nshop\t8.0.36\tshop\n"));
    EXPECT_EQ(ok.Dialect.IsSupportConnectedServer(&ok.Metadata), 2);
    Session other(Conv().Fails("select DATABASE(), VERSION(), SCHEMA()"));
    EXPECT_EQ(other.Dialect.IsSupportConnectedServer(&other.Metadata), 0);
    TvtEventMetadataProvider events;
    EXPECT_EQ(ok.Dialect.IsSupportConnectedServer(&events), 3);
}

}  // namespace
