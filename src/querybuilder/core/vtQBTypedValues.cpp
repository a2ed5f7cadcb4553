#include "querybuilder/core/vtQBTypedValues.h"

#include <memory>
#include <regex>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"

namespace {

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") + 1 - a);
}

std::string Digits(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// "yyyy-mm-dd" (the month and day may have one digit) as a day of the
// calendar, written with all its digits; false for any other text.
bool ReadDate(const std::string& t, std::string& iso) {
    static const std::regex date(R"((\d{4})-(\d{1,2})-(\d{1,2}))");
    std::smatch m;
    if (!std::regex_match(t, m, date)) return false;
    const int y = std::stoi(m[1]), mo = std::stoi(m[2]), d = std::stoi(m[3]);
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1]) return false;
    iso = Digits(y, 4) + "-" + Digits(mo, 2) + "-" + Digits(d, 2);
    return true;
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.fffffff" as "hh:mm:ss[.f]".
bool ReadTime(const std::string& t, std::string& iso) {
    static const std::regex time(R"((\d{1,2}):(\d{2})(:(\d{2})(\.(\d{1,7}))?)?)");
    std::smatch m;
    if (!std::regex_match(t, m, time)) return false;
    const int h = std::stoi(m[1]), mi = std::stoi(m[2]), s = m[4].matched ? std::stoi(m[4]) : 0;
    if (h > 23 || mi > 59 || s > 59) return false;
    iso = Digits(h, 2) + ":" + Digits(mi, 2) + ":" + Digits(s, 2) + (m[6].matched ? "." + m[6].str() : "");
    return true;
}

// A date, or a date and a time after a blank or "T", with an optional
// offset from UTC ("+01:00"), as "yyyy-mm-dd hh:mm:ss[.f][+hh:mm]".
bool ReadDateTime(const std::string& t, std::string& iso) {
    static const std::regex stamp(R"(([0-9-]+)(?:[ T]+([0-9:.]+))?\s*([+-]\d{2}:\d{2})?)");
    std::smatch m;
    std::string date, time = "00:00:00";
    if (!std::regex_match(t, m, stamp) || !ReadDate(m[1], date) || (m[2].matched && !ReadTime(m[2], time)))
        return false;
    iso = date + " " + time + (m[3].matched ? m[3].str() : "");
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

bool IsGuid(const std::string& t, std::string& inner) {
    static const std::regex guid(R"(\{?([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})\}?)");
    std::smatch m;
    if (!std::regex_match(t, m, guid) || (t.front() == '{') != (t.back() == '}')) return false;
    inner = m[1];
    return true;
}

std::string Refused(const char* key, const char* text, const std::string& typed) {
    return vtQBFormat(vtQBLocalizedString(key, text), {typed});
}

}  // namespace

bool IsNumberText(const std::string& text) {
    static const std::regex number(R"([+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?)");
    return std::regex_match(text, number);
}

std::string ReadTypedValue(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed, std::string& sql) {
    const std::string t = Trim(typed);
    TvtBaseSyntaxProvider* provider = context ? context->GetSyntaxProvider() : nullptr;
    auto literal = [provider](TvtValueLiteral k, const std::string& value) {
        return provider ? provider->GetValueLiteral(k, value) : WideQuotedStr(value);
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
