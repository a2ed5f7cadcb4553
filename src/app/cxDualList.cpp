/*
 * Shows two tree lists side by side and moves entries, plain or under one level of groups, between
 * them by button, double click or drag. Items start on the left; transfers end in MoveMarked,
 * which takes rows out of one model and hands them to InsertOrdered for the other. Each entry
 * carries a number from one counter that puts it back in its original place, except on the right
 * with destinationOrder_ set, where rows keep their order of arrival and can be shifted up and
 * down. UpdateButtons then decides which buttons are enabled and where the keyboard focus goes.
 */
#include "app/cxDualList.h"

#include "ui/LocalizedText.h"
#include "platform/sys/AppServices.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>

namespace {

// Data kept on the items themselves, so it travels with a row from one model to the other: the
// order number, the caller's 64-bit value and the group mark.
constexpr int kInsertionRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
constexpr int kGroupRole = Qt::UserRole + 3;


// Plain items never get the group mark, and their missing value reads as false. Null is accepted
// and is no group.
bool IsGroup(const QStandardItem* item) { return item && item->data(kGroupRole).toBool(); }

}  // namespace

TcxDualList::TcxDualList(QWidget* parent, bool destinationOrder)
    : QWidget(parent), destinationOrder_(destinationOrder) {
    auto makeList = [this](QStandardItemModel*& model, const char* name) {
        auto* view = new QTreeView(this);
        view->setObjectName(name);
        model = new QStandardItemModel(0, 1, view);
        view->setModel(model);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setRootIsDecorated(false);
        view->setExpandsOnDoubleClick(false);
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->viewport()->installEventFilter(this);
        view->header()->setSectionsClickable(false);
        view->header()->setStretchLastSection(true);
        // left_ is read when the double click comes, not here, where makeList has not yet returned
        // the view to be stored in it.
        connect(view, &QTreeView::doubleClicked, this, [this, view] { Move(view == left_, false); });
        return view;
    };
    left_ = makeList(leftModel_, "lvLeft");
    right_ = makeList(rightModel_, "lvRight");
    const char* hints[4][2] = {{"sAddAll", "Add all"},
                               {"sAddSelected", "Add selected"},
                               {"sRemoveSelected", "Remove selected"},
                               {"sRemoveAll", "Remove all"}};
    const char* captions[4] = {">>", ">", "<", "<<"};
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new QPushButton(captions[i], this);
        buttons_[i]->setToolTip(Text(hints[i][0], hints[i][1]));
        buttons_[i]->setAccessibleName(buttons_[i]->toolTip());
        // The first two buttons move to the right, the outer two move everything: i = 2 gives
        // Move(false, false), the selected rows back to the left.
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { Move(i < 2, i == 0 || i == 3); });
    }
    if (destinationOrder_) {
        const struct {
            TButton button;
            const char* id;
            const char* hint;
            QStyle::StandardPixmap arrow;
        } moves[2] = {{btMoveUp, "sMoveUp", "Move up", QStyle::SP_ArrowUp},
                      {btMoveDown, "sMoveDown", "Move down", QStyle::SP_ArrowDown}};
        for (const auto& m : moves) {
            auto* button = new QPushButton(style()->standardIcon(m.arrow), QString(), this);
            button->setToolTip(Text(m.id, m.hint));
            button->setAccessibleName(button->toolTip());
            buttons_[m.button] = button;
        }
        connect(buttons_[btMoveUp], &QPushButton::clicked, this, &TcxDualList::MoveUp);
        connect(buttons_[btMoveDown], &QPushButton::clicked, this, &TcxDualList::MoveDown);
    }
    for (QTreeView* view : {left_, right_})
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    resize(200, 200);
    UpdateButtons();
}

void TcxDualList::SetCaptions(const QString& left, const QString& right) {
    leftModel_->setHorizontalHeaderLabels({left});
    rightModel_->setHorizontalHeaderLabels({right});
}

void TcxDualList::SetCenterAlign(bool on) {
    centerAlign_ = on;
    ArrangeControls();
}

