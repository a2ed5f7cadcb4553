#include "platform/sys/FormatSettings.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace {

bool IsCLocaleName(const char* name) {
    return !name || !*name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

// A locale category that is the C locale keeps the documented defaults.
bool CategoryIsC(locale_t loc, int category) {
    return IsCLocaleName(nl_langinfo_l(_NL_LOCALE_NAME(category), loc));
}

std::string Item(locale_t loc, nl_item item) {
    const char* s = nl_langinfo_l(item, loc);
    return s ? std::string(s) : std::string();
}

// Numeric items of the monetary category come back as a one-char string.
int CharItem(locale_t loc, nl_item item) {
    const char* s = nl_langinfo_l(item, loc);
    return s ? static_cast<unsigned char>(s[0]) : CHAR_MAX;
}

bool IsDirectiveModifier(char c) {
    return c == '-' || c == '_' || c == '0' || c == '^' || c == '#' || c == 'E' || c == 'O';
}

// The first literal character of a C pattern that separates two fields.
std::string FirstSeparator(std::string_view p, std::string_view fallback) {
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '%') {
            ++i;
            while (i < p.size() && IsDirectiveModifier(p[i])) ++i;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == ' ' || (c < 0x80 && std::isalnum(c))) continue;
        size_t len = c < 0x80 ? 1 : (c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2);
        return std::string(p.substr(i, len));
    }
    return std::string(fallback);
}

// A separator every output can write: one printable ASCII character that is
// neither a letter, a digit, a blank nor a quote. The single-byte code pages
// of DBF tables hold no other for sure, and a pattern reads a letter or a
// quote as something else. A locale's "年" or "時" is no separator then.
bool IsPortableSeparator(std::string_view s) {
    if (s.size() != 1) return false;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    return c > 0x20 && c < 0x7F && !std::isalnum(c) && c != '"' && c != '\'';
}

// Delphi pattern letters outside quoted literals, upper-cased.
std::string PatternLetters(std::string_view pattern) {
    std::string letters;
    char quote = 0;
    for (char c : pattern) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c >= 'a' && c <= 'z') {
            letters += static_cast<char>(c - 32);
        } else if (c >= 'A' && c <= 'Z') {
            letters += c;
        }
    }
    return letters;
}

// A time pattern that shows hours, minutes and seconds: a locale's pattern
// without seconds ("kl. %H.%M") gets them after its minutes; one without
// hours or minutes is no time pattern to keep.
std::string WithSeconds(const std::string& pattern) {
    const std::string letters = PatternLetters(pattern);
    if (letters.find('H') == std::string::npos || letters.find('N') == std::string::npos) return "hh:nn:ss";
    if (letters.find('S') != std::string::npos) return pattern;
    size_t end = std::string::npos;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == 'n' || c == 'N') {
            end = i + 1;
        }
    }
    std::string out = pattern;
    out.insert(end, ":ss");
    return out;
}

// Every letter of a C pattern's literal text would be read as a Delphi
// specifier, so literal runs are quoted unless they are the separators.
void AppendLiteral(std::string& out, std::string_view lit, std::string_view dateSep,
                   std::string_view timeSep) {
    size_t i = 0;
    while (i < lit.size()) {
        if (!dateSep.empty() && lit.substr(i, dateSep.size()) == dateSep) {
            out += '/';
            i += dateSep.size();
        } else if (!timeSep.empty() && lit.substr(i, timeSep.size()) == timeSep) {
            out += ':';
            i += timeSep.size();
        } else if (lit[i] == ' ' || lit[i] == ',' || lit[i] == '.' || lit[i] == '-') {
            out += lit[i++];
        } else {
            size_t j = i;
            while (j < lit.size() && lit[j] != ' ' &&
                   (dateSep.empty() || lit.substr(j, dateSep.size()) != dateSep) &&
                   (timeSep.empty() || lit.substr(j, timeSep.size()) != timeSep))
                ++j;
            out += '"';
            out.append(lit.substr(i, j - i));
            out += '"';
            i = j;
        }
    }
}

}  // namespace

