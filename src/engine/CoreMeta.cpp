/*
 * Holds an in-memory model of a database's catalogue and turns it back into SQL DDL text. A
 * database owns lists of tables and views, and a table owns lists of fields, indexes and foreign
 * keys. Lists are filled through refresh providers, and items reach the server's naming and
 * quoting rules by walking up from item to list to owner until they meet the database. Those rules
 * depend on the stored server kind, so lookup, quoting and DDL change with it. Disconnecting
 * empties the model, and copying a model to another database keeps the object ids.
 */
#include "engine/CoreMeta.h"

#include <algorithm>

#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"

namespace {

// Starts at 1, so NextObjectId does not hand out 0.
std::atomic<int64_t> gNextObjectId{1};

// Bit flags for the sets column of kFieldTypes. The values are powers of two because a row may
// carry several: kS allows a size suffix, kP a size and precision pair, kI marks integers, kL
// large objects and kV intervals.
enum : uint8_t { kS = 1, kP = 2, kI = 4, kL = 8, kV = 16 };

struct TFieldTypeInfo {
    const char* text;
    uint8_t sets;
};

// Indexed directly by the TSQLFieldType value, so the row order must follow the enum exactly; a
// row inserted in the wrong place shifts the meaning of those after it. A row left out at the end
// would compile, but leave a null text that SQLFieldTypeName cannot turn into a string. Interval
// rows have an empty text, so such fields need their own TypeName to print a type.
const TFieldTypeInfo kFieldTypes[kSQLFieldTypeCount] = {
    {"CHAR", kS},  // sqlftChar
    {"VARCHAR", kS},  // sqlftVarchar
    {"LONGVARCHAR", kL},  // sqlftLongvarchar
    {"NCHAR", kS},  // sqlftWChar
    {"NVARCHAR", kS},  // sqlftWVarchar
    {"LONGNVARCHAR", kL},  // sqlftWLongvarchar
    {"DECIMAL", kS | kP},  // sqlftDecimal
    {"NUMERIC", kS | kP},  // sqlftNumeric
    {"SMALLINT", kI},  // sqlftSmallint
    {"INTEGER", kI},  // sqlftInteger
    {"REAL", 0},  // sqlftReal
    {"FLOAT", kS},  // sqlftFloat
    {"DOUBLE", 0},  // sqlftDouble
    {"BIT", kS},  // sqlftBit
    {"TINYINT", kI},  // sqlftTinyint
    {"BIGINT", kI},  // sqlftBigint
    {"BINARY", kS},  // sqlftBinary
    {"VARBINARY", kS},  // sqlftVarbinary
    {"LONGVARBINARY", kL},  // sqlftLongvarbinary
    {"DATE", 0},  // sqlftDate
    {"TIME", kS},  // sqlftTime
    {"DATETIME", kS},  // sqlftDatetime
    {"TIMESTAMP", kS},  // sqlftTimestamp
    {"GUID", 0},  // sqlftGUID
    {"", kS | kV},  // sqlftIntervalMonth
    {"", kS | kV},  // sqlftIntervalYear
    {"", kS | kV},  // sqlftIntervalYearToMonth
    {"", kS | kV},  // sqlftIntervalDay
    {"", kS | kV},  // sqlftIntervalHour
    {"", kS | kV},  // sqlftIntervalMinute
    {"", kS | kP | kV},  // sqlftIntervalSecond
    {"", kS | kV},  // sqlftIntervalDayToHour
    {"", kS | kV},  // sqlftIntervalDayToMinute
    {"", kS | kP | kV},  // sqlftIntervalDayToSecond
    {"", kS | kV},  // sqlftIntervalHourToMinute
    {"", kS | kP | kV},  // sqlftIntervalHourToSecond
    {"", kS | kP | kV},  // sqlftIntervalMinuteToSecond
    {"MONEY", 0},  // sqlftCurrency
    {"BOOL", 0},  // sqlftBoolean
    {"BSTR", 0},  // sqlftBSTR
    {"UDT", 0},  // sqlftUDT
    {"ERROR", 0},  // sqlftError
    {"FILETIME", 0},  // sqlftFileTime
    {"HCHAPTER", 0},  // sqlftHChapter
    {"VARNUMERIC", 0},  // sqlftVarNumeric
    {"PROPVARIANT", 0},  // sqlftPropVariant
    {"VARIANT", 0},  // sqlftVariant
    {"EMPTY", 0},  // sqlftEmpty
    {"NULL", 0},  // sqlftNull
    {"IDISPATCH", 0},  // sqlftIDispatch
    {"IUNKNOWN", 0},  // sqlftIUnknown
    {"XML", kL},  // sqlftXml
    {"", 0},  // sqlftUnknown
    {"cursor", 0},  // sqlftCursor
    {"table", 0},  // sqlftTable
    {"sysname", 0},  // sqlftSysName
    {"NCHAR", kS},  // sqlftNChar
    {"VARCHAR2", kS},  // sqlftVarchar2
    {"NVARCHAR2", kS},  // sqlftNVarchar2
    {"NUMBER", kP},  // sqlftNumber
    {"LONG", kL},  // sqlftLong
    {"RAW", kS | kL},  // sqlftRaw
    {"LONG RAW", kL},  // sqlftLongRaw
    {"ROWID", kL},  // sqlftRowID
    {"BLOB", kL},  // sqlftBlob
    {"CLOB", kL},  // sqlftClob
    {"NCLOB", kL},  // sqlftNClob
    {"BFILE", 0},  // sqlftBFile
    {"UROWID", kS},  // sqlftURowID
    {"BINARY_FLOAT", 0},  // sqlftBinaryFloat
    {"BINARY_DOUBLE", 0},  // sqlftBinaryDouble
    {"TIMESTAMP WITH TIME ZONE", kS},  // sqlftTimestampTZ
    {"TIMESTAMP WITH LOCAL TIME ZONE", kS},  // sqlftTimestampLTZ
    {"CHARACTER", kS},  // sqlftAnsiCharacter
    {"CHARACTER VARYING", kS},  // sqlftAnsiCharacterVar
    {"CHAR VARYING", kS},  // sqlftAnsiCharVar
    {"NATIONAL CHARACTER", kS},  // sqlftAnsiNationalCharacter
    {"NATIONAL CHAR", kS},  // sqlftAnsiNationalChar
    {"NATIONAL CHARACTER VARYING", kS},  // sqlftAnsiNationalCharacterVar
    {"NATIONAL CHAR VARYING", kS},  // sqlftAnsiNationalCharVar
    {"NCHAR VARYING", kS},  // sqlftAnsiNCharVar
    {"INT", kI},  // sqlftAnsiInt
    {"", 0},  // sqlftAnsiFloat
    {"DOUBLE PRECISION", 0},  // sqlftAnsiDouble
    {"VARCHAR(MAX)", 0},  // sqlftVarcharMax
    {"NVARCHAR(MAX)", 0},  // sqlftNVarcharMax
    {"VARBINARY(MAX)", 0},  // sqlftVarbinaryMax
    {"GRAPHIC", kS},  // sqlftDb2Graphic
    {"VARGRAPHIC", kS},  // sqlftDb2VarGraphic
    {"LONGVARGRAPHIC", 0},  // sqlftDb2LongVarGraphic
    {"DBCLOB", kL},  // sqlftDBClob
};

// Returns null for a value past the end of the table. Callers must handle that: HasSet answers
// false and SQLFieldTypeName gives an empty string.
const TFieldTypeInfo* TypeInfo(TSQLFieldType fieldType) {
    return fieldType < kSQLFieldTypeCount ? &kFieldTypes[fieldType] : nullptr;
}

// True if at least one of the bits in set is present, not necessarily all of them. The callers in
// this code pass one bit at a time.
bool HasSet(TSQLFieldType fieldType, uint8_t set) {
    const TFieldTypeInfo* info = TypeInfo(fieldType);
    return info && (info->sets & set) != 0;
}

// Changes only A to Z and ignores the locale. Bytes of multi-byte UTF-8 characters pass through
// untouched, and text keeps its length, which FieldTypeFromName relies on when it uses a position
// found in lower-cased text on the original.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string AsciiLowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

// substr clamps the length, so a string shorter than the prefix compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r += separator;
        r += parts[i];
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Free helpers

int64_t NextObjectId() { return gNextObjectId.fetch_add(1, std::memory_order_relaxed); }

std::string SQLFieldTypeName(TSQLFieldType fieldType) {
    const TFieldTypeInfo* info = TypeInfo(fieldType);
    return info ? info->text : "";
}

bool FieldTypeHasSize(TSQLFieldType fieldType) { return HasSet(fieldType, kS); }
bool FieldTypeHasScale(TSQLFieldType fieldType) { return HasSet(fieldType, kP); }
bool IsIntegerFieldType(TSQLFieldType fieldType) { return HasSet(fieldType, kI); }
bool IsLargeObjectFieldType(TSQLFieldType fieldType) { return HasSet(fieldType, kL); }
bool IsIntervalFieldType(TSQLFieldType fieldType) { return HasSet(fieldType, kV); }

// Groups SQL types that share one in-memory data type, for example TINYINT and SMALLINT both give
// ftSmallint. The interval types are not listed one by one but caught in the default branch
// through their kV flag; what remains there becomes ftUnknown.
TFieldType FieldDataType(TSQLFieldType fieldType) {
    switch (fieldType) {
        case sqlftChar: case sqlftAnsiCharacter: return ftFixedChar;
        case sqlftVarchar: case sqlftVarchar2: case sqlftSysName: case sqlftAnsiCharacterVar: case sqlftAnsiCharVar:
            return ftString;
        case sqlftWChar: case sqlftNChar: case sqlftAnsiNationalCharacter: case sqlftAnsiNationalChar:
            return ftFixedWideChar;
        case sqlftWVarchar: case sqlftNVarchar2: case sqlftAnsiNationalCharacterVar: case sqlftAnsiNationalCharVar:
        case sqlftAnsiNCharVar: case sqlftDb2Graphic: case sqlftDb2VarGraphic: case sqlftBSTR:
            return ftWideString;
        case sqlftLongvarchar: case sqlftClob: case sqlftLong: case sqlftVarcharMax: return ftMemo;
        case sqlftWLongvarchar: case sqlftNClob: case sqlftNVarcharMax: case sqlftXml: case sqlftDb2LongVarGraphic:
        case sqlftDBClob:
            return ftWideMemo;
        case sqlftDecimal: case sqlftNumeric: case sqlftNumber: case sqlftVarNumeric: return ftBCD;
        case sqlftSmallint: case sqlftTinyint: return ftSmallint;
        case sqlftInteger: case sqlftAnsiInt: return ftInteger;
        case sqlftBigint: return ftLargeint;
        case sqlftReal: case sqlftFloat: case sqlftDouble: case sqlftBinaryFloat: case sqlftBinaryDouble:
        case sqlftAnsiFloat: case sqlftAnsiDouble:
            return ftFloat;
        case sqlftCurrency: return ftCurrency;
        case sqlftBit: case sqlftBoolean: return ftBoolean;
        case sqlftBinary: return ftBytes;
        case sqlftVarbinary: case sqlftRaw: return ftVarBytes;
        case sqlftLongvarbinary: case sqlftBlob: case sqlftLongRaw: case sqlftVarbinaryMax: case sqlftBFile:
            return ftBlob;
        case sqlftDate: return ftDate;
        case sqlftTime: return ftTime;
        case sqlftDatetime: case sqlftFileTime: return ftDateTime;
        case sqlftTimestamp: case sqlftTimestampTZ: case sqlftTimestampLTZ: return ftTimeStamp;
        case sqlftGUID: return ftGuid;
        case sqlftVariant: case sqlftPropVariant: return ftVariant;
        default: return IsIntervalFieldType(fieldType) ? ftOraInterval : ftUnknown;
    }
}

std::string FieldSizeSuffix(TSQLFieldType fieldType, int64_t size, int64_t precision) {
    // The pair is tried first because DECIMAL carries both kS and kP. Size 10 and precision 2 give
    // "(10, 2)", while precision -1 falls through to the next test and gives "(10)". NUMBER has
    // only kP, so with precision -1 it gets no suffix. A precision of 0 is still written.
    if (FieldTypeHasScale(fieldType) && size > 0 && precision >= 0)
        return "(" + std::to_string(size) + ", " + std::to_string(precision) + ")";
    if (FieldTypeHasSize(fieldType) && size > 0) return "(" + std::to_string(size) + ")";
    return {};
}

std::string ForeignKeyActionName(TForeignKeyAction action) {
    switch (action) {
        case fkaNoAction: return "NO ACTION";
        case fkaRestrict: return "RESTRICT";
        case fkaCascade: return "CASCADE";
        case fkaSetNull: return "SET NULL";
        case fkaSetDefault: return "SET DEFAULT";
    }
    // Reached only for a value outside the enumerators. Without a default branch, compilers can
    // warn when a new enumerator is not handled above.
    return {};
}

std::string TransactionIsolationLevelName(TTransactionIsolationLevel level) {
    switch (level) {
        case tilDefault: return "Default";
        case tilUncommited: return "Uncommited";
        case tilReadCommitted: return "Read Committed";
        case tilRepeatableRead: return "Repeatable Read";
        case tilSerializable: return "Serializable";
    }
    return {};
}

namespace {

// Position of the dot that splits "schema.object", or npos.
size_t SchemaDot(std::string_view name) {
    size_t dot = name.find('.');
    // A dot at the very end leaves no object name, so "abc." counts as unsplit. The first dot
    // decides: "a.b.c" splits into "a" and "b.c".
    if (dot == std::string_view::npos || dot + 1 >= name.size()) return std::string_view::npos;
    // A dot after an opening parenthesis belongs to an argument list, not to a schema. "f(x.y)"
    // therefore stays whole, while "s.f(x.y)" splits at the first dot.
    size_t paren = name.find('(');
    if (paren != std::string_view::npos && paren < dot) return std::string_view::npos;
    return dot;
}

}  // namespace

// Uses the same split position as ExtractSchemaName, so the two results always fit together. A
// name that does not split is returned whole here and gives an empty schema there.
std::string ExtractObjectName(std::string_view name) {
    size_t dot = SchemaDot(name);
    return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

std::string ExtractSchemaName(std::string_view name) {
    size_t dot = SchemaDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

// ---------------------------------------------------------------------------
// TCoreNamedItem

std::string TCoreNamedItem::GetDDL() const { return {}; }

// Null for an item that is not in a collection. Sub-items such as fields go through their owner
// item instead, because their collection belongs to a table or view and not directly to a
// database.
TCoreDatabase* TCoreNamedItem::GetDatabase() const {
    return collection_ ? collection_->GetDatabase() : nullptr;
}

// By default an item has no provider for its sub-collections. Load then leaves such a collection
// empty rather than failing.
const TRefreshCollectionProvider* TCoreNamedItem::GetRefreshProvider(
    const TCoreNamedItemCollection&) const {
    return nullptr;
}

// Without a database there are no quoting or schema rules to apply, so the bare name is returned,
// even when quoted is true, and the schema is dropped.
std::string TCoreNamedItem::GetFullName(bool quoted) const {
    if (const TCoreDatabase* db = GetDatabase()) return db->BuildQualifiedName(Name, NameSpace, quoted);
    return Name;
}

// Copies ObjectId as well, so a copy answers to the same id as its source. The link to the
// collection is left alone: the item stays where it is. Subclasses call this from their own Assign
// after or before copying their extra members.
void TCoreNamedItem::Assign(const TCoreNamedItem& source) {
    Name = source.Name;
    NameSpace = source.NameSpace;
    System = source.System;
    Comment = source.Comment;
    Catalog = source.Catalog;
    ObjectId = source.ObjectId;
}

// ---------------------------------------------------------------------------
// TCoreNamedItemCollection

TCoreNamedItemCollection::TCoreNamedItemCollection(TCoreDatabase* owner, TItemFactory itemFactory)
    : ownerDatabase_(owner), itemFactory_(std::move(itemFactory)) {}

// Used for collections inside an item, such as the fields of a table. Load chooses its path by
// which of the two owner pointers is set.
TCoreNamedItemCollection::TCoreNamedItemCollection(TCoreNamedItem* owner, TItemFactory itemFactory)
    : ownerItem_(owner), itemFactory_(std::move(itemFactory)) {}

TCoreNamedItemCollection::~TCoreNamedItemCollection() = default;

// The factory decides the concrete class of the item, which is what makes the static_casts in the
// typed AddItem, GetItem and Find wrappers valid. Items live behind unique_ptr, so the returned
// pointer survives growth of the list, but not removal of the item.
TCoreNamedItem* TCoreNamedItemCollection::AddItem() {
    std::unique_ptr<TCoreNamedItem> item = itemFactory_();
    item->collection_ = this;
    item->ObjectId = NextObjectId();
    items_.push_back(std::move(item));
    return items_.back().get();
}

// Valid indexes run from 0 to Count() - 1, so an empty collection rejects every index.
void TCoreNamedItemCollection::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

TCoreNamedItem* TCoreNamedItemCollection::GetItem(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].get();
}

// Destroys the item, so pointers to it become invalid, and later items move down by one index.
// Loops that delete must not advance afterwards; RemoveDuplicateIndexes shows the pattern.
void TCoreNamedItemCollection::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

TCoreNamedItem* TCoreNamedItemCollection::FindById(int64_t id) const {
    for (const auto& item : items_)
        if (item->ObjectId == id) return item.get();
    return nullptr;
}

// Without a database the comparison is exact. Otherwise the server decides: "Orders" and "orders"
// are the same name on MySQL but two names on PostgreSQL.
bool TCoreNamedItemCollection::SameName(std::string_view a, std::string_view b) const {
    const TCoreDatabase* db = GetDatabase();
    if (!db || db->IsCaseSensitive()) return a == b;
    return Utf8SameText(a, b);
}

TCoreNamedItem* TCoreNamedItemCollection::FindByNameAndSchema(std::string_view name,
                                                              std::string_view schema) const {
    const TCoreDatabase* db = GetDatabase();
    // On servers without schemas the schema argument is ignored and the first item with the name
    // wins. With schemas it must match too, so an empty schema finds only items whose NameSpace is
    // empty.
    const bool schemas = db && db->SupportsSchemas();
    for (const auto& item : items_) {
        if (!SameName(item->Name, name)) continue;
        if (!schemas || SameName(item->NameSpace, schema)) return item.get();
    }
    return nullptr;
}

TCoreNamedItem* TCoreNamedItemCollection::Find(std::string_view name) const {
    const TCoreDatabase* db = GetDatabase();
    // With schemas, "dbo.Orders" is looked up as Orders in dbo. Without them the dot is treated as
    // an ordinary part of the name and the text is searched whole.
    if (db && db->SupportsSchemas()) return FindByNameAndSchema(ExtractObjectName(name), ExtractSchemaName(name));
    return FindByNameAndSchema(name, {});
}

TCoreDatabase* TCoreNamedItemCollection::GetDatabase() const { return ownerDatabase_; }

// A database-owned collection is filled by the database, an item-owned one by the provider of its
// item. The loaded flag is set only after the load returns, so an exception leaves it as it was.
// It is also set when no provider exists and the collection has simply stayed empty.
void TCoreNamedItemCollection::Load(bool namesOnly) {
    if (ownerDatabase_) {
        ownerDatabase_->LoadCollection(*this, namesOnly);
    } else if (ownerItem_) {
        // LoadCollection does its own clearing, so only this path clears here. Without it, a
        // second refresh could list the old items beside the new ones.
        Clear();
        if (const TRefreshCollectionProvider* provider = ownerItem_->GetRefreshProvider(*this))
            provider->Refresh(ownerItem_->GetDatabase(), ownerItem_, namesOnly, *this);
    }
    (namesOnly ? namesLoaded_ : fullyLoaded_) = true;
}

void TCoreNamedItemCollection::Refresh() { Load(false); }
void TCoreNamedItemCollection::RefreshNames() { Load(true); }

// Tries a full load and falls back to names only, returning true if the full load worked. An
// exception from the fallback itself reaches the caller.
bool TCoreNamedItemCollection::RefreshOrNames() {
    try {
        Refresh();
        return true;
    } catch (const EConnectionLost&) {
        // This handler has to come before the general one. With the connection gone, a second
        // attempt for the names would be pointless, so the caller gets the original exception.
        throw;
    } catch (const Exception&) {
        RefreshNames();
        return false;
    }
}

void TCoreNamedItemCollection::Assign(const TCoreNamedItemCollection& source) {
    // Clear would otherwise empty the source before it is read.
    if (&source == this) return;
    Clear();
    for (const auto& src : source.items_) {
        // Does not go through AddItem, because the id comes from the source in Assign and a fresh
        // one would be overwritten.
        std::unique_ptr<TCoreNamedItem> item = itemFactory_();
        // The link is set before Assign runs, so the item can already reach its collection and
        // database while it copies its members.
        item->collection_ = this;
        items_.push_back(std::move(item));
        items_.back()->Assign(*src);
    }
}

// ---------------------------------------------------------------------------
// Sub-items

TCoreNamedItem* TCoreSubItem::GetOwnerItem() const {
    TCoreNamedItemCollection* c = Collection();
    // Only a TCoreSubItemCollection has an owner that counts here. A sub-item outside a
    // collection, or in another kind of collection, gets null, and its DDL is then written without
    // quoting.
    return c && dynamic_cast<TCoreSubItemCollection*>(c) ? c->OwnerItem() : nullptr;
}

TCoreDatabase* TCoreSubItem::GetDatabase() const {
    TCoreNamedItem* owner = GetOwnerItem();
    return owner ? owner->GetDatabase() : nullptr;
}

// Looked up on each call and not cached, so the result follows the owner. For a field the path is
// field, TCoreFields, table, TCoreTables, database.
TCoreDatabase* TCoreSubItemCollection::GetDatabase() const {
    return OwnerItem() ? OwnerItem()->GetDatabase() : nullptr;
}

// Replaces the base lookup so that names are not split at a dot: a column called "a.b" is found as
// it stands. On servers with schemas this matches only sub-items with an empty NameSpace.
TCoreNamedItem* TCoreSubItemCollection::Find(std::string_view name) const {
    return FindByNameAndSchema(name, {});
}

// ---------------------------------------------------------------------------
// Fields

std::string TCoreField::GetTypeText() const {
    // The server's own type name takes precedence over the table text. "varchar" with size 50
    // becomes "varchar(50)", while a name that already contains a parenthesis, such as
    // "decimal(10, 2)", is kept unchanged so that the size is not written twice.
    std::string text = TypeName.empty() ? SQLFieldTypeName(FieldType) : TypeName;
    if (!text.empty() && text.find('(') == std::string::npos)
        text += FieldSizeSuffix(FieldType, Size, Precision);
    return text;
}

namespace {

// Lets DDL be built for items that have no database; the name then goes out unquoted.
std::string QuoteWith(const TCoreDatabase* db, std::string_view name) {
    return db ? db->QuoteCatalogName(name) : std::string(name);
}

}  // namespace

// On SQL Server a NotNull INTEGER field called Id gives "[Id] INTEGER NOT NULL". Only the name is
// quoted: Charset, Collation and DefaultValue are inserted verbatim and must already be valid SQL,
// including the quotes around a text default.
std::string TCoreField::GetDDL() const {
    std::string ddl = QuoteWith(GetDatabase(), Name) + " " + GetTypeText();
    if (NotNull) ddl += " NOT NULL";
    if (!Charset.empty()) ddl += " CHARACTER SET " + Charset;
    if (!Collation.empty()) ddl += " COLLATE " + Collation;
    if (!DefaultValue.empty()) ddl += " DEFAULT " + DefaultValue;
    return ddl;
}

void TCoreField::Assign(const TCoreNamedItem& source) {
    // A source of another class supplies only the common members through the base call. A member
    // added to TCoreField must be added here too, or it is lost when metadata is copied between
    // databases.
    if (auto* src = dynamic_cast<const TCoreField*>(&source)) {
        Size = src->Size;
        Precision = src->Precision;
        NotNull = src->NotNull;
        DefaultValue = src->DefaultValue;
        TypeName = src->TypeName;
        AutoIncrement = src->AutoIncrement;
        Unsigned = src->Unsigned;
        FieldType = src->FieldType;
        Charset = src->Charset;
        Collation = src->Collation;
        Domain = src->Domain;
        CharOctetLength = src->CharOctetLength;
        Increment = src->Increment;
        IsArray = src->IsArray;
        IsByteRef = src->IsByteRef;
        IsVector = src->IsVector;
        IsLongBlob = src->IsLongBlob;
        Seed = src->Seed;
    }
    TCoreSubItem::Assign(source);
}

TCoreFields::TCoreFields(TCoreNamedItem* owner)
    : TCoreSubItemCollection(owner, [] { return std::make_unique<TCoreField>(); }) {}

// The cast holds because the factory passed in the constructor makes only TCoreField objects. A
// failed search stays null through static_cast. The index and foreign key lists work the same way.
TCoreField* TCoreFields::Find(std::string_view name) const {
    return static_cast<TCoreField*>(TCoreSubItemCollection::Find(name));
}

TCoreField* TCoreFields::GetItem(int index) const {
    return static_cast<TCoreField*>(TCoreSubItemCollection::GetItem(index));
}

TCoreField* TCoreFields::AddItem() { return static_cast<TCoreField*>(TCoreSubItemCollection::AddItem()); }

// Joins the raw names without quoting, unlike the DDL methods. Fields Id and Name give "Id, Name",
// and an empty list gives an empty string.
std::string TCoreFields::GetNamesText() const {
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        if (i) text += ", ";
        text += GetItem(i)->Name;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Indexes

std::string TCoreIndex::GetColumnList() const {
    // An index without parts uses its FilterCondition text in place of a column list. As soon as
    // there are parts, the list is built from them.
    if (!FilterCondition.empty() && Parts.empty()) return FilterCondition;
    const TCoreDatabase* db = GetDatabase();
    std::string list;
    for (size_t i = 0; i < Parts.size(); ++i) {
        if (i) list += ", ";
        list += QuoteWith(db, Parts[i].FieldName);
        if (Parts[i].Desc) list += " DESC";
    }
    return list;
}

// For a unique clustered index IX on dbo.Orders with A and B descending, SQL Server gets "CREATE
// UNIQUE CLUSTERED INDEX [IX] ON [dbo].[Orders]", then on a new line "([A], [B] DESC);". The table
// name comes from the owner item, so the index must sit in a table's list to give complete text.
std::string TCoreIndex::GetDDL() const {
    const TCoreNamedItem* table = GetOwnerItem();
    std::string ddl = "CREATE ";
    if (Unique) ddl += "UNIQUE ";
    if (IndexType == sqlitClustered) ddl += "CLUSTERED ";
    ddl += "INDEX " + QuoteWith(GetDatabase(), Name) + " ON " + (table ? table->GetFullName(true) : "");
    ddl += "\r\n    (" + GetColumnList() + ");";
    return ddl;
}

void TCoreIndex::Assign(const TCoreNamedItem& source) {
    if (auto* src = dynamic_cast<const TCoreIndex*>(&source)) {
        Unique = src->Unique;
        Primary = src->Primary;
        IndexType = src->IndexType;
        FilterCondition = src->FilterCondition;
        Parts = src->Parts;
    }
    TCoreSubItem::Assign(source);
}

TCoreIndexes::TCoreIndexes(TCoreNamedItem* owner)
    : TCoreSubItemCollection(owner, [] { return std::make_unique<TCoreIndex>(); }) {}

TCoreIndex* TCoreIndexes::Find(std::string_view name) const {
    return static_cast<TCoreIndex*>(TCoreSubItemCollection::Find(name));
}

TCoreIndex* TCoreIndexes::GetItem(int index) const {
    return static_cast<TCoreIndex*>(TCoreSubItemCollection::GetItem(index));
}

TCoreIndex* TCoreIndexes::AddItem() { return static_cast<TCoreIndex*>(TCoreSubItemCollection::AddItem()); }

// ---------------------------------------------------------------------------
// Foreign keys

std::string TCoreForeignKey::GetDDL() const {
    // Returns only the constraint body, with no ALTER TABLE and no closing semicolon;
    // ConstraintText adds both.
    const TCoreDatabase* db = GetDatabase();
    std::string table = QuoteWith(db, ForeignTableName);
    // The referenced name is built from the inside out: table first, then schema, then catalog.
    // The catalog is left out if it equals the current database's name, and kept when there is no
    // database to compare with.
    if (!ForeignTableSchema.empty()) table = QuoteWith(db, ForeignTableSchema) + "." + table;
    if (!ForeignTableCatalog.empty() && (!db || ForeignTableCatalog != db->GetName()))
        table = QuoteWith(db, ForeignTableCatalog) + "." + table;

    auto quotedList = [db](const std::vector<std::string>& names) {
        std::vector<std::string> quoted;
        for (const std::string& n : names) quoted.push_back(QuoteWith(db, n));
        return Join(quoted, ", ");
    };
    // Without referenced columns the parentheses are omitted altogether, which in standard SQL
    // means the primary key of the referenced table.
    std::string refColumns = ForeignKeyColumns.empty() ? std::string() : "(" + quotedList(ForeignKeyColumns) + ")";
    std::string actions = "\r\n    ON UPDATE " + ForeignKeyActionName(UpdateAction) + " ON DELETE " +
                          ForeignKeyActionName(DeleteAction);
    return "FOREIGN KEY (" + quotedList(KeyColumns) + ") REFERENCES " + table + refColumns + actions;
}

void TCoreForeignKey::Assign(const TCoreNamedItem& source) {
    if (auto* src = dynamic_cast<const TCoreForeignKey*>(&source)) {
        KeyColumns = src->KeyColumns;
        ForeignTableCatalog = src->ForeignTableCatalog;
        ForeignTableName = src->ForeignTableName;
        ForeignTableSchema = src->ForeignTableSchema;
        ForeignKeyColumns = src->ForeignKeyColumns;
        DeleteAction = src->DeleteAction;
        UpdateAction = src->UpdateAction;
        Deferrability = src->Deferrability;
        ForeignPKName = src->ForeignPKName;
    }
    TCoreSubItem::Assign(source);
}

TCoreForeignKeys::TCoreForeignKeys(TCoreNamedItem* owner)
    : TCoreSubItemCollection(owner, [] { return std::make_unique<TCoreForeignKey>(); }) {}

TCoreForeignKey* TCoreForeignKeys::Find(std::string_view name) const {
    return static_cast<TCoreForeignKey*>(TCoreSubItemCollection::Find(name));
}

TCoreForeignKey* TCoreForeignKeys::GetItem(int index) const {
    return static_cast<TCoreForeignKey*>(TCoreSubItemCollection::GetItem(index));
}

TCoreForeignKey* TCoreForeignKeys::AddItem() {
    return static_cast<TCoreForeignKey*>(TCoreSubItemCollection::AddItem());
}

// ---------------------------------------------------------------------------
// Tables and views

TCoreFields& TCoreTable::Fields() const {
    // Created on first use, so even a read through a const table may change it. The const_cast is
    // needed because the Create method is not const. Once set, the pointer is kept, so the
    // returned reference stays usable as long as the table lives. Indexes and ForeignKeys follow
    // the same pattern.
    if (!fields_) fields_ = const_cast<TCoreTable*>(this)->CreateFields();
    return *fields_;
}

TCoreIndexes& TCoreTable::Indexes() const {
    if (!indexes_) indexes_ = const_cast<TCoreTable*>(this)->CreateIndexes();
    return *indexes_;
}

TCoreForeignKeys& TCoreTable::ForeignKeys() const {
    if (!foreignKeys_) foreignKeys_ = const_cast<TCoreTable*>(this)->CreateForeignKeys();
    return *foreignKeys_;
}

// Passing this as owner forms the upward link through which fields, indexes and keys find their
// table and database.
std::unique_ptr<TCoreFields> TCoreTable::CreateFields() { return std::make_unique<TCoreFields>(this); }
std::unique_ptr<TCoreIndexes> TCoreTable::CreateIndexes() { return std::make_unique<TCoreIndexes>(this); }
std::unique_ptr<TCoreForeignKeys> TCoreTable::CreateForeignKeys() {
    return std::make_unique<TCoreForeignKeys>(this);
}

namespace {

// A named item is added as "ADD CONSTRAINT name body", an unnamed one as plain "ADD body", which
// leaves the choice of a name to the server. The table argument must already be quoted.
std::string ConstraintText(const std::string& table, const TCoreNamedItem& item, const std::string& body) {
    if (!item.Name.empty())
        return "ALTER TABLE " + table + "\r\n    ADD CONSTRAINT " + item.GetFullName(true) + "\r\n    " + body + ";";
    return "ALTER TABLE " + table + "\r\n    ADD " + body + ";";
}

}  // namespace

// Emits the CREATE TABLE statement, then the primary key, the other indexes and the foreign keys,
// separated by blank lines. Empty blocks leave no gap.
std::string TCoreTable::GetDDL() const {
    const std::string table = GetFullName(true);
    std::vector<std::string> columns;
    for (int i = 0; i < Fields().Count(); ++i) columns.push_back("    " + Fields().GetItem(i)->GetDDL());
    std::string ddl = "CREATE TABLE " + table + "(\r\n" + Join(columns, ",\r\n") + "\r\n);";

    const TCoreIndex* primary = nullptr;
    std::vector<std::string> indexBlock;
    for (int i = 0; i < Indexes().Count(); ++i) {
        const TCoreIndex* index = Indexes().GetItem(i);
        // The primary index is held back from the index block because it is written as a PRIMARY
        // KEY constraint, not as a CREATE INDEX statement.
        if (index->Primary)
            primary = index;
        else
            indexBlock.push_back(index->GetDDL());
    }
    std::vector<std::string> keyBlock;
    for (int i = 0; i < ForeignKeys().Count(); ++i) {
        const TCoreForeignKey* key = ForeignKeys().GetItem(i);
        keyBlock.push_back(ConstraintText(table, *key, key->GetDDL()));
    }
    // The primary key precedes the foreign keys so that a table referring to itself already has
    // the key when the reference is added.
    if (primary) ddl += "\r\n\r\n" + ConstraintText(table, *primary, "PRIMARY KEY (" + primary->GetColumnList() + ")");
    if (!indexBlock.empty()) ddl += "\r\n\r\n" + Join(indexBlock, "\r\n\r\n");
    if (!keyBlock.empty()) ddl += "\r\n\r\n" + Join(keyBlock, "\r\n\r\n");
    return ddl;
}

void TCoreTable::Assign(const TCoreNamedItem& source) {
    if (auto* src = dynamic_cast<const TCoreTable*>(&source)) {
        // The sub-collections replace their contents, so fields, indexes and keys the target had
        // before are gone afterwards. Assigning a table to itself is harmless because each
        // collection checks for that.
        Fields().Assign(src->Fields());
        Indexes().Assign(src->Indexes());
        ForeignKeys().Assign(src->ForeignKeys());
    }
    TCoreNamedItem::Assign(source);
}

TCoreTables::TCoreTables(TCoreDatabase* owner)
    : TCoreNamedItemCollection(owner, [] { return std::make_unique<TCoreTable>(); }) {}

TCoreTable* TCoreTables::GetItem(int index) const {
    return static_cast<TCoreTable*>(TCoreNamedItemCollection::GetItem(index));
}

TCoreTable* TCoreTables::AddItem() { return static_cast<TCoreTable*>(TCoreNamedItemCollection::AddItem()); }

TCoreTable* TCoreTables::Find(std::string_view name) const {
    return static_cast<TCoreTable*>(TCoreNamedItemCollection::Find(name));
}

// Takes name and schema separately and does no splitting, so a table name that itself contains a
// dot can be found.
TCoreTable* TCoreTables::Find(std::string_view name, std::string_view schema) const {
    return static_cast<TCoreTable*>(FindByNameAndSchema(name, schema));
}

TCoreFields& TCoreView::Fields() const {
    if (!fields_) fields_ = const_cast<TCoreView*>(this)->CreateFields();
    return *fields_;
}

std::unique_ptr<TCoreFields> TCoreView::CreateFields() { return std::make_unique<TCoreFields>(this); }

// A source that is not a view supplies only the common members, and the view's existing fields
// then stay.
void TCoreView::Assign(const TCoreNamedItem& source) {
    TCoreNamedItem::Assign(source);
    if (auto* src = dynamic_cast<const TCoreView*>(&source)) Fields().Assign(src->Fields());
}

TCoreViews::TCoreViews(TCoreDatabase* owner)
    : TCoreNamedItemCollection(owner, [] { return std::make_unique<TCoreView>(); }) {}

TCoreView* TCoreViews::GetItem(int index) const {
    return static_cast<TCoreView*>(TCoreNamedItemCollection::GetItem(index));
}

TCoreView* TCoreViews::AddItem() { return static_cast<TCoreView*>(TCoreNamedItemCollection::AddItem()); }

TCoreView* TCoreViews::Find(std::string_view name) const {
    return static_cast<TCoreView*>(TCoreNamedItemCollection::Find(name));
}

TCoreView* TCoreViews::Find(std::string_view name, std::string_view schema) const {
    return static_cast<TCoreView*>(FindByNameAndSchema(name, schema));
}

// ---------------------------------------------------------------------------
// TCoreDatabase

TCoreDatabase::~TCoreDatabase() = default;

// Only creates the empty list; nothing is read from the server until the collection is loaded.
TCoreTables& TCoreDatabase::Tables() const {
    if (!tables_) tables_ = const_cast<TCoreDatabase*>(this)->CreateTables();
    return *tables_;
}

TCoreViews& TCoreDatabase::Views() const {
    if (!views_) views_ = const_cast<TCoreDatabase*>(this)->CreateViews();
    return *views_;
}

std::unique_ptr<TCoreTables> TCoreDatabase::CreateTables() { return std::make_unique<TCoreTables>(this); }
std::unique_ptr<TCoreViews> TCoreDatabase::CreateViews() { return std::make_unique<TCoreViews>(this); }

// Decides how SameName compares and so affects lookups by name in the whole model, columns and
// indexes included.
bool TCoreDatabase::IsCaseSensitive() const {
    switch (serverKind_) {
        case TServerKind::SQLServer:
        case TServerKind::Oracle:
        case TServerKind::InterBase:
        case TServerKind::PostgreSQL:
        case TServerKind::DB2:
        case TServerKind::Firebird: return true;
        default: return false;
    }
}

// Controls whether names are split at a dot, whether the schema counts in a search, and whether
// BuildQualifiedName writes a prefix. These must agree, or a name that was built could not be
// found again.
bool TCoreDatabase::SupportsSchemas() const {
    switch (serverKind_) {
        case TServerKind::SQLServer:
        case TServerKind::Oracle:
        case TServerKind::PostgreSQL:
        case TServerKind::DB2: return true;
        default: return false;
    }
}

// Must stay in step with GetCloseQuote, as the quoting methods use the two as a pair. Servers
// without a case here get a null character in both.
char TCoreDatabase::GetOpenQuote() const {
    switch (serverKind_) {
        case TServerKind::SQLServer: case TServerKind::Access: return '[';
        case TServerKind::Oracle: return '"';
        case TServerKind::MySQL: return '`';
        default: return '\0';
    }
}

char TCoreDatabase::GetCloseQuote() const {
    switch (serverKind_) {
        case TServerKind::SQLServer: case TServerKind::Access: return ']';
        case TServerKind::Oracle: return '"';
        case TServerKind::MySQL: return '`';
        default: return '\0';
    }
}

bool TCoreDatabase::SupportsViews() const {
    return serverKind_ != TServerKind::NoViews7 && serverKind_ != TServerKind::NoViews8;
}

bool TCoreDatabase::SupportsForwardOnlyCursor() const {
    switch (serverKind_) {
        case TServerKind::SQLServer:
        case TServerKind::Oracle:
        case TServerKind::InterBase:
        case TServerKind::DB2:
        case TServerKind::Firebird: return true;
        default: return false;
    }
}

// Recognises a primary key by its index name, ignoring case, so "PrimaryKey" matches on both MySQL
// and Access, while "Primary" matches only on Access. For other servers the answer is false
// whatever the name.
bool TCoreDatabase::IsPrimaryKeyName(std::string_view indexName) const {
    if (serverKind_ == TServerKind::MySQL) return Utf8SameText(indexName, "primarykey");
    if (serverKind_ == TServerKind::Access)
        return Utf8SameText(indexName, "primary") || Utf8SameText(indexName, "primarykey");
    return false;
}

// Copies settings, not metadata: tables, views, warnings and schema names stay as they are in the
// target. The server kind has to go along because quoting and name comparison depend on it. A null
// target is ignored.
void TCoreDatabase::CopyTo(TCoreDatabase* target) const {
    if (!target) return;
    target->SetName(GetName());
    target->Login = Login;
    target->Password = Password;
    target->ShowSystemObjects = ShowSystemObjects;
    target->ConnectionTimeout = ConnectionTimeout;
    target->CommandTimeout = CommandTimeout;
    target->IsolationLevel = IsolationLevel;
    target->UseTransaction = UseTransaction;
    target->serverKind_ = serverKind_;
}

// The clone starts with the same settings only; use CopyMetadataTo as well if it needs the loaded
// tables and views.
std::unique_ptr<TCoreDatabase> TCoreDatabase::Clone() const {
    std::unique_ptr<TCoreDatabase> clone = NewInstance();
    CopyTo(clone.get());
    return clone;
}

bool TCoreDatabase::Connect() { return DoConnect(); }

bool TCoreDatabase::Disconnect() {
    // Shared by the normal and the failing path. The metadata is dropped even if DoDisconnect
    // throws or returns false, so pointers to tables, views or their sub-items must not be kept
    // across this call.
    auto emptyMetadata = [this] {
        Tables().Clear();
        Views().Clear();
        usedSchemaNames_.clear();
        dataTypes_.clear();
        warnings_.clear();
    };
    bool result = false;
    try {
        result = DoDisconnect();
    } catch (...) {
        emptyMetadata();
        throw;
    }
    emptyMetadata();
    return result;
}

bool TCoreDatabase::IsQuotedIdentifier(std::string_view name) const {
    if (!HasQuotes() || name.size() < 2) return false;
    const char open = GetOpenQuote(), close = GetCloseQuote();
    if (name.front() != open || name.back() != close) return false;
    // Inside, every closing quote must be doubled; a single one would end
    // the identifier before the end of the text.
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] != close) continue;
        // A closing quote counts as doubled only if its partner lies before the final character.
        // "[a]]b]" passes: the pair at positions 2 and 3 is skipped as one. "[a]]" fails, since
        // the second bracket is already the end of the identifier.
        if (i + 2 < name.size() && name[i + 1] == close)
            ++i;
        else
            return false;
    }
    // An empty pair such as "[]" holds no name and does not count as quoted.
    return name.size() > 2;
}

