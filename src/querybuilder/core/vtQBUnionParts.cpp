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
    std::string out = text;
    for (;;) {
        const size_t at = UpperCase(out).find(" ALL");
        if (at == std::string::npos) return out;
        out.erase(at, 4);
    }
}

}  // namespace

TvtQueryBase::TvtQueryBase(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host)
    : TvtQueryBuilderControlOwner(owner, owner, host) {
    // A sub-query names itself once it is one (its constructor runs later).
    if (auto* parent = dynamic_cast<TvtQueryBase*>(GetParent())) subQuery_ = parent->GetSubQuery();
}

void TvtQueryBase::Destroying() {
    if (ownerGroup_) {
        std::erase(ownerGroup_->members_, this);
        if (!ownerGroup_->IsDestroying()) ownerGroup_->SetModified();
        ownerGroup_ = nullptr;
    }
    operatorNode_.reset();
}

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
    const bool visible = operatorNode_ && ownerGroup_ && ownerGroup_->IndexOfMember(this) > 0;
    control->SetVisible(visible);
    if (!visible) return;
    if (auto* op = dynamic_cast<IvtUnionOperatorControl*>(control)) {
        op->SetOperatorText(GetOperatorText());
        op->SetAll(GetAllFlag());
    }
}

void TvtQueryBase::SetUnionOperator(const std::string& text) {
    if (SameText(text, GetOperatorSQL())) return;
    const bool all = UpperCase(text).find(" ALL") != std::string::npos;
    TvtUpdateScope scope(this);
    SetOperatorKeyword(StripAll(text));
    SetAllFlag(all);
}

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

void TvtQueryBase::SetOwnerGroup(TvtQueryBase* object, TvtUnionGroup* group) {
    if (object->ownerGroup_ == group) return;
    if (TvtUnionGroup* old = object->ownerGroup_) {
        std::erase(old->members_, object);
        if (!old->IsDestroying()) old->SetModified();
    }
    object->ownerGroup_ = group;
    object->SetUpdateParent(group);
    if (group) {
        group->members_.push_back(object);
        group->MembersMoved();
    }
    if (TvtSubQuery* sub = object->GetSubQuery()) sub->RenumberUnionSubQueries();
}

int TvtQueryBase::MoveQueryNextTo(TvtQueryBase* target, TvtQueryBase* object) {
    TvtUnionGroup* group = target->ownerGroup_;
    int offset = 0;
    if (object->ownerGroup_ != group) {
        SetOwnerGroup(object, group);
        offset = 1;
    }
    const int to = std::min(group->IndexOfMember(target) + offset, group->GetCount() - 1);
    group->MoveMember(group->IndexOfMember(object), to);
    target->SetModified();
    return group->IndexOfMember(object);
}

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
    GetContext()->ProviderChangedEvent().AddHandler(
        TvtNotifyMethod::Of<TvtUnionSubQuery, &TvtUnionSubQuery::ProviderChanged>(this));
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    joinSyntax_ = !p || p->UsesJoinSyntax();
    group_ = Make<TvtDatasourceGroup>(this, host, nullptr);
    group_->SetUpdateParent(this);
    selectList_ = Make<TvtSelectList>(this, host);
    if (TvtSubQuery* sub = GetSubQuery()) {
        if (!sub->GetActiveUnionSubQuery()) sub->SetActiveUnionSubQuery(this);
        sub->RegisterUnionSubQuery(this);
    }
}

void TvtUnionSubQuery::Destroying() {
    GetContext()->ProviderChangedEvent().RemoveHandler(
        -1, TvtNotifyMethod::Of<TvtUnionSubQuery, &TvtUnionSubQuery::ProviderChanged>(this));
    TvtSubQuery* sub = GetSubQuery();
    if (sub && !sub->IsDestroying()) {
        if (sub->GetActiveUnionSubQuery() == this) {
            const auto& parts = sub->GetUnionSubQueries();
            TvtUnionSubQuery* next = nullptr;
            if (parts.size() > 1) {
                const auto it = std::find(parts.begin(), parts.end(), this);
                if (it != parts.end()) next = it + 1 != parts.end() ? *(it + 1) : *(it - 1);
            }
            sub->SetActiveUnionSubQuery(next);
        }
        sub->UnregisterUnionSubQuery(this);
    }
    TvtQueryBase::Destroying();
}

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

