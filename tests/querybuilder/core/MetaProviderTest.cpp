// Metadata providers over the sample SQLite database: the event provider
// answered from the program's core metadata (names checked against python3's
// sqlite3), the SQL path through real ODBC data sets, the provider errors,
// and the registry.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "CatalogKit.h"
#include "engine/CoreMeta.h"
#include "querybuilder/core/vtQBEventMetaProvider.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"

namespace {

using catalogkit::Catalog;
using testsupport::TSqliteCoreDatabase;

class SampleCatalog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir();
        sample_ = new testsupport::SampleDatabase(testsupport::BuildSampleDatabase(*dir_));
    }
    static void TearDownTestSuite() {
        delete sample_;
        delete dir_;
    }
    void SetUp() override {
        db.SetName(sample_->path);
        ASSERT_TRUE(db.Connect());
        db.Tables().RefreshNames();
        db.Views().RefreshNames();
        c.Dialect.SetIdentCaseSens(icsNonSensitive);  // SQLite compares names without case
        c.Context.SetMetadataProvider(&provider);
        auto names = [](TCoreNamedItemCollection& from) {
            return [&from](TvtBaseMetadataProvider&, TSQLDatabaseObjectsList& list) {
                for (int i = 0; i < from.Count(); ++i) list.AddName(from.GetItem(i)->Name, true);
            };
        };
        provider.OnGetTables = names(db.Tables());
        provider.OnGetViews = names(db.Views());
        provider.OnLoadObjectMetadata = [this](TvtBaseMetadataProvider&, TvtBaseSQLContext&, TvtMetadataObject& o) {
            ++metadataLoads;
            TCoreNamedItem* item = o.GetKind() == mokTable ? static_cast<TCoreNamedItem*>(db.Tables().Find(o.GetObjectName()))
                                                           : static_cast<TCoreNamedItem*>(db.Views().Find(o.GetObjectName()));
            auto* owner = dynamic_cast<ICoreFieldsOwner*>(item);
            if (!owner) return true;
            owner->GetFields().Refresh();
            for (int i = 0; i < owner->GetFields().Count(); ++i) {
                TCoreField* f = owner->GetFields().GetItem(i);
                auto name = TastNodeBase::New<TSQLQualifiedName>(&c.Context);
                name->AddIdentifierPart(f->Name, true);
                TvtMetadataField* field = o.GetFields().AddFieldEx(*name, ftUnknown, "", "", "", false, !f->NotNull, 0);
                field->FieldTypeName = f->TypeName;
            }
            return true;
        };
        provider.OnGetTableRelations = [this](TvtBaseMetadataProvider&, const TSQLQualifiedName& table,
                                              std::vector<std::unique_ptr<TSQLMetadataRelation>>& out) {
            TCoreTable* t = db.Tables().Find(table.GetUnquotedText());
            if (!t) return;
            t->ForeignKeys().Refresh();
            for (int i = 0; i < t->ForeignKeys().Count(); ++i) {
                TCoreForeignKey* k = t->ForeignKeys().GetItem(i);
                auto r = std::make_unique<TSQLMetadataRelation>(&c.Context);
                r->TableName = table.Clone(&c.Context);
                for (const auto& col : k->KeyColumns) r->KeyFields.AddName(col, true);
                r->RefTableName = TastNodeBase::New<TSQLQualifiedName>(&c.Context);
                r->RefTableName->AddIdentifierPart(k->ForeignTableName, true);
                for (const auto& col : k->ForeignKeyColumns) r->RefFields.AddName(col, true);
                out.push_back(std::move(r));
            }
            // One for another table, which the provider must skip.
            auto stray = std::make_unique<TSQLMetadataRelation>(&c.Context);
            stray->TableName = TastNodeBase::New<TSQLQualifiedName>(&c.Context);
            stray->TableName->AddIdentifierPart("not_" + table.GetUnquotedText(), true);
            stray->RefTableName = TastNodeBase::New<TSQLQualifiedName>(&c.Context);
            out.push_back(std::move(stray));
        };
    }

    // "kind|name" and "column|table|name" lines as python's sqlite3 reads them.
    std::string PythonCatalog() {
        return testsupport::RunPython(R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
for kind, name in con.execute("select type, name from sqlite_master where type in ('table','view') and name not like 'sqlite%' order by type, name"):
    print('%s|%s' % (kind, name))
    for row in con.execute('PRAGMA table_info("%s")' % name.replace('"', '""')):
        print('column|%s|%s' % (name, row[1]))
)",
                                       {sample_->path})
            .out;
    }

    static testsupport::TempDir* dir_;
    static testsupport::SampleDatabase* sample_;
    TSqliteCoreDatabase db;
    Catalog c;
    TvtEventMetadataProvider provider;
    int metadataLoads = 0;
};

