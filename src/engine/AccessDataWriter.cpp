#include "engine/AccessDataWriter.h"

#include "engine/WriterSettingsExcel.h"

#include "platform/jet/JetDatabase.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>

namespace {

constexpr size_t kMaxAccessName = 64;

bool IsRefusedNameChar(unsigned char c)
{
    return c < 32 || c == '!' || c == '"' || c == '\'' || c == '.' || c == '[' || c == ']' || c == '`';
}

bool NameIsUsed(const std::string& name, const std::vector<std::string>& usedNames)
{
    for (const std::string& used : usedNames) {
        if (Utf8SameText(used, name)) return true;
    }
    return false;
}

TAccessValueKind ValueKindOf(TFieldType type)
{
    switch (type) {
    case ftBoolean: return TAccessValueKind::Boolean;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return TAccessValueKind::Integer;
    case ftFloat: return TAccessValueKind::Float;
    case ftCurrency: return TAccessValueKind::Currency;
    case ftBCD:
    case ftFMTBcd: return TAccessValueKind::Decimal;
    case ftDate:
    case ftTime:
    case ftDateTime: return TAccessValueKind::DateTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return TAccessValueKind::Bytes;
    default: return TAccessValueKind::Text;
    }
}

// A decimal whose precision and scale an Access decimal column holds gets
// one, and keeps every digit; any other (precision unknown or past 28) is a
// double.
bool FitsAccessDecimal(const TField& field)
{
    const int precision = field.Precision();
    const int scale = field.Size();
    return precision >= 1 && precision <= jet::kMaxDecimalPrecision && scale >= 0 && scale <= precision;
}

[[noreturn]] void RaiseCreateTable(const std::string& tableName, const std::string& reason)
{
    throw EDataWriterError(FormatLocalizedString(
        "sUnableCreateAccessTable", "Unable to create the access table '%s'.\r\n%s", {tableName, reason}));
}

}  // namespace

// ---- Settings ----

TAccessWriterProperties::TAccessWriterProperties()
{
    Implements<IFileWritable>(&fileProp_);
}

void TAccessWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* other = dynamic_cast<const TAccessWriterProperties*>(&source)) {
        DropTable = other->DropTable;
        TableName = other->TableName;
    }
    TDataWriterProperties::Assign(source);
}

void TAccessWriterProperties::TakeObjectValues(const TExportObjectContext& context)
{
    TableName = context.Object.DestTableName;
    DropTable = context.Object.DropExistingDestTable;
}

// ---- Column names and types ----

std::string MakeAccessColumnName(std::string_view text, const std::vector<std::string>& usedNames,
                                 std::string_view defaultName)
{
    std::string name;
    name.reserve(text.size());
    for (char c : text) {
        if (!IsRefusedNameChar(static_cast<unsigned char>(c))) name += c;
    }
    name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
    if (name.empty()) name = std::string(defaultName) + std::to_string(usedNames.size() + 1);
    if (Utf8Length(name) > kMaxAccessName) name = Utf8Left(name, kMaxAccessName);

    std::string result = name;
    for (int n = 1; NameIsUsed(result, usedNames); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        const size_t room = kMaxAccessName - suffix.size();
        result = (Utf8Length(name) > room ? Utf8Left(name, room) : name) + suffix;
    }
    return result;
}

std::string AccessColumnType(const TField& field)
{
    const int size = field.Size();
    switch (field.DataType()) {
    case ftString:
    case ftWideString:
        return size < 256 ? "varchar(" + std::to_string(size) + ")" : "memo";
    case ftFixedChar:
    case ftFixedWideChar:
        return size < 256 ? "char(" + std::to_string(size) + ")" : "memo";
    case ftSmallint: return "smallint";
    case ftInteger:
    case ftWord: return "integer";
    case ftBoolean: return "logical";
    case ftFloat: return "double";
    case ftCurrency: return "currency";
    case ftBCD:
    case ftFMTBcd:
        return FitsAccessDecimal(field)
                   ? "decimal(" + std::to_string(field.Precision()) + "," + std::to_string(field.Size()) + ")"
                   : "double";
    case ftDate:
    case ftTime:
    case ftDateTime: return "datetime";
    case ftBytes:
    case ftVarBytes:
        return size < 256 ? "binary(" + std::to_string(size) + ")" : "image";
    case ftAutoInc: return "autoincrement";
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return "image";
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo: return "memo";
    // Access's "long" is 32-bit; decimal(19,0) holds every 64-bit integer.
    case ftLargeint: return "decimal(19,0)";
    case ftGuid: return "char(38)";
    default:
        throw EDataWriterError(FormatLocalizedString("sUnableConvertFieldToAccess",
                                                     "Unable to convert the field '%s' to Access!",
                                                     {field.FieldName()}));
    }
}

