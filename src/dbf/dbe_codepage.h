#pragma once
// The code pages of table text: the single-byte Windows and DOS pages, and
// the double-byte pages of Japanese (932), Simplified Chinese (936), Korean
// (949) and Traditional Chinese (950), where a lead byte and the byte after
// it make one character. A table names its code page in the header's
// language-driver byte; text is converted between UTF-8 and that page
// through tables built once per page from iconv (whose Windows and DOS pages
// are the published Unicode and Microsoft mappings).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbf {

// The language-driver byte of a Windows or DOS code page; 0 when no byte
// that dBase readers know names it (a table must not be written in such a
// page: its readers would take its text for ASCII).
uint8_t LanguageDriverOfCodePage(int codePage);
// The code page a language-driver byte names; 0 for none or unknown.
int CodePageOfLanguageDriver(uint8_t driver);

class TdvCodePage {
public:
    // The shared table of a code page (EDravelError when iconv does not
    // know it). Tables live as long as the process.
    static const TdvCodePage& Get(int codePage);

    int Number() const { return number_; }
    // The most bytes one character takes: 2 in a double-byte page, else 1.
    size_t MaxCharBytes() const { return pairs_.empty() ? 1 : 2; }
    // Appends the UTF-8 text in the page's bytes, at most maxBytes of them
    // and cut only between two characters; a character the page cannot
    // hold becomes "?" (counted in *replaced when given). Only bytes the
    // page defines are written. Returns the number of characters left out
    // (0 when the text fitted).
    size_t Encode(std::string_view utf8, size_t maxBytes, std::string& out, size_t* replaced = nullptr) const;
    // A byte the page leaves undefined, or a lead byte without a defined
    // character after it, reads as U+FFFD.
    void Decode(std::string_view bytes, std::string& out) const;
    std::string Decode(std::string_view bytes) const {
        std::string out;
        Decode(bytes, out);
        return out;
    }

private:
    explicit TdvCodePage(int number);
    void BuildDoubleByte(const std::string& name);

    int number_;
    // UTF-8 of each byte 0x80..0xFF (U+FFFD for bytes the page leaves
    // undefined and for lead bytes).
    std::string high_[128];
    // Double-byte pages: whether each byte 0x80..0xFF leads a pair, and the
    // character of each pair by (lead - 0x80) * 256 + trail, 0 where the
    // page defines none. Empty for a single-byte page.
    bool lead_[128] = {};
    std::vector<char32_t> pairs_;
    // Code point to its bytes, sorted by code point: one byte (0x80..0xFF)
    // or a pair (lead * 256 + trail).
    std::vector<std::pair<char32_t, uint16_t>> toBytes_;
};

}  // namespace dbf
