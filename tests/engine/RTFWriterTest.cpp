// The RTF document model and the RTF writer: page measures, text escapes,
// font and colour tables and style commands, column widths measured through
// a replaceable font-metrics object, and documents converted to .docx by
// LibreOffice and read by python3-docx (table cells, page size, margins).

#include "engine/CoreDataExport.h"
#include "engine/FontMetrics.h"
#include "engine/RTFDataWriter.h"
#include "engine/RTFDocument.h"
#include "engine/XMLDataWriter.h"
#include "writers/Writers.h"

#include "WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/StringList.h"
#include "support/LibreOffice.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using writertest::Hex;
using writertest::MakeDataSet;

void Export(TRtfDataWriter& writer, TDataSet& ds, const std::string& path)
{
    writertest::ExportToFile(writer, writer.RtfProperties().FileProp(), ds, path);
}

std::string RtfText(std::string_view utf8, size_t* replaced = nullptr)
{
    std::string out;
    const size_t n = AppendRTFText(out, utf8);
    if (replaced) *replaced = n;
    return out;
}

// Every character of a text is "w" wide: 7 pixels.
class TFixedMetrics : public IFontMetrics {
public:
    int TextWidth(std::string_view, int, TFontStyles, std::string_view text) const override
    {
        return 7 * static_cast<int>(text.size());
    }
};

TEST(RTFDocument, PageMeasures)
{
    EXPECT_EQ(MillimetresToTwips(210), 11907);
    EXPECT_EQ(MillimetresToTwips(297), 16839);
    TRTFPageProperties page;
    EXPECT_EQ(MillimetresToTwips(page.GetPaperWidth()), 11907);
    EXPECT_EQ(MillimetresToTwips(page.GetPaperHeight()), 16839);
    EXPECT_EQ(MillimetresToTwips(page.LeftMargin), 1701);
    EXPECT_EQ(MillimetresToTwips(page.RightMargin), 850);
    EXPECT_EQ(MillimetresToTwips(page.TopMargin), 1134);
    page.PageOrientation = poLandscape;
    EXPECT_EQ(page.GetPaperWidth(), 297);
    EXPECT_EQ(page.GetPaperHeight(), 210);
    page.PageSize = psCustom;
    page.PageWidth = 100;
    page.PageHeight = 50;
    EXPECT_EQ(page.GetPaperWidth(), 50);
    EXPECT_EQ(page.GetPaperHeight(), 100);

    EXPECT_EQ(RTFPageSizeByName("letter"), psLetter);
    EXPECT_EQ(RTFPageSizeByName(""), psCustom);
    EXPECT_EQ(RTFPageSizeByName("A6"), psCustom);
    EXPECT_EQ(RTFPageSizeName(psB5), "B5");
    EXPECT_EQ(RTFPageSizeName(psCustom), "");
    TStringList names;
    FillRTFPageSizeList(names);
    ASSERT_EQ(names.Count(), 7);
    EXPECT_EQ(names[6], "Legal");
}

TEST(RTFDocument, TextEscapesAreSigned16BitCodeUnits)
{
    struct Case {
        std::string text;
        const char* rtf;
        size_t replaced = 0;
    };
    const Case cases[] = {
        {"A b-1", "A b-1"},
        {"\xC3\xA9", "\\u0233?"},                  // é
        {"\xE4\xB8\xAD", "\\u20013?"},             // U+4E2D
        {"\xEF\xBC\xA1", "\\u-223?"},              // U+FF21, above 32767
        {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},  // U+1F600 as a surrogate pair
        {"{\\}", "\\{\\\\\\}"},
        {"a\r\nb\n c\td", "a\\line b\\line  c\\tab d"},
        // Control characters, which readers do not keep, and bytes that are
        // not UTF-8 become U+FFFD and are counted; DEL is kept; U+FFFD
        // itself is no replacement.
        {"x\x01y", "x\\u-003?y", 1},
        {"\x1A", "\\u-003?", 1},
        {"\xD0\xA9\x05m", "\\u1065?\\u-003?m", 1},
        {std::string("\0\x1F\x7F", 3), "\\u-003?\\u-003?\\u0127?", 2},
        {"a\xFF\xC3", "a\\u-003?\\u-003?", 2},
        {"\xEF\xBF\xBD", "\\u-003?"},
    };
    for (const Case& c : cases) {
        size_t replaced = 0;
        EXPECT_EQ(RtfText(c.text, &replaced), c.rtf) << c.text;
        EXPECT_EQ(replaced, c.replaced) << c.text;
    }
    EXPECT_EQ(RTFFontSize(12), 24);
    EXPECT_EQ(RTFFontSize(7), 14);
}

