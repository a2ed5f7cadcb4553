/*
 * Converts text between UTF-8, UTF-16 and code pages, and measures, cuts, pads, changes case and
 * compares by code point instead of by byte. Utf8Next decodes one code point and Utf8Append
 * encodes one; most other functions loop over these two, with short cuts for ASCII bytes.
 * Malformed input does not stop the loops: Utf8Next gives U+FFFD for it and still moves on by a
 * byte. Code page work goes through iconv, which puts '?' where a character cannot be converted.
 * The only state kept between calls is the locale used for case mapping.
 */
#include "platform/sys/Utf8.h"

#include "platform/sys/Exception.h"

#include <cerrno>
#include <clocale>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <mutex>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Judges by the lead byte alone; 0 means a continuation byte (0x80 to 0xBF) or 0xF8 and up. Leads
// such as 0xC0 or 0xF5 still get a length here, and Utf8Next rejects them by the decoded value.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// A UTF-8 locale object for towupper_l/towlower_l, made once; the process
// locale is never touched.
locale_t Utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        // When neither locale exists the result stays null, and ToUpper and ToLower then leave
        // everything past ASCII as it is.
        if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

// Maps one code point to one code point, so a letter whose capital form takes two letters is not
// expanded.
char32_t ToUpper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    locale_t l = Utf8Locale();
    return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

char32_t ToLower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    locale_t l = Utf8Locale();
    return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

std::string Iconv(std::string_view in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EConvertError(std::string("Unknown code page conversion: ") + from + " to " + to);
    std::string out;
    // Only a first guess; both conversion loops below double the buffer whenever iconv reports
    // E2BIG.
    out.resize(in.size() * 4 + 16);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // iconv moves the pointers and counts past what it has converted, so after an error the
        // next round resumes exactly where this one stopped.
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // resize may move the buffer, so the write position is kept as an offset and the
            // pointer rebuilt from it.
            size_t used = static_cast<size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        } else {
            // EILSEQ / EINVAL: the input character has no form in the target
            // (or is malformed); write '?' in the target's own encoding.
            static const char q = '?';
            char* qPtr = const_cast<char*>(&q);
            size_t qLeft = 1;
            iconv_t back = iconv_open(to, "ASCII");
            if (back != reinterpret_cast<iconv_t>(-1)) {
                // The result of the '?' conversion is not checked, so room for it is made
                // beforehand.
                if (outLeft < 8) {
                    size_t used = static_cast<size_t>(outPtr - out.data());
                    out.resize(out.size() * 2);
                    outPtr = out.data() + used;
                    outLeft = out.size() - used;
                }
                iconv(back, &qPtr, &qLeft, &outPtr, &outLeft);
                iconv_close(back);
            }
            // Skip one whole source character where we can tell its size.
            size_t skip = 1;
            // A valid three-byte character the target lacks thus gives one '?', not three.
            // Malformed UTF-8 is skipped a byte at a time, as is input in any other source
            // encoding.
            if (std::string_view(from) == "UTF-8") {
                size_t pos = 0;
                Utf8Next(std::string_view(inPtr, inLeft), pos);
                skip = pos;
            }
            inPtr += skip;
            inLeft -= skip;
        }
    }
    // A stateful conversion (Windows-1255 and 1258, which join a letter with
    // the accents after it) holds the last character until it is told the
    // input has ended.
    for (;;) {
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1) || errno != E2BIG) break;
        size_t used = static_cast<size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
    }
    iconv_close(cd);
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return out;
}

}  // namespace

