#include "platform/sys/IniFile.h"

#include "platform/sys/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(TIniFile, ValuesSurviveTheFileAndMissingKeysGiveTheDefault)
{
    testsupport::TempDir tmp;
    const std::string file = tmp.file("cfg/sub/a.ini");
    {
        TIniFile ini(file);
        EXPECT_EQ(ini.FileFormatVersion(), TIniFile::kFormatVersion);
        ini.WriteString("GENERAL", "FileName", "  /x/ä 日.ods  ");
        ini.WriteInteger("GENERAL", "SkipRecCount", -12);
        ini.WriteBool("general", "ShowFile", true);
        ini.WriteString("HEADER", "line0", "a=b");
        ini.WriteString("HEADER", "line1", "two\r\nlines");
        ini.WriteString("HEADER", "LINE0", "again");
        ini.UpdateFile();
    }
    EXPECT_EQ(testsupport::ReadFile(file),
              ";FormatVersion=400\n[GENERAL]\nFileName=  /x/ä 日.ods  \nSkipRecCount=-12\nShowFile=1\n\n"
              "[HEADER]\nline0=again\nline1=two  lines\n\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.FileFormatVersion(), 400);
    EXPECT_EQ(ini.ReadString("general", "filename", ""), "  /x/ä 日.ods  ");
    EXPECT_EQ(ini.ReadInteger("GENERAL", "SkipRecCount", 0), -12);
    EXPECT_TRUE(ini.ReadBool("GENERAL", "ShowFile", false));
    EXPECT_EQ(ini.ReadSectionValues("HEADER"), (std::vector<std::string>{"line0=again", "line1=two  lines"}));
    EXPECT_EQ(ini.ReadString("GENERAL", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("GENERAL", "FileName", 7), 7);  // not a number
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"GENERAL", "HEADER"}));
    ini.EraseSection("header");
    EXPECT_FALSE(ini.SectionExists("HEADER"));
    EXPECT_TRUE(ini.ReadSectionValues("HEADER").empty());
}

// A file of an earlier version holds texts of the system code page: they are
// read as UTF-8 and written back in the current version.
TEST(TIniFile, OlderFilesAreReadFromTheCodePage)
{
    testsupport::TempDir tmp;
    const std::string file = tmp.file("old.ini");
    testsupport::WriteFile(file, "; comment\r\n[HEADER]\r\nline0=Caf\xE9 \x80\r\n  line1 = x\r\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.FileFormatVersion(), 0);
    EXPECT_EQ(ini.ReadString("HEADER", "line0", ""), "Café €");
    EXPECT_EQ(ini.ReadString("HEADER", "line1", ""), " x");
    ini.UpdateFile();
    EXPECT_EQ(testsupport::ReadFile(file), ";FormatVersion=400\n[HEADER]\nline0=Café €\nline1= x\n\n");
    testsupport::WriteFile(file, ";FormatVersion=399\n[A]\nk=\xE9\n");
    EXPECT_EQ(TIniFile(file).ReadString("A", "k", ""), "é");
}

TEST(TIniFile, AFileThatCannotBeWrittenFailsAndTheOldOneStays)
{
    testsupport::TempDir tmp;
    testsupport::WriteFile(tmp.file("plain"), "x");
    TIniFile ini(tmp.file("plain/sub/a.ini"));
    ini.WriteString("A", "k", "v");
    EXPECT_THROW(ini.UpdateFile(), EInOutError);
    EXPECT_EQ(testsupport::ReadFile(tmp.file("plain")), "x");
    EXPECT_THROW(TIniFile(tmp.path().string()), EInOutError);
}

// Damaged files: every cut of a file and random bytes are read without a
// failure, and whatever was read writes and reads back the same.
TEST(TIniFileBadInput, EveryCutAndRandomBytesReadAndRoundTrip)
{
    testsupport::TempDir tmp;
    const std::string file = tmp.file("bad.ini");
    const std::string good = ";FormatVersion=400\n[A]\nk=v\n[B b]\n x = y=z \r\n[C\nnokey\n=empty\n[]\nq=\xF0\x9F\x98\x80\n";
    std::vector<std::string> inputs;
    for (size_t cut = 0; cut <= good.size(); ++cut) inputs.push_back(good.substr(0, cut));
    uint32_t seed = 12345;
    for (int n = 0; n < 200; ++n) {
        std::string bytes;
        for (int i = 0; i < 64; ++i) {
            seed = seed * 1103515245 + 12345;
            const char pick[] = "[]=;\n\r a\x80\x81\xff\x00";
            bytes += pick[(seed >> 16) % (sizeof pick)];
        }
        inputs.push_back(bytes);
    }
    for (const std::string& bytes : inputs) {
        testsupport::WriteFile(file, bytes);
        TIniFile ini(file);
        ini.UpdateFile();
        const std::string once = testsupport::ReadFile(file);
        TIniFile again(file);
        again.UpdateFile();
        EXPECT_EQ(testsupport::ReadFile(file), once);
    }
}
