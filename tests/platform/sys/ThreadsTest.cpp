#include "platform/sys/Threads.h"

#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A name of this test program's own: the mutexes are seen by every process,
// other test programs running at the same time too.
std::string OwnName(const std::string& name) { return "/out/" + std::to_string(::getpid()) + "/" + name; }

TEST(TNamedMutex, OneMutexPerNameAcrossHandles) {
    const std::string file = OwnName("file.csv");
    size_t before = TNamedMutex::RegisteredCount();
    {
        TNamedMutex a(file);
        TNamedMutex b(file);
        EXPECT_EQ(b.Name(), file);
        TNamedMutex other(OwnName("other.csv"));
        EXPECT_EQ(TNamedMutex::RegisteredCount(), before + 2);
        a.Lock();
        EXPECT_TRUE(a.TryLock());  // the holding thread may take it again
        a.Unlock();
        bool takenElsewhere = true, otherTaken = false;
        std::thread t([&] {
            TNamedMutex c(file);
            takenElsewhere = c.TryLock(0);
            otherTaken = other.TryLock(0);
            if (otherTaken) other.Unlock();
        });
        t.join();
        EXPECT_FALSE(takenElsewhere);
        EXPECT_TRUE(otherTaken);
        a.Unlock();
        std::thread t2([&] {
            TNamedMutex c(file);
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
        TNamedMutex c(file);
        EXPECT_TRUE(c.TryLock(0));
        c.Unlock();
    });
    t4.join();
}

// A child process that takes the mutex of `name`, says so ('L') and holds
// it until it reads a byte, then lets go and says so ('U').
class THoldingProcess {
public:
    explicit THoldingProcess(const std::string& name) {
        if (::pipe(toChild_) != 0 || ::pipe(fromChild_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild_[1]);
            ::close(fromChild_[0]);
            TNamedMutex m(name);
            m.Lock();
            char c = 'L';
            if (::write(fromChild_[1], &c, 1) != 1 || ::read(toChild_[0], &c, 1) < 0) ::_exit(2);
            m.Unlock();
            c = 'U';
            ::_exit(::write(fromChild_[1], &c, 1) == 1 ? 0 : 2);
        }
        ::close(toChild_[0]);
        ::close(fromChild_[1]);
    }
    ~THoldingProcess() {
        ::close(toChild_[1]);
        ::close(fromChild_[0]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // The child's next word: 'L', 'U', or 0 when it ended without one.
    char Says() {
        char c = 0;
        return ::read(fromChild_[0], &c, 1) == 1 ? c : 0;
    }
    void LetGo() {
        const char c = 'G';
        ASSERT_EQ(::write(toChild_[1], &c, 1), 1);
    }
    void Kill() { ::kill(pid_, SIGKILL); }

private:
    pid_t pid_ = -1;
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
};

// A scheduled run beside a manual one: a mutex another process holds is
// not free here until that process lets go of it or ends, however it ends;
// nothing of it is left in the lock folder once it is free.
TEST(TNamedMutex, AnotherProcessHoldingItKeepsItFromThisOne) {
    const std::string name = OwnName("shared.csv");
    TNamedMutex here(name);
    {
        THoldingProcess other(name);
        ASSERT_EQ(other.Says(), 'L');
        EXPECT_FALSE(here.TryLock(0));
        EXPECT_FALSE(here.TryLock(50));
        other.LetGo();
        EXPECT_TRUE(here.TryLock(60000));
        // Free of the other process only once this one lets go.
        ASSERT_EQ(other.Says(), 'U');
        here.Unlock();
    }
    {
        THoldingProcess killed(name);
        ASSERT_EQ(killed.Says(), 'L');
        EXPECT_FALSE(here.TryLock(0));
        killed.Kill();
        EXPECT_EQ(killed.Says(), 0);
        EXPECT_TRUE(here.TryLock(60000));
        here.Unlock();
    }
    EXPECT_FALSE(std::filesystem::exists(here.FileName())) << here.FileName();
}

// A lock file that cannot be made fails the taking with a message that
// names the mutex, and takes nothing within the process either.
TEST(TNamedMutex, ALockFileThatCannotBeMadeIsAnError) {
    TNamedMutex m(OwnName("blocked.csv"));
    ASSERT_TRUE(std::filesystem::create_directory(m.FileName()));
    try {
        m.TryLock(0);
        ADD_FAILURE() << "taken";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(m.Name()), std::string::npos) << e.what();
    }
    EXPECT_THROW(m.Lock(), Exception);
    std::filesystem::remove(m.FileName());
    std::thread other([&] {
        TNamedMutex c(m.Name());
        EXPECT_TRUE(c.TryLock(0));
        c.Unlock();
    });
    other.join();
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
