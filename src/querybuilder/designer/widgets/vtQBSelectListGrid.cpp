/*
 * Shows a query's select list as an editable table: a Qt table model, a custom row header and one
 * floating in-place editor stand over the grid model that holds cell texts, column kinds and
 * widths. Typed text stays in the editor until CommitEditor hands it to the model; row commands,
 * row moves and field drops commit first and stop if the text is refused. RebuildColumns lays out
 * the columns from the builder's options, and PlaceEditor then puts the editor over the current
 * cell. Grid coordinates count the header row and the fixed columns while Qt indexes do not, so
 * the code converts between the two. Flags for rebuilding, committing and reverting keep the
 * resulting signals and focus changes from starting a second commit.
 */
#include "querybuilder/designer/widgets/vtQBSelectListGrid.h"

#include "ui/UiServices.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/designer/vtQBFieldsLogic.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBColors.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBDragController.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"

#include <limits>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>

using vtqbgrid::TvtEditStyle;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The line edit's text and selection in characters (code points), as the
// completion and Insert Sub-Query rules count them.
vtqbgrid::TvtEditState EditState(const QLineEdit* edit) {
    // Without a selection selectionStart() gives -1, so the cursor position stands in as a
    // selection of length 0.
    const QString text = edit->text();
    int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    int length = edit->hasSelectedText() ? static_cast<int>(edit->selectedText().size()) : 0;
    // Qt counts UTF-16 units, and a character outside the basic plane takes two. With such a
    // character after one letter and the cursor behind both, start is 3 but cpStart is 2.
    const int cpStart = static_cast<int>(text.left(start).toUcs4().size());
    const int cpLength = static_cast<int>(text.mid(start, length).toUcs4().size());
    return {text.toStdString(), cpStart, cpLength};
}

// The way back from EditState. It changes the text without marking the editor dirty, because
// setText does not emit textEdited; the callers set dirty_ themselves.
void ApplyEditState(QLineEdit* edit, const vtqbgrid::TvtEditState& state) {
    const QString text = Q(state.Text);
    const std::u32string all = text.toStdU32String();
    // The start is clamped first so that the subtraction for the length cannot wrap below zero.
    // For a text of 5 characters, SelStart 9 and SelLength 3 become start 5 and length 0.
    const auto start = static_cast<size_t>(std::clamp(state.SelStart, 0, static_cast<int>(all.size())));
    const auto length = std::min(static_cast<size_t>(std::max(state.SelLength, 0)), all.size() - start);
    const int u16Start = static_cast<int>(QString::fromStdU32String(all.substr(0, start)).size());
    const int u16Length = static_cast<int>(QString::fromStdU32String(all.substr(start, length)).size());
    // setText drops the selection and puts the cursor at the end, so the position has to be
    // applied after it.
    edit->setText(text);
    if (u16Length > 0)
        edit->setSelection(u16Start, u16Length);
    else
        edit->setCursorPosition(u16Start);
}

// Fills a fresh copy on each call. RebuildColumns widens the widths in that copy, and the
// builder's options keep the values they had.
vtqbgrid::TvtGridSettings SettingsOf(TvtQueryBuilder* builder) {
    vtqbgrid::TvtGridSettings s;
    const TvtSelectListOptions& o = builder->SelectListOptions();
    s.UseMSStyleGrouping = o.GetUseMSStyleGrouping();
    s.ShowToolbarColumn = o.GetShowToolbarColumn();
    s.SelectColumnWidth = o.GetSelectColumnWidth();
    s.ExpressionColumnWidth = o.GetExpressionColumnWidth();
    s.AggregateColumnWidth = o.GetAggregateColumnWidth();
    s.AliasColumnWidth = o.GetAliasColumnWidth();
    s.SortTypeColumnWidth = o.GetSortTypeColumnWidth();
    s.SortOrderColumnWidth = o.GetSortOrderColumnWidth();
    s.GroupingColumnWidth = o.GetGroupingColumnWidth();
    s.GroupingTypeColumnWidth = o.GetGroupingTypeColumnWidth();
    s.ConditionsTypeColumnWidth = o.GetConditionsTypeColumnWidth();
    s.ConditionsColumnWidth = o.GetConditionsColumnWidth();
    s.ShowNullOrderingInSortTypeColumn = o.GetShowNullOrderingInSortTypeColumn();
    s.UseCustomExpressionBuilder = builder->GetUseCustomExpressionBuilder();
    s.UseAltNames = builder->GetUseAltNames();
    return s;
}

// Cells draw what the model answers: check boxes centred in the Output and
// Grouping cells, texts at (2, 2) clipped to the cell.
class TvtQBGridDelegate : public QStyledItemDelegate {
public:
    explicit TvtQBGridDelegate(TvtQBSelectListGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        // Selection is switched off for the grid, so the current cell is known only by this
        // comparison and gets its own dotted frame below.
        const bool current = grid_->currentIndex() == index;
        painter->save();
        painter->fillRect(r, option.palette.color(QPalette::Base));
        // The model answers this role only for cells that show a box, so a valid value is what
        // separates check cells from text cells.
        const QVariant check = index.data(Qt::CheckStateRole);
        if (check.isValid()) {
            const bool enabled = index.data(Qt::UserRole).toBool();
            DrawCheckBox(*painter, TvtQBSelectListGrid::CheckRect(r), check.toInt() == Qt::Checked ? 1 : 0, enabled,
                         option.palette);
        } else {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) {
                painter->setClipRect(r);
                painter->setPen(option.palette.color(QPalette::Text));
                const QRect textRect = TextRect(r);
                painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                  option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
            }
        }
        // The text branch may have left a clip set, so it is lifted before the frame is drawn. A
        // one-pixel pen covers one pixel more than the rectangle's size, hence the -1: a cell 100
        // by 18 is framed as 99 by 17 and the line stays inside.
        if (current) {
            painter->setClipping(false);
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    // A text cut short shows whole in the tool tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // A check cell has no display text, so its width is 0 and any tip still showing is hidden.
        const QString text = index.data(Qt::DisplayRole).toString();
        if (option.fontMetrics.horizontalAdvance(text) > TextRect(option.rect).width())
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        else
            QToolTip::hideText();
        return true;
    }

private:
    // Used for both painting and the tool tip test, so the tip appears for just those texts that
    // paint() cuts. A cell 100 pixels wide leaves 97 for text.
    static QRect TextRect(const QRect& cell) { return cell.adjusted(2, 0, -1, 0); }
    TvtQBSelectListGrid* grid_;
};

// The in-place editor's line: while it has no focus it shows its text as
// the cells do, from the start and ended with an ellipsis where cut (a
// line edit would show the end, cut mid-word at the left); the whole text
// is then in the tool tip.
class TvtQBGridLineEdit : public QLineEdit {
public:
    explicit TvtQBGridLineEdit(QWidget* parent) : QLineEdit(parent) {
        // textChanged comes for typed text and for setText alike, so the tip also follows texts
        // loaded from the model.
        connect(this, &QLineEdit::textChanged, this, [this] { setToolTip(Fits() ? QString() : text()); });
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // With the focus the base class must paint, since it draws the cursor, the selection and
        // the scrolled text.
        if (hasFocus() || Fits()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        p.setPen(palette().color(QPalette::Text));
        p.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, TextRect().width()));
    }
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        // A new width can make the same text fit or not, and no textChanged comes for that.
        setToolTip(Fits() ? QString() : text());
    }

