// Datasource groups and their links: creating links, regrouping the FROM
// from the links, join conditions read from WHERE and written back there,
// and the move of joins into WHERE when the dialect has no join syntax.
//
// Regrouping cuts the group's members into connected sets by the links that
// are written in ON, then puts each set back in an order in which every
// member after the first is joined by links to the members before it; the
// member takes the join kind its connecting links ask for (a link that would
// be written the wrong way round is reversed, so RIGHT keeps the rows a link
// asked for). Members no link can place follow with CROSS JOIN (or a comma).
// Every step is polynomial: a set of n members and m links is ordered in
// O(n * n * m) link tests.

#include <algorithm>

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtSQLConditions.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

template <class T>
bool Has(const std::vector<T*>& list, const T* value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <class T>
void Erase(std::vector<T*>& list, const T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

std::unique_ptr<TSQLJoinKind> NewKind(TvtBaseSQLContext* c, TvtJoinType type) {
    switch (type) {
        case TvtJoinType::Inner: return TSQLJoinKindInner::Create(c);
        case TvtJoinType::Left: return TastNodeBase::New<TSQLJoinKindLeft>(c);
        case TvtJoinType::Right: return TastNodeBase::New<TSQLJoinKindRight>(c);
        case TvtJoinType::Full: return TastNodeBase::New<TSQLJoinKindFull>(c);
        case TvtJoinType::Cross: return TastNodeBase::New<TSQLJoinKindCross>(c);
        default: return nullptr;
    }
}

TvtJoinType TypeFromFlags(bool left, bool right) {
    if (left && right) return TvtJoinType::Full;
    if (left) return TvtJoinType::Left;
    if (right) return TvtJoinType::Right;
    return TvtJoinType::Inner;
}

}  // namespace

struct TvtDatasourcesSet {
    std::vector<TvtDatasourceBase*> Sources;
    std::vector<TvtLink*> Links;
};

// The regrouping of one group (a friend of the group).
struct TvtRegrouper {
    TvtDatasourceGroup* G;
    std::vector<TvtDatasourceBase*> Assigned;

    void Collect(TvtDatasourcesSet& set, TvtDatasourceBase* d, std::vector<TvtDatasourceBase*>& sources,
                 std::vector<TvtLink*>& links) {
        if (Has(Assigned, d) && !Has(sources, d)) return;  // already in another set
        Erase(sources, d);
        if (!Has(set.Sources, d)) {
            set.Sources.push_back(d);
            Assigned.push_back(d);
        }
        for (int i = static_cast<int>(links.size()) - 1; i >= 0; --i) {
            if (i >= static_cast<int>(links.size())) {
                i = static_cast<int>(links.size());
                continue;
            }
            TvtLink* l = links[static_cast<size_t>(i)];
            const bool take = sources.empty() || Has(l->GetReferencedMembers(), d) ||
                              (l->GetLeftDatasource() && Has<TvtDatasourceBase>(set.Sources, l->GetLeftDatasource()));
            if (!take) continue;
            links.erase(links.begin() + i);
            set.Links.push_back(l);
            for (TvtDatasourceBase* m : std::vector<TvtDatasourceBase*>(l->GetReferencedMembers()))
                if (!Has(set.Sources, m) && G->IndexOfMember(m) >= 0) Collect(set, m, sources, links);
        }
    }

    static void SortByGroupOrder(TvtDatasourcesSet& set, const std::vector<TvtDatasourceBase*>& members) {
        if (set.Sources.size() < 2 || members.size() < 2) return;
        std::vector<TvtDatasourceBase*> sorted;
        for (TvtDatasourceBase* m : members)
            if (Has(set.Sources, m)) sorted.push_back(m);
        for (TvtDatasourceBase* s : set.Sources)
            if (!Has(sorted, s)) sorted.push_back(s);
        set.Sources = std::move(sorted);
    }

    static bool LinkConnects(TvtLink* l, TvtDatasourceBase* x, const std::vector<TvtDatasourceBase*>& order) {
        if (l->IsSimple()) {
            const bool touches = (l->GetRightDatasource() && x->Contains(l->GetRightDatasource(), true)) ||
                                 (l->GetLeftDatasource() && x->Contains(l->GetLeftDatasource(), true));
            if (!touches) return false;
        } else if (l->GetAttachTarget() != x) {
            return false;
        }
        bool sawX = false;
        for (TvtDatasourceBase* m : l->GetReferencedMembers()) {
            if (Has(order, m)) continue;
            if (m != x) return false;
            sawX = true;
        }
        return sawX;
    }

    // Whether the link's all-rows pair, seen from X: (earlier side, X).
    static std::pair<bool, bool> PairFor(TvtLink* l, TvtDatasourceBase* x) {
        const bool xRight = l->GetAttachTarget() == x ||
                            (l->IsSimple() && l->GetRightDatasource() && x->Contains(l->GetRightDatasource(), true));
        if (l->IsSimple() && l->GetRightDatasource() && l->GetLeftDatasource() &&
            x->Contains(l->GetLeftDatasource(), true) && !x->Contains(l->GetRightDatasource(), true))
            return {l->GetRightOuter(), l->GetLeftOuter()};
        return xRight ? std::make_pair(l->GetLeftOuter(), l->GetRightOuter())
                      : std::make_pair(l->GetRightOuter(), l->GetLeftOuter());
    }

    static bool CanAppendSource(TvtDatasourcesSet& set, TvtDatasourceBase* x,
                                const std::vector<TvtDatasourceBase*>& order) {
        bool connected = false, fixed = false;
        std::pair<bool, bool> pair;
        for (TvtLink* l : set.Links) {
            if (!LinkConnects(l, x, order)) continue;
            if (order.empty()) return false;
            connected = true;
            if (l->IsNewLink()) continue;
            const std::pair<bool, bool> p = PairFor(l, x);
            if (!fixed) {
                pair = p;
                fixed = true;
            } else if (p != pair) {
                return false;
            }
        }
        return order.empty() || connected;
    }

    TvtJoinType TakeConnectingLinks(TvtDatasourcesSet& set, TvtDatasourceBase* x,
                                    const std::vector<TvtDatasourceBase*>& order) {
        std::vector<TvtLink*> taken;  // in set order
        for (int i = static_cast<int>(set.Links.size()) - 1; i >= 0; --i) {
            TvtLink* l = set.Links[static_cast<size_t>(i)];
            if (!LinkConnects(l, x, order)) continue;
            set.Links.erase(set.Links.begin() + i);
            taken.insert(taken.begin(), l);
            if (l->IsSimple() && !(l->GetRightDatasource() && x->Contains(l->GetRightDatasource(), true)))
                l->SwapSides();
            l->SetAttachTarget(x);
            l->UpdateReferencedMembers();
        }
        if (taken.empty()) return Cross();
        TvtLink* chosen = taken.front();
        for (TvtLink* l : taken)
            if (!l->IsNewLink()) {
                chosen = l;
                break;
            }
        return TypeFromFlags(chosen->GetLeftOuter(), chosen->GetRightOuter());
    }

    TvtJoinType Cross() const {
        TvtBaseSyntaxProvider* p = G->GetContext()->GetSyntaxProvider();
        return p && p->SupportsCrossJoin() ? TvtJoinType::Cross : TvtJoinType::None;
    }

    void BuildSetOrder(TvtDatasourcesSet& set) {
        std::vector<TvtDatasourceBase*> order;
        while (!set.Sources.empty()) {
            TvtDatasourceBase* x = nullptr;
            TvtJoinType type = TvtJoinType::None;
            for (TvtDatasourceBase* s : set.Sources)
                if (CanAppendSource(set, s, order)) {
                    x = s;
                    break;
                }
            if (x) {
                type = TakeConnectingLinks(set, x, order);
            } else {
                x = set.Sources.front();
                type = Cross();
            }
            Erase(set.Sources, x);
            order.push_back(x);
            if (order.size() == 1 || type == TvtJoinType::None) {
                if (x->GetSourceNode()) x->GetSourceNode()->JoinKind.Set(nullptr);
            } else if (x->GetJoinType() != type) {
                x->SetJoinKindClass(type);
            }
            x->UpdateAttachedLinkFlags();
        }
        TvtBaseSyntaxProvider* p = G->GetContext()->GetSyntaxProvider();
        if (order.size() > 2 && p && p->NestedJoinGroups()) Nest(order);
        for (TvtDatasourceBase* m : order) {
            m->FreeCachedAST();
            G->members_.push_back(m);
        }
    }

    void Nest(std::vector<TvtDatasourceBase*>& order) {
        while (order.size() > 2) {
            TvtDatasourceBase* a = order[0];
            TvtDatasourceBase* b = order[1];
            auto* n = TvtQueryBuilderControlOwner::Make<TvtDatasourceGroup>(G->GetRootGroup(), G->GetHost(), G);
            G->ExtractMember(n);
            n->sourceNode_ = TSQLFromGroup::Create(G->GetContext());
            n->sourceNode_->ModelLink = n;
            a->SetParentGroup(n);
            b->SetParentGroup(n);
            order[0] = n;
            order.erase(order.begin() + 1);
            for (TvtLink* l : std::vector<TvtLink*>(G->links_)) {
                const auto& refs = l->GetReferencedMembers();
                const bool onlyB = refs.size() == 1 && refs[0] == b;
                const bool simpleAB = l->IsSimple() && refs.size() == 2 && Has(refs, a) && Has(refs, b);
                if (onlyB || simpleAB) {
                    l->MoveToGroup(n);
                    l->UpdateReferencedMembers();
                } else {
                    l->ReplaceMember(a, n);
                    l->ReplaceMember(b, n);
                }
            }
            n->FreeCachedAST();
        }
    }

    void Run() {
        std::vector<TvtLink*> links;
        for (TvtLink* l : G->links_)
            if (!l->IsWhereKind()) links.push_back(l);
        std::vector<TvtDatasourceBase*> sources = G->members_;
        std::vector<TvtDatasourcesSet> sets;
        while (!sources.empty()) {
            sets.emplace_back();
            Collect(sets.back(), sources.front(), sources, links);
            SortByGroupOrder(sets.back(), G->members_);
        }
        // A nested group standing alone is dissolved into this group.
        for (int i = static_cast<int>(sets.size()) - 1; i >= 0; --i) {
            TvtDatasourcesSet& set = sets[static_cast<size_t>(i)];
            if (set.Sources.size() != 1) continue;
            auto* nested = dynamic_cast<TvtDatasourceGroup*>(set.Sources[0]);
            if (!nested || nested->GetDatasourceCount() == 0) continue;
            set.Sources.clear();
            const int at = G->IndexOfMember(nested);
            for (TvtDatasourceBase* m : std::vector<TvtDatasourceBase*>(nested->members_)) {
                m->SetParentGroup(G);
                set.Sources.push_back(m);
            }
            for (TvtLink* l : std::vector<TvtLink*>(nested->links_)) {
                l->MoveToGroup(G);
                l->UpdateReferencedMembers();
                if (!l->IsWhereKind()) set.Links.push_back(l);
            }
            for (TvtLink* l : G->links_) l->ReplaceMember(nested, set.Sources.front());
            (void)at;
            TvtQueryBuilderControlOwner::Free(nested);
        }
        // In a nested group, a set without links leaves for the parent group.
        TvtDatasourceGroup* parent = G->GetParentGroup();
        if (parent) {
            for (int i = static_cast<int>(sets.size()) - 1; i >= 0; --i) {
                TvtDatasourcesSet& set = sets[static_cast<size_t>(i)];
                if (!set.Links.empty() || set.Sources.empty()) continue;
                // Keep at least one set: an emptied group goes at its parent's regrouping.
                TvtDatasourceBase* firstMoved = set.Sources.back();
                for (int k = static_cast<int>(set.Sources.size()) - 1; k >= 0; --k) {
                    TvtDatasourceBase* s = set.Sources[static_cast<size_t>(k)];
                    s->SetParentGroup(parent);
                    parent->ExtractMember(s);
                    parent->InsertMember(parent->IndexOfMember(G) + 1, s);
                    s->FreeCachedAST();
                }
                for (TvtLink* l : parent->links_) {
                    if (!Has<TvtDatasourceBase>(l->GetReferencedMembers(), G)) continue;
                    if (l->GetAttachTarget() == G) l->SetAttachTarget(firstMoved);
                    l->UpdateReferencedMembers();
                }
                set.Sources.clear();
                parent->MarkRegroup();
            }
        }
        std::vector<TvtDatasourcesSet> kept;
        for (TvtDatasourcesSet& set : sets) {
            if (set.Sources.empty()) continue;
            if (set.Sources.size() == 1)
                if (auto* nested = dynamic_cast<TvtDatasourceGroup*>(set.Sources[0]))
                    if (nested->GetDatasourceCount() == 0) {
                        for (TvtLink* l : std::vector<TvtLink*>(nested->links_)) l->MoveToGroup(G);
                        TvtQueryBuilderControlOwner::Free(nested);
                        continue;
                    }
            kept.push_back(std::move(set));
        }
        G->members_.clear();
        for (TvtDatasourcesSet& set : kept) BuildSetOrder(set);
    }
};

// ===================================================================== links of a group

void TvtDatasourceGroup::ExtractLink(TvtLink* link) { Erase(links_, link); }

void TvtDatasourceGroup::CollectLinks(std::vector<TvtLink*>& list) const {
    for (TvtDatasourceBase* m : members_)
        if (auto* g = dynamic_cast<TvtDatasourceGroup*>(m)) g->CollectLinks(list);
    list.insert(list.end(), links_.begin(), links_.end());
}

bool TvtDatasourceGroup::IsInEarlierMember(const TvtDatasourceBase* datasource, const TvtDatasourceBase* member) const {
    for (TvtDatasourceBase* m : members_) {
        if (m == member) return false;
        if (m->Contains(datasource, true)) return true;
    }
    return false;
}

TvtLink* TvtDatasourceGroup::FindLink(TvtDatasource* left, const TSQLQualifiedName& leftName,
                                      const TSQLQualifiedName& rightName, TvtDatasource* right) {
    TvtBaseSQLContext* c = GetContext();
    for (TvtLink* l : links_)
        if (l->IsSimple() && l->GetLeftDatasource() == left && l->GetRightDatasource() == right &&
            l->GetLeftField() && l->GetRightField() && c->SameNames(l->GetLeftField(), &leftName) &&
            c->SameNames(l->GetRightField(), &rightName))
            return l;
    for (TvtDatasourceBase* m : members_)
        if (auto* g = dynamic_cast<TvtDatasourceGroup*>(m))
            if (TvtLink* l = g->FindLink(left, leftName, rightName, right)) return l;
    return nullptr;
}

TvtLink* TvtDatasourceGroup::CreateLink(TvtDatasourceBase* target, std::unique_ptr<TastNode> condition, bool newLink,
                                        bool whereKind) {
    if (!condition) return nullptr;
    if (!target) {
        std::vector<TvtDatasource*> ds = TvtLink::ReferencedDatasourcesOf(condition.get());
        std::vector<std::vector<TvtDatasourceBase*>> chains;
        for (TvtDatasource* d : ds) {
            if (d->GetUnionSubQuery() != GetUnionSubQuery()) continue;
            std::vector<TvtDatasourceBase*> chain;
            for (TvtDatasourceBase* o = d; o; o = o->GetParentGroup()) chain.insert(chain.begin(), o);
            chains.push_back(std::move(chain));
        }
        if (chains.empty()) return nullptr;
        // Drop the common head: the first differing objects are members of one group.
        while (true) {
            bool same = true;
            for (auto& ch : chains)
                if (ch.size() < 2 || ch.front() != chains[0].front()) same = false;
            if (!same) break;
            for (auto& ch : chains) ch.erase(ch.begin());
        }
        TvtDatasourceGroup* owner = chains[0].front()->GetParentGroup();
        if (!owner) return nullptr;
        int best = -1;
        for (auto& ch : chains) {
            const int i = owner->IndexOfMember(ch.front());
            if (i > best) {
                best = i;
                target = ch.front();
            }
        }
        if (!target) return nullptr;
    }
    TvtDatasourceGroup* group = target->GetParentGroup();
    if (!group) return nullptr;
    TvtUpdateScope scope(group);
    TvtLink* link = Make<TvtLink>(GetRootGroup(), GetHost(), group);
    link->SetJoin(target, std::move(condition), whereKind, newLink);
    group->MarkRegroup();
    return link;
}

void TvtDatasourceGroup::MarkRegroup() {
    if (IsDestroying()) return;
    if (TvtDatasourceGroup* parent = GetParentGroup()) {
        TvtUpdateScope scope(GetRootGroup());
        regroupPending_ = true;
        SetModified();
        parent->MarkRegroup();
    } else {
        TvtUpdateScope scope(this);
        regroupPending_ = true;
        SetModified();
    }
}

void TvtDatasourceGroup::ApplyPendingChanges() {
    if (regroupPending_) {
        regroupPending_ = false;
        Regroup();
    }
    // The members write the ON conditions of their links: rebuilt each time.
    for (TvtDatasourceBase* m : members_) m->FreeCachedAST();
}

void TvtDatasourceGroup::Regroup() {
    TvtUnionSubQuery* part = GetUnionSubQuery();
    const bool joinSyntax = part && part->GetJoinSyntax();
    if (GetHost()->Options().CanReorderDatasources && joinSyntax) {
        TvtRegrouper r{this, {}};
        r.Run();
    } else {
        // Without reordering a new link takes the join type of an older
        // simple link between the same two datasources.
        for (TvtLink* l : std::vector<TvtLink*>(links_)) {
            if (!l->IsSimple() || !l->IsNewLink()) continue;
            for (TvtLink* old : links_) {
                if (old == l || !old->IsSimple() || old->IsNewLink()) continue;
                const bool same = old->GetLeftDatasource() == l->GetLeftDatasource() &&
                                  old->GetRightDatasource() == l->GetRightDatasource();
                const bool reversed = old->GetLeftDatasource() == l->GetRightDatasource() &&
                                      old->GetRightDatasource() == l->GetLeftDatasource();
                if (!same && !reversed) continue;
                TvtJoinType type;
                if (!old->GetLeftOuter() && !old->GetRightOuter())
                    type = TvtJoinType::Inner;
                else if (old->GetLeftOuter() && old->GetRightOuter())
                    type = TvtJoinType::Full;
                else if (same)
                    type = old->GetLeftOuter() ? TvtJoinType::Left : TvtJoinType::Right;
                else
                    type = old->GetLeftOuter() ? TvtJoinType::Right : TvtJoinType::Left;
                l->SetJoinKind(type);
                break;
            }
        }
    }
    for (TvtLink* l : links_) l->ClearNewLink();
}

// ===================================================================== WHERE

namespace {

bool IsAnd(TastNode* n) { return dynamic_cast<TSQLExpressionAnd*>(SkipExpressionBrackets(n)) != nullptr; }

}  // namespace

// An operand of an AND: an OR goes in brackets.
std::unique_ptr<TastNode> AsAndOperand(std::unique_ptr<TastNode> node) {
    if (node && dynamic_cast<TSQLExpressionOr*>(node.get())) {
        TvtBaseSQLContext* c = node->GetContext();
        return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(node));
    }
    return node;
}

