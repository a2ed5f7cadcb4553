#include "dbf/dbe_codepage.h"

#include "dbf/dbe_glbl.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"

#include <iconv.h>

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
    {0x6B, 857},  {0x01, 437},  {0x03, 1252}, {0x66, 865},  {0x13, 932},  {0x4D, 936},
    {0x4E, 949},  {0x4F, 950},
    // Earlier versions of this program wrote Baltic tables with it.
    {0xCC, 1257, false},
    // Visual FoxPro's bytes of the double-byte pages.
    {0x7B, 932, false}, {0x7A, 936, false}, {0x79, 949, false}, {0x78, 950, false},
};

bool IsDoubleBytePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// Bytes of a double-byte page that iconv maps as Windows does but that the
// tables' readers (python's codecs, so dbfread and python3-dbf) read as
// other characters or refuse: they are read but never written. The single
// byte 0x80 (Windows' euro sign in 936, U+0080 in iconv's 950) is undefined
// there; 950's pairs C6A1..C8FE, private-use characters in Windows' page,
// are ETEN's kana and Cyrillic there.
bool ReadersDisagree(int codePage, uint16_t code) {
    if (code == 0x80) return true;
    return codePage == 950 && code >= 0xC6A1 && code <= 0xC8FE;
}

// A strict conversion through one iconv handle: all of the input or nothing,
// where the platform's conversion writes "?" for what it cannot convert.
class TStrictIconv {
public:
    TStrictIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~TStrictIconv() {
        if (Ok()) iconv_close(cd_);
    }
    TStrictIconv(const TStrictIconv&) = delete;
    TStrictIconv& operator=(const TStrictIconv&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // False when a part of the input has no form in the target or is cut.
    bool Convert(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buf[32];
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
        out.assign(buf, static_cast<size_t>(outPtr - buf));
        return true;
    }

private:
    iconv_t cd_;
};

// The one character a UTF-8 text holds, or 0 for none, several or U+FFFD.
char32_t OnlyCharacter(std::string_view utf8) {
    if (utf8.empty()) return 0;
    size_t pos = 0;
    const char32_t cp = Utf8Next(utf8, pos);
    return pos == utf8.size() && cp != U'\uFFFD' ? cp : 0;
}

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
    if (IsDoubleBytePage(number)) {
        BuildDoubleByte(name);
        return;
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string utf8;
        try {
            utf8 = CodePageToUtf8(std::string(1, static_cast<char>(b)), name.c_str());
        } catch (const EConvertError&) {
            if (b == 0x80) throw EDravelError("Code page " + std::to_string(number) + " is not available");
        }
        const char32_t cp = OnlyCharacter(utf8);
        if (cp == 0 || cp == U'?') {
            // A byte the page leaves undefined: strict readers refuse a table
            // that holds one, so no character is ever written as it.
            high_[b - 0x80] = "\xEF\xBF\xBD";
            continue;
        }
        high_[b - 0x80] = utf8;
        toBytes_.emplace_back(cp, static_cast<uint16_t>(b));
    }
    std::sort(toBytes_.begin(), toBytes_.end());
}

void TdvCodePage::BuildDoubleByte(const std::string& name) {
    TStrictIconv decode("UTF-8", name.c_str());
    TStrictIconv encode(name.c_str(), "UTF-8");
    if (!decode.Ok() || !encode.Ok()) throw EDravelError("Code page " + std::to_string(number_) + " is not available");
    pairs_.assign(128 * 256, 0);
    // Every character the page's bytes read as, with those bytes.
    std::vector<std::pair<char32_t, uint16_t>> read;
    std::string utf8;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char bytes[1] = {static_cast<char>(b)};
        const char32_t cp = decode.Convert(std::string_view(bytes, 1), utf8) ? OnlyCharacter(utf8) : 0;
        high_[b - 0x80] = "\xEF\xBF\xBD";
        if (cp != 0) {
            high_[b - 0x80].clear();
            Utf8Append(high_[b - 0x80], cp);
            read.emplace_back(cp, static_cast<uint16_t>(b));
            continue;
        }
        for (int t = 0x40; t <= 0xFE; ++t) {
            const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
            const char32_t c = decode.Convert(std::string_view(pair, 2), utf8) ? OnlyCharacter(utf8) : 0;
            if (c == 0) continue;
            lead_[b - 0x80] = true;
            pairs_[static_cast<size_t>((b - 0x80) * 256 + t)] = c;
            read.emplace_back(c, static_cast<uint16_t>(b * 256 + t));
        }
    }
    // A character is written as the bytes iconv gives it (Windows' choice
    // where several read as it) when those read back as it.
    std::sort(read.begin(), read.end());
    std::string bytes;
    for (auto first = read.begin(); first != read.end();) {
        const char32_t cp = first->first;
        const auto last = std::find_if(first, read.end(), [cp](const auto& r) { return r.first != cp; });
        utf8.clear();
        Utf8Append(utf8, cp);
        if (encode.Convert(utf8, bytes) && (bytes.size() == 1 || bytes.size() == 2)) {
            const uint16_t code = bytes.size() == 1 ? static_cast<uint8_t>(bytes[0])
                                                    : static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) * 256 +
                                                                            static_cast<uint8_t>(bytes[1]));
            const bool readsBack = std::any_of(first, last, [code](const auto& r) { return r.second == code; });
            if (readsBack && !ReadersDisagree(number_, code)) toBytes_.emplace_back(cp, code);
        }
        first = last;
    }
}

size_t TdvCodePage::Encode(std::string_view utf8, size_t maxBytes, std::string& out, size_t* replaced) const {
    size_t pos = 0, used = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        const unsigned char c = static_cast<unsigned char>(utf8[pos]);
        uint16_t code = c;
        bool unheld = false;
        if (c < 0x80) {
            ++pos;
        } else {
            const char32_t cp = Utf8Next(utf8, pos);
            auto it = std::lower_bound(toBytes_.begin(), toBytes_.end(), std::make_pair(cp, uint16_t{0}));
            if (it != toBytes_.end() && it->first == cp) {
                code = it->second;
            } else {
                code = '?';
                unheld = true;
            }
        }
        const size_t size = code > 0xFF ? 2 : 1;
        if (maxBytes - used < size) {
            size_t rest = 0;
            for (pos = start; pos < utf8.size(); ++rest) Utf8Next(utf8, pos);
            return rest;
        }
        if (size == 2) out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
        used += size;
        if (unheld && replaced) ++*replaced;
    }
    return 0;
}

void TdvCodePage::Decode(std::string_view bytes, std::string& out) const {
    out.reserve(out.size() + bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (!lead_[c - 0x80]) {
            out += high_[c - 0x80];
        } else {
            // An undefined pair reads as U+FFFD for its lead byte alone: the
            // byte after it may be a character of its own.
            const char32_t cp = i + 1 < bytes.size()
                                    ? pairs_[static_cast<size_t>((c - 0x80) * 256 + static_cast<unsigned char>(bytes[i + 1]))]
                                    : 0;
            Utf8Append(out, cp != 0 ? cp : U'\uFFFD');
            if (cp != 0) ++i;
        }
    }
}

}  // namespace dbf
