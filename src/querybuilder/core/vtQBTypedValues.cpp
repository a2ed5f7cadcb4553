#include "querybuilder/core/vtQBTypedValues.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/sys/FormatSettings.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLConditions.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtScanner.h"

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

// ASCII upper case without blanks: "as  date )" reads as "ASDATE)".
std::string Squeezed(std::string_view t) {
    std::string out = UpperCase(t);
    std::erase_if(out, IsSpace);
    return out;
}

// "AS <a date or time type>[(n)])", squeezed: the end of a CAST of a date
// or time.
bool IsTemporalCastEnd(const std::string& after) {
    if (after.size() < 4 || after.compare(0, 2, "AS") != 0 || after.back() != ')')
        return false;
    std::string type = after.substr(2, after.size() - 3);
    if (const size_t open = type.find('('); open != std::string::npos) {
        if (type.back() != ')' || open + 2 >= type.size() ||
            !std::all_of(type.begin() + open + 1, type.end() - 1, IsDigit))
            return false;
        type.resize(open);
    }
    for (const char* name : {"DATE", "TIME", "TIMESTAMP", "DATETIME", "DATETIME2", "SMALLDATETIME", "DATETIMEOFFSET"})
        if (type == name)
            return true;
    return false;
}

// A date or time as a dialect writes it, when that form is the whole text:
// '...', #...#, DATE '...' (TIME, TIMESTAMP), CAST('...' AS a date or time
// type), TO_DATE('...', 'YYYY-MM-DD'), TO_TIMESTAMP and TO_TIMESTAMP_TZ
// with the formats that read the value as typed (another format reads the
// digits otherwise); the value inside. Any other text as it is, which is
// then no value of the type ('2024-01-31' + 1 is another day).
std::string TemporalValue(const std::string& t) {
    if (t.size() >= 2 && t.front() == '#' && t.back() == '#') return Trim(t.substr(1, t.size() - 2));
    const size_t open = t.find('\'');
    const size_t close = open == std::string::npos ? open : t.find('\'', open + 1);
    if (close == std::string::npos) return t;
    const std::string before = Squeezed(std::string_view(t).substr(0, open));
    const std::string after = Squeezed(std::string_view(t).substr(close + 1));
    const std::string inside = Trim(t.substr(open + 1, close - open - 1));
    if (before.empty() || before == "DATE" || before == "TIME" || before == "TIMESTAMP")
        return after.empty() ? inside : t;
    if (before == "CAST(")
        return IsTemporalCastEnd(after) ? inside : t;
    const std::string date = ",'YYYY-MM-DD", time = "HH24:MI:SS";
    std::vector<std::string> formats;
    if (before == "TO_DATE(")
        formats = {date + "')", date + time + "')"};
    else if (before == "TO_TIMESTAMP(")
        formats = {date + time + "')", date + time + ".FF')"};
    else if (before == "TO_TIMESTAMP_TZ(")
        formats = {date + time + "TZH:TZM')", date + time + ".FFTZH:TZM')"};
    return std::find(formats.begin(), formats.end(), after) != formats.end() ? inside : t;
}

// The kind of a date or time written with its type's word before it (DATE
// '...', TIME '...', TIMESTAMP '...'); Unknown for any other text.
TvtValueKind TemporalLiteralKind(const std::string& t) {
    if (TemporalValue(t) == t) return TvtValueKind::Unknown;
    const std::string before = Squeezed(std::string_view(t).substr(0, t.find('\'')));
    return before == "DATE"        ? TvtValueKind::Date
           : before == "TIME"      ? TvtValueKind::Time
           : before == "TIMESTAMP" ? TvtValueKind::DateTime
                                   : TvtValueKind::Unknown;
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
    return vtQBFormat(vtQBLocalizedString(key, text), {VisibleText(typed)});
}

std::string NoTruth(const std::string& typed) {
    return Refused("vtQBValueNotABoolean", "\"%s\" is neither true nor false (1 or 0).", typed);
}

}  // namespace

bool IsNumberText(const std::string& text) { return IsDecimalNumberText(text); }

namespace {

// The standard's current date or time typed for a row of dates or times, or
// of no known type, where the dialect reads it not as a value of its own
// (else the cell keeps it as typed): as today's date or the time of day cut
// from CURRENT_TIMESTAMP, where the dialect reads that; else refused. False
// for any other text.
bool ReadCurrentDateOrTime(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& t, std::string& sql,
                           std::string& reason) {
    using K = TvtValueKind;
    const bool date = Utf8SameText(t, "Current_Date");
    if ((!date && !Utf8SameText(t, "Current_Time")) ||
        (kind != K::Unknown && kind != K::Date && kind != K::DateTime && kind != K::Time))
        return false;
    TvtBaseSyntaxProvider* p = context ? context->GetSyntaxProvider() : nullptr;
    // Whether the dialect reads the text as a value: its own word, or a name
    // it resolves outside the query.
    auto reads = [&](const std::string& text) {
        try {
            const std::unique_ptr<TastNode> e = context->ParseExpression(text);
            auto* column = dynamic_cast<const TSQLExpressionColumn*>(e.get());
            return e && (!column || (column->Column && p->IsOutsideReference(*column->Column)));
        } catch (const std::exception&) {
            return false;
        }
    };
    const std::string cast = std::string("Cast(Current_Timestamp As ") + (date ? "Date" : "Time") + ")";
    if (p && reads(t))
        sql = t;
    else if (p && reads(cast))
        sql = cast;
    else
        reason = Refused("vtQBValueCurrentUnread",
                         "\"%s\" is not read in this dialect: type the date or time as yyyy-mm-dd hh:mm:ss.", t);
    return true;
}

}  // namespace

