#pragma once
// The SQL Server edition of the export wizard and the program's main
// window: the SQL Server connection frame, the connection kind, the class
// factory and the welcome text. Construct it, then Initialize().

#include "app/BaseConnectFm.h"
#include "app/ExportWizardF.h"

class TMsDBConnectFrame;

class TfmMsExportWizard : public TfmExportWizard {
    Q_OBJECT
public:
    // Without a factory the wizard connects a TMsSqlDatabase through ODBC.
    explicit TfmMsExportWizard(TBaseConnectFrame::TDatabaseFactory databaseFactory = {}, QWidget* parent = nullptr);

    TConnectionKind GetConnectionKind() const override { return 3; }
    TBaseConnectFrame* GetConnectFrame() const override;
    TMsDBConnectFrame* ConnectFrame() const { return msDBConnectFrame_; }
    // Then the Source Database page is shown, to be checked again.
    void ApplyProject(TXMLStorage& project) override;

protected:
    void SetupWelcome() override;
    std::unique_ptr<TBaseAppClassFactory> CreateClassFactory() override;
    QStringList PageComments() const override;

private:
    TMsDBConnectFrame* msDBConnectFrame_;
};
