/*
 * Holds the behaviour of the OpenDocument style classes: defaults, copying, the test for untouched
 * defaults, and the round trip through a settings section. Each override deals with its own fields
 * and hands the rest to its direct base, so one call through a base reference covers the chain of
 * classes. A default value stands in several places, the member initialiser, IsDefault,
 * ResetToDefaults and the fallback in LoadFromIni, and these have to agree. The functions at the
 * end turn a font and the two alignments into the attribute names and values that the style parts
 * write.
 */
#include "office/OpenDocumentStyles.h"

#include "office/OpenDocument.h"
#include "platform/sys/IniFile.h"

// The font is made on the first call and is not deleted, so the reference stays usable until the
// process ends, even from destructors of static objects.
const TFont& DefaultODFFont()
{
    static const TFont* const font = [] {
        auto* f = new TFont;
        f->SetName("Arial");
        f->SetSize(10);
        f->SetColor(clBlack);
        return f;
    }();
    return *font;
}

// ---- Border ----

void TODFBorder::SetBorderWidth(int value)
{
    // Out-of-range widths are pulled to the nearer limit: -3 becomes 0 and 14 becomes 10.
    width_ = value <= 0 ? 0 : value > 10 ? 10 : value;
}

void TODFBorder::Assign(const TODFBorder& source)
{
    BorderStyle = source.BorderStyle;
    SetBorderWidth(source.BorderWidth());
    BorderColor = source.BorderColor;
}

// Width 1 is the default although no line is drawn, so a border of style none with width 0 already
// counts as changed.
bool TODFBorder::IsDefault() const
{
    return BorderStyle == bsODFNone && width_ == 1 && BorderColor == clBlack;
}

// ---- Paragraph style ----

namespace {

// Compares the same four properties that CopyFont sets. The charset is not among them, so a font
// that differs only there still counts as equal.
bool SameFont(const TFont& a, const TFont& b)
{
    return a.Name() == b.Name() && a.Size() == b.Size() && a.Style() == b.Style() && a.Color() == b.Color();
}

void CopyFont(TFont& to, const TFont& from)
{
    to.SetName(from.Name());
    to.SetSize(from.Size());
    to.SetStyle(from.Style());
    to.SetColor(from.Color());
}

}  // namespace

TODSParagraphStyle::TODSParagraphStyle()
{
    CopyFont(Font, DefaultODFFont());
}

void TODSParagraphStyle::Assign(const TODSParagraphStyle& source)
{
    // Assigning a style to itself changes nothing. The overrides may copy their own fields onto
    // themselves first, which does no harm.
    if (this == &source) return;
    Font.Assign(source.Font);
    BackgroundColor = source.BackgroundColor;
    AllowBackground = source.AllowBackground;
    Alignment = source.Alignment;
}

bool TODSParagraphStyle::IsDefault() const
{
    return SameFont(Font, DefaultODFFont()) && BackgroundColor == clWhite && AllowBackground &&
           Alignment == taODFLeft;
}

void TODSParagraphStyle::ResetToDefaults()
{
    CopyFont(Font, DefaultODFFont());
    BackgroundColor = clWhite;
    AllowBackground = true;
    Alignment = taODFLeft;
}

// A missing key falls back to the default, not to the value the style held before, so loading from
// an empty section gives the same values as ResetToDefaults.
void TODSParagraphStyle::LoadFromIni(const TIniFile& ini, const std::string& section)
{
    const TFont& d = DefaultODFFont();
    Font.SetName(ini.ReadString(section, "FontName", d.Name()));
    Font.SetSize(static_cast<int>(ini.ReadInteger(section, "FontSize", d.Size())));
    Font.SetColor(static_cast<TColor>(ini.ReadInteger(section, "FontColor", d.Color())));
    // The set starts empty and only flags read as true go in, so a font that was bold before the
    // load loses it when FontBold is absent.
    TFontStyles style;
    const std::pair<const char*, TFontStyle> flags[] = {
        {"FontBold", fsBold}, {"FontItalic", fsItalic}, {"FontStrikeOut", fsStrikeOut}, {"FontUnderline", fsUnderline}};
    for (const auto& [key, flag] : flags)
        if (ini.ReadBool(section, key, false)) style.Include(flag);
    Font.SetStyle(style);
    AllowBackground = ini.ReadBool(section, "AllowBackground", true);
    BackgroundColor = static_cast<TColor>(ini.ReadInteger(section, "BackgroundColor", clWhite));
    // Checked as a 64-bit number before the cast, so the enum never gets a value without a name: 2
    // gives taODFCenter, 7 or -1 gives taODFLeft.
    const int64_t align = ini.ReadInteger(section, "HorAlignment", 0);
    Alignment = align >= taODFLeft && align <= taODFJustify ? static_cast<TODFTextAlignment>(align) : taODFLeft;
}

