/*
 * Builds the XML parts of an OpenDocument text or spreadsheet package in a temporary folder and
 * packs them. The base class keeps one open part and one writer over it, and the Write methods
 * send their output through that pair. A document is written as fragments that are not well-formed
 * alone: the frame parts open and close the outer elements, and the parts between them continue
 * where the previous one stopped. FinishPackage joins the fragments in order, deletes them and
 * compresses the folder. The kind of document must be set before the manifest and the closing
 * fragment are written, since both depend on it.
 */
#include "office/OpenDocument.h"

#include "engine/XMLUtils.h"
#include "office/Norvex4.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"
#include "platform/sys/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>

namespace {

// Named because both the document root and meta.xml declare it.
constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// Returns the error instead of throwing it, so the throw stays visible at the place of the check.
ENorvexError OdfError(const char* id, const char* text)
{
    return ENorvexError(GetLocalizedString(id, text));
}

// Paired by index with kDocumentValues. The count is taken from this array, so a name added here
// needs its value at the same position there.
constexpr std::string_view kDocumentNames[] = {
    "xmlns:office", "xmlns:style", "xmlns:text",  "xmlns:table",  "xmlns:draw",  "xmlns:fo",
    "xmlns:xlink",  "xmlns:dc",    "xmlns:meta",  "xmlns:number", "xmlns:svg",   "xmlns:chart",
    "xmlns:dr3d",   "xmlns:math",  "xmlns:form",  "xmlns:script", "xmlns:ooo",   "xmlns:ooow",
    "xmlns:oooc",   "xmlns:dom",   "xmlns:xforms", "xmlns:xsd",   "xmlns:xsi",   "office:version"};
constexpr std::string_view kDocumentValues[] = {
    kOfficeNs,
    "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "http://www.w3.org/1999/xlink",
    "http://purl.org/dc/elements/1.1/",
    "urn:oasis:names:tc:opendocument:xmlns:meta:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0",
    "http://www.w3.org/1998/Math/MathML",
    "urn:oasis:names:tc:opendocument:xmlns:form:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:script:1.0",
    "http://openoffice.org/2004/office",
    "http://openoffice.org/2004/writer",
    "http://openoffice.org/2004/calc",
    "http://www.w3.org/2001/xml-events",
    "http://www.w3.org/2002/xforms",
    "http://www.w3.org/2001/XMLSchema",
    "http://www.w3.org/2001/XMLSchema-instance",
    "1.0"};

// The raw pieces of the element writer, over the writer's buffer.
void AppendOpenTag(std::string& out, std::string_view name, const std::string_view* names,
                   const std::string_view* values, size_t count)
{
    // The tag is left without its end, so the caller can finish it with ">" or "/>". Each
    // attribute is followed by a space, giving <a x="1" > or <a x="1" />, which XML permits.
    // Values go in as they are and must already be escaped.
    out += '<';
    out += name;
    if (count > 0) {
        out += ' ';
        for (size_t i = 0; i < count; ++i) {
            out += names[i];
            out += "=\"";
            out += values[i];
            out += "\" ";
        }
    }
}

// Describes how WritePiece treats a kind: an element piece is complete after one call, a start
// piece stays open until its closing kind, oeEnd + Kind, is written.
struct TKindInfo {
    int Kind;
    std::string_view Name;
    bool Element;  // an element piece; else a start piece
};

// office:automatic-styles appears twice on purpose: oeAutomaticStyles opens it for content to
// follow, oeEmptyAutomaticStyles writes it complete and empty. The document-content and
// document-styles rows serve closing tags, because WritePiece handles their start tags before it
// looks here.
constexpr TKindInfo kKinds[] = {
    {oeScripts, "office:scripts", true},
    {oeFontFaceDecls, "office:font-face-decls", false},
    {oeAutomaticStyles, "office:automatic-styles", false},
    {oeBody, "office:body", false},
    {oeSpreadsheet, "office:spreadsheet", false},
    {oeText, "office:text", false},
    {oeTable, "table:table", false},
    {oeTableRow, "table:table-row", false},
    {oeTableCell, "table:table-cell", false},
    {oeParagraph, "text:p", true},
    {oeTableColumn, "table:table-column", true},
    {oeFontFace, "style:font-face", true},
    {oeStyle, "style:style", false},
    {oeTableProperties, "style:table-properties", true},
    {oeTableColumnProperties, "style:table-column-properties", true},
    {oeTableRowProperties, "style:table-row-properties", true},
    {oeTableCellProperties, "style:table-cell-properties", true},
    {oeTextProperties, "style:text-properties", true},
    {oeStyles, "office:styles", false},
    {oeDocumentStyles, "office:document-styles", false},
    {oeParagraphProperties, "style:paragraph-properties", true},
    {oeTableHeaderRows, "table:table-header-rows", false},
    {oeDocumentContent, "office:document-content", false},
    {oeEmptyAutomaticStyles, "office:automatic-styles", true},
};

// Returns null for a kind without a row, which WritePiece takes as nothing to write.
const TKindInfo* FindKind(int kind)
{
    for (const TKindInfo& k : kKinds)
        if (k.Kind == kind) return &k;
    return nullptr;
}

// For these kinds WritePiece passes a count of 0, so attributes handed in by a caller are dropped
// silently.
bool HasNoAttributes(int kind)
{
    return kind == oeFontFaceDecls || kind == oeAutomaticStyles || kind == oeBody || kind == oeSpreadsheet ||
           kind == oeText || kind == oeStyles || kind == oeTableHeaderRows || kind == oeEmptyAutomaticStyles;
}

}  // namespace

