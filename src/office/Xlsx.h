#pragma once
// Excel 2007 workbooks (.xlsx): the export component TNorvex4Xlsx writes one
// worksheet (header lines, caption row, one row per record, footer lines);
// TXlsxFileMaker writes the package parts and packs them.
//
// The workbook is written in constant memory: the sheet's rows and the
// shared strings go to their part files as they come (every string cell adds
// its own item, so nothing is pooled in memory); only the list of cell
// styles stays in memory. The sheet's head is a part of its own until the
// sheet closes, so the used range and the column widths, known only then,
// are written into it without copying the rows.
//
// Cell styles: the header, footer, caption and data styles, one style per
// column (its number format) or per strip, and the styles a per-cell event
// hands in are numbered into one list in which equal fonts, fills, borders,
// number formats and cell formats are shared; cell formats 1 to 4 are always
// the header, footer, caption and data styles.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/FontMetrics.h"
#include "engine/Graphics.h"
#include "office/Norvex4.h"
#include "office/OfficePackage.h"
#include "office/OfficeXml.h"

// The rows a worksheet holds.
inline constexpr int64_t kXlsxMaxRows = 1048576;
// The UTF-16 units a cell text holds.
inline constexpr size_t kXlsxMaxCellText = 32767;

// "A" for 1, "Z" for 26, "AA" for 27, ... "ZZZ" for 18278.
std::string ColumnLetters(int column);

struct TXlsxBorder {
    TXlsxBorderStyle Style = xbsThin;
    TColor Color = clBlack;
    // The style's ordinal and RRGGBB of the colour.
    std::string Key() const;
};

class TXlsxCellStyle {
public:
    TXlsxCellStyle();
    // Copies everything but the column name (a style is handed between
    // columns by copying).
    TXlsxCellStyle(const TXlsxCellStyle& other) { Assign(other); }
    TXlsxCellStyle& operator=(const TXlsxCellStyle& other)
    {
        Assign(other);
        return *this;
    }
    void Assign(const TXlsxCellStyle& other);
    // The defaults below; the column name stays.
    void ResetToDefaults();

    TFont Font;  // Calibri 11, black, no style
    TColor BackgroundColor = clWhite;
    bool UseBackground = false;
    TMSCellAlignment Alignment = caLeft;
    TMSCellVerticalAligment VerticalAligment = cvaBottom;
    bool WrapText = false;
    bool UseBorder = false;
    TXlsxBorder Border;

    // An Excel number-format code ("" for General).
    std::string FormatCode;
    std::string ColumnName;
    // Given when the style is numbered; -1 before.
    int XfIndex = -1;
    int NumFmtIndex = -1;
    int FontIndex = -1;
    int FillIndex = -1;
    int BorderIndex = -1;
};

class TNorvex4XlsxOptions {
public:
    // Stored only: the component's own AutoCalcColWidth governs widths.
    bool AutoCalcColWidth = false;
    TXlsxCellStyle HeaderStyle;
    TXlsxCellStyle CaptionRowStyle;
    TXlsxCellStyle DataStyle;
    TXlsxCellStyle FooterStyle;
    TMSStripStyleType StripStyleType = ssNone;
    std::vector<TXlsxCellStyle> StripStylesList;

    // The four styles, the strip type and the strips (not AutoCalcColWidth).
    void Assign(const TNorvex4XlsxOptions& source);
};

// The numbered styles of one workbook. Numbering an item gives it the index
// of an equal font, fill, border and number format seen before, or the next
// free one; cell formats are shared the same way by those indices and the
// alignment. Items are numbered in list order, so appending an item never
// changes the numbers of those before it.
class TXlsxStyleList {
public:
    // Item 0 (all defaults) and items 1 to 4, copies of the given styles,
    // numbered 0 to 4.
    void Reset(const TXlsxCellStyle& header, const TXlsxCellStyle& footer, const TXlsxCellStyle& caption,
               const TXlsxCellStyle& data);
    // Appends a copy and numbers it; gives the new item.
    TXlsxCellStyle& Add(const TXlsxCellStyle& style);
    // The cell format the style gets, appending it when the list has no
    // equal one.
    int XfOfStyle(const TXlsxCellStyle& style);

