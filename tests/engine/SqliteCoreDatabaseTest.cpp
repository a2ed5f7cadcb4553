// The core model over a real SQLite database through ODBC, checked against
// python3's sqlite3 module and the sqlite3 command-line tool.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/CoreMeta.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TSqliteCoreDatabase;

struct ColumnInfo {
    std::string name, type, notNull, defaultValue;
    bool operator==(const ColumnInfo&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ColumnInfo& c) {
    return os << c.name << "|" << c.type << "|" << c.notNull << "|" << c.defaultValue;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Objects and their columns as python's sqlite3 module reads them: one line
// per column, "kind \x1f object \x1f name \x1f type \x1f notnull \x1f default".
std::map<std::string, std::vector<ColumnInfo>> PythonCatalog(const std::string& path,
                                                             std::map<std::string, std::string>& kinds) {
    auto r = testsupport::RunPython(R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
for kind, name in con.execute("select type, name from sqlite_master where type in ('table','view') and name not like 'sqlite%' order by name"):
    for cid, col, typ, notnull, dflt, pk in con.execute('PRAGMA table_info("%s")' % name.replace('"', '""')):
        sys.stdout.write("\x1f".join([kind, name, col, typ, str(notnull), "<null>" if dflt is None else dflt]) + "\x1e")
)",
                                    {path});
    std::map<std::string, std::vector<ColumnInfo>> catalog;
    for (const std::string& line : Split(r.out, '\x1e')) {
        if (line.empty()) continue;
        auto cells = Split(line, '\x1f');
        EXPECT_EQ(cells.size(), 6u) << line;
        if (cells.size() != 6) continue;
        kinds[cells[1]] = cells[0];
        catalog[cells[1]].push_back({cells[2], cells[3], cells[4], cells[5]});
    }
    return catalog;
}

std::vector<ColumnInfo> ModelColumns(const TCoreFields& fields) {
    std::vector<ColumnInfo> columns;
    for (int i = 0; i < fields.Count(); ++i) {
        const TCoreField* f = fields.GetItem(i);
        columns.push_back({f->Name, f->TypeName, f->NotNull ? "1" : "0", f->DefaultValue.empty() ? "<null>" : f->DefaultValue});
    }
    return columns;
}

class SqliteCoreDatabase : public ::testing::Test {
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
    }

    static testsupport::TempDir* dir_;
    static testsupport::SampleDatabase* sample_;
    TSqliteCoreDatabase db;
};

testsupport::TempDir* SqliteCoreDatabase::dir_ = nullptr;
testsupport::SampleDatabase* SqliteCoreDatabase::sample_ = nullptr;

TEST_F(SqliteCoreDatabase, CatalogMatchesPythonsReading) {
    std::map<std::string, std::string> kinds;
    auto expected = PythonCatalog(sample_->path, kinds);
    ASSERT_FALSE(expected.empty());

    db.Tables().RefreshNames();
    db.Views().RefreshNames();
    EXPECT_TRUE(db.Tables().NamesLoaded());
    std::set<std::string> seen;
    for (auto* collection : std::vector<TCoreNamedItemCollection*>{&db.Tables(), &db.Views()}) {
        for (int i = 0; i < collection->Count(); ++i) {
            TCoreNamedItem* item = collection->GetItem(i);
            ASSERT_TRUE(kinds.count(item->Name)) << item->Name;
            EXPECT_EQ(kinds[item->Name], collection == &db.Tables() ? "table" : "view") << item->Name;
            EXPECT_TRUE(seen.insert(item->Name).second);
            EXPECT_EQ(item->NameSpace, "");
            auto* owner = dynamic_cast<ICoreFieldsOwner*>(item);
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(owner->GetFields().Count(), 0);  // names only so far
            owner->GetFields().Refresh();
            EXPECT_EQ(ModelColumns(owner->GetFields()), expected[item->Name]) << item->Name;
        }
    }
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(db.Warnings().empty());
}

