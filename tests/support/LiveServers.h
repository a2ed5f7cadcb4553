#pragma once
// Throwaway PostgreSQL and MariaDB servers for the catalog tests and the
// dialects' rows checks (their Client() runs a query), started once per test
// program in a private folder and reached over a Unix socket only
// (no network): PostgreSQL from initdb + postgres, MariaDB from
// mariadb-install-db + mariadbd. A server whose programs are not installed is
// reported as absent (the tests then skip with the reason); CI installs both.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/Process.h"
#include "support/TestSupport.h"

namespace liveservers {

struct Server {
    bool Available = false;
    std::string Reason;         // why it is not available
    std::string SocketDir;      // PostgreSQL: the socket folder
    std::string SocketPath;     // MariaDB: the socket file
    std::string FilesDir;       // MariaDB: the one folder INTO OUTFILE may write to
    std::string OdbcDriver;     // the odbcinst name of its driver
    // A connection string for the database (empty: the server's default).
    std::string ConnectionString(const std::string& database) const;
    // Runs SQL through the server's own client (psql --csv / mariadb -N -B);
    // the output, or throws with the client's error text.
    std::string Client(const std::string& sql, const std::string& database = "") const;
    // Each statement as Client() runs it, one after the other in one client
    // session where the client allows (psql), so that thousands cost one
    // start: the output of each, or nothing where it failed.
    std::vector<std::optional<std::string>> ClientEach(const std::vector<std::string>& sqls,
                                                       const std::string& database = "") const;

    bool Postgres = false;
    std::unique_ptr<TChildProcess> Process;
};

// Both servers, started on first use and stopped when the program ends.
Server& PostgreSQL();
Server& MariaDB();

}  // namespace liveservers
