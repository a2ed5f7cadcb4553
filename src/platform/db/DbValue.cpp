#include "platform/db/DbValue.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SetDigit(TBcd& bcd, int index, int digit) {
    uint8_t& b = bcd.Fraction[index / 2];
    if (index % 2 == 0)
        b = static_cast<uint8_t>((b & 0x0F) | (digit << 4));
    else
        b = static_cast<uint8_t>((b & 0xF0) | digit);
}

// Digits (most significant first) and places to a packed decimal.
bool MakeBcd(std::string_view digits, int places, bool negative, TBcd& result) {
    // Leading zeros of the integer part carry nothing.
    size_t start = 0;
    while (digits.size() - start > static_cast<size_t>(places) && digits.size() - start > 1 &&
           digits[start] == '0')
        ++start;
    digits.remove_prefix(start);
    if (digits.empty() || digits.size() > 64 || places > 63)
        return false;
    TBcd bcd;
    bcd.Precision = static_cast<uint8_t>(digits.size());
    bool zero = true;
    for (size_t i = 0; i < digits.size(); ++i) {
        SetDigit(bcd, static_cast<int>(i), digits[i] - '0');
        zero = zero && digits[i] == '0';
    }
    bcd.SignSpecialPlaces = static_cast<uint8_t>(places | (negative && !zero ? 0x80 : 0));
    result = bcd;
    return true;
}

std::string ShortestFloatText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A real's text is the float's own: -0.005, not the -0.004999999888241291
// of the double it widens to.
std::string ShortestFloatText(double v, bool single) {
    return ShortestFloatText(single ? SingleAsShownDouble(static_cast<float>(v)) : v);
}

[[noreturn]] void CannotConvert(const TDbValue& v, const char* target) {
    static const char* const kinds[] = {"null", "Boolean", "integer", "float", "currency",
                                        "decimal", "date-time", "text", "bytes"};
    std::string shown = v.Kind() == TDbValueKind::Bytes ? std::string("(bytes)") : v.AsString();
    if (shown.size() > 60)
        shown = shown.substr(0, 60) + "...";
    throw EConvertError("Cannot convert the " + std::string(kinds[static_cast<int>(v.Kind())]) +
                        " value '" + shown + "' to " + target);
}

bool ParseInt64(std::string_view s, int64_t& out) {
    if (s.empty())
        return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+')
        ++b;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

bool ParseDouble(std::string_view s, double& out) {
    if (s.empty())
        return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+')
        ++b;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

std::string Two(int v) {
    char b[3] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0};
    return b;
}

}  // namespace

// ---- TBcd -------------------------------------------------------------------

int TBcd::Digit(int index) const {
    uint8_t b = Fraction[index / 2];
    return index % 2 == 0 ? b >> 4 : b & 0x0F;
}

bool operator==(const TBcd& a, const TBcd& b) {
    if (a.Precision != b.Precision || a.SignSpecialPlaces != b.SignSpecialPlaces)
        return false;
    for (int i = 0; i < a.Precision; ++i)
        if (a.Digit(i) != b.Digit(i))
            return false;
    return true;
}

bool TryStrToBcd(std::string_view text, TBcd& result) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::string digits;
    int fracLen = 0;
    bool any = false;
    while (i < text.size() && IsDigit(text[i])) {
        digits += text[i++];
        any = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            digits += text[i++];
            ++fracLen;
            any = true;
        }
    }
    if (!any)
        return false;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNeg = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            expNeg = text[i++] == '-';
        if (i >= text.size() || !IsDigit(text[i]))
            return false;
        while (i < text.size() && IsDigit(text[i])) {
            exponent = exponent * 10 + (text[i++] - '0');
            if (exponent > 1000)
                return false;
        }
        if (expNeg)
            exponent = -exponent;
    }
    if (i != text.size())
        return false;
    long places = fracLen - exponent;
    if (places < 0) {
        digits.append(static_cast<size_t>(-places), '0');
        places = 0;
    }
    // More places than digits: leading zeros after the point.
    if (static_cast<size_t>(places) > digits.size())
        digits.insert(0, static_cast<size_t>(places) - digits.size(), '0');
    return MakeBcd(digits, static_cast<int>(places), negative, result);
}

