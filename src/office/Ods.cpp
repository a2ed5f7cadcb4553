/*
 * Writes a grid of rows as one spreadsheet table, streaming cells into table.xml while rows arrive
 * and adding the styles last. BeginExport sets up the package, opens the table and prepares the
 * start of each data cell. The row methods append to the part writer's buffer, and EndExport adds
 * the footer, closes the table and assembles the package, which calls back for the style parts.
 * Caption and data rows are ignored while open_ is false. Cells refer to styles by name, so the
 * names used while streaming must equal those WriteStyles defines later.
 */
#include "office/Ods.h"

#include "platform/sys/AppServices.h"


// ---- Options ----

const TODFBorder* TODSStripCellParagraphStyle::EffectiveBorder() const
{
    // A strip style can borrow the data style's border from the options that own its list. The
    // result points into those options or into this style, so the caller must not free it. It is
    // null when there is no owner to borrow from, which WriteCellStyle turns into a border of
    // none.
    if (!UseDataStyleBorder) return &Border;
    if (collection_ && collection_->GetOwner()) return &collection_->GetOwner()->DataStyle.Border;
    return nullptr;
}

// Copies member by member because the class deletes its copy operations, so a new option has to be
// added here too.
void TNorvexODSOptions::Assign(const TNorvexODSOptions& source)
{
    if (this == &source) return;
    HeaderStyle.Assign(source.HeaderStyle);
    FooterStyle.Assign(source.FooterStyle);
    CaptionRowStyle.Assign(source.CaptionRowStyle);
    DataStyle.Assign(source.DataStyle);
    StripStylesList.Assign(source.StripStylesList);
    StripStyle = source.StripStyle;
}

// ---- Component ----

namespace {

constexpr std::string_view kRowStart = "<table:table-row table:style-name=\"DefaultRowStyle\" >";
constexpr std::string_view kRowEnd = "</table:table-row>\r\n";
constexpr std::string_view kCellEnd = "</table:table-cell>\r\n";

// A text:p element piece with the escaped text, or the empty form. A text
// of several lines is one paragraph per line, as Calc keeps such cells.
size_t AppendParagraph(std::string& out, std::string_view text)
{
    if (text.empty()) {
        out += "<text:p/>";
        return 0;
    }
    out += "<text:p>";
    // The separator closes one paragraph and opens the next, so a text of two lines ends up as two
    // complete paragraphs.
    const size_t replaced = AppendODFText(out, text, "</text:p><text:p>");
    out += "</text:p>";
    return replaced;
}

}  // namespace

TNorvex4ODS::TNorvex4ODS(std::string tempFolder) : odf_(std::move(tempFolder)) {}

TNorvex4ODS::~TNorvex4ODS() = default;

bool TNorvex4ODS::UsesStrips() const
{
    // Both conditions matter: WriteDataRow takes a remainder by the list's count, which must not
    // be zero.
    return ODSOptions.StripStyle != sstNone && !ODSOptions.StripStylesList.Empty();
}

void TNorvex4ODS::Execute()
{
    if (SheetName.empty())
        throw ENorvexError(GetLocalizedString("sNvSheetNameNotDefined", "Sheet name is not defined"));
    if (!FileIsWorkFile) ForceFileFolder(FileName);
    DoExport();
    AfterExport();
}

void TNorvex4ODS::BeginExport()
{
    TNorvex4AdvancedText::BeginExport();
    odf_.Reset();
    open_ = false;
    try {
        odf_.SetDocumentKind(odkSpreadsheet);
        odf_.SetArchiveName(FileName);
        odf_.SetInPlace(FileIsWorkFile);
        odf_.WriteMetaAndManifest();
        // The counters are reset before the header is written, because WriteLinesRow already
        // counts its row towards the sheet limit.
        dataRows_ = 0;
        sheetRows_ = 0;
        odf_.OpenPart("table.xml");
        odf_.OpenPartWriter();
        odf_.CheckPart();
        open_ = true;
        odf_.WriteElement(oeTable, {}, {EscapeODFAttribute(SheetName), "DefaultTableStyle"},
                          {"table:name", "table:style-name"});
        for (int i = 0; i < Columns().Count(); ++i)
            odf_.WriteElement(oeTableColumn, {}, {"DefaultColumnStyle"}, {"table:style-name"});
        if (!Header.empty()) WriteLinesRow(Header, "Header");
    } catch (...) {
        open_ = false;
        odf_.Reset();
        throw;
    }
    // The starts of the data cells, by style.
    cellStarts_.clear();
    auto start = [](const std::string& style) {
        return "<table:table-cell office:value-type=\"string\" table:style-name=\"" + style + "\" >";
    };
    cellStarts_.push_back(start("DataStyle"));
    // Index 0 is the data style and index k is strip k. The vector is built once per export while
    // WriteDataRow reads the list's count for each row, so the strip list must not grow until the
    // rows are done.
    for (int k = 1; k <= ODSOptions.StripStylesList.Count(); ++k) cellStarts_.push_back(start("StripStyle" + std::to_string(k)));
}

