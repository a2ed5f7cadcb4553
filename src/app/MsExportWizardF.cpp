/*
 * Fits the general export wizard to SQL Server by overriding what depends on the kind of server.
 * The constructor places a database connection frame in the source page's group, and the overrides
 * supply that frame, a class factory and the page texts. Applying a project leads back to the
 * source page.
 */
#include "app/MsExportWizardF.h"

#include "app/ExportClassFactory.h"
#include "app/MsConnectFm.h"
#include "platform/sys/AppServices.h"

#include <QGroupBox>
#include <QLabel>
#include <QLayout>

TfmMsExportWizard::TfmMsExportWizard(TBaseConnectFrame::TDatabaseFactory databaseFactory, QWidget* parent)
    : TfmExportWizard(parent) {
    // The group box is the Qt parent and so deletes the frame; msDBConnectFrame_ is only a plain
    // pointer to it.
    msDBConnectFrame_ = new TMsDBConnectFrame(Pages().SourceDatabaseGroup());
    msDBConnectFrame_->setObjectName("MsDBConnectFrame");
    if (databaseFactory)
        msDBConnectFrame_->SetDatabaseFactory(std::move(databaseFactory));
    Pages().SourceDatabaseGroup()->layout()->addWidget(msDBConnectFrame_);
}

TBaseConnectFrame* TfmMsExportWizard::GetConnectFrame() const { return msDBConnectFrame_; }

void TfmMsExportWizard::SetupWelcome() {
    TfmExportWizard::SetupWelcome();
    const TBaseAppConsts* consts = GetAppConsts();
    // Without registered constants there is no title to insert, so the hint stays as the base left
    // it.
    if (!consts)
        return;
    WelcomeHint()->setText(QString::fromStdString(FormatLocalizedString(
        "sSingleServerExportWelcomeHint",
        "The %s allows you to export your data quickly from %s databases to most-popular office formats, "
        "including  MS Excel, CSV, XML, MS Word, ODF, Open XML Format, RTF, HTML, DBF, Text, MS Access and more. ",
        {consts->Title(), consts->ServerKindName()})));
}

std::unique_ptr<TBaseAppClassFactory> TfmMsExportWizard::CreateClassFactory() {
    return std::make_unique<TMsExportClassFactory>();
}

QStringList TfmMsExportWizard::PageComments() const {
    auto text = [](const char* id, const char* t) { return QString::fromStdString(GetLocalizedString(id, t)); };
    // The texts carry no page ids, so their order is what ties them to the pages; a new one has to
    // go in at its page's place.
    return {text("sCommentSourceDatabase", "Select SQL Server database you want to export data from."),
            text("sCommentExportType", "Select export type and set the default directory for the result files."),
            text("sCommentSourceTables",
                 "Select the tables and views or write own queries you want to export data from."),
            text("sCommentExportedFields",
                 "Select fields to export, set order of exported fields and specify destination file."),
            text("sCommentOptions", "Specify data export options."),
            text("sCommentSummary",
                 "All required settings to export data are successfully set. Please review the selections below "
                 "and click the Finish button to start data exporting process."),
            text("sCommentProgress", "Export Data Progress")};
}

void TfmMsExportWizard::ApplyProject(TXMLStorage& project) {
    TfmExportWizard::ApplyProject(project);
    SetActivePage(piSourceDatabase);
    MarkPageChanged();
}
