/*
 * Lays out, hit-tests and paints the line that links two windows. ComputeLinkRoute picks the side
 * on which the line leaves each window and yields four points relative to the route's own bounds:
 * first edge, first stub end, second stub end, second edge. The painters rely on that order,
 * putting end marks at points 0 and 3 and centre marks midway between points 1 and 2. Each painter
 * draws the line first, then sets its own pen and brush for the shapes on top. Painters are
 * created by class name from a shared registry, with the Access style as fallback.
 */
#include "querybuilder/designer/vtQBLinkRoute.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vtqblink {

// The edge point sits at half the window's height and the stub end lies StubLength outside the
// window at the same height. A rect with Top 10 and Bottom 31 gives Y = 20, as the integer
// division drops the half.
void ComputeEdgePoints(const TvtQBRect& rect, bool sideRight, TvtQBPoint& edge, TvtQBPoint& stub) {
    edge = {sideRight ? rect.Right : rect.Left, (rect.Top + rect.Bottom) / 2};
    stub = {edge.X + (sideRight ? StubLength : -StubLength), edge.Y};
}

TvtLinkRoute ComputeLinkRoute(const TvtQBRect& a, const TvtQBRect& b) {
    TvtLinkRoute route;
    int x = 0, w = 0;
    // The comparison is strict, so windows that touch or overlap horizontally fall through to the
    // same-side cases below.
    if (b.Left > a.Right) {
        route.FirstSideRight = true;
        route.SecondSideRight = false;
        x = a.Right;
        w = b.Left - a.Right;
    } else if (a.Left > b.Right) {
        route.FirstSideRight = false;
        route.SecondSideRight = true;
        x = b.Right;
        w = a.Left - b.Right;
    } else if (std::abs(a.Left - b.Left) <= std::abs(a.Right - b.Right)) {
        // Neither window is clear of the other, so both ends leave on the side where the edges are
        // closer, left on a tie. The span runs from the outermost stub end to the inner of the two
        // edges, which makes it at least StubLength wide.
        route.FirstSideRight = route.SecondSideRight = false;
        x = std::min(a.Left, b.Left) - StubLength;
        w = std::max(a.Left, b.Left) - x;
    } else {
        route.FirstSideRight = route.SecondSideRight = true;
        x = std::min(a.Right, b.Right);
        w = std::max(a.Right, b.Right) + StubLength - x;
    }
    const int top = std::min(a.Top, b.Top);
    const int h = std::max(a.Bottom, b.Bottom) - top;
    if (w < StubLength) {
        // Windows closer than a stub: both stubs still lie inside.
        x = x + w - StubLength;
        // With a.Right = 100 and b.Left = 105, x becomes 105 - StubLength and the right end x + w
        // becomes 100 + StubLength, so the crossing stubs both fit.
        w = 2 * StubLength - w;
    }
    // Room for the cardinality pictures above, 4 pixels below and aside.
    route.Bounds = {x - 4, top - 20, x - 4 + w + 8, top - 20 + h + 24};
    // The points are computed from shifted copies, so they count from the top left corner of
    // Bounds; add that corner to get back to the coordinates of a and b.
    const TvtQBRect r1 = a.Offset(-route.Bounds.Left, -route.Bounds.Top);
    const TvtQBRect r2 = b.Offset(-route.Bounds.Left, -route.Bounds.Top);
    ComputeEdgePoints(r1, route.FirstSideRight, route.Points[0], route.Points[1]);
    // The second window fills the array from the back, so that the polyline runs edge, stub, stub,
    // edge.
    ComputeEdgePoints(r2, route.SecondSideRight, route.Points[3], route.Points[2]);
    return route;
}

