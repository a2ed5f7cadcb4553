#include "app/ExportWizardF.h"

#include "app/BaseConnectFm.h"
#include "app/ConnectionThread.h"
#include "app/DataFormatFrame.h"
#include "app/ExportDialogs.h"
#include "app/ExportOptionsFrames.h"
#include "app/ExportProgress.h"
#include "app/FieldsFrame.h"
#include "app/FileOptionsFrame.h"
#include "app/SelectObjectsFm.h"
#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/MruComboBox.h"
#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "ui/WizardInfoPanel.h"
#include "engine/BlobDataExport.h"
#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "engine/ProjectClasses.h"
#include "engine/QueryParameters.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/TextHelpers.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Threads.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <mutex>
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
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {


constexpr TExportTypeCode kAccessType = TExportTypeCode::MDB;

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
    auto* objectsLayout = new QVBoxLayout(objects);
    objectsLayout->setContentsMargins(12, 12, 12, 12);
    SelectObjectsFrame_ = new TSelectObjectsFrame(objects);
    objectsLayout->addWidget(SelectObjectsFrame_);
    InsertPage(objects, Text("sSourceTablesPage", "Objects to export data"), 40);
    auto* fields = new QWidget;
    fields->setObjectName("tsExportedFields");
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(12, 12, 12, 12);
    ExportedTablesFrame_ = new TExportedFieldsFrame(fields);
    fieldsLayout->addWidget(ExportedTablesFrame_);
    InsertPage(fields, Text("sExportedFieldsPage", "Fields to Export"), 50);
    InsertPage(BuildOptionsPage(), Text("sOptionsPage", "Data Export Options"), 60);
    BuildProgressPage();
    SetPageCaption(piFinish, Text("sFinishPage", "Data Export Progress"));
    SetHelpContext(tsWelcome_, 5);
    SetHelpContext(tsSummary_, 70);
    SetHelpContext(tsFinish_, 70);
    aFinish_->setText(Text("sStartExport", "&Start Export"));
    HelpButton()->show();
    MainMenu()->insertAction(nullptr, aHelp_);
    // The pages' texts show whole: the window is at least as wide as they
    // need with the user's font.
    layout()->activate();
    const int needed = layout()->minimumSize().width();
    if (needed > minimumWidth())
        setMinimumWidth(needed);
    if (width() < minimumWidth())
        resize(minimumWidth(), height());
}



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
    connect(cbExportDir_, &QComboBox::editTextChanged, this, [this] {
        StepChanged();
        UpdateActions();
    });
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

    // The sheets under the types: the default folder, nothing (the single
    // file is named on the options page), the BLOB folder and template.
    pcExportPath_ = new QStackedWidget(page);
    pcExportPath_->setObjectName("pcExportPath");
    pcExportPath_->addWidget(pathSheet);
    auto* fileSheet = new QWidget;
    fileSheet->setObjectName("tsExportFileName");
    pcExportPath_->addWidget(fileSheet);

    auto* blobSheet = new QWidget;
    blobSheet->setObjectName("tsExportBlobDir");
    auto* blobLayout = new QGridLayout(blobSheet);
    blobLayout->setContentsMargins(0, 8, 0, 0);
    blobLayout->addWidget(new QLabel(Text("sSelectExportDir", "2. Select default directory to save result files"),
                                     blobSheet),
                          0, 0, 1, 3);
    cbBlobExportDir_ = new TMruComboBox(blobSheet);
    cbBlobExportDir_->setObjectName("cbBlobExportDir");
    connect(cbBlobExportDir_, &TMruComboBox::popupRequested, cbBlobExportDir_, &TMruComboBox::ShowList);
    connect(cbBlobExportDir_, &QComboBox::editTextChanged, this, [this] {
        StepChanged();
        UpdateActions();
    });
    auto* blobSelect = new QPushButton(Text("sSelect", "Select"), blobSheet);
    blobSelect->setObjectName("bBrowseBlobFileDir");
    connect(blobSelect, &QPushButton::clicked, select, &QPushButton::click);
    cbBlobTableSeparateDirs_ = new QCheckBox(
        Text("sBlobSeparateDirs",
             "Save every table files separately to <Default directory>\\<Table name> subdirectories"),
        blobSheet);
    cbBlobTableSeparateDirs_->setObjectName("cbBlobTableSeparateDirs");
    cbBlobTableSeparateDirs_->setChecked(true);
    connect(cbBlobTableSeparateDirs_, &QCheckBox::toggled, this, [this] { StepChanged(); });
    cbBlobFilenameTemplate_ = new QComboBox(blobSheet);
    cbBlobFilenameTemplate_->setObjectName("cbBlobFilenameTemplate");
    cbBlobFilenameTemplate_->setEditable(true);
    cbBlobFilenameTemplate_->addItems({"{field_name}{row_index}.dat", "{table_name}_{field_name}_{row_index}.dat"});
    cbBlobFilenameTemplate_->setCurrentIndex(0);
    buBlobFileTemplateMacros_ = new QPushButton(Text("sMacros", "Macros"), blobSheet);
    buBlobFileTemplateMacros_->setObjectName("buBlobFileTemplateMacros");
    auto* macros = new QMenu(buBlobFileTemplateMacros_);
    macros->setObjectName("pmBlobMacros");
    const std::pair<const char*, const char*> items[] = {{"sBlobFileFieldNameMacros", "Field name %s"},
                                                         {"sBlobFileTableNameMacros", "Table name %s"},
                                                         {"sBlobFileRowIndexMacros", "Row index %s"}};
    const char* macroNames[] = {"{field_name}", "{table_name}", "{row_index}"};
    for (int i = 0; i < 3; ++i) {
        QAction* item = macros->addAction(
            QString::fromStdString(FormatLocalizedString(items[i].first, items[i].second, {macroNames[i]})));
        connect(item, &QAction::triggered, this, [this, item] {
            const QString caption = item->text();
            const qsizetype brace = caption.indexOf('{');
            QLineEdit* edit = cbBlobFilenameTemplate_->lineEdit();
            edit->setText(edit->text() + caption.mid(brace < 0 ? caption.size() : brace));
        });
    }
    buBlobFileTemplateMacros_->setMenu(macros);
    blobLayout->addWidget(cbBlobExportDir_, 1, 0, 1, 2);
    blobLayout->addWidget(blobSelect, 1, 2);
    blobLayout->addWidget(cbBlobTableSeparateDirs_, 2, 0, 1, 3);
    blobLayout->addWidget(new QLabel(Text("sFilenameTemplate", "Filename template"), blobSheet), 3, 0);
    blobLayout->addWidget(cbBlobFilenameTemplate_, 3, 1);
    blobLayout->addWidget(buBlobFileTemplateMacros_, 3, 2);
    blobLayout->setColumnStretch(1, 1);
    pcExportPath_->addWidget(blobSheet);
    layout->addWidget(pcExportPath_);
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
    // Every tab shows its whole caption; the window is made wide enough.
    pcExportOptions_->setUsesScrollButtons(false);
    // The option frames keep their natural size and scroll in a small window.
    auto scrolled = [](QWidget* frame) {
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(frame);
        return area;
    };
    // Scrolls up and down only: the frame's width joins the page's minimum,
    // so its texts never hide behind a horizontal scroll bar.
    class TVerticalScrollArea : public QScrollArea {
    public:
        QSize minimumSizeHint() const override {
            QSize size = QScrollArea::minimumSizeHint();
            if (widget())
                size.setWidth(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() +
                              2 * frameWidth());
            return size;
        }
    };
    auto scrolledDown = [](QWidget* frame) {
        auto* area = new TVerticalScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setWidget(frame);
        return area;
    };
    ExportTypeOptionsFrame_ = new TExportTypeOptionsFrame;
    pcExportOptions_->addTab(scrolled(ExportTypeOptionsFrame_),
                             Text("sOutputFormatOptionsTab", "Output Format Options"));
    DataFormatFrame_ = new TDataFormatFrame;
    pcExportOptions_->addTab(scrolledDown(DataFormatFrame_), Text("sDataFormatsTab", "Data Formatting Options"));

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
    ExportFileOptionsFrame_ = new TExportFileOptionsFrame;
    pcExportOptions_->addTab(ExportFileOptionsFrame_, Text("sFileOptionsTab", "Result File Options"));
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
    pcExportOptions_->setCurrentIndex(otExportType);
    DataFormatChanged();
    SelectObjectsFrame_->SetOnChange([this] {
        StepChanged();
        UpdateActions();
    });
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

