#include "platform/xml/XMLUtils.h"

#include <cstdio>
#include <istream>
#include <ostream>

#include "platform/sys/Utf8.h"
#include "platform/sys/SysUtils.h"

namespace {

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Characters beyond the Basic Multilingual Plane are name characters only
// since XML 1.0's fifth edition: expat and XSD's NCName refuse them, so they
// count as none here and a name encodes them.
bool IsNameStartChar(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Decodes the character at `pos`; `valid` is false for a byte that starts no
// UTF-8 sequence (Utf8Next then gives U+FFFD and moves one byte on).
char32_t NextChar(std::string_view s, size_t& pos, bool& valid)
{
    const size_t start = pos;
    const char32_t c = Utf8Next(s, pos);
    valid = !(c == 0xFFFD && pos - start == 1);
    return c;
}

void AppendHexCode(std::string& out, unsigned code, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "_x%0*X_", digits, code);
    out += buf;
}

std::string Format3(const std::string& pattern, const std::string& text, int line, int position)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char f = pattern[i + 1];
            if (f == 's') {
                out += text;
                ++i;
                continue;
            }
            if (f == 'd') {
                out += std::to_string(line);
                line = position;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace

// --- text functions -----------------------------------------------------------

std::string XMLEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    XMLAppendEscaped(out, text);
    return out;
}

bool XMLCanHold(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        bool valid = false;
        const char32_t c = NextChar(text, i, valid);
        if (!valid || !IsXmlChar(c)) return false;
    }
    return true;
}

// Runs of plain characters are copied whole; only markup, line ends that
// need a reference, and non-ASCII characters are looked at one by one.
size_t XMLAppendEscaped(std::string& out, std::string_view text, bool escapeCarriageReturn)
{
    size_t replaced = 0;
    size_t done = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x80 && b != '&' && b != '<' && b != '>') {
            ++i;
            continue;
        }
        if (b == 0x9 || b == 0xA || (b == 0xD && !escapeCarriageReturn)) {
            ++i;
            continue;
        }
        out.append(text.substr(done, i - done));
        if (b < 0x80) {
            switch (b) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            default:
                Utf8Append(out, 0xFFFD);
                ++replaced;
            }
            ++i;
        } else {
            const size_t start = i;
            bool valid = false;
            const char32_t c = NextChar(text, i, valid);
            if (valid && IsXmlChar(c)) {
                out.append(text.substr(start, i - start));
            } else {
                Utf8Append(out, 0xFFFD);
                ++replaced;
            }
        }
        done = i;
    }
    out.append(text.substr(done));
    return replaced;
}

std::string XMLUnescape(std::string_view text)
{
    size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() * 12 / 10);
    size_t done = 0;
    while (amp != std::string_view::npos) {
        const std::string_view rest = text.substr(amp);
        std::string decoded;
        size_t length = 0;
        if (rest.starts_with("&amp;")) {
            decoded = "&";
            length = 5;
        } else if (rest.starts_with("&gt;")) {
            decoded = ">";
            length = 4;
        } else if (rest.starts_with("&lt;")) {
            decoded = "<";
            length = 4;
        } else if (rest.starts_with("&quot;")) {
            decoded = "\"";
            length = 6;
        } else if (rest.starts_with("&apos;")) {
            decoded = "'";
            length = 6;
        } else if (rest.starts_with("&#")) {
            const size_t semi = rest.find(';');
            const bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
            const size_t first = hex ? 3 : 2;
            if (semi != std::string_view::npos && semi > first && semi <= first + 8) {
                unsigned long code = 0;
                bool ok = true;
                for (size_t k = first; k < semi && ok; ++k) {
                    const char ch = rest[k];
                    int digit = -1;
                    if (ch >= '0' && ch <= '9') digit = ch - '0';
                    else if (hex && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
                    else if (hex && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
                    ok = digit >= 0;
                    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
                }
                if (ok && IsXmlChar(static_cast<char32_t>(code))) {
                    Utf8Append(decoded, static_cast<char32_t>(code));
                    length = semi + 1;
                }
            }
        }
        if (length > 0) {
            out.append(text.substr(done, amp - done));
            out += decoded;
            done = amp + length;
            amp = text.find('&', done);
        } else {
            amp = text.find('&', amp + 1);
        }
    }
    out.append(text.substr(done));
    return out;
}

std::string XMLEncodeName(std::string_view name)
{
    std::string out;
    if (name.empty()) return out;
    out.reserve(name.size() + 8);
    size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        const size_t start = i;
        bool valid = false;
        const char32_t c = NextChar(name, i, valid);
        if (first && !(valid && IsNameStartChar(c))) out += '_';
        first = false;
        if (!valid)
            AppendHexCode(out, static_cast<unsigned char>(name[start]), 2);
        else if (IsNameChar(c))
            out.append(name.substr(start, i - start));
        else
            AppendHexCode(out, static_cast<unsigned>(c), c < 0x80 ? 2 : 4);
    }
    return out;
}

