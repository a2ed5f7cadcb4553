// The script runner: what reaches the connection (GO, comments, definition
// headers, counts), the events, the error classes, the two forms of running a
// catalog script; on a recorded conversation and on a real SQLite database.

#include "catalog/ScriptRunner.h"

#include "CatalogTestSupport.h"
#include "catalog/MSSQLObjects.h"
#include "platform/db/DbError.h"
#include "platform/db/OdbcConnection.h"
#include "platform/db/ScriptedConnection.h"
#include "platform/sys/Stream.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Answers every statement it is asked with a fixed count of rows.
std::string Recording(const std::vector<std::pair<std::string, int>>& statements) {
    // One block per pair, so {"A", 1} becomes "@@ exec\nA\n@@ affected 1\n". An empty list gives
    // an empty text.
    std::string text;
    for (const auto& [sql, rows] : statements)
        text += "@@ exec\n" + sql + "\n@@ affected " + std::to_string(rows) + "\n";
    return text;
}

// A runner wired to a recorded connection. Connection is declared before Runner, so it is
// destroyed after the runner that points to it. The provider callback captures this, so an object
// of this type must stay where it was built.
struct Scripted {
    TScriptedConnection Connection;
    TADOBatchSql Runner;
    std::string Provider = "SQLOLEDB.1";
    Scripted() {
        Connection.Open();
        // The callback reads Provider each time it is called, so a test can assign another
        // provider name after construction and the runner sees it.
        Runner.SetConnection(&Connection, [this] { return Provider; });
    }
};

// Gives the same answer to every question and keeps the last text asked, which lets a test check
// both the outcome and the wording.
class Answer : public TScriptConfirmation {
public:
    explicit Answer(bool yes) : yes_(yes) {}
    bool ConfirmCommit(const std::string& text) override {
        Asked = text;
        return yes_;
    }
    std::string Asked;

private:
    bool yes_;
};

// Hands out a text in blocks of at most the size asked.
class TextStream : public TStream {
public:
    explicit TextStream(std::string text) : text_(std::move(text)) {}
    int64_t Read(void* buffer, int64_t count) override {
        // The rest of the text caps the block: with 10 characters left and 4096 asked, 10 are
        // copied. Once everything has been read n is 0, which tells the reader that the stream has
        // ended.
        size_t n = std::min<size_t>(static_cast<size_t>(count), text_.size() - pos_);
        std::memcpy(buffer, text_.data() + pos_, n);
        pos_ += n;
        return static_cast<int64_t>(n);
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    // Moves nothing and reports the current position, so the text can be read through once, from
    // front to back.
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(pos_); }
    void SetSize(int64_t) override {}

private:
    std::string text_;
    size_t pos_ = 0;
};

}  // namespace

TEST(ScriptRunner, SendsEachBatchAsWrittenWithoutGoHeadersOrCommentOnlyStretches) {
    Scripted s;
    // The UPDATE is recorded once though GO 2 sends it twice; the same recorded answer serves both
    // sends.
    s.Connection.LoadText(Recording({{"CREATE TABLE [Go] ([Go] int)", 0},
                                     {"/* keep */ INSERT [Go] VALUES (1) -- one", 1},
                                     {"DECLARE @go int\r\nSET @go = 2\r\nINSERT [Go] VALUES (@go)", 1},
                                     {"UPDATE [Go] SET [Go] = [Go] + 1", 2}}));
    s.Runner.Sql =
        "CREATE TABLE [Go] ([Go] int)\r\nGO\r\n"
        "-- only a comment\r\nGO\r\n"
        "-- Definition for table Go :\r\n--\r\n\r\n/* keep */ INSERT [Go] VALUES (1) -- one\r\ngo\r\n"
        "DECLARE @go int\r\nSET @go = 2\r\nINSERT [Go] VALUES (@go)\r\n  GO  \r\n"
        "UPDATE [Go] SET [Go] = [Go] + 1\r\nGO 2\r\n"
        "/* trailing */\r\n";
    s.Runner.Execute();
    EXPECT_EQ(s.Connection.Statements(),
              (std::vector<std::string>{"CREATE TABLE [Go] ([Go] int)", "/* keep */ INSERT [Go] VALUES (1) -- one",
                                        "DECLARE @go int\r\nSET @go = 2\r\nINSERT [Go] VALUES (@go)",
                                        "UPDATE [Go] SET [Go] = [Go] + 1", "UPDATE [Go] SET [Go] = [Go] + 1"}));
    // 0 for the CREATE, 1 for each INSERT and 2 for each of the two UPDATE runs: 0 + 1 + 1 + 2 + 2
    // = 6. A repeated batch counts on every pass.
    EXPECT_EQ(s.Runner.RowsAffected(), 6);
}

