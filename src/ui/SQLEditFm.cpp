/*
 * Builds an SQL editor with its actions, context menu, word completion and file commands. Keyboard
 * shortcuts and menu items both end in the same actions, whose enabled state UpdateActions derives
 * from the editor, the focus and the clipboard each time one of them signals a change. The context
 * menu exists once SetBarManager has been given a menu; its icons come from a list that frames
 * with the same manager share. Completion is started by a key caught in eventFilter and finished
 * by InsertCompletion. Opening a file records its code page, and saving uses it again.
 */
#include "ui/SQLEditFm.h"

#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/SqlFiles.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace {

// Guards the one-time merge of the frame's images into a manager's list.
std::mutex& ImageMergeLock() {
    static std::mutex lock;
    return lock;
}

const char* const kFileFilter = "SQL Files (*.sql);;Text Files (*.txt);;All Files (*)";
// The characters that end the word completion replaces.
const QString kEndOfTokenChars = QStringLiteral("()[]. \t");

}  // namespace

// The manager owns the list as its child, so the two go together. The object name is the one Of
// searches for.
TBarImageList::TBarImageList(QMenu* manager) : QObject(manager) { setObjectName("ilBarImages"); }

TBarImageList* TBarImageList::Of(QMenu* manager) {
    if (!manager)
        return nullptr;
    // Looks at direct children only, so that the list of a menu nested inside the manager is not
    // taken for its own.
    if (auto* list = manager->findChild<TBarImageList*>("ilBarImages", Qt::FindDirectChildrenOnly))
        return list;
    return new TBarImageList(manager);
}

const QList<QIcon>& TSQLEditFrame::FrameImages() {
    static const QList<QIcon> images = [] {
        // The pictures must stand in the order of the im constants, because the icons are fetched
        // by those constants as indexes.
        const TMenuImage pictures[imCount] = {miUndo, miCopy, miCut, miDelete, miOpen, miRedo, miSave, miPaste};
        QList<QIcon> list;
        for (TMenuImage picture : pictures)
            list << TdmBase::Get().MenuImage(picture);
        return list;
    }();
    return images;
}

const QList<QIcon>& TSQLEditFrame::FrameDisabledImages() {
    // Built from FrameImages() in the same order, so an index means the same picture in both
    // lists.
    static const QList<QIcon> images = [] {
        QList<QIcon> list;
        for (const QIcon& icon : FrameImages())
            list << QIcon(icon.pixmap(16, 16, QIcon::Disabled));
        return list;
    }();
    return images;
}