// Treats the name as raw catalogue text and quotes it even if it looks quoted already. On SQL
// Server "a]b" becomes "[a]]b]", and "[a]" becomes "[[a]]]". Use QuoteIdentifier for text that may
// carry quotes. An empty name stays empty.
std::string TCoreDatabase::QuoteCatalogName(std::string_view name) const {
    if (!HasQuotes() || name.empty()) return std::string(name);
    const char close = GetCloseQuote();
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += GetOpenQuote();
    for (char c : name) {
        quoted += c;
        // Only the closing quote is doubled, since it alone could end the identifier early.
        if (c == close) quoted += close;
    }
    quoted += close;
    return quoted;
}

// Leaves a properly quoted name alone, so applying it twice gives the same result as once on
// servers that have quotes.
std::string TCoreDatabase::QuoteIdentifier(std::string_view name) const {
    if (IsQuotedIdentifier(name)) return std::string(name);
    return QuoteCatalogName(name);
}

std::string TCoreDatabase::UnquoteIdentifier(std::string_view name) const {
    if (!IsQuotedIdentifier(name)) return std::string(name);
    const char close = GetCloseQuote();
    std::string plain;
    plain.reserve(name.size() - 2);
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        plain += name[i];
        // Skips the second half of a doubled quote. IsQuotedIdentifier has already made sure that
        // closing quotes inside come in pairs, so no other character can be lost. "[a]]b]" gives
        // "a]b".
        if (name[i] == close) ++i;
    }
    return plain;
}