// Needs pos < s.size(). On success pos moves past the whole sequence; on malformed input it moves
// by one byte only, so decoding picks up again at the next possible lead: E2 82 41 gives U+FFFD,
// U+FFFD, 'A'.
char32_t Utf8Next(std::string_view s, size_t& pos) {
    unsigned char lead = static_cast<unsigned char>(s[pos]);
    size_t n = SequenceLength(lead);
    if (n == 1) {
        ++pos;
        return lead;
    }
    if (n == 0 || pos + n > s.size()) {
        ++pos;
        return kReplacement;
    }
    // Keeps the payload bits of the lead: for n = 3 the mask is 0x0F. E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    char32_t cp = lead & (0xFF >> (n + 1));
    for (size_t i = 1; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid.
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80, for example, decodes to 0, which is below minimum[2] = 0x80.
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += n;
    return cp;
}

// Surrogates and values past U+10FFFF are written as U+FFFD, so what is appended is always valid
// UTF-8. U+00E9 becomes C3 A9.
void Utf8Append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Counts code points, so a combining accent counts by itself, and so does each malformed byte.
size_t Utf8Length(std::string_view s) {
    size_t count = 0;
    for (size_t pos = 0; pos < s.size(); ++count) {
        if (static_cast<unsigned char>(s[pos]) < 0x80)
            ++pos;
        else
            Utf8Next(s, pos);
    }
    return count;
}

// An index past the end gives s.size(), which lets callers pass the result to substr without a
// range check.
size_t Utf8Offset(std::string_view s, size_t index) {
    size_t pos = 0;
    for (size_t i = 0; i < index && pos < s.size(); ++i) {
        if (static_cast<unsigned char>(s[pos]) < 0x80)
            ++pos;
        else
            Utf8Next(s, pos);
    }
    return pos;
}

std::string Utf8Copy(std::string_view s, size_t start, size_t count) {
    size_t from = Utf8Offset(s, start);
    std::string_view rest = s.substr(from);
    if (count == std::string::npos) return std::string(rest);
    return std::string(rest.substr(0, Utf8Offset(rest, count)));
}

std::string Utf8Left(std::string_view s, size_t count) {
    return std::string(s.substr(0, Utf8Offset(s, count)));
}

// s[bytes] is the first byte left out; if it continues a character, that character is dropped
// whole. For 61 C3 A9 and a limit of 2 the result is just 61. The view points into the caller's
// text.
std::string_view Utf8LeftBytes(std::string_view s, size_t bytes) {
    if (bytes >= s.size()) return s;
    // Back over the continuation bytes of the character the limit falls in.
    while (bytes > 0 && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) --bytes;
    return s.substr(0, bytes);
}

// The ellipsis comes on top of `count`, so a shortened text has count + 1 characters.
std::string Utf8Excerpt(std::string_view s, size_t count) {
    const size_t cut = Utf8Offset(s, count);
    return cut < s.size() ? std::string(s.substr(0, cut)) + "\u2026" : std::string(s);
}

// Width is in code points, while `fill` is a single byte; text already wide enough is returned
// uncut.
std::string Utf8PadRight(std::string_view s, size_t width, char fill) {
    std::string out(s);
    size_t len = Utf8Length(s);
    if (len < width) out.append(width - len, fill);
    return out;
}

std::string Utf8PadLeft(std::string_view s, size_t width, char fill) {
    size_t len = Utf8Length(s);
    if (len >= width) return std::string(s);
    std::string out(width - len, fill);
    out.append(s);
    return out;
}

bool IsValidUtf8(std::string_view s) {
    for (size_t pos = 0; pos < s.size();) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        size_t before = pos;
        char32_t cp = Utf8Next(s, pos);
        // A genuine U+FFFD in the text takes three bytes; only a replacement that moved pos by one
        // byte marks an error.
        if (cp == kReplacement && pos == before + 1) return false;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        char32_t cp = Utf8Next(s, pos);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Only a high surrogate directly followed by a low one is joined; a lone one of either
        // kind becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        Utf8Append(out, c);
    }
    return out;
}

// Splits each unit by arithmetic, so the byte order is the same on any host; no byte order mark is
// added.
std::string Utf8ToUtf16LE(std::string_view s) {
    std::u16string w = Utf8ToUtf16(s);
    std::string out;
    out.resize(w.size() * 2);
    for (size_t i = 0; i < w.size(); ++i) {
        out[2 * i] = static_cast<char>(w[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(w[i] >> 8);
    }
    return out;
}

// An odd last byte is dropped: five bytes give two units.
std::string Utf16LEToUtf8(std::string_view bytes) {
    std::u16string w(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return Utf16ToUtf8(w);
}

// The name goes to iconv_open as it stands; one it does not know raises EConvertError.
std::string Utf8ToCodePage(std::string_view s, const char* codePage) {
    return Iconv(s, codePage, "UTF-8");
}

std::string CodePageToUtf8(std::string_view bytes, const char* codePage) {
    return Iconv(bytes, "UTF-8", codePage);
}

// Malformed bytes come out as U+FFFD, three bytes each, so the result can be longer than the
// input.
std::string Utf8UpperCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
            ++pos;
        } else {
            Utf8Append(out, ToUpper(Utf8Next(s, pos)));
        }
    }
    return out;
}

std::string Utf8LowerCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++pos;
        } else {
            Utf8Append(out, ToLower(Utf8Next(s, pos)));
        }
    }
    return out;
}

// Orders by the lower-case code point, not by any language's collation; when one text is a prefix
// of the other, the shorter comes first. Malformed bytes all compare as U+FFFD, hence equal to
// each other.
int Utf8CompareText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = ToLower(Utf8Next(a, i));
        char32_t cb = ToLower(Utf8Next(b, j));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool Utf8SameText(std::string_view a, std::string_view b) {
    return Utf8CompareText(a, b) == 0;
}
