#include "catalog/MSSQLMeta.h"

#include "catalog/MSSQLObjects.h"
#include "catalog/ScriptSqlScanner.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>

namespace {

std::string FieldText(const TDataSet& ds, std::string_view name) {
    const TField& f = ds.FieldByName(name);
    return f.IsNull() ? std::string() : TrimRightBlanks(f.AsString());
}

std::string OptionalText(const TDataSet& ds, std::string_view name) {
    const TField* f = ds.FindField(name);
    return f && !f->IsNull() ? TrimRightBlanks(f->AsString()) : std::string();
}

int64_t FieldInt(const TDataSet& ds, std::string_view name) {
    const TField& f = ds.FieldByName(name);
    return f.IsNull() ? 0 : f.AsLargeInt();
}

bool FieldOn(const TDataSet& ds, std::string_view name) { return FieldInt(ds, name) != 0; }

void OpenOdbc(TDbConnection& connection, const std::string& provider, const std::string& connectionString) {
    auto& odbc = dynamic_cast<TOdbcConnection&>(connection);
    TSqlServerSettings settings = ParseAdoConnectionString(connectionString);
    settings.Provider = provider;
    settings.ConnectionTimeout = connection.ConnectionTimeout();
    odbc.SetSqlServer(settings);
    odbc.Open();
}

}  // namespace

// ---- Providers and connection strings ----

TSqlProviderRegistry& SqlProviderRegistry() {
    static TSqlProviderRegistry registry;
    return registry;
}

void DetectSqlProviders() {
    TSqlProviderRegistry& r = SqlProviderRegistry();
    try {
        r.HasSqlNcli = HasSqlNcli();
        r.HasSqlOleDb = HasSqlOleDb();
    } catch (...) {
        r.HasSqlNcli = r.HasSqlOleDb = false;
    }
    r.ProvidersDetected = true;
}

std::string DefaultProvider() {
    if (!SqlProviderRegistry().ProvidersDetected)
        DetectSqlProviders();
    return SqlProviderRegistry().HasSqlNcli ? "SQLNCLI" : "SQLOLEDB";
}

namespace {

std::string QuotedValue(const std::string& value) {
    std::string r = "\"";
    for (char c : value) {
        r += c;
        if (c == '"')
            r += '"';
    }
    return r + "\"";
}
}  // namespace

std::string BuildConnectionString(bool winAuth, const std::string& host, const std::string& name,
                                  const std::string& login, const std::string& password) {
    std::string r = "Data Source=" + QuotedValue(host) + ";Initial Catalog=" + QuotedValue(name);
    if (winAuth) {
        r += ";Integrated Security=SSPI";
    } else if (!login.empty()) {
        r += ";User ID=" + QuotedValue(login);
        if (!password.empty())
            r += ";Password=" + QuotedValue(password);
    }
    return r;
}

std::string GetConnectionStringValue(const std::string& connectionString, const std::string& key) {
    std::string upper = UpperCase(connectionString);
    size_t p = key.empty() ? std::string::npos : upper.find(UpperCase(key));
    if (p == std::string::npos)
        return {};
    std::string rest = Trim(std::string_view(connectionString).substr(p + key.size()));
    if (rest.empty() || rest[0] != '=')
        return {};
    size_t semi = rest.find(';');
    return semi == std::string::npos ? rest.substr(1) : Trim(std::string_view(rest).substr(1, semi - 1));
}

void SetConnectionStringValue(std::string& connectionString, const std::string& key, const std::string& value) {
    std::string upper = UpperCase(connectionString);
    size_t p = key.empty() ? std::string::npos : upper.find(UpperCase(key));
    if (p != std::string::npos) {
        size_t semi = connectionString.find(';', p);
        connectionString.erase(p, semi == std::string::npos ? std::string::npos : semi + 1 - p);
    }
    if (!value.empty())
        connectionString += (connectionString.empty() ? "" : ";") + key + "=" + value;
    size_t d;
    while ((d = connectionString.find(";;")) != std::string::npos)
        connectionString.erase(d, 1);
}

bool IsConnectionLostMessage(const std::string& text) {
    std::string t = LowerCase(text);
    return t.find("connection failure") != std::string::npos || t.find("no connection to the server") != std::string::npos ||
           t.find("server closed the connection unexpectedly") != std::string::npos ||
           t.find("could not connect to server") != std::string::npos;
}

bool IsConnectionLost(const Exception& error) {
    if (auto* db = dynamic_cast<const EDatabaseError*>(&error); db && db->IsConnectionLost())
        return true;
    return IsConnectionLostMessage(error.Message());
}

// ---- TMSBaseObject ----

TMSDatabase* TMSBaseObject::MSDatabase() const { return dynamic_cast<TMSDatabase*>(GetDatabase()); }

void TMSBaseObject::Refresh() {
    TMetaObject::Refresh();
    auto* collection = dynamic_cast<TMSBaseCollection*>(GetCollection());
    std::string sql = collection ? collection->GetRefreshSQL(GetName(), Owner()) : std::string();
    TMSDatabase* db = MSDatabase();
    int rows = db ? db->RunQuery(sql, [this](TDataSet& ds) { LoadFromDataSet(ds); }) : 0;
    if (rows == 0)
        throw ENoItem("Item '" + GetName() + "' is not found in collection.");
    AfterLoad();
}

void TMSBaseObject::Apply() {
    if (TMSDatabase* db = MSDatabase())
        db->RunScript(GetModifySQL(), UseTransaction());
    TMetaObject::Apply();
}

void TMSBaseObject::Assign(const TMetaNamedItem& source) {
    TMetaItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSBaseObject*>(&source))
        principal_ = s->GetPrincipal();
}

// ---- TMSBaseItem ----

void TMSBaseItem::MarkChanged(int bit) {
    Modified(mkAlter);
    if (bit >= 0 && bit <= 7)
        changeBits_ |= static_cast<uint8_t>(1u << bit);
}

void TMSBaseItem::SetComment(const std::string& value) {
    std::string v = TrimBlanks(value).empty() ? std::string() : value;
    if (v != GetComment()) {
        comment_ = v;
        MarkChanged(0);
    }
}

void TMSBaseItem::AfterLoad() {
    changeBits_ = 0;
    hadComment_ = !GetComment().empty();
}

void TMSBaseItem::Assign(const TMetaNamedItem& source) {
    TMSBaseObject::Assign(source);
    if (auto* s = dynamic_cast<const TMSBaseItem*>(&source)) {
        SetComment(s->GetComment());
        hadComment_ = s->hadComment_;
        changeBits_ = s->changeBits_;
        SetSystem(s->IsSystem());
    }
}

std::string TMSBaseItem::GetRenameSQL(const std::string& oldName) {
    return "EXEC sp_rename '" + QuoteSqlString(BracketIdent(Owner()) + "." + BracketIdent(oldName)) + "', '" +
           QuoteSqlString(Name()) + "', 'OBJECT'\r\nGO";
}

bool TMSBaseItem::IsBulkLoading() const {
    if (auto* c = dynamic_cast<TRefreshableMetaCollection*>(GetCollection()); c && c->Refreshing())
        return true;
    if (TMetaObject* owner = GetOwnerObject()) {
        if (owner->IsLoading())
            return true;
        if (auto* c = dynamic_cast<TRefreshableMetaCollection*>(owner->GetCollection()); c && c->Refreshing())
            return true;
    }
    return false;
}

