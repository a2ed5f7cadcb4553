/*
 * Holds the number, date, currency and boolean formats of an export and turns them into the
 * patterns that values are printed with. Integer, float and currency defaults are rebuilt from the
 * current separators on request, while date and time defaults are copied from the locale.
 * FormatOfType picks a column's format, PatternOfType translates it to standard placeholders, and
 * Settings supplies the separators to print with. The free functions print large integers and
 * colours and bring locale number text to one form.
 */
#include "office/NorvexFormats.h"

#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <cstdlib>

TNorvexFormats::TNorvexFormats() : TNorvexFormats(UserFormatSettings()) {}

TNorvexFormats::TNorvexFormats(const TFormatSettings& locale) : locale_(locale)
{
    DecimalSeparator = locale.DecimalSeparator;
    ThousandSeparator = locale.ThousandSeparator;
    DateSeparator = locale.DateSeparator;
    TimeSeparator = locale.TimeSeparator;
    dateFormat_ = locale.ShortDateFormat;
    timeFormat_ = locale.ShortTimeFormat;
    dateTimeFormat_ = locale.ShortDateFormat + " " + locale.ShortTimeFormat;
}

std::string TNorvexFormats::DefaultIntegerFormat() const
{
    return "#" + ThousandSeparator + "###" + ThousandSeparator + "##0";
}

std::string TNorvexFormats::DefaultFloatFormat() const
{
    return DefaultIntegerFormat() + DecimalSeparator + "00";
}

std::string TNorvexFormats::DefaultMoneyFormat() const
{
    // Two places as the float default has, and the two more money holds:
    // the server's digits and sign stay (-0.0001 is not "0.00").
    return DefaultFloatFormat() + "##";
}

std::string TNorvexFormats::IntegerFormat() const
{
    return defaultInteger_ ? DefaultIntegerFormat() : integerFormat_;
}

std::string TNorvexFormats::FloatFormat() const
{
    return defaultFloat_ ? DefaultFloatFormat() : floatFormat_;
}

namespace {

// The symbol as a literal of a number format.
std::string QuotedSymbol(const std::string& symbol)
{
    // Quoting keeps Translate from taking a "." or "," in the symbol for a separator. If the
    // symbol holds both kinds of quote, its single quotes are dropped, as one would end the
    // literal early: a"b'c becomes 'a"bc'.
    const char quote = symbol.find('"') == std::string::npos ? '"' : '\'';
    std::string out(1, quote);
    for (char c : symbol)
        if (c != quote) out += c;
    out += quote;
    return out;
}

}  // namespace

std::string TNorvexFormats::CurrencyAround(const std::string& symbol, const std::string& floatFormat) const
{
    const std::string s = QuotedSymbol(symbol);
    // With "$" and "0.00" the codes 0 to 3 give "$"0.00, 0.00"$", "$" 0.00 and 0.00 "$"; another
    // code leaves the symbol out.
    switch (locale_.CurrencyFormat) {
    case 0: return s + floatFormat;
    case 1: return floatFormat + s;
    case 2: return s + " " + floatFormat;
    case 3: return floatFormat + " " + s;
    default: return floatFormat;
    }
}

const std::string& TNorvexFormats::CurrencyFormat() const
{
    // While the default applies, the text is rebuilt on every call to follow the separators. The
    // returned reference points at this member, so a later call can change the text behind it.
    if (defaultCurrency_) currencyFormat_ = CurrencyAround(locale_.CurrencyString, DefaultMoneyFormat());
    return currencyFormat_;
}

void TNorvexFormats::SetIntegerFormat(const std::string& value)
{
    defaultInteger_ = value.empty();
    integerFormat_ = value;
}

void TNorvexFormats::SetFloatFormat(const std::string& value)
{
    // An empty text also ends the default here, and no setter brings it back.
    defaultFloat_ = false;
    floatFormat_ = value;
}

void TNorvexFormats::SetDateFormat(const std::string& value)
{
    // The fallback is the locale's text as it stands, so a later change of DateSeparator does not
    // alter it.
    dateFormat_ = value.empty() ? locale_.ShortDateFormat : value;
}

void TNorvexFormats::SetTimeFormat(const std::string& value)
{
    timeFormat_ = value.empty() ? locale_.ShortTimeFormat : value;
}

void TNorvexFormats::SetDateTimeFormat(const std::string& value)
{
    dateTimeFormat_ = value.empty() ? locale_.ShortDateFormat + " " + locale_.ShortTimeFormat : value;
}

void TNorvexFormats::SetCurrencyFormat(const std::string& value)
{
    defaultCurrency_ = value.empty();
    currencyFormat_ = value;
}

void TNorvexFormats::SetCurrencySymbol(const std::string& symbol)
{
    if (symbol.empty()) {
        SetCurrencyFormat("");
        return;
    }
    const std::string f = FloatFormat();
    // The number part is fixed at this moment, so later changes of separators or float format do
    // not reach it. An empty float format would leave the symbol without digits.
    SetCurrencyFormat(CurrencyAround(symbol, defaultFloat_ || f.empty() ? DefaultMoneyFormat() : f));
}

void TNorvexFormats::SetBooleanTrue(const std::string& value)
{
    booleanTrue_ = value.empty() ? "true" : value;
}

void TNorvexFormats::SetBooleanFalse(const std::string& value)
{
    booleanFalse_ = value.empty() ? "false" : value;
}

void TNorvexFormats::SetNULLString(const std::string& value)
{
    nullString_ = Trim(value);
}

