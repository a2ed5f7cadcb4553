#pragma once
// A datasource window on the design pane: a child widget with a frame, a
// painted caption band (icon place, caption text ended with an ellipsis,
// the collapse/restore and close buttons) and the list of the datasource's
// fields. A check box outputs the field (or removes its rows), a double
// click adds one more row for it, Delete (without modifiers) closes the
// window, which deletes the datasource after the builder allows it.
//
// The window is a plain widget; the model reaches it through
// TvtQBDatasourceWindowControl, which frees the widget when the model lets
// the control go (or does nothing when Qt freed it with its pane first).
// The model frees the datasource at once but the window later: an event
// handler may remove the datasource under the window, so the window asks
// the datasource's life token before touching it again.
//
// The fields list is both a source and a target of the drag controller: a
// field dragged onto a field of another window of the same pane makes a
// link (the source becomes the link's first end); anything else dragged
// over a window is the pane's to take or refuse.

#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/designer/vtQBGeometry.h"
#include "querybuilder/designer/widgets/vtQBControls.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TvtDatasource;
class TvtMetadataField;
class TvtQueryBuilder;
class TvtQBDatasourceWindow;
class TSQLQualifiedName;
class QListWidgetItem;
class TvtQBDesignCanvas;
struct TvtDragObject;

// The picture of the key column: the option's own image data when it has
// some, else our painted key for the built-in resource name; empty
// otherwise.
QPixmap FieldMarkPicture(const std::string& resourceName, const std::string& data);

// The fields list: row 0 may be the all-columns item (no field).
class TvtQBFieldsList : public TvtCheckListBox {
    Q_OBJECT
public:
    explicit TvtQBFieldsList(TvtQBDatasourceWindow* window);
    ~TvtQBFieldsList() override;
    TvtQBDatasourceWindow* Window() const { return window_; }
    TvtMetadataField* FieldAt(int row) const;
    // Whether the row is the all-columns item.
    bool IsAllColumnsRow(int row) const;
    void DrawListItem(QPainter& painter, int index, const QRect& rect, bool selected) override;
    // The slices the last drawn row took, left to right (tests and the
    // screenshots read them): the column's draw-order index and its span.
    struct TSlice {
        int Column;
        int Left, Right;
    };
    const std::vector<TSlice>& LastSlices() const { return lastSlices_; }

    // A field of another list dragged over this one (viewport point): would
    // a drop make a link? Fires the builder's drag-over event when the rules
    // allow. Drags that are not a field of this pane go to the pane.
    bool LinkDragOver(const TvtDragObject& object, const QPoint& point);
    void LinkDrop(const TvtDragObject& object, const QPoint& point);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The window's menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct TLinkEnds;
    bool LinkEndsAt(const TvtDragObject& object, const QPoint& point, TLinkEnds& ends) const;
    void OptionsChanged(void* sender);
    QPoint ToCanvas(const QPoint& viewportPoint) const;

    TvtQBDatasourceWindow* window_;
    TvtQueryBuilder* builder_;  // the window's, kept for the destructor
    bool checkPressed_ = false;
    std::vector<TSlice> lastSlices_;
    QPixmap markPicture_;
    std::string markKey_;
};

class TvtQBDatasourceWindow : public QWidget {
    Q_OBJECT
public:
    TvtQBDatasourceWindow(TvtDatasource* datasource, TvtQueryBuilder* builder, QWidget* pane);

    // Nil once the model freed the datasource (the window goes later).
    TvtDatasource* Datasource() const { return life_.expired() ? nullptr : datasource_; }
    // The pane's canvas the window sits on.
    TvtQBDesignCanvas* Canvas() const;
    TvtQueryBuilder* Builder() const { return builder_; }
    TvtQBFieldsList* FieldsList() const { return list_; }
    QString Caption() const { return caption_; }
    // The caption band and a caption button in window coordinates.
    QRect CaptionBand() const;
    QRect CaptionButton(int index) const;
    bool IsCollapsed() const;
    // The caption picture: the index the builder's Add Object options give
    // the datasource's kind (-1: none), and whether it is drawn (the
    // builder's UseTableIcons and a picture at that index).
    int ImageIndex() const;
    bool IconShown() const;
    QRect CaptionIcon() const;
    // The list's background is the builder's TableColor.
    void ApplyTableColor();

    // What the model asks of the window.
    void FillFields(TvtMetadataFieldsList* fields);
    void SetCheckedFields(const std::vector<TvtMetadataField*>& fields);
    void SetCaption(const std::string& text);
    void AutoSizeHeight();
    void UpdateAppearance();
    // Moves and sizes through the grid and the pane's origin; answers the
    // bounds taken.
    TvtRect PlaceAt(const TvtRect& wanted);
    // The row a link attaches to, in the pane's coordinates, with the
    // window's outer left and right edges; the caption band when the field
    // has no row.
    TvtQBRect LinkRowRect(const TSQLQualifiedName* field) const;

    // Closes the window: the datasource goes (after the builder allows),
    // later, never inside the handler that asked.
    void Release();
    void ToggleCollapse();
    // Pops the datasource's menu up at a screen point (the model fills the
    // builder's shared menu; nothing once the datasource has gone).
    void ShowMenu(const QPoint& globalPos);

    // The bounds the datasource held before its window was made (all zero:
    // none); LoadFromDatasource places the window by them.
    void SetStoredBounds(const TvtRect& bounds) { stored_ = bounds; }
    const TvtRect& StoredBounds() const { return stored_; }

    // Set by the pane: called after the window moved or was resized.
    std::function<void(TvtQBDatasourceWindow*)> OnMoved;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class TvtQBFieldsList;
    void ItemChanged(QListWidgetItem* item);
    void FieldDoubleClicked(int row);
    int MinHeight() const;
    bool HasAllColumnsItem() const;

    TvtDatasource* datasource_;
    std::weak_ptr<char> life_;
    TvtQueryBuilder* builder_;
    TvtQBFieldsList* list_;
    QString caption_;
    int restoreHeight_ = 0;
    TvtRect stored_;
    bool filling_ = false;
    bool notified_ = false;  // a move or resize event came during PlaceAt
    // Moving by the caption and sizing by the frame.
    enum TDragMode { dmNone, dmMove, dmLeft, dmRight, dmBottom, dmBottomRight } dragMode_ = dmNone;
    QPoint dragOrigin_;  // in the pane's coordinates
    QRect dragStart_;
    int pressedButton_ = -1;
    bool iconPressed_ = false;
};

// The model's handle on a window.
class TvtQBDatasourceWindowControl : public IvtDatasourceControl, public IvtDatasourceBinding {
public:
    explicit TvtQBDatasourceWindowControl(TvtQBDatasourceWindow* window) : window_(window) {}
    ~TvtQBDatasourceWindowControl() override;
    TvtQBDatasourceWindow* Window() const { return window_.data(); }

    void UpdateControl(TvtQueryBuilderControlOwner* owner) override;
    void SetVisible(bool visible) override;
    void FillFields(TvtBaseSQLContext* context, TvtMetadataFieldsList* fields) override;
    void SetCheckedFields(const std::vector<TvtMetadataField*>& fields) override;
    void SetCaption(const std::string& text) override;
    void AutoSizeHeight() override;
    TvtRect GetBounds() const override;
    TvtRect SetBounds(const TvtRect& bounds) override;
    void StoreBounds(TvtDatasource* datasource) override;
    void LoadFromDatasource(TvtDatasource* datasource) override;

private:
    QPointer<TvtQBDatasourceWindow> window_;
};
