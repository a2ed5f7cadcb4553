// The HTML document model and the HTML writer: the page line by line, style
// rules, attributes and escaping, and pages of the sample SQLite database
// read by python3's html.parser, the cells compared with python3's sqlite3
// reading value for value.

#include "engine/CoreDataExport.h"
#include "engine/HTMLDataWriter.h"
#include "engine/HTMLDocument.h"

#include "WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/Stream.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using writertest::MakeDataSet;

// Collects what is written, for the document model's own tests.
class TStringOutput : public TStream {
public:
    std::string Text;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override
    {
        Text.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(Text.size()); }
    void SetSize(int64_t) override {}
};

std::string Export(THtmlDataWriter& writer, TDataSet& ds, const std::string& path, bool replace = true)
{
    return writertest::ExportAndRead(writer, writer.HtmlProperties().FileProp(), ds, path, replace);
}

const char* const kDataRule =
    "    <style><!-- .Data{font-family: MS Sans Serif; font-size: 12pt; color: 000000; "
    "background-color: FFFFFF;} --></style>\r\n";
const char* const kCharset = "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n";

class HtmlWriter : public ::testing::Test {
protected:
    HtmlWriter() { writertest::UseIsoFormats(writer_); }

    std::string ExportRows(const std::vector<TColumnInfo>& columns, const std::vector<std::vector<TDbValue>>& rows)
    {
        auto ds = MakeDataSet(columns, rows);
        return Export(writer_, *ds, dir_.file("out.html"));
    }

    TempDir dir_;
    THtmlDataWriter writer_;
};

TEST_F(HtmlWriter, PageWithCaptionsLineByLine)
{
    writer_.HtmlProperties().CaptionProp().WriteCaptions = true;
    EXPECT_EQ(ExportRows({{"id", ftInteger}}, {{TDbValue::FromInteger(1)}}),
              std::string("<html>\r\n"
                          "  <head>\r\n") +
                  kCharset + kDataRule +
                  "    <style><!-- .Caption{font-family: MS Sans Serif; font-size: 12pt; color: 000000; "
                  "background-color: A0A0A4;} --></style>\r\n"
                  "  </head>\r\n"
                  "  <body>\r\n"
                  "    <table border=1>\r\n"
                  "      <tr class=\"Caption\">\r\n"
                  "        <th align=\"center\">id</th>\r\n"
                  "      </tr>\r\n"
                  "      <tr class=\"Data\">\r\n"
                  "        <td align=\"right\">1</td>\r\n"
                  "      </tr>\r\n"
                  "    </table>\r\n"
                  "  </body>\r\n"
                  "</html>\r\n");
}

TEST_F(HtmlWriter, WithoutCaptionsOnlyTheDataRuleAndNoHeaderRow)
{
    const std::string page = ExportRows({{"id", ftInteger}}, {});
    EXPECT_EQ(page, std::string("<html>\r\n  <head>\r\n") + kCharset + kDataRule +
                        "  </head>\r\n  <body>\r\n    <table border=1>\r\n    </table>\r\n  </body>\r\n</html>\r\n");
}

// The header row names the class whose rule is on the page, also when the
// caption style equals the data style and only one rule is written.
TEST_F(HtmlWriter, CaptionStyleEqualToTheDataStyleIsWrittenOnce)
{
    THtmlWriterProperties& props = writer_.HtmlProperties();
    props.CaptionProp().WriteCaptions = true;
    props.BgCaptionColor = props.BgColor;
    const std::string page = ExportRows({{"id", ftInteger}}, {});
    EXPECT_EQ(page.find("<style>"), page.rfind("<style>"));
    EXPECT_NE(page.find("<tr class=\"Data\">\r\n        <th align=\"center\">id</th>"), std::string::npos) << page;
    EXPECT_EQ(page.find("Caption"), std::string::npos);
}

