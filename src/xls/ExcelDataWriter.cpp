#include "xls/ExcelDataWriter.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/sys/QuickFileStream.h"
#include "platform/sys/Utf8.h"
#include "xls/XLSError.h"

#include <cmath>

using namespace xls;

namespace {

constexpr int64_t kSheetRows = 65536;
constexpr int kCellsInMemory = 4096;

void ApplyFont(TCustomXLSItem& item, const TExcelFont& font)
{
    item.SetFontName(Utf8ToUtf16(font.FontName));
    item.SetFontSize(int16_t(font.FontSize));
    item.SetFontBold(font.FontStyle.Contains(fsBold));
    item.SetFontItalic(font.FontStyle.Contains(fsItalic));
    item.SetFontStrikeOut(font.FontStyle.Contains(fsStrikeOut));
}

}  // namespace

uint8_t XLSHorizontalAlignment(TAlignment alignment)
{
    switch (alignment) {
    case taLeftJustify:
        return 1;
    case taRightJustify:
        return 3;
    default:
        return 2;
    }
}

TExcelDataWriter::TExcelDataWriter() = default;
TExcelDataWriter::~TExcelDataWriter() = default;

std::unique_ptr<TDataWriterProperties> TExcelDataWriter::CreateProperties()
{
    return std::make_unique<TExcelWriterProperties>();
}

TExcelWriterProperties& TExcelDataWriter::ExcelProperties()
{
    return static_cast<TExcelWriterProperties&>(Properties());
}

int TExcelDataWriter::FindOrAddFormat(const std::string& text)
{
    if (text.empty()) return 0;
    TFormatStrings& formats = file_->Workbook().Formats();
    for (int i = 0; i < formats.GetCount(); ++i)
        if (formats.GetItem(i).Text == text) return i;
    return formats.Add(text);
}

void TExcelDataWriter::OpenFile(const std::string& fileName, TDataSet& dataSet)
{
    TExcelWriterProperties& props = ExcelProperties();
    file_ = std::make_unique<TXLSFile>();
    const std::string sheetName = Utf16ToUtf8(props.SheetName);
    // The framework knows whether the file it names existed; the path given
    // here is then a work file holding a copy of it, which is read whole,
    // given the sheet and written back when the object ends. The original
    // keeps its bytes until the framework names the finished work file.
    if (FileExisted()) {
        file_->OpenFile(fileName);
        TSheets& sheets = file_->Workbook().Sheets();
        if (TSheet* existing = file_->Workbook().SheetByName(sheetName)) {
            if (!props.ReplaceSheet) throw Exception(Format("Sheet '%s' already exists!", {sheetName}));
            sheets.Delete(existing->Index);
        }
        if (dataSet.FieldCount() > 256) throw EXLSError(xlsErrInvalidRowOrColumn);
        sheets.Add(sheetName);
        sheet_ = file_->Workbook().SheetByName(sheetName);
        savePath_ = fileName;
    } else {
        sheet_ = &file_->Workbook().Sheets().GetItem(0);
        // The name and the field count are checked before the file is made, so
        // a refused object leaves no file.
        sheet_->SetName(sheetName);
        if (dataSet.FieldCount() > 256) throw EXLSError(xlsErrInvalidRowOrColumn);
        stream_ = std::make_unique<TQuickFileStream>(fileName, 1 << 16, fmCreate);
        newPath_ = fileName;
    }

    row_ = 0;
    columnsReady_ = false;
    const int fields = dataSet.FieldCount();
    const auto* caption = Supports<ICaptionWritable>(&props);
    if (caption && caption->GetWriteCaptions()) {
        for (int i = 0; i < fields; ++i) {
            const TField& field = dataSet.Fields(i);
            TCell& cell = sheet_->Cells().GetItem(0, i);
            cell.SetValue(TCellValue::Wide(field.DisplayName()));
            cell.SetHAlign(XLSHorizontalAlignment(field.Alignment()));
            ApplyFont(cell, props.CaptionFont());
            sheet_->Columns().GetItem(uint16_t(i)).SetWidth(field.DisplayWidth());
        }
        row_ = 1;
    }

    const TExcelDataFormats& texts = props.ExcelFormats();
    columns_.assign(size_t(fields), {});
    for (int i = 0; i < fields; ++i) {
        const TField& field = dataSet.Fields(i);
        TColumn& column = sheet_->Columns().GetItem(uint16_t(i));
        column.SetHAlign(XLSHorizontalAlignment(field.Alignment()));
        column.SetWidth(field.DisplayWidth());
        std::string text;
        switch (field.DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            text = texts.IntegerFormat;
            break;
        case ftFloat:
            text = texts.FloatFormat;
            break;
        case ftCurrency:
        case ftBCD:
            text = texts.CurrencyFormat;
            break;
        case ftDate:
            text = texts.DateFormat;
            break;
        case ftTime:
            text = texts.TimeFormat;
            break;
        case ftDateTime:
            text = texts.DateTimeFormat;
            break;
        default:
            break;
        }
        columns_[size_t(i)].NumberFormat = FindOrAddFormat(text);
        columns_[size_t(i)].TimeUnit = ExcelShownTimeUnit(text);
    }
}