    int Count() const { return static_cast<int>(items_.size()); }
    const TXlsxCellStyle& operator[](int index) const { return items_[index]; }
    // The first item with that cell format, or null.
    const TXlsxCellStyle* FindByXf(int xf) const;

    int CellFormatCount() const { return xfCount_; }
    int FontCount() const { return fontCount_; }
    int FillCount() const { return fillCount_; }
    int BorderCount() const { return borderCount_; }
    int NumFmtCount() const { return numFmtCount_; }

    // xl/styles.xml.
    void WriteStyles(TNvXMLWriter& w) const;

private:
    void Number(TXlsxCellStyle& item);

    std::vector<TXlsxCellStyle> items_;
    std::unordered_map<std::string, int> fonts_, fills_, borders_, numFmts_, xfs_;
    int xfCount_ = 0;
    int fontCount_ = 0;
    int fillCount_ = 0;
    int borderCount_ = 0;
    int numFmtCount_ = 0;
};

// What the file maker needs of one column.
struct TXlsxColumnStyle {
    std::string Name;
    TNorvexColType Type = ectString;
    std::string FormatCode;  // Excel's code
};

enum class TXlsxCellKind { Empty, Number, String };

class TXlsxFileMaker {
public:
    // `fileName`: the target .xlsx; `inPlace`: it is a work file that its
    // maker names when complete. The options are not owned.
    TXlsxFileMaker(std::string fileName, bool inPlace, const TNorvex4XlsxOptions& options);
    ~TXlsxFileMaker();
    TXlsxFileMaker(const TXlsxFileMaker&) = delete;
    TXlsxFileMaker& operator=(const TXlsxFileMaker&) = delete;

    // Takes the name unless it is empty. The part of the sheet keeps the
    // name only when it is a plain file name (letters, digits, "_", "-");
    // otherwise it is "sheet1".
    void SetSheetName(const std::string& name);
    const std::string& SheetName() const { return sheetName_; }
    bool RightToLeft = false;
    // The row a sheet cannot go past (a test can lower it).
    int64_t MaxRows = kXlsxMaxRows;

    // Makes the package folder; ENorvexError when it cannot be made.
    void CreateFolders();
    bool FoldersExist() const { return folder_.Exists(); }
    // The fixed parts and the style list with one item per column.
    void WriteStaticParts(const std::vector<TXlsxColumnStyle>& columns);
    void OpenSheet(bool widthsWanted);
    // One cell (`column` 0-based, `row` 1-based, `xf` -1 for none); opens the
    // row before its first column and closes it after its last. The text of
    // a string cell is plain text: it is escaped here. ENorvexError for a row
    // beyond MaxRows.
    void WriteCell(int column, int64_t row, int xf, TXlsxCellKind kind, std::string_view text, int columnCount);
    // Puts a `cols` element of these widths in front of the sheet's rows; a
    // width of 0 or less leaves the column at Excel's default.
    void InsertColumnWidths(const std::vector<int>& widths);
    // styles.xml, sharedStrings.xml and the end of the sheet.
    void CloseSheet();
    void PackToFile();

    TXlsxStyleList& Styles() { return styles_; }
    // The item of column i (strips by column) or of strip s and column i
    // (strips by row), or -1 for columns without one.
    int ColumnItem(int column) const { return column < static_cast<int>(columnItems_.size()) ? columnItems_[column] : -1; }
    TPackageFolder& Folder() { return folder_; }
    double PackSeconds() const { return packSeconds_; }
    int64_t PartBytes() const { return partBytes_; }

private:
    void BuildStyleList(const std::vector<TXlsxColumnStyle>& columns);
    void AddSharedString(std::string_view text);
    std::string SheetPartName(std::string_view extension) const;
    const std::string& Letters(int column);

    std::string fileName_;
    bool inPlace_;
    const TNorvex4XlsxOptions& options_;
    std::string sheetName_ = "sheet1";
    TPackageFolder folder_;
    TXlsxStyleList styles_;
    std::vector<int> columnItems_;

