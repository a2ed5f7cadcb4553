/*
 * Resolves special folders, reads single settings values, cleans up names and typed paths, and
 * passes opening and starting on to the shell services. The functions keep no state here: folders
 * and settings are looked up afresh on each call. Failure to find something shows as an empty
 * string or nullopt.
 */
#include "ui/SysFunx.h"

#include "ui/RegistryFunx.h"
#include "platform/sys/Files.h"
#include "platform/sys/ShellServices.h"
#include "platform/sys/SysUtils.h"

#include <filesystem>

std::string GetSpecialFolderPath(int csidl) {
    std::string folder;
    switch (csidl) {
    case CSIDL_PERSONAL: folder = GetDocumentsFolder(); break;
    case CSIDL_DESKTOPDIRECTORY: folder = GetDesktopFolder(); break;
    case CSIDL_APPDATA:
    case CSIDL_COMMON_APPDATA: folder = GetConfigFolder(); break;
    default: return {};
    }
    // Stops at one character, so a root folder "/" stays as it is while "/home/ann//" becomes
    // "/home/ann".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error of create_directories is not looked at; whether a folder stands there now decides
    // the result.
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

std::string GetCommonAppDataFolder() { return GetSpecialFolderPath(CSIDL_COMMON_APPDATA); }

std::string GetQuickLaunchFolder() { return {}; }

std::optional<TRegistryValue> ReadRegistryValue(const std::string& keyPath, const std::string& valueName) {
    TSettingsStore& store = CurrentUserRegistry();
    if (!store.ValueExists(keyPath, valueName))
        return std::nullopt;
    // Text is tried first; the integer is read only when ReadString gives nothing.
    if (std::optional<std::string> s = store.ReadString(keyPath, valueName))
        return TRegistryValue(*s);
    if (std::optional<int64_t> i = store.ReadInteger(keyPath, valueName))
        return TRegistryValue(*i);
    return std::nullopt;
}

std::string MakeSafeName(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '/' || c == ':' || c == '\\') {
            // The test on the last character joins runs: in "a:/b" the ':' adds a blank, the '/'
            // finds it there, and the result is "a b".
            if (!result.empty() && result.back() != ' ')
                result += ' ';
            continue;
        }
        result += c;
    }
    return result;
}

std::string ExpandHomeFolder(const std::string& path) {
    if (path != "~" && path.rfind("~/", 0) != 0)
        return path;
    const std::string home = GetHomeFolder();
    if (path == "~")
        return home.size() > 1 ? ExcludeTrailingPathDelimiter(home) : home;
    // substr(2) drops "~/" whole, so the separator has to come from the end of home.
    return home + path.substr(2);
}

void OpenDocument(const std::string& target) { ShellServices().OpenDocument(target); }

void RunAsAdministrator(QWidget*, const std::string& fileName, const std::vector<std::string>& arguments) {
    ShellServices().StartProgram(fileName, arguments);
}
