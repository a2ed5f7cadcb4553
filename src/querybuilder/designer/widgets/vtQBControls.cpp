/*
 * Provides the base widgets of the designer and the drawing helpers they share. The check list and
 * the grid each install a delegate that calls back into the widget's virtual methods, so a derived
 * class supplies the painting or the cell texts without touching the delegate. The splitter
 * resizes a neighbouring panel by fixing its width or height, and the datasource frame reserves a
 * caption strip for its derived classes to paint. The base versions of these hooks do nothing or
 * return nothing.
 */
#include "querybuilder/designer/widgets/vtQBControls.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

// ---- TvtSplitterBase ----

TvtSplitterBase::TvtSplitterBase(QWidget* parent) : QFrame(parent) {
    SetThickness(4);
}

void TvtSplitterBase::DockRightOfPanel(QWidget* panel) {
    control_ = panel;
    // The side is set before SetThickness, which asks Horizontal() which dimension to fix.
    align_ = alLeft;
    SetThickness(4);
}

void TvtSplitterBase::DockLeftOfPanel(QWidget* panel) {
    control_ = panel;
    align_ = alRight;
    SetThickness(4);
}

void TvtSplitterBase::DockAbovePanel(QWidget* panel) {
    control_ = panel;
    align_ = alBottom;
    SetThickness(4);
}

void TvtSplitterBase::SetThickness(int value) {
    if (Horizontal()) {
        setFixedWidth(value);
        // Frees the other dimension, which an earlier docking in the other direction may have
        // fixed; without this the splitter would stay a small square.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(value);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setCursor(Qt::SplitVCursor);
    }
}

int TvtSplitterBase::PanelSize() const {
    if (!control_)
        return 0;
    return Horizontal() ? control_->width() : control_->height();
}

void TvtSplitterBase::SetPanelSize(int size) {
    if (!control_)
        return;
    // Dragging past the panel's edge gives a negative size, which is held at 0.
    size = std::max(size, 0);
    if (Horizontal())
        control_->setFixedWidth(size);
    else
        control_->setFixedHeight(size);
}

void TvtSplitterBase::CollapsePanel() {
    // A panel already at 0 is left alone, so collapsing twice does not overwrite the saved size
    // with 0.
    if (const int size = PanelSize(); size != 0) {
        savedSize_ = size;
        SetPanelSize(0);
    }
}

void TvtSplitterBase::RestorePanel() {
    // Only a collapsed panel is restored; 30 is used when no size was ever saved.
    if (control_ && PanelSize() == 0)
        SetPanelSize(savedSize_ != 0 ? savedSize_ : 30);
}

void TvtSplitterBase::mousePressEvent(QMouseEvent* event) {
    // Global coordinates, because the splitter moves with the panel during the drag and its local
    // ones would shift under the mouse.
    pressPos_ = Horizontal() ? event->globalPosition().toPoint().x() : event->globalPosition().toPoint().y();
    pressSize_ = PanelSize();
}

void TvtSplitterBase::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = event->globalPosition().toPoint();
    // Measured from the press and not from the last move, so the clamp at 0 adds up no error. A
    // press at 500 and a move to 530 take a left panel from 200 to 230 and a right one from 200 to
    // 170.
    const int delta = (Horizontal() ? p.x() : p.y()) - pressPos_;
    // A left panel grows as the splitter moves right; a right or bottom one
    // as it moves left or up.
    SetPanelSize(align_ == alLeft || align_ == alTop ? pressSize_ + delta : pressSize_ - delta);
}

void TvtSplitterBase::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QFrame::paintEvent(event);
}

// ---- TvtTreeViewBase ----

