// Every table and the view of the sample database exported to .xlsx through
// the export engine: openpyxl reads values equal to python's sqlite3 reading
// with their Python types, the number formats the data formats give, the
// caption and data fonts; LibreOffice converts each workbook to CSV, which
// holds the same values.

#include "OfficeTestSupport.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "engine/WriterTestSupport.h"
#include "engine/WriterSettingsOffice.h"
#include "office/NorvexFormats.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/MessageSink.h"
#include "support/LibreOffice.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace {

using testsupport::TempDir;
using officetest::PrepareSampleProject;

// One object to export, with the SQL that gives python the same rows. The test walks the list
// first to fill the project and then, after the export, to hand each file, its sql and its column
// kinds to the scripts. Rows are matched by position, so both sides must sort alike: the engine by
// OrderSql "1" or by the query's own text, python by the "order by 1" in sql. With an empty table
// the sql itself is exported as a query object.
struct TSampleObject {
    const char* table;  // as the engine names it; empty for the query below
    const char* sql;    // what python reads, in the same order
};

// all_types and long_texts hold texts over a cell's 32,767 characters (a
// 200 KB BLOB, texts of 100,001 and 72,768 characters): those objects fail,
// and all_types is read through a query without its BLOB column.
const TSampleObject kObjects[] = {
    {"customers", "select * from customers order by 1"},
    {"orders", "select * from orders order by 1"},
    {"order_lines", "select * from order_lines order by 1"},
    {"order 'details\"", "select * from \"order 'details\"\"\" order by 1"},
    {"customer_totals", "select * from customer_totals order by 1"},
    {"", "select id, i_small, i_int, i_big, f_real, f_double, d_dec, d_num, b_bool, t_date, t_time, t_datetime, "
         "s_varchar, s_char, s_text from all_types order by 1"},
};
// These join the same project after the objects above, so one run holds both outcomes. Of the
// eight objects six must complete, and neither of these two may leave a file behind.
const char* const kTooLong[] = {"all_types", "long_texts"};

// Stands in for the window that receives the engine's messages and keeps the text of the failures
// only, one per line, for the test to search and to print when a check fails. The mutex covers
// posts that overlap; the test reads the string without it, which is sound only because it does so
// after WaitFor has returned.
class TFailureSink : public IMessageSink {
public:
    bool PostMessage(TPostedMessage m) override
    {
        // The state is taken out of WParam, so progress and success messages pass by without
        // touching the text. A failure that carries no text still adds an empty line.
        if (ProgressParamState(m.WParam) == esFailed) {
            std::lock_guard<std::mutex> lock(mutex_);
            failures += m.Text.value_or("") + "\n";
        }
        return true;
    }
    std::mutex mutex_;
    std::string failures;
};

// The kind is the word shared with both scripts: it picks the number format a cell must have and
// the way its value is compared. An ftFMTBcd column, for instance, becomes "float", so its cells
// need "#,###,##0.00" and are compared as doubles of 15 digits. A type not listed falls to "text",
// which expects the format General.
std::string KindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return "float";
    case ftBoolean: return "bool";
    case ftDate: return "date";
    case ftTime: return "time";
    case ftDateTime: case ftTimeStamp: return "datetime";
    default: return "text";
    }
}

