/*
 * Shows a query's structure and the database metadata as two trees on either side of a centre
 * widget, all tied to one query builder at a time. Options are copied into settings, the settings
 * and the query or metadata build a tree model, and the view is filled from that model. Each view
 * item holds the raw address of its model node, so a view must be refilled or cleared whenever its
 * model changes. Clicks, drags and double clicks go the other way, from item to node to the object
 * behind it and into the builder. Attach must come before the trees have content, and Detach ends
 * every use of the builder.
 */
#include "querybuilder/designer/widgets/vtQBTreePanels.h"

#include "ui/UiServices.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/designer/widgets/vtQBAddObjectForm.h"
#include "querybuilder/designer/widgets/vtQBColors.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDragController.h"
#include "querybuilder/designer/widgets/vtQBImages.h"
#include "querybuilder/designer/widgets/vtQBLinkDialogs.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"
#include "querybuilder/designer/widgets/vtQBSelectListGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

using namespace vtqbtree;

namespace {

// Items keep the address of their model node under this role; MakeItem writes it and TreeItemNode
// reads it back.
constexpr int kNodeRole = Qt::UserRole;
// Applied when a builder is attached: a remembered width of 420 starts at 300, one of 200 stays
// 200.
constexpr int kMaxStructureWidth = 300;
// The width both sides are built with, and the one the metadata side returns to at each Attach.
constexpr int kMetadataWidth = 150;

// A colour of none becomes an invalid QColor, which a caller can tell apart with isValid.
QColor ToQColor(TvtColor color, const QPalette& palette) {
    if (color.IsNone())
        return {};
    return VtColorToQColor(color.Value, palette, TvtQBColorUse::WidgetPalette);
}

// Lays the configured font over the base. An empty name or a size of 0 or less keeps the base's,
// but the four style flags are always written: over a bold 9 point base, a font with size 0 and no
// styles gives 9 point, not bold.
QFont ToQFont(const QFont& base, const TvtFont& font) {
    QFont f = base;
    if (!font.Name.empty())
        f.setFamily(QString::fromStdString(font.Name));
    if (font.Size > 0)
        f.setPointSize(font.Size);
    f.setBold((font.Style & fsBold) != 0);
    f.setItalic((font.Style & fsItalic) != 0);
    f.setUnderline((font.Style & fsUnderline) != 0);
    f.setStrikeOut((font.Style & fsStrikeOut) != 0);
    return f;
}

// Builds the item for a node and, by recursion, its whole subtree. The result belongs to no view
// yet, so the caller must add it to one. Every item is also noted in `all`, a parent before its
// children, because expanding and selecting work only once the items are in a view.
QTreeWidgetItem* MakeItem(TvtTreeNode& node, std::vector<std::pair<QTreeWidgetItem*, TvtTreeNode*>>& all,
                          const TvtImageList* images) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(node.Text));
    if (const QIcon icon = ImageOf(images, node.ImageIndex); !icon.isNull())
        item->setIcon(0, icon);
    // A bare address keeps nothing alive: the node must outlast the item, or the item must go
    // before anyone reads it.
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    all.emplace_back(item, &node);
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<qsizetype>(node.Children.size()));
    for (auto& child : node.Children)
        children.append(MakeItem(*child, all, images));
    item->addChildren(children);
    return item;
}

}  // namespace

// ---- filling a view from a model

