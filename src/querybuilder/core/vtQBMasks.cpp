/*
 * String helpers, type-name lookups and a wildcard matcher. The type lookups turn a name or a
 * numeric code into a field type ordinal, with 0 for unknown, and GetFieldTypeName turns an
 * ordinal into a display name. TMask compiles a mask into items in its constructor; Matches then
 * walks them against a text without changing them, so one TMask can serve many texts.
 * MatchesWideMask does both steps in one call.
 */
#include "querybuilder/core/vtQBMasks.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"

namespace {

std::u32string Decode(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t p = 0; p < s.size();) out.push_back(Utf8Next(s, p));
    return out;
}

char32_t Upper(char32_t c) {
    if (c < 128) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // Outside ASCII only the first code point of the upper-case form is kept, so a letter that
    // upper-cases to several is compared by its first one.
    std::string one;
    Utf8Append(one, c);
    std::string up = Utf8UpperCase(one);
    size_t p = 0;
    return Utf8Next(up, p);
}

}  // namespace

std::string WideQuotedStr(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += c;
    }
    return out + "'";
}

// Text without a quote at both ends comes back unchanged. Inside, a doubled quote becomes one:
// 'it''s' gives it's. The i + 2 bound keeps the closing quote from being taken as the second half
// of a pair.
std::string WideDequotedStr(const std::string& text) {
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return text;
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\'' && i + 2 < text.size() && text[i + 1] == '\'') ++i;
    }
    return out;
}

bool WideStartsText(const std::string& prefix, const std::string& text) {
    const size_t n = Utf8Length(prefix);
    if (n == 0) return true;
    if (Utf8Length(text) < n) return false;
    return Utf8SameText(prefix, Utf8Left(text, n));
}

