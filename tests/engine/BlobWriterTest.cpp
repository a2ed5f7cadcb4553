// The BLOB-to-files writer: names from the template and their confinement
// to the export folder, existing files, null values, Access OLE pictures
// unwrapped from synthetic wrappers, and every file of an export from the
// sample SQLite database compared byte for byte with python3's sqlite3
// reading.

#include "engine/BlobDataExport.h"
#include "engine/CoreDataExport.h"

#include "WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/QuickFileStream.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using writertest::MakeDataSet;

using writertest::RunExport;

// Every file below `folder`, as paths relative to it, sorted.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TDbValue B(std::string_view bytes)
{
    return TDbValue::FromBytes(bytes);
}

// An Access OLE object: the signature 0x1C15, the header length, then the
// class name at header + 12 and the picture further on.
std::string OleWrapper(std::string_view className, std::string_view picture, int16_t header = 24)
{
    std::string value(static_cast<size_t>(header) + 12, '\0');
    value[0] = '\x15';
    value[1] = '\x1C';
    value[2] = static_cast<char>(header & 0xFF);
    value[3] = static_cast<char>(header >> 8);
    value += className;
    value.resize(static_cast<size_t>(header) + 24, '\0');
    value += picture;
    value += std::string(40, '\x7F');  // the OLE trailer
    return value;
}

std::string Bitmap(uint32_t size)
{
    std::string bmp = "BM";
    for (int i = 0; i < 4; ++i) bmp += static_cast<char>((size >> (8 * i)) & 0xFF);
    while (bmp.size() < size) bmp += static_cast<char>(bmp.size() * 13);
    return bmp;
}

class BlobWriter : public ::testing::Test {
protected:
    BlobWriter()
    {
        props().ExportDir = (dir_.path() / "out").string();
        props().TableName = "dbo.Employees";
    }
    TBlob2FileWriterProperties& props() { return writer_.BlobProperties(); }
    fs::path Out() const { return dir_.path() / "out"; }
    std::string OutFile(const std::string& name) const { return (Out() / name).string(); }

    TempDir dir_;
    TBlob2FileDataWriter writer_;
};

TEST_F(BlobWriter, FileNamesFromTheTemplate)
{
    auto ds = MakeDataSet({{"id", ftInteger}, {"Photo", ftBlob}, {"Notes", ftMemo}},
                          {{TDbValue::FromInteger(1), B("one"), TDbValue::FromString("first")},
                           {TDbValue::FromInteger(2), B("two"), TDbValue::FromString("second")}});
    props().FileNameTemplate = "{table_name}_{FIELD_NAME}_{Row_Index}.jpg";
    RunExport(writer_, *ds);
    EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"dbo.Employees_Notes_0.jpg", "dbo.Employees_Notes_1.jpg",
                                                        "dbo.Employees_Photo_0.jpg", "dbo.Employees_Photo_1.jpg"}));
    EXPECT_EQ(ReadFile(OutFile("dbo.Employees_Photo_1.jpg")), "two");
    EXPECT_EQ(ReadFile(OutFile("dbo.Employees_Notes_0.jpg")), "first");

    // An empty template: the field name and the row number, no extension.
    fs::remove_all(Out());
    props().FileNameTemplate.clear();
    ds->First();
    RunExport(writer_, *ds);
    EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"Notes0", "Notes1", "Photo0", "Photo1"}));
}

// Names and values from the database never lead out of the export folder.
TEST_F(BlobWriter, NamesFromDataStayInsideTheExportFolder)
{
    struct Case {
        const char* table;
        const char* field;
        const char* fileTemplate;
        const char* expected;
    } cases[] = {
        {"../../etc", "passwd", "{table_name}/{field_name}", "___.._etc/passwd"},
        {"..", "..", "{table_name}{field_name}", "____"},
        {"t", "/abs/path", "{field_name}.bin", "_abs_path.bin"},
        {"t", "a\\b\nc", "{field_name}", "a_bc"},
        {"t", ".hidden", "{field_name}{row_index}", "_hidden0"},
        {"t", "x{row_index}", "{field_name}", "x{row_index}"},
        {"", "", "{table_name}-{field_name}-{row_index}", "_-_-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        fs::remove_all(Out());
        fs::create_directories(Out() / "___.._etc");
        props().TableName = c.table;
        props().FileNameTemplate = c.fileTemplate;
        auto ds = MakeDataSet({{c.field, ftBlob}}, {{B("v")}});
        RunExport(writer_, *ds);
        EXPECT_EQ(ReadFile(OutFile(c.expected)), "v");
    }
    EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"out/_-_-0"});
    // The template itself is the user's: one that climbs out is refused.
    props().FileNameTemplate = "../{field_name}{row_index}";
    auto ds = MakeDataSet({{"f", ftBlob}}, {{B("v")}});
    EXPECT_THROW(RunExport(writer_, *ds), EDataWriterError);
    EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"out/_-_-0"});
}