TvtTreeNode* TreeItemNode(const QTreeWidgetItem* item) {
    // A null item, or one without the role's data, gives null, so handlers can pass on whatever Qt
    // hands them.
    return item ? reinterpret_cast<TvtTreeNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

// Replaces the view's contents with the model's and restores expansion and selection from the node
// flags. The model stays unchanged. The root node itself gets no item; its children become the top
// level.
void FillTreeView(TvtTreeViewBase& view, TvtTreeModel& model, const TvtImageList* images) {
    // Unblocked, setting the current item below would reach StructureItemClicked and a mere refill
    // would change the active sub-query.
    const QSignalBlocker blocker(&view);
    view.BeginNodeUpdate();
    view.ClearNodes();
    std::vector<std::pair<QTreeWidgetItem*, TvtTreeNode*>> all;
    QList<QTreeWidgetItem*> top;
    for (auto& node : model.Root().Children)
        top.append(MakeItem(*node, all, images));
    view.addTopLevelItems(top);
    QTreeWidgetItem* current = nullptr;
    // The second pass, now that the items are in the view. Were several nodes marked as selected,
    // the last one in tree order would become current.
    for (auto& [item, node] : all) {
        if (node->Expanded && !node->Children.empty())
            item->setExpanded(true);
        if (node->Selected)
            current = item;
    }
    if (current)
        view.setCurrentItem(current);
    view.EndNodeUpdate();
}

// A copy by value of the options the structure tree depends on. ApplyStructureTreeSide compares it
// with the copy from the last fill to decide on a rebuild, so an option that should refresh the
// tree must be copied here too. The image list is not part of it and is compared separately, by
// pointer.
TvtStructureTreeSettings StructureTreeSettings(const TvtTreeOptions& o) {
    TvtStructureTreeSettings s;
    s.UnionsNodeText = o.GetUnionsNodeText();
    s.ShowFields = o.GetShowFields();
    s.FieldsNodeText = o.GetFieldsNodeText();
    s.ShowFrom = o.GetShowFrom();
    s.FromNodeText = o.GetFromNodeText();
    s.QueriesImageIndex = o.GetQueriesImageIndex();
    s.FieldsImageIndex = o.GetFieldsImageIndex();
    s.FieldImageIndex = o.GetFieldImageIndex();
    s.FromImageIndex = o.GetFromImageIndex();
    s.FromObjImageIndex = o.GetFromObjImageIndex();
    s.ExpandQueryNodes = o.GetExpandQueryNodes();
    s.ExpandFieldsNodes = o.GetExpandFieldsNodes();
    s.ExpandFromNodes = o.GetExpandFromNodes();
    return s;
}

// The metadata tree's counterpart, compared in ApplyMetadataTreeSide. Width and colour are left
// out on purpose of that comparison: they can change without the tree being loaded again.
TvtMetadataTreeSettings MetadataTreeSettings(const TvtMetadataTreeOptions& o) {
    TvtMetadataTreeSettings s;
    s.ShowUserTables = o.GetShowUserTables();
    s.ShowSystemTables = o.GetShowSystemTables();
    s.ShowUserViews = o.GetShowUserViews();
    s.ShowSystemViews = o.GetShowSystemViews();
    s.ShowUserProcedures = o.GetShowUserProcedures();
    s.ShowSystemProcedures = o.GetShowSystemProcedures();
    s.ShowUserSynonyms = o.GetShowUserSynonyms();
    s.ShowSystemSynonyms = o.GetShowSystemSynonyms();
    s.TablesNodeName = o.GetTablesNodeName();
    s.ViewsNodeName = o.GetViewsNodeName();
    s.ProceduresNodeName = o.GetProceduresNodeName();
    s.SynonymsNodeName = o.GetSynonymsNodeName();
    // This cast and the next carry the number over unchanged, so the option enums and the tree
    // enums must keep the same values in the same order.
    s.GroupingType = static_cast<TvtObjectsGrouping>(o.GetGroupingType());
    s.SortingType = static_cast<TvtObjectsSorting>(o.GetSortingType());
    s.DatabaseImageIndex = o.GetDatabaseImageIndex();
    s.SchemaImageIndex = o.GetSchemaImageIndex();
    s.TablesNodeImageIndex = o.GetTablesNodeImageIndex();
    s.ViewsNodeImageIndex = o.GetViewsNodeImageIndex();
    s.ProceduresNodeImageIndex = o.GetProceduresNodeImageIndex();
    s.SynonymsNodeImageIndex = o.GetSynonymsNodeImageIndex();
    s.UserTablesImageIndex = o.GetUserTablesImageIndex();
    s.SystemTablesImageIndex = o.GetSystemTablesImageIndex();
    s.UserViewsImageIndex = o.GetUserViewsImageIndex();
    s.SystemViewsImageIndex = o.GetSystemViewsImageIndex();
    s.UserProceduresImageIndex = o.GetUserProceduresImageIndex();
    s.SystemProceduresImageIndex = o.GetSystemProceduresImageIndex();
    s.UserSynonymsImageIndex = o.GetUserSynonymsImageIndex();
    s.SystemSynonymsImageIndex = o.GetSystemSynonymsImageIndex();
    s.DefaultExpandLevel = o.GetDefaultExpandLevel();
    s.HideSingleDatabaseNode = o.GetHideSingleDatabaseNode();
    return s;
}

// ---- the panels

TvtQueryBuilderPanels::TvtQueryBuilderPanels(QWidget* parent) : QFrame(parent) {
    setObjectName("QueryBuilderPanels");
    RegisterDesignerPropertiesDialogs();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both sides must exist before the layout is filled, since BuildSide creates the frames and
    // splitters added below.
    BuildSide(structure_, true);
    BuildSide(metadata_, false);
    center_ = new QWidget(this);
    layout->addWidget(structure_.Outer);
    layout->addWidget(structure_.Splitter);
    // The centre alone has a stretch factor, so it takes the width the sides leave. It stands at
    // index 2, after the structure frame and its splitter, and SetCenter relies on that index.
    layout->addWidget(center_, 1);
    layout->addWidget(metadata_.Splitter);
    layout->addWidget(metadata_.Outer);
    popup_ = new QMenu(this);
    popup_->setObjectName("pmQueryBuilder");

    auto* tree = metadata_.Tree;
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { MetadataItemDoubleClicked(item); });
    // A click, or a selection the keyboard makes, jumps to the node's part of
    // the query; a double click opens the node's properties. The trees are
    // filled and selected with their signals blocked, so only the user's
    // choices arrive here.
    connect(structure_.Tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { StructureItemClicked(item); });
    // Both signals are needed: the keyboard changes the current item without a click, and clicking
    // the item that is already current changes nothing but still counts as a jump. A click on
    // another item therefore runs the handler twice, for the same node. BuildSide connected its
    // own handler earlier, so the model's selection is updated before this one runs.
    connect(structure_.Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { StructureItemClicked(item); });
    connect(structure_.Tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { StructureItemDoubleClicked(item); });
    // The point arrives in the tree's coordinates while itemAt expects the viewport's, hence the
    // mapping. Grouping nodes and empty space give an empty variant; an object node gives the raw
    // pointer to its metadata object.
    TvtDragController::Instance().AttachSource(tree, [tree](const QPoint& p) -> QVariant {
        const TvtTreeNode* node = TreeItemNode(tree->itemAt(tree->viewport()->mapFrom(tree, p)));
        if (!node || node->Kind != TvtTreeNodeKind::Object || !node->Data)
            return {};
        return QVariant::fromValue(const_cast<void*>(node->Data));
    });
}

