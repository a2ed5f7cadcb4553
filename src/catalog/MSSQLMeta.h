#pragma once
// The SQL Server catalog: the base classes every SQL Server object kind and
// collection derives from (loading from one catalog query, lookups with the
// "dbo" preference, change scripts, MS_Description comments), the
// database-wide index and trigger name lists, and TMSDatabase, the SQL Server
// database with its connection, server version, properties and options and
// one collection per object kind.
//
//   TMSDatabase db;
//   db.SetHost("db1\\SQLEXPRESS"); db.SetName("Sales"); db.SetWinAuth(true);
//   db.Connect();                 // version, identity, properties, collations
//   db.GetServerVersion();        // 10 for SQL Server 2008 (R2)
//   db.Tables().RefreshNames();   // the object kinds load through RunQuery
//
// Catalog queries are read completely into memory when they open, so a row
// procedure may run further catalog queries while the rows are walked.
//
// Threads: a TMSDatabase, its session (MSSession.h: the connection and the
// catalog queries it lends out) and every collection and object in it have
// no lock; they belong to the thread that connects the database (the user
// interface's, or the connection thread until it hands the database over
// and ends). Export workers never run catalog queries on it: each works on
// a clone of the core database with a TMSDatabase and connection of its own.
// While a run lasts they only read the table and view lists, under the core
// database's copy lock (TCoreDatabase::CopyMetadataTo), and the cached
// server version; the owning thread leaves the database unchanged until the
// run ends.

#include "catalog/BaseMeta.h"
#include "catalog/MSSession.h"
#include "catalog/MsSqlText.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TMSDatabase;
class TMSTables;
class TMSViews;
class TMSProcedures;
class TMSDomains;
class TMSUDFs;
class TMSUsers;
class TMSDefaults;
class TMSRules;
class TMSSchemas;
class TMSAssemblies;
class TMSPartitionFuncs;
class TMSPartitionSchemes;
class TMSSynonyms;
class TMSDDLTriggers;
class TMSAggregates;
class TMSXMLSchemaColls;
class TMSReports;
class TMSFiles;
class TMSFileGroups;
class TMSTriggerList;
class TMSIndexList;

// ---- Items ----

class TMSBaseObject : public TMetaItem {
public:
    TMSDatabase* MSDatabase() const;
    virtual void LoadFromDataSet(TDataSet& /*dataSet*/) {}
    virtual bool UseTransaction() const { return true; }
    virtual std::string GetDropSQL(const std::string& /*name*/) { return {}; }
    virtual void AfterLoad() {}
    virtual std::string GetPrincipal() const { return principal_; }
    virtual void SetPrincipal(const std::string& value) { principal_ = value; }

    void Refresh() override;
    void Apply() override;
    void Assign(const TMetaNamedItem& source) override;

private:
    std::string principal_;
};

// One entry of an object's dependency lists: the object on the other side.
struct TMSDependencyInfo {
    int32_t Number = 0;  // procedure group number (type P only)
    std::string Owner, ColumnName, Name, RefColumnName;
    uint8_t Flags = 0;  // 1 select-all, 2 column updated, 4 column read
    std::string ObjectType, ParentName, ParentType;
};
using TMSDependencyList = std::vector<TMSDependencyInfo>;

class TMSBaseDpndObject : public TMSBaseObject {
public:
    virtual bool HasDependencies() const { return true; }
    // Fills the objects that depend on this one (usedBy) and those it
    // depends on (uses). A failing query leaves both lists empty.
    virtual void LoadDependencies(TMSDependencyList& usedBy, TMSDependencyList& uses);
    // The default dependency query (the server's dependency catalog).
    virtual std::string GetDependenciesSQL() const;
    // Row readers: of the default query (side by the names), and of queries
    // whose rows carry their side in "onobj".
    void AddDependencyRow(TDataSet& dataSet);
    void AddOnObjRow(TDataSet& dataSet);
    // A further query of the object's kind whose rows carry their side
    // ("onobj"), run after the default one; empty for none.
    virtual std::string GetOwnDependenciesSQL() const { return {}; }
    // Runs a query whose rows carry their side ("onobj") into two lists.
    void CollectOnObjRows(const std::string& sql, TMSDependencyList& usedBy, TMSDependencyList& uses);

protected:
    // Extra conditions of the default query on the referencing and the
    // referenced side.
    virtual void DependencyConditions(std::string& extraRef, std::string& extraDep) const;
    // Kinds the server's dependency catalog does not know read only their own query.
    virtual bool UsesDefaultDependencies() const { return true; }

private:
    TMSDependencyList* usedBy_ = nullptr;
    TMSDependencyList* uses_ = nullptr;
};

