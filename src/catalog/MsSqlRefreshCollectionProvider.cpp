/*
 * Fills generic collections with the tables, views and columns read from a SQL Server catalog. The
 * object that owns a collection picks the provider by comparing addresses; the provider's Refresh
 * then downcasts the database, looks up the table or view when columns are wanted, and copies the
 * catalog items across. Copying only appends to the target, so a caller that wants a fresh list
 * has to pass an empty one. Failures during a catalog read travel on to the caller with the
 * activity named.
 */
#include "catalog/MsSqlRefreshCollectionProvider.h"

#include "catalog/MSSQLObjects.h"
#include "catalog/msmeta.h"
#include "platform/db/DbError.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Utf8.h"

// Several server types share a target, so the mapping cannot be reversed: money and smallmoney
// both become sqlftCurrency, datetime and smalldatetime both sqlftDatetime. There is no default
// label; a value not listed leaves the switch and gives sqlftUnknown.
TSQLFieldType MSFieldTypeToSQLFieldType(TMSFieldType type) {
    switch (type) {
    case msftBigInt: return sqlftBigint;
    case msftInt: return sqlftInteger;
    case msftSmallInt: return sqlftSmallint;
    case msftTinyInt: return sqlftTinyint;
    case msftBit: return sqlftBit;
    case msftDecimal: return sqlftDecimal;
    case msftNumeric: return sqlftNumeric;
    case msftMoney: return sqlftCurrency;
    case msftSmallMoney: return sqlftCurrency;
    case msftFloat: return sqlftFloat;
    case msftReal: return sqlftReal;
    case msftDatetime: return sqlftDatetime;
    case msftDate: return sqlftDate;
    case msftSmallDatetime: return sqlftDatetime;
    case msftChar: return sqlftChar;
    case msftVarChar: return sqlftVarchar;
    case msftText: return sqlftLongvarchar;
    case msftNChar: return sqlftWChar;
    case msftNVarChar: return sqlftWVarchar;
    case msftNText: return sqlftWLongvarchar;
    case msftBinary: return sqlftBinary;
    case msftVarBinary: return sqlftVarbinary;
    case msftImage: return sqlftLongvarbinary;
    case msftCursor: return sqlftCursor;
    case msftSql_variant: return sqlftVariant;
    case msftTable: return sqlftTable;
    case msftTimestamp: return sqlftTimestamp;
    case msUniqueIdentifier: return sqlftGUID;
    case msftSysName: return sqlftSysName;
    case msftXML: return sqlftXml;
    case msftUserDefined: return sqlftUDT;
    }
    return sqlftUnknown;
}

namespace {

// Gives null for a null pointer and for a database of another kind. The Refresh methods test for
// this and then leave the collection as it was.
TMsSqlDatabase* MsSql(TCoreDatabase* database) { return dynamic_cast<TMsSqlDatabase*>(database); }

// Runs a catalog read; its failure says what was being done.
template <class F>
void Reading(const std::string& activity, F&& read) {
    try {
        read();
    } catch (Exception& e) {
        NameActivity(e, activity);
        // The bare throw passes on the same exception object, so handlers further up still see its
        // own derived type.
        throw;
    }
}

template <class Collection>
void CopyNames(TMsSqlDatabase& db, Collection& source, TCoreNamedItemCollection& target) {
    source.RefreshNames();
    for (int i = 0; i < source.Count(); ++i) {
        auto* item = source.Items(i);
        // The catalog lists system tables too; they are offered only on request.
        if (item->IsSystem() && !db.Catalog().ShowSysObjects)
            continue;
        TCoreNamedItem* core = target.AddItem();
        // Only name and owner are copied, which is why the table and view providers ignore their
        // namesOnly argument.
        core->Name = item->Name();
        core->NameSpace = item->Owner();
    }
}

// With namesOnly an empty result is accepted and adds nothing, while a full load without columns
// throws before the target is touched. That throw lies outside Reading, so no activity is added to
// its message.
void CopyFields(TMSFields& source, bool namesOnly, const TCoreNamedItem& owner, TCoreNamedItemCollection& target) {
    Reading(FormatLocalizedString("sReadingColumns", "reading the columns of %s",
                                  {Utf8Excerpt(owner.NameSpace + "." + owner.Name, 128)}),
            [&] {
                if (namesOnly)
                    source.RefreshNames();
                else
                    source.Refresh();
            });
    // Every table and view has a column: none means the object is gone.
    if (!namesOnly && source.Count() == 0)
        throw ENoItem("Object '" + owner.NameSpace + "." + owner.Name + "' was not found on the server.");
    // The cast is unchecked, so the column providers may only be handed a collection that really
    // is a TCoreFields.
    auto& fields = static_cast<TCoreFields&>(target);
    for (int i = 0; i < source.Count(); ++i) {
        const TMSField& column = *source.Items(i);
        TCoreField* field = fields.AddItem();
        field->Name = column.Name();
        // A names-only field keeps whatever AddItem gave it for type, size and the rest.
        if (namesOnly)
            continue;
        field->FieldType = MSFieldTypeToSQLFieldType(column.FieldType());
        field->Size = column.Size();
        field->Precision = column.Precision();
        field->DefaultValue = column.DefaultValue();
        field->NotNull = column.IsNotNull();
        field->TypeName = column.UserType();
        field->AutoIncrement = column.IsIdentity();
        field->Collation = column.Collation();
        field->Comment = column.GetComment();
    }
}

}  // namespace

