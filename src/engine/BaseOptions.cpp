#include "engine/BaseOptions.h"

#include <filesystem>
#include <memory>

#include "engine/XMLStorage.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

namespace {

// Creates one folder level when it is missing; false when it is not there
// afterwards.
bool MakeFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

// The edition's full title; the product name before any edition is set up.
std::string FullTitle()
{
    const TBaseAppConsts* consts = GetAppConsts();
    return consts ? consts->FullTitle() : "Tarnwick";
}

std::string CommonConfigFileName()
{
    if (const TBaseAppConsts* consts = GetAppConsts()) return consts->GetConfigFileName();
    return GetConfigFolder() + TVelmoraCompany().ShortName() + "/" + FullTitle() + "/config.xml";
}

}  // namespace

TBaseOptions::TBaseOptions() : TBaseOptions(GetMyDocumentsFolder()) {}

TBaseOptions::TBaseOptions(const std::string& documentsFolder)
    : LocalConfigFile(GetApplicationFolder() + "config.xml"), CommonConfigFile(CommonConfigFileName())
{
    SetUpWorkFolders(documentsFolder);
}

void TBaseOptions::SetUpWorkFolders(const std::string& documentsFolder)
{
    if (documentsFolder.empty()) return;
    WorkDirectory = IncludeTrailingPathDelimiter(documentsFolder) + FullTitle();
    // A fresh account may have no documents folder yet: it is made too, so
    // the work folders are there from the first session on.
    std::error_code ec;
    std::filesystem::create_directories(documentsFolder, ec);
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
    // A folder the file leaves empty (saved when it could not be made) is
    // the one set up at construction.
    const std::string work = WorkDirectory, projects = ProjectDirectory, logs = LogDirectory;
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.StoredObject = this;
    storage.LoadFromFile(file);
    const std::pair<std::string*, const std::string*> folders[] = {
        {&WorkDirectory, &work}, {&ProjectDirectory, &projects}, {&LogDirectory, &logs}};
    for (auto [loaded, made] : folders)
        if (loaded->empty()) *loaded = *made;
    return true;
}

void TBaseOptions::Save()
{
    TXMLStorage storage;
    storage.StoreSelf = false;
    storage.StoredObject = this;
    storage.SaveToFile(std::filesystem::exists(LocalConfigFile) ? LocalConfigFile : CommonConfigFile);
}
