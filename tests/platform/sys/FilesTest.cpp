#include "platform/sys/File.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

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

// ---- Names followed as the system follows them ----

namespace {

// What FollowFileName refuses, as the message it gives; "" when it
// followed the name.
std::string Refusal(const std::string& name) {
    try {
        FollowFileName(name);
        return {};
    } catch (const EInOutError& e) {
        return e.Message();
    }
}

}  // namespace

// A link's target is taken from the link's real folder by the file system:
// "../shared/book.csv" in a folder reached through the link "via" is the
// "shared" beside that real folder, never the one beside "via". A name that
// is no link keeps its spelling; one that is becomes the name the last link
// leads to, also where no file has it yet. An atomic write through a link
// replaces that file and leaves the link.
TEST(FollowFileName, LinksAreFollowedThroughTheFileSystem) {
    testsupport::TempDir dir;
    const std::string real = std::filesystem::canonical(dir.path()).string();
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "real" / "sub");
    fs::create_directories(dir.path() / "real" / "shared");
    fs::create_directories(dir.path() / "shared");
    fs::create_directory_symlink("real/sub", dir.path() / "via");
    testsupport::WriteFile(dir.file("real/shared/book.csv"), "the linked file");
    testsupport::WriteFile(dir.file("shared/book.csv"), "beside the link to the folder");
    testsupport::WriteFile(dir.file("real/sub/plain.csv"), "plain");
    fs::create_symlink("../shared/book.csv", dir.path() / "real" / "sub" / "book.csv");
    fs::create_symlink("book.csv", dir.path() / "real" / "sub" / "chain.csv");
    fs::create_symlink("../shared/new.csv", dir.path() / "real" / "sub" / "dangling.csv");
    fs::create_symlink(real + "/real/shared/book.csv", dir.path() / "real" / "sub" / "absolute.csv");
    fs::create_symlink("../shared", dir.path() / "real" / "sub" / "folder");
    const struct {
        const char* name;
        std::string leadsTo;
    } cases[] = {
        {"via/plain.csv", dir.file("via/plain.csv")},
        {"via/missing.csv", dir.file("via/missing.csv")},
        {"via/book.csv", real + "/real/shared/book.csv"},
        {"via/chain.csv", real + "/real/shared/book.csv"},
        {"via/dangling.csv", real + "/real/shared/new.csv"},
        {"via/absolute.csv", real + "/real/shared/book.csv"},
        {"via/folder", real + "/real/shared"},
        {"no/such/folder/x.csv", dir.file("no/such/folder/x.csv")},
    };
    for (const auto& c : cases) EXPECT_EQ(FollowFileName(dir.file(c.name)), c.leadsTo) << c.name;

    WriteFileAtomic(dir.file("via/book.csv"), "written through", 0600);
    EXPECT_EQ(testsupport::ReadFile(dir.file("real/shared/book.csv")), "written through");
    EXPECT_EQ(testsupport::ReadFile(dir.file("shared/book.csv")), "beside the link to the folder");
    EXPECT_EQ(testsupport::NodeType(dir.file("real/sub/book.csv")), "link");
    EXPECT_EQ(ReadRegularFile(dir.file("via/chain.csv"), 100), "written through");
    WriteFileAtomic(dir.file("via/dangling.csv"), "made where it leads", 0600);
    EXPECT_EQ(testsupport::ReadFile(dir.file("real/shared/new.csv")), "made where it leads");
    EXPECT_EQ(testsupport::NodeType(dir.file("real/sub/dangling.csv")), "link");
    EXPECT_EQ(testsupport::ListFiles(dir.path() / "real" / "shared"),
              (std::vector<std::string>{"book.csv", "new.csv"}));

    fs::create_symlink("loop-b", dir.path() / "loop-a");
    fs::create_symlink("loop-a", dir.path() / "loop-b");
    EXPECT_EQ(Refusal(dir.file("loop-a")),
              "Cannot follow the link \"" + dir.file("loop-a") + "\". " + SysErrorMessage(ELOOP));
    EXPECT_THROW(WriteFileAtomic(dir.file("loop-a"), "x"), EInOutError);
    EXPECT_EQ(testsupport::NodeType(dir.file("loop-a")), "link");
}

