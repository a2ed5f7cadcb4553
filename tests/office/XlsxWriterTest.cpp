// The XLSX writer: typed values, styles and number formats as openpyxl reads
// them, hard texts read back through an independent XML parser, the package
// (nine parts, xmllint, unzip -t), the cell-text limit, column widths,
// strips and per-cell styles, the sheet's row limit, failures, and the
// numbering of the styles part and the Excel rules beneath it as tables.

#include "OfficeTestSupport.h"
#include "engine/CoreDataExport.h"
#include "engine/WriterSettingsExcel.h"
#include "engine/WriterTestSupport.h"
#include "office/Xlsx.h"
#include "office/XlsxDataWriter.h"
#include "platform/db/MemDataSet.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

#include <gtest/gtest.h>

#include <limits>

#include <filesystem>

namespace {

using testsupport::TempDir;
using officetest::Dec;
using officetest::Money;
using writertest::MakeDataSet;

// Exports a data set through the writer with settings that do not depend on the machine, and lets
// an exception from Execute reach the caller. An existing file is replaced, so a test may write
// one path several times. The data set is not rewound here: a test that exports the same rows
// twice calls First in between.
void ExportXlsx(TDataSet& ds, const std::string& path, const std::function<void(TXlsxDataWriter&)>& setUp = nullptr)
{
    TXlsxDataWriter writer;
    officetest::UseFixedFormats(writer);
    writer.GetOfficeProperties().FileProp().FileName = path;
    writer.GetOfficeProperties().FileProp().DropFileIsExist = true;
    // Runs after the defaults and before the exporter gets the writer, so what a test sets here
    // wins over them.
    if (setUp) setUp(writer);
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    exporter.Execute();
}

// Every cell of the first sheet as openpyxl gives it: repr of the value, one
// line per row, cells separated by " | ".
const char* const kValuesScript = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows():
    print(" | ".join(repr(c.value) for c in row))
)PY";

// The text keeps the type as well as the value: 12.5 is a number, '12.5' a string and None an
// empty cell. If the script fails, the check here reports its error output, and the text returned
// then does not match what the caller expects either.
std::string Values(const std::string& path)
{
    const auto r = testsupport::RunPython(kValuesScript, {path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The sheet part must stay the last entry, because CheckPackage puts another part name in that
// place when a caller gives one.
const std::vector<std::string> kEntries = {
    "[Content_Types].xml", "_rels/.rels",         "docProps/app.xml",     "docProps/core.xml",
    "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
    "xl/worksheets/sheet1.xml"};

// unzip -t, the nine entries and xmllint over every part.
void CheckPackage(const std::string& path, const TempDir& dir, const std::string& sheetPart = "xl/worksheets/sheet1.xml")
{
    const auto t = testsupport::Run({"unzip", "-t", "-q", path});
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    std::vector<std::string> entries = kEntries;
    entries.back() = sheetPart;
    // Another sheet name can fall elsewhere in the order, so the list is sorted after the
    // exchange. The lists are compared whole: a missing part fails, and so does an extra one, such
    // as a work file left in the package.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(officetest::ZipEntries(path), entries);
    // The folder is named after the workbook, typed.xlsx giving typed_parts, so that several
    // workbooks checked in one temporary folder do not mix their parts.
    const std::string folder = dir.file(std::filesystem::path(path).stem().string() + "_parts");
    // A failed ASSERT leaves only this function; the test that called it goes on.
    ASSERT_TRUE(officetest::Unpack(path, folder));
    std::vector<std::string> xmllint = {"xmllint", "--noout"};
    for (const std::string& e : entries) xmllint.push_back(folder + "/" + e);
    const auto lint = testsupport::Run(xmllint);
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
}

TEST(XlsxWriter, TypedValuesFormatsAndStylesAsOpenpyxlReadsThem)
{
    TempDir dir;
    TBcd dec, dec2;
    TryStrToBcd("12.5", dec);
    TryStrToBcd("-99999999.99", dec2);
    // One row of common values, one of small values and edges, one of NULLs and one of extremes.
    // FromCurrency takes ten-thousandths, so 12345678 is expected back as 1234.5678 and -1 as
    // -0.0001. The two dates of 1900 lie on either side of the 29 February that Excel counts in
    // that year and the calendar does not have.
    auto ds = MakeDataSet(
        {{"id", ftInteger}, {"big", ftLargeint}, {"price", ftFloat}, {"cash", ftCurrency}, {"day", ftDate},
         {"at", ftTime}, {"stamp", ftDateTime}, {"name", ftWideString, 40}, {"ok", ftBoolean}, {"dec", ftBCD, 2, 12}},
        {{TDbValue::FromInteger(1234567), TDbValue::FromInteger(9223372036854775807LL), TDbValue::FromFloat(1234.5),
          TDbValue::FromCurrency(12345678), TDbValue::FromDateTime(EncodeDate(2024, 2, 29)),
          TDbValue::FromDateTime(EncodeTime(13, 45, 30, 0)),
          TDbValue::FromDateTime(EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 8)), TDbValue::FromString("Alfreds"),
          TDbValue::FromBoolean(true), TDbValue::FromBcd(dec)},
         {TDbValue::FromInteger(-2), TDbValue::FromInteger(5000000000LL), TDbValue::FromFloat(0.1 + 0.2),
          TDbValue::FromCurrency(-1), TDbValue::FromDateTime(EncodeDate(1900, 2, 28)), TDbValue::FromDateTime(0),
          TDbValue::FromDateTime(EncodeDate(1900, 3, 1) + EncodeTime(12, 0, 0, 0)), TDbValue::FromString(""),
          TDbValue::FromBoolean(false), TDbValue::FromBcd(dec2)},
         // NULL is no value in typed columns and the null text elsewhere.
         {TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(),
          TDbValue()},
         // Dates Excel cannot hold stay readable as text; a time's cell holds
         // what its format shows, the whole seconds.
         {TDbValue::FromInteger(-9223372036854775807LL - 1), TDbValue::FromInteger(0), TDbValue::FromFloat(-1.5e300),
          TDbValue::FromCurrency(0), TDbValue::FromDateTime(EncodeDate(1899, 12, 31)),
          TDbValue::FromDateTime(EncodeTime(23, 59, 59, 999)), TDbValue::FromDateTime(EncodeDate(1, 1, 1)),
          TDbValue::FromString("  blanks  "), TDbValue::FromBoolean(true), TDbValue::FromBcd(TBcd())}});
    const std::string path = dir.file("typed.xlsx");
    ExportXlsx(*ds, path, [](TXlsxDataWriter& w) {
        TOfficeWriterProperties& p = w.GetOfficeProperties();
        // Numbers are written with "." whatever the data formats say.
        p.DataFormats().DecimalSeparator = ",";
        p.DataFormats().DecimalThousandSeparator = ".";
        p.CaptionStyle().Font().SetName("Arial");
        p.CaptionStyle().Font().SetSize(12);
        p.CaptionStyle().Font().SetStyle({fsBold});
        // A colour holds its red in the lowest byte: 0x336699 is red 99, green 66 and blue 33,
        // which openpyxl reports below as FF996633.
        p.CaptionStyle().BackgroundColor = 0x336699;
        p.DataStyle().Font().SetName("Times New Roman");
        p.DataStyle().Font().SetSize(10);
        // White counts as no background, so the data cells are expected to have no fill at all,
        // which is the None in the style lines below.
        p.DataStyle().BackgroundColor = clWhite;
    });
    // The double 0.1 + 0.2 is 0.30000000000000004 and is expected as 0.3, while the 64-bit
    // integers keep all their digits. The time 23:59:59.999 loses its milliseconds because
    // hh:mm:ss hides them; the stamp in the first row keeps its 8 ms because its format ends in
    // .000. An empty string reads as None, a NULL in the text and boolean columns as 'null'.
    EXPECT_EQ(Values(path),
              "'id' | 'big' | 'price' | 'cash' | 'day' | 'at' | 'stamp' | 'name' | 'ok' | 'dec'\n"
              "1234567 | 9223372036854775807 | 1234.5 | 1234.5678 | datetime.datetime(2024, 2, 29, 0, 0) | "
              "datetime.time(13, 45, 30) | datetime.datetime(2021, 3, 4, 5, 6, 7, 8000) | 'Alfreds' | 'true' | 12.5\n"
              "-2 | 5000000000 | 0.3 | -0.0001 | datetime.datetime(1900, 2, 28, 0, 0) | datetime.time(0, 0) | "
              "datetime.datetime(1900, 3, 1, 12, 0) | None | 'false' | -99999999.99\n"
              "None | None | None | None | None | None | None | 'null' | 'null' | None\n"
              "-9223372036854775808 | 0 | -1.5e+300 | 0 | '1899-12-31' | datetime.time(23, 59, 59) | "
              "'0001-01-01' | '  blanks  ' | 'true' | 0\n");

    // Row 2 is the first record under the captions, so its cells give the number format of each
    // column. The list printed last is empty as long as no column widths were written.
    const auto r = testsupport::RunPython(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.title)
print(" | ".join(c.number_format for c in ws[2]))
c = ws["A1"]
print(c.font.name, c.font.sz, c.font.b, c.fill.fill_type, c.fill.fgColor.rgb)
for c in (ws["A2"], ws["H2"]):
    print(c.font.name, c.font.sz, c.font.b, c.fill.fill_type)
print(sorted(ws.column_dimensions.keys()))
)PY",
                                          {path});
    EXPECT_EQ(r.out,
              "sheet1\n"
              "#,###,##0 | #,###,##0 | #,###,##0.00 | \"$\"#,###,##0.00## | yyyy-mm-dd | hh:mm:ss | "
              "yyyy-mm-dd hh:mm:ss.000 | General | General | #,###,##0.00\n"
              "Arial 12.0 True solid FF996633\n"
              "Times New Roman 10.0 False None\n"
              "Times New Roman 10.0 False None\n"
              "[]\n")
        << r.err;

    CheckPackage(path, dir);
    // An empty text has neither an empty value nor a shared-string type.
    ASSERT_TRUE(officetest::Unpack(path, dir.file("typed")));
    const std::string sheet = testsupport::ReadFile(dir.file("typed/xl/worksheets/sheet1.xml"));
    // H is the name column and row 3 the second record, whose name is the empty string: the cell
    // keeps its style 4, that of the data cells, and has no content.
    EXPECT_NE(sheet.find("<c r=\"H3\" s=\"4\"/>"), std::string::npos);
    EXPECT_EQ(sheet.find("<v></v>"), std::string::npos);
    EXPECT_EQ(sheet.find("<v/>"), std::string::npos);
}