void TvtUnionSubQuery::LoadFromNode(std::unique_ptr<TSQLSubQuerySelectExpression> node) {
    TSQLSubQuerySelectExpression* select = node.get();
    SetOperatorNode(std::move(node));
    TvtUpdateScope scope(this);
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    joinSyntax_ = !p || p->UsesJoinSyntax();
    if (select->From) {
        std::unique_ptr<TSQLFromClause> from = select->From.Release();
        const bool joined = group_->LoadFromNode(std::move(from));
        selectList_->LoadSelectItems(select->SelectList.Release(), true);
        const bool fromWhere = GetHost()->Options().LoadJoinsFromWhereClause;
        if (p && p->UsesJoinSyntax() && joined) {
            group_->CreateLinksFromJoinConditions();
            joinSyntax_ = true;
            if (fromWhere) {
                bool found = false;
                select->Where.Set(group_->LoadJoinsFromWhere(select->Where.Release(), found));
            }
        } else if (p) {
            bool found = false;
            if (fromWhere) select->Where.Set(group_->LoadJoinsFromWhere(select->Where.Release(), found));
            if (p->UsesJoinSyntax() && (p->WhereOuterJoinOracleStyle() || p->WhereOuterJoinMSStyle()))
                joinSyntax_ = !found;
            else
                joinSyntax_ = p->UsesJoinSyntax();
        }
    } else {
        selectList_->LoadSelectItems(select->SelectList.Release(), true);
    }
    selectList_->ResetConditionsTypes();
    selectList_->LoadGroupBy(select->GroupBy.Release(), true);
    if (select->Where) selectList_->LoadConditions(select->Where.Release(), TvtSelectItem::ctWhere, true);
    if (select->Having) selectList_->LoadConditions(select->Having.Release(), TvtSelectItem::ctHaving, true);
    selectList_->SplitAggregates();
    SetModified();
}

std::unique_ptr<TastNode> TvtUnionSubQuery::BuildAST() {
    TSQLSubQuerySelectExpression* node = GetSelectNode();
    if (!node) return nullptr;
    auto select = node->CloneAs<TSQLSubQuerySelectExpression>(GetContext());
    std::unique_ptr<TastNode> items = selectList_->GetASTCopy();
    select->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(items.release())));
    selectList_->KeepWrittenTexts(*select->SelectList);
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
    select->Where.Set(group_->AddWhereLinks(selectList_->BuildConditions(TvtSelectItem::ctWhere)));
    select->GroupBy.Set(selectList_->BuildGroupBy());
    select->Having.Set(selectList_->BuildConditions(TvtSelectItem::ctHaving));
    return select;
}

std::unique_ptr<TSQLSubQuerySelectExpression> TvtUnionSubQuery::GetSelectExpressionCopy() {
    std::unique_ptr<TastNode> copy = GetASTCopy();
    return std::unique_ptr<TSQLSubQuerySelectExpression>(static_cast<TSQLSubQuerySelectExpression*>(copy.release()));
}

void TvtUnionSubQuery::CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) {
    if (includeSources) {
        const std::vector<TvtDatasource*> list = GetDatasources();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if ((*it)->GetSourceNode()) sources.insert(sources.begin(), (*it)->GetSourceNode());
    }
    TvtQueryBase::CollectScope(ctes, sources, includeSources);
}

void TvtUnionSubQuery::ForEachSourceReference(const TvtReferenceVisitor& visit) {
    const auto walkParts = [&](const auto& self, TvtQueryBuilderControlOwner& owner) -> void {
        if (auto* part = dynamic_cast<TvtUnionSubQuery*>(&owner); part && part->GetAST()) {
            TvtCteList ctes;
            TvtSourceList scope;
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

TvtUnionSubQuery* TvtUnionSubQuery::AddNewUnionSubQuery() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group) return nullptr;
    TvtUpdateScope scope(group);
    TvtUnionSubQuery* part = group->AddUnionSubQuery();
    if (part && GetSubQuery()) GetSubQuery()->SetActiveUnionSubQuery(part);
    return part;
}

TvtUnionSubQuery* TvtUnionSubQuery::CopyToNewUnionSubQuery() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group) return nullptr;
    TvtUpdateScope scope(group);
    TvtUnionSubQuery* part = group->AddUnionSubQuery();
    if (!part) return nullptr;
    std::unique_ptr<TSQLSubQuerySelectExpression> copy = GetSelectExpressionCopy();
    copy->DetachAll(true);
    {
        TvtCteList ctes;
        TvtSourceList sources;
        CollectScope(ctes, sources, false);
        RunPrepareAndFixup(*copy, ctes, sources);
    }
    copy->SetOperator = part->GetOperatorText();
    copy->All = part->GetAllFlag();
    part->LoadFromNode(std::move(copy));
    // The copied windows stand where those of this part stand.
    TSQLBuilderFast builder;
    builder.Assign(GetContext()->SQLBuilderServer());
    builder.SetExpandVirtualFields(false);
    builder.SetExpandVirtualObjects(false);
    TXMLNode root("root", "", false, nullptr);
    WriteLayout(root, builder);
    if (root.ChildCount() > 0) part->ReadLayout(*root.GetChild(0), builder);
    if (GetSubQuery()) GetSubQuery()->SetActiveUnionSubQuery(part);
    return part;
}

