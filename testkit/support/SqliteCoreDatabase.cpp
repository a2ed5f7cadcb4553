#include "support/SqliteCoreDatabase.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/sys/Utf8.h"
#include "sqlite/SqliteConnection.h"

namespace testsupport {

namespace {

// The binding's own statements quote with double quotes, which SQLite
// always reads, whatever quotes the server kind gives the model.
std::string SqlName(const std::string& name) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the quoted name
    // early.
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// Changes ASCII letters only, whatever the locale; the bytes of UTF-8 names outside ASCII stay as
// they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    // Without this test a blank string would go on with npos as the start, and substr would throw.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "DECIMAL(12,2)" gives the base name "decimal", size 12 and precision 2.
void ParseDeclaredType(const std::string& declared, std::string& base, int64_t& size, int64_t& precision) {
    // Both numbers are set before anything can return, so a type without parentheses reports size
    // 0 and precision 0.
    size = 0;
    precision = 0;
    size_t open = declared.find('(');
    // Without a parenthesis open is npos, and substr then takes the whole text. The base name is
    // trimmed and lowered because SqliteFieldType looks it up in that form.
    base = Lower(Trim(declared.substr(0, open)));
    if (open == std::string::npos) return;
    size_t comma = declared.find(',', open);
    try {
        // stoll stops at the first character that is no digit: for "DECIMAL(12,2)" it reads 12
        // from "12,2)" and then 2 from "2)".
        size = std::stoll(declared.substr(open + 1));
        if (comma != std::string::npos) precision = std::stoll(declared.substr(comma + 1));
    } catch (const std::exception&) {
        // A size that is no number, as in "VARCHAR(MAX)", makes stoll throw. Both values go back
        // to 0, so a half-read pair is never reported, while the base name stays valid.
        size = precision = 0;
    }
}

// SQLite's declared type names as the model's field types. A column without
// a declared type holds any value.
bool SqliteFieldType(const std::string& base, TSQLFieldType& type) {
    static const std::map<std::string, TSQLFieldType> kTypes = {
        {"", sqlftVariant},
        {"integer", sqlftInteger},       {"int", sqlftInteger},         {"smallint", sqlftSmallint},
        {"tinyint", sqlftTinyint},       {"bigint", sqlftBigint},       {"real", sqlftReal},
        {"float", sqlftFloat},           {"double", sqlftDouble},       {"double precision", sqlftDouble},
        {"decimal", sqlftDecimal},       {"numeric", sqlftNumeric},     {"boolean", sqlftBoolean},
        {"bool", sqlftBoolean},          {"date", sqlftDate},           {"time", sqlftTime},
        {"datetime", sqlftDatetime},     {"timestamp", sqlftTimestamp}, {"char", sqlftChar},
        {"character", sqlftChar},        {"varchar", sqlftVarchar},     {"nchar", sqlftWChar},
        {"nvarchar", sqlftWVarchar},     {"text", sqlftLongvarchar},    {"clob", sqlftLongvarchar},
        {"blob", sqlftLongvarbinary},    {"varbinary", sqlftVarbinary}, {"binary", sqlftBinary},
        {"money", sqlftCurrency},        {"guid", sqlftGUID},           {"uniqueidentifier", sqlftGUID},
    };
    auto it = kTypes.find(base);
    // type is left untouched for an unknown name; the caller sets its own fallback.
    if (it == kTypes.end()) return false;
    type = it->second;
    return true;
}

TForeignKeyAction ActionFromText(const std::string& text) {
    const std::string t = Lower(text);
    // The comparison is made in lower case. "NO ACTION" has no test of its own and falls through
    // to the last line, like any text not listed.
    if (t == "restrict") return fkaRestrict;
    if (t == "cascade") return fkaCascade;
    if (t == "set null") return fkaSetNull;
    if (t == "set default") return fkaSetDefault;
    return fkaNoAction;
}

TSqliteCoreDatabase* Sqlite(TCoreDatabase* database) { return dynamic_cast<TSqliteCoreDatabase*>(database); }

// Reads a PRAGMA (or any statement) completely through a buffered query.
template <typename RowFn>
void ReadAll(TSqliteCoreDatabase& db, const std::string& sql, RowFn onRow) {
    // The query is private to this call, so the shared one behind OpenQuery keeps its result. If
    // onRow throws, the unique_ptr still frees the query.
    std::unique_ptr<TDbQuery> q = db.CreateQuery(sql, 0);
    q->Open();
    for (; !q->Eof(); q->Next()) onRow(*q);
    TCoreDatabase::FreeDataSet(q);
}

// SQLite reserves the prefix "sqlite_" for its own objects, such as sqlite_sequence. rfind from
// position 0 tests the start of the name only.
bool IsSystemName(const std::string& name) { return Lower(name).rfind("sqlite_", 0) == 0; }

void AddObjects(TSqliteCoreDatabase& db, const std::vector<std::string>& names, TCoreNamedItemCollection& collection) {
    for (const std::string& name : names) {
        const bool system = IsSystemName(name);
        // Hidden system objects are left out of the collection altogether; when they are shown,
        // they are marked as system so that callers can tell them apart.
        if (system && !db.ShowSystemObjects) continue;
        TCoreNamedItem* item = collection.AddItem();
        item->Name = name;
        item->System = system;
    }
}

class TTablesProvider : public TRefreshCollectionProvider {
public:
    // A database of another class makes the cast in Sqlite give null, and the collection is then
    // left as it is.
    void Refresh(TCoreDatabase* database, TCoreNamedItem*, bool, TCoreNamedItemCollection& collection) const override {
        if (TSqliteCoreDatabase* db = Sqlite(database)) AddObjects(*db, db->Connection().GetTableNames(false), collection);
    }
};

class TViewsProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem*, bool, TCoreNamedItemCollection& collection) const override {
        TSqliteCoreDatabase* db = Sqlite(database);
        if (!db) return;
        // The catalog is asked twice, without views and with them, and the names that only the
        // second list holds are the views. With tables {a, b} and a full list {a, b, v}, only v is
        // added.
        std::vector<std::string> tables = db->Connection().GetTableNames(false);
        std::set<std::string> tableSet(tables.begin(), tables.end());
        std::vector<std::string> views;
        for (const std::string& name : db->Connection().GetTableNames(true))
            if (!tableSet.count(name)) views.push_back(name);
        AddObjects(*db, views, collection);
    }
};

