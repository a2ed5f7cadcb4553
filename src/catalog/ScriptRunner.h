#pragma once
// Runs SQL scripts statement by statement on a connection. TADOBatchSql cuts
// the script with the splitter (GO ends a statement on SQL Server), drops the
// GO and "-- Definition for" headers, and sends each statement with events
// around it; RunScript applies a catalog script either inside a transaction
// whose commit the user confirms, or one statement after another, reporting
// the statements that already ran when one fails.
//
//   TADOBatchSql runner;
//   runner.SetConnection(&connection, [] { return std::string("SQLOLEDB"); });
//   RunScript(runner, script, "", &confirmation, true);

#include "platform/sys/Exception.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDbConnection;
class TStream;

// A confirmed run was declined: its transaction has been rolled back.
class ETransactionRollback : public Exception {
public:
    using Exception::Exception;
};

// Asks the user whether the transaction of a script is committed; the text
// holds the question and the script. A run without one never commits.
class TScriptConfirmation {
public:
    virtual ~TScriptConfirmation() = default;
    virtual bool ConfirmCommit(const std::string& text) = 0;
};

// An optional process-wide trace of the statements sent: the text before a
// statement runs, then its affected-row count and the error's description
// (empty after success). None is installed by default.
class TStatementTrace {
public:
    virtual ~TStatementTrace() = default;
    virtual void WillExecute(const std::string& sql) = 0;
    virtual void ExecuteComplete(const std::string& sql, int64_t rowsAffected, const std::string& error) = 0;
};
void SetStatementTrace(TStatementTrace* trace);
TStatementTrace* StatementTrace();

class TADOBatchSql {
public:
    using TProviderName = std::function<std::string()>;
    using TNotifyEvent = std::function<void(TADOBatchSql& sender)>;
    using TBeforeStatementEvent = std::function<void(TADOBatchSql& sender, const std::string& sql, bool& skip, int& res)>;
    using TAfterStatementEvent = std::function<void(TADOBatchSql& sender, const std::string& sql, int& res)>;
    using TStatementErrorEvent = std::function<void(TADOBatchSql& sender, const Exception& e, bool& stop)>;

    // The connection (not owned) and where its provider name comes from: the
    // provider chooses the dialect of the splitter.
    void SetConnection(TDbConnection* connection, TProviderName provider);
    TDbConnection* Connection() const { return connection_; }

    std::string Sql;
    // Read in blocks in place of Sql when set (not owned).
    TStream* SqlStream = nullptr;
    // The sum of the affected-row counts of the last run.
    int64_t RowsAffected() const { return rowsAffected_; }
    // Texts (passwords) sent to the server but never shown: the statement
    // trace, the commit question and error texts get '****' in their place.
    std::vector<std::string> Secrets;
    std::string Masked(const std::string& text) const;

    TNotifyEvent OnBeforeExecute, OnAfterExecute;
    TBeforeStatementEvent OnBeforeStatementExec;
    TAfterStatementEvent OnAfterStatementExec;
    TStatementErrorEvent OnStatementError;

    // Runs Sql (or SqlStream). EDatabaseError without a connection or with a
    // provider that is not SQL Server's.
    void Execute();
    // 3 (SQL Server) for the SQLOLEDB and SQLNCLI providers, else 6.
    int GetScannerKind() const;
    // Trimmed, without trailing control characters.
    static std::string TrimStatement(const std::string& text);
    // Removes leading "-- Definition for" comment headers.
    static std::string SkipDefinitionComments(const std::string& text);
    // A statement's stretch as written, without trailing blanks and the GO
    // (with its count) that ended it.
    static std::string StripTerminator(const std::string& text);

private:
    int64_t RunStatements();
    void RunStatement(const std::string& text, int64_t& total);

    TDbConnection* connection_ = nullptr;
    TProviderName provider_;
    int64_t rowsAffected_ = 0;
};

// Runs a catalog script (nothing for one that is blank). With confirm: inside
// a transaction, committed only when the confirmation answers yes, else rolled
// back with ETransactionRollback. Without: statement by statement; a failure
// names the failing statement and lists those that already ran.
void RunScript(TADOBatchSql& runner, const std::string& script, const std::string& prefix,
               TScriptConfirmation* confirmation, bool confirm);
