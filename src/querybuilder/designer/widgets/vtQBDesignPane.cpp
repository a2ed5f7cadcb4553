/*
 * Draws a query part's design area and connects the query model to its widgets. The factory turns
 * a model object into a page, grid, window or link line, and finds the canvas through the part's
 * own control, so a part's page must exist before its windows and lines. Windows are child widgets
 * of the canvas; links are not widgets but routes in canvas coordinates that the canvas paints and
 * hit-tests. A window that moves calls back into the canvas, which routes the touching links again
 * and then fits its size to the windows. Mouse, keyboard, menu and drop input ends in calls on the
 * model or its events.
 */
#include "querybuilder/designer/widgets/vtQBDesignPane.h"

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/designer/widgets/vtQBColors.h"
#include "querybuilder/designer/widgets/vtQBSelectListGrid.h"
#include "querybuilder/designer/widgets/vtQBUnionPartPage.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDragController.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "ui/UiServices.h"
#include "querybuilder/designer/widgets/vtQBQueryTabs.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Built from width and height, not from corners, because QRect's own right() and bottom() lie one
// less than left + width and top + height.
QRect ToQRect(const TvtQBRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

QPolygon ToPolygon(const std::vector<TvtQBPoint>& points) {
    QPolygon polygon;
    for (const TvtQBPoint& p : points)
        polygon << QPoint(p.X, p.Y);
    return polygon;
}

// The union part a link joins datasources of.
TvtUnionSubQuery* PartOf(const TvtLink* link) {
    // A grouped link answers through its group, an ungrouped one through its left datasource. Null
    // is a normal answer: the factory then makes no line.
    if (!link)
        return nullptr;
    if (link->GetGroup())
        return link->GetGroup()->GetUnionSubQuery();
    return link->GetLeftDatasource() ? link->GetLeftDatasource()->GetUnionSubQuery() : nullptr;
}

}  // namespace

// ---- TvtQBPainterLinkCanvas ----

void TvtQBPainterLinkCanvas::SetPen(vtqblink::TvtColor color, int width) {
    p_.setPen(QPen(VtColorToQColor(static_cast<uint32_t>(color), palette_), width));
}

void TvtQBPainterLinkCanvas::SetBrush(vtqblink::TvtColor color) {
    p_.setBrush(VtColorToQColor(static_cast<uint32_t>(color), palette_));
}

// Stays open and unfilled, whereas Polygon below closes the shape and fills it with the current
// brush.
void TvtQBPainterLinkCanvas::Polyline(const std::vector<TvtQBPoint>& points) { p_.drawPolyline(ToPolygon(points)); }

void TvtQBPainterLinkCanvas::Polygon(const std::vector<TvtQBPoint>& points) { p_.drawPolygon(ToPolygon(points)); }

void TvtQBPainterLinkCanvas::Ellipse(const TvtQBRect& box) { p_.drawEllipse(ToQRect(box)); }

// Draws with the current pen's colour, so the picture matches the link line; a kind other than
// lcOne and lcMany draws nothing. With the 16-pixel size and left and top at 0, the "1" has its
// stem at x 8 from y 2 to 14 and its foot from x 5 to 11, while the infinity sign is two loops
// that leave the centre (8, 8) and reach x 1 and x 15.
void TvtQBPainterLinkCanvas::DrawPicture(int kind, int left, int top) {
    // Our own cardinality pictures: a "1" or an infinity sign on a clear
    // 16 x 16 field.
    const int s = vtqblink::CardinalityPictureSize;
    // The smoothing, empty brush and 2-pixel pen are for the picture alone; without the save and
    // restore pair they would carry over to whatever is drawn next with this painter.
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setBrush(Qt::NoBrush);
    QPen pen = p_.pen();
    pen.setWidth(2);
    p_.setPen(pen);
    if (kind == vtqblink::lcOne) {
        const int cx = left + s / 2;
        p_.drawLine(cx, top + 2, cx, top + s - 2);
        p_.drawLine(cx, top + 2, cx - 3, top + 5);
        p_.drawLine(cx - 3, top + s - 2, cx + 3, top + s - 2);
    } else if (kind == vtqblink::lcMany) {
        QPainterPath path;
        const QPointF c(left + s / 2.0, top + s / 2.0);
        path.moveTo(c);
        path.cubicTo(c.x() - 3, c.y() - 5, c.x() - 8, c.y() - 4, c.x() - 7, c.y());
        path.cubicTo(c.x() - 8, c.y() + 4, c.x() - 3, c.y() + 5, c.x(), c.y());
        path.cubicTo(c.x() + 3, c.y() - 5, c.x() + 8, c.y() - 4, c.x() + 7, c.y());
        path.cubicTo(c.x() + 8, c.y() + 4, c.x() + 3, c.y() + 5, c.x(), c.y());
        p_.drawPath(path);
    }
    p_.restore();
}