// --- exceptions -----------------------------------------------------------------

EXMLReaderException::EXMLReaderException(const std::string& messageTemplate, std::string text, int line,
                                         int position)
    : Exception(Format3(messageTemplate, text, line, position)),
      text_(std::move(text)),
      line_(line),
      position_(position)
{
}

EXMLReaderWrongChar::EXMLReaderWrongChar(std::string text, int line, int position)
    : EXMLReaderException("Wrong char \"%s\" in line %d at position %d.", std::move(text), line, position)
{
}

EXMLReaderWrongElement::EXMLReaderWrongElement(std::string text, int line, int position)
    : EXMLReaderException("Wrong element \"%s\" in line %d at position %d.", std::move(text), line, position)
{
}

// --- TXMLStringBuilder ----------------------------------------------------------------

void TXMLStringBuilder::AddLine(const std::string& text)
{
    lines_.push_back(text);
}

void TXMLStringBuilder::FlushPendingTag()
{
    if (pending_.empty()) return;
    lines_.push_back(pending_ + ">");
    pending_.clear();
}

void TXMLStringBuilder::BeginElement(const std::string& name)
{
    FlushPendingTag();
    if (!open_.empty()) open_.back().hasChildren = true;
    pending_ = Indent(open_.size()) + "<" + name;
    open_.push_back({name, false});
}

void TXMLStringBuilder::AddAttribute(const std::string& name, const std::string& value)
{
    // A double quote would end the value early: it is written as an entity.
    std::string escaped;
    for (char c : XMLEscape(value)) {
        if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    pending_ += " " + name + "=\"" + escaped + "\"";
}

void TXMLStringBuilder::EndElement()
{
    if (open_.empty()) return;
    const Open top = open_.back();
    open_.pop_back();
    if (top.hasChildren) {
        FlushPendingTag();
        lines_.push_back(Indent(open_.size()) + "</" + top.name + ">");
    } else {
        lines_.push_back(pending_ + "/>");
    }
    pending_.clear();
}

void TXMLStringBuilder::EndAll()
{
    while (!open_.empty()) EndElement();
}

void TXMLStringBuilder::AddBuilder(const TXMLStringBuilder& other)
{
    FlushPendingTag();
    if (!open_.empty()) open_.back().hasChildren = true;
    const std::string indent = Indent(open_.size());
    for (const auto& line : other.lines_) lines_.push_back(indent + line);
}

std::string TXMLStringBuilder::GetText()
{
    EndAll();
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// --- TXMLWriter -------------------------------------------------------------------

TXMLWriter::TXMLWriter(std::ostream& stream) : stream_(stream) {}

void TXMLWriter::WriteLine(const std::string& text, size_t depth)
{
    if (Indent) stream_ << std::string(depth * 2, ' ');
    stream_ << text << "\r\n";
    if (!stream_) throw EInOutError("Cannot write the XML text");
}

void TXMLWriter::BeginDocument()
{
    // The encoding is declared because the text is UTF-8 (the reader takes
    // undeclared non-UTF-8 text as Windows-1252).
    WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone =\"yes\"?>", 0);
    BeginElement(RootName);
}

void TXMLWriter::BeginElement(const std::string& name)
{
    WriteLine("<" + name + ">", open_.size());
    open_.push_back(name);
}

void TXMLWriter::WriteValue(const std::string& name, const std::string& value)
{
    WriteLine("<" + name + ">" + XMLEscape(value) + "</" + name + ">", open_.size());
}

void TXMLWriter::EndElement()
{
    if (open_.empty()) return;
    const std::string name = open_.back();
    open_.pop_back();
    WriteLine("</" + name + ">", open_.size());
}

void TXMLWriter::EndAll()
{
    while (!open_.empty()) EndElement();
}

// --- TXMLNode -----------------------------------------------------------------------

TXMLNode::TXMLNode(std::string name, std::string text, bool hasText, TXMLNode* parent)
    : name_(std::move(name)), text_(std::move(text)), hasText_(hasText), parent_(parent)
{
}

TXMLNode::~TXMLNode()
{
    Clear();
}

namespace {

constexpr size_t DirectSearchLimit = 16;

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return Utf8SameText(a, b);
    for (size_t i = 0; i < a.size(); ++i) {
        if (static_cast<unsigned char>(a[i]) >= 0x80 || static_cast<unsigned char>(b[i]) >= 0x80)
            return Utf8SameText(a, b);
    }
    return SameText(a, b);
}

}  // namespace