    TPartFile* sheetPart_ = nullptr;  // the head, then the whole sheet
    TPartFile* rowsPart_ = nullptr;
    std::unique_ptr<TNvXMLWriter> sheet_;  // writes the rows
    TPartFile* stringsPart_ = nullptr;
    std::unique_ptr<TNvXMLWriter> strings_;
    bool widthsWanted_ = false;
    // Where the sheet's <dimension> element stands in the head, blanks
    // reserved for the used range written when the sheet closes; the rows
    // and columns used.
    int64_t dimensionPosition_ = -1;
    size_t dimensionLength_ = 0;
    int64_t lastRow_ = 0;
    int lastColumn_ = 0;
    int64_t lastString_ = -1;
    bool rowOpen_ = false;
    std::vector<std::string> letters_;
    double packSeconds_ = 0;
    int64_t partBytes_ = 0;
};

class TNorvex4Xlsx : public TNorvex4FormatText {
public:
    TNorvex4Xlsx();
    ~TNorvex4Xlsx() override;

    bool PublishesColumnsWidth() const override { return true; }
    bool PublishesAutoCalcColWidth() const override { return true; }

    // Cut texts longer than 32,767 UTF-16 units instead of failing.
    bool AutoTruncateValue = false;
    TNorvex4XlsxOptions XlsxOptions;
    bool RightToLeft = false;
    // The row the sheet cannot go past (a test can lower it).
    int64_t MaxRows = kXlsxMaxRows;
    // Measures column widths; DefaultFontMetrics() when null.
    const IFontMetrics* Metrics = nullptr;
    // The style of one data cell (Col and Row 1-based, Row the sheet row):
    // the handler may change the style and set useStyle to apply it.
    std::function<void(TNorvex4Xlsx&, int col, int row, TXlsxCellStyle& style, bool& useStyle)> OnGetDataParams;

    // "sheet1" until set; an empty name is ignored, others follow Excel's
    // sheet-name rule (ExcelSheetName).
    const std::string& SheetName() const { return sheetName_; }
    void SetSheetName(const std::string& name);

    void BeginExport() override;
    // Typed field values are written from the value itself, so their text is
    // made only where it is shown (a date Excel cannot hold, a measured
    // column), unless a handler may read the texts.
    void FillRow() override;
    void WriteCaptionRow() override;
    void WriteDataRow() override;
    void EndExport() override;
    void Execute() override;
    // After the inherited keys, section "XLSX": AutoTruncateValue,
    // AutoCalcColWidth and RightToLeft.
    void SaveSettings(TIniFile& ini) const override;
    void LoadSettings(const TIniFile& ini) override;

    // Cell format of header lines, footer lines, the caption row and data.
    static constexpr int kHeaderXf = 1;
    static constexpr int kFooterXf = 2;
    static constexpr int kCaptionXf = 3;
    static constexpr int kDataXf = 4;

    // For the benchmarks: seconds spent packing and the parts' bytes then.
    double PackSeconds() const { return packSeconds_; }
    int64_t PartBytes() const { return partBytes_; }
    // Values of the column's field with more digits than a number cell holds
    // (CellNumberKeepsDigits), written as the nearest number, in the last
    // export.
    int64_t RoundedValues(int column) const
    {
        return column < static_cast<int>(rounded_.size()) ? rounded_[column] : 0;
    }

private:
    void WriteLine(const std::string& text, int xf);
    // The text limited to a cell's length: cut when allowed, else
    // ENorvexError "String too large! ..." naming the column (-1: a header
    // or footer line), the row and the limit.
    std::string_view Limit(std::string_view text, int column);
    void CellContent(int column, TNorvexCol& cell, TXlsxCellKind& kind);
    int DataXf(int column);
    void Measure(int column, std::string_view text, int xf);

    std::string sheetName_ = "sheet1";
    std::unique_ptr<TXlsxFileMaker> maker_;
    int64_t sheetRow_ = 0;
    int64_t dataRow_ = 0;
    std::vector<int> columnXf_;
    std::vector<bool> measured_;
    std::vector<bool> typedField_;  // a typed column read from a field
    std::vector<bool> textPending_;
    // Of a date column: the finest part of a time its format shows
    // (ExcelShownTimeUnit), which the cells are cut to below a second.
    std::vector<int64_t> timeUnit_;
    std::vector<int64_t> rounded_;
    std::string text_;
    std::string display_;
    double packSeconds_ = 0;
    int64_t partBytes_ = 0;
};
