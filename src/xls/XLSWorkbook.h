#pragma once
// The in-memory workbook: ordered sheets, each with its cells, rows and
// columns in hashed collections, and the shared font, cell-format and
// number-format tables every item reaches through the format context.
//
// Ownership: the workbook owns its sheets and tables; each collection owns
// its items. A collection creates a missing item on demand (GetItem) but
// lists it only at its first effective change; until then it is the
// collection's single detached item, freed by the next GetItem for another
// missing key. So never keep a reference to a detached item across another
// GetItem of the same collection.
//
// Items never change a shared format record: every setter copies the item's
// record, changes one property and looks the result up in the table, which
// gives the index of an equal record or adds one.
//
// Cells are kept compact (the export holds whole sheets until saving): a
// cell is its key, its format index and its value; texts live once in the
// workbook's string pool.
//
// Threads: one workbook is used by one thread at a time.

#include "xls/XLSFormatTables.h"
#include "xls/XLSRects.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xls {

// ---- Screen metrics (fixed at 96 pixels per inch) ----

struct TScreenMetrics {
    int DigitWidth = 7;
    double PointsPerPixel = 0.75;
    int DefaultColumnWidth = 64;  // pixels
    int DefaultRowHeight = 17;    // pixels
};
const TScreenMetrics& ScreenMetrics();
int ColumnCharsToPixels(double chars);
double ColumnPixelsToChars(int pixels);
// 1/256 of a character, as COLINFO stores it (10 characters give 2743).
uint16_t ColumnCharsToBiffUnits(double chars);
double ColumnBiffUnitsToChars(uint16_t units);
double RowPixelsToPoints(int pixels);
int RowPointsToPixels(double points);

// ---- Cell values ----

// The value kinds a cell is asked to take; Empty, Null and Other are refused
// by TCell::SetValue.
enum class TCellValueKind : uint8_t {
    Empty,
    Null,
    SmallInt,
    Integer,
    Single,
    Double,
    Currency,  // 1/10000 units
    Date,      // days since 30 December 1899
    WideString,
    Boolean,
    Byte,
    Int64,
    String,  // 8-bit (UTF-8)
    Other,   // any kind a cell cannot hold (byte arrays and the like)
};

struct TCellValue {
    TCellValueKind Kind = TCellValueKind::Empty;
    int64_t Int = 0;    // SmallInt, Integer, Byte, Int64, Currency, Boolean
    double Float = 0;   // Single, Double, Date
    std::string Text;   // String, WideString (UTF-8)

    static TCellValue Of(TCellValueKind kind, int64_t i = 0, double f = 0, std::string text = {})
    {
        TCellValue v;
        v.Kind = kind;
        v.Int = i;
        v.Float = f;
        v.Text = std::move(text);
        return v;
    }
    static TCellValue Empty() { return {}; }
    static TCellValue Null() { return Of(TCellValueKind::Null); }
    static TCellValue Other() { return Of(TCellValueKind::Other); }
    static TCellValue Integer(int32_t v) { return Of(TCellValueKind::Integer, v); }
    static TCellValue Int64(int64_t v) { return Of(TCellValueKind::Int64, v); }
    static TCellValue Double(double v) { return Of(TCellValueKind::Double, 0, v); }
    static TCellValue Currency(int64_t units) { return Of(TCellValueKind::Currency, units); }
    static TCellValue Date(double v) { return Of(TCellValueKind::Date, 0, v); }
    static TCellValue Boolean(bool v) { return Of(TCellValueKind::Boolean, v ? 1 : 0); }
    static TCellValue String(std::string utf8) { return Of(TCellValueKind::String, 0, 0, std::move(utf8)); }
    static TCellValue Wide(std::string utf8) { return Of(TCellValueKind::WideString, 0, 0, std::move(utf8)); }

    bool IsText() const { return Kind == TCellValueKind::String || Kind == TCellValueKind::WideString; }
    // The number a NUMBER record holds (dates: their day count).
    double AsDouble() const;
    bool operator==(const TCellValue&) const = default;
};

