// Adding a sheet to workbooks LibreOffice made from the committed .fods
// fixtures, checked by python3-xlrd, by the records themselves and by
// LibreOffice: everything the workbook held comes back as it was (record by
// record, value by value, hidden sheets, rows and columns, notes, shapes,
// colours, names); the new sheet is last and holds sqlite3's rows in cell
// formats. Workbooks the library cannot carry over, and a save that fails,
// leave the file byte for byte and nothing beside it.

#include "xls/ExcelDataWriter.h"
#include "xls/XLSFile.h"
#include "xls/XLSWorkbook.h"
#include "xls/CFile.h"
#include "xls/XLSWriter.h"

#include "engine/WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/Format.h"
#include "platform/sys/Utf8.h"
#include "support/LibreOffice.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace {

using namespace xls;
using testsupport::TempDir;

const std::string kFixtures = std::string(TW_SOURCE_DIR) + "/tests/fixtures/xls/";

TFormatSettings IsoLocale()
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.ShortDateFormat = "yyyy-mm-dd";
    fs.LongTimeFormat = "hh:nn:ss";
    return fs;
}

// xlrd's reading of every sheet: per sheet its name, cells as [type,
// value], merged cells and column widths, and the workbook's names.
const char* const kDumpScript = R"PY(
import io, json, sys, xlrd
log = io.StringIO()
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log, verbosity=0)
out = {"log": log.getvalue(), "sheets": {}, "order": book.sheet_names(),
       "names": sorted((n.name, n.result.text if n.result else None) for n in book.name_obj_list)}
for sh in book.sheets():
    out["sheets"][sh.name] = {
        "cells": [[[c.ctype, c.value] for c in sh.row(r)] for r in range(sh.nrows)],
        "merged": sorted(sh.merged_cells),
        "widths": sorted((k, v.width) for k, v in sh.colinfo_map.items()),
        "styles": sorted(set(book.xf_list[sh.cell_xf_index(r, c)].is_style
                             for r in range(sh.nrows) for c in range(sh.ncols)))}
print(json.dumps(out, ensure_ascii=False, sort_keys=True))
)PY";

// Compares a rewritten workbook with the original: arguments original,
// result, the sheet added (or replaced), the database and the statement.
const char* const kCompareScript = R"PY(
import io, json, sqlite3, sys, xlrd, math
orig_path, new_path, added, db, sql = sys.argv[1:6]
def read(path):
    log = io.StringIO()
    return xlrd.open_workbook(path, formatting_info=True, logfile=log, verbosity=0), log.getvalue()
old, _ = read(orig_path)
new, log = read(new_path)
bad = []
if log.strip():
    bad.append("xlrd log: " + log[:300])
kept = [n for n in old.sheet_names() if n.lower() != added.lower()]
if new.sheet_names() != kept + [added]:
    bad.append("sheets %r" % new.sheet_names())
for name in kept:
    a, b = old.sheet_by_name(name), new.sheet_by_name(name)
    for r in range(max(a.nrows, b.nrows)):
        ra = [(c.ctype, c.value) for c in a.row(r)] if r < a.nrows else []
        rb = [(c.ctype, c.value) for c in b.row(r)] if r < b.nrows else []
        if ra != rb:
            bad.append("%s row %d: %r != %r" % (name, r, ra, rb))
    if sorted(a.merged_cells) != sorted(b.merged_cells):
        bad.append("%s merged %r != %r" % (name, a.merged_cells, b.merged_cells))
    wa = {k: v.width for k, v in a.colinfo_map.items()}
    wb = {k: v.width for k, v in b.colinfo_map.items()}
    for k in wa:
        if wb.get(k) != wa[k]:
            bad.append("%s column %d width %r != %r" % (name, k, wa[k], wb.get(k)))
    ha = {k: v.height for k, v in a.rowinfo_map.items() if v.has_default_height == 0}
    hb = {k: v.height for k, v in b.rowinfo_map.items()}
    for k in ha:
        if hb.get(k) != ha[k]:
            bad.append("%s row %d height %r != %r" % (name, k, ha[k], hb.get(k)))
