// The dialect kit's own behaviour where a dialect's tests cannot show it:
// a peer that is missing skips, a peer that stops fails naming the text it
// was reading, and the rows check takes any runner (here the sqlite3
// command-line tool as a database's own client) and finds other rows.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKit.h"
#include "support/TestSupport.h"

namespace {

// The order matters: the fake peers below answer by index, so 0 is the expression "first" and 1 is
// the condition "second". Each text equals its original, so any disagreement a test sees comes
// from the peer's script and not from the texts.
std::vector<TvtReadText> TwoTexts() {
    return {{"first", TvtParseEntry::Expression, "a + 1", "a + 1", "", ""},
            {"second", TvtParseEntry::Condition, "a = 1", "a = 1", "", ""}};
}

// What the check reported: its failures' texts and whether it skipped.
struct Reported {
    std::string Failures;
    bool Skipped = false;
    std::string SkipReason;
};

// Runs a check that is expected to fail or skip and returns what it reported as data, so the
// enclosing test can assert on it without failing or skipping itself. Only results raised on the
// calling thread are captured.
template <class F>
Reported Report(F&& check) {
    testing::TestPartResultArray results;
    {
        // The reporter takes over result reporting until its destructor runs, so this scope must
        // hold nothing but the check. Left in place longer, it would also swallow the caller's own
        // expectations.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        check();
    }
    Reported r;
    for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult& part = results.GetTestPartResult(i);
        if (part.skipped()) {
            r.Skipped = true;
            r.SkipReason += part.message();
        } else if (part.failed()) {
            r.Failures += std::string(part.message()) + "\n";
        }
    }
    return r;
}

// The script runs as a Python child process in place of a real parser. It finds the path of the
// JSON cases file as its last argument and answers with lines such as "AT 0" on standard output.
TvtPeer FakePeer(const std::string& script) { return {"fake", {testsupport::Python(), "-c", script}}; }

TEST(DialectKitPeers, AMissingPeerSkipsWithTheReason) {
    const Reported noProgram =
        Report([] { CheckPeerReads({"absent", {"no-such-peer-program"}}, TwoTexts(), {}); });
    EXPECT_TRUE(noProgram.Skipped);
    EXPECT_NE(noProgram.SkipReason.find("no-such-peer-program is not installed"), std::string::npos)
        << noProgram.SkipReason;
    EXPECT_EQ(noProgram.Failures, "");

    // Here the program starts but declares itself unusable: the text after "NO PEER " becomes the
    // skip reason, prefixed with the peer's name.
    const Reported noParser =
        Report([] { CheckPeerReads(FakePeer("print('NO PEER its parser is not installed')"), TwoTexts(), {}); });
    EXPECT_TRUE(noParser.Skipped);
    EXPECT_NE(noParser.SkipReason.find("fake: its parser is not installed"), std::string::npos) << noParser.SkipReason;
    EXPECT_EQ(noParser.Failures, "");
}

TEST(DialectKitPeers, APeerThatStopsFailsNamingTheText) {
    const Reported r = Report([] {
        // os._exit ends Python without flushing its buffers, so the flush on the second print is
        // what delivers both AT lines. The last one seen is "AT 1", which is why the failure must
        // name "second".
        CheckPeerReads(FakePeer("import os, sys\nprint('AT 0')\nprint('AT 1', flush=True)\n"
                                "sys.stderr.write('parser blew up')\nos._exit(3)"),
                       TwoTexts(), {});
    });
    EXPECT_FALSE(r.Skipped);
    EXPECT_NE(r.Failures.find("fake stopped (exit code 3) reading second"), std::string::npos) << r.Failures;
    EXPECT_NE(r.Failures.find("parser blew up"), std::string::npos) << r.Failures;
}

