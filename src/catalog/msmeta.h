#pragma once
// TMsSqlDatabase, the binding of the SQL Server catalog to the core metadata
// model, with its table and view classes.

#include "catalog/MsSqlText.h"
#include "engine/CoreMeta.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMSDatabase;

// The core database of server kind 1. It owns a catalog object (the SQL
// Server connection and object model) and one shared query; the refresh
// providers copy tables, views and columns from the catalog object into the
// core collections. Clones make their catalog object through the same factory.
//
//   TMsSqlDatabase db;
//   db.SetHost("db1"); db.SetName("Sales");
//   db.Connect();                         // reads no tables or views
//   db.Tables().RefreshNames();           // names and schemas
//   db.Tables().Find("dbo.Orders")->Fields().Refresh();
class TMsSqlDatabase : public TCoreDatabase {
public:
    using TCatalogFactory = std::function<std::unique_ptr<TMSDatabase>()>;

    // Without a factory the catalog object connects through ODBC.
    explicit TMsSqlDatabase(TCatalogFactory catalogFactory = {});
    ~TMsSqlDatabase() override;

    TMSDatabase& Catalog() const { return *catalog_; }
    const std::string& Host() const { return host_; }
    void SetHost(const std::string& value) { host_ = value; }
    const std::string& Port() const { return port_; }
    void SetPort(const std::string& value) { port_ = value; }
    bool WinAuth = true;

    std::string GetName() const override { return databaseName_; }
    void SetName(const std::string& name) override { databaseName_ = name; }
    bool DoConnect() override;
    bool DoDisconnect() override;
    bool GetConnected() const override;
    std::string GetCurrentCatalog() const override { return databaseName_; }
    int GetServerVersion() const override;
    void CopyTo(TCoreDatabase* target) const override;
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection& collection) const override;
    std::unique_ptr<TCoreDatabase> NewInstance() const override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    bool SupportsIsolationLevel(TTransactionIsolationLevel) const override { return true; }
    // Both open through the session: a broken connection is made again once.
    TDbQuery& OpenQuery(const std::string& sql, unsigned options) override;
    std::unique_ptr<TDbQuery> CreateQuery(const std::string& sql, unsigned options) override;
    void OpenQueryReconnecting(TDbQuery& query) override;
    void OpenUserQuery(TDbQuery& query) override;
    void GetDatabaseList(std::vector<std::string>& list) override;
    // Creates the database of Name on the server (connecting to the login's
    // default database first when not connected).
    void CreateDatabase() override;

protected:
    std::unique_ptr<TCoreTables> CreateTables() override;
    std::unique_ptr<TCoreViews> CreateViews() override;
    void DoCopyMetadataTo(TCoreDatabase* target) const override;

private:
    void CopySettingsToCatalog();

    TCatalogFactory catalogFactory_;
    std::unique_ptr<TMSDatabase> catalog_;
    std::unique_ptr<TDbQuery> query_;
    std::string databaseName_;
    std::string port_;
    std::string host_;
};

class TMsSqlTable : public TCoreTable {
public:
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection& collection) const override;
};

class TMsSqlView : public TCoreView {
public:
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection& collection) const override;
};