TSQLEditFrame::TSQLEditFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("SQLEditFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    seSQLEdit_ = new TSQLMemo(this);
    seSQLEdit_->setObjectName("seSQLEdit");
    seSQLEdit_->setFrameShape(QFrame::NoFrame);
    seSQLEdit_->SetErrorLine(-1);
    seSQLEdit_->SetSQLDialect(sqlStandard);
    seSQLEdit_->SetDebugLineColor(Qt::white, Qt::red);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    seSQLEdit_->setFont(font);
    QFont gutterFont(QStringLiteral("Terminal"));
    gutterFont.setStyleHint(QFont::Monospace);
    gutterFont.setPixelSize(11);
    seSQLEdit_->Gutter()->setFont(gutterFont);
    // Eight spaces wide, measured in the font just set; a change of font needs a new measurement.
    seSQLEdit_->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 8);
    layout->addWidget(seSQLEdit_);

    SQLHighlighter_ = new TSynSQLSyn(this);
    SQLHighlighter_->setObjectName("SQLHighlighter");
    seSQLEdit_->SetHighlighter(SQLHighlighter_);

    completionModel_ = new QStringListModel(this);
    autoComplete_ = new QCompleter(completionModel_, this);
    autoComplete_->setObjectName("AutoComplete");
    autoComplete_->setCaseSensitivity(Qt::CaseInsensitive);
    // QPlainTextEdit has no completer support of its own, so the frame ties the completer to the
    // editor and handles the key, the prefix and the insertion itself.
    autoComplete_->setWidget(seSQLEdit_);
    connect(autoComplete_, qOverload<const QString&>(&QCompleter::activated), this, &TSQLEditFrame::InsertCompletion);
    seSQLEdit_->installEventFilter(this);

    // Creates one action and adds it to the frame, which is what makes its shortcut work without a
    // menu. An image of -1 leaves it without an icon.
    auto makeAction = [this](QAction*& action, const char* name, const char* id, const char* caption, int image,
                             const QKeySequence& shortcut) {
        action = new QAction(Text(id, caption), this);
        action->setObjectName(name);
        if (image >= 0)
            action->setIcon(FrameImages()[image]);
        action->setShortcut(shortcut);
        // The shortcut acts while the focus is inside this frame, so several frames in one window
        // do not compete for the same keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    };
    makeAction(aUndo, "aUndo", "sUndo", "Undo", imUndo, QKeySequence(Qt::CTRL | Qt::Key_Z));
    makeAction(aRedo, "aRedo", "sRedo", "Redo", imRedo, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z));
    makeAction(aCut, "aCut", "sCut", "Cut", imCut, QKeySequence(Qt::CTRL | Qt::Key_X));
    makeAction(aCopy, "aCopy", "sCopy", "Copy", imCopy, QKeySequence(Qt::CTRL | Qt::Key_C));
    makeAction(aPaste, "aPaste", "sPaste", "Paste", imPaste, QKeySequence(Qt::CTRL | Qt::Key_V));
    makeAction(aDelete, "aDelete", "sDelete", "Delete", imDelete, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    makeAction(aSelectAll, "aSelectAll", "sSelectAll", "Select All", -1, QKeySequence(Qt::CTRL | Qt::Key_A));
    makeAction(aSaveAs, "aSaveAs", "sSaveAs", "Save As...", imSaveAs, QKeySequence());
    makeAction(aOpen, "aOpen", "sOpen", "Open...", imOpen, QKeySequence());
    connect(aUndo, &QAction::triggered, seSQLEdit_, &QPlainTextEdit::undo);
    connect(aRedo, &QAction::triggered, seSQLEdit_, &QPlainTextEdit::redo);
    connect(aCut, &QAction::triggered, seSQLEdit_, &QPlainTextEdit::cut);
    connect(aCopy, &QAction::triggered, seSQLEdit_, &QPlainTextEdit::copy);
    connect(aPaste, &QAction::triggered, seSQLEdit_, &QPlainTextEdit::paste);
    // A cursor edits the document even when the editor is read-only; the action's enabled state is
    // what prevents that, see UpdateActions.
    connect(aDelete, &QAction::triggered, this, [this] { seSQLEdit_->textCursor().removeSelectedText(); });
    connect(aSelectAll, &QAction::triggered, seSQLEdit_, &QPlainTextEdit::selectAll);
    connect(aSaveAs, &QAction::triggered, this, [this] { SaveFileAs(); });
    connect(aOpen, &QAction::triggered, this, [this] { OpenFile(); });

    // Replaces Qt's standard editor menu with the frame's own.
    seSQLEdit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(seSQLEdit_, &QWidget::customContextMenuRequested, this, &TSQLEditFrame::FrameContextPopup);
    for (auto signal : {&QPlainTextEdit::selectionChanged, &QPlainTextEdit::textChanged})
        connect(seSQLEdit_, signal, this, &TSQLEditFrame::UpdateActions);
    connect(seSQLEdit_, &QPlainTextEdit::undoAvailable, this, &TSQLEditFrame::UpdateActions);
    connect(seSQLEdit_, &QPlainTextEdit::redoAvailable, this, &TSQLEditFrame::UpdateActions);
    // Copy, Cut and Delete depend on the editor having the focus, and Paste on the clipboard, so
    // changes outside the editor have to be followed too.
    connect(qApp, &QApplication::focusChanged, this, &TSQLEditFrame::UpdateActions);
    if (QClipboard* clipboard = QApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TSQLEditFrame::UpdateActions);
    UpdateActions();
}

