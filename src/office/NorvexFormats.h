#pragma once
// Value formats of an export component and the conversions the Office
// writers share. Format strings are written with the export's own separators
// (a "," decimal separator writes "#.##0,00"); they are translated to the
// standard placeholders once, when an export starts, and then applied with
// the export's separators for that call only: nothing reads or changes
// process-wide settings, so exports on several threads format independently.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Graphics.h"
#include "office/NorvexSources.h"
#include "platform/sys/FormatSettings.h"

class TNorvexFormats {
public:
    // Separators and date patterns from `locale` (the user's locale by
    // default); integer and float formats are the defaults built from the
    // object's own separators, so they follow when the separators change.
    TNorvexFormats();
    explicit TNorvexFormats(const TFormatSettings& locale);

    std::string DecimalSeparator;
    std::string ThousandSeparator;
    std::string DateSeparator;
    std::string TimeSeparator;
    bool KeepOriginalFormat = false;

    std::string IntegerFormat() const;
    std::string FloatFormat() const;
    const std::string& DateFormat() const { return dateFormat_; }
    const std::string& TimeFormat() const { return timeFormat_; }
    const std::string& DateTimeFormat() const { return dateTimeFormat_; }
    const std::string& CurrencyFormat() const;
    const std::string& BooleanTrue() const { return booleanTrue_; }
    const std::string& BooleanFalse() const { return booleanFalse_; }
    const std::string& NULLString() const { return nullString_; }

    // An empty value selects the default format.
    void SetIntegerFormat(const std::string& value);
    // Stored as given; empty prints floats in the general number format.
    void SetFloatFormat(const std::string& value);
    void SetDateFormat(const std::string& value);
    void SetTimeFormat(const std::string& value);
    void SetDateTimeFormat(const std::string& value);
    void SetCurrencyFormat(const std::string& value);
    // Empty texts become "true" and "false".
    void SetBooleanTrue(const std::string& value);
    void SetBooleanFalse(const std::string& value);
    // Stored without surrounding blanks.
    void SetNULLString(const std::string& value);
    // The currency format of `symbol` around the float format the user set,
    // placed by the locale's currency-position code; an empty symbol selects
    // the default format. Without a float format of the user's (the default
    // one, or none), and in the default currency format, the number keeps
    // the four places money holds: "#,###,##0.00##".
    void SetCurrencySymbol(const std::string& symbol);

    void Assign(const TNorvexFormats& source);

    const TFormatSettings& Locale() const { return locale_; }
    // The locale with this object's four separators: what values are
    // formatted and parsed with.
    TFormatSettings Settings() const;

    // A format written with these separators, in standard placeholders:
    // number formats map the decimal and thousand separators to "." and ",",
    // date and time formats the time and date separators to ":" and "/".
    // Quoted literals are kept as they are.
    std::string TranslateNumberFormat(std::string_view format) const;
    std::string TranslateDateFormat(std::string_view format) const;
    // The format of a column type, or "" for types without one.
    std::string FormatOfType(TNorvexColType type) const;
    // FormatOfType translated for use.
    std::string PatternOfType(TNorvexColType type) const;
    bool IsNumberType(TNorvexColType type) const { return type <= ectCurrency; }

private:
    std::string DefaultIntegerFormat() const;
    std::string DefaultFloatFormat() const;
    std::string DefaultMoneyFormat() const;
    std::string CurrencyAround(const std::string& symbol, const std::string& floatFormat) const;

    TFormatSettings locale_;
    bool defaultInteger_ = true;
    bool defaultFloat_ = true;
    bool defaultCurrency_ = true;
    std::string integerFormat_;
    std::string floatFormat_;
    std::string dateFormat_;
    std::string timeFormat_;
    std::string dateTimeFormat_;
    mutable std::string currencyFormat_;
    std::string booleanTrue_ = "true";
    std::string booleanFalse_ = "false";
    std::string nullString_;
};

// A 64-bit integer by a number format, every digit exact.
void AppendFormatInteger(std::string& out, std::string_view pattern, int64_t value, const TFormatSettings& fs);

// RRGGBB of a colour value (red in its lowest byte); the highest byte is ignored.
std::string ColorToHex(TColor color);
// Every locale thousand separator replaced by ",".
std::string ReplaceThousandSeparator(std::string_view text, const TFormatSettings& locale);
// A number text of the locale in "1,234.56" form.
std::string NormalizeNumberText(std::string_view text, const TFormatSettings& locale);
