#include "office/Docx.h"

#include "office/NorvexFormats.h"

#include <algorithm>

// ---- Options ----

TDocxCellStyle::TDocxCellStyle()
{
    Font.SetName("Calibri");
    Font.SetSize(11);
    Font.SetColor(clBlack);
}

TDocxCellStyle& TDocxCellStyle::operator=(const TDocxCellStyle& other)
{
    if (this == &other) return *this;
    Font.Assign(other.Font);
    UseBackground = other.UseBackground;
    BackgroundColor = other.BackgroundColor;
    UseHighlight = other.UseHighlight;
    HighlightColor = other.HighlightColor;
    Alignment = other.Alignment;
    return *this;
}

void TNorvex4DocxOptions::Assign(const TNorvex4DocxOptions& source)
{
    if (this == &source) return;
    HeaderStyle = source.HeaderStyle;
    CaptionRowStyle = source.CaptionRowStyle;
    DataStyle = source.DataStyle;
    FooterStyle = source.FooterStyle;
    StripStylesList = source.StripStylesList;
    StripStyleType = source.StripStyleType;
    UseBorder = source.UseBorder;
    PageOrientation = source.PageOrientation;
    if (source.UseBorder) Border = source.Border;
}

// ---- Package parts ----

namespace {

constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kCellWidth = "2392";
constexpr std::string_view kRsid = "003E55F7";

void Header(TNvXMLWriter& w)
{
    w.WriteHeader("1.0", "UTF-8", "yes");
}

void WriteApp(TNvXMLWriter& w)
{
    Header(w);
    w.OpenElementWithAttributes(
        "Properties", {"xmlns", "xmlns:vt"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
         "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"});
    const std::pair<std::string_view, std::string_view> items[] = {
        {"Template", "Normal.dotm"},   {"TotalTime", "1"},      {"Pages", "1"},
        {"Words", "0"},                {"Characters", "0"},     {"Application", "Microsoft Office Word"},
        {"DocSecurity", "0"},          {"Lines", "1"},          {"Paragraphs", "1"},
        {"ScaleCrop", "false"},        {"Company", ""},         {"LinksUpToDate", "false"},
        {"CharactersWithSpaces", "0"}, {"SharedDoc", "false"}, {"HyperlinksChanged", "false"},
        {"AppVersion", "12.0000"}};
    for (const auto& [name, text] : items) w.WriteSimpleElement(name, text);
    w.CloseElement(true);
}

void WriteCore(TNvXMLWriter& w)
{
    Header(w);
    w.OpenElementWithAttributes("cp:coreProperties", {"xmlns:cp", "xmlns:dc", "xmlns:dcterms", "xmlns:dcmitype", "xmlns:xsi"},
                                {"http://schemas.openxmlformats.org/package/2006/metadata/core-properties",
                                 "http://purl.org/dc/elements/1.1/", "http://purl.org/dc/terms/",
                                 "http://purl.org/dc/dcmitype/", "http://www.w3.org/2001/XMLSchema-instance"});
    w.WriteSimpleElement("dc:title", "");
    w.WriteSimpleElement("dc:subject", "");
    w.WriteSimpleElement("dc:creator", "User");
    w.WriteSimpleElement("cp:keywords", "");
    w.WriteSimpleElement("dc:description", "");
    w.WriteSimpleElement("cp:lastModifiedBy", "User");
    w.WriteSimpleElement("cp:revision", "1");
    w.WriteTextElement("dcterms:created", {"xsi:type"}, "2006-10-09T09:46:00Z", {"dcterms:W3CDTF"});
    w.WriteTextElement("dcterms:modified", {"xsi:type"}, "2006-10-09T09:47:00Z", {"dcterms:W3CDTF"});
    w.CloseElement(true);
}

void WriteDocumentRels(TNvXMLWriter& w)
{
    Header(w);
    w.OpenElementWithAttributes("Relationships", {"xmlns"}, {kRelationshipsNs});
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId3", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/webSettings",
                         "webSettings.xml"});
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings",
                         "settings.xml"});
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId4", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable",
                         "fontTable.xml"});
    w.CloseElement(true);
}

