// The DOCX writer through the export loop: the table python-docx reads, the
// cell styles and page set-up, the package (entries, fixed parts, unzip -t,
// xmllint), stopping, the failures an object can meet, and that nothing of
// a package stays in the temporary folder, even after a SIGKILL.

#include "OfficeTestSupport.h"
#include "engine/CoreDataExport.h"
#include "office/OfficeDataWriters.h"
#include "platform/db/MemDataSet.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;
using officetest::Listing;
using officetest::MakeDataSet;
using officetest::TTempFolderScope;

// Small data sets held in memory are exported to .docx and read back with python-docx, unzip,
// xmllint or plain searches in document.xml. Two routes are covered: ExportDocx and
// TCoreDataExport drive a TDocxDataWriter through the framework, while a TNorvex4Docx is filled in
// and run alone by Execute. Where a filled data set is exported again, First() comes in between to
// rewind it. This function builds the common input, records (1, "row 1") to (n, "row n"), so that
// expected texts can be written by hand.
std::unique_ptr<TMemDataSet> Numbers(int rows)
{
    std::vector<std::vector<TDbValue>> r;
    for (int i = 1; i <= rows; ++i) r.push_back({TDbValue::FromInteger(i), TDbValue::FromString("row " + std::to_string(i))});
    return MakeDataSet({{"n", ftInteger}, {"name", ftString, 20}}, r);
}

// Row 0 is taken as the caption: grey fill and bold, while later rows must have no fill and no
// bold. A run whose bold is not set reads as None, which bool() turns into "not bold". The page is
// compared in twips, 1/1440 inch, so 11906 by 16838 is 210 by 297 mm. At most 20 differences are
// printed, but one is enough for exit code 1.
const char* const kStyleScript = R"PY(
import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
bad = []
s = d.sections[0]
page = (s.page_width.twips, s.page_height.twips, s.top_margin.twips, s.right_margin.twips,
        s.bottom_margin.twips, s.left_margin.twips, s.header_distance.twips, s.footer_distance.twips)
if page != (11906, 16838, 1134, 850, 1134, 1701, 708, 708):
    bad.append("page %r" % (page,))
if s.orientation != docx.enum.section.WD_ORIENT.PORTRAIT:
    bad.append("orientation")
t = d.tables[0]
for r, row in enumerate(t.rows):
    for c, cell in enumerate(row.cells):
        tcPr = cell._tc.tcPr
        shd = tcPr.find(qn("w:shd"))
        fill = shd.get(qn("w:fill")) if shd is not None else None
        if r == 0 and fill != "808080":
            bad.append("caption fill %r" % fill)
        if r > 0 and fill is not None:
            bad.append("data fill %r" % fill)
        borders = tcPr.find(qn("w:tcBorders"))
        for side in ("top", "left", "bottom", "right"):
            b = borders.find(qn("w:" + side)) if borders is not None else None
            if b is None or b.get(qn("w:val")) != "single" or b.get(qn("w:color")) != "000000":
                bad.append("border %s of %d,%d" % (side, r, c))
        for run in cell.paragraphs[0].runs:
            f = run.font
            if f.name != "Arial" or f.size is None or f.size.pt != 12 or bool(f.bold) != (r == 0):
                bad.append("run %d,%d: %r %r %r" % (r, c, f.name, f.size, f.bold))
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)PY";