class TMSBaseItem : public TMSBaseDpndObject {
public:
    void MarkChanged(int bit);
    // A setter's step: stores a different value and marks its change bit.
    template <class T>
    void Change(T& slot, const T& value, int bit) {
        if (slot == value)
            return;
        slot = value;
        MarkChanged(bit);
    }
    uint8_t ChangeBits() const { return changeBits_; }
    bool HasChangeBit(int bit) const { return (changeBits_ >> bit) & 1; }
    bool HadComment() const { return hadComment_; }
    int CurrentModifyIndex() const { return currentModifyIndex_; }
    bool IsBulkLoading() const;
    std::string GetCommentSQL(const std::string& name, bool forceAdd);

    virtual std::string GetPropertyTarget(const std::string& /*name*/) { return {}; }
    virtual std::string GetAlterSQL(const std::string& /*oldName*/) { return {}; }
    virtual std::string GetRenameSQL(const std::string& oldName);

    void SetComment(const std::string& value) override;
    bool IsSystem() const override { return TMetaItem::IsSystem(); }
    void AfterLoad() override;
    std::string GetModifySQL() override;
    void Apply() override;
    void Assign(const TMetaNamedItem& source) override;

private:
    bool hadComment_ = false;
    uint8_t changeBits_ = 0;
    int currentModifyIndex_ = 0;
};

// One object permission read from sysprotects.
struct TMSPermissionRect {
    uint8_t Kind = 0;   // 0 SELECT, 1 INSERT, 2 DELETE, 3 REFERENCES, 4 UPDATE, 5 EXECUTE
    uint8_t State = 0;  // 1 deny, 2 grant, 3 grant with grant option
    int32_t Column = -1;  // 0-based: the column with id Column + 1; -1 the whole object
    std::string Grantee;
};

// The object permissions of a table, view, procedure or function, written
// back as GRANT and DENY statements: one statement per grantee and state,
// column permissions with their columns.
class TMSItemWithGrants {
public:
    explicit TMSItemWithGrants(TMSBaseItem* item) : item_(item) {}
    virtual ~TMSItemWithGrants() = default;
    TMSBaseItem* Item() const { return item_; }
    std::vector<TMSPermissionRect> Permissions;
    // Reads the permissions and answers the statements.
    std::string GetGrantsSQL();
    void AddPermissionRow(TDataSet& dataSet);
    std::string BuildGrantsSQL() const;
    // The name of the column of a permission entry; empty in the base.
    virtual std::string GetColumnName(int column) const;

private:
    TMSBaseItem* item_;
};

class TMSItemWOTran : public TMSBaseItem {
public:
    bool UseTransaction() const override { return false; }
};

class TMSItemWDef : public TMSBaseItem {
public:
    const std::string& Def() const { return def_; }
    virtual void SetDef(const std::string& value) { def_ = value; }
    std::string GetAlterText(const std::string& text) const { return CreateToAlter(text); }
    void SetName(const std::string& value) override;
    void Assign(const TMetaNamedItem& source) override;

private:
    std::string def_;
};

class TMSBaseSubItem : public TMSBaseItem {
public:
    virtual std::string GetPostCreateSQL() { return {}; }
    bool IsSystem() const override;
};

// A stand-alone default or rule: the columns and user types it is bound to,
// read from the server and written back around a rebuild.
class TMSItemWithBinds : public TMSBaseItem {
public:
    // Bound columns ("[owner].[table].[column]", tag 0, in front), types
    // ("[type]", tag 4) and columns that inherit the object through their
    // type and must not keep it after the rebuild (tag -1).
    std::vector<std::pair<std::string, int>> Bindings;
    // Reads the bindings of the object as named on the server.
    void LoadBindings();
    // Bindings read less than two whole seconds ago (the item's clock).
    bool BindingsFresh() const;
    // Unbinds every column and type, drops, creates, binds them again and
    // unbinds the inheriting columns; the formats take the object's name
    // and the binding ('%s' places, quotes doubled).
    std::string GetRebuildWithBindingsSQL(const std::string& oldName, const std::string& bindFormat,
                                          const std::string& unbindFormat);
    // Empty while a rebuild is pending: it creates the object under its new name.
    std::string GetRenameSQL(const std::string& oldName) override;

private:
    // The name the object has on the server: the text of the first change.
    std::string ServerName(const std::string& fallback) const;
    bool bindsLoaded_ = false;
    uint64_t bindsLoadedTick_ = 0;
};

