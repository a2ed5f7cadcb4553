/*
 * Edits a tree of filter conditions and AND/OR groups held in criteria_, shown as tree rows with
 * one shared set of editors below. Structural changes go to criteria_ first, then RebuildView
 * makes the rows and the row-to-node map nodes_ anew, and SelectNode picks the row to edit. The
 * selected row's node fills the editors through FillEditors, and user edits come back through
 * EditorsChanged, which rewrites that one row. The filling_ flag keeps the two directions apart.
 * Changes made through the buttons or editors end by emitting Changed.
 */
#include "querybuilder/designer/widgets/vtFilterControl.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"
#include "querybuilder/designer/widgets/vtQBColors.h"

#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The operators offered, in the order the combo box lists them. Each entry carries its enum value
// as item data, so this order need not match the enum's.
const TFilterOperator kOperators[] = {TFilterOperator::Equal,       TFilterOperator::NotEqual,
                                      TFilterOperator::Less,        TFilterOperator::LessOrEqual,
                                      TFilterOperator::Greater,     TFilterOperator::GreaterOrEqual,
                                      TFilterOperator::Like};

// The caption serves both the group combo box and the tree rows, so a group reads the same in both
// places.
QString KindText(TFilterBoolKind kind) {
    switch (kind) {
    case TFilterBoolKind::And: return QString::fromStdString(GetLocalizedString("sFilterAnd", "AND (all of)"));
    case TFilterBoolKind::Or: return QString::fromStdString(GetLocalizedString("sFilterOr", "OR (any of)"));
    case TFilterBoolKind::NotAnd:
        return QString::fromStdString(GetLocalizedString("sFilterNotAnd", "NOT AND (not all of)"));
    }
    // Reached only by a value outside the three cases, which gives an empty caption.
    return {};
}

}  // namespace

// Builds the widgets, fills the fixed combo boxes before their signals are connected so that no
// slot runs early, and shows the root last, because FillEditors touches all the editors.
TvtFilterControl::TvtFilterControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_ = new TvtTreeViewBase(this);
    tree_->setObjectName("tvCriteria");
    layout->addWidget(tree_, 1);

    auto* editors = new QGridLayout;
    cbGroupKind_ = new QComboBox(this);
    cbGroupKind_->setObjectName("cbGroupKind");
    for (TFilterBoolKind kind : {TFilterBoolKind::And, TFilterBoolKind::Or, TFilterBoolKind::NotAnd})
        cbGroupKind_->addItem(KindText(kind), static_cast<int>(kind));
    cbField_ = new QComboBox(this);
    cbField_->setObjectName("cbField");
    cbOperator_ = new QComboBox(this);
    cbOperator_->setObjectName("cbOperator");
    for (TFilterOperator op : kOperators)
        cbOperator_->addItem(QString::fromLatin1(FilterOperatorText(op)), static_cast<int>(op));
    edValue_ = new QLineEdit(this);
    edValue_->setObjectName("edValue");
    laValueRefused_ = new QLabel(this);
    laValueRefused_->setObjectName("laValueRefused");
    laValueRefused_->setWordWrap(true);
    laValueRefused_->hide();
    laFree_ = new QLabel(this);
    laFree_->setObjectName("laFree");
    editors->addWidget(cbGroupKind_, 0, 0);
    editors->addWidget(cbField_, 0, 1);
    editors->addWidget(cbOperator_, 0, 2);
    editors->addWidget(edValue_, 0, 3);
    editors->addWidget(laValueRefused_, 1, 3);
    editors->setColumnStretch(3, 1);
    layout->addLayout(editors);
    layout->addWidget(laFree_);

    auto* buttons = new QHBoxLayout;
    bAddCondition_ = new QPushButton(QString::fromStdString(GetLocalizedString("sFilterAddCondition", "Add Condition")), this);
    bAddCondition_->setObjectName("bAddCondition");
    bAddGroup_ = new QPushButton(QString::fromStdString(GetLocalizedString("sFilterAddGroup", "Add Group")), this);
    bAddGroup_->setObjectName("bAddGroup");
    bRemove_ = new QPushButton(QString::fromStdString(GetLocalizedString("sFilterRemove", "Remove")), this);
    bRemove_->setObjectName("bRemove");
    buttons->addWidget(bAddCondition_);
    buttons->addWidget(bAddGroup_);
    buttons->addWidget(bRemove_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(bAddCondition_, &QPushButton::clicked, this, [this] { AddCondition(); });
    connect(bAddGroup_, &QPushButton::clicked, this, [this] { AddGroup(TFilterBoolKind::And); });
    connect(bRemove_, &QPushButton::clicked, this, &TvtFilterControl::RemoveSelected);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { FillEditors(); });
    connect(cbGroupKind_, &QComboBox::currentIndexChanged, this, &TvtFilterControl::EditorsChanged);
    connect(cbField_, &QComboBox::currentIndexChanged, this, &TvtFilterControl::EditorsChanged);
    connect(cbOperator_, &QComboBox::currentIndexChanged, this, &TvtFilterControl::EditorsChanged);
    // textEdited fires for the user's typing only, so the setText call in FillEditors does not
    // come back here. The combo boxes signal on changes made by code too, which is what filling_
    // is for.
    connect(edValue_, &QLineEdit::textEdited, this, &TvtFilterControl::EditorsChanged);
    RebuildView();
}