TEST_F(BlobWriter, ExistingFilesAreReplacedOnlyWhenAsked)
{
    fs::create_directories(Out());
    testsupport::WriteFile(OutFile("f0"), "earlier");
    auto ds = MakeDataSet({{"f", ftBlob}}, {{B("new")}});
    try {
        RunExport(writer_, *ds);
        FAIL() << "no error";
    } catch (const EDataWriterError& e) {
        EXPECT_EQ(e.Message(), "File '" + OutFile("f0") + "' already exists!");
    }
    EXPECT_EQ(ReadFile(OutFile("f0")), "earlier");
    props().DropFiles = true;
    ds->First();
    RunExport(writer_, *ds);
    EXPECT_EQ(ReadFile(OutFile("f0")), "new");
}

// 3,000 values in a child process that may hold 256 open files: every file
// is written; stopped short of the end, none is and the earlier file of a
// name stays.
TEST_F(BlobWriter, ThousandsOfFilesUnderASmallOpenFileLimit)
{
    constexpr int kRows = 3000;
    std::vector<std::vector<TDbValue>> rows;
    for (int i = 0; i < kRows; ++i) rows.push_back({B("value " + std::to_string(i))});
    auto ds = MakeDataSet({{"data", ftBlob}}, rows);
    props().FileNameTemplate = "{row_index}.bin";
    props().DropFiles = true;
    fs::create_directories(Out());
    testsupport::WriteFile(OutFile("5.bin"), "earlier");
    auto limited = [&](int64_t stopAt) {
        const struct rlimit limit {256, 256};
        setrlimit(RLIMIT_NOFILE, &limit);
        try {
            RunExport(writer_, *ds, [&](int64_t row, bool& abort) { abort = row == stopAt; });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            std::_Exit(1);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(limited(2900), testing::ExitedWithCode(0), "");
    EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"5.bin"});
    EXPECT_EQ(ReadFile(OutFile("5.bin")), "earlier");

    EXPECT_EXIT(limited(-1), testing::ExitedWithCode(0), "");
    EXPECT_EQ(FilesIn(Out()).size(), size_t(kRows));
    for (int i : {0, 5, 1234, kRows - 1}) EXPECT_EQ(ReadFile(OutFile(std::to_string(i) + ".bin")), "value " + std::to_string(i));
}

// Names that would make one file serve two values are refused, instead of
// one value silently replacing another.
TEST_F(BlobWriter, ATemplateThatGivesTwoValuesOneFileIsRefused)
{
    props().DropFiles = true;
    auto ds = MakeDataSet({{"a", ftBlob}, {"b", ftBlob}}, {{B("1"), B("2")}, {B("3"), B("4")}});
    props().FileNameTemplate = "{row_index}.bin";
    EXPECT_THROW(RunExport(writer_, *ds), EDataWriterError);
    // The failed object leaves none of its files.
    EXPECT_FALSE(fs::exists(OutFile("0.bin")));

    auto one = MakeDataSet({{"a", ftBlob}}, {{B("1")}, {B("2")}});
    props().FileNameTemplate = "{field_name}.bin";
    EXPECT_THROW(RunExport(writer_, *one), EDataWriterError);
    EXPECT_FALSE(fs::exists(OutFile("a.bin")));
}

TEST_F(BlobWriter, NullValuesAndNonBlobFields)
{
    auto ds = MakeDataSet({{"n", ftInteger}, {"b", ftBlob}}, {{TDbValue(), TDbValue()}, {TDbValue::FromInteger(5), B("")}});
    RunExport(writer_, *ds);
    // Only large objects are written; a null one as an empty file.
    EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"b0", "b1"}));
    EXPECT_TRUE(writer_.Notes().empty());
    EXPECT_EQ(ReadFile(OutFile("b0")), "");

    fs::remove_all(Out());
    props().SkipNullValues = true;
    ds->First();
    RunExport(writer_, *ds);
    EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"b1"});

    // Listed fields are written whatever their type, as their text.
    fs::remove_all(Out());
    props().SkipNullValues = false;
    props().Fields().Add()->FieldName = "N";
    ds->First();
    RunExport(writer_, *ds);
    EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"n0", "n1"}));
    EXPECT_EQ(ReadFile(OutFile("n1")), "5");
    props().Fields().Add()->FieldName = "missing";
    ds->First();
    EXPECT_THROW(RunExport(writer_, *ds), EDatabaseError);

    // A data set without large objects writes nothing, not even the folder,
    // and says why; a short binary column is no large object.
    fs::remove_all(Out());
    props().Fields().Clear();
    auto plain = MakeDataSet({{"n", ftInteger}, {"short", ftVarBytes}},
                             {{TDbValue::FromInteger(1), B("ab")}, {TDbValue::FromInteger(2), B("cd")}});
    RunExport(writer_, *plain);
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_EQ(writer_.Notes(), std::vector<std::string>{"No column is a BLOB (a large object such as image, "
                                                        "varbinary(max), text or ntext), so no file was written."});
}

