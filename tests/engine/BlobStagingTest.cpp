// The BLOB files of one object are all written or none, in child processes
// that meet a file-size limit or are killed with SIGKILL while the files are
// switched in: the folder is compared byte for byte before and after. Every
// file is written at its own size, so thousands of small files pass under a
// limit far below their sum.
//
// The calls that give, take or move a name stand in for the C library's
// (KillPoints.h): a child ends itself with SIGKILL at a chosen one, as a
// kill at that moment would.

#include "engine/BlobDataExport.h"
#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "engine/ProjectClasses.h"
#include "writers/Writers.h"

#include "KillPoints.h"
#include "WriterTestSupport.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using killpoints::Differences;
using killpoints::Snapshot;
using writertest::RunExport;

// The files of the size-limit case, and of the others (enough to be killed
// among).
constexpr int kManyFiles = 3000;
constexpr int kFiles = 400;

// kFiles earlier files blob0.bin ... in the folder.
void WriteEarlierFiles(const fs::path& folder)
{
    for (int i = 0; i < kFiles; ++i)
        testsupport::WriteFile((folder / ("blob" + std::to_string(i) + ".bin")).string(),
                               "earlier " + std::to_string(i));
}

// One blob column: 50 bytes a row, or `big` bytes in row `bigRow`.
std::unique_ptr<TMemDataSet> Values(int rows, int bigRow = -1, size_t big = 0)
{
    std::vector<std::vector<TDbValue>> values;
    for (int i = 0; i < rows; ++i) {
        std::string value = "new " + std::to_string(i);
        value.resize(i == bigRow ? big : 50, '.');
        values.push_back({TDbValue::FromBytes(value)});
    }
    return writertest::MakeDataSet({{"b", ftBlob}}, values);
}

class BlobStaging : public ::testing::Test {
protected:
    BlobStaging()
    {
        writer_.BlobProperties().ExportDir = dir_.path().string();
        writer_.BlobProperties().FileNameTemplate = "blob{row_index}.bin";
        writer_.BlobProperties().DropFiles = true;
    }
    // Runs `run` in a child process that may write no file larger than
    // 48 KB; the child's exit code: 0 when it returned, 1 when it threw
    // (the message on standard error).
    static int UnderFileSizeLimit(const std::function<void()>& run)
    {
        return killpoints::RunInChild(
                   [&] {
                       signal(SIGXFSZ, SIG_IGN);
                       const rlimit limit{48 * 1024, 48 * 1024};
                       setrlimit(RLIMIT_FSIZE, &limit);
                       run();
                   },
                   -1)
            .ExitCode;
    }

    TempDir dir_;
    TBlob2FileDataWriter writer_;
};

// No work file grows with the number of files: 3,000 files of 50 bytes each
// under a 48 KB limit on any one file.
TEST_F(BlobStaging, ThousandsOfSmallFilesUnderAFileSizeLimit)
{
    auto ds = Values(kManyFiles);
    EXPECT_EQ(UnderFileSizeLimit([&] { RunExport(writer_, *ds); }), 0);
    const auto files = Snapshot(dir_.path());
    EXPECT_EQ(files.size(), size_t(kManyFiles));
    for (int i : {0, 983, kManyFiles - 1}) {
        std::string value = "new " + std::to_string(i);
        value.resize(50, '.');
        EXPECT_EQ(files.at("blob" + std::to_string(i) + ".bin"), value) << i;
    }
}

