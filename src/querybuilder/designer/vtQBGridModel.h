#pragma once
// The criteria grid's content without a grid widget: the column layout
// (which kinds show, how many criteria columns, kept user widths), header
// texts, cell texts cached per row until the select list changes, what a
// cell may edit and offer, and the commit of an edited text with the
// host's changing/changed events. The widget draws what this answers.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TvtSelectItem;
class TvtSelectList;

// What the host's expression builder sees of a cell: its text, where the
// editor stands (in the query builder's client coordinates) and a way back
// into the row. No exception crosses it: writing answers false with the
// message.
class IvtExpressionBuilderParams {
public:
    virtual ~IvtExpressionBuilderParams() = default;
    virtual int GetLeft() const = 0;
    virtual int GetTop() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual const std::string& GetExpressionText() const = 0;
    virtual bool SetExpressionText(const std::string& text, std::string& error) = 0;
    virtual bool GetValid() const = 0;
    virtual TvtSelectItem* GetSelectItem() const = 0;
};

namespace vtqbgrid {

enum TvtGridColumn {
    slcSelect,
    slcExpression,
    slcAggregate,
    slcAlias,
    slcSortType,
    slcSortOrder,
    slcGrouping,
    slcGroupingType,
    slcConditionsType,
    slcConditions
};
inline constexpr int ColumnKinds = 10;
enum class TvtEditStyle { Simple, Ellipsis, PickList };

// The select-list options the grid reads.
struct TvtGridSettings {
    bool UseMSStyleGrouping = false;
    bool ShowToolbarColumn = false;
    int SelectColumnWidth = 40, ExpressionColumnWidth = 100, AggregateColumnWidth = 80, AliasColumnWidth = 60,
        SortTypeColumnWidth = 60, SortOrderColumnWidth = 55, GroupingColumnWidth = 50, GroupingTypeColumnWidth = 80,
        ConditionsTypeColumnWidth = 80, ConditionsColumnWidth = 80;
    bool ShowNullOrderingInSortTypeColumn = false;
    bool UseCustomExpressionBuilder = false;
    bool UseAltNames = true;
};

// The option width of a column kind in the settings.
int& OptionWidth(TvtGridSettings& settings, TvtGridColumn kind);

inline constexpr int MinCriteriaColumns = 4;
inline constexpr int DefaultRowHeight = 16;
inline constexpr int ButtonSize = DefaultRowHeight - 4;
inline constexpr int ToolbarColumnWidth = 4 * ButtonSize + 2;

class TvtSelectListGridModel {
public:
    explicit TvtSelectListGridModel(TvtSelectList* list) : list_(list) {}

    // Lays the columns out again for the list as it is now and drops the
    // cached texts; widths the user set stay.
    void RebuildColumns(const TvtGridSettings& settings);
    // The list changed (the cached texts are dropped).
    void Invalidate() { cache_.clear(); }

    int ColCount() const { return colCount_; }
    int RowCount() const;  // header row included
    int FixedCols() const { return fixedCols_; }
    int CriteriaColumnCount() const { return criteriaCount_; }
    const std::vector<TvtGridColumn>& VisibleColumns() const { return visible_; }
    int ColumnIndex(TvtGridColumn kind) const { return columnIndex_[kind]; }
    int LastCriteriaColumn() const { return lastCriteria_; }
    // The kind a grid column shows (-1 for a fixed column); `criterion` is
    // the criteria column's index (0 the first).
    int KindAt(int col, int* criterion = nullptr) const;
    int ColumnWidth(int col) const;
    // The user resized a column.
    void SetColumnWidth(int col, int width);

    std::string HeaderText(int col) const;
    // Data rows start at 1; rows beyond the list show nothing.
    const std::string& CellText(int col, int row);
    TvtSelectItem* ItemAt(int row) const;
    bool CanEditCell(int col, int row) const;
    TvtEditStyle EditStyle(int col, int row) const;
    std::vector<std::string> PickList(int col, int row) const;

    // The host's events around a commit: Changing may refuse or change the
    // text; Changed follows an applied text.
    std::function<bool(TvtSelectItem*, int col, int row, const std::string& oldText, std::string& newText)>
        OnCellChanging;
    std::function<void(TvtSelectItem*, int col, int row, const std::string& oldText, const std::string& newText)>
        OnCellChanged;
    // Applies an edited text (setter errors propagate). Answers whether the
    // model was asked to change.
    bool SetCellText(int col, int row, const std::string& text);
    // The Output or Grouping check box of the cell.
    bool ToggleCheck(int col, int row);
    bool IsChecked(int col, int row) const;

    // Where a field dropped on `row` goes (-1: on the header or outside).
    int DropInsertIndex(int row) const;

    // How many rows' texts were built since construction (the cache's work).
    int RowTextBuilds() const { return rowBuilds_; }

private:
    std::string BuildCellText(int col, TvtSelectItem* item) const;

    TvtSelectList* list_;
    TvtGridSettings settings_;
    std::vector<TvtGridColumn> visible_;
    int columnIndex_[ColumnKinds] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int criteriaCount_ = MinCriteriaColumns;
    int lastCriteria_ = -1;
    int fixedCols_ = 1;
    int colCount_ = 3;
    std::vector<int> widths_;         // per grid column
    int kindWidths_[ColumnKinds] = {};  // the user's widths per kind, 0 none
    std::vector<int> criteriaWidths_;  // the user's widths of criteria columns
    std::vector<std::vector<std::string>> cache_;  // per data row, per grid column
    int rowBuilds_ = 0;
};

// ---- the cell editor

struct TvtEditState {
    std::string Text;
    int SelStart = 0;   // in characters (code points)
    int SelLength = 0;
    friend bool operator==(const TvtEditState&, const TvtEditState&) = default;
};

// A key typed into a cell with a pick list: completes to the first item
// that starts with what was typed (case-insensitive) and selects the
// completed part. Backspace deletes the selection or the character before
// the caret. Answers whether the key was consumed (else it is typed as
// usual); without items nothing is consumed.
bool CompleteKey(TvtEditState& edit, char32_t key, const std::vector<std::string>& items);

// "Insert Sub-Query": "Select From" between brackets, else "(Select From)"
// in the Expression column and "In (Select From)" in a criteria column; the
// inserted text ends selected.
void InsertSubQueryText(TvtEditState& edit, bool criteriaColumn);

// What the host's expression builder gets: the cell's text and the
// editor's place, and a way back into the row. The row may go while the
// host holds the object: then it is no longer valid and writing fails with
// a message (never a crash, never an exception through the interface).
class TvtExpressionBuilderParams : public IvtExpressionBuilderParams {
public:
    // criterionIndex -1: the Expression cell; else the criterion.
    TvtExpressionBuilderParams(std::string text, int left, int top, int width, int height, int criterionIndex,
                               TvtSelectItem* item);
    int GetLeft() const override { return left_; }
    int GetTop() const override { return top_; }
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    int GetCriterionIndex() const { return criterionIndex_; }
    const std::string& GetExpressionText() const override { return text_; }
    bool GetValid() const override { return item_ && !life_.expired(); }
    TvtSelectItem* GetSelectItem() const override { return GetValid() ? item_ : nullptr; }
    // False with `error` set when the row is gone or the model refuses the
    // text.
    bool SetExpressionText(const std::string& text, std::string& error) override;

private:
    std::string text_;
    int left_, top_, width_, height_;
    int criterionIndex_;
    TvtSelectItem* item_;
    std::weak_ptr<char> life_;
};

}  // namespace vtqbgrid
