#pragma once
// Running an external program: an argument vector handed to posix_spawn
// (never a shell, so no argument is ever interpreted), standard output and
// standard error captured through pipes, polling, and termination (SIGTERM,
// then SIGKILL) of the program and everything it started.

#include "platform/sys/Exception.h"

#include <cstdint>
#include <spawn.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where a started program stands: in a process group of its own (so that
// it and what it starts can be ended together), or in a session of its own
// (detached from ours, as a desktop program is).
enum class TSpawnGroup { OwnProcessGroup, OwnSession };

// The one way this program starts another: posix_spawnp of argv (argv[0]
// looked up on PATH when it has no "/"), with the file actions and the
// environment given (null: none, and ours). The program starts with every
// signal at its default handling and nothing blocked, whatever ours are: we
// ignore SIGXFSZ (a file too large is an error here, not our end), and a
// thread may block signals; neither belongs to a program we start. Returns
// 0 with `pid` set, or the error number.
int SpawnProcess(pid_t& pid, const std::vector<std::string>& argv, TSpawnGroup group,
                 const posix_spawn_file_actions_t* actions = nullptr, char* const* envp = nullptr);

struct TProcessOptions {
    std::string CurrentDir;  // the child's working folder when not empty
    // Added to (or replacing in) the inherited environment: NAME, value. A
    // password for a tool goes here or into a 0600 option file, never into
    // the arguments, which every user of the machine can read.
    std::vector<std::pair<std::string, std::string>> Environment;
    bool CaptureOutput = true;  // standard output into a pipe (else /dev/null)
    bool CaptureErrors = true;  // standard error into a pipe (else /dev/null)
};

// Splits chunks of output into lines: LF ends a line, a CR right before it is
// dropped; a partial last line waits for the next chunk or for Finish.
class TLineSplitter {
public:
    // Appends the complete lines of `chunk` (with what was pending) to `lines`.
    void Add(std::string_view chunk, std::vector<std::string>& lines);
    // The pending partial line, if any, as a last line.
    void Finish(std::vector<std::string>& lines);
    const std::string& Pending() const { return pending_; }

private:
    std::string pending_;
};

class TChildProcess {
public:
    TChildProcess() = default;
    // A child still running is terminated (SIGTERM, then SIGKILL) and reaped.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // argv[0] is looked up on PATH when it has no "/". Throws EOSError with
    // the program name and the system's text when it cannot be started.
    void Start(const std::vector<std::string>& argv, const TProcessOptions& options = {});

    // Waits up to `waitMs` for output or the child's end, then appends what
    // the pipes hold to `out` and `err`. Returns false once the child has
    // ended (its whole output then read), true while it runs.
    bool Poll(std::string& out, std::string& err, uint32_t waitMs);

    bool Running();
    // Waits for the end, reading and keeping no more output.
    void Wait();
    // SIGTERM to the child's process group; SIGKILL when it has not ended
    // after `graceMs`. Returns false when no child was running.
    bool Terminate(uint32_t graceMs = 2000);

    int Pid() const { return pid_; }
    bool Exited() const { return exited_; }
    // The exit status; a child ended by a signal gives 128 + the signal number.
    int ExitCode() const { return exitCode_; }
    int TermSignal() const { return termSignal_; }

private:
    bool Reap(bool block);
    void CloseFds();

    int pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool exited_ = false;
    int exitCode_ = 0;
    int termSignal_ = 0;
};

struct TProcessResult {
    int ExitCode = -1;
    bool TimedOut = false;  // ended by the runner after the silence limit
    std::vector<std::string> Output;  // standard output, line by line
    std::vector<std::string> Errors;  // standard error, line by line
};

// Runs to the end. When `silenceLimitMs` is not 0 and the child writes
// nothing for that long, it is terminated and TimedOut is set.
TProcessResult RunProcess(const std::vector<std::string>& argv, const TProcessOptions& options = {},
                          uint32_t silenceLimitMs = 0);
