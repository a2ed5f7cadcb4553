#pragma once
// OpenDocument text documents (.odt): TNorvex4ODT writes its source rows as
// one table, with the header lines as paragraphs before it and the footer
// lines after it. A grid border is drawn without doubled lines: every cell
// draws its top and left edge, only cells of the last row add a bottom edge
// ("Layer" styles) and only cells of the last column a right edge ("Ender"
// styles). To know which row is the last, each row is written one step late:
// the current row waits in a buffer until the next one comes or the rows
// end. A stopped export writes its waiting row; only a failure loses it.

#include <string>
#include <vector>

#include "office/Norvex4.h"
#include "office/OpenDocument.h"
#include "office/OpenDocumentStyles.h"

class TNorvexODTOptions {
public:
    TNorvexODTOptions();
    TNorvexODTOptions(const TNorvexODTOptions&) = delete;
    TNorvexODTOptions& operator=(const TNorvexODTOptions&) = delete;

    TODTParagraphStyle HeaderStyle;
    TODTParagraphStyle FooterStyle;
    TODTCellParagraphStyle CaptionRowStyle;
    TODTCellParagraphStyle DataStyle;
    // With an empty strip list the data rows have no strips.
    TODFStripStyleType StripStyle = sstNone;
    TODTStylesList StripStylesList{this};
    // The one border of the whole table (solid, width 1, black).
    TODFBorder Border;

    void Assign(const TNorvexODTOptions& source);
};

class TNorvex4ODT : public TNorvex4AdvancedText {
public:
    // `tempFolder` empty: the temporary folder.
    explicit TNorvex4ODT(std::string tempFolder = {});
    ~TNorvex4ODT() override;

    std::string TableName = "Table1";
    TNorvexODTOptions ODTOptions;

    bool PublishesCaptions() const override { return true; }
    bool PublishesUserFormats() const override { return true; }

    void BeginExport() override;
    void AfterExportRows() override;
    void EndExport() override;
    void WriteCaptionRow() override;
    void WriteDataRow() override;
    // ENorvexError "Table name is not defined" for an empty TableName.
    void Execute() override;

    // Modes: 0 caption row, not the last row; 1 data row, not the last;
    // 2 caption row that is the last row; 3 the last data row.
    void WriteBufferedRow(int mode);
    TBaseODFFile& Package() { return odf_; }

private:
    void WriteStyleParts();
    void WriteStyles();
    void WriteBorderVariants();
    void WriteCellStyle(const std::string& name, const TODTCellParagraphStyle& style);
    void WriteParagraphStyle(const std::string& name, const TODTParagraphStyle& style);
    bool Solid() const { return ODTOptions.Border.BorderStyle == bsODFSolid; }
    int StripCount() const;

    TBaseODFFile odf_;
    bool open_ = false;
    bool flushed_ = false;
    int rows_ = 0;
    // The waiting row, its texts escaped.
    std::vector<std::string> pending_;
    // Cell and paragraph style names: caption, data, then the strips.
    std::vector<std::string> cellStyles_;
    std::vector<std::string> paragraphStyles_;
    std::string text_;
};
