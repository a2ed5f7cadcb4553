#include "platform/sys/Threads.h"

#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "support/NfsLikeMount.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// A folder of the test's own, removed with everything in it.
class TFolder {
public:
    TFolder() : path_(CreatePrivateTempFolder("twmutex")) {}
    ~TFolder() { DeleteFolderTree(path_); }
    const std::string& Path() const { return path_; }  // with "/"
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// The entries of a folder, hidden ones too, sorted.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TNamedMutex, OneMutexPerFileAcrossHandles) {
    TFolder folder;
    const std::string file = folder.File("file.csv");
    size_t before = TNamedMutex::RegisteredCount();
    {
        TNamedMutex a(file);
        TNamedMutex b(file);
        EXPECT_EQ(b.Name(), file);
        TNamedMutex other(folder.File("other.csv"));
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
    // Nothing of the mutex is left beside the file.
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{});
}

// Every spelling of one file is one mutex: through a symlinked folder, with
// "./", "//" and ".." in it, relative to the current folder; the holding
// thread takes it again by any of them. Names that only look alike ("\" and
// "_") are other mutexes.
TEST(TNamedMutex, EverySpellingOfOneFileIsOneMutex) {
    TFolder folder;
    std::filesystem::create_directory(folder.File("real"));
    std::filesystem::create_directory(folder.File("real/sub"));
    std::filesystem::create_directory_symlink(folder.File("real"), folder.File("via"));
    const std::string file = folder.File("real/book.xls");
    const std::string cwd = GetCurrentDir();
    ASSERT_EQ(::chdir(folder.File("via/sub").c_str()), 0);
    const size_t before = TNamedMutex::RegisteredCount();
    {
        TNamedMutex held(file);
        held.Lock();
        const struct {
            const char* what;
            std::string path;
        } spellings[] = {
            {"a symlinked folder", folder.File("via/book.xls")},
            {"./", folder.File("real/./book.xls")},
            {"//", folder.Path() + "/real//book.xls"},
            {"..", folder.File("real/sub/../book.xls")},
            {"relative, from a folder reached through a link", "../book.xls"},
        };
        for (const auto& s : spellings) {
            SCOPED_TRACE(s.what);
            TNamedMutex again(s.path);
            EXPECT_TRUE(again.TryLock(0));
            again.Unlock();
            bool taken = true;
            std::thread other([&] {
                TNamedMutex elsewhere(s.path);
                taken = elsewhere.TryLock(0);
            });
            other.join();
            EXPECT_FALSE(taken);
        }
        EXPECT_EQ(TNamedMutex::RegisteredCount(), before + 1);
        bool taken = false;
        std::thread other([&] {
            TNamedMutex alike(folder.File("real/a\\b.xls"));
            TNamedMutex underscore(folder.File("real/a_b.xls"));
            taken = alike.TryLock(0) && underscore.TryLock(0);
        });
        other.join();
        EXPECT_TRUE(taken);
        held.Unlock();
    }
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

// A child process that runs `body` with two pipes: it tells the test a
// letter (Say) and waits for one (Hear).
class TChild {
public:
    explicit TChild(const std::function<void(TChild&)>& body) {
        if (::pipe(toChild_) != 0 || ::pipe(fromChild_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild_[1]);
            ::close(fromChild_[0]);
            // The child never goes back into the test program.
            try {
                body(*this);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(toChild_[0]);
        ::close(fromChild_[1]);
    }
    ~TChild() {
        ::close(toChild_[1]);
        ::close(fromChild_[0]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // In the child.
    void Say(char c) {
        if (::write(fromChild_[1], &c, 1) != 1) ::_exit(2);
    }
    void Hear() {
        char c = 0;
        if (::read(toChild_[0], &c, 1) < 0) ::_exit(2);
    }
    // In the test: the child's next letter, 0 when it ended without one.
    char Says() {
        char c = 0;
        return ::read(fromChild_[0], &c, 1) == 1 ? c : 0;
    }
    void Tell() {
        const char c = 'G';
        ASSERT_EQ(::write(toChild_[1], &c, 1), 1);
    }
    void Kill() { ::kill(pid_, SIGKILL); }

private:
    pid_t pid_ = -1;
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
};

// A child that takes the mutex of `name`, says so ('L') and holds it until
// it is told, then lets go and says so ('U').
std::function<void(TChild&)> Holding(const std::string& name, TMutexTarget target = TMutexTarget::File,
                                     bool shared = false) {
    return [=](TChild& child) {
        TNamedMutex m(name, target, shared);
        m.Lock();
        child.Say('L');
        child.Hear();
        m.Unlock();
        child.Say('U');
    };
}

// The file systems the lock files are tried on: this machine's; one that
// keeps them as NFS does (no unnamed files; an exclusive lock only on a file
// open for writing, EBADF otherwise), played by the lock's own seam; and a
// real mount that keeps them so (a FUSE file system of the tests' own),
// where the machine allows one.
enum class TLockFileSystem { Local, NfsLike, NfsLikeMount };

class TNamedMutexOn : public ::testing::TestWithParam<TLockFileSystem> {
protected:
    void SetUp() override {
        if (GetParam() == TLockFileSystem::NfsLikeMount) {
            std::string why;
            const std::string folder = testsupport::NfsLikeFolder(why);
            if (folder.empty()) TW_SKIP_UNPRIVILEGED(why);
            // The tests' folders lie on the mount.
            const char* was = std::getenv("TMPDIR");
            tmpdir_ = was ? std::optional<std::string>(was) : std::nullopt;
            ::setenv("TMPDIR", folder.c_str(), 1);
        }
        SetLockFileSystemForTesting(FileSystem(GetParam()));
    }
    void TearDown() override {
        SetLockFileSystemForTesting({});
        if (GetParam() != TLockFileSystem::NfsLikeMount) return;
        if (tmpdir_)
            ::setenv("TMPDIR", tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

public:
    static TLockFileSystemForTesting FileSystem(TLockFileSystem kind) {
        TLockFileSystemForTesting fileSystem;
        fileSystem.NoUnnamedFiles = kind == TLockFileSystem::NfsLike;
        fileSystem.ExclusiveLockNeedsWrite = kind == TLockFileSystem::NfsLike;
        return fileSystem;
    }

private:
    std::optional<std::string> tmpdir_;
};

INSTANTIATE_TEST_SUITE_P(FileSystems, TNamedMutexOn,
                         ::testing::Values(TLockFileSystem::Local, TLockFileSystem::NfsLike,
                                           TLockFileSystem::NfsLikeMount),
                         [](const ::testing::TestParamInfo<TLockFileSystem>& info) {
                             switch (info.param) {
                             case TLockFileSystem::Local: return std::string("Local");
                             case TLockFileSystem::NfsLike: return std::string("NfsLike");
                             case TLockFileSystem::NfsLikeMount: return std::string("NfsLikeMount");
                             }
                             return std::string();
                         });

// Runs `body` in a process of the account nobody; its exit code (3 when it
// could not become nobody), -1 when it did not end normally.
int RunAsNobody(const std::function<int()>& body) {
    const passwd* nobody = ::getpwnam("nobody");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
        ::_exit(body());
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CanRunAsNobody() { return ::geteuid() == 0 && ::getpwnam("nobody"); }

// A scheduled run beside a manual one: a mutex another process holds is
// not free here until that process lets go of it or ends, however it ends;
// nothing of it is left beside the file once it is free.
TEST_P(TNamedMutexOn, AnotherProcessHoldingItKeepsItFromThisOne) {
    TFolder folder;
    const std::string name = folder.File("shared.csv");
    TNamedMutex here(name);
    {
        TChild other(Holding(name));
        ASSERT_EQ(other.Says(), 'L');
        EXPECT_FALSE(here.TryLock(0));
        EXPECT_FALSE(here.TryLock(50));
        other.Tell();
        EXPECT_TRUE(here.TryLock(60000));
        // Free of the other process only once this one lets go.
        ASSERT_EQ(other.Says(), 'U');
        here.Unlock();
    }
    {
        TChild killed(Holding(name));
        ASSERT_EQ(killed.Says(), 'L');
        EXPECT_FALSE(here.TryLock(0));
        killed.Kill();
        EXPECT_EQ(killed.Says(), 0);
        EXPECT_TRUE(here.TryLock(60000));
        here.Unlock();
    }
    EXPECT_FALSE(std::filesystem::exists(here.FileName())) << here.FileName();
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{});
}

// The lock file beside the output, plainly ours, readable by every account
// and writable by whoever may write in the folder, whatever the umask of the
// process that made it; nothing else of its making is left.
TEST_P(TNamedMutexOn, TheLockFileLiesBesideTheFileReadableByAll) {
    TFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0775), 0);
    const struct {
        TMutexTarget target;
        std::string path;
        std::string lockFile;
    } cases[] = {
        {TMutexTarget::File, folder.File("book.xls"), folder.File(".tarnwick-lock-book.xls.lock")},
        {TMutexTarget::SplitParts, folder.File("parts.csv"), folder.File(".tarnwick-parts-parts.csv.lock")},
        {TMutexTarget::Folder, folder.Path(), folder.File(".tarnwick-lock")},
    };
    const mode_t was = ::umask(077);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lockFile);
        TNamedMutex m(c.path, c.target);
        EXPECT_EQ(m.FileName(), c.lockFile);
        m.Lock();
        struct stat st {};
        ASSERT_EQ(::stat(c.lockFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(Entries(folder.Path()).size(), 1u);
        EXPECT_TRUE(IsNamedMutexFile(std::filesystem::path(c.lockFile).filename().string()));
        m.Unlock();
        EXPECT_FALSE(std::filesystem::exists(c.lockFile));
    }
    // Writable by every account in a folder every account may write, and by
    // the owner alone in the owner's.
    for (const auto& [folderMode, fileMode] : {std::pair{01777u, 0666u}, std::pair{0700u, 0644u}}) {
        ASSERT_EQ(::chmod(folder.Path().c_str(), folderMode), 0);
        TNamedMutex m(folder.File("x.csv"));
        m.Lock();
        struct stat st {};
        ASSERT_EQ(::stat(m.FileName().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, fileMode) << std::oct << folderMode;
        m.Unlock();
    }
    ::umask(was);
    // A name as long as the file system takes has a lock file it takes.
    const std::string longName(FileNameLimit(folder.Path()), 'n');
    TNamedMutex m(folder.File(longName));
    m.Lock();
    const std::vector<std::string> entries = Entries(folder.Path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(IsNamedMutexFile(entries[0])) << entries[0];
    m.Unlock();
    EXPECT_FALSE(IsNamedMutexFile("tarnwick-lock-x"));
    EXPECT_FALSE(IsNamedMutexFile(".tarnwick-staging-x"));
}

// Shared handles hold the mutex together, in one process or several, never
// beside an exclusive one; the last to let go removes the lock file.
TEST_P(TNamedMutexOn, SharedHoldersNeverBesideAnExclusiveOne) {
    TFolder folder;
    const std::string name = folder.File("parts.csv");
    TNamedMutex exclusive(name, TMutexTarget::SplitParts);
    TNamedMutex shared(name, TMutexTarget::SplitParts, true);
    TNamedMutex ownFile(name);
    {
        TChild other(Holding(name, TMutexTarget::SplitParts, true));
        ASSERT_EQ(other.Says(), 'L');
        EXPECT_TRUE(shared.TryLock(0));
        EXPECT_TRUE(shared.TryLock(0));  // again, by the holding thread
        shared.Unlock();
        EXPECT_FALSE(exclusive.TryLock(0));
        // The file's own mutex is another.
        EXPECT_TRUE(ownFile.TryLock(0));
        ownFile.Unlock();
        other.Tell();
        ASSERT_EQ(other.Says(), 'U');
        EXPECT_TRUE(std::filesystem::exists(shared.FileName()));
        EXPECT_FALSE(exclusive.TryLock(0));
        shared.Unlock();
    }
    EXPECT_FALSE(std::filesystem::exists(shared.FileName()));
    EXPECT_TRUE(exclusive.TryLock(0));
    bool taken = true;
    std::thread t([&] {
        TNamedMutex reader(name, TMutexTarget::SplitParts, true);
        taken = reader.TryLock(0);
    });
    t.join();
    EXPECT_FALSE(taken);
    exclusive.Unlock();
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{});
}

// A folder's mutex lies in the folder, which it makes when missing and
// removes again when it is left empty; a folder that holds files stays.
TEST(TNamedMutex, AFolderMadeForItsMutexGoesWhenLeftEmpty) {
    TFolder folder;
    const std::string blobs = folder.File("blobs/deeper/");
    {
        TNamedMutex m(blobs, TMutexTarget::Folder);
        EXPECT_TRUE(std::filesystem::is_directory(blobs));
        m.Lock();
        EXPECT_EQ(Entries(blobs), std::vector<std::string>{".tarnwick-lock"});
        m.Unlock();
    }
    EXPECT_FALSE(std::filesystem::exists(blobs));
    {
        TNamedMutex m(blobs, TMutexTarget::Folder);
        m.Lock();
        std::ofstream(blobs + "f0.bin") << "x";
    }
    EXPECT_EQ(Entries(blobs), std::vector<std::string>{"f0.bin"});
}

// A lock file that cannot be made, or a folder that is not there, fails the
// taking with a message that names the file, and takes nothing within the
// process either.
TEST(TNamedMutex, ALockFileThatCannotBeMadeIsAnError) {
    TFolder folder;
    try {
        TNamedMutex missing(folder.File("no/such/folder/x.csv"));
        ADD_FAILURE() << "made";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(folder.File("no/such/folder/x.csv")), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(SysErrorMessage(ENOENT)), std::string::npos) << e.what();
    }
    TNamedMutex m(folder.File("blocked.csv"));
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

// Another account that may write the file waits for it as a second run of
// the same account does, also when the holder runs under umask 077, and
// takes it once the holder lets go or is killed.
TEST_P(TNamedMutexOn, AnotherAccountWaitsAsTheSameAccountDoes) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the account nobody to run a process as another account";
    TFolder folder;
    // A folder both accounts may write.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string shared = folder.File("shared/");
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string name = shared + "out.csv";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the holder is killed" : "the holder lets go");
        TChild holder([&](TChild& child) {
            ::umask(077);
            Holding(name)(child);
        });
        ASSERT_EQ(holder.Says(), 'L');
        // 'B' when it found the mutex busy, 'T' once it took it, 'E' and
        // the end on an error.
        TChild other([&](TChild& child) {
            if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
            ::umask(077);
            try {
                TNamedMutex m(name);
                child.Say(m.TryLock(0) ? 'T' : 'B');
                if (!m.TryLock(60000)) ::_exit(4);
                child.Say('T');
                m.Unlock();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                child.Say('E');
            }
        });
        EXPECT_EQ(other.Says(), 'B');
        if (killed) {
            holder.Kill();
        } else {
            holder.Tell();
            EXPECT_EQ(holder.Says(), 'U');
        }
        EXPECT_EQ(other.Says(), 'T');
    }
    EXPECT_EQ(Entries(shared), std::vector<std::string>{});
}

// A lock file a killed holder left is removed by the next look at the
// folder, unless a process holds it.
TEST_P(TNamedMutexOn, ALockFileNoOneHoldsIsRemoved) {
    TFolder folder;
    const std::string name = folder.File("out.csv");
    {
        TChild killed(Holding(name));
        ASSERT_EQ(killed.Says(), 'L');
        killed.Kill();
        EXPECT_EQ(killed.Says(), 0);
    }
    const std::vector<std::string> left{".tarnwick-lock-out.csv.lock"};
    ASSERT_EQ(Entries(folder.Path()), left);
    TNamedMutex held(folder.File("held.csv"));
    held.Lock();
    for (const std::string& entry : Entries(folder.Path())) RemoveUnusedNamedMutexFile(folder.Path(), entry);
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{".tarnwick-lock-held.csv.lock"});
    held.Unlock();
    // Only lock files are looked at.
    std::ofstream(folder.File(".tarnwick-other")) << "x";
    RemoveUnusedNamedMutexFile(folder.Path(), ".tarnwick-other");
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{".tarnwick-other"});
}

// Processes that take the mutex, in a loop, beside one that removes the lock
// files no one holds never hold it two at once: each holder makes a witness
// file that only one can make. A process that waited on a lock file its
// holder removed as it let go must take the name's new file, not the one it
// locked.
TEST_P(TNamedMutexOn, TakersAndTidiersNeverMakeTwoHolders) {
    TFolder folder;
    const std::string name = folder.File("out.csv");
    const std::string witness = folder.File("witness");
    constexpr int kTakers = 6;
    // Fewer on the mount, whose every call goes through one python3 process.
    const int kRounds = GetParam() == TLockFileSystem::NfsLikeMount ? 15 : 100;
    std::vector<pid_t> takers;
    for (int i = 0; i < kTakers; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int twice = 0;
            try {
                for (int round = 0; round < kRounds; ++round) {
                    TNamedMutex m(name);
                    m.Lock();
                    const int held = ::open(witness.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
                    if (held < 0) {
                        ++twice;
                    } else {
                        ::sched_yield();
                        ::close(held);
                        ::unlink(witness.c_str());
                    }
                    m.Unlock();
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ::_exit(255);
            }
            ::_exit(std::min(twice, 254));
        }
        takers.push_back(pid);
    }
    TChild tidier([&](TChild&) {
        for (;;)
            for (const std::string& entry : Entries(folder.Path())) RemoveUnusedNamedMutexFile(folder.Path(), entry);
    });
    int twice = 0;
    bool failed = false;
    for (const pid_t pid : takers) {
        int status = 0;
        failed |= ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255;
        if (!failed) twice += WEXITSTATUS(status);
    }
    tidier.Kill();
    ASSERT_FALSE(failed) << "a taker failed";
    EXPECT_EQ(twice, 0) << "rounds in which two processes held the mutex, of " << kTakers * kRounds;
    for (const std::string& entry : Entries(folder.Path())) RemoveUnusedNamedMutexFile(folder.Path(), entry);
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{});
}

// A lock file this account made with another mode (an earlier version made
// them readable only, and left one where its lock failed) is given the mode
// and taken; one of another account that this account may only read is
// taken where reading is enough for a lock, and refused, naming it, where
// the file system locks only a file open for writing.
TEST_P(TNamedMutexOn, ALockFileOfAnotherModeIsTakenWhereItMayBe) {
    TFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    const std::string name = folder.File("out.csv");
    const std::string lockFile = folder.File(".tarnwick-lock-out.csv.lock");
    // 0 taken, 1 busy, 2 refused naming the lock file and the reason.
    const auto tryLock = [&] {
        try {
            TNamedMutex m(name);
            if (!m.TryLock(0)) return 1;
            m.Unlock();
            return 0;
        } catch (const Exception& e) {
            const std::string message = e.what();
            std::fprintf(stderr, "%s\n", e.what());
            return message.find(lockFile) != std::string::npos &&
                           message.find(SysErrorMessage(EACCES)) != std::string::npos
                       ? 2
                       : 4;
        }
    };
    const auto plant = [&](bool byNobody) {
        std::ofstream{lockFile};
        ASSERT_EQ(::chmod(lockFile.c_str(), 0444), 0);
        if (byNobody) {
            ASSERT_EQ(::chown(lockFile.c_str(), ::getpwnam("nobody")->pw_uid, -1), 0);
        }
    };
    // The account's own (as nobody where root runs the test: root may write
    // any file).
    ASSERT_NO_FATAL_FAILURE(plant(CanRunAsNobody()));
    EXPECT_EQ(CanRunAsNobody() ? RunAsNobody(tryLock) : tryLock(), 0);
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{});
    if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and the account nobody to lock a file of another account";
    ASSERT_NO_FATAL_FAILURE(plant(false));
    EXPECT_EQ(RunAsNobody(tryLock), GetParam() == TLockFileSystem::Local ? 0 : 2);
}

// A folder that takes no new file fails the lock with a message that says
// so and names the folder, not the lock file: a read-only mount (where a
// mount namespace can be made), a folder this account may not write.
TEST_P(TNamedMutexOn, AFolderThatCannotBeWrittenIsSaid) {
    TFolder folder;
    const std::string name = folder.File("out.csv");
    const auto tryLock = [&]() -> int {
        try {
            TNamedMutex m(name);
            m.TryLock(0);
            return 1;
        } catch (const EFolderNotWritable& e) {
            const std::string message = e.what();
            if (message.find("Cannot write in the folder \"" + folder.Path() + "\"") == 0) return 0;
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    };
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    std::vector<Case> cases;
    if (::geteuid() == 0) {
        cases.push_back({"a read-only mount", [&] {
                             const pid_t pid = ::fork();
                             if (pid == 0) {
                                 if (::unshare(CLONE_NEWNS) != 0 ||
                                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                     ::mount(folder.Path().c_str(), folder.Path().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                                     ::mount(nullptr, folder.Path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                             nullptr) != 0)
                                     ::_exit(5);
                                 ::_exit(tryLock());
                             }
                             int status = 0;
                             return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                         }});
        if (CanRunAsNobody()) cases.push_back({"another account's folder", [&] { return RunAsNobody(tryLock); }});
    } else {
        cases.push_back({"a folder of no write permission", [&] {
                             ::chmod(folder.Path().c_str(), 0555);
                             const int result = tryLock();
                             ::chmod(folder.Path().c_str(), 0700);
                             return result;
                         }});
    }
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = c.run();
        if (result == 5) continue;  // no mount namespace here
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{});
}

// Where there are no unnamed files, a new lock file has its mode from the
// moment it has its name: another account that finds it then, while its
// maker (under umask 077) has not locked it yet, takes or waits for it and
// is never refused it.
TEST(TNamedMutex, ANewLockFileIsOpenToAnotherAccountFromItsName) {
    if (!CanRunAsNobody()) GTEST_SKIP() << "needs root and the account nobody to run a process as another account";
    TFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    const std::string name = folder.File("out.csv");
    TChild maker([&](TChild& child) {
        ::umask(077);
        TLockFileSystemForTesting fileSystem = TNamedMutexOn::FileSystem(TLockFileSystem::NfsLike);
        bool told = false;
        fileSystem.FileNamed = [&](const std::string&) {
            if (std::exchange(told, true)) return;
            child.Say('N');
            child.Hear();
        };
        SetLockFileSystemForTesting(fileSystem);
        Holding(name)(child);
    });
    ASSERT_EQ(maker.Says(), 'N');
    const int found = RunAsNobody([&] {
        SetLockFileSystemForTesting(TNamedMutexOn::FileSystem(TLockFileSystem::NfsLike));
        try {
            TNamedMutex m(name);
            if (m.TryLock(0)) m.Unlock();
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    });
    EXPECT_EQ(found, 0);
    maker.Tell();
    EXPECT_EQ(maker.Says(), 'L');
    maker.Tell();
    EXPECT_EQ(maker.Says(), 'U');
}

// A file locked by itself: another process's handle waits for it, the file
// stays when the holder lets go, and a file that a run put under the name
// meanwhile is the one taken next. This process's holding is known to any
// open of the file.
TEST(TNamedMutex, AFileLockedByItselfIsTheFileUnderItsName) {
    TFolder folder;
    const std::string name = folder.File("db.mdb");
    std::ofstream(name) << "old";
    TNamedMutex here(name, TMutexTarget::FileItself);
    {
        TChild other(Holding(name, TMutexTarget::FileItself));
        ASSERT_EQ(other.Says(), 'L');
        EXPECT_FALSE(here.TryLock(0));
        std::ofstream(folder.File("new")) << "new";
        std::filesystem::rename(folder.File("new"), name);
        other.Tell();
        ASSERT_EQ(other.Says(), 'U');
    }
    ASSERT_TRUE(here.TryLock(60000));
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"db.mdb"});
    const int file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(NamedMutexHoldsFile(file));
    here.Unlock();
    EXPECT_FALSE(NamedMutexHoldsFile(file));
    ::close(file);
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"db.mdb"});
    TNamedMutex missing(folder.File("none.mdb"), TMutexTarget::FileItself);
    EXPECT_THROW(missing.TryLock(0), Exception);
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
