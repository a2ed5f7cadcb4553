#pragma once
// The server-neutral catalog object model: named items in ordered collections
// that own them, metadata objects with a log of pending changes, collections
// that load themselves (fully or names only) and remember when, the database
// root and the text helpers the catalog classes share.
//
// Single-threaded: a database object and everything it owns is used by the
// thread that owns the database object.

#include "platform/sys/Exception.h"
#include "platform/sys/Threads.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TMetaNamedItemCollection;
class TMetaCollection;
class TMetaObject;
class TMetaDatabase;

// Change kinds of the change log.
enum : uint8_t {
    mkCreate = 1,
    mkDrop = 2,
    mkRename = 3,
    mkAlter = 4,
    mkChildSQL = 5,
    mkRefresh = 6,
    mkApply = 7,
    mkCancel = 8,
    mkOwnerChange = 13
};

// A name lookup or refresh that found nothing to work on.
class ENoItem : public Exception {
public:
    using Exception::Exception;
};

// ---- Items ----

class TMetaNamedItem {
public:
    TMetaNamedItem() = default;
    virtual ~TMetaNamedItem() = default;
    TMetaNamedItem(const TMetaNamedItem&) = delete;
    TMetaNamedItem& operator=(const TMetaNamedItem&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Owner() const { return owner_; }
    std::string GetOwner() const { return owner_; }
    virtual void SetOwner(const std::string& value) { owner_ = value; }
    virtual std::string GetNameSuffix(bool /*quoted*/) const { return {}; }
    // The name the object goes by (objects may answer something else).
    virtual std::string GetName() const { return name_; }
    // Sets the name as read from the catalog, without recording anything.
    void SetItemName(const std::string& value) { name_ = value; }

    TMetaNamedItemCollection* GetCollection() const { return collection_; }
    int Index() const;
    std::string GetFullName(bool quoted, bool withSuffix) const;

    // Copies Name directly and Owner through SetOwner.
    virtual void Assign(const TMetaNamedItem& source);

protected:
    // Runs once the item stands in its collection (or, for items made
    // without one, by their constructor's caller).
    virtual void AfterConstruction() {}
    std::string name_;
    std::string owner_;

private:
    friend class TMetaNamedItemCollection;
    TMetaNamedItemCollection* collection_ = nullptr;
};

class TModifyItem {
public:
    TModifyItem(uint8_t kind, std::string text) : Kind(kind), Text(std::move(text)) {}
    virtual ~TModifyItem() = default;
    uint8_t Kind;
    std::string Text;
};

// The change log of an object, with its acceptance rules.
class TModifyList {
public:
    virtual ~TModifyList() = default;
    int Count() const { return static_cast<int>(items_.size()); }
    const TModifyItem& Items(int index) const { return *items_.at(index); }
    int AddEntry(uint8_t kind, const std::string& text);
    int AddItem(std::unique_ptr<TModifyItem> entry);
    const TModifyItem* FindEntry(uint8_t kind, const std::string& text) const;
    bool HasKind(uint8_t kind) const { return IndexOfKind(kind) >= 0; }
    int IndexOfKind(uint8_t kind) const;
    void Clear() { items_.clear(); }

    virtual bool CanAdd(uint8_t kind, const std::string& text);

private:
    std::vector<std::unique_ptr<TModifyItem>> items_;
};

class TMetaObject : public TMetaNamedItem {
public:
    TMetaObject();
    ~TMetaObject() override;

    // Change log
    int Modified(uint8_t kind);
    TModifyList& ModifyList() const { return *modifyList_; }
    uint8_t LastModifyKind() const { return lastModifyKind_; }
    bool IsLoading() const;
    TMetaObject* GetOwnerObject() const;
    void AddChildSQL(TMetaObject& target, const std::string& text);

    void RefreshSelf();
    bool WasRefreshed() const { return lastRefreshTick_ != 0; }
    uint64_t LastRefreshTick() const { return lastRefreshTick_; }
    void SetLastRefreshTick(uint64_t tick) { lastRefreshTick_ = tick; }
    bool Refreshing() const { return refreshing_; }
    bool DropOnDestroy() const { return dropOnDestroy_; }
    void SetDropOnDestroy(bool value) { dropOnDestroy_ = value; }
    const std::string& OldOwner() const { return oldOwner_; }
    // The clock of refresh stamps: the owner's, else the system's.
    virtual const IClock& GetClock() const;

