#pragma once
// A query on a connection, the stand-in for an ADO query:
//
//   TDbQuery q(&connection);
//   q.SetSQL("select * from Orders where CustomerID = :id");
//   q.SetParamCheck(true);
//   q.Parameters().ParamByName("id").SetValue(TDbValue::FromString("ALFKI"));
//   q.Open();
//   for (; !q.Eof(); q.Next()) use(q.FieldByName("OrderID").AsInteger());
//
// Forward-only (a streaming server cursor: memory stays flat in the row count)
// or buffered (a client cursor: every row is read at Open, the statement is
// released at once, so RecordCount and First work and other queries can run
// on the same connection while this one is open).

#include "platform/db/DataSet.h"
#include "platform/db/DbConnection.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Option bits of queries made for the engine (the core database's CreateQuery).
constexpr unsigned qoForwardOnly = 1;     // streaming cursor; else buffered
constexpr unsigned qoReserved = 2;        // carried, no effect
constexpr unsigned qoParamCheck = 4;      // parse :name references
constexpr unsigned qoAutoCalcFields = 8;  // carried, no effect (there are no calculated fields)

class TDbQuery : public TDataSet {
public:
    explicit TDbQuery(TDbConnection* connection = nullptr, unsigned options = 0);
    ~TDbQuery() override;

    TDbConnection* Connection() const { return connection_; }
    void SetConnection(TDbConnection* connection);

    const std::string& SQL() const { return sql_; }
    // Changing the text closes the query; with ParamCheck on the parameter
    // list is rebuilt from the text (values of names that stay are kept).
    void SetSQL(std::string sql);
    bool ParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool on);
    bool ForwardOnly() const { return forwardOnly_; }
    void SetForwardOnly(bool on);  // only while closed
    // Seconds; -1 (the default) takes the connection's command timeout.
    int CommandTimeout() const { return commandTimeout_; }
    void SetCommandTimeout(int seconds) { commandTimeout_ = seconds; }
    void SetOptions(unsigned options);  // qo* bits

    // Runs the text as a statement without rows; the affected-row count.
    int64_t ExecSQL();
    // Asks the server for the parameter types (SQLDescribeParam) and sets
    // them on the parameters whose DataType is still ftUnknown; a server that
    // cannot tell leaves them unknown.
    void Prepare();

    int64_t RecordCount() const override;
    bool IsForwardOnly() const override { return forwardOnly_; }

protected:
    void DoOpen() override;
    bool DoFetch() override;
    void DoRewind() override;
    void DoClose() override;

private:
    TStatement BuildStatement() const;

    TDbConnection* connection_;
    std::string sql_;
    std::string driverSql_;
    std::vector<int> bindings_;
    bool paramCheck_ = false;
    bool forwardOnly_ = false;
    int commandTimeout_ = -1;
    std::unique_ptr<TDbCursor> cursor_;
    std::vector<TDbValue*> row_;
    // Buffered mode: every row, read at Open, row after row (a deque grows
    // without moving what it holds).
    std::deque<TDbValue> rows_;
    size_t rowCount_ = 0;
    size_t next_ = 0;
};
