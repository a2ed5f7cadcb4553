// Statements through FreeTDS against the stand-in: parameters of every kind
// (FreeTDS sends them as RPC calls), the types a server gives a statement's
// markers, several results and row counts in one batch, server errors with
// their numbers, database switches, transactions, and a result given up
// half-read (FreeTDS sends an attention, the stand-in answers it, and the
// connection goes on).

#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "support/WireServer.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

namespace {

using testsupport::OpenWireConnection;
using testsupport::WireServer;

TStatement Sql(const std::string& text) {
    TStatement st;
    st.Sql = st.DriverSql = text;
    return st;
}

// One row buffer serves every fetch: the slots point into it, so it must not be resized, and each
// value is turned into a string before the next Fetch overwrites it. A result without rows gives
// an empty list.
std::vector<std::vector<std::string>> Rows(TDbCursor& cursor) {
    std::vector<TDbValue> row(cursor.Columns().size());
    std::vector<TDbValue*> slots;
    for (TDbValue& v : row)
        slots.push_back(&v);
    std::vector<std::vector<std::string>> rows;
    while (cursor.Fetch(slots.data())) {
        rows.emplace_back();
        for (const TDbValue& v : row)
            rows.back().push_back(v.IsNull() ? "NULL" : v.AsString());
    }
    return rows;
}

TBcd Bcd(const char* text) {
    TBcd b;
    EXPECT_TRUE(TryStrToBcd(text, b)) << text;
    return b;
}

// Each value goes to the server as FreeTDS sends a parameter and comes back
// as the stand-in's SQLite holds it.
TEST(WireStatements, ParametersOfEveryKindArriveWhole) {
    auto c = OpenWireConnection(WireServer());
    struct Case {
        TDbValue Value;
        TFieldType Type;
        // Null where the expected text is the value's own RawText, as for the long and the binary
        // values.
        const char* Back;
    };
    // The cases sit at the edges: the lowest 32-bit and the highest 64-bit integer, a string
    // beyond the 4000 characters of a sized nvarchar, and bytes beyond the 8000 of a sized
    // varbinary. Currency counts ten-thousandths, so -123456 comes back as -12.3456.
    const Case cases[] = {
        {TDbValue::FromInteger(-2147483648LL), ftUnknown, "-2147483648"},
        {TDbValue::FromInteger(9223372036854775807LL), ftUnknown, "9223372036854775807"},
        {TDbValue::FromFloat(3.141592653589793), ftUnknown, "3.141592653589793"},
        {TDbValue::FromBoolean(true), ftUnknown, "1"},
        {TDbValue::FromBcd(Bcd("-99999999.99")), ftUnknown, "-99999999.99"},
        {TDbValue::FromBcd(Bcd("-99999999999999999999999999999999999999")), ftUnknown,
         "-99999999999999999999999999999999999999"},
        {TDbValue::FromCurrency(-123456), ftUnknown, "-12.3456"},
        {TDbValue::FromString("Zoë 日本語 😀"), ftUnknown, "Zoë 日本語 😀"},
        {TDbValue::FromString(std::string(5000, 'x') + "😀"), ftUnknown, nullptr},
        {TDbValue::FromDateTime(EncodeDate(9999, 12, 31)), ftDate, "9999-12-31"},
        {TDbValue::FromDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 30, 123)), ftDateTime, "2024-02-29 13:45:30.123"},
        {TDbValue::FromDateTime(EncodeTime(23, 59, 59, 0)), ftTime, "23:59:59"},
        {TDbValue::FromBytes(std::string("\x00\xff\x10", 3)), ftUnknown, nullptr},
        {TDbValue::FromBytes(std::string(9000, '\x7f')), ftUnknown, nullptr},
        {TDbValue(), ftInteger, "NULL"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Value.AsString().substr(0, 40));
        TParameter p("p");
        // Dates, times and moments are all made by FromDateTime; the data type given here tells
        // them apart.
        p.SetDataType(k.Type);
        p.SetValue(k.Value);
        TStatement st = Sql("select ?");
        // The statement keeps the parameter's address, so p has to outlive the run.
        st.Bindings = {&p};
        std::unique_ptr<TDbCursor> cursor = c->OpenCursor(st);
        TDbValue back;
        TDbValue* slot = &back;
        ASSERT_TRUE(cursor->Fetch(&slot));
        EXPECT_EQ(back.IsNull() ? std::string("NULL") : back.AsString(), k.Back ? k.Back : k.Value.RawText());
    }
    // And as a filter.
    TParameter p("p");
    // As a filter the value must also compare equal on the server: only the row with id 2 holds
    // this c_int.
    p.SetValue(TDbValue::FromInteger(-2147483648LL));
    TStatement st = Sql("select id from types where c_int = ?");
    st.Bindings = {&p};
    EXPECT_EQ(Rows(*c->OpenCursor(st)), (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST(WireStatements, FreeTdsCannotTellTheTypesOfAStatementsMarkers) {
    auto c = OpenWireConnection(WireServer());
    // FreeTDS describes no markers: the list is empty (callers then bind by
    // the values' own kinds), and the connection goes on.
    EXPECT_TRUE(c->DescribeParameters(Sql("select id from types where c_int = ? and c_nvarchar = ?")).empty());
    EXPECT_EQ(Rows(*c->OpenCursor(Sql("select count(*) from types"))), (std::vector<std::vector<std::string>>{{"4"}}));
}

TEST(WireStatements, RowCountsBeforeAResultAndSeveralResults) {
    auto c = OpenWireConnection(WireServer());
    // The expected result is 0 although the batch also inserts three rows, so Execute does not
    // return the sum of a batch's counts.
    EXPECT_EQ(c->Execute("create temp table t (a int); insert into t values (1), (2), (3)"), 0);
    // The counts of the inserts come before the rows.
    auto rows = Rows(*c->OpenCursor(Sql("insert into t values (4); select a from t order by a")));
    EXPECT_EQ(rows.size(), 4u);
    // The table now holds 1 to 4, and a > 2 matches 3 and 4.
    EXPECT_EQ(c->Execute("update t set a = a + 1 where a > 2"), 2);
    // The second result's failure reaches Execute.
    EXPECT_THROW(c->Execute("select 1; select * from nowhere"), EDatabaseError);
}

TEST(WireStatements, ServerErrorsCarryTheirNumberAndText) {
    auto c = OpenWireConnection(WireServer());
    try {
        // The error comes out of OpenCursor itself, with no Fetch needed. 208 is SQL Server's
        // number for an invalid object name.
        c->OpenCursor(Sql("select * from nowhere"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeError(), 208);
        EXPECT_NE(e.Message().find("Invalid object name 'nowhere'."), std::string::npos) << e.Message();
    }
    // A recorded catalog error, as the catalog reads it.
    try {
        c->OpenCursor(Sql("USE [NoSuchDb]"));
        FAIL();
    } catch (const EDatabaseError& e) {
        // 911 is SQL Server's number for a database that does not exist.
        EXPECT_EQ(e.NativeError(), 911) << e.Message();
    }
    EXPECT_TRUE(c->Connected());
}

TEST(WireStatements, UseSwitchesTheDatabase) {
    auto c = OpenWireConnection(WireServer());
    c->Execute("USE [master]");
    // The failure proves the switch: the table is found in Sales, not in master.
    EXPECT_THROW(c->OpenCursor(Sql("select count(*) from types")), EDatabaseError);
    c->Execute("USE Sales");
    EXPECT_EQ(Rows(*c->OpenCursor(Sql("select count(*) from types"))), (std::vector<std::vector<std::string>>{{"4"}}));
}

TEST(WireStatements, TransactionsBeginAndEnd) {
    auto c = OpenWireConnection(WireServer());
    c->StartTransaction();
    EXPECT_TRUE(c->InTransaction());
    c->Execute("create temp table t (a int)");
    c->Commit();
    // Starting again right after Commit shows that the first transaction has ended.
    c->StartTransaction();
    c->Rollback();
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Rows(*c->OpenCursor(Sql("select count(*) from types"))), (std::vector<std::vector<std::string>>{{"4"}}));
}

TEST(WireStatements, AResultGivenUpHalfReadIsCancelledAndTheConnectionGoesOn) {
    tds::TStandIn server(testsupport::WireConfig());
    auto c = OpenWireConnection(server);
    for (TOdbcFetchMode mode : {TOdbcFetchMode::Blocks, TOdbcFetchMode::Values}) {
        c->SetFetchMode(mode);
        // The counter runs on over both fetch modes, so each pass compares with its own starting
        // value.
        const int before = server.Attentions();
        {
            // The cursor lives only in this block: its destruction gives up the result, and the
            // attention must have been counted by the time the block is left.
            std::unique_ptr<TDbCursor> cursor = c->OpenCursor(Sql("select id, name, amount, day from long_rows"));
            std::vector<TDbValue> row(4);
            std::vector<TDbValue*> slots{&row[0], &row[1], &row[2], &row[3]};
            for (int i = 0; i < 1000; ++i)
                ASSERT_TRUE(cursor->Fetch(slots.data()));
            // Row 1000 of 200,000, so most of the result is still unread when the cursor goes.
            EXPECT_EQ(row[0].AsString(), "1000");
        }
        EXPECT_EQ(server.Attentions(), before + 1) << "FreeTDS cancels the rest with an attention";
        EXPECT_EQ(Rows(*c->OpenCursor(Sql("select count(*) from long_rows"))),
                  (std::vector<std::vector<std::string>>{{"200000"}}));
    }
}

// A statement prepared once and run with two values: FreeTDS sends the RPC
// calls of prepared statements, which the stand-in answers as SQL Server does.
TEST(WireStatements, APreparedStatementRunsAgainWithNewValues) {
    const tds::TStandIn& server = WireServer();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    // ODBC wants the version set before a connection handle is allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const std::string cs = BuildSqlServerConnectionString(testsupport::WireSettings(server), {"", "FreeTDS"});
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT)));
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)"select id, c_nvarchar from types where c_int = ?", SQL_NTS)));
    SQLINTEGER value = 0;
    // ODBC stores the address of value and reads it at each SQLExecute, so the loop only assigns a
    // new number and never binds again.
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &value, 0, nullptr);
    // Each pair is a c_int to look for and the id of the one row that holds it.
    for (auto [wanted, id] : {std::pair{123456, 1}, std::pair{2147483647, 3}}) {
        value = wanted;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st))) << wanted;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
        SQLINTEGER got = 0;
        SQLGetData(st, 1, SQL_C_SLONG, &got, 0, nullptr);
        EXPECT_EQ(got, id);
        EXPECT_EQ(SQLFetch(st), SQL_NO_DATA);
        // SQL_CLOSE drops the cursor but keeps the prepared statement and its binding; with the
        // cursor still open, the next SQLExecute would fail.
        SQLFreeStmt(st, SQL_CLOSE);
    }
    // Handles go from the inside out: the statement, then the connection once disconnected, then
    // the environment.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
