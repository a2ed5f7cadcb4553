#pragma once
// The RTF writer (export types 7 "Rich Text Format (RTF)" and 8 "MS Word",
// the latter the same RTF under a ".doc" name): each exported object becomes
// one RTF document holding one table, an optional caption row with the
// field names and one row per record, on pages of a chosen size. Column
// widths come from the width of "w" letters in the data font, measured
// through IFontMetrics. Control characters other than tab and line breaks,
// which RTF readers do not keep, and bytes that are not UTF-8 are written as
// U+FFFD, and the export's note says how many of which column.

#include <memory>
#include <string>
#include <vector>

#include "engine/CoreDataWriter.h"
#include "engine/FontMetrics.h"
#include "engine/RTFDocument.h"

// The system window-text colour: the marker byte of a system colour and
// index 8.
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
// Grey of caption rows: red 160, green 160, blue 164.
inline constexpr TColor clRtfCaptionGray = 10789024;
// The cells of a table row that Word and LibreOffice show; a wider table is
// written whole, with a note in the object's result.
inline constexpr int kRtfShownColumns = 63;

// Published: DataFormats, CaptionProp, PageProp, Font, BgColor,
// BgCaptionColor, CaptionFont, ColumnWidth, AutofitColumns. The file and
// splitting capabilities are answered but not published.
class TRtfWriterProperties : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject, .SplitFiles = true};
    // The same writer under a ".doc" name, never split.
    static constexpr TExportTypeTraits WordTraits{.Output = TWriterOutput::FilePerObject};

    TRtfWriterProperties();

    TCaptionWritableImplClass& CaptionProp() { return captionProp_; }
    const TCaptionWritableImplClass& CaptionProp() const { return captionProp_; }
    TFileWritableImplClass& FileProp() { return fileProp_; }
    TMultipleFileWritableImplClass& MultipleFileProp() { return multipleFileProp_; }
    TRTFPageProperties& PageProp() { return *pageProp_; }
    const TRTFPageProperties& PageProp() const { return *pageProp_; }
    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    TFont& CaptionFont() { return *captionFont_; }
    const TFont& CaptionFont() const { return *captionFont_; }
    TColor BgColor = clWhite;
    TColor BgCaptionColor = clRtfCaptionGray;
    // Stored with the settings; the writer does not read it.
    std::vector<std::string> ColumnWidth;
    // Narrow the columns to the printable width of the page.
    bool AutofitColumns = false;

    void PublishProperties(TPublishedProperties& p) override;
    // From RTF settings: both fonts, ColumnWidth, PageProp, AutofitColumns and
    // both colours, then the common copy.
    void Assign(const TPersistent& source) override;

private:
    TCaptionWritableImplClass captionProp_;
    TFileWritableImplClass fileProp_;
    TMultipleFileWritableImplClass multipleFileProp_;
    std::unique_ptr<TRTFPageProperties> pageProp_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TFont> captionFont_;
};

class TRtfDataWriter : public TCoreDataWriter {
public:
    TRtfDataWriter();
    ~TRtfDataWriter() override;

    TRtfWriterProperties& RtfProperties() { return static_cast<TRtfWriterProperties&>(Properties()); }
    // The measurements of column widths; DefaultFontMetrics() unless set.
    void SetFontMetrics(const IFontMetrics* metrics) { metrics_ = metrics; }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override;
    void CloseFile() override;
    void BeginWrite(TDataSet& dataSet) override;
    void WriteRecord(TDataSet& dataSet) override;
    // Notes a table wider than kRtfShownColumns, and the characters of values
    // written as U+FFFD.
    void Commit() override;

    // Column widths in twips for the fields of the data set, before scaling.
    std::vector<int> EstimateColumnWidths(const TDataSet& dataSet) const;
    int64_t RowCount() const { return rowCount_; }

private:
    std::unique_ptr<TRTFFile> document_;
    const IFontMetrics* metrics_ = nullptr;
    int64_t rowCount_ = 0;
    int columns_ = 0;
    // Cell texts of the current row, reused from row to row.
    std::vector<std::string> cells_;
    // The characters of each column written as U+FFFD.
    TColumnTally replaced_;
};

// Registers the RTF writer for export types 7 and 8.
void RegisterRtfDataWriter();
