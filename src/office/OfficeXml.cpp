/*
 * Builds XML markup in a buffer in front of a stream, and holds the escaping, value names and text
 * routines that go with it. Elements opened through the writer are tracked on a stack, and the end
 * of a start tag is held back until it is known whether content follows; the raw forms bypass that
 * stack and append finished markup. Names, values and texts go into the buffer exactly as given,
 * so callers escape them first. The buffered text reaches the stream through Flush, which the
 * owner has to call before closing if it wants to see a failure. The search and replace routines
 * at the end mostly work on decoded code points, so that positions don't depend on UTF-8 byte
 * lengths.
 */
#include "office/OfficeXml.h"

#include "engine/XMLUtils.h"
#include "platform/sys/Stream.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

void TNodeStack::Push(std::string_view name)
{
    // The new element's start tag still lacks its '>', so attributes may follow until the pending
    // mark is cleared.
    names_.emplace_back(name);
    pending_ = true;
}

// Needs at least one open element. The pending mark is cleared because it belongs to the element
// removed: the parent's start tag was already ended when this child was opened.
std::string TNodeStack::Pop()
{
    std::string name = std::move(names_.back());
    names_.pop_back();
    pending_ = false;
    return name;
}

TNvXMLWriter::TNvXMLWriter(TStream& stream) : stream_(stream)
{
    buffer_.reserve(kBlock + 4096);
}

TNvXMLWriter::~TNvXMLWriter()
{
    // An exception leaving a destructor would end the program, so a failed last write is swallowed
    // here.
    try {
        Flush();
    } catch (...) {
        // The owner flushes before closing and sees the failure there.
    }
}

// Leaves the element stack alone, so a flush may fall in the middle of a start tag and writing
// goes on correctly after it. The buffer is cleared only once the stream has taken it; if the
// write throws, the text is still held.
void TNvXMLWriter::Flush()
{
    if (buffer_.empty()) return;
    stream_.WriteText(buffer_);
    buffer_.clear();
}

// Ends the innermost start tag when something is about to go inside it. Write, WriteLn and the raw
// forms do not call this, so what they add straight after OpenElement lands inside the tag.
void TNvXMLWriter::ClosePendingTag()
{
    if (stack_.Count() > 0 && stack_.Pending()) {
        buffer_ += '>';
        stack_.ClearPending();
    }
}

// Pairs names and values by position. A name without a value gets an empty one and surplus values
// are ignored: names a, b with the single value 1 give ` a="1" b=""`.
void TNvXMLWriter::AppendAttributes(TXmlNames names, TXmlNames values)
{
    auto v = values.begin();
    for (std::string_view n : names) {
        std::string_view value = v != values.end() ? *v++ : std::string_view();
        buffer_ += ' ';
        buffer_ += n;
        buffer_ += "=\"";
        buffer_ += value;
        buffer_ += '"';
    }
}

void TNvXMLWriter::WriteHeader(std::string_view version, std::string_view encoding, std::string_view standalone)
{
    buffer_ += "<?xml ";
    const std::pair<std::string_view, std::string_view> items[] = {
        {"version", version}, {"encoding", encoding}, {"standalone", standalone}};
    for (const auto& [name, value] : items) {
        // An item with an empty value is left out altogether, so a caller can omit, say, the
        // standalone declaration.
        if (value.empty()) continue;
        buffer_ += name;
        buffer_ += "=\"";
        buffer_ += value;
        buffer_ += "\" ";
    }
    buffer_ += "?>\r\n";
    Written();
}

void TNvXMLWriter::OpenElement(std::string_view name)
{
    // The parent's start tag must be ended before the child's '<' is appended.
    ClosePendingTag();
    buffer_ += '<';
    buffer_ += name;
    stack_.Push(name);
}

// Valid only between OpenElement and the first content of that element; nothing checks this. A
// double quote in the value would end the attribute early.
void TNvXMLWriter::WriteAttribute(std::string_view name, std::string_view value)
{
    buffer_ += ' ';
    buffer_ += name;
    buffer_ += "=\"";
    buffer_ += value;
    buffer_ += '"';
}