TEST(RTFDocument, TablesShareEntriesAndIgnoreTheSystemColourMarker)
{
    TempDir dir;
    TRTFFile file(dir.file("t.rtf"));
    file.Open();
    TNvRTFWriter& w = *file.Writer();
    TFont arial;
    arial.SetName("Arial");
    arial.SetSize(10);
    TFont lower;
    lower.SetName("arial");
    lower.SetSize(14);
    EXPECT_EQ(w.FontCommand(arial), "\\f0\\fs20");
    EXPECT_EQ(w.FontCommand(lower), "\\f0\\fs28");
    EXPECT_EQ(w.FontTable().Count(), 1);
    // Entry 1 is the first colour used (0 stands for the reader's automatic colour).
    const int before = w.ColorTable().Count();
    EXPECT_EQ(w.ColorCommand(0x123456, 1), "\\cbpat" + std::to_string(before + 1));
    EXPECT_EQ(w.ColorCommand(0x123456, 2), "\\trcbpat" + std::to_string(before + 1));
    EXPECT_EQ(w.ColorCommand(0x123456, 9), "");
    // The window-text colour (index 8) is the table entry red 8.
    EXPECT_EQ(w.ColorCommand(clWindowText, 0), w.ColorCommand(0x000008, 0));
    file.Close();
}

TEST(RTFDocument, EmptyDocumentHoldsHeaderTablesPageStyleAndRowDefinition)
{
    TempDir dir;
    TRTFFile file(dir.file("empty.rtf"));
    file.Open();
    // The body's work file has no name from the start, so nothing outlives
    // the process.
    const std::string temp = file.Writer()->TempFileName();
    EXPECT_FALSE(std::filesystem::exists(temp));
    file.BeginRow();
    file.AddCell(1000);
    file.AddCell(500);
    file.EndParagraph();
    file.Close();
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(ReadFile(dir.file("empty.rtf")),
              "{\\rtf1\\ansi\\deff0\\deftab720\r\n"
              "{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
              "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}\r\n"
              "\\paperw11907\\paperh16839\r\n"
              "\\margl1701\r\n\\margr850\r\n\\margt1134\r\n\\margb1134\r\n"
              "\\ql\\cbpat2\\f0\\fs20\\cf1\r\n"
              "\\par\\trowd\\trql\\trgaph0\\trleft36\r\n"
              "\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth\\cellx1036\r\n"
              "\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth\\cellx1536\r\n"
              "\\pard\r\n"
              "}");
}

