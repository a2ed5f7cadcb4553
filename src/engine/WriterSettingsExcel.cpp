#include "engine/WriterSettingsExcel.h"

#include "platform/sys/Utf8.h"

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

const char* const ExcelNumberFormats[36] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "($#,##0_);($#,##0)",
    "($#,##0_);[Red]($#,##0)",
    "($#,##0.00_);($#,##0.00)",
    "($#,##0.00_);[Red]($#,##0.00)",
    "0%",
    "0.00%",
    "0.00E+00",
    "# ?/?",
    "# ?\?/??",
    "m/d/yy",
    "d-mmm-yy",
    "d-mmm",
    "mmm-yy",
    "h:mm AM/PM",
    "h:mm:ss AM/PM",
    "h:mm",
    "h:mm:ss",
    "m/d/yy h:mm",
    "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
    "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
    "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)",
    "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",
    "#,##0.00",
    "(#,##0_);(#,##0)",
    "(#,##0_);[Red](#,##0)",
    "(#,##0.00_);(#,##0.00)",
    "(#,##0.00_);[Red](#,##0.00)",
    "mm:ss",
    "[h]:mm:ss",
    "mm:ss.0",
    "##0.0E+0",
    "@",
};

bool IsExcelIntegerFormatIndex(uint8_t index) { return index >= 1 && index <= 3; }
bool IsExcelFloatFormatIndex(uint8_t index) { return (index >= 1 && index <= 3) || index == 10 || index == 34; }
bool IsExcelDateFormatIndex(uint8_t index) { return (index >= 13 && index <= 16) || index == 21; }
bool IsExcelDateTimeFormatIndex(uint8_t index) { return IsExcelDateFormatIndex(index); }
bool IsExcelTimeFormatIndex(uint8_t index) { return (index >= 17 && index <= 20) || (index >= 31 && index <= 33); }
bool IsExcelCurrencyFormatIndex(uint8_t index) { return (index >= 4 && index <= 7) || (index >= 22 && index <= 30); }

std::string GetDefaultExcelIntegerFormat() { return ExcelNumberFormats[1]; }
std::string GetDefaultExcelFloatFormat() { return ExcelNumberFormats[0]; }
std::string GetDefaultExcelDateFormat() { return ExcelNumberFormats[0]; }
std::string GetDefaultExcelDateTimeFormat() { return ExcelNumberFormats[0]; }
std::string GetDefaultExcelTimeFormat() { return ExcelNumberFormats[0]; }
std::string GetDefaultExcelCurrencyFormat() { return ExcelNumberFormats[24]; }

std::u16string ExcelSheetName(std::string_view objectName)
{
    std::u16string name = Utf8ToUtf16(objectName);
    for (char16_t& c : name)
        if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']' || c < 0x20)
            c = u'_';
    if (!name.empty() && name.front() == u'\'') name.front() = u'_';
    if (!name.empty() && name.back() == u'\'') name.back() = u'_';
    constexpr size_t kMax = 31;
    if (name.size() <= kMax) return name;
    // FNV-1a over the whole original name keeps long names apart.
    uint32_t hash = 2166136261u;
    for (unsigned char c : objectName) hash = (hash ^ c) * 16777619u;
    size_t keep = 26;
    // Never cut a surrogate pair in two.
    if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) --keep;
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string result = name.substr(0, keep) + u'~';
    for (int shift = 12; shift >= 0; shift -= 4) result += kHex[(hash >> shift) & 0xF];
    return result;
}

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
        SheetName = s->SheetName;
        ReplaceSheet = s->ReplaceSheet;
    }
    TDataWriterProperties::Assign(source);
}

void TExcelWriterProperties::TakeObjectValues(const TExportObjectContext& context)
{
    SheetName = ExcelSheetName(context.Object.DestTableName);
    ReplaceSheet = context.Object.DropExistingDestTable;
}
