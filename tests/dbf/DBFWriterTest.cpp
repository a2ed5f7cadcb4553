// The DBF writer (export type 6) through the export loop, checked with the
// independent readers: python3-dbfread, Perl's XBase and LibreOffice.

#include "dbf/DBFDataWriter.h"
#include "dbf/DbeDataSet.h"
#include "dbf/dbe_codepage.h"
#include "dbf/dbe_glbl.h"
#include "engine/WriterSettingsDBF.h"
#include "writers/Writers.h"
#include "platform/db/DbQuery.h"

#include "../engine/WriterTestSupport.h"
#include "support/LibreOffice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <string>
#include <vector>

namespace {

using dbf::TDBFDataWriter;
using testsupport::RunPython;

// How the comparison scripts read a column: the letter of its kind.
std::string KindOf(TFieldType t)
{
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftBoolean: return "bool";
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return "num";
    case ftDate: return "date";
    case ftTime: return "time";
    case ftDateTime: return "datetime";
    case ftString: case ftFixedChar: case ftWideString: case ftGuid: return "text";
    case ftMemo: case ftFmtMemo: case ftWideMemo: case ftOraClob: return "memo";
    default: return "blob";
    }
}

const char* const kVersionNames[] = {"fvxBase3", "fvxFoxPro", "fvxBase4", "fvxClipper"};

// Values of a table against python's sqlite3 reading of the same query:
// argv db sql dbf-path kinds code-page field-names(newline separated on stdin).
// Expected conversions: numbers to their field's places (half away from
// zero; SQLite's driver gives a decimal column no scale, so it has none), dates
// yyyymmdd, times and date-times as text, NULL as null, text in the code
// page with "?" for what it cannot hold, cut to the field's width.
const char* const kDbfreadScript = R"PY(
import sqlite3, sys, datetime, decimal, json
from dbfread import DBF, FieldParser
db, sql, path, kinds, cp = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].split(","), sys.argv[5]
names = sys.stdin.read().split("\n")[:-1]

class RawNumbers(FieldParser):
    def parseN(self, field, data):
        t = data.strip(b" ").decode("ascii")
        return t if t else None

table = DBF(path, parserclass=RawNumbers, char_decode_errors="surrogateescape")
assert table.encoding == "cp" + cp, ("encoding from the language driver", table.encoding, cp)
assert [f.name for f in table.fields] == names, ([f.name for f in table.fields], names)
cur = sqlite3.connect(db).execute(sql)
rows = cur.fetchall()
records = list(table)
assert len(records) == len(rows), (len(records), len(rows))

def in_page(text, width=None):
    t = text.encode("cp" + cp, errors="replace").decode("cp" + cp)
    return t if width is None else t[:width]

def expect(kind, value, field):
    if kind == "int":
        return None if value is None else str(int(value))
    if kind == "num":
        if value is None: return None
        d = decimal.Decimal(repr(value) if isinstance(value, float) else str(value))
        return str(d.quantize(decimal.Decimal(1).scaleb(-field.decimal_count), rounding=decimal.ROUND_HALF_UP))
    if kind == "bool":
        return None if value is None else bool(value)
    if kind == "date":
        return None if value is None else datetime.date.fromisoformat(value[:10])
    if kind in ("time", "datetime"):
        return "" if value is None else value[:8 if kind == "time" else 19]
    if kind in ("text", "memo") and isinstance(value, (int, float)):
        value = "%.15g" % value if isinstance(value, float) else str(value)  # SQLite's own text
    if kind == "text":
        return "" if value is None else in_page(value, field.length).rstrip(" \0")
    if kind == "memo":
        return None if value in (None, "") else in_page(value)
    return None if value in (None, b"") else value

for r, (rec, row) in enumerate(zip(records, rows)):
    for f, kind, value in zip(table.fields, kinds, row):
        if kind == "text" and f.type == "M":
            kind = "memo"  # wider than a dBase or FoxPro character field
        got = rec[f.name]
        want = expect(kind, value, f)
        if kind == "blob":
            if table.header.dbversion != 0xF5:
                continue  # dbfread ends a dBase memo at its first 0x1A: XBase checks those blobs
            if isinstance(got, str): got = got.encode("cp" + cp, errors="surrogateescape")
        if kind == "memo" and table.header.dbversion == 0x8B and got is not None:
            got = got.rstrip("\0")  # dbfread counts the 8-byte block header as text
        if got != want:
            sys.exit("row %d field %s: %r != %r" % (r, f.name, got, want))

# Perl's XBase: the same field list, count and values; blobs byte-equal in
# every memo kind.
import subprocess
perl = r"""
use XBase;
my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;
print join("\t", map { unpack("H*", $_) } $t->field_names), "\n";
print join("\t", $t->field_types), "\n";
print join("\t", $t->field_lengths), "\n";
print join("\t", $t->field_decimals), "\n";
print $t->last_record + 1, "\n";
for my $i (0 .. $t->last_record) {
    my ($deleted, @values) = $t->get_record($i);
    die "deleted record $i" if $deleted;
    print join("\t", map { defined $_ ? unpack("H*", $_) : "-" } @values), "\n";
}
"""
out = subprocess.run(["perl", "-e", perl, path], capture_output=True, check=True).stdout.decode().split("\n")
fields = table.fields
assert out[0].split("\t") == [n.encode().hex() for n in names], out[0]
assert out[1].split("\t") == [f.type for f in fields], out[1]
assert [int(x) for x in out[2].split("\t")] == [f.length for f in fields], out[2]
assert [int(x) for x in out[3].split("\t")] == [f.decimal_count for f in fields], out[3]
assert int(out[4]) == len(rows), out[4]
for r, row in enumerate(rows):
    values = out[5 + r].split("\t")
    for f, kind, value, raw in zip(fields, kinds, row, values):
        if kind == "text" and f.type == "M":
            kind = "memo"
        got = None if raw == "-" else bytes.fromhex(raw)
        want = expect(kind, value, f)
        if kind in ("int", "num"):
            got = None if got in (None, b"") else got.decode()
            ok = got == want if kind == "int" else (got is None) == (want is None) and (got is None or decimal.Decimal(got) == decimal.Decimal(want))
        elif kind == "bool":
            ok = (got is None and want is None) or (got is not None and want is not None and (got in (b"1", b"T")) == want)
        elif kind == "date":
            ok = (got or b"") == (b"" if want is None else want.strftime("%Y%m%d").encode())
        elif kind == "blob":
            ok = (got or None) == want
        else:
            got = None if got is None else got.decode("cp" + cp, errors="surrogateescape").rstrip(" ")
            ok = (got or None) == (want or None)
        if not ok:
            sys.exit("XBase row %d field %s: %r != %r" % (r, f.name, got, want))
print("ok", len(records))
)PY";

// The DBF field names the writer makes for the columns of ds, one a line.
std::string DBFNames(const TDataSet& ds)
{
    std::string names;
    std::vector<std::string> used;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        used.push_back(MakeDBFFieldName(ds.Fields(i).FieldName(), used));
        names += used.back() + "\n";
    }
    return names;
}

bool HasMemoColumn(const TDataSet& ds, TDBFFileVersion version)
{
    for (int i = 0; i < ds.FieldCount(); ++i) {
        if (dbf::DBFFieldTypeText(ds.Fields(i), version)[0] == 'M') return true;
    }
    return false;
}

std::string WithExtension(const std::string& path, const char* ext)
{
    return std::filesystem::path(path).replace_extension(ext).string();
}

// The raw field texts of every record of a table file, by its own header.
std::vector<std::vector<std::string>> RawRecords(const std::string& path)
{
    const std::string b = testsupport::ReadFile(path);
    auto le16 = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8); };
    const size_t headerLength = le16(8), recordLength = le16(10);
    const size_t count = static_cast<size_t>(static_cast<uint8_t>(b[4])) | static_cast<size_t>(static_cast<uint8_t>(b[5])) << 8;
    std::vector<size_t> widths;
    for (size_t at = 32; b[at] != '\x0D'; at += 32) {
        widths.push_back(b[at + 11] == 'C' ? le16(at + 16) : static_cast<uint8_t>(b[at + 16]));
    }
    std::vector<std::vector<std::string>> records;
    for (size_t r = 0; r < count; ++r) {
        size_t at = headerLength + r * recordLength + 1;
        std::vector<std::string> fields;
        for (size_t w : widths) {
            fields.push_back(b.substr(at, w));
            at += w;
        }
        records.push_back(fields);
    }
    return records;
}

class DBFFromSQLite : public writertest::SampleConnectionSuite {
protected:
    // all_types holds values no "N;20;4" field can hold (1e15, -1.5e300):
    // its rows that fit are compared here, the whole table fails below. Its
    // blob of every byte value holds 0x1A, where dBase III and Clipper memos
    // end: those versions take the table without it (and refuse it with it).
    static std::string SelectOf(const std::string& object, int version = fvxBase4)
    {
        if (object == "all_types") {
            const bool endsAtMark = version == fvxBase3 || version == fvxClipper;
            return std::string("select ") +
                   (endsAtMark ? "id, i_small, i_int, i_big, f_real, f_double, d_dec, d_num, b_bool, t_date, t_time, "
                                 "t_datetime, s_varchar, s_char, s_text"
                               : "*") +
                   " from all_types where id in (1, 4) order by 1";
        }
        return "select * from " + object + " order by 1";
    }