void WriteFontTable(TNvXMLWriter& w)
{
    Header(w);
    w.OpenElementWithAttributes("w:fonts", {"xmlns:r", "xmlns:w"}, {kRelNs, kWordNs});
    struct TFontRow {
        std::string_view name, panose, family, usb0, usb1, usb2, csb0;
    };
    const TFontRow fonts[] = {
        {"Calibri", "020F0502020204030204", "swiss", "A00002EF", "4000207B", "00000000", "0000009F"},
        {"Times New Roman", "02020603050405020304", "roman", "20002A87", "80000000", "00000008", "000001FF"},
        {"Cambria", "02040503050406030204", "roman", "A00002EF", "4000004B", "00000000", "0000009F"}};
    for (const TFontRow& f : fonts) {
        w.OpenElementWithAttributes("w:font", {"w:name"}, {f.name});
        w.WriteEmptyElement("w:panose1", {"w:val"}, {f.panose});
        w.WriteEmptyElement("w:charset", {"w:val"}, {"CC"});
        w.WriteEmptyElement("w:family", {"w:val"}, {f.family});
        w.WriteEmptyElement("w:pitch", {"w:val"}, {"variable"});
        w.WriteEmptyElement("w:sig", {"w:usb0", "w:usb1", "w:usb2", "w:usb3", "w:csb0", "w:csb1"},
                            {f.usb0, f.usb1, f.usb2, "00000000", f.csb0, "00000000"});
        w.CloseElement(true);
    }
    w.CloseElement(true);
}

void WriteSettings(TNvXMLWriter& w)
{
    Header(w);
    w.OpenElementWithAttributes(
        "w:settings", {"xmlns:o", "xmlns:r", "xmlns:m", "xmlns:v", "xmlns:w10", "xmlns:w", "xmlns:sl"},
        {"urn:schemas-microsoft-com:office:office", kRelNs, "http://schemas.microsoft.com/office/omml/2004/12/core",
         "urn:schemas-microsoft-com:vml", "urn:schemas-microsoft-com:office:word", kWordNs,
         "http://schemas.openxmlformats.org/schemaLibrary/2006/2/main"});
    w.WriteEmptyElement("w:defaultTabStop", {"w:val"}, {"708"});
    w.WriteEmptyElement("w:characterSpacingControl", {"w:val"}, {"dontCompress"});
    w.WriteEmptyElement("w:compat", {}, {});
    w.OpenElement("w:rsids");
    w.WriteEmptyElement("w:rsidRoot", {"w:val"}, {"0072099D"});
    w.WriteEmptyElement("w:rsid", {"w:val"}, {"0072099D"});
    w.WriteEmptyElement("w:rsid", {"w:val"}, {"00E86975"});
    w.CloseElement(true);
    w.WriteEmptyElement("w:themeFontLang", {"w:val"}, {"ru-RU"});
    w.WriteEmptyElement("w:clrSchemeMapping",
                        {"w:bg1", "w:t1", "w:bg2", "w:t2", "w:accent1", "w:accent2", "w:accent3", "w:accent4",
                         "w:accent5", "w:accent6", "w:hyperlink", "w:followedHyperlink"},
                        {"light1", "dark1", "light2", "dark2", "accent1", "accent2", "accent3", "accent4", "accent5",
                         "accent6", "hyperlink", "followedHyperlink"});
    w.OpenElement("w:shapeDefaults");
    w.WriteEmptyElement("o:shapedefaults", {"v:ext", "spidmax"}, {"edit", "2050"});
    w.OpenElementWithAttributes("o:shapelayout", {"v:ext"}, {"edit"});
    w.WriteEmptyElement("o:idmap", {"v:ext", "data"}, {"edit", "1"});
    w.CloseElement(true);
    w.CloseElement(true);
    w.CloseElement(true);
}