std::string TMSBaseItem::GetModifySQL() {
    std::string sql;
    const TModifyList& log = ModifyList();
    for (int i = 0; i < log.Count(); ++i) {
        currentModifyIndex_ = i;
        const TModifyItem& e = log.Items(i);
        size_t before = sql.size();
        switch (e.Kind) {
        case mkCreate: sql += GetCreateSQL(); break;
        case mkDrop: sql += GetDropSQL(e.Text); break;
        case mkRename: sql += GetRenameSQL(e.Text); break;
        case mkAlter: sql += GetAlterSQL(e.Text); break;
        case mkChildSQL: sql += e.Text; break;
        default: break;
        }
        if (i < log.Count() - 1 && sql.size() != before)
            sql += "\r\n\r\n";
    }
    return sql;
}

std::string TMSBaseItem::GetCommentSQL(const std::string& name, bool forceAdd) {
    TMSDatabase* db = MSDatabase();
    int major = db ? db->GetServerVersion() : 0;
    if (!SupportsExtendedProperties(major))
        return {};
    auto defaultOwner = [&](TMetaObject& o) {
        if (o.Owner().empty() && o.ModifyList().HasKind(mkCreate) && db)
            o.SetOwner(SupportsSchemas(major) ? db->GetDefaultSchema() : db->CurrentUser());
    };
    defaultOwner(*this);
    if (TMetaObject* owner = GetOwnerObject())
        defaultOwner(*owner);
    std::string target = GetPropertyTarget(name);
    std::string c = QuoteSqlString(GetComment());
    if (!hadComment_ || forceAdd)
        return GetComment().empty() ? std::string()
                                    : "EXEC sp_addextendedproperty 'MS_Description', N'" + c + "', " + target + "\r\nGO";
    if (!GetComment().empty())
        return "EXEC sp_updateextendedproperty 'MS_Description', N'" + c + "', " + target + "\r\nGO";
    return "EXEC sp_dropextendedproperty 'MS_Description', " + target + "\r\nGO";
}

void TMSBaseItem::Apply() {
    TMSBaseObject::Apply();
    changeBits_ = 0;
    hadComment_ = !GetComment().empty();
}

// ---- TMSItemWDef, TMSBaseSubItem, TMSItemWithBinds ----

void TMSItemWDef::SetName(const std::string& value) {
    if (value == Name())
        return;
    std::string old = Name();
    TMSBaseItem::SetName(value);
    int p = old.empty() ? 0 : FindTextOutsideStrings(def_, old);
    if (p > 0) {
        std::string def = def_;
        def.replace(static_cast<size_t>(p) - 1, old.size(), value);
        SetDef(def);
    }
}

void TMSItemWDef::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSItemWDef*>(&source))
        def_ = s->def_;
}

bool TMSBaseSubItem::IsSystem() const {
    auto* owner = dynamic_cast<TMetaItem*>(GetOwnerObject());
    return owner && owner->IsSystem();
}

std::string TMSItemWithBinds::GetRenameSQL(const std::string& oldName) {
    if (HasChangeBit(1) && ModifyList().HasKind(mkAlter))
        return {};
    return TMSBaseItem::GetRenameSQL(oldName);
}

// ---- TMSBaseCollection ----

TMSDatabase* TMSBaseCollection::MSDatabase() const { return dynamic_cast<TMSDatabase*>(GetDatabase()); }

void TMSBaseCollection::AddFromRow(TDataSet& ds, bool namesOnly) {
    std::string owner = OptionalText(ds, "owner");
    std::string name = FieldText(ds, "Name");
    auto* item = dynamic_cast<TMSBaseObject*>(SyncItemAt(rowIndex_, name, owner));
    lastItem_ = item;
    ++rowIndex_;
    if (!item)
        return;
    if (ds.FindField("cmt"))
        item->SetComment(OptionalText(ds, "cmt"));
    if (!namesOnly)
        item->LoadFromDataSet(ds);
    if (ds.FindField("principal"))
        item->SetPrincipal(OptionalText(ds, "principal"));
}

void TMSBaseCollection::DoRefresh() {
    rowIndex_ = 0;
    lastItem_ = nullptr;
    TMSDatabase* db = MSDatabase();
    BeginUpdate();
    try {
        Clear();
        std::string sql = GetRefreshSQL({}, {});
        if (db)
            db->RunQuery(sql, [this](TDataSet& ds) { AddFromRow(ds, false); });
    } catch (...) {
        // A load that fails half-way leaves nothing behind.
        Clear();
        EndUpdate();
        throw;
    }
    EndUpdate();
    for (int i = 0; i < Count(); ++i)
        if (auto* o = dynamic_cast<TMSBaseObject*>(Items(i)))
            o->AfterLoad();
}

void TMSBaseCollection::DoRefreshNames() {
    rowIndex_ = 0;
    lastItem_ = nullptr;
    TMSDatabase* db = MSDatabase();
    BeginUpdate();
    try {
        std::string sql = GetRefreshSQL({}, {});
        int n = db ? db->RunQuery(sql, [this](TDataSet& ds) { AddFromRow(ds, true); }) : 0;
        while (Count() > n)
            DeleteItem(n, false);
    } catch (...) {
        Clear();
        Invalidate(false);
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TMetaNamedItem* TMSBaseCollection::FindItem(const std::string& name, const std::string& owner, bool ignoreCase) const {
    bool cs = IsCaseSensitive() && !ignoreCase;
    TMetaNamedItem* answer = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMetaNamedItem* item = Items(i);
        if (!MetaNamesEqual(item->Name(), name, cs))
            continue;
        if (!owner.empty() && !MetaNamesEqual(item->Owner(), owner, cs))
            continue;
        answer = item;
        if (item->Name() == name && (!owner.empty() || item->Owner() == "dbo"))
            return item;
    }
    return answer;
}

TMetaNamedItem* TMSBaseSubObjCollection::FindItem(const std::string& name, const std::string&, bool ignoreCase) const {
    bool cs = IsCaseSensitive() && !ignoreCase;
    TMetaNamedItem* last = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TMetaNamedItem* item = Items(i);
        if (item->Name() == name)
            return item;
        if (MetaNamesEqual(item->Name(), name, cs))
            last = item;
    }
    return last;
}

void TMSBaseSubObjCollection::AddFromRow(TDataSet& ds, bool namesOnly) {
    TMSBaseCollection::AddFromRow(ds, namesOnly);
    if (namesOnly && lastItem_ && lastItem_->Owner().empty())
        if (TMetaObject* owner = GetOwnerObject())
            lastItem_->SetOwner(owner->Owner());
}

TMetaNamedItem* TMSBaseSubObjCollection::Add() {
    TMetaNamedItem* item = TMSBaseOwnedCollection::Add();
    TMetaObject* owner = GetOwnerObject();
    if (dynamic_cast<TMSTable*>(owner) || dynamic_cast<TMSView*>(owner))
        item->SetOwner(owner->Owner());
    return item;
}

void TMSBaseObjCollection::AddFromRow(TDataSet& ds, bool namesOnly) {
    TMSBaseCollection::AddFromRow(ds, namesOnly);
    if (const TField* status = ds.FindField("status"); status && lastItem_)
        lastItem_->SetSystem(!status->IsNull() && status->AsLargeInt() < 0);
}

