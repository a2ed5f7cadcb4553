#pragma once
// TMSSession: the connection of one SQL Server database (TMSDatabase owns
// one) with what belongs to the connection rather than to the catalog: the
// provider and its fallback, the connection string, the catalog queries lent
// out for one read each, statements and scripts, and the server's version.
//
//   TMSQueryLease q = session.AcquireQuery();   // the shared query when free
//   q->SetSQL("SELECT name FROM sysobjects");
//   session.OpenQueryReconnecting(*q, true);
//   ...                                         // handed back at the end of q

#include "catalog/ScriptRunner.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/Exception.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDataSet;
class TMSSession;

// Puts the statement into an error's details once, so a failing catalog
// read can show which statement failed (never in its message).
void NameQuery(Exception& e, const std::string& sql);

// The catalog's queries run with this command timeout (seconds).
constexpr int CatalogCommandTimeout = 30;

// A server version the catalog does not serve (only with the check on).
class EVersionNotSupported : public Exception {
public:
    using Exception::Exception;
};

// ---- Providers ----

// Which SQL Server providers this machine has: filled once per process.
struct TSqlProviderRegistry {
    bool ProvidersDetected = false;
    bool HasSqlNcli = false;
    bool HasSqlOleDb = false;
};
TSqlProviderRegistry& SqlProviderRegistry();
void DetectSqlProviders();
// "SQLNCLI" when the native client is there, else "SQLOLEDB".
std::string DefaultProvider();

// ---- Connection strings ----

// The connection string of the catalog (OLE DB form): "Data Source=...;
// Initial Catalog=...", then Windows authentication or login and password.
// Every value stands in double quotes (a quote inside doubled), so no value
// can end its attribute or add one.
std::string BuildConnectionString(bool winAuth, const std::string& host, const std::string& name,
                                  const std::string& login, const std::string& password);
std::string GetConnectionStringValue(const std::string& connectionString, const std::string& key);
void SetConnectionStringValue(std::string& connectionString, const std::string& key, const std::string& value);
bool IsConnectionLostMessage(const std::string& text);
// A lost connection: SQLSTATE class 08 or one of the drivers' texts.
bool IsConnectionLost(const Exception& error);


// A catalog query borrowed from a session for one read; closed and handed
// back when the lease ends. Move-only: exactly one lease returns a query.
class TMSQueryLease {
public:
    TMSQueryLease(TMSQueryLease&& other) noexcept
        : session_(std::exchange(other.session_, nullptr)), query_(std::exchange(other.query_, nullptr)) {}
    TMSQueryLease& operator=(TMSQueryLease&& other) noexcept;
    TMSQueryLease(const TMSQueryLease&) = delete;
    TMSQueryLease& operator=(const TMSQueryLease&) = delete;
    ~TMSQueryLease() { Release(); }

    TDbQuery& operator*() const { return *query_; }
    TDbQuery* operator->() const { return query_; }

private:
    friend class TMSSession;
    TMSQueryLease(TMSSession& session, TDbQuery* query) : session_(&session), query_(query) {}
    void Release() noexcept;

    TMSSession* session_;
    TDbQuery* query_;
};

class TMSSession {
public:
    // Opens a connection with a provider and a catalog connection string.
    using TConnectionOpener =
        std::function<void(TDbConnection& connection, const std::string& provider, const std::string& connectionString)>;

    TMSSession(std::unique_ptr<TDbConnection> connection, TConnectionOpener opener);
    ~TMSSession();
    TMSSession(const TMSSession&) = delete;
    TMSSession& operator=(const TMSSession&) = delete;

    // Connection
    TDbConnection& Connection() const { return *connection_; }
    const std::string& Provider() const { return provider_; }
    void SetProvider(const std::string& provider) { provider_ = provider; }
    const std::string& ConnectionString() const { return connectionString_; }
    void SetConnectionString(const std::string& text) { connectionString_ = text; }
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool on) { loginPrompt_ = on; }
    // The connection string for these settings and the default provider.
    void Setup(bool winAuth, const std::string& host, const std::string& database, const std::string& login,
               const std::string& password);
    // Windows authentication of the connection string ("Integrated
    // Security=SSPI"); switching it reopens an open connection.
    bool GetWinAuth() const;
    void SetWinAuth(bool on);
    void Open();
    // Closes the shared query and the connection.
    void Close();
    bool Connected() const { return connection_ && connection_->Connected(); }
    // Opens with the provider; a native-client provider that cannot connect
    // falls back to SQLOLEDB without a login prompt.
    bool ConnectWithProviderFallback();
    // A native-client provider on a server older than 2005 is exchanged for
    // SQLOLEDB, reconnecting.
    void AdjustProviderForVersion(int major);
    // Takes over the connection string, provider, login prompt and version
    // of another session; an open connection is reopened with them.
    void Assign(const TMSSession& source);

    // Queries
    // The shared query when it is free, else a new one on the connection.
    TMSQueryLease AcquireQuery();
    // Opens the query; a lost connection (or, with Reconnect, a closed one)
    // is reopened with the settings in hand and the query tried once more.
    // EConnectionLost, naming the server, when the connection cannot be
    // made again or breaks again.
    void OpenQueryReconnecting(TDbQuery& query, bool reconnect);
    // Opens a statement the user wrote, which may change data, so that it
    // runs once at most: a closed connection is reopened first, but one
    // lost while the statement runs is closed and reported (EConnectionLost,
    // naming the server), never tried again unasked.
    void OpenUserQuery(TDbQuery& query);
    // The server as messages name it ("db1, port 1433").
    std::string ServerPlace() const;
    int RunQuery(const std::string& sql, const std::function<void(TDataSet&)>& rowProc);
    int FetchRow(const std::string& sql, std::vector<std::string>& values, std::vector<bool>& nulls);
    void ExecSQL(const std::string& sql);
    // Runs a catalog script through the runner inside a transaction whose
    // commit the confirmation decides (ETransactionRollback when declined or
    // when none is set).
    void ExecScript(const std::string& script) { RunScript(script, true); }
    // With confirm off the statements run one by one without a transaction.
    void RunScript(const std::string& script, bool confirm);
    TADOBatchSql& Runner() { return runner_; }
    // Asks whether a confirmed script is committed; none answers No.
    void SetConfirmation(std::shared_ptr<TScriptConfirmation> confirmation) { confirmation_ = std::move(confirmation); }
    int CountSysObjects();

    // Version
    void ReadVersion(bool check);
    void ClearVersion();
    int ServerVersion() const { return serverVersion_; }
    std::string ServerVersionText() const;
    const std::vector<std::pair<std::string, std::string>>& ServerInfo() const { return serverInfo_; }
    std::string ServerInfoValue(const std::string& name) const;

private:
    friend class TMSQueryLease;
    void ReleaseQuery(TDbQuery* query) noexcept;
    // Closes the connection and opens it again; EConnectionLost when it
    // cannot.
    void Reopen();
    // EConnectionLost with the last failure's text.
    [[noreturn]] void ThrowLost(const Exception& last) const;

    std::unique_ptr<TDbConnection> connection_;
    TConnectionOpener opener_;
    std::string provider_;
    std::string connectionString_;
    bool loginPrompt_ = false;
    std::unique_ptr<TDbQuery> sharedQuery_;
    TADOBatchSql runner_;
    std::shared_ptr<TScriptConfirmation> confirmation_;

    std::vector<std::pair<std::string, std::string>> serverInfo_;
    int serverVersion_ = 0;
};