// The data font and a column's number format give every data cell of the
// column one cell format. It is worked out once, on a stand-alone cell, by
// the same setters a cell would run, so the tables and the file are the
// same as with the setters on every cell.
void TExcelDataWriter::PrepareColumnFormats()
{
    const TExcelFont& font = ExcelProperties().Font();
    const uint16_t row = uint16_t(row_ & 0xFFFF);
    for (size_t i = 0; i < columns_.size(); ++i) {
        std::unique_ptr<TCell> probe = sheet_->Cells().Probe(row, uint16_t(i));
        const int inherited = probe->CellFormatIndex();
        ApplyFont(*probe, font);
        probe->SetFormatIndex(columns_[i].NumberFormat);
        columns_[i].CellFormat = probe->CellFormatIndex();
        columns_[i].Changes = columns_[i].CellFormat != inherited;
    }
    columnsReady_ = true;
}

void TExcelDataWriter::WriteRecord(TDataSet& dataSet)
{
    if (row_ >= kSheetRows)
        throw EDataWriterError(Format("The sheet '%s' is full: an Excel 97-2003 sheet holds at most %d rows. Split "
                                      "the export into several files with fewer records per file.",
                                      {sheet_->Name(), int(kSheetRows)}));
    if (!columnsReady_) PrepareColumnFormats();
    const uint16_t row = uint16_t(row_);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const TField& field = dataSet.Fields(int(i));
        TCell& cell = sheet_->Cells().GetItem(row, int(i));
        if (columns_[i].Changes) cell.SetCellFormatIndex(columns_[i].CellFormat);
        if (field.IsNull()) continue;
        try {
            PutValue(cell, field, columns_[i]);
        } catch (const EXLSError& e) {
            if (e.Code() != xlsErrInvalidCellValue) throw;
            ++(value_.IsText() ? refusedTexts_ : refusedValues_);
            cell.SetValue(TCellValue::String("ERROR"));
        }
    }
    ++row_;
    // A new workbook's rows leave memory as they come, a few thousand cells
    // at a time.
    if (stream_ && sheet_->Cells().GetCount() >= kCellsInMemory) file_->WriteOutCells(newPath_);
}

