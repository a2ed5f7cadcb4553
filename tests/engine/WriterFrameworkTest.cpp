// The writer framework: value formatting, packed decimals, output files
// (naming, splitting, replacing, refusing), the file-open lock and the writer
// registry.

#include "engine/CSVDataWriter.h"
#include "engine/CoreDataWriter.h"
#include "platform/sys/SysUtils.h"
#include "writers/Writers.h"

#include "WriterTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <latch>
#include <thread>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Settings that answer only ITextWritable: no output file, quoting on demand.
class TQuotingProperties : public TDataWriterProperties {
public:
    // Registers the member as the answer to ITextWritable. No file interface is registered, and
    // the test that expects no output file at all rests on that.
    TQuotingProperties() { Implements<ITextWritable>(&text); }
    TTextWritableImplClass text;
};

// A writer that writes nowhere; it exposes the base formatting.
class TFormattingWriter : public TCoreDataWriter {
public:
    // Text() casts to this type without a check, so the two must be changed together.
    std::unique_ptr<TDataWriterProperties> CreateProperties() override
    {
        return std::make_unique<TQuotingProperties>();
    }
    // Opening, writing and closing do nothing, yet the base class still counts the records that
    // pass through.
    void OpenFile(const std::string&, TDataSet&) override {}
    void CloseFile() override {}
    void WriteRecord(TDataSet&) override {}
    TTextWritableImplClass& Text() { return static_cast<TQuotingProperties&>(Properties()).text; }
};

// The precision is given apart from the digits, so a test can also build a decimal whose precision
// is out of range.
TBcd MakeBcd(int precision, int places, const std::vector<int>& digits, bool negative = false)
{
    TBcd b;
    b.Precision = static_cast<uint8_t>(precision);
    // The number of decimal places is in the low bits and the sign in the top bit.
    b.SignSpecialPlaces = static_cast<uint8_t>(places | (negative ? 0x80 : 0));
    for (size_t i = 0; i < digits.size(); ++i) {
        // Two digits go into a byte, the first of them in the upper half: {1, 2, 5, 0} becomes
        // 0x12 0x50. The digits are put in with |=, which relies on a new TBcd having a zeroed
        // Fraction.
        uint8_t& byte = b.Fraction[i / 2];
        byte |= static_cast<uint8_t>(i % 2 == 0 ? digits[i] << 4 : digits[i]);
    }
    return b;
}

// One field of one row. The quote flag goes into the writer's QuoteText, and not every field type
// obeys it.
struct FieldCase {
    const char* what;
    TColumnInfo column;
    TDbValue value;
    bool quote;
    std::string expected;
};