void WriteWebSettings(TNvXMLWriter& w)
{
    Header(w);
    w.OpenElementWithAttributes("w:webSettings", {"xmlns:r", "xmlns:w"}, {kRelNs, kWordNs});
    w.WriteEmptyElement("w:optimizeForBrowser", {}, {});
    w.WriteEmptyElement("w:allowPNG", {}, {});
    w.CloseElement(true);
}

void WriteContentTypes(TNvXMLWriter& w)
{
    Header(w);
    w.OpenElementWithAttributes("Types", {"xmlns"}, {"http://schemas.openxmlformats.org/package/2006/content-types"});
    w.WriteEmptyElement("Default", {"Extension", "ContentType"},
                        {"rels", "application/vnd.openxmlformats-package.relationships+xml"});
    w.WriteEmptyElement("Default", {"Extension", "ContentType"}, {"xml", "application/xml"});
    const std::pair<std::string_view, std::string_view> overrides[] = {
        {"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
        {"/word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
        {"/word/fontTable.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"},
        {"/word/webSettings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"}};
    for (const auto& [part, type] : overrides)
        w.WriteEmptyElement("Override", {"PartName", "ContentType"}, {part, type});
    w.CloseElement(true);
}

// Collects what a writer writes.
class TStringStream : public TStream {
public:
    std::string Text;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* data, int64_t count) override
    {
        Text.append(static_cast<const char*>(data), static_cast<size_t>(count));
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(Text.size()); }
    void SetSize(int64_t) override {}
};

}  // namespace

TDocxFileMaker::TDocxFileMaker(TNorvex4Docx& owner, std::string fileName)
    : owner_(owner), fileName_(std::move(fileName))
{
}

TDocxFileMaker::~TDocxFileMaker() = default;

void TDocxFileMaker::CreateFolders()
{
    folder_.Create();
}

void TDocxFileMaker::WriteFixedParts()
{
    const std::pair<const char*, void (*)(TNvXMLWriter&)> parts[] = {
        {"_rels/.rels", [](TNvXMLWriter& w) { WriteRootRelationships(w, "word/document.xml"); }},
        {"docProps/app.xml", WriteApp},
        {"docProps/core.xml", WriteCore},
        {"word/_rels/document.xml.rels", WriteDocumentRels},
        {"word/fontTable.xml", WriteFontTable},
        {"word/settings.xml", WriteSettings},
        {"word/webSettings.xml", WriteWebSettings},
        {"[Content_Types].xml", WriteContentTypes}};
    for (const auto& [name, write] : parts) {
        TPartFile& part = folder_.CreatePart(name);
        TNvXMLWriter writer(part);
        write(writer);
        writer.Flush();
        part.Flush();
    }
}

void TDocxFileMaker::StartDocument()
{
    docFile_ = &folder_.CreatePart("word/document.xml");
    docWriter_ = std::make_unique<TNvXMLWriter>(*docFile_);
    TNvXMLWriter& w = *docWriter_;
    Header(w);
    w.OpenElementWithAttributes(
        "w:document", {"xmlns:ve", "xmlns:o", "xmlns:o12", "xmlns:r", "xmlns:m", "xmlns:v", "xmlns:wp", "xmlns:w10", "xmlns:w"},
        {"http://schemas.openxmlformats.org/markup-compatibility/2006", "urn:schemas-microsoft-com:office:office",
         "http://schemas.microsoft.com/office/2004/7/core", kRelNs, "http://schemas.microsoft.com/office/omml/2004/12/core",
         "urn:schemas-microsoft-com:vml", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
         "urn:schemas-microsoft-com:office:word", kWordNs});
    w.OpenElement("w:body");
    w.OpenElement("w:tbl");
    w.OpenElement("w:tblPr");
    w.WriteEmptyElement("w:tblStyle", {"w:val"}, {"TableGrid"});
    w.WriteEmptyElement("w:tblW", {"w:w", "w:type"}, {"0", "auto"});
    w.WriteEmptyElement("w:tblLook", {"w:val"}, {"04A0"});
    w.CloseElement(false);
}

