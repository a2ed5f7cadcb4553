/*
 * Carries the wizard's state in both directions between its pages and a project object. Build
 * reads the connection frame, the option pages and the shared object list into a project,
 * recreating its writer settings on the way and asking for query parameters near the end. Apply
 * goes the other way and depends on its order: connection kind first, then objects, then export
 * type, then the options that hang on the type. Both work on the same object list as the pages, so
 * a query parameter refreshed for a project also changes in the wizard.
 */
#include "app/WizardProjectBinding.h"

#include "app/BaseConnectFm.h"
#include "app/ExportClassFactory.h"
#include "app/DataFormatFrame.h"
#include "app/ExportDialogs.h"
#include "app/ExportOptionsFrames.h"
#include "app/ExportWizardF.h"
#include "app/FieldsFrame.h"
#include "app/FileOptionsFrame.h"
#include "app/SelectObjectsFm.h"
#include "app/WizardConnection.h"
#include "app/WizardPages.h"
#include "ui/LocalizedText.h"
#include "ui/UiServices.h"
#include "engine/BlobDataExport.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "engine/QueryParameters.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/AppServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

// Only references are kept, so the wizard, pages, connection and object list must outlive this
// object.
TWizardProjectBinding::TWizardProjectBinding(TfmExportWizard& wizard, TWizardPages& pages,
                                             TWizardConnection& connection, TExportObjectList& objects)
    : wizard_(wizard), pages_(pages), connection_(connection), objects_(objects) {}

// Each query's SQL is parsed afresh into a new parameter set, which takes over the values already
// entered before it replaces the old set. Objects that are not queries are skipped.
bool TWizardProjectBinding::RefreshQueryParameters() {
    if (wizard_.GetConnectionKind() == 0)
        return false;
    // Without a connected database the loop never runs: the stored parameters stay as they are and
    // the result is false, so Build opens no parameter dialog.
    TCoreDatabase* database = connection_.ConnectedDatabase();
    bool any = false;
    for (int i = 0; database && i < objects_.Count(); ++i) {
        TExportedObjectInfo& object = *objects_.GetItem(i);
        if (object.ObjType != eotQuery)
            continue;
        std::unique_ptr<TDbQuery> query = database->CreateQuery(object.QuerySQL.Text(), qoParamCheck);
        TQueryParameters fresh;
        LoadQueryParameters(*query, fresh);
        // This must come before Assign, which overwrites the old parameters and the values the
        // user typed with them.
        CopyQueryParameterValues(object.QueryParams(), fresh);
        object.QueryParams().Assign(fresh);
        // One query with parameters is enough: counts of 0, 2 and 0 give true, and the later 0
        // does not reset it.
        any = any || fresh.Count() > 0;
    }
    return any;
}

// A false result comes only after the project has been filled, object list included, so the caller
// has to check it before using the project.
bool TWizardProjectBinding::Build(TProjectInfo& project) {
    TDatabaseConnectionInfo& connection = project.DatabaseConnection();
    connection.SetConnectionKind(wizard_.GetConnectionKind());
    // With no connection frame, the project's connection fields other than the kind keep their
    // earlier values.
    if (TBaseConnectFrame* frame = wizard_.GetConnectFrame()) {
        connection.DBName = frame->GetDatabase();
        connection.ConnectTimeout = frame->GetConnectTimeout();
        connection.CommandTimeout = frame->GetCommandTimeout();
        connection.UseSpecAuth = frame->GetUseWinAuth();
        connection.Login = frame->GetLogin();
        connection.Password = EncodeStoredPassword(frame->GetPassword());
        connection.Host = frame->GetHost();
        connection.Port = frame->GetPort();
        connection.ConnectAs = frame->GetConnectAs();
    }
    project.SetExportTypeCode(pages_.GetExportType());
    project.ExportDir = pages_.GetExportFolder();
    project.DeleteExistingExportFiles = pages_.FileOptionsFrame()->GetDeleteExisting();
    project.AddDateToFilenames = pages_.FileOptionsFrame()->GetAddDate();
    project.FilenameDateTemplate = pages_.FileOptionsFrame()->GetTemplate();
    project.BlobFileTemplate = pages_.BlobFilenameTemplate()->currentText().toStdString();
    // The type is set above, and the settings are recreated before anything is stored in them;
    // values written to the old settings object earlier would not reach the new one.
    project.RecreateExportOptions();
    pages_.TypeOptionsFrame()->SetExportType(pages_.GetExportType());
    pages_.TypeOptionsFrame()->StoreToProject(project);
    if (TDataWriterProperties* settings = project.ExportOptions())
        pages_.FormatFrame()->StoreFormats(settings->DataFormats());
    // The BLOB writer settings hold their own delete flag and file name template, so both values
    // are written twice and Apply finds them in either place.
    if (auto* blob = dynamic_cast<TBlob2FileWriterProperties*>(project.ExportOptions())) {
        blob->DropFiles = pages_.FileOptionsFrame()->GetDeleteExisting();
        blob->FileNameTemplate = project.BlobFileTemplate;
    }
    TPerformanceOptions& performance = project.PerformanceOptions();
    connection_.StoreOptions(performance);
    performance.UseMultipleThreads = pages_.MultipleThreadsBox()->isChecked();
    performance.ThreadCount = pages_.MaxThreadCountEdit()->value();
    performance.UseExportTimeout = pages_.ExportTimeoutBox()->isChecked();
    performance.ExportTimeout = pages_.ExportTimeoutEdit()->value();
    bool result = true;
    if (RefreshQueryParameters())
        result = ShowQueryParametersDialog(objects_, &wizard_);
    // Copied after the dialog, so that the project gets the parameter values as the dialog left
    // them in the object list.
    project.ExportTables().Assign(objects_);
    return result;
}