    virtual std::string GetCreateSQL() { return {}; }
    virtual bool IsModified() const { return modifyList_->Count() > 0; }
    virtual std::string GetModifySQL() { return {}; }
    virtual void Refresh();
    virtual void Apply();
    virtual void CancelChanges();
    virtual void ClearChanges(bool flag);
    virtual void SetName(const std::string& value);
    virtual std::string GetComment() const { return comment_; }
    virtual void SetComment(const std::string& value);
    virtual uint32_t GetRefreshInterval() const;
    virtual std::string GetOldName() const;

    void SetOwner(const std::string& value) override;
    void Assign(const TMetaNamedItem& source) override;

    // Destroys the object and, when DropOnDestroy is set, hands its drop
    // script to the owner object. Call this instead of relying on the
    // destructor when the drop must be scripted (virtual calls work here).
    virtual void RecordDropBeforeDestroy();

protected:
    void AfterConstruction() override;
    virtual std::unique_ptr<TModifyList> CreateModifyList() { return std::make_unique<TModifyList>(); }
    std::string comment_;

private:
    bool refreshing_ = false;
    uint8_t lastModifyKind_ = 0;
    std::unique_ptr<TModifyList> modifyList_;
    uint64_t lastRefreshTick_ = 0;
    bool dropOnDestroy_ = false;
    std::string oldOwner_;
};

class TMetaItem : public TMetaObject {
public:
    int32_t Oid() const { return oid_; }
    void SetOid(int32_t value) { oid_ = value; }
    virtual bool IsSystem() const { return system_; }
    virtual void SetSystem(bool value) { system_ = value; }
    TMetaDatabase* GetDatabase() const;

    void SetOwner(const std::string& value) override;
    void Assign(const TMetaNamedItem& source) override;

private:
    int32_t oid_ = 0;
    bool system_ = false;
};

// ---- Collections ----

class TMetaNamedItemCollection {
public:
    using TItemFactory = std::function<std::unique_ptr<TMetaNamedItem>()>;
    explicit TMetaNamedItemCollection(TItemFactory factory);
    virtual ~TMetaNamedItemCollection();
    TMetaNamedItemCollection(const TMetaNamedItemCollection&) = delete;
    TMetaNamedItemCollection& operator=(const TMetaNamedItemCollection&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TMetaNamedItem* Items(int index) const { return items_.at(index).get(); }
    int IndexOf(const TMetaNamedItem* item) const;
    virtual TMetaNamedItem* Add() { return Insert(Count()); }
    TMetaNamedItem* Insert(int index);
    // Destroys the item at index (its drop is recorded when DropOnDestroy).
    void Delete(int index);
    void Clear();
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { if (updateCount_ > 0) --updateCount_; }
    bool Updating() const { return updateCount_ > 0; }
    // Plain copy: the same number of new items, each assigned from the source's.
    virtual void Assign(const TMetaNamedItemCollection& source);

    int LoadedCount() const { return loadedCount_; }
    void SetLoadedCount(int value) { loadedCount_ = value; }
    virtual bool IsModified() const { return Count() != loadedCount_; }
    virtual void ClearChanges(bool flag) { if (!flag) loadedCount_ = Count(); }
    virtual std::string GetOwnerSeparator() const { return "."; }
    virtual std::string GetQuoteFormat() const { return "%s"; }
    virtual bool IsCaseSensitive() const { return true; }
    virtual TMetaNamedItem* FindItem(const std::string& name, const std::string& owner, bool ignoreCase) const;
    TMetaNamedItem* SortItem(TMetaNamedItem* item);
    virtual bool UsesOwners() const { return false; }

    TMetaNamedItem* FindByName(const std::string& name, const std::string& owner) const {
        return FindItem(name, owner, false);
    }
    TMetaNamedItem* FindByQualifiedName(const std::string& text) const;
    int IndexOfQualifiedName(const std::string& text) const { return IndexOf(FindByQualifiedName(text)); }
    bool IsCountChanged() const { return Count() != loadedCount_; }

protected:
    // Removes the item at index without destroying it.
    std::unique_ptr<TMetaNamedItem> Extract(int index);
    const std::vector<std::unique_ptr<TMetaNamedItem>>& ItemList() const { return items_; }

private:
    TItemFactory factory_;
    std::vector<std::unique_ptr<TMetaNamedItem>> items_;
    int updateCount_ = 0;
    int loadedCount_ = 0;
};

class TRefreshableMetaCollection : public TMetaNamedItemCollection {
public:
    using TMetaNamedItemCollection::TMetaNamedItemCollection;

