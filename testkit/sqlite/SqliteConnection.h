#pragma once
// SQLite files opened through SQLite's ODBC driver.

#include <string>

namespace testsupport {

// The connection string for any SQLite file: SQLite's driver by its
// registered name "SQLite3" when odbcinst knows it, else by the driver
// library's path (a fresh system where the package did not register it);
// plain column names, 64-bit integers and a streaming cursor. The driver does
// not read braced values, so a path with ";" is refused.
std::string SQLiteConnectionString(const std::string& path);

}  // namespace testsupport