// ---- TvtQBLinkLine ----

TvtQBLinkLine::TvtQBLinkLine(TvtLink* link, TvtQBDesignCanvas* canvas) : link_(link), canvas_(canvas) {
    // The canvas keeps a plain pointer to the line, so the destructor has to take it out again, or
    // painting and hit tests would reach a freed line.
    if (canvas)
        canvas->AddLink(this);
}

TvtQBLinkLine::~TvtQBLinkLine() {
    if (canvas_)
        canvas_->RemoveLink(this);
}

bool TvtQBLinkLine::Focused() const { return canvas_ && canvas_->FocusedLink() == this; }

void TvtQBLinkLine::UpdateControl(TvtQueryBuilderControlOwner*) { UpdateLink(); }

void TvtQBLinkLine::SetVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    if (canvas_)
        canvas_->InvalidateLink(this);
}

void TvtQBLinkLine::UpdateLink() {
    // Only the geometry is stored in the line. Outer-join flags and cardinalities are read from
    // the link at each paint, so a repaint is enough to show a change in them.
    Realign();
    if (canvas_)
        canvas_->InvalidateLink(this);
}

void TvtQBLinkLine::Realign() {
    if (!canvas_)
        return;
    // Marks the old place while route_ still holds it; the call at the end marks the new one.
    // Without this one the previous drawing would stay on the canvas when the line moves away.
    canvas_->InvalidateLink(this);
    TvtDatasource* first = link_->GetLeftDatasource();
    TvtDatasource* second = link_->GetRightDatasource();
    // An end that is missing or on its way out leaves the last route as it was, as does an end
    // without a window on this canvas.
    if (!first || !second || first->IsDestroying() || second->IsDestroying())
        return;
    TvtQBDatasourceWindow* a = canvas_->WindowOf(first);
    TvtQBDatasourceWindow* b = canvas_->WindowOf(second);
    if (!a || !b)
        return;
    canvas_->CountRealign();
    // The link's left side is the route's first end and its right side the second; paintEvent
    // relies on the same pairing.
    route_ = vtqblink::ComputeLinkRoute(a->LinkRowRect(link_->GetLeftField()), b->LinkRowRect(link_->GetRightField()));
    // The points come in the line's own client coordinates: the canvas keeps
    // them in its own.
    for (TvtQBPoint& p : route_.Points) {
        // With bounds starting at 100, a point at X 5 becomes 105. The bounds themselves do not
        // change, so the shift must be made exactly once for each newly computed route.
        p.X += route_.Bounds.Left;
        p.Y += route_.Bounds.Top;
    }
    routed_ = true;
    canvas_->InvalidateLink(this);
}

// The bounds serve as a quick first test, so the distance to the segments is worked out only for
// points inside them. A line that was never routed or is hidden cannot be hit.
bool TvtQBLinkLine::HitTest(const QPoint& point) const {
    if (!routed_ || !visible_ || !ToQRect(route_.Bounds).contains(point))
        return false;
    // The route is kept in the canvas's coordinates.
    return vtqblink::HitTestPolyline(route_.Points, {point.x(), point.y()}, vtqblink::HitTolerance) >= 0;
}

// The link options and then the builder's deleting event can each refuse. Both are asked before
// BeginUpdate, so a refusal leaves no update open.
void TvtQBLinkLine::Delete() {
    TvtQueryBuilder* builder = canvas_ ? canvas_->Builder() : nullptr;
    if (!builder || link_->IsDestroying())
        return;
    if (builder->LinkOptions().GetLinkManipulations() == lmDeny)
        return;
    if (!builder->Events().DoLinkDeleting(PartOf(link_), link_))
        return;
    builder->BeginUpdate();
    // Freeing the link may take this line with it, so nothing of the line or the link is read
    // afterwards; EndUpdate goes through the local builder pointer.
    TvtQueryBuilderControlOwner::Free(link_);
    builder->EndUpdate();
}