std::string ReadTypedValue(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed, std::string& sql) {
    const std::string t = Trim(typed);
    if (std::string reason; ReadCurrentDateOrTime(context, kind, t, sql, reason)) return reason;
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
            if (const std::string point = StringReplace(t, ",", ".", rfReplaceAll);
                std::count(t.begin(), t.end(), ',') == 1 && IsNumberText(point))
                return vtQBFormat(vtQBLocalizedString("vtQBValueDecimalComma",
                                                      "\"%s\" is not a number: type decimals with a point (%s)."),
                                  {t, point});
            if (!IsNumberText(t)) return Refused("vtQBValueNotANumber", "\"%s\" is not a number.", t);
            written = t;
            break;
        case K::Bit:
        case K::Boolean: {
            const std::string u = Utf8UpperCase(t);
            const bool yes = u == "1" || u == "TRUE", no = u == "0" || u == "FALSE";
            if (!yes && !no) return NoTruth(t);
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

// ---- criteria texts

namespace {

// How an operator takes its values: one, one pattern (a text), a list in
// brackets, two joined by And, or none (Is Null).
enum class TShape { One, Pattern, List, Range, None };

struct TOperatorWord {
    const char* Text;  // its words, one blank apart
    TShape Shape;
};

// The operator words whose values the reader reads, each where the dialect
// reads it before values of its shape; longer words first, so that "Not
// Like" is not read as "Not".
const TOperatorWord kOperatorWords[] = {
    {"Not Between", TShape::Range},         {"Between", TShape::Range},
    {"Not In", TShape::List},               {"In", TShape::List},
    {"Not Like", TShape::Pattern},          {"Like", TShape::Pattern},
    {"Not Ilike", TShape::Pattern},         {"Ilike", TShape::Pattern},
    {"Not Similar To", TShape::Pattern},    {"Similar To", TShape::Pattern},
    {"Not Starting With", TShape::Pattern}, {"Starting With", TShape::Pattern},
    {"Not Starting", TShape::Pattern},      {"Starting", TShape::Pattern},
    {"Not Containing", TShape::Pattern},    {"Containing", TShape::Pattern},
    {"Is Not Null", TShape::None},          {"Is Null", TShape::None},
};

bool IsWordChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The bytes of the blank at `at`: an ASCII blank, or a blank of another
// script that a keyboard types for the space bar (U+00A0, U+2000 to U+200A,
// U+202F, U+205F and the ideographic U+3000 of a Japanese or Chinese input
// method); 0 for any other character.
size_t BlankAt(std::string_view t, size_t at) {
    if (at >= t.size()) return 0;
    if (IsSpace(t[at])) return 1;
    if (static_cast<unsigned char>(t[at]) < 0x80) return 0;
    size_t next = at;
    const char32_t c = Utf8Next(t, next);
    const bool blank = c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
    return blank ? next - at : 0;
}

// Where the character that ends at `at` (above 0) begins.
size_t CharBefore(std::string_view t, size_t at) {
    size_t lead = at - 1;
    while (lead > 0 && (static_cast<unsigned char>(t[lead]) & 0xC0) == 0x80) --lead;
    return lead;
}

// Whether the character before `at` belongs to a word (a letter of any
// script, a digit, an underscore; no blank).
bool WordBefore(std::string_view t, size_t at) {
    if (at == 0) return false;
    const size_t lead = CharBefore(t, at);
    return IsWordChar(t[lead]) && BlankAt(t, lead) == 0;
}

size_t SkipBlanksFrom(std::string_view t, size_t at) {
    for (size_t n; (n = BlankAt(t, at)) > 0;) at += n;
    return at;
}

// The text without the blanks (of any script) at its ends.
std::string TrimBlanks(std::string_view t) {
    const size_t from = SkipBlanksFrom(t, 0);
    size_t to = from;
    for (size_t at = from; at < t.size();) {
        if (const size_t n = BlankAt(t, at); n > 0) {
            at += n;
        } else {
            Utf8Next(t, at);
            to = at;
        }
    }
    return std::string(t.substr(from, to - from));
}

// The words (one blank apart in `words`) at `at`, in any case and with any
// blanks between them, ending where a word does; the length taken, or 0.
size_t MatchWords(std::string_view t, size_t at, std::string_view words) {
    size_t i = at;
    for (size_t w = 0; w < words.size(); ++w) {
        if (words[w] == ' ') {
            if (BlankAt(t, i) == 0) return 0;
            i = SkipBlanksFrom(t, i);
        } else if (i >= t.size() || UpperAscii(t[i]) != UpperAscii(words[w])) {
            return 0;
        } else {
            ++i;
        }
    }
    return i < t.size() && IsWordChar(t[i]) && BlankAt(t, i) == 0 ? 0 : i - at;
}

// Where the quoted text that begins at `i` ends (its closing quote), or npos
// when none begins there. An apostrophe or a double quote opens a quoted
// text only where a word begins and a closing one follows: O'Brien is a
// value with an apostrophe. `unclosed` keeps, per kind of quote, that one
// found no closing quote, so that no later one of its kind is looked at.
size_t QuotedEnd(std::string_view t, size_t i, bool unclosed[2]) {
    const char c = t[i];
    const int kind = c == '"';
    if ((c != '\'' && c != '"') || unclosed[kind] || WordBefore(t, i))
        return std::string_view::npos;
    for (size_t close = i + 1; close < t.size();) {
        if (t[close] == c && close + 1 < t.size() && t[close + 1] == c) close += 2;
        else if (t[close] == c) return close;
        else ++close;
    }
    unclosed[kind] = true;
    return std::string_view::npos;
}

// The end of the item that begins at `at`: where `stop` holds outside
// brackets and quoted texts, or the text's end.
template <class Stop>
size_t ItemEnd(std::string_view t, size_t at, Stop stop) {
    int depth = 0;
    bool unclosed[2] = {false, false};
    for (size_t i = at; i < t.size(); ++i) {
        if (const size_t close = QuotedEnd(t, i, unclosed); close != std::string_view::npos) {
            i = close;
            continue;
        }
        if (depth == 0 && stop(i)) return i;
        if (t[i] == '(') ++depth;
        if (t[i] == ')' && depth > 0) --depth;
    }
    return t.size();
}

// Whether a run of blanks begins at `i`: the words after it are looked for
// there only, as its later blanks lead to the same word (looking from each
// of them would take time as the square of the run's length).
bool BlanksBeginAt(std::string_view t, size_t i) {
    if (BlankAt(t, i) == 0) return false;
    return i == 0 || BlankAt(t, CharBefore(t, i)) == 0;
}

// A character the dialects' comparison operators are made of; the
// arithmetic signs are none ("=-5" compares with -5).
bool IsOperatorChar(char c) { return c != '\0' && std::string_view("<>=!^~@&|?").find(c) != std::string_view::npos; }

// "U+3000" for the characters a reader of a message cannot see.
std::string Invisible(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "[U+%04X]", static_cast<unsigned>(c));
    return code;
}

}  // namespace

std::string VisibleText(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        const char32_t c = Utf8Next(text, at);
        const bool invisible = (c < 0x20) || c == 0x7F || c == 0xA0 || c == 0xAD ||
                               (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
                               (c >= 0x205F && c <= 0x2064) || c == 0x3000 || c == 0xFEFF;
        if (invisible) out += Invisible(c);
        else out.append(text.substr(from, at - from));
    }
    return out;
}

namespace {

// The words and symbols the dialect reads as operators in a condition: the
// keywords its grammar begins or joins a predicate with, and those its
// server reads there (TvtBaseParser::PredicateWordKinds, over the scanner's
// keywords), and its comparison operators. A text that holds one outside its
// quoted texts is no value of the whole text.
class TCriteriaWords {
public:
    explicit TCriteriaWords(TvtBaseSQLContext& context) {
        TvtBaseSyntaxProvider* provider = context.GetSyntaxProvider();
        if (!provider) return;
        const std::unique_ptr<TvtBaseScanner> scanner = provider->CreateScanner();
        const std::unique_ptr<TvtBaseParser> parser = provider->CreateParser(*scanner, &context);
        const TvtKindSet kinds = parser->PredicateWordKinds();
        for (const auto& [text, kind] : scanner->GetKeywords())
            if (kinds.Contains(kind)) words_.push_back(text);
        std::sort(words_.begin(), words_.end());
        provider->GetComparisonOperators(comparisons_);
        std::stable_sort(comparisons_.begin(), comparisons_.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    }

    bool IsOperatorWord(std::string_view word) const {
        return std::binary_search(words_.begin(), words_.end(), LowerCase(word));
    }

    // The word at `at` (letters of any script, digits, underscores), or
    // empty.
    static std::string_view WordAt(std::string_view t, size_t at) {
        size_t end = at;
        while (end < t.size() && IsWordChar(t[end]) && BlankAt(t, end) == 0) ++end;
        return t.substr(at, end - at);
    }

    // The first operator the text holds outside its quoted texts, as
    // written, and where it ends; empty when it holds none.
    std::string FirstOperator(std::string_view t, size_t* end = nullptr) const {
        bool unclosed[2] = {false, false};
        for (size_t i = 0; i < t.size();) {
            if (const size_t close = QuotedEnd(t, i, unclosed); close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
            std::string_view op = WordAt(t, i);
            if (!op.empty() && !IsOperatorWord(op)) {
                i += op.size();
                continue;
            }
            for (size_t k = 0; op.empty() && k < comparisons_.size(); ++k)
                if (!comparisons_[k].empty() && t.compare(i, comparisons_[k].size(), comparisons_[k]) == 0)
                    op = comparisons_[k];
            if (!op.empty()) {
                if (end) *end = i + op.size();
                return std::string(t.substr(i, op.size()));
            }
            ++i;
        }
        return {};
    }

    // Whether a run of blanks parts an operator from what stands beside it:
    // what comes before or after it is no word, or an operator word.
    bool PartsOperator(std::string_view before, std::string_view after) const {
        return before.empty() || after.empty() || IsOperatorWord(before) || IsOperatorWord(after);
    }

private:
    std::vector<std::string> words_;
    std::vector<std::string> comparisons_;
};

// The word that ends at `end` (letters of any script, digits, underscores;
// a blank ends it), or empty.
std::string_view WordEndingAt(std::string_view t, size_t end) {
    size_t from = end;
    while (WordBefore(t, from)) from = CharBefore(t, from);
    return t.substr(from, end - from);
}

std::string HintToQuote(const std::string& item, const std::string& op) {
    return vtQBFormat(vtQBLocalizedString("vtQBCriterionOperatorInValue",
                                          "\"%s\" holds \"%s\", which is read as an operator: to compare with the "
                                          "text as it is, put it in apostrophes ('%s')."),
                      {VisibleText(item), op, StringReplace(item, "'", "''", rfReplaceAll)});
}

// Why a value joined by And without its operator is refused: a row has one
// value, which no two values both are.
std::string BareBesideAnd(std::string_view text, const std::string& value) {
    return vtQBFormat(vtQBLocalizedString("vtQBCriterionBareBesideAnd",
                                          "In \"%s\" a value joined by And has no operator: type one before it "
                                          "(= %s), or put a value that holds And in apostrophes."),
                      {VisibleText(TrimBlanks(text)), VisibleText(value)});
}

std::string Unreadable(std::string_view part) {
    return vtQBFormat(vtQBLocalizedString("vtQBCriterionUnreadable", "\"%s\" cannot be read as a condition."),
                      {VisibleText(Trim(std::string(part)))});
}

}  // namespace

// ---- full-width signs

namespace {

// The ASCII sign a full-width one stands for, as an input method in its
// default punctuation mode types it for the sign's key: U+FF01 to U+FF5E
// are U+0021 to U+007E, the ideographic comma U+3001 a comma, the curved
// quotation marks the apostrophe and the double quote; 0 for a letter, a
// digit and any other character.
char AsciiSignOf(char32_t c) {
    char a = 0;
    if (c >= 0xFF01 && c <= 0xFF5E) a = static_cast<char>(c - 0xFF01 + 0x21);
    else if (c == 0x3001) a = ',';
    else if (c == 0x2018 || c == 0x2019) a = '\'';
    else if (c == 0x201C || c == 0x201D) a = '"';
    return IsWordChar(a) && a != '_' ? 0 : a;
}

// Reads a criteria text's full-width signs as their ASCII forms where those
// are syntax: a pair of quotation marks round a value (the dialect's quotes
// of a name too), a bracket where a list or a value begins and the one that
// closes it, a comma inside brackets, the comparison signs of an operator
// where a condition begins, a pattern's wildcards (% and _) where the
// condition is a pattern (after Like and the dialect's pattern words, or a
// value without its operator, which % makes a pattern). A sign that stands
// where its ASCII form would be syntax but not read so (a comparison sign
// or a bracket inside a value, a quotation mark that nothing closes) is
// refused, named by its code. Elsewhere a sign is the value's, as its ASCII
// form would be ("北京！", "= 50％"); inside a quoted text every sign is.
class TFullWidthSigns {
public:
    TFullWidthSigns(TvtBaseSQLContext* context, std::string_view t) : t_(t) {
        TvtBaseSyntaxProvider* p = context ? context->GetSyntaxProvider() : nullptr;
        const std::string open = p ? p->GetOpeningQuote() : std::string(), close = p ? p->GetClosingQuote() : open;
        if (open.size() == 1 && close.size() == 1 && open != "\"") {
            nameOpen_ = open[0];
            nameClose_ = close[0];
        }
    }

    std::string Read() {
        std::string out;
        for (size_t at = 0; at < t_.size();) {
            if (const size_t close = AsciiQuotedEnd(at); close != std::string_view::npos) {
                out.append(t_.substr(at, close + 1 - at));
                at = close + 1;
                start_ = false;
                continue;
            }
            if (const size_t n = BlankAt(t_, at); n > 0) {
                out.append(t_.substr(at, n));
                at += n;
                continue;
            }
            if (depth_ == 0 && !WordCharBefore(at) && Joiner(at, out)) continue;
            if (start_) {
                start_ = false;
                if (Operator(at, out)) continue;
            }
            size_t next = at;
            const char32_t c = Utf8Next(t_, next);
            const char a = AsciiSignOf(c);
            if (c < 0x80) {
                if (c == '(') ++depth_;
                if (c == ')' && depth_ > 0) --depth_;
            }
            if (a == 0) {
                out.append(t_.substr(at, next - at));
                at = next;
                continue;
            }
            const std::string_view sign = t_.substr(at, next - at);
            if (QuoteFamily(c) != 0) {
                if (WordCharBefore(at) && !(QuoteFamily(c) == 1 && NationalPrefixBefore(at))) {
                    out.append(sign);
                    at = next;
                    continue;
                }
                at = Quoted(at, next, c, out);
                continue;
            }
            switch (a) {
                case '(':
                    if (WordCharBefore(at)) throw Exception(Refusal(sign, c, a));
                    ++depth_;
                    out += a;
                    break;
                case ')':
                    if (depth_ == 0) throw Exception(Refusal(sign, c, a));
                    --depth_;
                    out += a;
                    break;
                case ',':
                    if (depth_ > 0) out += ", ";
                    else out.append(sign);
                    break;
                case '%':
                case '_':
                    if (pattern_) out += a;
                    else out.append(sign);
                    break;
                case '<':
                case '>':
                case '=': throw Exception(Refusal(sign, c, a));
                default: out.append(sign);
            }
            at = next;
        }
        return out;
    }

private:
    // Or, And or Not at `at`, a word by itself: the condition after it
    // begins anew (the And of a range joins its two values).
    bool Joiner(size_t& at, std::string& out) {
        size_t n = MatchWords(t_, at, "Or");
        if (n == 0 && (n = MatchWords(t_, at, "Not")) > 0) {
            start_ = true;
        } else if (n == 0 && (n = MatchWords(t_, at, "And")) > 0) {
            start_ = !range_;
            range_ = false;
        } else if (n > 0) {
            start_ = true;
            range_ = false;
        }
        if (n == 0) return false;
        out.append(t_.substr(at, n));
        at += n;
        return true;
    }

    // The operator a condition begins with: comparison signs, full-width
    // ones read as ASCII; an operator word (whether its values are a
    // pattern or a range); else the condition is a value without its
    // operator, a pattern where it holds %.
    bool Operator(size_t& at, std::string& out) {
        for (const TOperatorWord& word : kOperatorWords)
            if (const size_t n = MatchWords(t_, at, word.Text); n > 0) {
                pattern_ = word.Shape == TShape::Pattern;
                range_ = word.Shape == TShape::Range;
                out.append(t_.substr(at, n));
                at += n;
                return true;
            }
        std::string signs;
        size_t end = at;
        while (end < t_.size()) {
            size_t next = end;
            const char32_t c = Utf8Next(t_, next);
            const char a = c < 0x80 ? static_cast<char>(c) : AsciiSignOf(c);
            // PostgreSQL's case-blind matches (~*, !~*) end in a star.
            if (!IsOperatorChar(a) && !(a == '*' && !signs.empty() && signs.back() == '~')) break;
            signs += a;
            end = next;
        }
        pattern_ = signs.empty();
        range_ = false;
        if (signs.empty()) return false;
        out += signs;
        at = end;
        return true;
    }

    // 1 for the apostrophe's family, 2 for the double quote's, 3 for the
    // dialect's opening quote of a name ([, `); 0 for any other character.
    int QuoteFamily(char32_t c) const {
        const char a = AsciiSignOf(c);
        if (a == '\'') return 1;
        if (a == '"') return 2;
        return nameOpen_ != 0 && a == nameOpen_ ? 3 : 0;
    }

    // A quoted text that begins with the sign c at `at` (`next` past it): as
    // the ASCII quotes round it, what it holds as typed (its own ASCII
    // quotes doubled); where no sign of its family closes it, refused.
    size_t Quoted(size_t at, size_t next, char32_t c, std::string& out) {
        const int family = QuoteFamily(c);
        const char open = AsciiSignOf(c), close = family == 3 ? nameClose_ : open;
        for (size_t i = next; i < t_.size();) {
            size_t after = i;
            const char32_t d = Utf8Next(t_, after);
            const bool closes = family == 3 ? AsciiSignOf(d) == close : QuoteFamily(d) == family;
            if (closes && !WordCharAt(after)) {
                out += open;
                const std::string_view inner = t_.substr(next, i - next);
                out += family == 3 ? std::string(inner)
                                   : StringReplace(std::string(inner), std::string(1, open), std::string(2, open),
                                                   rfReplaceAll);
                out += close;
                start_ = false;
                return after;
            }
            i = after;
        }
        throw Exception(Refusal(t_.substr(at, next - at), c, open));
    }

    // Where the text in ASCII quotes that begins at `at` ends, as QuotedEnd
    // tells, but with a full-width sign before it no word: "（'a，b'）"
    // holds one quoted text.
    size_t AsciiQuotedEnd(size_t at) {
        const char q = t_[at];
        const int kind = q == '"';
        if ((q != '\'' && q != '"') || unclosed_[kind] || WordCharBefore(at)) return std::string_view::npos;
        for (size_t i = at + 1; i < t_.size(); ++i) {
            if (t_[i] != q) continue;
            if (i + 1 < t_.size() && t_[i + 1] == q) {
                ++i;
                continue;
            }
            return i;
        }
        unclosed_[kind] = true;
        return std::string_view::npos;
    }

    // Whether the character at `at` belongs to a word: a letter or digit of
    // any script (full-width ones too), an underscore; no blank, no sign.
    bool WordCharAt(size_t at) const {
        if (at >= t_.size() || BlankAt(t_, at) > 0) return false;
        if (static_cast<unsigned char>(t_[at]) < 0x80) return IsWordChar(t_[at]);
        size_t next = at;
        return AsciiSignOf(Utf8Next(t_, next)) == 0;
    }

    bool WordCharBefore(size_t at) const { return at > 0 && WordCharAt(CharBefore(t_, at)); }

    // Whether the word before `at` is the N of a national text (N'...'),
    // which the apostrophe's full-width forms open as the ASCII one does.
    bool NationalPrefixBefore(size_t at) const {
        return at > 0 && (t_[at - 1] == 'N' || t_[at - 1] == 'n') && !WordCharBefore(at - 1);
    }

    std::string Refusal(std::string_view sign, char32_t c, char ascii) const {
        return vtQBFormat(vtQBLocalizedString("vtQBCriterionFullWidthSign",
                                              "In \"%s\" the full-width \"%s\" %s stands where \"%s\" would be read "
                                              "as SQL: type \"%s\" where you mean it, or put the value that holds "
                                              "it in apostrophes to keep it as typed."),
                          {VisibleText(TrimBlanks(t_)), std::string(sign), Invisible(c), std::string(1, ascii),
                           std::string(1, ascii)});
    }

    std::string_view t_;
    char nameOpen_ = 0, nameClose_ = 0;
    bool unclosed_[2] = {false, false};
    int depth_ = 0;
    bool start_ = true;     // where a condition begins (after blanks)
    bool pattern_ = false;  // the condition's values are a pattern
    bool range_ = false;    // the condition is a range before its And
};

}  // namespace

std::string CriteriaCellText(TvtBaseSQLContext* context, const std::string& typed) {
    const std::string t = TFullWidthSigns(context, typed).Read();
    bool others = false;
    for (size_t at = 0; at < t.size() && !others; ++at) others = BlankAt(t, at) > 1;
    if (!others || !context) return t;
    const TCriteriaWords words(*context);
    std::string out;
    bool unclosed[2] = {false, false};
    for (size_t at = 0; at < t.size();) {
        if (const size_t close = QuotedEnd(t, at, unclosed); close != std::string::npos) {
            out.append(t, at, close + 1 - at);
            at = close + 1;
            continue;
        }
        if (BlankAt(t, at) == 0) {
            const size_t from = at;
            Utf8Next(t, at);
            out.append(t, from, at - from);
            continue;
        }
        const size_t end = SkipBlanksFrom(t, at);
        const std::string_view before = WordEndingAt(t, at), after = TCriteriaWords::WordAt(t, end);
        if (words.PartsOperator(before, after)) {
            for (size_t n; at < end && (n = BlankAt(t, at)) > 0; at += n) out += ' ';
        } else {
            out.append(t, at, end - at);
        }
        at = end;
    }
    return out;
}

std::string RefuseDecimalCommas(TvtValueKind kind, const std::string& text) {
    if (kind != TvtValueKind::Number || UserFormatSettings().DecimalSeparator != ",") return {};
    // In a list, where the comma parts the items; a comma elsewhere makes no
    // number, which the value's reading refuses with the same hint.
    bool unclosed[2] = {false, false};
    int depth = 0;
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (const size_t close = QuotedEnd(text, i, unclosed); close != std::string::npos) {
            i = close;
            continue;
        }
        depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
        if (depth <= 0 || !IsDigit(text[i]) || text[i + 1] != ',' || !IsDigit(text[i + 2])) continue;
        size_t from = i, to = i + 2;
        while (from > 0 && IsDigit(text[from - 1])) --from;
        while (to + 1 < text.size() && IsDigit(text[to + 1])) ++to;
        const std::string decimal = text.substr(from, to + 1 - from);
        return vtQBFormat(vtQBLocalizedString("vtQBCriterionDecimalComma",
                                              "\"%s\" is no list of numbers: %s may be a decimal written with "
                                              "a comma; type decimals with a point (%s), and a blank after each "
                                              "comma that parts the values."),
                          {VisibleText(text), decimal, StringReplace(decimal, ",", ".", rfReplaceAll)});
    }
    return {};
}

std::string RefuseDashedNumbers(TvtValueKind kind, const std::string& text) {
    if (kind != TvtValueKind::Number) return {};
    bool unclosed[2] = {false, false};
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (const size_t close = QuotedEnd(text, i, unclosed); close != std::string::npos) {
            i = close;
            continue;
        }
        if (!IsDigit(text[i]) || text[i + 1] != '-' || !IsDigit(text[i + 2])) continue;
        // Digits of a number, not of a name (x1-2) or an exponent (1e-5).
        size_t from = i;
        while (from > 0 && IsDigit(text[from - 1])) --from;
        if (from > 0 && IsWordChar(text[from - 1]) && !IsDigit(text[from - 1])) continue;
        size_t to = i + 2;
        while (to < text.size() && (IsDigit(text[to]) || text[to] == '-')) ++to;
        const std::string joined = text.substr(from, to - from);
        return vtQBFormat(vtQBLocalizedString("vtQBValueDashedNumber",
                                              "\"%s\" is not a number: digits joined by a dash read as a date or a "
                                              "range; type a number, or a difference with blanks around the minus "
                                              "(%s)."),
                          {joined, StringReplace(joined, "-", " - ", rfReplaceAll)});
    }
    return {};
}

TvtValueKind DateShapedKind(const std::string& text) {
    std::string iso;
    if (ReadDate(text, iso)) return TvtValueKind::Date;
    std::string v = text;
    if (const size_t at = v.find('T'); at != std::string::npos) v[at] = ' ';
    return ReadDateTime(v, iso) ? TvtValueKind::DateTime : TvtValueKind::Unknown;
}

namespace {

class TCriteriaReader {
public:
    TCriteriaReader(TvtBaseSQLContext* context, TvtValueKind kind, std::string_view text, const TvtKeepItem& keep)
        : context_(context), kind_(kind), t_(text), keep_(keep), words_(*context) {}

    // False when the text holds no operator the dialect reads.
    bool Read(std::string& sql, std::string& reason) {
        size_t at = SkipBlanks(0);
        if (words_.FirstOperator(t_).empty() && !BeginsWithOperator(at)) return false;
        std::string out;
        for (;;) {
            if (!ReadCondition(at, out, reason)) return true;
            at = SkipBlanks(at);
            if (at >= t_.size()) break;
            if (const size_t n = MatchWords(t_, at, "Or"); n > 0) {
                out += " Or ";
                at = SkipBlanks(at + n);
            } else if (const size_t m = MatchWords(t_, at, "And"); m > 0 && BeginsWithOperator(SkipBlanks(at + m))) {
                out += " And ";
                at = SkipBlanks(at + m);
            } else {
                reason = m > 0 ? BareBesideAnd(t_, TrimBlanks(t_.substr(SkipBlanks(at + m))))
                               : Unreadable(t_.substr(at));
                return true;
            }
        }
        sql = out;
        return true;
    }

    // The whole text as one value without its operator, read as the same
    // text after = is.
    void ReadBare(std::string& sql, std::string& reason) {
        size_t at = SkipBlanks(0);
        std::string out;
        alone_ = true;
        if (!ReadBareValue(at, out, reason)) return;
        if (SkipBlanks(at) < t_.size()) {
            reason = Unreadable(t_);
            return;
        }
        sql = out;
    }

private:
    size_t SkipBlanks(size_t at) const { return SkipBlanksFrom(t_, at); }

    // Whether the dialect reads the operator before values of its shape.
    bool Reads(const std::string& op, TShape shape) {
        const auto known = probed_.find(op);
        if (known != probed_.end()) return known->second;
        const char* values = shape == TShape::List    ? " ('x')"
                             : shape == TShape::Range ? " 'x' And 'y'"
                             : shape == TShape::None  ? ""
                                                      : " 'x'";
        bool reads = false;
        try {
            // A condition about the operand left out (Firebird reads "Not
            // Containing" as the NOT of one), not a name followed by a text.
            const std::unique_ptr<TastNode> probe = context_->ParseConditionExpression(op + values, false, 0);
            const TastNode* n = probe.get();
            while (auto* negation = dynamic_cast<const TSQLExpressionNot*>(n)) n = negation->Operand.Get();
            auto* operation = dynamic_cast<const TSQLExpressionExpressionItem*>(n);
            reads = IsConditionNode(n) && operation && !operation->Operand;
        } catch (const std::exception&) {
            reads = false;
        }
        return probed_[op] = reads;
    }

    // The operator at `at` that the dialect reads: an operator word, or a
    // comparison, the symbol the dialect's scanner reads there ("!=" where
    // the grammar has it, "=" of "=-5"; PostgreSQL's "!=!" is no "!=").
    bool MatchOperator(size_t at, size_t& length, TShape& shape) {
        for (const TOperatorWord& word : kOperatorWords)
            if (const size_t n = MatchWords(t_, at, word.Text); n > 0 && Reads(word.Text, word.Shape)) {
                length = n;
                shape = word.Shape;
                return true;
            }
        size_t end = at;
        // PostgreSQL's case-blind matches (~*, !~*) end in a star.
        while (end < t_.size() && (IsOperatorChar(t_[end]) || (t_[end] == '*' && end > at && t_[end - 1] == '~')))
            ++end;
        if (end == at) return false;
        if (!scanner_) scanner_ = context_->GetSyntaxProvider()->CreateScanner();
        scanner_->ScanText(t_.substr(at, end - at));
        const std::string symbol(scanner_->GetToken(0).Text);
        if (symbol.empty() || t_.compare(at, symbol.size(), symbol) != 0 || !Reads(symbol, TShape::One)) return false;
        length = symbol.size();
        shape = TShape::One;
        return true;
    }

    // Whether a condition with its operator begins at `at`: one the dialect
    // reads, or Not before a condition.
    bool BeginsWithOperator(size_t at) {
        size_t length = 0;
        TShape shape = TShape::One;
        return MatchOperator(at, length, shape) || MatchWords(t_, at, "Not") > 0;
    }

    // At `i` blanks, then Or, or And before a condition with its operator: a
    // bare value after Or is compared as the first one is, one after And is
    // part of the item (and refused there).
    bool JoinerAt(size_t i) {
        if (!BlanksBeginAt(t_, i)) return false;
        const size_t word = SkipBlanks(i);
        if (MatchWords(t_, word, "Or") > 0) return true;
        const size_t n = MatchWords(t_, word, "And");
        return n > 0 && BeginsWithOperator(SkipBlanks(word + n));
    }

    // [Not] operator values, or a value without its operator, compared as a
    // whole text of one value is (= a value, Like a pattern with %).
    bool ReadCondition(size_t& at, std::string& out, std::string& reason) {
        size_t length = 0;
        TShape shape = TShape::One;
        if (!MatchOperator(at, length, shape)) {
            const size_t n = MatchWords(t_, at, "Not");
            if (n > 0) {
                out += "Not ";
                at = SkipBlanks(at + n);
            }
            if (n == 0 || !MatchOperator(at, length, shape)) return ReadBareValue(at, out, reason);
        }
        const std::string op(t_.substr(at, length));
        at += length;
        out += op + " ";
        return ReadValues(op, shape, at, out, reason);
    }

    bool ReadBareValue(size_t& at, std::string& out, std::string& reason) {
        const size_t end = ItemEnd(t_, at, [&](size_t i) { return JoinerAt(i); });
        const std::string item = TrimBlanks(t_.substr(at, end - at));
        at = end;
        const bool textual = kind_ == TvtValueKind::Text || kind_ == TvtValueKind::NationalText ||
                             kind_ == TvtValueKind::Unknown;
        const bool pattern = textual && item.find('%') != std::string::npos && !(keep_ && keep_(item, kind_));
        out += pattern ? "Like " : "= ";
        return Item(item, pattern, out, reason);
    }

    bool ReadValues(const std::string& op, TShape shape, size_t& at, std::string& out, std::string& reason) {
        auto atJoiner = [&](size_t i) { return JoinerAt(i); };
        switch (shape) {
            case TShape::None: return true;
            case TShape::One: {
                const size_t end = ItemEnd(t_, at, atJoiner);
                const std::string item(t_.substr(at, end - at));
                at = end;
                return Item(item, false, out, reason);
            }
            case TShape::Pattern: {
                const size_t end = ItemEnd(t_, at, atJoiner);
                // A pattern's escape character, in apostrophes or one
                // character by itself after a blank.
                const size_t e = ItemEnd(t_, at, [&](size_t i) {
                    return i + 1 < end && BlanksBeginAt(t_, i) && MatchWords(t_, SkipBlanks(i), "Escape") > 0;
                });
                std::string item(t_.substr(at, (e < end ? e : end) - at)), escape;
                if (e < end) {
                    const size_t word = SkipBlanks(e), value = SkipBlanks(word + 6);
                    const std::string typed = TrimBlanks(t_.substr(value, end - value));
                    size_t one = 0;
                    if (!typed.empty()) Utf8Next(typed, one);
                    if (typed.size() >= 3 && typed.front() == '\'' && typed.back() == '\'')
                        escape = typed;
                    else if (value > word + 6 && one == typed.size() && one > 0 && typed != "'")
                        escape = QuotedStr(typed);
                    else
                        item = t_.substr(at, end - at);
                }
                at = end;
                if (!Item(item, true, out, reason)) return false;
                if (!escape.empty()) out += " Escape " + escape;
                return true;
            }
            case TShape::List: {
                const size_t open = SkipBlanks(at);
                if (open >= t_.size() || t_[open] != '(') {
                    reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionNeedsBrackets",
                                                            "The values after \"%s\" go in brackets: %s (a, b)."),
                                        {op, op});
                    return false;
                }
                const size_t close = ItemEnd(t_, open + 1, [&](size_t i) { return t_[i] == ')'; });
                if (close >= t_.size()) {
                    reason = Unreadable(t_.substr(at));
                    return false;
                }
                if (IsSubQuery(t_, open)) {
                    at = close + 1;
                    return Item(std::string(t_.substr(open, close + 1 - open)), false, out, reason);
                }
                out += "(";
                for (size_t from = open + 1; from <= close;) {
                    const size_t comma = std::min(close, ItemEnd(t_, from, [&](size_t i) { return t_[i] == ','; }));
                    if (from > open + 1) out += ", ";
                    if (!Item(std::string(t_.substr(from, comma - from)), false, out, reason)) return false;
                    from = comma + 1;
                }
                out += ")";
                at = close + 1;
                return true;
            }
            case TShape::Range: {
                const size_t and_ = ItemEnd(t_, at, [&](size_t i) {
                    return BlanksBeginAt(t_, i) && MatchWords(t_, SkipBlanks(i), "And") > 0;
                });
                if (and_ >= t_.size()) {
                    reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionNeedsAnd",
                                                            "\"%s\" takes two values joined by And: %s a And b."),
                                        {op, op});
                    return false;
                }
                if (!Item(std::string(t_.substr(at, and_ - at)), false, out, reason)) return false;
                const size_t high = SkipBlanks(SkipBlanks(and_) + 3);
                const size_t end = ItemEnd(t_, high, atJoiner);
                out += " And ";
                at = end;
                return Item(std::string(t_.substr(high, end - high)), false, out, reason);
            }
        }
        return false;
    }

    // One item as typed, where `keep` takes it (an expression whose names
    // bind, as the whole text's would), else as a literal of the kind; an
    // item the dialect would read otherwise (an operator, a bracket, a
    // quoted text beside other words) is refused with the hint to quote it.
    bool Item(const std::string& typed, bool pattern, std::string& out, std::string& reason) {
        const std::string item = TrimBlanks(typed);
        if (item.empty()) {
            reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionValueMissing", "A value is missing in \"%s\"."),
                                {VisibleText(TrimBlanks(t_))});
            return false;
        }
        TvtValueKind kind = pattern ? (kind_ == TvtValueKind::NationalText ? kind_ : TvtValueKind::Text) : kind_;
        // A date on a row whose type is not known is a date, never arithmetic.
        if (kind == TvtValueKind::Unknown) kind = DateShapedKind(item);
        if (keep_ && keep_(item, kind)) {
            // An expression of more than one word keeps its own reading
            // between the operator's words (alone, it has none beside it).
            const bool words = std::any_of(item.begin(), item.end(), IsSpace);
            out += words && !alone_ && !IsBracketed(item) ? "(" + item + ")" : item;
            return true;
        }
        // A name in the dialect's quotes that names no column ("London",
        // [London]) is its text, as the whole text's reading takes it.
        if (const std::string name = UnboundNameText(item); !name.empty())
            return Value(kind == TvtValueKind::Unknown ? DateShapedKind(name) : kind, name, out, reason);
        // A sub-query is never a value: one not kept cannot be read.
        if (IsSubQuery(item, 0)) {
            reason = Unreadable(item);
            return false;
        }
        size_t end = 0;
        if (const std::string op = words_.FirstOperator(item, &end); !op.empty()) {
            reason = MatchWords(op, 0, "And") > 0 ? BareBesideAnd(t_, TrimBlanks(item.substr(end)))
                                                  : HintToQuote(item, op);
            return false;
        }
        if (HoldsGrouping(item)) {
            if (TemporalLiteralKind(item) != TvtValueKind::Unknown) return TemporalLiteral(item, kind, out, reason);
            if (const std::string_view word = TCriteriaWords::WordAt(item, 0);
                !word.empty() && word.size() < item.size() && item[word.size()] == '(' && IsKeyword(word)) {
                reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionUnreadCall",
                                                        "\"%s\" calls %s, which the designer does not read in "
                                                        "this dialect's conditions: type the value it gives, or "
                                                        "write the condition in the query's text."),
                                    {VisibleText(item), std::string(word)});
                return false;
            }
            reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionNotOneValue",
                                                    "\"%s\" cannot be read as one value: to compare with the text as "
                                                    "it is, put it in apostrophes ('%s')."),
                                {VisibleText(item), StringReplace(item, "'", "''", rfReplaceAll)});
            return false;
        }
        if (const std::string inner = NationalLiteralText(item); !inner.empty()) {
            reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionNationalText",
                                                    "\"%s\" is a national text, which the dialect does not read: "
                                                    "type the text in apostrophes ('%s')."),
                                {VisibleText(item), VisibleText(inner)});
            return false;
        }
        return Value(kind, item, out, reason);
    }

    bool Value(TvtValueKind kind, const std::string& item, std::string& out, std::string& reason) {
        std::string sql;
        reason = ReadTypedValue(context_, kind, item, sql);
        if (!reason.empty()) return false;
        out += sql;
        return true;
    }

    // The text of the one name the item is, where it names no column of the
    // query (keep_ takes those); empty for any other item.
    std::string UnboundNameText(const std::string& item) const {
        std::unique_ptr<TastNode> e;
        try {
            e = context_->ParseExpression(item);
        } catch (const std::exception&) {
            return {};
        }
        auto* column = dynamic_cast<const TSQLExpressionColumn*>(e.get());
        if (!column || !column->Column || column->Column->GetCount() != 1) return {};
        bool numeric = false;
        return BareValueText(e.get(), numeric);
    }

    // The text in apostrophes of a national literal (N'...', its inner
    // apostrophes doubled) that is the whole item; empty for any other item.
    static std::string NationalLiteralText(std::string_view item) {
        if (item.size() < 3 || UpperAscii(item[0]) != 'N' || item[1] != '\'' || item.back() != '\'') return {};
        for (size_t i = 2; i + 1 < item.size(); ++i)
            if (item[i] == '\'' && item[++i] != '\'') return {};
        return std::string(item.substr(2, item.size() - 3));
    }

    // A date or time in the literal form with its type's word (DATE '...',
    // TIME '...', TIMESTAMP '...'), which a grammar without that form does
    // not read: the value of its type, for a row of dates (a date or a
    // timestamp), of times (a time) or of no known type; for another row
    // refused, as it is no value of it.
    bool TemporalLiteral(const std::string& item, TvtValueKind kind, std::string& out, std::string& reason) {
        using K = TvtValueKind;
        const K literal = TemporalLiteralKind(item);
        const bool dates = kind == K::Date || kind == K::DateTime, times = kind == K::Time;
        if (kind != K::Unknown && !(dates && literal != K::Time) && !(times && literal == K::Time)) {
            reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionDateForOtherRow",
                                                    "\"%s\" is a date or a time, which the row's values are not: "
                                                    "compare it with a row of dates or times."),
                                {VisibleText(item)});
            return false;
        }
        std::string sql;
        reason = ReadTypedValue(context_, literal, item, sql);
        if (!reason.empty()) return false;
        out += sql;
        return true;
    }

    // Whether the dialect's scanner reads the word as a keyword of its own.
    bool IsKeyword(std::string_view word) {
        if (!scanner_) scanner_ = context_->GetSyntaxProvider()->CreateScanner();
        return scanner_->GetKeywords().count(LowerCase(word)) > 0;
    }

    // Whether the item holds a bracket or a quoted text outside its quoted
    // texts (O'Brien's apostrophe opens none).
    static bool HoldsGrouping(std::string_view item) {
        bool unclosed[2] = {false, false};
        for (size_t i = 0; i < item.size(); ++i)
            if (item[i] == '(' || item[i] == ')' || QuotedEnd(item, i, unclosed) != std::string_view::npos) return true;
        return false;
    }

    // A bracket at `at` that holds a SELECT (or a WITH query).
    static bool IsSubQuery(std::string_view t, size_t at) {
        if (at >= t.size() || t[at] != '(') return false;
        while (++at < t.size() && (IsSpace(t[at]) || t[at] == '(')) {}
        return MatchWords(t, at, "Select") > 0 || MatchWords(t, at, "With") > 0;
    }

    // Whether the text is one bracket from its first character to its last.
    static bool IsBracketed(const std::string& item) {
        return item.size() >= 2 && item.front() == '(' &&
               ItemEnd(item, 1, [&](size_t i) { return item[i] == ')'; }) == item.size() - 1;
    }

    TvtBaseSQLContext* context_;
    TvtValueKind kind_;
    std::string_view t_;
    const TvtKeepItem& keep_;
    TCriteriaWords words_;
    std::unique_ptr<TvtBaseScanner> scanner_;
    std::map<std::string, bool> probed_;
    bool alone_ = false;  // the text is one value without its operator
};

}  // namespace

