#pragma once
// Text is UTF-8 everywhere inside the program. Widths, cut-offs and padding
// count code points and never split a character; conversion to UTF-16 or to a
// legacy code page happens only at a file-format boundary.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Number of code points. An invalid byte counts as one code point.
size_t Utf8Length(std::string_view s);

// Byte offset of code point `index` (s.size() when index >= length).
size_t Utf8Offset(std::string_view s, size_t index);

// Up to `count` code points starting at code point `start` (0-based).
std::string Utf8Copy(std::string_view s, size_t start, size_t count = std::string::npos);

// The first `count` code points.
std::string Utf8Left(std::string_view s, size_t count);

// The longest start of the text of at most `bytes` bytes that ends between
// two characters (a file name cut to the file system's limit).
std::string_view Utf8LeftBytes(std::string_view s, size_t bytes);

// A text as a message quotes it: at most `count` code points, a longer one
// cut and marked with "…".
std::string Utf8Excerpt(std::string_view s, size_t count);

// Pads with `fill` on the right (PadRight) or left (PadLeft) to `width` code
// points; a longer text is returned unchanged.
std::string Utf8PadRight(std::string_view s, size_t width, char fill = ' ');
std::string Utf8PadLeft(std::string_view s, size_t width, char fill = ' ');

bool IsValidUtf8(std::string_view s);

// Decodes one code point at `pos` and advances `pos`. Invalid or truncated
// sequences give U+FFFD and advance by one byte.
char32_t Utf8Next(std::string_view s, size_t& pos);
void Utf8Append(std::string& out, char32_t cp);

// UTF-16 (native order in memory). Invalid UTF-8 bytes become U+FFFD; lone
// surrogates in UTF-16 input become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// Little-endian byte forms, as the binary file formats store them.
std::string Utf8ToUtf16LE(std::string_view s);
std::string Utf16LEToUtf8(std::string_view bytes);

// Conversion to and from a code page named as iconv knows it ("CP1252",
// "CP437", "UTF-16LE"...). Characters the target cannot hold become `?`.
// Throws EConvertError for a code page iconv does not know.
std::string Utf8ToCodePage(std::string_view s, const char* codePage);
std::string CodePageToUtf8(std::string_view bytes, const char* codePage);

// Case mapping and comparison of UTF-8 text over the full Unicode simple case
// mapping of the C library (towupper/towlower under a UTF-8 locale object,
// independent of the process locale).
std::string Utf8UpperCase(std::string_view s);
std::string Utf8LowerCase(std::string_view s);
// <0, 0, >0 comparing case-insensitively (by lower-cased code points).
int Utf8CompareText(std::string_view a, std::string_view b);
bool Utf8SameText(std::string_view a, std::string_view b);
