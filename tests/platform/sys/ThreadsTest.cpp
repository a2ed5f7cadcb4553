#include "platform/sys/Threads.h"

#include <future>
#include <gtest/gtest.h>

namespace {

class TWorker : public TThread {
public:
    std::promise<void> Running;
    std::shared_future<void> Go;
    bool Fail = false;
    ~TWorker() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        Running.set_value();
        if (Go.valid()) Go.wait();
        if (Fail) throw std::runtime_error("disk full");
        while (!Terminated()) std::this_thread::yield();
        SetReturnValue(42);
    }
};

}  // namespace

TEST(TThread, CooperativeStopAndFinishedLast) {
    TWorker w;
    bool finishedSeenInOnTerminate = true;
    w.OnTerminate = [&](TThread& t) { finishedSeenInOnTerminate = t.Finished(); };
    EXPECT_EQ(w.WaitFor(), 0);  // never started: returns at once
    w.Start();
    w.Running.get_future().wait();
    EXPECT_FALSE(w.Finished());
    EXPECT_THROW(w.Start(), Exception);
    w.Terminate();
    EXPECT_EQ(w.WaitFor(), 42);
    EXPECT_TRUE(w.Finished());
    EXPECT_FALSE(finishedSeenInOnTerminate);
    EXPECT_FALSE(w.FatalException());
}

TEST(TThread, TimedWaitAndCapturedFailure) {
    std::promise<void> go;
    TWorker w;
    w.Go = go.get_future().share();
    w.Fail = true;
    w.Start();
    w.Running.get_future().wait();
    EXPECT_FALSE(w.WaitFor(1u));  // held at the gate: cannot have finished
    go.set_value();
    EXPECT_TRUE(w.WaitFor(60000u));
    EXPECT_TRUE(w.Finished());
    EXPECT_EQ(w.FatalMessage(), "disk full");
    EXPECT_TRUE(w.FatalException());
}

TEST(TNamedMutex, OneMutexPerNameAcrossHandles) {
    size_t before = TNamedMutex::RegisteredCount();
    {
        TNamedMutex a("/out/file.csv");
        TNamedMutex b("/out/file.csv");
        EXPECT_EQ(b.Name(), "/out/file.csv");
        TNamedMutex other("/out/other.csv");
        EXPECT_EQ(TNamedMutex::RegisteredCount(), before + 2);
        a.Lock();
        EXPECT_TRUE(a.TryLock());  // the holding thread may take it again
        a.Unlock();
        bool takenElsewhere = true, otherTaken = false;
        std::thread t([&] {
            TNamedMutex c("/out/file.csv");
            takenElsewhere = c.TryLock(0);
            otherTaken = other.TryLock(0);
            if (otherTaken) other.Unlock();
        });
        t.join();
        EXPECT_FALSE(takenElsewhere);
        EXPECT_TRUE(otherTaken);
        a.Unlock();
        std::thread t2([&] {
            TNamedMutex c("/out/file.csv");
            takenElsewhere = c.TryLock(1000);
            if (takenElsewhere) c.Unlock();
        });
        t2.join();
        EXPECT_TRUE(takenElsewhere);
        EXPECT_THROW(a.Unlock(), Exception);
        // Held by another thread: this one may not release it.
        b.Lock();
        std::thread t3([&] { EXPECT_THROW(b.Unlock(), Exception); });
        t3.join();
        // b goes while holding it: the mutex is free again for the next user.
    }
    EXPECT_EQ(TNamedMutex::RegisteredCount(), before);
    std::thread t4([&] {
        TNamedMutex c("/out/file.csv");
        EXPECT_TRUE(c.TryLock(0));
        c.Unlock();
    });
    t4.join();
}

TEST(Clock, TickIsMonotonicAndManualClockMovesOnRequest) {
    uint64_t t1 = GetTickCount();
    uint64_t t2 = GetTickCount();
    EXPECT_LE(t1, t2);
    TManualClock clock(1000, 45000.5);
    clock.Advance(1500);
    EXPECT_EQ(clock.TickCount(), 2500u);
    EXPECT_DOUBLE_EQ(clock.Now(), 45000.5 + 1500.0 / kMSecsPerDay);
    const IClock& sys = SystemClock();
    EXPECT_GT(sys.Now(), 45000.0);  // after 2023
}