TEST(RTFDocument, StyleChangesWriteOnlyWhatChanged)
{
    TempDir dir;
    TRTFFile file(dir.file("s.rtf"));
    file.Properties().Page().HeaderText = "Head é";
    file.Open();
    file.BeginRow();
    file.AddCell(1000);
    file.WriteCell("a");
    file.Style().BackgroundColor = 0x00FF00;
    file.WriteCell("b");
    file.Style().Font().SetStyle({fsBold});
    file.Style().Alignment = talRight;
    file.WriteCell("c");
    file.Style().Font().SetStyle({});
    file.WriteCell("d");
    file.EndRow();
    file.EndParagraph();
    file.Close();
    const std::string text = ReadFile(dir.file("s.rtf"));
    EXPECT_NE(text.find(" a\\cell \\cbpat3 b\\cell \\qr\\b c\\cell \\b0 d\\cell\\row\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("{\\header Head \\u0233?}\r\n"), std::string::npos) << text;
}

class RTFWriter : public ::testing::Test {
protected:
    RTFWriter()
    {
        writertest::UseIsoFormats(writer_);
        writer_.SetFontMetrics(&metrics_);
    }

    TempDir dir_;
    TFixedMetrics metrics_;
    TRtfDataWriter writer_;
};

TEST_F(RTFWriter, ColumnWidthsComeFromTheFieldWidthAndName)
{
    auto ds = MakeDataSet({{"a", ftInteger}, {"wide", ftString, 200}, {"a_rather_long_column_name", ftString, 3},
                           {"m", ftMemo}, {"b", ftBlob}, {"u", ftVariant}},
                          {});
    ds->Fields(5).SetDisplayWidth(0);
    // display width 11 for integers; 50 at most; the name when longer;
    // 50 for memos, 20 for other blobs, 10 when there is no width.
    const std::vector<int> want = {11 * 7 * 11, 11 * 7 * 50, 11 * 7 * 25, 11 * 7 * 50, 11 * 7 * 20, 11 * 7 * 10};
    EXPECT_EQ(writer_.EstimateColumnWidths(*ds), want);
}

TEST_F(RTFWriter, AutofitOnlyNarrowsColumns)
{
    auto cells = [&](TDataSet& ds) {
        Export(writer_, ds, dir_.file("fit.rtf"));
        const std::string text = ReadFile(dir_.file("fit.rtf"));
        std::vector<int> edges;
        for (size_t pos = text.find("\\cellx"); pos != std::string::npos; pos = text.find("\\cellx", pos + 1))
            edges.push_back(std::stoi(text.substr(pos + 6)));
        return edges;
    };
    writer_.RtfProperties().AutofitColumns = true;
    auto narrow = MakeDataSet({{"a", ftString, 10}, {"b", ftString, 10}}, {});
    EXPECT_EQ(cells(*narrow), (std::vector<int>{36 + 770, 36 + 1540}));
    // Three columns of 50 "w" (3850 twips each) on an A4 page with 30 and 15
    // mm margins (9355 twips printable): each scaled to 9355 / 11550.
    auto wide = MakeDataSet({{"a", ftString, 60}, {"b", ftString, 60}, {"c", ftString, 60}}, {});
    EXPECT_EQ(cells(*wide), (std::vector<int>{36 + 3118, 36 + 2 * 3118, 36 + 3 * 3118}));
    writer_.RtfProperties().AutofitColumns = false;
    wide->First();
    EXPECT_EQ(cells(*wide), (std::vector<int>{36 + 3850, 36 + 7700, 36 + 11550}));
}

TEST_F(RTFWriter, CaptionRowThenOneRowPerRecordWithEmptyCellsForNulls)
{
    writer_.RtfProperties().CaptionProp().WriteCaptions = true;
    writer_.RtfProperties().BgColor = 0x0000FF;
    auto ds = MakeDataSet({{"id", ftInteger}, {"s", ftString, 5}},
                          {{TDbValue::FromInteger(1), TDbValue()}, {TDbValue(), TDbValue::FromString("x")}});
    ds->Fields(1).SetDisplayLabel("Label");
    Export(writer_, *ds, dir_.file("c.rtf"));
    const std::string text = ReadFile(dir_.file("c.rtf"));
    // Caption row on the caption grey, data rows on the data colour; one
    // row definition for all.
    EXPECT_NE(text.find("\\red160\\green160\\blue164;"), std::string::npos);
    EXPECT_NE(text.find("\\red255\\green0\\blue0;"), std::string::npos);
    const size_t caption = text.find(" id\\cell");
    const size_t label = text.find(" Label\\cell\\row");
    const size_t first = text.find(" 1\\cell \\cell\\row");
    const size_t second = text.find("\\trcbpat", first);
    ASSERT_NE(caption, std::string::npos) << text;
    ASSERT_NE(label, std::string::npos) << text;
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(" \\cell x\\cell\\row", second), std::string::npos) << text;
    EXPECT_EQ(text.find("\\trowd", text.find("\\trowd") + 1), std::string::npos);
    EXPECT_EQ(writer_.RowCount(), 3);
}

TEST_F(RTFWriter, AValueThatFailsKeepsTheEarlierFile)
{
    auto ds = MakeDataSet({{"s", ftString, 5}, {"n", ftInteger}},
                          {{TDbValue::FromString("a"), TDbValue::FromInteger(1)},
                           {TDbValue::FromString("b"), TDbValue::FromString("x")}});
    testsupport::WriteFile(dir_.file("half.rtf"), "earlier");
    EXPECT_THROW(Export(writer_, *ds, dir_.file("half.rtf")), EConvertError);
    EXPECT_EQ(ReadFile(dir_.file("half.rtf")), "earlier");
    EXPECT_EQ(testsupport::ListFiles(dir_.path()), std::vector<std::string>{"half.rtf"});
}

// Word and LibreOffice show at most 63 cells of a table row (LibreOffice
// puts the rest into the last cell): a wider table is written whole, and the
// object's result says so.
TEST_F(RTFWriter, ATableWiderThanWordAndLibreOfficeShowIsWrittenWholeWithANote)
{
    for (const int columns : {63, 64, 70}) {
        SCOPED_TRACE(columns);
        std::vector<TColumnInfo> fields;
        std::vector<TDbValue> row;
        for (int c = 0; c < columns; ++c) {
            fields.push_back({"c" + std::to_string(c), ftInteger});
            row.push_back(TDbValue::FromInteger(c));
        }
        auto ds = MakeDataSet(fields, {row, row});
        Export(writer_, *ds, dir_.file("wide.rtf"));
        const std::string text = ReadFile(dir_.file("wide.rtf"));
        size_t cells = 0;
        for (size_t pos = text.find("\\cell "); pos != std::string::npos; pos = text.find("\\cell", pos + 1))
            cells += text.compare(pos, 6, "\\cellx") != 0;
        EXPECT_EQ(cells, size_t(2 * columns));
        EXPECT_NE(text.find(" " + std::to_string(columns - 1) + "\\cell\\row"), std::string::npos);
        if (columns <= 63) {
            EXPECT_TRUE(writer_.Notes().empty());
        } else {
            const std::string n = std::to_string(columns);
            EXPECT_EQ(writer_.Notes(), std::vector<std::string>{
                "The table has " + n + " columns, but Word and LibreOffice show at most 63 cells in a row "
                "(LibreOffice puts the values of columns 63 to " + n + " into the last one); the file holds every column."});
        }
    }
}

// A value's control characters (but tab and line breaks) are written as
// U+FFFD, and the object's result says how many of which column; captions
// are no values and a clean export says nothing.
TEST_F(RTFWriter, ControlCharactersOfValuesAreCountedPerColumn)
{
    writer_.RtfProperties().CaptionProp().WriteCaptions = true;
    auto ds = MakeDataSet({{"id", ftInteger}, {"s\x01", ftWideString, 10}, {"m", ftWideMemo}},
                          {{TDbValue::FromInteger(1), TDbValue::FromString("\x1A"), TDbValue::FromString("a\r\nb\tc")},
                           {TDbValue::FromInteger(2), TDbValue::FromString("\xD0\xA9\x05m\x1B"), TDbValue()},
                           {TDbValue::FromInteger(3), TDbValue::FromString("ok"), TDbValue::FromString("\x7F\x0B")}});
    Export(writer_, *ds, dir_.file("c.doc"));
    const std::string text = ReadFile(dir_.file("c.doc"));
    EXPECT_NE(text.find(" \\u-003?\\cell"), std::string::npos) << text;
    EXPECT_NE(text.find(" \\u1065?\\u-003?m\\u-003?\\cell"), std::string::npos) << text;
    EXPECT_NE(text.find(" \\u0127?\\u-003?\\cell"), std::string::npos) << text;
    EXPECT_EQ(writer_.Notes(), std::vector<std::string>{
                                   "4 character(s) that RTF readers do not keep (control characters, bytes that are not "
                                   "UTF-8) were written as U+FFFD: 3 in column \"s\x01\", 1 in column \"m\"."});

    auto clean = MakeDataSet({{"s", ftWideString, 10}}, {{TDbValue::FromString("a\r\nb\tc")}});
    Export(writer_, *clean, dir_.file("clean.rtf"));
    EXPECT_TRUE(writer_.Notes().empty());
}

TEST_F(RTFWriter, SettingsCopyAndRegistration)
{
    TRtfWriterProperties a;
    a.Font().SetName("Tahoma");
    a.CaptionFont().SetSize(20);
    a.PageProp().PageSize = psLetter;
    a.AutofitColumns = true;
    a.BgColor = 1;
    a.BgCaptionColor = 2;
    a.ColumnWidth = {"10", "20"};
    a.CaptionProp().WriteCaptions = true;
    TRtfWriterProperties b;
    b.Assign(a);
    EXPECT_EQ(b.Font().Name(), "Tahoma");
    EXPECT_EQ(b.CaptionFont().Size(), 20);
    EXPECT_EQ(b.PageProp().PageSize, psLetter);
    EXPECT_TRUE(b.AutofitColumns);
    EXPECT_EQ(b.BgColor, 1);
    EXPECT_EQ(b.BgCaptionColor, 2);
    EXPECT_EQ(b.ColumnWidth, a.ColumnWidth);
    EXPECT_TRUE(b.CaptionProp().WriteCaptions);
    EXPECT_EQ(TRtfWriterProperties().Font().Color(), clWindowText);

    RegisterAllWriters();
    EXPECT_NE(dynamic_cast<TXMLDataWriter*>(CreateDataWriter(TExportTypeCode::XML).get()), nullptr);
    for (TExportTypeCode code : {TExportTypeCode::RTF, TExportTypeCode::DOC}) {
        auto writer = CreateDataWriter(code);
        EXPECT_NE(dynamic_cast<TRtfDataWriter*>(writer.get()), nullptr);
        EXPECT_NE(dynamic_cast<TRtfWriterProperties*>(CreateDataWriterProperties(code).get()), nullptr);
    }
}

// Both writers' settings go through the project storage by their published
// names and come back equal.
TEST(WriterSettingsStorage, RtfAndXmlSettingsRoundTrip)
{
    TRtfWriterProperties rtf;
    rtf.PageProp().PageSize = psLegal;
    rtf.PageProp().PageOrientation = poLandscape;
    rtf.PageProp().FooterText = "page <1> & more";
    rtf.CaptionFont().SetStyle({fsBold, fsItalic});
    rtf.BgCaptionColor = 0x123456;
    rtf.AutofitColumns = true;
    rtf.ColumnWidth = {"1", "2"};
    TRtfWriterProperties rtfBack;
    const std::string rtfText = writertest::StoreAndLoad(rtf, rtfBack);
    for (const char* name : {"<DataFormats>", "<CaptionProp>", "<PageProp>", "<Font>", "<BgColor>",
                             "<BgCaptionColor>", "<CaptionFont>", "<ColumnWidth>", "<AutofitColumns>"})
        EXPECT_NE(rtfText.find(name), std::string::npos) << name;
    EXPECT_EQ(rtfBack.PageProp().PageSize, psLegal);
    EXPECT_EQ(rtfBack.PageProp().PageOrientation, poLandscape);
    EXPECT_EQ(rtfBack.PageProp().FooterText, "page <1> & more");
    EXPECT_TRUE(rtfBack.CaptionFont().Style().Contains(fsItalic));
    EXPECT_EQ(rtfBack.BgCaptionColor, 0x123456);
    EXPECT_TRUE(rtfBack.AutofitColumns);
    EXPECT_EQ(rtfBack.ColumnWidth, rtf.ColumnWidth);

    TXMLWriterProperties xml;
    xml.CenerateXsd = true;
    xml.EncodingAttr = "utf-8";
    xml.TableName = "not stored";
    TXMLWriterProperties xmlBack;
    const std::string xmlText = writertest::StoreAndLoad(xml, xmlBack);
    EXPECT_NE(xmlText.find("<CenerateXsd>"), std::string::npos);
    EXPECT_EQ(xmlText.find("DataFormats"), std::string::npos);
    EXPECT_EQ(xmlText.find("not stored"), std::string::npos);
    EXPECT_TRUE(xmlBack.CenerateXsd);
    EXPECT_EQ(xmlBack.EncodingAttr, "utf-8");
}

TEST(RTFDocument, TemporaryTextGoesWithTheDocumentAlsoWithoutClose)
{
    TempDir dir;
    std::string temp;
    {
        TRTFFile file(dir.file("dropped.rtf"));
        file.Open();
        temp = file.Writer()->TempFileName();
        file.BeginRow();
        EXPECT_FALSE(std::filesystem::exists(temp));
    }
    EXPECT_FALSE(std::filesystem::exists(temp));
    TRTFFile missing(dir.file("no/such/folder/x.rtf"));
    EXPECT_THROW(missing.Open(), Exception);
}

TEST(FontMetrics, TableWidthsAt96Dpi)
{
    const IFontMetrics& m = DefaultFontMetrics();
    // Arial's "w" is 722/1000 em; at 12 points an em is 16 pixels.
    EXPECT_EQ(m.TextWidth("Arial", 12, {}, "w"), 12);
    EXPECT_EQ(m.TextWidth("arial", 12, {}, "www"), 36);
    EXPECT_EQ(m.TextWidth("Liberation Sans", 12, {}, "w"), 12);
    // Courier New is monospaced: 600/1000 em for every character.
    EXPECT_EQ(m.TextWidth("Courier New", 10, {}, "iiii"), m.TextWidth("Courier New", 10, {}, "WWWW"));
    EXPECT_GT(m.TextWidth("Arial", 12, {fsBold}, "abcdefgh"), m.TextWidth("Arial", 12, {}, "abcdefgh"));
    EXPECT_GT(m.TextWidth("Times New Roman", 24, {}, "Zoë"), 0);
    // A wide East Asian character takes a full em.
    EXPECT_EQ(m.TextWidth("Tahoma", 12, {}, "日本"), 32);
    EXPECT_EQ(m.TextWidth("Calibri", 12, {}, ""), 0);
    EXPECT_EQ(m.TextWidth("No Such Font", 12, {}, "w"), m.TextWidth("Arial", 12, {}, "w"));
}

// ---- LibreOffice as the independent reader ----

// Compares the first table's cells and the page set-up of a .docx with the
// expectation file: the first line "width height left right top bottom" in
// twips, the hex-encoded page header, then one line per row of tab-separated
// hex-encoded cell texts.
const char* const kDocxScript = R"PY(
import sys, docx
doc = docx.Document(sys.argv[1])
lines = open(sys.argv[2], encoding="ascii").read().splitlines()
page = [int(x) for x in lines[0].split()]
s = doc.sections[0]
have = [s.page_width.twips, s.page_height.twips, s.left_margin.twips, s.right_margin.twips,
        s.top_margin.twips, s.bottom_margin.twips]
bad = []
for name, a, b in zip(["width", "height", "left", "right", "top", "bottom"], have, page):
    if abs(a - b) > 10:
        bad.append("%s %d, expected %d" % (name, a, b))
header = bytes.fromhex(lines[1]).decode("utf-8")
have_header = "\n".join(p.text for p in s.header.paragraphs) if header else ""
if have_header != header:
    bad.append("header %r, expected %r" % (have_header, header))
rows = [[bytes.fromhex(c).decode("utf-8") for c in line.split("\t")] for line in lines[2:]]
if not doc.tables:
    bad.append("no table")
else:
    got = [[c.text for c in r.cells] for r in doc.tables[0].rows]
    if len(got) != len(rows):
        bad.append("%d rows, expected %d" % (len(got), len(rows)))
    for i, (g, w) in enumerate(zip(got, rows)):
        if g != w:
            bad.append("row %d: %r vs %r" % (i, [x[:40] for x in g], [x[:40] for x in w]))
print("\n".join(bad))
sys.exit(1 if bad else 0)
)PY";