std::string BcdToStr(const TBcd& value) {
    std::string s;
    if (value.IsNegative())
        s += '-';
    int places = value.Places();
    int intDigits = value.Precision - places;
    bool started = false;
    for (int k = 0; k < intDigits; ++k) {
        int d = value.Digit(k);
        if (d != 0 || started) {
            s += static_cast<char>('0' + d);
            started = true;
        }
    }
    if (!started)
        s += '0';
    if (places > 0) {
        s += '.';
        for (int k = intDigits; k < value.Precision; ++k)
            s += static_cast<char>('0' + (k < 0 ? 0 : value.Digit(k)));
    }
    return s;
}

double BcdToDouble(const TBcd& value) {
    // from_chars reads the "." BcdToStr writes in every locale; strtod would
    // stop at it under a comma-decimal one.
    const std::string text = BcdToStr(value);
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

bool TryBcdToInt64(const TBcd& value, int64_t& result) {
    int intDigits = value.Precision - value.Places();
    for (int k = std::max(intDigits, 0); k < value.Precision; ++k)
        if (value.Digit(k) != 0)
            return false;
    unsigned __int128 acc = 0;
    for (int k = 0; k < intDigits; ++k) {
        acc = acc * 10 + value.Digit(k);
        if (acc > (static_cast<unsigned __int128>(1) << 63))
            return false;
    }
    if (value.IsNegative()) {
        result = static_cast<int64_t>(-static_cast<__int128>(acc));
        return true;
    }
    if (acc > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()))
        return false;
    result = static_cast<int64_t>(acc);
    return true;
}

bool TryBcdToCurrency(const TBcd& value, int64_t& result) {
    int intDigits = value.Precision - value.Places();
    __int128 acc = 0;
    // Integer digits, then exactly four places.
    for (int k = 0; k < intDigits; ++k) {
        acc = acc * 10 + value.Digit(k);
        if (acc > static_cast<__int128>(1) << 70)
            return false;
    }
    for (int p = 0; p < 4; ++p) {
        int k = intDigits + p;
        acc = acc * 10 + (k >= 0 && k < value.Precision ? value.Digit(k) : 0);
    }
    for (int k = std::max(intDigits + 4, 0); k < value.Precision; ++k)
        if (value.Digit(k) != 0)
            return false;
    if (value.IsNegative())
        acc = -acc;
    if (acc > std::numeric_limits<int64_t>::max() || acc < std::numeric_limits<int64_t>::min())
        return false;
    result = static_cast<int64_t>(acc);
    return true;
}

TBcd Int64ToBcd(int64_t value) {
    TBcd b;
    TryStrToBcd(std::to_string(value), b);
    return b;
}

TBcd CurrencyToBcd(int64_t units) {
    TBcd b;
    TryStrToBcd(CurrencyToStr(units), b);
    return b;
}

bool TryStrToCurrency(std::string_view text, int64_t& units) {
    TBcd b;
    return TryStrToBcd(text, b) && TryBcdToCurrency(b, units);
}

std::string CurrencyToStr(int64_t units) {
    bool negative = units < 0;
    unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(units)
                                      : static_cast<unsigned long long>(units);
    std::string s = negative ? "-" : "";
    s += std::to_string(mag / 10000);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    if (frac != 0) {
        char buf[6];
        std::snprintf(buf, sizeof buf, "%04u", frac);
        std::string f = buf;
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        s += '.';
        s += f;
    }
    return s;
}

