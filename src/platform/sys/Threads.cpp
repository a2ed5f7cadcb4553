#include "platform/sys/Threads.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <ctime>
#include <map>
#include <random>

#include <cstdio>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

uint64_t GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

uint64_t TSystemClock::TickCount() const { return GetTickCount(); }
TDateTime TSystemClock::Now() const { return ::Now(); }

const IClock& SystemClock() {
    static const TSystemClock clock;
    return clock;
}

// ---- Stack ----

uintptr_t ThreadStackFloor() {
    thread_local const uintptr_t floor = [] {
        uintptr_t low = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* address = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &address, &size) == 0) low = reinterpret_cast<uintptr_t>(address);
            pthread_attr_destroy(&attr);
        }
        return low;
    }();
    return floor;
}

size_t StackLeft() {
    const uintptr_t floor = ThreadStackFloor();
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (floor == 0) return SIZE_MAX;
    return frame > floor ? frame - floor : 0;
}

// ---- TThread ----

TThread::~TThread() {
    if (thread_.joinable()) {
        Terminate();
        // Run still uses this object after Execute, so the thread is never
        // left running on its own: destroying it on its own thread ends the
        // program here rather than later on freed memory.
        if (thread_.get_id() == std::this_thread::get_id())
            std::terminate();
        thread_.join();
    }
}

void TThread::Start() {
    if (started_.exchange(true)) throw Exception("Thread already started");
    thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
    try {
        Execute();
    } catch (const std::exception& e) {
        fatal_ = std::current_exception();
        fatalMessage_ = e.what();
    } catch (...) {
        fatal_ = std::current_exception();
        fatalMessage_ = "Unknown exception";
    }
    if (OnTerminate) {
        try {
            OnTerminate(*this);
        } catch (...) {
            if (!fatal_) fatal_ = std::current_exception();
        }
    }
    {
        std::lock_guard<std::mutex> lock(doneMutex_);
        finished_ = true;
    }
    doneCv_.notify_all();
}

int TThread::WaitFor() {
    if (!started_) return returnValue_;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return returnValue_;
}

bool TThread::WaitFor(uint32_t milliseconds) {
    if (!started_) return true;
    std::unique_lock<std::mutex> lock(doneMutex_);
    if (!doneCv_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return finished_.load(); }))
        return false;
    lock.unlock();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return true;
}

// ---- Named mutexes ----

// Owner and depth kept by hand: a thread may take the mutex again, and an
// unlock by a thread that does not hold one is refused, not undefined. While
// this process holds the mutex, File is its locked file and Folder the
// folder it lies in.
struct TNamedMutex::Shared {
    std::mutex Lock;
    std::condition_variable Freed;
    std::thread::id Owner;
    int Depth = 0;
    int File = -1;
    int Folder = -1;
};

