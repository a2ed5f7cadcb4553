/*
 * Names the export types and connection kinds, answers what a type can do, and copies and
 * publishes the settings of exported objects. Names and extensions come from fixed tables indexed
 * by number, while capabilities are looked up in the writer registry on every call, so an answer
 * depends on the type having been registered first. The item classes of the job model pair
 * PublishProperties, which ties stored names to members, with Assign, which copies those members;
 * a new stored setting has to go into both. The lookups scan from the front and return the first
 * match.
 */
#include "engine/ExportCommon.h"

#include <array>

#include "engine/CoreDataWriter.h"
#include "platform/sys/Utf8.h"

namespace {

struct TExportTypeInfo {
    const char* extension;
    const char* name;
};

// Indexed by ExportTypeNumber, so the order must follow TExportTypeCode: CSV is 1 and finds
// ".csv". The blank entry 0 keeps the numbers aligned, and the size must stay kLastExportTypeCode
// + 1.
constexpr std::array<TExportTypeInfo, 17> ExportTypes{{
    {"", ""},
    {".csv", "CSV"},
    {".txt", "Text"},
    {".xls", "MS Excel"},
    {".xml", "XML"},
    {".mdb", "MS Access"},
    {".dbf", "DBF"},
    {".rtf", "Rich Text Format (RTF)"},
    {".doc", "MS Word"},
    {".odt", "OpenDocument Text"},
    {".ods", "OpenDocument Spreadsheet"},
    {".docx", "MS Word 2007"},
    {".xlsx", "MS Excel 2007"},
    {".html", "HTML"},
    {".dat", "BLOB data to files"},
    {".sql", "mysqldump Backup"},
    {".dmp", "Oracle Export Utility"},
}};

struct TConnectionKindInfo {
    // The stored form, which ConnectionKindByText matches; changing one makes existing stored
    // texts fall back to kind 1.
    const char* text;
    // For display only: kinds 0 and 2 share "ODBC Driver", so a kind cannot be recovered from it.
    const char* displayName;
};

constexpr std::array<TConnectionKindInfo, 7> ConnectionKinds{{
    {"ODBC", "ODBC Driver"},
    {"OLEDB", "OLE DB Provider"},
    {"ODBCFileDSN", "ODBC Driver"},
    {"SQLServer", "SQL Server"},
    {"MySQL", "MySQL"},
    {"Access", "MS Access"},
    {"Oracle", "Oracle"},
}};

// Guards the table index: the enum's underlying uint8_t can carry any number up to 255 through a
// cast.
bool Valid(TExportTypeCode code)
{
    return ExportTypeNumber(code) >= 1 && ExportTypeNumber(code) <= kLastExportTypeCode;
}

// Adds the names in ascending order of the enum value, so that a name's position equals its
// TFieldType number.
TEnumNames MakeFieldTypeNames()
{
    TEnumNames names;
    for (int i = 0; i < kFieldTypeCount; ++i) names.push_back(FieldTypeName(static_cast<TFieldType>(i)));
    return names;
}

}  // namespace

std::string ExportTypeExtension(TExportTypeCode code)
{
    return Valid(code) ? ExportTypes[ExportTypeNumber(code)].extension : "";
}

std::string ExportTypeName(TExportTypeCode code)
{
    return Valid(code) ? ExportTypes[ExportTypeNumber(code)].name : "";
}

// Ignoring case, "csv" gives CSV (1). The scan starts at 1 to pass over the blank entry, so an
// empty name ends at None.
TExportTypeCode ExportTypeByName(std::string_view name)
{
    for (int number = 1; number <= kLastExportTypeCode; ++number) {
        if (Utf8SameText(ExportTypes[number].name, name)) return static_cast<TExportTypeCode>(number);
    }
    return TExportTypeCode::None;
}

