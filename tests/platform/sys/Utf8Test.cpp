#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, CountsAndCutsByCodePoint) {
    const std::string s = "Zürich 北京 😀!";
    EXPECT_EQ(Utf8Length(s), 12u);
    EXPECT_EQ(Utf8Left(s, 2), "Zü");
    EXPECT_EQ(Utf8Copy(s, 7, 2), "北京");
    EXPECT_EQ(Utf8Copy(s, 10), "😀!");
    EXPECT_EQ(Utf8Copy(s, 50), "");
    EXPECT_EQ(Utf8PadRight("ä", 3, '.'), "ä..");
    EXPECT_EQ(Utf8PadLeft("ä", 3), "  ä");
    EXPECT_EQ(Utf8PadRight("äbc", 2), "äbc");
}

TEST(Utf8, InvalidBytesNeverReadPastTheEnd) {
    const std::string bad = std::string("a\xC3", 2);  // truncated sequence
    EXPECT_FALSE(IsValidUtf8(bad));
    EXPECT_EQ(Utf8Length(bad), 2u);
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong '/'
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_TRUE(IsValidUtf8("plain ¢ € 𐍈"));
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(bad)), "a\xEF\xBF\xBD");
}

TEST(Utf8, Utf16RoundTripsWithSurrogatePairs) {
    const std::string s = "A€😀";
    std::u16string w = Utf8ToUtf16(s);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[2], 0xD83D);
    EXPECT_EQ(w[3], 0xDE00);
    EXPECT_EQ(Utf16ToUtf8(w), s);
    EXPECT_EQ(Utf8ToUtf16LE("A€"), std::string("A\0\xAC\x20", 4));
    EXPECT_EQ(Utf16LEToUtf8(std::string("A\0\xAC\x20", 4)), "A€");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(Utf8, CodePages) {
    EXPECT_EQ(Utf8ToCodePage("Grüße €", "CP1252"), "Gr\xFC\xDF" "e \x80");
    EXPECT_EQ(CodePageToUtf8("Gr\xFC\xDF" "e \x80", "CP1252"), "Grüße €");
    EXPECT_EQ(Utf8ToCodePage("a北b", "CP1252"), "a?b");
    EXPECT_EQ(Utf8ToCodePage("Ä", "CP437"), "\x8E");
    EXPECT_THROW(Utf8ToCodePage("x", "NO-SUCH-CODEPAGE"), EConvertError);
    // Hebrew and Vietnamese pages join a letter with the accents that follow
    // it: the text's last letter comes out too.
    EXPECT_EQ(CodePageToUtf8("\xF9\xEC\xE5\xED", "CP1255"), "שלום");
    EXPECT_EQ(CodePageToUtf8("Vi\xEA\xF2t Vi\xEA", "CP1258"), "Việt Viê");
}

TEST(Utf8, CaseMappingAndComparison) {
    EXPECT_EQ(Utf8UpperCase("straße äöü ǆ"), "STRAßE ÄÖÜ Ǆ");
    EXPECT_EQ(Utf8LowerCase("ÄÖÜ ΣΑΣ"), "äöü σασ");
    EXPECT_TRUE(Utf8SameText("Ärger", "äRGER"));
    EXPECT_LT(Utf8CompareText("abc", "ABD"), 0);
    EXPECT_GT(Utf8CompareText("abcd", "ABC"), 0);
    EXPECT_EQ(Utf8CompareText("", ""), 0);
}
