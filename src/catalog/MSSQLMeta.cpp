#include "catalog/MSSQLMeta.h"

#include "catalog/CatalogRows.h"
#include "catalog/ScriptSqlScanner.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>

using catalogrows::RequiredInt;
using catalogrows::RequiredText;
using catalogrows::Text;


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
    std::string owner = Text(ds, "owner");
    std::string name = RequiredText(ds, "Name");
    auto* item = dynamic_cast<TMSBaseObject*>(SyncItemAt(rowIndex_, name, owner));
    lastItem_ = item;
    ++rowIndex_;
    if (!item)
        return;
    if (ds.FindField("cmt"))
        item->SetComment(Text(ds, "cmt"));
    if (!namesOnly)
        item->LoadFromDataSet(ds);
    if (ds.FindField("principal"))
        item->SetPrincipal(Text(ds, "principal"));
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
    item->SetItemName(RequiredText(ds, "name"));
    item->Oid = static_cast<int32_t>(RequiredInt(ds, "id"));
    item->TableName = RequiredText(ds, "tblname");
    item->SetOwner(RequiredText(ds, "owner"));
    if (IsSql2000OrLater(database_->GetServerVersion()))
        item->Comment = RequiredText(ds, "cmt");
    std::string type = RequiredText(ds, "type");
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
    return db ? FindInSubCollection(db->GetTriggers(TableName, Owner(), false), Name()) : nullptr;
}

TMetaNamedItem* TMSIndexItem::FindObject() {
    TMSDatabase* db = Database();
    return db ? FindInSubCollection(db->GetIndexes(TableName, Owner(), false), Name()) : nullptr;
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
            item->Comment = RequiredText(ds, "cmt2");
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

