/*
 * Builds small XML trees, renders them as text, and reads values, numbers, flags and SQL names
 * back from parsed nodes. The writing functions return a detached element that the caller owns and
 * can append to a parent; WriteTo then renders the whole tree. The reading functions fill an
 * object the caller passes in. Text that XML cannot hold travels as hexadecimal, marked by an
 * attribute on the same element, so both directions depend on the same mark.
 */
#include "querybuilder/core/vtQBXMLHelpers.h"

#include <charconv>

#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtNames.h"

namespace {

// Attribute values also escape the quote and the white-space characters that
// a reader would otherwise normalize to blanks.
void AppendAttributeValue(std::string& out, const std::string& value) {
    // The general escaping has to run first: done the other way round, the ampersands of the
    // references added below would be escaped again.
    std::string escaped;
    XMLAppendEscaped(escaped, value, true);
    for (char c : escaped) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            default: out += c;
        }
    }
}

constexpr const char* kEncoding = "encoding";
constexpr const char* kHex = "hex";

std::string ToHex(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    // Unsigned, so that bytes from 0x80 up shift to an index of 8 to 15 and not to a negative one.
    // The byte 0x4A gives "4" and then "A".
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0F];
    }
    return out;
}

std::string FromHex(const std::string& digits) {
    auto value = [&](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw EConvertError("'" + digits + "' is not valid hexadecimal text");
    };
    // An even length is what lets the loop below read digits[i + 1] without a further check. Empty
    // input passes and gives an empty string.
    if (digits.size() % 2 != 0) throw EConvertError("'" + digits + "' is not valid hexadecimal text");
    std::string out;
    out.reserve(digits.size() / 2);
    // Reverses ToHex pair by pair: "4A" is 4 * 16 + 10 = 74, the byte 0x4A. Lower-case digits are
    // accepted too, although ToHex writes upper case.
    for (size_t i = 0; i < digits.size(); i += 2) out += static_cast<char>(value(digits[i]) * 16 + value(digits[i + 1]));
    return out;
}

// The text as read: decoded when the node says it is written in hexadecimal.
std::string ReadableText(const TXMLNode& node, const std::string& text) {
    // Without the mark the text is returned unchanged, so plain text that happens to look like
    // hexadecimal is not decoded.
    const std::string* encoding = node.FindAttribute(kEncoding);
    return encoding && *encoding == kHex ? FromHex(text) : text;
}

}  // namespace

