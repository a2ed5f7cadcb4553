// The wizard shell's side of project files: loading a project into the
// pages, saving the pages as a project, the recent projects, the start-up
// project, the walk to a chosen page and the preferences.

#include "app/BaseWizardF.h"

#include "app/PreferencesDlg.h"
#include "app/ProjectDialogs.h"
#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "engine/ProjectClasses.h"
#include "engine/XMLStorage.h"
#include "engine/XMLUtils.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The most entries "Recent Projects" shows.
constexpr int kMaxRecentMenuItems = 20;

}  // namespace

std::unique_ptr<TXMLStorage> TfmBaseWizard::CreateProjectObject() const { return classFactory_->CreateProject(); }

QWidget* TfmBaseWizard::PageArea() const { return pcWizard_; }

std::string TfmBaseWizard::GetDefaultProjectFileName() const {
    std::string folder = options_->ProjectDirectory;
    if (folder.empty() || !DirectoryExists(folder))
        folder = GetMyDocumentsFolder();
    return BuildFileName(folder, "Project" + std::to_string(options_->ProjectCounter), ".xml");
}

void TfmBaseWizard::RememberProjectFile(const std::string& fileName) {
    options_->ProjectDirectory = ExtractFileDir(fileName);
    TStringList& recent = options_->RecentProjects;
    const int at = recent.IndexOf(fileName);
    if (at >= 0)
        recent.Delete(at);
    recent.Insert(0, fileName);
}

void TfmBaseWizard::LoadProject(const std::string& name) {
    const std::string fileName = ExpandFileName(name);
    loadedProject_ = CreateProjectObject();
    loadedProjectFile_ = fileName;
    std::string error;
    try {
        loadedProject_->LoadFromFile(fileName);
    } catch (const EXMLReaderException& e) {
        error = e.Message() + "\r\n\r\n";
    }
    auto* project = dynamic_cast<TBaseProject*>(loadedProject_.get());
    if (!error.empty() || !project || !project->HasDatabase()) {
        // Recent Projects offers only files that load: a broken one would be
        // offered again at every start.
        options_->ProjectDirectory = ExtractFileDir(fileName);
        ShowWarning(error + FormatLocalizedString("sBrokenProject",
                                                  "Can't load the \"%s\" file.\r\nIt's broken or isn't a correct %s "
                                                  "Project File.",
                                                  {ExtractFileName(fileName), AppFamilyTitle()}));
        return;
    }
    ApplyProject(*loadedProject_);
    RememberProjectFile(fileName);
    if (!options_->LoadProjectMessage && startupProjectFile_.empty())
        return;
    const std::vector<TPageEntry> entries = GetPageList();
    std::vector<std::string> texts;
    for (const TPageEntry& entry : entries)
        texts.push_back(entry.Text);
    int chosen = -1;
    bool dontShowAgain = false;
    const bool go = ShowGotoWizardPageDialog(ExtractFileName(fileName), texts, chosen, dontShowAgain, this);
    options_->LoadProjectMessage = !dontShowAgain;
    if (go && chosen >= 0 && chosen < static_cast<int>(entries.size()))
        WalkToPage(entries[chosen].PageIndex);
}

bool TfmBaseWizard::WalkToPage(int pageIndex) {
    pcWizard_->hide();
    busy_ = true;
    UpdateActions();
    bool failed = false;
    auto done = [this] {
        busy_ = false;
        pcWizard_->show();
        UpdateActions();
    };
    try {
        while (ActivePageIndex() != pageIndex && Page(ActivePageIndex()) != tsSummary_ && CanNext()) {
            QCoreApplication::processEvents();
            const int before = ActivePageIndex();
            GoNext();
            // A check that finishes later (connecting) is waited for here.
            while (checking_)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (ActivePageIndex() == before) {
                failed = true;
                break;
            }
            QCoreApplication::processEvents();
        }
    } catch (...) {
        done();
        throw;
    }
    done();
    // The export starts only from the Summary page, which every check
    // before it has passed.
    if (!failed && Page(pageIndex) == tsFinish_ && Page(ActivePageIndex()) == tsSummary_ && CanFinish())
        aFinish_->trigger();
    return !failed;
}