// The tree is a child widget and still exists here, as Qt deletes children after this body. The
// drag source has to be detached by then, because its callback captures the tree.
TvtQueryBuilderPanels::~TvtQueryBuilderPanels() {
    Detach();
    TvtDragController::Instance().DetachSource(metadata_.Tree);
}

// Builds one side: an outer frame that carries the width, an inner frame that draws the border,
// the tree inside it and a splitter. `left` picks the object names and the docking side; true
// gives pnStructureOuter, pnStructureInner, tvStructure and spStructure.
void TvtQueryBuilderPanels::BuildSide(TvtQBTreeSide& side, bool left) {
    const QString name = left ? QStringLiteral("Structure") : QStringLiteral("Metadata");
    side.Outer = new QFrame(this);
    side.Outer->setObjectName("pn" + name + "Outer");
    side.Outer->setFixedWidth(kMetadataWidth);
    side.Inner = new QFrame(side.Outer);
    side.Inner->setObjectName("pn" + name + "Inner");
    auto* outer = new QVBoxLayout(side.Outer);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(side.Inner);
    side.Tree = new TvtTreeViewBase(side.Inner);
    side.Tree->setObjectName("tv" + name);
    side.Tree->setFrameShape(QFrame::NoFrame);
    auto* inner = new QVBoxLayout(side.Inner);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(side.Tree);
    side.Splitter = new TvtSplitterBase(this);
    side.Splitter->setObjectName("sp" + name);
    if (left)
        side.Splitter->DockRightOfPanel(side.Outer);
    else
        side.Splitter->DockLeftOfPanel(side.Outer);
    // Lets eventFilter see the outer frame being resized by its splitter.
    side.Outer->installEventFilter(this);
    // The user's expanding and selecting survive rebuilds through the model.
    auto* tree = side.Tree;
    connect(tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* i) {
        if (TvtTreeNode* n = TreeItemNode(i)) n->Expanded = true;
    });
    connect(tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* i) {
        if (TvtTreeNode* n = TreeItemNode(i)) n->Expanded = false;
    });
    // Captures the address of the side's model, so `side` must live as long as the tree; both
    // callers pass a member. With no current item the model is given null.
    connect(tree, &QTreeWidget::currentItemChanged, this, [model = &side.Model](QTreeWidgetItem* i) {
        model->Select(TreeItemNode(i));
    });
}

