#pragma once
// A connection that answers from a recorded conversation instead of a server:
// for tests of code that talks to SQL Server (the catalog), where no server
// runs. It answers exact SQL texts with recorded columns and rows, records
// every statement it is sent, refuses a text it does not know (the error shows
// the nearest recorded text and the first line that differs), and fails on
// demand (open, the Nth statement, a lost connection).
//
// The conversation format (tests/fixtures/README.md has the full description):
//
//   # comment
//   @@ query
//   SELECT name, object_id FROM sys.tables
//   @@ columns
//   name	nvarchar(128)
//   object_id	int
//   @@ rows
//   Orders	1001
//   Order Details	\N
//   @@ exec
//   SET NOCOUNT ON
//   @@ affected 0
//   @@ query
//   SELECT * FROM nowhere
//   @@ error 42S02 208 Invalid object name 'nowhere'.
//
// Columns: name, a tab, and a SQL Server type ("int", "nvarchar(128)",
// "decimal(18,4)", "nvarchar(max)") or a field type name ("ftWideString(40)").
// Values are tab-separated; \N is null, and \t \n \r \\ stand for tab, line
// feed, carriage return and backslash; bytes of byte columns are written as
// hexadecimal after 0x. Line breaks in SQL texts compare equal in any form
// (CR LF, LF). A text recorded several times is answered by its recordings in
// order, the last one repeating.

#include "platform/db/DbConnection.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

class TScriptedConnection : public TDbConnection {
public:
    TScriptedConnection();
    ~TScriptedConnection() override;

    // Adds the conversation of a fixture file or text (EDatabaseError with the
    // file name and line for a malformed file).
    void LoadFile(const std::string& path);
    void LoadText(const std::string& text, const std::string& sourceName = "<text>");

    // Every statement sent since creation (or ClearLog), in order.
    const std::vector<std::string>& Statements() const { return log_; }
    void ClearLog() { log_.clear(); }

    // Failures on demand. An open failure raises SQLSTATE 08001 with the
    // message; statement n (1-based, counted over the log) raises the given
    // error; a lost connection makes statement n and every later one raise
    // 08S01 and leaves the connection closed.
    void FailOpen(std::string message);
    void FailStatement(int n, std::string sqlState, std::string message, int nativeError = 0);
    void LoseConnectionAt(int n);

    void Open() override;
    void Close() override;
    bool Connected() const override { return connected_; }

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }

    using TDbConnection::Execute;
    int64_t Execute(const TStatement& statement) override;
    std::unique_ptr<TDbCursor> OpenCursor(const TStatement& statement) override;
    // Answers the recorded query "-- table names" (one column of names).
    std::vector<std::string> GetTableNames(bool includeViews = false) override;

    struct Answer {
        bool IsError = false;
        std::string SqlState;
        int NativeError = 0;
        std::string Message;
        bool HasResult = false;  // query (columns and rows) or exec (affected)
        int64_t Affected = -1;
        std::vector<TColumnInfo> Columns;
        std::vector<std::vector<TDbValue>> Rows;
    };

    // Whether the text has a recorded answer.
    bool Knows(const std::string& sql) const;
    // The next recorded answer to the text, logged as a statement sent; a
    // recorded error, a failure on demand or an unknown text raise
    // EDatabaseError.
    const Answer& Respond(const std::string& sql);

private:
    struct Recorded {
        std::deque<Answer> answers;  // stays in place while cursors read it
        size_t next = 0;
    };
    std::map<std::string, Recorded> script_;  // by normalized text
    std::vector<std::string> log_;
    bool connected_ = false;
    bool inTransaction_ = false;
    std::string openFailure_;
    struct Failure {
        std::string sqlState;
        std::string message;
        int nativeError;
    };
    std::map<int, Failure> failures_;
    int lostAt_ = 0;
};
