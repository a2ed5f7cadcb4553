// A statement that runs long on the stand-in stops: on the client's cancel
// (a TDS attention, which FreeTDS sends when a statement's timeout passes)
// the stand-in ends the statement, acknowledges the attention and takes the
// next statement at once; and tds_standin, the program, ends soon after
// SIGTERM while a statement is running.

#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "support/TestSupport.h"
#include "support/WireServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs as good as forever on SQLite: 200,000 x 200,000 rows.
constexpr const char* kCrossJoin = "select count(*) from long_rows a, long_rows b";

TStatement Sql(const std::string& text, int timeout = 0) {
    TStatement st;
    st.Sql = st.DriverSql = text;
    st.CommandTimeout = timeout;
    return st;
}

std::string FirstValue(TOdbcConnection& c, const std::string& sql) {
    std::unique_ptr<TDbCursor> cursor = c.OpenCursor(Sql(sql));
    TDbValue value;
    TDbValue* slot = &value;
    return cursor->Fetch(&slot) ? value.AsString() : std::string("no row");
}

TEST(WireStop, ACancelledStatementStopsAndTheConnectionGoesOn) {
    tds::TStandIn server(testsupport::WireConfig());
    auto c = testsupport::OpenWireConnection(server);
    const int before = server.Attentions();
    try {
        c->OpenCursor(Sql(kCrossJoin, 1));
        FAIL() << "the statement ended";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SqlState(), "HYT00") << e.Message();
    }
    EXPECT_EQ(server.Attentions(), before + 1) << "FreeTDS cancels with an attention";
    // The connection's thread is free again: the next statement is answered.
    EXPECT_EQ(FirstValue(*c, "select count(*) from types"), "4");
    EXPECT_TRUE(c->Connected());
}

// The time since a point, in milliseconds.
long long Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time a process has used, in clock ticks (/proc/<pid>/stat).
long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(all.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoll(f);
        if (i == 15)
            stime = std::stoll(f);
    }
    return utime + stime;
}

TEST(WireStop, SigtermEndsTheProgramWhileAStatementRuns) {
    const tds::TStandInConfig config = testsupport::WireConfig();
    std::vector<std::string> args{TW_TDS_STANDIN};
    for (const std::string& conversation : config.Conversations)
        args.insert(args.end(), {"--conversation", conversation});
    args.insert(args.end(), {"--database", "Sales=" + config.Databases.at("Sales")});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // It prints its address once it listens.
    std::string address;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n')
        address += ch;
    close(out[0]);
    ASSERT_EQ(address.rfind("127.0.0.1,", 0), 0u) << address;

    TSqlServerSettings settings = testsupport::WireSettings(testsupport::WireServer());
    settings.Server = address;
    TOdbcConnection c;
    c.SetSqlServer(settings);
    c.Open();
    std::thread client([&c] {
        try {
            c.OpenCursor(Sql(kCrossJoin));
        } catch (const std::exception&) {
            // The server went away under the statement.
        }
    });
    // Busy with the statement once it has used a second of CPU time.
    const long long tick = sysconf(_SC_CLK_TCK);
    auto start = std::chrono::steady_clock::now();
    while (CpuTicks(pid) < tick && Since(start) < 60000)
        poll(nullptr, 0, 20);
    EXPECT_GE(CpuTicks(pid), tick) << "the statement did not run";

    // The program looks for the signal five times a second and the statement
    // stops within milliseconds; the limit leaves room for a loaded machine.
    kill(pid, SIGTERM);
    start = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && Since(start) < 2000)
        poll(nullptr, 0, 10);
    EXPECT_TRUE(ended) << "still running 2 s after SIGTERM";
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    client.join();
}

}  // namespace