// ---- Texts ----

size_t AppendODFText(std::string& out, std::string_view text, std::string_view lineBreak)
{
    // Sums what XMLAppendEscaped returns for the stretches between special characters; the markup
    // inserted here does not count.
    size_t replaced = 0;
    const auto lineEnd = [](char c) { return c == '\t' || c == '\r' || c == '\n'; };
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t stop = text.find_first_of(" \t\r\n\"", pos);
        if (stop == std::string_view::npos) return replaced + XMLAppendEscaped(out, text.substr(pos));
        if (stop > pos) replaced += XMLAppendEscaped(out, text.substr(pos, stop - pos));
        const char c = text[stop];
        if (c == ' ') {
            // A run of spaces is taken whole, since OpenDocument readers collapse repeated white
            // space. "a  b" becomes a<text:s text:c="2"/>b.
            size_t end = stop;
            while (end < text.size() && text[end] == ' ') ++end;
            const size_t n = end - stop;
            // A single space stays plain only between two characters that are not tabs or line
            // ends. At the start or end of the text, or beside a tab or line end, a reader could
            // drop it, so " b" becomes <text:s/>b.
            const bool interior = stop > 0 && end < text.size() && !lineEnd(text[stop - 1]) && !lineEnd(text[end]);
            if (n == 1 && interior) {
                out += ' ';
            } else if (n == 1) {
                out += "<text:s/>";
            } else {
                out += "<text:s text:c=\"";
                out += std::to_string(n);
                out += "\"/>";
            }
            pos = end;
        } else if (c == '"') {
            out += "&quot;";
            pos = stop + 1;
        } else if (c == '\t') {
            out += "<text:tab/>";
            pos = stop + 1;
        } else {
            out += lineBreak;
            // CR LF counts as one break, so both characters are skipped; a lone CR or LF is one
            // break too.
            pos = stop + (c == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
        }
    }
    return replaced;
}

std::string EscapeODFText(std::string_view text)
{
    std::string out;
    AppendODFText(out, text);
    return out;
}

std::string EscapeODFAttribute(std::string_view text)
{
    std::string escaped;
    // The general escaping must come first: run after the loop, it would see the ampersand of
    // "&quot;" and escape it again.
    XMLAppendEscaped(escaped, text, true);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        switch (c) {
        case '"': out += "&quot;"; break;
        // An XML parser turns a literal tab or line feed in an attribute into a space; as
        // character references they survive.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string ColorToODF(TColor color)
{
    // Red is the lowest byte of the color and is written first: 0xFF8040 gives "#4080ff". The
    // masks keep each part to two digits, so the text with its terminating zero fills the eight
    // bytes exactly.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return buf;
}

namespace {

// Uses to_chars because its decimal point does not depend on the locale. The text is cut to five
// characters, not rounded: 0.1056 is printed as "0.105600" and becomes "0.105cm".
std::string WidthText(double cm)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, cm, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr).substr(0, 5) + "cm";
}

}  // namespace

// Zero is handled apart to give "0cm" rather than "0.000cm". A width of 3 gives 0.1056 and so
// "0.105cm".
std::string ODSBorderWidthText(int width)
{
    return width == 0 ? "0cm" : WidthText(width * 0.0352);
}

// Half the spreadsheet measure for the same width: 3 gives 0.0528 and so "0.052cm". The product is
// already a double, so halving loses nothing for odd widths.
std::string ODTBorderWidthText(int width)
{
    return width == 0 ? "0cm" : WidthText(width * 0.0352 / 2);
}

// ---- Package ----

TBaseODFFile::TBaseODFFile(std::string tempFolder) : folder_(std::move(tempFolder)), archive_(folder_) {}