namespace {

}  // namespace

std::unique_ptr<TastNode> TvtDatasourceGroup::LoadJoinsFromWhere(std::unique_ptr<TastNode> where, bool& found) {
    if (!where) return nullptr;
    TvtUpdateScope scope(this);
    auto tryLink = [&](std::unique_ptr<TastNode>& c) {
        TastNode* inner = SkipExpressionBrackets(c.get());
        if (dynamic_cast<TSQLExpressionLogicalCollection*>(inner)) return false;
        if (!TvtLink::IsSimpleJoinCondition(this, c.get())) return false;
        TvtLink* link = CreateLink(nullptr, std::move(c), false, true);
        if (!link) return false;
        if (ControlsCreated() && link->NeedsControls()) link->CreateControls();
        found = true;
        return true;
    };
    auto* andNode = dynamic_cast<TSQLExpressionAnd*>(SkipExpressionBrackets(where.get()));
    if (!andNode) {
        std::unique_ptr<TastNode> c = std::move(where);
        if (tryLink(c)) return nullptr;
        return c;
    }
    for (int i = 0; i < andNode->GetCount();) {
        std::unique_ptr<TastNode> operand = andNode->ExtractItem(i);
        if (IsAnd(operand.get()))
            operand = LoadJoinsFromWhere(std::move(operand), found);
        else if (tryLink(operand))
            operand.reset();
        if (operand) andNode->InsertItem(i++, std::move(operand));
    }
    if (andNode->GetCount() == 0) return nullptr;
    if (andNode->GetCount() == 1) return andNode->ExtractItem(0);
    return where;
}

