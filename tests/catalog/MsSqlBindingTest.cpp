// The SQL Server binding of the core model over recorded catalogs of both
// families: names and schemas of tables and views, core field types, key and
// identity data of the catalog columns, clones that find their tables
// without listing again, database creation, and an export run whose catalog
// is recorded and whose rows come from a real SQLite file, compared with
// python3's sqlite3 reading.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "catalog/MsSqlRefreshCollectionProvider.h"
#include "catalog/msmeta.h"
#include "engine/CSVDataWriter.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "platform/db/DbError.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "support/CsvCompare.h"
#include "support/RoutedConnection.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

using cattest::FixturePath;

using testsupport::TRoutedConnection;

// Makes the catalog objects of a binding and its clones; remembers each
// one's connection so tests can read what was sent.
struct CatalogMaker {
    explicit CatalogMaker(std::vector<std::string> files, std::string sqlitePath = {})
        : Files(std::move(files)), SqlitePath(std::move(sqlitePath)) {}
    std::vector<std::string> Files;
    // Left empty by the tests that read nothing but the recorded catalog; the export run sets it
    // to the file its rows come from.
    std::string SqlitePath;
    // The pointers do not own: each connection belongs to the TMSDatabase made with it and must
    // not be used after that is gone. The list is shared, so copies of the factory add to the same
    // one, in order of creation.
    std::shared_ptr<std::vector<TRoutedConnection*>> Made = std::make_shared<std::vector<TRoutedConnection*>>();
    // Shared along with the list, so that factory copies running on different threads use the same
    // mutex.
    std::shared_ptr<std::mutex> Lock = std::make_shared<std::mutex>();

    // Captures copies and shared pointers instead of this, so the factory stays usable in a
    // binding or clone that outlives the maker.
    TMsSqlDatabase::TCatalogFactory Factory() const {
        return [files = Files, path = SqlitePath, made = Made, lock = Lock] {
            std::vector<std::string> paths;
            for (const std::string& f : files)
                paths.push_back(FixturePath(f));
            auto connection = std::make_unique<TRoutedConnection>(paths, path);
            {
                std::lock_guard<std::mutex> guard(*lock);
                // The address is taken before the move below, which leaves the local pointer
                // empty.
                made->push_back(connection.get());
            }
            // The opener ignores its two string arguments, since a replayed connection needs no
            // login or database name.
            return std::make_unique<TMSDatabase>(
                std::move(connection), [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
        };
    }
};

// Returns an unconnected binding, so a test can still set options such as ShowSystemObjects or
// CommandTimeout before it calls Connect.
std::unique_ptr<TMsSqlDatabase> MakeBinding(const CatalogMaker& maker) {
    auto db = std::make_unique<TMsSqlDatabase>(maker.Factory());
    db->SetHost("DB1");
    db->SetName("Sales");
    return db;
}

// The 2008 R2 recording stands for the 2005 family, which shares the sys views; the server version
// it reports is 10. Both files go to one connection.
const std::vector<std::string> k2008{"sql2008r2.conv", "binding2008r2.conv"};
const std::vector<std::string> k2000{"sql2000.conv", "binding2000.conv"};

// Keeps the order of the collection, so comparing the result checks the sorting as well as the
// names.
std::vector<std::string> QualifiedNames(const TCoreNamedItemCollection& c) {
    std::vector<std::string> names;
    for (int i = 0; i < c.Count(); ++i)
        names.push_back(c.GetItem(i)->NameSpace + "." + c.GetItem(i)->Name);
    return names;
}

struct NamesCase {
    const char* Family;
    std::vector<std::string> Files;
    // Order matters: the lists follow the object name, not the schema, so sales.Orders stands
    // between dbo.orders and dbo.type_zoo.
    std::vector<std::string> Tables, Views;
};

class NamesRefresh : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NamesRefresh, ListsEveryUserTableAndViewWithItsSchemaAndNoFields) {
    // Declared before the binding and therefore destroyed after it.
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{GetParam().Files};
    auto db = MakeBinding(maker);
    ASSERT_TRUE(db->Connect());
    EXPECT_EQ(db->Tables().Count(), 0) << "connecting reads no tables";
    // Tables and views are separate lists, and each has to be refreshed by itself.
    db->Tables().RefreshNames();
    db->Views().RefreshNames();
    EXPECT_EQ(QualifiedNames(db->Tables()), GetParam().Tables);
    EXPECT_EQ(QualifiedNames(db->Views()), GetParam().Views);
    for (int i = 0; i < db->Tables().Count(); ++i) {
        EXPECT_EQ(db->Tables().GetItem(i)->Fields().Count(), 0);
        EXPECT_FALSE(db->Tables().GetItem(i)->System);
    }
    // A full refresh of the core list still gives names and schemas only,
    // and each table is noted as having no fields.
    db->Tables().Refresh();
    EXPECT_EQ(QualifiedNames(db->Tables()), GetParam().Tables);
    // One warning for each table, so the two name refreshes before added none. The assertion also
    // guards the access to the first warning below.
    ASSERT_EQ(db->Warnings().size(), GetParam().Tables.size());
    EXPECT_EQ(db->Warnings()[0].Code, 101);
    EXPECT_EQ(db->Warnings()[0].SchemaName + "." + db->Warnings()[0].ObjectName, GetParam().Tables[0]);
}

// The generator gives readable test names such as Sql2005. The names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Families, NamesRefresh,
    ::testing::Values(NamesCase{"2005", k2008,
                                {"dbo.customers", "dbo.gone", "dbo.order_lines", "dbo.orders", "sales.Orders",
                                 "dbo.type_zoo"},
                                {"dbo.broken_view", "dbo.customer_totals"}},
                      // system tables (type S, dtproperties) and system views stay out
                      NamesCase{"2000", k2000,
                                {"dbo.customers", "dbo.orders", "sales.Orders", "dbo.type_zoo"},
                                {"dbo.customer_totals"}}),
    [](const auto& info) { return std::string("Sql") + info.param.Family; });

