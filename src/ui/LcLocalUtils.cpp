/*
 * Converts language file values between plain UTF-8 text and their stored form, and file bytes
 * between a code page and UTF-8. For reading, FindFileCharset picks the character set from the raw
 * bytes, CharsetCodePage turns it into a code page, TLngLineDecoder decodes the lines in it and
 * DecodeLngValue restores the values. For writing, EncodeLngValue comes first and Utf8ToLngBytes
 * last. The character set lookups share one constant table, and the only state kept between calls
 * is the iconv descriptor inside a decoder.
 */
#include "ui/LcLocalUtils.h"

#include "platform/sys/Utf8.h"

#include <charconv>
#include <iconv.h>
#include <optional>

namespace {

// Names and codes each occur once in the table, so a listed code survives the trip to its name and
// back. Code pages may repeat: codes 0 and 2 both use CP1252.
struct TCharsetName {
    const char* Name;
    TFontCharset Code;
    const char* CodePage;
};

// SYMBOL_CHARSET has no code page of its own; its texts are read as
// Windows-1252, as the Latin letters of a symbol font are.
constexpr TCharsetName kCharsets[] = {
    {"ANSI_CHARSET", 0, "CP1252"},         {"DEFAULT_CHARSET", 1, "UTF-8"},
    {"SYMBOL_CHARSET", 2, "CP1252"},       {"MAC_CHARSET", 77, "MACINTOSH"},
    {"SHIFTJIS_CHARSET", 128, "CP932"},    {"HANGEUL_CHARSET", 129, "CP949"},
    {"JOHAB_CHARSET", 130, "JOHAB"},       {"GB2312_CHARSET", 134, "CP936"},
    {"CHINESEBIG5_CHARSET", 136, "CP950"}, {"GREEK_CHARSET", 161, "CP1253"},
    {"TURKISH_CHARSET", 162, "CP1254"},    {"VIETNAMESE_CHARSET", 163, "CP1258"},
    {"HEBREW_CHARSET", 177, "CP1255"},     {"ARABIC_CHARSET", 178, "CP1256"},
    {"BALTIC_CHARSET", 186, "CP1257"},     {"RUSSIAN_CHARSET", 204, "CP1251"},
    {"THAI_CHARSET", 222, "CP874"},        {"EASTEUROPE_CHARSET", 238, "CP1250"},
    {"OEM_CHARSET", 255, "CP437"},
};

// Folds only a to z, so the result does not depend on the locale and bytes from 0x80 up must match
// exactly.
bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The result is a view into the caller's bytes. A carriage return is dropped only at the end,
// where a CR LF line split at the line feed leaves one.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string EncodeLngValue(std::string_view text, char quote, char code) {
    std::string quoted(1, quote);
    for (char c : text) {
        quoted += c;
        if (c == quote)
            quoted += quote;
    }
    quoted += quote;
    std::string out;
    out.reserve(quoted.size() + 8);
    // The surrounding quotes are already in the text here, so a run of codes just closes the
    // quoted piece before it and reopens one after it. A tab followed by x becomes ""#9"x", with
    // an empty piece in front. The final quote ends a run at the very end the same way.
    bool inCodes = false;
    for (char c : quoted) {
        if (static_cast<unsigned char>(c) < 32) {
            if (!inCodes)
                out += quote;
            inCodes = true;
            out += code;
            out += std::to_string(static_cast<unsigned char>(c));
        } else {
            if (inCodes)
                out += quote;
            inCodes = false;
            out += c;
        }
    }
    return out;
}

namespace {

// Appends the character of a code; a code that is no number is dropped.
void AppendCode(std::string& out, std::string_view piece) {
    piece = TrimBlanks(piece);
    unsigned value = 0;
    // An overflowing number sets ec, and a piece such as "12x" stops before its end; both are
    // dropped.
    const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || ptr != piece.data() + piece.size() || piece.empty())
        return;
    // The number is a Unicode code point, not a byte of the file's code page: 233 is appended as
    // the two UTF-8 bytes C3 A9.
    if (value < 0x80)
        out += static_cast<char>(value);
    else if (value <= 0x10FFFF)
        Utf8Append(out, static_cast<char32_t>(value));
}

