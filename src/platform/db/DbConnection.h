#pragma once
// A connection to a database: open and close, transactions, statements
// without rows, table names, and cursors for queries (TDbQuery). Two kinds:
// TOdbcConnection (a real database through unixODBC) and TScriptedConnection
// (recorded answers, for tests of code that needs a SQL Server).

#include "platform/db/DataSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TIsolationLevel : uint8_t { Unspecified, ReadUncommitted, ReadCommitted, RepeatableRead, Serializable, Snapshot };

// A sql_variant column carries its values without their types (FreeTDS
// tells none). A result that holds, right before such a column, the text of
// CAST(SQL_VARIANT_PROPERTY(column, 'BaseType') AS nvarchar(128)) under this
// alias reads each value as the type it holds and does not show that column.
std::string SqlVariantBaseTypeAlias(std::string_view column);

// One statement as the connection receives it.
struct TStatement {
    std::string Sql;                 // the text as the caller wrote it (UTF-8)
    std::string DriverSql;           // with :name references replaced by "?" (equal to Sql without parameters)
    std::vector<const TParameter*> Bindings;  // per "?", the parameter bound there
    int CommandTimeout = 0;          // seconds, 0 = no limit
    bool ForwardOnly = true;         // streaming cursor (else the caller buffers the rows)
};

// An open result: its columns and a way to read the next row.
class TDbCursor {
public:
    virtual ~TDbCursor() = default;
    virtual const std::vector<TColumnInfo>& Columns() const = 0;
    // Reads the next row completely into *values[0 .. Columns().size()); false
    // at the end of the result.
    virtual bool Fetch(TDbValue* const* values) = 0;
};

class TDbConnection {
public:
    virtual ~TDbConnection() = default;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;

    // Seconds; 0 means no limit. The command timeout is the default of the
    // queries and statements run on this connection.
    int ConnectionTimeout() const { return connectionTimeout_; }
    void SetConnectionTimeout(int seconds) { connectionTimeout_ = seconds; }
    int CommandTimeout() const { return commandTimeout_; }
    void SetCommandTimeout(int seconds) { commandTimeout_ = seconds; }
    // Applied when the connection opens (and at once when it is open).
    TIsolationLevel IsolationLevel() const { return isolationLevel_; }
    virtual void SetIsolationLevel(TIsolationLevel level) { isolationLevel_ = level; }

    // Transactions: StartTransaction switches auto-commit off until Commit or
    // Rollback. EDatabaseError when one is already open or none is.
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;

    // Runs a statement that returns no rows; the affected-row count (-1 when
    // the driver does not know it).
    int64_t Execute(const std::string& sql, int commandTimeout = -1);
    virtual int64_t Execute(const TStatement& statement) = 0;
    // Runs a query; the cursor stays valid while the connection is open.
    virtual std::unique_ptr<TDbCursor> OpenCursor(const TStatement& statement) = 0;
    // The types the server gives the statement's "?" markers, in order; empty
    // when it cannot tell (the base answers empty).
    virtual std::vector<TFieldType> DescribeParameters(const TStatement& statement);

    // Names of the user tables (and views when asked) of the current database,
    // as the server lists them.
    virtual std::vector<std::string> GetTableNames(bool includeViews = false) = 0;

protected:
    void CheckConnected() const;

private:
    int connectionTimeout_ = 15;
    int commandTimeout_ = 30;
    TIsolationLevel isolationLevel_ = TIsolationLevel::ReadCommitted;
};
