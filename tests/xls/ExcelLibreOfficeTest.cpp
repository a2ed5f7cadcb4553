// LibreOffice as a second independent reader of the Excel writer's files:
// every object of the sample database is exported, LibreOffice converts the
// workbooks to CSV and to .xlsx in one start each, and python3 compares the
// CSV and openpyxl's reading of the .xlsx with sqlite3's rows.

#include "xls/ExcelDataWriter.h"

#include "engine/WriterTestSupport.h"
#include "support/LibreOffice.h"
#include "platform/db/DbQuery.h"

#include <gtest/gtest.h>


namespace {

using testsupport::TempDir;

// The words are the ones same() in the script branches on. Decimal and money types count as
// "float" and are compared with a relative tolerance of 1e-13; types not listed are compared as
// text.
std::string KindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: case ftBCD: case ftFMTBcd: case ftCurrency: return "float";
    case ftBoolean: return "bool";
    case ftDate: return "date";
    case ftTime: return "time";
    case ftDateTime: return "datetime";
    case ftBlob: return "blob";
    default: return "text";
    }
}

// Arguments: the database, then per object: sql, kinds, csv, xlsx.
const char* const kCompareScript = R"PY(
import csv, math, sqlite3, sys
import openpyxl
db = sqlite3.connect(sys.argv[1])
bad = []

def text_of(kind, w):
    if kind == "date":
        return w[:10]
    if kind == "time":
        return w[:8]
    if kind == "datetime":
        date, _, time = w.partition(" ")
        return date if time[:8] in ("", "00:00:00") and not time[9:].strip("0") else date + " " + time[:8]
    return w

def same(kind, w, got, from_csv):
    if w is None:
        return got in ("", None)
    if kind == "blob":
        return got == "ERROR"
    if kind == "bool":
        # The CSV holds the stored value, not the shown TRUE/FALSE.
        return got == str(int(w)) if from_csv else got is bool(w)
    if kind in ("int", "float") or not isinstance(w, str):
        # A view's computed column arrives as text (see the xlrd test).
        typed = from_csv or kind == "text" or isinstance(got, (int, float))
        try:
            return math.isclose(float(got), float(w), rel_tol=1e-13, abs_tol=1e-300) and typed
        except (TypeError, ValueError):
            return False
    if kind in ("date", "time", "datetime"):
        return got == text_of(kind, w)
    want = w if len(w.encode("utf-16-le")) // 2 <= 65535 else "ERROR"
    # LibreOffice keeps line breaks as LF and drops empty texts from .xlsx.
    want = want.replace("\r\n", "\n")
    return got == want or (want == "" and got is None)

args = sys.argv[2:]
for i in range(0, len(args), 4):
    sql, kinds, csv_path, xlsx_path = args[i:i + 4]
    kinds = kinds.split(",")
    rows = db.execute(sql).fetchall()
    with open(csv_path, newline="", encoding="utf-8") as f:
        csv_rows = list(csv.reader(f))[1:]
    ws = openpyxl.load_workbook(xlsx_path, data_only=True).worksheets[0]
    xlsx_rows = [list(r) for r in ws.iter_rows(min_row=2, values_only=True)]
    for name, got_rows, from_csv in (("csv", csv_rows, True), ("xlsx", xlsx_rows, False)):
        if len(got_rows) != len(rows):
            bad.append("%s %s: %d rows, expected %d" % (sql, name, len(got_rows), len(rows)))
            continue
        for r, (w_row, g_row) in enumerate(zip(rows, got_rows)):
            g_row = list(g_row) + [None] * (len(w_row) - len(g_row))
            for c, kind in enumerate(kinds):
                if not same(kind, w_row[c], g_row[c], from_csv):
                    bad.append("%s %s row %d col %d (%s): %r vs %r" % (sql, name, r, c, kind, str(g_row[c])[:60], str(w_row[c])[:60]))
print("\n".join(bad[:40]))
sys.exit(1 if bad else 0)
)PY";

class ExcelLibreOffice : public writertest::SampleConnectionSuite {};

TEST_F(ExcelLibreOffice, ConvertsEveryObjectToCsvAndXlsxWithTheDatabaseValues)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir out;
    // args begins with the database path; four entries per object follow once the conversions are
    // done, and files holds the workbooks in the same order as objects.
    std::vector<std::string> files, args{db_->path};
    std::vector<std::pair<std::string, std::string>> objects;
    int n = 0;
    for (const char* object : writertest::kSampleObjects) {
        // Rows are compared by position, and the script runs this same statement in sqlite3, so
        // the order has to be fixed.
        const std::string sql = std::string("select * from ") + object + " order by 1";
        TDbQuery query(&conn_, qoForwardOnly);
        query.SetSQL(sql);
        query.Open();
        TExcelDataWriter writer;
        writertest::UseIsoFormats(writer);
        TFormatSettings fs = TFormatSettings::Invariant();
        // Where the writer puts a date or time into a cell as text, it takes these forms, which
        // are those text_of gives in the script, such as 2024-12-31 and 23:59:59.
        fs.ShortDateFormat = "yyyy-mm-dd";
        fs.LongTimeFormat = "hh:nn:ss";
        writer.SetLocaleSettings(fs);
        // The script drops the first row of the CSV and starts the .xlsx at row 2, so without
        // captions it would miss the first record.
        writer.ExcelProperties().CaptionProp().WriteCaptions = true;
        writer.ExcelProperties().SheetName = ExcelSheetName(object);
        // The running number keeps the converted files apart, since LibreOffice names its output
        // after the input file.
        const std::string path = out.file("object" + std::to_string(n++) + ".xls");
        writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), query, path);
        files.push_back(path);
        // FieldKinds reads the fields of the open query, so it is called before the query goes out
        // of scope with this pass.
        objects.emplace_back(sql, writertest::FieldKinds(query, KindOf));
    }
    // Cell contents as stored, not as shown, in UTF-8.
    const std::vector<std::string> csvs = testsupport::ConvertWithLibreOffice(
        files, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false", out.file("csv"));
    // Both conversions take the whole list at once, and the results are used by index: csvs[i] and
    // xlsxs[i] belong to files[i]. The commas and quotes of the CSV, 44 and 34 in the filter
    // options, are what csv.reader expects by default.
    const std::vector<std::string> xlsxs = testsupport::ConvertWithLibreOffice(files, "xlsx", out.file("xlsx"));
    for (size_t i = 0; i < files.size(); ++i) {
        args.insert(args.end(), {objects[i].first, objects[i].second, csvs[i], xlsxs[i]});
    }
    // The script goes on after a difference, prints at most 40 of them and exits with 1 if it
    // found one, so a single run can report on several objects.
    const testsupport::CommandResult r = testsupport::RunPython(kCompareScript, args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace
