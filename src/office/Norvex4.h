#pragma once
// The export components of the Office writers: a component binds to a row
// source, builds its columns, walks the rows once and hands each formatted
// row to virtual operations that the format's component overrides.
//
//   TNorvex4                 source, columns, row buffer, formats, events, loop
//     TNorvex4Text           one output file, shown or printed afterwards
//       TNorvex4AdvancedText header and footer lines
//         TNorvex4FormatText captions, value formats, user formats
//         TNorvex4Docx (Docx.h); the spreadsheet and OpenDocument ones later
//
// Lists of the form name=value (Captions, UserFormats, ColumnsWidth...) are
// keyed by column name, compared without regard to case.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/NorvexFormats.h"
#include "office/NorvexSources.h"
#include "platform/db/DataSet.h"
#include "platform/sys/Exception.h"

class TStream;
class TNorvex4;
class TIniFile;

// Failures of the export components (closed or empty source, folders).
class ENorvexError : public Exception {
public:
    using Exception::Exception;
};

using TNameValueList = std::vector<std::string>;
// The value of the first line "name=value" whose name equals `name`
// (ignoring case); false when there is none.
bool FindListValue(const TNameValueList& list, std::string_view name, std::string& value);

struct TNorvexColumn {
    int Number = 0;
    TNorvexColType ColType = ectUnknown;
    TFieldType FieldType = ftUnknown;
    std::string Name;
    std::string Caption;
    int Width = 0;
    int Align = 0;  // 0 left, 1 center, 2 right
    std::string Format;
    std::string SQLType;
    int Length = 0;
    bool IsFormatted = false;
    bool IsNumeric = false;
    bool IsString = false;
    bool IsBlob = false;
    bool IsMemo = false;
    bool IsVisible = true;
    // Prepared when an export starts: the field of field sources and the
    // format in standard placeholders ("" for none).
    TField* Field = nullptr;
    std::string Pattern;
};

class TNorvexColumns {
public:
    explicit TNorvexColumns(TNorvex4& holder) : holder_(holder) {}
    // Appends the columns of the holder's current source and fills their
    // attributes. EDatabaseError for an exported field the data set lacks.
    void Build(bool includeBlobs);
    // Widens columns without a ColumnsWidth line to their longest caption
    // (when counted) and cell text.
    void AutoCalcWidths(bool countCaptions);
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    TNorvexColumn& operator[](int index) const { return *items_[index]; }

private:
    int SourceIndex(int candidate, std::string& alias) const;
    void FillAttributes(TNorvexColumn& column, const std::string& alias);

    TNorvex4& holder_;
    bool includeBlobs_ = true;
    std::vector<std::unique_ptr<TNorvexColumn>> items_;
};

// The type a text looks like: Boolean by the true and false texts, integer,
// float, date, time, date-time by the locale, else string.
TNorvexColType DetectColType(std::string_view text, const std::string& trueText, const std::string& falseText,
                             const TFormatSettings& locale);

struct TNorvexCol {
    std::string Name;
    std::string Text;
    int ColumnIndex = -1;
    TDbValue Value;
};

// One cell per column, reused for every row; cells are read and filled by
// position. SetValue finds a cell by name through a sorted index.
class TNorvexRow {
public:
    void AddCol(const std::string& name, int columnIndex);
    // The first cell whose name equals `name` (ignoring case); nothing when
    // there is none.
    void SetValue(std::string_view name, const std::string& text, const TDbValue& value);
    void Clear();
    int Count() const { return static_cast<int>(cells_.size()); }
    TNorvexCol& operator[](int index) { return cells_[index]; }
    const TNorvexCol& operator[](int index) const { return cells_[index]; }

private:
    std::vector<TNorvexCol> cells_;
    std::vector<std::pair<std::string, int>> index_;  // upper-case name, cell
};

// Opening and printing a finished file; the program can put its own in place.
class IOfficeShell {
public:
    virtual ~IOfficeShell() = default;
    virtual void OpenDocument(const std::string& path) = 0;
    virtual void PrintDocument(const std::string& path) = 0;
};
// xdg-open to open; LibreOffice's headless print ("soffice -p") to print,
// a clear ENorvexError when LibreOffice is not installed.
IOfficeShell& OfficeShell();
// Null restores the default.
void SetOfficeShell(IOfficeShell* shell);