std::string StrftimeToDelphiPattern(std::string_view p, std::string_view dateSep, std::string_view timeSep) {
    std::string out;
    std::string literal;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%' || i + 1 >= p.size()) {
            literal += p[i];
            continue;
        }
        ++i;
        bool noPad = false;
        while (i < p.size() && IsDirectiveModifier(p[i])) {
            if (p[i] == '-') noPad = true;
            ++i;
        }
        if (i >= p.size()) break;
        const char* field = nullptr;
        std::string nested;
        switch (p[i]) {
            case 'd': field = noPad ? "d" : "dd"; break;
            case 'e': field = "d"; break;
            case 'm': field = noPad ? "m" : "mm"; break;
            case 'Y': case 'y': case 'G': field = "yyyy"; break;
            case 'b': case 'h': field = "mmm"; break;
            case 'B': field = "mmmm"; break;
            case 'a': field = "ddd"; break;
            case 'A': field = "dddd"; break;
            case 'H': case 'I': field = noPad ? "h" : "hh"; break;
            case 'k': case 'l': field = "h"; break;
            case 'M': field = "nn"; break;
            case 'S': field = "ss"; break;
            case 'p': case 'P': field = "AMPM"; break;
            case 'r': nested = StrftimeToDelphiPattern("%I:%M:%S %p", dateSep, timeSep); break;
            case 'R': nested = StrftimeToDelphiPattern("%H:%M", dateSep, timeSep); break;
            case 'T': nested = StrftimeToDelphiPattern("%H:%M:%S", dateSep, timeSep); break;
            case 'D': nested = StrftimeToDelphiPattern("%m/%d/%y", dateSep, timeSep); break;
            case 'F': nested = StrftimeToDelphiPattern("%Y-%m-%d", dateSep, timeSep); break;
            case 'n': case 't': literal += ' '; continue;
            case '%': literal += '%'; continue;
            default: continue;  // time zones, week numbers: not in Delphi's language
        }
        AppendLiteral(out, literal, dateSep, timeSep);
        literal.clear();
        out += field ? std::string(field) : nested;
    }
    AppendLiteral(out, literal, dateSep, timeSep);
    size_t b = out.find_first_not_of(' ');
    size_t e = out.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

TFormatSettings TFormatSettings::Default() { return TFormatSettings(); }

TFormatSettings TFormatSettings::Invariant() {
    TFormatSettings fs;
    fs.DateSeparator = "-";
    fs.ShortDateFormat = "yyyy/mm/dd";
    fs.ShortTimeFormat = "hh:nn";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.CurrencyString = "\xC2\xA4";  // the generic currency sign
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 1;
    return fs;
}

namespace {

// The Windows and DOS code pages of a language (ISO 639-1 code) and
// territory (ISO 3166 code), as Windows gives them. Japanese, Chinese and
// Korean have a double-byte page, the same for Windows and DOS (Traditional
// Chinese in Taiwan, Hong Kong and Macao); languages whose script has no
// Windows page of its own (Hindi...) keep the Western ones.
void SetCodePages(TFormatSettings& fs, const std::string& language, const std::string& territory) {
    struct Pages {
        const char* languages;
        int ansi, oem;
    };
    static const Pages kPages[] = {
        {" ru uk be bg sr mk kk ky tt mn ba tg ", 1251, 866}, {" pl cs sk hu sl hr ro sq bs ", 1250, 852},
        {" el ", 1253, 737},                                  {" tr az ", 1254, 857},
        {" he ", 1255, 862},                                  {" ar fa ur ", 1256, 720},
        {" lt lv et ", 1257, 775},                            {" vi ", 1258, 1258},
        {" th ", 874, 874},                                   {" ja ", 932, 932},
        {" ko ", 949, 949},
    };
    if (language == "zh") {
        const bool traditional = territory == "TW" || territory == "HK" || territory == "MO";
        fs.AnsiCodePage = fs.OemCodePage = traditional ? 950 : 936;
        return;
    }
    if (language.empty()) return;
    std::string key = " " + language + " ";
    for (const Pages& p : kPages) {
        if (std::string_view(p.languages).find(key) != std::string_view::npos) {
            fs.AnsiCodePage = p.ansi;
            fs.OemCodePage = p.oem;
            return;
        }
    }
}

}  // namespace

TFormatSettings TFormatSettings::FromUserLocale() { return FromLocaleName(""); }

