#pragma once
// The number, date and time conventions every formatting routine takes
// explicitly. Nothing reads the process locale: production code fills one
// object from the user's locale once; tests and file formats build their own.

#include <array>
#include <string>
#include <string_view>

struct TFormatSettings {
    // Separators are texts: some locales use a multi-byte character (a narrow
    // no-break space as thousand separator). An empty ThousandSeparator writes
    // no separator.
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string ListSeparator = ",";

    // Delphi date/time patterns; "/" and ":" in them stand for the separators.
    std::string ShortDateFormat = "m/d/yyyy";
    std::string LongDateFormat = "dddd, mmmm d, yyyy";
    std::string ShortTimeFormat = "h:nn AMPM";
    std::string LongTimeFormat = "h:nn:ss AMPM";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";

    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
    // Index 0 is Sunday.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};

    std::string CurrencyString = "$";
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 0;
    // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
    // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    int NegCurrFormat = 0;
    int CurrencyDecimals = 2;
    // Two-digit years read by StrToDate fall within this many years before
    // the current year ... 100 - this many after it.
    int TwoDigitYearCenturyWindow = 50;

    // The code pages of the user's language, for formats that store text in
    // one (DBF tables): the Windows ("ANSI") page and the matching DOS
    // ("OEM") page; the double-byte 932, 936, 949 and 950 for Japanese,
    // Chinese and Korean. Western European unless the locale's language says
    // otherwise.
    int AnsiCodePage = 1252;
    int OemCodePage = 850;

    // The default member values above: the documented fallback for the C and
    // POSIX locales (United States conventions, four-digit years).
    static TFormatSettings Default();

    // The user's locale as the environment names it (LC_ALL, LC_NUMERIC,
    // LC_TIME, LC_MONETARY, LANG), read through a locale object made with
    // newlocale; the process locale is left untouched. The C/POSIX locale, or
    // one that cannot be loaded, gives Default(). Two-digit year patterns of
    // the locale are widened to four digits, so no written date loses its
    // century; the long date pattern, which the C library does not provide, is
    // built from the order of the short one. The long time shows hours,
    // minutes and seconds (seconds are added where the locale's time has
    // none). The date and time separators are each one ASCII punctuation
    // character, which every output's encoding holds: a locale whose
    // character after the hours or the year is another ("時", "年") gets ":"
    // and "/", and keeps its character as a literal of its patterns.
    static TFormatSettings FromUserLocale();
    static TFormatSettings FromLocaleName(const char* localeName);

    // Locale-independent conventions for files: "." decimal, "," thousand,
    // ISO dates "yyyy-mm-dd", 24-hour times "hh:nn:ss", English names.
    static TFormatSettings Invariant();
};

// The process-wide settings: the user's locale, read once on first use and
// only read afterwards. Start-up code or a test may put others in place
// before any thread formats with them; a reference taken earlier stays valid.
const TFormatSettings& UserFormatSettings();
void SetUserFormatSettings(const TFormatSettings& fs);

// For start-up code once a toolkit has set the process locale from the
// environment (QApplication does): puts the C library's numbers and
// character classes back to the classic ones. The user's separators, dates
// and names stay the user's: UserFormatSettings and Qt's QLocale read the
// environment themselves. The ODBC driver manager and the drivers in the
// process read and write numbers and compare their keywords through the C
// library: under de_DE a value would travel as "12,5", under tr_TR the
// driver manager does not take "Driver" for "DRIVER".
void UseClassicCLocale();

// strtod as it reads in the "C" locale, whatever locale the process has: "."
// is the decimal point; blanks, sign, exponent, "inf", "nan" and hexadecimal
// as strtod takes them. Numbers are written with std::to_chars, which gives
// the digits printf gives in the "C" locale.
double StrToDoubleC(const char* s, char** end = nullptr);

// A C library date/time pattern (nl_langinfo's D_FMT, T_FMT: "%d.%m.%Y",
// "%I:%M:%S %p") as a Delphi pattern, with the separator found in it.
// %y becomes "yyyy" (see FromUserLocale).
std::string StrftimeToDelphiPattern(std::string_view cPattern, std::string_view dateSeparator,
                                    std::string_view timeSeparator);