TEST(FieldToString, FormatsEachFieldTypeByTheWritersFormats)
{
    TBcd bcd;
    // Given with two zeros too many, which must not show up in the expected "-1234,56".
    ASSERT_TRUE(TryStrToBcd("-1234.5600", bcd));
    // The length is passed because the first byte is zero; without it the string would be empty.
    const std::string allBytes("\x00\x01\r\n\"\xff", 6);
    // A sql_variant's date-time says what it holds.
    auto held = [](TDateTime v, TDateTimePart part) {
        TDbValue value;
        // The part tells whether a sql_variant is formatted as a date, a time or both, since its
        // column type cannot say so.
        value.SetDateTime(v, part);
        return value;
    };
    // With quoting on, strings and memos get quotes, while fixed chars, GUIDs, bytes and
    // sql_variants do not. A null string stays the bare null text, but a null memo is an empty
    // value and so becomes two quotes. Currency is held in ten-thousandths, so -125000 is -12.5,
    // and 1 << 40 must come out whole although the field is a 32-bit one.
    const FieldCase cases[] = {
        {"integer", {"c", ftInteger}, TDbValue::FromInteger(-42), false, "-42"},
        {"null integer", {"c", ftInteger}, TDbValue(), false, "null"},
        {"64-bit", {"c", ftLargeint}, TDbValue::FromInteger(INT64_MAX), false, "9223372036854775807"},
        {"wide value in a 32-bit field", {"c", ftInteger}, TDbValue::FromInteger(1LL << 40), false, "1099511627776"},
        {"string quoted", {"c", ftString, 10}, TDbValue::FromString("a\"b"), true, "\"a\"\"b\""},
        {"string plain", {"c", ftString, 10}, TDbValue::FromString("a,b"), false, "a,b"},
        {"wide string quoted", {"c", ftWideString, 10}, TDbValue::FromString("Zoë"), true, "\"Zoë\""},
        {"null string is the null text", {"c", ftWideString, 10}, TDbValue(), true, "null"},
        {"null memo is empty", {"c", ftMemo}, TDbValue(), false, ""},
        {"null wide memo quoted empty", {"c", ftWideMemo}, TDbValue(), true, "\"\""},
        {"memo", {"c", ftWideMemo}, TDbValue::FromString("line\r\nnext"), true, "\"line\r\nnext\""},
        {"true", {"c", ftBoolean}, TDbValue::FromBoolean(true), false, "yes"},
        {"false", {"c", ftBoolean}, TDbValue::FromBoolean(false), false, "no"},
        {"float, comma decimals, no thousands", {"c", ftFloat}, TDbValue::FromFloat(1234567.5), false, "1234567,5"},
        {"float 15 digits", {"c", ftFloat}, TDbValue::FromFloat(M_PI), false, "3,14159265358979"},
        // A real as the server shows it, not as the double it widens to.
        {"real", {"c", ftFloat, 0, kSingleFloatPrecision}, TDbValue::FromSingle(-0.005f), false, "-0,005"},
        {"real of 8 digits", {"c", ftFloat, 0, kSingleFloatPrecision}, TDbValue::FromSingle(1234567.9f), false,
         "1234567,9"},
        {"currency", {"c", ftCurrency}, TDbValue::FromCurrency(-125000), false, "-12,5"},
        {"decimal", {"c", ftBCD}, TDbValue::FromBcd(bcd), false, "-1234,56"},
        {"date", {"c", ftDate}, TDbValue::FromDateTime(EncodeDate(2024, 2, 29)), false, "29.02.2024"},
        {"time", {"c", ftTime}, TDbValue::FromDateTime(EncodeTime(13, 45, 30, 0)), false, "13-45"},
        {"date-time with literal T", {"c", ftDateTime},
         TDbValue::FromDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 30, 123)), false, "2024-02-29T13-45-30.123"},
        {"blob bytes as they are", {"c", ftBlob}, TDbValue::FromBytes(allBytes), true, allBytes},
        {"null blob", {"c", ftBlob}, TDbValue(), true, "null"},
        {"fixed char never quoted", {"c", ftFixedChar, 10}, TDbValue::FromString("ab  ,     "), true, "ab  ,     "},
        {"guid never quoted", {"c", ftGuid}, TDbValue::FromString("{0A}"), true, "{0A}"},
        // A sql_variant is written as a column of the type of its value.
        {"sql_variant float", {"c", ftVariant}, TDbValue::FromFloat(0.1), false, "0,1"},
        {"sql_variant date", {"c", ftVariant}, held(EncodeDate(1, 1, 1), TDateTimePart::Date), false, "01.01.0001"},
        {"sql_variant time", {"c", ftVariant}, held(EncodeTime(13, 45, 30, 0), TDateTimePart::Time), false, "13-45"},
        {"sql_variant date-time", {"c", ftVariant},
         held(EncodeDateTime(2024, 2, 29, 13, 45, 30, 123), TDateTimePart::DateTime), false, "2024-02-29T13-45-30.123"},
        {"sql_variant decimal", {"c", ftVariant}, TDbValue::FromBcd(bcd), false, "-1234,56"},
        {"sql_variant integer", {"c", ftVariant}, TDbValue::FromInteger(42), true, "42"},
        {"sql_variant Boolean", {"c", ftVariant}, TDbValue::FromBoolean(true), false, "yes"},
        {"sql_variant text as it is", {"c", ftVariant}, TDbValue::FromString("0.10000000000000001"), true,
         "0.10000000000000001"},
        {"varbinary bytes as they are", {"c", ftVarBytes, 8}, TDbValue::FromBytes(allBytes), true, allBytes},
        {"sql_variant bytes as a varbinary's", {"c", ftVariant}, TDbValue::FromBytes(allBytes), true, allBytes},
        {"null sql_variant", {"c", ftVariant}, TDbValue(), false, "null"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Data set and writer are new for each case, so no format or cached field carries over.
        TMemDataSet ds;
        ds.AddColumn(c.column);
        ds.AppendRow({c.value});
        ds.Open();
        TFormattingWriter writer;
        // Date and time separators come from the writer's locale.
        TFormatSettings locale = TFormatSettings::Invariant();
        locale.DateSeparator = ".";
        locale.TimeSeparator = "-";
        writer.SetLocaleSettings(locale);
        TDataWriterFormats& f = writer.Properties().DataFormats();
        f.DecimalSeparator = ",";
        // Set although it must not appear: the expected 1234567,5 has no grouping.
        f.DecimalThousandSeparator = ".";
        // The slash stands for the locale's date separator, which gives 29.02.2024, and the colon
        // below likewise becomes "-". The hyphens in the date-time format are plain text and stay
        // as they are.
        f.DateFormat = "dd/mm/yyyy";
        f.TimeFormat = "hh:nn";
        f.DateTimeFormat = "yyyy-mm-ddThh:nn:ss.zzz";
        f.BooleanTrue = "yes";
        f.BooleanFalse = "no";
        writer.Text().QuoteText = c.quote;
        // Called when the data set is open and the formats are set; only then is the field turned
        // into text.
        writer.BeginExport(ds);
        std::string text;
        writer.FieldToString(ds.Fields(0), text);
        EXPECT_EQ(text, c.expected);
        writer.EndExport();
    }
}