TvtTreeViewBase::TvtTreeViewBase(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible without the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void TvtTreeViewBase::BeginNodeUpdate() {
    // Calls nest: only the outermost pair switches repainting off and on, so each Begin needs its
    // End.
    if (updateDepth_++ == 0)
        setUpdatesEnabled(false);
}

void TvtTreeViewBase::EndNodeUpdate() {
    // An End without a Begin is ignored and cannot drive the depth below 0.
    if (updateDepth_ > 0 && --updateDepth_ == 0)
        setUpdatesEnabled(true);
}

int TvtTreeViewBase::GetNodeCount() const {
    int count = 0;
    // Visits the items of all levels, so the cost grows with the tree. The iterator wants a
    // non-const tree, hence the cast; nothing is changed.
    for (QTreeWidgetItemIterator it(const_cast<TvtTreeViewBase*>(this)); *it; ++it)
        ++count;
    return count;
}

QTreeWidgetItem* TvtTreeViewBase::AddChildNode(QTreeWidgetItem* parent, const QVariant& data) {
    // Without a parent the node becomes a top-level one; either constructor appends it and gives
    // it to the tree.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    node->setData(0, Qt::UserRole, data);
    return node;
}

void TvtTreeViewBase::mousePressEvent(QMouseEvent* event) {
    // The node under a right click becomes current before the base class handles the press, so a
    // context menu finds it as the current item.
    if (event->button() == Qt::RightButton)
        if (QTreeWidgetItem* node = itemAt(event->position().toPoint()))
            setCurrentItem(node);
    QTreeWidget::mousePressEvent(event);
}

// ---- TvtCheckListBox ----

namespace {

// Paints the check box at the left of the row and leaves the rest to the list's DrawListItem; the
// item's own text is not drawn here.
class TCheckListDelegate : public QStyledItemDelegate {
public:
    explicit TCheckListDelegate(TvtCheckListBox* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), list_->ItemHeight()};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize box = GetCheckBoxSize();
        const QRect boxRect(option.rect.left() + 2, option.rect.top(), box.width(), option.rect.height());
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        const int state = index.data(Qt::CheckStateRole).toInt() == Qt::Checked         ? 1
                          : index.data(Qt::CheckStateRole).toInt() == Qt::PartiallyChecked ? 2
                                                                                            : 0;
        DrawCheckBox(*painter, boxRect, state, option.state & QStyle::State_Enabled, option.palette);
        QRect rest = option.rect;
        // right() is the last pixel inside the box: with a row at 0 and an indicator 13 wide the
        // box covers 2 to 14 and the rest starts at 18.
        rest.setLeft(boxRect.right() + 4);
        list_->DrawListItem(*painter, index.row(), rest, option.state & QStyle::State_Selected);
    }

private:
    TvtCheckListBox* list_;
};

}  // namespace

TvtCheckListBox::TvtCheckListBox(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setItemDelegate(new TCheckListDelegate(this));
}

void TvtCheckListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    // The delegate takes the row height from the list, so the rows have to be laid out again.
    doItemsLayout();
}

int TvtCheckListBox::GetContentHeight() const {
    // Five rows of 18 with a frame of 1 need 90 + 2 + 4 = 96 pixels.
    return count() * itemHeight_ + 2 * frameWidth() + 4;
}

QListWidgetItem* TvtCheckListBox::AddItem(const QString& text, const QVariant& data) {
    auto* item = new QListWidgetItem(text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, data);
    return item;
}

// Draws nothing by itself; a derived class has to override it for its rows to show more than the
// check box.
void TvtCheckListBox::DrawListItem(QPainter& painter, int index, const QRect& rect, bool selected) {
    Q_UNUSED(painter);
    Q_UNUSED(index);
    Q_UNUSED(rect);
    Q_UNUSED(selected);
}

void TvtCheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click over the check box strip is dropped, so two quick clicks there do not count
    // as a double click on the item.
    if (event->position().x() > GetCheckBoxSize().width() + 2)
        QListWidget::mouseDoubleClickEvent(event);
}

// ---- TvtPageControlBase ----

void TvtPageControlBase::SetTabColor(const QColor& color) {
    if (color == tabColor_)
        return;
    tabColor_ = color;
    update();
}

// ---- TvtDrawGridBase ----

namespace {

// Reads and writes the cells through the grid's virtual methods instead of the model. These take
// the column first and then the row, the reverse of QTableWidget's order.
class TPickListDelegate : public QStyledItemDelegate {
public:
    explicit TPickListDelegate(TvtDrawGridBase* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStringList items;
        grid_->GetPickListItems(index.column(), index.row(), items);
        // A cell without pick items gets Qt's standard editor for its value.
        if (items.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        // Editable, so a text that is not among the items can be entered too.
        combo->setEditable(true);
        combo->addItems(items);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = grid_->GetCellText(index.column(), index.row());
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setEditText(text);
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            text = combo->currentText();
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            text = line->text();
        grid_->SetCellText(index.column(), index.row(), text);
        // All the cells are read again, since setting one may change what others show, and the
        // table's own item has not been updated yet.
        grid_->RefreshCells();
    }

private:
    TvtDrawGridBase* grid_;
};

}  // namespace

TvtDrawGridBase::TvtDrawGridBase(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new TPickListDelegate(this));
}

