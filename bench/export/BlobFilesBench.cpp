// File sets of growing size: one object whose every row becomes a file of
// its own, exported through the engine as the wizard runs it, at 10,000 and
// 320,000 files (or the sizes given), each size in a process of its own:
// BLOB files, or with --kind split-csv the parts of a CSV export split one
// row a part.
// Per size: CPU time per file, resident memory per file (the peak less what
// the process held before the run), and the CPU and wall time after the last
// row, when the set is switched in and the run's record of its files is
// kept, with the program's own (user) part of that CPU time apart, as the
// kernel's work on a folder grows with its entries. Then the ratio of the
// largest size's per-file figures to the smallest's: near 1 where time and
// memory grow in proportion to the files, as the rows of every other type
// do.
//
//   blob_files_bench [--files 10000,320000] [--bytes N] [--folder DIR] [--kind blob|split-csv]
//
// --files   the sizes, in files (one a row), comma-separated
// --kind    BLOB files (blob), or the parts of a split CSV export (split-csv)
// --bytes   bytes of each value (64)
// --folder  where the databases and export folders are made (the temporary
//           folder); both are removed after each size

#include "engine/BlobDataExport.h"
#include "engine/CSVDataWriter.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "support/SqliteCoreDatabase.h"
#include "writers/Writers.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double UserSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident memory now, in KB.
long ResidentKb()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool MakeDatabase(const std::string& path, long files, int bytes)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    bool ok = sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                               "CREATE TABLE blobs (id INTEGER PRIMARY KEY, data BLOB)",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO blobs VALUES (?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    std::string value(static_cast<size_t>(bytes), 'b');
    for (long i = 1; ok && i <= files; ++i) {
        value.replace(0, std::min(value.size(), size_t(20)), std::to_string(i).substr(0, value.size()));
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

struct TFigures {
    long Files = 0;
    long Written = 0;  // files in the export folder after the run
    double Cpu = 0;
    double Wall = 0;
    double CpuAfterLastRow = 0;
    double UserAfterLastRow = 0;  // the program's own part, without the kernel's
    double WallAfterLastRow = 0;
    long MemoryKb = 0;
    bool Failed = false;
};

// Notes when the last row is written: what follows is the switch.
class TLastRowSink : public IMessageSink {
public:
    explicit TLastRowSink(long files) : files_(files) {}
    bool PostMessage(TPostedMessage m) override
    {
        const int state = ProgressParamState(m.WParam);
        if (state == esRowsWritten && m.LParam >= files_ && cpuAtLastRow == 0) {
            cpuAtLastRow = CpuSeconds();
            userAtLastRow = UserSeconds();
            wallAtLastRow = WallSeconds();
        }
        if (state == esFailed) failed = true;
        return true;
    }
    std::atomic<double> cpuAtLastRow{0};
    std::atomic<double> userAtLastRow{0};
    std::atomic<double> wallAtLastRow{0};
    std::atomic<bool> failed{false};

private:
    long files_;
};

TFigures Measure(const std::string& folder, long files, int bytes, bool splitCsv)
{
    TFigures f;
    f.Files = files;
    const std::string dbPath = folder + "blobs_" + std::to_string(files) + ".db";
    if (!MakeDatabase(dbPath, files, bytes)) {
        f.Failed = true;
        return f;
    }
    const std::string outDir = CreatePrivateTempFolder("twblobs");
    {
        testsupport::TSqliteCoreDatabase database;
        database.SetName(dbPath);
        database.Connect();
        TProjectInfo project;
        project.SetExportTypeCode(splitCsv ? TExportTypeCode::CSV : TExportTypeCode::BlobFiles);
        project.RecreateExportOptions();
        project.DatabaseConnection().SetConnectionKind(3);
        project.ExportDir = outDir;
        project.PerformanceOptions().ForwardCursor = true;
        TExportedObjectInfo& object = *project.ExportTables().Add();
        object.ObjType = eotTable;
        object.TableName = "blobs";
        if (splitCsv) {
            object.FileName = "blobs.csv";
            object.UseMultipleFiles = true;
            object.RecordsPerFile = 1;
        }

        TLastRowSink sink(files);
        TExportEngine engine;
        engine.Database = &database;
        engine.WindowHandle = &sink;
        const long residentBefore = ResidentKb();
        const double cpuBefore = CpuSeconds();
        const double wallBefore = WallSeconds();
        engine.Start(project);
        engine.WaitFor();
        const double cpuEnd = CpuSeconds();
        const double userEnd = UserSeconds();
        const double wallEnd = WallSeconds();
        f.Cpu = cpuEnd - cpuBefore;
        f.Wall = wallEnd - wallBefore;
        if (sink.cpuAtLastRow > 0) {
            f.CpuAfterLastRow = cpuEnd - sink.cpuAtLastRow;
            f.UserAfterLastRow = userEnd - sink.userAtLastRow;
            f.WallAfterLastRow = wallEnd - sink.wallAtLastRow;
        }
        f.MemoryKb = PeakKb() - residentBefore;
        std::error_code error;
        for (std::filesystem::directory_iterator it(outDir, error), end; !error && it != end; it.increment(error))
            if (!it->path().filename().string().starts_with(".")) ++f.Written;
        f.Failed = sink.failed || engine.CompletedCount() != 1 || f.Written != files;
        database.Disconnect();
    }
    DeleteFolderTree(outDir);
    DeleteFile(dbPath);
    return f;
}

// Each size in a process of its own, so that one's peak memory is not
// another's.
bool MeasureInChild(const std::string& folder, long files, int bytes, bool splitCsv, TFigures& figures)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const TFigures f = Measure(folder, files, bytes, splitCsv);
        const ssize_t n = write(fds[1], &f, sizeof f);
        _exit(n == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    const ssize_t n = read(fds[0], &figures, sizeof figures);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n == static_cast<ssize_t>(sizeof figures) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Usage(const char* message)
{
    std::fprintf(stderr, "%s\nblob_files_bench [--files 10000,320000] [--bytes N] [--folder DIR] [--kind blob|split-csv]\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    RegisterAllWriters();
    std::vector<long> sizes{10000, 320000};
    int bytes = 64;
    std::string folder = GetTempFolder();
    bool splitCsv = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string value = i + 1 < argc ? argv[++i] : "";
        if (a == "--files") {
            sizes.clear();
            for (size_t at = 0; at <= value.size();) {
                size_t comma = value.find(',', at);
                if (comma == std::string::npos) comma = value.size();
                sizes.push_back(std::atol(value.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else if (a == "--bytes") {
            bytes = std::atoi(value.c_str());
        } else if (a == "--folder") {
            folder = IncludeTrailingPathDelimiter(value);
        } else if (a == "--kind" && (value == "blob" || value == "split-csv")) {
            splitCsv = value == "split-csv";
        } else {
            return Usage(("unknown argument " + a).c_str());
        }
    }
    for (long s : sizes)
        if (s < 1) return Usage("every size must be 1 or more");
    if (bytes < 1) return Usage("--bytes must be 1 or more");

    std::printf("%10s %9s %12s %12s %10s %14s %15s %15s\n", "files", "written", "cpu s", "cpu us/file", "KB/file",
                "cpu after rows", "user after rows", "wall after rows");
    std::vector<TFigures> all;
    for (long files : sizes) {
        TFigures f;
        if (!MeasureInChild(folder, files, bytes, splitCsv, f) || f.Failed) {
            std::printf("%10ld the export failed\n", files);
            return 1;
        }
        std::printf("%10ld %9ld %12.3f %12.2f %10.3f %13.3fs %14.3fs %14.3fs\n", f.Files, f.Written, f.Cpu,
                    f.Cpu / f.Files * 1e6, static_cast<double>(f.MemoryKb) / f.Files, f.CpuAfterLastRow,
                    f.UserAfterLastRow, f.WallAfterLastRow);
        all.push_back(f);
    }
    if (all.size() >= 2) {
        const TFigures& small = all.front();
        const TFigures& large = all.back();
        std::printf("ratio %ld to %ld files, per file: cpu %.2f, memory %.2f, cpu after the last row %.2f, "
                    "user cpu after the last row %.2f\n",
                    large.Files, small.Files, (large.Cpu / large.Files) / (small.Cpu / small.Files),
                    (static_cast<double>(large.MemoryKb) / large.Files) /
                        std::max(1e-9, static_cast<double>(small.MemoryKb) / small.Files),
                    (large.CpuAfterLastRow / large.Files) / std::max(1e-12, small.CpuAfterLastRow / small.Files),
                    (large.UserAfterLastRow / large.Files) / std::max(1e-12, small.UserAfterLastRow / small.Files));
    }
    return 0;
}
