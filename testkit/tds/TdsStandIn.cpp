/*
 * Plays a SQL Server on a loopback port: it speaks TDS and answers from recorded conversations, a
 * few statements handled here, or SQLite files. An acceptor thread starts a thread per connection,
 * whose session logs in first and then turns requests into reply tokens, which a channel cuts into
 * packets. Encoded results, the pending fault, the logs and the database list are shared between
 * sessions under one lock; prepared statements and the current database belong to a session. The
 * client's cancel is looked for before packets go out and while SQLite runs. The destructor ends
 * the acceptor first, then the sessions.
 */
#include "tds/TdsStandIn.h"

#include "platform/db/ScriptedConnection.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace tds {

namespace {

// The stream broke (a damaged request, or the client went away): the
// connection ends.
class EConnectionEnds : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr uint8_t kSqlBatch = 0x01, kRpc = 0x03, kReply = 0x04, kAttention = 0x06, kTransaction = 0x0E,
                  kLogin7 = 0x10, kPrelogin = 0x12;
// Bits of a DONE token's status. A DONE inside a reply carries kDoneMore, since more statements
// may follow; Finish takes the bit from the last one.
constexpr uint16_t kDoneMore = 0x0001, kDoneError = 0x0002, kDoneCount = 0x0010, kDoneAttn = 0x0020;
// The three DONE tokens are the highest byte values, which lets Finish recognise them with a
// single >= test.
constexpr uint8_t kTokenDone = 0xFD, kTokenDoneProc = 0xFE, kTokenDoneInProc = 0xFF;

// Bounded reading of a request.
class TReader {
public:
    // The reader keeps a view, not a copy: the request must outlive it and the views that Raw
    // returns.
    explicit TReader(std::string_view bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - at_; }
    size_t At() const { return at_; }
    void Seek(size_t at) {
        // The end itself is a valid place, for an empty field there; one byte beyond ends the
        // connection.
        if (at > bytes_.size())
            throw EConnectionEnds("a request points past its end");
        at_ = at;
    }
    std::string_view Raw(size_t n) {
        // Compared with what is left instead of adding n to at_, so a huge length from the client
        // cannot overflow the sum. The other reads go through this check.
        if (n > Left())
            throw EConnectionEnds("a request is shorter than its lengths say");
        std::string_view r = bytes_.substr(at_, n);
        at_ += n;
        return r;
    }
    uint8_t U8() { return static_cast<uint8_t>(Raw(1)[0]); }
    uint16_t U16() {
        std::string_view r = Raw(2);
        // The low byte comes first: 0x34 0x12 gives 0x1234. The casts matter where char is signed,
        // since a byte from 0x80 up would otherwise spread ones over the high bits.
        return static_cast<uint16_t>(static_cast<uint8_t>(r[0]) | static_cast<uint8_t>(r[1]) << 8);
    }
    uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
    uint64_t U64() { return U32() | static_cast<uint64_t>(U32()) << 32; }
    // The argument counts UTF-16 units, not bytes: 5 units take 10 bytes.
    std::string Utf16(size_t units) { return Utf16LEToUtf8(Raw(units * 2)); }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// A statement's text without the blanks around it and a closing ";".
std::string TrimStatement(std::string_view s) {
    std::string t = Trim(s);
    // Repeated because blanks can stand between semicolons: "SELECT 1 ; ;" becomes "SELECT 1 ;"
    // and then "SELECT 1".
    while (!t.empty() && t.back() == ';')
        t = Trim(std::string_view(t).substr(0, t.size() - 1));
    return t;
}

// A name as written in USE or CREATE DATABASE: [a]]b], "a", or plain.
std::string Unquote(std::string_view s) {
    std::string t = TrimStatement(s);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        std::string r;
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            r += t[i];
            // In [a]]b] the first inner bracket is kept and its double skipped, giving a]b. The
            // test on i + 2 keeps the closing bracket of the name from being taken for such a
            // double.
            if (t[i] == ']' && i + 2 < t.size() && t[i + 1] == ']')
                ++i;
        }
        return r;
    }
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        return t.substr(1, t.size() - 2);
    return t;
}

// SQL Server's N'...' literals are SQLite's '...', and a type's "(max)"
// (in a CAST) goes: SQLite has no such size.
std::string ForSqlite(const std::string& sql) {
    std::string r;
    r.reserve(sql.size());
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') {
            // A literal is copied whole, so that an N' or (max) inside it stays as data. A doubled
            // quote is stepped over as a pair, and the literal ends at a quote that stands alone.
            // Without a closing quote the rest of the text is copied, since append stops at the
            // end.
            size_t end = i + 1;
            while (end < sql.size() && !(sql[end] == '\'' && (end + 1 >= sql.size() || sql[end + 1] != '\'')))
                end += sql[end] == '\'' ? 2 : 1;
            r.append(sql, i, end + 1 - i);
            i = end;
        } else if ((c == 'N' || c == 'n') && i + 1 < sql.size() && sql[i + 1] == '\'' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_'))) {
            // Only the N goes; the next round copies the literal. The look at the character before
            // it keeps an identifier that ends in N whole.
            continue;
        } else if (c == '(' && LowerCase(sql.substr(i, 5)) == "(max)") {
            // Four here and one from the loop pass over the five characters, so NVARCHAR(max)
            // becomes NVARCHAR.
            i += 4;
        } else {
            r += c;
        }
    }
    return r;
}

// A driver's prefixes ("[Microsoft][SQL Server Native Client 10.0][SQL
// Server]") do not belong to a server's message.
std::string ServerMessage(std::string message) {
    // Prefixes are taken off one at a time until the text starts with something else. A bracket
    // that never closes is left in place.
    while (!message.empty() && message[0] == '[') {
        size_t close = message.find(']');
        if (close == std::string::npos)
            break;
        message.erase(0, close + 1);
    }
    return message;
}

}  // namespace

// ---- what the connections share ----

struct TEncoded {
    // A result set in its wire form. SendResult shares it as a pointer to const, so several
    // sessions can stream the same one without holding the lock.
    std::string Meta;                // COLMETADATA token
    std::string Rows;                // ROW tokens
    // Offsets that grow from row to row: rows of 10 and 12 bytes give 10 and 22. Stream uses them
    // to stop at a whole row.
    std::vector<uint64_t> RowEnds;   // end of each row in Rows
};

struct TStandIn::TShared {
    // Filled before the acceptor starts and only read afterwards, which is why sessions use it
    // without the lock.
    TStandInConfig Config;
    std::atomic<int>* Attentions = nullptr;
    // The stand-in is ending: a statement running on SQLite stops.
    std::atomic<bool> Stopping{false};
    // Guards the members below it. The constructor fills them without it because no other thread
    // exists yet.
    mutable std::mutex Lock;
    std::vector<TLoginRecord> Logins;
    std::vector<std::string> Statements;
    std::optional<TFault> Fault;
    std::map<std::string, std::shared_ptr<const TEncoded>> Cache;
    std::map<std::string, std::string> Databases;  // by lower-case name: {name, file}
    // The names as they were given, which clients get to see; the map beside it holds the
    // lower-case form. Both are filled together, and FindDatabase relies on it.
    std::vector<std::string> DatabaseNames;
    // Descriptors of the open connections. A session takes its own out in the same locked step
    // that closes it, so the destructor cannot shut down a number already used for something else.
    std::vector<int> Sockets;
    std::vector<std::thread> Threads;

    void Log(const std::string& sql) {
        std::lock_guard<std::mutex> g(Lock);
        Statements.push_back(sql);
    }
    // The fault when it applies to this text (it applies once).
    std::optional<TFault> TakeFault(const std::string& sql) {
        std::lock_guard<std::mutex> g(Lock);
        // Match is a plain, case-sensitive part of the statement's text. A fault that does not fit
        // stays for a later statement, from whichever session it comes.
        if (!Fault || sql.find(Fault->Match) == std::string::npos)
            return std::nullopt;
        std::optional<TFault> f = Fault;
        Fault.reset();
        return f;
    }
    bool FindDatabase(const std::string& name, std::string& canonical, std::string& file) {
        std::lock_guard<std::mutex> g(Lock);
        for (const std::string& n : DatabaseNames)
            if (LowerCase(n) == LowerCase(name)) {
                // The caller gets the name in its registered spelling, so USE SALES on a database
                // added as Sales reports Sales. The file may be empty for a database that has no
                // SQLite file.
                canonical = n;
                file = Databases[LowerCase(n)];
                return true;
            }
        return false;
    }
};

namespace {

// ---- one connection's packets ----

class TChannel {
public:
    TChannel(int fd, std::atomic<int>& attentions) : fd_(fd), attentions_(attentions) {}

    // The next whole message; false when the client has gone.
    bool ReadMessage(uint8_t& type, std::string& payload) {
        // Joins packets until one has the end bit 0x01 in its status. Since type is read from
        // every header, the last packet decides it.
        payload.clear();
        for (;;) {
            char header[8];
            if (!ReadExact(header, 8))
                return false;
            type = static_cast<uint8_t>(header[0]);
            uint8_t status = static_cast<uint8_t>(header[1]);
            // The length has its high byte first and counts the 8 header bytes: 0x01 0x00 is 256,
            // so 248 bytes of payload follow.
            size_t length = static_cast<uint8_t>(header[2]) << 8 | static_cast<uint8_t>(header[3]);
            // Without this test length - 8 would wrap around to an enormous size.
            if (length < 8)
                throw EConnectionEnds("a packet shorter than its header");
            size_t at = payload.size();
            payload.resize(at + length - 8);
            if (!ReadExact(payload.data() + at, length - 8))
                return false;
            if (status & 0x01)
                return true;
        }
    }

    void SetPacketSize(size_t size) { packetSize_ = size; }
    size_t PacketSize() const { return packetSize_; }