// A date a cell has no number for (before 1900) is a text with every part of
// the value down to the second in the locale's full forms, a four-digit year
// and the long time, as the XLS writer writes it: whatever the user's format
// hides (the century, the time, the day, the seconds), the text keeps; below
// the second it holds what the format shows, as a number cell would. A
// date-time at midnight leaves the time out. From 1900 on the cell stays a
// number.
TEST(XlsxWriter, DatesBefore1900KeepEveryPartWhateverTheFormatShows)
{
    TempDir dir;
    auto moment = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return TDbValue::FromDateTime(EncodeDateTime(y, mo, d, h, mi, s, ms));
    };
    // datetime2(7) 1899-12-29 23:59:59.9999999 arrives cut to the millisecond.
    auto ds = MakeDataSet({{"stamp", ftDateTime}, {"day", ftDate}},
                          {{moment(1, 1, 1, 0, 0, 0, 0), TDbValue::FromDateTime(EncodeDate(582, 7, 10))},
                           {moment(1899, 12, 29, 23, 59, 59, 999), TDbValue::FromDateTime(EncodeDate(1753, 1, 1))},
                           {moment(716, 10, 19, 23, 58, 41, 0), TDbValue::FromDateTime(EncodeDate(1899, 12, 31))},
                           {moment(582, 7, 10, 0, 0, 0, 0), TDbValue::FromDateTime(EncodeDate(1, 1, 1))},
                           {moment(1753, 1, 1, 12, 0, 5, 0), TDbValue::FromDateTime(EncodeDate(1900, 1, 1))},
                           {moment(1900, 1, 1, 0, 0, 1, 0), TDbValue()}});
    // The text wanted from the four formats below that show no milliseconds, though each hides
    // something else. The moment 1899-12-29 23:59:59.999 is cut to 23:59:59; rounding would carry
    // it to midnight of the next day. The day column gets the same formats, yet a value without a
    // time never gains one.
    const std::string iso = "'0001-01-01' | '0582-07-10'\n"
                            "'1899-12-29 23:59:59' | '1753-01-01'\n"
                            "'0716-10-19 23:58:41' | '1899-12-31'\n"
                            "'0582-07-10' | '0001-01-01'\n"
                            "'1753-01-01 12:00:05' | datetime.datetime(1900, 1, 1, 0, 0)\n"
                            "datetime.datetime(1900, 1, 1, 0, 0, 1) | None\n";
    // Format decides how a number cell looks and whether an old date shows its thousandths; Locale
    // decides the order and the clock of the text. The last case swaps both, so a day-first format
    // still gives month-first text, and noon comes out as 12:00:05.000 PM.
    const struct {
        const char* Format;
        TFormatSettings Locale;
        std::string Want;
    } cases[] = {
        {"dd.mm.yy hh:nn", TFormatSettings::Invariant(), iso},
        {"hh:nn", TFormatSettings::Invariant(), iso},
        {"yyyy-mm-dd", TFormatSettings::Invariant(), iso},
        {"mmm yy", TFormatSettings::Invariant(), iso},
        {"yyyy-mm-dd hh:nn:ss.zzz", TFormatSettings::Invariant(),
         "'0001-01-01' | '0582-07-10'\n"
         "'1899-12-29 23:59:59.999' | '1753-01-01'\n"
         "'0716-10-19 23:58:41.000' | '1899-12-31'\n"
         "'0582-07-10' | '0001-01-01'\n"
         "'1753-01-01 12:00:05.000' | datetime.datetime(1900, 1, 1, 0, 0)\n"
         "datetime.datetime(1900, 1, 1, 0, 0, 1) | None\n"},
        // The locale's own forms: month first and a 12-hour clock.
        {"dd.mm.yy hh:nn:ss.zzz", TFormatSettings(),
         "'1/1/0001' | '7/10/0582'\n"
         "'12/29/1899 11:59:59.999 PM' | '1/1/1753'\n"
         "'10/19/0716 11:58:41.000 PM' | '12/31/1899'\n"
         "'7/10/0582' | '1/1/0001'\n"
         "'1/1/1753 12:00:05.000 PM' | datetime.datetime(1900, 1, 1, 0, 0)\n"
         "datetime.datetime(1900, 1, 1, 0, 0, 1) | None\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        const std::string path = dir.file("old.xlsx");
        // The export of the case before has read the data set to its end, so without going back to
        // the first record the next workbook would hold captions only.
        ds->First();
        ExportXlsx(*ds, path, [&](TXlsxDataWriter& w) {
            w.SetLocaleSettings(c.Locale);
            TDataWriterFormats& f = w.GetOfficeProperties().DataFormats();
            f.DateTimeFormat = c.Format;
            f.DateFormat = c.Format;
        });
        EXPECT_EQ(Values(path), "'stamp' | 'day'\n" + c.Want);
    }
}