void TNorvexFormats::Assign(const TNorvexFormats& source)
{
    if (this == &source) return;
    // The three flags travel with the texts, so a default in the source keeps following the
    // separators here. A new field has to be added to this list by hand.
    locale_ = source.locale_;
    defaultInteger_ = source.defaultInteger_;
    defaultFloat_ = source.defaultFloat_;
    defaultCurrency_ = source.defaultCurrency_;
    integerFormat_ = source.integerFormat_;
    floatFormat_ = source.floatFormat_;
    dateFormat_ = source.dateFormat_;
    timeFormat_ = source.timeFormat_;
    dateTimeFormat_ = source.dateTimeFormat_;
    currencyFormat_ = source.currencyFormat_;
    booleanTrue_ = source.booleanTrue_;
    booleanFalse_ = source.booleanFalse_;
    nullString_ = source.nullString_;
    DecimalSeparator = source.DecimalSeparator;
    ThousandSeparator = source.ThousandSeparator;
    DateSeparator = source.DateSeparator;
    TimeSeparator = source.TimeSeparator;
    KeepOriginalFormat = source.KeepOriginalFormat;
}

TFormatSettings TNorvexFormats::Settings() const
{
    TFormatSettings fs = locale_;
    fs.DecimalSeparator = DecimalSeparator;
    fs.ThousandSeparator = ThousandSeparator;
    fs.DateSeparator = DateSeparator;
    fs.TimeSeparator = TimeSeparator;
    return fs;
}

namespace {

// Replaces whole characters (a separator may be several bytes) outside
// quoted literals.
std::string Translate(std::string_view format, std::string_view first, char firstTo, std::string_view second,
                      char secondTo)
{
    std::string out;
    out.reserve(format.size());
    char quote = 0;
    size_t pos = 0;
    // A single pass makes swapped separators work: with "," as decimal and "." as thousand
    // separator, "#.##0,00" becomes "#,##0.00", where two replacements in a row would merge them
    // into one character.
    while (pos < format.size()) {
        const size_t start = pos;
        Utf8Next(format, pos);
        const std::string_view ch = format.substr(start, pos - start);
        // Only the quote that opened a literal closes it; without one, the rest is copied
        // unchanged.
        if (quote) {
            if (ch.size() == 1 && ch[0] == quote) quote = 0;
            out += ch;
        } else if (ch == "\"" || ch == "'") {
            quote = ch[0];
            out += ch;
        } else if (!first.empty() && ch == first) {
            out += firstTo;
        } else if (!second.empty() && ch == second) {
            out += secondTo;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::string TNorvexFormats::TranslateNumberFormat(std::string_view format) const
{
    return Translate(format, DecimalSeparator, '.', ThousandSeparator, ',');
}

std::string TNorvexFormats::TranslateDateFormat(std::string_view format) const
{
    return Translate(format, TimeSeparator, ':', DateSeparator, '/');
}

std::string TNorvexFormats::FormatOfType(TNorvexColType type) const
{
    switch (type) {
    case ectFloat: return FloatFormat();
    case ectCurrency: return CurrencyFormat();
    case ectDate: return dateFormat_;
    case ectTime: return timeFormat_;
    case ectDateTime: return dateTimeFormat_;
    case ectInteger:
    case ectBigint: return IntegerFormat();
    default: return "";
    }
}

std::string TNorvexFormats::PatternOfType(TNorvexColType type) const
{
    const std::string f = FormatOfType(type);
    // IsNumberType compares with ectCurrency, so the number types must stay in front of the date
    // types in the enum.
    return IsNumberType(type) ? TranslateNumberFormat(f) : TranslateDateFormat(f);
}

void AppendFormatInteger(std::string& out, std::string_view pattern, int64_t value, const TFormatSettings& fs)
{
    // Doubles hold each integer exactly up to 2^53 = 9007199254740992, so smaller values can take
    // the ordinary float path.
    constexpr int64_t kExact = int64_t(1) << 53;
    const bool plain = !pattern.empty() && pattern.find_first_not_of("#0,") == std::string_view::npos;
    if ((value > -kExact && value < kExact) || !plain) {
        AppendFormatFloat(out, pattern, static_cast<double>(value), fs);
        return;
    }
    // Beyond the digits of a double: the plain digit patterns by hand.
    const bool group = pattern.find(',') != std::string_view::npos;
    // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude
    // 9223372036854775808 has no signed counterpart.
    uint64_t magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (value < 0) out += '-';
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where a multiple of three digits remains: 9007199254740993 has 16
        // digits, so the first one follows the leading 9. The test of i keeps 18 digits from
        // starting with a separator.
        if (group && i > 0 && (digits.size() - i) % 3 == 0) out += fs.ThousandSeparator;
        out += digits[i];
    }
}

std::string ColorToHex(TColor color)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned b = (static_cast<uint32_t>(color) >> shift) & 0xFF;
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string ReplaceThousandSeparator(std::string_view text, const TFormatSettings& locale)
{
    if (locale.ThousandSeparator == "," || locale.ThousandSeparator.empty()) return std::string(text);
    return StringReplace(text, locale.ThousandSeparator, ",", rfReplaceAll);
}

std::string NormalizeNumberText(std::string_view text, const TFormatSettings& locale)
{
    // Looked up before the thousand separators turn into ",": with "." for thousands and "," for
    // decimals, "1.234" becomes "1,234", and that comma must not pass for a decimal one.
    const bool hasDecimal = !locale.DecimalSeparator.empty() && text.find(locale.DecimalSeparator) != std::string_view::npos;
    std::string out = ReplaceThousandSeparator(text, locale);
    if (hasDecimal && locale.DecimalSeparator != ".") {
        // The last match is the decimal one, since thousand separators stand before it: "1.234,56"
        // is "1,234,56" here and ends as "1,234.56".
        const size_t at = out.rfind(locale.DecimalSeparator);
        if (at != std::string::npos) out.replace(at, locale.DecimalSeparator.size(), ".");
    }
    return out;
}
