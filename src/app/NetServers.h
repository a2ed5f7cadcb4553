#pragma once
// SQL Server instances announced on the local network, found with the SQL
// Server Resolution Protocol: one CLNT_BCAST_EX datagram (0x02) to UDP port
// 1434 of the probe target (the broadcast address unless set otherwise),
// then the SVR_RESP replies gathered for about a second. Each instance is
// listed as HOST for the default instance (MSSQLSERVER) or HOST\INSTANCE.
//
// Replies are bounded: at most kMaxReplies datagrams, each as long as its
// header says and no longer; a reply that does not parse, and a name that
// is empty, too long or holds control characters, is skipped. Plain C++;
// blocking, so run it off the GUI thread.

#include <cstdint>
#include <string>
#include <vector>

// Where and how long the probe asks. Tests point it at a responder on
// 127.0.0.1; nothing else should change it.
struct TSqlBrowserProbeTarget {
    std::string Address = "255.255.255.255";
    uint16_t Port = 1434;
    int WaitMs = 1000;
};
TSqlBrowserProbeTarget SqlBrowserProbeTarget();
void SetSqlBrowserProbeTarget(const TSqlBrowserProbeTarget& target);

class TNetServerItem {
public:
    std::string Name;      // HOST or HOST\INSTANCE
    std::string Version;   // as the server announced it
};

class TNetServerList {
public:
    static constexpr int kMaxReplies = 256;
    static constexpr int kMaxItems = 10000;
    static constexpr size_t kMaxNameLength = 255;

    // Unused on this platform (the probe asks the network, not a domain).
    std::string ServerName;
    std::string Domain;

    // Clears the list and probes; a network failure leaves the list empty
    // or with what arrived before it.
    void Refresh();
    int Count() const { return static_cast<int>(items_.size()); }
    const TNetServerItem& GetItem(int index) const { return items_.at(index); }
    void Add(TNetServerItem item);
    void Clear() { items_.clear(); }

    // The instances of one SVR_RESP datagram, appended to Items (exposed for
    // tests). False when the datagram is not a well-formed reply.
    static bool ParseResponse(const uint8_t* data, size_t size, std::vector<TNetServerItem>& items);

private:
    std::vector<TNetServerItem> items_;
};

// The names, one per line ("\r\n" between them); never raises.
std::string GetSQLServerList(const std::string& domain);