// Texts with markup, quotes, control characters, line ends and what looks
// like SpreadsheetML's escape form, in cells, the sheet name, a font name
// and number formats; read back by python's XML parser, the _xHHHH_ form
// decoded as SpreadsheetML defines it.
TEST(XlsxComponent, HardTextsComeBackExactly)
{
    TempDir dir;
    // XML 1.0 cannot hold most control characters or U+FFFE, the bytes EF BF BE, even as
    // references, so they have to travel in the form _xHHHH_. A text that already looks like that
    // form needs its own underscore escaped: stored as _x005F_x0041_ it decodes to _x0041_, while
    // stored as it stands it would come back as the letter A.
    const std::vector<std::string> texts = {
        "a & b < c > d \"q\" 'x'", "bell\x07 soh\x01 esc\x1b end\x1f", "line\r\nbreak\rcr\nlf\ttab",
        "_x0041_ stays _x005F_ too", "Zoë 日本語 😀", "\xef\xbf\xbe" "nonchar"};
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddColumn({"t", ftWideString, 100});
    ds->AddColumn({"n", ftFloat});
    for (const std::string& t : texts) ds->AppendRow({TDbValue::FromString(t), TDbValue::FromFloat(1.5)});
    ds->Open();
    TNorvex4Xlsx x;
    x.DataSet = ds.get();
    x.FileName = dir.file("hard.xlsx");
    x.SetSheetName("R&D <\"sheet\">");
    // Each entry is a column name, an equals sign and a format. Only the format of n is expected
    // among the custom formats read back; the one for the text column adds none.
    x.UserFormats = {"n=0.00 \"a&b\"", "t=@"};
    x.XlsxOptions.DataStyle.Font.SetName("Font & \"Co\"");
    x.Header = {"head <&>"};
    x.Footer = {"foot"};
    x.RightToLeft = true;
    x.Execute();
    CheckPackage(x.FileName, dir);

    const auto r = testsupport::RunPython(R"PY(
import re, sys, zipfile
import xml.etree.ElementTree as ET
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
z = zipfile.ZipFile(sys.argv[1])
def decode(s):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), s)
strings = [decode("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"])))
           for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns)]
for s in strings:
    print(s.encode("unicode_escape").decode("ascii"))
wb = ET.fromstring(z.read("xl/workbook.xml"))
print(wb.find("m:sheets/m:sheet", ns).get("name"))
st = ET.fromstring(z.read("xl/styles.xml"))
print([f.get("formatCode") for f in st.findall("m:numFmts/m:numFmt", ns)])
print([f.find("m:name", ns).get("val") for f in st.findall("m:fonts/m:font", ns)])
sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
print(sheet.find("m:sheetViews/m:sheetView", ns).get("rightToLeft"),
      [(r.get("r"), r.get("spans")) for r in sheet.findall("m:sheetData/m:row", ns)][::4])
)PY",
                                          {x.FileName});
    // The strings come in the order of the sheet: header, captions, six texts, footer. That makes
    // nine rows, the records being 3 to 8, and the step of four picks rows 1, 5 and 9. Their spans
    // show that a record covers both columns while the header and the footer cover one. The number
    // 1.5 stands in its cell and is no shared string.
    EXPECT_EQ(r.out,
              "head <&>\n"
              "t\n"
              "n\n"
              "a & b < c > d \"q\" 'x'\n"
              "bell\\x07 soh\\x01 esc\\x1b end\\x1f\n"
              "line\\r\\nbreak\\rcr\\nlf\\ttab\n"
              "_x0041_ stays _x005F_ too\n"
              "Zo\\xeb \\u65e5\\u672c\\u8a9e \\U0001f600\n"
              "\\ufffenonchar\n"
              "foot\n"
              "R&D <\"sheet\">\n"
              "['0.00 \"a&b\"']\n"
              "['Calibri', 'Font & \"Co\"']\n"
              "1 [('1', '1:1'), ('5', '1:2'), ('9', '1:1')]\n")
        << r.err;
}

// Texts of random bytes (broken UTF-8, control characters, markup and
// pieces of the escape form among them) still give a workbook that parses:
// every byte is either kept, escaped or replaced.
TEST(XlsxBadInput, RandomBytesInTextsGiveAWellFormedWorkbook)
{
    TempDir dir;
    // A fixed seed and a generator written out here give the same bytes on every run and platform,
    // so a failure can be repeated. The unsigned 32-bit arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes 15 bits from the upper half of the state; the low bits of such a generator repeat
        // after very few steps.
        return (seed >> 16) & 0x7FFF;
    };
    // Fragments that matter most where they meet: an escape form begun and not finished, a whole
    // one, the first bytes of UTF-8 sequences without the rest, and markup. Joined at random they
    // also form new sequences across their borders.
    const std::string pieces[] = {"_x", "_x00", "_x0041_", "&", "<", "\"", "\r", "\xEF\xBF\xBE", "\xF0\x9F", "\xC3"};
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddColumn({"t", ftWideMemo});
    ds->AddColumn({"u", ftString, 50});
    for (int row = 0; row < 200; ++row) {
        std::string a, b;
        for (int k = 0; k < 40; ++k) a += static_cast<char>(next() & 0xFF);
        for (int k = 0; k < 8; ++k) b += pieces[next() % std::size(pieces)];
        ds->AppendRow({TDbValue::FromString(a), TDbValue::FromString(b)});
    }
    ds->Open();
    TNorvex4Xlsx x;
    x.DataSet = ds.get();
    x.FileName = dir.file("random.xlsx");
    x.Header = {"\x01\xFF<&>"};
    x.Execute();
    CheckPackage(x.FileName, dir);
    const auto r = testsupport::RunPython(
        "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\nprint(ws.max_row)", {x.FileName});
    // 200 records, the caption row and one header row.
    EXPECT_EQ(r.out, "202\n") << r.err;
}

