#pragma once
// One value of a field or a parameter: null, Boolean, exact 64-bit integer,
// double, currency (a 64-bit integer in units of 1/10000), packed decimal,
// TDateTime, UTF-8 text or bytes. Texts and bytes live in one std::string
// whose capacity is kept when a new value of the same kind is assigned, so a
// field that is refilled row after row does not allocate for its values.
//
// Conversions between kinds never lose data silently: a value that does not
// fit the asked kind (a fraction read as integer, 2^40 read as 32-bit, a text
// that is no number) raises EConvertError.

#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"

#include <cstdint>
#include <string>
#include <string_view>

// Packed decimal: Precision digits, two per byte (high half first), of which
// the low six bits of SignSpecialPlaces count the places after the point;
// bit 7 of SignSpecialPlaces is the sign. 1.25 is precision 3, places 2,
// digits 1 2 5. Precision 1..64.
struct TBcd {
    uint8_t Precision = 1;
    uint8_t SignSpecialPlaces = 0;
    uint8_t Fraction[32] = {};

    int Places() const { return SignSpecialPlaces & 0x3F; }
    bool IsNegative() const { return (SignSpecialPlaces & 0x80) != 0; }
    int Digit(int index) const;  // 0..Precision-1, most significant first
};

bool operator==(const TBcd& a, const TBcd& b);  // same digits, places and sign

// Decimal text ("-123.4500", "1.5e+20") to packed decimal, keeping every digit
// and the written number of places. False for anything that is not
// [sign] digits [. digits] [e [sign] digits], or needs more than 64 digits or
// 63 places.
bool TryStrToBcd(std::string_view text, TBcd& result);
// Canonical text: "-" when negative, the integer digits without leading zeros
// ("0" when none), then "." and all places, trailing zeros kept ("12.50").
std::string BcdToStr(const TBcd& value);
double BcdToDouble(const TBcd& value);
// Exact conversions; false when the value does not fit (or, for integers and
// currency, would lose places that are not zero).
bool TryBcdToInt64(const TBcd& value, int64_t& result);
bool TryBcdToCurrency(const TBcd& value, int64_t& result);
TBcd Int64ToBcd(int64_t value);
TBcd CurrencyToBcd(int64_t units);

// Currency: 64-bit integer of 1/10000 units ("12.5" is 125000).
constexpr int64_t kCurrencyScale = 10000;
bool TryStrToCurrency(std::string_view text, int64_t& units);  // at most 4 places, exact
std::string CurrencyToStr(int64_t units);  // "12.5", "-0.0001", "3"
// The nearest double of an amount: units / 10000 done in doubles rounds the
// units first past 2^53 (977603529075.3831 gave 977603529075.3832).
double CurrencyToDouble(int64_t units);

enum class TDbValueKind : uint8_t { Null, Boolean, Integer, Float, Currency, Bcd, DateTime, String, Bytes };
// What a date-time value stands for where its column does not say (a
// sql_variant holds a date, a time of day or both).
enum class TDateTimePart : uint8_t { DateTime, Date, Time };

class TDbValue {
public:
    TDbValue() = default;

    static TDbValue FromBoolean(bool v);
    static TDbValue FromInteger(int64_t v);
    static TDbValue FromFloat(double v);
    // A 4-byte float (SQL Server's real), held as the double it widens to and
    // marked as such: IsSingle. Writers show it as the server does, by the
    // fewest digits that give that float back.
    static TDbValue FromSingle(float v);
    static TDbValue FromCurrency(int64_t units);
    static TDbValue FromBcd(const TBcd& v);
    static TDbValue FromDateTime(TDateTime v);
    static TDbValue FromString(std::string_view utf8);
    static TDbValue FromBytes(std::string_view bytes);

    TDbValueKind Kind() const { return kind_; }
    bool IsNull() const { return kind_ == TDbValueKind::Null; }

    // Setters keep the text buffer's capacity.
    void Clear() { kind_ = TDbValueKind::Null; }
    void SetBoolean(bool v);
    void SetInteger(int64_t v);
    void SetFloat(double v);
    void SetSingle(float v);
    void SetCurrency(int64_t units);
    void SetBcd(const TBcd& v);
    void SetDateTime(TDateTime v, TDateTimePart part = TDateTimePart::DateTime);
    void SetString(std::string_view utf8);
    void SetBytes(std::string_view bytes);
    // Direct access to the text buffer for filling it in place; marks the value
    // as a String or Bytes.
    std::string& StringBuffer(TDbValueKind kind = TDbValueKind::String);

    // Raw access without conversion (valid for the matching kind only).
    bool RawBoolean() const { return u_.b; }
    int64_t RawInteger() const { return u_.i; }
    double RawFloat() const { return u_.f; }
    int64_t RawCurrency() const { return u_.i; }
    TBcd RawBcd() const;
    TDateTime RawDateTime() const { return u_.f; }
    TDateTimePart DateTimePart() const { return part_; }  // of a DateTime value
    bool IsSingle() const { return kind_ == TDbValueKind::Float && single_; }
    const std::string& RawText() const { return text_; }

    // Conversions (EConvertError when the value does not fit; a null value
    // reads as 0, false, 0.0 or empty text).
    bool AsBoolean() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    // AsFloat, except that a single is the double of its own shortest text
    // (SingleAsShownDouble): what a writer puts where a double goes (a
    // number cell, an Access double, the digits of a text), so a real
    // -0.005 shows as -0.005 there.
    double AsShownFloat() const;
    int64_t AsCurrency() const;
    TBcd AsBcd() const;
    TDateTime AsDateTime() const;
    // The value's own text, independent of any locale: integers in decimal,
    // floats in the shortest form that reads back exactly ("0.1", "1e+300";
    // a single as the float it is: "-0.005"),
    // currency and decimals as CurrencyToStr and BcdToStr, Booleans "True" or
    // "False", date-times "yyyy-mm-dd hh:nn:ss" (".zzz" when there are
    // milliseconds; date only when there is no time part), text and bytes as
    // they are, null as "".
    std::string AsString() const;

    friend bool operator==(const TDbValue& a, const TDbValue& b);

private:
    TDbValueKind kind_ = TDbValueKind::Null;
    TDateTimePart part_ = TDateTimePart::DateTime;
    bool single_ = false;  // of a Float value
    union {
        bool b;
        int64_t i;
        double f;
    } u_{};
    // Text, bytes, or the packed digits of a decimal (short decimals stay in
    // the string's own small buffer).
    std::string text_;
};

// Text forms used for date and time values throughout the data layer.
std::string DateToIsoText(TDateTime value);            // yyyy-mm-dd
std::string TimeToIsoText(TDateTime value);            // hh:nn:ss[.zzz]
std::string DateTimeToIsoText(TDateTime value);        // yyyy-mm-dd hh:nn:ss[.zzz]
// Reads "yyyy-mm-dd", "hh:nn[:ss[.fffffff]]" and the two joined by " " or "T";
// fractions beyond milliseconds are cut, never rounded, so a value stays in
// its second and its day (23:59:59.9999999 is 23:59:59.999). False for
// anything else.
bool TryIsoTextToDateTime(std::string_view text, TDateTime& result);
// A date (ignored for a time of day alone) and the milliseconds since its
// midnight (0 .. 86,399,999).
TDateTime DateTimeFromMilliseconds(TDateTime date, bool timeOnly, long long msOfDay);
