#include "support/WireServer.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

const TWireFixture& WireFixture() {
    static TempDir dir;
    static const TWireFixture fixture = [] {
        TWireFixture f{dir.file("wire.db"), dir.file("wire.conv")};
        CommandResult r = Run({Python(), std::string(TW_FIXTURES_DIR) + "/tds/wire_db.py", f.Database, f.Conversation});
        if (r.exitCode != 0)
            throw std::runtime_error("wire_db.py failed: " + r.err);
        return f;
    }();
    return fixture;
}

tds::TStandInConfig WireConfig() {
    tds::TStandInConfig config;
    const std::string catalog = std::string(TW_FIXTURES_DIR) + "/catalog/";
    config.Conversations = {catalog + "serverdefault2008r2.conv", catalog + "sql2008r2.conv",
                            WireFixture().Conversation};
    config.Databases["Sales"] = WireFixture().Database;
    return config;
}

tds::TStandIn& WireServer() {
    static tds::TStandIn server(WireConfig());
    static const bool announced = [] {
        setenv("TW_TDS_SERVER", server.Address().c_str(), 1);
        setenv("TW_TDS_LOGIN", server.Config().Login.c_str(), 1);
        setenv("TW_TDS_PASSWORD", server.Config().Password.c_str(), 1);
        return true;
    }();
    (void)announced;
    return server;
}

TSqlServerSettings WireSettings(const tds::TStandIn& server, const std::string& database) {
    TSqlServerSettings s;
    s.Provider = "SQLOLEDB";
    s.Server = server.Address();
    s.Database = database;
    s.Login = server.Config().Login;
    s.Password = server.Config().Password;
    return s;
}

std::unique_ptr<TOdbcConnection> OpenWireConnection(const tds::TStandIn& server, const std::string& database) {
    auto c = std::make_unique<TOdbcConnection>();
    c->SetSqlServer(WireSettings(server, database));
    c->Open();
    return c;
}

}  // namespace testsupport