TEST(XlsxComponent, CellTextLimitCountsUtf16UnitsAndCutsBetweenCharacters)
{
    TempDir dir;
    // 32,766 units and an emoji of two: 32,768 units in all.
    const std::string over = std::string(32766, 'a') + "😀";
    // 32,765 units and the emoji's two make exactly 32,767, the longest text a cell takes.
    const std::string whole = std::string(32765, 'b') + "😀";
    // 16,384 emoji: 32,768 units too, though only 16,384 characters.
    std::string emoji;
    for (int i = 0; i < 16384; ++i) emoji += "😀";
    struct TCase {
        const char* name;
        std::string text;
        bool truncate;
        std::string expected;  // "" when the export must fail
    };
    // In the last case a cut at unit 32,767 would fall between the two halves of the emoji's
    // surrogate pair. The text must therefore end one unit earlier, after the 32,766 letters.
    const TCase cases[] = {
        {"exactly 32,767 units", whole, false, whole},
        {"one unit over, refused", over, false, ""},
        {"16,384 emoji, refused", emoji, false, ""},
        {"one unit over, cut before the emoji", over, true, std::string(32766, 'a')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = MakeDataSet({{"t", ftWideMemo}}, {{TDbValue::FromString(c.text)}});
        TNorvex4Xlsx x;
        x.DataSet = ds.get();
        x.AllowCaptions = false;
        x.AutoTruncateValue = c.truncate;
        x.FileName = dir.file("limit.xlsx");
        // All cases share one path, so the file of the case before is removed; otherwise a case
        // that wrote nothing could be judged by an older workbook.
        std::filesystem::remove(x.FileName);
        std::string message;
        try {
            x.Execute();
        } catch (const ENorvexError& e) {
            message = e.what();
        }
        if (c.expected.empty()) {
            // The row in the message counts from 1, and with the captions off the first record is
            // row 1. Each refused text has 32,768 units, the 16,384 emoji as well, so a count of
            // characters would let that one pass.
            EXPECT_EQ(message, "String too large! The text in column 't', row 1 has 32768 UTF-16 units (Excel counts "
                               "an emoji as two characters); an Excel cell holds at most 32767.");
            continue;
        }
        EXPECT_EQ(message, "");
        const auto r = testsupport::RunPython(
            "import sys, openpyxl\nv = openpyxl.load_workbook(sys.argv[1]).worksheets[0]['A1'].value\n"
            "print(len(v.encode('utf-16-le')) // 2, v == sys.argv[2])",
            {x.FileName, c.expected});
        // Python's len counts characters, so the script halves the UTF-16 byte length to get
        // units, which are compared with the size of the UTF-16 form here.
        EXPECT_EQ(r.out, std::to_string(Utf8ToUtf16(c.expected).size()) + " True\n") << r.err;
    }
    // Through the writer the failure is the object's, and no file is left.
    auto ds = MakeDataSet({{"t", ftWideMemo}}, {{TDbValue::FromString(over)}});
    const std::string path = dir.file("refused.xlsx");
    // AutoTruncateValue is not set on this way, so the text is refused rather than cut, and the
    // exception comes through the exporter to the caller.
    EXPECT_THROW(ExportXlsx(*ds, path), ENorvexError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A number cell is a double: a value with more digits is written as the
// nearest double, and the object's result says which column lost digits in
// how many values; a real is the float the server shows. A date cell holds
// the value down to its second, cut below it to what its format shows, so
// that a spreadsheet, which rounds to the format, shows the value's own
// second and day (2024-12-31 23:59:59.9999999 was 2025-01-01 00:00:00 in
// LibreOffice), and a format that hides the seconds (minutes here for the
// time) hides them only.
TEST(XlsxWriter, NumbersPastADoublesDigitsAreSaidAndDateCellsKeepTheirSeconds)
{
    TempDir dir;
    auto moment = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return TDbValue::FromDateTime(EncodeDateTime(y, mo, d, h, mi, s, ms));
    };
    // The column r is declared with single precision. The float nearest to 1234567.9 is
    // 1234567.875, which is what a plain widening to double would show; the cell is expected to
    // hold 1234567.9. The column big has values on both sides of 2^53: 9007199254740992 is a
    // double, 9007199254740993 is not.
    auto ds = MakeDataSet(
        {{"d18", ftBCD, 4, 18}, {"d38", ftFMTBcd, 0, 38}, {"money", ftCurrency}, {"big", ftLargeint},
         {"r", ftFloat, 0, kSingleFloatPrecision}, {"at", ftDateTime}, {"t", ftTime}},
        {{Dec("99999999999999.9999"), Dec(std::string(38, '9').c_str()), Money("922337203685477.5807"),
          TDbValue::FromInteger(INT64_MAX), TDbValue::FromSingle(-0.005f), moment(1999, 12, 31, 23, 59, 59, 993),
          TDbValue::FromDateTime(EncodeTime(23, 59, 59, 999))},
         {Dec("12.5"), Dec("12345678901234"), Money("12.3456"), TDbValue::FromInteger(9007199254740992LL),
          TDbValue::FromSingle(1234567.9f), moment(9999, 12, 31, 23, 59, 59, 997),
          TDbValue::FromDateTime(EncodeTime(12, 0, 0, 500))},
         {Dec("12345678901.2345"), TDbValue(), Money("-0.0001"), TDbValue::FromInteger(-9007199254740993LL),
          TDbValue(), moment(2024, 12, 31, 23, 59, 59, 999), TDbValue()}});
    const std::string path = dir.file("n.xlsx");
    TXlsxDataWriter writer;
    officetest::UseFixedFormats(writer);
    writer.GetOfficeProperties().FileProp().FileName = path;
    TDataWriterFormats& f = writer.GetOfficeProperties().DataFormats();
    // Neither format shows milliseconds, and the one for times hides the seconds too. So
    // 23:59:59.999 keeps its 59 seconds in the cell, and 12:00:00.500 becomes 12:00:00.
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss";
    f.TimeFormat = "hh:nn";
    TCoreDataExport exporter;
    exporter.DataSet = ds.get();
    exporter.DataWriter = &writer;
    writer.GetOfficeProperties().CaptionProp().WriteCaptions = false;
    exporter.Execute();
    // The notes are read after Execute, when the values have been counted. Counted are the 18
    // digits of d18, the 38 nines of d38, the largest money value and, in big, INT64_MAX and
    // -9007199254740993: 1 + 1 + 1 + 2 = 5.
    EXPECT_EQ(writer.Notes(),
              std::vector<std::string>{"5 value(s) with more digits than a spreadsheet number holds (15 to 17) were "
                                       "written as the nearest number it holds: 1 in column \"d18\", 1 in column "
                                       "\"d38\", 1 in column \"money\", 2 in column \"big\"."});
    // The two large values of big are noted above and still read back digit for digit, because
    // openpyxl takes the cell's text as an integer; it is a program that holds numbers as doubles
    // that would lose them. The wide decimals come back as the nearest double, 100000000000000.0
    // and 1e+38.
    EXPECT_EQ(Values(path),
              "100000000000000.0 | 1e+38 | 922337203685477.6 | 9223372036854775807 | -0.005 | "
              "datetime.datetime(1999, 12, 31, 23, 59, 59) | datetime.time(23, 59, 59)\n"
              "12.5 | 12345678901234 | 12.3456 | 9007199254740992 | 1234567.9 | "
              "datetime.datetime(9999, 12, 31, 23, 59, 59) | datetime.time(12, 0)\n"
              "12345678901.2345 | None | -0.0001 | -9007199254740993 | None | "
              "datetime.datetime(2024, 12, 31, 23, 59, 59) | None\n");
}

// Every decimal(p, s) the server holds at the edges of its type (both
// extremes and the smallest step), one column each, and money where a
// double's digits run out: openpyxl reads each cell as the value itself, or
// as the nearest double where the value has more digits than a double
// keeps, and the notes count exactly those.
TEST(XlsxWriter, EveryPrecisionAndScaleAndMoneyKeepsItsValueOrIsTheNearestDouble)
{
    TempDir dir;
    std::vector<TColumnInfo> columns;
    // One column for each type with its three values below each other, so the sheet has three rows
    // however many types there are. The JSON list is filled in the same steps, column by column,
    // which is the order in which the script collects the cells.
    std::vector<std::vector<TDbValue>> rows(3);
    std::string json = "[";
    for (const testsupport::DecimalEdges& d : testsupport::EveryDecimalAtItsEdges()) {
        columns.push_back({d.Name(), ftFMTBcd, d.Scale, d.Precision});
        for (int r = 0; r < 3; ++r) {
            rows[r].push_back(Dec(d.Values[r].c_str()));
            // The values go in as JSON strings, not numbers, so that python's Decimal sees every
            // digit. No comma is due while the list holds only its opening bracket.
            json += std::string(json.size() > 1 ? ", " : "") + "\"" + d.Values[r] + "\"";
        }
    }
    const std::vector<std::string> money = testsupport::MoneyPastADoublesDigits();
    // Each money column takes three values in a row, so the number of values must be a multiple of
    // three: money[i + r] is read without a check.
    for (size_t i = 0; i < money.size(); i += 3) {
        columns.push_back({"money" + std::to_string(i / 3), ftCurrency});
        for (int r = 0; r < 3; ++r) {
            rows[r].push_back(Money(money[i + r].c_str()));
            json += ", \"" + money[i + r] + "\"";
        }
    }
    json += "]";
    auto ds = MakeDataSet(columns, rows);
    const std::string path = dir.file("every.xlsx");
    TXlsxDataWriter writer;
    officetest::UseFixedFormats(writer);
    writer.GetOfficeProperties().FileProp().FileName = path;
    writer.GetOfficeProperties().CaptionProp().WriteCaptions = false;
    TCoreDataExport exporter;
    exporter.DataSet = ds.get();
    exporter.DataWriter = &writer;
    exporter.Execute();
    int noted = 0;
    for (const std::string& note : writer.Notes())
        if (note.find("more digits than a spreadsheet number holds") != std::string::npos)
            noted = std::stoi(note.substr(0, note.find(' ')));
    // A cell counts as exact when the shortest text of what python read equals the wanted decimal.
    // Otherwise it has to be the double nearest to that decimal and is counted, and this count has
    // to agree with the writer's own note. A value that is neither ends the script before it
    // prints a count, so the comparison below fails.
    const char* const script = R"PY(
import sys, json, decimal, openpyxl
want = json.load(sys.stdin)
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cols = ws.max_column
got = []
for c in range(cols):
    for r in range(3):
        got.append(ws.cell(row=r + 1, column=c + 1).value)
assert len(got) == len(want), (len(got), len(want))
inexact = 0
for g, w in zip(got, want):
    if decimal.Decimal(repr(g)) == decimal.Decimal(w):
        continue
    if not isinstance(g, (int, float)) or float(g) != float(decimal.Decimal(w)):
        sys.exit("%r read as %r" % (w, g))
    inexact += 1
print(inexact)
)PY";
    const auto r = testsupport::RunPython(script, {path}, json);
    EXPECT_EQ(r.out, std::to_string(noted) + "\n") << r.err;
}

// The largest doubles read back as themselves, not as infinity.
// A sql_variant holding bytes gives the cell a varbinary column gives.
TEST(XlsxWriter, AVariantHoldingBytesIsWrittenAsAVarbinaryColumnIs)
{
    TempDir dir;
    std::vector<std::vector<TDbValue>> rows;
    // The length given to the first string keeps its leading zero byte, and the literal is split
    // because \x01ab would be read as one long escape. The others are bytes that are not valid
    // UTF-8 and no bytes at all.
    for (const std::string& bytes : {std::string("\0\x01" "ab", 4), std::string("\xFF\x81 z"), std::string()})
        rows.push_back({TDbValue::FromBytes(bytes), TDbValue::FromBytes(bytes)});
    auto ds = MakeDataSet({{"raw", ftVarBytes, 8}, {"held", ftVariant}}, rows);
    const std::string path = dir.file("held.xlsx");
    ExportXlsx(*ds, path);
    const std::string values = Values(path);
    size_t lines = 0;
    // Starts behind the caption line and goes from line to line. The output ends with a line end,
    // so the last step puts at on the size of the text, which ends the loop. In each line the two
    // cells, left and right of the bar, must be the same.
    for (size_t at = values.find('\n') + 1; at < values.size(); at = values.find('\n', at) + 1, ++lines) {
        const std::string line = values.substr(at, values.find('\n', at) - at);
        const size_t bar = line.find(" | ");
        ASSERT_NE(bar, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, bar), line.substr(bar + 3)) << line;
    }
    // Without this count the loop could pass by comparing nothing.
    EXPECT_EQ(lines, rows.size()) << values;
}

