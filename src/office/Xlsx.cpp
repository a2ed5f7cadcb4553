/*
 * Writes the exported rows as an Excel 2007 package with one worksheet. TNorvex4Xlsx decides what
 * each cell holds and which format it gets, and TXlsxFileMaker turns that into parts and packs
 * them. The maker's calls have a fixed order: folders, static parts (which also build the style
 * list), OpenSheet, the cells row by row, the column widths, CloseSheet, PackToFile. Cells go to a
 * part for the rows and their texts to a part for the strings, so neither is collected in memory.
 * TXlsxStyleList numbers the cell formats, and its part is written only at the close because an
 * event may add formats while rows run.
 */
#include "office/Xlsx.h"

#include "engine/WriterSettingsExcel.h"
#include "office/NorvexFormats.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

// ---- Texts ----

std::string ColumnLetters(int column)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The column is 1-based, and the arithmetic works on the 0-based number.
    const int a = column - 1;
    // Each first letter covers 676 columns, but the one- and two-letter names before them take
    // 702, so dividing by 702 alone would fall behind; the added 26 per block makes up for it.
    // Column 1379 has a = 1378, and (26 + 1378) / 702 = 2 gives B, so the name is BAA. For column
    // 16384 the three numbers are 24, 6 and 4, which is XFD.
    const int first = ((a / 702) * 26 + a) / 702;
    const int second = a / 26 - first * 26;
    const int third = a % 26 + 1;
    std::string out;
    if (first > 0) out += kLetters[first - 1];
    if (second > 0) out += kLetters[second - 1];
    out += kLetters[third - 1];
    return out;
}

namespace {

constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void AppendEscapeForm(std::string& out, unsigned code)
{
    // Four upper-case digits, highest first: code 0x0B becomes _x000B_. Only the low 16 bits are
    // used, enough for the control characters and the two noncharacters that AppendXlsxText
    // passes.
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
    out += '_';
}

// Text as SpreadsheetML stores it. In cell text: markup characters as
// entities, a carriage return as a character reference (a reader would make
// it a line feed), characters XML 1.0 forbids in their _xHHHH_ form, and a
// text that already looks like that form protected by _x005F_, so that a
// reader that decodes the form gets the text back. In an attribute, where
// the form means nothing: line breaks and tabs as references, forbidden
// characters left out. Bytes that are not UTF-8 become U+FFFD.
void AppendXlsxText(std::string& out, std::string_view text, bool attribute)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // In UTF-8 a byte below 0x80 is a whole character, so only the other bytes need decoding.
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '_':
                // The length test makes sure all seven characters exist before they are looked at.
                // Only the first underscore is replaced and the rest is copied by the next rounds:
                // _x0041_ is stored as _x005F_x0041_, which decodes to the text itself and not to
                // the letter A.
                if (!attribute && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
                    IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_')
                    out += "_x005F_";
                else
                    out += '_';
                break;
            default:
                // Only control characters below 0x20 other than tab and line ends reach the second
                // branch: code 1 becomes _x0001_ in a cell and vanishes from an attribute.
                if (c >= 0x20)
                    out += static_cast<char>(c);
                else if (!attribute)
                    AppendEscapeForm(out, c);
            }
            ++i;
            continue;
        }
        const size_t start = i;
        const char32_t cp = Utf8Next(text, i);
        // These two decode without error, but XML 1.0 does not allow them.
        if (cp == 0xFFFE || cp == 0xFFFF) {
            if (!attribute) AppendEscapeForm(out, cp);
        } else if (cp == 0xFFFD) {
            // Written out instead of copied, because the source bytes may be the malformed ones
            // this character stands for.
            out += "\xEF\xBF\xBD";
        } else {
            // Utf8Next has moved i behind the character, so this copies its bytes unchanged.
            out.append(text.substr(start, i - start));
        }
    }
}

std::string AttributeText(std::string_view text)
{
    std::string out;
    AppendXlsxText(out, text, true);
    return out;
}

template <typename T>
void AppendInt(std::string& out, T value)
{
    // The longest 64-bit number, sign included, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no check.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

std::string IntText(int64_t value)
{
    std::string out;
    AppendInt(out, value);
    return out;
}

void Header(TNvXMLWriter& w)
{
    w.WriteHeader("1.0", "UTF-8", "yes");
}

std::string ArgbOf(TColor color)
{
    // The leading FF is the alpha byte of an ARGB colour, fully opaque.
    return "FF" + ColorToHex(color);
}

std::string FontKey(const TFont& f)
{
    // Fonts with the same key share one entry in styles.xml, so the key must hold every font
    // property WriteStyles puts out. A property added there but not here would let two different
    // fonts collapse into the first one.
    std::string key = f.Name();
    key += '|';
    AppendInt(key, f.Size());
    key += '|';
    AppendInt(key, f.Charset());
    key += '|';
    key += ColorToHex(f.Color());
    if (f.Style().Contains(fsBold)) key += "|b";
    if (f.Style().Contains(fsItalic)) key += "|i";
    if (f.Style().Contains(fsUnderline)) key += "|u";
    return key;
}

std::string_view HorizontalName(TMSCellAlignment a)
{
    return a == caJustify ? std::string_view("justify") : HorizontalAlignName(a);
}

bool HasAlignment(const TXlsxCellStyle& s)
{
    // Left, bottom and unwrapped are what a reader assumes, so such a format gets no alignment
    // element.
    return s.Alignment != caLeft || s.VerticalAligment != cvaBottom || s.WrapText;
}

}  // namespace

std::string TXlsxBorder::Key() const
{
    return std::to_string(static_cast<int>(Style)) + "|" + ColorToHex(Color);
}

// ---- Cell styles ----

TXlsxCellStyle::TXlsxCellStyle()
{
    ResetToDefaults();
}

void TXlsxCellStyle::ResetToDefaults()
{
    Font.SetName("Calibri");
    Font.SetSize(11);
    Font.SetStyle({});
    Font.SetColor(clBlack);
    BackgroundColor = clWhite;
    UseBackground = false;
    Alignment = caLeft;
    VerticalAligment = cvaBottom;
    WrapText = false;
    UseBorder = false;
    Border = {};
    FormatCode.clear();
    // -1 means not numbered yet. The numbers are given by TXlsxStyleList::Number once the style is
    // in the list.
    XfIndex = NumFmtIndex = FontIndex = FillIndex = BorderIndex = -1;
}

void TXlsxCellStyle::Assign(const TXlsxCellStyle& other)
{
    // ColumnName is not among the copied fields, so code that needs it sets it separately, as
    // TXlsxStyleList::Add does.
    if (this == &other) return;
    Font.Assign(other.Font);
    BackgroundColor = other.BackgroundColor;
    UseBackground = other.UseBackground;
    Alignment = other.Alignment;
    VerticalAligment = other.VerticalAligment;
    WrapText = other.WrapText;
    UseBorder = other.UseBorder;
    Border = other.Border;
    FormatCode = other.FormatCode;
    XfIndex = other.XfIndex;
    NumFmtIndex = other.NumFmtIndex;
    FontIndex = other.FontIndex;
    FillIndex = other.FillIndex;
    BorderIndex = other.BorderIndex;
}

