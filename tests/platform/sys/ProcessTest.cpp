#include "platform/sys/Process.h"
#include "platform/sys/ShellServices.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Threads.h"

#include "support/TestSupport.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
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

// Whatever this program ignores or blocks, a program it starts begins with
// every signal at its default and nothing blocked: the program ignores
// SIGXFSZ, and a thread may block signals. Each way of starting one (the
// runner, and the desktop's starts: xdg-open, help, the scheduler) is
// asked, by the started program's own /proc/self/status.
TEST(SpawnProcess, StartedProgramsGetDefaultSignalsAndAnEmptyMask) {
    struct Case {
        const char* Name;
        std::function<void(const std::vector<std::string>&)> Start;
    };
    const Case cases[] = {
        {"RunProcess", [](const std::vector<std::string>& argv) { RunProcess(argv); }},
        {"StartProgram", [](const std::vector<std::string>& argv) {
             TDefaultShellServices().StartProgram(argv[0], {argv.begin() + 1, argv.end()});
         }},
    };
    struct sigaction ignore {}, oldXfsz{}, oldPipe{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldXfsz);
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    testsupport::TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = tmp.file(std::string(c.Name) + ".txt");
        // sed changes no signal of its own (a shell or python3 would).
        c.Start({"sed", "-n", "-E", "/^Sig(Blk|Ign):/w " + file, "/proc/self/status"});
        std::string status;
        auto complete = [&] {
            status = FileExists(file) ? testsupport::ReadFile(file) : std::string();
            return status.find("SigIgn:") != std::string::npos && status.back() == '\n';
        };
        uint64_t until = GetTickCount() + 30000;
        while (!complete() && GetTickCount() < until) std::this_thread::yield();
        ASSERT_TRUE(complete()) << status;
        // Hexadecimal masks, bit n - 1 for signal n.
        auto mask = [&](const std::string& name) {
            const size_t at = status.find(name + ":");
            return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
        };
        EXPECT_EQ(mask("SigBlk"), 0u) << status;
        EXPECT_EQ(mask("SigIgn") & (1ull << (SIGXFSZ - 1)), 0u) << status;
        EXPECT_EQ(mask("SigIgn") & (1ull << (SIGPIPE - 1)), 0u) << status;
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGXFSZ, &oldXfsz, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
}
