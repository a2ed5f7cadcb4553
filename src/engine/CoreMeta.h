#pragma once
// The database-neutral metadata model: a database with its tables and views,
// their fields, and for tables their indexes and foreign keys. No class here
// reads a catalog: collections are filled on demand by refresh providers that
// a server binding names. The database root also holds the naming rules of its
// server kind (quotes, schemas, case of names).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ServerKind.h"
#include "platform/db/DbQuery.h"

class TCoreDatabase;
class TCoreNamedItem;
class TCoreNamedItemCollection;

// ---------------------------------------------------------------------------
// Enumerations and free helpers

enum TSQLFieldType : uint8_t {
    sqlftChar, sqlftVarchar, sqlftLongvarchar, sqlftWChar, sqlftWVarchar, sqlftWLongvarchar,
    sqlftDecimal, sqlftNumeric, sqlftSmallint, sqlftInteger, sqlftReal, sqlftFloat, sqlftDouble,
    sqlftBit, sqlftTinyint, sqlftBigint, sqlftBinary, sqlftVarbinary, sqlftLongvarbinary,
    sqlftDate, sqlftTime, sqlftDatetime, sqlftTimestamp, sqlftGUID,
    sqlftIntervalMonth, sqlftIntervalYear, sqlftIntervalYearToMonth, sqlftIntervalDay,
    sqlftIntervalHour, sqlftIntervalMinute, sqlftIntervalSecond, sqlftIntervalDayToHour,
    sqlftIntervalDayToMinute, sqlftIntervalDayToSecond, sqlftIntervalHourToMinute,
    sqlftIntervalHourToSecond, sqlftIntervalMinuteToSecond,
    sqlftCurrency, sqlftBoolean, sqlftBSTR, sqlftUDT, sqlftError, sqlftFileTime, sqlftHChapter,
    sqlftVarNumeric, sqlftPropVariant, sqlftVariant, sqlftEmpty, sqlftNull, sqlftIDispatch,
    sqlftIUnknown, sqlftXml, sqlftUnknown, sqlftCursor, sqlftTable, sqlftSysName, sqlftNChar,
    sqlftVarchar2, sqlftNVarchar2, sqlftNumber, sqlftLong, sqlftRaw, sqlftLongRaw, sqlftRowID,
    sqlftBlob, sqlftClob, sqlftNClob, sqlftBFile, sqlftURowID, sqlftBinaryFloat,
    sqlftBinaryDouble, sqlftTimestampTZ, sqlftTimestampLTZ, sqlftAnsiCharacter,
    sqlftAnsiCharacterVar, sqlftAnsiCharVar, sqlftAnsiNationalCharacter, sqlftAnsiNationalChar,
    sqlftAnsiNationalCharacterVar, sqlftAnsiNationalCharVar, sqlftAnsiNCharVar, sqlftAnsiInt,
    sqlftAnsiFloat, sqlftAnsiDouble, sqlftVarcharMax, sqlftNVarcharMax, sqlftVarbinaryMax,
    sqlftDb2Graphic, sqlftDb2VarGraphic, sqlftDb2LongVarGraphic, sqlftDBClob
};
constexpr int kSQLFieldTypeCount = sqlftDBClob + 1;

enum TSQLIndexType : uint8_t { sqlitOther, sqlitBTree, sqlitClustered, sqlitContent, sqlitHashed };

enum TForeignKeyAction : uint8_t { fkaNoAction, fkaRestrict, fkaCascade, fkaSetNull, fkaSetDefault };

enum TForeignKeyDeferrability : uint8_t { fkaUnknown, fkaNotDeferrable, frdDeferred, frdImmediate };

enum TTransactionIsolationLevel : uint8_t {
    tilDefault, tilUncommited, tilReadCommitted, tilRepeatableRead, tilSerializable
};

// Ids of model items: one process-wide counter, first id 1, never reused.
// The increment is atomic: export workers refresh their clones in parallel.
int64_t NextObjectId();