// Distinct texts of a workbook, each held once; an id is a position.
class TStringPool {
public:
    uint32_t Add(std::string_view text);
    const std::string& Get(uint32_t id) const { return texts_[id]; }
    size_t Count() const { return texts_.size(); }

private:
    std::deque<std::string> texts_;  // stable addresses for the index's views
    std::unordered_map<std::string_view, uint32_t> ids_;
};

// ---- Items ----

struct TFormatContext {
    TVirtualFontTable* Fonts = nullptr;
    TVirtualXFTable* XFs = nullptr;
    TFormatStrings* Formats = nullptr;
    TStringPool* Strings = nullptr;
};

class TCustomXLSItems;
class TSheet;

class TCustomXLSItem {
public:
    virtual ~TCustomXLSItem() = default;
    TCustomXLSItem(const TCustomXLSItem&) = delete;
    TCustomXLSItem& operator=(const TCustomXLSItem&) = delete;

    // The 25 format setters, in this order. A setter whose value is the
    // current one does nothing, except the border setters and SetFontColor.
    virtual void SetFillColorIndex(uint8_t index);
    virtual void SetPatternColorIndex(uint8_t index);
    virtual void SetFillColor(int32_t color);
    virtual void SetPatternColor(int32_t color);
    virtual void SetFillPattern(uint8_t pattern);
    virtual void SetHAlign(uint8_t align);
    virtual void SetVAlign(uint8_t align);
    virtual void SetMerged(bool merged);
    virtual void SetWrapText(bool wrap);
    virtual void SetRotation(uint8_t rotation);
    virtual void SetIndent(uint8_t indent);
    // Side 0 left, 1 right, 2 top, 3 bottom, 4 all four.
    virtual void SetBorderColorIndex(uint8_t side, uint8_t index);
    virtual void SetBorderColor(uint8_t side, int32_t color);
    virtual void SetBorderStyle(uint8_t side, uint8_t style);
    virtual void SetFormatIndex(int index);
    virtual void SetFontBold(bool on);
    virtual void SetFontItalic(bool on);
    virtual void SetFontUnderline(bool on);
    virtual void SetFontStrikeOut(bool on);
    virtual void SetFontUnderlineStyle(uint8_t style);
    virtual void SetFontScript(uint8_t script);
    virtual void SetFontName(const std::u16string& name);
    virtual void SetFontColorIndex(uint8_t index);
    virtual void SetFontColor(int32_t color);
    virtual void SetFontSize(int16_t size);

    uint8_t GetFillColorIndex() const { return XF().FillColor; }
    uint8_t GetPatternColorIndex() const { return XF().PatternColor; }
    uint8_t GetFillPattern() const { return XF().FillPattern; }
    uint8_t GetHAlign() const { return XF().HAlign; }
    uint8_t GetVAlign() const { return XF().VAlign; }
    bool GetMerged() const { return XF().Merged != 0; }
    bool GetWrapText() const { return XF().Wrap != 0; }
    uint8_t GetRotation() const { return XF().Rotation; }
    uint8_t GetIndent() const { return XF().Indent; }
    uint8_t GetBorderColorIndex(uint8_t side) const { return side < 4 ? XF().BorderColor[side] : 58; }
    uint8_t GetBorderStyle(uint8_t side) const { return side < 4 ? XF().BorderStyle[side] : 0; }
    int GetFormatIndex() const { return XF().NumberFormat; }
    bool GetFontBold() const { return Font().Bold != 0; }
    bool GetFontItalic() const { return Font().Italic != 0; }
    bool GetFontUnderline() const { return Font().Underline != 0; }
    bool GetFontStrikeOut() const { return Font().StrikeOut != 0; }
    uint8_t GetFontUnderlineStyle() const { return Font().UnderlineKind; }
    uint8_t GetFontScript() const { return Font().Script; }
    std::u16string GetFontName() const { return xls::GetFontName(Font()); }
    uint8_t GetFontColorIndex() const { return Font().Color; }
    int16_t GetFontSize() const { return int16_t(Font().Size); }