// ---- Collections ----

class TMSBaseCollection : public TMetaItemsCollection {
public:
    using TMetaItemsCollection::TMetaItemsCollection;

    TMSDatabase* MSDatabase() const;
    // The catalog query of all objects (name and owner empty) or of one.
    virtual std::string GetRefreshSQL(const std::string& /*name*/, const std::string& /*owner*/) { return {}; }
    virtual void AddFromRow(TDataSet& dataSet, bool namesOnly);

    TMetaNamedItem* FindItem(const std::string& name, const std::string& owner, bool ignoreCase) const override;
    TMetaNamedItem* FindByNameOwner(const std::string& name, const std::string& owner) const {
        return FindItem(name, owner, false);
    }
    int RowIndex() const { return rowIndex_; }
    void SetRowIndex(int value) { rowIndex_ = value; }
    TMSBaseObject* LastItem() const { return lastItem_; }

protected:
    void DoRefresh() override;
    void DoRefreshNames() override;
    TMSBaseObject* lastItem_ = nullptr;

private:
    int rowIndex_ = 0;
};

class TMSBaseOwnedCollection : public TMSBaseCollection {
public:
    using TMSBaseCollection::TMSBaseCollection;
};

class TMSBaseSubObjCollection : public TMSBaseOwnedCollection {
public:
    using TMSBaseOwnedCollection::TMSBaseOwnedCollection;
    TMetaNamedItem* FindItem(const std::string& name, const std::string& owner, bool ignoreCase) const override;
    void AddFromRow(TDataSet& dataSet, bool namesOnly) override;
    TMetaNamedItem* Add() override;
};

class TMSBaseObjCollection : public TMSBaseOwnedCollection {
public:
    using TMSBaseOwnedCollection::TMSBaseOwnedCollection;
    void AddFromRow(TDataSet& dataSet, bool namesOnly) override;
};

class TMSItemsWithBindsCollection : public TMSBaseObjCollection {
public:
    using TMSBaseObjCollection::TMSBaseObjCollection;
    virtual std::string GetBoundObjectsSQL(const std::string& /*name*/, const std::string& /*owner*/) { return {}; }
    virtual std::string GetBoundColumnsSQL(const std::string& /*name*/, const std::string& /*owner*/) { return {}; }
};

// Finds an object by a text the user gives: "owner.name", "name (owner)" or
// a plain name (the "dbo" object preferred).
TMetaNamedItem* FindObjectByText(const TMSBaseCollection& collection, const std::string& text);

// ---- Database-wide name lists ----

class TMSListItem : public TMetaNamedItem {
public:
    int32_t Oid = 0;
    std::string TableName;
    std::string Comment;
    bool System = false;
    TMSDatabase* Database() const;
    virtual bool GetSystem() const { return System; }
    virtual TMetaNamedItem* FindObject() { return nullptr; }
    void Assign(const TMetaNamedItem& source) override;
};

class TMSList : public TRefreshableMetaCollection {
public:
    TMSList(TMSDatabase* database, TItemFactory factory);
    TMSDatabase* Database() const { return database_; }
    TMetaObject* GetOwnerObject() const override;
    uint32_t GetRefreshInterval() const override;

    virtual std::string GetRefreshSQL() = 0;
    virtual void AddFromRow(TDataSet& dataSet);
    TMetaNamedItem* FindItem(const std::string& text, const std::string& owner, bool ignoreCase) const override;
    bool UsesOwners() const override { return true; }
    TMSListItem* Items(int index) const { return static_cast<TMSListItem*>(TRefreshableMetaCollection::Items(index)); }

protected:
    void DoRefresh() override;
    void DoRefreshNames() override { DoRefresh(); }

private:
    TMSDatabase* database_;
};

class TMSTriggerItem : public TMSListItem {
public:
    TMetaNamedItem* FindObject() override;
};

class TMSIndexItem : public TMSListItem {
public:
    TMetaNamedItem* FindObject() override;
};

class TMSTriggerList : public TMSList {
public:
    explicit TMSTriggerList(TMSDatabase* database);
    std::string GetRefreshSQL() override;
};

class TMSIndexList : public TMSList {
public:
    explicit TMSIndexList(TMSDatabase* database);
    std::string GetRefreshSQL() override;
    void AddFromRow(TDataSet& dataSet) override;
};