bool ReadCriteriaText(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed, const TvtKeepItem& keep,
                      std::string& sql, std::string& reason) {
    if (!context || !context->GetSyntaxProvider()) return false;
    TCriteriaReader reader(context, kind, typed, keep);
    std::string written;
    reason.clear();
    if (!reader.Read(written, reason)) return false;
    if (reason.empty()) sql = written;
    return true;
}

std::string ReadBareCriteriaText(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed,
                                 const TvtKeepItem& keep, std::string& sql) {
    std::string written, reason;
    TCriteriaReader(context, kind, typed, keep).ReadBare(written, reason);
    if (reason.empty()) sql = written;
    return reason;
}

std::string RefuseComment(TvtBaseSQLContext* context, const std::string& text) {
    TvtBaseSyntaxProvider* provider = context ? context->GetSyntaxProvider() : nullptr;
    if (!provider || text.find_first_of("-/#") == std::string::npos) return {};
    // The tokens with the dialect's comments and without: where they part,
    // a comment begins.
    const std::unique_ptr<TvtBaseScanner> scanner = provider->CreateScanner();
    auto tokens = [&](bool comments) {
        scanner->ScanComments = comments;
        scanner->ScanText(text);
        std::vector<std::pair<size_t, std::string>> out;
        for (int i = 0; i < scanner->GetTokenCount() && scanner->GetToken(i).Kind != 0; ++i)
            out.emplace_back(scanner->GetBytePos(scanner->GetToken(i)), std::string(scanner->GetToken(i).Text));
        return out;
    };
    const auto with = tokens(true), without = tokens(false);
    size_t i = 0;
    while (i < with.size() && i < without.size() && with[i] == without[i]) ++i;
    if (i == with.size() && i == without.size()) return {};
    const size_t at = i < without.size() ? without[i].first : text.size();
    const std::string marker = text.compare(at, 1, "#") == 0 ? "#" : text.substr(at, 2);
    return vtQBFormat(vtQBLocalizedString("vtQBCriterionComment",
                                          "\"%s\" holds \"%s\", which begins a comment that would drop the rest of "
                                          "the text: to compare with the text as it is, put it in apostrophes ('%s')."),
                      {VisibleText(Trim(text)), marker, StringReplace(Trim(text), "'", "''", rfReplaceAll)});
}

