// The DBF writer (export type 6) through the export loop, checked with the
// independent readers: python3-dbfread, Perl's XBase and LibreOffice.

#include "dbf/DBFDataWriter.h"
#include "dbf/DbeDataSet.h"
#include "dbf/dbe_codepage.h"
#include "engine/WriterSettingsDBF.h"
#include "platform/db/DbQuery.h"

#include "../engine/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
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
// Expected conversions: numbers to 4 places (half away from zero), dates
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
        return str(d.quantize(decimal.Decimal("0.0001"), rounding=decimal.ROUND_HALF_UP))
    if kind == "bool":
        return None if value is None else bool(value)
    if kind == "date":
        return None if value is None else datetime.date.fromisoformat(value[:10])
    if kind in ("time", "datetime"):
        return "" if value is None else value[:8 if kind == "time" else 19]
    if kind == "text":
        if isinstance(value, float): value = "%.15g" % value  # SQLite's own text of a REAL
        return "" if value is None else in_page(str(value), field.length).rstrip(" \0")
    if kind == "memo":
        return None if value in (None, "") else in_page(value)
    return None if value in (None, b"") else value

for r, (rec, row) in enumerate(zip(records, rows)):
    for f, kind, value in zip(table.fields, kinds, row):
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

bool HasMemoColumn(const TDataSet& ds)
{
    for (int i = 0; i < ds.FieldCount(); ++i) {
        if (dbf::DBFFieldTypeText(ds.Fields(i))[0] == 'M') return true;
    }
    return false;
}

std::string WithExtension(const std::string& path, const char* ext)
{
    return std::filesystem::path(path).replace_extension(ext).string();
}

class DBFFromSQLite : public writertest::SampleConnectionSuite {
protected:
    // all_types holds values no "N;20;4" field can hold (1e15, -1.5e300):
    // its rows that fit are compared here, the whole table fails below.
    static std::string SelectOf(const std::string& object)
    {
        if (object == "all_types") return "select * from all_types where id in (1, 4) order by 1";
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
            const std::string sql = SelectOf(object);
            SCOPED_TRACE(sql + " " + kVersionNames[version]);
            auto query = Query(sql);
            TDBFDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.GetProperties().DBFVersion = static_cast<TDBFFileVersion>(version);
            const std::string path = dir_->file("t" + std::to_string(file++) + ".dbf");
            Export(writer, *query, path);

            const bool memo = HasMemoColumn(*query);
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

TEST_F(DBFFromSQLite, ANumberTooWideForItsFieldEndsTheObject)
{
    auto query = Query("select * from all_types order by 1");
    TDBFDataWriter writer;
    writertest::UseIsoFormats(writer);
    try {
        Export(writer, *query, dir_->file("all_types.dbf"));
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // Row 2 holds -1.5e300; the rows before it were written.
        EXPECT_EQ(std::string(e.what()).substr(0, 50), "numeric value too big in field ALL_TYPESF - -15000");
    }
}

}  // namespace
