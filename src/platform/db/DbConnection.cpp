#include "platform/db/DbConnection.h"

int64_t TDbConnection::Execute(const std::string& sql, int commandTimeout) {
    TStatement st;
    st.Sql = sql;
    st.DriverSql = sql;
    st.CommandTimeout = commandTimeout < 0 ? commandTimeout_ : commandTimeout;
    return Execute(st);
}

void TDbConnection::CheckConnected() const {
    if (!Connected())
        throw EDatabaseError("Connection is not open", "08003");
}

std::vector<TFieldType> TDbConnection::DescribeParameters(const TStatement&) { return {}; }

std::string SqlVariantBaseTypeAlias(std::string_view column) { return std::string(column) + ":sql_variant_basetype"; }
