/*
 * Converts between Julian day numbers, calendar dates and date texts. A day number is the
 * platform's TDateTime day count plus Offset, and day 0 stands for no date. DTOS and the
 * eight-digit branch of StoD handle the fixed "yyyymmdd" form. DTOC and the rest of StoD follow
 * ShortDateFormat as DisplayFormat widens it, so a text is read back in the same order of parts it
 * was shown in. SetUserFormat changes that shared pattern and therefore has to run before other
 * threads use the object.
 */
#include "dbf/dbe_date.h"

#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"

#include <cctype>
#include <cmath>

namespace dbf {

namespace {

// TDateTime day counts of 1 Jan 0001 and 31 Dec 9999.
constexpr int32_t kFirstSystemDay = -693593;
constexpr int32_t kLastSystemDay = 2958465;

// The width is a minimum: 7 with width 2 gives "07", while a longer number is written whole.
void AppendNumber(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

}  // namespace

TdvDBFDate::TdvDBFDate() = default;

// With the default Offset the valid days run from 1721426 (1 Jan 0001) to 5373484 (31 Dec 9999).
// The subtraction is done in 64 bits because a very low day minus Offset would overflow 32.
bool TdvDBFDate::ValidDay(int32_t day) const {
    int64_t system = static_cast<int64_t>(day) - Offset;
    return day > 0 && system >= kFirstSystemDay && system <= kLastSystemDay;
}

void TdvDBFDate::DecodeJulian(int32_t day, int& year, int& month, int& dayOfMonth) const {
    if (!ValidDay(day)) {
        year = month = dayOfMonth = 0;
        return;
    }
    DecodeDate(static_cast<TDateTime>(static_cast<int64_t>(day) - Offset), year, month, dayOfMonth);
}

int32_t TdvDBFDate::EncodeJulian(int year, int month, int day) const {
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value)) return 0;
    return static_cast<int32_t>(std::lround(value)) + Offset;
}

int32_t TdvDBFDate::Today() const {
    // The time of day must be cut off, not rounded: after noon rounding would give tomorrow.
    return static_cast<int32_t>(std::floor(Now())) + Offset;
}

int TdvDBFDate::DayOfWeekOf(int32_t day) const {
    // Worked example: day 2451545 (1 Jan 2000) gives 2451546 % 7 = 6, plus 1 is 7, a Saturday.
    if (day <= 0) return 0;
    // Julian day 0 was a Monday.
    return static_cast<int>((static_cast<int64_t>(day) + 1) % 7) + 1;
}

std::string TdvDBFDate::DTOS(int32_t day) const {
    if (!ValidDay(day)) return std::string(8, ' ');
    int y, m, d;
    DecodeJulian(day, y, m, d);
    std::string out;
    AppendNumber(out, y, 4);
    AppendNumber(out, m, 2);
    AppendNumber(out, d, 2);
    return out;
}

std::string TdvDBFDate::DisplayFormat() const {
    std::string format = UpperCase(ShortDateFormat);
    if (Century) {
        // Only the first run of Y grows, one letter at a time: "MM/DD/YY" becomes "MM/DD/YYYY". A
        // format without a Y stays as it is.
        size_t first = format.find('Y');
        if (first != std::string::npos) {
            while (format.find("YYYY") == std::string::npos) format.insert(first, 1, 'Y');
        }
    }
    return format;
}

void TdvDBFDate::SetUserFormat(const TFormatSettings& settings) {
    std::string order;
    bool quoted = false;
    // Only the first D, M and Y outside quotes count, so "d. MMMM yyyy" gives the order DMY and
    // the pattern "dd/MM/yyyy". The "/" is a placeholder that DTOC replaces by DateSeparator.
    for (char part : UpperCase(settings.ShortDateFormat)) {
        if (part == '"' || part == '\'') quoted = !quoted;
        if (!quoted && (part == 'D' || part == 'M' || part == 'Y') && order.find(part) == std::string::npos)
            order += part;
    }
    if (order.size() != 3) return;
    std::string format;
    for (char part : order) {
        if (!format.empty()) format += '/';
        format += part == 'Y' ? "yyyy" : part == 'M' ? "MM" : "dd";
    }
    ShortDateFormat = format;
    const std::string& separator = settings.DateSeparator;
    const bool plain = separator.size() == 1 && std::ispunct(static_cast<unsigned char>(separator[0]));
    DateSeparator = plain ? separator[0] : '/';
}

std::string TdvDBFDate::DTOC(int32_t day) const {
    std::string format = DisplayFormat();
    if (!ValidDay(day)) return std::string(format.size(), ' ');
    int y, m, d;
    DecodeJulian(day, y, m, d);
    std::string out;
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        // Month names are not supported: a run of two or more M or D gives two digits.
        switch (c) {
        case 'D': AppendNumber(out, d, run >= 2 ? 2 : 1); break;
        case 'M': AppendNumber(out, m, run >= 2 ? 2 : 1); break;
        case 'Y':
            if (run >= 3) AppendNumber(out, y, 4);
            else AppendNumber(out, y % 100, 2);
            break;
        case '/': out.append(run, DateSeparator); break;
        default: out.append(run, c); break;
        }
        i += run;
    }
    return out;
}

int32_t TdvDBFDate::StoD(std::string_view text) const {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text == "00000000") return 0;
    bool allDigits = text.size() == 8;
    for (char c : text) allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
    auto digits = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    if (allDigits) return EncodeJulian(digits(0, 4), digits(4, 2), digits(6, 2));

    // Order of the parts as the short date format gives them.
    std::string order;
    for (char c : DisplayFormat()) {
        if ((c == 'D' || c == 'M' || c == 'Y') && order.find(c) == std::string::npos) order += c;
    }
    if (order.size() != 3) order = "MDY";
    int parts[3] = {0, 0, 0};
    int widths[3] = {0, 0, 0};
    size_t at = 0;
    int count = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    while (count < 3) {
        size_t start = at;
        // Nine digits at most keep the part within an int; a tenth one is then no separator and
        // the text is refused.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 9) {
            parts[count] = parts[count] * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start) break;
        widths[count] = static_cast<int>(at - start);
        ++count;
        if (count < 3) {
            if (at >= text.size() || std::isalnum(static_cast<unsigned char>(text[at]))) break;
            ++at;
        }
    }
    if (count != 3 || at != text.size()) {
        throw EConvertError("'" + std::string(text) + "' is not a valid date");
    }
    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == 'Y') {
            y = parts[i];
            // The digits typed decide, not the value: "0024" is the year 24, "24" is completed.
            if (widths[i] <= 2) {
                // Two-digit years fall within the 100 years ending 50 years from now.
                int current, cm, cd;
                DecodeDate(Now(), current, cm, cd);
                // In 2024 the window is 1975 to 2074: 74 stays 2074, while 75 gives 2075, which is
                // too late and becomes 1975.
                int candidate = (current / 100) * 100 + y;
                if (candidate > current + 50) candidate -= 100;
                else if (candidate <= current - 50) candidate += 100;
                y = candidate;
            }
        } else if (order[i] == 'M') {
            m = parts[i];
        } else {
            d = parts[i];
        }
    }
    TDateTime value = 0;
    if (!TryEncodeDate(y, m, d, value)) {
        throw EConvertError("'" + std::string(text) + "' is not a valid date");
    }
    return static_cast<int32_t>(std::lround(value)) + Offset;
}

TdvDBFDate& DBFDate() {
    static TdvDBFDate date;
    return date;
}

}  // namespace dbf
