#include "support/CsvCompare.h"

namespace testsupport {

namespace {

const char* const kCompareScript = R"PY(
import csv, datetime, sqlite3, sys
csv.field_size_limit(1 << 30)
db, sql, path, delim, quote, kinds, decsep, true_text, false_text, null_text, dmy, attach_dbo = sys.argv[1:]
kinds = kinds.split(",")
con = sqlite3.connect(db)
if attach_dbo == "1":
    con.execute("ATTACH DATABASE ? AS dbo", (db,))
cur = con.execute(sql)
names = [d[0] for d in cur.description]
expected_rows = cur.fetchall()
with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
    rows = list(csv.reader(f, delimiter=delim, quotechar=quote, strict=True))
bad = []
def same15(a, b):
    return "%.14e" % float(a) == "%.14e" % float(b)
def date_text(d):
    if dmy == "1":
        return "%02d.%02d.%04d" % (d.day, d.month, d.year)
    return "%04d-%02d-%02d" % (d.year, d.month, d.day)
def expect(kind, v, text):
    if v is None:
        return text == ("" if kind == "memo" else null_text)
    if kind == "int":
        return text == str(v)
    if kind in ("float", "dec"):
        # No thousand separators: with a decimal comma no "." may appear.
        return same15(text.replace(decsep, "."), v) and (decsep == "." or "." not in text)
    if kind == "bool":
        return text == (true_text if v else false_text)
    if kind == "date":
        return text == date_text(datetime.date.fromisoformat(v))
    if kind == "time":
        return text == v
    if kind == "datetime":
        d = datetime.datetime.fromisoformat(v)
        return text == date_text(d) + " %02d:%02d:%02d.%03d" % (d.hour, d.minute, d.second, d.microsecond // 1000)
    if kind == "blob":
        return text.encode("utf-8", "surrogateescape") == bytes(v)
    if isinstance(v, (int, float)):
        return same15(text, v)
    return text == v
header = rows[0]
if len(header) != len(names) or any(not (h == n or h.endswith("." + n)) for h, n in zip(header, names)):
    bad.append("header %r vs %r" % (header, names))
if len(rows) - 1 != len(expected_rows):
    bad.append("%d rows, expected %d" % (len(rows) - 1, len(expected_rows)))
for r, (got, want) in enumerate(zip(rows[1:], expected_rows)):
    if len(got) != len(want):
        bad.append("row %d has %d values, expected %d" % (r, len(got), len(want)))
        continue
    for c, (text, v) in enumerate(zip(got, want)):
        if not expect(kinds[c], v, text):
            bad.append("row %d %s (%s): %r vs %r" % (r, names[c], kinds[c], text[:60], v if not isinstance(v, bytes) else v[:20]))
print("\n".join(bad))
print("rows", len(expected_rows))
sys.exit(1 if bad else 0)
)PY";

}  // namespace

CommandResult CompareCsvWithSqlite(const CsvComparison& c)
{
    return Run({Python(), "-c", kCompareScript, c.Database, c.Sql, c.File, c.Delimiter, std::string(1, c.Quote),
                c.Kinds, c.DecimalSeparator, c.TrueText, c.FalseText, c.NullText, c.DayFirstDates ? "1" : "0",
                c.AttachAsDbo ? "1" : "0"});
}

}  // namespace testsupport