void TvtFilterControl::SetFields(const std::vector<std::string>& names, const std::vector<TvtValueKind>& kinds) {
    criteria_.SetFields(names, kinds);
    // Without the blocker, clearing and refilling the box would run EditorsChanged and write a
    // passing field name into the selected condition.
    const QSignalBlocker block(cbField_);
    cbField_->clear();
    for (const std::string& name : names)
        cbField_->addItem(QString::fromStdString(name));
}

// Gives a row's caption by kind of node: a free condition shows its text alone, a refused one the
// typed text with a mark, any other condition its field, operator and SQL value, and a group its
// AND/OR caption.
QString TvtFilterControl::NodeText(const TFilterCriteria& criteria, const TFilterCriteriaNode& node) {
    if (auto* item = dynamic_cast<const TFilterCriteriaItem*>(&node)) {
        if (item->IsFree())
            return QString::fromStdString(item->Value);
        // A refused value shows as typed and refused, never as the last value
        // that was taken.
        if (!item->Refusal.empty())
            return QString::fromStdString(FormatLocalizedString(
                "sFilterRefusedCondition", "%s %s %s (refused)",
                {criteria.FieldSQL(item->Field), std::string(FilterOperatorText(item->Operator)), item->Typed}));
        return QString::fromStdString(criteria.FieldSQL(item->Field) + " " + FilterOperatorText(item->Operator) + " " +
                                      item->Value);
    }
    // A node that is not a condition is taken to be a group without a check, so a third node type
    // would need its own branch above.
    return KindText(static_cast<const TFilterCriteriaList&>(node).Kind);
}

void TvtFilterControl::ShowNode(QTreeWidgetItem* row, const TFilterCriteriaNode& node) {
    tree_->SetNodeText(row, NodeText(criteria_, node));
    auto* item = dynamic_cast<const TFilterCriteriaItem*>(&node);
    const std::string refusal = item ? item->Refusal : std::string();
    row->setToolTip(0, QString::fromStdString(refusal));
    // An empty QVariant removes the row's own colour, so a row whose value is accepted again goes
    // back to the normal text colour.
    row->setData(0, Qt::ForegroundRole, refusal.empty() ? QVariant() : QVariant(RefusalColor(QPalette::Base)));
}

QColor TvtFilterControl::RefusalColor(QPalette::ColorRole background) const {
    // Red that reads on the theme's colour, light or dark.
    return ReadableOn(palette().color(background), QColor(192, 0, 0), QColor(192, 0, 0), QColor(255, 128, 128));
}

// Adds the node's row and then, depth first, those of its children. nodes_ keeps plain pointers
// into criteria_, so the map must be rebuilt whenever nodes are added or removed.
void TvtFilterControl::AddNode(QTreeWidgetItem* parent, TFilterCriteriaNode& node) {
    QTreeWidgetItem* row = tree_->AddChildNode(parent);
    ShowNode(row, node);
    nodes_[row] = &node;
    if (auto* list = dynamic_cast<TFilterCriteriaList*>(&node))
        for (auto& child : list->Items)
            AddNode(row, *child);
}