// A date before 1900, which has no date cell, as both Excel writers write
// it: a text with every part of the value in the locale's order and forms.
const std::string kFullDateText = R"PY(
import datetime, re
def full_date_text(got, d, with_time):
    # A four-digit year; the time on a 24- or 12-hour clock to the second and
    # the thousandths the format shows, none at midnight.
    if not isinstance(got, str):
        return False
    groups = re.findall(r"[0-9]+", got)
    if "%04d" % d.year not in groups[:3] or sorted(int(g) for g in groups[:3]) != sorted([d.year, d.month, d.day]):
        return False
    time = groups[3:]
    if not with_time or d.time() == datetime.time():
        return time == []
    return (len(time) == 4 and int(time[0]) in (d.hour, d.hour % 12 or 12) and int(time[1]) == d.minute
            and int(time[2]) == d.second and time[3] == "%03d" % (d.microsecond // 1000))
)PY";

// argv: database, caption fill RRGGBB, then per object: xlsx, sql, kinds.
const std::string kCompareScript = kFullDateText + R"PY(
import datetime, math, sqlite3, sys, openpyxl
db, fill = sys.argv[1], sys.argv[2]
formats = {"int": "#,###,##0", "float": "#,###,##0.00", "date": "yyyy-mm-dd", "time": "hh:mm:ss",
           "datetime": "yyyy-mm-dd hh:mm:ss.000", "bool": "General", "text": "General"}
bad = []
def number(v):
    return float("%.15g" % v)
def expect(kind, w):
    if w is None or w == "":
        return None
    if kind == "int":
        return int(w)
    if kind == "bool":
        return "true" if w else "false"
    if kind in ("date", "datetime"):
        return datetime.datetime.fromisoformat(w)
    if kind == "time":
        return datetime.time.fromisoformat(w)
    return w
def same(kind, w, got):
    if kind in ("date", "datetime") and w not in (None, ""):
        d = datetime.datetime.fromisoformat(w)
        if d.year < 1900:
            return full_date_text(got, d, kind == "datetime")
    if kind == "float" and w is not None:
        return type(got) in (int, float) and float(got) == number(float(w))
    if kind == "text" and isinstance(w, (int, float)):
        return isinstance(got, str) and float(got) == number(w)
    want = expect(kind, w)
    return type(got) is type(want) and got == want
args = sys.argv[3:]
con = sqlite3.connect(db)
for path, sql, kinds in zip(args[0::3], args[1::3], args[2::3]):
    kinds = kinds.split(",")
    cur = con.execute(sql)
    names = [c[0] for c in cur.description]
    want = cur.fetchall()
    ws = openpyxl.load_workbook(path).worksheets[0]
    rows = list(ws.iter_rows())
    if len(rows) != 1 + len(want):
        bad.append("%s: %d rows, expected %d" % (sql, len(rows) - 1, len(want)))
        continue
    for c, n in zip(rows[0], names):
        if not (c.value == n or c.value.endswith("." + n)):
            bad.append("%s: caption %r vs %r" % (sql, c.value, n))
        f = c.font
        if (f.name, f.sz, f.b, c.fill.fill_type, c.fill.fgColor.rgb) != ("Arial", 12, True, "solid", "FF" + fill):
            bad.append("%s: caption style %r" % (sql, (f.name, f.sz, f.b, c.fill.fill_type, c.fill.fgColor.rgb)))
    if ws.column_dimensions:
        bad.append("%s: column widths %r" % (sql, list(ws.column_dimensions)))
    for r, (got, w) in enumerate(zip(rows[1:], want)):
        for c, (cell, v) in enumerate(zip(got, w)):
            where = "%s row %d %s" % (sql[:40], r, names[c])
            if not same(kinds[c], v, cell.value):
                bad.append("%s: %r vs %r" % (where, str(cell.value)[:60], str(v)[:60]))
            if cell.number_format != formats[kinds[c]]:
                bad.append("%s: format %r" % (where, cell.number_format))
            if (cell.font.name, cell.font.sz, cell.font.b, cell.fill.fill_type) != ("Arial", 12, False, None):
                bad.append("%s: data style" % where)
print("\n".join(bad[:30]))
sys.exit(1 if bad else 0)
)PY";

