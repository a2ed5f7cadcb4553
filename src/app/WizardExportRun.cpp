#include "app/WizardExportRun.h"

#include "app/ExportDialogs.h"
#include "app/ExportProgress.h"
#include "app/ExportWizardF.h"
#include "app/FileNameEdit.h"
#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/QuickFileStream.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Threads.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace {

const QEvent::Type kProgressEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// One progress message on its way from a worker to the wizard.
class TProgressEvent : public QEvent {
public:
    explicit TProgressEvent(TPostedMessage message) : QEvent(kProgressEventType), Message(std::move(message)) {}
    TPostedMessage Message;
};

uint64_t Ticks() { return SystemClock().TickCount(); }

// Opens a file or folder with the desktop's program for it; when none could
// be started, a box says so and the answer is false.
bool OpenOnDesktop(const std::string& target) {
    if (UiServices().OpenDocument(target))
        return true;
    ShowError(FormatLocalizedString("sNoProgramToOpen",
                                    "No program could be started to open %s.\r\nFiles and folders are opened with "
                                    "xdg-open, which the package xdg-utils installs.",
                                    {target}));
    return false;
}

}  // namespace

// Workers post here from their threads; the messages reach the wizard as
// queued events. Once detached (the run object is going), posts are dropped.
class TWizardProgressSink : public IMessageSink {
public:
    explicit TWizardProgressSink(QObject* receiver) : receiver_(receiver) {}
    bool PostMessage(TPostedMessage message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!receiver_)
            return false;
        QCoreApplication::postEvent(receiver_, new TProgressEvent(std::move(message)));
        return true;
    }
    void Detach() {
        std::lock_guard<std::mutex> lock(mutex_);
        receiver_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject* receiver_;
};

TWizardExportRun::TWizardExportRun(TfmExportWizard& wizard, TExportObjectList& objects, QWidget* page)
    : wizard_(wizard), objects_(objects) {
    BuildPage(page);
}

TWizardExportRun::~TWizardExportRun() {
    sink_->Detach();
    if (engine_) {
        engine_->Stop();
        engine_->WaitFor();
    }
}