// ---- conditions read whole

namespace {

// Whether the node names no column of a source and holds no sub-query: a
// constant, or names that bind to nothing, which a cell reads as values.
bool NamesNoSource(const TastNode* node) {
    std::vector<const TastNodeBase*> todo{node};
    TastNodeList children;
    while (!todo.empty()) {
        const TastNodeBase* n = todo.back();
        todo.pop_back();
        if (dynamic_cast<const TSQLSubSelectStatement*>(n)) return false;
        if (auto* column = dynamic_cast<const TSQLObjectColumn*>(n); column && column->GetSource()) return false;
        children.clear();
        n->GetChildNodes(children);
        todo.insert(todo.end(), children.begin(), children.end());
    }
    return true;
}

// Whether the node is a value and not a condition, and of values only.
bool IsBareValue(const TastNode* node) {
    return !IsConditionNode(node) && !dynamic_cast<const TSQLExpressionCompWithSet*>(node) && NamesNoSource(node);
}

// The node as a predicate, with its own left operand or without: a
// condition that is no NOT and no brackets; else nil.
const TSQLExpressionExpressionItem* AsPredicate(const TastNodeBase* node) {
    auto* e = dynamic_cast<const TSQLExpressionExpressionItem*>(node);
    if (!e || dynamic_cast<const TSQLExpressionNot*>(e) || dynamic_cast<const TSQLExpressionBrackets*>(e))
        return nullptr;
    return IsConditionNode(e) ? e : nullptr;
}

// Whether the node is a predicate with its own left operand, of values
// only ('Paris' = 'Rome'): it compares no row.
bool IsConstantPredicate(const TastNode* node) {
    const TSQLExpressionExpressionItem* e = AsPredicate(node);
    return e && e->Operand && NamesNoSource(node);
}

// A condition about the row's expression left out: a predicate without its
// left operand.
bool IsOperandLessPredicate(const TastNodeBase* node) {
    const TSQLExpressionExpressionItem* e = AsPredicate(node);
    return e && !e->Operand;
}

// The conditions a cell's logic joins (its AND, OR, NOT and brackets), each
// handed to `visit` with whether it is an operand of AND; `visit` answers
// the node to stand in its place (itself, or a node made of it).
template <class Visit>
void ForEachJoinedCondition(TastNode& root, Visit visit) {
    std::vector<TastNode*> todo{&root};
    while (!todo.empty()) {
        TastNode* n = todo.back();
        todo.pop_back();
        if (auto* chain = dynamic_cast<TSQLExpressionLogicalCollection*>(n)) {
            const bool isAnd = dynamic_cast<TSQLExpressionAnd*>(n) != nullptr;
            // The chain rebuilt from its operands, not edited in place one at
            // a time, which moves the rest each time.
            for (std::unique_ptr<TastNode>& operand : TakeOperands(*chain))
                todo.push_back(chain->GetItem(chain->Add(visit(std::move(operand), isAnd))));
        } else if (auto* e = dynamic_cast<TSQLExpressionExpressionItem*>(n);
                   e && e->Operand &&
                   (dynamic_cast<TSQLExpressionNot*>(n) || dynamic_cast<TSQLExpressionBrackets*>(n))) {
            e->Operand.Set(visit(e->Operand.Release(), false));
            todo.push_back(e->Operand.Get());
        }
    }
}

bool IsJoining(const TastNode* n) {
    return dynamic_cast<const TSQLExpressionLogicalCollection*>(n) || dynamic_cast<const TSQLExpressionNot*>(n) ||
           dynamic_cast<const TSQLExpressionBrackets*>(n);
}

}  // namespace