TEST_F(HtmlWriter, CellsAreEscapedAndAlignedByType)
{
    writer_.HtmlProperties().CaptionProp().WriteCaptions = true;
    auto ds = MakeDataSet({{"a<b>&c", ftString, 20}, {"flag", ftBoolean}, {"when", ftDate}, {"raw", ftBlob}},
                          {{TDbValue::FromString("x < y & z > w"), TDbValue::FromBoolean(true),
                            TDbValue::FromDateTime(EncodeDate(2024, 2, 29)), TDbValue::FromBytes("\x01ok\xFF")},
                           {TDbValue(), TDbValue(), TDbValue(), TDbValue()}});
    ds->Fields(2).SetDisplayLabel("Day \"of\" <order>");
    const std::string page = Export(writer_, *ds, dir_.file("escaped.html"));
    for (const char* line : {
             "<th align=\"center\">a&lt;b&gt;&amp;c</th>",
             "<th align=\"center\">Day \"of\" &lt;order&gt;</th>",
             "<td align=\"left\">x &lt; y &amp; z &gt; w</td>",
             "<td align=\"center\">true</td>",
             "<td align=\"right\">2024-02-29</td>",
             // Characters HTML text cannot hold and bytes that are not UTF-8
             // become U+FFFD, so the page stays valid UTF-8.
             "<td align=\"left\">\xEF\xBF\xBDok\xEF\xBF\xBD</td>",
             "<td align=\"left\">null</td>",
             "<td align=\"center\">null</td>",
         })
        EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
}

TEST_F(HtmlWriter, AnExistingFileIsRefusedUnlessReplaced)
{
    testsupport::WriteFile(dir_.file("old.html"), "earlier");
    auto ds = writertest::Numbers(1);
    EXPECT_THROW(Export(writer_, *ds, dir_.file("old.html"), false), EDataWriterError);
    EXPECT_EQ(ReadFile(dir_.file("old.html")), "earlier");
    EXPECT_NE(Export(writer_, *ds, dir_.file("old.html"), true).find("<td align=\"right\">1</td>"), std::string::npos);
}

TEST(HtmlDocument, ColourTexts)
{
    struct Case {
        TColor color;
        const char* text;
    } cases[] = {
        {0x0000FF, "FF0000"},                         // red is the lowest byte
        {0x123456, "563412"},
        {clHtmlMedGray, "A0A0A4"},
        {static_cast<TColor>(0x80000008), "000000"},  // window text
        {static_cast<TColor>(0x80000005), "FFFFFF"},  // window
        {static_cast<TColor>(0x80000018), "FFFFE1"},  // tool-tip background
        {static_cast<TColor>(0x7F0000FF), "FF0000"},  // other high bytes are ignored
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlColorText(c.color), c.text) << c.color;
}

TEST(HtmlDocument, StyleTextsAndEqualStyles)
{
    THtmlStyle style;
    style.Name = "Data";
    style.FontName = "Arial";
    style.FontSize = 12;
    style.FontWeight = 1;
    EXPECT_EQ(style.StyleText(),
              ".Data{font-family: Arial; font-weight: bold; font-size: 12pt; color: 000000; background-color: FFFFFF;}");
    style.FontName = "";
    style.FontWeight = 0;
    style.FontStyle = 2;
    EXPECT_EQ(style.StyleText(), ".Data{font-size: 12pt; color: 000000; background-color: FFFFFF;font-style: oblique; }");
    // A font name cannot end the comment, the element or the rule.
    style.FontName = "Evil --></style><script>{x;}";
    EXPECT_EQ(style.StyleText().find_first_of("<>;", 6), style.StyleText().find("; font-size"));

    TStringOutput out;
    THtmlDocument document(out);
    auto a = std::make_unique<THtmlStyle>();
    a->Name = "A";
    auto b = std::make_unique<THtmlStyle>();
    b->Name = "B";
    auto c = std::make_unique<THtmlStyle>();
    c->Name = "C";
    c->FontSize = 9;
    EXPECT_EQ(document.AddStyle(std::move(a)), 0);
    EXPECT_EQ(document.AddStyle(std::move(b)), 0);
    EXPECT_EQ(document.AddStyle(std::move(c)), 1);
    EXPECT_EQ(document.StyleCount(), 2);
    EXPECT_EQ(document.Style(1).Name, "C");
}

