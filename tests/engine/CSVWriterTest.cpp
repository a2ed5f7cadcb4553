// The CSV writer: its lines byte for byte on small data sets, its settings,
// and files exported from the sample SQLite database read back by python3's
// csv module and compared with python3's sqlite3 reading, value for value.

#include "engine/CSVDataWriter.h"
#include "engine/CoreDataExport.h"

#include "WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "support/CsvCompare.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Exports the data set to `path` and gives the file's bytes.
std::string Export(TCSVDataWriter& writer, TDataSet& ds, const std::string& path,
                   std::function<void(int64_t, bool&)> onRow = nullptr)
{
    return writertest::ExportAndRead(writer, writer.CSVProperties().FileProp(), ds, path, true, onRow);
}

class CSVWriter : public ::testing::Test {
protected:
    CSVWriter() { writertest::UseIsoFormats(writer_); }

    std::string ExportRows(const std::vector<TColumnInfo>& columns, const std::vector<std::vector<TDbValue>>& rows)
    {
        auto ds = writertest::MakeDataSet(columns, rows);
        return Export(writer_, *ds, dir_.file("out.csv"));
    }

    TempDir dir_;
    TCSVDataWriter writer_;
};

TEST_F(CSVWriter, DefaultLineQuotesStringsAndWritesTheNullText)
{
    EXPECT_EQ(ExportRows({{"i", ftInteger}, {"s", ftString, 10}, {"n", ftInteger}},
                         {{TDbValue::FromInteger(1), TDbValue::FromString("a\"b"), TDbValue()}}),
              "1,\"a\"\"b\",null\r\n");
}

// The largest doubles read back as themselves, not as infinity.
TEST_F(CSVWriter, TheLargestDoublesReadBack)
{
    const double max = std::numeric_limits<double>::max();
    const std::string csv = ExportRows({{"f", ftFloat}}, {{TDbValue::FromFloat(max)}, {TDbValue::FromFloat(-max)}});
    EXPECT_EQ(csv, "1.7976931348623157E308\r\n-1.7976931348623157E308\r\n");
    const char* const script = "import sys\nprint([float(l) == sys.float_info.max * (-1 if l[0] == '-' else 1) "
                               "for l in open(sys.argv[1]).read().split()])";
    EXPECT_EQ(testsupport::RunPython(script, {dir_.file("out.csv")}).out, "[True, True]\n");
}

TEST_F(CSVWriter, DelimitersAreWrittenExactly)
{
    const std::vector<TColumnInfo> columns{{"a", ftInteger}, {"b", ftWideString, 5}, {"c", ftFloat}};
    const std::vector<std::vector<TDbValue>> rows{
        {TDbValue::FromInteger(7), TDbValue::FromString("x"), TDbValue::FromFloat(0.5)},
        {TDbValue(), TDbValue::FromString(""), TDbValue::FromFloat(-2)},
    };
    struct Case {
        const char* column;
        const char* row;
        const char* expected;
    } cases[] = {
        {"\t", "\n", "7\t\"x\"\t0.5\nnull\t\"\"\t-2\n"},
        {"||", "\r\n", "7||\"x\"||0.5\r\nnull||\"\"||-2\r\n"},
        {";", "<EOL>\n", "7;\"x\";0.5<EOL>\nnull;\"\";-2<EOL>\n"},
    };
    for (const Case& c : cases) {
        writer_.CSVProperties().ColumnDelimiter = c.column;
        writer_.CSVProperties().RowDelimiter = c.row;
        EXPECT_EQ(ExportRows(columns, rows), c.expected) << c.column;
    }
}

TEST_F(CSVWriter, CaptionLineHasOneDelimiterBetweenNames)
{
    writer_.CSVProperties().TextProp().WriteCaptions = true;
    const std::vector<TColumnInfo> columns{{"id", ftInteger}, {"", ftInteger}, {"say \"hi\"", ftInteger}};
    EXPECT_EQ(ExportRows(columns, {}), "\"id\",\"\",\"say \"\"hi\"\"\"\r\n");
    writer_.CSVProperties().TextProp().QuoteText = false;
    EXPECT_EQ(ExportRows(columns, {}), "id,,say \"hi\"\r\n");
}