TEST(FieldToString, BlobsAreEmptyWhenBlobReadingIsOff)
{
    TMemDataSet ds;
    ds.AddColumn({"b", ftBlob});
    ds.AppendRow({TDbValue::FromBytes("abc")});
    ds.Open();
    TFormattingWriter writer;
    writer.Properties().ReadBlobs = false;
    writer.BeginExport(ds);
    // Filled beforehand, so the test sees that the old text is cleared and not just left alone.
    std::string text = "stale";
    writer.FieldToString(ds.Fields(0), text);
    EXPECT_EQ(text, "");
}

// By default a date-time and a time of day keep their seconds, in the
// program's own settings and in a locale whose short time has none.
TEST(FieldToString, DefaultDateTimeAndTimeFormatsKeepTheSeconds)
{
    TFormatSettings german = TFormatSettings::Default();
    german.DateSeparator = ".";
    german.ShortDateFormat = "dd.mm.yyyy";
    // The short time has no seconds and the long one has, so the expected "14:07:09" shows which
    // of the two the defaults are built from.
    german.ShortTimeFormat = "hh:nn";
    german.LongTimeFormat = "hh:nn:ss";
    struct Case {
        const char* name;
        TFormatSettings locale;
        const char* dateTime;
        const char* time;
    } cases[] = {
        {"default", TFormatSettings::Default(), "3/5/2024 2:07:09 PM", "11:59:58 PM"},
        {"German", german, "05.03.2024 14:07:09", "23:59:58"},
    };
    for (const Case& c : cases) {
        TFormattingWriter writer;
        // The locale given here supplies the separators. It does not stand in for the format
        // strings, which are set separately on the next line.
        writer.SetLocaleSettings(c.locale);
        // Builds the default formats from the case's locale and copies them over those the writer
        // started with.
        writer.Properties().DataFormats().Assign(TDataWriterFormats(c.locale));
        TMemDataSet ds;
        ds.AddColumn({"d", ftDateTime});
        ds.AddColumn({"t", ftTime});
        // Hour 14 and hour 23 tell a 12-hour from a 24-hour clock, and 7 minutes and 9 seconds
        // show the leading zeros.
        ds.AppendRow({TDbValue::FromDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)),
                      TDbValue::FromDateTime(EncodeTime(23, 59, 58, 0))});
        ds.Open();
        writer.BeginExport(ds);
        std::string text;
        writer.FieldToString(ds.Fields(0), text);
        EXPECT_EQ(text, c.dateTime) << c.name;
        writer.FieldToString(ds.Fields(1), text);
        EXPECT_EQ(text, c.time) << c.name;
    }
}

