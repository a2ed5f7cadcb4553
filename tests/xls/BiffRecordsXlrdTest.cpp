// The FONT and XF codecs against an independent reader: xlrd decodes the
// records we encode, and our decoder reads the records of a workbook that
// LibreOffice wrote the way xlrd does.

#include "xls/BiffStream.h"
#include "xls/CFile.h"
#include "xls/XLSBase.h"
#include "xls/XLSFormatTables.h"

#include "support/LibreOffice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace xls {
namespace {

using testsupport::TempDir;

// xlrd's view of every font and XF, one line each; colours as BIFF indexes.
const char* kXlrdScript = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for i, f in enumerate(book.font_list):
    if i == 4:
        continue  # BIFF has no font 4; xlrd puts a placeholder there
    print('F', f.name.encode('utf-8').hex() or '-', f.height, f.italic, f.struck_out, f.weight,
          f.underline_type, f.colour_index, f.escapement)
for x in book.xf_list:
    a, b, g = x.alignment, x.border, x.background
    print('X', x.font_index, x.format_key, a.hor_align, a.vert_align, a.rotation, a.text_wrapped,
          a.indent_level, b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style,
          b.left_colour_index, b.right_colour_index, b.top_colour_index, b.bottom_colour_index,
          g.fill_pattern, g.pattern_colour_index, g.background_colour_index)
)";

// The last line break ends a line and starts no empty one, so "a\nb\n" gives two entries and empty
// text gives none, which keeps the count of lines equal to the count of records.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Matches the script's f.name.encode('utf-8').hex() or '-'. In hex a name with a blank, such as
// "Courier New", stays one field, and the dash keeps the place of an empty name, so the colour is
// still field 7 when NormaliseColours splits the line at blanks.
std::string HexUtf8(const std::u16string& name) {
    std::string utf8;
    for (char16_t c : name) {  // the test names are ASCII
        utf8 += char(c);
    }
    if (utf8.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : utf8) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The line xlrd prints for a font, from what our record means. Colours are
// normalised through the palette, so "automatic" reads the same either way.
std::string FontLine(const TFontRecord& f) {
    static const int underline[] = {0x00, 0x01, 0x02, 0x21, 0x22};
    // A kind above 4 is read as single underline, which also keeps the index from running past the
    // table. A set Underline flag with kind 0 means single too, as in the test font that sets the
    // flag and no kind.
    int kind = f.UnderlineKind <= 4 ? f.UnderlineKind : 1;
    if (f.Underline && kind == 0) kind = 1;
    std::ostringstream s;
    // BIFF font heights are in twentieths of a point, so size 12 prints as 240. The order of the
    // fields is that of the script's print('F', ...), and the weight is one of two values, the
    // normal 400 or the bold 700.
    s << "F " << HexUtf8(GetFontName(f)) << ' ' << f.Size * 20 << ' ' << int(f.Italic) << ' ' << int(f.StrikeOut)
      << ' ' << (f.Bold ? 700 : 400) << ' ' << underline[kind] << ' ' << PaletteIndexToBiff(f.Color) << ' '
      << int(f.Script);
    return s.str();
}

// Writes the fields in the order of the script's print('X', ...): line styles at 8 to 11, their
// colours at 12 to 15, the fill at 16 to 18. NormaliseColours addresses them by position, so a
// field added here has to be added in the script and counted there too.
std::string XFLine(const TXFRecord& x) {
    // The colour of a side without a line means nothing and prints as 0; NormaliseColours does the
    // same to xlrd's line.
    auto side = [&x](int i) { return x.BorderStyle[i] ? int(PaletteIndexToBiff(x.BorderColor[i])) : 0; };
    // For pattern 1, the solid fill, the two colours change places: BIFF shows a solid cell in its
    // pattern colour, while our record keeps that colour in FillColor. With FillPattern 1 and
    // FillColor 3, palette entry 3 is therefore printed first, as xlrd's pattern_colour_index.
    int fore = PaletteIndexToBiff(x.FillPattern == 1 ? x.FillColor : x.PatternColor);
    int back = PaletteIndexToBiff(x.FillPattern == 1 ? x.PatternColor : x.FillColor);
    std::ostringstream s;
    s << "X " << x.FontIndex << ' ' << x.NumberFormat << ' ' << int(x.HAlign) << ' ' << int(x.VAlign) << ' '
      << int(x.Rotation) << ' ' << int(x.Wrap) << ' ' << int(x.Indent);
    for (int i = 0; i < 4; ++i) s << ' ' << int(x.BorderStyle[i]);
    for (int i = 0; i < 4; ++i) s << ' ' << side(i);
    s << ' ' << int(x.FillPattern) << ' ' << fore << ' ' << back;
    return s.str();
}

// BIFF colour indexes through our palette and back, so that 0x7FFF and 8
// both read as black: the font colour (field 7) and the XF's border colours
// of sides with a line (fields 12-15) and fill colours (17, 18).
std::string NormaliseColours(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    auto fix = [&f](size_t i) {
        f[i] = std::to_string(PaletteIndexToBiff(PaletteIndexFromBiff(uint16_t(std::stoi(f[i])))));
    };
    if (f[0] == "F") {
        fix(7);
    } else {
        for (size_t side = 0; side < 4; ++side) {
            if (f[8 + side] == "0")
                f[12 + side] = "0";
            else
                fix(12 + side);
        }
        fix(17);
        fix(18);
    }
    std::string out;
    for (const auto& w : f) out += (out.empty() ? "" : " ") + w;
    return out;
}

void Put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, uint16_t(v));
    Put16(s, uint16_t(v >> 16));
}
// A record is its type, the length of its body without these four header bytes, and the body.
// Nothing here splits a long body into CONTINUE records, so it has to stay within BIFF8's 8224
// bytes.
void Record(std::string& s, uint16_t type, const std::string& body) {
    Put16(s, type);
    Put16(s, uint16_t(body.size()));
    s += body;
}
std::string Bof(uint16_t kind) {
    std::string b;
    Put16(b, 0x0600);
    Put16(b, kind);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    Put32(b, 0);
    Put32(b, 6);
    return b;
}

