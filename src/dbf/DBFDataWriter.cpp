/*
 * Exports the rows of a dataset to a DBF table, with a memo file beside it when a column needs
 * one. OpenFile turns each column into a field definition and records how its values are to be
 * stored, in lists indexed by column. WriteRecord follows those lists for each row, so the dataset
 * must keep the columns it had in OpenFile. Values that lose something on the way are counted per
 * column; BeginWrite clears the counts and Commit reports them as notes. Values that cannot be
 * stored at all raise an error instead.
 */
#include "dbf/DBFDataWriter.h"

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_codepage.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_memo.h"
#include "dbf/dbe_tool.h"
#include "dbf/dbe_shel.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dbf {

namespace {

// Width and places for numbers whose column gives no usable precision. The width also caps the
// fields of decimal columns.
constexpr int kNumberWidth = 20;
constexpr int kNumberDecimals = 4;
// The limit for Clipper tables, applied in DBFTextFieldWidth.
constexpr size_t kMaxCharWidth = 65535;
// The widest character field that dBase III, dBase IV and FoxPro hold.
constexpr int kMaxCharWidthOneByte = 254;

bool IsStringKind(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString; }

// The width counts all characters of the number, including the sign and the decimal point.
struct TNumberField {
    int width, places;
};

// The numeric field of a float, money or decimal column (see DBFFieldTypeText).
TNumberField NumberFieldOf(const TField& field) {
    const TFieldType t = field.DataType();
    const int precision = field.Precision();
    if ((t != ftBCD && t != ftFMTBcd) || precision <= 0) return {kNumberWidth, kNumberDecimals};
    const int scale = std::clamp(field.Size(), 0, precision);
    // At least one whole digit is reserved, because FormatBcd writes a 0 before the point. A
    // decimal(5,5) therefore gets 1 + 5 + 2 = 8 characters, enough for -0.12345.
    const int whole = std::max(1, precision - scale);
    // Without places only the sign needs an extra character: decimal(10,0) becomes width 11, and
    // decimal(38,0) is held to 20.
    if (scale == 0) return {std::min(kNumberWidth, whole + 1), 0};
    // The 2 stands for sign and point, so decimal(10,2) has 8 whole digits and becomes width 12
    // with 2 places.
    if (whole + scale + 2 <= kNumberWidth) return {whole + scale + 2, scale};
    // Too wide, so places are given up, but not below four unless the column has fewer. A
    // decimal(20,10) keeps 20 - 2 - 10 = 8 places. A decimal(38,10) keeps 4, and values with too
    // many whole digits are refused later in WriteRecord.
    return {kNumberWidth, std::min(scale, std::max(kNumberDecimals, kNumberWidth - 2 - whole))};
}

// A packed decimal rounded half away from zero to `places` places, from its
// digits; `rounded` tells whether digits other than 0 were dropped.
size_t FormatBcd(char* buf, size_t capacity, const TBcd& bcd, int places, bool& rounded) {
    const int precision = bcd.Precision;
    // Places beyond the precision are ignored, which keeps the number of whole digits from going
    // negative.
    const int own = std::min(bcd.Places(), precision);
    const int whole = precision - own;
    // Digits of the result: the whole digits and the places, with one spare
    // in front for a carry.
    uint8_t d[1 + 64 + 64] = {};
    const int count = 1 + whole + places;
    for (int i = 0; i < whole; ++i) d[1 + i] = static_cast<uint8_t>(bcd.Digit(i));
    // Places the value does not have stay 0 from the initialisation, so 1.5 with four places gives
    // 1.5000.
    for (int i = 0; i < places && i < own; ++i) d[1 + whole + i] = static_cast<uint8_t>(bcd.Digit(whole + i));
    rounded = false;
    // Dropping zeros loses nothing: 1.5000 cut to two places does not count as rounded, while
    // 1.5001 does.
    for (int i = places; i < own && !rounded; ++i) rounded = bcd.Digit(whole + i) != 0;
    // Only the first dropped digit decides, and the sign plays no part, so -1.235 with two places
    // becomes -1.24.
    if (own > places && bcd.Digit(whole + places) >= 5) {
        // The carry runs left through the nines and may end in the spare digit: 9.99 with one
        // place is held as 0,9,9 and becomes 1,0,0, written as 10.0.
        for (int i = count - 1; i >= 0; --i) {
            if (++d[i] < 10) break;
            d[i] = 0;
        }
    }
    // Leading zeros are skipped up to the last digit before the point, which stays. With no whole
    // digits the spare one takes that role, so .5 is written as 0.5.
    int first = 0;
    while (first < count - places - 1 && d[first] == 0) ++first;
    // Tested after rounding, so that -0.004 with two places gives 0.00 without a minus sign.
    bool zero = true;
    for (int i = 0; i < count; ++i) zero = zero && d[i] == 0;
    size_t out = 0;
    if (bcd.IsNegative() && !zero && out < capacity) buf[out++] = '-';
    // Each pass can write two characters, the point and a digit, so room for both is required.
    for (int i = first; i < count && out + 1 < capacity; ++i) {
        if (i == count - places) buf[out++] = '.';
        buf[out++] = static_cast<char>('0' + d[i]);
    }
    return out;
}

// A value that a memo ending at the first 0x1A would cut there.
[[noreturn]] void RefuseMemoMark(const TField& field, const char* format)
{
    throw EDravelError("The value of column \"" + field.FieldName() + "\" holds the byte 0x1A, where a " + format +
                       " memo ends, so it would read back cut there: dBase IV and FoxPro tables keep it byte for "
                       "byte");
}

// The field as a refusal names it: its DBF name and, where that is not the
// column's own name (FIELD6 for a column whose name no DBF name can hold),
// the column's name as the user knows it.
std::string FieldLabel(const std::string& dbfName, const TField& field)
{
    if (SameText(dbfName, field.FieldName())) return dbfName;
    return dbfName + " (column \"" + field.FieldName() + "\")";
}

}  // namespace

