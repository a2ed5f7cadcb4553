#include "dbf/dbe_codepage.h"

#include "dbf/dbe_glbl.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace dbf {

namespace {

struct DriverPage {
    uint8_t driver;
    int codePage;
    // False for a byte this program reads but never writes: no dBase reader
    // knows it.
    bool written = true;
};

// The dBase language drivers of the pages this program writes, and the
// common ones readers meet (the first of a page is the one written).
constexpr DriverPage kDrivers[] = {
    {0x57, 1252}, {0xC8, 1250}, {0xC9, 1251}, {0xCB, 1253}, {0xCA, 1254}, {0x7D, 1255},
    {0x7E, 1256}, {0x7C, 874},  {0x02, 850},  {0x64, 852},  {0x65, 866},  {0x6A, 737},
    {0x6B, 857},  {0x01, 437},  {0x03, 1252}, {0x66, 865},
    // Earlier versions of this program wrote Baltic tables with it.
    {0xCC, 1257, false},
};

}  // namespace

uint8_t LanguageDriverOfCodePage(int codePage) {
    for (const DriverPage& d : kDrivers) {
        if (d.codePage == codePage && d.written) return d.driver;
    }
    return 0;
}

int CodePageOfLanguageDriver(uint8_t driver) {
    for (const DriverPage& d : kDrivers) {
        if (d.driver == driver) return d.codePage;
    }
    return 0;
}

const TdvCodePage& TdvCodePage::Get(int codePage) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<TdvCodePage>> pages;
    std::lock_guard<std::mutex> lock(mutex);
    auto& page = pages[codePage];
    if (!page) page.reset(new TdvCodePage(codePage));
    return *page;
}

TdvCodePage::TdvCodePage(int number) : number_(number) {
    std::string name = "CP" + std::to_string(number);
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string utf8;
        try {
            utf8 = CodePageToUtf8(std::string(1, static_cast<char>(b)), name.c_str());
        } catch (const EConvertError&) {
            if (b == 0x80) throw EDravelError("Code page " + std::to_string(number) + " is not available");
        }
        size_t pos = 0;
        const char32_t cp = utf8.empty() ? U'\uFFFD' : Utf8Next(utf8, pos);
        if (utf8.empty() || cp == U'\uFFFD' || cp == U'?' || pos != utf8.size()) {
            // A byte the page leaves undefined: strict readers refuse a table
            // that holds one, so no character is ever written as it.
            high_[b - 0x80] = "\xEF\xBF\xBD";
            continue;
        }
        high_[b - 0x80] = utf8;
        toByte_.emplace_back(cp, static_cast<uint8_t>(b));
    }
    std::sort(toByte_.begin(), toByte_.end());
}

size_t TdvCodePage::Encode(std::string_view utf8, size_t maxChars, std::string& out, size_t* replaced) const {
    size_t pos = 0, chars = 0;
    while (pos < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[pos]);
        if (chars == maxChars) {
            size_t rest = 0;
            while (pos < utf8.size()) {
                Utf8Next(utf8, pos);
                ++rest;
            }
            return rest;
        }
        ++chars;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        char32_t cp = Utf8Next(utf8, pos);
        auto it = std::lower_bound(toByte_.begin(), toByte_.end(), std::make_pair(cp, uint8_t{0}));
        if (it != toByte_.end() && it->first == cp) {
            out += static_cast<char>(it->second);
        } else {
            out += '?';
            if (replaced) ++*replaced;
        }
    }
    return 0;
}

void TdvCodePage::Decode(std::string_view bytes, std::string& out) const {
    out.reserve(out.size() + bytes.size());
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) out += ch;
        else out += high_[c - 0x80];
    }
}

}  // namespace dbf
