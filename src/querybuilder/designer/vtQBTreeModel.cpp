/*
 * Builds and queries two trees of plain nodes, one for the structure of a query and one for a
 * metadata catalog. Each rebuild empties the model and adds nodes from the top down, so node
 * pointers obtained earlier do not survive it. The structure rebuild first copies the state of the
 * old nodes and puts it back on nodes for the same live objects. The metadata rebuild sorts the
 * catalog objects, then files each one under folders that are created when first needed. Nodes
 * point to the objects they stand for without owning them, and StructureNodeTarget turns such a
 * pointer back into something to activate.
 */
#include "querybuilder/designer/vtQBTreeModel.h"

#include <algorithm>
#include <sstream>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace vtqbtree {

// Children are held by unique_ptr, so the returned pointer and the Parent links of deeper nodes
// stay valid when the vector grows.
TvtTreeNode* TvtTreeNode::Add(std::string text, int image, const void* data, TvtTreeNodeKind kind) {
    auto node = std::make_unique<TvtTreeNode>();
    node->Text = std::move(text);
    node->ImageIndex = image;
    node->Data = data;
    node->Kind = kind;
    node->Parent = this;
    Children.push_back(std::move(node));
    return Children.back().get();
}

// Counts the steps up to the node without a parent, the root: the root itself gives 0, its
// children 1, their children 2.
int TvtTreeNode::Depth() const {
    int depth = 0;
    for (const TvtTreeNode* n = this; n->Parent; n = n->Parent) ++depth;
    return depth;
}

namespace {

// Calls f on a node before descending into its children, and not on the node passed in. Since the
// child vector is being iterated, f must not add or remove siblings of the node it is given.
void Walk(TvtTreeNode& node, const std::function<void(TvtTreeNode&)>& f) {
    for (auto& child : node.Children) {
        f(*child);
        Walk(*child, f);
    }
}

}  // namespace

void TvtTreeModel::ForEach(const std::function<void(TvtTreeNode&)>& f) { Walk(root_, f); }

int TvtTreeModel::Count() {
    int n = 0;
    ForEach([&](TvtTreeNode&) { ++n; });
    return n;
}

TvtTreeNode* TvtTreeModel::FindByData(const void* data) {
    TvtTreeNode* found = nullptr;
    // Folders carry null data, so a null search must not match the first of them.
    if (!data) return nullptr;
    ForEach([&](TvtTreeNode& n) {
        // The walk cannot stop early; testing found first keeps the earliest match. It matters for
        // a sub-query with a unions node: both nodes hold the same object, and the sub-query node
        // comes first.
        if (!found && n.Data == data) found = &n;
    });
    return found;
}

TvtTreeNode* TvtTreeModel::Selected() {
    TvtTreeNode* found = nullptr;
    ForEach([&](TvtTreeNode& n) {
        if (!found && n.Selected) found = &n;
    });
    return found;
}

void TvtTreeModel::Select(TvtTreeNode* node) {
    // Writes the flag on every node, which clears the previous selection as well. With nullptr
    // nothing matches, so nothing stays selected.
    ForEach([&](TvtTreeNode& n) { n.Selected = &n == node; });
}

TvtTreeNode* TvtTreeModel::FindForObject(TvtQueryBuilderControlOwner* object) {
    // An object without a node of its own, such as an output row while ShowFields is off, resolves
    // to its nearest owner that has one; nullptr comes back when the chain ends without a match.
    for (TvtQueryBuilderControlOwner* o = object; o; o = o->GetParent())
        if (TvtTreeNode* n = FindByData(o)) return n;
    return nullptr;
}

void TvtTreeModel::ExpandToLevel(int level) {
    ForEach([&](TvtTreeNode& n) {
        // Only opens nodes and closes none, so nodes deeper than the level keep the state they
        // had.
        if (level < 0 || n.Depth() <= level) n.Expanded = true;
    });
}

std::string TvtTreeModel::Dump() {
    std::ostringstream out;
    ForEach([&](TvtTreeNode& n) {
        // ForEach leaves out the root, so the depth is at least 1 and the indent cannot go
        // negative: depth 1 gives 0 blanks, depth 3 gives 4.
        out << std::string(static_cast<size_t>(2 * (n.Depth() - 1)), ' ') << (n.Expanded && !n.Children.empty() ? "+" : "")
            << (n.Selected ? "*" : "") << n.Text << "\n";
    });
    return out.str();
}

// ---- query-structure tree

