// The MySQL query properties of one SELECT without the dialog: what Load
// shows for a loaded query, what Validate refuses (the tree untouched), the
// text the query has after Apply and what reopening it shows,
// node-sql-parser reading what the dialog wrote as MySQL's own spelling, and
// MariaDB running it (LIMIT and OFFSET, INTO OUTFILE read back by python3's
// csv).

#include <gtest/gtest.h>

#include <functional>

#include "../QueryPropsQuery.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"
#include "querybuilder/dialects/mysql/vtQueryPropsMYModel.h"
#include "support/LiveServers.h"
#include "support/TestSupport.h"

namespace {

using V = TvtQueryPropsMYValues;
using MySQLQuery = TvtDialectQuery<TvtMYSQLSyntaxProvider>;

// The values as one line, for comparing what Load shows.
std::string Shown(const V& v) {
    std::string s;
    const std::pair<bool, const char*> options[] = {
        {v.HighPriority, "HIGH_PRIORITY"}, {v.StraightJoin, "STRAIGHT_JOIN"}, {v.SmallResult, "SQL_SMALL_RESULT"},
        {v.BigResult, "SQL_BIG_RESULT"},   {v.BufferResult, "SQL_BUFFER_RESULT"},
        {v.CalcFoundRows, "SQL_CALC_FOUND_ROWS"},
    };
    for (const auto& [on, word] : options)
        if (on) s += std::string(word) + " ";
    if (!v.CalcFoundRowsEnabled) s += "(calc disabled) ";
    // NoCache means something only while CacheOption is on; it then picks between the two words.
    if (v.CacheOption) s += v.NoCache ? "SQL_NO_CACHE " : "SQL_CACHE ";
    if (v.WithRollup) s += "WITH ROLLUP ";
    if (!v.IntoShown) {
        s += "no INTO page";
    } else if (!v.Into) {
        s += "no INTO";
    } else {
        s += std::string(v.DumpFile ? "DUMPFILE [" : "OUTFILE [") + v.FileName + "]";
        const std::pair<const V::TFileOption*, const char*> file[] = {
            {&v.FieldsTerminated, " TERMINATED"}, {&v.FieldsEnclosed, " ENCLOSED"}, {&v.FieldsEscaped, " ESCAPED"},
            {&v.LinesStarting, " STARTING"},      {&v.LinesTerminated, " LINES TERMINATED"},
        };
        // The five texts keep their defaults under DUMPFILE but belong to OUTFILE, so they are
        // printed for OUTFILE alone, and only where switched on.
        if (!v.DumpFile)
            for (const auto& [option, word] : file)
                if (option->On) s += word + (" [" + option->Text + "]");
        if (v.FieldsOptionallyEnclosed) s += " OPTIONALLY";
    }
    s += v.Limit ? " LIMIT " + v.LimitText : " no LIMIT";
    if (v.Offset) s += " OFFSET " + v.OffsetText;
    if (v.Lock) s += v.LockInShareMode ? " IN SHARE MODE" : " FOR UPDATE";
    return s;
}

TEST(MYSQLQueryProps, LoadShowsTheSelectsOptions) {
    // Version 0 leaves the dialect's version alone. Shown is the expected line: in limit 5, 10 the
    // first number is the offset, so it reads LIMIT 10 OFFSET 5. File names lose their quotes and
    // doubled quotes (O''Brien becomes O'Brien), while a backslash sequence in a LINES text stays
    // as written.
    const struct {
        const char* Sql;
        bool DenyInto;
        int Version;
        const char* Shown;
    } rows[] = {
        {"select a from t", false, 0, "no INTO no LIMIT"},
        {"select high_priority straight_join sql_small_result sql_big_result sql_buffer_result sql_cache "
         "sql_calc_found_rows a from t group by a with rollup limit 5, 10 lock in share mode",
         false, 0,
         "HIGH_PRIORITY STRAIGHT_JOIN SQL_SMALL_RESULT SQL_BIG_RESULT SQL_BUFFER_RESULT SQL_CALC_FOUND_ROWS "
         "SQL_CACHE WITH ROLLUP no INTO LIMIT 10 OFFSET 5 IN SHARE MODE"},
        {"select sql_no_cache a from t limit 7 offset 3 for update", false, 0,
         "SQL_NO_CACHE no INTO LIMIT 7 OFFSET 3 FOR UPDATE"},
        {"select sql_calc_found_rows a from t limit 95, 18446744073709551615", false, 40000,
         "SQL_CALC_FOUND_ROWS (calc disabled) no INTO LIMIT 18446744073709551615 OFFSET 95"},
        {"select a into dumpfile 'a.bin' from t", false, 0, "DUMPFILE [a.bin] no LIMIT"},
        // An option the clause lacks shows empty, ESCAPED BY its default.
        {"select a into outfile 'O''Brien.csv' fields terminated by ',' optionally enclosed by '\"' "
         "lines starting by 'it\\'s' terminated by '\\r\\n' from t",
         false, 0,
         "OUTFILE [O'Brien.csv] TERMINATED [,] ENCLOSED [\"] STARTING [it\\'s] LINES TERMINATED [\\r\\n] "
         "OPTIONALLY no LIMIT"},
        {"select a into outfile \"x\"\"y's\" from t", false, 0, "OUTFILE [x\"y's] no LIMIT"},
        {"select a into outfile 'x' from t", true, 0, "no INTO page no LIMIT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sql);
        MySQLQuery q(row.Sql, row.DenyInto);
        // At 40000 CalcFoundRowsEnabled is false though the option itself still shows as on, so
        // the two have to be loaded separately.
        if (row.Version) q.Dialect.SetServerVersionNumber(row.Version);
        const V v = TvtQueryPropsMYModel(&q.Context, q.Part()).Load();
        EXPECT_EQ(Shown(v), row.Shown);
        if (v.DumpFile) {
            // In C++ this is two backslashes, the SQL spelling of one, and it is the default kept
            // when there is no FIELDS clause to read.
            EXPECT_EQ(v.FieldsEscaped.Text, "\\\\") << "the designed FIELDS texts stay";
        }
    }
}

TEST(MYSQLQueryProps, ApplyWritesTheOptionsAndReopeningShowsThem) {
    // Where Edit does nothing, Text shows what Load and Apply do by themselves: the comma form of
    // LIMIT survives, but a query with both cache words comes back with SQL_Cache alone and a
    // denied INTO goes.
    const struct {
        const char* Case;
        const char* Sql;
        std::function<void(V&)> Edit;
        const char* Text;  // the query's text after Apply
        bool DenyInto = false;
    } rows[] = {
        {"the comma form stays", "select a from t limit 5, 10", [](V&) {}, "Select a From t Limit 5, 10"},
        {"every value the core keeps", "select a from t limit 95, 18446744073709551615", [](V&) {},
         "Select a From t Limit 95, 18446744073709551615"},
        {"OFFSET unchecked makes a plain LIMIT", "select a from t limit 5, 10",
         [](V& v) {
             v.Offset = false;
             v.LimitText = "4";
         },
         "Select a From t Limit 4"},
        {"OFFSET checked on a plain LIMIT", "select a from t limit 5",
         [](V& v) {
             v.Offset = true;
             // Blanks and a plus sign are accepted and don't reach the query, which gets a bare 3.
             v.OffsetText = " +3 ";
         },
         "Select a From t Limit 5 Offset 3"},
        {"LIMIT unchecked", "select a from t limit 5 offset 2", [](V& v) { v.Limit = false; }, "Select a From t"},
        {"SQL_CACHE is the one kept of both", "select sql_cache sql_no_cache a from t", [](V&) {},
         "Select SQL_Cache a From t"},
        {"cache option off clears both", "select sql_no_cache a from t", [](V& v) { v.CacheOption = false; },
         "Select a From t"},
        {"options and WITH ROLLUP", "select a from t group by a",
         [](V& v) {
             v.HighPriority = v.StraightJoin = v.BufferResult = v.WithRollup = true;
             v.CacheOption = v.NoCache = true;
         },
         "Select High_Priority Straight_Join SQL_Buffer_Result SQL_No_Cache a From t Group By a With Rollup"},
        {"lock modes", "select a from t for update", [](V& v) { v.LockInShareMode = true; },
         "Select a From t Lock In Share Mode"},
        {"lock unchecked", "select a from t lock in share mode", [](V& v) { v.Lock = false; }, "Select a From t"},
        {"DUMPFILE stays", "select a into dumpfile 'a.bin' from t", [](V&) {},
         "Select a Into Dumpfile 'a.bin' From t"},
        {"a name typed in quotes keeps them", "select a from t",
         [](V& v) {
             v.Into = true;
             // The typed quotes are part of the name, so each is doubled and the literal's own
             // pair goes around them: three apostrophes at either end.
             v.FileName = "'x.txt'";
         },
         "Select a Into Outfile '''x.txt''' From t"},
        {"apostrophes doubled, backslashes as typed", "select a from t",
         [](V& v) {
             v.Into = true;
             v.FileName = "/tmp/O'Brien.csv";
             v.FieldsTerminated.On = v.FieldsEnclosed.On = v.FieldsEscaped.On = v.LinesTerminated.On = true;
             v.FieldsEnclosed.Text = "'";
             v.FieldsOptionallyEnclosed = true;
             // The apostrophe already has a backslash in front, so doubling it as well would end
             // the literal too early; the text goes out as typed.
             v.LinesStarting = {true, "it\\'s"};
         },
         "Select a Into Outfile '/tmp/O''Brien.csv' Fields Terminated By '\\t' Optionally Enclosed By '''' "
         "Escaped By '\\\\' Lines Starting By 'it\\'s' Terminated By '\\n' From t"},
        {"a denied INTO is dropped", "select a into outfile 'x' from t", [](V&) {}, "Select a From t", true},
        {"SQL_CALC_FOUND_ROWS kept at 4.0", "select sql_calc_found_rows a from t", [](V&) {},
         "Select SQL_Calc_Found_Rows a From t"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        MySQLQuery q(row.Sql, row.DenyInto);
        // At 40000 SQL_CALC_FOUND_ROWS is disabled in the values, so the last row proves that
        // Apply keeps an option the query had even when it can't be switched.
        q.Dialect.SetServerVersionNumber(40000);
        EXPECT_EQ(AppliedText<TvtQueryPropsMYModel>(q, row.Edit, Shown), row.Text);
    }
}

TEST(MYSQLQueryProps, RefusedEntriesLeaveTheTreeAsItWas) {
    const struct {
        const char* Case;
        std::function<void(V&)> Edit;
        const char* Message;
    } rows[] = {
        {"LIMIT that is no number", [](V& v) { v.LimitText = "abc"; }, "'abc' is not a valid integer value"},
        {"LIMIT in hexadecimal", [](V& v) { v.LimitText = "0x10"; }, "'0x10' is not a valid integer value"},
        {"a negative LIMIT", [](V& v) { v.LimitText = "-1"; }, "'-1' is out of range"},
        {"OFFSET beyond 2^64-1", [](V& v) { v.OffsetText = "18446744073709551616"; },
         "'18446744073709551616' is out of range: enter a whole number from 0 to 18446744073709551615"},
        {"a file name ending in a backslash", [](V& v) { v.FileName = "c:\\"; }, "ends in a backslash"},
        {"a FIELDS text ending in a backslash",
         [](V& v) {
             // The FIELDS texts belong to OUTFILE, so the starting query's DUMPFILE is switched
             // off first.
             v.DumpFile = false;
             // Three backslashes: the first two are one escaped backslash, the third would escape
             // the closing quote of the literal. An even number is fine, as the default of two
             // shows.
             v.FieldsTerminated = {true, "\\\\\\"};
         },
         "ends in a backslash"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // The starting query has a file name and both numbers (offset 2, limit 3), so a row spoils
        // an entry of a part that is already switched on.
        MySQLQuery q("select a into dumpfile 'a.bin' from t limit 2, 3");
        ExpectRefused<TvtQueryPropsMYModel>(
            q,
            [&](V& v) {
                // A valid change goes with each bad one: if values were written before all were
                // checked, High_Priority would turn up in a tree that has to stay as it was.
                v.HighPriority = true;
                row.Edit(v);
            },
            row.Message);
    }
}

TEST(MYSQLQueryProps, WithoutAMySQLSelectTheDefaultsShowAndOptionsAreRefused) {
    MySQLQuery q("select a from t");
    // The model gets the select list in place of the SELECT, so it has no MySQL SELECT to read and
    // Load falls back to the defaults.
    TvtQueryPropsMYModel model(&q.Context, q.Part()->GetSelectList());
    V v = model.Load();
    EXPECT_EQ(Shown(v), "no INTO no LIMIT");
    EXPECT_NO_THROW(model.Apply(v));
    for (const std::function<void(V&)>& edit : std::initializer_list<std::function<void(V&)>>{
             [](V& v) { v.Limit = true; }, [](V& v) { v.WithRollup = true; }, [](V& v) { v.SmallResult = true; }}) {
        // A fresh copy for each edit, so one refused option can't be the reason the next is
        // refused.
        V changed = v;
        edit(changed);
        EXPECT_THROW(model.Validate(changed), Exception);
    }
}

// node-sql-parser reads the dialog's LIMIT m, n, LOCK IN SHARE MODE and WITH
// ROLLUP into the trees of MySQL's own spelling (it cannot read INTO OUTFILE
// or HIGH_PRIORITY).
TEST(MYSQLQueryProps, NodeSqlParserReadsLimitLockAndRollupAsWritten) {
    // Original is the same query spelled by hand; the peer has to read it and the dialog's text
    // into equal trees. In the first row just the count changes, so 5, 10 becomes 5, 20 and the
    // offset stays.
    const struct {
        const char* Sql;
        std::function<void(V&)> Edit;
        const char* Original;
    } rows[] = {
        {"select a from t limit 5, 10", [](V& v) { v.LimitText = "20"; }, "SELECT a FROM t LIMIT 5, 20"},
        {"select a from t",
         [](V& v) {
             v.Limit = v.Offset = true;
             v.LimitText = "10";
             v.OffsetText = "5";
         },
         "SELECT a FROM t LIMIT 10 OFFSET 5"},
        {"select a from t",
         [](V& v) { v.Lock = v.LockInShareMode = true; }, "SELECT a FROM t LOCK IN SHARE MODE"},
        {"select a, count(*) from t group by a", [](V& v) { v.WithRollup = true; },
         "SELECT a, COUNT(*) FROM t GROUP BY a WITH ROLLUP"},
    };
    TSQLBuilderFast upper;  // the peer keeps the keywords' spelling in its trees
    upper.SetKeywordFormat(akfUpperCase);
    std::vector<TvtReadText> texts;
    for (const auto& row : rows) {
        MySQLQuery q(row.Sql);
        TvtQueryPropsMYModel model(&q.Context, q.Part());
        V v = model.Load();
        row.Edit(v);
        model.Apply(v);
        texts.push_back({row.Original, TvtParseEntry::SelectStatement, row.Original, q.Text(upper), "", ""});
    }
    CheckPeerReads(NodeSqlParserPeer("mysql"), texts, {});
}

}  // namespace

// ---- MariaDB runs what the dialog writes

// People over which the server runs the dialog's texts: a name with an
// apostrophe, a note with the field separator and one with double quotes.
class MYSQLQueryPropsLive : public ::testing::Test {
protected:
    // Runs once for the whole suite. Without a server it just returns, because the skipping is
    // done per test in SetUp.
    static void SetUpTestSuite() {
        liveservers::Server& m = liveservers::MariaDB();
        if (!m.Available) return;
        m.Client("CREATE DATABASE props CHARACTER SET utf8mb4");
        // The backslashes are halved twice: four in the C++ text are two in the SQL and one in the
        // stored note.
        m.Client("CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(40), note VARCHAR(40));"
                 "INSERT INTO people VALUES (1, 'Ann', 'plain'), (2, 'O''Brien', 'has; semicolon'),"
                 "(3, 'Zoë', 'say \"hi\"'), (4, 'Bo', ''), (5, 'Cy', 'back\\\\slash'), (6, 'Di', 'last')",
                 "props");
    }
    void SetUp() override {
        if (!liveservers::MariaDB().Available) GTEST_SKIP() << liveservers::MariaDB().Reason;
    }
    static std::string Rows(const std::string& sql) { return liveservers::MariaDB().Client(sql, "props"); }
};

TEST_F(MYSQLQueryPropsLive, LimitAndOffsetGiveTheRowsOfTheHandWrittenQuery) {
    const struct {
        const char* Sql;
        std::function<void(V&)> Edit;
        const char* HandWritten;
    } rows[] = {
        {"select id, name from people order by id",
         [](V& v) {
             v.Limit = v.Offset = true;
             v.LimitText = "2";
             v.OffsetText = "3";
         },
         "SELECT id, name FROM people ORDER BY id LIMIT 2 OFFSET 3"},
        {"select id, name from people order by id limit 1, 2", [](V& v) { v.LimitText = "4"; },
         "SELECT id, name FROM people ORDER BY id LIMIT 1, 4"},
        {"select id from people order by id desc",
         [](V& v) {
             v.Limit = v.Offset = true;
             // The largest number MySQL takes as a limit stands for no limit: the ids run from 6
             // down to 1, four are skipped, and 2 and 1 remain.
             v.LimitText = "18446744073709551615";
             v.OffsetText = "4";
         },
         "SELECT id FROM people ORDER BY id DESC LIMIT 4, 18446744073709551615"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.HandWritten);
        MySQLQuery q(row.Sql);
        TvtQueryPropsMYModel model(&q.Context, q.Part());
        V v = model.Load();
        row.Edit(v);
        model.Apply(v);
        const std::string expected = Rows(row.HandWritten);
        // Two empty outputs would compare equal, so the hand-written query has to return something
        // first.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Rows(q.Text()), expected) << q.Text();
    }
}

// INTO OUTFILE writes, with the FIELDS and LINES chosen, a file python3's csv
// reads back into the table's rows; also under a name with an apostrophe.
TEST_F(MYSQLQueryPropsLive, IntoOutfileWritesAFileCsvReadsWithTheChosenFieldsAndLines) {
    // This is how python prints a list of rows: it puts O'Brien in double quotes because of the
    // apostrophe, and shows the single backslash of row 5 doubled.
    const std::string expected =
        "[['1', 'Ann', 'plain'], ['2', \"O'Brien\", 'has; semicolon'], ['3', 'Zoë', 'say \"hi\"'], "
        "['4', 'Bo', ''], ['5', 'Cy', 'back\\\\slash'], ['6', 'Di', 'last']]\n";
    // The server refuses to write INTO OUTFILE over an existing file, so each round uses a name of
    // its own.
    for (const char* name : {"people.csv", "o'brien's people.csv"}) {
        SCOPED_TRACE(name);
        MySQLQuery q("select id, name, note from people order by id");
        TvtQueryPropsMYModel model(&q.Context, q.Part());
        V v = model.Load();
        v.Into = true;
        v.FileName = liveservers::MariaDB().FilesDir + "/" + name;
        v.FieldsTerminated = {true, ";"};
        v.FieldsEnclosed = {true, "\""};
        // Only character columns are enclosed, so id stands bare in the file while name and note
        // have quotes.
        v.FieldsOptionallyEnclosed = true;
        v.FieldsEscaped.On = true;  // "\\", one backslash to the server
        // Backslash sequences as typed in the dialog, not real line breaks; the server turns them
        // into CR and LF.
        v.LinesTerminated = {true, "\\r\\n"};
        model.Apply(v);
        Rows(q.Text());
        // The reader mirrors the options above: the server puts a backslash before a quote inside
        // an enclosed value, hence escapechar and doublequote=False. The path goes in as an
        // argument, so its apostrophe needs no quoting in the script.
        const testsupport::CommandResult read = testsupport::RunPython(
            "import csv, sys\n"
            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
            "    print(list(csv.reader(f, delimiter=';', quotechar='\"', escapechar='\\\\', doublequote=False,"
            " lineterminator='\\r\\n')))\n",
            {v.FileName});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, expected) << q.Text();
    }
}

// Any text typed for the file name, a FIELDS or LINES option, LIMIT or
// OFFSET is refused with a message or written so that the query reads back
// with the very texts typed: quotes and backslashes never break the SQL.
TEST(MYSQLFuzz, QueryPropsTextsAreRefusedOrReadBackAsTyped) {
    std::mt19937 random(69);
    int applied = 0;
    for (int round = 0; round < 2000; ++round) {
        MySQLQuery q("select a from t");
        TvtQueryPropsMYModel model(&q.Context, q.Part());
        V v = model.Load();
        v.Into = v.Limit = v.Offset = true;
        v.FileName = RandomEntry(random);
        for (const auto option : kMYFileOptions) v.*option = {random() % 2 == 0, RandomEntry(random)};
        // Two rounds in three use plain numbers for LIMIT and OFFSET; with random text there each
        // time, far more rounds would be refused for the numbers and the quoting of the other
        // texts would be tried less.
        v.LimitText = round % 3 ? std::to_string(random()) : RandomEntry(random);
        v.OffsetText = round % 3 ? std::to_string(random() % 100) : RandomEntry(random);
        try {
            model.Apply(v);
        } catch (const Exception&) {
            continue;
        }
        ++applied;
        const std::string text = q.Text();
        MySQLQuery again(text);
        // One SELECT must come back: a text that broke out of its literal could turn the rest into
        // other SQL. It is an ASSERT because the checks below load that SELECT.
        ASSERT_EQ(again.Query.GetUnionSubQueries().size(), 1u) << text;
        // Both sides come from Load, because a typed number can be respelled on the way; a plus
        // sign is dropped, for example.
        EXPECT_EQ(Shown(TvtQueryPropsMYModel(&again.Context, again.Part()).Load()), Shown(model.Load())) << text;
        EXPECT_EQ(TvtQueryPropsMYModel(&again.Context, again.Part()).Load().FileName, v.FileName) << text;
    }
    // Guards against a run in which nearly all rounds are refused and the checks above are hardly
    // reached.
    EXPECT_GT(applied, 100);
}