// A link in a shared folder (sticky, every account may write it) is
// followed only when it belongs to the user or to the folder's owner, as
// the system's fs.protected_symlinks has it, also in the middle of a chain;
// elsewhere any link is followed.
TEST(FollowFileName, ALinkInASharedFolderIsFollowedOnlyWhenTheRuleAllows) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders and links to other accounts";
    const uid_t me = ::geteuid();
    const uid_t owner = 4242, other = 4243;
    testsupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string base = std::filesystem::canonical(dir.path()).string() + "/";
    const std::string budget = base + "home/budget.xls";
    ForceDirectories(base + "home");
    testsupport::WriteFile(budget, "budget");
    const struct {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"the user's own link", 01777, owner, me, true},
        {"the folder owner's link", 01777, owner, owner, true},
        {"another account's link", 01777, owner, other, false},
        {"another account's link in the user's shared folder", 01777, me, other, false},
        {"a folder that is not sticky", 0777, owner, other, true},
        {"a sticky folder not every account may write", 01775, owner, other, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shared = base + "drop" + std::to_string(n++);
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string link = shared + "/report.xls";
        ASSERT_EQ(::symlink(budget.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
        if (c.followed) {
            EXPECT_EQ(FollowFileName(link), budget);
            continue;
        }
        const std::string refusal = "The link \"" + link + "\" is not followed: another account made it in the "
                                    "shared folder \"" + shared + "/\".";
        EXPECT_EQ(Refusal(link), refusal);
        // Also as the last link of the user's own chain, and for an
        // atomic write, which leaves the file and the link as they were.
        const std::string mine = base + "home/mine" + std::to_string(n) + ".xls";
        ASSERT_EQ(::symlink(link.c_str(), mine.c_str()), 0);
        EXPECT_EQ(Refusal(mine), refusal);
        EXPECT_THROW(WriteFileAtomic(link, "replaced"), EInOutError);
        EXPECT_EQ(testsupport::ReadFile(budget), "budget");
        EXPECT_EQ(testsupport::NodeType(link), "link");
    }
}

// The rule holds for every link met on the way, not only for the name's
// last part: another account's link to a folder in a shared folder is no
// way into the user's folder, used as a folder of the name, as the target
// of the user's own link, or as a folder of that target. The user's own
// link to a folder there is followed. Nothing is read or written through
// it, and nothing is left in the user's folder.
TEST(FollowFileName, EveryLinkOnTheWayIsHeldToTheSharedFolderRule) {
    if (::geteuid() != 0) TW_SKIP_UNPRIVILEGED("needs root to give folders and links to other accounts");
    testsupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string base = std::filesystem::canonical(dir.path()).string() + "/";
    const std::string docs = base + "home/docs";
    ForceDirectories(docs);
    testsupport::WriteFile(docs + "/budget.csv", "budget");
    const std::string shared = base + "drop";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), 4242, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::symlink(docs.c_str(), (shared + "/reports").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/reports").c_str(), 4243, 0), 0);
    ASSERT_EQ(::symlink(docs.c_str(), (shared + "/mine").c_str()), 0);
    // The user's own links, to the other account's link and through it.
    ASSERT_EQ(::symlink((shared + "/reports").c_str(), (base + "home/to-reports").c_str()), 0);
    ASSERT_EQ(::symlink((shared + "/reports/budget.csv").c_str(), (base + "home/budget-link.csv").c_str()), 0);
    ASSERT_EQ(::symlink("../drop/reports/", (base + "home/relative").c_str()), 0);
    const std::string refusal = "The link \"" + shared + "/reports\" is not followed: another account made it in the "
                                "shared folder \"" + shared + "/\".";
    for (const std::string& name : {shared + "/reports/budget.csv", shared + "/reports/new.csv",
                                    shared + "/reports/sub/../budget.csv", base + "home/to-reports/budget.csv",
                                    base + "home/budget-link.csv", base + "home/relative/budget.csv",
                                    shared + "/reports"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Refusal(name), refusal);
        EXPECT_THROW(WriteFileAtomic(name, "replaced"), EInOutError);
        EXPECT_THROW(ReadRegularFile(name, 100), EInOutError);
        EXPECT_THROW(FollowedFileId(name), EInOutError);
        // A work file is made in the folder of the name.
        if (!name.ends_with("/reports") && !name.ends_with("-link.csv")) {
            EXPECT_THROW(CreateUnnamedFile(name), EInOutError);
        }
    }
    EXPECT_THROW(OpenFollowedFolder(shared + "/reports/"), EInOutError);
    EXPECT_EQ(testsupport::ReadFile(docs + "/budget.csv"), "budget");
    EXPECT_EQ(testsupport::ListEntries(docs), std::vector<std::string>{"budget.csv"});
    // The user's own link to the same folder: a folder part followed, the
    // name kept as spelt.
    EXPECT_EQ(FollowFileName(shared + "/mine/budget.csv"), shared + "/mine/budget.csv");
    WriteFileAtomic(shared + "/mine/budget.csv", "written", 0600);
    EXPECT_EQ(ReadRegularFile(docs + "/budget.csv", 100), "written");
}

// What is opened is the file that was checked: a file opened by the
// identity taken when its name was followed is that file or none. Another
// file put under the name since, or a link to one, is refused, never read
// or written, by every way a file is opened that way; a link to the file
// checked leads to that file.
TEST(OpenFollowedFile, OpensOnlyTheFileThatWasChecked) {
    testsupport::TempDir dir;
    const std::string name = dir.file("book.xls");
    const std::string other = dir.file("other.xls");
    testsupport::WriteFile(name, "checked");
    testsupport::WriteFile(other, "not checked");
    const std::optional<TFileId> checked = FollowedFileId(name);
    ASSERT_TRUE(checked.has_value());
    EXPECT_FALSE(FollowedFileId(dir.file("missing.xls")).has_value());
    EXPECT_FALSE(FollowedFileId(dir.path().string()).has_value());

    const auto copied = [&](const std::string& from) {
        TUnnamedFile copy = CreateUnnamedFile(dir.file("copy.xls"));
        std::string text;
        try {
            CopyFileInto(from, copy.Fd, &*checked);
            text = testsupport::ReadFile(copy.Path);
        } catch (const EInOutError& e) {
            text = e.Message();
        }
        DiscardUnnamedFile(copy);
        return text;
    };
    const auto opened = [&] {
        try {
            const TFile file(name, TFileAccess::ReadWrite, {.SameFileAs = &*checked});
            return std::string("opened");
        } catch (const EInOutError& e) {
            return e.Message();
        }
    };
    EXPECT_EQ(copied(name), "checked");
    EXPECT_EQ(opened(), "opened");
    const std::string changed = "\"" + name + "\" is no longer the file that was checked: something else was put "
                                "under its name meanwhile; it is neither read nor written.";
    const std::string kept = dir.file("kept.xls");
    ASSERT_EQ(::rename(name.c_str(), kept.c_str()), 0);
    for (const char* what : {"a link to another file", "another file"}) {
        SCOPED_TRACE(what);
        std::filesystem::remove(name);
        if (std::string(what) == "another file")
            testsupport::WriteFile(name, "another");
        else
            std::filesystem::create_symlink(other, name);
        EXPECT_EQ(copied(name), changed);
        EXPECT_EQ(opened(), changed);
        EXPECT_THROW((void)OpenFollowedFile(name, O_RDONLY, &*checked), EInOutError);
    }
    std::filesystem::remove(name);
    std::filesystem::create_symlink(kept, name);
    EXPECT_EQ(copied(name), "checked");
    EXPECT_EQ(opened(), "opened");
    EXPECT_EQ(testsupport::ReadFile(other), "not checked");
    EXPECT_EQ(testsupport::ReadFile(kept), "checked");
}

// A name that is, or leads to, a FIFO, a socket or a device is refused by
// name, neither read (which would wait for a writer, or never end) nor
// written: an atomic write leaves it as it was.
TEST(FollowFileName, WhatIsNoFileIsNeitherReadNorReplaced) {
    testsupport::TempDir dir;
    const std::string fifo = dir.file("pipe.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = dir.file("socket.ini");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::copy(socket.begin(), socket.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // A device of our own with the numbers of /dev/null (the real one is
    // never touched), where the system lets us make one.
    const std::string device = dir.file("null");
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    std::filesystem::create_symlink("pipe.ini", dir.path() / "to-pipe.ini");
    std::filesystem::create_symlink(device, dir.path() / "to-device.ini");
    const std::string canonical = std::filesystem::canonical(dir.path()).string();
    const struct {
        std::string name;
        std::string type;
        std::string refusal;
    } cases[] = {
        {fifo, "fifo", "\"" + fifo + "\" is a FIFO (named pipe), not a file; it is neither read nor written."},
        {socket, "socket", "\"" + socket + "\" is a socket, not a file; it is neither read nor written."},
        {dir.file("to-pipe.ini"), "fifo",
         "\"" + dir.file("to-pipe.ini") + "\" leads to \"" + canonical +
             "/pipe.ini\", which is a FIFO (named pipe), not a file; it is neither read nor written."},
        {device, "device 1,3", "\"" + device + "\" is a device, not a file; it is neither read nor written."},
        {dir.file("to-device.ini"), "device 1,3",
         "\"" + dir.file("to-device.ini") + "\" leads to \"" + canonical +
             "/null\", which is a device, not a file; it is neither read nor written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.type.starts_with("device") && !haveDevice) continue;
        const std::string node = c.name == fifo || c.name == socket || c.name == device ? c.name
                                 : c.type == "fifo"                                   ? fifo
                                                                                      : device;
        EXPECT_EQ(Refusal(c.name), c.refusal);
        try {
            ReadRegularFile(c.name, 100);
            ADD_FAILURE() << "read";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), c.refusal);
        }
        EXPECT_THROW(WriteFileAtomic(c.name, "replaced"), EInOutError);
        EXPECT_EQ(testsupport::NodeType(node), c.type);
    }
    // Nothing was left beside them.
    std::vector<std::string> expected{"pipe.ini", "socket.ini", "to-device.ini", "to-pipe.ini"};
    if (haveDevice) expected.insert(expected.begin(), "null");
    EXPECT_EQ(testsupport::ListEntries(dir.path()), expected);
    if (!haveDevice) GTEST_SKIP() << "devices of our own cannot be made here (mknod needs root): checked without them";
}