bool TfmBaseWizard::SaveProjectToFile(const std::string& fileName) {
    std::unique_ptr<TXMLStorage> project = CreateProjectObject();
    if (!BuildProject(*project))
        return false;
    const std::string full = ExpandFileName(fileName);
    project->SaveToFile(full);
    RememberProjectFile(full);
    return true;
}

void TfmBaseWizard::SaveCurrentProject() {
    std::string fileName = loadedProjectFile_.empty() ? GetDefaultProjectFileName() : loadedProjectFile_;
    if (TfmSaveProjectDialog::Execute(
            fileName, *options_, [this](const std::string& name) { return SaveProjectToFile(name); }, this))
        ++options_->ProjectCounter;
}

void TfmBaseWizard::SaveProjectAs() {
    std::string fileName = loadedProjectFile_.empty() ? GetDefaultProjectFileName() : loadedProjectFile_;
    if (!UiServices().SaveFileName(
            this, SaveProjectFileTitle(), ProjectFileFilter(), fileName))
        return;
    if (ExtractFileExt(fileName).empty())
        fileName += ".xml";
    SaveProjectToFile(fileName);
}

void TfmBaseWizard::OpenProject() {
    const TStringList& recent = options_->RecentProjects;
    bool browse = recent.IsEmpty();
    // The dialog's "Don't show this dialog again" shows the switch as the
    // user left it (in the preferences too); only that box changes it.
    bool dontShowAgain = !options_->AskLoadProject;
    std::string fileName;
    if (!browse &&
        !ShowSelectProjectDialog(*classFactory_, recent, fileName, browse, dontShowAgain, this)) {
        options_->AskLoadProject = !dontShowAgain;
        return;
    }
    if (browse) {
        std::string chosen = ExtractFileDir(GetDefaultProjectFileName());
        if (!UiServices().OpenFileName(
                this, FormatLocalizedString("sOpenProjectFileTitle", "Open %s Project File", {AppFamilyTitle()}),
                ProjectFileFilter(), chosen))
            return;
        fileName = chosen;
    }
    LoadProject(fileName);
    options_->AskLoadProject = !dontShowAgain;
}

// Filled as the Options menu opens: an empty submenu is never shown, so its
// own opening cannot be waited for. While the list is empty the item is
// disabled, as desktop menus do: pointed at, an empty submenu opens as an
// empty box, and under X it was seen to stay unmapped once it had entries.
void TfmBaseWizard::FillRecentProjectsMenu() {
    recentProjectsMenu_->clear();
    const TStringList& recent = options_->RecentProjects;
    recentProjectsMenu_->menuAction()->setEnabled(!recent.IsEmpty());
    for (int i = 0; i < std::min(recent.Count(), kMaxRecentMenuItems); ++i) {
        const std::string file = recent[i];
        QAction* item = recentProjectsMenu_->addAction(QString::fromStdString(file).replace("&", "&&"));
        connect(item, &QAction::triggered, this, [this, file] {
            try {
                LoadProject(file);
            } catch (...) {
                ShowCurrentException();
            }
        });
    }
}

void TfmBaseWizard::EditPreferences() { ShowOptionsDialog(*options_, this); }

void TfmBaseWizard::showEvent(QShowEvent* event) {
    TfmBase::showEvent(event);
    FitToScreen();
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // A frame known as soon as the window shows moves nothing.
    QTimer::singleShot(0, this, [this] { FitToFrame(); });
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, [this] { FitToScreen(); });
    startupProjectFile_.clear();
    if (!commandLine_.empty() && !commandLine_[0].empty() && commandLine_[0][0] != '-')
        startupProjectFile_ = commandLine_[0];
    int code = 0;
    if (!startupProjectFile_.empty())
        code = scLoadStartupProject;
    else if (options_ && options_->AskLoadProject && !options_->RecentProjects.IsEmpty())
        code = scOpenProject;
    if (code)
        QMetaObject::invokeMethod(this, [this, code] { StartupMessage(code); }, Qt::QueuedConnection);
}

void TfmBaseWizard::StartupMessage(int code) {
    try {
        if (code == scOpenProject)
            OpenProject();
        else if (code == scLoadStartupProject)
            LoadProject(startupProjectFile_);
    } catch (...) {
        ShowCurrentException();
    }
}
