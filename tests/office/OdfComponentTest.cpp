// The OpenDocument components on their own: text escaping, border widths and
// colours, the style classes (defaults, assignment, borders, settings keys),
// the ODS sheet and the ODT table read back with python-odf, the ODT border
// variants as a table of cases, the package (entries, unzip -t, xmllint, no
// part file left), stopping, failures, and that nothing of a package stays in
// the temporary folder, even after a SIGKILL.

#include "OfficeTestSupport.h"
#include "engine/CoreDataExport.h"
#include "office/Ods.h"
#include "office/Odt.h"
#include "office/OpenDocumentWriters.h"
#include "platform/db/MemDataSet.h"
#include "platform/sys/IniFile.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;
using officetest::ExportWith;
using officetest::Listing;
using officetest::MakeDataSet;
using officetest::TTempFolderScope;

// Builds a dataset whose texts name their own place: column n holds 1 to rows, and each further
// column holds "r<row>c<column>". Numbers(2) gives 1|r1c1 and 2|r2c1. With rows at 0 the columns
// still exist, which the caption-only ODT case needs. The components get a plain pointer from
// get(), so the returned owner has to outlive the export.
std::unique_ptr<TMemDataSet> Numbers(int rows, int columns = 2)
{
    std::vector<TColumnInfo> cols = {{"n", ftInteger}};
    // The string columns count from 1 because the integer column n takes the first place.
    // Numbers(3, 3) therefore has n, c1 and c2, and a columns value of 1 leaves n alone.
    for (int c = 1; c < columns; ++c) cols.push_back({"c" + std::to_string(c), ftString, 20});
    std::vector<std::vector<TDbValue>> r;
    for (int i = 1; i <= rows; ++i) {
        std::vector<TDbValue> row = {TDbValue::FromInteger(i)};
        for (int c = 1; c < columns; ++c) row.push_back(TDbValue::FromString("r" + std::to_string(i) + "c" + std::to_string(c)));
        r.push_back(row);
    }
    return MakeDataSet(cols, r);
}

// The table of an .ods or .odt as python-odf reads it: one line per row,
// each cell "style|text" (text with python's unicode_escape), cells
// separated by a tab; header rows of an .odt start with "H ".
std::string OdfTable(const std::string& path)
{
    // The same script serves both kinds of document: it takes the spreadsheet body if there is one
    // and the text body otherwise. It descends into a table-header-rows block so that those rows
    // come out flagged. Paragraphs of a cell are joined with a line end, and unicode_escape then
    // turns tabs and line ends inside a text into \t and \n. Real tabs and line ends in the output
    // therefore separate cells and rows and nothing else.
    const auto r = testsupport::RunPython(R"PY(
import sys
from odf.opendocument import load
from odf import table, teletype
doc = load(sys.argv[1])
body = doc.spreadsheet if getattr(doc, "spreadsheet", None) is not None else doc.text
t = body.getElementsByType(table.Table)[0]
def rows(node, header):
    for child in node.childNodes:
        if getattr(child, "qname", ("", ""))[1] == "table-header-rows":
            yield from rows(child, True)
        elif getattr(child, "qname", ("", ""))[1] == "table-row":
            yield header, child
for header, row in rows(t, False):
    cells = []
    for c in row.getElementsByType(table.TableCell):
        text = "\n".join(teletype.extractText(p) for p in c.childNodes)
        cells.append(c.getAttribute("stylename") + "|" + text.encode("unicode_escape").decode("ascii"))
    print(("H " if header else "") + "\t".join(cells))
)PY",
                                          {path});
    return r.out;
}