namespace {

constexpr std::string_view kFileLockPrefix = ".tarnwick-lock-";
constexpr std::string_view kPartsLockPrefix = ".tarnwick-parts-";
constexpr std::string_view kFolderLockName = ".tarnwick-lock";
// A lock file on its way to its name where there are no unnamed files.
constexpr std::string_view kMadePrefix = ".tarnwick-made-";
// Starts the registry's key of a file locked by itself.
constexpr std::string_view kFileItselfKey = "=";
// Ends every file's lock entry, so that the entry never ends with the
// output's own extension: whatever picks a folder's files by their
// extension (*.csv) never takes a lock file for an export's file.
constexpr std::string_view kLockSuffix = ".lock";

struct Registry {
    std::mutex Lock;
    std::map<std::string, std::weak_ptr<TNamedMutex::Shared>, std::less<>> Entries;
};

Registry& TheRegistry()
{
    static Registry r;
    return r;
}

// The lock file's entry for the file `name`: the prefix and the name, or,
// where the file system would not take that, the start of the name marked
// with a hash of the whole.
std::string LockEntryName(std::string_view prefix, std::string_view name, size_t limit)
{
    std::string entry = std::string(prefix) + std::string(name) + std::string(kLockSuffix);
    if (entry.size() <= limit) return entry;
    const std::string mark = "~" + IntToHex(static_cast<int64_t>(StableHash(name)), 16);
    const size_t fixed = prefix.size() + mark.size() + kLockSuffix.size();
    const size_t room = limit > fixed ? limit - fixed : 0;
    return std::string(prefix) + std::string(Utf8LeftBytes(name, room)) + mark + std::string(kLockSuffix);
}

[[noreturn]] void ThrowMutexError(const std::string& name, const std::string& fileName, int code)
{
    throw Exception("Cannot lock \"" + name + "\" for other processes (\"" + fileName + "\"). " +
                    SysErrorMessage(code));
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TLockFileSystemForTesting& EmulatedFileSystem()
{
    static TLockFileSystemForTesting fileSystem;
    return fileSystem;
}

// flock as the file system takes it.
int LockFileHandle(int file, int operation)
{
    if (EmulatedFileSystem().ExclusiveLockNeedsWrite && (operation & LOCK_EX) &&
        (::fcntl(file, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return ::flock(file, operation);
}

// Whether the failure to make a file says that the folder takes none.
bool FolderRefuses(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// A lock file's mode: readable by every account, writable by whoever may
// write in its folder (a file system such as NFS locks only a file open for
// writing, and whoever may write the output must be able to lock it).
mode_t LockFileMode(int folder)
{
    struct stat st {};
    return ::fstat(folder, &st) == 0 ? 0444 | (st.st_mode & 0222) : 0644;
}

// Opens an existing lock file: for writing where this account may, for
// reading elsewhere (a read-only mount, another account's file it may not
// write), which is enough for a lock where the file system locks as Linux
// does. One this account made with another mode is given its mode first.
int OpenExistingLockFile(int folder, const std::string& entry, mode_t mode)
{
    // Non-blocking, so that a FIFO under the name never holds the opener.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int file = ::openat(folder, entry.c_str(), O_RDWR | kFlags);
    if (file >= 0 || !FolderRefuses(errno)) return file;
    file = ::openat(folder, entry.c_str(), O_RDONLY | kFlags);
    struct stat st {};
    if (file < 0 || ::fstat(file, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 07777) == mode ||
        ::fchmod(file, mode) != 0)
        return file;
    const int writable = ::openat(folder, entry.c_str(), O_RDWR | kFlags);
    if (writable < 0) return file;
    ::close(file);
    return writable;
}

void TellNamed(int folder, const std::string& entry)
{
    if (!EmulatedFileSystem().FileNamed) return;
    const int saved = errno;
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    EmulatedFileSystem().FileNamed((n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string()) + "/" + entry);
    errno = saved;
}

// A name for a lock file on its way to its own name, unique in its folder.
std::string MadeLockFileName()
{
    static std::atomic<uint64_t> counter{0};
    static const uint64_t start = std::random_device()() ^ (static_cast<uint64_t>(std::random_device()()) << 32);
    return std::string(kMadePrefix) + IntToHex(static_cast<int64_t>(start + counter++), 16) +
           IntToHex(::getpid(), 8) + std::string(kLockSuffix);
}

// Where there are no unnamed files: the lock file is made under a name of
// its own, given its mode, then linked to its name, or renamed to it where
// there are no hard links (vfat), so that it never has its name with
// another mode. Only where the file system has neither is it made by its
// name and given its mode after. -1 with errno; EEXIST or EAGAIN when the
// name is to be looked up again.
int MakeLockFileByName(int folder, const std::string& entry, mode_t mode)
{
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    std::string made;
    int file = -1;
    for (int tries = 0; file < 0; ++tries) {
        made = MadeLockFileName();
        file = ::openat(folder, made.c_str(), kFlags, mode);
        if (file < 0 && (errno != EEXIST || tries == 100)) return -1;
    }
    // A file system that keeps no modes (vfat) refuses to change one.
    (void)::fchmod(file, mode);
    if (::linkat(folder, made.c_str(), folder, entry.c_str(), 0) == 0) {
        (void)::unlinkat(folder, made.c_str(), 0);
        TellNamed(folder, entry);
        return file;
    }
    int code = errno;
    bool byNameOnly = false;
    if (code == EPERM || code == EOPNOTSUPP || code == ENOSYS || code == EMLINK) {
        if (::renameat2(folder, made.c_str(), folder, entry.c_str(), RENAME_NOREPLACE) == 0) {
            TellNamed(folder, entry);
            return file;
        }
        code = errno;
        byNameOnly = code == EINVAL || code == ENOSYS || code == EOPNOTSUPP;
    }
    (void)::unlinkat(folder, made.c_str(), 0);
    ::close(file);
    if (!byNameOnly) {
        // Removed by a look at the folder (RemoveUnusedNamedMutexFile)
        // before it had its name: made again.
        errno = code == ENOENT ? EAGAIN : code;
        return -1;
    }
    file = ::openat(folder, entry.c_str(), kFlags, mode);
    if (file < 0) return -1;
    TellNamed(folder, entry);
    (void)::fchmod(file, mode);
    return file;
}

// Makes the lock file `entry` with its mode, open for writing: the file,
// or -1 with errno; EEXIST or EAGAIN when the name is to be looked up again.
int MakeLockFile(int folder, const std::string& entry, mode_t mode)
{
    if (EmulatedFileSystem().NoUnnamedFiles) return MakeLockFileByName(folder, entry, mode);
    const int file = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (file < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
        return MakeLockFileByName(folder, entry, mode);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (::fchmod(file, mode) == 0 &&
        ::linkat(AT_FDCWD, path.c_str(), folder, entry.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        TellNamed(folder, entry);
        return file;
    }
    const int code = errno;
    ::close(file);
    if (code == ENOENT || code == EPERM || code == EOPNOTSUPP) return MakeLockFileByName(folder, entry, mode);
    errno = code;
    return -1;
}

// Opens the lock file `entry` of the folder, making it when missing: -1 with
// errno, and `making` set when it was missing and could not be made.
int OpenLockFile(int folder, const std::string& entry, bool& making)
{
    const mode_t mode = LockFileMode(folder);
    for (;;) {
        making = false;
        int file = OpenExistingLockFile(folder, entry, mode);
        if (file >= 0 || errno != ENOENT) return file;
        making = true;
        file = MakeLockFile(folder, entry, mode);
        if (file >= 0 || (errno != EEXIST && errno != EAGAIN)) return file;
    }
}

// Removes the lock file `entry` when it is still the locked `file`: the name
// is then free, and a process that waits on the old file takes the name's
// new one instead. A file another account made in a sticky folder stays.
void RemoveLockFile(int folder, const std::string& entry, int file)
{
    struct stat held {};
    struct stat named {};
    if (::fstat(file, &held) == 0 && ::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, named))
        (void)::unlinkat(folder, entry.c_str(), 0);
}

// An entry another account made under a lock file's name that is no file
// (a link, a FIFO, a socket, a folder) keeps every export from locking the
// output: said so in the user's words, naming it.
void RefuseForeignEntry(int folder, const std::string& entry, const std::string& name, const std::string& fileName)
{
    struct stat st {};
    if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode) ||
        st.st_uid == ::geteuid())
        return;
    const char* kind = S_ISLNK(st.st_mode)    ? "a link"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISDIR(st.st_mode)  ? "a folder"
                                              : "a device";
    throw Exception("Another account's entry \"" + fileName + "\" (" + kind + ") blocks the output \"" + name +
                    "\": it stands where exports keep the output's lock file. That account or the owner of the "
                    "folder can remove it.");
}

}  // namespace

TNamedMutex::TNamedMutex(std::string_view path, TMutexTarget target, bool shared)
    : name_(path), target_(target), sharedLock_(shared)
{
    const std::string full = ExpandFileName(name_);
    if (target_ == TMutexTarget::Folder) {
        folderPath_ = IncludeTrailingPathDelimiter(full);
        lockName_ = kFolderLockName;
    } else if (target_ == TMutexTarget::FileItself) {
        folderPath_ = ExtractFilePath(full);
        lockName_ = ExtractFileName(full);
        if (lockName_.empty()) ThrowMutexError(name_, full, EISDIR);
    } else {
        folderPath_ = ExtractFilePath(full);
        const std::string file = ExtractFileName(full);
        if (file.empty()) ThrowMutexError(name_, full, EISDIR);
        lockName_ = LockEntryName(target_ == TMutexTarget::File ? kFileLockPrefix : kPartsLockPrefix, file,
                                  FileNameLimit(folderPath_));
    }
    fileName_ = folderPath_ + lockName_;
    if (!OpenFolder()) ThrowMutexError(name_, fileName_, errno);
    if (sharedLock_) return;
    // One entry per lock file, however the path was spelt.
    struct stat folder {};
    if (::fstat(folder_, &folder) != 0) {
        const int code = errno;
        ::close(folder_);
        ThrowMutexError(name_, fileName_, code);
    }
    key_ = std::string(target_ == TMutexTarget::FileItself ? kFileItselfKey : std::string_view()) +
           std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) + "/" + lockName_;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    auto it = r.Entries.find(key_);
    if (it != r.Entries.end()) shared_ = it->second.lock();
    if (!shared_) {
        shared_ = std::make_shared<Shared>();
        r.Entries[key_] = shared_;
    }
}

TNamedMutex::~TNamedMutex()
{
    // A handle that goes while holding the mutex releases it, as closing a
    // Win32 mutex handle of an ended owner abandons it.
    if (heldByThisHandle_ > 0) {
        if (sharedLock_) {
            heldByThisHandle_ = 0;
            ReleaseShared();
        } else {
            std::unique_lock<std::mutex> lock(shared_->Lock);
            const int depth = heldByThisHandle_;
            heldByThisHandle_ = 0;
            Release(lock, depth);
        }
    }
    if (shared_) {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.Lock);
        shared_.reset();
        auto it = r.Entries.find(key_);
        if (it != r.Entries.end() && it->second.expired()) r.Entries.erase(it);
    }
    if (folder_ >= 0) ::close(folder_);
    // Made for the lock and left empty: as it was before. A folder that
    // holds anything, another process's lock file too, stays.
    if (madeFolder_) (void)::rmdir(folderPath_.c_str());
}

bool TNamedMutex::OpenFolder()
{
    if (folder_ >= 0) ::close(folder_);
    folder_ = ::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ >= 0 || target_ != TMutexTarget::Folder || errno != ENOENT) return folder_ >= 0;
    if (!ForceDirectories(folderPath_)) return false;
    madeFolder_ = true;
    folder_ = ::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder_ >= 0;
}

bool TNamedMutex::LockFile(const std::optional<std::chrono::steady_clock::time_point>& deadline, bool shared,
                           int& fd)
{
    for (;;) {
        bool making = false;
        const int file = target_ == TMutexTarget::FileItself
                             ? ::openat(folder_, lockName_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                             : OpenLockFile(folder_, lockName_, making);
        if (file < 0) {
            const int code = errno;
            // A folder made for the lock may have been removed by its maker
            // as it let go: made again.
            if (code == ENOENT && target_ == TMutexTarget::Folder && !DirectoryExists(folderPath_) && OpenFolder())
                continue;
            if (making && FolderRefuses(code))
                throw EFolderNotWritable("Cannot write in the folder \"" + folderPath_ + "\". " + SysErrorMessage(code));
            if (target_ != TMutexTarget::FileItself) RefuseForeignEntry(folder_, lockName_, name_, fileName_);
            ThrowMutexError(name_, fileName_, code);
        }
        struct stat held {};
        const int code = ::fstat(file, &held) != 0 ? errno
                         : S_ISREG(held.st_mode) ? 0
                         : S_ISDIR(held.st_mode) ? EISDIR
                                                 : EINVAL;
        if (code != 0) {
            ::close(file);
            if (target_ != TMutexTarget::FileItself) RefuseForeignEntry(folder_, lockName_, name_, fileName_);
            ThrowMutexError(name_, fileName_, code);
        }
        const int operation = (shared ? LOCK_SH : LOCK_EX) | (deadline ? LOCK_NB : 0);
        int locked;
        do {
            locked = LockFileHandle(file, operation);
        } while (locked != 0 && errno == EINTR && !deadline);
        if (locked != 0) {
            // A file system that locks only a file open for writing (NFS),
            // and a lock file this account may only read.
            const int failure = errno == EBADF && (::fcntl(file, F_GETFL) & O_ACCMODE) == O_RDONLY ? EACCES : errno;
            if (failure == ENOLCK) {
                // No process can hold a lock there: the lock file stands
                // for nothing, and goes.
                if (target_ != TMutexTarget::FileItself) RemoveLockFile(folder_, lockName_, file);
                ::close(file);
                throw Exception("Cannot lock \"" + name_ + "\" for other processes: the file system of \"" +
                                folderPath_ + "\" offers no file locks (" + SysErrorMessage(ENOLCK) +
                                "), so an export there could write over another's. Export to a folder on "
                                "another file system, or mount this one with locks.");
            }
            ::close(file);
            if (failure != EWOULDBLOCK && failure != EINTR) ThrowMutexError(name_, fileName_, failure);
            const auto now = std::chrono::steady_clock::now();
            if (now >= *deadline) return false;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(*deadline - now, std::chrono::milliseconds(10)));
            continue;
        }
        // The holder removes the file as it lets go (or a run replaces the
        // file itself): a file locked after that stands for nothing, and the
        // name's current file is taken instead.
        struct stat named {};
        if (::fstatat(folder_, lockName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, held)) {
            fd = file;
            return true;
        }
        ::close(file);
    }
}

bool TNamedMutex::Take(std::optional<uint32_t> milliseconds)
{
    if (sharedLock_) return TakeShared(milliseconds);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (milliseconds) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*milliseconds);
    std::unique_lock<std::mutex> lock(shared_->Lock);
    const auto me = std::this_thread::get_id();
    if (shared_->Owner != me) {
        const auto free = [&] { return shared_->Depth == 0; };
        if (!deadline)
            shared_->Freed.wait(lock, free);
        else if (!shared_->Freed.wait_until(lock, *deadline, free))
            return false;
        // Taken within the process; the other processes are waited for
        // without blocking this process's other handles.
        shared_->Owner = me;
        shared_->Depth = 1;
        lock.unlock();
        bool taken = false;
        int fd = -1;
        try {
            taken = LockFile(deadline, false, fd);
        } catch (...) {
            lock.lock();
            Release(lock, 1);
            throw;
        }
        lock.lock();
        if (!taken) {
            Release(lock, 1);
            return false;
        }
        shared_->File = fd;
        shared_->Folder = ::fcntl(folder_, F_DUPFD_CLOEXEC, 0);
        ++heldByThisHandle_;
        return true;
    }
    ++shared_->Depth;
    ++heldByThisHandle_;
    return true;
}