// ---- Arguments of procedures and functions ----

class TMSArgument {
public:
    explicit TMSArgument(TMSBaseItem* ownerItem = nullptr) : ownerItem_(ownerItem) {}
    virtual ~TMSArgument() = default;

    TMSFieldType ArgType() const { return argType_; }
    const std::string& UserType() const { return userType_; }
    const std::string& DefaultValue() const { return defaultValue_; }
    int32_t Size() const { return size_; }
    uint16_t Precision() const { return precision_; }
    const std::string& Comment() const { return comment_; }
    const std::string& Name() const { return name_; }
    const std::string& OldComment() const { return oldComment_; }
    bool ModifiedFlag() const { return modified_; }

    void SetArgType(TMSFieldType v);
    void SetUserType(const std::string& v);
    void SetDefaultValue(const std::string& v);
    void SetName(const std::string& v);
    void SetSize(int32_t v);
    void SetPrecision(uint16_t v);
    virtual void SetComment(const std::string& value);
    // The comment as read from the catalog: also the one loaded.
    void SetLoadedComment(const std::string& value) {
        comment_ = value;
        oldComment_ = value;
    }
    int32_t ColumnId() const { return colid_; }
    void SetColumnId(int32_t value) { colid_ = value; }

    TMSBaseItem* GetOwnerItem() const { return ownerItem_; }
    std::string GetTypeText() const;
    virtual std::string GetDeclaration() { return {}; }
    virtual void Assign(const TMSArgument& source);

protected:
    void SetModifiedFlag() { modified_ = true; }

private:
    TMSBaseItem* ownerItem_;
    TMSFieldType argType_ = msftInt;
    bool modified_ = false;
    std::string userType_, defaultValue_;
    int32_t size_ = 0;
    uint16_t precision_ = 0;
    int32_t colid_ = 0;
    std::string comment_, name_, oldComment_;
};

// ---- Database options ----

class TMSDBOptions {
public:
    explicit TMSDBOptions(TMSDatabase* database) : database_(database) {}
    uint64_t CurrentOptions = 0;  // bits 0..34
    uint64_t StoredOptions = 0;
    uint8_t BrokerState = 0;
    uint8_t StoredBrokerState = 0;

    bool Has(int option) const { return (CurrentOptions >> option) & 1; }
    void Set(int option, bool on) {
        CurrentOptions = on ? CurrentOptions | (uint64_t(1) << option) : CurrentOptions & ~(uint64_t(1) << option);
    }
    void Load(uint32_t status, uint32_t status2, const std::string& stateText, uint16_t category, uint32_t flags);
    void AcceptChanges() { StoredOptions = CurrentOptions; }
    void Revert() { CurrentOptions = StoredOptions; }
    void Assign(const TMSDBOptions& source) {
        CurrentOptions = source.CurrentOptions;
        StoredOptions = source.StoredOptions;
    }
    std::string GetAlterSQL() const;

private:
    TMSDatabase* database_;
};

// ---- The database ----

struct TMSDatabaseInfo {
    std::string Name;
    int CmptLevel = 0;
};

class TMSDatabase : public TManagerDatabase {
public:
    // Opens a connection with a provider and a catalog connection string.
    using TConnectionOpener = TMSSession::TConnectionOpener;

    TMSDatabase();
    // A database on another connection (a scripted one in tests).
    TMSDatabase(std::unique_ptr<TDbConnection> connection, TConnectionOpener opener);
    ~TMSDatabase() override;

    // Connection settings
    bool GetWinAuth() const { return winAuth_; }
    void SetWinAuth(bool value) { winAuth_ = value; }
    std::string GetPort() const override { return {}; }
    void SetPort(const std::string&) override {}
    TIsolationLevel TransactIsolationLevel() const { return session_->Connection().IsolationLevel(); }
    void SetTransactIsolationLevel(TIsolationLevel level) { session_->Connection().SetIsolationLevel(level); }
    bool ShowSysObjects = false;
    bool AutoCommit = false;
    std::string VisualDDDir, ScriptDir;

