// The statement splitter of the script runner: SQL Server batches end at
// GO outside strings and comments; the ";" dialects and PostgreSQL rules.

#include "catalog/ScriptSqlScanner.h"

#include "catalog/ScriptRunner.h"
#include "platform/db/ScriptedConnection.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Piece {
    int Start, Length, Line;
    std::string Statement;
};

std::vector<Piece> Split(int dialect, const std::string& script) {
    auto scanner = CreateSqlScanner(dialect);
    scanner->ReportLineEnds = true;
    scanner->SetText(script);
    std::vector<Piece> pieces;
    while (!scanner->EndReached()) {
        Piece p;
        scanner->ExtractStatement(p.Start, p.Length, p.Statement, p.Line);
        pieces.push_back(p);
    }
    return pieces;
}

std::vector<std::string> Statements(int dialect, const std::string& script) {
    std::vector<std::string> r;
    for (const Piece& p : Split(dialect, script))
        if (!p.Statement.empty())
            r.push_back(p.Statement);
    return r;
}

}  // namespace

TEST(ScriptSplitter, StretchOfTheFirstBatchCoversGoAndTheCrAfterIt) {
    std::string script = "SELECT 1\r\nGO\r\nSELECT 2\r\nGO\r\n";
    std::vector<Piece> pieces = Split(3, script);
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].Statement, "SELECT 1");
    EXPECT_EQ(pieces[0].Start, 1);
    EXPECT_EQ(script.substr(pieces[0].Start - 1, pieces[0].Length), "SELECT 1\r\nGO\r");
    EXPECT_EQ(pieces[0].Line, 1);
    // The next stretch starts where the last one's terminator left off: a CR
    // is not skipped before a statement, nor does a leading line end move it.
    EXPECT_EQ(pieces[1].Statement, "SELECT 2");
    EXPECT_EQ(pieces[1].Line, 2);
    EXPECT_EQ(script.substr(pieces[1].Start - 1, pieces[1].Length), "\r\nSELECT 2\r\nGO\r");
}