void TvtXMLElement::SetAttribute(const std::string& name, const std::string& value) {
    // Replacing in place keeps the name unique and the attribute at its first position, which is
    // also the order WriteTo writes.
    for (auto& a : Attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    Attributes.emplace_back(name, value);
}

// Takes ownership of the child. The returned pointer stays good while further children are added,
// since the vector moves only the owning pointers and not the elements. A null child is ignored
// and gives null.
TvtXMLElement* TvtXMLElement::Append(std::unique_ptr<TvtXMLElement> child) {
    if (!child) return nullptr;
    Children.push_back(std::move(child));
    return Children.back().get();
}

TvtXMLElement* TvtXMLElement::AddValue(const std::string& tag, const std::string& text) {
    auto e = std::make_unique<TvtXMLElement>(tag);
    e->Text = text;
    return Append(std::move(e));
}

void TvtXMLElement::WriteTo(std::string& out) const {
    // Iterative, so a deep document cannot exhaust the stack.
    struct Frame {
        const TvtXMLElement* e;
        size_t next;
    };
    std::vector<Frame> stack;
    // Writes the start tag and the element's own text, and answers whether an end tag is still
    // due. An element with neither children nor text closes itself and must not be pushed on the
    // stack.
    auto open = [&](const TvtXMLElement* e) {
        out += '<';
        out += e->Name;
        for (const auto& a : e->Attributes) {
            out += ' ';
            out += a.first;
            out += "=\"";
            AppendAttributeValue(out, a.second);
            out += '"';
        }
        // Decided before the tag is closed, because the mark is an attribute while the digits it
        // announces follow as content.
        const bool hex = !XMLCanHold(e->Text);
        if (hex) {
            out += ' ';
            out += kEncoding;
            out += "=\"";
            out += kHex;
            out += '"';
        }
        if (e->Children.empty() && e->Text.empty()) {
            out += "/>";
            return false;
        }
        out += '>';
        if (hex) out += ToHex(e->Text);
        else XMLAppendEscaped(out, e->Text, true);
        return true;
    };
    if (open(this)) stack.push_back({this, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.e->Children.size()) {
            // The index advances before the push, as push_back may reallocate the stack and leave
            // f dangling; f is not used again in this round.
            const TvtXMLElement* c = f.e->Children[f.next++].get();
            if (open(c)) stack.push_back({c, 0});
            continue;
        }
        out += "</";
        out += f.e->Name;
        out += '>';
        stack.pop_back();
    }
}

std::string TvtXMLElement::GetXML() const {
    std::string out;
    WriteTo(out);
    return out;
}

// Looks at direct children only and returns the first with that tag, or null. The node still
// belongs to the parent.
const TXMLNode* FindXMLChildElement(const std::string& tag, const TXMLNode& parent) {
    for (int i = 0; i < parent.ChildCount(); ++i)
        if (parent.GetChild(i)->Name() == tag) return parent.GetChild(i);
    return nullptr;
}

bool GetXMLChildValue(const TXMLNode& element, const std::string& tag, std::string& value) {
    const TXMLNode* child = FindXMLChildElement(tag, element);
    // Cleared up front, so a missing child leaves an empty value and not the caller's old one. The
    // result tells a missing child (false) from an empty one (true).
    value.clear();
    if (!child) return false;
    value = ReadableText(*child, child->Text());
    return true;
}

const TXMLNode* FindXMLChildByAttribute(const std::string& tag, const std::string& attribute,
                                        const std::string& value, const TXMLNode& parent) {
    for (int i = 0; i < parent.ChildCount(); ++i) {
        const TXMLNode* c = parent.GetChild(i);
        if (c->Name() != tag) continue;
        const std::string* a = c->FindAttribute(attribute);
        // A child that lacks the attribute does not match, even when the value sought is empty.
        if (a && *a == value) return c;
    }
    return nullptr;
}

bool XMLTextIsInt(const std::string& text, int& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    // from_chars accepts a minus but no leading plus, so the plus is stepped over here: " +12 "
    // reads as 12.
    if (*first == '+') ++first;
    const char* last = t.data() + t.size();
    auto [p, ec] = std::from_chars(first, last, value);
    // The whole text must be used up: "12x" stops at the x and fails, though value already holds
    // 12 by then. Callers should use value only when the answer is true. A number too large for
    // int fails as well.
    return ec == std::errc() && p == last;
}

int XMLTextToInt(const std::string& text) {
    int v = 0;
    if (!XMLTextIsInt(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

bool XMLTextToBool(const std::string& text) {
    int v = 0;
    // Numbers are tried first, and any nonzero one is true: "0" gives false, "2" gives true. Only
    // then are the words compared, ignoring case.
    if (XMLTextIsInt(text, v)) return v != 0;
    const std::string t = Trim(text);
    if (Utf8SameText(t, "true")) return true;
    if (Utf8SameText(t, "false")) return false;
    throw EConvertError("'" + text + "' is not a valid boolean value");
}

std::unique_ptr<TvtXMLElement> IdentifierToXML(const TastTokenIdentifier& identifier, const std::string& tag) {
    auto e = std::make_unique<TvtXMLElement>(tag);
    const std::string& name = identifier.GetText();
    // The mark set below covers the name alone; case_sens stays plain text, and IdentifierFromXML
    // reads it without decoding.
    const bool hex = !XMLCanHold(name);
    e->SetAttribute("name", hex ? ToHex(name) : name);
    e->SetAttribute("case_sens", identifier.GetCaseSensitive() ? "true" : "false");
    if (hex) e->SetAttribute(kEncoding, kHex);
    return e;
}

void IdentifierFromXML(TastTokenIdentifier& identifier, const TXMLNode& element) {
    // An attribute that is absent leaves that property of the identifier as it was, so the
    // caller's defaults survive.
    if (const std::string* name = element.FindAttribute("name")) identifier.SetText(ReadableText(element, *name));
    if (const std::string* cs = element.FindAttribute("case_sens")) identifier.SetCaseSensitive(XMLTextToBool(*cs));
}

std::unique_ptr<TvtXMLElement> QualifiedNameToXML(const TSQLQualifiedName& name, const std::string& tag) {
    auto e = std::make_unique<TvtXMLElement>(tag);
    // Token 0 is the rightmost part of the name, so sys.sum is written as sum and then sys.
    // QualifiedNameFromXML adds the items in that same order.
    for (int i = 0; i < name.GetCount(); ++i) {
        const TastNode* part = name.GetToken(i);
        if (auto* id = dynamic_cast<const TastTokenIdentifier*>(part)) {
            e->Append(IdentifierToXML(*id, "item"));
        } else {
            // A part that is not an identifier has no case setting of its own and is written as
            // not case-sensitive. Reading turns it into an identifier like the others.
            auto item = std::make_unique<TvtXMLElement>("item");
            item->SetAttribute("name", static_cast<const TastToken*>(part)->GetText());
            item->SetAttribute("case_sens", "false");
            e->Append(std::move(item));
        }
    }
    return e;
}

void QualifiedNameFromXML(TSQLQualifiedName& name, const TXMLNode& element) {
    // The name is replaced, not extended; an element without usable items leaves it empty.
    name.Clear();
    for (int i = 0; i < element.ChildCount(); ++i) {
        const TXMLNode* item = element.GetChild(i);
        if (item->Name() != "item") continue;
        try {
            // The identifier joins the name only after it has been read, so a failure halfway
            // leaves no partial item behind.
            auto id = TastNodeBase::New<TastTokenIdentifier>(name.GetContext());
            IdentifierFromXML(*id, *item);
            name.AddQualifier(std::move(id));
        } catch (const Exception&) {
            // An item that does not read is left out.
        }
    }
}

std::unique_ptr<TvtXMLElement> QualifiedNamesListToXML(const TSQLQualifiedNamesList& list, const std::string& tag,
                                                       const std::string& itemTag) {
    auto e = std::make_unique<TvtXMLElement>(tag);
    for (int i = 0; i < list.GetCount(); ++i) e->Append(QualifiedNameToXML(*list.GetName(i), itemTag));
    return e;
}

// Adds to whatever the list holds, as nothing here clears it. A name whose items were all skipped
// is still passed to Add, as an empty name.
void QualifiedNamesListFromXML(TSQLQualifiedNamesList& list, const TXMLNode& element, const std::string& itemTag) {
    for (int i = 0; i < element.ChildCount(); ++i) {
        const TXMLNode* item = element.GetChild(i);
        if (item->Name() != itemTag) continue;
        auto name = TastNodeBase::New<TSQLQualifiedName>(list.GetContext());
        QualifiedNameFromXML(*name, *item);
        list.Add(std::move(name));
    }
}

std::unique_ptr<TvtXMLElement> IdentifiersToXML(const TSQLIdentifiersCollection& list, const std::string& tag) {
    auto e = std::make_unique<TvtXMLElement>(tag);
    for (int i = 0; i < list.GetCount(); ++i) e->Append(IdentifierToXML(*list.GetItem(i), "item"));
    return e;
}

// Like the list of names above, this does not clear the list first. A conversion error in an item
// is not caught here but goes on to the caller, unlike in QualifiedNameFromXML.
void IdentifiersFromXML(TSQLIdentifiersCollection& list, const TXMLNode& element) {
    for (int i = 0; i < element.ChildCount(); ++i) {
        const TXMLNode* item = element.GetChild(i);
        if (item->Name() != "item") continue;
        auto* id = static_cast<TastTokenIdentifier*>(list.AddNew());
        IdentifierFromXML(*id, *item);
    }
}