    // The connection, its queries and the server version.
    TMSSession& Session() const { return *session_; }
    TDbConnection& Connection() const { return session_->Connection(); }
    const std::string& Provider() const { return session_->Provider(); }
    void SetProvider(const std::string& provider) { session_->SetProvider(provider); }
    const std::string& ConnectionString() const { return session_->ConnectionString(); }
    void SetConnectionString(const std::string& text) { session_->SetConnectionString(text); }
    bool ConnectionLoginPrompt() const { return session_->LoginPrompt(); }
    void SetupConnection();
    // Windows authentication of the connection string ("Integrated
    // Security=SSPI"); switching it reopens an open connection.
    bool GetConnectionWinAuth() const { return session_->GetWinAuth(); }
    void SetConnectionWinAuth(bool on) { session_->SetWinAuth(on); }
    bool ConnectWithProviderFallback() { return session_->ConnectWithProviderFallback(); }
    void AdjustProviderForVersion(int major) { session_->AdjustProviderForVersion(major); }

    bool GetConnected() const override;

    // Catalog queries: a query is borrowed only through a lease, which hands
    // it back when it ends.
    TMSQueryLease AcquireQuery() { return session_->AcquireQuery(); }
    void OpenQueryReconnecting(TDbQuery& query, bool reconnect) { session_->OpenQueryReconnecting(query, reconnect); }
    int RunQuery(const std::string& sql, const std::function<void(TDataSet&)>& rowProc) {
        return session_->RunQuery(sql, rowProc);
    }
    int FetchRow(const std::string& sql, std::vector<std::string>& values, std::vector<bool>& nulls) {
        return session_->FetchRow(sql, values, nulls);
    }
    void ExecSQL(const std::string& sql) override { session_->ExecSQL(sql); }
    // Scripts go through the script runner: ExecScript asks before it
    // commits; RunScript asks only when confirm is on.
    void ExecScript(const std::string& script) override { session_->ExecScript(script); }
    void RunScript(const std::string& script, bool confirm) { session_->RunScript(script, confirm); }
    void SetScriptConfirmation(std::shared_ptr<TScriptConfirmation> confirmation) {
        session_->SetConfirmation(std::move(confirmation));
    }
    int CountSysObjects() { return session_->CountSysObjects(); }

    // Version
    void ReadVersion(bool check) { session_->ReadVersion(check); }
    int GetServerVersion() const { return session_->ServerVersion(); }
    std::string GetServerVersionText() const { return session_->ServerVersionText(); }
    const std::vector<std::pair<std::string, std::string>>& ServerInfo() const { return session_->ServerInfo(); }
    std::string ServerInfoValue(const std::string& name) const { return session_->ServerInfoValue(name); }

    // Identity and timing
    const std::string& CurrentUser() const { return currentUser_; }
    uint32_t RefreshInterval() const { return refreshInterval_; }
    uint32_t GetRefreshInterval() const override { return std::max<uint32_t>(refreshInterval_, 900); }
    bool SlowServer() const { return slowServer_; }

    // Properties and options
    void RefreshProperties();
    void OpenDatabaseRow(TDbQuery& query, bool fromMaster);
    uint32_t Status() const { return status_; }
    uint32_t Status2() const { return status2_; }
    uint16_t Category() const { return category_; }
    double CreationDate() const { return crdate_; }
    int16_t CompatibilityLevel() const { return cmptLevel_; }
    const std::string& PrimaryFile() const { return fileName_; }
    const std::string& Collation() const { return collation_; }
    void SetCollation(const std::string& value);
    void SetCompatibilityLevel(int16_t value);
    uint32_t PropertyFlags() const { return propertyFlags_; }
    TMSDBOptions& Options() const { return *options_; }
    uint8_t ChangedProperties() const { return changedProps_; }
    void MarkOptionsChanged();
    const std::vector<std::string>& Collations() const { return collations_; }
    void LoadCollations();
    int GetDatabaseList(std::vector<TMSDatabaseInfo>& list);

    // Lookups of the object classes
    std::string GetOwnerWord() const { return SupportsSchemas(GetServerVersion()) ? "schema" : "user"; }
    std::string GetDefaultSchema();
    std::string GetQuoteFormat() const override { return "[%s]"; }
    bool UsesOwners(const TMetaNamedItemCollection* collection) const override;
    bool IsSystemDatabase() const override;
    int GetCompatibilityKind() const;
    int GetObjectKindCount() const override;
    TRefreshableMetaCollection* GetObjectKindCollection(int index) const override;
    TMetaItemsCollection* FindSubCollection(int kind, const std::string& objectName, const std::string& owner,
                                            bool force);
    TMetaItemsCollection* GetIndexes(const std::string& table, const std::string& owner, bool force);
    TMetaItemsCollection* GetTriggers(const std::string& table, const std::string& owner, bool force);