// XML readers of OpenDocument collapse runs of blanks and drop those at the edge of a paragraph,
// so the cases pin when a blank may stay literal. One blank between two other characters stays. A
// longer run becomes one text:s with its count, and a blank at the start, at the end, or beside a
// tab or line break becomes a text:s as well. CRLF makes one break, not two.
TEST(OdfText, BlanksTabsLineEndsAndMarkupAreKept)
{
    struct TCase {
        const char* text;
        const char* escaped;
    } const cases[] = {
        {"", ""},
        {"a b", "a b"},
        {"a  b", "a<text:s text:c=\"2\"/>b"},
        {" a", "<text:s/>a"},
        {"a ", "a<text:s/>"},
        {"   ", "<text:s text:c=\"3\"/>"},
        {"a\tb", "a<text:tab/>b"},
        {"a \tb", "a<text:s/><text:tab/>b"},
        {"a\nb\r\nc\rd", "a<text:line-break/>b<text:line-break/>c<text:line-break/>d"},
        {"x\n y", "x<text:line-break/><text:s/>y"},
        {"<b>&amp;\"'", "&lt;b&gt;&amp;amp;&quot;'"},
        {"bad\x01\xff", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Zoë 日本語 😀", "Zoë 日本語 😀"},
    };
    for (const TCase& c : cases) EXPECT_EQ(EscapeODFText(c.text), c.escaped) << c.text;
    // In an attribute a parser turns a literal tab or line end into a blank, so these must go out
    // as &#9; and &#10; instead of the elements used in running text. The control byte 0x02 has no
    // XML form and becomes U+FFFD.
    EXPECT_EQ(EscapeODFAttribute("a\"<&>\tb\nc\x02"), "a&quot;&lt;&amp;&gt;&#9;b&#10;c\xEF\xBF\xBD");
}

TEST(OdfText, BorderWidthsAndColours)
{
    // The texts fit a step of 2.54/72 = 0.03528 cm per unit, cut after three decimals and not
    // rounded: 3 units are 0.1058 cm and give 0.105. The ODT width is half of that before cutting,
    // 0.0529 cm, which gives 0.052. Zero is written without decimals.
    struct TCase {
        int width;
        const char* ods;
        const char* odt;
    } const cases[] = {{0, "0cm", "0cm"},         {1, "0.035cm", "0.017cm"}, {2, "0.070cm", "0.035cm"},
                       {3, "0.105cm", "0.052cm"}, {5, "0.176cm", "0.088cm"}, {10, "0.352cm", "0.176cm"}};
    for (const TCase& c : cases) {
        EXPECT_EQ(ODSBorderWidthText(c.width), c.ods) << c.width;
        EXPECT_EQ(ODTBorderWidthText(c.width), c.odt) << c.width;
    }
    // The lowest byte of the colour is red and the third is blue, the reverse of the #rrggbb text:
    // 0x123456 has red 0x56, green 0x34 and blue 0x12 and becomes #563412. The top byte is
    // dropped, so 0xFF808080 gives the same text as 0x808080.
    EXPECT_EQ(ColorToODF(0x0000FF), "#ff0000");
    EXPECT_EQ(ColorToODF(0x123456), "#563412");
    EXPECT_EQ(ColorToODF(0xFF808080), "#808080");
}

TEST(OdfStyles, DefaultsBordersAndAssign)
{
    TODSParagraphStyle p;
    TODTParagraphStyle t;
    TODSCellParagraphStyle c;
    TODSStripCellParagraphStyle s;
    TODTCellParagraphStyle tc;
    // The five classes are handled through a TODSParagraphStyle pointer, so each must derive from
    // it. Changing the font size from 10 to 11 has to turn IsDefault off, and ResetToDefaults has
    // to turn it on again. The loop leaves all five objects at their defaults, which the checks
    // below rely on.
    for (TODSParagraphStyle* style : std::initializer_list<TODSParagraphStyle*>{&p, &t, &c, &s, &tc}) {
        EXPECT_TRUE(style->IsDefault());
        EXPECT_EQ(style->Font.Name(), "Arial");
        EXPECT_EQ(style->Font.Size(), 10);
        style->Font.SetSize(11);
        EXPECT_FALSE(style->IsDefault());
        style->ResetToDefaults();
        EXPECT_TRUE(style->IsDefault());
    }
    // What a derived class adds must count in its IsDefault too. Each check changes one such
    // property on a different object, so a failure points to the property that was forgotten: the
    // border width, the switch for the data style's border, and the highlight switch.
    c.Border.SetBorderWidth(2);
    EXPECT_FALSE(c.IsDefault());
    s.UseDataStyleBorder = false;
    EXPECT_FALSE(s.IsDefault());
    t.AllowHighlight = true;
    EXPECT_FALSE(t.IsDefault());

    // Border widths are clamped to 0 to 10 when they are set: 25 reads back as 10, -3 as 0, and
    // both ends of the range are kept as they are.
    struct TWidth {
        int set, read;
    } const widths[] = {{25, 10}, {-3, 0}, {0, 0}, {10, 10}, {7, 7}};
    for (const TWidth& w : widths) {
        TODFBorder b;
        b.SetBorderWidth(w.set);
        EXPECT_EQ(b.BorderWidth(), w.read) << w.set;
    }

    // Assign takes what both classes have; a plain paragraph style leaves the
    // cell style's own properties alone.
    TODSCellParagraphStyle from;
    from.Font.SetName("Tahoma");
    from.Alignment = taODFCenter;
    from.VerticalAligment = taODFTop;
    from.Border.BorderStyle = bsODFSolid;
    from.Border.SetBorderWidth(4);
    TODSStripCellParagraphStyle to;
    // False is the value that differs from the default, as the IsDefault check above shows. It
    // must survive Assign, because the source class has no such property; an Assign that first
    // reset the target would turn it back on.
    to.UseDataStyleBorder = false;
    to.Assign(from);
    EXPECT_EQ(to.Font.Name(), "Tahoma");
    EXPECT_EQ(to.VerticalAligment, taODFTop);
    EXPECT_EQ(to.Border.BorderWidth(), 4);
    EXPECT_FALSE(to.UseDataStyleBorder);
    TODSParagraphStyle plain;
    plain.Alignment = taODFRight;
    // The plain style carries an alignment but no vertical alignment and no border. The alignment
    // must therefore change to right, while the vertical alignment stays at the top value copied
    // from the cell style before.
    to.Assign(plain);
    EXPECT_EQ(to.Alignment, taODFRight);
    EXPECT_EQ(to.VerticalAligment, taODFTop);
}

TEST(OdfStyles, StripStylesTakeTheDataStyleBorderWhenAsked)
{
    TNorvexODSOptions options;
    options.DataStyle.Border.BorderStyle = bsODFSolid;
    options.DataStyle.Border.SetBorderWidth(3);
    TODSStripCellParagraphStyle& strip = options.StripStylesList.Add();
    strip.Border.SetBorderWidth(7);
    // The comparison is between addresses, not values: EffectiveBorder hands out a pointer to the
    // border that applies. While UseDataStyleBorder is on, the strip's own width of 7 is passed
    // over in favour of the border in the options that own the list.
    EXPECT_EQ(strip.EffectiveBorder(), &options.DataStyle.Border);
    strip.UseDataStyleBorder = false;
    EXPECT_EQ(strip.EffectiveBorder(), &strip.Border);
    TODSStripCellParagraphStyle free;
    // A style that belongs to no list has no data style to borrow from, and with the switch at its
    // default the result is a null pointer. Callers have to allow for that.
    EXPECT_EQ(free.EffectiveBorder(), nullptr);

    // A copied list must rebuild its links. The copied strip has to name the copy's list as its
    // collection, and through it reach the copy's DataStyle. If the links were copied as they
    // stand, the strip would point into the first options object and dangle once that is gone.
    TNorvexODSOptions copy;
    copy.Assign(options);
    ASSERT_EQ(copy.StripStylesList.Count(), 1);
    EXPECT_EQ(copy.StripStylesList[0].Border.BorderWidth(), 7);
    EXPECT_EQ(copy.StripStylesList[0].Collection(), &copy.StripStylesList);
    // The switch came over as false, so it is turned on again here to make EffectiveBorder go
    // through the copied list.
    copy.StripStylesList[0].UseDataStyleBorder = true;
    EXPECT_EQ(copy.StripStylesList[0].EffectiveBorder(), &copy.DataStyle.Border);
}

TEST(OdfStyles, SettingsKeysRoundTripAndMissingKeysGiveDefaults)
{
    TempDir dir;
    const std::string path = dir.file("styles.ini");
    {
        TODSStripCellParagraphStyle s;
        s.Font.SetName("Times New Roman");
        s.Font.SetSize(14);
        s.Font.SetColor(0x00FF00);
        s.Font.SetStyle({fsBold, fsUnderline});
        s.AllowBackground = false;
        s.BackgroundColor = 0x123456;
        s.Alignment = taODFJustify;
        s.VerticalAligment = taODFMiddle;
        s.Border.BorderStyle = bsODFSolid;
        s.Border.SetBorderWidth(6);
        s.Border.BorderColor = 0xFF;
        s.UseDataStyleBorder = false;
        TODTCellParagraphStyle t;
        t.AllowHighlight = true;
        t.HighlightColor = 0x00FFFF;
        t.VerticalAligment = taODFTop;
        // The writing file object lives inside this block. UpdateFile puts the keys on disk, and
        // the object is gone before the text is compared and a second TIniFile reads the same
        // path.
        TIniFile ini(path);
        s.SaveToIni(ini, "Strip");
        t.SaveToIni(ini, "Text");
        ini.UpdateFile();
    }
    // The exact text fixes key names, key order and the numbers behind the enumerations, since
    // settings saved earlier depend on them. Colours are decimal: 0x123456 is 1193046 and 0x00FF00
    // is 65280. Justify is stored as 3 and middle as 1, so reordering an enumeration would change
    // the meaning of existing files. The Text section shows that values still at their default are
    // written too.
    EXPECT_EQ(testsupport::ReadFile(path),
              ";FormatVersion=400\n[Strip]\nFontName=Times New Roman\nFontSize=14\nFontColor=65280\nFontBold=1\n"
              "FontItalic=0\nFontStrikeOut=0\nFontUnderline=1\nAllowBackground=0\nBackgroundColor=1193046\n"
              "HorAlignment=3\nVertAlignment=1\nBorderStyle=1\nBorderWidth=6\nBorderColor=255\n"
              "UseDataStyleBorder=0\n\n"
              "[Text]\nFontName=Arial\nFontSize=10\nFontColor=0\nFontBold=0\nFontItalic=0\nFontStrikeOut=0\n"
              "FontUnderline=0\nAllowBackground=1\nBackgroundColor=16777215\nHorAlignment=0\nAllowHighlight=1\n"
              "HighlightColor=65535\nVertAlignment=0\n\n");
    TIniFile ini(path);
    TODSStripCellParagraphStyle s;
    // Italic is set beforehand because the file has FontItalic=0. Loading must replace the whole
    // set of font styles; if it only added the ones found, italic would remain and the comparison
    // with bold and underline would fail.
    s.Font.SetStyle({fsItalic});
    s.LoadFromIni(ini, "Strip");
    EXPECT_EQ(s.Font.Name(), "Times New Roman");
    EXPECT_EQ(s.Font.Size(), 14);
    EXPECT_TRUE(s.Font.Style() == (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(s.BackgroundColor, 0x123456u);
    EXPECT_FALSE(s.AllowBackground);
    EXPECT_EQ(s.Alignment, taODFJustify);
    EXPECT_EQ(s.VerticalAligment, taODFMiddle);
    EXPECT_EQ(s.Border.BorderWidth(), 6);
    EXPECT_EQ(s.Border.BorderColor, 0xFFu);
    EXPECT_FALSE(s.UseDataStyleBorder);
    TODTCellParagraphStyle t;
    t.LoadFromIni(ini, "Text");
    EXPECT_TRUE(t.AllowHighlight);
    EXPECT_EQ(t.HighlightColor, 0x00FFFFu);
    EXPECT_EQ(t.VerticalAligment, taODFTop);
    // A section that is not there: every key at its default.
    s.LoadFromIni(ini, "Missing");
    // At this point s still holds the values loaded from the Strip section. The check passes only
    // if loading writes the default for an absent key instead of leaving the property as it was.
    EXPECT_TRUE(s.IsDefault());
}

// ---- ODS ----

struct TOdsRun {
    std::string path;
    std::string content;
    std::string styles;
};

TEST(OdsComponent, HeaderCaptionsDataFooterAndTheirStyles)
{
    TempDir dir;
    // The second row mixes NULLs with a text that holds a tab, a CRLF and markup characters. NULL
    // appears in an integer, a float and a boolean column, so the NULL text has to replace the
    // formatting of each of these types.
    auto ds = MakeDataSet({{"id", ftInteger}, {"name", ftString, 40}, {"price", ftFloat}, {"ok", ftBoolean}},
                          {{TDbValue::FromInteger(1234), TDbValue::FromString("  two  blanks "), TDbValue::FromFloat(1.5),
                            TDbValue::FromBoolean(true)},
                           {TDbValue(), TDbValue::FromString("tab\tline\r\nend <&>"), TDbValue(), TDbValue()}});
    TNorvex4ODS ods;
    ods.DataSet = ds.get();
    // The folder "sub" does not exist yet, so the component has to create it before it can put the
    // package there.
    ods.FileName = dir.file("sub/a.ods");
    ods.SheetName = "Data & \"more\"";
    // Header lines share one cell in one sheet row, one paragraph per line. The empty middle line
    // has to survive as an empty paragraph, which shows as two line ends in a row in the expected
    // text.
    ods.Header = {"head 1", "", "héad 3"};
    ods.Footer = {"foot"};
    ods.Formats().SetNULLString("null");
    ods.ODSOptions.DataStyle.Border.BorderStyle = bsODFSolid;
    ods.ODSOptions.DataStyle.Border.SetBorderWidth(2);
    ods.ODSOptions.CaptionRowStyle.Font.SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
    ods.ODSOptions.CaptionRowStyle.BackgroundColor = 0x808080;
    ods.ODSOptions.HeaderStyle.Font.SetName("Courier & Co");
    ods.ODSOptions.HeaderStyle.AllowBackground = false;
    ods.Execute();

    // The component's own formats apply here: 1234 becomes "1,234" and 1.5 becomes "1.50". The
    // CRLF inside the text comes back as a single line end. Header and footer take a row each,
    // with one cell.
    EXPECT_EQ(OdfTable(ods.FileName),
              "Header|head 1\\n\\nh\\xe9ad 3\n"
              "CaptionRow|id\tCaptionRow|name\tCaptionRow|price\tCaptionRow|ok\n"
              "DataStyle|1,234\tDataStyle|  two  blanks \tDataStyle|1.50\tDataStyle|true\n"
              "DataStyle|null\tDataStyle|tab\\tline\\nend <&>\tDataStyle|null\tDataStyle|null\n"
              "Footer|foot\n");
    EXPECT_EQ(officetest::ZipEntries(ods.FileName),
              (std::vector<std::string>{"Configurations2/accelerator/current.xml", "META-INF/manifest.xml",
                                        "Thumbnails/thumbnail.png", "content.xml", "meta.xml", "styles.xml"}));
    // From here the raw XML is compared, because python-odf would hide differences in escaping,
    // attribute order and line ends. Lines of the part end in CRLF.
    const std::string content = officetest::ZipEntry(ods.FileName, "content.xml");
    EXPECT_TRUE(content.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<office:document-content xmlns:office="));
    EXPECT_TRUE(content.ends_with("</office:spreadsheet>\r\n</office:body>\r\n</office:document-content>\r\n"));
    EXPECT_NE(content.find("<table:table table:name=\"Data &amp; &quot;more&quot;\" table:style-name=\"DefaultTableStyle\" >"),
              std::string::npos);
    EXPECT_NE(content.find("<table:table-cell office:value-type=\"string\" table:style-name=\"DataStyle\" >"
                           "<text:p><text:s text:c=\"2\"/>two<text:s text:c=\"2\"/>blanks<text:s/></text:p></table:table-cell>\r\n"),
              std::string::npos);
    // A cell of several lines is one paragraph per line, as Calc keeps it.
    EXPECT_NE(content.find("<text:p>tab<text:tab/>line</text:p><text:p>end &lt;&amp;&gt;</text:p>"), std::string::npos);
    // Each font once per font-face part; the header font's name escaped.
    EXPECT_NE(content.find("<office:font-face-decls><style:font-face style:name=\"Courier &amp; Co\" "
                           "svg:font-family=\"Courier &amp; Co\" style:font-pitch=\"variable\" />"
                           "<style:font-face style:name=\"Arial\" svg:font-family=\"Arial\" style:font-pitch=\"variable\" />"
                           "</office:font-face-decls>\r\n<office:automatic-styles>"),
              std::string::npos);
    // With all four font styles on, each must bring its own attributes. The caption row has no
    // border of its own set, so it gets "none" although the data style has a solid one: the border
    // of the data style does not spread to other rows.
    EXPECT_NE(content.find("<style:style style:name=\"CaptionRow\" style:family=\"table-cell\" style:parent-style-name=\"Default\" >"
                           "<style:text-properties style:font-name=\"Arial\" fo:font-size=\"10pt\" fo:color=\"#000000\" "
                           "fo:font-style=\"italic\" fo:font-weight=\"bold\" style:text-underline-style=\"solid\" "
                           "text-underline-width=\"auto\" style:text-underline-color=\"font-color\" "
                           "style:text-line-through-style=\"solid\" />"
                           "<style:paragraph-properties fo:text-align=\"start\" />"
                           "<style:table-cell-properties style:text-align-source=\"fix\" style:repeat-content=\"false\" "
                           "fo:border=\"none\" style:vertical-align=\"bottom\" fo:background-color=\"#808080\" />"
                           "</style:style>\r\n"),
              std::string::npos);
    // Width 2 of the data style comes out as 0.070cm, in line with the width table tested earlier.
    // Black and white are the default border and background colours.
    EXPECT_NE(content.find("fo:border=\"0.070cm solid #000000\" style:vertical-align=\"bottom\" fo:background-color=\"#ffffff\" />"),
              std::string::npos);
    EXPECT_NE(content.find("style:name=\"Header\" style:family=\"table-cell\" style:parent-style-name=\"Default\" >"
                           "<style:text-properties style:font-name=\"Courier &amp; Co\""),
              std::string::npos);
    const std::string styles = officetest::ZipEntry(ods.FileName, "styles.xml");
    EXPECT_TRUE(styles.ends_with("</office:styles>\r\n<office:automatic-styles/></office:document-styles>\r\n")) << styles;
    EXPECT_EQ(styles.find("DefaultTableStyle"), std::string::npos);
    const std::string manifest = officetest::ZipEntry(ods.FileName, "META-INF/manifest.xml");
    EXPECT_NE(manifest.find("<manifest:file-entry manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\" "
                            "manifest:full-path=\"/\" />"),
              std::string::npos);
    EXPECT_NE(manifest.find("manifest:full-path=\"Thumbnails/thumbnail.png\" /><manifest:file-entry manifest:media-type=\"\" "
                            "manifest:full-path=\"Thumbnails/\" />"),
              std::string::npos);

    // Three independent readings of the package: unzip -t recomputes the checksum of each entry,
    // Unpack extracts them, and xmllint parses the extracted parts for well-formed XML. Unpacking
    // is asserted because the lint run needs the files.
    const auto t = testsupport::Run({"unzip", "-t", "-q", ods.FileName});
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    ASSERT_TRUE(officetest::Unpack(ods.FileName, dir.file("x")));
    std::vector<std::string> lint = {"xmllint", "--noout"};
    for (const char* e : {"META-INF/manifest.xml", "content.xml", "meta.xml", "styles.xml"}) lint.push_back(dir.file(std::string("x/") + e));
    const auto l = testsupport::Run(lint);
    EXPECT_EQ(l.exitCode, 0) << l.out << l.err;
}

// Strip styles are dealt out in turn and start again after the last one. With two strips and three
// columns the order by column is 1, 2, 1; by row, each cell of a row has the same style and the
// third row returns to style 1. The numbers in the style names start at 1.
TEST(OdsComponent, StripsByColumnAndByRow)
{
    struct TCase {
        TODFStripStyleType type;
        int strips;
        const char* table;
    } const cases[] = {
        {sstColumn, 2,
         "StripStyle1|1\tStripStyle2|r1c1\tStripStyle1|r1c2\nStripStyle1|2\tStripStyle2|r2c1\tStripStyle1|r2c2\n"
         "StripStyle1|3\tStripStyle2|r3c1\tStripStyle1|r3c2\n"},
        {sstRow, 2,
         "StripStyle1|1\tStripStyle1|r1c1\tStripStyle1|r1c2\nStripStyle2|2\tStripStyle2|r2c1\tStripStyle2|r2c2\n"
         "StripStyle1|3\tStripStyle1|r3c1\tStripStyle1|r3c2\n"},
        {sstRow, 3,
         "StripStyle1|1\tStripStyle1|r1c1\tStripStyle1|r1c2\nStripStyle2|2\tStripStyle2|r2c1\tStripStyle2|r2c2\n"
         "StripStyle3|3\tStripStyle3|r3c1\tStripStyle3|r3c2\n"},
        // A strip type without strip styles: plain data cells.
        {sstRow, 0,
         "DataStyle|1\tDataStyle|r1c1\tDataStyle|r1c2\nDataStyle|2\tDataStyle|r2c1\tDataStyle|r2c2\n"
         "DataStyle|3\tDataStyle|r3c1\tDataStyle|r3c2\n"},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.strips);
        auto ds = Numbers(3, 3);
        TNorvex4ODS ods;
        ods.DataSet = ds.get();
        ods.AllowCaptions = false;
        ods.FileName = dir.file("s.ods");
        ods.ODSOptions.StripStyle = c.type;
        // Each strip gets a different background, 0x101010, 0x202020 and so on, so that the styles
        // are not alike. A count of 0 leaves the list empty, and the strip type then has no
        // effect.
        for (int i = 0; i < c.strips; ++i) ods.ODSOptions.StripStylesList.Add().BackgroundColor = 0x101010 * (i + 1);
        ods.Execute();
        EXPECT_EQ(OdfTable(ods.FileName), c.table);
        const std::string content = officetest::ZipEntry(ods.FileName, "content.xml");
        // A style name on a cell means nothing to the reader unless content.xml also defines it,
        // so the definitions are looked up apart from the cell references.
        for (int i = 1; i <= c.strips; ++i)
            EXPECT_NE(content.find("<style:style style:name=\"StripStyle" + std::to_string(i) + "\""), std::string::npos);
    }
}

// LibreOffice Calc drops the rows of a sheet past its last one when it
// loads the file: every row counts (header, caption, data, footer), and the
// first past MaxRows fails the export with a message naming the limit.
TEST(OdsComponent, RowsPastTheLastRowLibreOfficeReadsFailTheExport)
{
    TempDir dir;
    const struct {
        int dataRows;
        bool captions, header, footer;
        bool fits;
    } cases[] = {
        {3, true, false, false, true},  {4, true, false, false, false}, {4, false, false, false, true},
        {5, false, false, false, false}, {2, true, true, false, true},  {2, true, true, true, false},
        {1, true, true, true, true},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataRows) + (c.captions ? " captions" : "") + (c.header ? " header" : "") +
                     (c.footer ? " footer" : ""));
        auto ds = Numbers(c.dataRows);
        TNorvex4ODS ods;
        ods.DataSet = ds.get();
        ods.FileName = dir.file("rows" + std::to_string(file++) + ".ods");
        // Lowering the limit to 4 lets a few rows reach it. Three data rows with captions make 4
        // and fit, and four data rows with captions make 5 and fail. One data row with caption,
        // header and footer is exactly 4 again, so each kind of row takes one place.
        ods.MaxRows = 4;
        ods.AllowCaptions = c.captions;
        if (c.header) ods.Header = {"head"};
        if (c.footer) ods.Footer = {"foot"};
        try {
            ods.Execute();
            // This line is reached when Execute did not throw, so a case that should not fit fails
            // the test here. The exception branch makes the opposite check, and together they
            // cover both ways a case can go wrong.
            EXPECT_TRUE(c.fits) << "no failure";
            const std::string table = OdfTable(ods.FileName);
            // OdfTable prints one line per sheet row, so counting line ends counts the rows that
            // really came back from the file.
            EXPECT_EQ(std::count(table.begin(), table.end(), '\n'),
                      c.dataRows + int(c.captions) + int(c.header) + int(c.footer));
        } catch (const ENorvexError& e) {
            EXPECT_FALSE(c.fits) << e.Message();
            EXPECT_EQ(e.Message(), "The sheet \"Sheet1\" is full: LibreOffice Calc reads at most 4 rows of a sheet");
        }
    }
}

TEST(OdsComponent, FailuresAndEmptyNames)
{
    // One component object goes through several failures in a row, each with one setting spoiled
    // and the previous one repaired. This also shows that a failed Execute leaves the object
    // usable for the next attempt.
    TempDir dir;
    auto ds = Numbers(2);
    TNorvex4ODS ods;
    ods.DataSet = ds.get();
    ods.FileName = dir.file("a.ods");
    ods.SheetName.clear();
    try {
        ods.Execute();
        ADD_FAILURE() << "no failure";
    } catch (const ENorvexError& e) {
        EXPECT_EQ(e.Message(), "Sheet name is not defined");
    }
    ods.SheetName = "S";
    ods.FileName.clear();
    EXPECT_THROW(ods.Execute(), Exception);
    // A regular file named "plain" stands where a folder would be needed, so "plain/sub" cannot be
    // created whatever rights the test runs with.
    testsupport::WriteFile(dir.file("plain"), "x");
    ods.FileName = dir.file("plain/sub/a.ods");
    try {
        ods.Execute();
        ADD_FAILURE() << "no failure";
    } catch (const ENorvexError& e) {
        EXPECT_NE(e.Message().find("not found and cannot be created"), std::string::npos) << e.Message();
    }
    // The one entry allowed is "plain" itself. None of the failed runs may have left a package or
    // a part in the folder.
    EXPECT_EQ(Listing(dir.path()).size(), 1u);

    TNorvex4ODT odt;
    odt.DataSet = ds.get();
    odt.FileName = dir.file("a.odt");
    odt.TableName.clear();
    try {
        odt.Execute();
        ADD_FAILURE() << "no failure";
    } catch (const ENorvexError& e) {
        EXPECT_EQ(e.Message(), "Table name is not defined");
    }
}

TEST(OdfPackage, MetaChecksAndPartsAreGoneAfterTheJoin)
{
    // The first case has a kind but no archive name, the second a name but no kind, so each
    // message comes from its own check. Reset between them keeps a value from the previous case
    // from hiding the failure.
    TBaseODFFile odf;
    struct TCase {
        const char* archive;
        TODFDocumentKind kind;
        const char* message;
    } const cases[] = {{"", odkText, "File name is not defined"}, {"x.ods", odkNone, "Convert is not defined"}};
    for (const TCase& c : cases) {
        odf.Reset();
        odf.SetArchiveName(c.archive);
        odf.SetDocumentKind(c.kind);
        try {
            odf.WriteMetaAndManifest();
            ADD_FAILURE() << "no failure";
        } catch (const ENorvexError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // No part has been opened on this object yet, and CheckPart has to throw in that state.
    EXPECT_THROW(odf.CheckPart(), ENorvexError);
    // Nothing can be created under /proc, not even by root, which makes this a dependable
    // unwritable folder. Constructing the object does not fail; the error appears when
    // WriteMetaAndManifest tries to put the first parts there.
    TBaseODFFile nowhere("/proc/no/such/folder");
    nowhere.SetArchiveName("x.ods");
    nowhere.SetDocumentKind(odkSpreadsheet);
    try {
        nowhere.WriteMetaAndManifest();
        ADD_FAILURE() << "no failure";
    } catch (const ENorvexError& e) {
        EXPECT_EQ(e.Message(), "Failed to create basic structure");
    }
    odf.Reset();
    odf.SetArchiveName("x.ods");
    odf.SetDocumentKind(odkSpreadsheet);
    odf.WriteMetaAndManifest();
    try {
        // No part of this name was ever written. DeleteParts treats a missing part as an error
        // rather than as already deleted, so callers may pass only the names of parts that exist.
        odf.DeleteParts({"table.xml"});
        ADD_FAILURE() << "no failure";
    } catch (const ENorvexError& e) {
        EXPECT_EQ(e.Message(), "Temporary file not found");
    }
    // Joining copies byte for byte in list order.
    for (const char* name : {"a.xml", "b.xml"}) {
        // The order matters: a part is opened, then a writer on it, and they are closed in the
        // reverse order, the writer before the part. The next part is opened only after both are
        // closed.
        odf.OpenPart(name);
        odf.OpenPartWriter();
        odf.PartWriter().Write(std::string("<") + name + ">");
        odf.ClosePartWriter();
        odf.ClosePart();
    }
    // The list names b before a, the reverse of the order in which they were written, so a join
    // that followed the order of creation would give a different text. The sources stay until
    // DeleteParts removes them.
    odf.JoinParts("ab.xml", {"b.xml", "a.xml"});
    TPartFile* joined = odf.Folder().FindPart("ab.xml");
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(officetest::PartText(*joined), "<b.xml><a.xml>");
    odf.DeleteParts({"a.xml", "b.xml"});
    EXPECT_EQ(odf.Folder().FindPart("a.xml"), nullptr);
}

// ---- ODT ----

// The style name of every cell, row by row; "H" marks a header-rows block.
struct TOdtCase {
    const char* name;
    // Without captions no "H" line is expected, and the first data row is the first row of the
    // table.
    bool captions;
    int rows;
    int columns;
    TODFStripStyleType strip;
    // The number of strip styles is separate from the strip type, so that a type with an empty
    // list and lists longer or shorter than the table can be tried.
    int strips;
    TODFBorderStyle border;
    const char* cells;
};

// "Layer" marks a cell of the last row, "Ender" one of the last column, and the corner has both. A
// caption row is the last row only if no data follows. Strips restart after the last style: with
// five rows and two strips, row 5 has index 4, and 4 mod 2 = 0 gives style 1. Without a border the
// prefixes are not needed and the plain names are used.
const TOdtCase kOdtCases[] = {
    {"caption row only", true, 0, 2, sstNone, 0, bsODFSolid, "H LayerCaptionCellRow LayerEnderCaptionCellRow\n"},
    {"three rows", true, 3, 2, sstNone, 0, bsODFSolid,
     "H CaptionCellRow EnderCaptionCellRow\nDataCellStyle EnderDataCellStyle\nDataCellStyle EnderDataCellStyle\n"
     "LayerDataCellStyle LayerEnderDataCellStyle\n"},
    {"no border", true, 2, 2, sstNone, 0, bsODFNone,
     "H CaptionCellRow CaptionCellRow\nDataCellStyle DataCellStyle\nDataCellStyle DataCellStyle\n"},
    {"nothing", false, 0, 2, sstNone, 0, bsODFSolid, ""},
    {"one row, no captions", false, 1, 3, sstNone, 0, bsODFSolid,
     "LayerDataCellStyle LayerDataCellStyle LayerEnderDataCellStyle\n"},
    {"row strips, fewer rows than strips", true, 2, 2, sstRow, 3, bsODFSolid,
     "H CaptionCellRow EnderCaptionCellRow\nStripCellStyle1 EnderStripCellStyle1\n"
     "LayerStripCellStyle2 LayerEnderStripCellStyle2\n"},
    {"row strips, more rows than strips", false, 5, 2, sstRow, 2, bsODFSolid,
     "StripCellStyle1 EnderStripCellStyle1\nStripCellStyle2 EnderStripCellStyle2\nStripCellStyle1 EnderStripCellStyle1\n"
     "StripCellStyle2 EnderStripCellStyle2\nLayerStripCellStyle1 LayerEnderStripCellStyle1\n"},
    {"column strips, fewer columns than strips", true, 2, 2, sstColumn, 3, bsODFSolid,
     "H CaptionCellRow EnderCaptionCellRow\nStripCellStyle1 EnderStripCellStyle2\n"
     "LayerStripCellStyle1 LayerEnderStripCellStyle2\n"},
    {"column strips, more columns than strips", true, 1, 3, sstColumn, 2, bsODFSolid,
     "H CaptionCellRow CaptionCellRow EnderCaptionCellRow\n"
     "LayerStripCellStyle1 LayerStripCellStyle2 LayerEnderStripCellStyle1\n"},
    {"strip type without strips", true, 2, 2, sstColumn, 0, bsODFSolid,
     "H CaptionCellRow EnderCaptionCellRow\nDataCellStyle EnderDataCellStyle\nLayerDataCellStyle LayerEnderDataCellStyle\n"},
};

// Every cell's style, and every cell and paragraph style used is defined in
// the automatic styles; the edges drawn follow the Layer and Ender names.
const char* const kOdtStyleScript = R"PY(
import sys
from odf.opendocument import load
from odf import table, style, text
doc = load(sys.argv[1])
defined = {s.getAttribute("name"): s for s in doc.automaticstyles.getElementsByType(style.Style)}
bad = []
t = doc.text.getElementsByType(table.Table)[0]
def rows(node, header):
    for child in node.childNodes:
        if getattr(child, "qname", ("", ""))[1] == "table-header-rows":
            yield from rows(child, True)
        elif getattr(child, "qname", ("", ""))[1] == "table-row":
            yield header, child
for header, row in rows(t, False):
    names = []
    for c in row.getElementsByType(table.TableCell):
        n = c.getAttribute("stylename")
        names.append(n)
        if n not in defined:
            bad.append("cell style %s not defined" % n)
            continue
        props = defined[n].getElementsByType(style.TableCellProperties)[0]
        solid = sys.argv[2] == "1"
        for edge, on in (("bordertop", solid), ("borderleft", solid), ("borderbottom", solid and "Layer" in n),
                         ("borderright", solid and "Ender" in n)):
            v = props.getAttribute(edge)
            if (v != "none") != on:
                bad.append("%s of %s is %s" % (edge, n, v))
        for p in c.getElementsByType(text.P):
            if p.getAttribute("stylename") not in defined:
                bad.append("paragraph style %s not defined" % p.getAttribute("stylename"))
    print(("H " if header else "") + " ".join(names))
if bad:
    print("\n".join(sorted(set(bad))), file=sys.stderr)
    sys.exit(1)
)PY";

TEST(OdtComponent, BorderVariantsOnTheLastRowAndColumn)
{
    TempDir dir;
    for (const TOdtCase& c : kOdtCases) {
        SCOPED_TRACE(c.name);
        auto ds = Numbers(c.rows, c.columns);
        TNorvex4ODT odt;
        odt.DataSet = ds.get();
        odt.AllowCaptions = c.captions;
        odt.FileName = dir.file("t.odt");
        odt.ODTOptions.StripStyle = c.strip;
        odt.ODTOptions.Border.BorderStyle = c.border;
        for (int i = 0; i < c.strips; ++i) odt.ODTOptions.StripStylesList.Add().BackgroundColor = 0x202020 * (i + 1);
        odt.Execute();
        // The second argument tells the script whether lines are expected. Each bordered cell
        // draws its top and left edge; the bottom is drawn only in the last row and the right only
        // in the last column, so neighbours never draw the same line twice. The script lists each
        // deviation on its error output and ends with code 1.
        const auto r = testsupport::RunPython(kOdtStyleScript, {odt.FileName, c.border == bsODFSolid ? "1" : "0"});
        EXPECT_EQ(r.out, c.cells);
        // The exit code matters even when no cells are expected: the script takes the first table
        // of the document, so it would fail if an empty export wrote no table at all.
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

TEST(OdtComponent, HeaderCaptionDataAndFooterWithTheirTexts)
{
    TempDir dir;
    auto ds = MakeDataSet({{"id", ftInteger}, {"name", ftString, 40}},
                          {{TDbValue::FromInteger(1), TDbValue::FromString(" lead, two  blanks")},
                           {TDbValue::FromInteger(2), TDbValue::FromString("tab\tline\nend")},
                           {TDbValue(), TDbValue::FromString("<&> \"q\"")}});
    // A display label takes the place of the field name in the caption row. The id column has none
    // set and shows its name.
    ds->Fields(1).SetDisplayLabel("Customer name");
    TNorvex4ODT odt;
    odt.DataSet = ds.get();
    odt.FileName = dir.file("t.odt");
    odt.TableName = "T <1>";
    // In a text document each header or footer line becomes a paragraph of its own outside the
    // table, whereas the sheet keeps them in rows.
    odt.Header = {"Report", "日本語"};
    odt.Footer = {"end"};
    odt.Formats().SetNULLString("null");
    // Width 2 becomes 0.035cm in ODT, and the colour 0x0000FF is red, written as #ff0000. Both are
    // looked for below on the corner cell, the one style that draws all four edges.
    odt.ODTOptions.Border.SetBorderWidth(2);
    odt.ODTOptions.Border.BorderColor = 0x0000FF;
    // Arial is already the default of the data style. Putting the header and caption on it as well
    // makes several styles share one font, so the font list must drop the duplicates.
    odt.ODTOptions.HeaderStyle.Font.SetName("Arial");
    odt.ODTOptions.CaptionRowStyle.Font.SetName("Arial");
    odt.ODTOptions.DataStyle.AllowHighlight = true;
    odt.ODTOptions.DataStyle.HighlightColor = 0x00FFFF;
    odt.Execute();
    // The NULL text and the markup text sit in the last row and so carry the Layer names. The line
    // end inside a cell reads back the same as from a sheet.
    EXPECT_EQ(OdfTable(odt.FileName),
              "H CaptionCellRow|id\tEnderCaptionCellRow|Customer name\n"
              "DataCellStyle|1\tEnderDataCellStyle| lead, two  blanks\n"
              "DataCellStyle|2\tEnderDataCellStyle|tab\\tline\\nend\n"
              "LayerDataCellStyle|null\tLayerEnderDataCellStyle|<&> \"q\"\n");
    // OdfTable sees nothing outside the table. This script walks the direct children of the text
    // body, so it also proves the order: header paragraphs, the table with its name unescaped,
    // then the footer.
    const auto paragraphs = testsupport::RunPython(R"PY(
import sys
from odf.opendocument import load
from odf import text, teletype
doc = load(sys.argv[1])
for p in doc.text.childNodes:
    if getattr(p, "qname", ("", ""))[1] == "p":
        print(p.getAttribute("stylename"), teletype.extractText(p))
    elif getattr(p, "qname", ("", ""))[1] == "table":
        print("table", p.getAttribute("name"))
)PY", {odt.FileName});
    EXPECT_EQ(paragraphs.out, "Header Report\nHeader 日本語\ntable T <1>\nFooter end\n");
    const std::string content = officetest::ZipEntry(odt.FileName, "content.xml");
    // One font face for Arial in each part, the border half the ODS width.
    EXPECT_NE(content.find("<office:font-face-decls><style:font-face style:name=\"Arial\" svg:font-family=\"Arial\" "
                           "style:font-pitch=\"variable\" /></office:font-face-decls>"),
              std::string::npos);
    EXPECT_NE(content.find("<style:style style:name=\"LayerEnderDataCellStyle\" style:family=\"table-cell\" >"
                           "<style:table-cell-properties fo:padding=\"0.035cm\" fo:border-top=\"0.035cm solid #ff0000\" "
                           "fo:border-left=\"0.035cm solid #ff0000\" style:vertical-align=\"bottom\" "
                           "fo:border-bottom=\"0.035cm solid #ff0000\" fo:border-right=\"0.035cm solid #ff0000\" "
                           "fo:background-color=\"#ffffff\" /></style:style>\r\n"),
              std::string::npos);
    // The highlight belongs to the characters and goes into the text properties as #ffff00, from
    // 0x00FFFF. The background of the paragraph is a separate attribute in the paragraph
    // properties, so the two must not overwrite each other.
    EXPECT_NE(content.find("<style:style style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:name=\"DataStyle\" >"
                           "<style:text-properties style:font-name=\"Arial\" fo:font-size=\"10pt\" fo:color=\"#000000\" "
                           "fo:background-color=\"#ffff00\" /><style:paragraph-properties fo:text-align=\"start\" "
                           "fo:background-color=\"#ffffff\" /></style:style>\r\n"),
              std::string::npos);
    EXPECT_EQ(officetest::ZipEntry(odt.FileName, "META-INF/manifest.xml").find("opendocument.spreadsheet"), std::string::npos);
    const std::string styles = officetest::ZipEntry(odt.FileName, "styles.xml");
    EXPECT_NE(styles.find("<office:styles><style:style style:name=\"CaptionCellRow\""), std::string::npos);
    const auto t = testsupport::Run({"unzip", "-t", "-q", odt.FileName});
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    ASSERT_TRUE(officetest::Unpack(odt.FileName, dir.file("x")));
    std::vector<std::string> lint = {"xmllint", "--noout"};
    for (const char* e : {"META-INF/manifest.xml", "content.xml", "meta.xml", "styles.xml"}) lint.push_back(dir.file(std::string("x/") + e));
    const auto l = testsupport::Run(lint);
    EXPECT_EQ(l.exitCode, 0) << l.out << l.err;
}

// A stop after the second row: the waiting second row is written as the
// last one, with its bottom edge.
TEST(OdtComponent, AbortWritesTheWaitingRowAsTheLast)
{
    TempDir dir;
    auto ds = Numbers(10);
    TNorvex4ODT odt;
    odt.DataSet = ds.get();
    odt.FileName = dir.file("stopped.odt");
    // Record numbers count from 0, so 1 is the second record. A row is held back until it is known
    // whether another follows, since that decides between the plain and the Layer styles. Abort
    // must therefore flush the held row with the Layer names, or the table would lose row 2 or its
    // bottom line.
    odt.OnExportedRecord = [](TNorvex4& c, int recNo) {
        if (recNo == 1) c.Abort();
    };
    odt.Execute();
    // Stopped at the component, the run ends without an exception and leaves a complete document
    // that can be read. Through the writer framework a stopped export leaves no file, as a later
    // test checks.
    EXPECT_TRUE(odt.Aborted());
    EXPECT_EQ(OdfTable(odt.FileName),
              "H CaptionCellRow|n\tEnderCaptionCellRow|c1\nDataCellStyle|1\tEnderDataCellStyle|r1c1\n"
              "LayerDataCellStyle|2\tLayerEnderDataCellStyle|r2c1\n");
}

// ---- Through the writer framework ----

TEST(OdfWriters, RegisteredAsTypesTenAndNine)
{
    // Registration comes before any writer is created by its type code. Another test registers
    // again, so a repeated call in one process has to be harmless.
    RegisterAllWriters();
    // The created writer lives until the end of the whole statement, so the pointer from get() is
    // still valid while dynamic_cast and the comparison use it.
    EXPECT_NE(dynamic_cast<TOdsDataWriter*>(CreateDataWriter(TExportTypeCode::ODS).get()), nullptr);
    EXPECT_NE(dynamic_cast<TOdtDataWriter*>(CreateDataWriter(TExportTypeCode::ODT).get()), nullptr);
    EXPECT_EQ(ExportTypeExtension(TExportTypeCode::ODS), ".ods");
    EXPECT_EQ(ExportTypeExtension(TExportTypeCode::ODT), ".odt");
    EXPECT_NE(dynamic_cast<TOfficeWriterProperties*>(CreateDataWriterProperties(TExportTypeCode::ODT).get()), nullptr);
}

// The office settings' caption and data styles reach both documents; the
// caption switch too.
TEST(OdfWriters, SettingsStylesAndCaptionSwitch)
{
    TempDir dir;
    // The ODS and ODT writers are different types, and the generic parameter lets one set of
    // changes serve both. The data style gets a font name and nothing else, so its other values
    // come from the settings' own defaults.
    auto setUp = [](auto& w) {
        TOfficeWriterProperties& p = w.GetOfficeProperties();
        p.CaptionStyle().Font().SetName("Arial");
        p.CaptionStyle().Font().SetSize(12);
        p.CaptionStyle().BackgroundColor = 0x00C0FF;
        p.DataStyle().Font().SetName("Verdana");
    };
    auto ds = Numbers(2);
    ExportWith<TOdsDataWriter>(*ds, dir.file("a.ods"), setUp);
    // An export reads the dataset forward to its end. It has to be put back on the first row
    // before a second export can read it.
    ds->First();
    ExportWith<TOdtDataWriter>(*ds, dir.file("a.odt"), setUp);
    const std::string ods = officetest::ZipEntry(dir.file("a.ods"), "content.xml");
    // Bold is not set above, so it comes from the defaults of the caption style in the settings.
    // In the same way the data style below shows 12pt instead of the component's default of 10,
    // which proves that the settings replace the component's own styles.
    EXPECT_NE(ods.find("style:name=\"CaptionRow\" style:family=\"table-cell\" style:parent-style-name=\"Default\" >"
                       "<style:text-properties style:font-name=\"Arial\" fo:font-size=\"12pt\" fo:color=\"#000000\" "
                       "fo:font-weight=\"bold\" />"),
              std::string::npos);
    EXPECT_NE(ods.find("fo:background-color=\"#ffc000\" />"), std::string::npos);
    EXPECT_NE(ods.find("style:name=\"DataStyle\" style:family=\"table-cell\" style:parent-style-name=\"Default\" >"
                       "<style:text-properties style:font-name=\"Verdana\" fo:font-size=\"12pt\""),
              std::string::npos);
    const std::string odt = officetest::ZipEntry(dir.file("a.odt"), "content.xml");
    EXPECT_NE(odt.find("style:name=\"CaptionRow\" ><style:text-properties style:font-name=\"Arial\" fo:font-size=\"12pt\" "
                       "fo:color=\"#000000\" fo:font-weight=\"bold\" />"),
              std::string::npos);
    EXPECT_NE(odt.find("LayerEnderDataCellStyle"), std::string::npos);

    // With the caption switch off the first table row is data in both documents, and the ODT
    // output has no header-rows block, hence no "H" line.
    auto noCaptions = [](auto& w) { w.GetOfficeProperties().CaptionProp().WriteCaptions = false; };
    ds->First();
    ExportWith<TOdsDataWriter>(*ds, dir.file("b.ods"), noCaptions);
    ds->First();
    ExportWith<TOdtDataWriter>(*ds, dir.file("b.odt"), noCaptions);
    EXPECT_EQ(OdfTable(dir.file("b.ods")), "DataStyle|1\tDataStyle|r1c1\nDataStyle|2\tDataStyle|r2c1\n");
    EXPECT_EQ(OdfTable(dir.file("b.odt")),
              "DataCellStyle|1\tEnderDataCellStyle|r1c1\nLayerDataCellStyle|2\tLayerEnderDataCellStyle|r2c1\n");
}

TEST(OdfWriters, HardTextsComeBackAsWritten)
{
    TempDir dir;
    const std::string longText = [] {
        // The repeated piece is 18 bytes in UTF-8 but 12 characters, so 5556 repeats give 100008
        // bytes. The script rebuilds the same text and must measure encoded bytes to stop at the
        // same length. The piece ends in a blank, which has to survive at the very end of the
        // cell.
        std::string s;
        while (s.size() < 100000) s += "abcé日😀<&>\"' ";
        return s;
    }();
    // An empty string must stay empty while NULL becomes "null", so the two remain distinct. The
    // literal is split before "bytes" because b is a hex digit and would otherwise be read as part
    // of the \xff escape.
    auto ds = MakeDataSet({{"a", ftString, 100}, {"b", ftWideMemo}},
                          {{TDbValue::FromString(""), TDbValue::FromString("<b>&amp;</b> \"q\" 'a'")},
                           {TDbValue::FromString("😀 Zoë 日本語"), TDbValue::FromString(longText)},
                           {TDbValue::FromString("tab\tand\nline\r\nend"), TDbValue::FromString("bad\x01\xff" "bytes")},
                           {TDbValue::FromString(" "), TDbValue::FromString("  x  y  ")},
                           {TDbValue(), TDbValue()}});
    ExportWith<TOdsDataWriter>(*ds, dir.file("h.ods"));
    ds->First();
    ExportWith<TOdtDataWriter>(*ds, dir.file("h.odt"));
    // The expected table includes the caption row, and the CRLF of the third data row is expected
    // as a single line end. The whole tables are compared; on a difference the script prints the
    // start of each differing row, cut to 300 characters because one cell is very long, and ends
    // with code 1.
    const char* const script = R"PY(
import sys
from odf.opendocument import load
from odf import table, teletype
long = ""
while len(long.encode()) < 100000:
    long += "abcé日😀<&>\"' "
want = [["a", "b"], ["", "<b>&amp;</b> \"q\" 'a'"], ["😀 Zoë 日本語", long],
        ["tab\tand\nline\nend", "bad\ufffd\ufffdbytes"], [" ", "  x  y  "], ["null", "null"]]
for path in sys.argv[1:]:
    doc = load(path)
    body = doc.spreadsheet if getattr(doc, "spreadsheet", None) is not None else doc.text
    got = [["\n".join(teletype.extractText(p) for p in c.childNodes) for c in r.getElementsByType(table.TableCell)]
           for r in body.getElementsByType(table.TableRow)]
    if got != want:
        for g, w in zip(got, want):
            if g != w:
                print(path, repr(g)[:300], "\n", repr(w)[:300])
        sys.exit(1)
)PY";
    const auto r = testsupport::RunPython(script, {dir.file("h.ods"), dir.file("h.odt")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// The cell texts of the first table of each .ods, .odt or .docx, below its
// caption row: one line per file, cells joined by "|".
std::string DocumentCells(const std::vector<std::string>& paths)
{
    // The caption row is dropped by taking the rows from the second on, so exports read with this
    // helper must have captions switched on. The cells of all remaining rows run together in one
    // line, row after row. The exit code is checked here, so callers just compare the text.
    const char* const script = R"PY(
import sys
for path in sys.argv[1:]:
    if path.endswith(".docx"):
        import docx
        rows = [[c.text for c in r.cells] for r in docx.Document(path).tables[0].rows]
    else:
        from odf.opendocument import load
        from odf import table, teletype
        doc = load(path)
        body = doc.spreadsheet if getattr(doc, "spreadsheet", None) is not None else doc.text
        rows = [["\n".join(teletype.extractText(p) for p in c.childNodes) for c in r.getElementsByType(table.TableCell)]
                for r in body.getElementsByType(table.TableRow)]
    print("|".join(c for r in rows[1:] for c in r))
)PY";
    const auto r = testsupport::RunPython(script, paths);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// A float in a document keeps the digits the other types write (15
// significant, the run's decimal separator), where the component's own
// "#,###,##0.00" made 1e-7 "0.00", pi "3.14" and the largest double 309
// digits.
TEST(OfficeWriters, FloatsKeepTheirDigitsWithTheRunsDecimalSeparator)
{
    TempDir dir;
    const double values[] = {0.1, 1e-7, 5e-324, -2.5e-300, 3.141592653589793, 1.7976931348623157e308,
                             1234.5, -0.005, 100, 123456789012.25};
    // Expected texts have 15 significant digits: pi ends in 979, and the smallest double, typed as
    // 5e-324, shows as 4.94065645841247E-324. The largest double needs 17, because cut to 15 it
    // would round up to 1.79769313486232E308, which is more than a double can hold.
    const std::string texts = "0.1|1E-7|4.94065645841247E-324|-2.5E-300|3.14159265358979|1.7976931348623157E308|"
                              "1234.5|-0.005|100|123456789012.25";
    std::vector<std::vector<TDbValue>> rows;
    for (double v : values) rows.push_back({TDbValue::FromFloat(v)});
    for (const char* separator : {".", ","}) {
        SCOPED_TRACE(separator);
        auto formats = [&](auto& w) {
            w.GetOfficeProperties().DataFormats().DecimalSeparator = separator;
            // The thousand separator is set to the other character, so the two never coincide. No
            // grouping is expected all the same: 1234.5 stays without a separator between 1 and 2.
            w.GetOfficeProperties().DataFormats().DecimalThousandSeparator = std::string(separator) == "," ? "." : ",";
        };
        const std::vector<std::string> paths = {dir.file("f.ods"), dir.file("f.odt"), dir.file("f.docx")};
        auto ds = MakeDataSet({{"f", ftFloat}}, rows);
        ExportWith<TOdsDataWriter>(*ds, paths[0], formats);
        ds->First();
        ExportWith<TOdtDataWriter>(*ds, paths[1], formats);
        ds->First();
        ExportWith<TDocxDataWriter>(*ds, paths[2], formats);
        std::string want = texts;
        // Points occur in the expected texts only as decimal separators, so a plain replacement
        // gives the version with commas. For "." it changes nothing.
        std::replace(want.begin(), want.end(), '.', separator[0]);
        EXPECT_EQ(DocumentCells(paths), want + "\n" + want + "\n" + want + "\n");
    }
}

// Decimals of every precision and scale, money and a real in the documents,
// by the wizard's default formats (no digit grouping): every decimal with the
// run's separator (wider ones than decimal(18,4) were written with "."), and
// money with the four places and the sign the server holds (the component's
// two places made -0.0001 "$0.00").
TEST(OfficeWriters, DecimalsAndMoneyKeepEveryDigitWithTheRunsDecimalSeparator)
{
    TempDir dir;
    // These texts and the dataset from WideNumbers belong together and must keep the same order of
    // cells, row by row, because DocumentCells joins them that way.
    const std::string texts = officetest::kWideNumberTexts;
    for (const char* separator : {".", ","}) {
        SCOPED_TRACE(separator);
        auto formats = [&](auto& w) {
            w.GetOfficeProperties().DataFormats().DecimalSeparator = separator;
            // Clearing the thousand separator switches grouping off, so a separator found in a
            // text can only be the decimal one.
            w.GetOfficeProperties().DataFormats().DecimalThousandSeparator.clear();
        };
        const std::vector<std::string> paths = {dir.file("n.ods"), dir.file("n.odt"), dir.file("n.docx")};
        auto ds = officetest::WideNumbers();
        ExportWith<TOdsDataWriter>(*ds, paths[0], formats);
        ds->First();
        ExportWith<TOdtDataWriter>(*ds, paths[1], formats);
        ds->First();
        ExportWith<TDocxDataWriter>(*ds, paths[2], formats);
        std::string want = texts;
        std::replace(want.begin(), want.end(), '.', separator[0]);
        EXPECT_EQ(DocumentCells(paths), want + "\n" + want + "\n" + want + "\n");
    }
}

// Every decimal(p, s) the server holds at the edges of its type (both
// extremes and the smallest step), one column each, under a decimal comma:
// every digit, no exponent, the run's separator, in ODS, ODT and DOCX.
TEST(OfficeWriters, EveryPrecisionAndScaleKeepsEveryDigit)
{
    TempDir dir;
    std::vector<TColumnInfo> columns;
    // The table is built sideways: each decimal type becomes a column, and its three edge values
    // go to rows 0, 1 and 2. Every step of the loop therefore adds one cell to each row and to
    // each expected text.
    std::vector<std::vector<TDbValue>> rows(3);
    std::vector<std::string> texts(3);
    for (const testsupport::DecimalEdges& d : testsupport::EveryDecimalAtItsEdges()) {
        // For this field type the scale takes the place where string columns give their size, and
        // the precision follows it.
        columns.push_back({d.Name(), ftFMTBcd, d.Scale, d.Precision});
        for (int r = 0; r < 3; ++r) {
            rows[r].push_back(officetest::Dec(d.Values[r].c_str()));
            std::string text = d.Values[r];
            std::replace(text.begin(), text.end(), '.', ',');
            texts[r] += (texts[r].empty() ? "" : "|") + text;
        }
    }
    auto formats = [&](auto& w) {
        w.GetOfficeProperties().DataFormats().DecimalSeparator = ",";
        w.GetOfficeProperties().DataFormats().DecimalThousandSeparator.clear();
    };
    const std::vector<std::string> paths = {dir.file("e.ods"), dir.file("e.odt"), dir.file("e.docx")};
    auto ds = MakeDataSet(columns, rows);
    ExportWith<TOdsDataWriter>(*ds, paths[0], formats);
    ds->First();
    ExportWith<TOdtDataWriter>(*ds, paths[1], formats);
    ds->First();
    ExportWith<TDocxDataWriter>(*ds, paths[2], formats);
    // The rows are joined in the order in which DocumentCells prints them, so each document gives
    // one line that can be compared as a whole.
    const std::string want = texts[0] + "|" + texts[1] + "|" + texts[2] + "\n";
    const std::string got = DocumentCells(paths);
    size_t line = 0;
    // Walks the output line by line, one line per document. The piece compared includes its line
    // end, as want does, and the counter finds the path for the message.
    for (size_t start = 0, end; (end = got.find('\n', start)) != std::string::npos; start = end + 1, ++line) {
        const std::string cells = got.substr(start, end + 1 - start);
        if (cells == want) continue;
        // The first cell that differs.
        size_t at = 0;
        while (at < cells.size() && at < want.size() && cells[at] == want[at]) ++at;
        // The two lines are equal before the first difference, so the start of the cell found in
        // want is valid in both. In the first cell no "|" comes before it, and the start is 0.
        // Reporting one cell keeps the message readable, as a line holds every type.
        const size_t from = want.rfind('|', at) == std::string::npos ? 0 : want.rfind('|', at) + 1;
        ADD_FAILURE() << paths[line] << ": \"" << want.substr(from, want.find('|', at) - from) << "\" written as \""
                      << cells.substr(from, cells.find('|', at) - from) << "\"";
    }
    // The loop alone would pass on empty output. Counting the lines makes sure that all three
    // documents were read.
    EXPECT_EQ(line, 3u);
}

// U+000B, U+000C and U+001B have no form in XML 1.0: the types that write
// XML put U+FFFD in their place and the object's result says how many
// characters of which column (a column without any is not named).
TEST(XmlReplacedCharacters, TheObjectsNoteSaysHowManyOfWhichColumn)
{
    RegisterAllWriters();
    TempDir dir;
    // Column a holds two such characters in its first row and one in the second, and c holds one,
    // which gives the 4 expected below. Column b has a tab, which XML allows, and must not be
    // named. The literal is split before "feed" because f is a hex digit and would lengthen the
    // \x0c escape.
    const std::vector<std::vector<TDbValue>> rows = {
        {TDbValue::FromString("tab\x0bvertical\x0c" "feed"), TDbValue::FromString("plain\ttab"),
         TDbValue::FromString("esc\x1b[0m")},
        {TDbValue::FromString("\x0b"), TDbValue::FromString("Zoë 日本"), TDbValue()},
    };
    const struct {
        TExportTypeCode type;
        const char* file;
        const char* part;  // of a package
    } cases[] = {
        {TExportTypeCode::XML, "t.xml", nullptr},          {TExportTypeCode::HTML, "t.html", nullptr},
        {TExportTypeCode::ODS, "t.ods", "content.xml"},    {TExportTypeCode::ODT, "t.odt", "content.xml"},
        {TExportTypeCode::DOCX, "t.docx", "word/document.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto ds = MakeDataSet({{"a", ftWideString, 40}, {"b", ftWideString, 40}, {"c", ftWideMemo}}, rows);
        std::unique_ptr<TCoreDataWriter> writer = CreateDataWriter(c.type);
        officetest::UseFixedFormats(*writer);
        // The file name is set through an interface of the writer's properties, as the five types
        // have different property classes. A null result means the type cannot write to a file,
        // and the assertion stops before it is used.
        auto* file = Supports<IFileWritable>(&writer->Properties());
        ASSERT_NE(file, nullptr);
        file->SetFileName(dir.file(c.file));
        file->SetDropFileIsExist(true);
        TCoreDataExport exporter;
        // The exporter gets plain pointers to the dataset and the writer. Both are declared before
        // it, so they outlive it.
        exporter.DataSet = ds.get();
        exporter.DataWriter = writer.get();
        exporter.Execute();
        // The comparison is with a list of exactly one note, so a further note, or one note per
        // row, would fail too.
        EXPECT_EQ(writer->Notes(), std::vector<std::string>{"4 character(s) that XML cannot hold were written as "
                                                            "U+FFFD: 3 in column \"a\", 1 in column \"c\"."});
        const std::string text = c.part ? officetest::ZipEntry(dir.file(c.file), c.part) : testsupport::ReadFile(dir.file(c.file));
        size_t replacements = 0;
        // The three bytes are U+FFFD in UTF-8. Counting them in the finished part checks the note
        // against what was really written, one replacement for each character.
        for (size_t at = text.find("\xEF\xBF\xBD"); at != std::string::npos; at = text.find("\xEF\xBF\xBD", at + 1))
            ++replacements;
        EXPECT_EQ(replacements, 4u);
    }
}

TEST(OdfWriters, FailuresOfAnObjectAreClearAndLeaveNoFile)
{
    TempDir dir;
    testsupport::WriteFile(dir.file("plain"), "x");
    for (const char* ext : {".ods", ".odt"}) {
        SCOPED_TRACE(ext);
        auto ds = Numbers(3);
        // The path leads through a regular file, so its folder cannot be created. Seen through the
        // writer framework the message says "Cannot create file", while the component used
        // directly reports the folder.
        const std::string path = dir.file(std::string("plain/sub/out") + ext);
        std::string message;
        try {
            if (std::string(ext) == ".ods")
                ExportWith<TOdsDataWriter>(*ds, path);
            else
                ExportWith<TOdtDataWriter>(*ds, path);
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find("Cannot create file"), std::string::npos) << message;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // NULL in every column, nothing else.
    auto nulls = MakeDataSet({{"a", ftInteger}, {"b", ftString, 5}, {"c", ftDateTime}}, {{TDbValue(), TDbValue(), TDbValue()}});
    ExportWith<TOdsDataWriter>(*nulls, dir.file("n.ods"));
    EXPECT_EQ(OdfTable(dir.file("n.ods")), "CaptionRow|a\tCaptionRow|b\tCaptionRow|c\nDataStyle|null\tDataStyle|null\tDataStyle|null\n");
}

TEST(OdfWriters, TemporaryFolderIsEmptyAfterSuccessFailureAndStop)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    // From here the exports use this folder for their temporary files, so its listing shows what
    // they leave. The scope is declared after dir and so ends before the folder is removed.
    TTempFolderScope scope(dir.file("tmp"));
    auto ds = Numbers(50);
    ExportWith<TOdsDataWriter>(*ds, dir.file("ok.ods"));
    ds->First();
    ExportWith<TOdtDataWriter>(*ds, dir.file("ok.odt"));
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
    ds->First();
    // The callback asks for a stop at 5 of 50 rows. Unlike Abort on the component, a stop through
    // the framework must not leave a half-filled document under the target name.
    ExportWith<TOdtDataWriter>(*ds, dir.file("stop.odt"), nullptr, [](int64_t n, bool& abort) { abort = n == 5; });
    EXPECT_FALSE(std::filesystem::exists(dir.file("stop.odt")));
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
    // A failure half-way: the parts go with it.
    TNorvex4ODS ods;
    ds->First();
    ods.DataSet = ds.get();
    ods.FileName = dir.file("fail.ods");
    ods.OnExportedRecord = [](TNorvex4&, int recNo) {
        // Thrown from inside the row loop when rows are already written, the exception has to pass
        // through Execute to the caller after the parts are cleared.
        if (recNo == 3) throw ENorvexError("failed on purpose");
    };
    EXPECT_THROW(ods.Execute(), ENorvexError);
    // The component is still alive here, so the cleaning was done by Execute itself and not by a
    // destructor. Its own list of parts is checked apart from the listing of the folder.
    EXPECT_TRUE(ods.Package().Folder().Parts().empty());
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
}

TEST(OdfWriters, KilledExportLeavesNothingBehind)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    std::filesystem::create_directory(dir.file("out"));
    // The export runs in a child process, because the signal ends the whole process. The child
    // sets TMPDIR for itself, and the parent's environment stays as it was.
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        auto ds = Numbers(5000);
        try {
            ExportWith<TOdsDataWriter>(*ds, dir.file("out/killed.ods"), nullptr, [](int64_t n, bool&) {
                // SIGKILL cannot be caught, so no destructor or handler gets to run. At row 4000
                // of 5000 the temporary data must therefore already be without a name in the
                // folder, since nothing can remove it later.
                if (n == 4000) raise(SIGKILL);
            });
        } catch (...) {
        }
        // _exit leaves at once, without running the child's copies of the parent's destructors or
        // the rest of the test program. The code 3 is reached only if the signal did not come, and
        // the parent's check for death by SIGKILL then fails.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
    // The target folder must be empty as well: an unfinished package may not be visible there,
    // even under another name.
    EXPECT_TRUE(Listing(dir.file("out")).empty());
}

}  // namespace
