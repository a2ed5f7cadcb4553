// Office packages large enough that their parts have pieces in flight on the
// deflate pool when the export ends early: a disk that fills, a stop and a
// killed process keep the earlier file as it was and leave no work file in
// the output folder or the temporary folder.

#include "OfficeTestSupport.h"
#include "office/OpenDocumentWriters.h"
#include "office/XlsxDataWriter.h"
#include "platform/sys/SysUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using officetest::ExportWith;
using officetest::Listing;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Enough rows for several megabytes of markup in every format: a part is cut
// into pieces of a megabyte, so many are compressed at once.
constexpr int kRows = 40000;
constexpr int kStopRow = 30000;

std::unique_ptr<TMemDataSet> Rows()
{
    std::vector<std::vector<TDbValue>> rows;
    rows.reserve(kRows);
    for (int i = 1; i <= kRows; ++i)
        rows.push_back({TDbValue::FromInteger(i), TDbValue::FromString("row " + std::to_string(i * 7919 % 100003)),
                        TDbValue::FromFloat(i * 0.25)});
    return officetest::MakeDataSet({{"n", ftInteger}, {"s", ftString, 20}, {"f", ftFloat}}, rows);
}

struct TFormat {
    const char* file;
    void (*run)(TDataSet&, const std::string&, const std::function<void(int64_t, bool&)>&);
};

template <class TWriter>
void Run(TDataSet& ds, const std::string& path, const std::function<void(int64_t, bool&)>& onRow)
{
    ExportWith<TWriter>(ds, path, nullptr, onRow);
}

const TFormat kFormats[] = {{"out.xlsx", Run<TXlsxDataWriter>},
                            {"out.docx", Run<TDocxDataWriter>},
                            {"out.ods", Run<TOdsDataWriter>},
                            {"out.odt", Run<TOdtDataWriter>}};

class PackageCommit : public ::testing::TestWithParam<TFormat> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir.file("tmp"));
        std::filesystem::create_directory(dir.file("out"));
        WriteFile(Target(), "earlier bytes");
    }
    std::string Target() const { return dir.file(std::string("out/") + GetParam().file); }
    // The earlier file alone in the output folder, nothing in the temporary one.
    void ExpectEarlierFileAlone()
    {
        EXPECT_EQ(ReadFile(Target()), "earlier bytes");
        EXPECT_EQ(Listing(dir.file("out")), std::vector<std::string>{Target()});
        EXPECT_TRUE(Listing(dir.file("tmp")).empty());
    }

    // Runs the export in a child process with $TMPDIR in the test's folder;
    // `prepare` runs in the child first, `onRow` sees every record. The
    // child's exit status: 0 when the export failed with a message that
    // names the package and the system's text for a full disk, 1 when it
    // succeeded, 2 for another failure (printed).
    int InChild(const std::function<void()>& prepare, const std::function<void(int64_t, bool&)>& onRow)
    {
        const pid_t child = fork();
        if (child == 0) {
            setenv("TMPDIR", dir.file("tmp").c_str(), 1);
            prepare();
            auto ds = Rows();
            int code = 1;
            try {
                GetParam().run(*ds, Target(), onRow);
            } catch (const std::exception& e) {
                const std::string message = e.what();
                code = message.find(GetParam().file) != std::string::npos &&
                               message.find(SysErrorMessage(EFBIG)) != std::string::npos
                           ? 0
                           : 2;
                if (code) std::fprintf(stderr, "%s\n", e.what());
            }
            _exit(code);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    }

    TempDir dir;
};

// Files may not grow past 256 KB: a part's compressed pieces reach that
// while later pieces are being compressed.
TEST_P(PackageCommit, AFullDiskWithPiecesInFlight)
{
    const int status = InChild(
        [] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256 << 10, 256 << 10};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        nullptr);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the full disk is not reported with the package's name and the system's text";
    ExpectEarlierFileAlone();
}

TEST_P(PackageCommit, AStopWithPiecesInFlight)
{
    officetest::TTempFolderScope scope(dir.file("tmp"));
    auto ds = Rows();
    GetParam().run(*ds, Target(), [](int64_t n, bool& abort) { abort = n == kStopRow; });
    ExpectEarlierFileAlone();
    // The pieces the stop dropped do not disturb the next package.
    ds->First();
    GetParam().run(*ds, Target(), nullptr);
    EXPECT_TRUE(officetest::Unpack(Target(), dir.file("unpacked")));
    EXPECT_TRUE(Listing(dir.file("tmp")).empty());
}

TEST_P(PackageCommit, AKilledProcessWithPiecesInFlight)
{
    const int status = InChild([] {}, [](int64_t n, bool&) {
        if (n == kStopRow) raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ExpectEarlierFileAlone();
}

INSTANTIATE_TEST_SUITE_P(EveryOfficeFormat, PackageCommit, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<TFormat>& info) {
                             std::string name = info.param.file;
                             return name.substr(name.find('.') + 1);
                         });

}  // namespace
