#include "querybuilder/core/vtQBTypedValues.h"

#include <memory>
#include <string_view>

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"

namespace {

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") + 1 - a);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The characters from `at` on that `is` takes, at most `most` of them; `at`
// moves past them.
template <class Pred>
std::string_view Run(std::string_view t, size_t& at, Pred is, size_t most = std::string_view::npos) {
    const size_t from = at;
    while (at < t.size() && at - from < most && is(t[at]))
        ++at;
    return t.substr(from, at - from);
}

bool Take(std::string_view t, size_t& at, char c) {
    if (at >= t.size() || t[at] != c)
        return false;
    ++at;
    return true;
}

// At most a few digits, read by the callers' runs.
int Number(std::string_view digits) {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

std::string Digits(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// "yyyy-mm-dd" (the month and day may have one digit) as a day of the
// calendar, written with all its digits; false for any other text.
bool ReadDate(std::string_view t, std::string& iso) {
    size_t at = 0;
    const std::string_view year = Run(t, at, IsDigit, 4);
    if (year.size() != 4 || !Take(t, at, '-'))
        return false;
    const std::string_view month = Run(t, at, IsDigit, 2);
    if (month.empty() || !Take(t, at, '-'))
        return false;
    const std::string_view day = Run(t, at, IsDigit, 2);
    if (day.empty() || at != t.size())
        return false;
    const int y = Number(year), mo = Number(month), d = Number(day);
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1])
        return false;
    iso = Digits(y, 4) + "-" + Digits(mo, 2) + "-" + Digits(d, 2);
    return true;
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.fffffff" as "hh:mm:ss[.f]".
bool ReadTime(std::string_view t, std::string& iso) {
    size_t at = 0;
    const std::string_view hours = Run(t, at, IsDigit, 2);
    if (hours.empty() || !Take(t, at, ':'))
        return false;
    const std::string_view minutes = Run(t, at, IsDigit, 2);
    if (minutes.size() != 2)
        return false;
    std::string_view seconds, fraction;
    if (Take(t, at, ':')) {
        seconds = Run(t, at, IsDigit, 2);
        if (seconds.size() != 2)
            return false;
        if (Take(t, at, '.')) {
            fraction = Run(t, at, IsDigit, 7);
            if (fraction.empty())
                return false;
        }
    }
    if (at != t.size())
        return false;
    const int h = Number(hours), mi = Number(minutes), s = Number(seconds);
    if (h > 23 || mi > 59 || s > 59)
        return false;
    iso = Digits(h, 2) + ":" + Digits(mi, 2) + ":" + Digits(s, 2) +
          (fraction.empty() ? "" : "." + std::string(fraction));
    return true;
}

// A date, or a date and a time after a blank or "T", with an optional
// offset from UTC ("+01:00"), as "yyyy-mm-dd hh:mm:ss[.f][+hh:mm]".
bool ReadDateTime(std::string_view t, std::string& iso) {
    size_t at = 0;
    std::string_view date = Run(t, at, [](char c) { return IsDigit(c) || c == '-'; });
    // A negative offset straight after the date ("2024-01-06-05:00"): the
    // date's run took its sign and hours.
    if (at < t.size() && t[at] == ':' && date.size() > 3 && date[date.size() - 3] == '-') {
        date.remove_suffix(3);
        at -= 3;
    }
    if (date.empty())
        return false;
    std::string_view time;
    size_t next = at;
    if (!Run(t, next, [](char c) { return c == ' ' || c == 'T'; }).empty()) {
        time = Run(t, next, [](char c) { return IsDigit(c) || c == ':' || c == '.'; });
        if (!time.empty())
            at = next;
    }
    Run(t, at, IsSpace);
    const std::string_view offset = t.substr(at);
    if (!offset.empty() &&
        (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || !IsDigit(offset[1]) ||
         !IsDigit(offset[2]) || offset[3] != ':' || !IsDigit(offset[4]) || !IsDigit(offset[5])))
        return false;
    std::string day, clock = "00:00:00";
    if (!ReadDate(date, day) || (!time.empty() && !ReadTime(time, clock)))
        return false;
    iso = day + " " + clock + std::string(offset);
    return true;
}

// A date or time as a dialect writes it ('...', #...#, DATE '...',
// CAST('...' AS DATE), TO_DATE('...', ...)): the value inside; any other
// text as it is.
std::string TemporalValue(const std::string& t) {
    if (t.size() >= 2 && t.front() == '#' && t.back() == '#') return Trim(t.substr(1, t.size() - 2));
    const size_t open = t.find('\'');
    const size_t close = open == std::string::npos ? open : t.find('\'', open + 1);
    if (close == std::string::npos) return t;
    std::string before = Utf8UpperCase(t.substr(0, open));
    std::erase_if(before, [](char c) { return c == ' '; });
    for (const char* wrapper : {"", "DATE", "TIME", "TIMESTAMP", "CAST(", "TO_DATE(", "TO_TIMESTAMP(", "TO_TIMESTAMP_TZ("})
        if (before == wrapper) return Trim(t.substr(open + 1, close - open - 1));
    return t;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" of hexadecimal digits, in braces
// or without; `inner` is the text without them.
bool IsGuid(std::string_view t, std::string& inner) {
    const bool braced = !t.empty() && t.front() == '{';
    if (braced != (!t.empty() && t.back() == '}'))
        return false;
    const std::string_view body = braced ? t.substr(1, t.size() - 2) : t;
    if (body.size() != 36)
        return false;
    for (size_t i = 0; i < body.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? body[i] != '-' : !IsHexDigit(body[i]))
            return false;
    }
    inner = body;
    return true;
}

std::string Refused(const char* key, const char* text, const std::string& typed) {
    return vtQBFormat(vtQBLocalizedString(key, text), {typed});
}

}  // namespace

bool IsNumberText(const std::string& text) { return IsDecimalNumberText(text); }

std::string ReadTypedValue(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed, std::string& sql) {
    const std::string t = Trim(typed);
    TvtBaseSyntaxProvider* provider = context ? context->GetSyntaxProvider() : nullptr;
    auto literal = [provider](TvtValueLiteral k, const std::string& value) {
        return provider ? provider->GetValueLiteral(k, value) : QuotedStr(value);
    };
    using K = TvtValueKind;
    std::string value, written;
    switch (kind) {
        case K::Text: written = literal(TvtValueLiteral::Text, t); break;
        case K::NationalText: written = literal(TvtValueLiteral::NationalText, t); break;
        case K::Unknown: written = IsNumberText(t) ? t : literal(TvtValueLiteral::Text, t); break;
        case K::Number:
            if (!IsNumberText(t)) return Refused("vtQBValueNotANumber", "\"%s\" is not a number.", t);
            written = t;
            break;
        case K::Bit:
        case K::Boolean: {
            const std::string u = Utf8UpperCase(t);
            const bool yes = u == "1" || u == "TRUE", no = u == "0" || u == "FALSE";
            if (!yes && !no) return Refused("vtQBValueNotABoolean", "\"%s\" is neither true nor false (1 or 0).", t);
            written = kind == K::Bit ? (yes ? "1" : "0") : (yes ? "TRUE" : "FALSE");
            break;
        }
        case K::Date:
            if (!ReadDate(TemporalValue(t), value))
                return Refused("vtQBValueNotADate", "\"%s\" is not a date: type it as yyyy-mm-dd.", t);
            written = literal(TvtValueLiteral::Date, value);
            break;
        case K::Time:
            if (!ReadTime(TemporalValue(t), value))
                return Refused("vtQBValueNotATime", "\"%s\" is not a time: type it as hh:mm:ss.", t);
            written = literal(TvtValueLiteral::Time, value);
            break;
        case K::DateTime: {
            std::string v = TemporalValue(t);
            // The form SQL Server's own literal has.
            if (const size_t at = v.find('T'); at != std::string::npos) v[at] = ' ';
            if (!ReadDateTime(v, value))
                return Refused("vtQBValueNotADateTime",
                               "\"%s\" is not a date and time: type it as yyyy-mm-dd hh:mm:ss.", t);
            written = literal(TvtValueLiteral::DateTime, value);
            break;
        }
        case K::Guid:
            if (!IsGuid(t, value)) return Refused("vtQBValueNotAGuid", "\"%s\" is not a GUID.", t);
            written = literal(TvtValueLiteral::Text, value);
            break;
        case K::Binary: {
            // As the dialect writes binary values (0x..., X'...').
            std::unique_ptr<TastNode> parsed;
            if (provider) {
                try {
                    parsed = context->ParseExpression(t);
                } catch (const std::exception&) {
                    parsed.reset();
                }
            }
            const bool quoted = !t.empty() && t.front() == '\'';
            if (!dynamic_cast<TSQLExpressionConstant*>(parsed.get()) || quoted || IsNumberText(t))
                return Refused("vtQBValueNotBinary", "\"%s\" is not a binary value.", t);
            written = t;
            break;
        }
    }
    sql = written;
    return {};
}
