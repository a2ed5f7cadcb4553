/*
 * Turns SQL type declarations and cell values into the bytes that TDS uses for column descriptions
 * and row values. ParseSqlType reads a declaration into a TSqlType, WriteTypeInfo describes the
 * column from it, and WriteValue writes each value; both writers need the same TSqlType, because
 * the client reads a value by the sizes and collation announced for its column. Text and binary
 * values pass through Encoded, while numbers, dates and GUIDs are converted and checked in
 * FixedBytes. A value that its type cannot hold ends in Refuse, which throws ETdsValue. Nothing is
 * kept between calls but the constant table of type names, and output is appended to the caller's
 * TWriter.
 */
#include "tds/TdsTypes.h"

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tds {

// ---- TWriter ----

void TWriter::U16(uint16_t v) {
    // Low byte first, so 0x1234 goes out as 34 12. U32 and U64 build on this and inherit the
    // order.
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void TWriter::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

void TWriter::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

void TWriter::Utf16(std::string_view utf8) { bytes_ += Utf8ToUtf16LE(utf8); }

void TWriter::BVarChar(std::string_view utf8) {
    std::string w = Utf8ToUtf16LE(utf8);
    // The count is in UTF-16 units, not bytes or characters, so a character outside the basic
    // plane counts as two. It has one byte, so callers must keep the text within 255 units.
    U8(static_cast<uint8_t>(w.size() / 2));
    bytes_ += w;
}

void TWriter::UsVarChar(std::string_view utf8) {
    std::string w = Utf8ToUtf16LE(utf8);
    // Same form as BVarChar with a two-byte count, which allows up to 65535 units.
    U16(static_cast<uint16_t>(w.size() / 2));
    bytes_ += w;
}

// ---- type names ----

namespace {

struct TNamed {
    const char* Name;
    TSqlBase Base;
};

// The order matters where two names share a base: SqlTypeName takes the first match, so a column
// declared rowversion is reported as timestamp. ParseSqlType accepts both names.
const TNamed kNames[] = {
    {"tinyint", TSqlBase::TinyInt}, {"smallint", TSqlBase::SmallInt}, {"int", TSqlBase::Int},
    {"bigint", TSqlBase::BigInt}, {"bit", TSqlBase::Bit}, {"decimal", TSqlBase::Decimal},
    {"numeric", TSqlBase::Numeric}, {"money", TSqlBase::Money}, {"smallmoney", TSqlBase::SmallMoney},
    {"real", TSqlBase::Real}, {"float", TSqlBase::Float}, {"datetime", TSqlBase::DateTime},
    {"smalldatetime", TSqlBase::SmallDateTime}, {"date", TSqlBase::Date}, {"time", TSqlBase::Time},
    {"datetime2", TSqlBase::DateTime2}, {"datetimeoffset", TSqlBase::DateTimeOffset},
    {"char", TSqlBase::Char}, {"varchar", TSqlBase::VarChar}, {"nchar", TSqlBase::NChar},
    {"nvarchar", TSqlBase::NVarChar}, {"text", TSqlBase::Text}, {"ntext", TSqlBase::NText},
    {"binary", TSqlBase::Binary}, {"varbinary", TSqlBase::VarBinary}, {"image", TSqlBase::Image},
    {"uniqueidentifier", TSqlBase::UniqueIdentifier}, {"xml", TSqlBase::Xml},
    {"sql_variant", TSqlBase::Variant}, {"timestamp", TSqlBase::Timestamp}, {"rowversion", TSqlBase::Timestamp},
};

bool IsAnsiText(TSqlBase b) { return b == TSqlBase::Char || b == TSqlBase::VarChar || b == TSqlBase::Text; }

bool IsUnicodeText(TSqlBase b) { return b == TSqlBase::NChar || b == TSqlBase::NVarChar || b == TSqlBase::NText; }

}  // namespace

// Cuts the text into collation, name and arguments, then checks the arguments against the rules of
// the base type. "VARCHAR(40) COLLATE Cyrillic_General_CI_AS" gives VarChar with Length 40 and
// CodePage 1251. The output is reset at the start and filled along the way, so after a false
// return it may be half set and must not be used.
bool ParseSqlType(std::string_view text, TSqlType& type) {
    std::string t = LowerCase(Trim(text));
    type = TSqlType{};
    // The text is already in lower case, so the keyword is found however it was written. The
    // clause has to go before the name is looked up, since the name must match a table entry
    // exactly.
    if (size_t c = t.find(" collate "); c != std::string::npos) {
        std::string collation = Trim(t.substr(c + 9));
        t = Trim(t.substr(0, c));
        // A collation picks the code page for char, varchar and text values. Names with "latin1"
        // or "cp1" keep the default page, and other collations are refused rather than encoded
        // with the wrong table.
        if (collation.rfind("cyrillic", 0) == 0)
            type.CodePage = 1251;
        else if (collation.find("latin1") == std::string::npos && collation.find("cp1") == std::string::npos)
            return false;
    }
    std::string name = t, args;
    if (size_t open = t.find('('); open != std::string::npos) {
        size_t close = t.find(')', open);
        if (close == std::string::npos)
            return false;
        name = Trim(t.substr(0, open));
        args = Trim(t.substr(open + 1, close - open - 1));
    }
    // An alias and not a base type, so it is absent from the table; SqlTypeName gives it back as
    // nvarchar(128).
    if (name == "sysname") {
        type.Base = TSqlBase::NVarChar;
        type.Length = 128;
        return args.empty();
    }
    bool found = false;
    for (const TNamed& n : kNames)
        if (name == n.Name) {
            type.Base = n.Base;
            found = true;
        }
    if (!found)
        return false;
    // -2 means that no argument was given, because -1 already stands for "max". So "varchar" ends
    // with length 1 and "varchar(max)" with length -1.
    int a = -2, b = -2;
    if (!args.empty()) {
        if (args == "max") {
            a = -1;
        } else {
            size_t comma = args.find(',');
            std::string first = Trim(args.substr(0, comma));
            if (std::from_chars(first.data(), first.data() + first.size(), a).ec != std::errc())
                return false;
            if (comma != std::string::npos) {
                std::string second = Trim(args.substr(comma + 1));
                if (std::from_chars(second.data(), second.data() + second.size(), b).ec != std::errc())
                    return false;
            }
        }
    }
    switch (type.Base) {
    case TSqlBase::Decimal: case TSqlBase::Numeric:
        // A bare "decimal" is decimal(18,0). "decimal(max)" arrives here as precision -1 and fails
        // the range check, as does a scale larger than the precision.
        type.Precision = a == -2 ? 18 : a;
        type.Scale = b == -2 ? 0 : b;
        return type.Precision >= 1 && type.Precision <= 38 && type.Scale >= 0 && type.Scale <= type.Precision;
    case TSqlBase::Float:
        // float(1..24) is real.
        if (a >= 1 && a <= 24)
            type.Base = TSqlBase::Real;
        return b == -2;
    case TSqlBase::Time: case TSqlBase::DateTime2: case TSqlBase::DateTimeOffset:
        // Without an argument the scale is 7, the full 100 ns resolution that TDateParts carries.
        type.Scale = a == -2 ? 7 : a;
        return type.Scale >= 0 && type.Scale <= 7 && b == -2;
    case TSqlBase::Char: case TSqlBase::NChar: case TSqlBase::Binary:
        type.Length = a == -2 ? 1 : a;
        // "max" is -1 and fails here, since a padded type needs a definite length. The limit for
        // nchar is 4000 because its length counts two-byte units, which makes the same 8000 bytes.
        return type.Length >= 1 && type.Length <= (type.Base == TSqlBase::NChar ? 4000 : 8000);
    case TSqlBase::VarChar: case TSqlBase::NVarChar: case TSqlBase::VarBinary:
        type.Length = a == -2 ? 1 : a;
        // Only these three types accept -1; IsPlp later reads the negative length as the sign to
        // send the value in chunks.
        return type.Length == -1 || (type.Length >= 1 && type.Length <= (type.Base == TSqlBase::NVarChar ? 4000 : 8000));
    case TSqlBase::Timestamp:
        // The length is set although it is never declared, because the writers treat this type
        // like binary(8) and read Length for both the description and the padding.
        type.Length = 8;
        return args.empty();
    default:
        return args.empty();
    }
}

// Gives the declaration back in lower case with its arguments, a negative length as "max". The
// collation is left out, so parsing the result again does not restore a code page of 1251.
std::string SqlTypeName(const TSqlType& type) {
    std::string name;
    for (const TNamed& n : kNames)
        if (n.Base == type.Base) {
            name = n.Name;
            break;
        }
    switch (type.Base) {
    case TSqlBase::Decimal: case TSqlBase::Numeric:
        return name + "(" + std::to_string(type.Precision) + "," + std::to_string(type.Scale) + ")";
    case TSqlBase::Time: case TSqlBase::DateTime2: case TSqlBase::DateTimeOffset:
        return name + "(" + std::to_string(type.Scale) + ")";
    case TSqlBase::Char: case TSqlBase::VarChar: case TSqlBase::NChar: case TSqlBase::NVarChar:
    case TSqlBase::Binary: case TSqlBase::VarBinary:
        return name + "(" + (type.Length < 0 ? std::string("max") : std::to_string(type.Length)) + ")";
    default:
        return name;
    }
}

// ---- dates ----

int64_t DaysFromCivil(int year, int month, int day) {
    // Days since 1970-01-01 (H. Hinnant's algorithm), moved to 0001-01-01.
    int64_t y = year - (month <= 2 ? 1 : 0);
    // Floor division, so that negative years fall into the era before and the year of the era
    // stays within 0 to 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // The year is counted from March, which puts the leap day at its end. (153 * m + 2) / 5 gives
    // the days before month m: March is 0 and gives 0, April is 1 and gives 31.
    int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. The two constants move day 0 to 0001-01-01: for that
    // date the year becomes 0 and the day of the era 306, and 306 - 719468 + 719162 is 0.
    return era * 146097 + doe - 719468 + 719162;
}

// Accepts a date, a time or both, with an optional offset, and checks only the form. Ranges such
// as month 13 or hour 25 are left to CellDate. A false return may leave some parts filled in.
bool ParseIsoDate(std::string_view text, TDateParts& p) {
    p = TDateParts{};
    std::string s = Trim(text);
    size_t i = 0;
    // Reads exactly the given count of digits, and moves the position only when all of them are
    // there.
    auto number = [&](size_t digits, int& out) {
        if (i + digits > s.size())
            return false;
        int v = 0;
        for (size_t k = 0; k < digits; ++k) {
            char c = s[i + k];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        i += digits;
        return true;
    };
    auto expect = [&](char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    if (s.size() >= 10 && s[4] == '-') {
        if (!number(4, p.Year) || !expect('-') || !number(2, p.Month) || !expect('-') || !number(2, p.Day))
            return false;
        p.HasDate = true;
        // The separator is skipped only if a time follows, seen by the colon after two more
        // characters. In "2024-05-01 +03:00" the blank stays, and the offset step below takes it.
        if (i < s.size() && (s[i] == ' ' || s[i] == 'T') && i + 3 < s.size() && s[i + 3] == ':')
            ++i;
    }
    if (i + 2 < s.size() && s[i + 2] == ':') {
        if (!number(2, p.Hour) || !expect(':') || !number(2, p.Minute))
            return false;
        // Seconds may be missing, as in "10:30", but a second colon must be followed by two
        // digits.
        if (expect(':') && !number(2, p.Second))
            return false;
        if (expect('.')) {
            int digits = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                // Digits gather as a whole number and are then scaled up to seven places: ".25"
                // gives 25, and five multiplications by ten make 2500000 units of 100 ns. An
                // eighth digit is refused rather than dropped.
                if (digits < 7)
                    p.Nanos100 = p.Nanos100 * 10 + (s[i] - '0');
                ++digits;
                ++i;
            }
            if (digits == 0 || digits > 7)
                return false;
            for (int k = digits; k < 7; ++k)
                p.Nanos100 *= 10;
        }
        p.HasTime = true;
    }
    if (i < s.size() && s[i] == ' ')
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int sign = s[i] == '-' ? -1 : 1;
        ++i;
        int h = 0, m = 0;
        if (!number(2, h) || !expect(':') || !number(2, m))
            return false;
        // The sign covers hours and minutes together, so "-05:30" is -330.
        p.OffsetMinutes = sign * (h * 60 + m);
    }
    // The whole text must be used up, and an offset alone is not a value.
    return i == s.size() && (p.HasDate || p.HasTime);
}

// ---- values ----

namespace {

[[noreturn]] void Refuse(const TSqlType& type, const std::string& why) {
    throw ETdsValue("a value for " + SqlTypeName(type) + ": " + why);
}

// Seventeen significant digits are enough to read a double back unchanged, so 0.1 becomes
// "0.10000000000000001". WriteValue handles nulls before it asks for text, so a null that gets
// here is refused.
std::string CellText(const TSqlType& type, const TCell& cell) {
    switch (cell.Kind) {
    case TCell::TKind::Text: case TCell::TKind::Blob: return cell.Text;
    case TCell::TKind::Int: return std::to_string(cell.Int);
    case TCell::TKind::Real: {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, cell.Real, std::chars_format::general, 17);
        return std::string(buf, r.ptr);
    }
    case TCell::TKind::Null: break;
    }
    Refuse(type, "null");
}

int64_t CellInt(const TSqlType& type, const TCell& cell) {
    if (cell.Kind == TCell::TKind::Int)
        return cell.Int;
    std::string t = cell.Kind == TCell::TKind::Real ? CellText(type, cell) : Trim(CellText(type, cell));
    if (cell.Kind == TCell::TKind::Real) {
        // Only whole numbers pass, so 3.0 is 3 and 3.5 is refused. The limit lies just under 2^63,
        // which keeps the cast below defined; NaN fails the first comparison and infinity the
        // second.
        if (cell.Real != std::floor(cell.Real) || std::fabs(cell.Real) > 9.2e18)
            Refuse(type, "'" + t + "' is not an integer");
        return static_cast<int64_t>(cell.Real);
    }
    int64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The parser must reach the end of the text, so "12.0" and "12 kg" are refused. A leading plus
    // is refused too, since from_chars reads only a minus sign.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        Refuse(type, "'" + t + "' is not an integer");
    return v;
}

double CellReal(const TSqlType& type, const TCell& cell) {
    if (cell.Kind == TCell::TKind::Real)
        return cell.Real;
    if (cell.Kind == TCell::TKind::Int)
        return static_cast<double>(cell.Int);
    std::string t = Trim(cell.Text);
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        Refuse(type, "'" + t + "' is not a number");
    return v;
}

// An exact decimal: the digits as an unsigned 128-bit integer scaled by
// 10^scale, rounded half away from zero.
struct TExact {
    // Held apart from Units, which is unsigned; the decimal form also sends the sign as a byte of
    // its own.
    bool Negative = false;
    unsigned __int128 Units = 0;
};

// Works on decimal digits, so text never passes through a double. "-12.345" with scale 2 and
// precision 5 pushes 1, 2, 3, 4 and then rounds up on the 5, which gives Negative with 1235 units.
TExact CellExact(const TSqlType& type, const TCell& cell, int scale, int precision) {
    std::string t;
    if (cell.Kind == TCell::TKind::Real) {
        // Fixed notation avoids an exponent, which the digit check below would refuse. The buffer
        // covers the longest case, 309 digits before the point and 38 after it with sign and
        // point. A double is already rounded to the scale here.
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, cell.Real, std::chars_format::fixed, scale);
        t.assign(buf, r.ptr);
    } else {
        t = Trim(CellText(type, cell));
    }
    TExact e;
    std::string_view rest(t);
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
        e.Negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    size_t point = rest.find('.');
    std::string_view whole = rest.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
    // An empty part counts as digits, so ".5" and "5." are accepted; the test below refuses text
    // where both parts are empty.
    auto digits = [](std::string_view d) {
        return d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction))
        Refuse(type, "'" + t + "' is not a decimal number");
    // The first number of units that does not fit. For decimal(5,2) it is 100000, so 999.99
    // passes, while 1000 is refused, and so is 999.995 once it is rounded up.
    unsigned __int128 max = 1;
    for (int k = 0; k < precision; ++k)
        max *= 10;
    auto push = [&](char c) {
        e.Units = e.Units * 10 + static_cast<unsigned>(c - '0');
        if (e.Units >= max)
            Refuse(type, "'" + t + "' does not fit");
    };
    for (char c : whole)
        push(c);
    // Pushes exactly as many places as the scale has, with zeros for missing ones: "7" at scale 2
    // becomes 700 units.
    for (int k = 0; k < scale; ++k)
        push(k < static_cast<int>(fraction.size()) ? fraction[static_cast<size_t>(k)] : '0');
    // Rounded half away from zero, as SQL Server converts.
    if (static_cast<int>(fraction.size()) > scale && fraction[static_cast<size_t>(scale)] >= '5' && ++e.Units >= max)
        Refuse(type, "'" + t + "' does not fit");
    // A small negative value can round to nothing, as -0.001 does at scale 2, and must not go out
    // as a negative zero.
    if (e.Units == 0)
        e.Negative = false;
    return e;
}