    std::unique_ptr<TDbQuery> Query(const std::string& sql)
    {
        auto query = std::make_unique<TDbQuery>(&conn_, qoForwardOnly);
        query->SetSQL(sql);
        query->Open();
        return query;
    }

    void Export(TDBFDataWriter& writer, TDataSet& ds, const std::string& path)
    {
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), ds, path);
    }

    void CheckWithReaders(TDataSet& ds, const std::string& sql, const std::string& path, const std::string& codePage)
    {
        auto r = RunPython(kDbfreadScript, {db_->path, sql, path, writertest::FieldKinds(ds, KindOf), codePage},
                           DBFNames(ds));
        EXPECT_EQ(r.out.substr(0, 2), "ok") << r.out << r.err;
    }
};

TEST_F(DBFFromSQLite, EveryObjectInEveryVersionReadsBackAsSQLiteHasIt)
{
    const uint8_t memoVersion[] = {0x83, 0xF5, 0x8B, 0x83};
    int file = 0;
    for (int version = 0; version < 4; ++version) {
        for (const char* object : writertest::kSampleObjects) {
            const std::string sql = SelectOf(object, version);
            SCOPED_TRACE(sql + " " + kVersionNames[version]);
            auto query = Query(sql);
            TDBFDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.GetProperties().DBFVersion = static_cast<TDBFFileVersion>(version);
            const std::string path = dir_->file("t" + std::to_string(file++) + ".dbf");
            Export(writer, *query, path);

            const bool memo = HasMemoColumn(*query, static_cast<TDBFFileVersion>(version));
            const std::string bytes = testsupport::ReadFile(path);
            ASSERT_GT(bytes.size(), 32u);
            EXPECT_EQ(static_cast<uint8_t>(bytes[0]), memo ? memoVersion[version] : 0x03);
            EXPECT_EQ(static_cast<uint8_t>(bytes[29]), 0x57);  // Windows ANSI 1252
            const std::string memoFile = WithExtension(path, version == fvxFoxPro ? ".fpt" : ".dbt");
            EXPECT_EQ(std::filesystem::exists(memoFile), memo);
            CheckWithReaders(*query, sql, path, "1252");
        }
    }
}

// With LANG naming a Cyrillic locale the writer's settings, filled from the
// locale, choose Windows-1251; the locale is built here (localedef) into a
// private folder, since the machine may have none installed.
TEST_F(DBFFromSQLite, ACyrillicLocaleWritesWindows1251)
{
    if (!testsupport::HaveProgram("localedef")) GTEST_SKIP() << "localedef missing";
    testsupport::TempDir locales;
    testsupport::Run({"localedef", "-i", "ru_RU", "-f", "UTF-8", locales.file("ru_RU.UTF-8")});
    struct Env {
        std::string name, old;
        bool had;
        Env(const char* n, const std::string& value) : name(n), had(getenv(n) != nullptr)
        {
            if (had) old = getenv(n);
            setenv(n, value.c_str(), 1);
        }
        ~Env() { had ? setenv(name.c_str(), old.c_str(), 1) : unsetenv(name.c_str()); }
    };
    Env locpath("LOCPATH", locales.path().string()), lcAll("LC_ALL", ""), lang("LANG", "ru_RU.UTF-8");
    unsetenv("LC_ALL");
    const TFormatSettings fs = TFormatSettings::FromUserLocale();
    ASSERT_EQ(fs.AnsiCodePage, 1251) << "the locale did not load";
    EXPECT_EQ(fs.OemCodePage, 866);

    for (const char* object : {"customers", "orders"}) {
        const std::string sql = SelectOf(object);
        auto query = Query(sql);
        TDBFDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.SetLocaleSettings(fs);
        const std::string path = dir_->file(std::string("ru_") + object + ".dbf");
        Export(writer, *query, path);
        EXPECT_EQ(static_cast<uint8_t>(testsupport::ReadFile(path)[29]), 0xC9);
        CheckWithReaders(*query, sql, path, "1251");
    }
}

// Wide decimals, money with four places, floats and reals, and text
// outside the code page, in a table of every version; the values as text,
// for kWideNumbersScript.
struct TWideNumberTables {
    struct TColumn {
        TColumnInfo info;
        const char* kind;  // "dec": exact digits, "float": a double, "text"
        std::vector<const char*> values;  // nullptr: null
    };
    testsupport::TempDir dir;
    std::vector<TColumn> columns;
    std::vector<std::string> tables;  // fvxBase3, fvxFoxPro, fvxBase4, fvxClipper
    std::vector<std::string> notes;   // of the dBase III export

    TWideNumberTables()
    {
        TColumnInfo money("money", ftCurrency), small("smallmoney", ftCurrency), real("r", ftFloat);
        money.TypeName = "money";
        small.TypeName = "smallmoney";
        real.TypeName = "real";
        columns = {
            {{"id", ftInteger}, "dec", {"1", "2", "3"}},
            {{"d38", ftFMTBcd, 0, 38}, "dec", {"9999999999999999999", "-9999999999999999999", nullptr}},
            {{"d38s10", ftFMTBcd, 10, 38}, "dec", {"12345678901234.5678901234", "-0.0000000001", nullptr}},
            {{"d20s10", ftFMTBcd, 10, 20}, "dec", {"9999999999.99999999", "-1234567890.1234567890", nullptr}},
            {{"rate", ftFMTBcd, 6, 9}, "dec", {"1.000070", "-999.999999", nullptr}},
            {{"n55", ftFMTBcd, 5, 5}, "dec", {"0.99999", "-0.00001", nullptr}},
            {{"d18", ftBCD, 4, 18}, "dec", {"99999999999999.9999", "-99999999999999.9999", nullptr}},
            {money, "dec", {"922337203685477.5807", "-0.0001", nullptr}},
            {small, "dec", {"214748.3647", "-214748.3648", nullptr}},
            {{"f", ftFloat}, "float", {"1.00007", "-1.5e13", nullptr}},
            {real, "float", {"-0.004999999888241291", "1234567.875", nullptr}},
            {{"t", ftWideString, 20}, "text", {"Привет, мир!", "İıŞşĞğ v😀", nullptr}},
        };
        std::vector<std::vector<TDbValue>> rows(3);
        std::vector<TColumnInfo> infos;
        for (const TColumn& c : columns) {
            infos.push_back(c.info);
            for (size_t r = 0; r < rows.size(); ++r) {
                const char* v = c.values[r];
                TDbValue value;
                if (!v) {
                } else if (std::string(c.kind) == "text") {
                    value = TDbValue::FromString(v);
                } else if (std::string(c.kind) == "float") {
                    value = TDbValue::FromFloat(std::strtod(v, nullptr));
                } else if (c.info.DataType == ftInteger) {
                    value = TDbValue::FromInteger(std::strtoll(v, nullptr, 10));
                } else if (c.info.DataType == ftCurrency) {
                    int64_t units = 0;
                    EXPECT_TRUE(TryStrToCurrency(v, units)) << v;
                    value = TDbValue::FromCurrency(units);
                } else {
                    TBcd bcd;
                    EXPECT_TRUE(TryStrToBcd(v, bcd)) << v;
                    value = TDbValue::FromBcd(bcd);
                }
                rows[r].push_back(value);
            }
        }
        for (TDBFFileVersion version : {fvxBase3, fvxFoxPro, fvxBase4, fvxClipper}) {
            auto ds = writertest::MakeDataSet(infos, rows);
            TDBFDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.GetProperties().DBFVersion = version;
            tables.push_back(dir.file(std::string("wide_") + kVersionNames[version] + ".dbf"));
            writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, tables.back());
            if (version == fvxBase3) notes = writer.Notes();
        }
    }

    // [[name, kind, [values]], ...]
    std::string Json() const
    {
        std::string json = "[";
        for (const TColumn& c : columns) {
            json += (json.size() > 1 ? ", [" : "[") + testsupport::JsonString(c.info.Name) + ", \"" + c.kind + "\", [";
            for (size_t r = 0; r < c.values.size(); ++r)
                json += (r ? ", " : "") + (c.values[r] ? testsupport::JsonString(c.values[r]) : std::string("null"));
            json += "]]";
        }
        return json + "]";
    }
};

// stdin: TWideNumberTables::Json(); argv: the tables. Numbers as each field
// holds them, rounded to its places (exact digits half away from zero, a
// double's exact value to the nearest), against dbfread's text of them and
// python3-dbf's numbers; text in the table's code page with "?" for what it
// cannot hold, decoded strictly.
const char* const kWideNumbersScript = R"PY(
import decimal, json, sys, dbf
from dbfread import DBF, FieldParser
decimal.getcontext().prec = 100
columns = json.load(sys.stdin)