void TNorvex4ODS::CountSheetRow()
{
    // The row is counted before it is compared, and callers do this before appending anything:
    // with MaxRows at 3, the third row passes and the fourth throws with no part of it in the
    // buffer.
    if (++sheetRows_ > MaxRows)
        throw ENorvexError(FormatLocalizedString(
            "sNvOdsSheetFull", "The sheet \"%s\" is full: LibreOffice Calc reads at most %s rows of a sheet",
            {SheetName, std::to_string(MaxRows)}));
}

void TNorvex4ODS::WriteLinesRow(const TNameValueList& lines, const char* style)
{
    CountSheetRow();
    TNvXMLWriter& w = odf_.PartWriter();
    std::string& out = w.Buffer();
    out += kRowStart;
    out += "<table:table-cell table:style-name=\"";
    out += style;
    out += "\" office:value-type=\"string\" >";
    // The lines share a single cell, one paragraph each, so a header of many lines still uses one
    // sheet row. The number of replaced characters is dropped here.
    for (const std::string& line : lines) AppendParagraph(out, line);
    out += kCellEnd;
    out += kRowEnd;
    w.Written();
}

void TNorvex4ODS::WriteCaptionRow()
{
    if (!open_) return;
    CountSheetRow();
    TNvXMLWriter& w = odf_.PartWriter();
    std::string& out = w.Buffer();
    out += kRowStart;
    for (int i = 0; i < Columns().Count(); ++i) {
        out += "<table:table-cell table:style-name=\"CaptionRow\" office:value-type=\"string\" >";
        AppendParagraph(out, GetColumnCaption(i));
        out += kCellEnd;
        w.Written();
    }
    out += kRowEnd;
    w.Written();
}

void TNorvex4ODS::WriteDataRow()
{
    if (!open_) return;
    CountSheetRow();
    ++dataRows_;
    TNvXMLWriter& w = odf_.PartWriter();
    std::string& out = w.Buffer();
    out += kRowStart;
    TNorvexRow& row = Row();
    const bool strips = UsesStrips();
    const int k = ODSOptions.StripStylesList.Count();
    for (int i = 0; i < row.Count(); ++i) {
        int style = 0;
        if (strips) {
            // Strips repeat in a cycle of k, numbered from 1, by column position or by data row.
            // With three strips, rows 1 to 4 give remainders 1, 2, 0 and 1; the 0 stands for the
            // last strip, so the styles are 1, 2, 3 and 1.
            const int n = (ODSOptions.StripStyle == sstColumn ? i + 1 : dataRows_) % k;
            style = n == 0 ? k : n;
        }
        GetCellText(row[i], text_);
        out += cellStarts_[style];
        CountReplacedCharacters(i, AppendParagraph(out, text_));
        out += kCellEnd;
        w.Written();
    }
    out += kRowEnd;
    w.Written();
}

void TNorvex4ODS::EndExport()
{
    if (open_) {
        // Cleared first, so a repeated call skips this block and runs just the base step. If
        // anything below throws, the package is reset and the base EndExport is not reached.
        open_ = false;
        try {
            if (!Footer.empty()) WriteLinesRow(Footer, "Footer");
            odf_.WriteElement(oeEnd + oeTable);
            odf_.Assemble([this] { WriteStyleParts(); });
        } catch (...) {
            odf_.Reset();
            throw;
        }
    }
    TNorvex4AdvancedText::EndExport();
}

// ---- Style parts ----

void TNorvex4ODS::WriteCellStyle(const std::string& name, const TODSCellParagraphStyle& s, const TODFBorder* border)
{
    odf_.WriteElement(oeStyle, {}, {name, "table-cell", "Default"},
                      {"style:name", "style:family", "style:parent-style-name"});
    TODFStyleAttributes text;
    AppendODFFontAttributes(text, s.Font);
    odf_.WriteElement(oeTextProperties, {}, text);
    odf_.WriteElement(oeParagraphProperties, {}, {ODFTextAlignName(s.Alignment)}, {"fo:text-align"});
    TODFStyleAttributes cell = {{"style:text-align-source", "fix"}, {"style:repeat-content", "false"}};
    if (border && border->BorderStyle == bsODFSolid)
        cell.emplace_back("fo:border", ODSBorderWidthText(border->BorderWidth()) + " solid " + ColorToODF(border->BorderColor));
    else
        cell.emplace_back("fo:border", "none");
    cell.emplace_back("style:vertical-align", std::string(ODFVerticalAlignName(s.VerticalAligment)));
    if (s.AllowBackground) cell.emplace_back("fo:background-color", ColorToODF(s.BackgroundColor));
    odf_.WriteElement(oeTableCellProperties, {}, cell);
    odf_.WriteElement(oeEnd + oeStyle);
}