void TNorvex4XlsxOptions::Assign(const TNorvex4XlsxOptions& source)
{
    if (this == &source) return;
    HeaderStyle = source.HeaderStyle;
    CaptionRowStyle = source.CaptionRowStyle;
    DataStyle = source.DataStyle;
    FooterStyle = source.FooterStyle;
    StripStyleType = source.StripStyleType;
    StripStylesList = source.StripStylesList;
}

// ---- Style list ----

void TXlsxStyleList::Reset(const TXlsxCellStyle& header, const TXlsxCellStyle& footer,
                           const TXlsxCellStyle& caption, const TXlsxCellStyle& data)
{
    // Everything is renumbered from scratch, so indexes taken from the list before a Reset mean
    // nothing afterwards.
    items_.clear();
    fonts_.clear();
    fills_.clear();
    borders_.clear();
    numFmts_.clear();
    xfs_.clear();
    // The font count starts at 0 so that the default style, numbered first, takes font 0, the
    // entry WriteStyles writes by hand.
    fontCount_ = 0;
    // Fill 0 is "none" (and every style without a visible background), fill
    // 1 Excel's reserved gray125; border 0 has no lines.
    fills_.emplace("", 0);
    // With two reserved fills the first visible background becomes fill 2.
    fillCount_ = 2;
    borders_.emplace("", 0);
    borderCount_ = 1;
    numFmtCount_ = 0;
    xfCount_ = 0;
    // The null stands for the default style, item 0. Header, footer, caption and data follow as
    // items 1 to 4, and their cell format numbers are the same as these positions, so the order
    // must not change.
    for (const TXlsxCellStyle* s : {static_cast<const TXlsxCellStyle*>(nullptr), &header, &footer, &caption, &data}) {
        items_.emplace_back();
        if (s) items_.back() = *s;
        Number(items_.back());
    }
}

// Numbers are handed out in item order and only ever grow. WriteStyles relies on this to find the
// first item of each new font, fill, border and format.
void TXlsxStyleList::Number(TXlsxCellStyle& item)
{
    // The position comes from the address, so `item` has to be an element of items_ and not a
    // copy.
    const int position = static_cast<int>(&item - items_.data());
    // emplace leaves an existing entry alone, so a known key returns its old number and only a new
    // one moves the counter on.
    auto find = [](std::unordered_map<std::string, int>& map, const std::string& key, int& counter) {
        auto [it, added] = map.emplace(key, counter);
        if (added) ++counter;
        return it->second;
    };
    item.FontIndex = find(fonts_, FontKey(item.Font), fontCount_);
    // A background is part of the look only when it is used and not white.
    const bool fill = item.UseBackground && (item.BackgroundColor & 0xFFFFFF) != clWhite;
    item.FillIndex = find(fills_, fill ? ColorToHex(item.BackgroundColor) : std::string(), fillCount_);
    item.BorderIndex = find(borders_, item.UseBorder ? item.Border.Key() : std::string(), borderCount_);
    // Number format 0 is the built-in General.
    if (item.FormatCode.empty()) {
        item.NumFmtIndex = 0;
    } else {
        // Ids of custom number formats start at 164. Two different codes get 164 and 165, and a
        // repeat of the first gets 164 again.
        auto [it, added] = numFmts_.emplace(item.FormatCode, 164 + numFmtCount_);
        if (added) ++numFmtCount_;
        item.NumFmtIndex = it->second;
    }
    // The key joins the four part numbers and any alignment that is not the default. Calibri at
    // another size with wrapped text and nothing else set could give 0|1|0|0|w.
    std::string key;
    AppendInt(key, item.NumFmtIndex);
    key += '|';
    AppendInt(key, item.FontIndex);
    key += '|';
    AppendInt(key, item.FillIndex);
    key += '|';
    AppendInt(key, item.BorderIndex);
    // The alignments themselves, so that right and centred cells differ.
    if (item.Alignment != caLeft) key += "|h" + std::to_string(static_cast<int>(item.Alignment));
    if (item.VerticalAligment != cvaBottom) key += "|v" + std::to_string(static_cast<int>(item.VerticalAligment));
    if (item.WrapText) key += "|w";
    if (position == 0) {
        // Item 0 is Excel's fixed default format.
        item.XfIndex = 0;
        xfCount_ = 1;
    } else if (position <= 4) {
        // The four fixed formats; an equal later style takes the last of them
        // (the data style).
        item.XfIndex = position;
        // The four fixed formats keep separate numbers even when they look alike, because callers
        // refer to them by constant. If all four are equal, a later equal style gets 4.
        xfs_.insert_or_assign(key, position);
        xfCount_ = position + 1;
    } else {
        // After Reset the counter stands at 5, so the first format that matches none of the fixed
        // four becomes 5.
        item.XfIndex = find(xfs_, key, xfCount_);
    }
}

TXlsxCellStyle& TXlsxStyleList::Add(const TXlsxCellStyle& style)
{
    // Adding can move the items in memory: a reference from an earlier call ends here, and `style`
    // has to live outside the list.
    items_.push_back(style);
    items_.back().ColumnName = style.ColumnName;
    Number(items_.back());
    return items_.back();
}

int TXlsxStyleList::XfOfStyle(const TXlsxCellStyle& style)
{
    // A new format gets exactly the old count as its number, a known one something smaller. With 7
    // formats, a result of 0 to 6 is known and 7 is new, and only the new item stays to be written
    // by WriteStyles.
    const int before = xfCount_;
    const int xf = Add(style).XfIndex;
    // A known cell format: its font, fill, border and number format were all
    // known too, so dropping the item again leaves the numbering as it was.
    if (xf < before) items_.pop_back();
    return xf;
}

const TXlsxCellStyle* TXlsxStyleList::FindByXf(int xf) const
{
    // Several items may share a number, and the first is returned. They agree in everything the
    // format key covers, but the column name may be another column's.
    for (const TXlsxCellStyle& s : items_)
        if (s.XfIndex == xf) return &s;
    return nullptr;
}

