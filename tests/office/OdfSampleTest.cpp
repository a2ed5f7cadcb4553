// Every table and the view of the sample database exported to .ods and .odt
// through the export engine. python-odf reads each sheet and each table:
// the texts equal python's sqlite3 reading formatted by the test's fixed
// formats (blanks, tabs and line breaks exact), the cells carry their style
// names and the automatic styles the caption and data fonts and
// backgrounds; the text documents hold the caption in their header rows and
// the Layer/Ender variants on the last row and column. Every package passes
// unzip -t and xmllint and holds no part file. LibreOffice converts each
// .ods to CSV and each .odt to .docx with the same texts.

#include "OfficeTestSupport.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "engine/WriterTestSupport.h"
#include "engine/WriterSettingsOffice.h"
#include "office/OpenDocumentWriters.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/MessageSink.h"
#include "support/LibreOffice.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using testsupport::TempDir;
using officetest::KindOf;
using officetest::PrepareSampleProject;
using officetest::TFailureSink;

// The two members must name the same object: the export goes by table, while the checks run sql
// directly against the database. Rows are paired by position afterwards, so sql has to sort the
// way the export does.
struct TSampleObject {
    const char* table;
    // Run twice per object, by TDbQuery for the column types and by python's sqlite3 for the
    // expected values, so it has to be plain SQLite text with its own quoting.
    const char* sql;
};

// An object's index here is also its file number: entry 1, orders, is written to object1.ods and
// object1.odt. The name order 'details" holds both kinds of quote mark; in its sql the name stands
// in double quotes with the inner one doubled, while table holds it bare.
const TSampleObject kObjects[] = {
    {"customers", "select * from customers order by 1"},
    {"orders", "select * from orders order by 1"},
    {"order_lines", "select * from order_lines order by 1"},
    {"all_types", "select * from all_types order by 1"},
    {"order 'details\"", "select * from \"order 'details\"\"\" order by 1"},
    {"long_texts", "select * from long_texts order by 1"},
    {"customer_totals", "select * from customer_totals order by 1"},
};

// argv: ods, odt, database, sql, kinds. Both documents' tables against the
// values python reads, formatted as the test's fixed formats say, and the
// style names of every cell.
const std::string kCompareScript = officetest::kExpectedTextsPython + std::string(R"PY(
import sqlite3, sys
from odf.opendocument import load
from odf import table, teletype, style
ods, odt, db, sql, kinds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5].split(",")
cur = sqlite3.connect(db).execute(sql)
names = [c[0] for c in cur.description]
want = cur.fetchall()
bad = []
def cell_text(c):
    return "\n".join(teletype.extractText(p) for p in c.childNodes)
def rows_of(node, header=False):
    for child in node.childNodes:
        if getattr(child, "qname", ("", ""))[1] == "table-header-rows":
            yield from rows_of(child, True)
        elif getattr(child, "qname", ("", ""))[1] == "table-row":
            yield header, [(c.getAttribute("stylename"), cell_text(c)) for c in child.getElementsByType(table.TableCell)]
def check(path, rows, caption_style, data_style):
    if len(rows) != 1 + len(want):
        bad.append("%s: %d rows, expected %d" % (path, len(rows) - 1, len(want)))
    head = rows[0][1]
    if len(head) != len(names) or any(not (t == n or t.endswith("." + n)) for (s, t), n in zip(head, names)):
        bad.append("%s: captions %r vs %r" % (path, head, names))
    for c, (s, t) in enumerate(head):
        if s != caption_style(c):
            bad.append("%s: caption style %s in column %d" % (path, s, c))
    for r, ((header, got), w) in enumerate(zip(rows[1:], want)):
        for c, ((s, text), v) in enumerate(zip(got, w)):
            if not ok(kinds[c], text, v):
                bad.append("%s row %d %s: %r vs %r" % (path, r, names[c], text[:60], expect(kinds[c], v)[:60]))
            if s != data_style(r, c):
                bad.append("%s row %d col %d: style %s" % (path, r, c, s))
def fonts(doc, expected):
    styles = {s.getAttribute("name"): s for s in doc.automaticstyles.getElementsByType(style.Style)}
    for name, (font, size, bold, background, where) in expected.items():
        s = styles.get(name)
        if s is None:
            bad.append("no style " + name)
            continue
        tp = s.getElementsByType(style.TextProperties)[0]
        got = (tp.getAttribute("fontname"), tp.getAttribute("fontsize"), tp.getAttribute("fontweight"))
        if got != (font, size, bold):
            bad.append("%s font %r" % (name, got))
        bg = s.getElementsByType(where)[0].getAttribute("backgroundcolor")
        if bg != background:
            bad.append("%s background %r" % (name, bg))
