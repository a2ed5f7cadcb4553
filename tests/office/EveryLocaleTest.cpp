// The wizard's default formats under every locale the system can make (the
// UTF-8 ones `locale -a` lists after scripts/setup.sh, and at least the
// twelve that once showed faults): a table of values of every field type
// formatted as the text writers (CSV, text, XML, HTML, RTF, DOC) and the
// documents (ODS, ODT, DOCX) write them, and read back by the patterns and
// separators the same formats name. Each value comes back as itself: a
// date-time in its own second and day, a time with its seconds, a decimal
// of any precision, money with its four places, a float to 15 digits and a
// real as the float it is. A spreadsheet's date cells hold what their
// format shows, so under every locale that format shows the seconds.

#include "OfficeTestSupport.h"
#include "engine/CoreDataExport.h"
#include "engine/CoreDataWriter.h"
#include "engine/WriterSettingsExcel.h"
#include "office/Norvex4.h"
#include "office/NorvexFormats.h"
#include "office/OfficeDataWriters.h"
#include "platform/db/MemDataSet.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

namespace {

// The locales of the issue that found the last faults; the CI build fails
// when one is missing.
const char* const kRequiredLocales[] = {"C",           "de_DE.UTF-8", "tr_TR.UTF-8", "fr_FR.UTF-8",
                                        "de_CH.UTF-8", "sv_SE.UTF-8", "nb_NO.UTF-8", "ru_RU.UTF-8",
                                        "ar_EG.UTF-8", "fa_IR.UTF-8", "hi_IN.UTF-8", "ja_JP.UTF-8"};

// "de_DE.utf8" and "de_DE.UTF-8" are one locale.
std::string LocaleKey(std::string name)
{
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t dash = name.find("utf-8");
    if (dash != std::string::npos) name.erase(dash + 3, 1);
    return name;
}

// The locales to check: the required ones, then the UTF-8 ones and C and
// POSIX of `locale -a` (the program's texts are UTF-8; a locale of another
// character set gives names in that set).
std::vector<std::string> LocalesToCheck()
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const char* name : kRequiredLocales) {
        if (!testsupport::LocaleInstalled(name)) {
            if (testsupport::LocalesRequired())
                ADD_FAILURE() << name << " is not installed (scripts/setup.sh makes it)";
            else
                std::fprintf(stderr, "%s is not installed (scripts/setup.sh makes it): left out\n", name);
            continue;
        }
        if (seen.insert(LocaleKey(name)).second) names.push_back(name);
    }
    const auto listed = testsupport::Run({"locale", "-a"});
    std::istringstream lines(listed.out);
    for (std::string name; std::getline(lines, name);) {
        const std::string key = LocaleKey(name);
        const bool utf8 = key.size() > 5 && key.compare(key.size() - 5, 5, ".utf8") == 0;
        if (!(utf8 || key == "c" || key == "posix") || !seen.insert(key).second) continue;
        names.push_back(name);
    }
    return names;
}

// ---- The values: every field type at its ends ----

using officetest::Dec;
using officetest::Money;

TDbValue Moment(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return TDbValue::FromDateTime(EncodeDateTime(y, mo, d, h, mi, s, ms));
}

struct TValue {
    TColumnInfo Column;
    TDbValue Value;
};

