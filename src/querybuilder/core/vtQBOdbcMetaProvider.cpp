/*
 * Opens, closes and queries a borrowed database connection; without one, connecting and creating a
 * data set throw, while disconnecting does nothing.
 */
#include "querybuilder/core/vtQBOdbcMetaProvider.h"

#include "platform/db/DbError.h"
#include "platform/db/DbQuery.h"

void TvtOdbcMetadataProvider::DoConnect() {
    if (!connection_) throw EDatabaseError("No connection");
    // A connection that is already open is left as it is.
    if (!connection_->Connected()) connection_->Open();
}

void TvtOdbcMetadataProvider::DoDisconnect() {
    if (connection_ && connection_->Connected()) connection_->Close();
}

std::unique_ptr<TDataSet> TvtOdbcMetadataProvider::CreateDataset(const std::string& sql) {
    if (!connection_) throw EDatabaseError("No connection");
    auto query = std::make_unique<TDbQuery>(connection_, ForwardOnly ? qoForwardOnly : 0);
    query->SetSQL(sql);
    return query;
}