void TXlsxStyleList::WriteStyles(TNvXMLWriter& w) const
{
    Header(w);
    // The schema fixes the order of the child elements, from numFmts down to colors, so the blocks
    // below cannot be swapped.
    w.OpenElementWithAttributes("styleSheet", {"xmlns"}, {kMainNs});
    if (numFmtCount_ > 0) {
        w.OpenElementWithAttributes("numFmts", {"count"}, {IntText(numFmtCount_)});
        // The pattern used for every table here: walk the items and write an entry only when its
        // number exceeds the greatest so far. Ids 164, 164, 165, 164, 166 write at the first,
        // third and fifth item. Entries land in index order and their number matches the count
        // attribute.
        int greatest = 163;
        for (const TXlsxCellStyle& s : items_) {
            if (s.NumFmtIndex <= greatest) continue;
            greatest = s.NumFmtIndex;
            w.WriteEmptyElement("numFmt", {"numFmtId", "formatCode"}, {IntText(greatest), AttributeText(s.FormatCode)});
        }
        w.CloseElement(true);
    }

    w.OpenElementWithAttributes("fonts", {"count"}, {IntText(fontCount_)});
    // Font 0 is fixed and tied to the theme. Styles that share it are skipped below because the
    // greatest number starts at 0.
    w.OpenElement("font");
    w.WriteEmptyElement("sz", {"val"}, {"11"});
    w.WriteEmptyElement("color", {"theme"}, {"1"});
    w.WriteEmptyElement("name", {"val"}, {"Calibri"});
    w.WriteEmptyElement("family", {"val"}, {"2"});
    w.WriteEmptyElement("charset", {"val"}, {"1"});
    w.WriteEmptyElement("scheme", {"val"}, {"minor"});
    w.CloseElement(true);
    int greatest = 0;
    for (size_t i = 1; i < items_.size(); ++i) {
        const TXlsxCellStyle& s = items_[i];
        if (s.FontIndex <= greatest) continue;
        greatest = s.FontIndex;
        const TFont& f = s.Font;
        w.OpenElement("font");
        if (f.Style().Contains(fsBold)) w.WriteEmptyElement("b", {}, {});
        if (f.Style().Contains(fsItalic)) w.WriteEmptyElement("i", {}, {});
        if (f.Style().Contains(fsUnderline)) w.WriteEmptyElement("u", {}, {});
        w.WriteEmptyElement("sz", {"val"}, {IntText(f.Size())});
        w.WriteEmptyElement("color", {"rgb"}, {ArgbOf(f.Color())});
        w.WriteEmptyElement("name", {"val"}, {AttributeText(f.Name())});
        w.WriteEmptyElement("charset", {"val"}, {IntText(f.Charset())});
        w.WriteEmptyElement("family", {"val"}, {"2"});
        w.CloseElement(true);
    }
    w.CloseElement(true);

    w.OpenElementWithAttributes("fills", {"count"}, {IntText(fillCount_)});
    for (std::string_view pattern : {"none", "gray125"}) {
        w.OpenElement("fill");
        w.WriteEmptyElement("patternFill", {"patternType"}, {pattern});
        w.CloseElement(true);
    }
    // Fills 0 and 1 were just written, so only numbers from 2 up are left.
    greatest = 1;
    for (size_t i = 1; i < items_.size(); ++i) {
        const TXlsxCellStyle& s = items_[i];
        if (s.FillIndex <= greatest) continue;
        greatest = s.FillIndex;
        w.OpenElement("fill");
        w.OpenElementWithAttributes("patternFill", {"patternType"}, {"solid"});
        // In a solid pattern the foreground colour is the one that shows, so the cell's background
        // goes there.
        w.WriteEmptyElement("fgColor", {"rgb"}, {ArgbOf(s.BackgroundColor)});
        w.CloseElement(true);
        w.CloseElement(true);
    }
    w.CloseElement(true);

    w.OpenElementWithAttributes("borders", {"count"}, {IntText(borderCount_)});
    w.OpenElement("border");
    // Border 0 has its five sides empty and serves every style without a border.
    for (std::string_view side : {"left", "right", "top", "bottom", "diagonal"}) w.WriteEmptyElement(side, {}, {});
    w.CloseElement(true);
    greatest = 0;
    for (size_t i = 1; i < items_.size(); ++i) {
        const TXlsxCellStyle& s = items_[i];
        if (s.BorderIndex <= greatest) continue;
        greatest = s.BorderIndex;
        w.OpenElement("border");
        for (std::string_view side : {"left", "right", "top", "bottom"}) {
            w.OpenElementWithAttributes(side, {"style"}, {XlsxBorderStyleName(s.Border.Style)});
            // Only the low 24 bits decide whether the colour is black, whatever the top byte
            // holds.
            if ((s.Border.Color & 0xFFFFFF) == 0)
                w.WriteEmptyElement("color", {"indexed"}, {"64"});
            else
                w.WriteEmptyElement("color", {"rgb"}, {ArgbOf(s.Border.Color)});
            w.CloseElement(true);
        }
        w.WriteEmptyElement("diagonal", {}, {});
        w.CloseElement(true);
    }
    w.CloseElement(true);

    // The single base format that the xfId 0 of every cell format below refers to.
    w.OpenElementWithAttributes("cellStyleXfs", {"count"}, {"1"});
    w.WriteEmptyElement("xf", {"numFmtId", "fontId", "fillId", "borderId"}, {"0", "0", "0", "0"});
    w.CloseElement(true);

    w.OpenElementWithAttributes("cellXfs", {"count"}, {IntText(xfCount_)});
    // Cell format 0 is written by hand, which is why the loop below starts at item 1.
    w.WriteEmptyElement("xf", {"numFmtId", "fontId", "fillId", "borderId", "xfId"}, {"0", "0", "0", "0", "0"});
    auto writeXf = [&w](const TXlsxCellStyle& s) {
        w.OpenElementWithAttributes("xf", {"numFmtId", "fontId", "fillId", "borderId", "xfId"},
                                    {IntText(s.NumFmtIndex), IntText(s.FontIndex), IntText(s.FillIndex),
                                     IntText(s.BorderIndex), "0"});
        // A reader takes a property from the cell format when its apply flag is set, so font, fill
        // and border are flagged even when they are number 0.
        if (s.NumFmtIndex > 0) w.WriteAttribute("applyNumberFormat", "1");
        w.WriteAttribute("applyFont", "1");
        w.WriteAttribute("applyFill", "1");
        w.WriteAttribute("applyBorder", "1");
        if (HasAlignment(s)) {
            w.WriteAttribute("applyAlignment", "1");
            w.OpenElement("alignment");
            if (s.Alignment != caLeft) w.WriteAttribute("horizontal", HorizontalName(s.Alignment));
            if (s.VerticalAligment != cvaBottom)
                w.WriteAttribute("vertical", s.VerticalAligment == cvaTop ? "top" : "center");
            if (s.WrapText) w.WriteAttribute("wrapText", "1");
            w.CloseElement(true);
        }
        w.CloseElement(false);
    };
    greatest = 0;
    for (size_t i = 1; i < items_.size(); ++i) {
        const TXlsxCellStyle& s = items_[i];
        // The four fixed formats are written in any case. Later items with format numbers 5, 4, 6
        // write 5 and 6 and skip 4, which is the data format reused.
        if (i > 4 && s.XfIndex <= greatest) continue;
        greatest = std::max(greatest, s.XfIndex);
        writeXf(s);
    }
    w.CloseElement(true);

    w.OpenElementWithAttributes("cellStyles", {"count"}, {"1"});
    w.WriteEmptyElement("cellStyle", {"name", "xfId", "builtinId"}, {"Normal", "0", "0"});
    w.CloseElement(true);
    w.WriteEmptyElement("dxfs", {"count"}, {"0"});
    w.WriteEmptyElement("tableStyles", {"count", "defaultTableStyle", "defaultPivotStyle"},
                        {"0", "TableStyleMedium9", "PivotStyleLight16"});
    w.WriteEmptyElement("colors", {}, {});
    w.CloseElement(true);
}

// ---- Package ----