TdvDBFTypes DBFTypeOfVersion(TDBFFileVersion version) {
    switch (version) {
    case fvxBase3: return TdvDBFTypes::DBaseIII;
    case fvxFoxPro: return TdvDBFTypes::FoxPro2;
    case fvxBase4: return TdvDBFTypes::DBaseIV;
    case fvxClipper: return TdvDBFTypes::Clipper;
    }
    // Reached only by a value outside the enumeration.
    return TdvDBFTypes::DBaseIII;
}

// Returns the field width in bytes, or 0 when the text needs a memo. A column of 100 characters at
// up to 2 bytes each gives 200; one of 200 characters gives 400, which is a memo except in Clipper
// tables. The product is taken in 64 bits so that a huge column size cannot overflow.
int DBFTextFieldWidth(const TField& field, TDBFFileVersion version, size_t maxCharBytes) {
    const int widest = version == fvxClipper ? static_cast<int>(kMaxCharWidth) : kMaxCharWidthOneByte;
    const int64_t bytes = static_cast<int64_t>(field.Size()) * static_cast<int64_t>(maxCharBytes);
    return bytes > widest || bytes <= 0 ? 0 : static_cast<int>(bytes);
}

// The result is type, width and places. OpenFile picks the way of writing from the same data
// types, so a type changed here must be changed there too.
std::string DBFFieldTypeText(const TField& field, TDBFFileVersion version, size_t maxCharBytes) {
    TFieldType t = field.DataType();
    if (IsStringKind(t)) {
        const int width = DBFTextFieldWidth(field, version, maxCharBytes);
        return width == 0 ? "M;10;0" : "C;" + std::to_string(width) + ";0";
    }
    // The integer widths hold the longest value with its sign: -32768 takes 6 characters,
    // -2147483648 takes 11, and the smallest 64-bit value takes 20 of the 21.
    switch (t) {
    case ftSmallint: case ftWord: return "N;6;0";
    case ftInteger: case ftAutoInc: return "N;11;0";
    case ftLargeint: return "N;21;0";
    case ftBoolean: return "L;1;0";
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: {
        const TNumberField number = NumberFieldOf(field);
        return "N;" + std::to_string(number.width) + ";" + std::to_string(number.places);
    }
    case ftDate: return "D;8;0";
    case ftTime: return "C;8;0";
    case ftDateTime: return "C;19;0";
    case ftGuid: return "C;38;0";
    default: return "M;10;0";
    }
}

TDBFDataWriter::TDBFDataWriter() = default;
TDBFDataWriter::~TDBFDataWriter() = default;

std::unique_ptr<TDataWriterProperties> TDBFDataWriter::CreateProperties() {
    return std::make_unique<TDBFWriterProperties>();
}

