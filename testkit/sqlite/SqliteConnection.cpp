/*
 * Builds the ODBC connection string for a SQLite file. The path is checked first, then the driver
 * is looked up once per process and put in front of the path and the fixed options.
 */
#include "sqlite/SqliteConnection.h"

#include "platform/sys/Process.h"

#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// A closing brace inside the value is doubled so that it does not end the braced value early: a}b
// becomes {a}}b}.
std::string Braced(const std::string& value) {
    std::string r = "{";
    for (char c : value) {
        r += c;
        if (c == '}')
            r += '}';
    }
    return r + "}";
}

std::string SQLiteDriver() {
    // A zero exit code alone is not enough: the section name must also stand in the output, else
    // the library is looked for on disk.
    const TProcessResult r = RunProcess({"odbcinst", "-q", "-d", "-n", "SQLite3"});
    if (r.ExitCode == 0)
        for (const std::string& line : r.Output)
            if (line.find("[SQLite3]") != std::string::npos) return "SQLite3";
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
                            "/usr/local/lib/odbc", "/usr/lib"}) {
        std::string lib = std::string(dir) + "/libsqlite3odbc.so";
        if (std::filesystem::exists(lib))
            return lib;
    }
    throw std::runtime_error("SQLite's ODBC driver (libsqliteodbc) is not installed");
}

}  // namespace

std::string SQLiteConnectionString(const std::string& path) {
    // SQLite's driver takes the path unbraced, so a ";" would start a new attribute.
    if (path.find(';') != std::string::npos || path.find('{') == 0)
        throw std::runtime_error("a database path for SQLite's ODBC driver cannot hold ';' or start with '{': " + path);
    // The search runs a process, so its result is kept. If it throws, the static stays unset and
    // the next call searches again.
    static const std::string driver = SQLiteDriver();
    // LongNames=0: plain column names ("id", not "customers.id"), as a server gives them.
    return "Driver=" + Braced(driver) + ";Database=" + path + ";LongNames=0;BigInt=1;StepAPI=1;Timeout=2000";
}

}  // namespace testsupport
