#pragma once
// A SQL Server connection for tests: catalog statements go to recorded
// conversations (tests/fixtures/catalog), the data statements of an export
// (written in lower case: "select ...") to a SQLite file attached as the
// schema "dbo". Without a SQLite file every statement is answered from the
// recordings.

#include "platform/db/OdbcConnection.h"
#include "platform/db/ScriptedConnection.h"

#include <string>
#include <vector>

namespace testsupport {

// The path of a recorded catalog conversation.
std::string CatalogFixture(const std::string& name);

class TRoutedConnection : public TDbConnection {
public:
    // Files: paths of conversation files, loaded in order.
    TRoutedConnection(const std::vector<std::string>& files, std::string sqlitePath);
    TScriptedConnection& Catalog() { return catalog_; }

    void Open() override;
    void Close() override;
    bool Connected() const override { return catalog_.Connected(); }
    void StartTransaction() override { catalog_.StartTransaction(); }
    void Commit() override { catalog_.Commit(); }
    void Rollback() override { catalog_.Rollback(); }
    bool InTransaction() const override { return catalog_.InTransaction(); }
    using TDbConnection::Execute;
    int64_t Execute(const TStatement& s) override { return Route(s).Execute(s); }
    std::unique_ptr<TDbCursor> OpenCursor(const TStatement& s) override { return Route(s).OpenCursor(s); }
    std::vector<std::string> GetTableNames(bool includeViews) override { return catalog_.GetTableNames(includeViews); }

private:
    TDbConnection& Route(const TStatement& s);

    TScriptedConnection catalog_;
    TOdbcConnection data_;
    std::string sqlitePath_;
};

}  // namespace testsupport
