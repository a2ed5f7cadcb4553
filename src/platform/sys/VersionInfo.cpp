#include "platform/sys/VersionInfo.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"

// The build supplies TW_FILE_VERSION ("1.0.0.1") and TW_BUILD_DATE (yyyymmdd).
#ifndef TW_FILE_VERSION
#define TW_FILE_VERSION ""
#endif
#ifndef TW_BUILD_DATE
#define TW_BUILD_DATE 20190219
#endif

std::string GetVersionInfoValue(std::string_view name) {
    if (std::string_view(TW_FILE_VERSION).empty()) return {};
    struct Entry { const char* Name; const char* Value; };
    static const Entry kEntries[] = {
        {"FileVersion", TW_FILE_VERSION},
        {"ProductVersion", TW_FILE_VERSION},
        {"ProductName", "Tarnwick"},
        {"CompanyName", "Velmora"},
    };
    for (const auto& e : kEntries)
        if (name == e.Name) return e.Value;
    return {};
}

std::string GetFileVersionString() { return GetVersionInfoValue("FileVersion"); }

TDateTime GetBuildDate() {
    constexpr int date = TW_BUILD_DATE;
    return EncodeDate(date / 10000, date / 100 % 100, date % 100);
}

std::string FormatProgramVersionText(std::string_view source, TDateTime buildDate, const TFormatSettings& fs) {
    int n[4] = {0, 0, 0, 0};
    for (int& number : n) {
        if (source.empty()) break;
        size_t dot = source.find('.');
        std::string_view part = source.substr(0, dot);
        number = StrToIntDef(part, 0);
        source = dot == std::string_view::npos ? std::string_view() : source.substr(dot + 1);
    }
    int build = 1000 * n[0] + 100 * n[1] + 10 * n[2] + n[3];
    std::string date = FormatDateTime(fs.ShortDateFormat, buildDate, fs);
    return Format("%d.%d  (build %d from %s)", {n[0], n[1], build, date}, fs);
}

std::string GetProgramVersionText(const TFormatSettings& fs) {
    std::string source;
    if (const TBaseAppConsts* consts = GetAppConsts()) source = consts->VersionText();
    if (source.empty()) source = GetFileVersionString();
    return FormatProgramVersionText(source, GetBuildDate(), fs);
}
