#include "engine/XMLDataWriter.h"

#include <charconv>
#include <cmath>

#include "engine/XMLUtils.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/QuickFileStream.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

namespace {

constexpr size_t kStreamBufferSize = 2 * 1024 * 1024;

bool IsBinaryFieldType(TFieldType type)
{
    switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftOraBlob:
        return true;
    default:
        return false;
    }
}

bool IsTextFieldType(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
    case ftGuid:
        return true;
    default:
        return false;
    }
}

// Element text writes a carriage return as a reference: a reader would turn a
// raw one into a line feed.
constexpr bool kKeepCarriageReturns = true;

void AppendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* p = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        *p++ = kDigits[v >> 18];
        *p++ = kDigits[(v >> 12) & 63];
        *p++ = kDigits[(v >> 6) & 63];
        *p++ = kDigits[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        *p++ = kDigits[v >> 18];
        *p++ = kDigits[(v >> 12) & 63];
        *p++ = i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
}

// xs:double's lexical form, exact: the shortest text that reads back as the
// same double.
void AppendXsdDouble(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
        return;
    }
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

// The schema location is a URI reference: characters that cannot stand in
// one are percent-encoded.
std::string FileNameToUri(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            std::string_view("-._~!$&'()*+,;=@").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// An element name made valid, and unique among `used` by a numeric suffix.
std::string UniqueElementName(std::string_view name, std::set<std::string>& used)
{
    std::string base = XMLEncodeName(name);
    if (base.empty()) base = "_";
    std::string result = base;
    for (int n = 2; !used.insert(result).second; ++n) result = base + "_" + std::to_string(n);
    return result;
}

// The data file's name with the extension ".xsd"; a data file that is itself
// named .xsd keeps its schema apart.
std::string SchemaFileName(const std::string& fileName)
{
    std::string name = ChangeFileExt(fileName, ".xsd");
    if (name == fileName) name += ".xsd";
    return name;
}

}  // namespace

// ---- TXMLWriterProperties ----

TXMLWriterProperties::TXMLWriterProperties()
{
    Implements<IFileWritable>(&fileProp_);
    Implements<IMultipleFileWritable>(&multipleFileProp_);
}

void TXMLWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Boolean("CenerateXsd", CenerateXsd);
    p.Boolean("EnableEncodingAttr", EnableEncodingAttr);
    p.String("EncodingAttr", EncodingAttr);
}

void TXMLWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* other = dynamic_cast<const TXMLWriterProperties*>(&source)) {
        TableName = other->TableName;
        CenerateXsd = other->CenerateXsd;
        EnableEncodingAttr = other->EnableEncodingAttr;
        EncodingAttr = other->EncodingAttr;
    }
    TDataWriterProperties::Assign(source);
}

void TXMLWriterProperties::TakeObjectValues(const TExportObjectContext& context)
{
    TableName = context.Object.TableName;
}

// ---- TXsdFile ----

TXsdType XsdTypeOf(TFieldType type)
{
    switch (type) {
    case ftString: return {"VARCHAR", "string"};
    case ftSmallint: return {"SMALLINT", "int"};
    case ftInteger: return {"INT", "int"};
    case ftWord: return {"SHORTINT", "unsignedShort"};
    case ftBoolean: return {"BOOL", "boolean"};
    case ftFloat: return {"FLOAT", "double"};
    case ftCurrency: return {"MONEY", "double"};
    case ftBCD:
    case ftFMTBcd: return {"DECIMAL", "decimal"};
    case ftDate: return {"DATE", "date"};
    case ftTime: return {"TIME", "time"};
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp: return {"DATETIME", "dateTime"};
    case ftAutoInc: return {"AUTOINC", "int"};
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return {"TEXT", "string"};
    case ftFixedChar: return {"CHAR", "string"};
    case ftWideString: return {"NVARCHAR", "string"};
    case ftLargeint: return {"LARGEINT", "long"};
    case ftGuid: return {"GUID", "string"};
    case ftFixedWideChar: return {"NCHAR", "string"};
    case ftWideMemo: return {"NTEXT", "string"};
    default:
        break;
    }
    if (IsBinaryFieldType(type)) return {"BLOB", "base64Binary"};
    // Values of other kinds are written as their own text.
    return {"VARIANT", "string"};
}

