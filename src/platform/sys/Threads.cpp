#include "platform/sys/Threads.h"

#include "platform/sys/Exception.h"

#include <chrono>
#include <exception>
#include <ctime>
#include <map>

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
// unlock by a thread that does not hold it is refused, not undefined.
struct TNamedMutex::Shared {
    std::mutex Lock;
    std::condition_variable Freed;
    std::thread::id Owner;
    int Depth = 0;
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

}  // namespace

TNamedMutex::TNamedMutex(std::string_view name) : name_(name) {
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
        shared_->Depth -= heldByThisHandle_;
        heldByThisHandle_ = 0;
        if (shared_->Depth <= 0) {
            shared_->Depth = 0;
            shared_->Owner = std::thread::id();
            lock.unlock();
            shared_->Freed.notify_one();
        }
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    shared_.reset();
    auto it = r.Entries.find(name_);
    if (it != r.Entries.end() && it->second.expired()) r.Entries.erase(it);
}

void TNamedMutex::Lock() {
    std::unique_lock<std::mutex> lock(shared_->Lock);
    const auto me = std::this_thread::get_id();
    if (shared_->Owner != me) {
        shared_->Freed.wait(lock, [&] { return shared_->Depth == 0; });
        shared_->Owner = me;
    }
    ++shared_->Depth;
    ++heldByThisHandle_;
}

bool TNamedMutex::TryLock(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(shared_->Lock);
    const auto me = std::this_thread::get_id();
    if (shared_->Owner != me) {
        if (!shared_->Freed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                     [&] { return shared_->Depth == 0; }))
            return false;
        shared_->Owner = me;
    }
    ++shared_->Depth;
    ++heldByThisHandle_;
    return true;
}

void TNamedMutex::Unlock() {
    std::unique_lock<std::mutex> lock(shared_->Lock);
    if (heldByThisHandle_ <= 0 || shared_->Owner != std::this_thread::get_id())
        throw Exception("Mutex \"" + name_ + "\" is not held by this thread");
    --heldByThisHandle_;
    if (--shared_->Depth == 0) {
        shared_->Owner = std::thread::id();
        lock.unlock();
        shared_->Freed.notify_one();
    }
}

size_t TNamedMutex::RegisteredCount() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    return r.Entries.size();
}