// The files take the mode every other export type gives its files: what the
// umask leaves of read and write for all.
TEST_F(BlobWriter, FilesFollowTheUmask)
{
    auto ds = MakeDataSet({{"b", ftBlob}}, {{B("one")}, {B("two")}});
    for (const mode_t mask : {mode_t(022), mode_t(027)}) {
        SCOPED_TRACE(mask);
        fs::remove_all(Out());
        const mode_t was = ::umask(mask);
        ds->First();
        RunExport(writer_, *ds);
        ::umask(was);
        for (const char* name : {"b0", "b1"}) {
            struct stat st {};
            ASSERT_EQ(::stat(OutFile(name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
        }
    }
}

TEST_F(BlobWriter, AccessOlePicturesAreUnwrapped)
{
    const std::string bmp = Bitmap(300);
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0") + std::string(200, 'j') + "\xFF\xD9" + std::string(5, 'z') +
                             "\xFF\xD9";
    const std::string notOle = "plain bytes that are long enough to be looked at";
    // "BM" with a length past the end: cut to the bytes left.
    const std::string cutBitmap = OleWrapper("PBrush", Bitmap(400)).substr(0, 300);
    const std::string noEnd = OleWrapper("Package", "\xFF\xD8\xFF\xE0" + std::string(300, 'n'));
    struct Case {
        const char* what;
        std::string value;
        std::string extracted;  // with extraction on
    } cases[] = {
        {"Paintbrush", OleWrapper("PBrush", bmp), bmp},
        {"Paintbrush, short header", OleWrapper("PBrush", bmp, 1), bmp},
        {"Paintbrush cut short", cutBitmap, cutBitmap.substr(48)},
        {"package", OleWrapper("Package", jpeg), jpeg},
        {"metafile", OleWrapper("METAFILEPICT", bmp), OleWrapper("METAFILEPICT", bmp)},
        {"no signature", notOle, notOle},
        {"header past the end", std::string("\x15\x1C\xFF\x7F") + std::string(40, 'x'),
         std::string("\x15\x1C\xFF\x7F") + std::string(40, 'x')},
        {"package without an end marker", noEnd, noEnd},
        // A header length that puts the window past the end of a short value.
        {"short value", OleWrapper("PBrush", Bitmap(30)), OleWrapper("PBrush", Bitmap(30))},
    };
    for (bool extract : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (extract ? " extracted" : " as is"));
            fs::remove_all(Out());
            props().ExtractPicturesFromOleObjects = extract;
            props().FileNameTemplate = "pic.bin";
            auto ds = MakeDataSet({{"p", ftGraphic}}, {{B(c.value)}});
            RunExport(writer_, *ds);
            EXPECT_EQ(ReadFile(OutFile("pic.bin")), extract ? c.extracted : c.value);
        }
    }
}

// ---- Against the sample database, compared by python3 ----

const char* const kCompareFilesScript = R"PY(
import os, sqlite3, sys
db, table, folder, fields = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].split(",")
rows = sqlite3.connect(db).execute("select * from %s order by 1" % table)
names = [d[0] for d in rows.description]
bad, expected = [], set()
for r, row in enumerate(rows):
    for f in fields:
        v = row[names.index(f.split(".")[-1])]
        want = b"" if v is None else v.encode("utf-8") if isinstance(v, str) else bytes(v) if isinstance(v, (bytes, memoryview)) else str(v).encode()
        name = "%s_%s_%d.bin" % (table, f, r)
        expected.add(name)
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            bad.append("missing " + name)
        elif open(path, "rb").read() != want:
            bad.append("%s differs (%d bytes, expected %d)" % (name, os.path.getsize(path), len(want)))
extra = set(os.listdir(folder)) - expected
if extra:
    bad.append("unexpected files %r" % sorted(extra))
print("\n".join(bad[:20]), "files", len(expected))
sys.exit(1 if bad or not expected else 0)
)PY";

class BlobFromSQLite : public writertest::SampleConnectionSuite {};

TEST_F(BlobFromSQLite, EveryFileHoldsTheBytesSqliteReads)
{
    for (const char* table : {"all_types", "long_texts", "orders"}) {
        SCOPED_TRACE(table);
        TDbQuery query(&conn_, qoForwardOnly);
        query.SetSQL(std::string("select * from ") + table + " order by 1");
        query.Open();
        TBlob2FileDataWriter writer;
        const std::string folder = (dir_->path() / "blobs" / table / "deeper").string();
        writer.BlobProperties().ExportDir = folder;
        writer.BlobProperties().TableName = table;
        writer.BlobProperties().FileNameTemplate = "{table_name}_{field_name}_{row_index}.bin";
        writer.BlobProperties().ExtractPicturesFromOleObjects = true;
        std::string fields;
        for (int i = 0; i < query.FieldCount(); ++i)
            if (query.Fields(i).IsBlob()) fields += (fields.empty() ? "" : ",") + query.Fields(i).FieldName();
        RunExport(writer, query);
        testsupport::CommandResult r = testsupport::RunPython(kCompareFilesScript, {db_->path, table, folder, fields});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

}  // namespace
