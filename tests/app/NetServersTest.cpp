// The network server list: replies of the SQL Server Resolution Protocol
// from a fake browser on 127.0.0.1 (never a broadcast), malformed and
// oversized replies, and the server drop-down that adds what was found.

#include "AppTestSupport.h"

#include "app/MsConnectFm.h"
#include "app/NetServers.h"
#include "ui/MruComboBox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace apptest;

// Builds a datagram: the type byte 5, the data's length in two bytes with the low one first, then
// the data. The 313 bytes of the NameTooLong case give 39 01 (hex), as 313 is 0x139. Data must
// stay below 65536 bytes for the length to fit.
std::string Reply(const std::string& data) {
    std::string r(1, '\x05');
    r += static_cast<char>(data.size() & 0xff);
    r += static_cast<char>(data.size() >> 8);
    return r + data;
}

// A browser on a loopback UDP port: it waits for one request and answers
// with the given datagrams; it gives up by itself after a few seconds.
class TFakeBrowser {
public:
    explicit TFakeBrowser(std::vector<std::string> replies) : replies_(std::move(replies)) {
        int port = 0;
        fd_ = apptest::BindLoopback(SOCK_DGRAM, port);
        port_ = static_cast<uint16_t>(port);
        // Started in the body, not in the initialiser list, because request_ is declared after
        // thread_ and must exist before Serve() can write it. The socket is bound by then, so
        // Port() is valid and an early request waits in the socket's queue.
        thread_ = std::thread([this] { Serve(); });
    }
    // Join comes before close, since Serve() still uses fd_. Without a request this can take the
    // five seconds of the poll.
    ~TFakeBrowser() {
        thread_.join();
        close(fd_);
    }
    uint16_t Port() const { return port_; }
    // No lock guards request_. Serve() writes it before it sends the first reply, so read it after
    // a reply has come in.
    std::string Request() const { return request_; }

private:
    void Serve() {
        pollfd p{fd_, POLLIN, 0};
        // Zero is the timeout and a negative value a failure; both end the thread without an
        // answer.
        if (poll(&p, 1, 5000) <= 0)
            return;
        char buffer[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got <= 0)
            return;
        request_.assign(buffer, static_cast<size_t>(got));
        // Each string goes out as a datagram of its own, to the address the request came from. An
        // empty list plays a network that stays silent.
        for (const std::string& r : replies_)
            sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }

    std::vector<std::string> replies_;
    int fd_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string request_;
};

// Points the probe at the fake browser for one test.
class TProbeScope {
public:
    // The old target is saved before the body replaces it, and the destructor puts it back for the
    // tests that follow.
    TProbeScope(uint16_t port, int waitMs) : saved_(SqlBrowserProbeTarget()) {
        SetSqlBrowserProbeTarget({"127.0.0.1", port, waitMs});
    }
    ~TProbeScope() { SetSqlBrowserProbeTarget(saved_); }

private:
    TSqlBrowserProbeTarget saved_;
};

// Fields are name and value pairs split by ";", and ";;" closes a server's record. MSSQLSERVER is
// the default instance, so it is listed as plain DB1, the other one as DB1\SQLEXPRESS.
const std::string kTwoInstances =
    "ServerName;DB1;InstanceName;MSSQLSERVER;IsClustered;No;Version;10.50.1600.1;tcp;1433;;"
    "ServerName;DB1;InstanceName;SQLEXPRESS;IsClustered;No;Version;10.50.1600.1;tcp;49172;;";

// Parses and Names are separate because a datagram can be well formed as a whole and still give no
// name, as with an empty server name.
struct ParseCase {
    const char* Name;
    std::string Datagram;
    bool Parses;
    std::vector<std::string> Names;
};

class ParseResponse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseResponse, ListsWellFormedInstancesOnly) {
    const ParseCase& c = GetParam();
    std::vector<TNetServerItem> items;
    bool ok = TNetServerList::ParseResponse(reinterpret_cast<const uint8_t*>(c.Datagram.data()), c.Datagram.size(),
                                            items);
    EXPECT_EQ(ok, c.Parses);
    std::vector<std::string> names;
    for (const TNetServerItem& i : items)
        names.push_back(i.Name);
    EXPECT_EQ(names, c.Names);
}

