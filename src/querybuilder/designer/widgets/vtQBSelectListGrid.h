#pragma once
// The criteria grid under a union part's design pane: a table view over
// the select list, one row per select item (the last one the empty row for
// a new item), one column per property of a row and the criteria columns
// that grow. Everything it shows comes from TvtSelectListGridModel (the
// Qt-free rules: layout, texts cached per row, edit permissions, styles,
// pick lists, commits with the host's events); the view only forwards.
//
// The grid's fixed columns (the row grip and, when shown, the row toolbar
// with up, down, insert and delete) are a frozen vertical header. A
// persistent in-place editor stands on the current editable cell: it
// commits on Enter, on focus loss and when the current cell changes, and a
// commit the model refuses shows the message and keeps the typed text on
// its cell. Fields dragged from a datasource window of the same union part
// are inserted where they are dropped.

#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/designer/vtQBGridModel.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <memory>

class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;
class TvtQueryBuilder;
class TvtQBSelectListGrid;

// The Qt model over the grid model: data row r is grid row r + 1, data
// column c grid column c + FixedCols.
class TvtQBSelectListTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `life` is the select list's: once it is gone the model is empty.
    TvtQBSelectListTableModel(vtqbgrid::TvtSelectListGridModel& grid, std::weak_ptr<char> life,
                              QObject* parent = nullptr)
        : QAbstractTableModel(parent), grid_(grid), life_(std::move(life)) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    vtqbgrid::TvtSelectListGridModel& grid_;
    std::weak_ptr<char> life_;
};

// The frozen fixed columns: the grip (rows are moved by dragging it) and
// the row toolbar's four glyphs.
class TvtQBGridRowHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kGripWidth = 8;
    explicit TvtQBGridRowHeader(TvtQBSelectListGrid* grid);
    QSize sizeHint() const override;
    // The toolbar button (0 up, 1 down, 2 insert, 3 delete) under a point
    // of the header, -1 for none.
    int ToolbarButtonAt(const QPoint& point) const;
    QRect ToolbarButtonRect(int row, int button) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TvtQBSelectListGrid* grid_;
    int dragRow_ = -1;
};

// The in-place editor: a line edit with a drop-down pick list or an
// ellipsis button as the cell's style asks.
class TvtQBSelectListInplaceEdit : public QFrame {
    Q_OBJECT
public:
    explicit TvtQBSelectListInplaceEdit(TvtQBSelectListGrid* grid);
    QLineEdit* Edit() const { return edit_; }
    QToolButton* Button() const { return button_; }
    QListWidget* DropList() const { return list_; }
    vtqbgrid::TvtEditStyle Style() const { return style_; }
    const std::vector<std::string>& PickList() const { return items_; }
    // The cell's text, style and pick list from the model again.
    void UpdateContents();
    void SetContents(const QString& text, vtqbgrid::TvtEditStyle style, std::vector<std::string> items);
    void SelectAll();
    bool DroppedDown() const;
    void CloseUp();
    void DropDown();
    // "Insert Sub-Query" on the selection.
    void InsertSubQuery();
    // Whether the text was typed (or completed) since it was loaded.
    bool Dirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool EditKey(QKeyEvent* event);
    void ListChosen();

    TvtQBSelectListGrid* grid_;
    QLineEdit* edit_;
    QToolButton* button_;
    QListWidget* list_;
    vtqbgrid::TvtEditStyle style_ = vtqbgrid::TvtEditStyle::Simple;
    std::vector<std::string> items_;
    bool dirty_ = false;
};

class TvtQBSelectListGrid : public QTableView {
    Q_OBJECT
public:
    TvtQBSelectListGrid(TvtSelectList* list, TvtQueryBuilder* builder, QWidget* parent);
    ~TvtQBSelectListGrid() override;

    TvtSelectList* SelectList() const { return list_; }
    TvtQueryBuilder* Builder() const { return builder_; }
    vtqbgrid::TvtSelectListGridModel& GridModel() { return model_; }
    TvtQBSelectListTableModel* TableModel() const { return table_; }
    TvtQBGridRowHeader* RowHeader() const { return rows_; }
    TvtQBSelectListInplaceEdit* Editor() const { return editor_; }
    QToolButton* HeaderButton() const { return headerButton_; }
    // The control the model knows the grid by.
    IvtSelectListControl* Control() const { return control_; }
    void SetControl(IvtSelectListControl* control) { control_ = control; }

    // The current cell in the grid's own numbering (row 1 the first select
    // item, column FixedCols the first data column).
    int CurrentGridCol() const;
    int CurrentGridRow() const;
    void SetCurrentCell(int col, int row);
    // The cell the editor stands on (-1 when hidden).
    int EditCol() const { return editCol_; }
    int EditRow() const { return editRow_; }

    // Lays the columns out again from the list and the options; the current
    // cell, the user's widths and a showing editor stay.
    void RebuildColumns();
    // Applies the editor's text to its cell; false (after the message) when
    // the model refused it, the typed text then stays.
    bool CommitEditor();
    // Runs a row command of the current row (0 up, 1 down, 2 insert,
    // 3 delete) when the row allows it.
    bool RowCommand(int row, int command);
    bool RowCommandEnabled(int row, int command) const;
    void MoveRow(int from, int to);
    void ToggleToolbarColumn();
    // The ellipsis: the host's expression builder or the cell's sub-queries.
    void EditButtonClick();
    void ShowCustomExpressionBuilder();
    // The editor's context menu into the builder's shared menu, popped up at
    // the global point.
    void EditorContextMenu(const QPoint& global);
    // A field of a datasource window dropped on the point (viewport
    // coordinates; above the rows: on the header).
    bool AcceptsFieldDrop(QWidget* source) const;
    void DropField(QWidget* source, int sourceRow, const QPoint& viewportPoint);
    // Whether the column is the Expression column or a criteria column.
    bool ExpressionOrCriteria(int col, int* criterion = nullptr) const;
    // The check-box rectangle of a cell (view coordinates).
    static QRect CheckRect(const QRect& cell);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    friend class TvtQBSelectListInplaceEdit;
    void PlaceEditor();
    void HideEditor();
    bool HandleRowKeys(QKeyEvent* event);
    QModelIndex IndexOf(int col, int row) const;
    bool Alive() const { return !life_.expired(); }

    TvtSelectList* list_;
    TvtQueryBuilder* builder_;
    std::weak_ptr<char> life_;
    vtqbgrid::TvtSelectListGridModel model_;
    TvtQBSelectListTableModel* table_ = nullptr;
    TvtQBGridRowHeader* rows_ = nullptr;
    TvtQBSelectListInplaceEdit* editor_ = nullptr;
    QToolButton* headerButton_ = nullptr;
    IvtSelectListControl* control_ = nullptr;
    int editCol_ = -1;
    int editRow_ = -1;
    bool rebuilding_ = false;
    bool committing_ = false;
    bool reverting_ = false;
};

// The model's handle on the grid (the grid widget goes with it).
class TvtQBSelectListGridControl : public IvtSelectListControl {
public:
    explicit TvtQBSelectListGridControl(TvtQBSelectListGrid* grid);
    ~TvtQBSelectListGridControl() override;
    TvtQBSelectListGrid* Grid() const { return grid_.data(); }
    void UpdateControl(TvtQueryBuilderControlOwner* owner) override;
    void SetVisible(bool visible) override;
    void RebuildColumns() override;
    int GetRow() const override;
    void SetRow(int row) override;

private:
    QPointer<TvtQBSelectListGrid> grid_;
};
