#pragma once
// The design pane of a union part: a scroll area whose canvas paints the
// background and every link line (through the link painters over a
// QPainter), with the datasource windows as child widgets above it, so
// lines run over the background and under the windows. A link is an
// object registered with the canvas (route, sides, bounds, focus), not a
// widget: the canvas hit-tests the links at 6 pixels before a click falls
// through to the pane. Moving a window realigns only its links and repaints
// only their old and new bounds.
//
// TvtQBDesignControlFactory makes the model's controls for a query builder
// component: the sub-queries' tabs with their union navigation bars
// (vtQBQueryTabs.h), the union parts' panes (in their sub-query's tab),
// the datasource windows and the link lines. It is also the component's
// deferred-call queue (queued calls on the event loop).

#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/designer/vtQBLinkRoute.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBColors.h"

#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QStackedWidget;
class TvtQBQueryTabs;
class TvtLink;
class TvtDatasource;
class TvtQBDatasourceWindow;
class TvtQBDesignCanvas;
struct TvtDragObject;

// The painters' canvas over a QPainter.
class TvtQBPainterLinkCanvas : public vtqblink::IvtLinkCanvas {
public:
    explicit TvtQBPainterLinkCanvas(QPainter& painter, const QPalette& palette) : p_(painter), palette_(palette) {}
    void SetPen(vtqblink::TvtColor color, int width) override;
    void SetBrush(vtqblink::TvtColor color) override;
    void Polyline(const std::vector<TvtQBPoint>& points) override;
    void Polygon(const std::vector<TvtQBPoint>& points) override;
    void Ellipse(const TvtQBRect& box) override;
    void DrawPicture(int kind, int left, int top) override;

private:
    QPainter& p_;
    const QPalette& palette_;
};

// A link's line on the pane.
class TvtQBLinkLine : public IvtLinkControl {
public:
    TvtQBLinkLine(TvtLink* link, TvtQBDesignCanvas* canvas);
    ~TvtQBLinkLine() override;
    TvtLink* Link() const { return link_; }
    // Bounds and points in the canvas's coordinates.
    const vtqblink::TvtLinkRoute& Route() const { return route_; }
    bool IsRouted() const { return routed_; }
    bool Focused() const;

    void UpdateControl(TvtQueryBuilderControlOwner* owner) override;
    void SetVisible(bool visible) override;
    void UpdateLink() override;
    void Realign() override;
    bool Visible() const { return visible_; }
    // Whether a point of the canvas is on the line (6 pixels).
    bool HitTest(const QPoint& point) const;
    // Delete on a focused link: the link goes when the options and the
    // builder's event allow.
    void Delete();

private:
    TvtLink* link_;
    QPointer<TvtQBDesignCanvas> canvas_;
    vtqblink::TvtLinkRoute route_;
    bool routed_ = false;
    bool visible_ = false;
};

class TvtQBDesignCanvas : public QWidget {
    Q_OBJECT
public:
    TvtQBDesignCanvas(TvtUnionSubQuery* part, TvtQueryBuilder* builder, QWidget* parent);
    TvtUnionSubQuery* Part() const { return part_; }
    TvtQueryBuilder* Builder() const { return builder_; }
    const std::vector<TvtQBLinkLine*>& Links() const { return links_; }
    // The lines shown (a line whose link went is hidden until it is freed).
    std::vector<TvtQBLinkLine*> VisibleLinks() const;
    std::vector<TvtQBDatasourceWindow*> Windows() const;
    TvtQBDatasourceWindow* WindowOf(TvtDatasource* datasource) const;
    TvtQBLinkLine* FocusedLink() const { return focused_; }
    void SetFocusedLink(TvtQBLinkLine* link);

