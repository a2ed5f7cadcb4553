/*
 * Models a union as a tree: SELECT parts and bracketed groups are members of a group, and a
 * member's operator node holds the set operator that joins it to the member before it. Loading
 * empties a syntax tree's clauses into these objects, and building clones the emptied node and
 * fills it again. Members are normally children of the sub-query, so a move between brackets
 * changes members_, ownerGroup_ and the update parent, but not the owner. Gestures that add,
 * remove or regroup parts are framed by a TvtUnionMove, built before the change and finished after
 * it, which carries operators, sort and row limit over or refuses by throwing.
 */
#include "querybuilder/core/vtQBUnionParts.h"
#include "querybuilder/core/vtQBBase.h"

#include <algorithm>
#include <vector>

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "platform/xml/XMLUtils.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// Removes every " ALL" (any case) from the text.
std::string StripAll(const std::string& text) {
    // The search runs on an upper-cased copy and the erase on the original, so the rest of the
    // text keeps its case: "Union All" gives "Union".
    std::string out = text;
    for (;;) {
        const size_t at = UpperCase(out).find(" ALL");
        if (at == std::string::npos) return out;
        out.erase(at, 4);
    }
}

// Runs a gesture that moves the sub-query's union members or brackets, in
// one update, as one TvtUnionMove.
template <class F>
void Regroup(TvtSubQuery* sub, F&& gesture) {
    // The scope opens first and closes last, so the gesture and the corrections Finish makes count
    // as one update. The move is built before the gesture because its constructor records the
    // union as it stood; if Finish refuses, it puts that state back and throws out of here.
    TvtUpdateScope scope(sub);
    TvtUnionMove move(sub, TvtUnionMove::mkRegroup);
    gesture();
    move.Finish();
}

}  // namespace

TvtQueryBase::TvtQueryBase(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host)
    : TvtQueryBuilderControlOwner(owner, owner, host) {
    // A sub-query names itself once it is one (its constructor runs later).
    if (auto* parent = dynamic_cast<TvtQueryBase*>(GetParent())) subQuery_ = parent->GetSubQuery();
}

// Takes the member out of its group's list directly, not through SetOwnerGroup, so nothing is
// renumbered and no sibling is given an operator here. A group that is itself being destroyed is
// not marked as modified.
void TvtQueryBase::Destroying() {
    if (ownerGroup_) {
        std::erase(ownerGroup_->members_, this);
        if (!ownerGroup_->IsDestroying()) ownerGroup_->SetModified();
        ownerGroup_ = nullptr;
    }
    operatorNode_.reset();
}

// Takes ownership of the node and links it back to this object. A null node is accepted and leaves
// the member without an operator.
void TvtQueryBase::SetOperatorNode(std::unique_ptr<TSQLSubQueryExpression> node) {
    operatorNode_ = std::move(node);
    if (operatorNode_) operatorNode_->SetModelLink(this);
    if (ControlsCreated()) UpdateOperatorControl();
}

std::string TvtQueryBase::GetOperatorSQL() const {
    return operatorNode_ ? operatorNode_->GetOperatorSQL(GetContext()->SQLBuilderDefault()) : std::string();
}

void TvtQueryBase::UpdateOperatorControl() {
    IvtControl* control = GetOperatorControl();
    if (!control) return;
    // The first member of a group has nothing before it to be joined to, so its operator stays
    // hidden even when its node holds a text. IndexOfMember gives -1 for a non-member, which hides
    // it too.
    const bool visible = operatorNode_ && ownerGroup_ && ownerGroup_->IndexOfMember(this) > 0;
    control->SetVisible(visible);
    if (!visible) return;
    if (auto* op = dynamic_cast<IvtUnionOperatorControl*>(control)) {
        op->SetOperatorText(GetOperatorText());
        op->SetAll(GetAllFlag());
    }
}

// Splits a text such as "UNION ALL" into the keyword "UNION" and the flag; a plain "UNION" clears
// the flag. A text that matches the present operator in any case changes nothing.
void TvtQueryBase::SetUnionOperator(const std::string& text) {
    if (SameText(text, GetOperatorSQL())) return;
    const bool all = UpperCase(text).find(" ALL") != std::string::npos;
    TvtUpdateScope scope(this);
    SetOperatorKeyword(StripAll(text));
    SetAllFlag(all);
}

// Changes the keyword alone: an " ALL" in the text is dropped and the ALL flag stays as it was.
// Callers that mean both go through SetUnionOperator.
void TvtQueryBase::SetOperatorKeyword(const std::string& text) {
    if (!operatorNode_ || SameText(text, GetOperatorText())) return;
    TvtUpdateScope scope(this);
    operatorNode_->SetOperator = StripAll(text);
    SetModified();
    if (ControlsCreated()) UpdateOperatorControl();
}

void TvtQueryBase::SetAllFlag(bool flag) {
    if (!operatorNode_) return;
    TvtUpdateScope scope(this);
    operatorNode_->All = flag;
    SetModified();
    if (ControlsCreated()) UpdateOperatorControl();
}

// The one step by which a member changes groups: it leaves the old list, joins the end of the new
// one, and the parts are renumbered. Callers that need another place move the member afterwards. A
// null group only detaches it.
void TvtQueryBase::SetOwnerGroup(TvtQueryBase* object, TvtUnionGroup* group) {
    if (object->ownerGroup_ == group) return;
    if (TvtUnionGroup* old = object->ownerGroup_) {
        std::erase(old->members_, object);
        if (!old->IsDestroying()) old->SetModified();
    }
    object->ownerGroup_ = group;
    // The update parent follows the group rather than the owner.
    object->SetUpdateParent(group);
    if (group) {
        group->members_.push_back(object);
        // Called after the push, so that the newcomer is counted when missing operators are filled
        // in and the operator controls are refreshed.
        group->MembersMoved();
    }
    if (TvtSubQuery* sub = object->GetSubQuery()) sub->RenumberUnionSubQueries();
}

// Puts the object beside the target and returns its final index. From another group it lands just
// after the target: X next to A in A B C gives A X B C. Within the same group it takes the
// target's index, so it lands after the target when it comes from the left and before it when it
// comes from the right. The target must be in a group.
int TvtQueryBase::MoveQueryNextTo(TvtQueryBase* target, TvtQueryBase* object) {
    TvtUnionGroup* group = target->ownerGroup_;
    int offset = 0;
    if (object->ownerGroup_ != group) {
        SetOwnerGroup(object, group);
        // A newcomer is appended after the target, so moving it back to the target's own index
        // would put it before the target; the offset of one puts it behind.
        offset = 1;
    }
    const int to = std::min(group->IndexOfMember(target) + offset, group->GetCount() - 1);
    group->MoveMember(group->IndexOfMember(object), to);
    target->SetModified();
    return group->IndexOfMember(object);
}

// Gives the object the target's index. A newcomer therefore lands before the target, unlike in
// MoveQueryNextTo: X moved to B in A B C gives A X B C.
int TvtQueryBase::MoveQueryToPosition(TvtQueryBase* target, TvtQueryBase* object) {
    TvtUnionGroup* group = target->ownerGroup_;
    if (object->ownerGroup_ != group) SetOwnerGroup(object, group);
    group->MoveMember(group->IndexOfMember(object), group->IndexOfMember(target));
    target->SetModified();
    return group->IndexOfMember(object);
}

// ---- TvtUnionSubQuery

