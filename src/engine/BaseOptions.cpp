#include "engine/BaseOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/XMLStorage.h"

namespace {

const char* const FullTitle = "Tarnwick";
const char* const MakerShortName = "Velmora";

std::string UserConfigFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

// Creates one folder level when it is missing; false when it is not there
// afterwards.
bool MakeFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace

std::string GetMyDocumentsFolder()
{
    if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"); docs && *docs == '/') return docs;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/Documents" : "";
}

std::string GetApplicationFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string folder = ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

TBaseOptions::TBaseOptions() : TBaseOptions(GetMyDocumentsFolder()) {}

TBaseOptions::TBaseOptions(const std::string& documentsFolder)
    : LocalConfigFile(GetApplicationFolder() + "config.xml"),
      CommonConfigFile(UserConfigFolder() + "/" + MakerShortName + "/" + FullTitle + "/config.xml")
{
    SetUpWorkFolders(documentsFolder);
}

void TBaseOptions::SetUpWorkFolders(const std::string& documentsFolder)
{
    if (documentsFolder.empty()) return;
    WorkDirectory = documentsFolder + "/" + FullTitle;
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