TXsdFile::TXsdFile(std::string fileName) : fileName_(std::move(fileName)) {}

void TXsdFile::AddTable(const std::string& tableName, const std::string& rowName,
                        const std::vector<std::string>& fieldNames, const TDataSet& dataSet)
{
    TTable table{tableName, rowName, fieldNames, {}};
    for (int i = 0; i < dataSet.FieldCount(); ++i) table.Types.push_back(XsdTypeOf(dataSet.Fields(i).DataType()));
    tables_.push_back(std::move(table));
}

void TXsdFile::Save()
{
    TXMLStringBuilder main;
    TXMLStringBuilder simpleTypes;
    TXMLStringBuilder complexTypes;
    std::set<std::string> definedTypes;
    main.AddLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    main.BeginElement("xs:schema");
    main.AddAttribute("xmlns:xs", "http://www.w3.org/2001/XMLSchema");
    main.BeginElement("xs:element");
    main.AddAttribute("name", "dataroot");
    main.BeginElement("xs:complexType");
    main.BeginElement("xs:sequence");
    // An element that may stand any number of times, or not at all.
    auto repeated = [](TXMLStringBuilder& builder, const std::string& name, const std::string& type) {
        builder.BeginElement("xs:element");
        builder.AddAttribute("name", name);
        builder.AddAttribute("type", type);
        builder.AddAttribute("minOccurs", "0");
        builder.AddAttribute("maxOccurs", "unbounded");
        builder.EndElement();
    };
    for (const TTable& table : tables_) {
        for (const TXsdType& type : table.Types) {
            if (!definedTypes.insert(type.Name).second) continue;
            simpleTypes.BeginElement("xs:simpleType");
            simpleTypes.AddAttribute("name", type.Name);
            simpleTypes.BeginElement("xs:restriction");
            simpleTypes.AddAttribute("base", std::string("xs:") + type.Base);
            simpleTypes.EndElement();
            simpleTypes.EndElement();
        }

        complexTypes.BeginElement("xs:complexType");
        complexTypes.AddAttribute("name", table.Name + "_RowType");
        complexTypes.BeginElement("xs:sequence");
        for (size_t i = 0; i < table.Types.size(); ++i) {
            complexTypes.BeginElement("xs:element");
            complexTypes.AddAttribute("name", table.FieldNames[i]);
            complexTypes.AddAttribute("type", table.Types[i].Name);
            // A null value is written as no element at all.
            complexTypes.AddAttribute("minOccurs", "0");
            complexTypes.EndElement();
        }
        complexTypes.EndElement();
        complexTypes.EndElement();

        complexTypes.BeginElement("xs:complexType");
        complexTypes.AddAttribute("name", table.Name + "_TableType");
        complexTypes.BeginElement("xs:sequence");
        repeated(complexTypes, table.RowName, table.Name + "_RowType");
        complexTypes.EndElement();
        complexTypes.EndElement();

        repeated(main, table.Name, table.Name + "_TableType");
    }
    // Close sequence, complexType and the dataroot element; xs:schema stays open.
    main.EndElement();
    main.EndElement();
    main.EndElement();
    main.AddBuilder(simpleTypes);
    main.AddBuilder(complexTypes);
    const std::string text = main.GetText();
    TQuickFileStream stream(fileName_, 65536, fmCreate);
    stream.Write(text.data(), static_cast<int64_t>(text.size()));
    stream.Close();
}

// ---- TXMLDataWriter ----

TXMLDataWriter::TXMLDataWriter() : invariant_(TFormatSettings::Invariant())
{
    invariant_.DecimalSeparator = ".";
    invariant_.ThousandSeparator.clear();
    Implements<IMultiObjectWritable>(static_cast<IMultiObjectWritable*>(this));
}

// A file the engine did not end (CloseFile, EndObjects) is a work file its
// staging throws away, so nothing is finished here.
TXMLDataWriter::~TXMLDataWriter() = default;

std::unique_ptr<TDataWriterProperties> TXMLDataWriter::CreateProperties()
{
    return std::make_unique<TXMLWriterProperties>();
}

void TXMLDataWriter::Write(std::string_view text)
{
    stream_->Write(text.data(), static_cast<int64_t>(text.size()));
}

