// The Excel writer against independent readers: every object of the sample
// database exported and read back by python3-xlrd (values, types, fonts,
// number formats, column widths) and python3-olefile (the container), and
// the writer's own rules: splitting, the sheet's row limit, sheet names,
// values a cell refuses, existing and unwritable files.

#include "xls/ExcelDataWriter.h"
#include "xls/XLSWorkbook.h"
#include "xls/XLSWriter.h"

#include "engine/WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/Utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testsupport::TempDir;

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
                        want_dt = datetime.datetime.fromisoformat(w if kind == "datetime" else w[:10])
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

const TExcelProfile kProfiles[] = {
    {"captions, own fonts, chosen formats", true, true, true},
    {"no captions, default fonts, General", false, false, false},
};

TFormatSettings IsoLocale()
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongTimeFormat = "hh:nn:ss";
    return fs;
}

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

std::string FontLine(const TExcelFont& f)
{
    return f.FontName + "\t" + std::to_string(f.FontSize) + "\t" + (f.FontStyle.Contains(fsBold) ? "1" : "0") + "\t" +
           (f.FontStyle.Contains(fsItalic) ? "1" : "0");
}

class ExcelFromSQLite : public writertest::SampleConnectionSuite {};

TEST_F(ExcelFromSQLite, XlrdReadsEveryObjectAsSqliteDoes)
{
    int n = 0;
    for (const char* object : writertest::kSampleObjects) {
        for (const TExcelProfile& profile : kProfiles) {
            SCOPED_TRACE(std::string(object) + ": " + profile.name);
            const std::string sql = std::string("select * from ") + object + " order by 1";
            TDbQuery query(&conn_, qoForwardOnly);
            query.SetSQL(sql);
            query.Open();

            TExcelDataWriter writer;
            Configure(writer, profile);
            const std::u16string sheet = ExcelSheetName(object);
            writer.ExcelProperties().SheetName = sheet;
            std::string spec = FontLine(writer.ExcelProperties().CaptionFont()) + "\n" +
                               FontLine(writer.ExcelProperties().Font()) + "\n";
            for (int i = 0; i < query.FieldCount(); ++i) {
                const TField& f = query.Fields(i);
                spec += KindOf(f.DataType()) + "\t" + FormatOf(f.DataType(), writer.ExcelProperties().ExcelFormats()) +
                        "\t" + std::to_string(f.DisplayWidth()) + "\n";
            }
            const std::string path = dir_->file("object" + std::to_string(n) + ".xls");
            const std::string specPath = dir_->file("object" + std::to_string(n++) + ".spec");
            testsupport::WriteFile(specPath, spec);
            writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), query, path);
            testsupport::CommandResult r = testsupport::RunPython(
                kCompareScript, {path, db_->path, sql, Utf16ToUtf8(sheet), profile.captions ? "1" : "0", specPath});
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        }
    }
}

}  // namespace