// A full disk while the files are written, or a name the file system refuses
// while they are switched in: the earlier files byte for byte, none of the
// object's, and a message naming the file and the system's reason.
TEST_F(BlobStaging, AFailedObjectLeavesTheEarlierFilesByteForByte)
{
    WriteEarlierFiles(dir_.path());
    auto before = Snapshot(dir_.path());

    // Row 263 is larger than any file may be.
    auto ds = Values(kFiles, 263, 60 * 1024);
    testing::internal::CaptureStderr();
    EXPECT_EQ(UnderFileSizeLimit([&] { RunExport(writer_, *ds); }), 1);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(dir_.file("blob263.bin") + "\". " + SysErrorMessage(EFBIG)), std::string::npos)
        << message;
    EXPECT_EQ(Snapshot(dir_.path()), before) << Differences(before, Snapshot(dir_.path()));

    // A folder takes the name of a file written already: the switch fails
    // there, after 150 files took their names, and puts them back.
    auto rows = Values(kFiles);
    const std::string blocked = dir_.file("blob150.bin");
    try {
        RunExport(writer_, *rows, [&](int64_t row, bool&) {
            if (row != 300) return;
            fs::remove(blocked);
            fs::create_directory(blocked);
        });
        ADD_FAILURE() << "the export went through";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(blocked + "\". " + SysErrorMessage(EISDIR)), std::string::npos)
            << e.what();
    }
    before["blob150.bin"] = "/";
    EXPECT_EQ(Snapshot(dir_.path()), before) << Differences(before, Snapshot(dir_.path()));
}

// A process killed while it writes the files or while it switches them in:
// once the next BLOB export into the folder has run, the earlier files are
// there byte for byte and none of the killed object's.
TEST_F(BlobStaging, AKilledObjectLeavesTheEarlierFilesOnceTheNextExportRan)
{
    const struct {
        const char* when;
        int killAtRow;     // -1: not while writing
        long killAtCall;   // -1: not while switching (each file is a few calls)
    } cases[] = {{"while writing", 300, -1}, {"while switching", -1, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        TempDir dir;
        WriteEarlierFiles(dir.path());
        const auto before = Snapshot(dir.path());
        writer_.BlobProperties().ExportDir = dir.path().string();
        auto ds = Values(kFiles);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            killpoints::KillBefore(c.killAtCall);
            try {
                RunExport(writer_, *ds, [&](int64_t row, bool&) {
                    if (row == c.killAtRow) raise(SIGKILL);
                });
            } catch (...) {
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Killed while switching, some files had their new content.
        const auto killed = Snapshot(dir.path());
        if (c.killAtCall >= 0) {
            EXPECT_NE(killed.at("blob0.bin"), before.at("blob0.bin"));
        }

        auto none = Values(0);
        RunExport(writer_, *none);
        EXPECT_EQ(Snapshot(dir.path()), before) << Differences(before, Snapshot(dir.path()));
    }
}

// With "Don't create files for NULL values" a null value gives no file, and
// an earlier file of its name goes only when the object completes, also
// when the object writes no file at all.
TEST_F(BlobStaging, NullValuesRemoveEarlierFilesOnlyWhenTheObjectCompletes)
{
    WriteEarlierFiles(dir_.path());
    const auto before = Snapshot(dir_.path());
    writer_.BlobProperties().SkipNullValues = true;
    auto nulls = writertest::MakeDataSet({{"b", ftBlob}}, {{TDbValue()}, {TDbValue()}});
    RunExport(writer_, *nulls, [](int64_t row, bool& abort) { abort = row == 1; });
    EXPECT_EQ(Snapshot(dir_.path()), before) << Differences(before, Snapshot(dir_.path()));
    nulls->First();
    RunExport(writer_, *nulls);
    auto after = before;
    after.erase("blob0.bin");
    after.erase("blob1.bin");
    EXPECT_EQ(Snapshot(dir_.path()), after) << Differences(after, Snapshot(dir_.path()));
}

// The staging folder of an export still running is never taken for a killed
// one: another export into the same folder leaves it alone, and both end
// with all their files.
TEST_F(BlobStaging, AnExportStillRunningKeepsItsFilesWhenAnotherBeginsInTheFolder)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false, resume = false;
    auto first = Values(100);
    std::exception_ptr failure;
    std::thread running([&] {
        try {
            RunExport(writer_, *first, [&](int64_t row, bool&) {
                if (row != 50) return;
                std::unique_lock<std::mutex> lock(mutex);
                paused = true;
                changed.notify_all();
                changed.wait(lock, [&] { return resume; });
            });
        } catch (...) {
            failure = std::current_exception();
        }
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return paused; });
    }
    TBlob2FileDataWriter other;
    other.BlobProperties().ExportDir = dir_.path().string();
    other.BlobProperties().FileNameTemplate = "other{row_index}.bin";
    auto second = Values(10);
    RunExport(other, *second);
    {
        std::lock_guard<std::mutex> lock(mutex);
        resume = true;
        changed.notify_all();
    }
    running.join();
    EXPECT_FALSE(failure);
    const auto files = Snapshot(dir_.path());
    EXPECT_EQ(files.size(), 110u);
    EXPECT_TRUE(files.count("blob99.bin") && files.count("other9.bin"));
}

