#pragma once
// The program's version text, "5.6  (build 5644 from 2/19/2019)": built from
// the program's file version (or the application constants' version text)
// and its build date.

#include "platform/sys/DateTime.h"
#include "platform/sys/FormatSettings.h"

#include <string>
#include <string_view>

// A value of the program's version information ("FileVersion",
// "ProductVersion", "ProductName", "CompanyName"); empty when it has none.
std::string GetVersionInfoValue(std::string_view name);
std::string GetFileVersionString();
TDateTime GetBuildDate();

// The version text of the running program, the date in the settings' short
// date format.
std::string GetProgramVersionText(const TFormatSettings& fs);
// The text for a version source such as "2.10.0.1": "%d.%d  (build %d from %s)"
// with the first two numbers, 1000a + 100b + 10c + d and the date.
std::string FormatProgramVersionText(std::string_view versionSource, TDateTime buildDate, const TFormatSettings& fs);
