/*
 * Stateless text helpers that build on the SysUtils trimming and number routines and write their
 * results into a string or list the caller owns.
 */
#include "platform/sys/TextHelpers.h"

#include "platform/sys/SysUtils.h"

void FormatDurationText(int64_t milliseconds, std::string& text) {
    if (milliseconds < 0) milliseconds = 0;
    int64_t totalSeconds = milliseconds / 1000;
    int64_t h = totalSeconds / 3600;
    int64_t m = (totalSeconds / 60) % 60;
    int64_t s = totalSeconds % 60;
    int64_t ms = milliseconds % 1000;
    text.clear();
    auto part = [&](int64_t value, const char* unit) {
        AppendIntToStr(text, value);
        text += unit;
    };
    if (h > 0) part(h, "h ");
    // Text already written means a larger unit came first, so a zero here is kept: 3605000 gives
    // "1h 0m 5s ".
    if (!text.empty() || m > 0) part(m, "m ");
    if (!text.empty() || s > 0) part(s, "s ");
    // 9999 gives "9s 999msec", 10000 just "10s ".
    if (h == 0 && m == 0 && s < 10) part(ms, "msec");
}

std::string FormatDurationText(int64_t milliseconds) {
    std::string text;
    FormatDurationText(milliseconds, text);
    return text;
}

void AddToMRUList(std::string_view text, TStringList& list, int maxCount) {
    std::string t = Trim(text);
    if (!t.empty()) {
        int index = list.IndexOf(t);
        if (index != 0) {
            // Deleted before the insert, which would shift the old entry to index + 1.
            if (index > 0) list.Delete(index);
            list.Insert(0, t);
        }
    }
    while (list.Count() > maxCount) list.Delete(list.Count() - 1);
}

bool HasNonBlankText(std::string_view text) {
    // Unsigned, because UTF-8 bytes above 127 may be negative as plain char and would count as
    // blank.
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32) return true;
    return false;
}

void TrimTrailingBlanks(std::string_view text, std::string& result) { result = TrimRight(text); }
void TrimBlanks(std::string_view text, std::string& result) { result = Trim(text); }
