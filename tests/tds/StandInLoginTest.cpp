// What FreeTDS puts into its LOGIN7 for the program's connection strings: the
// user, password, database and server as the user typed them, and values
// that FreeTDS would misread refused before anything is sent.

#include "platform/db/OdbcConnection.h"
#include "tds/TdsStandIn.h"

#include <gtest/gtest.h>

namespace {

struct TLogin {
    std::string User, Password, Database;
};

// Connects through FreeTDS with the values; the stand-in's login is the same
// values, so the connection succeeds only when they arrive exactly.
tds::TLoginRecord ConnectAs(const TLogin& login) {
    tds::TStandInConfig config;
    config.Login = login.User;
    config.Password = login.Password;
    if (!login.Database.empty())
        config.Databases[login.Database] = "";
    tds::TStandIn server(config);
    TOdbcConnection c;
    c.SetProvider("SQLOLEDB");
    c.SetServer(server.Address());
    c.SetDatabase(login.Database);
    c.SetLogin(login.User);
    c.SetPassword(login.Password);
    c.Open();
    EXPECT_TRUE(c.Connected());
    std::vector<tds::TLoginRecord> logins = server.Logins();
    EXPECT_EQ(logins.size(), 1u);
    return logins.empty() ? tds::TLoginRecord{} : logins[0];
}

TEST(FreeTdsLogin, EveryValueReachesTheServerExactly) {
    const TLogin cases[] = {
        {"tw", "pw1", ""},  // the closing brace of a last value was read into the password
        {"tw", "pw1", "Sales"},
        {"tw", "", ""},
        {"u}x", "p}w{x", "db}x"},
        {"tw", "x}", "d;b"},
        {"tw", "}Driver={SQLite3", ""},
        {" tw", " a}b ", " Sales "},
        {"tw", "a;b=c", "{x"},
        {"Zoë", "ü€😀", "日本"},
    };
    for (const TLogin& c : cases) {
        SCOPED_TRACE(c.User + " / " + c.Password + " / " + c.Database);
        tds::TLoginRecord r = ConnectAs(c);
        EXPECT_EQ(r.UserName, c.User);
        EXPECT_EQ(r.Password, c.Password);
        EXPECT_EQ(r.Database, c.Database);
        EXPECT_EQ(r.ServerName.rfind("127.0.0.1", 0), 0u) << r.ServerName;
    }
}

TEST(FreeTdsLogin, ValuesThatWouldAddAttributesAreRefusedBeforeConnecting) {
    tds::TStandIn server({});
    struct Case {
        TSqlServerSettings Settings;
        const char* Field;
    };
    TSqlServerSettings base;
    base.Provider = "SQLOLEDB";
    base.Server = server.Address();
    base.Login = server.Config().Login;
    base.Password = server.Config().Password;
    std::vector<Case> cases;
    cases.push_back({base, "user name"});
    cases.back().Settings.Login = "u};UID={sa";
    cases.push_back({base, "database name"});
    cases.back().Settings.Database = "db};Database={master";
    cases.push_back({base, "server name"});
    cases.back().Settings.Server = "x};Server={" + server.Address();
    cases.push_back({base, "password"});
    cases.back().Settings.Password = "p};PWD={x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        TOdbcConnection connection;
        connection.SetSqlServer(c.Settings);
        try {
            connection.Open();
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().rfind(std::string("The ") + c.Field + " cannot be passed", 0), 0u) << e.Message();
            EXPECT_EQ(e.Message().find("};"), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(server.Connections(), 0);
}

TEST(FreeTdsLogin, AWrongPasswordIsRefusedAsSqlServerRefusesIt) {
    tds::TStandIn server({});
    TOdbcConnection c;
    c.SetProvider("SQLOLEDB");
    c.SetServer(server.Address());
    c.SetLogin(server.Config().Login);
    c.SetPassword("wrong");
    try {
        c.Open();
        FAIL() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeError(), 18456) << e.Message();
        EXPECT_NE(e.Message().find("Login failed for user '" + server.Config().Login + "'."), std::string::npos)
            << e.Message();
    }
    EXPECT_FALSE(c.Connected());
}

}  // namespace
