/*
 * Edits text as numbered lines, keeps an error line and a debug line on their text, and finds the
 * object name at a place in the text. Every change of the document arrives at ContentsChanged,
 * which compares the new line count with the cached one, shifts both marks and rebuilds their
 * painting. The line edits raise a counter while they run, and that counter tells their changes
 * from typing. For links, a viewport point or the caret becomes a cell, WordAt cuts the name out
 * of that line, LinkAt checks it with the highlighter, and DoLink passes it on.
 */
#include "ui/SQLMemo.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>
#include <vector>

class TSQLMemoGutter : public QWidget {
public:
    explicit TSQLMemoGutter(TSQLMemo* memo) : QWidget(memo), memo_(memo) {
        setObjectName("gutter");
        setCursor(Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return {memo_->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { memo_->PaintGutter(event); }

private:
    TSQLMemo* memo_;
};

// Must be alive before the document is touched, because Qt reports the change while the edit is
// still running and ContentsChanged reads the count then. Being a count, it also allows one scope
// inside another.
struct TSQLMemo::TLineEdit {
    explicit TLineEdit(TSQLMemo& memo) : memo_(memo) { ++memo_.lineEdits_; }
    ~TLineEdit() { --memo_.lineEdits_; }
    TSQLMemo& memo_;
};

// ---------------------------------------------------------------------------
// TSQLMemoLines

QString TSQLMemoLines::Text() const { return memo_.toPlainText(); }

// setPlainText also drops the undo history, so the user cannot step back past this call.
void TSQLMemoLines::SetText(const QString& text) {
    TSQLMemo::TLineEdit edit(memo_);
    memo_.setPlainText(text);
}

// A QTextDocument has at least one block even with no text, so an empty document is counted as 0
// lines here, not 1.
int TSQLMemoLines::Count() const { return memo_.document()->isEmpty() ? 0 : memo_.document()->blockCount(); }

// The check against Count() matters for index 0 of an empty document, where the block is valid but
// no line is counted.
QString TSQLMemoLines::Get(int index) const {
    const QTextBlock block = memo_.document()->findBlockByNumber(index);
    return block.isValid() && index < Count() ? block.text() : QString();
}

// An index at or past the end appends and a negative one inserts at the top. Inserting an empty
// line into an empty document leaves it empty, so Count() stays 0.
void TSQLMemoLines::Insert(int index, const QString& line) {
    TSQLMemo::TLineEdit edit(memo_);
    const int count = Count();
    QTextCursor cursor(memo_.document());
    if (count == 0) {
        cursor.insertText(line);
    } else if (index >= count) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QChar('\n') + line);
    } else {
        // Inserting at the very start of the line makes ContentsChanged treat that line as pushed
        // down, so a mark on it follows its text.
        cursor.setPosition(memo_.document()->findBlockByNumber(std::max(index, 0)).position());
        cursor.insertText(line + QChar('\n'));
    }
}

void TSQLMemoLines::Delete(int index, int count) {
    const int lines = Count();
    if (index < 0 || count <= 0 || index >= lines)
        return;
    TSQLMemo::TLineEdit edit(memo_);
    QTextDocument* doc = memo_.document();
    QTextCursor cursor(doc);
    const int last = std::min(index + count, lines);
    if (last < lines) {
        cursor.setPosition(doc->findBlockByNumber(index).position());
        cursor.setPosition(doc->findBlockByNumber(last).position(), QTextCursor::KeepAnchor);
    } else if (index > 0) {
        const QTextBlock before = doc->findBlockByNumber(index - 1);
        // No line break follows the last line, so the break before the deleted lines goes with
        // them; otherwise an empty line would remain. The block's length counts its break, hence
        // the - 1.
        cursor.setPosition(before.position() + before.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        cursor.select(QTextCursor::Document);
    }
    cursor.removeSelectedText();
}

void TSQLMemoLines::Clear() { SetText(QString()); }

// ---------------------------------------------------------------------------
// TSQLMemo

TSQLMemo::TSQLMemo(QWidget* parent)
    : QPlainTextEdit(parent), lines_(*this), gutter_(new TSQLMemoGutter(this)),
      debugFg_(Qt::white), debugBg_(palette().color(QPalette::Highlight)) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    // Without tracking, moves arrive only while a button is held, and the link under the mouse
    // could not follow a plain Ctrl+move.
    viewport()->setMouseTracking(true);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
    connect(document(), &QTextDocument::contentsChange, this, &TSQLMemo::ContentsChanged);
    // The starting value for the difference that ContentsChanged takes; it has to match the
    // document before the first edit.
    blockCount_ = document()->blockCount();
    UpdateGutterWidth();
}

TSQLMemo::~TSQLMemo() = default;

void TSQLMemo::SetHighlighter(TSynSQLSyn* highlighter) {
    if (highlighter_ == highlighter)
        return;
    // Detaches the old highlighter only while it still works on this document, so one that has
    // since been given another document keeps it.
    if (highlighter_ && highlighter_->document() == document())
        highlighter_->setDocument(nullptr);
    highlighter_ = highlighter;
    if (highlighter_) {
        highlighter_->setDocument(document());
        highlighter_->SetDarkBackground(palette().color(QPalette::Base).lightness() < 128);
    }
}

void TSQLMemo::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && highlighter_)
        highlighter_->SetDarkBackground(palette().color(QPalette::Base).lightness() < 128);
}

