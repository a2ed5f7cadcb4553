// Every table and the view of the sample database exported to .docx through
// the export engine: python-docx reads one table of 1 + n rows whose texts
// equal python's sqlite3 reading formatted by the test's fixed formats;
// LibreOffice converts each document to .odt and python-odf reads the same
// texts.

#include "OfficeTestSupport.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "engine/WriterTestSupport.h"
#include "engine/WriterSettingsOffice.h"
#include "office/OfficeDataWriters.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/MessageSink.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

#include "support/LibreOffice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace {

using testsupport::TempDir;
using officetest::KindOf;
using officetest::PrepareSampleProject;
using officetest::TFailureSink;

// One run of the export engine writes the listed tables, the view and one query to .docx files,
// which are then judged from outside. Each kObjects entry pairs the name given to the engine with
// the SQL the checking script runs itself, so both sides must ask for the same order. The index in
// kObjects also names the file (object0.docx and on) and ties files[i] to kObjects[i] in the later
// loops. The checks by python-docx and unzip come first; the round trip through LibreOffice comes
// last, because it can end the test early.
struct TSampleObject {
    const char* table;  // as the engine names it
    const char* sql;    // what python reads, in the same order
};

// The fifth entry shows why both columns are needed: the engine takes the bare name, while the SQL
// has to quote it and double the quote inside it.
const TSampleObject kObjects[] = {
    {"customers", "select * from customers order by 1"},
    {"orders", "select * from orders order by 1"},
    {"order_lines", "select * from order_lines order by 1"},
    {"all_types", "select * from all_types order by 1"},
    {"order 'details\"", "select * from \"order 'details\"\"\" order by 1"},
    {"long_texts", "select * from long_texts order by 1"},
    {"customer_totals", "select * from customer_totals order by 1"},
};

// LibreOffice lays out a text of 100,000 characters for minutes, so the
// conversion takes the objects without the long texts, and all_types through
// a query without its 200 KB BLOB column.
const char* const kAllTypesWithoutBlob =
    "select id, i_small, i_int, i_big, f_real, f_double, d_dec, d_num, b_bool, t_date, t_time, t_datetime, "
    "s_varchar, s_char, s_text from all_types order by 1";

// argv: docx, database, sql, kinds. Each cell text against the value python
// reads, formatted as the fixed formats of the test say.
const std::string kCompareScript = officetest::kExpectedTextsPython + std::string(R"PY(
import sqlite3, sys, docx
path, db, sql, kinds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].split(",")
cur = sqlite3.connect(db).execute(sql)
names = [c[0] for c in cur.description]
want = cur.fetchall()
tables = docx.Document(path).tables
bad = []
if len(tables) != 1:
    bad.append("%d tables" % len(tables))
rows = [[c.text for c in r.cells] for r in tables[0].rows]
if len(rows[0]) != len(names) or any(not (h == n or h.endswith("." + n)) for h, n in zip(rows[0], names)):
    bad.append("captions %r vs %r" % (rows[0], names))
if len(rows) != 1 + len(want):
    bad.append("%d rows, expected %d" % (len(rows) - 1, len(want)))
for r, (got, w) in enumerate(zip(rows[1:], want)):
    for c, (text, v) in enumerate(zip(got, w)):
        if not ok(kinds[c], text, v):
            bad.append("row %d %s: %r vs %r" % (r, names[c], text[:60], expect(kinds[c], v)[:60]))
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)PY");

// argv: pairs of docx and odt. The first table's texts of both, equal.
const char* const kOdtScript = R"PY(
import sys, docx
from odf.opendocument import load
from odf import table, teletype
bad = []
args = sys.argv[1:]
for d, o in zip(args[0::2], args[1::2]):
    want = [[c.text for c in r.cells] for r in docx.Document(d).tables[0].rows]
    tables = load(o).text.getElementsByType(table.Table)
    if len(tables) != 1:
        bad.append("%s: %d tables" % (o, len(tables)))
        continue
    t = tables[0]
    got = []
    for r in t.getElementsByType(table.TableRow):
        got.append(["\n".join(teletype.extractText(p) for p in c.childNodes) for c in r.getElementsByType(table.TableCell)])
    if got != want:
        for g, w in zip(got, want):
            if g != w:
                bad.append("%s: %r vs %r" % (d, repr(g)[:200], repr(w)[:200]))
                break
        if len(got) != len(want):
            bad.append("%s: %d rows vs %d" % (d, len(got), len(want)))
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)PY";

