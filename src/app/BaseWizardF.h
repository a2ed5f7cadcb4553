#pragma once
// The wizard shell: a logo strip with the Options menu, a header with the
// step title and the page's comment, the pages, and the row Help / Back /
// Next (or Finish) / Exit. It owns the options and the class factory, runs
// the page checks when the user moves on, remembers from which page on the
// checks must run again after a change, fills the Summary page and answers
// the help topic of the current page.
//
// The concrete wizard adds its pages between Welcome and Summary and
// overrides the hooks; call Initialize() once after constructing it (the
// creation chain needs the overrides).
//
// A page check may finish later (connecting runs on a thread): CheckPage
// then answers crPending, and the wizard calls PageCheckDone when the
// outcome is known; the window goes on meanwhile.
//
// Projects: LoadProject spreads a project file over the pages (and offers
// the go-to-page dialog, whose choice the wizard walks to by itself, page
// check after page check, with the navigation off); SaveProjectToFile
// writes the pages as a project; both keep the recent-project list, newest
// first. The first command-line argument that does not begin with "-"
// names a project that is loaded once the window shows.

#include "app/ProjectSummary.h"
#include "ui/BaseForms.h"
#include "engine/BaseOptions.h"

#include <QSize>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class TAPLinkLabel;
class TPageScrollArea;
class TWizardInfoPanel;

enum TCheckResult { crFail, crPass, crPending };

// Makes the button stand for the action: its text, enabled state and click
// (an earlier binding of the button is dropped).
void BindButton(QPushButton* button, QAction* action);

class TfmBaseWizard : public TfmBase, public IProjectSummaryOutput, public IHelpContextProvider {
    Q_OBJECT
public:
    explicit TfmBaseWizard(QWidget* parent = nullptr);
    ~TfmBaseWizard() override;

    // The creation chain: options, class factory, pages, options loaded
    // (a failure is shown and start-up goes on), welcome, actions, logo.
    virtual void Initialize();

    // ---- pages ----
    int PageCount() const { return static_cast<int>(pages_.size()); }
    int ActivePageIndex() const;
    QWidget* Page(int index) const { return pages_.at(index).Widget; }
    QString PageCaption(int index) const { return pages_.at(index).Caption; }
    bool PageVisible(int index) const { return pages_.at(index).Visible; }
    void SetPageVisible(int index, bool visible) { pages_.at(index).Visible = visible; }
    void SetPageCaption(int index, const QString& caption) { pages_.at(index).Caption = caption; }
    int IndexOfPage(const QWidget* page) const;
    void SetActivePage(int index);

    // Runs the check; moves to the next visible page when it passes. A
    // pending check moves on later. False when the page stays.
    bool GoNext();
    void GoBack();
    // The outcome of a pending check.
    void PageCheckDone(bool passed);

    bool NeedsRecheck() const;
    void MarkPageChecked();
    void MarkPageChanged();
    void StepChanged() { MarkPageChanged(); }
    int FirstUncheckedPage() const { return firstUncheckedPage_; }

    // Enables the buttons and the menu from the wizard's state.
    void UpdateActions();
    // The smallest size shows the pages whole with the user's font, but is
    // never larger than the screen's free area: there the pages scroll.
    // Runs at start, when the window shows and when it changes screens.
    void FitToScreen();
    // Before the window is first shown (and unless it was placed already):
    // centred on the screen with its title bar and borders inside it.
    void PlaceOnScreen();
    void FillSummary();
    void ShowMainMenu(bool visible);

    // IProjectSummaryOutput on the Summary page.
    void AddHeading(const std::string& text) override;
    void AddLine(const std::string& text) override;
    int GetHelpContext() override;

    // ---- projects ----
    std::unique_ptr<TXMLStorage> CreateProjectObject() const;
    // Loads the file into a fresh project; a readable project is applied
    // (and the go-to-page dialog offered), an unreadable one or one without
    // a database is reported. Errors other than a broken file pass on.
    void LoadProject(const std::string& fileName);
    // Builds the project from the pages and writes it; false when the user
    // cancelled on the way (nothing written). Write errors pass on.
    bool SaveProjectToFile(const std::string& fileName);
    // The save dialog for the current pages.
    void SaveCurrentProject();
    // The recent-project dialog or the open-file dialog, then LoadProject.
    void OpenProject();
    std::string GetDefaultProjectFileName() const;
    // Moves through the pages, running each check, to the entry's page; a
    // failing check stops there. Then "Start export process immediately"
    // starts the export. False when a check failed.
    bool WalkToPage(int pageIndex);
    // The arguments after the program's name (main hands them over).
    void SetCommandLine(const std::vector<std::string>& arguments) { commandLine_ = arguments; }
    const std::string& StartupProjectFile() const { return startupProjectFile_; }
    TXMLStorage* LoadedProject() const { return loadedProject_.get(); }
    const std::string& LoadedProjectFile() const { return loadedProjectFile_; }
    bool Busy() const { return busy_; }
    // Fills "Recent Projects" from the options (done each time the Options
    // menu opens).
    void FillRecentProjectsMenu();
    QMenu* RecentProjectsMenu() const { return recentProjectsMenu_; }
    QAction* LoadProjectAction() const { return aLoadProject_; }
    QAction* SaveProjectAction() const { return aSaveProject_; }
    QAction* PreferencesAction() const { return aPreferences_; }
    QPushButton* SaveProjectButton() const { return bSaveProject_; }
    QWidget* PageArea() const;

    TBaseOptions* Options() const { return options_.get(); }
    TBaseAppClassFactory* ClassFactory() const { return classFactory_.get(); }