// Takes dates from text cells only; a number is refused even if it could be read as a day count.
// The calendar check is skipped for a time without a date.
TDateParts CellDate(const TSqlType& type, const TCell& cell) {
    TDateParts p;
    if (cell.Kind != TCell::TKind::Text || !ParseIsoDate(cell.Text, p))
        Refuse(type, "'" + CellText(type, cell) + "' is not a date or time");
    if (p.HasDate && (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > 31))
        Refuse(type, "'" + cell.Text + "' is outside the calendar");
    if (p.Hour > 23 || p.Minute > 59 || p.Second > 59 || p.OffsetMinutes < -14 * 60 || p.OffsetMinutes > 14 * 60)
        Refuse(type, "'" + cell.Text + "' is not a time of day");
    return p;
}

// The smallest width that holds a whole day at that scale: 8640000 units at scale 2 fit in three
// bytes, 864000000 at scale 4 in four, and 864000000000 at scale 7 in five.
int TimeBytes(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

// Cuts surplus digits off instead of rounding, so a time just before midnight stays within its
// day. At scale 3, 1.2345678 seconds are sent as 1234.
void WriteTime(TWriter& out, int scale, int64_t units100ns) {
    int64_t v = units100ns;
    for (int k = scale; k < 7; ++k)
        v /= 10;
    for (int k = 0; k < TimeBytes(scale); ++k)
        out.U8(static_cast<uint8_t>(v >> (8 * k)));
}

// Three bytes, low byte first, counting from 0001-01-01 as DaysFromCivil does. The last day of
// year 9999 is 3652058 and fits.
void WriteDate(TWriter& out, int64_t days) {
    for (int k = 0; k < 3; ++k)
        out.U8(static_cast<uint8_t>(days >> (8 * k)));
}

int64_t TimeOfDay100ns(const TDateParts& p) {
    // The 60LL makes the whole product 64 bits wide; a single hour is already 36000000000 units.
    return ((p.Hour * 60LL + p.Minute) * 60 + p.Second) * 10000000LL + p.Nanos100;
}

// Writes five bytes. The choice tests for 1251 just as Encoded does, and the two must stay in
// step, or the client would decode text with another code page than the one it was written in.
void WriteCollation(TWriter& out, int codePage) {
    // SQL_Latin1_General_CP1_CI_AS (LCID 0x0409, sort id 52) or
    // Cyrillic_General_CI_AS (LCID 0x0419, a Windows collation): case,
    // kana and width insensitive.
    out.U32((codePage == 1251 ? 0x0419u : 0x0409u) | 0x00D00000u);
    out.U8(codePage == 1251 ? 0 : 52);
}

std::string Encoded(const TSqlType& type, const std::string& utf8) {
    if (IsUnicodeText(type.Base) || type.Base == TSqlBase::Xml)
        return Utf8ToUtf16LE(utf8);
    if (IsAnsiText(type.Base)) {
        std::string s = Utf8ToCodePage(utf8, type.CodePage == 1251 ? "CP1251" : "CP1252");
        // Converting back and comparing finds characters that the code page lacks. Cyrillic text
        // in a 1252 column raises an error here instead of reaching the client altered.
        if (CodePageToUtf8(s, type.CodePage == 1251 ? "CP1251" : "CP1252") != utf8)
            Refuse(type, "the text has characters outside code page " + std::to_string(type.CodePage));
        return s;
    }
    return utf8;
}

// Writes the total length, the chunks, each with its own length, and a zero length as the end
// mark. 20000 bytes go out as chunks of 8000, 8000 and 4000. An empty value is a total of 0 and
// the end mark, which differs from the null that WriteValue sends.
void WritePlp(TWriter& out, const std::string& bytes) {
    out.U64(bytes.size());
    // Chunks of at most 8000 bytes, as SQL Server sends them.
    for (size_t at = 0; at < bytes.size(); at += 8000) {
        size_t n = std::min<size_t>(8000, bytes.size() - at);
        out.U32(static_cast<uint32_t>(n));
        out.Raw(std::string_view(bytes).substr(at, n));
    }
    out.U32(0);
}

std::string GuidBytes(const TSqlType& type, const std::string& text) {
    std::string hex;
    for (char c : text)
        if (c != '-' && c != '{' && c != '}')
            hex += c;
    if (hex.size() != 32)
        Refuse(type, "'" + text + "' is not a GUID");
    std::string raw(16, '\0');
    for (int k = 0; k < 16; ++k) {
        unsigned byte;
        if (std::from_chars(hex.data() + 2 * k, hex.data() + 2 * k + 2, byte, 16).ec != std::errc())
            Refuse(type, "'" + text + "' is not a GUID");
        raw[k] = static_cast<char>(byte);
    }
    // The first three groups are little-endian on the wire.
    std::string wire = raw;
    // A text that begins 00112233-4455-6677 is sent as 33 22 11 00 55 44 77 66; the last eight
    // bytes keep their order.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int k = 0; k < 16; ++k)
        wire[k] = raw[order[k]];
    return wire;
}

// The bytes of a fixed-size value (no length prefix); for variants and the
// nullable forms alike.
std::string FixedBytes(const TSqlType& type, const TCell& cell) {
    TWriter w;
    switch (type.Base) {
    case TSqlBase::TinyInt: {
        int64_t v = CellInt(type, cell);
        // The range is checked before the cast, which would otherwise send 256 as 0. The wider
        // integers below follow the same pattern, and bigint needs no check because CellInt
        // already returns 64 bits.
        if (v < 0 || v > 255)
            Refuse(type, std::to_string(v) + " is out of range");
        w.U8(static_cast<uint8_t>(v));
        break;
    }
    case TSqlBase::SmallInt: {
        int64_t v = CellInt(type, cell);
        if (v < -32768 || v > 32767)
            Refuse(type, std::to_string(v) + " is out of range");
        w.U16(static_cast<uint16_t>(v));
        break;
    }
    case TSqlBase::Int: {
        int64_t v = CellInt(type, cell);
        if (v < INT32_MIN || v > INT32_MAX)
            Refuse(type, std::to_string(v) + " is out of range");
        w.U32(static_cast<uint32_t>(v));
        break;
    }
    case TSqlBase::BigInt: w.U64(static_cast<uint64_t>(CellInt(type, cell))); break;
    // Any integer other than zero is sent as 1.
    case TSqlBase::Bit: w.U8(CellInt(type, cell) != 0 ? 1 : 0); break;
    case TSqlBase::Real: {
        float f = static_cast<float>(CellReal(type, cell));
        uint32_t u;
        // Copies the bit pattern, which a pointer cast could not do within the language's aliasing
        // rules.
        std::memcpy(&u, &f, 4);
        w.U32(u);
        break;
    }
    case TSqlBase::Float: {
        double d = CellReal(type, cell);
        uint64_t u;
        std::memcpy(&u, &d, 8);
        w.U64(u);
        break;
    }
    case TSqlBase::Money: case TSqlBase::SmallMoney: {
        // Ten-thousandths in 64 bits (money) or 32 (smallmoney).
        const TExact e = CellExact(type, cell, 4, type.Base == TSqlBase::Money ? 19 : 10);
        const uint64_t magnitude = static_cast<uint64_t>(e.Units);
        // The negative side reaches one unit further, to 2^63. The 19 digits allowed for money
        // stay below 2^64, so the cast to magnitude loses nothing.
        if (e.Units > (static_cast<unsigned __int128>(1) << 63) - (e.Negative ? 0 : 1))
            Refuse(type, "out of range");
        // Negating as unsigned also works for 2^63, whose negative has no positive counterpart in
        // a signed 64-bit integer.
        const int64_t units = static_cast<int64_t>(e.Negative ? 0 - magnitude : magnitude);
        if (type.Base == TSqlBase::SmallMoney) {
            if (units < INT32_MIN || units > INT32_MAX)
                Refuse(type, "out of range");
            w.U32(static_cast<uint32_t>(units));
        } else {
            // The high half first.
            w.U32(static_cast<uint32_t>(static_cast<uint64_t>(units) >> 32));
            // For 1.5 the value is 15000 units: a high half of 0, then 98 3A 00 00.
            w.U32(static_cast<uint32_t>(units));
        }
        break;
    }
    case TSqlBase::DateTime: case TSqlBase::SmallDateTime: {
        TDateParts p = CellDate(type, cell);
        // A time without a date falls on 1900-01-01, which is day 0 of both types.
        int64_t days = (p.HasDate ? DaysFromCivil(p.Year, p.Month, p.Day) : DaysFromCivil(1900, 1, 1)) -
                       DaysFromCivil(1900, 1, 1);
        int64_t t = TimeOfDay100ns(p);
        if (type.Base == TSqlBase::DateTime) {
            if (days < DaysFromCivil(1753, 1, 1) - DaysFromCivil(1900, 1, 1))
                Refuse(type, "'" + cell.Text + "' is before 1753");
            // 1/300 seconds, rounded.
            int64_t ticks = (t * 3 + 50000) / 100000;
            // Rounding can reach midnight: 23:59:59.999 becomes 25920000 ticks, a full day, and
            // has to be sent as tick 0 of the next day.
            if (ticks >= 300LL * 86400) {
                ticks -= 300LL * 86400;
                ++days;
            }
            // Dates before 1900 give negative days, sent in two's complement.
            w.U32(static_cast<uint32_t>(static_cast<int32_t>(days)));
            w.U32(static_cast<uint32_t>(ticks));
        } else {
            if (days < 0 || days > 65535)
                Refuse(type, "'" + cell.Text + "' is outside 1900-01-01 .. 2079-06-06");
            int64_t minutes = (t + 300000000LL) / 600000000LL;
            w.U16(static_cast<uint16_t>(days));
            w.U16(static_cast<uint16_t>(minutes));
        }
        break;
    }
    case TSqlBase::Date: {
        TDateParts p = CellDate(type, cell);
        WriteDate(w, DaysFromCivil(p.Year, p.Month, p.Day));
        break;
    }
    case TSqlBase::Time: {
        TDateParts p = CellDate(type, cell);
        WriteTime(w, type.Scale, TimeOfDay100ns(p));
        break;
    }
    case TSqlBase::DateTime2: {
        TDateParts p = CellDate(type, cell);
        WriteTime(w, type.Scale, TimeOfDay100ns(p));
        WriteDate(w, DaysFromCivil(p.Year, p.Month, p.Day));
        break;
    }
    case TSqlBase::DateTimeOffset: {
        TDateParts p = CellDate(type, cell);
        // Sent as UTC with the offset beside it.
        int64_t local = DaysFromCivil(p.Year, p.Month, p.Day) * 864000000000LL + TimeOfDay100ns(p);
        // The date sent can differ from the one written: 01:00 on 1 May at +03:00 goes out as
        // 22:00 on 30 April with an offset of 180.
        int64_t utc = local - p.OffsetMinutes * 600000000LL;
        if (utc < 0 || utc >= DaysFromCivil(10000, 1, 1) * 864000000000LL)
            Refuse(type, "'" + cell.Text + "' is outside the calendar in UTC");
        // The check above leaves utc at zero or more, so remainder and quotient split it cleanly
        // into time of day and day.
        WriteTime(w, type.Scale, utc % 864000000000LL);
        WriteDate(w, utc / 864000000000LL);
        w.U16(static_cast<uint16_t>(static_cast<int16_t>(p.OffsetMinutes)));
        break;
    }
    case TSqlBase::UniqueIdentifier: w.Raw(GuidBytes(type, CellText(type, cell))); break;
    case TSqlBase::Decimal: case TSqlBase::Numeric: {
        TExact e = CellExact(type, cell, type.Scale, type.Precision);
        w.U8(e.Negative ? 0 : 1);
        // These widths must agree with FixedSize, which announces them with the sign byte
        // included. As decimal(10,2), 12.34 is the sign 01, then D2 04 and six zero bytes.
        int n = type.Precision <= 9 ? 4 : type.Precision <= 19 ? 8 : type.Precision <= 28 ? 12 : 16;
        for (int k = 0; k < n; ++k)
            w.U8(static_cast<uint8_t>(e.Units >> (8 * k)));
        break;
    }
    default: Refuse(type, "not a fixed-size type");
    }
    return std::move(w.Bytes());
}

// TDS type token of the nullable form.
uint8_t TypeToken(TSqlBase b) {
    // Types of different sizes share a token, such as the four integers under 0x26. The client
    // tells them apart by the size that WriteTypeInfo sends next.
    switch (b) {
    case TSqlBase::TinyInt: case TSqlBase::SmallInt: case TSqlBase::Int: case TSqlBase::BigInt: return 0x26;
    case TSqlBase::Bit: return 0x68;
    case TSqlBase::Decimal: return 0x6A;
    case TSqlBase::Numeric: return 0x6C;
    case TSqlBase::Money: case TSqlBase::SmallMoney: return 0x6E;
    case TSqlBase::Real: case TSqlBase::Float: return 0x6D;
    case TSqlBase::DateTime: case TSqlBase::SmallDateTime: return 0x6F;
    case TSqlBase::Date: return 0x28;
    case TSqlBase::Time: return 0x29;
    case TSqlBase::DateTime2: return 0x2A;
    case TSqlBase::DateTimeOffset: return 0x2B;
    case TSqlBase::Char: return 0xAF;
    case TSqlBase::VarChar: return 0xA7;
    case TSqlBase::NChar: return 0xEF;
    case TSqlBase::NVarChar: return 0xE7;
    case TSqlBase::Text: return 0x23;
    case TSqlBase::NText: return 0x63;
    case TSqlBase::Binary: case TSqlBase::Timestamp: return 0xAD;
    case TSqlBase::VarBinary: return 0xA5;
    case TSqlBase::Image: return 0x22;
    case TSqlBase::UniqueIdentifier: return 0x24;
    case TSqlBase::Xml: return 0xF1;
    case TSqlBase::Variant: return 0x62;
    }
    return 0;
}

// Fixed sizes of the nullable forms.
int FixedSize(const TSqlType& t) {
    switch (t.Base) {
    case TSqlBase::TinyInt: case TSqlBase::Bit: return 1;
    case TSqlBase::SmallInt: return 2;
    case TSqlBase::Int: case TSqlBase::Real: case TSqlBase::SmallMoney: case TSqlBase::SmallDateTime: return 4;
    case TSqlBase::BigInt: case TSqlBase::Float: case TSqlBase::Money: case TSqlBase::DateTime: return 8;
    case TSqlBase::UniqueIdentifier: return 16;
    case TSqlBase::Decimal: case TSqlBase::Numeric:
        // The extra byte is the sign, so the sizes are 5, 9, 13 and 17.
        return 1 + (t.Precision <= 9 ? 4 : t.Precision <= 19 ? 8 : t.Precision <= 28 ? 12 : 16);
    default: return 0;
    }
}

// The base type of a variant value: the fixed forms where there are ones.
uint8_t VariantToken(TSqlBase b) {
    switch (b) {
    case TSqlBase::TinyInt: return 0x30;
    case TSqlBase::SmallInt: return 0x34;
    case TSqlBase::Int: return 0x38;
    case TSqlBase::BigInt: return 0x7F;
    case TSqlBase::Bit: return 0x32;
    case TSqlBase::Real: return 0x3B;
    case TSqlBase::Float: return 0x3E;
    case TSqlBase::Money: return 0x3C;
    case TSqlBase::SmallMoney: return 0x7A;
    case TSqlBase::DateTime: return 0x3D;
    case TSqlBase::SmallDateTime: return 0x3A;
    default: return TypeToken(b);
    }
}

// sql_variant: the base type before a colon, else nvarchar(4000).
TSqlType VariantBase(const std::string& text, std::string& value) {
    TSqlType t;
    // "int:42" is split into the type int and the value "42". In "10:30" the part before the colon
    // names no type, so the whole text stays an nvarchar.
    if (size_t colon = text.find(':'); colon != std::string::npos && colon > 0 && colon < 40) {
        TSqlType named;
        // Large-object types and a nested variant are not accepted as a base; such text is kept
        // whole, prefix included, as nvarchar.
        if (ParseSqlType(text.substr(0, colon), named) && named.Base != TSqlBase::Variant && !IsPlp(named) &&
            named.Base != TSqlBase::Text && named.Base != TSqlBase::NText && named.Base != TSqlBase::Image) {
            value = text.substr(colon + 1);
            return named;
        }
    }
    t.Base = TSqlBase::NVarChar;
    t.Length = 4000;
    value = text;
    return t;
}

}  // namespace