void TNvXMLWriter::CloseElement(bool lineBreak)
{
    // Read before Pop, which clears the mark. Still pending means that nothing was put inside, so
    // the element ends as `<b/>`; otherwise it needs the full `</b>`.
    const bool pending = stack_.Pending();
    std::string name = stack_.Pop();
    if (pending) {
        buffer_ += "/>";
    } else {
        buffer_ += "</";
        buffer_ += name;
        buffer_ += '>';
    }
    if (lineBreak) buffer_ += "\r\n";
    Written();
}

void TNvXMLWriter::OpenElementWithAttributes(std::string_view name, TXmlNames names, TXmlNames values)
{
    OpenElement(name);
    AppendAttributes(names, values);
}

void TNvXMLWriter::WriteTextElement(std::string_view name, TXmlNames names, std::string_view text,
                                    TXmlNames values)
{
    OpenElementWithAttributes(name, names, values);
    // With a text, the tag is ended here and the mark cleared, so CloseElement writes an end tag:
    // `<t>x</t>`. With an empty text the mark stays and the result is `<t/>`.
    if (!text.empty()) {
        stack_.ClearPending();
        buffer_ += '>';
        buffer_ += text;
    }
    CloseElement(true);
}

void TNvXMLWriter::WriteEmptyElement(std::string_view name, TXmlNames names, TXmlNames values)
{
    OpenElementWithAttributes(name, names, values);
    CloseElement(true);
}

void TNvXMLWriter::WriteSimpleElement(std::string_view name, std::string_view text)
{
    WriteTextElement(name, {}, text, {});
}

// The raw forms' own layout, which the fixed parts keep byte for byte:
// `<name a="1" b="2" ` (each attribute followed by a blank), not closed.
void TNvXMLWriter::AppendRawOpenTag(std::string_view name, TXmlNames names, TXmlNames values)
{
    buffer_ += '<';
    buffer_ += name;
    if (names.size() > 0) {
        buffer_ += ' ';
        auto v = values.begin();
        for (std::string_view n : names) {
            buffer_ += n;
            buffer_ += "=\"";
            // A name without a value still gets its pair of quotes, as in AppendAttributes.
            if (v != values.end()) buffer_ += *v++;
            buffer_ += "\" ";
        }
    }
}

// Does not touch the element stack: the caller has to write the matching WriteRawEndTag with the
// same name, and CloseElement will not end this element.
void TNvXMLWriter::WriteRawStartTag(std::string_view name, std::string_view text, TXmlNames names,
                                    TXmlNames values)
{
    AppendRawOpenTag(name, names, values);
    buffer_ += '>';
    buffer_ += text;
    Written();
}

void TNvXMLWriter::WriteRawEndTag(std::string_view name, bool lineBreak)
{
    buffer_ += "</";
    buffer_ += name;
    buffer_ += '>';
    if (lineBreak) buffer_ += "\r\n";
    Written();
}

// Adds no line break, unlike WriteTextElement. With an empty text and one attribute the result is
// `<a x="1" />`, the blank coming from the raw attribute layout.
void TNvXMLWriter::WriteRawElement(std::string_view name, std::string_view text, TXmlNames names,
                                   TXmlNames values)
{
    AppendRawOpenTag(name, names, values);
    if (!text.empty()) {
        buffer_ += '>';
        buffer_ += text;
        buffer_ += "</";
        buffer_ += name;
        buffer_ += '>';
    } else {
        buffer_ += "/>";
    }
    Written();
}

void TNvXMLWriter::Write(std::string_view text)
{
    buffer_ += text;
    Written();
}

void TNvXMLWriter::WriteLn(std::string_view text)
{
    buffer_ += text;
    buffer_ += "\r\n";
    Written();
}

// ---- Escaping ----

