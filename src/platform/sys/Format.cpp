/*
 * Turns numbers, currency amounts and date-times into text and back, with the separators, names
 * and layouts of a TFormatSettings. Numbers to be written go through TDecimal, a short string of
 * decimal digits that is rounded as decimal and then laid out, so doubles, scaled currency and
 * integers share the layout code. Date-time patterns are walked by one template that reports to a
 * sink: one sink writes at once, the other records parts that TPreparedDateTime replays for each
 * value. The Append functions add to the caller's string and the plain ones wrap them. Parsers
 * scan a trimmed view and accept it only when it is used up.
 */
#include "platform/sys/Format.h"

#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A decimal number: 0.D1D2...Dn x 10^Exponent, without trailing zeros.
// Count 0 is zero.
struct TDecimal {
    // Room for the 19 digits a 64-bit signed magnitude can have and the 17 a double is asked for.
    // DecimalFromScaled copies its digits without a bound check and relies on this; ParseDecimal
    // stops storing at the limit.
    static constexpr int kMaxDigits = 24;
    // Only the first Count characters are set; the rest is uninitialized, so reads go through
    // DigitAt or are checked against Count.
    char Digits[kMaxDigits];
    int Count = 0;
    // The position of the decimal point relative to the first digit. 123.45 is stored as "12345"
    // with Exponent 3, and 0.00123 as "123" with Exponent -2.
    int Exponent = 0;
    // Stays set when rounding leaves zero (and for -0.0), so a caller that writes a sign has to
    // ask IsZero first or clear it.
    bool Negative = false;

    bool IsZero() const { return Count == 0; }
    // The digit at a position counted from the decimal point (0 = first
    // after the point, -1 = units); '0' outside the stored digits.
    char DigitAt(int positionAfterPoint) const {
        // With 123.45 (Exponent 3), position -1 reads index 2, the "3", and position 0 reads index
        // 3, the "4". Position 2 falls past the end and reads as a padding zero.
        int i = Exponent + positionAfterPoint;
        return (i >= 0 && i < Count) ? Digits[i] : '0';
    }
    // Dropping digits at the right end needs no change of Exponent, since that counts from the
    // left end.
    void StripZeros() {
        while (Count > 0 && Digits[Count - 1] == '0') --Count;
        // Gives zero a single form, so that the layout code sees no integer digits and no leftover
        // scale.
        if (Count == 0) Exponent = 0;
    }
    // Keeps `keep` leading digits, rounding half away from zero.
    void RoundToDigits(int keep) {
        // Nothing lies beyond the kept digits. This also keeps the read of Digits[keep] below
        // inside the stored ones.
        if (keep >= Count) return;
        // The value is then below a tenth of the last kept step and cannot round up: 0.004 to one
        // decimal has Exponent -2, keep -1, and becomes zero. A keep of exactly 0 goes on, because
        // 0.06 to one decimal still rounds up to 0.1.
        if (keep < 0) {
            Count = 0;
            Exponent = 0;
            return;
        }
        // The first dropped digit alone decides, and the sign is not looked at, which makes halves
        // go away from zero for negative values too.
        bool up = Digits[keep] >= '5';
        Count = keep;
        if (up) {
            int i = Count - 1;
            while (i >= 0 && Digits[i] == '9') --i;
            // The carry ran through every kept digit, or none was kept. 9.996 to two decimals
            // keeps "999", which becomes "1" with Exponent raised from 1 to 2, that is 10.
            if (i < 0) {
                Digits[0] = '1';
                Count = 1;
                ++Exponent;
            } else {
                ++Digits[i];
                // The nines the carry passed over would now be zeros, so they are cut off rather
                // than rewritten.
                Count = i + 1;
            }
        }
        StripZeros();
    }
    // Exponent digits stand before the point, so this many digits reach down to the wanted
    // decimal; the sum may be negative for small values.
    void RoundToDecimals(int decimals) { RoundToDigits(Exponent + decimals); }
    void RoundToSignificant(int digits) { RoundToDigits(digits); }
};

// A decimal of up to 15 significant digits survives the trip into a double and back, so at this
// count the text shows what was typed and not the binary remainder.
constexpr int kSourceDigits = 15;

// Finite doubles only.
TDecimal DecimalFromDouble(double value, int significant = kSourceDigits) {
    TDecimal d;
    // Taken from the sign bit and not by comparing with zero, so -0.0 gives a zero marked
    // Negative.
    d.Negative = std::signbit(value);
    if (value == 0) return d;
    char buf[48];
    // The shortest text that gives the double back is much quicker to make.
    // Up to 15 significant digits, when it has no more digits than asked for
    // it is also the rounded text: a normal double lies within half a unit of
    // its last binary place of it, far less than half a step of the 15th
    // digit. (Subnormals have fewer binary places: 5E-324 is 4.94...E-324.)
    std::to_chars_result res{buf, std::errc()};
    // One more than asked for, so that the rounding conversion below runs unless the shortest text
    // is made and counted first.
    int digits = significant + 1;
    if (significant <= kSourceDigits && std::fabs(value) >= std::numeric_limits<double>::min()) {
        res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
        digits = 0;
        // Counts the mantissa digits only, skipping the point and stopping before the exponent.
        for (const char* q = buf; q < res.ptr && *q != 'e'; ++q) digits += *q >= '0' && *q <= '9';
    }
    // The shortest text has too many digits, so the double is converted again with rounding. The
    // result of 0.1 + 0.2 has 17 digits in its shortest form and becomes 3.00000000000000e-01,
    // which ends as 0.3. The precision counts digits after the point, hence one less than
    // `significant`.
    if (digits > significant)
        res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, significant - 1);
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && d.Count < TDecimal::kMaxDigits) d.Digits[d.Count++] = *p;
    int exp10 = 0;
    // from_chars accepts a leading "-" but not a "+", so the plus after the "e" is stepped over.
    if (p < res.ptr) std::from_chars(p[1] == '+' ? p + 2 : p + 1, res.ptr, exp10);
    // The text has one digit before the point and TDecimal has none: 1.2345e+02 is 0.12345 x 10^3.
    d.Exponent = exp10 + 1;
    d.StripZeros();
    return d;
}

// Reads `scaled` as a whole number of 10^-scaleDigits, exactly and without passing through a
// double. 12500 with 4 scale digits has five digits, so Exponent becomes 1 and the value is 1.25.
TDecimal DecimalFromScaled(int64_t scaled, int scaleDigits) {
    TDecimal d;
    d.Negative = scaled < 0;
    // Negated as unsigned, since the smallest int64_t has no positive counterpart and negating it
    // as signed would overflow.
    uint64_t mag = d.Negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    if (mag == 0) return d;
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, mag);
    d.Count = static_cast<int>(res.ptr - buf);
    std::memcpy(d.Digits, buf, d.Count);
    // Has to be worked out before StripZeros, while Count is still the full length of the number.
    d.Exponent = d.Count - scaleDigits;
    d.StripZeros();
    return d;
}

// Callers pass "wanted minus present" lengths, which go negative when the text is already long
// enough; that adds nothing.
void AppendRepeat(std::string& out, char c, int n) {
    if (n > 0) out.append(static_cast<size_t>(n), c);
}

// `minDigits` pads but does not cut: 5 with a forced sign and 3 digits gives "+005", and -12 with
// 0 digits gives "-12".
void AppendExponent(std::string& out, int exponent, bool alwaysSign, int minDigits) {
    if (exponent < 0)
        out += '-';
    else if (alwaysSign)
        out += '+';
    char buf[12];
    auto res = std::to_chars(buf, buf + sizeof buf, exponent < 0 ? -exponent : exponent);
    AppendRepeat(out, '0', minDigits - static_cast<int>(res.ptr - buf));
    out.append(buf, static_cast<size_t>(res.ptr - buf));
}

// Integer part, optionally grouped, then `decimals` decimals.
void AppendFixed(std::string& out, const TDecimal& d, int decimals, bool thousands, const TFormatSettings& fs) {
    // Writes neither a sign nor a rounding: the caller has to round to `decimals` first, because
    // digits beyond them are simply left out.
    int intDigits = d.Exponent > 0 ? d.Exponent : 0;
    if (intDigits == 0) {
        out += '0';
    } else {
        for (int i = 0; i < intDigits; ++i) {
            out += d.DigitAt(i - intDigits);
            int left = intDigits - 1 - i;
            // `left` counts the integer digits still to come. In 1234567 it is 6 after the "1" and
            // 3 after the "4", which yields 1,234,567.
            if (thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
        }
    }
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        // DigitAt fills both ends with zeros: 0.05 has Exponent -1, so position 0 reads "0" and
        // position 1 the "5", and positions after that read "0" again.
        for (int i = 0; i < decimals; ++i) out += d.DigitAt(i);
    }
}