TEST(DocxWriter, ThreeRowsGiveCaptionAndDataRowsInTheirStyles)
{
    TempDir dir;
    // An ordinary row, a row of edge values and a row of nulls. FromCurrency takes
    // ten-thousandths, so -12345678 must come out as -$1,234.5678. The value -9007199254740993 is
    // one past 2^53 in size, which a double cannot hold; its last digit survives only if the
    // number stays an integer all the way. The 8 in EncodeTime is milliseconds, written as .008.
    auto ds = MakeDataSet({{"id", ftInteger}, {"name", ftString, 40}, {"price", ftFloat}, {"ok", ftBoolean},
                           {"day", ftDate}, {"stamp", ftDateTime}, {"big", ftLargeint}, {"cash", ftCurrency}},
                          {{TDbValue::FromInteger(1234567), TDbValue::FromString("Alfreds"), TDbValue::FromFloat(1234.5),
                            TDbValue::FromBoolean(true), TDbValue::FromDateTime(EncodeDate(2024, 2, 29)),
                            TDbValue::FromDateTime(EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 8)),
                            TDbValue::FromInteger(9223372036854775807LL), TDbValue::FromCurrency(-12345678)},
                           {TDbValue::FromInteger(-2), TDbValue::FromString("  blanks  "), TDbValue::FromFloat(-0.005),
                            TDbValue::FromBoolean(false), TDbValue(), TDbValue(), TDbValue::FromInteger(-9007199254740993LL),
                            TDbValue::FromCurrency(0)},
                           {TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(),
                            TDbValue()}});
    // A display label replaces the field's name in the caption row; the other columns have none
    // and show their names.
    ds->Fields(1).SetDisplayLabel("Customer name");
    const std::string path = dir.file("three.docx");
    officetest::ExportDocx(*ds, path);

    EXPECT_EQ(officetest::DocxTableText(path),
              "id\tCustomer name\tprice\tok\tday\tstamp\tbig\tcash\n"
              "1,234,567\tAlfreds\t1234.5\ttrue\t2024-02-29\t2021-03-04 05:06:07.008\t9,223,372,036,854,775,807\t-$1,234.5678\n"
              "-2\t  blanks  \t-0.005\tfalse\tnull\tnull\t-9,007,199,254,740,993\t$0.00\n"
              "null\tnull\tnull\tnull\tnull\tnull\tnull\tnull\n");
    const auto r = testsupport::RunPython(kStyleScript, {path});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// In byte order, where "[" comes before "_" and "_" before small letters. The vectors are compared
// element by element, so the order of the entries is checked as well as their names.
const std::vector<std::string> kEntries = {"[Content_Types].xml",       "_rels/.rels",          "docProps/app.xml",
                                           "docProps/core.xml",         "word/_rels/document.xml.rels",
                                           "word/document.xml",         "word/fontTable.xml",   "word/settings.xml",
                                           "word/webSettings.xml"};

