#pragma once
// The SQL text editor: a plain-text editor with line numbers, a dialect,
// an error line and a debug line painted across the whole width, and
// object links.
//
// Lines are numbered from 1. The error line (-1: none; only values above 0
// are shown) is cleared by any edit of the text except the line edits of
// Lines(); the error and debug lines both move with lines inserted or
// deleted before them and go when their own line is deleted.
//
// With a TSQLSyn highlighter, holding Ctrl turns the object name under the
// mouse into a link (hand cursor); a click on it, or Ctrl+Enter on the
// name at the caret, raises OnLink with the normalized name. Any other
// highlighter never gives links.

#include "ui/SQLSyn.h"

#include <QPlainTextEdit>
#include <QPoint>

class TSQLMemo;

// The memo's text as lines, for the dialogs that host it (0-based index).
class TSQLMemoLines {
public:
    explicit TSQLMemoLines(TSQLMemo& memo) : memo_(memo) {}
    QString Text() const;
    // Replaces the whole text.
    void SetText(const QString& text);
    int Count() const;
    QString Get(int index) const;
    void Insert(int index, const QString& line);
    void Add(const QString& line) { Insert(Count(), line); }
    void Delete(int index, int count = 1);
    void Clear();

private:
    TSQLMemo& memo_;
};

class TSQLMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TSQLMemo(QWidget* parent = nullptr);
    ~TSQLMemo() override;

    TSQLMemoLines& Lines() { return lines_; }

    // The highlighter works on the memo's document (not owned; nullptr for
    // none).
    void SetHighlighter(TSynSQLSyn* highlighter);
    TSynSQLSyn* Highlighter() const { return highlighter_; }

    int ErrorLine() const { return errorLine_; }
    void SetErrorLine(int line);
    int DebugLine() const { return debugLine_; }
    void SetDebugLine(int line);
    QColor DebugLineForeground() const { return debugFg_; }
    QColor DebugLineBackground() const { return debugBg_; }
    void SetDebugLineColor(const QColor& foreground, const QColor& background);
    // White on dark red.
    static QColor ErrorLineForeground();
    static QColor ErrorLineBackground();

    const QStringList& Exclude() const { return exclude_; }
    void SetExclude(const QStringList& names);

    TSQLDialect SQLDialect() const { return dialect_; }
    void SetSQLDialect(TSQLDialect dialect) { dialect_ = dialect; }
    int SQLLangDialect() const { return langDialect_; }
    void SetSQLLangDialect(int value) { langDialect_ = value; }

    // The link under the mouse while Ctrl is held; empty when none.
    const QString& LinkText() const { return linkText_; }

    // The token at the 1-based (column, line); with `qualified` a "." and
    // the token after it join the text before them. Empty outside the text.
    QString WordAt(QPoint position, bool qualified) const;
    // The link at the 1-based (column, line): the qualified name first
    // under the dialects that qualify, then the plain one; empty for none
    // (and always without a TSQLSyn highlighter).
    QString LinkAt(QPoint position) const;
    // The 1-based (column, line) of a point of the viewport, the column
    // rounded to the nearest character boundary.
    QPoint CellAt(const QPoint& viewportPoint) const;

    int GutterWidth() const;
    QWidget* Gutter() const { return gutter_; }

signals:
    void OnLink(const QString& linkName);

protected:
    virtual void DoLink(const QString& linkName) { emit OnLink(linkName); }
    // Under PostgreSQL one operator character widens to the whole run of
    // operator characters around it in the line.
    virtual QString AdjustLinkText(const QString& text, QPoint position) const;
    virtual QString NormalizeLinkName(const QString& text) const;

    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The highlighter follows the palette's background.
    void changeEvent(QEvent* event) override;

private:
    friend class TSQLMemoLines;
    friend class TSQLMemoGutter;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutterWidth();
    void UpdateLineSelections();
    void ContentsChanged(int position, int removed, int added);
    void UpdateLink(const QPoint& viewportPoint, Qt::KeyboardModifiers modifiers);
    // Line edits through Lines(): they move the marked lines, never clear
    // the error line by themselves.
    struct TLineEdit;

    TSQLMemoLines lines_;
    TSynSQLSyn* highlighter_ = nullptr;
    QWidget* gutter_;
    int errorLine_ = -1;
    int debugLine_ = -1;
    QColor debugFg_, debugBg_;
    QStringList exclude_;
    TSQLDialect dialect_ = sqlPostgreSQL;
    int langDialect_ = 0;
    QString linkText_;
    int blockCount_ = 1;
    int lineEdits_ = 0;
    int revision_ = 0;
};