# A replaced sheet's print area stays with its name, as every reference does.
def print_areas(book):
    return sorted((book.sheet_names()[n.scope] if n.scope >= 0 else None, n.result.text)
                  for n in book.name_obj_list if n.name == "Print_Area")
pa_old = print_areas(old)
pa_new = print_areas(new)
if pa_old != pa_new:
    bad.append("print areas %r != %r" % (pa_old, pa_new))
sh = new.sheet_by_name(added)
con = sqlite3.connect(db)
cur = con.execute(sql)
names = [d[0] for d in cur.description]
rows = cur.fetchall()
if [c.value for c in sh.row(0)] != names:
    bad.append("captions %r" % [c.value for c in sh.row(0)])
if sh.nrows != len(rows) + 1:
    bad.append("rows %d for %d" % (sh.nrows, len(rows)))
for r, row in enumerate(rows):
    for c, w in enumerate(row):
        cell = sh.cell(r + 1, c)
        if w is None:
            ok = cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK)
        elif isinstance(w, (int, float)):
            ok = cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_BOOLEAN) and math.isclose(float(cell.value), float(w))
        else:
            ok = cell.value == w
        if not ok:
            bad.append("new row %d col %d: %r for %r" % (r, c, cell.value, w))
for r in range(sh.nrows):
    for c in range(sh.ncols):
        if new.xf_list[sh.cell_xf_index(r, c)].is_style:
            bad.append("cell %d,%d of the new sheet uses a style format" % (r, c))
            break
print("\n".join(bad[:20]) if bad else "ok")
)PY";

// The tables of a .fods or .ods (LibreOffice's reading of a workbook): per
// table its cells' formulas, values and texts.
const char* const kFodsScript = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
NS = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
def q(ns, tag):
    return "{%s}%s" % (NS[ns], tag)
path = sys.argv[1]
out = {}
for t in ET.parse(zipfile.ZipFile(path).open("content.xml") if path.endswith(".ods") else path).getroot().iter(q("table", "table")):
    cells = []
    for r, row in enumerate(t.iter(q("table", "table-row"))):
        for c, cell in enumerate(row.iter(q("table", "table-cell"))):
            f = cell.get(q("table", "formula"))
            v = cell.get(q("office", "value")) or cell.get(q("office", "date-value")) or cell.get(q("office", "boolean-value"))
            text = "".join(p.text or "" for p in cell.iter(q("text", "p")))
            if f or v or text:
                cells.append([r, c, f, v, text])
    out[t.get(q("table", "name"))] = cells
print(json.dumps(out, ensure_ascii=False, sort_keys=True))
)PY";

