#include "app/ExportWizardF.h"

#include "app/BaseConnectFm.h"
#include "app/ConnectionThread.h"
#include "app/base/MruComboBox.h"
#include "app/base/MsgDialogs.h"
#include "app/base/UiServices.h"
#include "app/base/WizardInfoPanel.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString Text(const char* id, const char* text) { return QString::fromStdString(GetLocalizedString(id, text)); }

constexpr TExportTypeCode kAccessType = static_cast<TExportTypeCode>(5);

const char* const kExportTypeItems[TfmExportWizard::kExportTypeCount] = {
    "CSV (Comma-separated values)", "Text file (Space delimited)", "MS Excel spreadsheet", "XML file",
    "MS Access database", "dBase (DBF)", "Rich Text Format (RTF)", "MS Word", "OpenDocument Text",
    "OpenDocument Spreadsheet", "MS Word 2007", "MS Excel 2007", "HTML", "BLOB data to files"};

QSpinBox* SpinEdit(QWidget* parent, int low, int high, int value) {
    auto* edit = new QSpinBox(parent);
    edit->setRange(low, high);
    edit->setValue(value);
    return edit;
}

// A check box that enables its label and editor with its own state.
void Couple(QCheckBox* box, QLabel* label, QWidget* editor) {
    auto apply = [box, label, editor] {
        label->setEnabled(box->isChecked() && box->isEnabled());
        editor->setEnabled(box->isChecked() && box->isEnabled());
    };
    QObject::connect(box, &QCheckBox::toggled, box, apply);
    apply();
}

}  // namespace

void AddToMRUList(TStringList& list, const std::string& item, int maxCount) {
    const std::string entry = Trim(item);
    if (entry.empty())
        return;
    int at = list.IndexOf(entry);
    if (at > 0)
        list.Move(at, 0);
    else if (at < 0)
        list.Insert(0, entry);
    while (list.Count() > maxCount)
        list.Delete(list.Count() - 1);
}

TfmExportWizard::TfmExportWizard(QWidget* parent) : TfmBaseWizard(parent) {
    connectionTask_ = new TDatabaseTask(this);
    connect(connectionTask_, &TDatabaseTask::runningChanged, this, [this] { UpdateActions(); });
    connect(connectionTask_, &TDatabaseTask::stopped, this, [this] {
        lastConnectionFailed_ = true;
        PageCheckDone(false);
    });
    InsertPage(BuildSourceDatabasePage(), Text("sSourceDatabasePage", "Source Database"), 20);
    InsertPage(BuildExportTypePage(), Text("sExportTypePage", "Export type"), 30);
    auto* objects = new QWidget;
    objects->setObjectName("tsSourceTables");
    InsertPage(objects, Text("sSourceTablesPage", "Objects to export data"), 40);
    auto* fields = new QWidget;
    fields->setObjectName("tsExportedFields");
    InsertPage(fields, Text("sExportedFieldsPage", "Fields to Export"), 50);
    InsertPage(BuildOptionsPage(), Text("sOptionsPage", "Data Export Options"), 60);
    SetHelpContext(tsWelcome_, 5);
    SetHelpContext(tsSummary_, 70);
    SetHelpContext(tsFinish_, 70);
    aFinish_->setText(Text("sStartExport", "&Start Export"));
    HelpButton()->show();
    MainMenu()->insertAction(nullptr, aHelp_);
}

TfmExportWizard::~TfmExportWizard() = default;

QWidget* TfmExportWizard::BuildSourceDatabasePage() {
    auto* page = new QWidget;
    page->setObjectName("tsSourceDatabaseConnection");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    gbSourceDatabase_ = new QGroupBox(Text("sSqlServerDatabase", " SQL Server Database "), page);
    gbSourceDatabase_->setObjectName("gbSourceDatabase");
    new QVBoxLayout(gbSourceDatabase_);
    layout->addWidget(gbSourceDatabase_);
    layout->addStretch(1);
    return page;
}