void TcxDualList::SetButtonsWidth(int width) {
    buttonWidth_ = width;
    ArrangeControls();
}

void TcxDualList::BeginUpdate() { ++updating_; }

// Calls nest: AddGroup and AddItem skip their own button refresh until the count is back at 0. A
// call without a matching BeginUpdate leaves the count at 0 and just refreshes.
void TcxDualList::EndUpdate() {
    if (updating_ > 0)
        --updating_;
    if (updating_ == 0)
        UpdateButtons();
}

void TcxDualList::Clear() {
    // Clearing a QStandardItemModel also drops its header and column, so the captions are read
    // first; setting them again brings the column back.
    const QString leftCaption = leftModel_->headerData(0, Qt::Horizontal).toString();
    const QString rightCaption = rightModel_->headerData(0, Qt::Horizontal).toString();
    leftModel_->clear();
    rightModel_->clear();
    SetCaptions(leftCaption, rightCaption);
    groups_.clear();
    insertion_ = 0;
    left_->setRootIsDecorated(false);
    right_->setRootIsDecorated(false);
    UpdateButtons();
}

// Returns the group's position in groups_, which is what AddItem, MoveItemsToRight and Chosen use
// as the group number. It holds wherever the group's row moves, until Clear. Rows are matched to
// groups by name, so names need to be unique.
int TcxDualList::AddGroup(const QString& name, const QIcon& icon) {
    auto* group = new QStandardItem(icon, name);
    group->setData(insertion_++, kInsertionRole);
    group->setData(true, kGroupRole);
    group->setData(qint64(0), kDataRole);
    QFont font = group->font();
    font.setBold(true);
    group->setFont(font);
    leftModel_->appendRow(group);
    groups_ << name;
    // Both lists get the expand marks, because a group can turn up on the right as soon as one of
    // its items moves there.
    left_->setRootIsDecorated(true);
    right_->setRootIsDecorated(true);
    left_->expand(group->index());
    if (!updating_)
        UpdateButtons();
    return static_cast<int>(groups_.size()) - 1;
}

// Puts the item under its group on the left, or at the top level when the number is out of range,
// such as -1. The new item has the highest order number so far, so appending keeps the left list
// sorted.
void TcxDualList::AddItem(const QString& text, const QIcon& icon, int group, qint64 data) {
    auto* item = new QStandardItem(icon, text);
    item->setData(insertion_++, kInsertionRole);
    item->setData(data, kDataRole);
    QStandardItem* parent = nullptr;
    if (group >= 0 && group < groups_.size())
        parent = FindGroup(*leftModel_, groups_[group]);
    if (parent)
        parent->appendRow(item);
    else
        leftModel_->appendRow(item);
    // With no row current yet, the new one becomes current, so that Add selected has something to
    // act on from the start.
    if (!left_->currentIndex().isValid() && !left_->selectionModel()->hasSelection())
        left_->setCurrentIndex(item->index());
    if (!updating_)
        UpdateButtons();
}

// Searches the top level only, since groups do not nest, and returns the first match or null. The
// group check keeps a plain item with the same text from being taken for the group.
QStandardItem* TcxDualList::FindGroup(QStandardItemModel& model, const QString& name) const {
    for (int r = 0; r < model.rowCount(); ++r)
        if (IsGroup(model.item(r)) && model.item(r)->text() == name)
            return model.item(r);
    return nullptr;
}

