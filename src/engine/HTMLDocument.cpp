#include "engine/HTMLDocument.h"

#include <cstdio>

#include "engine/XMLUtils.h"
#include "platform/sys/Stream.h"
#include "platform/sys/Utf8.h"

namespace {

constexpr std::string_view kWeights[] = {"normal", "bold", "bolder", "lighter"};
constexpr std::string_view kStyles[] = {"normal", "italic", "oblique", "inherit"};
constexpr std::string_view kAligns[] = {"", "left", "center", "right"};
constexpr std::string_view kVAligns[] = {"", "top", "middle", "bottom", "baseline"};

constexpr char kBlanks[] = "                                                                ";

std::string_view Keyword(const std::string_view* names, size_t count, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < count ? names[index] : std::string_view();
}

template <size_t N>
std::string_view Keyword(const std::string_view (&names)[N], int32_t index)
{
    return Keyword(names, N, index);
}

// Colours of the default Windows scheme for the system colour indices, as
// RGB (red in the highest byte here).
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

// A font name inside a style rule that sits in a comment: nothing of it may
// end the comment, the element or the rule.
std::string SafeFontName(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '<' || c == '>' || c == '{' || c == '}' || c == ';') continue;
        out += c;
    }
    return out;
}

// Text that needs only "&", "<" and ">" replaced: valid UTF-8 without
// characters XML text does not allow (the rest goes through XMLEscape).
bool IsPlainText(std::string_view text)
{
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xEF) return false;
    }
    return IsValidUtf8(text);
}

}  // namespace

std::string HtmlColorText(TColor color)
{
    auto value = static_cast<uint32_t>(color);
    unsigned red, green, blue;
    if ((value >> 24) == 0x80 && (value & 0xFFFFFF) < std::size(kSystemColors)) {
        const uint32_t rgb = kSystemColors[value & 0xFFFFFF];
        red = rgb >> 16;
        green = (rgb >> 8) & 0xFF;
        blue = rgb & 0xFF;
    } else {
        red = value & 0xFF;
        green = (value >> 8) & 0xFF;
        blue = (value >> 16) & 0xFF;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%2.2X%2.2X%2.2X", red, green, blue);
    return text;
}

bool THtmlStyle::SameAs(const THtmlStyle& other) const
{
    return FontName == other.FontName && FontSize == other.FontSize && Color == other.Color &&
           FontStyle == other.FontStyle && BgColor == other.BgColor && FontWeight == other.FontWeight;
}

std::string THtmlStyle::StyleText() const
{
    std::string text = "." + Name + "{";
    if (!FontName.empty()) text += "font-family: " + SafeFontName(FontName) + "; ";
    if (FontWeight != 0) text += "font-weight: " + std::string(Keyword(kWeights, FontWeight)) + "; ";
    text += "font-size: " + std::to_string(FontSize) + "pt; ";
    text += "color: " + HtmlColorText(Color) + "; ";
    text += "background-color: " + HtmlColorText(BgColor) + ";";
    if (FontStyle != 0) text += "font-style: " + std::string(Keyword(kStyles, FontStyle)) + "; ";
    text += "}";
    return text;
}

std::string THtmlSize::Text() const
{
    return std::to_string(Value) + (Units == 1 ? "%" : "");
}

THtmlDocument::THtmlDocument(TStream& stream) : stream_(stream) {}

THtmlDocument::~THtmlDocument() = default;

int THtmlDocument::AddStyle(std::unique_ptr<THtmlStyle> style)
{
    for (size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i]->SameAs(*style)) return static_cast<int>(i);
    styles_.push_back(std::move(style));
    return static_cast<int>(styles_.size() - 1);
}

void THtmlDocument::Write(std::string_view piece)
{
    if (!piece.empty()) stream_.Write(piece.data(), static_cast<int64_t>(piece.size()));
}

void THtmlDocument::WriteIndent()
{
    if (!Indent) return;
    size_t count = openElements_.size() * 2;
    while (count > 0) {
        const size_t n = std::min(count, sizeof(kBlanks) - 1);
        Write(std::string_view(kBlanks, n));
        count -= n;
    }
}

size_t THtmlDocument::WriteEscaped(std::string_view text)
{
    if (!IsPlainText(text)) {
        escaped_.clear();
        const size_t replaced = XMLAppendEscaped(escaped_, text);
        Write(escaped_);
        return replaced;
    }
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        default: continue;
        }
        Write(text.substr(start, i - start));
        Write(entity);
        start = i + 1;
    }
    Write(text.substr(start));
    return 0;
}