void CompareBareValues(TastNode& condition, const std::string& typed) {
    TvtBaseSQLContext* c = condition.GetContext();
    auto refuseConstant = [&](const TastNode* predicate) {
        if (IsConstantPredicate(predicate))
            throw Exception(vtQBFormat(
                vtQBLocalizedString("vtQBCriterionComparesValues",
                                    "In \"%s\" \"%s\" compares values with each other, not with the column: type "
                                    "the operator first (= a), or put a text that holds one in apostrophes."),
                {VisibleText(typed), BuildNodeSQL(*predicate, c->SQLBuilderDefault())}));
    };
    refuseConstant(&condition);
    ForEachJoinedCondition(condition, [&](std::unique_ptr<TastNode> operand, bool besideAnd) {
        refuseConstant(operand.get());
        if (!IsBareValue(operand.get())) return operand;
        if (besideAnd) throw Exception(BareBesideAnd(typed, BuildNodeSQL(*operand, c->SQLBuilderDefault())));
        return std::unique_ptr<TastNode>(TSQLExpressionOperatorBinary::CreateWith(
            c, nullptr, TSQLOperator::CreateWithText(c, "="), std::move(operand)));
    });
}

namespace {

// Whether the node is the keyword Null.
bool IsNullWord(const TastNode* node) {
    auto* k = dynamic_cast<const TSQLExpressionConstant*>(node);
    auto* word = k && k->GetCount() == 1 ? dynamic_cast<const TastTokenKeyword*>(k->GetItem(0)) : nullptr;
    return word && UpperCase(word->GetText()) == "NULL";
}

// The null item a cell means by a Null beside its operator or without one
// (Null, = Null, <> Null, != Null, and Not before one), as Is [Not] Null;
// nil for any other node.
std::unique_ptr<TSQLExpressionIsNull> NullTest(const TastNode* item) {
    if (auto* negation = dynamic_cast<const TSQLExpressionNot*>(item)) {
        std::unique_ptr<TSQLExpressionIsNull> test = NullTest(negation->Operand.Get());
        if (test) test->Negated = !test->Negated;
        return test;
    }
    bool negated = false;
    if (auto* binary = dynamic_cast<const TSQLExpressionOperatorBinary*>(item);
        binary && !binary->Operand && IsNullWord(binary->Right.Get())) {
        const std::string op = binary->GetOperatorText();
        if (op != "=" && op != "<>" && op != "!=") return nullptr;
        negated = op != "=";
    } else if (!IsNullWord(item)) {
        return nullptr;
    }
    auto test = TastNodeBase::New<TSQLExpressionIsNull>(item->GetContext());
    test->Negated = negated;
    return test;
}

}  // namespace