namespace {

// Taking the object as TvtQueryBuilderControlOwner fixes the pointer type that ends up in the
// untyped Data. FindForObject compares pointers of that type and StructureNodeTarget casts back to
// it, so structure nodes should be added through here. The object must not be null.
TvtTreeNode* AddFor(TvtTreeNode* parent, std::string text, int image, TvtQueryBuilderControlOwner* object,
                    TvtTreeNodeKind kind) {
    TvtTreeNode* node = parent->Add(std::move(text), image, object, kind);
    node->Life = object->LifeToken();
    return node;
}

// Turns the query model into nodes by recursion: a sub-query adds its parts and then its child
// sub-queries, a union group adds its members, and a part adds its fields and datasources.
struct StructureBuilder {
    const TvtStructureTreeSettings& s;

    void AddPartContent(TvtTreeNode* node, TvtUnionSubQuery* part) {
        if (s.ShowFields) {
            TvtSelectList* list = part->GetSelectList();
            TvtTreeNode* fields = AddFor(node, s.FieldsNodeText, s.FieldsImageIndex, list, TvtTreeNodeKind::Fields);
            for (int i = 0; i < list->GetCount(); ++i) {
                TvtSelectItem* row = list->GetItem(i);
                // Rows that are not selected get no node, so a field's position under its folder
                // can differ from its row's index in the select list.
                if (row->IsSelected())
                    AddFor(fields, row->GetExpressionText(), s.FieldImageIndex, row, TvtTreeNodeKind::Field);
            }
            if (s.ExpandFieldsNodes) fields->Expanded = true;
        }
        // The FROM folder needs both a datasource group and the setting; without either one the
        // part simply has no such folder.
        if (TvtDatasourceGroup* group = part->GetDatasourceGroup(); group && s.ShowFrom) {
            TvtTreeNode* from = AddFor(node, s.FromNodeText, s.FromImageIndex, group, TvtTreeNodeKind::From);
            for (TvtDatasource* ds : part->GetDatasources())
                AddFor(from, ds->GetSQLText(ds->GetContext()->SQLBuilderDefault()), s.FromObjImageIndex, ds,
                          TvtTreeNodeKind::Datasource);
            if (s.ExpandFromNodes) from->Expanded = true;
        }
    }

    // The caller passes the text because the same code serves the top unions level and nested
    // groups, which are shown as "()".
    void AddUnionGroup(TvtTreeNode* parent, TvtUnionGroup* group, const std::string& text) {
        TvtTreeNode* node = AddFor(parent, text, s.QueriesImageIndex, group, TvtTreeNodeKind::UnionGroup);
        for (int i = 0; i < group->GetCount(); ++i) {
            TvtQueryBase* m = group->GetItem(i);
            if (auto* g = dynamic_cast<TvtUnionGroup*>(m)) {
                AddUnionGroup(node, g, "()");
            } else if (auto* part = dynamic_cast<TvtUnionSubQuery*>(m)) {
                TvtTreeNode* p = AddFor(node, part->GetSQLText(part->GetContext()->SQLBuilderDefault()),
                                           s.QueriesImageIndex, part, TvtTreeNodeKind::UnionPart);
                AddPartContent(p, part);
                if (s.ExpandQueryNodes) p->Expanded = true;
            }
        }
        if (s.ExpandQueryNodes) node->Expanded = true;
    }

    void AddSubQuery(TvtTreeNode* parent, TvtSubQuery* sub) {
        TvtTreeNode* node = AddFor(parent, sub->GetCaption(), s.QueriesImageIndex, sub, TvtTreeNodeKind::SubQuery);
        // A sub-query made of a single plain part shows its fields and datasources directly below
        // itself. With two parts, or with one member that is itself a group, a unions node is put
        // in between.
        if (sub->GetCount() == 1 && dynamic_cast<TvtUnionSubQuery*>(sub->GetItem(0)))
            AddPartContent(node, static_cast<TvtUnionSubQuery*>(sub->GetItem(0)));
        else
            AddUnionGroup(node, sub, s.UnionsNodeText);
        // Child sub-queries follow the sub-query's own content, each with its whole subtree.
        for (int i = 0; i < sub->GetChildSubQueryCount(); ++i) AddSubQuery(node, sub->GetChildSubQuery(i));
        if (s.ExpandQueryNodes) node->Expanded = true;
    }
};

// What is kept of an old node while the tree is rebuilt; these are copies because Clear destroys
// the nodes themselves.
struct SavedState {
    const void* Data;
    std::weak_ptr<char> Life;
    TvtTreeNodeKind Kind;
    bool UnionsNode;
    bool Expanded;
    bool Selected;
};

bool IsUnionsNode(const TvtTreeNode& n, const std::string& unionsText) { return n.Text == unionsText; }

}  // namespace