// Inserts the row before the first sibling with a higher order number, at the top level when
// parent is null. With siblings 0, 2 and 5, a row numbered 3 goes in at position 2. This needs
// siblings already sorted by number; with keepArrivalOrder the row just goes to the end.
void TcxDualList::InsertOrdered(QStandardItem* parent, QStandardItemModel& model, QList<QStandardItem*> row,
                                bool keepArrivalOrder) {
    const int rows = parent ? parent->rowCount() : model.rowCount();
    int at = rows;
    if (!keepArrivalOrder) {
        const int key = row.first()->data(kInsertionRole).toInt();
        // If the last sibling's number is not higher, the loop never starts and the row is
        // appended, which spares a scan per row when many arrive in order.
        QStandardItem* last = rows ? (parent ? parent->child(rows - 1) : model.item(rows - 1)) : nullptr;
        for (int r = 0; last && last->data(kInsertionRole).toInt() > key && r < rows; ++r) {
            QStandardItem* other = parent ? parent->child(r) : model.item(r);
            if (other->data(kInsertionRole).toInt() > key) {
                at = r;
                break;
            }
        }
    }
    if (parent)
        parent->insertRow(at, row);
    else
        model.insertRow(at, row);
}

// Finds the group's counterpart in the target list or makes one, so a group whose items are split
// has a row on each side. clone copies text, icon, font and the stored roles but not the children;
// the copied order number places the new row among the target's entries.
QStandardItem* TcxDualList::TakeGroupOrCreate(QStandardItemModel& target, const QStandardItem& sourceGroup,
                                              bool expand, QTreeView& targetView) {
    QStandardItem* group = FindGroup(target, sourceGroup.text());
    if (!group) {
        group = sourceGroup.clone();
        InsertOrdered(nullptr, target, {group}, &target == rightModel_ && destinationOrder_);
    }
    if (expand)
        targetView.expand(group->index());
    return group;
}

void TcxDualList::MoveRows(QTreeView& from, QTreeView& to, bool all) {
    auto& source = static_cast<QStandardItemModel&>(*from.model());
    // The rows are collected before any is moved, because taking rows out changes the selection
    // and the current row. The current row counts as chosen even when it is not selected.
    QSet<QStandardItem*> marked;
    for (const QModelIndex& index : from.selectionModel()->selectedIndexes())
        marked.insert(source.itemFromIndex(index));
    if (from.currentIndex().isValid())
        marked.insert(source.itemFromIndex(from.currentIndex()));
    MoveMarked(from, to, all, marked);
}

// Walks the source from top to bottom and moves each chosen row; a chosen group takes all its
// children along. Marks are item pointers and not indexes, since row numbers shift as rows leave.
// Walking in order also keeps the moved rows in their relative order when they are appended on
// arrival.
void TcxDualList::MoveMarked(QTreeView& from, QTreeView& to, bool all, const QSet<QStandardItem*>& marked) {
    auto& source = static_cast<QStandardItemModel&>(*from.model());
    auto& target = static_cast<QStandardItemModel&>(*to.model());
    const bool arrival = &target == rightModel_ && destinationOrder_;
    const QModelIndex current = from.currentIndex();
    auto chosen = [&](const QModelIndex& index) { return all || marked.contains(source.itemFromIndex(index)); };
    // The row that takes the focus when the focused one goes: its next
    // sibling, else the previous one, else its parent.
    QPersistentModelIndex nextFocus;
    if (current.isValid()) {
        const QModelIndex parent = current.parent();
        const int rows = source.rowCount(parent);
        if (current.row() + 1 < rows)
            nextFocus = source.index(current.row() + 1, 0, parent);
        else if (current.row() > 0)
            nextFocus = source.index(current.row() - 1, 0, parent);
        else
            nextFocus = parent;
    }
    bool moved = false;
    // r advances only past rows that stay: after a row is taken the next one has slid into its
    // place, and stepping on would skip it.
    for (int r = 0; r < source.rowCount();) {
        QStandardItem* entry = source.item(r);
        const bool entryMoves = chosen(entry->index());
        if (!IsGroup(entry)) {
            if (entryMoves) {
                InsertOrdered(nullptr, target, source.takeRow(r), arrival);
                moved = true;
                continue;
            }
            ++r;
            continue;
        }
        const bool expanded = from.isExpanded(entry->index());
        QStandardItem* targetGroup = nullptr;
        bool lostChildren = false;
        for (int c = 0; c < entry->rowCount();) {
            QStandardItem* child = entry->child(c);
            const bool selected = marked.contains(child);
            if (entryMoves || selected) {
                // The target group is looked up when the first child moves, so a group with
                // nothing to move leaves no empty row on the other side. A child that was itself
                // marked opens the group there, so that it can be seen; otherwise the group keeps
                // the state it had here.
                if (!targetGroup)
                    targetGroup = TakeGroupOrCreate(target, *entry, expanded || selected, to);
                else if (selected)
                    to.expand(targetGroup->index());
                InsertOrdered(targetGroup, target, entry->takeRow(c), arrival);
                lostChildren = true;
                moved = true;
                continue;
            }
            ++c;
        }
        // A group goes when it was chosen or when its last child has just left. lostChildren keeps
        // a group that was empty from the start and not chosen.
        if (entryMoves || (lostChildren && entry->rowCount() == 0)) {
            // A chosen group without children never reached the lookup above, so its counterpart
            // is made here, before the row is deleted; otherwise the group would be lost.
            if (entryMoves && !targetGroup)
                TakeGroupOrCreate(target, *entry, expanded, to);
            source.removeRow(r);
            moved = true;
            continue;
        }
        ++r;
    }
    if (nextFocus.isValid() && !current.isValid())
        nextFocus = QPersistentModelIndex();
    // nextFocus is a persistent index: it follows its row as others leave and turns invalid if
    // that row moves too. It is used only when the view has no current row of its own.
    if (!from.currentIndex().isValid() && nextFocus.isValid())
        from.setCurrentIndex(nextFocus);
    if (from.currentIndex().isValid())
        from.scrollTo(from.currentIndex());
    // A target without a current row gets its first one as current, with NoUpdate so that it is
    // not also shown as selected.
    if (to.currentIndex().isValid())
        to.scrollTo(to.currentIndex());
    else if (target.rowCount() > 0)
        to.selectionModel()->setCurrentIndex(target.index(0, 0), QItemSelectionModel::NoUpdate);
    // Sent once per transfer, however many rows moved, and before the buttons are refreshed.
    if (moved)
        emit itemsMoved();
    UpdateButtons();
}