TEST_F(SqliteCoreDatabase, FieldTypesSizesAndKeys) {
    db.Tables().RefreshNames();
    TCoreTable* allTypes = db.Tables().Find("ALL_TYPES");  // names compare without case here
    ASSERT_NE(allTypes, nullptr);
    allTypes->Fields().Refresh();
    struct Want {
        const char* name;
        TSQLFieldType type;
        int64_t size, precision;
    };
    for (const Want& w : {Want{"id", sqlftInteger, 0, 0}, Want{"i_big", sqlftBigint, 0, 0},
                          Want{"d_dec", sqlftDecimal, 18, 4}, Want{"d_num", sqlftNumeric, 10, 2},
                          Want{"b_bool", sqlftBoolean, 0, 0}, Want{"t_datetime", sqlftDatetime, 0, 0},
                          Want{"s_varchar", sqlftVarchar, 50, 0}, Want{"s_char", sqlftChar, 10, 0},
                          Want{"s_text", sqlftLongvarchar, 0, 0}, Want{"bin", sqlftLongvarbinary, 0, 0}}) {
        TCoreField* f = allTypes->Fields().Find(w.name);
        ASSERT_NE(f, nullptr) << w.name;
        EXPECT_EQ(f->FieldType, w.type) << w.name;
        EXPECT_EQ(f->Size, w.size) << w.name;
        EXPECT_EQ(f->Precision, w.precision) << w.name;
    }
    EXPECT_TRUE(allTypes->Fields().Find("id")->AutoIncrement);
    EXPECT_TRUE(IsLargeObjectFieldType(allTypes->Fields().Find("bin")->FieldType));

    TCoreTable* lines = db.Tables().Find("order_lines");
    ASSERT_NE(lines, nullptr);
    lines->Indexes().Refresh();
    ASSERT_EQ(lines->Indexes().Count(), 1);
    const TCoreIndex* pk = lines->Indexes().GetItem(0);
    EXPECT_TRUE(pk->Primary);
    ASSERT_EQ(pk->Parts.size(), 2u);
    EXPECT_EQ(pk->Parts[0].FieldName, "order_id");
    EXPECT_EQ(pk->Parts[1].FieldName, "line_no");
    lines->Fields().Refresh();
    EXPECT_FALSE(lines->Fields().Find("order_id")->AutoIncrement);

    TCoreTable* customers = db.Tables().Find("customers");
    customers->Indexes().Refresh();
    ASSERT_EQ(customers->Indexes().Count(), 1);  // the row id, described from its column
    EXPECT_TRUE(customers->Indexes().GetItem(0)->Primary);
    EXPECT_EQ(customers->Indexes().GetItem(0)->Parts[0].FieldName, "id");

    TCoreTable* orders = db.Tables().Find("orders");
    orders->ForeignKeys().Refresh();
    ASSERT_EQ(orders->ForeignKeys().Count(), 1);
    const TCoreForeignKey* fk = orders->ForeignKeys().GetItem(0);
    EXPECT_EQ(fk->ForeignTableName, "customers");
    EXPECT_EQ(fk->KeyColumns, std::vector<std::string>{"customer_id"});
    EXPECT_EQ(fk->ForeignKeyColumns, std::vector<std::string>{"id"});
    EXPECT_EQ(fk->DeleteAction, fkaNoAction);
    EXPECT_EQ(db.FindObjectById(fk->ObjectId), fk);
}

TEST_F(SqliteCoreDatabase, QuotedNamesReachTheDatabase) {
    db.Tables().RefreshNames();
    const std::string odd = "order 'details\"";
    TCoreTable* details = db.Tables().Find(odd);
    ASSERT_NE(details, nullptr);
    details->Fields().Refresh();
    std::string columns;
    for (int i = 0; i < details->Fields().Count(); ++i)
        columns += (i ? ", " : "") + db.QuoteIdentifier(details->Fields().GetItem(i)->Name);
    EXPECT_EQ(columns, "\"line id\", \"the \"\"text\"\"\"");

    TDbQuery& q = db.OpenQuery("select count(*) as cfield1 from " + db.QuoteQualifiedName(details->GetFullName(false)),
                               qoForwardOnly | qoReserved);
    EXPECT_EQ(q.FieldByName("cfield1").AsInteger(), 2);
    TDbQuery& again = db.OpenQuery("select " + columns + " from " + details->GetFullName(true) + " order by 1", 0);
    EXPECT_EQ(&again, &q);  // one shared query per database
    EXPECT_EQ(again.Fields(1).AsString(), "it's \"quoted\"");
    again.Close();

    auto query = db.CreateQuery("select name from customers where id = :id", qoParamCheck);
    EXPECT_FALSE(query->Active());
    query->Parameters().ParamByName("id").SetValue(TDbValue::FromInteger(1));
    query->Open();
    EXPECT_EQ(query->Fields(0).AsString(), "Alfreds Futterkiste");
    TCoreDatabase::FreeDataSet(query);
    EXPECT_EQ(query, nullptr);
    TCoreDatabase::FreeDataSet(query);
}

TEST_F(SqliteCoreDatabase, CloneWorksOnItsOwnConnection) {
    db.Tables().RefreshNames();
    db.Views().RefreshNames();
    std::unique_ptr<TCoreDatabase> clone = db.Clone();
    EXPECT_EQ(clone->GetName(), sample_->path);
    EXPECT_EQ(clone->ServerKind(), TServerKind::MySQL);
    EXPECT_FALSE(clone->GetConnected());
    ASSERT_TRUE(clone->Connect());
    db.CopyMetadataTo(clone.get());
    ASSERT_EQ(clone->Tables().Count(), db.Tables().Count());
    for (int i = 0; i < db.Tables().Count(); ++i)
        EXPECT_EQ(clone->Tables().GetItem(i)->ObjectId, db.Tables().GetItem(i)->ObjectId);
    TCoreView* view = clone->Views().Find("customer_totals");
    ASSERT_NE(view, nullptr);
    view->Fields().Refresh();
    EXPECT_EQ(view->Fields().GetNamesText(), "customer_id, name, order_count, total");
    EXPECT_EQ(db.Views().Find("customer_totals")->Fields().Count(), 0);

    EXPECT_TRUE(db.Disconnect());
    EXPECT_EQ(db.Tables().Count(), 0);
    EXPECT_TRUE(clone->GetConnected());
    EXPECT_TRUE(clone->Disconnect());
}

