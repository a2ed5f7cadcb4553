#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/TextHelpers.h"
#include "platform/sys/VersionInfo.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class TTestAppConsts : public TBaseAppConsts {
public:
    std::string Version;
    std::string ShortTitle() const override { return "Tarnwick"; }
    std::string FullTitle() const override { return "Tarnwick Pro"; }
    std::string FamilyTitle() const override { return "Tarnwick"; }
    std::string VersionText() const override { return Version; }
    std::string ConsoleExeName() const override { return "tarnwick_capp"; }
    std::string HomePageURL() const override { return "https://example.org/"; }
    std::string ServerKindName() const override { return "SQL Server"; }
    int ApplicationId() const override { return 40; }
};

}  // namespace

TEST(TextLookup, DefaultTextsFormattedWithTheirArguments) {
    EXPECT_EQ(GetLocalizedString("sInterrupted", "Interrupted by user!"), "Interrupted by user!");
    EXPECT_EQ(FormatLocalizedString("sFinishedAppExitCode", "Export finished with errors or warnings.\r\nExit code: %d", {2}),
              "Export finished with errors or warnings.\r\nExit code: 2");
    std::string result = "old";
    FormatLocalizedString("sExportTime", "Export time: %s", std::vector<TVarRec>{TVarRec("1m 15s ")}, result);
    EXPECT_EQ(result, "Export time: 1m 15s ");
    EXPECT_THROW(FormatLocalizedString("x", "%d of %d", {1}), EConvertError);
}