std::string TfmExportWizard::GetExportFolder() const {
    switch (pcExportPath_->currentIndex()) {
    case kDefaultDirSheet: return Trim(cbExportDir_->currentText().toStdString());
    case kBlobDirSheet: return Trim(cbBlobExportDir_->currentText().toStdString());
    default: return {};
    }
}

void TfmExportWizard::SetExportFolder(const std::string& folder) {
    cbExportDir_->setEditText(QString::fromStdString(folder));
    cbBlobExportDir_->setEditText(QString::fromStdString(folder));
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
    const TExportTypeCode type = GetExportType();
    pcExportPath_->setCurrentIndex(IsBlobExportType(type)          ? kBlobDirSheet
                                   : IsSingleFileExportType(type) ? kFileNameSheet
                                                                  : kDefaultDirSheet);
    UpdateActions();
    const bool threads = type != kAccessType;
    cbUseMultipleThreads_->setEnabled(threads);
    if (!threads)
        cbUseMultipleThreads_->setChecked(false);
    laMaxThreadCount_->setEnabled(threads && cbUseMultipleThreads_->isChecked());
    edMaxThreadCount_->setEnabled(threads && cbUseMultipleThreads_->isChecked());
}

bool TfmExportWizard::CanSaveProject() const {
    const int page = ActivePageIndex();
    return !IsExportRunning() && (page == piOptions || page == piSummary || page == piFinish);
}