namespace {

void WriteApp(TNvXMLWriter& w, const std::string& sheetName)
{
    Header(w);
    w.OpenElementWithAttributes(
        "Properties", {"xmlns", "xmlns:vt"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
         "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"});
    w.WriteSimpleElement("Application", "Microsoft Excel");
    w.WriteSimpleElement("DocSecurity", "0");
    w.WriteSimpleElement("ScaleCrop", "false");
    w.OpenElement("HeadingPairs");
    // The vector holds pairs of a heading and its count, so one heading, Worksheets with 1 sheet,
    // makes size 2.
    w.OpenElementWithAttributes("vt:vector", {"size", "baseType"}, {"2", "variant"});
    w.OpenElement("vt:variant");
    w.WriteSimpleElement("vt:lpstr", "Worksheets");
    w.CloseElement(true);
    w.OpenElement("vt:variant");
    w.WriteSimpleElement("vt:i4", "1");
    w.CloseElement(true);
    w.CloseElement(true);
    w.CloseElement(true);
    w.OpenElement("TitlesOfParts");
    w.OpenElementWithAttributes("vt:vector", {"size", "baseType"}, {"1", "lpstr"});
    std::string name;
    // The name is element content here and is escaped by the cell text rule. WriteWorkbook puts
    // the same name into an attribute and uses the attribute rule.
    AppendXlsxText(name, sheetName, false);
    w.WriteSimpleElement("vt:lpstr", name);
    w.CloseElement(true);
    w.CloseElement(true);
    w.WriteSimpleElement("Company", "");
    w.WriteSimpleElement("LinksUpToDate", "false");
    w.WriteSimpleElement("SharedDoc", "false");
    w.WriteSimpleElement("HyperlinksChanged", "false");
    w.WriteSimpleElement("AppVersion", "12.0000");
    w.CloseElement(true);
}

void WriteCore(TNvXMLWriter& w)
{
    Header(w);
    w.OpenElementWithAttributes("cp:coreProperties", {"xmlns:cp", "xmlns:dc", "xmlns:dcterms", "xmlns:dcmitype", "xmlns:xsi"},
                                {"http://schemas.openxmlformats.org/package/2006/metadata/core-properties",
                                 "http://purl.org/dc/elements/1.1/", "http://purl.org/dc/terms/",
                                 "http://purl.org/dc/dcmitype/", "http://www.w3.org/2001/XMLSchema-instance"});
    w.WriteSimpleElement("dc:creator", "User");
    w.WriteSimpleElement("cp:lastModifiedBy", "User");
    // Both time stamps are constants, so they do not tell when the workbook was exported, and this
    // part is the same for every export.
    w.WriteTextElement("dcterms:created", {"xsi:type"}, "2006-10-02T04:59:59Z", {"dcterms:W3CDTF"});
    w.WriteTextElement("dcterms:modified", {"xsi:type"}, "2006-10-02T05:00:35Z", {"dcterms:W3CDTF"});
    w.CloseElement(true);
}

void WriteWorkbookRels(TNvXMLWriter& w, const std::string& sheetPart)
{
    Header(w);
    w.OpenElementWithAttributes("Relationships", {"xmlns"}, {kRelationshipsNs});
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId3", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", "styles.xml"});
    // rId1 is the id by which WriteWorkbook refers to the sheet, so the two must change together.
    // Targets are relative to the xl folder.
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
                         "worksheets/" + sheetPart});
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId4", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings",
                         "sharedStrings.xml"});
    w.CloseElement(true);
}

void WriteWorkbook(TNvXMLWriter& w, const std::string& sheetName)
{
    Header(w);
    w.OpenElementWithAttributes("workbook", {"xmlns", "xmlns:r"}, {kMainNs, kRelNs});
    w.WriteEmptyElement("fileVersion", {"lastEdited", "lowestEdited", "rupBuild"}, {"4", "4", "4017"});
    w.WriteEmptyElement("workbookPr", {"defaultThemeVersion"}, {"123820"});
    w.OpenElement("bookViews");
    w.WriteEmptyElement("workbookView", {"xWindow", "yWindow", "windowWidth", "windowHeight"},
                        {"120", "105", "14175", "7365"});
    w.CloseElement(true);
    w.OpenElement("sheets");
    // Excel shows this name on the tab. It is independent of the part name, which may be the
    // neutral sheet1.
    w.WriteEmptyElement("sheet", {"name", "sheetId", "r:id"}, {AttributeText(sheetName), "1", "rId1"});
    w.CloseElement(true);
    w.WriteEmptyElement("calcPr", {"calcId"}, {"122211"});
    w.WriteEmptyElement("webPublishing", {"codePage"}, {"1251"});
    w.CloseElement(true);
}