std::vector<TValue> Values()
{
    const TColumnInfo smallint{"smallint", ftSmallint}, integer{"int", ftInteger}, word{"tinyint", ftWord},
        bigint{"bigint", ftLargeint}, bit{"bit", ftBoolean}, dbl{"float", ftFloat},
        real{"real", ftFloat, 0, kSingleFloatPrecision}, money{"money", ftCurrency}, d18{"decimal(18,4)", ftBCD, 4, 18},
        d9{"decimal(9,6)", ftFMTBcd, 6, 9}, d38_0{"decimal(38,0)", ftFMTBcd, 0, 38},
        d38_10{"decimal(38,10)", ftFMTBcd, 10, 38}, d38_20{"decimal(38,20)", ftFMTBcd, 20, 38},
        d38_38{"decimal(38,38)", ftFMTBcd, 38, 38}, date{"date", ftDate}, time{"time", ftTime},
        datetime{"datetime", ftDateTime}, text{"nvarchar", ftWideString, 40};
    return {
        {smallint, TDbValue::FromInteger(-32768)},
        {smallint, TDbValue::FromInteger(32767)},
        {integer, TDbValue::FromInteger(-2147483647 - 1)},
        {word, TDbValue::FromInteger(255)},
        {bigint, TDbValue::FromInteger(std::numeric_limits<int64_t>::min())},
        {bigint, TDbValue::FromInteger(std::numeric_limits<int64_t>::max())},
        {bit, TDbValue::FromBoolean(true)},
        {bit, TDbValue::FromBoolean(false)},
        {dbl, TDbValue::FromFloat(0.1)},
        {dbl, TDbValue::FromFloat(-1.5e300)},
        {dbl, TDbValue::FromFloat(std::numeric_limits<double>::max())},
        {dbl, TDbValue::FromFloat(std::numeric_limits<double>::denorm_min())},
        {dbl, TDbValue::FromFloat(3.141592653589793)},
        {dbl, TDbValue::FromFloat(-0.005)},
        {real, TDbValue::FromSingle(-0.005f)},
        {real, TDbValue::FromSingle(1234567.9f)},
        {real, TDbValue::FromSingle(std::numeric_limits<float>::max())},
        {real, TDbValue::FromSingle(std::numeric_limits<float>::denorm_min())},
        {money, Money("922337203685477.5807")},
        {money, Money("-922337203685477.5808")},
        {money, Money("-0.0001")},
        {money, Money("214748.3647")},
        {money, Money("12.5")},
        {d18, Dec("99999999999999.9999")},
        {d18, Dec("-0.0001")},
        {d9, Dec("47.606209")},
        {d38_0, Dec("99999999999999999999999999999999999999")},
        {d38_10, Dec("-9999999999999999999999999999.9999999999")},
        {d38_20, Dec("123456789012345678.00000000000000000001")},
        {d38_38, Dec("0.99999999999999999999999999999999999999")},
        {date, TDbValue::FromDateTime(EncodeDate(1, 1, 1))},
        {date, TDbValue::FromDateTime(EncodeDate(2024, 2, 29))},
        {date, TDbValue::FromDateTime(EncodeDate(9999, 12, 31))},
        {time, TDbValue::FromDateTime(EncodeTime(23, 59, 58, 0))},
        {time, TDbValue::FromDateTime(EncodeTime(23, 59, 59, 999))},
        {time, TDbValue::FromDateTime(EncodeTime(0, 0, 0, 0))},
        {time, TDbValue::FromDateTime(EncodeTime(12, 0, 0, 0))},
        {time, TDbValue::FromDateTime(EncodeTime(13, 45, 30, 120))},
        {datetime, Moment(2024, 12, 31, 23, 59, 59, 999)},
        {datetime, Moment(1999, 12, 31, 23, 59, 59, 993)},
        {datetime, Moment(9999, 12, 31, 23, 59, 59, 997)},
        {datetime, Moment(1753, 1, 1, 0, 0, 0, 0)},
        {datetime, Moment(2024, 2, 29, 13, 45, 30, 120)},
        {datetime, Moment(1, 1, 1, 0, 0, 0, 0)},
        {text, TDbValue::FromString("Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80")},
    };
}

// One row, a column per value (named by its index).
std::unique_ptr<TMemDataSet> OneRow(const std::vector<TValue>& values)
{
    auto ds = std::make_unique<TMemDataSet>();
    std::vector<TDbValue> row;
    for (size_t i = 0; i < values.size(); ++i) {
        TColumnInfo c = values[i].Column;
        c.Name = "c" + std::to_string(i);
        ds->AddColumn(c);
        row.push_back(values[i].Value);
    }
    ds->AppendRow(row);
    ds->Open();
    return ds;
}

// ---- Writers that keep the texts instead of writing a file ----

// The base rules of FieldToString, as CSV, text, XML without a schema, HTML,
// RTF and DOC write values.
class TTextsWriter : public TCoreDataWriter {
public:
    void OpenFile(const std::string&, TDataSet&) override {}
    void CloseFile() override {}
    void WriteRecord(TDataSet& ds) override
    {
        for (int i = 0; i < ds.FieldCount(); ++i) {
            std::string text;
            FieldToString(ds.Fields(i), text);
            Texts.push_back(text);
        }
    }
    std::vector<std::string> Texts;
};

// A document component that keeps each cell's text as ODS, ODT and DOCX
// would write it.
class TTextsComponent : public TNorvex4 {
public:
    void WriteDataRow() override
    {
        std::string text;
        for (int i = 0; i < Row().Count(); ++i) {
            GetCellText(Row()[i], text);
            Texts.push_back(text);
        }
    }
    void Execute() override { DoExport(); }
    std::vector<std::string> Texts;
};