TEST(XlsxWriter, TheLargestDoublesReadBack)
{
    TempDir dir;
    const double max = std::numeric_limits<double>::max();
    auto ds = MakeDataSet({{"f", ftFloat}}, {{TDbValue::FromFloat(max)}, {TDbValue::FromFloat(-max)}});
    ExportXlsx(*ds, dir.file("max.xlsx"));
    // These need all 17 digits. Rounded to 15, the largest double becomes 1.79769313486232e+308,
    // which is more than a double can hold and would read as infinity.
    EXPECT_EQ(Values(dir.file("max.xlsx")), "'f'\n1.7976931348623157e+308\n-1.7976931348623157e+308\n");
}

TEST(XlsxWriter, EmptyDataSetAndNullEverywhereGiveValidWorkbooks)
{
    TempDir dir;
    auto empty = MakeDataSet({{"n", ftInteger}, {"s", ftString, 5}}, {});
    ExportXlsx(*empty, dir.file("empty.xlsx"));
    EXPECT_EQ(Values(dir.file("empty.xlsx")), "'n' | 's'\n");
    CheckPackage(dir.file("empty.xlsx"), dir);

    // The component used directly, with no records and no captions: the smallest workbook there
    // is. The sheet still needs its sheetData element, and the table of shared strings is present
    // with both counts at 0.
    TNorvex4Xlsx bare;
    bare.DataSet = empty.get();
    bare.AllowCaptions = false;
    bare.FileName = dir.file("bare.xlsx");
    bare.Execute();
    CheckPackage(bare.FileName, dir);
    ASSERT_TRUE(officetest::Unpack(bare.FileName, dir.file("bare")));
    EXPECT_NE(testsupport::ReadFile(dir.file("bare/xl/worksheets/sheet1.xml")).find("<sheetData/>"), std::string::npos);
    EXPECT_NE(testsupport::ReadFile(dir.file("bare/xl/sharedStrings.xml")).find("count=\"0\" uniqueCount=\"0\"></sst>"),
              std::string::npos);

    auto nulls = MakeDataSet({{"n", ftInteger}, {"d", ftDateTime}, {"s", ftString, 5}}, {{TDbValue(), TDbValue(), TDbValue()}});
    // Clearing the null text makes the NULL of the text column an empty cell too; left as it is,
    // that column would show the null text while the typed columns stay empty.
    ExportXlsx(*nulls, dir.file("nulls.xlsx"), [](TXlsxDataWriter& w) { w.GetOfficeProperties().DataFormats().NullValue = ""; });
    EXPECT_EQ(Values(dir.file("nulls.xlsx")), "'n' | 'd' | 's'\nNone | None | None\n");
    CheckPackage(dir.file("nulls.xlsx"), dir);
    // With the caption option off there is no caption row.
    nulls->First();
    ExportXlsx(*nulls, dir.file("bare_nulls.xlsx"), [](TXlsxDataWriter& w) {
        w.GetOfficeProperties().DataFormats().NullValue = "";
        w.GetOfficeProperties().CaptionProp().WriteCaptions = false;
    });
    EXPECT_EQ(Values(dir.file("bare_nulls.xlsx")), "None | None | None\n");
}

TEST(XlsxComponent, ColumnWidthsOnlyWhenAskedAndListedWidthsKept)
{
    TempDir dir;
    auto ds = MakeDataSet({{"id", ftInteger}, {"name", ftString, 40}, {"note", ftString, 40}},
                          {{TDbValue::FromInteger(1), TDbValue::FromString("a rather long name of a customer"),
                            TDbValue::FromString("x")}});
    TNorvex4Xlsx x;
    x.DataSet = ds.get();
    x.FileName = dir.file("widths.xlsx");
    x.AutoCalcColWidth = true;
    // A width listed by column name wins over the measured one: name must come out as 20, though
    // its long text would ask for more.
    x.ColumnsWidth = {"name=20"};
    x.Execute();
    CheckPackage(x.FileName, dir);
    const auto r = testsupport::RunPython(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.column_dimensions["A"].width, ws.column_dimensions["B"].width, ws.column_dimensions["C"].width)
)PY",
                                          {x.FileName});
    // "id" and "note" are measured in Calibri 11 against the width of "0":
    // (width in pixels + 5) / that width, rounded up.
    const TTableFontMetrics metrics;
    const int zero = metrics.TextWidth("Calibri", 11, {}, "0");
    const auto measured = [&](const char* text) {
        // Adding zero - 1 before the integer division rounds up. With a "0" of 7 pixels and a text
        // of 12 this is (12 + 5 + 6) / 7 = 3, where 17 / 7 alone would give 2. The captions are
        // what is measured, as "id" and "note" are wider than the values "1" and "x" below them.
        return (metrics.TextWidth("Calibri", 11, {}, text) + 5 + zero - 1) / zero;
    };
    EXPECT_EQ(r.out, std::to_string(measured("id")) + ".0 20.0 " + std::to_string(measured("note")) + ".0\n") << r.err;
    ASSERT_TRUE(officetest::Unpack(x.FileName, dir.file("w")));
    const std::string sheet = testsupport::ReadFile(dir.file("w/xl/worksheets/sheet1.xml"));
    // SpreadsheetML fixes the order of these elements: the cols element stands after sheetFormatPr
    // and before sheetData, and Excel does not accept them in another order.
    EXPECT_NE(sheet.find("<sheetFormatPr defaultRowHeight=\"15\"/>\r\n<cols><col min=\"1\" max=\"1\""), std::string::npos);
    EXPECT_LT(sheet.find("</cols>"), sheet.find("<sheetData>"));
}

// The sheet states its used range, with and without the column widths that
// rewrite the sheet part: readers that trust it (openpyxl's read-only mode)
// see every row.
TEST(XlsxComponent, DimensionGivesTheUsedRange)
{
    TempDir dir;
    const auto r0 = TDbValue::FromInteger(1);
    for (const bool widths : {false, true}) {
        // The captions take one row even without records, so the ranges are A1:C1, A1:C2 and
        // A1:C301. The third column holds nothing but NULLs under its caption and still belongs to
        // the range.
        for (const int rows : {0, 1, 300}) {
            std::vector<std::vector<TDbValue>> data(rows, {r0, TDbValue::FromString("n"), TDbValue()});
            auto ds = MakeDataSet({{"id", ftInteger}, {"name", ftString, 40}, {"note", ftString, 40}}, data);
            TNorvex4Xlsx x;
            x.DataSet = ds.get();
            x.FileName = dir.file("dim" + std::to_string(rows) + (widths ? "w" : "") + ".xlsx");
            x.AutoCalcColWidth = widths;
            x.Execute();
            CheckPackage(x.FileName, dir);
            const auto r = testsupport::RunPython(R"PY(
import sys, openpyxl
ro = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
full = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
same = [list(r) for r in ro.iter_rows(values_only=True)] == [list(r) for r in full.iter_rows(values_only=True)]
print(ro.calculate_dimension(), same)
)PY",
                                                  {x.FileName});
            EXPECT_EQ(r.out, "A1:C" + std::to_string(rows + 1) + " True\n") << rows << widths << r.err;
        }
    }
}

