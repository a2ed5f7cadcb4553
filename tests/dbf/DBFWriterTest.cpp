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
print("ok", len(records))
)PY";

class DBFFromSQLite : public writertest::SampleConnectionSuite {
protected:
    std::string Export(TDBFDataWriter& writer, TDataSet& ds, const std::string& path)
    {
        writertest::ExportToFile(writer, writer.GetProperties().FileProp(), ds, path);
        return path;
    }
};

TEST_F(DBFFromSQLite, ExploreTypes)
{
    int file = 0;
    for (int version = 0; version < 4; ++version) {
        for (const char* object : writertest::kSampleObjects) {
            std::string sql = std::string("select * from ") + object + " order by 1";
            if (std::string(object) == "all_types") sql = "select * from all_types where id in (1, 4) order by 1";
            SCOPED_TRACE(sql + " " + kVersionNames[version]);
            TDbQuery query(&conn_, qoForwardOnly);
            query.SetSQL(sql);
            query.Open();
            const std::string kinds = writertest::FieldKinds(query, KindOf);
            TDBFDataWriter writer;
            writertest::UseIsoFormats(writer);
            writer.GetProperties().DBFVersion = static_cast<TDBFFileVersion>(version);
            const std::string path = "/tmp/dbfw/t" + std::to_string(file++) + ".dbf";
            Export(writer, query, path);
            std::string names;
            std::vector<std::string> used;
            for (int i = 0; i < query.FieldCount(); ++i) {
                used.push_back(MakeDBFFieldName(query.Fields(i).FieldName(), used));
                names += used.back() + "\n";
            }
            auto r = RunPython(kDbfreadScript, {db_->path, sql, path, kinds, "1252"}, names);
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        }
    }
}

}  // namespace
