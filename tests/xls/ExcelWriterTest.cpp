// The Excel writer against independent readers: every object of the sample
// database exported and read back by python3-xlrd (values, types, fonts,
// number formats, column widths) and python3-olefile (the container), and
// the writer's own rules: splitting, the sheet's row limit, sheet names,
// values a cell refuses, existing and unwritable files.

#include "xls/ExcelDataWriter.h"
#include "xls/XLSFile.h"
#include "xls/XLSWorkbook.h"
#include "xls/XLSWriter.h"

#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "engine/WriterTestSupport.h"
#include "support/SqliteCoreDatabase.h"
#include "writers/Writers.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/Utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

using testsupport::TempDir;
using namespace xls;

// The first word of a column's line in the spec file; kCompareScript picks its check by it. Types
// not listed go in as "text", where a value that sqlite3 gives as a number is still compared as a
// number.
std::string KindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: return "float";
    case ftBCD: case ftFMTBcd: case ftCurrency: return "dec";
    case ftBoolean: return "bool";
    case ftDate: return "date";
    case ftTime: return "time";
    case ftDateTime: return "datetime";
    case ftBlob: return "blob";
    default: return "text";
    }
}

// The number-format text the writer must give a field's data cells.
std::string FormatOf(TFieldType type, const TExcelDataFormats& f)
{
    // An empty setting and a type without one both end as "General", the text of format 0. Texts,
    // booleans, blobs and ftFMTBcd have no setting here.
    std::string text;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: text = f.IntegerFormat; break;
    case ftFloat: text = f.FloatFormat; break;
    case ftCurrency: case ftBCD: text = f.CurrencyFormat; break;
    case ftDate: text = f.DateFormat; break;
    case ftTime: text = f.TimeFormat; break;
    case ftDateTime: text = f.DateTimeFormat; break;
    default: break;
    }
    return text.empty() ? "General" : text;
}

// Reads one sheet with xlrd (formatting_info=True, its log captured) and
// compares it cell by cell with sqlite3's rows of the same statement.
// Arguments: xls, database, sql, sheet name, captions (0/1), then a spec
// file: one line per column "kind<TAB>format<TAB>display width", and the
// fonts "name<TAB>points<TAB>bold<TAB>italic" of the captions and the data.
const char* const kCompareScript = R"PY(
import io, sqlite3, sys, datetime, math
import xlrd
path, db, sql, sheet_name, captions, spec_path = sys.argv[1:7]
captions = captions == "1"
spec = open(spec_path, encoding="utf-8").read().split("\n")
cols = [l.split("\t") for l in spec[2:] if l]
caption_font, data_font = spec[0].split("\t"), spec[1].split("\t")
log = io.StringIO()
book = xlrd.open_workbook(path, formatting_info=True, logfile=log, verbosity=0)
bad = []
if log.getvalue().strip():
    bad.append("xlrd log: " + log.getvalue()[:500])
con = sqlite3.connect(db)
cur = con.execute(sql)
names = [d[0] for d in cur.description]
rows = cur.fetchall()
if book.sheet_names() != [sheet_name]:
    bad.append("sheets %r" % book.sheet_names())
sh = book.sheet_by_index(0)
first = 1 if captions else 0
if sh.nrows != len(rows) + first:
    bad.append("rows %d, expected %d" % (sh.nrows, len(rows) + first))
if rows and sh.ncols != len(names):
    bad.append("columns %d, expected %d" % (sh.ncols, len(names)))

def font_of(r, c):
    f = book.font_list[book.xf_list[sh.cell_xf_index(r, c)].font_index]
    return [f.name, str(f.height // 20), str(int(f.weight >= 700)), str(int(f.italic))]

def fmt_of(r, c):
    return book.format_map[book.xf_list[sh.cell_xf_index(r, c)].format_key].format_str

def iso_parts(text):
    date, _, time = text.partition(" ")
    return date, time

for c, (kind, fmt, width) in enumerate(cols):
    want = round((7 * int(width) + 5) / 7 * 256)
    info = sh.colinfo_map.get(c)
    if info is None or info.width != want:
        bad.append("col %d width %r, expected %d" % (c, info and info.width, want))
    if captions:
        cell = sh.cell(0, c)
        if cell.ctype != xlrd.XL_CELL_TEXT or cell.value.split(".")[-1] != names[c]:
            bad.append("caption %d %r" % (c, cell.value))
        if font_of(0, c) != caption_font:
            bad.append("caption font %r" % font_of(0, c))

for r, row in enumerate(rows):
    for c, (kind, fmt, width) in enumerate(cols):
        w = row[c]
        cell = sh.cell(r + first, c)
        where = "row %d col %d (%s)" % (r, c, kind)
        if font_of(r + first, c) != data_font:
            bad.append(where + " font %r" % font_of(r + first, c))
        if fmt_of(r + first, c) != fmt:
            bad.append(where + " format %r, expected %r" % (fmt_of(r + first, c), fmt))
        if w is None:
            if cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                bad.append(where + " %r for NULL" % (cell,))
            continue
        if kind == "blob":
            ok = cell.ctype == xlrd.XL_CELL_TEXT and cell.value == "ERROR"
        elif kind == "bool":
            ok = cell.ctype == xlrd.XL_CELL_BOOLEAN and cell.value == int(w)
        elif kind == "int":
            ok = cell.ctype == xlrd.XL_CELL_NUMBER and cell.value == float(w)
        elif kind in ("float", "dec"):
            ok = cell.ctype == xlrd.XL_CELL_NUMBER and math.isclose(cell.value, float(w), rel_tol=1e-14, abs_tol=1e-300)
        elif kind in ("date", "time", "datetime"):
            date, time = iso_parts(w) if kind != "time" else ("", w)
            text = {"date": date[:10], "time": time[:8],
                    "datetime": date + ("" if time[:8] in ("", "00:00:00") and not time[9:].strip("0") else " " + time[:8])}[kind]
            if fmt == "General" or (kind != "time" and date < "1900-01-01"):
                ok = cell.ctype == xlrd.XL_CELL_TEXT and cell.value == text
            else:
                ok = cell.ctype == xlrd.XL_CELL_DATE
                if ok:
                    got = xlrd.xldate_as_datetime(cell.value, book.datemode)
                    if kind == "time":
                        want_t = datetime.datetime.strptime("1899-12-31 " + w[:8], "%Y-%m-%d %H:%M:%S")
                        ok = abs((got - want_t).total_seconds()) < 0.001
                    else:
                        # The cell holds the value down to its second
                        # whatever its format shows (none shows less).
                        want_dt = datetime.datetime.fromisoformat(w if kind == "datetime" else w[:10])
                        want_dt = want_dt.replace(microsecond=0)
                        ok = abs((got - want_dt).total_seconds()) < 0.001
        elif not isinstance(w, str):
            # SQLite's driver reports a view's computed column as text, so
            # the number arrives as its 15-digit text.
            ok = cell.ctype == xlrd.XL_CELL_TEXT and math.isclose(float(cell.value), float(w), rel_tol=1e-14)
        else:
            units = len(w.encode("utf-16-le")) // 2
            ok = cell.ctype == xlrd.XL_CELL_TEXT and cell.value == (w if units <= 65535 else "ERROR")
        if not ok:
            bad.append(where + " %r vs %r" % (str(cell)[:80], str(w)[:80]))
print("\n".join(bad[:40]))
sys.exit(1 if bad else 0)
)PY";

struct TExcelProfile {
    const char* name;
    bool captions;
    bool fontsChanged;
    bool formatsChosen;
};

// The two entries differ in each switch. In the second one the date and time formats stay General,
// and the script then expects these fields as ISO texts instead of date cells.
const TExcelProfile kProfiles[] = {
    {"captions, own fonts, chosen formats", true, true, true},
    {"no captions, default fonts, General", false, false, false},
};

// Gives the texts the writer makes of dates and times the shape of sqlite3's own, such as
// 2024-12-31 23:59:59, so that the scripts can compare them as strings.
TFormatSettings IsoLocale()
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongTimeFormat = "hh:nn:ss";
    return fs;
}

