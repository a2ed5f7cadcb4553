/*
 * Tests the metadata model's ids, names and quoting, lookups, refresh, cloning, type tidying and
 * DDL text against an in-memory database. A refresh asks the database or table for a provider, and
 * the provider adds items from the catalog list to the collection it is handed. The Add helpers
 * skip that path and put items straight into the collections. Object ids come from one
 * process-wide counter shared by all databases, so only the test that runs in its own process can
 * expect exact values. The last part feeds generated DDL to the sqlite3 program and compares what
 * it reports with the model.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "engine/CoreMeta.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"
#include "support/TestSupport.h"

namespace {

// A database whose catalog is a list in memory, for the model's own rules.
struct CatalogObject {
    // One table or view as the pretend server lists it. Fields are later matched to their owner by
    // name and schema alone, so a table and a view sharing both would each receive the fields of
    // the two entries.
    std::string name;
    std::string schema;
    bool view = false;
    std::vector<std::string> fields;
};

class TMemoryDatabase;

// The bodies of both Refresh methods stand below TMemoryDatabase, because they cast to it and read
// its catalog, which needs the complete class.
class TMemoryFieldsProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                 TCoreNamedItemCollection& collection) const override;
};

// Serves tables and views alike; which of the two is wanted follows from the collection it is
// asked to fill.
class TMemoryObjectsProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                 TCoreNamedItemCollection& collection) const override;
};

// The providers hold no state, so one constant object of each serves every database here, and the
// pointers handed out stay valid for the whole run.
const TMemoryFieldsProvider kFieldsProvider;
const TMemoryObjectsProvider kObjectsProvider;

class TMemoryTable : public TCoreTable {
public:
    // Compares addresses, so only this table's own field collection gets a provider. Indexes and
    // foreign keys get null, which the refresh test uses to check a collection without a source.
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection& c) const override {
        return &c == &Fields() ? &kFieldsProvider : nullptr;
    }
};

class TMemoryView : public TCoreView {
public:
    // Same rule as for tables: the view's own field collection is recognised by address.
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection& c) const override {
        return &c == &Fields() ? &kFieldsProvider : nullptr;
    }
};

class TMemoryDatabase : public TCoreDatabase {
public:
    // Takes a raw number instead of the enum so that tests can also pass kinds the model does not
    // know, such as 11 or 200.
    explicit TMemoryDatabase(uint8_t kind = 1) { SetServerKind(static_cast<TServerKind>(kind)); }

    // Read afresh on each refresh, so a test may change it between two refreshes.
    std::vector<CatalogObject> catalog;
    // Makes the object provider throw part way through, after one item has been added.
    bool failRefresh = false;
    // What DoDisconnect returns when it does not throw; disconnectThrows takes precedence over it.
    bool disconnectResult = true;
    bool disconnectThrows = false;

    std::string GetName() const override { return name_; }
    void SetName(const std::string& name) override { name_ = name; }
    // The single equals sign is an assignment: it marks the database connected and returns true.
    bool DoConnect() override { return connected_ = true; }
    bool DoDisconnect() override {
        // Cleared before the throw, so the database counts as disconnected even when the call
        // fails.
        connected_ = false;
        if (disconnectThrows) throw Exception("link down");
        return disconnectResult;
    }
    bool GetConnected() const override { return connected_; }
    int GetServerVersion() const override { return 0; }
    // The argument is ignored because the database's collections share one provider, which tells
    // tables from views itself.
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection&) const override {
        return &kObjectsProvider;
    }
    // Gives a blank database of the default kind 1. A clone of another kind therefore has its kind
    // set afterwards, which the clone test checks with kind 3.
    std::unique_ptr<TCoreDatabase> NewInstance() const override { return std::make_unique<TMemoryDatabase>(); }
    void StartTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    bool InTransaction() const override { return false; }
    bool SupportsIsolationLevel(TTransactionIsolationLevel) const override { return true; }
    void CreateDatabase() override {}
    // There is no server behind this class, so a test that reaches for query results fails with an
    // exception instead of going on with empty data.
    TDbQuery& OpenQuery(const std::string&, unsigned) override { throw Exception("no connection"); }
    std::unique_ptr<TDbQuery> CreateQuery(const std::string& sql, unsigned options) override {
        auto query = std::make_unique<TDbQuery>(nullptr, options);
        query->SetSQL(sql);
        return query;
    }

protected:
    std::unique_ptr<TCoreTables> CreateTables() override {
        // The function passed here decides the class AddItem creates. It has to be TMemoryTable,
        // since that class supplies the field provider and the clone test checks for it.
        return std::make_unique<TCoreTables>(this, [] { return std::make_unique<TMemoryTable>(); });
    }
    std::unique_ptr<TCoreViews> CreateViews() override {
        return std::make_unique<TCoreViews>(this, [] { return std::make_unique<TMemoryView>(); });
    }

private:
    std::string name_;
    bool connected_ = false;
};

void TMemoryObjectsProvider::Refresh(TCoreDatabase* database, TCoreNamedItem*, bool,
                                     TCoreNamedItemCollection& collection) const {
    // The cast is unchecked. It holds because these providers are handed out only by
    // TMemoryDatabase and by the tables and views it creates.
    auto* db = static_cast<TMemoryDatabase*>(database);
    // The same method fills both collections; comparing addresses shows which one is being
    // refreshed.
    const bool views = &collection == &db->Views();
    for (const CatalogObject& o : db->catalog) {
        if (o.view != views) continue;
        // Throws on reaching the second matching object. With tables a and b, a is added and the
        // exception comes before b; a catalog with one table would not fail at all.
        if (db->failRefresh && collection.Count() == 1) throw Exception("catalog query failed");
        TCoreNamedItem* item = collection.AddItem();
        item->Name = o.name;
        item->NameSpace = o.schema;
    }
}

// Finds the owner's catalog entry and adds its fields in list order. An owner that is not in the
// catalog simply ends up with no fields.
void TMemoryFieldsProvider::Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                                    TCoreNamedItemCollection& collection) const {
    auto* db = static_cast<TMemoryDatabase*>(database);
    for (const CatalogObject& o : db->catalog) {
        // Both name and schema must match exactly, so dbo.a and sales.a keep separate fields.
        if (o.name != owner->Name || o.schema != owner->NameSpace) continue;
        for (const std::string& f : o.fields) {
            auto* field = static_cast<TCoreField*>(collection.AddItem());
            field->Name = f;
            // A names-only load leaves the type name blank, and the tests use that to tell the two
            // kinds of load apart.
            if (!namesOnly) field->TypeName = "int";
        }
    }
}

// Adds a table directly, without touching the catalog or the loaded flags. The pointer refers to
// an item held by the collection, so it must not be used after a refresh or Clear.
TCoreTable* AddTable(TCoreDatabase& db, const std::string& name, const std::string& schema = {}) {
    TCoreTable* t = db.Tables().AddItem();
    t->Name = name;
    t->NameSpace = schema;
    return t;
}

// With the defaults the field has a type name but type sqlftUnknown, which is enough for tests
// about names and lookup. Options such as NotNull or DefaultValue are set through the returned
// pointer.
TCoreField* AddField(TCoreTable& t, const std::string& name, const std::string& typeName,
                     TSQLFieldType type = sqlftUnknown, int64_t size = 0, int64_t precision = 0) {
    TCoreField* f = t.Fields().AddItem();
    f->Name = name;
    f->TypeName = typeName;
    f->FieldType = type;
    f->Size = size;
    f->Precision = precision;
    return f;
}

// Makes one part per column, in the given order, which is also the key order in the DDL. Parts
// start out ascending; a test that needs a descending one sets Desc afterwards.
TCoreIndex* AddIndex(TCoreTable& t, const std::string& name, std::vector<std::string> columns,
                     bool primary = false, bool unique = false) {
    TCoreIndex* ix = t.Indexes().AddItem();
    ix->Name = name;
    ix->Primary = primary;
    ix->Unique = unique;
    for (auto& c : columns) ix->Parts.push_back(TCoreIndexPart{c, 0, false, 0});
    return ix;
}

// ---------------------------------------------------------------------------
// Ids

TEST(ObjectIds, FirstIdIsOneInAFreshProcess) {
    // The test plays two roles. The variable marks the child process, which does the real check;
    // without this branch each child would start another child.
    if (std::getenv("TW_FIRST_ID_CHILD")) {
        TMemoryDatabase db;
        // Expecting 1 for the first table also means that creating the database and its
        // collections draws no id.
        EXPECT_EQ(AddTable(db, "a")->ObjectId, 1);
        EXPECT_EQ(AddTable(db, "b")->ObjectId, 2);
        return;
    }
    // Run this test alone in a fresh copy of the program: nothing else draws an id first.
    char path[4096] = {};
    // Asks Linux for the path of the running test program. readlink adds no terminating zero, so
    // one byte is held back and the length n is used to build the string.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    ASSERT_GT(n, 0);
    // The env program sets the variable for the child only, so the parent's own environment and
    // the other tests are unaffected.
    auto child = testsupport::Run({"/usr/bin/env", "TW_FIRST_ID_CHILD=1", std::string(path, static_cast<size_t>(n)),
                                   "--gtest_filter=ObjectIds.FirstIdIsOneInAFreshProcess"});
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    // A filter that matches no test also ends with exit code 0. Looking for "1 test" in the output
    // catches that, for example after this test has been renamed.
    EXPECT_NE(child.out.find("1 test"), std::string::npos) << child.out;
}

TEST(ObjectIds, UniqueAcrossThreadsRefreshesAndDatabases) {
    // Sized before the threads start: each thread keeps a reference to its own vector, and growing
    // the outer vector would break those references.
    std::vector<std::vector<int64_t>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& ids : drawn)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 20000; ++i) ids.push_back(NextObjectId());
        });
    // The vectors are read only after all threads have ended, so they need no lock.
    for (auto& t : threads) t.join();
    std::set<int64_t> all;
    for (auto& ids : drawn) {
        // Within one thread the ids must rise strictly. Gaps are fine, because the other threads
        // draw from the same counter.
        for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]);
        all.insert(ids.begin(), ids.end());
    }
    // 4 threads with 20000 ids each give 80000. A smaller set would mean that two threads got the
    // same id.
    EXPECT_EQ(all.size(), 80000u);

    TMemoryDatabase a, b;
    a.catalog = {{"t", "dbo", false, {"x"}}};
    b.catalog = a.catalog;
    a.Tables().Refresh();
    // The number is copied rather than the item pointer kept, because the next refresh replaces
    // the items.
    const int64_t first = a.Tables().GetItem(0)->ObjectId;
    a.Tables().Refresh();
    b.Tables().Refresh();
    // A refreshed table gets a new, higher id even though its name is unchanged, so ids must not
    // be kept across a refresh.
    EXPECT_GT(a.Tables().GetItem(0)->ObjectId, first);
    // Database b was refreshed last, so its higher id shows that both databases draw from one
    // counter.
    EXPECT_GT(b.Tables().GetItem(0)->ObjectId, a.Tables().GetItem(0)->ObjectId);
}

// ---------------------------------------------------------------------------
// Field types

TEST(FieldTypes, NamesAndSets) {
    EXPECT_EQ(SQLFieldTypeName(sqlftWChar), "NCHAR");
    EXPECT_EQ(SQLFieldTypeName(sqlftNChar), "NCHAR");
    EXPECT_EQ(SQLFieldTypeName(sqlftCursor), "cursor");
    EXPECT_EQ(SQLFieldTypeName(sqlftTimestampLTZ), "TIMESTAMP WITH LOCAL TIME ZONE");
    EXPECT_EQ(SQLFieldTypeName(sqlftDBClob), "DBCLOB");
    // Types without a name of their own give an empty string, and so do values beyond the enum. 91
    // is the first such value, as the valid ones run from 0 to 90.
    EXPECT_EQ(SQLFieldTypeName(sqlftIntervalDay), "");
    EXPECT_EQ(SQLFieldTypeName(sqlftUnknown), "");
    EXPECT_EQ(SQLFieldTypeName(static_cast<TSQLFieldType>(91)), "");

    // The type sets overlap on purpose in these checks: one type can be an interval and have a
    // scale, or have a size and count as a large object.
    EXPECT_TRUE(FieldTypeHasScale(sqlftIntervalSecond) && IsIntervalFieldType(sqlftIntervalSecond));
    EXPECT_TRUE(FieldTypeHasSize(sqlftRaw) && IsLargeObjectFieldType(sqlftRaw));
    EXPECT_TRUE(FieldTypeHasScale(sqlftNumber) && !FieldTypeHasSize(sqlftNumber));
    EXPECT_TRUE(IsIntegerFieldType(sqlftAnsiInt) && !IsIntegerFieldType(sqlftBit));
    for (TSQLFieldType blob : {sqlftLongvarchar, sqlftWLongvarchar, sqlftLongvarbinary, sqlftXml})
        EXPECT_TRUE(IsLargeObjectFieldType(blob)) << int(blob);
    // Unlike sqlftLongvarbinary above, this type is not counted as a large object.
    EXPECT_FALSE(IsLargeObjectFieldType(sqlftVarbinaryMax));
    // 200 lies well past the last type, so each of the five tests must answer false for it rather
    // than read outside its data.
    auto outOfRange = static_cast<TSQLFieldType>(200);
    EXPECT_FALSE(FieldTypeHasSize(outOfRange) || FieldTypeHasScale(outOfRange) || IsIntegerFieldType(outOfRange) ||
                 IsLargeObjectFieldType(outOfRange) || IsIntervalFieldType(outOfRange));

    // Walks all the types and adds 1 for each interval type. A new field type changes one or both
    // of these totals, so they must be updated together with the enum.
    int intervals = 0;
    for (int t = 0; t < kSQLFieldTypeCount; ++t) intervals += IsIntervalFieldType(static_cast<TSQLFieldType>(t));
    EXPECT_EQ(intervals, 13);
    EXPECT_EQ(kSQLFieldTypeCount, 91);
}

TEST(FieldTypes, TypeTextAndSizeSuffix) {
    struct Case {
        std::string typeName;
        TSQLFieldType type;
        int64_t size, precision;
        std::string text;
    };
    TMemoryDatabase db;
    TCoreTable* t = AddTable(db, "t");
    // A blank type name falls back to the name of the field type, so sqlftIntervalDay gives
    // nothing even with size 5. Precision 0 is printed, as in numeric(10, 0), while -1 leaves it
    // out, as in decimal(18). A type name that already has parentheses, like varchar(max), gets no
    // second pair, and a size of -1 adds none.
    for (const Case& c : std::vector<Case>{
             {"decimal", sqlftDecimal, 18, 2, "decimal(18, 2)"},
             {"numeric", sqlftNumeric, 10, 0, "numeric(10, 0)"},
             {"decimal", sqlftDecimal, 18, -1, "decimal(18)"},
             {"varchar(max)", sqlftVarchar, 20, 0, "varchar(max)"},
             {"", sqlftIntervalDay, 0, 0, ""},
             {"", sqlftIntervalDay, 5, 0, ""},
             {"", sqlftVarchar, 20, 0, "VARCHAR(20)"},
             {"", sqlftNumber, 12, 3, "NUMBER(12, 3)"},
             {"int", sqlftInteger, 4, 0, "int"},
             {"nvarchar", sqlftWVarchar, -1, 0, "nvarchar"},
             {"", sqlftUnknown, 10, 0, ""},
         }) {
        // The cases all add a field called "f" to the same table; the collection accepts repeated
        // names.
        TCoreField* f = AddField(*t, "f", c.typeName, c.type, c.size, c.precision);
        EXPECT_EQ(f->GetTypeText(), c.text) << c.typeName << " " << int(c.type);
    }
    EXPECT_EQ(FieldSizeSuffix(sqlftChar, 0, 0), "");
    EXPECT_EQ(ForeignKeyActionName(fkaSetDefault), "SET DEFAULT");
    EXPECT_EQ(ForeignKeyActionName(static_cast<TForeignKeyAction>(9)), "");
    EXPECT_EQ(TransactionIsolationLevelName(tilUncommited), "Uncommited");
    EXPECT_EQ(TransactionIsolationLevelName(tilSerializable), "Serializable");
}

// ---------------------------------------------------------------------------
// Names and quoting

TEST(Names, ExtractSchemaAndObject) {
    struct Case {
        std::string text, schema, object;
    };
    // The first dot splits the name, so a.b.c becomes a and b.c. A dot at the very end does not
    // split, a leading dot is dropped with an empty schema, and a dot after an opening parenthesis
    // belongs to the object, as in f(a.b).
    for (const Case& c : std::vector<Case>{{"dbo.Orders", "dbo", "Orders"},
                                           {"a.b.c", "a", "b.c"},
                                           {"x.", "", "x."},
                                           {".x", "", "x"},
                                           {"f(a.b)", "", "f(a.b)"},
                                           {"s.f(a)", "s", "f(a)"},
                                           {"Orders", "", "Orders"},
                                           {"", "", ""}}) {
        EXPECT_EQ(ExtractSchemaName(c.text), c.schema) << c.text;
        EXPECT_EQ(ExtractObjectName(c.text), c.object) << c.text;
    }
}

TEST(Names, QuoteIdentifierPerServerKind) {
    struct Case {
        uint8_t kind;
        std::string name, quoted;
    };
    // Kinds 1 and 2 use brackets, 3 double quotes and 5 backticks; the other kinds listed return
    // the name unchanged. A closing mark inside the name is doubled, so a]b becomes [a]]b]. A name
    // that is already properly quoted is left alone. [a]b] is not, as its inner bracket stands
    // single, so it is quoted as raw text: both closing brackets are doubled and a new pair goes
    // around, giving [[a]]b]]].
    for (const Case& c : std::vector<Case>{
             {1, "Order Details", "[Order Details]"},
             {1, "[Orders]", "[Orders]"},
             {1, "a]b", "[a]]b]"},
             {1, "[a]]b]", "[a]]b]"},
             {1, "[a]b]", "[[a]]b]]]"},  // not one well-formed identifier
             {1, "[a] x [b]", "[[a]] x [b]]]"},
             {1, "[", "[[]"},
             {1, "[]", "[[]]]"},
             {1, "", ""},
             {2, "a b", "[a b]"},
             {3, "a\"b", "\"a\"\"b\""},
             {3, "\"x\"", "\"x\""},
             {3, "\"", "\"\"\"\""},
             {5, "a`b", "`a``b`"},
             {5, "select", "`select`"},
             {0, "a b", "a b"},
             {4, "a]b", "a]b"},
             {6, "a\"b", "a\"b"},
             {7, "x y", "x y"},
             {9, "x", "x"},
             {10, "x", "x"},
             {200, "x y", "x y"},
         }) {
        TMemoryDatabase db(c.kind);
        EXPECT_EQ(db.QuoteIdentifier(c.name), c.quoted) << int(c.kind) << " " << c.name;
        // Names that come back unchanged are left out of the round trip. [Orders] stays [Orders]
        // when quoted, but unquoting it gives Orders, which is not the name the case began with.
        const bool alreadyQuoted = c.quoted == c.name;
        if (!alreadyQuoted) {
            EXPECT_EQ(db.UnquoteIdentifier(c.quoted), c.name) << int(c.kind) << " " << c.name;
        }
    }
    TMemoryDatabase ms(1);
    EXPECT_EQ(ms.UnquoteIdentifier("[a]]b]"), "a]b");
    // Text that is not one complete quoted identifier comes back as it is, instead of losing only
    // its outer marks.
    EXPECT_EQ(ms.UnquoteIdentifier("[a]b]"), "[a]b]");
    EXPECT_EQ(ms.UnquoteIdentifier("["), "[");
    EXPECT_EQ(ms.UnquoteIdentifier("x"), "x");
    // QuoteCatalogName takes its input as a raw name and always quotes it, even if it looks
    // quoted. It suits names read from a catalog, where brackets are part of the name.
    EXPECT_EQ(ms.QuoteCatalogName("[Orders]"), "[[Orders]]]");
}

TEST(Names, QualifiedNamesFollowSchemaSupport) {
    // Kinds 1 and 3 support schemas, so a qualified name is split and its parts are quoted
    // separately. Kinds 5 and 0 do not, so the dot stays inside a single name.
    TMemoryDatabase ms(1), my(5), generic(0), ora(3);
    EXPECT_EQ(ms.QuoteQualifiedName("dbo.Order Details"), "[dbo].[Order Details]");
    EXPECT_EQ(ms.QuoteQualifiedName("Orders"), "[Orders]");
    EXPECT_EQ(my.QuoteQualifiedName("dbo.x"), "`dbo.x`");
    EXPECT_EQ(generic.QuoteQualifiedName("dbo.x"), "dbo.x");
    EXPECT_EQ(ora.QuoteQualifiedName("S.A\"B"), "\"S\".\"A\"\"B\"");
    EXPECT_EQ(ms.BuildQualifiedName("x", "dbo", false), "dbo.x");
    // The schema is dropped, not joined on, when the server kind has no schemas.
    EXPECT_EQ(my.BuildQualifiedName("x", "dbo", true), "`x`");

    TCoreTable* t = AddTable(ms, "Orders", "dbo");
    TCoreField* f = AddField(*t, "Order Id", "int");
    EXPECT_EQ(t->GetFullName(true), "[dbo].[Orders]");
    EXPECT_EQ(t->GetFullName(false), "dbo.Orders");
    // A field's full name is just its own name, without its table or schema.
    EXPECT_EQ(f->GetFullName(false), "Order Id");
    EXPECT_EQ(f->GetFullName(true), "[Order Id]");
    const ICoreFieldsOwner* owner = dynamic_cast<const ICoreFieldsOwner*>(t);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->GetFullName(true), "[dbo].[Orders]");
    // Addresses are compared because the interface must expose the table's own collection, not a
    // copy of it.
    EXPECT_EQ(&owner->GetFields(), &t->Fields());
    EXPECT_EQ(f->GetOwnerItem(), t);
    EXPECT_EQ(f->GetDatabase(), &ms);
}

TEST(Names, ServerKindRules) {
    struct Row {
        uint8_t kind;
        bool caseSensitive, schemas, views, forwardOnly;
    };
    // The last two rows cover kind 0 and the unknown kind 11. Both get the same answers: not
    // case-sensitive, no schemas, views allowed, no forward-only cursor.
    for (const Row& r : {Row{1, true, true, true, true}, Row{2, false, false, true, false},
                         Row{3, true, true, true, true}, Row{4, true, false, true, true},
                         Row{5, false, false, true, false}, Row{6, true, true, true, false},
                         Row{7, false, false, false, false}, Row{8, false, false, false, false},
                         Row{9, true, true, true, true}, Row{10, true, false, true, true},
                         Row{0, false, false, true, false}, Row{11, false, false, true, false}}) {
        TMemoryDatabase db(r.kind);
        EXPECT_EQ(db.IsCaseSensitive(), r.caseSensitive) << int(r.kind);
        EXPECT_EQ(db.SupportsSchemas(), r.schemas) << int(r.kind);
        EXPECT_EQ(db.SupportsViews(), r.views) << int(r.kind);
        EXPECT_EQ(db.SupportsForwardOnlyCursor(), r.forwardOnly) << int(r.kind);
    }
    // The accepted names depend on the server kind. Kind 2 takes both spellings tried here, kind 5
    // refuses "primary" but takes "PRIMARYKEY", and kind 1 refuses "primarykey".
    TMemoryDatabase access(2), mysql(5), ms(1);
    EXPECT_TRUE(access.IsPrimaryKeyName("PRIMARY"));
    EXPECT_TRUE(access.IsPrimaryKeyName("PrimaryKey"));
    EXPECT_FALSE(mysql.IsPrimaryKeyName("primary"));
    EXPECT_TRUE(mysql.IsPrimaryKeyName("PRIMARYKEY"));
    EXPECT_FALSE(ms.IsPrimaryKeyName("primarykey"));
}

TEST(Lookup, FindByQualifiedNameAndCase) {
    TMemoryDatabase ms(1);
    TCoreTable* dboOrders = AddTable(ms, "Orders", "dbo");
    EXPECT_EQ(ms.Tables().Find("dbo.Orders"), dboOrders);
    // A bare name does not match a table that has a schema. It is found only once a table with an
    // empty schema exists, which is why the second Orders is added after this check.
    EXPECT_EQ(ms.Tables().Find("Orders"), nullptr);
    EXPECT_EQ(ms.Tables().Find("dbo.ORDERS"), nullptr);
    TCoreTable* bare = AddTable(ms, "Orders");
    EXPECT_EQ(ms.Tables().Find("Orders"), bare);
    EXPECT_EQ(ms.Tables().Find("Orders", "dbo"), dboOrders);
    TCoreTable* func = AddTable(ms, "f(a.b)");
    EXPECT_EQ(ms.Tables().Find("f(a.b)"), func);
    EXPECT_EQ(ms.Tables().FindById(dboOrders->ObjectId), dboOrders);
    // An unknown id gives null, but a bad position throws. With three tables in the list, position
    // 3 is the first one past the end.
    EXPECT_EQ(ms.Tables().FindById(-5), nullptr);
    EXPECT_THROW(ms.Tables().GetItem(3), Exception);
    EXPECT_THROW(ms.Tables().Delete(-1), Exception);

    TMemoryDatabase my(5);
    TCoreTable* orders = AddTable(my, "Orders");
    EXPECT_EQ(my.Tables().Find("ORDERS"), orders);
    EXPECT_EQ(my.Tables().Find("ORDERS", "dbo"), orders);  // no schemas: the schema is not compared
    EXPECT_EQ(my.Tables().Find("dbo.ORDERS"), nullptr);     // searched as one name
    TCoreField* f = AddField(*orders, "Qty", "int");
    // Fields follow the case rule of the database they belong to, here kind 5, which ignores case.
    EXPECT_EQ(orders->Fields().Find("qty"), f);
    AddField(*orders, "a.b", "int");
    EXPECT_NE(orders->Fields().Find("a.b"), nullptr);  // sub-items never split at dots
    EXPECT_EQ(orders->Fields().GetNamesText(), "Qty, a.b");

    TMemoryDatabase ora(3);
    // The bytes are UTF-8 for a word that starts with a capital E with acute accent. The second
    // search differs only in the case of that letter, so a case-sensitive kind must not find it.
    AddTable(ora, "\xc3\x89t\xc3\xa9", "S");
    EXPECT_NE(ora.Tables().Find("S.\xc3\x89t\xc3\xa9"), nullptr);
    EXPECT_EQ(ora.Tables().Find("S.\xc3\xa9t\xc3\xa9"), nullptr);
    TMemoryDatabase access(2);
    AddTable(access, "\xc3\x89t\xc3\xa9");
    EXPECT_NE(access.Tables().Find("\xc3\xa9T\xc3\xa9"), nullptr);  // case-insensitive beyond ASCII
}

TEST(Lookup, FindObjectByIdSearchesViewsTablesAndTheirParts) {
    TMemoryDatabase db(1);
    TCoreTable* t = AddTable(db, "t");
    TCoreField* f = AddField(*t, "a", "int");
    TCoreIndex* ix = AddIndex(*t, "ix", {"a"});
    TCoreForeignKey* fk = t->ForeignKeys().AddItem();
    TCoreView* v = db.Views().AddItem();
    TCoreField* vf = v->Fields().AddItem();
    // Tables, their fields, indexes and foreign keys, and views are all found through the one call
    // on the database.
    for (TCoreNamedItem* item : std::vector<TCoreNamedItem*>{t, f, ix, fk, v})
        EXPECT_EQ(db.FindObjectById(item->ObjectId), item);
    // The view's field has an id, but the search does not go into the fields of views.
    EXPECT_EQ(db.FindObjectById(vf->ObjectId), nullptr);
    // Ids start at 1, so 0 matches no object.
    EXPECT_EQ(db.FindObjectById(0), nullptr);
}

// ---------------------------------------------------------------------------
// Refresh, disconnect, clone

TEST(Refresh, NamesFullLoadsWarningsAndSchemas) {
    TMemoryDatabase db(1);
    // Three tables and one view. Schema dbo occurs twice so that the list of used schemas can be
    // checked for repeats.
    db.catalog = {{"a", "dbo", false, {"x", "y"}}, {"b", "sales", false, {}}, {"c", "dbo", false, {}},
                  {"v", "rpt", true, {"z"}}};
    EXPECT_EQ(db.Tables().Count(), 0);
    db.Tables().RefreshNames();
    // Names loaded and fully loaded are separate flags; a names-only refresh sets just the first.
    EXPECT_TRUE(db.Tables().NamesLoaded());
    EXPECT_FALSE(db.Tables().FullyLoaded());
    ASSERT_EQ(db.Tables().Count(), 3);
    EXPECT_EQ(db.Tables().GetItem(1)->NameSpace, "sales");
    EXPECT_TRUE(db.Warnings().empty());
    // Schemas are listed once each, in the order they are first met: a gives dbo, b gives sales,
    // and c adds nothing new.
    EXPECT_EQ(db.UsedSchemaNames(), (std::vector<std::string>{"dbo", "sales"}));

    db.Views().Refresh();
    // The view's schema joins the end of the list that the tables began, so the list covers both
    // collections.
    EXPECT_EQ(db.UsedSchemaNames(), (std::vector<std::string>{"dbo", "sales", "rpt"}));
    ASSERT_EQ(db.Warnings().size(), 1u);  // views have no fields until their own refresh
    EXPECT_EQ(db.Warnings()[0].Code, 101);
    EXPECT_EQ(db.Warnings()[0].ObjectName, "v");
    EXPECT_EQ(db.Warnings()[0].SchemaName, "rpt");

    TCoreTable* a = db.Tables().Find("dbo.a");
    ASSERT_NE(a, nullptr);
    a->Fields().RefreshNames();
    EXPECT_EQ(a->Fields().GetNamesText(), "x, y");
    EXPECT_EQ(a->Fields().GetItem(0)->TypeName, "");
    EXPECT_FALSE(a->Fields().FullyLoaded());
    a->Fields().Refresh();
    // The type on item 0 shows that the full refresh emptied the collection first. Had it only
    // added to the list, item 0 would still be the names-only copy with a blank type.
    EXPECT_EQ(a->Fields().GetItem(0)->TypeName, "int");
    EXPECT_TRUE(a->Fields().FullyLoaded());

    // No provider for indexes: empty, and the flag is still set.
    a->Indexes().Refresh();
    EXPECT_EQ(a->Indexes().Count(), 0);
    EXPECT_TRUE(a->Indexes().FullyLoaded());
    // A table outside any database has nobody to ask for fields, so refreshing it must cope
    // without an owner.
    TCoreTable plain;
    plain.Fields().Refresh();
    EXPECT_TRUE(plain.Fields().FullyLoaded());
}

TEST(Refresh, ProviderFailurePassesThroughAndLeavesTheFlagOff) {
    TMemoryDatabase db(1);
    // Two tables are needed, because the provider throws only when it reaches the second one.
    db.catalog = {{"a", "dbo", false, {}}, {"b", "dbo", false, {}}};
    db.failRefresh = true;
    try {
        db.Tables().Refresh();
        // Reached only if Refresh returns normally; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "catalog query failed");
    }
    // With the flag off, callers can tell that the item left in the collection is only part of the
    // list.
    EXPECT_FALSE(db.Tables().FullyLoaded());
    EXPECT_EQ(db.Tables().Count(), 1);  // as far as the provider got
}

TEST(Refresh, DisconnectEmptiesMetadataWhateverTheResult) {
    // Mode 0 disconnects and returns true, mode 1 returns false and mode 2 throws. The metadata
    // must be gone in all three, so clearing may not depend on a successful return.
    for (int mode = 0; mode < 3; ++mode) {
        TMemoryDatabase db(1);
        db.catalog = {{"a", "dbo", false, {}}, {"v", "dbo", true, {}}};
        ASSERT_TRUE(db.Connect());
        db.Tables().Refresh();
        db.Views().RefreshNames();
        // Filled by hand, since no provider here supplies data types; otherwise the check for an
        // empty list would prove nothing.
        db.DataTypes().push_back({"int", sqlftInteger});
        db.disconnectResult = mode != 1;
        db.disconnectThrows = mode == 2;
        if (mode == 2)
            EXPECT_THROW(db.Disconnect(), Exception);
        else
            EXPECT_EQ(db.Disconnect(), mode == 0);
        EXPECT_EQ(db.Tables().Count(), 0);
        EXPECT_EQ(db.Views().Count(), 0);
        EXPECT_TRUE(db.UsedSchemaNames().empty());
        EXPECT_TRUE(db.DataTypes().empty());
        EXPECT_TRUE(db.Warnings().empty());
        // Emptying does not turn the flags off. After a disconnect an empty collection with its
        // flag set does not mean that the server has no tables.
        EXPECT_TRUE(db.Tables().FullyLoaded());
        EXPECT_TRUE(db.Views().NamesLoaded());
    }
}

TEST(Clone, CopiesSettingsAndThenMetadataWithTheSameIds) {
    // Kind 3 differs from the default kind of NewInstance, so the clone can only have it if Clone
    // copies it.
    TMemoryDatabase db(3);
    db.SetName("shop");
    db.Login = "u";
    db.Password = "p";
    db.ShowSystemObjects = true;
    db.ConnectionTimeout = 7;
    db.CommandTimeout = 9;
    db.IsolationLevel = tilSerializable;
    db.UseTransaction = true;
    TCoreTable* t = AddTable(db, "T", "S");
    TCoreField* f = AddField(*t, "F", "NUMBER", sqlftNumber, 12, 2);
    f->NotNull = true;
    f->DefaultValue = "0";
    f->Seed = 5;
    TCoreIndex* ix = AddIndex(*t, "IX", {"F"}, false, true);
    ix->Parts[0].Desc = true;
    TCoreForeignKey* fk = t->ForeignKeys().AddItem();
    fk->KeyColumns = {"F"};
    fk->ForeignTableName = "P";
    fk->DeleteAction = fkaCascade;
    TCoreView* v = db.Views().AddItem();
    v->Name = "V";
    v->Fields().AddItem()->Name = "G";

    // Clone copies the settings only. The tables and views come with the separate CopyMetadataTo
    // call below.
    std::unique_ptr<TCoreDatabase> clone = db.Clone();
    EXPECT_EQ(clone->GetName(), "shop");
    EXPECT_EQ(clone->Login, "u");
    EXPECT_EQ(clone->Password, "p");
    EXPECT_TRUE(clone->ShowSystemObjects);
    EXPECT_EQ(clone->ConnectionTimeout, 7);
    EXPECT_EQ(clone->CommandTimeout, 9);
    EXPECT_EQ(clone->IsolationLevel, tilSerializable);
    EXPECT_TRUE(clone->UseTransaction);
    EXPECT_EQ(clone->ServerKind(), TServerKind::Oracle);
    EXPECT_FALSE(clone->GetConnected());
    EXPECT_EQ(clone->Tables().Count(), 0);

    db.CopyMetadataTo(clone.get());
    ASSERT_EQ(clone->Tables().Count(), 1);
    TCoreTable* ct = clone->Tables().GetItem(0);
    EXPECT_NE(dynamic_cast<TMemoryTable*>(ct), nullptr);  // the target's own item class
    // The ids are carried over, not drawn anew, so an id taken from the source finds the matching
    // object in the clone.
    EXPECT_EQ(ct->ObjectId, t->ObjectId);
    // The copied table must point to its new database. A link back to the source would apply the
    // wrong settings and dangle once the source is gone.
    EXPECT_EQ(ct->GetDatabase(), clone.get());
    EXPECT_EQ(ct->GetDDL(), t->GetDDL());
    TCoreField* cf = ct->Fields().GetItem(0);
    EXPECT_EQ(cf->ObjectId, f->ObjectId);
    EXPECT_EQ(cf->Seed, 5);
    EXPECT_EQ(cf->GetOwnerItem(), ct);
    EXPECT_EQ(ct->Indexes().GetItem(0)->Parts[0].Desc, true);
    EXPECT_EQ(ct->ForeignKeys().GetItem(0)->DeleteAction, fkaCascade);
    ASSERT_EQ(clone->Views().Count(), 1);
    EXPECT_EQ(clone->Views().GetItem(0)->ObjectId, v->ObjectId);
    EXPECT_EQ(clone->Views().GetItem(0)->Fields().GetItem(0)->Name, "G");
    // Searching with the source field's id returns the clone's own field, not the source's.
    EXPECT_EQ(clone->FindObjectById(f->ObjectId), cf);

    // The copies are independent of the source.
    t->Fields().Clear();
    // The source's fields have just been cleared, so the pointer f is no longer valid from here
    // on.
    EXPECT_EQ(ct->Fields().Count(), 1);
    // A null target must be accepted. There is nothing to compare; the test passes if the call
    // returns normally.
    db.CopyTo(nullptr);
}

// ---------------------------------------------------------------------------
// Tidying and duplicate indexes

TEST(FieldTypeFromName, TidiesPerServerKind) {
    // Holds the field as the server describes it, followed by the type, size, precision, default
    // and auto-increment flag expected after tidying.
    struct Case {
        uint8_t kind;
        std::string typeName;
        int64_t size, precision;
        std::string defaultValue;
        bool notNull;
        TSQLFieldType type;
        int64_t wantSize, wantPrecision;
        std::string wantDefault;
        bool autoIncrement;
    };
    // For kind 1, nvarchar with size 0 becomes the max type, but with size 50 it keeps its size.
    // The default ((0)) loses one pair of parentheses, and "create default d as 5" shrinks to 5,
    // while the same text without "as" stays. The default null is dropped only if the field is NOT
    // NULL. Size and precision are reset where the type has none: bigint 8, 3 becomes 8, 0. The
    // first word must match whole, so "blob sub_type 1" is recognised and "blobby" is not.
    for (const Case& c : std::vector<Case>{
             {1, "nvarchar", 0, 0, "", false, sqlftNVarcharMax, 0, 0, "", false},
             {1, "varchar", 0, 0, "", false, sqlftVarcharMax, 0, 0, "", false},
             {1, "varbinary", 0, 0, "", false, sqlftUnknown, 0, 0, "", false},
             {1, "varbinary(max)", 0, 0, "", false, sqlftVarbinaryMax, 0, 0, "", false},
             {1, "nvarchar", 50, 0, "((0))", false, sqlftWVarchar, 50, 0, "(0)", false},
             {1, "int", 4, 0, " \r\ncreate default d as 5\r\n", false, sqlftUnknown, 4, 0, "5", false},
             {1, "int", 4, 0, "create default d", false, sqlftUnknown, 4, 0, "create default d", false},
             {1, "char", 10, 0, "null", true, sqlftChar, 10, 0, "", false},
             {1, "char", 10, 0, "null", false, sqlftChar, 10, 0, "null", false},
             {1, "bigint identity", 8, 0, "", false, sqlftUnknown, 8, 0, "", true},
             {1, "bigint", 8, 3, "", false, sqlftBigint, 8, 0, "", false},
             {1, "timestamp", 0, 0, "", false, sqlftDatetime, 0, 0, "", false},
             {1, "timestamp", 8, 0, "", false, sqlftTimestamp, 8, 0, "", false},
             {1, "sql_variant", 0, 0, "", false, sqlftBinary, 8000, 0, "", false},
             {6, "sql_variant", 0, 0, "", false, sqlftUnknown, 0, 0, "", false},
             {1, "uniqueidentifier", 16, 0, "", false, sqlftGUID, 16, 0, "", false},
             {1, "date", 10, 0, "", false, sqlftDate, 0, 0, "", false},
             {1, "ntext", 16, 4, "", false, sqlftWLongvarchar, 0, 0, "", false},
             {6, "serial", 4, 0, "NEXTVAL('s')", false, sqlftUnknown, 4, 0, "NEXTVAL('s')", true},
             {6, "bpchar", 3, 0, "", false, sqlftChar, 3, 0, "", false},
             {6, "bytea", 0, 0, "", false, sqlftLongvarbinary, 0, 0, "", false},
             {3, "SYS.XMLTYPE", 0, 0, "", false, sqlftXml, 0, 0, "", false},
             {3, "INTERVAL DAY(2) TO SECOND(6)", 2, 6, "", false, sqlftIntervalDayToSecond, 2, 6, "", false},
             {3, "INTERVAL YEAR(2) TO MONTH", 2, 0, "", false, sqlftIntervalYearToMonth, 2, 0, "", false},
             {3, "interval hour to minute", 0, 0, "", false, sqlftIntervalHourToMinute, 0, 0, "", false},
             {3, "interval minute", 0, 0, "", false, sqlftIntervalMinute, 0, 0, "", false},
             {3, "interval second", 0, 0, "", false, sqlftIntervalSecond, 0, 0, "", false},
             {0, "smalldatetime", 0, 0, "", false, sqlftDatetime, 0, 0, "", false},
             {0, "blob sub_type 1", 0, 0, "", false, sqlftLongvarbinary, 0, 0, "", false},
             {0, "blobby", 0, 0, "", false, sqlftUnknown, 0, 0, "", false},
         }) {
        // A new database for each case, so that its warnings can come from this case only.
        TMemoryDatabase db(c.kind);
        TCoreTable* t = AddTable(db, "t", "s");
        TCoreField* f = AddField(*t, "f", c.typeName, sqlftUnknown, c.size, c.precision);
        f->DefaultValue = c.defaultValue;
        f->NotNull = c.notNull;
        // Works on the field in place. The table is passed along so that a warning can name the
        // object and its schema.
        db.FieldTypeFromName(t, *f);
        const std::string what = std::to_string(c.kind) + " " + c.typeName;
        EXPECT_EQ(f->FieldType, c.type) << what;
        EXPECT_EQ(f->Size, c.wantSize) << what;
        EXPECT_EQ(f->Precision, c.wantPrecision) << what;
        EXPECT_EQ(f->DefaultValue, c.wantDefault) << what;
        EXPECT_EQ(f->AutoIncrement, c.autoIncrement) << what;
        const bool warned = !db.Warnings().empty();
        // A warning appears exactly when the type is still unknown afterwards, so a case fails
        // both for a missing warning and for a needless one.
        EXPECT_EQ(warned, c.type == sqlftUnknown) << what;
        if (warned) {
            EXPECT_EQ(db.Warnings()[0].Code, 100);
            EXPECT_EQ(db.Warnings()[0].ObjectName, "t");
            EXPECT_EQ(db.Warnings()[0].SchemaName, "s");
            EXPECT_EQ(db.Warnings()[0].SubObjectName, "f");
            EXPECT_EQ(db.Warnings()[0].SubObjectKind, 2);
        }
    }
    // A type name that matches nothing keeps the type the field had.
    TMemoryDatabase db(1);
    TCoreField loose;
    loose.TypeName = "money";
    loose.FieldType = sqlftCurrency;
    // The table may be null, and the field need not belong to a collection.
    db.FieldTypeFromName(nullptr, loose);
    EXPECT_EQ(loose.FieldType, sqlftCurrency);
}

TEST(RemoveDuplicateIndexes, KeepsTheStrongerIndexAndItsName) {
    // Eleven indexes go in and seven remain. Two are duplicates only if their columns agree in
    // number, order and case, so {a, b, c} is kept beside {a, b}, and "B" beside "b". A primary
    // index beats a unique one and a unique one beats a plain one, wherever they stand; between
    // equals the first stays.
    TMemoryDatabase db(1);
    TCoreTable* t = AddTable(db, "t");
    AddIndex(*t, "", {"a", "b"}, true);         // primary without a name
    AddIndex(*t, "uq_ab", {"a", "b"}, false, true);
    AddIndex(*t, "ix_c", {"c"});
    AddIndex(*t, "pk_c", {"c"}, true);          // primary after a plain one
    AddIndex(*t, "ix_d1", {"d"});
    AddIndex(*t, "ix_d2", {"d"});
    AddIndex(*t, "ix_e", {"e"});
    AddIndex(*t, "uq_e", {"e"}, false, true);
    AddIndex(*t, "ix_ab_c", {"a", "b", "c"});
    AddIndex(*t, "ix_B", {"B"});
    AddIndex(*t, "ix_b", {"b"});
    db.RemoveDuplicateIndexes();
    std::vector<std::string> names;
    for (int i = 0; i < t->Indexes().Count(); ++i) names.push_back(t->Indexes().GetItem(i)->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"uq_ab", "pk_c", "ix_d1", "uq_e", "ix_ab_c", "ix_B", "ix_b"}));
    // The unnamed primary index won over uq_ab but took its name, so the survivor is primary and
    // also has a name.
    EXPECT_TRUE(t->Indexes().GetItem(0)->Primary);
}

// ---------------------------------------------------------------------------
// DDL

TEST(DDL, TableWithPrimaryKeyIndexAndForeignKey) {
    TMemoryDatabase db(1);
    // The database name matters for foreign keys: a catalog equal to it is left out of REFERENCES,
    // while the different catalog "archive" below is written.
    db.SetName("shop");
    TCoreTable* t = AddTable(db, "Order Lines", "dbo");
    TCoreField* id = AddField(*t, "Id", "int", sqlftInteger);
    id->NotNull = true;
    // With no type name, the text is built from the field type, size and precision, giving
    // DECIMAL(18, 2).
    TCoreField* price = AddField(*t, "Price", "", sqlftDecimal, 18, 2);
    price->DefaultValue = "0";
    price->Collation = "";
    // The closing bracket in the name must come out doubled inside the quotes, as [Note]]].
    TCoreField* note = AddField(*t, "Note]", "varchar", sqlftVarchar, 40);
    note->Collation = "Latin1_General_CI_AS";
    // An index without a name produces ADD PRIMARY KEY with no CONSTRAINT part.
    AddIndex(*t, "", {"Id"}, true);
    TCoreIndex* ix = AddIndex(*t, "ix_price", {"Price", "Id"}, false, true);
    ix->Parts[0].Desc = true;
    ix->IndexType = sqlitClustered;
    TCoreForeignKey* fk = t->ForeignKeys().AddItem();
    fk->Name = "fk_order";
    fk->KeyColumns = {"Id"};
    fk->ForeignTableCatalog = "shop";
    fk->ForeignTableSchema = "dbo";
    fk->ForeignTableName = "Orders";
    fk->ForeignKeyColumns = {"Order Id"};
    fk->UpdateAction = fkaNoAction;
    fk->DeleteAction = fkaCascade;
    // This key has no name, no schema and no referenced columns, so the CONSTRAINT part, the
    // schema and the column list after REFERENCES are all left out.
    TCoreForeignKey* other = t->ForeignKeys().AddItem();
    other->KeyColumns = {"Id", "Price"};
    other->ForeignTableCatalog = "archive";
    other->ForeignTableName = "Old";
    other->UpdateAction = fkaSetNull;
    other->DeleteAction = fkaRestrict;

    // Compares the whole text, so order and spacing count too: the table, its primary key, other
    // indexes, then foreign keys. Lines end in CR LF, a blank line separates statements, and
    // nothing follows the last semicolon.
    EXPECT_EQ(t->GetDDL(),
              "CREATE TABLE [dbo].[Order Lines](\r\n"
              "    [Id] int NOT NULL,\r\n"
              "    [Price] DECIMAL(18, 2) DEFAULT 0,\r\n"
              "    [Note]]] varchar(40) COLLATE Latin1_General_CI_AS\r\n"
              ");\r\n\r\n"
              "ALTER TABLE [dbo].[Order Lines]\r\n    ADD PRIMARY KEY ([Id]);\r\n\r\n"
              "CREATE UNIQUE CLUSTERED INDEX [ix_price] ON [dbo].[Order Lines]\r\n    ([Price] DESC, [Id]);\r\n\r\n"
              "ALTER TABLE [dbo].[Order Lines]\r\n    ADD CONSTRAINT [fk_order]\r\n"
              "    FOREIGN KEY ([Id]) REFERENCES [dbo].[Orders]([Order Id])\r\n"
              "    ON UPDATE NO ACTION ON DELETE CASCADE;\r\n\r\n"
              "ALTER TABLE [dbo].[Order Lines]\r\n    ADD FOREIGN KEY ([Id], [Price]) REFERENCES [archive].[Old]\r\n"
              "    ON UPDATE SET NULL ON DELETE RESTRICT;");
    TCoreView view;
    // A view with nothing filled in gives empty text, not an incomplete statement.
    EXPECT_EQ(view.GetDDL(), "");
}

TEST(DDL, LaterPrimaryIndexWinsAndFilterIndexesKeepTheirCondition) {
    TMemoryDatabase db(5);
    TCoreTable* t = AddTable(db, "t");
    AddField(*t, "a", "int");
    AddIndex(*t, "pk1", {"a"}, true);
    // The second primary index replaces pk1, which is left out of the text altogether. Column b is
    // not a field of the table, so the DDL writer takes index columns as given.
    AddIndex(*t, "pk2", {"b"}, true);
    TCoreIndex* filtered = t->Indexes().AddItem();
    filtered->Name = "fx";
    // The index has no parts; its condition is written between the parentheses as it stands,
    // without quoting, because it is an expression and not a name.
    filtered->FilterCondition = "lower(a)";
    const std::string ddl = t->GetDDL();
    EXPECT_EQ(ddl,
              "CREATE TABLE `t`(\r\n    `a` int\r\n);\r\n\r\n"
              "ALTER TABLE `t`\r\n    ADD CONSTRAINT `pk2`\r\n    PRIMARY KEY (`b`);\r\n\r\n"
              "CREATE INDEX `fx` ON `t`\r\n    (lower(a));");
}

// ---------------------------------------------------------------------------
// Independent check: sqlite3 runs the text the model writes.

std::string Sqlite(const std::string& dbFile, const std::string& sql) {
    // Control characters separate cells and rows, so a value holding a bar or a line break cannot
    // be mistaken for a boundary. The -bail option stops at the first failing statement, and
    // -nullvalue makes NULL differ from an empty string.
    auto r = testsupport::Run({"sqlite3", "-batch", "-bail", "-separator", "\x1f", "-newline", "\x1e",
                               "-nullvalue", "<null>", dbFile},
                              sql);
    // EXPECT is used because ASSERT needs a function that returns nothing. The caller therefore
    // still gets the output after a failure and has to check the row count.
    EXPECT_EQ(r.exitCode, 0) << sql << "\n" << r.err;
    return r.out;
}

// Splits the output of Sqlite into rows and cells. For example a, 0x1f, b, 0x1e, c, 0x1e gives the
// rows {a, b} and {c}; the final 0x1e does not start an empty row.
std::vector<std::vector<std::string>> Rows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\x1e', start);
        // Output that lacks the final separator still gives its last row.
        if (end == std::string::npos) end = out.size();
        std::vector<std::string> cells;
        std::string line = out.substr(start, end - start);
        size_t s = 0;
        for (;;) {
            size_t e = line.find('\x1f', s);
            // Each row yields at least one cell, and a separator at the end of a row yields an
            // empty last cell, so the column positions stay right.
            cells.push_back(line.substr(s, e == std::string::npos ? std::string::npos : e - s));
            if (e == std::string::npos) break;
            s = e + 1;
        }
        rows.push_back(cells);
        start = end + 1;
    }
    return rows;
}

// The parameter is the server kind, which selects the quoting style that sqlite3 has to accept.
class SqliteCheck : public ::testing::TestWithParam<uint8_t> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without sqlite3 reports
        // a skip and not a failure.
        if (!testsupport::HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    }
    // A new fixture is built for each test, so the parameter runs do not share a database file.
    testsupport::TempDir dir;
};

TEST_P(SqliteCheck, CreateTableTextRunsAndTableInfoMatches) {
    const uint8_t kind = GetParam();
    TMemoryDatabase db(kind);
    const bool brackets = kind == 1;  // sqlite cannot escape "]" inside brackets
    // "main" is sqlite's own name for the opened database, so the qualified name written for kind
    // 3 works there.
    TCoreTable* t = AddTable(db, brackets ? "Order Details" : "Order \"Det`ails\"", kind == 3 ? "main" : "");
    struct Col {
        std::string name, typeName;
        TSQLFieldType type;
        int64_t size, precision;
        bool notNull;
        std::string def;
    };
    // The names need quoting for various reasons: reserved words, spaces, quote marks and letters
    // beyond ASCII. A blank type name makes the model write the type text itself.
    std::vector<Col> cols = {
        {"Id", "integer", sqlftInteger, 0, 0, true, ""},
        {"select", "", sqlftDecimal, 18, 2, false, "0"},
        {"Unit Price", "numeric", sqlftNumeric, 10, 0, true, "1.5"},
        {brackets ? "it's" : "it's \"odd\" `name`", "", sqlftVarchar, 40, 0, false, "'n/a'"},
        {brackets ? "x y" : "[x]", "", sqlftLongvarbinary, 0, 0, false, ""},
        {"from", "TIMESTAMP", sqlftTimestamp, 0, 0, false, "CURRENT_TIMESTAMP"},
        {"\xc3\xa9t\xc3\xa9", "", sqlftWVarchar, 5, 0, false, ""},
    };
    for (const Col& c : cols) {
        TCoreField* f = AddField(*t, c.name, c.typeName, c.type, c.size, c.precision);
        f->NotNull = c.notNull;
        f->DefaultValue = c.def;
    }
    // sqlite takes no schema in CREATE INDEX ... ON, so the index goes with the unqualified tables.
    TCoreIndex* ix = nullptr;
    if (t->NameSpace.empty()) {
        ix = AddIndex(*t, "by price", {"Unit Price", "select"}, false, true);
        ix->Parts[1].Desc = true;
    }
    const std::string file = dir.file("m.db");
    const std::string ddl = t->GetDDL();
    // Keeps the text up to and including the end of CREATE TABLE; the 4 is the length of CR, LF,
    // ")" and ";". The index statement is then added from the index's own GetDDL, so it runs once.
    Sqlite(file, ddl.substr(0, ddl.find("\r\n);") + 4) + "\n" + (ix ? ix->GetDDL() : std::string()) + "\n");

    // The raw name goes through QuoteCatalogName, since it may contain quote marks that belong to
    // the name.
    auto info = Rows(Sqlite(file, "PRAGMA table_info(" + db.QuoteCatalogName(t->Name) + ");"));
    ASSERT_EQ(info.size(), cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        // table_info returns six cells: position, name, type, not-null flag, default and primary
        // key. Cells 1 to 4 are compared below.
        ASSERT_EQ(info[i].size(), 6u);
        const TCoreField* f = t->Fields().GetItem(static_cast<int>(i));
        EXPECT_EQ(info[i][1], f->Name);
        EXPECT_TRUE(Utf8SameText(info[i][2], f->GetTypeText())) << info[i][2];  // sqlite upper-cases "integer"
        EXPECT_EQ(info[i][3], f->NotNull ? "1" : "0") << f->Name;
        // A column without a default is reported as NULL, which the Sqlite helper prints as
        // <null>.
        EXPECT_EQ(info[i][4], f->DefaultValue.empty() ? "<null>" : f->DefaultValue) << f->Name;
    }
    if (ix) {
        auto index = Rows(Sqlite(file, "PRAGMA index_xinfo(" + db.QuoteCatalogName("by price") + ");"));
        // index_xinfo also lists the row id that sqlite stores with the index, so there may be
        // more rows than key columns. Cell 2 is the column name and cell 3 is 1 for descending.
        ASSERT_GE(index.size(), 2u);
        EXPECT_EQ(index[0][2], "Unit Price");
        EXPECT_EQ(index[0][3], "0");
        EXPECT_EQ(index[1][2], "select");
        EXPECT_EQ(index[1][3], "1");
    }

    // Every name from the catalog goes back into a query through quoting; a
    // name quoted twice stays quoted once.
    std::vector<std::string> quoted;
    for (const Col& c : cols) quoted.push_back(db.QuoteIdentifier(db.QuoteCatalogName(c.name)));
    std::string list;
    for (size_t i = 0; i < quoted.size(); ++i) list += (i ? ", " : "") + quoted[i];
    // Only Id and Unit Price get values, so the other columns show whether sqlite understood their
    // defaults. The insert and the select build the table name in two different ways, and both
    // must reach the same table.
    auto rows = Rows(Sqlite(file, "insert into " + t->GetFullName(true) + " (" + quoted[0] + ", " + quoted[2] +
                                      ") values (7, 2);\nselect " + list + " from " +
                                      db.QuoteQualifiedName(t->GetFullName(false)) + ";"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "7");
    EXPECT_EQ(rows[0][1], "0");
    // The default was written as 'n/a' with its quotes; the stored value comes back without them,
    // so it was read as a string literal.
    EXPECT_EQ(rows[0][3], "n/a");
}

// One kind for each quoting style: brackets, double quotes and backticks. The name function labels
// the runs kind1, kind3 and kind5.
INSTANTIATE_TEST_SUITE_P(QuotedKinds, SqliteCheck, ::testing::Values(1, 3, 5),
                         [](const auto& info) { return "kind" + std::to_string(int(info.param)); });

}  // namespace
