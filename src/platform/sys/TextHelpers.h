#pragma once
// Small text helpers of the export result and the wizard: the duration text,
// most-recently-used lists and blank trimming ("blank" is any character of
// code 32 or less).

#include "platform/sys/StringList.h"

#include <cstdint>
#include <string>
#include <string_view>

// "1h 0m 5s ", "12s ", "5s 250msec", "0msec": hours when there are any,
// minutes and seconds from the first non-zero part on, milliseconds only
// under ten seconds.
void FormatDurationText(int64_t milliseconds, std::string& text);
std::string FormatDurationText(int64_t milliseconds);

// Puts the trimmed text at the top (moving it when the list has it, by the
// list's own comparison, spelt as given now) and cuts the list to maxCount
// entries. An empty text adds nothing but the list is still cut.
void AddToMRUList(std::string_view text, TStringList& list, int maxCount = 10);

bool HasNonBlankText(std::string_view text);
void TrimTrailingBlanks(std::string_view text, std::string& result);
void TrimBlanks(std::string_view text, std::string& result);
