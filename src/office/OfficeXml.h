#pragma once
// The XML writer of the Office packages and the helpers around it: text
// escaping, the names the Office Open XML formats give to our option values,
// and small text routines over UTF-8 shared by the export components.
//
// TNvXMLWriter writes forward only, straight to a stream, UTF-8 without a
// byte-order mark, no indentation, CR LF after closed elements. It escapes
// nothing itself: cell texts go through EscapeXMLText first; every other name
// and value is a fixed text of the formats.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Format.h"

class TStream;

// The names of the open elements and whether the start tag of the innermost
// one still waits for its ">".
class TNodeStack {
public:
    void Push(std::string_view name);
    std::string Pop();
    const std::string& Top() const { return names_.back(); }
    int Count() const { return static_cast<int>(names_.size()); }
    bool Pending() const { return pending_; }
    void ClearPending() { pending_ = false; }

private:
    std::vector<std::string> names_;
    bool pending_ = false;
};

using TXmlNames = std::initializer_list<std::string_view>;

class TNvXMLWriter {
public:
    // The stream is not owned. Output is collected and handed to the stream
    // in large blocks; Flush (or the destructor) passes on the rest.
    explicit TNvXMLWriter(TStream& stream);
    ~TNvXMLWriter();
    TNvXMLWriter(const TNvXMLWriter&) = delete;
    TNvXMLWriter& operator=(const TNvXMLWriter&) = delete;

    // <?xml version="..." encoding="..." standalone="..." ?> and a line break;
    // empty arguments are left out.
    void WriteHeader(std::string_view version, std::string_view encoding, std::string_view standalone);
    void OpenElement(std::string_view name);
    void WriteAttribute(std::string_view name, std::string_view value);
    void CloseElement(bool lineBreak);
    void OpenElementWithAttributes(std::string_view name, TXmlNames names, TXmlNames values);
    // The element with its text, or the empty-element form for an empty text;
    // ends the line.
    void WriteTextElement(std::string_view name, TXmlNames names, std::string_view text, TXmlNames values);
    void WriteEmptyElement(std::string_view name, TXmlNames names, TXmlNames values);
    void WriteSimpleElement(std::string_view name, std::string_view text);
    void WriteRawStartTag(std::string_view name, std::string_view text, TXmlNames names, TXmlNames values);
    void WriteRawEndTag(std::string_view name, bool lineBreak);
    void WriteRawElement(std::string_view name, std::string_view text, TXmlNames names, TXmlNames values);
    void Write(std::string_view text);
    void WriteLn(std::string_view text);

    // Direct access for hot paths: append to Buffer(), then call Written().
    std::string& Buffer() { return buffer_; }
    void Written()
    {
        if (buffer_.size() >= kBlock) Flush();
    }
    void Flush();
    TNodeStack& Stack() { return stack_; }

private:
    static constexpr size_t kBlock = 1 << 16;
    void ClosePendingTag();
    void AppendAttributes(TXmlNames names, TXmlNames values);
    void AppendRawOpenTag(std::string_view name, TXmlNames names, TXmlNames values);

    TStream& stream_;
    TNodeStack stack_;
    std::string buffer_;
};

// Cell text for element content: "&", "<", ">" and the double quote become
// entities, a carriage return "&#13;" (a reader would turn it into a line
// feed); characters XML 1.0 forbids and bytes that are not UTF-8 become
// U+FFFD (the rule of engine/XMLUtils.h). Apostrophes stay.
std::string EscapeXMLText(std::string_view text);
// Returns the characters that became U+FFFD.
size_t AppendEscapedXMLText(std::string& out, std::string_view text);

// The package's _rels/.rels of an Office Open XML document, declaration
// included: its extended and core properties and the main part
// (`officeDocument`, "word/document.xml" or "xl/workbook.xml").
void WriteRootRelationships(TNvXMLWriter& w, std::string_view officeDocument);

enum TMSHighlightColor {
    hcNone, hcYellow, hcGreen, hcCyan, hcMagenta, hcBlue, hcRed, hcDarkBlue, hcDarkCyan, hcDarkGreen,
    hcDarkMagenta, hcDarkRed, hcDarkYellow, hcDarkGray, hcLightGray, hcBlack
};
enum TMSCellAlignment { caLeft, caRight, caCenter, caJustify };
enum TMSCellVerticalAligment { cvaTop, cvaMiddle, cvaBottom };
enum TXlsxBorderStyle {
    xbsThin, xbsDashed, xbsDashDot, xbsDashDotDot, xbsDotted, xbsHair, xbsDouble, xbsThick, xbsMedium,
    xbsMediumDashed, xbsMediumDashDot, xbsSlantDashDot, xbsMediumDashDotDot
};
enum TDocxBorderStyle {
    dbsSingle, dbsThick, dbsDouble, dbsHairline, dbsDot, dbsDashLargeGap, dbsDotDash, dbsDotDotDash, dbsTriple,
    dbsThinThickSmallGap, dbsThickThinSmallGap, dbsThinThickThinSmallGap, dbsThinThickMediumGap,
    dbsThickThinMediumGap, dbsThinThickThinMediumGap, dbsThinThickLargeGap, dbsThickThinLargeGap,
    dbsThinThickThinLargeGap, dbsWave, dbsDoubleWave, dbsDashSmallGap, dbsDashDotStroker, dbsEmboss3D,
    dbsEngrave3D
};
enum TMSStripStyleType { ssNone, ssColumn, ssRow };

std::string_view HighlightColorName(TMSHighlightColor value);
std::string_view HorizontalAlignName(TMSCellAlignment value);
std::string_view VerticalAlignName(TMSCellVerticalAligment value);
std::string_view XlsxBorderStyleName(TXlsxBorderStyle value);
std::string_view DocxBorderStyleName(TDocxBorderStyle value);

// ---- Text routines over UTF-8 (simple Unicode case mapping) ----

// 0 when equal, else negative or positive, compared by code point.
int WideCompareStrExact(std::string_view a, std::string_view b);
int WideCompareNoCase(std::string_view a, std::string_view b);
std::string WideUpper(std::string_view text);
// 1-based character position of `sub` in `text` at or after character
// `start`; 0 when either is empty, start lies beyond the text, or not found.
size_t WidePosFrom(std::string_view sub, std::string_view text, size_t start);
size_t WidePos(std::string_view sub, std::string_view text);
std::string WideFormat(std::string_view pattern, std::initializer_list<TVarRec> args);

enum TWideReplaceFlag : unsigned { wrReplaceAll = 1, wrIgnoreCase = 2 };
std::string WideReplace(std::string_view text, std::string_view oldText, std::string_view newText, unsigned flags);
std::string WideReplaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                            unsigned flags);
