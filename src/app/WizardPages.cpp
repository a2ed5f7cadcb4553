#include "app/WizardPages.h"

#include "app/BaseConnectFm.h"
#include "app/DataFormatFrame.h"
#include "app/ExportOptionsFrames.h"
#include "app/ExportWizardF.h"
#include "app/FieldsFrame.h"
#include "app/FileNameEdit.h"
#include "app/FileOptionsFrame.h"
#include "app/SelectObjectsFm.h"
#include "app/WizardConnection.h"
#include "ui/LocalizedText.h"
#include "ui/MruComboBox.h"
#include "ui/MsgDialogs.h"
#include "ui/SysFunx.h"
#include "ui/UiServices.h"
#include "engine/ExportClasses.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/TextHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

constexpr TExportTypeCode kAccessType = TExportTypeCode::MDB;

const char* const kExportTypeItems[TWizardPages::kExportTypeCount] = {
    "CSV (Comma-separated values)", "Text file (Space delimited)", "MS Excel spreadsheet", "XML file",
    "MS Access database", "dBase (DBF)", "Rich Text Format (RTF)", "MS Word", "OpenDocument Text",
    "OpenDocument Spreadsheet", "MS Word 2007", "MS Excel 2007", "HTML", "BLOB data to files"};

// "<type> Options": the first options tab's caption.
QString OptionsTabCaption(TExportTypeCode type) {
    return QString::fromStdString(FormatLocalizedString("sOutputFormatOptions", "%s Options", {ExportTypeName(type)}));
}

// The options tabs, whose first caption names the export type: as wide as
// the widest type's captions need whichever type is chosen, so the pages
// keep their width when the type changes (every caption shows whole, and
// the window is made wide enough at start).
class TOptionsTabBar : public QTabBar {
public:
    explicit TOptionsTabBar(std::function<QStringList()> captions) : captions_(std::move(captions)) {}
    QSize minimumSizeHint() const override { return Widest(QTabBar::minimumSizeHint()); }
    QSize sizeHint() const override { return Widest(QTabBar::sizeHint()); }

private:
    // Every tab, hidden ones too, the first with the widest caption.
    QSize Widest(QSize size) const {
        if (count() == 0)
            return size;
        const QFontMetrics metrics = fontMetrics();
        auto textWidth = [&](const QString& text) { return metrics.size(Qt::TextShowMnemonic, text).width(); };
        int widest = textWidth(tabText(0));
        for (const QString& caption : captions_())
            widest = std::max(widest, textWidth(caption));
        int width = tabSizeHint(0).width() - textWidth(tabText(0)) + widest;
        for (int i = 1; i < count(); ++i)
            width += tabSizeHint(i).width();
        size.setWidth(std::max(size.width(), width));
        return size;
    }

    std::function<QStringList()> captions_;
};

class TOptionsTabs : public QTabWidget {
public:
    TOptionsTabs(QWidget* parent, std::function<QStringList()> captions) : QTabWidget(parent) {
        setTabBar(new TOptionsTabBar(std::move(captions)));
    }
};

QSpinBox* SpinEdit(QWidget* parent, int low, int high, int value) {
    auto* edit = new QSpinBox(parent);
    edit->setRange(low, high);
    edit->setValue(value);
    return edit;
}

}  // namespace

void CoupleToCheckBox(QCheckBox* box, QLabel* label, QWidget* editor) {
    auto apply = [box, label, editor] {
        label->setEnabled(box->isChecked() && box->isEnabled());
        editor->setEnabled(box->isChecked() && box->isEnabled());
    };
    QObject::connect(box, &QCheckBox::toggled, box, apply);
    apply();
}