// The Office adapter, which gives the component the run's formats.
class TTextsDocumentWriter : public TNorvexDataWriter {
public:
    std::unique_ptr<TNorvex4> CreateComponent() override
    {
        auto c = std::make_unique<TTextsComponent>();
        component_ = c.get();
        c->AllowCaptions = false;
        return c;
    }
    // The texts are taken before the component goes with the write.
    void EndWrite() override
    {
        if (component_) Texts = component_->Texts;
        component_ = nullptr;
        TNorvexDataWriter::EndWrite();
    }
    std::vector<std::string> Texts;

private:
    TTextsComponent* component_ = nullptr;
};

std::vector<std::string> FormatAsTexts(TCoreDataWriter& writer, TDataSet& ds, const TFormatSettings& fs,
                                       const TDataWriterFormats& formats)
{
    writer.SetLocaleSettings(fs);
    writer.Properties().DataFormats().Assign(formats);
    ds.First();
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    exporter.Execute();
    if (auto* texts = dynamic_cast<TTextsWriter*>(&writer)) return texts->Texts;
    return static_cast<TTextsDocumentWriter&>(writer).Texts;
}

// ---- Reading back ----

// A number text of the formats as a plain decimal text ("-1234.5", "1.5E300"):
// the currency symbol and blanks taken away, the decimal separator made ".";
// empty for a text with a "." that is not the run's decimal separator.
std::string PlainNumber(std::string text, const TDataWriterFormats& formats)
{
    if (!formats.CurrencyString.empty()) text = StringReplace(text, formats.CurrencyString, "", rfReplaceAll);
    text = StringReplace(text, " ", "", rfReplaceAll);
    if (formats.DecimalSeparator != ".") {
        if (text.find('.') != std::string::npos) return {};
        text = StringReplace(text, formats.DecimalSeparator, ".", rfReplaceAll);
    }
    return text;
}

// Reads a date-time text by a FormatDateTime pattern (the letters the
// locales' patterns use: d, dd, ddd, dddd, m, mm, mmm, mmmm, yyyy, h, hh, n,
// nn, s, ss, z, zzz, ampm, am/pm, c, t, tt, quoted literals, "/" and ":").
class TPatternReader {
public:
    TPatternReader(const TFormatSettings& fs, std::string_view text) : fs_(fs), text_(text) {}

