#pragma once
// A connection through unixODBC. Text goes to the driver as UTF-16 (the wide
// API) and comes back as UTF-8. SQL Server is reached through Microsoft's
// "ODBC Driver 18/17 for SQL Server" when installed (reported as provider
// "SQLNCLI"), else through FreeTDS (reported as "SQLOLEDB").
//
//   TOdbcConnection c;
//   c.SetProvider(DefaultSqlProvider());
//   c.SetServer("db1\\SQLEXPRESS"); c.SetDatabase("Northwind");
//   c.SetWindowsAuthentication(true);
//   c.Open();
//
// or, for any other ODBC database, a ready connection string:
//
//   c.SetOdbcConnectionString("Driver={SQLite3};Database={/tmp/x.db}");

#include "platform/db/DbConnection.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// `{value}` with every "}" doubled, the standard form of a connection-string
// value that unixODBC and Microsoft's drivers read back exactly. FreeTDS does
// not read it so (see TOdbcValueSyntax).
std::string OdbcBraced(std::string_view value);

// How a driver reads the values of its connection string.
//   Standard: "{...}" with every "}" doubled; unixODBC, which reads the string
//     before the driver does, and Microsoft's drivers read it so. Carries any
//     value without a NUL character.
//   FreeTds: FreeTDS ends a braced value at the first "};" (at the end of the
//     text it keeps the closing brace) and does not undo doubled braces; an
//     unbraced value runs to the next ";" with its blanks kept. unixODBC, in
//     front of it, ends a braced value at a single "}" and reads on from
//     there, so a value with "}" braced would let the two disagree. A value
//     without "}" goes braced; one with "}" goes bare; a value with "}" that
//     also holds ";" or begins with "{" (after blanks) cannot be carried.
enum class TOdbcValueSyntax : uint8_t { Standard, FreeTds };

// "Key=value;" written so that the driver reads exactly Value, however the
// attributes around it are written. EDatabaseError naming Field ("password",
// "user name") when the driver cannot carry the value; the message never
// holds the value itself.
std::string OdbcAttribute(std::string_view key, std::string_view value, TOdbcValueSyntax syntax,
                          std::string_view field);

// The ODBC drivers registered with unixODBC (odbcinst), by name.
std::vector<std::string> InstalledOdbcDrivers();

// What stands in for the SQL Server OLE DB providers: the driver of each.
struct TSqlServerDrivers {
    std::string Native;   // "ODBC Driver 18 for SQL Server" or 17; empty when absent
    std::string FreeTds;  // "FreeTDS" (or the name it is registered under); empty when absent
};
TSqlServerDrivers FindSqlServerDrivers(const std::vector<std::string>& installed);
// "SQLNCLI" when Microsoft's driver is installed, else "SQLOLEDB". Looked up
// once per process.
bool HasSqlNcli();
bool HasSqlOleDb();
std::string DefaultSqlProvider();

// Settings of a SQL Server connection, as the catalog and the wizard hold them.
struct TSqlServerSettings {
    std::string Provider;  // "SQLNCLI..." or "SQLOLEDB"
    std::string Server;    // host, host\instance, host,port
    std::string Database;  // empty: the login's default database
    std::string Login;
    std::string Password;
    bool WindowsAuthentication = false;
    int ConnectionTimeout = 15;  // seconds, 0 = driver default
};
// Reads an ADO (OLE DB) connection string as the catalog keeps it
// ("Provider=SQLOLEDB;Data Source=db1;Initial Catalog=x;Integrated Security=SSPI"):
// Provider, Data Source/Server/Address, Initial Catalog/Database, Integrated
// Security (SSPI, true, yes)/Trusted_Connection, User ID/UID, Password/PWD,
// Connect Timeout/Connection Timeout. Keys compare without regard to case,
// values may be quoted with " or ' (the quote doubled inside); other keys
// ("Persist Security Info", "Application Name", ...) are ignored. Settings the
// text does not name keep their values in `base`.
TSqlServerSettings ParseAdoConnectionString(const std::string& text, TSqlServerSettings base = {});