private:
    // Where a frameless line edit puts its text (2 pixels in on each side).
    QRect TextRect() const { return contentsRect().marginsRemoved(textMargins()).adjusted(2, 0, -2, 0); }
    bool Fits() const { return fontMetrics().horizontalAdvance(text()) <= TextRect().width(); }
};

}  // namespace

// ---- TvtQBSelectListTableModel ----

int TvtQBSelectListTableModel::rowCount(const QModelIndex& parent) const {
    // The grid model counts its header row and Qt does not, so a RowCount() of 4 gives 3 rows.
    // Once the select list is gone the table reports itself empty, which keeps views from asking
    // for cells that would be read from it.
    return parent.isValid() || life_.expired() ? 0 : grid_.RowCount() - 1;
}

int TvtQBSelectListTableModel::columnCount(const QModelIndex& parent) const {
    // The fixed columns are drawn by the row header, not as table cells: with 2 fixed columns and
    // a ColCount() of 10 the table has 8.
    return parent.isValid() || life_.expired() ? 0 : grid_.ColCount() - grid_.FixedCols();
}

QVariant TvtQBSelectListTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || life_.expired())
        return {};
    // From Qt's index to the grid's cell: with one fixed column, index row 0, column 1 is grid row
    // 1, column 2.
    const int col = index.column() + grid_.FixedCols();
    const int row = index.row() + 1;
    const int kind = grid_.KindAt(col);
    const bool check = kind == vtqbgrid::slcSelect || kind == vtqbgrid::slcGrouping;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Check columns give no text, so the delegate and the tool tip treat them as boxes
            // only.
            return check ? QVariant() : QVariant(Q(grid_.CellText(col, row)));
        case Qt::CheckStateRole: {
            if (!check)
                return {};
            // A row may have no item behind it; it then shows no box and cannot be toggled.
            TvtSelectItem* item = grid_.ItemAt(row);
            // Grouping shows a box only for rows with an expression.
            if (!item || (kind == vtqbgrid::slcGrouping && !item->GetExpression()))
                return {};
            return grid_.IsChecked(col, row) ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::UserRole: {  // whether a check box can be toggled
            TvtSelectItem* item = grid_.ItemAt(row);
            return item && (kind == vtqbgrid::slcSelect ? item->CanSelect() : item->GetExpression() != nullptr);
        }
        default:
            return {};
    }
}

QVariant TvtQBSelectListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || life_.expired())
        return {};
    // Sections count from the first column that is not fixed, so the same shift as in data()
    // applies.
    return Q(grid_.HeaderText(section + grid_.FixedCols()));
}

Qt::ItemFlags TvtQBSelectListTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The editable flag is left out because Qt's own cell editors are not used; text is edited in
    // the floating editor and boxes through ToggleCheck.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- TvtQBGridRowHeader ----

TvtQBGridRowHeader::TvtQBGridRowHeader(TvtQBSelectListGrid* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {
    setObjectName("RowHeader");
    // Clicks are worked out in mousePressEvent, which has to tell the grip from the toolbar
    // buttons, so the header's own section clicking is off.
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
}

// The width is the sum of the fixed columns, so it changes when the toolbar column is shown or
// hidden. QTableView asks for it in updateGeometries, which RebuildColumns calls for that reason.
QSize TvtQBGridRowHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    int width = 0;
    for (int c = 0; c < grid_->GridModel().FixedCols(); ++c)
        width += grid_->GridModel().ColumnWidth(c);
    size.setWidth(width);
    return size;
}

// Gives viewport coordinates for buttons laid side by side after the grip: button 2 starts two
// button widths and one pixel to the right of it. The numbers 0 to 3 are the commands RowCommand
// takes: up, down, insert, remove.
QRect TvtQBGridRowHeader::ToolbarButtonRect(int row, int button) const {
    const int top = sectionViewportPosition(row);
    const int left = kGripWidth;
    const int size = vtqbgrid::ButtonSize;
    return QRect(left + button * size + 1, top + 2, size, size);
}

int TvtQBGridRowHeader::ToolbarButtonAt(const QPoint& point) const {
    // With fewer than two fixed columns the toolbar column is hidden, and a click there must not
    // run a command.
    if (grid_->GridModel().FixedCols() < 2)
        return -1;
    const int row = logicalIndexAt(point.y());
    if (row < 0)
        return -1;
    for (int b = 0; b < 4; ++b)
        if (ToolbarButtonRect(row, b).contains(point))
            return b;
    return -1;
}

void TvtQBGridRowHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    const QPalette& pal = palette();
    painter->fillRect(rect, pal.color(QPalette::Button));
    painter->setPen(pal.color(QPalette::Dark));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    // The grip: three raised dots.
    for (int dy : {3, 7, 11}) {
        const int x = rect.left() + 3, y = rect.top() + dy;
        // The light square goes first, one pixel down and right. The dark one then covers the
        // overlap and leaves a light edge, which makes the dot look raised.
        painter->fillRect(QRect(x + 1, y + 1, 2, 2), pal.color(QPalette::Base));
        painter->fillRect(QRect(x, y, 2, 2), pal.color(QPalette::Dark));
    }
    if (grid_->GridModel().FixedCols() == 2) {
        for (int b = 0; b < 4; ++b) {
            QRect r = ToolbarButtonRect(logicalIndex, b);
            // Only the horizontal place is taken from ToolbarButtonRect; the top follows the
            // rectangle this section is being painted in.
            r.moveTop(rect.top() + 2);
            // Sections count from 0 and grid rows from 1. The enabled state is asked on each
            // paint, so a repaint is enough to refresh the buttons after the rows change.
            const bool enabled = grid_->RowCommandEnabled(logicalIndex + 1, b);
            painter->setPen(pal.color(enabled ? QPalette::ButtonText : QPalette::Mid));
            painter->setBrush(pal.color(enabled ? QPalette::ButtonText : QPalette::Mid));
            // The four glyphs stay within 3 pixels of the centre: a triangle up, a triangle down,
            // a plus and a cross, in the order of RowCommand's numbers.
            const QPoint c = r.center();
            switch (b) {
                case 0: painter->drawPolygon(QPolygon({QPoint(c.x() - 3, c.y() + 2), QPoint(c.x() + 3, c.y() + 2), QPoint(c.x(), c.y() - 2)})); break;
                case 1: painter->drawPolygon(QPolygon({QPoint(c.x() - 3, c.y() - 2), QPoint(c.x() + 3, c.y() - 2), QPoint(c.x(), c.y() + 2)})); break;
                case 2:
                    painter->drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
                    painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
                    break;
                default:
                    painter->drawLine(c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3);
                    painter->drawLine(c.x() - 3, c.y() + 3, c.x() + 3, c.y() - 3);
                    break;
            }
        }
    }
    painter->restore();
}

// The right button only moves the current cell, so that the context menu that follows belongs to
// the row under the mouse. The left button goes on to start a drag or run a toolbar command.
void TvtQBGridRowHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int row = logicalIndexAt(p.y());
    if (row < 0 || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    // A click in a fixed column focuses the same row in the current column.
    const int col = grid_->currentIndex().isValid() ? grid_->CurrentGridCol() : grid_->GridModel().FixedCols() + 1;
    // Changing the cell commits an open edit through currentChanged before anything is done with
    // the row.
    grid_->SetCurrentCell(col, row + 1);
    if (event->button() != Qt::LeftButton)
        return;
    // A press on the grip only remembers the row. Nothing moves until the button is released.
    if (p.x() < kGripWidth) {
        dragRow_ = row;
        return;
    }
    const int button = ToolbarButtonAt(p);
    if (button >= 0)
        grid_->RowCommand(row + 1, button);
}