// Each table's CREATE TABLE text, written from the model read from the
// sample database, builds the same columns in a new file.
TEST_F(SqliteCoreDatabase, CreateTableTextRebuildsEveryTable) {
    if (!testsupport::HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    db.Tables().RefreshNames();
    const std::string copy = dir_->file("rebuilt.db");
    std::string script;
    for (int i = 0; i < db.Tables().Count(); ++i) {
        TCoreTable* t = db.Tables().GetItem(i);
        t->Fields().Refresh();
        t->Indexes().Refresh();
        t->ForeignKeys().Refresh();
        const std::string ddl = t->GetDDL();
        ASSERT_NE(ddl.find("\r\n);"), std::string::npos);
        script += ddl.substr(0, ddl.find("\r\n);") + 4) + "\n";
    }
    auto r = testsupport::Run({"sqlite3", "-batch", "-bail", copy}, script);
    ASSERT_EQ(r.exitCode, 0) << script << r.err;

    std::map<std::string, std::string> kinds;
    auto original = PythonCatalog(sample_->path, kinds);
    auto rebuilt = PythonCatalog(copy, kinds);
    for (int i = 0; i < db.Tables().Count(); ++i) {
        const std::string& name = db.Tables().GetItem(i)->Name;
        EXPECT_EQ(rebuilt[name], original[name]) << name;
    }
}

// Indexes in creation order with their directions, multi-column keys with
// their actions, and duplicate indexes removed, on a database of our own.
TEST(SqliteCoreDatabaseKeys, IndexesAndForeignKeysOfOwnTables) {
    if (!testsupport::HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    testsupport::TempDir dir;
    const std::string file = dir.file("keys.db");
    auto r = testsupport::Run({"sqlite3", "-batch", "-bail", file}, R"(
create table parent (a int, b int, primary key (a, b));
create table child (
  id integer primary key, pa int, pb int, "note x" text unique,
  foreign key (pa, pb) references parent (a, b) on delete cascade on update set null);
create index "by pa" on child (pa desc, pb);
create unique index again on child ("note x");
)");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    TSqliteCoreDatabase db;
    db.SetName(file);
    ASSERT_TRUE(db.Connect());
    db.Tables().RefreshNames();
    TCoreTable* child = db.Tables().Find("child");
    ASSERT_NE(child, nullptr);
    child->Indexes().Refresh();
    std::vector<std::string> names;
    for (int i = 0; i < child->Indexes().Count(); ++i) names.push_back(child->Indexes().GetItem(i)->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"sqlite_autoindex_child_1", "by pa", "again", ""}));
    const TCoreIndex* byPa = child->Indexes().Find("by pa");
    ASSERT_NE(byPa, nullptr);
    ASSERT_EQ(byPa->Parts.size(), 2u);
    EXPECT_TRUE(byPa->Parts[0].Desc);
    EXPECT_FALSE(byPa->Parts[1].Desc);
    EXPECT_EQ(byPa->GetDDL(), "CREATE INDEX \"by pa\" ON \"child\"\r\n    (\"pa\" DESC, \"pb\");");

    db.RemoveDuplicateIndexes();  // the two unique indexes on "note x": the first stays
    names.clear();
    for (int i = 0; i < child->Indexes().Count(); ++i) names.push_back(child->Indexes().GetItem(i)->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"sqlite_autoindex_child_1", "by pa", ""}));

    child->ForeignKeys().Refresh();
    ASSERT_EQ(child->ForeignKeys().Count(), 1);
    const TCoreForeignKey* fk = child->ForeignKeys().GetItem(0);
    EXPECT_EQ(fk->KeyColumns, (std::vector<std::string>{"pa", "pb"}));
    EXPECT_EQ(fk->ForeignKeyColumns, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(fk->DeleteAction, fkaCascade);
    EXPECT_EQ(fk->UpdateAction, fkaSetNull);
    EXPECT_EQ(fk->GetDDL(),
              "FOREIGN KEY (\"pa\", \"pb\") REFERENCES \"parent\"(\"a\", \"b\")\r\n    ON UPDATE SET NULL ON DELETE CASCADE");

    // The index text runs in sqlite3 against a copy of the table.
    const std::string copy = dir.file("copy.db");
    child->Fields().Refresh();
    const std::string ddl = child->GetDDL();
    r = testsupport::Run({"sqlite3", "-batch", "-bail", copy}, ddl.substr(0, ddl.find("\r\n);") + 4) + "\n" +
                                                                  byPa->GetDDL() + "\npragma index_xinfo(`by pa`);");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("|pa|1|"), std::string::npos) << r.out;
}

}  // namespace