std::string VariantBaseTypeName(const std::string& stored) {
    std::string value;
    const std::string name = SqlTypeName(VariantBase(stored, value));
    // Drops the arguments, so "decimal(10,2):1.5" gives "decimal".
    return name.substr(0, name.find('('));
}

// Tells which types travel in chunks. WriteTypeInfo announces the same set through 0xFFFF or the
// xml token, so a change here needs the matching change there.
bool IsPlp(const TSqlType& t) {
    return t.Base == TSqlBase::Xml ||
           ((t.Base == TSqlBase::VarChar || t.Base == TSqlBase::NVarChar || t.Base == TSqlBase::VarBinary) &&
            t.Length < 0);
}

// Timestamp shares its token with binary; this number is what sets the two apart for the client.
uint32_t UserType(const TSqlType& t) { return t.Base == TSqlBase::Timestamp ? 80 : 0; }

void WriteTypeInfo(TWriter& out, const TSqlType& t, std::string_view table) {
    out.U8(TypeToken(t.Base));
    switch (t.Base) {
    case TSqlBase::Decimal: case TSqlBase::Numeric:
        // decimal(38,10) is described as 6A 11 26 0A: token, 17 bytes, precision, scale.
        out.U8(static_cast<uint8_t>(FixedSize(t)));
        out.U8(static_cast<uint8_t>(t.Precision));
        out.U8(static_cast<uint8_t>(t.Scale));
        return;
    case TSqlBase::Date: return;
    case TSqlBase::Time: case TSqlBase::DateTime2: case TSqlBase::DateTimeOffset:
        out.U8(static_cast<uint8_t>(t.Scale));
        return;
    case TSqlBase::Char: case TSqlBase::VarChar:
        out.U16(t.Length < 0 ? 0xFFFF : static_cast<uint16_t>(t.Length));
        WriteCollation(out, t.CodePage);
        return;
    case TSqlBase::NChar: case TSqlBase::NVarChar:
        // The length is in bytes, so nvarchar(40) announces 80; 0xFFFF announces a value in
        // chunks.
        out.U16(t.Length < 0 ? 0xFFFF : static_cast<uint16_t>(t.Length * 2));
        WriteCollation(out, 1252);
        return;
    case TSqlBase::Binary: case TSqlBase::VarBinary: case TSqlBase::Timestamp:
        out.U16(t.Length < 0 ? 0xFFFF : static_cast<uint16_t>(t.Length));
        return;
    case TSqlBase::Text: case TSqlBase::NText: case TSqlBase::Image:
        out.U32(0x7FFFFFFF);
        if (t.Base != TSqlBase::Image)
            WriteCollation(out, t.Base == TSqlBase::Text ? t.CodePage : 1252);
        // The table's name is sent as a list with one part.
        out.U8(1);
        out.UsVarChar(table);
        return;
    case TSqlBase::Xml: out.U8(0); return;
    case TSqlBase::Variant: out.U32(8009); return;
    default: out.U8(static_cast<uint8_t>(FixedSize(t))); return;
    }
}