// d.ddd...E+xxx with `precision` digits in all.
void AppendScientific(std::string& out, const TDecimal& d, int precision, bool trimZeros, bool alwaysSign,
                      int expDigits, const TFormatSettings& fs) {
    // `d` must already be rounded to `precision` digits, and the sign is the caller's to write.
    out += d.IsZero() ? '0' : d.Digits[0];
    // Trimming stops at the stored digits, which have no trailing zeros. For zero this gives 0, so
    // just the single "0" is written, without a separator.
    int shown = trimZeros ? std::min(precision, d.Count) : precision;
    if (shown > 1) {
        out += fs.DecimalSeparator;
        for (int i = 1; i < shown; ++i) out += i < d.Count ? d.Digits[i] : '0';
    }
    out += 'E';
    // One digit stands before the point, so 123.45 with Exponent 3 is shown with exponent 2.
    AppendExponent(out, d.IsZero() ? 0 : d.Exponent - 1, alwaysSign, expDigits);
}

// The number is laid out as a magnitude, with grouping, and the format codes only place the
// currency string, the blank and the minus or parentheses around it. `d` has to be rounded, and a
// value rounded to zero must have lost its Negative mark, or it takes a negative form.
void AppendCurrencyForm(std::string& out, const TDecimal& d, int decimals, const TFormatSettings& fs) {
    std::string number;
    AppendFixed(number, d, decimals, true, fs);
    const std::string& cs = fs.CurrencyString;
    if (!d.Negative) {
        // Code 0 and codes outside 1 to 3 put the currency string directly in front.
        switch (fs.CurrencyFormat) {
            case 1: out += number; out += cs; break;
            case 2: out += cs; out += ' '; out += number; break;
            case 3: out += number; out += ' '; out += cs; break;
            default: out += cs; out += number; break;
        }
        return;
    }
    // With "$" and 1.10, code 0 gives ($1.10), code 5 gives -1.10$ and code 8 gives -1.10 $. Codes
    // outside 1 to 15 fall into the form of code 0.
    switch (fs.NegCurrFormat) {
        case 1: out += '-'; out += cs; out += number; break;
        case 2: out += cs; out += '-'; out += number; break;
        case 3: out += cs; out += number; out += '-'; break;
        case 4: out += '('; out += number; out += cs; out += ')'; break;
        case 5: out += '-'; out += number; out += cs; break;
        case 6: out += number; out += '-'; out += cs; break;
        case 7: out += number; out += cs; out += '-'; break;
        case 8: out += '-'; out += number; out += ' '; out += cs; break;
        case 9: out += '-'; out += cs; out += ' '; out += number; break;
        case 10: out += number; out += ' '; out += cs; out += '-'; break;
        case 11: out += cs; out += ' '; out += number; out += '-'; break;
        case 12: out += cs; out += ' '; out += '-'; out += number; break;
        case 13: out += number; out += '-'; out += ' '; out += cs; break;
        case 14: out += '('; out += cs; out += ' '; out += number; out += ')'; break;
        case 15: out += '('; out += number; out += ' '; out += cs; out += ')'; break;
        default: out += '('; out += cs; out += number; out += ')'; break;
    }
}

// FloatToText over a decimal; `source` holds the value's digits.
void AppendDecimalText(std::string& out, TDecimal d, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs) {
    // Keeps `precision` usable as a digit count; 19 is as many digits as a currency amount can
    // have.
    if (precision < 1) precision = 1;
    if (precision > 19) precision = 19;
    switch (format) {
        case ffGeneral: {
            d.RoundToSignificant(precision);
            // Leaves before the sign is written, so neither -0.0 nor a negative zero of another
            // source shows a minus.
            if (d.IsZero()) {
                out += '0';
                return;
            }
            if (d.Negative) out += '-';
            // Plain digits are used while the integer part fits `precision` and the value is not
            // too small. 0.00001 has Exponent -4 and is written out, 0.000001 becomes 1E-6, and
            // 1234567 with precision 5 becomes 1.2346E6.
            if (d.Exponent > precision || d.Exponent < -4) {
                AppendScientific(out, d, precision, true, false, digits, fs);
            } else {
                // The stored digits that lie after the point: 12.5 has 3 - 2 = 1. For 1200, stored
                // as "12" with Exponent 4, the result is negative and no decimals are written.
                int decimals = d.Count - d.Exponent;
                AppendFixed(out, d, decimals > 0 ? decimals : 0, false, fs);
            }
            return;
        }
        case ffExponent:
            // Unlike ffGeneral this keeps trailing zeros and shows a plus: 1.5 with precision 4
            // and three exponent digits gives 1.500E+000.
            d.RoundToSignificant(precision);
            if (d.Negative && !d.IsZero()) out += '-';
            AppendScientific(out, d, precision, false, true, digits, fs);
            return;
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            if (digits < 0) digits = 0;
            if (digits > 18) digits = 18;
            // The integer part has more digits than `precision` stands for, so the general form
            // takes over and grouping and currency marks are dropped: 1E20 with precision 18 stays
            // "1E20". The decimal is passed on unrounded, and ffGeneral does not come back here.
            if (d.Exponent > precision) {
                AppendDecimalText(out, d, ffGeneral, precision, 0, fs);
                return;
            }
            d.RoundToDecimals(digits);
            // Without this -0.004 with two decimals would read "-0.00", and a currency amount
            // would take its negative form.
            if (d.IsZero()) d.Negative = false;
            if (format == ffCurrency) {
                AppendCurrencyForm(out, d, digits, fs);
                return;
            }
            if (d.Negative) out += '-';
            AppendFixed(out, d, digits, format == ffNumber, fs);
            return;
        }
    }
}

// Writes the text and returns true for a value that has no digits. Callers ask this before
// DecimalFromDouble, which can take only finite values.
bool AppendNonFinite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NAN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
        return true;
    }
    return false;
}

// ---- FormatFloat ----

[[noreturn]] void ThrowBadPattern(std::string_view pattern) {
    throw EConvertError("Invalid format pattern '" + std::string(pattern) + "'");
}

// End of the quoted literal that starts at `i` (index of the closing quote).
size_t QuoteEnd(std::string_view pattern, size_t i, std::string_view whole) {
    // There is no escape inside a literal, but the other quote character may stand in it as text,
    // since only the opening character is looked for. `whole` is the full pattern for the message
    // when `pattern` is just one section.
    size_t close = pattern.find(pattern[i], i + 1);
    if (close == std::string_view::npos) ThrowBadPattern(whole);
    return close;
}

// The letter counts only together with a sign and at least one "0", as in "E+0"; any other "E" in
// a pattern is plain text.
bool IsExponentAt(std::string_view s, size_t i) {
    return (s[i] == 'E' || s[i] == 'e') && i + 2 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') &&
           s[i + 2] == '0';
}

// What ScanSection learns before writing starts, since the first placeholder needs to know how
// many follow. "#,##0.0#" gives IntCount 4, IntZeros 1, DecCount 2, DecZeros 1 and Thousands.
struct TFloatSection {
    int IntCount = 0;     // placeholders before the decimal point
    int IntZeros = 0;     // of them from the first "0" on: digits always shown
    int DecCount = 0;     // placeholders after the point
    int DecZeros = 0;     // decimals always shown (up to the last "0")
    bool Thousands = false;
    bool Scientific = false;
    bool HasPoint = false;
};

TFloatSection ScanSection(std::string_view s, std::string_view whole) {
    TFloatSection f;
    int firstIntZero = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            // Jumps to the closing quote, and the loop steps past it, so characters in a literal
            // do not count as placeholders.
            i = QuoteEnd(s, i, whole);
        } else if (f.Scientific) {
            // The zeros of the exponent must not be counted as digits of the number. The loop
            // still runs on, so an unclosed quote further along is reported.
            continue;
        } else if (c == '0' || c == '#') {
            if (f.HasPoint) {
                ++f.DecCount;
                // Taking the running count makes a "#" in front of a later "0" mandatory as well:
                // "0.#0" has two decimals that are always shown.
                if (c == '0') f.DecZeros = f.DecCount;
            } else {
                if (c == '0' && firstIntZero < 0) firstIntZero = f.IntCount;
                ++f.IntCount;
            }
        } else if (c == '.') {
            f.HasPoint = true;
        } else if (c == ',') {
            // A comma anywhere before the point switches grouping on; its place has no meaning,
            // and after the point it is ignored.
            if (!f.HasPoint) f.Thousands = true;
        } else if (IsExponentAt(s, i)) {
            f.Scientific = true;
        }
    }
    // Everything from the first "0" up to the point is mandatory, so "#0#" gives 3 - 1 = 2 digits.
    if (firstIntZero >= 0) f.IntZeros = f.IntCount - firstIntZero;
    return f;
}