class XLSAppend : public writertest::SampleConnectionSuite {
protected:
    // Exports `sql` into `path` as sheet `sheet`; "" or the failure.
    std::string Export(const std::string& path, const std::u16string& sheet, bool replaceSheet,
                       const std::string& sql = "select * from customers order by 1")
    {
        TDbQuery query(&conn_, qoForwardOnly);
        query.SetSQL(sql);
        query.Open();
        TExcelDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.SetLocaleSettings(IsoLocale());
        writer.ExcelProperties().CaptionProp().WriteCaptions = true;
        writer.ExcelProperties().SheetName = sheet;
        writer.ExcelProperties().ReplaceSheet = replaceSheet;
        try {
            writertest::ExportToFile(writer, writer.ExcelProperties().FileProp(), query, path, false);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    struct TSheetCase {
        const char* file;
        const char16_t* sheet;
        bool replace;
    };
    // Each case exports `sql` into a copy of `made` in dir/out, which the
    // scripts (arguments: original, result, sheet, database, statement)
    // must each answer "ok"; the results' paths.
    std::vector<std::string> ExportCases(const TempDir& dir, const std::string& made, const std::vector<TSheetCase>& cases,
                                         const std::string& sql, const std::vector<const char*>& scripts)
    {
        const std::string original = testsupport::ReadFile(made);
        std::filesystem::create_directories(dir.file("out"));
        std::vector<std::string> results;
        for (const TSheetCase& c : cases) {
            const std::string path = dir.file(std::string("out/") + c.file);
            testsupport::WriteFile(path, original);
            EXPECT_EQ(Export(path, c.sheet, c.replace, sql), "") << c.file;
            results.push_back(path);
            for (const char* script : scripts)
                EXPECT_EQ(testsupport::RunPython(script, {made, path, Utf16ToUtf8(c.sheet), db_->path, sql}).out, "ok\n")
                    << c.file;
        }
        return results;
    }

    // The workbooks LibreOffice makes of fixtures, in dir/made.
    static std::vector<std::string> Made(const TempDir& dir, const std::vector<std::string>& fixtures)
    {
        std::vector<std::string> fods;
        for (const std::string& f : fixtures) fods.push_back(kFixtures + f);
        return testsupport::ConvertWithLibreOffice(fods, "xls:MS Excel 97", dir.file("made"));
    }

    std::vector<std::string> Files(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(XLSAppend, SheetsAreAddedReplacedOrRefusedAndTheOldSheetsStay)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir dir;
    const auto made = Made(dir, {"workbook.fods"});
    const std::string original = testsupport::ReadFile(made[0]);
    const std::string sql = "select * from customers order by 1";
    const std::vector<std::string> results = ExportCases(
        dir, made[0],
        {{"added.xls", u"customers", false}, {"replaced.xls", u"It's a sheet", true}, {"first.xls", u"Data", true}},
        sql, {kCompareScript});

    // Refused with replace off: the error names the sheet, the bytes stay.
    const std::string refused = dir.file("out/refused.xls");
    testsupport::WriteFile(refused, original);
    EXPECT_EQ(Export(refused, u"Data", false), "Sheet 'Data' already exists!");
    EXPECT_EQ(testsupport::ReadFile(refused), original);

    // LibreOffice reads the old sheets of every result as it read the
    // original: the same formulas and the same calculated values.
    std::vector<std::string> toFods = {made[0]};
    toFods.insert(toFods.end(), results.begin(), results.end());
    const auto fods = testsupport::ConvertWithLibreOffice(toFods, "fods", dir.file("fods"));
    const char* const compare = R"PY(
import json, subprocess, sys
script, paths, replaced = sys.argv[1], sys.argv[2:-1], sys.argv[-1].split("|")
def tables(p):
    return json.loads(subprocess.run([sys.executable, "-c", script, p], capture_output=True, text=True, check=True).stdout)
base = tables(paths[0])
for path, gone in zip(paths[1:], replaced):
    got = tables(path)
    for name, cells in base.items():
        if name == gone:
            continue
        # A formula on the replaced sheet now reads the new one.
        quoted = gone.replace("'", "''")
        keep = lambda cs: [c for c in cs if quoted not in (c[2] or "")]
        if keep(got.get(name, [])) != keep(cells):
            print(path, name, [c for c in keep(cells) if c not in got.get(name, [])][:3])
formulas = sum(1 for cells in base.values() for c in cells if c[2])
print("formulas", formulas)
)PY";
    std::vector<std::string> args = {kFodsScript};
    args.insert(args.end(), fods.begin(), fods.end());
    args.push_back("customers|It's a sheet|Data");
    const std::string out = testsupport::RunPython(compare, args).out;
    EXPECT_EQ(out.rfind("formulas ", 0), 0u) << out;
    EXPECT_NE(out, "formulas 0\n");

    // A second sheet into a workbook this library rewrote reads back too.
    EXPECT_EQ(Export(results[0], u"more", false, "select * from orders order by 1"), "");
    const char* const order = "import sys, xlrd\nprint(xlrd.open_workbook(sys.argv[1]).sheet_names()[-2:])\n";
    EXPECT_EQ(testsupport::RunPython(order, {results[0]}).out, "['customers', 'more']\n");
    EXPECT_EQ(Files(dir.file("out")),
              (std::vector<std::string>{"added.xls", "first.xls", "refused.xls", "replaced.xls"}));
}

// The records of every sheet the export kept: its substream unchanged, the
// global records in their order (the new fonts, formats and cell formats
// between them), the sheet list's visibility bytes; then xlrd's reading of
// values (the unchanged sheets' string indexes still name their strings),
// hidden rows and columns, font colours and names. Arguments: original,
// result, the exported sheet's name.
const char* const kCarriedScript = R"PY(
import io, struct, sys, olefile, xlrd
orig_path, new_path, sheet = sys.argv[1:4]
# Records whose content the rewrite recomputes: sheet positions, the string
# table, sheet numbers.
RECOMPUTED = {0x0085, 0x00FC, 0x003C, 0x00FF, 0x013D, 0x0017, 0x0018, 0x003D, 0x01AE}
def substreams(path):
    data = olefile.OleFileIO(path).openstream("Workbook").read()
    at, depth, out = 0, 0, []
    while at + 4 <= len(data):
        t, l = struct.unpack_from("<HH", data, at)
        if t == 0 and depth == 0:
            break
        if t == 0x0809 and depth == 0:
            out.append([])
        depth += (t == 0x0809) - (t == 0x000A)
        out[-1].append((t, data[at + 4:at + 4 + l]))
        at += 4 + l
    return out
def bound_sheets(globals_):
    sheets = []
    for t, b in globals_:
        if t == 0x0085:
            n = b[6]
            name = b[8:8 + 2 * n].decode("utf-16-le") if b[7] & 1 else b[8:8 + n].decode("latin-1")
            sheets.append((name, b[4:]))
    return sheets
old, new = substreams(orig_path), substreams(new_path)
bad = []
ob, nb = bound_sheets(old[0]), bound_sheets(new[0])
kept = [n for n, _ in ob if n.lower() != sheet.lower()]
if [n for n, _ in nb] != kept + [sheet]:
    bad.append("sheets %r" % [n for n, _ in nb])
for i, (name, body) in enumerate(ob):
    if name not in kept:
        replaced = [b for n, b in nb if n == sheet]
        if replaced and replaced[0][0] != body[0]:
            bad.append("the replacement of %s has visibility %d for %d" % (name, replaced[0][0], body[0]))
        continue
    j = [n for n, _ in nb].index(name)
    if nb[j][1] != body:
        bad.append("sheet list entry of %s" % name)
    if new[1 + j] != old[1 + i]:
        diff = [k for k, (a, b) in enumerate(zip(old[1 + i], new[1 + j])) if a != b]
        bad.append("records of %s differ (%d for %d records, first at %r)" % (name, len(new[1 + j]), len(old[1 + i]), diff[:1]))
want = iter([r for r in new[0] if r[0] not in RECOMPUTED])
for r in old[0]:
    if r[0] in RECOMPUTED:
        continue
    if not any(r == got for got in want):
        bad.append("global record 0x%04X is lost or moved" % r[0])
        break

def read(path):
    return xlrd.open_workbook(path, formatting_info=True, logfile=io.StringIO(), verbosity=0)
a, b = read(orig_path), read(new_path)
def names(book):
    return sorted((n.name, book.sheet_names()[n.scope] if n.scope >= 0 else None,
                   n.result.text if n.result else None) for n in book.name_obj_list)
if names(a) != names(b):
    bad.append("names %r != %r" % (names(a), names(b)))
for name in kept:
    x, y = a.sheet_by_name(name), b.sheet_by_name(name)
    if x.visibility != y.visibility:
        bad.append("%s visibility %d != %d" % (name, x.visibility, y.visibility))
    for what, ma, mb in (("row", x.rowinfo_map, y.rowinfo_map), ("column", x.colinfo_map, y.colinfo_map)):
        ha = sorted(k for k, v in ma.items() if v.hidden)
        hb = sorted(k for k, v in mb.items() if v.hidden)
        if ha != hb:
            bad.append("%s hidden %ss %r != %r" % (name, what, ha, hb))
    for r in range(x.nrows):
        for c in range(x.ncols):
            ca, cb = x.cell(r, c), y.cell(r, c)
            if (ca.ctype, repr(ca.value)) != (cb.ctype, repr(cb.value)):
                bad.append("%s %d,%d: %r != %r" % (name, r, c, ca, cb))
            fa = a.font_list[a.xf_list[ca.xf_index].font_index].colour_index
            fb = b.font_list[b.xf_list[cb.xf_index].font_index].colour_index
            if fa != fb:
                bad.append("%s %d,%d font colour %d != %d" % (name, r, c, fa, fb))
print("\n".join(bad[:20]) if bad else "ok")
)PY";

// What LibreOffice shows of each table of an .ods besides its cells:
// whether the table is shown, its hidden rows and columns, its notes and its
// shapes. (Its flat .fods export leaves notes out.)
const char* const kOdsExtrasScript = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
NS = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
      "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
      "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"}