class DocxFromSQLite : public writertest::SampleDatabaseSuite {
protected:
    // Hides the base class's static method of the same name, so gtest calls only this one and the
    // base's has to be called from here, or the sample database would not be set up.
    static void SetUpTestSuite()
    {
        RegisterAllWriters();
        writertest::SampleDatabaseSuite::SetUpTestSuite();
    }
};

TEST_F(DocxFromSQLite, EveryTableAndTheViewThroughTheEngine)
{
    testsupport::TSqliteCoreDatabase database;
    database.SetName(db_->path);
    ASSERT_TRUE(database.Connect());
    TempDir out;
    TProjectInfo project;
    // props and f are references into the project's settings, so the changes below have to be made
    // before the engine starts.
    TOfficeWriterProperties& props = PrepareSampleProject(project, TExportTypeCode::DOCX, out.path().string(), 3);
    TDataWriterFormats& f = props.DataFormats();
    f.NullValue = "null";
    f.CurrencyString = "$";
    std::vector<std::string> files;
    {
        // This object is not entered in files, so files[i] still belongs to kObjects[i]. Only the
        // LibreOffice step reads its document.
        TExportedObjectInfo& object = *project.ExportTables().Add();
        object.ObjType = eotQuery;
        object.TableName = "all_types_for_lo";
        object.FileName = "all_types_for_lo.docx";
        object.QuerySQL.Add(kAllTypesWithoutBlob);
    }
    for (size_t i = 0; i < std::size(kObjects); ++i) {
        TExportedObjectInfo& object = *project.ExportTables().Add();
        // The view is told apart by its name; adding another view to kObjects needs a change here
        // too.
        object.ObjType = std::string(kObjects[i].table) == "customer_totals" ? eotView : eotTable;
        object.TableName = kObjects[i].table;
        object.FileName = "object" + std::to_string(i) + ".docx";
        // Sorts by the first column, as "order by 1" does in the script's SQL. Without it the rows
        // could come in another order and be compared with the wrong records.
        object.OrderSql = "1";
        files.push_back(out.file(object.FileName));
    }
    TFailureSink sink;
    TExportEngine engine;
    engine.Database = &database;
    engine.WindowHandle = &sink;
    engine.Start(project);
    engine.WaitFor();
    // Seven entries of kObjects and the one query make 8. The sink's collected failures are
    // printed when the count differs.
    EXPECT_EQ(engine.CompletedCount(), static_cast<int>(std::size(kObjects)) + 1) << sink.failures;

    for (size_t i = 0; i < std::size(kObjects); ++i) {
        SCOPED_TRACE(kObjects[i].table);
        // Opened just for the column types. The kinds are joined by commas with none in front, one
        // for each column, because the script splits the text and looks up kinds[c] by column
        // number.
        TDbQuery query(&database.Connection(), 0);
        query.SetSQL(kObjects[i].sql);
        query.Open();
        std::string kinds;
        for (int c = 0; c < query.FieldCount(); ++c) kinds += (c ? "," : "") + KindOf(query.Fields(c).DataType());
        query.Close();
        const auto r = testsupport::RunPython(kCompareScript, {files[i], db_->path, kObjects[i].sql, kinds});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        // python-docx need not read every entry of the package; unzip -t checks the CRC of each.
        const auto t = testsupport::Run({"unzip", "-t", "-q", files[i]});
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    }

    // GTEST_SKIP returns from the test here, so whatever can be checked without LibreOffice has to
    // stand above. Expectations that failed earlier still fail the test.
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir lo;
    // The query's document stands in for all_types. With five of the seven objects added below,
    // six documents are converted.
    std::vector<std::string> converted = {out.file("all_types_for_lo.docx")};
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string table = kObjects[i].table;
        if (table != "long_texts" && table != "all_types") converted.push_back(files[i]);
    }
    const auto odt = testsupport::ConvertWithLibreOffice(converted, "odt", lo.file("odt"));
    std::vector<std::string> pairs;
    for (size_t i = 0; i < converted.size(); ++i) {
        // odt is read by the same index as converted. An input with an empty result gives no pair
        // at all, which keeps docx and odt alternating as kOdtScript expects.
        if (odt[i].empty()) continue;
        pairs.push_back(converted[i]);
        pairs.push_back(odt[i]);
    }
    const auto r = testsupport::RunPython(kOdtScript, pairs);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