void RebuildStructureTree(TvtTreeModel& tree, TvtSubQuery* mainQuery, const TvtStructureTreeSettings& settings) {
    std::vector<SavedState> saved;
    tree.ForEach([&](TvtTreeNode& n) {
        // A node without children is saved as expanded, since its flag shows nothing to the user.
        // If it has children after the rebuild, they are then visible at once.
        saved.push_back({n.Data, n.Life, n.Kind, IsUnionsNode(n, settings.UnionsNodeText), n.Expanded || n.Children.empty(),
                         n.Selected});
    });
    // Must come after the states are collected. With no main query the tree then stays empty.
    tree.Clear();
    if (!mainQuery) return;
    StructureBuilder{settings}.AddSubQuery(&tree.Root(), mainQuery);
    // AddSubQuery has just added exactly one top-level node, so front() exists. Opening it before
    // the states are restored means that a main query the user had collapsed ends up collapsed
    // again.
    tree.TopLevel().front()->Expanded = true;
    for (const SavedState& state : saved) {
        // The address alone proves nothing once the old object is gone, because a new one may
        // occupy the same memory. An expired token drops the state before addresses are compared.
        if (!state.Data || state.Life.expired()) continue;
        TvtTreeNode* match = nullptr;
        tree.ForEach([&](TvtTreeNode& n) {
            // Data alone is ambiguous, as a sub-query and its unions node share one object, so
            // kind and unions level must agree too.
            if (!match && n.Data == state.Data && n.Kind == state.Kind &&
                IsUnionsNode(n, settings.UnionsNodeText) == state.UnionsNode)
                match = &n;
        });
        if (!match) continue;
        match->Expanded = state.Expanded;
        if (state.Selected) tree.Select(match);
    }
}

TvtStructureTarget StructureNodeTarget(const TvtTreeNode& node) {
    TvtStructureTarget t;
    // Undoes the conversion made in AddFor: back to the owner type first, and only then, guided by
    // Kind, down to the concrete class.
    auto* object = static_cast<TvtQueryBuilderControlOwner*>(const_cast<void*>(node.Data));
    if (!object) return t;
    switch (node.Kind) {
        case TvtTreeNodeKind::SubQuery: t.SubQuery = static_cast<TvtSubQuery*>(object); break;
        case TvtTreeNodeKind::UnionPart:
            t.UnionPart = static_cast<TvtUnionSubQuery*>(object);
            t.SubQuery = t.UnionPart->GetSubQuery();
            break;
        case TvtTreeNodeKind::Datasource:
            t.UnionPart = static_cast<TvtDatasource*>(object)->GetUnionSubQuery();
            t.SubQuery = t.UnionPart ? t.UnionPart->GetSubQuery() : nullptr;
            break;
        case TvtTreeNodeKind::Field: {
            auto* row = static_cast<TvtSelectItem*>(object);
            t.UnionPart = row->GetSelectList()->GetUnionSubQuery();
            t.SubQuery = t.UnionPart ? t.UnionPart->GetSubQuery() : nullptr;
            // The index comes from the row, not from the node's position, because unselected rows
            // have no nodes.
            t.Row = row->GetIndex();
            break;
        }
        case TvtTreeNodeKind::Fields:
            t.UnionPart = static_cast<TvtSelectList*>(object)->GetUnionSubQuery();
            t.SubQuery = t.UnionPart ? t.UnionPart->GetSubQuery() : nullptr;
            break;
        // Kinds without a case, such as UnionGroup and From, return the target with its defaults:
        // null pointers and row -1.
        default: break;
    }
    return t;
}

// ---- metadata tree

namespace {

// Types sort in the order of the numeric values of the kind enumeration, not by their folder
// names.
int KindRank(const TvtMetadataObject* o) { return static_cast<int>(o->GetKind()); }

std::string ShownName(const TvtMetadataObject* o, bool useAltNames) {
    return useAltNames && !o->GetAltName().empty() ? o->GetAltName() : o->GetObjectName();
}

// Compares link, then database, then schema; the first difference decides, and 0 means all three
// are equal.
int CompareParts(const TvtMetadataObject* a, const TvtMetadataObject* b) {
    if (int c = Utf8CompareText(a->GetLinkName().GetText(), b->GetLinkName().GetText())) return c;
    if (int c = Utf8CompareText(a->GetDatabase().GetText(), b->GetDatabase().GetText())) return c;
    return Utf8CompareText(a->GetSchemaName(), b->GetSchemaName());
}

}  // namespace

