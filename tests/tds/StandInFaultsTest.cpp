// Faults on the wire under the data layer: a connection closed in the middle
// of a result, a server error in the middle of a rowset, and damaged streams.
// Each ends the read with EDatabaseError in every fetch path, before any row
// past the fault, and never with a changed value.

#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "support/WireServer.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
    tds::TFaultKind Kind;
    const char* Name;
    const char* Message;  // a part of the error's text; empty: the driver's own
};

const TCase kCases[] = {
    {tds::TFaultKind::CloseMidResult, "connection closed", ""},
    {tds::TFaultKind::ErrorMidRowset, "server error", "Arithmetic overflow error"},
    {tds::TFaultKind::WrongLength, "wrong length", ""},
    {tds::TFaultKind::TruncatedPacket, "truncated packet", ""},
    {tds::TFaultKind::UnknownToken, "unknown token", ""},
    // Values the program refuses, in its own words: the row and the column.
    {tds::TFaultKind::InvalidUtf16, "invalid UTF-16",
     "The value of column 'name' in row 4 cannot be read: the text holds an unpaired UTF-16 surrogate"},
    {tds::TFaultKind::DateOutOfRange, "date out of range",
     "The value of column 'day' in row 4 cannot be read: a date outside 0001-01-01 .. 9999-12-31"},
};

TEST(WireFaults, EachEndsTheReadWithAnErrorAndNoRowPastIt) {
    for (const TCase& k : kCases)
        for (TOdbcFetchMode mode : {TOdbcFetchMode::Blocks, TOdbcFetchMode::Rows, TOdbcFetchMode::Values}) {
            SCOPED_TRACE(std::string(k.Name) + ", fetch mode " + std::to_string(static_cast<int>(mode)));
            tds::TStandIn server(testsupport::WireConfig());
            auto c = testsupport::OpenWireConnection(server);
            c->SetFetchMode(mode);
            // The fault comes after three rows, in the fourth.
            server.SetFault({k.Kind, "from damage", 3});
            TStatement st;
            st.Sql = st.DriverSql = "select id, name, day from damage order by id";
            int rows = 0;
            try {
                std::unique_ptr<TDbCursor> cursor = c->OpenCursor(st);
                std::vector<TDbValue> row(3);
                std::vector<TDbValue*> slots{&row[0], &row[1], &row[2]};
                while (cursor->Fetch(slots.data())) {
                    ++rows;
                    EXPECT_EQ(row[1].AsString(), "row " + std::to_string(rows));
                }
                ADD_FAILURE() << rows << " rows and no error";
            } catch (const EDatabaseError& e) {
                EXPECT_NE(e.Message().find(k.Message), std::string::npos) << e.Message();
                // Not the server's: the message is the refusal alone.
                if (std::string_view(k.Message).starts_with("The value")) {
                    EXPECT_EQ(e.Message().rfind(k.Message, 0), 0u) << e.Message();
                }
            }
            EXPECT_LE(rows, 3);
        }
}

TEST(WireFaults, AServerErrorInTheRowsetKeepsItsNumber) {
    tds::TStandIn server(testsupport::WireConfig());
    auto c = testsupport::OpenWireConnection(server);
    server.SetFault({tds::TFaultKind::ErrorMidRowset, "from long_rows", 5000});
    TStatement st;
    st.Sql = st.DriverSql = "select id, name from long_rows";
    std::unique_ptr<TDbCursor> cursor = c->OpenCursor(st);
    std::vector<TDbValue> row(2);
    std::vector<TDbValue*> slots{&row[0], &row[1]};
    int rows = 0;
    try {
        while (cursor->Fetch(slots.data()))
            ++rows;
        FAIL() << "no error after " << rows << " rows";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeError(), 8115) << e.Message();
    }
    EXPECT_LE(rows, 5000);
    EXPECT_GT(rows, 4000) << "rows before the error arrive";
    // The connection itself is fine.
    cursor.reset();
    EXPECT_TRUE(c->Connected());
}

TEST(WireFaults, ALoginAgainstAPortThatNeverAnswersEndsAtItsTimeout) {
    tds::TSilentPort port;
    TOdbcConnection c;
    TSqlServerSettings s = testsupport::WireSettings(testsupport::WireServer());
    s.Server = port.Address();
    c.SetSqlServer(s);
    c.SetConnectionTimeout(2);
    try {
        c.Open();
        FAIL() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SqlState(), "HYT00") << e.Message();
        EXPECT_NE(e.Message().find("Timeout expired"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(c.Connected());
}

// The server restarts on its port: FreeTDS reports the closed socket as
// "Unknown error" (HY000), and the error still says the connection is lost;
// an error on a live connection does not.
TEST(WireFaults, ARestartedServerIsALostConnection) {
    tds::TStandInConfig config = testsupport::WireConfig();
    auto server = std::make_unique<tds::TStandIn>(config);
    config.Port = server->Port();
    auto c = testsupport::OpenWireConnection(*server);
    try {
        c->Execute("select * from no_such_table");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.IsConnectionLost()) << e.Message();
    }
    server.reset();
    server = std::make_unique<tds::TStandIn>(config);
    try {
        TDbQuery q(c.get());
        q.SetSQL("select 1");
        q.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.IsConnectionLost()) << e.SqlState() << " " << e.Message();
    }
    EXPECT_FALSE(c->Connected());
}

}  // namespace
