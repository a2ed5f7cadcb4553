#pragma once
// The vocabulary of an export: the export types with their extensions,
// stored names and capability predicates, the connection kinds, and the job
// model that a project stores (exported objects, their fields and query
// parameters). Every "can this type do X" question is asked here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/StringList.h"

#include "engine/CommonStorage.h"
#include "platform/db/FieldType.h"

// 0 = none, 1 to 16 the export types; any other value behaves like 0.
using TExportTypeCode = uint8_t;
// 0 ODBC, 1 OLE DB, 2 ODBC file DSN, 3 SQL Server, 4 MySQL, 5 Access, 6 Oracle.
using TConnectionKind = uint8_t;

std::string ExportTypeExtension(TExportTypeCode code);
std::string ExportTypeName(TExportTypeCode code);
// The code whose stored name equals `name` without regard to case; 0 when none.
TExportTypeCode ExportTypeByName(std::string_view name);
bool IsExportTypeAllowed(TExportTypeCode code, TConnectionKind kind);
bool ExportTypeHasDestFileName(TExportTypeCode code);
bool ExportTypeHasDestTableName(TExportTypeCode code);
bool ExportTypeCanSplitFiles(TExportTypeCode code);
bool IsSingleFileExportType(TExportTypeCode code);
bool ExportTypeCanUseSingleFile(TExportTypeCode code);
bool ExportTypeHasFieldSelection(TExportTypeCode code);
bool ExportTypeAllowsTablesOnly(TExportTypeCode code);
bool IsExternalUtilityExportType(TExportTypeCode code);
std::string ExportTypeUtility(TExportTypeCode code);
bool ExportTypeHasDataFormats(TExportTypeCode code);
bool ExportTypeHasOptions(TExportTypeCode code);
bool ExportTypeHasPerformanceOptions(TExportTypeCode code);
bool IsBlobExportType(TExportTypeCode code);

// The display name of a connection kind; empty above 6.
std::string ConnectionKindName(TConnectionKind kind);
// The stored text of a kind 0 to 6 ("SQLServer"); empty above 6.
std::string ConnectionKindText(TConnectionKind kind);
// The kind of a stored text, without regard to case; any other text is 1.
TConnectionKind ConnectionKindByText(std::string_view text);

// Field types by their stored names ("ftUnknown" ... "ftOraInterval").
extern const TEnumNames FieldTypeNames;

// One parameter of a query. Published: DataType, Name, Value ("Null" means
// the null value, in any case).
class TQueryParameter : public TCollectionItem {
public:
    TFieldType DataType = ftUnknown;
    std::string Name;
    std::string Value = "Null";

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

class TQueryParameters : public TTypedCollection<TQueryParameter> {
public:
    // The first parameter of exactly that name (case-sensitive), or null.
    TQueryParameter* FindByName(std::string_view name) const;
};

// For each source parameter, the destination parameter of exactly the same
// name and data type takes its value.
void CopyQueryParameterValues(const TQueryParameters& source, TQueryParameters& destination);

enum TExportObjectType { eotTable, eotView, eotQuery };
extern const TEnumNames ExportObjectTypeNames;

// One field of an exported object. Published: FieldName, Exported,
// TextStart, TextWidth.
class TExportFieldItem : public TCollectionItem {
public:
    std::string FieldName;
    bool Exported = false;
    int32_t TextStart = 0;
    int32_t TextWidth = 0;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

class TExportFieldList : public TTypedCollection<TExportFieldItem> {
public:
    TExportFieldItem* FindByFieldName(std::string_view name) const;
};

// One exported table, view or query; published in the order of the members
// below (Data is a transient link, never stored).
class TExportedObjectInfo : public TCollectionItem {
public:
    TExportObjectType ObjType = eotTable;
    std::string TableName;
    TExportFieldList& Fields() { return fields_; }
    const TExportFieldList& Fields() const { return fields_; }
    std::string FileName;
    bool DropExistingFile = false;
    std::string DestTableName;
    bool DropExistingDestTable = false;
    bool UseMultipleFiles = false;
    int32_t RecordsPerFile = 10000;
    std::string ExportDir;
    TStringList QuerySQL;  // one line per entry
    TQueryParameters& QueryParams() { return queryParams_; }
    const TQueryParameters& QueryParams() const { return queryParams_; }
    std::string FilterSql;
    std::string OrderSql;
    bool TextAllowUserDefinedWidths = false;
    // Transient link to the entry it was chosen from (the core model item's
    // id; -1 for a query); copied, never stored.
    int64_t Data = 0;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

private:
    TExportFieldList fields_;
    TQueryParameters queryParams_;
};

class TExportObjectList : public TTypedCollection<TExportedObjectInfo> {
public:
    // The first object of that kind whose TableName equals `name` exactly.
    TExportedObjectInfo* Find(std::string_view name, TExportObjectType type) const;
};