void TcxDualList::Move(bool toRight, bool all) {
    if (toRight)
        MoveRows(*left_, *right_, all);
    else
        MoveRows(*right_, *left_, all);
}

void TcxDualList::MoveUp() { SwapWithSibling(-1); }

void TcxDualList::MoveDown() { SwapWithSibling(1); }

// The sibling at the offset from the focused entry is taken out and put back
// on the focused entry's other side, so the focused entry, its selection and
// its expansion stay as they are; the sibling keeps its own.
void TcxDualList::SwapWithSibling(int offset) {
    if (!destinationOrder_ || !isEnabled())
        return;
    const QModelIndex current = right_->currentIndex();
    if (!current.isValid())
        return;
    const QModelIndex parentIndex = current.parent();
    // Either way the sibling goes back in at the focused entry's old row.
    const int at = current.row();
    // Moving up from row 2 takes out row 1, the focused entry slides to 1 and the sibling goes in
    // at 2. Moving down takes out row 3 and puts it in at 2, which pushes the focused entry to 3.
    // The bounds check below stays within one parent, so an item cannot leave its group.
    const int row = at + offset;
    if (row < 0 || row >= rightModel_->rowCount(parentIndex))
        return;
    const QModelIndex sibling = rightModel_->index(row, 0, parentIndex);
    // The view forgets both states when the row is taken out, so they are read first and restored
    // on the new index.
    const bool expanded = right_->isExpanded(sibling);
    const bool selected = right_->selectionModel()->isSelected(sibling);
    QStandardItem* parent = rightModel_->itemFromIndex(parentIndex);
    QList<QStandardItem*> taken = parent ? parent->takeRow(row) : rightModel_->takeRow(row);
    if (parent)
        parent->insertRow(at, taken);
    else
        rightModel_->insertRow(at, taken);
    const QModelIndex back = taken.first()->index();
    if (expanded)
        right_->expand(back);
    if (selected)
        right_->selectionModel()->select(back, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    right_->scrollTo(right_->currentIndex());
    UpdateButtons();
}

bool TcxDualList::MoveItemToRight(const QString& text, int group) { return MoveItemsToRight({{text, group}}) > 0; }

// Resolves all names against the left list first and then moves them in one pass, so no lookup
// meets a half-moved list. Names that are not found are skipped, and several requests for the same
// row count once.
int TcxDualList::MoveItemsToRight(const std::vector<std::pair<QString, int>>& items) {
    // Top-level entries and children by text; a group of -1 takes a
    // top-level entry of that text, else an item of that text in any group.
    QHash<QString, QStandardItem*> topLevel;
    QHash<QString, QList<QStandardItem*>> children;
    for (int r = 0; r < leftModel_->rowCount(); ++r) {
        QStandardItem* entry = leftModel_->item(r);
        topLevel.insert(entry->text(), entry);
        for (int c = 0; IsGroup(entry) && c < entry->rowCount(); ++c)
            children[entry->child(c)->text()].append(entry->child(c));
    }
    QSet<QStandardItem*> marked;
    for (const auto& [text, group] : items) {
        if (group < 0) {
            // A group's own name matches here too, and marks the whole group.
            if (QStandardItem* entry = topLevel.value(text)) {
                marked.insert(entry);
                continue;
            }
            for (QStandardItem* child : children.value(text))
                marked.insert(child);
            continue;
        }
        if (group >= groups_.size())
            continue;
        for (QStandardItem* child : children.value(text))
            if (child->parent()->text() == groups_[group])
                marked.insert(child);
    }
    if (marked.isEmpty())
        return 0;
    // Blocks this widget's signals so that itemsMoved is not sent for a move made by code, then
    // restores the earlier state, which may already have been blocked.
    const bool quiet = signalsBlocked();
    blockSignals(true);
    MoveMarked(*left_, *right_, false, marked);
    blockSignals(quiet);
    // Counts marked rows, not items: a group marked by its name counts as 1 whatever the number of
    // its children.
    return static_cast<int>(marked.size());
}

// Counts items and not group rows: one plain entry and a group of three give 4, and an empty group
// adds nothing.
int TcxDualList::SelectedCount() const {
    int count = 0;
    for (int r = 0; r < rightModel_->rowCount(); ++r) {
        QStandardItem* entry = rightModel_->item(r);
        count += IsGroup(entry) ? entry->rowCount() : 1;
    }
    return count;
}

// Lists the right side from top to bottom, so with destinationOrder_ the result follows the order
// the user arranged. Plain entries get group -1; group rows are not listed themselves.
std::vector<TcxDualList::TChosen> TcxDualList::Chosen() const {
    std::vector<TChosen> list;
    for (int r = 0; r < rightModel_->rowCount(); ++r) {
        QStandardItem* entry = rightModel_->item(r);
        if (!IsGroup(entry)) {
            list.push_back({entry->text(), -1, entry->data(kDataRole).toLongLong()});
            continue;
        }
        const int group = static_cast<int>(groups_.indexOf(entry->text()));
        for (int c = 0; c < entry->rowCount(); ++c)
            list.push_back({entry->child(c)->text(), group, entry->child(c)->data(kDataRole).toLongLong()});
    }
    return list;
}

void TcxDualList::UpdateButtons() {
    const bool on = isEnabled();
    auto hasFocusOrSelection = [](QTreeView* v) {
        return v->currentIndex().isValid() || v->selectionModel()->hasSelection();
    };
    // Same order as buttons_, which the loops below rely on. A current row is enough for the
    // selected buttons, because MoveRows takes it along even when it is not selected.
    bool enabled[6] = {on && leftModel_->rowCount() > 0, on && hasFocusOrSelection(left_),
                       on && hasFocusOrSelection(right_), on && rightModel_->rowCount() > 0, false, false};
    if (destinationOrder_) {
        const QModelIndex current = right_->currentIndex();
        enabled[btMoveUp] = on && current.isValid() && current.row() > 0;
        enabled[btMoveDown] = on && current.isValid() && current.row() + 1 < rightModel_->rowCount(current.parent());
    }
    // A button about to be disabled while it has the keyboard focus would
    // hand it to the next button in the chain, the opposite one ("<<" after
    // ">>"), which the next Enter or Space would press. The focus goes to the
    // list the items went to instead (Enter there presses the window's
    // default button) or, with that list empty, to the other one.
    for (int b = 0; b < 6; ++b)
        if (buttons_[b] && buttons_[b]->hasFocus() && !enabled[b]) {
            const bool toRight = b == btAddAll || b == btAddSelected || b == btMoveUp || b == btMoveDown;
            QTreeView* list = toRight ? right_ : left_;
            QTreeView* other = toRight ? left_ : right_;
            QTreeView* target = list->model()->rowCount() > 0 || other->model()->rowCount() == 0 ? list : other;
            if (on && target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
        }
    for (int b = 0; b < 6; ++b)
        if (buttons_[b])
            buttons_[b]->setEnabled(enabled[b]);
}

// Gives the lists equal widths with 4 pixels on either side of the buttons. At width 200 and
// buttonWidth_ 30, each list is 81 wide, the buttons start at 85 and the right list at 119. With
// destinationOrder_, 38 pixels are set aside first: lists of 62, the right one at 100 and the move
// buttons at 166.
void TcxDualList::ArrangeControls() {
    const int w = width() - (destinationOrder_ ? buttonWidth_ + 8 : 0);
    const int listWidth = (w - (buttonWidth_ + 8)) / 2;
    const int h = height();
    left_->setGeometry(0, 0, listWidth, h);
    const int bh = buttons_[0]->sizeHint().height();
    const int x = listWidth + 4;
    for (int i = 0; i < 4; ++i) {
        int top;
        // For a height of 200 and buttons 24 high, centred tops are 44, 72, 100 and 128. Otherwise
        // they are 0, 26, 80 and 106, which leaves a wider gap between the add pair and the remove
        // pair.
        if (centerAlign_)
            top = (h - 4 * (bh + 4)) / 2 + i * (bh + 4);
        else
            top = i == 0 ? 0 : i == 1 ? bh + 2 : i == 2 ? 2 * bh + 32 : 3 * bh + 34;
        buttons_[i]->setGeometry(x, top, buttonWidth_, bh);
    }
    right_->setGeometry(x + buttonWidth_ + 4, 0, listWidth, h);
    if (destinationOrder_) {
        const int moveX = width() - buttonWidth_ - 4;
        // The move buttons line up with the two middle buttons, so those have to be placed first.
        buttons_[btMoveUp]->setGeometry(moveX, buttons_[btAddSelected]->y(), buttonWidth_, bh);
        buttons_[btMoveDown]->setGeometry(moveX, buttons_[btRemoveSelected]->y(), buttonWidth_, bh);
    }
}

void TcxDualList::resizeEvent(QResizeEvent*) { ArrangeControls(); }

void TcxDualList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The buttons are disabled one by one along with the widget, and Qt does not enable such
    // children again with their parent, so their state is worked out anew.
    if (event->type() == QEvent::EnabledChange)
        UpdateButtons();
}

// Takes over drag and drop on the two viewports, where a scroll area gets these events. Returning
// true keeps the tree view's own handling from inserting copies of the dragged rows. Only drags
// from the opposite list are accepted.
bool TcxDualList::eventFilter(QObject* watched, QEvent* event) {
    QTreeView* target = watched == left_->viewport() ? left_ : watched == right_->viewport() ? right_ : nullptr;
    if (!target)
        return QWidget::eventFilter(watched, event);
    QTreeView* other = target == left_ ? right_ : left_;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->source() == other)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->source() == other) {
            // After a drag that ends as a move, the source view removes its selected rows itself.
            // Move has already taken the rows out, so the action is set to ignore to keep the view
            // from deleting others.
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            Move(target == right_, false);
        } else {
            drop->ignore();
        }
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}