# The spreadsheet: one table, the caption row, then the data rows.
doc = load(ods)
rows = list(rows_of(doc.spreadsheet.getElementsByType(table.Table)[0]))
check(ods, rows, lambda c: "CaptionRow", lambda r, c: "DataStyle")
fonts(doc, {"CaptionRow": ("Arial", "12pt", "bold", "#808080", style.TableCellProperties),
            "DataStyle": ("Arial", "12pt", None, "#ffffff", style.TableCellProperties)})
# The text document: the caption in the header rows, the border variants on
# the last row and column.
doc = load(odt)
rows = list(rows_of(doc.text.getElementsByType(table.Table)[0]))
if not rows[0][0] or any(h for h, _ in rows[1:]):
    bad.append("header rows %r" % [h for h, _ in rows])
last_col = len(names) - 1
check(odt, rows, lambda c: ("Layer" if not want else "") + ("Ender" if c == last_col else "") + "CaptionCellRow",
      lambda r, c: ("Layer" if r == len(want) - 1 else "") + ("Ender" if c == last_col else "") + "DataCellStyle")
fonts(doc, {"CaptionRow": ("Arial", "12pt", "bold", "#808080", style.ParagraphProperties),
            "DataStyle": ("Arial", "12pt", None, "#ffffff", style.ParagraphProperties)})
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)PY");

// The exports run once for the whole suite and the tests then read the finished files, so no test
// may change what lies in dir_.
class OdfFromSQLite : public writertest::SampleDatabaseSuite {
protected:
    // The order matters: the writers are registered before an engine runs, the base set-up comes
    // before Export because that uses db_ and dir_, and failures_ has to exist before Export can
    // append to it.
    static void SetUpTestSuite()
    {
        RegisterAllWriters();
        writertest::SampleDatabaseSuite::SetUpTestSuite();
        failures_ = new std::string;
        for (TExportTypeCode type : {TExportTypeCode::ODS, TExportTypeCode::ODT}) Export(type);
    }
    // Undoes the set-up in reverse, the base last. The pointer is reset so that a further set-up
    // starts from a clean state.
    static void TearDownTestSuite()
    {
        delete failures_;
        failures_ = nullptr;
        writertest::SampleDatabaseSuite::TearDownTestSuite();
    }

    // Builds the path from the index, so File(1, ".odt") is object1.odt in dir_. Export composes
    // the same name for FileName; the two must change together.
    static std::string File(size_t object, const char* ext)
    {
        return dir_->file("object" + std::to_string(object) + ext);
    }

    // Puts all the objects into one project of the given type and runs the engine over it once.
    // Failures are collected in failures_ rather than asserted, so the second type is still
    // exported when the first falls short.
    static void Export(TExportTypeCode type)
    {
        const char* ext = type == TExportTypeCode::ODS ? ".ods" : ".odt";
        testsupport::TSqliteCoreDatabase database;
        database.SetName(db_->path);
        // Throwing leaves the suite's set-up at once; going on would start the engine without a
        // connection.
        if (!database.Connect()) throw std::runtime_error("no connection");
        TProjectInfo project;
        // props refers to the settings of this project, so what is changed through f below reaches
        // the engine when the project is passed to Start.
        TOfficeWriterProperties& props = PrepareSampleProject(project, type, dir_->path().string(), 2);
        TDataWriterFormats& f = props.DataFormats();
        f.NullValue = "null";
        f.CurrencyString = "$";
        for (size_t i = 0; i < std::size(kObjects); ++i) {
            TExportedObjectInfo& object = *project.ExportTables().Add();
            // The view is picked out by its name, so renaming it in kObjects without changing this
            // line would export it as a table.
            object.ObjType = std::string(kObjects[i].table) == "customer_totals" ? eotView : eotTable;
            object.TableName = kObjects[i].table;
            object.FileName = "object" + std::to_string(i) + ext;
            // Sorts by the first column, as the "order by 1" of the kObjects queries does. Without
            // a common order the row by row comparison would report differences that are not
            // there.
            object.OrderSql = "1";
        }
        // The engine is given the addresses of sink and database, so both are declared before it
        // and outlive it, and WaitFor keeps this function from returning while the export still
        // runs.
        TFailureSink sink;
        TExportEngine engine;
        engine.Database = &database;
        engine.WindowHandle = &sink;
        engine.Start(project);
        engine.WaitFor();
        // A short count is what marks a failure. The separator is added even when the sink holds
        // no text, so failures_ then reads "; " and is still not empty.
        if (engine.CompletedCount() != static_cast<int>(std::size(kObjects))) *failures_ += sink.failures + "; ";
    }

