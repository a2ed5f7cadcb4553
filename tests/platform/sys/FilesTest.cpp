#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

}  // namespace

TEST(Files, PrivateTemporaryFilesAndFolders) {
    testsupport::TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path().string());
    EXPECT_EQ(GetTempFolder(), tmp.path().string() + "/");
    std::string a = CreatePrivateTempFile("exp", ".tmp");
    std::string b = CreatePrivateTempFile("exp", ".tmp");
    EXPECT_NE(a, b);
    EXPECT_EQ(ExtractFilePath(a), GetTempFolder());
    EXPECT_EQ(ExtractFileName(a).substr(0, 3), "exp");
    EXPECT_EQ(ExtractFileExt(a), ".tmp");
    EXPECT_EQ(FileSize(a), 0);
    EXPECT_EQ(ModeOf(a), 0600u);
    std::string folder = CreatePrivateTempFolder("tw");
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(ModeOf(folder), 0700u);
    testsupport::WriteFile(folder + "inner", "x");
    EXPECT_TRUE(DeleteFolderTree(folder));
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_THROW(CreatePrivateTempFile("x", "", tmp.file("no/such/folder")), EInOutError);
}

TEST(Files, AtomicWriteReplacesWholeFile) {
    testsupport::TempDir tmp;
    std::string f = tmp.file("settings.ini");
    WriteFileAtomic(f, "old contents", 0600);
    WriteFileAtomic(f, std::string("new\0bytes", 9), 0600);
    EXPECT_EQ(ReadFileBytes(f), std::string("new\0bytes", 9));
    EXPECT_EQ(ModeOf(f), 0600u);
    // Nothing but the file is left in the folder.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1);
    try {
        ReadFileBytes(tmp.file("missing"));
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + tmp.file("missing") + "\". No such file or directory");
    }
    EXPECT_THROW(WriteFileAtomic(tmp.file("no/such/x"), "x"), EInOutError);
}

TEST(Files, ProgramAndXdgFolders) {
    std::string exe = GetExecutableFileName();
    EXPECT_EQ(ExtractFileName(exe), "sys_tests");
    EXPECT_TRUE(FileExists(exe));

    testsupport::TempDir tmp;
    ScopedEnv home("HOME", tmp.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", tmp.file("cfg"));
    EXPECT_EQ(GetConfigFolder(), tmp.file("cfg") + "/");
    EXPECT_EQ(GetDocumentsFolder(), tmp.file("Documents") + "/");
    EXPECT_EQ(GetDesktopFolder(), tmp.file("Desktop") + "/");
    ForceDirectories(tmp.file("cfg"));
    testsupport::WriteFile(tmp.file("cfg/user-dirs.dirs"),
                           "# written by xdg-user-dirs-update\n"
                           "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                           "XDG_DOCUMENTS_DIR=\"/data/docs\"\n"
                           "XDG_MUSIC_DIR=\"relative\"\n");
    EXPECT_EQ(GetDesktopFolder(), tmp.file("Schreibtisch") + "/");
    EXPECT_EQ(GetDocumentsFolder(), "/data/docs/");
    EXPECT_EQ(GetXdgUserFolder("MUSIC", "Music"), tmp.file("Music") + "/");
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(GetConfigFolder(), tmp.file(".config") + "/");
}

TEST(UnnamedFile, NamedOnlyWhenLinkedReplacingInOneStep) {
    testsupport::TempDir dir;
    const std::string target = dir.file("out.csv");
    testsupport::WriteFile(target, "old");
    TUnnamedFile file = CreateUnnamedFile(target);
    {
        std::ofstream out(file.Path, std::ios::binary | std::ios::trunc);
        out << "new";
    }
    // Nothing new in the folder while it is written.
    EXPECT_EQ(testsupport::ListFiles(dir.path()), std::vector<std::string>{"out.csv"});
    EXPECT_EQ(testsupport::ReadFile(target), "old");
    LinkUnnamedFile(file, target);
    EXPECT_EQ(testsupport::ReadFile(target), "new");
    EXPECT_EQ(file.Fd, -1);

    TUnnamedFile dropped = CreateUnnamedFile(dir.file("never.csv"));
    DiscardUnnamedFile(dropped);
    EXPECT_EQ(testsupport::ListFiles(dir.path()), std::vector<std::string>{"out.csv"});

    EXPECT_THROW(CreateUnnamedFile(dir.file("no/such/folder/x.csv")), EInOutError);
    TUnnamedFile gone = CreateUnnamedFile(target);
    std::filesystem::remove(target);
    LinkUnnamedFile(gone, target);  // the name is free again: linked directly
    EXPECT_EQ(testsupport::ReadFile(target), "");
}