// Starts from the common ISO set-up and overrides what the profile asks for. With fontsChanged
// false the fonts stay as the properties were made, and the font lines of the spec are written
// from the same properties, so the test needs no copy of the defaults.
void Configure(TExcelDataWriter& writer, const TExcelProfile& p)
{
    writertest::UseIsoFormats(writer);
    writer.SetLocaleSettings(IsoLocale());
    TExcelWriterProperties& props = writer.ExcelProperties();
    props.CaptionProp().WriteCaptions = p.captions;
    if (p.fontsChanged) {
        props.Font().FontName = "Courier New";
        props.Font().FontSize = 9;
        props.Font().FontStyle = TFontStyles{fsItalic};
        props.CaptionFont().FontName = "Times New Roman";
        props.CaptionFont().FontSize = 12;
        props.CaptionFont().FontStyle = TFontStyles{fsBold};
    }
    // The indexes are of the kind each setting takes, as the lists in ExcelSettings below show: 3
    // for integers, 10 for floats, 24 for money, 14 for dates, 20 for times and 21 for moments.
    if (p.formatsChosen) {
        TExcelDataFormats& f = props.ExcelFormats();
        f.IntegerFormat = ExcelNumberFormats[3];
        f.FloatFormat = ExcelNumberFormats[10];
        f.CurrencyFormat = ExcelNumberFormats[24];
        f.DateFormat = ExcelNumberFormats[14];
        f.TimeFormat = ExcelNumberFormats[20];
        f.DateTimeFormat = ExcelNumberFormats[21];
    }
}

// Same order and form as font_of in the script: the bold 12-point caption font gives "Times New
// Roman", 12, 1 and 0, separated by tabs.
std::string FontLine(const TExcelFont& f)
{
    return f.FontName + "\t" + std::to_string(f.FontSize) + "\t" + (f.FontStyle.Contains(fsBold) ? "1" : "0") + "\t" +
           (f.FontStyle.Contains(fsItalic) ? "1" : "0");
}

class ExcelFromSQLite : public writertest::SampleConnectionSuite {};

// For each object and profile the query is exported, and a spec file tells the script what fonts,
// formats and widths to expect. The script runs the same SQL on the database itself, so the
// expected values do not pass through our query classes.
TEST_F(ExcelFromSQLite, XlrdReadsEveryObjectAsSqliteDoes)
{
    int n = 0;
    for (const char* object : writertest::kSampleObjects) {
        for (const TExcelProfile& profile : kProfiles) {
            SCOPED_TRACE(std::string(object) + ": " + profile.name);
            const std::string sql = std::string("select * from ") + object + " order by 1";
            // The query is opened again for each profile, since a forward-only cursor can be read
            // once.
            TDbQuery query(&conn_, qoForwardOnly);
            query.SetSQL(sql);
            query.Open();

            TExcelDataWriter writer;
            Configure(writer, profile);
            const std::u16string sheet = ExcelSheetName(object);
            writer.ExcelProperties().SheetName = sheet;
            // The script takes the first two lines as the caption font and the data font, in this
            // order, and the rest as columns.
            std::string spec = FontLine(writer.ExcelProperties().CaptionFont()) + "\n" +
                               FontLine(writer.ExcelProperties().Font()) + "\n";
            // The width is the field's display width in characters; the script turns it into 1/256
            // characters with 5 pixels of padding at 7 pixels a character. A width of 10 gives (7
            // * 10 + 5) / 7 * 256, rounded 2743.
            for (int i = 0; i < query.FieldCount(); ++i) {
                const TField& f = query.Fields(i);
                spec += KindOf(f.DataType()) + "\t" + FormatOf(f.DataType(), writer.ExcelProperties().ExcelFormats()) +
                        "\t" + std::to_string(f.DisplayWidth()) + "\n";
            }
            const std::string path = dir_->file("object" + std::to_string(n) + ".xls");
            // n is raised here and not a line earlier, so that a workbook and its spec share one
            // number.
            const std::string specPath = dir_->file("object" + std::to_string(n++) + ".spec");
            testsupport::WriteFile(specPath, spec);
            writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), query, path);
            testsupport::CommandResult r = testsupport::RunPython(
                kCompareScript, {path, db_->path, sql, Utf16ToUtf8(sheet), profile.captions ? "1" : "0", specPath});
            // An exit code of 1 can mean differences, printed in r.out, or an error in python
            // itself, shown in r.err.
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        }
    }
}

}  // namespace

namespace {

// xlrd's reading of a workbook as JSON: the log, the font count and per
// sheet its name and every cell as [type, value].
const char* const kDumpScript = R"PY(
import io, json, sys, xlrd
log = io.StringIO()
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log, verbosity=0)
out = {"log": log.getvalue(), "fonts": len(book.font_list), "sheets": []}
for sh in book.sheets():
    out["sheets"].append({"name": sh.name, "rows": [[[c.ctype, c.value] for c in sh.row(r)] for r in range(sh.nrows)]})