// Type text of a field type ("" for the interval types and a few others).
std::string SQLFieldTypeName(TSQLFieldType fieldType);
bool FieldTypeHasSize(TSQLFieldType fieldType);
bool FieldTypeHasScale(TSQLFieldType fieldType);
bool IsIntegerFieldType(TSQLFieldType fieldType);
bool IsLargeObjectFieldType(TSQLFieldType fieldType);
bool IsIntervalFieldType(TSQLFieldType fieldType);
// The data set's field type of a column of the type (ftUnknown where none
// says more: a user-defined type, a cursor, a table).
TFieldType FieldDataType(TSQLFieldType fieldType);
// "(18, 2)", "(10)" or "" for the type's size and scale.
std::string FieldSizeSuffix(TSQLFieldType fieldType, int64_t size, int64_t precision);
std::string ForeignKeyActionName(TForeignKeyAction action);
std::string TransactionIsolationLevelName(TTransactionIsolationLevel level);

// Split "schema.object" at the first dot, unless a "(" comes before it or
// nothing follows it: then the whole text is the object name.
std::string ExtractObjectName(std::string_view name);
std::string ExtractSchemaName(std::string_view name);

// ---------------------------------------------------------------------------
// Refresh providers: stateless objects a binding names per collection.

class TRefreshCollectionProvider {
public:
    virtual ~TRefreshCollectionProvider() = default;
    // Fills the (already cleared) collection through AddItem; owner is none
    // for the database's own collections. Failures are raised.
    virtual void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                         TCoreNamedItemCollection& collection) const = 0;
};

// ---------------------------------------------------------------------------
// Items and collections

class TCoreNamedItem {
public:
    TCoreNamedItem() = default;
    virtual ~TCoreNamedItem() = default;
    TCoreNamedItem(const TCoreNamedItem&) = delete;
    TCoreNamedItem& operator=(const TCoreNamedItem&) = delete;

    std::string Name;
    std::string NameSpace;  // schema or owner; empty without schemas and for sub-items
    bool System = false;
    std::string Comment;
    std::string Catalog;
    int64_t ObjectId = 0;

    virtual std::string GetDDL() const;
    virtual TCoreDatabase* GetDatabase() const;
    // The provider that fills one of this item's collections; none here.
    virtual const TRefreshCollectionProvider* GetRefreshProvider(
        const TCoreNamedItemCollection& collection) const;
    virtual std::string GetFullName(bool quoted) const;
    // Copies the values of the source where it is of this item's class.
    virtual void Assign(const TCoreNamedItem& source);

    TCoreNamedItemCollection* Collection() const { return collection_; }

private:
    friend class TCoreNamedItemCollection;
    TCoreNamedItemCollection* collection_ = nullptr;
};

class TCoreNamedItemCollection {
public:
    using TItemFactory = std::function<std::unique_ptr<TCoreNamedItem>()>;

    TCoreNamedItemCollection(TCoreDatabase* owner, TItemFactory itemFactory);
    TCoreNamedItemCollection(TCoreNamedItem* owner, TItemFactory itemFactory);
    virtual ~TCoreNamedItemCollection();
    TCoreNamedItemCollection(const TCoreNamedItemCollection&) = delete;
    TCoreNamedItemCollection& operator=(const TCoreNamedItemCollection&) = delete;

    // Adds an item of the collection's item class with a new id.
    TCoreNamedItem* AddItem();
    // An index out of range raises Exception "List index out of bounds (<i>)".
    TCoreNamedItem* GetItem(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }
    void Delete(int index);

    TCoreNamedItem* FindById(int64_t id) const;
    TCoreNamedItem* FindByNameAndSchema(std::string_view name, std::string_view schema) const;
    // By qualified name ("dbo.Orders") where the database has schemas.
    virtual TCoreNamedItem* Find(std::string_view name) const;