// The sheet and string work files have no names from the start, so the
// temporary folder shows nothing while the export runs and after it, and no
// work file reaches the package.
TEST(XlsxComponent, WorkFilesNeverAppearInTheTemporaryFolder)
{
    TempDir dir;
    const std::string tmp = dir.file("tmp");
    std::filesystem::create_directory(tmp);
    // The value is copied at once, since the memory getenv points to may change with the setenv
    // below. Later the pointer only tells whether the variable was set at all, which an empty copy
    // could not.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    auto ds = MakeDataSet({{"n", ftInteger}, {"s", ftString, 5}},
                          {{TDbValue::FromInteger(1), TDbValue::FromString("a")}, {TDbValue::FromInteger(2), TDbValue::FromString("b")}});
    TNorvex4Xlsx x;
    x.DataSet = ds.get();
    x.FileName = dir.file("work.xlsx");
    // Measured widths make the component rewrite the sheet part, so that step runs under the watch
    // of this test as well.
    x.AutoCalcColWidth = true;
    int seen = 0;
    // Counts the folder's entries at each exported record, while the work files are in use. The
    // workbook itself goes to the parent folder and does not count.
    x.OnExportedRecord = [&](TNorvex4&, int) { seen += std::distance(std::filesystem::directory_iterator(tmp), {}); };
    x.Execute();
    // Put back before the checks, so that the tools started by CheckPackage and the tests that
    // follow see the former environment. A variable that was not set is removed rather than left
    // empty.
    old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    CheckPackage(x.FileName, dir);
}

TEST(XlsxComponent, StripsAndPerCellStylesPickTheirCellFormats)
{
    TempDir dir;
    std::vector<std::vector<TDbValue>> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back({TDbValue::FromInteger(i), TDbValue::FromString("r" + std::to_string(i)), TDbValue::FromInteger(i),
                        TDbValue::FromInteger(i)});
    auto ds = MakeDataSet({{"a", ftInteger}, {"b", ftString, 5}, {"c", ftInteger}, {"d", ftInteger}}, rows);
    auto strip = [](TColor color) {
        TXlsxCellStyle s;
        s.UseBackground = true;
        s.BackgroundColor = color;
        return s;
    };
    // Prints one word per cell below the captions: the fill without its alpha, or "-" for none,
    // with a B added for a bold font.
    const std::string script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(min_row=2):
    print(" ".join((c.fill.fgColor.rgb[2:] if c.fill.fill_type else "-") + ("B" if c.font.b else "") for c in row))
)PY";
    {
        TNorvex4Xlsx x;
        x.DataSet = ds.get();
        x.FileName = dir.file("rows.xlsx");
        x.XlsxOptions.StripStyleType = ssRow;
        // The strips take turns by record, so records 1, 3 and 5 are red and 2 and 4 green. Red is
        // 0x0000FF because the lowest byte of a colour is its red.
        x.XlsxOptions.StripStylesList = {strip(0x0000FF), strip(0x00FF00)};
        // A handler that changes nothing keeps the cell's format; one that
        // makes the font bold gets a format of its own.
        x.OnGetDataParams = [](TNorvex4Xlsx&, int col, int row, TXlsxCellStyle& style, bool& use) {
            use = true;
            // Columns count from 1, and the row is that of the sheet with the captions included:
            // row 3 is the second record, where the B is expected. The style arrives with the
            // strip's fill, so the bold cell stays green.
            if (col == 2 && row == 3) style.Font.SetStyle({fsBold});
        };
        x.Execute();
        const auto r = testsupport::RunPython(script, {x.FileName});
        EXPECT_EQ(r.out,
                  "FF0000 FF0000 FF0000 FF0000\n"
                  "00FF00 00FF00B 00FF00 00FF00\n"
                  "FF0000 FF0000 FF0000 FF0000\n"
                  "00FF00 00FF00 00FF00 00FF00\n"
                  "FF0000 FF0000 FF0000 FF0000\n")
            << r.err;
        CheckPackage(x.FileName, dir);
    }
    {
        TNorvex4Xlsx x;
        x.DataSet = ds.get();
        x.FileName = dir.file("columns.xlsx");
        x.XlsxOptions.StripStyleType = ssColumn;
        // Three styles for four columns: the fourth column starts the list again and is red like
        // the first. The first record is enough to see it, as the strip does not depend on the
        // row.
        x.XlsxOptions.StripStylesList = {strip(0x0000FF), strip(0x00FF00), strip(0xFF0000)};
        x.Execute();
        const auto r = testsupport::RunPython(script, {x.FileName});
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "FF0000 00FF00 0000FF FF0000") << r.err;
    }
}

TEST(XlsxComponent, RowBeyondTheSheetFailsWithAClearMessage)
{
    TempDir dir;
    auto ds = MakeDataSet({{"n", ftInteger}}, {{TDbValue::FromInteger(1)}, {TDbValue::FromInteger(2)},
                                               {TDbValue::FromInteger(3)}});
    TNorvex4Xlsx x;
    x.DataSet = ds.get();
    x.FileName = dir.file("full.xlsx");
    // A small limit stands in for the real size of a sheet. The caption counts as a row, so the
    // captions and two records fill the sheet and the third record fails.
    x.MaxRows = 3;
    std::string message;
    try {
        x.Execute();
    } catch (const ENorvexError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "The sheet \"sheet1\" is full: an Excel 2007 worksheet holds at most 3 rows");
    // The rows that fit are a valid workbook.
    EXPECT_EQ(Values(x.FileName), "'n'\n1\n2\n");
}