class RawNumbers(FieldParser):
    def parseN(self, field, data):
        t = data.strip(b" ").decode("ascii")
        return t if t else None

def expect(kind, value, field):
    if value is None:
        return None
    if kind == "text":
        return value.encode("cp1252", errors="replace").decode("cp1252")[:field.length]
    step = decimal.Decimal(1).scaleb(-field.decimal_count)
    if kind == "dec":
        d = decimal.Decimal(value).quantize(step, rounding=decimal.ROUND_HALF_UP)
    else:
        d = decimal.Decimal(float(value)).quantize(step, rounding=decimal.ROUND_HALF_EVEN)
    return format(abs(d) if d == 0 else d, "f")

for path in sys.argv[1:]:
    table = DBF(path, parserclass=RawNumbers)
    assert table.encoding == "cp1252", (path, table.encoding)
    fields = {f.name: f for f in table.fields}
    records = list(table)
    t = dbf.Table(path)
    t.open()
    try:
        others = [[t[r][i] for i in range(len(columns))] for r in range(len(t))]
    finally:
        t.close()
    assert len(records) == len(others) == 3, (path, len(records), len(others))
    for name, kind, values in columns:
        field = fields[name.upper()[:10]]
        for r, value in enumerate(values):
            want = expect(kind, value, field)
            got = records[r][field.name]
            if kind == "text":
                got = got.rstrip(" ") or None
            if got != want:
                sys.exit("%s row %d %s: dbfread %r, want %r" % (path, r, name, got, want))
            other = others[r][[n.upper()[:10] for n, _, _ in columns].index(field.name)]
            if kind == "text":
                other = other.rstrip(" ") or None
            elif want is not None:
                want = int(want) if field.decimal_count == 0 else float(want)
            if other != want:
                sys.exit("%s row %d %s: dbf %r, want %r" % (path, r, name, other, want))
print("ok")
)PY";

TEST(DBFWideNumbers, WideDecimalsMoneyAndTextReadBackInEveryVersion)
{
    TWideNumberTables t;
    auto r = RunPython(kWideNumbersScript, t.tables, t.Json());
    EXPECT_EQ(r.out, "ok\n") << r.err;
    EXPECT_EQ(t.notes,
              (std::vector<std::string>{
                  "16 character(s) that code page 1252 cannot hold were written as \"?\": 16 in column \"t\".",
                  "4 number(s) with more decimal places than their field keeps were rounded: 2 in column \"d38s10\", 1 in "
                  "column \"d20s10\", 1 in column \"f\"."}));
}

// stdin: [[path, [values]], ...]. Each value as dbfread reads the table's
// one field, against the value rounded half away from zero to the field's
// places; prints the tables' count of rounded values.
const char* const kEveryDecimalScript = R"PY(
import decimal, json, sys
from dbfread import DBF, FieldParser
decimal.getcontext().prec = 100
class RawNumbers(FieldParser):
    def parseN(self, field, data):
        t = data.strip(b" ").decode("ascii")
        return t if t else None
rounded = 0
for path, values in json.load(sys.stdin):
    table = DBF(path, parserclass=RawNumbers)
    field = table.fields[0]
    step = decimal.Decimal(1).scaleb(-field.decimal_count)
    records = list(table)
    assert len(records) == len(values), (path, len(records))
    for r, value in enumerate(values):
        d = decimal.Decimal(value).quantize(step, rounding=decimal.ROUND_HALF_UP)
        want = format(abs(d) if d == 0 else d, "f")
        got = records[r][field.name]
        if got != want:
            sys.exit("%s row %d: dbfread %r, want %r (%s)" % (path, r, got, want, value))
        rounded += d != decimal.Decimal(value)
print(rounded)
)PY";

// Every decimal(p, s) the server holds, at the edges of its type: the
// largest value of each sign and the smallest step. A value the field holds
// reads back as itself rounded to the field's places, each rounding counted
// in the notes; one whose rounded text is wider than the field (a decimal of
// more than 14 integer digits, or the negative extreme of a wide decimal,
// whose rounding carries into one more digit) fails the export, naming the
// field.
TEST(DBFWideNumbers, EveryPrecisionAndScaleAtTheEdgesOfItsType)
{
    testsupport::TempDir dir;
    std::string json = "[";
    int noted = 0;
    for (TDBFFileVersion version : {fvxBase3, fvxBase4}) {
        for (const testsupport::DecimalEdges& d : testsupport::EveryDecimalAtItsEdges()) {
            const int p = d.Precision, s = d.Scale;
            std::vector<std::vector<TDbValue>> rows;
            for (const std::string& v : d.Values) {
                TBcd bcd;
                EXPECT_TRUE(TryStrToBcd(v, bcd)) << v;
                rows.push_back({TDbValue::FromBcd(bcd)});
            }
            auto ds = writertest::MakeDataSet({{"n", ftFMTBcd, s, p}}, rows);
            const std::string type = dbf::DBFFieldTypeText(ds->Fields(0), version);
            const int width = std::stoi(type.substr(2)), places = std::stoi(type.substr(type.rfind(';') + 1));
            // The negative extreme as the field's places round it: all nines
            // carry into one more integer digit where places are cut.
            const int whole = p > s ? p - s : 1;
            const int digits = places < s && p > s ? whole + 1 : whole;
            const int needed = 1 + digits + (places ? places + 1 : 0);
            SCOPED_TRACE(std::string(kVersionNames[version]) + " decimal(" + std::to_string(p) + "," +
                         std::to_string(s) + ") as " + type);
            TDBFDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.GetProperties().DBFVersion = version;
            const std::string path =
                dir.file("d" + std::to_string(version) + "_" + std::to_string(p) + "_" + std::to_string(s) + ".dbf");
            std::string refusal;
            try {
                writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
            } catch (const std::exception& e) {
                refusal = e.what();
            }
            if (needed > width) {
                EXPECT_NE(refusal.find("field N "), std::string::npos) << "refused with: " << refusal;
                continue;
            }
            EXPECT_EQ(refusal, "");
            for (const std::string& note : writer.Notes()) {
                const size_t end = note.find(" number(s) with more decimal places");
                if (end != std::string::npos) noted += std::stoi(note.substr(0, end));
            }
            json += std::string(json.size() > 1 ? ", " : "") + "[" + testsupport::JsonString(path) + ", [";
            for (size_t i = 0; i < d.Values.size(); ++i)
                json += (i ? ", " : "") + testsupport::JsonString(d.Values[i]);
            json += "]]";
        }
    }
    json += "]";
    auto r = RunPython(kEveryDecimalScript, {}, json);
    EXPECT_EQ(r.out, std::to_string(noted) + "\n") << r.err;
}

// LibreOffice's CSV of a table against dbfread's reading of it (checked
// against SQLite above), under LibreOffice's own presentation: the header
// row "NAME,T,len,dec", numbers as doubles of at most 15 digits, dates
// m/d/yy, Booleans TRUE/FALSE. Blobs are not shown by LibreOffice and are
// passed over.
const char* const kLibreOfficeScript = R"PY(
import csv, sys, datetime, decimal
from dbfread import DBF
for path, csv_path in zip(sys.argv[1::2], sys.argv[2::2]):
    table = DBF(path, char_decode_errors="surrogateescape")
    with open(csv_path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    heads = [h.split(",")[0] for h in rows[0]]
    assert heads == [f.name for f in table.fields], (path, heads)
    records = list(table)
    assert len(rows) - 1 == len(records), (path, len(rows), len(records))
    for r, (rec, row) in enumerate(zip(records, rows[1:])):
        row += [""] * (len(table.fields) - len(row))
        for f, got in zip(table.fields, row):
            want = rec[f.name]
            if f.type == "N":
                # LibreOffice holds a double and shows at most 15 digits.
                ok = (got == "" and want is None) or (want is not None and got != "" and
                      (abs(float(got) - float(want)) <= abs(float(want)) * 1e-15 or
                       float(got) == float("%.15g" % float(want))))
            elif f.type == "L":
                ok = got == ("TRUE" if want else "FALSE") or (want is None and got == "")
            elif f.type == "D":
                ok = (want is None and got == "") or (want is not None and got == "%02d/%02d/%02d" % (want.month, want.day, want.year % 100))
            elif f.type == "M" and (isinstance(want, bytes) or any(("\udc80" <= c <= "\udcff") or (c < " " and c not in "\t\r\n") for c in want or "")):
                ok = True  # a blob
            else:
                ok = got == (want or "").replace("\r\n", "\n").replace("\r", "\n") or got == (want or "")
            if not ok:
                sys.exit("%s row %d field %s: %r != %r" % (path, r, f.name, got, want))
print("ok")
)PY";

