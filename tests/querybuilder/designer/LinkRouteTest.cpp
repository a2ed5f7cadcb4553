// Link lines: the route and the control's bounds for windows side by side,
// close together and stacked; the polyline hit test (6 pixels hit, 7 miss)
// checked against a brute-force distance; the painters' shapes through a
// recording canvas; the painter registry and its default.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "querybuilder/designer/vtQBLinkRoute.h"

namespace {

using namespace vtqblink;

// The route's points in the pane's coordinates.
std::vector<TvtQBPoint> InPane(const TvtLinkRoute& r) {
    std::vector<TvtQBPoint> out;
    for (TvtQBPoint p : r.Points) out.push_back({p.X + r.Bounds.Left, p.Y + r.Bounds.Top});
    return out;
}

TEST(LinkRoute, SidesStubsAndBounds) {
    struct Case {
        const char* what;
        TvtQBRect first, second;
        bool firstRight, secondRight;
        TvtQBRect bounds;
        std::vector<TvtQBPoint> points;
    };
    const Case cases[] = {
        {"second window 60 pixels to the right", {10, 40, 170, 56}, {230, 60, 390, 76}, true, false,
         {166, 20, 234, 80}, {{170, 48}, {186, 48}, {214, 68}, {230, 68}}},
        {"second window to the left", {300, 40, 400, 56}, {10, 30, 170, 46}, false, true, {166, 10, 304, 60},
         {{300, 48}, {284, 48}, {186, 38}, {170, 38}}},
        // A gap of 5: from 16 left of the right window's left edge to 16
        // right of the left window's right edge, plus the margin of 4.
        {"gap of 5 pixels", {10, 40, 170, 56}, {175, 40, 335, 56}, true, false, {155, 20, 190, 60},
         {{170, 48}, {186, 48}, {159, 48}, {175, 48}}},
        {"stacked, left edges closer", {10, 40, 170, 56}, {20, 140, 300, 156}, false, false, {-10, 20, 24, 160},
         {{10, 48}, {-6, 48}, {4, 148}, {20, 148}}},
        {"stacked, right edges closer", {10, 40, 170, 56}, {100, 140, 180, 156}, true, true, {166, 20, 200, 160},
         {{170, 48}, {186, 48}, {196, 148}, {180, 148}}},
        {"same column, equal distances: left", {10, 140, 170, 156}, {10, 40, 170, 56}, false, false,
         {-10, 20, 14, 160}, {{10, 148}, {-6, 148}, {-6, 48}, {10, 48}}},
    };
    for (const Case& c : cases) {
        const TvtLinkRoute r = ComputeLinkRoute(c.first, c.second);
        EXPECT_EQ(r.FirstSideRight, c.firstRight) << c.what;
        EXPECT_EQ(r.SecondSideRight, c.secondRight) << c.what;
        EXPECT_EQ(r.Bounds, c.bounds) << c.what;
        EXPECT_EQ(InPane(r), c.points) << c.what;
        // Every point lies inside the control, 4 pixels from its sides.
        for (TvtQBPoint p : r.Points) {
            EXPECT_GE(p.X, 4) << c.what;
            EXPECT_LE(p.X, r.Bounds.Width() - 4) << c.what;
            EXPECT_GE(p.Y, 20) << c.what;
            EXPECT_LE(p.Y, r.Bounds.Height() - 4) << c.what;
        }
    }
    // A row of odd height: its middle is halved toward zero.
    TvtQBPoint edge, stub;
    ComputeEdgePoints({0, -7, 10, 0}, true, edge, stub);
    EXPECT_EQ(edge, (TvtQBPoint{10, -3}));
    EXPECT_EQ(stub, (TvtQBPoint{26, -3}));
}

TEST(LinkHitTest, StraightSegmentsSixPixelsHitSevenMiss) {
    const std::vector<TvtQBPoint> line{{0, 10}, {16, 10}, {16, 50}, {40, 50}};
    struct Case {
        TvtQBPoint p;
        int expected;
    };
    const Case cases[] = {
        {{8, 16}, 0},  {{8, 4}, 0},   {{8, 17}, -1}, {{8, 3}, -1},   // horizontal stub
        {{-1, 10}, -1},                                              // beyond its end
        {{22, 30}, 1}, {{10, 30}, 1}, {{23, 30}, -1}, {{9, 30}, -1}, // vertical segment
        {{16, 10}, 0},                                               // shared point: the first segment
        {{30, 56}, 2}, {{30, 57}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTestPolyline(line, c.p, HitTolerance), c.expected) << c.p.X << "," << c.p.Y;
}

// The smallest Manhattan distance from the point to the rounded line.
double BruteDistance(TvtQBPoint a, TvtQBPoint b, TvtQBPoint p) {
    const bool xMajor = std::abs(b.X - a.X) >= std::abs(b.Y - a.Y);
    const int a0 = xMajor ? a.X : a.Y, a1 = xMajor ? b.X : b.Y;
    const int m0 = xMajor ? a.Y : a.X, m1 = xMajor ? b.Y : b.X;
    const int pa = xMajor ? p.X : p.Y, pm = xMajor ? p.Y : p.X;
    double best = 1e9;
    for (int t = std::min(a0, a1); t <= std::max(a0, a1); ++t) {
        const double minor = std::round(m0 + (t - a0) * static_cast<double>(m1 - m0) / (a1 - a0));
        best = std::min(best, std::abs(t - pa) + std::abs(minor - pm));
    }
    return best;
}

TEST(LinkHitTest, SlantedSegmentsAgreeWithTheNearestPoint) {
    // Slopes below and above one, both directions, a 45-degree line.
    const std::vector<std::pair<TvtQBPoint, TvtQBPoint>> segments{
        {{16, 10}, {116, 60}}, {{116, 60}, {16, 10}}, {{20, 100}, {40, 10}},
        {{0, 0}, {50, 50}},    {{200, 5}, {30, 90}},  {{10, 10}, {13, 70}},
    };
    int hits = 0, checked = 0;
    for (const auto& [a, b] : segments)
        for (int x = std::min(a.X, b.X) - 10; x <= std::max(a.X, b.X) + 10; x += 3)
            for (int y = std::min(a.Y, b.Y) - 10; y <= std::max(a.Y, b.Y) + 10; y += 3) {
                const bool expected = BruteDistance(a, b, {x, y}) <= HitTolerance;
                const int got = HitTestPolyline(std::vector<TvtQBPoint>{a, b}, {x, y}, HitTolerance);
                EXPECT_EQ(got == 0, expected) << a.X << "," << a.Y << "-" << b.X << "," << b.Y << " at " << x << ","
                                              << y;
                hits += expected;
                ++checked;
            }
    EXPECT_GT(hits, 100);
    EXPECT_GT(checked, hits * 2);
    // On the line, 6 pixels beside it, 7 beside it.
    const std::vector<TvtQBPoint> s{{16, 10}, {116, 60}};
    EXPECT_EQ(HitTestPolyline(s, {66, 35}, HitTolerance), 0);
    EXPECT_EQ(HitTestPolyline(s, {66, 41}, HitTolerance), 0);
    EXPECT_EQ(HitTestPolyline(s, {66, 42}, HitTolerance), -1);
    EXPECT_EQ(HitTestPolyline(std::vector<TvtQBPoint>{}, {0, 0}, HitTolerance), -1);
    EXPECT_EQ(HitTestPolyline(std::vector<TvtQBPoint>{{1, 1}}, {1, 1}, HitTolerance), -1);
}

// Writes every canvas call as one line.
class RecordingCanvas : public IvtLinkCanvas {
public:
    void SetPen(TvtColor color, int width) override { Log << "pen " << std::hex << color << std::dec << " " << width << "\n"; }
    void SetBrush(TvtColor color) override { Log << "brush " << std::hex << color << std::dec << "\n"; }
    void Polyline(const std::vector<TvtQBPoint>& points) override { Log << "line" << Points(points) << "\n"; }
    void Polygon(const std::vector<TvtQBPoint>& points) override { Log << "polygon" << Points(points) << "\n"; }
    void Ellipse(const TvtQBRect& r) override {
        Log << "ellipse " << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom << "\n";
    }
    void DrawPicture(int kind, int left, int top) override { Log << "picture " << kind << " " << left << "," << top << "\n"; }
    std::string Text() const { return Log.str(); }
    std::ostringstream Log;

private:
    static std::string Points(const std::vector<TvtQBPoint>& points) {
        std::string s;
        for (TvtQBPoint p : points) s += " " + std::to_string(p.X) + "," + std::to_string(p.Y);
        return s;
    }
};

// Left window's right edge at x 20, right window's left edge at x 100.
const TvtQBPointArray Route{{{20, 30}, {36, 30}, {84, 50}, {100, 50}}};

std::string Draw(TvtQueryBuilderLinkPainter& painter, bool focused, TvtLinkPaintInfo info) {
    RecordingCanvas canvas;
    painter.DrawLink(canvas, Route, focused, true, false, info);
    return canvas.Text();
}

TEST(LinkPainters, SimpleStyle) {
    TvtQueryBuilderLinkPainterSimple p(nullptr);
    // All rows from the first: an arrowhead at the first end; the second end
    // gets a small ellipse pointing into the pane (left side).
    EXPECT_EQ(Draw(p, false, {true, false, lcNone, lcNone}),
              "pen 0 1\nline 20,30 36,30 84,50 100,50\nbrush ffffff\npen 0 1\n"
              "polygon 20,30 28,26 28,34\nellipse 92,46 100,54\n");
    EXPECT_EQ(Draw(p, true, {false, true, lcNone, lcNone}),
              "pen 0 2\nline 20,30 36,30 84,50 100,50\nbrush ffffff\npen 0 1\n"
              "ellipse 20,26 28,34\npolygon 100,50 92,46 92,54\n");
}

TEST(LinkPainters, MSSQLStyle) {
    TvtQueryBuilderLinkPainterMSSQL p(nullptr);
    // The diamond sits halfway between the stubs, boxes before and after it.
    EXPECT_EQ(Draw(p, false, {true, true, lcNone, lcNone}),
              "pen 0 1\nline 20,30 36,30 84,50 100,50\nbrush ff000010\npen 0 1\n"
              "polygon 60,33 53,33 53,47 60,47\npolygon 60,33 67,33 67,47 60,47\n"
              "polygon 60,33 67,40 60,47 53,40\n");
    EXPECT_EQ(Draw(p, false, {}),
              "pen 0 1\nline 20,30 36,30 84,50 100,50\nbrush ff000010\npen 0 1\npolygon 60,33 67,40 60,47 53,40\n");
}

TEST(LinkPainters, AccessStyle) {
    TvtQueryBuilderLinkPainterAccess p(nullptr);
    // One to many, no outer join: thick stubs with their pictures above, no
    // end marks.
    EXPECT_EQ(Draw(p, false, {false, false, lcOne, lcMany}),
              "pen 0 1\nline 20,30 36,30 84,50 100,50\n"
              "pen 0 2\nline 20,30 36,30\npicture 1 20,10\n"
              "pen 0 2\nline 100,50 84,50\npicture 2 84,30\n"
              "brush 0\npen 0 1\n");
    // All rows from the first without cardinalities: the arrowhead at the
    // second end points into the second window; a dot at the first end.
    EXPECT_EQ(Draw(p, false, {true, false, lcNone, lcNone}),
              "pen 0 1\nline 20,30 36,30 84,50 100,50\nbrush 0\npen 0 1\n"
              "ellipse 20,28 24,32\npolygon 100,50 96,46 96,54\n");
    // With cardinalities the first end is marked only because the second
    // side keeps all its rows.
    EXPECT_EQ(Draw(p, false, {false, true, lcOne, lcMany}),
              "pen 0 1\nline 20,30 36,30 84,50 100,50\n"
              "pen 0 2\nline 20,30 36,30\npicture 1 20,10\n"
              "pen 0 2\nline 100,50 84,50\npicture 2 84,30\n"
              "brush 0\npen 0 1\npolygon 20,30 24,26 24,34\n");
    // An unknown cardinality value draws no picture.
    EXPECT_EQ(Draw(p, false, {false, false, 7, lcNone}).find("picture"), std::string::npos);

    p.SetMarkStyle(msEnterpriseManager);
    EXPECT_EQ(Draw(p, true, {true, false, lcNone, lcNone}),
              "pen 0 2\nline 20,30 36,30 84,50 100,50\nbrush ff000010\npen 0 1\n"
              "polygon 60,33 53,33 53,47 60,47\npolygon 60,33 67,40 60,47 53,40\n");
    EXPECT_NE(Draw(p, false, {}).find("brush ff00000f"), std::string::npos) << "unfocused mark colour";
}

TEST(LinkPainters, RegistryAndDefault) {
    const TvtQueryBuilderLinkPainters& r = GetLinkPainters();
    ASSERT_GE(r.Entries().size(), 3u);
    EXPECT_EQ(r.Entries()[0].ClassName, "TvtQueryBuilderLinkPainterSimple");
    EXPECT_EQ(r.Entries()[1].ClassName, "TvtQueryBuilderLinkPainterMSSQL");
    EXPECT_EQ(r.Entries()[2].ClassName, "TvtQueryBuilderLinkPainterAccess");

    struct Case {
        const char* name;
        const char* className;
        const char* display;
    };
    const Case cases[] = {
        {"TvtQueryBuilderLinkPainterSimple", "TvtQueryBuilderLinkPainterSimple", "Simple"},
        {"TvtQueryBuilderLinkPainterMSSQL", "TvtQueryBuilderLinkPainterMSSQL", "MS SQL Style"},
        {"TvtQueryBuilderLinkPainterAccess", "TvtQueryBuilderLinkPainterAccess", "Access Style"},
        {"tvtquerybuilderlinkpaintermssql", "TvtQueryBuilderLinkPainterAccess", "Access Style"},  // case counts
        {"", "TvtQueryBuilderLinkPainterAccess", "Access Style"},
        {"NoSuchPainter", "TvtQueryBuilderLinkPainterAccess", "Access Style"},
    };
    for (const Case& c : cases) {
        auto p = CreateLinkPainter(r, c.name, nullptr);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->GetClassName(), c.className) << c.name;
        EXPECT_EQ(p->GetDisplayName(), c.display) << c.name;
    }

    // A class registered later is found; the first of equal names wins.
    TvtQueryBuilderLinkPainters own;
    RegisterLinkPainter(own, "Mine", [](TvtQueryBuilder* b) { return std::make_unique<TvtQueryBuilderLinkPainterSimple>(b); });
    RegisterLinkPainter(own, "Mine", [](TvtQueryBuilder* b) { return std::make_unique<TvtQueryBuilderLinkPainterMSSQL>(b); });
    EXPECT_EQ(CreateLinkPainter(own, "Mine", nullptr)->GetDisplayName(), "Simple");

    TvtQueryBuilderLinkPainter& d = DefaultLinkPainter();
    EXPECT_EQ(d.GetClassName(), "TvtQueryBuilderLinkPainterAccess");
    EXPECT_EQ(d.GetBuilder(), nullptr);
    EXPECT_EQ(&d, &DefaultLinkPainter());
    EXPECT_EQ(d.GetMarkColor(), clBtnFace);
    EXPECT_EQ(d.GetMarkColorFocused(), clBtnShadow);
}

}  // namespace
