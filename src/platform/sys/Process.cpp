#include "platform/sys/Process.h"

#include "platform/sys/SysUtils.h"
#include "platform/sys/Threads.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

void TLineSplitter::Add(std::string_view chunk, std::vector<std::string>& lines) {
    size_t start = 0;
    for (size_t i = 0; i < chunk.size(); ++i) {
        if (chunk[i] != '\n') continue;
        pending_.append(chunk.substr(start, i - start));
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        lines.push_back(std::move(pending_));
        pending_.clear();
        start = i + 1;
    }
    pending_.append(chunk.substr(start));
}

void TLineSplitter::Finish(std::vector<std::string>& lines) {
    if (pending_.empty()) return;
    lines.push_back(std::move(pending_));
    pending_.clear();
}

namespace {

// Spawn resources that must go whatever happens.
struct TSpawnSetup {
    posix_spawn_file_actions_t Actions;
    TSpawnSetup() { posix_spawn_file_actions_init(&Actions); }
    ~TSpawnSetup() { posix_spawn_file_actions_destroy(&Actions); }
};

void ClosePipe(int fds[2]) {
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(fds[i]);
}

// Reads what the fd holds without blocking; closes it (fd := -1) at its end.
void Drain(int& fd, std::string& into) {
    if (fd < 0) return;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        ::close(fd);  // end of file, or an error that will not go away
        fd = -1;
        return;
    }
}

}  // namespace

int SpawnProcess(pid_t& pid, const std::vector<std::string>& argv, TSpawnGroup group,
                 const posix_spawn_file_actions_t* actions, char* const* envp) {
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, empty;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (group == TSpawnGroup::OwnSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    const int rc = ::posix_spawnp(&pid, args[0], actions, &attr, args.data(), envp ? envp : environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

TChildProcess::~TChildProcess() {
    if (pid_ > 0 && !exited_) Terminate(2000);
    CloseFds();
}

void TChildProcess::CloseFds() {
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
    outFd_ = errFd_ = -1;
}

void TChildProcess::Start(const std::vector<std::string>& argv, const TProcessOptions& options) {
    if (pid_ > 0) throw Exception("A process was already started by this runner");
    if (argv.empty() || argv[0].empty()) throw Exception("No program to run");
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if ((options.CaptureOutput && ::pipe2(outPipe, O_CLOEXEC) != 0) ||
        (options.CaptureErrors && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
        int code = errno;
        ClosePipe(outPipe);
        ClosePipe(errPipe);
        errno = code;
        RaiseLastOSError("Cannot run \"" + argv[0] + "\"");
    }

    TSpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.Actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.CaptureOutput)
        posix_spawn_file_actions_adddup2(&setup.Actions, outPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&setup.Actions, 1, "/dev/null", O_WRONLY, 0);
    if (options.CaptureErrors)
        posix_spawn_file_actions_adddup2(&setup.Actions, errPipe[1], 2);
    else
        posix_spawn_file_actions_addopen(&setup.Actions, 2, "/dev/null", O_WRONLY, 0);
    if (!Trim(options.CurrentDir).empty())
        posix_spawn_file_actions_addchdir_np(&setup.Actions, options.CurrentDir.c_str());
    // The inherited environment with the additions replacing same-named entries.
    std::vector<std::string> envStrings;
    std::map<std::string, size_t> byName;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        byName[entry.substr(0, entry.find('='))] = envStrings.size();
        envStrings.push_back(std::move(entry));
    }
    for (const auto& [name, value] : options.Environment) {
        auto it = byName.find(name);
        if (it != byName.end())
            envStrings[it->second] = name + "=" + value;
        else
            envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Its own process group, so Terminate reaches what the program starts.
    pid_t pid = -1;
    int rc = SpawnProcess(pid, argv, TSpawnGroup::OwnProcessGroup, &setup.Actions, envp.data());
    if (outPipe[1] >= 0) ::close(outPipe[1]);
    if (errPipe[1] >= 0) ::close(errPipe[1]);
    if (rc != 0) {
        if (outPipe[0] >= 0) ::close(outPipe[0]);
        if (errPipe[0] >= 0) ::close(errPipe[0]);
        errno = rc;
        RaiseLastOSError("Cannot run \"" + argv[0] + "\"");
    }
    pid_ = pid;
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    for (int fd : {outFd_, errFd_})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    exited_ = false;
}

bool TChildProcess::Reap(bool block) {
    if (pid_ <= 0 || exited_) return exited_;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        exited_ = true;
        if (WIFEXITED(status)) {
            exitCode_ = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            termSignal_ = WTERMSIG(status);
            exitCode_ = 128 + termSignal_;
        }
    } else if (r < 0) {
        exited_ = true;  // not our child any more (reaped elsewhere)
        exitCode_ = -1;
    }
    return exited_;
}

bool TChildProcess::Running() {
    if (pid_ <= 0) return false;
    return !Reap(false);
}

bool TChildProcess::Poll(std::string& out, std::string& err, uint32_t waitMs) {
    if (pid_ <= 0) return false;
    pollfd fds[2];
    nfds_t n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (n > 0) {
        int r;
        do {
            r = ::poll(fds, n, static_cast<int>(waitMs));
        } while (r < 0 && errno == EINTR);
    } else if (!Reap(false) && waitMs > 0) {
        // Nothing captured: wait for the end in small steps.
        uint64_t until = GetTickCount() + waitMs;
        while (!Reap(false) && GetTickCount() < until) Sleep(5);
    }
    // Reaped first: once the child has ended, everything it wrote is in the
    // pipes and the drain below gets all of it. Output of programs it left
    // running is not waited for.
    bool ended = Reap(false);
    Drain(outFd_, out);
    Drain(errFd_, err);
    return !ended;
}

void TChildProcess::Wait() {
    Reap(true);
    CloseFds();
}

bool TChildProcess::Terminate(uint32_t graceMs) {
    if (pid_ <= 0 || Reap(false)) return false;
    ::kill(-pid_, SIGTERM);
    uint64_t until = GetTickCount() + graceMs;
    while (!Reap(false)) {
        if (GetTickCount() >= until) {
            ::kill(-pid_, SIGKILL);
            Reap(true);
            break;
        }
        Sleep(5);
    }
    // Whatever else of the group is left goes too.
    ::kill(-pid_, SIGKILL);
    CloseFds();
    return true;
}

TProcessResult RunProcess(const std::vector<std::string>& argv, const TProcessOptions& options,
                          uint32_t silenceLimitMs) {
    TChildProcess child;
    child.Start(argv, options);
    TProcessResult result;
    TLineSplitter outLines, errLines;
    uint64_t lastActivity = GetTickCount();
    std::string out, err;
    for (;;) {
        out.clear();
        err.clear();
        bool more = child.Poll(out, err, 50);
        if (!out.empty() || !err.empty()) lastActivity = GetTickCount();
        outLines.Add(out, result.Output);
        errLines.Add(err, result.Errors);
        if (!more) break;
        if (silenceLimitMs > 0 && GetTickCount() - lastActivity > silenceLimitMs) {
            child.Terminate();
            result.TimedOut = true;
            break;
        }
    }
    outLines.Finish(result.Output);
    errLines.Finish(result.Errors);
    child.Wait();
    result.ExitCode = child.ExitCode();
    return result;
}