TEST_F(DBFFromSQLite, LibreOfficeReadsTheSameValues)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    std::vector<std::string> tables, pairs;
    const std::string out = dir_->file("lo");
    for (int version = 0; version < 4; ++version) {
        for (const char* object : writertest::kSampleObjects) {
            if (std::string(object) == "long_texts") continue;  // LibreOffice cuts cells at 64K characters
            auto query = Query(SelectOf(object, version));
            TDBFDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.GetProperties().DBFVersion = static_cast<TDBFFileVersion>(version);
            const std::string name = "lo" + std::to_string(tables.size());
            tables.push_back(dir_->file(name + ".dbf"));
            Export(writer, *query, tables.back());
            pairs.push_back(tables.back());
            pairs.push_back(out + "/" + name + ".csv");
        }
    }
    // Wide decimals, money and floats in number fields of every width and
    // scale the writer makes.
    TWideNumberTables wide;
    for (const std::string& table : wide.tables) {
        tables.push_back(table);
        pairs.push_back(table);
        pairs.push_back(out + "/" + std::filesystem::path(table).stem().string() + ".csv");
    }
    // The dBase filter with the tables' code page (LibreOffice's number 1 is
    // Windows-1252); CSV as UTF-8 with comma and double quote.
    const auto csv = testsupport::ConvertWithLibreOffice(tables, "csv:Text - txt - csv (StarCalc):44,34,76", out, "dBase:1");
    for (size_t i = 0; i < csv.size(); ++i) ASSERT_EQ(csv[i], pairs[2 * i + 1]);
    auto r = RunPython(kLibreOfficeScript, pairs);
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

// A dBase IV and a FoxPro table written from every sample object, opened
// through the data-set layer as the source of a second export, give the same
// values in every record (dbfread reading both; blobs byte for byte, but for
// the bytes the code page leaves undefined). The data set reads a number
// field as an integer or a float, so a decimal column's second field may be
// wider than its first.
TEST_F(DBFFromSQLite, ATableReadThroughTheDataSetExportsTheSameRecords)
{
    const char* const compare = R"PY(
import re, sys
from dbfread import DBF
for first, second in zip(sys.argv[1::2], sys.argv[2::2]):
    a = DBF(first, char_decode_errors="surrogateescape")
    b = DBF(second, char_decode_errors="surrogateescape")
    # A decimal column's field reads back as a number of any width: only
    # its values must agree.
    shape = lambda f: (f.name, f.type) if f.type == "N" else (f.name, f.type, f.length, f.decimal_count)
    assert [shape(f) for f in a.fields] == [shape(f) for f in b.fields], (first, a.fields, b.fields)
    ra, rb = list(a), list(b)
    assert len(ra) == len(rb), (first, len(ra), len(rb))
    for i, (x, y) in enumerate(zip(ra, rb)):
        # The data set reads a memo as text in the table's code page: a byte
        # the page leaves undefined reads as U+FFFD and is written as "?".
        x = {k: re.sub("[\udc80-\udcff]", "?", v) if isinstance(v, str) else v for k, v in x.items()}
        if x != y:
            sys.exit("%s record %d: %r != %r" % (first, i, x, y))
print("ok")
)PY";
    std::vector<std::string> pairs;
    int file = 0;
    for (TDBFFileVersion version : {fvxBase4, fvxFoxPro}) {
        for (const char* object : writertest::kSampleObjects) {
            SCOPED_TRACE(std::string(object) + " " + kVersionNames[version]);
            auto query = Query(SelectOf(object));
            TDBFDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.GetProperties().DBFVersion = version;
            const std::string first = dir_->file("rt" + std::to_string(file) + "a.dbf");
            const std::string second = dir_->file("rt" + std::to_string(file++) + "b.dbf");
            Export(writer, *query, first);

            dbf::TDravelDataSet table;
            table.TableName = first;
            table.LargeIntegerAs = dbf::TdvIntFields::asLargeInt;
            table.Open();
            EXPECT_EQ(table.RecordCount(), static_cast<int64_t>(RawRecords(first).size()));
            TDBFDataWriter again;
            writertest::UseIsoFormats(again);
            again.GetProperties().DBFVersion = version;
            Export(again, table, second);
            pairs.push_back(first);
            pairs.push_back(second);
        }
    }
    auto r = RunPython(compare, pairs);
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

TEST_F(DBFFromSQLite, ANumberTooWideForItsFieldEndsTheObject)
{
    auto query = Query("select * from all_types order by 1");
    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.GetProperties().DBFVersion = fvxBase4;  // its memos keep row 1's blob
    try {
        Export(writer, *query, dir_->file("all_types.dbf"));
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // Row 2 holds -1.5e300.
        EXPECT_EQ(std::string(e.what()).substr(0, 50), "numeric value too big in field F_REAL - -150000000");
    }
}

}  // namespace

namespace {

class DBFWriterValues : public ::testing::Test {
protected:
    // Writes one column of the given kind holding each value, one per row,
    // and gives the raw field texts.
    std::vector<std::string> Column(const TColumnInfo& column, const std::vector<TDbValue>& values,
                                    TDBFDataWriter* configured = nullptr)
    {
        std::vector<std::vector<TDbValue>> rows;
        for (const TDbValue& v : values) rows.push_back({v});
        auto ds = writertest::MakeDataSet({column}, rows);
        TDBFDataWriter own;
        TDBFDataWriter& writer = configured ? *configured : own;
        if (!configured) writertest::UseIsoFormats(writer);
        const std::string path = dir_.file("v" + std::to_string(file_++) + ".dbf");
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
        std::vector<std::string> texts;
        for (const auto& record : RawRecords(path)) texts.push_back(record[0]);
        return texts;
    }

    testsupport::TempDir dir_;
    int file_ = 0;
};

TBcd Bcd(const char* text)
{
    TBcd bcd;
    EXPECT_TRUE(TryStrToBcd(text, bcd)) << text;
    return bcd;
}

TEST_F(DBFWriterValues, NumbersAreExactToFourPlacesRoundedHalfAwayFromZero)
{
    struct Case {
        TDbValue value;
        const char* stored;
    };
    const Case cases[] = {
        {TDbValue::FromFloat(1234.5), "           1234.5000"},
        {TDbValue::FromFloat(-0.0), "              0.0000"},
        {TDbValue::FromBcd(Bcd("1.23455")), "              1.2346"},
        {TDbValue::FromBcd(Bcd("-1.23455")), "             -1.2346"},
        {TDbValue::FromBcd(Bcd("-0.00004")), "              0.0000"},
        {TDbValue::FromBcd(Bcd("0.00005")), "              0.0001"},
        {TDbValue::FromBcd(Bcd("99.99995")), "            100.0000"},
        // More digits than a double holds: the exact decimal is written.
        {TDbValue::FromBcd(Bcd("123456789012345.6789")), "123456789012345.6789"},
        {TDbValue::FromBcd(Bcd("-12345678901234.56789")), "-12345678901234.5679"},
        {TDbValue::FromCurrency(-92233720368547LL * 10000 - 5807), "-92233720368547.5807"},
        {TDbValue::FromInteger(42), "             42.0000"},
    };
    for (TFieldType type : {ftFloat, ftBCD, ftFMTBcd, ftCurrency}) {
        std::vector<TDbValue> values;
        for (const Case& c : cases) values.push_back(c.value);
        auto stored = Column({"n", type}, values);
        ASSERT_EQ(stored.size(), std::size(cases));
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i], cases[i].stored) << FieldTypeName(type) << " case " << i;
        }
    }
}

TEST_F(DBFWriterValues, ANumberWiderThanTwentyCharactersIsRefused)
{
    for (TDbValue v : {TDbValue::FromFloat(1e15), TDbValue::FromFloat(-1e14 * 9.9), TDbValue::FromBcd(Bcd("1000000000000000")),
                       TDbValue::FromCurrency(-922337203685477LL * 10000 - 5807)}) {
        try {
            Column({"amount", ftFloat}, {v});
            ADD_FAILURE() << "no error";
        } catch (const dbf::EDravelError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, 38), "numeric value too big in field AMOUNT ");
        }
    }
}