TMetaNamedItem* FindObjectByText(const TMSBaseCollection& collection, const std::string& text) {
    bool usesOwners = collection.UsesOwners();
    std::string owner, name;
    if (usesOwners) {
        owner = ExtractQualifier(text);
        name = NamePart(text, ".");
    } else {
        name = text;
    }
    if (TMetaNamedItem* found = collection.FindItem(name, owner, false))
        return found;
    bool isSub = dynamic_cast<const TMSBaseSubObjCollection*>(&collection) != nullptr;
    if (owner.empty() && !isSub) {
        std::string n2 = text, o2 = "dbo";
        size_t open = text.rfind(" (");
        if (!text.empty() && text.back() == ')' && open != std::string::npos && open > 0) {
            n2 = text.substr(0, open);
            o2 = text.substr(open + 2, text.size() - open - 3);
        }
        if ((!o2.empty() && o2 != "dbo") || n2 != name)
            return collection.FindItem(n2, o2, false);
        return nullptr;
    }
    std::string sep = collection.GetOwnerSeparator();
    if (usesOwners && name.find(sep) != std::string::npos) {
        owner = owner + sep + QualifierPart(name, ".");
        name = NamePart(name, ".");
        return collection.FindItem(name, owner, false);
    }
    return nullptr;
}

// ---- Name lists ----

TMSDatabase* TMSListItem::Database() const {
    auto* list = dynamic_cast<TMSList*>(GetCollection());
    return list ? list->Database() : nullptr;
}

void TMSListItem::Assign(const TMetaNamedItem& source) {
    TMetaNamedItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSListItem*>(&source)) {
        Oid = s->Oid;
        TableName = s->TableName;
        Comment = s->Comment;
        System = s->GetSystem();
    }
}

TMSList::TMSList(TMSDatabase* database, TItemFactory factory)
    : TRefreshableMetaCollection(std::move(factory)), database_(database) {}

TMetaObject* TMSList::GetOwnerObject() const { return database_; }

uint32_t TMSList::GetRefreshInterval() const { return database_ ? database_->GetRefreshInterval() : 900; }

