/*
 * Implements the tree behind a FROM clause, in which each member owns one parsed source node and
 * groups keep their members in FROM order. Loading runs downwards: a group empties its node and
 * passes each child to a new member, which binds its fields. Building runs back up, with every
 * group adding copies of its members' nodes to a fresh group node. Before a node is loaded, most
 * methods have nothing to work on and answer null, empty or nothing. Datasources also mirror
 * fields, check marks, caption and bounds to an optional window.
 */
#include "querybuilder/core/vtQBDatasources.h"
#include "querybuilder/core/vtQBBase.h"

#include <algorithm>
#include <vector>

#include "platform/sys/SysUtils.h"
#include "platform/xml/XMLUtils.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

TvtDatasourceBase::TvtDatasourceBase(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host,
                                     TvtDatasourceGroup* group)
    : TvtQueryBuilderControlOwner(owner, group, host) {
    // Only a member created directly under a union part takes this branch. It is a root: it keeps
    // no parent group, so walks up to the root group end there.
    if (auto* part = dynamic_cast<TvtUnionSubQuery*>(owner)) {
        unionSubQuery_ = part;
    } else {
        // Joining the group appends this member to the end of its list, so the order of
        // construction is the FROM order. The union part is copied from the group once, here, and
        // a later SetParentGroup does not update it.
        SetParentGroup(group);
        unionSubQuery_ = group ? group->GetUnionSubQuery() : nullptr;
    }
    GetContext()->ProviderChangedEvent().AddHandler(
        TvtNotifyMethod::Of<TvtDatasourceBase, &TvtDatasourceBase::OnProviderChanged>(this));
}

void TvtDatasourceBase::Destroying() {
    // Undoes the registration made in the constructor, so that the event no longer calls into an
    // object that is going away.
    GetContext()->ProviderChangedEvent().RemoveHandler(
        -1, TvtNotifyMethod::Of<TvtDatasourceBase, &TvtDatasourceBase::OnProviderChanged>(this));
    // The links of the part let go of it, and its group is joined anew.
    if (parentGroup_ && !parentGroup_->IsDestroying()) {
        TvtDatasourceGroup* root = parentGroup_->GetRootGroup();
        // When the root group or its whole part is being torn down, neither the links nor the
        // grouping will be used again, so both steps are skipped. They matter only when a single
        // member leaves a tree that lives on.
        if (!root->IsDestroying() && !(root->GetUnionSubQuery() && root->GetUnionSubQuery()->IsDestroying())) {
            TvtLink::ForgetObject(root, this);
            parentGroup_->MarkRegroup();
        }
    }
    // This comes after the link cleanup, because that cleanup reaches the root through
    // parentGroup_, which is null from here on.
    SetParentGroup(nullptr);
    sourceNode_.reset();
}

// Moves the member between groups without touching ownership. Naming the current group again is a
// no-op, so the member keeps its position; a real change puts it last in the new group. With null
// it only leaves the old group, and the update parent stays as it was.
void TvtDatasourceBase::SetParentGroup(TvtDatasourceGroup* group) {
    if (group == parentGroup_) return;
    if (parentGroup_) parentGroup_->ExtractMember(this);
    parentGroup_ = group;
    if (group) {
        group->AddMember(this);
        SetUpdateParent(group);
    }
}

void TvtDatasourceBase::GetCaption(std::string& text) {
    TastNode* ast = GetAST();
    text = ast ? BuildNodeSQL(*ast, GetContext()->SQLBuilderDefault()) : std::string();
}

// The node must not be null. It is linked back to this object, which lets code that holds the node
// find its model.
bool TvtDatasourceBase::LoadFromNode(std::unique_ptr<TSQLFromSource> node) {
    sourceNode_ = std::move(node);
    sourceNode_->SetModelLink(this);
    SetModified();
    return sourceNode_->JoinKind.Get() != nullptr;
}

// Answers a copy, so the caller may change or own the result while sourceNode_ stays with this
// member.
std::unique_ptr<TastNode> TvtDatasourceBase::BuildAST() {
    if (!sourceNode_) return nullptr;
    return BuildJoinedSourceCopy(this, *sourceNode_);
}

// ---- TvtDatasource

TvtDatasource::TvtDatasource(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host, TvtDatasourceGroup* group)
    : TvtDatasourceBase(owner, host, group) {}

