#pragma once
// The refresh providers of the SQL Server binding: they copy the tables,
// views and columns of the catalog object of a TMsSqlDatabase into the core
// collections, and the map of SQL Server column types to core field types.
// Which provider loads which collection (the GetRefreshProvider of
// TMsSqlDatabase, TMsSqlTable and TMsSqlView) is defined beside them here.

#include "catalog/MsSqlText.h"
#include "engine/CoreMeta.h"

TSQLFieldType MSFieldTypeToSQLFieldType(TMSFieldType type);

// Names and schemas of the catalog's tables (a full refresh loads no more).
class TMsSqlRefreshTablesProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                 TCoreNamedItemCollection& collection) const override;
};

class TMsSqlRefreshViewsProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                 TCoreNamedItemCollection& collection) const override;
};

// The columns of one table, read through the catalog object's table of the
// same name and schema.
class TMsSqlRefreshTableFieldsProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                 TCoreNamedItemCollection& collection) const override;
};

class TMsSqlRefreshViewFieldsProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase* database, TCoreNamedItem* owner, bool namesOnly,
                 TCoreNamedItemCollection& collection) const override;
};

// Indexes and foreign keys stay in the catalog's own model: these leave the
// core collections empty.
class TMsSqlRefreshTableIndexesProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase*, TCoreNamedItem*, bool, TCoreNamedItemCollection&) const override {}
};

class TMsSqlRefreshTableFKProvider : public TRefreshCollectionProvider {
public:
    void Refresh(TCoreDatabase*, TCoreNamedItem*, bool, TCoreNamedItemCollection&) const override {}
};

const TMsSqlRefreshTablesProvider& MsSqlTablesProvider();
const TMsSqlRefreshViewsProvider& MsSqlViewsProvider();
const TMsSqlRefreshTableFieldsProvider& MsSqlTableFieldsProvider();
const TMsSqlRefreshViewFieldsProvider& MsSqlViewFieldsProvider();
const TMsSqlRefreshTableIndexesProvider& MsSqlTableIndexesProvider();
const TMsSqlRefreshTableFKProvider& MsSqlTableFKProvider();
