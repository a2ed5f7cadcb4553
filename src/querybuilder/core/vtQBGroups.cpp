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

#include "platform/sys/SysUtils.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLSelect.h"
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

// Compares pointers and takes out each matching entry; a value that is not in the list leaves it
// unchanged, so callers need not test first. The object pointed to is not touched.
template <class T>
void Erase(std::vector<T*>& list, const T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// The flags mean "keep all rows of this side", with left standing for the earlier sources and
// right for the source being joined. (true, false) gives Left, (false, false) gives Inner.
TvtJoinType TypeFromFlags(bool left, bool right) {
    if (left && right) return TvtJoinType::Full;
    if (left) return TvtJoinType::Left;
    if (right) return TvtJoinType::Right;
    return TvtJoinType::Inner;
}

}  // namespace

// One connected set of members with the links that hold it together. Both lists only point at
// objects owned elsewhere. BuildSetOrder uses the lists up as it places members, so a set can be
// built once.
struct TvtDatasourcesSet {
    std::vector<TvtDatasourceBase*> Sources;
    std::vector<TvtLink*> Links;
};

// The regrouping of one group (a friend of the group).
struct TvtRegrouper {
    TvtDatasourceGroup* G;
    std::vector<TvtDatasourceBase*> Assigned;

    // Flood fill from one member: it moves d out of sources into the set, then takes the links
    // that touch it and recurses into the other members they name. Both sources and links are
    // shared pools that shrink across the whole recursion, so what one set takes the next set no
    // longer sees.
    void Collect(TvtDatasourcesSet& set, TvtDatasourceBase* d, std::vector<TvtDatasourceBase*>& sources,
                 std::vector<TvtLink*>& links) {
        if (Has(Assigned, d) && !Has(sources, d)) return;  // already in another set
        Erase(sources, d);
        if (!Has(set.Sources, d)) {
            set.Sources.push_back(d);
            Assigned.push_back(d);
        }
        // The recursive call below erases from this same vector, so after it returns i may lie
        // past the end. In that case i is set to the size and the loop's decrement brings it back
        // to the last remaining link, so none is skipped or read out of range.
        for (int i = static_cast<int>(links.size()) - 1; i >= 0; --i) {
            if (i >= static_cast<int>(links.size())) {
                i = static_cast<int>(links.size());
                continue;
            }
            TvtLink* l = links[static_cast<size_t>(i)];
            // Once the pool of sources is empty no further set will be started, so the set being
            // built takes all links still left, including ones that name no member of it.
            // Otherwise a link is taken when it names d or when its left datasource is already in
            // the set.
            const bool take = sources.empty() || Has(l->GetReferencedMembers(), d) ||
                              (l->GetLeftDatasource() && Has<TvtDatasourceBase>(set.Sources, l->GetLeftDatasource()));
            if (!take) continue;
            links.erase(links.begin() + i);
            set.Links.push_back(l);
            // Only direct members of this group are followed. A name that resolves outside the
            // group must not enter the set, since the set later becomes the group's member list.
            for (TvtDatasourceBase* m : std::vector<TvtDatasourceBase*>(l->GetReferencedMembers()))
                if (!Has(set.Sources, m) && G->IndexOfMember(m) >= 0) Collect(set, m, sources, links);
        }
    }

    // Collect leaves the sources in the order the links led to them. Putting them back in member
    // order matters because NextSource takes the first source that fits, so members keep their
    // present order wherever the links leave a choice. Sources not among the members go last.
    static void SortByGroupOrder(TvtDatasourcesSet& set, const std::vector<TvtDatasourceBase*>& members) {
        if (set.Sources.size() < 2 || members.size() < 2) return;
        std::vector<TvtDatasourceBase*> sorted;
        for (TvtDatasourceBase* m : members)
            if (Has(set.Sources, m)) sorted.push_back(m);
        for (TvtDatasourceBase* s : set.Sources)
            if (!Has(sorted, s)) sorted.push_back(s);
        set.Sources = std::move(sorted);
    }

