#include "support/LiveServers.h"

#include <cctype>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <pwd.h>

#include "platform/db/OdbcConnection.h"

namespace liveservers {

namespace fs = std::filesystem;

namespace {

const char* const kPgBin = "/usr/lib/postgresql/15/bin";

bool IsRoot() { return geteuid() == 0; }

// The command line, run as the postgres user when we are root (PostgreSQL
// refuses to run as root).
std::vector<std::string> AsPostgresUser(std::vector<std::string> argv) {
    if (!IsRoot()) return argv;
    argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    return argv;
}

bool DriverInstalled(const std::string& name) {
    for (const std::string& d : InstalledOdbcDrivers())
        if (d == name) return true;
    return false;
}

// Reads the child's standard error until `ready` shows; false when the child
// ends first. Bounded by the reads, not by a sleep.
bool WaitForLine(TChildProcess& child, const std::string& ready, std::string& log) {
    std::string out;
    for (int i = 0; i < 600; ++i) {
        const bool running = child.Poll(out, log, 100);
        if (log.find(ready) != std::string::npos) return true;
        if (!running) return false;
    }
    return false;
}

struct Holder {
    testsupport::TempDir Dir;
    Server Pg, Maria;
    bool Started = false;
    ~Holder() {
        // Fast stops: the data folders go with the temporary folder.
        if (Pg.Process) Pg.Process->Terminate(5000);
        if (Maria.Process) Maria.Process->Terminate(5000);
    }
};

// What one server needs: the set-up command (run first) and the server
// command, or the reason it cannot run here.
struct Plan {
    std::vector<std::string> Init, Run;
    std::string Ready;
    std::unique_ptr<TChildProcess> InitProcess;
    std::string InitOut, InitErr;
};

void PlanPostgres(Server& s, const fs::path& base, Plan& plan) {
    s.Postgres = true;
    s.OdbcDriver = "PostgreSQL Unicode";
    if (!fs::exists(fs::path(kPgBin) / "initdb") || !fs::exists(fs::path(kPgBin) / "postgres")) {
        s.Reason = "PostgreSQL 15 is not installed (Debian packages postgresql, odbc-postgresql)";
        return;
    }
    if (!DriverInstalled(s.OdbcDriver)) {
        s.Reason = "psqlODBC is not installed (Debian package odbc-postgresql)";
        return;
    }
    const fs::path dir = base / "pg";
    fs::create_directories(dir);
    if (IsRoot()) {
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const passwd* pw = getpwnam("postgres");
        if (!pw || chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            s.Reason = "no postgres user to run the server as";
            return;
        }
    }
    const std::string data = (dir / "data").string();
    s.SocketDir = dir.string();
    plan.Init = AsPostgresUser({std::string(kPgBin) + "/initdb", "-D", data, "-U", "postgres", "--auth=trust", "-E",
                                "UTF8", "--locale=C", "--no-sync", "--no-instructions"});
    // The errors of the queries the tests make are not logged: nothing reads
    // the server's output once it has started, and a full pipe stops it.
    plan.Run = AsPostgresUser({std::string(kPgBin) + "/postgres", "-D", data, "-k", s.SocketDir, "-c",
                               "listen_addresses=", "-F", "-c", "shared_buffers=16MB", "-c", "max_connections=20",
                               "-c", "logging_collector=off", "-c", "log_min_messages=log", "-c",
                               "log_min_error_statement=panic"});
    plan.Ready = "database system is ready to accept connections";
}

void PlanMariaDB(Server& s, const fs::path& base, Plan& plan) {
    s.OdbcDriver = "MariaDB Unicode";
    if (!testsupport::HaveProgram("mariadb-install-db") || !fs::exists("/usr/sbin/mariadbd")) {
        s.Reason = "MariaDB is not installed (Debian packages mariadb-server, odbc-mariadb)";
        return;
    }
    if (!DriverInstalled(s.OdbcDriver)) {
        s.Reason = "MariaDB Connector/ODBC is not installed (Debian package odbc-mariadb)";
        return;
    }
    const fs::path dir = base / "maria";
    fs::create_directories(dir);
    const std::string data = (dir / "data").string();
    const std::string user = IsRoot() ? "root" : getpwuid(geteuid())->pw_name;
    s.SocketPath = (dir / "sock").string();
    s.FilesDir = (dir / "files").string();
    fs::create_directories(s.FilesDir);
    // A temporary folder of its own: servers set up at the same time by
    // other test programs must not meet in /tmp.
    const std::string tmp = (dir / "tmp").string();
    fs::create_directories(tmp);
    plan.Init = {"mariadb-install-db", "--no-defaults", "--datadir=" + data, "--user=" + user,
                 "--auth-root-authentication-method=normal", "--skip-test-db", "--skip-name-resolve",
                 "--tmpdir=" + tmp};
    plan.Run = {"/usr/sbin/mariadbd", "--no-defaults", "--datadir=" + data, "--socket=" + s.SocketPath,
                "--skip-networking", "--user=" + user, "--pid-file=" + (dir / "pid").string(),
                "--innodb-buffer-pool-size=16M", "--skip-log-bin", "--innodb-flush-log-at-trx-commit=0",
                "--secure-file-priv=" + s.FilesDir, "--tmpdir=" + tmp};
    plan.Ready = "ready for connections";
}

// Sets both servers up at the same time (their set-up takes seconds each),
// then starts both and waits for each to say it is ready.
void StartAll(Holder& h) {
    Plan plans[2];
    Server* servers[2] = {&h.Pg, &h.Maria};
    PlanPostgres(h.Pg, h.Dir.path(), plans[0]);
    PlanMariaDB(h.Maria, h.Dir.path(), plans[1]);
    for (Plan& p : plans) {
        if (p.Init.empty()) continue;
        p.InitProcess = std::make_unique<TChildProcess>();
        p.InitProcess->Start(p.Init);
    }
    for (int i = 0; i < 2; ++i) {
        Plan& p = plans[i];
        if (!p.InitProcess) continue;
        while (p.InitProcess->Poll(p.InitOut, p.InitErr, 200)) {
        }
        if (p.InitProcess->ExitCode() != 0)
            throw std::runtime_error(p.Init[0] + " failed: " + p.InitErr + p.InitOut);
    }
    for (int i = 0; i < 2; ++i) {
        if (plans[i].Run.empty()) continue;
        servers[i]->Process = std::make_unique<TChildProcess>();
        servers[i]->Process->Start(plans[i].Run);
    }
    for (int i = 0; i < 2; ++i) {
        if (plans[i].Run.empty()) continue;
        std::string log;
        if (!WaitForLine(*servers[i]->Process, plans[i].Ready, log))
            throw std::runtime_error(plans[i].Run[0] + " did not start: " + log);
        servers[i]->Available = true;
    }
}

Holder& Servers() {
    static Holder holder;
    if (!holder.Started) {
        holder.Started = true;
        StartAll(holder);
    }
    return holder;
}

}  // namespace

std::string Server::ConnectionString(const std::string& database) const {
    if (Postgres)
        // psqlODBC takes the values as written, braces included; the test
        // folder and the database names hold no ";".
        return "Driver=" + OdbcBraced(OdbcDriver) + ";Servername=" + SocketDir +
               ";Port=5432;UID=postgres;Database=" + (database.empty() ? "postgres" : database) + ";";
    std::string s = "Driver=" + OdbcBraced(OdbcDriver) + ";Socket=" + OdbcBraced(SocketPath) + ";UID=root;";
    if (!database.empty()) s += "Database=" + OdbcBraced(database) + ";";
    return s;
}

std::string Server::Client(const std::string& sql, const std::string& database) const {
    testsupport::CommandResult r;
    if (Postgres)
        r = testsupport::Run({"psql", "-X", "-q", "-h", SocketDir, "-U", "postgres", "-d",
                              database.empty() ? "postgres" : database, "--csv", "-v", "ON_ERROR_STOP=1", "-c", sql});
    else {
        std::vector<std::string> argv{"mariadb", "--no-defaults", "-S", SocketPath, "-u", "root", "-N", "-B"};
        if (!database.empty()) argv.push_back(database);
        argv.insert(argv.end(), {"-e", sql});
        r = testsupport::Run(argv);
    }
    if (r.exitCode != 0) throw std::runtime_error("client failed on " + sql + ": " + r.err);
    return r.out;
}

std::vector<std::optional<std::string>> Server::ClientEach(const std::vector<std::string>& sqls,
                                                           const std::string& database) const {
    std::vector<std::optional<std::string>> out(sqls.size());
    auto one = [&](size_t i) {
        try {
            out[i] = Client(sqls[i], database);
        } catch (const std::exception&) {
        }
    };
    if (!Postgres) {
        for (size_t i = 0; i < sqls.size(); ++i) one(i);
        return out;
    }
    // psql reads a script of the statements, each behind a line of its own
    // and followed by a line when it failed. A statement holding a ";" of
    // its own (two statements, or one and a comment) runs alone: psql would
    // cut it there, and an empty statement after it clears the failure.
    const std::string mark = "@@tarnwick-statement-7f3a@@";
    std::string script;
    std::vector<size_t> batched;
    for (size_t i = 0; i < sqls.size(); ++i) {
        std::string sql = sqls[i];
        while (!sql.empty() && (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';'))
            sql.pop_back();
        // psql's own words stay out of the script: its commands, and its
        // variables (":NAME", ":'NAME'"), which a cast ("::") is not.
        bool variable = false;
        for (size_t c = 0; c + 1 < sql.size() && !variable; ++c)
            variable = sql[c] == ':' && (c == 0 || sql[c - 1] != ':') && sql[c + 1] != ':' &&
                       (std::isalpha(static_cast<unsigned char>(sql[c + 1])) || sql[c + 1] == '_' ||
                        sql[c + 1] == '\'' || sql[c + 1] == '"');
        if (sql.empty() || variable || sql.find(';') != std::string::npos || sql.find('\\') != std::string::npos ||
            sql.find(mark) != std::string::npos) {
            one(i);
            continue;
        }
        batched.push_back(i);
        script += "\\echo " + mark + "\n" + sql + "\n;\n\\if :ERROR\n\\echo " + mark + "failed\n\\endif\n";
    }
    if (batched.empty()) return out;
    const testsupport::CommandResult r =
        testsupport::Run({"psql", "-X", "-q", "-h", SocketDir, "-U", "postgres", "-d",
                          database.empty() ? "postgres" : database, "--csv", "-v", "ON_ERROR_STOP=0", "-f", "-"},
                         script);
    // The output between one mark and the next is the statement's.
    std::vector<std::string> parts;
    std::vector<bool> failed;
    size_t at = 0;
    const std::string& o = r.out;
    while (at < o.size()) {
        const size_t line = o.find('\n', at);
        const size_t end = line == std::string::npos ? o.size() : line + 1;
        const std::string text = o.substr(at, end - at);
        if (text == mark + "\n") {
            parts.emplace_back();
            failed.push_back(false);
        } else if (text == mark + "failed\n" && !failed.empty()) {
            failed.back() = true;
        } else if (!parts.empty()) {
            parts.back() += text;
        }
        at = end;
    }
    if (parts.size() != batched.size()) {
        // The session ended early: what it answered stands, the rest alone.
        for (size_t k = 0; k < batched.size(); ++k) {
            if (k + 1 < parts.size() && !failed[k])
                out[batched[k]] = parts[k];
            else
                one(batched[k]);
        }
        return out;
    }
    for (size_t k = 0; k < batched.size(); ++k)
        if (!failed[k]) out[batched[k]] = parts[k];
    return out;
}

Server& PostgreSQL() { return Servers().Pg; }

Server& MariaDB() { return Servers().Maria; }

}  // namespace liveservers