TEST(MsSqlBinding, SystemObjectsAreListedWhenAskedFor) {
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{k2000};
    auto db = MakeBinding(maker);
    // Set before the lists are read, because it decides what they take in.
    db->ShowSystemObjects = true;
    ASSERT_TRUE(db->Connect());
    db->Tables().RefreshNames();
    db->Views().RefreshNames();
    // Two more than the four user tables that the same recording gives without the option.
    EXPECT_EQ(db->Tables().Count(), 6);
    EXPECT_NE(db->Tables().Find("dbo.sysproperties"), nullptr);
    EXPECT_NE(db->Views().Find("dbo.sysconstraints"), nullptr);
    // The catalog list takes the name first and the schema second, while the core lists above take
    // one "schema.name" text.
    EXPECT_TRUE(db->Catalog().MSTables().Find("dtproperties", "dbo")->IsSystem());
}

struct FieldCase {
    const char* Name;
    TSQLFieldType Type;
    // For character types this is the length in characters, with -1 for max; for decimal and money
    // types it is the number of digits.
    int64_t Size;
    // Carries the schema on the 2005 family, as in "sys.money", but is the bare name on 2000.
    const char* TypeName;
};

void ExpectFields(const TCoreFields& fields, const std::vector<FieldCase>& cases) {
    // A failed assertion leaves this helper, not the calling test. Checking the count first keeps
    // GetItem within range in the loop.
    ASSERT_EQ(fields.Count(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCoreField& f = *fields.GetItem(static_cast<int>(i));
        // Adds the column name to each failure below, which would otherwise show just the values.
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(f.Name, cases[i].Name);
        EXPECT_EQ(f.FieldType, cases[i].Type);
        EXPECT_EQ(f.Size, cases[i].Size);
        EXPECT_EQ(f.TypeName, cases[i].TypeName);
    }
}

TEST(MsSqlBinding, FieldTypesOfThe2005Family) {
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{k2008};
    auto db = MakeBinding(maker);
    ASSERT_TRUE(db->Connect());
    db->Tables().RefreshNames();
    TCoreTable* zoo = db->Tables().Find("dbo.type_zoo");
    ASSERT_NE(zoo, nullptr);
    // Loads the names alone; type, size and the rest stay empty until the full Refresh further
    // down.
    zoo->Fields().RefreshNames();
    ASSERT_EQ(zoo->Fields().Count(), 11);
    EXPECT_EQ(zoo->Fields().GetItem(6)->Name, "big");
    EXPECT_EQ(zoo->Fields().GetItem(6)->TypeName, "") << "names only";
    zoo->Fields().Refresh();
    // The order is that of the table's columns. "big" is nvarchar(max), hence -1, and money and
    // smallmoney carry their 19 and 10 digits as size.
    ExpectFields(zoo->Fields(), {
                                    {"pic", sqlftLongvarbinary, 0, "sys.image"},
                                    {"memo", sqlftLongvarchar, 0, "sys.text"},
                                    {"umemo", sqlftWLongvarchar, 0, "sys.ntext"},
                                    {"doc", sqlftXml, 0, "sys.xml"},
                                    {"price", sqlftCurrency, 19, "sys.money"},
                                    {"small_price", sqlftCurrency, 10, "sys.smallmoney"},
                                    {"big", sqlftWVarchar, -1, "sys.nvarchar"},
                                    {"code", sqlftWChar, 10, "sys.nchar"},
                                    {"stamp", sqlftDatetime, 16, "sys.smalldatetime"},
                                    // types the catalog does not name become user-defined
                                    {"moment", sqlftUDT, 27, "sys.datetime2"},
                                    {"phone", sqlftUDT, 0, "dbo.Phone"},
                                });
    EXPECT_EQ(zoo->Indexes().Count(), 0);
    // The table has neither indexes nor foreign keys, and refreshing the empty lists must not
    // raise an error.
    zoo->Indexes().Refresh();
    zoo->ForeignKeys().Refresh();
    EXPECT_EQ(zoo->Indexes().Count(), 0);
    EXPECT_EQ(zoo->ForeignKeys().Count(), 0);

    TCoreTable* customers = db->Tables().Find("dbo.customers");
    customers->Fields().Refresh();
    const TCoreField& id = *customers->Fields().GetItem(0);
    EXPECT_TRUE(id.AutoIncrement);
    EXPECT_TRUE(id.NotNull);
    EXPECT_EQ(id.Comment, "Customer number");
    const TCoreField& credit = *customers->Fields().Find("credit");
    EXPECT_EQ(credit.FieldType, sqlftDecimal);
    // Size holds all digits and Precision those after the decimal point, so this is decimal(12, 2)
    // in SQL terms.
    EXPECT_EQ(credit.Size, 12);
    EXPECT_EQ(credit.Precision, 2);
    EXPECT_FALSE(credit.NotNull);
    // The default keeps the parentheses the server stores around it.
    EXPECT_EQ(customers->Fields().Find("active")->DefaultValue, "(1)");
    EXPECT_EQ(customers->Fields().Find("name")->Collation, "SQL_Latin1_General_CP1_CI_AS");
}

TEST(MsSqlBinding, CatalogColumnsCarryKeysIdentityAndTypeTexts) {
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{k2008};
    auto db = MakeBinding(maker);
    ASSERT_TRUE(db->Connect());
    // Goes past the core lists to the catalog objects beneath, which hold key, identity and
    // constraint data that core fields are not checked for here.
    TMSTables& tables = db->Catalog().MSTables();
    // The catalog's own list has to be filled before Find can return anything.
    tables.RefreshNames();
    TMSTable* customers = tables.Find("customers", "dbo");
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->GetComment(), "Customers of the shop");
    customers->Fields().Refresh();
    TMSField& id = *customers->Fields().Items(0);
    EXPECT_TRUE(id.IsPrimaryKey());
    // A primary key column reports itself as unique too.
    EXPECT_TRUE(id.IsUnique());
    EXPECT_EQ(id.IdentitySeed(), 1);
    EXPECT_EQ(id.IdentityInc(), 1);
    EXPECT_FALSE(customers->Fields().Items(1)->IsPrimaryKey());
    // The server made up this name, so it can't be worked out from table and column and has to be
    // read from the catalog.
    EXPECT_EQ(customers->Fields().Items(3)->DefaultConstrName(), "DF__customers__active__0AD2A005");

    // The identity of a table outside dbo is read for its qualified name.
    TMSTable* salesOrders = tables.Find("Orders", "sales");
    ASSERT_NE(salesOrders, nullptr);
    salesOrders->Fields().Refresh();
    // A bigint identity's seed and step, past 32 bits.
    EXPECT_EQ(salesOrders->Fields().Items(0)->IdentitySeed(), -10000000000);
    // Below the 32-bit minimum of -2147483648, so a step read into an int would come out wrong.
    EXPECT_EQ(salesOrders->Fields().Items(0)->IdentityInc(), -3000000000);
    EXPECT_EQ(salesOrders->Fields().Items(0)->Owner(), "sales");

    TMSTable* zoo = tables.Find("type_zoo", "dbo");
    zoo->Fields().Refresh();
    // Keyed by column name, so the checks do not depend on column order. A missing column gives an
    // empty text and fails its comparison.
    std::map<std::string, std::string> texts;
    for (int i = 0; i < zoo->Fields().Count(); ++i)
        texts[zoo->Fields().Items(i)->Name()] = zoo->Fields().Items(i)->GetTypeText();
    EXPECT_EQ(texts["big"], "nvarchar(max)");
    EXPECT_EQ(texts["code"], "nchar(10)");
    // A user type is bracketed and loses its dbo schema, although the core field of the same
    // column is named "dbo.Phone". Built-in types stay bare.
    EXPECT_EQ(texts["phone"], "[Phone]");
    EXPECT_EQ(texts["price"], "money");
    EXPECT_EQ(texts["doc"], "xml");
}