void THtmlDocument::WriteLine(std::string_view text)
{
    WriteIndent();
    Write(text);
    Write("\r\n");
}

void THtmlDocument::OpenElement(std::string_view name, std::string_view attributes)
{
    WriteIndent();
    Write("<");
    Write(name);
    if (!attributes.empty()) {
        Write(" ");
        Write(attributes);
    }
    Write(">\r\n");
    openElements_.emplace_back(name);
}

void THtmlDocument::CloseElement()
{
    if (openElements_.empty()) return;
    const std::string name = std::move(openElements_.back());
    openElements_.pop_back();
    WriteIndent();
    Write("</");
    Write(name);
    Write(">\r\n");
}

void THtmlDocument::CloseAll()
{
    while (!openElements_.empty()) CloseElement();
}

size_t THtmlDocument::WriteElement(std::string_view name, std::string_view text, bool asComment,
                                   std::string_view attributes)
{
    size_t replaced = 0;
    WriteIndent();
    Write("<");
    Write(name);
    if (!attributes.empty()) {
        Write(" ");
        Write(attributes);
    }
    Write(">");
    if (asComment) {
        Write("<!-- ");
        Write(text);
        Write(" -->");
    } else {
        replaced = WriteEscaped(text);
    }
    Write("</");
    Write(name);
    Write(">\r\n");
    return replaced;
}

void THtmlDocument::BeginDocument()
{
    OpenElement("html");
    OpenElement("head");
    // The bytes are UTF-8; without this line a browser guesses a legacy
    // code page.
    WriteLine("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    if (!Title.empty()) WriteElement("title", Title);
    for (const auto& style : styles_) WriteElement("style", style->StyleText(), true);
    CloseElement();
    OpenElement("body");
}

void THtmlDocument::BeginTable()
{
    std::string attributes;
    if (tableStyle_.Border > 0) attributes += "border=" + std::to_string(tableStyle_.Border) + " ";
    if (tableStyle_.BgColor != clWhite) attributes += "bgcolor=" + HtmlColorText(tableStyle_.BgColor) + " ";
    if (tableStyle_.Width.Value > 0) attributes += "width=\"" + tableStyle_.Width.Text() + "\" ";
    if (!tableStyle_.ClassName.empty()) attributes += "class=\"" + XMLEscape(tableStyle_.ClassName) + "\" ";
    while (!attributes.empty() && attributes.back() == ' ') attributes.pop_back();
    OpenElement("table", attributes);
    if (!tableStyle_.Caption.empty()) WriteElement("caption", tableStyle_.Caption);
    firstRow_ = true;
}

void THtmlDocument::EndTable()
{
    CloseElement();
}

void THtmlDocument::BuildRowAttributes(const THtmlTableRowStyle& style, std::string& out) const
{
    out.clear();
    if (!style.ClassName.empty()) out.append("class=\"").append(style.ClassName).append("\" ");
    if (style.BgColor != clHtmlNoColor) out.append("bgcolor=\"").append(HtmlColorText(style.BgColor)).append("\" ");
    if (style.Align != 0) out.append("align=\"").append(Keyword(kAligns, style.Align)).append("\" ");
    if (style.VAlign != 0) out.append("valign=\"").append(Keyword(kVAligns, style.VAlign)).append("\" ");
}

void THtmlDocument::BeginRow()
{
    BuildRowAttributes(rowStyle_, attributes_);
    while (!attributes_.empty() && attributes_.back() == ' ') attributes_.pop_back();
    OpenElement("tr", attributes_);
}

void THtmlDocument::EndRow()
{
    CloseElement();
    firstRow_ = false;
}

size_t THtmlDocument::WriteCell(std::string_view text, bool isHeader)
{
    BuildRowAttributes(cellStyle_, attributes_);
    if (firstRow_ && cellStyle_.Width.Value > 0)
        attributes_.append("width=\"").append(cellStyle_.Width.Text()).append("\" ");
    while (!attributes_.empty() && attributes_.back() == ' ') attributes_.pop_back();
    return WriteElement(isHeader ? "th" : "td", text, false, attributes_);
}

int DefaultFieldWidth(const TField& field)
{
    const TFieldType type = field.DataType();
    if (type == ftMemo || type == ftFmtMemo) return 50;
    if (field.IsBlob()) return 20;
    return field.DisplayWidth() > 0 ? field.DisplayWidth() : 10;
}
