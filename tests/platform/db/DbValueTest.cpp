/*
 * Pins how the database value layer converts between text, packed decimals, money, doubles,
 * integers and date-times. Money is an int64 count of ten-thousandths, and a date-time is a double
 * that counts days. The free Try functions return false where a value does not fit, while the As
 * methods of TDbValue raise EConvertError. The date-time parser accepts one loss: a fraction finer
 * than the millisecond is cut. Table-driven tests stream the input into the failure message, so a
 * failing row can be told from its neighbours.
 */
#include "platform/db/DbValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Bcd, TextRoundTripsKeepEveryDigitAndPlace) {
    // The output keeps the decimal places as written, so 0.000 stays 0.000, but drops leading
    // zeros, a plus sign and the sign of zero. An exponent moves the point: 1.5e3 gives 1500 and
    // 1e-3 gives 0.001.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"12.50", "12.50"},        {"-0.0001", "-0.0001"}, {"0", "0"},           {"000123.400", "123.400"},
        {"+7", "7"},               {"-0", "0"},            {".5", "0.5"},        {"1.5e3", "1500"},
        {"1e-3", "0.001"},         {"-2.5E+2", "-250"},    {"0.000", "0.000"},
        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
    };
    for (const Case& c : cases) {
        TBcd b;
        ASSERT_TRUE(TryStrToBcd(c.in, b)) << c.in;
        EXPECT_EQ(BcdToStr(b), c.out) << c.in;
    }
    // Blanks at either end, a decimal comma and an exponent without digits are refused rather than
    // skipped. The last text has 65 digits and has to fail as a whole, not lose its tail.
    for (const char* bad : {"", "abc", "1.2.3", "--1", "1e", "12,5", " 1", "1 ",
                            "12345678901234567890123456789012345678901234567890123456789012345"}) {
        TBcd b;
        EXPECT_FALSE(TryStrToBcd(bad, b)) << bad;
    }
}

TEST(Bcd, PackedLayoutIsPrecisionSignPlacesAndDigitPairs) {
    TBcd b;
    ASSERT_TRUE(TryStrToBcd("-1.25", b));
    EXPECT_EQ(b.Precision, 3);
    // The top bit holds the sign and the low bits the number of decimal places. Digits are packed
    // two to a byte with the earlier one in the high half, so 1, 2, 5 become 0x12 and 0x50, a zero
    // filling the unused half.
    EXPECT_EQ(b.SignSpecialPlaces, 0x80 | 2);
    EXPECT_EQ(b.Fraction[0], 0x12);
    EXPECT_EQ(b.Fraction[1], 0x50);
}

TEST(Bcd, ExactConversionsRefuseWhatDoesNotFit) {
    // A number beside a false flag is not compared. The units are the amount times 10,000: 1.5 is
    // 15000, while 1.00001 would be 10000.1 and is refused. 3.0000 passes as an integer because
    // its places are zeros.
    struct Case {
        const char* text;
        bool intOk;
        int64_t asInt;
        bool curOk;
        int64_t units;
    } cases[] = {
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max(), false, 0},
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min(), false, 0},
        {"9223372036854775808", false, 0, false, 0},
        {"1.5", false, 0, true, 15000},
        {"3.0000", true, 3, true, 30000},
        {"1.00001", false, 0, false, 0},
        {"922337203685477.5807", false, 0, true, std::numeric_limits<int64_t>::max()},
        {"-0.0001", false, 0, true, -1},
    };
    for (const Case& c : cases) {
        TBcd b;
        ASSERT_TRUE(TryStrToBcd(c.text, b));
        int64_t v = 0;
        EXPECT_EQ(TryBcdToInt64(b, v), c.intOk) << c.text;
        if (c.intOk) {
            EXPECT_EQ(v, c.asInt) << c.text;
        }
        EXPECT_EQ(TryBcdToCurrency(b, v), c.curOk) << c.text;
        if (c.curOk) {
            EXPECT_EQ(v, c.units) << c.text;
        }
    }
}