void WriteContentTypes(TNvXMLWriter& w, const std::string& sheetPart)
{
    Header(w);
    w.OpenElementWithAttributes("Types", {"xmlns"}, {"http://schemas.openxmlformats.org/package/2006/content-types"});
    // An override names one part by its absolute path and wins over the default for its extension.
    auto over = [&w](std::string_view part, std::string_view type) {
        w.WriteEmptyElement("Override", {"PartName", "ContentType"}, {part, type});
    };
    over("/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
    w.WriteEmptyElement("Default", {"Extension", "ContentType"},
                        {"rels", "application/vnd.openxmlformats-package.relationships+xml"});
    w.WriteEmptyElement("Default", {"Extension", "ContentType"}, {"xml", "application/xml"});
    over("/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    // This path has to be the one OpenSheet creates. Both build it from the sheet name, so the
    // name must not change after the static parts are written.
    over("/xl/worksheets/" + sheetPart, "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    over("/xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
    over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    w.CloseElement(true);
}

}  // namespace

TXlsxFileMaker::TXlsxFileMaker(std::string fileName, bool inPlace, const TNorvex4XlsxOptions& options)
    : fileName_(std::move(fileName)), inPlace_(inPlace), options_(options)
{
}

TXlsxFileMaker::~TXlsxFileMaker() = default;

void TXlsxFileMaker::SetSheetName(const std::string& name)
{
    // An empty name keeps the previous one.
    if (!name.empty()) sheetName_ = name;
}

std::string TXlsxFileMaker::SheetPartName(std::string_view extension) const
{
    // Only ASCII letters, digits, underscore and hyphen may go into the part name, which avoids
    // escaping in paths and relationships. Sales_2 gives Sales_2.xml, while a name with a blank
    // gives sheet1.xml.
    const bool plain = !sheetName_.empty() && std::all_of(sheetName_.begin(), sheetName_.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    return (plain ? sheetName_ : std::string("sheet1")) + std::string(extension);
}

void TXlsxFileMaker::CreateFolders()
{
    folder_.Create();
}

void TXlsxFileMaker::BuildStyleList(const std::vector<TXlsxColumnStyle>& columns)
{
    const TNorvex4XlsxOptions& o = options_;
    styles_.Reset(o.HeaderStyle, o.FooterStyle, o.CaptionRowStyle, o.DataStyle);
    // -1 marks a column without an item of its own. BeginExport gives such a column the common
    // data format.
    columnItems_.assign(columns.size(), -1);
    // Returns the item's position in the list, not its format number. Every call adds an item even
    // if the look is known, since DataXf computes positions from the column count.
    auto add = [&](const TXlsxCellStyle& base, const TXlsxColumnStyle& column) {
        TXlsxCellStyle item = base;
        item.FormatCode = column.FormatCode;
        item.ColumnName = column.Name;
        styles_.Add(item);
        return styles_.Count() - 1;
    };
    const auto& strips = o.StripStylesList;
    const int count = static_cast<int>(columns.size());
    if (!strips.empty() && o.StripStyleType != ssNone) {
        if (o.StripStyleType == ssColumn) {
            // The strips repeat over the columns: with two strips, columns 0, 2 and 4 take the
            // first and 1 and 3 the second.
            for (int i = 0; i < count; ++i) columnItems_[i] = add(strips[i % strips.size()], columns[i]);
        } else {
            // One item per strip and column, strip by strip, because a strip's look has to be
            // combined with each column's number format. With 3 columns and 2 strips these are
            // items 5 to 10, and DataXf finds them by this order.
            for (const TXlsxCellStyle& strip : strips)
                for (int i = 0; i < count; ++i) {
                    const int item = add(strip, columns[i]);
                    if (&strip == &strips.front()) columnItems_[i] = item;
                }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const TNorvexColType t = columns[i].Type;
            // Text and Boolean columns need no number format, so the plain data format does for
            // them.
            if (t != ectString && t != ectBoolean && t != ectUnknown) columnItems_[i] = add(o.DataStyle, columns[i]);
        }
    }
}

void TXlsxFileMaker::WriteStaticParts(const std::vector<TXlsxColumnStyle>& columns)
{
    const std::string sheetPart = SheetPartName(".xml");
    auto part = [this](const char* name, const std::function<void(TNvXMLWriter&)>& write) {
        TPartFile& file = folder_.CreatePart(name);
        TNvXMLWriter writer(file);
        write(writer);
        // The writer goes first because it still holds text that the file has not seen.
        writer.Flush();
        file.Flush();
    };
    part("_rels/.rels", [](TNvXMLWriter& w) { WriteRootRelationships(w, "xl/workbook.xml"); });
    part("docProps/app.xml", [&](TNvXMLWriter& w) { WriteApp(w, sheetName_); });
    part("docProps/core.xml", WriteCore);
    part("xl/_rels/workbook.xml.rels", [&](TNvXMLWriter& w) { WriteWorkbookRels(w, sheetPart); });
    // Fills the style list without writing a part. It has to happen before the first cell, whose
    // format number comes from the list.
    BuildStyleList(columns);
    part("xl/workbook.xml", [&](TNvXMLWriter& w) { WriteWorkbook(w, sheetName_); });
    part("[Content_Types].xml", [&](TNvXMLWriter& w) { WriteContentTypes(w, sheetPart); });
}

namespace {
// Blanks reserved in the <dimension> element: enough for "A1:XFD1048576"
// in place of "A1".
constexpr size_t kDimensionRoom = 12;
}  // namespace

void TXlsxFileMaker::OpenSheet(bool widthsWanted)
{
    widthsWanted_ = widthsWanted;
    // The sheet's head (up to its rows) and its rows are written to parts of
    // their own and joined when the sheet closes: what is known only at the
    // end (the used range, the column widths) goes into the head then.
    sheetPart_ = &folder_.CreatePart("xl/worksheets/" + SheetPartName(".xml"));
    rowsPart_ = &folder_.CreatePart("xl/worksheets/" + SheetPartName(".tmp"));
    // The strings wait in a part of their own because the sst element in front of them states
    // their count, known only at the end.
    stringsPart_ = &folder_.CreatePart("xl/sharedStrings.tmp");
    strings_ = std::make_unique<TNvXMLWriter>(*stringsPart_);
    TNvXMLWriter w(*sheetPart_);
    Header(w);
    w.OpenElementWithAttributes("worksheet", {"xmlns", "xmlns:r"}, {kMainNs, kRelNs});
    // The element is written with room for the widest range
    // ("A1:XFD1048576") and filled in at the end.
    w.WriteEmptyElement("dimension", {"ref"}, {"A1"});
    {
        std::string& out = w.Buffer();
        const size_t at = out.rfind("<dimension");
        const size_t close = out.find("/>", at);
        out.insert(close, kDimensionRoom, ' ');
        // What the part already holds plus the offset in the writer's buffer gives the place of
        // the element in the part. The blanks went in behind that offset, so it is still right.
        dimensionPosition_ = sheetPart_->Size() + static_cast<int64_t>(at);
        // The length covers the element up to and including its closing two characters. The widest
        // range is 11 characters longer than A1, so it fits in the 12 blanks.
        dimensionLength_ = close + kDimensionRoom + 2 - at;
        lastRow_ = 0;
        lastColumn_ = 0;
    }
    w.OpenElement("sheetViews");
    w.OpenElementWithAttributes("sheetView", {"rightToLeft", "tabSelected", "workbookViewId"},
                                {RightToLeft ? "1" : "0", "1", "0"});
    w.WriteEmptyElement("selection", {}, {});
    w.CloseElement(true);
    w.CloseElement(true);
    w.WriteEmptyElement("sheetFormatPr", {"defaultRowHeight"}, {"15"});
    w.Flush();
    sheet_ = std::make_unique<TNvXMLWriter>(*rowsPart_);
    // The rows writer takes over the list of open elements, so it can close the worksheet element
    // although another writer opened it in another part.
    sheet_->Stack() = w.Stack();
    sheet_->OpenElement("sheetData");
}

const std::string& TXlsxFileMaker::Letters(int column)
{
    // A cache filled on demand. The index is 0-based and ColumnLetters counts from 1, so entry 0
    // is A. The returned reference holds until a call for a higher column makes the cache grow.
    while (static_cast<int>(letters_.size()) <= column)
        letters_.push_back(ColumnLetters(static_cast<int>(letters_.size()) + 1));
    return letters_[column];
}

void TXlsxFileMaker::AddSharedString(std::string_view text)
{
    // Strings are appended without a search for equal ones, so memory does not grow with their
    // number, and the count and uniqueCount written later are the same. xml:space keeps blanks at
    // the ends of the text.
    std::string& out = strings_->Buffer();
    out += "<si><t xml:space=\"preserve\">";
    AppendXlsxText(out, text, false);
    out += "</t>\r\n</si>\r\n";
    strings_->Written();
    // lastString_ is the 0-based index of the newest string, and the total is one more.
    ++lastString_;
}

void TXlsxFileMaker::WriteCell(int column, int64_t row, int xf, TXlsxCellKind kind, std::string_view text,
                               int columnCount)
{
    // Expects rows in ascending order and cells from left to right, with `column` counted from 0
    // and `row` from 1. The text of a number cell is written unescaped, so it must already be in
    // the form of a SpreadsheetML number.
    TNvXMLWriter& w = *sheet_;
    std::string& out = w.Buffer();
    TNodeStack& stack = w.Stack();
    // The start tag of sheetData is left open until something follows it. The cells go around the
    // writer's own methods, so the bracket has to be added here.
    if (stack.Pending()) {
        out += '>';
        stack.ClearPending();
    }
    if (column == 0) {
        // Checked at the first cell, before any text of the row is written.
        if (row > MaxRows)
            throw ENorvexError(FormatLocalizedString(
                "sNvXlsxSheetFull", "The sheet \"%s\" is full: an Excel 2007 worksheet holds at most %s rows",
                {sheetName_, IntText(MaxRows)}));
        // Closes a row whose last column never came.
        if (rowOpen_) out += "</row>\r\n";
        out += "<row r=\"";
        AppendInt(out, row);
        out += "\" spans=\"1:";
        AppendInt(out, columnCount);
        out += "\">";
        rowOpen_ = true;
    }
    lastRow_ = std::max(lastRow_, row);
    lastColumn_ = std::max(lastColumn_, column + 1);
    out += "<c r=\"";
    out += Letters(column);
    AppendInt(out, row);
    out += '"';
    // A negative number writes no format attribute, which readers take as format 0.
    if (xf >= 0) {
        out += " s=\"";
        AppendInt(out, xf);
        out += '"';
    }
    switch (kind) {
    case TXlsxCellKind::Empty: out += "/>\r\n"; break;
    case TXlsxCellKind::Number:
        out += "><v>";
        out += text;
        out += "</v>\r\n</c>\r\n";
        break;
    case TXlsxCellKind::String:
        out += " t=\"s\"><v>";
        // The index the string is about to get, so this line must stand before AddSharedString:
        // after three strings lastString_ is 2 and the cell refers to 3.
        AppendInt(out, lastString_ + 1);
        out += "</v>\r\n</c>\r\n";
        AddSharedString(text);
        break;
    }
    // A header or footer line passes a column count of 1, so its row is opened and closed by a
    // single call.
    if (column + 1 == columnCount && rowOpen_) {
        out += "</row>\r\n";
        rowOpen_ = false;
    }
    w.Written();
}

void TXlsxFileMaker::InsertColumnWidths(const std::vector<int>& widths)
{
    // Works once per sheet and only while it is open. The head part still ends before sheetData at
    // that time, which is where the schema wants the cols element.
    if (!widthsWanted_ || !sheet_) return;
    widthsWanted_ = false;
    // A cols element without any col is not valid, so it is left out when no width is set.
    if (std::none_of(widths.begin(), widths.end(), [](int width) { return width > 0; })) return;
    TNvXMLWriter w(*sheetPart_);
    w.OpenElement("cols");
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] <= 0) continue;
        // Columns count from 1 here: the widths 0, 12, 9 give entries for columns 2 and 3 only.
        const std::string n = IntText(static_cast<int64_t>(i) + 1);
        w.WriteEmptyElement("col", {"min", "max", "width"}, {n, n, IntText(widths[i])});
    }
    w.CloseElement(true);
    w.Flush();
}