TvtUnionSubQuery::TvtUnionSubQuery(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host)
    : TvtQueryBase(owner, host) {
    // The handler points at this object, so Destroying has to remove it again.
    GetContext()->ProviderChangedEvent().AddHandler(
        TvtNotifyMethod::Of<TvtUnionSubQuery, &TvtUnionSubQuery::ProviderChanged>(this));
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    // Without a syntax provider the part counts as using JOIN syntax.
    joinSyntax_ = !p || p->UsesJoinSyntax();
    group_ = Make<TvtDatasourceGroup>(this, host, nullptr);
    group_->SetUpdateParent(this);
    selectList_ = Make<TvtSelectList>(this, host);
    // The first part made in a sub-query becomes its active one; later parts leave the active one
    // alone.
    if (TvtSubQuery* sub = GetSubQuery()) {
        if (!sub->GetActiveUnionSubQuery()) sub->SetActiveUnionSubQuery(this);
        sub->RegisterUnionSubQuery(this);
    }
}

void TvtUnionSubQuery::Destroying() {
    GetContext()->ProviderChangedEvent().RemoveHandler(
        -1, TvtNotifyMethod::Of<TvtUnionSubQuery, &TvtUnionSubQuery::ProviderChanged>(this));
    // A sub-query that is itself being destroyed needs neither a new active part nor an up-to-date
    // list.
    TvtSubQuery* sub = GetSubQuery();
    if (sub && !sub->IsDestroying()) {
        if (sub->GetActiveUnionSubQuery() == this) {
            const auto& parts = sub->GetUnionSubQueries();
            TvtUnionSubQuery* next = nullptr;
            // The neighbour after this part becomes active, or the one before it when this is the
            // last: in A B C, freeing A or C activates B. More than one part in the list is what
            // makes the step back valid. This comes before the part is unregistered, since its
            // place in the list is what finds the neighbour.
            if (parts.size() > 1) {
                const auto it = std::find(parts.begin(), parts.end(), this);
                if (it != parts.end()) next = it + 1 != parts.end() ? *(it + 1) : *(it - 1);
            }
            sub->SetActiveUnionSubQuery(next);
        }
        sub->UnregisterUnionSubQuery(this);
    }
    // Runs last because it drops the owner group and the operator node.
    TvtQueryBase::Destroying();
}

// Sets the join style anew from the provider, which also discards a style that LoadFromNode chose
// from the text it read.
void TvtUnionSubQuery::ProviderChanged(void*) {
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    joinSyntax_ = !p || p->UsesJoinSyntax();
}

std::unique_ptr<IvtControl> TvtUnionSubQuery::CreateControl(int index) {
    switch (index) {
        case 0: return MakeControl(TvtControlKind::UnionPartPage);
        case 1: return MakeControl(TvtControlKind::UnionButton);
        case 2: return MakeControl(TvtControlKind::UnionOperator);
        default: return nullptr;
    }
}

std::vector<TvtDatasource*> TvtUnionSubQuery::GetDatasources() const {
    std::vector<TvtDatasource*> list;
    group_->CollectDatasources(list);
    return list;
}

// Moves the clauses of a SELECT into the part's models. The node itself stays as the operator
// node, emptied of the clauses released here, and what is not released stays in it for BuildAST to
// clone.
void TvtUnionSubQuery::LoadFromNode(std::unique_ptr<TSQLSubQuerySelectExpression> node) {
    TSQLSubQuerySelectExpression* select = node.get();
    // The raw pointer taken above stays valid: the node is now owned by operatorNode_ and is not
    // replaced during the load.
    SetOperatorNode(std::move(node));
    TvtUpdateScope scope(this);
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    joinSyntax_ = !p || p->UsesJoinSyntax();
    if (select->From) {
        std::unique_ptr<TSQLFromClause> from = select->From.Release();
        const bool joined = group_->LoadFromNode(std::move(from));
        selectList_->LoadSelectItems(select->SelectList.Release(), true);
        const bool fromWhere = GetHost()->Options().LoadJoinsFromWhereClause;
        // The FROM was read as joined: its join conditions become links and the part writes JOIN
        // syntax. With the option on, joins in WHERE become links as well, and what AddWhereLinks
        // does not have to write again stays in Where.
        if (p && p->UsesJoinSyntax() && joined) {
            group_->CreateLinksFromJoinConditions();
            joinSyntax_ = true;
            if (fromWhere) {
                bool found = false;
                select->Where.Set(group_->LoadJoinsFromWhere(select->Where.Release(), found));
            }
        } else if (p) {
            // Without joins in FROM, links can come only from WHERE, and only with the option on.
            // In a dialect with JOIN syntax and an old outer join style, a join found there turns
            // joinSyntax_ off, so the part stays with the style it was written in; when none is
            // found it uses JOIN.
            bool found = false;
            if (fromWhere) select->Where.Set(group_->LoadJoinsFromWhere(select->Where.Release(), found));
            if (p->UsesJoinSyntax() && (p->WhereOuterJoinOracleStyle() || p->WhereOuterJoinMSStyle()))
                joinSyntax_ = !found;
            else
                joinSyntax_ = p->UsesJoinSyntax();
        }
    } else {
        // A SELECT without FROM, such as SELECT 1, has only its items to load here.
        selectList_->LoadSelectItems(select->SelectList.Release(), true);
    }
    // The condition types are reset before WHERE and HAVING are loaded, since each of the two
    // loads below passes its own type.
    selectList_->ResetConditionsTypes();
    selectList_->LoadGroupBy(select->GroupBy.Release(), true);
    if (select->Where) selectList_->LoadConditions(select->Where.Release(), TvtSelectItem::ctWhere, true);
    if (select->Having) selectList_->LoadConditions(select->Having.Release(), TvtSelectItem::ctHaving, true);
    // Comes after the items, GROUP BY and both conditions are in the list, so that it works on the
    // whole of it.
    selectList_->SplitAggregates();
    SetModified();
}

// Builds a fresh tree from the models on a clone of the stored node. The clone brings along what
// the models do not hold, such as the set operator and its ALL flag, and the stored node stays as
// it is for the next build. Without a select node there is no tree.
std::unique_ptr<TastNode> TvtUnionSubQuery::BuildAST() {
    TSQLSubQuerySelectExpression* node = GetSelectNode();
    if (!node) return nullptr;
    auto select = node->CloneAs<TSQLSubQuerySelectExpression>(GetContext());
    std::unique_ptr<TastNode> items = selectList_->GetASTCopy();
    select->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(items.release())));
    selectList_->KeepWrittenTexts(*select->SelectList);
    // The sources come back as a whole FROM clause or as a bare group. The items of a group are
    // moved into a new clause, each time taking the first, which keeps their order. With no
    // sources the clause stays empty, as loading left it.
    if (std::unique_ptr<TastNode> from = group_->GetASTCopy()) {
        if (dynamic_cast<TSQLFromClause*>(from.get())) {
            select->From.Set(std::unique_ptr<TSQLFromClause>(static_cast<TSQLFromClause*>(from.release())));
        } else {
            auto* group = static_cast<TSQLFromGroup*>(from.get());
            auto clause = TastNodeBase::New<TSQLFromClause>(GetContext());
            while (group->GetCount() > 0) clause->Add(group->ExtractAt(0));
            select->From.Set(std::move(clause));
        }
    }
    // Links that are not written as joins in FROM are added to the WHERE conditions here, the
    // counterpart of LoadJoinsFromWhere.
    select->Where.Set(group_->AddWhereLinks(selectList_->BuildConditions(TvtSelectItem::ctWhere)));
    select->GroupBy.Set(selectList_->BuildGroupBy());
    select->Having.Set(selectList_->BuildConditions(TvtSelectItem::ctHaving));
    // The part's own ORDER BY stays in it wherever the part stands.
    if (selectList_->IsOwnOrderBy())
        if (std::unique_ptr<TSQLOrderByClause> order = selectList_->BuildOrderBy()) select->OrderBy.Set(std::move(order));
    return select;
}

// The downcast is unchecked: BuildAST gives either this type or null, and null passes through.
std::unique_ptr<TSQLSubQuerySelectExpression> TvtUnionSubQuery::GetSelectExpressionCopy() {
    std::unique_ptr<TastNode> copy = GetASTCopy();
    return std::unique_ptr<TSQLSubQuerySelectExpression>(static_cast<TSQLSubQuerySelectExpression*>(copy.release()));
}