size_t AppendEscapedXMLText(std::string& out, std::string_view text)
{
    // `out` may already hold markup whose quotes must stay, so only what is appended from here on
    // is searched.
    const size_t start = out.size();
    const size_t replaced = XMLAppendEscaped(out, text, true);
    // The shared rule leaves double quotes alone; cell texts escape them too.
    size_t quote = out.find('"', start);
    if (quote == std::string::npos) return replaced;
    // The rest is copied first because each quote grows from one character to six while `out` is
    // being rebuilt. With `<t>` in `out` and the text `a"b`, start is 3, the quote is at 4, the
    // tail is `"b` and the result is `<t>a&quot;b`.
    std::string tail = out.substr(quote);
    out.resize(quote);
    for (char c : tail) {
        if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    // The count is the shared rule's own; double quotes replaced above are not added to it.
    return replaced;
}

// The two docProps parts are named in every case, so the package has to contain them; only the
// main document's target varies by format.
void WriteRootRelationships(TNvXMLWriter& w, std::string_view officeDocument)
{
    w.WriteHeader("1.0", "UTF-8", "yes");
    w.OpenElementWithAttributes("Relationships", {"xmlns"},
                                {"http://schemas.openxmlformats.org/package/2006/relationships"});
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId3", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
                         "docProps/app.xml"});
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                         "docProps/core.xml"});
    w.WriteEmptyElement("Relationship", {"Id", "Type", "Target"},
                        {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                         officeDocument});
    w.CloseElement(true);
}

std::string EscapeXMLText(std::string_view text)
{
    std::string out;
    AppendEscapedXMLText(out, text);
    return out;
}

// ---- Value names ----

std::string_view HighlightColorName(TMSHighlightColor value)
{
    // Indexed by the enum's value, so the order here must follow the enum's, starting at zero.
    // hcNone and values out of range both give an empty name.
    static constexpr std::string_view names[] = {"",          "yellow",   "green",       "cyan",
                                                 "magenta",   "blue",     "red",         "darkBlue",
                                                 "darkCyan",  "darkGreen", "darkMagenta", "darkRed",
                                                 "darkYellow", "darkGray", "lightGray",   "black"};
    return value >= hcNone && value <= hcBlack ? names[value] : std::string_view();
}

std::string_view HorizontalAlignName(TMSCellAlignment value)
{
    switch (value) {
    case caLeft: return "left";
    case caRight: return "right";
    case caCenter: return "center";
    default: return "";
    }
}

std::string_view VerticalAlignName(TMSCellVerticalAligment value)
{
    switch (value) {
    case cvaTop: return "top";
    case cvaMiddle: return "center";
    case cvaBottom: return "bottom";
    }
    return "";
}

std::string_view XlsxBorderStyleName(TXlsxBorderStyle value)
{
    // Indexed by the enum's value: a style inserted in the enum needs its name at the same place
    // here.
    static constexpr std::string_view names[] = {
        "thin",   "dashed", "dashDot",      "dashDotDot",    "dotted",        "hair",           "double",
        "thick",  "medium", "mediumDashed", "mediumDashDot", "slantDashDot", "mediumDashDotDot"};
    return value >= xbsThin && value <= xbsMediumDashDotDot ? names[value] : std::string_view();
}

std::string_view DocxBorderStyleName(TDocxBorderStyle value)
{
    static constexpr std::string_view names[] = {"single",
                                                 "thick",
                                                 "double",
                                                 "hairline",
                                                 "dot",
                                                 "dashLargeGap",
                                                 "dotDash",
                                                 "dotDotDash",
                                                 "triple",
                                                 "thinThickSmallGap",
                                                 "thickThinSmallGap",
                                                 "thinThickThinSmallGap",
                                                 "thinThickMediumGap",
                                                 "thickThinMediumGap",
                                                 "thinThickThinMediumGap",
                                                 "thinThickLargeGap",
                                                 "thickThinLargeGap",
                                                 "thinThickThinLargeGap",
                                                 "wave",
                                                 "doubleWave",
                                                 "dashSmallGap",
                                                 "dashDotStroker",
                                                 "emboss3D",
                                                 "engrave3D"};
    return value >= dbsSingle && value <= dbsEngrave3D ? names[value] : std::string_view();
}

