#include "engine/RTFDocument.h"

#include <cstdio>

#include "platform/sys/AppServices.h"
#include "platform/sys/QuickFileStream.h"
#include "platform/sys/StringList.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

const TEnumNames PageSizeNames{"psA3", "psA4", "psA5", "psB4", "psB5", "psLetter", "psLegal", "psCustom"};
const TEnumNames PageOrientationNames{"poPortrait", "poLandscape"};
const TEnumNames RtfTextAlignmentNames{"talLeft", "talRight", "talCenter", "talFill"};

namespace {

constexpr size_t kStreamBufferSize = 2 * 1024 * 1024;

struct TPaper {
    const char* Name;
    int32_t Width;
    int32_t Height;
};

constexpr TPaper kPapers[] = {{"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"B4", 250, 353},
                              {"B5", 176, 250}, {"Letter", 216, 279}, {"Legal", 216, 356}};

void AppendInt(std::string& out, int64_t value)
{
    AppendIntToStr(out, value);
}

void AppendUnicodeEscape(std::string& out, unsigned codeUnit)
{
    // RTF reads the parameter as a signed 16-bit number.
    const int n = codeUnit >= 0x8000 ? static_cast<int>(codeUnit) - 0x10000 : static_cast<int>(codeUnit);
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04d", n);
    out += buf;
    out += '?';
}

// A font name in the font table: the characters that are RTF syntax there
// are escaped.
void AppendFontName(std::string& out, std::string_view name)
{
    for (char c : name) {
        if (c == '\\' || c == '{' || c == '}') out += '\\';
        if (c == ';') continue;
        out += c;
    }
}

}  // namespace

int32_t MillimetresToTwips(int32_t mm)
{
    return static_cast<int32_t>(static_cast<int64_t>(mm) * 567 / 10);
}

std::string RTFPageSizeName(TPageSize size)
{
    if (size < psA3 || size >= psCustom) return {};
    return kPapers[size].Name;
}

TPageSize RTFPageSizeByName(std::string_view name)
{
    if (name.empty()) return psCustom;
    for (int i = psA3; i < psCustom; ++i) {
        if (Utf8SameText(kPapers[i].Name, name)) return static_cast<TPageSize>(i);
    }
    return psCustom;
}

void FillRTFPageSizeList(TStringList& list)
{
    for (const TPaper& paper : kPapers) list.Add(paper.Name);
}

// ---- Page properties ----

int32_t TRTFPageProperties::GetPaperWidth() const
{
    const bool custom = PageSize < psA3 || PageSize >= psCustom;
    const int32_t width = custom ? PageWidth : kPapers[PageSize].Width;
    const int32_t height = custom ? PageHeight : kPapers[PageSize].Height;
    return PageOrientation == poLandscape ? height : width;
}

int32_t TRTFPageProperties::GetPaperHeight() const
{
    const bool custom = PageSize < psA3 || PageSize >= psCustom;
    const int32_t width = custom ? PageWidth : kPapers[PageSize].Width;
    const int32_t height = custom ? PageHeight : kPapers[PageSize].Height;
    return PageOrientation == poLandscape ? width : height;
}

void TRTFPageProperties::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Enumeration("PageSize", PageSize, PageSizeNames);
    p.Integer("PageWidth", PageWidth);
    p.Integer("PageHeight", PageHeight);
    p.Enumeration("PageOrientation", PageOrientation, PageOrientationNames);
    p.Integer("LeftMargin", LeftMargin);
    p.Integer("RightMargin", RightMargin);
    p.Integer("TopMargin", TopMargin);
    p.Integer("BottomMargin", BottomMargin);
    p.String("HeaderText", HeaderText);
    p.String("FooterText", FooterText);
}

void TRTFPageProperties::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TRTFPageProperties*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    PageSize = s->PageSize;
    PageWidth = s->PageWidth;
    PageHeight = s->PageHeight;
    PageOrientation = s->PageOrientation;
    LeftMargin = s->LeftMargin;
    RightMargin = s->RightMargin;
    TopMargin = s->TopMargin;
    BottomMargin = s->BottomMargin;
    HeaderText = s->HeaderText;
    FooterText = s->FooterText;
}

TRTFFileProperties::TRTFFileProperties() : page_(std::make_unique<TRTFPageProperties>()) {}