TEST(MsSqlBinding, FieldsOfThe2000FamilyKeepBareTypeNamesAndTrimDefaults) {
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{k2000};
    auto db = MakeBinding(maker);
    ASSERT_TRUE(db->Connect());
    db->Tables().RefreshNames();
    TCoreTable* zoo = db->Tables().Find("dbo.type_zoo");
    zoo->Fields().Refresh();
    // The same types map to the same core types and sizes as on the 2005 family; the difference is
    // the type name without "sys.".
    ExpectFields(zoo->Fields(), {
                                    {"pic", sqlftLongvarbinary, 0, "image"},
                                    {"memo", sqlftLongvarchar, 0, "text"},
                                    {"price", sqlftCurrency, 19, "money"},
                                    {"code", sqlftWChar, 10, "nchar"},
                                    {"stamp", sqlftDatetime, 16, "smalldatetime"},
                                });
    TCoreTable* customers = db->Tables().Find("dbo.customers");
    customers->Fields().Refresh();
    EXPECT_TRUE(customers->Fields().GetItem(0)->AutoIncrement);
    EXPECT_TRUE(customers->Fields().GetItem(1)->NotNull);
    EXPECT_FALSE(customers->Fields().GetItem(2)->NotNull);
    EXPECT_EQ(customers->Fields().GetItem(1)->Comment, "Name as printed");

    TMSTable* orders = db->Catalog().MSTables().Find("Orders", "sales");
    orders->Fields().Refresh();
    const TMSField& amount = *orders->Fields().Items(1);
    // An exact comparison, so blanks or line breaks left around the stored default would fail it.
    EXPECT_EQ(amount.DefaultValue(), "(0)");
    // Seed and step differ from 1 and from each other, so swapped or defaulted values would show.
    EXPECT_EQ(orders->Fields().Items(0)->IdentitySeed(), 1000);
    EXPECT_EQ(orders->Fields().Items(0)->IdentityInc(), 10);
    EXPECT_TRUE(orders->Fields().Items(0)->IsPrimaryKey());

    db->Views().RefreshNames();
    TCoreView* view = db->Views().Find("dbo.customer_totals");
    ASSERT_NE(view, nullptr);
    // Fields of a view load through the same call as those of a table.
    view->Fields().Refresh();
    EXPECT_EQ(view->Fields().Count(), 2);
    EXPECT_FALSE(view->Fields().GetItem(0)->AutoIncrement);
}