// ---- Text routines ----

namespace {

std::u32string Decode(std::string_view s)
{
    std::u32string out;
    // A code point takes at least one byte, so the byte count is always room enough.
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) out += Utf8Next(s, pos);
    return out;
}

// Orders by code point value, not by any locale, and reduces the result to -1, 0 or 1.
int Compare32(const std::u32string& a, const std::u32string& b)
{
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

int WideCompareStrExact(std::string_view a, std::string_view b)
{
    return Compare32(Decode(a), Decode(b));
}

// Both sides are compared in upper case, which also decides how letters sort against other
// characters: "a" comes before "_" here (0x41 against 0x5F), but after it in WideCompareStrExact
// (0x61).
int WideCompareNoCase(std::string_view a, std::string_view b)
{
    return Compare32(Decode(Utf8UpperCase(a)), Decode(Utf8UpperCase(b)));
}

std::string WideUpper(std::string_view text)
{
    return Utf8UpperCase(text);
}

// Positions are counted in code points from 1, and 0 means not found. The result counts from the
// start of the text, not from `start`: "b" in "äbcb" from 3 searches from index 2, finds index 3
// and returns 4.
size_t WidePosFrom(std::string_view sub, std::string_view text, size_t start)
{
    if (sub.empty() || text.empty() || start < 1) return 0;
    const std::u32string s = Decode(sub), t = Decode(text);
    if (start > t.size()) return 0;
    const size_t at = t.find(s, start - 1);
    return at == std::u32string::npos ? 0 : at + 1;
}

size_t WidePos(std::string_view sub, std::string_view text)
{
    return WidePosFrom(sub, text, 1);
}

std::string WideFormat(std::string_view pattern, std::initializer_list<TVarRec> args)
{
    return Format(pattern, args);
}

std::string WideReplace(std::string_view text, std::string_view oldText, std::string_view newText, unsigned flags)
{
    TReplaceFlags f = rfNone;
    if (flags & wrReplaceAll) f = f | rfReplaceAll;
    if (flags & wrIgnoreCase) f = f | rfIgnoreCase;
    return StringReplace(text, oldText, newText, f);
}

std::string WideReplaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                            unsigned flags)
{
    // An empty needle would match at every position without moving on, and replacing all would
    // never end.
    if (oldText.empty()) return std::string(text);
    const bool ignoreCase = flags & wrIgnoreCase;
    const std::u32string t = Decode(text), o = Decode(oldText), n = Decode(newText);
    const std::u32string tu = ignoreCase ? Decode(Utf8UpperCase(text)) : t;
    const std::u32string ou = ignoreCase ? Decode(Utf8UpperCase(oldText)) : o;
    std::u32string out;
    size_t from = 0;
    // Simple case mapping keeps one code point per code point, so positions
    // in the upper-case copy are positions in the text.
    const bool samePositions = tu.size() == t.size();
    // If upper-casing changed the number of code points, the search falls back to the text as it
    // stands, and case then counts.
    const std::u32string& hay = samePositions ? tu : t;
    const std::u32string& needle = samePositions ? ou : o;
    while (true) {
        const size_t at = hay.find(needle, from);
        if (at == std::u32string::npos) break;
        // Copied from the original text, not from the searched copy, so what lies between matches
        // keeps its case.
        out.append(t, from, at - from);
        out += n;
        // The search goes on behind the match in the source, so inserted text is never searched
        // again and matches do not overlap: replacing "aa" in "aaa" leaves the last "a".
        from = at + needle.size();
        if (!(flags & wrReplaceAll)) break;
    }
    // Adds what follows the last match, or the whole text when there was none. `from` is at most
    // the text's length, where this appends nothing.
    out.append(t, from, std::u32string::npos);
    std::string result;
    for (char32_t c : out) Utf8Append(result, c);
    return result;
}
