#pragma once
// The text side of language files: how a value is stored (quoted, control
// characters as #<code> runs), the character-set names of the
// "General Settings" section with the code page each one means, and the
// conversion of a file's bytes in that code page.

#include <cstdint>
#include <string>
#include <string_view>

using TFontCharset = uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset RUSSIAN_CHARSET = 204;

// The text in Quote, each Quote inside doubled; each character below 32
// outside the quotes as Code and its decimal number:
// a CR LF b -> "a"#13#10"b". An empty text gives two quotes.
std::string EncodeLngValue(std::string_view text, char quote = '"', char code = '#');
// The reverse. A text in the encoder's form (quoted pieces and code runs)
// is read piece by piece. Any other text: runs Quote Code n Code m ... up
// to the next Quote become those characters (a code that is no number is
// dropped), then the result is unquoted by ExtractQuotedValue.
std::string DecodeLngValue(std::string_view text, char quote = '"', char code = '#');
// A text of two characters or more that starts with Quote: the part up to
// the closing Quote with doubled quotes made single; anything else as it is.
std::string ExtractQuotedValue(std::string_view text, char quote = '"');

// "RUSSIAN_CHARSET" -> 204, without regard to case; unknown names give
// DEFAULT_CHARSET.
TFontCharset CharsetFromName(std::string_view name);
// 204 -> "RUSSIAN_CHARSET"; a code not in the table gives "DEFAULT_CHARSET".
std::string CharsetName(TFontCharset charset);
// The code page (as iconv names it) the texts of a file of that character
// set are in. DEFAULT_CHARSET is the system code page, UTF-8 here.
const char* CharsetCodePage(TFontCharset charset);

// Decodes a file's lines from its code page to UTF-8.
class TLngLineDecoder {
public:
    explicit TLngLineDecoder(const char* codePage);
    ~TLngLineDecoder();
    TLngLineDecoder(const TLngLineDecoder&) = delete;
    TLngLineDecoder& operator=(const TLngLineDecoder&) = delete;
    // False when the line holds a byte (or a sequence cut off at its end)
    // that the code page does not allow.
    bool Decode(std::string_view line, std::string& utf8);

private:
    bool utf8_;
    void* cd_ = reinterpret_cast<void*>(-1);  // iconv_t
};
// UTF-8 text in the code page; a character it cannot hold becomes "?".
std::string Utf8ToLngBytes(std::string_view text, const char* codePage);
// The FontCharSet named in the "General Settings" section of raw file bytes
// (its names are ASCII in every code page), the last one as the INI text
// reads it; DEFAULT_CHARSET without one.
TFontCharset FindFileCharset(std::string_view bytes);