TEST(MsSqlBinding, ACloneFindsItsTablesWithoutListingAgain) {
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{k2008};
    auto db = MakeBinding(maker);
    // Set before cloning so that the check below can tell the setting was carried over.
    db->CommandTimeout = 77;
    ASSERT_TRUE(db->Connect());
    db->Tables().RefreshNames();
    db->Views().RefreshNames();

    std::unique_ptr<TCoreDatabase> clone = db->Clone();
    // A plain view of the same object: ownership stays with clone.
    auto* msClone = dynamic_cast<TMsSqlDatabase*>(clone.get());
    ASSERT_NE(msClone, nullptr);
    EXPECT_EQ(msClone->Host(), "DB1");
    EXPECT_EQ(msClone->GetName(), "Sales");
    EXPECT_EQ(msClone->CommandTimeout, 77);
    // A clone has the settings but not an open connection, so it must be connected by itself.
    ASSERT_TRUE(clone->Connect());
    // Hands over the names already listed, which is what lets Find work on the clone without a
    // RefreshNames.
    db->CopyMetadataTo(clone.get());
    // Guards the index below: entry 0 is the original's connection and entry 1 the clone's.
    ASSERT_EQ(maker.Made->size(), 2u);
    TScriptedConnection& cloneConnection = (*maker.Made)[1]->Catalog();
    // Drops what connecting has sent, so the log holds just the statements of the field refreshes
    // that follow.
    cloneConnection.ClearLog();

    TCoreTable* orders = clone->Tables().Find("dbo.orders");
    ASSERT_NE(orders, nullptr);
    orders->Fields().Refresh();
    EXPECT_EQ(orders->Fields().Count(), 5);
    TCoreView* view = clone->Views().Find("dbo.customer_totals");
    view->Fields().Refresh();
    EXPECT_EQ(view->Fields().Count(), 4);
    // A query on sys.tables would mean the clone had listed the tables again.
    for (const std::string& sql : cloneConnection.Statements())
        EXPECT_EQ(sql.find("FROM sys.tables"), std::string::npos) << sql;
    // Two statements for the table and two for the view.
    EXPECT_EQ(cloneConnection.Statements().size(), 4u) << "columns and keys of each object";
    EXPECT_TRUE((*maker.Made)[0]->Catalog().Statements().size() > 0);
}

