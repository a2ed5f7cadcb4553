// The peer of export_bench on the fetching side: a bare loop over the same
// ODBC driver that reads every value of every row of the generated database
// and does nothing with it. Written against the ODBC API alone (no code of
// ours), so export_bench's time can be set beside the driver's own.
//
//   odbc_fetch_peer DB [--getdata | --block]
//   odbc_fetch_peer --connect CONNECTION_STRING --sql STATEMENT [--getdata | --block]
//
// DB         the generated SQLite database (its table bench_1); or any
//            database by its ODBC connection string and a statement
// --getdata  SQLFetch per row, SQLGetData per value as text (the default)
// --block    every column bound as text, 256 rows per SQLFetchScroll

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

}  // namespace

int main(int argc, char** argv)
{
    std::string conn, sql = "select * from bench_1";
    bool block = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--block") == 0)
            block = true;
        else if (std::strcmp(argv[i], "--connect") == 0 && i + 1 < argc)
            conn = argv[++i];
        else if (std::strcmp(argv[i], "--sql") == 0 && i + 1 < argc)
            sql = argv[++i];
        else if (std::strcmp(argv[i], "--getdata") != 0 && conn.empty())
            conn = std::string("Driver={SQLite3};Database=") + argv[i];
    }
    if (conn.empty()) {
        std::fprintf(stderr, "odbc_fetch_peer DB [--getdata | --block]\n"
                             "odbc_fetch_peer --connect CONNECTION_STRING --sql STATEMENT [--getdata | --block]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!Ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)conn.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        Fail(SQL_HANDLE_DBC, dbc, "connect");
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("bare ODBC fetch (%s): %lld rows, %.1f MB of text\n", block ? "bound blocks" : "SQLGetData", rows,
                bytes / 1e6);
    std::printf("wall time      %.3f s\n", seconds);
    std::printf("rows/s         %.0f\n", rows / seconds);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
