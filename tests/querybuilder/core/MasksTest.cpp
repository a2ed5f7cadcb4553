#include <gtest/gtest.h>

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBMasks.h"

namespace {

TEST(TextRoutines, QuotingAndPrefixes) {
    EXPECT_EQ(WideQuotedStr("it's"), "'it''s'");
    EXPECT_EQ(WideDequotedStr("'it''s'"), "it's");
    EXPECT_EQ(WideDequotedStr("'"), "'");
    EXPECT_EQ(WideDequotedStr("''"), "");
    EXPECT_TRUE(WideStartsText("", "x"));
    EXPECT_TRUE(WideStartsText("sel", "SELECT"));
    EXPECT_FALSE(WideStartsText("selects", "SELECT"));
    EXPECT_EQ(ReplaceWideText("aXbxc", "x", "-", rfReplaceAll), "aXb-c");
    EXPECT_EQ(ReplaceWideText("aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase), "a-b-c");
    EXPECT_EQ(ReplaceWideText("aXbxc", "x", "-", rfIgnoreCase), "a-bxc");
}

TEST(TextRoutines, RunLengthAndTypeNames) {
    EXPECT_EQ(DecodeRunLengthString(std::string("\x02" "A", 2)), "AAA");
    EXPECT_THROW(DecodeRunLengthString("abc"), Exception);
    EXPECT_EQ(DbTypeNameToFieldType("int32"), 3);
    EXPECT_EQ(DbTypeNameToFieldType("whatever"), 0);
    EXPECT_EQ(JdbcTypeToFieldType(-7), 0);
    EXPECT_EQ(JdbcTypeToFieldType(2005), 31);
    EXPECT_EQ(GetFieldTypeName(15), "Blob");
    EXPECT_EQ(GetFieldTypeName(30), "Blob");  // ftOraBlob
    EXPECT_EQ(GetFieldTypeName(38), "");      // ftWideMemo
    EXPECT_EQ(GetFieldTypeName(128 + 3), "Integer");
}

TEST(Masks, Matching) {
    const struct {
        const char* mask;
        const char* text;
        bool caseSensitive;
        bool matches;
    } cases[] = {
        {"%", "", true, true},       {"%", "anything", true, true}, {"x_z", "xyz", true, true},
        {"x_z", "xz", true, false},  {"x_z", "xyyz", true, false},  {"[x%]", "x%", true, true},
        {"[x%]", "xy", true, false}, {"X%", "xyz", false, true},    {"X%", "xyz", true, false},
        {"%_", "", true, true},      {"%b%", "aabaa", true, true},  {"a%b", "aXbXb", true, true},
        {"a%b", "aXbX", true, false}, {"\"%\"%", "%abc", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.text);
        EXPECT_EQ(MatchesWideMask(c.text, c.mask, c.caseSensitive), c.matches);
    }
    std::string thirty, thirtyOne;
    for (int i = 0; i < 30; ++i) thirty += "%a";
    thirtyOne = thirty + "%a";
    EXPECT_NO_THROW(TMask(thirty, '%', '_'));
    try {
        TMask m(thirtyOne, '%', '_');
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid Mask");
    }
}

}  // namespace