// Without a live part there is nobody to ask and nothing to tidy, so the datasource is simply
// freed. Otherwise everything that refers to it is cleaned up first, while its node and its place
// in the group still exist.
bool TvtDatasource::Remove() {
    TvtUnionSubQuery* part = GetUnionSubQuery();
    if (!part || part->IsDestroying()) {
        Free(this);
        return true;
    }
    if (!GetHost()->BeforeDeleteDatasource(part, this)) return false;
    {
        // The scope is opened on the part and not on this object, because this object is freed
        // inside the block, before the scope ends.
        TvtUpdateScope scope(part);
        part->RemoveDatasourceDependents(this);
        if (TastExtender* extender = part->GetSelectNode() ? part->GetSelectNode()->GetExtender() : nullptr)
            extender->DropAccessPlan();
        // A join condition of a later member that names this datasource can
        // no longer be written: it goes with it.
        if (TvtDatasourceGroup* group = GetParentGroup()) {
            std::vector<TvtDatasource*> all;
            // Starting from the root also reaches datasources inside other brackets, whose
            // conditions may name this one too.
            group->GetRootGroup()->CollectDatasources(all);
            for (TvtDatasource* other : all) {
                TastNode* on = other->GetJoinCondition();
                if (!on || !sourceNode_) continue;
                // References are matched against the node itself, not by name, so this has to run
                // before the node is destroyed.
                if (RefersToSource(*on, sourceNode_.get())) {
                    other->sourceNode_->JoinCondition.Set(nullptr);
                    other->SetModified();
                }
            }
            // The new first member of the group has nothing to join to.
            if (group->IndexOfMember(this) == 0 && group->GetDatasourceCount() > 1) {
                // Index 1 is the next member because this one has not left the group yet. For
                // example, removing a from "a JOIN b ON a.x = b.x" clears the join kind and
                // condition of b, which leaves just b.
                TvtDatasourceBase* next = group->GetDatasource(1);
                if (TSQLFromSource* n = next->GetSourceNode()) {
                    n->JoinKind.Set(nullptr);
                    n->JoinCondition.Set(nullptr);
                }
                next->SetModified();
            }
            group->SetModified();
        }
        Free(this);
    }
    return true;
}

void TvtDatasource::Destroying() {
    // The list holds plain pointers to fields that belong to the source node, so it is emptied
    // before the base class destroys that node.
    checkedFields_.clear();
    TvtDatasourceBase::Destroying();
}

std::string TvtDatasource::GetAliasText() const {
    if (!sourceNode_ || !sourceNode_->Alias || !sourceNode_->Alias->Name) return std::string();
    return sourceNode_->Alias->Name->GetText();
}

namespace {

// Whether a FROM object inside the WITH query, or inside a WITH query of
// `ctes` it reads, goes by the name.
bool WithQueryReadsName(TvtBaseSQLContext* c, const TSQLWithClauseItem& cte, const TastTokenIdentifier& name,
                        const TvtCteList& ctes, std::vector<const TSQLWithClauseItem*>& seen) {
    // WITH queries can refer to themselves or to each other, so each is entered once and a repeat
    // visit answers false. Nothing is lost by that, since a match found on the first visit already
    // ends the search.
    if (std::find(seen.begin(), seen.end(), &cte) != seen.end()) return false;
    seen.push_back(&cte);
    auto* proxy = dynamic_cast<TvtSubSelectStatementProxy*>(cte.Statement.Get());
    TvtSubQuery* sub = proxy ? proxy->GetSubQuery() : nullptr;
    TastNode* statement = sub ? sub->GetAST() : nullptr;
    if (!statement) return false;
    bool found = false;
    ForEachDescendant(*statement, [&](TastNodeBase& node) {
        auto* object = dynamic_cast<TSQLFromObject*>(&node);
        // The walk itself cannot be stopped early, so once a match is found the remaining nodes
        // are passed over here.
        if (found || !object || !object->Name || object->Name->GetCount() == 0) return;
        auto* own = dynamic_cast<const TastTokenIdentifier*>(object->Name->GetToken(0));
        if (!own) return;
        found = c->SameIdentifiers(own, &name);
        // Only a name of a single part can mean a WITH query, so qualified names are not followed.
        // Example: the source refers to x, x reads y and y reads t. Checking the alias t enters x,
        // follows y through this loop and finds t there.
        for (const TSQLWithClauseItem* other : ctes)
            if (!found && object->Name->GetCount() == 1 && c->SameIdentifiers(other->Name.Get(), own))
                found = WithQueryReadsName(c, *other, name, ctes, seen);
    });
    return found;
}

}  // namespace