TEST(MsSqlBinding, CreateDatabaseDoublesTheClosingBracket) {
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{k2008};
    auto db = MakeBinding(maker);
    ASSERT_TRUE(db->Connect());
    // Changed after connecting, so the connection is already open when the new name is used.
    db->SetName("a]b");
    db->CreateDatabase();
    // CreateDatabase sends its statement last. The "]" in the name is doubled, or it would end the
    // identifier after "a".
    EXPECT_EQ((*maker.Made)[0]->Catalog().Statements().back(), "create database [a]]b]");
}

TEST(MsSqlBinding, DatabaseListComesFromTheServer) {
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{k2008};
    auto db = MakeBinding(maker);
    ASSERT_TRUE(db->Connect());
    // The old entry must be gone afterwards: the list is replaced, not added to.
    std::vector<std::string> list{"stale"};
    db->GetDatabaseList(list);
    EXPECT_EQ(list, (std::vector<std::string>{"master", "Sales", "Legacy"}));
    // 2008 R2 reports major version 10, the same as 2008.
    EXPECT_EQ(db->GetServerVersion(), 10);
}

TEST(MsSqlBinding, ADroppedTableOrUnreadableViewFailsItsFieldRefreshWithTheReason) {
    cattest::ProviderScope providers(true, true);
    CatalogMaker maker{k2008};
    auto db = MakeBinding(maker);
    ASSERT_TRUE(db->Connect());
    db->Tables().RefreshNames();
    db->Views().RefreshNames();
    // The name is still in the list; that the table is gone shows up when its fields are read.
    TCoreTable* gone = db->Tables().Find("dbo.gone");
    ASSERT_NE(gone, nullptr);
    try {
        gone->Fields().Refresh();
        // Records a failure and returns from the test. It does not throw by default, so the
        // handler below does not catch it.
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Looks for a part of the message, so text added around the reason does not break the
        // test.
        EXPECT_NE(e.Message().find("'dbo.gone' was not found on the server"), std::string::npos) << e.Message();
    }
    // A failed refresh must not leave the fields marked as loaded, or the empty list would pass
    // for the real one.
    EXPECT_FALSE(gone->Fields().FullyLoaded());
    try {
        db->Views().Find("dbo.broken_view")->Fields().Refresh();
        FAIL() << "no error";
    } catch (const Exception& e) {
        // For a view the reason is the server's own error text, passed on.
        EXPECT_NE(e.Message().find("has more column names specified"), std::string::npos) << e.Message();
    }
    // The others still load.
    db->Tables().Find("dbo.orders")->Fields().Refresh();
    // Neither failure may spoil the connection or the lists for the objects after it.
    EXPECT_EQ(db->Tables().Find("dbo.orders")->Fields().Count(), 5);
}