testsupport::TempDir* SampleCatalog::dir_ = nullptr;
testsupport::SampleDatabase* SampleCatalog::sample_ = nullptr;

std::string Dump(TvtMetadataContainer& container, bool withColumns) {
    std::map<std::string, std::string> sorted;  // python sorts by kind, then name
    for (int i = 0; i < container.GetCount(); ++i) {
        TvtMetadataObject* o = container.GetObject(i);
        std::string block = o->GetXMLTag() + "|" + o->GetObjectName() + "\n";
        if (withColumns)
            for (int k = 0; k < o->GetFields().GetCount(); ++k)
                block += "column|" + o->GetObjectName() + "|" + o->GetFields().GetField(k)->GetNameStrNotQuoted() + "\n";
        sorted[o->GetXMLTag() + "\x01" + o->GetObjectName()] = block;
    }
    std::string out;
    for (const auto& [key, block] : sorted) out += block;
    return out;
}

TEST_F(SampleCatalog, TablesViewsAndColumnsEqualPythonsReadingAndLoadOnDemand) {
    c.Container->LoadMetadata(nullptr, nullptr);
    EXPECT_TRUE(c.Container->HasMetadata);
    for (int i = 0; i < c.Container->GetCount(); ++i) {
        EXPECT_FALSE(c.Container->GetObject(i)->GetFields().Loaded) << "names only so far";
        EXPECT_FALSE(c.Container->GetObject(i)->System);
    }
    EXPECT_EQ(metadataLoads, 0);

    TvtMetadataObject* orders = c.Container->FindTable(*c.Name("orders"));
    ASSERT_NE(orders, nullptr);
    auto source = CreateFromObjectNode(&c.Context, *orders, nullptr);
    source->LoadFields({}, {});
    EXPECT_EQ(metadataLoads, 1) << "loading one source's fields loads that object only";
    EXPECT_TRUE(orders->GetFields().Loaded);
    EXPECT_EQ(source->GetFields().GetCount(), orders->GetFields().GetCount());
    EXPECT_FALSE(orders->GetFields().GetField(0)->PrimaryKey);

    c.Container->LoadAllFields();
    EXPECT_EQ(Dump(*c.Container, true), PythonCatalog());

    // Relations: the foreign keys of the sample, each on the table it
    // references with the key's table as the child; the stray one skipped.
    TvtMetadataObject* lines = c.Container->FindTable(*c.Name("order_lines"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->GetRelations().GetCount(), 0);
    ASSERT_EQ(orders->GetRelations().GetCount(), 1);
    TvtMetadataRelation* r = orders->GetRelations().GetRelation(0);
    EXPECT_EQ(r->KeyFields.Items(0)->GetUnquotedText(), "id");
    EXPECT_EQ(r->GetChildName().GetText(), "order_lines");
    EXPECT_EQ(r->ChildFields.Items(0)->GetUnquotedText(), "order_id");
    EXPECT_EQ(r->GetKeyCardinality(), cardOne);
    EXPECT_EQ(r->GetChildCardinality(), cardMany);
}

TEST_F(SampleCatalog, LoadingTwiceWithoutClearHoldsEveryObjectTwiceAndTheFilterApplies) {
    c.Container->LoadMetadata(nullptr, nullptr);
    const int once = c.Container->GetCount();
    c.Container->LoadMetadata(nullptr, nullptr);
    EXPECT_EQ(c.Container->GetCount(), 2 * once);
    c.Container->Clear();
    TvtMetadataFilter filter;
    filter.Add().ObjectMask = "order%";
    c.Container->LoadMetadata(&filter, nullptr);
    std::set<std::string> names;
    for (int i = 0; i < c.Container->GetCount(); ++i) names.insert(c.Container->GetObject(i)->GetObjectName());
    EXPECT_EQ(names, (std::set<std::string>{"order 'details\"", "order_lines", "orders"}));
    auto database = c.Name("other");
    EXPECT_THROW(c.Container->LoadMetadata(nullptr, database.get()), Exception);
}

TEST_F(SampleCatalog, WithExecSQLTheColumnsComeFromTheResultDescription) {
    provider.OnLoadObjectMetadata = nullptr;
    provider.OnExecSQLEvent = [this](TvtBaseMetadataProvider&, const std::string& sql, std::unique_ptr<TDataSet>& ds) {
        ds = db.CreateQuery(sql, 0);
    };
    EXPECT_TRUE(provider.CanExecSQL());
    c.Container->LoadMetadata(nullptr, nullptr);
    TvtMetadataObject* quoted = c.Container->FindTable(*c.Name("\"order 'details\"\"\""));
    ASSERT_NE(quoted, nullptr);
    quoted->LoadFields();
    ASSERT_EQ(quoted->GetFields().GetCount(), 2);
    EXPECT_EQ(quoted->GetFields().GetField(0)->GetNameStrNotQuoted(), "line id");
    EXPECT_EQ(quoted->GetFields().GetField(1)->GetNameStrNotQuoted(), "the \"text\"");
    TvtMetadataObject* types = c.Container->FindTable(*c.Name("all_types"));
    ASSERT_NE(types, nullptr);
    types->LoadFields();
    const TvtMetadataFieldsList& f = types->GetFields();
    ASSERT_GT(f.GetCount(), 12);
    EXPECT_EQ(f.GetField(0)->GetNameStrNotQuoted(), "id");
    EXPECT_TRUE(IsStringFieldType(f.GetField(12)->FieldType)) << f.GetField(12)->GetNameStr() << " "
                                                               << static_cast<int>(f.GetField(12)->FieldType);
    EXPECT_EQ(f.GetField(12)->Size, 50);

    EXPECT_TRUE(c.Context.CanSelectFrom("orders"));
    EXPECT_FALSE(c.Context.CanSelectFrom("no_such_table"));
    try {
        provider.OpenQuery("select * from no_such_table");
        ADD_FAILURE() << "no error";
    } catch (const EvtQueryBuilderError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Error executing query:\rselect * from no_such_table\rMessage:\r", 0), 0u) << text;
    }
}

TEST_F(SampleCatalog, WithoutExecSQLFieldNamesComeFromTheHost) {
    provider.OnLoadObjectMetadata = nullptr;
    std::vector<std::string> asked;
    provider.OnGetSQLFieldNames = [&](TvtBaseMetadataProvider&, const std::string& sql, TvtFieldsList& names) {
        asked.push_back(sql);
        names.AddName("a", false);
        names.AddName("b", false);
    };
    c.Container->LoadMetadata(nullptr, nullptr);
    TvtMetadataObject* orders = c.Container->FindTable(*c.Name("orders"));
    orders->LoadFields();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "select * from orders a where 0<>0");
    EXPECT_EQ(orders->GetFields().GetCount(), 2);

    provider.OnGetSQLFieldNames = nullptr;
    TvtMetadataObject* lines = c.Container->FindTable(*c.Name("order_lines"));
    lines->LoadFields();
    EXPECT_TRUE(lines->GetFields().Loaded) << "an empty answer still counts as loaded";
    EXPECT_EQ(lines->GetFields().GetCount(), 0);
}

