#pragma once
// A core database over a SQLite file through the data-access layer (SQLite's
// ODBC driver), so that the engine and the writers run end to end on a real
// database in tests. Tables and views come from the ODBC catalog (SQLTables);
// columns, indexes and foreign keys from SQLite's PRAGMAs, read as queries.
//
//   testsupport::TSqliteCoreDatabase db;
//   db.SetName(sample.path);
//   db.Connect();
//   db.Tables().RefreshNames();
//   db.Tables().Find("orders")->Fields().Refresh();
//
// The server kind decides the naming rules as for any core database; the
// default, 5, matches SQLite best: no schemas, names compared without case.
// Names are quoted in double quotes whatever the kind: SQLite's driver looks
// for ";" and "?" in the text and skips only what stands in quotes of that
// kind (or '), so a backquoted name holding one breaks the statement.

#include <memory>
#include <string>

#include "engine/CoreMeta.h"
#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"

namespace testsupport {

class TSqliteCoreDatabase : public TCoreDatabase {
public:
    explicit TSqliteCoreDatabase(TServerKind serverKind = TServerKind::MySQL);
    ~TSqliteCoreDatabase() override;

    // The database file.
    std::string GetName() const override { return path_; }
    void SetName(const std::string& name) override { path_ = name; }
    bool DoConnect() override;
    bool DoDisconnect() override;
    bool GetConnected() const override { return connection_.Connected(); }
    std::string GetCurrentCatalog() const override { return path_; }
    int GetServerVersion() const override { return 0; }
    const TRefreshCollectionProvider* GetRefreshProvider(const TCoreNamedItemCollection& collection) const override;
    std::unique_ptr<TCoreDatabase> NewInstance() const override;
    void StartTransaction() override { connection_.StartTransaction(); }
    void Commit() override { connection_.Commit(); }
    void Rollback() override { connection_.Rollback(); }
    bool InTransaction() const override { return connection_.InTransaction(); }
    bool SupportsIsolationLevel(TTransactionIsolationLevel level) const override;
    TDbQuery& OpenQuery(const std::string& sql, unsigned options) override;
    std::unique_ptr<TDbQuery> CreateQuery(const std::string& sql, unsigned options) override;
    void GetDatabaseList(std::vector<std::string>& list) override;
    // SQLite makes the file when it is first opened.
    void CreateDatabase() override;

    TOdbcConnection& Connection() { return connection_; }
    char GetOpenQuote() const override { return '"'; }
    char GetCloseQuote() const override { return '"'; }

protected:
    std::unique_ptr<TCoreTables> CreateTables() override;
    std::unique_ptr<TCoreViews> CreateViews() override;

private:
    std::string path_;
    TOdbcConnection connection_;
    std::unique_ptr<TDbQuery> query_;
};

}  // namespace testsupport