    int GetFontIndex() const { return XF().FontIndex; }
    // Notifies only when the new index is not 0.
    void SetFontIndex(int index);
    // Sets the cell-format index directly; notifies when it changes.
    void SetCellFormatIndex(int index);
    int CellFormatIndex() const { return xf_; }
    bool Listed() const { return listed_; }

protected:
    explicit TCustomXLSItem(TCustomXLSItems* owner) : owner_(owner) {}
    const TFormatContext& Context() const;
    TCustomXLSItems& Owner() const { return *owner_; }
    void Notify();
    void SetFormatDirect(int index) { xf_ = index; }

private:
    friend class TCustomXLSItems;
    TXFRecord XF() const;
    TFontRecord Font() const;
    // Loads the record into the table's working copy; Change answers whether
    // it changed anything (then the result is committed).
    bool EditXF(const std::function<bool(TXFRecord&)>& change);
    bool EditFont(const std::function<bool(TFontRecord&)>& change);

    TCustomXLSItems* owner_;
    int32_t xf_ = 0;

protected:
    bool listed_ = false;
    bool probe_ = false;  // a stand-alone item that never joins its collection
};

class TCell : public TCustomXLSItem {
public:
    uint16_t Row() const { return row_; }
    uint16_t Col() const { return col_; }

    // EXLSError 3 for a refused kind or a text over 65535 UTF-16 units; the
    // previous value stays.
    void SetValue(const TCellValue& value);
    TCellValue GetValue() const;
    TCellValueKind ValueKind() const { return kind_; }
    // For String and WideString values: the pooled text's id.
    uint32_t TextId() const { return uint32_t(num_.i); }

    std::string GetFormula() const;
    void SetFormula(const std::string& text);
    std::string GetRichText() const;
    void SetRichText(const std::string& text);
    // The error code of a formula whose last result was an error (or of an
    // error cell), -1 for none; kept so a rewritten file shows the same.
    int FormulaError() const;
    void SetFormulaError(int code);
    std::string GetHyperlink() const;  // UTF-8
    void SetHyperlink(const std::string& text);
    bool HasProperties() const { return props_ != nullptr; }

private:
    friend class TCells;
    TCell(TCustomXLSItems* owner, uint16_t row, uint16_t col);
    TCell(TCustomXLSItems* owner, uint16_t row, uint16_t col, int cellFormat);
    void InheritFormat();
    std::string Tag(std::string_view tag) const;
    void SetTag(std::string_view tag, const std::string& value);

    uint16_t row_;
    uint16_t col_;
    TCellValueKind kind_ = TCellValueKind::Empty;
    union {
        int64_t i;
        double f;
    } num_{0};
    std::unique_ptr<std::string> props_;  // the tagged formula, hyperlink and rich-text texts
};

class TCustomRowCol : public TCustomXLSItem {
public:
    uint16_t Index() const { return index_; }
    uint8_t OutlineLevel() const { return outline_; }
    void IncOutlineLevel();
    double Size() const { return size_; }
    int SizePixels() const { return pixels_; }
    bool Modified() const { return modified_; }
    bool ExplicitSize() const { return explicit_; }

