#include "CatalogTestSupport.h"

#include "platform/db/DbError.h"

#include <fstream>
#include <sstream>

namespace cattest {

std::string FixturePath(const std::string& name) { return std::string(TW_FIXTURES_DIR) + "/catalog/" + name; }

std::vector<std::string> RecordedTexts(const std::string& file) {
    std::ifstream in(FixturePath(file));
    std::vector<std::string> texts;
    std::string line, current;
    bool inSql = false;
    while (std::getline(in, line)) {
        if (line.rfind("@@", 0) == 0) {
            if (inSql)
                texts.push_back(current);
            inSql = line == "@@ query" || line == "@@ exec";
            current.clear();
            continue;
        }
        if (inSql)
            current += (current.empty() ? "" : "\n") + line;
    }
    return texts;
}

ProviderScope::ProviderScope(bool ncli, bool oledb) : saved_(SqlProviderRegistry()) {
    SqlProviderRegistry() = TSqlProviderRegistry{true, ncli, oledb};
}

ProviderScope::~ProviderScope() { SqlProviderRegistry() = saved_; }

Server MakeServer(const std::vector<std::string>& files, bool refuseNcli) {
    Server s;
    auto connection = std::make_unique<TScriptedConnection>();
    for (const std::string& f : files)
        connection->LoadFile(FixturePath(f));
    s.Connection = connection.get();
    s.Opens = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    s.RefuseNcli = std::make_shared<bool>(refuseNcli);
    auto opens = s.Opens;
    auto refuse = s.RefuseNcli;
    s.Database = std::make_unique<TMSDatabase>(
        std::move(connection), [opens, refuse](TDbConnection& c, const std::string& provider, const std::string& cs) {
            opens->emplace_back(provider, cs);
            if (*refuse && provider.rfind("SQLNCLI", 0) == 0)
                throw EDatabaseError("[Microsoft][ODBC Driver 17 for SQL Server]Login timeout expired", "HYT00");
            c.Open();
        });
    s.Database->SetHost("DB1");
    s.Database->SetItemName("Sales");
    s.Database->SetWinAuth(true);
    return s;
}

}  // namespace cattest