    bool Read(std::string_view pattern, TDateTime& result)
    {
        twelveHour_ = LowerAscii(std::string(pattern)).find("am") != std::string::npos ||
                      LowerAscii(std::string(pattern)).find("a/p") != std::string::npos;
        if (!Walk(pattern, 0) || pos_ != text_.size()) return false;
        if (twelveHour_) hour_ = hour_ % 12 + (pm_ ? 12 : 0);
        TDateTime date = 0, time = 0;
        if (year_ || month_ || day_) {
            if (!TryEncodeDate(year_, month_, day_, date)) return false;
        }
        if (!TryEncodeTime(hour_, minute_, second_, ms_, time)) return false;
        result = date + time;
        return true;
    }

private:
    bool Literal(std::string_view lit)
    {
        if (text_.substr(pos_, lit.size()) != lit) return false;
        pos_ += lit.size();
        return true;
    }
    bool Number(int& out, size_t minDigits, size_t maxDigits)
    {
        size_t n = 0;
        out = 0;
        while (n < maxDigits && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            out = out * 10 + (text_[pos_++] - '0');
            ++n;
        }
        return n >= minDigits && n > 0;
    }
    // The longest of the names that the text goes on with; its index.
    bool Name(const std::string* names, int count, int& index)
    {
        size_t best = 0;
        for (int i = 0; i < count; ++i)
            if (!names[i].empty() && names[i].size() > best && text_.substr(pos_, names[i].size()) == names[i]) {
                best = names[i].size();
                index = i;
            }
        pos_ += best;
        return best > 0;
    }
    bool Walk(std::string_view s, int depth)
    {
        char last = 0;
        for (size_t i = 0; i < s.size();) {
            const char c = s[i];
            const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (c == '"' || c == '\'') {
                const size_t close = s.find(c, i + 1);
                if (close == std::string_view::npos || !Literal(s.substr(i + 1, close - i - 1))) return false;
                i = close + 1;
                continue;
            }
            if (c == '/' || c == ':') {
                if (!Literal(c == '/' ? fs_.DateSeparator : fs_.TimeSeparator)) return false;
                ++i;
                continue;
            }
            if (u == 'A') {
                const std::string rest = LowerAscii(std::string(s.substr(i, 5)));
                int which = 0;
                const std::string names[2] = {fs_.TimeAMString, fs_.TimePMString};
                if (rest.rfind("ampm", 0) == 0) {
                    if (!Name(names, 2, which)) return false;
                    i += 4;
                } else if (rest.rfind("am/pm", 0) == 0) {
                    const std::string ampm[2] = {"am", "pm"};
                    if (!Name(ampm, 2, which)) return false;
                    i += 5;
                } else {
                    return false;
                }
                pm_ = which == 1;
                continue;
            }
            size_t run = 1;
            while (i + run < s.size() && std::toupper(static_cast<unsigned char>(s[i + run])) == u) ++run;
            bool ok = true;
            int ignored = 0;
            switch (u) {
            case 'Y': ok = run >= 3 && Number(year_, 4, 4); break;
            case 'M':
                if (last == 'H' && run <= 2)
                    ok = Number(minute_, run, 2);
                else if (run <= 2)
                    ok = Number(month_, run, 2);
                else
                    ok = Name(run == 3 ? fs_.ShortMonthNames.data() : fs_.LongMonthNames.data(), 12, month_), ++month_;
                break;
            case 'D':
                if (run <= 2)
                    ok = Number(day_, run, 2);
                else if (run <= 4)
                    ok = Name(run == 3 ? fs_.ShortDayNames.data() : fs_.LongDayNames.data(), 7, ignored);
                else
                    ok = depth < 2 && Walk(run == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat, depth + 1);
                break;
            case 'H': ok = Number(hour_, run, 2); break;
            case 'N': ok = Number(minute_, run, 2); break;
            case 'S': ok = Number(second_, run, 2); break;
            case 'Z': ok = Number(ms_, run >= 3 ? 3 : 1, 3); break;
            case 'T': ok = depth < 2 && Walk(run == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth + 1); break;
            case 'C':
                ok = depth < 2 && Walk(fs_.ShortDateFormat, depth + 1) && Literal(" ") &&
                     Walk(fs_.LongTimeFormat, depth + 1);
                break;
            default: {
                // Any other character stands for itself.
                size_t end = i + 1;
                if (static_cast<unsigned char>(c) >= 0x80) {
                    end = i;
                    Utf8Next(s, end);
                }
                if (!Literal(s.substr(i, end - i))) return false;
                if (u >= 'A' && u <= 'Z') last = u;
                i = end;
                continue;
            }
            }
            if (!ok) return false;
            last = u;
            i += run;
        }
        return true;
    }
    static std::string LowerAscii(std::string s)
    {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    }

    const TFormatSettings& fs_;
    std::string_view text_;
    size_t pos_ = 0;
    bool twelveHour_ = false;
    bool pm_ = false;
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0, ms_ = 0;
};

// Milliseconds of a value, cut to whole seconds: what a pattern without
// thousandths shows.
TDateTime ToTheSecond(TDateTime v)
{
    return CutDateTime(v, 1000);
}