// Splits at ";" outside quotes; up to three sections.
int SplitSections(std::string_view pattern, std::string_view sections[3]) {
    // The index runs one past the end so that the last section is closed like the others. At least
    // one section results, an empty one for an empty pattern. Sections after the third are checked
    // for closed quotes and then dropped.
    int n = 0;
    size_t start = 0;
    for (size_t i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size() && (pattern[i] == '"' || pattern[i] == '\'')) {
            i = QuoteEnd(pattern, i, pattern);
            continue;
        }
        if (i == pattern.size() || pattern[i] == ';') {
            if (n < 3) sections[n++] = pattern.substr(start, i - start);
            start = i + 1;
        }
    }
    return n;
}

// Writes the section character by character, replacing placeholders by digits. `d` must be rounded
// to what the section can show, and ScanSection must have gone over `s` first: a closing quote is
// looked up here without checking that it was found.
void AppendWithSection(std::string& out, std::string_view s, const TFloatSection& f, const TDecimal& d,
                       bool minus, const TFormatSettings& fs) {
    if (minus) out += '-';
    // Fixed: the integer digits, padded with zeros to the mandatory count.
    // Scientific: IntCount mantissa digits before the point.
    int exp10 = 0;
    int intLen;
    int decShown;
    TDecimal m = d;
    if (f.Scientific) {
        intLen = f.IntCount;
        // Moves the point so that IntCount digits stand before it, and the exponent makes up the
        // difference. 12345 with "0.00E+00" is rounded to "123" with Exponent 5, so the exponent
        // is 5 - 1 = 4 and the text 1.23E+04.
        if (!m.IsZero()) exp10 = m.Exponent - f.IntCount;
        m.Exponent = f.IntCount;  // mantissa digits counted from the point
        if (d.IsZero()) m.Count = 0;
        int sig = m.Count - m.Exponent;
        decShown = std::max(f.DecZeros, std::min(f.DecCount, sig));
    } else {
        int digitsBefore = m.Exponent > 0 ? m.Exponent : 0;
        // An integer part of zero takes no digit unless the pattern has a "0" for it: 0.5 with
        // "#.0" is written as ".5".
        intLen = std::max(digitsBefore, f.IntZeros);
        int sig = m.Count - m.Exponent;
        // `sig` is the number of stored decimals, negative for a value such as 1200. The result
        // lies between the mandatory decimals and the placeholders available.
        decShown = std::max(f.DecZeros, std::min(f.DecCount, sig));
    }
    int intPlaceholdersLeft = f.IntCount;
    int nextIntDigit = 0;  // index into the intLen digits
    auto emitIntDigit = [&](int index) {
        out += m.DigitAt(index - intLen);
        int left = intLen - 1 - index;
        if (f.Thousands && !f.Scientific && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
    };
    auto flushIntDigits = [&](int upTo) {
        // Goes on from where the last call stopped, so digits come out in order and none is
        // written twice.
        for (; nextIntDigit < upTo; ++nextIntDigit) emitIntDigit(nextIntDigit);
    };
    bool pointDone = false;
    int decEmitted = 0;
    bool expDone = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t close = s.find(c, i + 1);
            out.append(s.substr(i + 1, close - i - 1));
            i = close;
        } else if ((c == '0' || c == '#') && !expDone) {
            if (!pointDone) {
                // The first placeholder takes the digits that have no place of
                // their own; each one after it shows one digit when there is one.
                int own = intLen - intPlaceholdersLeft;
                // With 12345 and "0-00", `own` is 2, 3 and 4 for the three placeholders, so the
                // first writes "123", then the dash follows, then "4" and "5": 123-45. With 5 and
                // "##0", `own` is -2, -1 and 0, and the first two placeholders write nothing.
                --intPlaceholdersLeft;
                flushIntDigits(std::max(own + 1, nextIntDigit));
            } else {
                // Placeholders past the last shown decimal are passed over silently, which is how
                // "#" leaves off trailing zeros.
                if (decEmitted < decShown) out += m.DigitAt(decEmitted);
                ++decEmitted;
            }
        } else if (c == '.' && !pointDone && !expDone) {
            // Brings out integer digits that had no placeholder: 12.5 with ".00" becomes 12.50.
            flushIntDigits(intLen);
            pointDone = true;
            // No separator stands alone at the end: 3 with "0.##" is "3".
            if (decShown > 0) out += fs.DecimalSeparator;
        } else if (c == ',' && !expDone) {
            // grouping only; never written itself
        } else if (!expDone && IsExponentAt(s, i)) {
            flushIntDigits(intLen);
            out += c;
            bool alwaysSign = s[i + 1] == '+';
            int zeros = 0;
            size_t j = i + 2;
            // At most four zeros set the minimum length of the exponent; a further zero is then
            // copied as plain text, since placeholders end with the exponent.
            while (j < s.size() && s[j] == '0' && zeros < 4) {
                ++zeros;
                ++j;
            }
            AppendExponent(out, exp10, alwaysSign, zeros);
            // The loop increments `i` again, so it has to stay on the last character used.
            i = j - 1;
            expDone = true;
        } else {
            out += c;
        }
    }
    // For a section that has neither a point nor an exponent to trigger it, so that the integer
    // part is not lost.
    flushIntDigits(intLen);
}

// Picks the section for the value's sign, rounds to what that section shows and writes it. The
// sections are for positive, negative and zero values; a missing or empty second or third one
// leaves the value to the first.
void AppendFormatDecimal(std::string& out, std::string_view pattern, const TDecimal& value,
                         const TFormatSettings& fs) {
    std::string_view sections[3];
    int n = SplitSections(pattern, sections);
    int index = 0;
    if (value.IsZero() && n >= 3 && !sections[2].empty())
        index = 2;
    else if (value.Negative && !value.IsZero() && n >= 2 && !sections[1].empty())
        index = 1;
    std::string_view s = sections[index];
    if (s.empty()) {
        // Every digit a currency value has (up to 19), 15 for a double.
        AppendDecimalText(out, value, ffGeneral, std::max(kSourceDigits, value.Count), 0, fs);
        return;
    }
    TFloatSection f = ScanSection(s, pattern);
    // The rounding depends on the section: a count of significant digits for the scientific form,
    // a count of decimals otherwise. The original `value` is kept to tell a true zero from one
    // that rounding made.
    TDecimal d = value;
    if (f.Scientific)
        d.RoundToSignificant(std::max(f.IntCount, 1) + f.DecCount);
    else
        d.RoundToDecimals(f.DecCount);
    // A value that rounds to zero is shown by the zero section, without sign.
    if (d.IsZero() && !value.IsZero() && n >= 3 && !sections[2].empty()) {
        // The section has to be scanned again, as the placeholder counts belong to the one it
        // replaces. With "0.00;(0.00);none" the value -0.001 ends here and gives "none".
        s = sections[2];
        f = ScanSection(s, pattern);
        index = 2;
    }
    // Only the first section gets an automatic minus. A separate negative section brings its own
    // marks, so -5 with "0;(0)" is "(5)" and not "-(5)".
    bool minus = index == 0 && value.Negative && !d.IsZero();
    AppendWithSection(out, s, f, d, minus, fs);
}

// ---- FormatDateTime ----

struct TDateParts {
    // DayOfWeek counts from 1, with 1 standing for the first entry of the day name lists.
    int Year, Month, Day, Hour, Minute, Second, MSec, DayOfWeek;
};

// Writes exactly the last two digits of a value that is not negative; higher digits are dropped.
void Append2(std::string& out, int v) {
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

// Pads with zeros but does not cut: 7 with three digits is "007", and 2024 with two stays "2024".
void AppendNumber(std::string& out, int v, int minDigits) {
    char buf[12];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    AppendRepeat(out, '0', minDigits - static_cast<int>(res.ptr - buf));
    out.append(buf, static_cast<size_t>(res.ptr - buf));
}

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 text in a pattern is not
// changed.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool StartsWithNoCase(std::string_view s, size_t i, std::string_view what) {
    if (i + what.size() > s.size()) return false;
    for (size_t k = 0; k < what.size(); ++k)
        if (Upper(s[i + k]) != Upper(what[k])) return false;
    return true;
}

// Does the first "a" after `i` (outside quotes, before the next hour
// specifier) start an am/pm marker?
bool TwelveHourAhead(std::string_view s, size_t i) {
    // Called for an hour specifier, to settle between the 24-hour and the 12-hour count before the
    // marker itself is reached. "h:nn am/pm" finds the marker, while in "h h am/pm" the first "h"
    // stops at the second one, which decides for itself.
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t close = s.find(c, i + 1);
            // No error is raised here; the walk over the pattern reports the open quote when it
            // gets there.
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == 'h' || c == 'H') {
            return false;
        } else if (c == 'a' || c == 'A') {
            return StartsWithNoCase(s, i, "am/pm") || StartsWithNoCase(s, i, "a/p") ||
                   StartsWithNoCase(s, i, "ampm");
        }
    }
    return false;
}

// What a date-time pattern asks for, told to a sink: DirectSink writes the
// value at once, TPreparedDateTime's recorder keeps the parts for later.
enum class TDtField : uint8_t { Year, Month, Day, Hour, Hour12, Minute, Second, MSec };