void TvtUnionSubQuery::WriteLayout(TXMLNode& parent, TSQLBuilder& builder) {
    TXMLNode* e = parent.AddChild("UnionSubQuery", "", false);
    group_->WriteLayout(*e, builder);
}

void TvtUnionSubQuery::ReadLayout(const TXMLNode& element, TSQLBuilder& builder) { group_->ReadLayout(element, builder); }

void TvtUnionSubQuery::EncloseInBrackets() {
    TvtUnionGroup* owner = GetOwnerGroup();
    if (!owner) return;
    TvtUpdateScope scope(this);
    const int index = owner->IndexOfMember(this);
    TvtUnionGroup* group = owner->AddUnionGroup();
    owner->MoveMember(owner->IndexOfMember(group), index);
    SetOwnerGroup(this, group);
}

void TvtUnionSubQuery::MoveRight() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group) return;
    const int i = group->IndexOfMember(this), n = group->GetCount();
    if (i < n - 1) {
        if (auto* next = dynamic_cast<TvtUnionGroup*>(group->GetItem(i + 1))) {
            next->IncludePreceding(this);
        } else {
            TvtUpdateScope scope(group);
            group->MoveMember(i, i + 1);
            if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
        }
    } else if (group->GetOwnerGroup()) {
        group->ReleaseTrailing(this);
        if (TvtSubQuery* sub = GetSubQuery()) sub->FreeEmptyGroups();
    }
}

void TvtUnionSubQuery::MoveLeft() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group) return;
    const int i = group->IndexOfMember(this);
    if (i > 0) {
        if (auto* previous = dynamic_cast<TvtUnionGroup*>(group->GetItem(i - 1))) {
            previous->IncludeFollowing(this);
        } else {
            TvtUpdateScope scope(group);
            group->MoveMember(i, i - 1);
            if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
        }
    } else if (group->GetOwnerGroup()) {
        group->ReleaseLeading(this);
        if (TvtSubQuery* sub = GetSubQuery()) sub->FreeEmptyGroups();
    }
}

void TvtUnionSubQuery::RemoveFromUnion() {
    TvtSubQuery* sub = GetSubQuery();
    if (!sub) {
        Free(this);
        return;
    }
    TvtUpdateScope scope(sub);
    Free(this);
    sub->FreeEmptyGroups();
}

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
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtUnionGroup* group = GetOwnerGroup();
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
    for (TvtQueryBase* m : members) {
        if (m->IsDestroying()) {
            m->ownerGroup_ = nullptr;
            continue;
        }
        TvtUnionGroup* target = GetOwnerGroup();
        if (!target && sub != this) target = sub;
        if (target && !target->IsDestroying())
            SetOwnerGroup(m, target);
        else
            Free(m);
    }
    members_.clear();
    TvtQueryBase::Destroying();
}

int TvtUnionGroup::IndexOfMember(const TvtQueryBase* member) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == member) return static_cast<int>(i);
    return -1;
}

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
    if (TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider()) p->GetSetOperators(operators);
    const std::string fallback = operators.empty() ? "Union" : operators.front();
    for (size_t i = 1; i < members_.size(); ++i)
        if (TSQLSubQueryExpression* node = members_[i]->GetOperatorNode(); node && node->SetOperator.empty()) {
            node->SetOperator = fallback;
            members_[i]->SetModified();  // its cached tree still has no operator
        }
    for (TvtQueryBase* member : members_)
        if (member->ControlsCreated()) member->UpdateOperatorControl();
    SetModified();
}

