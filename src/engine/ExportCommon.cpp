#include "engine/ExportCommon.h"

#include <array>

#include "platform/sys/Utf8.h"

namespace {

struct TExportTypeInfo {
    const char* extension;
    const char* name;
};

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
    const char* text;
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

bool Valid(TExportTypeCode code)
{
    return code >= 1 && code <= 16;
}

bool OneOf(TExportTypeCode code, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (code == c) return true;
    return false;
}

TEnumNames MakeFieldTypeNames()
{
    TEnumNames names;
    for (int i = 0; i < kFieldTypeCount; ++i) names.push_back(FieldTypeName(static_cast<TFieldType>(i)));
    return names;
}

}  // namespace

std::string ExportTypeExtension(TExportTypeCode code)
{
    return Valid(code) ? ExportTypes[code].extension : "";
}

std::string ExportTypeName(TExportTypeCode code)
{
    return Valid(code) ? ExportTypes[code].name : "";
}

TExportTypeCode ExportTypeByName(std::string_view name)
{
    for (TExportTypeCode code = 1; code <= 16; ++code) {
        if (Utf8SameText(ExportTypes[code].name, name)) return code;
    }
    return 0;
}

bool IsExportTypeAllowed(TExportTypeCode code, TConnectionKind kind)
{
    if (code >= 1 && code <= 14) return true;
    return (code == 15 && kind == 4) || (code == 16 && kind == 6);
}

bool ExportTypeHasDestFileName(TExportTypeCode code)
{
    return (code >= 1 && code <= 4) || (code >= 6 && code <= 13);
}

bool ExportTypeHasDestTableName(TExportTypeCode code) { return OneOf(code, {3, 5}); }
bool ExportTypeCanSplitFiles(TExportTypeCode code) { return OneOf(code, {1, 2, 3, 4, 7, 13}); }
bool IsSingleFileExportType(TExportTypeCode code) { return OneOf(code, {5, 15, 16}); }
bool ExportTypeCanUseSingleFile(TExportTypeCode code) { return code == 4; }
bool ExportTypeHasFieldSelection(TExportTypeCode code) { return !OneOf(code, {15, 16}); }
bool ExportTypeAllowsTablesOnly(TExportTypeCode code) { return OneOf(code, {15, 16}); }
bool IsExternalUtilityExportType(TExportTypeCode code) { return OneOf(code, {15, 16}); }

std::string ExportTypeUtility(TExportTypeCode code)
{
    if (code == 15) return "mysqldump.exe";
    if (code == 16) return "exp.exe";
    return "";
}

bool ExportTypeHasDataFormats(TExportTypeCode code) { return !OneOf(code, {3, 5, 6, 14, 15, 16}); }
bool ExportTypeHasOptions(TExportTypeCode) { return true; }
bool ExportTypeHasPerformanceOptions(TExportTypeCode code) { return !OneOf(code, {15, 16}); }
bool IsBlobExportType(TExportTypeCode code) { return code == 14; }

std::string ConnectionKindName(TConnectionKind kind)
{
    return kind <= 6 ? ConnectionKinds[kind].displayName : "";
}

std::string ConnectionKindText(TConnectionKind kind)
{
    return kind <= 6 ? ConnectionKinds[kind].text : "";
}

TConnectionKind ConnectionKindByText(std::string_view text)
{
    for (TConnectionKind kind = 0; kind <= 6; ++kind) {
        if (Utf8SameText(ConnectionKinds[kind].text, text)) return kind;
    }
    return 1;
}

const TEnumNames FieldTypeNames = MakeFieldTypeNames();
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
    Data = s->Data;
}

TExportedObjectInfo* TExportObjectList::Find(std::string_view name, TExportObjectType type) const
{
    for (int i = 0; i < Count(); ++i) {
        TExportedObjectInfo* o = GetItem(i);
        if (o->ObjType == type && o->TableName == name) return o;
    }
    return nullptr;
}