TEST(BuildFileName, JoinsWithOneSlash) {
    struct Case { const char* folder; const char* name; const char* ext; const char* expected; };
    const Case cases[] = {
        {"/exp", "orders", ".csv", "/exp/orders.csv"},
        {"/exp/", "orders", ".csv", "/exp/orders.csv"},
        {"", "orders", ".csv", "orders.csv"},
        {"/exp", "orders.txt", "", "/exp/orders.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFileName(c.folder, c.name, c.ext), c.expected);
}

TEST(CreateTempFileName, PrivateUniqueFileWithTheExtension) {
    testsupport::TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    std::string a = CreateTempFileName("rtfexp", ".tmp");
    std::string b = CreateTempFileName("rtfexp", ".tmp");
    std::string c = CreateTempFileName("exp", ".dat");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_NE(a, b);
    EXPECT_EQ(ExtractFilePath(a), tmp.path().string() + "/");
    EXPECT_EQ(ExtractFileName(a).substr(0, 3), "rtf");
    // Three characters of the prefix, six random ones (which may well start
    // with "e"), the extension.
    EXPECT_EQ(ExtractFileName(a).size(), 3u + 6u + 4u) << a;
    EXPECT_EQ(ExtractFileExt(c), ".dat");
    struct stat st;
    ASSERT_EQ(stat(c.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AppConsts, RegistrationPathsAndCommandLine) {
    EXPECT_EQ(GetAppConsts(), nullptr);  // nothing registered in this program yet
    auto owned = std::make_unique<TTestAppConsts>();
    TTestAppConsts* consts = owned.get();
    const TBaseAppConsts* registered = TAppEnumerator::RegisterAppConsts(std::move(owned));
    EXPECT_EQ(registered, consts);
    EXPECT_EQ(TAppEnumerator::Registered().back(), consts);
    SetAppConsts(registered);
    EXPECT_EQ(GetAppConsts(), consts);
    EXPECT_EQ(consts->GetRegistryKey(), "\\Software\\Velmora\\Tarnwick");
    EXPECT_EQ(consts->GetAppDataFolder(), ExcludeTrailingPathDelimiter(GetConfigFolder()) + "/Velmora/Tarnwick Pro");
    EXPECT_EQ(consts->GetConfigFileName(), consts->GetAppDataFolder() + "/config.xml");
    EXPECT_EQ(consts->GetRegistryFileName(), GetConfigFolder() + "Velmora/Tarnwick/registry.ini");
    EXPECT_EQ(consts->Title(), "Tarnwick Pro");
    EXPECT_EQ(consts->BuildConsoleCommandLine("/p/a\"b.xml", true, "/l/log.txt", true),
              "\"/p/a\"\"b.xml\" -log=\"/l/log.txt\" /O");
    EXPECT_EQ(consts->BuildConsoleCommandLine("/p/a.xml", false, "/l/log.txt", true), "\"/p/a.xml\"");
    EXPECT_EQ(consts->BuildConsoleCommandLine("/p/a.xml", true, "/l/log.txt", false), "\"/p/a.xml\" -log=\"/l/log.txt\"");

    // The version text takes the constants' text when there is one.
    TFormatSettings fs;
    consts->Version = "7.1";
    EXPECT_EQ(GetProgramVersionText(fs).substr(0, 21), "7.1  (build 7100 from");
    SetAppConsts(nullptr);
}

TEST(Folders, ApplicationAndDocuments) {
    EXPECT_EQ(GetApplicationFolder(), ExtractFilePath(GetExecutableFileName()));
    EXPECT_EQ(GetApplicationFolder().back(), '/');
    std::string docs = GetMyDocumentsFolder();
    EXPECT_FALSE(docs.empty());
    EXPECT_NE(docs.back(), '/');
}

TEST(FormatDurationText, Examples) {
    struct Case { int64_t ms; const char* text; };
    const Case cases[] = {
        {0, "0msec"},          {5250, "5s 250msec"},     {12000, "12s "},        {3605000, "1h 0m 5s "},
        {219600000, "61h 0m 0s "}, {75000, "1m 15s "}, {9999, "9s 999msec"}, {60000, "1m 0s "},
        {10001, "10s "},       {-5, "0msec"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDurationText(c.ms), c.text) << c.ms;
}

TEST(TextHelpers, MruListAndBlanks) {
    TStringList list;
    for (int i = 0; i < 10; ++i) list.Add("item" + std::to_string(i));
    AddToMRUList("  ITEM2 \t", list);  // third entry, found without case
    EXPECT_EQ(list.Count(), 10);
    EXPECT_EQ(list[0], "ITEM2");
    EXPECT_EQ(list.IndexOf("item2"), 0);
    EXPECT_EQ(list[3], "item3");
    AddToMRUList("new", list);
    EXPECT_EQ(list.Count(), 10);
    EXPECT_EQ(list[0], "new");
    EXPECT_EQ(list[9], "item8");
    AddToMRUList("new", list);  // already first: nothing moves
    EXPECT_EQ(list[1], "ITEM2");
    for (int i = 0; i < 5; ++i) list.Add("extra");
    AddToMRUList(" \r\n", list);  // empty: only cut to ten
    EXPECT_EQ(list.Count(), 10);

    EXPECT_FALSE(HasNonBlankText(" \t\r\n"));
    EXPECT_TRUE(HasNonBlankText(" x "));
    std::string r;
    TrimTrailingBlanks("  a b \t\n", r);
    EXPECT_EQ(r, "  a b");
    TrimBlanks("\t a b \x01", r);
    EXPECT_EQ(r, "a b");
}

TEST(VersionText, BuildNumberAndDate) {
    TFormatSettings fs;
    TDateTime date = EncodeDate(2019, 2, 19);
    struct Case { const char* version; const char* text; };
    const Case cases[] = {
        {"5.6.4.4", "5.6  (build 5644 from 2/19/2019)"},
        {"2.10.0.1", "2.10  (build 3001 from 2/19/2019)"},
        {"", "0.0  (build 0 from 2/19/2019)"},
        {"1.2.3", "1.2  (build 1230 from 2/19/2019)"},
        {"x.2", "0.2  (build 200 from 2/19/2019)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatProgramVersionText(c.version, date, fs), c.text) << c.version;
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.DateSeparator = ".";
    EXPECT_EQ(FormatProgramVersionText("1.0.0.1", date, fs), "1.0  (build 1001 from 19.02.2019)");
    // The program's own version comes from the build.
    EXPECT_FALSE(GetFileVersionString().empty());
    EXPECT_EQ(GetVersionInfoValue("FileVersion"), GetFileVersionString());
    EXPECT_EQ(GetVersionInfoValue("NoSuchValue"), "");
    EXPECT_GT(GetBuildDate(), EncodeDate(2020, 1, 1));
}