TExportTypeTraits ExportTypeTraits(TExportTypeCode code)
{
    if (!Valid(code)) return {};
    return RegisteredExportTypeTraits(code).value_or(TExportTypeTraits{});
}

// None and numbers above 16 are refused before the traits are asked, because the default
// ConnectionKind of -1 would allow them on every connection. A valid code with nothing registered
// does get that default and is allowed.
bool IsExportTypeAllowed(TExportTypeCode code, TConnectionKind kind)
{
    if (!Valid(code)) return false;
    const int needed = ExportTypeTraits(code).ConnectionKind;
    return needed < 0 || needed == kind;
}

bool ExportTypeHasDestFileName(TExportTypeCode code)
{
    return ExportTypeTraits(code).Output == TWriterOutput::FilePerObject;
}

bool ExportTypeHasDestTableName(TExportTypeCode code) { return ExportTypeTraits(code).DestTableName; }
bool ExportTypeCanSplitFiles(TExportTypeCode code) { return ExportTypeTraits(code).SplitFiles; }

bool IsSingleFileExportType(TExportTypeCode code)
{
    return ExportTypeTraits(code).Output == TWriterOutput::SharedFile;
}

bool ExportTypeCanUseSingleFile(TExportTypeCode code) { return ExportTypeTraits(code).OneFileOnRequest; }
bool ExportTypeHasFieldSelection(TExportTypeCode code) { return ExportTypeTraits(code).FieldSelection; }
bool ExportTypeAllowsTablesOnly(TExportTypeCode code) { return ExportTypeTraits(code).TablesOnly; }
bool IsExternalUtilityExportType(TExportTypeCode code) { return !ExportTypeTraits(code).Utility.empty(); }
// Copies the text out of the traits' string_view, so the result does not depend on the storage
// behind it.
std::string ExportTypeUtility(TExportTypeCode code) { return std::string(ExportTypeTraits(code).Utility); }
bool ExportTypeHasDataFormats(TExportTypeCode code) { return ExportTypeTraits(code).DataFormats; }
bool ExportTypeHasOptions(TExportTypeCode) { return true; }
bool ExportTypeHasPerformanceOptions(TExportTypeCode code) { return ExportTypeTraits(code).PerformanceOptions; }

// Decided by the Folder output, not by the code BlobFiles, so another type registered with that
// output counts too.
bool IsBlobExportType(TExportTypeCode code)
{
    return ExportTypeTraits(code).Output == TWriterOutput::Folder;
}

std::string ConnectionKindName(TConnectionKind kind)
{
    return kind <= 6 ? ConnectionKinds[kind].displayName : "";
}

std::string ConnectionKindText(TConnectionKind kind)
{
    return kind <= 6 ? ConnectionKinds[kind].text : "";
}

// The result does not show whether the text was recognised: "OLEDB", an empty text and a
// misspelling all give 1.
TConnectionKind ConnectionKindByText(std::string_view text)
{
    for (TConnectionKind kind = 0; kind <= 6; ++kind) {
        if (Utf8SameText(ConnectionKinds[kind].text, text)) return kind;
    }
    return 1;
}

const TEnumNames FieldTypeNames = MakeFieldTypeNames();
// The order must match TExportObjectType, as a name stands for the enum value at its position.
const TEnumNames ExportObjectTypeNames{"eotTable", "eotView", "eotQuery"};

// --- query parameters -------------------------------------------------------------

void TQueryParameter::PublishProperties(TPublishedProperties& p)
{
    TCollectionItem::PublishProperties(p);
    p.Enumeration("DataType", DataType, FieldTypeNames);
    p.String("Name", Name);
    p.String("Value", Value);
}

void TQueryParameter::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TQueryParameter*>(&source);
    // A source of another class is left to the base class to handle. For a matching source the
    // base Assign is not called, so just the members listed below are copied.
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    Name = s->Name;
    DataType = s->DataType;
    Value = s->Value;
}