void TDocxFileMaker::WriteGrid()
{
    TNvXMLWriter& w = *docWriter_;
    w.OpenElement("w:tblGrid");
    for (int i = 0; i < ColumnCount; ++i) w.WriteEmptyElement("w:gridCol", {"w:w"}, {kCellWidth});
    w.CloseElement(ColumnCount == 0);
    gridWritten_ = true;
}

namespace {

// The cell as the writer's element calls give it, around a text marker.
void WriteCellElements(TNvXMLWriter& w, std::string_view text, const TDocxCellStyle& style, const TDocxBorder* border)
{
    w.OpenElement("w:tc");
    w.OpenElement("w:tcPr");
    w.WriteEmptyElement("w:tcW", {"w:w", "w:type"}, {kCellWidth, "dxa"});
    if (border) {
        const std::string_view name = DocxBorderStyleName(border->Style);
        const std::string color = ColorToHex(border->Color);
        w.OpenElement("w:tcBorders");
        for (std::string_view side : {"w:top", "w:left", "w:bottom", "w:right"})
            w.WriteEmptyElement(side, {"w:val", "w:sz", "w:space", "w:color"}, {name, "4", "0", color});
        w.CloseElement(false);
    }
    if (style.UseBackground && (style.BackgroundColor & 0xFFFFFF) != clWhite)
        w.WriteEmptyElement("w:shd", {"w:val", "w:color", "w:fill"}, {"clear", "auto", ColorToHex(style.BackgroundColor)});
    w.CloseElement(false);
    w.OpenElement("w:p");
    w.OpenElement("w:pPr");
    switch (style.Alignment) {
    case caRight: w.WriteEmptyElement("w:jc", {"w:val"}, {"right"}); break;
    case caCenter: w.WriteEmptyElement("w:jc", {"w:val"}, {"center"}); break;
    case caJustify: w.WriteEmptyElement("w:jc", {"w:val"}, {"both"}); break;
    default: break;
    }
    w.OpenElement("w:rPr");
    w.WriteEmptyElement("w:lang", {"w:val"}, {"en-US"});
    w.CloseElement(false);
    w.CloseElement(false);
    w.OpenElementWithAttributes("w:r", {"w:rsidR"}, {kRsid});
    w.OpenElement("w:rPr");
    const TFont& f = style.Font;
    if (f.Color() != clBlack) w.WriteEmptyElement("w:color", {"w:val"}, {ColorToHex(f.Color())});
    if (f.Name() != "Calibri") w.WriteEmptyElement("w:rFonts", {"w:ascii", "w:hAnsi", "w:cs"}, {f.Name(), f.Name(), f.Name()});
    if (f.Size() != 11) {
        const std::string twice = std::to_string(f.Size() * 2);
        w.WriteEmptyElement("w:sz", {"w:val"}, {twice});
        w.WriteEmptyElement("w:szCs", {"w:val"}, {twice});
    }
    if (f.Style().Contains(fsBold)) w.WriteEmptyElement("w:b", {}, {});
    if (f.Style().Contains(fsItalic)) w.WriteEmptyElement("w:i", {}, {});
    if (f.Style().Contains(fsUnderline)) w.WriteEmptyElement("w:u", {"w:val"}, {"single"});
    if (f.Style().Contains(fsStrikeOut)) w.WriteEmptyElement("w:strike", {}, {});
    if (style.UseHighlight && style.HighlightColor != hcNone)
        w.WriteEmptyElement("w:highlight", {"w:val"}, {HighlightColorName(style.HighlightColor)});
    w.WriteEmptyElement("w:lang", {"w:val"}, {"en-US"});
    w.CloseElement(false);
    w.WriteSimpleElement("w:t", text);
    w.CloseElement(false);
    w.CloseElement(false);
    w.CloseElement(false);
}

constexpr std::string_view kMarker = "\x01";

}  // namespace