TEST(HtmlDocument, TableRowAndCellAttributes)
{
    TStringOutput out;
    THtmlDocument document(out);
    document.Indent = false;
    document.TableStyle().Border = 0;
    document.TableStyle().BgColor = 0x00FF00;
    document.TableStyle().Width = {50, 1};
    document.TableStyle().ClassName = "T";
    document.TableStyle().Caption = "Sales & more";
    document.RowStyle().BgColor = 0x0000FF;
    document.RowStyle().VAlign = 4;
    document.CellStyle().Align = 3;
    document.CellStyle().Width = {120, 0};
    document.BeginTable();
    for (int row = 0; row < 2; ++row) {
        document.BeginRow();
        document.WriteCell("x", false);
        document.EndRow();
    }
    document.EndTable();
    document.CloseElement();  // nothing is open: no output
    EXPECT_EQ(out.Text,
              "<table bgcolor=00FF00 width=\"50%\" class=\"T\">\r\n"
              "<caption>Sales &amp; more</caption>\r\n"
              "<tr bgcolor=\"FF0000\" valign=\"baseline\">\r\n"
              "<td align=\"right\" width=\"120\">x</td>\r\n"
              "</tr>\r\n"
              "<tr bgcolor=\"FF0000\" valign=\"baseline\">\r\n"
              "<td align=\"right\">x</td>\r\n"
              "</tr>\r\n"
              "</table>\r\n");
}

TEST(HtmlDocument, DefaultFieldWidths)
{
    TMemDataSet ds;
    ds.AddColumn({"memo", ftMemo});
    ds.AddColumn({"fmt", ftFmtMemo});
    ds.AddColumn({"blob", ftBlob});
    ds.AddColumn({"wide", ftWideMemo});
    ds.AddColumn({"n", ftInteger});
    ds.Open();
    ds.Fields(4).SetDisplayWidth(0);
    EXPECT_EQ(DefaultFieldWidth(ds.Fields(0)), 50);
    EXPECT_EQ(DefaultFieldWidth(ds.Fields(1)), 50);
    EXPECT_EQ(DefaultFieldWidth(ds.Fields(2)), 20);
    EXPECT_EQ(DefaultFieldWidth(ds.Fields(3)), 20);
    EXPECT_EQ(DefaultFieldWidth(ds.Fields(4)), 10);
    ds.Fields(4).SetDisplayWidth(7);
    EXPECT_EQ(DefaultFieldWidth(ds.Fields(4)), 7);
}

// ---- Read by python3's html.parser ----