double CurrencyToDouble(int64_t units) {
    // Up to 2^53 both are exact doubles, and their quotient is the nearest.
    constexpr int64_t kExact = int64_t(1) << 53;
    if (units >= -kExact && units <= kExact)
        return static_cast<double>(units) / kCurrencyScale;
    const std::string text = CurrencyToStr(units);
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

// ---- dates ------------------------------------------------------------------

std::string DateToIsoText(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string TimeToIsoText(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    std::string r = Two(h) + ":" + Two(n) + ":" + Two(s);
    if (ms != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", ms);
        r += buf;
    }
    return r;
}

std::string DateTimeToIsoText(TDateTime value) {
    return DateToIsoText(value) + " " + TimeToIsoText(value);
}

bool TryIsoTextToDateTime(std::string_view text, TDateTime& result) {
    auto num = [&](size_t& i, size_t n, int& out) {
        if (i + n > text.size())
            return false;
        out = 0;
        for (size_t k = 0; k < n; ++k) {
            if (!IsDigit(text[i + k]))
                return false;
            out = out * 10 + (text[i + k] - '0');
        }
        i += n;
        return true;
    };
    size_t i = 0;
    int y = 1899, mo = 12, d = 30;
    bool haveDate = false;
    if (text.size() >= 10 && text[4] == '-') {
        if (!num(i, 4, y) || text[i++] != '-' || !num(i, 2, mo) || text[i++] != '-' || !num(i, 2, d))
            return false;
        haveDate = true;
        if (i == text.size()) {
            TDateTime r;
            if (!TryEncodeDate(y, mo, d, r))
                return false;
            result = r;
            return true;
        }
        if (text[i] != ' ' && text[i] != 'T')
            return false;
        ++i;
    }
    int h, n, s = 0;
    long long fracMs = 0;
    if (!num(i, 2, h) || i >= text.size() || text[i++] != ':' || !num(i, 2, n))
        return false;
    if (i < text.size() && text[i] == ':') {
        ++i;
        if (!num(i, 2, s))
            return false;
        if (i < text.size() && text[i] == '.') {
            ++i;
            // Fraction cut to milliseconds: 23:59:59.9996 stays in its day.
            int digits = 0;
            while (i < text.size() && IsDigit(text[i])) {
                if (digits < 3)
                    fracMs = fracMs * 10 + (text[i] - '0');
                ++digits;
                ++i;
            }
            if (digits == 0)
                return false;
            for (int k = digits; k < 3; ++k)
                fracMs *= 10;
        }
    }
    if (i != text.size() || h > 23 || n > 59 || s > 59)
        return false;
    long long totalMs = ((h * 60LL + n) * 60 + s) * 1000 + fracMs;
    TDateTime date = 0;
    if (haveDate && !TryEncodeDate(y, mo, d, date))
        return false;
    result = DateTimeFromMilliseconds(date, !haveDate, totalMs);
    return true;
}

TDateTime DateTimeFromMilliseconds(TDateTime date, bool timeOnly, long long msOfDay) {
    // A whole day in range and a time within it: the sum EncodeDateTime makes
    // of them, without taking the date apart and putting it together again.
    if (!timeOnly && msOfDay >= 0 && msOfDay < kMSecsPerDay && date == std::trunc(date) && date >= -693593.0 &&
        date <= 2958465.0) {
        const double time = static_cast<double>(msOfDay) / kMSecsPerDay;
        return date >= 0 ? date + time : date - time;
    }
    int th = static_cast<int>(msOfDay / 3600000), tn = static_cast<int>(msOfDay / 60000 % 60),
        ts = static_cast<int>(msOfDay / 1000 % 60), tms = static_cast<int>(msOfDay % 1000);
    if (timeOnly)
        return EncodeTime(th, tn, ts, tms);
    int y, m, d;
    DecodeDate(date, y, m, d);
    return EncodeDateTime(y, m, d, th, tn, ts, tms);
}

// ---- TDbValue ---------------------------------------------------------------

TDbValue TDbValue::FromBoolean(bool v) { TDbValue r; r.SetBoolean(v); return r; }
TDbValue TDbValue::FromInteger(int64_t v) { TDbValue r; r.SetInteger(v); return r; }
TDbValue TDbValue::FromFloat(double v) { TDbValue r; r.SetFloat(v); return r; }
TDbValue TDbValue::FromSingle(float v) { TDbValue r; r.SetSingle(v); return r; }
TDbValue TDbValue::FromCurrency(int64_t units) { TDbValue r; r.SetCurrency(units); return r; }
TDbValue TDbValue::FromBcd(const TBcd& v) { TDbValue r; r.SetBcd(v); return r; }
TDbValue TDbValue::FromDateTime(TDateTime v) { TDbValue r; r.SetDateTime(v); return r; }
TDbValue TDbValue::FromString(std::string_view utf8) { TDbValue r; r.SetString(utf8); return r; }
TDbValue TDbValue::FromBytes(std::string_view bytes) { TDbValue r; r.SetBytes(bytes); return r; }

void TDbValue::SetBoolean(bool v) { kind_ = TDbValueKind::Boolean; u_.b = v; }
void TDbValue::SetInteger(int64_t v) { kind_ = TDbValueKind::Integer; u_.i = v; }
void TDbValue::SetFloat(double v) { kind_ = TDbValueKind::Float; u_.f = v; single_ = false; }
void TDbValue::SetSingle(float v) { kind_ = TDbValueKind::Float; u_.f = v; single_ = true; }
void TDbValue::SetCurrency(int64_t units) { kind_ = TDbValueKind::Currency; u_.i = units; }
void TDbValue::SetBcd(const TBcd& v) {
    kind_ = TDbValueKind::Bcd;
    text_.assign(reinterpret_cast<const char*>(&v), 2 + (std::min<int>(v.Precision, 64) + 1) / 2);
}

TBcd TDbValue::RawBcd() const {
    TBcd b;
    std::memcpy(&b, text_.data(), std::min(text_.size(), sizeof b));
    return b;
}
void TDbValue::SetDateTime(TDateTime v, TDateTimePart part) {
    kind_ = TDbValueKind::DateTime;
    part_ = part;
    u_.f = v;
}
void TDbValue::SetString(std::string_view utf8) { kind_ = TDbValueKind::String; text_.assign(utf8); }
void TDbValue::SetBytes(std::string_view bytes) { kind_ = TDbValueKind::Bytes; text_.assign(bytes); }

std::string& TDbValue::StringBuffer(TDbValueKind kind) {
    kind_ = kind == TDbValueKind::Bytes ? TDbValueKind::Bytes : TDbValueKind::String;
    return text_;
}

bool TDbValue::AsBoolean() const {
    switch (kind_) {
    case TDbValueKind::Null: return false;
    case TDbValueKind::Boolean: return u_.b;
    case TDbValueKind::Integer: case TDbValueKind::Currency: return u_.i != 0;
    case TDbValueKind::Float: return u_.f != 0;
    case TDbValueKind::Bcd: {
        TBcd b = RawBcd();
        for (int k = 0; k < b.Precision; ++k)
            if (b.Digit(k) != 0)
                return true;
        return false;
    }
    case TDbValueKind::String: {
        std::string l;
        for (char c : text_)
            l += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (l == "true" || l == "1")
            return true;
        if (l == "false" || l == "0")
            return false;
        break;
    }
    default: break;
    }
    CannotConvert(*this, "a Boolean");
}

int64_t TDbValue::AsLargeInt() const {
    switch (kind_) {
    case TDbValueKind::Null: return 0;
    case TDbValueKind::Boolean: return u_.b ? 1 : 0;
    case TDbValueKind::Integer: return u_.i;
    case TDbValueKind::Float:
        if (std::nearbyint(u_.f) == u_.f && u_.f >= -9223372036854775808.0 && u_.f < 9223372036854775808.0)
            return static_cast<int64_t>(u_.f);
        break;
    case TDbValueKind::Currency:
        if (u_.i % kCurrencyScale == 0)
            return u_.i / kCurrencyScale;
        break;
    case TDbValueKind::Bcd: {
        int64_t r;
        if (TryBcdToInt64(RawBcd(), r))
            return r;
        break;
    }
    case TDbValueKind::String: {
        int64_t r;
        if (ParseInt64(text_, r))
            return r;
        break;
    }
    default: break;
    }
    CannotConvert(*this, "an integer");
}

int32_t TDbValue::AsInteger() const {
    int64_t v = AsLargeInt();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        CannotConvert(*this, "a 32-bit integer");
    return static_cast<int32_t>(v);
}

double TDbValue::AsFloat() const {
    switch (kind_) {
    case TDbValueKind::Null: return 0;
    case TDbValueKind::Boolean: return u_.b ? 1 : 0;
    case TDbValueKind::Integer: return static_cast<double>(u_.i);
    case TDbValueKind::Float: case TDbValueKind::DateTime: return u_.f;
    case TDbValueKind::Currency: return CurrencyToDouble(u_.i);
    case TDbValueKind::Bcd: return BcdToDouble(RawBcd());
    case TDbValueKind::String: {
        double r;
        if (ParseDouble(text_, r))
            return r;
        break;
    }
    default: break;
    }
    CannotConvert(*this, "a float");
}

double TDbValue::AsShownFloat() const {
    return IsSingle() ? SingleAsShownDouble(static_cast<float>(u_.f)) : AsFloat();
}

int64_t TDbValue::AsCurrency() const {
    switch (kind_) {
    case TDbValueKind::Null: return 0;
    case TDbValueKind::Currency: return u_.i;
    case TDbValueKind::Boolean: return u_.b ? kCurrencyScale : 0;
    case TDbValueKind::Integer:
        if (u_.i <= std::numeric_limits<int64_t>::max() / kCurrencyScale &&
            u_.i >= std::numeric_limits<int64_t>::min() / kCurrencyScale)
            return u_.i * kCurrencyScale;
        break;
    default: {
        TBcd b;
        int64_t r;
        if (kind_ != TDbValueKind::DateTime && kind_ != TDbValueKind::Bytes) {
            b = AsBcd();
            if (TryBcdToCurrency(b, r))
                return r;
        }
        break;
    }
    }
    CannotConvert(*this, "currency");
}

TBcd TDbValue::AsBcd() const {
    TBcd r;
    switch (kind_) {
    case TDbValueKind::Null: return Int64ToBcd(0);
    case TDbValueKind::Boolean: return Int64ToBcd(u_.b ? 1 : 0);
    case TDbValueKind::Integer: return Int64ToBcd(u_.i);
    case TDbValueKind::Currency: return CurrencyToBcd(u_.i);
    case TDbValueKind::Bcd: return RawBcd();
    case TDbValueKind::Float:
        if (std::isfinite(u_.f) && TryStrToBcd(ShortestFloatText(u_.f, single_), r))
            return r;
        break;
    case TDbValueKind::String:
        if (TryStrToBcd(text_, r))
            return r;
        break;
    default: break;
    }
    CannotConvert(*this, "a decimal");
}

TDateTime TDbValue::AsDateTime() const {
    switch (kind_) {
    case TDbValueKind::Null: return 0;
    case TDbValueKind::DateTime: case TDbValueKind::Float: return u_.f;
    case TDbValueKind::String: {
        TDateTime r;
        if (TryIsoTextToDateTime(text_, r))
            return r;
        break;
    }
    default: break;
    }
    CannotConvert(*this, "a date-time");
}

std::string TDbValue::AsString() const {
    switch (kind_) {
    case TDbValueKind::Null: return {};
    case TDbValueKind::Boolean: return u_.b ? "True" : "False";
    case TDbValueKind::Integer: return std::to_string(u_.i);
    case TDbValueKind::Float: return ShortestFloatText(u_.f, single_);
    case TDbValueKind::Currency: return CurrencyToStr(u_.i);
    case TDbValueKind::Bcd: return BcdToStr(RawBcd());
    case TDbValueKind::DateTime: {
        TTimeStamp ts = DateTimeToTimeStamp(u_.f);
        return ts.Time == 0 ? DateToIsoText(u_.f) : DateTimeToIsoText(u_.f);
    }
    case TDbValueKind::String: case TDbValueKind::Bytes: return text_;
    }
    return {};
}

bool operator==(const TDbValue& a, const TDbValue& b) {
    if (a.kind_ != b.kind_)
        return false;
    switch (a.kind_) {
    case TDbValueKind::Null: return true;
    case TDbValueKind::Boolean: return a.u_.b == b.u_.b;
    case TDbValueKind::Integer: case TDbValueKind::Currency: return a.u_.i == b.u_.i;
    case TDbValueKind::Float: case TDbValueKind::DateTime: return a.u_.f == b.u_.f;
    case TDbValueKind::Bcd: return a.RawBcd() == b.RawBcd();
    case TDbValueKind::String: case TDbValueKind::Bytes: return a.text_ == b.text_;
    }
    return false;
}
