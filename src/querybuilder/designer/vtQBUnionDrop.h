#pragma once
// The union navigation bar without widgets: which drops of part buttons and
// brackets onto each other are accepted and what they do to the union, when
// a press on a button becomes a drag, the set-operator control's caption and
// hint, where the bar goes on the design pane, and the grid panel's height.

#include <string>
#include <vector>

#include "querybuilder/designer/vtQBGeometry.h"

class TvtQueryBase;
class TvtSubQuery;
class TvtUnionGroup;
class TvtUnionSubQuery;

namespace vtqbunion {

enum class TvtNavItemKind { Button, LeftBracket, RightBracket };

// A control of the bar: a union part's button (Member is the part) or a
// group's bracket (Member is the group).
struct TvtNavItem {
    TvtNavItemKind Kind = TvtNavItemKind::Button;
    TvtQueryBase* Member = nullptr;
};

// The sub-query's members flattened in bar order: every group at its
// opening and its closing bracket, every part once.
std::vector<TvtNavItem> FlattenNavItems(TvtSubQuery* subQuery);
// The item's place in that list, -1 when it is not there.
int NavPosition(const std::vector<TvtNavItem>& flat, const TvtNavItem& item);

// Whether `source` dropped on `target` is accepted (a drop on the dragged
// control itself never is).
bool CanDropNavItem(TvtSubQuery* subQuery, const TvtNavItem& target, const TvtNavItem& source);
// Performs an accepted drop inside one update of the sub-query; answers
// false (and changes nothing) when the drop is not accepted. A drop after
// which the union would not mean what it meant is refused (TvtUnionMove).
bool DropNavItem(TvtSubQuery* subQuery, const TvtNavItem& target, const TvtNavItem& source);

// A press becomes a drag once the mouse is 5 pixels or more away from it,
// horizontally or vertically. pressX -10: no press.
inline constexpr int NoPress = -10;
inline constexpr int UnionDragDistance = 5;
bool UnionDragStarts(int pressX, int pressY, int x, int y);

// The set-operator control: caption the lower-case first character of the
// operator ("union" when empty), "a" added for ALL; hint the operator in
// words as SQL writes it (upper case), " ALL" added for ALL.
std::string OperatorCaption(const std::string& operatorText, bool all);
std::string OperatorHint(const std::string& operatorText, bool all);
inline constexpr int OperatorSize = 16;
inline constexpr int BracketWidth = 10;
inline constexpr int NavBarHeight = 24;

// The height of a new union part's grid panel: the configured height, else
// three eighths of the builder's height.
int ColumnsPanelHeight(int defColumnsPaneHeight, int builderHeight);

// Where the bar goes in its area (the design pane less its scroll bars'
// room) for the four positions.
enum TvtUnionNavBarPos { unbTopLeft, unbTopRight, unbBottomLeft, unbBottomRight };
TvtQBPoint NavBarPosition(const TvtQBRect& area, int width, int height, TvtUnionNavBarPos pos);
// The bar's area: the pane's client rectangle shrunk on the right and at the
// bottom by the scroll bars' room whenever those bars are hidden.
TvtQBRect NavBarArea(const TvtQBRect& paneClient, bool vScrollVisible, bool hScrollVisible, int vScrollWidth,
                     int hScrollHeight);

}  // namespace vtqbunion