// Takes ownership of the new centre and deletes the old one. Passing the present centre again must
// do nothing, or it would be deleted and then inserted. Null leaves the centre empty; the layout
// then has four entries, and index 2 still falls between the two splitters.
void TvtQueryBuilderPanels::SetCenter(QWidget* center) {
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    if (center_ == center)
        return;
    if (center_) {
        layout->removeWidget(center_);
        delete center_.data();
    }
    center_ = center;
    if (center) {
        center->setParent(this);
        layout->insertWidget(2, center, 1);
        center->show();
    }
}

// Switches to another builder, letting go of the previous one first. The same builder again
// changes nothing, and null amounts to Detach.
void TvtQueryBuilderPanels::Attach(TvtQueryBuilder* builder, IvtControlFactory* factory) {
    if (builder_ == builder)
        return;
    Detach();
    builder_ = builder;
    if (!builder_)
        return;
    // The structure side starts at its remembered width, at most 300.
    applying_ = true;
    // While applying_ is set, eventFilter ignores resizes, so the capped width is not written back
    // as if the user had chosen it.
    structure_.Outer->setFixedWidth(std::min(builder_->TreeOptions().GetTreeWidth(), kMaxStructureWidth));
    metadata_.Outer->setFixedWidth(kMetadataWidth);
    applying_ = false;
    // Both trees are filled below: the layout on the way need not.
    structureSettings_ = StructureTreeSettings(builder_->TreeOptions());
    structure_.Images = builder_->TreeOptions().GetImageList();
    metadataSettings_ = MetadataTreeSettings(builder_->TreeOptionsMetadata());
    metadata_.Images = builder_->TreeOptionsMetadata().GetImageList();
    // The builder pointer and both settings copies are in place by now, so an appearance call made
    // during this step finds nothing changed and does not fill the trees early.
    builder_->CreateControls(this, factory);
    RefreshStructureTree();
    ReloadMetadataTree();
}

void TvtQueryBuilderPanels::Detach() {
    if (!builder_)
        return;
    // The member is cleared before the controls are destroyed, so anything that calls back into
    // the panels meanwhile sees no builder and returns.
    TvtQueryBuilder* builder = builder_;
    builder_ = nullptr;
    builder->DestroyControls();
    // The form was made with this builder, so it must not stay for the next one; ShowAddObjectForm
    // makes a new one.
    delete addObjectForm_;
    addObjectForm_ = nullptr;
    // Each view is cleared before its model, because the items point at the model's nodes and
    // clearing can still emit signals whose handlers read them.
    structure_.Tree->ClearNodes();
    structure_.Model.Clear();
    metadata_.Tree->ClearNodes();
    metadata_.Model.Clear();
    popup_->clear();
}

// ---- appearance