TEST(ScriptRunner, AScriptOfCommentsRunsNothing) {
    Scripted s;
    s.Runner.Sql = "-- nothing\r\n/* here */\r\nGO\r\n";
    s.Runner.Execute();
    EXPECT_TRUE(s.Connection.Statements().empty());
    EXPECT_EQ(s.Runner.RowsAffected(), 0);
}

// Separators alone are no statement: nothing reaches the server for them,
// also between batches that do.
TEST(ScriptRunner, SeparatorsAloneSendNothing) {
    // The last script needs its explicit length: built from a plain C string it would end at the
    // leading NUL and test an empty text instead.
    for (const std::string& script : {std::string(";"), std::string(" ; ;\r\n;"), std::string(";\r\nGO\r\n;;\r\nGO"),
                                      std::string("GO\r\n;\r\nGO 3\r\n"), std::string("; -- done\r\nGO\r\n"),
                                      std::string("; GO 2"), std::string("\0GO", 3)}) {
        // A fresh connection for each script, so that a statement sent by one cannot show up in
        // the check of the next.
        Scripted s;
        s.Runner.Sql = script;
        s.Runner.Execute();
        EXPECT_TRUE(s.Connection.Statements().empty()) << script;
    }
    Scripted s;
    s.Connection.LoadText(Recording({{"SELECT 1;", 1}}));
    // The semicolon that ends a real statement is sent with it; just the batches made of nothing
    // but separators disappear.
    s.Runner.Sql = ";\r\nGO\r\nSELECT 1;\r\nGO\r\n ; \r\n";
    s.Runner.Execute();
    EXPECT_EQ(s.Connection.Statements(), (std::vector<std::string>{"SELECT 1;"}));
}

