#include "support/RoutedConnection.h"

#include "support/SampleDatabase.h"

namespace testsupport {

std::string CatalogFixture(const std::string& name) { return std::string(TW_FIXTURES_DIR) + "/catalog/" + name; }

TRoutedConnection::TRoutedConnection(const std::vector<std::string>& files, std::string sqlitePath)
    : sqlitePath_(std::move(sqlitePath)) {
    for (const std::string& f : files)
        catalog_.LoadFile(f);
}

void TRoutedConnection::Open() {
    catalog_.Open();
    if (!sqlitePath_.empty() && !data_.Connected()) {
        data_.SetOdbcConnectionString(SQLiteConnectionString(sqlitePath_));
        data_.Open();
        data_.Execute("ATTACH DATABASE '" + sqlitePath_ + "' AS dbo");
    }
}

void TRoutedConnection::Close() {
    catalog_.Close();
    if (data_.Connected())
        data_.Close();
}

TDbConnection& TRoutedConnection::Route(const TStatement& s) {
    if (!sqlitePath_.empty() && s.Sql.rfind("select ", 0) == 0)
        return data_;
    return catalog_;
}

}  // namespace testsupport