// Schema dbo and name Orders, quoted, give "[dbo].[Orders]" on SQL Server. On MySQL the schema is
// dropped and the result is "`Orders`". An empty schema leaves no stray dot. Each part is quoted
// separately because quotes around the whole would turn the dot into part of one name.
std::string TCoreDatabase::BuildQualifiedName(std::string_view name, std::string_view schema, bool quoted) const {
    std::string result;
    if (SupportsSchemas() && !schema.empty()) {
        result += quoted ? QuoteCatalogName(schema) : std::string(schema);
        result += '.';
    }
    result += quoted ? QuoteCatalogName(name) : std::string(name);
    return result;
}

std::string TCoreDatabase::QuoteQualifiedName(std::string_view name) const {
    if (SupportsSchemas()) return BuildQualifiedName(ExtractObjectName(name), ExtractSchemaName(name), true);
    return QuoteCatalogName(name);
}

void TCoreDatabase::FreeDataSet(std::unique_ptr<TDbQuery>& dataSet) {
    if (!dataSet) return;
    // Closed before it is destroyed. If Close throws, reset is not reached and the caller's
    // pointer still owns the query.
    if (dataSet->Active()) dataSet->Close();
    dataSet.reset();
}

void TCoreDatabase::AddWarning(int code, const std::string& schemaName, uint8_t subObjectKind,
                               const std::string& subObjectName, const std::string& objectName) {
    TCoreWarningMessage warning;
    warning.Code = code;
    warning.SchemaName = schemaName;
    warning.SubObjectKind = subObjectKind;
    warning.SubObjectName = subObjectName;
    warning.ObjectName = objectName;
    warnings_.push_back(std::move(warning));
}

