/*
 * Turns SQL text into the tree of sub-queries and union parts that the designer edits, and builds
 * a statement back from it. TvtQuery::LoadFromSQL parses, checks and fixes up the text before the
 * current contents are replaced. LoadFromStatement moves an ORDER BY out of the statement into the
 * first part's select list, and BuildAST puts it back. A nested SELECT stands in the outer tree as
 * a proxy, whose TvtSubQuery holds the real statement. A sub-query is registered with its parent
 * and host from construction until Destroying.
 */
#include "querybuilder/core/vtQBQueries.h"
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

// The columns of the node forget the sources the binding gave them: they
// are written by their own names.
void ForgetSources(TastNode& node) {
    TastNodeList columns;
    CollectColumnRefsTree(node, columns);
    for (TastNodeBase* n : columns)
        if (auto* column = dynamic_cast<TSQLObjectColumn*>(n); column && column->GetSource())
            column->SourceRemoved(column->GetSource());
}

}  // namespace

// ---- TvtSubQuery

TvtSubQuery::TvtSubQuery(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host) : TvtUnionGroup(owner, host) {
    InitSubQuery(this);
    // The parent is the nearest enclosing sub-query, not simply the direct owner, which need not
    // be a sub-query itself.
    for (TvtQueryBuilderControlOwner* o = owner; o; o = o->GetParent())
        if (auto* sub = dynamic_cast<TvtSubQuery*>(o)) {
            parentSubQuery_ = sub;
            break;
        }
    if (parentSubQuery_) parentSubQuery_->childSubQueries_.push_back(this);
    host->RegisterSubQuery(this);
}

void TvtSubQuery::Destroying() {
    TvtUnionGroup::Destroying();
    if (parentSubQuery_) std::erase(parentSubQuery_->childSubQueries_, this);
    GetHost()->UnregisterSubQuery(this);
}

bool TvtSubQuery::NeedsControls() const {
    return GetHost()->ShowsControls() || (GetParent() && GetParent()->ControlsCreated());
}

std::unique_ptr<IvtControl> TvtSubQuery::CreateControl(int index) {
    return index == 0 ? MakeControl(TvtControlKind::QueryTabSheet) : nullptr;
}

void TvtSubQuery::LoadFromStatement(std::unique_ptr<TSQLSubSelectStatement> statement) {
    // st stays in use after the statement is moved into LoadFromNode, so the node must outlive
    // that call.
    TSQLSubSelectStatement* st = statement.get();
    TvtUpdateScope scope(this);
    // A union's ORDER BY names the union's columns, never a source of one
    // part, also where the dialect reads it as the last part's own.
    const int members = st->GetMemberCount();
    if (members > 1)
        if (auto* last = dynamic_cast<TSQLSubQuerySelectExpression*>(st->GetMember(members - 1)); last && last->OrderBy)
            ForgetSources(*last->OrderBy);
    LoadFromNode(std::move(statement));
    if (st->WithClause) LoadSubQueries(st->WithClause.Get());
    TvtUnionSubQuery* first = GetFirstUnionSubQuery();
    if (!first) return;
    TSQLSubQuerySelectExpression* select = first->GetSelectNode();
    TvtSelectList* list = first->GetSelectList();
    // Wherever the clause stood, it is taken out of the tree once the select list has loaded it.
    // BuildAST writes it again from the list, and a copy left behind would be a second one.
    if (st->OrderBy && !select->OrderBy) {
        list->LoadOrderBy(*st->OrderBy, members == 1, false);
        st->OrderBy.Set(nullptr);
    } else if (select->OrderBy) {
        list->LoadOrderBy(*select->OrderBy, true, true);
        select->OrderBy.Set(nullptr);
    } else if (TSQLSubQuerySelectExpression* last = LastSelect(); members > 1 && last && last->OrderBy) {
        // The union's ORDER BY read after its last SELECT: the first part's
        // sorts, which the union's columns name.
        list->LoadOrderBy(*last->OrderBy, false, false, true);
        last->OrderBy.Set(nullptr);
    }
}

TSQLSubQuerySelectExpression* TvtSubQuery::LastSelect() const {
    const TvtUnionGroup* g = this;
    if (g->GetCount() == 0) return nullptr;
    // A nested group at the end gives null, as the cast admits only a direct part.
    auto* part = dynamic_cast<TvtUnionSubQuery*>(g->GetItem(g->GetCount() - 1));
    return part ? part->GetSelectNode() : nullptr;
}

