#include "platform/sys/AppServices.h"

#include "platform/sys/Files.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <atomic>
#include <mutex>

void GetLocalizedString(std::string_view, std::string_view defaultText, std::string& result) {
    result.assign(defaultText);
}

std::string GetLocalizedString(std::string_view id, std::string_view defaultText) {
    std::string result;
    GetLocalizedString(id, defaultText, result);
    return result;
}

void FormatLocalizedString(std::string_view id, std::string_view defaultText, std::span<const TVarRec> args,
                           std::string& result) {
    std::string text;
    GetLocalizedString(id, defaultText, text);
    result = Format(text, args);
}

std::string FormatLocalizedString(std::string_view id, std::string_view defaultText,
                                  std::initializer_list<TVarRec> args) {
    std::string result;
    FormatLocalizedString(id, defaultText, std::span<const TVarRec>(args.begin(), args.size()), result);
    return result;
}

void BuildFileName(std::string_view folder, std::string_view name, std::string_view extension, std::string& result) {
    std::string text;
    if (!folder.empty()) text = IncludeTrailingPathDelimiter(folder);
    text.append(name);
    text.append(extension);
    result = std::move(text);
}

std::string BuildFileName(std::string_view folder, std::string_view name, std::string_view extension) {
    std::string result;
    BuildFileName(folder, name, extension, result);
    return result;
}

void CreateTempFileName(std::string_view prefix, std::string_view extension, std::string& result) {
    try {
        result = CreatePrivateTempFile(Utf8Left(prefix, 3), extension);
        return;
    } catch (const std::exception&) {
    }
    try {
        std::string stamp = FormatDateTime("yyyymmddhhnnsszzz", Now(), TFormatSettings::Invariant());
        result = BuildFileName(GetCurrentDir(), std::string(prefix) + stamp, extension);
    } catch (const std::exception&) {
        result = std::string(prefix) + std::string(extension);
    }
}

std::string CreateTempFileName(std::string_view prefix, std::string_view extension) {
    std::string result;
    CreateTempFileName(prefix, extension, result);
    return result;
}

// ---- Application constants ----

const TCompany& TBaseAppConsts::CompanyClass() const {
    static const TVelmoraCompany company;
    return company;
}

std::string TBaseAppConsts::BuildConsoleCommandLine(std::string_view projectFile, bool enableLog,
                                                    std::string_view logFile, bool openLog) const {
    std::string line = AnsiQuotedStr(projectFile, '"');
    if (enableLog) {
        line += " -log=" + AnsiQuotedStr(logFile, '"');
        if (openLog) line += " /O";
    }
    return line;
}

std::string TBaseAppConsts::GetAppDataFolder() const {
    return BuildFileName(BuildFileName(ExcludeTrailingPathDelimiter(GetConfigFolder()), CompanyClass().ShortName()),
                         FullTitle());
}

std::string TBaseAppConsts::GetConfigFileName() const { return BuildFileName(GetAppDataFolder(), "config.xml"); }

std::string TBaseAppConsts::GetRegistryKey() const {
    return "\\Software\\" + CompanyClass().DisplayName() + "\\" + ShortTitle();
}

std::string TBaseAppConsts::GetRegistryFileName() const {
    return TSettingsStore::DefaultFileName(CompanyClass().DisplayName(), ShortTitle());
}

namespace {

struct TConstsRegistry {
    std::mutex Lock;
    std::vector<std::unique_ptr<TBaseAppConsts>> Items;
};

TConstsRegistry& ConstsRegistry() {
    static TConstsRegistry r;
    return r;
}

std::atomic<const TBaseAppConsts*> gCurrentConsts{nullptr};

}  // namespace

const TBaseAppConsts* TAppEnumerator::RegisterAppConsts(std::unique_ptr<TBaseAppConsts> consts) {
    TConstsRegistry& r = ConstsRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    r.Items.push_back(std::move(consts));
    return r.Items.back().get();
}

std::vector<const TBaseAppConsts*> TAppEnumerator::Registered() {
    TConstsRegistry& r = ConstsRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    std::vector<const TBaseAppConsts*> list;
    for (const auto& c : r.Items) list.push_back(c.get());
    return list;
}

const TBaseAppConsts* GetAppConsts() { return gCurrentConsts.load(); }
void SetAppConsts(const TBaseAppConsts* consts) { gCurrentConsts.store(consts); }

// ---- Folders ----

std::string GetApplicationFolder() {
    std::string exe = GetExecutableFileName();
    if (exe.empty()) {
        // The first command-line argument, as the process was started.
        try {
            std::string cmdline = ReadFileBytes("/proc/self/cmdline");
            exe = cmdline.substr(0, cmdline.find('\0'));
            if (!exe.empty() && exe.find('/') != std::string::npos) exe = ExpandFileName(exe);
        } catch (const EInOutError&) {
        }
    }
    std::string folder = ExtractFilePath(exe);
    if (folder.empty()) folder = IncludeTrailingPathDelimiter(GetCurrentDir());
    return folder;
}

std::string GetMyDocumentsFolder() { return ExcludeTrailingPathDelimiter(GetDocumentsFolder()); }
