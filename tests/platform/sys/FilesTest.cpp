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

// A name up to the file system's limit is replaced as any other: the hidden
// name a replacement passes through fits the limit too, also where the cut
// falls inside a character.
TEST(UnnamedFile, ANameUpToTheFileSystemsLimitIsReplaced) {
    testsupport::TempDir dir;
    const size_t limit = FileNameLimit(dir.path().string());
    ASSERT_GE(limit, 40u);
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"19 bytes short of the limit", std::string(limit - 19 - 4, 'a') + ".csv"},
        {"18 bytes short of the limit", std::string(limit - 18 - 4, 'b') + ".csv"},
        {"at the limit", std::string(limit - 4, 'c') + ".csv"},
        {"two-byte characters up to the limit", [&] {
             std::string name;
             while (name.size() + 2 + 4 <= limit) name += "\xC3\xA9";
             return name + ".csv";
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.name.size(), limit);
        const std::string target = dir.file(c.name);
        for (const char* content : {"first", "second", "third"}) {
            TUnnamedFile file = CreateUnnamedFile(target);
            testsupport::WriteFile(file.Path, content);
            ASSERT_NO_THROW(LinkUnnamedFile(file, target));
            EXPECT_EQ(testsupport::ReadFile(target), content);
        }
        EXPECT_EQ(testsupport::ListFiles(dir.path()), std::vector<std::string>{c.name});
        std::filesystem::remove(target);
    }
}

// The hidden names of work files are told apart by the name they are for.
TEST(UnnamedFile, WorkFileNamesBelongToTheirFinalName) {
    const struct {
        const char* entry;
        const char* finalName;
        bool belongs;
    } cases[] = {
        {".out.csv.0123456789ab.part", "out.csv", true},
        {".out.csv.0123456789AB.part", "out.csv", true},
        {".out.csv.0123456789ab.part", "out.cs", false},
        {".out.csv.0123456789ab.part", "ut.csv", false},
        {".out.csv.0123456789xy.part", "out.csv", false},
        {".out.csv.0123456789a.part", "out.csv", false},
        {"out.csv.0123456789ab.part", "out.csv", false},
        {".out.csv.0123456789ab.tmp", "out.csv", false},
        // The cut form of one name is no other's.
        {".ou~00000000.0123456789ab.part", "out.csv", false},
        {".~00000000.0123456789ab.part", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWorkFileNameOf(c.entry, c.finalName), c.belongs) << c.entry << " of " << c.finalName;
}
