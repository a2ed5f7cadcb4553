#pragma once
// A test-only connection to a Firebird 3 database file through libfbclient
// (firebird-dev), embedded: the engine runs in this process, no server. It
// serves the InterBase and Firebird dialect tests, where Debian has no
// Firebird ODBC driver: TvtOdbcMetadataProvider runs the catalog queries on
// it, and the rows checks run statements on it.
//
// Text comes as UTF-8; SMALLINT, INTEGER and BIGINT without a scale as
// integers, FLOAT and DOUBLE PRECISION as floats, BOOLEAN as booleans;
// numbers with a scale, dates and times as their text ("10.50",
// "2001-01-31", "10:00:00.0000", "2001-01-31 10:00:00.0000"), text blobs as
// their text. Statements run in one read-committed transaction, committed
// (retaining) after each statement without rows and when a cursor ends.
// Statements take no parameters. Not for use from several threads.

#include <memory>
#include <string>
#include <vector>

#include "platform/db/DbConnection.h"

class TFirebirdConnection : public TDbConnection {
public:
    // The database file, and the engine plugin the embedded connection needs
    // (Debian's by default): a missing one is reported by name.
    explicit TFirebirdConnection(std::string databasePath, std::string enginePlugin = DefaultEnginePlugin());
    ~TFirebirdConnection() override;

    static std::string DefaultEnginePlugin();
    // Empty when libfbclient was there at build time; else why not.
    static std::string Unavailable();

    void Open() override;
    void Close() override;
    bool Connected() const override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return explicitTransaction_; }
    using TDbConnection::Execute;
    int64_t Execute(const TStatement& statement) override;
    std::unique_ptr<TDbCursor> OpenCursor(const TStatement& statement) override;
    std::vector<std::string> GetTableNames(bool includeViews = false) override;
    // Prepares the statement and lets it go: EDatabaseError with the server's
    // message when Firebird refuses it.
    void Prepare(const std::string& sql);

    struct Handles;

private:
    std::string path_, plugin_;
    std::unique_ptr<Handles> h_;
    bool explicitTransaction_ = false;
};