// The stream writer of the text family: texts in the owner's encoding, no
// byte-order mark. Codes: 0 Windows-1252, 1 the OEM page 437, 2 Mac Roman,
// 3 UTF-8, 4 UTF-16LE, 5 UCS-4LE; others write nothing.
class TNorvexWriter {
public:
    TNorvexWriter(TStream& stream, const TNorvex4* owner) : stream_(stream), owner_(owner) {}
    void Write(std::string_view text);
    static std::string_view AlignmentName(int code);

private:
    TStream& stream_;
    const TNorvex4* owner_;
};

class TNorvex4 {
public:
    TNorvex4();
    virtual ~TNorvex4();
    TNorvex4(const TNorvex4&) = delete;
    TNorvex4& operator=(const TNorvex4&) = delete;

    TNorvexSource ExportSource = esDataSet;
    TDataSet* DataSet = nullptr;
    TnvCustomSource4* CustomSource = nullptr;
    TListView* ListView = nullptr;
    TDBGrid* DBGrid = nullptr;
    TStringGrid* StringGrid = nullptr;
    TNameValueList ExportedFields;
    bool CurrentRecordOnly = false;
    bool GoToFirstRecord = true;
    int ExportRecCount = 0;
    int SkipRecCount = 0;
    bool OnlyVisibleFields = false;
    bool AutoCalcStrType = false;
    int CaptionRow = -1;
    bool ExportEmpty = true;

    std::function<void(TNorvex4&)> OnBeginExport;
    std::function<void(TNorvex4&)> OnEndExport;
    std::function<void(TNorvex4&, int recNo)> OnSkippedRecord;
    std::function<void(TNorvex4&, int recNo)> OnExportedRecord;
    std::function<void(TNorvex4&, bool& canContinue)> OnStopExport;
    std::function<void(TNorvex4&, int colNo, std::string& text)> OnGetExportText;
    std::function<void(TNorvex4&, TNorvexRow& row, bool& accept)> OnBeforeExportRow;
    std::function<void(TNorvex4&, TField& field, std::string& value)> OnCustomFormat;
    // Called with the running row count while the widths are computed.
    std::function<void(TNorvex4&, int count)> OnFetchedRecord;

    // State every component holds; the format components publish parts of it.
    TNameValueList Header;
    TNameValueList Footer;
    TNameValueList Captions;
    bool AllowCaptions = true;
    TNorvexFormats& Formats() { return *formats_; }
    const TNorvexFormats& Formats() const { return *formats_; }
    TNameValueList UserFormats;
    TNameValueList ColumnsWidth;
    TNameValueList ColumnsAlign;
    TNameValueList ColumnsLength;
    bool AutoCalcColWidth = false;

    // What this component publishes of that state; the columns read only
    // what is published.
    virtual bool PublishesFormats() const { return false; }
    virtual bool PublishesColumnsWidth() const { return false; }
    virtual bool PublishesCaptions() const { return false; }
    virtual bool PublishesUserFormats() const { return false; }
    virtual bool PublishesAutoCalcColWidth() const { return false; }

    int RecNo() const { return recNo_; }
    TNorvexColumns& Columns() { return columns_; }
    TNorvexRow& Row() { return row_; }
    bool Aborted() const { return aborted_; }
    TNorvexWriter* Writer() const { return writer_; }
    int Encoding() const { return encoding_; }