// After a kill while many files were switched in, the next export into the
// folder, through the engine, puts the earlier files back: the run's result
// says how many and that the log lists them, without a line for each; the
// object's line on the progress page, which is the log, names each.
TEST(BlobStagingRun, ManyNamesPutBackAreCountedInTheResultAndNamedInTheLog)
{
    RegisterAllWriters();
    TempDir dir;
    TempDir data;
    const std::string db = data.file("one.db");
    ASSERT_EQ(testsupport::Run({"sqlite3", db, "CREATE TABLE one (id INTEGER PRIMARY KEY, b BLOB);"
                                              "INSERT INTO one VALUES (1, x'0102')"})
                  .exitCode,
              0);
    WriteEarlierFiles(dir.path());
    const auto before = Snapshot(dir.path());
    TBlob2FileDataWriter writer;
    writer.BlobProperties().ExportDir = dir.path().string();
    writer.BlobProperties().FileNameTemplate = "blob{row_index}.bin";
    writer.BlobProperties().DropFiles = true;
    auto ds = Values(kFiles);
    // Each file is a few calls: a kill at call 400 leaves a hundred or so
    // switched.
    ASSERT_TRUE(killpoints::RunInChild([&] { RunExport(writer, *ds); }, 400).Killed);
    std::vector<std::string> switched;
    for (const auto& [name, bytes] : Snapshot(dir.path()))
        if (before.count(name) && before.at(name) != bytes) switched.push_back(dir.path().string() + "/" + name);
    ASSERT_GT(switched.size(), 10u);

    testsupport::TSqliteCoreDatabase database;
    database.SetName(db);
    ASSERT_TRUE(database.Connect());
    TProjectInfo project;
    project.SetExportTypeCode(TExportTypeCode::BlobFiles);
    project.RecreateExportOptions();
    static_cast<TBlob2FileWriterProperties&>(*project.ExportOptions()).FileNameTemplate = "other{row_index}.bin";
    project.DatabaseConnection().SetConnectionKind(3);
    project.ExportDir = dir.path().string();
    TExportedObjectInfo& object = *project.ExportTables().Add();
    object.ObjType = eotTable;
    object.TableName = "one";
    writertest::TMessageRecorder sink;
    TExportEngine engine;
    engine.Database = &database;
    engine.WindowHandle = &sink;
    engine.Start(project);
    engine.WaitFor();
    ASSERT_EQ(engine.CompletedCount(), 1);
    fs::remove(dir.path() / "other0.bin");
    EXPECT_EQ(Snapshot(dir.path()), before) << Differences(before, Snapshot(dir.path()));

    const std::string result = GetExportResultText(engine, false, 0);
    const std::string counted = "'one': " + std::to_string(switched.size()) + " files in '" +
                                dir.path().string() + "/' were put back as they were before an export into that "
                                "folder was interrupted; the full list is in the log.";
    EXPECT_NE(result.find(counted), std::string::npos) << result;
    EXPECT_EQ(result.find("was put back"), std::string::npos) << result;
    std::string line;
    for (const TPostedMessage& m : sink.Messages())
        if (ProgressParamState(m.WParam) == esCompleted) line = m.Text.value_or("");
    for (const std::string& name : switched)
        EXPECT_NE(line.find("The file '" + name + "' was put back"), std::string::npos) << name;
}

}  // namespace
