/*
 * Assembles the export wizard from four helpers and passes the base wizard's hooks on to them: the
 * connection, the pages, the project binding and the run. The pages answer for checks, moves and
 * option values, the binding builds a project or applies one, and the run carries out the export.
 * The options object is shared: LoadOptions hands it to the pages, and SaveOptions lets them write
 * to it. CloseQuery refuses to close while a connection is being made, and closeEvent disconnects
 * only once the event is accepted.
 */
#include "app/ExportWizardF.h"

#include "app/BaseConnectFm.h"
#include "app/WizardProjectBinding.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "ui/WizardInfoPanel.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/AppServices.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

TfmExportWizard::TfmExportWizard(QWidget* parent) : TfmBaseWizard(parent) {
    // The order matters: the pages take the connection, and the binding takes both, so each must
    // exist before it is dereferenced here.
    connection_ = std::make_unique<TWizardConnection>(*this);
    pages_ = std::make_unique<TWizardPages>(
        *this, *connection_, objectList_,
        [this](QWidget* page, const QString& caption, int helpContext) { InsertPage(page, caption, helpContext); });
    binding_ = std::make_unique<TWizardProjectBinding>(*this, *pages_, *connection_, objectList_);
    run_ = std::make_unique<TWizardExportRun>(*this, objectList_, tsFinish_);
    SetPageCaption(piFinish, Text("sFinishPage", "Data Export Progress"));
    SetHelpContext(tsWelcome_, 5);
    SetHelpContext(tsSummary_, 70);
    SetHelpContext(tsFinish_, 70);
    aFinish_->setText(Text("sStartExport", "&Start Export"));
    HelpButton()->show();
    // With no action to stand before, Help is added at the end of the menu.
    MainMenu()->insertAction(nullptr, aHelp_);
    // The pages' texts show whole: the window is at least as large as they
    // need with the user's font, as far as the screen allows.
    FitToScreen();
}

// The run goes first (it is the last member), so that its workers have
// stopped before the pages and the connection they use go.
TfmExportWizard::~TfmExportWizard() = default;

void TfmExportWizard::SetupPages() {
    TfmBaseWizard::SetupPages();
    Header()->SetComments(PageComments());
    // There may be no connect frame, so every use of it in this class checks for null first.
    if (TBaseConnectFrame* frame = GetConnectFrame())
        frame->SetOnChange([this] {
            StepChanged();
            UpdateActions();
        });
    pages_->Setup();
}

std::vector<TfmBaseWizard::TPageEntry> TfmExportWizard::GetPageList() const {
    std::vector<TPageEntry> list;
    // Relies on the page indexes running without a gap from piSourceDatabase to piSummary. The
    // number shown is the index plus one, so page 3 reads "Step 4."; the finish page gets an entry
    // of its own below.
    for (int page = piSourceDatabase; page <= piSummary; ++page)
        list.push_back(
            {FormatLocalizedString("sWizardStep", "Step %d. %s", {page + 1, PageCaption(page).toStdString()}), page});
    list.push_back({GetLocalizedString("sStartExport", "Start export process immediately"), piFinish});
    return list;
}

// The cast is unchecked and holds because CreateOptions makes a TExportOptions.
TExportOptions* TfmExportWizard::GetOptions() const { return static_cast<TExportOptions*>(Options()); }

std::unique_ptr<TBaseOptions> TfmExportWizard::CreateOptions() { return std::make_unique<TExportOptions>(); }

bool TfmExportWizard::CanSaveProject() const {
    const int page = ActivePageIndex();
    return !IsExportRunning() && (page == piOptions || page == piSummary || page == piFinish);
}

bool TfmExportWizard::CanNext() const { return pages_->CanNext(ActivePageIndex()); }

TCheckResult TfmExportWizard::CheckPage() { return pages_->CheckPage(ActivePageIndex()); }