std::vector<std::string> TXMLDataWriter::SideFileNames(const std::string& fileName) const
{
    if (!static_cast<const TXMLWriterProperties&>(Properties()).CenerateXsd) return {};
    return {SchemaFileName(fileName)};
}

void TXMLDataWriter::StartFile(const std::string& workPath, const std::string& fileName, bool shared)
{
    TXMLWriterProperties& props = XMLProperties();
    tableNames_.clear();
    schemaForms_ = props.CenerateXsd;
    std::string schemaName;
    std::string schemaWorkPath;
    if (props.CenerateXsd) {
        schemaName = SchemaFileName(fileName);
        schemaWorkPath = StageOutputFile(schemaName, props.FileProp().DropFileIsExist, shared);
    }
    stream_ = std::make_unique<TQuickFileStream>(workPath, kStreamBufferSize, fmCreate);
    fileName_ = fileName;
    workPath_ = workPath;
    Write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    if (!props.CenerateXsd) {
        Write("<dataroot>\r\n");
        return;
    }
    std::string root = "<dataroot xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:noNamespaceSchemaLocation=\"";
    for (char c : XMLEscape(FileNameToUri(ExtractFileName(schemaName)))) {
        if (c == '"')
            root += "&quot;";
        else
            root += c;
    }
    root += "\">\r\n";
    Write(root);
    xsd_ = std::make_unique<TXsdFile>(schemaWorkPath);
}

void TXMLDataWriter::FinishFile()
{
    std::unique_ptr<TQuickFileStream> stream = std::move(stream_);
    std::unique_ptr<TXsdFile> xsd = std::move(xsd_);
    tableOpen_ = false;
    if (!stream) return;
    const std::string_view end = "</dataroot>\r\n";
    stream->Write(end.data(), static_cast<int64_t>(end.size()));
    stream->Close();
    if (xsd) xsd->Save();
}

void TXMLDataWriter::PrepareNames(const TDataSet& dataSet)
{
    tableName_ = UniqueElementName(XMLProperties().TableName, tableNames_);
    rowName_ = tableName_ + "_Row";
    tableEnd_ = "</" + tableName_ + ">\r\n";
    rowStart_ = "<" + rowName_ + ">\r\n";
    rowEnd_ = "</" + rowName_ + ">\r\n";
    std::set<std::string> used;
    fieldNames_.clear();
    fieldStart_.clear();
    fieldEnd_.clear();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const std::string name = UniqueElementName(dataSet.Fields(i).FieldName(), used);
        fieldNames_.push_back(name);
        fieldStart_.push_back("<" + name + ">");
        fieldEnd_.push_back("</" + name + ">\r\n");
    }
}

void TXMLDataWriter::OpenFile(const std::string& fileName, TDataSet& dataSet)
{
    if (!oneFile_) {
        StartFile(fileName, CurrentFileName(), false);
    } else if (!stream_) {
        throw EDataWriterError("The shared XML file is not open.");
    } else {
        partStart_ = stream_->Position();
        partTables_ = xsd_ ? xsd_->TableCount() : 0;
        partTableNames_ = tableNames_;
    }
    PrepareNames(dataSet);
    if (xsd_) xsd_->AddTable(tableName_, rowName_, fieldNames_, dataSet);
    Write("<" + tableName_ + ">\r\n");
    tableOpen_ = true;
}

void TXMLDataWriter::CloseFile()
{
    if (stream_ && tableOpen_) {
        tableOpen_ = false;
        Write(tableEnd_);
    }
    if (!oneFile_) FinishFile();
}

void TXMLDataWriter::DeleteEmptyFile()
{
    // The schema is a work file of the same part, so it goes with its data file.
    if (oneFile_) return;
    TCoreDataWriter::DeleteEmptyFile();
}

bool TXMLDataWriter::DropPartFromSharedFiles()
{
    if (!oneFile_) return true;
    if (!stream_) return false;
    // The stream may hold bytes it could not write (a full disk): they lie
    // past the cut, so the file is opened anew rather than flushed.
    stream_.reset();
    stream_ = std::make_unique<TQuickFileStream>(workPath_, kStreamBufferSize, fmOpenReadWrite);
    stream_->SetSize(partStart_);
    if (xsd_) xsd_->KeepTables(partTables_);
    tableNames_ = partTableNames_;
    tableOpen_ = false;
    return true;
}