// Clears first, so a collection without a provider ends up empty rather than stale. The provider
// gets a null owner item here because the collection belongs to the database itself.
void TCoreDatabase::LoadCollection(TCoreNamedItemCollection& collection, bool namesOnly) {
    collection.Clear();
    const TRefreshCollectionProvider* provider = GetRefreshProvider(collection);
    if (!provider) return;
    provider->Refresh(this, nullptr, namesOnly, collection);
    // Collects each non-empty schema name once, in order of first appearance. The list grows over
    // successive loads of tables and views, and Disconnect empties it.
    for (int i = 0; i < collection.Count(); ++i) {
        const std::string& schema = collection.GetItem(i)->NameSpace;
        if (!schema.empty() && std::find(usedSchemaNames_.begin(), usedSchemaNames_.end(), schema) == usedSchemaNames_.end())
            usedSchemaNames_.push_back(schema);
    }
    // The check below is only meaningful after a full load; with names only, missing fields are no
    // sign of a problem.
    if (namesOnly) return;
    for (int i = 0; i < collection.Count(); ++i) {
        const TCoreNamedItem* item = collection.GetItem(i);
        const ICoreFieldsOwner* owner = dynamic_cast<const ICoreFieldsOwner*>(item);
        // Items that can own fields but came back with none are reported with code 101. The load
        // itself still succeeds.
        if (owner && owner->GetFields().Count() == 0) AddWarning(101, item->NameSpace, 0, {}, item->Name);
    }
}