std::unique_ptr<TastNode> TvtDatasourceGroup::AddWhereLinks(std::unique_ptr<TastNode> where) {
    std::vector<TvtLink*> links;
    CollectLinks(links);
    auto conditions = TastNodeBase::New<TSQLExpressionAnd>(GetContext());
    for (TvtLink* l : links)
        if (l->IsWhereKind() && l->GetJoinExpression())
            conditions->Add(AsAndOperand(l->GetJoinExpression()->Clone(GetContext())));
    if (conditions->GetCount() == 0) return where;
    if (!where) {
        if (conditions->GetCount() == 1) return UnwrapBrackets(conditions->ExtractItem(0));
        return conditions;
    }
    where = UnwrapBrackets(std::move(where));
    if (auto* whereAnd = dynamic_cast<TSQLExpressionAnd*>(where.get())) {
        for (int i = conditions->GetCount() - 1; i >= 0; --i) whereAnd->InsertItem(0, conditions->ExtractItem(i));
        return where;
    }
    conditions->Add(AsAndOperand(std::move(where)));
    return conditions;
}

void TvtDatasourceGroup::CreateLinksFromJoinConditions() {
    TvtDatasourceBase::CreateLinksFromJoinConditions();
    for (TvtDatasourceBase* m : std::vector<TvtDatasourceBase*>(members_)) m->CreateLinksFromJoinConditions();
}

