#pragma once
// A two-list selector: available items on the left, chosen items on the
// right, four buttons between them ("Add all", "Add selected", "Remove
// selected", "Remove all"), double clicks and drag and drop across. Items
// may sit under group entries (schemas); a group entry exists in a list
// only while it has items there. Both lists keep the order in which the
// items were added, so an item that goes back returns to its place; the
// destination-order variant keeps the right list in arrival order instead
// and adds "Move up" and "Move down" buttons that reorder the right list's
// focused entry among its siblings. The focused row of a list is moved
// along with its selection.

#include <QSet>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

class TcxDualList : public QWidget {
    Q_OBJECT
public:
    enum TButton {
        btAddAll = 0,
        btAddSelected = 1,
        btRemoveSelected = 2,
        btRemoveAll = 3,
        // Only in the destination-order variant (else Button gives null).
        btMoveUp = 4,
        btMoveDown = 5
    };

    explicit TcxDualList(QWidget* parent = nullptr, bool destinationOrder = false);

    void SetCaptions(const QString& left, const QString& right);
    void SetCenterAlign(bool on);
    void SetButtonsWidth(int width);

    // A batch of additions; the end updates the buttons.
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    // A group entry at the top of the left list; its group index.
    int AddGroup(const QString& name, const QIcon& icon = {});
    // An item on the left, at the top level (group -1) or under the group.
    void AddItem(const QString& text, const QIcon& icon, int group, qint64 data);
    // Moves the left entries of that text (under that group unless -1).
    bool MoveItemToRight(const QString& text, int group);
    // The same for many items in one move; the number of entries moved.
    int MoveItemsToRight(const std::vector<std::pair<QString, int>>& items);
    // Entries on the right, group entries not counted.
    int SelectedCount() const;

    struct TChosen {
        QString Text;
        int Group;
        qint64 Data;
    };
    // The right list's items in display order (group entries skipped).
    std::vector<TChosen> Chosen() const;

    // The move the buttons make (also for tests).
    void Move(bool toRight, bool all);
    // Destination order: the right list's focused entry before its previous
    // sibling, or its next sibling before it (the buttons' actions).
    void MoveUp();
    void MoveDown();

    QTreeView* LeftList() const { return left_; }
    QTreeView* RightList() const { return right_; }
    QPushButton* Button(TButton b) const { return buttons_[b]; }
    const QStringList& Groups() const { return groups_; }

signals:
    void itemsMoved();

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ArrangeControls();
    void UpdateButtons();
    QStandardItem* FindGroup(QStandardItemModel& model, const QString& name) const;
    QStandardItem* TakeGroupOrCreate(QStandardItemModel& target, const QStandardItem& sourceGroup, bool expand,
                                     QTreeView& targetView);
    void InsertOrdered(QStandardItem* parent, QStandardItemModel& model, QList<QStandardItem*> row,
                       bool keepArrivalOrder);
    void MoveRows(QTreeView& from, QTreeView& to, bool all);
    void MoveMarked(QTreeView& from, QTreeView& to, bool all, const QSet<QStandardItem*>& marked);
    void SwapWithSibling(int offset);

    QTreeView* left_;
    QTreeView* right_;
    QStandardItemModel* leftModel_;
    QStandardItemModel* rightModel_;
    QPushButton* buttons_[6] = {};
    QStringList groups_;
    int insertion_ = 0;
    int updating_ = 0;
    bool centerAlign_ = false;
    bool destinationOrder_;
    int buttonWidth_ = 23;
};
