#include "platform/sys/SettingsStore.h"
#include "platform/sys/SysUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
const char* kConn = "\\Software\\Maker\\Tarnwick\\SQLServerConnection";
}

TEST(TSettingsStore, ValuesSurviveReopeningAndKeysCompareWithoutCase) {
    testsupport::TempDir tmp;
    std::string file = tmp.file("cfg/Maker/Tarnwick/registry.ini");
    {
        TSettingsStore store(file);
        EXPECT_FALSE(store.KeyExists(kConn));
        store.WriteString(kConn, "Host", "srv\\inst \"a\"\nline2");
        store.WriteInteger(kConn, "ConnectionTimeout", 15);
        store.WriteInteger(kConn, "Big", -5000000000LL);
        store.WriteBool(kConn, "SpecAuth", true);
        store.WriteString(std::string(kConn) + "\\Hosts", "A", "first");
        store.WriteString(std::string(kConn) + "\\Hosts", "B", "second");
        store.WriteInteger(kConn, "Negative", -1);
    }
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TSettingsStore store(file);
    const std::string key = "software\\MAKER\\tarnwick\\sqlserverconnection\\";  // case and slashes differ
    EXPECT_TRUE(store.KeyExists(key));
    EXPECT_TRUE(store.KeyExists("\\Software\\Maker"));
    EXPECT_EQ(store.ReadString(key, "host", ""), "srv\\inst \"a\"\nline2");
    EXPECT_EQ(store.ReadInteger(key, "ConnectionTimeout", 0), 15);
    EXPECT_EQ(store.ReadInteger(key, "Big", 0), -5000000000LL);
    EXPECT_EQ(store.ReadInteger(key, "Negative", 0), -1);
    EXPECT_TRUE(store.ReadBool(key, "SpecAuth", false));
    EXPECT_FALSE(store.ReadInteger(key, "Host").has_value());  // a string is no integer
    EXPECT_EQ(store.ReadString(key, "Missing", "dflt"), "dflt");
    EXPECT_EQ(store.GetValueNames(key + "Hosts"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(store.GetKeyNames("\\Software\\Maker\\Tarnwick"), (std::vector<std::string>{"SQLServerConnection"}));

    // The file is readable text in the .reg form.
    std::string text = testsupport::ReadFile(file);
    EXPECT_NE(text.find("[Software\\Maker\\Tarnwick\\SQLServerConnection]\n"), std::string::npos);
    EXPECT_NE(text.find("\"ConnectionTimeout\"=dword:0000000F\n"), std::string::npos);
    EXPECT_NE(text.find("\"Negative\"=dword:FFFFFFFF\n"), std::string::npos);

    store.WriteString(key + "Hosts", "a", "replaced");
    store.DeleteValue(key + "Hosts", "B");
    EXPECT_EQ(store.GetValueNames(key + "Hosts"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(store.ReadString(key + "Hosts", "A", ""), "replaced");
    store.DeleteKey(key);
    EXPECT_FALSE(store.KeyExists(key + "Hosts"));
    EXPECT_TRUE(TSettingsStore(file).GetKeyNames("Software\\Maker\\Tarnwick").empty());
}

TEST(TSettingsStore, DamagedLinesAreSkippedAndWriteFailuresReported) {
    testsupport::TempDir tmp;
    std::string file = tmp.file("registry.ini");
    testsupport::WriteFile(file,
                           "\"Orphan\"=\"no key\"\n"
                           "[Software\\X]\n"
                           "\"Good\"=\"yes\"\r\n"
                           "\"Bad\"=dword:zz\n"
                           "garbage line\n"
                           "\"Open\"=\"unterminated\n"
                           "@=\"default\"\n");
    TSettingsStore store(file);
    EXPECT_EQ(store.GetValueNames("Software\\X"), (std::vector<std::string>{"Good", ""}));
    EXPECT_EQ(store.ReadString("Software\\X", "", ""), "default");
    EXPECT_EQ(TSettingsStore::DefaultFileName("Maker", "Tarnwick").substr(0, 1), "/");

    // A folder that cannot be made (a file is in the way), even for root.
    testsupport::WriteFile(tmp.file("plain"), "x");
    TSettingsStore blocked(tmp.file("plain/registry.ini"));
    EXPECT_THROW(blocked.WriteString("Software\\X", "New", "v"), EInOutError);
    EXPECT_EQ(blocked.ReadString("Software\\X", "New", ""), "v");  // kept in memory
}

// A registry.ini kept through a link (a dotfiles manager's layout) stays a
// link: its values are read from, and each change is written into, the
// file it leads to.
TEST(TSettingsStore, AFileKeptThroughALinkStaysLinked) {
    testsupport::TempDir tmp;
    ForceDirectories(tmp.file("dotfiles/tarnwick"));
    ForceDirectories(tmp.file("cfg/Maker/Tarnwick"));
    const std::string kept = tmp.file("dotfiles/tarnwick/registry.ini");
    testsupport::WriteFile(kept, "[Software\\X]\n\"Host\"=\"old\"\n");
    const std::string file = tmp.file("cfg/Maker/Tarnwick/registry.ini");
    std::filesystem::create_symlink("../../../dotfiles/tarnwick/registry.ini", file);
    TSettingsStore store(file);
    EXPECT_EQ(store.ReadString("Software\\X", "Host", ""), "old");
    store.WriteString("Software\\X", "Host", "new");
    EXPECT_EQ(testsupport::NodeType(file), "link");
    EXPECT_NE(testsupport::ReadFile(kept).find("\"Host\"=\"new\""), std::string::npos) << testsupport::ReadFile(kept);
    EXPECT_EQ(TSettingsStore(file).ReadString("Software\\X", "Host", ""), "new");
    EXPECT_EQ(testsupport::ListFiles(tmp.path() / "cfg" / "Maker" / "Tarnwick").size(), 1u);
}

// A registry.ini that is no file (a FIFO, a link to a device) is refused at
// once, naming it, instead of waiting on it or reading it without end; a
// change is not saved over it.
TEST(TSettingsStore, AFileThatIsNoFileIsRefusedAndLeftAsItIs) {
    testsupport::TempDir tmp;
    const std::string fifo = tmp.file("fifo/registry.ini");
    ForceDirectories(tmp.file("fifo"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A device of our own with the numbers of /dev/null, where the system
    // lets us make one.
    const std::string device = tmp.file("null");
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const std::string linked = tmp.file("linked/registry.ini");
    ForceDirectories(tmp.file("linked"));
    std::filesystem::create_symlink(device, linked);
    testsupport::FifoRelease release(fifo);
    const struct {
        std::string file;
        std::string node;
        std::string type;
    } cases[] = {
        {fifo, fifo, "fifo"},
        {linked, device, "device 1,3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.type.starts_with("device") && !haveDevice) continue;
        try {
            TSettingsStore store(c.file);
            ADD_FAILURE() << "read";
            store.WriteString("Software\\X", "Host", "new");
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message().rfind("\"" + c.file + "\" ", 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find("not a file"), std::string::npos) << e.Message();
        }
        EXPECT_EQ(testsupport::NodeType(c.node), c.type);
    }
    if (!haveDevice) GTEST_SKIP() << "devices of our own cannot be made here (mknod needs root): checked the FIFO only";
}
