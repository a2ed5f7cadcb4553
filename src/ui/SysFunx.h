#pragma once
// The desktop facilities the application needs outside its forms: special
// folders, one settings value of any type, file-safe names, opening a
// document and starting a program. The file-name routines
// (BuildFileName, CreateTempFileName, GetApplicationFolder,
// GetMyDocumentsFolder) live in platform/sys/AppServices.h with the engine.

#include "platform/sys/AppServices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QWidget;

// The shell's folder numbers that the program asks for.
enum : int {
    CSIDL_PERSONAL = 5,
    CSIDL_DESKTOPDIRECTORY = 16,
    CSIDL_APPDATA = 26,
    CSIDL_COMMON_APPDATA = 35,
};

// The folder (created when missing), without a trailing "/"; empty for a
// number this platform has no folder for or when it cannot be made.
std::string GetSpecialFolderPath(int csidl);
// The folder for settings shared by the user's programs ($XDG_CONFIG_HOME).
std::string GetCommonAppDataFolder();
// There is no Quick Launch bar here: always empty.
std::string GetQuickLaunchFolder();

// A settings value as stored: text or a 32-bit integer.
using TRegistryValue = std::variant<std::string, int64_t>;
// Nothing when the key or the value is missing.
std::optional<TRegistryValue> ReadRegistryValue(const std::string& keyPath, const std::string& valueName);

// Each '/', ':' and '\' becomes one blank, but none at the start of the
// result and none right after a blank: "dbo/Orders" gives "dbo Orders",
// "/x" gives "x", "x /y" gives "x y"; blanks of the text itself stay.
std::string MakeSafeName(const std::string& text);

// A path as the user typed it, with a leading "~" alone or "~/" taken for
// the home folder, as Linux file fields take it: "~/Exports" gives
// "/home/ann/Exports", "~" the home folder without a trailing "/". Any
// other "~" (inside a name, or "~ann/x") is a plain character.
std::string ExpandHomeFolder(const std::string& path);

// Opens a file, folder or web address with the user's program for it.
void OpenDocument(const std::string& target);
// There is no elevation here: starts the program normally. Throws EOSError
// when it cannot be started.
void RunAsAdministrator(QWidget* parent, const std::string& fileName, const std::vector<std::string>& arguments);
// Buttons carry no elevation shield here.
inline void SetButtonShield(QWidget*, bool) {}
// The Windows release kind of the Parts' table; 0 (unknown) on this
// platform, so nothing is started elevated.
inline int GetWindowsVersionKind() { return 0; }
