#include "platform/db/DbQuery.h"
#include "platform/db/ScriptedConnection.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string kExample = std::string(TW_FIXTURES_DIR) + "/conversations/example.conv";

const char* const kCatalogQuery =
    "SELECT name, object_id, create_date, is_ms_shipped, max_size, money_col, guid, bin, note\r\n"
    "FROM sys.example\r\n"
    "ORDER BY name";

class Scripted : public ::testing::Test {
protected:
    void SetUp() override {
        conn_.LoadFile(kExample);
        conn_.Open();
    }
    TScriptedConnection conn_;
};

TEST_F(Scripted, AnswersRecordedRowsWithTypedValues) {
    TDbQuery q(&conn_);
    q.SetSQL(kCatalogQuery);  // CR LF in the text matches the file's lines
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("NAME").DataType(), ftWideString);
    EXPECT_EQ(q.FieldByName("name").Size(), 128);
    EXPECT_EQ(q.FieldByName("money_col").DataType(), ftCurrency);
    EXPECT_EQ(q.FieldByName("note").DataType(), ftWideMemo);
    EXPECT_EQ(q.FieldByName("bin").DataType(), ftVarBytes);
    EXPECT_EQ(q.Fields(0).AsString(), "Order Details");
    EXPECT_EQ(q.Fields(1).AsInteger(), 1001);
    EXPECT_DOUBLE_EQ(q.Fields(2).AsDateTime(), EncodeDateTime(2005, 11, 23, 10, 20, 30, 123));
    EXPECT_FALSE(q.Fields(3).AsBoolean());
    EXPECT_EQ(q.Fields(4).AsLargeInt(), INT64_MAX);
    EXPECT_EQ(q.Fields(5).AsCurrency(), 123456);
    EXPECT_EQ(q.Fields(6).AsString(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(q.Fields(7).BlobData(), std::string("\x00\xff\x10", 3));
    EXPECT_EQ(q.Fields(8).AsString(), "line one\nline two\ttab \\ backslash");
    q.Next();
    EXPECT_TRUE(q.Fields(1).IsNull());
    EXPECT_TRUE(q.Fields(2).IsNull());
    EXPECT_TRUE(q.Fields(3).AsBoolean());
    EXPECT_FALSE(q.Fields(8).IsNull());
    EXPECT_EQ(q.Fields(8).AsString(), "");
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(Scripted, RecordsEveryStatementInOrder) {
    conn_.Execute("SET NOCOUNT ON");
    TDbQuery q(&conn_, qoForwardOnly);
    q.SetSQL("SELECT COUNT(*) AS n FROM sysobjects");
    q.Open();
    conn_.StartTransaction();
    conn_.Rollback();
    EXPECT_EQ(conn_.Statements(), (std::vector<std::string>{"SET NOCOUNT ON", "SELECT COUNT(*) AS n FROM sysobjects",
                                                            "BEGIN TRANSACTION", "ROLLBACK TRANSACTION"}));
}

TEST_F(Scripted, RepeatedTextIsAnsweredInOrderThenTheLastRepeats) {
    TDbQuery q(&conn_);
    q.SetSQL("SELECT COUNT(*) AS n FROM sysobjects");
    std::string seen;
    for (int i = 0; i < 3; ++i) {
        q.Open();
        seen += std::to_string(q.Fields(0).AsInteger()) + " ";
        q.Close();
    }
    EXPECT_EQ(seen, "10 11 11 ");
}

TEST_F(Scripted, UnknownTextIsRefusedWithTheFirstDifferingLine) {
    TDbQuery q(&conn_);
    q.SetSQL("SELECT name, object_id, create_date, is_ms_shipped, max_size, money_col, guid, bin, note\n"
             "FROM sys.examples\n"
             "ORDER BY name");
    try {
        q.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("differs at line 2"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("- recorded: FROM sys.example\n"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("+ sent:     FROM sys.examples"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(q.Active());
}

TEST_F(Scripted, RecordedErrorsAndAbsentColumnsRaise) {
    TDbQuery q(&conn_);
    q.SetSQL("SELECT * FROM nowhere");
    try {
        q.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SqlState(), "42S02");
        EXPECT_EQ(e.NativeError(), 208);
        EXPECT_EQ(e.Message(), "Invalid object name 'nowhere'.");
    }
    q.SetSQL("SELECT COUNT(*) AS n FROM sysobjects");
    q.Open();
    EXPECT_THROW(q.FieldByName("name"), EDatabaseError);
    q.SetSQL("SET NOCOUNT ON");
    EXPECT_THROW(q.Open(), EDatabaseError);  // no rows to open
    EXPECT_EQ(q.ExecSQL(), -1);
}

TEST_F(Scripted, FailsOnDemand) {
    conn_.FailStatement(2, "40001", "Transaction (Process ID 52) was deadlocked", 1205);
    conn_.LoseConnectionAt(3);
    conn_.Execute("SET NOCOUNT ON");
    try {
        conn_.Execute("SET NOCOUNT ON");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeError(), 1205);
        EXPECT_FALSE(e.IsConnectionLost());
    }
    try {
        conn_.Execute("SET NOCOUNT ON");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.IsConnectionLost());
        EXPECT_EQ(e.SqlState(), "08S01");
    }
    EXPECT_FALSE(conn_.Connected());
    EXPECT_THROW(conn_.Execute("SET NOCOUNT ON"), EDatabaseError);

    TScriptedConnection refusing;
    refusing.FailOpen("Login failed for user 'sa'.");
    EXPECT_THROW(refusing.Open(), EDatabaseError);
    EXPECT_FALSE(refusing.Connected());
}

TEST(ScriptedFile, MalformedConversationNamesFileAndLine) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"@@ query\nselect 1\n@@ columns\nn\tint\n@@ rows\nx\n", "t:6:"},
        {"@@ query\nselect 1\n@@ columns\nn\tint\n@@ rows\n1\t2\n", "t:6:"},
        {"@@ query\nselect 1\n@@ columns\nn\tnosuchtype\n", "t:4:"},
        {"@@ query\nselect 1\n@@ error 42S02\n", "t:3:"},
        {"@@ columns\nn\tint\n", "t:1:"},
        {"@@ query\nselect 1\n", "t:2:"},
        {"stray text\n", "t:1:"},
        {"@@ query\nselect 1\n@@ columns\nb\tvarbinary(4)\n@@ rows\n0xZZ\n", "t:6:"},
    };
    for (const Case& c : cases) {
        TScriptedConnection conn;
        try {
            conn.LoadText(c.text, "t");
            ADD_FAILURE() << c.text;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().rfind(c.where, 0), 0u) << e.Message();
        }
    }
}

}  // namespace