void TMSList::DoRefresh() {
    BeginUpdate();
    try {
        Clear();
        database_->RunQuery(GetRefreshSQL(), [this](TDataSet& ds) { AddFromRow(ds); });
    } catch (...) {
        Clear();
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TMSList::AddFromRow(TDataSet& ds) {
    auto* item = static_cast<TMSListItem*>(Add());
    item->SetItemName(FieldText(ds, "name"));
    item->Oid = static_cast<int32_t>(FieldInt(ds, "id"));
    item->TableName = FieldText(ds, "tblname");
    item->SetOwner(FieldText(ds, "owner"));
    if (IsSql2000OrLater(database_->GetServerVersion()))
        item->Comment = FieldText(ds, "cmt");
    std::string type = FieldText(ds, "type");
    if (type == "S") {
        item->System = true;
    } else if (type == "U") {
        item->System = item->TableName == "dtproperties";
    } else {
        const TField* status = ds.FindField("status");
        item->System = status && !status->IsNull() && status->AsLargeInt() < 0;
    }
}

TMetaNamedItem* TMSList::FindItem(const std::string& text, const std::string& owner, bool) const {
    const_cast<TMSList*>(this)->EnsureLoaded();
    std::string name = NamePart(text, ".");
    std::string table = QualifierPart(text, ".");
    bool cs = IsCaseSensitive();
    for (int i = 0; i < Count(); ++i) {
        TMSListItem* item = Items(i);
        if (MetaNamesEqual(item->Name(), name, cs) && (table.empty() || MetaNamesEqual(item->TableName, table, cs)) &&
            (owner.empty() || MetaNamesEqual(item->Owner(), owner, cs)))
            return item;
    }
    return nullptr;
}

namespace {
template <class Items>
TMetaNamedItem* FindInSubCollection(TMetaItemsCollection* collection, const std::string& name) {
    if (!collection)
        return nullptr;
    if (TMetaNamedItem* item = collection->FindByName(name, {}))
        return item;
    collection->RefreshIfStale();
    return collection->FindByName(name, {});
}
}  // namespace

TMetaNamedItem* TMSTriggerItem::FindObject() {
    TMSDatabase* db = Database();
    return db ? FindInSubCollection<TMSTriggers>(db->GetTriggers(TableName, Owner(), false), Name()) : nullptr;
}

TMetaNamedItem* TMSIndexItem::FindObject() {
    TMSDatabase* db = Database();
    return db ? FindInSubCollection<TMSIndices>(db->GetIndexes(TableName, Owner(), false), Name()) : nullptr;
}

TMSTriggerList::TMSTriggerList(TMSDatabase* database) : TMSList(database, ItemsOf<TMSTriggerItem>()) {}

std::string TMSTriggerList::GetRefreshSQL() {
    int major = Database()->GetServerVersion();
    std::string statusAndComment = IsSql2005OrLater(major) ? "" : ", t.status";
    if (IsSql2000OrLater(major))
        statusAndComment += ", CAST(p.[value] AS varchar(8000)) AS cmt";
    return "SELECT o.id, o.name, t.name AS tblname, u.name AS owner, t.type" + statusAndComment +
           " FROM sysobjects o" + " INNER" + JoinObjects(major, "t", "o.parent_obj") + " INNER" +
           JoinSchemas(major, "u", "t") + DescriptionJoin(major, "o.id", "", 0) +
           " WHERE o.type IN ('TR', 'TA') AND t.type IN ('U', 'S', 'V')" + " ORDER BY o.name, t.name, u.name" +
           " OPTION (ROBUST PLAN)";
}

TMSIndexList::TMSIndexList(TMSDatabase* database) : TMSList(database, ItemsOf<TMSIndexItem>()) {}

std::string TMSIndexList::GetRefreshSQL() {
    int major = Database()->GetServerVersion();
    std::string sql;
    if (IsSql2005OrLater(major)) {
        sql = "SELECT i.name, i.index_id AS id, t.name AS tblname, u.name AS owner, t.type, "
              "CAST(p.[value] AS varchar(8000)) AS cmt, CAST(p2.[value] AS varchar(8000)) AS cmt2 "
              "FROM sys.indexes i INNER JOIN sys.objects t ON t.object_id = i.object_id "
              "INNER JOIN sys.schemas u ON t.schema_id = u.schema_id "
              "LEFT OUTER JOIN sys.objects c ON i.name = c.name AND c.parent_object_id = i.object_id "
              "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = i.object_id AND p.minor_id = i.index_id "
              "AND p.class = 7 AND p.name = 'MS_Description' "
              "LEFT OUTER JOIN sys.extended_properties p2 ON c.object_id = p2.major_id AND p2.name = 'MS_Description' "
              "WHERE i.index_id > 0 ";
    } else {
        std::string comments, commentJoins;
        if (IsSql2000OrLater(major)) {
            comments = ", CAST(p.[value] AS varchar(8000)) AS cmt, CAST(p2.[value] AS varchar(8000)) AS cmt2";
            commentJoins = DescriptionJoin(major, "i.id", "i.indid", 5) +
                           " LEFT OUTER JOIN sysproperties p2 ON c.id = p2.id AND p2.name = 'MS_Description'";
        }
        sql = "SELECT i.name, i.indid AS id, t.name AS tblname, u.name AS owner, t.type, t.status" + comments +
              " FROM sysindexes i INNER JOIN sysobjects t ON t.id = i.id" + " INNER JOIN sysusers u ON t.uid = u.uid" +
              " LEFT OUTER JOIN sysobjects c ON i.name = c.name AND c.parent_obj = i.id" + commentJoins +
              " WHERE i.indid > 0 AND i.indid < 255 ";
    }
    return sql + "AND t.type IN ('U', 'S', 'V') AND LEFT(i.name, 8) <> '_WA_Sys_' " + "ORDER BY i.name, t.name, u.name" +
           " OPTION (ROBUST PLAN)";
}

void TMSIndexList::AddFromRow(TDataSet& ds) {
    TMSList::AddFromRow(ds);
    if (IsSql2000OrLater(Database()->GetServerVersion())) {
        TMSListItem* item = Items(Count() - 1);
        if (item->Comment.empty())
            item->Comment = FieldText(ds, "cmt2");
    }
}

// ---- TMSArgument ----

void TMSArgument::SetArgType(TMSFieldType v) {
    if (v != argType_) {
        argType_ = v;
        modified_ = true;
    }
}
void TMSArgument::SetUserType(const std::string& v) {
    if (v != userType_) {
        userType_ = v;
        modified_ = true;
    }
}
void TMSArgument::SetDefaultValue(const std::string& v) {
    if (v != defaultValue_) {
        defaultValue_ = v;
        modified_ = true;
    }
}
void TMSArgument::SetName(const std::string& v) {
    if (v != name_) {
        name_ = v;
        modified_ = true;
    }
}
void TMSArgument::SetSize(int32_t v) {
    if (v != size_) {
        size_ = v;
        modified_ = true;
    }
}
void TMSArgument::SetPrecision(uint16_t v) {
    if (v != precision_) {
        precision_ = v;
        modified_ = true;
    }
}

void TMSArgument::SetComment(const std::string& value) {
    std::string v = TrimBlanks(value).empty() ? std::string() : value;
    if (v == comment_)
        return;
    comment_ = v;
    if (ownerItem_)
        ownerItem_->MarkChanged(2);
}

std::string TMSArgument::GetTypeText() const {
    TMSDatabase* db = ownerItem_ ? ownerItem_->MSDatabase() : nullptr;
    bool schemas = db && SupportsSchemas(db->GetServerVersion());
    return TypeText(argType_, userType_, size_, precision_, false, schemas);
}

void TMSArgument::Assign(const TMSArgument& s) {
    argType_ = s.argType_;
    modified_ = s.modified_;
    userType_ = s.userType_;
    defaultValue_ = s.defaultValue_;
    size_ = s.size_;
    precision_ = s.precision_;
    comment_ = s.comment_;
    name_ = s.name_;
    oldComment_ = s.oldComment_;
    colid_ = s.colid_;
}

// ---- TMSDBOptions ----

namespace {
const char* const kSetNames[35] = {
    "AUTO_CLOSE", "AUTO_CREATE_STATISTICS", "AUTO_UPDATE_STATISTICS", "AUTO_SHRINK", "", "CURSOR_CLOSE_ON_COMMIT", "",
    "ANSI_NULL_DEFAULT", "ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS", "ARITHABORT", "NUMERIC_ROUNDABORT",
    "CONCAT_NULL_YIELDS_NULL", "QUOTED_IDENTIFIER", "RECURSIVE_TRIGGERS", "", "", "", "", "", "", "", "", "", "",
    "DB_CHAINING", "TRUSTWORTHY", "AUTO_UPDATE_STATISTICS_ASYNC", "", "ALLOW_SNAPSHOT_ISOLATION",
    "READ_COMMITTED_SNAPSHOT", "SUPPLEMENTAL_LOGGING", "DATE_CORRELATION_OPTIMIZATION", ""};
const char* const kDbOptionNames[25] = {
    "autoclose", "auto create statistics", "auto update statistics", "autoshrink", "default to local cursor",
    "cursor close on commit", "torn page detection", "ANSI null default", "ANSI nulls", "ANSI padding",
    "ANSI warnings", "arithabort", "numeric roundabort", "concat null yields null", "quoted identifier",
    "recursive triggers", "offline", "read only", "trunc. log on chkpt.", "select into/bulkcopy", "single user",
    "dbo use only", "subscribed", "published", "merge publish"};
}  // namespace

void TMSDBOptions::Load(uint32_t status, uint32_t status2, const std::string& stateText, uint16_t category,
                        uint32_t flags) {
    bool is2005 = IsSql2005OrLater(database_ ? database_->GetServerVersion() : 0);
    CurrentOptions = 0;
    Set(0, status & 0x1);
    Set(1, flags & 0x20);
    Set(2, flags & 0x10);
    Set(3, flags & 0x8);
    Set(4, status2 & 0x100000);
    Set(5, status2 & 0x2000000);
    Set(6, is2005 ? (flags & 0x200) != 0 : (status & 0x10) != 0);
    Set(7, status2 & 0x4000);
    Set(8, status2 & 0x4000000);
    Set(9, flags & 0x4);
    Set(10, status2 & 0x10000000);
    Set(11, flags & 0x2);
    Set(12, flags & 0x1);
    Set(13, status2 & 0x10000);
    Set(14, status2 & 0x800000);
    Set(15, status2 & 0x20000);
    Set(16, is2005 ? SameText(stateText, "OFFLINE") : (status & 0x200) != 0);
    Set(17, status & 0x400);
    Set(18, status & 0x8);
    Set(19, status & 0x4);
    Set(20, status & 0x1000);
    Set(21, status & 0x800);
    Set(22, category & 0x2);
    Set(23, category & 0x1);
    Set(24, category & 0x4);
    Set(25, is2005 && SameText(stateText, "EMERGENCY"));
    Set(26, flags & 0x40);
    Set(27, flags & 0x80);
    Set(28, flags & 0x100);
    Set(29, flags & 0x400);
    Set(30, flags & 0x800);
    Set(31, flags & 0x1000);
    Set(32, flags & 0x2000);
    Set(33, flags & 0x8000);
    Set(34, flags & 0x10000);
    BrokerState = (flags & 0x4000) ? 0 : 1;
    StoredOptions = CurrentOptions;
    StoredBrokerState = BrokerState;
}

std::string TMSDBOptions::GetAlterSQL() const {
    int major = database_ ? database_->GetServerVersion() : 0;
    std::string dbName = database_ ? database_->Name() : std::string();
    std::string script;
    auto in = [](uint64_t set, int o) { return ((set >> o) & 1) != 0; };
    if (IsSql2005OrLater(major)) {
        uint64_t changed = CurrentOptions ^ StoredOptions;
        std::string list;
        for (int o = 0; o <= 34; ++o) {
            if (!in(changed, o))
                continue;
            auto entry = [&](const std::string& text) { list += "    " + text + ",\r\n"; };
            switch (o) {
            case 4:
                list += Has(4) ? "    CURSOR_DEFAULT LOCAL," : "    CURSOR_DEFAULT GLOBAL,";
                list += "\r\n";
                break;
            case 17:
                list += Has(17) ? "    READ_ONLY," : "    READ_WRITE,";
                list += "\r\n";
                break;
            case 34:
                list += Has(34) ? "    PARAMETERIZATION FORCED," : "    PARAMETERIZATION SIMPLE,";
                list += "\r\n";
                break;
            case 6: case 29:
                entry(Has(29) ? "PAGE_VERIFY CHECKSUM" : Has(6) ? "PAGE_VERIFY TORN_PAGE_DETECTION" : "PAGE_VERIFY NONE");
                changed &= ~((uint64_t(1) << 6) | (uint64_t(1) << 29));
                break;
            case 16: case 25:
                entry(Has(16) ? "OFFLINE" : Has(25) ? "EMERGENCY" : "ONLINE");
                changed &= ~((uint64_t(1) << 16) | (uint64_t(1) << 25));
                break;
            case 18: case 19:
                entry(Has(18) ? "RECOVERY SIMPLE" : Has(19) ? "RECOVERY BULK_LOGGED" : "RECOVERY FULL");
                changed &= ~((uint64_t(1) << 18) | (uint64_t(1) << 19));
                break;
            case 20: case 21:
                entry(Has(20) ? "SINGLE_USER" : Has(21) ? "RESTRICTED_USER" : "MULTI_USER");
                changed &= ~((uint64_t(1) << 20) | (uint64_t(1) << 21));
                break;
            case 22: case 23: case 24:
                break;
            case 30: case 31:
                script += "ALTER DATABASE " + BracketIdent(dbName) + "\r\nSET " + kSetNames[o] + (Has(o) ? " ON" : " OFF") +
                          "\r\nGO\r\n\r\n";
                break;
            default:
                entry(std::string(kSetNames[o]) + (Has(o) ? " ON" : " OFF"));
                break;
            }
        }
        if (BrokerState != StoredBrokerState) {
            static const char* const broker[] = {"    ENABLE_BROKER,", "    DISABLE_BROKER,", "    NEW_BROKER,",
                                                 "    ERROR_BROKER_CONVERSATIONS,"};
            list += std::string(broker[std::min<int>(BrokerState, 3)]) + "\r\n";
        }
        if (!list.empty()) {
            list.resize(list.size() - 3);
            list = TrimLeft(list);
            script += "ALTER DATABASE " + BracketIdent(dbName) + "\r\nSET " + list + "\r\nGO\r\n\r\n";
        }
    } else {
        uint64_t mask = (uint64_t(1) << 25) - 1;
        if (!IsSql2000OrLater(major))
            mask &= ~((uint64_t(1) << 9) | (uint64_t(1) << 11) | (uint64_t(1) << 12));
        uint64_t on = CurrentOptions & ~StoredOptions & mask;
        uint64_t off = StoredOptions & ~CurrentOptions & mask;
        auto calls = [&](uint64_t set, const char* state) {
            for (int o = 0; o < 25; ++o)
                if (in(set, o))
                    script += "EXEC sp_dboption '" + QuoteSqlString(dbName) + "', '" + kDbOptionNames[o] + "', '" +
                              state + "'\r\nGO\r\n\r\n";
        };
        calls(off, "off");
        calls(on, "on");
    }
    if (!script.empty())
        script.resize(script.size() - 4);
    return script;
}

// ---- TMSDatabase ----

TMSDatabase::TMSDatabase() : TMSDatabase(std::make_unique<TOdbcConnection>(), OpenOdbc) {}

TMSDatabase::TMSDatabase(std::unique_ptr<TDbConnection> connection, TConnectionOpener opener)
    : TManagerDatabase(false), session_(std::make_unique<TMSSession>(std::move(connection), std::move(opener))) {
    CreateCollections();
    options_ = std::make_unique<TMSDBOptions>(this);
}

TMSDatabase::~TMSDatabase() = default;

void TMSDatabase::CreateCollections() {
    tables_ = std::make_unique<TMSTables>(this, ItemsOf<TMSTable>());
    views_ = std::make_unique<TMSViews>(this, ItemsOf<TMSView>());
    procedures_ = std::make_unique<TMSProcedures>(this, ItemsOf<TMSProcedure>());
    triggerList_ = std::make_unique<TMSTriggerList>(this);
    indexList_ = std::make_unique<TMSIndexList>(this);
    domains_ = std::make_unique<TMSDomains>(this, ItemsOf<TMSDomain>());
    udfs_ = std::make_unique<TMSUDFs>(this, ItemsOf<TMSUDF>());
    users_ = std::make_unique<TMSUsers>(this, ItemsOf<TMSUser>());
    defaults_ = std::make_unique<TMSDefaults>(this, ItemsOf<TMSDefault>());
    rules_ = std::make_unique<TMSRules>(this, ItemsOf<TMSRule>());
    schemas_ = std::make_unique<TMSSchemas>(this, ItemsOf<TMSSchema>());
    assemblies_ = std::make_unique<TMSAssemblies>(this, ItemsOf<TMSAssembly>());
    partitionFuncs_ = std::make_unique<TMSPartitionFuncs>(this, ItemsOf<TMSPartitionFunc>());
    partitionSchemes_ = std::make_unique<TMSPartitionSchemes>(this, ItemsOf<TMSPartitionScheme>());
    synonyms_ = std::make_unique<TMSSynonyms>(this, ItemsOf<TMSSynonym>());
    ddlTriggers_ = std::make_unique<TMSDDLTriggers>(this, ItemsOf<TMSDDLTrigger>());
    aggregates_ = std::make_unique<TMSAggregates>(this, ItemsOf<TMSAggregate>());
    xmlSchemaColls_ = std::make_unique<TMSXMLSchemaColls>(this, ItemsOf<TMSXMLSchemaColl>());
    reports_ = std::make_unique<TMSReports>(this, ItemsOf<TMSReport>());
    files_ = std::make_unique<TMSFiles>(this, ItemsOf<TMSFile>());
    fileGroups_ = std::make_unique<TMSFileGroups>(this, ItemsOf<TMSFileGroup>());
}

std::vector<TRefreshableMetaCollection*> TMSDatabase::AllCollections() const {
    return {tables_.get(),     views_.get(),          procedures_.get(),       triggerList_.get(), indexList_.get(),
            domains_.get(),    udfs_.get(),           users_.get(),            defaults_.get(),    rules_.get(),
            schemas_.get(),    assemblies_.get(),     partitionFuncs_.get(),   partitionSchemes_.get(),
            synonyms_.get(),   ddlTriggers_.get(),    aggregates_.get(),       xmlSchemaColls_.get(),
            reports_.get(),    files_.get(),          fileGroups_.get()};
}

// -- Connection --

void TMSDatabase::SetupConnection() { session_->Setup(winAuth_, GetHost(), Name(), GetLogin(), GetPassword()); }

bool TMSDatabase::GetConnected() const { return session_ && session_->Connected(); }

std::string TMSDatabase::IdentitySQL() const {
    std::string sql = "SELECT USER AS usr, SYSTEM_USER AS lgn";
    if (SupportsServerProperty(GetServerVersion()))
        sql += ", SERVERPROPERTY('MachineName') AS host, SERVERPROPERTY('InstanceName') AS instance";
    else
        sql += ", HOST_NAME() AS host";
    return sql;
}

void TMSDatabase::ReadIdentity() {
    RunQuery(IdentitySQL(), [this](TDataSet& ds) {
        if (ds.RecNo() == 1)
            currentUser_ = FieldText(ds, "usr");
    });
}

bool TMSDatabase::DoConnect() {
    if (!TManagerDatabase::DoConnect())
        return false;
    session_->SetLoginPrompt(GetLoginPrompt());
    session_->Close();
    SetupConnection();
    if (!ConnectWithProviderFallback())
        return false;
    const IClock& clock = GetClock();
    try {
        try {
            ReadVersion(false);
        } catch (const EVersionNotSupported&) {
            session_->Connection().Close();
            throw;
        }
        AdjustProviderForVersion(GetServerVersion());
        uint64_t t0 = clock.TickCount();
        ReadIdentity();
        uint64_t identityTime = clock.TickCount() - t0;
        t0 = clock.TickCount();
        RefreshProperties();
        uint64_t propertiesTime = clock.TickCount() - t0;
        if (IsSql2005OrLater(GetServerVersion())) {
            slowServer_ = !(identityTime < 1900 && propertiesTime < 4500);
            refreshInterval_ = slowServer_ ? 4500 : 1800;
        } else {
            slowServer_ = !(identityTime < 1000 && propertiesTime < 1500);
            refreshInterval_ = slowServer_ ? 1800 : 900;
        }
        if (RefreshOnConnect && !AskedNotToRefreshOnConnect && (slowServer_ || CountSysObjects() >= 10000))
            AskRefreshOnConnect();
        if (SupportsCollations(GetServerVersion()))
            LoadCollations();
    } catch (...) {
        // Nothing half-read stays behind: the database is cleanly disconnected.
        session_->Close();
        ClearCatalog();
        throw;
    }
    // The database exists on the server: a creation pending since the
    // object was made no longer applies.
    if (ModifyList().HasKind(mkCreate))
        ModifyList().Clear();
    return true;
}

void TMSDatabase::ClearCatalog() {
    for (TRefreshableMetaCollection* c : AllCollections()) {
        c->Clear();
        c->Invalidate(false);
    }
    session_->ClearVersion();
    currentUser_.clear();
    collations_.clear();
    refreshInterval_ = 900;
    slowServer_ = false;
    ResetProperties();
    options_->Load(0, 0, {}, 0, 0);
}

bool TMSDatabase::DoDisconnect() {
    refreshInterval_ = 900;
    session_->Close();
    if (ClearOnDisconnect)
        ClearCatalog();
    return TManagerDatabase::DoDisconnect();
}

// -- Queries --

// -- Version --

// -- Properties --

void TMSDatabase::ResetProperties() {
    status_ = status2_ = 0;
    category_ = 0;
    crdate_ = 0;
    cmptLevel_ = 0;
    fileName_.clear();
    collation_.clear();
    propertyFlags_ = 0;
}

void TMSDatabase::OpenDatabaseRow(TDbQuery& query, bool fromMaster) {
    std::string n = QuoteSqlString(Name());
    std::string sql = "SELECT d.status, d.status2, d.category, d.crdate, d.cmptlevel, d.filename";
    std::string join;
    if (SupportsCollations(GetServerVersion()))
        sql += ", DATABASEPROPERTYEX('" + n + "', 'Collation') as cln";
    if (IsSql2005OrLater(GetServerVersion())) {
        sql += ", DATABASEPROPERTYEX('" + n + "', 'Status') as dbstatus, d2.is_trustworthy_on, " +
               "d2.is_db_chaining_on, d2.is_auto_update_stats_async_on, d2.page_verify_option, " +
               "d2.snapshot_isolation_state, d2.is_read_committed_snapshot_on, " +
               "d2.is_supplemental_logging_enabled, d2.is_broker_enabled, " +
               "d2.is_date_correlation_on, d2.is_parameterization_forced";
        join = " INNER JOIN sys.databases d2 ON d.dbid = d2.database_id";
    }
    sql += std::string(" FROM ") + (fromMaster ? "master." : "") + "dbo.sysdatabases d" + join + " WHERE d.name = N'" +
           n + "'";
    query.Close();
    query.SetSQL(sql);
    try {
        OpenQueryReconnecting(query, true);
    } catch (Exception& e) {
        NameQuery(e, sql);
        throw;
    }
}

void TMSDatabase::RefreshProperties() {
    ResetProperties();
    TMSQueryLease q = AcquireQuery();
    std::string n = QuoteSqlString(Name());
    std::string flagSql = "SELECT DATABASEPROPERTY('" + n + "', 'IsAutoCreateStatistics')," + " DATABASEPROPERTY('" + n +
                          "', 'IsAutoUpdateStatistics')," + " DATABASEPROPERTY('" + n + "', 'IsAutoShrink')";
    if (IsSql2000OrLater(GetServerVersion()))
        flagSql += std::string(",") + " DATABASEPROPERTYEX('" + n + "', 'IsAnsiPaddingEnabled')," +
                   " DATABASEPROPERTYEX('" + n + "', 'IsArithmeticAbortEnabled')," + " DATABASEPROPERTYEX('" + n +
                   "', 'IsNumericRoundAbortEnabled')";
    uint32_t flags = 0;
    std::string stateText;
    try {
        q->SetSQL(flagSql);
        OpenQueryReconnecting(*q, true);
        if (!q->IsEmpty()) {
            int columns = q->FieldCount();
            for (int i = 0; i < columns; ++i) {
                const TField& f = q->Fields(i);
                flags = flags * 2 + (!f.IsNull() && f.AsLargeInt() == 1 ? 1 : 0);
            }
            if (columns < 6)
                flags <<= (6 - columns);
        }
    } catch (Exception& e) {
        NameQuery(e, flagSql);
        throw;
    }
    q->Close();
    try {
        OpenDatabaseRow(*q, false);
    } catch (const Exception&) {
        OpenDatabaseRow(*q, true);
    }
    if (!q->IsEmpty()) {
        try {
            status_ = static_cast<uint32_t>(FieldInt(*q, "status"));
            status2_ = static_cast<uint32_t>(FieldInt(*q, "status2"));
            category_ = static_cast<uint16_t>(FieldInt(*q, "category"));
            const TField& cr = q->FieldByName("crdate");
            crdate_ = cr.IsNull() ? 0 : cr.AsDateTime();
            cmptLevel_ = static_cast<int16_t>(FieldInt(*q, "cmptlevel"));
            fileName_ = q->FieldByName("filename").IsNull() ? std::string() : q->FieldByName("filename").AsString();
            if (SupportsCollations(GetServerVersion()))
                collation_ = FieldText(*q, "cln");
            if (IsSql2005OrLater(GetServerVersion())) {
                stateText = FieldText(*q, "dbstatus");
                if (FieldOn(*q, "is_db_chaining_on")) flags += 64;
                if (FieldOn(*q, "is_trustworthy_on")) flags += 128;
                if (FieldOn(*q, "is_auto_update_stats_async_on")) flags += 256;
                int64_t pv = FieldInt(*q, "page_verify_option");
                if (pv == 1 || pv == 2) flags += static_cast<uint32_t>(pv) * 512;
                int64_t si = FieldInt(*q, "snapshot_isolation_state");
                if (si == 1 || si == 3) flags += 2048;
                if (FieldOn(*q, "is_read_committed_snapshot_on")) flags += 4096;
                if (FieldOn(*q, "is_supplemental_logging_enabled")) flags += 8192;
                if (FieldOn(*q, "is_broker_enabled")) flags += 16384;
                if (FieldOn(*q, "is_date_correlation_on")) flags += 32768;
                if (FieldOn(*q, "is_parameterization_forced")) flags += 65536;
            }
        } catch (Exception& e) {
            ResetProperties();
            NameQuery(e, q->SQL());
            throw;
        }
    }
    propertyFlags_ = flags;
    options_->Load(status_, status2_, stateText, category_, flags);
    changedProps_ = 0;
}

void TMSDatabase::SetCollation(const std::string& value) {
    if (value == collation_)
        return;
    collation_ = value;
    changedProps_ |= 2;
    Modified(mkAlter);
}

void TMSDatabase::SetCompatibilityLevel(int16_t value) {
    if (value == cmptLevel_)
        return;
    cmptLevel_ = value;
    changedProps_ |= 4;
    Modified(mkAlter);
}

void TMSDatabase::MarkOptionsChanged() {
    changedProps_ |= 1;
    Modified(mkAlter);
}

void TMSDatabase::LoadCollations() {
    collations_.clear();
    RunQuery("SELECT * FROM ::fn_helpcollations()", [this](TDataSet& ds) { collations_.push_back(FieldText(ds, "name")); });
}

int TMSDatabase::GetDatabaseList(std::vector<TMSDatabaseInfo>& list) {
    list.clear();
    return RunQuery("SELECT * FROM master..sysdatabases", [&list](TDataSet& ds) {
        list.push_back({FieldText(ds, "name"), static_cast<int>(FieldInt(ds, "CmptLevel"))});
    });
}

// -- Lookups --

std::string TMSDatabase::GetDefaultSchema() {
    if (!SupportsSchemas(GetServerVersion()))
        return {};
    if (!users_->IsNamesLoaded())
        users_->RefreshNames();
    TMSUser* user = users_->Find(currentUser_);
    if (!user)
        return {};
    if (!user->WasRefreshed())
        user->RefreshSelf();
    return user->DefaultSchema();
}

bool TMSDatabase::UsesOwners(const TMetaNamedItemCollection* collection) const {
    auto* c = dynamic_cast<const TRefreshableMetaCollection*>(collection);
    if (!c || c->GetOwnerObject() != this)
        return false;
    return c != users_.get() && c != files_.get() && c != fileGroups_.get();
}

bool TMSDatabase::IsSystemDatabase() const {
    for (const char* n : {"master", "model", "msdb", "tempdb"})
        if (SameText(Name(), n))
            return true;
    return false;
}

int TMSDatabase::GetCompatibilityKind() const {
    switch (cmptLevel_) {
    case 90: return 0;
    case 80: return 1;
    case 70: return 2;
    case 65: return 3;
    case 60: return 4;
    default: return IsSql2000OrLater(GetServerVersion()) ? 1 : 2;
    }
}

int TMSDatabase::GetObjectKindCount() const {
    if (SupportsSchemas(GetServerVersion()))
        return 18;
    return SupportsUserFunctions(GetServerVersion()) ? 10 : 9;
}

TRefreshableMetaCollection* TMSDatabase::GetObjectKindCollection(int index) const {
    if (index < 0 || index >= GetObjectKindCount())
        return nullptr;
    if (SupportsSchemas(GetServerVersion())) {
        TRefreshableMetaCollection* const kinds[] = {
            tables_.get(),   views_.get(),      procedures_.get(),     triggerList_.get(),   indexList_.get(),
            domains_.get(),  udfs_.get(),       schemas_.get(),        users_.get(),         defaults_.get(),
            rules_.get(),    assemblies_.get(), partitionFuncs_.get(), partitionSchemes_.get(), synonyms_.get(),
            ddlTriggers_.get(), aggregates_.get(), xmlSchemaColls_.get()};
        return kinds[index];
    }
    TRefreshableMetaCollection* const kinds[] = {tables_.get(),  views_.get(),    procedures_.get(), triggerList_.get(),
                                                 indexList_.get(), domains_.get(), users_.get(),     defaults_.get(),
                                                 rules_.get(),   udfs_.get()};
    return kinds[index];
}

TMetaItemsCollection* TMSDatabase::FindSubCollection(int kind, const std::string& objectName, const std::string& owner,
                                                     bool force) {
    TMetaItemsCollection* collection = nullptr;
    if (TMSTable* table = tables_->Find(objectName, owner))
        collection = table->GetCollectionFor(static_cast<TMSSubKind>(kind));
    else if (TMSView* view = views_->Find(objectName, owner))
        collection = view->GetCollectionFor(static_cast<TMSSubKind>(kind));
    if (collection && (force || !collection->IsLoaded()))
        collection->RefreshIfStale();
    return collection;
}

TMetaItemsCollection* TMSDatabase::GetIndexes(const std::string& table, const std::string& owner, bool force) {
    return FindSubCollection(mskIndexes, table, owner, force);
}

TMetaItemsCollection* TMSDatabase::GetTriggers(const std::string& table, const std::string& owner, bool force) {
    return FindSubCollection(mskTriggers, table, owner, force);
}

// -- Maintenance --

void TMSDatabase::Refresh() {
    TManagerDatabase::Refresh();
    for (TRefreshableMetaCollection* c :
         std::initializer_list<TRefreshableMetaCollection*>{defaults_.get(), domains_.get(), indexList_.get(),
                                                            rules_.get(), procedures_.get(), tables_.get(),
                                                            triggerList_.get(), udfs_.get(), users_.get(),
                                                            views_.get(), reports_.get()})
        c->Refresh();
    if (SupportsSchemas(GetServerVersion()))
        for (TRefreshableMetaCollection* c : std::initializer_list<TRefreshableMetaCollection*>{
                 schemas_.get(), assemblies_.get(), partitionFuncs_.get(), partitionSchemes_.get(), synonyms_.get(),
                 ddlTriggers_.get(), aggregates_.get(), xmlSchemaColls_.get()})
            c->Refresh();
    files_->Refresh();
    fileGroups_->Refresh();
    RefreshProperties();
}

bool TMSDatabase::IsModified() const {
    if (TManagerDatabase::IsModified())
        return true;
    for (TMetaNamedItemCollection* c : std::initializer_list<TMetaNamedItemCollection*>{
             tables_.get(), views_.get(), procedures_.get(), users_.get(), domains_.get(), udfs_.get(), rules_.get(),
             defaults_.get(), files_.get(), fileGroups_.get()})
        if (c->IsModified())
            return true;
    if (SupportsSchemas(GetServerVersion()))
        for (TMetaNamedItemCollection* c : std::initializer_list<TMetaNamedItemCollection*>{
                 schemas_.get(), assemblies_.get(), xmlSchemaColls_.get(), partitionFuncs_.get(),
                 partitionSchemes_.get(), synonyms_.get(), ddlTriggers_.get(), aggregates_.get()})
            if (c->IsModified())
                return true;
    return false;
}

std::string TMSDatabase::GetCreateSQL() {
    std::string alter, on;
    fileGroups_->GetDatabaseFileSpec(alter, on);
    const std::string log = fileGroups_->GetLogFileSpec();
    std::string clause;
    if (!on.empty())
        clause += "\r\nON " + on;
    if (!log.empty())
        clause += "\r\nLOG ON\r\n" + log;
    if (!collation_.empty())
        clause += "\r\nCOLLATE " + collation_;
    std::string sql = "CREATE DATABASE " + BracketIdent(Name()) + clause + "\r\nGO";
    if (!alter.empty())
        sql += "\r\n\r\n" + alter;
    return sql;
}

std::string TMSDatabase::GetOptionsSQL(const std::string& name) {
    std::string r;
    if (changedProps_ & 1) {
        std::string options = options_->GetAlterSQL();
        if (!options.empty())
            r += options + "\r\n\r\n";
    }
    if ((changedProps_ & 2) && SupportsCollations(GetServerVersion()))
        r += "ALTER DATABASE " + BracketIdent(name) + "\r\nCOLLATE " + collation_ + "\r\nGO\r\n\r\n";
    if (changedProps_ & 4)
        r += "EXEC sp_dbcmptlevel '" + QuoteSqlString(name) + "', " + std::to_string(cmptLevel_) + "\r\nGO\r\n\r\n";
    if (!r.empty())
        r.resize(r.size() - 4);
    return r;
}

std::string TMSDatabase::GetModifySQL() {
    std::string sql;
    const TModifyList& log = ModifyList();
    bool created = false;
    for (int i = 0; i < log.Count(); ++i) {
        const TModifyItem& e = log.Items(i);
        if (e.Kind == mkCreate) {
            sql += GetCreateSQL();
            created = true;
            break;
        }
        switch (e.Kind) {
        case mkDrop: sql += "DROP DATABASE " + BracketIdent(Name()) + "\r\nGO"; break;
        case mkRename: sql += "ALTER DATABASE " + BracketIdent(e.Text) + "\r\nMODIFY NAME = " + BracketIdent(Name()) + "\r\nGO"; break;
        case mkAlter: sql += GetOptionsSQL(e.Text); break;
        case mkChildSQL: sql += e.Text; break;
        default: break;
        }
        sql += "\r\n\r\n";
    }
    if (!created) {
        std::vector<TMetaNamedItemCollection*> order;
        if (SupportsSchemas(GetServerVersion()))
            order = {schemas_.get(), assemblies_.get(), xmlSchemaColls_.get(), partitionFuncs_.get(),
                     partitionSchemes_.get(), aggregates_.get()};
        for (TMetaNamedItemCollection* c : {static_cast<TMetaNamedItemCollection*>(fileGroups_.get()),
                                            static_cast<TMetaNamedItemCollection*>(files_.get()),
                                            static_cast<TMetaNamedItemCollection*>(users_.get()),
                                            static_cast<TMetaNamedItemCollection*>(rules_.get()),
                                            static_cast<TMetaNamedItemCollection*>(defaults_.get()),
                                            static_cast<TMetaNamedItemCollection*>(domains_.get()),
                                            static_cast<TMetaNamedItemCollection*>(udfs_.get()),
                                            static_cast<TMetaNamedItemCollection*>(tables_.get()),
                                            static_cast<TMetaNamedItemCollection*>(views_.get()),
                                            static_cast<TMetaNamedItemCollection*>(procedures_.get())})
            order.push_back(c);
        if (SupportsSchemas(GetServerVersion())) {
            order.push_back(ddlTriggers_.get());
            order.push_back(synonyms_.get());
        }
        for (TMetaNamedItemCollection* c : order)
            for (int i = 0; i < c->Count(); ++i)
                if (auto* o = dynamic_cast<TMetaObject*>(c->Items(i)); o && o->IsModified()) {
                    std::string s = TrimBlankLines(o->GetModifySQL());
                    if (!s.empty())
                        sql += s + "\r\n\r\n";
                }
    }
    return TrimTrailingCRLFs(sql);
}

void TMSDatabase::ClearChanges(bool flag) {
    if (ModifyList().HasKind(mkCreate))
        return;
    TManagerDatabase::ClearChanges(flag);
    if (flag)
        return;
    for (TRefreshableMetaCollection* c : AllCollections())
        if (c != reports_.get() && c != triggerList_.get() && c != indexList_.get())
            c->ClearChanges(false);
}

std::string FindRegisteredDatabaseName(const std::vector<TRegisteredDatabase>& registry, const std::string& host,
                                       const std::string& login, const std::string& excludedName) {
    for (const TRegisteredDatabase& d : registry) {
        if (d.Name.empty() || !SameText(d.Host, host) || SameText(d.Name, excludedName))
            continue;
        if (login.empty() ? d.WinAuth : (!d.WinAuth && d.Login == login))
            return d.Name;
    }
    return "master";
}

void TMSDatabase::Apply() {
    if (!GetConnected() && ModifyList().HasKind(mkCreate)) {
        std::string script = GetModifySQL();
        std::string collation = collation_;
        collation_.clear();
        std::string withoutCollation = GetModifySQL();
        collation_ = collation;
        const std::string ownName = Name();
        // No database of this program registers itself, so the database
        // to connect to while this one does not exist yet is master.
        std::string tried = FindRegisteredDatabaseName({}, GetHost(), winAuth_ ? std::string() : GetLogin(), ownName);
        auto openOn = [this, &tried](const std::string& name) {
            tried = name;
            SetItemName(name);
            session_->Close();
            SetupConnection();
            session_->Open();
        };
        try {
            try {
                try {
                    openOn(tried);
                } catch (const Exception&) {
                    if (tried == "master")
                        throw;
                    openOn("master");
                }
            } catch (const Exception& e) {
                throw EDatabaseError("Cannot connect to server '" + GetHost() + "' by using database '" + tried +
                                     "'.\r\n" + e.Message());
            }
            try {
                ReadVersion(false);
            } catch (const Exception&) {
            }
            if (!SupportsCollations(GetServerVersion()))
                script = withoutCollation;
            // Statement by statement: the file groups' ALTER DATABASE follows
            // the CREATE DATABASE behind its own GO.
            RunScript(script, false);
        } catch (...) {
            session_->Close();
            session_->ClearVersion();
            SetItemName(ownName);
            SetupConnection();
            throw;
        }
        session_->Close();
        SetItemName(ownName);
        SetupConnection();
        TManagerDatabase::Apply();
        Connect();
        Disconnect();
    } else {
        // Application-role passwords in the script reach only the server.
        std::vector<std::string>& secrets = session_->Runner().Secrets;
        for (int i = 0; i < users_->Count(); ++i)
            if (TMSUser* u = users_->Items(i); u->UserKind() == msutAppRole && !u->Password().empty())
                secrets.push_back("'" + QuoteSqlString(u->Password()) + "'");
        try {
            ExecScript(GetModifySQL());
        } catch (...) {
            secrets.clear();
            throw;
        }
        secrets.clear();
        TManagerDatabase::Apply();
        options_->AcceptChanges();
    }
    changedProps_ = 0;
}

void TMSDatabase::CancelChanges() {
    if (ModifyList().HasKind(mkCreate)) {
        files_->Clear();
        collation_.clear();
    } else {
        for (TRefreshableMetaCollection* c : AllCollections()) {
            if (c == triggerList_.get() || c == indexList_.get() || !c->IsModified())
                continue;
            int changed = 0;
            for (int i = 0; i < c->Count(); ++i)
                if (auto* o = dynamic_cast<TMetaObject*>(c->Items(i)); o && o->IsModified())
                    ++changed;
            if (changed == 0) {
                c->RefreshNames();
            } else if (c->Count() != c->LoadedCount() || changed > 3) {
                c->Refresh();
            } else {
                for (int i = 0; i < c->Count(); ++i)
                    if (auto* o = dynamic_cast<TMetaObject*>(c->Items(i)); o && o->IsModified())
                        o->RefreshSelf();
            }
        }
        options_->Revert();
        RefreshProperties();
    }
    changedProps_ = 0;
    Modified(mkCancel);
}

void TMSDatabase::Assign(const TMetaNamedItem& source) {
    TManagerDatabase::Assign(source);
    auto* s = dynamic_cast<const TMSDatabase*>(&source);
    if (!s)
        return;
    std::vector<TRefreshableMetaCollection*> mine = AllCollections(), theirs = s->AllCollections();
    for (size_t i = 0; i < mine.size(); ++i)
        mine[i]->Assign(*theirs[i]);
    options_->Assign(*s->options_);
    winAuth_ = s->winAuth_;
    ShowSysObjects = s->ShowSysObjects;
    AutoCommit = s->AutoCommit;
    ScriptDir = s->ScriptDir;
    status_ = s->status_;
    status2_ = s->status2_;
    category_ = s->category_;
    crdate_ = s->crdate_;
    cmptLevel_ = s->cmptLevel_;
    fileName_ = s->fileName_;
    propertyFlags_ = s->propertyFlags_;
    currentUser_ = s->currentUser_;
    changedProps_ = s->changedProps_;
    collation_ = s->collation_;
    session_->Assign(*s->session_);
}

void TMSDatabase::AssignSettings(const TMetaDatabase& source) {
    auto* s = dynamic_cast<const TMSDatabase*>(&source);
    bool reconnect = s && GetConnected() && !SameConnectionSettings(*this, *s);
    if (reconnect)
        Disconnect();
    try {
        TManagerDatabase::AssignSettings(source);
        if (s) {
            winAuth_ = s->winAuth_;
            ShowSysObjects = s->ShowSysObjects;
        }
    } catch (...) {
        if (reconnect)
            Connect();
        throw;
    }
    if (reconnect)
        Connect();
}

bool SameConnectionSettings(const TMSDatabase& a, const TMSDatabase& b) {
    if (a.GetHost() != b.GetHost() || a.GetWinAuth() != b.GetWinAuth())
        return false;
    return a.GetWinAuth() || (a.GetLogin() == b.GetLogin() && a.GetPassword() == b.GetPassword());
}