def q(ns, tag):
    return "{%s}%s" % (NS[ns], tag)
root = ET.parse(zipfile.ZipFile(sys.argv[1]).open("content.xml")).getroot()
shown = {}
for st in root.iter(q("style", "style")):
    props = st.find(q("style", "table-properties"))
    if props is not None:
        shown[st.get(q("style", "name"))] = props.get(q("table", "display"), "true") == "true"
out = {}
for t in root.iter(q("table", "table")):
    hidden = {"row": [], "column": []}
    for kind, repeat in (("row", "number-rows-repeated"), ("column", "number-columns-repeated")):
        at = 0
        for e in t.iter(q("table", "table-" + kind)):
            n = int(e.get(q("table", repeat), "1"))
            if e.get(q("table", "visibility"), "visible") != "visible":
                hidden[kind].append([at, n])
            at += n
    notes = ["".join(p.text or "" for p in note.iter(q("text", "p"))) for note in t.iter(q("office", "annotation"))]
    shapes = sum(1 for e in t.iter() if e.tag == q("draw", "custom-shape") or e.tag == q("draw", "rect"))
    out[t.get(q("table", "name"))] = {"shown": shown.get(t.get(q("table", "style-name")), True),
                                      "hidden": hidden, "notes": notes, "shapes": shapes}