TvtUnionSubQuery* TvtSubQuery::GetFirstUnionSubQuery() const {
    const TvtUnionGroup* g = this;
    for (;;) {
        if (g->GetCount() == 0) return nullptr;
        TvtQueryBase* m = g->GetItem(0);
        if (auto* part = dynamic_cast<TvtUnionSubQuery*>(m)) return part;
        // A member that is not a part must be a group; this cast is unchecked.
        g = static_cast<TvtUnionGroup*>(m);
    }
}

// Picks one place for the ORDER BY. A single SELECT carries it itself; in a union it goes to the
// last SELECT if it was read there or that SELECT holds the row limit, and otherwise to the
// statement as a whole.
std::unique_ptr<TastNode> TvtSubQuery::BuildAST() {
    std::unique_ptr<TastNode> result = TvtUnionGroup::BuildAST();
    if (!result) return nullptr;
    auto* st = static_cast<TSQLSubSelectStatement*>(result.get());
    TvtUnionSubQuery* first = GetFirstUnionSubQuery();
    // (A part writes its own ORDER BY itself.)
    if (!first || first->GetSelectList()->IsOwnOrderBy()) return result;
    std::unique_ptr<TSQLOrderByClause> order = first->GetSelectList()->BuildOrderBy();
    if (!order) return result;
    if (st->GetMemberCount() == 1)
        if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(st->GetMember(0))) {
            select->OrderBy.Set(std::move(order));
            st->OrderBy.Set(nullptr);
            return result;
        }
    // Read after the last SELECT, or before the union's row limit that
    // SELECT holds, the clause is written there.
    auto* last = dynamic_cast<TSQLSubQuerySelectExpression*>(st->GetMember(st->GetMemberCount() - 1));
    const bool limited = last && last->GetExtender() && last->GetExtender()->HoldsTrailingRowLimit();
    // A last SELECT with an ORDER BY of its own is not overwritten; the clause then goes to the
    // statement.
    if (first->GetSelectList()->IsOrderByInLastPart() || limited)
        if (last && !last->OrderBy) {
            last->OrderBy.Set(std::move(order));
            st->OrderBy.Set(nullptr);
            return result;
        }
    st->OrderBy.Set(std::move(order));
    return result;
}

std::string AbbreviateSQLCaption(const std::string& text) {
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    std::string s = replaceAll(replaceAll(text, "SELECT ", "SEL "), " FROM ", " FRM ");
    constexpr size_t kLimit = 25;
    // "SELECT a FROM t" becomes "SEL a FRM t" and is short enough to stay whole. A longer text
    // keeps 25 characters, so with the dots the result can reach 29.
    if (Utf8Length(s) > kLimit) s = Utf8Left(s, kLimit) + " ...";
    return s;
}

std::string TvtSubQuery::GetCaption() {
    std::string text = caption_;
    // A caption that was set wins; without one the main query uses a localized name and the others
    // their own SQL, shortened.
    if (text.empty()) {
        if (IsMainQuery()) {
            text = vtQBLocalizedString("vtQBMainQuery", "Main");
        } else {
            text = AbbreviateSQLCaption(GetSQLText(GetContext()->SQLBuilderDefault()));
        }
    }
    GetHost()->GetTabHeaderText(this, text);
    return text;
}

void TvtSubQuery::SetCaption(const std::string& text) {
    caption_ = text;
    UpdateCaption();
}

void TvtSubQuery::UpdateCaption() {
    if (!ControlsCreated()) return;
    if (auto* tab = dynamic_cast<IvtSubQueryControl*>(GetControl(0))) tab->SetCaption(GetCaption());
}

void TvtSubQuery::Changed() {
    TvtUnionGroup::Changed();
    // The caption may come from the SQL, so any change can alter it.
    UpdateCaption();
}

