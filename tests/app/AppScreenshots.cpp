// Renders the program's pages and dialogs with sample data to PNG files,
// for review: app_screenshots <output folder>. Run offscreen with a private
// home (scripts/screenshots.sh does both).

#include "app/MsConnectFm.h"
#include "app/MsExportAppConsts.h"
#include "app/MsExportWizardF.h"
#include "app/base/MruComboBox.h"
#include "app/base/MsgDialogs.h"
#include "app/base/RegistryFunx.h"
#include "app/base/WaitThreadF.h"
#include "writers/Writers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QRadioButton>

#include <cstdio>
#include <memory>

namespace {

QString gFolder;
int gFailures = 0;

void Save(QWidget& widget, const char* name) {
    widget.show();
    QApplication::processEvents();
    QString file = gFolder + "/" + name + ".png";
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
        ++gFailures;
    }
    widget.hide();
}

template <class Form>
void SaveForm(Form* form, const char* name) {
    std::unique_ptr<Form> owned(form);
    Save(*owned, name);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEditionConsts();
    RegisterAllWriters();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_screenshots <output folder>\n");
        return 2;
    }
    gFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(gFolder);

    // A history the way a user has it after a few connections.
    TStringList hosts;
    for (const char* h : {"DB1\\SQLEXPRESS", "reports.example.internal,1433", "(local)"})
        hosts.Add(h);
    WriteRegistryStrings(&hosts, "", "\\Software\\Velmora\\Tarnwick\\SQLServerConnection\\Hosts", 10);

    TfmMsExportWizard wizard;
    wizard.Initialize();
    wizard.resize(774, 582);
    Save(wizard, "01-welcome");
    wizard.GoNext();
    TMsDBConnectFrame* frame = wizard.ConnectFrame();
    frame->ServerEdit()->setEditText("DB1\\SQLEXPRESS");
    frame->SqlAuthButton()->click();
    frame->LoginEdit()->setText("report_reader");
    frame->PasswordEdit()->setText("password");
    frame->DatabaseEdit()->setEditText("Sales");
    wizard.UpdateActions();
    Save(wizard, "02-source-database");

    TfmWaitThread wait(nullptr);
    wait.WaitLabel()->setText("Connecting to the database...");
    Save(wait, "03-wait-form");

    SaveForm(CreateMessageDialog("Test connection succeeded!", TMsgDlgType::Information, mbOK), "10-information");
    SaveForm(CreateMessageDialog("Unable to locate 'mysqldump' file. Please check the path.", TMsgDlgType::Warning,
                                 mbOK),
             "11-warning");
    SaveForm(CreateMessageDialog("Connection Failed:\r\n[FreeTDS][SQL Server]Unable to connect: Adaptive Server is "
                                 "unavailable or does not exist\r\n[FreeTDS][SQL Server]Unable to connect to data "
                                 "source",
                                 TMsgDlgType::Error, mbOK),
             "12-error");
    SaveForm(CreateMessageDialog("Directory '/home/user/Documents/Tarnwick/export' does not exist. Do you want to "
                                 "create it now?",
                                 TMsgDlgType::Confirmation, mbYes | mbNo | mbCancel),
             "13-confirmation");
    SaveForm(CreateMessageCheckDialog("Are you sure you wish to quit Tarnwick?", TMsgDlgType::Confirmation,
                                      mbYes | mbNo, false, "Quit without confirmation"),
             "14-quit-check");
    SaveForm(CreateInputQueryDialog("Create new database", "Database name", "Sales_2026"), "15-input-query");
    return gFailures ? 1 : 0;
}