bool TfmExportWizard::CanNext() const {
    switch (ActivePageIndex()) {
    case piSourceDatabase: return GetConnectFrame() && GetConnectFrame()->IsComplete() && !Connecting();
    case piExportType: return IsSingleFileExportType(GetExportType()) || !GetExportFolder().empty();
    case piSourceTables: return SelectObjectsFrame_->HasSelection();
    default: return true;
    }
}

TCheckResult TfmExportWizard::CheckPage() {
    const TExportTypeCode type = GetExportType();
    switch (ActivePageIndex()) {
    case piSourceDatabase: break;
    case piExportType: {
        ShowOptionsTabs(type);
        if (!NeedsRecheck())
            return crPass;
        if (!CheckExportTypePage())
            return crFail;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            SelectObjectsFrame_->SetExportType(type);
            SelectObjectsFrame_->SetExportFolder(GetExportFolder());
            SelectObjectsFrame_->SetSeparateBlobFolders(!cbBlobTableSeparateDirs_ ||
                                                        cbBlobTableSeparateDirs_->isChecked());
            SelectObjectsFrame_->LoadObjects(ConnectedDatabase(), objectList_);
            ExportTypeOptionsFrame_->SetExportType(type);
            TCoreDatabase* database = ConnectedDatabase();
            std::string name = database ? database->GetCurrentCatalog() : std::string();
            if (name.empty())
                name = "new_database";
            ExportTypeOptionsFrame_->SetDefaultFileBase(BuildFileName(GetOptions()->WorkDirectory, name));
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        MarkPageChecked();
        return crPass;
    }
    case piSourceTables:
        if (NeedsRecheck()) {
            SetPageVisible(piExportedFields, ExportTypeHasFieldSelection(type));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                SelectObjectsFrame_->StoreObjects(objectList_);
                PrepareFieldsPage();
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
            MarkPageChecked();
        }
        return crPass;
    case piExportedFields: return ExportedTablesFrame_->Validate() ? crPass : crFail;
    case piOptions:
        if (!ExportTypeOptionsFrame_->Validate())
            return crFail;
        FillSummary();
        return crPass;
    default: return crPass;
    }
    RebuildExportTypes();
    if (!connectionTask_->Thread() || lastConnectionFailed_ || NeedsRecheck()) {
        StartConnection();
        return crPending;
    }
    MarkPageChecked();
    return crPass;
}