// argv: database, then per object: csv, sql, kinds. LibreOffice's CSV of
// the cell values against sqlite3's rows; numbers compared as doubles.
const std::string kCsvScript = kFullDateText + R"PY(
import csv, datetime, sqlite3, sys
db = sys.argv[1]
args = sys.argv[2:]
con = sqlite3.connect(db)
bad = []
def same(kind, w, got):
    if w is None or w == "":
        return got == ""
    if kind in ("int", "float") or (kind == "text" and isinstance(w, (int, float))):
        try:
            return float(got) == float("%.15g" % float(w))
        except ValueError:
            return False
    if kind == "bool":
        return got == ("true" if w else "false")
    if kind in ("date", "datetime"):
        d = datetime.datetime.fromisoformat(w)
        if d.year < 1900:
            return full_date_text(got, d, kind == "datetime")
        # LibreOffice counts the serials before 1 March 1900 without Excel's
        # 29 February 1900, so it shows those dates a day early.
        if d < datetime.datetime(1900, 3, 1):
            d -= datetime.timedelta(days=1)
        return got == d.strftime("%Y-%m-%d") + ("" if kind == "date" else d.strftime(" %H:%M:%S.") + "%03d" % (d.microsecond // 1000))
    if kind == "time":
        # Times come in the 12-hour form of LibreOffice's default time format.
        return datetime.datetime.strptime(got, "%I:%M:%S %p").time() == datetime.time.fromisoformat(w)
    return got == w.replace("\r\n", "\n").replace("\r", "\n")
for path, sql, kinds in zip(args[0::3], args[1::3], args[2::3]):
    kinds = kinds.split(",")
    want = con.execute(sql).fetchall()
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))[1:]
    if len(rows) != len(want):
        bad.append("%s: %d rows, expected %d" % (path, len(rows), len(want)))
        continue
    for r, (got, w) in enumerate(zip(rows, want)):
        got = got + [""] * (len(w) - len(got))
        for c, kind in enumerate(kinds):
            if not same(kind, w[c], got[c].replace("\r\n", "\n")):
                bad.append("%s row %d col %d: %r vs %r" % (sql[:40], r, c, got[c][:60], str(w[c])[:60]))
print("\n".join(bad[:30]))
sys.exit(1 if bad else 0)
)PY";

// The static function hides the one of the base class, which googletest would otherwise call, so
// it has to call the base itself or the suite's database would not be prepared. The writers are
// registered here because the engine is given only an export type code.
class XlsxFromSQLite : public writertest::SampleDatabaseSuite {
protected:
    static void SetUpTestSuite()
    {
        RegisterAllWriters();
        writertest::SampleDatabaseSuite::SetUpTestSuite();
    }
};