void TvtQueryBuilderPanels::ApplyAppearance() {
    if (!builder_)
        return;
    // Qt mirrors a horizontal layout under right-to-left, so the structure tree then stands on the
    // right and the metadata tree on the left.
    setLayoutDirection(builder_->Appearance().GetBiDiMode() == bdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    ApplyStructureTreeSide();
    ApplyMetadataTreeSide();
    // An optional hook, run once both sides have their new look.
    if (OnApplyAppearance)
        OnApplyAppearance();
}

void TvtQueryBuilderPanels::ApplyStructureTreeSide() {
    if (!builder_)
        return;
    const TvtTreeOptions& o = builder_->TreeOptions();
    ApplyTreeSide(structure_, o.GetTreeVisible(), o.GetTreeWidth(), o.GetTreeColor(), o.GetImageList());
    // New texts, images or expansion rules show at once.
    if (structure_.Images != o.GetImageList() || !(structureSettings_ == StructureTreeSettings(o)))
        RefreshStructureTree();
}

void TvtQueryBuilderPanels::ApplyMetadataTreeSide() {
    if (!builder_)
        return;
    const TvtMetadataTreeOptions& o = builder_->TreeOptionsMetadata();
    ApplyTreeSide(metadata_, o.GetTreeVisible(), o.GetTreeWidth(), o.GetTreeColor(), o.GetImageList());
    // A new grouping, sorting, switch or image rebuilds the tree; a width
    // or a colour does not.
    if (metadata_.Images != o.GetImageList() || !(metadataSettings_ == MetadataTreeSettings(o)))
        ReloadMetadataTree();
}

// Applies visibility, width, font, border and colours to one side. applying_ stays set throughout
// so that eventFilter does not take these resizes for the user's; every way out of the method must
// clear it again.
void TvtQueryBuilderPanels::ApplyTreeSide(TvtQBTreeSide& side, bool visible, int width, TvtColor color,
                                          const TvtImageList* images) {
    applying_ = true;
    side.Tree->setIconSize(images ? images->Size() : QSize(16, 16));
    // A hidden side skips the rest, so its width, font and colours are brought up to date by the
    // next call that finds it visible.
    if (!visible) {
        side.Outer->hide();
        side.Splitter->hide();
        applying_ = false;
        return;
    }
    // A width of 0 stands for a collapsed panel. Any other width restores the panel first and then
    // sizes it.
    if (width != 0) {
        side.Splitter->RestorePanel();
        side.Splitter->SetPanelSize(width);
    } else {
        side.Splitter->CollapsePanel();
    }
    side.Tree->setFont(ToQFont(font(), builder_->Appearance().GetTreeFont()));
    side.Outer->show();
    side.Splitter->show();
    // The same margin on all four sides: a frame width of 2 and a border width of 1 leave 3
    // pixels.
    const int border = TvtPageControlBase::GetFrameWidth() + builder_->Appearance().GetBorderWidth();
    side.Outer->setContentsMargins(border, border, border, border);
    // The splitter is never thinner than the border: a splitter width of 2 with a border width of
    // 4 gives 4.
    side.Splitter->SetThickness(std::max(builder_->Appearance().GetTreeSplitterWidth(), builder_->Appearance().GetBorderWidth()));
    QPalette innerPalette = side.Inner->palette();
    switch (builder_->Appearance().GetBorderStyle()) {
        case qbbs3D:
            side.Inner->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            side.Inner->setLineWidth(1);
            break;
        case qbbsFlat:
            side.Inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            side.Inner->setLineWidth(1);
            break;
        case qbbsUltraFlat:
            side.Inner->setFrameStyle(QFrame::Box | QFrame::Plain);
            side.Inner->setLineWidth(1);
            // A plain frame is drawn in the WindowText colour, so the border colour goes into that
            // palette role. The shaded styles above do not need it.
            innerPalette.setColor(QPalette::WindowText, ToQColor(builder_->Appearance().GetBorderColor(), palette()));
            break;
        case qbbsNone:
            side.Inner->setFrameStyle(QFrame::NoFrame);
            break;
    }
    side.Inner->setPalette(innerPalette);
    QPalette treePalette = side.Tree->palette();
    // Item views paint their background with Base. A colour of none is not written into the
    // palette.
    if (const QColor c = ToQColor(color, palette()); c.isValid())
        treePalette.setColor(QPalette::Base, c);
    side.Tree->setPalette(treePalette);
    side.Tree->viewport()->update();
    applying_ = false;
}

// Watches the outer frames of both sides. The event always goes on to the base class, so the
// frames still handle their own resizing.
bool TvtQueryBuilderPanels::eventFilter(QObject* watched, QEvent* event) {
    // A width the user drags is remembered in the side's option object.
    if (event->type() == QEvent::Resize && builder_ && !applying_) {
        // A width is stored only from a visible frame and while its options are not in the middle
        // of an update; otherwise a layout pass could overwrite the value being set.
        if (watched == structure_.Outer && !builder_->TreeOptions().IsUpdating() && structure_.Outer->isVisible())
            builder_->TreeOptions().SetTreeWidth(structure_.Outer->width());
        else if (watched == metadata_.Outer && !builder_->TreeOptionsMetadata().IsUpdating() &&
                 metadata_.Outer->isVisible())
            builder_->TreeOptionsMetadata().SetTreeWidth(metadata_.Outer->width());
    }
    return QFrame::eventFilter(watched, event);
}

// ---- the trees

void TvtQueryBuilderPanels::RefreshStructureTree() {
    if (!builder_)
        return;
    // Keeping the settings used for this fill is what lets the next ApplyStructureTreeSide leave
    // an unchanged tree alone.
    structureSettings_ = StructureTreeSettings(builder_->TreeOptions());
    structure_.Images = builder_->TreeOptions().GetImageList();
    // From here until FillTreeView has replaced the items, the old ones may point at nodes that
    // are gone, so nothing may read the view in between.
    RebuildStructureTree(structure_.Model, &builder_->GetQuery(), structureSettings_);
    FillTreeView(*structure_.Tree, structure_.Model, structure_.Images);
    ++structureFills_;
}

void TvtQueryBuilderPanels::ReloadMetadataTree() {
    if (!builder_)
        return;
    metadataSettings_ = MetadataTreeSettings(builder_->TreeOptionsMetadata());
    metadata_.Images = builder_->TreeOptionsMetadata().GetImageList();
    // The same order as for the structure tree: settings, model, then view. The container is read
    // again in full, so this is the dearer of the two refreshes when the metadata is large.
    RebuildMetadataTree(metadata_.Model, builder_->GetMetadataContainer(), metadataSettings_,
                        builder_->GetSQLContext().SQLBuilderDisplay());
    FillTreeView(*metadata_.Tree, metadata_.Model, metadata_.Images);
    ++metadataFills_;
}

// For selections made by the program. An object without a node leaves the selection as it is, and
// no click handling follows, so activating a sub-query cannot loop back through here.
void TvtQueryBuilderPanels::SelectInStructureTree(TvtQueryBuilderControlOwner* object) {
    if (TvtTreeNode* node = structure_.Model.FindForObject(object))
        SelectStructureNode(node);
}

// Makes the part of the query behind a node active. Null items arrive when the view has no current
// item, and Life tells whether the object behind the node still exists; Data may not be used once
// it has expired.
void TvtQueryBuilderPanels::StructureItemClicked(QTreeWidgetItem* item) {
    const TvtTreeNode* node = TreeItemNode(item);
    if (!builder_ || !node || !node->Data || node->Life.expired())
        return;
    // A negative Row means the node is not an output field. Row counts from 0 while the grid's
    // first select item is row 1, so Row 2 leads to grid row 3; with one fixed column the cell
    // chosen is in column 2.
    const TvtStructureTarget target = StructureNodeTarget(*node);
    // Exceptions are shown here because they must not travel through Qt's signal delivery.
    try {
        // From the outside in: the sub-query first, then the union part within it, and last the
        // grid row of that part.
        if (target.SubQuery)
            builder_->SetActiveSubQuery(target.SubQuery);
        if (target.SubQuery && target.UnionPart)
            target.SubQuery->SetActiveUnionSubQuery(target.UnionPart);
        // An output field: its row in the grid, on the column after the
        // expression.
        if (target.Row >= 0 && target.UnionPart)
            if (auto* control = dynamic_cast<TvtQBSelectListGridControl*>(
                    target.UnionPart->GetSelectList()->GetControlIntf()))
                if (TvtQBSelectListGrid* grid = control->Grid())
                    grid->SetCurrentCell(grid->GridModel().FixedCols() + 1, target.Row + 1);
    } catch (...) {
        ShowCurrentException();
    }
    // Activating a sub-query selects its node; the node chosen stays selected.
    SelectStructureNode(node);
}

// Compares addresses and does not read through `node`, so a caller may pass a pointer that a
// rebuild has made stale. If no item matches, nothing is selected.
void TvtQueryBuilderPanels::SelectStructureNode(const TvtTreeNode* node) {
    // Only a node the view still shows: a rebuild may have freed it.
    for (QTreeWidgetItemIterator it(structure_.Tree); *it; ++it)
        if (TvtTreeNode* shown = TreeItemNode(*it); shown == node) {
            // The view's signals are blocked for the next step, so the handler that normally tells
            // the model does not run and the model is told here.
            structure_.Model.Select(shown);
            const QSignalBlocker blocker(structure_.Tree);
            structure_.Tree->setCurrentItem(*it);
            return;
        }
}

void TvtQueryBuilderPanels::StructureItemDoubleClicked(QTreeWidgetItem* item) {
    const TvtTreeNode* node = TreeItemNode(item);
    if (!builder_ || !node || !node->Data || node->Life.expired())
        return;
    try {
        // Data is an untyped pointer, so this cast holds only as long as the structure model
        // stores addresses of type TvtQueryBuilderControlOwner.
        static_cast<TvtQueryBuilderControlOwner*>(const_cast<void*>(node->Data))->ShowProperties();
    } catch (...) {
        ShowCurrentException();
    }
}

// Adds the object to the active union part of the active sub-query and returns the new datasource.
// Without a builder, an object or an active part it returns null and changes nothing.
TvtDatasource* TvtQueryBuilderPanels::AddMetadataObject(TvtMetadataObject* object, int x, int y) {
    if (!builder_ || !object)
        return nullptr;
    TvtSubQuery* sub = builder_->GetActiveSubQuery();
    TvtUnionSubQuery* part = sub ? sub->GetActiveUnionSubQuery() : nullptr;
    if (!part)
        return nullptr;
    // Lives until the method returns, so adding the object and creating its links fall within one
    // scope.
    TvtUpdateScope scope(part);
    TvtDatasource* added = nullptr;
    // A procedure is added by its name as text with an alias, so x and y play no part for it.
    if (object->GetKind() == mokProcedure) {
        added = part->AddObjectByText(object->GetFullName().GetText(), ProcedureAlias(*object));
    } else {
        added = part->AddMetadataObjectAt(*object, x, y);
        // The cast of a null pointer is null, so a failed add creates no links either.
        if (dynamic_cast<TvtDataSourceObject*>(added) && builder_->LinkOptions().GetCreateLinksFromRelations())
            part->CreateLinksFromRelations(added);
    }
    return added;
}

// Other node kinds are ignored, which leaves a double click on a grouping node to the tree's own
// expanding. No position is passed, so the declared defaults apply.
void TvtQueryBuilderPanels::MetadataItemDoubleClicked(QTreeWidgetItem* item) {
    const TvtTreeNode* node = TreeItemNode(item);
    if (!node || node->Kind != TvtTreeNodeKind::Object || !node->Data)
        return;
    try {
        AddMetadataObject(static_cast<TvtMetadataObject*>(const_cast<void*>(node->Data)));
    } catch (...) {
        ShowCurrentException();
    }
}

// ---- menu and dialogs

void TvtQueryBuilderPanels::RenderPopupMenu() {
    // Fills the menu from the builder's menu model; without a builder the menu stays as Detach
    // left it, empty.
    if (builder_)
        FillQMenuFromModel(*popup_, builder_->PopupMenu());
}

void TvtQueryBuilderPanels::PopupMenuAt(int screenX, int screenY) {
    RenderPopupMenu();
    // popup returns at once while the menu is still open, which works because popup_ belongs to
    // the panels and not to this call.
    if (!popup_->isEmpty())
        popup_->popup(QPoint(screenX, screenY));
}

// The unnamed last argument has no effect here.
bool TvtQueryBuilderPanels::ExecutePropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* object,
                                                  int) {
    return ExecuteDesignerPropertiesForm(form, object, this);
}

bool TvtQueryBuilderPanels::ExecuteProcedureParams(TvtUnionSubQuery* part, const std::string& procedureName,
                                                   std::string& callText) {
    return ExecuteProcedureParamsDialog(part, procedureName, callText, this);
}

void TvtQueryBuilderPanels::ShowAddObjectForm() {
    if (!builder_)
        return;
    // Made on first use; it follows AddObjectFormOptions from then on.
    if (!addObjectForm_)
        addObjectForm_ = new TvtAddObjectForm(builder_, this);
    // Read at each call, so a changed option takes effect the next time the form is shown.
    if (builder_->AddObjectFormOptions().GetShowAsModal())
        addObjectForm_->ShowModal();
    else
        addObjectForm_->ShowModeless();
}