void TNorvex4ODS::WriteStyles(bool automatic)
{
    // The table, row and column styles go into the automatic set alone, while the cell styles
    // below are written in both sets.
    if (automatic) {
        odf_.WriteElement(oeStyle, {}, {"DefaultTableStyle", "table"}, {"style:name", "style:family"});
        odf_.WriteElement(oeTableProperties, {}, {"true", "lr-tb"}, {"table:display", "style:writing-mode"});
        odf_.WriteElement(oeEnd + oeStyle);
        odf_.WriteElement(oeStyle, {}, {"DefaultRowStyle", "table-row"}, {"style:name", "style:family"});
        odf_.WriteElement(oeTableRowProperties);
        odf_.WriteElement(oeEnd + oeStyle);
        odf_.WriteElement(oeStyle, {}, {"DefaultColumnStyle", "table-column"}, {"style:name", "style:family"});
        odf_.WriteElement(oeTableColumnProperties);
        odf_.WriteElement(oeEnd + oeStyle);
    }
    odf_.WriteElement(oeStyle, {}, {"DefaultCell", "table-cell", "Default"},
                      {"style:name", "style:family", "style:parent-style-name"});
    odf_.WriteElement(oeTextProperties, {}, {"Arial", "10pt", "#000000"}, {"style:font-name", "fo:font-size", "fo:color"});
    odf_.WriteElement(oeParagraphProperties, {}, {"start"}, {"fo:text-align"});
    odf_.WriteElement(oeTableCellProperties, {}, {"#FFFFFF", "fix", "false", "bottom"},
                      {"fo:background-color", "style:text-align-source", "style:repeat-content", "style:vertical-align"});
    odf_.WriteElement(oeEnd + oeStyle);
    const TNorvexODSOptions& o = ODSOptions;
    WriteCellStyle("Header", o.HeaderStyle, &o.HeaderStyle.Border);
    WriteCellStyle("Footer", o.FooterStyle, &o.FooterStyle.Border);
    WriteCellStyle("CaptionRow", o.CaptionRowStyle, &o.CaptionRowStyle.Border);
    WriteCellStyle("DataStyle", o.DataStyle, &o.DataStyle.Border);
    for (int i = 0; i < o.StripStylesList.Count(); ++i)
        WriteCellStyle("StripStyle" + std::to_string(i + 1), o.StripStylesList[i], o.StripStylesList[i].EffectiveBorder());
}

void TNorvex4ODS::WriteStyleParts()
{
    const TNorvexODSOptions& o = ODSOptions;
    // These pointers refer to fonts inside ODSOptions, so the options must stay unchanged while
    // the parts are written.
    std::vector<const TFont*> fonts = {&o.HeaderStyle.Font, &o.FooterStyle.Font, &o.CaptionRowStyle.Font, &o.DataStyle.Font};
    for (int i = 0; i < o.StripStylesList.Count(); ++i) fonts.push_back(&o.StripStylesList[i].Font);
    odf_.WriteFontFacePart("facefont.xml", fonts);
    odf_.WriteFontFacePart("facefontstyles.xml", fonts);

    odf_.OpenPart("auto.xml");
    odf_.OpenPartWriter();
    odf_.WriteElement(oeAutomaticStyles);
    WriteStyles(true);
    odf_.WriteElement(oeEnd + oeAutomaticStyles);
    // Body and spreadsheet are opened but not closed in this part, so it is a fragment that needs
    // the rest of the document after it.
    odf_.WriteElement(oeBody);
    odf_.WriteElement(oeSpreadsheet);
    odf_.ClosePartWriter();
    odf_.ClosePart();

    odf_.OpenPart("autoStyles.xml");
    odf_.OpenPartWriter();
    odf_.WriteElement(oeStyles);
    WriteStyles(false);
    odf_.WriteElement(oeEnd + oeStyles);
    odf_.WriteElement(oeEmptyAutomaticStyles);
    odf_.WriteElement(oeEnd + oeDocumentStyles);
    odf_.ClosePartWriter();
    odf_.ClosePart();
}