TEST_F(XlsxFromSQLite, EveryTableAndTheViewThroughTheEngine)
{
    testsupport::TSqliteCoreDatabase database;
    database.SetName(db_->path);
    ASSERT_TRUE(database.Connect());
    TempDir out;
    TProjectInfo project;
    // The reference points at the settings the project will export with, so changes made through
    // it count as long as they come before Start. It is used again after the export, to tell the
    // script which caption colour to expect.
    TOfficeWriterProperties& props = PrepareSampleProject(project, TExportTypeCode::XLSX, out.path().string(), 3);
    TDataWriterFormats& f = props.DataFormats();
    // With an empty null text a NULL in a text column leaves an empty cell, just like an empty
    // string. Both scripts rely on it: they expect no value for None and for "" alike.
    f.NullValue = "";
    std::vector<std::string> files;
    for (size_t i = 0; i < std::size(kObjects); ++i) {
        TExportedObjectInfo& object = *project.ExportTables().Add();
        const std::string table = kObjects[i].table;
        object.ObjType = table.empty() ? eotQuery : table == "customer_totals" ? eotView : eotTable;
        object.TableName = table.empty() ? "all_types_query" : table;
        // A query brings its own order in its text; a table or view has only a name, so its order
        // is set apart, by the number of the first column.
        if (table.empty()) object.QuerySQL.Add(kObjects[i].sql);
        else object.OrderSql = "1";
        // The index names the file, which keeps the quotes of a table such as order 'details" out
        // of the path and makes files[i] belong to kObjects[i] in all the loops below.
        object.FileName = "object" + std::to_string(i) + ".xlsx";
        files.push_back(out.file(object.FileName));
    }
    for (const char* table : kTooLong) {
        TExportedObjectInfo& object = *project.ExportTables().Add();
        object.ObjType = eotTable;
        object.TableName = table;
        object.FileName = std::string(table) + ".xlsx";
    }
    TFailureSink sink;
    TExportEngine engine;
    engine.Database = &database;
    engine.WindowHandle = &sink;
    engine.Start(project);
    engine.WaitFor();
    EXPECT_EQ(engine.CompletedCount(), static_cast<int>(std::size(kObjects))) << sink.failures;
    // The failures are the objects' own, with the component's message: the
    // cell's column and row, its length in UTF-16 units and the limit.
    const struct {
        const char* table;
        // The middle part of the message, which differs per object. The length counts UTF-16
        // units, where a character beyond U+FFFF takes two, so it can be larger than the number of
        // characters in the text.
        const char* cell;
    } tooLong[] = {{"all_types", "column 'bin', row 4 has 200000"}, {"long_texts", "column 'body', row 2 has 116667"}};
    for (const auto& t : tooLong) {
        const std::string failure = std::string("String too large! The text in ") + t.cell +
                                    " UTF-16 units (Excel counts an emoji as two characters); an Excel cell holds at "
                                    "most 32767.\r\nThe file '" +
                                    out.file(std::string(t.table) + ".xlsx") + "' was not written.";
        EXPECT_NE(sink.failures.find(failure), std::string::npos) << sink.failures;
    }
    for (const char* table : kTooLong) EXPECT_FALSE(std::filesystem::exists(out.file(std::string(table) + ".xlsx")));

    // The fill is passed as RRGGBB; openpyxl reports colours with the alpha in front, so the
    // script compares with "FF" added to it.
    std::vector<std::string> args{db_->path, ColorToHex(props.CaptionStyle().BackgroundColor)};
    std::vector<std::string> kinds;
    for (size_t i = 0; i < std::size(kObjects); ++i) {
        // The kinds come from the field types that the same SQL reports, not from the workbook, so
        // a column written with the wrong type cannot adjust its own expectation. They are joined
        // in column order, for example "int,text,date", and have to be read while the query is
        // open.
        TDbQuery query(&database.Connection(), 0);
        query.SetSQL(kObjects[i].sql);
        query.Open();
        std::string k;
        for (int c = 0; c < query.FieldCount(); ++c) k += (c ? "," : "") + KindOf(query.Fields(c).DataType());
        query.Close();
        kinds.push_back(k);
        // Three arguments per object, in this order: the script takes them apart with steps of
        // three, [0::3], [1::3] and [2::3].
        args.insert(args.end(), {files[i], kObjects[i].sql, k});
        const auto t = testsupport::Run({"unzip", "-t", "-q", files[i]});
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    }
    // The script exits with 1 when it found a difference and prints the first 30 of them, which is
    // what the message here shows.
    const auto r = testsupport::RunPython(kCompareScript, args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    // The skip leaves the test at this point, so without LibreOffice the engine and openpyxl
    // checks above have still been made.
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    // Cell contents as stored, not as shown, in UTF-8.
    const std::vector<std::string> csvs = testsupport::ConvertWithLibreOffice(
        files, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false", out.file("csv"));
    std::vector<std::string> csvArgs{db_->path};
    // The same groups of three as before, with the CSV in place of the workbook and no fill colour
    // in front. csvs[i] is paired with files[i], so the converted paths have to come back in the
    // order in which the workbooks went in.
    for (size_t i = 0; i < files.size(); ++i) csvArgs.insert(csvArgs.end(), {csvs[i], kObjects[i].sql, kinds[i]});
    const auto c = testsupport::RunPython(kCsvScript, csvArgs);
    EXPECT_EQ(c.exitCode, 0) << c.out << c.err;
}

}  // namespace