void TXlsxFileMaker::CloseSheet()
{
    {
        // Written after the last data row, so formats added by OnGetDataParams are included.
        TPartFile& part = folder_.CreatePart("xl/styles.xml");
        TNvXMLWriter w(part);
        styles_.WriteStyles(w);
        w.Flush();
    }
    {
        strings_->Flush();
        strings_.reset();
        TPartFile& part = folder_.CreatePart("xl/sharedStrings.xml");
        TNvXMLWriter w(part);
        Header(w);
        const std::string count = IntText(lastString_ + 1);
        w.OpenElementWithAttributes("sst", {"xmlns", "count", "uniqueCount"}, {kMainNs, count, count});
        // The strings are appended to the part behind the writer's back, so the open start tag is
        // finished by hand and flushed first. Otherwise its bracket would come after the strings.
        w.Buffer() += '>';
        w.Stack().ClearPending();
        w.Flush();
        part.Append(*stringsPart_);
        w.CloseElement(true);
        w.Flush();
        // The temporary part has to leave the folder, or it would be packed with the rest.
        folder_.RemovePart(stringsPart_->Name());
        stringsPart_ = nullptr;
    }
    TNvXMLWriter& w = *sheet_;
    if (rowOpen_) {
        w.Write("</row>\r\n");
        rowOpen_ = false;
    }
    w.CloseElement(true);  // sheetData
    w.WriteEmptyElement("printOptions", {}, {});
    w.WriteEmptyElement("pageMargins", {"left", "right", "top", "bottom", "header", "footer"},
                        {"0.7", "0.7", "0.75", "0.75", "0.3", "0.3"});
    w.WriteEmptyElement("headerFooter", {}, {});
    w.CloseElement(true);  // worksheet
    w.Flush();
    sheet_.reset();
    // Without any cell the element keeps its first form, A1 and the reserved blanks.
    if (lastRow_ > 0) {
        std::string ref = "A1";
        // A last row of 20 and 3 columns give A1:C20, while a single cell stays A1.
        if (lastRow_ > 1 || lastColumn_ > 1) ref += ":" + Letters(lastColumn_ - 1) + IntText(lastRow_);
        std::string element = "<dimension ref=\"" + ref + "\"";
        // The text is padded to exactly the old length, since it overwrites bytes in place and
        // must neither leave a rest of the old element nor touch the next one. XML allows blanks
        // before the end of a tag.
        element.append(dimensionLength_ - element.size() - 2, ' ');
        element += "/>";
        sheetPart_->OverwriteAt(dimensionPosition_, element);
    }
    // Must come after the widths and the range are in the head, because the rows end the part.
    sheetPart_->Append(*rowsPart_);
    folder_.RemovePart(rowsPart_->Name());
    rowsPart_ = nullptr;
}

void TXlsxFileMaker::PackToFile()
{
    // The writers refer to parts in the folder, so they go before the packing.
    sheet_.reset();
    strings_.reset();
    partBytes_ = 0;
    // CloseSheet has already joined and removed the temporary parts, so this is the unpacked size
    // of what goes into the archive.
    for (const auto& [name, part] : folder_.Parts()) partBytes_ += part->Size();
    TBaseArchiveClass archive(folder_);
    archive.SetArchiveName(fileName_);
    archive.SetInPlace(inPlace_);
    archive.Compress();
    packSeconds_ = archive.CompressSeconds();
}

// ---- Component ----

TNorvex4Xlsx::TNorvex4Xlsx() = default;
TNorvex4Xlsx::~TNorvex4Xlsx() = default;

void TNorvex4Xlsx::SetSheetName(const std::string& name)
{
    if (name.empty()) return;
    // If the rule for sheet names leaves nothing of the text, the earlier name stays.
    const std::string rule = Utf16ToUtf8(ExcelSheetName(name));
    if (!rule.empty()) sheetName_ = rule;
}

namespace {

bool IsNumberColumn(TNorvexColType t)
{
    return t == ectInteger || t == ectBigint || t == ectFloat || t == ectCurrency;
}

bool IsDateColumn(TNorvexColType t)
{
    return t == ectDate || t == ectTime || t == ectDateTime;
}

void AppendFloat(std::string& out, double value)
{
    // A double at its full 17 digits with sign and exponent takes at most 24 characters. to_chars
    // writes a decimal point in every locale.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, DigitsThatReadBack(value, 15));
    out.append(buf, r.ptr);
}

// UTF-16 units of a text, and the byte length of its longest head within
// `limit` units (cut between characters).
size_t Utf16Fit(std::string_view text, size_t limit, size_t& units)
{
    units = 0;
    size_t fit = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = Utf8Next(text, pos);
        // Characters above U+FFFF are a surrogate pair in UTF-16. Since `fit` moves only at the
        // end of a character, a pair is never split: two letters and an emoji with a limit of 3
        // give a fit of 2 bytes.
        units += cp > 0xFFFF ? 2 : 1;
        // The loop runs on past the limit because the error message needs the total.
        if (units <= limit) fit = pos;
    }
    return fit;
}

}  // namespace

std::string_view TNorvex4Xlsx::Limit(std::string_view text, int column)
{
    // A UTF-8 text never has more UTF-16 units than bytes.
    if (text.size() <= kXlsxMaxCellText) return text;
    size_t units = 0;
    const size_t fit = Utf16Fit(text, kXlsxMaxCellText, units);
    if (units <= kXlsxMaxCellText) return text;
    // Without truncation the export stops here. A negative column marks a header or footer line,
    // which has no column name to report.
    if (!AutoTruncateValue) {
        const std::string where =
            column < 0 ? GetLocalizedString("sNvHeaderLine", "A header or footer line")
                       : FormatLocalizedString("sNvCellOfColumn", "The text in column '%s', row %d",
                                               {Columns()[column].Name, static_cast<int64_t>(sheetRow_)});
        throw ENorvexError(FormatLocalizedString(
            "sNvStringTooLargeAt",
            "String too large! %s has %d UTF-16 units (Excel counts an emoji as two characters); an Excel cell "
            "holds at most %d.",
            {where, static_cast<int64_t>(units), static_cast<int64_t>(kXlsxMaxCellText)}));
    }
    // The result is a view into `text`, so the caller must keep that string unchanged until the
    // cell is written.
    return text.substr(0, fit);
}