std::string Expectation(const TRTFPageProperties& page, const std::vector<std::vector<std::string>>& rows)
{
    std::string out = std::to_string(MillimetresToTwips(page.GetPaperWidth())) + " " +
                      std::to_string(MillimetresToTwips(page.GetPaperHeight())) + " " +
                      std::to_string(MillimetresToTwips(page.LeftMargin)) + " " +
                      std::to_string(MillimetresToTwips(page.RightMargin)) + " " +
                      std::to_string(MillimetresToTwips(page.TopMargin)) + " " +
                      std::to_string(MillimetresToTwips(page.BottomMargin)) + "\n" + Hex(page.HeaderText) + "\n";
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) out += (i ? "\t" : "") + Hex(row[i]);
        out += "\n";
    }
    return out;
}

std::string KindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: case ftBCD: case ftFMTBcd: case ftCurrency: return "num";
    case ftBoolean: return "bool";
    case ftDateTime: return "datetime";
    case ftBlob: case ftBytes: case ftVarBytes: return "blob";
    default: return "text";
    }
}

// The first table of a .docx against the rows sqlite3 reads: a caption row of
// the column names, then the values as the ISO formats write them (NULL as an
// empty cell, line breaks as the reader's "\n").
const char* const kSqliteDocxScript = R"PY(
import datetime, sqlite3, sys, docx
db, sql, path, kinds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].split(",")
cur = sqlite3.connect(db).execute(sql)
names = [d[0] for d in cur.description]
want = cur.fetchall()
rows = [[c.text for c in r.cells] for r in docx.Document(path).tables[0].rows]
bad = []
if len(rows) != len(want) + 1:
    bad.append("%d rows, expected %d" % (len(rows), len(want) + 1))
