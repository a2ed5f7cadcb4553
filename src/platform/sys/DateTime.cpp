#include "platform/sys/DateTime.h"

#include "platform/sys/Exception.h"

#include <cmath>
#include <ctime>
#include <string>

namespace {

const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Days from 1 Jan 0001 (day 1) to the given date, proleptic Gregorian.
int DaysFromCivil(int year, int month, int day) {
    int y = year - 1;
    int days = y * 365 + y / 4 - y / 100 + y / 400;
    const int* md = kMonthDays[IsLeapYear(year) ? 1 : 0];
    for (int m = 0; m < month - 1; ++m) days += md[m];
    return days + day;
}

}  // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 0;
    return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = static_cast<double>(DaysFromCivil(year, month, day) - kDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour == 24 && minute == 0 && second == 0 && msec == 0) {
        result = 1.0;
        return true;
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError("Invalid argument to date encode: " + std::to_string(year) + "-" +
                            std::to_string(month) + "-" + std::to_string(day));
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw EConvertError("Invalid argument to time encode: " + std::to_string(hour) + ":" +
                            std::to_string(minute) + ":" + std::to_string(second) + "." +
                            std::to_string(msec));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    TDateTime d = EncodeDate(year, month, day);
    TDateTime t = EncodeTime(hour, minute, second, msec);
    return d >= 0 ? d + t : d - t;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    int64_t ms = std::llround(value * kMSecsPerDay);
    int64_t days = ms / kMSecsPerDay;  // truncates toward zero
    TTimeStamp ts;
    ts.Date = static_cast<int32_t>(kDateDelta + days);
    ts.Time = static_cast<int32_t>((ms < 0 ? -ms : ms) % kMSecsPerDay);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
    double days = static_cast<double>(ts.Date - kDateDelta);
    double time = static_cast<double>(ts.Time) / kMSecsPerDay;
    return days >= 0 ? days + time : days - time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    int n = DateTimeToTimeStamp(value).Date;  // days since 1 Jan 0001, plus one
    if (n <= 0) {
        year = month = day = 0;
        return;
    }
    --n;
    int y400 = n / 146097;
    n %= 146097;
    int y100 = n / 36524;
    if (y100 == 4) y100 = 3;
    n -= y100 * 36524;
    int y4 = n / 1461;
    n %= 1461;
    int y1 = n / 365;
    if (y1 == 4) y1 = 3;
    n -= y1 * 365;
    year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    const int* md = kMonthDays[IsLeapYear(year) ? 1 : 0];
    month = 1;
    while (n >= md[month - 1]) {
        n -= md[month - 1];
        ++month;
    }
    day = n + 1;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    int t = DateTimeToTimeStamp(value).Time;
    hour = t / 3600000;
    t %= 3600000;
    minute = t / 60000;
    t %= 60000;
    second = t / 1000;
    msec = t % 1000;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) {
    int n = DateTimeToTimeStamp(value).Date;
    return n % 7 + 1;
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                          static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() {
    return std::floor(Now());
}