void TNorvex4Xlsx::BeginExport()
{
    TNorvex4FormatText::BeginExport();
    sheetRow_ = 0;
    dataRow_ = 0;
    TNorvexColumns& columns = Columns();
    const int count = columns.Count();
    std::string value;
    measured_.assign(static_cast<size_t>(count), false);
    typedField_.assign(static_cast<size_t>(count), false);
    textPending_.assign(static_cast<size_t>(count), false);
    timeUnit_.assign(static_cast<size_t>(count), 1);
    rounded_.assign(static_cast<size_t>(count), 0);
    std::vector<TXlsxColumnStyle> styles(static_cast<size_t>(count));
    const TNorvexFormats& f = Formats();
    for (int i = 0; i < count; ++i) {
        TNorvexColumn& c = columns[i];
        // A column without a width of its own in ColumnsWidth starts at 0 and grows as Measure
        // sees its texts. A width the user gave is left alone.
        if (AutoCalcColWidth && !FindListValue(ColumnsWidth, c.Name, value)) {
            c.Width = 0;
            measured_[i] = true;
        }
        // For these columns the number or date comes straight from the field, so FillRow can put
        // off making the text.
        typedField_[i] = c.Field && (IsNumberColumn(c.ColType) || IsDateColumn(c.ColType));
        TXlsxColumnStyle& s = styles[i];
        s.Name = c.Name;
        s.Type = c.ColType;
        if (IsNumberColumn(c.ColType))
            s.FormatCode = f.TranslateNumberFormat(c.Format);
        else if (IsDateColumn(c.ColType))
            s.FormatCode = ExcelDateTimeFormatCode(f.TranslateDateFormat(c.Format), ExportSettings());
        // Derived from the translated format code, so it has to follow the lines above.
        // CellContent cuts times to this unit.
        if (IsDateColumn(c.ColType)) timeUnit_[i] = ExcelShownTimeUnit(s.FormatCode);
    }
    maker_ = std::make_unique<TXlsxFileMaker>(FileName, FileIsWorkFile, XlsxOptions);
    // The name and limits are set before the static parts, which already contain the sheet name.
    maker_->SetSheetName(sheetName_);
    maker_->RightToLeft = RightToLeft;
    maker_->MaxRows = MaxRows;
    maker_->CreateFolders();
    maker_->WriteStaticParts(styles);
    columnXf_.assign(static_cast<size_t>(count), kDataXf);
    for (int i = 0; i < count; ++i) {
        // ColumnItem gives a position in the style list, while a cell needs the format number, and
        // the two differ once styles share a format.
        const int item = maker_->ColumnItem(i);
        if (item >= 0) columnXf_[i] = maker_->Styles()[item].XfIndex;
    }
    maker_->OpenSheet(AutoCalcColWidth);
    for (const std::string& line : Header) WriteLine(line, kHeaderXf);
}

void TNorvex4Xlsx::WriteLine(const std::string& text, int xf)
{
    ++sheetRow_;
    const std::string_view cell = Limit(text, -1);
    maker_->WriteCell(0, sheetRow_, xf, cell.empty() ? TXlsxCellKind::Empty : TXlsxCellKind::String, cell, 1);
    // Title lines count for the first column, so a long one widens it when that column is
    // measured.
    Measure(0, text, xf);
}

void TNorvex4Xlsx::WriteCaptionRow()
{
    if (!maker_) return;
    ++sheetRow_;
    const int count = Columns().Count();
    for (int i = 0; i < count; ++i) {
        // text_ is a buffer shared by all cells and `cell` may point into it, so it must stay as
        // it is until WriteCell has returned.
        text_ = GetColumnCaption(i);
        const std::string_view cell = Limit(text_, i);
        maker_->WriteCell(i, sheetRow_, kCaptionXf, cell.empty() ? TXlsxCellKind::Empty : TXlsxCellKind::String,
                          cell, count);
        Measure(i, text_, kCaptionXf);
    }
}

void TNorvex4Xlsx::FillRow()
{
    // Event handlers and the original format need the finished text of each cell, so the base
    // class fills the row in full. Otherwise the text of typed fields is left for later.
    if (OnCustomFormat || OnGetExportText || OnBeforeExportRow || Formats().KeepOriginalFormat) {
        TNorvex4::FillRow();
        return;
    }
    TNorvexRow& row = Row();
    for (int i = 0; i < row.Count(); ++i) {
        TNorvexCol& cell = row[i];
        const TField* field = Columns()[i].Field;
        // Marks a cell whose Text is still to be made. CellContent or the width measuring makes it
        // when needed, and a number cell in a column of fixed width never needs it.
        textPending_[i] = typedField_[i] && !field->IsNull();
        if (textPending_[i]) {
            cell.Value = field->Value();
            // Clears the previous row's text, which would otherwise look like this row's.
            cell.Text.clear();
        } else {
            GetColumnValue(i, cell.Text, cell.Value);
        }
    }
}

