#pragma once
// The export wizard: the pages of an export job on the wizard shell, their
// checks, the options that belong to exporting, and the connection that
// the later pages work with.
//
// Pages (index, caption, help topic): 0 Welcome 5, 1 Source Database 20,
// 2 Export type 30, 3 Objects to export data 40, 4 Fields to Export 50,
// 5 Data Export Options 60, 6 Summary 70, 7 Data Export Progress 70.
//
// Moving on from Source Database connects on a thread under the wait form
// when there is no connection yet, the last one failed, or the page changed
// since; while it runs, Next, Back, the menu and closing are refused, and
// Stop ends the wait at once with the page unconnected.

#include "app/BaseWizardF.h"
#include "engine/BaseExportEngine.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "platform/sys/MessageSink.h"

#include <memory>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QStackedWidget;
class QPushButton;
class QTabWidget;
class TBaseConnectFrame;
class TConnectionThread;
class TDatabaseTask;
class TMruComboBox;
class TSelectObjectsFrame;
class TExportedFieldsFrame;
class TExportTypeOptionsFrame;
class TDataFormatFrame;
class TExportFileOptionsFrame;
class TProgressModel;
class QProgressBar;
class QTreeView;
class QTimer;
class TExportEngine;
class TProjectInfo;
class IClock;
class TWizardProgressSink;

class TfmExportWizard : public TfmBaseWizard {
    Q_OBJECT
public:
    enum TPageIndex {
        piWelcome = 0,
        piSourceDatabase = 1,
        piExportType = 2,
        piSourceTables = 3,
        piExportedFields = 4,
        piOptions = 5,
        piSummary = 6,
        piFinish = 7,
    };
    static constexpr int kExportTypeCount = 14;

    explicit TfmExportWizard(QWidget* parent = nullptr);
    ~TfmExportWizard() override;

    virtual TConnectionKind GetConnectionKind() const = 0;
    virtual void SetConnectionKind(TConnectionKind) {}
    virtual TBaseConnectFrame* GetConnectFrame() const = 0;

    TExportTypeCode GetExportType() const;
    void SelectExportType(TExportTypeCode type);
    std::string GetExportFolder() const;
    void SetExportFolder(const std::string& folder);
    TExportOptions* GetOptions() const;
    // "Step n. <caption>" for Source Database to Summary, n one more than
    // the header's step, then "Start export process immediately".
    std::vector<TPageEntry> GetPageList() const override;
    // The 14 export types, then the utility types the connection kind
    // allows; the selection is kept (the last item when it is gone).
    void RebuildExportTypes();
    int ExportTypeItemCount() const;

    // True while the connection runs.
    bool Connecting() const;
    // The connected database of the last successful connection (nullptr
    // when there is none).
    TCoreDatabase* ConnectedDatabase() const;
    // The task that connects (tests stop it through its wait form).
    TDatabaseTask& ConnectionTask() const { return *connectionTask_; }

    // Performance options that the connection sets up.
    QCheckBox* UseTransactionsBox() const { return cbUseTransactions_; }
    QComboBox* IsolationLevelBox() const { return cbSourceDBIsolationlevel_; }
    QCheckBox* ForwardOnlyBox() const { return cbUseForwardOnlyCursors_; }
    QCheckBox* MultipleThreadsBox() const { return cbUseMultipleThreads_; }
    QSpinBox* MaxThreadCountEdit() const { return edMaxThreadCount_; }
    QCheckBox* ExportTimeoutBox() const { return cbUseExportTimeout_; }
    QSpinBox* ExportTimeoutEdit() const { return edExportTimeout_; }
    TMruComboBox* ExportDirEdit() const { return cbExportDir_; }
    QStackedWidget* ExportPathSheets() const { return pcExportPath_; }
    QComboBox* BlobFilenameTemplate() const { return cbBlobFilenameTemplate_; }
    QPushButton* BlobMacrosButton() const { return buBlobFileTemplateMacros_; }

