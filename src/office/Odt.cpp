/*
 * Streams rows into a text-document table through a one-row buffer and writes the styles once the
 * table's size is known. BeginExport writes the header paragraphs and opens the table;
 * WriteCaptionRow and WriteDataRow fill pending_, and WriteBufferedRow puts it out. EndExport
 * closes the table, adds the footer and assembles the package, whose callback writes the styles.
 * The counter rows_ drives the row modes, the row strips and the choice of border variants, so the
 * moment it changes matters.
 */
#include "office/Odt.h"

#include "platform/sys/AppServices.h"

#include <exception>

// ---- Options ----

TNorvexODTOptions::TNorvexODTOptions()
{
    Border.BorderStyle = bsODFSolid;
}

void TNorvexODTOptions::Assign(const TNorvexODTOptions& source)
{
    if (this == &source) return;
    HeaderStyle.Assign(source.HeaderStyle);
    FooterStyle.Assign(source.FooterStyle);
    CaptionRowStyle.Assign(source.CaptionRowStyle);
    DataStyle.Assign(source.DataStyle);
    Border.Assign(source.Border);
    StripStylesList.Assign(source.StripStylesList);
    StripStyle = source.StripStyle;
}

// ---- Component ----

namespace {

// The text must be escaped already, since it is appended as it stands; an empty one gives a
// self-closing paragraph.
void AppendStyledParagraph(std::string& out, std::string_view style, std::string_view escaped)
{
    out += "<text:p text:style-name=\"";
    out += style;
    if (escaped.empty()) {
        out += "\" />";
        return;
    }
    out += "\" >";
    out += escaped;
    out += "</text:p>";
}

}  // namespace

TNorvex4ODT::TNorvex4ODT(std::string tempFolder) : odf_(std::move(tempFolder)) {}

TNorvex4ODT::~TNorvex4ODT() = default;

int TNorvex4ODT::StripCount() const
{
    return ODTOptions.StripStyle == sstNone ? 0 : ODTOptions.StripStylesList.Count();
}

void TNorvex4ODT::Execute()
{
    if (TableName.empty())
        throw ENorvexError(GetLocalizedString("sNvTableNameNotDefined", "Table name is not defined"));
    if (!FileIsWorkFile) ForceFileFolder(FileName);
    DoExport();
    AfterExport();
}

void TNorvex4ODT::BeginExport()
{
    TNorvex4AdvancedText::BeginExport();
    odf_.Reset();
    open_ = false;
    flushed_ = false;
    rows_ = 0;
    pending_.assign(static_cast<size_t>(Columns().Count()), std::string());
    cellStyles_ = {"CaptionCellRow", "DataCellStyle"};
    paragraphStyles_ = {"CaptionRow", "DataStyle"};
    for (int n = 1; n <= ODTOptions.StripStylesList.Count(); ++n) {
        cellStyles_.push_back("StripCellStyle" + std::to_string(n));
        paragraphStyles_.push_back("StripStyle" + std::to_string(n));
    }
    try {
        odf_.SetDocumentKind(odkText);
        odf_.SetArchiveName(FileName);
        odf_.SetInPlace(FileIsWorkFile);
        odf_.WriteMetaAndManifest();
        odf_.OpenPart("table.xml");
        odf_.OpenPartWriter();
        odf_.CheckPart();
        open_ = true;
        TNvXMLWriter& w = odf_.PartWriter();
        for (const std::string& line : Header) AppendStyledParagraph(w.Buffer(), "Header", EscapeODFText(line));
        w.Written();
        odf_.WriteElement(oeTable, {}, {EscapeODFAttribute(TableName)}, {"table:name"});
        for (int i = 0; i < Columns().Count(); ++i)
            odf_.WriteElement(oeTableColumn, {}, {"DefaultColumnStyle"}, {"table:style-name"});
    } catch (...) {
        open_ = false;
        odf_.Reset();
        throw;
    }
}

void TNorvex4ODT::WriteCaptionRow()
{
    // The captions just wait here: whether they form the last row is known when a data row arrives
    // or the rows end.
    for (int i = 0; i < Columns().Count(); ++i) pending_[i] = EscapeODFText(GetColumnCaption(i));
}

void TNorvex4ODT::WriteDataRow()
{
    // Puts out the waiting row before its buffer is overwritten. At this point rows_ is the number
    // of that row: on the third call it is 2, so data row 2 is written and row 3 takes its place;
    // at 0 the captions are waiting.
    WriteBufferedRow(rows_ > 0 ? 1 : 0);
    TNorvexRow& row = Row();
    for (int i = 0; i < row.Count() && i < static_cast<int>(pending_.size()); ++i) {
        GetCellText(row[i], text_);
        pending_[i].clear();
        CountReplacedCharacters(i, AppendODFText(pending_[i], text_));
    }
    ++rows_;
}

void TNorvex4ODT::AfterExportRows()
{
    TNorvex4AdvancedText::AfterExportRows();
    WriteBufferedRow(rows_ > 0 ? 3 : 2);
    flushed_ = true;
}