// ---- TvtQBDesignCanvas ----

TvtQBDesignCanvas::TvtQBDesignCanvas(TvtUnionSubQuery* part, TvtQueryBuilder* builder, QWidget* parent)
    : QWidget(parent), part_(part), builder_(builder) {
    setObjectName("DesignCanvas");
    // Qt does not clear the background of such a widget, so paintEvent must fill the whole area it
    // is asked for before drawing anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Key events, and so Delete on a focused link, arrive only while the canvas has the focus. A
    // click gives it; Tab does not stop here.
    setFocusPolicy(Qt::ClickFocus);
}

// Tests isHidden() rather than isVisible(): windows on a pane that is itself not showing still
// count, so the extent is right for a part that is not the active one.
std::vector<TvtQBDatasourceWindow*> TvtQBDesignCanvas::Windows() const {
    std::vector<TvtQBDatasourceWindow*> list;
    for (QObject* child : children())
        if (auto* w = qobject_cast<TvtQBDatasourceWindow*>(child); w && !w->isHidden())
            list.push_back(w);
    return list;
}

std::vector<TvtQBLinkLine*> TvtQBDesignCanvas::VisibleLinks() const {
    std::vector<TvtQBLinkLine*> list;
    for (TvtQBLinkLine* link : links_)
        if (link->Visible())
            list.push_back(link);
    return list;
}

// Null when the datasource has no window control, when its widget is gone, or when the window sits
// on another canvas; a line is therefore not routed between two panes.
TvtQBDatasourceWindow* TvtQBDesignCanvas::WindowOf(TvtDatasource* datasource) const {
    auto* control = datasource ? dynamic_cast<TvtQBDatasourceWindowControl*>(datasource->GetWindow()) : nullptr;
    TvtQBDatasourceWindow* w = control ? control->Window() : nullptr;
    return w && w->parentWidget() == this ? w : nullptr;
}

// Both the line losing the focus and the one gaining it are repainted, since the painter draws a
// focused link differently on request. Null clears the focus.
void TvtQBDesignCanvas::SetFocusedLink(TvtQBLinkLine* link) {
    if (focused_ == link)
        return;
    if (focused_)
        InvalidateLink(focused_);
    focused_ = link;
    if (focused_)
        InvalidateLink(focused_);
}

void TvtQBDesignCanvas::AddLink(TvtQBLinkLine* link) { links_.push_back(link); }

void TvtQBDesignCanvas::RemoveLink(TvtQBLinkLine* link) {
    // Comes first because it reads the line's route. That still works when called from the line's
    // destructor, whose members are alive until its body ends.
    InvalidateLink(link);
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    if (focused_ == link)
        focused_ = nullptr;
}

void TvtQBDesignCanvas::InvalidateLink(const TvtQBLinkLine* link) {
    if (link && link->IsRouted()) {
        // The margin of 2 pixels takes in pen width that spills over the bounds: bounds starting
        // at 100 are repainted from 98. A line without a route has nothing on screen to refresh.
        const QRect r = ToQRect(link->Route().Bounds).adjusted(-2, -2, 2, 2);
        repaints_.push_back(r);
        update(r);
    }
}

namespace {

// The side panels whose metadata tree the widget is, for this builder.
TvtQueryBuilderPanels* MetadataTreeHost(QWidget* source, TvtQueryBuilder* builder) {
    // The nearest panels widget above the source decides. Another widget inside those panels, or
    // the tree of a different builder, gives null and is then treated as a foreign drag.
    for (QWidget* w = source ? source->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* panels = qobject_cast<TvtQueryBuilderPanels*>(w))
            return panels->MetadataTree() == source && panels->Builder() == builder ? panels : nullptr;
    return nullptr;
}

}  // namespace

// Three kinds of source are told apart. A fields list is refused, since links are made on a list
// and not on the bare canvas; this builder's metadata tree is accepted when the drag carries a
// metadata object; any other source is refused unless a handler of the drag-over event sets
// accept.
bool TvtQBDesignCanvas::DragOverAt(const TvtDragObject& object, const QPoint& point) {
    QWidget* source = object.Source.data();
    if (!source || qobject_cast<TvtQBFieldsList*>(source))
        return false;
    if (MetadataTreeHost(source, builder_))
        return object.Data.canConvert<void*>() && object.Data.value<void*>() != nullptr;
    bool accept = false;
    if (builder_)
        builder_->Events().DoDragOver(source, point.x(), point.y(), dsDragMove, accept);
    return accept;
}

