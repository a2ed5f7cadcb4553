#pragma once
// Small XML tools of our own: text escaping and element-name encoding, an
// indented text builder (schemas), a streaming writer and a tree-building
// reader for the subset of XML that these writers and the query builder's
// catalog files use (elements holding text or child elements, with
// attributes kept in document order; the declaration, comments and
// processing instructions are skipped; an empty-element tag is an element
// without text). A parse error is an EXMLReaderException whose message
// tells the reason and the place.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sys/Exception.h"

// Replaces "&", "<" and ">" by their entities. Characters that XML 1.0 does
// not allow (control characters other than tab, line feed and carriage
// return, U+FFFE, U+FFFF, bytes that are not UTF-8) become U+FFFD, so the
// result is always well-formed text.
std::string XMLEscape(std::string_view text);

// Whether XMLEscape keeps every character of the text (none becomes U+FFFD).
bool XMLCanHold(std::string_view text);

// Appends `text` escaped as XMLEscape does, without a string of its own. With
// escapeCarriageReturn a carriage return becomes "&#13;": in element text a
// reader's line-end handling would otherwise turn it into a line feed.
// Returns how many characters became U+FFFD.
size_t XMLAppendEscaped(std::string& out, std::string_view text, bool escapeCarriageReturn = false);

// Decodes "&amp;", "&gt;", "&lt;", "&quot;", "&apos;" and numeric character
// references in one left-to-right pass; any other "&" stays as it is.
std::string XMLUnescape(std::string_view text);

// An element name for an arbitrary text: "_" in front when the first
// character cannot start a name; every character that XML 1.0 does not
// allow in a name (the colon included, for namespace-aware readers; those
// beyond U+FFFF too, which only its fifth edition allows) becomes "_x" +
// its code in upper-case hexadecimal (two digits for ASCII, four or more
// otherwise, "_x1F600_"; a byte that is not UTF-8 as two) + "_".
std::string XMLEncodeName(std::string_view name);

// Parse errors: the offending text, its line and position, formatted into
// the class's message template.
class EXMLReaderException : public Exception {
public:
    EXMLReaderException(const std::string& messageTemplate, std::string text, int line, int position);
    const std::string& Text() const { return text_; }
    int Line() const { return line_; }
    int Position() const { return position_; }

private:
    std::string text_;
    int line_;
    int position_;
};

class EXMLReaderWrongChar : public EXMLReaderException {
public:
    EXMLReaderWrongChar(std::string text, int line, int position);
};

class EXMLReaderWrongElement : public EXMLReaderException {
public:
    EXMLReaderWrongElement(std::string text, int line, int position);
};

// Builds indented XML as output lines (4 blanks per level); used for schema
// files, where elements carry attributes.
class TXMLStringBuilder {
public:
    void AddLine(const std::string& text);
    void BeginElement(const std::string& name);
    // The value is escaped, its double quotes included.
    void AddAttribute(const std::string& name, const std::string& value);
    void EndElement();
    void EndAll();
    void AddBuilder(const TXMLStringBuilder& other);
    // EndAll, then every line followed by CR LF.
    std::string GetText();
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    struct Open {
        std::string name;
        bool hasChildren = false;
    };
    void FlushPendingTag();
    std::string Indent(size_t depth) const { return std::string(depth * 4, ' '); }

    std::vector<std::string> lines_;
    std::vector<Open> open_;
    std::string pending_;
};

// Writes XML line by line to a stream (not owned); lines end in CR LF and
// are indented by two blanks per open element.
class TXMLWriter {
public:
    explicit TXMLWriter(std::ostream& stream);

    std::string RootName = "Root";
    bool Indent = true;

    // The declaration line, then the root element's start tag.
    void BeginDocument();
    void BeginElement(const std::string& name);
    void WriteValue(const std::string& name, const std::string& value);
    void EndElement();
    void EndAll();

private:
    void WriteLine(const std::string& text, size_t depth);

    std::ostream& stream_;
    std::vector<std::string> open_;
};

// One element of a parsed document; owns its children.
class TXMLNode {
public:
    TXMLNode(std::string name, std::string text, bool hasText, TXMLNode* parent);
    ~TXMLNode();
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Text() const { return text_; }
    bool HasText() const { return hasText_; }
    TXMLNode* Parent() const { return parent_; }

    TXMLNode* AddChild(const std::string& name, const std::string& text, bool hasText);
    // Attributes in document order; names compared exactly.
    void AddAttribute(std::string name, std::string value);
    const std::string* FindAttribute(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& Attributes() const { return attributes_; }
    // The last child of that name, compared without regard to case.
    TXMLNode* FindChild(std::string_view name) const;
    TXMLNode* GetChild(int index) const { return children_.at(index).get(); }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    void DeleteChild(int index);
    // Frees all descendants without recursion.
    void Clear();

private:
    void Reindex() const;

    std::string name_;
    std::string text_;
    bool hasText_;
    TXMLNode* parent_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::vector<std::unique_ptr<TXMLNode>> children_;
    // Upper-cased name -> last child of that name; made once a node has
    // many children (a few are searched directly).
    mutable std::unique_ptr<std::unordered_map<std::string, TXMLNode*>> byName_;
};

// Parses a whole document into a tree under a synthetic root node; the
// document's root element (RootName, any case) is not a node of its own.
// Text that is not UTF-8 is taken as Windows-1252 (files made on Windows
// without a declaration). A document that ends before its root element is
// closed is an error, so a cut-off file never loads half.
class TXMLReader {
public:
    explicit TXMLReader(std::istream& stream);

    std::string RootName = "Root";
    // Keeps the document element, whatever its name, as the one child of
    // Root() with its attributes (RootName is then not consulted), so that
    // the caller checks the name itself.
    bool KeepRootElement = false;

    void Parse();
    bool EnterChild(std::string_view name);
    void LeaveNode();
    // Found or not; `empty` tells whether the element had no text at all.
    bool ReadValue(std::string_view name, std::string& value, bool& empty) const;

    TXMLNode& Root() { return root_; }
    TXMLNode* Current() const { return current_; }

private:
    bool AtEnd() const { return pos_ >= data_.size(); }
    void Advance();
    [[noreturn]] void UnexpectedEnd() const;
    std::string ReadTag();
    void SkipMarkup();
    void ReadAttributes(TXMLNode& node, const std::string& tag, size_t from, int line, int column);

    std::istream& stream_;
    std::string data_;
    size_t pos_ = 0;  // 0-based here; reported line and column are 1-based
    int line_ = 1;
    int column_ = 1;
    TXMLNode root_{"", "", false, nullptr};
    TXMLNode* building_ = nullptr;
    TXMLNode* current_ = nullptr;
};
