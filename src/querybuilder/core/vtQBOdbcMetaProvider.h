#pragma once
// A metadata provider that runs the query builder's catalog SQL on a
// connection of the data layer: a live ODBC connection (SQLite, PostgreSQL,
// MariaDB, SQL Server, ...) or a recorded conversation (TScriptedConnection).
// The dialects' catalog routines (vtQBCatalogSQL.h) read its data sets.
//
//   TOdbcConnection db;
//   db.SetOdbcConnectionString("Driver={PostgreSQL Unicode};Servername=/tmp/x;...");
//   TvtOdbcMetadataProvider provider(&db);   // the connection is not owned
//   context.SetMetadataProvider(&provider);
//
// Data sets are forward-only by default, so a catalog of any size streams
// through the fetchers without a copy in memory.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include "platform/db/DbConnection.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtMetaProvider.h"

class TvtOdbcMetadataProvider : public TvtBaseMetadataProvider {
public:
    explicit TvtOdbcMetadataProvider(TDbConnection* connection = nullptr) : connection_(connection) {}

    TDbConnection* GetConnection() const { return connection_; }
    void SetConnection(TDbConnection* connection) { connection_ = connection; }
    // Streaming (forward-only) data sets; off: every row is read at open.
    bool ForwardOnly = true;

    const char* GetClassName() const override { return "TvtOdbcMetadataProvider"; }
    bool CanExecSQL() const override { return connection_ != nullptr; }
    bool GetConnected() const override { return connection_ && connection_->Connected(); }
    void DoConnect() override;
    void DoDisconnect() override;
    // A query of the SQL on the connection, not yet opened.
    std::unique_ptr<TDataSet> CreateDataset(const std::string& sql) override;

private:
    TDbConnection* connection_;
};
