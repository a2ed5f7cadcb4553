#pragma once
// Turns a TWorkbook into the "Workbook" stream of a compound file (BIFF8):
// the workbook globals with the shared string table, then one worksheet
// substream per sheet. The stream is padded to a multiple of 512 bytes.
//
// A workbook read from a file (TWorkbook::Carried) is written back from what
// was read: every global record in its order, each read sheet's substream as
// its bytes, the shared strings as they were, then what is new appended where
// BIFF8 wants it (fonts, number formats and cell formats after the file's
// own, strings after the file's, sheets after the file's). What holds stream
// positions or sheet numbers is recomputed: BOUNDSHEET, INDEX, EXTSST, the
// string table's CONTINUE splits, and for a deleted sheet EXTERNSHEET, the
// sheet scope of names, WINDOW1, TABID and SUPBOOK. A sheet added with the
// name of a deleted one takes its place in every reference, its visibility
// and its tab selection. What cannot be written so is refused before a byte
// is written (EXLSError 16): references to a range of sheets that a deleted
// sheet lies in, a read sheet whose cells changed, and on an added sheet
// defined names, print areas, print titles and pictures (they need records
// of the workbook's own numbering).
//
// Formula tokens, NAME bodies and picture drawing records come from the
// record codec below: the library's own (XLSCodec.h) unless another one is
// installed.

#include "engine/WriterSettingsExcel.h"
#include "xls/CFile.h"
#include "xls/XLSWorkbook.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
    ~TXLSWriter();

    std::function<void(double)> OnProgress;

    void SaveToFile(const std::string& fileName);
    void SaveToStream(TStream& stream);
    // Writes the whole content into Stream from its current position
    // (no padding).
    void WriteWorkbook(TStream& stream);

    // New workbooks: writes the cells listed so far on the first sheet out
    // to a work file (unnamed, in the temporary folder) as the records the
    // save copies in, in their order, and drops them from the sheet, so that
    // memory holds only the cells since the last call (and the shared
    // strings). The file is the one the save gives without it. Cells written
    // out must not be set again. From the first cell with a formula, a
    // hyperlink or rich text on, cells stay in the sheet; a read workbook
    // keeps all of its cells.
    void WriteOutCells();

    // The bottom-right corner of a picture of Width x Height pixels whose
    // top-left cell is (StartCol, StartRow); EndCol/EndRow -1 when unknown.
    TXLSAnchor AnchorOf(TSheet& sheet, int width, int height, int startCol, int startRow, int endCol = -1,
                        int endRow = -1) const;

private:
    class TOutput;
    struct TWrittenOut;

    void Save(TCFile& file);
    void ResetStrings();
    // The shared-string index of a text cell, its entry added when new.
    uint32_t StringIndex(const TCell& cell);
    void BuildStrings();
    void WriteGlobals(TOutput& out);
    void WriteSST(TOutput& out);
    void WriteSheet(TOutput& out, int sheetIndex);
    // Written back from what was read (see the top of this header).
    void PrepareCarried();
    std::string RemapCarried(const TCarriedRecord& record, int internalBook) const;
    void WriteCarriedGlobals(TOutput& out);
    void WriteCarriedSheet(TOutput& out, int sheetIndex);
    void WriteBoundSheets(TOutput& out);
    void WriteNewTableRecords(TOutput& out, uint16_t type);
    bool SheetSelected(int sheetIndex) const;
    void WriteCell(TOutput& out, const TSheet& sheet, TCell& cell, uint32_t stringIndex);
    void ReportProgress();
    void MapStyleFormats();
    uint16_t FileXF(int index) const;
    void WriteContinued(TOutput& out, uint16_t type, const std::string& data, bool compressed);

    TWorkbook& workbook_;
    const TCarriedGlobals* carried_;
    uint16_t xfOffset_;
    // For a carried workbook: per sheet of the file read, its position now
    // (-1 when gone), and per sheet now, the read sheet it replaces.
    std::vector<int> sheetMap_;
    std::vector<const TCarriedSheet*> replaces_;
    uint32_t sstBase_ = 0;     // strings read before the new ones
    uint32_t newStringUses_ = 0;
    // EXTSST: strings per bucket and, per bucket, the stream position of
    // its first string and that string's offset in its record.
    uint32_t sstPerBucket_ = 8;
    std::vector<std::pair<uint32_t, uint16_t>> sstBuckets_;
    // Per sheet, per listed cell: its SST index (0 when it holds no text).
    std::vector<std::vector<uint32_t>> stringIndexes_;
    std::deque<std::string> sst_;  // stable addresses for the lookup's views
    // The entry of a pooled text by its id, in either form, and of texts
    // with rich-text runs by their bytes.
    std::vector<uint32_t> stringEntry_;
    std::vector<uint32_t> wideEntry_;
    std::unordered_map<std::string_view, uint32_t> richEntries_;
    std::unique_ptr<TWrittenOut> writtenOut_;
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