TEST(FormatDateTimeText, UpperCaseTIsALiteralLowerCaseTIsTheShortTime)
{
    const TDateTime v = EncodeDateTime(2024, 2, 29, 13, 45, 30, 0);
    std::string text;
    // The capital T passes into the text, while the letters around it are replaced by parts of the
    // date.
    FormatDateTimeText("yyyy-mm-ddThh:nn:ss", text, v, TFormatSettings::Invariant());
    EXPECT_EQ(text, "2024-02-29T13:45:30");
    TFormatSettings fs = TFormatSettings::Invariant();
    // An unusual short time, so that "13.45" can have come from this setting alone.
    fs.ShortTimeFormat = "h.nn";
    FormatDateTimeText("t", text, v, fs);
    EXPECT_EQ(text, "13.45");
    // A ^ in the format also comes out as T; the letters a and b mean nothing there and are
    // copied.
    FormatDateTimeText("a^b", text, v, fs);
    EXPECT_EQ(text, "aTb");
}

TEST(BcdToText, FollowsTheDigitRules)
{
    TFormatSettings dot = TFormatSettings::Invariant();
    // A copy that differs in the decimal separator alone; the cases below point at one or the
    // other.
    TFormatSettings comma = dot;
    comma.DecimalSeparator = ",";
    struct Case {
        TBcd bcd;
        const TFormatSettings* fs;
        const char* expected;
    } cases[] = {
        {MakeBcd(4, 2, {1, 2, 5, 0}), &dot, "12.5"},
        {MakeBcd(4, 2, {0, 0, 0, 0}), &dot, "0"},
        {MakeBcd(2, 2, {5, 0}), &dot, "0.50"},
        {MakeBcd(4, 2, {1, 2, 5, 0}), &comma, "12,5"},
        {MakeBcd(4, 0, {0, 1, 2, 0}), &dot, "120"},
        {MakeBcd(5, 2, {1, 2, 0, 0, 0}), &dot, "120"},
        {MakeBcd(3, 1, {0, 0, 0}, true), &dot, "0"},
        {MakeBcd(3, 2, {1, 0, 5}, true), &dot, "-1.05"},
        {MakeBcd(1, 0, {0}), &dot, "0"},
    };
    // 1250 with 2 places loses its last zero and gives 12.5, and 12000 with 2 places gives 120
    // without a separator. With as many places as digits, 50 gives 0.50 and keeps its zero.
    // Leading zeros go, zeros before the decimal point stay, and a negative zero has no sign.
    for (const Case& c : cases) {
        std::string text;
        BcdToText(c.bcd, *c.fs, text);
        EXPECT_EQ(text, c.expected);
    }
    std::string text;
    // A decimal without digits is an error and not an empty text or 0.
    EXPECT_THROW(BcdToText(MakeBcd(0, 0, {}), dot, text), EBcdOverflowException);
    TBcd wide = MakeBcd(1, 0, {1});
    // Set after building, so that a precision far above the one digit given reaches the check.
    wide.Precision = 65;
    EXPECT_THROW(BcdToText(wide, dot, text), EBcdOverflowException);
}

TEST(WideQuotedStr, DoublesEveryQuote)
{
    EXPECT_EQ(WideQuotedStr("", '"'), "\"\"");
    // Three quotes inside become six, and with the two around the text there are eight. An empty
    // text, tested above, still gets its pair.
    EXPECT_EQ(WideQuotedStr("a'b''", '\''), "'a''b'''''");
    EXPECT_EQ(WideQuotedStr("Zoë", '"'), "\"Zoë\"");
}