void TvtUnionSubQuery::CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) {
    if (includeSources) {
        // The sources are put at the front one by one in reverse, which leaves them in their own
        // order before those already there: A, B added to X gives A, B, X. Datasources without a
        // source node are skipped. The base call after this adds the surrounding scope.
        const std::vector<TvtDatasource*> list = GetDatasources();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if ((*it)->GetSourceNode()) sources.insert(sources.begin(), (*it)->GetSourceNode());
    }
    TvtQueryBase::CollectScope(ctes, sources, includeSources);
}

void TvtUnionSubQuery::ForEachSourceReference(const TvtReferenceVisitor& visit) {
    // The lambdas take themselves as an argument because a lambda cannot name itself to recurse.
    // This one visits the part and then its children at any depth, so that parts of sub-queries
    // nested below are reached too.
    const auto walkParts = [&](const auto& self, TvtQueryBuilderControlOwner& owner) -> void {
        if (auto* part = dynamic_cast<TvtUnionSubQuery*>(&owner); part && part->GetAST()) {
            TvtCteList ctes;
            TvtSourceList scope;
            // The scope is collected once for each part, its own sources included, and handed to
            // the visitor with every reference found in that part.
            part->CollectScope(ctes, scope, true);
            // The part's own nodes: a nested statement is the sub-query's,
            // visited as its own part, in its own scope.
            const auto walkNodes = [&](const auto& walk, TastNodeBase& node) -> void {
                TastNodeList refs;
                node.CollectSourceRefs(refs);
                for (TastNodeBase* source : refs) visit(node, static_cast<TSQLFromSource&>(*source), scope);
                TastNodeList children;
                node.GetChildNodes(children);
                for (TastNodeBase* child : children)
                    if (!dynamic_cast<TSQLSubSelectStatement*>(child)) walk(walk, *child);
            };
            walkNodes(walkNodes, *part->GetAST());
        }
        for (int i = 0; i < owner.GetChildCount(); ++i) self(self, *owner.GetChild(i));
    };
    walkParts(walkParts, *this);
}

// Adds an empty part at the end of this part's group and makes it active. The move can refuse
// before the part is added or in Finish, in which case the new part is freed again; the active
// part changes only after Finish has passed.
TvtUnionSubQuery* TvtUnionSubQuery::AddNewUnionSubQuery() {
    TvtUnionGroup* group = GetOwnerGroup();
    TvtSubQuery* sub = GetSubQuery();
    if (!group || !sub) return nullptr;
    TvtUpdateScope scope(sub);
    TvtUnionMove move(sub, TvtUnionMove::mkAdd);
    TvtUnionSubQuery* part = group->AddUnionSubQuery();
    if (!part) return nullptr;
    move.Finish();
    sub->SetActiveUnionSubQuery(part);
    return part;
}

TvtUnionSubQuery* TvtUnionSubQuery::CopyToNewUnionSubQuery() {
    TvtUnionGroup* group = GetOwnerGroup();
    TvtSubQuery* sub = GetSubQuery();
    if (!group || !sub) return nullptr;
    TvtUpdateScope scope(sub);
    TvtUnionMove move(sub, TvtUnionMove::mkAdd);
    TvtUnionSubQuery* part = group->AddUnionSubQuery();
    if (!part) return nullptr;
    // The copy is taken from the models as they are now, not from the stored node, whose clauses
    // were emptied on loading.
    std::unique_ptr<TSQLSubQuerySelectExpression> copy = GetSelectExpressionCopy();
    // The copied tree is cut loose from this part's objects before it is resolved again and loaded
    // into the other part.
    copy->DetachAll(true);
    // The copy takes the part's rows, not a sort or a limit it carries (the
    // union's, or its own in the brackets it stands alone in).
    copy->OrderBy.Set(nullptr);
    if (TastExtender* extender = copy->GetExtender()) {
        extender->TakeTrailingRowLimit();
        extender->MoveFirstSelectOptions(nullptr);
    }
    {
        // Names are resolved in the scope around this part, without its own sources, because the
        // copy brings its own FROM.
        TvtCteList ctes;
        TvtSourceList sources;
        CollectScope(ctes, sources, false);
        RunPrepareAndFixup(*copy, ctes, sources);
    }
    // The copy would otherwise bring this part's operator, which for a first part may be empty; it
    // takes the added part's operator instead, since loading replaces that part's operator node.
    copy->SetOperator = part->GetOperatorText();
    copy->All = part->GetAllFlag();
    part->LoadFromNode(std::move(copy));
    // The copied windows stand where those of this part stand.
    TSQLBuilderFast builder;
    // Layout is written and read with one builder, so both sides name the objects alike. Virtual
    // fields and objects are not expanded, which keeps their own names in the layout.
    builder.Assign(GetContext()->SQLBuilderServer());
    builder.SetExpandVirtualFields(false);
    builder.SetExpandVirtualObjects(false);
    TXMLNode root("root", "", false, nullptr);
    WriteLayout(root, builder);
    // WriteLayout adds one element under the root, and that element is what ReadLayout takes.
    if (root.ChildCount() > 0) part->ReadLayout(*root.GetChild(0), builder);
    // Finish comes after the load because its checks look at the sorts and limits the parts hold
    // by then.
    move.Finish();
    sub->SetActiveUnionSubQuery(part);
    return part;
}

void TvtUnionSubQuery::WriteLayout(TXMLNode& parent, TSQLBuilder& builder) {
    TXMLNode* e = parent.AddChild("UnionSubQuery", "", false);
    group_->WriteLayout(*e, builder);
}

void TvtUnionSubQuery::ReadLayout(const TXMLNode& element, TSQLBuilder& builder) { group_->ReadLayout(element, builder); }

// Puts brackets round this part where it stands. Enclosing B in A B C goes A B C (), then A () B
// C, then A (B) C.
void TvtUnionSubQuery::EncloseInBrackets() {
    TvtUnionGroup* owner = GetOwnerGroup();
    if (!owner || !GetSubQuery()) return;
    Regroup(GetSubQuery(), [&] {
        // The index is taken before the group is added and this part leaves, since it is where the
        // brackets have to end up. AddUnionGroup throws when the dialect has no such brackets,
        // before any member has moved.
        const int index = owner->IndexOfMember(this);
        TvtUnionGroup* group = owner->AddUnionGroup();
        owner->MoveMember(owner->IndexOfMember(group), index);
        SetOwnerGroup(this, group);
    });
}

// Moves one step to the right, where a bracket counts as a step. A B becomes B A; A (B C) becomes
// (A B C); the last member of brackets steps out, so (A B) C becomes (A) B C. The last member of
// the outermost group stays.
void TvtUnionSubQuery::MoveRight() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group || !GetSubQuery()) return;
    Regroup(GetSubQuery(), [&] {
        const int i = group->IndexOfMember(this), n = group->GetCount();
        if (i < n - 1) {
            if (auto* next = dynamic_cast<TvtUnionGroup*>(group->GetItem(i + 1)))
                next->IncludePreceding(this);
            else
                group->MoveMember(i, i + 1);
        } else if (group->GetOwnerGroup()) {
            group->ReleaseTrailing(this);
        }
    });
}

// The mirror of MoveRight: (A B) C becomes (A B C) when C moves, and the first member of brackets
// steps out before them, so A (B C) becomes A B (C) when B moves.
void TvtUnionSubQuery::MoveLeft() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group || !GetSubQuery()) return;
    Regroup(GetSubQuery(), [&] {
        const int i = group->IndexOfMember(this);
        if (i > 0) {
            if (auto* previous = dynamic_cast<TvtUnionGroup*>(group->GetItem(i - 1)))
                previous->IncludeFollowing(this);
            else
                group->MoveMember(i, i - 1);
        } else if (group->GetOwnerGroup()) {
            group->ReleaseLeading(this);
        }
    });
}