TWizardPages::TWizardPages(TfmExportWizard& wizard, TWizardConnection& connection, TExportObjectList& objectList,
                           const TInsertPage& insertPage)
    : wizard_(wizard), connection_(connection), objects_(objectList) {
    insertPage(BuildSourceDatabasePage(), Text("sSourceDatabasePage", "Source Database"), 20);
    insertPage(BuildExportTypePage(), Text("sExportTypePage", "Export type"), 30);
    auto* objects = new QWidget;
    objects->setObjectName("tsSourceTables");
    auto* objectsLayout = new QVBoxLayout(objects);
    objectsLayout->setContentsMargins(12, 12, 12, 12);
    SelectObjectsFrame_ = new TSelectObjectsFrame(objects);
    objectsLayout->addWidget(SelectObjectsFrame_);
    insertPage(objects, Text("sSourceTablesPage", "Objects to export data"), 40);
    auto* fields = new QWidget;
    fields->setObjectName("tsExportedFields");
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(12, 12, 12, 12);
    ExportedTablesFrame_ = new TExportedFieldsFrame(fields);
    fieldsLayout->addWidget(ExportedTablesFrame_);
    insertPage(fields, Text("sExportedFieldsPage", "Fields to Export"), 50);
    insertPage(BuildOptionsPage(), Text("sOptionsPage", "Data Export Options"), 60);
}