TXMLNode* TXMLNode::AddChild(const std::string& name, const std::string& text, bool hasText)
{
    children_.push_back(std::make_unique<TXMLNode>(name, text, hasText, this));
    TXMLNode* child = children_.back().get();
    if (byName_) (*byName_)[Utf8UpperCase(name)] = child;
    return child;
}

void TXMLNode::AddAttribute(std::string name, std::string value)
{
    attributes_.emplace_back(std::move(name), std::move(value));
}

const std::string* TXMLNode::FindAttribute(std::string_view name) const
{
    for (const auto& a : attributes_)
        if (a.first == name) return &a.second;
    return nullptr;
}

TXMLNode* TXMLNode::FindChild(std::string_view name) const
{
    if (children_.size() <= DirectSearchLimit) {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            if (SameName((*it)->name_, name)) return it->get();
        }
        return nullptr;
    }
    if (!byName_) Reindex();
    const auto it = byName_->find(Utf8UpperCase(name));
    return it == byName_->end() ? nullptr : it->second;
}

void TXMLNode::DeleteChild(int index)
{
    children_.erase(children_.begin() + index);
    byName_.reset();
}

void TXMLNode::Reindex() const
{
    byName_ = std::make_unique<std::unordered_map<std::string, TXMLNode*>>();
    byName_->reserve(children_.size());
    for (const auto& c : children_) (*byName_)[Utf8UpperCase(c->name_)] = c.get();
}

void TXMLNode::Clear()
{
    // Deep trees are taken apart level by level, never by recursion.
    std::vector<std::unique_ptr<TXMLNode>> pending = std::move(children_);
    children_.clear();
    byName_.reset();
    while (!pending.empty()) {
        std::unique_ptr<TXMLNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& c : node->children_) pending.push_back(std::move(c));
        node->children_.clear();
    }
}

// --- TXMLReader ---------------------------------------------------------------------

TXMLReader::TXMLReader(std::istream& stream) : stream_(stream) {}

void TXMLReader::Advance()
{
    const auto b = static_cast<unsigned char>(data_[pos_]);
    ++pos_;
    if (b == '\n') {
        ++line_;
        column_ = 1;
    } else if ((b & 0xC0) != 0x80) {
        ++column_;
    }
}

void TXMLReader::UnexpectedEnd() const
{
    throw EXMLReaderException("Unexpected end of the document in line %d at position %d.", "", line_, column_);
}

std::string TXMLReader::ReadTag()
{
    Advance();  // "<"
    const size_t start = pos_;
    // A ">" inside a quoted attribute value does not end the tag.
    char quote = 0;
    while (!AtEnd() && (quote || data_[pos_] != '>')) {
        if (quote) {
            if (data_[pos_] == quote) quote = 0;
        } else if (data_[pos_] == '"' || data_[pos_] == '\'') {
            quote = data_[pos_];
        }
        Advance();
    }
    if (AtEnd()) UnexpectedEnd();
    std::string tag = data_.substr(start, pos_ - start);
    Advance();  // ">"
    return tag;
}

void TXMLReader::SkipMarkup()
{
    std::string_view close = ">";
    if (data_.compare(pos_, 4, "<!--") == 0)
        close = "-->";
    else if (data_.compare(pos_, 2, "<?") == 0)
        close = "?>";
    const size_t end = data_.find(close, pos_ + 2);
    if (end == std::string::npos) {
        while (!AtEnd()) Advance();
        UnexpectedEnd();
    }
    while (pos_ < end + close.size()) Advance();
}

