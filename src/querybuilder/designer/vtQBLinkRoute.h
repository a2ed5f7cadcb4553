#pragma once
// A link line's route and hit test, and the link painters without a window
// system: a painter draws through IvtLinkCanvas, which the design pane
// implements over its real canvas (and tests over a recording one).
//
// The route has four points in the link control's client coordinates: the
// edge point on the first window, the end of a 16-pixel stub out of that
// edge, the end of the stub out of the second window, the edge point on the
// second window.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/designer/vtQBGeometry.h"

class TvtQueryBuilder;

namespace vtqblink {

inline constexpr int StubLength = 16;
inline constexpr double HitTolerance = 6.0;

using TvtQBPointArray = std::array<TvtQBPoint, 4>;

struct TvtLinkRoute {
    bool FirstSideRight = false;
    bool SecondSideRight = false;
    // The link control's bounds in the design pane's client coordinates.
    TvtQBRect Bounds;
    TvtQBPointArray Points;
};

// `first` and `second`: each end's field row in the pane's client
// coordinates, with Left and Right replaced by the window's outer edges.
TvtLinkRoute ComputeLinkRoute(const TvtQBRect& first, const TvtQBRect& second);

// The edge point and the stub point of one end (rectangle in the control's
// client coordinates).
void ComputeEdgePoints(const TvtQBRect& rect, bool sideRight, TvtQBPoint& edge, TvtQBPoint& stub);

// The index of the first segment of the polyline the point is near, -1 when
// none.
int HitTestPolyline(const std::vector<TvtQBPoint>& points, TvtQBPoint point, double tolerance);
inline int HitTestPolyline(const TvtQBPointArray& points, TvtQBPoint point, double tolerance) {
    return HitTestPolyline(std::vector<TvtQBPoint>(points.begin(), points.end()), point, tolerance);
}

// ---- painters

// Windows colour values: red in the lowest byte; system colours carry the
// high byte 0xFF and the system colour index (the canvas resolves them).
using TvtColor = int32_t;
inline constexpr TvtColor clBlack = 0x000000;
inline constexpr TvtColor clWhite = 0xFFFFFF;
inline constexpr TvtColor clBtnFace = static_cast<TvtColor>(0xFF00000F);
inline constexpr TvtColor clBtnShadow = static_cast<TvtColor>(0xFF000010);

// Cardinality of a link end as the model derives it from a relation.
enum TvtLinkCardinality { lcNone = 0, lcOne = 1, lcMany = 2 };

// What a painter reads from the link.
struct TvtLinkPaintInfo {
    bool AllRowsFromFirst = false;   // left outer
    bool AllRowsFromSecond = false;  // right outer
    int FirstCardinality = lcNone;
    int SecondCardinality = lcNone;
};

class IvtLinkCanvas {
public:
    virtual ~IvtLinkCanvas() = default;
    virtual void SetPen(TvtColor color, int width) = 0;
    virtual void SetBrush(TvtColor color) = 0;  // solid
    virtual void Polyline(const std::vector<TvtQBPoint>& points) = 0;
    virtual void Polygon(const std::vector<TvtQBPoint>& points) = 0;  // filled with the brush
    virtual void Ellipse(const TvtQBRect& box) = 0;                   // filled with the brush
    // The 16 x 16 cardinality pictures (1 one, 2 many), drawn transparent.
    virtual void DrawPicture(int kind, int left, int top) = 0;
};
inline constexpr int CardinalityPictureSize = 16;

enum TvtMarkStyle { msAccess, msEnterpriseManager };

class TvtQueryBuilderLinkPainter {
public:
    explicit TvtQueryBuilderLinkPainter(TvtQueryBuilder* builder) : builder_(builder) {}
    virtual ~TvtQueryBuilderLinkPainter() = default;
    TvtQueryBuilderLinkPainter(const TvtQueryBuilderLinkPainter&) = delete;
    TvtQueryBuilderLinkPainter& operator=(const TvtQueryBuilderLinkPainter&) = delete;

    virtual void DrawLink(IvtLinkCanvas& canvas, const TvtQBPointArray& points, bool focused, bool firstSideRight,
                          bool secondSideRight, const TvtLinkPaintInfo& link) = 0;
    virtual std::string GetDisplayName() const = 0;
    virtual std::string GetClassName() const = 0;

    TvtQueryBuilder* GetBuilder() const { return builder_; }
    // The component that owns the painter (it takes the painter over).
    void SetBuilder(TvtQueryBuilder* builder) { builder_ = builder; }
    TvtColor GetMarkColor() const { return markColor_; }
    void SetMarkColor(TvtColor v) { Set(markColor_, v); }
    TvtColor GetMarkColorFocused() const { return markColorFocused_; }
    void SetMarkColorFocused(TvtColor v) { Set(markColorFocused_, v); }