// Removes and frees the part, so the caller must not touch it afterwards. When the union's sort or
// limit cannot be kept, Finish throws and the part stays.
void TvtUnionSubQuery::RemoveFromUnion() {
    TvtSubQuery* sub = GetSubQuery();
    if (!sub) {
        Free(this);
        return;
    }
    TvtUpdateScope scope(sub);
    TvtUnionMove move(sub, TvtUnionMove::mkRemove, this);
    // Finish runs while the part is still alive, because the union's sort, limit or first SELECT
    // options may have to be taken from it. The move leaves it out of the new order even though it
    // is still in its group.
    move.Finish();
    Free(this);
    // The group may become empty only now, after the part is gone, so the cleanup is done here and
    // not in Finish. It works through the local pointer, as this object no longer exists.
    sub->FreeEmptyGroups();
}

// The dialect is asked separately for a nested sub-query and for the main query. These flags only
// enable the items; AddUnionSubQuery and AddUnionGroup check the dialect again. Remove needs a
// second part, as the last one cannot go.
void TvtUnionSubQuery::AddUnionMenuItems(std::vector<TvtMenuItem>& items) {
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    TvtSubQuery* sub = GetSubQuery();
    const bool nested = sub && sub->IsNested();
    const bool unions = p && (nested ? p->SupportsUnionsInSubQueries() : p->SupportsUnions());
    const bool brackets = p && (nested ? p->SupportsUnionBracketsInSubQueries() : p->SupportsUnionBrackets());
    items.push_back({vtQBLocalizedString("vtQBNewUnionSubQuery", "New Union Sub-Query"), "", unions, false, false, this,
                     [this] { AddNewUnionSubQuery(); }, {}});
    items.push_back({vtQBLocalizedString("vtQBCopyToNewUnionSubQuery", "Copy Union Sub-Query"), "", unions, false,
                     false, this, [this] { CopyToNewUnionSubQuery(); }, {}});
    items.push_back({vtQBLocalizedString("vtQBEncloseInBrackets", "Enclose In Brackets"), "", brackets, false, false,
                     this, [this] { EncloseInBrackets(); }, {}});
    items.push_back({vtQBLocalizedString("vtQBRemove", "Remove"), "", sub && sub->GetUnionSubQueries().size() > 1,
                     false, false, this, [this] { RemoveFromUnion(); }, {}});
}

TvtMenuModel* TvtUnionSubQuery::GetPopupMenu(IvtControl* control) {
    // The menu model belongs to the host and is shared, so it is cleared before it is filled.
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtUnionGroup* group = GetOwnerGroup();
    // Inside brackets both moves stay enabled even at the ends, because the part can step out of
    // the brackets. Without a group, index 0 and count 1 disable both.
    const bool nestedGroup = group && group->GetOwnerGroup();
    const int i = group ? group->IndexOfMember(this) : 0;
    const int n = group ? group->GetCount() : 1;
    m.Add({vtQBLocalizedString("vtMoveLeft", "Move Left"), "", nestedGroup || i > 0, false, false, this,
           [this] { MoveLeft(); }, {}});
    m.Add({vtQBLocalizedString("vtMoveRight", "Move Right"), "", nestedGroup || i < n - 1, false, false, this,
           [this] { MoveRight(); }, {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    std::vector<TvtMenuItem> items;
    AddUnionMenuItems(items);
    for (auto& item : items) m.Add(std::move(item));
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

// ---- TvtUnionGroup

TvtUnionGroup::TvtUnionGroup(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host)
    : TvtQueryBase(owner, host) {}

void TvtUnionGroup::Destroying() {
    // Members live as children of the sub-query: those of a freed group move
    // to its owning group, or to the sub-query's root.
    const std::vector<TvtQueryBase*> members = members_;
    TvtSubQuery* sub = GetSubQuery();
    // The loop runs over a copy because SetOwnerGroup changes members_. A member that is itself
    // going only loses its link to this group.
    for (TvtQueryBase* m : members) {
        if (m->IsDestroying()) {
            m->ownerGroup_ = nullptr;
            continue;
        }
        TvtUnionGroup* target = GetOwnerGroup();
        // The sub-query is itself the root group. When it is the one being destroyed there is no
        // group left to take the members, and they are freed.
        if (!target && sub != this) target = sub;
        if (target && !target->IsDestroying())
            SetOwnerGroup(m, target);
        else
            Free(m);
    }
    // Members that were already being destroyed are still listed and are dropped here. The base
    // call follows last, since the owner group it clears was the target above.
    members_.clear();
    TvtQueryBase::Destroying();
}

int TvtUnionGroup::IndexOfMember(const TvtQueryBase* member) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == member) return static_cast<int>(i);
    return -1;
}

// The target index counts after the member is taken out: moving 0 to 2 in A B C gives B C A.
// Indexes out of range, such as the -1 IndexOfMember gives for a non-member, and a move to the
// same place change nothing.
void TvtUnionGroup::MoveMember(int from, int to) {
    if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount() || from == to) return;
    TvtQueryBase* m = members_[static_cast<size_t>(from)];
    members_.erase(members_.begin() + from);
    members_.insert(members_.begin() + to, m);
    MembersMoved();
}

void TvtUnionGroup::MembersMoved() {
    // A member read as the first one has no operator text; once it stands
    // later it needs one, or the statement would lose its set operator.
    std::vector<std::string> operators;
    // The dialect's first set operator is the fallback, or "Union" when there is no provider or it
    // names none.
    if (TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider()) p->GetSetOperators(operators);
    const std::string fallback = operators.empty() ? "Union" : operators.front();
    // Starts at the second member: the first may stay without an operator, and one it already has
    // is kept for when it stands later again.
    for (size_t i = 1; i < members_.size(); ++i)
        if (TSQLSubQueryExpression* node = members_[i]->GetOperatorNode(); node && node->SetOperator.empty()) {
            node->SetOperator = fallback;
            members_[i]->SetModified();  // its cached tree still has no operator
        }
    // A change of order can turn a first member into a later one or the reverse, so visibility is
    // set again for the whole group.
    for (TvtQueryBase* member : members_)
        if (member->ControlsCreated()) member->UpdateOperatorControl();
    SetModified();
}

bool TvtUnionGroup::IsMainQueryGroup() const { return this == GetHost()->GetMainQuery(); }

TvtUnionSubQuery* TvtUnionGroup::AddUnionSubQuery() {
    if (IsDestroying()) return nullptr;
    TvtSubQuery* sub = GetSubQuery();
    // The first part of a sub-query is a plain SELECT and needs no support for unions; the dialect
    // is asked only from the second part on.
    if (sub && !sub->GetUnionSubQueries().empty()) {
        TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
        if (!p) throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
        if (sub->IsMainQuery() && !p->SupportsUnions())
            throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnions", "The server doesn't support unions."));
        if (sub->IsNested() && !p->SupportsUnionsInSubQueries())
            throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnionsInSubQueries",
                                                "The server doesn't support unions in sub-queries."));
    }
    // The new part starts as a SELECT with an empty item list, so that loading it finds a list to
    // release.
    auto node = TSQLSubQuerySelectExpression::Create(GetContext());
    node->SelectList.Set(TastNodeBase::New<TSQLSelectItems>(GetContext()));
    return AddUnionSubQueryFromNode(std::move(node));
}

// Adds empty brackets at the end of this group, or throws when the dialect has none at this level.
// The caller has to put a member in them, since FreeEmptyGroups removes groups without members.
TvtUnionGroup* TvtUnionGroup::AddUnionGroup() {
    if (IsDestroying()) return nullptr;
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (!p) throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
    if (IsMainQueryGroup()) {
        if (!p->SupportsUnionBrackets())
            throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnionsBrackets",
                                                "The server doesn't support brackets in unions."));
    } else if (!p->SupportsUnionBracketsInSubQueries()) {
        throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnionsBracketsInSubQuery",
                                            "The server doesn't support brackets in unions in sub-queries."));
    }
    auto node = TSQLSubQueryExpressions::Create(GetContext());
    return AddUnionGroupFromNode(std::move(node));
}