struct TDirectDateSink {
    std::string& out;
    const TDateParts& p;
    const TFormatSettings& fs;

    void Literal(std::string_view text) { out.append(text); }
    void Year2() { Append2(out, p.Year % 100); }
    void Number(TDtField f, int minDigits) {
        int v = 0;
        switch (f) {
            case TDtField::Year: v = p.Year; break;
            case TDtField::Month: v = p.Month; break;
            case TDtField::Day: v = p.Day; break;
            case TDtField::Hour: v = p.Hour; break;
            case TDtField::Hour12:
                v = p.Hour % 12;
                // Midnight and noon both leave 0 after the division and are shown as 12.
                if (v == 0) v = 12;
                break;
            case TDtField::Minute: v = p.Minute; break;
            case TDtField::Second: v = p.Second; break;
            case TDtField::MSec: v = p.MSec; break;
        }
        AppendNumber(out, v, minDigits);
    }
    // The lists start at index 0 and months at 1.
    void MonthName(bool longName) { out += longName ? fs.LongMonthNames[p.Month - 1] : fs.ShortMonthNames[p.Month - 1]; }
    void DayName(bool longName) { out += longName ? fs.LongDayNames[p.DayOfWeek - 1] : fs.ShortDayNames[p.DayOfWeek - 1]; }
    void AmPm(std::string_view am, std::string_view pm) { out.append(p.Hour >= 12 ? pm : am); }
    // The time after a "c" date, written only when the value has one.
    bool BeginTimeIfSet() { return p.Hour || p.Minute || p.Second || p.MSec; }
    void EndTimeIfSet() {}
};

// Splits the pattern into literals and runs of one letter, in either case, and calls the sink in
// the order of the output. It knows nothing of the value, which lets both sinks share it. Formats
// named by the settings are walked by recursion, with `depth` as the limit, and `whole` stays the
// caller's full pattern for the error message.
template <class Sink>
void AppendDateTimeParts(Sink& sink, std::string_view s, const TFormatSettings& fs, int depth, std::string_view whole) {
    // Also applies to an empty format from the settings; the depth limit ends the recursion that
    // may follow from this.
    if (s.empty()) s = "c";
    // The last specifier letter, needed to tell minutes from months. Quoted text, separators and
    // blanks leave it alone, so the "mm" in "hh:mm" is still read as minutes.
    char last = 0;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        char u = Upper(c);
        if (c == '"' || c == '\'') {
            size_t close = s.find(c, i + 1);
            if (close == std::string_view::npos) ThrowBadPattern(whole);
            sink.Literal(s.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (c == '/') {
            sink.Literal(fs.DateSeparator);
            ++i;
            continue;
        }
        if (c == ':') {
            sink.Literal(fs.TimeSeparator);
            ++i;
            continue;
        }
        if (u == 'A') {
            if (StartsWithNoCase(s, i, "am/pm")) {
                // The marker is taken from the pattern as it is spelt: "AM/PM" writes "AM" and
                // "am/pm" writes "am". Only "ampm" takes the strings of the settings.
                sink.AmPm(s.substr(i, 2), s.substr(i + 3, 2));
                i += 5;
            } else if (StartsWithNoCase(s, i, "a/p")) {
                sink.AmPm(s.substr(i, 1), s.substr(i + 2, 1));
                i += 3;
            } else if (StartsWithNoCase(s, i, "ampm")) {
                sink.AmPm(fs.TimeAMString, fs.TimePMString);
                i += 4;
            } else {
                sink.Literal(s.substr(i, 1));
                ++i;
            }
            // A marker ends the reach of an hour, so an "m" after it is a month.
            last = 'A';
            continue;
        }
        size_t run = 1;
        while (i + run < s.size() && Upper(s[i + run]) == u) ++run;
        switch (u) {
            case 'Y':
                // One or two letters give two digits; three or more give the full year with at
                // least four.
                if (run <= 2)
                    sink.Year2();
                else
                    sink.Number(TDtField::Year, 4);
                break;
            case 'M':
                // Only directly after an hour specifier. The "m" run itself then becomes `last`,
                // so a second one is a month again.
                if (last == 'H') {
                    sink.Number(TDtField::Minute, run >= 2 ? 2 : 1);
                } else if (run <= 2) {
                    sink.Number(TDtField::Month, static_cast<int>(run));
                } else {
                    sink.MonthName(run != 3);
                }
                break;
            case 'D':
                // The length of the run selects the form: up to two letters the number, three the
                // short name, four the long name, five the short date format and six or more the
                // long one.
                if (run <= 2)
                    sink.Number(TDtField::Day, static_cast<int>(run));
                else if (run == 3)
                    sink.DayName(false);
                else if (run == 4)
                    sink.DayName(true);
                else if (depth < 2)
                    AppendDateTimeParts(sink, run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, fs, depth + 1, whole);
                break;
            case 'H':
                // The search begins behind the run, because the letters of this very specifier
                // would end it at once.
                sink.Number(TwelveHourAhead(s, i + run) ? TDtField::Hour12 : TDtField::Hour, run >= 2 ? 2 : 1);
                break;
            case 'N':
                sink.Number(TDtField::Minute, run >= 2 ? 2 : 1);
                break;
            case 'S':
                sink.Number(TDtField::Second, run >= 2 ? 2 : 1);
                break;
            case 'Z':
                sink.Number(TDtField::MSec, run >= 3 ? 3 : 1);
                break;
            case 'T':
                // The limit stops a time format that itself contains "t" or "c" from calling
                // itself without end; at depth 2 such specifiers write nothing.
                if (depth < 2)
                    AppendDateTimeParts(sink, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, fs, depth + 1, whole);
                break;
            case 'C':
                for (size_t k = 0; k < run && depth < 2; ++k) {
                    AppendDateTimeParts(sink, fs.ShortDateFormat, fs, depth + 1, whole);
                    // The two sinks answer differently: the direct one says whether there is a
                    // time to write, the recorder says yes each time and leaves the choice to the
                    // replay. EndTimeIfSet has to follow each yes.
                    if (sink.BeginTimeIfSet()) {
                        sink.Literal(" ");
                        AppendDateTimeParts(sink, fs.LongTimeFormat, fs, depth + 1, whole);
                        sink.EndTimeIfSet();
                    }
                }
                break;
            default:
                // Other characters are written as they are; a letter among
                // them still ends "minutes after the hour" ("hh x mm" is a month).
                sink.Literal(s.substr(i, run));
                if (u >= 'A' && u <= 'Z') last = u;
                i += run;
                continue;
        }
        // Set to the letter of this pattern. A nested format has its own `last`, so "t mm" ends
        // with a month even if the time format ends with an hour.
        last = u;
        i += run;
    }
}

// ---- Parsing ----

std::string_view TrimView(std::string_view s) {
    // Takes off blanks and control characters (bytes up to 32) at both ends. The result points
    // into the caller's text.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

// Sign, digits, one decimal separator, optional exponent: into a decimal.
bool ParseDecimal(std::string_view s, const TFormatSettings& fs, TDecimal& d) {
    // Reads the whole of `s` or fails; surrounding blanks must be gone already. When it returns
    // false, `d` may hold part of the input and is not to be used.
    d = TDecimal();
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.Negative = s[i++] == '-';
    bool anyDigit = false, seenPoint = false;
    int pointPos = 0;  // digits before the point
    int leadingZeros = 0;
    int dropped = 0;   // integer digits beyond capacity
    std::string_view sep = fs.DecimalSeparator.empty() ? std::string_view(".") : std::string_view(fs.DecimalSeparator);
    while (i < s.size()) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            // Zeros before the first other digit are not stored. After the point they lower the
            // exponent: "0.0012" counts two of them and gets "12" with Exponent -2. Before the
            // point they have no effect.
            if (d.Count == 0 && c == '0') {
                if (seenPoint) ++leadingZeros;
            } else if (d.Count < TDecimal::kMaxDigits) {
                d.Digits[d.Count++] = c;
                if (!seenPoint) ++pointPos;
            } else if (!seenPoint) {
                // The capacity is used up. Further integer digits are lost as digits but still
                // count for the size of the number; further decimals are ignored.
                ++dropped;
            }
            ++i;
        } else if (!seenPoint && s.compare(i, sep.size(), sep) == 0) {
            seenPoint = true;
            i += sep.size();
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    int exp10 = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        size_t start = i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= s.size()) return false;
        // from_chars would refuse a plus, so it starts behind it.
        const char* b = s.data() + start + (s[start] == '+' ? 1 : 0);
        auto res = std::from_chars(b, s.data() + s.size(), exp10);
        // The exponent has to run to the end of the text and fit an int.
        if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
        // Far beyond any double or currency; kept small so sums cannot overflow.
        if (exp10 > 100000 || exp10 < -100000) return false;
        i = s.size();
    }
    if (i != s.size()) return false;
    // "12.5e3" has two digits before the point and exponent 3, which gives "125" with Exponent 5,
    // that is 12500.
    d.Exponent = pointPos + dropped - leadingZeros + exp10;
    d.StripZeros();
    return true;
}