    void AddLink(TvtQBLinkLine* link);
    void RemoveLink(TvtQBLinkLine* link);
    // Repaints a link's area (its bounds) on the canvas.
    void InvalidateLink(const TvtQBLinkLine* link);
    void AddWindow(TvtQBDatasourceWindow* window);
    // A window moved or was sized: its links follow; the canvas grows.
    void WindowMoved(TvtQBDatasourceWindow* window);
    void UpdateExtent();
    // The topmost link under a point (6 pixels), or nil.
    TvtQBLinkLine* LinkAt(const QPoint& point) const;
    // The builder's painter, shared by every pane of the builder (the
    // default Access-style painter when the builder has none).
    vtqblink::TvtQueryBuilderLinkPainter& Painter();
    // How many link lines the last paint drew.
    int LastPaintedLinks() const { return lastPainted_; }
    // Counters for tests and the bench: link realignments since the last
    // reset, and the rectangles asked to repaint.
    int RealignCount() const { return realigns_; }
    const std::vector<QRect>& RepaintRequests() const { return repaints_; }
    void ResetCounters() {
        realigns_ = 0;
        repaints_.clear();
    }
    void CountRealign() { ++realigns_; }

    // Drops onto the pane (canvas coordinates): a catalog object from the
    // builder's metadata tree is added at the point; a field being dragged
    // is refused; anything else is the builder's drag events' to decide.
    bool DragOverAt(const TvtDragObject& object, const QPoint& point);
    void DropAt(const TvtDragObject& object, const QPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The menu of the link under the point (6 pixels), else the pane's.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Rows of lists filled while hidden are laid out only now: the lines
    // find their rows again.
    void showEvent(QShowEvent* event) override;

private:
    TvtUnionSubQuery* part_;
    TvtQueryBuilder* builder_;
    std::vector<TvtQBLinkLine*> links_;
    TvtQBLinkLine* focused_ = nullptr;
    int lastPainted_ = 0;
    // The builder's background image as last decoded.
    std::string bkImageKey_;
    QPixmap bkImage_;
    int realigns_ = 0;
    std::vector<QRect> repaints_;
};

class TvtQBDesignPane : public QScrollArea {
    Q_OBJECT
public:
    TvtQBDesignPane(TvtUnionSubQuery* part, TvtQueryBuilder* builder, QWidget* parent = nullptr);
    ~TvtQBDesignPane() override;
    TvtQBDesignCanvas* Canvas() const { return canvas_; }
    // The strip a union bar at the top sits in, above the canvas, in the
    // pane's background colour: the canvas and its windows start below it.
    void SetBarRoom(int height);
    int BarRoom() const { return viewportMargins().top(); }

protected:
    // Paints the bar's strip.
    bool event(QEvent* event) override;
    // Its tab lays the union bar out again (a page made while hidden has
    // its size only now).
    void resizeEvent(QResizeEvent* event) override;
    // Without modifiers the wheel scrolls the vertical bar, with Shift alone
    // the horizontal one, by the wheel's delta; only a bar that is shown.
    void wheelEvent(QWheelEvent* event) override;

private:
    TvtQBDesignCanvas* canvas_;
};

// The model's handle on a union part's pane.
class TvtQBDesignPaneControl : public IvtControl {
public:
    explicit TvtQBDesignPaneControl(TvtQBDesignPane* pane) : pane_(pane) {}
    ~TvtQBDesignPaneControl() override;
    TvtQBDesignPane* Pane() const { return pane_.data(); }
    void UpdateControl(TvtQueryBuilderControlOwner* owner) override;
    void SetVisible(bool visible) override;

private:
    QPointer<TvtQBDesignPane> pane_;
};

class TvtQBDesignControlFactory : public IvtControlFactory, public IvtDeferredCallQueue {
public:
    // The sub-queries' tabs go into `tabs`, each part's pane into its
    // sub-query's tab.
    TvtQBDesignControlFactory(TvtQueryBuilder* builder, TvtQBQueryTabs* tabs);
    std::unique_ptr<IvtControl> CreateControl(TvtControlKind kind, TvtQueryBuilderControlOwner* owner) override;
    void Post(int message, std::function<void()> call) override;

    // The pane of a union part (nil when it has none).
    static TvtQBDesignPane* PaneOf(TvtUnionSubQuery* part);
    // The pane of the active union part, else the first one.
    TvtQBDesignPane* CurrentPane() const;

private:
    TvtQueryBuilder* builder_;
    QPointer<TvtQBQueryTabs> tabs_;
};
