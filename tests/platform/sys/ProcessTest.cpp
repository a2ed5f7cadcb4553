#include "platform/sys/Process.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Threads.h"

#include "support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using Lines = std::vector<std::string>;

TEST(TLineSplitter, PartialLinesWaitForTheNextChunk) {
    TLineSplitter s;
    Lines lines;
    s.Add("a\nb", lines);
    EXPECT_EQ(lines, (Lines{"a"}));
    s.Add("c\r\n\r\nd", lines);
    EXPECT_EQ(lines, (Lines{"a", "bc", ""}));
    EXPECT_EQ(s.Pending(), "d");
    s.Finish(lines);
    EXPECT_EQ(lines, (Lines{"a", "bc", "", "d"}));
    s.Finish(lines);
    EXPECT_EQ(lines.size(), 4u);
}

TEST(RunProcess, ArgumentsArePassedLiterally) {
    // Quotes, blanks, $, ; and backquotes reach the program untouched: no shell.
    auto r = RunProcess({"printf", "%s\\n", "a b", "$HOME", "x;y", "`id`", "'q'"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Output, (Lines{"a b", "$HOME", "x;y", "`id`", "'q'"}));
    EXPECT_TRUE(r.Errors.empty());
}

TEST(RunProcess, SeparateStreamsExitCodeEnvironmentAndFolder) {
    testsupport::TempDir tmp;
    TProcessOptions options;
    options.CurrentDir = tmp.path().string();
    options.Environment = {{"TW_SECRET", "s3cret"}, {"HOME", "/elsewhere"}};
    auto r = RunProcess({"sh", "-c", "echo out1; echo err1 >&2; echo \"$TW_SECRET $HOME\"; pwd; printf tail; exit 3"},
                        options);
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_EQ(r.Output, (Lines{"out1", "s3cret /elsewhere", tmp.path().string(), "tail"}));
    EXPECT_EQ(r.Errors, (Lines{"err1"}));
    TProcessOptions quiet;
    quiet.CaptureOutput = false;
    auto q = RunProcess({"sh", "-c", "echo hidden; echo shown >&2"}, quiet);
    EXPECT_TRUE(q.Output.empty());
    EXPECT_EQ(q.Errors, (Lines{"shown"}));
}

TEST(RunProcess, LargeOutputDoesNotBlockThePipes) {
    auto r = RunProcess({"sh", "-c", "seq 1 200000; seq 1 50000 >&2"});
    ASSERT_EQ(r.Output.size(), 200000u);
    EXPECT_EQ(r.Output.back(), "200000");
    EXPECT_EQ(r.Errors.size(), 50000u);
}

TEST(RunProcess, MissingProgramNamesItAndTheSystemText) {
    try {
        RunProcess({"tw-no-such-program"});
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "Cannot run \"tw-no-such-program\": No such file or directory");
    }
    EXPECT_THROW(RunProcess({}), Exception);
}

TEST(TChildProcess, TerminateStopsTheProgramAndWhatItStarted) {
    TChildProcess child;
    // The shell starts a grandchild in the background; both must go.
    child.Start({"sh", "-c", "sleep 300 & echo $!; echo ready; wait"});
    std::string out, err;
    while (out.find("ready\n") == std::string::npos) ASSERT_TRUE(child.Poll(out, err, 60000));
    int grandchild = std::stoi(out);
    EXPECT_TRUE(child.Running());
    EXPECT_TRUE(child.Terminate(5000));
    EXPECT_TRUE(child.Exited());
    EXPECT_EQ(child.TermSignal(), SIGTERM);
    EXPECT_EQ(child.ExitCode(), 128 + SIGTERM);
    EXPECT_FALSE(child.Terminate());  // nothing runs any more
    // The grandchild was killed too: it disappears (or stays a zombie where
    // nothing reaps it). The signal is delivered asynchronously, so look
    // until that happens; it cannot take long.
    auto gone = [&] {
        std::string stat;
        try {
            stat = testsupport::ReadFile("/proc/" + std::to_string(grandchild) + "/stat");
        } catch (...) {
        }
        return stat.empty() || stat.find(") Z") != std::string::npos || stat.find(") X") != std::string::npos;
    };
    uint64_t until = GetTickCount() + 30000;
    while (!gone() && GetTickCount() < until) std::this_thread::yield();
    EXPECT_TRUE(gone());
}

TEST(RunProcess, SilenceLimitEndsAHangingProgram) {
    auto r = RunProcess({"sh", "-c", "echo started; exec sleep 300"}, {}, 200);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_EQ(r.Output, (Lines{"started"}));
    EXPECT_EQ(r.ExitCode, 128 + SIGTERM);
}
