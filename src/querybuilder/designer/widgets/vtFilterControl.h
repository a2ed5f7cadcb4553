#pragma once
// The filter builder's filter control: a tree of condition groups (AND, OR,
// NOT-AND) and conditions over the object's fields, edited with the row of
// editors under the tree. A value typed into the value box is taken as a
// value of the field's type (TFilterCriteria::TypedValueSQL): the tree shows
// the SQL it gives, and a text that is no such value is refused beside the
// box with the reason. It shows and edits a TFilterCriteria (the
// criteria and their SQL text live there, free of windows); the tree is
// rebuilt from the criteria in one batch after each change.

#include "querybuilder/designer/vtFilterCriteria.h"
#include "querybuilder/designer/widgets/vtQBControls.h"

#include <QPalette>
#include <QWidget>

#include <unordered_map>

class QComboBox;
class QLineEdit;
class QPushButton;
class QLabel;

class TvtFilterControl : public QWidget {
    Q_OBJECT
public:
    explicit TvtFilterControl(QWidget* parent = nullptr);

    TFilterCriteria& Criteria() { return criteria_; }
    const TFilterCriteria& Criteria() const { return criteria_; }
    // The fields the conditions may name (their order is the items' index)
    // and the kinds of their types.
    void SetFields(const std::vector<std::string>& names, const std::vector<TvtValueKind>& kinds = {});
    // Shows the criteria again (after they were changed from outside).
    void RebuildView();
    // The criteria and the view emptied.
    void Clear();
    std::string FilterText() const { return criteria_.FilterText(); }

    // Editing, as the buttons do it: a condition or a group is added to the
    // selected group (or the group of the selected condition, or the root).
    TFilterCriteriaItem& AddCondition();
    TFilterCriteriaList& AddGroup(TFilterBoolKind kind);
    void RemoveSelected();
    // The node the tree's current row shows (null for none).
    TFilterCriteriaNode* SelectedNode() const;
    void SelectNode(const TFilterCriteriaNode* node);

    TvtTreeViewBase* Tree() const { return tree_; }
    QComboBox* FieldEdit() const { return cbField_; }
    QComboBox* OperatorEdit() const { return cbOperator_; }
    QLineEdit* ValueEdit() const { return edValue_; }
    QComboBox* GroupKindEdit() const { return cbGroupKind_; }
    // Why the value in the box is refused; hidden while it is taken.
    QLabel* ValueRefusal() const { return laValueRefused_; }

signals:
    void Changed();

private:
    void FillEditors();
    void EditorsChanged();
    // The item's value from the box's text: taken (the SQL it gives) or
    // refused with the reason shown beside the box.
    void TakeTypedValue(TFilterCriteriaItem& item);
    // The reason beside the value box; hidden when empty.
    void ShowRefusal(const std::string& reason);
    TFilterCriteriaList& TargetList() const;
    void AddNode(QTreeWidgetItem* parent, TFilterCriteriaNode& node);
    static QString NodeText(const TFilterCriteria& criteria, const TFilterCriteriaNode& node);
    // The row's text, and for a refused value its colour and the reason as
    // its tip.
    void ShowNode(QTreeWidgetItem* row, const TFilterCriteriaNode& node);
    QColor RefusalColor(QPalette::ColorRole background) const;

    TFilterCriteria criteria_;
    TvtTreeViewBase* tree_;
    std::unordered_map<const QTreeWidgetItem*, TFilterCriteriaNode*> nodes_;
    QComboBox* cbGroupKind_;
    QComboBox* cbField_;
    QComboBox* cbOperator_;
    QLineEdit* edValue_;
    QLabel* laValueRefused_;
    QLabel* laFree_;
    QPushButton* bAddCondition_;
    QPushButton* bAddGroup_;
    QPushButton* bRemove_;
    bool filling_ = false;
};