    virtual void SetEncoding(int code) { encoding_ = code; }
    virtual void BeginExport();
    virtual void BeforeExportRows() {}
    virtual void AfterExportRows() {}
    virtual void EndExport();
    virtual bool IsEndOfData();
    virtual std::string GetCaptionLineText();
    virtual void WriteCaptionRow() {}
    virtual void FillRow();
    virtual std::string GetDataLineText();
    virtual void WriteDataRow() {}
    virtual std::string GetColumnCaption(int index);
    virtual void FormatCell(std::string& text, const TNorvexColumn& column) {}
    virtual void Execute() {}
    // The settings file: each class writes and reads its keys after those of
    // its base; loading keeps the current value of every missing key.
    virtual void SaveSettings(TIniFile& ini) const;
    virtual void LoadSettings(const TIniFile& ini);
    virtual void Abort() { aborted_ = true; }
    virtual void PrepareText(std::string& text) {}
    // The text of a cell as written: PrepareText, then FormatCell.
    virtual void GetCellText(const TNorvexCol& cell, std::string& text);
    // Characters of a column's cells that XML 1.0 cannot hold and that the
    // format wrote as U+FFFD, counted from BeginExport.
    void CountReplacedCharacters(int column, size_t count)
    {
        if (count != 0) replaced_[static_cast<size_t>(column)] += static_cast<int64_t>(count);
    }
    int64_t ReplacedCharacters(int column) const
    {
        return static_cast<size_t>(column) < replaced_.size() ? replaced_[static_cast<size_t>(column)] : 0;
    }

    // Runs the row loop with a stream writer over `stream`.
    void ExportToStream(TStream& stream);

    // The text and value of one column in the current source row.
    void GetColumnValue(int columnIndex, std::string& text, TDbValue& value);

    // ---- Source operations, by ExportSource ----
    bool SourceAssigned() const;
    bool SourceOpen() const;
    bool SourceEmpty() const;
    void SourceFirst();
    // Moves on and adds one to RecNo.
    void SourceNext();
    bool SourceAtEnd() const;
    int SourcePosition() const;
    void SourceReturnTo(int position);

protected:
    // The shared row loop.
    void DoExport();
    // The format settings of the current export (set as it begins).
    const TFormatSettings& ExportSettings() const { return settings_; }
    bool StopQuery();
    void SetRecNo(int value) { recNo_ = value; }

private:
    void CheckSource();
    void SuspendDisplay(bool suspend);
    void PrepareFormats();

    std::unique_ptr<TNorvexFormats> formats_;
    TNorvexColumns columns_;
    TNorvexRow row_;
    std::vector<int64_t> replaced_;  // by column
    int recNo_ = 0;
    bool aborted_ = false;
    int encoding_ = 3;
    TNorvexWriter* writer_ = nullptr;
    // Formatting of the current export.
    TFormatSettings settings_;
    std::string scratch_;
    std::string variantPattern_;  // of the sql_variant value being formatted
};

class TNorvex4Text : public TNorvex4 {
public:
    std::string FileName;
    bool ShowFile = false;
    bool PrintFile = false;
    // FileName is a work file made by the caller, who gives it its name when
    // the export is complete (the writer framework's): written as it is.
    bool FileIsWorkFile = false;

    // Writes FileName through a stream (the text family); the format
    // components run their own loop.
    void Execute() override;
    // Opens or prints the file when asked, unless the export was aborted.
    virtual void AfterExport();
    virtual std::string GetShowFileName() { return FileName; }
    virtual std::string GetPrintFileName() { return FileName; }
    void SaveSettings(TIniFile& ini) const override;
    void LoadSettings(const TIniFile& ini) override;

protected:
    // Creates the folder of `fileName` (the current folder when it has none);
    // ENorvexError "Directory "%s" not found and cannot be created".
    static void ForceFileFolder(const std::string& fileName);
};

class TNorvex4AdvancedText : public TNorvex4Text {
public:
    void SaveSettings(TIniFile& ini) const override;
    void LoadSettings(const TIniFile& ini) override;
};

class TNorvex4FormatText : public TNorvex4AdvancedText {
public:
    void SaveSettings(TIniFile& ini) const override;
    void LoadSettings(const TIniFile& ini) override;
    bool PublishesFormats() const override { return true; }
    bool PublishesCaptions() const override { return true; }
    bool PublishesUserFormats() const override { return true; }
};

// A header or footer line in the settings file (UTF-8 in files of the
// current format), and the key=value lines of a section appended to `lines`.
void WriteWideSetting(TIniFile& ini, const std::string& section, const std::string& key, const std::string& text);
void ReadWideSection(const TIniFile& ini, const std::string& section, TNameValueList& lines);

// "Directory "%s" not found and cannot be created".
std::string DirectoryNotCreatedMessage(const std::string& folder);