bool TNamedMutex::TakeShared(std::optional<uint32_t> milliseconds)
{
    if (heldByThisHandle_ > 0) {
        if (sharedOwner_ != std::this_thread::get_id())
            throw Exception("Mutex \"" + name_ + "\" is held by another thread");
        ++heldByThisHandle_;
        return true;
    }
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (milliseconds) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*milliseconds);
    if (!LockFile(deadline, true, sharedFile_)) return false;
    sharedOwner_ = std::this_thread::get_id();
    heldByThisHandle_ = 1;
    return true;
}

void TNamedMutex::Release(std::unique_lock<std::mutex>& lock, int depth)
{
    shared_->Depth -= depth;
    if (shared_->Depth > 0) return;
    shared_->Depth = 0;
    shared_->Owner = std::thread::id();
    if (shared_->File >= 0) {
        // Removed while still locked, so no process takes it for the mutex
        // after this.
        if (target_ != TMutexTarget::FileItself) RemoveLockFile(shared_->Folder, lockName_, shared_->File);
        ::close(shared_->File);
        shared_->File = -1;
    }
    if (shared_->Folder >= 0) ::close(shared_->Folder);
    shared_->Folder = -1;
    lock.unlock();
    shared_->Freed.notify_one();
}

void TNamedMutex::ReleaseShared()
{
    // The last holder removes the file: the one that can turn its shared
    // lock into the only one.
    if (LockFileHandle(sharedFile_, LOCK_EX | LOCK_NB) == 0) RemoveLockFile(folder_, lockName_, sharedFile_);
    ::close(sharedFile_);
    sharedFile_ = -1;
    sharedOwner_ = std::thread::id();
}