const TDocxFileMaker::TCellTemplate& TDocxFileMaker::Template(const TDocxCellStyle& style, const TDocxBorder* border)
{
    const std::pair<const TDocxCellStyle*, bool> key{&style, border != nullptr};
    for (const auto& [k, t] : templates_)
        if (k == key) return t;
    TStringStream out;
    {
        TNvXMLWriter w(out);
        WriteCellElements(w, kMarker, style, border);
    }
    const std::string open = "<w:t>" + std::string(kMarker) + "</w:t>\r\n";
    const size_t at = out.Text.find(open);
    TCellTemplate t;
    t.Prefix = out.Text.substr(0, at);
    t.Suffix = out.Text.substr(at + open.size());
    templates_.emplace_back(key, std::move(t));
    return templates_.back().second;
}

void TDocxFileMaker::BeginRow()
{
    docWriter_->OpenElementWithAttributes("w:tr", {"w:rsidR", "w:rsidTr"}, {kRsid, kRsid});
}

void TDocxFileMaker::EndRow()
{
    docWriter_->CloseElement(false);
}

size_t TDocxFileMaker::WriteCell(std::string_view text, const TDocxCellStyle& style, const TDocxBorder* border)
{
    size_t replaced = 0;
    TNvXMLWriter& w = *docWriter_;
    TNodeStack& stack = w.Stack();
    std::string& out = w.Buffer();
    if (stack.Count() > 0 && stack.Pending()) {
        out += '>';
        stack.ClearPending();
    }
    const TCellTemplate& t = Template(style, border);
    out += t.Prefix;
    if (text.empty()) {
        out += "<w:t/>\r\n";
    } else {
        // Tabs and line ends are the run's own elements: inside w:t a word
        // processor shows them as blanks, and a carriage return there makes
        // LibreOffice drop the whole table.
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t stop = text.find_first_of("\t\r\n", pos);
            const std::string_view piece = text.substr(pos, stop == std::string_view::npos ? std::string_view::npos : stop - pos);
            if (!piece.empty()) {
                // Blanks at either end are kept only when the text says so.
                out += blank(piece.front()) || blank(piece.back()) ? "<w:t xml:space=\"preserve\">" : "<w:t>";
                replaced += AppendEscapedXMLText(out, piece);
                out += "</w:t>\r\n";
            }
            if (stop == std::string_view::npos) break;
            if (text[stop] == '\t') {
                out += "<w:tab/>\r\n";
                pos = stop + 1;
            } else {
                out += "<w:br/>\r\n";
                pos = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
            }
        }
    }
    out += t.Suffix;
    w.Written();
    return replaced;
}

void TDocxFileMaker::WriteCaptionRow(const TDocxCellStyle& style, const TDocxBorder* border)
{
    BeginRow();
    TNorvexColumns& columns = owner_.Columns();
    for (int i = 0; i < columns.Count(); ++i) WriteCell(owner_.GetColumnCaption(i), style, border);
    EndRow();
}

void TDocxFileMaker::WriteDataRow(const TDocxCellStyle* const* styles, const TDocxBorder* border)
{
    BeginRow();
    TNorvexRow& row = owner_.Row();
    for (int i = 0; i < row.Count(); ++i) {
        owner_.GetCellText(row[i], text_);
        owner_.CountReplacedCharacters(i, WriteCell(text_, *styles[i], border));
    }
    EndRow();
}

void TDocxFileMaker::WriteSingleCellRow(const std::string& text, const TDocxCellStyle& style)
{
    BeginRow();
    WriteCell(text, style, nullptr);
    EndRow();
}

void TDocxFileMaker::FinishDocument(bool landscape)
{
    TNvXMLWriter& w = *docWriter_;
    w.CloseElement(false);  // w:tbl
    w.WriteEmptyElement("w:p", {}, {});
    w.OpenElementWithAttributes("w:sectPr", {"w:rsidR", "w:rsidSect"}, {"00584319", "00584319"});
    if (landscape) {
        w.WriteEmptyElement("w:pgSz", {"w:w", "w:h", "w:orient"}, {"16838", "11906", "landscape"});
        w.WriteEmptyElement("w:pgMar", {"w:top", "w:right", "w:bottom", "w:left", "w:header", "w:footer", "w:gutter"},
                            {"1701", "1134", "850", "1134", "708", "708", "0"});
    } else {
        w.WriteEmptyElement("w:pgSz", {"w:w", "w:h"}, {"11906", "16838"});
        w.WriteEmptyElement("w:pgMar", {"w:top", "w:right", "w:bottom", "w:left", "w:header", "w:footer", "w:gutter"},
                            {"1134", "850", "1134", "1701", "708", "708", "0"});
    }
    w.WriteEmptyElement("w:cols", {"w:space"}, {"708"});
    w.WriteEmptyElement("w:docGrid", {"w:linePitch"}, {"360"});
    w.CloseElement(false);  // w:sectPr
    w.CloseElement(false);  // w:body
    w.CloseElement(false);  // w:document
    w.Flush();
    docFile_->Flush();
    docWriter_.reset();
}

