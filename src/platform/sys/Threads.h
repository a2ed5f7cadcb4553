#pragma once
// Threads, locks and time for the engine: a thread base in Delphi's manner
// (Execute, a cooperative stop flag, WaitFor, Finished as the very last
// step), named mutexes that every process sees, a monotonic millisecond tick
// and a clock interface that tests can replace.

#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// ---- Time ----

// Milliseconds of a monotonic clock (never goes back, unaffected by changes
// of the wall clock); 64 bits, so it does not wrap.
uint64_t GetTickCount();
void Sleep(uint32_t milliseconds);

class IClock {
public:
    virtual ~IClock() = default;
    virtual uint64_t TickCount() const = 0;  // monotonic milliseconds
    virtual TDateTime Now() const = 0;       // local wall-clock time
};

// GetTickCount and Now of the system.
class TSystemClock : public IClock {
public:
    uint64_t TickCount() const override;
    TDateTime Now() const override;
};
const IClock& SystemClock();

// A clock that moves only when told to, for tests.
class TManualClock : public IClock {
public:
    explicit TManualClock(uint64_t tick = 0, TDateTime now = 0) : tick_(tick), nowMs_(std::llround(now * kMSecsPerDay)) {}
    uint64_t TickCount() const override { return tick_.load(); }
    TDateTime Now() const override { return static_cast<double>(nowMs_.load()) / kMSecsPerDay; }
    // Moves both the tick and the wall clock.
    void Advance(uint64_t milliseconds) {
        tick_ += milliseconds;
        nowMs_ += static_cast<int64_t>(milliseconds);
    }
    void SetNow(TDateTime now) { nowMs_ = std::llround(now * kMSecsPerDay); }

private:
    std::atomic<uint64_t> tick_;
    std::atomic<int64_t> nowMs_;
};

// ---- Stack ----

// The lowest address of the calling thread's stack (0 where the system does
// not tell), asked once per thread: a thread's stack is the size it was made
// with, the main thread's what `ulimit -s` gave the process. A routine whose
// recursion grows with its input bounds the input by what is left below it.
uintptr_t ThreadStackFloor();
// The bytes of stack left below the caller's frame on its thread; SIZE_MAX
// where the floor is not known.
size_t StackLeft();

// ---- Thread base ----

// Derive, override Execute (check Terminated() regularly), then Start().
// A derived class whose members Execute uses must stop the thread in its own
// destructor (Terminate(); WaitFor();); the base destructor only does the
// same as a last resort.
//
// Threads: the object's owner (who holds it) destroys it on another thread,
// and the destructor joins the thread, so the thread never outlives it; it
// must not be destroyed from Execute or OnTerminate.
class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts Execute on a new thread; once only.
    void Start();
    // Asks Execute to stop; it is up to Execute to look.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Waits for the thread to end and gives its ReturnValue. Returns at once
    // when the thread was never started.
    int WaitFor();
    // Waits at most `milliseconds`; true when the thread has finished.
    bool WaitFor(uint32_t milliseconds);
    // Set after Execute and OnTerminate, as the thread's very last step.
    bool Finished() const { return finished_; }
    bool Started() const { return started_; }

    int ReturnValue() const { return returnValue_; }
    // What escaped Execute, if anything (the thread itself never throws).
    std::exception_ptr FatalException() const { return fatal_; }
    std::string FatalMessage() const { return fatalMessage_; }

    // Called on the thread after Execute (also after a failure).
    std::function<void(TThread&)> OnTerminate;

protected:
    virtual void Execute() = 0;
    void SetReturnValue(int value) { returnValue_ = value; }

private:
    void Run();

    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};
    std::atomic<int> returnValue_{0};
    std::exception_ptr fatal_;
    std::string fatalMessage_;
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
};

// ---- Named mutexes ----

// What a named mutex stands for.
enum class TMutexTarget {
    // A file: every handle made with a name of that file, in this process or
    // another, locks the same mutex.
    File,
    // The parts of a split export of the file (name0.ext, name1.ext, ...):
    // a mutex apart from the file's own.
    SplitParts,
    // A folder that files are written into.
    Folder,
    // A file written where it lies, locked by itself (flock on the file open
    // for writing) rather than by a lock file beside it: for a file that its
    // folder may not hold a lock file beside, as an account that may write
    // the file but not its folder sees it. Apart from the file's own mutex.
    FileItself,
};

