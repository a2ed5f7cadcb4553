#include "platform/sys/File.h"

#include "support/TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Contents(const std::string& path) {
    TFile f(path, TFileAccess::Read);
    std::string s(f.Size(), '\0');
    s.resize(f.ReadAt(0, s.data(), s.size()));
    return s;
}

void Put(const std::string& path, const std::string& bytes) {
    TFile f(path, TFileAccess::Write, {.Disposition = TFileDisposition::CreateAlways});
    f.Write(bytes.data(), bytes.size());
}

}  // namespace

// Whole-file locks between two opens of one file in one process: they
// exclude each other as two programs would, and closing gives the lock back.
TEST(TFile, WholeFileLocksExcludeOtherOpens) {
    testsupport::TempDir tmp;
    const std::string path = tmp.file("locked");
    Put(path, "x");
    struct Case {
        TFileLock first, second;
        bool secondGranted;
    } cases[] = {
        {TFileLock::Shared, TFileLock::Shared, true},
        {TFileLock::Shared, TFileLock::Exclusive, false},
        {TFileLock::Exclusive, TFileLock::Shared, false},
        {TFileLock::Exclusive, TFileLock::Exclusive, false},
    };
    for (const Case& c : cases) {
        TFile a(path, TFileAccess::ReadWrite), b(path, TFileAccess::Read);
        ASSERT_TRUE(a.TryLock(c.first));
        EXPECT_EQ(b.TryLock(c.second), c.secondGranted) << int(c.first) << " then " << int(c.second);
        b.Unlock();
        a.Unlock();
        EXPECT_TRUE(b.TryLock(TFileLock::Exclusive)) << "Unlock gives the file back";
        b.Close();
        EXPECT_TRUE(a.TryLock(TFileLock::Exclusive)) << "closing gives the file back";
    }
}

TEST(TFile, ByteRangeLocksConflictOnlyWhereRangesOverlap) {
    testsupport::TempDir tmp;
    const std::string path = tmp.file("ranges");
    Put(path, std::string(100, 'r'));
    TFile a(path, TFileAccess::ReadWrite), b(path, TFileAccess::ReadWrite), reader(path, TFileAccess::Read);
    ASSERT_TRUE(a.TryLockRange(10, 10, TFileLock::Exclusive));
    EXPECT_FALSE(b.TryLockRange(15, 10, TFileLock::Exclusive));
    EXPECT_FALSE(reader.TryLockRange(19, 1, TFileLock::Shared));
    EXPECT_TRUE(b.TryLockRange(20, 10, TFileLock::Exclusive)) << "adjacent, not overlapping";
    // The lock belongs to the open file, not to the process: a range beyond
    // the end of the file locks as well.
    EXPECT_TRUE(b.TryLockRange(1000, 2147483647, TFileLock::Exclusive));
    ASSERT_TRUE(a.UnlockRange(10, 10));
    EXPECT_TRUE(reader.TryLockRange(10, 10, TFileLock::Shared));
    EXPECT_TRUE(a.TryLockRange(10, 10, TFileLock::Shared)) << "two shared ranges";
    EXPECT_FALSE(b.TryLockRange(12, 1, TFileLock::Exclusive));
    EXPECT_FALSE(reader.TryLockRange(40, 1, TFileLock::Exclusive)) << "a reader takes shared ranges only";
    reader.Close();
    a.Close();
    EXPECT_TRUE(b.TryLockRange(0, 20, TFileLock::Exclusive)) << "closing drops the ranges";
}

// Positioned reads and writes leave the file position alone, a write past
// the end leaves zeros between, a read at the end comes back short.
TEST(TFile, PositionedIoIsIndependentOfTheFilePosition) {
    testsupport::TempDir tmp;
    const std::string path = tmp.file("io");
    TFile f(path, TFileAccess::ReadWrite, {.Disposition = TFileDisposition::CreateNew});
    f.Write("abc", 3);
    f.WriteAt(6, "XY", 2);
    EXPECT_EQ(f.Seek(0, SEEK_CUR), 3);
    EXPECT_EQ(f.Size(), 8u);
    f.Write("d", 1);
    EXPECT_EQ(Contents(path), std::string("abcd\0\0XY", 8));

    char buf[16] = {};
    EXPECT_EQ(f.ReadAt(5, buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(buf, 3), std::string("\0XY", 3));
    EXPECT_EQ(f.ReadAt(8, buf, 4), 0u);
    EXPECT_EQ(f.Seek(0, SEEK_CUR), 4);
    EXPECT_EQ(f.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));

    f.Truncate(2);
    EXPECT_EQ(f.Size(), 2u);
    f.Flush();
    f.Flush(false);
    f.Close();
    EXPECT_EQ(Contents(path), "ab");
}

TEST(TFile, DispositionsDecideAboutMissingAndExistingFiles) {
    testsupport::TempDir tmp;
    struct Case {
        TFileDisposition disposition;
        bool exists;
        int error;  // 0: opens
        std::string after;
    } cases[] = {
        {TFileDisposition::OpenExisting, false, ENOENT, ""},
        {TFileDisposition::OpenExisting, true, 0, "old"},
        {TFileDisposition::OpenAlways, false, 0, ""},
        {TFileDisposition::OpenAlways, true, 0, "old"},
        {TFileDisposition::CreateNew, false, 0, ""},
        {TFileDisposition::CreateNew, true, EEXIST, "old"},
        {TFileDisposition::CreateAlways, false, 0, ""},
        {TFileDisposition::CreateAlways, true, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = tmp.file("d" + std::to_string(n++));
        if (c.exists) Put(path, "old");
        SCOPED_TRACE(path);
        try {
            TFile f(path, TFileAccess::ReadWrite, {.Disposition = c.disposition});
            EXPECT_EQ(c.error, 0);
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Code(), c.error);
        }
        if (c.exists || c.error == 0) {
            EXPECT_EQ(Contents(path), c.after);
        }
    }
}