print(json.dumps(out, ensure_ascii=False))
)PY";

// Returns the script's output alone. If xlrd cannot read the file the result is empty, so a search
// in it fails; the checks print the dump to show what was there.
std::string Dump(const std::string& path)
{
    return testsupport::RunPython(kDumpScript, {path}).out;
}

// Exports `ds` into `path` as sheet "Data"; gives the failure message, ""
// when the export went through.
std::string ExportMem(TDataSet& ds, const std::string& path, bool captions = true, int recordsPerFile = 0,
                      const std::u16string& sheet = u"Data", std::vector<std::string>* notes = nullptr)
{
    TExcelDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.SetLocaleSettings(IsoLocale());
    writer.ExcelProperties().CaptionProp().WriteCaptions = captions;
    writer.ExcelProperties().SheetName = sheet;
    // 0 leaves splitting off, and path is then the one file written. With a limit the writer puts
    // a number before the extension instead: split.xls becomes split0.xls, split1.xls and so on.
    if (recordsPerFile > 0) {
        writer.ExcelProperties().MultipleFileProp().UseMultipleFiles = true;
        writer.ExcelProperties().MultipleFileProp().RecordsPerFile = recordsPerFile;
    }
    // The message is returned rather than thrown so that a test can compare it, with "" for
    // success. After a failure *notes is left as the caller had it.
    try {
        writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), ds, path);
    } catch (const std::exception& e) {
        return e.what();
    }
    if (notes) *notes = writer.Notes();
    return {};
}

// Seven records at three a file make files of 3, 3 and 1 records, and the caption row comes on top
// of the three records, not out of them. The fourth name must not exist: no empty file is begun
// after the last record.
TEST(ExcelWriter, SplitWorkbooksEachStartWithTheirCaptionRow)
{
    TempDir dir;
    auto ds = writertest::Numbers(7);
    ASSERT_EQ(ExportMem(*ds, dir.file("split.xls"), true, 3), "");
    // The cells are pairs of xlrd's type and value: 1 is text, the caption, and 2 a number.
    const char* const want[] = {
        R"("rows": [[[1, "n"]], [[2, 1.0]], [[2, 2.0]], [[2, 3.0]]])",
        R"("rows": [[[1, "n"]], [[2, 4.0]], [[2, 5.0]], [[2, 6.0]]])",
        R"("rows": [[[1, "n"]], [[2, 7.0]]])",
    };
    for (int i = 0; i < 3; ++i) {
        const std::string dump = Dump(dir.file("split" + std::to_string(i) + ".xls"));
        EXPECT_NE(dump.find(want[i]), std::string::npos) << dump;
        // xlrd writes its complaints about a damaged structure to the log, so it has to be empty.
        EXPECT_NE(dump.find(R"("log": "")"), std::string::npos) << dump;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("split3.xls")));
}

// A sheet holds 65,536 rows: with captions 65,535 records fit, the next one
// fails the object with a message that names the sheet, the limit and the
// split option, and row 0 keeps its caption.
TEST(ExcelWriter, ARecordPastTheLastRowFailsTheObjectInsteadOfWrapping)
{
    TempDir dir;
    // 65,535 records and the caption row fill the sheet exactly: xlrd counts from 0, so row 65535
    // is the last and holds the record with n = 65535.
    auto fits = writertest::Numbers(65535);
    ASSERT_EQ(ExportMem(*fits, dir.file("fits.xls")), "");
    const char* const script = R"PY(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(sh.nrows, sh.cell_value(0, 0), sh.cell_value(65535, 0))
)PY";
    EXPECT_EQ(testsupport::RunPython(script, {dir.file("fits.xls")}).out, "65536 n 65535.0\n");

    // One record more would need row 65536, which is 0 in 16 bits, the row of the caption.
    auto over = writertest::Numbers(65536);
    const std::string error = ExportMem(*over, dir.file("over.xls"));
    EXPECT_NE(error.find("'Data'"), std::string::npos) << error;
    EXPECT_NE(error.find("65536"), std::string::npos) << error;
    EXPECT_NE(error.find("Split"), std::string::npos) << error;
}

TEST(ExcelWriter, SheetNamesFromObjectsAreNamesExcelOpens)
{
    struct TCase {
        const char* object;
        const char16_t* sheet;
    };
    // Brackets, colon, slash, backslash, question mark and asterisk become underscores, as does an
    // apostrophe at either end; one inside the name stays, and an empty name stays empty.
    const TCase cases[] = {
        {"orders", u"orders"},
        {"dbo.[order]", u"dbo._order_"},
        {"a:b\\c/d?e*f", u"a_b_c_d_e_f"},
        {"'quoted'", u"_quoted_"},
        {"it's", u"it's"},
        {"", u""},
    };
    for (const TCase& c : cases) EXPECT_EQ(ExcelSheetName(c.object), c.sheet) << c.object;

    // Long names: 31 characters, the same name each time, two names apart,
    // never cut inside a character.
    const std::string a = "customer_order_lines_by_region_a";  // 32
    // Differs from a in the 32nd character alone, so a plain cut at 31 would give both the same
    // sheet name.
    const std::string b = "customer_order_lines_by_region_b";
    EXPECT_EQ(ExcelSheetName(a).size(), 31u);
    EXPECT_EQ(ExcelSheetName(a), ExcelSheetName(a));
    EXPECT_NE(ExcelSheetName(a), ExcelSheetName(b));
    // In UTF-16 the emoji is a pair, a high surrogate (D800 to DBFF) and a low one (DC00 to DFFF).
    // 25 + 2 + 10 makes 37 units, so the name has to be shortened, and the pair must not be split.
    const std::u16string emoji = ExcelSheetName(std::string(25, 'x') + "\xF0\x9F\x98\x80" + std::string(10, 'y'));
    EXPECT_LE(emoji.size(), 31u);
    EXPECT_FALSE(emoji[24] >= 0xD800 && emoji[24] <= 0xDBFF && (emoji[25] < 0xDC00 || emoji[25] > 0xDFFF));

    TempDir dir;
    auto ds = writertest::Numbers(1);
    for (const std::string& object : {std::string(40, 'n'), std::string("sales[2024]")}) {
        const std::string path = dir.file(std::to_string(object.size()) + ".xls");
        ASSERT_EQ(ExportMem(*ds, path, true, 0, ExcelSheetName(object)), "");
        // The export has read the data set to its end, so it is taken back for the next pass.
        ds->First();
        const std::string dump = Dump(path);
        EXPECT_NE(dump.find("\"name\": \"" + Utf16ToUtf8(ExcelSheetName(object)) + "\""), std::string::npos) << dump;
    }
}

