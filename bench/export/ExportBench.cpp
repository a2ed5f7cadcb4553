// Exports a generated SQLite database through the export engine, headless,
// as the wizard would run it, and prints rows/s, MB/s, wall time, peak
// memory and peak temporary disk (the unnamed files the writers hold in the
// temporary folder, such as the parts of an Office package, sampled every
// 10 ms), the CPU time of the run and how long its threads, ready to run,
// waited for a CPU (on a busy machine the wall time says little).
//
//   export_bench [--rows N] [--tables T] [--type NAME|CODE] [--threads N]
//                [--db FILE] [--out FOLDER] [--records-per-file N]
//                [--existing N]
//
// --rows      rows in all (1,000,000), spread evenly over --tables tables (1)
// --type      an export type by its stored name ("CSV", "XML", "MS Excel"),
//             code or file extension ("mdb"); every type whose writer is
//             registered is accepted
// --threads   worker threads (1)
// --db        the database file; made when missing (default: one per size
//             in the temp folder, reused by later runs)
// --out       the export folder (default: a new temp folder, removed after)
// --records-per-file  split each object's output into files of N records
//             (formats with a row limit, such as .xls, need it for big tables)
// --existing  N small files of other names in the export folder before the
//             run: many objects into a big folder should cost what they cost
//             into an empty one (--tables 300 --rows 3000 --existing 100000)
//
// Ten mixed columns per table: integer key, short text, text, integer,
// double, decimal, Boolean, date, date-time and a text that is NULL in every
// tenth row.

#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "support/SqliteCoreDatabase.h"
#include "writers/Writers.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kGenerator = R"PY(
import sqlite3, sys
path, rows, tables = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
con = sqlite3.connect(path)
con.execute("PRAGMA journal_mode=OFF")
con.execute("PRAGMA synchronous=OFF")
def gen(first, last):
    for i in range(first, last + 1):
        yield (i, "C%08d" % i, "Customer name %d" % (i * 7919 % 100000), i % 1000, i * 0.25,
               "%d.%02d" % (i % 100000, i % 100), i % 2, "2024-%02d-%02d" % (i % 12 + 1, i % 28 + 1),
               "2024-01-01 %02d:%02d:%02d" % (i % 24, i % 60, i % 60), "note %d" % i if i % 10 else None)
first = 1
for t in range(1, tables + 1):
    count = rows // tables + (1 if t <= rows % tables else 0)
    con.execute("""CREATE TABLE bench_%d (
        id INTEGER PRIMARY KEY, code VARCHAR(12), name TEXT, qty INTEGER, price REAL,
        amount DECIMAL(12,2), flag BOOLEAN, day DATE, stamp DATETIME, note TEXT)""" % t)
    con.executemany("INSERT INTO bench_%d VALUES (?,?,?,?,?,?,?,?,?,?)" % t, gen(first, first + count - 1))
    first += count
con.commit()
con.close()
)PY";

bool Generate(const std::string& path, long long rows, int tables)
{
    const std::string tmp = path + ".part";
    std::filesystem::remove(tmp);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string r = std::to_string(rows), t = std::to_string(tables);
        execl(TW_PYTHON, TW_PYTHON, "-c", kGenerator, tmp.c_str(), r.c_str(), t.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::filesystem::rename(tmp, path);
    return true;
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Disk held by this process's open files in `folder` that have no name there
// (unlinked or made without one), except those under `skip`.
long long UnnamedTempBytes(const std::string& folder, const std::string& skip)
{
    long long bytes = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        char target[4096];
        const ssize_t n = readlink(e.path().c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string link(target, static_cast<size_t>(n));
        if (!link.starts_with(folder) || link.starts_with(skip) || !link.ends_with(" (deleted)")) continue;
        struct stat st{};
        if (stat(e.path().c_str(), &st) == 0) bytes += static_cast<long long>(st.st_blocks) * 512;
    }
    return bytes;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Per thread of this process, the time it has waited, ready to run, for a
// CPU (the second figure of /proc/self/task/N/schedstat, in ns): on a busy
// machine the workers' wall time is mostly this, whatever the program does.
// Sampled every 100 ms, so a worker's last moments may go uncounted.
void SampleRunQueueWaits(std::map<std::string, long long>& waits)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::FILE* f = std::fopen((e.path() / "schedstat").c_str(), "r");
        if (!f) continue;
        long long run = 0, wait = 0;
        if (std::fscanf(f, "%lld %lld", &run, &wait) == 2) waits[e.path().filename().string()] = wait;
        std::fclose(f);
    }
}

// Counts completed rows and collects the output files.
class TTallySink : public IMessageSink {
public:
    bool PostMessage(TPostedMessage m) override
    {
        const int state = ProgressParamState(m.WParam);
        if (state == esCompleted) rows += m.LParam;
        if (state == esFailed) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(m.Text.value_or(""));
        }
        if (state == esFileCreated) {
            std::lock_guard<std::mutex> lock(mutex);
            files.push_back(m.Text.value_or(""));
        }
        return true;
    }
    std::atomic<long long> rows{0};
    std::mutex mutex;
    std::vector<std::string> files;
    std::vector<std::string> failures;
};

