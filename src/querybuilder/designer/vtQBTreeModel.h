#pragma once
// The content of the query-structure tree and the metadata tree without a
// tree widget: nodes with text, image, the object they stand for, expanded
// and selected flags. The widgets mirror these nodes; building them here
// keeps the grouping, sorting, expansion and the state kept across rebuilds
// testable without a window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSQLBuilder;
class TvtMetadataContainer;
class TvtMetadataObject;
class TvtQueryBuilderControlOwner;
class TvtSubQuery;
class TvtSelectItem;
class TvtUnionSubQuery;
class TvtUnionGroup;

namespace vtqbtree {

enum class TvtTreeNodeKind {
    Folder,      // metadata folders (no data)
    Object,      // a catalog object
    SubQuery,
    UnionGroup,  // the "UNIONS" level or a bracketed "()" group
    UnionPart,
    Fields,      // the FIELDS folder (data: the select list)
    Field,       // an output row
    From,        // the FROM folder (data: the datasource group)
    Datasource,
};

struct TvtTreeNode {
    std::string Text;
    int ImageIndex = -1;
    const void* Data = nullptr;
    // For structure nodes: expires with the model object, so that a new
    // object at a freed one's address never takes over its node's state.
    std::weak_ptr<char> Life;
    TvtTreeNodeKind Kind = TvtTreeNodeKind::Folder;
    bool Expanded = false;
    bool Selected = false;
    TvtTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TvtTreeNode>> Children;

    TvtTreeNode* Add(std::string text, int image, const void* data, TvtTreeNodeKind kind);
    int Depth() const;  // 1 for a top-level node
};

// A forest: the top-level nodes are the children of an invisible root.
class TvtTreeModel {
public:
    TvtTreeNode& Root() { return root_; }
    const std::vector<std::unique_ptr<TvtTreeNode>>& TopLevel() const { return root_.Children; }
    void Clear() { root_.Children.clear(); }
    // Every node, depth first in display order.
    void ForEach(const std::function<void(TvtTreeNode&)>& f);
    int Count();
    TvtTreeNode* FindByData(const void* data);
    TvtTreeNode* Selected();
    void Select(TvtTreeNode* node);  // one selected node at most
    // The first node standing for the object, else for its owner, and so
    // on up the owner chain.
    TvtTreeNode* FindForObject(TvtQueryBuilderControlOwner* object);
    // -1: every node; n: the nodes of depth 1 to n; 0: none.
    void ExpandToLevel(int level);
    // One line per node, indented two blanks a level, "+" for an expanded
    // node with children and "*" for the selected one (for tests and logs).
    std::string Dump();

private:
    TvtTreeNode root_;
};

// ---- query-structure tree

struct TvtStructureTreeSettings {
    std::string UnionsNodeText = "UNIONS";
    bool ShowFields = true;
    std::string FieldsNodeText = "FIELDS";
    bool ShowFrom = true;
    std::string FromNodeText = "FROM";
    int QueriesImageIndex = -1;
    int FieldsImageIndex = -1;
    int FieldImageIndex = -1;
    int FromImageIndex = -1;
    int FromObjImageIndex = -1;
    bool ExpandQueryNodes = true;
    bool ExpandFieldsNodes = true;
    bool ExpandFromNodes = true;
    bool operator==(const TvtStructureTreeSettings&) const = default;
};

// Rebuilds the tree from the main query, keeping each node's expanded and
// selected state when a node for the same object (and of the same level:
// the "UNIONS" node and its sub-query share their object) is built again.
void RebuildStructureTree(TvtTreeModel& tree, TvtSubQuery* mainQuery, const TvtStructureTreeSettings& settings);

// Where a click on a structure node leads: the sub-query and union part to
// activate and, for an output field, the grid row (-1 none).
struct TvtStructureTarget {
    TvtSubQuery* SubQuery = nullptr;
    TvtUnionSubQuery* UnionPart = nullptr;
    int Row = -1;
};
TvtStructureTarget StructureNodeTarget(const TvtTreeNode& node);

// ---- metadata tree

enum TvtObjectsGrouping {
    ogtNone,
    ogtDatabase,
    ogtType,
    ogtDatabaseSchema,
    ogtDatabaseType,
    ogtTypeDatabase,
    ogtDatabaseSchemaType,
    ogtDatabaseTypeSchema,
    ogtTypeDatabaseSchema
};
enum TvtObjectsSorting { ostName, ostTypeName, ostSchemaTypeName, ostNone };

struct TvtMetadataTreeSettings {
    bool ShowUserTables = true, ShowSystemTables = false;
    bool ShowUserViews = true, ShowSystemViews = false;
    bool ShowUserProcedures = true, ShowSystemProcedures = false;
    bool ShowUserSynonyms = true, ShowSystemSynonyms = false;
    std::string TablesNodeName = "Tables";
    std::string ViewsNodeName = "Views";
    std::string ProceduresNodeName = "Procedures";
    std::string SynonymsNodeName = "Synonyms";
    TvtObjectsGrouping GroupingType = ogtDatabaseSchema;
    TvtObjectsSorting SortingType = ostName;
    int DatabaseImageIndex = -1;
    int SchemaImageIndex = -1;
    int TablesNodeImageIndex = -1, ViewsNodeImageIndex = -1, ProceduresNodeImageIndex = -1,
        SynonymsNodeImageIndex = -1;
    int UserTablesImageIndex = -1, SystemTablesImageIndex = -1;
    int UserViewsImageIndex = -1, SystemViewsImageIndex = -1;
    int UserProceduresImageIndex = -1, SystemProceduresImageIndex = -1;
    int UserSynonymsImageIndex = -1, SystemSynonymsImageIndex = -1;
    int DefaultExpandLevel = -1;
    bool HideSingleDatabaseNode = true;
    bool operator==(const TvtMetadataTreeSettings&) const = default;
};

// The container's objects in the tree's order. Equal objects keep their
// container order.
std::vector<TvtMetadataObject*> SortCatalogObjects(TvtMetadataContainer& container, TvtObjectsSorting sorting,
                                                   bool useAltNames);

// Rebuilds the tree from the catalog; `display` is the builder whose
// alternate-name and prefix settings the texts follow.
void RebuildMetadataTree(TvtTreeModel& tree, TvtMetadataContainer& container, const TvtMetadataTreeSettings& settings,
                         TSQLBuilder& display);

// The alias a procedure added from the tree gets: its name and "_".
std::string ProcedureAlias(const TvtMetadataObject& procedure);

}  // namespace vtqbtree