// The cell's content: text_ gets the number as SpreadsheetML writes it, or
// the text shown; a value that is null in a typed column, or an empty text,
// gives an empty cell.
void TNorvex4Xlsx::CellContent(int column, TNorvexCol& cell, TXlsxCellKind& kind)
{
    const TNorvexColumn& c = Columns()[column];
    const TDbValue& v = cell.Value;
    text_.clear();
    // Makes the text first if it was put off, then lets it decide the kind of cell. It also
    // overrides a kind set earlier.
    auto shown = [&] {
        if (textPending_[column]) {
            GetColumnValue(column, cell.Text, cell.Value);
            textPending_[column] = false;
        }
        GetCellText(cell, text_);
        kind = text_.empty() ? TXlsxCellKind::Empty : TXlsxCellKind::String;
    };
    const bool typed = IsNumberColumn(c.ColType) || IsDateColumn(c.ColType);
    if (typed && v.IsNull()) {
        // A null field has no value; a text the column could not read stays.
        if (c.Field) {
            kind = TXlsxCellKind::Empty;
            return;
        }
        shown();
        return;
    }
    if (IsDateColumn(c.ColType)) {
        // A date column may carry something else, such as a text set by a handler, and then that
        // is shown as text.
        if (v.Kind() != TDbValueKind::DateTime) {
            shown();
            return;
        }
        if (!ExcelHoldsDate(v.RawDateTime(), c.ColType == ectTime)) {
            // A text in place of the number: with every part of the value,
            // as the XLS writer gives it, not the parts the column's format
            // shows (which a number cell would keep beneath it). A text the
            // handlers or the original format gave stays.
            if (textPending_[column]) {
                cell.Text.clear();
                AppendExcelDateText(cell.Text, v.RawDateTime(),
                                    c.ColType == ectDate   ? TExcelDateParts::Date
                                    : c.ColType == ectTime ? TExcelDateParts::Time
                                                           : TExcelDateParts::DateTime,
                                    timeUnit_[column], ExportSettings());
                textPending_[column] = false;
            }
            shown();
            return;
        }
        // The value down to its second whatever the format shows, and below
        // that cut to what the format shows, so the spreadsheet, which rounds
        // to the format, shows the value's own second and day; with
        // thousandths shown, the time of day comes back to the millisecond.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf,
                                     ExcelDateSerial(CutDateTime(v.RawDateTime(), timeUnit_[column])));
        text_.append(buf, r.ptr);
        kind = TXlsxCellKind::Number;
        return;
    }
    // A sql_variant holding a number is a number, as a column of its type.
    const bool heldNumber = c.Field && c.Field->DataType() == ftVariant &&
                            (v.Kind() == TDbValueKind::Integer || v.Kind() == TDbValueKind::Float ||
                             v.Kind() == TDbValueKind::Bcd || v.Kind() == TDbValueKind::Currency);
    if (!IsNumberColumn(c.ColType) && !heldNumber) {
        shown();
        return;
    }
    // Set in advance for the branches that return. A value that turns out not to be a number
    // leaves the switch with text_ still empty, and the last call changes the kind.
    kind = TXlsxCellKind::Number;
    // A cell is a double: a value with more digits is written as the nearest
    // one and counted for the export's note.
    if (c.Field && !CellNumberKeepsDigits(v)) ++rounded_[column];
    switch (v.Kind()) {
    case TDbValueKind::Integer: AppendInt(text_, v.RawInteger()); return;
    case TDbValueKind::Boolean: text_ = v.RawBoolean() ? "1" : "0"; return;
    case TDbValueKind::Currency:
    case TDbValueKind::Bcd: AppendCellNumber(text_, v); return;
    case TDbValueKind::Float:
    case TDbValueKind::DateTime: {
        const double d = v.AsShownFloat();
        // SpreadsheetML has no form for infinity or NaN, so these go on to the text.
        if (std::isfinite(d)) {
            AppendFloat(text_, d);
            return;
        }
        break;
    }
    case TDbValueKind::String: {
        const std::string t = Trim(v.RawText());
        int64_t i = 0;
        double d = 0;
        // Whole numbers are tried first so that a long one keeps all its digits instead of passing
        // through a double. " 42 " gives 42, 3.5 is read with a point in every locale, and a word
        // ends up as text.
        if (TryStrToInt64(t, i)) {
            AppendInt(text_, i);
            return;
        }
        if (TryStrToFloat(t, d, TFormatSettings::Invariant()) && std::isfinite(d)) {
            AppendFloat(text_, d);
            return;
        }
        break;
    }
    default: break;
    }
    // Not a number Excel can hold: the text, never a made-up 0.
    shown();
}

int TNorvex4Xlsx::DataXf(int column)
{
    const auto& strips = XlsxOptions.StripStylesList;
    if (XlsxOptions.StripStyleType == ssRow && !strips.empty()) {
        const int count = Columns().Count();
        // The 5 skips the fixed items, and the rest follows the order in which BuildStyleList
        // added the strips. With 3 columns and 2 strips, data row 3 and column 1 give 5 + 1 * 3 +
        // 1 = 9, the second strip.
        const int64_t item = 5 + (dataRow_ % static_cast<int64_t>(strips.size())) * count + column;
        return maker_->Styles()[static_cast<int>(item)].XfIndex;
    }
    return columnXf_[column];
}

void TNorvex4Xlsx::WriteDataRow()
{
    if (!maker_) return;
    ++sheetRow_;
    TNorvexRow& row = Row();
    const int count = row.Count();
    for (int i = 0; i < count; ++i) {
        TXlsxCellKind kind = TXlsxCellKind::Empty;
        CellContent(i, row[i], kind);
        // Only texts are subject to the cell limit, and numbers are always short.
        const std::string_view value = kind == TXlsxCellKind::String ? Limit(text_, i) : std::string_view(text_);
        int xf = DataXf(i);
        if (OnGetDataParams) {
            TXlsxCellStyle style;
            // The handler starts from a copy of the format the cell would get, so it changes only
            // what it wants to, and the list itself stays untouched.
            if (const TXlsxCellStyle* item = maker_->Styles().FindByXf(xf)) style = *item;
            bool useStyle = false;
            // The handler gets the column counted from 1 and the row of the sheet, title and
            // caption rows included.
            OnGetDataParams(*this, i + 1, static_cast<int>(sheetRow_), style, useStyle);
            if (useStyle) xf = maker_->Styles().XfOfStyle(style);
        }
        maker_->WriteCell(i, sheetRow_, xf, kind, value, count);
        if (measured_[i]) {
            // A date or number cell holds a serial or a bare number, but the width depends on the
            // text Excel shows, so a text put off earlier is made now.
            if (textPending_[i]) {
                GetColumnValue(i, row[i].Text, row[i].Value);
                textPending_[i] = false;
            }
            GetCellText(row[i], display_);
            Measure(i, display_, xf);
        }
    }
    // Counts data rows only, unlike sheetRow_, so the first data row takes the first strip however
    // many lines stand above it.
    ++dataRow_;
}

void TNorvex4Xlsx::Measure(int column, std::string_view text, int xf)
{
    // The size test covers an export without columns, where a title line still asks for column 0.
    if (column >= static_cast<int>(measured_.size()) || !measured_[column]) return;
    const IFontMetrics& metrics = Metrics ? *Metrics : DefaultFontMetrics();
    const TXlsxCellStyle* item = maker_ ? maker_->Styles().FindByXf(xf) : nullptr;
    const TXlsxCellStyle defaults;
    const TFont& font = item ? item->Font : defaults.Font;
    const int w = metrics.TextWidth(font.Name(), font.Size(), font.Style(), text);
    // Widths are counted in zeros of the default font. At least 1, so that the division below is
    // always possible.
    const int d = std::max(1, metrics.TextWidth("Calibri", 11, {}, "0"));
    // Adds 5 for padding and rounds up to whole characters: with d = 7 a text of 100 needs 111 / 7
    // = 15, and one of 101 needs 16.
    const int needed = (w + 5 + d - 1) / d;
    TNorvexColumn& c = Columns()[column];
    c.Width = std::max(c.Width, needed);
}

void TNorvex4Xlsx::EndExport()
{
    // The maker (and with it every part) goes however this step ends.
    struct TDrop {
        // Holds a reference to the member, so the maker is dropped on an exception too and its
        // parts do not linger until the next export.
        std::unique_ptr<TXlsxFileMaker>& maker;
        ~TDrop() { maker.reset(); }
    } drop{maker_};
    if (maker_ && maker_->FoldersExist()) {
        // The footer comes before the widths are read, because its lines are measured as well.
        for (const std::string& line : Footer) WriteLine(line, kFooterXf);
        if (AutoCalcColWidth) {
            std::vector<int> widths;
            for (int i = 0; i < Columns().Count(); ++i) widths.push_back(Columns()[i].Width);
            // Must precede CloseSheet, which puts the rows directly behind the head.
            maker_->InsertColumnWidths(widths);
        }
        maker_->CloseSheet();
        maker_->PackToFile();
        // Copied now because the maker is gone after this method.
        packSeconds_ = maker_->PackSeconds();
        partBytes_ = maker_->PartBytes();
    }
    maker_.reset();
    TNorvex4FormatText::EndExport();
}

void TNorvex4Xlsx::Execute()
{
    DoExport();
    AfterExport();
}
