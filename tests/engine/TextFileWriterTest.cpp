// The fixed-width text writer: its lines byte for byte in both width modes,
// its temporary column files, and tables of the sample SQLite database
// sliced by python3 at the column widths, compared with python3's sqlite3
// reading value for value.

#include "engine/CoreDataExport.h"
#include "engine/TextFileDataWriter.h"

#include "WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using writertest::MakeDataSet;

// Hands the writer's own file settings to the shared helper and returns the text read back. With
// replace left at true a test can export to the same path again and again; with false, an existing
// file makes the export throw EDataWriterError.
std::string Export(TTextFileDataWriter& writer, TDataSet& ds, const std::string& path, bool replace = true)
{
    return writertest::ExportAndRead(writer, writer.TextProperties().FileProp(), ds, path, replace);
}

// Takes a C string, so a value would end at its first zero byte; none of the texts used here holds
// one.
TDbValue S(const char* text)
{
    return TDbValue::FromString(text);
}

// Temporary column files go to a folder of the test's own, so a test can
// see that none is left.
class TextFileWriter : public ::testing::Test {
protected:
    // Redirects TMPDIR for the life of one test. The old value has to be taken before setenv, and
    // hadTmp_ keeps "not set" apart from "set to an empty string", which oldTmp_ alone could not
    // tell.
    TextFileWriter()
    {
        writertest::UseIsoFormats(writer_);
        const char* old = std::getenv("TMPDIR");
        // Copied into a string at once: the pointer from getenv may no longer be valid after the
        // setenv below.
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    // Puts the environment back for the tests that run later in this process. A variable that was
    // not set before is removed again, because an empty TMPDIR is not the same as none.
    ~TextFileWriter() override
    {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Each call builds a new data set but goes through the fixture's one writer and the same
    // out.txt. Settings and layout entries made earlier in a test therefore still hold for later
    // calls.
    std::string ExportRows(const std::vector<TColumnInfo>& columns, const std::vector<std::vector<TDbValue>>& rows)
    {
        auto ds = MakeDataSet(columns, rows);
        return Export(writer_, *ds, dir_.file("out.txt"));
    }

    // Appends an entry and never replaces one, so the layout grows during a test. Entries are
    // matched to columns by name, and one whose column is not in the data set does no harm.
    void AddLayout(const char* name, int width)
    {
        TTextExportedField* item = writer_.TextProperties().ExportedFields().Add();
        item->FieldName = name;
        item->TextWidth = width;
    }

    // Meaningful once an export has returned or thrown, as the column files live in this folder
    // while the export runs. It throws if the folder itself is gone.
    bool TempFolderIsEmpty() const { return std::filesystem::is_empty(tmp_.path()); }

    // Output goes to dir_ and temporary files to tmp_, so a finished export file is never taken
    // for a leftover. Both are declared before writer_ and so are destroyed after it.
    TempDir dir_;
    TempDir tmp_;
    std::string oldTmp_;
    bool hadTmp_ = false;
    TTextFileDataWriter writer_;
};

TEST_F(TextFileWriter, AutomaticWidthsPadEveryColumnButTheLast)
{
    // The declared size of 10 does not enter the width. With the values "ab" and "c" the first
    // column is 2 wide, and each of its cells takes 2 plus the spacing.
    const std::vector<TColumnInfo> two{{"first", ftString, 10}, {"second", ftString, 10}};
    struct Case {
        const char* what;
        bool captions;
        int spacing;
        std::vector<std::vector<TDbValue>> rows;
        // In this mode the row delimiter stands between rows and not after the last one. In the
        // null case the first column is 4 wide from the text "null"; the empty value below it
        // becomes 4 + 1 = 5 blanks, and the last column gets no padding.
        const char* expected;
    } cases[] = {
        {"two rows", false, 1, {{S("ab"), S("xyz")}, {S("c"), S("12")}}, "ab xyz\r\nc  12"},
        {"captions take part in the width", true, 1, {{S("ab"), S("xyz")}}, "first second\r\nab    xyz"},
        {"wider spacing", false, 3, {{S("ab"), S("x")}, {S("c"), S("y")}}, "ab   x\r\nc    y"},
        {"null and empty values", false, 1, {{TDbValue(), S("")}, {S(""), TDbValue()}}, "null \r\n     null"},
        // Widths count characters: two-byte and three-byte characters take
        // one column each, like an ASCII letter.
        {"UTF-8", false, 1, {{S("Zo\xC3\xAB"), S("a")}, {S("\xE6\x97\xA5\xE6\x9C\xAC"), S("b")}},
         "Zo\xC3\xAB a\r\n\xE6\x97\xA5\xE6\x9C\xAC  b"},
        // A line break inside a value would break the table into more lines.
        {"control characters", false, 1, {{S("a\r\nb"), S("c\td")}}, "a  b c d"},
        {"no rows", false, 1, {}, ""},
    };
    // One writer runs through the whole table, which also shows that widths are measured afresh:
    // the captions make the first column 5 wide, and the next case is back at 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings are assigned in each round, since the writer still holds those of the case
        // before.
        writer_.TextProperties().TextProp().WriteCaptions = c.captions;
        writer_.TextProperties().ColumnSpacing = c.spacing;
        // Zoë is 3 characters in 4 bytes, so the first column of the UTF-8 case is 3 wide; the two
        // Japanese characters, 6 bytes, get 1 blank of padding and 1 of spacing. In the
        // control-character case CR and LF become a blank each, which makes that value 4 wide.
        EXPECT_EQ(ExportRows(two, c.rows), c.expected);
        // Checked inside the loop so that a leftover file is reported under the case that left it.
        EXPECT_TRUE(TempFolderIsEmpty());
    }
}

// Widths the user set cut what is longer (a number too: 123 in two places
// is 12), and the object's result says how many values of which column were
// cut; a caption cut to its column's width is no value.
TEST_F(TextFileWriter, UserDefinedWidthsCutAndPadEveryColumn)
{
    // With this on, the widths come from the layout instead of from the values, and each column
    // needs an entry there.
    writer_.TextProperties().UserDefinedWidth = true;
    AddLayout("a", 3);
    AddLayout("b", 2);
    const std::vector<TColumnInfo> columns{{"a", ftString, 20}, {"b", ftInteger}};
    // No gap is put between columns here, and each row, the last one too, ends with the delimiter.
    // "abcdef" is cut to "abc" and 7 is padded to "7 ", giving "abc7 "; the second row is "a  "
    // followed by 123 cut to "12".
    EXPECT_EQ(ExportRows(columns, {{S("abcdef"), TDbValue::FromInteger(7)}, {S("a"), TDbValue::FromInteger(123)}}),
              "abc7 \r\na  12\r\n");
    // The note gives the total first and then the columns in their order, with the number of
    // values cut in each.
    EXPECT_EQ(writer_.Notes(), std::vector<std::string>{"2 value(s) longer than the width set for their column were "
                                                        "cut to it: 1 in column \"a\", 1 in column \"b\"."});
    // A cut never splits a character, and padding counts characters.
    EXPECT_EQ(ExportRows(columns, {{S("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7"), TDbValue()},
                                   {S("\xC3\xA9"), TDbValue::FromInteger(1)}}),
              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9Enu\r\n\xC3\xA9  1 \r\n");
    // Again 2 and not 4: the notes tell about the latest export and do not add up over several.
    EXPECT_EQ(writer_.Notes(), std::vector<std::string>{"2 value(s) longer than the width set for their column were "
                                                        "cut to it: 1 in column \"a\", 1 in column \"b\"."});
    // Values of exactly the set width, 3 and 2, are not cut and raise no note.
    EXPECT_EQ(ExportRows(columns, {{S("abc"), TDbValue::FromInteger(12)}}), "abc12\r\n");
    EXPECT_TRUE(writer_.Notes().empty());
    writer_.TextProperties().TextProp().WriteCaptions = true;
    // The entries for a and b stay in the layout, but this export has neither column. With no rows
    // the file is the caption line alone, "lo" and its delimiter.
    AddLayout("long caption", 2);
    EXPECT_EQ(ExportRows({{"long caption", ftInteger}}, {}), "lo\r\n");
    EXPECT_TRUE(writer_.Notes().empty());
    EXPECT_TRUE(TempFolderIsEmpty());
}

// A line break or other control character cannot stay inside a
// fixed-width row: it becomes a blank in both modes, and the object's result
// says how many values of which column were changed so (captions are no
// values; a clean export says nothing).
TEST_F(TextFileWriter, ValuesWithControlCharactersAreBlankedAndCountedPerColumn)
{
    const std::vector<TColumnInfo> columns{{"a", ftWideString, 10}, {"b", ftWideString, 10}, {"n", ftInteger}};
    // A value counts once however many control characters it holds. Column a has three such values
    // and column b two, which makes the 5 of the note. The byte 0x7F is not blanked and shows up
    // unchanged in the expected text.
    const std::vector<std::vector<TDbValue>> rows = {
        {S("x\r\ny"), S("c\td"), TDbValue::FromInteger(1)},
        {S("\x1A"), S("ok"), TDbValue::FromInteger(2)},
        {S("\xD0\xA9\x05m"), S("\x01\x7F"), TDbValue()}};
    const std::string note =
        "5 value(s) held line breaks or other control characters, which a fixed-width row cannot hold; they were "
        "written as blanks: 3 in column \"a\", 2 in column \"b\".";
    // Column a is 4 wide from "x  y" and b is 3 wide from "c d". In the second row the single
    // control character becomes a blank and is padded to 4 + 1, hence the 5 blanks before "ok".
    EXPECT_EQ(ExportRows(columns, rows), "x  y c d 1\r\n     ok  2\r\n\xD0\xA9 m   \x7F  null");
    EXPECT_EQ(writer_.Notes(), std::vector<std::string>{note});

    // From here on the same values go through the other mode, with the captions written.
    writer_.TextProperties().UserDefinedWidth = true;
    writer_.TextProperties().TextProp().WriteCaptions = true;
    AddLayout("a", 3);
    // This entry carries the line break too, because columns are looked up by their raw name and
    // not by the blanked caption.
    AddLayout("a\n", 3);
    AddLayout("b", 2);
    AddLayout("n", 1);
    // The caption's line break turns into a blank, and "a " is then padded to 3. As there are no
    // rows, nothing is counted.
    EXPECT_EQ(ExportRows({{"a\n", ftWideString, 10}, {"b", ftWideString, 10}, {"n", ftInteger}}, {}), "a  b n\r\n");
    EXPECT_TRUE(writer_.Notes().empty());
    // Blanking comes before cutting: "x\r\ny" is first "x  y", 4 characters, and then "x  ". In
    // the last row the first two values fit their widths exactly, and "null" is cut to "n".
    EXPECT_EQ(ExportRows(columns, rows), "a  b n\r\nx  c 1\r\n   ok2\r\n\xD0\xA9 m \x7Fn\r\n");
    // Two notes, the control characters first. One value may count in both, as "x\r\ny" does for
    // column a and "c\td" for column b.
    EXPECT_EQ(writer_.Notes(),
              (std::vector<std::string>{note, "3 value(s) longer than the width set for their column were cut to it: "
                                              "1 in column \"a\", 1 in column \"b\", 1 in column \"n\"."}));
}

TEST_F(TextFileWriter, AFieldMissingFromTheLayoutIsRefusedBeforeTheFile)
{
    writer_.TextProperties().UserDefinedWidth = true;
    AddLayout("A", 3);  // names compare with case
    auto ds = MakeDataSet({{"a", ftInteger}}, {{TDbValue::FromInteger(1)}});
    // Caught by hand and not with EXPECT_THROW, because the message has to name the column that
    // was looked for.
    try {
        Export(writer_, *ds, dir_.file("missing.txt"));
        FAIL() << "no error";
    } catch (const ETextFileDataWriter& e) {
        EXPECT_EQ(e.Message(), "Unable to find field 'a' in exported fields list!");
    }
    // The layout is checked before the output is created, so a refused export leaves no empty file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("missing.txt")));
}

TEST_F(TextFileWriter, SettingsThatCannotWorkAndExistingFilesAreRefused)
{
    auto ds = writertest::Numbers(2);
    // The same old file stands in for the target in the three attempts below; its text is compared
    // once at the end.
    testsupport::WriteFile(dir_.file("old.txt"), "earlier");
    EXPECT_THROW(Export(writer_, *ds, dir_.file("old.txt"), false), EDataWriterError);
    writer_.TextProperties().RowDelimiter.clear();
    // Replacing is allowed here and in the next attempt, so the error can only come from the
    // setting and not from the existing file.
    EXPECT_THROW(Export(writer_, *ds, dir_.file("old.txt")), EDataWriterError);
    // Made valid again before the spacing is spoiled; otherwise the empty delimiter would go on
    // causing the error.
    writer_.TextProperties().RowDelimiter = "\n";
    writer_.TextProperties().ColumnSpacing = -1;
    EXPECT_THROW(Export(writer_, *ds, dir_.file("old.txt")), EDataWriterError);
    // Neither a bad setting nor the refusal to replace has touched the old content, although two
    // of the three attempts were allowed to replace it.
    EXPECT_EQ(ReadFile(dir_.file("old.txt")), "earlier");
    EXPECT_TRUE(TempFolderIsEmpty());
}

// Each file of a split export has its own widths, and a stop request still
// merges the rows written so far.
TEST_F(TextFileWriter, SplitFilesHaveTheirOwnWidths)
{
    writer_.TextProperties().MultipleFileProp().UseMultipleFiles = true;
    // Three rows at two per file give a full file and one with a single row.
    writer_.TextProperties().MultipleFileProp().RecordsPerFile = 2;
    writer_.TextProperties().RowDelimiter = "\n";
    auto ds = MakeDataSet({{"s", ftString, 10}, {"n", ftInteger}},
                          {{S("a"), TDbValue::FromInteger(1)},
                           {S("b"), TDbValue::FromInteger(2)},
                           {S("long text"), TDbValue::FromInteger(3)}});
    // The returned text is not used, since the output goes to numbered names: the index is put
    // before the extension, so split.txt becomes split0.txt and split1.txt.
    Export(writer_, *ds, dir_.file("split.txt"));
    // Column s is 1 wide in this file. If widths were shared, the 9 characters of "long text" in
    // the second file would pad these rows as well.
    EXPECT_EQ(ReadFile(dir_.file("split0.txt")), "a 1\nb 2");
    EXPECT_EQ(ReadFile(dir_.file("split1.txt")), "long text 3");
    // The reported widths are those of the last file written, 9 for "long text" and 1 for "3".
    EXPECT_EQ(writer_.ColumnWidths(), (std::vector<int64_t>{9, 1}));
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(TextFileWriter, AFailedExportLeavesNoTemporaryFiles)
{
    auto ds = writertest::Numbers(3);
    // The first failure is at the output itself, whose folder does not exist.
    EXPECT_THROW(Export(writer_, *ds, dir_.file("no/such/folder/x.txt")), Exception);
    // The second failure comes from the export driver while records are passing through. It gets
    // plain pointers: ds is declared before it and writer_ belongs to the fixture, so both outlive
    // it.
    TCoreDataExport exporter;
    exporter.DataSet = ds.get();
    exporter.DataWriter = &writer_;
    exporter.OnExportRecord = [](TCoreDataExport&, int64_t n, bool&) {
        // The first record passes and the second one throws, so the export breaks off when it is
        // already under way.
        if (n == 2) throw Exception("stopped by the test");
    };
    // Back to the first row, because the same data set was already handed to the export that
    // failed above.
    ds->First();
    // Set directly, as this export does not go through the helper that otherwise fills in the
    // path.
    writer_.TextProperties().FileProp().FileName = dir_.file("partial.txt");
    EXPECT_THROW(exporter.Execute(), Exception);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("partial.txt")));
    // Looks at the whole folder and not just at the final name, so partial output under another
    // name would be found too.
    EXPECT_TRUE(testsupport::ListFiles(dir_.path()).empty());
    EXPECT_TRUE(TempFolderIsEmpty());
}

// A value that cannot be formatted ends the export with its own error, and
// the earlier file stays as it was.
TEST_F(TextFileWriter, ARowThatFailsKeepsTheEarlierFile)
{
    TBcd good;
    good.Precision = 2;
    // Two digits share a byte, the first in the upper half, so 0x42 holds the digits 4 and 2 that
    // Precision announces.
    good.Fraction[0] = 0x42;
    TBcd bad;
    // A precision of 0 is refused when the decimal is turned into text, which makes this value
    // fail in formatting and not on the way into the data set.
    bad.Precision = 0;
    // The good row comes first, so that the export has formatted something before the second row
    // fails.
    auto ds = MakeDataSet({{"s", ftString, 10}, {"d", ftBCD, 2}},
                          {{S("first"), TDbValue::FromBcd(good)}, {S("second"), TDbValue::FromBcd(bad)}});
    testsupport::WriteFile(dir_.file("half.txt"), "earlier");
    // Replacing is allowed, so the old text survives because of the failure and not because of a
    // refusal. The formatting error reaches the caller under its own type.
    EXPECT_THROW(Export(writer_, *ds, dir_.file("half.txt")), EBcdOverflowException);
    EXPECT_EQ(ReadFile(dir_.file("half.txt")), "earlier");
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST(TextFileWriterSettings, AssignCopiesTheLayout)
{
    TTextFileWriterProperties source;
    source.ColumnSpacing = 4;
    source.RowDelimiter = "\n";
    source.UserDefinedWidth = true;
    source.TextProp().WriteCaptions = true;
    TTextExportedField* item = source.ExportedFields().Add();
    item->FieldName = "x";
    // Start and width get different numbers, 5 and 9, so that a copy which mixed them up would be
    // noticed.
    item->TextStart = 5;
    item->TextWidth = 9;
    TTextFileWriterProperties copy;
    copy.Assign(source);
    EXPECT_EQ(copy.ColumnSpacing, 4);
    EXPECT_EQ(copy.RowDelimiter, "\n");
    EXPECT_TRUE(copy.UserDefinedWidth);
    EXPECT_TRUE(copy.TextProp().WriteCaptions);
    // An ASSERT, because the next lines dereference the first item and the found one.
    ASSERT_EQ(copy.ExportedFields().Count(), 1);
    EXPECT_EQ(copy.ExportedFields().GetItem(0)->TextStart, 5);
    EXPECT_EQ(copy.ExportedFields().Find("x")->TextWidth, 9);
    // Find compares with case and returns null for a name it does not have.
    EXPECT_EQ(copy.ExportedFields().Find("X"), nullptr);
}

// ---- Against the sample database, sliced by python3 ----

// Slices every line at the widths the writer reports, and compares each
// piece with the value sqlite3 reads, formatted under the formats the C++
// side sets; numbers that are not integers compare to 15 digits. Where the
// text is exact, python's own widest value must give the same width. The
// writer's note (argv 7) counts the values of each column that held control
// characters.
const char* const kSliceScript = R"PY(
import datetime, sqlite3, sys
db, sql, path, spacing, kinds, widths = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5].split(","), [int(w) for w in sys.argv[6].split(",")]
cur = sqlite3.connect(db).execute(sql)
names = [d[0] for d in cur.description]
rows = cur.fetchall()
data = open(path, "rb").read().decode("utf-8", "surrogateescape")
lines = data.split("\r\n")
def blank_controls(s):
    return "".join(" " if ord(c) < 0x20 else c for c in s)
def text_of(kind, v):
    if v is None:
        return "" if kind == "memo" else "null"
    if kind == "bool":
        return "true" if v else "false"
    if kind == "datetime":
        d = datetime.datetime.fromisoformat(v)
        return "%04d-%02d-%02d %02d:%02d:%02d.%03d" % (d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond // 1000)
    if isinstance(v, bytes):
        return blank_controls(v.decode("utf-8", "surrogateescape"))
    if kind in ("float", "dec") or isinstance(v, float):
        return None
    return blank_controls(str(v))
def same15(a, b):
    return "%.14e" % float(a) == "%.14e" % float(b)
captions = sys.stdin.read().split("\n")[:-1]
bad = []
# The writer's note against the values python finds control characters in.
blanked = [sum(1 for r in rows if text_of(k, r[c]) is not None and any(ord(ch) < 0x20 for ch in
               (r[c].decode("utf-8", "surrogateescape") if isinstance(r[c], bytes) else str(r[c]))))
           for c, k in enumerate(kinds)]
want_note = "%d value(s) held line breaks or other control characters, which a fixed-width row cannot hold; they were written as blanks: %s." % (
    sum(blanked), ", ".join('%d in column "%s"' % (n, name) for n, name in zip(blanked, captions) if n))
if sys.argv[7] != (want_note if sum(blanked) else ""):
    bad.append("note %r, expected %r" % (sys.argv[7], want_note))
if len(captions) != len(names) or any(not (h == n or h.endswith("." + n)) for h, n in zip(captions, names)):
    bad.append("captions %r vs %r" % (captions, names))
if len(lines) != len(rows) + 1:
    bad.append("%d lines, expected %d" % (len(lines), len(rows) + 1))
table = [captions] + [list(r) for r in rows]
texts = [[text_of(k, r[c]) for r in rows] for c, k in enumerate(kinds)]
exact_width = [None if None in t else max([len(n)] + [len(x) for x in t]) for n, t in zip(captions, texts)]
for c, w in enumerate(exact_width):
    if w is not None and w != widths[c]:
        bad.append("column %s: python's widest value is %d, the writer's width %d" % (names[c], w, widths[c]))
for r, line in enumerate(lines):
    pos = 0
    for c, width in enumerate(widths):
        last = c == len(widths) - 1
        piece = line[pos:] if last else line[pos:pos + width + spacing]
        pos += width + spacing
        value = table[r][c] if r < len(table) else None
        if r == 0:
            want = value
        else:
            want = text_of(kinds[c], value)
        if want is None:
            ok = (value is None and piece.rstrip() == "null") or (value is not None and same15(piece, value))
            ok = ok and (last or len(piece) == width + spacing)
        else:
            ok = piece == (want if last else want.ljust(width + spacing))
        if not ok:
            bad.append("line %d column %s: %r vs %r" % (r, names[c], piece[:60], (want or value)[:60] if isinstance(want or value, str) else value))
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)PY";

// The words must match those the python script tests for. "float" and "dec" are compared as
// numbers to 15 digits, "memo" turns a null into empty text, and "bool" and "datetime" have their
// own text form; what falls to "text" is compared as python prints it.
std::string KindOf(TFieldType type)
{
    switch (type) {
    case ftFloat: return "float";
    case ftBCD: case ftFMTBcd: case ftCurrency: return "dec";
    case ftBoolean: return "bool";
    case ftDateTime: return "datetime";
    case ftMemo: case ftWideMemo: return "memo";
    default: return "text";
    }
}

// Writes the widths in the form the script splits on commas, so {9, 1} becomes "9,1". An empty
// list would give an empty argument, which the script cannot turn into a number.
std::string Join(const std::vector<int64_t>& values)
{
    std::string out;
    for (int64_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

class TextFileFromSQLite : public writertest::SampleConnectionSuite {};

TEST_F(TextFileFromSQLite, PythonSlicesTheSourceValuesAtTheWidths)
{
    // Gives each pair of object and spacing a file of its own.
    int file = 0;
    for (const char* object : writertest::kSampleObjects) {
        // The script cuts at width plus spacing, so two spacings make sure the gap is neither
        // counted into the reported width nor left out.
        for (int spacing : {1, 3}) {
            SCOPED_TRACE(std::string(object) + " spacing " + std::to_string(spacing));
            // The script runs this very text again, and rows are compared by their place in the
            // result, so both sides need the same order.
            const std::string sql = std::string("select * from ") + object + " order by 1";
            TDbQuery query(&conn_, qoForwardOnly);
            query.SetSQL(sql);
            query.Open();
            const std::string kinds = writertest::FieldKinds(query, KindOf);

            TTextFileDataWriter writer;
            writertest::UseIsoFormats(writer);
            // Has to agree with the date-time pattern in the script, which prints three digits of
            // milliseconds.
            writer.Properties().DataFormats().DateTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";
            writer.TextProperties().TextProp().WriteCaptions = true;
            writer.TextProperties().ColumnSpacing = spacing;
            const std::string path = dir_->file("export" + std::to_string(file++) + ".txt");
            Export(writer, query, path);

            // The caption row holds the names as the driver reports them.
            std::string names;
            // Each name ends with a line feed, the last too; the script splits there and drops the
            // empty piece at the end. It also accepts a caption that has a qualifier and a point
            // before the column's name.
            for (int i = 0; i < query.FieldCount(); ++i) names += query.Fields(i).FieldName() + "\n";
            // The arguments are read by position: database, SQL, file, spacing, kinds, widths,
            // note. The captions go in through standard input.
            testsupport::CommandResult r = testsupport::RunPython(
                kSliceScript,
                {db_->path, sql, path, std::to_string(spacing), kinds, Join(writer.ColumnWidths()),
                 writer.Notes().empty() ? std::string() : writer.Notes()[0]},
                names);
            // The script is given just the first note, so a second one would otherwise pass
            // unseen.
            EXPECT_LE(writer.Notes().size(), 1u);
            // The script exits with 1 on a mismatch, and its output lists up to 20 of them.
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        }
    }
}

}  // namespace