// A value as the encoder writes it: quoted pieces (a doubled quote inside
// is one quote) and code runs between them. Nothing when the text has
// another form.
std::optional<std::string> DecodeWellFormed(std::string_view text, char quote, char code) {
    if (text.empty() || text.front() != quote)
        return std::nullopt;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == quote) {
            ++i;
            for (;;) {
                if (i >= text.size())
                    return std::nullopt;  // not closed
                if (text[i] == quote) {
                    // A quote followed by another is always text, so "a""b" reads as one piece
                    // holding a"b and never as two adjacent pieces.
                    if (i + 1 < text.size() && text[i + 1] == quote) {
                        out += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += text[i++];
            }
        } else if (text[i] == code) {
            ++i;
            const size_t end = text.find_first_of(std::string{quote, code}, i);
            const std::string_view piece = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
            // Stricter than AppendCode: a blank or a missing number rejects the whole text, and
            // the partial result is discarded so that the caller can start again with its looser
            // reading.
            if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
                return std::nullopt;
            AppendCode(out, piece);
            i = end == std::string_view::npos ? text.size() : end;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::string DecodeLngValue(std::string_view text, char quote, char code) {
    // What the encoder wrote is read by its structure, so a quoted text
    // holding the quote and code pair (such as "#1") stays as it was.
    if (std::optional<std::string> decoded = DecodeWellFormed(text, quote, code))
        return *decoded;
    // The looser reading removes the quotes around each run and leaves the outer ones for
    // ExtractQuotedValue. With "a"# 13"b" the run is " 13", the joined text is "a, CR, b" and
    // unquoting gives a, CR, b.
    const char pair[2] = {quote, code};
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find(std::string_view(pair, 2), pos);
        if (at == std::string_view::npos)
            break;
        out.append(text.substr(pos, at - pos));
        size_t end = text.find(quote, at + 2);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view run = text.substr(at + 2, end - at - 2);
        while (!run.empty()) {
            const size_t next = run.find(code);
            AppendCode(out, run.substr(0, next));
            if (next == std::string_view::npos)
                break;
            run.remove_prefix(next + 1);
        }
        // Skips the quote that ended the run, since it only reopens the text.
        pos = end < text.size() ? end + 1 : end;
    }
    out.append(text.substr(pos));
    return ExtractQuotedValue(out, quote);
}

std::string ExtractQuotedValue(std::string_view text, char quote) {
    if (text.size() < 2 || text.front() != quote)
        return std::string(text);
    std::string out;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                out += quote;
                ++i;
                continue;
            }
            // Whatever follows the closing quote is ignored: "a"b gives a. Without a closing
            // quote, everything after the opening one is returned.
            break;
        }
        out += text[i];
    }
    return out;
}

TFontCharset CharsetFromName(std::string_view name) {
    for (const TCharsetName& c : kCharsets)
        if (SameAscii(c.Name, name))
            return c.Code;
    return DEFAULT_CHARSET;
}

std::string CharsetName(TFontCharset charset) {
    for (const TCharsetName& c : kCharsets)
        if (c.Code == charset)
            return c.Name;
    return "DEFAULT_CHARSET";
}

// The pointer refers to a string literal, so it stays valid for the whole run. The fallback agrees
// with CharsetName, whose DEFAULT_CHARSET also means UTF-8.
const char* CharsetCodePage(TFontCharset charset) {
    for (const TCharsetName& c : kCharsets)
        if (c.Code == charset)
            return c.CodePage;
    return "UTF-8";
}

// UTF-8 needs no descriptor, so cd_ keeps the -1 that the destructor takes as nothing to close. A
// failed iconv_open leaves the same value.
TLngLineDecoder::TLngLineDecoder(const char* codePage) : utf8_(std::string_view(codePage) == "UTF-8") {
    if (!utf8_)
        cd_ = iconv_open("UTF-8", codePage);
}

TLngLineDecoder::~TLngLineDecoder() {
    if (cd_ != reinterpret_cast<iconv_t>(-1))
        iconv_close(static_cast<iconv_t>(cd_));
}

bool TLngLineDecoder::Decode(std::string_view line, std::string& utf8) {
    if (utf8_) {
        utf8.assign(line);
        return IsValidUtf8(line);
    }
    utf8.clear();
    // Without a converter for the code page, only an empty line counts as decoded.
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        return line.empty();
    iconv_t cd = static_cast<iconv_t>(cd_);
    // Returns the shared descriptor to its initial state, so a line that failed halfway cannot
    // affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(line.data());
    size_t inLeft = line.size();
    utf8.resize(line.size() * 4 + 8);
    char* out = utf8.data();
    size_t outLeft = utf8.size();
    // A sequence cut off at the end of the line fails the second call.
    const bool done = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
                      iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    // Cuts the buffer to the bytes produced; after a failure the part converted so far remains in
    // it.
    utf8.resize(utf8.size() - outLeft);
    return done && inLeft == 0;
}

std::string Utf8ToLngBytes(std::string_view text, const char* codePage) {
    if (std::string_view(codePage) == "UTF-8" || text.empty())
        return std::string(text);
    return Utf8ToCodePage(text, codePage);
}

// Works on undecoded bytes because the code page is not known until this has run.
TFontCharset FindFileCharset(std::string_view bytes) {
    TFontCharset charset = DEFAULT_CHARSET;
    bool inGeneral = false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = TrimBlanks(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.starts_with("[")) {
            // A header without a closing bracket also ends the general section.
            const size_t close = line.rfind(']');
            inGeneral = close != std::string_view::npos && SameAscii(line.substr(1, close - 1), "General Settings");
            continue;
        }
        if (!inGeneral)
            continue;
        const size_t eq = line.find('=');
        // The name may be quoted or bare. A later line replaces an earlier one even when its name
        // is unknown, which gives DEFAULT_CHARSET.
        if (eq != std::string_view::npos && SameAscii(TrimBlanks(line.substr(0, eq)), "FontCharSet"))
            charset = CharsetFromName(ExtractQuotedValue(TrimBlanks(line.substr(eq + 1))));
    }
    return charset;
}
