// Base values of the engine: dates, typed values, the record-number set, the
// record scrambler and the system routines.

#include "dbf/dbe_date.h"
#include "dbf/dbe_disk.h"
#include "dbf/dbe_encrxm.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_tool.h"

#include "platform/sys/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

using namespace dbf;

namespace {

// Restores the shared date object after a test changes its format.
struct DateFormatGuard {
    TdvDBFDate saved = DBFDate();
    ~DateFormatGuard() { DBFDate() = saved; }
};

}  // namespace

TEST(DbfDate, JulianDayTextRoundTrip) {
    const TdvDBFDate& date = DBFDate();
    EXPECT_EQ(date.DTOS(2460375), "20240305");
    EXPECT_EQ(date.StoD("20240305"), 2460375);
    EXPECT_EQ(date.StoD("20240230"), 0);  // impossible date
    EXPECT_EQ(date.StoD("        "), 0);
    EXPECT_EQ(date.StoD("00000000"), 0);
    EXPECT_EQ(date.DTOS(0), "        ");
    EXPECT_EQ(date.DTOS(-5), "        ");
    EXPECT_EQ(date.DayOfWeekOf(2460375), 3);  // a Tuesday
    EXPECT_EQ(date.DayOfWeekOf(0), 0);
    int y, m, d;
    date.DecodeJulian(2415019, y, m, d);  // day 0 of the TDateTime scale
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
}

TEST(DbfDate, DisplayFormatFollowsTheShortDateFormat) {
    DateFormatGuard guard;
    TdvDBFDate& date = DBFDate();
    date.ShortDateFormat = "dd.MM.yy";
    EXPECT_EQ(date.DTOC(2460375), "05.03.2024");
    EXPECT_EQ(date.DTOC(0), std::string(10, ' '));
    EXPECT_EQ(date.StoD("05.03.2024"), 2460375);
    date.Century = false;
    EXPECT_EQ(date.DTOC(2460375), "05.03.24");
    date.ShortDateFormat = "M/d/yyyy";
    date.Century = true;
    EXPECT_EQ(date.DTOC(2460375), "3/5/2024");
    EXPECT_EQ(date.StoD("3/5/2024"), 2460375);
    EXPECT_THROW(date.StoD("not a date"), EConvertError);
    EXPECT_THROW(date.StoD("2/30/2024"), EConvertError);
}

