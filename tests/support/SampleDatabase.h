#pragma once
// The sample SQLite database of tests/fixtures (sample_db.py, described in
// tests/fixtures/README.md), built fresh into a test's folder, and the ODBC
// connection string that opens it through SQLite's ODBC driver.

#include "sqlite/SqliteConnection.h"
#include "support/TestSupport.h"

#include <string>

namespace testsupport {

struct SampleDatabase {
    std::string path;              // the .db file
    std::string connectionString;  // for TOdbcConnection::SetOdbcConnectionString
};

// Builds the sample database as `name` in `dir`; throws when the script fails.
SampleDatabase BuildSampleDatabase(const TempDir& dir, const std::string& name = "sample.db");

}  // namespace testsupport