// ---- Writer ----

TAccessDataWriter::TAccessDataWriter() : invariant_(TFormatSettings::Invariant())
{
    Implements<IMultiObjectWritable>(static_cast<IMultiObjectWritable*>(this));
}

TAccessDataWriter::~TAccessDataWriter() = default;

std::unique_ptr<TDataWriterProperties> TAccessDataWriter::CreateProperties()
{
    return std::make_unique<TAccessWriterProperties>();
}

void TAccessDataWriter::BuildStatements(TDataSet& dataSet)
{
    const std::string& tableName = AccessProperties().TableName;
    // The name goes between brackets unchanged, so a "]" would end it early.
    if (tableName.find(']') != std::string::npos)
        RaiseCreateTable(tableName, "The name holds the character ']', which Access does not allow in names.");

    std::vector<std::string> used;
    std::string definitions;
    std::string columns;
    std::string values;
    kinds_.clear();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        std::string source = field.DisplayLabel();
        if (source.empty()) source = field.FieldName();
        if (source.empty()) source = "column" + std::to_string(i);
        std::string name = MakeAccessColumnName(source, used, "column");
        const std::string type = AccessColumnType(field);
        if (i > 0) {
            definitions += ", \r\n";
            columns += ", ";
            values += ", ";
        }
        definitions += "[" + name + "] " + type;
        columns += "[" + name + "]";
        values += ":param" + std::to_string(i);
        used.push_back(std::move(name));
        kinds_.push_back(ValueKindOf(field.DataType()));
    }
    createSQL_ = "create table [" + tableName + "](\r\n" + definitions + ")";
    insertSQL_ = "insert into [" + tableName + "](" + columns + ") values (" + values + ")";
    try {
        statement_ = jet::ParseCreateTable(createSQL_);
    } catch (const std::exception& e) {
        RaiseCreateTable(tableName, e.what());
    }
}

void TAccessDataWriter::OpenDatabase(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    // The work file of a new database is empty until its first table. A
    // database written in place is the file found when its name was
    // checked, or a new one when there was none.
    const bool newWorkFile = newDatabase_ && FileExists(fileName) && FileSize(fileName) == 0;
    const bool exists = WritesFileInPlace() ? InPlaceFile().has_value() : FileExists(fileName);
    if (!exists || newWorkFile) {
        try {
            database_ = newWorkFile ? jet::TJetDatabase::CreateInWorkFile(fileName) : jet::TJetDatabase::Create(fileName);
        } catch (const std::exception& e) {
            throw EDataWriterError(FormatLocalizedString("sUnableCreateAccessDatabase",
                                                         "Unable to create the access database '%s'.\r\n%s",
                                                         {CurrentFileName(), std::string(e.what())}));
        }
        return;
    }
    try {
        database_ = jet::TJetDatabase::Open(fileName, WritesFileInPlace() ? &*InPlaceFile() : nullptr);
    } catch (const std::exception& e) {
        throw EDataWriterError(FormatLocalizedString("sUnableOpenAccessDatabase",
                                                     "Unable to open the access database '%s'.\r\n%s",
                                                     {CurrentFileName(), std::string(e.what())}));
    }
}

void TAccessDataWriter::BeginWrite(TDataSet& dataSet)
{
    TCoreDataWriter::BeginWrite(dataSet);
    rounded_.Clear();
    TAccessWriterProperties& props = AccessProperties();
    const std::string& tableName = props.TableName;
    // Everything that can be refused without the file is refused before the
    // file is touched, so a field Access cannot take never costs the old table.
    BuildStatements(dataSet);
    OpenDatabase(databasePath_.empty() ? props.FileProp().GetFileName() : databasePath_);

    // With drop-table the old table goes only when the new one commits: a
    // row refused partway, or a stopped export, leaves it as it was.
    const bool replaces = props.DropTable && database_->HasTable(tableName);
    if (replaces) {
        try {
            database_->CheckCanDrop(tableName);
        } catch (const std::exception& e) {
            throw EDataWriterError(FormatLocalizedString("sUnableDropAccessTable",
                                                         "Unable to drop the existing access table '%s'.\r\n%s",
                                                         {tableName, std::string(e.what())}));
        }
    }
    try {
        inserter_ = database_->CreateTable(statement_.TableName, statement_.Columns, replaces);
    } catch (const std::exception& e) {
        RaiseCreateTable(tableName, e.what());
    }
}