// A host that could not read an object (say the server was down and the user
// declined to reconnect) leaves its columns unloaded: the next use reads
// them, rather than the object keeping no columns for good.
TEST_F(SampleCatalog, AFailedObjectReadIsReadAgainOnTheNextUse) {
    auto read = provider.OnLoadObjectMetadata;
    bool down = true;
    provider.OnLoadObjectMetadata = [&](TvtBaseMetadataProvider& p, TvtBaseSQLContext& ctx, TvtMetadataObject& o) {
        return down ? false : read(p, ctx, o);
    };
    int sqlAsked = 0;
    provider.OnGetSQLFieldNames = [&](TvtBaseMetadataProvider&, const std::string&, TvtFieldsList&) { ++sqlAsked; };
    c.Container->LoadMetadata(nullptr, nullptr);
    TvtMetadataObject* orders = c.Container->FindTable(*c.Name("orders"));
    ASSERT_NE(orders, nullptr);

    auto during = CreateFromObjectNode(&c.Context, *orders, nullptr);
    during->LoadFields({}, {});
    EXPECT_FALSE(orders->GetFields().Loaded);
    EXPECT_EQ(during->GetFields().GetCount(), 0);
    EXPECT_EQ(sqlAsked, 0) << "a failed read is not answered from the result columns instead";

    down = false;
    auto after = CreateFromObjectNode(&c.Context, *orders, nullptr);
    after->LoadFields({}, {});
    EXPECT_TRUE(orders->GetFields().Loaded);
    EXPECT_GT(after->GetFields().GetCount(), 0);
    EXPECT_EQ(after->GetFields().GetCount(), orders->GetFields().GetCount());
    EXPECT_EQ(sqlAsked, 0);
}