// A column whose name no DBF name can hold (a Japanese one, one of signs
// only) is FIELD1 in the table, another loses its signs: a refusal names
// the column too, as the user knows it; a name that only changed case is
// named once.
TEST_F(DBFWriterValues, ARefusalNamesTheColumnBesideItsFieldName)
{
    struct Case {
        TColumnInfo column;
        TDbValue value;
        std::string message;
    };
    const Case cases[] = {
        {{"合計", ftFloat}, TDbValue::FromFloat(1e15), "numeric value too big in field FIELD1 (column \"合計\") - "},
        {{"2nd total (€)", ftBCD}, TDbValue::FromBcd(Bcd("1000000000000000")),
         "numeric value too big in field NDTOTAL (column \"2nd total (€)\") - "},
        {{"amount", ftFloat}, TDbValue::FromFloat(1e15), "numeric value too big in field AMOUNT - "},
        {{"(%)", ftFloat}, TDbValue::FromFloat(std::numeric_limits<double>::infinity()),
         "Invalid Number value for field FIELD1 (column \"(%)\")"},
        {{"日付", ftDate}, TDbValue::FromDateTime(2958466.0), "Invalid Date value for field FIELD1 (column \"日付\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column.Name);
        try {
            Column(c.column, {c.value});
            ADD_FAILURE() << "no error";
        } catch (const dbf::EDravelError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

TEST_F(DBFWriterValues, IntegersAreExactAtTheirLimits)
{
    EXPECT_EQ(Column({"n", ftLargeint}, {TDbValue::FromInteger(INT64_MIN), TDbValue::FromInteger(INT64_MAX),
                                         TDbValue::FromInteger(9007199254740993LL)}),
              (std::vector<std::string>{" -9223372036854775808", "  9223372036854775807", "     9007199254740993"}));
    EXPECT_EQ(Column({"n", ftInteger}, {TDbValue::FromInteger(INT32_MIN)}), std::vector<std::string>{"-2147483648"});
    EXPECT_EQ(Column({"n", ftSmallint}, {TDbValue::FromInteger(-32768)}), std::vector<std::string>{"-32768"});
}

TEST_F(DBFWriterValues, NullsStayBlankAndABooleanNullIsAQuestionMark)
{
    const TDbValue null;
    EXPECT_EQ(Column({"n", ftInteger}, {null}), std::vector<std::string>{"           "});
    EXPECT_EQ(Column({"n", ftFloat}, {null}), std::vector<std::string>{std::string(20, ' ')});
    EXPECT_EQ(Column({"d", ftDate}, {null}), std::vector<std::string>{"        "});
    EXPECT_EQ(Column({"b", ftBoolean}, {null, TDbValue::FromBoolean(true), TDbValue::FromBoolean(false)}),
              (std::vector<std::string>{"?", "T", "F"}));
    EXPECT_EQ(Column({"s", ftString, 5}, {null}), std::vector<std::string>{"     "});
    EXPECT_EQ(Column({"m", ftBlob}, {null}), std::vector<std::string>{"          "});
}

TEST_F(DBFWriterValues, DatesAndTimesFollowTheWritersFormatSettings)
{
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(13, 7, 9, 0);
    EXPECT_EQ(Column({"d", ftDate}, {TDbValue::FromDateTime(when)}), std::vector<std::string>{"20240305"});

    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.TimeSeparator = ".";
    writer.SetLocaleSettings(fs);
    EXPECT_EQ(Column({"t", ftTime}, {TDbValue::FromDateTime(when)}, &writer), std::vector<std::string>{"13.07.09"});
    EXPECT_EQ(Column({"t", ftDateTime}, {TDbValue::FromDateTime(when)}, &writer),
              std::vector<std::string>{"2024-03-05 13.07.09"});
}

// A decimal column keeps its places; a value with more places than its
// field keeps (a float whose text with the field's places reads back as
// another value, a real's as another single-precision value) is rounded and
// counted in the note.
TEST_F(DBFWriterValues, ADecimalColumnKeepsItsPlacesAndARoundedValueIsSaid)
{
    TColumnInfo real("r", ftFloat);
    real.TypeName = "real";
    const TDbValue null;
    auto ds = writertest::MakeDataSet(
        {{"d", ftFMTBcd, 6, 9}, {"w", ftFMTBcd, 10, 38}, {"z", ftBCD, 0, 5}, {"f", ftFloat}, real},
        {{TDbValue::FromBcd(Bcd("1.00007")), TDbValue::FromBcd(Bcd("12345678901234.5678901234")),
          TDbValue::FromBcd(Bcd("12345")), TDbValue::FromFloat(1.00007), TDbValue::FromFloat(static_cast<float>(-0.005))},
         {TDbValue::FromBcd(Bcd("-999.999999")), TDbValue::FromBcd(Bcd("-0.00001")), TDbValue::FromBcd(Bcd("-0.4")),
          TDbValue::FromFloat(0.1), TDbValue::FromFloat(static_cast<float>(1234567.9))},
         {TDbValue::FromBcd(Bcd("1.0000005")), TDbValue::FromCurrency(-12345), TDbValue::FromInteger(-99999),
          TDbValue::FromFloat(-1234.5), TDbValue::FromFloat(static_cast<float>(0.00001))},
         {TDbValue::FromFloat(47.606209), TDbValue::FromInteger(922337203685477), TDbValue::FromCurrency(5000),
          TDbValue::FromFloat(0.00001), TDbValue::FromFloat(1.00007)},
         {null, null, null, null, null}});
    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    const std::string path = dir_.file("places.dbf");
    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
    const std::string blank20(20, ' ');
    const std::vector<std::vector<std::string>> want = {
        {"   1.000070", " 12345678901234.5679", " 12345", "              1.0001", "             -0.0050"},
        {"-999.999999", "              0.0000", "     0", "              0.1000", "        1234567.8750"},
        {"   1.000001", "             -1.2345", "-99999", "          -1234.5000", "              0.0000"},
        {"  47.606209", "922337203685477.0000", "     1", "              0.0000", "              1.0001"},
        {"           ", blank20, "      ", blank20, blank20},
    };
    EXPECT_EQ(RawRecords(path), want);
    EXPECT_EQ(writer.Notes(), std::vector<std::string>{"9 number(s) with more decimal places than their field keeps were "
                                                       "rounded: 1 in column \"d\", 2 in column \"w\", 2 in column \"z\", "
                                                       "2 in column \"f\", 2 in column \"r\"."});
}

TEST_F(DBFWriterValues, TextIsWrittenInTheCodePageAndCutAtACharacter)
{
    struct Case {
        int ansi, oem;
        TDBFFileCharSet charset;
        const char* text;
        std::string stored;
        uint8_t driver;
    };
    const Case cases[] = {
        {1252, 850, fccAnsi, "Zoë 日本😀", std::string("Zo\xEB ??? ", 8), 0x57},
        {1252, 850, fccAnsi, "ÄÖÜäöüßéèê", std::string("\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xE9"), 0x57},
        {1252, 850, fccOem, "Zoë €", std::string("Zo\x89 ?   "), 0x02},
        {1251, 866, fccAnsi, "Привет, мир", std::string("\xCF\xF0\xE8\xE2\xE5\xF2, "), 0xC9},
        {1251, 866, fccOem, "Привет ë", std::string("\x8F\xE0\xA8\xA2\xA5\xE2 ?"), 0x65},
        {1250, 852, fccAnsi, "Łódź", std::string("\xA3\xF3\x64\x9F    "), 0xC8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDBFDataWriter writer;
        writertest::UseIsoFormats(writer);
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.AnsiCodePage = c.ansi;
        fs.OemCodePage = c.oem;
        writer.SetLocaleSettings(fs);
        writer.GetProperties().DBFCharset = c.charset;
        EXPECT_EQ(Column({"s", ftString, 8}, {TDbValue::FromString(c.text)}, &writer), std::vector<std::string>{c.stored});
        const std::string header = testsupport::ReadFile(dir_.file("v" + std::to_string(file_ - 1) + ".dbf"));
        EXPECT_EQ(static_cast<uint8_t>(header[29]), c.driver);
    }
}

}  // namespace

namespace {

TEST(DBFNames, FieldAndFileNamesAreDosStyleAndUnique)
{
    struct Case {
        std::vector<std::string> columns;
        std::vector<std::string> fields;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"2nd total (€)"}, {"NDTOTAL"}, {"NDTOTAL"}},
        {{"a", "123"}, {"A", "FIELD2"}, {"A", "FILE2"}},
        {{"", "", "ü"}, {"FIELD1", "FIELD2", "FIELD3"}, {"FILE1", "FILE2", "FILE3"}},
        {{"AMOUNT", "amount", "Amount"}, {"AMOUNT", "AMOUNT_1", "AMOUNT_2"}, {"AMOUNT", "AMOUNT_1", "AMOUNT_2"}},
        {{"ABCDEFGHIJ", "ABCDEFGHIJKL"}, {"ABCDEFGHIJ", "ABCDEFGH_1"}, {"ABCDEFGH", "ABCDEF_1"}},
        {{"order id", "_x", "Straße"}, {"ORDERID", "X", "STRAE"}, {"ORDERID", "X", "STRAE"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields, files;
        for (const std::string& column : c.columns) {
            fields.push_back(MakeDBFFieldName(column, fields));
            files.push_back(MakeDBFFileName(column, files));
        }
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(files, c.files);
    }
    // Eleven names that agree in their first ten characters.
    std::vector<std::string> used;
    for (int i = 0; i < 11; ++i) used.push_back(MakeDBFFieldName("LONGCOLUMNNAME", used));
    EXPECT_EQ(used[1], "LONGCOLU_1");
    EXPECT_EQ(used[10], "LONGCOL_10");
}

TEST(DBFNames, DisplayNamesOfTheSettings)
{
    const std::pair<TDBFFileVersion, const char*> versions[] = {
        {fvxBase3, "dBase III"}, {fvxFoxPro, "FoxPro"}, {fvxBase4, "dBase IV"}, {fvxClipper, "Clipper"}};
    for (auto [version, name] : versions) {
        EXPECT_EQ(DBFVersionName(version), name);
        EXPECT_EQ(DBFVersionByName(name), version);
    }
    EXPECT_EQ(DBFVersionName(static_cast<TDBFFileVersion>(9)), "dBase III+");
    EXPECT_EQ(DBFVersionByName("dBase III+"), fvxBase3);
    EXPECT_EQ(DBFVersionByName("foxpro"), fvxBase3);
    EXPECT_EQ(DBFCharsetName(fccOem), "OEM");
    EXPECT_EQ(DBFCharsetName(fccAnsi), "ANSI");
    EXPECT_EQ(DBFCharsetByName("OEM"), fccOem);
    EXPECT_EQ(DBFCharsetByName("oem"), fccAnsi);
}

TEST(DBFSettings, DefaultsCopyAndStoredOrder)
{
    TDBFWriterProperties fresh;
    EXPECT_EQ(fresh.DBFVersion, fvxBase3);
    EXPECT_EQ(fresh.DBFCharset, fccAnsi);
    ASSERT_NE(Supports<IFileWritable>(&fresh), nullptr);
    EXPECT_EQ(Supports<ICaptionWritable>(&fresh), nullptr);

    TDBFWriterProperties saved, loaded, copy;
    saved.DBFVersion = fvxClipper;
    saved.DBFCharset = fccOem;
    saved.FileProp().FileName = "/out/t.dbf";
    const std::string xml = writertest::StoreAndLoad(saved, loaded);
    EXPECT_LT(xml.find("DBFVersion"), xml.find("DBFCharset"));
    EXPECT_EQ(loaded.DBFVersion, fvxClipper);
    EXPECT_EQ(loaded.DBFCharset, fccOem);
    copy.Assign(saved);
    EXPECT_EQ(copy.DBFVersion, fvxClipper);
    EXPECT_EQ(copy.DBFCharset, fccOem);
    EXPECT_EQ(copy.FileProp().FileName, "/out/t.dbf");
}

TEST(DBFFieldMap, TypeTextOfEveryColumnKind)
{
    struct Case {
        TColumnInfo column;
        const char* text;
        const char* clipper;  // where a Clipper table differs
    };
    // dBase III, dBase IV and FoxPro hold 254 characters in a field; only
    // Clipper reads the length's high byte.
    const Case cases[] = {
        {{"s", ftString, 254}, "C;254;0", nullptr},        {{"s", ftWideString, 255}, "M;10;0", "C;255;0"},
        {{"s", ftString, 300}, "M;10;0", "C;300;0"},       {{"s", ftWideString, 65535}, "M;10;0", "C;65535;0"},
        {{"s", ftFixedChar, 65536}, "M;10;0", nullptr},    {{"i", ftSmallint}, "N;6;0", nullptr},
        {{"i", ftWord}, "N;6;0", nullptr},                 {{"i", ftAutoInc}, "N;11;0", nullptr},
        {{"i", ftLargeint}, "N;21;0", nullptr},            {{"b", ftBoolean}, "L;1;0", nullptr},
        {{"n", ftCurrency}, "N;20;4", nullptr},            {{"n", ftFMTBcd, 4, 18}, "N;20;4", nullptr},
        {{"n", ftFloat}, "N;20;4", nullptr},               {{"n", ftBCD}, "N;20;4", nullptr},
        // A decimal column: its scale where its digits fit 20 characters,
        // else its integer digits with as many places beside them, at least 4.
        {{"n", ftFMTBcd, 6, 9}, "N;11;6", nullptr},        {{"n", ftBCD, 2, 10}, "N;12;2", nullptr},
        {{"n", ftFMTBcd, 5, 5}, "N;8;5", nullptr},         {{"n", ftBCD, 0, 1}, "N;2;0", nullptr},
        {{"n", ftFMTBcd, 0, 38}, "N;20;0", nullptr},       {{"n", ftFMTBcd, 10, 20}, "N;20;8", nullptr},
        {{"n", ftFMTBcd, 10, 38}, "N;20;4", nullptr},      {{"n", ftFMTBcd, 4, 19}, "N;20;4", nullptr},
        {{"n", ftFMTBcd, 30, 38}, "N;20;10", nullptr},     {{"n", ftFMTBcd, 38, 38}, "N;20;17", nullptr},
        {{"d", ftDate}, "D;8;0", nullptr},                 {{"t", ftTime}, "C;8;0", nullptr},
        {{"t", ftDateTime}, "C;19;0", nullptr},            {{"g", ftGuid}, "C;38;0", nullptr},
        {{"m", ftMemo}, "M;10;0", nullptr},                {{"m", ftVarBytes, 16}, "M;10;0", nullptr},
        {{"m", ftTimeStamp}, "M;10;0", nullptr},           {{"m", ftWideMemo}, "M;10;0", nullptr},
        {{"m", ftUnknown}, "M;10;0", nullptr},
    };
    TMemDataSet ds;
    for (const Case& c : cases) ds.AddColumn(c.column);
    ds.Open();
    for (TDBFFileVersion version : {fvxBase3, fvxFoxPro, fvxBase4, fvxClipper}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const char* want = version == fvxClipper && cases[i].clipper ? cases[i].clipper : cases[i].text;
            EXPECT_EQ(dbf::DBFFieldTypeText(ds.Fields(static_cast<int>(i)), version), want)
                << kVersionNames[version] << " " << i;
        }
    }
}

TEST(DBFCodePages, TheLocaleLanguageChoosesThePages)
{
    // Only the locales installed here can be loaded; the fallback always can.
    EXPECT_EQ(TFormatSettings::FromLocaleName("C").AnsiCodePage, 1252);
    EXPECT_EQ(TFormatSettings::FromLocaleName("C").OemCodePage, 850);
    const std::pair<const char*, std::pair<int, int>> locales[] = {
        {"ru_RU.UTF-8", {1251, 866}}, {"pl_PL.UTF-8", {1250, 852}}, {"de_DE.UTF-8", {1252, 850}},
        {"el_GR.UTF-8", {1253, 737}}, {"tr_TR.UTF-8", {1254, 857}}, {"lt_LT.UTF-8", {1257, 775}},
        {"ja_JP.UTF-8", {932, 932}}};
    for (auto [name, pages] : locales) {
        locale_t probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        if (!probe) continue;
        freelocale(probe);
        TFormatSettings fs = TFormatSettings::FromLocaleName(name);
        EXPECT_EQ(std::make_pair(fs.AnsiCodePage, fs.OemCodePage), pages) << name;
    }
}

}  // namespace

namespace {

std::vector<std::string> FolderListing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A table and its memo are committed together: an export that is stopped or
// fails leaves the earlier pair byte for byte (or nothing) and no work file.
TEST(DBFWriterFiles, AStoppedOrFailedExportLeavesTheEarlierTableAndMemo)
{
    auto rows = [](int count, bool tooWide) {
        std::vector<std::vector<TDbValue>> r;
        for (int i = 1; i <= count; ++i) {
            r.push_back({TDbValue::FromInteger(i), TDbValue::FromString("memo " + std::to_string(i)),
                         TDbValue::FromFloat(tooWide && i == 3 ? 1e18 : i * 1.5)});
        }
        return r;
    };
    const std::vector<TColumnInfo> columns = {{"id", ftInteger}, {"note", ftMemo}, {"amount", ftFloat}};
    for (TDBFFileVersion version : {fvxBase3, fvxFoxPro, fvxBase4}) {
        for (bool earlier : {true, false}) {
            for (bool stop : {true, false}) {
                SCOPED_TRACE(std::to_string(version) + (earlier ? " earlier" : " none") + (stop ? " stop" : " fail"));
                testsupport::TempDir dir;
                const std::string path = dir.file("t.dbf");
                const std::string memo = dir.file(version == fvxFoxPro ? "t.fpt" : "t.dbt");
                TDBFDataWriter writer;
                writertest::UseIsoFormats(writer);
                writer.GetProperties().DBFVersion = version;
                std::string table, memoBytes;
                if (earlier) {
                    auto ds = writertest::MakeDataSet(columns, rows(2, false));
                    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
                    table = testsupport::ReadFile(path);
                    memoBytes = testsupport::ReadFile(memo);
                }
                const auto before = FolderListing(dir.path());
                auto ds = writertest::MakeDataSet(columns, rows(5, !stop));
                try {
                    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path, true,
                                             [&](int64_t n, bool& abort) { abort = stop && n == 3; });
                    EXPECT_TRUE(stop) << "no error";
                } catch (const dbf::EDravelError& e) {
                    EXPECT_FALSE(stop) << e.what();
                }
                EXPECT_EQ(FolderListing(dir.path()), before);
                if (earlier) {
                    EXPECT_EQ(testsupport::ReadFile(path), table);
                    EXPECT_EQ(testsupport::ReadFile(memo), memoBytes);
                }
            }
        }
    }
}

// A disk that fills up (a child process that may write only a few
// kilobytes to a file): the message names the table or its memo as the user
// knows them, with the system's text, never the work file.
TEST(DBFWriterFiles, AFullDiskNamesTheFileAndTheSystemsText)
{
    testsupport::TempDir dir;
    auto run = [&] {
        TDBFDataWriter writer;
        writertest::UseIsoFormats(writer);
        std::vector<std::vector<TDbValue>> rows;
        for (int i = 0; i < 200; ++i) rows.push_back({TDbValue::FromString(std::string(300, 'x')), TDbValue::FromString("n")});
        auto ds = writertest::MakeDataSet({{"note", ftMemo}, {"name", ftString}}, rows);
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, dir.file("t.dbf"));
    };
    EXPECT_EQ(writertest::FullDiskIsReported(run, {dir.file("t.dbf"), dir.file("t.dbt")}), "");
    EXPECT_TRUE(FolderListing(dir.path()).empty());
}

// Table and memo of a completed export carry the real base name: the memo
// is found beside the table by readers that look for it by name, and a
// table without memo columns does not leave an earlier memo beside it.
TEST(DBFWriterFiles, TheMemoIsNamedAfterTheTableAndAStaleMemoGoes)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Orders.dbf");
    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.GetProperties().DBFVersion = fvxBase4;
    auto withMemo = writertest::MakeDataSet({{"note", ftMemo}}, {{TDbValue::FromString("hello")}});
    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *withMemo, path);
    EXPECT_EQ(FolderListing(dir.path()), (std::vector<std::string>{"Orders.dbf", "Orders.dbt"}));
    const std::string memo = testsupport::ReadFile(dir.file("Orders.dbt"));
    EXPECT_EQ(memo.substr(8, 8), std::string("Orders\0\0", 8)) << "the memo header names its table";

    auto plain = writertest::MakeDataSet({{"n", ftInteger}}, {{TDbValue::FromInteger(1)}});
    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *plain, path);
    EXPECT_EQ(FolderListing(dir.path()), std::vector<std::string>{"Orders.dbf"});
}

}  // namespace