QWidget* TfmExportWizard::BuildExportTypePage() {
    auto* page = new QWidget;
    page->setObjectName("tsExportType");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(new QLabel(Text("sSelectExportType", "1. Select data export type"), page));
    auto* group = new QGroupBox(Text("sDataFormat", " Data Format "), page);
    group->setObjectName("rgDataFormat");
    auto* grid = new QGridLayout(group);
    rgDataFormatGrid_ = grid;
    rgDataFormat_ = new QButtonGroup(this);
    const int rows = (kExportTypeCount + 2) / 3;
    for (int i = 0; i < kExportTypeCount; ++i) {
        auto* radio = new QRadioButton(Text("sExportTypeItem", kExportTypeItems[i]), group);
        rgDataFormat_->addButton(radio, i);
        grid->addWidget(radio, i % rows, i / rows);
    }
    rgDataFormat_->button(0)->setChecked(true);
    connect(rgDataFormat_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            DataFormatChanged();
    });
    layout->addWidget(group);

    auto* pathSheet = new QWidget(page);
    pathSheet->setObjectName("tsDefaultExportDir");
    auto* pathLayout = new QGridLayout(pathSheet);
    pathLayout->setContentsMargins(0, 8, 0, 0);
    pathLayout->addWidget(new QLabel(Text("sSelectExportDir", "2. Select default directory to save result files"),
                                     pathSheet),
                          0, 0, 1, 2);
    cbExportDir_ = new TMruComboBox(pathSheet);
    cbExportDir_->setObjectName("cbExportDir");
    connect(cbExportDir_, &TMruComboBox::popupRequested, cbExportDir_, &TMruComboBox::ShowList);
    connect(cbExportDir_, &QComboBox::editTextChanged, this, [this] { StepChanged(); });
    auto* select = new QPushButton(Text("sSelect", "Select"), pathSheet);
    select->setObjectName("buSelectExportDir");
    connect(select, &QPushButton::clicked, this, [this] {
        try {
            std::string folder = GetExportFolder();
            if (UiServices().SelectFolder(this, GetLocalizedString("sSelectFolder", "Select Folder"), folder))
                SetExportFolder(folder);
        } catch (...) {
            ShowCurrentException();
        }
    });
    pathLayout->addWidget(cbExportDir_, 1, 0);
    pathLayout->addWidget(select, 1, 1);
    pathLayout->setColumnStretch(0, 1);
    layout->addWidget(pathSheet);
    layout->addStretch(1);
    return page;
}