void TvtQBGridRowHeader::mouseMoveEvent(QMouseEvent* event) {
    if (dragRow_ >= 0)
        setCursor(Qt::SizeVerCursor);
    QHeaderView::mouseMoveEvent(event);
}

void TvtQBGridRowHeader::mouseReleaseEvent(QMouseEvent* event) {
    // The drag state is cleared before any return, so no way out of this method leaves a drag
    // pending. A value below 0 means the press did not start on the grip.
    const int from = dragRow_;
    dragRow_ = -1;
    unsetCursor();
    if (from < 0 || event->button() != Qt::LeftButton)
        return;
    // A release where there is no row counts as the last row; MoveRow then keeps the target in
    // front of the empty row.
    int to = logicalIndexAt(event->position().toPoint().y());
    if (to < 0)
        to = count() - 1;
    if (to != from)
        grid_->MoveRow(from + 1, to + 1);
}

void TvtQBGridRowHeader::contextMenuEvent(QContextMenuEvent* event) {
    // The row's menu over the fixed columns of a data row.
    const int row = logicalIndexAt(event->pos().y());
    TvtSelectItem* item = grid_->GridModel().ItemAt(row + 1);
    if (!item)
        return;
    try {
        // A menu opens only if the item has one. The validate event is raised before the menu is
        // shown, in the same order as in EditButtonClick and EditorContextMenu.
        if (item->GetPopupMenu(grid_->Control())) {
            grid_->Builder()->Events().DoValidatePopupMenu(item, grid_->Control());
            grid_->Builder()->PopupMenuAt(event->globalPos().x(), event->globalPos().y());
        }
    } catch (...) {
        ShowCurrentException();
    }
}

// ---- TvtQBSelectListInplaceEdit ----

TvtQBSelectListInplaceEdit::TvtQBSelectListInplaceEdit(TvtQBSelectListGrid* grid)
    : QFrame(grid->viewport()), grid_(grid) {
    // The editor and its list are children of the grid's viewport, so visualRect() of a cell can
    // be used as their geometry without mapping.
    setObjectName("InplaceEdit");
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edit_ = new TvtQBGridLineEdit(this);
    edit_->setObjectName("InplaceEditText");
    edit_->setFrame(false);
    // A cell takes whatever is typed or pasted, however long: a line edit
    // otherwise cuts its text at 32,767 characters without a word.
    edit_->setMaxLength(std::numeric_limits<int>::max());
    // The default policy makes the menu request arrive as an event, which eventFilter catches and
    // answers with the grid's own menu.
    edit_->setContextMenuPolicy(Qt::DefaultContextMenu);
    layout->addWidget(edit_, 1);
    button_ = new QToolButton(this);
    button_->setObjectName("InplaceEditButton");
    // The button and the list never take the focus. Otherwise a click on them would send FocusOut
    // to the line, and eventFilter would close the list before the click was handled.
    button_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button_);
    // The drop-down list opens under the editor inside the grid (12 rows).
    list_ = new QListWidget(grid->viewport());
    list_->setObjectName("InplaceEditList");
    list_->setFocusPolicy(Qt::NoFocus);
    // The list is a sibling of this frame, not its child, so hiding the editor does not hide it;
    // HideEditor calls CloseUp for that.
    list_->hide();
    // The filter sees the keys before the line edit does, which lets EditKey take grid and list
    // keys away from it.
    edit_->installEventFilter(this);
    connect(button_, &QToolButton::clicked, this, [this] {
        if (style_ == TvtEditStyle::PickList) {
            if (DroppedDown())
                CloseUp();
            else
                DropDown();
        } else {
            grid_->EditButtonClick();
        }
    });
    connect(list_, &QListWidget::itemClicked, this, [this] { ListChosen(); });
    // textEdited is emitted for the user's edits but not for setText, so loading a cell leaves the
    // editor clean.
    connect(edit_, &QLineEdit::textEdited, this, [this] { dirty_ = true; });
    hide();
}

void TvtQBSelectListInplaceEdit::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Keeps the button square at whatever height the row gives the editor.
    button_->setFixedSize(height(), height());
}

// Replaces the whole state of the editor and drops anything typed. It ends clean and with the list
// closed, since an open list would still show the entries of the former cell.
void TvtQBSelectListInplaceEdit::SetContents(const QString& text, TvtEditStyle style, std::vector<std::string> items) {
    dirty_ = false;
    style_ = style;
    items_ = std::move(items);
    edit_->setText(text);
    button_->setVisible(style != TvtEditStyle::Simple);
    button_->setText(style == TvtEditStyle::Ellipsis ? QStringLiteral("...") : QStringLiteral("\u25BE"));
    CloseUp();
}

// Reloads the editor from the model for the cell in editCol_ and editRow_, so both must be set
// first. It serves as undo on Escape and, after a commit, shows the text as the model now gives
// it.
void TvtQBSelectListInplaceEdit::UpdateContents() {
    const int col = grid_->editCol_, row = grid_->editRow_;
    auto& model = grid_->GridModel();
    // The pick list is kept whatever the style: completion uses it.
    SetContents(Q(model.CellText(col, row)), model.EditStyle(col, row), model.PickList(col, row));
}

void TvtQBSelectListInplaceEdit::SelectAll() { edit_->selectAll(); }

// isHidden() tells only whether the list itself was hidden, so the answer does not depend on the
// grid being on screen.
bool TvtQBSelectListInplaceEdit::DroppedDown() const { return !list_->isHidden(); }

void TvtQBSelectListInplaceEdit::CloseUp() { list_->hide(); }

void TvtQBSelectListInplaceEdit::DropDown() {
    // An empty pick list never opens, so the code below can rely on at least one row.
    if (items_.empty())
        return;
    list_->clear();
    for (const std::string& item : items_)
        list_->addItem(Q(item));
    // The entry equal to the cell's text is preselected; a text that matches none preselects the
    // first entry.
    const auto found = list_->findItems(edit_->text(), Qt::MatchExactly);
    list_->setCurrentRow(found.isEmpty() ? 0 : list_->row(found.first()));
    // The list grows to 12 rows and scrolls beyond that: 20 entries of 16 pixels give 192 pixels
    // plus the frame, 3 entries give 48. An editor 90 pixels wide still gets a list 120 wide.
    const int rows = std::min<int>(12, static_cast<int>(items_.size()));
    const int rowHeight = std::max(list_->sizeHintForRow(0), 1);
    list_->setGeometry(x(), y() + height(), std::max(width(), 120), rows * rowHeight + 2 * list_->frameWidth());
    list_->show();
    list_->raise();
    // The keys act on the open list (Escape closes it), also when it was
    // opened with the mouse while the keyboard was elsewhere.
    edit_->setFocus(Qt::OtherFocusReason);
}

// Takes the chosen entry as if it had been typed and commits it at once. If the model refuses it,
// the text stays in the line and the editor stays dirty.
void TvtQBSelectListInplaceEdit::ListChosen() {
    QListWidgetItem* item = list_->currentItem();
    // Hiding the list does not clear it, so the item fetched above can still be read.
    CloseUp();
    if (!item)
        return;
    edit_->setText(item->text());
    dirty_ = true;
    if (grid_->CommitEditor() && grid_->Alive()) {
        UpdateContents();
        SelectAll();
    }
}

