#pragma once
// The row sources of the export components: a data set, a list view, a DB
// grid, a string grid, or a custom source fed through two handlers. The
// list view and the grids are small plain models of what the components read
// of those controls (items, columns, captions, pixel widths); the program's
// user interface fills them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FontMetrics.h"
#include "engine/Graphics.h"
#include "platform/db/DataSet.h"

enum TNorvexSource { esDataSet, esListView, esDBGrid, esStringGrid, esCustom };
// "DataSet", "ListView", "DBGrid", "StringGrid", "CustomSource"; "" otherwise.
std::string_view NorvexSourceName(TNorvexSource source);

enum TNorvexColType {
    ectInteger, ectBigint, ectFloat, ectCurrency, ectDate, ectTime, ectDateTime, ectString, ectBoolean, ectUnknown
};

// Where a control measures text: the width of "X" in its font through the
// metrics, or 8 pixels without a font.
struct TControlCanvas {
    const IFontMetrics* Metrics = nullptr;  // DefaultFontMetrics() when null
    std::unique_ptr<TFont> Font;            // none: 8 pixels a character
    int CharWidth() const;
};

struct TListColumn {
    std::string Caption;
    int Width = 50;  // pixels
};

struct TListItem {
    std::string Caption;
    std::vector<std::string> SubItems;
};

class TListView {
public:
    std::vector<TListColumn> Columns;
    std::vector<TListItem> Items;
    int Selected = -1;   // index of the selected item, -1 for none
    int ItemFocused = -1;
    TControlCanvas Canvas;
    int UpdateCount = 0;  // BeginUpdate / EndUpdate nesting
};

class TStringGrid {
public:
    TStringGrid(int colCount = 5, int rowCount = 5);
    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    void SetSize(int colCount, int rowCount);
    int FixedRows = 1;
    int Row = 1;  // current row
    std::string& Cells(int col, int row);
    const std::string& Cells(int col, int row) const;
    std::vector<int> ColWidths;  // pixels; 64 when not set
    int ColWidth(int col) const;
    TControlCanvas Canvas;

private:
    int colCount_;
    int rowCount_;
    std::vector<std::string> cells_;
};

struct TDataSource {
    TDataSet* DataSet = nullptr;
};

struct TColumnTitle {
    std::string Caption;
};

struct TDBGridColumn {
    std::string FieldName;
    TColumnTitle Title;
    int Width = 64;  // pixels
};

class TDBGrid {
public:
    TDataSource* DataSource = nullptr;
    std::vector<TDBGridColumn> Columns;
    TControlCanvas Canvas;
    TDataSet* DataSet() const { return DataSource ? DataSource->DataSet : nullptr; }
    // The field of a grid column, or null.
    TField* ColumnField(int index) const;
};

// ---- The custom source ----

class TnvCustomSource4;
class TnvCustomColumns;

class TnvCustomColumn {
public:
    const std::string& ColumnName() const { return name_; }
    // Refused silently when empty or when another column has the name
    // (ignoring case).
    void SetColumnName(const std::string& name);
    TNorvexColType ColumnType = ectString;
    std::string Caption;
    int Width = 15;
    int Size = 15;
    int Tag = 0;
    int Index() const { return index_; }
    TnvCustomColumns* Collection() const { return owner_; }

private:
    friend class TnvCustomColumns;
    TnvCustomColumns* owner_ = nullptr;
    int index_ = 0;
    std::string name_;
};

class TnvCustomColumns {
public:
    explicit TnvCustomColumns(TnvCustomSource4* source = nullptr) : source_(source) {}
    TnvCustomColumns(const TnvCustomColumns&) = delete;
    TnvCustomColumns& operator=(const TnvCustomColumns& other);
    // A new column named "Column" and the lowest free number from 0.
    TnvCustomColumn& Add();
    int Count() const { return static_cast<int>(items_.size()); }
    TnvCustomColumn& Items(int index) const { return *items_.at(index); }
    TnvCustomColumn* FindByName(std::string_view name) const;
    TnvCustomSource4* Source() const { return source_; }

private:
    TnvCustomSource4* source_;
    std::vector<std::unique_ptr<TnvCustomColumn>> items_;
};

// The value a custom source hands over: text, or null (an empty text).
struct TCustomValue {
    bool Null = true;
    std::string Text;
    void Set(std::string text) { Null = false; Text = std::move(text); }
};

class TnvCustomSource4 {
public:
    TnvCustomSource4() : columns_(this) {}
    TnvCustomColumns& Columns() { return columns_; }
    void SetColumns(const TnvCustomColumns& columns) { columns_ = columns; }

    // Asked after a record has been exported whether another one follows.
    std::function<void(TnvCustomSource4&, int recNo, bool& eof)> OnGetNextRecord;
    // The value of a column in a record; starts as null.
    std::function<void(TnvCustomSource4&, int recNo, TnvCustomColumn&, TCustomValue&)> OnGetColumnValue;

    int RecNo = 1;
    bool Eof = false;

    void First() { RecNo = 1; Eof = false; }
    void Next();
    // The text of a column in the current record ("" without a handler).
    void ColumnText(int index, std::string& text);

private:
    TnvCustomColumns columns_;
};