TEST(Currency, TextForms) {
    // Money text drops trailing zeros, unlike BCD text: 125000 units read 12.5, not 12.5000.
    EXPECT_EQ(CurrencyToStr(125000), "12.5");
    EXPECT_EQ(CurrencyToStr(-1), "-0.0001");
    EXPECT_EQ(CurrencyToStr(30000), "3");
    // The magnitude of the lowest int64 does not fit a positive int64, so it cannot be formatted
    // by plain negation.
    EXPECT_EQ(CurrencyToStr(std::numeric_limits<int64_t>::min()), "-922337203685477.5808");
    int64_t u;
    EXPECT_TRUE(TryStrToCurrency("-922337203685477.5808", u));
    EXPECT_EQ(u, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(TryStrToCurrency("0.00001", u));
}

// Money as a double is the nearest double of the amount, also past 2^53
// ten-thousandths, where dividing the units rounded them twice
// (977603529075.3831 gave 977603529075.3832). The literals are the nearest
// doubles, as the compiler reads them.
TEST(Currency, AsADoubleIsTheNearestDouble) {
    // 9007199254740993 is 2^53 + 1, which no double holds, so turning the units into a double
    // before scaling already changes them. The comparison is exact because a result one double
    // away is the failure looked for.
    const std::pair<int64_t, double> cases[] = {
        {125000, 12.5},
        {-1, -0.0001},
        {9007199254740992, 900719925474.0992},
        {9007199254740993, 900719925474.0993},
        {-9007199254740993, -900719925474.0993},
        {9776035290753831, 977603529075.3831},
        {9999999999999999, 999999999999.9999},
        {10000000000000001, 1000000000000.0001},
        {123456789012345678, 12345678901234.5678},
        {std::numeric_limits<int64_t>::max(), 922337203685477.5807},
        {std::numeric_limits<int64_t>::min(), -922337203685477.5808},
    };
    for (const auto& [units, nearest] : cases)
        EXPECT_EQ(TDbValue::FromCurrency(units).AsFloat(), nearest) << CurrencyToStr(units);
}

TEST(DbValue, ConversionsThatWouldLoseDataRaise) {
    // 2^40 needs more than 32 bits; cut to its low 32 bits it would silently read as 0.
    EXPECT_THROW(TDbValue::FromInteger(int64_t(1) << 40).AsInteger(), EConvertError);
    EXPECT_THROW(TDbValue::FromFloat(1.5).AsLargeInt(), EConvertError);
    EXPECT_THROW(TDbValue::FromFloat(1e19).AsLargeInt(), EConvertError);
    EXPECT_THROW(TDbValue::FromString("12x").AsLargeInt(), EConvertError);
    EXPECT_THROW(TDbValue::FromString("yes").AsBoolean(), EConvertError);
    EXPECT_THROW(TDbValue::FromCurrency(15000).AsInteger(), EConvertError);
    EXPECT_THROW(TDbValue::FromFloat(0.00001).AsCurrency(), EConvertError);
    EXPECT_THROW(TDbValue::FromBytes("ab").AsFloat(), EConvertError);
    EXPECT_THROW(TDbValue::FromString("2024-02-30").AsDateTime(), EConvertError);
}

TEST(DbValue, ConversionsThatFit) {
    EXPECT_EQ(TDbValue::FromFloat(3.0).AsLargeInt(), 3);
    EXPECT_EQ(TDbValue::FromString("-42").AsInteger(), -42);
    EXPECT_EQ(TDbValue::FromCurrency(125000).AsFloat(), 12.5);
    // The double nearest to 0.1 is not exactly 0.1, yet it has to convert as the decimal 0.1,
    // giving 1000 units. 0.00001 needs a fifth place and raises in the test above.
    EXPECT_EQ(TDbValue::FromFloat(0.1).AsCurrency(), 1000);
    EXPECT_EQ(BcdToStr(TDbValue::FromFloat(0.1).AsBcd()), "0.1");
    EXPECT_TRUE(TDbValue::FromString("TRUE").AsBoolean());
    // A default-constructed value is null and reads as zero or empty text instead of raising.
    EXPECT_EQ(TDbValue().AsLargeInt(), 0);
    EXPECT_EQ(TDbValue().AsString(), "");
}

TEST(DbValue, OwnTextIsLocaleFreeAndExact) {
    EXPECT_EQ(TDbValue::FromFloat(0.1).AsString(), "0.1");
    EXPECT_EQ(TDbValue::FromFloat(3.141592653589793).AsString(), "3.141592653589793");
    EXPECT_EQ(TDbValue::FromInteger(std::numeric_limits<int64_t>::min()).AsString(), "-9223372036854775808");
    EXPECT_EQ(TDbValue::FromBoolean(true).AsString(), "True");
    // A time of exactly midnight is left out of the text. A fraction is written with three digits,
    // so 120 milliseconds give .120.
    EXPECT_EQ(TDbValue::FromDateTime(EncodeDate(2024, 2, 29)).AsString(), "2024-02-29");
    EXPECT_EQ(TDbValue::FromDateTime(EncodeDateTime(2024, 2, 29, 13, 5, 7, 120)).AsString(), "2024-02-29 13:05:07.120");
}

// A real keeps the double it widens to and is shown as the float it is.
TEST(DbValue, ASingleIsShownAsTheFloatItIs) {
    TDbValue v = TDbValue::FromSingle(-0.005f);
    EXPECT_TRUE(v.IsSingle());
    EXPECT_EQ(v.AsFloat(), static_cast<double>(-0.005f));
    EXPECT_EQ(v.AsShownFloat(), -0.005);
    EXPECT_EQ(v.AsString(), "-0.005");
    EXPECT_EQ(BcdToStr(v.AsBcd()), "-0.005");
    EXPECT_EQ(TDbValue::FromSingle(1234567.9f).AsString(), "1234567.9");
    // The mark of a single has to survive a copy, and SetFloat has to clear it; a double stored
    // afterwards would otherwise be shown with a float's few digits.
    const TDbValue copy = v;
    EXPECT_TRUE(copy.IsSingle());
    v.SetFloat(-0.005);
    EXPECT_FALSE(v.IsSingle());
    EXPECT_EQ(TDbValue::FromFloat(static_cast<double>(-0.005f)).AsString(), "-0.004999999888241291");
}

TEST(DbValue, RefillingTextKeepsItsBuffer) {
    TDbValue v;
    // 100 characters exceed the inline storage of common string implementations, so the pointer is
    // to a heap buffer. It stays equal only if neither SetInteger nor the shorter text gives that
    // buffer up.
    v.SetString(std::string(100, 'x'));
    const char* data = v.RawText().data();
    v.SetInteger(5);
    v.SetString("short");
    EXPECT_EQ(v.RawText().data(), data);
    EXPECT_EQ(v.AsString(), "short");
}

TEST(IsoDateTime, ReadsDatesTimesAndFractions) {
    // Digits after the point are a fraction, not a count: .5 is 500 milliseconds and .04 is 40. A
    // time without a date falls on day zero, 1899-12-30.
    struct Case {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"2024-02-29", EncodeDate(2024, 2, 29)},
        {"1899-12-30 00:00:00", 0},
        {"2021-03-04T05:06:07", EncodeDateTime(2021, 3, 4, 5, 6, 7, 0)},
        {"2021-03-04 05:06:07.1234567", EncodeDateTime(2021, 3, 4, 5, 6, 7, 123)},
        {"10:20:30.5", EncodeTime(10, 20, 30, 500)},
        {"10:20:30.04", EncodeTime(10, 20, 30, 40)},
        // A fraction finer than the millisecond is cut: the end of a period
        // stays in its second, its day and its year.
        {"2021-03-04 23:59:59.9996", EncodeDateTime(2021, 3, 4, 23, 59, 59, 999)},
        {"2024-12-31 23:59:59.9999999", EncodeDateTime(2024, 12, 31, 23, 59, 59, 999)},
        {"12:00:00.9996", EncodeTime(12, 0, 0, 999)},
        {"23:59:59.9999999", EncodeTime(23, 59, 59, 999)},
        {"13:45", EncodeTime(13, 45, 0, 0)},
        {"0001-01-01", EncodeDate(1, 1, 1)},
    };
    for (const Case& c : cases) {
        TDateTime v;
        ASSERT_TRUE(TryIsoTextToDateTime(c.text, v)) << c.text;
        // EXPECT_DOUBLE_EQ lets the last few bits differ; the next test compares exactly.
        EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
    }
    for (const char* bad : {"", "2024-13-01", "2024-02-30", "24:00:00", "2024-01-01 10", "10:20:30.", "2024/01/01"}) {
        TDateTime v;
        EXPECT_FALSE(TryIsoTextToDateTime(bad, v)) << bad;
    }
}

// Dates before 1899-12-30 are negative with the time counted away from zero
// (-1.25 is 1899-12-29 06:00); each value must be the very double that
// EncodeDateTime makes, as drivers' timestamps and ISO texts both come here.
TEST(IsoDateTime, MillisecondsOfADayGiveEncodeDateTimesDouble) {
    struct Case {
        int y, m, d, h, n, s, ms;
    } cases[] = {
        {2024, 2, 29, 13, 45, 7, 123}, {1899, 12, 30, 0, 0, 0, 1},   {1899, 12, 29, 6, 0, 0, 0},
        {1800, 6, 15, 12, 34, 56, 789}, {1, 1, 1, 23, 59, 59, 999},   {9999, 12, 31, 23, 59, 59, 999},
        {1970, 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // For 13:45:07.123 the sum is 49,507 seconds, so 49,507,123 milliseconds.
        const long long ms = ((c.h * 60LL + c.n) * 60 + c.s) * 1000 + c.ms;
        EXPECT_EQ(DateTimeFromMilliseconds(EncodeDate(c.y, c.m, c.d), false, ms),
                  EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms))
            << c.y << "-" << c.m << "-" << c.d << " " << ms;
    }
}

}  // namespace