    // ---- objects and the export run ----
    TSelectObjectsFrame* ObjectsFrame() const { return SelectObjectsFrame_; }
    TExportedFieldsFrame* FieldsFrame() const { return ExportedTablesFrame_; }
    TExportTypeOptionsFrame* TypeOptionsFrame() const { return ExportTypeOptionsFrame_; }
    TDataFormatFrame* FormatFrame() const { return DataFormatFrame_; }
    TExportFileOptionsFrame* FileOptionsFrame() const { return ExportFileOptionsFrame_; }
    // Output format, data formats, performance, result files.
    QTabWidget* OptionsTabs() const { return pcExportOptions_; }
    enum TOptionsTab { otExportType = 0, otDataFormats = 1, otPerformance = 2, otFileOptions = 3 };
    // The fields page gets the database, type and folder and loads the objects.
    void PrepareFieldsPage();
    TExportObjectList& ObjectList() { return objectList_; }
    // Fills the project from the pages; false when the user cancelled the
    // query parameters.
    bool BuildProject(TXMLStorage& project) override;
    // Spreads a project over the pages; every page is checked again.
    void ApplyProject(TXMLStorage& project) override;
    // Refreshes the parameters of the chosen queries from their SQL; true
    // when any query has one.
    bool RefreshQueryParameters();
    bool CheckExportTypePage();
    bool IsExportRunning() const override { return engine_ != nullptr; }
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
    // Writes the progress grid as a text table (UTF-8).
    void SaveLog(const std::string& fileName) const;

protected:
    TCheckResult CheckPage() override;
    void SetupPages() override;
    void LoadOptions() override;
    void SaveOptions() override;
    bool CanNext() const override;
    bool CanFinish() const override { return !IsExportRunning(); }
    // On the options, Summary and progress pages while no export runs.
    bool CanSaveProject() const override;
    void RunExport() override;
    void SetExportRunning(bool running);
    void ExportCompleted(TProjectInfo& project, bool timedOut);
    void customEvent(QEvent* event) override;
    std::unique_ptr<TBaseOptions> CreateOptions() override;
    bool CanLeavePage() const override { return !Connecting(); }
    bool CloseQuery() override;
    void closeEvent(QCloseEvent* event) override;

    // Starts the connection of the Source Database page.
    void StartConnection();
    void ConnectionFinished(TConnectionThread& attempt);
    void DataFormatChanged();
    // The options tabs of the type, its caption and the file options.
    void ShowOptionsTabs(TExportTypeCode type);

    // The header's comment lines of pages 1 to 7.
    virtual QStringList PageComments() const = 0;

    QGroupBox* gbSourceDatabase_;

private:
    QWidget* BuildSourceDatabasePage();
    QWidget* BuildExportTypePage();
    QWidget* BuildOptionsPage();
    QWidget* BuildProgressPage();
    void ShowTotalProgress();
    friend class TWizardProgressSink;

    TDatabaseTask* connectionTask_;
    bool lastConnectionFailed_ = false;
    QButtonGroup* rgDataFormat_;
    QGridLayout* rgDataFormatGrid_;
    TMruComboBox* cbExportDir_;
    QTabWidget* pcExportOptions_;
    QCheckBox* cbUseTransactions_;
    QLabel* laIsolationLevel_;
    QComboBox* cbSourceDBIsolationlevel_;
    QCheckBox* cbUseForwardOnlyCursors_;
    QCheckBox* cbUseMultipleThreads_;
    QLabel* laMaxThreadCount_;
    QSpinBox* edMaxThreadCount_;
    QCheckBox* cbUseExportTimeout_;
    QLabel* laExportTimeout_;
    QSpinBox* edExportTimeout_;
    enum { kDefaultDirSheet = 0, kFileNameSheet = 1, kBlobDirSheet = 2 };
    QStackedWidget* pcExportPath_;
    TMruComboBox* cbBlobExportDir_;
    QCheckBox* cbBlobTableSeparateDirs_ = nullptr;
    QComboBox* cbBlobFilenameTemplate_;
    QPushButton* buBlobFileTemplateMacros_;

    TSelectObjectsFrame* SelectObjectsFrame_;
    TExportedFieldsFrame* ExportedTablesFrame_;
    TExportTypeOptionsFrame* ExportTypeOptionsFrame_;
    TDataFormatFrame* DataFormatFrame_;
    TExportFileOptionsFrame* ExportFileOptionsFrame_;
    TExportObjectList objectList_;
    std::vector<std::string> exportedFiles_;
    std::unique_ptr<TExportEngine> engine_;
    std::shared_ptr<TWizardProgressSink> sink_;
    const IClock* exportClock_ = nullptr;
    bool closeRequested_ = false;
    uint64_t startTick_ = 0;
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