void TAccessDataWriter::SetValue(int index, const TField& field)
{
    jet::TJetInserter& ins = *inserter_;
    if (field.IsNull()) {
        ins.SetNull(index);
        return;
    }
    const TDbValue& value = field.Value();
    switch (kinds_[index]) {
    case TAccessValueKind::Text:
        if (value.Kind() == TDbValueKind::String || value.Kind() == TDbValueKind::Bytes)
            ins.SetText(index, value.RawText());
        else
            ins.SetText(index, field.AsString());
        return;
    case TAccessValueKind::Bytes: ins.SetBytes(index, field.BlobData()); return;
    case TAccessValueKind::Boolean: ins.SetBoolean(index, field.AsBoolean()); return;
    case TAccessValueKind::Integer: ins.SetInteger(index, field.AsLargeInt()); return;
    case TAccessValueKind::Float: ins.SetFloat(index, field.AsShownFloat()); return;
    case TAccessValueKind::Currency: ins.SetCurrency(index, field.AsCurrency()); return;
    case TAccessValueKind::Decimal: SetDecimal(index, field); return;
    case TAccessValueKind::DateTime: ins.SetDateTime(index, field.AsDateTime()); return;
    }
}

void TAccessDataWriter::SetDecimal(int index, const TField& field)
{
    jet::TJetInserter& ins = *inserter_;
    const TDbValue& value = field.Value();
    const bool decimalColumn = ins.Column(index).Type == jet::TJetColumnType::Decimal;
    // A value with more digits than its column holds is written as the
    // nearest value the column holds and said in the object's result.
    bool exact = true;
    if (value.Kind() == TDbValueKind::Float) {
        if (decimalColumn)
            exact = ins.SetDecimal(index, value.AsShownFloat());
        else
            ins.SetFloat(index, value.AsShownFloat());
    } else {
        // Through the exact text, so the column gets the nearest value of
        // its type rather than a double rounded twice.
        text_.clear();
        if (value.Kind() == TDbValueKind::Bcd)
            AppendBcdText(text_, value.RawBcd(), invariant_);
        else
            text_ = value.Kind() == TDbValueKind::String ? value.RawText() : field.AsString();
        if (decimalColumn) {
            exact = ins.SetDecimal(index, text_);
        } else {
            ins.SetText(index, text_);
            exact = CellNumberKeepsDigits(value);
        }
    }
    if (!exact) rounded_.Add(field, 1);
}

void TAccessDataWriter::WriteRecord(TDataSet& dataSet)
{
    const int count = dataSet.FieldCount();
    try {
        for (int i = 0; i < count; ++i) SetValue(i, dataSet.Fields(i));
        inserter_->Post();
    } catch (Exception& e) {
        // Which row: the table may be large and the message names only the column.
        e.SetMessage(e.Message() + " (row " + std::to_string(RecordCount() + 1) + ")");
        throw;
    }
}

void TAccessDataWriter::Commit()
{
    if (inserter_) inserter_->Commit();
    if (const int64_t total = rounded_.Total()) {
        AddNote(FormatLocalizedString(
            "sAccessRoundedNumbers",
            "%d value(s) with more digits than their Access column holds were written as the nearest number it "
            "holds: %s.",
            {total, rounded_.Columns()}));
    }
}

void TAccessDataWriter::BeginObjects()
{
    TAccessFileWritableImplClass& file = AccessProperties().FileProp();
    const std::string& name = file.GetFileName();
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    newDatabase_ = file.GetDropFileIsExist() || !FileExists(name);
    if (!newDatabase_) return;
    try {
        StageOutputFile(name, file.GetDropFileIsExist(), true);
    } catch (const std::exception& e) {
        throw EDataWriterError(FormatLocalizedString("sUnableCreateAccessDatabase",
                                                     "Unable to create the access database '%s'.\r\n%s",
                                                     {name, std::string(e.what())}));
    }
}

void TAccessDataWriter::EndObjects()
{
    if (!newDatabase_) return;
    newDatabase_ = false;
    CommitSharedFiles(true);
}

void TAccessDataWriter::EndWrite()
{
    TCoreDataWriter::EndWrite();
    // An inserter that did not commit is abandoned: its table never joins
    // the database and the file returns to its former state.
    inserter_.reset();
    database_.reset();
}

void RegisterAccessDataWriter()
{
    RegisterDataWriter<TAccessDataWriter, TAccessWriterProperties>(TExportTypeCode::MDB);
}