TEST(ObjectNameToFileName, NeverLeavesTheFolder)
{
    // Slashes and backslashes become underscores, and so does each point at the start. Points
    // further on stay, as ".." between underscores is no longer a folder step. Control characters
    // are dropped, and an empty name becomes one underscore so that there is a file name at all.
    const std::pair<const char*, const char*> cases[] = {
        {"Orders", "Orders"},
        {"dbo.Orders", "dbo.Orders"},
        {"../../etc/passwd", "___.._etc_passwd"},
        {"..", "__"},
        {".hidden", "_hidden"},
        {"a\\b/c", "a_b_c"},
        {"", "_"},
        {"tab\there\n", "tabhere"},
        {"Zoë's \"Café\"", "Zoë's \"Café\""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(ObjectNameToFileName(name), expected) << name;
}

// ---- Output files ----

class OutputFiles : public ::testing::Test {
protected:
    // Makes a CSV writer for a file in the test's folder. By default it writes a single file and
    // refuses one that exists; a test that wants replacing turns on DropFileIsExist itself.
    std::unique_ptr<TCSVDataWriter> Writer(const std::string& name, int recordsPerFile = 0, bool split = false)
    {
        auto writer = std::make_unique<TCSVDataWriter>();
        writertest::UseIsoFormats(*writer);
        TCSVWriterProperties& p = writer->CSVProperties();
        p.FileProp().FileName = dir_.file(name);
        p.MultipleFileProp().RecordsPerFile = recordsPerFile;
        p.MultipleFileProp().UseMultipleFiles = split;
        p.RowDelimiter = "\n";
        return writer;
    }

    // Drives a writer through the order it expects: begin, one call per row, complete, end.
    // EndExport runs once whether the rows succeed or fail, while CompleteExport is reached only
    // on success.
    void Export(TCoreDataWriter& writer, TDataSet& ds)
    {
        // Outside the try block: if beginning fails, EndExport is not called.
        writer.BeginExport(ds);
        try {
            // Starts at the current row and leaves the data set at its end, so a data set used
            // again must be put back with First().
            for (; !ds.Eof(); ds.Next()) writer.ExportRecord(ds);
            writer.CompleteExport();
        } catch (...) {
            writer.EndExport();
            throw;
        }
        writer.EndExport();
    }

    TempDir dir_;
};

TEST_F(OutputFiles, SplittingNumbersTheFilesFromZero)
{
    struct Case {
        int rows;
        std::vector<std::string> contents;
    } cases[] = {
        {7, {"1\n2\n3\n", "4\n5\n6\n", "7\n"}},
        {6, {"1\n2\n3\n", "4\n5\n6\n"}},
        {0, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // A folder for each case, because all of them use the same file names and existing files
        // are refused.
        TempDir dir;
        auto writer = Writer("x", 3, true);
        // Replaces the name given to Writer, which lies in the fixture's folder.
        writer->CSVProperties().FileProp().FileName = dir.file("Orders.csv");
        std::vector<std::string> created;
        writer->OnFileCreated = [&](TCoreDataWriter&, const std::string& name) { created.push_back(name); };
        auto ds = writertest::Numbers(c.rows);
        Export(*writer, *ds);
        // 7 rows at 3 per file give 3 files, and 6 give exactly 2: a new file is started by the
        // next row, not by a full file. No rows still give one empty file. The ASSERT guards the
        // indexing below.
        ASSERT_EQ(created.size(), c.contents.size());
        for (size_t i = 0; i < c.contents.size(); ++i) {
            EXPECT_EQ(created[i], dir.file("Orders" + std::to_string(i) + ".csv"));
            EXPECT_EQ(ReadFile(created[i]), c.contents[i]);
        }
        // The next number must be free, which shows that no extra file was made without being
        // announced.
        EXPECT_FALSE(std::filesystem::exists(dir.file("Orders" + std::to_string(c.contents.size()) + ".csv")));
        // Counts the rows of the whole export, not those of the last file.
        EXPECT_EQ(writer->RecordCount(), c.rows);
        // After the export the index equals the number of files, one more than the last number
        // used.
        EXPECT_EQ(writer->FileIndex(), static_cast<int>(c.contents.size()));
    }
}

TEST_F(OutputFiles, NoSplittingWithoutRecordsPerFileOrTheSwitch)
{
    // A count of zero or below turns splitting off even with the switch on, and a good count does
    // nothing without it. The file then keeps its plain name, with no number.
    for (auto [perFile, split] : {std::pair{0, true}, std::pair{-5, true}, std::pair{2, false}}) {
        TempDir dir;
        auto writer = Writer("x", perFile, split);
        writer->CSVProperties().FileProp().FileName = dir.file("t.csv");
        auto ds = writertest::Numbers(5);
        Export(*writer, *ds);
        EXPECT_EQ(ReadFile(dir.file("t.csv")), "1\n2\n3\n4\n5\n");
        EXPECT_EQ(writer->SplitCount(), 0);
    }
}

TEST_F(OutputFiles, AnExistingFileIsRefusedAndKeptUnlessReplacing)
{
    const std::string path = dir_.file("keep.csv");
    WriteFile(path, "earlier output\n");
    auto writer = Writer("keep.csv");
    auto ds = writertest::Numbers(2);
    try {
        Export(*writer, *ds);
        FAIL() << "no error";
    } catch (const EDataWriterError& e) {
        EXPECT_EQ(e.Message(), "File '" + path + "' already exists!");
    }
    // Compared before replacing is turned on, as the second export overwrites the file.
    EXPECT_EQ(ReadFile(path), "earlier output\n");

    writer->CSVProperties().FileProp().DropFileIsExist = true;
    // Export begins at the current row, so the data set is rewound to make both rows count.
    ds->First();
    Export(*writer, *ds);
    EXPECT_EQ(ReadFile(path), "1\n2\n");
}

TEST_F(OutputFiles, AFileThatCannotBeReplacedIsReportedAndKept)
{
    // A file in a folder without write permission; root may write anything
    // there, but never into /proc.
    std::string path = "/proc/version";
    const std::filesystem::path locked = dir_.path() / "locked";
    // Permission bits do not stop root, so a file in /proc takes over that part.
    if (geteuid() != 0) {
        std::filesystem::create_directory(locked);
        path = (locked / "a.csv").string();
        // Written before the folder is locked; afterwards nothing can be created in it.
        WriteFile(path, "old");
        // Without write permission no entry of the folder can be added, removed or renamed, while
        // read and execute still let the test read the file.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    } else if (!FileExists(path)) {
        GTEST_SKIP() << "no /proc";
    }
    const std::string before = ReadFile(path);
    auto writer = Writer("unused.csv");
    writer->CSVProperties().FileProp().FileName = path;
    writer->CSVProperties().FileProp().DropFileIsExist = true;
    auto ds = writertest::Numbers(1);
    try {
        Export(*writer, *ds);
        // Not FAIL, which would leave the function at once and skip giving the folder its
        // permissions back.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // rfind from position 0 finds the text only at the very start, so this is a test for a
        // prefix.
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + path + "\". ", 0), 0u) << e.Message();
        EXPECT_GT(e.Message().size(), ("Cannot create file \"" + path + "\". ").size());  // the system's reason
    }
    // Needed before the test ends, or the temporary folder could not be cleared away.
    if (geteuid() != 0) std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(OutputFiles, EmptyFilesAreRemovedOnlyWhenAskedAndNew)
{
    auto writer = Writer("empty.csv");
    writer->CSVProperties().FileProp().DontCreateEmptyFiles = true;
    auto none = writertest::Numbers(0);
    Export(*writer, *none);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("empty.csv")));

    // The same writer and path again, this time with a row. The export is not refused, so nothing
    // of the empty one was left in the way.
    auto ds = writertest::Numbers(1);
    Export(*writer, *ds);
    EXPECT_EQ(ReadFile(dir_.file("empty.csv")), "1\n");
}