TEST_F(CSVWriter, WithoutQuotingValuesAreWrittenAsTheyAre)
{
    writer_.CSVProperties().TextProp().QuoteText = false;
    EXPECT_EQ(ExportRows({{"s", ftString, 10}, {"f", ftFixedChar, 6}},
                         {{TDbValue::FromString("a,b"), TDbValue::FromString("x\"y   ")}}),
              "a,b,x\"y   \r\n");
}

// Values of types that are not quoted as text are still quoted when they
// hold the delimiter, the quote character, CR or LF: otherwise the columns
// and rows would shift in every reader.
TEST_F(CSVWriter, AnyValueThatWouldBreakTheLineIsQuoted)
{
    writer_.Properties().DataFormats().DateFormat = "mmm d, yyyy";
    writer_.Properties().DataFormats().DecimalSeparator = ",";
    writer_.Properties().DataFormats().NullValue = "<null, none>";
    const std::vector<TColumnInfo> columns{
        {"fixed", ftFixedChar, 10}, {"guid", ftGuid}, {"date", ftDate},
        {"float", ftFloat},         {"blob", ftBlob},  {"n", ftInteger},
    };
    EXPECT_EQ(ExportRows(columns, {{TDbValue::FromString("a,b       "), TDbValue::FromString("{\"g\"}"),
                                    TDbValue::FromDateTime(EncodeDate(2024, 3, 5)), TDbValue::FromFloat(12.5),
                                    TDbValue::FromBytes("x\r\ny"), TDbValue()}}),
              "\"a,b       \",\"{\"\"g\"\"}\",\"Mar 5, 2024\",\"12,5\",\"x\r\ny\",\"<null, none>\"\r\n");
    // Part of a delimiter of several characters is enough: "a|" then "||"
    // would otherwise read as "a" then "|...".
    writer_.CSVProperties().ColumnDelimiter = "||";
    EXPECT_EQ(ExportRows({{"f", ftFixedChar, 2}, {"g", ftFixedChar, 2}},
                         {{TDbValue::FromString("a|"), TDbValue::FromString("b")}}),
              "\"a|\"||b\r\n");
    writer_.CSVProperties().ColumnDelimiter = ",";
    // A char(10) value that needs no quotes keeps its trailing blanks, unquoted.
    EXPECT_EQ(ExportRows({{"fixed", ftFixedChar, 10}}, {{TDbValue::FromString("abc       ")}}), "abc       \r\n");
}

// A qualifier of several UTF-8 bytes is one character: written whole,
// doubled whole, and bytes it shares with other characters (0xC2 of "«"
// in "©", "°" and "£") are left alone, so the file stays UTF-8.
TEST_F(CSVWriter, AQualifierOfSeveralBytesIsQuotedAndDoubledAsOneCharacter)
{
    writer_.CSVProperties().TextProp().QuoteChar = "\u00AB";  // «, the bytes C2 AB
    writer_.CSVProperties().TextProp().WriteCaptions = true;
    const std::string out = ExportRows(
        {{"s\u00AB", ftString, 10}, {"t", ftString, 10}, {"f", ftFixedChar, 3}, {"g", ftFixedChar, 1}},
        {{TDbValue::FromString("x\u00ABy"), TDbValue::FromString("\u00A9 \u00B0 \u00A3"),
          TDbValue::FromString("a\u00ABb"), TDbValue::FromString("\u00A9")}});
    EXPECT_EQ(out, "\u00ABs\u00AB\u00AB\u00AB,\u00ABt\u00AB,\u00ABf\u00AB,\u00ABg\u00AB\r\n"
                   "\u00ABx\u00AB\u00ABy\u00AB,\u00AB\u00A9 \u00B0 \u00A3\u00AB,\u00ABa\u00AB\u00ABb\u00AB,\u00A9\r\n");
    testsupport::CommandResult r = testsupport::RunPython(R"PY(
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, quotechar="\u00ab"))
print(rows)
sys.exit(0 if rows == [["s\u00ab", "t", "f", "g"], ["x\u00aby", "\u00a9 \u00b0 \u00a3", "a\u00abb", "\u00a9"]] else 1)
)PY", {dir_.file("out.csv")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST_F(CSVWriter, AStopRequestWritesNoFileAndKeepsTheEarlierOne)
{
    auto ds = writertest::Numbers(100);
    const auto stopAtTwo = [](int64_t n, bool& abort) { abort = n == 2; };
    EXPECT_EQ(Export(writer_, *ds, dir_.file("stop.csv"), stopAtTwo), "");
    testsupport::WriteFile(dir_.file("stop.csv"), "earlier\r\n");
    ds->First();
    EXPECT_EQ(Export(writer_, *ds, dir_.file("stop.csv"), stopAtTwo), "earlier\r\n");
    EXPECT_EQ(testsupport::ListFiles(dir_.path()), std::vector<std::string>{"stop.csv"});
}