if len(rows[0]) != len(names) or any(not (h == n or h.endswith("." + n)) for h, n in zip(rows[0], names)):
    bad.append("caption %r vs %r" % (rows[0], names))
def same(kind, v, text):
    if v is None:
        return text == ""
    if kind == "int":
        return text == str(int(v))
    if kind == "num" or (kind == "text" and isinstance(v, (int, float))):
        return "%.14e" % float(text) == "%.14e" % float(v)
    if kind == "bool":
        return text == ("true" if v else "false")
    if kind == "datetime":
        return text == datetime.datetime.fromisoformat(v).strftime("%Y-%m-%d %H:%M:%S")
    if kind == "blob":
        return True  # bytes that are no text; the cell only has to exist
    return text == v.replace("\r\n", "\n").replace("\r", "\n")
for r, (got, values) in enumerate(zip(rows[1:], want)):
    if len(got) != len(values):
        bad.append("row %d has %d cells" % (r, len(got)))
        continue
    for name, kind, text, v in zip(names, kinds, got, values):
        if not same(kind, v, text):
            bad.append("row %d %s (%s): %r vs %r" % (r, name, kind, text[:60], v[:60] if isinstance(v, (str, bytes)) else v))
print("\n".join(bad))
sys.exit(1 if bad else 0)
)PY";