std::vector<TvtMetadataObject*> SortCatalogObjects(TvtMetadataContainer& container, TvtObjectsSorting sorting,
                                                   bool useAltNames) {
    std::vector<TvtMetadataObject*> objects;
    for (int i = 0; i < container.GetCount(); ++i) objects.push_back(container.GetObject(i));
    const auto byName = [&](const TvtMetadataObject* a, const TvtMetadataObject* b) {
        // Location outranks the name: an object B in schema A comes before an object A in schema B
        // when link and database are equal.
        if (int c = CompareParts(a, b)) return c < 0;
        return Utf8CompareText(ShownName(a, useAltNames), ShownName(b, useAltNames)) < 0;
    };
    switch (sorting) {
        case ostName: std::stable_sort(objects.begin(), objects.end(), byName); break;
        case ostTypeName:
            std::stable_sort(objects.begin(), objects.end(), [&](const TvtMetadataObject* a, const TvtMetadataObject* b) {
                // Kind first, then location and name: all objects of one kind stay together even
                // when they are spread over several schemas.
                if (KindRank(a) != KindRank(b)) return KindRank(a) < KindRank(b);
                return byName(a, b);
            });
            break;
        case ostSchemaTypeName:
            std::stable_sort(objects.begin(), objects.end(), [&](const TvtMetadataObject* a, const TvtMetadataObject* b) {
                // Location first, then kind, then name, so the kinds are sorted anew within each
                // schema.
                if (int c = CompareParts(a, b)) return c < 0;
                if (KindRank(a) != KindRank(b)) return KindRank(a) < KindRank(b);
                return Utf8CompareText(ShownName(a, useAltNames), ShownName(b, useAltNames)) < 0;
            });
            break;
        case ostNone: break;
    }
    return objects;
}

namespace {

enum Level { lvDatabase, lvSchema, lvKind };

// Lists the folder levels from the outermost inward; RebuildMetadataTree descends through them in
// this order for each object. An empty list puts the objects at the top level.
std::vector<Level> LevelsOf(TvtObjectsGrouping g) {
    switch (g) {
        case ogtNone: return {};
        case ogtDatabase: return {lvDatabase};
        case ogtType: return {lvKind};
        case ogtDatabaseSchema: return {lvDatabase, lvSchema};
        case ogtDatabaseType: return {lvDatabase, lvKind};
        case ogtTypeDatabase: return {lvKind, lvDatabase};
        case ogtDatabaseSchemaType: return {lvDatabase, lvSchema, lvKind};
        case ogtDatabaseTypeSchema: return {lvDatabase, lvKind, lvSchema};
        case ogtTypeDatabaseSchema: return {lvKind, lvDatabase, lvSchema};
    }
    return {};
}

// The settings that apply to one kind of object. The folder name is a pointer into the tree
// settings, which must outlive this struct.
struct KindSettings {
    bool showUser, showSystem;
    const std::string* folder;
    int folderImage, userImage, systemImage;
};

// Fills k only when it returns true; for kinds outside the four listed k is left untouched and the
// caller skips the object.
bool KindOf(const TvtMetadataObject* o, const TvtMetadataTreeSettings& s, KindSettings& k) {
    switch (o->GetKind()) {
        case mokTable:
            k = {s.ShowUserTables, s.ShowSystemTables, &s.TablesNodeName, s.TablesNodeImageIndex,
                 s.UserTablesImageIndex, s.SystemTablesImageIndex};
            return true;
        case mokView:
            k = {s.ShowUserViews, s.ShowSystemViews, &s.ViewsNodeName, s.ViewsNodeImageIndex, s.UserViewsImageIndex,
                 s.SystemViewsImageIndex};
            return true;
        case mokProcedure:
            k = {s.ShowUserProcedures, s.ShowSystemProcedures, &s.ProceduresNodeName, s.ProceduresNodeImageIndex,
                 s.UserProceduresImageIndex, s.SystemProceduresImageIndex};
            return true;
        case mokSynonym:
            k = {s.ShowUserSynonyms, s.ShowSystemSynonyms, &s.SynonymsNodeName, s.SynonymsNodeImageIndex,
                 s.UserSynonymsImageIndex, s.SystemSynonymsImageIndex};
            return true;
        default: return false;
    }
}

TvtTreeNode* Folder(TvtTreeNode* parent, const std::string& text, int image) {
    // Reuses a folder of the same text under this parent, so folders appear in the order in which
    // the sorted objects first need them. Requiring null data keeps an object node with the same
    // text from being taken for a folder.
    for (auto& child : parent->Children)
        if (!child->Data && child->Text == text) return child.get();
    return parent->Add(text, image, nullptr, TvtTreeNodeKind::Folder);
}

std::string DatabaseFolderText(const TvtMetadataObject* o) {
    const std::string link = o->GetLinkName().GetText();
    const std::string database = o->GetDatabase().GetText();
    // Database "sales" over link "remote" gives "sales@remote", and without a link just "sales". A
    // link alone gives "@remote", and with neither the localized text stands for the current
    // database.
    if (!database.empty()) return link.empty() ? database : database + "@" + link;
    if (!link.empty()) return "@" + link;
    return vtQBLocalizedString("vtQBMetadataTreeCurrentDatabase", "(current database)");
}

}  // namespace