namespace {

// A text column wider than 254 characters between other columns, in every
// version: the values read back whole and the columns after it keep theirs.
struct TWideTextTables {
    testsupport::TempDir dir;
    std::vector<std::string> tables;  // fvxBase3, fvxFoxPro, fvxBase4, fvxClipper
    TWideTextTables()
    {
        const std::string wide = std::string(296, 'w') + "Zoë!";  // 300 characters
        const std::vector<std::vector<TDbValue>> rows = {
            {TDbValue::FromInteger(1), TDbValue::FromString(wide), TDbValue::FromString("after"), TDbValue::FromInteger(7)},
            {TDbValue::FromInteger(2), TDbValue::FromString(std::string(254, 'x')), TDbValue::FromString("b"),
             TDbValue::FromInteger(8)},
            {TDbValue::FromInteger(3), TDbValue(), TDbValue::FromString("c"), TDbValue::FromInteger(9)},
        };
        for (TDBFFileVersion version : {fvxBase3, fvxFoxPro, fvxBase4, fvxClipper}) {
            auto ds = writertest::MakeDataSet(
                {{"id", ftInteger}, {"wide", ftWideString, 300}, {"after", ftString, 10}, {"n", ftInteger}}, rows);
            TDBFDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.GetProperties().DBFVersion = version;
            tables.push_back(dir.file(std::string(kVersionNames[version]) + ".dbf"));
            writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, tables.back());
        }
    }
};

