/*
 * Computes where a datasource window, its caption parts and the pane's contents lie, from plain
 * numbers and without stored state. The caption functions build on one another: CaptionRect gives
 * the band, the button and icon rectangles are cut from it, and the hit test and the text area
 * reuse those same rectangles, so drawing and clicking agree when both pass the same themed flag.
 * ToggleCollapse leaves it to the caller to keep the remembered height between two calls.
 */
#include "querybuilder/designer/vtQBGeometry.h"

#include <algorithm>

namespace vtqbgeom {

int SnapGrid(bool hasBuilder, bool snapToGrid, int gridSize) {
    if (!hasBuilder) return DefaultGrid;
    return snapToGrid ? std::max(gridSize, 0) : 0;
}

TvtWindowPlacement PlaceWindow(const TvtWindowPlacement& current, TvtWindowPlacement wanted, int grid,
                               bool inScrollingParent, int hScroll, int vScroll) {
    // A grid of 0 means no snapping and must not reach the % below. With grid 5, a left edge
    // dragged from 20 to 13 gives dx 3: X becomes 10 and the changed width grows by 3, so the
    // right edge stays. A plain move leaves the size alone.
    if (grid > 0) {
        const int dx = wanted.X % grid, dy = wanted.Y % grid;
        wanted.X -= dx;
        wanted.Y -= dy;
        if (wanted.Width != current.Width) wanted.Width += dx;
        if (wanted.Height != current.Height) wanted.Height += dy;
    }
    // Done after snapping, so the content origin wins over the grid.
    if (inScrollingParent) {
        wanted.X = std::max(wanted.X, -hScroll);
        wanted.Y = std::max(wanted.Y, -vScroll);
    }
    return wanted;
}

int MinWindowHeight(int rowHeight) { return FrameHeight + SmallCaptionHeight + 2 * ListBorderWidth + rowHeight + 1; }

// With a minimum of 43, a window 200 high gives {43, 200}; the next call with those values gives
// 200 back. If nothing above 43 was remembered, the height stays and AutoSize is set.
TvtCollapseResult ToggleCollapse(int height, int minHeight, int rememberedHeight) {
    if (!IsCollapsed(height, minHeight)) return {minHeight, height, false};
    if (rememberedHeight > minHeight) return {rememberedHeight, rememberedHeight, false};
    return {height, rememberedHeight, true};
}

TvtQBRect CaptionRect(int width) {
    // Right is kept at or beyond Left, so a very narrow window gives an empty band and not an
    // inverted one.
    return {FrameWidth, FrameWidth, std::max(width - FrameWidth, FrameWidth), FrameWidth + SmallCaptionHeight};
}

// Buttons are laid out from the right edge. With caption.Right at 197 and themed buttons of 14,
// button 0 spans 183 to 197, button 1 169 to 183, and button 2, set 2 pixels apart, 153 to 167.
TvtQBRect CaptionButtonRect(const TvtQBRect& caption, int index, bool themed) {
    const int size = themed ? CaptionButtonSizeThemed : CaptionButtonSizeClassic;
    const int gap = index == 2 ? 2 : 0;
    const int right = caption.Right - index * size - gap;
    return {right - size, caption.Top + 1, right, caption.Top + size + 1};
}

TvtQBRect CaptionIconRect(const TvtQBRect& caption, bool themed) {
    const int size = themed ? CaptionButtonSizeThemed : CaptionButtonSizeClassic;
    return {caption.Left, caption.Top + 1, caption.Left + size, caption.Top + size + 1};
}

TvtCaptionHit CaptionHitTest(const TvtQBRect& caption, TvtQBPoint point, bool derivedTable, bool hasImage,
                             bool themed) {
    if (!caption.Contains(point)) return htNowhere;
    // The buttons are tested before the icon, so they win where a narrow caption makes them
    // overlap.
    if (CaptionButtonRect(caption, 0, themed).Contains(point)) return htClose;
    if (CaptionButtonRect(caption, 1, themed).Contains(point)) return htMinButton;
    if (derivedTable && CaptionButtonRect(caption, 2, themed).Contains(point)) return htMaxButton;
    if (hasImage && CaptionIconRect(caption, themed).Contains(point)) return htSysMenu;
    return htCaption;
}

TvtQBRect CaptionTextRect(const TvtQBRect& caption, bool derivedTable, bool iconShown, bool themed) {
    TvtQBRect r = caption;
    if (iconShown) r.Left = CaptionIconRect(caption, themed).Right;
    r.Right = CaptionButtonRect(caption, derivedTable ? 2 : 1, themed).Left;
    r.Left += 1;
    r.Right -= 2;
    // A caption too narrow for any text gives an empty rectangle.
    if (r.Right < r.Left) r.Right = r.Left;
    return r;
}

TvtQBRect FieldRowRect(bool found, int rowTop, int rowBottom, int listBottom, TvtQBPoint listOrigin,
                       int clientWidth) {
    if (!found) return {0, -SmallCaptionHeight, clientWidth, 0};
    // Rows scrolled out of view collapse onto the list's nearest edge, so a link stays attached to
    // the window. With a list height of 100 and an origin Y of 2, a row from 90 to 106 gives 92 to
    // 102.
    const auto clamp = [&](int v) { return std::min(std::max(v, 0), std::max(listBottom, 0)); };
    return {listOrigin.X, clamp(rowTop) + listOrigin.Y, listOrigin.X + clientWidth, clamp(rowBottom) + listOrigin.Y};
}

TvtScrollRanges PaneScrollRanges(const std::vector<TvtPaneChild>& children, int hPosition, int vPosition,
                                 int hMargin, int vMargin) {
    int right = 0, rightAligned = 0, bottom = 0, bottomAligned = 0;
    for (const TvtPaneChild& c : children) {
        if (!c.Visible) continue;
        // Child positions are relative to the scrolled view, so adding the scroll position gives
        // content coordinates: position 50, Left -30 and Width 120 reach 140. Right-aligned
        // children add up their widths, and one anchored on both sides does not count.
        if (c.Align == caLeft || (c.Align == caNone && c.AnchorLeft && !c.AnchorRight))
            right = std::max(right, hPosition + c.Left + c.Width);
        else if (c.Align == caRight)
            rightAligned += c.Width;
        if (c.Align == caTop || (c.Align == caNone && c.AnchorTop && !c.AnchorBottom))
            bottom = std::max(bottom, vPosition + c.Top + c.Height);
        else if (c.Align == caBottom)
            bottomAligned += c.Height;
    }
    return {right + rightAligned + hMargin, bottom + bottomAligned + vMargin};
}

int WheelBar(bool shift, bool ctrl, bool alt, bool vVisible, bool hVisible) {
    if (ctrl || alt) return 0;
    if (!shift) return vVisible ? 1 : 0;
    return hVisible ? 2 : 0;
}

std::vector<TvtQBPoint> BackgroundTiles(int clientWidth, int clientHeight, int imageWidth, int imageHeight,
                                        int hPosition, int vPosition, bool tile) {
    std::vector<TvtQBPoint> out;
    // Besides having nothing to draw, a size of 0 would divide by zero below and keep the loops
    // from advancing.
    if (imageWidth <= 0 || imageHeight <= 0) return out;
    if (!tile) {
        out.push_back({-hPosition, -vPosition});
        return out;
    }
    // Start at the first tile that reaches into the client area.
    int x0 = -hPosition, y0 = -vPosition;
    // With hPosition 250 and an image 100 wide, x0 goes from -250 to -50, the last tile start at
    // or left of the edge.
    if (x0 < 0) x0 += ((-x0) / imageWidth) * imageWidth;
    if (y0 < 0) y0 += ((-y0) / imageHeight) * imageHeight;
    for (int y = y0; y < clientHeight; y += imageHeight)
        for (int x = x0; x < clientWidth; x += imageWidth) out.push_back({x, y});
    return out;
}

}  // namespace vtqbgeom