void TfmExportWizard::ShowOptionsTabs(TExportTypeCode type) {
    pcExportOptions_->setTabVisible(otDataFormats, ExportTypeHasDataFormats(type));
    pcExportOptions_->setTabVisible(otExportType, true);
    pcExportOptions_->setTabVisible(otPerformance, ExportTypeHasPerformanceOptions(type));
    pcExportOptions_->setTabVisible(otFileOptions, ExportTypeHasDestFileName(type) || IsSingleFileExportType(type) ||
                                                       IsBlobExportType(type));
    ExportFileOptionsFrame_->SetExportType(type);
    pcExportOptions_->setTabText(otExportType, QString::fromStdString(FormatLocalizedString(
                                                   "sOutputFormatOptions", "%s Options", {ExportTypeName(type)})));
    const int current = pcExportOptions_->currentIndex();
    if (current < 0 || !pcExportOptions_->isTabVisible(current))
        for (int tab : {otExportType, otDataFormats, otPerformance})
            if (pcExportOptions_->isTabVisible(tab)) {
                pcExportOptions_->setCurrentIndex(tab);
                break;
            }
    int shown = 0;
    for (int tab : {otExportType, otDataFormats, otPerformance})
        shown += pcExportOptions_->isTabVisible(tab) ? 1 : 0;
    pcExportOptions_->tabBar()->setVisible(shown >= 2);
}

void TfmExportWizard::PrepareFieldsPage() {
    ExportedTablesFrame_->SetDatabase(ConnectedDatabase());
    ExportedTablesFrame_->SetBarManager(MainMenu());
    ExportedTablesFrame_->SetExportType(GetExportType());
    ExportedTablesFrame_->SetExportFolder(GetExportFolder());
    ExportedTablesFrame_->LoadObjects(objectList_);
}