// The focus moves and the editor changes while the widgets go: the action
// states must not be updated on a frame that is half gone.
TSQLEditFrame::~TSQLEditFrame() {
    disconnect(qApp, nullptr, this, nullptr);
    if (QClipboard* clipboard = QApplication::clipboard())
        disconnect(clipboard, nullptr, this, nullptr);
    // The editor is a child that the base class deletes after this destructor has finished, so its
    // signals must be cut off here.
    disconnect(seSQLEdit_, nullptr, this, nullptr);
}

void TSQLEditFrame::SetModified(bool modified) { seSQLEdit_->document()->setModified(modified); }

void TSQLEditFrame::UpdateActions() {
    const bool enabled = isEnabled();
    const QTextDocument* doc = seSQLEdit_->document();
    aUndo->setEnabled(enabled && doc->isUndoAvailable());
    aRedo->setEnabled(enabled && doc->isRedoAvailable());
    aPaste->setEnabled(enabled && seSQLEdit_->canPaste());
    aSelectAll->setEnabled(enabled && !doc->isEmpty());
    // A selection alone is not enough: without the focus in the editor, Copy is off, and with it
    // Cut and Delete.
    const bool copy = enabled && seSQLEdit_->textCursor().hasSelection() && seSQLEdit_->hasFocus();
    aCopy->setEnabled(copy);
    aCut->setEnabled(copy && !seSQLEdit_->isReadOnly());
    aDelete->setEnabled(aCut->isEnabled());
}

void TSQLEditFrame::changeEvent(QEvent* event) {
    TBaseFrame::changeEvent(event);
    // Qt also sends this event when a parent is enabled or disabled, so the actions follow that as
    // well.
    if (event->type() == QEvent::EnabledChange)
        UpdateActions();
}

void TSQLEditFrame::SetBarManager(QMenu* manager) {
    TBaseFrame::SetBarManager(manager);
    // The menu is built once, for the first manager given; later calls still reach the base class
    // but leave the menu alone.
    if (!manager || popup_)
        return;
    popup_ = new QMenu(this);
    popup_->setObjectName("pmSQLEdit");
    TBarImageList* list = TBarImageList::Of(manager);
    int offset;
    {
        std::lock_guard<std::mutex> lock(ImageMergeLock());
        // The first frame to come appends the icons and notes where they start; later frames reuse
        // that position. If the list held 5 icons, the frame's begin at 5 and picture n is found
        // at 5 + n. Check and append happen under one lock so that the icons are not added twice.
        if (list->sqlEditOffset_ < 0) {
            list->sqlEditOffset_ = static_cast<int>(list->Images.size());
            list->Images << FrameImages();
            list->DisabledImages << FrameDisabledImages();
        }
        offset = list->sqlEditOffset_;
    }
    // The menu in display order; a true group puts a separator before the item.
    const struct {
        QAction* action;
        int image;
        bool group;
    } buttons[] = {{aCut, imCut, false},      {aCopy, imCopy, false},          {aPaste, imPaste, false},
                   {aUndo, imUndo, true},     {aRedo, imRedo, false},          {aSelectAll, -1, true},
                   {aSaveAs, imSaveAs, true}, {aOpen, imOpen, false}};
    for (const auto& button : buttons) {
        if (button.group)
            popup_->addSeparator();
        // The menu item is a separate action, so that it can show the shared list's icon. It
        // copies the enabled state now, follows it through the signal, and passes a click on to
        // the frame's action.
        QAction* item = popup_->addAction(button.action->text());
        item->setObjectName(button.action->objectName());
        if (button.image >= 0)
            item->setIcon(list->Images.at(offset + button.image));
        item->setEnabled(button.action->isEnabled());
        connect(button.action, &QAction::enabledChanged, item, &QAction::setEnabled);
        connect(item, &QAction::triggered, button.action, &QAction::trigger);
    }
}

// Without a manager there is no menu and the request is ignored. The position is relative to the
// editor, hence the mapping to the screen.
void TSQLEditFrame::FrameContextPopup(const QPoint& position) {
    if (!popup_)
        return;
    UpdateActions();
    popup_->popup(seSQLEdit_->mapToGlobal(position));
}