QColor TSQLMemo::ErrorLineForeground() { return Qt::white; }
QColor TSQLMemo::ErrorLineBackground() { return QColor(0x80, 0x00, 0x00); }

void TSQLMemo::SetErrorLine(int line) {
    errorLine_ = line;
    UpdateLineSelections();
}

void TSQLMemo::SetDebugLine(int line) {
    debugLine_ = line;
    UpdateLineSelections();
}

void TSQLMemo::SetDebugLineColor(const QColor& foreground, const QColor& background) {
    debugFg_ = foreground;
    debugBg_ = background;
    UpdateLineSelections();
}

void TSQLMemo::SetExclude(const QStringList& names) {
    exclude_ = names;
    viewport()->update();
}

// Replaces the editor's whole list of extra selections, so any set elsewhere are lost at the next
// edit or mark change. A line number outside the text is kept in its field but paints nothing.
void TSQLMemo::UpdateLineSelections() {
    QList<QTextEdit::ExtraSelection> selections;
    auto add = [&](int line, const QColor& fg, const QColor& bg) {
        if (line <= 0)
            return;
        const QTextBlock block = document()->findBlockByNumber(line - 1);
        if (!block.isValid())
            return;
        // The whole width of the line, and its text in the line's colours.
        QTextEdit::ExtraSelection whole;
        whole.cursor = QTextCursor(block);
        whole.format.setBackground(bg);
        whole.format.setProperty(QTextFormat::FullWidthSelection, true);
        QTextEdit::ExtraSelection text;
        text.cursor = QTextCursor(block);
        text.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        text.format.setForeground(fg);
        text.format.setBackground(bg);
        selections << whole << text;
    };
    add(debugLine_, debugFg_, debugBg_);
    // Added after the debug line, so its colours win when both marks are on one line.
    add(errorLine_, ErrorLineForeground(), ErrorLineBackground());
    setExtraSelections(selections);
}

void TSQLMemo::ContentsChanged(int position, int removed, int added) {
    const int oldCount = blockCount_;
    blockCount_ = document()->blockCount();
    // The highlighter's repaints report a change of equal lengths too.
    if (removed == added && oldCount == blockCount_ && document()->revision() == revision_)
        return;
    revision_ = document()->revision();
    const int delta = blockCount_ - oldCount;
    // The last valid position. The lookups below are clamped to it, since findBlock returns an
    // invalid block for a position past the end.
    const int last = std::max(document()->characterCount() - 1, 0);
    const QTextBlock block = document()->findBlock(std::min(position, last));
    const int startLine = block.blockNumber() + 1;
    const int addedBreaks = document()->findBlock(std::min(position + added, last)).blockNumber() - block.blockNumber();
    // The removed text is already gone, so its breaks are derived: the count changed by the breaks
    // added less the breaks removed.
    const int removedBreaks = addedBreaks - delta;
    // The first line that is inserted, or removed as a whole.
    const int first = startLine + (position > block.position() ? 1 : 0);
    auto move = [&](int& line) {
        if (line <= 0 || line < first)
            return;
        if (removedBreaks > 0 && line < first + removedBreaks)
            line = -1;
        else
            line += delta;
    };
    move(errorLine_);
    move(debugLine_);
    // Any edit outside a line edit drops the error line, even if it was only moved; the debug line
    // stays.
    if (lineEdits_ == 0)
        errorLine_ = -1;
    UpdateLineSelections();
}

int TSQLMemo::GutterWidth() const {
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 8 + QFontMetrics(gutter_->font()).horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

void TSQLMemo::UpdateGutterWidth() { setViewportMargins(GutterWidth(), 0, 0, 0); }

// Qt also calls this when the viewport is resized by new margins, so the gutter widens with
// UpdateGutterWidth when the line count gains a digit.
void TSQLMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

// Walks down from the first visible block, adding up heights. Blocks above the area to repaint are
// still measured, because the next top depends on them, but not drawn.
void TSQLMemo::PaintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(gutter_->font());
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top())
            painter.drawText(0, top, gutter_->width() - 4, lineHeight, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.blockNumber() + 1));
        top += height;
        block = block.next();
    }
}