void TNamedMutex::Lock() { Take(std::nullopt); }

bool TNamedMutex::TryLock(uint32_t milliseconds) { return Take(milliseconds); }

void TNamedMutex::Unlock()
{
    if (sharedLock_) {
        if (heldByThisHandle_ <= 0 || sharedOwner_ != std::this_thread::get_id())
            throw Exception("Mutex \"" + name_ + "\" is not held by this thread");
        if (--heldByThisHandle_ == 0) ReleaseShared();
        return;
    }
    std::unique_lock<std::mutex> lock(shared_->Lock);
    if (heldByThisHandle_ <= 0 || shared_->Owner != std::this_thread::get_id())
        throw Exception("Mutex \"" + name_ + "\" is not held by this thread");
    --heldByThisHandle_;
    Release(lock, 1);
}

size_t TNamedMutex::RegisteredCount()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    return r.Entries.size();
}

bool IsNamedMutexFile(std::string_view entry)
{
    return entry == kFolderLockName || entry.starts_with(kFileLockPrefix) || entry.starts_with(kPartsLockPrefix) ||
           entry.starts_with(kMadePrefix);
}

bool NamedMutexHoldsFile(int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) != 0) return false;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    for (const auto& [key, entry] : r.Entries) {
        if (!key.starts_with(kFileItselfKey)) continue;
        const std::shared_ptr<TNamedMutex::Shared> shared = entry.lock();
        if (!shared) continue;
        std::lock_guard<std::mutex> held(shared->Lock);
        struct stat locked {};
        if (shared->File >= 0 && ::fstat(shared->File, &locked) == 0 && SameFile(locked, file)) return true;
    }
    return false;
}

void SetLockFileSystemForTesting(TLockFileSystemForTesting fileSystem)
{
    EmulatedFileSystem() = std::move(fileSystem);
}

int LockWholeFile(int fd, int operation) { return LockFileHandle(fd, operation); }

void RemoveUnusedNamedMutexFile(const std::string& folder, std::string_view entry)
{
    if (!IsNamedMutexFile(entry)) return;
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const std::string name(entry);
    const int file = OpenExistingLockFile(dir, name, LockFileMode(dir));
    if (file >= 0) {
        struct stat st {};
        // Free of every holder: a process that opened it meanwhile finds it
        // gone once it has the lock, and takes the name's new file.
        if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && LockFileHandle(file, LOCK_EX | LOCK_NB) == 0)
            RemoveLockFile(dir, name, file);
        ::close(file);
    }
    ::close(dir);
}