    void SetFillColorIndex(uint8_t index) override;
    void SetPatternColorIndex(uint8_t index) override;
    void SetFillColor(int32_t color) override;
    void SetPatternColor(int32_t color) override;
    void SetFillPattern(uint8_t pattern) override;
    void SetHAlign(uint8_t align) override;
    void SetVAlign(uint8_t align) override;
    void SetWrapText(bool wrap) override;
    void SetRotation(uint8_t rotation) override;
    void SetIndent(uint8_t indent) override;
    void SetBorderColorIndex(uint8_t side, uint8_t index) override;
    void SetBorderColor(uint8_t side, int32_t color) override;
    void SetBorderStyle(uint8_t side, uint8_t style) override;
    void SetFormatIndex(int index) override;
    void SetFontBold(bool on) override;
    void SetFontItalic(bool on) override;
    void SetFontUnderline(bool on) override;
    void SetFontStrikeOut(bool on) override;
    void SetFontUnderlineStyle(uint8_t style) override;
    void SetFontScript(uint8_t script) override;
    void SetFontName(const std::u16string& name) override;
    void SetFontColorIndex(uint8_t index) override;
    void SetFontColor(int32_t color) override;
    void SetFontSize(int16_t size) override;

protected:
    TCustomRowCol(TCustomXLSItems* owner, uint16_t index) : TCustomXLSItem(owner), index_(index) {}
    // Whether a cell lies in this row or column.
    virtual bool Holds(const TCell& cell) const = 0;
    void ForEachCell(const std::function<void(TCell&)>& action);
    void SetSize(double size, int pixels);

    uint16_t index_;
    uint8_t outline_ = 0;
    double size_ = 0;
    int pixels_ = 0;
    bool modified_ = false;
    bool explicit_ = false;
};

class TRow : public TCustomRowCol {
public:
    void SetHeight(double points);
    void SetHeightPixels(int pixels);
    void ClearExplicitHeight() { explicit_ = false; }

private:
    friend class TRows;
    TRow(TCustomXLSItems* owner, uint16_t index);
    bool Holds(const TCell& cell) const override { return cell.Row() == index_; }
};

class TColumn : public TCustomRowCol {
public:
    void SetWidth(double chars);
    void SetWidthPixels(int pixels);

private:
    friend class TColumns;
    TColumn(TCustomXLSItems* owner, uint16_t index);
    bool Holds(const TCell& cell) const override { return cell.Col() == index_; }
};

// ---- Collections ----

class TCustomXLSItems {
public:
    virtual ~TCustomXLSItems();
    TCustomXLSItems(const TCustomXLSItems&) = delete;
    TCustomXLSItems& operator=(const TCustomXLSItems&) = delete;

    // Lists Item when it is not listed yet (a detached item joins the list).
    virtual void ItemChanged(TCustomXLSItem& item);
    // An item's key: row and column of a cell, the index of a row or column.
    virtual uint32_t GetKey(const TCustomXLSItem& item) const = 0;
    int IndexOfItem(const TCustomXLSItem& item) const;
    int GetCount() const { return int(items_.size()); }
    TSheet& Sheet() const { return *sheet_; }
    const TFormatContext& Context() const;

protected:
    explicit TCustomXLSItems(TSheet* sheet);
    // EListError outside the list.
    TCustomXLSItem* ItemAt(int index) const;
    TCustomXLSItem* FindKey(uint32_t key) const;
    // Makes Item the detached item, freeing the previous one.
    void Detach(TCustomXLSItem* item);
    virtual void FreeItem(TCustomXLSItem* item) { delete item; }
    // Frees every item; descendants that allocate their own call it from
    // their destructor.
    void FreeItems();
    // Frees the first `count` listed items.
    void FreeFirstItems(int count);

private:
    void Index(uint32_t position);

    TSheet* sheet_;
    TCustomXLSItem* detached_ = nullptr;
    std::vector<TCustomXLSItem*> items_;  // listed items, in the order they joined; owned
    // Open-addressed index of the list by key: position + 1, 0 for a free
    // slot; never more than half full.
    std::vector<uint32_t> slots_;
};