QWidget* TfmExportWizard::BuildOptionsPage() {
    auto* page = new QWidget;
    page->setObjectName("tsOptions");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    pcExportOptions_ = new QTabWidget(page);
    pcExportOptions_->setObjectName("pcExportOptions");
    pcExportOptions_->addTab(new QWidget, Text("sOutputFormatOptionsTab", "Output Format Options"));
    pcExportOptions_->addTab(new QWidget, Text("sDataFormatsTab", "Data Formatting Options"));

    auto* performance = new QWidget;
    performance->setObjectName("tsPerformanceOptions");
    auto* perf = new QVBoxLayout(performance);

    auto* source = new QGroupBox(Text("sSourceDbOptions", " Source Database Options "), performance);
    auto* sourceGrid = new QGridLayout(source);
    cbUseTransactions_ = new QCheckBox(Text("sUseTransactions", "Use transactions"), source);
    cbUseTransactions_->setObjectName("cbUseTransactions");
    laIsolationLevel_ = new QLabel(Text("sIsolationLevel", "Transaction isolation level"), source);
    cbSourceDBIsolationlevel_ = new QComboBox(source);
    cbSourceDBIsolationlevel_->setObjectName("cbSourceDBIsolationlevel");
    cbSourceDBIsolationlevel_->setMinimumWidth(160);
    cbUseForwardOnlyCursors_ = new QCheckBox(
        Text("sUseForwardOnlyCursors", "Use the forward-only cursor to load source data"), source);
    cbUseForwardOnlyCursors_->setObjectName("cbUseForwardOnlyCursors");
    cbUseForwardOnlyCursors_->setChecked(true);
    sourceGrid->addWidget(cbUseTransactions_, 0, 0, 1, 2);
    sourceGrid->addWidget(laIsolationLevel_, 1, 0);
    sourceGrid->addWidget(cbSourceDBIsolationlevel_, 1, 1, Qt::AlignLeft);
    sourceGrid->addWidget(cbUseForwardOnlyCursors_, 2, 0, 1, 2);
    sourceGrid->setColumnStretch(1, 1);
    Couple(cbUseTransactions_, laIsolationLevel_, cbSourceDBIsolationlevel_);
    connect(cbSourceDBIsolationlevel_, &QComboBox::currentIndexChanged, this, [this] { StepChanged(); });

    auto* threads = new QGroupBox(Text("sDataExportOptionsGroup", " Data Export Options "), performance);
    auto* threadsGrid = new QGridLayout(threads);
    cbUseMultipleThreads_ = new QCheckBox(Text("sUseMultipleThreads", "Use multiple threads"), threads);
    cbUseMultipleThreads_->setObjectName("cbUseMultipleThreads");
    cbUseMultipleThreads_->setChecked(true);
    laMaxThreadCount_ = new QLabel(Text("sMaxThreadCount", "Max thread count"), threads);
    edMaxThreadCount_ = SpinEdit(threads, 1, 10, 4);
    edMaxThreadCount_->setObjectName("edMaxThreadCount");
    threadsGrid->addWidget(cbUseMultipleThreads_, 0, 0, 1, 2);
    threadsGrid->addWidget(laMaxThreadCount_, 1, 0);
    threadsGrid->addWidget(edMaxThreadCount_, 1, 1, Qt::AlignLeft);
    threadsGrid->setColumnStretch(1, 1);
    Couple(cbUseMultipleThreads_, laMaxThreadCount_, edMaxThreadCount_);

    auto* timeout = new QGroupBox(Text("sExportTimeoutGroup", " Export Timeout "), performance);
    auto* timeoutGrid = new QGridLayout(timeout);
    cbUseExportTimeout_ = new QCheckBox(Text("sUseExportTimeout", "Use export timeout."), timeout);
    cbUseExportTimeout_->setObjectName("cbUseExportTimeout");
    laExportTimeout_ = new QLabel(Text("sExportTimeout", "Timeout (min.)"), timeout);
    edExportTimeout_ = SpinEdit(timeout, 1, 6000, 60);
    edExportTimeout_->setObjectName("edExportTimeout");
    auto* hint = new QLabel(Text("sExportTimeoutHint",
                                 "Timeout allows interruption of an export process to prevent deadlocks and "
                                 "hang-ups. It's useful for Console Application and Task Scheduler."),
                            timeout);
    hint->setWordWrap(true);
    timeoutGrid->addWidget(cbUseExportTimeout_, 0, 0, 1, 2);
    timeoutGrid->addWidget(laExportTimeout_, 1, 0);
    timeoutGrid->addWidget(edExportTimeout_, 1, 1, Qt::AlignLeft);
    timeoutGrid->addWidget(hint, 2, 0, 1, 2);
    timeoutGrid->setColumnStretch(1, 1);
    Couple(cbUseExportTimeout_, laExportTimeout_, edExportTimeout_);

    perf->addWidget(source);
    perf->addWidget(threads);
    perf->addWidget(timeout);
    perf->addStretch(1);
    pcExportOptions_->addTab(performance, Text("sPerformanceOptionsTab", "Performance Options"));
    pcExportOptions_->addTab(new QWidget, Text("sFileOptionsTab", "Result File Options"));
    layout->addWidget(pcExportOptions_);
    return page;
}