TEST_F(CSVWriter, SettingsThatCannotWorkAreRefusedBeforeTheFile)
{
    struct Case {
        const char* what;
        std::function<void(TCSVWriterProperties&)> set;
    } cases[] = {
        {"empty column delimiter", [](TCSVWriterProperties& p) { p.ColumnDelimiter.clear(); }},
        {"empty row delimiter", [](TCSVWriterProperties& p) { p.RowDelimiter.clear(); }},
        {"no quote character", [](TCSVWriterProperties& p) { p.TextProp().QuoteChar.clear(); }},
        {"a quote of two characters", [](TCSVWriterProperties& p) { p.TextProp().QuoteChar = "''"; }},
        {"quote inside the delimiter", [](TCSVWriterProperties& p) { p.ColumnDelimiter = "\","; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCSVDataWriter writer;
        c.set(writer.CSVProperties());
        testsupport::WriteFile(dir_.file("old.csv"), "earlier");
        auto ds = writertest::Numbers(1);
        EXPECT_THROW(Export(writer, *ds, dir_.file("old.csv")), EDataWriterError);
        EXPECT_EQ(ReadFile(dir_.file("old.csv")), "earlier");
    }
}

TEST_F(CSVWriter, AFileThatCannotBeCreatedIsAnError)
{
    auto ds = writertest::Numbers(1);
    EXPECT_THROW(Export(writer_, *ds, dir_.file("no/such/folder/x.csv")), Exception);
}

// ---- Against the sample database, read back by python3 ----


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
    case ftMemo: case ftWideMemo: return "memo";
    case ftBlob: return "blob";
    default: return "text";
    }
}

class CSVFromSQLite : public writertest::SampleConnectionSuite {};

// The formats a user would choose: ISO values with the common delimiters,
// and a European set (decimal comma, day-first dates, own texts, another
// quote character).
struct CsvProfile {
    const char* name;
    const char* delimiter;
    char quote;
    const char* decimal;
    const char* trueText;
    const char* falseText;
    const char* nullText;
    bool dayFirst;
};

const CsvProfile kProfiles[] = {
    {"iso comma", ",", '"', ".", "true", "false", "null", false},
    {"iso tab", "\t", '"', ".", "true", "false", "null", false},
    {"european", ";", '\'', ",", "ja", "nein", "NULL", true},
};

