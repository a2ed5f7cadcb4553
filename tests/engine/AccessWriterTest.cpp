// The Access writer: column names and types, the statements, and databases
// exported from the sample SQLite database, read back with Debian's mdbtools
// and compared value for value with python3's sqlite3 reading of the source.
//
// What mdbtools 1.0 cannot show is not expected from it: text outside the
// Basic Multilingual Plane (one "?" per UTF-16 unit), an empty text (printed
// like Null), dates before 1899-12-30 or on 9999-12-31, and milliseconds.

#include "engine/AccessDataWriter.h"
#include "engine/CoreDataExport.h"

#include "WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "platform/jet/JetTypes.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

using testsupport::ReadFile;
using testsupport::Run;
using testsupport::TempDir;

std::string Tool(const std::vector<std::string>& argv)
{
    testsupport::CommandResult r = Run(argv);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    return r.out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        if (nl > pos) lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

std::vector<std::string> Tables(const std::string& file) { return Lines(Tool({"mdb-tables", "-1", file})); }

// "[name]\t\t\tType" lines of mdb-schema for one table, as name -> type.
std::map<std::string, std::string> Schema(const std::string& file, const std::string& table)
{
    std::map<std::string, std::string> columns;
    for (const std::string& line : Lines(Tool({"mdb-schema", "-T", table, "--no-relations", file}))) {
        if (line.size() < 2 || line[0] != '\t' || line[1] != '[') continue;
        const size_t close = line.find(']');
        std::string type = line.substr(line.find_first_not_of('\t', close + 1));
        while (!type.empty() && (type.back() == ' ' || type.back() == ',')) type.pop_back();
        columns[line.substr(2, close - 2)] = type;
    }
    return columns;
}

// One object of an export run: the statement on the source and the
// destination table.
struct TObject {
    std::string sql;
    std::string table;
    bool dropTable = false;
};

// Runs the objects through one writer, as an export worker does: the file
// and the destination table set per object. Returns the failure messages,
// "" for an object that went through.
std::vector<std::string> ExportObjects(TDbConnection& conn, const std::string& file,
                                       const std::vector<TObject>& objects)
{
    TAccessDataWriter writer;
    TCoreDataExport exporter;
    exporter.DataWriter = &writer;
    std::vector<std::string> failures;
    for (const TObject& o : objects) {
        TDbQuery query(&conn, qoForwardOnly);
        query.SetSQL(o.sql);
        query.Open();
        writer.AccessProperties().FileProp().FileName = file;
        writer.AccessProperties().TableName = o.table;
        writer.AccessProperties().DropTable = o.dropTable;
        exporter.DataSet = &query;
        try {
            exporter.Execute();
            failures.emplace_back();
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        }
    }
    return failures;
}

std::string ExportMem(TMemDataSet& ds, const std::string& file, const std::string& table, bool dropTable = false)
{
    TAccessDataWriter writer;
    writer.AccessProperties().FileProp().FileName = file;
    writer.AccessProperties().TableName = table;
    writer.AccessProperties().DropTable = dropTable;
    try {
        writertest::RunExport(writer, ds);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// ---- Column names ----

TEST(AccessColumnName, RemovesRefusedCharactersCutsAndNumbers)
{
    const std::string long70(70, 'x');
    const std::string accents70 = [] {
        std::string s;
        for (int i = 0; i < 70; ++i) s += "é";
        return s;
    }();
    const std::string cut64(64, 'x');
    struct Case {
        std::string text;
        std::vector<std::string> used;
        std::string expected;
    };
    const Case cases[] = {
        {"Order.Total [net]", {}, "OrderTotal net"},
        {"amount", {"Amount"}, "amount_1"},
        {"amount", {"Amount", "amount_1", "AMOUNT_2"}, "amount_3"},
        {"..", {"a", "b"}, "column3"},
        {"", {}, "column1"},
        {"column2", {"column1", "Column2"}, "column2_1"},
        {"   lead and trail  ", {}, "lead and trail  "},
        {"!\"'`\t\r\nx", {}, "x"},
        {" . name", {}, "name"},
        {long70, {}, cut64},
        {long70, {cut64}, std::string(62, 'x') + "_1"},
        {accents70, {}, accents70.substr(0, 128)},  // 64 characters, not bytes
        {"select", {}, "select"},                   // reserved words are fine between brackets
        {"Zoë 日本", {"ZOË 日本"}, "Zoë 日本_1"},      // compared without case beyond ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakeAccessColumnName(c.text, c.used, "column"), c.expected);
    }
}

// ---- Column types ----

TEST(AccessColumnType, FollowsTheFieldTypeAndSize)
{
    struct Case {
        TFieldType type;
        int size;
        std::string expected;
        int precision = 0;
    };
    const Case cases[] = {
        {ftString, 40, "varchar(40)"},      {ftWideString, 255, "varchar(255)"}, {ftString, 256, "memo"},
        {ftFixedChar, 10, "char(10)"},      {ftFixedWideChar, 300, "memo"},      {ftSmallint, 0, "smallint"},
        {ftInteger, 0, "integer"},          {ftWord, 0, "integer"},              {ftBoolean, 0, "logical"},
        {ftFloat, 0, "double"},             {ftCurrency, 0, "currency"},         {ftDate, 0, "datetime"},
        {ftTime, 0, "datetime"},            {ftDateTime, 0, "datetime"},         {ftBytes, 16, "binary(16)"},
        {ftVarBytes, 256, "image"},         {ftAutoInc, 0, "autoincrement"},     {ftBlob, 0, "image"},
        {ftGraphic, 0, "image"},            {ftOraClob, 0, "image"},             {ftMemo, 0, "memo"},
        {ftWideMemo, 0, "memo"},            {ftFmtMemo, 0, "memo"},              {ftGuid, 38, "char(38)"},
        // Access's "long" is 32-bit: every 64-bit value fits decimal(19,0).
        {ftLargeint, 0, "decimal(19,0)"},
        // A decimal Access's decimal holds (up to 28 digits) keeps its
        // precision and scale; a wider one, or one of unknown precision,
        // is a double.
        {ftBCD, 4, "decimal(18,4)", 18},    {ftBCD, 0, "decimal(1,0)", 1},       {ftFMTBcd, 0, "decimal(28,0)", 28},
        {ftFMTBcd, 28, "decimal(28,28)", 28}, {ftFMTBcd, 10, "double", 29},      {ftFMTBcd, 10, "double", 38},
        {ftBCD, 4, "double", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FieldTypeName(c.type)) + " " + std::to_string(c.size) + " " +
                     std::to_string(c.precision));
        TMemDataSet ds;
        ds.AddColumn({"f", c.type, c.size, c.precision});
        ds.Open();
        EXPECT_EQ(AccessColumnType(ds.Fields(0)), c.expected);
    }
}

TEST(AccessColumnType, ATypeAccessCannotHoldIsRefusedBeforeTheFileIsTouched)
{
    for (TFieldType type : {ftVariant, ftTimeStamp, ftUnknown, ftADT}) {
        SCOPED_TRACE(FieldTypeName(type));
        TempDir dir;
        TMemDataSet ds;
        ds.AddColumn({"id", ftInteger});
        ds.AddColumn({"odd one", type});
        ds.AppendRow({TDbValue::FromInteger(1), TDbValue::FromString("x")});
        ds.Open();
        EXPECT_EQ(ExportMem(ds, dir.file("t.mdb"), "t"), "Unable to convert the field 'odd one' to Access!");
        EXPECT_FALSE(std::filesystem::exists(dir.file("t.mdb")));
    }
}

// ---- Statements ----

TEST(AccessStatements, NamesComeFromLabelsFieldNamesOrThePosition)
{
    TempDir dir;
    const std::string file = dir.file("s.mdb");
    const std::string long70 = std::string(60, 'n') + "0123456789";
    const std::string long70b = std::string(60, 'n') + "0123zzzzzz";
    TMemDataSet ds;
    ds.AddColumn({"id", ftInteger});
    ds.AddColumn({"Order.Total [net]", ftCurrency});
    ds.AddColumn({"Amount", ftFloat});
    ds.AddColumn({"amount", ftFloat});
    ds.AddColumn({"", ftString, 10});
    ds.AddColumn({"..", ftMemo});
    ds.AddColumn({"date", ftBlob});
    ds.AddColumn({long70, ftInteger});
    ds.AddColumn({long70b, ftInteger});
    ds.AppendRow({TDbValue::FromInteger(1), TDbValue::FromCurrency(25000), TDbValue::FromFloat(1.5),
                  TDbValue::FromFloat(-2), TDbValue::FromString("ten chars!"), TDbValue::FromString("memo"),
                  TDbValue::FromBytes("blob"), TDbValue::FromInteger(8), TDbValue::FromInteger(9)});
    ds.Open();
    ds.Fields(0).SetDisplayLabel("Key");
    TAccessDataWriter writer;
    writer.AccessProperties().FileProp().FileName = file;
    writer.AccessProperties().TableName = "select";
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    exporter.Execute();
    const std::string cut = std::string(60, 'n') + "0123";
    const std::string cut2 = std::string(60, 'n') + "01_1";
    EXPECT_EQ(writer.CreateTableSQL(),
              "create table [select](\r\n[Key] integer, \r\n[OrderTotal net] currency, \r\n[Amount] double, \r\n"
              "[amount_1] double, \r\n[column4] varchar(10), \r\n[column6] memo, \r\n[date] image, \r\n[" +
                  cut + "] integer, \r\n[" + cut2 + "] integer)");
    EXPECT_EQ(writer.InsertSQL(), "insert into [select]([Key], [OrderTotal net], [Amount], [amount_1], [column4], "
                                  "[column6], [date], [" + cut + "], [" + cut2 +
                                      "]) values (:param0, :param1, :param2, :param3, :param4, :param5, "
                                      ":param6, :param7, :param8)");
    // Names cut to 64 characters collide, and the second is numbered.
    EXPECT_EQ(Tables(file), std::vector<std::string>{"select"});
    std::vector<std::string> names;
    for (const auto& [name, type] : Schema(file, "select")) names.push_back(name);
    std::vector<std::string> expected{"Key", "OrderTotal net", "Amount", "amount_1", "column4",
                                      "column6", "date", cut, cut2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Tool({"mdb-export", "-b", "hex", file, "select"}),
              "Key,OrderTotal net,Amount,amount_1,column4,column6,date," + cut + "," + cut2 +
                  "\n1,2.5000,1.5,-2,\"ten chars!\",\"memo\",\"626C6F62\",8,9\n");
}

TEST(AccessStatements, ATableNameWithAClosingBracketIsRefusedBeforeAnyStatement)
{
    TempDir dir;
    auto ds = writertest::Numbers(2);
    EXPECT_EQ(ExportMem(*ds, dir.file("b.mdb"), "a]b"),
              "Unable to create the access table 'a]b'.\r\n"
              "The name holds the character ']', which Access does not allow in names.");
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.mdb")));
}

// ---- Settings and registration ----

TEST(AccessSettings, AnswerTheFileCapabilityOnlyAndAcceptAnExistingFile)
{
    RegisterAccessDataWriter();
    std::unique_ptr<TCoreDataWriter> writer = CreateDataWriter(TExportTypeCode::MDB);
    ASSERT_TRUE(dynamic_cast<TAccessDataWriter*>(writer.get()));
    std::unique_ptr<TDataWriterProperties> props = CreateDataWriterProperties(TExportTypeCode::MDB);
    auto* access = dynamic_cast<TAccessWriterProperties*>(props.get());
    ASSERT_TRUE(access);
    IFileWritable* file = Supports<IFileWritable>(access);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->CanAppendToExistingFile());
    EXPECT_FALSE(Supports<IMultipleFileWritable>(access));
    EXPECT_FALSE(Supports<ICaptionWritable>(access));
    EXPECT_FALSE(Supports<ITextWritable>(access));

    access->TableName = "Orders";
    access->DropTable = true;
    file->SetFileName("/x/out.mdb");
    TAccessWriterProperties copy;
    copy.Assign(*access);
    EXPECT_EQ(copy.TableName, "Orders");
    EXPECT_TRUE(copy.DropTable);
    EXPECT_EQ(copy.FileProp().FileName, "/x/out.mdb");
}

// ---- Values of the types SQLite cannot give, read back by mdbtools ----

TEST(AccessValues, EveryColumnTypeHoldsItsValuesAsMdbtoolsReadsThem)
{
    TempDir dir;
    const std::string file = dir.file("types.mdb");
    TMemDataSet ds;
    ds.AddColumn({"cur", ftCurrency});
    ds.AddColumn({"small", ftSmallint});
    ds.AddColumn({"int", ftInteger});
    ds.AddColumn({"word", ftWord});
    ds.AddColumn({"auto", ftAutoInc});
    ds.AddColumn({"fixed", ftFixedChar, 6});
    ds.AddColumn({"guid", ftGuid, 38});
    ds.AddColumn({"raw", ftBytes, 4});  // no zero byte: mdbtools stops a Binary value there
    ds.AddColumn({"bcd", ftBCD, 2, 10});
    ds.AddColumn({"big", ftLargeint});
    ds.AddColumn({"real", ftFloat, 0, kSingleFloatPrecision});
    TBcd bcd;
    ASSERT_TRUE(TryStrToBcd("-12345678.25", bcd));
    ds.AppendRow({TDbValue::FromCurrency(-9223372036854775807LL), TDbValue::FromInteger(-32768),
                  TDbValue::FromInteger(2147483647), TDbValue::FromInteger(65535), TDbValue::FromInteger(7),
                  TDbValue::FromString("ab    "), TDbValue::FromString("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
                  TDbValue::FromBytes("\x01\xff\x80\x7f"), TDbValue::FromBcd(bcd),
                  TDbValue::FromInteger(INT64_MIN), TDbValue::FromSingle(-0.005f)});
    ds.AppendRow({TDbValue::FromCurrency(123456), TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue(),
                  TDbValue(), TDbValue(), TDbValue(), TDbValue(), TDbValue()});
    ds.Open();
    ASSERT_EQ(ExportMem(ds, file, "types"), "");

    const std::map<std::string, std::string> expectedTypes = {
        {"cur", "Currency"},     {"small", "Integer"},  {"int", "Long Integer"},
        {"word", "Long Integer"}, {"auto", "Long Integer"}, {"fixed", "Text (6)"},
        {"guid", "Text (38)"},   {"raw", "Binary"}, {"bcd", "Numeric (10, 2)"},
        {"big", "Numeric (19, 0)"}, {"real", "Double"},
    };
    EXPECT_EQ(Schema(file, "types"), expectedTypes);
    EXPECT_EQ(Tool({"mdb-export", "-0", "NULL", "-b", "hex", file, "types"}),
              "cur,small,int,word,auto,fixed,guid,raw,bcd,big,real\n"
              "-922337203685477.5807,-32768,2147483647,65535,7,\"ab    \","
              "\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\",\"01FF807F\",-12345678.25,-9223372036854775808,-0.005\n"
              "12.3456,NULL,NULL,NULL,8,NULL,NULL,NULL,NULL,NULL,NULL\n");
}

TEST(AccessValues, AValueLargerThanItsColumnFailsTheObjectAndAddsNoTable)
{
    TempDir dir;
    const std::string file = dir.file("v.mdb");
    auto first = writertest::Numbers(3);
    ASSERT_EQ(ExportMem(*first, file, "kept"), "");
    const std::string before = ReadFile(file);

    struct Case {
        TColumnInfo column;
        TDbValue bad;
        std::string message;
    };
    const Case cases[] = {
        {{"name", ftWideString, 5}, TDbValue::FromString("abcdef"),
         "The column 'name' of the table 't' cannot hold a text of 6 characters (at most 5). (row 2)"},
        {{"n", ftSmallint}, TDbValue::FromInteger(40000),
         "The column 'n' of the table 't' cannot hold the value 40000 (out of range). (row 2)"},
        {{"when", ftDate}, TDbValue::FromDateTime(EncodeDate(1, 1, 1)),
         "The column 'when' of the table 't' cannot hold a date outside the years 100 to 9999. (row 2)"},
        {{"raw", ftBytes, 2}, TDbValue::FromBytes("abc"),
         "The column 'raw' of the table 't' cannot hold 3 bytes (at most 2). (row 2)"},
        {{"note", ftMemo}, TDbValue::FromString("\xEF\xBB\xBF\xE4\xB8\x80"),
         "The column 'note' of the table 't' cannot hold a text that begins with U+FEFF (a byte-order mark) "
         "and holds U+4E00: Jet keeps such a text only in its compressed form, which has no place for a "
         "character whose UTF-16 form holds a zero low byte. (row 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column.Name);
        TMemDataSet ds;
        ds.AddColumn(c.column);
        ds.AppendRow({TDbValue()});
        ds.AppendRow({c.bad});
        ds.Open();
        EXPECT_EQ(ExportMem(ds, file, "t"), c.message);
        EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
    }
    EXPECT_EQ(Tables(file), std::vector<std::string>{"kept"});
}

// mdb-reader, a second reader of our files (installed by scripts/setup.sh
// beside its adapter, mdbreader/mdb_rows.mjs).
const std::string kMdbReader = std::string(TW_SOURCE_DIR) + "/tests/engine/mdbreader";

bool HaveMdbReader()
{
    return testsupport::HaveProgram("node") &&
           std::filesystem::exists(kMdbReader + "/node_modules/mdb-reader/package.json");
}

// Access holds every moment of 1 January 100 to 31 December 9999, the first
// day's times after midnight too; a moment before it is refused. mdb-reader
// reads them back (mdbtools shows no date before 1899-12-30). It counts the
// stored days straight on from 30 December 1899, where Access reads a value
// before that day as the day (its whole part) and the time from the start of
// it (the fraction, without its sign): the script reads its dates so.
TEST(AccessValues, EveryMomentOfTheYears100To9999IsHeld)
{
    TempDir dir;
    const std::string file = dir.file("edges.mdb");
    const int moments[][6] = {{100, 1, 1, 0, 0, 0},     {100, 1, 1, 0, 0, 1},       {100, 1, 1, 12, 0, 0},
                              {100, 1, 1, 23, 59, 59},  {100, 1, 2, 6, 30, 0},      {1899, 12, 29, 23, 59, 59},
                              {1899, 12, 30, 0, 0, 1},  {9999, 12, 31, 23, 59, 59}};
    TMemDataSet ds;
    ds.AddColumn({"at", ftDateTime});
    std::string want;
    for (const auto& m : moments) {
        ds.AppendRow({TDbValue::FromDateTime(EncodeDateTime(m[0], m[1], m[2], m[3], m[4], m[5], 0))});
        want += testsupport::CFormat("%04d-%02d-%02d %02d:%02d:%02d\n", m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    ds.Open();
    ASSERT_EQ(ExportMem(ds, file, "t"), "");

    for (int hour : {0, 23}) {
        TMemDataSet before;
        before.AddColumn({"at", ftDateTime});
        before.AppendRow({TDbValue::FromDateTime(EncodeDateTime(99, 12, 31, hour, 59, 59, 0))});
        before.Open();
        EXPECT_EQ(ExportMem(before, dir.file("before.mdb"), "t"),
                  "The column 'at' of the table 't' cannot hold a date outside the years 100 to 9999. (row 1)");
    }

    if (!HaveMdbReader()) GTEST_SKIP() << "mdb-reader is not installed (scripts/setup.sh installs it): not read back";
    const auto r = testsupport::RunPython(R"PY(
import datetime, json, subprocess, sys
reader, mdb = sys.argv[1], sys.argv[2]
out = subprocess.run(["node", reader + "/mdb_rows.mjs", mdb, "t"], check=True, capture_output=True).stdout
epoch = datetime.datetime(1899, 12, 30)
for (iso,) in json.loads(out)["t"]["rows"]:
    delta = datetime.datetime.fromisoformat(iso.replace("Z", "")) - epoch
    seconds = delta.days * 86400 + delta.seconds
    day = -(-seconds // 86400) if seconds < 0 else seconds // 86400
    print(epoch + datetime.timedelta(days=day, seconds=abs(seconds - day * 86400)))
)PY",
                                          {kMdbReader, file});
    EXPECT_EQ(r.out, want) << r.err;
}

TEST(AccessValues, ATableAccessCannotHoldDoesNotCostTheTableItWouldReplace)
{
    TempDir dir;
    const std::string file = dir.file("r.mdb");
    auto first = writertest::Numbers(2);
    ASSERT_EQ(ExportMem(*first, file, "t"), "");
    const std::string before = ReadFile(file);

    // 250 large integers need more than the 4,080 bytes of an Access row;
    // 256 columns are more than a table holds.
    for (int count : {250, 256}) {
        SCOPED_TRACE(count);
        TMemDataSet wide;
        for (int i = 0; i < count; ++i) wide.AddColumn({"c" + std::to_string(i), ftLargeint});
        wide.AppendRow(std::vector<TDbValue>(count, TDbValue::FromInteger(1)));
        wide.Open();
        const std::string message = ExportMem(wide, file, "T", true);
        EXPECT_EQ(message.rfind("Unable to create the access table 'T'.\r\n", 0), 0u) << message;
        EXPECT_EQ(message.find("~"), std::string::npos) << message;
        EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
    }
    EXPECT_EQ(Tool({"mdb-export", file, "t"}), "n\n1\n2\n");
}

TEST(AccessValues, AStoppedExportAddsNoTable)
{
    TempDir dir;
    const std::string file = dir.file("stop.mdb");
    auto first = writertest::Numbers(1);
    ASSERT_EQ(ExportMem(*first, file, "kept"), "");
    const std::string before = ReadFile(file);

    auto ds = writertest::Numbers(10);
    TAccessDataWriter writer;
    writer.AccessProperties().FileProp().FileName = file;
    writer.AccessProperties().TableName = "stopped";
    TCoreDataExport exporter;
    exporter.DataSet = ds.get();
    exporter.DataWriter = &writer;
    exporter.OnExportRecord = [](TCoreDataExport&, int64_t n, bool& abort) { abort = n == 4; };
    exporter.Execute();
    EXPECT_TRUE(exporter.Aborted());
    EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
    EXPECT_EQ(Tables(file), std::vector<std::string>{"kept"});
}

TEST(AccessValues, ARefusedRowOrAStopWithDropTableKeepsTheTableItWouldReplace)
{
    TempDir dir;
    const std::string file = dir.file("keep.mdb");
    auto first = writertest::Numbers(3);
    ASSERT_EQ(ExportMem(*first, file, "t"), "");
    const std::string before = ReadFile(file);
    const std::string shown = Tool({"mdb-export", file, "t"});
    ASSERT_EQ(shown, "n\n1\n2\n3\n");

    // A text longer than its column, in the second row.
    TMemDataSet ds;
    ds.AddColumn({"name", ftWideString, 5});
    ds.AppendRow({TDbValue::FromString("short")});
    ds.AppendRow({TDbValue::FromString("abcdef")});
    ds.Open();
    EXPECT_EQ(ExportMem(ds, file, "T", true),
              "The column 'name' of the table 'T' cannot hold a text of 6 characters (at most 5). (row 2)");
    EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
    EXPECT_EQ(Tool({"mdb-export", file, "t"}), shown);

    // Stopped by the user after a few rows.
    auto more = writertest::Numbers(10);
    TAccessDataWriter writer;
    writer.AccessProperties().FileProp().FileName = file;
    writer.AccessProperties().TableName = "t";
    writer.AccessProperties().DropTable = true;
    TCoreDataExport exporter;
    exporter.DataSet = more.get();
    exporter.DataWriter = &writer;
    exporter.OnExportRecord = [](TCoreDataExport&, int64_t n, bool& abort) { abort = n == 4; };
    exporter.Execute();
    EXPECT_TRUE(exporter.Aborted());
    EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
    EXPECT_EQ(Tables(file), std::vector<std::string>{"t"});
    EXPECT_EQ(Tool({"mdb-export", file, "t"}), shown);
}

TEST(AccessValues, NamesAccessRefusesFailWithTheReason)
{
    TempDir dir;
    const std::string file = dir.file("n.mdb");
    auto ds = writertest::Numbers(1);
    const std::string long65(65, 't');
    EXPECT_EQ(ExportMem(*ds, file, long65),
              "Unable to create the access table '" + long65 + "'.\r\nThe table name '" + long65 +
                  "' is longer than 64 characters.");
    EXPECT_EQ(ExportMem(*ds, file, "a.b"),
              "Unable to create the access table 'a.b'.\r\nThe table name 'a.b' holds a character Access does not "
              "allow in names ('.').");
    EXPECT_EQ(ExportMem(*ds, file, ""), "Unable to create the access table ''.\r\nA table name must not be empty.");
    EXPECT_TRUE(Tables(file).empty());
}

TEST(AccessDatabase, AFileThatIsNoDatabaseIsNotOpenedNorChanged)
{
    TempDir dir;
    const std::string file = dir.file("not.mdb");
    testsupport::WriteFile(file, "just some text, not a database");
    auto ds = writertest::Numbers(1);
    const std::string message = ExportMem(*ds, file, "t");
    EXPECT_EQ(message.rfind("Unable to open the access database '" + file + "'.\r\n", 0), 0u) << message;
    EXPECT_EQ(ReadFile(file), "just some text, not a database");
}

TEST(AccessDatabase, ADatabaseThatCannotBeCreatedIsAnError)
{
    TempDir dir;
    const std::string file = dir.file("no such folder/t.mdb");
    auto ds = writertest::Numbers(1);
    const std::string message = ExportMem(*ds, file, "t");
    EXPECT_EQ(message.rfind("Unable to create the access database '" + file + "'.\r\n", 0), 0u) << message;
}

TEST(AccessDatabase, ASecondWriterOfTheSameFileIsTurnedAwayWhileTheFirstWrites)
{
    TempDir dir;
    const std::string file = dir.file("busy.mdb");
    auto rows = writertest::Numbers(3);
    TAccessDataWriter first;
    first.AccessProperties().FileProp().FileName = file;
    first.AccessProperties().TableName = "first";
    first.BeginExport(*rows);

    auto other = writertest::Numbers(1);
    const std::string message = ExportMem(*other, file, "second");
    EXPECT_EQ(message.rfind("Unable to open the access database '" + file + "'.\r\n", 0), 0u) << message;

    for (; !rows->Eof(); rows->Next()) first.ExportRecord(*rows);
    first.Commit();
    first.EndExport();
    EXPECT_EQ(Tables(file), std::vector<std::string>{"first"});
    EXPECT_EQ(Tool({"mdb-export", file, "first"}), "n\n1\n2\n3\n");
}

// ---- Decimals, read back by mdbtools and mdb-reader ----

TDbValue Dec(const std::string& text)
{
    TBcd bcd;
    EXPECT_TRUE(TryStrToBcd(text, bcd)) << text;
    return TDbValue::FromBcd(bcd);
}

// Compares the tables `names` of `file` with the decimals in `json` (one
// list of columns per table, each [precision, scale, [values]]): a column of
// precision up to 28 is Numeric (p, s) and holds each value exactly, as
// mdb-export and mdb-reader read it; a wider one is a Double and holds the
// nearest double, as mdb-reader reads it (mdbtools prints fewer digits).
// Prints how many values are not exactly themselves.
const char* const kDecimalsScript = R"PY(
import decimal, json, subprocess, sys
mdb, reader, names = sys.argv[1], sys.argv[2], sys.argv[3:]
want = json.load(sys.stdin)
def tool(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8")
read = json.loads(tool("node", reader + "/mdb_rows.mjs", mdb, *names)) if reader else None
inexact = 0
for name, columns in zip(names, want):
    kinds = {}
    for line in tool("mdb-schema", "-T", name, "--no-relations", mdb).split("\n"):
        if line.startswith("\t["):
            column, kind = line[2:].split("]", 1)
            kinds[column] = kind.strip("\t ,")
    lines = tool("mdb-export", "-0", "NULL", mdb, name).split("\n")
    header, rows = lines[0].split(","), [line.split(",") for line in lines[1:] if line]
    for c, (p, s, values) in enumerate(columns):
        column = "d%d_%d" % (p, s)
        assert header[c] == column, (header[c], column)
        exact = p <= 28
        kind = "Numeric (%d, %d)" % (p, s) if exact else "Double"
        if kinds[column] != kind:
            sys.exit("%s is %s, not %s" % (column, kinds[column], kind))
        for r, w in enumerate(values):
            w = decimal.Decimal(w)
            if exact and decimal.Decimal(rows[r][c]) != w:
                sys.exit("mdb-export: %s row %d is %s, not %s" % (column, r, rows[r][c], w))
            if read is not None:
                g = read[name]["rows"][r][c]
                if decimal.Decimal(str(g)) != w and (exact or g != float(w)):
                    sys.exit("mdb-reader: %s row %d is %r, not %s" % (column, r, g, w))
            if not exact and decimal.Decimal(repr(float(w))) != w:
                inexact += 1
print(inexact)
)PY";

// Exports the decimal columns (name "d<p>_<s>", one value per row) into
// table `table` of `file`; gives the export's failure (empty when none) and
// adds its notes to `notes`.
std::string ExportDecimals(const std::string& file, const std::string& table,
                           const std::vector<std::pair<int, int>>& types,
                           const std::vector<std::vector<std::string>>& values, std::vector<std::string>& notes)
{
    TMemDataSet ds;
    for (const auto& [p, s] : types)
        ds.AddColumn({"d" + std::to_string(p) + "_" + std::to_string(s), ftFMTBcd, s, p});
    for (size_t r = 0; r < values[0].size(); ++r) {
        std::vector<TDbValue> row;
        for (const auto& column : values) row.push_back(Dec(column[r]));
        ds.AppendRow(row);
    }
    ds.Open();
    TAccessDataWriter writer;
    writer.AccessProperties().FileProp().FileName = file;
    writer.AccessProperties().TableName = table;
    try {
        writertest::RunExport(writer, ds);
    } catch (const std::exception& e) {
        return e.what();
    }
    notes.insert(notes.end(), writer.Notes().begin(), writer.Notes().end());
    return {};
}

// A decimal of 28 digits or fewer gets an Access decimal of its precision
// and scale and keeps every digit, where a double changed them without a
// word (123456789012345678 became 123456789012345680); a wider one is a
// double, and each value it cannot hold is written as the nearest double
// and counted, as are places past a column's scale, rounded half away from
// zero. A value with more whole digits than its column holds fails the
// object, naming the value and the column.
TEST(AccessValues, DecimalsKeepEveryDigitOrAreSaid)
{
    TempDir dir;
    const std::string file = dir.file("dec.mdb");
    const std::vector<std::pair<int, int>> types = {{18, 0}, {28, 28}, {28, 0}, {19, 4}, {38, 10}, {5, 2}};
    const std::vector<std::vector<std::string>> values = {
        {"123456789012345678", "900000000000000001", "-999999999999999999", "0"},
        {"0.9999999999999999999999999999", "-0.9999999999999999999999999999", "0.0000000000000000000000000001",
         "-0.0000000000000000000000000001"},
        {"9999999999999999999999999999", "-9999999999999999999999999999", "1", "-1"},
        {"-123456789012345.6789", "922337203685477.5807", "0.0001", "0"},
        {"12345678901234567.8901234567", "-1.5", "-9999999999999999999999999999.9999999999", "0.1"},
        {"1.005", "-999.994", "0.1", "-2.5"},
    };
    std::vector<std::string> notes;
    ASSERT_EQ(ExportDecimals(file, "dec", types, values, notes), "");
    EXPECT_EQ(notes, std::vector<std::string>{"4 value(s) with more digits than their Access column holds were "
                                              "written as the nearest number it holds: 2 in column \"d38_10\", 2 in "
                                              "column \"d5_2\"."});
    EXPECT_EQ(Tool({"mdb-export", "-0", "NULL", file, "dec"}),
              "d18_0,d28_28,d28_0,d19_4,d38_10,d5_2\n"
              "123456789012345678,0.9999999999999999999999999999,9999999999999999999999999999,"
              "-123456789012345.6789,1.234567890123457e+16,1.01\n"
              "900000000000000001,-0.9999999999999999999999999999,-9999999999999999999999999999,"
              "922337203685477.5807,-1.5,-999.99\n"
              "-999999999999999999,0.0000000000000000000000000001,1,0.0001,-1e+28,0.10\n"
              "0,-0.0000000000000000000000000001,-1,0.0000,0.1,-2.50\n");

    // The values as the columns hold them, read by both readers.
    const std::string json = R"([[[18, 0, ["123456789012345678", "900000000000000001", "-999999999999999999", "0"]],
        [28, 28, ["0.9999999999999999999999999999", "-0.9999999999999999999999999999",
                  "0.0000000000000000000000000001", "-0.0000000000000000000000000001"]],
        [28, 0, ["9999999999999999999999999999", "-9999999999999999999999999999", "1", "-1"]],
        [19, 4, ["-123456789012345.6789", "922337203685477.5807", "0.0001", "0"]],
        [38, 10, ["12345678901234567.8901234567", "-1.5", "-9999999999999999999999999999.9999999999", "0.1"]],
        [5, 2, ["1.01", "-999.99", "0.1", "-2.5"]]]])";
    const testsupport::CommandResult r =
        testsupport::RunPython(kDecimalsScript, {file, HaveMdbReader() ? kMdbReader : "", "dec"}, json);
    EXPECT_EQ(r.out, "2\n") << r.err;

    // More whole digits than decimal(5,2) holds, after rounding too.
    for (const char* value : {"1000", "-999.995"}) {
        EXPECT_EQ(ExportDecimals(file, "over", {{5, 2}}, {{value}}, notes),
                  "The column 'd5_2' of the table 'over' cannot hold the value " + std::string(value) +
                      " (more digits than its precision). (row 1)");
    }
    EXPECT_EQ(Tables(file), std::vector<std::string>{"dec"});
}

// Every decimal(p, s) the server holds at the edges of its type (both
// extremes and the smallest step), one column each, in tables of at most
// 200 columns: a precision up to 28 keeps every digit; past it, the column
// is a double, each value is the nearest double, and the notes count
// exactly those that are not the value.
TEST(AccessValues, EveryPrecisionAndScaleKeepsItsValueOrIsTheNearestDoubleAndSaid)
{
    TempDir dir;
    const std::string file = dir.file("every.mdb");
    std::vector<std::pair<int, int>> types;
    std::vector<std::vector<std::string>> values;
    std::vector<std::string> tables;
    std::vector<std::string> notes;
    std::string json = "[";
    const auto flush = [&] {
        tables.push_back("t" + std::to_string(tables.size()));
        EXPECT_EQ(ExportDecimals(file, tables.back(), types, values, notes), "");
        json += std::string(tables.size() > 1 ? ", [" : "[");
        for (size_t c = 0; c < types.size(); ++c) {
            json += std::string(c ? ", " : "") + "[" + std::to_string(types[c].first) + ", " +
                    std::to_string(types[c].second) + ", [\"" + values[c][0] + "\", \"" + values[c][1] + "\", \"" +
                    values[c][2] + "\"]]";
        }
        json += "]";
        types.clear();
        values.clear();
    };
    for (const testsupport::DecimalEdges& d : testsupport::EveryDecimalAtItsEdges()) {
        types.emplace_back(d.Precision, d.Scale);
        values.push_back(d.Values);
        if (types.size() == 200) flush();
    }
    flush();
    json += "]";
    int noted = 0;
    for (const std::string& note : notes)
        if (note.find("more digits than their Access column holds") != std::string::npos)
            noted += std::stoi(note.substr(0, note.find(' ')));
    std::vector<std::string> args = {file, HaveMdbReader() ? kMdbReader : ""};
    args.insert(args.end(), tables.begin(), tables.end());
    const testsupport::CommandResult r = testsupport::RunPython(kDecimalsScript, args, json);
    EXPECT_EQ(r.out, std::to_string(noted) + "\n") << r.err;
    EXPECT_GT(noted, 0);
}

// ---- Exports from the sample SQLite database ----

// Compares tables of the .mdb with the source rows as python3's sqlite3 reads
// them: mdb-ver, mdb-tables, mdb-count and every value of mdb-export.
// Arguments: the .mdb, the SQLite file, the expected table names joined by
// "|", then pairs of table and source statement.
const char* const kCompareScript = R"PY(
import datetime, decimal, math, re, sqlite3, subprocess, sys

def tool(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8")

def parse_csv(text):
    # mdb-export CSV: quoted texts with doubled quotes; NULL bare (-0 NULL).
    rows, row, field, quoted, was_quoted, i = [], [], "", False, False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == '"' and text[i + 1:i + 2] == '"':
                field += '"'; i += 1
            elif c == '"':
                quoted = False
            else:
                field += c
        elif c == '"':
            quoted = was_quoted = True
        elif c in ",\n":
            row.append(field if was_quoted else (None if field == "NULL" else field))
            field, was_quoted = "", False
            if c == "\n":
                rows.append(row); row = []
        else:
            field += c
        i += 1
    return rows

def as_mdbtools_text(s):
    # mdbtools prints one "?" per UTF-16 unit of a character beyond the BMP.
    return "".join("??" if ord(ch) > 0xFFFF else ch for ch in s)

def seconds(text):
    # "2024-02-29", "13:45:30", "2024-02-29 13:45:30.123" as Access holds them,
    # to the nearest second (mdb-export shows no fractions).
    if len(text) <= 12 and ":" in text:
        text = "1899-12-30 " + text
    d = datetime.datetime.fromisoformat(text)
    return d.replace(microsecond=0) + datetime.timedelta(seconds=round(d.microsecond / 1e6))

def mdb_seconds(text):
    day, time = text.split(" ")
    h, m, s = (int(x) for x in time.split(":"))
    return datetime.datetime.fromisoformat(day) + datetime.timedelta(hours=h, minutes=m, seconds=s)

def matches(kind, want, got):
    if want is None:
        return got is None or (kind == "Boolean NOT NULL" and got == "0")
    if kind.startswith("DateTime"):
        w = seconds(want)
        if got is not None and got.startswith("1900-01-00") and (w < datetime.datetime(1899, 12, 30) or w.date() == datetime.date(9999, 12, 31)):
            return True  # outside what mdbtools shows
        return got is not None and mdb_seconds(got) == w
    if got is None:
        # An empty text prints like Null, and so does an empty Binary (not OLE) value.
        return want == "" or (want == b"" and not kind.startswith("OLE"))
    if isinstance(want, bytes):
        return got == want.hex().upper()
    numeric = re.match(r"Numeric \((\d+), (\d+)\)", kind)
    if numeric:
        # SQLite's driver gives a declared decimal(12,2) no scale: the value
        # rounded half away from zero to the column's (said in the notes).
        step = decimal.Decimal(1).scaleb(-int(numeric.group(2)))
        exact = decimal.Decimal(repr(want) if isinstance(want, float) else str(want))
        return decimal.Decimal(got) == exact.quantize(step, rounding=decimal.ROUND_HALF_UP)
    if isinstance(want, float) or kind == "Double":
        return math.isclose(float(got), float(want), rel_tol=1e-14, abs_tol=0.0)
    if isinstance(want, int):
        return int(got) == want
    return got == as_mdbtools_text(want)

mdb, source, tables = sys.argv[1], sys.argv[2], sys.argv[3].split("|")
bad = []
if tool("mdb-ver", mdb) != "JET4\n":
    bad.append("mdb-ver: " + tool("mdb-ver", mdb))
if sorted(tool("mdb-tables", "-1", mdb).split("\n")[:-1]) != sorted(tables):
    bad.append("tables: %r" % tool("mdb-tables", "-1", mdb))
con = sqlite3.connect(source)
pairs = sys.argv[4:]
for table, sql in zip(pairs[0::2], pairs[1::2]):
    want = con.execute(sql).fetchall()
    if int(tool("mdb-count", mdb, table)) != len(want):
        bad.append("%s: mdb-count %s, expected %d" % (table, tool("mdb-count", mdb, table).strip(), len(want)))
    kinds = {}
    for line in tool("mdb-schema", "-T", table, "--no-relations", mdb).split("\n"):
        if line.startswith("\t["):
            name, kind = line[2:].split("]", 1)
            kinds[name] = kind.strip("\t ,")
    got = parse_csv(tool("mdb-export", "-0", "NULL", "-b", "hex", "-T", "%Y-%m-%d %H:%M:%S", mdb, table))
    header, got = got[0], got[1:]
    if len(got) != len(want):
        bad.append("%s: %d rows, expected %d" % (table, len(got), len(want)))
    for r, (g, w) in enumerate(zip(got, want)):
        for c, name in enumerate(header):
            if not matches(kinds[name], w[c], g[c]):
                bad.append("%s row %d %s (%s): %r vs %r" % (table, r, name, kinds[name], (g[c] or "")[:60], w[c] if not isinstance(w[c], (bytes, str)) else w[c][:60]))
print("\n".join(bad[:40]))
sys.exit(1 if bad else 0)
)PY";

class AccessFromSQLite : public writertest::SampleDatabaseSuite {
protected:
    void SetUp() override
    {
        conn_.SetOdbcConnectionString(db_->connectionString);
        conn_.Open();
    }

    void Compare(const std::string& file, const std::string& tables,
                 const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        std::vector<std::string> args{file, db_->path, tables};
        for (const auto& [table, sql] : pairs) {
            args.push_back(table);
            args.push_back(sql);
        }
        testsupport::CommandResult r = testsupport::RunPython(kCompareScript, args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }

    TOdbcConnection conn_;
};

TEST_F(AccessFromSQLite, ThreeObjectsThenAReplacementAndAnAddition)
{
    TempDir out;
    const std::string file = out.file("run.mdb");
    const std::string customers = "select * from customers order by id";
    const std::string orders = "select * from orders order by id";
    const std::string longTexts = "select * from long_texts order by id";
    std::vector<std::string> failures = ExportObjects(
        conn_, file, {{customers, "customers"}, {orders, "orders"}, {longTexts, "long_texts"}});
    EXPECT_EQ(failures, std::vector<std::string>(3));
    Compare(file, "customers|orders|long_texts",
            {{"customers", customers}, {"orders", orders}, {"long_texts", longTexts}});
    // SQLite's driver gives the DECIMAL(12,2) of credit no scale.
    EXPECT_EQ(Schema(file, "customers"),
              (std::map<std::string, std::string>{{"id", "Numeric (19, 0)"},
                                                  {"name", "Text (40)"},
                                                  {"city", "Memo/Hyperlink (255)"},
                                                  {"active", "Boolean NOT NULL"},
                                                  {"created", "DateTime"},
                                                  {"credit", "Numeric (12, 0)"}}));

    // Second run: orders replaced by other rows, all_types added (without
    // the row whose year 1 Access cannot hold), a view, and the table whose
    // name and columns hold quotes.
    const std::string fewerOrders = "select id, note from orders where id > 10 order by id";
    const std::string allTypes = "select * from all_types where id <> 2 order by id";
    const std::string view = "select * from customer_totals order by customer_id";
    const std::string details = "select * from \"order 'details\"\"\" order by 1";
    // Every row of all_types but the column with year 1: the low ends, an
    // empty blob, text beyond the BMP.
    const std::string lowEnds = "select id, i_small, i_int, i_big, f_real, f_double, d_dec, d_num, b_bool, t_time, "
                                "t_datetime, s_varchar, s_char, s_text, bin from all_types order by id";
    failures = ExportObjects(conn_, file,
                             {{fewerOrders, "Orders", true},  // found without case
                              {allTypes, "all_types"},
                              {view, "customer_totals", true},
                              {details, "order details"},
                              {lowEnds, "low ends"}});
    EXPECT_EQ(failures, std::vector<std::string>(5));
    Compare(file, "customers|Orders|long_texts|all_types|customer_totals|order details|low ends",
            {{"customers", customers},
             {"Orders", fewerOrders},
             {"long_texts", longTexts},
             {"all_types", allTypes},
             {"customer_totals", view},
             {"order details", details},
             {"low ends", lowEnds}});
    EXPECT_EQ(Schema(file, "Orders"),
              (std::map<std::string, std::string>{{"id", "Numeric (19, 0)"}, {"note", "Memo/Hyperlink (255)"}}));
    EXPECT_EQ(Schema(file, "order details"),
              (std::map<std::string, std::string>{{"line id", "Numeric (19, 0)"}, {"the text", "Text (20)"}}));
    const std::map<std::string, std::string> allTypesSchema = Schema(file, "all_types");
    EXPECT_EQ(allTypesSchema.at("i_big"), "Numeric (19, 0)");
    EXPECT_EQ(allTypesSchema.at("b_bool"), "Boolean NOT NULL");
    EXPECT_EQ(allTypesSchema.at("t_time"), "DateTime");
    EXPECT_EQ(allTypesSchema.at("s_text"), "Memo/Hyperlink (255)");
    EXPECT_EQ(allTypesSchema.at("bin"), "OLE (255)");
}

TEST_F(AccessFromSQLite, AnExistingTableWithoutDropTableFailsAndTheFileStaysIntact)
{
    TempDir out;
    const std::string file = out.file("keep.mdb");
    const std::string customers = "select * from customers order by id";
    ASSERT_EQ(ExportObjects(conn_, file, {{customers, "customers"}}), std::vector<std::string>(1));
    const std::string before = ReadFile(file);

    const std::vector<std::string> failures =
        ExportObjects(conn_, file, {{"select id from orders", "CUSTOMERS"}, {"select * from all_types", "all_types"}});
    EXPECT_EQ(failures[0], "Unable to create the access table 'CUSTOMERS'.\r\nThe table 'CUSTOMERS' exists already.");
    // Year 1 of the sample's second row is outside Access's dates.
    EXPECT_EQ(failures[1],
              "The column 't_date' of the table 'all_types' cannot hold a date outside the years 100 to 9999. (row 2)");
    EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
    Compare(file, "customers", {{"customers", customers}});
}

TEST_F(AccessFromSQLite, AReplacementWhoseRowsFailKeepsTheTableItWouldReplace)
{
    TempDir out;
    const std::string file = out.file("replace.mdb");
    const std::string customers = "select * from customers order by id";
    ASSERT_EQ(ExportObjects(conn_, file, {{customers, "customers"}}), std::vector<std::string>(1));
    const std::string before = ReadFile(file);
    const std::string shown = Tool({"mdb-export", file, "customers"});

    // Year 1 of the sample's second row is outside Access's dates: the
    // replacement fails after its first row is written.
    EXPECT_EQ(ExportObjects(conn_, file, {{"select * from all_types", "customers", true}}),
              std::vector<std::string>{
                  "The column 't_date' of the table 'customers' cannot hold a date outside the years 100 to 9999. (row 2)"});
    EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
    EXPECT_EQ(Tables(file), std::vector<std::string>{"customers"});
    EXPECT_EQ(Tool({"mdb-export", file, "customers"}), shown);
    Compare(file, "customers", {{"customers", customers}});
}

}  // namespace