    // Parts, for the concrete wizard and for tests.
    TWizardInfoPanel* Header() const { return wipHeader_; }
    QWidget* HeaderPanel() const { return paHeader_; }
    QPushButton* BackButton() const { return bBack_; }
    QPushButton* NextButton() const { return bNext_; }
    QPushButton* ExitButton() const { return bCancel_; }
    QPushButton* HelpButton() const { return bHelp_; }
    QToolButton* OptionsButton() const { return bOptions_; }
    QLabel* LogoLabel() const { return lmLogo_; }
    QMenu* MainMenu() const { return pmMainMenu_; }
    QLabel* WelcomeLabel() const { return laWelcome_; }
    QLabel* WelcomeHint() const { return laWelcomeHint_; }
    QLabel* VersionLabel() const { return laVersion_; }
    std::vector<TAPLinkLabel*> WelcomeLinks() const;
    QTextEdit* SummaryBox() const { return reSummary_; }
    QAction* NextAction() const { return aNext_; }
    QAction* BackAction() const { return aBack_; }
    QAction* FinishAction() const { return aFinish_; }
    QAction* HelpAction() const { return aHelp_; }

protected:
    struct TPage {
        QWidget* Widget;
        QString Caption;
        bool Visible = true;
    };

    virtual TCheckResult CheckPage() { return crPass; }
    virtual void SetupWelcome();
    virtual void SetupActions();
    virtual void SetupPages();
    virtual void LoadLogo();
    virtual void LoadOptions();
    virtual void SaveOptions();
    virtual int GetStepNumber() const { return ActivePageIndex(); }
    virtual bool CanFinish() const;
    virtual bool CanNext() const { return true; }
    virtual std::unique_ptr<TBaseOptions> CreateOptions() = 0;
    virtual std::unique_ptr<TBaseAppClassFactory> CreateClassFactory() = 0;
    virtual void RunExport() {}
    virtual bool IsExportRunning() const { return false; }
    // The preferences dialog on the options.
    virtual void EditPreferences();
    // Whether "Save Project..." is offered on the active page.
    virtual bool CanSaveProject() const { return true; }
    virtual bool BuildProject(TXMLStorage& project) { return true; }
    virtual void ApplyProject(TXMLStorage& project) {}

public:
    // The entries of the go-to-page list: a text and the page it leads to.
    struct TPageEntry {
        std::string Text;
        int PageIndex;
    };
    virtual std::vector<TPageEntry> GetPageList() const { return {}; }

protected:
    // False while the wizard must not move or close (work in progress).
    virtual bool CanLeavePage() const { return true; }
    // The concrete wizard's close query; the base then saves the options.
    virtual bool CloseQuery() { return true; }

    // Adds a page before Summary; its index.
    int InsertPage(QWidget* page, const QString& caption, int helpContext);
    void PageChanged();
    // The page has just become the active one (header and buttons set).
    virtual void PageShown(int index) {}
    void closeEvent(QCloseEvent* event) override;
    // The first show offers the start-up project or the recent projects.
    void showEvent(QShowEvent* event) override;
    // Once the window manager has framed the window, its real title bar and
    // borders replace the guess that the size and place were made with
    // (FitToFrame, once, when the window first shows or moves with a frame).
    void moveEvent(QMoveEvent* event) override;
    void FitToFrame();
    // What the window manager adds around the window (known once framed).
    QSize Decoration() const;
    // Esc does not close the wizard.
    void reject() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The header follows the palette's colours.
    void changeEvent(QEvent* event) override;

    QWidget* tsWelcome_;
    QWidget* tsSummary_;
    QWidget* tsFinish_;
    bool busy_ = false;

private:
    void BuildForm();
    bool MoveToNextVisible();
    // The start-up call, queued so the window finishes showing first.
    enum TStartupCode { scOpenProject = 0x4500, scLoadStartupProject = 0x4501 };
    void StartupMessage(int code);
    void SaveProjectAs();
    // The file becomes the newest recent project and its folder the
    // project folder.
    void RememberProjectFile(const std::string& fileName);

    std::unique_ptr<TXMLStorage> loadedProject_;
    std::string loadedProjectFile_;
    std::string startupProjectFile_;
    std::vector<std::string> commandLine_;
    bool framed_ = false;
    bool shownOnce_ = false;

    std::vector<TPage> pages_;
    int firstUncheckedPage_ = 0;
    std::unique_ptr<TBaseOptions> options_;
    std::unique_ptr<TBaseAppClassFactory> classFactory_;
    bool checking_ = false;
    // The smallest client area of the design.
    static constexpr QSize kDesignMinimum{652, 492};

    QWidget* paLogo_;
    QLabel* lmLogo_;
    QToolButton* bOptions_;
    QMenu* pmMainMenu_;
    QWidget* paHeader_;
    TWizardInfoPanel* wipHeader_;
    QStackedWidget* pcWizard_;
    TPageScrollArea* pageScroller_;
    QWidget* paButtons_;
    QPushButton* bHelp_;
    QPushButton* bBack_;
    QPushButton* bNext_;
    QPushButton* bCancel_;
    QLabel* laWelcome_;
    QLabel* laWelcomeHint_;
    QLabel* laVersion_;
    TAPLinkLabel* laCompanyHomePage_;
    TAPLinkLabel* laProductHomePage_;
    TAPLinkLabel* laSupportCenter_;
    QTextEdit* reSummary_;
    QPushButton* bSaveProject_;

protected:
    QAction* aHelp_;
    QAction* aNext_;
    QAction* aBack_;
    QAction* aExit_;
    QAction* aFinish_;
    QAction* aLoadProject_;
    QAction* aSaveProject_;
    QAction* aAbout_;
    QAction* aSendBugs_;
    QAction* aPreferences_;
    QMenu* recentProjectsMenu_;
};