void TfmExportWizard::SetupPages() {
    TfmBaseWizard::SetupPages();
    Header()->SetComments(PageComments());
    if (TBaseConnectFrame* frame = GetConnectFrame())
        frame->SetOnChange([this] {
            StepChanged();
            UpdateActions();
        });
    DataFormatChanged();
}

// Items 0 to 13 are the types 1 to 14; a further item carries its type as
// the "exportType" property.
TExportTypeCode TfmExportWizard::GetExportType() const {
    int id = rgDataFormat_->checkedId();
    if (id >= 0 && id < kExportTypeCount)
        return static_cast<TExportTypeCode>(id + 1);
    if (QAbstractButton* item = rgDataFormat_->checkedButton()) {
        int type = item->property("exportType").toInt();
        if (type <= 16)
            return static_cast<TExportTypeCode>(type);
    }
    return TExportTypeCode{};
}

void TfmExportWizard::SelectExportType(TExportTypeCode type) {
    int index = static_cast<int>(type) - 1;
    if (index >= 0 && index < kExportTypeCount) {
        rgDataFormat_->button(index)->setChecked(true);
        return;
    }
    for (QAbstractButton* item : rgDataFormat_->buttons())
        if (rgDataFormat_->id(item) >= kExportTypeCount && item->property("exportType").toInt() == index + 1)
            item->setChecked(true);
}

int TfmExportWizard::ExportTypeItemCount() const { return static_cast<int>(rgDataFormat_->buttons().size()); }

void TfmExportWizard::RebuildExportTypes() {
    const int selected = rgDataFormat_->checkedId();
    for (QAbstractButton* item : rgDataFormat_->buttons())
        if (rgDataFormat_->id(item) >= kExportTypeCount) {
            rgDataFormat_->removeButton(item);
            delete item;
        }
    int id = kExportTypeCount;
    for (int type : {15, 16}) {
        const auto code = static_cast<TExportTypeCode>(type);
        if (!IsExportTypeAllowed(code, GetConnectionKind()))
            continue;
        auto* item = new QRadioButton(QString::fromStdString(ExportTypeName(code)),
                                      rgDataFormat_->button(0)->parentWidget());
        item->setProperty("exportType", type);
        rgDataFormat_->addButton(item, id);
        rgDataFormatGrid_->addWidget(item, id % 5, id / 5);
        ++id;
    }
    const int last = ExportTypeItemCount() - 1;
    rgDataFormat_->button(selected >= 0 && selected <= last ? selected : last)->setChecked(true);
}

std::vector<TfmBaseWizard::TPageEntry> TfmExportWizard::GetPageList() const {
    std::vector<TPageEntry> list;
    for (int page = piSourceDatabase; page <= piSummary; ++page)
        list.push_back(
            {FormatLocalizedString("sWizardStep", "Step %d. %s", {page + 1, PageCaption(page).toStdString()}), page});
    list.push_back({GetLocalizedString("sStartExport", "Start export process immediately"), piFinish});
    return list;
}

std::string TfmExportWizard::GetExportFolder() const { return Trim(cbExportDir_->currentText().toStdString()); }

void TfmExportWizard::SetExportFolder(const std::string& folder) {
    cbExportDir_->setEditText(QString::fromStdString(folder));
}

TExportOptions* TfmExportWizard::GetOptions() const { return static_cast<TExportOptions*>(Options()); }

bool TfmExportWizard::Connecting() const { return connectionTask_->Running(); }

TCoreDatabase* TfmExportWizard::ConnectedDatabase() const {
    TConnectionThread* attempt = connectionTask_->Thread();
    return attempt && !lastConnectionFailed_ ? attempt->Database() : nullptr;
}

std::unique_ptr<TBaseOptions> TfmExportWizard::CreateOptions() { return std::make_unique<TExportOptions>(); }