    // Clear and refill through the provider; the flags only ever turn on, and
    // stay off when the provider raises.
    void Refresh();
    void RefreshNames();
    // Refresh(), or RefreshNames() where the provider cannot give the rest
    // (a catalog without the types of its columns): true when the whole
    // was read. A lost connection is not such a failure and passes on.
    bool RefreshOrNames();
    bool FullyLoaded() const { return fullyLoaded_; }
    bool NamesLoaded() const { return namesLoaded_; }

    // The owning database for the table and view collections, else none.
    virtual TCoreDatabase* GetDatabase() const;
    TCoreDatabase* OwnerDatabase() const { return ownerDatabase_; }
    TCoreNamedItem* OwnerItem() const { return ownerItem_; }

    // Replaces the contents with copies of the source's items (same ids).
    void Assign(const TCoreNamedItemCollection& source);

protected:
    bool SameName(std::string_view a, std::string_view b) const;

private:
    void Load(bool namesOnly);
    void CheckIndex(int index) const;

    TCoreDatabase* ownerDatabase_ = nullptr;
    TCoreNamedItem* ownerItem_ = nullptr;
    TItemFactory itemFactory_;
    std::vector<std::unique_ptr<TCoreNamedItem>> items_;
    bool fullyLoaded_ = false;
    bool namesLoaded_ = false;
};

// An item that belongs to a table or view: field, index, foreign key.
class TCoreSubItem : public TCoreNamedItem {
public:
    TCoreNamedItem* GetOwnerItem() const;
    TCoreDatabase* GetDatabase() const override;
};

class TCoreSubItemCollection : public TCoreNamedItemCollection {
public:
    TCoreSubItemCollection(TCoreNamedItem* owner, TItemFactory itemFactory)
        : TCoreNamedItemCollection(owner, std::move(itemFactory)) {}
    TCoreDatabase* GetDatabase() const override;
    // A plain name: no splitting at dots.
    TCoreNamedItem* Find(std::string_view name) const override;
};

class TCoreField : public TCoreSubItem {
public:
    int64_t Size = 0;       // characters, bytes or digits
    int64_t Precision = 0;  // digits after the point
    bool NotNull = false;
    std::string DefaultValue;
    std::string TypeName;  // the server's own type name
    bool AutoIncrement = false;
    bool Unsigned = false;
    TSQLFieldType FieldType = sqlftChar;
    std::string Charset;
    std::string Collation;
    std::string Domain;
    int64_t CharOctetLength = 0;
    int64_t Increment = 0;
    bool IsArray = false;
    bool IsByteRef = false;
    bool IsVector = false;
    bool IsLongBlob = false;
    int64_t Seed = 0;

    virtual std::string GetTypeText() const;
    std::string GetDDL() const override;
    void Assign(const TCoreNamedItem& source) override;
};

class TCoreFields : public TCoreSubItemCollection {
public:
    explicit TCoreFields(TCoreNamedItem* owner);
    TCoreFields(TCoreNamedItem* owner, TItemFactory itemFactory)
        : TCoreSubItemCollection(owner, std::move(itemFactory)) {}
    TCoreField* GetItem(int index) const;
    TCoreField* AddItem();
    TCoreField* Find(std::string_view name) const override;
    // Every field name, unquoted, joined by ", ".
    virtual std::string GetNamesText() const;
};

struct TCoreIndexPart {
    std::string FieldName;
    int64_t Cardinality = 0;
    bool Desc = false;
    int Index = 0;
};
using TCoreIndexParts = std::vector<TCoreIndexPart>;

class TCoreIndex : public TCoreSubItem {
public:
    bool Unique = false;
    bool Primary = false;
    TSQLIndexType IndexType = sqlitOther;
    std::string FilterCondition;
    TCoreIndexParts Parts;

    // The quoted parts ("a, b DESC"), or the filter condition of an index
    // that has one and no parts.
    std::string GetColumnList() const;
    std::string GetDDL() const override;
    void Assign(const TCoreNamedItem& source) override;
};