bool TvtUnionGroup::IsMainQueryGroup() const { return this == GetHost()->GetMainQuery(); }

TvtUnionSubQuery* TvtUnionGroup::AddUnionSubQuery() {
    if (IsDestroying()) return nullptr;
    TvtSubQuery* sub = GetSubQuery();
    if (sub && !sub->GetUnionSubQueries().empty()) {
        TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
        if (!p) throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
        if (sub->IsMainQuery() && !p->SupportsUnions())
            throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnions", "The server doesn't support unions."));
        if (sub->IsNested() && !p->SupportsUnionsInSubQueries())
            throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnionsInSubQueries",
                                                "The server doesn't support unions in sub-queries."));
    }
    auto node = TSQLSubQuerySelectExpression::Create(GetContext());
    node->SelectList.Set(TastNodeBase::New<TSQLSelectItems>(GetContext()));
    return AddUnionSubQueryFromNode(std::move(node));
}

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
    TvtQueryBuilderControlOwner* owner = GetSubQuery() ? static_cast<TvtQueryBuilderControlOwner*>(GetSubQuery()) : this;
    TvtUnionSubQuery* part = Make<TvtUnionSubQuery>(owner, GetHost());
    {
        TvtUpdateScope inner(part);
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

IvtControl* TvtUnionGroup::GetOperatorControl() const { return GetControl(2); }

void TvtUnionGroup::RecreateControls() {
    TvtUpdateScope scope(this);
    while (!members_.empty()) Free(members_.back());
}

void TvtUnionGroup::IncludePreceding(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || p->IndexOfMember(member) < 0 || p->IndexOfMember(member) > p->IndexOfMember(this)) return;
    {
        TvtUpdateScope scope(p);
        for (;;) {
            const int at = p->IndexOfMember(this);
            if (at <= 0) break;
            TvtQueryBase* m = p->GetItem(at - 1);
            SetOwnerGroup(m, this);
            MoveMember(IndexOfMember(m), 0);
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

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

void TvtUnionGroup::ReleaseLeading(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || IndexOfMember(member) < 0) return;
    {
        TvtUpdateScope scope(p);
        while (!members_.empty()) {
            TvtQueryBase* m = members_.front();
            SetOwnerGroup(m, p);
            p->MoveMember(p->IndexOfMember(m), p->IndexOfMember(this));
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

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

void TvtUnionGroup::FreeEmptyGroups() {
    for (int i = GetCount() - 1; i >= 0; --i)
        if (auto* g = dynamic_cast<TvtUnionGroup*>(GetItem(i))) {
            g->FreeEmptyGroups();
            if (g->GetCount() == 0) Free(g);
        }
}

void TvtUnionGroup::RemoveBrackets() {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p) return;
    TvtUpdateScope scope(p);
    if (!members_.empty()) ReleaseLeading(members_.back());
    Free(this);
}

TvtMenuModel* TvtUnionGroup::GetLeftBracketPopupMenu() {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtUnionGroup* p = GetOwnerGroup();
    const int at = p ? p->IndexOfMember(this) : 0;
    m.Add({vtQBLocalizedString("vtMoveLeft", "Move Left"), "", p && at > 0, false, false, this,
           [this] {
               TvtUnionGroup* owner = GetOwnerGroup();
               const int i = owner->IndexOfMember(this);
               if (i > 0) IncludePreceding(owner->GetItem(i - 1));
           },
           {}});
    m.Add({vtQBLocalizedString("vtMoveRight", "Move Right"), "", !members_.empty(), false, false, this,
           [this] {
               if (members_.empty()) return;
               TvtSubQuery* sub = GetSubQuery();
               ReleaseLeading(members_.front());
               if (sub) sub->FreeEmptyGroups();
           },
           {}});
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
           [this] {
               if (members_.empty()) return;
               TvtSubQuery* sub = GetSubQuery();
               ReleaseTrailing(members_.back());
               if (sub) sub->FreeEmptyGroups();
           },
           {}});
    m.Add({vtQBLocalizedString("vtMoveRight", "Move Right"), "", p && at < p->GetCount() - 1, false, false, this,
           [this] {
               TvtUnionGroup* owner = GetOwnerGroup();
               const int i = owner->IndexOfMember(this);
               if (i + 1 < owner->GetCount()) IncludeFollowing(owner->GetItem(i + 1));
           },
           {}});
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
