// The design pane's geometry: grid snapping that keeps the dragged edge's
// opposite edge, the scrolled origin, collapse and restore, the caption
// buttons' hit test, the field row a link attaches to, scroll ranges and
// background tiles.

#include <gtest/gtest.h>

#include "querybuilder/designer/vtQBGeometry.h"

namespace {

using namespace vtqbgeom;

TEST(PaneGeometry, PlacementSnapsToTheGridAndKeepsTheFarEdges) {
    struct Case {
        const char* what;
        TvtWindowPlacement current, wanted;
        int grid;
        bool scrolling;
        int hScroll, vScroll;
        TvtWindowPlacement expected;
    };
    const Case cases[] = {
        {"moved to x 37 on grid 8", {40, 16, 100, 80}, {37, 16, 100, 80}, 8, false, 0, 0, {32, 16, 100, 80}},
        {"moved on both axes", {40, 16, 100, 80}, {45, 23, 100, 80}, 8, false, 0, 0, {40, 16, 100, 80}},
        {"left edge dragged to 37: right edge stays at 140", {40, 16, 100, 80}, {37, 16, 103, 80}, 8, false, 0, 0,
         {32, 16, 108, 80}},
        {"top edge dragged to 21: bottom edge stays at 101", {40, 24, 100, 77}, {40, 21, 100, 80}, 8, false, 0, 0,
         {40, 16, 100, 85}},
        {"right edge dragged: nothing to keep", {40, 16, 100, 80}, {40, 16, 117, 80}, 8, false, 0, 0,
         {40, 16, 117, 80}},
        {"snapping off", {40, 16, 100, 80}, {37, 19, 100, 80}, 0, false, 0, 0, {37, 19, 100, 80}},
        {"no builder: grid 5", {40, 16, 100, 80}, {37, 19, 100, 80}, SnapGrid(false, true, 8), false, 0, 0,
         {35, 15, 100, 80}},
        {"past the origin, not scrolled", {10, 10, 100, 80}, {-20, -7, 100, 80}, 0, true, 0, 0, {0, 0, 100, 80}},
        {"past the origin, scrolled by 30 and 12", {10, 10, 100, 80}, {-50, -20, 100, 80}, 0, true, 30, 12,
         {-30, -12, 100, 80}},
        {"within the scrolled origin", {10, 10, 100, 80}, {-20, -5, 100, 80}, 0, true, 30, 12, {-20, -5, 100, 80}},
        {"negative and snapped, then clamped", {10, 10, 100, 80}, {-13, -3, 100, 80}, 8, true, 0, 0,
         {0, 0, 100, 80}},
        {"outside a scrolling pane no clamp", {10, 10, 100, 80}, {-20, -7, 100, 80}, 0, false, 0, 0,
         {-20, -7, 100, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceWindow(c.current, c.wanted, c.grid, c.scrolling, c.hScroll, c.vScroll), c.expected) << c.what;
    EXPECT_EQ(SnapGrid(true, true, 8), 8);
    EXPECT_EQ(SnapGrid(true, false, 8), 0);
    EXPECT_EQ(SnapGrid(false, false, 8), DefaultGrid);
}

TEST(PaneGeometry, CollapseRemembersAndRestores) {
    const int min = MinWindowHeight(16);
    EXPECT_EQ(min, FrameHeight + SmallCaptionHeight + 2 * ListBorderWidth + 16 + 1);

    TvtCollapseResult r = ToggleCollapse(200, min, 0);
    EXPECT_EQ(r.Height, min);
    EXPECT_EQ(r.RememberedHeight, 200);
    EXPECT_FALSE(r.AutoSize);
    EXPECT_TRUE(IsCollapsed(r.Height, min));

    r = ToggleCollapse(r.Height, min, r.RememberedHeight);
    EXPECT_EQ(r.Height, 200);
    EXPECT_FALSE(r.AutoSize);

    // A remembered height not above the minimum: the window sizes itself.
    for (int remembered : {0, min - 5, min}) {
        r = ToggleCollapse(min, min, remembered);
        EXPECT_TRUE(r.AutoSize) << remembered;
        EXPECT_EQ(r.Height, min);
    }
}

TEST(PaneGeometry, CaptionButtonsAndTheirHitTest) {
    const TvtQBRect caption = CaptionRect(200);
    EXPECT_EQ(caption, (TvtQBRect{FrameWidth, FrameWidth, 200 - FrameWidth, FrameWidth + SmallCaptionHeight}));
    const int right = caption.Right, top = caption.Top;
    EXPECT_EQ(CaptionButtonRect(caption, 0), (TvtQBRect{right - 14, top + 1, right, top + 15}));
    EXPECT_EQ(CaptionButtonRect(caption, 1), (TvtQBRect{right - 28, top + 1, right - 14, top + 15}));
    EXPECT_EQ(CaptionButtonRect(caption, 2), (TvtQBRect{right - 44, top + 1, right - 30, top + 15}));
    EXPECT_EQ(CaptionButtonRect(caption, 1, false), (TvtQBRect{right - 24, top + 1, right - 12, top + 13}));

    struct Case {
        TvtQBPoint p;
        bool derived, image;
        TvtCaptionHit expected;
    };
    const Case cases[] = {
        {{right - 7, top + 7}, false, false, htClose},
        {{right - 20, top + 7}, false, false, htMinButton},
        {{right - 37, top + 7}, true, false, htMaxButton},
        {{right - 37, top + 7}, false, false, htCaption},  // a table has no third button
        {{right - 29, top + 7}, true, false, htCaption},   // the 2-pixel gap
        {{caption.Left + 3, top + 7}, false, true, htSysMenu},
        {{caption.Left + 3, top + 7}, false, false, htCaption},
        {{right - 7, top}, false, false, htCaption},  // above the buttons
        {{100, caption.Bottom}, false, false, htNowhere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionHitTest(caption, c.p, c.derived, c.image), c.expected) << c.p.X << "," << c.p.Y;

    // The text runs from one pixel after the icon to two before the buttons.
    EXPECT_EQ(CaptionTextRect(caption, false, true).Left, caption.Left + 14 + 1);
    EXPECT_EQ(CaptionTextRect(caption, false, false).Right, right - 28 - 2);
    EXPECT_EQ(CaptionTextRect(caption, true, false).Right, right - 44 - 2);
    // A window narrower than its buttons has an empty text rectangle, never
    // a negative one.
    const TvtQBRect narrow = CaptionTextRect(CaptionRect(20), true, true);
    EXPECT_GE(narrow.Width(), 0);
}

TEST(PaneGeometry, FieldRowRectangles) {
    // No row: the caption band above the client area.
    EXPECT_EQ(FieldRowRect(false, 0, 0, 100, {2, 3}, 150), (TvtQBRect{0, -SmallCaptionHeight, 150, 0}));
    // A visible row moves into the window's client coordinates.
    EXPECT_EQ(FieldRowRect(true, 32, 48, 100, {2, 3}, 150), (TvtQBRect{2, 35, 152, 51}));
    // Rows scrolled out above or below stick to the list's edges.
    EXPECT_EQ(FieldRowRect(true, -40, -24, 100, {2, 3}, 150), (TvtQBRect{2, 3, 152, 3}));
    EXPECT_EQ(FieldRowRect(true, 96, 112, 100, {2, 3}, 150), (TvtQBRect{2, 99, 152, 103}));
}

TEST(PaneGeometry, ScrollRangesOverTheVisibleChildren) {
    std::vector<TvtPaneChild> children{{10, 10, 200, 100}, {230, 10, 200, 150}};
    EXPECT_EQ(PaneScrollRanges(children, 0, 0), (TvtScrollRanges{430, 160}));
    // Scrolled: positions are relative to the view, the range is not.
    std::vector<TvtPaneChild> scrolled{{-40, -20, 200, 100}, {180, -20, 200, 150}};
    EXPECT_EQ(PaneScrollRanges(scrolled, 50, 30), (TvtScrollRanges{430, 160}));
    // Hidden children and those anchored to both sides do not count;
    // right- and bottom-aligned ones add their size; the margin is added.
    children.push_back({900, 900, 50, 50, caNone, true, true, false, false, false});
    children.push_back({700, 10, 50, 50, caNone, true, true, true, true});
    children.push_back({0, 0, 30, 40, caRight});
    children.push_back({0, 0, 30, 40, caBottom});
    EXPECT_EQ(PaneScrollRanges(children, 0, 0, 4, 6), (TvtScrollRanges{430 + 30 + 4, 160 + 40 + 6}));
    EXPECT_EQ(PaneScrollRanges({}, 0, 0), (TvtScrollRanges{0, 0}));
}

TEST(PaneGeometry, WheelAndBackground) {
    EXPECT_EQ(WheelBar(false, false, false, true, true), 1);
    EXPECT_EQ(WheelBar(true, false, false, true, true), 2);
    EXPECT_EQ(WheelBar(false, false, false, false, true), 0);
    EXPECT_EQ(WheelBar(true, false, false, true, false), 0);
    EXPECT_EQ(WheelBar(false, true, false, true, true), 0);
    EXPECT_EQ(WheelScroll(100, 120), -20);

    EXPECT_EQ(BackgroundTiles(100, 50, 40, 30, 10, 5, false), (std::vector<TvtQBPoint>{{-10, -5}}));
    const auto tiles = BackgroundTiles(100, 50, 40, 30, 0, 0, true);
    EXPECT_EQ(tiles.size(), 6u);
    // Scrolled by 50: the first column starts at -10, still covering x 0.
    const auto scrolled = BackgroundTiles(100, 50, 40, 30, 50, 0, true);
    ASSERT_FALSE(scrolled.empty());
    EXPECT_EQ(scrolled.front(), (TvtQBPoint{-10, 0}));
    EXPECT_EQ(scrolled.size(), 6u);
    EXPECT_TRUE(BackgroundTiles(100, 50, 0, 30, 0, 0, true).empty());
}

}  // namespace
