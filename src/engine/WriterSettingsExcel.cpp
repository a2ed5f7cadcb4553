#include "engine/WriterSettingsExcel.h"

#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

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

bool ExcelHoldsDate(double value, bool timeOnly)
{
    if (timeOnly) return value >= 0 && value < 1;
    // 2 is 1 January 1900; 2958466 is 1 January 10000.
    return value >= 2 && value < 2958466;
}

namespace {

// Where the seconds of a FormatDateTime pattern end, outside its quoted
// literals; npos when it shows none.
size_t SecondsEnd(std::string_view pattern)
{
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '"' || c == '\'') {
            i = pattern.find(c, i + 1);
            if (i == std::string_view::npos) return i;
        } else if (c == 's' || c == 'S') {
            while (i < pattern.size() && (pattern[i] == 's' || pattern[i] == 'S')) ++i;
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

void AppendExcelDateText(std::string& out, double value, TExcelDateParts parts, int64_t shownMilliseconds,
                         const TFormatSettings& fs)
{
    if (parts != TExcelDateParts::Time) {
        AppendFormatDateTime(out, fs.ShortDateFormat, value, fs);
        if (parts == TExcelDateParts::Date || value == std::trunc(value)) return;
        out += ' ';
    }
    const std::string& time = fs.LongTimeFormat;
    const size_t seconds = shownMilliseconds < 1000 ? SecondsEnd(time) : std::string::npos;
    if (seconds == std::string::npos) {
        AppendFormatDateTime(out, time, value, fs);
        return;
    }
    // The fraction goes in as a literal, so that the pattern keeps its clock
    // (a 12-hour one ends with AM/PM); cut to what the format shows, never
    // rounded up into the next second.
    int hour = 0, minute = 0, second = 0, ms = 0;
    DecodeTime(value, hour, minute, second, ms);
    const int unit = shownMilliseconds >= 100 ? 100 : shownMilliseconds >= 10 ? 10 : 1;
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%0*d", unit == 100 ? 1 : unit == 10 ? 2 : 3, ms / unit);
    const std::string pattern =
        time.substr(0, seconds) + "\"" + fs.DecimalSeparator + fraction + "\"" + time.substr(seconds);
    AppendFormatDateTime(out, pattern, value, fs);
}

double ExcelDateSerial(double value)
{
    if (value >= 0 && value < 1) return value;
    return value >= 61 ? value : value - 1;
}

namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool StartsNoCase(std::string_view s, size_t i, std::string_view what)
{
    if (i + what.size() > s.size()) return false;
    for (size_t k = 0; k < what.size(); ++k)
        if (UpperAscii(s[i + k]) != UpperAscii(what[k])) return false;
    return true;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The next position after what a code shows as it stands at `i`: a quoted
// literal, an escaped or padding character (\x, _x, *x, x of any length in
// UTF-8) or a bracketed part; `i` itself when it is none of them.
size_t SkipCodeLiteral(std::string_view code, size_t i)
{
    const char c = code[i];
    if (c == '"') {
        const size_t close = code.find('"', i + 1);
        return close == std::string_view::npos ? code.size() : close + 1;
    }
    if (c == '\\' || c == '_' || c == '*') {
        size_t next = i + 1;
        if (next < code.size()) Utf8Next(code, next);
        return next;
    }
    if (c == '[') {
        const size_t close = code.find(']', i + 1);
        return close == std::string_view::npos ? code.size() : close + 1;
    }
    return i;
}

// Whether the next letter the code shows after `i` is an "s" (minutes come
// before seconds).
bool SecondsFollow(std::string_view code, size_t i)
{
    while (i < code.size() && code[i] != ';') {
        const size_t past = SkipCodeLiteral(code, i);
        if (past != i) {
            i = past;
            continue;
        }
        if (IsLetter(code[i])) return LowerAscii(code[i]) == 's';
        ++i;
    }
    return false;
}

// A decimal text without trailing zeros of its places, without "." when none
// are left, and "0" for any zero.
std::string CanonicalDecimal(std::string text)
{
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

int64_t ExcelShownTimeUnit(std::string_view code)
{
    int64_t unit = kMillisecondsPerDay;
    char last = 0;
    for (size_t i = 0; i < code.size() && code[i] != ';';) {
        if (code[i] == '[') {
            // Elapsed time: [h], [mm], [ss].
            const size_t past = SkipCodeLiteral(code, i);
            const char first = i + 1 < code.size() ? LowerAscii(code[i + 1]) : 0;
            if (first == 'h') unit = std::min<int64_t>(unit, 3600000);
            if (first == 'm') unit = std::min<int64_t>(unit, 60000);
            if (first == 's') unit = std::min<int64_t>(unit, 1000);
            if (first == 'h' || first == 'm' || first == 's') last = first;
            i = past;
            continue;
        }
        const size_t past = SkipCodeLiteral(code, i);
        if (past != i) {
            i = past;
            continue;
        }
        const char c = LowerAscii(code[i]);
        if (!IsLetter(c)) {
            ++i;
            continue;
        }
        if (c == 'a') {
            // AM/PM and A/P show no part of their own.
            i += StartsNoCase(code, i, "am/pm") ? 5 : StartsNoCase(code, i, "a/p") ? 3 : 1;
            continue;
        }
        size_t run = 1;
        while (i + run < code.size() && LowerAscii(code[i + run]) == c) ++run;
        if (c == 'h') {
            unit = std::min<int64_t>(unit, 3600000);
        } else if (c == 'm') {
            if (last == 'h' || SecondsFollow(code, i + run)) unit = std::min<int64_t>(unit, 60000);
        } else if (c == 's') {
            unit = std::min<int64_t>(unit, 1000);
            size_t places = 0;
            if (i + run < code.size() && code[i + run] == '.')
                while (i + run + 1 + places < code.size() && code[i + run + 1 + places] == '0') ++places;
            if (places >= 3)
                unit = 1;
            else if (places == 2)
                unit = std::min<int64_t>(unit, 10);
            else if (places == 1)
                unit = std::min<int64_t>(unit, 100);
            run += places > 0 ? places + 1 : 0;
        }
        last = c;
        i += run;
    }
    return unit;
}

namespace {

// The value of a decimal or currency as exact text ("12.50", "-0.0001").
std::string ExactText(const TDbValue& value)
{
    return value.Kind() == TDbValueKind::Currency ? CurrencyToStr(value.RawCurrency()) : BcdToStr(value.RawBcd());
}

// Fifteen significant digits a double always keeps.
constexpr uint64_t kFifteenDigits = 1000000000000000;

// Whether a decimal has fifteen digits or fewer from its first to its last
// that is not 0, read from its packed digits (no text for every value).
bool FifteenDigitsOrFewer(const TBcd& bcd)
{
    int first = 0;
    while (first < bcd.Precision && bcd.Digit(first) == 0) ++first;
    int last = bcd.Precision - 1;
    while (last > first && bcd.Digit(last) == 0) --last;
    return last - first < 15;
}

double NearestDouble(const std::string& text)
{
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

// Whether the shortest text of the nearest double of an exact decimal text
// is that decimal.
bool NearestDoubleIsExact(const std::string& exact)
{
    const double d = NearestDouble(exact);
    if (!std::isfinite(d)) return false;
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return CanonicalDecimal(std::string(buf, r.ptr)) == CanonicalDecimal(exact);
}

}  // namespace

bool CellNumberKeepsDigits(const TDbValue& value)
{
    switch (value.Kind()) {
    case TDbValueKind::Integer: {
        constexpr int64_t kExact = int64_t(1) << 53;
        const int64_t i = value.RawInteger();
        if (i >= -kExact && i <= kExact) return true;
        // 2^63 and past are no int64.
        const double d = static_cast<double>(i);
        return d < 9223372036854775807.0 && static_cast<int64_t>(d) == i;
    }
    case TDbValueKind::Currency: {
        // The units without the zeros they end in: their digits are the
        // value's significant ones.
        const int64_t units = value.RawCurrency();
        uint64_t digits = units < 0 ? uint64_t(0) - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
        while (digits != 0 && digits % 10 == 0) digits /= 10;
        return digits < kFifteenDigits || NearestDoubleIsExact(ExactText(value));
    }
    case TDbValueKind::Bcd: return FifteenDigitsOrFewer(value.RawBcd()) || NearestDoubleIsExact(ExactText(value));
    default: return true;
    }
}

void AppendCellNumber(std::string& out, const TDbValue& value)
{
    const double d = NearestDouble(ExactText(value));
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

double CutDateTime(double value, int64_t shownMilliseconds)
{
    const int64_t unitMilliseconds = std::min<int64_t>(shownMilliseconds, 1000);
    if (!(value >= 0) || unitMilliseconds <= 1) return value;
    double days = std::floor(value);
    auto ms = static_cast<int64_t>(std::llround((value - days) * kMillisecondsPerDay));
    if (ms >= kMillisecondsPerDay) {
        days += 1;
        ms -= kMillisecondsPerDay;
    }
    ms -= ms % unitMilliseconds;
    return days + static_cast<double>(ms) / kMillisecondsPerDay;
}

namespace {

// Appends text that Excel must show as it stands: the characters Excel shows
// bare stay bare, other ASCII characters get a backslash, and runs of other
// characters are quoted.
void AppendLiteral(std::string& out, std::string_view text)
{
    static constexpr std::string_view kBare = " -/:,.()$+!^&'~{}<>=";
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t end = i;
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
            out += '"';
            out.append(text.substr(i, end - i));
            out += '"';
            i = end;
            continue;
        }
        if (kBare.find(static_cast<char>(c)) == std::string_view::npos) out += '\\';
        out += static_cast<char>(c);
        ++i;
    }
}

void AppendExcelDateCode(std::string& out, std::string_view s, const TFormatSettings& fs, int depth)
{
    if (s.empty()) s = "c";
    char last = 0;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        const char u = UpperAscii(c);
        if (c == '"' || c == '\'') {
            size_t close = s.find(c, i + 1);
            if (close == std::string_view::npos) close = s.size();
            const std::string_view literal = s.substr(i + 1, close - i - 1);
            if (!literal.empty() && literal.find('"') == std::string_view::npos) {
                out += '"';
                out.append(literal);
                out += '"';
            } else {
                AppendLiteral(out, literal);
            }
            i = close + 1;
            continue;
        }
        if (c == '/') {
            AppendLiteral(out, fs.DateSeparator);
            ++i;
            continue;
        }
        if (c == ':') {
            AppendLiteral(out, fs.TimeSeparator);
            ++i;
            continue;
        }
        if (u == 'A') {
            if (StartsNoCase(s, i, "am/pm") || StartsNoCase(s, i, "ampm")) {
                out += "AM/PM";
                i += StartsNoCase(s, i, "ampm") ? 4 : 5;
            } else if (StartsNoCase(s, i, "a/p")) {
                out += "A/P";
                i += 3;
            } else {
                AppendLiteral(out, s.substr(i, 1));
                ++i;
            }
            last = 'A';
            continue;
        }
        size_t run = 1;
        while (i + run < s.size() && UpperAscii(s[i + run]) == u) ++run;
        switch (u) {
        case 'Y': out += run <= 2 ? "yy" : "yyyy"; break;
        case 'M':
            if (last == 'H')
                out += run >= 2 ? "mm" : "m";
            else
                out.append(std::min<size_t>(run, 4), 'm');
            break;
        case 'D':
            if (run <= 4)
                out.append(run, 'd');
            else if (depth < 2)
                AppendExcelDateCode(out, run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, fs, depth + 1);
            break;
        case 'H': out += run >= 2 ? "hh" : "h"; break;
        case 'N': out += run >= 2 ? "mm" : "m"; break;
        case 'S': out += run >= 2 ? "ss" : "s"; break;
        // Excel's thousandths follow the seconds' decimal point.
        case 'Z': out += "000"; break;
        case 'T':
            if (depth < 2) AppendExcelDateCode(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, fs, depth + 1);
            break;
        case 'C':
            if (depth < 2) {
                AppendExcelDateCode(out, fs.ShortDateFormat, fs, depth + 1);
                out += ' ';
                AppendExcelDateCode(out, fs.LongTimeFormat, fs, depth + 1);
            }
            break;
        default: {
            // A letter among the literals still ends "minutes after the hour".
            size_t end = i + run;
            if (static_cast<unsigned char>(c) >= 0x80) {
                size_t pos = i;
                Utf8Next(s, pos);
                end = pos;
            }
            AppendLiteral(out, s.substr(i, end - i));
            if (u >= 'A' && u <= 'Z') last = u;
            i = end;
            continue;
        }
        }
        last = u;
        i += run;
    }
}

}  // namespace

std::string ExcelDateTimeFormatCode(std::string_view pattern, const TFormatSettings& fs)
{
    std::string out;
    AppendExcelDateCode(out, pattern, fs, 0);
    return out;
}