// Reads the cells of the page with html.parser and compares them with the
// rows sqlite3 reads (or, without a database, with the expectation given as
// JSON), under the formats the C++ side sets. The page must declare UTF-8.
const char* const kReadCellsScript = R"PY(
import datetime, json, sqlite3, sys
from html.parser import HTMLParser
class Cells(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.charset = [], None, None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "meta" and "charset=utf-8" in (a.get("content") or "").lower():
            self.charset = "utf-8"
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = []
    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.rows[-1].append("".join(self.cell))
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
path, mode = sys.argv[1], sys.argv[2]
p = Cells()
p.feed(open(path, encoding="utf-8", newline="").read())
p.close()
bad = []
if p.charset != "utf-8":
    bad.append("no UTF-8 declaration")
def html_text(s):
    if isinstance(s, bytes):
        s = s.decode("utf-8", "surrogateescape")
    return "".join("\ufffd" if (0xDC80 <= ord(c) <= 0xDCFF) or (ord(c) < 0x20 and c not in "\t\n\r")
                   or c in "\ufffe\uffff" else c for c in s)
def same15(a, b):
    return "%.14e" % float(a) == "%.14e" % float(b)
def expect(kind, v, text):
    if v is None:
        return text == ("" if kind == "memo" else "null")
    if kind == "int":
        return text == str(v)
    if kind in ("float", "dec"):
        return same15(text, v)
    if kind == "bool":
        return text == ("true" if v else "false")
    if kind == "datetime":
        d = datetime.datetime.fromisoformat(v)
        return text == "%04d-%02d-%02d %02d:%02d:%02d.%03d" % (d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond // 1000)
    if isinstance(v, (int, float)):
        return same15(text, v)
    return text == html_text(v if isinstance(v, bytes) else str(v))
if mode == "db":
    db, sql, kinds = sys.argv[3], sys.argv[4], sys.argv[5].split(",")
    cur = sqlite3.connect(db).execute(sql)
    names = [d[0] for d in cur.description]
    want = cur.fetchall()
    header, rows = p.rows[0], p.rows[1:]
    if len(header) != len(names) or any(not (h == n or h.endswith("." + n)) for h, n in zip(header, names)):
        bad.append("header %r vs %r" % (header, names))
    if len(rows) != len(want):
        bad.append("%d rows, expected %d" % (len(rows), len(want)))
    for r, (got, w) in enumerate(zip(rows, want)):
        for c, (text, v) in enumerate(zip(got, w)):
            if not expect(kinds[c], v, text):
                bad.append("row %d %s: %r vs %r" % (r, names[c], text[:60], v[:60] if isinstance(v, (str, bytes)) else v))
else:
    want = json.loads(sys.stdin.read())
    if p.rows != want:
        bad.append("%r\nvs\n%r" % (p.rows, want))
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)PY";

TEST_F(HtmlWriter, PythonReadsAwkwardNamesAndValues)
{
    writer_.HtmlProperties().CaptionProp().WriteCaptions = true;
    const std::string longText(100000, 'x');
    auto ds = MakeDataSet({{"<script>alert(1)</script>", ftString, 40}, {"a&amp;b \"q\" 'r'", ftWideMemo}, {"", ftInteger}},
                          {{TDbValue::FromString("</td></tr></table>"), TDbValue::FromString("Zo\xC3\xAB \xF0\x9F\x98\x80 \r\n<!-- -->"),
                            TDbValue()},
                           {TDbValue::FromString(""), TDbValue::FromString(longText), TDbValue::FromInteger(-5)},
                           {TDbValue(), TDbValue(), TDbValue()}});
    const std::string path = dir_.file("awkward.html");
    Export(writer_, *ds, path);
    const std::string expected =
        "[[\"<script>alert(1)</script>\", \"a&amp;b \\\"q\\\" 'r'\", \"\"],"
        " [\"</td></tr></table>\", \"Zo\\u00eb \\ud83d\\ude00 \\r\\n<!-- -->\", \"null\"],"
        " [\"\", \"" + longText + "\", \"-5\"],"
        " [\"null\", \"\", \"null\"]]";
    testsupport::CommandResult r = testsupport::RunPython(kReadCellsScript, {path, "json"}, expected);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

std::string KindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: return "float";
    case ftBCD: case ftFMTBcd: case ftCurrency: return "dec";
    case ftBoolean: return "bool";
    case ftDateTime: return "datetime";
    case ftMemo: case ftWideMemo: return "memo";
    default: return "text";
    }
}

class HtmlFromSQLite : public writertest::SampleConnectionSuite {};

TEST_F(HtmlFromSQLite, PythonReadsTheSameCellsAsTheDatabaseHolds)
{
    int file = 0;
    for (const char* object : writertest::kSampleObjects) {
        SCOPED_TRACE(object);
        const std::string sql = std::string("select * from ") + object + " order by 1";
        TDbQuery query(&conn_, qoForwardOnly);
        query.SetSQL(sql);
        query.Open();
        const std::string kinds = writertest::FieldKinds(query, KindOf);

        THtmlDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.Properties().DataFormats().DateTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";
        writer.HtmlProperties().CaptionProp().WriteCaptions = true;
        const std::string path = dir_->file("export" + std::to_string(file++) + ".html");
        Export(writer, query, path);

        testsupport::CommandResult r = testsupport::RunPython(kReadCellsScript, {path, "db", db_->path, sql, kinds});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

}  // namespace
