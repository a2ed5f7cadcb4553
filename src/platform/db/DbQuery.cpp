#include "platform/db/DbQuery.h"

TDbQuery::TDbQuery(TDbConnection* connection, unsigned options) : connection_(connection) {
    SetOptions(options);
}

TDbQuery::~TDbQuery() { Close(); }

void TDbQuery::SetConnection(TDbConnection* connection) {
    Close();
    connection_ = connection;
}

void TDbQuery::SetSQL(std::string sql) {
    Close();
    sql_ = std::move(sql);
    if (paramCheck_)
        driverSql_ = Parameters().ParseSQL(sql_, bindings_);
    else
        bindings_.clear();
}

void TDbQuery::SetParamCheck(bool on) {
    if (on == paramCheck_)
        return;
    paramCheck_ = on;
    SetSQL(std::move(sql_));
}

void TDbQuery::SetForwardOnly(bool on) {
    if (Active())
        throw EDatabaseError("Cannot change the cursor of an open dataset");
    forwardOnly_ = on;
}

void TDbQuery::SetOptions(unsigned options) {
    SetForwardOnly((options & qoForwardOnly) != 0);
    SetParamCheck((options & qoParamCheck) != 0);
}

TStatement TDbQuery::BuildStatement() const {
    if (!connection_)
        throw EDatabaseError("Missing Connection or ConnectionString");
    TStatement st;
    st.Sql = sql_;
    st.DriverSql = paramCheck_ ? driverSql_ : sql_;
    for (int index : bindings_)
        st.Bindings.push_back(&Parameters().Items(index));
    st.CommandTimeout = commandTimeout_ < 0 ? connection_->CommandTimeout() : commandTimeout_;
    st.ForwardOnly = forwardOnly_;
    return st;
}

int64_t TDbQuery::ExecSQL() {
    Close();
    return connection_ ? connection_->Execute(BuildStatement())
                       : throw EDatabaseError("Missing Connection or ConnectionString");
}

void TDbQuery::Prepare() {
    if (!connection_)
        throw EDatabaseError("Missing Connection or ConnectionString");
    if (bindings_.empty())
        return;
    std::vector<TFieldType> types = connection_->DescribeParameters(BuildStatement());
    for (size_t i = 0; i < types.size() && i < bindings_.size(); ++i) {
        TParameter& p = Parameters().Items(bindings_[i]);
        if (p.DataType() == ftUnknown)
            p.SetDataType(types[i]);
    }
}

int64_t TDbQuery::RecordCount() const {
    if (!Active())
        return -1;
    return forwardOnly_ ? -1 : static_cast<int64_t>(rowCount_);
}

void TDbQuery::DoOpen() {
    std::unique_ptr<TDbCursor> cursor = connection_ ? connection_->OpenCursor(BuildStatement())
                                                    : throw EDatabaseError("Missing Connection or ConnectionString");
    for (const TColumnInfo& c : cursor->Columns())
        AddField(c);
    row_.clear();
    for (int i = 0; i < FieldCount(); ++i)
        row_.push_back(&Fields(i).Buffer());
    rows_.clear();
    rowCount_ = 0;
    next_ = 0;
    if (forwardOnly_) {
        cursor_ = std::move(cursor);
        return;
    }
    // Client cursor: every row now, then the statement is released.
    while (cursor->Fetch(row_.data())) {
        for (TDbValue* v : row_)
            rows_.push_back(*v);
        ++rowCount_;
    }
}

bool TDbQuery::DoFetch() {
    if (cursor_)
        return cursor_->Fetch(row_.data());
    if (next_ >= rowCount_)
        return false;
    size_t first = next_++ * row_.size();
    for (size_t i = 0; i < row_.size(); ++i)
        *row_[i] = rows_[first + i];
    return true;
}

void TDbQuery::DoRewind() {
    if (forwardOnly_)
        throw EDatabaseError("Operation not allowed on a unidirectional dataset");
    next_ = 0;
}

void TDbQuery::DoClose() {
    cursor_.reset();
    rows_ = {};
    rowCount_ = 0;
    row_.clear();
    next_ = 0;
}
