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
    // Only a named database is added, under the very spelling the client will send; for an empty
    // name the configuration's map stays as it was.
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
    // The checks here are EXPECT, as ASSERT cannot be used in a function that returns a value.
    // After a failed login the test therefore runs on, and the empty() test below keeps logins[0]
    // within range.
    EXPECT_EQ(logins.size(), 1u);
    return logins.empty() ? tds::TLoginRecord{} : logins[0];
}

TEST(FreeTdsLogin, EveryValueReachesTheServerExactly) {
    // The values carry the connection string's own syntax (braces, semicolon, equals sign), blanks
    // at both ends, and text outside ASCII.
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
        // rfind with position 0 looks only at the start, so 0 means "begins with"; the rest of the
        // name is left open.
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
    // Each case gets its own copy of base, changed through back(). Set in braces, this login would
    // read {u};UID={sa}: the value ends at the first brace and a second UID follows.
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
            // ADD_FAILURE does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().rfind(std::string("The ") + c.Field + " cannot be passed", 0), 0u) << e.Message();
            // No refused value may be quoted with its break in it, which matters most for the
            // password.
            EXPECT_EQ(e.Message().find("};"), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(server.Connections(), 0);
}

// SQL Server takes 128 UTF-16 units of a login, password or database name;
// FreeTDS would send the first 128 of a longer one without a word.
TEST(FreeTdsLogin, ValuesLongerThanSqlServerTakesAreRefusedAndTheLongestFitExactly) {
    // Each emoji is a surrogate pair: 64 of them make 128 UTF-16 units but 256 bytes of UTF-8, so
    // a limit counted in bytes would refuse this value.
    std::string emoji64;
    for (int i = 0; i < 64; ++i)
        emoji64 += "😀";
    const std::string a128(128, 'a');
    for (const TLogin& fits : {TLogin{a128, a128, a128}, TLogin{emoji64, emoji64, emoji64}}) {
        tds::TLoginRecord r = ConnectAs(fits);
        EXPECT_EQ(r.UserName, fits.User);
        EXPECT_EQ(r.Password, fits.Password);
        EXPECT_EQ(r.Database, fits.Database);
    }
    tds::TStandIn server({});
    TSqlServerSettings base;
    base.Provider = "SQLOLEDB";
    base.Server = server.Address();
    base.Login = server.Config().Login;
    base.Password = server.Config().Password;
    // Value is a pointer to member that selects the field to spoil. The last case has only 65
    // characters but 64 * 2 + 1 = 129 units, one too many.
    const struct {
        std::string TSqlServerSettings::*Value;
        std::string Text;
        const char* Field;
    } cases[] = {
        {&TSqlServerSettings::Login, server.Config().Login + std::string(128, 'x'), "user name"},
        {&TSqlServerSettings::Password, std::string(129, 'p'), "password"},
        {&TSqlServerSettings::Database, std::string(129, 'd'), "database name"},
        {&TSqlServerSettings::Login, emoji64 + "x", "user name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        TSqlServerSettings settings = base;
        settings.*c.Value = c.Text;
        TOdbcConnection connection;
        connection.SetSqlServer(settings);
        try {
            connection.Open();
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().rfind(std::string("The ") + c.Field + " cannot be passed to the ODBC driver: it is "
                                                                         "longer than the 128 characters",
                                        0),
                      0u)
                << e.Message();
        }
    }
    EXPECT_EQ(server.Connections(), 0);
}

// A server name of any length is quoted in messages only in part.
TEST(FreeTdsLogin, AMessageQuotesALongServerNameOnlyInPart) {
    TSqlServerSettings settings;
    settings.Provider = "SQLOLEDB";
    settings.Server = std::string(10000, 'h') + ",1";
    settings.Login = "tw";
    settings.ConnectionTimeout = 2;
    TOdbcConnection connection;
    connection.SetSqlServer(settings);
    try {
        connection.Open();
        FAIL() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message().rfind("Server '" + std::string(128, 'h') + "…': ", 0), 0u) << e.Message().substr(0, 300);
        // The prefix check would miss the full name repeated later in the message; the size limit
        // catches it, since the name alone has 10,000 characters.
        EXPECT_LT(e.Message().size(), 1000u);
    }
    // The port is split off before the cut, so it survives: the host is shortened to 128
    // characters and ",1" becomes ", port 1".
    EXPECT_EQ(SqlServerPlaceText(settings.Server), std::string(128, 'h') + "…, port 1");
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
        // 18456 is SQL Server's error number for a failed login.
        EXPECT_EQ(e.NativeError(), 18456) << e.Message();
        EXPECT_NE(e.Message().find("Login failed for user '" + server.Config().Login + "'."), std::string::npos)
            << e.Message();
    }
    EXPECT_FALSE(c.Connected());
}

}  // namespace