QStringList TSQLEditFrame::CompletionWords() const {
    QStringList words;
    // Links are offered when the highlighter is a TSQLSyn; the cast gives null for another kind or
    // for none, and the keywords are then added alone.
    if (const auto* syn = dynamic_cast<const TSQLSyn*>(seSQLEdit_->Highlighter()))
        words << syn->Links();
    if (const TSynSQLSyn* syn = seSQLEdit_->Highlighter())
        for (const std::string& word : syn->Keywords())
            words << QString::fromStdString(word);
    // Compares with case, so "Name" and "NAME" both stay in the list. The sort ignores case, as
    // the completer's sorting mode set in ShowCompletion expects.
    words.removeDuplicates();
    std::sort(words.begin(), words.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return words;
}

// Walks left from the caret to the nearest end character or the start of the line. In "select
// a.na" with the caret at 11 it stops at 9, just after the dot, so the word is "na".
int TSQLEditFrame::CompletionStart() const {
    const QTextCursor caret = seSQLEdit_->textCursor();
    const QString line = caret.block().text();
    int start = caret.positionInBlock();
    while (start > 0 && !kEndOfTokenChars.contains(line[start - 1]))
        --start;
    return start;
}

// Collects the words anew on each request, so a changed highlighter is taken into account. With no
// word before the caret the prefix is empty and the whole list is offered.
void TSQLEditFrame::ShowCompletion() {
    const QTextCursor caret = seSQLEdit_->textCursor();
    const QString prefix = caret.block().text().mid(CompletionStart(), caret.positionInBlock() - CompletionStart());
    completionModel_->setStringList(CompletionWords());
    // Tells the completer that it may search by halves, which finds words reliably only if the
    // list is sorted without regard to case.
    autoComplete_->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    autoComplete_->setCompletionPrefix(prefix);
    QRect rect = seSQLEdit_->cursorRect();
    rect.setWidth(autoComplete_->popup()->sizeHintForColumn(0) +
                  autoComplete_->popup()->verticalScrollBar()->sizeHint().width());
    autoComplete_->complete(rect);
}

void TSQLEditFrame::InsertCompletion(const QString& word) {
    QTextCursor caret = seSQLEdit_->textCursor();
    const int end = caret.positionInBlock();
    // Selects the typed part so that insertText replaces it: "select a.na" with "name" chosen
    // becomes "select a.name". Text to the right of the caret stays. The cursor is a copy, so the
    // editor's caret moves when it is set back below.
    caret.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, end - CompletionStart());
    caret.insertText(word);
    seSQLEdit_->setTextCursor(caret);
}

bool TSQLEditFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == seSQLEdit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Space with no other modifier; the keypad flag is ignored. Returning true keeps the
        // space from being typed.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            ShowCompletion();
            return true;
        }
    }
    return TBaseFrame::eventFilter(watched, event);
}

bool TSQLEditFrame::OpenFile() {
    std::string fileName;
    if (!UiServices().OpenFileName(this, GetLocalizedString("sOpenFile", "Open File"), kFileFilter, fileName))
        return false;
    // Reads into a local first, so a cancelled dialog or a failed read leaves the editor's text
    // and code page as they were.
    TSqlFileText file;
    if (!ReadSqlFile(this, fileName, file))
        return false;
    GetLines().SetText(file.Text);
    codePage_ = file.CodePage;
    return true;
}

// False when the dialog is cancelled, otherwise whatever WriteSqlFile returns. "query" is saved as
// "query.sql", while "query.txt" keeps its name.
bool TSQLEditFrame::SaveFileAs() {
    std::string fileName;
    if (!UiServices().SaveFileName(this, GetLocalizedString("sSaveFileAs", "Save File As"), kFileFilter, fileName))
        return false;
    QString path = QString::fromStdString(fileName);
    // The default extension, as a file dialog adds it.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sql");
    return WriteSqlFile(path, GetLines().Text(), codePage_);
}
