#pragma once
// The vocabulary of an export: the export types with their extensions,
// stored names and capability predicates, the connection kinds, and the job
// model that a project stores (exported objects, their fields and query
// parameters). Every "can this type do X" question is asked here; the
// answers come from the traits each writer registers.
//
// Threads: the job model belongs to the project and is read by the export
// workers while a run lasts; nothing may change it then. The predicates
// may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/StringList.h"

#include "engine/CommonStorage.h"
#include "platform/db/FieldType.h"

// The export types by the numbers projects and the wizard know them (a
// project stores the type's name, ExportTypeName). 0 is no type; a number
// above 16 behaves like 0.
enum class TExportTypeCode : uint8_t {
    None = 0,
    CSV = 1,
    Text = 2,
    XLS = 3,
    XML = 4,
    MDB = 5,
    DBF = 6,
    RTF = 7,
    DOC = 8,  // RTF under a ".doc" name
    ODT = 9,
    ODS = 10,
    DOCX = 11,
    XLSX = 12,
    HTML = 13,
    BlobFiles = 14,
    MySQLDump = 15,
    OracleExport = 16,
};
inline constexpr int kLastExportTypeCode = 16;

// 0 ODBC, 1 OLE DB, 2 ODBC file DSN, 3 SQL Server, 4 MySQL, 5 Access, 6 Oracle.
using TConnectionKind = uint8_t;

// Where the output of an export type goes.
enum class TWriterOutput : uint8_t {
    None,           // nothing of its own (no type, or settings without output)
    FilePerObject,  // one file per object, named by the object (IFileWritable)
    SharedFile,     // every object of a run into one file, the project's ExportFile
    Folder,         // files of the writer's own naming in a folder per object
};

// What an export type can do. Each writer's settings class declares these as
// `static constexpr TExportTypeTraits Traits`, and its registration
// (RegisterDataWriter, CoreDataWriter.h) hands them to the predicates below,
// so the wizard, the engine and the project ask nothing of the writer's
// class or number. The defaults are those of a type that states nothing.
struct TExportTypeTraits {
    TWriterOutput Output = TWriterOutput::None;
    // The objects may share one file when the project asks (UseSingleExportFile);
    // splitting is then not applied.
    bool OneFileOnRequest = false;
    bool DestTableName = false;  // each object names a destination table or sheet
    bool SplitFiles = false;     // an object's rows may be split over several files
    bool FieldSelection = true;
    bool DataFormats = true;
    bool PerformanceOptions = true;
    bool TablesOnly = false;
    // The external program that writes the output instead of a writer; empty for a writer.
    std::string_view Utility{};
    // The only connection kind the type works with; -1 for any.
    int ConnectionKind = -1;
};

// The number of a code, as stored and shown.
constexpr int ExportTypeNumber(TExportTypeCode code) { return static_cast<int>(code); }

std::string ExportTypeExtension(TExportTypeCode code);
std::string ExportTypeName(TExportTypeCode code);
// The code whose stored name equals `name` without regard to case; None when none.
TExportTypeCode ExportTypeByName(std::string_view name);
// The traits registered for the code; the defaults when nothing is registered
// for it, and those of no type (nothing but field selection, data formats
// and performance options) for None and numbers above 16.
TExportTypeTraits ExportTypeTraits(TExportTypeCode code);
// The predicates answer from ExportTypeTraits.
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