// Every failure names the file and says what the system said.
TEST(TFile, ErrorsNameTheFileAndTheSystemText) {
    testsupport::TempDir tmp;
    const std::string missing = tmp.file("no/such");
    auto expectError = [](auto call, const std::string& message, int code) {
        try {
            call();
            ADD_FAILURE() << "no error for " << message;
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Message(), message);
            EXPECT_EQ(e.Code(), code);
        }
    };
    expectError([&] { TFile(missing, TFileAccess::Read); },
                "Cannot open file \"" + missing + "\". No such file or directory", ENOENT);
    expectError([&] { TFile(missing, TFileAccess::Write, {.Disposition = TFileDisposition::CreateAlways}); },
                "Cannot create file \"" + missing + "\". No such file or directory", ENOENT);

    const std::string path = tmp.file("readonly");
    Put(path, "data");
    TFile reader(path, TFileAccess::Read);
    expectError([&] { reader.WriteAt(0, "x", 1); }, "Cannot write file \"" + path + "\". Bad file descriptor", EBADF);
    expectError([&] { reader.Truncate(0); },
                "Cannot set the size of file \"" + path + "\". Invalid argument", EINVAL);
    expectError([&] { reader.Rename(missing); },
                "Cannot rename file \"" + path + "\". No such file or directory", ENOENT);
    EXPECT_EQ(reader.FileName(), path) << "a failed rename keeps the name";

    const std::string link = tmp.file("link");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    expectError([&] { TFile(link, TFileAccess::Read, {.NoFollow = true}); },
                "Cannot open file \"" + link + "\". Too many levels of symbolic links", ELOOP);
    EXPECT_NO_THROW(TFile(link, TFileAccess::Read));

    TFile closed;
    expectError([&] { closed.ReadAt(0, nullptr, 0); }, "Cannot read file \"\". Bad file descriptor", EBADF);
}

TEST(TFile, RenameAndLinkAsMoveTheOpenFile) {
    testsupport::TempDir tmp;
    const std::string first = tmp.file("first"), second = tmp.file("second"), taken = tmp.file("taken");
    Put(taken, "taken");
    Put(second, "replaced");
    TFile f(first, TFileAccess::ReadWrite, {.Disposition = TFileDisposition::CreateNew});
    f.Write("data", 4);
    f.Rename(second);
    EXPECT_EQ(f.FileName(), second);
    EXPECT_NE(::access(first.c_str(), F_OK), 0);
    f.Write("+", 1);
    EXPECT_EQ(Contents(second), "data+") << "rename replaces the target; the file stays open";

    // LinkAs never replaces a file.
    try {
        f.LinkAs(taken);
        ADD_FAILURE() << "LinkAs replaced a file";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Code(), EEXIST);
    }
    EXPECT_EQ(Contents(taken), "taken");
    EXPECT_EQ(f.FileName(), second);
    const std::string fresh = tmp.file("fresh");
    f.LinkAs(fresh);
    EXPECT_EQ(f.FileName(), fresh);
    EXPECT_NE(::access(second.c_str(), F_OK), 0);
    EXPECT_EQ(Contents(fresh), "data+");
    EXPECT_TRUE(f.Unlink());
    f.Write("!", 1);
    EXPECT_NE(::access(fresh.c_str(), F_OK), 0);
}

TEST(TFile, TemporaryFilesArePrivateAndUnique) {
    testsupport::TempDir tmp;
    TFile a = TFile::CreateTemp(tmp.file("key.XXXXXX"));
    TFile b = TFile::CreateTemp(tmp.file("key.XXXXXX"));
    EXPECT_NE(a.FileName(), b.FileName());
    EXPECT_EQ(a.FileName().rfind(tmp.file("key."), 0), 0u);
    struct stat st;
    ASSERT_EQ(::stat(a.FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    try {
        TFile::CreateTemp(tmp.file("no/key.XXXXXX"));
        ADD_FAILURE();
    } catch (const EFileError& e) {
        EXPECT_EQ(e.FileName(), tmp.file("no/key.XXXXXX"));
    }
}

// A moved file keeps its descriptor and its locks; the source is closed.
TEST(TFile, MovingKeepsTheOpenFileAndItsLocks) {
    testsupport::TempDir tmp;
    const std::string path = tmp.file("moved");
    Put(path, "m");
    TFile a(path, TFileAccess::ReadWrite);
    ASSERT_TRUE(a.TryLock(TFileLock::Exclusive));
    TFile b = std::move(a);
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    TFile other(path, TFileAccess::Read);
    EXPECT_FALSE(other.TryLock(TFileLock::Shared));
    b = TFile();
    EXPECT_TRUE(other.TryLock(TFileLock::Shared));
    EXPECT_NO_THROW(b.Close());
}