    TWriter& Out() { return out_; }
    // Sends every full packet of what was written so far.
    void Pump() {
        const size_t room = packetSize_ - 8;
        // The comparison is strict, so at least one byte of unsent data stays for End, whose
        // packet must carry the end bit. With 4088 bytes of room, 10000 unsent bytes give two
        // packets and leave 1824; exactly 8176 give one and leave 4088.
        while (out_.Size() - sent_ > room) {
            SendPacket(0, std::string_view(out_.Bytes()).substr(sent_, room));
            sent_ += room;
        }
        // Sent bytes are cut off only after a mebibyte has gathered, because each cut moves the
        // rest of the buffer. Offsets into Bytes() therefore do not hold across a call of Pump.
        if (sent_ > (1u << 20)) {
            out_.Bytes().erase(0, sent_);
            sent_ = 0;
        }
    }
    // Sends the rest and ends the message.
    void End() {
        Pump();
        // This packet goes out even when nothing is left, as the client waits for the end bit.
        // Clearing the buffer makes the next reply start from zero.
        SendPacket(0x01, std::string_view(out_.Bytes()).substr(sent_));
        out_.Bytes().clear();
        sent_ = 0;
    }
    // The next packet of what was written goes out cut short: its header
    // says more than follows.
    void SendTruncated() {
        Pump();
        std::string_view rest = std::string_view(out_.Bytes()).substr(sent_);
        // With 1000 bytes left the header announces 1008 and only 500 follow it. The buffer is not
        // advanced, so the connection must be closed afterwards, as Stream does.
        std::string packet = Header(0, rest.size());
        packet += rest.substr(0, rest.size() / 2);
        Send(packet);
    }

    bool Attention() const { return attention_; }
    void ClearAttention() { attention_ = false; }
    // Looks for an attention without waiting.
    void PollAttention() {
        // A timeout of 0 makes poll return at once, but when bytes are there ReadMessage waits for
        // the whole message. A message other than an attention is read and dropped, so a client
        // must not send its next request before the reply has ended.
        pollfd p{fd_, POLLIN, 0};
        while (!attention_ && poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
            uint8_t type;
            std::string payload;
            if (!ReadMessage(type, payload))
                throw EConnectionEnds("the client has gone");
            if (type == kAttention) {
                attention_ = true;
                // Counted here for attentions that come during a reply; Run counts those that come
                // as a request of their own.
                ++attentions_;
            }
        }
    }

private:
    bool ReadExact(char* p, size_t n) {
        while (n > 0) {
            ssize_t r = recv(fd_, p, n, 0);
            // Zero means the client closed its side. An interrupted call is tried again, and other
            // errors count as a closed connection.
            if (r == 0 || (r < 0 && errno != EINTR))
                return false;
            if (r > 0) {
                p += r;
                n -= static_cast<size_t>(r);
            }
        }
        return true;
    }

    std::string Header(uint8_t status, size_t payload) {
        // The length includes the header, with its high byte first as ReadMessage expects it from
        // the client. The packet number starts at 1 and wraps from 255 to 0.
        size_t length = payload + 8;
        std::string h(8, '\0');
        h[0] = static_cast<char>(kReply);
        h[1] = static_cast<char>(status);
        h[2] = static_cast<char>(length >> 8);
        h[3] = static_cast<char>(length & 0xFF);
        h[6] = static_cast<char>(++packetId_);
        return h;
    }

    void SendPacket(uint8_t status, std::string_view payload) {
        // Looking before each packet is what lets Stream notice a cancel in the middle of a long
        // result. It can throw when the client has gone.
        PollAttention();
        std::string packet = Header(status, payload.size());
        packet += payload;
        Send(packet);
    }

    void Send(std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
            // would end the whole test process. send may take only part of the bytes, so the loop
            // goes on with the rest.
            ssize_t r = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                throw EConnectionEnds("the client has gone");
            bytes.remove_prefix(static_cast<size_t>(r));
        }
    }

    // Not owned: the connection's thread closes it after the session has ended.
    int fd_;
    std::atomic<int>& attentions_;
    size_t packetSize_ = 4096;
    TWriter out_;
    // How many bytes at the front of out_ have gone out already; it never exceeds the buffer's
    // size.
    size_t sent_ = 0;
    uint8_t packetId_ = 0;
    bool attention_ = false;
};

// ---- requests' parameters ----

struct TParam {
    std::string Name;
    bool Output = false;
    TCell Value;
};

// For 0 to 99 only: 7 gives "07".
std::string TwoDigits(int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

// Day 0 is 0001-01-01. For it z is 306, era and yoe are 0, doy is 306, mp is 10 and d is 1; the
// month becomes 10 - 9 = 1 and the year goes up to 1.
std::string CivilText(int64_t days) {
    // Inverse of DaysFromCivil (H. Hinnant's algorithm).
    int64_t z = days - 719162 + 719468;
    // Division in C++ cuts toward zero, so a negative z is shifted first to get the era below it.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // Months are counted from March so that the leap day comes last in the year. January and
    // February thus belong to the year before, which the next line puts right.
    int64_t m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return buf;
}

// "hh:mm:ss" and the fraction without its trailing zeros, the form the
// fixtures keep times in.
std::string TimeText(int64_t units100ns) {
    // Units of 100 ns, so ten million make a second: 452965000000 is 45296.5 seconds and gives
    // "12:34:56.5".
    int64_t s = units100ns / 10000000;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s:%s:%s.%07lld", TwoDigits(static_cast<int>(s / 3600)).c_str(),
                  TwoDigits(static_cast<int>(s / 60 % 60)).c_str(), TwoDigits(static_cast<int>(s % 60)).c_str(),
                  static_cast<long long>(units100ns % 10000000));
    std::string t = buf;
    // The point stops this loop, so zeros of the seconds are not eaten: "12:34:50.0000000" shrinks
    // to "12:34:50." and then loses the point.
    while (t.back() == '0')
        t.pop_back();
    if (t.back() == '.')
        t.pop_back();
    return t;
}

int64_t LittleEndian(std::string_view b) {
    uint64_t v = 0;
    // Takes the bytes from the last to the first. Short values are not sign-extended: FF FF gives
    // 65535, and a caller that wants -1 casts to int16_t.
    for (size_t k = b.size(); k-- > 0;)
        v = v << 8 | static_cast<uint8_t>(b[k]);
    return static_cast<int64_t>(v);
}

std::string ReadPlp(TReader& r, bool& null) {
    uint64_t total = r.U64();
    // All bits set in the total means NULL, and no chunks follow it.
    null = total == ~0ULL;
    std::string v;
    if (null)
        return v;
    // The announced total is not used. The value ends at a chunk of length 0, which must be read
    // as well, or the next parameter would start in the wrong place.
    for (;;) {
        uint32_t n = r.U32();
        if (n == 0)
            return v;
        v += r.Raw(n);
    }
}