// Makes two checks: first whether the alias clashes with a table read inside the WITH query the
// source refers to, then whether any reference in the part would change its meaning. Nothing is
// modified, so it can be called to test a name before applying it.
std::string TvtDatasource::AliasRefusal(const std::string& text) const {
    TvtUnionSubQuery* part = GetUnionSubQuery();
    if (!part || !sourceNode_) return std::string();
    TvtBaseSyntaxProvider* provider = GetContext()->GetSyntaxProvider();
    auto* object = dynamic_cast<const TSQLFromObject*>(sourceNode_.get());
    if (!text.empty() && provider && !provider->WithReferenceMayGoByItsTablesNames() && object && object->CteBinding) {
        const auto alias = TastTokenIdentifier::CreateWith(GetContext(), false, text);
        TvtCteList ctes;
        TvtSourceList sources;
        part->CollectScope(ctes, sources, false);
        std::vector<const TSQLWithClauseItem*> seen;
        if (WithQueryReadsName(GetContext(), *object->CteBinding, *alias, ctes, seen))
            return vtQBFormat(vtQBLocalizedString("vtQBAliasNamesWithQuerysTable",
                                                  "The source cannot go by the name \"%s\": the WITH query it refers "
                                                  "to reads a table of that name, and the server would read it as "
                                                  "reading itself."),
                              {text});
    }
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TastTokenIdentifier> typed;
    const TastTokenIdentifier* name = nullptr;
    if (!text.empty()) {
        typed = TastTokenIdentifier::CreateWith(c, false, text);
        name = typed.get();
    } else if (auto* o = dynamic_cast<TSQLFromObject*>(sourceNode_.get()); o && o->Name && o->Name->GetCount() > 0) {
        // With an empty alias the source goes by its object's own name, so that name is tested
        // instead. A source that is not a catalog object has none, and name stays null.
        name = dynamic_cast<const TastTokenIdentifier*>(o->Name->GetToken(0));
    }
    // The source a server takes for a reference to `source`: the nearest
    // going by its name.
    const auto taken = [&](const TSQLFromSource& source, const TvtSourceList& scope, bool renamed) {
        // Lets the same lookup run twice, with the names as they are and as they would be: only
        // this datasource gets the proposed name, and only when renamed is set.
        const auto nameOf = [&](const TSQLFromSource* s) {
            return renamed && s == sourceNode_.get() ? name : s->GetExposedName();
        };
        const TastTokenIdentifier* wanted = nameOf(&source);
        // The scope is searched from its end, where the nearest sources are. Example: the scope is
        // o, then this one, and a reference means o. If this one is renamed to o, the search meets
        // it first and answers it instead of o, so the alias is refused.
        for (auto it = scope.rbegin(); it != scope.rend(); ++it)
            if (*it == &source || (wanted && c->SameIdentifiers(nameOf(*it), wanted))) return *it;
        return static_cast<TSQLFromSource*>(nullptr);
    };
    std::string refusal;
    part->ForEachSourceReference([&](TastNodeBase& reference, TSQLFromSource& source, const TvtSourceList& scope) {
        // Only the first problem is reported. A reference that does not resolve to its source even
        // now is left out, since the new name is not what breaks it.
        if (!refusal.empty() || taken(source, scope, false) != &source || taken(source, scope, true) == &source)
            return;
        refusal = vtQBFormat(vtQBLocalizedString("vtQBAliasTakesReference",
                                                 "The source cannot go by the name \"%s\": %s would then name "
                                                 "another source than it names now."),
                             {name ? name->GetText() : text,
                              BuildNodeSQL(static_cast<TastNode&>(reference), c->SQLBuilderDefault())});
    });
    return refusal;
}

void TvtDatasource::SetAliasText(const std::string& text) {
    if (text == GetAliasText() || !sourceNode_) return;
    // The check comes before any change, so when it throws the datasource still has its old alias.
    if (const std::string refusal = AliasRefusal(text); !refusal.empty()) throw Exception(refusal);
    if (text.empty()) {
        sourceNode_->Alias.Set(nullptr);
    } else if (sourceNode_->Alias && sourceNode_->Alias->Name) {
        sourceNode_->Alias->Name->SetText(text);
        // The existing token is reused, so without this a case-sensitive mark from the old alias
        // would carry over to the new text.
        sourceNode_->Alias->Name->SetCaseSensitive(false);
    } else {
        auto alias = TastNodeBase::New<TSQLAliasObjectAlias>(GetContext());
        alias->Name.Set(TastTokenIdentifier::CreateWith(GetContext(), false, text));
        sourceNode_->Alias.Set(std::move(alias));
    }
    // Every reference to the datasource is written with its alias.
    if (GetUnionSubQuery()) GetUnionSubQuery()->SetModifiedWithDependents();
    SetModified();
}

TvtMetadataObject* TvtDatasource::GetMetadataObject() const {
    return sourceNode_ ? sourceNode_->GetMetadataObject() : nullptr;
}

TvtMetadataFieldsList* TvtDatasource::GetFieldsList() const { return sourceNode_ ? &sourceNode_->GetFields() : nullptr; }

IvtDatasourceControl* TvtDatasource::GetWindow() const { return dynamic_cast<IvtDatasourceControl*>(GetControl(0)); }

// The window, when there is one, holds the true position, and bounds_ is refreshed from it on each
// call. Without a window bounds_ alone keeps the values. The setters change one side of the
// returned reference, so the other three are current when the rectangle is applied.
TvtRect& TvtDatasource::Bounds() {
    if (IvtDatasourceControl* w = GetWindow()) bounds_ = w->GetBounds();
    return bounds_;
}

void TvtDatasource::ApplyBounds() {
    // The window's answer is stored rather than the requested rectangle, so any adjustment it
    // makes is kept.
    if (IvtDatasourceControl* w = GetWindow()) bounds_ = w->SetBounds(bounds_);
}

void TvtDatasource::SetLeft(int v) {
    Bounds().Left = v;
    ApplyBounds();
}
void TvtDatasource::SetTop(int v) {
    Bounds().Top = v;
    ApplyBounds();
}
void TvtDatasource::SetWidth(int v) {
    Bounds().Width = v;
    ApplyBounds();
}
void TvtDatasource::SetHeight(int v) {
    Bounds().Height = v;
    ApplyBounds();
}