size_t TXMLDataWriter::AppendValue(std::string& out, const TField& field)
{
    // A sql_variant is written as a column of the type of its value.
    const TFieldType type = field.ValueType();
    const TDbValue& value = field.Value();
    const bool raw = value.Kind() == TDbValueKind::String || value.Kind() == TDbValueKind::Bytes;
    if (IsBinaryFieldType(type)) {
        if (Properties().ReadBlobs) AppendBase64(out, raw ? std::string_view(value.RawText()) : field.BlobData());
        return 0;
    }
    if (IsTextFieldType(type)) {
        if (raw) return XMLAppendEscaped(out, value.RawText(), kKeepCarriageReturns);
        return XMLAppendEscaped(out, field.AsString(), kKeepCarriageReturns);
    }
    if (schemaForms_) {
        switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            AppendIntToStr(out, field.AsLargeInt());
            return 0;
        case ftBoolean:
            out += field.AsBoolean() ? "true" : "false";
            return 0;
        case ftFloat:
            AppendXsdDouble(out, field.AsShownFloat());
            return 0;
        case ftCurrency:
            AppendCurrToStr(out, Currency::FromScaled(field.AsCurrency()), invariant_);
            return 0;
        case ftBCD:
        case ftFMTBcd:
            AppendBcdText(out, field.AsBCD(), invariant_);
            return 0;
        case ftDate:
            out += DateToIsoText(field.AsDateTime());
            return 0;
        case ftTime:
            out += TimeToIsoText(field.AsDateTime());
            return 0;
        case ftDateTime:
        case ftTimeStamp:
        case ftOraTimeStamp: {
            const TDateTime v = field.AsDateTime();
            out += DateToIsoText(v);
            out += 'T';
            out += TimeToIsoText(v);
            return 0;
        }
        default:
            return XMLAppendEscaped(out, field.AsString(), kKeepCarriageReturns);
        }
    }
    // Without a schema the user's data formats apply; a format text may hold
    // markup characters too.
    TCoreDataWriter::FieldToString(field, value_);
    return XMLAppendEscaped(out, value_, kKeepCarriageReturns);
}

void TXMLDataWriter::FieldToString(const TField& field, std::string& text)
{
    text.clear();
    AppendValue(text, field);
}

void TXMLDataWriter::WriteRecord(TDataSet& dataSet)
{
    // The row is built whole before it is written: a value that fails leaves
    // no half row in the file, so the document can still be ended.
    row_.clear();
    row_ += rowStart_;
    const int count = dataSet.FieldCount();
    for (int i = 0; i < count; ++i) {
        const TField& field = dataSet.Fields(i);
        if (field.IsNull()) continue;
        row_ += fieldStart_[i];
        CountReplacedCharacters(field, AppendValue(row_, field));
        row_ += fieldEnd_[i];
    }
    row_ += rowEnd_;
    Write(row_);
}

void TXMLDataWriter::BeginObjects()
{
    FinishFile();
    const auto* file = Supports<IFileWritable>(&Properties());
    oneFile_ = true;
    try {
        std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
        // Written under a work name and named when the run ends with every
        // object in it; an existing file is replaced only when asked.
        const std::string name = file->GetFileName();
        StartFile(StageOutputFile(name, file->GetDropFileIsExist(), true), name, true);
        // From here on the objects add to the file.
        XMLProperties().FileProp().SharedFileOpen = true;
    } catch (...) {
        CommitSharedFiles(false);
        oneFile_ = false;
        XMLProperties().FileProp().SharedFileOpen = false;
        throw;
    }
}

void TXMLDataWriter::EndObjects()
{
    oneFile_ = false;
    XMLProperties().FileProp().SharedFileOpen = false;
    try {
        FinishFile();
    } catch (...) {
        CommitSharedFiles(false);
        throw;
    }
    CommitSharedFiles(true);
}

void RegisterXMLDataWriter()
{
    RegisterDataWriter<TXMLDataWriter, TXMLWriterProperties>(TExportTypeCode::XML);
}