void WriteValue(TWriter& out, const TSqlType& t, const TCell& cell) {
    const bool null = cell.Kind == TCell::TKind::Null;
    // Must come before the switch: varchar(max) would otherwise enter the bounded case, where its
    // length of -1 turns into a huge limit.
    if (IsPlp(t)) {
        if (null)
            out.U64(~0ULL);
        else
            WritePlp(out, Encoded(t, CellText(t, cell)));
        return;
    }
    switch (t.Base) {
    case TSqlBase::Char: case TSqlBase::VarChar: case TSqlBase::NChar: case TSqlBase::NVarChar:
    case TSqlBase::Binary: case TSqlBase::VarBinary: case TSqlBase::Timestamp: {
        if (null) {
            // Null has a length value of its own here, because 0 means an empty string.
            out.U16(0xFFFF);
            return;
        }
        std::string bytes = Encoded(t, CellText(t, cell));
        // The limit is in bytes after encoding, so nvarchar(3) holds six. A longer value is
        // refused and never cut.
        size_t max = static_cast<size_t>(t.Length) * (IsUnicodeText(t.Base) ? 2 : 1);
        if (bytes.size() > max)
            Refuse(t, "a value of " + std::to_string(bytes.size()) + " bytes is longer than the column");
        // Fixed kinds are padded, with blanks or zero bytes.
        if (t.Base == TSqlBase::Char)
            bytes.append(max - bytes.size(), ' ');
        else if (t.Base == TSqlBase::NChar)
            while (bytes.size() < max)
                bytes += std::string(" \0", 2);
        else if (t.Base == TSqlBase::Binary || t.Base == TSqlBase::Timestamp)
            bytes.append(max - bytes.size(), '\0');
        out.U16(static_cast<uint16_t>(bytes.size()));
        out.Raw(bytes);
        return;
    }
    case TSqlBase::Text: case TSqlBase::NText: case TSqlBase::Image: {
        if (null) {
            out.U8(0);
            return;
        }
        std::string bytes = Encoded(t, CellText(t, cell));
        // The length of the text pointer, which also tells a value from a null, sent as 0. The
        // pointer and timestamp that follow are constant filler.
        out.U8(16);
        out.Raw(std::string(16, '\x01'));  // text pointer
        out.Raw(std::string(8, '\0'));     // timestamp
        out.U32(static_cast<uint32_t>(bytes.size()));
        out.Raw(bytes);
        return;
    }
    case TSqlBase::Variant: {
        if (null) {
            out.U32(0);
            return;
        }
        std::string text;
        TSqlType base = VariantBase(CellText(t, cell), text);
        TCell inner = TCell::FromText(text);
        TWriter v;
        // A variant carries its own description: token, count of property bytes, the properties,
        // then the value. "int:42" becomes 38 00 2A 00 00 00, with the total of 6 written in
        // front.
        v.U8(VariantToken(base.Base));
        switch (base.Base) {
        case TSqlBase::Decimal: case TSqlBase::Numeric:
            v.U8(2);
            v.U8(static_cast<uint8_t>(base.Precision));
            v.U8(static_cast<uint8_t>(base.Scale));
            v.Raw(FixedBytes(base, inner));
            break;
        case TSqlBase::Time: case TSqlBase::DateTime2: case TSqlBase::DateTimeOffset:
            v.U8(1);
            v.U8(static_cast<uint8_t>(base.Scale));
            v.Raw(FixedBytes(base, inner));
            break;
        case TSqlBase::Char: case TSqlBase::VarChar: case TSqlBase::NChar: case TSqlBase::NVarChar: {
            // Five bytes of collation and two of maximum length.
            v.U8(7);
            WriteCollation(v, IsAnsiText(base.Base) ? base.CodePage : 1252);
            v.U16(static_cast<uint16_t>(base.Length * (IsUnicodeText(base.Base) ? 2 : 1)));
            v.Raw(Encoded(base, text));
            break;
        }
        case TSqlBase::Binary: case TSqlBase::VarBinary: {
            v.U8(2);
            v.U16(static_cast<uint16_t>(base.Length));
            v.Raw(text);
            break;
        }
        default:
            v.U8(0);
            v.Raw(FixedBytes(base, inner));
            break;
        }
        // Built in a separate writer because the total goes first. The value inside has no length
        // of its own, so the client works it out from this total.
        out.U32(static_cast<uint32_t>(v.Size()));
        out.Raw(v.Bytes());
        return;
    }
    default: break;
    }
    if (null) {
        out.U8(0);
        return;
    }
    std::string bytes = FixedBytes(t, cell);
    // The remaining types carry a one-byte length, with 0 for null: 42 in an int column is 04 2A
    // 00 00 00.
    out.U8(static_cast<uint8_t>(bytes.size()));
    out.Raw(bytes);
}

}  // namespace tds