// Searches only what is already loaded and triggers no refresh. Views come first, then tables,
// then the fields, indexes and foreign keys of one table after another. It is a linear walk, so
// avoid calling it in tight loops on large models.
TCoreNamedItem* TCoreDatabase::FindObjectById(int64_t id) const {
    if (TCoreNamedItem* item = Views().FindById(id)) return item;
    if (TCoreNamedItem* item = Tables().FindById(id)) return item;
    for (int i = 0; i < Tables().Count(); ++i) {
        const TCoreTable* table = Tables().GetItem(i);
        if (TCoreNamedItem* item = table->Fields().FindById(id)) return item;
        if (TCoreNamedItem* item = table->Indexes().FindById(id)) return item;
        if (TCoreNamedItem* item = table->ForeignKeys().FindById(id)) return item;
    }
    return nullptr;
}

// Derives FieldType from the server's type name, then adjusts size, precision, default and
// auto-increment to suit it. The steps depend on their order: the server-specific part reads a
// Size of 0 as a signal, so it must run before the clean-up at the end resets sizes.
void TCoreDatabase::FieldTypeFromName(const TCoreNamedItem* owner, TCoreField& field) {
    const std::string t = AsciiLowerCase(field.TypeName);
    auto is = [&t](std::string_view s) { return t == s; };
    auto begins = [&t](std::string_view s) { return StartsWith(t, s); };
    auto has = [&t](std::string_view s) { return Contains(t, s); };

    // The first match in this chain wins, and most tests look only at the start of the text, so
    // "varchar(50)" and "varchar2" both match "varchar". If nothing matches, FieldType keeps the
    // value it came in with. For intervals the words after the start decide: "interval day to
    // second" has neither hour nor minute, so it becomes sqlftIntervalDayToSecond.
    if (begins("nchar")) field.FieldType = sqlftWChar;
    else if (begins("char") || begins("bpchar")) field.FieldType = sqlftChar;
    else if (begins("varchar")) field.FieldType = sqlftVarchar;
    else if (begins("nvarchar")) field.FieldType = sqlftWVarchar;
    else if (begins("timestamp")) field.FieldType = sqlftTimestamp;
    else if (begins("text")) field.FieldType = sqlftLongvarchar;
    else if (begins("ntext")) field.FieldType = sqlftWLongvarchar;
    else if (begins("sysname")) field.FieldType = sqlftVarchar;
    else if (begins("uniqueidentifier")) field.FieldType = sqlftGUID;
    else if (begins("sql_variant") && serverKind_ == TServerKind::SQLServer) {
        // sqlftBinary carries the kS flag, so the size set here survives the reset at the end of
        // the method.
        field.FieldType = sqlftBinary;
        field.Size = 8000;
    } else if (is("blob") || begins("blob ") || begins("bytea")) field.FieldType = sqlftLongvarbinary;
    else if (is("xmltype") || is("sys.xmltype") || is("xml")) field.FieldType = sqlftXml;
    else if (begins("datetime") || begins("smalldatetime")) field.FieldType = sqlftDatetime;
    else if (is("date")) field.FieldType = sqlftDate;
    else if (is("time")) field.FieldType = sqlftTime;
    else if (is("bigint")) field.FieldType = sqlftBigint;
    else if (begins("interval month")) field.FieldType = sqlftIntervalMonth;
    else if (begins("interval year"))
        field.FieldType = has("month") ? sqlftIntervalYearToMonth : sqlftIntervalYear;
    else if (begins("interval day"))
        field.FieldType = has("hour") ? sqlftIntervalDayToHour
                        : has("minute") ? sqlftIntervalDayToMinute
                        : has("second") ? sqlftIntervalDayToSecond
                                        : sqlftIntervalDay;
    else if (begins("interval hour"))
        field.FieldType = has("minute") ? sqlftIntervalHourToMinute
                        : has("second") ? sqlftIntervalHourToSecond
                                        : sqlftIntervalHour;
    else if (begins("interval minute"))
        field.FieldType = has("second") ? sqlftIntervalMinuteToSecond : sqlftIntervalMinute;
    else if (begins("interval second")) field.FieldType = sqlftIntervalSecond;
    else if (begins("varbinary(max)")) field.FieldType = sqlftVarbinaryMax;

    if (serverKind_ == TServerKind::SQLServer) {
        if (has(" identity")) field.AutoIncrement = true;
        // On SQL Server a timestamp without a size is treated as a date and time value. This runs
        // before the final clean-up, which would not tell it apart from one with a size.
        if (field.FieldType == sqlftTimestamp && field.Size == 0) field.FieldType = sqlftDatetime;
        if (!field.DefaultValue.empty()) {
            std::string_view d = field.DefaultValue;
            const char* trimmed = "\r\n ";
            size_t first = d.find_first_not_of(trimmed);
            // A default of nothing but blanks and line breaks becomes empty; find_last_not_of is
            // then not used, as there is no position to work from.
            d = first == std::string_view::npos ? std::string_view() : d.substr(first, d.find_last_not_of(trimmed) - first + 1);
            // Takes off one outer pair of parentheses only: "(0)" becomes "0" and "((0))" becomes
            // "(0)".
            if (d.size() >= 2 && d.front() == '(' && d.back() == ')') d = d.substr(1, d.size() - 2);
            std::string lower = AsciiLowerCase(d);
            if (Contains(lower, "create default ")) {
                // Only the expression after " as "; without one the text stays whole.
                size_t as = lower.find(" as ");
                // The 4 is the length of " as ". For "create default d as 0" the result is "0".
                // The position comes from the lower-cased copy but fits d as well, because
                // lower-casing keeps the length.
                if (as != std::string::npos) d = d.substr(as + 4);
            }
            // d is a view into DefaultValue itself, so a separate string is built before the
            // member is overwritten.
            field.DefaultValue = std::string(d);
        }
        // Size 0 on a variable-length type stands for the MAX form here, so NVARCHAR turns into
        // sqlftNVarcharMax, which FieldDataType maps to a memo instead of a plain string.
        if (field.Size == 0) {
            if (field.FieldType == sqlftWVarchar) field.FieldType = sqlftNVarcharMax;
            else if (field.FieldType == sqlftVarchar) field.FieldType = sqlftVarcharMax;
            else if (field.FieldType == sqlftVarbinary) field.FieldType = sqlftVarbinaryMax;
        }
    } else if (serverKind_ == TServerKind::PostgreSQL) {
        // PostgreSQL fills serial columns through a default such as nextval('seq'), so that prefix
        // marks the column as auto-increment. The default text itself is kept.
        if (StartsWith(AsciiLowerCase(field.DefaultValue), "nextval")) field.AutoIncrement = true;
    }

    // A NULL default contradicts NOT NULL and would end up in the DDL. This comes after the SQL
    // Server step, so "(NULL)" has already been reduced to "NULL" and is caught too.
    if (field.NotNull && Utf8SameText(field.DefaultValue, "NULL")) field.DefaultValue.clear();

    if (field.FieldType != sqlftUnknown) {
        // Drops a size the type cannot carry: a DATE with size 10 ends with 0. Integer types and
        // GUID keep theirs, although FieldSizeSuffix does not print it. An unknown type keeps its
        // values and raises a warning instead.
        if (field.Size != 0 && !FieldTypeHasSize(field.FieldType) && !IsIntegerFieldType(field.FieldType) &&
            field.FieldType != sqlftGUID)
            field.Size = 0;
        if (field.Precision != 0 && !FieldTypeHasScale(field.FieldType)) field.Precision = 0;
    } else {
        // The owner is optional; without it the warning carries only the field's name.
        AddWarning(100, owner ? owner->NameSpace : std::string(), 2, field.Name, owner ? owner->Name : std::string());
    }
}

