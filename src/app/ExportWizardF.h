#pragma once
// The export wizard: the wizard shell with the pages of an export job. It
// owns the list of objects to export and the units that work on it, and
// wires them to the shell: the pages and the moves between them
// (TWizardPages), the source connection (TWizardConnection), the project's
// build and apply (TWizardProjectBinding) and the export run
// (TWizardExportRun). Main (GUI) thread only.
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
#include "app/WizardConnection.h"
#include "app/WizardExportRun.h"
#include "app/WizardPages.h"
#include "engine/BaseExportEngine.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"

#include <memory>
#include <vector>

class TBaseConnectFrame;
class TWizardProjectBinding;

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

    explicit TfmExportWizard(QWidget* parent = nullptr);
    ~TfmExportWizard() override;

    virtual TConnectionKind GetConnectionKind() const = 0;
    virtual void SetConnectionKind(TConnectionKind) {}
    virtual TBaseConnectFrame* GetConnectFrame() const = 0;

    TExportOptions* GetOptions() const;
    // "Step n. <caption>" for Source Database to Summary, n one more than
    // the header's step, then "Start export process immediately".
    std::vector<TPageEntry> GetPageList() const override;
    TExportObjectList& ObjectList() { return objectList_; }
    // Fills the project from the pages; false when the user cancelled the
    // query parameters.
    bool BuildProject(TXMLStorage& project) override;
    // Spreads a project over the pages; every page is checked again.
    void ApplyProject(TXMLStorage& project) override;
    bool IsExportRunning() const override { return run_ && run_->IsRunning(); }

    TWizardPages& Pages() const { return *pages_; }
    TWizardConnection& Connection() const { return *connection_; }
    TWizardExportRun& ExportRun() const { return *run_; }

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
    std::unique_ptr<TBaseOptions> CreateOptions() override;
    bool CanLeavePage() const override { return !connection_->Connecting(); }
    // While an export runs: asks whether to stop it and exit (closing
    // once the workers have ended); the question says so when the export
    // ends while it is up, and Yes then only exits.
    bool CloseQuery() override;
    void closeEvent(QCloseEvent* event) override;
    // Source Database: the keyboard goes to the first empty field, or to
    // Next when every field is filled.
    void PageShown(int index) override;

    // The header's comment lines of pages 1 to 7.
    virtual QStringList PageComments() const = 0;

private:
    // The stop-and-exit question of a running export; true on Yes.
    bool AskStopOnExit();

    TExportObjectList objectList_;
    std::unique_ptr<TWizardConnection> connection_;
    std::unique_ptr<TWizardPages> pages_;
    std::unique_ptr<TWizardProjectBinding> binding_;
    // Last, so that a run still going stops first when the wizard goes.
    std::unique_ptr<TWizardExportRun> run_;
};
