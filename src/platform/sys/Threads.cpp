#include "platform/sys/Threads.h"

#include "platform/sys/Exception.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <ctime>
#include <map>

#include <fcntl.h>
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
// unlock by a thread that does not hold it is refused, not undefined. While
// this process holds the mutex, File is its locked file.
struct TNamedMutex::Shared {
    std::mutex Lock;
    std::condition_variable Freed;
    std::thread::id Owner;
    int Depth = 0;
    int File = -1;
};

namespace {

struct Registry {
    std::mutex Lock;
    std::map<std::string, std::weak_ptr<TNamedMutex::Shared>, std::less<>> Entries;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

// Every process sees /dev/shm, whatever its environment (a scheduled run
// has no session folder, and its TMPDIR may differ).
const std::string& MutexFolder() {
    static const std::string folder =
        ::access("/dev/shm", W_OK | X_OK) == 0 && DirectoryExists("/dev/shm") ? "/dev/shm/" : GetTempFolder();
    return folder;
}

[[noreturn]] void ThrowMutexError(const std::string& name, const std::string& fileName, int code) {
    throw Exception("Cannot lock \"" + name + "\" for other processes (\"" + fileName + "\"). " +
                    SysErrorMessage(code));
}

// Locks the file that stands for the mutex in every process: true with `fd`
// set once locked, false when `deadline` passed first (none: no limit).
bool LockMutexFile(const std::string& name, const std::string& fileName,
                   const std::optional<std::chrono::steady_clock::time_point>& deadline, int& fd) {
    for (;;) {
        int file = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Another user's process made it: reading is enough for a lock.
        if (file < 0 && errno == EACCES) file = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (file < 0) ThrowMutexError(name, fileName, errno);
        struct stat held {};
        const int code = ::fstat(file, &held) != 0 ? errno : S_ISREG(held.st_mode) ? 0 : EINVAL;
        if (code != 0) {
            ::close(file);
            ThrowMutexError(name, fileName, code);
        }
        int locked;
        do {
            locked = ::flock(file, deadline ? LOCK_EX | LOCK_NB : LOCK_EX);
        } while (locked != 0 && errno == EINTR && !deadline);
        if (locked != 0) {
            const int code = errno;
            ::close(file);
            if (code != EWOULDBLOCK && code != EINTR) ThrowMutexError(name, fileName, code);
            const auto now = std::chrono::steady_clock::now();
            if (now >= *deadline) return false;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                *deadline - now, std::chrono::milliseconds(10)));
            continue;
        }
        // The holder removes the file as it lets go: a file locked after that
        // stands for nothing, and the name's current file is taken instead.
        struct stat named {};
        if (::lstat(fileName.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            fd = file;
            return true;
        }
        ::close(file);
    }
}

void UnlockMutexFile(const std::string& fileName, int& fd) {
    // Removed while still locked, so no process takes it for the mutex after
    // this; a file another user made stays (the sticky folder refuses).
    (void)::unlink(fileName.c_str());
    ::close(fd);
    fd = -1;
}

}  // namespace

TNamedMutex::TNamedMutex(std::string_view name)
    : name_(name), fileName_(MutexFolder() + "tarnwick-mutex-" + IntToHex(static_cast<int64_t>(StableHash(name)), 16)) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    auto it = r.Entries.find(name_);
    if (it != r.Entries.end()) shared_ = it->second.lock();
    if (!shared_) {
        shared_ = std::make_shared<Shared>();
        r.Entries[name_] = shared_;
    }
}

TNamedMutex::~TNamedMutex() {
    // A handle that goes while holding the mutex releases it, as closing a
    // Win32 mutex handle of an ended owner abandons it.
    if (heldByThisHandle_ > 0) {
        std::unique_lock<std::mutex> lock(shared_->Lock);
        const int depth = heldByThisHandle_;
        heldByThisHandle_ = 0;
        Release(lock, depth);
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    shared_.reset();
    auto it = r.Entries.find(name_);
    if (it != r.Entries.end() && it->second.expired()) r.Entries.erase(it);
}

bool TNamedMutex::Take(std::optional<uint32_t> milliseconds) {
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
            taken = LockMutexFile(name_, fileName_, deadline, fd);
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
        ++heldByThisHandle_;
        return true;
    }
    ++shared_->Depth;
    ++heldByThisHandle_;
    return true;
}

void TNamedMutex::Release(std::unique_lock<std::mutex>& lock, int depth) {
    shared_->Depth -= depth;
    if (shared_->Depth > 0) return;
    shared_->Depth = 0;
    shared_->Owner = std::thread::id();
    if (shared_->File >= 0) UnlockMutexFile(fileName_, shared_->File);
    lock.unlock();
    shared_->Freed.notify_one();
}

void TNamedMutex::Lock() { Take(std::nullopt); }

bool TNamedMutex::TryLock(uint32_t milliseconds) { return Take(milliseconds); }

void TNamedMutex::Unlock() {
    std::unique_lock<std::mutex> lock(shared_->Lock);
    if (heldByThisHandle_ <= 0 || shared_->Owner != std::this_thread::get_id())
        throw Exception("Mutex \"" + name_ + "\" is not held by this thread");
    --heldByThisHandle_;
    Release(lock, 1);
}

size_t TNamedMutex::RegisteredCount() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    return r.Entries.size();
}