TQueryParameter* TQueryParameters::FindByName(std::string_view name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->Name == name) return GetItem(i);
    }
    return nullptr;
}

// Destination parameters without a match keep their values. The type check keeps a value from
// landing in a parameter of the same name but another type. With duplicate names, only the first
// destination parameter is considered, and the last source parameter of its type wins.
void CopyQueryParameterValues(const TQueryParameters& source, TQueryParameters& destination)
{
    for (int i = 0; i < source.Count(); ++i) {
        const TQueryParameter* s = source.GetItem(i);
        TQueryParameter* d = destination.FindByName(s->Name);
        if (d && d->DataType == s->DataType) d->Value = s->Value;
    }
}

// --- job model ----------------------------------------------------------------------

void TExportFieldItem::PublishProperties(TPublishedProperties& p)
{
    TCollectionItem::PublishProperties(p);
    p.String("FieldName", FieldName);
    p.Boolean("Exported", Exported);
    p.Integer("TextStart", TextStart);
    p.Integer("TextWidth", TextWidth);
}

void TExportFieldItem::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TExportFieldItem*>(&source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    FieldName = s->FieldName;
    Exported = s->Exported;
    TextStart = s->TextStart;
    TextWidth = s->TextWidth;
}

TExportFieldItem* TExportFieldList::FindByFieldName(std::string_view name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->FieldName == name) return GetItem(i);
    }
    return nullptr;
}

// Data is left out on purpose, being a link that is not stored; the two nested collections are
// published as objects of their own.
void TExportedObjectInfo::PublishProperties(TPublishedProperties& p)
{
    TCollectionItem::PublishProperties(p);
    p.Enumeration("ObjType", ObjType, ExportObjectTypeNames);
    p.String("TableName", TableName);
    p.Object("Fields", &fields_);
    p.String("FileName", FileName);
    p.Boolean("DropExistingFile", DropExistingFile);
    p.String("DestTableName", DestTableName);
    p.Boolean("DropExistingDestTable", DropExistingDestTable);
    p.Boolean("UseMultipleFiles", UseMultipleFiles);
    p.Integer("RecordsPerFile", RecordsPerFile);
    p.String("ExportDir", ExportDir);
    p.Strings("QuerySQL", QuerySQL);
    p.Object("QueryParams", &queryParams_);
    p.String("FilterSql", FilterSql);
    p.String("OrderSql", OrderSql);
    p.Boolean("TextAllowUserDefinedWidths", TextAllowUserDefinedWidths);
}

void TExportedObjectInfo::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TExportedObjectInfo*>(&source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    // Stops self-assignment before the nested collections and QuerySQL would be handed themselves
    // as their source.
    if (s == this) return;
    ObjType = s->ObjType;
    TableName = s->TableName;
    fields_.Assign(s->fields_);
    FileName = s->FileName;
    DropExistingFile = s->DropExistingFile;
    DestTableName = s->DestTableName;
    DropExistingDestTable = s->DropExistingDestTable;
    UseMultipleFiles = s->UseMultipleFiles;
    RecordsPerFile = s->RecordsPerFile;
    ExportDir = s->ExportDir;
    QuerySQL.Assign(s->QuerySQL);
    queryParams_.Assign(s->queryParams_);
    FilterSql = s->FilterSql;
    OrderSql = s->OrderSql;
    TextAllowUserDefinedWidths = s->TextAllowUserDefinedWidths;
    // Copied although it is not published, so a copy keeps the link to the entry it was chosen
    // from.
    Data = s->Data;
}

// Name and kind must both match, so a view "Orders" is not returned when the table "Orders" is
// asked for.
TExportedObjectInfo* TExportObjectList::Find(std::string_view name, TExportObjectType type) const
{
    for (int i = 0; i < Count(); ++i) {
        TExportedObjectInfo* o = GetItem(i);
        if (o->ObjType == type && o->TableName == name) return o;
    }
    return nullptr;
}
