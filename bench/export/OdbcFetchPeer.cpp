// The peer of export_bench on the fetching side: a bare loop over the same
// ODBC driver that reads every value of every row of the generated database
// and does nothing with it. Written against the ODBC API alone (no code of
// ours), so export_bench's time can be set beside the driver's own.
//
//   odbc_fetch_peer DB [--getdata | --block] [--tables T] [--threads N] [--shared-env]
//   odbc_fetch_peer --connect CONNECTION_STRING --sql STATEMENT [--getdata | --block]
//
// DB           the generated SQLite database, opened with the driver options
//              export_bench's connection uses (rows stepped one at a time;
//              the driver's own default reads a whole result into memory
//              before it hands out the first row); or any database by its
//              ODBC connection string and a statement
// --getdata    SQLFetch per row, SQLGetData per value as text (the default)
// --block      every column bound as text, 256 rows per SQLFetchScroll
// --tables     read the tables bench_1 .. bench_T (1), as export_bench
//              --tables T made them
// --threads    N loops at once, each on its own connection, taking the
//              tables one at a time in order, as the export's workers do
// --shared-env the threads' connections share one ODBC environment (by
//              default each has its own, as the export's connections do)
//
// With DB, SQLite's process-wide memory statistics are turned off first, as
// export_bench does: the driver loads the same SQLite library, and the one
// mutex of those statistics, taken on every allocation, would make the
// threads' connections wait for each other.
//
// Prints the rows, the wall time and the CPU time of the whole process.

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE h, const char* what)
{
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len);
    std::fprintf(stderr, "%s: %s %s\n", what, state, text);
    std::exit(1);
}

SQLHENV NewEnvironment()
{
    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return env;
}

struct Totals {
    std::atomic<long long> rows{0};
    std::atomic<long long> bytes{0};
};

// Every value of every row of the statement's result.
void FetchAll(SQLHDBC dbc, const std::string& sql, bool block, Totals& totals)
{
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    const SQLULEN blockRows = 256;
    const SQLLEN width = 256;
    if (block)
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows), 0);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (!Ok(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS)))
        Fail(SQL_HANDLE_STMT, st, "select");
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    std::vector<std::vector<char>> data(cols);
    std::vector<std::vector<SQLLEN>> ind(cols);
    if (block)
        for (SQLSMALLINT c = 0; c < cols; ++c) {
            data[c].resize(width * blockRows);
            ind[c].resize(blockRows);
            SQLBindCol(st, c + 1, SQL_C_CHAR, data[c].data(), width, ind[c].data());
        }
    long long rows = 0, bytes = 0;
    char buf[4096];
    for (;;) {
        SQLRETURN rc = block ? SQLFetchScroll(st, SQL_FETCH_NEXT, 0) : SQLFetch(st);
        if (rc == SQL_NO_DATA)
            break;
        if (!Ok(rc))
            Fail(SQL_HANDLE_STMT, st, "fetch");
        if (block) {
            for (SQLSMALLINT c = 0; c < cols; ++c)
                for (SQLULEN r = 0; r < fetched; ++r)
                    if (ind[c][r] > 0)
                        bytes += ind[c][r];
            rows += static_cast<long long>(fetched);
            continue;
        }
        for (SQLSMALLINT c = 1; c <= cols; ++c) {
            SQLLEN n = 0;
            if (!Ok(SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &n)))
                Fail(SQL_HANDLE_STMT, st, "getdata");
            if (n > 0)
                bytes += n;
        }
        ++rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    totals.rows += rows;
    totals.bytes += bytes;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string conn, sql;
    bool block = false, sharedEnv = false;
    int tables = 1, threads = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--block") == 0)
            block = true;
        else if (std::strcmp(argv[i], "--shared-env") == 0)
            sharedEnv = true;
        else if (std::strcmp(argv[i], "--connect") == 0 && i + 1 < argc)
            conn = argv[++i];
        else if (std::strcmp(argv[i], "--sql") == 0 && i + 1 < argc)
            sql = argv[++i];
        else if (std::strcmp(argv[i], "--tables") == 0 && i + 1 < argc)
            tables = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--getdata") != 0 && conn.empty()) {
            conn = std::string("Driver={SQLite3};Database=") + argv[i] + ";LongNames=0;BigInt=1;StepAPI=1";
            sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        }
    }
    if (conn.empty()) {
        std::fprintf(stderr, "odbc_fetch_peer DB [--getdata | --block] [--tables T] [--threads N] [--shared-env]\n"
                             "odbc_fetch_peer --connect CONNECTION_STRING --sql STATEMENT [--getdata | --block]\n");
        return 2;
    }
    std::vector<std::string> statements;
    if (!sql.empty())
        statements.push_back(sql);
    else
        for (int t = 1; t <= tables; ++t)
            statements.push_back("select * from bench_" + std::to_string(t));
    threads = std::min<int>(threads, static_cast<int>(statements.size()));

    const auto start = std::chrono::steady_clock::now();
    const SQLHENV shared = sharedEnv ? NewEnvironment() : SQL_NULL_HENV;
    Totals totals;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        const SQLHENV env = sharedEnv ? shared : NewEnvironment();
        SQLHDBC dbc;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        if (!Ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)conn.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                 SQL_DRIVER_NOPROMPT)))
            Fail(SQL_HANDLE_DBC, dbc, "connect");
        for (size_t i = next++; i < statements.size(); i = next++)
            FetchAll(dbc, statements[i], block, totals);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (!sharedEnv)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    if (sharedEnv)
        SQLFreeHandle(SQL_HANDLE_ENV, shared);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("bare ODBC fetch (%s): %lld rows in %zu statement(s), %d thread(s)%s, %.1f MB of text\n",
                block ? "bound blocks" : "SQLGetData", totals.rows.load(), statements.size(), threads,
                sharedEnv ? " on one environment" : "", totals.bytes.load() / 1e6);
    std::printf("wall time      %.3f s\n", seconds);
    std::printf("cpu time       %.3f s\n", CpuSeconds());
    std::printf("rows/s         %.0f\n", totals.rows.load() / seconds);
    return 0;
}
