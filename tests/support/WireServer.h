#pragma once
// The SQL Server stand-in (testkit/tds) as the tests use it: its database
// "Sales" built once per test program from tests/fixtures/tds/wire_db.py,
// the connection to Sales answered from the 2008 R2 recordings, and
// connections through FreeTDS with the stand-in's SQL Server login.

#include "platform/db/OdbcConnection.h"
#include "tds/TdsStandIn.h"

#include <memory>
#include <string>

namespace testsupport {

struct TWireFixture {
    std::string Database;      // wire.db
    std::string Conversation;  // wire.conv, the catalog of its tables and views
};
// Built on first use into a folder that lives as long as the program.
const TWireFixture& WireFixture();

// Conversations serverdefault2008r2, sql2008r2 and the fixture's own;
// database Sales on wire.db.
tds::TStandInConfig WireConfig();

// One stand-in per test program on WireConfig, started on first use; its
// address is announced in TW_TDS_SERVER, its login in TW_TDS_LOGIN and
// TW_TDS_PASSWORD, for the programs a test starts.
tds::TStandIn& WireServer();

// The settings of a connection through FreeTDS ("SQLOLEDB") to the
// stand-in with its login.
TSqlServerSettings WireSettings(const tds::TStandIn& server, const std::string& database = "Sales");
// A connection on those settings, open.
std::unique_ptr<TOdbcConnection> OpenWireConnection(const tds::TStandIn& server,
                                                    const std::string& database = "Sales");

}  // namespace testsupport
