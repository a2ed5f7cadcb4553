#pragma once
// The owner of the threads nobody may wait for: a probe of a slow network, a
// connection attempt that hangs, a preview the user stopped waiting for, the
// reaper of a child program that never exits. A window that starts one must
// not block on it when it closes, and neither may the program's exit.
//
// The registry keeps every such thread's std::thread. Each Start first joins
// the threads that have ended (their work returned and was destroyed, so the
// join does not block). When the registry goes (the process-wide one at exit,
// after main returns), it joins the ended ones too; those still running are
// left to the process's end: exit() ends every thread with the process, so
// waiting for them would only turn a hung network call into a hung program.
// A thread left so must not use anything that exit destroys: its work should
// own what it uses (shared state, copies), as every caller here does.
//
// Threads: Start, Count and Running may be called from any thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TBackgroundThreads {
public:
    TBackgroundThreads() = default;
    // Joins the ended threads; leaves the running ones to the process's end.
    ~TBackgroundThreads();
    TBackgroundThreads(const TBackgroundThreads&) = delete;
    TBackgroundThreads& operator=(const TBackgroundThreads&) = delete;

    // Runs the work on a new thread the registry owns. What the work throws
    // is dropped: it has nobody to report to, so the work must catch what it
    // wants to keep.
    void Start(std::function<void()> work);
    // Threads held: those running and those ended but not yet joined.
    size_t Count() const;
    // Threads whose work has not ended yet.
    size_t Running() const;

private:
    struct TEntry;
    void JoinEndedLocked();

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<TEntry>> entries_;
};

// The process-wide registry.
TBackgroundThreads& BackgroundThreads();