TEST_F(OutputFiles, FilesAreOpenedUnderTheProcessWideLock)
{
    class TProbe : public TCSVDataWriter {
    public:
        // Asks for the lock at the moment the base class has the file opened, and only then opens
        // it for real.
        void OpenFile(const std::string& name, TDataSet& ds) override
        {
            // Another thread must not get the lock while a file is being opened.
            heldDuringOpen = !std::async(std::launch::async, [] {
                                   // Asked from another thread, because a thread that already
                                   // holds a mutex must not try it again itself.
                                   bool got = FileOpenMutex().try_lock();
                                   // Given back at once; otherwise the lock would stay taken by a
                                   // thread that has ended.
                                   if (got) FileOpenMutex().unlock();
                                   return got;
                               }).get();
            TCSVDataWriter::OpenFile(name, ds);
        }
        bool heldDuringOpen = false;
    } writer;
    writer.CSVProperties().FileProp().FileName = dir_.file("probe.csv");
    auto ds = writertest::Numbers(1);
    Export(writer, *ds);
    EXPECT_TRUE(writer.heldDuringOpen);
    // And released afterwards, also after a refusal.
    EXPECT_THROW(Export(writer, *ds), EDataWriterError);
    EXPECT_TRUE(std::async(std::launch::async, [] {
                    bool got = FileOpenMutex().try_lock();
                    if (got) FileOpenMutex().unlock();
                    return got;
                }).get());
}