std::string ReplaceWideText(const std::string& text, const std::string& oldPattern, const std::string& newPattern,
                            int flags) {
    // An empty pattern would be found at the same place for ever under rfReplaceAll.
    if (oldPattern.empty()) return text;
    const bool ignoreCase = flags & rfIgnoreCase;
    const std::string hay = ignoreCase ? Utf8UpperCase(text) : text;
    const std::string needle = ignoreCase ? Utf8UpperCase(oldPattern) : oldPattern;
    if (ignoreCase && hay.size() != text.size()) {
        // Case mapping changed byte lengths; fall back to code point search.
        std::u32string t = Decode(text), h = Decode(hay), n = Decode(needle);
        std::string out;
        size_t i = 0;
        bool done = false;
        while (i < t.size()) {
            if (!done && h.compare(i, n.size(), n) == 0) {
                out += newPattern;
                i += n.size();
                if (!(flags & rfReplaceAll)) done = true;
                continue;
            }
            Utf8Append(out, t[i++]);
        }
        return out;
    }
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t at = hay.find(needle, from);
        if (at == std::string::npos) break;
        out.append(text, from, at - from);
        out += newPattern;
        // Going on after the match keeps inserted text from being searched again: replacing every
        // a by aa in aba gives aabaa.
        from = at + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string DecodeRunLengthString(const std::string& encoded) {
    if (encoded.size() % 2 != 0) throw Exception("Bad encoded string length");
    std::string out;
    // The count byte is read as unsigned so that 128 to 255 do not turn negative. Byte 2 followed
    // by x gives xxx, and byte 255 gives 256 copies.
    for (size_t i = 0; i < encoded.size(); i += 2)
        out.append(static_cast<size_t>(static_cast<unsigned char>(encoded[i])) + 1, encoded[i + 1]);
    return out;
}

int DbTypeNameToFieldType(const std::string& name) {
    static const struct {
        const char* Name;
        int Type;
    } table[] = {{"OBJECT", 0},    {"ANSISTRING", 1}, {"INT16", 2},    {"INT32", 3},   {"UINT16", 4},
                 {"BOOLEAN", 5},   {"DOUBLE", 6},     {"CURRENCY", 7}, {"DECIMAL", 8}, {"DATE", 9},
                 {"TIME", 10},     {"DATETIME", 11},  {"BINARY", 15},  {"ANSISTRINGFIXEDLENGTH", 23},
                 {"STRING", 24},   {"INT64", 25},     {"GUID", 35}};
    // Only whole names match, in any letter case; an unknown name gives 0, the same answer as
    // OBJECT.
    const std::string up = Utf8UpperCase(name);
    for (const auto& e : table)
        if (up == e.Name) return e.Type;
    return 0;
}

std::string BaseTypeName(const std::string& name) {
    std::string base = Utf8LowerCase(name);
    // The size goes first, so that a dot inside the parentheses is not taken for the schema
    // separator.
    if (const size_t open = base.find('('); open != std::string::npos) base.resize(open);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(0, dot + 1);
    const size_t first = base.find_first_not_of(" \t"), last = base.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : base.substr(first, last + 1 - first);
}

int JdbcTypeToFieldType(int code) {
    switch (code) {
        case 1: case 12: case -1: return 1;
        case 2: case 6: case 7: case 8: return 6;
        case 3: return 8;
        case 4: return 3;
        case 5: return 2;
        case 16: return 5;
        case 70: return 29;
        case 91: return 9;
        case 92: return 10;
        case 93: return 36;
        case 2003: return 27;
        case 2004: return 15;
        case 2005: case 2011: return 31;
        case 2006: return 28;
        case -16: case -15: case -9: return 24;
        case -5: return 25;
        case -4: case -3: return 13;
        case -2: return 12;
        default: return 0;
    }
}

std::string GetFieldTypeName(int fieldType) {
    static const char* const names[] = {
        "",          "String",    "Smallint", "Integer", "Word",        "Boolean", "Float",     "Currency",
        "BCD",       "Date",      "Time",     "Datetime", "Bytes",      "Varbytes", "Autoinc",  "Blob",
        "Memo",      "Graphic",   "FmtMemo",  "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar",
        "WideString", "Largeint", "ATD",      "Array",   "Reference",   "Dataset", "Blob",      "Clob",
        "Variant",   "Interface", "IDispatch", "Guid",   "Timestamp",   "FmtBcd"};
    // Ordinals wrap into 0 to 127, negative ones included: 129 gives 1 (String), while -1 gives
    // 127, which is past the table and yields an empty name.
    const int ordinal = ((fieldType % 128) + 128) % 128;
    return ordinal < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[ordinal] : "";
}

// A star is not an item of its own but a flag on the item that follows, so a run of stars counts
// once. A star at the end lands on the closing item and counts towards the limit too.
TMask::TMask(const std::string& mask, char32_t anySequence, char32_t singleChar) {
    const std::u32string m = Decode(mask);
    bool star = false;
    int stars = 0;
    auto add = [&](bool anyChar, char32_t ch) {
        if (star && ++stars > 30) throw Exception("Invalid Mask");
        items_.push_back({star, anyChar, ch});
        star = false;
    };
    for (size_t i = 0; i < m.size(); ++i) {
        const char32_t c = m[i];
        if (c == anySequence) {
            star = true;
        } else if (c == singleChar) {
            // No item is both Star and AnyChar, because Matches looks for a star item by its Ch;
            // %_x therefore compiles like %x.
            if (!star) add(true, 0);
        } else if (c == '"' || c == '[') {
            // Everything up to the closing sign is literal, wildcards included, so [ab] means a
            // then b and not a choice. An unclosed section runs to the end of the mask.
            const char32_t close = c == '"' ? U'"' : U']';
            for (++i; i < m.size() && m[i] != close; ++i) add(false, m[i]);
        } else {
            add(false, c);
        }
    }
    // The closing item, with Ch 0, makes Matches require the end of the text.
    add(false, 0);
}

// Each star item takes the first place that fits and remembers where to look next; on a failure
// the newest retry point moves to its next fit. Mask %ab on aab: the star takes the first a, b
// fails on the second, the retry takes the second a, and b then fits.
bool TMask::Matches(const std::string& textUtf8, bool caseSensitive) const {
    const std::u32string text = Decode(textUtf8);
    auto same = [caseSensitive](char32_t a, char32_t b) { return caseSensitive ? a == b : Upper(a) == Upper(b); };
    struct Retry {
        size_t Pos;
        size_t Item;
    };
    // One retry point per star item at most, so the stack stays within 30.
    std::vector<Retry> stack;
    size_t pos = 0, item = 0;
    for (;;) {
        bool failed = false;
        for (; item < items_.size() && !failed; ++item) {
            const Item& it = items_[item];
            if (it.Star) {
                while (pos < text.size() && !same(text[pos], it.Ch)) ++pos;
                if (pos < text.size()) stack.push_back({pos + 1, item});
            }
            if (it.AnyChar)
                failed = pos >= text.size();
            else if (it.Ch == 0)
                failed = pos != text.size();
            else
                failed = pos >= text.size() || !same(text[pos], it.Ch);
            ++pos;
        }
        if (!failed) return true;
        bool resumed = false;
        while (!stack.empty() && !resumed) {
            const Retry r = stack.back();
            stack.pop_back();
            const Item& it = items_[r.Item];
            size_t p = r.Pos;
            while (p < text.size() && !same(text[p], it.Ch)) ++p;
            // The star item has just been matched at p, so matching resumes with the item after
            // it.
            if (p < text.size()) {
                stack.push_back({p + 1, r.Item});
                pos = p + 1;
                item = r.Item + 1;
                resumed = true;
            }
        }
        if (!resumed) return false;
    }
}

bool MatchesWideMask(const std::string& text, const std::string& mask, bool caseSensitive, char32_t anySequence,
                     char32_t singleChar) {
    return TMask(mask, anySequence, singleChar).Matches(text, caseSensitive);
}