struct TDateOrder {
    // Positions of year, month, day among the three numbers.
    int Y, M, D;
};

TDateOrder DateOrder(const TFormatSettings& fs) {
    size_t d = std::string::npos, m = std::string::npos, y = std::string::npos;
    const std::string& p = fs.ShortDateFormat;
    for (size_t i = 0; i < p.size(); ++i) {
        char u = Upper(p[i]);
        if (p[i] == '"' || p[i] == '\'') {
            size_t close = p.find(p[i], i + 1);
            if (close == std::string::npos) break;
            i = close;
        } else if (u == 'D' && d == std::string::npos) {
            d = i;
        } else if (u == 'M' && m == std::string::npos) {
            m = i;
        } else if (u == 'Y' && y == std::string::npos) {
            y = i;
        }
    }
    if (y < m && y < d) return {0, 1, 2};
    if (d < m) return {2, 1, 0};
    return {2, 0, 1};
}

// Reads at most 9 digits, which cannot overflow an int; a tenth makes it fail rather than split
// the number. `i` may have moved on failure. `digits` lets callers tell "5" from "05".
bool ReadNumber(std::string_view s, size_t& i, int& value, int& digits) {
    size_t start = i;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 9) value = value * 10 + (s[i++] - '0');
    digits = static_cast<int>(i - start);
    return digits > 0 && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
}

// An empty separator counts as not found. Otherwise it would match everywhere and two numbers
// could follow each other with nothing between.
bool SkipText(std::string_view s, size_t& i, std::string_view what) {
    if (what.empty() || s.compare(i, what.size(), what) != 0) return false;
    i += what.size();
    return true;
}

void SkipBlanks(std::string_view s, size_t& i) {
    while (i < s.size() && s[i] == ' ') ++i;
}

// Reads two or three numbers and leaves `i` behind them, so the caller has to check what follows.
// The numbers are put in order by DateOrder and their ranges left to TryEncodeDate.
bool ScanDate(std::string_view s, size_t& i, TDateTime& value, const TFormatSettings& fs) {
    int n[3], len[3];
    int count = 0;
    SkipBlanks(s, i);
    while (count < 3) {
        if (!ReadNumber(s, i, n[count], len[count])) return false;
        ++count;
        // A separator promises another number: "3.4" is a date without a year, while "3.4." fails
        // at the next ReadNumber.
        if (count == 3 || !SkipText(s, i, fs.DateSeparator)) break;
    }
    if (count < 2) return false;
    TDateOrder order = DateOrder(fs);
    int year, month, day;
    int currentYear, cm, cd;
    DecodeDate(Now(), currentYear, cm, cd);
    bool twoDigitYear = false;
    if (count == 2) {
        // Without a year the current one is used, and the two numbers keep the relative order of
        // day and month in the settings.
        year = currentYear;
        bool dayFirst = order.D < order.M;
        day = dayFirst ? n[0] : n[1];
        month = dayFirst ? n[1] : n[0];
    } else {
        year = n[order.Y];
        month = n[order.M];
        day = n[order.D];
        // Judged by the digits typed and not by the value, so "0024" means the year 24 itself.
        twoDigitYear = len[order.Y] <= 2;
    }
    if (twoDigitYear) {
        // The window is the hundred years from `pivot` on. In 2024 with a window of 50 the pivot
        // is 1974: "80" becomes 1980, and "24" becomes 1924, which lies before the pivot and moves
        // to 2024. A window of 0 keeps the current century.
        int pivot = currentYear - fs.TwoDigitYearCenturyWindow;
        year += pivot / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && year < pivot) year += 100;
    }
    return TryEncodeDate(year, month, day, value);
}

// Leaves `ampm` untouched when no marker is found, which ScanTime relies on. The strings of the
// settings are tried first, and plain "AM" and "PM" are accepted besides them.
bool ScanAmPm(std::string_view s, size_t& i, int& ampm, const TFormatSettings& fs) {
    struct Marker { std::string_view text; int value; };
    const Marker markers[] = {{fs.TimeAMString, 0}, {fs.TimePMString, 1}, {"AM", 0}, {"PM", 1}};
    for (const auto& m : markers) {
        if (!m.text.empty() && i + m.text.size() <= s.size() &&
            Utf8SameText(s.substr(i, m.text.size()), m.text)) {
            i += m.text.size();
            ampm = m.value;
            return true;
        }
    }
    return false;
}

// Accepts the marker before or after the time. `ampm` is -1 until one is found, then 0 or 1. As in
// ScanDate, the caller has to check that the text ends at `i`.
bool ScanTime(std::string_view s, size_t& i, TDateTime& value, const TFormatSettings& fs) {
    int ampm = -1;
    SkipBlanks(s, i);
    if (ScanAmPm(s, i, ampm, fs)) SkipBlanks(s, i);
    int h = 0, m = 0, sec = 0, ms = 0, len = 0;
    if (!ReadNumber(s, i, h, len)) return false;
    bool haveMinute = false;
    if (SkipText(s, i, fs.TimeSeparator)) {
        if (!ReadNumber(s, i, m, len)) return false;
        haveMinute = true;
        if (SkipText(s, i, fs.TimeSeparator)) {
            if (!ReadNumber(s, i, sec, len)) return false;
            if (SkipText(s, i, fs.DecimalSeparator) || SkipText(s, i, ".")) {
                if (!ReadNumber(s, i, ms, len) || len > 3) return false;
                // Digits after the separator are a fraction of a second: "5" means 500
                // milliseconds and "05" means 50.
                for (; len < 3; ++len) ms *= 10;
            }
        }
    }
    SkipBlanks(s, i);
    if (ampm < 0) ScanAmPm(s, i, ampm, fs);
    // A bare number is too vague for a time, so "5" is refused, while "5 pm" is 17:00.
    if (!haveMinute && ampm < 0) return false;
    if (ampm >= 0) {
        // With a marker only hours 1 to 12 make sense. 12 am turns into 0 and 12 pm stays 12; the
        // other pm hours move up by 12.
        if (h < 1 || h > 12) return false;
        if (ampm == 0 && h == 12) h = 0;
        if (ampm == 1 && h < 12) h += 12;
    }
    return TryEncodeTime(h, m, sec, ms, value);
}

[[noreturn]] void ThrowNotA(std::string_view s, const char* what) {
    throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

}  // namespace

// Goes through decimal digits and does not multiply the double by 10000, so halves are judged as
// they are shown: 1.00005 becomes 1.0001 whatever the binary value lies next to.
Currency Currency::FromDouble(double value) {
    // The bound is the largest whole amount whose ten-thousandfold fits int64_t. The first test
    // also refuses NaN, for which the comparison would be false.
    if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.0)
        throw EConvertError("'" + std::to_string(value) + "' is out of the currency range");
    TDecimal d = DecimalFromDouble(value);
    d.RoundToDecimals(4);
    int64_t scaled = 0;
    // Collects the digits from the first one through the fourth decimal, with DigitAt supplying
    // missing zeros: 12.5 runs from position -2 to 3 and gives 125000.
    for (int pos = -d.Exponent; pos < 4; ++pos) scaled = scaled * 10 + (d.DigitAt(pos) - '0');
    return Currency{d.Negative ? -scaled : scaled};
}

// ---- Format ----