void TvtQBSelectListInplaceEdit::InsertSubQuery() {
    vtqbgrid::TvtEditState state = EditState(edit_);
    int criterion = -1;
    // The criterion index is 0 or more only in a condition column. InsertSubQueryText is told this
    // way whether the text is a condition or a plain expression.
    grid_->ExpressionOrCriteria(grid_->editCol_, &criterion);
    vtqbgrid::InsertSubQueryText(state, criterion >= 0);
    ApplyEditState(edit_, state);
    // The new text is only put in the line; it reaches the model with the next commit.
    dirty_ = true;
}

// Returns true if the key is used up here and false if the line edit should have it. The order
// matters: an open list comes first, then the keys for the list, commit, undo, rows and movement,
// and completion sees only what is left.
bool TvtQBSelectListInplaceEdit::EditKey(QKeyEvent* event) {
    // The keypad flag is left out of the mask, so Enter and the arrows on the keypad count as keys
    // without modifiers.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    // The drop-down list takes the arrows, Enter and Escape while open.
    if (DroppedDown()) {
        switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: QApplication::sendEvent(list_, event); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter: ListChosen(); return true;
            case Qt::Key_Escape: CloseUp(); return true;
            // Other keys go on to the tests below, so typing and completion work while the list is
            // open.
            default: break;
        }
    }
    if ((key == Qt::Key_Down && mods == Qt::AltModifier) || (key == Qt::Key_F4 && mods == Qt::NoModifier)) {
        // The Expression column opens its list whatever its edit style is, because the button
        // there may stand for something else than the list.
        if (style_ == TvtEditStyle::PickList || grid_->GridModel().KindAt(grid_->editCol_) == vtqbgrid::slcExpression)
            DroppedDown() ? CloseUp() : DropDown();
        // The key is used up even where there is no list to open, so it does nothing else in such
        // a cell.
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // After a good commit the text is read back from the model, which may have rewritten it.
        // After a refusal the typed text is left alone for correction.
        if (grid_->CommitEditor() && grid_->Alive()) {
            UpdateContents();
            SelectAll();
        }
        return true;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        // Throws away what was typed and shows the model's text again.
        UpdateContents();
        SelectAll();
        return true;
    }
    // These are row commands in the grid and must work the same while the line has the focus, so
    // the line edit's own use of them is given up.
    if (mods == Qt::ControlModifier &&
        (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Insert || key == Qt::Key_Delete))
        return grid_->HandleRowKeys(event);
    // Up and Down without modifiers (and Tab when the options let it) move
    // in the grid.
    if (mods == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                                   key == Qt::Key_PageDown)) {
        // The grid moves the current cell, and currentChanged commits this text on the way. The
        // grid passes back only printable keys and Backspace, so the key does not return here.
        QApplication::sendEvent(grid_, event);
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // With the option set, Tab steps one column within the row and stops at both ends: with
        // one fixed column, Backtab in column 1 gives 0, which is refused, yet the key is still
        // used up. Without the option Qt moves the focus to another widget.
        if (grid_->Builder()->SelectListOptions().GetAcceptTabs()) {
            const int step = key == Qt::Key_Tab ? 1 : -1;
            const int next = grid_->CurrentGridCol() + step;
            if (next >= grid_->GridModel().FixedCols() && next < grid_->GridModel().ColCount())
                grid_->SetCurrentCell(next, grid_->CurrentGridRow());
            return true;
        }
        return false;
    }
    // Completion from the pick list (Backspace included).
    if (!items_.empty() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        const QString text = event->text();
        char32_t ch = 0;
        // The text of Backspace is a control character and not printable, so it needs its own case
        // to reach the completion.
        if (key == Qt::Key_Backspace)
            ch = U'\b';
        else if (!text.isEmpty() && text.at(0).isPrint())
            ch = text.toUcs4().value(0);
        if (ch) {
            vtqbgrid::TvtEditState state = EditState(edit_);
            // If the completion does not take the key, it goes to the line edit and is typed as
            // usual.
            if (vtqbgrid::CompleteKey(state, ch, items_)) {
                ApplyEditState(edit_, state);
                dirty_ = true;
                return true;
            }
        }
    }
    return false;
}

bool TvtQBSelectListInplaceEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: return EditKey(static_cast<QKeyEvent*>(event));
        case QEvent::ShortcutOverride: {
            // Keys the editor handles itself must not trigger the dialog's
            // default button or shortcuts.
            auto* e = static_cast<QKeyEvent*>(event);
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
                // Accepting the override makes Qt deliver the key as a normal key press, which
                // then arrives in EditKey.
                e->accept();
                return true;
            }
            break;
        }
        case QEvent::FocusOut: {
            CloseUp();
            // Focus going to another window commits; within the grid it
            // moves with the cell.
            QWidget* to = QApplication::focusWidget();
            // If focus goes to no widget at all, as when another application is activated, this is
            // false as well and the text is committed.
            const bool inGrid = to && (to == grid_ || grid_->isAncestorOf(to));
            // A hidden editor has nothing left to save. While a commit runs, a message about a
            // refused text can take the focus, and that must not start the same commit again.
            if (!inGrid && !isHidden() && !grid_->committing_)
                grid_->CommitEditor();
            break;
        }
        case QEvent::MouseButtonDblClick: {
            if (grid_->Builder()->GetUseCustomExpressionBuilder() && grid_->ExpressionOrCriteria(grid_->editCol_)) {
                grid_->ShowCustomExpressionBuilder();
                return true;
            }
            // The double click is used up in both cases, so it also does not select a word in the
            // line.
            return true;  // no cycling through the pick list
        }
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(event);
            // Outside the expression and condition columns the request is used up without a menu,
            // so the line edit's standard menu does not appear either.
            if (!grid_->ExpressionOrCriteria(grid_->editCol_))
                return true;
            // A request from the keyboard has no useful mouse position, so the menu opens at the
            // editor's lower left corner.
            const QPoint at = e->reason() == QContextMenuEvent::Mouse ? e->globalPos()
                                                                      : mapToGlobal(rect().bottomLeft());
            grid_->EditorContextMenu(at);
            return true;
        }
        default: break;
    }
    return QFrame::eventFilter(watched, event);
}

// ---- TvtQBSelectListGrid ----

