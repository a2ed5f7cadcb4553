#pragma once
// The sample SQLite database of tests/fixtures (sample_db.py, described in
// tests/fixtures/README.md), built fresh into a test's folder, and the ODBC
// connection string that opens it through SQLite's ODBC driver.

#include "support/TestSupport.h"

#include <string>

namespace testsupport {

struct SampleDatabase {
    std::string path;              // the .db file
    std::string connectionString;  // for TOdbcConnection::SetOdbcConnectionString
};

// Builds the sample database as `name` in `dir`; throws when the script fails.
SampleDatabase BuildSampleDatabase(const TempDir& dir, const std::string& name = "sample.db");

// The connection string for any SQLite file: SQLite's driver by its
// registered name "SQLite3" when odbcinst knows it, else by the driver
// library's path (a fresh system where the package did not register it);
// long column names, 64-bit integers and a streaming cursor. The driver does
// not read braced values, so a path with ";" is refused.
std::string SQLiteConnectionString(const std::string& path);

}  // namespace testsupport