void TWizardExportRun::BuildPage(QWidget* page) {
    sink_ = std::make_shared<TWizardProgressSink>(this);
    aStopExport_ = new QAction(Text("sStop", "Stop"), &wizard_);
    aStopExport_->setEnabled(false);
    connect(aStopExport_, &QAction::triggered, this, [this] {
        if (engine_)
            engine_->Stop();
    });
    aSaveLog_ = new QAction(Text("sSaveLog", "Save Log to File..."), &wizard_);
    aSaveLog_->setToolTip(Text("sSaveLogHint", "Save Log to File"));
    aSaveLog_->setIcon(TdmBase::Get().MenuImage(miSave));
    connect(aSaveLog_, &QAction::triggered, this, [this] {
        try {
            // In the logs folder, with the text files' filter; a name typed
            // without an extension gets ".txt".
            const std::string logs = wizard_.GetOptions()->LogDirectory;
            std::string file = BuildFileName(DirectoryExists(logs) ? logs : std::string(), "exportlog", ".txt");
            if (UiServices().SaveFileName(&wizard_, GetLocalizedString("sSaveLog", "Save Log to File..."),
                                          QtFileFilter("Text Files (*.txt)|*.txt"), file)) {
                if (ExtractFileExt(file).empty())
                    file += ".txt";
                SaveLog(file);
            }
        } catch (...) {
            ShowCurrentException();
        }
    });

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* status = new QLabel(Text("sStatus", "Status:"), page);
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    layout->addWidget(status);
    pbTotalProgress_ = new QProgressBar(page);
    pbTotalProgress_->setObjectName("pbTotalProgress");
    pbTotalProgress_->setTextVisible(true);
    layout->addWidget(pbTotalProgress_);
    progressModel_ = new TProgressModel(&wizard_);
    tlProgress_ = new QTreeView(page);
    tlProgress_->setObjectName("tlProgress");
    tlProgress_->setModel(progressModel_);
    tlProgress_->setItemDelegate(new TProgressDelegate(tlProgress_));
    tlProgress_->setRootIsDecorated(false);
    tlProgress_->setUniformRowHeights(false);
    tlProgress_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlProgress_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlProgress_->setAlternatingRowColors(false);
    tlProgress_->setWordWrap(false);
    const int widths[] = {29, 200, 68, 61, 61, 51, 80, 56, 570};
    for (int c = 0; c < TProgressModel::colCount; ++c)
        tlProgress_->setColumnWidth(c, widths[c]);
    aOpenExportedFile_ = new QAction(Text("sOpenExportedFile", "Open Exported File"), &wizard_);
    aOpenExportedFile_->setIcon(TdmBase::Get().MenuImage(miOpen));
    connect(aOpenExportedFile_, &QAction::triggered, this, [this] {
        const QModelIndex current = tlProgress_->currentIndex();
        if (!current.isValid())
            return;
        const std::string files = progressModel_->Row(current.row()).Files;
        for (const QString& file : QString::fromStdString(files).split('\n', Qt::SkipEmptyParts))
            if (!OpenOnDesktop(file.toStdString()))
                break;
    });
    auto updateOpen = [this] {
        const QModelIndex current = tlProgress_->currentIndex();
        aOpenExportedFile_->setEnabled(!tlProgress_->isColumnHidden(TProgressModel::colFile) && current.isValid() &&
                                       progressModel_->Row(current.row()).StatusCode == esCompleted);
    };
    connect(tlProgress_->selectionModel(), &QItemSelectionModel::currentChanged, this, updateOpen);
    connect(progressModel_, &QAbstractItemModel::dataChanged, this, updateOpen);
    tlProgress_->setContextMenuPolicy(Qt::ActionsContextMenu);
    tlProgress_->addAction(aOpenExportedFile_);
    auto* separator = new QAction(&wizard_);
    separator->setSeparator(true);
    tlProgress_->addAction(separator);
    tlProgress_->addAction(aSaveLog_);
    layout->addWidget(tlProgress_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* saveLog = new QPushButton(aSaveLog_->text(), page);
    saveLog->setObjectName("buSaveLog");
    connect(saveLog, &QPushButton::clicked, aSaveLog_, &QAction::trigger);
    connect(aSaveLog_, &QAction::changed, saveLog, [saveLog, this] { saveLog->setEnabled(aSaveLog_->isEnabled()); });
    buttons->addWidget(saveLog);
    aSaveProjectAfterDone_ = new QAction(Text("sSaveProjectAfterDone", "Save Project..."), &wizard_);
    connect(aSaveProjectAfterDone_, &QAction::triggered, this, [this] {
        try {
            wizard_.SaveCurrentProject();
        } catch (...) {
            ShowCurrentException();
        }
    });
    auto* saveProject = new QPushButton(aSaveProjectAfterDone_->text(), page);
    saveProject->setObjectName("bSaveProjectAfterDone");
    connect(saveProject, &QPushButton::clicked, aSaveProjectAfterDone_, &QAction::trigger);
    connect(aSaveProjectAfterDone_, &QAction::changed, saveProject,
            [saveProject, this] { saveProject->setEnabled(aSaveProjectAfterDone_->isEnabled()); });
    buttons->addWidget(saveProject);
    layout->addLayout(buttons);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(1000);
    connect(progressTimer_, &QTimer::timeout, this, [this] { progressModel_->Tick(Ticks()); });
}

void TWizardExportRun::SetExportRunning(bool running) {
    aStopExport_->setEnabled(running);
    aSaveLog_->setEnabled(!running);
    aSaveProjectAfterDone_->setEnabled(!running);
    BindButton(wizard_.NextButton(), running ? aStopExport_ : wizard_.FinishAction());
    // Enter never stops a run.
    wizard_.NextButton()->setDefault(!running);
    wizard_.UpdateActions();
    wizard_.NextButton()->setEnabled(running ? aStopExport_->isEnabled() : wizard_.FinishAction()->isEnabled());
}

void TWizardExportRun::PrepareProgressPage() {
    const int count = objects_.Count();
    pbTotalProgress_->setRange(0, std::max(count, 1));
    completedObjects_ = failedObjects_ = abortedObjects_ = 0;
    ShowTotalProgress();
    std::vector<std::string> names, files;
    for (int i = 0; i < count; ++i) {
        names.push_back(objects_.GetItem(i)->TableName);
        files.push_back(objects_.GetItem(i)->FileName);
    }
    progressModel_->Reset(names, files);
    tlProgress_->setColumnHidden(TProgressModel::colFile, !ExportTypeHasDestFileName(wizard_.Pages().GetExportType()));
    if (count > 0) {
        tlProgress_->setCurrentIndex(progressModel_->index(0, 0));
        tlProgress_->setFocus();
    }
}

void TWizardExportRun::customEvent(QEvent* event) {
    if (event->type() == kProgressEventType) {
        HandleProgressMessage(static_cast<TProgressEvent*>(event)->Message);
        return;
    }
    QObject::customEvent(event);
}

void TWizardExportRun::HandleProgressMessage(const TPostedMessage& message) {
    if (message.Msg != ExportProgressMessage())
        return;
    const int index = ProgressParamObjectIndex(message.WParam);
    const int state = ProgressParamState(message.WParam);
    const std::string* text = message.Text ? &*message.Text : nullptr;
    const int before = index >= 0 && index < progressModel_->Rows() ? progressModel_->Row(index).StatusCode : 0;
    const bool ended = IsEndState(before);
    if (!progressModel_->Apply(index, state, message.LParam, text, Ticks()))
        return;
    if (state == esFileCreated && text && !text->empty() && exportedFileSet_.insert(*text).second)
        exportedFiles_.push_back(*text);
    if (state == esStarted)
        tlProgress_->setCurrentIndex(progressModel_->index(index, 0));
    if (IsEndState(state)) {
        // An object whose rows went into a file that was not written after
        // all ends again, as failed: it moves from one count to the other.
        if (ended)
            --EndedCount(before);
        CountEndedObject(state);
    }
}

bool TWizardExportRun::IsEndState(int state) {
    return state == esFailed || state == esCompleted || state == esAborted;
}

int& TWizardExportRun::EndedCount(int state) {
    return state == esCompleted ? completedObjects_ : state == esFailed ? failedObjects_ : abortedObjects_;
}

void TWizardExportRun::CountEndedObject(int state) {
    ++EndedCount(state);
    ShowTotalProgress();
}

void TWizardExportRun::ShowTotalProgress() {
    pbTotalProgress_->setValue(completedObjects_ + failedObjects_ + abortedObjects_);
    std::string text = FormatLocalizedString("sExportedTabled", "Objects exported: %d of %d",
                                             {completedObjects_, objects_.Count()});
    if (failedObjects_)
        text += FormatLocalizedString("sObjectsFailed", ", failed: %d", {failedObjects_});
    if (abortedObjects_)
        text += FormatLocalizedString("sObjectsAborted", ", aborted: %d", {abortedObjects_});
    pbTotalProgress_->setFormat(QString::fromStdString(text));
    // Lime green (BGR 54056) while every object ended well, red otherwise.
    pbTotalProgress_->setStyleSheet(QStringLiteral("QProgressBar { text-align: center; } "
                                                   "QProgressBar::chunk { background-color: %1; }")
                                        .arg(failedObjects_ || abortedObjects_ ? "#e02020" : "#28d300"));
}

void TWizardExportRun::Run() {
    PrepareProgressPage();
    resultText_.clear();
    engine_ = std::make_unique<TExportEngine>();
    if (exportClock_)
        engine_->Clock = exportClock_;
    SetExportRunning(true);
    exportedFiles_.clear();
    exportedFileSet_.clear();
    progressTimer_->start();
    try {
        engine_->Database = wizard_.Connection().ConnectedDatabase();
        engine_->WindowHandle = sink_.get();
        TProjectInfo project;
        if (wizard_.BuildProject(project)) {
            closeRequested_ = false;
            engine_->Start(project);
            bool timedOut = false;
            QEventLoop loop;
            QTimer poll;
            poll.setInterval(50);
            connect(&poll, &QTimer::timeout, &loop, [&] {
                if (!engine_->IsRunning()) {
                    loop.quit();
                } else if (engine_->IsTimedOut()) {
                    engine_->Stop();
                    timedOut = true;
                    poll.stop();
                    ShowWarning(GetLocalizedString("sExportTimeout", "Export has been aborted by timeout!"));
                    loop.quit();
                }
            });
            poll.start();
            loop.exec();
            poll.stop();
            engine_->WaitFor();
            // The last messages of the workers are still queued.
            QCoreApplication::sendPostedEvents(this, kProgressEventType);
            progressModel_->KeepWrittenFiles(
                [&](const std::string& file) { return !WrittenPath(project, file).empty(); });
            // Yes to the close question ends the program: nothing more is
            // asked, and the files stay as the stop left them.
            if (!closeRequested_) {
                ExportCompleted(project, timedOut);
                if (wizard_.GetOptions()->AskSaveProject)
                    wizard_.SaveCurrentProject();
            }
        }
    } catch (...) {
        if (engine_)
            engine_->WaitFor();
        engine_.reset();
        SetExportRunning(false);
        progressTimer_->stop();
        if (closeRequested_)
            QTimer::singleShot(0, &wizard_, &QWidget::close);
        throw;
    }
    engine_.reset();
    SetExportRunning(false);
    progressTimer_->stop();
    if (closeRequested_)
        QTimer::singleShot(0, &wizard_, &QWidget::close);
}

void TWizardExportRun::StopToClose() {
    closeRequested_ = true;
    // The export goes on while the question is up and may have ended by the
    // answer: what ended is not stopped (nor reported as interrupted).
    if (engine_ && engine_->IsRunning())
        engine_->Stop();
}

std::string TWizardExportRun::WrittenPath(const TProjectInfo& project, const std::string& file) const {
    const std::string path = ExtractFilePath(file).empty() ? BuildFileName(project.ExportDir, file) : file;
    return FileExists(path) && engine_->RunOutputFiles().WasWritten(ExpandFileName(path)) ? path : std::string();
}

void TWizardExportRun::ExportCompleted(TProjectInfo& project, bool timedOut) {
    // The run's own time: a question that was up after it ended does not count.
    const auto elapsed = static_cast<int64_t>(engine_->ElapsedMs());
    resultText_ = GetExportResultText(*engine_, timedOut, elapsed);
    // The box shows at once, whatever the run wrote: it names the first
    // files, the saved log every one.
    const std::string text = GetExportResultText(*engine_, timedOut, elapsed, kListedInTheBox);
    const TExportTypeCode type = project.GetExportTypeCode();
    const bool dialog = engine_->CompletedCount() > 0 ||
                        (IsExternalUtilityExportType(type) && !engine_->Aborted() && engine_->ExitCode() == 0);
    if (!dialog) {
        ShowInformation(text);
        return;
    }
    bool openFiles = false, openFolder = false;
    const bool withFiles = ExportTypeHasDestFileName(type);
    if (!ShowExportCompletedDialog(text, withFiles, openFiles, openFolder, &wizard_))
        return;
    // When the desktop cannot open the folder, it cannot open the files
    // either: one box says so.
    if (openFolder &&
        !OpenOnDesktop(IsSingleFileExportType(type) ? ExtractFilePath(project.ExportFile) : project.ExportDir))
        return;
    // Only what the run gave its name: a file it did not write may still be
    // there from before.
    if (openFiles)
        for (const std::string& file : exportedFiles_)
            if (const std::string path = WrittenPath(project, file); !path.empty() && !OpenOnDesktop(path))
                break;
}

void TWizardExportRun::SaveLog(const std::string& fileName) const {
    std::string text = ProgressTableText(*progressModel_, !tlProgress_->isColumnHidden(TProgressModel::colFile));
    // Then what the completion box said, whole: every file the run wrote.
    if (!resultText_.empty())
        text += "\r\n" + resultText_ + "\r\n";
    // Failures name the file and the system's reason; the last bytes reach
    // the file only when it is closed, so it is closed before success is told.
    TQuickFileStream out(fileName, 65536, fmCreate);
    out.Write(text.data(), static_cast<int64_t>(text.size()));
    out.Close();
}
