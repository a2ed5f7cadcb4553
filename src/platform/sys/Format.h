#pragma once
// Delphi's formatting languages: Format, FormatFloat, FormatDateTime and the
// float, currency, date and time conversions, each with an explicit
// TFormatSettings. Decimal digits come from the value's 15-significant-digit
// form (the digits a double holds reliably); rounding to fewer digits is half
// away from zero on those decimal digits, so 1.005 shown with two decimals is
// "1.01". The Append* forms add to a caller's string and allocate nothing
// beyond its growth.

#include "platform/sys/Currency.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/FormatSettings.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One argument of Format (Delphi's "array of const" element). It refers to
// the caller's text: keep the argument list within one expression.
class TVarRec {
public:
    enum TKind { vtInteger, vtInt64, vtUInt64, vtExtended, vtCurrency, vtString, vtChar, vtPointer };

    TVarRec(int v) : kind_(vtInteger), int_(v) {}
    TVarRec(unsigned v) : kind_(vtInt64), int_(v) {}
    TVarRec(long v) : kind_(vtInt64), int_(v) {}
    TVarRec(long long v) : kind_(vtInt64), int_(v) {}
    TVarRec(unsigned long v) : kind_(vtUInt64), uint_(v) {}
    TVarRec(unsigned long long v) : kind_(vtUInt64), uint_(v) {}
    TVarRec(double v) : kind_(vtExtended), float_(v) {}
    TVarRec(Currency v) : kind_(vtCurrency), int_(v.Scaled) {}
    TVarRec(char v) : kind_(vtChar), char_(v) {}
    TVarRec(const char* v) : kind_(vtString), str_(v ? std::string_view(v) : std::string_view()) {}
    TVarRec(const std::string& v) : kind_(vtString), str_(v) {}
    TVarRec(std::string_view v) : kind_(vtString), str_(v) {}
    TVarRec(const void* v) : kind_(vtPointer), ptr_(v) {}

    TKind Kind() const { return kind_; }
    int64_t AsInt64() const { return int_; }
    uint64_t AsUInt64() const { return uint_; }
    double AsDouble() const { return float_; }
    char AsChar() const { return char_; }
    std::string_view AsString() const { return str_; }
    const void* AsPointer() const { return ptr_; }

private:
    TKind kind_;
    union {
        int64_t int_;
        uint64_t uint_;
        double float_;
        char char_;
        const void* ptr_;
    };
    std::string_view str_;
};

// Format: "%" ["index:"] ["-"] [width] ["." precision] type, where index,
// width and precision may be "*" (taken from the arguments) and type is one
// of d u e f g n m p s x (either case); "%%" is a percent sign. Widths and
// string precisions count code points. A pattern that does not fit its
// arguments throws EConvertError naming the pattern. Integers are accepted
// where a float is expected. The form without settings uses Invariant().
void AppendFormat(std::string& out, std::string_view pattern, std::span<const TVarRec> args,
                  const TFormatSettings& fs);
std::string Format(std::string_view pattern, std::span<const TVarRec> args, const TFormatSettings& fs);
std::string Format(std::string_view pattern, std::initializer_list<TVarRec> args, const TFormatSettings& fs);
std::string Format(std::string_view pattern, std::initializer_list<TVarRec> args);
std::string Format(std::string_view pattern, std::span<const TVarRec> args);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Delphi's FloatToStrF: Precision = significant digits (general, exponent;
// fixed formats fall back to general when the integer part is longer),
// Digits = minimum exponent digits (general, exponent) or decimals (fixed,
// number, currency). NaN and infinities give "NAN", "INF", "-INF".
void AppendFloatToStrF(std::string& out, double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);
// General format with 15 significant digits.
void AppendFloatToStr(std::string& out, double value, const TFormatSettings& fs);
// The significant digits a double is written with: `digits`, or, where that
// many would round it past the largest double (1.7976931348623157E308 with
// 15 digits reads back as infinity), the fewest that read back as it.
// The general and exponent formats above write that many.
int DigitsThatReadBack(double value, int digits);
std::string FloatToStr(double value, const TFormatSettings& fs);
// A 4-byte float as the server and its clients show it: the double of the
// fewest digits that read back as that float (-0.005f gives -0.005, not the
// -0.004999999888241291 it widens to; 1234567.9f, which is 1234567.875,
// gives 1234567.9, as 1234568 is another float). Written by
// FloatToStr, FormatFloat or into a number cell, it shows those digits.
double SingleAsShownDouble(float value);