    // True when x is the one member still missing for this link: all other members it names stand
    // in order, and x itself is named. For a link between A and C with order {A}, C connects and
    // an unrelated B does not. A simple link may be carried by either of its sides, while another
    // link counts only for the member it is attached to.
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
        // Tested before xRight is used: a simple link can be attached to x while only its left
        // side lies in x, and then the attachment alone would give the flags the wrong way round.
        if (l->IsSimple() && l->GetRightDatasource() && l->GetLeftDatasource() &&
            x->Contains(l->GetLeftDatasource(), true) && !x->Contains(l->GetRightDatasource(), true))
            return {l->GetRightOuter(), l->GetLeftOuter()};
        return xRight ? std::make_pair(l->GetLeftOuter(), l->GetRightOuter())
                      : std::make_pair(l->GetRightOuter(), l->GetLeftOuter());
    }

    // Decides whether x may stand next after order without changing what its links ask for. Links
    // that disagree, say one asking for Left and one for Inner, make x wait, because a single join
    // has one kind for all its conditions.
    static bool CanAppendSource(TvtDatasourcesSet& set, TvtDatasourceBase* x,
                                const std::vector<TvtDatasourceBase*>& order) {
        bool connected = false, fixed = false;
        std::pair<bool, bool> pair;
        for (TvtLink* l : set.Links) {
            if (!LinkConnects(l, x, order)) continue;
            // With nothing placed yet, a link connects only if it names x alone. The first member
            // has no ON to hold such a condition, so another source is tried first.
            if (order.empty()) return false;
            connected = true;
            // A newly drawn link proves the connection but has no say in the kind; it will take
            // over whatever kind the older links settle on.
            if (l->IsNewLink()) continue;
            const std::pair<bool, bool> p = PairFor(l, x);
            if (!fixed) {
                pair = p;
                fixed = true;
            } else if (p != pair) {
                return false;
            }
        }
        // An outer join's condition is one condition, read where the join
        // stands: X waits until every source its own links name stands
        // before it, else a link still waiting would join a later source
        // with X's rows kept from the other side.
        if (fixed && (pair.first || pair.second))
            for (TvtLink* l : set.Links)
                if (l->GetAttachTarget() == x && !LinkConnects(l, x, order)) return false;
        // The first source of a set needs no link. A later one needs at least one connecting link,
        // else it would become a cross join although a better order may exist.
        return order.empty() || connected;
    }

    // Moves the links that join x from the set into taken and returns the join kind they ask for.
    // After it each taken link is attached to x, and the simple ones have x on their right, so
    // their flags can be read directly as those of the join.
    TvtJoinType TakeConnectingLinks(TvtDatasourcesSet& set, TvtDatasourceBase* x,
                                    const std::vector<TvtDatasourceBase*>& order, std::vector<TvtLink*>& taken) {
        // Walking backwards keeps the remaining indexes valid after an erase, and inserting at the
        // front of taken restores the original order. That order matters, since the first older
        // link decides the kind.
        for (int i = static_cast<int>(set.Links.size()) - 1; i >= 0; --i) {
            TvtLink* l = set.Links[static_cast<size_t>(i)];
            if (!LinkConnects(l, x, order)) continue;
            set.Links.erase(set.Links.begin() + i);
            taken.insert(taken.begin(), l);
            // A link written as B to A while A is the one being joined is turned round. Without
            // this, its flags would be read for the wrong side and the join would keep the other
            // table's rows.
            if (l->IsSimple() && !(l->GetRightDatasource() && x->Contains(l->GetRightDatasource(), true)))
                l->SwapSides();
            l->SetAttachTarget(x);
            l->UpdateReferencedMembers();
        }
        if (taken.empty()) return Cross();
        // A link just drawn has no join type of its own yet: INNER unless
        // an older link of X asks for all rows of a side.
        for (TvtLink* l : taken)
            if (!l->IsNewLink()) return TypeFromFlags(l->GetLeftOuter(), l->GetRightOuter());
        return TvtJoinType::Inner;
    }

    // The first source the set's links can join next; when none can (flags
    // that disagree only make a source wait), the first waiting one, its
    // first older link deciding the type.
    static TvtDatasourceBase* NextSource(TvtDatasourcesSet& set, const std::vector<TvtDatasourceBase*>& order) {
        for (TvtDatasourceBase* s : set.Sources)
            if (CanAppendSource(set, s, order)) return s;
        return set.Sources.front();
    }

    // The order and join types BuildSetOrder gives the set's sources (the
    // first one none), without changing a link.
    void Plan(TvtDatasourcesSet set, std::vector<TvtDatasourceBase*>& order, std::vector<TvtJoinType>& types) {
        std::vector<TvtDatasourceBase*> placed;
        while (!set.Sources.empty()) {
            TvtDatasourceBase* x = NextSource(set, placed);
            TvtJoinType type = TvtJoinType::None;
            if (!placed.empty()) {
                std::vector<TvtLink*> connecting;
                for (TvtLink* l : set.Links)
                    if (LinkConnects(l, x, placed)) connecting.push_back(l);
                std::erase_if(set.Links, [&](TvtLink* l) { return Has(connecting, l); });
                // Inner is the starting point for connected sources and remains if all connecting
                // links are new. The first older link in the list overrides it, as in
                // TakeConnectingLinks.
                type = connecting.empty() ? Cross() : TvtJoinType::Inner;
                for (TvtLink* l : connecting)
                    if (!l->IsNewLink()) {
                        const std::pair<bool, bool> p = PairFor(l, x);
                        type = TypeFromFlags(p.first, p.second);
                        break;
                    }
            }
            Erase(set.Sources, x);
            placed.push_back(x);
            order.push_back(x);
            types.push_back(type);
        }
    }

    // Looks at the direct members only; an outer join inside a nested group does not count here,
    // because moving that group as a whole leaves its inside as it was.
    bool HasOuterJoin() const {
        for (TvtDatasourceBase* m : G->members_)
            if (const TSQLJoinKind* kind = m->GetJoinKind(); kind && (kind->IsLeftOuter() || kind->IsRightOuter()))
                return true;
        return false;
    }

    // The kind for a source that no link joins. None means the sources are listed with a comma,
    // which is used when the dialect has no CROSS JOIN or no syntax provider is set.
    TvtJoinType Cross() const {
        TvtBaseSyntaxProvider* p = G->GetContext()->GetSyntaxProvider();
        return p && p->SupportsCrossJoin() ? TvtJoinType::Cross : TvtJoinType::None;
    }

    // Places the set's sources one by one, gives each its join kind and links, and appends them to
    // the group's member list. Run must have cleared that list before the first set is built, or
    // members would appear twice.
    void BuildSetOrder(TvtDatasourcesSet& set) {
        std::vector<TvtDatasourceBase*> order;
        while (!set.Sources.empty()) {
            TvtDatasourceBase* x = NextSource(set, order);
            std::vector<TvtLink*> taken;
            // The first source of a set takes no links and has no join kind. Links that only it
            // could carry stay in the set and are handed to the last source further down.
            const TvtJoinType type = order.empty() ? TvtJoinType::None : TakeConnectingLinks(set, x, order, taken);
            Erase(set.Sources, x);
            order.push_back(x);
            // Only the links that join X take their flags from its new kind:
            // a link still waiting for its later end keeps the rows it asks for.
            if (TSQLFromSource* node = x->GetSourceNode()) {
                // An existing join node is replaced only when the type really changes. The old
                // node is passed along as the pattern for the new one, so it must still be in
                // place at the time of the call.
                if (order.size() == 1 || type == TvtJoinType::None)
                    node->JoinKind.Set(nullptr);
                else if (x->GetJoinType() != type)
                    node->JoinKind.Set(NewJoinKindLike(G->GetContext(), type, node->JoinKind.Get()));
            }
            // The kind is read back from the member instead of from type, so that the flags of the
            // links match what now stands in the FROM. A member without a kind gives false for
            // both flags.
            const TSQLJoinKind* kind = x->GetJoinKind();
            const bool l = kind && kind->IsLeftOuter(), r = kind && kind->IsRightOuter();
            // All links of one join end with the same flags. If an older link made this a left
            // join with flags (true, false), a new link between the same sources gets (true,
            // false) as well.
            for (TvtLink* link : taken) {
                if (!link->IsSimple() || (link->GetRightDatasource() && x->Contains(link->GetRightDatasource(), true)))
                    link->SetOuterFlags(l, r);
                else
                    link->SetOuterFlags(r, l);
            }
        }
        // Links no member could carry (the first member has no ON): the last
        // member of the set carries them, which stands after every source
        // they name. A set of one keeps them on its member; the first member
        // of a group has them written in WHERE (AddWhereLinks).
        std::vector<TvtLink*> rest = set.Links;
        for (TvtLink* l : G->links_)
            if (!order.empty() && l->GetAttachTarget() == order.front() && !l->IsWhereKind() && !Has(rest, l))
                rest.push_back(l);
        if (order.size() > 1)
            for (TvtLink* l : rest) {
                l->SetAttachTarget(order.back());
                l->UpdateReferencedMembers();
            }
        TvtBaseSyntaxProvider* p = G->GetContext()->GetSyntaxProvider();
        // With two sources there is nothing to nest. Nesting must come after the leftover links
        // were attached, because it decides from the members a link names whether the link goes
        // into the new group.
        if (order.size() > 2 && p && p->NestedJoinGroups()) Nest(order);
        // The cached trees were built for the old order and links, so each member drops its own
        // before it enters the list. After Nest the list holds the new group and the last source.
        for (TvtDatasourceBase* m : order) {
            m->FreeCachedAST();
            G->members_.push_back(m);
        }
    }

    // Folds the two leading entries into a new group until two remain: A, B, C, D becomes (A, B),
    // C, D and then ((A, B), C), D. Each group thus holds one join, and the last source stays
    // outside.
    void Nest(std::vector<TvtDatasourceBase*>& order) {
        while (order.size() > 2) {
            TvtDatasourceBase* a = order[0];
            TvtDatasourceBase* b = order[1];
            auto* n = TvtQueryBuilderControlOwner::Make<TvtDatasourceGroup>(G->GetRootGroup(), G->GetHost(), G);
            // BuildSetOrder appends what is left in order to the member list itself, so the new
            // group must not stand there already.
            G->ExtractMember(n);
            n->sourceNode_ = TSQLFromGroup::Create(G->GetContext());
            n->sourceNode_->SetModelLink(n);
            a->SetParentGroup(n);
            b->SetParentGroup(n);
            order[0] = n;
            order.erase(order.begin() + 1);
            // The loop runs over a copy because links leave the group's own list while it goes on.
            for (TvtLink* l : std::vector<TvtLink*>(G->links_)) {
                const auto& refs = l->GetReferencedMembers();
                // A condition on B alone, or a simple link between A and B, belongs to the join
                // inside n and moves there. The remaining links stay here and see n in place of A
                // or B: a link from B to C now joins n and C.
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

    // False when the group is better kept as it stands: nothing changed.
    bool Run() {
        // Links kept in WHERE play no part in ordering: they need no ON and so set no demand on
        // which source comes first.
        std::vector<TvtLink*> links;
        for (TvtLink* l : G->links_)
            if (!l->IsWhereKind()) links.push_back(l);
        std::vector<TvtDatasourceBase*> sources = G->members_;
        std::vector<TvtDatasourcesSet> sets;
        // Each round removes at least the front source from the pool, so the loop ends. A source
        // without links forms a set of its own.
        while (!sources.empty()) {
            sets.emplace_back();
            Collect(sets.back(), sources.front(), sources, links);
            SortByGroupOrder(sets.back(), G->members_);
        }
        // Inner joins may come in any order; a source moved across an outer
        // join changes the rows (a CROSS JOIN moved after a LEFT JOIN whose
        // condition names it, anything moved across a RIGHT JOIN, a CROSS
        // JOIN become a comma before one). With an outer join the members
        // keep their order and join types unless the links give the same,
        // or the user has just drawn a link that asks for a new order.
        const bool drawn = std::any_of(G->links_.begin(), G->links_.end(), [](TvtLink* l) { return l->IsNewLink(); });
        if (HasOuterJoin() && !drawn) {
            std::vector<TvtDatasourceBase*> order;
            std::vector<TvtJoinType> types;
            // The plans of all sets are joined in one list before comparing. The first source of
            // each set is planned as None, so a group with a left join and a separate source
            // written with CROSS JOIN differs at that source and is kept as it stands.
            for (const TvtDatasourcesSet& set : sets) Plan(set, order, types);
            if (order != G->members_) return false;
            for (size_t i = 1; i < order.size(); ++i)
                if (types[i] != order[i]->GetJoinType()) return false;
        }
        // A nested group standing alone is dissolved into this group.
        for (int i = static_cast<int>(sets.size()) - 1; i >= 0; --i) {
            TvtDatasourcesSet& set = sets[static_cast<size_t>(i)];
            if (set.Sources.size() != 1) continue;
            auto* nested = dynamic_cast<TvtDatasourceGroup*>(set.Sources[0]);
            // An empty nested group has nothing to lift out. It is left for the later loop that
            // frees it.
            if (!nested || nested->GetDatasourceCount() == 0) continue;
            set.Sources.clear();
            for (TvtDatasourceBase* m : std::vector<TvtDatasourceBase*>(nested->members_)) {
                m->SetParentGroup(G);
                set.Sources.push_back(m);
            }
            for (TvtLink* l : std::vector<TvtLink*>(nested->links_)) {
                l->MoveToGroup(G);
                l->UpdateReferencedMembers();
                // WHERE links change group like the others but are kept out of the set, as they
                // are for the group's own links.
                if (!l->IsWhereKind()) set.Links.push_back(l);
            }
            for (TvtLink* l : G->links_) l->ReplaceMember(nested, set.Sources.front());
            // Must come last: a group being destroyed cuts its remaining links and members loose
            // from their parent, so all of them have to be moved out beforehand.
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
                // Each source is inserted directly behind this group, so going backwards keeps
                // their order: for C, D the insertion of D and then C gives group, C, D.
                for (int k = static_cast<int>(set.Sources.size()) - 1; k >= 0; --k) {
                    TvtDatasourceBase* s = set.Sources[static_cast<size_t>(k)];
                    s->SetParentGroup(parent);
                    // Taking the source out before inserting it leaves a single entry for it in
                    // the parent, at the place chosen here and not wherever the change of parent
                    // put it.
                    parent->ExtractMember(s);
                    parent->InsertMember(parent->IndexOfMember(G) + 1, s);
                    s->FreeCachedAST();
                }
                // The parent's links may still name this group although the datasource they mean
                // has just left it. Links attached to the group need a new carrier, and all links
                // that name it need their member lists worked out again.
                for (TvtLink* l : parent->links_) {
                    if (!Has<TvtDatasourceBase>(l->GetReferencedMembers(), G)) continue;
                    if (l->GetAttachTarget() == G) {
                        // The moved source the condition names, else the first moved.
                        TvtDatasourceBase* target = nullptr;
                        for (TvtDatasourceBase* s : set.Sources)
                            for (TvtDatasource* d : l->GetReferencedDatasources())
                                if (!target && s->Contains(d, true)) target = s;
                        const bool stillInside = [&] {
                            for (TvtDatasource* d : l->GetReferencedDatasources())
                                if (G->Contains(d, true)) return true;
                            return false;
                        }();
                        // The link stays on this group when no moved source is named and something
                        // it names is still inside. If neither side holds a named datasource, the
                        // first moved source seen in this walk takes it.
                        if (target || !stillInside) l->SetAttachTarget(target ? target : firstMoved);
                    }
                    l->UpdateReferencedMembers();
                }
                set.Sources.clear();
                // The parent gained members and its links changed, so the order of its own FROM
                // has to be worked out again in its own pass.
                parent->MarkRegroup();
            }
        }
        std::vector<TvtDatasourcesSet> kept;
        for (TvtDatasourcesSet& set : sets) {
            if (set.Sources.empty()) continue;
            if (set.Sources.size() == 1)
                if (auto* nested = dynamic_cast<TvtDatasourceGroup*>(set.Sources[0]))
                    if (nested->GetDatasourceCount() == 0) {
                        // The links of an empty group are rescued before it is freed, since its
                        // teardown would leave them without any group.
                        for (TvtLink* l : std::vector<TvtLink*>(nested->links_)) l->MoveToGroup(G);
                        TvtQueryBuilderControlOwner::Free(nested);
                        continue;
                    }
            kept.push_back(std::move(set));
        }
        // From here on the member list is rebuilt from the sets alone. A member that is in no kept
        // set drops out of the group, so each one has to have been kept, moved or freed by now.
        G->members_.clear();
        for (TvtDatasourcesSet& set : kept) BuildSetOrder(set);
        return true;
    }
};

// ===================================================================== links of a group

void TvtDatasourceGroup::ExtractLink(TvtLink* link) { Erase(links_, link); }

// Goes depth first and appends, so links of nested groups come before the group's own.
// AddWhereLinks writes its conditions in this order.
void TvtDatasourceGroup::CollectLinks(std::vector<TvtLink*>& list) const {
    for (TvtDatasourceBase* m : members_)
        if (auto* g = dynamic_cast<TvtDatasourceGroup*>(m)) g->CollectLinks(list);
    list.insert(list.end(), links_.begin(), links_.end());
}

// The answer is false once member itself is reached, so a datasource inside member or behind it is
// not earlier. If member is not in this group, all members are searched.
bool TvtDatasourceGroup::IsInEarlierMember(const TvtDatasourceBase* datasource, const TvtDatasourceBase* member) const {
    for (TvtDatasourceBase* m : members_) {
        if (m == member) return false;
        if (m->Contains(datasource, true)) return true;
    }
    return false;
}

// The direction counts: a link from A to B is not found when asked for as B to A. Links without a
// field on both sides are passed over. The group's own links are tried before those of nested
// groups.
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

// Takes over the condition and returns null if no group can hold the link. Without a target, it
// finds the innermost group that contains all named datasources and attaches the link to the last
// of the members involved, so that each source the condition names stands at or before the ON.
TvtLink* TvtDatasourceGroup::CreateLink(TvtDatasourceBase* target, std::unique_ptr<TastNode> condition, bool newLink,
                                        bool whereKind) {
    if (!condition) return nullptr;
    if (!target) {
        std::vector<TvtDatasource*> ds = TvtLink::ReferencedDatasourcesOf(condition.get());
        std::vector<std::vector<TvtDatasourceBase*>> chains;
        for (TvtDatasource* d : ds) {
            // A condition in a subquery can name a source of an outer query. Such a source is not
            // a member of any group in this part, so it must not influence the choice of the
            // group.
            if (d->GetUnionSubQuery() != GetUnionSubQuery()) continue;
            std::vector<TvtDatasourceBase*> chain;
            // Each chain runs from the outermost group down to the datasource. With A in the root
            // and B in a nested group n, the chains are root, A and root, n, B.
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
    // The target is fixed before the regrouping is requested. This call only marks the group;
    // ApplyPendingChanges does the actual reordering and may attach the link elsewhere.
    link->SetJoin(target, std::move(condition), whereKind, newLink);
    group->MarkRegroup();
    return link;
}

// Marks this group and all groups above it, because a change inside can lead to members leaving a
// nested group or to the group being dissolved into its parent. A group being destroyed is not
// marked.
void TvtDatasourceGroup::MarkRegroup() {
    if (IsDestroying()) return;
    if (TvtDatasourceGroup* parent = GetParentGroup()) {
        // The scope is opened on the root group and stays open during the climb, so that all
        // levels are marked before it closes.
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

namespace {

void FreeMemberTrees(TvtDatasourceGroup* g) {
    for (int i = 0; i < g->GetDatasourceCount(); ++i) {
        TvtDatasourceBase* m = g->GetDatasource(i);
        m->FreeCachedAST();
        if (auto* nested = dynamic_cast<TvtDatasourceGroup*>(m)) FreeMemberTrees(nested);
    }
}

}  // namespace

void TvtDatasourceGroup::ApplyPendingChanges() {
    if (regroupPending_) {
        // Cleared before the work starts, so that a mark set while Regroup runs is kept for the
        // next pass and not wiped out afterwards.
        regroupPending_ = false;
        Regroup();
    }
    // The members write the ON conditions of their links: rebuilt each time,
    // also inside nested groups (a regrouping moves members between groups).
    FreeMemberTrees(this);
}

// Either the links dictate the FROM through TvtRegrouper, or the members keep their order and only
// the kinds are adjusted. Run is called only if reordering is allowed and the part uses join
// syntax; its false result leads into the second path.
void TvtDatasourceGroup::Regroup() {
    TvtUnionSubQuery* part = GetUnionSubQuery();
    const bool joinSyntax = part && part->GetJoinSyntax();
    TvtRegrouper r{this, {}};
    if (!GetHost()->Options().CanReorderDatasources || !joinSyntax || !r.Run()) {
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
                // When the older link runs the other way, left and right change places. If A to B
                // keeps A's rows as Left, a new link written B to A must be Right to keep the same
                // rows.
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
                // The first older link between the two sources decides; later ones are not
                // consulted.
                break;
            }
        }
        // A member joined with ON has a condition, and one with a condition
        // is joined with ON: the FROM must read, also after a link or a
        // datasource went.
        for (size_t i = 1; joinSyntax && i < members_.size(); ++i) {
            TvtDatasourceBase* m = members_[i];
            const bool condition = std::any_of(links_.begin(), links_.end(), [m](TvtLink* l) {
                return !l->IsWhereKind() && l->GetAttachTarget() == m;
            });
            const TvtJoinType type = m->GetJoinType();
            const bool on = type != TvtJoinType::Cross && type != TvtJoinType::None;
            // A condition needs a join that can hold an ON, so a comma or CROSS JOIN becomes
            // INNER. In the opposite case an ON join whose last link was removed becomes CROSS
            // JOIN or a comma.
            if (condition && !on) m->SetJoinKindClass(TvtJoinType::Inner);
            if (!condition && on) {
                TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
                m->SetJoinKindClass(p && p->SupportsCrossJoin() ? TvtJoinType::Cross : TvtJoinType::None);
            }
        }
    }
    // Done at the very end because both paths above treat new links differently. From now on these
    // links have a settled kind and count as older ones in the next regrouping.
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

// Turns join conditions in the WHERE into links and returns what is left, or null if nothing is.
// The parameter found is only ever set to true, so the caller must start it at false, and nested
// calls can share it.
std::unique_ptr<TastNode> TvtDatasourceGroup::LoadJoinsFromWhere(std::unique_ptr<TastNode> where, bool& found) {
    if (!where) return nullptr;
    TvtUpdateScope scope(this);
    // The condition is moved out of c only once it has passed the tests, so a refused one stays
    // with the caller and remains in the WHERE. The link is made as a WHERE link that is not new.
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
    // This pointer reaches into the tree that where owns, past any outer brackets. Returning where
    // at the end therefore returns the same AND with the remaining operands.
    auto* andNode = dynamic_cast<TSQLExpressionAnd*>(SkipExpressionBrackets(where.get()));
    if (!andNode) {
        std::unique_ptr<TastNode> c = std::move(where);
        if (tryLink(c)) return nullptr;
        return c;
    }
    // The operands are taken out of the AND and put back one by one unless they became links. An
    // AND nested in brackets is searched by recursion; conditions inside an OR are left alone,
    // since they do not hold for all rows.
    for (std::unique_ptr<TastNode>& operand : TakeOperands(*andNode)) {
        if (IsAnd(operand.get()))
            operand = LoadJoinsFromWhere(std::move(operand), found);
        else if (tryLink(operand))
            operand.reset();
        if (operand) andNode->Add(std::move(operand));
    }
    if (andNode->GetCount() == 0) return nullptr;
    // An AND of one operand is replaced by that operand: if one of two conditions became a link,
    // the other is returned on its own.
    if (andNode->GetCount() == 1) return andNode->ExtractItem(0);
    return where;
}

// The reverse of LoadJoinsFromWhere: puts the conditions of WHERE links, and of links attached to
// the first member of their group, in front of the filter. The links keep their expressions and
// only clones are added, so it can run each time the query is written.
std::unique_ptr<TastNode> TvtDatasourceGroup::AddWhereLinks(std::unique_ptr<TastNode> where) {
    std::vector<TvtLink*> links;
    CollectLinks(links);
    auto conditions = TastNodeBase::New<TSQLExpressionAnd>(GetContext());
    // The first member of a group is not preceded by a join, so there is no ON for a link attached
    // to it. Without this test its condition would be missing from the query.
    auto onFirst = [](TvtLink* l) {
        TvtDatasourceBase* t = l->GetAttachTarget();
        return t && t->GetParentGroup() && t->GetParentGroup()->IndexOfMember(t) == 0;
    };
    for (TvtLink* l : links)
        if ((l->IsWhereKind() || onFirst(l)) && l->GetJoinExpression())
            conditions->Add(AsAndOperand(l->GetJoinExpression()->Clone(GetContext())));
    if (conditions->GetCount() == 0) return where;
    if (!where) {
        if (conditions->GetCount() == 1) return UnwrapBrackets(conditions->ExtractItem(0));
        return conditions;
    }
    // A chain of one operand is that operand.
    for (auto* chain = dynamic_cast<TSQLExpressionLogicalCollection*>(where.get()); chain && chain->GetCount() == 1;
         chain = dynamic_cast<TSQLExpressionLogicalCollection*>(where.get()))
        where = chain->ExtractItem(0);
    // Brackets around anything but an OR are dropped, so (a = 1 AND b = 2) is seen as an AND below
    // and the link conditions join the same chain. Around an OR they have to stay.
    if (!dynamic_cast<TSQLExpressionOr*>(SkipExpressionBrackets(where.get()))) where = UnwrapBrackets(std::move(where));
    if (auto* whereAnd = dynamic_cast<TSQLExpressionAnd*>(where.get())) {
        // The links' conditions first, then the filter's.
        std::vector<std::unique_ptr<TastNode>> filter = TakeOperands(*whereAnd);
        for (std::unique_ptr<TastNode>& c : TakeOperands(*conditions)) whereAnd->Add(std::move(c));
        for (std::unique_ptr<TastNode>& c : filter) whereAnd->Add(std::move(c));
        return where;
    }
    // The filter is a single condition here, so it becomes the last operand of the new AND, with
    // brackets if it is a bare OR.
    conditions->Add(AsAndOperand(std::move(where)));
    return conditions;
}

void TvtDatasourceGroup::CreateLinksFromJoinConditions() {
    TvtDatasourceBase::CreateLinksFromJoinConditions();
    // Works on a copy of the member list, because links made along the way may lead to changes in
    // that list.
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
            // The member's join kind is carried over only if the dialect can mark outer joins in
            // WHERE. A full join has no such form here and becomes Inner, as do comma and cross
            // joins.
            if (whereOuter && !(l->GetLeftOuter() && l->GetRightOuter()) && target) type = target->GetJoinType();
            if (type == TvtJoinType::Cross || type == TvtJoinType::None) type = TvtJoinType::Inner;
            if (made) made->SetJoinKind(type);
        } else {
            bool found = false;
            // A condition that is not one simple comparison is split: its join comparisons become
            // separate links, and whatever remains is kept as one more WHERE link on the old
            // target.
            std::unique_ptr<TastNode> rest = LoadJoinsFromWhere(std::move(copy), found);
            if (rest) made = CreateLink(target, std::move(rest), false, true);
        }
        if (made && ControlsCreated() && made->NeedsControls()) made->CreateControls();
        // The old link goes only after its condition was cloned and its flags and target were
        // read. The loop runs over a copy because links are both added and removed here.
        Free(l);
    }
    // The join kinds are cleared after the loop, not within it: several links can share a target,
    // and each reads that target's kind above.
    for (TvtDatasourceBase* m : members_) {
        if (m->GetSourceNode()) m->GetSourceNode()->JoinKind.Set(nullptr);
        m->FreeCachedAST();
        m->SetModified();
    }
    SetModified();
}

void TvtDatasourceGroup::Destroying() {
    for (TvtLink* l : std::vector<TvtLink*>(links_)) l->MoveToGroup(nullptr);
    // Members made before a group that a regrouping made outlive it in the
    // owner's teardown: they must not reach back to it.
    for (TvtDatasourceBase* m : std::vector<TvtDatasourceBase*>(members_)) {
        m->SetParentGroup(nullptr);
        m->SetUpdateParent(nullptr);
    }
    TvtDatasourceBase::Destroying();
}

// ===================================================================== datasources the user adds


namespace {

std::string NameOfObject(const TvtMetadataObject* o) { return o ? o->GetName().GetText() : std::string(); }

// Whether the datasource goes by the name: its alias, or without alias the
// name of its catalog object.
bool HasName(TvtDatasource* d, const std::string& name) {
    const std::string alias = d->GetAliasText();
    if (!alias.empty()) return SameText(alias, name);
    TvtMetadataObject* o = d->GetMetadataObject();
    return o && SameText(NameOfObject(o), name);
}

}  // namespace

// Returns the text itself if it is free, else the first free one with a number: if Orders and
// Orders1 are taken, the result is Orders2. An empty text is returned as it is. The search ends
// because only finitely many names are in use.
std::string TvtUnionSubQuery::MakeUniqueAlias(const std::string& text) {
    if (text.empty()) return text;
    const std::vector<TvtDatasource*> all = GetDatasources();
    // A reference made here to an outer source by a name would take a
    // source of the part going by that name for it.
    TvtCteList ctes;
    TvtSourceList outer;
    TvtQueryBase::CollectScope(ctes, outer, true);
    std::vector<std::string> outerNames;
    ForEachSourceReference([&](TastNodeBase&, TSQLFromSource& source, const TvtSourceList&) {
        // Only references that lead to a source of an outer query matter here. Names of this
        // part's own sources are checked through its datasource list.
        if (std::find(outer.begin(), outer.end(), &source) == outer.end()) return;
        if (const TastTokenIdentifier* name = source.GetExposedName()) outerNames.push_back(name->GetText());
    });
    auto taken = [&](const std::string& candidate) {
        for (TvtDatasource* d : all)
            if (HasName(d, candidate)) return true;
        for (const std::string& name : outerNames)
            if (SameText(name, candidate)) return true;
        return false;
    };
    if (!taken(text)) return text;
    for (int i = 1;; ++i) {
        std::string candidate = text + std::to_string(i);
        if (!taken(candidate)) return candidate;
    }
}

// Prepares the node, settles a unique alias, asks the host, and only then creates the datasource.
// It returns null for a null node or when the host refuses, and throws without a syntax provider.
TvtDatasource* TvtUnionSubQuery::AddDatasource(std::unique_ptr<TSQLFromSource> node, int x, int y) {
    if (!node) return nullptr;
    if (!GetContext()->GetSyntaxProvider())
        throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
    // Run twice: first so that the object behind the node can be looked up for its name, and again
    // after the alias was replaced and the host was handed the node, since both may change what
    // the node refers to.
    auto bind = [&] {
        node->DetachAll(true);
        PrepareNode(*node, false);
    };
    bind();
    std::string wanted = node->Alias && node->Alias->Name ? node->Alias->Name->GetText() : std::string();
    TvtMetadataObject* object = node->GetMetadataObject();
    if (wanted.empty() && object) wanted = NameOfObject(object);
    std::string alias = MakeUniqueAlias(wanted);
    // If the object's own name is free, no alias is needed. A second Orders, by contrast, gets the
    // alias Orders1.
    if (object && SameText(alias, NameOfObject(object))) alias.clear();
    node->Alias.Set(nullptr);
    if (!alias.empty()) {
        auto a = TastNodeBase::New<TSQLAliasObjectAlias>(GetContext());
        a->Name.Set(TastTokenIdentifier::CreateWith(GetContext(), false, alias));
        node->Alias.Set(std::move(a));
    }
    bool allow = true;
    GetHost()->BeforeAddDatasource(this, x, y, allow, node.get());
    if (!allow) return nullptr;
    bind();
    TvtDatasource* d = nullptr;
    {
        // The scope covers the whole set-up, so loading, placing and marking count as one change.
        // It closes before the controls are created and the host is told.
        TvtUpdateScope scope(group_);
        if (dynamic_cast<TSQLFromObject*>(node.get()))
            d = Make<TvtDataSourceObject>(group_, GetHost(), group_);
        else if (dynamic_cast<TSQLFromQuery*>(node.get()))
            d = Make<TvtDataSourceQuery>(group_, GetHost(), group_);
        else
            d = Make<TvtDatasource>(group_, GetHost(), group_);
        // A join kind or condition brought along by the node would refer to the place it came
        // from. How the new source is joined is left to the links and the regrouping.
        node->JoinKind.Set(nullptr);
        node->JoinCondition.Set(nullptr);
        d->LoadFromNode(std::move(node));
        d->SetLeft(x);
        d->SetTop(y);
        group_->MarkRegroup();
        if (TastExtender* extender = GetSelectNode() ? GetSelectNode()->GetExtender() : nullptr)
            extender->DropAccessPlan();
    }
    if (ControlsCreated() && d->NeedsControls() && !d->ControlsCreated()) d->CreateControls();
    GetHost()->AfterAddDatasource(this, d);
    return d;
}

TvtDatasource* TvtUnionSubQuery::AddObject(const TSQLQualifiedName& name, const TastTokenIdentifier* alias, int x,
                                           int y) {
    return AddDatasource(GetContext()->CreateFromObject(name, alias), x, y);
}

TvtDatasource* TvtUnionSubQuery::AddMetadataObjectAt(TvtMetadataObject& object, int x, int y,
                                                     const TastTokenIdentifier* alias) {
    return AddDatasource(CreateFromObjectNode(GetContext(), object, alias), x, y);
}

// Unlike AddDatasource, this returns null instead of throwing when there is no syntax provider. A
// given alias replaces one already on the source, and AddDatasource may still number it.
TvtDatasource* TvtUnionSubQuery::AddFromSource(std::unique_ptr<TSQLFromSource> source, int x, int y,
                                               const TastTokenIdentifier* alias) {
    if (!source || !GetContext()->GetSyntaxProvider()) return nullptr;
    if (alias) {
        if (!source->Alias) source->Alias.Set(TastNodeBase::New<TSQLAliasObjectAlias>(GetContext()));
        source->Alias->Name.Set(alias->CloneAs<TastTokenIdentifier>(GetContext()));
    }
    return AddDatasource(std::move(source), x, y);
}

TvtDatasource* TvtUnionSubQuery::AddObjectByExpression(const std::string& text, const std::string& alias, int x,
                                                       int y) {
    std::unique_ptr<TastNode> parsed = GetContext()->ParseFromSource(text);
    if (parsed) RefuseTreeTooDeepForTheDesigner(*parsed);
    auto* source = dynamic_cast<TSQLFromSource*>(parsed.get());
    // Covers text that could not be parsed as well as a group of joined sources, which is more
    // than one datasource and so cannot be added as one.
    if (!source || dynamic_cast<TSQLFromGroup*>(source))
        throw Exception(vtQBLocalizedString("vtQBBadFromObjectExpression", "Invalid FROM object expression"));
    // Ownership is given up only after the checks, so the exceptions above still free the parsed
    // tree.
    parsed.release();
    std::unique_ptr<TastTokenIdentifier> id;
    if (!alias.empty()) id = GetContext()->StrToIdentifier(alias);
    return AddFromSource(std::unique_ptr<TSQLFromSource>(source), x, y, id.get());
}

TvtDatasource* TvtUnionSubQuery::AddObjectByText(const std::string& name, const std::string& alias) {
    std::unique_ptr<TSQLQualifiedName> qualified = GetContext()->StrToQualifiedName(name);
    if (!qualified) throw Exception(vtQBLocalizedString("vtQBBadObjectName", "Invalid object name"));
    std::unique_ptr<TastTokenIdentifier> id;
    if (!alias.empty()) id = GetContext()->StrToIdentifier(alias);
    return AddProcedure(*qualified, id.get());
}

// The host supplies the call text, and a false result ends the action without adding anything. The
// provider then gives the call its dialect form before it is parsed like any other FROM
// expression.
TvtDatasource* TvtUnionSubQuery::AddProcedure(const TSQLQualifiedName& name, const TastTokenIdentifier* alias) {
    std::string call;
    if (!GetHost()->ExecuteProcedureParams(this, name.GetText(), call)) return nullptr;
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (p) call = p->GetProcedureCallText(call);
    // The alias goes back to SQL text because AddObjectByExpression reads it as an identifier
    // again; passing the bare name would lose any quoting it needs.
    const std::string aliasText = alias ? BuildNodeSQL(*alias, GetContext()->SQLBuilderDefault()) : std::string();
    return AddObjectByExpression(call, aliasText);
}

TvtDatasource* TvtUnionSubQuery::AddDerivedTable() {
    TvtUpdateScope scope(group_);
    TvtBaseSQLContext* c = GetContext();
    auto select = TSQLSubQuerySelectExpression::Create(c);
    select->EnsureSelectList();
    select->EnsureFrom();
    auto statement = TastNodeBase::New<TSQLSubSelectStatement>(c);
    statement->AddMember(std::move(select));
    auto query = TastNodeBase::New<TSQLFromQuery>(c);
    query->Statement.Set(std::move(statement));
    // Only a starting name: AddDatasource makes it unique, so a second derived table is called
    // Query1.
    query->SetAliasText("Query");
    return AddDatasource(std::move(query), 0, 0);
}

void TvtUnionSubQuery::AddObjectMenuClick() { GetHost()->ShowAddObjectForm(this); }

// Builds the comparison first = second and lets the group find the member that carries it. It
// returns null if a datasource is missing or both are the same one.
TvtLink* TvtUnionSubQuery::CreateLink(TvtDatasource* first, const TSQLQualifiedName& firstColumn,
                                      const TSQLQualifiedName& secondColumn, TvtDatasource* second) {
    if (!first || !second || first == second) return nullptr;
    TvtBaseSQLContext* c = GetContext();
    auto side = [&](TvtDatasource* d, const TSQLQualifiedName& name) {
        auto column = TastNodeBase::New<TSQLObjectColumn>(c);
        column->Assign(name);
        TSQLFromSource* node = d->GetSourceNode();
        column->SetSource(node);
        if (node && c->GetSyntaxProvider()) {
            // A column found among the known fields takes over the field's own name and is tied to
            // it. If none is found, the name is kept as given and the link is still made.
            const int i = c->GetSyntaxProvider()->FindFieldIndex(*c, name, node->GetFields());
            if (i >= 0) {
                const TvtMetadataField* f = node->GetFields().GetField(i);
                column->Assign(f->GetName());
                column->SetField(f);
            }
        }
        auto expression = TastNodeBase::New<TSQLExpressionColumn>(c);
        expression->Column.Set(std::move(column));
        return expression;
    };
    auto condition = TSQLExpressionOperatorBinary::CreateWithText(c, side(first, firstColumn), "=");
    condition->Right.Set(side(second, secondColumn));
    // The null target leaves the choice of member to the group. The link counts as new, so it may
    // trigger a new order even with outer joins, and it goes to WHERE when this part has no join
    // syntax.
    TvtLink* link = group_->CreateLink(nullptr, std::move(condition), true, !joinSyntax_);
    if (link && ControlsCreated() && link->NeedsControls() && !link->ControlsCreated()) link->CreateControls();
    if (link && link->GetMainControl()) link->GetMainControl()->UpdateControl(link);
    return link;
}

TvtLink* TvtUnionSubQuery::FindLink(TvtDatasource* first, const TSQLQualifiedName& firstColumn,
                                    const TSQLQualifiedName& secondColumn, TvtDatasource* second) {
    return group_->FindLink(first, firstColumn, secondColumn, second);
}

int TvtUnionSubQuery::CreateLinksFromRelations(TvtDatasource* datasource) {
    if (!datasource) return 0;
    TvtUpdateScope scope(datasource);
    std::vector<TvtDatasource*> others;
    for (TvtDatasource* d : GetDatasources())
        if (d != datasource && dynamic_cast<TvtDataSourceObject*>(d)) others.push_back(d);
    int n = 0;
    // Relations are stored on the key side, so both directions are tried: first the new datasource
    // as the key of the others, then each of the others as the key of the new one.
    for (TvtDatasource* e : others) n += CreateRelationLinks(datasource, e);
    for (TvtDatasource* e : others) n += CreateRelationLinks(e, datasource);
    return n;
}

int TvtUnionSubQuery::CreateRelationLinks(TvtDatasource* key, TvtDatasource* other) {
    TvtMetadataContainer* container = GetContext()->GetMetadataContainer();
    auto* keyObject = dynamic_cast<TvtDataSourceObject*>(key);
    if (!container || !keyObject || !keyObject->GetObjectName()) return 0;
    TvtMetadataObject* object = container->FindObject(*keyObject->GetObjectName());
    if (!object) return 0;
    auto* otherObject = dynamic_cast<TvtDataSourceObject*>(other);
    int n = 0;
    TvtMetadataRelationsList& relations = object->GetRelations();
    for (int i = 0; i < relations.GetCount(); ++i) {
        TvtMetadataRelation* r = relations.GetRelation(i);
        bool concerns = false;
        // The full name from the catalog is preferred; the name as written is used only when the
        // datasource has no catalog object.
        if (TvtMetadataObject* o = other->GetMetadataObject())
            concerns = GetContext()->SameWrittenNames(&o->GetFullName(), &r->GetChildFullName());
        else if (otherObject && otherObject->GetObjectName())
            concerns = GetContext()->SameWrittenNames(otherObject->GetObjectName(), &r->GetChildFullName());
        if (!concerns) continue;
        ++n;
        // Key and child fields are paired by position, up to the shorter list. A key of two fields
        // gives two links, both with the key side on the left.
        for (int j = 0; j < r->KeyFields.Count() && j < r->ChildFields.Count(); ++j) {
            CreateLink(key, *r->KeyFields.Items(j), *r->ChildFields.Items(j), other);
            ++n;
        }
    }
    return n;
}

// Tries columns from left to right, goes down each one past the datasources standing there, and
// picks the column whose free spot is highest. The result is returned through x and y; the
// datasource itself is not moved.
void TvtUnionSubQuery::FindPlaceForDatasource(TvtDatasource* datasource, int& x, int& y) {
    TvtQueryBuilderHost* h = GetHost();
    // Each width is used only if the one before is not positive. A pane narrower than 300 is
    // treated as 500, so that a small window still leaves room for a column.
    int w = h->GetDesignPaneWidth(this);
    if (w <= 0) w = h->GetUnionPartPageWidth(this);
    if (w <= 0) w = h->GetClientWidth();
    if (w <= 0) w = 800;
    const int limit = w >= 300 ? w : 500;
    const int step = h->Options().DefaultTableWidth + 60;
    const int width = datasource ? datasource->GetWidth() : h->Options().DefaultTableWidth;
    const std::vector<TvtDatasource*> all = GetDatasources();
    const bool snap = h->Options().SnapToGrid && h->Options().GridSize > 0;
    int bestX = -1, bestY = 0;
    // With a default and actual width of 140 the step is 200, and a limit of 800 gives columns at
    // 10, 210, 410 and 610; the next one would not fit.
    for (int cx = 10; cx + width < limit; cx += step) {
        int cy = 10;
        for (bool moved = true; moved;) {
            moved = false;
            for (TvtDatasource* d : all) {
                // Only a datasource whose corner is exactly at the tried spot counts as being in
                // the way. The scan restarts after each move, because the new spot may be taken by
                // one seen earlier.
                if (d == datasource || d->GetLeft() != cx || d->GetTop() != cy) continue;
                cy = d->GetTop() + d->GetHeight() + 20;
                // Rounds down to the grid: top 10, height 100 and a gap of 20 give 130, which
                // becomes 128 with a grid of 8.
                if (snap) cy -= cy % h->Options().GridSize;
                // A window that snaps back onto itself would hold the scan.
                if (cy <= d->GetTop()) cy = d->GetTop() + h->Options().GridSize;
                moved = true;
                break;
            }
        }
        // The strict comparison keeps the leftmost column when several are equally high.
        if (bestX < 0 || cy < bestY) {
            bestX = cx;
            bestY = cy;
        }
    }
    // Reached when the datasource is too wide for even the first column; it then goes to the top
    // left corner.
    if (bestX < 0) {
        bestX = 10;
        bestY = 10;
    }
    x = bestX;
    y = bestY;
}

TvtMenuModel* TvtUnionSubQuery::GetWorkAreaPopupMenu(IvtControl* pane) {
    // The host has one menu that is emptied and filled again on each call, so the returned pointer
    // shows these entries only until the next menu is built. The entries also capture this object
    // and must not outlive it.
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (GetHost()->Options().AddObjectFormEnabled)
        m.Add({vtQBLocalizedString("vtAddObject", "Add Object"), "", true, false, false, this,
               [this] { AddObjectMenuClick(); }, {}});
    const bool nested = GetSubQuery() && GetSubQuery()->IsNested();
    // Support for derived tables can differ between the main query and subqueries. Without a
    // provider the entry is shown but disabled.
    const bool derived = p && (nested ? p->SupportsDerivedTablesInSubQueries() : p->SupportsDerivedTables());
    m.Add({vtQBLocalizedString("vtAddSubQuery", "Add Derived Table"), "", derived, false, false, this,
           [this] { AddDerivedTable(); }, {}});
    TvtMenuItem unionItem{vtQBLocalizedString("vtUnionSubMenu", "Union"), "", true, false, false, this, {}, {}};
    AddUnionMenuItems(unionItem.Items);
    m.Add(std::move(unionItem));
    const bool properties = p && p->GetPropertiesFormClass(this) != nullptr;
    m.Add({vtQBLocalizedString("vtQBEdit", "Properties..."), "", properties, false, true, this,
           [this] { ShowProperties(); }, {}});
    // Called after all entries are in place, so that the host sees the complete menu before it is
    // returned.
    GetHost()->ValidatePopupMenu(this, pane);
    return &m;
}