    void Refresh();
    void RefreshNames();
    void EnsureLoaded();
    void EnsureNamesLoaded();
    void RefreshIfStale();
    bool IsLoaded() const { return fullRefreshTick_ != 0; }
    bool IsNamesLoaded() const { return namesRefreshTick_ != 0 || fullRefreshTick_ != 0; }
    void Invalidate(bool keep);
    virtual uint32_t GetRefreshInterval() const { return 900; }
    void NotifyRefreshed(bool firstLoad, bool namesOnly) {}
    bool Refreshing() const { return refreshing_; }
    bool RefreshingNames() const { return refreshingNames_; }
    uint64_t FullRefreshTick() const { return fullRefreshTick_; }
    // Marks collections loaded together (a table and its sub-objects) with one stamp.
    void SetFullRefreshTick(uint64_t tick) { fullRefreshTick_ = tick; }
    uint64_t NamesRefreshTick() const { return namesRefreshTick_; }

    // The owner object of the collection; none for free-standing lists.
    virtual TMetaObject* GetOwnerObject() const { return nullptr; }
    virtual const IClock& GetClock() const;

protected:
    virtual void DoRefresh() {}
    virtual void DoRefreshNames() = 0;
    // Whether a new owner (pending creation) has nothing on the server yet.
    bool OwnerIsNew() const;

private:
    uint64_t Tick() const;
    uint64_t fullRefreshTick_ = 0;
    uint64_t namesRefreshTick_ = 0;
    bool refreshing_ = false;
    bool refreshingNames_ = false;
};

class TMetaCollection : public TRefreshableMetaCollection {
public:
    TMetaCollection(TMetaObject* owner, TItemFactory factory);

    TMetaObject* GetOwnerObject() const override { return owner_; }
    uint32_t GetRefreshInterval() const override;
    bool IsModified() const override;
    void ClearChanges(bool flag) override;
    void DeleteItem(int index, bool drop);
    void Assign(const TMetaNamedItemCollection& source) override;

private:
    TMetaObject* owner_;
};

class TMetaItemsCollection : public TMetaCollection {
public:
    using TMetaCollection::TMetaCollection;