// A wrong header refuses the datagram, while a bad record is skipped and the next one kept, as OK
// is after the control character. The case cut to 20 bytes has 17 bytes of data behind a header
// that still announces the full length; the two-byte case is shorter than the header itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseResponse,
    ::testing::Values(
        ParseCase{"TwoInstances", Reply(kTwoInstances), true, {"DB1", "DB1\\SQLEXPRESS"}},
        ParseCase{"WrongType", "\x04" + Reply(kTwoInstances).substr(1), false, {}},
        ParseCase{"LengthLongerThanTheData", Reply(kTwoInstances).substr(0, 20), false, {}},
        ParseCase{"TooShort", std::string("\x05\x01", 2), false, {}},
        ParseCase{"ControlCharacterInName", Reply("ServerName;DB\x01X;InstanceName;A;;ServerName;OK;;"), true,
                  {"OK"}},
        ParseCase{"EmptyServerName", Reply("ServerName;;InstanceName;A;;"), true, {}},
        ParseCase{"NameTooLong", Reply("ServerName;" + std::string(300, 'x') + ";;"), true, {}},
        ParseCase{"NoInstanceField", Reply("ServerName;SOLO;Version;9.0;;"), true, {"SOLO"}},
        ParseCase{"NoClosingSeparator", Reply("ServerName;LAST;InstanceName;I"), true, {"LAST\\I"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(NetServers, AFakeBrowserWithTwoInstancesAddsThemAfterTheHistory) {
    TPrivateConfig config;
    // The garbage in the middle must not stop the replies after it, and the last reply repeats DB1
    // in lower case to test for duplicates.
    TFakeBrowser browser({Reply(kTwoInstances), "garbage", Reply("ServerName;db1;InstanceName;MSSQLSERVER;;")});
    TProbeScope probe(browser.Port(), 500);
    TMsConnectFrame frame;
    TStringList* hosts = frame.GetHostList();
    hosts->Clear();
    hosts->Add("old1");
    hosts->Add("(local)");
    frame.HostListChanged();
    bool added = false;
    // Connected before the popup opens, so the signal cannot be missed.
    QObject::connect(&frame, &TMsConnectFrame::networkServersAdded, [&] { added = true; });
    frame.ServerEdit()->showPopup();
    ASSERT_TRUE(WaitFor([&] { return added; }));
    std::vector<std::string> names;
    for (int i = 0; i < frame.ServerEdit()->count(); ++i)
        names.push_back(frame.ServerEdit()->itemText(i).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"old1", "(local)", "DB1", "DB1\\SQLEXPRESS"}))
        << "db1 is DB1 without regard to case";
    EXPECT_EQ(browser.Request(), std::string("\x02", 1));
}

TEST(NetServers, ASilentNetworkLeavesHistoryAndLocalhost) {
    TPrivateConfig config;
    // Nothing is sent back, so the probe has to run out its 200 ms; the signal must come even when
    // no server was found.
    TFakeBrowser browser({});
    TProbeScope probe(browser.Port(), 200);
    TMsConnectFrame frame;
    bool added = false;
    QObject::connect(&frame, &TMsConnectFrame::networkServersAdded, [&] { added = true; });
    frame.AddNetworkServers();
    ASSERT_TRUE(WaitFor([&] { return added; }));
    ASSERT_EQ(frame.ServerEdit()->count(), 1);
    EXPECT_EQ(frame.ServerEdit()->itemText(0), "localhost");
}

TEST(NetServers, RepliesAreCountedAndBounded) {
    // LATE comes behind kMaxReplies + 20 equal replies, so it would be read only if the limit on
    // replies failed.
    std::vector<std::string> replies(TNetServerList::kMaxReplies + 20,
                                     Reply("ServerName;FLOOD;InstanceName;MSSQLSERVER;;"));
    replies.push_back(Reply("ServerName;LATE;;"));
    TFakeBrowser browser(replies);
    TProbeScope probe(browser.Port(), 1000);
    TNetServerList list;
    list.Refresh();
    // An upper bound rather than an exact count, as UDP may drop datagrams when a buffer is full,
    // even on loopback.
    EXPECT_LE(list.Count(), TNetServerList::kMaxReplies);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.GetItem(i).Name, "FLOOD");
    EXPECT_EQ(GetSQLServerList("").find("LATE"), std::string::npos);
}

}  // namespace