namespace {

bool Between(int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// A slanted segment: the Manhattan distance from the point to the line's
// pixels (the minor coordinate rounded at each step of the major axis).
// Only steps within the tolerance of the point's major coordinate can be
// near enough, so those are measured one by one: a halving search over
// this distance stalls on its flat stretches (45-degree lines, rounding)
// and near the segment's ends, and would miss points on the line.
bool NearSlanted(TvtQBPoint p0, TvtQBPoint p1, TvtQBPoint point, double tolerance) {
    // Walking along the longer axis keeps the slope within -1 to 1, so each step has one pixel.
    // The divisor a1 - a0 can't be zero here, because the caller sends only segments that differ
    // in both X and Y.
    const bool xMajor = std::abs(p1.X - p0.X) >= std::abs(p1.Y - p0.Y);
    const int a0 = xMajor ? p0.X : p0.Y, a1 = xMajor ? p1.X : p1.Y;
    const int m0 = xMajor ? p0.Y : p0.X, m1 = xMajor ? p1.Y : p1.X;
    const int pa = xMajor ? point.X : point.Y, pm = xMajor ? point.Y : point.X;
    const double slope = static_cast<double>(m1 - m0) / (a1 - a0);
    const int reach = static_cast<int>(std::floor(tolerance)) + 1;
    const int lo = std::max(std::min(a0, a1), pa - reach), hi = std::min(std::max(a0, a1), pa + reach);
    // For the line (0,0)-(10,5), the point (4,3) and tolerance 1, t runs from 2 to 6; at t = 4 the
    // rounded minor is 2 and the distance 0 + 1 is a hit. A point too far past an end leaves lo >
    // hi and the loop doesn't run.
    for (int t = lo; t <= hi; ++t) {
        const double minor = std::round(m0 + (t - a0) * slope);
        if (std::abs(t - pa) + std::abs(minor - pm) <= tolerance) return true;
    }
    return false;
}

}  // namespace

// Answers the index of the first segment hit, so a point on a shared corner belongs to the earlier
// segment; -1 means no hit, also for fewer than two points.
int HitTestPolyline(const std::vector<TvtQBPoint>& points, TvtQBPoint point, double tolerance) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const TvtQBPoint p0 = points[i], p1 = points[i + 1];
        bool hit;
        // A segment of zero length is caught here too, which keeps it away from the division in
        // NearSlanted.
        if (p0.X == p1.X)
            hit = Between(point.Y, p0.Y, p1.Y) && std::abs(point.X - p0.X) <= tolerance;
        else if (p0.Y == p1.Y)
            hit = Between(point.X, p0.X, p1.X) && std::abs(point.Y - p0.Y) <= tolerance;
        else
            hit = NearSlanted(p0, p1, point, tolerance);
        if (hit) return static_cast<int>(i);
    }
    return -1;
}

// ---- painters

void TvtQueryBuilderLinkPainter::DrawLinkLine(IvtLinkCanvas& canvas, const TvtQBPointArray& points, TvtColor color,
                                              int dy, int width) {
    // The points are copied because dy shifts the whole line without touching the caller's route.
    std::vector<TvtQBPoint> line(points.begin(), points.end());
    if (dy != 0)
        for (TvtQBPoint& p : line) p.Y += dy;
    canvas.SetPen(color, width);
    canvas.Polyline(line);
}

// Draws the half of a square that lies against dir from c. For c = (50,20), dir 1 and half 7 it
// covers X 43 to 50 and Y 13 to 27; DrawBoxAfter covers X 50 to 57, so the two together frame a
// diamond of radius 7.
void TvtQueryBuilderLinkPainter::DrawBoxBefore(IvtLinkCanvas& canvas, TvtQBPoint c, int dir, int half) {
    canvas.Polygon({{c.X, c.Y - half}, {c.X - dir * half, c.Y - half}, {c.X - dir * half, c.Y + half}, {c.X, c.Y + half}});
}

void TvtQueryBuilderLinkPainter::DrawBoxAfter(IvtLinkCanvas& canvas, TvtQBPoint c, int dir, int half) {
    canvas.Polygon({{c.X, c.Y - half}, {c.X + dir * half, c.Y - half}, {c.X + dir * half, c.Y + half}, {c.X, c.Y + half}});
}