// Picks the OEM or ANSI page of the format settings. A page without a language driver number is
// replaced by 850 or 1252, and characters missing there are then reported as replaced.
int TDBFDataWriter::CodePage() const {
    const auto& props = static_cast<const TDBFWriterProperties&>(Properties());
    const TFormatSettings& fs = FormatSettings();
    const bool oem = props.DBFCharset == fccOem;
    const int page = oem ? fs.OemCodePage : fs.AnsiCodePage;
    // The header must name the page in a way readers know, or they take the
    // text for ASCII and refuse the table.
    if (LanguageDriverOfCodePage(page) != 0) return page;
    return oem ? 850 : 1252;
}

void TDBFDataWriter::OpenFile(const std::string& fileName, TDataSet& dataSet) {
    CloseFile();
    // Set before the loop, because field widths depend on how many bytes a character of this page
    // can take.
    codePage_ = &TdvCodePage::Get(CodePage());

    const TDBFFileVersion version = GetProperties().DBFVersion;
    TCreateDravelDataSet creator;
    std::vector<std::string> used;
    kinds_.clear();
    widths_.clear();
    places_.clear();
    single_.clear();
    names_.clear();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        std::string type = DBFFieldTypeText(field, version, codePage_->MaxCharBytes());
        // The names taken so far are passed along so that two columns do not end up with the same
        // field name.
        std::string name = MakeDBFFieldName(field.FieldName(), used);
        used.push_back(name);
        names_.push_back(name);
        creator.CreateFields.push_back(name + ";" + type);

        TPutKind kind;
        int width = 0, places = 0;
        switch (field.DataType()) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: kind = TPutKind::Integer; break;
        case ftLargeint: kind = TPutKind::LargeInt; break;
        case ftBoolean: kind = TPutKind::Boolean; break;
        case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: {
            kind = TPutKind::Number;
            const TNumberField number = NumberFieldOf(field);
            width = number.width;
            places = number.places;
            break;
        }
        case ftDate: kind = TPutKind::Date; break;
        case ftTime: kind = TPutKind::Time; break;
        case ftDateTime: kind = TPutKind::DateTime; break;
        case ftGuid: kind = TPutKind::Text; width = 38; break;
        default:
            // The field type already chosen decides here: a string column too wide for a character
            // field has type M and falls through to memo text.
            if (type[0] == 'C') {
                kind = TPutKind::Text;
                width = DBFTextFieldWidth(field, version, codePage_->MaxCharBytes());
            } else if ((field.IsBlob() && !field.IsMemo()) || field.DataType() == ftBytes ||
                       field.DataType() == ftVarBytes) {
                kind = TPutKind::Bytes;  // stored as they are, never as text in the code page
            } else {
                kind = TPutKind::MemoText;
            }
        }
        kinds_.push_back(kind);
        widths_.push_back(width);
        places_.push_back(places);
        // Remembered because a real value, widened to double, needs a gentler rounding test in
        // WriteRecord.
        single_.push_back(field.DataType() == ftFloat && LowerCase(field.TypeName()) == "real");
    }
    // Holds the format name for the error message, or null where a memo may contain the byte 0x1A.
    memoEndsAtMark_ = version == fvxClipper ? "Clipper" : version == fvxBase4 || version == fvxFoxPro ? nullptr : "dBase III";
    creator.DBFType = DBFTypeOfVersion(version);
    creator.TableName = CurrentFileName();
    creator.LanguageDriver = LanguageDriverOfCodePage(codePage_->Number());

    // fileName is the table's work file; the memo file gets one of its own,
    // named beside the table (same base name) when the export completes.
    TdvFileNames& names = creator.FileNames;
    names.Table = fileName;
    names.BaseName = BaseName(CurrentFileName());
    const bool memo = std::any_of(creator.CreateFields.begin(), creator.CreateFields.end(),
                                  [](const std::string& line) { return line.find(";M;") != std::string::npos; });
    // Derived from the final file name, not from the work file in fileName.
    const std::string memoName = SideFileNames(CurrentFileName()).front();
    const bool replace = GetProperties().FileProp().DropFileIsExist;
    if (memo) {
        names.Memo = StageOutputFile(memoName, replace);
    } else if (replace && FileExists(memoName)) {
        StageRemoval(memoName);  // an earlier table's memo must not pass for this one's
    }
    // A table that was not created is this object's failure, never a reason
    // to write into whatever file has the name.
    if (!creator.CreateTable()) throw EDataWriterError("The table " + CurrentFileName() + " was not created");

    table_ = std::make_unique<TdvDBFTable>(fileName, std::string(), true, false, &names);
    table_->SetCacheActive(true);
    table_->SetUseCache(true);
    table_->SetAutoFlush(false);
}

