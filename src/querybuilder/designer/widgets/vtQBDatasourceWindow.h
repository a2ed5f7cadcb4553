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

#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/designer/vtQBGeometry.h"
#include "querybuilder/designer/widgets/vtQBControls.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class TvtDatasource;
class TvtMetadataField;
class TvtQueryBuilder;
class TvtQBDatasourceWindow;
class TSQLQualifiedName;
class QListWidgetItem;

// The fields list: row 0 may be the all-columns item (no field).
class TvtQBFieldsList : public TvtCheckListBox {
    Q_OBJECT
public:
    explicit TvtQBFieldsList(TvtQBDatasourceWindow* window);
    TvtMetadataField* FieldAt(int row) const;
    void DrawListItem(QPainter& painter, int index, const QRect& rect, bool selected) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TvtQBDatasourceWindow* window_;
    bool checkPressed_ = false;
};

class TvtQBDatasourceWindow : public QWidget {
    Q_OBJECT
public:
    TvtQBDatasourceWindow(TvtDatasource* datasource, TvtQueryBuilder* builder, QWidget* pane);

    TvtDatasource* Datasource() const { return datasource_; }
    TvtQueryBuilder* Builder() const { return builder_; }
    TvtQBFieldsList* FieldsList() const { return list_; }
    QString Caption() const { return caption_; }
    // The caption band and a caption button in window coordinates.
    QRect CaptionBand() const;
    QRect CaptionButton(int index) const;
    bool IsCollapsed() const;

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

private:
    friend class TvtQBFieldsList;
    void ItemChanged(QListWidgetItem* item);
    void FieldDoubleClicked(int row);
    int MinHeight() const;
    bool HasAllColumnsItem() const;

    TvtDatasource* datasource_;
    TvtQueryBuilder* builder_;
    TvtQBFieldsList* list_;
    QString caption_;
    int restoreHeight_ = 0;
    TvtRect stored_;
    bool filling_ = false;
    // Moving by the caption and sizing by the frame.
    enum TDragMode { dmNone, dmMove, dmLeft, dmRight, dmBottom, dmBottomRight } dragMode_ = dmNone;
    QPoint dragOrigin_;  // in the pane's coordinates
    QRect dragStart_;
    int pressedButton_ = -1;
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