print(json.dumps(out, ensure_ascii=False, sort_keys=True))
)PY";

TEST_F(XLSAppend, EverythingTheWorkbookHeldComesBack)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir dir;
    const auto made = Made(dir, {"carried.fods"});
    const std::string original = testsupport::ReadFile(made[0]);
    // A new sheet, and one replacing "Customers": Excel's names ignore case.
    const std::vector<std::string> results =
        ExportCases(dir, made[0], {{"added.xls", u"Orders", false}, {"replaced.xls", u"customers", true}},
                    "select * from customers order by 1", {kCarriedScript, kCompareScript});
    // The serial 60 (29 February 1900 in Excel's calendar), a date-time and
    // the largest double keep their bits.
    const char* const values = R"PY(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_name("Visible")
print(repr(sh.cell_value(2, 0)), repr(sh.cell_value(2, 1)), repr(sh.cell_value(3, 1)))
)PY";
    EXPECT_EQ(testsupport::RunPython(values, {results[1]}).out, "60.0 1.2604166666666667 1.7976931348623157e+308\n");

    // Names match as Excel matches them, also beyond ASCII: no second sheet.
    for (const char16_t* taken : {u"CUSTOMERS", u"äRGER"}) {
        const std::string path = dir.file("refused.xls");
        testsupport::WriteFile(path, original);
        EXPECT_EQ(Export(path, taken, false), "Sheet '" + Utf16ToUtf8(taken) + "' already exists!");
        EXPECT_EQ(testsupport::ReadFile(path), original);
    }

    // LibreOffice reads the kept sheets as it read the original.
    std::vector<std::string> toOds = {made[0]};
    toOds.insert(toOds.end(), results.begin(), results.end());
    const auto ods = testsupport::ConvertWithLibreOffice(toOds, "ods", dir.file("ods"));
    const char* const compare = R"PY(