void AppendFormat(std::string& out, std::string_view pattern, std::span<const TVarRec> args,
                  const TFormatSettings& fs) {
    // A throw leaves in `out` whatever was written before the faulty specifier.
    auto invalid = [&]() {
        throw EConvertError("Format '" + std::string(pattern) + "' invalid or incompatible with argument");
    };
    auto missing = [&]() { throw EConvertError("No argument for format '" + std::string(pattern) + "'"); };
    // The next argument to use, shared by the values and by each "*" in the pattern.
    size_t argIndex = 0;
    // Serves "*", which takes signed integer arguments only and uses up one of them.
    auto takeInt = [&]() -> int64_t {
        if (argIndex >= args.size()) missing();
        const TVarRec& a = args[argIndex++];
        if (a.Kind() != TVarRec::vtInteger && a.Kind() != TVarRec::vtInt64) invalid();
        return a.AsInt64();
    };
    size_t i = 0;
    while (i < pattern.size()) {
        size_t pct = pattern.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        out.append(pattern.substr(i, pct - i));
        i = pct + 1;
        if (i >= pattern.size()) invalid();
        if (pattern[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index:] [-] [width] [.precision] type
        auto readNumberOrStar = [&](int64_t& value) -> bool {
            if (i < pattern.size() && pattern[i] == '*') {
                ++i;
                value = takeInt();
                return true;
            }
            size_t start = i;
            value = 0;
            // Stops once the value has reached six digits, which rules out overflow. A digit left
            // over is then taken for the type letter and refused.
            while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && value < 100000)
                value = value * 10 + (pattern[i++] - '0');
            return i > start;
        };
        int64_t number = 0;
        // An index and a width look alike until the ":" is seen. Both positions are saved, because
        // a "*" read on trial has already used up an argument that must be given back.
        size_t save = i, saveArg = argIndex;
        bool have = readNumberOrStar(number);
        if (have && i < pattern.size() && pattern[i] == ':') {
            // The index counts from 0, and later specifiers go on from there: after "%1:s" a plain
            // "%s" takes the third argument. A negative index can come only from "*" and counts as
            // 0.
            argIndex = static_cast<size_t>(number < 0 ? 0 : number);
            ++i;
        } else {
            // Not an index: read it again as the width.
            i = save;
            argIndex = saveArg;
        }
        bool leftAlign = false;
        if (i < pattern.size() && pattern[i] == '-') {
            leftAlign = true;
            ++i;
        }
        int64_t width = 0;
        bool haveWidth = readNumberOrStar(width);
        if (!haveWidth) width = 0;
        // Only a "*" can bring a negative width; it means left alignment with the positive amount.
        if (width < 0) {
            leftAlign = true;
            width = -width;
        }
        // -1 marks a precision that was not given, which lets each type use its own default; a "."
        // without a number means 0.
        int64_t precision = -1;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            if (!readNumberOrStar(precision)) precision = 0;
        }
        // Beyond any sensible text: refused rather than filling memory.
        if (width > 1000000 || precision > 1000000) invalid();
        if (i >= pattern.size()) invalid();
        char type = Upper(pattern[i++]);
        if (argIndex >= args.size()) missing();
        const TVarRec& a = args[argIndex++];
        // Marks where this field begins, so that the padding at the end can be applied to the
        // field alone.
        size_t start = out.size();
        auto isInt = a.Kind() == TVarRec::vtInteger || a.Kind() == TVarRec::vtInt64 ||
                     a.Kind() == TVarRec::vtUInt64;
        switch (type) {
            case 'D':
            case 'U': {
                if (!isInt) invalid();
                bool negative = false;
                uint64_t mag;
                if (a.Kind() == TVarRec::vtUInt64) {
                    mag = a.AsUInt64();
                } else if (type == 'U' && a.AsInt64() < 0) {
                    // A negative value keeps its bits at the width of its own type: -1 gives
                    // 4294967295 from a 32-bit argument and 18446744073709551615 from a 64-bit
                    // one.
                    mag = a.Kind() == TVarRec::vtInteger ? static_cast<uint32_t>(a.AsInt64())
                                                         : static_cast<uint64_t>(a.AsInt64());
                } else {
                    negative = a.AsInt64() < 0;
                    mag = negative ? 0 - static_cast<uint64_t>(a.AsInt64()) : static_cast<uint64_t>(a.AsInt64());
                }
                char buf[24];
                auto res = std::to_chars(buf, buf + sizeof buf, mag);
                if (negative) out += '-';
                // For integers the precision is a minimum of digits, and the sign comes before the
                // zeros: -5 with "%.3d" is "-005".
                AppendRepeat(out, '0', static_cast<int>(precision) - static_cast<int>(res.ptr - buf));
                out.append(buf, res.ptr);
                break;
            }
            case 'X': {
                if (!isInt) invalid();
                // A 32-bit argument is narrowed first, so that -1 prints as FFFFFFFF and not as
                // sixteen F digits.
                uint64_t bits = a.Kind() == TVarRec::vtInteger ? static_cast<uint32_t>(a.AsInt64())
                                                               : static_cast<uint64_t>(a.AsInt64());
                char buf[20];
                auto res = std::to_chars(buf, buf + sizeof buf, bits, 16);
                AppendRepeat(out, '0', static_cast<int>(precision) - static_cast<int>(res.ptr - buf));
                for (char* p = buf; p < res.ptr; ++p) out += Upper(*p);
                break;
            }
            case 'E':
            case 'F':
            case 'G':
            case 'N':
            case 'M': {
                TDecimal d;
                if (a.Kind() == TVarRec::vtExtended) {
                    // Leaves the type switch but not the field, so "INF" and "NAN" are still
                    // padded to the width.
                    if (AppendNonFinite(out, a.AsDouble())) break;
                    // More than 15 digits are taken from the double only for "e" and "g", where
                    // the precision asks for them, and at most 17. For the other types the
                    // precision counts decimals and says nothing about significant digits.
                    d = DecimalFromDouble(a.AsDouble(), precision > kSourceDigits && type != 'F' && type != 'N' && type != 'M'
                                                            ? static_cast<int>(std::min<int64_t>(precision, 17))
                                                            : kSourceDigits);
                } else if (a.Kind() == TVarRec::vtCurrency) {
                    d = DecimalFromScaled(a.AsInt64(), 4);
                } else if (isInt) {
                    d = a.Kind() == TVarRec::vtUInt64 ? DecimalFromDouble(static_cast<double>(a.AsUInt64()))
                                                      : DecimalFromScaled(a.AsInt64(), 0);
                } else {
                    invalid();
                }
                int prec = static_cast<int>(precision);
                switch (type) {
                    case 'E': AppendDecimalText(out, d, ffExponent, prec < 0 ? 15 : prec, 3, fs); break;
                    // Precision 18 lets integer parts of up to 18 digits be written out before
                    // AppendDecimalText changes to the general form.
                    case 'F': AppendDecimalText(out, d, ffFixed, 18, prec < 0 ? 2 : prec, fs); break;
                    case 'G': AppendDecimalText(out, d, ffGeneral, prec < 0 ? 15 : prec, 0, fs); break;
                    case 'N': AppendDecimalText(out, d, ffNumber, 18, prec < 0 ? 2 : prec, fs); break;
                    default:
                        AppendDecimalText(out, d, ffCurrency, 18, prec < 0 ? fs.CurrencyDecimals : prec, fs);
                        break;
                }
                break;
            }
            case 'P': {
                if (a.Kind() != TVarRec::vtPointer) invalid();
                char buf[20];
                auto res = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<uintptr_t>(a.AsPointer()), 16);
                AppendRepeat(out, '0', 16 - static_cast<int>(res.ptr - buf));
                for (char* p = buf; p < res.ptr; ++p) out += Upper(*p);
                break;
            }
            case 'S': {
                std::string_view text;
                // Declared outside the branch, because `text` points at it until the text has been
                // appended.
                char ch;
                if (a.Kind() == TVarRec::vtString) {
                    text = a.AsString();
                } else if (a.Kind() == TVarRec::vtChar) {
                    ch = a.AsChar();
                    text = std::string_view(&ch, 1);
                } else {
                    invalid();
                }
                // The cut is placed by Utf8Offset and not at a raw byte count, as the text may
                // hold characters of several bytes.
                if (precision >= 0) text = text.substr(0, Utf8Offset(text, static_cast<size_t>(precision)));
                out.append(text);
                break;
            }
            default:
                invalid();
        }
        if (width > 0) {
            // The width is compared with the UTF-8 length of the whole field, with its sign, zeros
            // and currency marks. Text longer than the width is not cut.
            size_t len = Utf8Length(std::string_view(out).substr(start));
            if (len < static_cast<size_t>(width)) {
                size_t pad = static_cast<size_t>(width) - len;
                if (leftAlign)
                    out.append(pad, ' ');
                else
                    out.insert(start, pad, ' ');
            }
        }
    }
}

std::string Format(std::string_view pattern, std::span<const TVarRec> args, const TFormatSettings& fs) {
    std::string out;
    AppendFormat(out, pattern, args, fs);
    return out;
}

std::string Format(std::string_view pattern, std::initializer_list<TVarRec> args, const TFormatSettings& fs) {
    return Format(pattern, std::span<const TVarRec>(args.begin(), args.size()), fs);
}

namespace {
const TFormatSettings& InvariantSettings() {
    // Built on the first call and kept; the language makes this first initialization safe between
    // threads.
    static const TFormatSettings fs = TFormatSettings::Invariant();
    return fs;
}
}  // namespace

std::string Format(std::string_view pattern, std::initializer_list<TVarRec> args) {
    return Format(pattern, args, InvariantSettings());
}

std::string Format(std::string_view pattern, std::span<const TVarRec> args) {
    return Format(pattern, args, InvariantSettings());
}

// ---- Float and currency texts ----

int DigitsThatReadBack(double value, int digits) {
    // Only the largest doubles round out of range.
    if (!(std::fabs(value) > 1.797693134862e308) || digits >= 17) return digits;
    // For the largest double 15 digits give 1.79769313486232E308, which is above the range and
    // would not read back. Digits are added until the text is in range again, 17 in that case.
    // Infinity is to be kept out by the caller.
    for (int d = std::max(digits, 1); d < 17; ++d) {
        char buf[40];
        const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, d - 1);
        double back = 0;
        if (std::from_chars(buf, written.ptr, back).ec == std::errc() && std::isfinite(back)) return d;
    }
    return 17;
}