// A workbook of one sheet whose cells use the given formats: just enough
// BIFF8 for a reader to resolve each cell's XF and font.
std::string MinimalWorkbook(const std::vector<TFontRecord>& fonts, const std::vector<TXFRecord>& xfs) {
    std::string globals;
    Record(globals, 0x0809, Bof(0x0005));
    for (const auto& f : fonts) Record(globals, 0x0031, FontRecordToBiff(f));
    std::string format;
    // 164 is the first number BIFF leaves to user formats, and the XF with NumberFormat 164 refers
    // to this entry. 5 is the length of "0.000", and the zero byte after it says that the
    // characters are 8 bits wide.
    Put16(format, 164);
    Put16(format, 5);
    format += '\0';
    format += "0.000";
    Record(globals, 0x041E, format);
    for (const auto& x : xfs) Record(globals, 0x00E0, XFRecordToBiff(x));
    const std::string name = "Sheet1";
    // The BOUNDSHEET record holds the stream offset of the sheet, which is unknown until the
    // globals are complete. Its start is kept here and four zero bytes hold the place.
    size_t sheetRecord = globals.size();
    std::string sheetEntry(4, '\0');
    // The length is given because a literal of zero bytes would otherwise end at its first one and
    // add nothing.
    sheetEntry += std::string("\0\0", 2);
    sheetEntry += char(name.size());
    sheetEntry += '\0';
    sheetEntry += name;
    Record(globals, 0x0085, sheetEntry);
    Record(globals, 0x000A, "");

    std::string sheet;
    Record(sheet, 0x0809, Bof(0x0010));
    std::string dims;
    Put32(dims, 0);
    Put32(dims, 1);
    Put16(dims, 0);
    Put16(dims, uint16_t(xfs.size()));
    Put16(dims, 0);
    Record(sheet, 0x0200, dims);
    // XF 0 is the style, so cells begin with XF 1; cell i stands in row 0, column i and uses XF i.
    for (size_t i = 1; i < xfs.size(); ++i) {
        std::string cell;
        Put16(cell, 0);
        Put16(cell, uint16_t(i));
        Put16(cell, uint16_t(i));
        double value = double(i) + 0.5;
        char raw[8];
        // Copies the double as the host holds it, which is the order BIFF wants on a little-endian
        // machine.
        std::memcpy(raw, &value, 8);
        cell.append(raw, 8);
        Record(sheet, 0x0203, cell);
    }
    Record(sheet, 0x000A, "");

    // The sheet follows the globals directly, so their length is the offset of its BOF. The patch
    // goes past the 4-byte record header and replaces four bytes with four, which leaves that
    // length true.
    uint32_t offset = uint32_t(globals.size());
    std::string patch;
    Put32(patch, offset);
    globals.replace(sheetRecord + 4, 4, patch);
    return globals + sheet;
}