import json, subprocess, sys
cells, extras, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
def run(script, p):
    return json.loads(subprocess.run([sys.executable, "-c", script, p], capture_output=True, text=True, check=True).stdout)
base_cells, base_extras = run(cells, paths[0]), run(extras, paths[0])
print("notes", sum(len(e["notes"]) for e in base_extras.values()), "shapes", sum(e["shapes"] for e in base_extras.values()),
      "hidden", sum(not e["shown"] for e in base_extras.values()))
for path, gone in zip(paths[1:], ("", "customers")):
    got_cells, got_extras = run(cells, path), run(extras, path)
    for name in base_cells:
        if name.lower() == gone:
            continue
        # A formula on the replaced sheet now reads the new one.
        keep = lambda cs: [c for c in cs if not gone or gone not in (c[2] or "").lower()]
        if keep(got_cells.get(name, [])) != keep(base_cells[name]):
            print(path, name, "cells")
        if got_extras.get(name) != base_extras[name]:
            print(path, name, got_extras.get(name), base_extras[name])
)PY";
    std::vector<std::string> args = {kFodsScript, kOdsExtrasScript};
    args.insert(args.end(), ods.begin(), ods.end());
    EXPECT_EQ(testsupport::RunPython(compare, args).out, "notes 1 shapes 1 hidden 1\n");
}

// Workbooks whose last sheet's EOF record has a body (a LibreOffice workbook
// given bodies of 1 and 38 bytes): the new sheet is added, then a second
// one; xlrd finds the old sheets as they were and the rows; LibreOffice
// reads every sheet, the added ones with their rows.
TEST_F(XLSAppend, AWorkbookWhoseLastSheetEndsInAnEndRecordWithABodyTakesSheets)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir dir;
    const auto made = Made(dir, {"workbook.fods"});
    std::string stream;
    {
        TCFile source(TCFile::cfOpen, made[0]);
        auto& s = static_cast<TCFileStream&>(*source.Root().FindItem("Workbook"));
        stream.resize(size_t(s.GetSize()));
        s.Read(stream.data(), stream.size());
    }
    const size_t eof = stream.rfind(std::string("\x0A\x00\x00\x00", 4));
    ASSERT_NE(eof, std::string::npos);
    std::filesystem::create_directories(dir.file("bodies"));
    std::vector<std::string> results;
    for (size_t body : {1, 38}) {
        std::string withBody = stream;
        withBody[eof + 2] = char(body);
        withBody.insert(eof + 4, std::string(body, '\x5A'));
        const std::string path = dir.file("bodies/body" + std::to_string(body) + ".xls");
        {
            TCFile target(TCFile::cfCreate, path);
            target.Root().CreateStream("Workbook").WriteBuffer(withBody.data(), withBody.size());
            target.Root().Commit();
        }
        const std::string sql = "select * from customers order by 1";
        EXPECT_EQ(Export(path, u"customers", false, sql), "") << body;
        EXPECT_EQ(testsupport::RunPython(kCompareScript, {made[0], path, "customers", db_->path, sql}).out, "ok\n") << body;
        EXPECT_EQ(Export(path, u"more", false, "select * from orders order by 1"), "") << body;
        results.push_back(path);
    }
    std::vector<std::string> toFods = {made[0]};
    toFods.insert(toFods.end(), results.begin(), results.end());
    const auto fods = testsupport::ConvertWithLibreOffice(toFods, "fods", dir.file("fods"));
    const char* const sheets = R"PY(
import json, subprocess, sys
script, paths = sys.argv[1], sys.argv[2:]
def tables(p):
    return json.loads(subprocess.run([sys.executable, "-c", script, p], capture_output=True, text=True, check=True).stdout)
base = tables(paths[0])
for path in paths[1:]:
    got = tables(path)
    kept = all(got.get(name) == cells for name, cells in base.items())
    rows = lambda name: len({c[0] for c in got.get(name, [])})
    print(kept, sorted(set(got) - set(base)), rows("customers"), rows("more"))
)PY";
    std::vector<std::string> args = {kFodsScript};
    args.insert(args.end(), fods.begin(), fods.end());
    EXPECT_EQ(testsupport::RunPython(sheets, args).out,
              "True ['customers', 'more'] 5 5\nTrue ['customers', 'more'] 5 5\n");
}