TFormatSettings TFormatSettings::FromLocaleName(const char* localeName) {
    TFormatSettings fs;
    locale_t loc = newlocale(LC_ALL_MASK, localeName, static_cast<locale_t>(0));
    if (!loc) return fs;

    SetCodePages(fs, Item(loc, _NL_ADDRESS_LANG_AB), Item(loc, _NL_ADDRESS_COUNTRY_AB2));

    if (!CategoryIsC(loc, LC_NUMERIC)) {
        fs.DecimalSeparator = Item(loc, RADIXCHAR);
        if (fs.DecimalSeparator.empty()) fs.DecimalSeparator = ".";
        fs.ThousandSeparator = Item(loc, THOUSEP);
        fs.ListSeparator = fs.DecimalSeparator == "," ? ";" : ",";
    }

    if (!CategoryIsC(loc, LC_TIME)) {
        std::string dfmt = Item(loc, D_FMT);
        std::string tfmt = Item(loc, T_FMT);
        if (tfmt.empty()) tfmt = Item(loc, T_FMT_AMPM);
        // A separator no output could write (ja_JP's time has "時" after
        // its hours) is none: the usual one takes its place and the
        // locale's character stays a literal of the patterns.
        fs.DateSeparator = FirstSeparator(dfmt, "/");
        if (!IsPortableSeparator(fs.DateSeparator)) fs.DateSeparator = "/";
        fs.TimeSeparator = FirstSeparator(tfmt, ":");
        if (!IsPortableSeparator(fs.TimeSeparator)) fs.TimeSeparator = ":";
        if (!dfmt.empty()) fs.ShortDateFormat = StrftimeToDelphiPattern(dfmt, fs.DateSeparator, fs.TimeSeparator);
        if (!tfmt.empty()) {
            // The long time keeps the seconds, whatever the locale's own
            // pattern shows (nb_NO's "kl. %H.%M" has none).
            fs.LongTimeFormat = WithSeconds(StrftimeToDelphiPattern(tfmt, fs.DateSeparator, fs.TimeSeparator));
            // The short time is the long one without its seconds.
            std::string shortTime = fs.LongTimeFormat;
            size_t s = shortTime.find(":ss");
            if (s != std::string::npos) shortTime.erase(s, 3);
            fs.ShortTimeFormat = shortTime;
        }
        // Day first, month first or year first, as the short date has it.
        size_t d = fs.ShortDateFormat.find('d');
        size_t m = fs.ShortDateFormat.find('m');
        size_t y = fs.ShortDateFormat.find('y');
        if (y != std::string::npos && y < d && y < m)
            fs.LongDateFormat = "yyyy mmmm d, dddd";
        else if (d != std::string::npos && d < m)
            fs.LongDateFormat = "dddd, d mmmm yyyy";
        else
            fs.LongDateFormat = "dddd, mmmm d, yyyy";
        std::string am = Item(loc, AM_STR), pm = Item(loc, PM_STR);
        if (!am.empty() && !pm.empty()) {
            fs.TimeAMString = am;
            fs.TimePMString = pm;
        }
        for (int i = 0; i < 12; ++i) {
            fs.ShortMonthNames[i] = Item(loc, ABMON_1 + i);
            fs.LongMonthNames[i] = Item(loc, MON_1 + i);
        }
        for (int i = 0; i < 7; ++i) {
            fs.ShortDayNames[i] = Item(loc, ABDAY_1 + i);
            fs.LongDayNames[i] = Item(loc, DAY_1 + i);
        }
    }

    if (!CategoryIsC(loc, LC_MONETARY)) {
        std::string symbol = Item(loc, CURRENCY_SYMBOL);
        if (!symbol.empty()) fs.CurrencyString = symbol;
        int digits = CharItem(loc, FRAC_DIGITS);
        if (digits != CHAR_MAX) fs.CurrencyDecimals = digits;
        int pPre = CharItem(loc, P_CS_PRECEDES), pSep = CharItem(loc, P_SEP_BY_SPACE);
        int nPre = CharItem(loc, N_CS_PRECEDES), nSep = CharItem(loc, N_SEP_BY_SPACE);
        int nPos = CharItem(loc, N_SIGN_POSN);
        if (pPre != CHAR_MAX && pSep != CHAR_MAX) fs.CurrencyFormat = (pPre ? 0 : 1) + (pSep ? 2 : 0);
        if (nPre != CHAR_MAX && nSep != CHAR_MAX && nPos != CHAR_MAX && nPos <= 4) {
            static const int kNeg[2][2][5] = {
                // symbol after the number: no space, space
                {{4, 5, 7, 6, 7}, {15, 8, 10, 13, 10}},
                // symbol before the number: no space, space
                {{0, 1, 3, 1, 2}, {14, 9, 11, 9, 12}},
            };
            fs.NegCurrFormat = kNeg[nPre ? 1 : 0][nSep ? 1 : 0][nPos];
        }
    }
    freelocale(loc);
    return fs;
}

namespace {

struct TUserSettings {
    std::mutex Lock;
    // Every object ever put in place stays alive: readers may hold references.
    std::deque<std::unique_ptr<TFormatSettings>> Kept;
    std::atomic<const TFormatSettings*> Current{nullptr};
};

TUserSettings& UserSettingsState() {
    static TUserSettings state;
    return state;
}

}  // namespace

const TFormatSettings& UserFormatSettings() {
    TUserSettings& st = UserSettingsState();
    if (const TFormatSettings* fs = st.Current.load()) return *fs;
    std::lock_guard<std::mutex> lock(st.Lock);
    if (!st.Current.load()) {
        st.Kept.push_back(std::make_unique<TFormatSettings>(TFormatSettings::FromUserLocale()));
        st.Current.store(st.Kept.back().get());
    }
    return *st.Current.load();
}

void SetUserFormatSettings(const TFormatSettings& fs) {
    TUserSettings& st = UserSettingsState();
    std::lock_guard<std::mutex> lock(st.Lock);
    st.Kept.push_back(std::make_unique<TFormatSettings>(fs));
    st.Current.store(st.Kept.back().get());
}

void UseClassicCLocale() {
    std::setlocale(LC_NUMERIC, "C");
    // UTF-8 character classes without a language's case rules.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C");
}

double StrToDoubleC(const char* s, char** end) {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(s, end, classic);
}
