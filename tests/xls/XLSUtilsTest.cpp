#include "xls/XLSUtils.h"

#include <gtest/gtest.h>

namespace xls {
namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

TEST(StringForms, EncodeBiffString) {
    struct Case {
        const char* label;
        std::string text;
        std::string encoded;
    } cases[] = {
        {"empty", "", Bytes({0})},
        {"ascii", "Sheet1", Bytes({0}) + "Sheet1"},
        // Characters below U+0100 are stored one byte each (Latin-1).
        {"latin", "caf\xc3\xa9", Bytes({0, 'c', 'a', 'f', 0xE9})},
        {"euro", "5 \xe2\x82\xac", Bytes({1, '5', 0, ' ', 0, 0xAC, 0x20})},
        {"surrogate pair", "\xf0\x9f\x98\x80", Bytes({1, 0x3D, 0xD8, 0x00, 0xDE})},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeBiffString(c.text), c.encoded) << c.label;
}

TEST(StringForms, WideAndByteConversions) {
    EXPECT_EQ(AnsiToWideBytes("AB"), Bytes({'A', 0, 'B', 0}));
    EXPECT_EQ(AnsiToUtf16Bytes("\xc3\xa9\xe2\x82\xac"), Bytes({0xE9, 0, 0xAC, 0x20}));
    EXPECT_EQ(WideToBytes(u"A\u20AC"), Bytes({'A', 0, 0xAC, 0x20}));
    EXPECT_EQ(BytesToWide(Bytes({'A', 0, 0xAC, 0x20, 'x'})), u"A\u20AC");  // odd byte dropped
    EXPECT_EQ(Utf16BytesToAnsi(Bytes({0xE9, 0, 0xAC, 0x20})), "\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(Utf16BytesToAnsi(""), "");

    std::u16string result = u"unchanged";
    MarkedBytesToWide(Bytes({0, 'a', 'b'}), result);
    EXPECT_EQ(result, u"unchanged");
    MarkedBytesToWide(Bytes({1, 'a', 0, 'b', 0, 'c'}), result);
    EXPECT_EQ(result, u"ab");

    EXPECT_TRUE(HighBytesZero(Bytes({'a', 0, 'b', 0, 0, 0})));
    EXPECT_FALSE(HighBytesZero(Bytes({'a', 0, 0xAC, 0x20, 0, 0})));
    // The terminator is not looked at.
    EXPECT_TRUE(HighBytesZero(Bytes({'a', 0, 0xFF, 0xFF})));
    EXPECT_TRUE(HighBytesZero(""));
}

TEST(TaggedValues, SetAndGet) {
    const std::string F = "\xFF" "F" "\xFF";
    std::string s = SetTaggedValue("", "F", "=A1+1");
    EXPECT_EQ(s, F + "=A1+1\xFF");
    EXPECT_EQ(GetTaggedValue(s, "F"), "=A1+1");
    s = SetTaggedValue(s, "H", "http://x");
    EXPECT_EQ(GetTaggedValue(s, "H"), "http://x");
    // Replacing keeps the other sections where they are.
    s = SetTaggedValue(s, "F", "=B2");
    EXPECT_EQ(s, F + "=B2\xFF\xFFH\xFFhttp://x\xFF");
    // An empty value removes the section.
    s = SetTaggedValue(s, "F", "");
    EXPECT_EQ(s, "\xFFH\xFFhttp://x\xFF");
    EXPECT_EQ(GetTaggedValue(s, "F"), "");
    EXPECT_EQ(GetTaggedValue(s, "R"), "");
    // A section that is not closed: lookups give nothing, setting gives empty.
    std::string open = F + "=A1";
    EXPECT_EQ(GetTaggedValue(open, "F"), "");
    EXPECT_EQ(SetTaggedValue(open, "F", "=B1"), "");
}

TEST(References, ColumnLetters) {
    struct Case {
        const char* letters;
        bool ok;
        int index;
    } cases[] = {
        {"A", true, 0}, {"Z", true, 25}, {"AA", true, 26}, {"ab", true, 27}, {"iv", true, 255},
        {"IW", false, 0}, {"", false, 0}, {"A1", false, 0}, {"AAAAAAAAAAAAAAAAAAAA", false, 0},
    };
    for (const Case& c : cases) {
        int index = -1;
        EXPECT_EQ(ColumnLettersToIndex(c.letters, index), c.ok) << c.letters;
        if (c.ok) {
            EXPECT_EQ(index, c.index) << c.letters;
        }
    }
    for (int i = 0; i <= 255; ++i) {
        int back = -1;
        ASSERT_TRUE(ColumnLettersToIndex(ColumnIndexToLetters(uint8_t(i)), back)) << i;
        EXPECT_EQ(back, i);
    }
    EXPECT_EQ(ColumnIndexToLetters(27), "AB");
    EXPECT_EQ(ColumnIndexToLetters(255), "IV");
}

TEST(References, CellRefs) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t row;
        uint8_t col, flags;
    } cases[] = {
        {"A1", true, 0, 0, 0},        {"$B$3", true, 2, 1, 3},  {"b$3", true, 2, 1, 2},
        {"$IV65536", true, 65535, 255, 1},
        {"B", false, 0, 0, 0},        {"3", false, 0, 0, 0},    {"IW1", false, 0, 0, 0},
        {"A0", false, 0, 0, 0},       {"A65537", false, 0, 0, 0}, {"A-1", false, 0, 0, 0},
        {"A 1", false, 0, 0, 0},      {"A$$1", false, 0, 0, 0}, {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t row = 0;
        uint8_t col = 0, flags = 0;
        EXPECT_EQ(ParseCellRef(c.text, row, col, flags), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.text;
            EXPECT_EQ(col, c.col) << c.text;
            EXPECT_EQ(flags, c.flags) << c.text;
        }
    }
}

TEST(References, AreasAndSheets) {
    TRangeRect3D area;
    ASSERT_TRUE(ParseAreaRef("B3:A1", area));
    EXPECT_EQ(area.FirstRow, 2);
    EXPECT_EQ(area.LastRow, 0);
    EXPECT_EQ(area.FirstCol, 1);
    EXPECT_EQ(area.LastCol, 0);
    ASSERT_TRUE(ParseAreaRef("$A1:B$2", area));
    EXPECT_EQ(area.Flags, 1 | 2 << 2);
    ASSERT_TRUE(ParseAreaRef("C7", area));
    EXPECT_EQ(area.FirstRow, 6);
    EXPECT_EQ(area.LastRow, 6);
    EXPECT_EQ(area.FirstCol, 2);
    EXPECT_EQ(area.LastCol, 2);
    EXPECT_FALSE(ParseAreaRef("A1:", area));
    EXPECT_FALSE(ParseAreaRef("A1:B2:C3", area));

    TRangeRect3D rect;
    ASSERT_TRUE(ParseSheetAreaRef("'My Sheet'!$A$1:$C$10", rect));
    EXPECT_EQ(rect.Sheet, "My Sheet");
    EXPECT_EQ(rect.LastRow, 9);
    EXPECT_EQ(rect.LastCol, 2);
    EXPECT_EQ(rect.Flags, 15);
    ASSERT_TRUE(ParseSheetAreaRef("Data!B2", rect));
    EXPECT_EQ(rect.Sheet, "Data");
    EXPECT_FALSE(ParseSheetAreaRef("!A1", rect));
    EXPECT_FALSE(ParseSheetAreaRef("''!A1", rect));
    EXPECT_FALSE(ParseSheetAreaRef("A1:B2", rect));
    EXPECT_FALSE(ParseSheetAreaRef("Data!X", rect));

    TCellCoord3D coord;
    ASSERT_TRUE(ParseSheetCellRef("'Q1'!$D$4", coord));
    EXPECT_EQ(coord.Sheet, "Q1");
    EXPECT_EQ(coord.Row, 3);
    EXPECT_EQ(coord.Col, 3);
    EXPECT_FALSE(ParseSheetCellRef("Q1!D4:E5", coord));
}

TEST(References, Numbers) {
    double d = 0;
    EXPECT_TRUE(TryParseFloat("1.5", d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_TRUE(TryParseFloat("-2E3", d));
    EXPECT_DOUBLE_EQ(d, -2000);
    EXPECT_FALSE(TryParseFloat("1,5x", d));
    int i = 0;
    EXPECT_TRUE(TryParseInt("42", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(TryParseInt("4.2", i));
    EXPECT_FALSE(TryParseInt("", i));
}

TEST(FormatClasses, BuiltinIdsAndTexts) {
    struct IdCase {
        uint16_t id;
        const char* kind;
    } ids[] = {{0, "general"}, {1, "double"}, {13, "double"}, {14, "date"}, {22, "date"}, {23, ""},
               {37, "double"}, {44, "double"}, {45, "date"}, {47, "date"}, {48, "double"}, {49, ""},
               {164, ""}};
    for (const IdCase& c : ids) EXPECT_EQ(FormatClassOfBuiltinId(c.id), c.kind) << c.id;

    struct TextCase {
        const char* text;
        const char* kind;
    } texts[] = {{"General", "general"}, {"@", "text"},       {"yyyy-mm-dd", "date"}, {"mm:ss.0", "date"},
                 {"0.00", "double"},     {"#,##0", "double"}, {"0", "Integer"},       {"#", "Integer"},
                 {"hh:mm", "date"},      {"general", "date"}};
    for (const TextCase& c : texts) EXPECT_EQ(FormatClassOfText(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace xls
