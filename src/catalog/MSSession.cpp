/*
 * Runs a SQL Server session: it builds the connection string, picks a provider, connects through a
 * supplied opener, runs catalog queries and scripts, and finds the server version. Statements use
 * a leased query, which is the shared one when idle and otherwise a new one deleted on release.
 * RunQuery and FetchRow open theirs through OpenQueryReconnecting, which may reconnect and send
 * the statement again, while OpenUserQuery does not resend. ReadVersion fills serverInfo_ and
 * serverVersion_; AdjustProviderForVersion takes the major version from its caller and may reopen
 * the connection with the older provider.
 */
#include "catalog/MSSession.h"

#include "catalog/BaseMeta.h"
#include "catalog/MsSqlText.h"
#include "platform/db/DbError.h"
#include "platform/db/OdbcConnection.h"
#include "catalog/ScriptSqlScanner.h"
#include "platform/db/DataSet.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

// Details already present are kept, so when errors pass through several handlers the innermost
// statement stays named.
void NameQuery(Exception& e, const std::string& sql) {
    if (e.Details().empty())
        e.SetDetails(sql);
}

namespace {

bool StartsNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

// ---- Providers and connection strings ----

TSqlProviderRegistry& SqlProviderRegistry() {
    // Built on the first call and shared by all sessions, so provider detection need not be
    // repeated for each one.
    static TSqlProviderRegistry registry;
    return registry;
}

void DetectSqlProviders() {
    TSqlProviderRegistry& r = SqlProviderRegistry();
    try {
        r.HasSqlNcli = HasSqlNcli();
        r.HasSqlOleDb = HasSqlOleDb();
    } catch (...) {
        // If the second probe throws, the result of the first is discarded too. ProvidersDetected
        // is still set below, so DefaultProvider does not probe again after a failure.
        r.HasSqlNcli = r.HasSqlOleDb = false;
    }
    r.ProvidersDetected = true;
}

std::string DefaultProvider() {
    if (!SqlProviderRegistry().ProvidersDetected)
        DetectSqlProviders();
    // SQLOLEDB is the answer even when neither provider was found; the failure then shows up on
    // opening.
    return SqlProviderRegistry().HasSqlNcli ? "SQLNCLI" : "SQLOLEDB";
}

namespace {

// Doubles inner quotes, so a"b becomes "a""b", and a semicolon in the value does not end it.
std::string QuotedValue(const std::string& value) {
    std::string r = "\"";
    for (char c : value) {
        r += c;
        if (c == '"')
            r += '"';
    }
    return r + "\"";
}
}  // namespace

std::string BuildConnectionString(bool winAuth, const std::string& host, const std::string& name,
                                  const std::string& login, const std::string& password) {
    std::string r = "Data Source=" + QuotedValue(host) + ";Initial Catalog=" + QuotedValue(name);
    // Windows authentication ignores login and password, and without a login the password is left
    // out as well. SSPI stays unquoted because GetWinAuth compares the raw text.
    if (winAuth) {
        r += ";Integrated Security=SSPI";
    } else if (!login.empty()) {
        r += ";User ID=" + QuotedValue(login);
        if (!password.empty())
            r += ";Password=" + QuotedValue(password);
    }
    return r;
}

std::string GetConnectionStringValue(const std::string& connectionString, const std::string& key) {
    std::string upper = UpperCase(connectionString);
    size_t p = key.empty() ? std::string::npos : upper.find(UpperCase(key));
    if (p == std::string::npos)
        return {};
    // The offset comes from the upper-case copy, so UpperCase must keep the length. Trimming
    // allows blanks before the equals sign: for Key in "Key = x ;B=2" the rest is "= x ;B=2", the
    // semicolon sits at 4, and the result is "x".
    std::string rest = Trim(std::string_view(connectionString).substr(p + key.size()));
    if (rest.empty() || rest[0] != '=')
        return {};
    size_t semi = rest.find(';');
    return semi == std::string::npos ? rest.substr(1) : Trim(std::string_view(rest).substr(1, semi - 1));
}

// Removes the old entry and appends the new one at the end: setting B to 5 in "A=1;B=2;C=3" gives
// "A=1;C=3;B=5". An empty value just removes the key.
void SetConnectionStringValue(std::string& connectionString, const std::string& key, const std::string& value) {
    std::string upper = UpperCase(connectionString);
    size_t p = key.empty() ? std::string::npos : upper.find(UpperCase(key));
    if (p != std::string::npos) {
        size_t semi = connectionString.find(';', p);
        connectionString.erase(p, semi == std::string::npos ? std::string::npos : semi + 1 - p);
    }
    if (!value.empty())
        connectionString += (connectionString.empty() ? "" : ";") + key + "=" + value;
    size_t d;
    // Replacing the last entry leaves "A=1;" behind, and appending makes "A=1;;B=5"; the loop
    // folds the double semicolon.
    while ((d = connectionString.find(";;")) != std::string::npos)
        connectionString.erase(d, 1);
}

bool IsConnectionLostMessage(const std::string& text) {
    std::string t = LowerCase(text);
    return t.find("connection failure") != std::string::npos || t.find("no connection to the server") != std::string::npos ||
           t.find("server closed the connection unexpectedly") != std::string::npos ||
           t.find("could not connect to server") != std::string::npos;
}

bool IsConnectionLost(const Exception& error) {
    // The driver's own flag decides first; the message text is the fallback for errors that lack
    // it or are not database errors.
    if (auto* db = dynamic_cast<const EDatabaseError*>(&error); db && db->IsConnectionLost())
        return true;
    return IsConnectionLostMessage(error.Message());
}

// ---- The query lease ----

TMSQueryLease& TMSQueryLease::operator=(TMSQueryLease&& other) noexcept {
    if (this != &other) {
        // The query held so far goes back before the new one is taken over. The exchange empties
        // the other lease, so its later Release does nothing and the query is not returned twice.
        Release();
        session_ = std::exchange(other.session_, nullptr);
        query_ = std::exchange(other.query_, nullptr);
    }
    return *this;
}

void TMSQueryLease::Release() noexcept {
    if (session_) session_->ReleaseQuery(query_);
    session_ = nullptr;
    query_ = nullptr;
}

// ---- The session ----

TMSSession::TMSSession(std::unique_ptr<TDbConnection> connection, TConnectionOpener opener)
    : connection_(std::move(connection)), opener_(std::move(opener)) {
    connection_->SetIsolationLevel(TIsolationLevel::ReadCommitted);
    connection_->SetCommandTimeout(CatalogCommandTimeout);
    provider_ = DefaultProvider();
    sharedQuery_ = std::make_unique<TDbQuery>(connection_.get());
    // The runner gets a callback instead of a copy, so it sees later changes of provider_, such as
    // a fallback. The callback holds this, so the session must stay at its address.
    runner_.SetConnection(connection_.get(), [this] { return provider_; });
}

TMSSession::~TMSSession() {
    if (sharedQuery_)
        sharedQuery_->Close();
    if (connection_ && connection_->Connected())
        connection_->Close();
}

// -- Connection --

void TMSSession::Setup(bool winAuth, const std::string& host, const std::string& database, const std::string& login,
                       const std::string& password) {
    // Changes just the stored settings and returns to the default provider after an earlier
    // fallback; the connection itself is not touched.
    connectionString_ = BuildConnectionString(winAuth, host, database, login, password);
    provider_ = DefaultProvider();
}

bool TMSSession::GetWinAuth() const {
    return GetConnectionStringValue(connectionString_, "Integrated Security") == "SSPI";
}

void TMSSession::SetWinAuth(bool on) {
    if (GetWinAuth() == on)
        return;
    // Noted before Close, since afterwards it could not be told whether to reopen. If editing the
    // string fails, the connection is restored before the error goes on.
    bool wasOpen = connection_->Connected();
    Close();
    try {
        SetConnectionStringValue(connectionString_, "Integrated Security", on ? "SSPI" : "");
    } catch (...) {
        if (wasOpen)
            Open();
        throw;
    }
    if (wasOpen)
        Open();
}

void TMSSession::Open() { opener_(*connection_, provider_, connectionString_); }

bool TMSSession::ConnectWithProviderFallback() {
    bool usesNcli = StartsNoCase(provider_, "SQLNCLI");
    bool prompt = loginPrompt_;
    try {
        try {
            Open();
        } catch (const Exception&) {
            // The first error is swallowed just when a switch from SQLNCLI to SQLOLEDB is
            // possible; otherwise it goes to the caller.
            if (!(usesNcli && SqlProviderRegistry().HasSqlOleDb))
                throw;
        }
        if (!connection_->Connected()) {
            // The switch outlasts this call, even if the second attempt fails, whereas
            // loginPrompt_ is put back on both ways out.
            if (usesNcli)
                provider_ = "SQLOLEDB";
            loginPrompt_ = false;
            Open();
        }
    } catch (...) {
        loginPrompt_ = prompt;
        throw;
    }
    loginPrompt_ = prompt;
    return connection_->Connected();
}

void TMSSession::AdjustProviderForVersion(int major) {
    if (!SqlProviderRegistry().ProvidersDetected)
        DetectSqlProviders();
    // Comparing seven characters also accepts provider names with a suffix after SQLNCLI. The
    // provider takes effect on opening, hence the Close and Open around the change.
    if (provider_.compare(0, 7, "SQLNCLI") == 0 && !IsSql2005OrLater(major) && SqlProviderRegistry().HasSqlOleDb) {
        Close();
        provider_ = "SQLOLEDB";
        Open();
    }
}

void TMSSession::Close() {
    // The result set depends on the connection, so the query closes first. Extra queries from
    // AcquireQuery belong to their leases and are not closed here.
    sharedQuery_->Close();
    connection_->Close();
}

void TMSSession::Assign(const TMSSession& source) {
    // Version data is copied with the settings, so the target needs no ReadVersion of its own.
    // Connection, shared query and runner remain separate.
    serverVersion_ = source.serverVersion_;
    serverInfo_ = source.serverInfo_;
    bool wasOpen = connection_->Connected();
    Close();
    connectionString_ = source.connectionString_;
    provider_ = source.provider_;
    loginPrompt_ = source.loginPrompt_;
    if (wasOpen)
        Open();
}

// -- Queries --

TMSQueryLease TMSSession::AcquireQuery() {
    // While RunQuery walks its rows the shared query is open, so a callback that runs another
    // query gets a separate one and does not disturb the loop.
    if (!sharedQuery_->Active())
        return TMSQueryLease(*this, sharedQuery_.get());
    return TMSQueryLease(*this, new TDbQuery(connection_.get()));
}

void TMSSession::ReleaseQuery(TDbQuery* query) noexcept {
    if (!query)
        return;
    query->Close();
    // Queries other than the shared one were created with new in AcquireQuery, so the release
    // deletes them.
    if (query != sharedQuery_.get())
        delete query;
}

std::string TMSSession::ServerPlace() const {
    return SqlServerPlaceText(ParseAdoConnectionString(connectionString_).Server);
}

// Callers close their query first. A failed Open leaves as EConnectionLost, whatever Exception
// caused it.
void TMSSession::Reopen() {
    connection_->Close();
    try {
        Open();
    } catch (const Exception& e) {
        ThrowLost(e);
    }
}

void TMSSession::ThrowLost(const Exception& last) const {
    auto* db = dynamic_cast<const EDatabaseError*>(&last);
    EConnectionLost lost(ServerPlace(), last.Message(), db ? db->SqlState() : std::string(), db ? db->NativeError() : 0);
    // Carrying the details over keeps a statement already named there; if they are empty,
    // NameQuery can still fill them in.
    lost.SetDetails(last.Details());
    throw lost;
}

void TMSSession::OpenQueryReconnecting(TDbQuery& query, bool reconnect) {
    // A connection known to be down is reopened first, and the statement then gets a single
    // attempt. The reconnect flag governs just this check; the retry below happens either way.
    if (reconnect && !connection_->Connected()) {
        query.Close();
        Reopen();
        query.Open();
        return;
    }
    try {
        query.Open();
        return;
    } catch (const Exception& first) {
        if (!IsConnectionLost(first))
            throw;
    }
    // The statement is sent a second time from here on, so it must be one that can safely repeat,
    // such as a catalog SELECT. A second loss ends in EConnectionLost.
    query.Close();
    Reopen();
    try {
        query.Open();
    } catch (const Exception& second) {
        if (!IsConnectionLost(second))
            throw;
        ThrowLost(second);
    }
}

void TMSSession::OpenUserQuery(TDbQuery& query) {
    // Reconnecting happens before the statement is sent. After a loss it is not repeated, because
    // the server may already have carried out part of it.
    if (!connection_->Connected()) {
        query.Close();
        Reopen();
    }
    try {
        query.Open();
    } catch (const Exception& e) {
        if (!IsConnectionLost(e))
            throw;
        query.Close();
        // The next statement then connects anew.
        connection_->Close();
        ThrowLost(e);
    }
}

int TMSSession::RunQuery(const std::string& sql, const std::function<void(TDataSet&)>& rowProc) {
    if (sql.empty())
        return 0;
    connection_->SetCommandTimeout(CatalogCommandTimeout);
    TMSQueryLease q = AcquireQuery();
    int rows = 0;
    try {
        q->SetSQL(sql);
        q->SetCommandTimeout(CatalogCommandTimeout);
        OpenQueryReconnecting(*q, true);
        while (!q->Eof()) {
            rowProc(*q);
            ++rows;
            q->Next();
        }
    } catch (Exception& e) {
        // The error is changed in place and rethrown with a bare throw, so its original type
        // reaches the caller together with the SQL.
        NameQuery(e, sql);
        throw;
    }
    return rows;
}

int TMSSession::FetchRow(const std::string& sql, std::vector<std::string>& values, std::vector<bool>& nulls) {
    TMSQueryLease q = AcquireQuery();
    try {
        q->SetSQL(sql);
        q->SetCommandTimeout(CatalogCommandTimeout);
        OpenQueryReconnecting(*q, true);
        // Without a row the result is 0 and both vectors keep their old content. Otherwise just
        // the first row is read; nulls tells a NULL from an empty string, as both give empty text.
        if (q->IsEmpty())
            return 0;
        int n = q->FieldCount();
        values.assign(n, {});
        nulls.assign(n, false);
        for (int i = 0; i < n; ++i) {
            nulls[i] = q->Fields(i).IsNull();
            values[i] = nulls[i] ? std::string() : TrimRightBlanks(q->Fields(i).AsString());
        }
    } catch (Exception& e) {
        NameQuery(e, sql);
        throw;
    }
    return 1;
}

void TMSSession::ExecSQL(const std::string& sql) {
    std::string text = sql;
    size_t p;
    // Joining the lines means the text must not contain line comments, which would swallow what
    // follows. The statement is sent once, without the reconnecting used for queries.
    while ((p = text.find("\r\n")) != std::string::npos)
        text.replace(p, 2, " ");
    TMSQueryLease q = AcquireQuery();
    try {
        q->SetSQL(text);
        q->ExecSQL();
    } catch (Exception& e) {
        NameQuery(e, text);
        throw;
    }
}

void TMSSession::RunScript(const std::string& script, bool confirm) {
    if (!Trim(script).empty() && !Connected())
        Open();
    ::RunScript(runner_, script, "", confirmation_.get(), confirm);
}

int TMSSession::CountSysObjects() {
    try {
        std::vector<std::string> values;
        std::vector<bool> nulls;
        if (FetchRow("SELECT COUNT(*) FROM sysobjects", values, nulls) == 0 || values.empty())
            return -1;
        int n = 0;
        return TryStrToInt(values[0], n) ? n : -1;
    } catch (const Exception&) {
        // -1 means the count is unknown, so callers can tell it from a database with 0 objects.
        return -1;
    }
}

// -- Version --

void TMSSession::ClearVersion() {
    serverInfo_.clear();
    serverVersion_ = 0;
}

// Names match without regard to case. A missing entry and an empty one look alike, because SetInfo
// removes entries with an empty value.
std::string TMSSession::ServerInfoValue(const std::string& name) const {
    for (const auto& [n, v] : serverInfo_)
        if (SameText(n, name))
            return v;
    return {};
}

namespace {

void SetInfo(std::vector<std::pair<std::string, std::string>>& list, const std::string& name, const std::string& value) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return SameText(e.first, name); });
    if (value.empty()) {
        if (it != list.end())
            list.erase(it);
    } else if (it != list.end()) {
        it->second = value;
    } else {
        list.emplace_back(name, value);
    }
}