class TCoreIndexes : public TCoreSubItemCollection {
public:
    explicit TCoreIndexes(TCoreNamedItem* owner);
    TCoreIndexes(TCoreNamedItem* owner, TItemFactory itemFactory)
        : TCoreSubItemCollection(owner, std::move(itemFactory)) {}
    TCoreIndex* GetItem(int index) const;
    TCoreIndex* AddItem();
    TCoreIndex* Find(std::string_view name) const override;
};

class TCoreForeignKey : public TCoreSubItem {
public:
    std::vector<std::string> KeyColumns;
    std::string ForeignTableCatalog;
    std::string ForeignTableName;
    std::string ForeignTableSchema;
    std::vector<std::string> ForeignKeyColumns;
    TForeignKeyAction DeleteAction = fkaNoAction;
    TForeignKeyAction UpdateAction = fkaNoAction;
    TForeignKeyDeferrability Deferrability = fkaUnknown;
    std::string ForeignPKName;

    std::string GetDDL() const override;
    void Assign(const TCoreNamedItem& source) override;
};

class TCoreForeignKeys : public TCoreSubItemCollection {
public:
    explicit TCoreForeignKeys(TCoreNamedItem* owner);
    TCoreForeignKeys(TCoreNamedItem* owner, TItemFactory itemFactory)
        : TCoreSubItemCollection(owner, std::move(itemFactory)) {}
    TCoreForeignKey* GetItem(int index) const;
    TCoreForeignKey* AddItem();
    TCoreForeignKey* Find(std::string_view name) const override;
};

// What the fields, filter and ordering pages ask of an exported object.
class ICoreFieldsOwner {
public:
    virtual TCoreFields& GetFields() const = 0;
    virtual std::string GetFullName(bool quoted) const = 0;

protected:
    ~ICoreFieldsOwner() = default;
};

class TCoreTable : public TCoreNamedItem, public ICoreFieldsOwner {
public:
    // Created on first use through the virtual factories, so that a
    // binding's table class gets its own collection classes.
    TCoreFields& Fields() const;
    TCoreIndexes& Indexes() const;
    TCoreForeignKeys& ForeignKeys() const;

    TCoreFields& GetFields() const override { return Fields(); }
    std::string GetFullName(bool quoted) const override { return TCoreNamedItem::GetFullName(quoted); }
    std::string GetDDL() const override;
    void Assign(const TCoreNamedItem& source) override;

protected:
    virtual std::unique_ptr<TCoreFields> CreateFields();
    virtual std::unique_ptr<TCoreIndexes> CreateIndexes();
    virtual std::unique_ptr<TCoreForeignKeys> CreateForeignKeys();

private:
    mutable std::unique_ptr<TCoreFields> fields_;
    mutable std::unique_ptr<TCoreIndexes> indexes_;
    mutable std::unique_ptr<TCoreForeignKeys> foreignKeys_;
};

class TCoreTables : public TCoreNamedItemCollection {
public:
    explicit TCoreTables(TCoreDatabase* owner);
    TCoreTables(TCoreDatabase* owner, TItemFactory itemFactory)
        : TCoreNamedItemCollection(owner, std::move(itemFactory)) {}
    TCoreTable* GetItem(int index) const;
    TCoreTable* AddItem();
    TCoreTable* Find(std::string_view name) const override;
    TCoreTable* Find(std::string_view name, std::string_view schema) const;
};

class TCoreView : public TCoreNamedItem, public ICoreFieldsOwner {
public:
    TCoreFields& Fields() const;

    TCoreFields& GetFields() const override { return Fields(); }
    std::string GetFullName(bool quoted) const override { return TCoreNamedItem::GetFullName(quoted); }
    void Assign(const TCoreNamedItem& source) override;

protected:
    virtual std::unique_ptr<TCoreFields> CreateFields();

private:
    mutable std::unique_ptr<TCoreFields> fields_;
};

