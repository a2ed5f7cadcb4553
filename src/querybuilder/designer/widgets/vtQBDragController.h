#pragma once
// The designer's one in-process drag controller. Drags (a catalog object
// from the metadata tree onto a design pane, a field between lists, a tab
// between union parts) never leave the program, so they run on plain mouse
// events instead of the platform's drag and drop: a left press on a source
// arms a drag, a move of 5 pixels either way starts it, every move asks the
// target under the mouse whether it accepts, releasing over an accepting
// target drops, Escape or a release elsewhere cancels. Positions are the
// events' global ones; while a drag runs the controller filters the whole
// application, where a window system hands it each event for the top-level
// window (a QWindow) before the widget: only the widget's counts. Tests
// drive it with QTest mouse and key events, on widgets and on windows.
//
//   auto& drag = TvtDragController::Instance();
//   drag.AttachSource(tree, [tree](QPoint p) { return payloadAt(p); });
//   drag.RegisterTarget(pane, {accepts, drops, leaves});

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <vector>

class QWidget;

struct TvtDragObject {
    QPointer<QWidget> Source;
    QVariant Data;          // what is dragged (the source's payload)
    QPoint StartGlobal;     // where the press was
};

struct TvtDropTarget {
    // Whether a drop at the point (target coordinates) would be taken;
    // asked on every move over the target. Unset: never.
    std::function<bool(const TvtDragObject&, const QPoint&)> DragOver;
    std::function<void(const TvtDragObject&, const QPoint&)> DragDrop;
    // The mouse left the target (or the drag ended over it without a drop).
    std::function<void(const TvtDragObject&)> DragLeave;
};

class TvtDragController : public QObject {
    Q_OBJECT
public:
    static constexpr int kDragThreshold = 5;
    static TvtDragController& Instance();

    // The payload function answers what a press at the point (source
    // coordinates) would drag; an invalid variant arms nothing. `canStart`,
    // when set, is asked once the mouse passed the threshold: false drops
    // the armed drag (the source's "before drag" event).
    void AttachSource(QWidget* source, std::function<QVariant(const QPoint&)> payloadAt,
                      std::function<bool(const TvtDragObject&)> canStart = {});
    void DetachSource(QWidget* source);
    void RegisterTarget(QWidget* target, TvtDropTarget handlers);
    void UnregisterTarget(QWidget* target);

    bool Armed() const { return armed_; }
    bool Dragging() const { return dragging_; }
    const TvtDragObject& Current() const { return object_; }
    // The target under the mouse and whether it accepts (while dragging).
    QWidget* CurrentTarget() const { return target_; }
    bool Accepted() const { return accepted_; }
    // Ends a drag without dropping (Escape does this).
    void Cancel();

signals:
    void DragStarted();
    // Dropped: a target took the drop; otherwise cancelled or refused.
    void DragEnded(bool dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TvtDragController(QObject* parent) : QObject(parent) {}
    struct TSource {
        QPointer<QWidget> Widget;
        std::function<QVariant(const QPoint&)> PayloadAt;
        std::function<bool(const TvtDragObject&)> CanStart;
    };
    struct TTarget {
        QPointer<QWidget> Widget;
        TvtDropTarget Handlers;
    };
    TSource* FindSource(QObject* widget);
    TTarget* TargetAt(const QPoint& global);
    void Move(const QPoint& global);
    void Release(const QPoint& global);
    void LeaveTarget();
    void Finish(bool dropped);
    void Reset();

    std::vector<TSource> sources_;
    std::vector<TTarget> targets_;
    TvtDragObject object_;
    bool armed_ = false;
    bool dragging_ = false;
    QPointer<QWidget> target_;
    bool accepted_ = false;
};