const TField* FindMsverNameField(TDataSet& q) {
    if (const TField* f = q.FindField("Name"))
        return f;
    if (const TField* f = q.FindField("Nom"))
        return f;
    // When neither column title fits, the column is recognised by a cell that reads ProductName.
    const TField* found = nullptr;
    for (; !q.Eof() && !found; q.Next())
        for (int i = 0; i < q.FieldCount() && !found; ++i)
            if (!q.Fields(i).IsNull() && SameText(Trim(q.Fields(i).AsString()), "ProductName"))
                found = &q.Fields(i);
    // The search moved the cursor, and ReadVersion reads the rows from the current position, so it
    // must go back to the start.
    q.First();
    if (!found && q.FieldCount() > 1)
        found = &q.Fields(1);
    return found;
}

const TField* FindMsverValueField(TDataSet& q) {
    if (const TField* f = q.FindField("Character_value"))
        return f;
    // Searches from the right, since xp_msver has its text value in the last column. Without a
    // text column the result is null and ReadVersion skips the rows.
    for (int i = q.FieldCount() - 1; i >= 0; --i) {
        TFieldType t = q.Fields(i).DataType();
        if (t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar)
            return &q.Fields(i);
    }
    return nullptr;
}

// Tries a statement whose failure is not reported.
bool TryOpen(TDbQuery& q, const std::string& sql) {
    // The query may still be open from an earlier attempt. It is closed after a failure too, so
    // ReadVersion can go on using it.
    q.Close();
    q.SetSQL(sql);
    try {
        q.Open();
        return true;
    } catch (const Exception&) {
        q.Close();
        return false;
    }
}

}  // namespace