// The parts of a server name as the user gives it: "host", "host\instance"
// or "host,port". "(local)" and "." (in any case, also before an instance
// or a port) name this machine, which the drivers reach as "localhost".
struct TSqlServerAddress {
    std::string Host;         // as given
    std::string NetworkHost;  // as the drivers are given it
    std::string Instance;
    std::string Port;
};
TSqlServerAddress SplitSqlServerName(const std::string& server);
// The name the drivers are given: the name with "(local)" or "." as its
// host replaced by "localhost"; any other name unchanged.
std::string SqlServerNetworkName(const std::string& server);
// The parts as messages quote them, each cut to 128 characters (a name of
// any length may have been typed): NetworkHost becomes the host as a message
// names it ("localhost (for "(local)")" when the name named this machine),
// and Port is 1433 when the name gives neither a port nor an instance.
TSqlServerAddress SqlServerAddressForMessages(const std::string& server);
// The server as a message names it: "<host>, port <port>" or "<host>,
// instance <instance>", from SqlServerAddressForMessages.
std::string SqlServerPlaceText(const std::string& server);

// The ODBC connection string for the driver that stands for the provider.
// Microsoft's driver: Driver, Server, Database, Trusted_Connection=yes or
// UID/PWD (driver 18: Encrypt=Optional, the old providers' behaviour; the
// server certificate is still checked when the server asks for encryption).
// Server is the name's SqlServerNetworkName. FreeTDS: Driver, Server,
// TDS_Version=7.4, ClientCharset=UTF-8, Database, UID/PWD (Windows
// authentication: Trusted_Connection=yes, Kerberos). Every value written by
// OdbcAttribute for its driver, so none can add attributes. EDatabaseError
// when no driver for the provider is installed or a value cannot be carried
// (before anything is sent).
std::string BuildSqlServerConnectionString(const TSqlServerSettings& settings,
                                           const TSqlServerDrivers& drivers);

// How far a cursor may go in reading rows at once. Blocks: rows come in
// arrays of bound columns where the driver allows it (the normal path); Rows:
// one row per fetch, bound columns where possible, as with a driver that
// refuses row arrays; Values: every value read on its own. The lower settings
// give the same values and exist for drivers that misbehave with the higher
// ones (and for tests of the fallbacks).
enum class TOdbcFetchMode : uint8_t { Blocks, Rows, Values };

class TOdbcConnection : public TDbConnection {
public:
    TOdbcConnection();
    ~TOdbcConnection() override;

    // Either SQL Server settings (used when no ODBC connection string is set)...
    const TSqlServerSettings& SqlServer() const { return sqlServer_; }
    void SetProvider(std::string provider) { sqlServer_.Provider = std::move(provider); }
    void SetServer(std::string server) { sqlServer_.Server = std::move(server); }
    void SetDatabase(std::string database) { sqlServer_.Database = std::move(database); }
    void SetLogin(std::string login) { sqlServer_.Login = std::move(login); }
    void SetPassword(std::string password) { sqlServer_.Password = std::move(password); }
    void SetWindowsAuthentication(bool on) { sqlServer_.WindowsAuthentication = on; }
    void SetSqlServer(const TSqlServerSettings& settings) { sqlServer_ = settings; }
    // ...or a complete ODBC connection string (DSN=... or Driver=...).
    const std::string& OdbcConnectionString() const { return odbcConnectionString_; }
    void SetOdbcConnectionString(std::string text) { odbcConnectionString_ = std::move(text); }
    // For cursors opened from now on.
    TOdbcFetchMode FetchMode() const { return fetchMode_; }
    void SetFetchMode(TOdbcFetchMode mode) { fetchMode_ = mode; }

    void Open() override;
    void Close() override;
    bool Connected() const override;
    void SetIsolationLevel(TIsolationLevel level) override;

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }

    using TDbConnection::Execute;
    int64_t Execute(const TStatement& statement) override;
    std::unique_ptr<TDbCursor> OpenCursor(const TStatement& statement) override;
    std::vector<TFieldType> DescribeParameters(const TStatement& statement) override;
    std::vector<std::string> GetTableNames(bool includeViews = false) override;

    // After Open: the server's product name as the driver reports it
    // ("SQLite", "Microsoft SQL Server") and the driver's file name.
    const std::string& DbmsName() const { return dbmsName_; }
    const std::string& DriverName() const { return driverName_; }

    // Handles for the cursor implementation.
    struct Handles;
    Handles& OdbcHandles() const { return *handles_; }

private:
    void EndTransaction(bool commit);
    void Connect(const std::string& connectionString);
    int64_t ExecuteStatement(const TStatement& statement);

    TSqlServerSettings sqlServer_;
    std::string odbcConnectionString_;
    std::unique_ptr<Handles> handles_;
    bool inTransaction_ = false;
    TOdbcFetchMode fetchMode_ = TOdbcFetchMode::Blocks;
    std::string dbmsName_;
    std::string driverName_;
};