TvtQBSelectListGrid::TvtQBSelectListGrid(TvtSelectList* list, TvtQueryBuilder* builder, QWidget* parent)
    : QTableView(parent), list_(list), builder_(builder), life_(list->LifeToken()), model_(list) {
    setObjectName("SelectListGrid");
    // The editor and the header button are made before the header and the model are set, because
    // those calls can lead into overrides such as updateGeometries that use them.
    editor_ = new TvtQBSelectListInplaceEdit(this);
    headerButton_ = new QToolButton(this);
    table_ = new TvtQBSelectListTableModel(model_, life_, this);
    rows_ = new TvtQBGridRowHeader(this);
    setVerticalHeader(rows_);
    setModel(table_);
    setItemDelegate(new TvtQBGridDelegate(this));
    // Qt's cell editors and selection are both off: the floating editor handles text, and the
    // current cell alone says where the user is.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setCornerButtonEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    // Left to itself the view would walk the cells with Tab. EditKey does this instead, depending
    // on the AcceptTabs option.
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(4);
    // Rows grow with the font but never fall below the default: a font 20 pixels high needs 24.
    const int rowHeight = std::max(vtqbgrid::DefaultRowHeight, fontMetrics().height() + 4);
    rows_->setMinimumSectionSize(1);
    rows_->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setFixedHeight(std::max(18, fontMetrics().height() + 4));
    headerButton_->setObjectName("HeaderButton");
    headerButton_->setAutoRaise(true);
    headerButton_->setFocusPolicy(Qt::NoFocus);
    connect(headerButton_, &QToolButton::clicked, this, [this] { ToggleToolbarColumn(); });
    // Widths the user drags stay for the grid's life (not written back to
    // the options).
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // RebuildColumns also resizes sections, and without this test those sizes would be
        // recorded as widths the user had dragged.
        if (!rebuilding_)
            model_.SetColumnWidth(section + model_.FixedCols(), size);
        PlaceEditor();
    });
    // The handler gets the new text by reference and can change it, and its result goes back to
    // the model. The second callback, for a text already changed, can only look.
    model_.OnCellChanging = [this](TvtSelectItem* item, int col, int row, const std::string& oldText,
                                   std::string& newText) {
        return builder_->Events().DoGridCellChanging(list_->GetUnionSubQuery(), list_, item, control_, col, row, oldText,
                                            newText);
    };
    model_.OnCellChanged = [this](TvtSelectItem* item, int col, int row, const std::string& oldText,
                                  const std::string& newText) {
        builder_->Events().DoGridCellChanged(list_->GetUnionSubQuery(), list_, item, control_, col, row, oldText, newText);
    };
    TvtDropTarget target;
    target.DragOver = [this](const TvtDragObject& object, const QPoint&) { return AcceptsFieldDrop(object.Source); };
    target.DragDrop = [this](const TvtDragObject& object, const QPoint& point) {
        // The point comes in grid coordinates and is mapped to the viewport, which starts below
        // the header. A drop on the header therefore has a negative y, and DropField counts on
        // that.
        DropField(object.Source, object.Data.toInt(), viewport()->mapFrom(this, point));
    };
    TvtDragController::Instance().RegisterTarget(this, std::move(target));
    RebuildColumns();
}

// The registered target holds functions that use this grid, so it must be taken out before the
// grid is gone.
TvtQBSelectListGrid::~TvtQBSelectListGrid() { TvtDragController::Instance().UnregisterTarget(this); }

// The reverse of the shift in the table model: with one fixed column, grid column 2, row 1 is
// index column 1, row 0. A fixed column or the header row gives an invalid index.
QModelIndex TvtQBSelectListGrid::IndexOf(int col, int row) const {
    return table_->index(row - 1, col - model_.FixedCols());
}

int TvtQBSelectListGrid::CurrentGridCol() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + model_.FixedCols() : -1;
}

int TvtQBSelectListGrid::CurrentGridRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : -1;
}

void TvtQBSelectListGrid::SetCurrentCell(int col, int row) {
    // A cell outside the table is ignored and the current one stays.
    const QModelIndex i = IndexOf(col, row);
    if (i.isValid())
        setCurrentIndex(i);
}

// Tells whether a column holds an expression or a condition. The optional result is the number of
// the condition column, or -1 for any other kind, which callers use to tell the two apart.
bool TvtQBSelectListGrid::ExpressionOrCriteria(int col, int* criterion) const {
    int k = -1;
    const int kind = model_.KindAt(col, &k);
    if (criterion)
        *criterion = kind == vtqbgrid::slcConditions ? k : -1;
    return kind == vtqbgrid::slcExpression || kind == vtqbgrid::slcConditions;
}

QRect TvtQBSelectListGrid::CheckRect(const QRect& cell) {
    const QSize box = GetCheckBoxSize();
    // Used for painting and for the mouse test, so the box is hit where it is drawn. A box of 13
    // pixels in a cell of 40 by 20 sits 13 pixels in and 3 down; in a column narrower than the box
    // it is cut to the cell.
    QRect r(cell.left() + (cell.width() - box.width()) / 2, cell.top() + (cell.height() - box.height()) / 2,
            box.width(), box.height());
    return r.intersected(cell);
}

void TvtQBSelectListGrid::RebuildColumns() {
    if (!Alive())
        return;
    rebuilding_ = true;
    // The position is kept as plain numbers, because a model index is not valid beyond a model
    // reset.
    const QModelIndex was = currentIndex();
    const int row = was.isValid() ? was.row() : 0;
    const int col = was.isValid() ? was.column() : 1;  // the Expression column
    // Laid out once to learn which columns show, then again with every
    // option width that would cut its caption widened to hold it (widths
    // the user set stay as they are).
    vtqbgrid::TvtGridSettings settings = SettingsOf(builder_);
    model_.RebuildColumns(settings);
    const QFontMetrics captions(horizontalHeader()->font());
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) + 2;
    for (int c = model_.FixedCols(); c < model_.ColCount(); ++c) {
        // This is a reference into the local settings, so the wider value goes into the second
        // layout but not into the options. A caption of 70 pixels with margins of 10 raises a
        // width of 60 to 80 and leaves 120 as it is.
        int& width = vtqbgrid::OptionWidth(settings, static_cast<vtqbgrid::TvtGridColumn>(model_.KindAt(c)));
        width = std::max(width, captions.horizontalAdvance(Q(model_.HeaderText(c))) + margins);
    }
    model_.RebuildColumns(settings);
    table_->Reset();
    for (int c = model_.FixedCols(); c < model_.ColCount(); ++c)
        horizontalHeader()->resizeSection(c - model_.FixedCols(), model_.ColumnWidth(c));
    // If the table has shrunk, the nearest remaining cell is taken: row 5 of a table that now has
    // 3 rows becomes row 2. An empty table gives -1 and no current cell.
    const QModelIndex now = table_->index(std::min(row, table_->rowCount() - 1),
                                          std::min(col, table_->columnCount() - 1));
    if (now.isValid()) {
        // The current cell stays where it was without scrolling the grid:
        // a grid not yet shown would otherwise scroll to it when it shows,
        // at a width its layout has not given it yet, hiding Output.
        const bool autoScroll = hasAutoScroll();
        setAutoScroll(false);
        setCurrentIndex(now);
        setAutoScroll(autoScroll);
    }
    // currentChanged does not place the editor while the flag is set, so it is placed below once
    // the columns and the row header have their final sizes.
    rebuilding_ = false;
    updateGeometries();
    PlaceEditor();
    rows_->viewport()->update();
    viewport()->update();
}

void TvtQBSelectListGrid::updateGeometries() {
    QTableView::updateGeometries();
    if (!headerButton_)
        return;
    // The header button over the top-left cell: expand or collapse glyph.
    const bool shown = model_.FixedCols() == 2;
    headerButton_->setText(shown ? QStringLiteral("\u00AB") : QStringLiteral("\u00BB"));
    headerButton_->setToolTip(shown ? QStringLiteral("Hide the row toolbar") : QStringLiteral("Show the row toolbar"));
    headerButton_->setGeometry(frameWidth(), frameWidth(), rows_->width(), horizontalHeader()->height());
    headerButton_->raise();
}

