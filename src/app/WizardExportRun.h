#pragma once
// One export run from the wizard: the progress page, the workers' progress
// messages and the counts they make, the end of the run (timeout, the
// completion dialog, closing when asked to) and the log. Main (GUI) thread
// only; the workers reach it through its message sink, which takes posts
// from any thread and drops them once the run object is gone.

#include "engine/ExportCommon.h"
#include "platform/sys/MessageSink.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QAction;
class QProgressBar;
class QTimer;
class QTreeView;
class QWidget;
class IClock;
class TExportEngine;
class TExportObjectList;
class TfmExportWizard;
class TProgressModel;
class TProjectInfo;
class TWizardProgressSink;

class TWizardExportRun : public QObject {
public:
    // Builds the progress page on the wizard's last page.
    TWizardExportRun(TfmExportWizard& wizard, TExportObjectList& objects, QWidget* page);
    // Stops a run that is still going and waits for its workers.
    ~TWizardExportRun() override;

    // Builds the project from the pages and exports it, the wizard's events
    // served meanwhile; returns when the run has ended.
    void Run();
    bool IsRunning() const { return engine_ != nullptr; }
    // The window is to close once the export has ended: the workers still
    // running are stopped.
    void StopToClose();
    bool CloseRequested() const { return closeRequested_; }
    TExportEngine* Engine() const { return engine_.get(); }
    // The clock of the next run (tests inject one); not owned.
    void SetExportClock(const IClock* clock) { exportClock_ = clock; }

    TProgressModel* ProgressModel() const { return progressModel_; }
    QTreeView* ProgressGrid() const { return tlProgress_; }
    QProgressBar* TotalProgress() const { return pbTotalProgress_; }
    QAction* StopAction() const { return aStopExport_; }
    QAction* SaveLogAction() const { return aSaveLog_; }
    QAction* OpenExportedFileAction() const { return aOpenExportedFile_; }
    QAction* SaveProjectAfterDoneAction() const { return aSaveProjectAfterDone_; }
    const std::vector<std::string>& ExportedFiles() const { return exportedFiles_; }
    // One progress message of the workers: the object's row changes.
    void HandleProgressMessage(const TPostedMessage& message);
    // One row per object of the list, none run yet.
    void PrepareProgressPage();
    // One object ended (esCompleted, esFailed or esAborted): the bar counts
    // the objects that ended, its text the exported ones and the failures,
    // which also turn the bar red.
    void CountEndedObject(int state);
    // Writes the progress grid as a text table (UTF-8), then, once a run has
    // ended, its result as the completion box told it, with every file.
    void SaveLog(const std::string& fileName) const;
    // The files and notes the completion box names; a line counts the rest.
    static constexpr size_t kListedInTheBox = 10;

protected:
    void customEvent(QEvent* event) override;

private:
    void BuildPage(QWidget* page);
    static bool IsEndState(int state);
    // The count of the objects that ended in that state.
    int& EndedCount(int state);
    void SetExportRunning(bool running);
    void ExportCompleted(TProjectInfo& project, bool timedOut);
    // The full name of a file a worker reported when the run wrote it (a
    // name without a folder lies in the export folder); empty otherwise.
    std::string WrittenPath(const TProjectInfo& project, const std::string& file) const;
    void ShowTotalProgress();

    TfmExportWizard& wizard_;
    TExportObjectList& objects_;
    std::vector<std::string> exportedFiles_;
    std::unordered_set<std::string> exportedFileSet_;
    // The last run's result text, whole (SaveLog).
    std::string resultText_;
    std::unique_ptr<TExportEngine> engine_;
    std::shared_ptr<TWizardProgressSink> sink_;
    const IClock* exportClock_ = nullptr;
    bool closeRequested_ = false;
    TProgressModel* progressModel_;
    QTreeView* tlProgress_;
    QProgressBar* pbTotalProgress_;
    int completedObjects_ = 0;
    int failedObjects_ = 0;
    int abortedObjects_ = 0;
    QTimer* progressTimer_;
    QAction* aStopExport_;
    QAction* aSaveLog_;
    QAction* aOpenExportedFile_;
    QAction* aSaveProjectAfterDone_;
};