void TMSSession::ReadVersion(bool check) {
    {
        TMSQueryLease q = AcquireQuery();
        serverInfo_.clear();
        if (TryOpen(*q, "EXEC master..xp_msver")) {
            const TField* nameField = FindMsverNameField(*q);
            const TField* valueField = FindMsverValueField(*q);
            if (nameField && valueField)
                for (; !q->Eof(); q->Next())
                    SetInfo(serverInfo_, nameField->IsNull() ? std::string() : TrimRightBlanks(nameField->AsString()),
                            valueField->IsNull() ? std::string() : TrimRightBlanks(valueField->AsString()));
        }
        if (ServerInfoValue("ProductVersion").empty()) {
            q->Close();
            static const std::string versionSql = "SELECT @@VERSION";
            // Unlike the other attempts, a failure here is reported. This is also the one
            // statement that reconnects, so a connection lost during xp_msver is restored at this
            // point.
            try {
                q->SetSQL(versionSql);
                OpenQueryReconnecting(*q, true);
                SetInfo(serverInfo_, "FullVersionInfo",
                        q->IsEmpty() || q->Fields(0).IsNull() ? std::string() : TrimRightBlanks(q->Fields(0).AsString()));
            } catch (Exception& e) {
                NameQuery(e, versionSql);
                throw;
            }
            q->Close();
            if (TryOpen(*q, "SELECT SERVERPROPERTY('ProductVersion')")) {
                SetInfo(serverInfo_, "ProductVersion",
                        q->IsEmpty() || q->Fields(0).IsNull() ? std::string() : TrimRightBlanks(q->Fields(0).AsString()));
            } else {
                std::string v = ServerInfoValue("FullVersionInfo");
                // "SQL Server - 7.00.000 (x)" is cut after the dash to "7.00.000 (x)" and then at
                // the blank to "7.00.000". Without a dash, the word around the first dot is taken.
                size_t dash = v.find('-');
                if (dash != std::string::npos) {
                    v = Trim(std::string_view(v).substr(dash + 1));
                } else if (size_t dot = v.find('.'); dot != std::string::npos && dot > 0) {
                    size_t blank = v.rfind(' ', dot - 1);
                    v = blank == std::string::npos ? std::string() : v.substr(blank + 1);
                }
                if (!v.empty()) {
                    size_t blank = v.find(' ');
                    SetInfo(serverInfo_, "ProductVersion", blank == std::string::npos ? v : v.substr(0, blank));
                }
                // If no version can be read from the text, the server counts as major version 7,
                // the lowest the check below accepts.
                if (ServerInfoValue("ProductVersion").empty())
                    SetInfo(serverInfo_, "ProductVersion", "7.00.000");
            }
        }
    }
    std::string version = ServerInfoValue("ProductVersion");
    // Reset first, so a version that cannot be parsed leaves 0 and not the previous value. From
    // "7.00.000" the part before the dot gives 7.
    serverVersion_ = 0;
    if (!version.empty()) {
        std::string head = version.substr(0, version.find('.'));
        int major = 0;
        if (!TryStrToInt(head, major))
            throw EConvertError("'" + head + "' is not a valid integer value: the server reports the version '" +
                                version + "'");
        serverVersion_ = major;
    }
    // The fields are already filled when this throws, so they still describe the refused server.
    // An empty version counts as 0 and is refused too.
    if (check && (serverVersion_ < 7 || serverVersion_ > 10))
        throw EVersionNotSupported("Sorry, but version " + version + " is not supported.");
}

std::string TMSSession::ServerVersionText() const {
    // Trim removes the two separating blanks when the product name or version is missing.
    return Trim(ServerInfoValue("ProductName") + "  " + ServerInfoValue("ProductVersion"));
}

