#include "platform/sys/BackgroundThreads.h"

#include <atomic>

struct TBackgroundThreads::TEntry {
    std::thread Thread;
    std::atomic<bool> Ended{false};
};

TBackgroundThreads::~TBackgroundThreads() {
    std::lock_guard<std::mutex> lock(lock_);
    JoinEndedLocked();
    for (const std::shared_ptr<TEntry>& entry : entries_)
        entry->Thread.detach();
}

void TBackgroundThreads::Start(std::function<void()> work) {
    auto entry = std::make_shared<TEntry>();
    std::lock_guard<std::mutex> lock(lock_);
    JoinEndedLocked();
    // The thread holds its entry, so a thread left at exit never touches the
    // registry. The work goes before Ended is set: joining then waits for
    // nothing the work owned.
    entry->Thread = std::thread([entry, work = std::move(work)]() mutable {
        try {
            work();
        } catch (...) {
        }
        work = nullptr;
        entry->Ended = true;
    });
    entries_.push_back(std::move(entry));
}

void TBackgroundThreads::JoinEndedLocked() {
    std::erase_if(entries_, [](const std::shared_ptr<TEntry>& entry) {
        if (!entry->Ended)
            return false;
        entry->Thread.join();
        return true;
    });
}

size_t TBackgroundThreads::Count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return entries_.size();
}

size_t TBackgroundThreads::Running() const {
    std::lock_guard<std::mutex> lock(lock_);
    size_t running = 0;
    for (const std::shared_ptr<TEntry>& entry : entries_)
        running += entry->Ended ? 0 : 1;
    return running;
}

TBackgroundThreads& BackgroundThreads() {
    static TBackgroundThreads registry;
    return registry;
}