void AppendFloatToStrF(std::string& out, double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs) {
    if (AppendNonFinite(out, value)) return;
    // Only these two formats round to `precision`. In the others it limits the integer part and
    // has to stay as given.
    if (format == ffGeneral || format == ffExponent) precision = DigitsThatReadBack(value, precision);
    // Extra digits are taken from the double only when a caller asks for more than 15; fixed forms
    // stay at 15, so that they do not show the binary remainder.
    int source = (format == ffGeneral || format == ffExponent) && precision > kSourceDigits
                     ? std::min(precision, 17)
                     : kSourceDigits;
    AppendDecimalText(out, DecimalFromDouble(value, source), format, precision, digits, fs);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    std::string out;
    AppendFloatToStrF(out, value, format, precision, digits, fs);
    return out;
}

// Fifteen digits read well but do not tell all doubles apart: 0.1 + 0.2 is written as 0.3, the
// same as 0.3 itself.
void AppendFloatToStr(std::string& out, double value, const TFormatSettings& fs) {
    AppendFloatToStrF(out, value, ffGeneral, kSourceDigits, 0, fs);
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    std::string out;
    AppendFloatToStr(out, value, fs);
    return out;
}

// Gives the double whose short text matches that of the float. 0.1f widened directly is
// 0.10000000149..., while going through its shortest text "1e-01" gives the double 0.1.
double SingleAsShownDouble(float value) {
    if (!std::isfinite(value)) return value;
    // The fewest significant digits: the plain form may spell an integer out
    // whole (293065184 where 293065180 has fewer digits).
    char buf[32];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    // The plain widening stays as the result should the text not be read back.
    double shown = value;
    std::from_chars(buf, written.ptr, shown);
    return shown;
}

// Writes the exact amount with just the decimals it has, up to four, and without an exponent even
// for the largest values: 2.5000 is "2.5".
void AppendCurrToStr(std::string& out, Currency value, const TFormatSettings& fs) {
    TDecimal d = DecimalFromScaled(value.Scaled, 4);
    if (d.IsZero()) {
        out += '0';
        return;
    }
    if (d.Negative) out += '-';
    int decimals = d.Count - d.Exponent;
    AppendFixed(out, d, decimals > 0 ? decimals : 0, false, fs);
}

std::string CurrToStr(Currency value, const TFormatSettings& fs) {
    std::string out;
    AppendCurrToStr(out, value, fs);
    return out;
}

std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs) {
    std::string out;
    // The general form goes to the exact writer and ignores `digits`; the other forms pass the
    // decimal on with room for 18 integer digits.
    if (format == ffGeneral)
        AppendCurrToStr(out, value, fs);
    else
        AppendDecimalText(out, DecimalFromScaled(value.Scaled, 4), format, 18, digits, fs);
    return out;
}

void AppendFormatFloat(std::string& out, std::string_view pattern, double value, const TFormatSettings& fs) {
    if (pattern.empty()) {
        // Also the digits that read back for the largest doubles.
        AppendFloatToStr(out, value, fs);
        return;
    }
    // A value without digits cannot fill placeholders, so the pattern is left out altogether.
    if (AppendNonFinite(out, value)) return;
    AppendFormatDecimal(out, pattern, DecimalFromDouble(value), fs);
}

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs) {
    std::string out;
    AppendFormatFloat(out, pattern, value, fs);
    return out;
}

void AppendFormatCurr(std::string& out, std::string_view pattern, Currency value, const TFormatSettings& fs) {
    // Starts from the scaled integer, which keeps all 19 digits where a double would lose the last
    // ones.
    AppendFormatDecimal(out, pattern, DecimalFromScaled(value.Scaled, 4), fs);
}

std::string FormatCurr(std::string_view pattern, Currency value, const TFormatSettings& fs) {
    std::string out;
    AppendFormatCurr(out, pattern, value, fs);
    return out;
}

// ---- Date and time texts ----

void AppendFormatDateTime(std::string& out, std::string_view pattern, TDateTime value, const TFormatSettings& fs) {
    // 1 Jan 0001 .. 31 Dec 9999 (also refuses NaN).
    if (!(value > -693594.0 && value < 2958466.0))
        throw EConvertError("Date-time value " + FloatToStr(value, TFormatSettings::Invariant()) + " is out of range");
    TDateParts p{};
    // The value is taken apart once, before the walk, and the sink reads each specifier's number
    // from these parts.
    DecodeDateTime(value, p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec);
    p.DayOfWeek = DayOfWeek(value);
    TDirectDateSink sink{out, p, fs};
    AppendDateTimeParts(sink, pattern, fs, 0, pattern);
}

namespace {

// The kind decides which fields of a part count. Literals use Offset and Length, pkAmPm has a
// second pair for the pm text, and pkTimeIfSet keeps in Offset2 how many parts to skip. The last
// part of a finished list is also a pkTimeIfSet, but it is not replayed and serves as the end
// mark.
enum TPartKind : uint8_t { pkLiteral, pkYear2, pkNumber, pkName, pkAmPm, pkTimeIfSet };

}  // namespace

// Records what the pattern asks for as parts of a TPreparedDateTime. Names of
// months and days go into the text once each, the parts refer to the first of
// the twelve (seven) and the value picks one.
struct TDateRecorder {
    TPreparedDateTime& target;
    const TFormatSettings& fs;
    // A stack, because a time format may itself contain a "c" and open a second one before the
    // first is closed.
    std::vector<size_t> open;  // parts of "c" times not yet closed
    // The tables are, in order, short months, long months, short days and long days.
    uint32_t names[4][2] = {};   // offset of the first name and whether stored, per table
    std::vector<std::pair<uint32_t, uint32_t>> nameSpans;

    using TPart = TPreparedDateTime::TPart;

    // Hands out offsets and not pointers, since the text may move in memory while it grows.
    uint32_t Store(std::string_view text) {
        const uint32_t at = static_cast<uint32_t>(target.text_.size());
        target.text_.append(text);
        return at;
    }
    void Literal(std::string_view text) {
        if (text.empty()) return;
        std::vector<TPart>& parts = target.parts_;
        // A literal that follows another one in the text extends it.
        if (!parts.empty() && parts.back().Kind == pkLiteral &&
            parts.back().Offset + parts.back().Length == target.text_.size()) {
            Store(text);
            parts.back().Length += static_cast<uint32_t>(text.size());
            return;
        }
        const uint32_t at = Store(text);
        parts.push_back({pkLiteral, 0, 0, at, static_cast<uint32_t>(text.size()), 0, 0});
    }
    void Year2() { target.parts_.push_back({pkYear2, 0, 0, 0, 0, 0, 0}); }
    void Number(TDtField f, int minDigits) {
        target.parts_.push_back({pkNumber, static_cast<uint8_t>(f), static_cast<uint8_t>(minDigits), 0, 0, 0, 0});
    }
    // Names are kept as (offset, length) spans in the text, after a table of
    // spans: the part's Offset is the index of the table's first span.
    template <size_t N>
    void Name(int table, const std::array<std::string, N>& list, TDtField field) {
        // A table is stored at its first use, and later parts for it share the same spans, however
        // often the pattern names it.
        if (!names[table][1]) {
            names[table][0] = static_cast<uint32_t>(nameSpans.size());
            names[table][1] = 1;
            for (const std::string& n : list) {
                const uint32_t at = Store(n);
                nameSpans.emplace_back(at, static_cast<uint32_t>(n.size()));
            }
        }
        target.parts_.push_back({pkName, static_cast<uint8_t>(field), 0, names[table][0], 0, 0, 0});
    }
    void MonthName(bool longName) { longName ? Name(1, fs.LongMonthNames, TDtField::Month) : Name(0, fs.ShortMonthNames, TDtField::Month); }
    void DayName(bool longName) { longName ? Name(3, fs.LongDayNames, TDtField::Day) : Name(2, fs.ShortDayNames, TDtField::Day); }
    void AmPm(std::string_view am, std::string_view pm) {
        // The hour is not known yet, so both texts are kept and Append chooses between them.
        const uint32_t a = Store(am);
        const uint32_t b = Store(pm);
        target.parts_.push_back({pkAmPm, 0, 0, a, static_cast<uint32_t>(am.size()), b, static_cast<uint32_t>(pm.size())});
    }
    // The marker is recorded now and its skip count filled in by EndTimeIfSet. Returning true has
    // the walker record the time even though some values will not show it.
    bool BeginTimeIfSet() {
        open.push_back(target.parts_.size());
        target.parts_.push_back({pkTimeIfSet, 0, 0, 0, 0, 0, 0});
        return true;
    }
    void EndTimeIfSet() {
        const size_t at = open.back();
        open.pop_back();
        // The number of parts after the marker. With the marker at 5 and 13 parts in all it is 7,
        // so the replay goes from 5 to 12 and the loop's step takes it to 13, behind the time.
        target.parts_[at].Offset2 = static_cast<uint32_t>(target.parts_.size() - at - 1);
    }
};