// One parameter value of an RPC call: its TYPE_INFO and value ([MS-TDS]
// 2.2.6.6), as a cell.
TCell ReadParamValue(TReader& r) {
    uint8_t token = r.U8();
    auto fixed = [&](size_t n) -> std::string_view { return r.Raw(n); };
    // Types of a fixed size come first: their value follows the type byte directly, without a
    // length.
    switch (token) {
    case 0x1F: return TCell::Null();
    case 0x30: return TCell::FromInt(static_cast<uint8_t>(fixed(1)[0]));
    case 0x32: return TCell::FromInt(fixed(1)[0] != 0);
    case 0x34: return TCell::FromInt(static_cast<int16_t>(LittleEndian(fixed(2))));
    case 0x38: return TCell::FromInt(static_cast<int32_t>(LittleEndian(fixed(4))));
    case 0x7F: return TCell::FromInt(LittleEndian(fixed(8)));
    default: break;
    }
    switch (token) {
    case 0x26: case 0x68: case 0x6D: case 0x6E: case 0x6F: case 0x24: {
        // These types carry their greatest size and then the actual length, where 0 means NULL.
        // The greatest size is read only to get past it.
        r.U8();
        uint8_t len = r.U8();
        if (len == 0)
            return TCell::Null();
        std::string_view b = r.Raw(len);
        if (token == 0x26) {
            int64_t v = LittleEndian(b);
            int shift = 64 - 8 * len;
            return TCell::FromInt(shift > 0 ? (v << shift) >> shift : v);
        }
        if (token == 0x68)
            return TCell::FromInt(b[0] != 0);
        if (token == 0x6D) {
            // The length tells a 4-byte from an 8-byte number. memcpy moves the bits into the
            // floating-point type without breaking the aliasing rules.
            if (len == 4) {
                uint32_t u = static_cast<uint32_t>(LittleEndian(b));
                float f;
                std::memcpy(&f, &u, 4);
                return TCell::FromReal(f);
            }
            uint64_t u = static_cast<uint64_t>(LittleEndian(b));
            double d;
            std::memcpy(&d, &u, 8);
            return TCell::FromReal(d);
        }
        if (token == 0x6E) {
            // Money is a whole number of ten-thousandths. In the 8-byte form the high half comes
            // first, each half with its low byte first, so the value cannot be read in one go.
            int64_t units = len == 4 ? static_cast<int32_t>(LittleEndian(b))
                                     : static_cast<int64_t>(static_cast<uint64_t>(LittleEndian(b.substr(0, 4))) << 32 |
                                                            static_cast<uint32_t>(LittleEndian(b.substr(4, 4))));
            char buf[40];
            // The sign is written apart because the whole part can be 0: -5 gives "-0.0005", where
            // -5 / 10000 alone would lose the minus. Text keeps the four decimals exact.
            std::snprintf(buf, sizeof buf, "%s%lld.%04lld", units < 0 ? "-" : "",
                          static_cast<long long>(std::llabs(units / 10000)), static_cast<long long>(std::llabs(units % 10000)));
            return TCell::FromText(buf);
        }
        if (token == 0x6F) {
            int64_t days, t100;
            // The short form counts days and minutes, the long one days and ticks of 1/300 second.
            // A minute is 600000000 units of 100 ns; 300 ticks times 100000 / 3 give 10000000, one
            // second.
            if (len == 4) {
                days = static_cast<uint16_t>(LittleEndian(b.substr(0, 2)));
                t100 = static_cast<uint16_t>(LittleEndian(b.substr(2, 2))) * 600000000LL;
            } else {
                days = static_cast<int32_t>(LittleEndian(b.substr(0, 4)));
                t100 = static_cast<uint32_t>(LittleEndian(b.substr(4, 4))) * 100000LL / 3;
            }
            // The days on the wire count from 1900-01-01, while CivilText counts from 0001-01-01,
            // so the distance between the two is added.
            return TCell::FromText(CivilText(days + DaysFromCivil(1900, 1, 1)) + " " + TimeText(t100));
        }
        std::string hex;
        // The first three groups of a GUID are stored with their low byte first, so their bytes
        // are printed in reverse; the last eight keep their order.
        const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        for (int k = 0; k < 16; ++k) {
            char buf[3];
            std::snprintf(buf, sizeof buf, "%02X", static_cast<uint8_t>(b[static_cast<size_t>(order[k])]));
            hex += buf;
            // Dashes after the 4th, 6th, 8th and 10th printed byte give the usual groups of 8, 4,
            // 4, 4 and 12 digits.
            if (k == 3 || k == 5 || k == 7 || k == 9)
                hex += '-';
        }
        return TCell::FromText(hex);
    }
    case 0x6A: case 0x6C: {
        r.U8();
        r.U8();
        int scale = r.U8();
        uint8_t len = r.U8();
        if (len == 0)
            return TCell::Null();
        // The sign byte is counted in len, so the magnitude takes one byte less.
        bool positive = r.U8() == 1;
        std::string_view b = r.Raw(len - 1u);
        // The magnitude can fill 16 bytes, more than a 64-bit integer holds.
        unsigned __int128 v = 0;
        for (size_t k = b.size(); k-- > 0;)
            v = v << 8 | static_cast<uint8_t>(b[k]);
        std::string digits;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
            v /= 10;
        } while (v > 0);
        // Zeros are put in front until a digit stands before the point. With value 5 and scale 2,
        // "5" grows to "005" and then becomes "0.05".
        while (static_cast<int>(digits.size()) <= scale)
            digits.insert(digits.begin(), '0');
        if (scale > 0)
            digits.insert(digits.size() - static_cast<size_t>(scale), ".");
        return TCell::FromText((positive ? "" : "-") + digits);
    }
    case 0x28: case 0x29: case 0x2A: case 0x2B: {
        // A plain date has no scale byte; the other three types do.
        int scale = token == 0x28 ? 0 : r.U8();
        uint8_t len = r.U8();
        if (len == 0)
            return TCell::Null();
        std::string_view b = r.Raw(len);
        // The width of the time depends on its scale: 3 bytes up to 2, 4 bytes up to 4, else 5.
        // The date, if there is one, starts right after it.
        int timeBytes = token == 0x28 ? 0 : scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
        int64_t t100 = 0;
        if (timeBytes) {
            // The time counts units of its own scale and is brought to 100 ns: 1500 at scale 3 is
            // multiplied by ten four times, giving 15000000, or 1.5 seconds.
            t100 = LittleEndian(b.substr(0, static_cast<size_t>(timeBytes)));
            for (int k = scale; k < 7; ++k)
                t100 *= 10;
        }
        if (token == 0x29)
            return TCell::FromText(TimeText(t100));
        int64_t days = LittleEndian(b.substr(static_cast<size_t>(timeBytes), 3));
        std::string text = CivilText(days);
        if (token == 0x28)
            return TCell::FromText(text);
        if (token == 0x2B) {
            int offset = static_cast<int16_t>(LittleEndian(b.substr(static_cast<size_t>(timeBytes) + 3, 2)));
            // The stored date and time are UTC and the offset is in minutes. Adding before
            // splitting carries over midnight: 23:30 with +120 gives 01:30 on the next day.
            int64_t local = days * 864000000000LL + t100 + offset * 600000000LL;
            int a = std::abs(offset);
            return TCell::FromText(CivilText(local / 864000000000LL) + " " + TimeText(local % 864000000000LL) + " " +
                                   (offset < 0 ? "-" : "+") + TwoDigits(a / 60) + ":" + TwoDigits(a % 60));
        }
        return TCell::FromText(text + " " + TimeText(t100));
    }
    case 0xA7: case 0xAF: case 0xE7: case 0xEF: case 0xA5: case 0xAD: {
        uint16_t max = r.U16();
        bool text = token != 0xA5 && token != 0xAD;
        // Text types carry five bytes of collation between the size and the value, binary types do
        // not. Reading them for the wrong kind would shift everything after it.
        std::string collation = text ? std::string(r.Raw(5)) : std::string();
        bool unicode = token == 0xE7 || token == 0xEF;
        std::string bytes;
        // A greatest size of 0xFFFF marks a (max) type, whose value comes in chunks. In the other
        // form 0xFFFF as the length means NULL.
        if (max == 0xFFFF) {
            bool null;
            bytes = ReadPlp(r, null);
            if (null)
                return TCell::Null();
        } else {
            uint16_t len = r.U16();
            if (len == 0xFFFF)
                return TCell::Null();
            bytes = r.Raw(len);
        }
        if (!text)
            return TCell::FromBlob(bytes);
        if (unicode)
            return TCell::FromText(Utf16LEToUtf8(bytes));
        // The low 20 bits of the collation choose the code page for text that is not Unicode:
        // 0x0419 reads as CP1251, the others as CP1252.
        uint32_t lcid = static_cast<uint32_t>(LittleEndian(std::string_view(collation).substr(0, 4))) & 0xFFFFF;
        return TCell::FromText(CodePageToUtf8(bytes, lcid == 0x0419 ? "CP1251" : "CP1252"));
    }
    case 0x23: case 0x63: case 0x22: {
        r.U32();
        // The type 0x22 is binary and has no collation; the other two carry five bytes that are
        // passed over here.
        if (token != 0x22)
            r.Raw(5);
        uint32_t len = r.U32();
        if (len == 0xFFFFFFFF)
            return TCell::Null();
        std::string bytes(r.Raw(len));
        if (token == 0x22)
            return TCell::FromBlob(bytes);
        return TCell::FromText(token == 0x63 ? Utf16LEToUtf8(bytes) : CodePageToUtf8(bytes, "CP1252"));
    }
    case 0xF1: {
        if (r.U8() != 0)
            throw EConnectionEnds("typed xml parameters are not taken");
        bool null;
        std::string bytes = ReadPlp(r, null);
        return null ? TCell::Null() : TCell::FromText(Utf16LEToUtf8(bytes));
    }
    default:
        // Without knowing the type's layout the start of the next parameter cannot be found, so
        // the connection has to end.
        throw EConnectionEnds("a parameter of TDS type " + std::to_string(token) + " is not taken");
    }
}

// ---- one connection ----

struct TColumn {
    std::string Name;
    TSqlType Type;
};

// A statement prepared by sp_prepare or sp_prepexec.
struct TPrepared {
    std::string Sql;
    // Kept because sp_execute sends values without names; Rpc takes the names from here.
    std::string Declaration;  // of its parameters
};

class TSession {
public:
    // Holds references only: the connection's thread keeps the shared state alive and closes fd
    // once the session is destroyed.
    TSession(TStandIn::TShared& shared, int fd) : shared_(shared), fd_(fd), channel_(fd, *shared.Attentions) {}
    ~TSession() {
        if (db_)
            sqlite3_close(db_);
    }

    // SQLite calls this while a statement runs: a statement stops on the
    // client's attention (a cancel), when the client has gone and when the
    // stand-in ends. The socket is looked at every few milliseconds.
    static int Progress(void* self) {
        auto& s = *static_cast<TSession*>(self);
        // A result other than 0 makes SQLite give up the statement, and its step returns an error.
        // RunSqlite and SendResult then ask Interrupted for the reason.
        if (s.shared_.Stopping)
            return 1;
        const auto now = std::chrono::steady_clock::now();
        // SQLite calls in far more often than the socket needs a look, so calls before the next
        // due time return without a system call.
        if (now < s.nextPoll_)
            return 0;
        s.nextPoll_ = now + std::chrono::milliseconds(5);
        try {
            s.channel_.PollAttention();
        } catch (const EConnectionEnds&) {
            // An exception must not pass through SQLite's C code. The flag carries the news, and
            // Interrupted throws once SQLite has returned.
            s.gone_ = true;
        }
        return s.gone_ || s.channel_.Attention() ? 1 : 0;
    }

    void Run() {
        try {
            if (!Login())
                return;
            uint8_t type;
            std::string payload;
            while (channel_.ReadMessage(type, payload)) {
                // An attention belongs to the reply during which it came. Both flags start clean
                // for each request, or an old cancel would end the new reply.
                channel_.ClearAttention();
                replyEnded_ = false;
                switch (type) {
                case kSqlBatch: Batch(payload); break;
                case kRpc: Rpc(payload); break;
                case kTransaction: TransactionRequest(payload); break;
                case kAttention:
                    // An attention that comes when no reply is under way still gets its
                    // acknowledgement, because the client waits for one.
                    ++*shared_.Attentions;
                    Done(kTokenDone, kDoneAttn, 0);
                    channel_.End();
                    break;
                default: return;
                }
                if (closed_)
                    return;
            }
        } catch (const EConnectionEnds&) {
            // The client went away or sent what cannot be read: the
            // connection ends, as a server's would.
        } catch (const std::exception& e) {
            // A fault of the stand-in itself (SQLite, memory): the client
            // hears of it, and the connection ends.
            try {
                // Sending can fail as well when the client has gone, hence the inner try: an
                // exception that left the thread would end the process.
                Error(50000, 1, 20, std::string("The stand-in failed: ") + e.what());
                Done(kTokenDone, kDoneError, 0);
                channel_.End();
            } catch (const std::exception&) {
            }
        }
    }

private:
    // ---- tokens ----