std::string NullWordsText(const std::string& text) {
    const std::string u = UpperCase(text);
    if (u == "NULL" || u == "=NULL" || u == "= NULL") return "Is Null";
    if (u == "NOT NULL" || u == "<>NULL" || u == "<> NULL" || u == "!=NULL" || u == "!= NULL") return "Is Not Null";
    return text;
}

std::unique_ptr<TastNode> ReadNullItems(std::unique_ptr<TastNode> condition) {
    if (std::unique_ptr<TastNode> test = NullTest(condition.get())) return test;
    ForEachJoinedCondition(*condition, [](std::unique_ptr<TastNode> operand, bool) {
        std::unique_ptr<TastNode> test = NullTest(operand.get());
        return test ? std::move(test) : std::move(operand);
    });
    return condition;
}

void RefuseValuesOfNoTruth(TastNode& condition, const std::string& typed) {
    TvtBaseSQLContext* c = condition.GetContext();
    auto refuseText = [&](const TastNode* value) {
        auto* k = dynamic_cast<const TSQLExpressionConstant*>(value);
        if (!k) return;
        for (int i = 0; i < k->GetCount(); ++i)
            if (dynamic_cast<const TastTokenString*>(k->GetItem(i)))
                throw Exception(NoTruth(BuildNodeSQL(*value, c->SQLBuilderDefault())));
    };
    auto check = [&](const TastNode* predicate) {
        if (!IsOperandLessPredicate(predicate)) return;
        if (dynamic_cast<const TSQLExpressionLikeTemplate*>(predicate) ||
            dynamic_cast<const TSQLExpressionOperationExpression*>(predicate))
            throw Exception(vtQBFormat(vtQBLocalizedString("vtQBCriterionPatternOfTruth",
                                                           "In \"%s\" a pattern is matched with a row that is true "
                                                           "or false, which is no text: type True or False."),
                                       {VisibleText(typed)}));
        if (auto* binary = dynamic_cast<const TSQLExpressionOperatorBinary*>(predicate)) {
            refuseText(binary->Right.Get());
        } else if (auto* between = dynamic_cast<const TSQLExpressionBetween*>(predicate)) {
            refuseText(between->Low.Get());
            refuseText(between->High.Get());
        } else if (auto* in = dynamic_cast<const TSQLExpressionInSet*>(predicate); in && in->Values) {
            for (int i = 0; i < in->Values->GetCount(); ++i) refuseText(in->Values->GetItem(i));
        }
    };
    check(&condition);
    ForEachJoinedCondition(condition, [&](std::unique_ptr<TastNode> operand, bool) {
        check(operand.get());
        return operand;
    });
}