TEST(DialectKitPeers, DisagreementsAndUnreadOriginalsAreReported) {
    // The peer reads the statement it is handed: the expression after
    // "SELECT ", the condition after "SELECT 1 WHERE ".
    const char* script =
        "import json, sys\n"
        "cases = json.load(open(sys.argv[-1]))\n"
        "assert cases[0]['original'] == 'SELECT a + 1' and cases[1]['written'] == 'SELECT 1 WHERE a = 1'\n"
        "print('AT 0'); print('UNREAD 0'); print('AT 1'); print('DIFF 1'); print('DONE')";
    // The last argument lists originals the peer is allowed not to read. "a + 1" is on it, so
    // UNREAD 0 raises no complaint, while DIFF 1 still fails.
    const Reported listed = Report([&] { CheckPeerReads(FakePeer(script), TwoTexts(), {"a + 1"}); });
    EXPECT_NE(listed.Failures.find("fake reads our text of second into another tree: a = 1"), std::string::npos)
        << listed.Failures;
    EXPECT_EQ(listed.Failures.find("cannot read"), std::string::npos) << listed.Failures;

    // With the same answers but an empty list, the unread original becomes a failure.
    const Reported unlisted = Report([&] { CheckPeerReads(FakePeer(script), TwoTexts(), {}); });
    EXPECT_NE(unlisted.Failures.find("the originals fake cannot read"), std::string::npos) << unlisted.Failures;
}

// The sqlite3 tool with a header line, as psql --csv answers.
TvtClientRows SqliteClient(const std::string& database) {
    return TvtClientRows(
        "sqlite3-tool",
        [database](const std::string& sql) {
            const testsupport::CommandResult r = testsupport::Run({"sqlite3", "-bail", "-csv", "-header", database, sql});
            // A refused statement has to surface as an exception, since the returned text alone
            // would not tell an error from a result.
            if (r.exitCode != 0) throw std::runtime_error(r.err);
            return r.out;
        },
        1, testsupport::HaveProgram("sqlite3") ? "" : "the sqlite3 tool is not installed");
}

TEST(DialectKitRows, AnyRunnerComparesRowsAsMultisets) {
    testsupport::TempDir dir;
    const std::string db = dir.file("t.db");
    // The row (2, 'y') is stored twice on purpose, so that losing a duplicate changes the result.
    testsupport::RunPython("import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n"
                           "c.executescript(\"create table t (a integer, b text); "
                           "insert into t values (1, 'x'), (2, 'y'), (2, 'y');\")\n",
                           {db});
    TvtSqliteRows sqlite(db);

    // In the third case the original gives 1, 2, 2 and the distinct text gives 1, 2: equal as
    // sets, different as multisets.
    const std::vector<TvtRowsCase> cases = {
        {"same rows in another order", "select a, b from t order by a", {"select a, b from t order by a desc"}},
        {"refused original", "select nothing from nowhere", {"select 1"}},
        {"a duplicate lost", "select a from t", {"select distinct a from t"}},
        {"our text refused", "select a from t", {"select a frm t"}},
    };
    // The null entry stands for the command-line client, which is built inside the loop.
    for (TvtRowsRunner* runner : std::initializer_list<TvtRowsRunner*>{&sqlite, nullptr}) {
        TvtClientRows client = SqliteClient(db);
        // The skip can only happen on the second pass, after the first runner's expectations have
        // already been checked.
        if (!runner && !client.Unavailable().empty()) GTEST_SKIP() << client.Unavailable();
        TvtRowsRunner& r = runner ? *runner : client;
        SCOPED_TRACE(r.Name());
        std::vector<std::string> ran;
        const Reported reported = Report([&] { ran = CheckSameRows(r, cases); });
        // A case counts as run once its original is accepted, so "refused original" is absent
        // while "our text refused" is listed even though it fails.
        EXPECT_EQ(ran, (std::vector<std::string>{"same rows in another order", "a duplicate lost", "our text refused"}));
        EXPECT_NE(reported.Failures.find("returns other rows for our text of a duplicate lost"), std::string::npos)
            << reported.Failures;
        EXPECT_NE(reported.Failures.find("refuses our text: select a frm t"), std::string::npos) << reported.Failures;
        EXPECT_EQ(reported.Failures.find("another order"), std::string::npos) << reported.Failures;
    }
}

}  // namespace
