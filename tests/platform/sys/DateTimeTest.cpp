#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"

#include <gtest/gtest.h>

TEST(DateTime, EncodesKnownSerialNumbers) {
    struct Case { int y, m, d; double serial; };
    const Case cases[] = {
        {1899, 12, 30, 0}, {1900, 1, 1, 2}, {1900, 3, 1, 61}, {2000, 1, 1, 36526},
        {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {2024, 2, 29, 45351},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(DateTime, TimeOfDayAndNegativeValues) {
    TDateTime t = EncodeDateTime(2021, 7, 4, 13, 5, 9, 250);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2021, 7, 4, 13, 5, 9, 250}));
    // Before 1899 the fraction still counts forward from midnight.
    TDateTime early = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_DOUBLE_EQ(early, -1.25);
    DecodeDateTime(early, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(d * 100 + h, 2906);
    // Rounding to the millisecond carries into the next day.
    DecodeDateTime(1.0 - 1e-10, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(d * 100 + h, 3100);
}

TEST(DateTime, RefusesOutOfRangeParts) {
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(23, 60, 0, 0), EConvertError);
    EXPECT_DOUBLE_EQ(EncodeTime(24, 0, 0, 0), 1.0);
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 14)), 2);  // a Monday
}