// Brings the editor in line with the current cell. It can be called at any time, and is after a
// change of cell, size or layout, since it keeps unsaved text as long as the cell is the same.
void TvtQBSelectListGrid::PlaceEditor() {
    if (!Alive())
        return;
    const int col = CurrentGridCol(), row = CurrentGridRow();
    if (col < 0 || row < 0 || !model_.CanEditCell(col, row)) {
        HideEditor();
        return;
    }
    // A hidden editor counts as moved, so its old text is not shown again, even on the same cell.
    const bool moved = col != editCol_ || row != editRow_ || editor_->isHidden();
    editor_->setGeometry(visualRect(currentIndex()));
    editCol_ = col;
    editRow_ = row;
    // A text typed (or refused) on this cell stays; otherwise the model's.
    if (moved || !editor_->Dirty())
        editor_->UpdateContents();
    if (editor_->isHidden()) {
        // The editor takes the focus only from the grid itself. Placing it while the user works in
        // another widget must not pull the keyboard away.
        const bool focus = hasFocus();
        editor_->show();
        if (focus)
            editor_->Edit()->setFocus();
    }
    editor_->raise();
}

void TvtQBSelectListGrid::HideEditor() {
    editor_->CloseUp();
    // Read before hide(), because hiding the focused line makes Qt move the focus elsewhere.
    const bool focus = editor_->isAncestorOf(QApplication::focusWidget());
    // Cleared before hide(), so a focus change caused by the hiding finds nothing to commit.
    editCol_ = editRow_ = -1;
    editor_->hide();
    if (focus)
        setFocus();
}

// Writes the editor's text to the model, whether it was changed or not. The result is false only
// if the model refused the text; with no open editor, a commit already running or the list gone,
// it is true and callers carry on.
bool TvtQBSelectListGrid::CommitEditor() {
    if (committing_ || editCol_ < 0 || editor_->isHidden() || !Alive())
        return true;
    committing_ = true;
    // Cell and text are copied because the model may rebuild the grid during the call, which can
    // move the editor or load another text into it.
    const int col = editCol_, row = editRow_;
    const std::string text = editor_->Edit()->text().toStdString();
    // Event handlers run inside SetCellText and could destroy the grid; after the call no member
    // may be touched before this pointer is tested.
    QPointer<TvtQBSelectListGrid> self(this);
    bool ok = true;
    // Clean before the model rebuilds the grid, so the editor shows what
    // the model made of the text.
    editor_->SetDirty(false);
    try {
        model_.SetCellText(col, row, text);
    } catch (...) {
        ok = false;
        // The model refused the text: say why and keep what was typed.
        ShowCurrentException();
    }
    if (!self)
        return ok;
    committing_ = false;
    // Puts the editor back on the refused cell with the refused text. The dirty mark then makes
    // PlaceEditor keep that text instead of loading the model's.
    if (!ok && Alive()) {
        editCol_ = col;
        editRow_ = row;
        // An equal text is not set again, since setText would move the cursor and drop the
        // selection.
        if (editor_->Edit()->text().toStdString() != text)
            editor_->Edit()->setText(QString::fromStdString(text));
        editor_->SetDirty(true);
    }
    return ok;
}

// Leaving a cell commits it. After typing in row 1 and clicking row 3, the text of row 1 goes to
// the model first; if it is accepted the editor moves to row 3, and if not the current cell goes
// back to row 1.
void TvtQBSelectListGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // These changes come from the grid's own work and must not commit again. During a rebuild the
    // editor is not placed either, as RebuildColumns does that at its end.
    if (rebuilding_ || reverting_ || committing_) {
        if (!rebuilding_)
            PlaceEditor();
        return;
    }
    const int col = current.isValid() ? current.column() + model_.FixedCols() : -1;
    const int row = current.isValid() ? current.row() + 1 : -1;
    // The editor's own cell is compared rather than the previous index, because the text to save
    // belongs to the cell the editor was placed on.
    if (editCol_ >= 0 && !editor_->isHidden() && (col != editCol_ || row != editRow_)) {
        const int oldCol = editCol_, oldRow = editRow_;
        QPointer<TvtQBSelectListGrid> self(this);
        if (!CommitEditor()) {
            if (!self)
                return;
            // Back to the cell whose text was refused, with that text.
            reverting_ = true;
            // This enters currentChanged again. The flag set above sends that call straight to
            // PlaceEditor, so the refused text is not offered to the model a second time.
            setCurrentIndex(IndexOf(oldCol, oldRow));
            reverting_ = false;
            editor_->Edit()->setFocus();
            return;
        }
        if (!self)
            return;
    }
    PlaceEditor();
}

void TvtQBSelectListGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // The editor is a widget over the cell, not part of it, so it has to be moved along. The list
    // is closed instead of being moved.
    if (!editor_->isHidden())
        editor_->setGeometry(visualRect(currentIndex()));
    editor_->CloseUp();
}

void TvtQBSelectListGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceEditor();
}

// The command numbers are shared by the toolbar buttons, the Ctrl keys and RowCommand. A row
// without an item allows none of them.
bool TvtQBSelectListGrid::RowCommandEnabled(int row, int command) const {
    TvtSelectItem* item = model_.ItemAt(row);
    if (!item)
        return false;
    switch (command) {
        case 0: return item->CanMoveUp();
        case 1: return item->CanMoveDown();
        case 2: return item->CanInsertEmpty();
        case 3: return item->CanRemove();
        default: return false;
    }
}

bool TvtQBSelectListGrid::RowCommand(int row, int command) {
    if (!RowCommandEnabled(row, command))
        return false;
    // A typed text goes to the model first.
    if (!CommitEditor())
        return false;
    // Fetched after the commit, which may have changed the rows; an item taken earlier might no
    // longer exist.
    TvtSelectItem* item = model_.ItemAt(row);
    if (!item)
        return false;
    try {
        switch (command) {
            case 0: item->MoveUp(); break;
            case 1: item->MoveDown(); break;
            case 2: item->InsertEmptyItem(); break;
            // Only 3 can arrive here, since RowCommandEnabled has already refused any other
            // number.
            default: item->Remove(); break;
        }
    } catch (...) {
        ShowCurrentException();
        return false;
    }
    return true;
}

// Takes grid rows, which count from 1, while the list counts from 0. With 4 items the last is the
// empty one: moving row 1 to row 4 is limited to row 3 and becomes MoveItem(0, 2).
void TvtQBSelectListGrid::MoveRow(int from, int to) {
    const int count = list_->GetCount();
    // The empty last row stays last.
    if (from < 1 || from >= count || !CommitEditor())
        return;
    to = std::clamp(to, 1, count - 1);
    if (to == from)
        return;
    try {
        list_->MoveItem(from - 1, to - 1);
        // The current cell follows the moved item. With no current column the value is -1, and the
        // first data column is taken.
        SetCurrentCell(std::max(CurrentGridCol(), model_.FixedCols()), to);
    } catch (...) {
        ShowCurrentException();
    }
}

// Called from the grid's key handler and from the editor, so the keys act the same wherever the
// focus is. A command that is not possible for the row still uses up the key.
bool TvtQBSelectListGrid::HandleRowKeys(QKeyEvent* event) {
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    const int row = CurrentGridRow();
    int command;
    switch (event->key()) {
        case Qt::Key_Up: command = 0; break;
        case Qt::Key_Down: command = 1; break;
        case Qt::Key_Insert: command = 2; break;
        case Qt::Key_Delete: command = 3; break;
        default: return false;
    }
    RowCommand(row, command);
    return true;  // never the default cursor move
}