void TMsSqlRefreshTablesProvider::Refresh(TCoreDatabase* database, TCoreNamedItem*, bool,
                                          TCoreNamedItemCollection& collection) const {
    if (TMsSqlDatabase* db = MsSql(database))
        Reading(GetLocalizedString("sReadingTables", "reading the tables"),
                [&] { CopyNames(*db, db->Catalog().MSTables(), collection); });
}

void TMsSqlRefreshViewsProvider::Refresh(TCoreDatabase* database, TCoreNamedItem*, bool,
                                         TCoreNamedItemCollection& collection) const {
    if (TMsSqlDatabase* db = MsSql(database))
        Reading(GetLocalizedString("sReadingViews", "reading the views"),
                [&] { CopyNames(*db, db->Catalog().Views(), collection); });
}

void TMsSqlRefreshTableFieldsProvider::Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                                               TCoreNamedItemCollection& collection) const {
    TMsSqlDatabase* db = MsSql(database);
    if (!db || !owner)
        return;
    // A table that the lookup does not find is passed over without an exception and the collection
    // stays as it was. The ENoItem in CopyFields covers the other case, a table that is found but
    // yields no columns on a full load.
    if (auto* table = static_cast<TMSTable*>(db->Catalog().MSTables().FindByNameOwner(owner->Name, owner->NameSpace)))
        CopyFields(table->Fields(), namesOnly, *owner, collection);
}

void TMsSqlRefreshViewFieldsProvider::Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                                              TCoreNamedItemCollection& collection) const {
    TMsSqlDatabase* db = MsSql(database);
    if (!db || !owner)
        return;
    // The lookup goes to Views() and not to MSTables(), which is what the cast to TMSView relies
    // on.
    if (auto* view = static_cast<TMSView*>(db->Catalog().Views().FindByNameOwner(owner->Name, owner->NameSpace)))
        CopyFields(view->Fields(), namesOnly, *owner, collection);
}

// The function-local static is built once, on the first call, even when several threads arrive
// together, and it lives until the program exits. Callers may therefore keep the pointer they get
// from GetRefreshProvider, and must not delete it.
const TMsSqlRefreshTablesProvider& MsSqlTablesProvider() {
    static const TMsSqlRefreshTablesProvider provider;
    return provider;
}
const TMsSqlRefreshViewsProvider& MsSqlViewsProvider() {
    static const TMsSqlRefreshViewsProvider provider;
    return provider;
}
const TMsSqlRefreshTableFieldsProvider& MsSqlTableFieldsProvider() {
    static const TMsSqlRefreshTableFieldsProvider provider;
    return provider;
}
const TMsSqlRefreshViewFieldsProvider& MsSqlViewFieldsProvider() {
    static const TMsSqlRefreshViewFieldsProvider provider;
    return provider;
}
const TMsSqlRefreshTableIndexesProvider& MsSqlTableIndexesProvider() {
    static const TMsSqlRefreshTableIndexesProvider provider;
    return provider;
}
const TMsSqlRefreshTableFKProvider& MsSqlTableFKProvider() {
    static const TMsSqlRefreshTableFKProvider provider;
    return provider;
}

// ---- Which provider loads which collection of the binding ----

const TRefreshCollectionProvider* TMsSqlDatabase::GetRefreshProvider(const TCoreNamedItemCollection& collection) const {
    // The address decides, not the content: a copy of Tables() matches neither test and gets
    // nullptr.
    if (&collection == &Tables())
        return &MsSqlTablesProvider();
    if (&collection == &Views())
        return &MsSqlViewsProvider();
    return nullptr;
}

const TRefreshCollectionProvider* TMsSqlTable::GetRefreshProvider(const TCoreNamedItemCollection& collection) const {
    if (&collection == &Fields())
        return &MsSqlTableFieldsProvider();
    if (&collection == &Indexes())
        return &MsSqlTableIndexesProvider();
    if (&collection == &ForeignKeys())
        return &MsSqlTableFKProvider();
    return nullptr;
}

// A view has a provider for its columns alone; any other collection gives nullptr, so the result
// must be tested before use.
const TRefreshCollectionProvider* TMsSqlView::GetRefreshProvider(const TCoreNamedItemCollection& collection) const {
    return &collection == &Fields() ? &MsSqlViewFieldsProvider() : nullptr;
}