// Our reader gives xlrd's reading of every cell of the fixture.
TEST_F(XLSAppend, OurReaderReadsWhatXlrdReads)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir dir;
    const auto made = Made(dir, {"workbook.fods"});
    TXLSFile file;
    file.OpenFile(made[0]);
    // The model written as xlrd would give it: type and value per cell.
    std::string ours;
    TWorkbook& book = file.Workbook();
    for (int s = 0; s < book.Sheets().GetCount(); ++s) {
        TSheet& sheet = book.Sheets().GetItem(s);
        for (int i = 0; i < sheet.Cells().GetCount(); ++i) {
            TCell& cell = sheet.Cells().Items(i);
            const TCellValue v = cell.GetValue();
            std::string value;
            int type = 0;
            switch (v.Kind) {
            case TCellValueKind::Empty: type = cell.HasProperties() && cell.FormulaError() >= 0 ? 5 : 6; break;
            case TCellValueKind::String:
            case TCellValueKind::WideString: type = 1; value = v.Text; break;
            case TCellValueKind::Boolean: type = 4; value = std::to_string(v.Int); break;
            case TCellValueKind::Date: type = 3; value = FormatFloat("0.##########", ExcelDateSerial(v.Float), TFormatSettings::Invariant()); break;
            default: type = 2; value = FormatFloat("0.##########", v.AsDouble(), TFormatSettings::Invariant()); break;
            }
            if (type == 6) continue;  // formatted blanks: xlrd lists them too, checked by the compare below
            ours += sheet.Name() + "\t" + std::to_string(cell.Row()) + "\t" + std::to_string(cell.Col()) + "\t" +
                    std::to_string(type) + "\t" + value + "\n";
        }
    }
    testsupport::WriteFile(dir.file("ours.txt"), ours);
    const char* const script = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
theirs = set()
for sh in book.sheets():
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            v = cell.value
            if cell.ctype in (2, 3):
                v = ("%.10f" % v).rstrip("0").rstrip(".")
            elif cell.ctype == 4:
                v = str(int(v))
            elif cell.ctype == 5:
                v = ""
            theirs.add("%s\t%d\t%d\t%d\t%s" % (sh.name, r, c, cell.ctype, v))
ours = set(l for l in open(sys.argv[2], encoding="utf-8").read().split("\n") if l)
print(len(theirs), sorted(theirs - ours)[:5], sorted(ours - theirs)[:5])
)PY";
    const std::string out = testsupport::RunPython(script, {made[0], dir.file("ours.txt")}).out;
    EXPECT_NE(out.find(" [] []"), std::string::npos) << out;
    EXPECT_NE(out.rfind("0 ", 0), 0u) << out;
}

