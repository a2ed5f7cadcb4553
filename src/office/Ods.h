#pragma once
// OpenDocument spreadsheets (.ods): TNorvex4ODS writes its source rows as one
// table of a spreadsheet, every cell as text (the display text the component
// formatted), with the header lines in one cell of a first row and the
// footer lines in one cell of a last row.

#include <cstdint>
#include <string>
#include <vector>

#include "office/Norvex4.h"
#include "office/OpenDocument.h"
#include "office/OpenDocumentStyles.h"

// The rows of a sheet LibreOffice Calc (and Excel) open: Calc drops the rows
// past it when it loads the file.
inline constexpr int64_t kOdsMaxRows = 1048576;

class TNorvexODSOptions {
public:
    TNorvexODSOptions() = default;
    TNorvexODSOptions(const TNorvexODSOptions&) = delete;
    TNorvexODSOptions& operator=(const TNorvexODSOptions&) = delete;

    TODSCellParagraphStyle HeaderStyle;
    TODSCellParagraphStyle FooterStyle;
    TODSCellParagraphStyle CaptionRowStyle;
    TODSCellParagraphStyle DataStyle;
    // With an empty strip list the data rows have no strips.
    TODFStripStyleType StripStyle = sstNone;
    TODSStylesList StripStylesList{this};

    void Assign(const TNorvexODSOptions& source);
};

class TNorvex4ODS : public TNorvex4AdvancedText {
public:
    // `tempFolder` empty: the temporary folder.
    explicit TNorvex4ODS(std::string tempFolder = {});
    ~TNorvex4ODS() override;

    std::string SheetName = "Sheet1";
    TNorvexODSOptions ODSOptions;
    // The row the sheet cannot go past (a test can lower it): a row beyond
    // it (header, caption, data or footer row) is an ENorvexError.
    int64_t MaxRows = kOdsMaxRows;

    bool PublishesCaptions() const override { return true; }
    bool PublishesUserFormats() const override { return true; }

    void BeginExport() override;
    void EndExport() override;
    void WriteCaptionRow() override;
    void WriteDataRow() override;
    // ENorvexError "Sheet name is not defined" for an empty SheetName.
    void Execute() override;

    TBaseODFFile& Package() { return odf_; }

private:
    void WriteStyleParts();
    void WriteStyles(bool automatic);
    void WriteCellStyle(const std::string& name, const TODSCellParagraphStyle& style, const TODFBorder* border);
    void WriteLinesRow(const TNameValueList& lines, const char* style);
    bool UsesStrips() const;
    // Counts the row about to be written; ENorvexError past MaxRows.
    void CountSheetRow();

    TBaseODFFile odf_;
    bool open_ = false;
    int dataRows_ = 0;
    int64_t sheetRows_ = 0;
    // The start of a data cell up to its text, by style: DataStyle, then
    // StripStyle1 onwards.
    std::vector<std::string> cellStarts_;
    std::string text_;
};