// No record and no caption is still a complete file: one named sheet without rows, and one font.
// The whole dump is compared, so an extra font or a line in xlrd's log fails it.
TEST(ExcelWriter, AnEmptyExportWithoutCaptionsIsAValidWorkbookWithOneFont)
{
    TempDir dir;
    auto ds = writertest::Numbers(0);
    ASSERT_EQ(ExportMem(*ds, dir.file("empty.xls"), false), "");
    EXPECT_EQ(Dump(dir.file("empty.xls")), R"({"log": "", "fonts": 1, "sheets": [{"name": "Data", "rows": []}]})"
                                           "\n");
}

TEST(ExcelWriter, AwkwardValuesGiveAValidWorkbook)
{
    TempDir dir;
    const std::string text65535(65535, 'a');
    const std::string text65536(65536, 'b');
    // 40,000 characters of three UTF-8 bytes each: 120,000 bytes but only
    // 40,000 UTF-16 units, so the cell holds it.
    std::string cjk;
    for (int i = 0; i < 40000; ++i) cjk += "\xE6\x97\xA5";
    // Null and empty differ here: an empty text is a text cell and an empty blob becomes "ERROR",
    // while nulls leave blank cells. The text field is declared with 70,000 characters, more than
    // the longest value has.
    auto ds = writertest::MakeDataSet(
        {{"t", ftWideString, 70000}, {"b", ftBlob}, {"i", ftInteger}},
        {{TDbValue::FromString(""), TDbValue(), TDbValue()},
         {TDbValue::FromString(text65535), TDbValue::FromBytes("\x01\x02"), TDbValue::FromInteger(1)},
         {TDbValue::FromString(text65536), TDbValue::FromBytes(""), TDbValue::FromInteger(2)},
         {TDbValue::FromString(cjk), TDbValue(), TDbValue::FromInteger(3)},
         {TDbValue::FromString("Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"), TDbValue(), TDbValue()}});
    std::vector<std::string> notes;
    ASSERT_EQ(ExportMem(*ds, dir.file("awkward.xls"), false, 0, u"Data", &notes), "");
    // The run says what became "ERROR" and why.
    EXPECT_EQ(notes, std::vector<std::string>{"3 cell(s) were written as \"ERROR\": 2 binary value(s), which a cell "
                                              "cannot hold and 1 text(s) of more than 65535 characters."});
    // With formatting_info=True xlrd reports cells that have a format and no value as type 6,
    // blank, which is how nulls are expected; 1 is text and 2 a number.
    const char* const script = R"PY(
import io, sys, xlrd
log = io.StringIO()
sh = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log).sheet_by_index(0)
cells = [[(c.ctype, c.value) for c in sh.row(r)] for r in range(sh.nrows)]
want = [
    [(1, ""), (6, ""), (6, "")],
    [(1, "a" * 65535), (1, "ERROR"), (2, 1.0)],
    [(1, "ERROR"), (1, "ERROR"), (2, 2.0)],
    [(1, "\u65e5" * 40000), (6, ""), (2, 3.0)],
    [(1, "Zo\u00eb \u65e5\u672c \U0001F600"), (6, ""), (6, "")],
]
print("ok" if cells == want and not log.getvalue() else repr((log.getvalue(), [[(t, str(v)[:20]) for t, v in r] for r in cells])))
)PY";
    EXPECT_EQ(testsupport::RunPython(script, {dir.file("awkward.xls")}).out, "ok\n");
}

TEST(ExcelWriter, MoreThan256FieldsFailTheObject)
{
    TempDir dir;
    std::vector<TColumnInfo> columns;
    std::vector<TDbValue> row;
    // The columns of a BIFF8 sheet are 0 to 255, so c256, the 257th, is the first without a place.
    // The object fails as a whole and leaves no file with the columns that fit.
    for (int i = 0; i < 257; ++i) {
        columns.push_back({"c" + std::to_string(i), ftInteger});
        row.push_back(TDbValue::FromInteger(i));
    }
    auto ds = writertest::MakeDataSet(columns, {row});
    EXPECT_EQ(ExportMem(*ds, dir.file("wide.xls")), "Invalid row or column number");
    EXPECT_FALSE(std::filesystem::exists(dir.file("wide.xls")));
}

TEST(ExcelWriter, AnExistingFileThatIsNotAWorkbookIsRefusedAndLeftAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("old.xls");
    testsupport::WriteFile(path, "not touched");
    auto ds = writertest::Numbers(2);
    // The writer is set up here and not through ExportMem, which leaves the last argument of
    // ExportToFile at its default; false has the existing file opened and added to instead of
    // replaced.
    TExcelDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.ExcelProperties().SheetName = u"Data";
    std::string error;
    try {
        writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), *ds, path, false);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Cannot read the workbook '" + path + "'"), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadFile(path), "not touched");
}

TEST(ExcelWriter, AnUnwritableFolderOrARefusedSheetNameIsAClearErrorAndLeavesNoFile)
{
    TempDir dir;
    auto ds = writertest::Numbers(1);
    const std::string missing = dir.file("no/such/folder/out.xls");
    const std::string error = ExportMem(*ds, missing);
    EXPECT_NE(error.find("Cannot create file"), std::string::npos) << error;

    EXPECT_EQ(ExportMem(*ds, dir.file("blank.xls"), true, 0, u"   "), "Invalid or duplicated sheet name");
    EXPECT_FALSE(std::filesystem::exists(dir.file("blank.xls")));
}