struct ColumnRow {
    std::string name, declared, defaultValue;
    bool notNull = false;
    int pk = 0;
};

std::vector<ColumnRow> TableInfo(TSqliteCoreDatabase& db, const std::string& table) {
    std::vector<ColumnRow> rows;
    ReadAll(db, "PRAGMA table_info(" + SqlName(table) + ")", [&rows](TDbQuery& q) {
        ColumnRow r;
        r.name = q.FieldByName("name").AsString();
        r.declared = q.FieldByName("type").AsString();
        r.notNull = q.FieldByName("notnull").AsInteger() != 0;
        TField& def = q.FieldByName("dflt_value");
        // A column without a default has NULL here, and defaultValue stays empty. A default is
        // given as the text of its SQL expression.
        if (!def.IsNull()) r.defaultValue = def.AsString();
        r.pk = q.FieldByName("pk").AsInteger();
        rows.push_back(std::move(r));
    });
    return rows;
}

class TFieldsProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                 TCoreNamedItemCollection& collection) const override {
        TSqliteCoreDatabase* db = Sqlite(database);
        auto* fields = dynamic_cast<TCoreFields*>(&collection);
        if (!db || !owner || !fields) return;
        std::vector<ColumnRow> rows = TableInfo(*db, owner->Name);
        // Counted over the whole table before the loop, because whether a column is the row id
        // depends on the key having no second column.
        const auto pkColumns = std::count_if(rows.begin(), rows.end(), [](const ColumnRow& r) { return r.pk > 0; });
        for (const ColumnRow& r : rows) {
            TCoreField* f = fields->AddItem();
            f->Name = r.name;
            // A names-only refresh stops here, before types are parsed, so it cannot raise the
            // unknown-type warning either.
            if (namesOnly) continue;
            f->TypeName = r.declared;
            f->NotNull = r.notNull;
            f->DefaultValue = r.defaultValue;
            std::string base;
            ParseDeclaredType(r.declared, base, f->Size, f->Precision);
            if (!SqliteFieldType(base, f->FieldType)) {
                // An unknown type does not stop the refresh: the field stays in the model as
                // unknown and a warning names it together with its table.
                f->FieldType = sqlftUnknown;
                db->AddWarning(100, owner->NameSpace, 2, f->Name, owner->Name);
            }
            // INTEGER PRIMARY KEY is the row id: numbered by SQLite.
            f->AutoIncrement = r.pk > 0 && pkColumns == 1 && base == "integer";
        }
    }
};

class TIndexesProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool,
                 TCoreNamedItemCollection& collection) const override {
        TSqliteCoreDatabase* db = Sqlite(database);
        auto* indexes = dynamic_cast<TCoreIndexes*>(&collection);
        if (!db || !owner || !indexes) return;
        struct IndexRow {
            std::string name, origin;
            bool unique;
        };
        // The list is read to its end first, so that the index_xinfo queries below do not run
        // while index_list is still open.
        std::vector<IndexRow> list;
        ReadAll(*db, "PRAGMA index_list(" + SqlName(owner->Name) + ")", [&list](TDbQuery& q) {
            list.push_back({q.FieldByName("name").AsString(), q.FieldByName("origin").AsString(),
                            q.FieldByName("unique").AsInteger() != 0});
        });
        // index_list gives the newest index first; the model keeps creation order.
        std::reverse(list.begin(), list.end());
        bool havePrimary = false;
        for (const IndexRow& row : list) {
            TCoreIndex* index = indexes->AddItem();
            index->Name = row.name;
            index->Unique = row.unique;
            // SQLite gives the origin "pk" to the index it made for a PRIMARY KEY clause; other
            // indexes come from UNIQUE clauses or CREATE INDEX.
            index->Primary = row.origin == "pk";
            index->IndexType = sqlitBTree;
            havePrimary = havePrimary || index->Primary;
            ReadAll(*db, "PRAGMA index_xinfo(" + SqlName(row.name) + ")", [index](TDbQuery& q) {
                // index_xinfo also lists columns that the index carries without using them as
                // keys, such as the row id, with key 0. An expression has no column name. Both are
                // passed over.
                if (q.FieldByName("key").AsInteger() == 0 || q.FieldByName("name").IsNull()) return;
                TCoreIndexPart part;
                part.FieldName = q.FieldByName("name").AsString();
                part.Desc = q.FieldByName("desc").AsInteger() != 0;
                // The position counts the parts kept so far, so it has no gaps where rows were
                // passed over.
                part.Index = static_cast<int>(index->Parts.size());
                index->Parts.push_back(part);
            });
        }
        if (havePrimary) return;
        // A row-id primary key has no index of its own: describe it from the columns.
        std::vector<ColumnRow> rows = TableInfo(*db, owner->Name);
        // The pointers lead into rows, which must not change or go away while keys is in use.
        std::vector<const ColumnRow*> keys;
        for (const ColumnRow& r : rows)
            if (r.pk > 0) keys.push_back(&r);
        if (keys.empty()) return;
        // Parts follow the key's order, not the table's: for PRIMARY KEY (b, a) column b has pk 1
        // and comes first.
        std::sort(keys.begin(), keys.end(), [](const ColumnRow* a, const ColumnRow* b) { return a->pk < b->pk; });
        TCoreIndex* primary = indexes->AddItem();
        primary->Primary = true;
        primary->Unique = true;
        primary->IndexType = sqlitBTree;
        // The part number is the size before the push, so the parts count 0, 1, 2. This index gets
        // no name, as SQLite has none for it.
        for (const ColumnRow* k : keys)
            primary->Parts.push_back(TCoreIndexPart{k->name, 0, false, static_cast<int>(primary->Parts.size())});
    }
};

class TForeignKeysProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool,
                 TCoreNamedItemCollection& collection) const override {
        TSqliteCoreDatabase* db = Sqlite(database);
        auto* keys = dynamic_cast<TCoreForeignKeys*>(&collection);
        if (!db || !owner || !keys) return;
        std::map<int, TCoreForeignKey*> byId;
        std::vector<int> order;
        ReadAll(*db, "PRAGMA foreign_key_list(" + SqlName(owner->Name) + ")", [&](TDbQuery& q) {
            const int id = q.FieldByName("id").AsInteger();
            // A reference to the map's slot: it is null the first time an id is seen, and filling
            // it here lets later rows find the same key.
            TCoreForeignKey*& key = byId[id];
            if (!key) {
                key = keys->AddItem();
                key->ForeignTableName = q.FieldByName("table").AsString();
                key->UpdateAction = ActionFromText(q.FieldByName("on_update").AsString());
                key->DeleteAction = ActionFromText(q.FieldByName("on_delete").AsString());
                key->Deferrability = fkaNotDeferrable;
            }
            key->KeyColumns.push_back(q.FieldByName("from").AsString());
            // Without "to" the key refers to the parent's primary key.
            TField& to = q.FieldByName("to");
            // ForeignKeyColumns therefore stays empty for such a key, while KeyColumns is still
            // filled.
            if (!to.IsNull()) key->ForeignKeyColumns.push_back(to.AsString());
        });
    }
};

// The providers hold no state, so one constant object of each serves every database, table and
// view. They live as long as the program, which makes the raw pointers handed out below valid
// throughout.
const TTablesProvider kTablesProvider;
const TViewsProvider kViewsProvider;
const TFieldsProvider kFieldsProvider;
const TIndexesProvider kIndexesProvider;
const TForeignKeysProvider kForeignKeysProvider;

class TSqliteTable : public TCoreTable {
public:
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection& c) const override {
        // Collections are told apart by address: c must be this table's own member, not merely one
        // of the same type.
        if (&c == &Fields()) return &kFieldsProvider;
        if (&c == &Indexes()) return &kIndexesProvider;
        if (&c == &ForeignKeys()) return &kForeignKeysProvider;
        return nullptr;
    }
};

class TSqliteView : public TCoreView {
public:
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection& c) const override {
        return &c == &Fields() ? &kFieldsProvider : nullptr;
    }
};

}  // namespace

TSqliteCoreDatabase::TSqliteCoreDatabase(TServerKind serverKind) { SetServerKind(serverKind); }

TSqliteCoreDatabase::~TSqliteCoreDatabase() {
    // The query works on connection_ through a pointer, so it goes first. Member order alone would
    // not do, because the connection is closed in this body, before the members are destroyed.
    query_.reset();
    if (connection_.Connected()) connection_.Close();
}

std::unique_ptr<TCoreTables> TSqliteCoreDatabase::CreateTables() {
    // The factory makes new items TSqliteTable objects; with the base class, the refresh of a
    // table's columns would not reach the providers here.
    return std::make_unique<TCoreTables>(this, [] { return std::make_unique<TSqliteTable>(); });
}

std::unique_ptr<TCoreViews> TSqliteCoreDatabase::CreateViews() {
    return std::make_unique<TCoreViews>(this, [] { return std::make_unique<TSqliteView>(); });
}

bool TSqliteCoreDatabase::DoConnect() {
    // The name is read only when connecting, so a SetName on an open database takes effect at the
    // next connect. Closing first also drops the query of the old file.
    if (connection_.Connected()) DoDisconnect();
    connection_.SetOdbcConnectionString(SQLiteConnectionString(path_));
    connection_.SetConnectionTimeout(ConnectionTimeout);
    connection_.SetCommandTimeout(CommandTimeout);
    connection_.Open();
    return connection_.Connected();
}

bool TSqliteCoreDatabase::DoDisconnect() {
    query_.reset();
    connection_.Close();
    return true;
}

const TRefreshCollectionProvider* TSqliteCoreDatabase::GetRefreshProvider(
    const TCoreNamedItemCollection& collection) const {
    if (&collection == &Tables()) return &kTablesProvider;
    if (&collection == &Views()) return &kViewsProvider;
    return nullptr;
}

std::unique_ptr<TCoreDatabase> TSqliteCoreDatabase::NewInstance() const {
    // Only the server kind goes over to the new object: its path is empty and it is not connected
    // until SetName and Connect are called.
    return std::make_unique<TSqliteCoreDatabase>(ServerKind());
}

bool TSqliteCoreDatabase::SupportsIsolationLevel(TTransactionIsolationLevel level) const {
    // SQLite's transactions are serializable; nothing else can be asked for.
    return level == tilDefault || level == tilSerializable;
}

TDbQuery& TSqliteCoreDatabase::OpenQuery(const std::string& sql, unsigned options) {
    // One query object is used again for each call. A second OpenQuery closes the first result, so
    // the returned reference serves one reader at a time; CreateQuery is for results that must
    // live side by side.
    if (!query_) query_ = std::make_unique<TDbQuery>(&connection_);
    query_->Close();
    query_->SetOptions(options);
    query_->SetCommandTimeout(CommandTimeout);
    query_->SetSQL(sql);
    query_->Open();
    return *query_;
}

std::unique_ptr<TDbQuery> TSqliteCoreDatabase::CreateQuery(const std::string& sql, unsigned options) {
    // The query comes back with its text set but not opened, and the caller owns it. It must be
    // gone before this database closes its connection.
    auto query = std::make_unique<TDbQuery>(&connection_, options);
    query->SetCommandTimeout(CommandTimeout);
    query->SetSQL(sql);
    return query;
}

void TSqliteCoreDatabase::GetDatabaseList(std::vector<std::string>& list) {
    TCoreDatabase::GetDatabaseList(list);
    if (!path_.empty()) list.push_back(path_);
}

void TSqliteCoreDatabase::CreateDatabase() {
    // Connecting is enough to make the file, and a database already connected is left as it is.
    if (!connection_.Connected()) DoConnect();
}

}  // namespace testsupport