TEST(XlsxComponent, TargetFolderThatCannotBeMadeIsAClearError)
{
    TempDir dir;
    testsupport::WriteFile(dir.file("plain"), "x");
    auto ds = MakeDataSet({{"n", ftInteger}}, {{TDbValue::FromInteger(1)}});
    TNorvex4Xlsx x;
    x.DataSet = ds.get();
    // The path leads through "plain", which was just made as a file, so the folder "plain/sub"
    // cannot be created whatever rights the user has.
    x.FileName = dir.file("plain/sub/out.xlsx");
    std::string message;
    try {
        x.Execute();
    } catch (const ENorvexError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("not found and cannot be created"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(x.FileName));
}

TEST(XlsxWriter, RegisteredAsExportTypeTwelve)
{
    RegisterAllWriters();
    // The created writer is owned by the temporary and is gone at the end of the statement, so the
    // result of the cast may only be compared with null here.
    EXPECT_NE(dynamic_cast<TXlsxDataWriter*>(CreateDataWriter(TExportTypeCode::XLSX).get()), nullptr);
    EXPECT_EQ(ExportTypeExtension(TExportTypeCode::XLSX), ".xlsx");
    EXPECT_NE(dynamic_cast<TOfficeWriterProperties*>(CreateDataWriterProperties(TExportTypeCode::XLSX).get()), nullptr);
}

// ---- Style numbering ----

struct TNumbering {
    int xfCount;
    // Holds only the items from the sixth on, those of the columns or the strips. The three lists
    // below have an entry for each item of the style list from the first, so their first five
    // numbers belong to the fixed styles.
    std::vector<int> columnXf;
    std::vector<int> numFmt;
    std::vector<int> fill;
    std::vector<int> border;
};

// Runs the file maker just far enough for the styles to be numbered and copies the numbers out.
// They are read after WriteStaticParts, which is where the column styles come in and the indexes
// are given out, and which needs CreateFolders before it.
TNumbering Number(const TNorvex4XlsxOptions& options, const std::vector<TXlsxColumnStyle>& columns)
{
    TXlsxFileMaker maker("unused.xlsx", false, options);
    maker.CreateFolders();
    maker.WriteStaticParts(columns);
    TNumbering n;
    n.xfCount = maker.Styles().CellFormatCount();
    for (int i = 0; i < maker.Styles().Count(); ++i) {
        const TXlsxCellStyle& s = maker.Styles()[i];
        // The five fixed styles come first. Among them item 1 is the header, 2 the footer and 4
        // the data style, as the cases below show by sharing their numbers.
        if (i >= 5) n.columnXf.push_back(s.XfIndex);
        n.numFmt.push_back(s.NumFmtIndex);
        n.fill.push_back(s.FillIndex);
        n.border.push_back(s.BorderIndex);
    }
    return n;
}

TEST(XlsxStyles, NumberingSharesEqualPartsAndCountsCustomFormatsFrom164)
{
    const TXlsxColumnStyle int1{"a", ectInteger, "#,##0"}, int2{"b", ectInteger, "#,##0"}, int3{"c", ectBigint, "#,##0"};
    TNorvex4XlsxOptions defaults;
    {
        SCOPED_TRACE("three integer columns of one format share cell format 5");
        const TNumbering n = Number(defaults, {int1, int2, int3});
        EXPECT_EQ(n.columnXf, (std::vector<int>{5, 5, 5}));
        // The fixed styles keep formats 0 to 4 even where they are equal, and the three columns
        // share one more: six in all, with ectBigint counting like ectInteger because the format
        // is the same.
        EXPECT_EQ(n.xfCount, 6);
    }
    {
        SCOPED_TRACE("a column like the data style takes cell format 4; strings get no item");
        const TNumbering n = Number(defaults, {{"a", ectFloat, ""}, {"s", ectString, ""}});
        EXPECT_EQ(n.columnXf, (std::vector<int>{4}));
        EXPECT_EQ(n.xfCount, 5);
    }
    {
        SCOPED_TRACE("custom number formats from 164, each once");
        const TNumbering n = Number(defaults, {int1, {"f", ectFloat, "0.00"}, int2});
        // The five fixed styles have the general format 0. The numbers below 164 belong to Excel's
        // built-in formats, so the first custom one gets 164, the next 165, and the third column
        // finds 164 again.
        EXPECT_EQ(n.numFmt, (std::vector<int>{0, 0, 0, 0, 0, 164, 165, 164}));
        EXPECT_EQ(n.columnXf, (std::vector<int>{5, 6, 5}));
    }
    {
        SCOPED_TRACE("white or unused backgrounds are fill 0, colours from 2");
        TNorvex4XlsxOptions o;
        o.DataStyle.UseBackground = true;  // white
        o.CaptionRowStyle.BackgroundColor = 0x0000FF;  // not used
        o.HeaderStyle.UseBackground = true;
        o.HeaderStyle.BackgroundColor = 0x00FF00;
        o.FooterStyle.UseBackground = true;
        o.FooterStyle.BackgroundColor = 0x00FF00;
        const TNumbering n = Number(o, {int1});
        // Fills 0 and 1 are reserved by the format, so the first colour is number 2, and header
        // and footer share it because their green is the same. The caption has a colour but no
        // UseBackground and stays at 0, as does the white data style.
        EXPECT_EQ(n.fill, (std::vector<int>{0, 2, 2, 0, 0, 0}));
    }
    {
        SCOPED_TRACE("right and centred cells differ; a used border has lines of its own");
        TNorvex4XlsxOptions o;
        o.HeaderStyle.Alignment = caRight;
        o.FooterStyle.Alignment = caCenter;
        o.StripStyleType = ssColumn;
        o.StripStylesList.resize(3);
        o.StripStylesList[0].Alignment = caRight;
        o.StripStylesList[1].Alignment = caCenter;
        o.StripStylesList[2].UseBorder = true;
        const TNumbering n = Number(o, {{"a", ectString, ""}, {"b", ectString, ""}, {"c", ectString, ""}});
        // The text columns add no items, so the items after the fixed five are the three strips.
        // The first equals the header style and takes its number 1, the second equals the footer
        // style and takes 2; the border makes the third a style of its own, number 5.
        EXPECT_EQ(n.columnXf, (std::vector<int>{1, 2, 5}));
        EXPECT_EQ(n.border, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
    }
}

TEST(XlsxStyles, EventStylesGetTheFormatTheStylesPartGivesThem)
{
    TNorvex4XlsxOptions o;
    TXlsxFileMaker maker("unused.xlsx", false, o);
    maker.CreateFolders();
    maker.WriteStaticParts({{"a", ectInteger, "0"}});
    TXlsxStyleList& list = maker.Styles();
    const int before = list.Count();
    // Item 5 is the column's own style, already numbered, so asking for it must find it and leave
    // the list as long as it was.
    EXPECT_EQ(list.XfOfStyle(list[5]), 5);
    EXPECT_EQ(list.Count(), before);
    // A copy of the data style, not a reference, so that the bold font does not change item 4
    // itself. As a new combination it gets 6, and the second call must find that one instead of
    // adding another.
    TXlsxCellStyle bold = list[4];
    bold.Font.SetStyle({fsBold});
    EXPECT_EQ(list.XfOfStyle(bold), 6);
    EXPECT_EQ(list.XfOfStyle(bold), 6);
    TXlsxCellStyle red = bold;
    red.UseBackground = true;
    red.BackgroundColor = 0x0000FF;
    EXPECT_EQ(list.XfOfStyle(red), 7);
    EXPECT_EQ(list.CellFormatCount(), 8);
    // The styles part lists them at those positions.
    TempDir dir;
    std::string xml;
    {
        // A stream that only collects what is written. Read reports the end at once, and Seek
        // answers any request with the number of bytes so far, which is right for a writer that
        // only asks for its position and never moves back.
        struct TText : TStream {
            std::string& out;
            explicit TText(std::string& o) : out(o) {}
            int64_t Read(void*, int64_t) override { return 0; }
            int64_t Write(const void* d, int64_t n) override
            {
                out.append(static_cast<const char*>(d), static_cast<size_t>(n));
                return n;
            }
            int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(out.size()); }
            void SetSize(int64_t) override {}
        } stream(xml);
        // The writer and the stream live in this block, so both are gone before the text is used
        // and nothing can be left waiting in the writer.
        TNvXMLWriter w(stream);
        list.WriteStyles(w);
    }
    testsupport::WriteFile(dir.file("styles.xml"), xml);
    const auto r = testsupport::RunPython(R"PY(
import sys
import xml.etree.ElementTree as ET
m = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
st = ET.parse(sys.argv[1]).getroot()
xfs = st.find(m + "cellXfs")
print(xfs.get("count"), len(xfs), [x.get("fontId") + "/" + x.get("fillId") for x in xfs])
fonts = st.find(m + "fonts")
print(fonts.get("count"), len(fonts), fonts[1].find(m + "b") is not None)
print(st.find(m + "fills").get("count"), st.find(m + "fills")[2][0][0].get("rgb"))
)PY",
                                          {dir.file("styles.xml")});
    // Formats 6 and 7 share font 1, the bold one, and differ in the fill. The fills number three,
    // the two reserved ones and the red, which the file writes as FFFF0000.
    EXPECT_EQ(r.out, "8 8 ['0/0', '0/0', '0/0', '0/0', '0/0', '0/0', '1/0', '1/2']\n2 2 True\n3 FFFF0000\n") << r.err;
}

TEST(XlsxRules, ColumnLettersAreBijectiveBase26)
{
    // There is no digit for zero, so Z is followed by AA: 26 * 26 + 26 = 702 is ZZ and 703 is AAA.
    // Column 16384, XFD, is the last one of an Excel 2007 sheet; 18278 = 17576 + 676 + 26 is the
    // last name of three letters.
    const std::pair<int, const char*> cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},    {52, "AZ"},   {53, "BA"},
                                                 {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {18278, "ZZZ"}};
    for (const auto& [n, letters] : cases) EXPECT_EQ(ColumnLetters(n), letters) << n;
}