TvtUnionSubQuery* TvtUnionGroup::AddUnionSubQueryFromNode(std::unique_ptr<TSQLSubQuerySelectExpression> node) {
    TvtUpdateScope scope(this);
    // The sub-query owns the part, not this group, so that it can later move between brackets
    // without a new owner. This group is the owner only when there is no sub-query.
    TvtQueryBuilderControlOwner* owner = GetSubQuery() ? static_cast<TvtQueryBuilderControlOwner*>(GetSubQuery()) : this;
    TvtUnionSubQuery* part = Make<TvtUnionSubQuery>(owner, GetHost());
    {
        TvtUpdateScope inner(part);
        // The part joins the group before it is loaded, so that loading already runs inside the
        // union it belongs to.
        SetOwnerGroup(part, this);
        part->LoadFromNode(std::move(node));
    }
    if (part->NeedsControls()) part->CreateControls();
    return part;
}

TvtUnionGroup* TvtUnionGroup::AddUnionGroupFromNode(std::unique_ptr<TSQLSubQueryExpressions> node) {
    TvtUpdateScope scope(this);
    TvtQueryBuilderControlOwner* owner = GetSubQuery() ? static_cast<TvtQueryBuilderControlOwner*>(GetSubQuery()) : this;
    TvtUnionGroup* group = Make<TvtUnionGroup>(owner, GetHost());
    {
        TvtUpdateScope inner(group);
        SetOwnerGroup(group, this);
        group->LoadFromNode(std::move(node));
    }
    if (group->NeedsControls()) group->CreateControls();
    return group;
}

// The members are taken out of the chain from the front, which keeps their order, and nested
// chains become nested groups by recursion. The emptied chain stays as the operator node, holding
// the group's own operator, for BuildAST to clone.
void TvtUnionGroup::LoadFromNode(std::unique_ptr<TSQLSubQueryExpressions> node) {
    TSQLSubQueryExpressions* chain = node.get();
    SetOperatorNode(std::move(node));
    TvtUpdateScope scope(this);
    while (chain->GetMemberCount() > 0) {
        std::unique_ptr<TSQLSubQueryExpression> member = chain->ExtractMemberAt(0);
        if (dynamic_cast<TSQLSubQuerySelectExpression*>(member.get())) {
            AddUnionSubQueryFromNode(std::unique_ptr<TSQLSubQuerySelectExpression>(
                static_cast<TSQLSubQuerySelectExpression*>(member.release())));
        } else if (dynamic_cast<TSQLSubQueryExpressions*>(member.get())) {
            AddUnionGroupFromNode(
                std::unique_ptr<TSQLSubQueryExpressions>(static_cast<TSQLSubQueryExpressions*>(member.release())));
        }
    }
    SetModified();
}

std::unique_ptr<TastNode> TvtUnionGroup::BuildAST() {
    if (!operatorNode_) return nullptr;
    auto chain = operatorNode_->CloneAs<TSQLSubQueryExpressions>(GetContext());
    // Members are added to the cloned chain in their present order; one that gives no tree is left
    // out.
    for (TvtQueryBase* m : members_) {
        std::unique_ptr<TastNode> copy = m->GetASTCopy();
        if (copy)
            chain->AddMember(
                std::unique_ptr<TSQLSubQueryExpression>(static_cast<TSQLSubQueryExpression*>(copy.release())));
    }
    return chain;
}

std::unique_ptr<IvtControl> TvtUnionGroup::CreateControl(int index) {
    switch (index) {
        case 0: return MakeControl(TvtControlKind::LeftBracket);
        case 1: return MakeControl(TvtControlKind::RightBracket);
        case 2: return MakeControl(TvtControlKind::UnionOperator);
        default: return nullptr;
    }
}

// The index has to match the case for the operator in CreateControl.
IvtControl* TvtUnionGroup::GetOperatorControl() const { return GetControl(2); }

// Frees the members rather than only their controls. The loop ends because a freed member takes
// itself out of members_; a nested group hands its own members to this one as it goes, and they
// are freed in turn.
void TvtUnionGroup::RecreateControls() {
    TvtUpdateScope scope(this);
    while (!members_.empty()) Free(members_.back());
}

// Moves the left bracket leftwards until the member is inside: for A in A B (C), first A (B C),
// then (A B C). The member must stand before the brackets in the same group, otherwise nothing
// happens.
void TvtUnionGroup::IncludePreceding(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || p->IndexOfMember(member) < 0 || p->IndexOfMember(member) > p->IndexOfMember(this)) return;
    {
        TvtUpdateScope scope(p);
        for (;;) {
            // The position is read anew on each pass, because it drops by one with each member
            // taken in.
            const int at = p->IndexOfMember(this);
            if (at <= 0) break;
            TvtQueryBase* m = p->GetItem(at - 1);
            SetOwnerGroup(m, this);
            // SetOwnerGroup appends, so the member is brought to the front, where it stood in
            // relation to the others.
            MoveMember(IndexOfMember(m), 0);
            if (m == member) break;
        }
    }
    // SetOwnerGroup numbers the parts before the member reaches its final place, so they are
    // numbered once more.
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