    void Done(uint8_t token, uint16_t status, uint64_t rows) {
        TWriter& o = channel_.Out();
        // The token takes 13 bytes: 1 for itself, 2 of status, 2 of command and 8 of row count.
        // Finish counts back by these sizes, so they must change together.
        o.U8(token);
        o.U16(status);
        o.U16(0xC1);  // SELECT
        o.U64(rows);
    }

    void Message(uint8_t token, int number, int state, int cls, const std::string& text) {
        // The body is built apart because its length stands in front of it. That length has 16
        // bits, which bounds the text.
        TWriter body;
        body.U32(static_cast<uint32_t>(number));
        body.U8(static_cast<uint8_t>(state));
        body.U8(static_cast<uint8_t>(cls));
        body.UsVarChar(text);
        body.BVarChar(shared_.Config.ServerName);
        body.BVarChar("");
        body.U32(1);
        TWriter& o = channel_.Out();
        o.U8(token);
        o.U16(static_cast<uint16_t>(body.Size()));
        o.Raw(body.Bytes());
    }
    void Error(int number, int state, int cls, const std::string& text) { Message(0xAA, number, state, cls, text); }
    void Info(int number, const std::string& text) { Message(0xAB, number, 1, 0, text); }

    void EnvChange(uint8_t type, const std::string& now, const std::string& before) {
        TWriter body;
        body.U8(type);
        body.BVarChar(now);
        body.BVarChar(before);
        TWriter& o = channel_.Out();
        o.U8(0xE3);
        o.U16(static_cast<uint16_t>(body.Size()));
        o.Raw(body.Bytes());
    }

    void EnvChangeBytes(uint8_t type, const std::string& now, const std::string& before) {
        TWriter& o = channel_.Out();
        o.U8(0xE3);
        // The 3 stands for the type byte and the two length bytes. Each value's length is one
        // byte, so a value can hold 255 bytes at most.
        o.U16(static_cast<uint16_t>(3 + now.size() + before.size()));
        o.U8(type);
        o.U8(static_cast<uint8_t>(now.size()));
        o.Raw(now);
        o.U8(static_cast<uint8_t>(before.size()));
        o.Raw(before);
    }

    // ---- login ----

    bool Login() {
        uint8_t type;
        std::string payload;
        if (!channel_.ReadMessage(type, payload))
            return false;
        // A client may open with a prelogin or go straight to the login; another message first
        // ends the connection without a reply.
        if (type == kPrelogin) {
            Prelogin();
            if (!channel_.ReadMessage(type, payload))
                return false;
        }
        if (type != kLogin7)
            return false;
        TReader r(payload);
        TLoginRecord rec;
        r.U32();  // length
        rec.TdsVersion = r.U32();
        rec.PacketSize = r.U32();
        // From byte 36 on stands a table of pairs, an offset and a length in characters. Entry i
        // is at 36 + 4 * i, so field(8) reads its pair at byte 68.
        r.Seek(36);
        auto field = [&](int index, bool password = false) {
            size_t back = r.At();
            r.Seek(36 + 4 * static_cast<size_t>(index));
            uint16_t offset = r.U16(), units = r.U16();
            // Offsets count from the start of the message and may point anywhere in it; Seek and
            // Raw end the connection when they lead outside. The position is put back afterwards.
            r.Seek(offset);
            std::string bytes(r.Raw(units * 2u));
            r.Seek(back);
            if (password)
                for (char& c : bytes) {
                    // Undoes the coding of the login message, where the halves of each byte are
                    // swapped and the result is XORed with 0xA5. 0xB1 gives 0x14 and then 0x41,
                    // the letter A. This must come before the UTF-16 conversion.
                    uint8_t b = static_cast<uint8_t>(c) ^ 0xA5;
                    c = static_cast<char>((b >> 4) | (b << 4));
                }
            return Utf16LEToUtf8(bytes);
        };
        rec.HostName = field(0);
        rec.UserName = field(1);
        rec.Password = field(2, true);
        rec.AppName = field(3);
        rec.ServerName = field(4);
        rec.Language = field(7);
        rec.Database = field(8);
        {
            // Recorded before the check, so tests also see logins that are refused.
            std::lock_guard<std::mutex> g(shared_.Lock);
            shared_.Logins.push_back(rec);
        }
        const TStandInConfig& cfg = shared_.Config;
        // The login name is compared without case, the password exactly.
        if (LowerCase(rec.UserName) != LowerCase(cfg.Login) || rec.Password != cfg.Password) {
            Error(18456, 1, 14, "Login failed for user '" + rec.UserName + "'.");
            Done(kTokenDone, kDoneError, 0);
            channel_.End();
            return false;
        }
        std::string name = rec.Database.empty() ? cfg.DefaultDatabase : rec.Database;
        std::string file;
        // Fills database_ with the registered spelling, which the reply below then shows to the
        // client.
        if (!shared_.FindDatabase(name, database_, file)) {
            Error(4060, 1, 11, "Cannot open database \"" + name + "\" requested by the login. The login failed.");
            Error(18456, 1, 14, "Login failed for user '" + rec.UserName + "'.");
            Done(kTokenDone, kDoneError, 0);
            channel_.End();
            return false;
        }
        OpenDatabase(file);
        // No wish means 4096; others are brought into range, so 100 becomes 512 and 65536 becomes
        // 32767.
        size_t packet = std::clamp<size_t>(rec.PacketSize ? rec.PacketSize : 4096, 512, 32767);
        EnvChange(1, database_, "master");
        Info(5701, "Changed database context to '" + database_ + "'.");
        std::string collation;
        {
            TWriter c;
            // Five bytes, the size ReadParamValue expects of a collation. Its low 20 bits are
            // 0x00409, which that function reads as CP1252.
            c.U32(0x00D00409);
            c.U8(52);
            collation = c.Bytes();
        }
        EnvChangeBytes(7, collation, "");
        EnvChange(2, "us_english", "");
        Info(5703, "Changed language setting to us_english.");
        TWriter ack;
        ack.U8(1);             // T-SQL
        ack.U32(0x04000074);   // TDS 7.4, as SQL Server writes it
        ack.BVarChar("Microsoft SQL Server");
        ack.U8(10);            // 10.50.1600
        ack.U8(50);
        ack.U8(0x06);
        ack.U8(0x40);
        TWriter& o = channel_.Out();
        o.U8(0xAD);
        o.U16(static_cast<uint16_t>(ack.Size()));
        o.Raw(ack.Bytes());
        EnvChange(4, std::to_string(packet), "4096");
        Done(kTokenDone, 0, 0);
        channel_.End();
        // Set only after End, because the reply that announces the new size must itself still go
        // out in packets of the old one.
        channel_.SetPacketSize(packet);
        return true;
    }

    void Prelogin() {
        // VERSION, ENCRYPTION (not supported), INSTOPT, THREADID, MARS.
        struct Option {
            uint8_t Token;
            std::string Data;
        };
        const Option options[] = {
            {0, std::string("\x0A\x32\x06\x40\x00\x00", 6)},
            {1, std::string("\x02", 1)},
            {2, std::string("\x00", 1)},
            {3, std::string("\x00\x00\x00\x00", 4)},
            {4, std::string("\x00", 1)},
        };
        TWriter& o = channel_.Out();
        // The data starts behind five entries of 5 bytes and the end mark, at byte 26. The first
        // option has 6 bytes, so the second one's data is at 32.
        size_t offset = std::size(options) * 5 + 1;
        std::string data;
        for (const Option& opt : options) {
            o.U8(opt.Token);
            size_t at = offset + data.size();
            // Offsets and lengths here have their high byte first, unlike the numbers that
            // TWriter's U16 is used for in the tokens.
            o.U8(static_cast<uint8_t>(at >> 8));
            o.U8(static_cast<uint8_t>(at));
            o.U8(0);
            o.U8(static_cast<uint8_t>(opt.Data.size()));
            data += opt.Data;
        }
        o.U8(0xFF);
        o.Raw(data);
        channel_.End();
    }

    // ---- databases ----

