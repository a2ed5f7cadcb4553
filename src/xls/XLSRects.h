#pragma once
// The parts of a sheet that are not cells: rectangular ranges (named and
// merged), the page setup with print area and print titles, the manual page
// breaks and the pictures. The export leaves all of them at their defaults;
// a workbook read from a file carries what the file had.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xls {

class TSheet;

struct TRangeRect {
    uint16_t FirstRow = 0;
    uint16_t LastRow = 0;
    uint8_t FirstCol = 0;
    uint8_t LastCol = 0;
};

class TRangeRects {
public:
    virtual ~TRangeRects() = default;
    int Add(uint16_t firstRow, uint16_t lastRow, uint8_t firstCol, uint8_t lastCol);
    void AddFrom(const TRangeRects& other);
    const TRangeRect& GetItem(int index) const;
    int GetCount() const { return int(rects_.size()); }

private:
    std::vector<TRangeRect> rects_;
};

// Cell coordinates: the row in bits 0-15, the column in bits 16-23.
class TCellCoords {
public:
    uint32_t GetItem(int index) const;
    int GetCount() const { return int(items_.size()); }
    void Add(uint32_t coord) { items_.push_back(coord); }

private:
    std::vector<uint32_t> items_;
};

class TRange : public TRangeRects {
public:
    explicit TRange(TSheet* sheet) : sheet_(sheet) {}
    bool IsEmpty() const { return GetCount() == 0; }
    const std::string& Name() const { return name_; }
    // EXLSError 11 "Invalid range name: %s" for a name holding a blank.
    void SetName(const std::string& name);
    bool Merged() const { return merged_; }
    // Sets the merged flag on every cell of every rectangle (listing them).
    void Merge();

private:
    TSheet* sheet_;
    std::string name_;
    bool merged_ = false;
};

class TRanges {
public:
    explicit TRanges(TSheet* sheet) : sheet_(sheet) {}
    TRange& Add();
    TRange& GetItem(int index) const;
    int GetCount() const { return int(items_.size()); }

private:
    TSheet* sheet_;
    std::vector<std::unique_ptr<TRange>> items_;
};

class TPageSetup {
public:
    explicit TPageSetup(TSheet* sheet) : PrintArea(sheet), sheet_(sheet) {}

    TRange PrintArea;
    int PrintTitleFirstRow = -1;
    int PrintTitleLastRow = -1;
    int PrintTitleFirstCol = -1;
    int PrintTitleLastCol = -1;
    uint8_t PaperSize = 0;
    bool UseScale = true;
    uint16_t Scale = 100;
    uint16_t FirstPageNumber = 0xFFFF;
    uint16_t FitWidth = 1;
    uint16_t FitHeight = 1;
    uint8_t LeftToRight = 0;
    uint8_t Portrait = 1;
    double HeaderMargin = 0.5;
    double FooterMargin = 0.5;
    double TopMargin = 1.0;
    double BottomMargin = 1.0;
    double LeftMargin = 0.8;
    double RightMargin = 0.8;
    bool BlackAndWhite = false;
    bool Draft = false;
    bool PrintGridLines = false;
    bool PrintHeaders = false;
    bool CenterHorizontally = false;
    bool CenterVertically = false;
    std::string HeaderCenter, HeaderRight, HeaderLeft;
    std::string FooterCenter, FooterRight, FooterLeft;
    bool SummaryRowsAbove = false;
    bool SummaryColsLeft = false;

    bool HasPrintTitles() const
    {
        return (PrintTitleFirstRow >= 0 && PrintTitleLastRow >= 0) ||
               (PrintTitleFirstCol >= 0 && PrintTitleLastCol >= 0);
    }

private:
    TSheet* sheet_;
};

// A picture of a sheet: its file, size in pixels and top-left cell. Its
// drawing records come from the picture codec (see XLSWriter.h).
struct TXLSImage {
    std::string FileName;
    std::string Data;
    int Width = 0;
    int Height = 0;
    int Col = 0;
    int Row = 0;
};

class TXLSImages {
public:
    TXLSImage& GetItem(int index) const;
    int GetCount() const { return int(items_.size()); }
    TXLSImage& Add();

private:
    std::vector<std::unique_ptr<TXLSImage>> items_;
};

}  // namespace xls