// argv: table paths; the rows of TWideTextTables, with the wide column a memo
// in a dBase or FoxPro table and a 300-character field in a Clipper table.
const char* const kWideTextScript = R"PY(
import sys
from dbfread import DBF
want = [(1, "w" * 296 + "Zoë!", "after", 7), (2, "x" * 254, "b", 8), (3, None, "c", 9)]
for path in sys.argv[1:]:
    table = DBF(path)
    clipper = path.endswith("fvxClipper.dbf")
    kind = [(f.type, f.length) for f in table.fields if f.name == "WIDE"][0]
    if kind != (("C", 300) if clipper else ("M", 10)):
        sys.exit("%s: WIDE is %r" % (path, kind))
    for rec, (i, wide, after, n) in zip(table, want):
        # dbfread counts a dBase IV memo's 8-byte block header as text.
        text = (rec["WIDE"] or "").rstrip() if clipper else (rec["WIDE"] or "").rstrip("\0")
        got = (rec["ID"], text or None, rec["AFTER"], rec["N"])
        if got != (i, wide, after, n):
            sys.exit("%s: %r" % (path, got))
print("ok")
)PY";

TEST(DBFWideText, ATextWiderThan254CharactersReadsBackInEveryVersion)
{
    TWideTextTables t;
    auto r = RunPython(kWideTextScript, t.tables);
    EXPECT_EQ(r.out, "ok\n") << r.err;
    // A dBase III table with such a column has a memo file.
    EXPECT_EQ(static_cast<uint8_t>(testsupport::ReadFile(t.tables[0])[0]), 0x83);
}

// LibreOffice reads a dBase or FoxPro character field's length from one byte:
// the wide column and every column after it must read as written. (A Clipper
// table keeps its 300-character field, which LibreOffice does not read.)
TEST(DBFWideText, LibreOfficeReadsTheWideColumnAndTheColumnsAfterIt)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    TWideTextTables t;
    const std::vector<std::string> tables(t.tables.begin(), t.tables.begin() + 3);
    const auto csv =
        testsupport::ConvertWithLibreOffice(tables, "csv:Text - txt - csv (StarCalc):44,34,76", t.dir.file("lo"), "dBase:1");
    ASSERT_EQ(csv.size(), 3u);
    const std::string wide = std::string(296, 'w') + "Zoë!";
    for (const std::string& file : csv) {
        SCOPED_TRACE(file);
        const std::string text = testsupport::ReadFile(file);
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_EQ(lines.size(), 4u) << text;
        EXPECT_EQ(lines[1], "1," + wide + ",after,7");
        EXPECT_EQ(lines[2], "2," + std::string(254, 'x') + ",b,8");
        EXPECT_EQ(lines[3], "3,,c,9");
    }
}

TEST(DBFRegistration, ExportTypeSixIsTheDBFWriter)
{
    RegisterAllWriters();
    auto writer = CreateDataWriter(TExportTypeCode::DBF);
    ASSERT_NE(dynamic_cast<TDBFDataWriter*>(writer.get()), nullptr);
    EXPECT_NE(dynamic_cast<TDBFWriterProperties*>(&writer->Properties()), nullptr);
    EXPECT_EQ(ExportTypeExtension(TExportTypeCode::DBF), ".dbf");
    EXPECT_EQ(static_cast<int>(TExportTypeCode::DBF), 6);
}

}  // namespace

