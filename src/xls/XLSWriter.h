#pragma once
// Turns a TWorkbook into the "Workbook" stream of a compound file (BIFF8):
// the workbook globals with the shared string table, then one worksheet
// substream per sheet. The stream is padded to a multiple of 512 bytes.
//
// Formula tokens, NAME bodies and picture drawing records come from the
// record codec below: the library's own (XLSCodec.h) unless another one is
// installed.

#include "engine/WriterSettingsExcel.h"
#include "xls/CFile.h"
#include "xls/XLSWorkbook.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace xls {

class TXLSFile;

// The formula, name and picture encoders of the library, installed once at
// start-up by the code that reads and edits existing workbooks.
class IXLSRecordCodec {
public:
    virtual ~IXLSRecordCodec() = default;
    // The tokens of a cell formula.
    virtual std::string CompileFormula(const std::string& text, const std::vector<std::string>& sheetNames) = 0;
    // The body of a NAME record over Rects.
    virtual std::string NameRecordBody(const TRangeRects& rects, const std::string& name, int sheetIndex,
                                       bool builtIn) = 0;
    // The records of the workbook's drawing group, and of one sheet's pictures.
    virtual std::string DrawingGroupRecords(TWorkbook& workbook) = 0;
    virtual std::string SheetDrawingRecords(TSheet& sheet, int sheetIndex) = 0;
};
// Null restores the library's own codec.
void SetXLSRecordCodec(IXLSRecordCodec* codec);
IXLSRecordCodec* XLSRecordCodec();
IXLSRecordCodec& DefaultXLSRecordCodec();

// A picture corner: the cell and the offset inside it (1/1024 of the
// width, 1/256 of the height).
struct TXLSAnchor {
    int Col = 0;
    int ColOffset = 0;
    int Row = 0;
    int RowOffset = 0;
};

class TXLSWriter {
public:
    TXLSWriter(TXLSFile& file);
    TXLSWriter(TWorkbook& workbook, bool loadedFromFile);

    std::function<void(double)> OnProgress;

    void SaveToFile(const std::string& fileName);
    void SaveToStream(TStream& stream);
    // Writes the whole content into Stream from its current position
    // (no padding).
    void WriteWorkbook(TStream& stream);

    // The bottom-right corner of a picture of Width x Height pixels whose
    // top-left cell is (StartCol, StartRow); EndCol/EndRow -1 when unknown.
    TXLSAnchor AnchorOf(TSheet& sheet, int width, int height, int startCol, int startRow, int endCol = -1,
                        int endRow = -1) const;

private:
    class TOutput;

    void Save(TCFile& file);
    void BuildStrings();
    void WriteGlobals(TOutput& out);
    void WriteSST(TOutput& out);
    void WriteSheet(TOutput& out, int sheetIndex);
    void WriteCell(TOutput& out, int sheetIndex, int cellPosition);
    void ReportProgress();
    void MapStyleFormats();
    uint16_t FileXF(int index) const;
    void WriteContinued(TOutput& out, uint16_t type, const std::string& data, bool compressed);

    TWorkbook& workbook_;
    bool loaded_;
    uint16_t xfOffset_;
    // Per sheet, per listed cell: its SST index (0 when it holds no text).
    std::vector<std::vector<uint32_t>> stringIndexes_;
    std::deque<std::string> sst_;  // stable addresses for the lookup's views
    std::vector<uint64_t> sheetOffsetFields_;
    std::vector<std::string> sheetNames_;
    std::vector<int> xfMap_;  // style format -> the cell format written for it
    double progress_ = 0;
    double step_ = 0;
};

// BIFF8 formatting runs of a rich-text specification such as
// "1-5(style:bi;size:12);8-10(color:$0000FF;font:Courier New)": 4 bytes a
// run (0-based start, font index in the file's numbering, which skips 4).
std::string BuildRichTextRuns(const std::string& spec, int defaultFont, TVirtualFontTable& fonts);
// The font the attributes describe, added to the table when new;
// DefaultFont when no attribute is given.
int FontIndexForSpec(const std::string& attributes, int defaultFont, TVirtualFontTable& fonts);

}  // namespace xls
