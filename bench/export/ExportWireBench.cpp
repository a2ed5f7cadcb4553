// The program's CSV export from SQL Server through FreeTDS, against the
// stand-in (testkit/tds), side by side in one run with two peers over the
// same driver and server: freebcp's queryout in character mode (Debian's
// freetds-bin) and a bare ODBC fetch loop (odbc_fetch_peer, bound blocks).
// Prints the wall time, rows/s and peak memory of each, and the program's
// resident memory, sampled every 5 ms, at its first progress report and at
// its highest (flat memory: the two are close).
//
//   export_wire_bench [--rows N] [--folder DIR]
//
// --rows    rows of bench_rows, 10 typed columns (1,000,000)
// --folder  where the fixture and the outputs go (a new temp folder,
//           removed after)
//
// The stand-in runs as a process of its own (tds_standin beside this
// program), so its work is not counted as the program's. Its first answer
// to a statement encodes the rows and keeps them: a first bare fetch of the
// export's own statement warms it, and every run after it is served the
// same bytes.

#include "catalog/msmeta.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "writers/Writers.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kLogin = "tarnwick";
const char* const kPassword = "Stand-in 1";

struct TChild {
    double Seconds = 0;
    long PeakKb = 0;
    int Status = -1;
    std::string Out;
};

// Runs a program (no shell) and waits for it; its output, time and peak
// resident memory.
TChild RunChild(const std::vector<std::string>& argv) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFd[1]);
    TChild r;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        r.Out.append(buf, static_cast<size_t>(n));
    close(pipeFd[0]);
    rusage usage{};
    wait4(pid, &r.Status, 0, &usage);
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.PeakKb = usage.ru_maxrss;
    return r;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The stand-in as a child with a pipe on its standard input: it ends when
// this program does.
struct TStandInProcess {
    pid_t Pid = -1;
    int Input = -1;
    std::string Address;