    // SQL_VARIANT_PROPERTY(value, 'BaseType') of a stored sql_variant; NULL
    // for NULL and for the other properties.
    static void VariantProperty(sqlite3_context* context, int, sqlite3_value** args) {
        const auto* property = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
        // An unknown property gives NULL instead of an error, and the property's name is compared
        // without case.
        if (sqlite3_value_type(args[0]) == SQLITE_NULL || !property || LowerCase(property) != "basetype") {
            sqlite3_result_null(context);
            return;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
        // SQLITE_TRANSIENT makes SQLite copy the text, which belongs to a temporary string.
        sqlite3_result_text(context, VariantBaseTypeName(text ? text : "").c_str(), -1, SQLITE_TRANSIENT);
    }

    void OpenDatabase(const std::string& file) {
        if (!db_) {
            // The main database lives in memory and is the session's own. The file is attached to
            // it as dbo, so that both dbo.orders and plain orders are found.
            if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
                throw EConnectionEnds("SQLite cannot open a database in memory");
            // Set once per connection, so it stays in force when USE attaches another file. SQLite
            // calls it about every 10000 steps of its virtual machine.
            sqlite3_progress_handler(db_, 10000, &TSession::Progress, this);
            sqlite3_create_function(db_, "SQL_VARIANT_PROPERTY", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    &TSession::VariantProperty, nullptr, nullptr);
        }
        if (attached_) {
            // The name dbo can be held by one file at a time, so the old file has to go before the
            // next is attached.
            sqlite3_exec(db_, "DETACH DATABASE dbo", nullptr, nullptr, nullptr);
            attached_ = false;
        }
        file_ = file;
        // A database without a file, such as a master that the configuration gives none, is valid:
        // dbo is then simply not there.
        if (file.empty())
            return;
        std::string sql = "ATTACH DATABASE 'file:";
        // A quote in the path is doubled because the path stands inside an SQL literal.
        for (char c : file)
            sql += c == '\'' ? std::string("''") : std::string(1, c);
        // mode=ro is understood because the connection was opened with SQLITE_OPEN_URI. It keeps
        // statements from changing the file, on which the shared cache depends.
        sql += "?mode=ro' AS dbo";
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EConnectionEnds("SQLite cannot open " + file);
        attached_ = true;
    }

    // ---- requests ----

    static size_t SkipAllHeaders(TReader& r) {
        uint32_t total = r.U32();
        // The length counts its own four bytes: a total of 22 leaves 18 to pass over.
        if (total < 4)
            throw EConnectionEnds("ALL_HEADERS shorter than its length");
        r.Raw(total - 4);
        return r.At();
    }

    void Batch(const std::string& payload) {
        TReader r(payload);
        SkipAllHeaders(r);
        std::string sql = Utf16LEToUtf8(r.Raw(r.Left()));
        // Logged before it runs, so that a statement that fails or ends the connection is on
        // record too.
        shared_.Log(sql);
        Execute(sql, {}, false);
        Finish();
    }

    // The end of a reply: the last DONE (every reply ends with one) loses
    // its "more" bit. An attention that came with the last packets gets its
    // acknowledgement after them.
    void Finish() {
        // Nothing may follow once the connection was shut down or an attention's acknowledgement
        // has ended the reply.
        if (closed_ || replyEnded_)
            return;
        std::string& bytes = channel_.Out().Bytes();
        // Counted from the end of the buffer, the DONE token starts at 13 and the low byte of its
        // status is at 12. The test guards against a reply that ends in something else.
        if (bytes.size() >= 13 && static_cast<uint8_t>(bytes[bytes.size() - 13]) >= kTokenDone)
            bytes[bytes.size() - 12] = static_cast<char>(bytes[bytes.size() - 12] & ~kDoneMore);
        channel_.End();
        if (channel_.Attention()) {
            Done(kTokenDone, kDoneAttn, 0);
            channel_.End();
        }
    }

    void TransactionRequest(const std::string& payload) {
        TReader r(payload);
        SkipAllHeaders(r);
        uint16_t request = r.U16();
        // One fixed descriptor serves for every transaction. No transaction is opened in SQLite;
        // the client is only told what it expects to hear.
        const std::string descriptor("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
        // 5 begin, 7 commit, 8 rollback; the others (save points, DTC) end
        // without a change.
        if (request == 5)
            EnvChangeBytes(8, descriptor, "");
        else if (request == 7)
            EnvChangeBytes(9, "", descriptor);
        else if (request == 8)
            EnvChangeBytes(10, "", descriptor);
        Done(kTokenDone, 0, 0);
        channel_.End();
    }

    void Rpc(const std::string& payload) {
        TReader r(payload);
        SkipAllHeaders(r);
        uint16_t nameLen = r.U16();
        int procId = 0;
        std::string procName;
        // 0xFFFF in place of a name length says that a procedure number follows instead of a name.
        if (nameLen == 0xFFFF)
            procId = r.U16();
        else
            procName = LowerCase(r.Utf16(nameLen));
        r.U16();  // option flags
        std::vector<TParam> params;
        // Parameters follow each other without a count, so each one must be read to its last byte
        // for the next to be found.
        while (r.Left() > 0) {
            TParam p;
            p.Name = r.Utf16(r.U8());
            p.Output = (r.U8() & 0x01) != 0;
            p.Value = ReadParamValue(r);
            params.push_back(std::move(p));
        }
        auto rest = [&](size_t from) {
            // The start is limited to the number of parameters, so a call with fewer than expected
            // gives an empty list.
            return std::vector<TParam>(params.begin() + static_cast<std::ptrdiff_t>(std::min(from, params.size())),
                                       params.end());
        };
        // Values come by position; their names are those of the declaration
        // ("@P1 INT,@P2 DECIMAL(10,2)").
        auto named = [&](size_t from, const std::string& declaration) {
            std::vector<TParam> values = rest(from);
            std::vector<std::string> names;
            int depth = 0;
            std::string current;
            // The added comma closes the last declaration. Commas inside parentheses do not
            // separate: for "@P1 INT,@P2 DECIMAL(10,2)" the one in (10,2) is met at depth 1, and
            // the names are @P1 and @P2.
            for (char ch : declaration + ",") {
                if (ch == '(')
                    ++depth;
                else if (ch == ')')
                    --depth;
                if (ch == ',' && depth == 0) {
                    std::string d = Trim(current);
                    names.push_back(d.substr(0, d.find_first_of(" \t")));
                    current.clear();
                } else {
                    current += ch;
                }
            }
            // A name the client sent itself is kept; the declaration only fills in missing ones.
            // RunSqlite binds by these names.
            for (size_t i = 0; i < values.size() && i < names.size(); ++i)
                if (values[i].Name.empty())
                    values[i].Name = names[i];
            return values;
        };
        // Calls by name are brought to the numbers that calls by number use, so the switch below
        // serves both.
        if (procName == "sp_executesql") procId = 10;
        else if (procName == "sp_prepare") procId = 11;
        else if (procName == "sp_execute") procId = 12;
        else if (procName == "sp_prepexec") procId = 13;
        else if (procName == "sp_unprepare") procId = 15;
        auto text = [&](size_t i) {
            // A missing parameter, or one that is not text, reads as an empty string, so the cases
            // below need no checks of their own.
            return i < params.size() && params[i].Value.Kind == TCell::TKind::Text ? params[i].Value.Text : std::string();
        };
        switch (procId) {
        case 10:  // sp_executesql @stmt, @params, values
            shared_.Log(text(0));
            Execute(text(0), named(2, text(1)), true);
            break;
        case 11: case 13: {  // sp_prepare / sp_prepexec @handle OUTPUT, @params, @stmt, values
            int handle = static_cast<int>(prepared_.size()) + 1;
            prepared_[handle] = TPrepared{text(2), text(1)};
            shared_.Log(text(2));
            // sp_prepexec runs the statement at once, and its handle follows the result. After an
            // ended reply the handle is not sent.
            if (procId == 13)
                Execute(text(2), named(3, text(1)), true);
            if (!closed_ && !replyEnded_)
                ReturnHandle(handle);
            break;
        }
        case 12: {  // sp_execute @handle, values
            int handle = params.empty() ? 0 : static_cast<int>(params[0].Value.Int);
            auto it = prepared_.find(handle);
            if (it == prepared_.end()) {
                Error(8179, 4, 16, "Could not find prepared statement with handle " + std::to_string(handle) + ".");
                Done(kTokenDoneProc, kDoneError, 0);
                break;
            }
            // The log gets the text that was prepared, not the handle, so tests see the same
            // statement for each execution.
            shared_.Log(it->second.Sql);
            Execute(it->second.Sql, named(1, it->second.Declaration), true);
            break;
        }
        case 15:  // sp_unprepare @handle
            if (!params.empty())
                prepared_.erase(static_cast<int>(params[0].Value.Int));
            break;
        default:
            Error(2812, 62, 16, "Could not find stored procedure '" + procName + "'.");
            Done(kTokenDoneProc, kDoneError, 0);
            // An unknown procedure has its own end here and returns, since the return status below
            // belongs to procedures that exist.
            Finish();
            return;
        }
        if (closed_ || replyEnded_)
            return;
        TWriter& o = channel_.Out();
        // The return status comes after the results, and the DONEPROC behind it closes the call.
        o.U8(0x79);  // RETURNSTATUS
        o.U32(0);
        Done(kTokenDoneProc, 0, 0);
        Finish();
    }

    void ReturnHandle(int handle) {
        TWriter& o = channel_.Out();
        o.U8(0xAC);  // RETURNVALUE
        o.U16(0);
        o.BVarChar("@handle");
        o.U8(1);
        o.U32(0);
        o.U16(0x0001);
        // A nullable integer in the layout ReadParamValue reads: type 0x26, greatest size 4,
        // length 4, then the value.
        o.U8(0x26);
        o.U8(4);
        o.U8(4);
        o.U32(static_cast<uint32_t>(handle));
    }

    // ---- statements ----

    // Runs a batch or an RPC's statement: the recorded answer when there is
    // one, a statement of the stand-in's own, else SQLite.
    void Execute(const std::string& sql, const std::vector<TParam>& params, bool inProc) {
        // Inside a procedure call statements end with DONEINPROC, because DONEPROC marks the end
        // of the call itself.
        const uint8_t done = inProc ? kTokenDoneInProc : kTokenDone;
        // Asked first and with the text as it was sent, so a recording wins over the handling
        // below, also for SET and USE.
        if (Recorded(sql, done))
            return;
        // "SET FMTONLY ON <statement> SET FMTONLY OFF" (freebcp asks so for
        // a result's columns): the columns without the rows.
        std::string text = TrimStatement(sql);
        const std::string on = "set fmtonly on", off = "set fmtonly off";
        // Stream reads this flag. The statement still runs and is encoded in full; only the rows
        // are held back.
        columnsOnly_ = LowerCase(text).rfind(on, 0) == 0;
        if (columnsOnly_) {
            // "SET FMTONLY ON select * from t SET FMTONLY OFF" is cut down to "select * from t".
            // The closing part may be missing.
            text = Trim(text.substr(on.size()));
            if (text.size() >= off.size() && LowerCase(text.substr(text.size() - off.size())) == off)
                text = Trim(text.substr(0, text.size() - off.size()));
        }
        if (!Own(text, done))
            RunSqlite(text, params, done);
        columnsOnly_ = false;
    }

    bool Recorded(const std::string& sql, uint8_t done) {
        // Made at the session's first statement. Each connection has its own copy, so replaying in
        // one does not move another along.
        if (!scripted_) {
            scripted_ = std::make_unique<TScriptedConnection>();
            for (const std::string& file : shared_.Config.Conversations)
                scripted_->LoadFile(file);
            scripted_->Open();
        }
        if (!scripted_->Knows(sql))
            return false;
        try {
            const TScriptedConnection::Answer& a = scripted_->Respond(sql);
            if (a.Columns.empty()) {
                // A negative count means that none was recorded: the DONE then goes without the
                // count bit and the number is sent as 0.
                Done(done, a.Affected >= 0 ? kDoneCount | kDoneMore : kDoneMore,
                     static_cast<uint64_t>(std::max<int64_t>(a.Affected, 0)));
                return true;
            }
            std::vector<TColumn> columns;
            for (const TColumnInfo& c : a.Columns)
                columns.push_back(TColumn{c.Name, RecordedType(c)});
            WriteMeta(columns);
            for (const std::vector<TDbValue>& row : a.Rows) {
                std::vector<TCell> cells;
                for (const TDbValue& v : row)
                    cells.push_back(CellOf(v));
                WriteRow(columns, cells, channel_.Out());
            }
            Done(done, kDoneCount | kDoneMore, a.Rows.size());
        } catch (const EDatabaseError& e) {
            Error(e.NativeError() ? e.NativeError() : 50000, 1, 16, ServerMessage(e.Message()));
            Done(done, kDoneError | kDoneMore, 0);
        } catch (const ETdsValue& e) {
            Error(50000, 1, 16, std::string("The stand-in cannot send ") + e.what());
            Done(done, kDoneError | kDoneMore, 0);
        }
        return true;
    }

    static TSqlType RecordedType(const TColumnInfo& c) {
        TSqlType t;
        // A recorded SQL type name is used as it stands; the field type below is the fallback for
        // what ParseSqlType does not take.
        if (ParseSqlType(c.TypeName, t))
            return t;
        // A field-type name ("ftWideString(40)").
        switch (c.DataType) {
        case ftSmallint: t.Base = TSqlBase::SmallInt; break;
        case ftInteger: case ftAutoInc: t.Base = TSqlBase::Int; break;
        case ftWord: t.Base = TSqlBase::TinyInt; break;
        case ftLargeint: t.Base = TSqlBase::BigInt; break;
        case ftBoolean: t.Base = TSqlBase::Bit; break;
        case ftFloat: t.Base = TSqlBase::Float; break;
        case ftCurrency: t.Base = TSqlBase::Money; break;
        case ftBCD: case ftFMTBcd:
            t.Base = TSqlBase::Decimal;
            // The precision falls back to 18 when none was recorded, and the scale of these types
            // is kept in Size.
            t.Precision = c.Precision > 0 ? c.Precision : 18;
            t.Scale = c.Size;
            break;
        case ftDate: t.Base = TSqlBase::Date; break;
        case ftTime: t.Base = TSqlBase::Time; t.Scale = 7; break;
        case ftDateTime: case ftTimeStamp: t.Base = TSqlBase::DateTime; break;
        case ftBytes: t.Base = TSqlBase::Binary; t.Length = std::max(c.Size, 1); break;
        case ftVarBytes: t.Base = TSqlBase::VarBinary; t.Length = std::max(c.Size, 1); break;
        case ftBlob: case ftGraphic: t.Base = TSqlBase::VarBinary; t.Length = -1; break;
        case ftGuid: t.Base = TSqlBase::UniqueIdentifier; break;
        case ftFixedChar: t.Base = TSqlBase::Char; t.Length = std::max(c.Size, 1); break;
        case ftString: t.Base = TSqlBase::VarChar; t.Length = std::max(c.Size, 1); break;
        case ftMemo: t.Base = TSqlBase::VarChar; t.Length = -1; break;
        case ftWideMemo: t.Base = TSqlBase::NVarChar; t.Length = -1; break;
        // A length of -1 stands for (max). Sizes beyond 4000 characters go there too, as
        // nvarchar(n) cannot be longer, and so do unknown sizes.
        default: t.Base = TSqlBase::NVarChar; t.Length = c.Size > 0 && c.Size <= 4000 ? c.Size : -1; break;
        }
        return t;
    }

    static TCell CellOf(const TDbValue& v) {
        switch (v.Kind()) {
        case TDbValueKind::Null: return TCell::Null();
        case TDbValueKind::Boolean: return TCell::FromInt(v.RawBoolean() ? 1 : 0);
        case TDbValueKind::Integer: return TCell::FromInt(v.RawInteger());
        case TDbValueKind::Float: return TCell::FromReal(v.RawFloat());
        case TDbValueKind::Bytes: return TCell::FromBlob(v.RawText());
        // Kinds without a case of their own travel as text, and WriteValue turns that into the
        // column's type.
        default: return TCell::FromText(v.AsString());
        }
    }

    // USE, CREATE DATABASE, SET and transaction statements.
    bool Own(const std::string& sql, uint8_t done) {
        std::string t = TrimStatement(sql);
        std::string lower = LowerCase(t);
        auto starts = [&](const char* word) {
            size_t n = std::strlen(word);
            // The word must end there or be followed by a blank, so "settle" is not taken for
            // "set".
            return lower.rfind(word, 0) == 0 && (lower.size() == n || std::isspace(static_cast<unsigned char>(lower[n])));
        };
        if (starts("use")) {
            std::string name = Unquote(t.substr(3)), canonical, file;
            if (!shared_.FindDatabase(name, canonical, file)) {
                Error(911, 1, 16, "Database '" + name + "' does not exist. Make sure that the name is entered correctly.");
                Done(done, kDoneError | kDoneMore, 0);
                return true;
            }
            // Kept because the notice to the client carries both the new and the former name.
            std::string before = database_;
            database_ = canonical;
            OpenDatabase(file);
            EnvChange(1, database_, before);
            Info(5701, "Changed database context to '" + database_ + "'.");
            Done(done, kDoneMore, 0);
            return true;
        }
        if (lower.rfind("create database", 0) == 0) {
            // 15 is the length of "create database"; the rest is the name, with or without its
            // brackets.
            std::string name = Unquote(t.substr(15)), canonical, file;
            if (shared_.FindDatabase(name, canonical, file)) {
                Error(1801, 3, 16, "Database '" + name + "' already exists. Choose a different database name.");
                Done(done, kDoneError | kDoneMore, 0);
                return true;
            }
            {
                std::lock_guard<std::mutex> g(shared_.Lock);
                shared_.DatabaseNames.push_back(name);
                // The new database is known to all sessions but has no file: USE accepts it and
                // attaches nothing.
                shared_.Databases[LowerCase(name)] = "";
            }
            Done(done, kDoneMore, 0);
            return true;
        }
        if (starts("set") || starts("begin") || starts("commit") || starts("rollback") ||
            lower.rfind("if @@trancount", 0) == 0) {
            // Acknowledged without an effect. The test looks at how the text begins, so a batch
            // that opens this way is answered as one and does not reach SQLite.
            Done(done, kDoneMore, 0);
            return true;
        }
        return false;
    }

    // ---- SQLite ----

    void SqliteError(uint8_t done) {
        std::string message = sqlite3_errmsg(db_);
        if (message.rfind("no such table: ", 0) == 0) {
            // Clients expect the server's error number and wording: "no such table: dbo.orders"
            // becomes 208, "Invalid object name 'orders'." 15 is the length of SQLite's prefix.
            std::string name = message.substr(15);
            if (name.rfind("dbo.", 0) == 0)
                name = name.substr(4);
            Error(208, 1, 16, "Invalid object name '" + name + "'.");
        } else if (message.find("syntax error") != std::string::npos) {
            Error(102, 1, 15, "Incorrect syntax: " + message);
        } else {
            Error(50000, 1, 16, message);
        }
        Done(done, kDoneError | kDoneMore, 0);
    }

    void RunSqlite(const std::string& sql, const std::vector<TParam>& params, uint8_t done) {
        const std::string text = ForSqlite(sql);
        // Matched against the text as the client sent it, before ForSqlite changed it. A statement
        // answered by Recorded or Own does not use up the fault.
        std::optional<TFault> fault = shared_.TakeFault(sql);
        const char* tail = text.c_str();
        while (*tail) {
            sqlite3_stmt* st = nullptr;
            // SQLite compiles one statement and moves tail behind it, which lets the loop walk
            // through a batch. tail points into text, so text must stay unchanged. An error ends
            // the batch, and results already written stay in the reply.
            if (sqlite3_prepare_v2(db_, tail, -1, &st, &tail) != SQLITE_OK) {
                SqliteError(done);
                return;
            }
            if (!st)
                continue;  // blanks or a comment
            // Finalizes the statement at the end of each round, also when sending throws because
            // the client has gone.
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
            // The file is part of the key because the same statement gives other rows after a USE.
            std::string key = file_ + "\n" + std::string(sqlite3_sql(st));
            for (const TParam& p : params) {
                int index = sqlite3_bind_parameter_index(st, p.Name.c_str());
                // A parameter that this statement does not name is neither bound nor put into the
                // key, since it cannot change the result.
                if (index == 0)
                    continue;
                // The kind is written too, so that NULL, the number 0 and an empty text give
                // different keys.
                key += "\n" + p.Name + "=" + std::to_string(static_cast<int>(p.Value.Kind)) + ":" +
                       std::to_string(p.Value.Int) + ":" + std::to_string(p.Value.Real) + ":" + p.Value.Text;
                switch (p.Value.Kind) {
                case TCell::TKind::Null: sqlite3_bind_null(st, index); break;
                case TCell::TKind::Int: sqlite3_bind_int64(st, index, p.Value.Int); break;
                case TCell::TKind::Real: sqlite3_bind_double(st, index, p.Value.Real); break;
                case TCell::TKind::Text:
                    sqlite3_bind_text(st, index, p.Value.Text.data(), static_cast<int>(p.Value.Text.size()),
                                      SQLITE_TRANSIENT);
                    break;
                case TCell::TKind::Blob:
                    sqlite3_bind_blob(st, index, p.Value.Text.data(), static_cast<int>(p.Value.Text.size()),
                                      SQLITE_TRANSIENT);
                    break;
                }
            }
            if (sqlite3_column_count(st) == 0) {
                int rc = sqlite3_step(st);
                if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
                    // Asked before the error is reported: a statement stopped by a cancel ends
                    // with the acknowledgement, not with an error message.
                    if (Interrupted())
                        return;
                    SqliteError(done);
                    return;
                }
                Done(done, kDoneCount | kDoneMore, static_cast<uint64_t>(sqlite3_changes(db_)));
                continue;
            }
            if (!SendResult(st, key, fault, done))
                return;
            // A fault damages the first result set of its batch; later ones go out whole.
            fault.reset();
        }
    }

    // Sends one result; false when the reply has ended (an error, a fault,
    // an attention).
    bool SendResult(sqlite3_stmt* st, const std::string& key, const std::optional<TFault>& fault, uint8_t done) {
        std::shared_ptr<const TEncoded> encoded;
        // A result with a fault goes around the cache both ways: it must not be served from a
        // whole copy, nor be left there damaged for others.
        if (!fault) {
            // The lock is held for the lookup alone, not while rows are encoded or sent. Two
            // sessions may thus encode the same result; the later one replaces an equal entry.
            std::lock_guard<std::mutex> g(shared_.Lock);
            if (auto it = shared_.Cache.find(key); it != shared_.Cache.end())
                encoded = it->second;
        }
        if (!encoded) {
            auto fresh = std::make_shared<TEncoded>();
            std::string error;
            if (!Encode(st, *fresh, fault, error)) {
                if (Interrupted())
                    return false;
                // An empty text means that SQLite itself failed, and its own message is still
                // there to be read.
                if (error.empty()) {
                    SqliteError(done);
                } else {
                    Error(50000, 1, 16, error);
                    Done(done, kDoneError | kDoneMore, 0);
                }
                return false;
            }
            encoded = fresh;
            if (!fault) {
                std::lock_guard<std::mutex> g(shared_.Lock);
                shared_.Cache[key] = encoded;
            }
        }
        return Stream(*encoded, fault, done);
    }

    // Encodes the statement's columns and rows; false with an error text (or
    // none for SQLite's own error).
    bool Encode(sqlite3_stmt* st, TEncoded& out, const std::optional<TFault>& fault, std::string& error) {
        // The first row is fetched before the columns are described, because the type of an
        // expression is taken from its value.
        int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return false;
        const int n = sqlite3_column_count(st);
        std::vector<TColumn> columns(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            TColumn& c = columns[static_cast<size_t>(i)];
            c.Name = sqlite3_column_name(st, i);
            // SQL Server names an expression only by its alias; SQLite names
            // it by its text.
            if (!sqlite3_column_origin_name(st, i) && c.Name.find('(') != std::string::npos)
                c.Name.clear();
            const char* declared = sqlite3_column_decltype(st, i);
            // A declared type that ParseSqlType knows settles the column, whatever SQLite stored
            // in it. For an expression NULL as the first value, or no row at all, leads to
            // nvarchar(max).
            if (declared && ParseSqlType(declared, c.Type))
                continue;
            // An expression: its first value's kind decides.
            switch (rc == SQLITE_ROW ? sqlite3_column_type(st, i) : SQLITE_TEXT) {
            case SQLITE_INTEGER: c.Type.Base = TSqlBase::BigInt; break;
            case SQLITE_FLOAT: c.Type.Base = TSqlBase::Float; break;
            case SQLITE_BLOB: c.Type.Base = TSqlBase::VarBinary; c.Type.Length = -1; break;
            default: c.Type.Base = TSqlBase::NVarChar; c.Type.Length = -1; break;
            }
        }
        TWriter meta;
        MetaTo(columns, meta);
        out.Meta = std::move(meta.Bytes());
        TWriter rows;
        // The cells are used again for each row and only the member that fits the kind is set. The
        // others keep old values, so a cell must be read by its Kind.
        std::vector<TCell> cells(static_cast<size_t>(n));
        for (int64_t row = 0; rc == SQLITE_ROW; ++row) {
            for (int i = 0; i < n; ++i) {
                TCell& c = cells[static_cast<size_t>(i)];
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL: c.Kind = TCell::TKind::Null; break;
                case SQLITE_INTEGER: c.Kind = TCell::TKind::Int; c.Int = sqlite3_column_int64(st, i); break;
                case SQLITE_FLOAT: c.Kind = TCell::TKind::Real; c.Real = sqlite3_column_double(st, i); break;
                default: {
                    const bool blob = sqlite3_column_type(st, i) == SQLITE_BLOB;
                    // The pointer is fetched before sqlite3_column_bytes, since fetching may
                    // convert the value and change its size. It is null for an empty blob, hence
                    // the "" below.
                    const void* p = blob ? sqlite3_column_blob(st, i) : sqlite3_column_text(st, i);
                    c.Kind = blob ? TCell::TKind::Blob : TCell::TKind::Text;
                    c.Text.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(st, i)));
                    break;
                }
                }
            }
            try {
                // Rows counts the whole rows before the damage, so it is also the index of the
                // damaged one, counted from 0. A fault beyond the last row changes nothing here.
                if (fault && row == fault->Rows)
                    WriteDamagedRow(columns, cells, fault->Kind, rows);
                else
                    WriteRow(columns, cells, rows);
            } catch (const ETdsValue& e) {
                error = "The stand-in cannot send row " + std::to_string(row + 1) + ", " + e.what();
                return false;
            }
            // Taken after the row is complete, so each entry marks a place where the stream may
            // stop.
            out.RowEnds.push_back(rows.Size());
            rc = sqlite3_step(st);
        }
        // The loop also ends when a step fails or is stopped; only SQLITE_DONE means that the
        // result is complete and may be kept.
        if (rc != SQLITE_DONE)
            return false;
        out.Rows = std::move(rows.Bytes());
        return true;
    }

    // After a statement SQLite stopped (Progress): the session ends when the
    // client has gone or the stand-in ends; an attention is acknowledged and
    // ends the reply. False when the statement was not stopped.
    bool Interrupted() {
        // Throwing leaves Run directly, without another packet to a client that has gone.
        if (shared_.Stopping || gone_)
            throw EConnectionEnds("the statement was stopped");
        if (!channel_.Attention())
            return false;
        Done(kTokenDone, kDoneAttn, 0);
        channel_.End();
        // Tells Rpc and Finish that the reply is closed, so they add neither a return status nor
        // another DONE.
        replyEnded_ = true;
        return true;
    }

    void WriteMeta(const std::vector<TColumn>& columns) { MetaTo(columns, channel_.Out()); }

    static void MetaTo(const std::vector<TColumn>& columns, TWriter& o) {
        // The token, the number of columns, and for each one its user type, flags, type and name.
        // Row values carry no type, so WriteRow must be given the same columns.
        o.U8(0x81);
        o.U16(static_cast<uint16_t>(columns.size()));
        for (const TColumn& c : columns) {
            o.U32(UserType(c.Type));
            o.U16(0x0001);  // nullable
            WriteTypeInfo(o, c.Type);
            o.BVarChar(c.Name);
        }
    }

    static void WriteRow(const std::vector<TColumn>& columns, const std::vector<TCell>& cells, TWriter& o) {
        o.U8(0xD1);
        for (size_t i = 0; i < columns.size(); ++i)
            WriteValue(o, columns[i].Type, cells[i]);
    }

    // A row that breaks the stream as the fault says; a row without the
    // column the damage needs goes out whole.
    static void WriteDamagedRow(const std::vector<TColumn>& columns, const std::vector<TCell>& cells, TFaultKind kind,
                                TWriter& o) {
        // Gives the first column that fits, or -1. No index equals -1, so without such a column
        // the loop below writes the row as usual.
        auto find = [&](auto wanted) {
            for (size_t i = 0; i < columns.size(); ++i)
                if (wanted(columns[i].Type))
                    return static_cast<int>(i);
            return -1;
        };
        int target = -1;
        if (kind == TFaultKind::WrongLength || kind == TFaultKind::InvalidUtf16)
            target = find([](const TSqlType& t) { return t.Base == TSqlBase::NVarChar && t.Length > 0; });
        else if (kind == TFaultKind::DateOutOfRange)
            target = find([](const TSqlType& t) { return t.Base == TSqlBase::Date || t.Base == TSqlBase::DateTime2; });
        if (kind == TFaultKind::UnknownToken) {
            // A byte in place of the row token 0xD1; the values behind it are the right ones.
            o.U8(0x0C);
            for (size_t i = 0; i < columns.size(); ++i)
                WriteValue(o, columns[i].Type, cells[i]);
            return;
        }
        o.U8(0xD1);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (static_cast<int>(i) != target) {
                WriteValue(o, columns[i].Type, cells[i]);
                continue;
            }
            const TSqlType& t = columns[i].Type;
            if (kind == TFaultKind::WrongLength) {
                // Claims the column's whole size but sends two bytes.
                o.U16(static_cast<uint16_t>(t.Length * 2));
                o.Raw(std::string("A\0", 2));
            } else if (kind == TFaultKind::InvalidUtf16) {
                // Here the length is right but the text is not: 0xD800 opens a surrogate pair, and
                // an ordinary A follows it.
                o.U16(4);
                o.Raw(std::string("\x00\xD8" "A\x00", 4));
            } else {
                // The widths ReadParamValue uses, so the length byte is right and only the day
                // itself is out of range.
                const int timeBytes = t.Base == TSqlBase::Date ? 0 : t.Scale <= 2 ? 3 : t.Scale <= 4 ? 4 : 5;
                o.U8(static_cast<uint8_t>(timeBytes + 3));
                o.Raw(std::string(static_cast<size_t>(timeBytes), '\0'));
                o.Raw("\xFF\xFF\xFF");  // day 16777215, far past 9999-12-31
            }
        }
    }

    bool Stream(const TEncoded& e, const std::optional<TFault>& fault, uint8_t done) {
        TWriter& o = channel_.Out();
        o.Raw(e.Meta);
        // The row count is 0 as well, and a fault has no effect on such a reply.
        if (columnsOnly_) {
            Done(done, kDoneCount | kDoneMore, 0);
            return true;
        }
        const int64_t total = static_cast<int64_t>(e.RowEnds.size());
        // A fault that asks for more rows than there are stops at the end of the result.
        const int64_t stopAt = fault ? std::min(fault->Rows, total) : total;
        const size_t room = channel_.PacketSize() - 8;
        size_t at = 0;
        const size_t end = stopAt > 0 ? e.RowEnds[static_cast<size_t>(stopAt - 1)] : 0;
        while (at < end) {
            // Rows go into the channel a packet's worth at a time. Pump looks for a cancel on the
            // way, so a long result can be stopped after a few packets.
            size_t n = std::min(room, end - at);
            o.Raw(std::string_view(e.Rows).substr(at, n));
            at += n;
            channel_.Pump();
            if (channel_.Attention()) {
                // Whole rows go out before the acknowledgement.
                auto next = std::lower_bound(e.RowEnds.begin(), e.RowEnds.end(), at);
                if (next != e.RowEnds.end() && *next > at)
                    o.Raw(std::string_view(e.Rows).substr(at, *next - at));
                Done(done, kDoneAttn, 0);
                channel_.End();
                replyEnded_ = true;
                return false;
            }
        }
        if (fault) {
            switch (fault->Kind) {
            case TFaultKind::CloseMidResult:
                // Only full packets go out; what does not fill one is dropped with the connection,
                // so the client may see fewer rows than the fault names.
                channel_.Pump();
                Close();
                return false;
            case TFaultKind::ErrorMidRowset:
                Error(8115, 2, 16, "Arithmetic overflow error converting expression to data type int.");
                // The count is that of the rows sent before the error, and false makes RunSqlite
                // leave the rest of the batch.
                Done(done, kDoneError | kDoneCount | kDoneMore, static_cast<uint64_t>(stopAt));
                return false;
            case TFaultKind::TruncatedPacket:
                // The next row is added so that there is something behind the whole rows for the
                // cut to fall into.
                if (stopAt < total)
                    o.Raw(std::string_view(e.Rows).substr(end, e.RowEnds[static_cast<size_t>(stopAt)] - end));
                channel_.SendTruncated();
                Close();
                return false;
            default:
                // The damage of the other kinds is already in the encoded row, which lies behind
                // end, so the rest is sent as it is.
                o.Raw(std::string_view(e.Rows).substr(end));
                break;
            }
        }
        Done(done, kDoneCount | kDoneMore, static_cast<uint64_t>(total));
        channel_.Pump();
        return true;
    }

    void Close() {
        // Shut down but not closed: the connection's thread still owns the descriptor and closes
        // it under the lock. The client sees the end at once.
        shutdown(fd_, SHUT_RDWR);
        closed_ = true;
    }

    TStandIn::TShared& shared_;
    int fd_;
    TChannel channel_;
    std::string database_;
    std::string file_;
    sqlite3* db_ = nullptr;
    bool attached_ = false;
    bool closed_ = false;
    bool replyEnded_ = false;  // by an attention's acknowledgement
    bool gone_ = false;        // the client went away while a statement ran
    // Starts at the clock's zero point, so the first call of Progress looks at the socket.
    std::chrono::steady_clock::time_point nextPoll_{};
    bool columnsOnly_ = false;  // SET FMTONLY ON
    std::unique_ptr<TScriptedConnection> scripted_;
    // By handle and per connection: a handle from one connection means nothing in another.
    std::map<int, TPrepared> prepared_;
};

