/*
 * Judges and performs drops on the union bar by working on a flat list of its buttons and
 * brackets. FlattenNavItems builds the list, and an item's index in it tells which of two controls
 * stands first. CanDropNavItem and DropNavItem share Accepts, so both apply the same rules to the
 * same union. DropNavItem takes its positions before it moves anything, and then hands the change
 * to the group and query methods inside one update. The functions after it work from their
 * arguments alone and touch no union.
 */
#include "querybuilder/designer/vtQBUnionDrop.h"

#include <cstdlib>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtQBBase.h"

namespace vtqbunion {

namespace {

// Walks depth first, so the union A, (B, C) comes out as A ( B C ). The group passed in gets no
// brackets of its own, which keeps the sub-query itself out of the list. An empty nested group
// still gives its two brackets, side by side.
void Flatten(TvtUnionGroup* group, std::vector<TvtNavItem>& out) {
    for (int i = 0; i < group->GetCount(); ++i) {
        TvtQueryBase* m = group->GetItem(i);
        if (auto* g = dynamic_cast<TvtUnionGroup*>(m)) {
            out.push_back({TvtNavItemKind::LeftBracket, g});
            Flatten(g, out);
            out.push_back({TvtNavItemKind::RightBracket, g});
        } else {
            out.push_back({TvtNavItemKind::Button, m});
        }
    }
}

TvtUnionGroup* AsGroup(const TvtNavItem& item) {
    return item.Kind == TvtNavItemKind::Button ? nullptr : dynamic_cast<TvtUnionGroup*>(item.Member);
}

bool IsPart(const TvtNavItem& item) {
    return item.Kind == TvtNavItemKind::Button && dynamic_cast<TvtUnionSubQuery*>(item.Member);
}

// A snapshot of the bar order that answers where a member stands. The positions are those at the
// time it was made, and -1 means the member is not in the list under that kind.
struct Drop {
    std::vector<TvtNavItem> flat;
    int Pos(TvtNavItemKind kind, TvtQueryBase* member) const { return NavPosition(flat, {kind, member}); }
    int Part(TvtQueryBase* m) const { return Pos(TvtNavItemKind::Button, m); }
    int Open(TvtQueryBase* g) const { return Pos(TvtNavItemKind::LeftBracket, g); }
    int Close(TvtQueryBase* g) const { return Pos(TvtNavItemKind::RightBracket, g); }
};

bool Valid(const Drop& d, const TvtNavItem& item) {
    // The lookup compares addresses only and comes before the casts, so a member that is no longer
    // in the sub-query is refused without being dereferenced.
    if (!item.Member || NavPosition(d.flat, item) < 0) return false;
    return item.Kind == TvtNavItemKind::Button ? IsPart(item) : AsGroup(item) != nullptr;
}

bool Accepts(const Drop& d, const TvtNavItem& target, const TvtNavItem& source) {
    if (!Valid(d, target) || !Valid(d, source)) return false;
    if (target.Kind == source.Kind && target.Member == source.Member) return false;
    TvtQueryBase* t = target.Member;
    TvtQueryBase* s = source.Member;
    using K = TvtNavItemKind;
    switch (target.Kind) {
        case K::Button:
            switch (source.Kind) {
                case K::Button: return true;
                case K::LeftBracket:
                    // A left bracket may go onto a direct member of its own group, which shrinks
                    // the group, or onto a sibling part standing before it, which widens the
                    // group. In A ( B C ) D the positions run from 0 to 5: A at 0 lies before the
                    // bracket at 1 and is accepted, D at 5 is not.
                    return t->GetOwnerGroup() == s ||
                           (t->GetOwnerGroup() == s->GetOwnerGroup() && d.Part(t) < d.Open(s));
                case K::RightBracket:
                    // The mirror case: in A ( B C ) D the right bracket stands at 4, so D at 5 is
                    // accepted and A at 0 is refused.
                    return t->GetOwnerGroup() == s ||
                           (t->GetOwnerGroup() == s->GetOwnerGroup() && d.Part(t) > d.Close(s));
            }
            break;
        case K::LeftBracket:
            switch (source.Kind) {
                case K::Button: return true;
                // Brackets of the same side work between sibling groups only, and the dragged one
                // must reach outwards: a left bracket towards an earlier group, a right bracket
                // towards a later one.
                case K::LeftBracket: return t->GetOwnerGroup() == s->GetOwnerGroup() && d.Open(t) < d.Open(s);
                // Brackets of opposite sides meet only when the target group is a direct member of
                // the dragged bracket's group, which then gives up members from that end.
                case K::RightBracket: return t->GetOwnerGroup() == s;
            }
            break;
        case K::RightBracket:
            switch (source.Kind) {
                case K::Button: return true;
                case K::RightBracket: return t->GetOwnerGroup() == s->GetOwnerGroup() && d.Open(s) < d.Open(t);
                case K::LeftBracket: return t->GetOwnerGroup() == s;
            }
            break;
    }
    return false;
}

}  // namespace

std::vector<TvtNavItem> FlattenNavItems(TvtSubQuery* subQuery) {
    std::vector<TvtNavItem> out;
    if (subQuery) Flatten(subQuery, out);
    return out;
}

int NavPosition(const std::vector<TvtNavItem>& flat, const TvtNavItem& item) {
    for (size_t i = 0; i < flat.size(); ++i)
        if (flat[i].Kind == item.Kind && flat[i].Member == item.Member) return static_cast<int>(i);
    return -1;
}

bool CanDropNavItem(TvtSubQuery* subQuery, const TvtNavItem& target, const TvtNavItem& source) {
    return Accepts(Drop{FlattenNavItems(subQuery)}, target, source);
}

bool DropNavItem(TvtSubQuery* subQuery, const TvtNavItem& target, const TvtNavItem& source) {
    const Drop d{FlattenNavItems(subQuery)};
    if (!Accepts(d, target, source)) return false;
    TvtQueryBase* t = target.Member;
    TvtQueryBase* s = source.Member;
    using K = TvtNavItemKind;
    {
        TvtUpdateScope scope(subQuery);
        // Declared after the update scope and so destroyed before it: the move is over while the
        // sub-query's update is still open.
        TvtUnionMove move(subQuery, TvtUnionMove::mkRegroup);
        switch (target.Kind) {
            case K::Button:
                if (source.Kind == K::Button) {
                    // The dragged part takes the target's place from either side. In A B C,
                    // dropping C on A gives C A B, and dropping A on C gives B C A.
                    if (d.Part(t) < d.Part(s))
                        TvtQueryBase::MoveQueryToPosition(t, s);  // before the target
                    else
                        TvtQueryBase::MoveQueryNextTo(t, s);  // after it
                } else if (source.Kind == K::LeftBracket) {
                    auto* g = static_cast<TvtUnionGroup*>(s);
                    if (t->GetOwnerGroup() == g)
                        g->ReleaseLeading(t);
                    else
                        g->IncludePreceding(t);
                } else {
                    auto* g = static_cast<TvtUnionGroup*>(s);
                    if (t->GetOwnerGroup() == g)
                        g->ReleaseTrailing(t);
                    else
                        g->IncludeFollowing(t);
                }
                break;
            case K::LeftBracket: {
                auto* g = static_cast<TvtUnionGroup*>(t);
                if (source.Kind == K::Button) {
                    // The part crosses the bracket. In A ( B C ), dropping B gives A B ( C ), and
                    // dropping A gives ( A B C ). An empty group has no first member to place the
                    // part against, so there the owner is set directly.
                    if (d.Open(g) < d.Part(s))
                        TvtQueryBase::MoveQueryToPosition(g, s);  // just before the group
                    else if (g->GetCount() > 0)
                        TvtQueryBase::MoveQueryToPosition(g->GetItem(0), s);  // its first member
                    else
                        TvtQueryBase::SetOwnerGroup(s, g);
                } else if (source.Kind == K::LeftBracket) {
                    static_cast<TvtUnionGroup*>(s)->IncludePreceding(g);
                } else {
                    static_cast<TvtUnionGroup*>(s)->ReleaseTrailing(g);
                }
                break;
            }
            case K::RightBracket: {
                auto* g = static_cast<TvtUnionGroup*>(t);
                if (source.Kind == K::Button) {
                    // The same crossing at the closing end: in ( B C ) D, dropping D makes it the
                    // last member, while dropping B puts it just behind the group.
                    if (d.Part(s) > d.Close(g)) {
                        if (g->GetCount() > 0)
                            TvtQueryBase::MoveQueryNextTo(g->GetItem(g->GetCount() - 1), s);  // its last member
                        else
                            TvtQueryBase::SetOwnerGroup(s, g);
                    } else {
                        TvtQueryBase::MoveQueryNextTo(g, s);  // just after the group
                    }
                } else if (source.Kind == K::RightBracket) {
                    static_cast<TvtUnionGroup*>(s)->IncludeFollowing(g);
                } else {
                    static_cast<TvtUnionGroup*>(s)->ReleaseLeading(g);
                }
                break;
            }
        }
        move.Finish();
    }
    return true;
}

bool UnionDragStarts(int pressX, int pressY, int x, int y) {
    // Only pressX carries the no-press mark, so pressY is not looked at without a press. After a
    // press at 100, 100 the point 104, 104 is still a click and 105, 100 is a drag.
    if (pressX == NoPress) return false;
    return std::abs(x - pressX) >= UnionDragDistance || std::abs(y - pressY) >= UnionDragDistance;
}

std::string OperatorCaption(const std::string& operatorText, bool all) {
    // The default replaces an empty operator before the first character is taken, so EXCEPT with
    // ALL gives "ea" and an empty operator without ALL gives "u".
    const std::string text = Utf8LowerCase(operatorText.empty() ? std::string("union") : operatorText);
    return text.substr(0, 1) + (all ? "a" : "");
}

std::string OperatorHint(const std::string& operatorText, bool all) {
    return Utf8UpperCase(operatorText.empty() ? std::string("union") : operatorText) + (all ? " ALL" : "");
}

int ColumnsPanelHeight(int defColumnsPaneHeight, int builderHeight) {
    // Zero stands for not configured. The product is formed before the integer division, so a
    // height of 100 gives 37, not 36.
    return defColumnsPaneHeight != 0 ? defColumnsPaneHeight : builderHeight * 3 / 8;
}

TvtQBPoint NavBarPosition(const TvtQBRect& area, int width, int height, TvtUnionNavBarPos pos) {
    const bool right = pos == unbTopRight || pos == unbBottomRight;
    const bool bottom = pos == unbBottomRight || pos == unbBottomLeft;
    // The bar is set flush with the chosen corner: an area ending at 800 and a bar 120 wide give a
    // left edge of 680. A bar wider than the area begins left of it.
    return {right ? area.Right - width : area.Left, bottom ? area.Bottom - height : area.Top};
}

TvtQBRect NavBarArea(const TvtQBRect& paneClient, bool vScrollVisible, bool hScrollVisible, int vScrollWidth,
                     int hScrollHeight) {
    TvtQBRect r = paneClient;
    // A visible scroll bar is already left out of the client rectangle. Taking off a hidden one's
    // width as well keeps the bar in place when it appears: 800 less 17 is the same 783.
    if (!vScrollVisible) r.Right -= vScrollWidth;
    if (!hScrollVisible) r.Bottom -= hScrollHeight;
    return r;
}

}  // namespace vtqbunion