class TCells : public TCustomXLSItems {
public:
    explicit TCells(TSheet* sheet) : TCustomXLSItems(sheet) {}
    ~TCells() override;
    // EListError for a bad position.
    TCell& Items(int index) const { return static_cast<TCell&>(*ItemAt(index)); }
    TCell* Find(uint16_t row, uint16_t col) const;
    // EXLSError 5 for a column of 256 or more.
    TCell& GetItem(uint16_t row, int col);
    // A cell read from a file: listed at once with the file's cell format,
    // inheriting nothing from its row or column (an existing cell just
    // takes the format). EXLSError 5 for a column of 256 or more.
    TCell& Place(uint16_t row, int col, int cellFormat);
    // A cell at (Row, Col) that inherits the format like a new cell but never
    // joins the sheet: used to work out what the setters give.
    std::unique_ptr<TCell> Probe(uint16_t row, uint16_t col);
    // Drops the first `count` listed cells (written out already).
    void DropFirst(int count) { FreeFirstItems(count); }
    uint32_t GetKey(const TCustomXLSItem& item) const override;

protected:
    void FreeItem(TCustomXLSItem* item) override;

private:
    void* Room();
    // Cells come from blocks of their own: a sheet holds many and frees
    // them all at once.
    static constexpr size_t kBlockCells = 4096;
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    size_t usedInBlock_ = kBlockCells;
    std::vector<void*> free_;
    bool closing_ = false;
};

class TRows : public TCustomXLSItems {
public:
    explicit TRows(TSheet* sheet) : TCustomXLSItems(sheet) {}
    TRow& Items(int index) const { return static_cast<TRow&>(*ItemAt(index)); }
    TRow& GetItem(uint16_t index);
    bool Exists(uint16_t index) const { return Find(index) != nullptr; }
    TRow* Find(uint16_t index) const;
    uint32_t GetKey(const TCustomXLSItem& item) const override;
};

class TColumns : public TCustomXLSItems {
public:
    explicit TColumns(TSheet* sheet) : TCustomXLSItems(sheet) {}
    TColumn& Items(int index) const { return static_cast<TColumn&>(*ItemAt(index)); }
    TColumn& GetItem(uint16_t index);
    bool Exists(uint16_t index) const { return Find(index) != nullptr; }
    TColumn* Find(uint16_t index) const;
    uint32_t GetKey(const TCustomXLSItem& item) const override;
};

// What a workbook read from a file is written back from: the reader keeps
// the bytes it read, so records the model does not hold come back as they
// were (see XLSReader.h and XLSWriter.h).
struct TCarriedRecord {
    uint16_t Type = 0;
    std::string Data;
};

// A sheet's substream, BOF to EOF, as it was read.
struct TCarriedSheet {
    int Index = 0;          // position in the file read
    std::string Name;       // UTF-8
    std::string Bytes;
    uint64_t Offset = 0;    // stream position of its BOF in the file read
    // Positions in Bytes of the 32-bit stream positions it holds (INDEX).
    std::vector<uint32_t> Pointers;
    std::string BoundSheet;  // the BOUNDSHEET body (visibility, kind, name)
    bool Selected = false;   // its tab was selected
};

// The workbook globals as read: every record in order but the shared string
// table, its CONTINUE records and EXTSST, whose place an SST record without
// data marks; the table's entries whole (CONTINUE splits joined); and the
// streams beside "Workbook" (document properties).
struct TCarriedGlobals {
    std::vector<TCarriedRecord> Records;
    std::vector<std::string> SharedStrings;
    uint32_t SharedStringUses = 0;
    int SheetCount = 0;
    // The model's table sizes right after the read: what lies beyond is new.
    int FontCount = 0;
    int XFCount = 0;
    int FormatCount = 0;
    std::vector<std::pair<std::string, std::string>> Streams;  // name, bytes
    // Sheets of the file read that were deleted since.
    std::vector<std::unique_ptr<TCarriedSheet>> Removed;
};

// ---- Sheets and workbook ----

class TWorkbook;

class TSheet {
public:
    explicit TSheet(TWorkbook* workbook);
    TSheet(const TSheet&) = delete;
    TSheet& operator=(const TSheet&) = delete;

    TWorkbook& Workbook() const { return *workbook_; }
    const TFormatContext& Context() const;
    TCells& Cells() { return cells_; }
    TColumns& Columns() { return columns_; }
    TRows& Rows() { return rows_; }
    TRanges& Ranges() { return ranges_; }
    TPageSetup& PageSetup() { return pageSetup_; }
    TCellCoords& PageBreaks() { return pageBreaks_; }
    TXLSImages& Images() { return images_; }

