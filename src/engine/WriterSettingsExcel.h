#pragma once
// Settings of the Excel (BIFF8) writer: data only, the writer comes with the
// workbook library.

#include <string>
#include <string_view>

#include "engine/CoreDataWriter.h"
#include "engine/Graphics.h"
#include "platform/sys/FormatSettings.h"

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

// The number-format texts the Excel options offer, by index 0..35.
extern const char* const ExcelNumberFormats[36];
// Which entries suit a value kind (entry 0, "General", suits every kind).
bool IsExcelIntegerFormatIndex(uint8_t index);
bool IsExcelFloatFormatIndex(uint8_t index);
bool IsExcelDateFormatIndex(uint8_t index);
bool IsExcelDateTimeFormatIndex(uint8_t index);
bool IsExcelTimeFormatIndex(uint8_t index);
bool IsExcelCurrencyFormatIndex(uint8_t index);

std::string GetDefaultExcelIntegerFormat();
std::string GetDefaultExcelFloatFormat();
std::string GetDefaultExcelDateFormat();
std::string GetDefaultExcelDateTimeFormat();
std::string GetDefaultExcelTimeFormat();
std::string GetDefaultExcelCurrencyFormat();

// The sheet name Excel opens for a name taken from a database object: at
// most 31 characters, none of : \\ / ? * [ ], no apostrophe at either end.
// Refused characters become "_"; a longer name keeps its first 26
// characters, "~" and four hexadecimal digits of a hash of the whole name,
// so that two names never give one sheet and a name always gives the same
// one. An empty name stays empty (the workbook refuses it).
std::u16string ExcelSheetName(std::string_view objectName);

// Dates in Excel's 1900 date system, as both Excel writers store them: a
// date column holds the days from 1 January 1900 (serial 1) to 31 December
// 9999, a time column a time of day alone (below 1). Anything else has no
// serial there and is written as text.
bool ExcelHoldsDate(double value, bool timeOnly);
// Which parts of a date-time a column holds.
enum class TExcelDateParts { Date, Time, DateTime };
// The text both Excel writers give a date they do not write as a number
// (one with no serial): every part of the value down to the second, whatever
// the column's number format shows, in the settings' short date (a four-digit
// year) and long time (with seconds); below a second what the format shows
// (`shownMilliseconds`, ExcelShownTimeUnit), cut as a cell is (CutDateTime).
// A date-time at midnight leaves its time out.
void AppendExcelDateText(std::string& out, double value, TExcelDateParts parts, int64_t shownMilliseconds,
                         const TFormatSettings& fs);
// The serial of such a value: the value itself from 1 March 1900, one less
// before (Excel counts a 29 February 1900 that never was), a time of day
// alone as it is.
double ExcelDateSerial(double value);

// The finest part of a time of day an Excel number-format code shows, in
// milliseconds: 1, 10 or 100 for thousandths, hundredths or tenths of a
// second ("ss.000"), 1000 for seconds, 60000 for minutes, 3600000 for hours
// and a whole day (86400000) for a code that shows no time of day. The
// first section of the code counts.
int64_t ExcelShownTimeUnit(std::string_view code);
// A date-time of a sheet (0 or later) as a cell whose format shows down to
// `shownMilliseconds` (ExcelShownTimeUnit) holds it. Every part down to the
// second stays whatever the format shows, so a format that hides the time
// or the seconds hides them only and another format brings them back. Below
// a second the value is cut, never rounded, to the finest unit the format
// shows: a spreadsheet rounds a cell to what its format shows, and
// 23:59:59.997 under "hh:mm:ss" shows as 23:59:59, not as the next day's
// 00:00:00, the text every other type writes.
double CutDateTime(double value, int64_t shownMilliseconds);

// Whether a number cell, a double (and so an Access double column), keeps
// every digit of the value: the shortest text of the nearest double is the
// value itself. A double's 15 to 17 digits hold decimal(18,4)
// 99999999999999.9999 as 100000000000000,
// money 922337203685477.5807 as 922337203685477.6 and a bigint past 2^53 as
// another integer; integers up to 2^53, floats and decimals of 15 digits or
// fewer are kept. Values of other kinds answer true.
bool CellNumberKeepsDigits(const TDbValue& value);
// The nearest double of a decimal or currency value, as its shortest text.
void AppendCellNumber(std::string& out, const TDbValue& value);

// The Excel number-format code that shows a date and time as the program's
// FormatDateTime pattern does: "nn" becomes minutes, "zzz" thousandths of a
// second, "ampm" AM/PM, "c", "t", "ddddd" their patterns from `fs`, "/" and
// ":" the separators of `fs`, and every other character a literal. An empty
// pattern is "c".
std::string ExcelDateTimeFormatCode(std::string_view pattern, const TFormatSettings& fs);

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
    TExcelFileWritableImplClass& FileProp() { return fileProp_; }
    TMultipleFileWritableImplClass& MultipleFileProp() { return splitProp_; }
    // Set per object from its destination name (see ExcelSheetName) and
    // its drop-existing flag.
    std::u16string SheetName;
    bool ReplaceSheet = false;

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
