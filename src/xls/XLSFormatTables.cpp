#include "xls/XLSFormatTables.h"

#include "xls/XLSBase.h"

#include <algorithm>

namespace xls {

namespace {

uint8_t ByteAt(std::string_view s, size_t at) { return at < s.size() ? uint8_t(s[at]) : 0; }
uint16_t WordAt(std::string_view s, size_t at) { return uint16_t(ByteAt(s, at) | ByteAt(s, at + 1) << 8); }
uint32_t DWordAt(std::string_view s, size_t at) { return uint32_t(WordAt(s, at)) | uint32_t(WordAt(s, at + 2)) << 16; }

void PutWord(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}
void PutDWord(std::string& s, size_t at, uint32_t v) {
    PutWord(s, at, uint16_t(v));
    PutWord(s, at + 2, uint16_t(v >> 16));
}

constexpr uint8_t kUnderlineBytes[5] = {0x00, 0x01, 0x02, 0x21, 0x22};

}  // namespace

// ---------------------------------------------------------------- records

std::string TFontRecord::Key() const {
    std::string key(kKeySize, '\0');
    key[0] = char(Bold);
    key[1] = char(Italic);
    key[2] = char(Underline);
    key[3] = char(StrikeOut);
    key[4] = char(UnderlineKind);
    key[5] = char(Script);
    key[6] = char(Color);
    PutWord(key, 7, Size);
    for (size_t i = 0; i < kFontNameUnits; ++i) PutWord(key, 9 + 2 * i, uint16_t(Name[i]));
    return key;
}

TFontRecord TFontRecord::FromKey(std::string_view key) {
    TFontRecord r;
    r.Bold = ByteAt(key, 0);
    r.Italic = ByteAt(key, 1);
    r.Underline = ByteAt(key, 2);
    r.StrikeOut = ByteAt(key, 3);
    r.UnderlineKind = ByteAt(key, 4);
    r.Script = ByteAt(key, 5);
    r.Color = ByteAt(key, 6);
    r.Size = WordAt(key, 7);
    for (size_t i = 0; i < kFontNameUnits; ++i) r.Name[i] = char16_t(WordAt(key, 9 + 2 * i));
    return r;
}

std::string TXFRecord::Key() const {
    std::string key(kKeySize, '\0');
    PutWord(key, 0, FontIndex);
    PutWord(key, 2, NumberFormat);
    key[4] = char(HAlign);
    key[5] = char(VAlign);
    key[6] = char(Rotation);
    key[7] = char(Wrap);
    key[8] = char(FillPattern);
    key[9] = char(PatternColor);
    key[10] = char(FillColor);
    key[11] = char(Merged);
    key[12] = char(Indent);
    for (size_t i = 0; i < 4; ++i) {
        key[13 + i] = char(BorderColor[i]);
        key[17 + i] = char(BorderStyle[i]);
    }
    key[21] = char(Style);
    return key;
}

TXFRecord TXFRecord::FromKey(std::string_view key) {
    TXFRecord r;
    r.FontIndex = WordAt(key, 0);
    r.NumberFormat = WordAt(key, 2);
    r.HAlign = ByteAt(key, 4);
    r.VAlign = ByteAt(key, 5);
    r.Rotation = ByteAt(key, 6);
    r.Wrap = ByteAt(key, 7);
    r.FillPattern = ByteAt(key, 8);
    r.PatternColor = ByteAt(key, 9);
    r.FillColor = ByteAt(key, 10);
    r.Merged = ByteAt(key, 11);
    r.Indent = ByteAt(key, 12);
    for (size_t i = 0; i < 4; ++i) {
        r.BorderColor[i] = ByteAt(key, 13 + i);
        r.BorderStyle[i] = ByteAt(key, 17 + i);
    }
    r.Style = ByteAt(key, 21);
    return r;
}

// ---------------------------------------------------------------- tables

TVirtualDataTable::TVirtualDataTable() : list_(1024, hkCrc32) {}

int TVirtualDataTable::FindOrAdd(std::string_view key) {
    int index = list_.IndexOf(key);
    return index >= 0 ? index : list_.Add(std::string(key));
}

int TVirtualDataTable::Replace(std::string_view, std::string_view newKey) { return FindOrAdd(newKey); }

// ---------------------------------------------------------------- FONT

std::u16string GetFontName(const TFontRecord& record) {
    auto end = std::find(record.Name.begin(), record.Name.end(), u'\0');
    return std::u16string(record.Name.begin(), end);
}

void SetFontNameOfRecord(TFontRecord& record, std::u16string_view name) {
    record.Name.fill(u'\0');
    std::copy_n(name.begin(), std::min(name.size(), kFontNameUnits), record.Name.begin());
}

std::string FontRecordToBiff(const TFontRecord& record) {
    std::u16string name = GetFontName(record);
    std::string body(16 + 2 * name.size(), '\0');
    PutWord(body, 0, uint16_t(record.Size * 20));
    PutWord(body, 2, uint16_t((record.Italic ? 0x0002 : 0) | (record.StrikeOut ? 0x0008 : 0)));
    PutWord(body, 4, PaletteIndexToBiff(record.Color));
    PutWord(body, 6, record.Bold ? 700 : 400);
    PutWord(body, 8, record.Script);
    uint8_t kind = record.UnderlineKind;
    if (kind > 4) kind = 1;
    if (record.Underline && kind == 0) kind = 1;
    body[10] = char(kUnderlineBytes[kind]);
    body[11] = 0;   // family
    body[12] = 1;   // character set
    body[13] = 0;
    body[14] = char(name.size());
    body[15] = 1;   // UTF-16
    for (size_t i = 0; i < name.size(); ++i) PutWord(body, 16 + 2 * i, uint16_t(name[i]));
    return body;
}

void FontRecordFromBiff(std::string_view body, TFontRecord& record) {
    record = TFontRecord();
    record.Size = uint16_t(WordAt(body, 0) / 20);
    uint16_t options = WordAt(body, 2);
    record.Italic = (options & 0x0002) ? 1 : 0;
    record.StrikeOut = (options & 0x0008) ? 1 : 0;
    record.Color = PaletteIndexFromBiff(WordAt(body, 4));
    record.Bold = WordAt(body, 6) == 700 ? 1 : 0;
    record.Script = uint8_t(WordAt(body, 8) & 0xFF);
    uint8_t underline = ByteAt(body, 10);
    record.Underline = underline != 0 ? 1 : 0;
    // Other underline bytes read as a single underline.
    record.UnderlineKind = underline == 0 ? 0 : 1;
    for (uint8_t k = 0; k < 5; ++k)
        if (kUnderlineBytes[k] == underline) record.UnderlineKind = k;
    record.Name.fill(u'\0');
    size_t length = std::min<size_t>(ByteAt(body, 14), kFontNameUnits);
    bool wide = ByteAt(body, 15) & 1;
    for (size_t i = 0; i < length; ++i) {
        size_t at = wide ? 16 + 2 * i : 16 + i;
        if (at + (wide ? 2 : 1) > body.size()) break;
        record.Name[i] = wide ? char16_t(WordAt(body, at)) : char16_t(ByteAt(body, at));
    }
}

// ---------------------------------------------------------------- XF

std::string XFRecordToBiff(const TXFRecord& r) {
    std::string body(20, '\0');
    PutWord(body, 0, r.FontIndex);
    PutWord(body, 2, r.NumberFormat);
    PutWord(body, 4, r.Style ? 0xFFF5 : 0x0001);
    PutWord(body, 6, uint16_t((r.HAlign & 0x07) | (r.Wrap ? 0x08 : 0) | (r.VAlign & 0x07) << 4 | r.Rotation << 8));
    PutWord(body, 8, uint16_t((r.Indent & 0x0F) | (r.Merged ? 0x20 : 0) | 0x0400));
    uint16_t styles = 0;
    for (int side = 0; side < 4; ++side) styles |= uint16_t((r.BorderStyle[side] & 0x7F) << (4 * side));
    PutWord(body, 10, styles);
    // A side's colour is written only when the side has a line.
    auto sideColor = [&r](int side) -> uint32_t {
        return r.BorderStyle[side] ? PaletteIndexToBiff(r.BorderColor[side]) & 0x7F : 0;
    };
    PutWord(body, 12, uint16_t(sideColor(bdLeft) | sideColor(bdRight) << 7));
    PutDWord(body, 14, sideColor(bdTop) | sideColor(bdBottom) << 7 | uint32_t(r.FillPattern & 0x3F) << 26);
    uint8_t fore = r.FillPattern == 1 ? r.FillColor : r.PatternColor;
    uint8_t back = r.FillPattern == 1 ? r.PatternColor : r.FillColor;
    PutWord(body, 18, uint16_t((PaletteIndexToBiff(fore) & 0x7F) | (PaletteIndexToBiff(back) & 0x7F) << 7));
    return body;
}

void XFRecordFromBiff(std::string_view body, TXFRecord& r) {
    r.FontIndex = WordAt(body, 0);
    r.NumberFormat = WordAt(body, 2);
    r.Style = (WordAt(body, 4) & 0x0004) ? 1 : 0;
    uint16_t align = WordAt(body, 6);
    r.HAlign = uint8_t(align & 0x07);
    r.Wrap = (align & 0x08) ? 1 : 0;
    r.VAlign = uint8_t((align >> 4) & 0x07);
    r.Rotation = uint8_t(align >> 8);
    r.Indent = uint8_t(WordAt(body, 8) & 0x0F);
    uint16_t styles = WordAt(body, 10);
    for (int side = 0; side < 4; ++side) r.BorderStyle[side] = uint8_t((styles >> (4 * side)) & 0x0F);
    uint16_t leftRight = WordAt(body, 12);
    uint32_t topBottom = DWordAt(body, 14);
    r.BorderColor[bdLeft] = PaletteIndexFromBiff(leftRight & 0x7F);
    r.BorderColor[bdRight] = PaletteIndexFromBiff((leftRight >> 7) & 0x7F);
    r.BorderColor[bdTop] = PaletteIndexFromBiff(topBottom & 0x7F);
    r.BorderColor[bdBottom] = PaletteIndexFromBiff((topBottom >> 7) & 0x7F);
    r.FillPattern = uint8_t(topBottom >> 26);
    uint16_t colors = WordAt(body, 18);
    uint8_t fore = PaletteIndexFromBiff(colors & 0x7F);
    uint8_t back = PaletteIndexFromBiff((colors >> 7) & 0x7F);
    r.FillColor = r.FillPattern == 1 ? fore : back;
    r.PatternColor = r.FillPattern == 1 ? back : fore;
}

bool IsPlainCellFormat(const TXFRecord& r) {
    return r.NumberFormat == 0 && r.Wrap == 0 && r.FillPattern == 0 && r.Merged == 0 && r.Indent == 0 &&
           r.BorderStyle == std::array<uint8_t, 4>{0, 0, 0, 0};
}

// ---------------------------------------------------------------- number formats

TFormatStrings::TFormatStrings() {
    static const TNumberFormat kBuiltIn[] = {
        {0, "General"},
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {5, "($#,##0_);($#,##0)"},
        {6, "($#,##0_);[Red]($#,##0)"},
        {7, "($#,##0.00_);($#,##0.00)"},
        {8, "($#,##0.00_);[Red]($#,##0.00)"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {12, "# ?/?"},
        {13, "# ?\?/??"},
        {14, "mm/dd/yy"},
        {15, "dd-mmm-yy"},
        {16, "dd-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},
        {21, "h:mm:ss"},
        {22, "mm/dd/yy h:mm"},
        {42, "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
        {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
        {44, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)"},
        {43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)"},
        {4, "#,##0.00"},
        {37, "(#,##0_);(#,##0)"},
        {38, "(#,##0_);[Red](#,##0)"},
        {39, "(#,##0.00_);(#,##0.00)"},
        {40, "(#,##0.00_);[Red](#,##0.00)"},
        {45, "mm:ss"},
        {46, "[h]:mm:ss"},
        {47, "mm:ss.0"},
        {48, "##0.0E+0"},
        {49, "@"},
    };
    items_.assign(std::begin(kBuiltIn), std::end(kBuiltIn));
    highestId_ = 49;
}

TNumberFormat TFormatStrings::GetItem(int index) const {
    if (index < 0 || size_t(index) >= items_.size())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[size_t(index)];
}

int TFormatStrings::Add(std::string text) {
    uint16_t id = std::max<uint16_t>(uint16_t(highestId_ + 1), 164);
    highestId_ = id;
    items_.push_back({id, std::move(text)});
    return int(items_.size() - 1);
}

int TFormatStrings::SetFormat(std::string text, uint16_t id) {
    int index = IndexOfId(id);
    if (index >= 0) {
        items_[size_t(index)].Text = std::move(text);
        return index;
    }
    items_.push_back({id, std::move(text)});
    highestId_ = std::max(highestId_, id);
    return int(items_.size() - 1);
}

int TFormatStrings::IndexOfId(uint16_t id) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Id == id) return int(i);
    return -1;
}

}  // namespace xls