void RebuildMetadataTree(TvtTreeModel& tree, TvtMetadataContainer& container, const TvtMetadataTreeSettings& s,
                         TSQLBuilder& display) {
    const bool altNames = display.GetUseAltNames();
    const std::vector<TvtMetadataObject*> objects = SortCatalogObjects(container, s.SortingType, altNames);
    TvtBaseSQLContext* context = container.GetContext();
    TvtBaseSyntaxProvider* provider = context ? context->GetSyntaxProvider() : nullptr;

    bool hideDatabase = s.HideSingleDatabaseNode;
    // One differing database is enough to bring the folders back. The comparison starts at the
    // second object, so with no objects or just one the setting stands. It covers the whole
    // container, including objects filtered out below.
    for (size_t i = 1; hideDatabase && i < objects.size(); ++i)
        if (!context->SameNames(&objects[0]->GetDatabase(), &objects[i]->GetDatabase())) hideDatabase = false;

    // Stays empty when the dialect has no schemas or names no public one; objects without a schema
    // then get no schema folder.
    std::string publicSchema;
    if (provider && provider->SupportsSchemas())
        if (auto name = provider->GetPublicSchemaName(*context)) publicSchema = name->GetText();

    const std::vector<Level> levels = LevelsOf(s.GroupingType);
    const bool schemaLevel = std::find(levels.begin(), levels.end(), lvSchema) != levels.end();

    tree.Clear();
    for (TvtMetadataObject* o : objects) {
        KindSettings k;
        // KindOf has to run first, since k holds no usable values until it returns true.
        if (!KindOf(o, s, k) || !o->Visible) continue;
        if (o->System ? !k.showSystem : !k.showUser) continue;
        // Each object starts at the root again and moves one folder down per level; a level that
        // does not apply leaves node where it is.
        TvtTreeNode* node = &tree.Root();
        for (Level level : levels) {
            switch (level) {
                case lvKind: node = Folder(node, *k.folder, k.folderImage); break;
                case lvDatabase:
                    if (!hideDatabase) node = Folder(node, DatabaseFolderText(o), s.DatabaseImageIndex);
                    break;
                case lvSchema: {
                    const std::string schema = o->GetSchema().GetText();
                    if (!schema.empty())
                        node = Folder(node, schema, s.SchemaImageIndex);
                    else if (!publicSchema.empty())
                        node = Folder(node, publicSchema, s.SchemaImageIndex);
                    break;
                }
            }
        }
        // The text depends on what the folders above already say. An alternate name wins; below a
        // schema level the bare name is enough. Groupings with a database level but no schema pass
        // false as the first argument for the qualified name, and the remaining ones, ogtNone and
        // ogtType, pass true.
        std::string text;
        if (altNames && !o->GetAltName().empty())
            text = o->GetAltName();
        else if (schemaLevel)
            text = o->GetName().GetText();
        else if (s.GroupingType == ogtDatabase || s.GroupingType == ogtDatabaseType ||
                 s.GroupingType == ogtTypeDatabase)
            text = o->GetQualifiedNameSQL(false, true, display, true);
        else
            text = o->GetQualifiedNameSQL(true, true, display, true);
        node->Add(text, o->System ? k.systemImage : k.userImage, o, TvtTreeNodeKind::Object);
    }
    // Expansion follows the setting alone: the nodes are new and start collapsed, and unlike in
    // the structure tree no earlier state is restored.
    tree.ExpandToLevel(s.DefaultExpandLevel);
}

// Uses the object name even when the tree shows an alternate one: "GetOrders" becomes
// "GetOrders_".
std::string ProcedureAlias(const TvtMetadataObject& procedure) { return procedure.GetObjectName() + "_"; }

}  // namespace vtqbtree
