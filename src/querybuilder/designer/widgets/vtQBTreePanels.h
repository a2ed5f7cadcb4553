#pragma once
// The query builder's side panes and their host: the query-structure tree
// on the left and the metadata tree on the right, each in an outer and an
// inner panel with a collapsing splitter towards the centre, and the
// centre widget between them (the design pane). The host is what the
// component talks to while its panes exist (IvtQueryBuilderPanes): it lays
// the tree sides out from the option objects, refreshes the trees from the
// Qt-free tree models in one batch, renders the shared popup menu and
// shows the component's state after appearance and language changes.
//
//   TvtQueryBuilderPanels panels(parent);
//   panels.SetCenter(designPane);
//   panels.Attach(&queryBuilder, factory);  // creates the panes' content
//
// Choosing a node of the structure tree (click or keyboard) activates its
// sub-query and union part and, for an output field, moves the grid to its
// row; a double click opens the node's properties. A double click on a
// catalog object in the metadata tree adds it to the active union part; the
// tree is also a source of the drag controller (payload: the
// TvtMetadataObject*), so design panes can take it as a drop.

#include "querybuilder/designer/vtQBTreeModel.h"
#include "querybuilder/designer/vtQueryBuilder.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QTreeWidgetItem;
class TvtAddObjectForm;
class TvtImageList;
class TvtSplitterBase;
class TvtTreeViewBase;

// Mirrors the model in the view in one batch (updates off, the top-level
// items added at once): text, the image of the node's index in Images, the
// node's object, kind and expanded state; the selected node becomes current.
void FillTreeView(TvtTreeViewBase& view, vtqbtree::TvtTreeModel& model, const TvtImageList* images = nullptr);
// The model node a view item stands for (items keep the node's address
// while the model is not rebuilt).
vtqbtree::TvtTreeNode* TreeItemNode(const QTreeWidgetItem* item);

vtqbtree::TvtStructureTreeSettings StructureTreeSettings(const TvtTreeOptions& options);
vtqbtree::TvtMetadataTreeSettings MetadataTreeSettings(const TvtMetadataTreeOptions& options);

// One tree side: outer panel > inner panel > tree, and its splitter.
struct TvtQBTreeSide {
    QFrame* Outer = nullptr;
    QFrame* Inner = nullptr;
    TvtTreeViewBase* Tree = nullptr;
    TvtSplitterBase* Splitter = nullptr;
    vtqbtree::TvtTreeModel Model;
    // The image list of the last fill.
    const TvtImageList* Images = nullptr;
};

class TvtQueryBuilderPanels : public QFrame, public IvtQueryBuilderPanes {
    Q_OBJECT
public:
    explicit TvtQueryBuilderPanels(QWidget* parent = nullptr);
    ~TvtQueryBuilderPanels() override;

    // The centre widget (reparented; the previous one is deleted).
    void SetCenter(QWidget* center);
    QWidget* Center() const { return center_; }
    // Creates the component's panes here (CreateControls) and fills both
    // trees; Detach (also on destruction) takes them down.
    void Attach(TvtQueryBuilder* builder, IvtControlFactory* factory = nullptr);
    void Detach();
    TvtQueryBuilder* Builder() const { return builder_; }

    TvtQBTreeSide& StructureSide() { return structure_; }
    TvtQBTreeSide& MetadataSide() { return metadata_; }
    TvtTreeViewBase* StructureTree() const { return structure_.Tree; }
    TvtTreeViewBase* MetadataTree() const { return metadata_.Tree; }
    // The shared popup menu as last rendered.
    QMenu* PopupMenu() const { return popup_; }
    // Renders the component's menu model into PopupMenu (PopupMenuAt does
    // this before popping up).
    void RenderPopupMenu();
    // The centre's share of an appearance refresh.
    std::function<void()> OnApplyAppearance;
    // How many times each tree was filled (one batch each).
    int StructureFillCount() const { return structureFills_; }
    int MetadataFillCount() const { return metadataFills_; }

    // ---- IvtQueryBuilderPanes
    void ApplyAppearance() override;
    void ApplyStructureTreeSide() override;
    void ApplyMetadataTreeSide() override;
    void RefreshStructureTree() override;
    void ReloadMetadataTree() override;
    void SelectInStructureTree(TvtQueryBuilderControlOwner* object) override;
    void PopupMenuAt(int screenX, int screenY) override;
    void ShowAddObjectForm() override;
    // The link, datasource and procedure-parameter dialogs (vtQBLinkDialogs.h).
    bool ExecutePropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* object, int position) override;
    bool ExecuteProcedureParams(TvtUnionSubQuery* part, const std::string& procedureName,
                                std::string& callText) override;

    // Adds the catalog object to the active union part (the metadata tree's
    // double click): a procedure as its call, aliased with its name and "_";
    // links from the catalog's relations when LinkOptions asks for them. Nil
    // when refused or there is no active part. At a point of the active
    // part's pane ((0, 0): a free place; a procedure always takes one).
    TvtDatasource* AddMetadataObject(TvtMetadataObject* object, int x = 0, int y = 0);
    // The Add Object dialog once ShowAddObjectForm made it (nil before).
    TvtAddObjectForm* AddObjectForm() const { return addObjectForm_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildSide(TvtQBTreeSide& side, bool left);
    void ApplyTreeSide(TvtQBTreeSide& side, bool visible, int width, TvtColor color, const TvtImageList* images);
    void StructureItemClicked(QTreeWidgetItem* item);
    // Selects the node's item without announcing it.
    void SelectStructureNode(const vtqbtree::TvtTreeNode* node);
    void StructureItemDoubleClicked(QTreeWidgetItem* item);
    void MetadataItemDoubleClicked(QTreeWidgetItem* item);

    TvtQueryBuilder* builder_ = nullptr;
    TvtQBTreeSide structure_;
    TvtQBTreeSide metadata_;
    QPointer<QWidget> center_;
    QMenu* popup_ = nullptr;
    TvtAddObjectForm* addObjectForm_ = nullptr;
    // The settings of the last fills: an option change that alters them
    // rebuilds the tree.
    vtqbtree::TvtStructureTreeSettings structureSettings_;
    vtqbtree::TvtMetadataTreeSettings metadataSettings_;
    bool applying_ = false;
    int structureFills_ = 0;
    int metadataFills_ = 0;
};
