#include "xls/XLSUtils.h"

#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

namespace xls {

// ---------------------------------------------------------------- string forms

std::string AnsiToWideBytes(std::string_view text) { return Utf8ToUtf16LE(text); }

bool HighBytesZero(std::string_view bytes) {
    size_t units = bytes.size() >= 2 ? (bytes.size() - 2) / 2 : 0;
    for (size_t i = 0; i < units; ++i)
        if (bytes[2 * i + 1] != 0) return false;
    return true;
}

std::string EncodeBiffString(std::string_view text) {
    std::u16string wide = Utf8ToUtf16(text);
    bool compressed = true;
    for (char16_t c : wide)
        if (c > 0xFF) {
            compressed = false;
            break;
        }
    std::string out;
    if (compressed) {
        out.reserve(wide.size() + 1);
        out += '\0';
        for (char16_t c : wide) out += char(c);
    } else {
        out.reserve(2 * wide.size() + 1);
        out += '\x01';
        out += WideToBytes(wide);
    }
    return out;
}

std::string WideToBytes(std::u16string_view text) {
    std::string out(2 * text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = char(text[i] & 0xFF);
        out[2 * i + 1] = char(text[i] >> 8);
    }
    return out;
}

std::u16string BytesToWide(std::string_view bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return out;
}

void MarkedBytesToWide(std::string_view bytes, std::u16string& result) {
    if (!bytes.empty() && bytes[0] == '\x01') result = BytesToWide(bytes.substr(1));
}

std::string AnsiToUtf16Bytes(std::string_view text) { return Utf8ToUtf16LE(text); }

std::string Utf16BytesToAnsi(std::string_view bytes) {
    if (bytes.empty()) return {};
    return Utf16ToUtf8(BytesToWide(bytes));
}

// ---------------------------------------------------------------- tagged values

namespace {

std::string Marker(std::string_view tag) {
    std::string m = "\xFF";
    m += tag;
    m += '\xFF';
    return m;
}

}  // namespace

std::string SetTaggedValue(std::string_view source, std::string_view tag, std::string_view value) {
    std::string section;
    if (!value.empty()) {
        section = Marker(tag);
        section += value;
        section += '\xFF';
    }
    std::string marker = Marker(tag);
    size_t at = source.find(marker);
    if (at == std::string_view::npos) return std::string(source) + section;
    size_t close = source.find('\xFF', at + marker.size());
    if (close == std::string_view::npos) return {};
    return std::string(source.substr(0, at)) + section + std::string(source.substr(close + 1));
}

std::string GetTaggedValue(std::string_view source, std::string_view tag) {
    std::string marker = Marker(tag);
    size_t at = source.find(marker);
    if (at == std::string_view::npos) return {};
    size_t start = at + marker.size();
    size_t close = source.find('\xFF', start);
    if (close == std::string_view::npos) return {};
    return std::string(source.substr(start, close - start));
}

// ---------------------------------------------------------------- references

bool TryParseFloat(std::string_view text, double& value) {
    return TryStrToFloat(text, value, TFormatSettings::Invariant());
}

bool TryParseInt(std::string_view text, int& value) { return TryStrToInt(text, value); }

bool ColumnLettersToIndex(std::string_view letters, int& index) {
    if (letters.empty()) return false;
    int64_t sum = 0, weight = 1;
    for (size_t i = letters.size(); i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(letters[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        if (c < 'A') return false;
        sum += int64_t(c - 'A' + 1) * weight;
        // Anything past three letters is out of range already; stop before overflow.
        if (sum > 256 || weight > 256 * 26) return false;
        weight *= 26;
    }
    index = int(sum - 1);
    return index <= 255;
}

std::string ColumnIndexToLetters(uint8_t index) {
    std::string out;
    if (index > 25) out += char(index / 26 + 64);
    out += char(index % 26 + 65);
    return out;
}

bool ParseCellRef(std::string_view text, uint16_t& row, uint8_t& col, uint8_t& flags) {
    flags = 0;
    size_t pos = 0;
    if (pos < text.size() && text[pos] == '$') {
        flags |= 1;
        ++pos;
    }
    size_t lettersStart = pos;
    while (pos < text.size() && ((text[pos] >= 'A' && text[pos] <= 'Z') || (text[pos] >= 'a' && text[pos] <= 'z')))
        ++pos;
    std::string_view letters = text.substr(lettersStart, pos - lettersStart);
    if (pos < text.size() && text[pos] == '$') {
        flags |= 2;
        ++pos;
    }
    // Plain decimal digits only: a row number is never signed, spaced or hex.
    std::string_view digits = text.substr(pos);
    if (digits.empty() || digits.size() > 5) return false;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65536) return false;
    int column = 0;
    if (!ColumnLettersToIndex(letters, column)) return false;
    row = uint16_t(number - 1);
    col = uint8_t(column);
    return true;
}

bool ParseAreaRef(std::string_view text, TRangeRect3D& area) {
    size_t colon = text.find(':');
    std::string_view first = text.substr(0, colon);
    std::string_view second = colon == std::string_view::npos ? first : text.substr(colon + 1);
    uint16_t r1, r2;
    uint8_t c1, c2, f1, f2;
    if (!ParseCellRef(first, r1, c1, f1) || !ParseCellRef(second, r2, c2, f2)) return false;
    area.FirstRow = r1;
    area.LastRow = r2;
    area.FirstCol = c1;
    area.LastCol = c2;
    area.Flags = uint8_t(f1 | f2 << 2);
    return true;
}

namespace {

bool SplitSheet(std::string_view text, std::string& sheet, std::string_view& rest) {
    size_t bang = text.find('!');
    if (bang == std::string_view::npos) return false;
    std::string_view name = text.substr(0, bang);
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
    if (name.empty()) return false;
    sheet = std::string(name);
    rest = text.substr(bang + 1);
    return true;
}

}  // namespace

bool ParseSheetAreaRef(std::string_view text, TRangeRect3D& rect) {
    std::string sheet;
    std::string_view rest;
    TRangeRect3D area;
    if (!SplitSheet(text, sheet, rest) || !ParseAreaRef(rest, area)) return false;
    area.Sheet = std::move(sheet);
    rect = std::move(area);
    return true;
}

bool ParseSheetCellRef(std::string_view text, TCellCoord3D& coord) {
    std::string sheet;
    std::string_view rest;
    uint16_t row;
    uint8_t col, flags;
    if (!SplitSheet(text, sheet, rest) || !ParseCellRef(rest, row, col, flags)) return false;
    coord.Sheet = std::move(sheet);
    coord.Row = row;
    coord.Col = col;
    return true;
}

// ---------------------------------------------------------------- format classes

std::string FormatClassOfBuiltinId(uint16_t id) {
    if (id == 0) return "general";
    if ((id >= 1 && id <= 13) || (id >= 37 && id <= 44) || id == 48) return "double";
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return "date";
    return {};
}

std::string FormatClassOfText(std::string_view text) {
    if (text == "General") return "general";
    if (text == "@") return "text";
    if (text == "mm:ss.0" || text.find_first_of("#0") == std::string_view::npos) return "date";
    if (text.find_first_of(",.") != std::string_view::npos) return "double";
    return "Integer";
}

}  // namespace xls