std::unique_ptr<IvtControl> TvtDatasource::CreateControl(int index) {
    return index == 0 ? MakeControl(TvtControlKind::DatasourceWindow) : nullptr;
}

bool TvtDatasource::LoadFromNode(std::unique_ptr<TSQLFromSource> node) {
    TvtUpdateScope scope(this);
    const bool joined = TvtDatasourceBase::LoadFromNode(std::move(node));
    OrderFields();
    // Sub-queries are loaded after the node is in place. TvtDataSourceQuery counts on this step:
    // it looks for the proxy in the node's statement as soon as this method returns.
    LoadSubQueries(sourceNode_.get());
    DetectObjectKind();
    return joined;
}

// The host is asked for table, then view, then procedure, and the first yes decides. A name the
// host does not recognise stays okOther, while a lookup that throws leaves okTable, so a failing
// catalog does not stop the load.
void TvtDatasource::DetectObjectKind() {
    objectKind_ = okOther;
    try {
        if (auto* object = dynamic_cast<TSQLFromObject*>(sourceNode_.get())) {
            const TSQLQualifiedName* name = object->GetName();
            if (!name) return;
            if (GetHost()->IsTableName(*name))
                objectKind_ = okTable;
            else if (GetHost()->IsViewName(*name))
                objectKind_ = okView;
            else if (GetHost()->IsProcedureName(*name))
                objectKind_ = okProcedure;
        } else if (dynamic_cast<TSQLFromQuery*>(sourceNode_.get())) {
            objectKind_ = okQuery;
        } else if (auto* f = dynamic_cast<TSQLFromFunction*>(sourceNode_.get())) {
            if (f->Name && GetHost()->IsProcedureName(*f->Name)) objectKind_ = okCall;
        }
    } catch (const std::exception&) {
        objectKind_ = okTable;
    }
}

// The wanted order is worked out in a separate vector and then applied to the node's own list by
// moves. Sorting ignores case and prefers a field's alternative name; equal descriptions fall back
// to the name. Sort types other than name and description keep the order found.
void TvtDatasource::OrderFields() {
    TvtMetadataFieldsList* fields = GetFieldsList();
    if (!fields) return;
    const TvtModelOptions& o = GetHost()->Options();
    const int n = fields->GetCount();
    std::vector<TvtMetadataField*> order;
    for (int i = 0; i < n; ++i) order.push_back(fields->GetField(i));
    auto nameKey = [](const TvtMetadataField* f) {
        return UpperCase(f->AltName.empty() ? f->GetNameStrNotQuoted() : f->AltName);
    };
    if (o.FieldsSortType == TvtFieldsSortType::Name) {
        std::stable_sort(order.begin(), order.end(),
                         [&](const TvtMetadataField* a, const TvtMetadataField* b) { return nameKey(a) < nameKey(b); });
    } else if (o.FieldsSortType == TvtFieldsSortType::Description) {
        std::stable_sort(order.begin(), order.end(), [&](const TvtMetadataField* a, const TvtMetadataField* b) {
            const std::string da = UpperCase(o.ShowLongDescription ? a->LongDescription : a->ShortDescription);
            const std::string db = UpperCase(o.ShowLongDescription ? b->LongDescription : b->ShortDescription);
            return da != db ? da < db : nameKey(a) < nameKey(b);
        });
    }
    // The stable partition keeps the sorted order within both halves. For b, ID (key), a sorted by
    // name, the order is a, b, ID, and with keys first it becomes ID, a, b.
    if (o.KeyFieldsFirst)
        std::stable_partition(order.begin(), order.end(), [](const TvtMetadataField* f) { return f->PrimaryKey; });
    for (int target = 0; target < n; ++target) {
        // Positions before target are already settled, so the field is found at target or later.
        // To turn b, ID, a into ID, a, b, ID moves from 1 to 0 and a from 2 to 1; b is then in
        // place.
        const int from = fields->IndexOf(order[static_cast<size_t>(target)]);
        if (from != target) fields->Move(from, target);
    }
    // The host comes last, so that its changes to the list are not undone by the sorting.
    GetHost()->CustomizeDatasourceFieldsList(this, fields);
}

void TvtDatasource::RefreshAST() {
    if (!sourceNode_ || !GetContext()->GetSyntaxProvider() || IsDestroying()) return;
    // Old bindings are dropped before the node is prepared again. That renews the fields, so their
    // order and the window's content have to be redone as well.
    sourceNode_->DetachAll(true);
    PrepareNode(*sourceNode_, false);
    OrderFields();
    FieldsListChanged();
}

void TvtDatasource::FieldsListChanged() {
    if (IsDestroying()) return;
    if (IvtDatasourceControl* w = GetWindow()) {
        w->FillFields(GetContext(), GetFieldsList());
        w->AutoSizeHeight();
        // The marks come after FillFields because they point to the new field objects, which the
        // window must already be showing.
        UpdateCheckedFields();
    }
}