// The mirror of IncludePreceding: (A) B C becomes (A B C) for C. Members are taken nearest first,
// and the append in SetOwnerGroup is already the right place.
void TvtUnionGroup::IncludeFollowing(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || p->IndexOfMember(member) <= p->IndexOfMember(this)) return;
    {
        TvtUpdateScope scope(p);
        for (;;) {
            const int at = p->IndexOfMember(this);
            if (at + 1 >= p->GetCount()) break;
            TvtQueryBase* m = p->GetItem(at + 1);
            SetOwnerGroup(m, this);
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

// Moves members out in front of the brackets, from the first up to the given one: (A B) C becomes
// A (B) C for A. Brackets without an owner group cannot release anything.
void TvtUnionGroup::ReleaseLeading(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || IndexOfMember(member) < 0) return;
    {
        TvtUpdateScope scope(p);
        while (!members_.empty()) {
            TvtQueryBase* m = members_.front();
            SetOwnerGroup(m, p);
            // The released member is at the end of the outer group and takes the index of the
            // brackets, which pushes them and what follows one place to the right.
            p->MoveMember(p->IndexOfMember(m), p->IndexOfMember(this));
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

// The mirror of ReleaseLeading, from the last member back to the given one: (A B) C becomes (A) B
// C for B. Each lands directly behind the brackets, and so before those released earlier, which
// keeps their order.
void TvtUnionGroup::ReleaseTrailing(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || IndexOfMember(member) < 0) return;
    {
        TvtUpdateScope scope(p);
        while (!members_.empty()) {
            TvtQueryBase* m = members_.back();
            SetOwnerGroup(m, p);
            p->MoveMember(p->IndexOfMember(m), p->IndexOfMember(this) + 1);
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

// Goes from the back, so that a freed group does not shift those still to be visited, and empties
// the inner level first, so that brackets holding only empty brackets go too.
void TvtUnionGroup::FreeEmptyGroups() {
    for (int i = GetCount() - 1; i >= 0; --i)
        if (auto* g = dynamic_cast<TvtUnionGroup*>(GetItem(i))) {
            g->FreeEmptyGroups();
            if (g->GetCount() == 0) Free(g);
        }
}

void TvtUnionGroup::RemoveBrackets() {
    // The group, left empty, goes when the move ends.
    if (GetOwnerGroup() && GetSubQuery())
        Regroup(GetSubQuery(), [&] {
            // Releasing up to the last member releases them all. The group itself is freed within
            // Regroup, so nothing may use this object after the call.
            if (!members_.empty()) ReleaseLeading(members_.back());
        });
}

void TvtUnionGroup::LeftBracketMoveLeft() {
    TvtUnionGroup* owner = GetOwnerGroup();
    const int i = owner ? owner->IndexOfMember(this) : -1;
    if (i > 0 && GetSubQuery()) Regroup(GetSubQuery(), [&] { IncludePreceding(owner->GetItem(i - 1)); });
}

void TvtUnionGroup::LeftBracketMoveRight() {
    // Brackets round a single member end up empty here and are freed within Regroup, as in
    // RemoveBrackets; the same holds for RightBracketMoveLeft.
    if (!members_.empty() && GetSubQuery()) Regroup(GetSubQuery(), [&] { ReleaseLeading(members_.front()); });
}

void TvtUnionGroup::RightBracketMoveLeft() {
    if (!members_.empty() && GetSubQuery()) Regroup(GetSubQuery(), [&] { ReleaseTrailing(members_.back()); });
}

void TvtUnionGroup::RightBracketMoveRight() {
    TvtUnionGroup* owner = GetOwnerGroup();
    const int i = owner ? owner->IndexOfMember(this) : -1;
    if (i >= 0 && i + 1 < owner->GetCount() && GetSubQuery())
        Regroup(GetSubQuery(), [&] { IncludeFollowing(owner->GetItem(i + 1)); });
}

TvtMenuModel* TvtUnionGroup::GetLeftBracketPopupMenu() {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtUnionGroup* p = GetOwnerGroup();
    const int at = p ? p->IndexOfMember(this) : 0;
    // A bracket moves outwards only when a neighbour stands on that side, and inwards while there
    // are members to release. The right bracket's menu below turns the two conditions round.
    m.Add({vtQBLocalizedString("vtMoveLeft", "Move Left"), "", p && at > 0, false, false, this,
           [this] { LeftBracketMoveLeft(); }, {}});
    m.Add({vtQBLocalizedString("vtMoveRight", "Move Right"), "", !members_.empty(), false, false, this,
           [this] { LeftBracketMoveRight(); }, {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    m.Add({vtQBLocalizedString("vtQBRemoveBrackets", "Remove Brackets"), "", true, false, false, this,
           [this] { RemoveBrackets(); }, {}});
    GetHost()->ValidatePopupMenu(this, GetControl(0));
    return &m;
}

TvtMenuModel* TvtUnionGroup::GetRightBracketPopupMenu() {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtUnionGroup* p = GetOwnerGroup();
    const int at = p ? p->IndexOfMember(this) : 0;
    m.Add({vtQBLocalizedString("vtMoveLeft", "Move Left"), "", !members_.empty(), false, false, this,
           [this] { RightBracketMoveLeft(); }, {}});
    m.Add({vtQBLocalizedString("vtMoveRight", "Move Right"), "", p && at < p->GetCount() - 1, false, false, this,
           [this] { RightBracketMoveRight(); }, {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    m.Add({vtQBLocalizedString("vtQBRemoveBrackets", "Remove Brackets"), "", true, false, false, this,
           [this] { RemoveBrackets(); }, {}});
    GetHost()->ValidatePopupMenu(this, GetControl(1));
    return &m;
}

TvtMenuModel* TvtUnionGroup::GetPopupMenu(IvtControl* control) {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    m.Add({vtQBLocalizedString("vtQBRemoveBrackets", "Remove Brackets"), "", true, false, false, this,
           [this] { RemoveBrackets(); }, {}});
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

// ---- TvtUnionMove

namespace {

// The rows a chain of members means, as a text two chains share exactly
// when they mean the same rows by the rules below (and maybe not
// otherwise: a regrouping the rules cannot vouch for is refused). A part is
// itself; brackets around one member change nothing; UNION, UNION ALL,
// INTERSECT and INTERSECT ALL each take their operands in any order and
// grouping; an EXCEPT takes away its right operands in any order. Set
// operators of one precedence read from left to right; a chain that mixes
// INTERSECT with another operator, which servers read by other
// precedences, means its members in their order.
struct TMeaning {
    std::string Operator;  // empty: a part, or a chain meant as written (Head)
    std::string Head;      // what an EXCEPT takes from
    std::vector<std::string> Operands;

    // Two chains are compared by this text. UNION of the first two parts gives "UNION(#0,#1)";
    // taking the second and third from the first gives "EXCEPT(#0;#1,#2)", with the head apart
    // from the sorted operands.
    std::string Text() const {
        if (Operator.empty()) return Head;
        std::string out = Operator + "(" + Head + (Head.empty() ? "" : ";");
        for (size_t i = 0; i < Operands.size(); ++i) out += (i ? "," : "") + Operands[i];
        return out + ")";
    }
};

bool Commutes(const std::string& op) {
    return op == "UNION" || op == "UNION ALL" || op == "INTERSECT" || op == "INTERSECT ALL";
}

bool TakesAway(const std::string& op) {
    return op == "EXCEPT" || op == "EXCEPT ALL" || op == "MINUS" || op == "MINUS ALL";
}

// Joins two meanings by one operator and brings the result into a form that regrouping by the
// rules above does not change.
TMeaning Combine(const TMeaning& left, const std::string& op, const TMeaning& right) {
    TMeaning m;
    m.Operator = op;
    if (Commutes(op)) {
        for (const TMeaning* side : {&left, &right}) {
            // Operands of the same operator on either side are merged into one list, so (A UNION
            // B) UNION C and A UNION (B UNION C) both give "UNION(#0,#1,#2)". UNION inside UNION
            // ALL is another operator and stays one operand.
            if (side->Operator == op)
                m.Operands.insert(m.Operands.end(), side->Operands.begin(), side->Operands.end());
            else
                m.Operands.push_back(side->Text());
        }
    } else if (TakesAway(op)) {
        // Only the left side is unfolded: A EXCEPT B EXCEPT C takes both from A, while A EXCEPT (B
        // EXCEPT C) means other rows and keeps its right side whole.
        if (left.Operator == op) {
            m.Head = left.Head;
            m.Operands = left.Operands;
        } else {
            m.Head = left.Text();
        }
        m.Operands.push_back(right.Text());
    } else {
        // An operator with no rule keeps its operands in written order. The empty Operator makes
        // the result opaque, so a chain around it does not unfold it.
        m.Operator.clear();
        m.Head = "(" + left.Text() + " " + op + " " + right.Text() + ")";
        return m;
    }
    // Sorting makes the order of the operands irrelevant. It sorts as text, with "#10" before
    // "#2", which does not matter as long as both chains are sorted alike.
    std::sort(m.Operands.begin(), m.Operands.end());
    return m;
}

// The operator in upper case with its ALL, so that "Union" and "UNION" compare as equal.
std::string OperatorKey(const TvtQueryBase* member) {
    return UpperCase(member->GetOperatorText()) + (member->GetAllFlag() ? " ALL" : "");
}

TastExtender* ExtenderOf(const TvtUnionSubQuery* part) {
    TSQLSubQuerySelectExpression* select = part ? part->GetSelectNode() : nullptr;
    return select ? select->GetExtender() : nullptr;
}

// A part's own ORDER BY or row limit after its ORDER BY: without the
// brackets it stands alone in, the union would read them as its own.
bool HasOwnClauses(const TvtUnionSubQuery* part) {
    const TastExtender* extender = ExtenderOf(part);
    const TvtSelectList* list = part->GetSelectList();
    const TSQLSubQuerySelectExpression* select = part->GetSelectNode();
    return (select && select->OrderBy) || (extender && extender->HoldsTrailingRowLimit()) ||
           (list->IsOwnOrderBy() && list->HasSorts());
}

}  // namespace

// Records the union before the gesture: part order, operators between parts, group members,
// meaning and last part. It changes nothing itself, so the exceptions below leave nothing to undo.
TvtUnionMove::TvtUnionMove(TvtSubQuery* subQuery, TKind kind, TvtUnionSubQuery* leaving)
    : sub_(subQuery), kind_(kind) {
    // The union as it stands, the leaving part still in it.
    parts_ = Parts();
    // gaps_[k - 1] is the operator between parts k - 1 and k, wherever it is stored. In A UNION (B
    // EXCEPT C) the first gap is held by the brackets and the second by C.
    for (size_t k = 1; k < parts_.size(); ++k) {
        const TvtQueryBase* carrier = Carrier(parts_[k]);
        gaps_.push_back(carrier ? TGap{carrier->GetOperatorText(), carrier->GetAllFlag()} : TGap{});
    }
    auto walk = [this](auto&& self, TvtUnionGroup* group) -> void {
        // Group lists and operators are kept as plain copies, the outermost group included, which
        // lets Refuse put back the exact order.
        groups_.push_back({group, group->members_});
        for (TvtQueryBase* m : group->members_) {
            operators_.push_back({m, {m->GetOperatorText(), m->GetAllFlag()}});
            if (auto* inner = dynamic_cast<TvtUnionGroup*>(m))
                self(self, inner);
            else if (auto* part = static_cast<TvtUnionSubQuery*>(m); StandsAlone(part) && HasOwnClauses(part))
                alone_.push_back(part);
        }
    };
    walk(walk, sub_);
    meaning_ = Meaning(sub_);
    last_ = LastPart();
    single_ = sub_->GetCount() == 1 && dynamic_cast<TvtUnionSubQuery*>(sub_->GetItem(0));
    // Set after the snapshot, because the helper methods skip the leaving part and it would be
    // absent from the records above.
    leaving_ = leaving;
    // A SELECT alone sorts for its TOP or FIRST; in a union the sort would
    // be the union's, and it would take other rows.
    if (kind_ == mkAdd && single_ && parts_.front()->GetSelectList()->HasSorts()) {
        const TastExtender* extender = ExtenderOf(parts_.front());
        if (extender && extender->HoldsLeadingRowLimit())
            throw Exception(vtQBLocalizedString(
                "vtQBUnionTopKeepsSort",
                "The query takes its first rows in the order it sorts them by: as a part of a union it would take "
                "other rows, since the sort would be the union's"));
        // Even without a leading limit, the lone SELECT's sort becomes the union's and has to be
        // writable as one.
        if (!parts_.front()->GetSelectList()->CanSortAsUnion()) throw Exception(TvtSelectList::UnwritableSortMessage());
    }
    // A limit after the SELECT's ORDER BY would be the union's; a union
    // locks no rows.
    if (kind_ == mkAdd && single_) {
        // A trailing limit may hang on the SELECT or on the statement around it, so both are
        // asked, here and for the clauses no union takes.
        const TastExtender* extender = ExtenderOf(parts_.front());
        const TSQLSubSelectStatement* statement = sub_->GetSubSelectStatement();
        const TastExtender* whole = statement ? statement->GetExtender() : nullptr;
        if ((extender && extender->HoldsTrailingRowLimit()) || (whole && whole->HoldsTrailingRowLimit()))
            throw Exception(vtQBLocalizedString(
                "vtQBUnionLimitKeepsRows",
                "The query takes its rows with a limit after them: as a part of a union it would take other rows, "
                "since the limit would be the union's"));
        for (const TastExtender* e : {extender, whole})
            if (const std::string clause = e ? e->ClauseRefusingUnion() : std::string(); !clause.empty())
                throw Exception(vtQBFormat(vtQBLocalizedString("vtQBUnionRefusedBeside",
                                                               "The query cannot be a part of a union: no union "
                                                               "takes its %s"),
                                           {clause}));
    }
}

// The parts in reading order, through all brackets, without the leaving one.
std::vector<TvtUnionSubQuery*> TvtUnionMove::Parts() const {
    std::vector<TvtUnionSubQuery*> out;
    auto walk = [&](auto&& self, const TvtUnionGroup* group) -> void {
        for (TvtQueryBase* m : group->members_) {
            if (auto* inner = dynamic_cast<TvtUnionGroup*>(m))
                self(self, inner);
            else if (m != leaving_)
                out.push_back(static_cast<TvtUnionSubQuery*>(m));
        }
    };
    walk(walk, sub_);
    return out;
}

// Brackets count only when a part that stays is somewhere inside them. Emptied groups stay in the
// tree until the cleanup, and the methods below have to look past them.
bool TvtUnionMove::HasParts(const TvtQueryBase* member) const {
    if (auto* group = dynamic_cast<const TvtUnionGroup*>(member)) {
        for (const TvtQueryBase* m : group->members_)
            if (HasParts(m)) return true;
        return false;
    }
    return member != leaving_;
}

// The outermost member the part begins: the one that carries the operator
// between the part and the part before it (nil for the union's first part).
TvtQueryBase* TvtUnionMove::Carrier(TvtUnionSubQuery* part) const {
    TvtQueryBase* m = part;
    // Climbs as long as the member has no parts before it in its group. In A UNION ((B) EXCEPT C),
    // B leads (B) and (B) leads the outer brackets, which follow A, so those brackets carry the
    // UNION.
    for (TvtUnionGroup* group = m->ownerGroup_; group; group = m->ownerGroup_) {
        bool leading = true;
        for (const TvtQueryBase* before : group->members_) {
            if (before == m) break;
            leading = leading && !HasParts(before);
        }
        if (!leading) return m;
        if (group == sub_) return nullptr;
        m = group;
    }
    return m;
}

// The union's last member when it is a part (nil when brackets close it).
TvtUnionSubQuery* TvtUnionMove::LastPart() const {
    for (auto it = sub_->members_.rbegin(); it != sub_->members_.rend(); ++it)
        if (HasParts(*it)) return dynamic_cast<TvtUnionSubQuery*>(*it);
    return nullptr;
}

// Directly in the outermost group a part has no brackets of its own, even when it is the only one.
bool TvtUnionMove::StandsAlone(const TvtUnionSubQuery* part) const {
    const TvtUnionGroup* group = part->ownerGroup_;
    if (!group || group == sub_) return false;
    for (const TvtQueryBase* m : group->members_)
        if (m != part && HasParts(m)) return false;
    return true;
}

std::string TvtUnionMove::Meaning(const TvtQueryBase* member) const {
    auto meaning = [this](auto&& self, const TvtQueryBase* m) -> TMeaning {
        if (auto* part = dynamic_cast<const TvtUnionSubQuery*>(m)) {
            // A part is named by its place in the recorded order, so it keeps its name after a
            // move and the texts from before and after can be compared.
            const auto at = std::find(parts_.begin(), parts_.end(), part);
            return {"", "#" + std::to_string(at - parts_.begin()), {}};
        }
        std::vector<const TvtQueryBase*> members;
        for (const TvtQueryBase* inner : static_cast<const TvtUnionGroup*>(m)->members_)
            if (HasParts(inner)) members.push_back(inner);
        if (members.empty()) return {};
        // Brackets round one member add nothing to the meaning.
        if (members.size() == 1) return self(self, members.front());
        bool intersects = false, mixed = false;
        // Starts at the second member, since the first one's operator joins nothing inside this
        // group.
        for (size_t i = 1; i < members.size(); ++i) {
            intersects = intersects || OperatorKey(members[i]).rfind("INTERSECT", 0) == 0;
            mixed = mixed || OperatorKey(members[i]) != OperatorKey(members[1]);
        }
        // A mix with INTERSECT is written in its order, such as "[#0 UNION #1 INTERSECT #2]", so
        // that any change of order inside it changes the meaning and is refused.
        if (intersects && mixed) {
            std::string text = "[" + self(self, members.front()).Text();
            for (size_t i = 1; i < members.size(); ++i)
                text += " " + OperatorKey(members[i]) + " " + self(self, members[i]).Text();
            return {"", text + "]", {}};
        }
        TMeaning chain = self(self, members.front());
        for (size_t i = 1; i < members.size(); ++i)
            chain = Combine(chain, OperatorKey(members[i]), self(self, members[i]));
        return chain;
    };
    return meaning(meaning, member).Text();
}

// Undoes the gesture and throws; it does not return. For a removal there is nothing to undo, as
// the part is freed only after Finish.
void TvtUnionMove::Refuse(const std::string& message) {
    if (kind_ == mkRegroup) {
        // Groups the gesture made go; every member goes back where it was.
        std::vector<TvtUnionGroup*> made;
        // A group missing from the snapshot was made by the gesture. The recorded groups all still
        // exist, because Finish frees empty groups only after its last refusal.
        auto walk = [&](auto&& self, TvtUnionGroup* group) -> void {
            const bool known = std::any_of(groups_.begin(), groups_.end(),
                                           [group](const TGroupMembers& g) { return g.Group == group; });
            if (!known) made.push_back(group);
            for (TvtQueryBase* m : group->members_)
                if (auto* inner = dynamic_cast<TvtUnionGroup*>(m)) self(self, inner);
        };
        walk(walk, sub_);
        // The new groups are emptied by hand, so that freeing them below does not hand members on
        // to another group.
        for (TvtUnionGroup* group : made) group->members_.clear();
        for (const TGroupMembers& g : groups_) {
            // The lists are written back directly, because SetOwnerGroup would append, renumber
            // and fill in operators along the way.
            g.Group->members_ = g.Members;
            for (TvtQueryBase* m : g.Members) {
                m->ownerGroup_ = g.Group;
                m->SetUpdateParent(g.Group);
            }
        }
        // Operators come back before MembersMoved runs, since that gives the fallback to members
        // after the first that have none.
        for (const TOperator& op : operators_)
            if (TSQLSubQueryExpression* node = op.Member->GetOperatorNode()) {
                node->SetOperator = op.Operator.Text;
                node->All = op.Operator.All;
                op.Member->SetModified();
            }
        for (TvtUnionGroup* group : made) {
            // The new group is in no recorded list any more, so its link to an owner is cut before
            // it is freed.
            group->ownerGroup_ = nullptr;
            TvtQueryBuilderControlOwner::Free(group);
        }
        for (const TGroupMembers& g : groups_) g.Group->MembersMoved();
        sub_->RenumberUnionSubQueries();
    } else if (kind_ == mkAdd) {
        // The part the gesture added goes again.
        for (TvtUnionSubQuery* part : Parts())
            if (std::find(parts_.begin(), parts_.end(), part) == parts_.end()) TvtQueryBuilderControlOwner::Free(part);
        sub_->FreeEmptyGroups();
    }
    throw Exception(message);
}

// Works in two halves: first it sets the operators and makes every check, then it moves sort,
// options and limit. All refusals come in the first half, so none leaves the clauses half moved.
void TvtUnionMove::Finish() {
    const std::vector<TvtUnionSubQuery*> parts = Parts();
    if (kind_ == mkRegroup) {
        // Operators belong to the places between parts, not to the parts: moving B left in A UNION
        // B EXCEPT C gives B UNION A EXCEPT C. Each is written to whichever member now carries
        // that gap, which may be a bracket.
        for (size_t k = 1; k < parts.size() && k <= gaps_.size(); ++k) {
            TvtQueryBase* carrier = Carrier(parts[k]);
            TSQLSubQueryExpression* node = carrier ? carrier->GetOperatorNode() : nullptr;
            const TGap& gap = gaps_[k - 1];
            if (!node || (node->SetOperator == gap.Text && node->All == gap.All)) continue;
            node->SetOperator = gap.Text;
            node->All = gap.All;
            carrier->SetModified();
            if (carrier->ControlsCreated()) carrier->UpdateOperatorControl();
        }
        // Moving B left in A EXCEPT B gives "EXCEPT(#1;#0)" against the recorded "EXCEPT(#0;#1)"
        // and is refused; the same move across a UNION passes.
        if (Meaning(sub_) != meaning_)
            Refuse(vtQBLocalizedString("vtQBUnionMeaningChanged",
                                       "The union cannot be regrouped so: with the set operators between its parts "
                                       "as they are, it would return other rows"));
    }
    // A removal needs no such check, because it takes no other part out of its brackets.
    if (kind_ != mkRemove) {
        for (const TvtUnionSubQuery* part : alone_)
            if (!StandsAlone(part))
                Refuse(vtQBLocalizedString("vtQBUnionPartKeepsBrackets",
                                           "The part sorts or limits its own rows: it keeps the brackets it stands "
                                           "alone in, or the union would read its ORDER BY or limit as its own"));
    }
    // The union's ORDER BY: set in its first part's grid.
    TvtUnionSubQuery* first = parts.empty() ? nullptr : parts.front();
    TvtUnionSubQuery* before = parts_.empty() ? nullptr : parts_.front();
    // The sort has to move only when another part comes first. In a removal the old first part may
    // be the leaving one, which is still alive here.
    const bool sortsMove = first && before && first != before && before->GetSelectList()->HasSorts();
    if (sortsMove && !before->GetSelectList()->CanMoveUnionSortsTo(*first->GetSelectList()))
        Refuse(vtQBLocalizedString("vtQBUnionSortNotKept",
                                   "The union's sort cannot be kept: the part that would come first has no output "
                                   "column where a sorted column stands, or sorts by its own"));
    // The union's row limit (and an ORDER BY kept with it) after its last
    // SELECT.
    TvtUnionSubQuery* last = LastPart();
    // The limit has to move only when the recorded last part is no longer last. When the union
    // ended in brackets before, there was no such part and nothing moves.
    TastExtender* from = last_ && last_ != last ? ExtenderOf(last_) : nullptr;
    const bool limited = from && from->HoldsTrailingRowLimit() && (parts_.size() > 1 || parts.size() > 1);
    const bool orderKept = limited && last_->GetSelectNode()->OrderBy;
    TastExtender* to = last ? ExtenderOf(last) : nullptr;
    // The new end must be a part, since brackets give no extender, and its place for a limit, and
    // for an ORDER BY that goes with it, must be free.
    if (limited && (!to || to->HoldsTrailingRowLimit() || (orderKept && last->GetSelectNode()->OrderBy)))
        Refuse(vtQBLocalizedString("vtQBUnionLimitNotKept",
                                   "The union's row limit cannot be kept: it follows the union's last SELECT, and "
                                   "the union would end in brackets or in a part with a limit of its own"));
    // A lone SELECT's own sort becomes the union's once a second part stands beside it.
    if (kind_ == mkAdd && single_ && parts.size() > 1) first->GetSelectList()->SortAsUnion();
    if (sortsMove) before->GetSelectList()->MoveUnionSortsTo(*first->GetSelectList());
    // What the server reads only in the first SELECT goes with that place.
    if (first && before && first != before)
        if (TastExtender* options = ExtenderOf(before)) {
            options->MoveFirstSelectOptions(ExtenderOf(first));
            before->SetModified();
            first->SetModified();
        }
    // Limit and ORDER BY move together, as the limit counts rows in that order. Both parts are
    // marked modified because their cached trees changed.
    if (limited) {
        to->PutTrailingRowLimit(from->TakeTrailingRowLimit());
        if (orderKept) last->GetSelectNode()->OrderBy.Set(last_->GetSelectNode()->OrderBy.Release());
        last_->SetModified();
        last->SetModified();
    }
    // In a removal the leaving part is still in its group at this point, and RemoveFromUnion
    // cleans up after freeing it.
    if (kind_ != mkRemove) {
        sub_->FreeEmptyGroups();
        sub_->RenumberUnionSubQueries();
    }
}