// Walks the pattern once so that Append need not scan it for each value. A bad pattern does not
// throw here: its message is kept and thrown by Append. The recorder copies all names and
// separators, so `fs` is not needed afterwards.
TPreparedDateTime::TPreparedDateTime(std::string_view pattern, const TFormatSettings& fs) {
    TDateRecorder recorder{*this, fs, {}, {}, {}};
    try {
        AppendDateTimeParts(recorder, pattern, fs, 0, pattern);
    } catch (const EConvertError& e) {
        error_ = e.what();
        // Append takes a non-empty `error_` as the sign of failure, so an exception without a text
        // needs one here.
        if (error_.empty()) error_ = "Invalid format pattern '" + std::string(pattern) + "'";
        parts_.clear();
        return;
    }
    // The spans of the names follow the parts to walk, as literal parts (a
    // name part points at the first span of its table); the last part holds
    // where the parts to walk end.
    const uint32_t tableAt = static_cast<uint32_t>(parts_.size());
    // For "mmm d" the parts are a name, a blank and a number, so the twelve month spans take
    // indexes 3 to 14 and the end mark, holding 3, comes at 15. The name part's Offset moves from
    // 0 to 3, and March is found at 3 + 2 = 5.
    for (const auto& [offset, length] : recorder.nameSpans)
        parts_.push_back({pkLiteral, 0, 0, offset, length, 0, 0});
    for (size_t i = 0; i < tableAt; ++i)
        if (parts_[i].Kind == pkName) parts_[i].Offset += tableAt;
    parts_.push_back({pkTimeIfSet, 0, 0, tableAt, 0, 0, 0});
}

// Gives the text AppendFormatDateTime gives a value in range, by replaying the recorded parts. The
// object is not changed.
void TPreparedDateTime::Append(std::string& out, TDateTime value) const {
    if (!(value > -693594.0 && value < 2958466.0))
        throw EConvertError("Date-time value " + FloatToStr(value, TFormatSettings::Invariant()) + " is out of range");
    // Has to come before the parts are touched: after a failed pattern the list is empty and has
    // no last part to read.
    if (!error_.empty()) throw EConvertError(error_);
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    const size_t end = parts_.back().Offset;
    const char* text = text_.data();
    // 0 means not worked out yet. The day of the week is computed at the first day name and kept
    // for any further one.
    int dayOfWeek = 0;
    for (size_t i = 0; i < end; ++i) {
        const TPart& part = parts_[i];
        switch (part.Kind) {
            case pkLiteral:
                out.append(text + part.Offset, part.Length);
                break;
            case pkYear2:
                Append2(out, year % 100);
                break;
            case pkNumber: {
                int v = 0;
                switch (static_cast<TDtField>(part.Field)) {
                    case TDtField::Year: v = year; break;
                    case TDtField::Month: v = month; break;
                    case TDtField::Day: v = day; break;
                    case TDtField::Hour: v = hour; break;
                    case TDtField::Hour12:
                        v = hour % 12;
                        if (v == 0) v = 12;
                        break;
                    case TDtField::Minute: v = minute; break;
                    case TDtField::Second: v = second; break;
                    case TDtField::MSec: v = msec; break;
                }
                // A shortcut for the common two-digit fields with the same result as AppendNumber;
                // a larger value still gets all its digits.
                if (part.Digits == 2 && v >= 0 && v < 100)
                    Append2(out, v);
                else
                    AppendNumber(out, v, part.Digits);
                break;
            }
            case pkName: {
                int index;
                if (static_cast<TDtField>(part.Field) == TDtField::Month) {
                    index = month - 1;
                } else {
                    if (dayOfWeek == 0) dayOfWeek = DayOfWeek(value);
                    index = dayOfWeek - 1;
                }
                // The part's Offset leads to the first span of its table, and the month or day
                // selects the one to write.
                const TPart& name = parts_[part.Offset + static_cast<size_t>(index)];
                out.append(text + name.Offset, name.Length);
                break;
            }
            case pkAmPm:
                if (hour >= 12)
                    out.append(text + part.Offset2, part.Length2);
                else
                    out.append(text + part.Offset, part.Length);
                break;
            case pkTimeIfSet:
                // Skips the recorded blank and time when the value is exactly midnight; the loop's
                // own step then passes the last skipped part.
                if (!(hour || minute || second || msec)) i += part.Offset2;
                break;
        }
    }
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs) {
    std::string out;
    AppendFormatDateTime(out, pattern, value, fs);
    return out;
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
std::string TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }
// A value at midnight is written as the date alone.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }

// ---- Parsing ----

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs) {
    // The text is parsed twice: ParseDecimal checks it against the settings, and from_chars then
    // computes the correctly rounded double. The check also keeps out "inf" and "nan", which
    // from_chars would accept.
    std::string_view t = TrimView(s);
    TDecimal check;
    if (!ParseDecimal(t, fs, check)) return false;
    // from_chars wants "." as the decimal point.
    char stackBuf[64];
    std::string heapBuf;
    char* buf = stackBuf;
    // A separator is at least one byte and becomes a single ".", so the copy is not longer than
    // the text and the buffer cannot overflow.
    if (t.size() >= sizeof stackBuf) {
        heapBuf.resize(t.size() + 1);
        buf = heapBuf.data();
    }
    size_t n = 0;
    const std::string& sep = fs.DecimalSeparator;
    for (size_t i = 0; i < t.size();) {
        if (!sep.empty() && t.compare(i, sep.size(), sep) == 0) {
            buf[n++] = '.';
            i += sep.size();
        } else {
            buf[n++] = t[i++];
        }
    }
    const char* b = buf;
    if (*b == '+') ++b;
    auto res = std::from_chars(b, buf + n, value);
    // Fails also for a well-formed number that does not fit a double, such as 1e999.
    return res.ec == std::errc() && res.ptr == buf + n;
}

double StrToFloat(std::string_view s, const TFormatSettings& fs) {
    double v;
    if (!TryStrToFloat(s, v, fs)) ThrowNotA(s, "floating point value");
    return v;
}

double StrToFloatDef(std::string_view s, double defaultValue, const TFormatSettings& fs) {
    double v;
    return TryStrToFloat(s, v, fs) ? v : defaultValue;
}

// Reads decimal digits straight into the scaled integer, without a double between, and rounds
// further decimals half away from zero. `value` is set only on success.
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs) {
    TDecimal d;
    if (!ParseDecimal(TrimView(s), fs, d)) return false;
    d.RoundToDecimals(4);
    // At most 15 integer digits and 4 decimals make 19 digits, which fit uint64_t, so the loop
    // below cannot overflow. The exact limit is tested after it.
    if (d.Exponent > 15) return false;
    uint64_t scaled = 0;
    for (int pos = -d.Exponent; pos < 4; ++pos) scaled = scaled * 10 + static_cast<uint64_t>(d.DigitAt(pos) - '0');
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // The negative range reaches one step further than the positive one, so a magnitude of 2^63 is
    // accepted with a minus sign.
    if (scaled > kMax + (d.Negative ? 1 : 0)) return false;
    // Negated as unsigned and then converted, which gives the smallest int64_t without a signed
    // overflow.
    value.Scaled = d.Negative ? static_cast<int64_t>(0 - scaled) : static_cast<int64_t>(scaled);
    return true;
}

Currency StrToCurr(std::string_view s, const TFormatSettings& fs) {
    Currency c;
    if (!TryStrToCurr(s, c, fs)) ThrowNotA(s, "floating point value");
    return c;
}

// The scan has to end exactly at the end of the trimmed text; anything after the date makes it
// fail.
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
    size_t i = 0;
    std::string_view t = TrimView(s);
    return ScanDate(t, i, value, fs) && i == t.size();
}

bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
    size_t i = 0;
    std::string_view t = TrimView(s);
    return ScanTime(t, i, value, fs) && i == t.size();
}

// Takes a date, a date and a time with a blank between them, or a time alone.
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
    std::string_view t = TrimView(s);
    size_t i = 0;
    TDateTime date;
    // "12:30" has no date separator after its first number, so ScanDate fails and the text is read
    // as a time from its start.
    if (!ScanDate(t, i, date, fs)) return TryStrToTime(t, value, fs);
    if (i == t.size()) {
        value = date;
        return true;
    }
    if (t[i] != ' ') return false;
    TDateTime time;
    if (!ScanTime(t, i, time, fs) || i != t.size()) return false;
    // For a date below zero the time of day is counted away from zero: day -1 at 6:00 is -1.25,
    // where adding would give -0.75.
    value = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDate(s, v, fs)) ThrowNotA(s, "date");
    return v;
}

TDateTime StrToTime(std::string_view s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToTime(s, v, fs)) ThrowNotA(s, "time");
    return v;
}

TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDateTime(s, v, fs)) ThrowNotA(s, "date and time");
    return v;
}
