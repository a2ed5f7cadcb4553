#pragma once
// The dialogs around project files: the recent-project list with a live
// summary of the focused file, the go-to-page dialog shown after a project
// has been loaded, and the save dialog that writes the current pages as a
// project. Each is created, run through UiServices().ExecDialog and freed
// by its Show/Execute routine.

#include "app/ProjectSummary.h"
#include "ui/BaseForms.h"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTextEdit;
class QTreeWidget;
class TBaseOptions;
class TStringList;

// The family title of the application constants (empty without them), the
// filter and the save dialog's title of project files.
std::string AppFamilyTitle();
std::string ProjectFileFilter();
std::string SaveProjectFileTitle();

// The summary renderer of the Summary page and the recent-project dialog:
// a heading in bold after an empty line (none before the first), a line
// indented by four blanks; both in the box's window-text colour unless a
// colour is given.
void AddSummaryHeading(QTextEdit& box, const std::string& text);
void AddSummaryLine(QTextEdit& box, const std::string& text, const QColor* color = nullptr);

// "Open an existing Project file": "More Files..." first, then the recent
// files; the summary of the focused row below.
class TfmSelectProject : public TfmBaseDialog, public IProjectSummaryOutput {
    Q_OBJECT
public:
    TfmSelectProject(TBaseAppClassFactory& factory, QWidget* parent = nullptr);

    void Fill(const TStringList& recentProjects);
    // The text of the browse row.
    const std::string& BrowseText() const { return browseText_; }
    // The focused row's text (empty when none).
    std::string FocusedText() const;

    void AddHeading(const std::string& text) override;
    void AddLine(const std::string& text) override;
    // OK only while a row is focused.
    void UpdateActions() override;

    QTreeWidget* List() const { return tlRecentProjects_; }
    QTextEdit* Summary() const { return reProjectDescription_; }
    QCheckBox* DontShowAgainBox() const { return cbDontShowAgain_; }

protected:
    // Enter in the list answers OK.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowSummary();

    TBaseAppClassFactory& factory_;
    std::string browseText_;
    QTreeWidget* tlRecentProjects_;
    QTextEdit* reProjectDescription_;
    QCheckBox* cbDontShowAgain_;
};

// Clears FileName and runs the dialog. True on OK: then either BrowseOther
// (the browse row, FileName empty) or FileName (a recent file). BrowseOther
// is false on Cancel. The check box starts as DontShowAgain is and
// DontShowAgain gets it back in every case.
bool ShowSelectProjectDialog(TBaseAppClassFactory& factory, const TStringList& recentProjects,
                             std::string& fileName, bool& browseOther, bool& dontShowAgain,
                             QWidget* parent = nullptr);

// "Go to Wizard Page": one radio button per page; OK only once one is
// chosen.
class TfmGotoWizardPage : public TfmBaseDialog {
    Q_OBJECT
public:
    explicit TfmGotoWizardPage(QWidget* parent = nullptr);
    void Fill(const std::string& projectName, const std::vector<std::string>& pages);
    int ChosenIndex() const { return chosen_; }
    // OK only once a page is chosen.
    void UpdateActions() override;
    QLabel* ProjectLoadedLabel() const { return laProjectLoaded_; }
    QWidget* PagesPanel() const { return paPages_; }
    const std::vector<QRadioButton*>& Buttons() const { return buttons_; }
    QCheckBox* DontShowAgainBox() const { return cbDontShowAgain_; }

private:
    int chosen_ = -1;
    QLabel* laProjectLoaded_;
    QWidget* paPages_;
    QCheckBox* cbDontShowAgain_;
    std::vector<QRadioButton*> buttons_;
};

// True on OK with PageIndex the chosen entry; else PageIndex is -1.
// DontShowAgain gets the hidden check box (always false).
bool ShowGotoWizardPageDialog(const std::string& projectName, const std::vector<std::string>& pages,
                              int& pageIndex, bool& dontShowAgain, QWidget* parent = nullptr);

// Writes the project to the file; false when nothing was written (the user
// cancelled something on the way).
using TSaveProjectEvent = std::function<bool(const std::string& fileName)>;

// "Save Current Project": the project file, a desktop shortcut that runs
// it through the console runner, a task for the scheduling program, and
// "Do not show this dialog again". Save runs the save routine first and
// goes on only when it wrote the file; when it wrote nothing or failed, the
// dialog says so and stays open. Then, as checked, the shortcut dialog runs
// (its Cancel stops nothing) and the scheduling program starts; a failure
// there is shown and the dialog stays open, the saved file kept.
class TfmSaveProjectDialog : public TfmBaseDialog {
    Q_OBJECT
public:
    explicit TfmSaveProjectDialog(TSaveProjectEvent onSave, QWidget* parent = nullptr);

    // FileName is shown; on Save it gets the trimmed name, AskSaveProject
    // becomes the opposite of "Do not show this dialog again", and the
    // result is true. Otherwise nothing changes.
    static bool Execute(std::string& fileName, TBaseOptions& options, TSaveProjectEvent onSave,
                        QWidget* parent = nullptr);

    void UpdateActions() override;
    std::string TrimmedFileName() const;
    QLineEdit* FileNameEdit() const { return edProjectFile_; }
    QCheckBox* DontShowAgainBox() const { return cbDontShowAgain_; }
    QCheckBox* ShortcutBox() const { return cbCreateShortcut_; }
    QCheckBox* ScheduleBox() const { return cbScheduleTask_; }
    // Where the console runner and the scheduling program are; the
    // program's folder unless set.
    std::string ApplicationFolder;

private:
    void SaveClicked();
    void Browse();

    TSaveProjectEvent onSave_;
    TBaseOptions* options_ = nullptr;
    QLineEdit* edProjectFile_;
    QCheckBox* cbCreateShortcut_;
    QCheckBox* cbScheduleTask_;
    QCheckBox* cbDontShowAgain_;
};