    // The catalog collections, in the order they are made, listed and
    // assigned; one table in MSDatabase.cpp gives each its place in a
    // refresh, in the change script and among the object kinds.
    enum TCollectionId {
        mcTables, mcViews, mcProcedures, mcTriggerList, mcIndexList, mcDomains, mcUDFs,
        mcUsers, mcDefaults, mcRules, mcSchemas, mcAssemblies, mcPartitionFuncs, mcPartitionSchemes,
        mcSynonyms, mcDDLTriggers, mcAggregates, mcXMLSchemaColls, mcReports, mcFiles, mcFileGroups,
        mcCount
    };
    // Collections
    TMSTables& MSTables() const;
    TMSViews& Views() const;
    TMSProcedures& Procedures() const;
    TMSTriggerList& TriggerList() const;
    TMSIndexList& IndexList() const;
    TMSDomains& Domains() const;
    TMSUDFs& UDFs() const;
    TMSUsers& Users() const;
    TMSDefaults& Defaults() const;
    TMSRules& Rules() const;
    TMSSchemas& Schemas() const;
    TMSAssemblies& Assemblies() const;
    TMSPartitionFuncs& PartitionFuncs() const;
    TMSPartitionSchemes& PartitionSchemes() const;
    TMSSynonyms& Synonyms() const;
    TMSDDLTriggers& DDLTriggers() const;
    TMSAggregates& Aggregates() const;
    TMSXMLSchemaColls& XMLSchemaColls() const;
    TMSReports& MSReports() const;
    TMSFiles& Files() const;
    TMSFileGroups& FileGroups() const;
    // Every catalog collection, in TCollectionId order.
    std::vector<TRefreshableMetaCollection*> AllCollections() const;

    // Maintenance
    void Refresh() override;
    bool IsModified() const override;
    std::string GetCreateSQL() override;
    std::string GetModifySQL() override;
    std::string GetOptionsSQL(const std::string& name);
    void ClearChanges(bool flag) override;
    // Runs the change script; a database not yet on the server is created
    // through a connection to master and then connected once.
    void Apply() override;
    void CancelChanges() override;
    void Assign(const TMetaNamedItem& source) override;
    void AssignSettings(const TMetaDatabase& source) override;

protected:
    bool DoConnect() override;
    bool DoDisconnect() override;

private:
    void CreateCollections();
    void ResetProperties();
    void ClearCatalog();
    void ReadIdentity();
    std::string IdentitySQL() const;

    std::unique_ptr<TMSSession> session_;
    bool winAuth_ = true;

    std::string currentUser_;
    uint32_t refreshInterval_ = 900;
    bool slowServer_ = false;
    std::vector<std::string> collations_;

    uint32_t status_ = 0, status2_ = 0;
    uint16_t category_ = 0;
    double crdate_ = 0;
    int16_t cmptLevel_ = 0;
    std::string fileName_, collation_;
    uint32_t propertyFlags_ = 0;
    uint8_t changedProps_ = 0;
    std::unique_ptr<TMSDBOptions> options_;

    std::array<std::unique_ptr<TRefreshableMetaCollection>, mcCount> collections_;
};

bool SameConnectionSettings(const TMSDatabase& a, const TMSDatabase& b);

// A database of the process-wide register (none registers in this program).
struct TRegisteredDatabase {
    std::string Host, Name, Login;
    bool WinAuth = true;
};
// The first registered database on the host (without regard to case), other
// than excludedName, that uses Windows authentication (login empty) or the
// same SQL Server login; "master" when there is none.
std::string FindRegisteredDatabaseName(const std::vector<TRegisteredDatabase>& registry, const std::string& host,
                                       const std::string& login, const std::string& excludedName);

namespace catalogrows {

// The major version of the server an object or a collection belongs to (0
// when none is connected: the newest forms).
inline int ServerMajor(const TMSBaseObject* item) {
    TMSDatabase* db = item ? item->MSDatabase() : nullptr;
    return db ? db->GetServerVersion() : 0;
}
inline int ServerMajor(const TMSBaseCollection& collection) {
    TMSDatabase* db = collection.MSDatabase();
    return db ? db->GetServerVersion() : 0;
}
// "schema" from SQL Server 2005 on, "user" before.
inline std::string OwnerWordOf(const TMSBaseObject* item) {
    TMSDatabase* db = item ? item->MSDatabase() : nullptr;
    return db ? db->GetOwnerWord() : "schema";
}

}  // namespace catalogrows
