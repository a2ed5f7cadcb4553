// The disk file: names, reads at the end, sharing, region locks and the
// process-wide list of open files.

#include "dbf/dbe_disk.h"
#include "dbf/dbe_glbl.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace dbf;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(DbfDiskFile, RelativeNamesAreExpandedAgainstTheCurrentFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "data");
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    DVO_DiskFile relative("data/t1.dbf", false, false);
    std::filesystem::current_path(old);
    EXPECT_EQ(relative.FileName(), (std::filesystem::canonical(dir.path()) / "data/t1.dbf").string());
    DVO_DiskFile absolute("/x/y/../z.dbf", false, false);
    EXPECT_EQ(absolute.FileName(), "/x/y/../z.dbf");
}

TEST(DbfDiskFile, ReadsAtTheEndReturnFewerBytes) {
    TempDir dir;
    WriteFile(dir.file("f.bin"), std::string(100, 'x'));
    DVO_DiskFile file(dir.file("f.bin"), false, false);
    file.Open();
    char buffer[32];
    EXPECT_EQ(file.ReadAt(buffer, 32, 90), 10);
    EXPECT_EQ(file.Position(), 100);
    EXPECT_EQ(file.ReadAt(buffer, 32, 200), 0);
    EXPECT_EQ(file.FileSize(), 100);
}

TEST(DbfDiskFile, MissingFileAndCreation) {
    TempDir dir;
    DVO_DiskFile missing(dir.file("none.dbf"), true, false);
    EXPECT_FALSE(missing.Exists());
    try {
        missing.Open();
        FAIL() << "opened a missing file";
    } catch (const EDravelError& e) {
        EXPECT_EQ(e.Message(), "File " + dir.file("none.dbf") + " could not be found");
    }
    EXPECT_TRUE(missing.IsClosed());
    WriteFile(dir.file("none.dbf"), "old content");
    missing.CreateAndOpen();
    EXPECT_EQ(missing.FileSize(), 0);
    missing.WriteAt("abc", 3, 10);
    EXPECT_TRUE(missing.Written());
    missing.Flush();
    EXPECT_FALSE(missing.Written());
    EXPECT_EQ(missing.FileSize(), 13);
}

TEST(DbfDiskFile, ExclusiveAndSharedOpens) {
    TempDir dir;
    WriteFile(dir.file("f.dbf"), "data");
    {
        DVO_DiskFile owner(dir.file("f.dbf"), true, false);
        owner.Open();
        DVO_DiskFile second(dir.file("f.dbf"), false, true);
        EXPECT_THROW(second.Open(), EDravelError);
        // Creating over a file someone holds must not empty it.
        DVO_DiskFile creator(dir.file("f.dbf"), true, false);
        EXPECT_THROW(creator.CreateAndOpen(), EDravelError);
        EXPECT_EQ(owner.FileSize(), 4);
    }
    DVO_DiskFile a(dir.file("f.dbf"), true, true), b(dir.file("f.dbf"), true, true);
    a.Open();
    b.Open();
    DVO_DiskFile exclusive(dir.file("f.dbf"), true, false);
    EXPECT_THROW(exclusive.Open(), EDravelError);
}

TEST(DbfDiskFile, RegionLocksNestAndExcludeOtherHandles) {
    TempDir dir;
    WriteFile(dir.file("f.dbf"), std::string(64, ' '));
    DVO_DiskFile a(dir.file("f.dbf"), true, true), b(dir.file("f.dbf"), true, true);
    a.Open();
    b.Open();
    EXPECT_TRUE(a.LockRegion(4026531838LL, 2));
    EXPECT_TRUE(a.LockRegion(4026531838LL, 2));
    EXPECT_EQ(a.LockCount(), 2);
    EXPECT_THROW(a.LockRegion(100, 1), EDravelError);  // another region while one is held
    EXPECT_FALSE(b.LockRegion(4026531838LL, 1));       // per handle, as on Windows
    a.Unlock();
    EXPECT_FALSE(b.LockRegion(4026531838LL, 1));       // still held after the first unlock
    a.Unlock();
    EXPECT_TRUE(b.LockRegion(4026531838LL, 1));
    b.Unlock();
    EXPECT_EQ(b.LockCount(), 0);

    EXPECT_THROW(a.Truncate(10), EDravelError);  // shared and not locked as a whole
    EXPECT_TRUE(a.LockWholeFile());
    a.Truncate(10);
    EXPECT_EQ(a.FileSize(), 10);
    a.UnlockAll();
    EXPECT_EQ(a.LockCount(), 0);

    DVO_DiskFile alone(dir.file("g.dbf"), true, false);
    alone.CreateAndOpen();
    EXPECT_TRUE(alone.LockRegion(0, 1));  // unshared: counted, never refused
    EXPECT_TRUE(alone.LockRegion(0, 1));
    EXPECT_EQ(alone.LockCount(), 2);
}

TEST(DbfDiskFile, RenameReopensUnderTheNewName) {
    TempDir dir;
    WriteFile(dir.file("a.dbf"), "abc");
    DVO_DiskFile file(dir.file("a.dbf"), true, false);
    file.Open();
    file.Rename(dir.file("b.dbf"));
    EXPECT_FALSE(file.IsClosed());
    EXPECT_EQ(file.FileName(), dir.file("b.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.dbf")));
    char buffer[3];
    EXPECT_EQ(file.ReadAt(buffer, 3, 0), 3);
}

TEST(DbfDiskFile, OpenFileListIsSafeAcrossThreads) {
    TempDir dir;
    for (int i = 0; i < 8; ++i) WriteFile(dir.file("f" + std::to_string(i)), "x");
    size_t before = DVobjFileColl::Instance().OpenCount();
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                DVO_DiskFile file(dir.file("f" + std::to_string(t)), false, true);
                file.Open();
                file.Close();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(DVobjFileColl::Instance().OpenCount(), before);
    {
        DVO_DiskFile file(dir.file("f0"), false, true);
        file.Open();
        EXPECT_EQ(DVobjFileColl::Instance().OpenCount(), before + 1);
    }
    EXPECT_EQ(DVobjFileColl::Instance().OpenCount(), before);
}