TEST_F(CSVFromSQLite, PythonReadsTheSameValuesAsFromTheDatabase)
{
    const char* const objects[] = {"customers", "orders", "order_lines", "all_types",
                                   "\"order 'details\"\"\"", "customer_totals"};
    int file = 0;
    for (const char* object : objects) {
        for (const CsvProfile& profile : kProfiles) {
            SCOPED_TRACE(std::string(object) + " " + profile.name);
            const std::string sql = std::string("select * from ") + object + " order by 1";
            TDbQuery query(&conn_, qoForwardOnly);
            query.SetSQL(sql);
            query.Open();
            const std::string kinds = writertest::FieldKinds(query, KindOf);

            TCSVDataWriter writer;
            writertest::UseIsoFormats(writer);
            TDataWriterFormats& f = writer.Properties().DataFormats();
            f.DecimalSeparator = profile.decimal;
            f.DecimalThousandSeparator = profile.dayFirst ? "." : ",";
            f.DateFormat = profile.dayFirst ? "dd.mm.yyyy" : "yyyy-mm-dd";
            f.DateTimeFormat = f.DateFormat + " hh:nn:ss.zzz";
            f.BooleanTrue = profile.trueText;
            f.BooleanFalse = profile.falseText;
            f.NullValue = profile.nullText;
            writer.CSVProperties().ColumnDelimiter = profile.delimiter;
            writer.CSVProperties().TextProp().QuoteChar = profile.quote;
            writer.CSVProperties().TextProp().WriteCaptions = true;
            const std::string path = dir_->file("export" + std::to_string(file++) + ".csv");
            Export(writer, query, path);

            testsupport::CsvComparison c;
            c.Database = db_->path;
            c.Sql = sql;
            c.File = path;
            c.Kinds = kinds;
            c.Delimiter = profile.delimiter;
            c.Quote = profile.quote;
            c.DecimalSeparator = profile.decimal;
            c.TrueText = profile.trueText;
            c.FalseText = profile.falseText;
            c.NullText = profile.nullText;
            c.DayFirstDates = profile.dayFirst;
            testsupport::CommandResult r = testsupport::CompareCsvWithSqlite(c);
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        }
    }
}

TEST_F(CSVFromSQLite, SplitFilesTogetherHoldEveryRowOnce)
{
    TDbQuery query(&conn_, qoForwardOnly);
    query.SetSQL("select id, name from customers order by id");
    query.Open();
    TCSVDataWriter writer;
    writertest::UseIsoFormats(writer);
    writer.CSVProperties().MultipleFileProp().UseMultipleFiles = true;
    writer.CSVProperties().MultipleFileProp().RecordsPerFile = 3;
    writer.CSVProperties().TextProp().WriteCaptions = true;
    Export(writer, query, dir_->file("split.csv"));
    const char* const script = R"PY(
import csv, sqlite3, sys
rows = []
for path in sys.argv[2:]:
    with open(path, newline="", encoding="utf-8") as f:
        lines = [tuple(r) for r in csv.reader(f)]
    # Every file starts with its own caption line.
    if [n.split(".")[-1] for n in lines[0]] != ["id", "name"]:
        sys.exit("caption of %s: %r" % (path, lines[0]))
    rows.append(lines[1:])
want = [(str(i), n) for i, n in sqlite3.connect(sys.argv[1]).execute("select id, name from customers order by id")]
print([len(r) for r in rows])
sys.exit(0 if sum(rows, []) == want and [len(r) for r in rows] == [3, 1] else 1)
)PY";
    testsupport::CommandResult r = testsupport::RunPython(
        script, {db_->path, dir_->file("split0.csv"), dir_->file("split1.csv")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_->file("split2.csv")));
}

}  // namespace

