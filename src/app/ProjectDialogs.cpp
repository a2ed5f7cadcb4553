/*
 * Holds three dialogs around project files: picking a recent one, jumping to a wizard page after
 * loading, and saving the current one. Each is run by a function that creates it on the stack,
 * fills it, executes it through UiServices and copies the answers to the caller's variables. The
 * recent-files dialog loads the focused project and lets a descriptor write its summary through
 * AddHeading and AddLine. The save dialog calls the caller's save handler while it is still open,
 * and closes only after the handler and the optional follow-up steps have finished.
 */
#include "app/ProjectDialogs.h"

#include "app/ShortcutDialogs.h"
#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "ui/SysFunx.h"
#include "ui/UiServices.h"
#include "engine/BaseOptions.h"
#include "engine/XMLStorage.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"
#include "platform/sys/StringList.h"
#include "platform/sys/SysUtils.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {


QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// Gives an empty text when no application constants are set, so the captions below still format,
// just without the title.
std::string AppFamilyTitle() {
    const TBaseAppConsts* consts = GetAppConsts();
    return consts ? consts->FamilyTitle() : std::string();
}

// Follows Qt's filter syntax, with ";;" between the entries. A title of "Demo" gives "Demo Project
// Files (*.xml);;All Files (*)".
std::string ProjectFileFilter() {
    return FormatLocalizedString("sProjectFileFilterQt", "%s Project Files (*.xml);;All Files (*)",
                                 {AppFamilyTitle()});
}

std::string SaveProjectFileTitle() {
    return FormatLocalizedString("sSaveProjectFileTitle", "Save %s Project File", {AppFamilyTitle()});
}

// ---------------------------------------------------------------------------
// The summary text