int ListenOnLoopback(uint16_t port, uint16_t& bound) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("the stand-in cannot open a socket");
    int on = 1;
    // Lets a fixed port be bound again soon after an earlier run, while old connections still
    // linger in the system.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    // Port 0 lets the system choose a free port, and getsockname then tells which one it was. A
    // failure of these calls closes the socket before the exception leaves.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        throw std::runtime_error("the stand-in cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    bound = ntohs(a.sin_port);
    return fd;
}

}  // namespace

// ---- TStandIn ----

TStandIn::TStandIn(TStandInConfig config) : config_(std::move(config)), shared_(std::make_shared<TShared>()) {
    shared_->Config = config_;
    shared_->Attentions = &attentions_;
    // master is there even if the configuration does not name it. If it does, only the file is
    // taken over, so the name is not listed twice.
    shared_->DatabaseNames.push_back("master");
    shared_->Databases["master"] = "";
    for (const auto& [name, file] : config_.Databases) {
        if (LowerCase(name) != "master")
            shared_->DatabaseNames.push_back(name);
        shared_->Databases[LowerCase(name)] = file;
    }
    // A conversation that cannot be read stops the stand-in here, not in a
    // connection.
    TScriptedConnection check;
    // Loaded here only to have errors thrown at the caller; each session loads the files again for
    // itself.
    for (const std::string& file : config_.Conversations)
        check.LoadFile(file);
    listener_ = ListenOnLoopback(config_.Port, port_);
    // Started last, when the shared state and the listener are complete, since a client can
    // connect from this moment on.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TStandIn::~TStandIn() {
    // Set before the shutdown, which wakes the acceptor from its wait. Once it is joined no new
    // session can appear, so the list of sockets below is final but for sessions that end.
    stopping_ = true;
    shared_->Stopping = true;
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(shared_->Lock);
        // A session waiting in recv wakes up with the connection closed; one busy in SQLite is
        // stopped by Stopping at its next Progress call.
        for (int fd : shared_->Sockets)
            shutdown(fd, SHUT_RDWR);
        // The threads are taken out so that they can be joined without the lock. A session needs
        // the lock to finish, and joining while holding it would block for good.
        threads.swap(shared_->Threads);
    }
    for (std::thread& t : threads)
        t.join();
}