class TCoreViews : public TCoreNamedItemCollection {
public:
    explicit TCoreViews(TCoreDatabase* owner);
    TCoreViews(TCoreDatabase* owner, TItemFactory itemFactory)
        : TCoreNamedItemCollection(owner, std::move(itemFactory)) {}
    TCoreView* GetItem(int index) const;
    TCoreView* AddItem();
    TCoreView* Find(std::string_view name) const override;
    TCoreView* Find(std::string_view name, std::string_view schema) const;
};

struct TDataTypeInfo {
    std::string TypeName;
    TSQLFieldType SQLFieldType = sqlftChar;
};
using TDataTypeInfoCollection = std::vector<TDataTypeInfo>;

// A remark made while metadata was loaded.
struct TCoreWarningMessage {
    int Code = 0;  // 100: type name maps to no field type; 101: object without fields
    std::string ObjectName;
    std::string SchemaName;
    std::string SubObjectName;
    uint8_t SubObjectKind = 0;  // 0: the object itself, 2: a field
    uint8_t MessageKind = 1;
};

// ---------------------------------------------------------------------------
// The database
//
// Threads: a database, its collections and its items have no lock of their
// own, except the copy lock of CopyMetadataTo; the thread that connects a
// database owns it (the user interface's for the shared database). While an
// export runs, workers use the shared database only through Clone,
// CopyMetadataTo, ServerKind and the other const operations that read
// settings, all at once; the owning thread then neither connects,
// disconnects, refreshes nor changes it. Everything else a worker does goes
// to its own clone, which only that worker uses (its queries and data sets
// with it, see DataSet.h). OpenQuery's one shared query belongs to the
// owning thread.

class TCoreDatabase {
public:
    TCoreDatabase() = default;
    virtual ~TCoreDatabase();
    TCoreDatabase(const TCoreDatabase&) = delete;
    TCoreDatabase& operator=(const TCoreDatabase&) = delete;

    // Connection settings.
    std::string Login;
    std::string Password;
    bool ShowSystemObjects = false;
    int ConnectionTimeout = 0;  // seconds
    int CommandTimeout = 0;     // seconds
    TTransactionIsolationLevel IsolationLevel = tilDefault;  // stored and copied only
    bool UseTransaction = false;                              // stored and copied only

    TServerKind ServerKind() const { return serverKind_; }
    void SetServerKind(TServerKind kind) { serverKind_ = kind; }

    TCoreTables& Tables() const;
    TCoreViews& Views() const;
    std::vector<std::string>& UsedSchemaNames() { return usedSchemaNames_; }
    const std::vector<std::string>& UsedSchemaNames() const { return usedSchemaNames_; }
    TDataTypeInfoCollection& DataTypes() { return dataTypes_; }
    const std::vector<TCoreWarningMessage>& Warnings() const { return warnings_; }