void TvtFilterControl::RebuildView() {
    // Rows do not survive the rebuild but nodes do, so the selection is carried over by the node's
    // address.
    const TFilterCriteriaNode* selected = SelectedNode();
    tree_->BeginNodeUpdate();
    {
        // Emptying the tree changes the current item. Blocking its signals keeps FillEditors from
        // running while the rows and nodes_ are out of step.
        const QSignalBlocker block(tree_);
        tree_->ClearNodes();
        nodes_.clear();
        AddNode(nullptr, criteria_.Root());
        tree_->expandAll();
    }
    tree_->EndNodeUpdate();
    SelectNode(selected ? selected : &criteria_.Root());
}

void TvtFilterControl::Clear() {
    criteria_.Clear();
    RebuildView();
    emit Changed();
}

// Returns null when there is no current row or the row is not in nodes_, so callers must test the
// result.
TFilterCriteriaNode* TvtFilterControl::SelectedNode() const {
    const auto it = nodes_.find(tree_->currentItem());
    return it != nodes_.end() ? it->second : nullptr;
}

// Searches the map by value, since it is keyed by row. A node without a row leaves the current row
// as it is.
void TvtFilterControl::SelectNode(const TFilterCriteriaNode* node) {
    for (const auto& [row, shown] : nodes_)
        if (shown == node) {
            tree_->setCurrentItem(const_cast<QTreeWidgetItem*>(row));
            break;
        }
    // Called directly as well, because setCurrentItem sends no signal when the row is already
    // current.
    FillEditors();
}

// Where a new node goes: into the selected group, beside the selected condition (in its parent
// group), or into the root when nothing is selected.
TFilterCriteriaList& TvtFilterControl::TargetList() const {
    TFilterCriteriaNode* node = SelectedNode();
    if (auto* list = dynamic_cast<TFilterCriteriaList*>(node))
        return *list;
    if (node && node->Parent)
        return *node->Parent;
    return const_cast<TFilterCriteriaList&>(criteria_.Root());
}

TFilterCriteriaItem& TvtFilterControl::AddCondition() {
    TFilterCriteriaItem& item = TargetList().AddItem();
    // The condition gets its content before RebuildView, which reads it for the caption. With no
    // fields known it starts as 1 = 1, a condition that is true for every row.
    if (!criteria_.Fields().empty())
        item.Field = criteria_.Fields().front();
    else
        item.Value = "1 = 1";
    RebuildView();
    SelectNode(&item);
    emit Changed();
    return item;
}

TFilterCriteriaList& TvtFilterControl::AddGroup(TFilterBoolKind kind) {
    TFilterCriteriaList& list = TargetList().AddList(kind);
    RebuildView();
    SelectNode(&list);
    emit Changed();
    return list;
}

void TvtFilterControl::RemoveSelected() {
    TFilterCriteriaNode* node = SelectedNode();
    if (!node || !node->Parent)
        return;  // the root stays
    // The parent is read before the erase, since the node must not be used once its entry has left
    // the list; the parent then becomes the selection.
    TFilterCriteriaList* parent = node->Parent;
    std::erase_if(parent->Items, [node](const auto& n) { return n.get() == node; });
    RebuildView();
    SelectNode(parent);
    emit Changed();
}