TEST_F(OutputFiles, TwoWorkersNeverBothTakeOneName)
{
    constexpr int kWorkers = 4;
    // Holds each thread until all four have their rows ready, so that they reach the opening of
    // the file as close together as possible.
    std::latch start(kWorkers);
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The number is captured by value, since the loop variable moves on while the thread runs.
        workers.emplace_back([&, w] {
            // Writer and data set belong to one thread; what the threads share is the path and the
            // counter.
            auto writer = Writer("shared.csv");
            TMemDataSet ds;
            ds.AddColumn({"w", ftInteger});
            for (int i = 0; i < 1000; ++i) ds.AppendRow({TDbValue::FromInteger(w)});
            ds.Open();
            start.arrive_and_wait();
            try {
                Export(*writer, ds);
            } catch (const EDataWriterError&) {
                ++refused;
            }
        });
    }
    for (auto& t : workers) t.join();
    // Exactly one worker may win. Were checking for the file and creating it separate steps, two
    // could both find the name free.
    EXPECT_EQ(refused, kWorkers - 1);
    // The file is the winner's, whole.
    const std::string text = ReadFile(dir_.file("shared.csv"));
    // 1000 rows of one digit and a line feed are 2000 bytes. This needs worker numbers below 10.
    ASSERT_EQ(text.size(), 2000u);
    std::string expected;
    // The first line repeated 1000 times: a single row from another worker would make the texts
    // differ.
    for (int i = 0; i < 1000; ++i) expected += text.substr(0, 2);
    EXPECT_EQ(text, expected);
}

TEST_F(OutputFiles, SettingsWithoutAFileOpenNothing)
{
    TFormattingWriter writer;
    auto ds = writertest::Numbers(2);
    int created = 0;
    writer.OnFileCreated = [&](TCoreDataWriter&, const std::string&) { ++created; };
    // These settings name no file, so nothing is opened or announced, yet the rows still go
    // through the writer and are counted.
    Export(writer, *ds);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(writer.FileIndex(), 0);
    EXPECT_EQ(writer.RecordCount(), 2);
}

TEST_F(OutputFiles, AMissingDecimalSeparatorIsRefusedBeforeAnyFile)
{
    auto writer = Writer("nosep.csv");
    // An empty separator would turn 1.5 into 15, so the export is refused instead of writing wrong
    // numbers.
    writer->Properties().DataFormats().DecimalSeparator.clear();
    auto ds = writertest::Numbers(1);
    EXPECT_THROW(Export(*writer, *ds), EDataWriterError);
    // The check comes before the file is opened, so nothing is left to clean up.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("nosep.csv")));
}

// ---- Settings copy ----

TEST(WriterProperties, AssignCopiesTheCommonCapabilitiesAndTheCsvDelimiters)
{
    // The source gets settings that belong to the file, the splitting, the text and the CSV format
    // in turn, to find a group that Assign leaves out.
    TCSVWriterProperties from;
    from.ColumnDelimiter = "\t";
    from.RowDelimiter = "\n";
    from.FileProp().FileName = "a.csv";
    from.FileProp().DropFileIsExist = true;
    from.FileProp().DontCreateEmptyFiles = true;
    from.MultipleFileProp().RecordsPerFile = 9;
    from.MultipleFileProp().UseMultipleFiles = true;
    from.TextProp().QuoteChar = '\'';
    from.TextProp().WriteCaptions = true;
    from.DataFormats().NullValue = "NULL";
    from.ReadBlobs = false;

    TCSVWriterProperties to;
    to.Assign(from);
    EXPECT_EQ(to.ColumnDelimiter, "\t");
    EXPECT_EQ(to.RowDelimiter, "\n");
    EXPECT_EQ(to.FileProp().FileName, "a.csv");
    EXPECT_TRUE(to.FileProp().DropFileIsExist);
    EXPECT_FALSE(to.FileProp().DontCreateEmptyFiles);  // never copied
    EXPECT_EQ(to.MultipleFileProp().RecordsPerFile, 9);
    EXPECT_TRUE(to.MultipleFileProp().UseMultipleFiles);
    EXPECT_EQ(to.TextProp().QuoteChar, "'");
    EXPECT_TRUE(to.TextProp().WriteCaptions);
    EXPECT_EQ(to.DataFormats().NullValue, "NULL");
    EXPECT_FALSE(to.ReadBlobs);

    // From settings of another writer only the common part is copied.
    TQuotingProperties other;
    // The opposite of what new CSV settings hold, so the copied value can be told from the
    // default.
    other.text.QuoteText = false;
    TCSVWriterProperties csv;
    csv.Assign(other);
    EXPECT_FALSE(csv.TextProp().QuoteText);
    // The other settings have no delimiter to give, so the CSV default stays.
    EXPECT_EQ(csv.ColumnDelimiter, ",");
}