void TvtQBDesignCanvas::DropAt(const TvtDragObject& object, const QPoint& point) {
    QWidget* source = object.Source.data();
    if (!source || qobject_cast<TvtQBFieldsList*>(source))
        return;
    // A drop runs model code and the application's event handlers. Their exceptions are shown here
    // instead of travelling back into the drag controller and Qt's event loop.
    try {
        if (TvtQueryBuilderPanels* panels = MetadataTreeHost(source, builder_)) {
            if (auto* metadata = static_cast<TvtMetadataObject*>(object.Data.value<void*>()))
                panels->AddMetadataObject(metadata, point.x(), point.y());
        } else if (builder_) {
            builder_->Events().DoDragDrop(source, point.x(), point.y());
        }
    } catch (...) {
        ShowCurrentException();
    }
}

// The window is already a child of the canvas, which is how Windows() finds it, so only the move
// callback has to be set.
void TvtQBDesignCanvas::AddWindow(TvtQBDatasourceWindow* window) {
    window->OnMoved = [this](TvtQBDatasourceWindow* w) { WindowMoved(w); };
}

void TvtQBDesignCanvas::WindowMoved(TvtQBDatasourceWindow* window) {
    TvtDatasource* ds = window->Datasource();
    // A hidden line's link may be gone already (the line waits to be freed).
    for (TvtQBLinkLine* link : links_)
        if (link->Visible() && (link->Link()->GetLeftDatasource() == ds || link->Link()->GetRightDatasource() == ds))
            link->Realign();
    UpdateExtent();
}

// Sizes the canvas to reach 8 pixels past the farthest window edges, but never smaller than the
// viewport. A single window at (300, 200) of 150 x 100 needs 458 x 308; in a viewport of 400 x 600
// the canvas becomes 458 x 600. It shrinks again when windows move back. The scroll area is two
// parents up because the viewport lies between.
void TvtQBDesignCanvas::UpdateExtent() {
    auto* scroll = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    QSize need(0, 0);
    for (TvtQBDatasourceWindow* w : Windows())
        need = need.expandedTo(QSize(w->x() + w->width() + 8, w->y() + w->height() + 8));
    if (scroll)
        need = need.expandedTo(scroll->viewport()->size());
    if (need != size())
        resize(need);
}

TvtQBLinkLine* TvtQBDesignCanvas::LinkAt(const QPoint& point) const {
    // Searches backwards because paintEvent draws in list order: where lines cross, the one drawn
    // last lies on top and is the one picked.
    for (auto it = links_.rbegin(); it != links_.rend(); ++it)
        if ((*it)->HitTest(point))
            return *it;
    return nullptr;
}

// Callers always get a painter: the one set in the builder's appearance, or the default one when
// there is no builder or none is set.
vtqblink::TvtQueryBuilderLinkPainter& TvtQBDesignCanvas::Painter() {
    vtqblink::TvtQueryBuilderLinkPainter* painter = builder_ ? builder_->Appearance().GetLinkPainter() : nullptr;
    return painter ? *painter : vtqblink::DefaultLinkPainter();
}

void TvtQBDesignCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QColor back = builder_ ? VtColorToQColor(builder_->Appearance().GetBkColor().Value, palette()) : palette().color(QPalette::Dark);
    p.fillRect(event->rect(), back);
    // The background image from the content origin (the canvas's own
    // origin, wherever the pane is scrolled): once at the top left, or
    // tiled across the pane.
    if (builder_ && !builder_->Appearance().GetBkImage().IsEmpty()) {
        const TvtPicture& picture = builder_->Appearance().GetBkImage();
        const std::string key = picture.ResourceName + '\n' + picture.Data;
        // The image is decoded only when its name or data changes, not on each paint. The key is
        // stored before loading, so data that fails to load is not tried again every time. A
        // picture with a name but no data leaves the image empty.
        if (key != bkImageKey_) {
            bkImageKey_ = key;
            bkImage_ = QPixmap();
            if (!picture.Data.empty())
                bkImage_.loadFromData(reinterpret_cast<const uchar*>(picture.Data.data()), uint(picture.Data.size()));
        }
        if (!bkImage_.isNull()) {
            // Tiles are laid from the canvas origin so that partial repaints line up with what is
            // already on screen; the clip keeps that from painting more than the requested area.
            p.setClipRect(event->rect());
            if (builder_->Appearance().GetBkImagePos() == bkipTile)
                p.drawTiledPixmap(rect(), bkImage_);
            else
                p.drawPixmap(0, 0, bkImage_);
            p.setClipping(false);
        }
    }
    TvtQBPainterLinkCanvas canvas(p, palette());
    vtqblink::TvtQueryBuilderLinkPainter& painter = Painter();
    lastPainted_ = 0;
    for (TvtQBLinkLine* link : links_) {
        // Lines whose bounds miss the repainted area are skipped, and lastPainted_ counts only
        // those drawn in this event.
        if (!link->Visible() || !link->IsRouted() || !event->rect().intersects(ToQRect(link->Route().Bounds)))
            continue;
        const TvtLink* l = link->Link();
        vtqblink::TvtLinkPaintInfo info;
        // First means the left datasource here as it does in Realign. Swapping the pairing in one
        // place only would put the outer-join and cardinality marks at the wrong ends.
        info.AllRowsFromFirst = l->GetLeftOuter();
        info.AllRowsFromSecond = l->GetRightOuter();
        info.FirstCardinality = l->GetLeftCardinality();
        info.SecondCardinality = l->GetRightCardinality();
        const vtqblink::TvtLinkRoute& r = link->Route();
        painter.DrawLink(canvas, r.Points, link == focused_, r.FirstSideRight, r.SecondSideRight, info);
        ++lastPainted_;
    }
}

void TvtQBDesignCanvas::mousePressEvent(QMouseEvent* event) {
    if (builder_)
        builder_->SelectInStructureTree(nullptr);
    setFocus();
    // A press on empty canvas finds no line, and the resulting null takes the focus off the
    // current link.
    SetFocusedLink(LinkAt(event->position().toPoint()));
}

void TvtQBDesignCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (TvtQBLinkLine* link = LinkAt(event->position().toPoint())) {
        // When link manipulation is denied the double click still ends here; it does not fall
        // through to the part's properties.
        if (builder_ && builder_->LinkOptions().GetLinkManipulations() != lmDeny)
            link->Link()->ShowPropertiesDialog(0);
        return;
    }
    if (part_)
        part_->ShowPropertiesDialog(0);
}

void TvtQBDesignCanvas::keyPressEvent(QKeyEvent* event) {
    // With a focused link the Delete key is used up even when a modifier is held, though only the
    // plain key deletes. Without one it goes to the base class like other keys.
    if (event->key() == Qt::Key_Delete && focused_) {
        if (event->modifiers() == Qt::NoModifier)
            focused_->Delete();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TvtQBDesignCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Routes depend on where the list rows lie, and Qt may settle the layout of hidden widgets
    // only when they are shown, so the visible lines are routed again.
    for (TvtQBLinkLine* link : links_)
        if (link->Visible())
            link->Realign();
}

void TvtQBDesignCanvas::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted at once, so that Qt does not offer the event to the parent widgets even when no
    // menu comes up.
    event->accept();
    if (!builder_ || !part_)
        return;
    TvtMenuModel* menu = nullptr;
    try {
        if (TvtQBLinkLine* link = LinkAt(event->pos())) {
            // A link whose manipulation is denied has no menu.
            setFocus();
            SetFocusedLink(link);
            if (builder_->LinkOptions().GetLinkManipulations() == lmDeny || link->Link()->IsDestroying())
                return;
            menu = link->Link()->GetPopupMenu(link);
        } else {
            menu = part_->GetWorkAreaPopupMenu(part_->GetMainControl());
        }
        // The returned pointer only tells whether there is a menu; the builder pops up its own
        // shared one, which the model has just filled.
        if (menu)
            builder_->PopupMenuAt(event->globalPos().x(), event->globalPos().y());
    } catch (...) {
        ShowCurrentException();
    }
}

// ---- TvtQBDesignPane ----