// ===================================================================== dialect change

void TvtDatasourceGroup::ProviderChanged() {
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (links_.empty() || !p || p->UsesJoinSyntax()) return;
    TvtUnionSubQuery* part = GetUnionSubQuery();
    if (!part) return;
    TvtUpdateScope scope(part);
    const bool whereOuter = p->WhereOuterJoinOracleStyle() || p->WhereOuterJoinMSStyle();
    for (TvtLink* l : std::vector<TvtLink*>(links_)) {
        if (l->IsWhereKind() || !l->GetJoinExpression()) continue;
        TvtDatasourceBase* target = l->GetAttachTarget();
        std::unique_ptr<TastNode> copy = l->GetJoinExpression()->Clone(GetContext());
        TvtLink* made = nullptr;
        if (l->IsSimple()) {
            made = CreateLink(target, std::move(copy), false, true);
            TvtJoinType type = TvtJoinType::Inner;
            if (whereOuter && !(l->GetLeftOuter() && l->GetRightOuter()) && target) type = target->GetJoinType();
            if (type == TvtJoinType::Cross || type == TvtJoinType::None) type = TvtJoinType::Inner;
            if (made) made->SetJoinKind(type);
        } else {
            bool found = false;
            std::unique_ptr<TastNode> rest = LoadJoinsFromWhere(std::move(copy), found);
            if (rest) made = CreateLink(target, std::move(rest), false, true);
        }
        if (made && ControlsCreated() && made->NeedsControls()) made->CreateControls();
        Free(l);
    }
    for (TvtDatasourceBase* m : members_) {
        if (m->GetSourceNode()) m->GetSourceNode()->JoinKind.Set(nullptr);
        m->FreeCachedAST();
        m->SetModified();
    }
    SetModified();
}

void TvtDatasourceGroup::Destroying() {
    for (TvtLink* l : std::vector<TvtLink*>(links_)) l->MoveToGroup(nullptr);
    TvtDatasourceBase::Destroying();
}