void TNorvex4ODT::WriteBufferedRow(int mode)
{
    if (!open_) return;
    const bool caption = mode == 0 || mode == 2;
    // Without captions the first data row still asks for mode 0, and this return makes that
    // request write nothing.
    if (caption && !AllowCaptions) return;
    const bool last = mode == 2 || mode == 3;
    const bool solid = Solid();
    const int k = StripCount();
    TNvXMLWriter& w = odf_.PartWriter();
    std::string& out = w.Buffer();
    if (caption) out += "<table:table-header-rows>";
    out += "<table:table-row>";
    const int count = static_cast<int>(pending_.size());
    for (int i = 0; i < count; ++i) {
        const bool ender = i == count - 1;
        // Style names by index: the caption's, the data's, the strips'.
        int style = caption ? 0 : 1;
        if (!caption && k > 0) {
            // The remainder picks a strip in a cycle of k, and 0 stands for the last one; the 1
            // added below skips the caption and data entries. With row strips and k at 3, buffered
            // row 4 gives remainder 1 and index 2, StripCellStyle1, while row 3 gives 0 and index
            // 4, StripCellStyle3.
            const int n = (ODTOptions.StripStyle == sstColumn ? i + 1 : rows_) % k;
            style = 1 + (n == 0 ? k : n);
        }
        out += "<table:table-cell table:style-name=\"";
        // The prefixes go on in this order, so the bottom right cell asks for a LayerEnder name.
        // WriteBorderVariants must define each prefixed name that can arise here.
        if (solid && last) out += "Layer";
        if (solid && ender) out += "Ender";
        out += cellStyles_[style];
        out += "\" office:value-type=\"string\" >";
        AppendStyledParagraph(out, paragraphStyles_[style], pending_[i]);
        out += "</table:table-cell>\r\n";
        w.Written();
    }
    out += "</table:table-row>\r\n";
    if (caption) out += "</table:table-header-rows>\r\n";
    w.Written();
}

void TNorvex4ODT::EndExport()
{
    if (open_) {
        try {
            // A stop before the rows ended the loop without the after-rows step.
            if (!flushed_ && std::uncaught_exceptions() == 0) {
                WriteBufferedRow(rows_ > 0 ? 3 : 2);
                flushed_ = true;
            }
            // From here rows_ counts table rows, captions included. This has to follow the last
            // buffered row, whose strip can depend on the plain data count, and come before the
            // styles, which read the new total.
            if (AllowCaptions) ++rows_;
            odf_.WriteElement(oeEnd + oeTable);
            TNvXMLWriter& w = odf_.PartWriter();
            for (const std::string& line : Footer) AppendStyledParagraph(w.Buffer(), "Footer", EscapeODFText(line));
            w.Written();
            open_ = false;
            odf_.Assemble([this] { WriteStyleParts(); });
        } catch (...) {
            open_ = false;
            odf_.Reset();
            throw;
        }
    }
    TNorvex4AdvancedText::EndExport();
}

// ---- Style parts ----

void TNorvex4ODT::WriteCellStyle(const std::string& name, const TODTCellParagraphStyle& s)
{
    odf_.WriteElement(oeStyle, {}, {name, "table-cell"}, {"style:name", "style:family"});
    const TODFBorder& b = ODTOptions.Border;
    const std::string edge = Solid() ? ODTBorderWidthText(b.BorderWidth()) + " solid " + ColorToODF(b.BorderColor) : "none";
    // Top and left edges go on every cell style; the bottom and right ones are decided by looking
    // for Layer and Ender in the name. A base style name must therefore contain neither word. With
    // a solid border, LayerEnderDataCellStyle gets four edges and DataCellStyle two.
    TODFStyleAttributes cell = {{"fo:padding", "0.035cm"},
                                {"fo:border-top", edge},
                                {"fo:border-left", edge},
                                {"style:vertical-align", std::string(ODFVerticalAlignName(s.VerticalAligment))},
                                {"fo:border-bottom", name.find("Layer") != std::string::npos ? edge : "none"},
                                {"fo:border-right", name.find("Ender") != std::string::npos ? edge : "none"}};
    if (s.AllowBackground) cell.emplace_back("fo:background-color", ColorToODF(s.BackgroundColor));
    odf_.WriteElement(oeTableCellProperties, {}, cell);
    odf_.WriteElement(oeEnd + oeStyle);
}

void TNorvex4ODT::WriteParagraphStyle(const std::string& name, const TODTParagraphStyle& p)
{
    odf_.WriteElement(oeStyle, {}, {"paragraph", "Standard", name},
                      {"style:family", "style:parent-style-name", "style:name"});
    TODFStyleAttributes text;
    AppendODFFontAttributes(text, p.Font);
    if (p.AllowHighlight) text.emplace_back("fo:background-color", ColorToODF(p.HighlightColor));
    odf_.WriteElement(oeTextProperties, {}, text);
    TODFStyleAttributes para = {{"fo:text-align", std::string(ODFTextAlignName(p.Alignment))}};
    if (p.AllowBackground) para.emplace_back("fo:background-color", ColorToODF(p.BackgroundColor));
    odf_.WriteElement(oeParagraphProperties, {}, para);
    odf_.WriteElement(oeEnd + oeStyle);
}