void TExcelDataWriter::PutValue(TCell& cell, const TField& field, const TColumnFormat& column)
{
    const int numberFormat = column.NumberFormat;
    const TDbValue& v = field.Value();
    // A sql_variant's date is a date as a column of its type would be.
    const TFieldType type = field.ValueType();
    const bool isDateField = type == ftDate || type == ftTime || type == ftDateTime;
    if (isDateField && v.Kind() == TDbValueKind::DateTime) {
        const TDateTime when = v.RawDateTime();
        // A date Excel has no serial for stays readable as text.
        const bool asDate = numberFormat != 0 && ExcelHoldsDate(when, type == ftTime);
        if (asDate) {
            value_.Kind = TCellValueKind::Date;
            value_.Float = CutDateTime(when, column.TimeUnit);
        } else {
            value_.Kind = TCellValueKind::String;
            value_.Text.clear();
            AppendExcelDateText(value_.Text, when,
                                type == ftDate   ? TExcelDateParts::Date
                                : type == ftTime ? TExcelDateParts::Time
                                                 : TExcelDateParts::DateTime,
                                column.TimeUnit, FormatSettings());
        }
        cell.SetValue(value_);
        return;
    }
    if (!CellNumberKeepsDigits(v)) CountRoundedValues(field, 1);
    switch (v.Kind()) {
    case TDbValueKind::Boolean:
        value_.Kind = TCellValueKind::Boolean;
        value_.Int = v.RawBoolean() ? 1 : 0;
        break;
    case TDbValueKind::Integer:
        value_.Kind = TCellValueKind::Int64;
        value_.Int = v.RawInteger();
        break;
    case TDbValueKind::Float:
        value_.Kind = TCellValueKind::Double;
        value_.Float = v.AsShownFloat();
        break;
    case TDbValueKind::Currency:
        value_.Kind = TCellValueKind::Currency;
        value_.Int = v.RawCurrency();
        break;
    case TDbValueKind::Bcd:
        value_.Kind = TCellValueKind::Double;
        value_.Float = v.AsFloat();
        break;
    case TDbValueKind::DateTime:
        value_.Kind = TCellValueKind::Date;
        value_.Float = v.RawDateTime();
        break;
    case TDbValueKind::String:
        value_.Kind = type == ftWideString || type == ftWideMemo || type == ftFixedWideChar ? TCellValueKind::WideString
                                                                                             : TCellValueKind::String;
        value_.Text = v.RawText();
        break;
    default:
        // Byte arrays and anything else a cell cannot hold.
        value_.Kind = TCellValueKind::Other;
        break;
    }
    cell.SetValue(value_);
}

void TExcelDataWriter::BeginWrite(TDataSet& dataSet)
{
    TCoreDataWriter::BeginWrite(dataSet);
    refusedValues_ = 0;
    refusedTexts_ = 0;
}

void TExcelDataWriter::Commit()
{
    if (refusedValues_ + refusedTexts_ == 0) return;
    std::string why;
    if (refusedValues_ > 0)
        why = FormatLocalizedString("sXlsRefusedValues", "%d binary value(s), which a cell cannot hold", {refusedValues_});
    if (refusedTexts_ > 0)
        why += (why.empty() ? "" : GetLocalizedString("sAnd", " and ")) +
               FormatLocalizedString("sXlsRefusedTexts", "%d text(s) of more than 65535 characters", {refusedTexts_});
    AddNote(FormatLocalizedString("sXlsErrorCells", "%d cell(s) were written as \"ERROR\": %s.",
                                  {refusedValues_ + refusedTexts_, why}));
}

void TExcelDataWriter::CloseFile()
{
    struct TReset {
        TExcelDataWriter& w;
        ~TReset()
        {
            w.file_.reset();
            w.stream_.reset();
            w.savePath_.clear();
            w.newPath_.clear();
            w.sheet_ = nullptr;
            w.columns_.clear();
            w.columnsReady_ = false;
        }
    } reset{*this};
    if (!file_) return;
    if (!savePath_.empty()) {
        file_->SaveAs(savePath_);
        return;
    }
    if (!stream_) return;
    // Written straight into the file, never whole in memory.
    stream_->Close();
    file_->SaveAs(newPath_);
}

void RegisterExcelDataWriters()
{
    RegisterDataWriter<TExcelDataWriter, TExcelWriterProperties>(TExportTypeCode::XLS);
}