void TRTFFileProperties::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Object("Page", page_.get());
}

void TRTFFileProperties::Assign(const TPersistent& source)
{
    if (const auto* s = dynamic_cast<const TRTFFileProperties*>(&source))
        page_->Assign(*s->page_);
    else
        TPersistent::Assign(source);
}

// ---- Style ----

TrtfStyle::TrtfStyle() : font_(std::make_unique<TFont>())
{
    ResetDefaults();
}

void TrtfStyle::ResetDefaults()
{
    font_->SetName("Arial");
    font_->SetSize(10);
    font_->SetStyle({});
    font_->SetColor(clBlack);
    BackgroundColor = clWhite;
    HighlightColor = clWhite;
    AllowHighlight = true;
    AllowBackground = true;
    Alignment = talLeft;
}

void TrtfStyle::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Object("Font", font_.get());
    p.Integer("BackgroundColor", BackgroundColor);
    p.Integer("HighlightColor", HighlightColor);
    p.Boolean("AllowHighlight", AllowHighlight);
    p.Boolean("AllowBackground", AllowBackground);
    p.Enumeration("Alignment", Alignment, RtfTextAlignmentNames);
}

void TrtfStyle::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TrtfStyle*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    font_->SetName(s->font_->Name());
    font_->SetStyle(s->font_->Style());
    font_->SetColor(s->font_->Color());
    font_->SetSize(s->font_->Size());
    BackgroundColor = s->BackgroundColor;
    HighlightColor = s->HighlightColor;
    AllowHighlight = s->AllowHighlight;
    AllowBackground = s->AllowBackground;
    Alignment = s->Alignment;
}

// ---- Tables ----

int TRTFFontTable::IndexOfName(std::string_view name) const
{
    for (size_t i = 0; i < items_.size(); ++i) {
        if (Utf8SameText(items_[i].Name, name)) return static_cast<int>(i);
    }
    return -1;
}

int TRTFFontTable::Add(const std::string& name)
{
    TRTFFontTableItem item;
    item.Index = static_cast<int>(items_.size());
    item.Name = name;
    items_.push_back(std::move(item));
    return items_.back().Index;
}

int TRTFColorTable::IndexOfColor(TColor color) const
{
    const TRTFColorTableItem wanted(color);
    for (size_t i = 0; i < items_.size(); ++i) {
        const TRTFColorTableItem& c = items_[i];
        if (c.Red == wanted.Red && c.Green == wanted.Green && c.Blue == wanted.Blue) return static_cast<int>(i);
    }
    return -1;
}

int TRTFColorTable::Add(TColor color)
{
    items_.emplace_back(color);
    return static_cast<int>(items_.size()) - 1;
}

int RTFFontSize(int points)
{
    return (points < 0 ? -points : points) * 2;
}

size_t AppendRTFText(std::string& out, std::string_view utf8)
{
    size_t replaced = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t start = pos;
        const char32_t c = Utf8Next(utf8, pos);
        if (c == '\r') {
            if (pos < utf8.size() && utf8[pos] == '\n') ++pos;
            out += "\\line ";
            continue;
        }
        if (c == '\n') {
            out += "\\line ";
            continue;
        }
        if (c == '\t') {
            out += "\\tab ";
            continue;
        }
        // Readers keep no form of control characters: LibreOffice reads
        // their \uN? escapes as the digit 0 and drops them as bytes. A byte
        // that is not UTF-8 (Utf8Next gives U+FFFD for it alone) is no
        // character at all.
        if (c < 0x20 || (c == 0xFFFD && pos - start == 1)) {
            AppendUnicodeEscape(out, 0xFFFD);
            ++replaced;
            continue;
        }
        if (c < 0x7F) {
            // Plain ASCII needs no escape beyond the three RTF syntax characters.
            if (c == '\\' || c == '{' || c == '}') out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            AppendUnicodeEscape(out, 0xD800 + (v >> 10));
            AppendUnicodeEscape(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendUnicodeEscape(out, c);
        }
    }
    return replaced;
}

// ---- TNvRTFWriter ----