// FoxPro memos have their own extension, the other versions share .dbt. OpenFile takes the memo
// name from the first entry.
std::vector<std::string> TDBFDataWriter::SideFileNames(const std::string& fileName) const {
    const auto& props = static_cast<const TDBFWriterProperties&>(Properties());
    return {DVobjMemo::MemoFileName(fileName, props.DBFVersion == fvxFoxPro ? ".fpt" : ".dbt")};
}

void TDBFDataWriter::CloseFile() {
    if (!table_) return;
    // Ownership moves out before closing, so if Close throws, table_ is already empty and the
    // table object is still destroyed. A second CloseFile then does nothing.
    std::unique_ptr<TdvDBFTable> table = std::move(table_);
    table->Close();
}

void TDBFDataWriter::BeginWrite(TDataSet&) {
    replaced_.Clear();
    rounded_.Clear();
    cut_.Clear();
}

// Adds one note for each kind of loss that occurred, and none for a count of zero. These are
// reports only; the values were already stored in their changed form.
void TDBFDataWriter::Commit() {
    if (const int64_t total = replaced_.Total()) {
        AddNote(FormatLocalizedString("sDbfReplacedCharacters",
                                      "%d character(s) that code page %d cannot hold were written as \"?\": %s.",
                                      {total, codePage_ ? codePage_->Number() : CodePage(), replaced_.Columns()}));
    }
    if (const int64_t total = cut_.Total()) {
        AddNote(FormatLocalizedString("sDbfCutTexts",
                                      "%d text(s) longer than their field were cut to its width, between two "
                                      "characters: %s.",
                                      {total, cut_.Columns()}));
    }
    if (const int64_t total = rounded_.Total()) {
        AddNote(FormatLocalizedString("sDbfRoundedNumbers",
                                      "%d number(s) with more decimal places than their field keeps were rounded: %s.",
                                      {total, rounded_.Columns()}));
    }
}

// Expects the value in text_ and takes the width in bytes of the code page. A nonzero result from
// Encode means that text was left over, which counts as one cut value however much is missing.
void TDBFDataWriter::PutText(TdvDBFTable& table, int no, const TField& field, size_t width) {
    encoded_.clear();
    size_t replaced = 0;
    if (codePage_->Encode(text_, width, encoded_, &replaced) != 0) cut_.Add(field, 1);
    replaced_.Add(field, replaced);
    table.PutString(no, encoded_);
}