// The mutex of a file or folder, which every process that can write there
// sees, as a Win32 named mutex: every handle made with a name of the same
// file, in this process or another, locks the same mutex. A file is named by
// what it is, not by the spelling of its path: its folder (reached through
// any links or mounts) and its name in that folder. Like a Win32 mutex it
// may be taken again by the thread that holds it (each Lock needs its
// Unlock); an Unlock by another thread throws. A handle is used by one
// thread; one that goes while holding the mutex releases it, as does the end
// of its process, however it ends.
//
// Other processes see the mutex through an advisory lock (flock) on a hidden
// file in the file's folder: ".tarnwick-lock-<name>.lock" for a file,
// ".tarnwick-parts-<name>.lock" for the parts of a split file,
// ".tarnwick-lock" in a folder for the folder (a name too long for the file
// system is cut and marked with a hash of the whole). It lies beside the
// output because every process that may write the output must be able to
// write there, and sees that folder whatever its temporary folder, /dev/shm
// or mount namespace. It is readable by every account and writable by every
// account that may write in the folder, whatever the umask, from before it
// has its name: NFS emulates flock with byte-range locks, and takes an
// exclusive one only on a file open for writing, so the file is opened for
// writing where that is allowed and for reading elsewhere. Another account
// that may write the output thus waits as a second run of the same account
// does. The holder removes the file as it lets go; one a killed holder left
// is taken over by the next, or removed by RemoveUnusedNamedMutexFile.
//
// A shared handle takes the mutex together with any other shared holders,
// never beside an exclusive one (the file a split export may write beside
// the split export of another name). Within the process a registry keeps one
// entry per file for the exclusive handles, which goes with its last handle.
class TNamedMutex {
public:
    // The mutex of `path` (a full name; a relative one lies in the current
    // folder); a folder's is made when missing (its lock file lies in it),
    // and the handle that made it removes it again when it goes and the
    // folder is empty. Exception naming the path when its folder cannot be
    // reached or made.
    explicit TNamedMutex(std::string_view path, TMutexTarget target = TMutexTarget::File, bool shared = false);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // The path the handle was made with.
    const std::string& Name() const { return name_; }
    // The file whose lock stands for the mutex in other processes.
    const std::string& FileName() const { return fileName_; }
    // Lock and TryLock throw Exception naming the path when its lock file
    // cannot be made or locked (no space, no permission, not a file; said
    // in the user's words when another account's entry that is no file
    // stands there, or the file system has no locks, whose lock file then
    // goes); EFolderNotWritable naming the folder when the folder takes no
    // new file.
    void Lock();
    // True when taken within `milliseconds` (0: only when free now).
    bool TryLock(uint32_t milliseconds = 0);
    void Unlock();

    // Exclusive names currently in the registry (for tests and diagnostics).
    static size_t RegisteredCount();

    struct Shared;

private:
    // Takes the mutex, waiting without limit when `milliseconds` is empty.
    bool Take(std::optional<uint32_t> milliseconds);
    bool TakeShared(std::optional<uint32_t> milliseconds);
    // Lets go of it in this process and in the others once its depth is 0.
    void Release(std::unique_lock<std::mutex>& lock, int depth);
    void ReleaseShared();
    // The lock file locked (exclusive or shared): true with `fd` set, false
    // when `deadline` passed first (none: no limit).
    bool LockFile(const std::optional<std::chrono::steady_clock::time_point>& deadline, bool shared, int& fd);
    // Opens the folder the lock file lies in (a folder target's is made when
    // missing); false with errno.
    bool OpenFolder();

    std::string name_;
    TMutexTarget target_;
    bool sharedLock_;
    std::string folderPath_;  // with "/"
    std::string lockName_;
    std::string fileName_;
    std::string key_;  // the registry's: the folder's device and inode, the lock file's name
    int folder_ = -1;
    bool madeFolder_ = false;
    std::shared_ptr<Shared> shared_;  // exclusive handles only
    int sharedFile_ = -1;              // a shared handle's locked file
    std::thread::id sharedOwner_;
    int heldByThisHandle_ = 0;
};

// The folder a lock file would lie in takes no new file (read-only, or not
// this account's to write).
class EFolderNotWritable : public Exception {
public:
    using Exception::Exception;
};

// Whether a handle of this process holds the mutex of the file `fd` is open
// on as the file itself (TMutexTarget::FileItself): whichever open of the
// file this process locks, the file is then this process's to write.
bool NamedMutexHoldsFile(int fd);

// For tests: lock files, and the whole-file locks of open files
// (LockWholeFile), as a file system this machine may not have keeps them.
// Set before the processes that use it are forked.
struct TLockFileSystemForTesting {
    // No unnamed files (O_TMPFILE): vfat, NFS, many FUSE file systems.
    bool NoUnnamedFiles = false;
    // An exclusive lock only on a file open for writing, as NFS emulates
    // flock (EBADF otherwise).
    bool ExclusiveLockNeedsWrite = false;
    // Called in the process that made a lock file as soon as it has its name.
    std::function<void(const std::string& fileName)> FileNamed;
};
void SetLockFileSystemForTesting(TLockFileSystemForTesting fileSystem);

// flock(2) on the open file `fd` as its file system takes it (the one set
// for tests, else the system's): 0, or -1 with errno.
int LockWholeFile(int fd, int operation);

// Whether a folder entry is the lock file of a named mutex, or one on its way
// to its name (".tarnwick-made-...", where there are no unnamed files).
bool IsNamedMutexFile(std::string_view entry);
// Removes the lock file `entry` of `folder` (ending with "/") when no process
// holds its mutex; a file another account made in a sticky folder stays.
void RemoveUnusedNamedMutexFile(const std::string& folder, std::string_view entry);

// Holds a named mutex for a scope.
class TNamedMutexGuard {
public:
    explicit TNamedMutexGuard(TNamedMutex& m) : m_(m) { m_.Lock(); }
    ~TNamedMutexGuard() { m_.Unlock(); }
    TNamedMutexGuard(const TNamedMutexGuard&) = delete;
    TNamedMutexGuard& operator=(const TNamedMutexGuard&) = delete;

private:
    TNamedMutex& m_;
};
