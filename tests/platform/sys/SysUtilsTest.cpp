#include "platform/sys/SysUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(SysUtils, TrimAndCase) {
    EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a \n"), "  a");
    // Bytes of multi-byte characters are above 32 and never trimmed.
    EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
    EXPECT_EQ(UpperCase("abc\xC3\xA4"), "ABC\xC3\xA4");
    EXPECT_EQ(AnsiUpperCase("abc\xC3\xA4"), "ABC\xC3\x84");
    EXPECT_EQ(AnsiLowerCase("\xC3\x84X"), "\xC3\xA4x");
    EXPECT_TRUE(SameText("Tab_1", "tAB_1"));
    EXPECT_FALSE(SameText("ab", "abc"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
    EXPECT_TRUE(AnsiSameText("\xC3\x84rger", "\xC3\xA4RGER"));
    EXPECT_EQ(Pos("lo", "hello"), 4u);
    EXPECT_EQ(Pos("x", "hello"), 0u);
}

TEST(SysUtils, QuotingAndReplace) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
    EXPECT_EQ(AnsiDequotedStr("'it''s' rest", '\''), "it's");
    EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
    struct Case { const char* s; const char* from; const char* to; TReplaceFlags flags; const char* expected; };
    const Case cases[] = {
        {"aXbxc", "x", "--", rfNone, "aXb--c"},
        {"aXbxc", "x", "--", rfIgnoreCase, "a--bxc"},
        {"aXbxc", "x", "", rfReplaceAll | rfIgnoreCase, "abc"},
        {"aaaa", "aa", "a", rfReplaceAll, "aa"},  // no re-scan of replaced text
        {"abc", "", "z", rfReplaceAll, "abc"},
        {"abcabc", "bc", "BC", rfReplaceAll, "aBCaBC"},
    };
    for (const auto& c : cases) EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected) << c.s;
}

TEST(SysUtils, IntegerConversions) {
    struct Case { const char* text; bool ok; int64_t value; };
    const Case cases[] = {
        {"0", true, 0}, {" 42 ", true, 42}, {"-17", true, -17}, {"+5", true, 5},
        {"$FF", true, 255}, {"0x1f", true, 31}, {"-$10", true, -16},
        {"9223372036854775807", true, INT64_MAX}, {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0}, {"", false, 0}, {"12a", false, 0}, {"1 2", false, 0},
        {"$", false, 0}, {"--1", false, 0}, {"1.0", false, 0},
    };
    for (const auto& c : cases) {
        int64_t v = -99;
        EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
    EXPECT_THROW(StrToInt("3000000000"), EConvertError);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    try {
        StrToInt("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
}

TEST(SysUtils, PathRoutines) {
    struct Case { const char* name; const char* path; const char* file; const char* ext; const char* dir; };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b/", "c.txt", ".txt", "/a/b"},
        {"c.tar.gz", "", "c.tar.gz", ".gz", ""},
        {"/a.b/c", "/a.b/", "c", "", "/a.b"},
        {"/top", "/", "top", "", "/"},
        {"dir/", "dir/", "", "", "dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
        EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
        EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
    }
    EXPECT_EQ(ChangeFileExt("/a.b/c", ".csv"), "/a.b/c.csv");
    EXPECT_EQ(ChangeFileExt("/x/c.txt", ".tmp"), "/x/c.tmp");
    EXPECT_EQ(ChangeFileExt("/x/c.txt", ""), "/x/c");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x/"), "/x/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/x//"), "/x");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
    EXPECT_EQ(ExpandFileName("/../x"), "/x");
    EXPECT_EQ(ExpandFileName("rel/f.txt"), IncludeTrailingPathDelimiter(GetCurrentDir()) + "rel/f.txt");
}

TEST(SysUtils, FileOperationsReportTheSystemText) {
    testsupport::TempDir tmp;
    std::string deep = tmp.file("a/b/c");
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(ForceDirectories(deep + "/"));  // already there
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_FALSE(FileExists(deep));
    std::string f = deep + "/f.txt";
    testsupport::WriteFile(f, "12345");
    EXPECT_TRUE(FileExists(f));
    EXPECT_EQ(FileSize(f), 5);
    EXPECT_TRUE(RenameFile(f, f + ".2"));
    EXPECT_TRUE(DeleteFile(f + ".2"));
    EXPECT_FALSE(DeleteFile(f + ".2"));
    EXPECT_EQ(SysErrorMessage(GetLastError()), "No such file or directory");
    // A file in the way of a folder.
    testsupport::WriteFile(tmp.file("plain"), "x");
    EXPECT_FALSE(ForceDirectories(tmp.file("plain/sub")));
    EXPECT_FALSE(DeleteFile(deep));  // a folder is not a file
    EXPECT_TRUE(RemoveDir(deep));
    try {
        errno = ENOENT;
        RaiseLastOSError("Cannot open /nowhere");
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "Cannot open /nowhere: No such file or directory");
        EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
}
