// Reads a generated 10-column SQLite table through the data layer and prints
// rows per second and peak memory beside `sqlite3 -csv` reading the same table.
//
//   db_read_bench [rows (1000000)] [database file to reuse or create]
//
// Each reader runs in a child process of its own, so its peak resident size
// (ru_maxrss) is its own.

#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

struct Result {
    double seconds = 0;
    long peakKb = 0;
    long long rows = 0;
};

// Runs `work` in a child; the child writes its row count to a pipe.
template <class F>
Result InChild(F work) {
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long long rows = work();
        if (write(fds[1], &rows, sizeof rows) != sizeof rows)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    Result r;
    if (read(fds[0], &r.rows, sizeof r.rows) != sizeof r.rows)
        r.rows = -1;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r.rows = -1;
    return r;
}

std::string SQLiteDriver() {
    for (const char* lib : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(lib))
            return lib;
    return "SQLite3";
}

long long ReadThroughLayer(const std::string& path, const std::string& sql, bool forwardOnly, bool asText) {
    TOdbcConnection c;
    c.SetOdbcConnectionString("Driver={" + SQLiteDriver() + "};Database=" + path + ";LongNames=1;BigInt=1;StepAPI=1");
    c.Open();
    TDbQuery q(&c, forwardOnly ? qoForwardOnly : 0);
    q.SetSQL(sql);
    q.Open();
    long long rows = 0;
    size_t bytes = 0;
    std::string text;
    for (; !q.Eof(); q.Next(), ++rows) {
        for (int i = 0; i < q.FieldCount(); ++i) {
            const TField& f = q.Fields(i);
            if (asText) {
                f.GetText(text);
                bytes += text.size();
            } else {
                bytes += f.Value().IsNull() ? 0 : 1;
            }
        }
    }
    if (bytes == 0)
        std::fprintf(stderr, "no data read\n");
    return rows;
}

void Print(const char* what, const Result& r) {
    std::printf("%-44s %9lld rows %8.2f s %12.0f rows/s %9ld KB peak\n", what, r.rows, r.seconds,
                r.rows > 0 ? r.rows / r.seconds : 0.0, r.peakKb);
}

}  // namespace

int main(int argc, char** argv) {
    long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    std::string path = argc > 2 ? argv[2] : "/tmp/tw-db-bench-" + std::to_string(rows) + ".db";
    if (!std::filesystem::exists(path)) {
        std::printf("generating %lld rows into %s\n", rows, path.c_str());
        std::string cmd = std::string(TW_PYTHON) + " " + TW_FIXTURES_DIR + "/sample_db.py '" + path +
                          "' --bench-rows " + std::to_string(rows);
        if (std::system(cmd.c_str()) != 0)
            return 1;
    }
    const std::string all = "select * from bench_rows";
    const std::string tenth = "select * from bench_rows where id <= " + std::to_string(rows / 10);

    Result csv = InChild([&] {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execlp("sqlite3", "sqlite3", "-csv", path.c_str(), all.c_str(), static_cast<char*>(nullptr));
        _exit(127);
        return 0LL;
    });
    csv.rows = rows;
    Print("sqlite3 -csv (reference)", csv);
    Print("forward-only, values", InChild([&] { return ReadThroughLayer(path, all, true, false); }));
    Print("forward-only, values as text", InChild([&] { return ReadThroughLayer(path, all, true, true); }));
    Print("forward-only, first tenth (memory is flat)", InChild([&] { return ReadThroughLayer(path, tenth, true, false); }));
    Print("buffered, first tenth", InChild([&] { return ReadThroughLayer(path, tenth, false, false); }));
    Print("buffered, all (memory grows with rows)", InChild([&] { return ReadThroughLayer(path, all, false, false); }));
    return 0;
}
