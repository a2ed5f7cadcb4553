#pragma once
// A small RTF document model: page settings in millimetres, the text style
// of a piece of text, the font and colour tables of the header, and the two
// classes that put one document together. RTF wants its font and colour
// tables before the text, but they are complete only after the last row, so
// the text goes to a private temporary file first; Close writes header,
// tables, page settings and then that text to the output file.
//
// Text is UTF-8; beyond ASCII it is written as \uN escapes of its UTF-16
// code units (signed 16-bit, as RTF reads them) with a plain fallback. Font
// sizes are written in half-points, as \fs means.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Graphics.h"

class TQuickFileStream;
class TStringList;

enum TPageSize { psA3, psA4, psA5, psB4, psB5, psLetter, psLegal, psCustom };
extern const TEnumNames PageSizeNames;
// Held as a whole number: a stored value other than 0 and 1 stays defined
// (the option page reads any non-zero one as landscape).
enum TPageOrientation : int { poPortrait, poLandscape };
extern const TEnumNames PageOrientationNames;

// mm * 567 / 10, truncated.
int32_t MillimetresToTwips(int32_t mm);
// "A3" ... "Legal"; empty for psCustom.
std::string RTFPageSizeName(TPageSize size);
// The size whose name equals `name` without regard to case; psCustom for an
// empty or unknown name.
TPageSize RTFPageSizeByName(std::string_view name);
// Appends the seven names (not psCustom).
void FillRTFPageSizeList(TStringList& list);

// Published in this order; lengths in millimetres.
class TRTFPageProperties : public TPersistent {
public:
    TPageSize PageSize = psA4;
    int32_t PageWidth = 210;    // psCustom only
    int32_t PageHeight = 297;   // psCustom only
    TPageOrientation PageOrientation = poPortrait;
    int32_t LeftMargin = 30;
    int32_t RightMargin = 15;
    int32_t TopMargin = 20;
    int32_t BottomMargin = 20;
    std::string HeaderText;
    std::string FooterText;

    // Paper size in millimetres with the orientation applied.
    int32_t GetPaperWidth() const;
    int32_t GetPaperHeight() const;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

class TRTFFileProperties : public TPersistent {
public:
    TRTFFileProperties();
    TRTFPageProperties& Page() { return *page_; }
    const TRTFPageProperties& Page() const { return *page_; }
    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

private:
    std::unique_ptr<TRTFPageProperties> page_;
};

enum TrtfTextAlignment { talLeft, talRight, talCenter, talFill };
extern const TEnumNames RtfTextAlignmentNames;

// The text style of a piece of text. Published: Font, BackgroundColor,
// HighlightColor, AllowHighlight, AllowBackground, Alignment.
class TrtfStyle : public TPersistent {
public:
    TrtfStyle();

    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    TColor BackgroundColor = clWhite;
    TColor HighlightColor = clWhite;
    bool AllowHighlight = true;
    bool AllowBackground = true;
    TrtfTextAlignment Alignment = talLeft;