TEST(BiffRecordsXlrd, XlrdReadsTheFontsAndFormatsWeEncode) {
    // fonts[4] is thus font 5 of the file: FontIndex 5 below means the bold font and FontIndex 11
    // the last one, Courier New.
    std::vector<TFontRecord> fonts(4);  // indexes 0-3; the file skips 4
    auto font = [&fonts](auto change) {
        TFontRecord f;
        change(f);
        fonts.push_back(f);
    };
    font([](TFontRecord& f) { f.Bold = 1; });
    font([](TFontRecord& f) { f.Italic = f.StrikeOut = 1; });
    font([](TFontRecord& f) { f.Underline = 1; });
    font([](TFontRecord& f) { f.Underline = 1; f.UnderlineKind = 2; });
    font([](TFontRecord& f) { f.Underline = 1; f.UnderlineKind = 4; });
    font([](TFontRecord& f) { f.Script = 1; f.Color = 3; f.Size = 12; });
    font([](TFontRecord& f) { f.Script = 2; f.Color = 5; SetFontNameOfRecord(f, u"Courier New"); f.Size = 14; });

    std::vector<TXFRecord> xfs;
    auto xf = [&xfs](auto change) {
        TXFRecord x;
        change(x);
        xfs.push_back(x);
    };
    xf([](TXFRecord& x) { x.Style = 1; });  // XF 0: the default style
    xf([](TXFRecord&) {});
    xf([](TXFRecord& x) { x.BorderStyle[bdLeft] = 1; });
    xf([](TXFRecord& x) { x.BorderStyle = {1, 2, 5, 13}; x.BorderColor = {3, 4, 5, 6}; });
    xf([](TXFRecord& x) { x.FillPattern = 1; x.FillColor = 3; });
    xf([](TXFRecord& x) { x.FillPattern = 2; x.PatternColor = 5; x.FillColor = 4; });
    xf([](TXFRecord& x) { x.HAlign = 2; x.VAlign = 1; x.Wrap = 1; x.Rotation = 90; x.Indent = 3; });
    xf([](TXFRecord& x) { x.HAlign = 3; x.VAlign = 0; x.FontIndex = 5; x.NumberFormat = 164; });
    xf([](TXFRecord& x) { x.FontIndex = 11; x.NumberFormat = 14; x.Rotation = 255; });

    TempDir dir;
    std::string path = dir.file("formats.xls");
    {
        TCFile file(TCFile::cfCreate, path);
        std::string stream = MinimalWorkbook(fonts, xfs);
        stream.resize((stream.size() + 511) / 512 * 512, '\0');
        ASSERT_TRUE(file.Root().CreateStream("Workbook").WriteBuffer(stream.data(), stream.size()));
        file.Root().Commit();
    }
    std::vector<std::string> theirs = Lines(testsupport::RunPython(kXlrdScript, {path}).out);

    std::vector<std::string> ours;
    for (const auto& f : fonts) ours.push_back(FontLine(f));
    for (const auto& x : xfs) ours.push_back(XFLine(x));
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(NormaliseColours(theirs[i]), ours[i]) << i;
}

// A workbook LibreOffice saves: our codecs read its FONT and XF records as xlrd does.
TEST(BiffRecordsXlrd, OurDecodersReadALibreOfficeWorkbookAsXlrdDoes) {
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir dir;
    testsupport::WriteFile(dir.file("styled.html"), R"(<html><body><table>
<tr><td><b>Bold</b></td><td><i>Italic</i></td><td><u>Under</u></td><td align="right">12.5</td></tr>
<tr><td style="font-family:'Courier New';font-size:14pt">Courier</td><td align="center">mid</td></tr>
</table></body></html>)");
    const std::string path = testsupport::ConvertWithLibreOffice({dir.file("styled.html")}, "xls:MS Excel 97",
                                                                 dir.path().string(), "HTML (StarCalc)")[0];

    std::vector<std::string> theirs = Lines(testsupport::RunPython(kXlrdScript, {path}).out);

    std::vector<std::string> ours;
    TCFile file(TCFile::cfOpen, path);
    auto* workbook = static_cast<TCFileStream*>(file.Root().FindItem("Workbook"));
    ASSERT_NE(workbook, nullptr);
    TBIFFStream biff(*workbook);
    std::vector<std::string> xfLines;
    // 0x000A is EOF and ends the globals, where the FONT and XF records are; the sheets after it
    // are not read.
    while (biff.ReadRecord() && biff.Record().RecType != 0x000A) {
        const std::string& body = biff.Record().Data.Bytes();
        if (biff.Record().RecType == 0x0031) {
            TFontRecord f;
            FontRecordFromBiff(body, f);
            ours.push_back(FontLine(f));
        } else if (biff.Record().RecType == 0x00E0) {
            TXFRecord x;
            XFRecordFromBiff(body, x);
            xfLines.push_back(XFLine(x));
        }
    }
    // The script prints the fonts before the XFs, so the XF lines were held back to give the same
    // order.
    ours.insert(ours.end(), xfLines.begin(), xfLines.end());
    ASSERT_GT(xfLines.size(), 15u);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        std::string expected = NormaliseColours(theirs[i]);
        EXPECT_EQ(expected, ours[i]) << i;
    }
}

}  // namespace
}  // namespace xls