TBaseODFFile::~TBaseODFFile() = default;

// The writer goes first because its destructor still hands buffered output to the part's stream;
// clearing the folder before that could take the stream away. part_ is set to null so it cannot
// point at a cleared part.
void TBaseODFFile::Reset()
{
    writer_.reset();
    part_ = nullptr;
    folder_.Clear();
    kind_ = odkNone;
    peakPartBytes_ = 0;
}

// Creates the folder and two parts that the manifest lists. An Exception becomes false, which
// WriteMetaAndManifest turns into its own error.
bool TBaseODFFile::CreateSkeleton()
{
    try {
        folder_.Create();
        for (const char* name : {"Configurations2/accelerator/current.xml", "Thumbnails/thumbnail.png"})
            folder_.CreatePart(name);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// Needs the archive name and the document kind set beforehand. The kind is checked after the
// skeleton is made, so a call without a kind throws with the folder already created.
void TBaseODFFile::WriteMetaAndManifest()
{
    if (ArchiveName().empty()) throw OdfError("sNvFileNameNotDefined", "File name is not defined");
    if (!CreateSkeleton()) throw OdfError("sNvBasicStructure", "Failed to create basic structure");
    if (kind_ == odkNone) throw OdfError("sNvConvertNotDefined", "Convert is not defined");
    WriteFixedPart("meta.xml", [this] {
        WriteElement(oeDeclaration);
        WriteElement(oeMetaBody);
    });
    WriteFixedPart("META-INF/manifest.xml", [this] {
        WriteElement(oeDeclaration);
        WriteElement(kind_ == odkText ? oeTextManifest : oeSpreadsheetManifest);
    });
}

// Runs a callback with a part and its writer open. Only one pair exists, so the callback must not
// open another part. The writer closes before the part, since it may still hold up to a block of
// output.
void TBaseODFFile::WriteFixedPart(const std::string& name, const std::function<void()>& write)
{
    OpenPart(name);
    OpenPartWriter();
    write();
    ClosePartWriter();
    ClosePart();
}

// The folder owns the part; part_ merely refers to it until ClosePart or Reset.
void TBaseODFFile::OpenPart(const std::string& name)
{
    part_ = &folder_.CreatePart(name);
}

// Without an open part no writer is made, and CheckPart reports that state.
void TBaseODFFile::OpenPartWriter()
{
    if (part_) writer_ = std::make_unique<TNvXMLWriter>(*part_);
}

void TBaseODFFile::ClosePartWriter()
{
    if (!writer_) return;
    // Flushed explicitly although the destructor would do it, so that an exception from writing
    // can reach the caller instead of leaving a destructor.
    writer_->Flush();
    writer_.reset();
}

void TBaseODFFile::ClosePart()
{
    if (part_) part_->Flush();
    part_ = nullptr;
}

void TBaseODFFile::CheckPart() const
{
    if (!part_ || !writer_)
        throw OdfError("sNvTempFilesNotInitialized", "Could not initialize temporary files");
}

void TBaseODFFile::WriteDocumentAttributes(int kind)
{
    std::string& out = writer_->Buffer();
    AppendOpenTag(out, kind == oeDocumentContent ? "office:document-content" : "office:document-styles", kDocumentNames,
                  kDocumentValues, std::size(kDocumentNames));
    out += '>';
    writer_->Written();
}

// Takes values before names, the reverse of most writer calls. Missing values are padded with
// empty ones and surplus values dropped, so WritePiece can index both arrays by the same count.
void TBaseODFFile::WriteElement(int kind, std::string_view text, TXmlNames values, TXmlNames names)
{
    std::vector<std::string_view> n(names.begin(), names.end()), v(values.begin(), values.end());
    v.resize(n.size());
    WritePiece(kind, text, n.data(), v.data(), n.size());
}

void TBaseODFFile::WriteElement(int kind, std::string_view text, const TODFAttributes& attributes)
{
    std::vector<std::string_view> n, v;
    // Bound by reference, so the views point into the caller's attributes, which outlive the call.
    for (const auto& [name, value] : attributes) {
        n.push_back(name);
        v.push_back(value);
    }
    WritePiece(kind, text, n.data(), v.data(), n.size());
}

// Writes one piece by its kind and needs an open writer, which it does not check. Whole fixed
// blocks are handled first, then closing kinds, then the kKinds table. Text and values are written
// raw, so callers escape them.
void TBaseODFFile::WritePiece(int kind, std::string_view text, const std::string_view* names,
                              const std::string_view* values, size_t count)
{
    TNvXMLWriter& w = *writer_;
    switch (kind) {
    case oeDeclaration: w.WriteHeader("1.0", "UTF-8", ""); return;
    case oeMetaBody: WriteMeta(); return;
    case oeSpreadsheetManifest: WriteManifest(false); return;
    case oeTextManifest: WriteManifest(true); return;
    case oeEndDocumentContent: w.WriteRawEndTag("office:document-content", true); return;
    case oeDocumentContent:
    case oeDocumentStyles: WriteDocumentAttributes(kind); return;
    default: break;
    }
    // Kinds above oeEnd are closing tags: oeEnd + oeBody writes </office:body>. Element pieces are
    // skipped here because they were closed when written.
    if (kind > oeEnd) {
        const TKindInfo* k = FindKind(kind - oeEnd);
        if (k && !k->Element) w.WriteRawEndTag(k->Name, true);
        return;
    }
    const TKindInfo* k = FindKind(kind);
    if (!k) return;
    std::string& out = w.Buffer();
    AppendOpenTag(out, k->Name, names, values, HasNoAttributes(kind) ? 0 : count);
    // A start piece keeps its tag open after the text. An element piece is finished at once:
    // oeParagraph with "Hi" gives <text:p>Hi</text:p>, with no text <text:p/>.
    if (!k->Element) {
        out += '>';
        out += text;
    } else if (text.empty()) {
        out += "/>";
    } else {
        out += '>';
        out += text;
        out += "</";
        out += k->Name;
        out += '>';
    }
    // Appending straight to the buffer bypasses the writer's size check, so this call passes the
    // block on once it is full.
    w.Written();
}

void TBaseODFFile::WriteMeta()
{
    TNvXMLWriter& w = *writer_;
    w.WriteRawStartTag("office:document-meta", {},
                       {"xmlns:office", "xmlns:xlink", "xmlns:dc", "xmlns:meta", "xmlns:ooo", "office:version"},
                       {kOfficeNs, "http://www.w3.org/1999/xlink", "http://purl.org/dc/elements/1.1/",
                        "urn:oasis:names:tc:opendocument:xmlns:meta:1.0", "http://openoffice.org/2004/office", "1.0"});
    w.WriteRawStartTag("office:meta", {}, {}, {});
    w.WriteRawElement("meta:generator", {}, {}, {});
    // The time is read once so the creation date and dc:date agree. The invariant settings keep
    // the user's regional separators out of the file.
    const TDateTime now = Now();
    const TFormatSettings& fs = TFormatSettings::Invariant();
    w.WriteRawElement("meta:creation-date", FormatDateTime("yyyy-mm-dd hh:nn:ss", now, fs), {}, {});
    w.WriteRawElement("dc:date", FormatDateTime("yyyy-mm-dd", now, fs) + "T" + FormatDateTime("hh:nn:ss", now, fs), {},
                      {});
    w.WriteRawElement("dc:language", "en-EN", {}, {});
    w.WriteRawElement("meta:editing-cycles", "0", {}, {});
    w.WriteRawElement("meta:editing-duration", {}, {}, {});
    for (const char* n : {"Info 1", "Info 2", "Info 3", "Info 4"}) w.WriteRawElement("meta:user-defined", {}, {"meta:name"}, {n});
    w.WriteRawElement("meta:document-statistic", {}, {}, {});
    w.WriteRawEndTag("office:meta", true);
    w.WriteRawEndTag("office:document-meta", true);
}

// The flag changes just the media type of the root entry "/"; the listed paths are the same for
// both kinds of document.
void TBaseODFFile::WriteManifest(bool text)
{
    TNvXMLWriter& w = *writer_;
    w.WriteRawStartTag("manifest:manifest", {}, {"xmlns:manifest"},
                       {"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"});
    const std::pair<std::string_view, std::string_view> entries[] = {
        {text ? "application/vnd.oasis.opendocument.text" : "application/vnd.oasis.opendocument.spreadsheet", "/"},
        {"", "Configurations2/statusbar/"},
        {"", "Configurations2/accelerator/current.xml"},
        {"", "Configurations2/accelerator/"},
        {"", "Configurations2/floater/"},
        {"", "Configurations2/popupmenu/"},
        {"", "Configurations2/progressbar/"},
        {"", "Configurations2/menubar/"},
        {"", "Configurations2/toolbar/"},
        {"", "Configurations2/images/Bitmaps/"},
        {"", "Configurations2/images/"},
        {"application/vnd.sun.xml.ui.configuration", "Configurations2/"},
        {"text/xml", "content.xml"},
        {"text/xml", "styles.xml"},
        {"text/xml", "meta.xml"},
        {"", "Thumbnails/thumbnail.png"},
        {"", "Thumbnails/"},
        {"text/xml", "settings.xml"}};
    for (const auto& [type, path] : entries)
        w.WriteRawElement("manifest:file-entry", {}, {"manifest:media-type", "manifest:full-path"}, {type, path});
    w.WriteRawEndTag("manifest:manifest", true);
}

// Leaves office:document-content and office:font-face-decls open. The font part closes the latter,
// and WriteLast closes the former at the end of the joined file.
void TBaseODFFile::WriteFirst()
{
    WriteElement(oeDeclaration);
    WriteElement(oeDocumentContent);
    WriteElement(oeScripts);
    WriteElement(oeFontFaceDecls);
}

// The styles counterpart of WriteFirst. styles.xml has no closing frame part, so autoStyles.xml,
// joined last, has to end with the closing office:document-styles tag.
void TBaseODFFile::WriteFirstSt()
{
    WriteElement(oeDeclaration);
    WriteElement(oeDocumentStyles);
    WriteElement(oeFontFaceDecls);
}

// Closes from the inside out. office:body and the text or spreadsheet element are not opened by
// the frame parts, so a part joined between them must do it. Any kind other than odkText closes as
// a spreadsheet.
void TBaseODFFile::WriteLast()
{
    WriteElement(oeEnd + (kind_ == odkText ? oeText : oeSpreadsheet));
    WriteElement(oeEnd + oeBody);
    WriteElement(oeEndDocumentContent);
}

void TBaseODFFile::WriteFrameParts()
{
    WriteFixedPart("first.xml", [this] { WriteFirst(); });
    WriteFixedPart("firstSt.xml", [this] { WriteFirstSt(); });
    WriteFixedPart("last.xml", [this] { WriteLast(); });
}

// Must be written even for an empty font list, because it also closes the office:font-face-decls
// element the frame part left open.
void TBaseODFFile::WriteFontFacePart(const std::string& name, const std::vector<const TFont*>& fonts)
{
    WriteFixedPart(name, [&] {
        std::vector<std::string_view> declared;
        for (const TFont* font : fonts) {
            // Each name is declared once, at its first appearance. The comparison is exact and
            // made on the unescaped names, so names differing in case get separate declarations.
            if (std::find(declared.begin(), declared.end(), font->Name()) != declared.end()) continue;
            declared.push_back(font->Name());
            const std::string escaped = EscapeODFAttribute(font->Name());
            WriteElement(oeFontFace, {}, {escaped, escaped, "variable"},
                         {"style:name", "svg:font-family", "style:font-pitch"});
        }
        WriteElement(oeEnd + oeFontFaceDecls);
    });
}

// Looks up the sources before creating the target, so a missing part throws without leaving a
// partial target. The pointers are kept across CreatePart, which relies on existing parts staying
// in place. The order of the list is the order of the bytes.
void TBaseODFFile::JoinParts(const std::string& target, const std::vector<std::string>& parts)
{
    std::vector<TPartFile*> sources;
    for (const std::string& name : parts) {
        TPartFile* p = folder_.FindPart(name);
        if (!p) throw OdfError("sNvTempFileNotFound", "Temporary file not found");
        sources.push_back(p);
    }
    TPartFile& out = folder_.CreatePart(target);
    for (TPartFile* p : sources) out.Append(*p);
}

// Checks and removes one name at a time: if a later name is missing, the earlier ones are already
// gone when it throws.
void TBaseODFFile::DeleteParts(const std::vector<std::string>& parts)
{
    for (const std::string& name : parts) {
        if (!folder_.FindPart(name)) throw OdfError("sNvTempFileNotFound", "Temporary file not found");
        folder_.RemovePart(name);
    }
}

void TBaseODFFile::FinishPackage()
{
    // The fragment order matters, since each continues the elements left open before it. All eight
    // fragments must exist by now, or JoinParts throws.
    JoinParts("content.xml", {"first.xml", "facefont.xml", "auto.xml", "table.xml", "last.xml"});
    JoinParts("styles.xml", {"firstSt.xml", "facefontstyles.xml", "autoStyles.xml"});
    // Measured between joining and deleting, when the fragments and the joined files exist side by
    // side: fragments of 100 bytes count as 200, plus the other parts.
    for (const auto& [name, part] : folder_.Parts()) peakPartBytes_ += part->Size();
    DeleteParts({"first.xml", "facefont.xml", "auto.xml", "table.xml", "last.xml", "firstSt.xml",
                 "facefontstyles.xml", "autoStyles.xml"});
    // Comes after the deletion, so the fragments are no longer in the folder when it is packed.
    archive_.Compress();
    packSeconds_ = archive_.CompressSeconds();
}