TvtQBDesignPane::TvtQBDesignPane(TvtUnionSubQuery* part, TvtQueryBuilder* builder, QWidget* parent)
    : QScrollArea(parent), canvas_(new TvtQBDesignCanvas(part, builder, nullptr)) {
    setObjectName("DesignPane");
    // The canvas is created without a parent; setWidget makes it a child of the viewport and hands
    // its ownership to the scroll area.
    setWidget(canvas_);
    // UpdateExtent sets the canvas size. A resizable widget would have its size managed by the
    // scroll area as well, and the two would compete.
    setWidgetResizable(false);
    canvas_->resize(viewport()->size());
    // Drops land on what the viewport shows: its points are the canvas's
    // moved by the scroll position.
    TvtDragController::Instance().RegisterTarget(
        viewport(), {[this](const TvtDragObject& o, const QPoint& p) {
                         // With the pane scrolled down by 50, a viewport point at y 10 is y 60 on
                         // the canvas.
                         return canvas_->DragOverAt(o, canvas_->mapFrom(viewport(), p));
                     },
                     [this](const TvtDragObject& o, const QPoint& p) { canvas_->DropAt(o, canvas_->mapFrom(viewport(), p)); },
                     {}});
}

// The registered callbacks hold this pane, so they must go before it does; the viewport still
// exists while this body runs.
TvtQBDesignPane::~TvtQBDesignPane() { TvtDragController::Instance().UnregisterTarget(viewport()); }

// An unchanged height is left alone because new margins resize the viewport, which runs
// resizeEvent and asks the tab sheet to realign.
void TvtQBDesignPane::SetBarRoom(int height) {
    if (viewportMargins().top() != height) {
        setViewportMargins(0, height, 0, 0);
        canvas_->UpdateExtent();
        update();
    }
}

// The strip above the viewport belongs to the scroll area itself, while a scroll area's paintEvent
// serves the viewport, so the strip is filled here. The temporary painter ends with its statement,
// before the base class handles the same event.
bool TvtQBDesignPane::event(QEvent* event) {
    if (event->type() == QEvent::Paint && BarRoom() > 0) {
        TvtQueryBuilder* builder = canvas_->Builder();
        const QColor back = builder ? VtColorToQColor(builder->Appearance().GetBkColor().Value, palette())
                                    : palette().color(QPalette::Dark);
        const QRect inner = contentsRect();
        QPainter(this).fillRect(QRect(inner.left(), inner.top(), inner.width(), BarRoom()), back);
    }
    return QScrollArea::event(event);
}

// The base class goes first, then the canvas is fitted to the new viewport, and the builder is
// told the visible size and not that of the whole canvas. Only the nearest tab sheet above is
// asked to realign.
void TvtQBDesignPane::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    canvas_->UpdateExtent();
    if (canvas_->Builder())
        canvas_->Builder()->SetBounds(viewport()->width(), viewport()->height());
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<TvtQBQueryTabSheet*>(w)) {
            sheet->RequestRealign();
            break;
        }
}

void TvtQBDesignPane::wheelEvent(QWheelEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The modifiers must match exactly: Ctrl, or Ctrl with Shift, selects no bar, and the event is
    // ignored so that a parent may take it.
    QScrollBar* bar = mods == Qt::NoModifier        ? verticalScrollBar()
                      : mods == Qt::ShiftModifier ? horizontalScrollBar()
                                                  : nullptr;
    // Shift turns some mice's wheel into a horizontal one.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (!bar || !bar->isVisible() || delta == 0) {
        event->ignore();
        return;
    }
    // Turning the wheel up gives a positive delta and must lower the value: at 200, a delta of 120
    // leads to 80. setValue keeps the result within the bar's range.
    bar->setValue(bar->value() - delta);
    event->accept();
}

// The control owns the pane; deleting null does nothing, so a pane that is already gone needs no
// check.
TvtQBDesignPaneControl::~TvtQBDesignPaneControl() { delete pane_.data(); }

void TvtQBDesignPaneControl::UpdateControl(TvtQueryBuilderControlOwner*) {
    // Repaints with the current appearance settings; it does not route any link.
    if (pane_)
        pane_->Canvas()->update();
}

void TvtQBDesignPaneControl::SetVisible(bool) {
    // The stack shows the active part's pane.
}

// ---- TvtQBDesignControlFactory ----

TvtQBDesignControlFactory::TvtQBDesignControlFactory(TvtQueryBuilder* builder, TvtQBQueryTabs* tabs)
    : builder_(builder), tabs_(tabs) {
    if (tabs)
        tabs->SetBuilder(builder);
}