TEST(MetadataProviders, EventNamesTakeSchemaAndNameFromTheRight) {
    Catalog c;
    TvtEventMetadataProvider p;
    c.Context.SetMetadataProvider(&p);
    p.OnGetViews = [](TvtBaseMetadataProvider&, TSQLDatabaseObjectsList& list) {
        list.AddName("T", false);
        list.Add(TastNodeBase::New<TSQLQualifiedName>(list.GetContext()));  // empty
        auto three = list.GetContext()->ParseQualifiedName("D.S.T3");
        list.Add(std::move(three));
        auto four = list.GetContext()->ParseQualifiedName("L.D.S.T4");
        list.Add(std::move(four));
    };
    p.OnGetSystemTables = [](TvtBaseMetadataProvider&, TSQLDatabaseObjectsList& list) { list.AddName("sys", false); };
    c.Container->LoadMetadata(nullptr, nullptr);
    ASSERT_EQ(c.Container->GetCount(), 5);
    EXPECT_TRUE(c.Container->GetObject(0)->System);
    EXPECT_EQ(c.Container->GetObject(0)->GetXMLTag(), "table");
    EXPECT_EQ(c.Container->GetObject(3)->GetNameStr(), "S.T3") << "the database part is ignored";
    EXPECT_EQ(c.Container->GetObject(4)->GetNameStr(), "S.T4");
    EXPECT_EQ(c.Container->GetObject(2)->GetObjectName(), "");
}

TEST(MetadataProviders, ConnectFiresOnceAndMissingProvidersRefuse) {
    struct Counting : TvtBaseMetadataProvider {
        std::unique_ptr<TDataSet> CreateDataset(const std::string&) override { return nullptr; }
    } p;
    int before = 0, after = 0;
    p.OnBeforeConnect = [&](TvtBaseMetadataProvider&) { ++before; };
    p.OnAfterConnect = [&](TvtBaseMetadataProvider&) { ++after; };
    EXPECT_THROW(p.OpenQuery("x"), EvtQueryBuilderError);
    EXPECT_THROW(p.OpenQuery("x"), EvtQueryBuilderError);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    try {
        Catalog c;
        c.Context.SetMetadataProvider(&p);
        c.Container->LoadMetadata(nullptr, nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Automatic loading of metadata is not supported by this metadata provider");
    }
    Catalog bare;
    EXPECT_THROW(bare.Container->LoadMetadata(nullptr, nullptr), Exception);
    auto* t = bare.Add("", "", "t");
    t->GetFields().Loaded = false;
    try {
        t->LoadFields();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Metadata provider is not specified");
    }

    // A provider that goes away leaves no dangling pointer in the context.
    Catalog c2;
    {
        TvtEventMetadataProvider gone;
        c2.Context.SetMetadataProvider(&gone);
    }
    EXPECT_EQ(c2.Context.GetMetadataProvider(), nullptr);
}

TEST(MetadataProviders, RegistryHoldsTheEventProviderOnce) {
    RegisterEventMetadataProvider();
    RegisterEventMetadataProvider();
    int found = 0;
    for (int i = 0; i < GetMetadataProvidersList().GetCount(); ++i)
        if (GetMetadataProvidersList().GetItem(i).Name == "TvtEventMetadataProvider") ++found;
    EXPECT_EQ(found, 1);
    auto p = GetMetadataProvidersList().Find("TvtEventMetadataProvider")->Create();
    EXPECT_STREQ(p->GetClassName(), "TvtEventMetadataProvider");
    EXPECT_FALSE(p->CanExecSQL());
}

}  // namespace