void TvtQueryBuilderLinkPainter::DrawDiamond(IvtLinkCanvas& canvas, TvtQBPoint c, int r) {
    canvas.Polygon({{c.X, c.Y - r}, {c.X + r, c.Y}, {c.X, c.Y + r}, {c.X - r, c.Y}});
}

// Centres the picture on p.X with its bottom 4 pixels above p.Y; kinds other than lcOne and lcMany
// draw nothing.
void TvtQueryBuilderLinkPainter::DrawCardinalityPicture(IvtLinkCanvas& canvas, TvtQBPoint p, int kind) {
    if (kind != lcOne && kind != lcMany) return;
    canvas.DrawPicture(kind, p.X - CardinalityPictureSize / 2, p.Y - CardinalityPictureSize - 4);
}

namespace {

// Sorts the corners, since a mark with dir -1 gives its X values in descending order.
TvtQBRect Box(int x0, int y0, int x1, int y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// An arrowhead whose tip touches the window edge, or a small ellipse.
void DrawEndMark(IvtLinkCanvas& canvas, TvtQBPoint p, int dir, bool flag, int length, int ellipseHalf) {
    // dir points away from the window, so the tip stays on the edge and the body extends outwards:
    // p = (100,50), dir 1 and length 8 put the base at X 108, from Y 46 to 54.
    if (flag)
        canvas.Polygon({{p.X, p.Y}, {p.X + length * dir, p.Y - 4}, {p.X + length * dir, p.Y + 4}});
    else
        canvas.Ellipse(Box(p.X, p.Y - ellipseHalf, p.X + length * dir, p.Y + ellipseHalf));
}

int Dir(bool sideRight) { return sideRight ? 1 : -1; }

TvtQBPoint MidPoint(TvtQBPoint a, TvtQBPoint b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }

}  // namespace

// Here an arrowhead marks the side whose own rows are all kept, the reverse of the Access
// painter's msAccess style; the other ends get an ellipse.
void TvtQueryBuilderLinkPainterSimple::DrawLink(IvtLinkCanvas& canvas, const TvtQBPointArray& p, bool focused,
                                                bool firstSideRight, bool secondSideRight,
                                                const TvtLinkPaintInfo& link) {
    DrawLinkLine(canvas, p, linkColor_, 0, focused ? 2 : 1);
    canvas.SetBrush(linkShapesColor_);
    canvas.SetPen(linkColor_, 1);
    DrawEndMark(canvas, p[0], Dir(firstSideRight), link.AllRowsFromFirst, 8, 4);
    DrawEndMark(canvas, p[3], Dir(secondSideRight), link.AllRowsFromSecond, 8, 4);
}

void TvtQueryBuilderLinkPainterMSSQL::DrawLink(IvtLinkCanvas& canvas, const TvtQBPointArray& p, bool focused, bool,
                                               bool, const TvtLinkPaintInfo& link) {
    DrawLinkLine(canvas, p, linkColor_, 0, focused ? 2 : 1);
    canvas.SetBrush(linkColorFocused_);
    canvas.SetPen(linkBorderColor_, 1);
    const TvtQBPoint c = MidPoint(p[1], p[2]);
    // dir leads from the first window to the second, so the box before the centre is on the first
    // window's side even when that window stands on the right.
    const int dir = p[0].X > p[3].X ? -1 : 1;
    if (link.AllRowsFromFirst) DrawBoxBefore(canvas, c, dir, 7);
    if (link.AllRowsFromSecond) DrawBoxAfter(canvas, c, dir, 7);
    // The diamond comes last so that it covers the boxes' shared edge at the centre.
    DrawDiamond(canvas, c, 7);
}

void TvtQueryBuilderLinkPainterAccess::DrawLink(IvtLinkCanvas& canvas, const TvtQBPointArray& p, bool focused,
                                                bool firstSideRight, bool secondSideRight,
                                                const TvtLinkPaintInfo& link) {
    DrawLinkLine(canvas, p, linkColor_, 0, focused ? 2 : 1);
    // A side with a cardinality gets its stub redrawn 2 pixels wide, with the picture above the
    // stub's middle.
    if (link.FirstCardinality != lcNone) {
        canvas.SetPen(linkColor_, 2);
        canvas.Polyline({p[0], p[1]});
        DrawCardinalityPicture(canvas, {(p[0].X + p[1].X) / 2, p[0].Y}, link.FirstCardinality);
    }
    if (link.SecondCardinality != lcNone) {
        canvas.SetPen(linkColor_, 2);
        canvas.Polyline({p[3], p[2]});
        DrawCardinalityPicture(canvas, {(p[3].X + p[2].X) / 2, p[3].Y}, link.SecondCardinality);
    }
    if (markStyle_ == msAccess) {
        canvas.SetBrush(linkColor_);
        canvas.SetPen(linkColor_, 1);
        // The arrowhead points into the window opposite to the side whose
        // rows are all kept.
        if (link.AllRowsFromSecond || link.FirstCardinality == lcNone)
            DrawEndMark(canvas, p[0], Dir(firstSideRight), link.AllRowsFromSecond, 4, 2);
        // An end that has a cardinality and needs no arrowhead stays without a mark; the ellipse
        // appears only where the cardinality is lcNone.
        if (link.AllRowsFromFirst || link.SecondCardinality == lcNone)
            DrawEndMark(canvas, p[3], Dir(secondSideRight), link.AllRowsFromFirst, 4, 2);
    } else {
        canvas.SetBrush(focused ? GetMarkColorFocused() : GetMarkColor());
        canvas.SetPen(linkColor_, 1);
        const TvtQBPoint c = MidPoint(p[1], p[2]);
        // The direction comes from the stub ends, the same two points whose middle carries the
        // diamond.
        const int dir = p[2].X < p[1].X ? -1 : 1;
        if (link.AllRowsFromFirst) DrawBoxBefore(canvas, c, dir, 7);
        if (link.AllRowsFromSecond) DrawBoxAfter(canvas, c, dir, 7);
        DrawDiamond(canvas, c, 7);
    }
}

// ---- registry

TvtQueryBuilderLinkPainters& GetLinkPainters() {
    // Filled once, on the first call; every caller gets the same object by reference, so painters
    // registered later are seen by all.
    static TvtQueryBuilderLinkPainters registry = [] {
        TvtQueryBuilderLinkPainters r;
        r.Register<TvtQueryBuilderLinkPainterSimple>();
        r.Register<TvtQueryBuilderLinkPainterMSSQL>();
        r.Register<TvtQueryBuilderLinkPainterAccess>();
        return r;
    }();
    return registry;
}

void RegisterLinkPainter(TvtQueryBuilderLinkPainters& registry, const std::string& className,
                         TvtQueryBuilderLinkPainters::Factory factory) {
    registry.Register(className, std::move(factory));
}

// The first entry whose name matches exactly, case included, creates the painter, and the caller
// owns the result. An unknown name gives an Access painter for the same builder.
std::unique_ptr<TvtQueryBuilderLinkPainter> CreateLinkPainter(const TvtQueryBuilderLinkPainters& registry,
                                                              const std::string& className, TvtQueryBuilder* builder) {
    for (const auto& e : registry.Entries())
        if (e.ClassName == className) return e.Create(builder);
    return std::make_unique<TvtQueryBuilderLinkPainterAccess>(builder);
}

// One shared painter without a builder, which lives until the program ends; callers only borrow
// it, and a change made through the reference shows for all of them.
TvtQueryBuilderLinkPainter& DefaultLinkPainter() {
    static TvtQueryBuilderLinkPainterAccess painter(nullptr);
    return painter;
}

}  // namespace vtqblink
