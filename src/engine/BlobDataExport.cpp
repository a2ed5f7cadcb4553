#include "engine/BlobDataExport.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/sys/AppServices.h"
#include "platform/sys/QuickFileStream.h"
#include "platform/sys/SysUtils.h"

namespace {

constexpr size_t kFileBufferSize = 65536;

constexpr std::string_view kFieldMacro = "{field_name}";
constexpr std::string_view kTableMacro = "{table_name}";
constexpr std::string_view kRowMacro = "{row_index}";

bool MacroAt(std::string_view text, size_t pos, std::string_view macro)
{
    if (text.size() - pos < macro.size()) return false;
    for (size_t i = 0; i < macro.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != macro[i]) return false;
    }
    return true;
}

bool IsPathDelimiter(char c)
{
    return c == '/' || c == '\\';
}

// Whether a component of the template is "..", which would lead out of the
// export folder.
bool LeavesFolder(std::string_view name)
{
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsPathDelimiter(name[i])) {
            if (name.substr(start, i - start) == "..") return true;
            start = i + 1;
        }
    }
    return false;
}

uint32_t ReadUInt32(std::string_view s, size_t pos)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[pos])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[pos + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[pos + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[pos + 3])) << 24);
}

void WriteAll(TStream& target, std::string_view bytes)
{
    if (!bytes.empty()) target.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace

// ---- Settings ----

void TBlob2FileExportedField::PublishProperties(TPublishedProperties& p)
{
    TCollectionItem::PublishProperties(p);
    p.String("ExportDir", ExportDir);
    p.String("FieldName", FieldName);
}

void TBlob2FileExportedField::Assign(const TPersistent& source)
{
    if (const auto* other = dynamic_cast<const TBlob2FileExportedField*>(&source)) {
        ExportDir = other->ExportDir;
        FieldName = other->FieldName;
        return;
    }
    TCollectionItem::Assign(source);
}

void TBlob2FileWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Object("Fields", &fields_);
    p.String("ExportDir", ExportDir);
    p.Boolean("DropFiles", DropFiles);
    p.String("FileNameTemplate", FileNameTemplate);
    p.String("TableName", TableName);
    p.Boolean("ExtractPicturesFromOleObjects", ExtractPicturesFromOleObjects);
    p.Boolean("SkipNullValues", SkipNullValues);
}

void TBlob2FileWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* other = dynamic_cast<const TBlob2FileWriterProperties*>(&source)) {
        fields_.Assign(other->fields_);
        ExportDir = other->ExportDir;
        DropFiles = other->DropFiles;
        FileNameTemplate = other->FileNameTemplate;
        TableName = other->TableName;
        ExtractPicturesFromOleObjects = other->ExtractPicturesFromOleObjects;
        SkipNullValues = other->SkipNullValues;
        return;
    }
    TDataWriterProperties::Assign(source);
}

void TBlob2FileWriterProperties::TakeObjectValues(const TExportObjectContext& context)
{
    // Without a folder of its own the object's files go to the export folder.
    ExportDir = context.ObjectExportDir.empty() ? context.ExportDir : context.ObjectExportDir;
    TableName = context.Object.TableName;
}

std::string TBlob2FileWriterProperties::OutputFolder() const
{
    return IncludeTrailingPathDelimiter(ExpandFileName(ExportDir.empty() ? GetCurrentDir() : ExportDir));
}

// ---- Writer ----

TBlob2FileDataWriter::TBlob2FileDataWriter() = default;

TBlob2FileDataWriter::~TBlob2FileDataWriter() = default;

std::unique_ptr<TDataWriterProperties> TBlob2FileDataWriter::CreateProperties()
{
    return std::make_unique<TBlob2FileWriterProperties>();
}

void TBlob2FileDataWriter::CheckSettings()
{
    const std::string& fileTemplate = BlobProperties().FileNameTemplate;
    if (LeavesFolder(fileTemplate))
        throw EDataWriterError("The file name template '" + fileTemplate + "' leads outside the export folder.");
}

void TBlob2FileDataWriter::BeginWrite(TDataSet& dataSet)
{
    TCoreDataWriter::BeginWrite(dataSet);
    const TBlob2FileWriterProperties& props = BlobProperties();
    rowIndex_ = 0;
    fields_.clear();
    if (props.Fields().Count() > 0) {
        for (int i = 0; i < props.Fields().Count(); ++i)
            fields_.push_back(&dataSet.FieldByName(props.Fields().GetItem(i)->FieldName));
    } else {
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            if (dataSet.Fields(i).IsBlob()) fields_.push_back(&dataSet.Fields(i));
    }
    // Only the row number changes from row to row: without it in the
    // template every row would write over the files of the first.
    namesVaryByRow_ = props.FileNameTemplate.empty();
    for (size_t i = 0; i < props.FileNameTemplate.size() && !namesVaryByRow_; ++i)
        namesVaryByRow_ = MacroAt(props.FileNameTemplate, i, kRowMacro);
    // An object without a large object writes no file, no folder either; the
    // object's result says why it has none.
    if (fields_.empty())
        AddNote(GetLocalizedString("sBlobNoBlobColumn",
                                   "No column is a BLOB (a large object such as image, varbinary(max), text or "
                                   "ntext), so no file was written."));
    else if (!props.ExportDir.empty() && !DirectoryExists(props.ExportDir) && !ForceDirectories(props.ExportDir))
        throw EDataWriterError("Unable to create the folder '" + props.ExportDir + "'. " +
                               SysErrorMessage(GetLastError()));
    StageFilesInFolder(props.ExportDir);
}