// Empty when the text reads back as the value; else what went wrong.
std::string ReadBack(const TValue& v, const std::string& text, const TFormatSettings& fs,
                     const TDataWriterFormats& formats)
{
    const TDbValue& value = v.Value;
    switch (v.Column.DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: {
        int64_t n = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n != value.RawInteger()) return "another integer";
        return {};
    }
    case ftBoolean:
        return text == (value.RawBoolean() ? formats.BooleanTrue : formats.BooleanFalse) ? "" : "another Boolean";
    case ftFloat: {
        const std::string plain = PlainNumber(text, formats);
        double d = 0;
        const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), d);
        if (r.ec != std::errc() || r.ptr != plain.data() + plain.size()) return "no number";
        if (value.IsSingle()) {
            // The float itself, with the fewest digits that give it back.
            if (static_cast<float>(d) != static_cast<float>(value.RawFloat())) return "another real";
            char shortest[32];
            const auto s = std::to_chars(shortest, shortest + sizeof shortest, static_cast<float>(value.RawFloat()),
                                         std::chars_format::scientific);
            const size_t digits = static_cast<size_t>(
                std::count_if(shortest, std::find(shortest, s.ptr, 'e'), [](char c) { return c >= '0' && c <= '9'; }));
            const size_t written =
                static_cast<size_t>(std::count_if(plain.begin(), std::find_if(plain.begin(), plain.end(),
                                                                              [](char c) { return c == 'E' || c == 'e'; }),
                                                  [](char c) { return c >= '1' && c <= '9'; }));
            return written <= digits ? "" : "more digits than the float has";
        }
        // Fifteen significant digits.
        const double want = value.RawFloat();
        return std::isfinite(d) && std::fabs(d - want) <= std::fabs(want) * 5e-15 ? "" : "another float";
    }
    case ftCurrency: {
        int64_t units = 0;
        return TryStrToCurrency(PlainNumber(text, formats), units) && units == value.RawCurrency() ? "" : "other money";
    }
    case ftBCD: case ftFMTBcd: {
        TBcd got;
        if (!TryStrToBcd(PlainNumber(text, formats), got)) return "no decimal";
        // The same number: equal digits once trailing zeros of the places go.
        auto canonical = [](std::string s) {
            if (s.find('.') != std::string::npos) {
                while (s.back() == '0') s.pop_back();
                if (s.back() == '.') s.pop_back();
            }
            return s;
        };
        return canonical(BcdToStr(got)) == canonical(BcdToStr(value.RawBcd())) ? "" : "another decimal";
    }
    case ftDate: case ftTime: case ftDateTime: {
        const std::string& pattern = v.Column.DataType == ftDate   ? formats.DateFormat
                                     : v.Column.DataType == ftTime ? formats.TimeFormat
                                                                   : formats.DateTimeFormat;
        TDateTime got = 0;
        if (!TPatternReader(fs, text).Read(pattern, got)) return "not read by the pattern \"" + pattern + "\"";
        return std::fabs(got - ToTheSecond(value.RawDateTime())) < 1e-9 ? "" : "another second or day";
    }
    default: return text == value.RawText() ? "" : "another text";
    }
}

std::string Shown(const TDbValue& v)
{
    if (v.Kind() == TDbValueKind::DateTime) return DateTimeToIsoText(v.RawDateTime());
    return v.AsString();
}

TEST(EveryLocale, TheDefaultFormatsReadBackEveryValue)
{
    const std::vector<TValue> values = Values();
    auto ds = OneRow(values);
    const std::vector<std::string> locales = LocalesToCheck();
    ASSERT_FALSE(locales.empty());
    for (const std::string& locale : locales) {
        // The program's own way to its defaults: the locale's settings, then
        // the wizard's data formats of a new export.
        const TFormatSettings fs = TFormatSettings::FromLocaleName(locale.c_str());
        TDataWriterFormats formats(fs);
        MakeDefaultDataFormats(formats);

        // A separator is one ASCII character every output's encoding holds.
        for (const std::string* separator : {&fs.DateSeparator, &fs.TimeSeparator})
            EXPECT_TRUE(separator->size() == 1 && static_cast<unsigned char>((*separator)[0]) < 0x80)
                << locale << ": separator \"" << *separator << "\"";

        // A spreadsheet's date-time and time cells show whole seconds, a date
        // cell the day.
        const TFormatSettings settings = [&] {
            TFormatSettings s = fs;
            s.DecimalSeparator = formats.DecimalSeparator;
            return s;
        }();
        TNorvexFormats sheet(fs);
        const std::pair<const std::string*, int64_t> shows[] = {
            {&formats.DateTimeFormat, 1000}, {&formats.TimeFormat, 1000}, {&formats.DateFormat, 86400000}};
        for (const auto& [pattern, unit] : shows)
            EXPECT_EQ(ExcelShownTimeUnit(ExcelDateTimeFormatCode(sheet.TranslateDateFormat(*pattern), settings)), unit)
                << locale << ": the pattern \"" << *pattern << "\"";

        TTextsWriter textWriter;
        TTextsDocumentWriter documentWriter;
        const std::pair<const char*, TCoreDataWriter*> writers[] = {{"text types", &textWriter},
                                                                    {"documents", &documentWriter}};
        for (const auto& [kind, writer] : writers) {
            const std::vector<std::string> texts = FormatAsTexts(*writer, *ds, fs, formats);
            ASSERT_EQ(texts.size(), values.size()) << locale << ", " << kind;
            for (size_t i = 0; i < values.size(); ++i) {
                const std::string why = ReadBack(values[i], texts[i], fs, formats);
                EXPECT_EQ(why, "") << locale << ", " << kind << ", " << values[i].Column.Name << " "
                                   << Shown(values[i].Value) << ": \"" << texts[i] << "\"";
            }
        }
    }
}

}  // namespace