    // Called when a property changes its value (the component reapplies its
    // appearance).
    std::function<void()> OnChange;

protected:
    template <class T>
    void Set(T& field, T value) {
        if (field == value) return;
        field = value;
        if (builder_ && OnChange) OnChange();
    }
    static void DrawLinkLine(IvtLinkCanvas& canvas, const TvtQBPointArray& points, TvtColor color, int dy, int width);
    static void DrawBoxBefore(IvtLinkCanvas& canvas, TvtQBPoint center, int dir, int half);
    static void DrawBoxAfter(IvtLinkCanvas& canvas, TvtQBPoint center, int dir, int half);
    static void DrawDiamond(IvtLinkCanvas& canvas, TvtQBPoint center, int r);
    static void DrawCardinalityPicture(IvtLinkCanvas& canvas, TvtQBPoint p, int kind);

private:
    TvtQueryBuilder* builder_;
    TvtColor markColor_ = clBtnFace;
    TvtColor markColorFocused_ = clBtnShadow;
};

class TvtQueryBuilderLinkPainterSimple : public TvtQueryBuilderLinkPainter {
public:
    using TvtQueryBuilderLinkPainter::TvtQueryBuilderLinkPainter;
    void DrawLink(IvtLinkCanvas& canvas, const TvtQBPointArray& points, bool focused, bool firstSideRight,
                  bool secondSideRight, const TvtLinkPaintInfo& link) override;
    std::string GetDisplayName() const override { return "Simple"; }
    static constexpr const char* ClassName = "TvtQueryBuilderLinkPainterSimple";
    std::string GetClassName() const override { return ClassName; }
    TvtColor GetLinkColor() const { return linkColor_; }
    void SetLinkColor(TvtColor v) { Set(linkColor_, v); }
    TvtColor GetLinkShapesColor() const { return linkShapesColor_; }
    void SetLinkShapesColor(TvtColor v) { Set(linkShapesColor_, v); }

private:
    TvtColor linkColor_ = clBlack;
    TvtColor linkShapesColor_ = clWhite;
};

class TvtQueryBuilderLinkPainterMSSQL : public TvtQueryBuilderLinkPainter {
public:
    using TvtQueryBuilderLinkPainter::TvtQueryBuilderLinkPainter;
    void DrawLink(IvtLinkCanvas& canvas, const TvtQBPointArray& points, bool focused, bool firstSideRight,
                  bool secondSideRight, const TvtLinkPaintInfo& link) override;
    std::string GetDisplayName() const override { return "MS SQL Style"; }
    static constexpr const char* ClassName = "TvtQueryBuilderLinkPainterMSSQL";
    std::string GetClassName() const override { return ClassName; }
    TvtColor GetLinkColor() const { return linkColor_; }
    void SetLinkColor(TvtColor v) { Set(linkColor_, v); }
    TvtColor GetLinkColorFocused() const { return linkColorFocused_; }
    void SetLinkColorFocused(TvtColor v) { Set(linkColorFocused_, v); }
    TvtColor GetLinkBorderColor() const { return linkBorderColor_; }
    void SetLinkBorderColor(TvtColor v) { Set(linkBorderColor_, v); }

private:
    TvtColor linkColor_ = clBlack;
    TvtColor linkColorFocused_ = clBtnShadow;
    TvtColor linkBorderColor_ = clBlack;
};

class TvtQueryBuilderLinkPainterAccess : public TvtQueryBuilderLinkPainter {
public:
    using TvtQueryBuilderLinkPainter::TvtQueryBuilderLinkPainter;
    void DrawLink(IvtLinkCanvas& canvas, const TvtQBPointArray& points, bool focused, bool firstSideRight,
                  bool secondSideRight, const TvtLinkPaintInfo& link) override;
    std::string GetDisplayName() const override { return "Access Style"; }
    static constexpr const char* ClassName = "TvtQueryBuilderLinkPainterAccess";
    std::string GetClassName() const override { return ClassName; }
    TvtColor GetLinkColor() const { return linkColor_; }
    void SetLinkColor(TvtColor v) { Set(linkColor_, v); }
    TvtMarkStyle GetMarkStyle() const { return markStyle_; }
    void SetMarkStyle(TvtMarkStyle v) { Set(markStyle_, v); }

private:
    TvtColor linkColor_ = clBlack;
    TvtMarkStyle markStyle_ = msAccess;
};

// The painter classes by class name.
class TvtQueryBuilderLinkPainters {
public:
    using Factory = std::function<std::unique_ptr<TvtQueryBuilderLinkPainter>(TvtQueryBuilder*)>;
    struct Entry {
        std::string ClassName;
        Factory Create;
    };
    void Register(const std::string& className, Factory factory) { entries_.push_back({className, std::move(factory)}); }
    // A painter class under the name its objects answer (T::ClassName), so
    // that a name set and the name read back cannot drift apart.
    template <class T>
    void Register() {
        Register(T::ClassName, [](TvtQueryBuilder* builder) -> std::unique_ptr<TvtQueryBuilderLinkPainter> {
            return std::make_unique<T>(builder);
        });
    }
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The process-wide registry, filled at first use with Simple, MSSQL and
// Access in this order.
TvtQueryBuilderLinkPainters& GetLinkPainters();
void RegisterLinkPainter(TvtQueryBuilderLinkPainters& registry, const std::string& className,
                         TvtQueryBuilderLinkPainters::Factory factory);
// The first class registered under exactly this name (case-sensitive),
// else an Access painter.
std::unique_ptr<TvtQueryBuilderLinkPainter> CreateLinkPainter(const TvtQueryBuilderLinkPainters& registry,
                                                              const std::string& className, TvtQueryBuilder* builder);
// The painter for links whose builder has none (an Access painter).
TvtQueryBuilderLinkPainter& DefaultLinkPainter();

}  // namespace vtqblink