TNvRTFWriter::TNvRTFWriter(TRTFFile& document)
    : document_(document),
      tempFileName_(CreateTempFileName("rtfexp", ".tmp")),
      lastStyle_(std::make_unique<TrtfStyle>()),
      currentStyle_(std::make_unique<TrtfStyle>())
{
    try {
        temp_ = std::make_unique<TQuickFileStream>(tempFileName_, kStreamBufferSize, fmCreate);
    } catch (...) {
        DeleteFile(tempFileName_);
        throw;
    }
    // Nameless from here on: the system frees it however the process ends.
    DeleteFile(tempFileName_);
}

TNvRTFWriter::~TNvRTFWriter() = default;

void TNvRTFWriter::WriteRaw(std::string_view text)
{
    if (!text.empty()) temp_->Write(text.data(), static_cast<int64_t>(text.size()));
}

void TNvRTFWriter::BeginText()
{
    lastStyle_->Assign(document_.Style());
    currentStyle_->Assign(document_.Style());
    WriteRaw(StyleCommands(true));
    WriteRaw("\r\n");
}

void TNvRTFWriter::SetStyle(const TrtfStyle& style)
{
    currentStyle_->Assign(style);
}

std::string TNvRTFWriter::ColorCommand(TColor color, int kind)
{
    static const char* const kCommands[] = {"\\cf", "\\cbpat", "\\trcbpat", "\\highlight"};
    if (kind < 0 || kind > 3) return {};
    int index = colors_.IndexOfColor(color);
    if (index < 0) index = colors_.Add(color);
    std::string command = kCommands[kind];
    AppendInt(command, index + 1);
    return command;
}

std::string TNvRTFWriter::FontCommand(const TFont& font)
{
    int index = fonts_.IndexOfName(font.Name());
    if (index < 0) index = fonts_.Add(font.Name());
    std::string command = "\\f";
    AppendInt(command, index);
    command += "\\fs";
    AppendInt(command, RTFFontSize(font.Size()));
    return command;
}

std::string TNvRTFWriter::StyleCommands(bool full)
{
    const TrtfStyle& last = *lastStyle_;
    const TrtfStyle& cur = *currentStyle_;
    std::string alignment;
    if (full || cur.Alignment != last.Alignment) {
        switch (cur.Alignment) {
        case talRight: alignment = "\\qr"; break;
        case talCenter: alignment = "\\qc"; break;
        case talFill: alignment = "\\qj"; break;
        default: alignment = "\\ql"; break;
        }
    }
    // Table entries are made font first, then font colour, then background.
    std::string font;
    if (full || cur.Font().Name() != last.Font().Name() || cur.Font().Size() != last.Font().Size())
        font = FontCommand(cur.Font());
    std::string color;
    if (full || cur.Font().Color() != last.Font().Color()) color = ColorCommand(cur.Font().Color(), 0);
    std::string background;
    if (cur.AllowBackground && (full || cur.BackgroundColor != last.BackgroundColor))
        background = ColorCommand(cur.BackgroundColor, 1);
    std::string styles;
    const TFontStyles now = cur.Font().Style();
    const TFontStyles before = last.Font().Style();
    if (full || now != before) {
        struct StyleWord {
            TFontStyle Style;
            const char* On;
            const char* Off;
        };
        static constexpr StyleWord kWords[] = {{fsBold, "\\b", "\\b0"},
                                               {fsItalic, "\\i", "\\i0"},
                                               {fsUnderline, "\\ul", "\\ulnone"},
                                               {fsStrikeOut, "\\strike", "\\strike0"}};
        for (const StyleWord& w : kWords) {
            if (now.Contains(w.Style))
                styles += w.On;
            else if (!full && before.Contains(w.Style))
                styles += w.Off;
        }
    }
    return alignment + background + font + color + styles;
}

size_t TNvRTFWriter::WriteText(std::string_view text)
{
    const std::string commands = StyleCommands(false);
    if (!commands.empty()) {
        WriteRaw(commands);
        WriteRaw(" ");
        lastStyle_->Assign(*currentStyle_);
    }
    buffer_.clear();
    const size_t replaced = AppendRTFText(buffer_, text);
    WriteRaw(buffer_);
    return replaced;
}