    int Index = -1;
    const std::string& Name() const { return name_; }  // UTF-8
    // EXLSError 7 or 6 for a name the workbook refuses.
    void SetName(const std::string& name);

    bool ShowGridLines = true;
    bool ShowHeaders = true;
    bool ShowZeros = true;
    uint16_t FrozenRows = 0;
    uint8_t FrozenCols = 0;

    void GroupRows(int first, int last);
    void GroupColumns(int first, int last);
    bool GetCellBounds(uint16_t& firstRow, uint16_t& lastRow, uint8_t& firstCol, uint8_t& lastCol) const;

    // A sheet read from a file is written back from the bytes it was read
    // from; the model shows what it holds. Cells, rows and columns changed
    // after the read make the save fail rather than be lost.
    const TCarriedSheet* Carried() const { return carried_.get(); }
    std::unique_ptr<TCarriedSheet> TakeCarried() { return std::move(carried_); }
    void SetCarried(std::unique_ptr<TCarriedSheet> carried)
    {
        carried_ = std::move(carried);
        changed_ = false;
    }
    bool ChangedSinceRead() const { return carried_ && changed_; }
    void NoteChange() { changed_ = true; }

private:
    TWorkbook* workbook_;
    TCells cells_;
    TColumns columns_;
    TRows rows_;
    TRanges ranges_;
    std::string name_;
    TPageSetup pageSetup_;
    TCellCoords pageBreaks_;
    TXLSImages images_;
    std::unique_ptr<TCarriedSheet> carried_;
    bool changed_ = false;
};

class TSheets {
public:
    explicit TSheets(TWorkbook* workbook) : workbook_(workbook) {}
    // EListError "List index (<n>) out of bounds !" outside the list.
    TSheet& GetItem(int index) const;
    int GetCount() const { return int(items_.size()); }
    // Without regard to case, as Excel compares sheet names.
    TSheet* Find(std::string_view name) const;
    // 7: empty or over 255 UTF-16 units; 6: only blanks and control
    // characters, or taken; else 0.
    int ValidateName(std::string_view name) const;
    void Add(const std::string& name);
    // A deleted sheet read from a file is remembered by the workbook's
    // carried globals, so references to it can follow a sheet that takes
    // its name.
    void Delete(int index);
    void Clear() { items_.clear(); }

private:
    TWorkbook* workbook_;
    std::vector<std::unique_ptr<TSheet>> items_;
};

class TWorkbook {
public:
    explicit TWorkbook(int sheetCount = 1);
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    TSheets& Sheets() { return sheets_; }
    const TSheets& Sheets() const { return sheets_; }
    TFormatStrings& Formats() { return *formats_; }
    TVirtualFontTable& Fonts() { return *fonts_; }
    TVirtualXFTable& XFs() { return *xfs_; }
    TStringPool& Strings() { return *strings_; }
    const TFormatContext& Context() const { return context_; }

    // Sheet names compare as Excel compares them: without regard to case.
    TSheet* SheetByName(std::string_view name) const { return sheets_.Find(name); }
    // What a workbook read from a file was read from; null for a new one.
    TCarriedGlobals* Carried() const { return carried_.get(); }
    void SetCarried(std::unique_ptr<TCarriedGlobals> carried) { carried_ = std::move(carried); }
    // Frees every sheet and what was carried; new number-format list and
    // font table. The cell-format table keeps its records.
    void Clear();

private:
    std::unique_ptr<TFormatStrings> formats_;
    std::unique_ptr<TVirtualFontTable> fonts_;
    std::unique_ptr<TVirtualXFTable> xfs_;
    std::unique_ptr<TStringPool> strings_;
    TFormatContext context_;
    TSheets sheets_;
    std::unique_ptr<TCarriedGlobals> carried_;
};

}  // namespace xls