void TfmExportWizard::StartConnection() {
    TBaseConnectFrame* frame = GetConnectFrame();
    connectionTask_->Start(frame->CreateConfiguredDatabase(),
                           frame->WithFailureText(TConnectionThread::ConnectAndListObjects),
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
        // A loaded project's level and cursor choice come back once the
        // server says what it supports.
        auto* loaded = dynamic_cast<TProjectInfo*>(LoadedProject());
        const bool levels = cbSourceDBIsolationlevel_->count() > 0;
        const int level = loaded ? cbSourceDBIsolationlevel_->findText(
                                       QString::fromStdString(loaded->PerformanceOptions().IsolationLevel))
                                 : -1;
        cbSourceDBIsolationlevel_->setCurrentIndex(level >= 0 ? level : levels ? 0 : -1);
        cbUseTransactions_->setEnabled(levels);
        if (!levels)
            cbUseTransactions_->setChecked(false);
        cbUseForwardOnlyCursors_->setChecked(database->SupportsForwardOnlyCursor() &&
                                             (!loaded || loaded->PerformanceOptions().ForwardCursor));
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
    cbBlobExportDir_->SetItems(folders);
    SetExportFolder(options->ExportDirMRUList.Count() > 0 ? options->ExportDirMRUList[0] : options->WorkDirectory);
    ExportTypeOptionsFrame_->LoadDefaults(options);
}

void TfmExportWizard::SaveOptions() {
    TExportOptions* options = GetOptions();
    AddToMRUList(GetExportFolder(), options->ExportDirMRUList);
    if (TBaseConnectFrame* frame = GetConnectFrame())
        frame->SaveSettings();
    TfmBaseWizard::SaveOptions();
}

bool TfmExportWizard::CloseQuery() {
    if (Connecting())
        return false;
    if (IsExportRunning()) {
        if (!ConfirmYesNo(GetLocalizedString("sStopOnExitQuestion", "Data export is in the process now. Do you "
                                                                    "wish to stop the process and exit?")))
            return false;
        if (IsExportRunning()) {
            closeRequested_ = true;
            engine_->Stop();
        }
        return false;
    }
    if (closeRequested_)
        return true;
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

// ---------------------------------------------------------------------------
// The export run

namespace {

const QEvent::Type kProgressEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// One progress message on its way from a worker to the wizard.
class TProgressEvent : public QEvent {
public:
    explicit TProgressEvent(TPostedMessage message) : QEvent(kProgressEventType), Message(std::move(message)) {}
    TPostedMessage Message;
};

uint64_t Ticks() { return SystemClock().TickCount(); }

}  // namespace

// Workers post here from their threads; the messages reach the wizard as
// queued events. Once detached (the window is going), posts are dropped.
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

QWidget* TfmExportWizard::BuildProgressPage() {
    sink_ = std::make_shared<TWizardProgressSink>(this);
    connect(this, &QObject::destroyed, [sink = sink_] { sink->Detach(); });
    aStopExport_ = new QAction(Text("sStop", "Stop"), this);
    aStopExport_->setEnabled(false);
    connect(aStopExport_, &QAction::triggered, this, [this] {
        if (engine_)
            engine_->Stop();
    });
    aSaveLog_ = new QAction(Text("sSaveLog", "Save Log to File..."), this);
    aSaveLog_->setToolTip(Text("sSaveLogHint", "Save Log to File"));
    aSaveLog_->setIcon(TdmBase::Get().MenuImage(miSave));
    connect(aSaveLog_, &QAction::triggered, this, [this] {
        try {
            std::string file = "exportlog.txt";
            if (UiServices().SaveFileName(this, GetLocalizedString("sSaveLog", "Save Log to File..."),
                                          "Text Files (*.txt)|*.txt", file))
                SaveLog(file);
        } catch (...) {
            ShowCurrentException();
        }
    });

    QWidget* page = tsFinish_;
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
    progressModel_ = new TProgressModel(this);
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
    aOpenExportedFile_ = new QAction(Text("sOpenExportedFile", "Open Exported File"), this);
    aOpenExportedFile_->setIcon(TdmBase::Get().MenuImage(miOpen));
    connect(aOpenExportedFile_, &QAction::triggered, this, [this] {
        const QModelIndex current = tlProgress_->currentIndex();
        if (!current.isValid())
            return;
        const std::string files = progressModel_->Row(current.row()).Files;
        for (const QString& file : QString::fromStdString(files).split('\n', Qt::SkipEmptyParts))
            UiServices().OpenDocument(file.toStdString());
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
    auto* separator = new QAction(this);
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
    aSaveProjectAfterDone_ = new QAction(Text("sSaveProjectAfterDone", "Save Project..."), this);
    connect(aSaveProjectAfterDone_, &QAction::triggered, this, [this] {
        try {
            SaveCurrentProject();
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
    return page;
}

bool TfmExportWizard::CheckExportTypePage() {
    const std::string folder = GetExportFolder();
    if (folder.empty() || DirectoryExists(folder))
        return true;
    const int answer = MessageDialog(
        FormatLocalizedString("sCreateDirQuestion", "Directory '%s' does not exist. Do you want to create it now?",
                              {folder}),
        TMsgDlgType::Confirmation, mbYes | mbNo | mbCancel);
    if (answer == mrCancel)
        return false;
    if (answer == mrNo)
        return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !DirectoryExists(folder)) {
        ShowError(FormatLocalizedString("sUnableToCreateDir", "Unable to create directory '%s'", {folder}));
        return false;
    }
    return true;
}

bool TfmExportWizard::RefreshQueryParameters() {
    if (GetConnectionKind() == 0)
        return false;
    TCoreDatabase* database = ConnectedDatabase();
    bool any = false;
    for (int i = 0; database && i < objectList_.Count(); ++i) {
        TExportedObjectInfo& object = *objectList_.GetItem(i);
        if (object.ObjType != eotQuery)
            continue;
        std::unique_ptr<TDbQuery> query = database->CreateQuery(object.QuerySQL.Text(), qoParamCheck);
        TQueryParameters fresh;
        LoadQueryParameters(*query, fresh);
        CopyQueryParameterValues(object.QueryParams(), fresh);
        object.QueryParams().Assign(fresh);
        any = any || fresh.Count() > 0;
    }
    return any;
}

bool TfmExportWizard::BuildProject(TXMLStorage& storage) {
    auto& project = dynamic_cast<TProjectInfo&>(storage);
    TDatabaseConnectionInfo& connection = project.DatabaseConnection();
    connection.SetConnectionKind(GetConnectionKind());
    if (TBaseConnectFrame* frame = GetConnectFrame()) {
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
    project.SetExportTypeCode(GetExportType());
    project.ExportDir = GetExportFolder();
    project.DeleteExistingExportFiles = ExportFileOptionsFrame_->GetDeleteExisting();
    project.AddDateToFilenames = ExportFileOptionsFrame_->GetAddDate();
    project.FilenameDateTemplate = ExportFileOptionsFrame_->GetTemplate();
    project.BlobFileTemplate = cbBlobFilenameTemplate_->currentText().toStdString();
    project.RecreateExportOptions();
    ExportTypeOptionsFrame_->SetExportType(GetExportType());
    ExportTypeOptionsFrame_->StoreToProject(project);
    if (TDataWriterProperties* settings = project.ExportOptions())
        DataFormatFrame_->StoreFormats(settings->DataFormats());
    if (auto* blob = dynamic_cast<TBlob2FileWriterProperties*>(project.ExportOptions())) {
        blob->DropFiles = ExportFileOptionsFrame_->GetDeleteExisting();
        blob->FileNameTemplate = project.BlobFileTemplate;
    }
    TPerformanceOptions& performance = project.PerformanceOptions();
    performance.UseTransaction = cbUseTransactions_->isChecked();
    performance.IsolationLevel = cbSourceDBIsolationlevel_->currentText().toStdString();
    performance.ForwardCursor = cbUseForwardOnlyCursors_->isChecked();
    performance.UseMultipleThreads = cbUseMultipleThreads_->isChecked();
    performance.ThreadCount = edMaxThreadCount_->value();
    performance.UseExportTimeout = cbUseExportTimeout_->isChecked();
    performance.ExportTimeout = edExportTimeout_->value();
    bool result = true;
    if (RefreshQueryParameters())
        result = ShowQueryParametersDialog(objectList_, this);
    project.ExportTables().Assign(objectList_);
    return result;
}

void TfmExportWizard::ApplyProject(TXMLStorage& storage) {
    auto& project = dynamic_cast<TProjectInfo&>(storage);
    TDatabaseConnectionInfo& connection = project.DatabaseConnection();
    SetConnectionKind(connection.GetConnectionKind());
    if (TBaseConnectFrame* frame = GetConnectFrame()) {
        frame->SetDatabase(connection.DBName);
        frame->SetConnectTimeout(connection.ConnectTimeout);
        frame->SetCommandTimeout(connection.CommandTimeout);
        frame->SetUseWinAuth(connection.UseSpecAuth);
        frame->SetLogin(connection.Login);
        frame->SetPassword(DecodeStoredPassword(connection.Password));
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
    objectList_.Assign(project.ExportTables());
    // The fields page shows the new objects once the objects page is checked again.
    ExportedTablesFrame_->SetDatabase(nullptr);
    TExportObjectList none;
    ExportedTablesFrame_->LoadObjects(none);
    RebuildExportTypes();
    SelectExportType(project.GetExportTypeCode());
    ExportTypeOptionsFrame_->SetExportType(GetExportType());
    ShowOptionsTabs(GetExportType());
    SetExportFolder(project.ExportDir);
    ExportFileOptionsFrame_->SetDeleteExisting(project.DeleteExistingExportFiles);
    ExportFileOptionsFrame_->SetAddDate(project.AddDateToFilenames);
    if (!project.FilenameDateTemplate.empty())
        ExportFileOptionsFrame_->SetTemplate(project.FilenameDateTemplate);
    // A project without an export type has no writer settings: the pages
    // keep what they show.
    ExportTypeOptionsFrame_->LoadFromProject(project);
    if (TDataWriterProperties* settings = project.ExportOptions())
        DataFormatFrame_->LoadFormats(settings->DataFormats());
    if (!project.BlobFileTemplate.empty())
        cbBlobFilenameTemplate_->setEditText(QString::fromStdString(project.BlobFileTemplate));
    if (auto* blob = dynamic_cast<TBlob2FileWriterProperties*>(project.ExportOptions())) {
        ExportFileOptionsFrame_->SetDeleteExisting(blob->DropFiles);
        if (!blob->FileNameTemplate.empty())
            cbBlobFilenameTemplate_->setEditText(QString::fromStdString(blob->FileNameTemplate));
    }
    const TPerformanceOptions& performance = project.PerformanceOptions();
    cbUseTransactions_->setChecked(performance.UseTransaction && cbUseTransactions_->isEnabled());
    const int level = cbSourceDBIsolationlevel_->findText(QString::fromStdString(performance.IsolationLevel));
    if (level >= 0)
        cbSourceDBIsolationlevel_->setCurrentIndex(level);
    cbUseForwardOnlyCursors_->setChecked(performance.ForwardCursor);
    cbUseMultipleThreads_->setChecked(cbUseMultipleThreads_->isEnabled() && performance.UseMultipleThreads);
    edMaxThreadCount_->setValue(performance.ThreadCount);
    cbUseExportTimeout_->setChecked(performance.UseExportTimeout);
    edExportTimeout_->setValue(performance.ExportTimeout);
    MarkPageChanged();
}

void TfmExportWizard::SetExportRunning(bool running) {
    aStopExport_->setEnabled(running);
    aSaveLog_->setEnabled(!running);
    aSaveProjectAfterDone_->setEnabled(!running);
    BindButton(NextButton(), running ? aStopExport_ : aFinish_);
    // Enter never stops a run.
    NextButton()->setDefault(!running);
    UpdateActions();
    NextButton()->setEnabled(running ? aStopExport_->isEnabled() : aFinish_->isEnabled());
}

void TfmExportWizard::PrepareProgressPage() {
    const int count = objectList_.Count();
    pbTotalProgress_->setRange(0, std::max(count, 1));
    completedObjects_ = failedObjects_ = abortedObjects_ = 0;
    ShowTotalProgress();
    std::vector<std::string> names, files;
    for (int i = 0; i < count; ++i) {
        names.push_back(objectList_.GetItem(i)->TableName);
        files.push_back(objectList_.GetItem(i)->FileName);
    }
    progressModel_->Reset(names, files);
    tlProgress_->setColumnHidden(TProgressModel::colFile, !ExportTypeHasDestFileName(GetExportType()));
    if (count > 0) {
        tlProgress_->setCurrentIndex(progressModel_->index(0, 0));
        tlProgress_->setFocus();
    }
}

void TfmExportWizard::customEvent(QEvent* event) {
    if (event->type() == kProgressEventType) {
        HandleProgressMessage(static_cast<TProgressEvent*>(event)->Message);
        return;
    }
    TfmExportWizard::TfmBaseWizard::customEvent(event);
}

void TfmExportWizard::HandleProgressMessage(const TPostedMessage& message) {
    if (message.Msg != ExportProgressMessage())
        return;
    const int index = ProgressParamObjectIndex(message.WParam);
    const int state = ProgressParamState(message.WParam);
    const std::string* text = message.Text ? &*message.Text : nullptr;
    if (!progressModel_->Apply(index, state, message.LParam, text, Ticks()))
        return;
    if (state == esFileCreated && text && !text->empty() &&
        std::find(exportedFiles_.begin(), exportedFiles_.end(), *text) == exportedFiles_.end())
        exportedFiles_.push_back(*text);
    if (state == esStarted)
        tlProgress_->setCurrentIndex(progressModel_->index(index, 0));
    if (state == esFailed || state == esCompleted || state == esAborted)
        CountEndedObject(state);
}

void TfmExportWizard::CountEndedObject(int state) {
    ++(state == esCompleted ? completedObjects_ : state == esFailed ? failedObjects_ : abortedObjects_);
    ShowTotalProgress();
}

void TfmExportWizard::ShowTotalProgress() {
    pbTotalProgress_->setValue(completedObjects_ + failedObjects_ + abortedObjects_);
    std::string text = FormatLocalizedString("sExportedTabled", "Objects exported: %d of %d",
                                             {completedObjects_, objectList_.Count()});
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

void TfmExportWizard::RunExport() {
    PrepareProgressPage();
    engine_ = std::make_unique<TExportEngine>();
    if (exportClock_)
        engine_->Clock = exportClock_;
    SetExportRunning(true);
    exportedFiles_.clear();
    progressTimer_->start();
    try {
        engine_->Database = ConnectedDatabase();
        engine_->WindowHandle = sink_.get();
        TProjectInfo project;
        if (BuildProject(project)) {
            closeRequested_ = false;
            startTick_ = engine_->Clock->TickCount();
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
            ExportCompleted(project, timedOut);
            if (GetOptions()->AskSaveProject)
                SaveCurrentProject();
        }
    } catch (...) {
        if (engine_)
            engine_->WaitFor();
        engine_.reset();
        SetExportRunning(false);
        progressTimer_->stop();
        if (closeRequested_)
            QTimer::singleShot(0, this, &QWidget::close);
        throw;
    }
    engine_.reset();
    SetExportRunning(false);
    progressTimer_->stop();
    if (closeRequested_)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TfmExportWizard::ExportCompleted(TProjectInfo& project, bool timedOut) {
    const std::string text = GetExportResultText(*engine_, timedOut, engine_->Clock->TickCount() - startTick_);
    const TExportTypeCode type = project.GetExportTypeCode();
    const bool dialog = engine_->CompletedCount() > 0 ||
                        (IsExternalUtilityExportType(type) && !engine_->Aborted() && engine_->ExitCode() == 0);
    if (!dialog) {
        ShowInformation(text);
        return;
    }
    bool openFiles = false, openFolder = false;
    const bool withFiles = ExportTypeHasDestFileName(type);
    if (!ShowExportCompletedDialog(text, withFiles, openFiles, openFolder, this))
        return;
    if (openFolder)
        UiServices().OpenDocument(IsSingleFileExportType(type) ? ExtractFilePath(project.ExportFile)
                                                               : project.ExportDir);
    if (openFiles)
        for (const std::string& file : exportedFiles_) {
            const std::string path = ExtractFilePath(file).empty() ? BuildFileName(project.ExportDir, file) : file;
            if (FileExists(path))
                UiServices().OpenDocument(path);
        }
}

void TfmExportWizard::SaveLog(const std::string& fileName) const {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        throw Exception(FormatLocalizedString("sCannotCreateFile", "Cannot create file \"%s\".", {fileName}));
    out << ProgressTableText(*progressModel_, !tlProgress_->isColumnHidden(TProgressModel::colFile));
    if (!out)
        throw Exception(FormatLocalizedString("sCannotWriteFile", "Cannot write file \"%s\".", {fileName}));
}

TfmExportWizard::~TfmExportWizard() {
    sink_->Detach();
    if (engine_) {
        engine_->Stop();
        engine_->WaitFor();
    }
}
