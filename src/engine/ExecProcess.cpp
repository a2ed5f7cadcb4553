#include "engine/ExecProcess.h"

#include "platform/sys/Process.h"
#include "platform/sys/SysUtils.h"

namespace {

void Deliver(const std::vector<std::string>& lines, const std::function<void(const std::string&)>& handler)
{
    if (!handler) return;
    for (const std::string& line : lines) handler(line);
}

}  // namespace

bool TExecProcess::Run()
{
    exitCode_ = 0;
    stopRequested_ = false;

    TProcessOptions options;
    if (!Trim(CurrentDir).empty()) options.CurrentDir = CurrentDir;
    options.Environment = Environment;
    options.CaptureOutput = CaptureOutput;
    options.CaptureErrors = true;

    TChildProcess child;
    child.Start(CommandLine, options);
    running_ = true;
    struct TRunningFlag {
        std::atomic<bool>& flag;
        ~TRunningFlag() { flag = false; }
    } runningFlag{running_};

    TLineSplitter outSplitter, errSplitter;
    std::vector<std::string> lines;
    std::string out, err;
    uint64_t lastActivity = Clock->TickCount();
    bool terminated = false;
    for (;;) {
        out.clear();
        err.clear();
        const bool alive = child.Poll(out, err, 200);
        if (!out.empty() || !err.empty()) lastActivity = Clock->TickCount();
        lines.clear();
        outSplitter.Add(out, lines);
        if (!alive) outSplitter.Finish(lines);
        Deliver(lines, OnOutputLine);
        lines.clear();
        errSplitter.Add(err, lines);
        if (!alive) errSplitter.Finish(lines);
        Deliver(lines, OnErrorOutput);
        if (!alive) {
            exitCode_ = terminated ? terminateExitCode_.load() : child.ExitCode();
            return exitCode_ == 0;
        }
        if (terminateRequested_ && !terminated) {
            terminated = true;
            child.Terminate();
            continue;
        }
        const uint64_t now = Clock->TickCount();
        if (now > lastActivity && now - lastActivity > TimeoutMs) {
            // A silent program is ended, not left behind.
            child.Terminate();
            throw ETimeoutError();
        }
        if (stopRequested_) return false;
    }
}

bool TExecProcess::Terminate(int exitCode)
{
    // Also before Run has started the program: it is then ended at once.
    terminateExitCode_ = exitCode;
    terminateRequested_ = true;
    return running_;
}
