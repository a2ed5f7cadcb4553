#include "engine/WriterSettingsExcel.h"

void TExcelFont::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.String("FontName", FontName);
    p.Integer("FontSize", FontSize);
    p.Set("FontStyle", FontStyle, FontStyleNames);
}

void TExcelFont::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TExcelFont*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    FontName = s->FontName;
    FontSize = s->FontSize;
    FontStyle = s->FontStyle;
}

void TExcelDataFormats::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.String("DateTimeFormat", DateTimeFormat);
    p.String("DateFormat", DateFormat);
    p.String("TimeFormat", TimeFormat);
    p.String("IntegerFormat", IntegerFormat);
    p.String("FloatFormat", FloatFormat);
    p.String("CurrencyFormat", CurrencyFormat);
}

void TExcelDataFormats::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TExcelDataFormats*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    DateTimeFormat = s->DateTimeFormat;
    DateFormat = s->DateFormat;
    TimeFormat = s->TimeFormat;
    IntegerFormat = s->IntegerFormat;
    FloatFormat = s->FloatFormat;
    CurrencyFormat = s->CurrencyFormat;
}

std::string GetDefaultExcelIntegerFormat() { return "0"; }
std::string GetDefaultExcelFloatFormat() { return "General"; }
std::string GetDefaultExcelDateFormat() { return "General"; }
std::string GetDefaultExcelDateTimeFormat() { return "General"; }
std::string GetDefaultExcelTimeFormat() { return "General"; }
std::string GetDefaultExcelCurrencyFormat() { return "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"; }

TExcelWriterProperties::TExcelWriterProperties()
{
    Implements<IFileWritable>(&fileProp_);
    Implements<IMultipleFileWritable>(&splitProp_);
    Implements<ICaptionWritable>(&captionProp_);
}

void TExcelWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Object("ExcelFormats", &excelFormats_);
    p.Object("CaptionProp", &captionProp_);
    p.Object("Font", &font_);
    p.Object("CaptionFont", &captionFont_);
}

void TExcelWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* s = dynamic_cast<const TExcelWriterProperties*>(&source)) {
        excelFormats_.Assign(s->excelFormats_);
        font_.Assign(s->font_);
        captionFont_.Assign(s->captionFont_);
        DestSheetName = s->DestSheetName;
        ReplaceExistingSheet = s->ReplaceExistingSheet;
    }
    TDataWriterProperties::Assign(source);
}

void TExcelWriterProperties::TakeObjectValues(const TExportObjectContext& context)
{
    DestSheetName = context.Object.DestTableName;
    ReplaceExistingSheet = context.Object.DropExistingDestTable;
}
