#pragma once
// Settings of the Excel (BIFF8) writer: data only, the writer comes with the
// workbook library.

#include <string>

#include "engine/CoreDataWriter.h"
#include "engine/Graphics.h"

// Published: FontName ("MS Sans Serif"), FontSize (10), FontStyle (empty).
class TExcelFont : public TPersistent {
public:
    std::string FontName = "MS Sans Serif";
    int32_t FontSize = 10;
    TFontStyles FontStyle;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

// Excel number-format codes by value kind, in stored order; created empty.
class TExcelDataFormats : public TPersistent {
public:
    std::string DateTimeFormat;
    std::string DateFormat;
    std::string TimeFormat;
    std::string IntegerFormat;
    std::string FloatFormat;
    std::string CurrencyFormat;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

std::string GetDefaultExcelIntegerFormat();
std::string GetDefaultExcelFloatFormat();
std::string GetDefaultExcelDateFormat();
std::string GetDefaultExcelDateTimeFormat();
std::string GetDefaultExcelTimeFormat();
std::string GetDefaultExcelCurrencyFormat();

// An existing workbook gets a new sheet instead of being refused.
class TExcelFileWritableImplClass : public TFileWritableImplClass {
public:
    bool CanAppendToExistingFile() const override { return true; }
};

// Export type 3. Published: ExcelFormats, CaptionProp, Font, CaptionFont (no
// DataFormats). The destination sheet and whether to replace it are set per
// object and never stored. Answers IFileWritable, IMultipleFileWritable and
// ICaptionWritable.
class TExcelWriterProperties : public TDataWriterProperties {
public:
    // A sheet per object, named by the object.
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject, .DestTableName = true,
                                              .SplitFiles = true, .DataFormats = false};
    void TakeObjectValues(const TExportObjectContext& context) override;

    TExcelWriterProperties();

    TExcelDataFormats& ExcelFormats() { return excelFormats_; }
    TCaptionWritableImplClass& CaptionProp() { return captionProp_; }
    TExcelFont& Font() { return font_; }
    TExcelFont& CaptionFont() { return captionFont_; }
    std::string DestSheetName;
    bool ReplaceExistingSheet = false;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

private:
    TExcelDataFormats excelFormats_;
    TCaptionWritableImplClass captionProp_;
    TExcelFont font_;
    TExcelFont captionFont_;
    TExcelFileWritableImplClass fileProp_;
    TMultipleFileWritableImplClass splitProp_;
};