void TXMLReader::Parse()
{
    // Read in blocks, sized ahead when the stream can tell its length.
    data_.clear();
    const std::istream::pos_type start = stream_.tellg();
    if (start != std::istream::pos_type(-1) && stream_.seekg(0, std::ios::end)) {
        const std::istream::pos_type end = stream_.tellg();
        if (end > start) data_.reserve(static_cast<size_t>(end - start));
        stream_.seekg(start);
    }
    stream_.clear();
    char block[65536];
    while (stream_.read(block, sizeof block) || stream_.gcount() > 0) data_.append(block, stream_.gcount());
    if (data_.starts_with("\xEF\xBB\xBF")) data_.erase(0, 3);
    if (!IsValidUtf8(data_)) data_ = CodePageToUtf8(data_, "CP1252");
    pos_ = 0;
    line_ = 1;
    column_ = 1;
    root_.Clear();
    building_ = &root_;
    current_ = &root_;

    bool inside = false;
    bool finished = false;
    while (!finished) {
        while (!AtEnd() && static_cast<unsigned char>(data_[pos_]) <= 32) Advance();
        if (AtEnd()) break;
        if (data_[pos_] != '<') {
            size_t next = pos_;
            Utf8Next(data_, next);
            throw EXMLReaderWrongChar(data_.substr(pos_, next - pos_), line_, column_);
        }
        if (data_.compare(pos_, 2, "<?") == 0 || data_.compare(pos_, 2, "<!") == 0) {
            SkipMarkup();
            continue;
        }
        const int tagLine = line_;
        const int tagColumn = column_;
        std::string tag = ReadTag();
        if (tag.empty()) throw EXMLReaderWrongElement("<>", tagLine, tagColumn);

        if (tag[0] != '/') {
            const bool selfClosing = tag.back() == '/';
            if (selfClosing) tag.pop_back();
            // The name ends at the first blank; attributes follow it.
            const size_t blank = tag.find_first_of(" \t\r\n");
            const std::string name = tag.substr(0, blank);
            if (name.empty()) throw EXMLReaderWrongElement("<" + tag + ">", tagLine, tagColumn);
            if (!inside) {
                if (KeepRootElement || Utf8SameText(name, RootName)) {
                    inside = true;
                    if (KeepRootElement) {
                        building_ = building_->AddChild(name, "", false);
                        ReadAttributes(*building_, tag, blank, tagLine, tagColumn);
                        if (selfClosing) building_ = building_->Parent();
                    }
                    finished = selfClosing;
                }
                continue;
            }
            TXMLNode* element;
            if (selfClosing) {
                element = building_->AddChild(name, "", false);
            } else {
                if (AtEnd()) UnexpectedEnd();
                if (data_[pos_] == '<') {
                    element = building_ = building_->AddChild(name, "", false);
                } else {
                    const size_t start = pos_;
                    while (!AtEnd() && data_[pos_] != '<') Advance();
                    if (AtEnd()) UnexpectedEnd();
                    element = building_ =
                        building_->AddChild(name, XMLUnescape(data_.substr(start, pos_ - start)), true);
                }
            }
            ReadAttributes(*element, tag, blank, tagLine, tagColumn);
            continue;
        }

        std::string rest = tag.substr(1);
        while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= 32) rest.pop_back();
        if (!inside) continue;
        if (building_ != &root_ && Utf8SameText(rest, building_->Name())) {
            building_ = building_->Parent();
            if (KeepRootElement && building_ == &root_) finished = true;
            continue;
        }
        if (building_ == &root_ && !KeepRootElement && Utf8SameText(rest, RootName)) {
            finished = true;
            continue;
        }

        throw EXMLReaderWrongElement(rest, tagLine, tagColumn);
    }
    if (!finished) UnexpectedEnd();
    building_ = nullptr;
    current_ = &root_;
}

void TXMLReader::ReadAttributes(TXMLNode& node, const std::string& tag, size_t from, int line, int column)
{
    if (from == std::string::npos) return;
    size_t i = from;
    auto skipBlanks = [&] {
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\r' || tag[i] == '\n')) ++i;
    };
    for (;;) {
        skipBlanks();
        if (i >= tag.size()) return;
        const size_t nameStart = i;
        while (i < tag.size() && tag[i] != '=' && tag[i] != ' ' && tag[i] != '\t' && tag[i] != '\r' &&
               tag[i] != '\n')
            ++i;
        const std::string name = tag.substr(nameStart, i - nameStart);
        skipBlanks();
        if (name.empty() || i >= tag.size() || tag[i] != '=') throw EXMLReaderWrongElement("<" + tag + ">", line, column);
        ++i;
        skipBlanks();
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) throw EXMLReaderWrongElement("<" + tag + ">", line, column);
        const char quote = tag[i++];
        const size_t end = tag.find(quote, i);
        if (end == std::string::npos) throw EXMLReaderWrongElement("<" + tag + ">", line, column);
        const std::string raw = tag.substr(i, end - i);
        if (raw.find('<') != std::string::npos) throw EXMLReaderWrongElement("<" + tag + ">", line, column);
        if (node.FindAttribute(name)) throw EXMLReaderWrongElement("<" + tag + ">", line, column);
        node.AddAttribute(name, XMLUnescape(raw));
        i = end + 1;
    }
}

bool TXMLReader::EnterChild(std::string_view name)
{
    if (!current_) return false;
    TXMLNode* child = current_->FindChild(name);
    if (!child) return false;
    current_ = child;
    return true;
}

void TXMLReader::LeaveNode()
{
    if (!current_ || current_ == &root_) throw Exception("Internal error: Can't close node!");
    current_ = current_->Parent();
}

bool TXMLReader::ReadValue(std::string_view name, std::string& value, bool& empty) const
{
    if (!current_) throw Exception("Internal error: FCurrentOpenedNode is nil!!!");
    value.clear();
    empty = false;
    const TXMLNode* child = current_->FindChild(name);
    if (!child) return false;
    value = child->Text();
    empty = !child->HasText();
    return true;
}