TEST(ScriptRunner, AStreamIsReadInBlocksAndSplitLikeTheText) {
    std::string script;
    std::vector<std::pair<std::string, int>> expected;
    for (int i = 0; i < 700; ++i) {
        // The quoted go go go must not be taken for a separator, wherever a block of the stream
        // happens to end.
        std::string sql = "INSERT t VALUES (" + std::to_string(i) + ", 'go go go')";
        script += sql + "\r\nGO\r\n";
        expected.push_back({sql, 1});
    }
    // Guards the premise of the test: the text has to be long enough to need several reads. 700
    // statements of 31 to 33 characters, each with 6 for the separator, make 27190.
    ASSERT_GT(script.size(), 20000u);
    Scripted s;
    s.Connection.LoadText(Recording(expected));
    TextStream stream(script);
    // The runner gets a bare pointer to a local, so the stream has to outlive Execute. Sql stays
    // empty here, which means that the statements can come from the stream alone.
    s.Runner.SqlStream = &stream;
    s.Runner.Execute();
    // Has to stop the test when the sizes differ, since the loop below indexes both lists by the
    // same i.
    ASSERT_EQ(s.Connection.Statements().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(s.Connection.Statements()[i], expected[i].first) << i;
    EXPECT_EQ(s.Runner.RowsAffected(), 700);
}

TEST(ScriptRunner, EventsSeeTrimmedStatementsAndCanSkipThem) {
    Scripted s;
    // DELETE FROM a has no recorded answer because the handler skips it before it reaches the
    // connection.
    s.Connection.LoadText(Recording({{"DELETE FROM b", 3}}));
    std::vector<std::string> before, after;
    s.Runner.OnBeforeStatementExec = [&](TADOBatchSql&, const std::string& sql, bool& skip, int& res) {
        before.push_back(sql);
        if (sql == "DELETE FROM a") {
            skip = true;
            res = 5;  // kept as the statement's count
        }
    };
    s.Runner.OnAfterStatementExec = [&](TADOBatchSql&, const std::string& sql, int& res) {
        after.push_back(sql + "=" + std::to_string(res));
    };
    s.Runner.Sql = "  DELETE FROM a\r\nGO\r\nDELETE FROM b\r\n";
    s.Runner.Execute();
    EXPECT_EQ(s.Connection.Statements(), std::vector<std::string>{"DELETE FROM b"});
    EXPECT_EQ(before, (std::vector<std::string>{"DELETE FROM a", "DELETE FROM b"}));
    // The after event also fires for a skipped statement, with the count that the before handler
    // left in res.
    EXPECT_EQ(after, (std::vector<std::string>{"DELETE FROM a=5", "DELETE FROM b=3"}));
    // 5 set by the handler for the skipped statement plus 3 reported for the one that ran.
    EXPECT_EQ(s.Runner.RowsAffected(), 8);
}

TEST(ScriptRunner, StatementErrorsGoToTheHandlerOthersPropagate) {
    Scripted s;
    s.Connection.LoadText(Recording({{"A", 1}, {"B", 1}, {"C", 1}}));
    // Statements are numbered from 1 in the order in which they are sent, so 2 is B.
    s.Connection.FailStatement(2, "42000", "Incorrect syntax near 'B'.");
    std::vector<std::string> errors;
    s.Runner.OnStatementError = [&](TADOBatchSql&, const Exception& e, bool& stop) {
        errors.push_back(e.Message());
        // Clearing stop lets the run go on with C after B has failed.
        stop = false;
    };
    s.Runner.Sql = "A\r\nGO\r\nB\r\nGO\r\nC\r\nGO\r\n";
    s.Runner.Execute();
    EXPECT_EQ(errors, std::vector<std::string>{"Incorrect syntax near 'B'."});
    // A and C count 1 each; the failed B adds nothing.
    EXPECT_EQ(s.Runner.RowsAffected(), 2);

    // A handler that leaves Stop set, and an error of another class, end the run.
    s.Runner.OnStatementError = [](TADOBatchSql&, const Exception&, bool&) {};
    // The numbering goes on across runs and includes the failed statement: A, B and C were 1 to 3,
    // so 4 is the A of this second run.
    s.Connection.FailStatement(4, "42000", "stop here");
    EXPECT_THROW(s.Runner.Execute(), EDatabaseError);
    // This handler would let a run continue after a statement error. The exception from the before
    // event must get past it all the same; if it were handed over here, Execute would return
    // normally and the check below would fail.
    s.Runner.OnStatementError = [](TADOBatchSql&, const Exception&, bool& stop) { stop = false; };
    s.Runner.OnBeforeStatementExec = [](TADOBatchSql&, const std::string&, bool&, int&) {
        throw Exception("not a statement error");
    };
    EXPECT_THROW(s.Runner.Execute(), Exception);
}

TEST(ScriptRunner, RefusesToRunWithoutConnectionOrSqlServerProvider) {
    struct Case {
        const char* Provider;
        bool Connected;
        const char* Message;
    };
    // The first case has an accepted provider name, so its message can come from the missing
    // connection alone. The other two have a connection and fail on the name, the empty one
    // included.
    const Case cases[] = {{"SQLOLEDB", false, "Connection component not defined."},
                          {"MSDASQL", true, "Unknown OLE DB Provider name."},
                          {"", true, "Unknown OLE DB Provider name."}};
    for (const Case& c : cases) {
        Scripted s;
        s.Provider = c.Provider;
        // This clears the provider callback as well, so the runner has to test for the connection
        // before it asks for a provider.
        if (!c.Connected)
            s.Runner.SetConnection(nullptr, {});
        s.Runner.Sql = "SELECT 1";
        // Caught by hand instead of with EXPECT_THROW because the message is what tells the cases
        // apart. ADD_FAILURE reports a run that did not throw and lets the loop go on.
        try {
            s.Runner.Execute();
            ADD_FAILURE() << c.Message;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    Scripted s;
    // Case does not matter and a suffix is allowed, as in SQLNCLI10 or SQLOLEDB.1. The name below
    // is one letter short of SQLNCLI and gets the other kind.
    for (const char* provider : {"sqloledb", "SQLNCLI10", "SQLNCLI", "SQLOLEDB.1"}) {
        s.Provider = provider;
        EXPECT_EQ(s.Runner.GetScannerKind(), 3) << provider;
    }
    s.Provider = "SQLNCL";
    EXPECT_EQ(s.Runner.GetScannerKind(), 6);
}

TEST(ScriptRunner, TextHelpers) {
    struct Case {
        const char* In;
        const char* Out;
    };
    // A closing GO goes together with its count and the blanks around it, but it must be a word of
    // its own: ego stays. A number without GO before it stays too, and so does 3x, which is not a
    // plain count.
    const Case strip[] = {
        {"SELECT 1\r\nGO\r", "SELECT 1"},  {"GO", ""},
        {"SELECT 1\r\ngo 12\r", "SELECT 1"}, {"SELECT ego", "SELECT ego"},
        {"SELECT 12", "SELECT 12"},              {"x GO 3x", "x GO 3x"},
        {"SELECT 1 \t \r\n", "SELECT 1"},
    };
    for (const Case& c : strip)
        EXPECT_EQ(TADOBatchSql::StripTerminator(c.In), c.Out) << c.In;
    // Everything up to the end of the last header in the leading comments is dropped, including
    // other comments before it. A header behind a statement is left alone, and a text that is
    // nothing but a header comes back unchanged.
    const Case headers[] = {
        {"-- Definition for view V :\r\n--\r\n\r\nCREATE VIEW V AS SELECT 1", "CREATE VIEW V AS SELECT 1"},
        {"-- other\r\n-- Definition for table T\r\n--\r\n-- Definition for index I\r\n\r\nCREATE INDEX I",
         "CREATE INDEX I"},
        // A comment after the header stays: the scan passes over it.
        {"-- Definition for view V :\r\n-- a remark\r\nCREATE VIEW V", "-- a remark\r\nCREATE VIEW V"},
        {"SELECT 1\r\n-- Definition for x\r\nSELECT 2", "SELECT 1\r\n-- Definition for x\r\nSELECT 2"},
        {"-- Definition for x", "-- Definition for x"},
    };
    for (const Case& c : headers)
        EXPECT_EQ(TADOBatchSql::SkipDefinitionComments(c.In), c.Out) << c.In;
    // Control characters are trimmed like blanks, here the \x01 behind the line break.
    EXPECT_EQ(TADOBatchSql::TrimStatement("  SELECT 1\r\n\x01"), "SELECT 1");
}

TEST(RunScript, ConfirmedRunsCommitOnlyOnYes) {
    for (int answer : {0, 1, 2}) {  // none set, No, Yes
        SCOPED_TRACE(answer);
        Scripted s;
        s.Connection.LoadText(Recording({{"CREATE TABLE t (a int)", 0}, {"INSERT t VALUES (1)", 1}}));
        s.Connection.StartTransaction();  // an open one is committed first
        Answer confirmation(answer == 2);
        const std::string script = "CREATE TABLE t (a int)\r\nGO\r\n\r\nINSERT t VALUES (1)\r\nGO";
        if (answer == 2) {
            RunScript(s.Runner, script, "", &confirmation, true);
        } else {
            // No one to ask counts as a No: the work is rolled back and the caller learns of it by
            // the same exception.
            EXPECT_THROW(RunScript(s.Runner, script, "", answer ? &confirmation : nullptr, true),
                         ETransactionRollback);
        }
        EXPECT_FALSE(s.Connection.InTransaction());
        // The first BEGIN and COMMIT belong to the transaction that the test opened itself. The
        // run then starts its own, so that a rollback cannot undo work done before the script.
        std::vector<std::string> expected = {"BEGIN TRANSACTION", "COMMIT TRANSACTION", "BEGIN TRANSACTION",
                                             "CREATE TABLE t (a int)", "INSERT t VALUES (1)",
                                             answer == 2 ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION"};
        EXPECT_EQ(s.Connection.Statements(), expected);
        // Without a confirmation object nothing was asked. In the other two cases the question
        // quotes the script as passed in, GO lines included, not the batches cut from it.
        if (answer) {
            EXPECT_EQ(confirmation.Asked, "Commit transaction?\r\n\r\n" + script);
        }
    }
}

TEST(RunScript, AFailingStatementNamesItselfAndTheOnesThatRan) {
    Scripted s;
    s.Connection.LoadText(Recording({{"CREATE TABLE a (x int)", 0}, {"CREATE TABLE b (x int)", 0}, {"BAD", 0}}));
    // The third statement is BAD. The X behind it has no recorded answer and must not be reached,
    // as the error ends the run.
    s.Connection.FailStatement(3, "42000", "Incorrect syntax near 'BAD'.");
    try {
        RunScript(s.Runner, "CREATE TABLE a (x int)\r\nGO\r\n\r\nCREATE TABLE b (x int)\r\nGO\r\n\r\nBAD\r\nGO\r\n\r\nX",
                  "", nullptr, false);
        FAIL();
    } catch (const EDatabaseError& e) {
        // The failing statement comes first, then the server's message, then the statements that
        // ran before it, in order and without their GO lines.
        EXPECT_EQ(e.Message(),
                  "BAD\r\n\r\nIncorrect syntax near 'BAD'.\r\n\r\n"
                  "The following SQL statements have been executed and cannot be canceled:\r\n\r\n"
                  "CREATE TABLE a (x int)\r\n\r\nCREATE TABLE b (x int)");
        // The message is rebuilt, but the state of the original error has to survive for callers
        // that look at it.
        EXPECT_EQ(e.SqlState(), "42000");
    }
    // The runner must come back without a before handler even when the run throws; one left behind
    // would fire again on the next use of the same runner.
    EXPECT_FALSE(s.Runner.OnBeforeStatementExec);
    // The first statement failing lists nothing; a blank script runs nothing.
    Scripted t;
    t.Connection.LoadText(Recording({{"BAD", 0}}));
    t.Connection.FailStatement(1, "42000", "no");
    try {
        RunScript(t.Runner, "BAD", "", nullptr, false);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "BAD\r\n\r\nno");
    }
    // Confirmation is requested with nobody to ask, which would throw had a transaction been
    // opened. The single statement counted below is the failed BAD from the run before.
    RunScript(t.Runner, " \r\n ", "", nullptr, true);
    EXPECT_EQ(t.Connection.Statements().size(), 1u);
}

// ---- On a real SQLite database ----

namespace {

// The members are destroyed in reverse order, so the connection goes before the directory that
// holds its file. The constructor does not open the connection.
struct Sqlite {
    testsupport::TempDir Dir;
    std::string Path = Dir.file("run.db");
    TOdbcConnection Connection;
    TADOBatchSql Runner;
    Sqlite() {
        Connection.SetOdbcConnectionString(testsupport::SQLiteConnectionString(Path));
        // The runner accepts SQL Server provider names and refuses others, so the SQLite
        // connection is presented under one of them.
        Runner.SetConnection(&Connection, [] { return std::string("SQLNCLI11"); });
    }
    // The rows python3's sqlite3 reads, one "a|b" line each.
    std::string Rows(const std::string& table) {
        // A separate process opens the file, so it sees what was committed and nothing that is
        // still pending in Connection. Sorting by the first column makes the lines comparable as
        // one string.
        return testsupport::RunPython("import sqlite3,sys\n"
                                      "c=sqlite3.connect(sys.argv[1])\n"
                                      "for r in c.execute('SELECT * FROM '+sys.argv[2]+' ORDER BY 1'):\n"
                                      "  print('|'.join(str(v) for v in r))\n",
                                      {Path, table})
            .out;
    }
};

// The word go appears as data in two of the inserts, where it must not split the batch. The last
// GO has no line break after it.
const char* const kCreate = "CREATE TABLE t (a INTEGER, b TEXT)\r\nGO\r\n\r\n"
                            "INSERT INTO t VALUES (1, 'go')\r\nGO\r\n\r\n"
                            "INSERT INTO t SELECT 2, 'x' UNION ALL SELECT 3, 'go'\r\nGO\r\n\r\n"
                            "UPDATE t SET b = b || '!'\r\nGO";

}  // namespace

TEST(ScriptRunnerSqlite, ConfirmedBatchesLeaveTheRowsAndCountLikeSqlite) {
    Sqlite db;
    Answer yes(true);
    RunScript(db.Runner, kCreate, "", &yes, true);
    EXPECT_EQ(db.Rows("t"), "1|go!\n2|x!\n3|go!\n");
    // 0 for the CREATE, 1 and 2 for the inserts and 3 for the UPDATE, which touches every row.
    EXPECT_EQ(db.Runner.RowsAffected(), 6);
    // sqlite3 counts the changes of the same statements the same way.
    testsupport::TempDir other;
    std::string changes =
        testsupport::RunPython("import sqlite3,sys\n"
                               "c=sqlite3.connect(sys.argv[1])\n"
                               "c.execute('CREATE TABLE t (a INTEGER, b TEXT)')\n"
                               "c.execute(\"INSERT INTO t VALUES (1, 'go')\")\n"
                               "c.execute(\"INSERT INTO t SELECT 2, 'x' UNION ALL SELECT 3, 'go'\")\n"
                               "c.execute(\"UPDATE t SET b = b || '!'\")\n"
                               "c.commit()\nprint(c.total_changes)\n",
                               {other.file("peer.db")})
            .out;
    // The line break is added because Python's print ends its output with one.
    EXPECT_EQ(std::to_string(db.Runner.RowsAffected()) + "\n", changes);
}

TEST(ScriptRunnerSqlite, ADeclinedCommitLeavesTheFileAsBefore) {
    Sqlite db;
    Answer yes(true), no(false);
    RunScript(db.Runner, "CREATE TABLE t (a INTEGER, b TEXT)\r\nGO\r\nINSERT INTO t VALUES (1, 'a')\r\nGO", "", &yes,
              true);
    // Both statements run before the question is asked, so the No has to undo an insert and a
    // delete: row 2 must vanish and row 1 must come back.
    EXPECT_THROW(RunScript(db.Runner, "INSERT INTO t VALUES (2, 'b')\r\nGO\r\nDELETE FROM t WHERE a = 1\r\nGO", "", &no,
                           true),
                 ETransactionRollback);
    EXPECT_EQ(db.Rows("t"), "1|a\n");
}

TEST(ScriptRunnerSqlite, AnUnconfirmedRunKeepsWhatRanBeforeTheFailure) {
    Sqlite db;
    db.Connection.Open();
    // The primary key is what makes the third insert below fail, as it uses the value 1 again.
    db.Connection.Execute("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT)");
    try {
        RunScript(db.Runner,
                  "INSERT INTO t VALUES (1, 'a')\r\nGO\r\nINSERT INTO t VALUES (2, 'b')\r\nGO\r\n"
                  "INSERT INTO t VALUES (1, 'again')\r\nGO\r\nINSERT INTO t VALUES (3, 'c')\r\nGO",
                  "", nullptr, false);
        FAIL();
    } catch (const EDatabaseError& e) {
        const std::string& m = e.Message();
        // rfind from position 0 tests for a prefix. The driver's own wording stands between this
        // part and the list of executed statements, so the two ends are checked and the middle is
        // left open.
        EXPECT_EQ(m.rfind("INSERT INTO t VALUES (1, 'again')\r\n\r\n", 0), 0u) << m;
        EXPECT_NE(m.find("\r\n\r\nThe following SQL statements have been executed and cannot be canceled:\r\n\r\n"
                         "INSERT INTO t VALUES (1, 'a')\r\n\r\nINSERT INTO t VALUES (2, 'b')"),
                  std::string::npos)
            << m;
    }
    // Closed first, so that the other process reads the file with no connection of this test still
    // open on it. Rows 1 and 2 stay because no transaction surrounded them, and row 3 was never
    // tried.
    db.Connection.Close();
    EXPECT_EQ(db.Rows("t"), "1|a\n2|b\n");
}

// ---- The database's scripts ----

TEST(MSSQLDatabaseScripts, ExecScriptAsksBeforeItCommitsAndApplyFollowsTheObjectsTransactionFlag) {
    using namespace cattest;
    ProviderScope providers(false, true);
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Connection->LoadText(Recording({{"UPDATE x SET [Go] = 1", 1}, {"EXEC sp_rename '[dbo].[T]', 'T2', 'OBJECT'", -1}}));
    // Statements() keeps growing over the life of the connection, so each check takes its size as
    // a mark beforehand and compares what was added since.
    auto sentAfter = [&](size_t from) {
        std::vector<std::string> all = s.Connection->Statements();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    const std::string script = "UPDATE x SET [Go] = 1\r\nGO";
    size_t mark = s.Connection->Statements().size();
    EXPECT_THROW(s.Database->ExecScript(script), ETransactionRollback);  // nobody to ask: declined
    EXPECT_EQ(sentAfter(mark), (std::vector<std::string>{"BEGIN TRANSACTION", "UPDATE x SET [Go] = 1",
                                                         "ROLLBACK TRANSACTION"}));
    // Shared with the database, so the test can still read the question from it after the run.
    auto yes = std::make_shared<Answer>(true);
    s.Database->SetScriptConfirmation(yes);
    mark = s.Connection->Statements().size();
    s.Database->ExecScript(script);
    EXPECT_EQ(sentAfter(mark), (std::vector<std::string>{"BEGIN TRANSACTION", "UPDATE x SET [Go] = 1",
                                                         "COMMIT TRANSACTION"}));
    EXPECT_EQ(yes->Asked, "Commit transaction?\r\n\r\n" + script);

    // A table's change is applied through the same question.
    TMSTable* t = s.Database->MSTables().Add();
    t->SetItemName("T");
    t->SetOwner("dbo");
    // Empties the list of changes after the name and owner are set, so that the new name given
    // below is the one change that Apply has to send.
    t->ModifyList().Clear();
    s.Database->MSTables().SetLoadedCount(1);
    t->SetName("T2");
    mark = s.Connection->Statements().size();
    t->Apply();
    EXPECT_EQ(sentAfter(mark), (std::vector<std::string>{"BEGIN TRANSACTION",
                                                         "EXEC sp_rename '[dbo].[T]', 'T2', 'OBJECT'",
                                                         "COMMIT TRANSACTION"}));
}

// The nested Trace writes a line before and a line after each statement, so the list shows the
// order of the calls as well as their values.
TEST(ScriptRunner, AnInstalledTraceSeesEachStatementAndItsOutcome) {
    struct Trace : TStatementTrace {
        std::vector<std::string> Lines;
        void WillExecute(const std::string& sql) override { Lines.push_back("> " + sql); }
        void ExecuteComplete(const std::string& sql, int64_t rows, const std::string& error) override {
            Lines.push_back("< " + sql + " " + std::to_string(rows) + " " + error);
        }
    } trace;
    Scripted s;
    s.Connection.LoadText(Recording({{"A", 2}, {"B", 0}}));
    s.Connection.FailStatement(2, "42000", "bad B");
    // The trace is installed through a free function, not on this runner, and points to a local.
    // It has to be taken out again before the test ends; EXPECT_THROW does not leave the test on
    // failure, so the reset below is reached.
    SetStatementTrace(&trace);
    s.Runner.Sql = "A\r\nGO\r\nB";
    EXPECT_THROW(s.Runner.Execute(), EDatabaseError);
    SetStatementTrace(nullptr);
    // A success reports its rows and an empty error, hence the blank at the end of "< A 2 ". The
    // failed B reports -1 and the message instead of its recorded count of 0.
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"> A", "< A 2 ", "> B", "< B -1 bad B"}));
}