TEST(MsSqlBinding, TheTypeMapCoversEveryCatalogType) {
    const std::vector<std::pair<TMSFieldType, TSQLFieldType>> cases{
        {msftBigInt, sqlftBigint},      {msftTinyInt, sqlftTinyint},        {msftBit, sqlftBit},
        {msftNumeric, sqlftNumeric},    {msftFloat, sqlftFloat},            {msftReal, sqlftReal},
        {msftDate, sqlftDate},          {msftChar, sqlftChar},              {msftVarChar, sqlftVarchar},
        {msftBinary, sqlftBinary},      {msftVarBinary, sqlftVarbinary},    {msftCursor, sqlftCursor},
        {msftSql_variant, sqlftVariant}, {msftTable, sqlftTable},           {msftTimestamp, sqlftTimestamp},
        {msUniqueIdentifier, sqlftGUID}, {msftSysName, sqlftSysName},       {msftUserDefined, sqlftUDT}};
    for (const auto& [ms, core] : cases)
        EXPECT_EQ(MSFieldTypeToSQLFieldType(ms), core) << MSFieldTypeName(ms);
    // A value the map does not hold gives sqlftUnknown, which differs from the sqlftUDT of
    // user-defined types.
    EXPECT_EQ(MSFieldTypeToSQLFieldType(static_cast<TMSFieldType>(200)), sqlftUnknown);
}

// ---- An export run: recorded catalog, rows from SQLite ----

std::string KindOf(TFieldType type) {
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: return "float";
    case ftBCD: case ftFMTBcd: case ftCurrency: return "dec";
    case ftBoolean: return "bool";
    case ftDateTime: return "datetime";
    case ftMemo: case ftWideMemo: return "memo";
    // Plain dates and plain times end up here too and are compared as text.
    default: return "text";
    }
}

// Stands in for the window that receives the engine's progress. Messages can arrive from several
// worker threads while the test thread reads, so both methods take the lock.
class RecordingSink : public IMessageSink {
public:
    bool PostMessage(TPostedMessage message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
        return true;
    }
    // The last state of each object and the text of a failure.
    std::map<int, std::pair<int, std::string>> Outcomes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::map<int, std::pair<int, std::string>> r;
        for (const TPostedMessage& m : messages_) {
            // One message parameter packs both the object's index and its state.
            int state = ProgressParamState(m.WParam);
            // Progress in between is skipped and a later end state replaces an earlier one. An
            // object that never ended has no entry, which the size check in the test detects.
            if (state == esCompleted || state == esFailed || state == esAborted)
                r[ProgressParamObjectIndex(m.WParam)] = {state, m.Text ? *m.Text : std::string()};
        }
        return r;
    }

private:
    // Mutable because the const reader has to lock it as well.
    mutable std::mutex mutex_;
    std::vector<TPostedMessage> messages_;
};