void TvtSubQuery::SetActiveUnionSubQuery(TvtUnionSubQuery* part) {
    if (part == active_) return;
    TvtUnionSubQuery* old = active_;
    if (old && old->ControlsCreated())
        if (IvtControl* page = old->GetControl(0)) page->SetVisible(false);
    // Set before the new part's controls are touched, so a call back with the same part returns at
    // the first line.
    active_ = part;
    if (part && ControlsCreated() && part->ControlsCreated()) {
        if (auto* button = dynamic_cast<IvtUnionButtonControl*>(part->GetControl(1))) button->SetDown(true);
        if (IvtControl* page = part->GetControl(0)) page->SetVisible(true);
        GetHost()->SelectInStructureTree(part);
    }
}

void TvtSubQuery::RegisterUnionSubQuery(TvtUnionSubQuery* part) {
    if (std::find(unionParts_.begin(), unionParts_.end(), part) == unionParts_.end()) unionParts_.push_back(part);
}

void TvtSubQuery::UnregisterUnionSubQuery(TvtUnionSubQuery* part) {
    std::erase(unionParts_, part);
    // Leaves no pointer to a part that is going away; no other part is chosen in its place.
    if (active_ == part) active_ = nullptr;
}

void TvtSubQuery::RenumberUnionSubQueries() {
    std::vector<TvtUnionSubQuery*> order;
    // Depth first, in written order: A, (B, C), D gives A, B, C, D. The lambda gets itself as an
    // argument because it cannot name itself.
    auto walk = [&](auto&& self, const TvtUnionGroup* g) -> void {
        for (int i = 0; i < g->GetCount(); ++i) {
            TvtQueryBase* m = g->GetItem(i);
            if (auto* part = dynamic_cast<TvtUnionSubQuery*>(m))
                order.push_back(part);
            else
                self(self, static_cast<TvtUnionGroup*>(m));
        }
    };
    walk(walk, this);
    // Parts not reached (detached for the moment) keep their place at the end.
    for (TvtUnionSubQuery* p : unionParts_)
        if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
    unionParts_ = std::move(order);
}

void TvtSubQuery::CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) {
    // A derived table sees no outer names.
    if (dynamic_cast<TvtDataSourceQuery*>(GetParent())) return;
    // Walking backwards while inserting at the front keeps the written order and puts this query's
    // items before those already collected: items x, y on a list holding z give x, y, z.
    if (TSQLSubSelectStatement* st = GetSubSelectStatement())
        if (st->WithClause)
            for (int i = st->WithClause->GetCount() - 1; i >= 0; --i)
                if (auto* item = dynamic_cast<TSQLWithClauseItem*>(st->WithClause->GetItem(i)))
                    ctes.insert(ctes.begin(), item);
    TvtUnionGroup::CollectScope(ctes, sources, includeSources);
}

// ---- TvtQuery

TvtQuery::TvtQuery(TvtQueryBuilderHost* host) : TvtSubQuery(nullptr, host) {
    // A query becomes the main one only if the host has none; it becomes the active one in either
    // case.
    if (!host->GetMainQuery()) host->SetMainQuery(this);
    host->SetActiveSubQuery(this);
}

TvtQuery::~TvtQuery() {
    // Called here because in a base destructor the overrides of TvtQuery, such as Changed, would
    // no longer apply.
    TearDown();
    if (GetHost()->GetMainQuery() == this) GetHost()->SetMainQuery(nullptr);
}

void TvtQuery::Changed() {
    TvtSubQuery::Changed();
    if (!IsDestroying()) GetHost()->QueryChanged();
}

void TvtQuery::Clear() {
    TvtUpdateScope scope(this);
    RecreateControls();
    AddUnionSubQuery();
}

void TvtQuery::LoadFromSQL(const std::string& text) {
    // Parsing, the depth check, the fixup and the type check come before RecreateControls, so text
    // refused there leaves the present query as it was.
    std::unique_ptr<TastNode> tree = GetContext()->ParseSelectStatement(text);
    RefuseTreeTooDeepForTheDesigner(*tree);
    RunPrepareAndFixup(*tree);
    auto* statement = dynamic_cast<TSQLSubSelectStatement*>(tree.get());
    if (!statement) throw EvtSQLError::CreateForToken("Invalid SELECT statement.", text);
    // statement points at the same object, so tree gives up ownership only after the cast has
    // succeeded; after a failed cast tree still frees it.
    tree.release();
    TvtUpdateScope scope(this);
    RecreateControls();
    LoadFromAST(std::unique_ptr<TSQLSubSelectStatement>(statement));
}