void TvtQBSelectListGrid::ToggleToolbarColumn() {
    TvtSelectListOptions& o = builder_->SelectListOptions();
    o.SetShowToolbarColumn(!o.GetShowToolbarColumn());
    // The rebuild reads the option just changed; the new number of fixed columns then sets the row
    // header's width and the button's glyph.
    RebuildColumns();
}

void TvtQBSelectListGrid::keyPressEvent(QKeyEvent* event) {
    if (HandleRowKeys(event))
        return;
    const int col = CurrentGridCol(), row = CurrentGridRow();
    const int kind = model_.KindAt(col);
    // Space toggles only in check columns. In a text column it is an ordinary character and goes
    // to the editor below.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        (kind == vtqbgrid::slcSelect || kind == vtqbgrid::slcGrouping)) {
        try {
            model_.ToggleCheck(col, row);
        } catch (...) {
            ShowCurrentException();
        }
        return;
    }
    // Typing on an editable cell goes to its editor; elsewhere it is dropped.
    const QString text = event->text();
    if (!text.isEmpty() && (text.at(0).isPrint() || event->key() == Qt::Key_Backspace)) {
        if (!editor_->isHidden()) {
            editor_->Edit()->setFocus();
            // Sent after the focus has moved, so the first character passes through the editor's
            // filter and can be completed like those that follow.
            QApplication::sendEvent(editor_->Edit(), event);
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void TvtQBSelectListGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return QTableView::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    // Looked up before the base class handles the press, which can change the current cell and
    // scroll the view.
    const QModelIndex at = indexAt(p);
    QTableView::mousePressEvent(event);
    if (!at.isValid())
        return;
    setCurrentIndex(at);
    const int col = at.column() + model_.FixedCols(), row = at.row() + 1;
    // Only a plain left click on the box itself toggles. A click beside it just selects the cell,
    // with one extra pixel allowed to the right and below.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        CheckRect(visualRect(at)).adjusted(0, 0, 1, 1).contains(p)) {
        const int kind = model_.KindAt(col);
        if (kind == vtqbgrid::slcSelect || kind == vtqbgrid::slcGrouping) {
            try {
                model_.ToggleCheck(col, row);
            } catch (...) {
                ShowCurrentException();
            }
        }
    }
    // The row is read again instead of using the clicked one, because a refused text may have sent
    // the current cell back.
    if (TvtSelectItem* item = model_.ItemAt(CurrentGridRow()))
        builder_->SelectInStructureTree(item);
    // The keyboard goes to the line at once, so the user can type after a single click.
    if (!editor_->isHidden())
        editor_->Edit()->setFocus();
}

void TvtQBSelectListGrid::EditButtonClick() {
    QPointer<TvtQBSelectListGrid> self(this);
    if (!CommitEditor() || !self)
        return;
    int criterion = -1;
    TvtSelectItem* item = model_.ItemAt(editRow_);
    if (!item || !ExpressionOrCriteria(editCol_, &criterion))
        return;
    // The node is the expression itself or, in a condition column, that condition. A condition
    // column beyond the item's conditions gives no node and so no sub-queries.
    const TastNode* node = criterion < 0 ? item->GetExpression()
                                         : (criterion < item->GetCriteriaCount() ? item->GetCriterion(criterion) : nullptr);
    std::vector<TvtSubSelectStatementProxy*> subQueries;
    if (node)
        item->CollectSubQueriesFor(node, subQueries);
    const bool custom = builder_->GetUseCustomExpressionBuilder();
    // With a custom builder and no sub-query the builder opens directly. Without a custom builder
    // a single sub-query becomes active directly. A custom builder together with sub-queries gives
    // a menu offering both.
    if (subQueries.empty() && custom) {
        ShowCustomExpressionBuilder();
        return;
    }
    if (subQueries.size() == 1 && !custom) {
        if (TvtSubQuery* sub = subQueries[0]->GetSubQuery())
            builder_->SetActiveSubQuery(sub);
        return;
    }
    builder_->ClearPopupMenu();
    if (custom) {
        builder_->AddPopupMenuItem(nullptr, vtQBLocalizedString("vtQBExpressionBuilder", "Expression Builder"), item,
                                   true, false, true, [self] {
                                       if (self)
                                           self->ShowCustomExpressionBuilder();
                                   });
        builder_->AddPopupMenuItem(nullptr, "-", nullptr, true, false, false, nullptr);
    }
    for (TvtSubSelectStatementProxy* proxy : subQueries) {
        TvtSubQuery* sub = proxy->GetSubQuery();
        if (!sub)
            continue;
        // The menu entry runs later, when the sub-query may already be deleted. The token is
        // tested first, so the plain pointer is not used after that.
        std::weak_ptr<char> life = sub->LifeToken();
        TvtQueryBuilder* builder = builder_;
        builder_->AddPopupMenuItem(nullptr, sub->GetCaption(), sub, true, false, false, [builder, sub, life] {
            if (!life.expired())
                builder->SetActiveSubQuery(sub);
        });
    }
    builder_->Events().DoValidatePopupMenu(item, control_);
    const QPoint at = editor_->Button()->mapToGlobal(editor_->Button()->rect().bottomLeft());
    builder_->PopupMenuAt(at.x(), at.y());
}

void TvtQBSelectListGrid::ShowCustomExpressionBuilder() {
    TvtSelectItem* item = model_.ItemAt(editRow_);
    // Without a handler there is nothing to open, so the typed text is not even committed.
    if (!item || !builder_->Events().OnCustomExpressionBuilder || editRow_ > list_->GetCount())
        return;
    QPointer<TvtQBSelectListGrid> self(this);
    if (!CommitEditor() || !self)
        return;
    // Fetched again because the commit may have replaced or removed the item.
    item = model_.ItemAt(editRow_);
    if (!item)
        return;
    // Read from the model after the commit, so the handler gets the text as the model holds it and
    // not as it was typed.
    const std::string text = model_.CellText(editCol_, editRow_);
    int criterion = -1;
    ExpressionOrCriteria(editCol_, &criterion);
    // The handler gets the editor's place relative to its window, not to the screen.
    const QPoint topLeft = editor_->mapTo(window(), QPoint(0, 0));
    // The parameters are shared, so a handler can keep them after this call returns. A criterion
    // of -1 stands for the expression.
    auto params = std::make_shared<vtqbgrid::TvtExpressionBuilderParams>(text, topLeft.x(), topLeft.y(),
                                                                          editor_->width(), editor_->height(),
                                                                          criterion, item);
    try {
        builder_->Events().OnCustomExpressionBuilder(*builder_, params);
    } catch (...) {
        ShowCurrentException();
    }
    if (!self || !Alive())
        return;
    // The host may have changed the row (or removed it): show what is now.
    editCol_ = editRow_ = -1;
    // With the editor's cell cleared above, PlaceEditor takes it as moved and loads the text
    // again, even if the editor was dirty.
    PlaceEditor();
    if (!editor_->isHidden())
        editor_->SelectAll();
}

