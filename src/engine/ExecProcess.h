#pragma once
// Runs a console program to its end with its output captured: every line of
// its standard output and standard error goes to a handler, a program that
// says nothing for too long is ended and reported as a timeout, and another
// thread may end it at any time. The program and its arguments are one
// argument vector, never read by a shell; secrets go through Environment or
// a private file, never into the arguments (which every user can read).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/Exception.h"
#include "platform/sys/Threads.h"

class ETimeoutError : public Exception {
public:
    ETimeoutError() : Exception("Timeout error!") {}
};

class TExecProcess {
public:
    // The program (looked up on PATH when it has no "/") and its arguments.
    std::vector<std::string> CommandLine;
    // The working folder, when not blank.
    std::string CurrentDir;
    // Added to the inherited environment.
    std::vector<std::pair<std::string, std::string>> Environment;
    bool CaptureOutput = false;
    // Silence after which the program is ended and ETimeoutError raised.
    uint64_t TimeoutMs = 300000;
    // Not owned; the system clock unless a test sets its own.
    const IClock* Clock = &SystemClock();
    // One call per line, without its line break; called on the thread of Run.
    std::function<void(const std::string&)> OnOutputLine;
    std::function<void(const std::string&)> OnErrorOutput;

    // Runs the program to its end; true when its exit code is 0. Raises
    // EOSError when it cannot be started and ETimeoutError (after ending it)
    // when it is silent for TimeoutMs.
    bool Run();
    // Ends the running program (from any thread; once asked, also a program
    // that Run starts later); Run then returns with ExitCode = exitCode.
    // False when nothing runs yet.
    bool Terminate(int exitCode);
    // Makes Run return false at its next look; the program is ended.
    void RequestStop() { stopRequested_ = true; }

    int ExitCode() const { return exitCode_; }
    bool Running() const { return running_; }

private:
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> terminateRequested_{false};
    std::atomic<int> terminateExitCode_{0};
    std::atomic<int> exitCode_{0};
};