// Currency: exact digits, up to four decimals.
void AppendCurrToStr(std::string& out, Currency value, const TFormatSettings& fs);
std::string CurrToStr(Currency value, const TFormatSettings& fs);
std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs);

// FormatFloat pattern: up to three sections "positive;negative;zero", with
// "0" (digit), "#" (optional digit), "." (decimal separator), "," (thousand
// separators), "E+"/"E-"/"e+"/"e-" followed by "0"s (exponent), '...' and
// "..." literals. An unterminated quote throws EConvertError. An empty
// pattern gives FloatToStr's text.
void AppendFormatFloat(std::string& out, std::string_view pattern, double value, const TFormatSettings& fs);
std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs);
void AppendFormatCurr(std::string& out, std::string_view pattern, Currency value, const TFormatSettings& fs);
std::string FormatCurr(std::string_view pattern, Currency value, const TFormatSettings& fs);

// FormatDateTime pattern letters (either case): c, d dd ddd dddd ddddd
// dddddd, m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh, n nn,
// s ss, z zzz, t tt, am/pm a/p ampm (12-hour clock for the h before them),
// "/" and ":" for the separators, '...' and "..." literals; an empty pattern
// is "c". An unterminated quote throws EConvertError.
void AppendFormatDateTime(std::string& out, std::string_view pattern, TDateTime value,
                          const TFormatSettings& fs);
std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs);

// A FormatDateTime pattern read once, for writing many values with it: the
// same text as AppendFormatDateTime with the same pattern and settings, made
// by walking a list of parts (no reading of the pattern, no allocation beyond
// the output's growth). A pattern with an unterminated quote raises its
// EConvertError when a value is written, as AppendFormatDateTime does.
class TPreparedDateTime {
public:
    TPreparedDateTime() : TPreparedDateTime("", TFormatSettings()) {}
    TPreparedDateTime(std::string_view pattern, const TFormatSettings& fs);
    void Append(std::string& out, TDateTime value) const;

    struct TPart {
        uint8_t Kind;
        uint8_t Field;
        uint8_t Digits;
        uint32_t Offset, Length;    // text: the literal, the am text, or the first name
        uint32_t Offset2, Length2;  // the pm text; for the time after "c", the parts to skip
    };

private:
    friend struct TDateRecorder;
    std::vector<TPart> parts_;
    std::string text_;
    std::string error_;
};
std::string DateToStr(TDateTime value, const TFormatSettings& fs);      // ShortDateFormat
std::string TimeToStr(TDateTime value, const TFormatSettings& fs);      // LongTimeFormat
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs);  // "c"

// Text to number: blanks around, optional sign, digits with the settings'
// decimal separator, optional exponent; no thousand separators. Failures:
// EConvertError "'<text>' is not a valid floating point value".
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs);
double StrToFloat(std::string_view s, const TFormatSettings& fs);
double StrToFloatDef(std::string_view s, double defaultValue, const TFormatSettings& fs);
// Exact decimal reading, rounded half away from zero to four decimals.
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs);
Currency StrToCurr(std::string_view s, const TFormatSettings& fs);

// Dates in the order of ShortDateFormat (day, month, year in the order its
// first d, m and y appear) separated by DateSeparator; two numbers are day and
// month of the current year; a one- or two-digit year falls into the window of
// TwoDigitYearCenturyWindow. Times are h:n[:s[.z]] with TimeSeparator and an
// optional AM/PM text. Failures: EConvertError "'<text>' is not a valid date"
// ("time", "date and time").
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs);
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs);