// A new workbook's rows go to a work file in the temporary folder as they
// come: a disk that fills while they do keeps the earlier file, says which
// file with the system's text, and leaves no work file; a complete run
// leaves none either.
TEST(ExcelWriter, AFullDiskWhileRowsAreWrittenOutKeepsTheEarlierFile)
{
    TempDir dir;
    // A temporary folder that starts empty shows a work file left behind.
    std::filesystem::create_directory(dir.file("tmp"));
    const std::string path = dir.file("out.xls");
    testsupport::WriteFile(path, "earlier bytes");
    const std::string failure = writertest::FullDiskIsReported(
        [&] {
            setenv("TMPDIR", dir.file("tmp").c_str(), 1);
            auto ds = writertest::Numbers(5000);
            const std::string error = ExportMem(*ds, path);
            // ExportMem has turned the exception into a text, so it is thrown again; otherwise
            // FullDiskIsReported would see a run without failure.
            if (!error.empty()) throw Exception(error);
        },
        {path});
    EXPECT_EQ(failure, "");
    EXPECT_EQ(testsupport::ReadFile(path), "earlier bytes");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
    // The two entries are tmp and out.xls; a third would be a partly written workbook.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// The container: one stream, "Workbook", a multiple of 512 bytes; the same
// workbook saved twice gives the same bytes.
TEST(ExcelWriter, TheFileHoldsOneWorkbookStreamAndSavesTheSameBytesTwice)
{
    TempDir dir;
    // Two data sets with the same records and two writers, so equal bytes mean that the name of
    // the file does not get into it.
    auto first = writertest::Numbers(300);
    auto second = writertest::Numbers(300);
    ASSERT_EQ(ExportMem(*first, dir.file("a.xls")), "");
    ASSERT_EQ(ExportMem(*second, dir.file("b.xls")), "");
    EXPECT_EQ(testsupport::ReadFile(dir.file("a.xls")), testsupport::ReadFile(dir.file("b.xls")));
    const char* const script = R"PY(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
size = ole.get_size("Workbook")
print(ole.listdir(streams=True, storages=True), size % 512)
)PY";
    EXPECT_EQ(testsupport::RunPython(script, {dir.file("a.xls")}).out, "[['Workbook']] 0\n");
}

}  // namespace

namespace {

// The writer works out one cell format per column instead of running the
// font and format setters on every cell; the file must be the one the
// setters on every cell give.
// A number cell is a double: a value with more digits is written as the
// nearest double, and the object's result says which column lost digits in
// how many values (a 15-digit decimal, money of four places and an integer
// up to 2^53 keep theirs). A real is the float the server shows. A date
// cell holds the value down to its second, cut below it to what its format
// shows, so that a spreadsheet, which rounds to the format, never shows the
// next second or the next day, and a format that hides the seconds (h:mm
// here for the time) hides them only.
TEST(ExcelWriter, NumbersPastADoublesDigitsAreSaidAndDateCellsKeepTheirSeconds)
{
    TempDir dir;
    // The way through a text and BCD keeps the digits; a double literal would have lost the very
    // ones that the test is about.
    auto dec = [](const char* text) { return TDbValue::FromBcd(TDbValue::FromString(text).AsBcd()); };
    // Currency values are whole ten-thousandths: "12.3456" is 123456 units, and
    // 922337203685477.5807 is the largest 64-bit integer.
    auto money = [](const char* text) {
        int64_t units = 0;
        EXPECT_TRUE(TryStrToCurrency(text, units)) << text;
        return TDbValue::FromCurrency(units);
    };
    auto moment = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return TDbValue::FromDateTime(EncodeDateTime(y, mo, d, h, mi, s, ms));
    };
    // -0.005f widened to a double is -0.00499999988824, yet the cell is expected to hold -0.005,
    // the short form of the single value. Among the integers 2^53 = 9007199254740992 still fits a
    // double, while -(2^53 + 1) is the first negative one that does not.
    auto ds = writertest::MakeDataSet(
        {{"d18", ftBCD, 4, 18}, {"money", ftCurrency}, {"big", ftLargeint}, {"r", ftFloat, 0, kSingleFloatPrecision},
         {"at", ftDateTime}, {"t", ftTime}},
        {{dec("99999999999999.9999"), money("922337203685477.5807"), TDbValue::FromInteger(INT64_MAX),
          TDbValue::FromSingle(-0.005f), moment(1999, 12, 31, 23, 59, 59, 993),
          TDbValue::FromDateTime(EncodeTime(23, 59, 59, 999))},
         {dec("12.5"), money("12.3456"), TDbValue::FromInteger(9007199254740992LL), TDbValue::FromSingle(1234567.9f),
          moment(9999, 12, 31, 23, 59, 59, 997), TDbValue::FromDateTime(EncodeTime(12, 0, 0, 500))},
         {dec("12345678901.2345"), money("-0.0001"), TDbValue::FromInteger(-9007199254740993LL), TDbValue(),
          moment(2024, 12, 31, 23, 59, 59, 999), TDbValue()}});
    TExcelDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.SetLocaleSettings(IsoLocale());
    writer.ExcelProperties().SheetName = u"Data";
    // With a format down to the second, 23:59:59.993 on 31 December 1999 would round to the first
    // second of 2000 when shown; the milliseconds are cut instead.
    writer.ExcelProperties().ExcelFormats().DateTimeFormat = "yyyy-mm-dd hh:mm:ss";
    // h:mm hides the seconds, but the cell keeps them: 23:59:59.999 is read back as 23:59:59, not
    // as 23:59.
    writer.ExcelProperties().ExcelFormats().TimeFormat = ExcelNumberFormats[19];  // h:mm
    writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), *ds, dir.file("n.xls"));
    // The four are the 18-digit decimal, the largest money value, the largest 64-bit integer and
    // -9007199254740993. 12345678901.2345 has 15 digits and is not counted.
    EXPECT_EQ(writer.Notes(),
              std::vector<std::string>{"4 value(s) with more digits than a spreadsheet number holds (15 to 17) were "
                                       "written as the nearest number it holds: 1 in column \"d18\", 1 in column "
                                       "\"money\", 2 in column \"big\"."});
    const auto r = testsupport::RunPython(R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_index(0)
for r in range(sh.nrows):
    cells = []
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_DATE:
            cells.append(str(xlrd.xldate_as_datetime(cell.value, book.datemode)))
        else:
            cells.append(repr(cell.value))
    print(" | ".join(cells))
)PY",
                                          {dir.file("n.xls")});
    // A cell with a time alone has no day, and xlrd shows it on 1899-12-31. Nulls come out as ''.
    // The decimal 99999999999999.9999 has become 100000000000000.0, the nearest double.
    EXPECT_EQ(r.out,
              "100000000000000.0 | 922337203685477.6 | 9.223372036854776e+18 | -0.005 | 1999-12-31 23:59:59 | "
              "1899-12-31 23:59:59\n"
              "12.5 | 12.3456 | 9007199254740992.0 | 1234567.9 | 9999-12-31 23:59:59 | 1899-12-31 12:00:00\n"
              "12345678901.2345 | -0.0001 | -9007199254740992.0 | '' | 2024-12-31 23:59:59 | ''\n")
        << r.err;
}