// Scans just this one line with a scanner of its own, set to the memo's dialects, so it works
// whichever highlighter is attached. In "a.b c" with qualified set, "a", "." and "b" grow into one
// span from 0 to 3 while "c", after a blank, starts another; columns 1 to 4 all give "a.b".
QString TSQLMemo::WordAt(QPoint position, bool qualified) const {
    const int line = position.y();
    if (line < 1 || line > document()->blockCount())
        return {};
    const QString text = document()->findBlockByNumber(line - 1).text();
    if (text.isEmpty())
        return {};
    TSynSQLSyn scanner;
    scanner.SetSQLDialect(dialect_);
    scanner.SetSQLLangDialect(langDialect_);
    struct TSpan {
        int Start, End;
    };
    std::vector<TSpan> spans;
    bool joinNext = false;
    scanner.ScanLine(text, 0, [&](const TSynToken& token) {
        const bool dot = token.Length == 1 && text[token.Start] == '.';
        // A blank before the dot or before the token after it breaks the join, and a dot with
        // nothing before it starts a span of its own.
        if (qualified && !spans.empty() && !token.AfterBlank && (dot || joinNext)) {
            spans.back().End = token.Start + token.Length;
            joinNext = dot;
            return;
        }
        joinNext = false;
        spans.push_back({token.Start, token.Start + token.Length});
    });
    const int k = position.x() - 1;
    const TSpan* found = nullptr;
    for (const TSpan& span : spans)
        if (span.Start <= k && k < span.End) {
            found = &span;
            break;
        }
    // Second choice: a token that ends right at the position, as when the caret stands behind a
    // word. Running it after the first search lets a token that starts there win.
    if (!found)
        for (const TSpan& span : spans)
            if (k == span.End) {
                found = &span;
                break;
            }
    if (!found)
        return {};
    return AdjustLinkText(text.mid(found->Start, found->End - found->Start), QPoint(found->Start + 1, line));
}

// In "a <= b", a lone "<" found at column 3 widens to "<=". The position must be that of the
// character itself, as the run is grown from there in both directions.
QString TSQLMemo::AdjustLinkText(const QString& text, QPoint position) const {
    static const QString operators = QStringLiteral("!#$%&*+-/<=>?^|~@`");
    if (dialect_ != sqlPostgreSQL || text.size() != 1 || !operators.contains(text[0]))
        return text;
    const QString line = document()->findBlockByNumber(position.y() - 1).text();
    int from = position.x() - 1;
    int to = from + 1;
    while (from > 0 && operators.contains(line[from - 1]))
        --from;
    while (to < line.size() && operators.contains(line[to]))
        ++to;
    return line.mid(from, to - from);
}

QString TSQLMemo::NormalizeLinkName(const QString& text) const {
    return NormalizeSQLName(text, dialect_, langDialect_, true);
}

QString TSQLMemo::LinkAt(QPoint position) const {
    const auto* syn = dynamic_cast<const TSQLSyn*>(highlighter_);
    if (!syn)
        return {};
    // In "s.t" the whole name is tried first, and the part under the position only if that is no
    // known link.
    for (bool qualified : {true, false}) {
        if (qualified && !IsQualifyingDialect(dialect_))
            continue;
        const QString name = NormalizeLinkName(WordAt(position, qualified));
        if (!name.isEmpty() && syn->IsLink(name))
            return name;
    }
    return {};
}

QPoint TSQLMemo::CellAt(const QPoint& viewportPoint) const {
    const QTextCursor cursor = cursorForPosition(viewportPoint);
    return {cursor.positionInBlock() + 1, cursor.blockNumber() + 1};
}

// Keeps linkText_ and the cursor shape in step; mousePressEvent relies on the text left here by
// the last move or Ctrl key event.
void TSQLMemo::UpdateLink(const QPoint& viewportPoint, Qt::KeyboardModifiers modifiers) {
    linkText_.clear();
    if ((modifiers & Qt::ControlModifier) && dynamic_cast<TSQLSyn*>(highlighter_))
        linkText_ = LinkAt(CellAt(viewportPoint));
    viewport()->setCursor(linkText_.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void TSQLMemo::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier) && dynamic_cast<TSQLSyn*>(highlighter_)) {
        const QTextCursor caret = textCursor();
        const QString link = LinkAt({caret.positionInBlock() + 1, caret.blockNumber() + 1});
        if (!link.isEmpty())
            DoLink(link);
        // Ctrl+Enter is consumed even when no link is found, so with a TSQLSyn highlighter it
        // never reaches the editor's own handling.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    // Ctrl can go down while the mouse rests, so the link is looked up at the current mouse
    // position. Ctrl is added by hand here, and taken out on release, so the result does not
    // depend on whether the key's own event already counts it.
    if (event->key() == Qt::Key_Control)
        UpdateLink(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers() | Qt::ControlModifier);
}

void TSQLMemo::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Control)
        UpdateLink(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers() & ~Qt::ControlModifier);
}

void TSQLMemo::mouseMoveEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseMoveEvent(event);
    UpdateLink(event->position().toPoint(), event->modifiers());
}

void TSQLMemo::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so the caret is already at the clicked place when the link is
    // raised.
    QPlainTextEdit::mousePressEvent(event);
    if (!linkText_.isEmpty())
        DoLink(linkText_);
}