void TvtFilterControl::FillEditors() {
    // Setting a combo box below would otherwise call EditorsChanged while the others still show
    // the previous node, for instance writing the old row's operator into the new condition.
    filling_ = true;
    TFilterCriteriaNode* node = SelectedNode();
    // A cast of a null node gives null, so with nothing selected both pointers are null and the
    // editors are hidden.
    auto* list = dynamic_cast<TFilterCriteriaList*>(node);
    auto* item = dynamic_cast<TFilterCriteriaItem*>(node);
    const bool fieldItem = item && !item->IsFree();
    cbGroupKind_->setVisible(list != nullptr);
    // The root combines with AND or OR only.
    cbGroupKind_->setEnabled(list != nullptr);
    if (list)
        cbGroupKind_->setCurrentIndex(cbGroupKind_->findData(static_cast<int>(list->Kind)));
    cbField_->setVisible(fieldItem);
    cbOperator_->setVisible(fieldItem);
    edValue_->setVisible(item != nullptr);
    laFree_->setVisible(item && item->IsFree());
    laFree_->setText(QString::fromStdString(
        GetLocalizedString("sFilterFreeItem", "A condition kept as written; edit it in the SQL view.")));
    if (fieldItem) {
        // A field that is not in the list gives index -1, an empty box; EditorsChanged then leaves
        // the condition's field alone.
        cbField_->setCurrentIndex(cbField_->findText(QString::fromStdString(item->Field)));
        cbOperator_->setCurrentIndex(cbOperator_->findData(static_cast<int>(item->Operator)));
    }
    if (item) {
        // The user's own text comes first, so a refused entry is still there to correct when its
        // row is selected again.
        edValue_->setText(QString::fromStdString(item->Typed.empty() ? item->Value : item->Typed));
        edValue_->setEnabled(!item->IsFree());
    }
    ShowRefusal(fieldItem ? item->Refusal : std::string());
    bRemove_->setEnabled(node && node->Parent);
    filling_ = false;
}

// Turns the editor's text into the condition's SQL. If Value is 5 and the user types abc, which is
// refused, Typed becomes abc, Refusal holds the reason and Value stays 5; typing 5 again matches
// Value and clears both.
void TvtFilterControl::TakeTypedValue(TFilterCriteriaItem& item) {
    const std::string typed = edValue_->text().toStdString();
    std::string sql;
    if (typed == item.Value) {
        // The SQL the condition holds, shown as it is (a value read from
        // the filter may be any expression).
        item.Typed.clear();
        item.Refusal.clear();
    } else if (Trim(typed).empty()) {
        // No value yet: said when the filter is taken.
        item.Typed.clear();
        item.Value.clear();
        item.Refusal.clear();
    } else {
        item.Refusal = criteria_.TypedValueSQL(item.Field, item.Operator, typed, sql);
        item.Typed = typed;
        if (item.Refusal.empty())
            item.Value = sql;
    }
    ShowRefusal(item.Refusal);
}

// An empty reason hides the label. The colour is worked out at each call from the current palette,
// against the window background here and the tree's base colour in ShowNode.
void TvtFilterControl::ShowRefusal(const std::string& reason) {
    QPalette warning = laValueRefused_->palette();
    warning.setColor(QPalette::WindowText, RefusalColor(QPalette::Window));
    laValueRefused_->setPalette(warning);
    laValueRefused_->setText(QString::fromStdString(reason));
    laValueRefused_->setVisible(!reason.empty());
}

// Writes the editors into the selected node. Field and operator are stored before the value is
// taken, so that typed text is checked against the new pair, even when only a combo box changed.
void TvtFilterControl::EditorsChanged() {
    if (filling_)
        return;
    TFilterCriteriaNode* node = SelectedNode();
    if (auto* list = dynamic_cast<TFilterCriteriaList*>(node)) {
        auto kind = static_cast<TFilterBoolKind>(cbGroupKind_->currentData().toInt());
        if (!list->Parent && kind == TFilterBoolKind::NotAnd) {
            // The root holds AND or OR; a NOT goes into a group of its own.
            FillEditors();
            return;
        }
        list->Kind = kind;
    } else if (auto* item = dynamic_cast<TFilterCriteriaItem*>(node); item && !item->IsFree()) {
        if (cbField_->currentIndex() >= 0)
            item->Field = cbField_->currentText().toStdString();
        item->Operator = static_cast<TFilterOperator>(cbOperator_->currentData().toInt());
        TakeTypedValue(*item);
    } else {
        return;
    }
    // Only the caption and colour of this row can differ, so the tree is not rebuilt and the
    // selection stays put while the user types.
    if (QTreeWidgetItem* row = tree_->currentItem())
        ShowNode(row, *node);
    emit Changed();
}