QWidget* TWizardPages::BuildSourceDatabasePage() {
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

QWidget* TWizardPages::BuildExportTypePage() {
    auto* page = new QWidget;
    page->setObjectName("tsExportType");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(new QLabel(Text("sSelectExportType", "1. Select data export type"), page));
    auto* group = new QGroupBox(Text("sDataFormat", " Data Format "), page);
    group->setObjectName("rgDataFormat");
    auto* grid = new QGridLayout(group);
    rgDataFormatGrid_ = grid;
    rgDataFormat_ = new QButtonGroup(&wizard_);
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
        wizard_.StepChanged();
        wizard_.UpdateActions();
    });
    auto* select = new QPushButton(Text("sSelect", "Select"), pathSheet);
    select->setObjectName("buSelectExportDir");
    connect(select, &QPushButton::clicked, this, [this] {
        try {
            std::string folder = GetExportFolder();
            if (UiServices().SelectFolder(&wizard_, GetLocalizedString("sSelectFolder", "Select Folder"), folder))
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
        wizard_.StepChanged();
        wizard_.UpdateActions();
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
    connect(cbBlobTableSeparateDirs_, &QCheckBox::toggled, this, [this] { wizard_.StepChanged(); });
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

QWidget* TWizardPages::BuildOptionsPage() {
    auto* page = new QWidget;
    page->setObjectName("tsOptions");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    pcExportOptions_ = new TOptionsTabs(page, [this] {
        QStringList captions;
        for (QAbstractButton* item : rgDataFormat_->buttons()) {
            const int id = rgDataFormat_->id(item);
            const int type = id < kExportTypeCount ? id + 1 : item->property("exportType").toInt();
            captions << OptionsTabCaption(static_cast<TExportTypeCode>(type));
        }
        return captions;
    });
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

    QGroupBox* source = connection_.BuildSourceOptions(performance);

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
    CoupleToCheckBox(cbUseMultipleThreads_, laMaxThreadCount_, edMaxThreadCount_);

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
    CoupleToCheckBox(cbUseExportTimeout_, laExportTimeout_, edExportTimeout_);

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

void TWizardPages::Setup() {
    pcExportOptions_->setCurrentIndex(otExportType);
    DataFormatChanged();
    SelectObjectsFrame_->SetOnChange([this] {
        wizard_.StepChanged();
        wizard_.UpdateActions();
    });
}

// Items 0 to 13 are the types 1 to 14; a further item carries its type as
// the "exportType" property.
TExportTypeCode TWizardPages::GetExportType() const {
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

void TWizardPages::SelectExportType(TExportTypeCode type) {
    int index = static_cast<int>(type) - 1;
    if (index >= 0 && index < kExportTypeCount) {
        rgDataFormat_->button(index)->setChecked(true);
        return;
    }
    for (QAbstractButton* item : rgDataFormat_->buttons())
        if (rgDataFormat_->id(item) >= kExportTypeCount && item->property("exportType").toInt() == index + 1)
            item->setChecked(true);
}

int TWizardPages::ExportTypeItemCount() const { return static_cast<int>(rgDataFormat_->buttons().size()); }

void TWizardPages::RebuildExportTypes() {
    const int selected = rgDataFormat_->checkedId();
    for (QAbstractButton* item : rgDataFormat_->buttons())
        if (rgDataFormat_->id(item) >= kExportTypeCount) {
            rgDataFormat_->removeButton(item);
            delete item;
        }
    int id = kExportTypeCount;
    for (int type : {15, 16}) {
        const auto code = static_cast<TExportTypeCode>(type);
        if (!IsExportTypeAllowed(code, wizard_.GetConnectionKind()))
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

std::string TWizardPages::GetExportFolder() const {
    switch (pcExportPath_->currentIndex()) {
    case kDefaultDirSheet: return ExpandHomeFolder(Trim(cbExportDir_->currentText().toStdString()));
    case kBlobDirSheet: return ExpandHomeFolder(Trim(cbBlobExportDir_->currentText().toStdString()));
    default: return {};
    }
}

void TWizardPages::SetExportFolder(const std::string& folder) {
    cbExportDir_->setEditText(QString::fromStdString(folder));
    cbBlobExportDir_->setEditText(QString::fromStdString(folder));
}

void TWizardPages::DataFormatChanged() {
    wizard_.MarkPageChanged();
    const TExportTypeCode type = GetExportType();
    pcExportPath_->setCurrentIndex(IsBlobExportType(type)          ? kBlobDirSheet
                                   : IsSingleFileExportType(type) ? kFileNameSheet
                                                                  : kDefaultDirSheet);
    wizard_.UpdateActions();
    const bool threads = type != kAccessType;
    cbUseMultipleThreads_->setEnabled(threads);
    if (!threads)
        cbUseMultipleThreads_->setChecked(false);
    laMaxThreadCount_->setEnabled(threads && cbUseMultipleThreads_->isChecked());
    edMaxThreadCount_->setEnabled(threads && cbUseMultipleThreads_->isChecked());
}

bool TWizardPages::CanNext(int page) const {
    switch (page) {
    case TfmExportWizard::piSourceDatabase:
        return wizard_.GetConnectFrame() && wizard_.GetConnectFrame()->IsComplete() && !connection_.Connecting();
    case TfmExportWizard::piExportType: return IsSingleFileExportType(GetExportType()) || !GetExportFolder().empty();
    case TfmExportWizard::piSourceTables: return SelectObjectsFrame_->HasSelection();
    default: return true;
    }
}

TCheckResult TWizardPages::CheckPage(int page) {
    const TExportTypeCode type = GetExportType();
    switch (page) {
    case TfmExportWizard::piSourceDatabase: break;
    case TfmExportWizard::piExportType: {
        ShowOptionsTabs(type);
        if (!wizard_.NeedsRecheck())
            return crPass;
        KeepObjectChoices();
        if (!ConfirmObjectsLeaving(type) || !CheckExportTypePage())
            return crFail;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            SelectObjectsFrame_->SetExportType(type);
            SelectObjectsFrame_->SetExportFolder(GetExportFolder());
            SelectObjectsFrame_->SetSeparateBlobFolders(!cbBlobTableSeparateDirs_ ||
                                                        cbBlobTableSeparateDirs_->isChecked());
            SelectObjectsFrame_->LoadObjects(connection_.ConnectedDatabase(), objects_);
            ExportTypeOptionsFrame_->SetExportType(type);
            TCoreDatabase* database = connection_.ConnectedDatabase();
            std::string name = database ? database->GetCurrentCatalog() : std::string();
            if (name.empty())
                name = "new_database";
            ExportTypeOptionsFrame_->SetDefaultFileBase(BuildFileName(wizard_.GetOptions()->WorkDirectory, name));
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        wizard_.MarkPageChecked();
        return crPass;
    }
    case TfmExportWizard::piSourceTables:
        if (wizard_.NeedsRecheck()) {
            wizard_.SetPageVisible(TfmExportWizard::piExportedFields, ExportTypeHasFieldSelection(type));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                SelectObjectsFrame_->StoreObjects(objects_);
                PrepareFieldsPage();
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
            wizard_.MarkPageChecked();
        }
        return crPass;
    case TfmExportWizard::piExportedFields: return ExportedTablesFrame_->Validate() ? crPass : crFail;
    case TfmExportWizard::piOptions:
        if (!ExportTypeOptionsFrame_->Validate())
            return crFail;
        if (!ExportFileOptionsFrame_->Validate()) {
            pcExportOptions_->setCurrentWidget(ExportFileOptionsFrame_);
            ExportFileOptionsFrame_->TemplateBox()->setFocus();
            return crFail;
        }
        // The database goes where the options page names it, not into the
        // export folder: its folder is asked about here.
        if (type == kAccessType &&
            !ConfirmFolder(ExcludeTrailingPathDelimiter(
                ExtractFilePath(ExportTypeOptionsFrame_->AccessFileName()->FileName()))))
            return crFail;
        wizard_.FillSummary();
        return crPass;
    default: return crPass;
    }
    RebuildExportTypes();
    if (connection_.NeedsConnecting() || wizard_.NeedsRecheck()) {
        connection_.Start(*wizard_.GetConnectFrame());
        return crPending;
    }
    wizard_.MarkPageChecked();
    return crPass;
}

void TWizardPages::KeepObjectChoices() {
    if (!SelectObjectsFrame_->ChoicesChanged())
        return;
    SelectObjectsFrame_->KeepChoices(objects_);
    // The fields page showed the objects of the old list.
    ExportedTablesFrame_->SetDatabase(nullptr);
    TExportObjectList none;
    ExportedTablesFrame_->LoadObjects(none);
}

bool TWizardPages::ConfirmObjectsLeaving(TExportTypeCode type) {
    if (!ExportTypeAllowsTablesOnly(type))
        return true;
    std::string names;
    for (int i = 0; i < objects_.Count(); ++i)
        if (const TExportedObjectInfo& object = *objects_.GetItem(i); object.ObjType != eotTable)
            names += (names.empty() ? "'" : ", '") + object.TableName + "'";
    return names.empty() ||
           MessageDialog(FormatLocalizedString("sTablesOnlyDropsObjects",
                                               "%s exports tables only: %s will be taken off the objects to "
                                               "export.\r\nDo you wish to continue?",
                                               {ExportTypeName(type), names}),
                         TMsgDlgType::Confirmation, mbYes | mbNo) == mrYes;
}

void TWizardPages::ShowOptionsTabs(TExportTypeCode type) {
    pcExportOptions_->setTabVisible(otDataFormats, ExportTypeHasDataFormats(type));
    pcExportOptions_->setTabVisible(otExportType, true);
    pcExportOptions_->setTabVisible(otPerformance, ExportTypeHasPerformanceOptions(type));
    pcExportOptions_->setTabVisible(otFileOptions, ExportTypeHasDestFileName(type) || IsSingleFileExportType(type) ||
                                                       IsBlobExportType(type));
    ExportFileOptionsFrame_->SetExportType(type);
    pcExportOptions_->setTabText(otExportType, OptionsTabCaption(type));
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

void TWizardPages::PrepareFieldsPage() {
    ExportedTablesFrame_->SetDatabase(connection_.ConnectedDatabase());
    ExportedTablesFrame_->SetBarManager(wizard_.MainMenu());
    ExportedTablesFrame_->SetExportType(GetExportType());
    ExportedTablesFrame_->SetExportFolder(GetExportFolder());
    ExportedTablesFrame_->LoadObjects(objects_);
}

bool TWizardPages::CheckExportTypePage() { return ConfirmFolder(GetExportFolder()); }

bool TWizardPages::ConfirmFolder(const std::string& folder) {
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
        std::string text = FormatLocalizedString("sUnableToCreateDir", "Unable to create directory '%s'", {folder});
        if (error)
            text += "\r\n" + error.message();
        ShowError(text);
        return false;
    }
    return true;
}

void TWizardPages::LoadOptions(TExportOptions& options) {
    QStringList folders;
    for (int i = 0; i < options.ExportDirMRUList.Count(); ++i)
        folders << QString::fromStdString(options.ExportDirMRUList[i]);
    cbExportDir_->SetItems(folders);
    cbBlobExportDir_->SetItems(folders);
    SetExportFolder(options.ExportDirMRUList.Count() > 0 ? options.ExportDirMRUList[0] : options.WorkDirectory);
    ExportTypeOptionsFrame_->LoadDefaults(&options);
}

void TWizardPages::SaveOptions(TExportOptions& options) { AddToMRUList(GetExportFolder(), options.ExportDirMRUList); }