TEST(WriterProperties, CsvSettingsPublishTheirStoredProperties)
{
    TCSVWriterProperties p;
    std::vector<std::string> names;
    // Kept in a variable so that it lives as long as the loop reading its items.
    const TPublishedProperties published = p.Properties();
    for (const TPropInfo& info : published.Items()) names.push_back(info.Name);
    // The order counts as well. The file name and the splitting are not in the list, although the
    // settings answer for both interfaces below.
    EXPECT_EQ(names, (std::vector<std::string>{"DataFormats", "TextProp", "ColumnDelimiter", "RowDelimiter"}));
    EXPECT_TRUE(p.TextProp().QuoteText);
    EXPECT_EQ(p.TextProp().QuoteChar, "\"");
    // Supports returns null when the settings do not answer for an interface, so callers can ask
    // before they use it.
    EXPECT_NE(Supports<IFileWritable>(&p), nullptr);
    EXPECT_NE(Supports<IMultipleFileWritable>(&p), nullptr);
    EXPECT_NE(Supports<ITextWritable>(&p), nullptr);
    EXPECT_EQ(Supports<ICaptionWritable>(&p), nullptr);  // only by its own identity
}

TEST(WriterProperties, CsvSettingsSurviveTheProjectStorage)
{
    TCSVWriterProperties saved;
    // A tab here and CR LF below are control characters that the storage has to bring back
    // unchanged.
    saved.ColumnDelimiter = "\t";
    saved.RowDelimiter = "\r\n";
    saved.TextProp().QuoteChar = '\'';
    // Quoting is on by default, so a value that was not stored would come back as true and be
    // noticed.
    saved.TextProp().QuoteText = false;
    saved.TextProp().WriteCaptions = true;
    saved.DataFormats().DateTimeFormat = "yyyy-mm-ddThh:nn:ss";
    saved.DataFormats().DecimalSeparator = ",";
    TCSVWriterProperties loaded;
    // Loads into a second, new object, so nothing can match merely because it was never changed.
    writertest::StoreAndLoad(saved, loaded);
    EXPECT_EQ(loaded.ColumnDelimiter, "\t");
    EXPECT_EQ(loaded.RowDelimiter, "\r\n");
    EXPECT_EQ(loaded.TextProp().QuoteChar, "'");
    EXPECT_FALSE(loaded.TextProp().QuoteText);
    EXPECT_TRUE(loaded.TextProp().WriteCaptions);
    EXPECT_EQ(loaded.DataFormats().DateTimeFormat, "yyyy-mm-ddThh:nn:ss");
    EXPECT_EQ(loaded.DataFormats().DecimalSeparator, ",");
}

// ---- Registry ----

TEST(WriterRegistry, FindsWritersByExportType)
{
    // Lookups find nothing until the writers are registered.
    RegisterAllWriters();
    auto writer = CreateDataWriter(TExportTypeCode::CSV);
    // An ASSERT, since the writer is dereferenced two lines further on.
    ASSERT_NE(writer, nullptr);
    EXPECT_NE(dynamic_cast<TCSVDataWriter*>(writer.get()), nullptr);
    EXPECT_NE(dynamic_cast<TCSVWriterProperties*>(&writer->Properties()), nullptr);
    EXPECT_NE(dynamic_cast<TCSVWriterProperties*>(CreateDataWriterProperties(TExportTypeCode::CSV).get()), nullptr);
    // A type without a writer gives null and no exception, for the writer as well as for its
    // settings.
    EXPECT_EQ(CreateDataWriter(TExportTypeCode::None), nullptr);
    EXPECT_EQ(CreateDataWriterProperties(static_cast<TExportTypeCode>(200)), nullptr);

    // Another library joins by registering its own type.
    const auto other = static_cast<TExportTypeCode>(99);
    EXPECT_FALSE(IsDataWriterRegistered(other));
    // An entry has two makers, one for the writer and one for its settings. The second is left
    // null here.
    RegisterDataWriter(other, {[] { return std::make_unique<TFormattingWriter>(); }, nullptr});
    EXPECT_TRUE(IsDataWriterRegistered(other));
    EXPECT_NE(dynamic_cast<TFormattingWriter*>(CreateDataWriter(other).get()), nullptr);
    // Registered, but without a maker for settings: the answer is null, so being registered does
    // not promise settings.
    EXPECT_EQ(CreateDataWriterProperties(other), nullptr);
}

}  // namespace