// A date before 1900 has no date cell: it is a text with every part of the
// value down to the second in the locale's forms, whatever the number format
// hides, and below the second what the format shows; the time is left out
// at midnight. XLSX writes the same texts.
TEST(ExcelWriter, DatesBefore1900AreTextsWithEveryPart)
{
    TempDir dir;
    // The values are a midnight, which drops its time, a moment with milliseconds, which must not
    // be rounded into the next day, and a year of three digits, which is padded to 0716.
    auto ds = writertest::MakeDataSet(
        {{"at", ftDateTime}},
        {{TDbValue::FromDateTime(EncodeDateTime(1, 1, 1, 0, 0, 0, 0))},
         {TDbValue::FromDateTime(EncodeDateTime(1899, 12, 29, 23, 59, 59, 999))},
         {TDbValue::FromDateTime(EncodeDateTime(716, 10, 19, 23, 58, 41, 0))}});
    // The formats differ in what they show, but the texts change with the fraction alone: a format
    // with .000 adds the milliseconds, even to a whole second, though not to the value at
    // midnight.
    const struct {
        const char* Format;
        const char* Want;
    } cases[] = {
        {"dd.mm.yy hh:mm", "'0001-01-01' | '1899-12-29 23:59:59' | '0716-10-19 23:58:41'"},
        {"mmm yy", "'0001-01-01' | '1899-12-29 23:59:59' | '0716-10-19 23:58:41'"},
        {"yyyy-mm-dd hh:mm:ss.000", "'0001-01-01' | '1899-12-29 23:59:59.999' | '0716-10-19 23:58:41.000'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        TExcelDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.SetLocaleSettings(IsoLocale());
        writer.ExcelProperties().SheetName = u"Data";
        writer.ExcelProperties().ExcelFormats().DateTimeFormat = c.Format;
        writer.ExcelProperties().CaptionProp().WriteCaptions = false;
        // The three cases share one data set, so it goes back to its first record before each
        // export.
        ds->First();
        writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), *ds, dir.file("old.xls"));
        const auto r = testsupport::RunPython(R"PY(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(" | ".join(repr(sh.cell(r, 0).value) for r in range(sh.nrows)))
)PY",
                                              {dir.file("old.xls")});
        EXPECT_EQ(r.out, std::string(c.Want) + "\n") << r.err;
    }
}

// Every decimal(p, s) the server holds at the edges of its type (both
// extremes and the smallest step), one column each, and money where a
// double's digits run out, in workbooks of at most 250 columns: xlrd reads
// each cell as the value itself, or as the nearest double where the value
// has more digits than a double keeps (money was its units rounded to a
// double and then divided: 977603529075.3831 read as 977603529075.3832),
// and the notes count exactly those.
TEST(ExcelWriter, EveryPrecisionAndScaleAndMoneyKeepsItsValueOrIsTheNearestDouble)
{
    TempDir dir;
    std::vector<TColumnInfo> columns;
    std::vector<std::vector<TDbValue>> rows(3);
    std::vector<std::string> files;
    std::string json = "[";
    int noted = 0;
    // Writes the columns gathered so far as a workbook of its own, adds up the values its note
    // reports and empties the lists for the next one. The three rows themselves stay and just lose
    // their cells, since the loops below go on filling rows[0] to rows[2].
    const auto flush = [&] {
        auto ds = writertest::MakeDataSet(columns, rows);
        TExcelDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.SetLocaleSettings(IsoLocale());
        writer.ExcelProperties().SheetName = u"Data";
        writer.ExcelProperties().CaptionProp().WriteCaptions = false;
        files.push_back(dir.file("every" + std::to_string(files.size()) + ".xls"));
        writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), *ds, files.back());
        // The count is the number before the first blank of the note: "4 value(s) with more digits
        // ..." gives 4. Other notes are passed over.
        for (const std::string& note : writer.Notes())
            if (note.find("more digits than a spreadsheet number holds") != std::string::npos)
                noted += std::stoi(note.substr(0, note.find(' ')));
        columns.clear();
        for (auto& row : rows) row.clear();
    };
    // The texts go into json in the order the script reads the cells back: file by file, column by
    // column, three rows down.
    for (const testsupport::DecimalEdges& d : testsupport::EveryDecimalAtItsEdges()) {
        columns.push_back({d.Name(), ftFMTBcd, d.Scale, d.Precision});
        for (int r = 0; r < 3; ++r) {
            rows[r].push_back(TDbValue::FromBcd(TDbValue::FromString(d.Values[r]).AsBcd()));
            json += std::string(json.size() > 1 ? ", " : "") + "\"" + d.Values[r] + "\"";
        }
        // 250 stays below the 256 columns of a sheet. The money columns added after this loop are
        // not counted against it, so they and the decimals still waiting have to fit in one sheet
        // together.
        if (columns.size() == 250) flush();
    }
    const std::vector<std::string> money = testsupport::MoneyPastADoublesDigits();
    // Three values make a column, so the list has to be a multiple of three long; money[i + r]
    // would otherwise run past its end.
    for (size_t i = 0; i < money.size(); i += 3) {
        columns.push_back({"money" + std::to_string(i / 3), ftCurrency});
        for (int r = 0; r < 3; ++r) {
            int64_t units = 0;
            ASSERT_TRUE(TryStrToCurrency(money[i + r], units)) << money[i + r];
            rows[r].push_back(TDbValue::FromCurrency(units));
            json += ", \"" + money[i + r] + "\"";
        }
    }
    flush();
    json += "]";
    // The expected values arrive on standard input as JSON, the workbooks as arguments. A cell
    // that is not equal to the decimal text must be the double nearest to it, and the script
    // prints how many of these there were.
    const auto r = testsupport::RunPython(R"PY(
import sys, json, decimal, xlrd
want = json.load(sys.stdin)
got = []
for path in sys.argv[1:]:
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    for c in range(sh.ncols):
        for r in range(3):
            got.append(sh.cell(r, c).value)
assert len(got) == len(want), (len(got), len(want))
inexact = 0
for g, w in zip(got, want):
    if decimal.Decimal(repr(g)) == decimal.Decimal(w):
        continue
    if not isinstance(g, float) or g != float(decimal.Decimal(w)):
        sys.exit("%r read as %r" % (w, g))
    inexact += 1
print(inexact)
)PY",
                                          files, json);
    // The count of inexact cells must equal the sum of the notes, so a value reported without need
    // fails as much as one left out.
    EXPECT_EQ(r.out, std::to_string(noted) + "\n") << r.err;
}

