/*
 * Gives the exports their rows and columns: plain models of grids, and a custom source that asks
 * handlers for its values. A custom source is read from First, with ColumnText fetching the
 * columns of the current record and Next moving on until Eof is set. Adding and renaming a column
 * both search the existing names, ignoring case, to keep them distinct.
 */
#include "office/NorvexSources.h"

#include "platform/sys/Utf8.h"

std::string_view NorvexSourceName(TNorvexSource source)
{
    switch (source) {
    case esDataSet: return "DataSet";
    case esListView: return "ListView";
    case esDBGrid: return "DBGrid";
    case esStringGrid: return "StringGrid";
    case esCustom: return "CustomSource";
    }
    return "";
}

int TControlCanvas::CharWidth() const
{
    if (!Font) return 8;
    const IFontMetrics& m = Metrics ? *Metrics : DefaultFontMetrics();
    return m.TextWidth(Font->Name(), Font->Size(), Font->Style(), "X");
}

TStringGrid::TStringGrid(int colCount, int rowCount)
    : colCount_(0), rowCount_(0)
{
    // The counts start at 0, so SetSize finds no old cells to carry over.
    SetSize(colCount, rowCount);
}

void TStringGrid::SetSize(int colCount, int rowCount)
{
    // Cells are stored row by row, so a new column count moves them: going from 3 to 2 columns,
    // column 1 of row 1 moves from index 4 to 3. The old counts are needed until the copy is done.
    std::vector<std::string> cells(static_cast<size_t>(colCount) * rowCount);
    for (int r = 0; r < std::min(rowCount, rowCount_); ++r)
        for (int c = 0; c < std::min(colCount, colCount_); ++c)
            cells[static_cast<size_t>(r) * colCount + c] = std::move(cells_[static_cast<size_t>(r) * colCount_ + c]);
    cells_ = std::move(cells);
    colCount_ = colCount;
    rowCount_ = rowCount;
}

std::string& TStringGrid::Cells(int col, int row)
{
    return cells_.at(static_cast<size_t>(row) * colCount_ + col);
}

const std::string& TStringGrid::Cells(int col, int row) const
{
    return cells_.at(static_cast<size_t>(row) * colCount_ + col);
}

int TStringGrid::ColWidth(int col) const
{
    return col >= 0 && col < static_cast<int>(ColWidths.size()) ? ColWidths[col] : 64;
}

TField* TDBGrid::ColumnField(int index) const
{
    TDataSet* ds = DataSet();
    if (!ds || index < 0 || index >= static_cast<int>(Columns.size()) || Columns[index].FieldName.empty())
        return nullptr;
    return ds->FindField(Columns[index].FieldName);
}

// ---- Custom source ----

void TnvCustomColumn::SetColumnName(const std::string& name)
{
    if (name.empty() || name == name_) return;
    if (owner_) {
        TnvCustomColumn* other = owner_->FindByName(name);
        // Finding itself is allowed, so a column can change the case of its own name.
        if (other && other != this) return;
    }
    name_ = name;
}

TnvCustomColumns& TnvCustomColumns::operator=(const TnvCustomColumns& other)
{
    if (this == &other) return *this;
    items_.clear();
    for (const auto& c : other.items_) {
        // Add sets owner and index for this collection; the name is then written directly, past
        // the check in SetColumnName.
        TnvCustomColumn& n = Add();
        n.name_ = c->name_;
        n.ColumnType = c->ColumnType;
        n.Caption = c->Caption;
        n.Width = c->Width;
        n.Size = c->Size;
        n.Tag = c->Tag;
    }
    return *this;
}

TnvCustomColumn& TnvCustomColumns::Add()
{
    auto column = std::make_unique<TnvCustomColumn>();
    column->owner_ = this;
    column->index_ = Count();
    for (int n = 0;; ++n) {
        std::string name = "Column" + std::to_string(n);
        if (!FindByName(name)) {
            column->name_ = name;
            column->Caption = name;
            break;
        }
    }
    items_.push_back(std::move(column));
    return *items_.back();
}

TnvCustomColumn* TnvCustomColumns::FindByName(std::string_view name) const
{
    for (const auto& c : items_)
        if (Utf8SameText(c->ColumnName(), name)) return c.get();
    return nullptr;
}

void TnvCustomSource4::Next()
{
    if (Eof) return;
    bool eof = false;
    // The handler sees the number of the record just finished, and RecNo stays there when it
    // reports the end.
    if (OnGetNextRecord) OnGetNextRecord(*this, RecNo, eof);
    if (eof)
        Eof = true;
    else
        ++RecNo;
}

void TnvCustomSource4::ColumnText(int index, std::string& text)
{
    text.clear();
    if (index < 0 || index >= columns_.Count() || !OnGetColumnValue) return;
    TCustomValue value;
    OnGetColumnValue(*this, RecNo, columns_.Items(index), value);
    // Text counts only once Null is cleared, as Set does; otherwise the result stays empty.
    if (!value.Null) text = std::move(value.Text);
}