void TvtDatasource::ProviderChanged() {
    RefreshAST();
    if (IvtDatasourceControl* w = GetWindow()) w->AutoSizeHeight();
}

// Rebuilds the check marks from the select list, which is the real record of what is selected. A
// null entry stands for the all-columns item; the other entries are fields of the source node.
void TvtDatasource::UpdateCheckedFields() {
    if (!sourceNode_) return;
    checkedFields_.clear();
    TvtUnionSubQuery* part = GetUnionSubQuery();
    TvtSelectList* list = part ? part->GetSelectList() : nullptr;
    if (list) {
        // Only the rows of this source can decide: gather them once.
        std::vector<TvtSelectItem*> rows;
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItem(i)->GetColumnSource() == sourceNode_.get()) rows.push_back(list->GetItem(i));
        TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
        // A row of this source without a column name is its all-columns item. The first such row
        // decides and later ones are not looked at. Without a syntax provider the item counts as
        // supported.
        if (!p || p->SupportsAllColumnsItem()) {
            for (TvtSelectItem* row : rows) {
                if (row->GetColumnName()) continue;
                if (row->IsSelected()) checkedFields_.push_back(nullptr);
                break;
            }
        }
        TvtMetadataFieldsList& fields = sourceNode_->GetFields();
        for (int f = 0; f < fields.GetCount() && !rows.empty(); ++f) {
            TvtMetadataField* field = fields.GetField(f);
            for (TvtSelectItem* row : rows) {
                // Again the first row for the field decides: if a column is listed twice and only
                // the second row is selected, the field shows as unchecked.
                if (!row->GetColumnName() || GetContext()->CompareNames(row->GetColumnName(), &field->GetName()) != 0)
                    continue;
                if (row->IsSelected()) checkedFields_.push_back(field);
                break;
            }
        }
    }
    if (IvtDatasourceControl* w = GetWindow()) {
        w->SetCheckedFields(checkedFields_);
        // The caption may contain the number of checked fields, so it has to follow the marks.
        RefreshCaption();
    }
}

void TvtDatasource::GetCaption(std::string& text) {
    const std::string alias = GetAliasText();
    if (!alias.empty()) {
        text = alias;
        return;
    }
    TvtDatasourceBase::GetCaption(text);
}

std::string TvtDatasource::GetCaptionWithChecksCount() {
    std::string text;
    GetCaption(text);
    const size_t n = checkedFields_.size();
    if (GetHost()->Options().TableChecksCountInCaption && n > 0) {
        // The null entry is the all-columns mark and is not counted as a field. For a source t,
        // two checked fields give "(2)t", the all-columns mark alone gives "(*)t", and the mark
        // with two fields has n = 3 and gives "(*2)t".
        const bool all = std::find(checkedFields_.begin(), checkedFields_.end(), nullptr) != checkedFields_.end();
        if (!all)
            text = "(" + std::to_string(n) + ")" + text;
        else if (n == 1)
            text = "(*)" + text;
        else
            text = "(*" + std::to_string(n - 1) + ")" + text;
    }
    if (GetUnionSubQuery()) GetHost()->CustomizeDatasourceCaption(GetUnionSubQuery(), this, text);
    return text;
}

void TvtDatasource::RefreshCaption() { SetCaption(GetCaptionWithChecksCount()); }

void TvtDatasource::SetCaption(const std::string& text) {
    caption_ = text;
    if (IvtDatasourceControl* w = GetWindow()) w->SetCaption(text);
}

void TvtDatasource::Changed() {
    TvtDatasourceBase::Changed();
    RefreshCaption();
}

// Runs over the fields twice: the first pass only tests the output names, the second selects. The
// datasource must belong to a union part, since its select list is used without a check.
void TvtDatasource::CheckAll() {
    TvtSelectList* list = GetUnionSubQuery()->GetSelectList();
    TvtUpdateScope scope(list);
    TvtMetadataFieldsList* fields = GetFieldsList();
    if (!fields) return;
    // Refused before any row changes, so that the list stays as it was.
    for (int i = 0; i < fields->GetCount(); ++i) {
        const std::string name = fields->GetField(i)->GetNameStr();
        const TvtSelectItem* row = list->FindField(this, name);
        if (row && row->IsSelected()) continue;
        // A field without a row would be output under its own name, so a token is made for the
        // test. An existing row may have another output name, and that one is tested instead.
        std::unique_ptr<TastTokenIdentifier> token = row ? nullptr : GetContext()->StrToIdentifier(name);
        list->RefuseOutputTwice(row ? row->GetOutputName() : token.get(), row);
    }
    for (int i = 0; i < fields->GetCount(); ++i) {
        const std::string name = fields->GetField(i)->GetNameStr();
        TvtSelectItem* row = list->FindField(this, name);
        // An existing row is reused and only switched on, which keeps whatever else was set in it.
        if (!row) row = list->AddField(this, name);
        row->SetSelected(true);
    }
}

void TvtDatasource::UncheckAll() {
    TvtSelectList* list = GetUnionSubQuery()->GetSelectList();
    TvtUpdateScope scope(list);
    TvtMetadataFieldsList* fields = GetFieldsList();
    if (!fields) return;
    for (int i = 0; i < fields->GetCount(); ++i) list->RemoveField(this, fields->GetField(i)->GetNameStr());
}