    // Arial 10, no style, black on white, left.
    virtual void ResetDefaults();

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

private:
    std::unique_ptr<TFont> font_;
};

struct TRTFHeader {
    int Version = 1;
    std::string Charset = "ansi";
    int DefaultFont = 0;
    int DefaultTab = 720;
};

struct TRTFFontTableItem {
    int Index = 0;
    std::string Family = "nil";
    std::string Name;
};

class TRTFFontTable {
public:
    // Index of the first entry of that name (without regard to case), or -1.
    int IndexOfName(std::string_view name) const;
    int Add(const std::string& name);
    int Count() const { return static_cast<int>(items_.size()); }
    const TRTFFontTableItem& Items(int i) const { return items_.at(i); }

private:
    std::vector<TRTFFontTableItem> items_;
};

// A colour without the system-colour marker byte.
struct TRTFColorTableItem {
    explicit TRTFColorTableItem(TColor color)
        : Red(color & 0xFF), Green((color >> 8) & 0xFF), Blue((color >> 16) & 0xFF) {}
    int Red;
    int Green;
    int Blue;
};

// Colour references count from 1: entry 0 of the written table is the
// reader's automatic colour, as RTF readers take index 0 to be.
class TRTFColorTable {
public:
    // Index of the first entry of that colour (the marker byte of a system
    // colour ignored), or -1.
    int IndexOfColor(TColor color) const;
    int Add(TColor color);
    int Count() const { return static_cast<int>(items_.size()); }
    const TRTFColorTableItem& Items(int i) const { return items_.at(i); }

private:
    std::vector<TRTFColorTableItem> items_;
};

// \fs value of a font size in points: half-points.
int RTFFontSize(int points);
// Appends the text as RTF: printable ASCII as it is (\, { and } escaped),
// every other character as \uN? escapes of its UTF-16 code units (N signed
// 16-bit, "?" the fallback of readers without Unicode). Line breaks become
// \line, tabs \tab; the other control characters below U+0020, which RTF
// readers do not keep, and bytes that are not UTF-8 become U+FFFD. Returns
// how many did.
size_t AppendRTFText(std::string& out, std::string_view utf8);

class TRTFFile;

// Writes the text of one document to a temporary file and assembles the
// document at the end.
class TNvRTFWriter {
public:
    explicit TNvRTFWriter(TRTFFile& document);
    ~TNvRTFWriter();
    TNvRTFWriter(const TNvRTFWriter&) = delete;
    TNvRTFWriter& operator=(const TNvRTFWriter&) = delete;

    void BeginText();
    void SetStyle(const TrtfStyle& style);
    // Returns the characters written as U+FFFD (AppendRTFText).
    size_t WriteText(std::string_view text);
    void WriteRaw(std::string_view text);
    // kind 0 font colour (\cf), 1 background (\cbpat), 2 row background
    // (\trcbpat), 3 highlight (\highlight); empty for any other kind.
    std::string ColorCommand(TColor color, int kind);
    // "\f<index>\fs<half-points>".
    std::string FontCommand(const TFont& font);
    void WriteDocument(TQuickFileStream& output);

    const TRTFFontTable& FontTable() const { return fonts_; }
    const TRTFColorTable& ColorTable() const { return colors_; }
    const std::string& TempFileName() const { return tempFileName_; }

private:
    // The commands for what differs between the last written style and the
    // current one (all of them when `full`).
    std::string StyleCommands(bool full);

    TRTFFile& document_;
    std::string tempFileName_;
    std::unique_ptr<TQuickFileStream> temp_;
    TRTFHeader header_;
    TRTFFontTable fonts_;
    TRTFColorTable colors_;
    std::unique_ptr<TrtfStyle> lastStyle_;
    std::unique_ptr<TrtfStyle> currentStyle_;
    std::string buffer_;
};

// One RTF document holding tables of text.
class TRTFFile {
public:
    explicit TRTFFile(std::string fileName);
    ~TRTFFile();

    TRTFFileProperties& Properties() { return *properties_; }
    // The style of the next text.
    TrtfStyle& Style() { return *style_; }
    const std::string& FileName() const { return fileName_; }
    TNvRTFWriter* Writer() { return writer_.get(); }

    void Open();
    void BeginRow();
    void AddCell(int widthTwips);
    void SetRowColor(TColor color);
    // Returns the characters written as U+FFFD (AppendRTFText).
    size_t WriteCell(std::string_view text);
    void EndRow();
    void EndParagraph();
    // Assembles the output file; the temporary text is deleted.
    void Close();

private:
    std::string fileName_;
    std::unique_ptr<TRTFFileProperties> properties_;
    std::unique_ptr<TrtfStyle> style_;
    std::unique_ptr<TQuickFileStream> output_;
    std::unique_ptr<TNvRTFWriter> writer_;
    int cellEdge_ = 0;
};