bool HoldsOperatorInValue(TastNode& condition) {
    std::vector<std::string> comparisons;
    if (TvtBaseSyntaxProvider* p = condition.GetContext()->GetSyntaxProvider()) p->GetComparisonOperators(comparisons);
    auto misread = [&](const TastNodeBase* n) {
        if (IsOperandLessPredicate(n)) return true;
        auto* op = dynamic_cast<const TSQLExpressionOperator*>(n);
        if (!op || IsConditionNode(op)) return false;
        const std::string text = op->GetOperatorText();
        return std::any_of(comparisons.begin(), comparisons.end(),
                           [&](const std::string& c) { return !c.empty() && text.find(c) != std::string::npos; });
    };
    bool found = false;
    // The nodes under `from` (and `from` itself where it is a value), past
    // the statements nested in them.
    auto inside = [&](const TastNode* from, bool self) {
        std::vector<const TastNodeBase*> todo;
        TastNodeList children;
        if (self) {
            todo.push_back(from);
        } else {
            from->GetChildNodes(children);
            todo.assign(children.begin(), children.end());
        }
        while (!todo.empty() && !found) {
            const TastNodeBase* n = todo.back();
            todo.pop_back();
            if (dynamic_cast<const TSQLSubSelectStatement*>(n)) continue;
            found = misread(n);
            children.clear();
            n->GetChildNodes(children);
            todo.insert(todo.end(), children.begin(), children.end());
        }
    };
    auto visit = [&](const TastNode* n) {
        if (!IsJoining(n)) inside(n, !IsConditionNode(n) && !dynamic_cast<const TSQLExpressionCompWithSet*>(n));
    };
    visit(&condition);
    ForEachJoinedCondition(condition, [&](std::unique_ptr<TastNode> operand, bool) {
        visit(operand.get());
        return operand;
    });
    return found;
}
