#include "querybuilder/core/vtQBTypedValues.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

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

// ---- criteria texts that begin with an operator

namespace {

// How an operator takes its values: one, one pattern (a text), a list in
// brackets, or two joined by And.
enum class TShape { One, Pattern, List, Range };

struct TOperatorWord {
    const char* Text;  // its words, one blank apart
    TShape Shape;
};

// Longer words first, so that "Not Like" is not read as "Not".
const TOperatorWord kOperatorWords[] = {
    {"Not Between", TShape::Range},         {"Between", TShape::Range},
    {"Not In", TShape::List},               {"In", TShape::List},
    {"Not Like", TShape::Pattern},          {"Like", TShape::Pattern},
    {"Not Ilike", TShape::Pattern},         {"Ilike", TShape::Pattern},
    {"Not Similar To", TShape::Pattern},    {"Similar To", TShape::Pattern},
    {"Not Starting With", TShape::Pattern}, {"Starting With", TShape::Pattern},
    {"Not Starting", TShape::Pattern},      {"Starting", TShape::Pattern},
    {"Not Containing", TShape::Pattern},    {"Containing", TShape::Pattern},
};

bool IsWordChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The words (one blank apart in `words`) at `at`, in any case and with any
// blanks between them, ending where a word does; the length taken, or 0.
size_t MatchWords(std::string_view t, size_t at, std::string_view words) {
    size_t i = at;
    for (size_t w = 0; w < words.size(); ++w) {
        if (words[w] == ' ') {
            if (i >= t.size() || !IsSpace(t[i])) return 0;
            while (i < t.size() && IsSpace(t[i])) ++i;
        } else if (i >= t.size() || UpperAscii(t[i]) != UpperAscii(words[w])) {
            return 0;
        } else {
            ++i;
        }
    }
    return i < t.size() && IsWordChar(t[i]) ? 0 : i - at;
}

// The end of the item that begins at `at`: where `stop` holds outside
// brackets and apostrophes, or the text's end. An apostrophe or a double
// quote opens a quoted text only where a word begins and a closing one
// follows: O'Brien is a value with an apostrophe.
template <class Stop>
size_t ItemEnd(std::string_view t, size_t at, Stop stop) {
    int depth = 0;
    // A quote that found no closing one: no later one of its kind will.
    bool unclosed[2] = {false, false};
    for (size_t i = at; i < t.size(); ++i) {
        const char c = t[i];
        const int kind = c == '"';
        if ((c == '\'' || c == '"') && !unclosed[kind] && (i == 0 || !IsWordChar(t[i - 1]))) {
            size_t close = i + 1;
            while (close < t.size()) {
                if (t[close] == c && close + 1 < t.size() && t[close + 1] == c) close += 2;
                else if (t[close] == c) break;
                else ++close;
            }
            if (close < t.size()) {
                i = close;
                continue;
            }
            unclosed[kind] = true;
        }
        if (depth == 0 && stop(i)) return i;
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
    }
    return t.size();
}

class TOperatorReader {
public:
    TOperatorReader(TvtBaseSQLContext* context, TvtValueKind kind, std::string_view text, const TvtKeepItem& keep)
        : context_(context), kind_(kind), t_(text), keep_(keep) {
        if (TvtBaseSyntaxProvider* p = context->GetSyntaxProvider()) p->GetComparisonOperators(comparisons_);
        std::stable_sort(comparisons_.begin(), comparisons_.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    }

    // False when the text begins with no operator the dialect reads.
    bool Read(std::string& sql, std::string& reason) {
        size_t at = SkipBlanks(0), length = 0;
        TShape shape = TShape::One;
        if (!MatchOperator(at, length, shape)) return false;
        std::string out;
        while (true) {
            const std::string op(t_.substr(at, length));
            at += length;
            out += op + " ";
            if (!ReadValues(op, shape, at, out, reason)) return true;
            size_t joiner = 0;
            if (at >= t_.size() || !JoinerAt(at, joiner, length, shape)) break;
            out += " " + std::string(Trim(std::string(t_.substr(at, joiner - at)))) + " ";
            at = joiner;
        }
        if (SkipBlanks(at) < t_.size()) {
            reason = Unreadable(t_.substr(at));
            return true;
        }
        sql = out;
        return true;
    }

private:
    size_t SkipBlanks(size_t at) const {
        while (at < t_.size() && IsSpace(t_[at])) ++at;
        return at;
    }

    // Whether a run of blanks begins at `i`: the words after it are looked
    // for there only, as its later blanks lead to the same word (looking
    // from each of them would take time as the square of the run's length).
    bool BlanksBeginAt(size_t i) const { return IsSpace(t_[i]) && (i == 0 || !IsSpace(t_[i - 1])); }

    // Whether the dialect reads the operator before a value of its shape.
    bool Reads(const std::string& op, TShape shape) {
        const auto known = probed_.find(op);
        if (known != probed_.end()) return known->second;
        const char* values = shape == TShape::List ? " ('x')" : shape == TShape::Range ? " 'x' And 'y'" : " 'x'";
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

    // The operator at `at` that the dialect reads: a comparison or an
    // operator word.
    bool MatchOperator(size_t at, size_t& length, TShape& shape) {
        for (const TOperatorWord& word : kOperatorWords)
            if (const size_t n = MatchWords(t_, at, word.Text); n > 0 && Reads(word.Text, word.Shape)) {
                length = n;
                shape = word.Shape;
                return true;
            }
        for (const std::string& op : comparisons_)
            if (!op.empty() && t_.compare(at, op.size(), op) == 0 && Reads(op, TShape::One)) {
                length = op.size();
                shape = TShape::One;
                return true;
            }
        return false;
    }

    // At `at` blanks, then an Or or And that another operator follows:
    // `next` is where that operator begins.
    bool JoinerAt(size_t at, size_t& next, size_t& length, TShape& shape) {
        if (at >= t_.size() || !IsSpace(t_[at])) return false;
        const size_t word = SkipBlanks(at);
        for (const char* joiner : {"Or", "And"}) {
            const size_t n = MatchWords(t_, word, joiner);
            if (n == 0 || word + n >= t_.size() || !IsSpace(t_[word + n])) continue;
            next = SkipBlanks(word + n);
            if (MatchOperator(next, length, shape)) return true;
        }
        return false;
    }

    bool ReadValues(const std::string& op, TShape shape, size_t& at, std::string& out, std::string& reason) {
        size_t next = 0, length = 0;
        TShape following = TShape::One;
        auto atJoiner = [&](size_t i) { return BlanksBeginAt(i) && JoinerAt(i, next, length, following); };
        switch (shape) {
            case TShape::One:
            case TShape::Pattern: {
                const size_t end = ItemEnd(t_, at, atJoiner);
                std::string item(t_.substr(at, end - at));
                std::string escape;
                // A pattern's escape character, in apostrophes.
                if (shape == TShape::Pattern) {
                    const size_t e = ItemEnd(t_, at, [&](size_t i) {
                        return i + 1 < end && BlanksBeginAt(i) && MatchWords(t_, SkipBlanks(i), "Escape") > 0;
                    });
                    if (e < end) {
                        const size_t value = SkipBlanks(e) + 6;
                        escape = Trim(std::string(t_.substr(value, end - value)));
                        if (escape.size() >= 3 && escape.front() == '\'' && escape.back() == '\'')
                            item = t_.substr(at, e - at);
                        else
                            escape.clear();
                    }
                }
                at = end;
                return Item(item, shape == TShape::Pattern, out, reason) &&
                       (escape.empty() || (out += " Escape " + escape, true));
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
                    return BlanksBeginAt(i) && MatchWords(t_, SkipBlanks(i), "And") > 0;
                });
                if (and_ >= t_.size()) {
                    reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionNeedsAnd",
                                                            "\"%s\" takes two values joined by And: %s a And b."),
                                        {op, op});
                    return false;
                }
                if (!Item(std::string(t_.substr(at, and_ - at)), false, out, reason)) return false;
                const size_t high = SkipBlanks(and_) + 3;
                const size_t end = ItemEnd(t_, high, atJoiner);
                out += " And ";
                at = end;
                return Item(std::string(t_.substr(high, end - high)), false, out, reason);
            }
        }
        return false;
    }

    // One item as typed, where `keep` takes it (an expression whose names
    // bind, as the whole text's would), else as a literal of the kind.
    bool Item(const std::string& typed, bool pattern, std::string& out, std::string& reason) {
        const std::string item = Trim(typed);
        if (item.empty()) {
            reason = vtQBFormat(vtQBLocalizedString("vtQBCriterionValueMissing", "A value is missing in \"%s\"."),
                                {Trim(std::string(t_))});
            return false;
        }
        const TvtValueKind kind =
            pattern ? (kind_ == TvtValueKind::NationalText ? kind_ : TvtValueKind::Text) : kind_;
        if (keep_ && keep_(item, kind)) {
            // An expression of more than one word keeps its own reading
            // between the operator's words.
            const bool words = std::any_of(item.begin(), item.end(), IsSpace);
            out += words && !IsBracketed(item) ? "(" + item + ")" : item;
            return true;
        }
        // A sub-query is never a value: one not kept cannot be read.
        if (IsSubQuery(item, 0)) {
            reason = Unreadable(item);
            return false;
        }
        std::string sql;
        reason = ReadTypedValue(context_, kind, item, sql);
        if (!reason.empty()) return false;
        out += sql;
        return true;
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

    static std::string Unreadable(std::string_view part) {
        return vtQBFormat(vtQBLocalizedString("vtQBCriterionUnreadable", "\"%s\" cannot be read as a condition."),
                          {Trim(std::string(part))});
    }

    TvtBaseSQLContext* context_;
    TvtValueKind kind_;
    std::string_view t_;
    const TvtKeepItem& keep_;
    std::vector<std::string> comparisons_;
    std::map<std::string, bool> probed_;
};

}  // namespace

bool ReadOperatorText(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed, const TvtKeepItem& keep,
                      std::string& sql, std::string& reason) {
    if (!context || !context->GetSyntaxProvider()) return false;
    TOperatorReader reader(context, kind, typed, keep);
    std::string written;
    reason.clear();
    if (!reader.Read(written, reason)) return false;
    if (reason.empty()) sql = written;
    return true;
}
