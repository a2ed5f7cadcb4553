#pragma once
// A SQL Server stand-in that speaks TDS 7.4 on 127.0.0.1, for tests and
// benches: the program's real path (unixODBC, FreeTDS, the network, SQL
// Server's encodings) runs against it where no SQL Server runs. The program
// never starts it.
//
//   tds::TStandInConfig config;
//   config.Conversations = {".../serverdefault2008r2.conv", ".../sql2008r2.conv"};
//   config.Databases["Sales"] = "/tmp/x/wire.db";
//   tds::TStandIn server(config);          // listening on a free port
//   connection.SetServer(server.Address()); // "127.0.0.1,<port>"
//
// What it answers (each connection on a thread of its own):
// - PRELOGIN without encryption; LOGIN7 with SQL Server authentication
//   checked against the configured login (a wrong one gets error 18456 as
//   SQL Server sends it); LOGINACK, ENVCHANGE (database, language, packet
//   size, collation), INFO and DONE.
// - SQL batches and the RPC calls of prepared and parameterised statements
//   (sp_executesql, sp_prepare, sp_execute, sp_prepexec, sp_unprepare);
//   transaction-manager requests; ATTENTION (the result ends with the
//   attention bit in its DONE, and a statement still running on SQLite
//   stops); USE and CREATE DATABASE; SET FMTONLY ON
//   around a statement (its columns without rows, as freebcp asks).
// - A statement recorded in one of the conversations (the format of
//   TScriptedConnection, matched as it matches) gets its recorded answer;
//   anything else runs on the current database's SQLite file, whose columns
//   declare SQL Server types ("decimal(38,10)", "nvarchar(max)",
//   "varchar(40) COLLATE Cyrillic_General_CI_AS"; an expression without a
//   declared type goes out as bigint, float, nvarchar(max) or
//   varbinary(max), and without a name unless it has an alias, as SQL
//   Server sends it); see TdsTypes.h for the values' forms. "@P1" markers of
//   RPC calls are SQLite's own named parameters; N'...' literals lose the N,
//   and "(max)" in a CAST goes.
// - Errors as ERROR tokens with number, state, class, server, procedure and
//   line; several result sets, row counts, and packets cut at the negotiated
//   size.
// Results of SQLite statements are encoded once and kept: the next run of
// the same text sends bytes only, so a long export measures the client.
//
// Faults on demand (SetFault): the connection closed in the middle of a
// result, a server error in the middle of a rowset, and damaged streams (a
// wrong length, a truncated packet, an unknown token, invalid UTF-16 in an
// nvarchar, a date out of range), each in the result of the next statement
// that holds a given text.

#include "tds/TdsTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tds {

struct TStandInConfig {
    std::string Login = "tarnwick";
    std::string Password = "Stand-in 1";
    // Conversation files (tests/fixtures/catalog/*.conv), loaded in order by
    // every connection.
    std::vector<std::string> Conversations;
    // Database name -> its SQLite file; an empty path: a database whose
    // answers all come from the conversations. "master" is always there.
    std::map<std::string, std::string> Databases;
    std::string DefaultDatabase = "master";
    // The server's name in messages and LOGINACK.
    std::string ServerName = "STANDIN";
    // 0: a free port.
    uint16_t Port = 0;
};

// What a client sent in its LOGIN7, the password de-obfuscated.
struct TLoginRecord {
    uint32_t TdsVersion = 0;
    uint32_t PacketSize = 0;
    std::string HostName, UserName, Password, AppName, ServerName, Language, Database;
};

enum class TFaultKind : uint8_t {
    CloseMidResult,   // the connection closes after Rows rows
    ErrorMidRowset,   // error 8115 (class 16) after Rows rows
    WrongLength,      // row Rows+1: a text value claims more bytes than follow
    TruncatedPacket,  // the packet holding row Rows+1 is cut short, then the connection closes
    UnknownToken,     // row Rows+1 starts with a token byte TDS does not have
    InvalidUtf16,     // row Rows+1: its first nvarchar value holds a lone surrogate
    DateOutOfRange,   // row Rows+1: its first date value lies past 9999-12-31
};

struct TFault {
    TFaultKind Kind = TFaultKind::CloseMidResult;
    // The fault applies to the next statement whose text holds this.
    std::string Match;
    int64_t Rows = 0;
};

class TStandIn {
public:
    explicit TStandIn(TStandInConfig config);
    ~TStandIn();  // stops listening, stops running statements and ends every connection
    TStandIn(const TStandIn&) = delete;
    TStandIn& operator=(const TStandIn&) = delete;

    uint16_t Port() const { return port_; }
    // "127.0.0.1,<port>", as a SQL Server name.
    std::string Address() const;
    const TStandInConfig& Config() const { return config_; }

    // One fault for the next statement that matches; replaces an earlier one.
    void SetFault(TFault fault);
    void ClearFault();

    // What happened so far, over all connections.
    std::vector<TLoginRecord> Logins() const;
    std::vector<std::string> Statements() const;  // batch texts and RPC statements, in order
    int Attentions() const { return attentions_.load(); }
    int Connections() const { return connections_.load(); }

    // For the connections (the server's own state).
    struct TShared;

private:
    void AcceptLoop();

    TStandInConfig config_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> attentions_{0};
    std::atomic<int> connections_{0};
    std::shared_ptr<TShared> shared_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 that takes connections and never answers them: a
// client's login runs into its timeout.
class TSilentPort {
public:
    TSilentPort();
    ~TSilentPort();
    uint16_t Port() const { return port_; }
    std::string Address() const;

private:
    int listener_ = -1;
    uint16_t port_ = 0;
};

}  // namespace tds