void TNorvex4ODT::WriteBorderVariants()
{
    const TNorvexODTOptions& o = ODTOptions;
    const int r = rows_;
    const int k = StripCount();
    const int columns = static_cast<int>(pending_.size());
    auto strip = [&](const char* prefix, int n) {
        WriteCellStyle(prefix + ("StripCellStyle" + std::to_string(n)), o.StripStylesList[n - 1]);
    };
    // One row with captions on means the caption row is also the last row, so its cells need the
    // bottom edge.
    if (r == 1 && AllowCaptions) {
        WriteCellStyle("LayerCaptionCellRow", o.CaptionRowStyle);
        WriteCellStyle("LayerEnderCaptionCellRow", o.CaptionRowStyle);
    }
    const bool dataRows = AllowCaptions ? r > 1 : r > 0;
    if (!dataRows) return;
    if (k == 0) {
        if (AllowCaptions) WriteCellStyle("EnderCaptionCellRow", o.CaptionRowStyle);
        WriteCellStyle("LayerDataCellStyle", o.DataStyle);
        WriteCellStyle("LayerEnderDataCellStyle", o.DataStyle);
        WriteCellStyle("EnderDataCellStyle", o.DataStyle);
        return;
    }
    if (o.StripStyle == sstRow) {
        const int m = AllowCaptions ? r - 1 : r;
        const int c = m % k == 0 ? k : m % k;
        // Here c is the strip of the last row. Five data rows and three strips give c = 2 and
        // Ender variants for all three strips; two rows give c = 2 but an Ender variant for strip
        // 1 alone, since row 2 is the last and uses LayerEnder.
        const int upTo = m / k < 1 ? c - 1 : k;
        for (int n = 1; n <= upTo; ++n) strip("Ender", n);
        strip("Layer", c);
        strip("LayerEnder", c);
    } else {
        // Here c is the strip of the last column. Five columns and three strips give c = 2: Layer
        // variants for strips 1 to 3, then Ender and LayerEnder for strip 2.
        const int c = columns % k == 0 ? k : columns % k;
        const int upTo = columns / k < 1 ? c : k;
        for (int n = 1; n <= upTo; ++n) strip("Layer", n);
        strip("Ender", c);
        strip("LayerEnder", c);
    }
    if (AllowCaptions) WriteCellStyle("EnderCaptionCellRow", o.CaptionRowStyle);
}

void TNorvex4ODT::WriteStyles()
{
    const TNorvexODTOptions& o = ODTOptions;
    WriteCellStyle("CaptionCellRow", o.CaptionRowStyle);
    WriteCellStyle("DataCellStyle", o.DataStyle);
    for (int i = 0; i < o.StripStylesList.Count(); ++i)
        WriteCellStyle("StripCellStyle" + std::to_string(i + 1), o.StripStylesList[i]);
    // Without a solid border cells use unprefixed names, and with no rows there are no cells, so
    // the variants are skipped.
    if (Solid() && rows_ > 0) WriteBorderVariants();
    WriteParagraphStyle("Header", o.HeaderStyle);
    WriteParagraphStyle("Footer", o.FooterStyle);
    WriteParagraphStyle("CaptionRow", o.CaptionRowStyle);
    WriteParagraphStyle("DataStyle", o.DataStyle);
    for (int i = 0; i < o.StripStylesList.Count(); ++i)
        WriteParagraphStyle("StripStyle" + std::to_string(i + 1), o.StripStylesList[i]);
}

void TNorvex4ODT::WriteStyleParts()
{
    const TNorvexODTOptions& o = ODTOptions;
    std::vector<const TFont*> fonts = {&o.HeaderStyle.Font, &o.FooterStyle.Font, &o.CaptionRowStyle.Font, &o.DataStyle.Font};
    for (int i = 0; i < o.StripStylesList.Count(); ++i) fonts.push_back(&o.StripStylesList[i].Font);
    odf_.WriteFontFacePart("facefont.xml", fonts);
    odf_.WriteFontFacePart("facefontstyles.xml", fonts);

    odf_.OpenPart("auto.xml");
    odf_.OpenPartWriter();
    odf_.WriteElement(oeAutomaticStyles);
    WriteStyles();
    odf_.WriteElement(oeEnd + oeAutomaticStyles);
    // Body and text stay open at the end of this part; their closing tags are not written here.
    odf_.WriteElement(oeBody);
    odf_.WriteElement(oeText);
    odf_.ClosePartWriter();
    odf_.ClosePart();

    odf_.OpenPart("autoStyles.xml");
    odf_.OpenPartWriter();
    odf_.WriteElement(oeStyles);
    WriteStyles();
    odf_.WriteElement(oeEnd + oeStyles);
    odf_.WriteElement(oeEmptyAutomaticStyles);
    odf_.WriteElement(oeEnd + oeDocumentStyles);
    odf_.ClosePartWriter();
    odf_.ClosePart();
}
