#include "platform/sys/BackgroundThreads.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <memory>

namespace {

// Spins until no thread of the registry runs; the work's own end is not yet
// the thread's end, so the test waits for the registry to see it.
void WaitUntilEnded(const TBackgroundThreads& threads) {
    while (threads.Running() != 0)
        std::this_thread::yield();
}

TEST(BackgroundThreads, EndedThreadsAreJoinedWhenTheNextOneStarts) {
    TBackgroundThreads threads;
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    threads.Start([ran] { ran->set_value(); });
    done.wait();
    WaitUntilEnded(threads);
    EXPECT_EQ(threads.Count(), 1u);

    auto release = std::make_shared<std::latch>(1);
    threads.Start([release] { release->wait(); });
    EXPECT_EQ(threads.Count(), 1u);  // the first joined, the second held
    EXPECT_EQ(threads.Running(), 1u);
    release->count_down();
    WaitUntilEnded(threads);
}

TEST(BackgroundThreads, WorkIsDestroyedBeforeTheThreadCountsAsEnded) {
    // Joining an ended thread must not wait for what its work owned (a
    // database to close, a window pointer to drop).
    TBackgroundThreads threads;
    auto owned = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owned;
    threads.Start([owned = std::move(owned)] {});
    WaitUntilEnded(threads);
    EXPECT_TRUE(watch.expired());
}

TEST(BackgroundThreads, WorkThatThrowsEndsItsThreadOnly) {
    TBackgroundThreads threads;
    threads.Start([] { throw std::runtime_error("lost"); });
    WaitUntilEnded(threads);
    EXPECT_EQ(threads.Count(), 1u);
}

TEST(BackgroundThreads, GoingAwayDoesNotWaitForAHungThread) {
    auto release = std::make_shared<std::latch>(1);
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    {
        TBackgroundThreads threads;
        threads.Start([release, finished] {
            release->wait();
            finished->set_value();
        });
        auto quick = std::make_shared<std::promise<void>>();
        std::future<void> started = quick->get_future();
        threads.Start([quick] { quick->set_value(); });
        started.wait();
    }  // would block here for ever if the hung thread were joined
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    release->count_down();
    done.wait();
}

}  // namespace
