#pragma once
// The design pane's geometry as plain functions: where a datasource window
// may go (grid snapping that keeps the right and bottom edges, the scrolled
// origin), its minimum and collapsed size, the caption buttons and their hit
// test, the field row a link attaches to, the pane's scroll ranges and its
// background tiles. The widgets call these; nothing here knows Qt.
//
// Frame and caption sizes are fixed values of ours, not system metrics, so
// every platform lays the windows out alike.

#include <vector>

struct TvtQBPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TvtQBPoint&, const TvtQBPoint&) = default;
};

// Left/Top inclusive, Right/Bottom exclusive (Windows rectangle semantics).
struct TvtQBRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(TvtQBPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    TvtQBRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    friend bool operator==(const TvtQBRect&, const TvtQBRect&) = default;
};

namespace vtqbgeom {

// Sizes of a datasource window's frame and caption band.
inline constexpr int FrameWidth = 3;           // each side of the sizeable tool-window frame
inline constexpr int FrameHeight = 2 * FrameWidth;
inline constexpr int SmallCaptionHeight = 18;  // the caption band
inline constexpr int ListBorderWidth = 1;      // the fields list's own border
inline constexpr int CaptionButtonSizeThemed = 14;
inline constexpr int CaptionButtonSizeClassic = 12;
inline constexpr int MinWindowWidth = 64;
// The grid a window snaps to when it has no query builder.
inline constexpr int DefaultGrid = 5;

// Hit codes of the caption (the standard non-client codes).
enum TvtCaptionHit { htNowhere = 0, htCaption = 2, htSysMenu = 5, htMinButton = 8, htMaxButton = 9, htClose = 20 };

// The grid a window snaps to: the builder's grid size with snapping on, none
// with it off, DefaultGrid without a builder.
int SnapGrid(bool hasBuilder, bool snapToGrid, int gridSize);

struct TvtWindowPlacement {
    int X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const TvtWindowPlacement&, const TvtWindowPlacement&) = default;
};

// Where a window asked to go to `wanted` (from `current`) ends up: x and y
// down to the grid, the width or height (when it changes) grown by what x or
// y gave up, so that a window resized from its left or top edge keeps its
// right or bottom edge; then, inside a scrolling pane, never left of or
// above the content origin (-scroll position).
TvtWindowPlacement PlaceWindow(const TvtWindowPlacement& current, TvtWindowPlacement wanted, int grid,
                               bool inScrollingParent = false, int hScroll = 0, int vScroll = 0);

// The smallest height of a window whose list rows are `rowHeight` high: the
// frame, the caption, the list's border and one row.
int MinWindowHeight(int rowHeight);
inline bool IsCollapsed(int height, int minHeight) { return height == minHeight; }

// The collapse/restore button: a window that is not collapsed remembers its
// height and shrinks to the minimum; a collapsed one gets back the
// remembered height when that is above the minimum, else sizes itself.
struct TvtCollapseResult {
    int Height = 0;
    int RememberedHeight = 0;
    bool AutoSize = false;  // the caller sizes the window to its list
};
TvtCollapseResult ToggleCollapse(int height, int minHeight, int rememberedHeight);

// Caption band in window coordinates (the window is `width` wide).
TvtQBRect CaptionRect(int width);
// Button 0 close, 1 collapse/restore, 2 open derived query.
TvtQBRect CaptionButtonRect(const TvtQBRect& caption, int index, bool themed = true);
TvtQBRect CaptionIconRect(const TvtQBRect& caption, bool themed = true);
// Refines a point on the caption band: the buttons (button 2 only for a
// derived table), the icon (only with an image), else the caption itself.
TvtCaptionHit CaptionHitTest(const TvtQBRect& caption, TvtQBPoint point, bool derivedTable, bool hasImage,
                             bool themed = true);
// Where the caption text may go: after the icon (with table icons and an
// image), one pixel in, ending two pixels before the first button.
TvtQBRect CaptionTextRect(const TvtQBRect& caption, bool derivedTable, bool iconShown, bool themed = true);

// The rectangle a link attaches to for a field row, in the window's client
// coordinates. `rowTop`/`rowBottom` are the row in the list's client
// coordinates, `listBottom` the list's client height, `listOrigin` the list's
// place in the window's client area; `found` false gives the caption band
// (0, -SmallCaptionHeight) - (clientWidth, 0).
TvtQBRect FieldRowRect(bool found, int rowTop, int rowBottom, int listBottom, TvtQBPoint listOrigin,
                       int clientWidth);

// Scroll ranges of the design pane over its visible children.
enum TvtChildAlign { caNone, caTop, caBottom, caLeft, caRight, caClient };
struct TvtPaneChild {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    TvtChildAlign Align = caNone;
    bool AnchorLeft = true, AnchorTop = true, AnchorRight = false, AnchorBottom = false;
    bool Visible = true;
};
struct TvtScrollRanges {
    int Horizontal = 0, Vertical = 0;
    friend bool operator==(const TvtScrollRanges&, const TvtScrollRanges&) = default;
};
TvtScrollRanges PaneScrollRanges(const std::vector<TvtPaneChild>& children, int hPosition, int vPosition,
                                 int hMargin = 0, int vMargin = 0);

// Which bar the mouse wheel moves: 1 vertical (no modifier), 2 horizontal
// (Shift alone), 0 none (other modifiers or the bar hidden).
int WheelBar(bool shift, bool ctrl, bool alt, bool vVisible, bool hVisible);
inline int WheelScroll(int position, int delta) { return position - delta; }

// The top-left corners the background picture is drawn at: once at the
// scrolled origin, or tiled from there across the client area.
std::vector<TvtQBPoint> BackgroundTiles(int clientWidth, int clientHeight, int imageWidth, int imageHeight,
                                        int hPosition, int vPosition, bool tile);

}  // namespace vtqbgeom