TEST(MsSqlExport, RecordedCatalogAndSqliteRowsGiveTheCsvPythonReads) {
    cattest::ProviderScope providers(true, true);
    RegisterAllWriters();
    testsupport::TempDir dir;
    testsupport::SampleDatabase sample = testsupport::BuildSampleDatabase(dir);
    // The output has a directory of its own, apart from the sample database.
    testsupport::TempDir out;

    CatalogMaker maker{k2008, sample.path};
    auto db = MakeBinding(maker);
    ASSERT_TRUE(db->Connect());

    TProjectInfo project;
    project.SetExportTypeCode(TExportTypeCode::CSV);
    // Makes the options object for the type set just before; the cast in the next line relies on
    // that order.
    project.RecreateExportOptions();
    auto& csv = static_cast<TCSVWriterProperties&>(*project.ExportOptions());
    csv.TextProp().WriteCaptions = true;
    TDataWriterFormats& f = csv.DataFormats();
    // Formats are fixed so that the files do not depend on the machine's regional settings.
    f.DecimalSeparator = ".";
    f.DecimalThousandSeparator = ",";
    f.DateFormat = "yyyy-mm-dd";
    f.TimeFormat = "hh:nn:ss";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";
    project.ExportDir = out.path().string();
    project.DatabaseConnection().SetConnectionKind(0);
    project.PerformanceOptions().UseMultipleThreads = true;
    // Fewer threads than the six objects, so a thread has to take on further work after its first
    // object.
    project.PerformanceOptions().ThreadCount = 3;
    struct Object {
        TExportObjectType Type;
        const char* Name;
        const char* File;
    };
    // An object's position here is the index its messages carry. The two failing ones stand at 1
    // and 3, among good ones, so the run has to go on after a failure.
    const std::vector<Object> objects{{eotTable, "dbo.customers", "customers.csv"},
                                      {eotTable, "dbo.gone", "gone.csv"},
                                      {eotTable, "dbo.orders", "orders.csv"},
                                      {eotView, "dbo.broken_view", "broken.csv"},
                                      {eotTable, "dbo.order_lines", "order_lines.csv"},
                                      {eotView, "dbo.customer_totals", "customer_totals.csv"}};
    for (const Object& o : objects) {
        TExportedObjectInfo& object = *project.ExportTables().Add();
        object.ObjType = o.Type;
        object.TableName = o.Name;
        object.FileName = o.File;
        // Sorts by the first column, to match the "order by 1" of the checking queries.
        object.OrderSql = "1";
    }
    // Declared before the engine, which holds a plain pointer to it, and so destroyed after it.
    RecordingSink sink;
    TExportEngine engine;
    engine.Database = db.get();
    engine.WindowHandle = &sink;
    engine.Start(project);
    // Outcomes are complete after this; read earlier, objects still running would be missing.
    engine.WaitFor();

    auto outcomes = sink.Outcomes();
    // Six entries mean that each object reached an end state, failed ones included.
    ASSERT_EQ(outcomes.size(), objects.size());
    for (int i : {0, 2, 4, 5})
        EXPECT_EQ(outcomes[i].first, esCompleted) << objects[i].Name << ": " << outcomes[i].second;
    EXPECT_EQ(outcomes[1].first, esFailed);
    EXPECT_NE(outcomes[1].second.find("'dbo.gone' was not found on the server"), std::string::npos)
        << outcomes[1].second;
    EXPECT_EQ(outcomes[3].first, esFailed);
    EXPECT_NE(outcomes[3].second.find("'dbo.broken_view' has more column names"), std::string::npos)
        << outcomes[3].second;
    // An object that fails before any rows are read must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(out.file("gone.csv")));
    // orders.ordered has a type the catalog does not name; its rows were read all the same.
    db->Tables().Find("dbo.orders")->Fields().Refresh();
    EXPECT_EQ(db->Tables().Find("dbo.orders")->Fields().Find("ordered")->FieldType, sqlftUDT);

    // A second connection straight to the SQLite file, independent of the binding under test.
    TOdbcConnection reader;
    reader.SetOdbcConnectionString(sample.connectionString);
    reader.Open();
    // The select lists name the columns in the order of the CSV files, as the comparison goes by
    // position.
    const std::vector<std::pair<std::string, std::string>> checks{
        {"select id, name, city, active, created, credit from customers order by 1", "customers.csv"},
        {"select id, customer_id, ordered, total, note from orders order by 1", "orders.csv"},
        {"select order_id, line_no, product, qty, price from order_lines order by 1", "order_lines.csv"},
        {"select customer_id, name, order_count, total from customer_totals order by 1", "customer_totals.csv"}};
    for (const auto& [sql, file] : checks) {
        TDbQuery query(&reader, 0);
        query.SetSQL(sql);
        query.Open();
        // Built as a comma-separated list, one kind for each column, from the types the driver
        // reports for this very query.
        std::string kinds;
        for (int i = 0; i < query.FieldCount(); ++i)
            kinds += (i ? "," : "") + KindOf(query.Fields(i).DataType());
        // Closed before the comparison runs its own query on the same database file.
        query.Close();
        testsupport::CsvComparison c;
        c.Database = sample.path;
        c.Sql = sql;
        c.File = out.file(file);
        c.Kinds = kinds;
        c.AttachAsDbo = true;
        testsupport::CommandResult r = testsupport::CompareCsvWithSqlite(c);
        // Exit code 0 means the file matches; otherwise the output of the comparison is shown with
        // the file name.
        EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.out << r.err;
    }
}

}  // namespace