void AddSummaryHeading(QTextEdit& box, const std::string& text) {
    // Works through a cursor of its own on the document, so the text is appended at the end
    // wherever the user's caret or selection is.
    QTextCursor cursor(box.document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    // The colour is read from the box's palette when the text is added; a palette changed later
    // does not recolour it.
    heading.setForeground(box.palette().color(QPalette::WindowText));
    // An empty box gets no leading blank line. Heading A, line x, heading B come out as "A", "
    // x", an empty line, "B".
    if (!box.document()->isEmpty()) {
        cursor.insertBlock();  // ends the last line
        cursor.insertBlock();  // the empty line before the heading
    }
    cursor.insertText(QString::fromStdString(text), heading);
}

void AddSummaryLine(QTextEdit& box, const std::string& text, const QColor* color) {
    QTextCursor cursor(box.document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat line;
    line.setFontWeight(QFont::Normal);
    // Without a colour the line takes the palette's text colour; ShowSummary passes red for an
    // error. The pointer is used only during the call.
    line.setForeground(color ? *color : box.palette().color(QPalette::WindowText));
    if (!box.document()->isEmpty())
        cursor.insertBlock();
    // The four spaces indent the line under its heading.
    cursor.insertText(QString::fromStdString("    " + text), line);
}

// ---------------------------------------------------------------------------
// Recent projects

TfmSelectProject::TfmSelectProject(TBaseAppClassFactory& factory, QWidget* parent)
    : TfmBaseDialog(parent), factory_(factory) {
    // The upper pane lists the files and the lower one describes the focused row. The list is
    // empty until Fill is called.
    setObjectName("fmSelectProject");
    setWindowTitle(Text("sSelectProjectCaption", "Open an existing Project file"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(DialogPanel());
    layout->setContentsMargins(8, 8, 8, 4);
    auto* splitter = new QSplitter(Qt::Vertical, DialogPanel());
    auto* top = new QWidget(splitter);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(new QLabel(Text("sRecentProjectFiles", "Recent Project files"), top));
    tlRecentProjects_ = new QTreeWidget(top);
    tlRecentProjects_->setObjectName("tlRecentProjects");
    tlRecentProjects_->setColumnCount(1);
    tlRecentProjects_->setHeaderLabels({Text("sRecentProjectsColumn", "Recent Projects")});
    tlRecentProjects_->setHeaderHidden(true);
    tlRecentProjects_->setColumnWidth(0, 800);
    tlRecentProjects_->setRootIsDecorated(false);
    tlRecentProjects_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlRecentProjects_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Sends the list's key presses through eventFilter first, which turns Enter into OK.
    tlRecentProjects_->installEventFilter(this);
    topLayout->addWidget(tlRecentProjects_);
    auto* bottom = new QWidget(splitter);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(new QLabel(Text("sProjectSummaryLabel", "Project Summary"), bottom));
    reProjectDescription_ = new QTextEdit(bottom);
    reProjectDescription_->setObjectName("reProjectDescription");
    reProjectDescription_->setReadOnly(true);
    reProjectDescription_->setLineWrapMode(QTextEdit::NoWrap);
    reProjectDescription_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reProjectDescription_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Gives the summary tooltip colours. WindowText matters here because AddSummaryHeading and
    // AddSummaryLine take their colour from that role.
    QPalette info = reProjectDescription_->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
    reProjectDescription_->setPalette(info);
    bottomLayout->addWidget(reProjectDescription_);
    splitter->addWidget(top);
    splitter->addWidget(bottom);
    splitter->setSizes({180, 260});
    layout->addWidget(splitter, 1);
    cbDontShowAgain_ = new QCheckBox(Text("sDontShowThisDialogAgain", "Don't show this dialog again"),
                                     DialogPanel());
    cbDontShowAgain_->setObjectName("cbDontShowAgain");
    layout->addWidget(cbDontShowAgain_);
    OkButton()->setFixedWidth(100);
    CancelButton()->setFixedWidth(100);
    // Follows the current row, whether it changes by mouse, keyboard or code, so the summary and
    // the OK button stay in step with it.
    connect(tlRecentProjects_, &QTreeWidget::currentItemChanged, this, [this] {
        ShowSummary();
        UpdateActions();
    });
    connect(tlRecentProjects_, &QTreeWidget::itemDoubleClicked, this, [this] {
        // 1 is the value of QDialog::Accepted, so a double click counts as OK.
        if (tlRecentProjects_->currentItem())
            done(1);
    });
    resize(652, 465 + 46);
}

// Puts the browse entry in row 0 and the recent files after it in the order given. ShowSummary
// relies on that position, and ShowSelectProjectDialog on the text kept in browseText_.
void TfmSelectProject::Fill(const TStringList& recentProjects) {
    tlRecentProjects_->setUpdatesEnabled(false);
    tlRecentProjects_->clear();
    browseText_ = GetLocalizedString("sMoreFiles", "More Files...");
    new QTreeWidgetItem(tlRecentProjects_, {QString::fromStdString(browseText_)});
    for (int i = 0; i < recentProjects.Count(); ++i)
        new QTreeWidgetItem(tlRecentProjects_, {QString::fromStdString(recentProjects[i])});
    tlRecentProjects_->setUpdatesEnabled(true);
    {
        // The first row is focused without running the summary twice.
        QSignalBlocker quiet(tlRecentProjects_);
        tlRecentProjects_->setCurrentItem(tlRecentProjects_->topLevelItem(0));
    }
    tlRecentProjects_->setFocus();
    // Called by hand because the blocked signal did not run the handler for the first row.
    ShowSummary();
    UpdateActions();
}

// The row's text is the file path itself, or the browse caption for row 0; it is empty when no row
// is current.
std::string TfmSelectProject::FocusedText() const {
    QTreeWidgetItem* item = tlRecentProjects_->currentItem();
    return item ? item->text(0).toStdString() : std::string();
}

void TfmSelectProject::UpdateActions() { SetOkEnabled(tlRecentProjects_->currentItem() != nullptr); }

// Answers OK for Return and for Enter on the keypad, but only with a current row. Returning true
// ends the event there, so neither the list nor the dialog handles the same key again.
bool TfmSelectProject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tlRecentProjects_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tlRecentProjects_->currentItem()) {
            done(1);
            return true;
        }
    }
    return TfmBaseDialog::eventFilter(watched, event);
}

void TfmSelectProject::AddHeading(const std::string& text) { AddSummaryHeading(*reProjectDescription_, text); }

void TfmSelectProject::AddLine(const std::string& text) { AddSummaryLine(*reProjectDescription_, text); }

// Rewrites the summary for the current row. A project is read from disk each time its row becomes
// current, so the text reflects the file as it is then. With no current row the box stays empty.
void TfmSelectProject::ShowSummary() {
    reProjectDescription_->setUpdatesEnabled(false);
    reProjectDescription_->clear();
    QTreeWidgetItem* item = tlRecentProjects_->currentItem();
    // Row 0 is the browse entry, not a path, so it must be caught before the load.
    if (item && tlRecentProjects_->indexOfTopLevelItem(item) == 0) {
        AddLine(GetLocalizedString("sBrowseFileDesc", "Browse for existing Project files"));
    } else if (item) {
        try {
            std::unique_ptr<TXMLStorage> project = factory_.CreateProject();
            project->LoadFromFile(item->text(0).toStdString());
            // The descriptor gets this dialog as its output and writes the summary through it.
            // Both the project and the descriptor last only for this block, so nothing may keep a
            // pointer to them.
            factory_.CreateDescriptor()->Describe(project.get(), *this);
        } catch (...) {
            // The lines written before the failure stay.
            const QColor red(Qt::red);
            AddSummaryLine(*reProjectDescription_, CurrentExceptionMessage(), &red);
        }
    }
    reProjectDescription_->setUpdatesEnabled(true);
}

// Returns true with either fileName set or browseOther set, never both; with browseOther the
// caller still has to ask for a file. Both are reset first, so after Cancel they are empty and
// false. dontShowAgain goes in and out.
bool ShowSelectProjectDialog(TBaseAppClassFactory& factory, const TStringList& recentProjects,
                             std::string& fileName, bool& browseOther, bool& dontShowAgain, QWidget* parent) {
    fileName.clear();
    browseOther = false;
    TfmSelectProject dialog(factory, parent);
    dialog.DontShowAgainBox()->setChecked(dontShowAgain);
    // OK only while a row is focused; Enter in the list answers OK.
    dialog.Fill(recentProjects);
    // An accepted dialog without a focused text counts as cancelled, so the caller does not get an
    // empty file name along with true.
    const bool ok = UiServices().ExecDialog(dialog) == QDialog::Accepted && !dialog.FocusedText().empty();
    // Read before the check for Cancel, so the user's choice is handed back either way.
    dontShowAgain = dialog.DontShowAgainBox()->isChecked();
    if (!ok)
        return false;
    const std::string chosen = dialog.FocusedText();
    // The browse row is recognised by its caption, compared with the very text that Fill put
    // there.
    if (chosen == dialog.BrowseText())
        browseOther = true;
    else
        fileName = chosen;
    return true;
}

// ---------------------------------------------------------------------------
// Go to a wizard page

TfmGotoWizardPage::TfmGotoWizardPage(QWidget* parent) : TfmBaseDialog(parent) {
    setObjectName("fmGotoWizardPage");
    setWindowTitle(Text("sGotoWizardPageCaption", "Go to Wizard Page"));
    auto* layout = new QVBoxLayout(DialogPanel());
    layout->setContentsMargins(16, 12, 16, 4);
    laProjectLoaded_ = new QLabel(DialogPanel());
    laProjectLoaded_->setObjectName("laProjectLoaded");
    laProjectLoaded_->setWordWrap(true);
    // Reserves two lines of text, since the label is still empty at this point and gets its
    // message in Fill.
    laProjectLoaded_->setMinimumHeight(2 * laProjectLoaded_->fontMetrics().lineSpacing());
    layout->addWidget(laProjectLoaded_);
    layout->addWidget(new QLabel(Text("sSpecifyWizardPage", "Specify Wizard Page you wish to go to:"),
                                 DialogPanel()));
    paPages_ = new QWidget(DialogPanel());
    paPages_->setObjectName("paPages");
    layout->addWidget(paPages_, 1);
    cbDontShowAgain_ = new QCheckBox(Text("sDoNotShowThisDialogAgain", "Do not show this dialog again"),
                                     DialogPanel());
    cbDontShowAgain_->setObjectName("cbDontShowAgain");
    cbDontShowAgain_->setVisible(false);
    layout->addWidget(cbDontShowAgain_);
    resize(444, 320);
}

// Creates one radio button per page and sizes the dialog to fit. It adds to the buttons already
// there, so it is to be called once per dialog.
void TfmGotoWizardPage::Fill(const std::string& projectName, const std::vector<std::string>& pages) {
    laProjectLoaded_->setText(QString::fromStdString(FormatLocalizedString(
        "sProjectLoadedSuccessfullyGoTo",
        "Project file %s has been successfully loaded.\r\nNow you are able to go to any Wizard page to view and "
        "modify the Project options and start the export process.",
        {projectName})));
    // -1 means no page chosen; it keeps OK disabled until a button is clicked.
    chosen_ = -1;
    const int count = static_cast<int>(pages.size());
    // The panel spans the dialog less its margins; the buttons are placed
    // by hand, one every 30 pixels.
    paPages_->setMinimumHeight(8 + 30 * count);
    // The width comes to 380 pixels. For three pages the buttons sit at y = 8, 38 and 68, the
    // panel is at least 98 high, and the dialog becomes 444 by 298.
    const int width = 444 - 32 - 32;
    for (int i = 0; i < count; ++i) {
        auto* radio = new QRadioButton(QString::fromStdString(pages[i]), paPages_);
        radio->setGeometry(16, 8 + 30 * i, width, 22);
        radio->setProperty("tag", i);
        // The index is captured by value, so each button reports its own page: the position in the
        // pages list, counted from 0.
        connect(radio, &QRadioButton::clicked, this, [this, i] {
            chosen_ = i;
            UpdateActions();
        });
        buttons_.push_back(radio);
    }
    resize(width + 64, 8 + 30 * count + 200);
    UpdateActions();
}

void TfmGotoWizardPage::UpdateActions() { SetOkEnabled(chosen_ != -1); }

// pageIndex is a valid position in pages only when the result is true; otherwise it is set to -1,
// even if a button had been clicked before Cancel.
bool ShowGotoWizardPageDialog(const std::string& projectName, const std::vector<std::string>& pages,
                              int& pageIndex, bool& dontShowAgain, QWidget* parent) {
    TfmGotoWizardPage dialog(parent);
    dialog.Fill(projectName, pages);
    const bool ok = UiServices().ExecDialog(dialog) == QDialog::Accepted && dialog.ChosenIndex() != -1;
    pageIndex = ok ? dialog.ChosenIndex() : -1;
    dontShowAgain = dialog.DontShowAgainBox()->isChecked();
    return ok;
}

// ---------------------------------------------------------------------------
// Save the current project

TfmSaveProjectDialog::TfmSaveProjectDialog(TSaveProjectEvent onSave, QWidget* parent)
    : TfmBaseDialog(parent), onSave_(std::move(onSave)) {
    // Builds the form with an empty file name; Execute sets the options and the name afterwards.
    setObjectName("fmSaveProjectDialog");
    setWindowTitle(Text("sSaveCurrentProject", "Save Current Project"));
    SetHelpContext(this, 110);
    auto* layout = new QVBoxLayout(DialogPanel());
    layout->setContentsMargins(12, 12, 12, 4);
    auto* hint = new QLabel(Text("sSaveProjectHint", "You can save the current session to the project file for "
                                                     "future using with Wizard, Task Scheduler or Console "
                                                     "Application."),
                            DialogPanel());
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* fileRow = new QGridLayout;
    fileRow->addWidget(new QLabel(Text("sProjectFileLabel", "Project file"), DialogPanel()), 0, 0, 1, 2);
    edProjectFile_ = new QLineEdit(DialogPanel());
    edProjectFile_->setObjectName("edProjectFile");
    auto* browse = new QToolButton(DialogPanel());
    browse->setObjectName("bBrowseProjectFile");
    browse->setText("...");
    fileRow->addWidget(edProjectFile_, 1, 0);
    fileRow->addWidget(browse, 1, 1);
    layout->addLayout(fileRow);
    layout->addWidget(Separator(DialogPanel()));
    cbCreateShortcut_ = new QCheckBox(Text("sCreateShortcutCheck", "Create a shortcut on the Desktop to start "
                                                                   "this project using the Console Application"),
                                      DialogPanel());
    cbCreateShortcut_->setObjectName("cbCreateShortcut");
    cbScheduleTask_ = new QCheckBox(QString::fromStdString(FormatLocalizedString(
                                        "sScheduleTaskFmt", "Schedule a task for %s to perform this project",
                                        {AppFamilyTitle()})),
                                    DialogPanel());
    cbScheduleTask_->setObjectName("cbScheduleTask");
    // The program's icon beside the shortcut, the calendar beside the task.
    auto pictureRow = [this, layout](const char* name, const QPixmap& pixmap, QCheckBox* box) {
        auto* row = new QHBoxLayout;
        auto* picture = new QLabel(DialogPanel());
        picture->setObjectName(name);
        picture->setFixedSize(32, 32);
        picture->setPixmap(pixmap);
        row->addWidget(picture);
        row->addWidget(box, 1);
        layout->addLayout(row);
    };
    pictureRow("imShortcut", TdmBase::Get().AppIcon().pixmap(32, 32), cbCreateShortcut_);
    pictureRow("imScheduler", TdmBase::Get().SchedulerPicture(), cbScheduleTask_);
    // The shield on the Save button follows the schedule box, appearing when it is checked and
    // going away when it is cleared.
    connect(cbScheduleTask_, &QCheckBox::toggled, this, [this](bool on) { SetButtonShield(OkButton(), on); });
    layout->addStretch(1);
    layout->addWidget(Separator(DialogPanel()));
    cbDontShowAgain_ = new QCheckBox(Text("sDoNotShowThisDialogAgain", "Do not show this dialog again"),
                                     DialogPanel());
    cbDontShowAgain_->setObjectName("cbDontShowAgain");
    layout->addWidget(cbDontShowAgain_);
    OkButton()->setText(Text("sSaveButton", "&Save"));
    auto* help = new QPushButton(Text("sHelpButton", "&Help"), OkButton()->parentWidget());
    help->setObjectName("bHelp");
    help->setFixedSize(75, 25);
    OkButton()->parentWidget()->layout()->addWidget(help);
    connect(help, &QPushButton::clicked, ShowHelpAction(), &QAction::trigger);
    // Save writes first and closes only when the file was written.
    disconnect(OkButton(), &QPushButton::clicked, nullptr, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { SaveClicked(); });
    // Also fires when Browse or Execute sets the text, so the Save button needs no extra refresh
    // there.
    connect(edProjectFile_, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(browse, &QToolButton::clicked, this, [this] { Browse(); });
    resize(518, 280);
    UpdateActions();
}

// The one way the dialog reads its file name: the enabled state, the save and the result handed to
// the caller all go through it and so agree. Blanks are trimmed before the home folder is
// expanded.
std::string TfmSaveProjectDialog::TrimmedFileName() const {
    return ExpandHomeFolder(Trim(edProjectFile_->text().toStdString()));
}

void TfmSaveProjectDialog::UpdateActions() { SetOkEnabled(!TrimmedFileName().empty()); }

// Starts from the name typed so far. Errors are shown here because Qt does not support exceptions
// that leave a slot.
void TfmSaveProjectDialog::Browse() {
    try {
        std::string file = TrimmedFileName();
        if (UiServices().SaveFileName(this, SaveProjectFileTitle(), ProjectFileFilter(), file)) {
            // Only a chosen name without an extension gets one: "orders" becomes "orders.xml",
            // while "orders.txt" stays as it is. A name typed into the edit does not pass through
            // here.
            if (ExtractFileExt(file).empty())
                file += ".xml";
            edProjectFile_->setText(QString::fromStdString(file));
        }
    } catch (...) {
        ShowCurrentException();
    }
}

// Saves first, then makes the shortcut, then schedules the task, since both later steps refer to
// the saved file. A failure at any point returns with the dialog still open, and another click on
// Save starts again from the first step.
void TfmSaveProjectDialog::SaveClicked() {
    if (TrimmedFileName().empty())
        return;
    const std::string notSaved =
        GetLocalizedString("sProjectNotSaved", "The project has not been saved.");
    // Read once, so the save, the shortcut and the task all get the same name.
    const std::string file = TrimmedFileName();
    bool saved = false;
    try {
        // An unset handler counts as not saved and leads to the warning below. A handler that
        // returns false gets the warning as well, while one that raises gets its own message with
        // the same note added.
        saved = onSave_ && onSave_(file);
    } catch (...) {
        ShowError(CurrentExceptionMessage() + "\r\n\r\n" + notSaved);
        return;
    }
    if (!saved) {
        ShowWarning(notSaved);
        return;
    }
    // The saved file stays when a later step fails; the dialog then stays
    // open with the error shown.
    try {
        if (cbCreateShortcut_->isChecked()) {
            // options_ is null until Execute sets it; the log file name is then built from an
            // empty folder.
            const std::string logDirectory = options_ ? options_->LogDirectory : std::string();
            TfmCreateDesktopShortcut::Execute({}, file, BuildFileName(logDirectory, "log.txt"), ApplicationFolder,
                                              this);
        }
        // A folder set in ApplicationFolder takes precedence; the program's own folder is looked
        // up only when that is empty.
        if (cbScheduleTask_->isChecked())
            StartScheduler(ApplicationFolder.empty() ? GetApplicationFolder() : ApplicationFolder, file);
    } catch (...) {
        ShowCurrentException();
        return;
    }
    // Reached only when the save and the checked extra steps went through; it ends ExecDialog with
    // Accepted.
    done(1);
}

// True means the project was written, not just that a name was picked, because the handler has
// already run inside the dialog. On Cancel neither fileName nor the options change, so a tick in
// the "do not show" box is dropped.
bool TfmSaveProjectDialog::Execute(std::string& fileName, TBaseOptions& options, TSaveProjectEvent onSave,
                                   QWidget* parent) {
    TfmSaveProjectDialog dialog(std::move(onSave), parent);
    // Set before the dialog runs, because SaveClicked takes the log folder from it.
    dialog.options_ = &options;
    dialog.FileNameEdit()->setText(QString::fromStdString(fileName));
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    // The caller gets the trimmed and expanded name, which may differ from what was typed.
    fileName = dialog.TrimmedFileName();
    // The check box asks the opposite question, so its state is negated.
    options.AskSaveProject = !dialog.DontShowAgainBox()->isChecked();
    return true;
}
