#pragma once
// The single-byte code pages of table text. A table names its code page in
// the header's language-driver byte; text is converted between UTF-8 and
// that page through tables built once per page from iconv (whose Windows and
// DOS pages are the published Unicode and Microsoft mappings).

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
    // Appends at most maxChars characters of the UTF-8 text, one byte each;
    // a character the page cannot hold becomes "?" (counted in *replaced
    // when given). Only bytes the page defines are written. Returns the
    // number of characters the text had beyond maxChars (0 when it fitted).
    size_t Encode(std::string_view utf8, size_t maxChars, std::string& out, size_t* replaced = nullptr) const;
    // A byte the page leaves undefined reads as U+FFFD.
    void Decode(std::string_view bytes, std::string& out) const;
    std::string Decode(std::string_view bytes) const {
        std::string out;
        Decode(bytes, out);
        return out;
    }

private:
    explicit TdvCodePage(int number);

    int number_;
    // UTF-8 of each byte 0x80..0xFF (U+FFFD for bytes the page leaves
    // undefined).
    std::string high_[128];
    // Code point to byte for the defined bytes 0x80..0xFF, sorted by code
    // point.
    std::vector<std::pair<char32_t, uint8_t>> toByte_;
};

}  // namespace dbf