QString TvtDrawGridBase::GetCellText(int, int) const { return {}; }
void TvtDrawGridBase::SetCellText(int, int, const QString&) {}
void TvtDrawGridBase::GetPickListItems(int, int, QStringList& list) const { list.clear(); }

void TvtDrawGridBase::RefreshCells() {
    // Filling the cells would otherwise emit cellChanged for each one, as if the user had edited
    // them.
    const QSignalBlocker block(this);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* cell = item(r, c);
            // A cell has no item until one is set; the table owns the new one.
            if (!cell)
                setItem(r, c, cell = new QTableWidgetItem);
            cell->setText(GetCellText(c, r));
        }
}

// ---- TvtDataSourceControlBase ----

TvtDataSourceControlBase::TvtDataSourceControlBase(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    // The top margin keeps child layouts out of the caption strip.
    setContentsMargins(0, CaptionHeight(), 0, 0);
}

int TvtDataSourceControlBase::CaptionHeight() {
    return QFontMetrics(QApplication::font()).height() + 4;
}

QRect TvtDataSourceControlBase::GetCaptionRect() const {
    const int frame = frameWidth();
    // With a frame of 1 and a width of 200 the strip starts at 1 and is 198 wide.
    return {frame, frame, width() - 2 * frame, CaptionHeight()};
}

void TvtDataSourceControlBase::PaintNonClient(QPainter& painter) {
    Q_UNUSED(painter);
}

void TvtDataSourceControlBase::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The clip keeps a derived class's caption painting off the frame and the contents.
    painter.setClipRect(GetCaptionRect());
    PaintNonClient(painter);
}

// ---- Drawing helpers ----

TvtWaitCursor::TvtWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
// Qt stacks override cursors, so waits may nest and each object takes off one cursor, also when an
// exception ends the scope.
TvtWaitCursor::~TvtWaitCursor() { QApplication::restoreOverrideCursor(); }

QSize WideTextExtent(const QFontMetrics& metrics, const QString& text) {
    // An empty text has no height either, unlike what the font metrics would give.
    if (text.isEmpty())
        return {0, 0};
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void WideTextRect(QPainter& painter, const QRect& rect, int x, const QString& text, int y) {
    painter.save();
    if (painter.brush().style() != Qt::NoBrush)
        painter.fillRect(rect, painter.brush());
    // Right to left, the start moves by the text's width and one pixel: x 10 and a width of 50
    // give 61.
    if (painter.layoutDirection() == Qt::RightToLeft)
        x += painter.fontMetrics().horizontalAdvance(text) + 1;
    painter.setClipRect(rect);
    // The y passed in is the top of the text, while drawText wants the baseline, hence the ascent.
    painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
    painter.restore();
}

QSize GetCheckBoxSize() {
    // Measured at the first call and kept, so the rows and the painting agree on one size.
    static const QSize size = [] {
        QStyle* style = QApplication::style();
        return QSize(style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight));
    }();
    return size;
}

void DrawCheckBox(QPainter& painter, const QRect& rect, int state, bool enabled, const QPalette& palette) {
    const QSize size = GetCheckBoxSize();
    // Centred in the rectangle: a box of 13 by 13 in one of 13 by 20 starts 3 pixels down. A
    // rectangle smaller than the box cuts it off through the intersection below.
    QRect glyph(rect.left() + (rect.width() - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2,
                size.width(), size.height());
    glyph = glyph.intersected(rect);
    QStyleOptionButton option;
    option.rect = glyph;
    option.palette = palette;
    // 1 is checked, 2 partly checked, and any other value unchecked.
    option.state = state == 1 ? QStyle::State_On : state == 2 ? QStyle::State_NoChange : QStyle::State_Off;
    if (enabled)
        option.state |= QStyle::State_Enabled;
    painter.save();
    painter.setClipRect(glyph);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    painter.restore();
}
