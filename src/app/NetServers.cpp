/*
 * Finds SQL Server instances on the network by sending one UDP request and collecting replies
 * until a time limit or a reply limit is reached. GetSQLServerList drives it: it has a
 * TNetServerList refresh itself and joins the names with CRLF. Refresh feeds the datagrams that
 * fit its buffer to ParseResponse, which checks their form, as a reply can come from any host. The
 * target address, port and wait are shared by the process and guarded by a mutex, so they can be
 * changed while a probe runs on another thread.
 */
#include "app/NetServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string_view>

namespace {

std::mutex gTargetLock;
TSqlBrowserProbeTarget gTarget;

constexpr uint8_t kClntBcastEx = 0x02;
constexpr uint8_t kSvrResp = 0x05;

class TSocket {
public:
    TSocket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~TSocket() {
        if (fd_ >= 0)
            close(fd_);
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Control characters are refused because the names are later joined with CRLF, where one inside a
// name would look like two servers. The cast keeps bytes from 0x80 up, as in UTF-8 names, from
// turning negative and failing the test.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > TNetServerList::kMaxNameLength)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The parts are views into text, so its buffer must outlive them. Empty parts are kept, which
// keeps names and values in step.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

}  // namespace

TSqlBrowserProbeTarget SqlBrowserProbeTarget() {
    std::lock_guard<std::mutex> lock(gTargetLock);
    return gTarget;
}

void SetSqlBrowserProbeTarget(const TSqlBrowserProbeTarget& target) {
    std::lock_guard<std::mutex> lock(gTargetLock);
    gTarget = target;
}

void TNetServerList::Add(TNetServerItem item) {
    if (Count() < kMaxItems)
        items_.push_back(std::move(item));
}

// SVR_RESP: 0x05, the length of the data (16 bits, little-endian), then
// the data: per instance "ServerName;X;InstanceName;Y;IsClustered;No;
// Version;Z;tcp;1433;;", the records ending in ";;".
bool TNetServerList::ParseResponse(const uint8_t* data, size_t size, std::vector<TNetServerItem>& items) {
    if (size < 3 || data[0] != kSvrResp)
        return false;
    // Bytes 0x2C 0x01 mean 300, and the datagram must then be exactly 303 bytes long.
    size_t length = data[1] | (static_cast<size_t>(data[2]) << 8);
    if (length == 0 || length != size - 3)
        return false;
    std::string_view text(reinterpret_cast<const char*>(data + 3), length);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(";;", start);
        std::string_view record = text.substr(start, end == std::string_view::npos ? end : end - start);
        start = end == std::string_view::npos ? text.size() : end + 2;
        if (record.empty())
            continue;
        std::vector<std::string_view> fields = Split(record, ';');
        std::string_view server, instance, version;
        // Fields go in pairs of name and value; a last name without a value is ignored.
        for (size_t i = 0; i + 1 < fields.size(); i += 2) {
            if (fields[i] == "ServerName")
                server = fields[i + 1];
            else if (fields[i] == "InstanceName")
                instance = fields[i + 1];
            else if (fields[i] == "Version")
                version = fields[i + 1];
        }
        if (!ValidName(server) || (!instance.empty() && !ValidName(instance)))
            continue;
        TNetServerItem item;
        item.Name = std::string(server);
        // The default instance is reached by the server name alone: SRV with MSSQLSERVER stays
        // SRV, while SRV with DEV becomes SRV\DEV.
        if (!instance.empty() && instance != "MSSQLSERVER")
            item.Name += "\\" + std::string(instance);
        if (ValidName(version))
            item.Version = std::string(version);
        if (item.Name.size() <= kMaxNameLength)
            items.push_back(std::move(item));
    }
    return true;
}

void TNetServerList::Refresh() {
    Clear();
    const TSqlBrowserProbeTarget target = SqlBrowserProbeTarget();
    TSocket socket;
    if (socket.Fd() < 0)
        return;
    int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(socket.Fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(target.Port);
    if (inet_pton(AF_INET, target.Address.c_str(), &to.sin_addr) != 1)
        return;
    const uint8_t request = kClntBcastEx;
    if (sendto(socket.Fd(), &request, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 1)
        return;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(target.WaitMs, 0));
    std::vector<uint8_t> buffer(65536);
    std::vector<TNetServerItem> found;
    for (int replies = 0; replies < kMaxReplies;) {
        // Worked out anew on each pass, so neither replies nor an interrupted poll can stretch the
        // wait past the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{socket.Fd(), POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        // MSG_TRUNC makes recv return the datagram's real length, so one larger than the buffer
        // shows up and is skipped.
        ssize_t got = recv(socket.Fd(), buffer.data(), buffer.size(), MSG_TRUNC);
        if (got < 0)
            break;
        ++replies;
        if (static_cast<size_t>(got) > buffer.size())
            continue;  // longer than any reply can be
        ParseResponse(buffer.data(), static_cast<size_t>(got), found);
    }
    for (TNetServerItem& item : found)
        Add(std::move(item));
}

// Nothing is thrown to the caller: a failure gives an empty text or the names joined so far.
std::string GetSQLServerList(const std::string& domain) {
    std::string result;
    try {
        TNetServerList list;
        list.Domain = domain;
        list.Refresh();
        for (int i = 0; i < list.Count(); ++i) {
            if (i)
                result += "\r\n";
            result += list.GetItem(i).Name;
        }
    } catch (...) {
    }
    return result;
}
