#pragma once
// Threads, locks and time for the engine: a thread base in Delphi's manner
// (Execute, a cooperative stop flag, WaitFor, Finished as the very last
// step), named mutexes that every process sees, a monotonic millisecond tick
// and a clock interface that tests can replace.

#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"

#include <atomic>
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

// A handle to the mutex of a name, which every process of the machine sees,
// as a Win32 named mutex: every handle made with the same name, in this
// process or another, locks the same mutex. Like a Win32 mutex it may be
// taken again by the thread that holds it (each Lock needs its Unlock); an
// Unlock by another thread throws. A handle is used by one thread; one that
// goes while holding the mutex releases it, as does the end of its process,
// however it ends. Within the process a registry keeps one entry per name,
// which goes with the name's last handle; other processes see the mutex
// through an advisory lock (flock) on a file named after a hash of the name
// in /dev/shm (the temporary folder where that is missing), which the
// holder removes as it lets go.
class TNamedMutex {
public:
    explicit TNamedMutex(std::string_view name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    const std::string& Name() const { return name_; }
    // The file whose lock stands for the mutex in other processes.
    const std::string& FileName() const { return fileName_; }
    // Lock and TryLock throw Exception naming the mutex when its file cannot
    // be made or locked (no space, no permission, not a file).
    void Lock();
    // True when taken within `milliseconds` (0: only when free now).
    bool TryLock(uint32_t milliseconds = 0);
    void Unlock();

    // Names currently in the registry (for tests and diagnostics).
    static size_t RegisteredCount();

    struct Shared;

private:
    // Takes the mutex, waiting without limit when `milliseconds` is empty.
    bool Take(std::optional<uint32_t> milliseconds);
    // Lets go of it in this process and in the others once its depth is 0.
    void Release(std::unique_lock<std::mutex>& lock, int depth);

    std::string name_;
    std::string fileName_;
    std::shared_ptr<Shared> shared_;
    int heldByThisHandle_ = 0;
};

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
