#pragma once
// The XML forms of the query builder: a small element tree for writing
// (ordered attributes, text or child elements, no mixed content), the reading
// helpers over the platform's parsed nodes (TXMLNode), and the forms of
// identifiers, dotted names and name lists that the catalog file, the model's
// layout document and the names themselves use:
//
//   identifier      <tag name="text without quotes" case_sens="true|false"/>
//   dotted name     <tag><item .../><item .../></tag>   rightmost part first
//   list of names   <tag><itemTag>...</itemTag>...</tag>
//
// Booleans in element text are written "1"/"0"; the case flag attribute is
// written "true"/"false"; readers take "1", "-1", "0", "true" and "false" in
// any case (and any integer as a number) and throw EConvertError otherwise.
//
// A text that XML 1.0 cannot hold (a control character other than tab, line
// feed and carriage return; bytes that are not UTF-8) is written as the
// hexadecimal digits of its bytes, and its element gets encoding="hex": an
// element's text, or an identifier's name attribute. Readers turn it back,
// so what is saved loads as it was.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml/XMLUtils.h"

class TvtBaseSQLContext;
class TastTokenIdentifier;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLIdentifiersCollection;

class TvtXMLElement {
public:
    explicit TvtXMLElement(std::string name) : Name(std::move(name)) {}
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::string Text;
    std::vector<std::unique_ptr<TvtXMLElement>> Children;

    void SetAttribute(const std::string& name, const std::string& value);
    TvtXMLElement* Append(std::unique_ptr<TvtXMLElement> child);
    // A new child holding the text.
    TvtXMLElement* AddValue(const std::string& tag, const std::string& text);
    TvtXMLElement* AddValue(const std::string& tag, int value) { return AddValue(tag, std::to_string(value)); }
    TvtXMLElement* AddBool(const std::string& tag, bool value) { return AddValue(tag, value ? "1" : "0"); }
    // The element as XML text (attributes in order, escaped).
    void WriteTo(std::string& out) const;
    std::string GetXML() const;
};

// The first child element with exactly that name; nil when none.
const TXMLNode* FindXMLChildElement(const std::string& tag, const TXMLNode& parent);
// The text of that child (decoded from its hexadecimal form); false when
// the child is missing. EConvertError for hexadecimal text that is damaged.
bool GetXMLChildValue(const TXMLNode& element, const std::string& tag, std::string& value);
// The first child with that tag whose attribute equals the value.
const TXMLNode* FindXMLChildByAttribute(const std::string& tag, const std::string& attribute,
                                        const std::string& value, const TXMLNode& parent);

// Text-to-Boolean as the files are read: a number is true when not zero,
// "true"/"false" in any case; EConvertError otherwise.
bool XMLTextToBool(const std::string& text);
// A decimal integer; EConvertError ("'x' is not a valid integer value") otherwise.
int XMLTextToInt(const std::string& text);
bool XMLTextIsInt(const std::string& text, int& value);

std::unique_ptr<TvtXMLElement> IdentifierToXML(const TastTokenIdentifier& identifier, const std::string& tag);
void IdentifierFromXML(TastTokenIdentifier& identifier, const TXMLNode& element);
std::unique_ptr<TvtXMLElement> QualifiedNameToXML(const TSQLQualifiedName& name, const std::string& tag);
// Reads the "item" children in stored order (rightmost first); an item that
// fails to read is skipped. The name is emptied first.
void QualifiedNameFromXML(TSQLQualifiedName& name, const TXMLNode& element);
std::unique_ptr<TvtXMLElement> QualifiedNamesListToXML(const TSQLQualifiedNamesList& list, const std::string& tag,
                                                       const std::string& itemTag);
void QualifiedNamesListFromXML(TSQLQualifiedNamesList& list, const TXMLNode& element, const std::string& itemTag);
std::unique_ptr<TvtXMLElement> IdentifiersToXML(const TSQLIdentifiersCollection& list, const std::string& tag);
void IdentifiersFromXML(TSQLIdentifiersCollection& list, const TXMLNode& element);
