#include "platform/sys/SettingsStore.h"
#include "platform/sys/SysUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