void TfmExportWizard::DataFormatChanged() {
    MarkPageChanged();
    const bool threads = GetExportType() != kAccessType;
    cbUseMultipleThreads_->setEnabled(threads);
    if (!threads)
        cbUseMultipleThreads_->setChecked(false);
    laMaxThreadCount_->setEnabled(threads && cbUseMultipleThreads_->isChecked());
    edMaxThreadCount_->setEnabled(threads && cbUseMultipleThreads_->isChecked());
}

bool TfmExportWizard::CanNext() const {
    switch (ActivePageIndex()) {
    case piSourceDatabase: return GetConnectFrame() && GetConnectFrame()->IsComplete() && !Connecting();
    // The pages after Export type are not there yet: the wizard stops here.
    case piExportType: return false;
    default: return true;
    }
}

TCheckResult TfmExportWizard::CheckPage() {
    if (ActivePageIndex() != piSourceDatabase)
        return crPass;
    RebuildExportTypes();
    if (!connectionTask_->Thread() || lastConnectionFailed_ || NeedsRecheck()) {
        StartConnection();
        return crPending;
    }
    MarkPageChecked();
    return crPass;
}

void TfmExportWizard::StartConnection() {
    connectionTask_->Start(GetConnectFrame()->CreateConfiguredDatabase(), TConnectionThread::ConnectAndListObjects,
                           GetLocalizedString("sConnectingToDB", "Connecting to the database..."),
                           [this](TConnectionThread& attempt) { ConnectionFinished(attempt); });
}

void TfmExportWizard::ConnectionFinished(TConnectionThread& attempt) {
    const bool connected = attempt.ReturnValue() == 0;
    lastConnectionFailed_ = !connected;
    if (!attempt.ErrorText().empty()) {
        ShowError(attempt.ErrorText());
    } else if (connected) {
        TCoreDatabase* database = attempt.Database();
        cbSourceDBIsolationlevel_->clear();
        for (int level = 0; level <= 4; ++level) {
            auto l = static_cast<TTransactionIsolationLevel>(level);
            if (database->SupportsIsolationLevel(l))
                cbSourceDBIsolationlevel_->addItem(QString::fromStdString(TransactionIsolationLevelName(l)));
        }
        const bool levels = cbSourceDBIsolationlevel_->count() > 0;
        cbSourceDBIsolationlevel_->setCurrentIndex(levels ? 0 : -1);
        cbUseTransactions_->setEnabled(levels);
        if (!levels)
            cbUseTransactions_->setChecked(false);
        cbUseForwardOnlyCursors_->setChecked(database->SupportsForwardOnlyCursor());
        emit cbUseTransactions_->toggled(cbUseTransactions_->isChecked());
    }
    if (connected)
        MarkPageChecked();
    PageCheckDone(connected);
}

void TfmExportWizard::LoadOptions() {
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
    TExportOptions* options = GetOptions();
    QStringList folders;
    for (int i = 0; i < options->ExportDirMRUList.Count(); ++i)
        folders << QString::fromStdString(options->ExportDirMRUList[i]);
    cbExportDir_->SetItems(folders);
    SetExportFolder(options->ExportDirMRUList.Count() > 0 ? options->ExportDirMRUList[0] : options->WorkDirectory);
}

void TfmExportWizard::SaveOptions() {
    TExportOptions* options = GetOptions();
    AddToMRUList(options->ExportDirMRUList, GetExportFolder());
    if (TBaseConnectFrame* frame = GetConnectFrame())
        frame->SaveSettings();
    TfmBaseWizard::SaveOptions();
}

bool TfmExportWizard::CloseQuery() {
    if (Connecting())
        return false;
    TExportOptions* options = GetOptions();
    if (options && options->ConfirmExit) {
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

void TfmExportWizard::closeEvent(QCloseEvent* event) {
    TfmBaseWizard::closeEvent(event);
    if (!event->isAccepted())
        return;
    if (TCoreDatabase* database = ConnectedDatabase()) {
        try {
            if (database->GetConnected())
                database->Disconnect();
        } catch (...) {
        }
    }
}
