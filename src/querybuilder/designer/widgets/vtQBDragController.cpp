#include "querybuilder/designer/widgets/vtQBDragController.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

TvtDragController& TvtDragController::Instance() {
    // Owned by the application, so it goes with it.
    static QPointer<TvtDragController> instance;
    if (!instance)
        instance = new TvtDragController(qApp);
    return *instance;
}

void TvtDragController::AttachSource(QWidget* source, std::function<QVariant(const QPoint&)> payloadAt,
                                     std::function<bool(const TvtDragObject&)> canStart) {
    DetachSource(source);
    sources_.push_back({source, std::move(payloadAt), std::move(canStart)});
    // Mouse events of item views reach their viewport.
    source->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(source))
        area->viewport()->installEventFilter(this);
}

void TvtDragController::DetachSource(QWidget* source) {
    std::erase_if(sources_, [source](const TSource& s) { return !s.Widget || s.Widget == source; });
    if (object_.Source == source)
        Cancel();
}

void TvtDragController::RegisterTarget(QWidget* target, TvtDropTarget handlers) {
    UnregisterTarget(target);
    targets_.push_back({target, std::move(handlers)});
}

void TvtDragController::UnregisterTarget(QWidget* target) {
    if (target_ == target) {
        target_ = nullptr;
        accepted_ = false;
    }
    std::erase_if(targets_, [target](const TTarget& t) { return !t.Widget || t.Widget == target; });
}

TvtDragController::TSource* TvtDragController::FindSource(QObject* widget) {
    for (TSource& s : sources_) {
        if (!s.Widget)
            continue;
        if (s.Widget == widget)
            return &s;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(s.Widget.data()); area && area->viewport() == widget)
            return &s;
    }
    return nullptr;
}

TvtDragController::TTarget* TvtDragController::TargetAt(const QPoint& global) {
    // The widget the user sees under the point decides (stacking and
    // clipping by the parents count): its nearest registered ancestor. No
    // window of ours there: no target.
    QWidget* hit = QApplication::widgetAt(global);
    for (QWidget* w = hit; w; w = w->parentWidget())
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
            if (it->Widget == w)
                return w->isVisible() ? &*it : nullptr;
    return nullptr;
}

bool TvtDragController::eventFilter(QObject* watched, QEvent* event) {
    // While a drag runs this filters the whole application: under a window
    // system a mouse or key event reaches it first for the top-level
    // window (a QWindow, no widget) and then for the widget Qt delivers it
    // to. Only the widget's counts, so each event is seen once and the
    // window's own handling (its mouse grab) stays untouched.
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton || dragging_)
                break;
            if (TSource* s = FindSource(watched)) {
                const QPoint global = e->globalPosition().toPoint();
                const QVariant data = s->PayloadAt(s->Widget->mapFromGlobal(global));
                armed_ = data.isValid();
                if (armed_)
                    object_ = {s->Widget, data, global};
            }
            break;  // the source still sees the press (selection)
        }
        case QEvent::MouseMove: {
            if (!armed_ && !dragging_)
                break;
            Move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return dragging_;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton)
                break;
            if (dragging_) {
                Release(e->globalPosition().toPoint());
                return true;
            }
            armed_ = false;
            break;
        }
        case QEvent::KeyPress:
            if (dragging_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                Cancel();
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

void TvtDragController::Move(const QPoint& global) {
    if (!dragging_) {
        const QPoint d = global - object_.StartGlobal;
        if (std::abs(d.x()) < kDragThreshold && std::abs(d.y()) < kDragThreshold)
            return;
        if (!object_.Source) {
            armed_ = false;
            return;
        }
        armed_ = false;
        if (TSource* s = FindSource(object_.Source); s && s->CanStart && !s->CanStart(object_)) {
            object_ = {};
            return;
        }
        dragging_ = true;
        // Escape may go to whichever widget has the focus.
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::ForbiddenCursor);
        emit DragStarted();
    }
    TTarget* t = TargetAt(global);
    if (!t || t->Widget != target_)
        LeaveTarget();
    if (t) {
        target_ = t->Widget;
        const QPoint local = t->Widget->mapFromGlobal(global);
        accepted_ = t->Handlers.DragOver && t->Handlers.DragOver(object_, local);
    }
    QApplication::changeOverrideCursor(accepted_ ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void TvtDragController::LeaveTarget() {
    if (!target_)
        return;
    for (TTarget& t : targets_)
        if (t.Widget == target_ && t.Handlers.DragLeave)
            t.Handlers.DragLeave(object_);
    target_ = nullptr;
    accepted_ = false;
}

void TvtDragController::Release(const QPoint& global) {
    Move(global);  // the last position decides
    TTarget* t = accepted_ ? TargetAt(global) : nullptr;
    if (!t || !t->Handlers.DragDrop) {
        Finish(false);
        return;
    }
    const auto drop = t->Handlers.DragDrop;
    const TvtDragObject dropped = object_;
    const QPoint local = t->Widget->mapFromGlobal(global);
    // A drop is no leave: the target takes the object instead.
    target_ = nullptr;
    accepted_ = false;
    Reset();
    drop(dropped, local);
    emit DragEnded(true);
}

void TvtDragController::Cancel() {
    if (!dragging_) {
        armed_ = false;
        return;
    }
    Finish(false);
}

void TvtDragController::Finish(bool dropped) {
    LeaveTarget();
    Reset();
    emit DragEnded(dropped);
}

void TvtDragController::Reset() {
    armed_ = false;
    dragging_ = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    object_ = {};
}
