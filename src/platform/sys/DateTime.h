#pragma once
// TDateTime: days since 30 December 1899 as a double, the time of day in the
// fraction (the file formats need exactly this). For negative values the
// fraction is the time of day counted forward: -1.25 is 29 Dec 1899, 06:00.

#include <cstdint>

using TDateTime = double;

constexpr int kMSecsPerDay = 86400000;
// Days from 1 Jan 0001 to 30 Dec 1899.
constexpr int kDateDelta = 693594;

struct TTimeStamp {
    int32_t Time = 0;  // milliseconds since midnight
    int32_t Date = 0;  // days since 1 Jan 0001, plus one
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Encoding refuses out-of-range parts (year 1..9999, hour 0..23 or 24:00:00.000
// exactly, and so on): Encode* throws EConvertError, TryEncode* returns false.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// Date and time combined, the time counted forward also before 1899.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

// Values are rounded to the nearest millisecond first, as the formatting does.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

// The local wall-clock time, and its date part.
TDateTime Now();
TDateTime Date();
