#pragma once
// Word documents (.docx): the export component TNorvex4Docx writes one table
// (header lines, caption row, one row per record, footer lines) and the page
// set-up; TDocxFileMaker writes the package parts and packs them.

#include <memory>
#include <string>
#include <vector>

#include "engine/Graphics.h"
#include "office/Norvex4.h"
#include "office/OfficeXml.h"
#include "office/OfficePackage.h"

enum TNorvexPageOrientation { poPortrait, poLandscape };

class TDocxCellStyle {
public:
    TDocxCellStyle();
    TDocxCellStyle(const TDocxCellStyle& other) { *this = other; }
    TDocxCellStyle& operator=(const TDocxCellStyle& other);

    TFont Font;  // Calibri 11, black, no style
    bool UseBackground = false;
    TColor BackgroundColor = clWhite;
    bool UseHighlight = false;
    TMSHighlightColor HighlightColor = hcNone;
    TMSCellAlignment Alignment = caLeft;
};

struct TDocxBorder {
    TDocxBorderStyle Style = dbsSingle;
    TColor Color = clBlack;
};

class TNorvex4DocxOptions {
public:
    TDocxCellStyle HeaderStyle;
    TDocxCellStyle CaptionRowStyle;
    TDocxCellStyle DataStyle;
    TMSStripStyleType StripStyleType = ssNone;
    std::vector<TDocxCellStyle> StripStylesList;
    TDocxCellStyle FooterStyle;
    bool UseBorder = false;
    TDocxBorder Border;
    TNorvexPageOrientation PageOrientation = poPortrait;

    // The border's style and colour are taken only when the source uses one.
    void Assign(const TNorvex4DocxOptions& source);
};

class TNorvex4Docx;

// The parts of one DOCX package.
class TDocxFileMaker {
public:
    TDocxFileMaker(TNorvex4Docx& owner, std::string fileName);
    ~TDocxFileMaker();

    // Makes the package folder; ENorvexError when it cannot be made.
    void CreateFolders();
    bool FoldersExist() const { return folder_.Exists(); }
    void WriteFixedParts();
    void StartDocument();
    void WriteGrid();
    bool GridWritten() const { return gridWritten_; }
    void WriteCaptionRow(const TDocxCellStyle& style, const TDocxBorder* border);
    void WriteDataRow(const TDocxCellStyle* const* styles, const TDocxBorder* border);
    void WriteSingleCellRow(const std::string& text, const TDocxCellStyle& style);
    void FinishDocument(bool landscape);
    // Packs the parts into FileName; the parts are gone afterwards.
    void Pack();

    int ColumnCount = 0;
    TPackageFolder& Folder() { return folder_; }
    double PackSeconds() const { return packSeconds_; }
    // Bytes of all parts when the packing started.
    int64_t PartBytes() const { return partBytes_; }

private:
    struct TCellTemplate {
        std::string Prefix;  // <w:tc> ... <w:r ...><w:rPr>...</w:rPr>
        std::string Suffix;  // </w:r></w:p></w:tc>
    };
    const TCellTemplate& Template(const TDocxCellStyle& style, const TDocxBorder* border);
    void BeginRow();
    // Returns the characters written as U+FFFD.
    size_t WriteCell(std::string_view text, const TDocxCellStyle& style, const TDocxBorder* border);
    void EndRow();

    TNorvex4Docx& owner_;
    std::string fileName_;
    TPackageFolder folder_;
    TPartFile* docFile_ = nullptr;
    std::unique_ptr<TNvXMLWriter> docWriter_;
    bool gridWritten_ = false;
    // Templates by style object and border use; the styles do not change
    // while an export runs.
    std::vector<std::pair<std::pair<const TDocxCellStyle*, bool>, TCellTemplate>> templates_;
    std::string text_;
    double packSeconds_ = 0;
    int64_t partBytes_ = 0;
};

class TNorvex4Docx : public TNorvex4AdvancedText {
public:
    TNorvex4Docx();
    ~TNorvex4Docx() override;

    TNorvex4DocxOptions DocxOptions;

    bool PublishesCaptions() const override { return true; }
    bool PublishesUserFormats() const override { return true; }

    void BeginExport() override;
    void EndExport() override;
    void WriteCaptionRow() override;
    void WriteDataRow() override;
    void Execute() override;

    // Seconds the last export spent packing and the bytes of its parts then
    // (for the benchmarks).
    double PackSeconds() const { return packSeconds_; }
    int64_t PartBytes() const { return partBytes_; }

private:
    void WriteGridUnlessWritten();

    int dataRowIndex_ = 0;
    std::unique_ptr<TDocxFileMaker> maker_;
    std::vector<const TDocxCellStyle*> rowStyles_;
    double packSeconds_ = 0;
    int64_t partBytes_ = 0;
};
