#include "platform/sys/Threads.h"

#include "platform/sys/Exception.h"

#include <chrono>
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
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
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

struct TNamedMutex::Shared {
    std::recursive_timed_mutex Mutex;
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
    while (heldByThisHandle_ > 0) Unlock();
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    shared_.reset();
    auto it = r.Entries.find(name_);
    if (it != r.Entries.end() && it->second.expired()) r.Entries.erase(it);
}

void TNamedMutex::Lock() {
    shared_->Mutex.lock();
    ++heldByThisHandle_;
}

bool TNamedMutex::TryLock(uint32_t milliseconds) {
    bool taken = milliseconds == 0 ? shared_->Mutex.try_lock()
                                   : shared_->Mutex.try_lock_for(std::chrono::milliseconds(milliseconds));
    if (taken) ++heldByThisHandle_;
    return taken;
}

void TNamedMutex::Unlock() {
    if (heldByThisHandle_ <= 0) throw Exception("Mutex \"" + name_ + "\" is not held");
    --heldByThisHandle_;
    shared_->Mutex.unlock();
}

size_t TNamedMutex::RegisteredCount() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    return r.Entries.size();
}