bool RefersToSource(TastNodeBase& node, const TSQLFromSource* source) {
    const auto refers = [source](TastNodeBase& n) {
        TastNodeList refs;
        CollectSourceRefsTree(n, refs);
        return std::find(refs.begin(), refs.end(), source) != refs.end();
    };
    // A proxy hides its sub-query's nodes; the sub-query's statement holds
    // them, and proxies of the sub-queries nested in it in turn.
    std::vector<TastNodeBase*> pending{&node};
    // A worklist instead of recursion: each statement taken is tested, then its proxies add their
    // statements. A source used only two sub-queries down is thus still found.
    while (!pending.empty()) {
        TastNodeBase* n = pending.back();
        pending.pop_back();
        if (refers(*n)) return true;
        TastNodeList all;
        CollectDescendantNodes(*n, all);
        for (TastNodeBase* d : all)
            if (auto* proxy = dynamic_cast<TvtSubSelectStatementProxy*>(d))
                if (TvtSubQuery* sub = proxy->GetSubQuery())
                    if (TastNode* statement = sub->GetAST()) pending.push_back(statement);
    }
    return false;
}

// ---- TvtSubSelectStatementProxy

TW_AST_CLASS_IMPL(TvtSubSelectStatementProxy, TSQLSubSelectStatementProxy)

TvtSubSelectStatementProxy::~TvtSubSelectStatementProxy() {
    // Load sets owns_ and DoClone does not pass it on, so a reference goes away without freeing
    // the sub-query it shares.
    if (!owns_) return;
    // Null when the sub-query was freed earlier; owner_ is then not touched either.
    if (TvtSubQuery* sub = GetSubQuery()) {
        std::erase(owner_->proxies_, this);
        TvtQueryBuilderControlOwner::Free(sub);
    }
}

// The life token tells whether the sub-query still exists; the raw pointer alone could outlast it.
TvtSubQuery* TvtSubSelectStatementProxy::GetSubQuery() const { return life_.expired() ? nullptr : subQuery_; }

void TvtSubSelectStatementProxy::Load(TvtQueryBuilderControlOwner* owner, const TastNode* loadedFrom,
                                      std::unique_ptr<TSQLSubSelectStatement> statement) {
    owner_ = owner;
    loadedFrom_ = loadedFrom;
    owns_ = true;
    owner->proxies_.push_back(this);
    subQuery_ = TvtQueryBuilderControlOwner::Make<TvtSubQuery>(owner, owner->GetHost());
    life_ = subQuery_->LifeToken();
    // The pointer and the token are in place before loading, so GetSubQuery already answers during
    // it. Controls come last, once the content is loaded.
    subQuery_->LoadFromStatement(std::move(statement));
    if (owner->ControlsCreated() && subQuery_->NeedsControls()) subQuery_->CreateControls();
}

std::unique_ptr<TastNodeBase> TvtSubSelectStatementProxy::DoClone(TvtBaseSQLContext* context) const {
    // In a tree built for a cache the sub-query stands as itself: its own
    // cached tree holds its statement, built once, and a copy made outside
    // such a build copies it from there.
    if (context != GetContext() || !TvtQueryBuilderControlOwner::IsBuildingCachedTree() || !GetSubQuery())
        return TSQLSubSelectStatementProxy::DoClone(context);
    // The reference shares the sub-query and its life token but is not entered in the owner's
    // proxies_.
    auto reference = TastNodeBase::New<TvtSubSelectStatementProxy>(context);
    reference->owner_ = owner_;
    reference->loadedFrom_ = loadedFrom_;
    reference->subQuery_ = subQuery_;
    reference->life_ = life_;
    return reference;
}

void TvtSubSelectStatementProxy::WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    // Writes nothing if the sub-query is gone or has no tree.
    if (TvtSubQuery* sub = GetSubQuery())
        if (const TastNode* statement = sub->GetAST()) statement->WriteSQL(builder, format);
}

std::unique_ptr<TSQLSubSelectStatement> TvtSubSelectStatementProxy::CreateStatement(TvtBaseSQLContext* context) const {
    TvtSubQuery* sub = GetSubQuery();
    if (!sub) return nullptr;
    TastNode* ast = sub->GetAST();
    if (!ast) return nullptr;
    // The caller gets a copy of its own; the sub-query keeps its tree.
    return ast->CloneAs<TSQLSubSelectStatement>(context);
}