    virtual TMetaDatabase* GetDatabase() const;
    std::string GetQuoteFormat() const override;
    bool UsesOwners() const override;
    TMetaNamedItem* SyncItemAt(int index, const std::string& name, const std::string& owner);

protected:
    void DoRefreshNames() override {}
};

// A collection whose items are all of one class: typed access over the base.
template <class Base, class Item>
class TMetaTypedCollection : public Base {
public:
    using Base::Base;
    Item* Items(int index) const { return static_cast<Item*>(Base::Items(index)); }
    Item* Add() override { return static_cast<Item*>(Base::Add()); }
    Item* Find(const std::string& name, const std::string& owner = {}) const {
        return static_cast<Item*>(Base::FindItem(name, owner, false));
    }
};

// Makes the item factory of a collection of Item.
template <class Item>
TMetaNamedItemCollection::TItemFactory ItemsOf() {
    return [] { return std::unique_ptr<TMetaNamedItem>(new Item()); };
}

// ---- Database root ----

class TToDoItem {
public:
    int16_t Priority = 0;
    std::string ObjectName, Category, UserName, Action;
    void Assign(const TToDoItem& source) { *this = source; }
};
using TToDoItems = std::vector<TToDoItem>;

class TMetaField : public TMetaItem {
public:
    int32_t Attr1() const { return attr1_; }
    int32_t Attr2() const { return attr2_; }
    void SetAttr1(int32_t v) { if (v != attr1_) { attr1_ = v; Modified(mkAlter); } }
    void SetAttr2(int32_t v) { if (v != attr2_) { attr2_ = v; Modified(mkAlter); } }
    bool Flag() const { return flag_; }
    void Assign(const TMetaNamedItem& source) override;

private:
    int32_t attr1_ = 0, attr2_ = 0;
    bool flag_ = true;
};
using TMetaFields = TMetaTypedCollection<TMetaItemsCollection, TMetaField>;

class TMetaIndex : public TMetaItem {
public:
    uint8_t Attr() const { return attr_; }
    void SetAttr(uint8_t v) { attr_ = v; }
    void Assign(const TMetaNamedItem& source) override;

private:
    uint8_t attr_ = 0;
};
using TMetaIndices = TMetaTypedCollection<TMetaItemsCollection, TMetaIndex>;

class TMetaTable : public TMetaItem {
public:
    TMetaTable();
    TMetaFields& Fields() const { return *fields_; }
    TMetaIndices& Indices() const { return *indices_; }
    std::string GetFieldList() const;
    void Refresh() override;
    bool IsModified() const override;
    void ClearChanges(bool flag) override;

private:
    std::unique_ptr<TMetaFields> fields_;
    std::unique_ptr<TMetaIndices> indices_;
};
using TMetaTables = TMetaTypedCollection<TMetaItemsCollection, TMetaTable>;

// Failures of report-file operations.
class EFileReport : public Exception {
public:
    using Exception::Exception;
};

// A report; kinds ' ' and '!' keep their contents in a file of the
// database's report folder (ReportDir/Name + ".frf" or ".frp"), read and
// written only while the database is connected.
class TMetaReport : public TMetaItem {
public:
    char ReportKind = 31;
    std::string ReportData;
    bool IsFileBacked() const { return ReportKind == ' ' || ReportKind == '!'; }
    // The file of a name, or empty when the report has none right now.
    std::string FileOf(const std::string& name) const;
    void Refresh() override;
    void Apply() override;
    void ClearChanges(bool flag) override;
    void RecordDropBeforeDestroy() override;
    void Assign(const TMetaNamedItem& source) override;

private:
    void DeleteReportFile();
    void EnsureReportDir() const;
};
std::string ReportFileExt(char kind);
std::string ReportFileName(const std::string& dir, const std::string& name, const std::string& ext);
TMetaReport* FindReportOfKind(TRefreshableMetaCollection& collection, const std::string& name, char kind);
using TMetaReports = TMetaTypedCollection<TMetaItemsCollection, TMetaReport>;

class TMetaDatabase : public TMetaObject {
public:
    // A database whose tables live in a collection of its own makes no
    // generic table collection (Tables() is then none).
    explicit TMetaDatabase(bool withTables = true);
    ~TMetaDatabase() override;

    bool Connect();
    bool Disconnect();
    bool Connecting() const { return connecting_; }
    bool Disconnecting() const { return disconnecting_; }

    virtual bool GetConnected() const { return connected_; }
    virtual std::string GetHost() const { return host_; }
    virtual void SetHost(const std::string& value) { host_ = value; }
    virtual std::string GetLogin() const { return login_; }
    virtual std::string GetPassword() const { return password_; }
    virtual void SetLogin(const std::string& value);
    virtual void SetPassword(const std::string& value);
    virtual bool GetLoginPrompt() const { return loginPrompt_; }
    virtual void SetLoginPrompt(bool value) { loginPrompt_ = value; }
    virtual void ExecSQL(const std::string& sql) = 0;
    virtual void ExecScript(const std::string& sql) = 0;
    virtual bool IsSystemDatabase() const { return false; }
    virtual bool UsesOwners(const TMetaNamedItemCollection* /*collection*/) const { return false; }
    virtual std::string GetQuoteFormat() const = 0;
    virtual std::string GetPort() const = 0;
    virtual void SetPort(const std::string& value) = 0;
    virtual bool TracksOwnerChanges() const { return false; }
    virtual int GetObjectKindCount() const { return 0; }
    virtual TRefreshableMetaCollection* GetObjectKindCollection(int index) const;
    virtual void AssignSettings(const TMetaDatabase& source);

    TMetaTables* Tables() const { return tables_.get(); }
    TMetaReports* Reports() const { return reports_.get(); }
    const std::string& Alias() const { return alias_; }
    void SetAlias(const std::string& value) { alias_ = value; }
    bool Cached = false;
    bool ConnectionOption = true;
    bool RefreshPending = false;
    bool RefreshOnConnect = true;
    bool AskedNotToRefreshOnConnect = false;
    bool ClearOnDisconnect = true;
    std::function<void(TMetaDatabase&)> OnBeforeDisconnect;