void TNvRTFWriter::WriteDocument(TQuickFileStream& output)
{
    std::string head = "{\\rtf";
    AppendInt(head, header_.Version);
    head += "\\" + header_.Charset + "\\deff";
    AppendInt(head, header_.DefaultFont);
    head += "\\deftab";
    AppendInt(head, header_.DefaultTab);
    head += "\r\n{\\fonttbl";
    for (int i = 0; i < fonts_.Count(); ++i) {
        const TRTFFontTableItem& item = fonts_.Items(i);
        head += "{\\f";
        AppendInt(head, item.Index);
        head += "\\f" + item.Family + " ";
        AppendFontName(head, item.Name);
        head += ";}";
    }
    head += "}\r\n{\\colortbl;";
    for (int i = 0; i < colors_.Count(); ++i) {
        const TRTFColorTableItem& c = colors_.Items(i);
        head += "\\red";
        AppendInt(head, c.Red);
        head += "\\green";
        AppendInt(head, c.Green);
        head += "\\blue";
        AppendInt(head, c.Blue);
        head += ";";
    }
    head += "}\r\n";
    const TRTFPageProperties& page = document_.Properties().Page();
    if (page.PageOrientation == poLandscape) head += "\\landscape";
    head += "\\paperw";
    AppendInt(head, MillimetresToTwips(page.GetPaperWidth()));
    head += "\\paperh";
    AppendInt(head, MillimetresToTwips(page.GetPaperHeight()));
    head += "\r\n\\margl";
    AppendInt(head, MillimetresToTwips(page.LeftMargin));
    head += "\r\n\\margr";
    AppendInt(head, MillimetresToTwips(page.RightMargin));
    head += "\r\n\\margt";
    AppendInt(head, MillimetresToTwips(page.TopMargin));
    head += "\r\n\\margb";
    AppendInt(head, MillimetresToTwips(page.BottomMargin));
    head += "\r\n";
    if (!page.HeaderText.empty()) {
        head += "{\\header ";
        AppendRTFText(head, page.HeaderText);
        head += "}\r\n";
    }
    if (!page.FooterText.empty()) {
        head += "{\\footer ";
        AppendRTFText(head, page.FooterText);
        head += "}\r\n";
    }
    output.Write(head.data(), static_cast<int64_t>(head.size()));

    temp_->Flush();
    temp_->Seek(0, soBeginning);
    std::string block(1 << 16, '\0');
    for (;;) {
        const int64_t n = temp_->Read(block.data(), static_cast<int64_t>(block.size()));
        if (n <= 0) break;
        output.Write(block.data(), n);
    }
    output.Write("}", 1);
}

// ---- TRTFFile ----

TRTFFile::TRTFFile(std::string fileName)
    : fileName_(std::move(fileName)),
      properties_(std::make_unique<TRTFFileProperties>()),
      style_(std::make_unique<TrtfStyle>())
{
}

TRTFFile::~TRTFFile() = default;

void TRTFFile::Open()
{
    output_ = std::make_unique<TQuickFileStream>(fileName_, kStreamBufferSize, fmCreate);
    writer_ = std::make_unique<TNvRTFWriter>(*this);
    writer_->BeginText();
}

void TRTFFile::BeginRow()
{
    cellEdge_ = 36;
    writer_->WriteRaw("\\par\\trowd\\trql\\trgaph0\\trleft36\r\n");
}

void TRTFFile::AddCell(int widthTwips)
{
    cellEdge_ += widthTwips;
    std::string text = "\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth\\cellx";
    AppendInt(text, cellEdge_);
    text += "\r\n";
    writer_->WriteRaw(text);
}

void TRTFFile::SetRowColor(TColor color)
{
    writer_->WriteRaw(writer_->ColorCommand(color, 2));
}

size_t TRTFFile::WriteCell(std::string_view text)
{
    writer_->WriteRaw(" ");
    writer_->SetStyle(*style_);
    const size_t replaced = writer_->WriteText(text);
    writer_->WriteRaw("\\cell");
    return replaced;
}

void TRTFFile::EndRow()
{
    writer_->WriteRaw("\\row\r\n");
}

void TRTFFile::EndParagraph()
{
    if (!writer_) return;
    writer_->WriteRaw("\\pard\r\n");
}

void TRTFFile::Close()
{
    if (!writer_ || !output_) return;
    std::unique_ptr<TNvRTFWriter> writer = std::move(writer_);
    std::unique_ptr<TQuickFileStream> output = std::move(output_);
    writer->WriteDocument(*output);
    output->Close();
}