// Comparing bytes and not cells makes the order in which fonts, formats and texts enter the file's
// tables count as well: a font or format added at another moment may give the same cells and yet
// another file.
TEST(ExcelWriter, TheFileEqualsTheOneTheSettersOnEveryCellGive)
{
    TempDir dir;
    auto ds = writertest::MakeDataSet(
        {{"id", ftInteger}, {"price", ftFloat}, {"day", ftDate}, {"name", ftString, 20}, {"note", ftMemo}},
        {{TDbValue::FromInteger(1), TDbValue::FromFloat(2.5), TDbValue::FromDateTime(45000), TDbValue::FromString("a"),
          TDbValue()},
         {TDbValue::FromInteger(2), TDbValue(), TDbValue::FromDateTime(45001), TDbValue::FromString("b"),
          TDbValue::FromString("memo")}});
    TExcelDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.SetLocaleSettings(IsoLocale());
    TExcelWriterProperties& props = writer.ExcelProperties();
    props.SheetName = u"Data";
    props.CaptionProp().WriteCaptions = true;
    props.Font().FontName = "Arial";
    props.Font().FontSize = 9;
    props.Font().FontStyle = TFontStyles{fsBold, fsStrikeOut};
    props.CaptionFont().FontStyle = TFontStyles{fsItalic};
    props.ExcelFormats().IntegerFormat = "0";
    props.ExcelFormats().FloatFormat = "0.000";
    props.ExcelFormats().DateFormat = "d-mmm-yy";
    writertest::ExportToFile(writer, props.FileProp(), *ds, dir.file("writer.xls"));

    TXLSFile file;
    TSheet& sheet = file.Workbook().Sheets().GetItem(0);
    sheet.SetName("Data");
    auto font = [](TCustomXLSItem& item, const TExcelFont& f) {
        item.SetFontName(Utf8ToUtf16(f.FontName));
        item.SetFontSize(int16_t(f.FontSize));
        item.SetFontBold(f.FontStyle.Contains(fsBold));
        item.SetFontItalic(f.FontStyle.Contains(fsItalic));
        item.SetFontStrikeOut(f.FontStyle.Contains(fsStrikeOut));
    };
    ds->First();
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TCell& cell = sheet.Cells().GetItem(0, i);
        cell.SetValue(TCellValue::Wide(ds->Fields(i).DisplayName()));
        cell.SetHAlign(XLSHorizontalAlignment(ds->Fields(i).Alignment()));
        font(cell, props.CaptionFont());
        sheet.Columns().GetItem(uint16_t(i)).SetWidth(ds->Fields(i).DisplayWidth());
    }
    // One index for each field: 1 is the built-in "0", and 0, General, goes to the name and the
    // note. The initialisers run from left to right, so "0.000" is added before "d-mmm-yy".
    const int formats[] = {1, file.Workbook().Formats().Add("0.000"), file.Workbook().Formats().Add("d-mmm-yy"), 0, 0};
    // For the data the alignment is set on the column alone, after the caption cells and before
    // the first data cell.
    for (int i = 0; i < ds->FieldCount(); ++i) {
        sheet.Columns().GetItem(uint16_t(i)).SetHAlign(XLSHorizontalAlignment(ds->Fields(i).Alignment()));
        sheet.Columns().GetItem(uint16_t(i)).SetWidth(ds->Fields(i).DisplayWidth());
    }
    for (uint16_t row = 1; !ds->Eof(); ds->Next(), ++row) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TField& field = ds->Fields(i);
            TCell& cell = sheet.Cells().GetItem(row, i);
            // Font and format come before the null check, so a null leaves a blank cell that still
            // has both.
            font(cell, props.Font());
            cell.SetFormatIndex(formats[i]);
            if (field.IsNull()) continue;
            switch (field.DataType()) {
            case ftInteger: cell.SetValue(TCellValue::Int64(field.AsLargeInt())); break;
            case ftFloat: cell.SetValue(TCellValue::Double(field.AsFloat())); break;
            case ftDate: cell.SetValue(TCellValue::Date(field.AsDateTime())); break;
            default: cell.SetValue(TCellValue::String(field.AsString())); break;
            }
        }
    }
    file.SaveAs(dir.file("setters.xls"));
    EXPECT_EQ(testsupport::ReadFile(dir.file("writer.xls")), testsupport::ReadFile(dir.file("setters.xls")));
}

}  // namespace