TEST(XlsxRules, DatePatternsBecomeExcelFormatCodes)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.ShortTimeFormat = "hh:nn";
    // Differs from the slash in ShortDateFormat on purpose for the cases below: a slash in a
    // pattern stands for the date separator, so dd/mm/yyyy has to come out with dots.
    fs.DateSeparator = ".";
    fs.TimeSeparator = ":";
    // Minutes are nn in the patterns and mm in Excel. "c" and the empty pattern mean the short
    // date with the long time, "t" the short time and "ddddd" the short date. Text in single
    // quotes moves into double quotes, and letters or signs that Excel could read as codes, such
    // as the brackets around Q, are escaped.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-mm-dd", "yyyy-mm-dd"},
        {"hh:nn:ss", "hh:mm:ss"},
        {"yyyy-mm-dd hh:nn:ss.zzz", "yyyy-mm-dd hh:mm:ss.000"},
        {"h:nn ampm", "h:mm AM/PM"},
        {"h:mm am/pm", "h:mm AM/PM"},
        {"dd \"de\" mmmm yy", "dd \"de\" mmmm yy"},
        {"'at' hh 'o''clock'", "\"at\" hh \"o\"\"clock\""},
        {"dd/mm/yyyy", "dd.mm.yyyy"},
        {"c", "dd.mm.yyyy hh:mm:ss"},
        {"", "dd.mm.yyyy hh:mm:ss"},
        {"t", "hh:mm"},
        {"ddddd", "dd.mm.yyyy"},
        {"yyyy [Q] E#", "yyyy \\[\\Q\\] \\E\\#"},
        {"dd №", "dd \"№\""},
    };
    for (const auto& [pattern, code] : cases) EXPECT_EQ(ExcelDateTimeFormatCode(pattern, fs), code) << pattern;
}

// What a format code shows of a time, which date cells are cut to: "m" is
// minutes after hours or before seconds, months elsewhere; literals,
// escapes and colours show nothing.
TEST(XlsxRules, TheFinestPartOfATimeAFormatShows)
{
    // The units are milliseconds: 86400000 is a day and means that no time is shown, 3600000 an
    // hour, 60000 a minute. In "m/d/yy h:mm" the first m is a month and the last a minute.
    // Brackets are told apart by content: [h] shows hours, [Red] nothing. A quoted "sec" and an
    // escaped s show no seconds.
    const std::pair<const char*, int64_t> cases[] = {
        {"General", 86400000},
        {"yyyy-mm-dd", 86400000},
        {"d-mmm-yy", 86400000},
        {"dd\\.mm\\.yyyy hh:mm:ss", 1000},
        {"m/d/yy h:mm", 60000},
        {"h:mm AM/PM", 60000},
        {"mm:ss", 1000},
        {"mm:ss.0", 100},
        {"[h]:mm:ss", 1000},
        {"yyyy-mm-dd hh:mm:ss.000", 1},
        {"hh \"h\"", 3600000},
        {"yyyy\"年\"mm\"月\"dd\"日\" hh\"時\"mm\"分\"ss\"秒\"", 1000},
        {"[Red]yyyy \\s", 86400000},
        {"\"sec\" yyyy", 86400000},
        {"hh:mm;@", 60000},
    };
    for (const auto& [code, unit] : cases) EXPECT_EQ(ExcelShownTimeUnit(code), unit) << code;
}

// A cell keeps its value down to the second whatever its format shows, so
// another format brings back what one hides; below a second it is cut,
// never rounded, to what the format shows: the last millisecond of a day
// stays in its second and its day.
TEST(XlsxRules, ADateCellKeepsItsSecondsAndIsCutBelowThemToWhatItsFormatShows)
{
    const TDateTime last = EncodeDateTime(2024, 12, 31, 23, 59, 59, 999);
    const TDateTime lastSecond = EncodeDateTime(2024, 12, 31, 23, 59, 59, 0);
    // Each case is the value, the unit its format shows and what the cell holds. Units above a
    // second act like one second. Below it the rest is dropped: 999 ms become 900 with a unit of
    // 100 and 990 with a unit of 10.
    const std::tuple<TDateTime, int64_t, TDateTime> cases[] = {
        {last, 86400000, lastSecond},  // a date alone shown
        {last, 3600000, lastSecond},
        {last, 60000, lastSecond},
        {last, 1000, lastSecond},
        {last, 100, EncodeDateTime(2024, 12, 31, 23, 59, 59, 900)},
        {last, 10, EncodeDateTime(2024, 12, 31, 23, 59, 59, 990)},
        {last, 1, last},
        {EncodeTime(12, 0, 0, 500), 60000, EncodeTime(12, 0, 0, 0)},
        {EncodeTime(13, 45, 30, 0), 60000, EncodeTime(13, 45, 30, 0)},
        {EncodeDate(2024, 2, 29), 86400000, EncodeDate(2024, 2, 29)},
    };
    for (const auto& [value, unit, held] : cases) EXPECT_EQ(CutDateTime(value, unit), held) << unit;
}

// A cell keeps a value's digits when the shortest text of the nearest double
// is the value.
TEST(XlsxRules, WhichNumbersACellKeepsEveryDigitOf)
{
    // 1234567890123456 lies below 2^53 and is exact, while 12345678901234567 lies above it and is
    // odd. Trailing zeros cost nothing, so 123456789012345000000 keeps its 15 digits. Currency
    // counts ten-thousandths: 9000000000000000000 is 900000000000000, but INT64_MAX is
    // 922337203685477.5807 with 19 digits. INT64_MIN is a power of two and so a double. A float
    // and a text count as kept.
    const std::pair<TDbValue, bool> cases[] = {
        {Dec("12.50"), true},
        {Dec("0.1"), true},
        {Dec("-0.00"), true},
        {Dec("12345678901234.5"), true},
        {Dec("1234567890123456"), true},
        {Dec("99999999999999.9999"), false},
        {Dec("12345678901234567"), false},
        {Dec("0.12345678901234567"), false},
        {Dec("123456789012345000000.000000"), true},
        {Dec("0.000000000000000000123456789012345"), true},
        {TDbValue::FromCurrency(INT64_MAX), false},
        {TDbValue::FromCurrency(-1), true},
        {TDbValue::FromCurrency(123456), true},
        {TDbValue::FromCurrency(9000000000000000000), true},
        {TDbValue::FromCurrency(-1234567890123450000), true},
        {TDbValue::FromInteger(9007199254740992LL), true},
        {TDbValue::FromInteger(9007199254740993LL), false},
        {TDbValue::FromInteger(INT64_MAX), false},
        {TDbValue::FromInteger(INT64_MIN), true},
        {TDbValue::FromFloat(0.1 + 0.2), true},
        {TDbValue::FromString("x"), true},
    };
    for (const auto& [value, keeps] : cases) EXPECT_EQ(CellNumberKeepsDigits(value), keeps) << value.AsString();
}

TEST(XlsxRules, DatesHaveSerialsFromThe1900System)
{
    struct TCase {
        TDateTime value;
        bool timeOnly;
        bool holds;
        double serial;
    };
    // Serial 1 is 1 January 1900. The system counts a 29 February 1900 as day 60, so 28 February
    // is 59 and 1 March 61. Noon alone is 0.5, below the first day: a cell holds it as a time and
    // not as a date. A value with a day in it, 45292, is refused as a time.
    const TCase cases[] = {
        {EncodeDate(1899, 12, 31), false, false, 0},
        {EncodeDate(1900, 1, 1), false, true, 1},
        {EncodeDate(1900, 2, 28), false, true, 59},
        {EncodeDate(1900, 3, 1), false, true, 61},
        {EncodeDate(9999, 12, 31), false, true, 2958465},
        {EncodeTime(12, 0, 0, 0), false, false, 0.5},
        {EncodeTime(12, 0, 0, 0), true, true, 0.5},
        {EncodeDate(2024, 1, 1), true, false, 45292},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ExcelHoldsDate(c.value, c.timeOnly), c.holds) << c.value;
        // The serial is checked for the refused values as well: the function gives a number for
        // them too, so a caller has to ask ExcelHoldsDate before it uses one.
        EXPECT_EQ(ExcelDateSerial(c.value), c.serial) << c.value;
    }
}

}  // namespace