void TStandIn::AcceptLoop() {
    while (!stopping_) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A signal, or a client that gave up before it was accepted, is no reason to stop.
            // Other errors end the loop, among them the one that the destructor's shutdown causes.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        int on = 1;
        // Replies are sent as small packets, which the system would otherwise hold back for a
        // while to join them.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++connections_;
        std::lock_guard<std::mutex> g(shared_->Lock);
        // Looked at again because the stop may have come while accept4 was returning a connection;
        // no session is started for it then.
        if (stopping_) {
            close(fd);
            return;
        }
        shared_->Sockets.push_back(fd);
        std::shared_ptr<TShared> shared = shared_;
        // The lock is still held here, so a session that ends at once waits to remove its socket
        // until both entries are complete. The lambda has its own shared_ptr and does not touch
        // the TStandIn.
        shared_->Threads.emplace_back([shared, fd] {
            // The session is a temporary and is destroyed at the end of this line, so its SQLite
            // connection is closed before the socket is.
            TSession(*shared, fd).Run();
            std::lock_guard<std::mutex> g(shared->Lock);
            shared->Sockets.erase(std::find(shared->Sockets.begin(), shared->Sockets.end(), fd));
            close(fd);
        });
    }
}

// SQL Server's drivers write the port after a comma, not a colon.
std::string TStandIn::Address() const { return "127.0.0.1," + std::to_string(port_); }

void TStandIn::SetFault(TFault fault) {
    // Replaces a fault that has not struck yet; there is one at a time for all connections.
    std::lock_guard<std::mutex> g(shared_->Lock);
    shared_->Fault = std::move(fault);
}

void TStandIn::ClearFault() {
    std::lock_guard<std::mutex> g(shared_->Lock);
    shared_->Fault.reset();
}

std::vector<TLoginRecord> TStandIn::Logins() const {
    std::lock_guard<std::mutex> g(shared_->Lock);
    // A copy made under the lock, so the caller can look through it while sessions go on adding to
    // the list.
    return shared_->Logins;
}

std::vector<std::string> TStandIn::Statements() const {
    std::lock_guard<std::mutex> g(shared_->Lock);
    return shared_->Statements;
}

// ---- TSilentPort ----

TSilentPort::TSilentPort() { listener_ = ListenOnLoopback(0, port_); }

// The port listens but accept is never called on it: the system completes a client's connection,
// and no byte of an answer follows. This serves to test timeouts.
TSilentPort::~TSilentPort() { close(listener_); }

std::string TSilentPort::Address() const { return "127.0.0.1," + std::to_string(port_); }

}  // namespace tds