void TDocxFileMaker::Pack()
{
    docWriter_.reset();
    partBytes_ = 0;
    for (const auto& [name, part] : folder_.Parts()) partBytes_ += part->Size();
    TBaseArchiveClass archive(folder_);
    archive.SetArchiveName(fileName_);
    archive.SetInPlace(owner_.FileIsWorkFile);
    archive.Compress();
    packSeconds_ = archive.CompressSeconds();
}

// ---- Component ----

TNorvex4Docx::TNorvex4Docx() = default;
TNorvex4Docx::~TNorvex4Docx() = default;

void TNorvex4Docx::BeginExport()
{
    TNorvex4AdvancedText::BeginExport();
    dataRowIndex_ = 0;
    maker_ = std::make_unique<TDocxFileMaker>(*this, FileName);
    maker_->ColumnCount = Row().Count();
    maker_->CreateFolders();
    if (!maker_->FoldersExist()) return;
    maker_->WriteFixedParts();
    maker_->StartDocument();
    if (!Header.empty()) WriteGridUnlessWritten();
    for (const std::string& line : Header) maker_->WriteSingleCellRow(line, DocxOptions.HeaderStyle);
}

void TNorvex4Docx::WriteGridUnlessWritten()
{
    if (!maker_->GridWritten()) maker_->WriteGrid();
}

void TNorvex4Docx::WriteCaptionRow()
{
    if (!maker_ || !maker_->FoldersExist()) return;
    WriteGridUnlessWritten();
    maker_->WriteCaptionRow(DocxOptions.CaptionRowStyle, DocxOptions.UseBorder ? &DocxOptions.Border : nullptr);
}

void TNorvex4Docx::WriteDataRow()
{
    if (!maker_ || !maker_->FoldersExist()) return;
    WriteGridUnlessWritten();
    const int cells = Row().Count();
    rowStyles_.assign(static_cast<size_t>(cells), &DocxOptions.DataStyle);
    const auto& strips = DocxOptions.StripStylesList;
    if (!strips.empty() && DocxOptions.StripStyleType == ssRow) {
        std::fill(rowStyles_.begin(), rowStyles_.end(), &strips[dataRowIndex_ % strips.size()]);
    } else if (!strips.empty() && DocxOptions.StripStyleType == ssColumn) {
        for (int i = 0; i < cells; ++i) rowStyles_[i] = &strips[i % strips.size()];
    }
    maker_->WriteDataRow(rowStyles_.data(), DocxOptions.UseBorder ? &DocxOptions.Border : nullptr);
    ++dataRowIndex_;
}

void TNorvex4Docx::EndExport()
{
    // The maker (and with it every part) goes however this step ends.
    std::unique_ptr<TDocxFileMaker> maker = std::move(maker_);
    if (maker && maker->FoldersExist()) {
        if (!Footer.empty()) {
            if (!maker->GridWritten()) maker->WriteGrid();
        }
        for (const std::string& line : Footer) maker->WriteSingleCellRow(line, DocxOptions.FooterStyle);
        maker->FinishDocument(DocxOptions.PageOrientation == poLandscape);
        maker->Pack();
        packSeconds_ = maker->PackSeconds();
        partBytes_ = maker->PartBytes();
    }
    maker.reset();
    TNorvex4AdvancedText::EndExport();
}

void TNorvex4Docx::Execute()
{
    DoExport();
    AfterExport();
}