    bool AskRefreshOnConnect() { return RefreshOnConnect; }
    const IClock& GetClock() const override { return *clock_; }
    void SetClock(const IClock& clock) { clock_ = &clock; }

    bool IsModified() const override;
    void Refresh() override;
    void ClearChanges(bool flag) override;
    void Assign(const TMetaNamedItem& source) override;

    // The login dialog of a database with LoginPrompt on: title, login and
    // password in and out; false when cancelled. Without a dialog a prompt
    // counts as cancelled.
    using TLoginDialog = std::function<bool(const std::string& title, std::string& login, std::string& password)>;
    void SetLoginDialog(TLoginDialog dialog) { loginDialog_ = std::move(dialog); }

protected:
    virtual bool DoConnect();
    virtual bool DoDisconnect();
    void SetConnectedFlag(bool value) { connected_ = value; }

private:
    bool connected_ = false;
    std::string host_, login_, password_, alias_;
    bool loginPrompt_ = false;
    bool connecting_ = false, disconnecting_ = false;
    std::unique_ptr<TMetaTables> tables_;
    std::unique_ptr<TMetaReports> reports_;
    const IClock* clock_;
    TLoginDialog loginDialog_;
};

enum TDatabaseFontCharset : uint8_t {
    dfcDEFAULT_CHARSET, dfcANSI_CHARSET, dfcSYMBOL_CHARSET, dfcMAC_CHARSET, dfcSHIFTJIS_CHARSET,
    dfcHANGEUL_CHARSET, dfcJOHAB_CHARSET, dfcGB2312_CHARSET, dfcCHINESEBIG5_CHARSET, dfcGREEK_CHARSET,
    dfcTURKISH_CHARSET, dfcVIETNAMESE_CHARSET, dfcHEBREW_CHARSET, dfcARABIC_CHARSET, dfcBALTIC_CHARSET,
    dfcRUSSIAN_CHARSET, dfcTHAI_CHARSET, dfcEASTEUROPE_CHARSET, dfcOEM_CHARSET
};

class TManagerDatabase : public TMetaDatabase {
public:
    using TMetaDatabase::TMetaDatabase;
    bool SQLLog = false, AutoConnect = false, MetaLog = false;
    TDatabaseFontCharset DBFontCharSet = dfcDEFAULT_CHARSET;
    std::string ImportDir, ExportDir, MetaLogFile, MetaDir, SQLLogFile, ReportDir, HTMLDir;
    std::string Extra1, Extra2, Extra3, Extra4, Extra5;  // stored and copied, read by nothing
    TToDoItems ToDoItems;
    std::vector<std::string> TreeHiddenObjs;

    void Assign(const TMetaNamedItem& source) override;
    void AssignSettings(const TMetaDatabase& source) override;

private:
    void CopyManagerSettings(const TManagerDatabase& source);
};

// The one shared, reference-counted registry instance of the process. No
// object ever registers in this program; the instance only counts its users.
class TSingletonRegister {
public:
    static TSingletonRegister& NewInstance();
    static void FreeInstance();
    static int RefCount();
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
    int refCount_ = 0;
};

// ---- Text helpers ----

int FindIndexNear(const TMetaNamedItemCollection& collection, const std::string& name, const std::string& owner,
                  int hint);
void ExtractToken(std::string& text, const std::string& delimiter, std::string& head);
std::string PadNumber(int64_t value, int width, char padChar);
std::string TrimBlankLines(std::string_view text);
std::string TrimCRLFs(std::string_view text);
std::string TrimTrailingCRLFs(std::string_view text);
std::string TrimLeadingCRLFs(std::string_view text);
std::string DeleteLeadingBlankLines(std::string_view text);
std::string TrimTrailingWhitespace(std::string_view text);
std::string TrimScriptText(std::string_view text);
int LastPos(std::string_view subText, std::string_view text);
std::string NamePart(const std::string& text, const std::string& separator);
std::string QualifierPart(const std::string& text, const std::string& separator);
std::string JoinQualified(const std::string& name, const std::string& prefix, const std::string& separator);
// Blanks and control characters (codes up to 32) off both ends.
std::string TrimBlanks(std::string_view text);
std::string TrimRightBlanks(std::string_view text);
// Equality by the collection rule: bytes, or the locale-aware comparison
// without regard to case.
bool MetaNamesEqual(std::string_view a, std::string_view b, bool caseSensitive);