// Every key is written, defaults included. The enums are stored as their numbers, centred text as
// HorAlignment 2, so reordering the enumerators in the header would change the meaning of saved
// settings.
void TODSParagraphStyle::SaveToIni(TIniFile& ini, const std::string& section) const
{
    ini.WriteString(section, "FontName", Font.Name());
    ini.WriteInteger(section, "FontSize", Font.Size());
    ini.WriteInteger(section, "FontColor", Font.Color());
    ini.WriteBool(section, "FontBold", Font.Style().Contains(fsBold));
    ini.WriteBool(section, "FontItalic", Font.Style().Contains(fsItalic));
    ini.WriteBool(section, "FontStrikeOut", Font.Style().Contains(fsStrikeOut));
    ini.WriteBool(section, "FontUnderline", Font.Style().Contains(fsUnderline));
    ini.WriteBool(section, "AllowBackground", AllowBackground);
    ini.WriteInteger(section, "BackgroundColor", BackgroundColor);
    ini.WriteInteger(section, "HorAlignment", Alignment);
}

// ---- Text-document paragraph style ----

void TODTParagraphStyle::Assign(const TODSParagraphStyle& source)
{
    // The cast succeeds only when the source has highlight fields too. From a plain or spreadsheet
    // cell style the highlight of this style stays as it was, and the call below still copies the
    // common part.
    if (const auto* s = dynamic_cast<const TODTParagraphStyle*>(&source)) {
        HighlightColor = s->HighlightColor;
        AllowHighlight = s->AllowHighlight;
    }
    TODSParagraphStyle::Assign(source);
}

bool TODTParagraphStyle::IsDefault() const
{
    // The highlight is off by default, while the background of the base class is on.
    return TODSParagraphStyle::IsDefault() && HighlightColor == clWhite && !AllowHighlight;
}

void TODTParagraphStyle::ResetToDefaults()
{
    TODSParagraphStyle::ResetToDefaults();
    HighlightColor = clWhite;
    AllowHighlight = false;
}

void TODTParagraphStyle::LoadFromIni(const TIniFile& ini, const std::string& section)
{
    TODSParagraphStyle::LoadFromIni(ini, section);
    AllowHighlight = ini.ReadBool(section, "AllowHighlight", false);
    HighlightColor = static_cast<TColor>(ini.ReadInteger(section, "HighlightColor", clWhite));
}

void TODTParagraphStyle::SaveToIni(TIniFile& ini, const std::string& section) const
{
    TODSParagraphStyle::SaveToIni(ini, section);
    ini.WriteBool(section, "AllowHighlight", AllowHighlight);
    ini.WriteInteger(section, "HighlightColor", HighlightColor);
}

// ---- Cell styles ----

namespace {

TODFTextVerticalAligment ReadVertical(const TIniFile& ini, const std::string& section)
{
    // Shared by the spreadsheet and the text cell styles, which each declare their own alignment
    // field. A number outside 0..2 becomes bottom, as does a missing key.
    const int64_t v = ini.ReadInteger(section, "VertAlignment", taODFBottom);
    return v >= taODFTop && v <= taODFBottom ? static_cast<TODFTextVerticalAligment>(v) : taODFBottom;
}

}  // namespace

void TODSCellParagraphStyle::Assign(const TODSParagraphStyle& source)
{
    // A TODTCellParagraphStyle also has a vertical alignment but sits on the other branch of the
    // class tree, so the cast gives null for it and neither alignment nor border is taken.
    if (const auto* s = dynamic_cast<const TODSCellParagraphStyle*>(&source)) {
        VerticalAligment = s->VerticalAligment;
        Border.Assign(s->Border);
    }
    TODSParagraphStyle::Assign(source);
}

bool TODSCellParagraphStyle::IsDefault() const
{
    return TODSParagraphStyle::IsDefault() && VerticalAligment == taODFBottom && Border.IsDefault();
}

void TODSCellParagraphStyle::ResetToDefaults()
{
    TODSParagraphStyle::ResetToDefaults();
    VerticalAligment = taODFBottom;
    // A fresh TODFBorder supplies the values, none, black and width 1, so they come from its
    // member initialisers.
    Border.Assign(TODFBorder());
}

void TODSCellParagraphStyle::LoadFromIni(const TIniFile& ini, const std::string& section)
{
    TODSParagraphStyle::LoadFromIni(ini, section);
    VerticalAligment = ReadVertical(ini, section);
    // Any number other than that of bsODFSolid reads as no border.
    Border.BorderStyle = ini.ReadInteger(section, "BorderStyle", bsODFNone) == bsODFSolid ? bsODFSolid : bsODFNone;
    const int64_t width = ini.ReadInteger(section, "BorderWidth", 1);
    // The range is applied while the value still has 64 bits. Narrowed first, 4294967301 would
    // turn into 5 instead of 10.
    Border.SetBorderWidth(width < 0 ? 0 : width > 10 ? 10 : static_cast<int>(width));
    Border.BorderColor = static_cast<TColor>(ini.ReadInteger(section, "BorderColor", clBlack));
}