void TWizardProjectBinding::Apply(TProjectInfo& project) {
    TDatabaseConnectionInfo& connection = project.DatabaseConnection();
    // The kind goes first because the connection frame is fetched after it, and the list of export
    // types rebuilt below depends on it too.
    wizard_.SetConnectionKind(connection.GetConnectionKind());
    if (TBaseConnectFrame* frame = wizard_.GetConnectFrame()) {
        frame->SetDatabase(connection.DBName);
        frame->SetConnectTimeout(connection.ConnectTimeout);
        frame->SetCommandTimeout(connection.CommandTimeout);
        frame->SetUseWinAuth(connection.UseSpecAuth);
        frame->SetLogin(connection.Login);
        frame->SetPassword(DecodeStoredPassword(connection.Password));
        // The warning does not stop the loading; the remaining fields and pages are still filled.
        if (!StoredPasswordOpens(connection.Password))
            UiServices().MessageDialog(
                GetLocalizedString("sStoredPasswordNotOpened",
                                   "The password stored in the project cannot be opened here: it was saved by "
                                   "another user or on another computer. Enter the password on the Source "
                                   "Database page."),
                TMsgDlgType::Warning, mbOK);
        frame->SetHost(connection.Host);
        frame->SetPort(connection.Port);
        frame->SetConnectAs(connection.ConnectAs);
    }
    objects_.Assign(project.ExportTables());
    // Choices pending on the objects page belong to the previous list and could otherwise be added
    // to the project's objects later.
    pages_.ObjectsFrame()->DiscardChoices();
    // The fields page shows the new objects once the objects page is checked again.
    pages_.FieldsFrame()->SetDatabase(nullptr);
    TExportObjectList none;
    pages_.FieldsFrame()->LoadObjects(none);
    // The list is rebuilt before the selection, since a utility type can be selected only if the
    // new connection kind offers it. The calls below read the type back from the page, so they
    // follow what is really selected.
    pages_.RebuildExportTypes();
    pages_.SelectExportType(project.GetExportTypeCode());
    pages_.TypeOptionsFrame()->SetExportType(pages_.GetExportType());
    pages_.ShowOptionsTabs(pages_.GetExportType());
    pages_.SetExportFolder(project.ExportDir);
    pages_.FileOptionsFrame()->SetDeleteExisting(project.DeleteExistingExportFiles);
    pages_.FileOptionsFrame()->SetAddDate(project.AddDateToFilenames);
    if (!project.FilenameDateTemplate.empty())
        pages_.FileOptionsFrame()->SetTemplate(project.FilenameDateTemplate);
    // A project without an export type has no writer settings: the pages
    // keep what they show.
    pages_.TypeOptionsFrame()->LoadFromProject(project);
    // Formats the project does not hold are the defaults, as in a fresh
    // session: not the ones its settings object was made with.
    const auto* loaded = dynamic_cast<const TWizardProjectInfo*>(&project);
    TDataWriterProperties* settings = project.ExportOptions();
    // Three outcomes: formats are loaded when the type has them and the project is either not a
    // TWizardProjectInfo or reports that it held them; other projects with settings show the
    // defaults; without settings the frame is left alone.
    if (settings && ExportTypeHasDataFormats(project.GetExportTypeCode()) && (!loaded || loaded->HeldDataFormats()))
        pages_.FormatFrame()->LoadFormats(settings->DataFormats());
    else if (settings)
        pages_.FormatFrame()->ShowDefaults();
    if (!project.BlobFileTemplate.empty())
        pages_.BlobFilenameTemplate()->setEditText(QString::fromStdString(project.BlobFileTemplate));
    // Runs after the general values, so the writer's own win: with DeleteExistingExportFiles false
    // and DropFiles true, the box ends up ticked. An empty template here leaves the one set above.
    if (auto* blob = dynamic_cast<TBlob2FileWriterProperties*>(project.ExportOptions())) {
        pages_.FileOptionsFrame()->SetDeleteExisting(blob->DropFiles);
        if (!blob->FileNameTemplate.empty())
            pages_.BlobFilenameTemplate()->setEditText(QString::fromStdString(blob->FileNameTemplate));
    }
    const TPerformanceOptions& performance = project.PerformanceOptions();
    connection_.LoadOptions(performance);
    // A disabled box is never ticked, whatever the project says.
    pages_.MultipleThreadsBox()->setChecked(pages_.MultipleThreadsBox()->isEnabled() && performance.UseMultipleThreads);
    pages_.MaxThreadCountEdit()->setValue(performance.ThreadCount);
    pages_.ExportTimeoutBox()->setChecked(performance.UseExportTimeout);
    pages_.ExportTimeoutEdit()->setValue(performance.ExportTimeout);
    wizard_.MarkPageChanged();
}
