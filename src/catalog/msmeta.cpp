/*
 * Ties the core database model to a SQL Server catalog object, which owns the only connection used
 * here. Host, login and the other settings are kept in this object and reach the catalog just
 * before a connect. Queries, transactions and the list of databases then go through the catalog's
 * connection. Copying between databases moves settings and metadata, while each instance keeps its
 * own catalog object and shared query.
 */
#include "catalog/msmeta.h"

#include "catalog/BaseMeta.h"
#include "catalog/MSSQLObjects.h"
#include "platform/db/DataSet.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

TMsSqlDatabase::TMsSqlDatabase(TCatalogFactory catalogFactory) : catalogFactory_(std::move(catalogFactory)) {
    SetServerKind(TServerKind::SQLServer);
    catalog_ = catalogFactory_ ? catalogFactory_() : std::make_unique<TMSDatabase>();
    catalog_->SetLoginPrompt(false);
    catalog_->RefreshOnConnect = false;
}

// Errors from closing are swallowed because an exception must not leave a destructor. The query
// was built on the catalog's connection, so it is closed and released while catalog_ still exists.
TMsSqlDatabase::~TMsSqlDatabase() {
    try {
        if (query_)
            query_->Close();
        if (catalog_->GetConnected())
            catalog_->Disconnect();
    } catch (const std::exception&) {
    }
    query_.reset();
}

std::unique_ptr<TCoreTables> TMsSqlDatabase::CreateTables() {
    return std::make_unique<TCoreTables>(this, [] { return std::make_unique<TMsSqlTable>(); });
}

std::unique_ptr<TCoreViews> TMsSqlDatabase::CreateViews() {
    return std::make_unique<TCoreViews>(this, [] { return std::make_unique<TMsSqlView>(); });
}

// Settings changed after this copy have no effect on an open connection until the next connect.
// CommandTimeout is not copied, as it is set on each query instead.
void TMsSqlDatabase::CopySettingsToCatalog() {
    catalog_->SetHost(host_);
    catalog_->SetItemName(databaseName_);
    catalog_->SetPort(port_);
    catalog_->SetLogin(Login);
    catalog_->SetPassword(Password);
    catalog_->SetWinAuth(WinAuth);
    catalog_->ShowSysObjects = ShowSystemObjects;
    catalog_->Connection().SetConnectionTimeout(ConnectionTimeout);
}

// An open connection is dropped first, so the copied settings apply to a new one.
bool TMsSqlDatabase::DoConnect() {
    if (catalog_->GetConnected())
        catalog_->Disconnect();
    CopySettingsToCatalog();
    return catalog_->Connect();
}

bool TMsSqlDatabase::DoDisconnect() {
    if (query_)
        query_->Close();
    return catalog_->Disconnect();
}

bool TMsSqlDatabase::GetConnected() const { return catalog_->GetConnected(); }

int TMsSqlDatabase::GetServerVersion() const { return catalog_->GetServerVersion(); }

void TMsSqlDatabase::CopyTo(TCoreDatabase* target) const {
    TCoreDatabase::CopyTo(target);
    if (auto* t = dynamic_cast<TMsSqlDatabase*>(target)) {
        t->host_ = host_;
        t->port_ = port_;
        t->WinAuth = WinAuth;
        t->ConnectionTimeout = ConnectionTimeout;
        t->CommandTimeout = CommandTimeout;
    }
}

// The clone gets the factory, not the catalog object, and so makes a separate connection object of
// its own.
std::unique_ptr<TCoreDatabase> TMsSqlDatabase::NewInstance() const {
    return std::make_unique<TMsSqlDatabase>(catalogFactory_);
}

void TMsSqlDatabase::StartTransaction() { catalog_->Connection().StartTransaction(); }
void TMsSqlDatabase::Commit() { catalog_->Connection().Commit(); }
void TMsSqlDatabase::Rollback() { catalog_->Connection().Rollback(); }
bool TMsSqlDatabase::InTransaction() const { return catalog_->Connection().InTransaction(); }

// One query object serves every call: opening the next statement closes the previous result, and
// the returned reference is the same each time. Use CreateQuery where two results must be open
// together.
TDbQuery& TMsSqlDatabase::OpenQuery(const std::string& sql, unsigned options) {
    if (!query_)
        query_ = std::make_unique<TDbQuery>(&catalog_->Connection());
    query_->Close();
    query_->SetOptions(options);
    query_->SetCommandTimeout(CommandTimeout);
    query_->SetSQL(sql);
    OpenQueryReconnecting(*query_);
    return *query_;
}

void TMsSqlDatabase::OpenQueryReconnecting(TDbQuery& query) { catalog_->Session().OpenQueryReconnecting(query, true); }

void TMsSqlDatabase::OpenUserQuery(TDbQuery& query) { catalog_->Session().OpenUserQuery(query); }

// The query is returned unopened and belongs to the caller. It points to this object's connection,
// so it must not outlive the database.
std::unique_ptr<TDbQuery> TMsSqlDatabase::CreateQuery(const std::string& sql, unsigned options) {
    auto query = std::make_unique<TDbQuery>(&catalog_->Connection(), options);
    query->SetCommandTimeout(CommandTimeout);
    query->SetSQL(sql);
    return query;
}

void TMsSqlDatabase::DoCopyMetadataTo(TCoreDatabase* target) const {
    TCoreDatabase::DoCopyMetadataTo(target);
    auto* t = dynamic_cast<TMsSqlDatabase*>(target);
    // A target of another class has no catalog to fill, and copying onto itself is pointless, so
    // both stop after the base copy.
    if (!t || t == this)
        return;
    t->catalog_->MSTables().Assign(catalog_->MSTables());
    t->catalog_->Views().Assign(catalog_->Views());
}

void TMsSqlDatabase::GetDatabaseList(std::vector<std::string>& list) {
    TCoreDatabase::GetDatabaseList(list);
    std::vector<TMSDatabaseInfo> infos;
    try {
        catalog_->GetDatabaseList(infos);
    } catch (Exception& e) {
        NameActivity(e, GetLocalizedString("sReadingDatabases", "reading the list of databases"));
        throw;
    }
    for (const TMSDatabaseInfo& info : infos)
        list.push_back(info.Name);
}

void TMsSqlDatabase::CreateDatabase() {
    if (!catalog_->GetConnected()) {
        CopySettingsToCatalog();
        // The database does not exist yet, so its name must not be used for connecting. This has
        // to follow CopySettingsToCatalog, which sets that name; databaseName_ keeps it for the
        // statement below.
        catalog_->SetItemName({});
        catalog_->Connect();
    }
    // Always bracketed: a name that looks bracketed already is still a plain name here.
    catalog_->ExecSQL("create database " + BracketIdent(databaseName_));
}