void TfmExportWizard::LoadOptions() {
    // Each failure is shown and the loading goes on, so a bad settings source or connection
    // history does not keep the pages from being filled.
    try {
        TfmBaseWizard::LoadOptions();
    } catch (...) {
        ShowCurrentException();
    }
    if (TBaseConnectFrame* frame = GetConnectFrame()) {
        try {
            LoadConnectionHistory(*frame, GetAppConsts() ? GetAppConsts()->GetRegistryKey() : std::string());
        } catch (...) {
            ShowCurrentException();
        }
    }
    pages_->LoadOptions(*GetOptions());
}

void TfmExportWizard::SaveOptions() {
    // The pages write to the options first, so that the base's saving, which comes last, finds
    // their current values.
    pages_->SaveOptions(*GetOptions());
    if (TBaseConnectFrame* frame = GetConnectFrame())
        frame->SaveSettings();
    TfmBaseWizard::SaveOptions();
}

bool TfmExportWizard::CloseQuery() {
    if (connection_->Connecting())
        return false;
    if (IsExportRunning()) {
        if (AskStopOnExit() && IsExportRunning())
            run_->StopToClose();
        return false;
    }
    // A close already requested through the run passes without the question below.
    if (run_->CloseRequested())
        return true;
    TExportOptions* options = GetOptions();
    if (options && options->ConfirmExit) {
        // The tick in the box counts only together with Yes: after No the function returns before
        // ConfirmExit is changed.
        bool quietly = false;
        const std::string title = GetAppConsts() ? GetAppConsts()->FullTitle() : std::string();
        int answer = MessageCheckDialog(
            FormatLocalizedString("sQuitAppFmt", "Are you sure you wish to quit %s?", {title}),
            TMsgDlgType::Confirmation, mbYes | mbNo, quietly,
            GetLocalizedString("sQuitWoQuestions", "Quit without confirmation"));
        if (answer != mrYes)
            return false;
        options->ConfirmExit = !quietly;
    }
    return true;
}

bool TfmExportWizard::AskStopOnExit() {
    std::unique_ptr<TMessageDlgForm> question(CreateMessageDialog(
        GetLocalizedString("sStopOnExitQuestion",
                           "Data export is in the process now. Do you wish to stop the process and exit?"),
        TMsgDlgType::Confirmation, mbYes | mbNo));
    // The export goes on while the question is up; once it has ended, the
    // question says so.
    QTimer watch;
    watch.setInterval(50);
    // Polled every 50 ms while the question is open; a missing engine counts as ended. The timer
    // stops before the text is changed, so that happens once. The question is the connection's
    // context, and the locals captured by reference outlive the dialog's loop.
    connect(&watch, &QTimer::timeout, question.get(), [&] {
        if (TExportEngine* engine = run_->Engine(); engine && engine->IsRunning())
            return;
        watch.stop();
        question->SetText(
            GetLocalizedString("sExportEndedExitQuestion", "The data export has ended. Do you wish to exit?"));
    });
    watch.start();
    return UiServices().ExecDialog(*question) == mrYes;
}

void TfmExportWizard::closeEvent(QCloseEvent* event) {
    TfmBaseWizard::closeEvent(event);
    // After a refused close the wizard stays in use and still needs its connection.
    if (event->isAccepted())
        connection_->Disconnect();
}

void TfmExportWizard::PageShown(int index) {
    TBaseConnectFrame* frame = GetConnectFrame();
    if (index != piSourceDatabase || !frame)
        return;
    // Focus goes to the first field still to be filled in, or to Next when none is empty and the
    // step can be left.
    if (QWidget* field = frame->FirstEmptyField()) {
        field->setFocus(Qt::OtherFocusReason);
        // A default it holds is replaced by what is typed.
        if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
            combo->lineEdit()->selectAll();
    } else if (NextButton()->isEnabled())
        NextButton()->setFocus(Qt::OtherFocusReason);
}

bool TfmExportWizard::BuildProject(TXMLStorage& project) {
    // The cast is to a reference, so a storage that is not a TProjectInfo throws std::bad_cast;
    // the same holds for ApplyProject.
    return binding_->Build(dynamic_cast<TProjectInfo&>(project));
}

void TfmExportWizard::ApplyProject(TXMLStorage& project) { binding_->Apply(dynamic_cast<TProjectInfo&>(project)); }

void TfmExportWizard::RunExport() { run_->Run(); }