namespace {

TEST(ExcelSettings, DefaultsFormatTableAndRegistration)
{
    TExcelWriterProperties props;
    EXPECT_EQ(props.Font().FontName, "MS Sans Serif");
    EXPECT_EQ(props.CaptionFont().FontSize, 10);
    EXPECT_TRUE(props.Font().FontStyle.Empty());
    EXPECT_EQ(props.ExcelFormats().DateFormat, "");
    EXPECT_FALSE(props.CaptionProp().WriteCaptions);
    EXPECT_TRUE(props.SheetName.empty());
    EXPECT_FALSE(props.ReplaceSheet);
    EXPECT_TRUE(props.FileProp().CanAppendToExistingFile());

    struct TCase {
        bool (*predicate)(uint8_t);
        std::vector<int> yes;
    };
    // Indexes into the built-in format table that each predicate accepts. The lists may overlap,
    // as 1 to 3 do for integers and floats, and have to be ascending because they are compared
    // with the result of a sweep from 0 to 35.
    const TCase cases[] = {
        {IsExcelIntegerFormatIndex, {1, 2, 3}},
        {IsExcelFloatFormatIndex, {1, 2, 3, 10, 34}},
        {IsExcelDateFormatIndex, {13, 14, 15, 16, 21}},
        {IsExcelDateTimeFormatIndex, {13, 14, 15, 16, 21}},
        {IsExcelTimeFormatIndex, {17, 18, 19, 20, 31, 32, 33}},
        {IsExcelCurrencyFormatIndex, {4, 5, 6, 7, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
    };
    for (const TCase& c : cases) {
        std::vector<int> got;
        for (int i = 0; i < 36; ++i)
            if (c.predicate(uint8_t(i))) got.push_back(i);
        EXPECT_EQ(got, c.yes);
    }
    EXPECT_EQ(GetDefaultExcelCurrencyFormat(), ExcelNumberFormats[24]);
    EXPECT_EQ(GetDefaultExcelIntegerFormat(), "0");
    EXPECT_EQ(GetDefaultExcelTimeFormat(), "General");

    props.SheetName = u"Orders";
    props.ReplaceSheet = true;
    props.Font().FontSize = 14;
    TExcelWriterProperties copy;
    copy.Assign(props);
    EXPECT_EQ(copy.SheetName, u"Orders");
    EXPECT_TRUE(copy.ReplaceSheet);
    EXPECT_EQ(copy.Font().FontSize, 14);

    // The factory functions below know the Excel classes through this call, so it comes before
    // them. The created objects live to the end of their statement, long enough for the cast.
    RegisterExcelDataWriters();
    EXPECT_TRUE(dynamic_cast<TExcelDataWriter*>(CreateDataWriter(TExportTypeCode::XLS).get()));
    EXPECT_TRUE(dynamic_cast<TExcelWriterProperties*>(CreateDataWriterProperties(TExportTypeCode::XLS).get()));
}

// A format text chosen twice is one entry; a built-in text is the built-in
// entry; a text that differs from every built-in one becomes a user format.
TEST(ExcelSettings, NumberFormatsAreFoundOrAddedOnce)
{
    TempDir dir;
    TExcelDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.ExcelProperties().SheetName = u"Data";
    auto ds = writertest::Numbers(0);
    writer.ExcelProperties().FileProp().FileName = dir.file("f.xls");
    // The export is begun by hand because formats are added to the workbook of an export in
    // progress, the one XLSFile() returns.
    writer.BeginExport(*ds);
    EXPECT_EQ(writer.FindOrAddFormat(""), 0);
    EXPECT_EQ(writer.FindOrAddFormat("0"), 1);
    // The built-in entries are 0 to 35, so the first text not among them becomes 36, and asking
    // again finds it there. Its place in the table is not its number in the file: that is 164,
    // where BIFF's user formats begin.
    EXPECT_EQ(writer.FindOrAddFormat("m/d/yy"), 36);
    EXPECT_EQ(writer.FindOrAddFormat("m/d/yy"), 36);
    EXPECT_EQ(writer.XLSFile()->Workbook().Formats().GetItem(36).Id, 164);
    writer.EndExport();
}

}  // namespace

namespace {

// The whole road: a project of type 3 run by the export engine, each object
// with its own destination name, which becomes a sheet name Excel opens.
class ExcelExportEngine : public writertest::SampleDatabaseSuite {};

TEST_F(ExcelExportEngine, EachObjectBecomesAWorkbookWithItsSheetName)
{
    // The project and the engine create the options and the writers by type code, so the
    // registration comes before both.
    RegisterAllWriters();
    testsupport::TSqliteCoreDatabase database;
    database.SetName(db_->path);
    ASSERT_TRUE(database.Connect());
    TempDir out;
    TProjectInfo project;
    project.SetExportTypeCode(TExportTypeCode::XLS);
    // Makes the options that belong to the type code set just before; the cast to a reference
    // below would throw if they were of another class.
    project.RecreateExportOptions();
    auto& excel = dynamic_cast<TExcelWriterProperties&>(*project.ExportOptions());
    excel.CaptionProp().WriteCaptions = true;
    project.ExportDir = out.path().string();
    project.DatabaseConnection().SetConnectionKind(3);
    project.PerformanceOptions().ForwardCursor = true;
    // The destination names cover one that stays as it is, one too long for a sheet and one with
    // brackets.
    const std::pair<const char*, std::string> objects[] = {
        {"customers", "customers"},
        {"orders", "orders of the year 2024 by customer and day"},
        {"order_lines", "lines[2024]"},
    };
    for (const auto& [table, dest] : objects) {
        TExportedObjectInfo& object = *project.ExportTables().Add();
        object.ObjType = eotTable;
        object.TableName = table;
        object.FileName = std::string(table) + ".xls";
        object.DestTableName = dest;
        object.OrderSql = "1";
    }
    // sink and database are declared before the engine, which holds pointers to both, so they
    // outlive it.
    writertest::TMessageRecorder sink;
    TExportEngine engine;
    engine.Database = &database;
    engine.WindowHandle = &sink;
    engine.Start(project);
    engine.WaitFor();
    EXPECT_EQ(engine.CompletedCount(), 3);

    const char* const script = R"PY(
import sys, xlrd
for path in sys.argv[1:]:
    book = xlrd.open_workbook(path)
    sh = book.sheet_by_index(0)
    print(book.sheet_names(), sh.nrows)
)PY";
    const std::string got = testsupport::RunPython(script, {out.file("customers.xls"), out.file("orders.xls"),
                                                            out.file("order_lines.xls")})
                                .out;
    const std::string longName = Utf16ToUtf8(ExcelSheetName(objects[1].second));
    // Five rows are the caption and four records.
    EXPECT_EQ(got, "['customers'] 5\n['" + longName + "'] 5\n['lines_2024_'] 5\n");
    EXPECT_EQ(longName.size(), 31u);
}

}  // namespace

namespace {

// Objects of one run that name the same workbook add their sheets to it,
// also when existing files are to be replaced (after the first object the
// file is the run's own); the rewritten file keeps its permission bits.
TEST(ExcelWriter, ObjectsOfOneRunAddTheirSheetsToTheWorkbookTheRunWrote)
{
    TempDir dir;
    const std::string path = dir.file("run.xls");
    auto ds = writertest::Numbers(3);
    // Done without the run's list of files, so to the run below this workbook is one that was
    // there before.
    ASSERT_EQ(ExportMem(*ds, path, true, 0, u"Earlier"), "");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // Shared by the three writers, and it has to outlive them: it is how a later writer knows that
    // the run itself has written path.
    TRunOutputFiles files;
    const char16_t* const sheets[] = {u"First", u"Second", u"Third"};
    for (int i = 0; i < 3; ++i) {
        TExcelDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.SetRunOutputFiles(&files, i + 1, Utf16ToUtf8(sheets[i]));
        writer.ExcelProperties().SheetName = sheets[i];
        // 1, 2 and 3 records without captions, so the row counts tell the sheets apart; "Earlier"
        // has 3 records and a caption, 4 rows.
        auto rows = writertest::Numbers(i + 1);
        // The first object runs with false and adds to the existing workbook. The later ones run
        // with true, which would replace a file that was there before; since the run wrote this
        // one, they add to it.
        writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), *rows, path, i > 0);
    }
    const char* const script = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
print(book.sheet_names(), [book.sheet_by_index(i).nrows for i in range(book.nsheets)])
)PY";
    EXPECT_EQ(testsupport::RunPython(script, {path}).out, "['Earlier', 'First', 'Second', 'Third'] [4, 1, 2, 3]\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