std::string TBlob2FileDataWriter::BuildBlobFileName(std::string_view fieldName) const
{
    const auto& props = static_cast<const TBlob2FileWriterProperties&>(Properties());
    const std::string& fileTemplate = props.FileNameTemplate;
    // Values from the database are made safe as file names; one pass, so a
    // value holding a macro text is not expanded again.
    std::string name;
    for (size_t i = 0; i < fileTemplate.size();) {
        if (fileTemplate[i] == '{') {
            if (MacroAt(fileTemplate, i, kFieldMacro)) {
                name += ObjectNameToFileName(fieldName);
                i += kFieldMacro.size();
                continue;
            }
            if (MacroAt(fileTemplate, i, kTableMacro)) {
                name += ObjectNameToFileName(props.TableName);
                i += kTableMacro.size();
                continue;
            }
            if (MacroAt(fileTemplate, i, kRowMacro)) {
                AppendIntToStr(name, rowIndex_);
                i += kRowMacro.size();
                continue;
            }
        }
        name += fileTemplate[i++];
    }
    if (name.empty()) {
        name = ObjectNameToFileName(fieldName);
        AppendIntToStr(name, rowIndex_);
    }
    if (props.ExportDir.empty()) return name;
    std::string path = props.ExportDir;
    if (!IsPathDelimiter(path.back())) path += '/';
    return path + name;
}

void TBlob2FileDataWriter::WriteField(const TField& field, const std::string& fileName)
{
    const TBlob2FileWriterProperties& props = BlobProperties();
    if (props.SkipNullValues && field.IsNull()) {
        // A skipped value still replaces the file of an earlier run when asked.
        if (props.DropFiles && FileExists(fileName)) StageRemoval(fileName);
        return;
    }
    const std::string workPath = StageOutputFile(fileName, props.DropFiles);
    try {
        TQuickFileStream file(workPath, kFileBufferSize, fmCreate);
        if (field.IsBlob()) {
            const std::string_view value = field.IsNull() ? std::string_view() : field.BlobData();
            if (!(props.ExtractPicturesFromOleObjects && ExtractOlePicture(value, file))) WriteAll(file, value);
        } else if (!field.IsNull()) {
            WriteAll(file, field.AsString());
        }
        file.Close();
    } catch (Exception& e) {
        // The work file's place in the staging folder means nothing to the user.
        std::string message = e.Message();
        for (size_t at = message.find(workPath); at != std::string::npos; at = message.find(workPath, at))
            message.replace(at, workPath.size(), fileName);
        e.SetMessage(message);
        throw;
    }
}

void TBlob2FileDataWriter::WriteRecord(TDataSet& dataSet)
{
    if (!fields_.empty() && rowIndex_ > 0 && !namesVaryByRow_)
        throw EDataWriterError("The file name template '" + BlobProperties().FileNameTemplate +
                               "' gives every row the same file names; it needs {row_index}.");
    rowNames_.clear();
    for (const TField* field : fields_) {
        std::string fileName = BuildBlobFileName(field->FieldName());
        if (std::find(rowNames_.begin(), rowNames_.end(), fileName) != rowNames_.end())
            throw EDataWriterError("The file name template gives two fields the same file '" + fileName + "'.");
        WriteField(*field, fileName);
        rowNames_.push_back(std::move(fileName));
    }
    ++rowIndex_;
}

// ---- Access OLE objects ----

bool ExtractOlePicture(std::string_view source, TStream& target)
{
    const size_t length = source.size();
    if (length <= 20) return false;
    const auto byteAt = [&](size_t pos) { return static_cast<unsigned char>(source[pos]); };
    if ((byteAt(0) | (byteAt(1) << 8)) != 0x1C15) return false;
    const auto header = static_cast<int16_t>(byteAt(2) | (byteAt(3) << 8));
    if (header < 1) return false;
    // The window W: W[k] is the byte at header + k, k from 1.
    const size_t windowLength = std::min<size_t>(length - 20, 256);
    const size_t base = static_cast<size_t>(header);
    // A header that points past the value: not an OLE object after all.
    if (base + 1 + windowLength > length) return false;
    const auto w = [&](size_t k) { return byteAt(base + k); };
    const auto windowHas = [&](size_t k, std::string_view text) {
        return std::memcmp(source.data() + base + k, text.data(), text.size()) == 0;
    };

    if (windowLength >= 19 && windowHas(12, "PBrush")) {
        for (size_t j = 19; j + 1 <= windowLength; ++j) {
            if (w(j) != 'B' || w(j + 1) != 'M') continue;
            if (windowLength - j + 1 < 6) return false;
            const size_t start = base + j;
            const size_t size = std::min<size_t>(ReadUInt32(source, start + 2), length - start);
            WriteAll(target, size == 0 ? source : source.substr(start, size));
            return true;
        }
        return false;
    }
    if (windowLength >= 20 && windowHas(12, "Package")) {
        for (size_t j = 20; j + 1 <= windowLength; ++j) {
            if (w(j) != 0xFF || w(j + 1) != 0xD8) continue;
            if (windowLength - j + 1 < 4) return false;
            const std::string_view rest = source.substr(base + j);
            for (size_t i = rest.size() - 1; i >= 3; --i) {
                if (static_cast<unsigned char>(rest[i]) == 0xD9 && static_cast<unsigned char>(rest[i - 1]) == 0xFF) {
                    WriteAll(target, rest.substr(0, i + 1));
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

void RegisterBlob2FileDataWriter()
{
    RegisterDataWriter<TBlob2FileDataWriter, TBlob2FileWriterProperties>(TExportTypeCode::BlobFiles);
}