namespace {

// Damaged tables opened as data sets fail with a message that names the file
// or the field, never with a crash or a made-up value.
TEST(DBFDataSetBadInput, DamagedTablesGiveAClearError)
{
    testsupport::TempDir dir;
    const std::string good = dir.file("good.dbf");
    {
        TDBFDataWriter writer;
        writertest::UseIsoFormats(writer);
        auto ds = writertest::MakeDataSet({{"n", ftInteger}, {"d", ftDate}},
                                          {{TDbValue::FromInteger(7), TDbValue::FromDateTime(EncodeDate(2024, 3, 5))}});
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, good);
    }
    const std::string bytes = testsupport::ReadFile(good);
    const size_t record = bytes.size() - 1 - 20;  // the one record before the end mark
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // a part of the message
    };
    const Case cases[] = {
        {"empty.dbf", "", "empty.dbf"},
        {"short.dbf", bytes.substr(0, 20), "short.dbf"},
        {"version.dbf", "\x07" + bytes.substr(1), "Table Header for"},
        {"number.dbf", bytes.substr(0, record + 1) + "       x7a" + bytes.substr(record + 11), "field N of table"},
        {"date.dbf", bytes.substr(0, record + 12) + "20241399" + bytes.substr(record + 20), "field D of table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        testsupport::WriteFile(path, c.bytes);
        dbf::TDravelDataSet table;
        table.TableName = path;
        try {
            table.Open();
            while (!table.Eof()) table.Next();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    dbf::TDravelDataSet table;
    table.TableName = good;
    table.Open();
    EXPECT_EQ(table.Fields(0).AsInteger(), 7);
    EXPECT_EQ(table.Fields(1).AsDateTime(), EncodeDate(2024, 3, 5));
}

// dBase III and Clipper memos end at the first 0x1A, so a memo value holding
// that byte would read back cut there: the object fails, naming the column,
// and the earlier table and memo stay. dBase IV and FoxPro memos carry their
// length and keep it: dbfread reads every byte back.
TEST(DBFWriterFiles, AMemoValueHoldingTheEndMarkFailsWhereTheMemoFormatWouldCutIt)
{
    std::string blob(5000, '\0');
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 7 + 3) % 251);
    blob[26] = '\x1A';
    const std::string text = std::string("before\x1A" "after");
    const std::vector<TColumnInfo> columns = {{"id", ftInteger}, {"note", ftMemo}, {"picture", ftBlob}, {"raw", ftVarBytes, 50}};
    auto row = [](int id, const std::string& note, const std::string& picture, const std::string& raw = "") {
        return std::vector<TDbValue>{TDbValue::FromInteger(id), TDbValue::FromString(note), TDbValue::FromBytes(picture),
                                     TDbValue::FromBytes(raw)};
    };
    const std::vector<std::vector<TDbValue>> plain = {row(1, "plain", "\x01\x02")};
    struct Case {
        TDBFFileVersion version;
        const char* format;  // empty: the version keeps the byte
    };
    for (const Case& c : {Case{fvxBase3, "dBase III"}, Case{fvxClipper, "Clipper"}, Case{fvxBase4, ""}, Case{fvxFoxPro, ""}}) {
        SCOPED_TRACE(kVersionNames[c.version]);
        testsupport::TempDir dir;
        const std::string path = dir.file("t.dbf");
        const std::string memo = dir.file(c.version == fvxFoxPro ? "t.fpt" : "t.dbt");
        TDBFDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.GetProperties().DBFVersion = c.version;
        auto earlier = writertest::MakeDataSet(columns, plain);
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *earlier, path);
        const std::string table = testsupport::ReadFile(path), memoBytes = testsupport::ReadFile(memo);
        if (*c.format) {
            using TRows = std::vector<std::vector<TDbValue>>;
            const std::vector<std::pair<std::string, TRows>> refused = {
                {"note", {row(1, "plain", ""), row(2, text, "")}}, {"picture", {row(1, "", blob)}},
                {"raw", {row(1, "", "", "\x80\x1A")}}};
            for (const auto& [column, rows] : refused) {
                auto ds = writertest::MakeDataSet(columns, rows);
                try {
                    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
                    ADD_FAILURE() << column << ": no error";
                } catch (const dbf::EDravelError& e) {
                    EXPECT_EQ(std::string(e.what()),
                              std::string("The value of column \"") + column + "\" holds the byte 0x1A, where a " + c.format +
                                  " memo ends, so it would read back cut there: dBase IV and FoxPro tables keep it byte for byte");
                }
                EXPECT_TRUE(testsupport::ReadFile(path) == table) << column << ": the table changed";
                EXPECT_TRUE(testsupport::ReadFile(memo) == memoBytes) << column << ": the memo changed";
                EXPECT_EQ(FolderListing(dir.path()).size(), 2u);
            }
            continue;
        }
        // Binary values are stored as they are (bytes from 0x80 too), never
        // as text in the table's code page.
        const std::vector<std::vector<std::string>> written = {{text, blob, std::string("\x00\xFF\x1A\x81", 4)},
                                                               {text + text, "\x1A", "\x9D"}};
        auto ds = writertest::MakeDataSet(columns, {row(1, written[0][0], written[0][1], written[0][2]),
                                                    row(2, written[1][0], written[1][1], written[1][2])});
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
        // The readers compare each memo with the bytes written, kept in files.
        testsupport::TempDir want;
        for (size_t r = 0; r < written.size(); ++r)
            for (size_t m = 0; m < 3; ++m)
                testsupport::WriteFile(want.file(std::string(m == 0 ? "NOTE" : m == 1 ? "PICTURE" : "RAW") + std::to_string(r)),
                                       written[r][m]);
        // Perl's XBase reads both memo kinds; dbfread reads FoxPro memos (it
        // ends a dBase IV memo at its first 0x1A and counts its block header).
        const char* const perl = R"PL(
use XBase;
my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my ($deleted, $id, @memos) = $t->get_record($i);
    for my $c (0 .. 2) {
        my $name = ("NOTE", "PICTURE", "RAW")[$c];
        open(my $f, "<:raw", "$ARGV[1]/$name$i") or die;
        local $/;
        my $want = <$f>;
        print "XBase record $i $name: ", length($memos[$c]), " bytes\n" if $memos[$c] ne $want;
    }
}
print "ok\n";
)PL";
        const auto xbase = testsupport::Run({"perl", "-e", perl, path, want.path().string()});
        EXPECT_EQ(xbase.out, "ok\n") << xbase.err;
        if (c.version != fvxFoxPro) continue;
        const auto r = testsupport::RunPython(R"PY(
import sys
from dbfread import DBF
table = DBF(sys.argv[1], char_decode_errors="surrogateescape")
for i, record in enumerate(table):
    for name in ("NOTE", "PICTURE", "RAW"):
        got = record[name]
        if isinstance(got, str): got = got.encode(table.encoding, "surrogateescape")
        if got != open("%s/%s%d" % (sys.argv[2], name, i), "rb").read():
            print("dbfread record %d %s: %d bytes" % (i, name, len(got)))
print("ok")
)PY",
                                              {path, want.path().string()});
        EXPECT_EQ(r.out, "ok\n") << r.err;
    }
}

// A sql_variant holding bytes is stored as a binary column is, byte for
// byte, never as text in the code page; one holding text or a number keeps
// the value's text.
TEST(DBFWriterFiles, AVariantHoldingBytesIsStoredAsABinaryColumnIs)
{
    const std::string bytes("\0\x81\xFF\x9D\x1A" "a", 6);
    testsupport::TempDir dir;
    const std::string path = dir.file("v.dbf");
    auto ds = writertest::MakeDataSet({{"raw", ftVarBytes, 8}, {"held", ftVariant}},
                                      {{TDbValue::FromBytes(bytes), TDbValue::FromBytes(bytes)},
                                       {TDbValue::FromBytes(""), TDbValue::FromString("Zoë €")},
                                       {TDbValue(), TDbValue::FromFloat(0.1)}});
    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.GetProperties().DBFVersion = fvxFoxPro;
    writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, path);
    const auto r = RunPython(R"PY(
import sys
from dbfread import DBF
got = [(r["RAW"], r["HELD"]) for r in DBF(sys.argv[1], char_decode_errors="surrogateescape")]
raw = lambda v: v.encode("cp1252", "surrogateescape") if isinstance(v, str) else v
got = [(raw(a), raw(b) if i == 0 else b) for i, (a, b) in enumerate(got)]
want = [(bytes.fromhex(sys.argv[2]),) * 2, (None, "Zoë €"), (None, "0.1")]
print("ok" if got == want else "%r != %r" % (got, want))
)PY",
                             {path, writertest::Hex(bytes)});
    EXPECT_EQ(r.out, "ok\n") << r.err;
    EXPECT_TRUE(writer.Notes().empty());

    // Where a memo ends at 0x1A, such a value is refused as a binary one is.
    writer.GetProperties().DBFVersion = fvxBase3;
    auto held = writertest::MakeDataSet({{"held", ftVariant}}, {{TDbValue::FromBytes(bytes)}});
    try {
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *held, dir.file("b3.dbf"));
        ADD_FAILURE() << "no error";
    } catch (const dbf::EDravelError& e) {
        EXPECT_NE(std::string(e.what()).find("\"held\" holds the byte 0x1A"), std::string::npos) << e.what();
    }
}

// A name longer than the system allows gets the message every other type
// gives, naming the table file, with or without a memo beside it, or the
// memo when only its name is too long ("x.db" has the memo "x.dbt"); the
// table and its memo are one set, so neither is left.
TEST(DBFWriterFiles, AFileNameLongerThanTheSystemAllowsIsReportedAsForEveryType)
{
    testsupport::TempDir dir;
    const std::string table = dir.file(std::string(300, 'n') + ".dbf");
    const std::string shortTable = dir.file(std::string(252, 'n') + ".db");
    const struct {
        const std::string& path;
        bool memo;
        std::string named;
    } cases[] = {
        {table, false, table},
        {table, true, table},
        {shortTable, true, shortTable + "t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.path.size()) + (c.memo ? " memo" : ""));
        TDBFDataWriter writer;
        writertest::UseIsoFormats(writer);
        auto ds = c.memo ? writertest::MakeDataSet({{"note", ftMemo}}, {{TDbValue::FromString("x")}})
                         : writertest::MakeDataSet({{"n", ftInteger}}, {{TDbValue::FromInteger(1)}});
        try {
            writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds, c.path);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + c.named + "\". File name too long");
        }
        EXPECT_TRUE(FolderListing(dir.path()).empty());
    }
}

TEST(DBFWriterFiles, AFileThatCannotBeCreatedFailsTheObject)
{
    testsupport::TempDir dir;
    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    auto ds = writertest::MakeDataSet({{"note", ftMemo}}, {{TDbValue::FromString("x")}});
    EXPECT_ANY_THROW(writertest::ExportToFile(writer, writer.GetProperties().FileProp(), *ds,
                                              dir.file("missing/folder/t.dbf")));
    EXPECT_TRUE(FolderListing(dir.path()).empty());
}

}  // namespace