namespace {

// ---- The parts of a split export, as one set ----

using TFolder = std::map<std::string, std::string>;

// The entries of the folder, hidden ones too, and the bytes of each file.
TFolder FolderOf(const TempDir& dir)
{
    TFolder files;
    for (const std::string& name : testsupport::ListFiles(dir.path()))
        files[name] = std::filesystem::is_directory(dir.file(name)) ? "/" : ReadFile(dir.file(name));
    return files;
}

class SplitParts : public ::testing::Test {
protected:
    // Exports rows 1..rows into parts of `perFile` rows named out<n>.csv.
    void Split(int rows, int perFile, bool replace, std::function<void(int64_t, bool&)> onRow = nullptr)
    {
        TCSVDataWriter writer;
        writertest::UseIsoFormats(writer);
        writer.CSVProperties().MultipleFileProp().UseMultipleFiles = true;
        writer.CSVProperties().MultipleFileProp().RecordsPerFile = perFile;
        auto ds = writertest::Numbers(rows);
        notes_.clear();
        try {
            writertest::ExportToFile(writer, writer.CSVProperties().FileProp(), *ds, dir_->file("out.csv"), replace,
                                     onRow);
        } catch (...) {
            notes_ = writer.Notes();
            throw;
        }
        notes_ = writer.Notes();
    }
    std::string Notes() const
    {
        std::string text;
        for (const std::string& note : notes_) text += note + "\n";
        return text;
    }

    std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
    std::vector<std::string> notes_;
};

// 200 rows in 20 parts, then in 4: with "Delete file if exists" the earlier
// set goes whole, the parts past the new ones with them, and the notes say
// which; a file after a gap only looks like a part and stays. Without it,
// the parts past the new ones remain, and the notes say so.
TEST_F(SplitParts, ANewSetReplacesTheEarlierSetWhole)
{
    const struct {
        const char* what;
        int earlierPerFile;
        bool replace;
        int remaining;  // earlier parts past the new ones left in the folder
        const char* note;
    } cases[] = {
        {"replacing 20 parts", 10, true, 0, "16 parts of an earlier export, '%s' to '%s', were removed with it."},
        {"replacing 5 parts", 40, true, 0, "The part '%s' of an earlier export was removed with it."},
        {"adding to 20 parts", 10, false, 16, "16 parts of an earlier export, '%s' to '%s', remain in the folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir_ = std::make_unique<TempDir>();
        Split(200, c.earlierPerFile, true);
        testsupport::WriteFile(dir_->file("out25.csv"), "not a part");
        // Added to a folder without the new parts' names.
        if (!c.replace)
            for (int i = 0; i < 4; ++i) std::filesystem::remove(dir_->file("out" + std::to_string(i) + ".csv"));
        const TFolder earlier = FolderOf(*dir_);
        const int earlierParts = 200 / c.earlierPerFile;

        Split(200, 50, c.replace);
        TFolder expected;
        std::string rows;
        for (int i = 1; i <= 200; ++i) {
            rows += std::to_string(i) + "\r\n";
            if (i % 50 == 0) {
                expected["out" + std::to_string(i / 50 - 1) + ".csv"] = rows;
                rows.clear();
            }
        }
        for (int i = 4; i < 4 + c.remaining; ++i) {
            const std::string name = "out" + std::to_string(i) + ".csv";
            expected[name] = earlier.at(name);
        }
        expected["out25.csv"] = "not a part";
        EXPECT_EQ(FolderOf(*dir_), expected);
        const std::string first = dir_->file("out4.csv");
        const std::string last = dir_->file("out" + std::to_string(earlierParts - 1) + ".csv");
        const std::string note = earlierParts == 5 ? Format(c.note, {first}) : Format(c.note, {first, last});
        EXPECT_EQ(Notes(), note + "\n");
    }
}

// A set that replaces another is switched in whole or not at all: an export
// that fails in its third part, or is stopped there, leaves the earlier 20
// parts byte for byte and nothing of its own.
TEST_F(SplitParts, AnExportThatEndsMidwayLeavesTheEarlierSetWhole)
{
    Split(200, 10, true);
    const TFolder earlier = FolderOf(*dir_);
    EXPECT_THROW(Split(200, 50, true,
                       [](int64_t row, bool&) {
                           if (row == 120) throw EDataWriterError("the row cannot be read");
                       }),
                 EDataWriterError);
    EXPECT_EQ(FolderOf(*dir_), earlier);
    Split(200, 50, true, [](int64_t row, bool& abort) { abort = row == 120; });
    EXPECT_EQ(FolderOf(*dir_), earlier);
    EXPECT_EQ(Notes(), "");
}

}  // namespace