// Null for a part without a control or with one of another kind. Windows and link lines are then
// not created.
TvtQBDesignPane* TvtQBDesignControlFactory::PaneOf(TvtUnionSubQuery* part) {
    auto* control = part ? dynamic_cast<TvtQBDesignPaneControl*>(part->GetControl(0)) : nullptr;
    return control ? control->Pane() : nullptr;
}

// Falls back from the active subquery to the main query, and from its active part to its first
// one. The result is still null when that part has no pane.
TvtQBDesignPane* TvtQBDesignControlFactory::CurrentPane() const {
    if (!tabs_)
        return nullptr;
    TvtSubQuery* sub = builder_->GetActiveSubQuery();
    if (!sub)
        sub = &builder_->GetQuery();
    TvtUnionSubQuery* part = sub->GetActiveUnionSubQuery();
    if (!part)
        part = sub->GetFirstUnionSubQuery();
    return PaneOf(part);
}

// Each kind expects one type of owner. The cast checks it, and a wrong owner or a missing host
// widget yields null instead of a control.
std::unique_ptr<IvtControl> TvtQBDesignControlFactory::CreateControl(TvtControlKind kind,
                                                                     TvtQueryBuilderControlOwner* owner) {
    switch (kind) {
        case TvtControlKind::UnionPartPage: {
            auto* part = dynamic_cast<TvtUnionSubQuery*>(owner);
            QStackedWidget* stack = TvtQBQueryTabs::PartStack(part);
            if (!part || !stack)
                return nullptr;
            // The design pane over the columns panel with the grid.
            auto* page = new TvtQBUnionPartPage(part, builder_, stack);
            TvtQBQueryTabs::PlacePartPage(part, page);
            return std::make_unique<TvtQBUnionPartPageControl>(page);
        }
        case TvtControlKind::SelectListGrid: {
            auto* list = dynamic_cast<TvtSelectList*>(owner);
            // The grid lives in the columns panel of the part's page, so it can only be made once
            // that page exists.
            TvtQBUnionPartPage* page = list ? TvtQBUnionPartPage::Of(list->GetUnionSubQuery()) : nullptr;
            if (!page)
                return nullptr;
            auto* grid = new TvtQBSelectListGrid(list, builder_, page->ColumnsPanel());
            page->ColumnsPanel()->layout()->addWidget(grid);
            return std::make_unique<TvtQBSelectListGridControl>(grid);
        }
        case TvtControlKind::QueryTabSheet:
            return tabs_ ? tabs_->CreateTabSheet(dynamic_cast<TvtSubQuery*>(owner)) : nullptr;
        case TvtControlKind::UnionButton:
        case TvtControlKind::UnionOperator:
        case TvtControlKind::LeftBracket:
        case TvtControlKind::RightBracket: return CreateUnionNavControl(kind, owner);
        case TvtControlKind::DatasourceWindow: {
            auto* ds = dynamic_cast<TvtDatasource*>(owner);
            TvtQBDesignPane* pane = ds ? PaneOf(ds->GetUnionSubQuery()) : nullptr;
            if (!pane)
                return nullptr;
            auto* window = new TvtQBDatasourceWindow(ds, builder_, pane->Canvas());
            // Until its window exists the datasource answers its own bounds.
            window->SetStoredBounds({ds->GetLeft(), ds->GetTop(), ds->GetWidth(), ds->GetHeight()});
            // Connected before show(), so that moves and resizes from then on reach the canvas.
            pane->Canvas()->AddWindow(window);
            window->show();
            return std::make_unique<TvtQBDatasourceWindowControl>(window);
        }
        case TvtControlKind::LinkLine: {
            auto* link = dynamic_cast<TvtLink*>(owner);
            TvtQBDesignPane* pane = PaneOf(PartOf(link));
            if (!pane)
                return nullptr;
            // The line starts without a route and is neither painted nor hit until Realign has
            // found the windows of both its datasources.
            return std::make_unique<TvtQBLinkLine>(link, pane->Canvas());
        }
        default: return nullptr;
    }
}

// A zero timer runs the call from the event loop, after the current handler has returned. With the
// tabs as its context the call is dropped if they are destroyed first; without tabs nothing
// cancels it.
void TvtQBDesignControlFactory::Post(int, std::function<void()> call) {
    if (tabs_)
        QTimer::singleShot(0, tabs_.data(), std::move(call));
    else
        QTimer::singleShot(0, std::move(call));
}