namespace {

// Field names are compared position by position, so (A, B) and (B, A) are different indexes. The
// comparison is exact and ignores the server's case rule.
bool SameParts(const TCoreIndex& a, const TCoreIndex& b) {
    if (a.Parts.size() != b.Parts.size()) return false;
    for (size_t i = 0; i < a.Parts.size(); ++i)
        if (a.Parts[i].FieldName != b.Parts[i].FieldName) return false;
    return true;
}

}  // namespace

// Leaves one index for each distinct column list in a table. A primary index beats the others, a
// unique one beats a plain one, and on a tie the earlier one stays. It works on the loaded model
// only and sends nothing to the server.
void TCoreDatabase::RemoveDuplicateIndexes() {
    for (int t = 0; t < Tables().Count(); ++t) {
        TCoreIndexes& indexes = Tables().GetItem(t)->Indexes();
        int i = 0;
        while (i < indexes.Count()) {
            bool restart = false;
            int j = i + 1;
            while (j < indexes.Count()) {
                TCoreIndex* a = indexes.GetItem(i);
                TCoreIndex* b = indexes.GetItem(j);
                if (!SameParts(*a, *b)) {
                    ++j;
                    continue;
                }
                // With a plain index first and a primary one second, keepA is false and keepB is
                // true, so the first goes. With two plain indexes both are false, and the second
                // is deleted further down.
                const bool keepA = a->Primary || (!b->Primary && a->Unique);
                const bool keepB = !keepA && (b->Primary || b->Unique);
                if (keepB) {
                    // The surviving index takes over the other's name if it has none, so that the
                    // name is not lost with the deleted entry. This must happen before Delete,
                    // which destroys the other object.
                    if (b->Name.empty()) b->Name = a->Name;
                    indexes.Delete(i);
                    // Deleting at i moves the next index into that place, so i must not advance;
                    // the outer loop compares the newcomer from the start. Pointers a and b are
                    // not used again after this.
                    restart = true;
                    break;
                }
                if (keepA && a->Name.empty()) a->Name = b->Name;
                // j stays put because the next candidate has moved into its position. Each pass
                // either deletes an entry or advances, so the loops end.
                indexes.Delete(j);
            }
            if (!restart) ++i;
        }
    }
}

void TCoreDatabase::CopyMetadataTo(TCoreDatabase* target) const {
    // Copying onto itself would be pointless, and a missing target is accepted silently.
    if (!target || target == this) return;
    // The lock belongs to the source, so two copies from the same database run one after the
    // other. It does not stop other code from changing the source meanwhile, nor does it lock the
    // target.
    std::lock_guard<std::mutex> lock(copyMutex_);
    DoCopyMetadataTo(target);
}

// Replaces the target's tables and views. Ids are carried over, so an id taken from the source
// also finds the matching object through FindObjectById on the target.
void TCoreDatabase::DoCopyMetadataTo(TCoreDatabase* target) const {
    target->Tables().Assign(Tables());
    target->Views().Assign(Views());
}

// The base version knows no databases to list, but still clears the caller's list so that old
// entries do not pass for a result.
void TCoreDatabase::GetDatabaseList(std::vector<std::string>& list) { list.clear(); }
