/*
 * Stands in for C library calls that change names or flush data, with versions that can kill the
 * process or fail on demand. Each goes through Step, which counts and may raise SIGKILL, then
 * through Fails, which may answer with a chosen errno, and last makes the kernel call itself.
 * KillBefore resets the counters Step reads and FailCalls those Fails reads; neither touches the
 * other's. RunInChild forks, arms the kill in the child and gets the call count back over a pipe.
 * Snapshot, Differences and HiddenEntries examine a folder's state around such a run.
 */
#include "KillPoints.h"

#include "support/TestSupport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Calls left before the one that ends the process; below 0: never.
std::atomic<long> gLeft{-1};
std::atomic<long> gCounted{0};

// Kills when the calls left were 0 before this one was taken off. With KillBefore(2) the first two
// calls bring gLeft to 1 and 0, and the third dies before it reaches the kernel.
void Step()
{
    gCounted.fetch_add(1);
    if (gLeft.load() >= 0 && gLeft.fetch_sub(1) == 0) raise(SIGKILL);
}

// The function whose calls fail, the first of them (below 0: none) and how
// many, and with which error.
std::atomic<const char*> gFailCall{nullptr};
std::atomic<long> gFailFirst{-1};
std::atomic<long> gFailCount{0};
std::atomic<int> gFailError{0};
std::atomic<long> gFailCounted{0};

// Counts a call only while its exact name is armed, so rename and renameat stay apart. With index
// 2 and count 3, calls 2, 3 and 4 fail and call 5 goes through again.
bool Fails(const char* call)
{
    const char* failing = gFailCall.load();
    if (!failing || std::strcmp(failing, call) != 0) return false;
    const long n = gFailCounted.fetch_add(1);
    const long first = gFailFirst.load();
    if (first < 0 || n < first || n >= first + gFailCount.load()) return false;
    errno = gFailError.load();
    return true;
}

// The system calls themselves: the C library's own functions are stood in
// for here, so they cannot be called.
int Result(long r)
{
    // syscall has already set errno by now, so just the value is narrowed.
    if (r < 0) return -1;
    return static_cast<int>(r);
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) noexcept
{
    Step();
    if (Fails("rename")) return -1;
    return Result(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    Step();
    if (Fails("renameat")) return -1;
    return Result(syscall(SYS_renameat2, fromDir, from, toDir, to, 0));
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    Step();
    if (Fails("renameat2")) return -1;
    return Result(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}

int link(const char* from, const char* to) noexcept
{
    Step();
    if (Fails("link")) return -1;
    return Result(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    Step();
    if (Fails("linkat")) return -1;
    return Result(syscall(SYS_linkat, fromDir, from, toDir, to, flags));
}

int unlink(const char* path) noexcept
{
    Step();
    if (Fails("unlink")) return -1;
    return Result(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

int unlinkat(int dir, const char* path, int flags) noexcept
{
    Step();
    if (Fails("unlinkat")) return -1;
    return Result(syscall(SYS_unlinkat, dir, path, flags));
}

int rmdir(const char* path) noexcept
{
    Step();
    if (Fails("rmdir")) return -1;
    return Result(syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR));
}

int remove(const char* path) noexcept
{
    Step();
    if (Fails("remove")) return -1;
    // This is one counted call though it may need two kernel calls: a folder answers the plain
    // unlink with EISDIR, and no other error leads to the second try.
    long r = syscall(SYS_unlinkat, AT_FDCWD, path, 0);
    if (r < 0 && errno == EISDIR) r = syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR);
    return Result(r);
}

int fsync(int fd)
{
    Step();
    if (Fails("fsync")) return -1;
    return Result(syscall(SYS_fsync, fd));
}

int fdatasync(int fd)
{
    Step();
    if (Fails("fdatasync")) return -1;
    return Result(syscall(SYS_fdatasync, fd));
}

}  // extern "C"

namespace killpoints {

void KillBefore(long index)
{
    gCounted = 0;
    gLeft = index;
}

long Counted() { return gCounted.load(); }

void FailCalls(const char* call, long index, int error, long count)
{
    // The name goes first and comes back last, so a call that starts meanwhile finds nothing
    // armed. The pointer itself is kept, so the text must outlive the arming.
    gFailCall = nullptr;
    gFailCounted = 0;
    gFailFirst = index;
    gFailCount = count;
    gFailError = error;
    gFailCall = call;
}

long CountedOf() { return gFailCounted.load(); }

TFolderState Snapshot(const std::filesystem::path& folder)
{
    TFolderState entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        entries[name] = entry.is_directory() ? "/" : testsupport::ReadFile(entry.path().string());
    }
    return entries;
}

std::string Differences(const TFolderState& before, const TFolderState& after)
{
    std::string text;
    int shown = 0;
    for (const auto& [name, bytes] : after) {
        auto it = before.find(name);
        // Both loops share the limit of five names, and equal entries do not use it up. An empty
        // text means no difference.
        if ((it == before.end() || it->second != bytes) && shown++ < 5) text += " changed or new: " + name;
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name) && shown++ < 5) text += " gone: " + name;
    return text;
}

std::vector<std::string> HiddenEntries(const TFolderState& state)
{
    std::vector<std::string> hidden;
    for (const auto& [name, bytes] : state)
        if (name.front() == '.' || name.find("/.") != std::string::npos) hidden.push_back(name);
    return hidden;
}

TChildEnd RunInChild(const std::function<void()>& run, long killAt, long killAfterMicroseconds)
{
    int counts[2];
    TChildEnd end;
    if (pipe(counts) != 0) return end;
    const pid_t child = fork();
    if (child == 0) {
        close(counts[0]);
        if (killAfterMicroseconds > 0) {
            // SIGALRM ends the process as SIGKILL would: nothing of it runs.
            signal(SIGALRM, SIG_DFL);
            // setitimer wants the microseconds below one million: 1500000 becomes 1 second and
            // 500000.
            const itimerval timer{{0, 0}, {killAfterMicroseconds / 1000000, killAfterMicroseconds % 1000000}};
            setitimer(ITIMER_REAL, &timer, nullptr);
        }
        KillBefore(killAt);
        int code = 0;
        try {
            run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            code = 1;
        }
        const long calls = Counted();
        if (::write(counts[1], &calls, sizeof calls) != sizeof calls) code = 2;
        // _exit skips the exit handlers and the stdio flush, which could repeat output the parent
        // had buffered before the fork.
        _exit(code);
    }
    // While the parent held its own write end open, the read below would not end for a child
    // killed before it wrote its count.
    close(counts[1]);
    if (child < 0) {
        close(counts[0]);
        return end;
    }
    long calls = 0;
    if (::read(counts[0], &calls, sizeof calls) == sizeof calls) end.Calls = calls;
    close(counts[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return end;
    end.Killed = WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGALRM);
    if (WIFEXITED(status)) end.ExitCode = WEXITSTATUS(status);
    return end;
}

}  // namespace killpoints