void TvtQBSelectListGrid::EditorContextMenu(const QPoint& global) {
    TvtSelectItem* item = model_.ItemAt(editRow_);
    QPointer<TvtQBSelectListGrid> self(this);
    // The menu's actions run later and may find the editor gone, so they hold guarded pointers and
    // do nothing in that case.
    QPointer<QLineEdit> edit(editor_->Edit());
    builder_->ClearPopupMenu();
    if (builder_->GetUseCustomExpressionBuilder())
        builder_->AddPopupMenuItem(nullptr, vtQBLocalizedString("vtQBExpressionBuilder", "Expression Builder"), item,
                                   true, false, true, [self] {
                                       if (self)
                                           self->ShowCustomExpressionBuilder();
                                   });
    builder_->AddPopupMenuItem(nullptr, vtQBLocalizedString("vtQBInsertSubQuery", "Insert Sub-Query"), item, true,
                               false, false, [self] {
                                   if (self)
                                       self->editor_->InsertSubQuery();
                               });
    TvtMenuItem& sub = builder_->AddPopupMenuItem(nullptr, vtQBLocalizedString("vtQBEditSubMenu", "Edit"), item, true,
                                                  false, false, nullptr);
    // Selection and clipboard are looked at once, while the menu is built: Cut and Copy need a
    // selection, Paste needs text in the clipboard.
    const bool selected = editor_->Edit()->hasSelectedText();
    const bool clipboard = QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty();
    builder_->AddPopupMenuItem(&sub, vtQBLocalizedString("vtQBCut", "Cut"), item, selected, false, false, [edit] {
        if (edit)
            edit->cut();
    });
    builder_->AddPopupMenuItem(&sub, vtQBLocalizedString("vtQBCopy", "Copy"), item, selected, false, false, [edit] {
        if (edit)
            edit->copy();
    });
    builder_->AddPopupMenuItem(&sub, vtQBLocalizedString("vtQBPaste", "Paste"), item, clipboard, false, false, [edit] {
        if (edit)
            edit->paste();
    });
    builder_->AddPopupMenuItem(&sub, "-", nullptr, true, false, false, nullptr);
    builder_->AddPopupMenuItem(&sub, vtQBLocalizedString("vtQBSelectAll", "Select All"), item, true, false, false,
                               [edit] {
                                   if (edit)
                                       edit->selectAll();
                               });
    builder_->Events().DoValidatePopupMenu(item, control_);
    builder_->PopupMenuAt(global.x(), global.y());
}

namespace {

// The datasource of a fields list (nil for any other widget).
TvtDatasource* DatasourceOfFieldsList(QWidget* source) {
    // Walks up the parents from the list to the window that holds it. A source of another kind, or
    // a list outside such a window, gives a null result.
    auto* fields = qobject_cast<TvtQBFieldsList*>(source);
    for (QWidget* w = fields ? fields->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* window = qobject_cast<TvtQBDatasourceWindow*>(w))
            return window->Datasource();
    return nullptr;
}

}  // namespace

bool TvtQBSelectListGrid::AcceptsFieldDrop(QWidget* source) const {
    TvtDatasource* datasource = Alive() ? DatasourceOfFieldsList(source) : nullptr;
    // Only fields from a datasource of the same union sub-query are taken; this select list cannot
    // output a field from another one.
    return datasource && datasource->GetUnionSubQuery() == list_->GetUnionSubQuery();
}

void TvtQBSelectListGrid::DropField(QWidget* source, int sourceRow, const QPoint& viewportPoint) {
    // The drop is tested again in its own right, and a typed text is saved first because the new
    // item can shift the rows.
    if (!AcceptsFieldDrop(source) || !CommitEditor())
        return;
    auto* fields = qobject_cast<TvtQBFieldsList*>(source);
    TvtDatasource* datasource = DatasourceOfFieldsList(source);
    if (sourceRow < 0 || sourceRow >= fields->count())
        return;
    // Nil field: the all-columns item.
    TvtMetadataField* field = fields->FieldAt(sourceRow);
    // On the header row or outside the cells: before the empty last row.
    const int at = viewportPoint.y() < 0 ? 0 : rowAt(viewportPoint.y()) + 1;
    // A drop on the first row gives 1. The header and the space below the rows both give 0, which
    // is passed on as -1, meaning no particular row.
    const int index = model_.DropInsertIndex(at < 1 ? -1 : at);
    try {
        // A handler can refuse the field, and the list is then left untouched.
        if (!builder_->Events().DoDatasourceFieldAdding(datasource, field))
            return;
        TvtSelectItem* item = nullptr;
        {
            TvtUpdateScope scope(list_);
            // The inner block ends the update scope before the added event is raised, so the
            // handler runs outside the update. The all-columns item is passed as an empty name.
            item = list_->OutputField(datasource, field ? field->GetNameStr() : std::string(), index);
        }
        builder_->Events().DoDatasourceFieldAdded(datasource, field, item);
    } catch (...) {
        ShowCurrentException();
    }
}

// ---- TvtQBSelectListGridControl ----

TvtQBSelectListGridControl::TvtQBSelectListGridControl(TvtQBSelectListGrid* grid) : grid_(grid) {
    // The grid needs this pointer because it passes the control along with its events.
    grid->SetControl(this);
}

// The grid may already have been deleted by its parent widget, in which case the guarded pointer
// is null and nothing is left to do. Otherwise its link back is cleared first, so it does not
// point to this object while it is being destroyed.
TvtQBSelectListGridControl::~TvtQBSelectListGridControl() {
    if (grid_)
        grid_->SetControl(nullptr);
    delete grid_.data();
}

void TvtQBSelectListGridControl::UpdateControl(TvtQueryBuilderControlOwner*) {
    if (!grid_)
        return;
    TvtQueryBuilder* b = grid_->Builder();
    grid_->setFrameShape(b->Appearance().GetBorderStyle() == qbbsUltraFlat || b->Appearance().GetBorderStyle() == qbbsNone ? QFrame::NoFrame
                                                                                                    : QFrame::StyledPanel);
    QPalette pal = grid_->palette();
    // The cells and the unfocused editor line both fill their background with the Base colour.
    pal.setColor(QPalette::Base, VtColorToQColor(b->Appearance().GetGridColor().Value, QPalette()));
    grid_->setPalette(pal);
    const TvtFont& font = b->Appearance().GetGridFont();
    // Name and size apply separately: an empty name or a size of 0 leaves that part of the font as
    // it was.
    if (!font.Name.empty() || font.Size > 0) {
        QFont f = grid_->font();
        if (!font.Name.empty())
            f.setFamily(QString::fromStdString(font.Name));
        if (font.Size > 0)
            f.setPointSize(font.Size);
        grid_->setFont(f);
    }
    // Comes after the font is set, because the rebuild measures the captions to find the column
    // widths.
    grid_->RebuildColumns();
}

void TvtQBSelectListGridControl::SetVisible(bool visible) {
    if (grid_)
        grid_->setVisible(visible);
}

void TvtQBSelectListGridControl::RebuildColumns() {
    if (grid_)
        grid_->RebuildColumns();
}

// Rows count from 0 here and from 1 in the grid, so grid row 3 is reported as 2.
int TvtQBSelectListGridControl::GetRow() const { return grid_ ? grid_->CurrentGridRow() - 1 : -1; }

void TvtQBSelectListGridControl::SetRow(int row) {
    if (!grid_)
        return;
    // Keeps the column the user is in; with no current cell it falls back to the second data
    // column, as a click on the row header does.
    const int col = grid_->CurrentGridCol() >= 0 ? grid_->CurrentGridCol() : grid_->GridModel().FixedCols() + 1;
    grid_->SetCurrentCell(col, row + 1);
}
