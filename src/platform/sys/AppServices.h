#pragma once
// Services of the application shell that the engine uses: text lookup with
// default texts, file-name building, temporary file names, the application
// constants and the program's and the user's folders. Plain C++, so the
// engine links them without the user interface.

#include "platform/sys/Format.h"

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Text lookup ----

// The identifier selects nothing: the default text is the text.
void GetLocalizedString(std::string_view id, std::string_view defaultText, std::string& result);
std::string GetLocalizedString(std::string_view id, std::string_view defaultText);
// The looked-up text formatted with Format (locale-independent settings);
// a pattern that does not fit the arguments throws EConvertError.
void FormatLocalizedString(std::string_view id, std::string_view defaultText, std::span<const TVarRec> args,
                           std::string& result);
std::string FormatLocalizedString(std::string_view id, std::string_view defaultText,
                                  std::initializer_list<TVarRec> args);

// ---- File names ----

// Name + Extension, behind Folder and a "/" when Folder is not empty and does
// not end with one. No check of the file system.
void BuildFileName(std::string_view folder, std::string_view name, std::string_view extension,
                   std::string& result);
std::string BuildFileName(std::string_view folder, std::string_view name, std::string_view extension = {});

// A new, empty, private (0600) file in the temporary folder named with the
// first three characters of Prefix, a unique part and Extension. When no such
// file can be made: the current folder, Prefix, the current date and time as
// "yyyymmddhhnnsszzz" and Extension (nothing created). Raises nothing.
void CreateTempFileName(std::string_view prefix, std::string_view extension, std::string& result);
std::string CreateTempFileName(std::string_view prefix, std::string_view extension);

// ---- Application constants ----

// The maker of the product.
class TCompany {
public:
    virtual ~TCompany() = default;
    virtual std::string DisplayName() const = 0;
    virtual std::string WebSiteURL() const = 0;
    virtual std::string SupportURL() const = 0;
    virtual std::string ShortName() const = 0;
};

class TVelmoraCompany : public TCompany {
public:
    std::string DisplayName() const override { return "Velmora"; }
    std::string WebSiteURL() const override { return "https://www.velmora.example/"; }
    std::string SupportURL() const override { return "https://www.velmora.example/support/"; }
    std::string ShortName() const override { return "Velmora"; }
};

// The product constants of an edition. One object per edition is registered
// at start-up and made current; the rest of the program asks GetAppConsts.
class TBaseAppConsts {
public:
    virtual ~TBaseAppConsts() = default;

    virtual std::string ShortTitle() const = 0;
    virtual std::string FullTitle() const = 0;
    virtual std::string FamilyTitle() const = 0;
    // When not empty, replaces the program file's version in the version text.
    virtual std::string VersionText() const { return {}; }
    virtual std::string ConsoleExeName() const = 0;
    virtual std::string HomePageURL() const = 0;
    virtual std::string HelpDeskRequestURL() const { return "https://www.velmora.example/support/request/"; }
    virtual std::string ServerKindName() const = 0;
    virtual int ApplicationId() const = 0;
    virtual const TCompany& CompanyClass() const;
    // The console runner's arguments: the quoted project file, then
    // -log="<log file>" and /O as asked.
    virtual std::string BuildConsoleCommandLine(std::string_view projectFile, bool enableLog,
                                                std::string_view logFile, bool openLog) const;

    std::string Title() const { return FullTitle(); }
    // <config folder>/<maker's short name>/<full title>, without a trailing "/";
    // nothing is created.
    std::string GetAppDataFolder() const;
    // GetAppDataFolder()/config.xml.
    std::string GetConfigFileName() const;
    // "\Software\<maker>\<short title>": the key of the per-user settings.
    std::string GetRegistryKey() const;
    // The settings file that holds those keys:
    // <config folder>/<maker>/<short title>/registry.ini.
    std::string GetRegistryFileName() const;
};

// The registry of constants objects, in registration order (owned).
class TAppEnumerator {
public:
    static const TBaseAppConsts* RegisterAppConsts(std::unique_ptr<TBaseAppConsts> consts);
    static std::vector<const TBaseAppConsts*> Registered();
};

// The current constants; nullptr until SetAppConsts.
const TBaseAppConsts* GetAppConsts();
void SetAppConsts(const TBaseAppConsts* consts);

// ---- Folders ----

// The folder of the running program file with a trailing "/"; from the first
// command-line argument when the program file cannot be read; the current
// folder when that gives no folder.
std::string GetApplicationFolder();
// The user's documents folder (XDG), without a trailing "/".
std::string GetMyDocumentsFolder();