    // Shared by the tests of the suite; an empty string means that both export runs completed all
    // their objects.
    inline static std::string* failures_ = nullptr;
};

// Takes the column types from the program's own query layer and hands them to the python script,
// which formats each database value by its column's kind and compares it with both documents.
TEST_F(OdfFromSQLite, EveryTableAndTheViewReadBackWithTheirStyles)
{
    // Stops here when an export fell short, so that the message is the engine's and not a python
    // error about a file that cannot be loaded.
    ASSERT_EQ(*failures_, "");
    testsupport::TSqliteCoreDatabase database;
    database.SetName(db_->path);
    ASSERT_TRUE(database.Connect());
    for (size_t i = 0; i < std::size(kObjects); ++i) {
        SCOPED_TRACE(kObjects[i].table);
        // Opened just for the field types; the values to compare with are read by python itself,
        // independently of this query class.
        TDbQuery query(&database.Connection(), 0);
        query.SetSQL(kObjects[i].sql);
        query.Open();
        std::string kinds;
        // Joins one kind per column, in column order, with commas between them. The script splits
        // the text again and looks up kinds[c] for column c, so a kind must not contain a comma.
        for (int c = 0; c < query.FieldCount(); ++c) kinds += (c ? "," : "") + KindOf(query.Fields(c).DataType());
        query.Close();
        // The order of the arguments is that of sys.argv[1] to sys.argv[5] in the script.
        const auto r = testsupport::RunPython(kCompareScript, {File(i, ".ods"), File(i, ".odt"), db_->path, kObjects[i].sql, kinds});
        // The script exits with 1 on any difference and prints at most the first 20, which appear
        // here as the failure text.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

// Checks the packages with tools that share no code with the writers, first the archive as such,
// then its list of entries, then the XML inside.
TEST_F(OdfFromSQLite, PackagesPassUnzipAndXmllintAndHoldNoPartFile)
{
    // Compared as a whole vector, so a missing entry, an extra one or another order fails. The
    // names stand in byte order, capitals before small letters.
    const std::vector<std::string> entries = {"Configurations2/accelerator/current.xml", "META-INF/manifest.xml",
                                              "Thumbnails/thumbnail.png", "content.xml", "meta.xml", "styles.xml"};
    for (size_t i = 0; i < std::size(kObjects); ++i) {
        for (const char* ext : {".ods", ".odt"}) {
            const std::string path = File(i, ext);
            SCOPED_TRACE(path);
            const auto t = testsupport::Run({"unzip", "-t", "-q", path});
            EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
            EXPECT_EQ(officetest::ZipEntries(path), entries);
            // A new directory for each package, so that a file unpacked from an earlier one cannot
            // stand in for an entry missing here.
            TempDir x;
            ASSERT_TRUE(officetest::Unpack(path, x.path().string()));
            // --noout suppresses the printed document, and --huge lifts the parser's built-in size
            // limits, which large content could otherwise run into. The loop leaves out the
            // thumbnail and current.xml, so one run checks four files.
            std::vector<std::string> lint = {"xmllint", "--noout", "--huge"};
            for (const std::string& e : entries)
                if (e.ends_with(".xml") && e.find("current.xml") == std::string::npos) lint.push_back(x.file(e));
            const auto l = testsupport::Run(lint);
            EXPECT_EQ(l.exitCode, 0) << l.out << l.err;
        }
    }
}

// LibreOffice lays out a text of 100,000 characters for minutes in Writer,
// so the text documents go without the long texts and all_types (whose BLOB
// column is 200 KB); Calc takes every sheet.
TEST_F(OdfFromSQLite, LibreOfficeReadsTheSameTexts)
{
    ASSERT_EQ(*failures_, "");
    // Skipped, not failed, on a machine without LibreOffice. The check on failures_ comes before
    // it, so a failed export is still reported there.
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir lo;
    // The two lists differ in length, seven sheets and five texts, so an index into texts is not
    // an index into kObjects.
    std::vector<std::string> sheets, texts;
    for (size_t i = 0; i < std::size(kObjects); ++i) {
        sheets.push_back(File(i, ".ods"));
        const std::string table = kObjects[i].table;
        if (table != "long_texts" && table != "all_types") texts.push_back(File(i, ".odt"));
    }
    // The script opens the result as UTF-8 and with the csv module's defaults, comma and double
    // quote, so the filter options have to produce just that. csv[i] is taken to belong to
    // sheets[i].
    const auto csv = testsupport::ConvertWithLibreOffice(sheets, "csv:Text - txt - csv (StarCalc):44,34,76,1", lo.file("csv"));
    const auto docx = testsupport::ConvertWithLibreOffice(texts, "docx", lo.file("docx"));
    std::vector<std::string> args;
    // The script takes its arguments in threes: kind, our document, the converted one. Twelve
    // documents make 36 arguments, and one value too few would shift all that follow.
    for (size_t i = 0; i < sheets.size(); ++i) args.insert(args.end(), {"csv", sheets[i], csv[i]});
    for (size_t i = 0; i < texts.size(); ++i) args.insert(args.end(), {"docx", texts[i], docx[i]});
    const auto r = testsupport::RunPython(R"PY(
import csv, sys, docx
csv.field_size_limit(1 << 30)
from odf.opendocument import load
from odf import table, teletype
bad = []
args = sys.argv[1:]
for kind, ours, theirs in zip(args[0::3], args[1::3], args[2::3]):
    doc = load(ours)
    body = doc.spreadsheet if getattr(doc, "spreadsheet", None) is not None else doc.text
    want = [["\n".join(teletype.extractText(p) for p in c.childNodes) for c in r.getElementsByType(table.TableCell)]
            for r in body.getElementsByType(table.TableRow)]
    if kind == "csv":
        # Calc (7.4) drops text:tab when it reads a cell, its own files'
        # included: the tabs that python-odf reads are not in its CSV.
        want = [[t.replace("\t", "") for t in row] for row in want]
        with open(theirs, newline="", encoding="utf-8") as f:
            got = [row for row in csv.reader(f)]
    else:
        got = [[c.text for c in r.cells] for r in docx.Document(theirs).tables[0].rows]
    if got != want:
        for g, w in zip(got, want):
            if g != w:
                bad.append("%s: %r vs %r" % (ours, repr(g)[:200], repr(w)[:200]))
                break
        if len(got) != len(want):
            bad.append("%s: %d rows vs %d" % (ours, len(got), len(want)))
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)PY",
                                          args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// At the real limit, through the writer: 1,048,576 data rows and the caption
// are one row more than LibreOffice Calc reads (it would drop the last on
// loading), so the object fails naming the limit, and the earlier file stays
// byte for byte with nothing beside it.
class OdsRowLimit : public writertest::SampleDatabaseSuite {};

// The writer has to refuse the sheet while rows are arriving, and the refusal must leave the
// target as it was.
TEST_F(OdsRowLimit, OneRowPastTheLastRowCalcReadsFailsTheObjectAndLeavesTheEarlierFile)
{
    testsupport::TSqliteCoreDatabase database;
    database.SetName(db_->path);
    ASSERT_TRUE(database.Connect());
    TempDir dir;
    const std::string path = dir.file("rows.ods");
    // The content need not be a spreadsheet; it is there to be recognised afterwards.
    testsupport::WriteFile(path, "the earlier file");
    TDbQuery query(&database.Connection(), qoForwardOnly);
    // Counts from 1; the row 1048575 still passes the condition and yields 1048576, the last. With
    // the caption that makes 1048577 rows, one over the limit.
    query.SetSQL("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1048576) select i from n");
    query.Open();
    // Stays empty when nothing is thrown, so an export that wrongly succeeds fails the comparison
    // below.
    std::string message;
    try {
        officetest::ExportWith<TOdsDataWriter>(query, path);
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "The sheet \"Sheet1\" is full: LibreOffice Calc reads at most 1048576 rows of a sheet");
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes of
    // a package with a million rows.
    EXPECT_TRUE(testsupport::ReadFile(path) == "the earlier file") << "the earlier file changed";
    // The one entry is rows.ods itself; a temporary file left behind would make it two.
    EXPECT_EQ(officetest::Listing(dir.path()).size(), 1u);
}

}  // namespace
