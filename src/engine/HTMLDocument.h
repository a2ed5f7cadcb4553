#pragma once
// A small streaming HTML document: tags go straight to the output stream
// while a stack of open elements gives the indentation (two blanks per open
// element) and the closing tags. Lines end in CR LF. The head declares the
// page's character set (UTF-8, the text the program writes), and the CSS
// classes of the page are built from THtmlStyle objects.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Graphics.h"
#include "platform/db/DataSet.h"

class TStream;

// The "no colour" value of row and cell styles: no attribute is written.
inline constexpr TColor clHtmlNoColor = 0x20000000;
// The medium grey of caption rows: red A0, green A0, blue A4.
inline constexpr TColor clHtmlMedGray = static_cast<TColor>(0xA4A0A0);

// "RRGGBB", upper-case, no "#". A system colour (high byte 0x80) gives the
// colour the default Windows scheme shows for it.
std::string HtmlColorText(TColor color);

// One CSS class. Two styles are equal when everything but the name is.
struct THtmlStyle {
    std::string Name;
    std::string FontName = "Times New Roman";
    int32_t FontSize = 15;
    TColor Color = clBlack;
    TColor BgColor = clWhite;
    int32_t FontWeight = 0;  // 0 normal, 1 bold, 2 bolder, 3 lighter
    int32_t FontStyle = 0;   // 0 normal, 1 italic, 2 oblique, 3 inherit

    bool SameAs(const THtmlStyle& other) const;
    // ".Name{...}".
    std::string StyleText() const;
};

struct THtmlSize {
    int32_t Value = 0;
    int32_t Units = 0;  // 0 pixels, 1 percent
    std::string Text() const;
};

struct THtmlTableStyle {
    int32_t Border = 1;
    TColor BgColor = clWhite;  // white: none
    THtmlSize Width;
    std::string ClassName;
    std::string Caption;
};

struct THtmlTableRowStyle {
    TColor BgColor = clHtmlNoColor;
    std::string ClassName;
    int32_t Align = 0;   // 0 none, 1 left, 2 center, 3 right
    int32_t VAlign = 0;  // 0 none, 1 top, 2 middle, 3 bottom, 4 baseline
};

struct THtmlTableCellStyle : THtmlTableRowStyle {
    THtmlSize Width;
};

class THtmlDocument {
public:
    // The stream is not owned.
    explicit THtmlDocument(TStream& stream);
    ~THtmlDocument();
    THtmlDocument(const THtmlDocument&) = delete;
    THtmlDocument& operator=(const THtmlDocument&) = delete;

    bool Indent = true;
    std::string Title;

    // The index of an equal style already in the list (the given one is
    // dropped), else of the style appended.
    int AddStyle(std::unique_ptr<THtmlStyle> style);
    int StyleCount() const { return static_cast<int>(styles_.size()); }
    const THtmlStyle& Style(int index) const { return *styles_.at(static_cast<size_t>(index)); }

    THtmlTableStyle& TableStyle() { return tableStyle_; }
    THtmlTableRowStyle& RowStyle() { return rowStyle_; }
    THtmlTableCellStyle& CellStyle() { return cellStyle_; }
    int OpenCount() const { return static_cast<int>(openElements_.size()); }

    // html, head with the charset, title and style rules, then body.
    void BeginDocument();
    void OpenElement(std::string_view name, std::string_view attributes = {});
    void CloseElement();
    void CloseAll();
    // One line: <name attributes>content</name>; the text escaped, or
    // written inside <!-- --> as is. Returns the characters that XML cannot
    // hold, written as U+FFFD.
    size_t WriteElement(std::string_view name, std::string_view text, bool asComment = false,
                        std::string_view attributes = {});
    void BeginTable();
    void EndTable();
    void BeginRow();
    void EndRow();
    // Returns the characters written as U+FFFD.
    size_t WriteCell(std::string_view text, bool isHeader);
    void WriteLine(std::string_view text);

private:
    void Write(std::string_view piece);
    void WriteIndent();
    size_t WriteEscaped(std::string_view text);
    void BuildRowAttributes(const THtmlTableRowStyle& style, std::string& out) const;

    TStream& stream_;
    std::vector<std::string> openElements_;
    std::vector<std::unique_ptr<THtmlStyle>> styles_;
    THtmlTableStyle tableStyle_;
    THtmlTableRowStyle rowStyle_;
    THtmlTableCellStyle cellStyle_;
    bool firstRow_ = false;
    // Reused attribute and escaped texts, so cells do not allocate.
    std::string attributes_;
    std::string escaped_;
};

// Characters a column is made for: 50 for memos, 20 for other large
// objects, else the field's display width (10 when it has none).
int DefaultFieldWidth(const TField& field);