int Usage(const char* message)
{
    std::fprintf(stderr, "%s\nexport_bench [--rows N] [--tables T] [--type NAME|CODE] [--threads N] [--db FILE] [--out FOLDER] [--records-per-file N] [--existing N]\n",
                 message);
    std::fprintf(stderr, "types:");
    for (int code = 1; code <= kLastExportTypeCode; ++code)
        if (CreateDataWriter(static_cast<TExportTypeCode>(code)))
            std::fprintf(stderr, " \"%s\" (%d)", ExportTypeName(static_cast<TExportTypeCode>(code)).c_str(), code);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // SQLite keeps process-wide memory statistics under one mutex, which
    // makes connections of different threads wait for each other; the
    // source database is not what is measured here. (The ODBC driver loads
    // the same library, so this holds for its connections too.)
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    RegisterAllWriters();
    long long rows = 1000000;
    int tables = 1;
    int threads = 1;
    std::string typeText = "CSV";
    std::string dbPath;
    std::string outDir;
    int recordsPerFile = 0;
    long existing = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--rows") rows = std::atoll(value().c_str());
        else if (a == "--tables") tables = std::atoi(value().c_str());
        else if (a == "--threads") threads = std::atoi(value().c_str());
        else if (a == "--type") typeText = value();
        else if (a == "--db") dbPath = value();
        else if (a == "--out") outDir = value();
        else if (a == "--records-per-file") recordsPerFile = std::atoi(value().c_str());
        else if (a == "--existing") existing = std::atol(value().c_str());
        else return Usage(("unknown argument " + a).c_str());
    }
    if (rows < 1 || tables < 1 || threads < 1) return Usage("rows, tables and threads must be 1 or more");
    TExportTypeCode type = ExportTypeByName(typeText);
    if (type == TExportTypeCode::None && !typeText.empty() && std::isdigit(static_cast<unsigned char>(typeText[0])))
        type = static_cast<TExportTypeCode>(std::atoi(typeText.c_str()));
    // Or by its extension: "mdb", ".xls".
    for (int code = 1; type == TExportTypeCode::None && code <= kLastExportTypeCode; ++code)
        if (SameText(ExportTypeExtension(static_cast<TExportTypeCode>(code)),
                     typeText.starts_with('.') ? typeText : "." + typeText))
            type = static_cast<TExportTypeCode>(code);
    if (type == TExportTypeCode::None || !CreateDataWriter(type))
        return Usage(("no writer for the export type " + typeText).c_str());

    if (dbPath.empty())
        dbPath = GetTempFolder() + "tw_export_bench_" + std::to_string(rows) + "x" + std::to_string(tables) + ".db";
    if (!std::filesystem::exists(dbPath)) {
        std::printf("generating %s ...\n", dbPath.c_str());
        if (!Generate(dbPath, rows, tables)) return Usage("the database could not be generated");
    }
    const bool ownOut = outDir.empty();
    if (ownOut) outDir = CreatePrivateTempFolder("twexp");
    for (long i = 0; i < existing; ++i) {
        const std::string name = IncludeTrailingPathDelimiter(outDir) + "earlier_" + std::to_string(i) + ".dat";
        if (std::FILE* f = std::fopen(name.c_str(), "wb")) std::fclose(f);
    }

    testsupport::TSqliteCoreDatabase database;
    database.SetName(dbPath);
    database.Connect();

    TProjectInfo project;
    project.SetExportTypeCode(type);
    project.RecreateExportOptions();
    project.DatabaseConnection().SetConnectionKind(3);
    project.ExportDir = outDir;
    project.ExportFile = IncludeTrailingPathDelimiter(outDir) + "all" + ExportTypeExtension(type);
    project.PerformanceOptions().UseMultipleThreads = threads > 1;
    project.PerformanceOptions().ThreadCount = threads;
    project.PerformanceOptions().ForwardCursor = true;
    for (int t = 1; t <= tables; ++t) {
        TExportedObjectInfo& object = *project.ExportTables().Add();
        object.ObjType = eotTable;
        object.TableName = "bench_" + std::to_string(t);
        object.FileName = object.TableName + ExportTypeExtension(type);
        object.DestTableName = object.TableName;
        object.DropExistingFile = true;
        object.UseMultipleFiles = recordsPerFile > 0;
        object.RecordsPerFile = recordsPerFile;
    }

    TTallySink sink;
    TExportEngine engine;
    engine.Database = &database;
    engine.WindowHandle = &sink;
    const long peakBefore = PeakKb();
    std::atomic<bool> running{true};
    std::atomic<long long> peakTemp{0};
    std::map<std::string, long long> waitsBefore, waits;
    SampleRunQueueWaits(waitsBefore);
    const double cpuBefore = CpuSeconds();
    // /proc/self/fd names a file by its absolute path with every link
    // resolved; the folders are compared in that form, so that an export
    // folder given relative to the current one (inside the temporary folder,
    // say) is still told apart from the temporary files.
    const auto resolved = [](const std::string& path) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
        return IncludeTrailingPathDelimiter(ec ? path : full.string());
    };
    const std::string folder = resolved(GetTempFolder());
    const std::string skip = resolved(outDir);
    std::thread sampler([&] {
        for (int tick = 0; running; ++tick) {
            const long long now = UnnamedTempBytes(folder, skip);
            if (now > peakTemp) peakTemp = now;
            if (tick % 10 == 0) SampleRunQueueWaits(waits);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        SampleRunQueueWaits(waits);
    });
    const auto start = std::chrono::steady_clock::now();
    engine.Start(project);
    engine.WaitFor();
    running = false;
    sampler.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    long long waited = 0;
    for (const auto& [tid, ns] : waits) waited += ns - (waitsBefore.contains(tid) ? waitsBefore[tid] : 0);

    // A file shared by all objects is reported once per object.
    std::sort(sink.files.begin(), sink.files.end());
    sink.files.erase(std::unique(sink.files.begin(), sink.files.end()), sink.files.end());
    long long bytes = 0;
    for (const std::string& f : sink.files) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(f, ec);
        if (!ec) bytes += static_cast<long long>(size);
    }
    std::printf("type %s, %lld rows in %d table(s), %d thread(s), %d worker(s), %ld file(s) in the folder before\n",
                ExportTypeName(type).c_str(), rows, tables, threads, engine.ThreadCount(), existing);
    std::printf("exported rows  %lld (%d of %d objects)\n", sink.rows.load(), engine.CompletedCount(), tables);
    std::printf("wall time      %.3f s\n", seconds);
    std::printf("cpu time       %.3f s (all threads)\n", cpu);
    std::printf("cpu wait       %.3f s (threads ready to run but given no CPU: other load on the machine)\n",
                waited / 1e9);
    std::printf("rows/s         %.0f\n", sink.rows.load() / seconds);
    std::printf("output         %.1f MB in %zu file(s), %.1f MB/s\n", bytes / 1e6, sink.files.size(),
                bytes / 1e6 / seconds);
    std::printf("peak memory    %.1f MB (%.1f MB before the run)\n", PeakKb() / 1024.0, peakBefore / 1024.0);
    std::printf("peak temp disk %.1f MB\n", peakTemp / 1e6);
    for (const std::string& f : sink.failures) std::printf("failed: %s\n", f.c_str());

    database.Disconnect();
    if (ownOut) DeleteFolderTree(outDir);
    return sink.failures.empty() ? 0 : 1;
}
