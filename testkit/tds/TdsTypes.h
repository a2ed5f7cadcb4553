#pragma once
// SQL Server's types as the TDS 7.4 stand-in sends them: a type written as
// SQL Server writes it ("decimal(38,10)", "nvarchar(max)",
// "varchar(40) COLLATE Cyrillic_General_CI_AS"), its TYPE_INFO in a column
// description, and its values in rows ([MS-TDS] 2.2.5.4 to 2.2.5.5).
//
// Values come in as cells of five kinds, the storage classes of SQLite:
// integers, doubles, text (UTF-8) and bytes, or null. Texts carry what has no
// integer or double form: exact numbers ("-12.50"), dates and times in ISO
// form ("2024-02-29 13:45:30.1234567 +14:00"), GUIDs and, for sql_variant, the
// base type before a colon ("int:42", "decimal(10,2):12.50"; a text without a
// known type is an nvarchar). A value the type cannot hold raises ETdsValue.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tds {

class ETdsValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Little-endian output, as TDS writes everything but packet headers.
class TWriter {
public:
    void U8(uint8_t v) { bytes_ += static_cast<char>(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void Raw(std::string_view bytes) { bytes_ += bytes; }
    // UTF-16LE of the UTF-8 text, without a length.
    void Utf16(std::string_view utf8);
    // B_VARCHAR and US_VARCHAR: a count of UTF-16 units (one or two bytes),
    // then the units.
    void BVarChar(std::string_view utf8);
    void UsVarChar(std::string_view utf8);
    std::string& Bytes() { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    std::string bytes_;
};

enum class TSqlBase : uint8_t {
    TinyInt, SmallInt, Int, BigInt, Bit, Decimal, Numeric, Money, SmallMoney, Real, Float,
    DateTime, SmallDateTime, Date, Time, DateTime2, DateTimeOffset,
    Char, VarChar, NChar, NVarChar, Text, NText, Binary, VarBinary, Image,
    UniqueIdentifier, Xml, Variant, Timestamp,
};

struct TSqlType {
    TSqlBase Base = TSqlBase::NVarChar;
    int Length = 0;      // characters of text kinds, bytes of binary kinds; -1 for (max)
    int Precision = 0;   // decimal, numeric
    int Scale = 0;       // decimal, numeric; fraction digits of time kinds
    int CodePage = 1252; // of char, varchar and text: 1252 or 1251
};

// False for a text that names no type above. Sizes as SQL Server defaults
// them: "decimal" is (18,0), "datetime2" (7), "varchar" (1), "sysname"
// nvarchar(128).
bool ParseSqlType(std::string_view text, TSqlType& type);
// The type as SQL Server writes it: "decimal(38,10)", "nvarchar(max)".
std::string SqlTypeName(const TSqlType& type);
// SQL_VARIANT_PROPERTY(value, 'BaseType') of a stored sql_variant text
// ("float:0.1" is "float"; a text without a type is "nvarchar").
std::string VariantBaseTypeName(const std::string& stored);

struct TCell {
    enum class TKind : uint8_t { Null, Int, Real, Text, Blob } Kind = TKind::Null;
    int64_t Int = 0;
    double Real = 0;
    std::string Text;  // text or bytes

    static TCell Null() { return {}; }
    static TCell FromInt(int64_t v) { TCell c; c.Kind = TKind::Int; c.Int = v; return c; }
    static TCell FromReal(double v) { TCell c; c.Kind = TKind::Real; c.Real = v; return c; }
    static TCell FromText(std::string v) { TCell c; c.Kind = TKind::Text; c.Text = std::move(v); return c; }
    static TCell FromBlob(std::string v) { TCell c; c.Kind = TKind::Blob; c.Text = std::move(v); return c; }
};

// Whether values of the type go out as PLP chunks (the (max) kinds and xml).
bool IsPlp(const TSqlType& type);
// UserType of the column description: 80 for timestamp, else 0.
uint32_t UserType(const TSqlType& type);
// TYPE_INFO of the column description (TableName parts of text, ntext and
// image included: one part, Table).
void WriteTypeInfo(TWriter& out, const TSqlType& type, std::string_view table = "t");
// One value of a ROW token.
void WriteValue(TWriter& out, const TSqlType& type, const TCell& cell);

// Parts of dates, times and offsets read from ISO text.
struct TDateParts {
    int Year = 1900, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0;
    int64_t Nanos100 = 0;       // 100-nanosecond units past the second
    int OffsetMinutes = 0;
    bool HasDate = false, HasTime = false;
};
// "yyyy-mm-dd", "hh:mm[:ss[.f...]]" or the two joined by " " or "T",
// optionally followed by " +hh:mm" or " -hh:mm"; false for anything else
// (the fields are not checked against the calendar).
bool ParseIsoDate(std::string_view text, TDateParts& parts);
// Days since 0001-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day);

}  // namespace tds