class RTFThroughLibreOffice : public writertest::SampleDatabaseSuite {};

TEST_F(RTFThroughLibreOffice, CellsAndPageSetUpReadBackFromDocx)
{
    struct Document {
        std::string file;
        std::string expect;
    };
    std::vector<Document> documents;

    // Awkward values from memory, captions on, default A4 page, RTF type.
    {
        std::string longText;
        while (longText.size() < 20000) longText += "Zoë 日本 😀 {\\} ";
        auto ds = MakeDataSet({{"id", ftInteger}, {"a<b>&{c}", ftWideString, 20}, {"f", ftFloat}, {"day", ftDate},
                               {"lines", ftMemo}, {"bin", ftBlob}},
                              {{TDbValue::FromInteger(1), TDbValue::FromString(longText), TDbValue::FromFloat(12.5),
                                TDbValue::FromDateTime(EncodeDate(2024, 2, 29)), TDbValue::FromString("a\r\nb\nc\td"),
                                TDbValue::FromBytes(std::string("\0\1AB\xff", 5))},
                               {TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue()},
                               {TDbValue::FromInteger(3), TDbValue::FromString(""), TDbValue::FromFloat(-0.25),
                                TDbValue::FromDateTime(EncodeDate(1, 1, 1)), TDbValue::FromString(""),
                                TDbValue::FromBytes("")}});
        TRtfDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.RtfProperties().CaptionProp().WriteCaptions = true;
        writer.RtfProperties().AutofitColumns = true;
        Document d{dir_->file("memory.rtf"), {}};
        Export(writer, *ds, d.file);
        // Line breaks and tabs survive; bytes that are no text become U+FFFD.
        const std::vector<std::vector<std::string>> rows = {{"id", "a<b>&{c}", "f", "day", "lines", "bin"},
                  {"1", longText, "12.5", "2024-02-29", "a\nb\nc\td", "\xEF\xBF\xBD\xEF\xBF\xBD" "AB\xEF\xBF\xBD"},
                  {"", "", "", "", "", ""},
                  {"3", "", "-0.25", "0001-01-01", "", ""}};
        d.expect = Expectation(writer.RtfProperties().PageProp(), rows);
        documents.push_back(std::move(d));
    }
    // Control characters as "MS Word" (.doc): LibreOffice keeps no form of
    // them (it reads a \uN? escape of one as the digit 0), so each is
    // U+FFFD, as the note says; DEL is kept.
    {
        auto ds = MakeDataSet({{"a", ftWideString, 10}, {"b", ftWideString, 10}},
                              {{TDbValue::FromString("\x1A"), TDbValue::FromString("\xD0\xA9\x05m")},
                               {TDbValue::FromString("x\x7Fy"), TDbValue::FromString("\x01\x1F")}});
        TRtfDataWriter writer;
        writertest::UseIsoFormats(writer);
        Document d{dir_->file("controls.doc"), {}};
        Export(writer, *ds, d.file);
        EXPECT_EQ(writer.Notes().size(), 1u);
        d.expect = Expectation(writer.RtfProperties().PageProp(),
                               {{"\xEF\xBF\xBD", "\xD0\xA9\xEF\xBF\xBDm"}, {"x\x7Fy", "\xEF\xBF\xBD\xEF\xBF\xBD"}});
        documents.push_back(std::move(d));
    }
    // A table of 70 columns: LibreOffice shows 63 cells a row and puts the
    // values of the others into the last one, as the writer's note says.
    {
        std::vector<TColumnInfo> fields;
        std::vector<TDbValue> values;
        std::vector<std::string> shown;
        for (int c = 0; c < 70; ++c) {
            fields.push_back({"c" + std::to_string(c), ftInteger});
            values.push_back(TDbValue::FromInteger(c));
            if (c < 63) shown.push_back(std::to_string(c));
            else shown.back() += "\n" + std::to_string(c);
        }
        auto ds = MakeDataSet(fields, {values});
        TRtfDataWriter writer;
        writertest::UseIsoFormats(writer);
        Document d{dir_->file("wide.rtf"), {}};
        Export(writer, *ds, d.file);
        EXPECT_EQ(writer.Notes().size(), 1u);
        d.expect = Expectation(writer.RtfProperties().PageProp(), {shown});
        documents.push_back(std::move(d));
    }
    // The sample database's customers as "MS Word" (.doc), Letter landscape
    // with other margins and no captions.
    {
        TOdbcConnection conn;
        conn.SetOdbcConnectionString(db_->connectionString);
        conn.Open();
        TDbQuery query(&conn, qoForwardOnly);
        query.SetSQL("select id, name, city, active from customers order by id");
        query.Open();
        TRtfDataWriter writer;
        writertest::UseIsoFormats(writer);
        TRTFPageProperties& page = writer.RtfProperties().PageProp();
        page.PageSize = psLetter;
        page.PageOrientation = poLandscape;
        page.LeftMargin = 10;
        page.RightMargin = 12;
        page.TopMargin = 14;
        page.BottomMargin = 16;
        page.HeaderText = "Customers – Zoë";
        Document d{dir_->file("customers.doc"), {}};
        std::vector<std::vector<std::string>> rows;
        Export(writer, query, d.file);
        const char* script = R"PY(
import sqlite3, sys
for r in sqlite3.connect(sys.argv[1]).execute("select id, name, city, active from customers order by id"):
    print("\t".join("null" if v is None else ("true" if v == 1 and i == 3 else "false" if v == 0 and i == 3 else str(v)) for i, v in enumerate(r)))
)PY";
        const auto r = testsupport::RunPython(script, {db_->path});
        std::string line;
        for (char c : r.out) {
            if (c != '\n') {
                line += c;
                continue;
            }
            std::vector<std::string> cells;
            size_t start = 0;
            for (size_t tab = line.find('\t'); ; tab = line.find('\t', start)) {
                std::string cell = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
                // NULL values give empty cells.
                cells.push_back(cell == "null" ? "" : cell);
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            rows.push_back(cells);
            line.clear();
        }
        ASSERT_EQ(rows.size(), 4u);
        d.expect = Expectation(page, rows);
        documents.push_back(std::move(d));
    }
    // Further objects of the sample database, compared value by value with
    // python's sqlite3 reading of the same rows.
    struct Query {
        std::string file;
        std::string sql;
        std::string kinds;
    };
    std::vector<Query> queries;
    {
        TOdbcConnection conn;
        conn.SetOdbcConnectionString(db_->connectionString);
        conn.Open();
        // LibreOffice lays a huge cell out very slowly: the 200 000-byte blob
        // stays out and the long texts are cut to 5 000 characters.
        const char* const statements[] = {
            "select * from orders order by 1",
            "select id, i_small, i_int, i_big, f_real, f_double, d_dec, d_num, b_bool, t_date, t_time, t_datetime, "
            "s_varchar, s_char, s_text from all_types order by 1",
            "select id, substr(body, 1, 5000) as body from long_texts order by 1",
            "select * from \"order 'details\"\"\" order by 1"};
        int n = 0;
        for (const char* sql : statements) {
            Query q{dir_->file("object" + std::to_string(n++) + ".rtf"), sql, {}};
            TDbQuery query(&conn, qoForwardOnly);
            query.SetSQL(q.sql);
            query.Open();
            q.kinds = writertest::FieldKinds(query, KindOf);
            TRtfDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.RtfProperties().CaptionProp().WriteCaptions = true;
            Export(writer, query, q.file);
            queries.push_back(q);
        }
    }

    std::vector<std::string> files;
    for (const auto& d : documents) files.push_back(d.file);
    for (const auto& q : queries) files.push_back(q.file);
    const std::vector<std::string> converted = testsupport::ConvertWithLibreOffice(files, "docx", dir_->file("docx"));
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].file);
        const std::string expect = documents[i].file + ".expect";
        testsupport::WriteFile(expect, documents[i].expect);
        const auto r = testsupport::RunPython(kDocxScript, {converted[i], expect});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    for (size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i].sql);
        const auto r = testsupport::RunPython(kSqliteDocxScript,
                                              {db_->path, queries[i].sql, converted[documents.size() + i], queries[i].kinds});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

}  // namespace