void TODSCellParagraphStyle::SaveToIni(TIniFile& ini, const std::string& section) const
{
    TODSParagraphStyle::SaveToIni(ini, section);
    ini.WriteInteger(section, "VertAlignment", VerticalAligment);
    ini.WriteInteger(section, "BorderStyle", Border.BorderStyle);
    ini.WriteInteger(section, "BorderWidth", Border.BorderWidth());
    ini.WriteInteger(section, "BorderColor", Border.BorderColor);
}

void TODSStripCellParagraphStyle::Assign(const TODSParagraphStyle& source)
{
    // The list pointer is deliberately not part of the copy: it tells which list holds this
    // object. TODFStylesList::Assign depends on that, since it adds an item, which links it to the
    // new list, and only then assigns.
    if (const auto* s = dynamic_cast<const TODSStripCellParagraphStyle*>(&source))
        UseDataStyleBorder = s->UseDataStyleBorder;
    TODSCellParagraphStyle::Assign(source);
}

bool TODSStripCellParagraphStyle::IsDefault() const
{
    // Whether the style belongs to a list does not count here.
    return TODSCellParagraphStyle::IsDefault() && UseDataStyleBorder;
}

void TODSStripCellParagraphStyle::ResetToDefaults()
{
    TODSCellParagraphStyle::ResetToDefaults();
    UseDataStyleBorder = true;
}

void TODSStripCellParagraphStyle::LoadFromIni(const TIniFile& ini, const std::string& section)
{
    TODSCellParagraphStyle::LoadFromIni(ini, section);
    UseDataStyleBorder = ini.ReadBool(section, "UseDataStyleBorder", true);
}

void TODSStripCellParagraphStyle::SaveToIni(TIniFile& ini, const std::string& section) const
{
    TODSCellParagraphStyle::SaveToIni(ini, section);
    ini.WriteBool(section, "UseDataStyleBorder", UseDataStyleBorder);
}

void TODTCellParagraphStyle::Assign(const TODSParagraphStyle& source)
{
    // Only a source of this class or a descendant gives its vertical alignment. A spreadsheet cell
    // style passes on just the font, background and horizontal alignment.
    if (const auto* s = dynamic_cast<const TODTCellParagraphStyle*>(&source)) VerticalAligment = s->VerticalAligment;
    TODTParagraphStyle::Assign(source);
}

bool TODTCellParagraphStyle::IsDefault() const
{
    return TODTParagraphStyle::IsDefault() && VerticalAligment == taODFBottom;
}

void TODTCellParagraphStyle::ResetToDefaults()
{
    TODTParagraphStyle::ResetToDefaults();
    VerticalAligment = taODFBottom;
}

void TODTCellParagraphStyle::LoadFromIni(const TIniFile& ini, const std::string& section)
{
    TODTParagraphStyle::LoadFromIni(ini, section);
    VerticalAligment = ReadVertical(ini, section);
}

void TODTCellParagraphStyle::SaveToIni(TIniFile& ini, const std::string& section) const
{
    TODTParagraphStyle::SaveToIni(ini, section);
    ini.WriteInteger(section, "VertAlignment", VerticalAligment);
}

// ---- Style attributes ----

void AppendODFFontAttributes(TODFStyleAttributes& out, const TFont& font)
{
    // Attributes are appended to whatever `out` already holds. The name is escaped here because
    // the element writer puts attribute values out as given.
    out.emplace_back("style:font-name", EscapeODFAttribute(font.Name()));
    out.emplace_back("fo:font-size", std::to_string(font.Size()) + "pt");
    out.emplace_back("fo:color", ColorToODF(font.Color()));
    const TFontStyles s = font.Style();
    // A style that is off is expressed by leaving its attribute out, so nothing is written for
    // upright or normal weight.
    if (s.Contains(fsItalic)) out.emplace_back("fo:font-style", "italic");
    if (s.Contains(fsBold)) out.emplace_back("fo:font-weight", "bold");
    if (s.Contains(fsUnderline)) {
        out.emplace_back("style:text-underline-style", "solid");
        out.emplace_back("text-underline-width", "auto");
        // The value font-color makes the line follow the colour of the text.
        out.emplace_back("style:text-underline-color", "font-color");
    }
    if (s.Contains(fsStrikeOut)) out.emplace_back("style:text-line-through-style", "solid");
}

std::string_view ODFTextAlignName(TODFTextAlignment value)
{
    // Left shares the default branch with any unnamed value. The returned views point at string
    // literals and stay valid.
    switch (value) {
    case taODFRight: return "end";
    case taODFCenter: return "center";
    case taODFJustify: return "justify";
    default: return "start";
    }
}

std::string_view ODFVerticalAlignName(TODFTextVerticalAligment value)
{
    switch (value) {
    case taODFTop: return "top";
    case taODFMiddle: return "middle";
    default: return "bottom";
    }
}