TvtMenuModel* TvtDatasource::GetPopupMenu(IvtControl* control) {
    // The menu model belongs to the host and is shared, so it is cleared before being filled, and
    // the result holds only until the next menu is built. Its actions capture this object and must
    // not run after it is freed.
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    m.Add({vtQBLocalizedString("vtQBCheckAll", "Check all"), "", true, false, false, this, [this] { CheckAll(); }, {}});
    m.Add({vtQBLocalizedString("vtQBUncheckAll", "Uncheck all"), "", true, false, false, this, [this] { UncheckAll(); },
           {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    m.Add({vtQBLocalizedString("vtQBRemove", "Remove"), "", true, false, false, this, [this] { Remove(); }, {}});
    m.Add({vtQBLocalizedString("vtQBEdit", "Properties..."), "", true, false, true, this, [this] { ShowProperties(); },
           {}});
    m.Add({vtQBLocalizedString("vtQBAftofitHeight", "Autofit Object Height"), "", true, false, false, this,
           [this] {
               if (IvtDatasourceControl* w = GetWindow()) w->AutoSizeHeight();
           },
           {}});
    // The host sees the finished menu and can adjust it before it is shown.
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

// The source's SQL text serves as the key under which ReadLayout finds the position again, so both
// must use a builder that writes the same text.
void TvtDatasource::WriteLayout(TXMLNode& parent, TSQLBuilder& builder) {
    TXMLNode* e = parent.AddChild("DataSource", "", false);
    e->AddAttribute("SQL", GetSQLText(builder));
    e->AddAttribute("X", std::to_string(GetLeft()));
    e->AddAttribute("Y", std::to_string(GetTop()));
    e->AddAttribute("Height", std::to_string(GetHeight()));
    e->AddAttribute("Width", std::to_string(GetWidth()));
}

void TvtDatasource::ReadLayout(const TXMLNode& element, TSQLBuilder& builder) {
    const std::string own = GetSQLText(builder);
    for (int i = 0; i < element.ChildCount(); ++i) {
        const TXMLNode* c = element.GetChild(i);
        if (c->Name() != "DataSource") continue;
        const std::string* sql = c->FindAttribute("SQL");
        // The first element with the same SQL text is used. If none matches, for example because
        // the alias has changed since, the bounds stay as they are.
        if (!sql || *sql != own) continue;
        // A missing, non-numeric or out-of-range attribute leaves the current value, so one bad
        // number does not spoil the other three.
        auto number = [&](const char* name, int fallback) {
            const std::string* v = c->FindAttribute(name);
            if (!v) return fallback;
            try {
                return std::stoi(*v);
            } catch (const std::exception&) {
                return fallback;
            }
        };
        SetLeft(number("X", GetLeft()));
        SetTop(number("Y", GetTop()));
        SetHeight(number("Height", GetHeight()));
        SetWidth(number("Width", GetWidth()));
        return;
    }
}

// ---- TvtDataSourceObject

TSQLDatabaseObject* TvtDataSourceObject::GetObjectName() const {
    auto* o = dynamic_cast<TSQLFromObject*>(sourceNode_.get());
    return o ? o->GetName() : nullptr;
}

// Tries the most specific text first: alias with the object in brackets, then the catalog object's
// name, and last the name as written in the query. Without an object name it falls back to the
// general caption.
void TvtDataSourceObject::GetCaption(std::string& text) {
    TSQLDatabaseObject* name = GetObjectName();
    if (!name) {
        TvtDatasource::GetCaption(text);
        return;
    }
    TvtBaseSQLContext* c = GetContext();
    const std::string alias = GetAliasText();
    if (!alias.empty()) {
        text = alias + " (" + sourceNode_->GetObjectSQL(c->SQLBuilderDefault()) + ")";
        return;
    }
    if (TvtMetadataObject* object = GetMetadataObject()) {
        if (GetHost()->Options().UseAltNames && !object->GetAltName().empty()) {
            text = sourceNode_->GetObjectSQL(c->SQLBuilderDefault());
            return;
        }
        text = object->GetObjectName();
        std::unique_ptr<TSQLQualifiedName> prefix = object->BuildQualifiedName(true, true, c->SQLBuilderDefault().GetObjectPrefixSkipping(), false);
        if (!IsQualifiedNameEmpty(prefix.get())) text += " (" + prefix->GetUnquotedText() + ")";
        return;
    }
    if (name->GetCount() < 2) {
        text = name->GetUnquotedText();
        return;
    }
    // Taking out the last part changes the name, so this works on a clone and the node keeps its
    // full name. For example, sales.dbo.orders becomes "orders (sales.dbo)".
    auto copy = name->Clone(c);
    auto last = copy->ExtractNamePart();
    text = static_cast<TastToken*>(last.get())->GetText() + " (" + copy->GetUnquotedText() + ")";
}

// ---- TvtDataSourceQuery

TvtSubQuery* TvtDataSourceQuery::GetSubQuery() const { return proxy_ ? proxy_->GetSubQuery() : nullptr; }

bool TvtDataSourceQuery::LoadFromNode(std::unique_ptr<TSQLFromSource> node) {
    TvtUpdateScope scope(this);
    // Keeps Changed from binding the fields again while the load is still running. The Reset
    // object clears the flag even if the load throws. Being declared after the update scope, it is
    // destroyed first, so the flag is already off when the scope ends.
    loading_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{loading_};
    const bool joined = TvtDatasource::LoadFromNode(std::move(node));
    // proxy_ only borrows the statement, which the source node owns. It stays null when the node
    // is not a query or its statement is not a proxy, and GetSubQuery then answers null.
    if (auto* q = dynamic_cast<TSQLFromQuery*>(sourceNode_.get()))
        proxy_ = dynamic_cast<TvtSubSelectStatementProxy*>(q->Statement.Get());
    if (TvtSubQuery* sub = GetSubQuery()) sub->SetCaption(GetAliasText());
    return joined;
}

void TvtDataSourceQuery::SetAliasText(const std::string& text) {
    // The base call throws when the alias is refused, so the sub-query's caption changes only
    // after the alias was accepted.
    TvtDatasource::SetAliasText(text);
    if (TvtSubQuery* sub = GetSubQuery()) sub->SetCaption(text);
}

void TvtDataSourceQuery::SwitchToDerivedTable() {
    if (TvtSubQuery* sub = GetSubQuery()) GetHost()->SetActiveSubQuery(sub);
}

void TvtDataSourceQuery::Changed() {
    auto* q = dynamic_cast<TSQLFromQuery*>(sourceNode_.get());
    // Rebinding needs a finished load, a live object and a sub-query proxy; in other cases only
    // the general update at the end runs.
    if (!loading_ && !IsDestroying() && q && proxy_) {
        // The result fields follow the sub-query: bind a copy of its
        // statement in the proxy's place, then put the proxy back. The copy
        // is of the sub-query's own level: a derived table nested in it keeps
        // the fields its own datasource gave it, so that each level of nested
        // derived tables is bound once; only its common table expressions,
        // whose fields its names may take, are copied whole.
        std::unique_ptr<TSQLSubSelectStatement> proxy = q->Statement.Release();
        try {
            if (TvtSubQuery* sub = GetSubQuery()) {
                std::unique_ptr<TastNode> copy = sub->GetASTCopyOfLevel();
                if (auto* st = dynamic_cast<TSQLSubSelectStatement*>(copy.get()); st && st->WithClause)
                    for (int i = 0; i < st->WithClause->GetCount(); ++i)
                        if (auto* item = dynamic_cast<TSQLWithClauseItem*>(st->WithClause->GetItem(i)))
                            if (auto* cte = dynamic_cast<TSQLSubSelectStatementProxy*>(item->Statement.Get()))
                                item->Statement.Set(cte->CreateStatement(GetContext()));
                q->Statement.Set(std::unique_ptr<TSQLSubSelectStatement>(
                    static_cast<TSQLSubSelectStatement*>(copy.release())));
                // The node now holds a real statement instead of the proxy, so preparing it again
                // derives the result fields from the sub-query's current columns. They arrive in
                // bound order and have to be sorted anew.
                q->DetachAll(true);
                PrepareNode(*q, false);
                OrderFields();
            }
        } catch (...) {
            // The proxy must go back on failure too: proxy_ still points to it, and losing it
            // would cut the datasource off from its sub-query.
            q->Statement.Set(std::move(proxy));
            throw;
        }
        q->Statement.Set(std::move(proxy));
        // A syntax tree cached earlier would not reflect the new binding, so it is dropped before
        // the window is refilled.
        FreeCachedAST();
        FieldsListChanged();
    }
    TvtDatasource::Changed();
}

TvtMenuModel* TvtDataSourceQuery::GetPopupMenu(IvtControl* control) {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    m.Add({vtQBLocalizedString("vtQBSwitchToDerivedTable", "Switch to derived table"), "", true, false, false, this,
           [this] { SwitchToDerivedTable(); }, {}});
    m.Add({vtQBLocalizedString("vtQBRemove", "Remove"), "", true, false, false, this, [this] { Remove(); }, {}});
    m.Add({vtQBLocalizedString("vtQBEdit", "Properties..."), "", true, false, true, this, [this] { ShowProperties(); },
           {}});
    m.Add({vtQBLocalizedString("vtQBAftofitHeight", "Autofit Object Height"), "", true, false, false, this,
           [this] {
               if (IvtDatasourceControl* w = GetWindow()) w->AutoSizeHeight();
           },
           {}});
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

// ---- TvtDatasourceGroup

TvtDatasourceGroup::TvtDatasourceGroup(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host,
                                       TvtDatasourceGroup* group)
    : TvtDatasourceBase(owner, host, group) {}

int TvtDatasourceGroup::IndexOfMember(const TvtDatasourceBase* member) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == member) return static_cast<int>(i);
    return -1;
}

// An index outside the list is clamped: a negative one inserts at the front, one past the end
// appends. Only the list changes here; the member's own parent pointer is not set.
void TvtDatasourceGroup::InsertMember(int index, TvtDatasourceBase* member) {
    members_.insert(members_.begin() + std::clamp(index, 0, GetDatasourceCount()), member);
}

// Takes the member out of the list without freeing it. Its parent pointer is left to
// SetParentGroup, which calls this.
void TvtDatasourceGroup::ExtractMember(TvtDatasourceBase* member) { std::erase(members_, member); }

// Moves the children out of the node one by one, so afterwards the node keeps only what belongs to
// the group itself and members_ holds the content. Answers true when the group or something inside
// it carries a join kind. The node must be a group node, as the cast is not checked.
bool TvtDatasourceGroup::LoadFromNode(std::unique_ptr<TSQLFromSource> node) {
    TvtUpdateScope scope(this);
    bool joined = TvtDatasourceBase::LoadFromNode(std::move(node));
    auto* from = static_cast<TSQLFromGroup*>(sourceNode_.get());
    TvtDatasourceGroup* root = GetRootGroup();
    // Members at any depth are owned by the root group; nesting shows only in the parent group
    // they are given. Moving a member to another bracket therefore leaves its owner unchanged.
    TvtQueryBuilderControlOwner* owner = root;
    while (from->GetCount() > 0) {
        // Taking the first child each time, with new members appended to the group, preserves the
        // FROM order.
        std::unique_ptr<TSQLFromSource> source = from->ExtractAt(0);
        TvtDatasourceBase* member;
        if (dynamic_cast<TSQLFromGroup*>(source.get()))
            member = Make<TvtDatasourceGroup>(root, GetHost(), this);
        else if (dynamic_cast<TSQLFromObject*>(source.get()))
            member = Make<TvtDataSourceObject>(owner, GetHost(), this);
        else if (dynamic_cast<TSQLFromQuery*>(source.get()))
            member = Make<TvtDataSourceQuery>(owner, GetHost(), this);
        else
            member = Make<TvtDatasource>(owner, GetHost(), this);
        if (member->LoadFromNode(std::move(source))) joined = true;
        // Controls are created after the member has loaded, so a new window finds its fields
        // ready. If the group has no controls yet, the member gets none here either.
        if (ControlsCreated() && member->ControlsCreated() == false) member->CreateControls();
    }
    return joined;
}

std::unique_ptr<TastNode> TvtDatasourceGroup::BuildAST() {
    // An empty group yields no node, so no empty brackets are written, and an emptied nested group
    // drops out of its parent, which skips null copies below.
    if (members_.empty()) return nullptr;
    std::unique_ptr<TSQLFromGroup> group;
    // A nested group is copied together with its join to the members before it. The root has
    // nothing before it and is cloned plainly, and a group that was never loaded starts from a new
    // node. Loading emptied the stored node, so adding the members does not duplicate them.
    if (sourceNode_ && GetParentGroup())
        group.reset(static_cast<TSQLFromGroup*>(BuildJoinedSourceCopy(this, *sourceNode_).release()));
    else if (sourceNode_)
        group = sourceNode_->CloneAs<TSQLFromGroup>(GetContext());
    else
        group = TSQLFromGroup::Create(GetContext());
    for (TvtDatasourceBase* m : members_) {
        std::unique_ptr<TastNode> copy = m->GetASTCopy();
        if (copy) group->Add(std::unique_ptr<TSQLFromSource>(static_cast<TSQLFromSource*>(copy.release())));
    }
    return group;
}

void TvtDatasourceGroup::UpdateCheckedFields() {
    // Walks a copy of the list, so a change to members_ during the calls does not invalidate the
    // loop.
    for (TvtDatasourceBase* m : std::vector<TvtDatasourceBase*>(members_)) m->UpdateCheckedFields();
}

// Nested groups are expanded in place: a, (b, c), d gives a, b, c, d.
void TvtDatasourceGroup::CollectDatasources(std::vector<TvtDatasource*>& list) {
    for (TvtDatasourceBase* m : members_) m->CollectDatasources(list);
}

// The group counts as containing itself. Without recursive only direct members are compared; with
// it, nested groups are searched to any depth.
bool TvtDatasourceGroup::Contains(const TvtDatasourceBase* object, bool recursive) const {
    if (object == this) return true;
    for (TvtDatasourceBase* m : members_) {
        if (m == object) return true;
        if (recursive && m->Contains(object, true)) return true;
    }
    return false;
}

// Writes no element for the group itself, so the datasources of nested groups land side by side in
// one parent. ReadLayout relies on this and hands the same element to every member.
void TvtDatasourceGroup::WriteLayout(TXMLNode& parent, TSQLBuilder& builder) {
    for (TvtDatasourceBase* m : members_) m->WriteLayout(parent, builder);
}

void TvtDatasourceGroup::ReadLayout(const TXMLNode& element, TSQLBuilder& builder) {
    for (TvtDatasourceBase* m : members_) m->ReadLayout(element, builder);
}