// Appends a row, fills its fields and posts it. A value that is refused throws before Post is
// reached.
void TDBFDataWriter::WriteRecord(TDataSet& dataSet) {
    TdvDBFTable& table = *table_;
    table.Append();
    // Wide enough for any double in fixed notation with a field's places.
    char buf[400];
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        // Table fields are numbered from 1, dataset columns from 0.
        const int no = i + 1;
        TPutKind kind = kinds_[static_cast<size_t>(i)];
        // A sql_variant holding bytes is stored as a binary column's are.
        if (kind == TPutKind::MemoText && field.Value().Kind() == TDbValueKind::Bytes) kind = TPutKind::Bytes;
        if (field.IsNull()) {
            // Numbers are blank-filled here; every other kind is blank already.
            if (kind == TPutKind::Integer || kind == TPutKind::LargeInt || kind == TPutKind::Number) {
                table.PutString(no, std::string_view());
            } else if (kind == TPutKind::Boolean) {
                // A question mark is the DBF sign for a logical value that is not set, which keeps
                // NULL apart from false.
                table.PutString(no, "?");
            }
            continue;
        }
        switch (kind) {
        case TPutKind::Integer:
            table.PutInteger(no, static_cast<int64_t>(field.AsInteger()));
            break;
        case TPutKind::LargeInt:
            table.PutInteger(no, field.AsLargeInt());
            break;
        case TPutKind::Boolean:
            table.PutBoolean(no, field.AsBoolean());
            break;
        case TPutKind::Number: {
            // The kind of the value decides, not the column type. Packed decimals, currency and
            // integers are formatted from their decimal digits, so they do not pass through a
            // double and lose precision.
            const TDbValue& value = field.Value();
            const int width = widths_[static_cast<size_t>(i)];
            const int places = places_[static_cast<size_t>(i)];
            size_t n = 0;
            bool rounded = false;
            switch (value.Kind()) {
            case TDbValueKind::Bcd: n = FormatBcd(buf, sizeof buf, value.RawBcd(), places, rounded); break;
            case TDbValueKind::Currency:
                n = FormatBcd(buf, sizeof buf, CurrencyToBcd(value.RawCurrency()), places, rounded);
                break;
            case TDbValueKind::Integer:
                n = FormatBcd(buf, sizeof buf, Int64ToBcd(value.RawInteger()), places, rounded);
                break;
            default: {
                double v = field.AsFloat();
                if (!std::isfinite(v)) {
                    throw EDravelError("Invalid Number value for field " +
                                       FieldLabel(names_[static_cast<size_t>(i)], field));
                }
                if (v == 0) v = 0;  // no "-0.0000"
                auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
                // A failed conversion yields the full buffer size, which is more than any field
                // width, so the check below refuses the value.
                n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : sizeof buf;
                if (n < sizeof buf) {
                    // Kept when the text reads back as the same value (a real's
                    // as the same single-precision value).
                    double back = 0;
                    std::from_chars(buf, buf + n, back);
                    // Example: a real 0.1 is 0.100000001490116 as a double, and its text 0.1000
                    // reads back as a different double but the same float, so it is not counted as
                    // rounded. The cast test makes sure the value really is single precision.
                    const bool single =
                        single_[static_cast<size_t>(i)] && static_cast<double>(static_cast<float>(v)) == v;
                    rounded = single ? static_cast<float>(back) != static_cast<float>(v) : back != v;
                }
                break;
            }
            }
            // A number is refused rather than cut, since missing digits would make it a different
            // number. For example, 17 whole digits with four places need 22 characters and do not
            // fit in 20.
            if (n > static_cast<size_t>(width)) {
                throw EDravelError("numeric value too big in field " +
                                   FieldLabel(names_[static_cast<size_t>(i)], field) + " - " +
                                   std::string(buf, std::min(n, sizeof buf)));
            }
            if (rounded) rounded_.Add(field, 1);
            table.PutString(no, std::string_view(buf, n));
            break;
        }
        case TPutKind::Date: {
            int y, m, d;
            DecodeDate(field.AsDateTime(), y, m, d);
            // The year must fit four digits, so that the text below has exactly 8 characters: 5
            // March 2024 becomes 20240305.
            if (y < 1 || y > 9999)
                throw EDravelError("Invalid Date value for field " + FieldLabel(names_[static_cast<size_t>(i)], field));
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
            table.PutString(no, std::string_view(buf, 8));
            break;
        }
        case TPutKind::Time:
        case TPutKind::DateTime:
            text_.clear();
            AppendFormatDateTime(text_, kind == TPutKind::Time ? "hh:nn:ss" : "yyyy-mm-dd hh:nn:ss", field.AsDateTime(),
                                 FormatSettings());
            // These widths equal the length of the formatted text and the field widths given by
            // DBFFieldTypeText.
            PutText(table, no, field, kind == TPutKind::Time ? 8 : 19);
            break;
        case TPutKind::Text:
            field.GetText(text_);
            PutText(table, no, field, static_cast<size_t>(widths_[static_cast<size_t>(i)]));
            break;
        case TPutKind::Bytes: {
            std::string_view data = field.BlobData();
            // Checked before anything is put in the memo. The bytes cannot be altered to avoid the
            // mark, so the value is refused.
            if (memoEndsAtMark_ && data.find('\x1A') != std::string_view::npos) RefuseMemoMark(field, memoEndsAtMark_);
            int64_t size = static_cast<int64_t>(data.size());
            table.PutBlob(no, data.data(), size);
            break;
        }
        case TPutKind::MemoText: {
            field.GetText(text_);
            encoded_.clear();
            size_t replaced = 0;
            // A memo has no width limit, so text is never cut here and only replaced characters
            // are counted.
            codePage_->Encode(text_, SIZE_MAX, encoded_, &replaced);
            replaced_.Add(field, replaced);
            // The encoded bytes are searched, not the source text, because they are what the memo
            // will hold.
            if (memoEndsAtMark_ && encoded_.find('\x1A') != std::string::npos) RefuseMemoMark(field, memoEndsAtMark_);
            int64_t size = static_cast<int64_t>(encoded_.size());
            table.PutBlob(no, encoded_.data(), size);
            break;
        }
        }
    }
    table.Post();
}

// Connects the DBF export type with this writer and its properties class; it has to run before the
// type is looked up.
void RegisterDBFDataWriters() {
    RegisterDataWriter<TDBFDataWriter, TDBFWriterProperties>(TExportTypeCode::DBF);
}

}  // namespace dbf
