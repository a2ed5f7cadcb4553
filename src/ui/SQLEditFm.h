#pragma once
// The SQL editor frame that dialogs embed for their SQL pages (the order
// and filter builders, the query dialog): the SQL memo with a plain SQL
// highlighter of the standard dialect, edit actions (Undo, Redo, Cut, Copy,
// Paste, Delete, Select All, Save As..., Open...) kept enabled as the
// editor allows, a popup menu built in the host's bar manager, completion
// of keywords and object names on Shift+Space, and loading and saving of
// .sql files (UTF-8, or the 8-bit code page a file was opened in; see
// SqlFiles.h) through the user-interface services.
//
// The popup shows the frame's images from the bar manager's image list;
// they are added to a manager's list once, however many frames use it.

#include "ui/BaseForms.h"
#include "ui/SQLMemo.h"

#include <QIcon>
#include <QList>

#include <string>

class QAction;
class QCompleter;
class QStringListModel;

// The images of a bar manager (a QMenu that hosts frames' popups), made on
// first use as a child of the manager. Use from the GUI thread.
class TBarImageList : public QObject {
    Q_OBJECT
public:
    static TBarImageList* Of(QMenu* manager);
    QList<QIcon> Images;
    QList<QIcon> DisabledImages;

private:
    explicit TBarImageList(QMenu* manager);
    friend class TSQLEditFrame;
    int sqlEditOffset_ = -1;
};

class TSQLEditFrame : public TBaseFrame {
    Q_OBJECT
public:
    enum TImage { imUndo, imCopy, imCut, imDelete, imOpen, imRedo, imSaveAs, imPaste, imCount };

    explicit TSQLEditFrame(QWidget* parent = nullptr);
    ~TSQLEditFrame() override;

    TSQLMemo* Memo() const { return seSQLEdit_; }
    TSynSQLSyn* SQLHighlighter() const { return SQLHighlighter_; }
    TSQLMemoLines& GetLines() { return seSQLEdit_->Lines(); }
    void SetModified(bool modified);
    void SetBarManager(QMenu* manager) override;
    QMenu* PopupMenu() const { return popup_; }
    QCompleter* AutoComplete() const { return autoComplete_; }

    QAction* aUndo;
    QAction* aRedo;
    QAction* aCut;
    QAction* aCopy;
    QAction* aPaste;
    QAction* aDelete;
    QAction* aSelectAll;
    QAction* aSaveAs;
    QAction* aOpen;

    // The frame's images, normal and disabled, in TImage order.
    static const QList<QIcon>& FrameImages();
    static const QList<QIcon>& FrameDisabledImages();

    // The words Shift+Space offers: the links of a TSQLSyn highlighter and
    // the keywords of the highlighter's dialect.
    QStringList CompletionWords() const;
    // Opens the completion list for the word before the caret.
    void ShowCompletion();
    // The actions' work; false when the user cancelled or it failed (the
    // user has seen why).
    bool OpenFile();
    bool SaveFileAs();
    void UpdateActions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FrameContextPopup(const QPoint& position);
    void InsertCompletion(const QString& word);
    // The start of the word before the caret in its line.
    int CompletionStart() const;

    TSQLMemo* seSQLEdit_;
    TSynSQLSyn* SQLHighlighter_;
    QCompleter* autoComplete_;
    QStringListModel* completionModel_;
    QMenu* popup_ = nullptr;
    // The code page of the file last opened; empty: UTF-8.
    std::string codePage_;
};