TEST(DocxWriter, PackageHasNineWellFormedEntriesAndTheFixedPartsNeverChange)
{
    TempDir dir;
    auto ds = Numbers(3);
    const std::string a = dir.file("a.docx"), b = dir.file("b.docx");
    officetest::ExportDocx(*ds, a);
    ds->First();
    // The second export differs in its captions alone, so document.xml is the one part allowed to
    // differ from the first package.
    officetest::ExportDocx(*ds, b, [](TDocxDataWriter& w) { w.GetOfficeProperties().CaptionProp().WriteCaptions = false; });

    EXPECT_EQ(officetest::ZipEntries(a), kEntries);
    for (const std::string& f : {a, b}) {
        const auto t = testsupport::Run({"unzip", "-t", "-q", f});
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    }
    ASSERT_TRUE(officetest::Unpack(a, dir.file("a")));
    ASSERT_TRUE(officetest::Unpack(b, dir.file("b")));
    // One call takes all nine unpacked parts and gives a non-zero exit code if even one is not
    // well-formed.
    std::vector<std::string> xmllint = {"xmllint", "--noout"};
    for (const std::string& e : kEntries) xmllint.push_back(dir.file("a/" + e));
    const auto lint = testsupport::Run(xmllint);
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
    // The inner brackets matter: they make a std::string of "/" and the name first. Without them
    // two character pointers would be added, which does not compile.
    auto part = [&](const char* which, const std::string& e) { return testsupport::ReadFile(dir.file(which + ("/" + e))); };
    for (const std::string& e : kEntries) {
        if (e == "word/document.xml") continue;
        EXPECT_EQ(part("a", e), part("b", e)) << e;
    }
    EXPECT_EQ(part("a", "_rels/.rels"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>\r\n"
              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>\r\n"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>\r\n"
              "</Relationships>\r\n");
    const std::string types = part("a", "[Content_Types].xml");
    // The search goes on from the last find, so the names must appear in this order. Once one is
    // missing, at is npos and the names after it are reported too.
    size_t at = 0;
    for (const char* part : {"Extension=\"rels\"", "Extension=\"xml\"", "/word/document.xml", "/docProps/app.xml",
                             "/word/settings.xml", "/word/fontTable.xml", "/word/webSettings.xml", "/docProps/core.xml"}) {
        at = types.find(part, at);
        EXPECT_NE(at, std::string::npos) << part;
    }
    // Without captions the grid comes with the first data row; one row per record.
    EXPECT_EQ(officetest::DocxTableText(b), "1\trow 1\n2\trow 2\n3\trow 3\n");
    const std::string doc = part("a", "word/document.xml");
    // Both searches must stop at the same place: the first grid in the document has exactly two
    // columns of 2392, and the first row follows it with nothing between.
    EXPECT_EQ(doc.find("<w:tblGrid><w:gridCol w:w=\"2392\"/>\r\n<w:gridCol w:w=\"2392\"/>\r\n</w:tblGrid><w:tr "), 
              doc.find("<w:tblGrid>"));
    EXPECT_TRUE(doc.ends_with("<w:docGrid w:linePitch=\"360\"/>\r\n</w:sectPr></w:body></w:document>")) << doc.substr(doc.size() - 200);
}

// A stop answered after the second row: the component completes and packs
// the document with the rows written so far...
TEST(DocxComponent, AbortAfterTheSecondRowGivesAValidDocumentOfTwoRows)
{
    TempDir dir;
    auto ds = Numbers(10);
    TNorvex4Docx docx;
    docx.DataSet = ds.get();
    docx.FileName = dir.file("stopped.docx");
    // The component counts records from 0, so recNo 1 is the second row. It is already written
    // when the event comes, which is why two rows are expected and not one.
    docx.OnExportedRecord = [](TNorvex4& c, int recNo) {
        if (recNo == 1) c.Abort();
    };
    docx.Execute();
    EXPECT_TRUE(docx.Aborted());
    EXPECT_EQ(officetest::DocxTableText(docx.FileName), "n\tname\n1\trow 1\n2\trow 2\n");
    const auto t = testsupport::Run({"unzip", "-t", "-q", docx.FileName});
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
}

// ...and through the writer framework the adapter counts the two rows and
// stops the component; the framework then drops the stopped export's file,
// as it does for every writer, so an earlier file stays as it was.
TEST(DocxWriter, StopThroughTheFrameworkKeepsTheEarlierFile)
{
    TempDir dir;
    auto ds = Numbers(10);
    const std::string path = dir.file("stopped.docx");
    testsupport::WriteFile(path, "earlier");
    TDocxDataWriter writer;
    officetest::UseFixedFormats(writer);
    writer.GetOfficeProperties().FileProp().FileName = path;
    // Replacing is allowed here, so the earlier text can survive only because the stopped export
    // never reached its target.
    writer.GetOfficeProperties().FileProp().DropFileIsExist = true;
    TCoreDataExport exporter;
    exporter.DataSet = ds.get();
    exporter.DataWriter = &writer;
    int rowsSeen = 0;
    exporter.OnExportRecord = [&](TCoreDataExport&, int64_t n, bool& abort) {
        ++rowsSeen;
        // The framework counts from 1, unlike the component's own event: n is 2 for the second
        // row. The handler is not called a third time, as rowsSeen shows.
        abort = n == 2;
    };
    exporter.Execute();
    EXPECT_TRUE(exporter.Aborted());
    EXPECT_EQ(rowsSeen, 2);
    EXPECT_EQ(writer.RecordCount(), 2);
    EXPECT_EQ(testsupport::ReadFile(path), "earlier");
    // The single entry is the earlier file; a half-written package left beside it would make two.
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}

TEST(DocxWriter, HardTextsComeBackAsWritten)
{
    TempDir dir;
    const std::string longText = [] {
        // The repeated text is 17 bytes in UTF-8 (3 + 2 + 3 + 4 + 5), so the loop ends after 5883
        // rounds with 100011 bytes. Whole repeats are added, so no character is cut. The script
        // below builds its copy by the same rule, counting encoded bytes and not characters; the
        // two must be changed together.
        std::string s;
        while (s.size() < 100000) s += "abcé日😀<&>\"'";
        return s;
    }();
    // An empty text must stay apart from a null, which reads "null". The byte 0x01 is not allowed
    // in XML 1.0 and 0xFF is not valid UTF-8; each becomes one U+FFFD. The literal is split after
    // \xff because the "b" of "bytes" is a hex digit and would be taken into the escape.
    auto ds = MakeDataSet({{"a", ftString, 100}, {"b", ftWideMemo}},
                          {{TDbValue::FromString(""), TDbValue::FromString("<b>&amp;</b> \"q\" 'a'")},
                           {TDbValue::FromString("😀 Zoë 日本語"), TDbValue::FromString(longText)},
                           {TDbValue::FromString("tab\tand\nline\r\nend"), TDbValue::FromString("bad\x01\xff" "bytes")},
                           {TDbValue(), TDbValue()}});
    const std::string path = dir.file("hard.docx");
    officetest::ExportDocx(*ds, path);
    const auto r = testsupport::RunPython(R"PY(
import sys, docx
t = docx.Document(sys.argv[1]).tables[0]
got = [[c.text for c in row.cells] for row in t.rows]
long = ""
while len(long.encode()) < 100000:
    long += "abcé日😀<&>\"'"
want = [["a", "b"], ["", "<b>&amp;</b> \"q\" 'a'"], ["😀 Zoë 日本語", long],
        ["tab\tand\nline\nend", "bad\ufffd\ufffdbytes"], ["null", "null"]]
# Tabs and line ends are w:tab and w:br elements, which python-docx reads as
# a tab and a line feed.
if got != want:
    for g, w in zip(got, want):
        if g != w:
            print(repr(g)[:300], "\n", repr(w)[:300])
    sys.exit(1)
)PY", {path});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(DocxWriter, FailuresOfAnObjectAreClearAndLeaveNoFile)
{
    TempDir dir;
    struct TCase {
        const char* name;
        // Each case may close the data set, point the path elsewhere or change the writer's
        // options, so all three are passed by reference.
        std::function<void(TMemDataSet&, std::string&, TDocxDataWriter&)> setUp;
        const char* message;
    };
    testsupport::WriteFile(dir.file("exists.docx"), "old");
    const TCase cases[] = {
        {"closed data set", [](TMemDataSet& ds, std::string&, TDocxDataWriter&) { ds.Close(); },
         "Export source (DataSet) is closed"},
        {"folder that cannot be made",
         [&](TMemDataSet&, std::string& path, TDocxDataWriter&) {
             // "plain" is an ordinary file, so no folder "sub" can be made under it.
             testsupport::WriteFile(dir.file("plain"), "x");
             path = dir.file("plain/sub/out.docx");
         },
         "Cannot create file"},
        {"existing file, replace off",
         [&](TMemDataSet&, std::string& path, TDocxDataWriter& w) {
             path = dir.file("exists.docx");
             w.GetOfficeProperties().FileProp().DropFileIsExist = false;
         },
         "already exists"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = Numbers(3);
        std::string path = dir.file("out.docx");
        // Stays empty when nothing is thrown. No expected text is found in an empty message, so an
        // export that wrongly succeeds fails the check as well.
        std::string message;
        try {
            officetest::ExportDocx(*ds, path, [&](TDocxDataWriter& w) {
                c.setUp(*ds, path, w);
                // Set once more after setUp, which may have changed path; otherwise the export
                // would go to the file name given before.
                w.GetOfficeProperties().FileProp().FileName = path;
            });
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        if (std::string(c.name) == "existing file, replace off")
            EXPECT_EQ(testsupport::ReadFile(path), "old");
        else
            EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(DocxWriter, EmptyDataSetGivesCaptionsOrNoFile)
{
    TempDir dir;
    auto empty = MakeDataSet({{"n", ftInteger}}, {});
    // With captions on, a data set without rows still gives a document, whose table has the
    // caption row alone.
    officetest::ExportDocx(*empty, dir.file("empty.docx"));
    EXPECT_EQ(officetest::DocxTableText(dir.file("empty.docx")), "n\n");

    auto dropEmpty = [](TDocxDataWriter& w) { w.GetOfficeProperties().FileProp().DontCreateEmptyFiles = true; };
    officetest::ExportDocx(*empty, dir.file("none.docx"), dropEmpty);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.docx")));
    // Rows reported back keep the file.
    auto rows = Numbers(1);
    officetest::ExportDocx(*rows, dir.file("kept.docx"), dropEmpty);
    EXPECT_TRUE(std::filesystem::exists(dir.file("kept.docx")));
}

TEST(DocxWriter, TemporaryFolderIsEmptyAfterSuccessFailureAndStop)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    // Temporary files go to this folder while scope lives, so the listings below see what this
    // test leaves and nothing from other programs.
    TTempFolderScope scope(dir.file("tmp"));
    auto ds = Numbers(50);
    officetest::ExportDocx(*ds, dir.file("ok.docx"));
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
    ds->First();
    // Stops at row 5 of 50, when part of the document has been written, so there is something to
    // clean up.
    officetest::ExportDocx(*ds, dir.file("stop.docx"), nullptr, [](int64_t n, bool& abort) { abort = n == 5; });
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("stop.docx")));
    ds->First();
    // As an ordinary file it cannot hold the folder "sub", so the export must throw.
    testsupport::WriteFile(dir.file("file"), "x");
    EXPECT_THROW(officetest::ExportDocx(*ds, dir.file("file/sub/x.docx")), Exception);
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
}

// A process killed while it writes leaves nothing: no part, no package.
TEST(DocxWriter, KilledExportLeavesNothingBehind)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    std::filesystem::create_directory(dir.file("out"));
    // The export runs in a child process, so that the kill takes the child and the test goes on to
    // look at the folders.
    const pid_t pid = fork();
    if (pid == 0) {
        // Set in the child only; the parent's environment stays as it was for the tests that
        // follow.
        setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        auto ds = Numbers(5000);
        try {
            officetest::ExportDocx(*ds, dir.file("out/killed.docx"), nullptr, [](int64_t n, bool&) {
                // SIGKILL cannot be caught, so no destructor or handler runs. With 4000 of 5000
                // rows exported, whatever had a name in either folder would still be there.
                if (n == 4000) raise(SIGKILL);
            });
        } catch (...) {
        }
        // Reached only if the export ended without the kill; the parent then sees exit code 3 in
        // place of the signal. _exit also keeps the child from running destructors, which would
        // remove the folder the parent is about to list, and from going on with the other tests.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
    EXPECT_TRUE(Listing(dir.file("out")).empty());
}

// The component on its own: header and footer rows, strips, borders, fonts,
// shading and the landscape page, checked in document.xml.
TEST(DocxComponent, RowKindsStripsStylesAndPage)
{
    TempDir dir;
    std::vector<std::vector<TDbValue>> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back({TDbValue::FromInteger(i), TDbValue::FromString("<&>"), TDbValue::FromString(" x ")});
    auto ds = MakeDataSet({{"a", ftInteger}, {"b", ftString, 9}, {"c", ftString, 9}}, rows);

    TNorvex4Docx docx;
    docx.DataSet = ds.get();
    docx.FileName = dir.file("c.docx");
    docx.Header = {"head 1", "head 2"};
    docx.Footer = {"foot"};
    docx.DocxOptions.UseBorder = true;
    // The lowest byte is red: 0x0000FF is written as FF0000 in the document. The same holds for
    // the font colour of the second strip below.
    docx.DocxOptions.Border.Color = 0x0000FF;
    docx.DocxOptions.PageOrientation = poLandscape;
    docx.DocxOptions.CaptionRowStyle.UseBackground = true;
    docx.DocxOptions.CaptionRowStyle.BackgroundColor = clWhite;
    docx.DocxOptions.CaptionRowStyle.Alignment = caCenter;
    TDocxCellStyle one, two;
    one.UseBackground = true;
    one.BackgroundColor = 0xC0C0C0;
    one.Font.SetSize(12);
    one.Font.SetStyle({fsItalic, fsUnderline});
    two.UseHighlight = true;
    two.HighlightColor = hcYellow;
    two.Font.SetName("Arial");
    two.Font.SetColor(0x0000FF);
    docx.DocxOptions.StripStylesList = {one, two};
    // Styles alternate by data row, starting with the first: one, two, one, two, one. Header,
    // caption and footer rows take no part.
    docx.DocxOptions.StripStyleType = ssRow;
    docx.Execute();

    // Header and footer rows have one cell each: read row by row, cell by cell.
    const auto rowsRead = testsupport::RunPython(R"PY(
import sys, docx
from docx.table import _Cell
t = docx.Document(sys.argv[1]).tables[0]
for tr in t._tbl.tr_lst:
    print("\t".join(_Cell(tc, t).text for tc in tr.tc_lst))
)PY", {docx.FileName});
    EXPECT_EQ(rowsRead.out,
              "head 1\nhead 2\na\tb\tc\n0\t<&>\t x \n1\t<&>\t x \n2\t<&>\t x \n3\t<&>\t x \n4\t<&>\t x \nfoot\n");
    const std::string doc = officetest::ZipEntry(docx.FileName, "word/document.xml");
    // Moves on by one character after each find, so it counts every place where the text starts.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = doc.find(what); at != std::string::npos; at = doc.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<w:gridCol w:w=\"2392\"/>"), 3u);
    // Two header rows, one caption row, five data rows and one footer row make 9. Borders are
    // counted per cell: caption and data are 6 rows of 3 cells, hence 18, and the single cells of
    // the header and footer add none.
    EXPECT_EQ(count("<w:tr "), 9u);
    // Borders on the caption and data cells only, in the border's colour.
    EXPECT_EQ(count("<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"FF0000\"/>"), 18u);
    // White shading is left out; rows 1, 3, 5 in the first strip, 2 and 4 in the second.
    EXPECT_EQ(count("w:fill="), 9u);
    // Three rows in the first strip by 3 cells give 9. The count of all fills above is also 9, so
    // the white caption shading added none.
    EXPECT_EQ(count("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"C0C0C0\"/>"), 9u);
    // w:sz is in half points, so the size 12 set on the first strip is written as 24.
    EXPECT_EQ(count("<w:sz w:val=\"24\"/>\r\n<w:szCs w:val=\"24\"/>\r\n<w:i/>\r\n<w:u w:val=\"single\"/>"), 9u);
    // The second strip covers two rows of 3 cells, hence 6 here and for the highlight.
    EXPECT_EQ(count("<w:color w:val=\"FF0000\"/>\r\n<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"), 6u);
    EXPECT_EQ(count("<w:highlight w:val=\"yellow\"/>"), 6u);
    EXPECT_EQ(count("<w:jc w:val=\"center\"/>"), 3u);
    // The default font writes the language alone.
    EXPECT_NE(doc.find("<w:rPr><w:lang w:val=\"en-US\"/>\r\n</w:rPr><w:t>head 1</w:t>"), std::string::npos);
    EXPECT_NE(doc.find("<w:t>&lt;&amp;&gt;</w:t>"), std::string::npos);
    // Without xml:space="preserve" a reader may drop the blanks at the ends; the text "<&>" has
    // none and is written without the attribute.
    EXPECT_NE(doc.find("<w:t xml:space=\"preserve\"> x </w:t>"), std::string::npos);
    // Landscape swaps width and height and turns the margins with the page. Against the portrait
    // values in kStyleScript, the left margin 1701 becomes the top, the top 1134 the right, the
    // right 850 the bottom and the bottom 1134 the left.
    EXPECT_NE(doc.find("<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>\r\n"
                       "<w:pgMar w:top=\"1701\" w:right=\"1134\" w:bottom=\"850\" w:left=\"1134\" w:header=\"708\" "
                       "w:footer=\"708\" w:gutter=\"0\"/>"),
              std::string::npos);

    // Column strips over three columns with two styles: 1, 2, 1 in every row.
    ds->First();
    // The component is used again and keeps its other settings, the two strip styles among them.
    // Header, footer and captions are switched off, so only data cells are left to count.
    docx.DocxOptions.StripStyleType = ssColumn;
    docx.Header.clear();
    docx.Footer.clear();
    docx.AllowCaptions = false;
    docx.FileName = dir.file("d.docx");
    docx.Execute();
    const std::string cols = officetest::ZipEntry(docx.FileName, "word/document.xml");
    size_t fills = 0;
    for (size_t at = cols.find("w:fill=\"C0C0C0\""); at != std::string::npos; at = cols.find("w:fill=\"C0C0C0\"", at + 1)) ++fills;
    // The first style falls on columns 1 and 3, so 2 cells in each of 5 rows are filled.
    EXPECT_EQ(fills, 10u);
}

TEST(DocxComponent, OptionsAssignTakeTheBorderOnlyWhenUsed)
{
    TNorvex4DocxOptions a, b;
    a.DataStyle.Font.SetName("Tahoma");
    a.StripStylesList.resize(2);
    a.StripStyleType = ssColumn;
    a.PageOrientation = poLandscape;
    a.Border.Style = dbsDouble;
    // UseBorder is still false in a, so b keeps its own single border although a's is double; the
    // other options are taken over.
    b.Assign(a);
    EXPECT_EQ(b.DataStyle.Font.Name(), "Tahoma");
    EXPECT_EQ(b.StripStylesList.size(), 2u);
    EXPECT_EQ(b.StripStyleType, ssColumn);
    EXPECT_EQ(b.PageOrientation, poLandscape);
    EXPECT_EQ(b.Border.Style, dbsSingle);
    // The same assignment with the switch on now brings the double border across.
    a.UseBorder = true;
    b.Assign(a);
    EXPECT_EQ(b.Border.Style, dbsDouble);
    // A fresh style shows the defaults, untouched by the names set above.
    EXPECT_EQ(TDocxCellStyle().Font.Name(), "Calibri");
    EXPECT_EQ(TDocxCellStyle().Font.Size(), 11);
}

TEST(DocxComponent, NoCaptionsAndNoRowsGiveTheTablePropertiesAlone)
{
    TempDir dir;
    auto ds = MakeDataSet({{"a", ftInteger}}, {});
    TNorvex4Docx docx;
    docx.DataSet = ds.get();
    docx.AllowCaptions = false;
    docx.FileName = dir.file("none.docx");
    docx.Execute();
    const std::string doc = officetest::ZipEntry(docx.FileName, "word/document.xml");
    // The table's end follows its properties directly: no grid and no row. python-docx must still
    // open the file and find one table.
    EXPECT_NE(doc.find("<w:tblLook w:val=\"04A0\"/>\r\n</w:tblPr></w:tbl><w:p/>\r\n<w:sectPr"), std::string::npos) << doc;
    const auto lint = testsupport::RunPython("import sys, docx\nassert len(docx.Document(sys.argv[1]).tables) == 1", {docx.FileName});
    EXPECT_EQ(lint.exitCode, 0);
}

// Opening and printing go through the replaceable shell, unless stopped.
class TRecordingShell : public IOfficeShell {
public:
    // Kept in the order of the calls, so a test can check that opening comes before printing.
    std::vector<std::string> Calls;
    void OpenDocument(const std::string& path) override { Calls.push_back("open " + path); }
    void PrintDocument(const std::string& path) override { Calls.push_back("print " + path); }
};

TEST(DocxComponent, ShowAndPrintTheFileThroughTheShell)
{
    TempDir dir;
    TRecordingShell shell;
    // The shell is a local object handed over by address. It has to be taken out again at the end
    // of the test, or later exports would call into an object that is gone.
    SetOfficeShell(&shell);
    auto ds = Numbers(3);
    TNorvex4Docx docx;
    docx.DataSet = ds.get();
    docx.FileName = dir.file("shown.docx");
    docx.ShowFile = true;
    docx.PrintFile = true;
    docx.Execute();
    EXPECT_EQ(shell.Calls, (std::vector<std::string>{"open " + docx.FileName, "print " + docx.FileName}));
    shell.Calls.clear();
    ds->First();
    // Stops at the first record. The options to show and print are still on, so the empty list
    // proves that the stop alone holds the shell back.
    docx.OnExportedRecord = [](TNorvex4& c, int) { c.Abort(); };
    docx.Execute();
    EXPECT_TRUE(shell.Calls.empty());
    SetOfficeShell(nullptr);
}

TEST(OfficePackage, PartsAreZippedSortedAndEveryFailureLeavesNoPackage)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    {
        TPackageFolder folder(dir.file("tmp"));
        folder.Create();
        // Created out of order on purpose; the entries listed further down must come out sorted by
        // name.
        for (const char* name : {"word/_rels/document.xml.rels", "b.xml", "_rels/.rels", "[x].xml", "a/b/c.xml"})
            folder.CreatePart(name).WriteText(std::string("<x>") + name + "</x>");
        // The parts exist at this moment, yet the folder lists nothing. This is what lets a killed
        // process leave no part behind.
        EXPECT_TRUE(Listing(dir.file("tmp")).empty());
        TBaseArchiveClass archive(folder);
        // Neither "new" nor "sub" exists, so the packing has to make the folders for its target.
        archive.SetArchiveName(dir.file("new/sub/p.zip"));
        archive.Compress();
        // Packing uses up the parts: the folder object holds none afterwards.
        EXPECT_TRUE(folder.Parts().empty());
    }
    EXPECT_EQ(officetest::ZipEntries(dir.file("new/sub/p.zip")),
              (std::vector<std::string>{"[x].xml", "_rels/.rels", "a/b/c.xml", "b.xml", "word/_rels/document.xml.rels"}));
    EXPECT_EQ(officetest::ZipEntry(dir.file("new/sub/p.zip"), "_rels/.rels"), "<x>_rels/.rels</x>");

    // A part that cannot be read back fails the packing; the old target stays.
    testsupport::WriteFile(dir.file("old.zip"), "old");
    {
        TPackageFolder folder(dir.file("tmp"));
        folder.Create();
        TPartFile& part = folder.CreatePart("a.xml");
        part.WriteText("text");
        part.Flush();
        TPartFile& broken = folder.CreatePart("b.xml");
        broken.WriteText("more");
        broken.Flush();
        // dup2 puts a write-only descriptor in the place of the part's own and returns that number
        // on success. Reading b.xml back then fails, while a.xml can still be read, so the error
        // must name b.xml.
        ASSERT_EQ(dup2(open("/dev/null", O_WRONLY), broken.Handle()), broken.Handle());  // reads fail now
        TBaseArchiveClass archive(folder);
        archive.SetArchiveName(dir.file("old.zip"));
        try {
            archive.Compress();
            // Reached only if Compress returns normally; without it a packing that wrongly
            // succeeds would pass this block.
            ADD_FAILURE() << "no failure";
        } catch (const ENorvexError& e) {
            EXPECT_NE(e.Message().find("Cannot write the package"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("b.xml"), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(testsupport::ReadFile(dir.file("old.zip")), "old");
    for (const auto& e : Listing(dir.path())) EXPECT_EQ(e.find(".~"), std::string::npos) << e;

    // A temporary folder in which nothing can be made.
    TPackageFolder nowhere("/proc/no/such/folder");
    try {
        nowhere.Create();
        ADD_FAILURE() << "no failure";
    } catch (const ENorvexError& e) {
        // The path was given without a slash at its end; the folder object adds one, and the
        // message shows it.
        EXPECT_EQ(e.Message(), "Directory \"/proc/no/such/folder/\" not found and cannot be created");
    }
}

TEST(DocxWriter, RegisteredAsExportTypeEleven)
{
    RegisterAllWriters();
    EXPECT_NE(dynamic_cast<TDocxDataWriter*>(CreateDataWriter(TExportTypeCode::DOCX).get()), nullptr);
    EXPECT_TRUE(ExportTypeHasDestFileName(TExportTypeCode::DOCX));
    EXPECT_FALSE(ExportTypeCanSplitFiles(TExportTypeCode::DOCX));
    EXPECT_EQ(ExportTypeExtension(TExportTypeCode::DOCX), ".docx");
    auto props = CreateDataWriterProperties(TExportTypeCode::DOCX);
    auto* office = dynamic_cast<TOfficeWriterProperties*>(props.get());
    // Stops the test when the settings are of another type, since the next line goes through this
    // pointer.
    ASSERT_NE(office, nullptr);
    EXPECT_TRUE(office->CaptionProp().WriteCaptions);
    EXPECT_TRUE(CreateDataWriter(TExportTypeCode::DOCX)->IsSelfIterating());
}

}  // namespace