    // -- what a binding supplies or may override
    virtual std::string GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual bool DoConnect() { return false; }
    virtual bool DoDisconnect() { return true; }
    virtual bool GetConnected() const = 0;
    virtual bool IsCaseSensitive() const;
    virtual bool SupportsSchemas() const;
    virtual char GetOpenQuote() const;
    virtual char GetCloseQuote() const;
    virtual std::string GetCurrentCatalog() const { return {}; }
    virtual int GetServerVersion() const = 0;
    // Copies the connection settings; a binding adds its own.
    virtual void CopyTo(TCoreDatabase* target) const;
    virtual const TRefreshCollectionProvider* GetRefreshProvider(
        const TCoreNamedItemCollection& collection) const = 0;
    // A new, empty object of the same class (the virtual constructor).
    virtual std::unique_ptr<TCoreDatabase> NewInstance() const = 0;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // Encloses the name in the server's quotes, closing quotes doubled,
    // unless the server has none, the name is empty or the whole name is
    // already one well-formed quoted identifier.
    virtual std::string QuoteIdentifier(std::string_view name) const;
    // Reverses the quoting of a whole, well-formed quoted identifier;
    // anything else is returned unchanged.
    virtual std::string UnquoteIdentifier(std::string_view name) const;
    TCoreNamedItem* FindObjectById(int64_t id) const;
    virtual bool SupportsIsolationLevel(TTransactionIsolationLevel level) const = 0;
    virtual bool SupportsForwardOnlyCursor() const;
    virtual bool IsPrimaryKeyName(std::string_view indexName) const;
    // Derives the field's type from its type name and tidies it for the
    // server kind; may add warning 100 for the owner.
    virtual void FieldTypeFromName(const TCoreNamedItem* owner, TCoreField& field);
    virtual void RemoveDuplicateIndexes();
    // The database's one shared query: closed when open, set up with the
    // options (qo* bits) and the command timeout, loaded with the text and
    // opened. The caller reads and closes it and never frees it.
    virtual TDbQuery& OpenQuery(const std::string& sql, unsigned options) = 0;
    // A new, unopened query on the database's connection, set up the same
    // way; the caller owns it.
    virtual std::unique_ptr<TDbQuery> CreateQuery(const std::string& sql, unsigned options) = 0;
    // Opens a query of CreateQuery. A binding whose connection can break
    // reconnects once when it did and tries again (EConnectionLost when that
    // fails too).
    virtual void OpenQueryReconnecting(TDbQuery& query) { query.Open(); }
    // Opens a query of CreateQuery whose statement the user wrote (it may
    // change data): it runs once at most. A binding whose connection can
    // break reconnects first when it is closed; a connection lost while the
    // statement runs is reported (EConnectionLost), and the caller asks
    // before running it again.
    virtual void OpenUserQuery(TDbQuery& query) { query.Open(); }
    // Copies the table and view lists into another database (a worker's
    // clone). Workers copy from one shared database at the same time and the
    // copy creates sub-collections on first use, so copies take turns.
    void CopyMetadataTo(TCoreDatabase* target) const;
    virtual void GetDatabaseList(std::vector<std::string>& list);
    virtual void CreateDatabase() = 0;

    // -- fixed operations
    bool Connect();
    // Empties the cached metadata whatever the result (also when raising).
    bool Disconnect();
    std::unique_ptr<TCoreDatabase> Clone() const;
    bool SupportsViews() const;
    // Always quotes (closing quotes doubled): for names that come from the
    // catalog, which may look like quoted identifiers themselves.
    std::string QuoteCatalogName(std::string_view name) const;
    // True when the whole text is one well-formed quoted identifier.
    bool IsQuotedIdentifier(std::string_view name) const;
    std::string QuoteQualifiedName(std::string_view name) const;
    std::string BuildQualifiedName(std::string_view name, std::string_view schema, bool quoted) const;
    // Closes the data set when it is open and frees it.
    static void FreeDataSet(std::unique_ptr<TDbQuery>& dataSet);
    void AddWarning(int code, const std::string& schemaName, uint8_t subObjectKind,
                    const std::string& subObjectName, const std::string& objectName);

    // The loading step of the database's own collections (tables, views).
    void LoadCollection(TCoreNamedItemCollection& collection, bool namesOnly);

protected:
    virtual std::unique_ptr<TCoreTables> CreateTables();
    virtual std::unique_ptr<TCoreViews> CreateViews();
    // What a copy does; called with the copy lock held.
    virtual void DoCopyMetadataTo(TCoreDatabase* target) const;
    bool HasQuotes() const { return GetOpenQuote() != '\0' && GetCloseQuote() != '\0'; }

private:
    mutable std::mutex copyMutex_;
    TServerKind serverKind_ = TServerKind::None;
    mutable std::unique_ptr<TCoreTables> tables_;
    mutable std::unique_ptr<TCoreViews> views_;
    std::vector<std::string> usedSchemaNames_;
    TDataTypeInfoCollection dataTypes_;
    std::vector<TCoreWarningMessage> warnings_;
};