TEST_F(XLSAppend, WorkbooksThatWouldLoseSomethingAreRefusedAndLeftAsTheyWere)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir dir;
    const auto made = Made(dir, {"workbook.fods", "dates1904.fods"});
    std::filesystem::create_directories(dir.file("out"));

    // An encrypted workbook: a FILEPASS record spliced in after the first BOF.
    std::string stream;
    {
        TCFile source(TCFile::cfOpen, made[0]);
        auto& s = static_cast<TCFileStream&>(*source.Root().FindItem("Workbook"));
        stream.resize(size_t(s.GetSize()));
        s.Read(stream.data(), stream.size());
    }
    const size_t bof = 4 + size_t(uint8_t(stream[2]) | uint8_t(stream[3]) << 8);
    stream.insert(bof, std::string("\x2F\x00\x36\x00", 4) + std::string("\x01\x00\x01\x00", 4) + std::string(50, '\x11'));
    {
        TCFile target(TCFile::cfCreate, dir.file("out/encrypted.xls"));
        target.Root().CreateStream("Workbook").WriteBuffer(stream.data(), stream.size());
        target.Root().Commit();
    }
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.file("out/encrypted.xls"), "password"},
        {made[1], "1904"},
    };
    for (const auto& c : cases) {
        const std::string before = testsupport::ReadFile(c.path);
        const std::string error = Export(c.path, u"customers", true);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_EQ(testsupport::ReadFile(c.path), before) << c.path;
    }

    // A save that fails after the workbook was read: the disk is full at
    // the original's size, so the rewrite with the new sheet fails (its
    // data, or the compound file's tables written last). The failure is
    // reported and the original stays.
    const std::string path = dir.file("out/full.xls");
    const std::string original = testsupport::ReadFile(made[0]);
    const std::string rows =
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) select i, 'row ' || i from n";
    const std::string probe = dir.file("probe.xls");
    testsupport::WriteFile(probe, original);
    ASSERT_EQ(Export(probe, u"more", false, rows), "");
    const uintmax_t fullSize = std::filesystem::file_size(probe);
    ASSERT_GT(fullSize, original.size() + 4096);
    for (const char* limit : {"data", "tables"}) {
        testsupport::WriteFile(path, original);
        // At the original's size the new data does not fit; a byte short of
        // the whole, only the last sector of the tables does not.
        struct rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = std::string(limit) == "data" ? original.size() : fullSize - 1;
        setrlimit(RLIMIT_FSIZE, &small);
        const std::string error = Export(path, u"more", false, rows);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_NE(error.find("full.xls"), std::string::npos) << limit << ": " << error;
        EXPECT_EQ(testsupport::ReadFile(path), original) << limit;
        EXPECT_EQ(Files(dir.file("out")), (std::vector<std::string>{"encrypted.xls", "full.xls"})) << limit;
    }
}

// Two pictures on two sheets, a JPEG and a bitmap: LibreOffice shows both.
TEST(XLSPicturesLibreOffice, TwoPicturesOnTwoSheetsAreShown)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TempDir dir;
    // A 4 x 2 bitmap, 24 bits, in two colours.
    std::string bmp = std::string("BM") + std::string(12, '\0');
    std::string info(40, '\0');
    info[0] = 40;
    info[4] = 4;
    info[8] = 2;
    info[12] = 1;
    info[14] = 24;
    bmp += info;
    for (int i = 0; i < 2; ++i) bmp += std::string(6, '\x20') + std::string(6, '\xE0');
    bmp[10] = 54;
    testsupport::WriteFile(dir.file("dots.bmp"), bmp);
    // An 8 x 8 grey baseline JPEG: one DC and one AC code, every block empty.
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    jpeg += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    jpeg += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    for (char tableClass : {'\x00', '\x10'})
        jpeg += std::string("\xFF\xC4\x00\x14", 4) + tableClass + '\x01' + std::string(15, '\0') + '\0';
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x3F\xFF\xD9", 13);
    testsupport::WriteFile(dir.file("grey.jpg"), jpeg);
    const std::vector<std::string> jpg = {dir.file("grey.jpg")};

    TXLSFile file;
    TWorkbook& book = file.Workbook();
    book.Sheets().Add("Second");
    for (int s = 0; s < 2; ++s) {
        TSheet& sheet = book.Sheets().GetItem(s);
        sheet.Cells().GetItem(0, 0).SetValue(TCellValue::String("picture below"));
        TXLSImage& image = sheet.Images().Add();
        image.FileName = s == 0 ? jpg[0] : dir.file("dots.bmp");
        image.Row = 1;
        image.Col = 1;
    }
    file.SaveAs(dir.file("pictures.xls"));
    const auto ods = testsupport::ConvertWithLibreOffice({dir.file("pictures.xls")}, "ods", dir.file("ods"));
    const char* const script = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
content = z.read("content.xml").decode("utf-8")
print(content.count("<draw:image"), len([n for n in z.namelist() if n.startswith("Pictures/")]))
)PY";
    EXPECT_EQ(testsupport::RunPython(script, {ods[0]}).out, "2 2\n");
}

}  // namespace
