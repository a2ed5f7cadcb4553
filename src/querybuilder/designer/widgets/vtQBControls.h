#pragma once
// The thin layer of base controls the query designer's windows derive
// from: a splitter that collapses and restores the panel it belongs to, a
// tree, a check list, a page control, a draw grid and the datasource
// windows' tool-window base, with the text and check-box drawing helpers.
// They fix the defaults the designer relies on and add the virtual
// operations the concrete controls override.

#include <QFrame>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

class QPainter;

class TvtSplitterBase : public QFrame {
    Q_OBJECT
public:
    enum TAlign { alLeft, alRight, alTop, alBottom };
    explicit TvtSplitterBase(QWidget* parent = nullptr);

    // The splitter sits right of a left-aligned panel, left of a
    // right-aligned one, or above a bottom-aligned one.
    void DockRightOfPanel(QWidget* panel);
    void DockLeftOfPanel(QWidget* panel);
    void DockAbovePanel(QWidget* panel);
    void SetThickness(int value);
    // Remembers the panel's size and makes it 0 (nothing when already 0).
    void CollapsePanel();
    // Gives a collapsed panel its remembered size back (30 when none).
    void RestorePanel();

    QWidget* Control() const { return control_; }
    TAlign Align() const { return align_; }
    int SavedSize() const { return savedSize_; }
    // The panel's size along the splitter's axis.
    int PanelSize() const;
    void SetPanelSize(int size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool Horizontal() const { return align_ == alLeft || align_ == alRight; }
    QWidget* control_ = nullptr;
    TAlign align_ = alLeft;
    int savedSize_ = 0;
    int pressPos_ = 0;
    int pressSize_ = 0;
};

class TvtTreeViewBase : public QTreeWidget {
    Q_OBJECT
public:
    explicit TvtTreeViewBase(QWidget* parent = nullptr);
    void BeginNodeUpdate();
    void EndNodeUpdate();
    void ClearNodes() { clear(); }
    int GetNodeCount() const;
    QTreeWidgetItem* GetFirstNode() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    // A new last child (of the tree when Parent is null) without text.
    QTreeWidgetItem* AddChildNode(QTreeWidgetItem* parent, const QVariant& data = {});
    bool IsOnItem(int x, int y) const { return itemAt(x, y) != nullptr; }
    QString GetNodeText(const QTreeWidgetItem* node) const { return node->text(0); }
    void SetNodeText(QTreeWidgetItem* node, const QString& text) { node->setText(0, text); }

protected:
    // A right click selects the node under the mouse first.
    void mousePressEvent(QMouseEvent* event) override;

private:
    int updateDepth_ = 0;
};

class TvtCheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TvtCheckListBox(QWidget* parent = nullptr);
    void SetItemHeight(int height);
    int ItemHeight() const { return itemHeight_; }
    // The client height that shows every item: items * item height + twice
    // the border width + 4.
    int GetContentHeight() const;
    QListWidgetItem* AddItem(const QString& text, const QVariant& data = {});
    // Draws an item's content right of its check box; nothing in the base.
    virtual void DrawListItem(QPainter& painter, int index, const QRect& rect, bool selected);

protected:
    // A double click on the check box only toggles it.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int itemHeight_ = 16;
};

class TvtPageControlBase : public QTabWidget {
    Q_OBJECT
public:
    explicit TvtPageControlBase(QWidget* parent = nullptr) : QTabWidget(parent) {}
    QColor TabColor() const { return tabColor_; }
    void SetTabColor(const QColor& color);
    // The page control's frame, which the tree panels add to their border.
    static int GetFrameWidth() { return 4; }

private:
    QColor tabColor_;
};

class TvtDrawGridBase : public QTableWidget {
    Q_OBJECT
public:
    explicit TvtDrawGridBase(QWidget* parent = nullptr);
    virtual QString GetCellText(int column, int row) const;
    virtual void SetCellText(int column, int row, const QString& text);
    // The pick list of a cell's editor (a plain line edit when empty).
    virtual void GetPickListItems(int column, int row, QStringList& list) const;
    // Shows GetCellText in every cell.
    void RefreshCells();
};

// The base of the datasource windows: a tool window with a caption bar of
// its own, drawn by PaintNonClient.
class TvtDataSourceControlBase : public QFrame {
    Q_OBJECT
public:
    explicit TvtDataSourceControlBase(QWidget* parent = nullptr);
    virtual void PaintNonClient(QPainter& painter);
    // The hit-test code of a point; the default code in the base.
    virtual int NCHitTest(const QPoint& point, int defaultCode) { return defaultCode; }
    QRect GetCaptionRect() const;
    void RedrawFrame() { update(GetCaptionRect()); }
    static int CaptionHeight();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The hourglass for the life of a scope (restored however the scope ends).
class TvtWaitCursor {
public:
    TvtWaitCursor();
    ~TvtWaitCursor();
    TvtWaitCursor(const TvtWaitCursor&) = delete;
    TvtWaitCursor& operator=(const TvtWaitCursor&) = delete;
};

// The size of a text in the font (0 x 0 for an empty text).
QSize WideTextExtent(const QFontMetrics& metrics, const QString& text);
// Draws the text at (x, y) clipped to the rectangle, which is filled with
// the painter's brush first unless the brush is clear; right to left, x
// moves right by the text width + 1.
void WideTextRect(QPainter& painter, const QRect& rect, int x, const QString& text, int y);

// The size of one check-box glyph, computed once.
QSize GetCheckBoxSize();
// A check box centred in the rectangle: 0 unmarked, 1 marked, 2 mixed; in
// the colours of the palette of the cell or row it is drawn on.
void DrawCheckBox(QPainter& painter, const QRect& rect, int state, bool enabled, const QPalette& palette);