TEST(ScriptSplitter, SqlServerBatches) {
    struct Case {
        const char* Script;
        std::vector<std::string> Statements;
    };
    const Case cases[] = {
        {"SELECT 'GO' AS x\r\nGO", {"SELECT 'GO' AS x"}},
        {"SELECT 1 -- GO\r\nSELECT 2\r\nGO", {"SELECT 1 SELECT 2"}},
        {"SELECT 1 /* GO\r\n GO */ SELECT 2", {"SELECT 1 SELECT 2"}},
        // GO ends a batch only alone on its line: names and variables called
        // Go stay inside the statement.
        {"SELECT [go] FROM t", {"SELECT [go] FROM t"}},
        {"SELECT [x]]\r\nGO] FROM t\r\nGO", {"SELECT [x]]\r\nGO] FROM t"}},
        {"exec a go exec b", {"exec a go exec b"}},
        {"DECLARE @go int\r\nSET @go = 1\r\nGO", {"DECLARE @go int SET @go = 1"}},
        {"CREATE TABLE [dbo].[Go] (\r\n  [Go] int,\r\n  Go int\r\n)\r\nGO\r\n",
         {"CREATE TABLE [dbo].[Go] (  [Go] int,  Go int )"}},
        {"SELECT 1\r\n  go  \r\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1\r\nGO -- first\r\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1\r\nGO 3\r\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1\r\nGO 3x\r\nSELECT 2", {"SELECT 1 GO 3x SELECT 2"}},
        {"SELECT 1 GO\r\nSELECT 2", {"SELECT 1 GO SELECT 2"}},
        {"CREATE TABLE t (a int);\r\nINSERT t VALUES (1);\r\ngo\r\n", {"CREATE TABLE t (a int); INSERT t VALUES (1);"}},
        {"SELECT 1\r\nGO\r\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"UPDATE t SET s = 'it''s GO'\nGO", {"UPDATE t SET s = 'it''s GO'"}},
        {"SELECT \"GO\"\nGO", {"SELECT \"GO\""}},
        {"GOTO label", {"GOTO label"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Statements(3, c.Script), c.Statements) << c.Script;
}

TEST(ScriptSplitter, GoWithACountCoversTheCountAndGivesIt) {
    std::string script = "INSERT t VALUES (1)\r\nGO 12\r\nSELECT 2";
    TScriptMsSqlScanner scanner;
    scanner.ReportLineEnds = true;
    scanner.SetText(script);
    int start, length, line;
    std::string statement;
    scanner.ExtractStatement(start, length, statement, line);
    EXPECT_EQ(statement, "INSERT t VALUES (1)");
    EXPECT_EQ(script.substr(start - 1, length), "INSERT t VALUES (1)\r\nGO 12\r");
    EXPECT_EQ(scanner.GoCount(), 12);
    scanner.ExtractStatement(start, length, statement, line);
    EXPECT_EQ(statement, "SELECT 2");
    EXPECT_TRUE(scanner.EndReached());
}

TEST(ScriptSplitter, OnlyCommentsGiveAnEmptyStatement) {
    std::vector<Piece> pieces = Split(3, "-- nothing here\r\n/* nor here */\r\nGO\r\nSELECT 1");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].Statement, "");
    EXPECT_EQ(pieces[1].Statement, "SELECT 1");
    EXPECT_EQ(pieces[1].Line, 3);
}

TEST(ScriptSplitter, SemicolonDialectsAndPostgresRules) {
    EXPECT_EQ(Statements(2, "SELECT 1 FROM a; SELECT ';' FROM b;"),
              (std::vector<std::string>{"SELECT 1 FROM a", "SELECT ';' FROM b"}));
    EXPECT_EQ(Statements(4, "SELECT 1 FROM dual;\n// x;\nSELECT 2 FROM dual"),
              (std::vector<std::string>{"SELECT 1 FROM dual", "SELECT 2 FROM dual"}));
    EXPECT_EQ(Statements(1, "CREATE RULE r AS ON INSERT TO t DO INSTEAD (INSERT INTO a VALUES (1); INSERT INTO b "
                            "VALUES (2)); SELECT 1;"),
              (std::vector<std::string>{
                  "CREATE RULE r AS ON INSERT TO t DO INSTEAD (INSERT INTO a VALUES (1); INSERT INTO b VALUES (2))",
                  "SELECT 1"}));
}

TEST(ScriptSplitter, TokensAndQuoting) {
    TScriptSqlScanner scanner;
    scanner.SetText("select x1, 12 1.5 'a''b' >= [");
    std::string text;
    std::vector<std::pair<int, std::string>> tokens;
    for (int kind; (kind = scanner.NextToken(text)) != tkEnd;)
        tokens.emplace_back(kind, text);
    EXPECT_EQ(tokens, (std::vector<std::pair<int, std::string>>{{tkKeyword, "select"},
                                                                {tkIdentifier, "x1"},
                                                                {tkSeparator, ","},
                                                                {tkInteger, "12"},
                                                                {tkDecimal, "1.5"},
                                                                {tkString, "'a''b'"},
                                                                {tkOperator, ">="},
                                                                {tkBracket, "["}}));
    EXPECT_EQ(TScriptSqlScanner::QuoteString("it's"), "'it''s'");
    EXPECT_EQ(TScriptSqlScanner::UnquoteString("'it''s'"), "it's");
}

TEST(ScriptSplitter, MySqlRoutinesDelimitersAndStrings) {
    struct Case {
        const char* Script;
        std::vector<std::string> Statements;
    };
    const Case cases[] = {
        {"SELECT 'a\\';b'; SELECT `x;y` FROM t; # c;\nSELECT 3",
         {"SELECT 'a\\';b'", "SELECT `x;y` FROM t", "SELECT 3"}},
        {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END; SELECT 3;",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3"}},
        {"CREATE PROCEDURE p() lbl: BEGIN SELECT 1; BEGIN SELECT 2; END; END lbl; SELECT 3;",
         {"CREATE PROCEDURE p() lbl: BEGIN SELECT 1; BEGIN SELECT 2; END; END lbl", "SELECT 3"}},
        {"DELIMITER $$\nCREATE FUNCTION f() RETURNS INT BEGIN RETURN 1; END$$\nDELIMITER ;\nSELECT f();",
         {"DELIMITER $$", "CREATE FUNCTION f() RETURNS INT BEGIN RETURN 1; END", "DELIMITER ;", "SELECT f()"}},
        {"/*!40101 SET NAMES utf8 */; SELECT 1;", {"/*!40101 SET NAMES utf8 */", "SELECT 1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Statements(0, c.Script), c.Statements) << c.Script;
    EXPECT_NE(dynamic_cast<TZMySqlScanner*>(CreateSqlScanner(17).get()), nullptr);
}

// Random scripts of the words, quotes, comments and terminators the dialects
// react to: every split ends, each stretch lies inside the script after the
// one before, and the SQL Server runner sends no statement that is only
// separators or blanks.
TEST(ScriptSplitterFuzz, AnyScriptSplitsInsideItselfAndEnds) {
    const char* const words[] = {"SELECT", "1", "GO", "go", "GO 2", "GOTO", ";", ";;", ",", "'", "'it''s'", "\"",
                                 "\"q\"", "[", "]", "[GO]", "--", "-- c\n", "/*", "*/", "/* GO */", "#", "`", "\\",
                                 "CREATE", "RULE", "DO", "INSTEAD", "(", ")", "BEGIN", "END", "FUNCTION", "PROCEDURE",
                                 "DELIMITER $$", "DELIMITER ;", "$$", "x:", "\r\n", "\n", "\r", "\t", " ", "\xc3\xa9",
                                 "\xff"};
    const int count = static_cast<int>(sizeof(words) / sizeof(words[0]));
    std::mt19937 rng(20260308u);
    for (int round = 0; round < 10000; ++round) {
        std::string script;
        for (int n = static_cast<int>(rng() % 24); n > 0; --n) {
            script += words[rng() % static_cast<unsigned>(count)];
            if (rng() % 3) script += ' ';
        }
        if (round % 16 == 0) script += std::string(1, '\0') + "GO";
        for (int dialect : {0, 1, 2, 3, 4}) {
            auto scanner = CreateSqlScanner(dialect);
            scanner->ReportLineEnds = true;
            scanner->SetText(script);
            int previousEnd = 0;
            int steps = 0;
            while (!scanner->EndReached()) {
                ASSERT_LE(++steps, static_cast<int>(script.size()) + 2) << dialect << ": " << script;
                int start = 0, length = 0, line = 0;
                std::string statement;
                scanner->ExtractStatement(start, length, statement, line);
                ASSERT_GE(start, 1);
                ASSERT_GE(length, 0);
                ASSERT_LE(start - 1 + length, static_cast<int>(script.size())) << dialect << ": " << script;
                ASSERT_GE(start - 1 + length, previousEnd) << dialect << ": " << script;
                previousEnd = start - 1 + length;
                if (length == 0) break;
            }
        }
        TScriptedConnection connection;
        connection.Open();
        TADOBatchSql runner;
        runner.SetConnection(&connection, [] { return std::string("SQLOLEDB"); });
        runner.OnBeforeStatementExec = [&](TADOBatchSql&, const std::string& sql, bool& skip, int&) {
            skip = true;
            EXPECT_NE(sql.find_first_not_of("; \t\r\n"), std::string::npos) << script;
        };
        runner.Sql = script;
        runner.Execute();
        EXPECT_TRUE(connection.Statements().empty());
    }
}