TEST(DbfVariant, TextComparison) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"ABC", "ABCD", 7},    // leading part: the caller's partial result
        {"ABCD", "ABC", 1},    // D against a blank
        {"ABC  ", "ABC", 0},
        {"ABC", "ABC  ", 7},
        {"ABC", "ABD", -1},
        {"B", "A", 1},
    };
    for (const Case& c : cases) {
        TdvVariant a, b;
        a.SetString(c.a);
        b.SetString(c.b);
        int matched = 0;
        EXPECT_EQ(a.Compare(&b, matched, nullptr, 7), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(DbfVariant, EmptyMissingMismatchedAndCollated) {
    TdvVariant empty, text, number, raw;
    text.SetString("x");
    number.SetFloat(2.5);
    double value = 2.5;
    raw.SetRaw(&value, sizeof value);
    int matched = 0;
    EXPECT_EQ(empty.Compare(&text, matched, nullptr, 0), -1);
    EXPECT_EQ(empty.Compare(nullptr, matched, nullptr, 0), 0);
    EXPECT_EQ(text.Compare(nullptr, matched, nullptr, 0), 1);
    EXPECT_THROW(text.Compare(&number, matched, nullptr, 0), EDravelError);
    EXPECT_EQ(raw.Compare(&number, matched, nullptr, 0), 0);  // raw takes the other's type

    uint8_t fold[256];
    std::iota(fold, fold + 256, 0);
    for (int c = 'a'; c <= 'z'; ++c) fold[c] = static_cast<uint8_t>(c - 32);
    TdvVariant lower, upper;
    lower.SetString("abc");
    upper.SetString("ABC");
    EXPECT_NE(lower.Compare(&upper, matched, nullptr, 0), 0);
    EXPECT_EQ(lower.Compare(&upper, matched, fold, 0), 0);
    EXPECT_EQ(matched, 4);
}

TEST(DbfVariant, Conversions) {
    TdvVariant v;
    v.SetString("12.5");
    EXPECT_DOUBLE_EQ(v.AsFloat(), 12.5);
    v.SetString("abc ");
    v.PadTo(6);
    EXPECT_EQ(v.AsString(), "abc   ");
    v.TrimTrailingBlanks();
    EXPECT_EQ(v.AsString(), "abc");
    v.UpperCase();
    EXPECT_EQ(v.AsString(), "ABC");
    v.SetString("Yes");
    EXPECT_TRUE(v.AsBoolean());
    v.SetBoolean(false);
    EXPECT_EQ(v.AsString(), "F");
    v.SetFloat(0.1);
    EXPECT_EQ(v.AsString(), "0.1");
    v.SetString("20240305");
    EXPECT_EQ(v.AsDate(), 2460375);
    v.SetFloat(2460375.7);
    EXPECT_EQ(v.AsDate(), 2460375);
    v.SetInteger(5);
    const char tail[] = "xy";
    v.AppendRaw(tail, 2);
    EXPECT_EQ(v.GetType(), TdvVariant::Raw);
    EXPECT_EQ(v.Length(), 6u);
}

TEST(DbfHugeSet, PagesBitsAndCombination) {
    TdvHugeSet set;
    set.SetBit(131072, 1);
    EXPECT_EQ(set.PageCount(), 2u);
    EXPECT_TRUE(set.TestBit(131072));
    EXPECT_FALSE(set.TestBit(200000));
    EXPECT_FALSE(set.TestBit(131071));
    set.SetBit(131072, 2);
    EXPECT_FALSE(set.TestBit(131072));

    TdvHugeSet a, b;
    a.SetBit(3, 1);
    a.SetBit(5, 1);
    b.SetBit(5, 1);
    b.SetBit(300000, 1);
    TdvHugeSet both;
    both.OrWith(a);
    both.AndWith(b);
    EXPECT_TRUE(both.TestBit(5));
    EXPECT_FALSE(both.TestBit(3));
    EXPECT_FALSE(both.TestBit(300000));
    a.OrWith(b);
    EXPECT_TRUE(a.TestBit(300000));
    a.Invert();
    EXPECT_FALSE(a.TestBit(5));
    EXPECT_TRUE(a.TestBit(4));
    a.Clear();
    EXPECT_EQ(a.Highest(), -1);
}

TEST(DbfScrambler, TransformationProperties) {
    std::vector<uint8_t> plain(1024);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);

    std::vector<uint8_t> copy(plain.size());
    EXPECT_EQ(ScrambleBuffer("", plain.data(), copy.data(), 1024, 1), 0);
    EXPECT_EQ(copy, plain);
    std::vector<uint8_t> untouched = plain;
    EXPECT_EQ(ScrambleBuffer("key", untouched.data(), untouched.data(), 0, 0), -1);
    EXPECT_EQ(ScrambleBuffer("key", untouched.data(), untouched.data(), -3, 1), 1);
    EXPECT_EQ(untouched, plain);

    std::vector<uint8_t> scrambled(plain.size()), back(plain.size());
    EXPECT_EQ(ScrambleBuffer("secret", plain.data(), scrambled.data(), 1024, 1), 1);
    EXPECT_NE(scrambled, plain);
    ScrambleBuffer("secret", scrambled.data(), back.data(), 1024, 0);
    EXPECT_EQ(back, plain);
    ScrambleBuffer("other", scrambled.data(), back.data(), 1024, 0);
    EXPECT_NE(back, plain);

    // One-character key: byte i is XORed with (i mod 256) OR c.
    std::vector<uint8_t> zeros(600, 0), masked(600);
    ScrambleBuffer("A", zeros.data(), masked.data(), 600, 1);
    for (size_t i = 0; i < 600; ++i) ASSERT_EQ(masked[i], static_cast<uint8_t>((i % 256) | 'A'));

    // The transformation restarts with every call: pieces give the same bytes
    // as one call only when the key length divides the piece.
    for (const char* key : {"abcd", "abc"}) {
        std::vector<uint8_t> whole(1024), pieces(1024);
        ScrambleBuffer(key, plain.data(), whole.data(), 1024, 1);
        ScrambleBuffer(key, plain.data(), pieces.data(), 512, 1);
        ScrambleBuffer(key, plain.data() + 512, pieces.data() + 512, 512, 1);
        EXPECT_EQ(whole == pieces, std::strlen(key) == 4) << key;
    }
}

TEST(DbfSystemRoutines, SoundexAndWildcards) {
    EXPECT_EQ(SoundexCode("Robert"), "R163");
    EXPECT_EQ(SoundexCode("Ashcraft"), "A261");
    EXPECT_EQ(SoundexCode("Allen"), "A500");
    EXPECT_EQ(SoundexCode("1st"), "1230");
    EXPECT_EQ(SoundexCode("  "), "");
    EXPECT_EQ(MatchWildcard("*lo", "hello"), 4u);
    EXPECT_EQ(MatchWildcard("he?lo", "hello"), 1u);
    EXPECT_EQ(MatchWildcard("he*", "hello"), 1u);
    EXPECT_EQ(MatchWildcard("el", "hello"), 0u);
    EXPECT_EQ(MatchWildcard("*", "x"), 1u);
    EXPECT_EQ(MatchWildcard("", "x"), 0u);
    EXPECT_EQ(MatchWildcard("hello!", "hello"), 0u);
    EXPECT_EQ(PosText("lo", "hello"), 4u);
    EXPECT_EQ(PosText("xy", "hello"), 0u);
}

TEST(DbfSystemRoutines, LocaleComparisonRule) {
    EXPECT_EQ(CompareTextLocaleNoCase("abc", "ABC"), 0);
    EXPECT_EQ(CompareTextLocaleNoCase("Äpfel", "äPFEL"), 0);
    EXPECT_EQ(CompareTextLocaleNoCase("abc", "abd"), -1);
    EXPECT_EQ(ComparePCharNoCase("b", "A"), 1);
    // Case-sensitive: letters first, then lower case before upper case.
    EXPECT_EQ(CompareTextLocale("a", "B"), -1);
    EXPECT_EQ(CompareTextLocale("a", "A"), -1);
    EXPECT_EQ(CompareTextLocale("B", "b"), 1);
    EXPECT_EQ(CompareTextLocale("same", "same"), 0);
    EXPECT_EQ(UpperLocale("äb"), "ÄB");
    EXPECT_EQ(LowerLocale("ÄB"), "äb");
}

TEST(DbfSystemRoutines, AnsiOemTables) {
    const char ansi[] = "A\xE9\xC4\x80";  // A, é, Ä, € in Windows-1252
    char oem[4];
    AnsiToOem(ansi, oem, 4);
    EXPECT_EQ(oem[0], 'A');
    EXPECT_EQ(static_cast<uint8_t>(oem[1]), 0x82);  // é in code page 437
    EXPECT_EQ(static_cast<uint8_t>(oem[2]), 0x8E);  // Ä
    EXPECT_EQ(oem[3], '?');                         // no euro sign in 437
    char back[4];
    OemToAnsi(oem, back, 3);
    EXPECT_EQ(std::string(back, 3), std::string(ansi, 3));

    SetAnsiOemCodePages("CP1252", "CP850");
    AnsiToOem("\xE9", oem, 1);
    EXPECT_EQ(static_cast<uint8_t>(oem[0]), 0x82);
    SetAnsiOemCodePages("CP1252", "CP437");
}

TEST(DbfSystemRoutines, FileNameRoutines) {
    EXPECT_EQ(DefaultExtension("data/t1", ".DBF"), "data/t1.DBF");
    EXPECT_EQ(DefaultExtension("data/t1.dbf", ".DBF"), "data/t1.dbf");
    EXPECT_EQ(DefaultExtension("dir.x/t1", ".DBF"), "dir.x/t1.DBF");
    EXPECT_EQ(BaseName("/a/b/orders.dbf"), "orders");
    EXPECT_EQ(BaseName("orders"), "orders");
    EXPECT_EQ(PadPChar("ab", '*', 5), "ab***");
}
