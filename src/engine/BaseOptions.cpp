#include "engine/BaseOptions.h"

#include <filesystem>
#include <memory>

#include "engine/XMLStorage.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

namespace {

const char* const FullTitle = "Tarnwick";
const char* const MakerShortName = "Velmora";

// Creates one folder level when it is missing; false when it is not there
// afterwards.
bool MakeFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

std::string ApplicationFolder()
{
    const std::string exe = GetExecutableFileName();
    return exe.empty() ? IncludeTrailingPathDelimiter(GetCurrentDir()) : ExtractFilePath(exe);
}

}  // namespace

TBaseOptions::TBaseOptions() : TBaseOptions(GetDocumentsFolder()) {}

TBaseOptions::TBaseOptions(const std::string& documentsFolder)
    : LocalConfigFile(ApplicationFolder() + "config.xml"),
      CommonConfigFile(GetConfigFolder() + MakerShortName + "/" + FullTitle + "/config.xml")
{
    SetUpWorkFolders(documentsFolder);
}

void TBaseOptions::SetUpWorkFolders(const std::string& documentsFolder)
{
    if (documentsFolder.empty()) return;
    WorkDirectory = IncludeTrailingPathDelimiter(documentsFolder) + FullTitle;
    if (!MakeFolder(WorkDirectory)) return;
    ProjectDirectory = WorkDirectory + "/Projects";
    if (!MakeFolder(ProjectDirectory)) return;
    LogDirectory = WorkDirectory + "/Logs";
    MakeFolder(LogDirectory);
}

void TBaseOptions::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Strings("RecentProjects", RecentProjects);
    p.String("WorkDirectory", WorkDirectory);
    p.String("ProjectDirectory", ProjectDirectory);
    p.String("LogDirectory", LogDirectory);
    p.Integer("ProjectCounter", ProjectCounter);
    p.Boolean("ConfirmExit", ConfirmExit);
    p.Boolean("LoadProjectMessage", LoadProjectMessage);
    p.Boolean("AskSaveProject", AskSaveProject);
    p.Boolean("AskLoadProject", AskLoadProject);
}

bool TBaseOptions::Load()
{
    const std::string file = std::filesystem::exists(LocalConfigFile) ? LocalConfigFile : CommonConfigFile;
    if (!std::filesystem::exists(file)) return false;
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.StoredObject = this;
    storage.LoadFromFile(file);
    return true;
}

void TBaseOptions::Save()
{
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.StoredObject = this;
    storage.SaveToFile(std::filesystem::exists(LocalConfigFile) ? LocalConfigFile : CommonConfigFile);
}