    bool Start(const std::string& program, const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return false;
        Pid = fork();
        if (Pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        Input = in[1];
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            Address += c;
        close(out[0]);
        return !Address.empty();
    }
    ~TStandInProcess() {
        if (Input >= 0)
            close(Input);
        if (Pid > 0)
            waitpid(Pid, nullptr, 0);
    }
};

// Counts the rows written.
class TRowSink : public IMessageSink {
public:
    bool PostMessage(TPostedMessage m) override {
        const int state = ProgressParamState(m.WParam);
        if (state == esRowsWritten || state == esCompleted)
            rows = std::max<long long>(rows, m.LParam);
        if (state == esFailed)
            failure = m.Text.value_or("");
        return true;
    }
    std::atomic<long long> rows{0};
    std::string failure;
};

std::string Folder(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(argv0) : self).parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    long long rows = 1000000;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc)
            rows = std::atoll(argv[++i]);
        else if (a == "--folder" && i + 1 < argc)
            folder = argv[++i];
        else {
            std::fprintf(stderr, "export_wire_bench [--rows N] [--folder DIR]\n");
            return 2;
        }
    }
    RegisterAllWriters();
    const bool ownFolder = folder.empty();
    if (ownFolder)
        folder = CreatePrivateTempFolder("twwire");
    const std::string db = folder + "/bench.db", conversation = folder + "/bench.conv";
    std::printf("generating %lld rows ...\n", rows);
    TChild gen = RunChild({TW_PYTHON, TW_SOURCE_DIR "/tests/fixtures/tds/wire_db.py", db, conversation, "--bench-rows",
                           std::to_string(rows)});
    if (gen.Status != 0) {
        std::fprintf(stderr, "wire_db.py failed: %s\n", gen.Out.c_str());
        return 1;
    }
    const std::string catalog = TW_SOURCE_DIR "/tests/fixtures/catalog/";
    TStandInProcess server;
    if (!server.Start(Folder(argv[0]) + "/tds_standin",
                      {"--conversation", catalog + "serverdefault2008r2.conv", "--conversation",
                       catalog + "sql2008r2.conv", "--conversation", conversation, "--database", "Sales=" + db})) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    // The statement the export engine sends, so that all three are served
    // the same encoded rows.
    const std::string sql = "select [id], [code], [name], [qty], [price], [amount], [flag], [day], [stamp], [note] "
                            "from [dbo].[bench_rows]";
    const std::string connection = "Driver={FreeTDS};Server={" + server.Address +
                                   "};TDS_Version=7.4;ClientCharset=UTF-8;Database={Sales};UID={" + kLogin +
                                   "};PWD={" + kPassword + "};";
    const std::string peer = Folder(argv[0]) + "/odbc_fetch_peer";
    // The stand-in encodes the rows on this first run.
    RunChild({peer, "--connect", connection, "--sql", sql, "--block"});

    // The program: the export engine on TMsSqlDatabase, one worker, CSV.
    TMsSqlDatabase database;
    database.SetHost(server.Address);
    database.WinAuth = false;
    database.Login = kLogin;
    database.Password = kPassword;
    database.SetName("Sales");
    if (!database.Connect()) {
        std::fprintf(stderr, "cannot connect to the stand-in\n");
        return 1;
    }
    TProjectInfo project;
    project.SetExportTypeCode(TExportTypeCode::CSV);
    project.RecreateExportOptions();
    project.DatabaseConnection().SetConnectionKind(3);
    project.ExportDir = folder + "/csv";
    ForceDirectories(project.ExportDir);
    project.PerformanceOptions().ForwardCursor = true;
    TExportedObjectInfo& object = *project.ExportTables().Add();
    object.ObjType = eotTable;
    object.TableName = "dbo.bench_rows";
    object.FileName = "bench_rows.csv";
    object.DropExistingFile = true;

    TRowSink sink;
    TExportEngine engine;
    engine.Database = &database;
    engine.WindowHandle = &sink;
    std::atomic<bool> running{true};
    std::atomic<long> firstKb{0}, highestKb{0};
    std::atomic<long long> firstRows{0};
    std::thread sampler([&] {
        while (running) {
            const long kb = ResidentKb();
            if (firstKb == 0 && sink.rows > 0) {
                firstRows = sink.rows.load();
                firstKb = kb;
            }
            highestKb = std::max(highestKb.load(), kb);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    engine.Start(project);
    engine.WaitFor();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    running = false;
    sampler.join();
    database.Disconnect();
    if (!sink.failure.empty()) {
        std::fprintf(stderr, "the export failed: %s\n", sink.failure.c_str());
        return 1;
    }

    const std::string port = server.Address.substr(server.Address.find(',') + 1);
    TChild bcp = RunChild({"freebcp", sql, "queryout", folder + "/bcp.txt", "-c", "-S", "127.0.0.1:" + port, "-U",
                           kLogin, "-P", kPassword, "-D", "Sales"});
    TChild bare = RunChild({peer, "--connect", connection, "--sql", sql, "--block"});

    std::printf("%lld rows x 10 columns, CSV, through FreeTDS from the stand-in at %s\n", rows,
                server.Address.c_str());
    std::printf("%-32s %10s %12s %14s\n", "", "wall s", "rows/s", "peak memory");
    std::printf("%-32s %10.3f %12.0f %11.1f MB\n", "the program (export engine)", seconds, rows / seconds,
                PeakKb() / 1024.0);
    std::printf("%-32s %10.3f %12.0f %11.1f MB%s\n", "freebcp queryout -c", bcp.Seconds, rows / bcp.Seconds,
                bcp.PeakKb / 1024.0, bcp.Status == 0 ? "" : "  (failed)");
    std::printf("%-32s %10.3f %12.0f %11.1f MB%s\n", "bare ODBC fetch (bound blocks)", bare.Seconds,
                rows / bare.Seconds, bare.PeakKb / 1024.0, bare.Status == 0 ? "" : "  (failed)");
    std::printf("program / freebcp %.2f, program / bare fetch %.2f; the program's CPU time %.3f s\n",
                seconds / bcp.Seconds, seconds / bare.Seconds, cpu);
    std::printf("program resident memory: %.1f MB when %lld row(s) were written, at most %.1f MB\n", firstKb / 1024.0,
                firstRows.load(), highestKb / 1024.0);
    if (bcp.Status != 0)
        std::printf("freebcp: %s\n", bcp.Out.c_str());
    if (ownFolder)
        DeleteFolderTree(folder);
    return 0;
}
