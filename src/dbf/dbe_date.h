#pragma once
// The engine's date object: Julian day numbers and their texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/FormatSettings.h"

namespace dbf {

// One object shared by the whole engine (DBFDate()). A Julian day number is
// the TDateTime day count plus Offset; day 0 means "no date".
//
// The engine never reads the process locale: ShortDateFormat and
// DateSeparator stand for the user's short date format ("d", "m", "y" runs
// and literals, "/" meaning DateSeparator). They are set once at start-up and
// only read afterwards, so several export workers may share the object.
class TdvDBFDate {
public:
    TdvDBFDate();

    bool Century = true;
    int32_t Offset = 2415019;
    std::string ShortDateFormat = "MM/dd/yyyy";
    char DateSeparator = '/';

    void DecodeJulian(int32_t day, int& year, int& month, int& dayOfMonth) const;
    int32_t EncodeJulian(int year, int month, int day) const;
    int32_t Today() const;
    // 1 (Sunday) to 7 (Saturday); 0 for day <= 0.
    int DayOfWeekOf(int32_t day) const;
    // "yyyymmdd"; eight blanks for day <= 0 or a day outside years 1..9999.
    std::string DTOS(int32_t day) const;
    // The short date format, upper-cased and (with Century) widened to "YYYY".
    std::string DTOC(int32_t day) const;
    // Day number of a text: blank or "00000000" gives 0; eight digits are read
    // as "yyyymmdd" (an impossible date gives 0); any other text is read by the
    // short date format and throws EConvertError when it is no date.
    int32_t StoD(std::string_view text) const;

    // The pattern DTOC uses.
    std::string DisplayFormat() const;
    // Takes the order of day, month and year of the user's short date
    // format (the program calls it once at start-up) and its separator when
    // that is one ASCII character, else "/": dBase dates are two-digit days
    // and months and, with Century, four-digit years in that order. A
    // format without all three parts leaves the current one.
    void SetUserFormat(const TFormatSettings& settings);
    bool ValidDay(int32_t day) const;
};

TdvDBFDate& DBFDate();

}  // namespace dbf
