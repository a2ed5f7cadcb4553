/*
 * Lists of cell rectangles, cell coordinates, ranges and images, whose indexed getters raise
 * EListError for an index outside the list. Merging a range walks its rectangles and flags the
 * sheet's cells one by one.
 */
#include "xls/XLSRects.h"

#include "xls/HList.h"
#include "xls/XLSError.h"
#include "xls/XLSWorkbook.h"

namespace xls {

namespace {

[[noreturn]] void OutOfBounds(int index)
{
    throw EListError("List index (" + std::to_string(index) + ") out of bounds");
}

}  // namespace

int TRangeRects::Add(uint16_t firstRow, uint16_t lastRow, uint8_t firstCol, uint8_t lastCol)
{
    rects_.push_back({firstRow, lastRow, firstCol, lastCol});
    return int(rects_.size() - 1);
}

void TRangeRects::AddFrom(const TRangeRects& other)
{
    rects_.insert(rects_.end(), other.rects_.begin(), other.rects_.end());
}

const TRangeRect& TRangeRects::GetItem(int index) const
{
    // The negative test comes first, so the cast to size_t never turns -1 into a huge index.
    if (index < 0 || size_t(index) >= rects_.size()) OutOfBounds(index);
    return rects_[size_t(index)];
}

uint32_t TCellCoords::GetItem(int index) const
{
    if (index < 0 || size_t(index) >= items_.size()) OutOfBounds(index);
    return items_[size_t(index)];
}

void TRange::SetName(const std::string& name)
{
    // Checked before the assignment, so a refused name leaves the old one in place; an empty name
    // passes.
    if (name.find(' ') != std::string::npos) throw EXLSError(xlsErrInvalidRangeName, {name});
    name_ = name;
}

void TRange::Merge()
{
    merged_ = true;
    for (int i = 0; i < GetCount(); ++i) {
        const TRangeRect r = GetItem(i);
        // Both ends are inclusive: rows 2 to 4 by columns 1 to 2 flag 6 cells. The int counters
        // can pass 65535 and 255, where counters of the fields' own width would wrap and never end
        // the loop.
        for (int row = r.FirstRow; row <= r.LastRow; ++row)
            for (int col = r.FirstCol; col <= r.LastCol; ++col)
                sheet_->Cells().GetItem(uint16_t(row), col).SetMerged(true);
    }
}

TRange& TRanges::Add()
{
    // Held by pointer, so references returned earlier stay valid when the list grows.
    items_.push_back(std::make_unique<TRange>(sheet_));
    return *items_.back();
}

TRange& TRanges::GetItem(int index) const
{
    if (index < 0 || size_t(index) >= items_.size()) OutOfBounds(index);
    return *items_[size_t(index)];
}

TXLSImage& TXLSImages::GetItem(int index) const
{
    if (index < 0 || size_t(index) >= items_.size()) OutOfBounds(index);
    return *items_[size_t(index)];
}

TXLSImage& TXLSImages::Add()
{
    items_.push_back(std::make_unique<TXLSImage>());
    return *items_.back();
}

}  // namespace xls
