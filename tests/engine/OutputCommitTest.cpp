// Every export type's output after a failure, a full disk or a killed
// process: the earlier file byte for byte, or no file; never a part of one,
// and no work file left anywhere.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/BlobDataExport.h"
#include "engine/CoreDataExport.h"
#include "engine/CoreDataWriter.h"
#include "writers/Writers.h"
#include "platform/db/MemDataSet.h"
#include "support/TestSupport.h"
#include "WriterTestSupport.h"

namespace {

using testsupport::ListFiles;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

struct TypeCase {
    TExportTypeCode code;
    const char* name;
};
// Every file-writing type of this library; Access keeps its own rule (the old
// table stays until the new one commits) and has its own tests.
const TypeCase kTypes[] = {{TExportTypeCode::CSV, "out.csv"},   {TExportTypeCode::Text, "out.txt"},
                           {TExportTypeCode::XML, "out.xml"},   {TExportTypeCode::RTF, "out.rtf"},
                           {TExportTypeCode::DOC, "out.doc"},   {TExportTypeCode::HTML, "out.html"},
                           {TExportTypeCode::BlobFiles, "blob0.bin"}};

// A writer of the type pointed at `dir`, replacing earlier files.
std::unique_ptr<TCoreDataWriter> MakeWriter(TExportTypeCode code, const TempDir& dir, const std::string& name)
{
    RegisterAllWriters();
    std::unique_ptr<TCoreDataWriter> writer = CreateDataWriter(code);
    writertest::UseIsoFormats(*writer);
    if (auto* file = Supports<IFileWritable>(&writer->Properties())) {
        file->SetFileName(dir.file(name));
        file->SetDropFileIsExist(true);
    }
    if (auto* blob = dynamic_cast<TBlob2FileWriterProperties*>(&writer->Properties())) {
        blob->ExportDir = dir.path().string();
        blob->FileNameTemplate = "blob{row_index}.bin";
        blob->DropFiles = true;
    }
    return writer;
}

// Rows of a blob and an integer column; the integer of row `badRow` (from 0)
// is a text no writer can take as a number, and the blob of that row too.
std::unique_ptr<TMemDataSet> Rows(int count, int badRow = -1)
{
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddColumn({"n", ftInteger});
    ds->AddColumn({"b", ftBlob});
    for (int i = 0; i < count; ++i) {
        if (i == badRow)
            ds->AppendRow({TDbValue::FromString("not a number"), TDbValue::FromString("x")});
        else
            ds->AppendRow({TDbValue::FromInteger(i), TDbValue::FromBytes(std::string(200, char('a' + i % 26)))});
    }
    ds->Open();
    return ds;
}

void Export(TCoreDataWriter& writer, TDataSet& ds, const std::function<void(int64_t, bool&)>& onRow = nullptr)
{
    writertest::RunExport(writer, ds, onRow);
}

class OutputCommit : public ::testing::TestWithParam<TypeCase> {};

TEST_P(OutputCommit, AFailureMidwayKeepsTheEarlierFileOrLeavesNone)
{
    const TypeCase& type = GetParam();
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with an earlier file" : "without one");
        TempDir dir;
        if (earlier) WriteFile(dir.file(type.name), "earlier bytes");
        auto writer = MakeWriter(type.code, dir, type.name);
        auto ds = Rows(50, 30);
        // The blob writer takes any value as bytes: it refuses a template
        // that names every row's file alike, at the second row.
        if (type.code == TExportTypeCode::BlobFiles)
            static_cast<TBlob2FileWriterProperties&>(writer->Properties()).FileNameTemplate = type.name;
        EXPECT_ANY_THROW(Export(*writer, *ds));
        EXPECT_EQ(ListFiles(dir.path()), earlier ? std::vector<std::string>{type.name} : std::vector<std::string>{});
        if (earlier) {
            EXPECT_EQ(ReadFile(dir.file(type.name)), "earlier bytes");
        }
    }
}

TEST_P(OutputCommit, AStopKeepsTheEarlierFileAndACompleteRunReplacesIt)
{
    const TypeCase& type = GetParam();
    TempDir dir;
    WriteFile(dir.file(type.name), "earlier bytes");
    auto writer = MakeWriter(type.code, dir, type.name);
    auto ds = Rows(10);
    Export(*writer, *ds, [](int64_t n, bool& abort) { abort = n == 5; });
    EXPECT_EQ(ReadFile(dir.file(type.name)), "earlier bytes");
    EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{type.name});

    ds->First();
    Export(*writer, *ds);
    EXPECT_NE(ReadFile(dir.file(type.name)), "earlier bytes");
    for (const std::string& name : ListFiles(dir.path())) EXPECT_NE(name.front(), '.') << name;
}

// A disk that fills up: the process may write no more than a few kilobytes
// to a file. Run in a child process, whose limit goes with it. The message
// names the user's file (not the work file) and says what the system said.
TEST_P(OutputCommit, AFullDiskKeepsTheEarlierFileAndSaysWhichFile)
{
    const TypeCase& type = GetParam();
    TempDir dir;
    WriteFile(dir.file(type.name), "earlier bytes");
    auto run = [&] {
        auto writer = MakeWriter(type.code, dir, type.name);
        if (type.code == TExportTypeCode::BlobFiles)
            static_cast<TBlob2FileWriterProperties&>(writer->Properties()).FileNameTemplate = "blob.bin";
        auto ds = std::make_unique<TMemDataSet>();
        ds->AddColumn({"b", ftBlob});
        ds->AppendRow({TDbValue::FromBytes(std::string(100000, 'z'))});
        ds->Open();
        Export(*writer, *ds);
    };
    const std::string name = dir.file(type.code == TExportTypeCode::BlobFiles ? "blob.bin" : type.name);
    EXPECT_EQ(writertest::FullDiskIsReported(run, {name}), "");
    EXPECT_EQ(ReadFile(dir.file(type.name)), "earlier bytes");
    EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{type.name});
}

// A process killed in the middle of an export leaves no work file in the
// output folder or the temporary folder, and nothing under the final name.
// The BLOB files' staging folder stays until the next BLOB export into the
// folder, which removes it.
TEST_P(OutputCommit, AKilledExportLeavesNothingBehind)
{
    const TypeCase& type = GetParam();
    TempDir dir;
    TempDir temp;
    int ready[2];
    int never[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(never), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TMPDIR", temp.path().c_str(), 1);
        close(ready[0]);
        close(never[1]);
        auto writer = MakeWriter(type.code, dir, type.name);
        auto ds = Rows(2000);
        Export(*writer, *ds, [&](int64_t n, bool&) {
            if (n != 1500) return;
            char c = 1;
            if (write(ready[1], &c, 1) != 1) _exit(2);
            // Waits for the kill: the other end is never written.
            if (read(never[0], &c, 1) >= 0) _exit(3);
        });
        _exit(4);
    }
    close(ready[1]);
    close(never[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    close(never[1]);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (type.code == TExportTypeCode::BlobFiles) {
        auto writer = MakeWriter(type.code, dir, type.name);
        auto none = Rows(0);
        Export(*writer, *none);
    }
    EXPECT_EQ(ListFiles(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(ListFiles(temp.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryType, OutputCommit, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase>& info) {
                             return "type" + std::to_string(ExportTypeNumber(info.param.code));
                         });

}  // namespace
