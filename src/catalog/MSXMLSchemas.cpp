// XML schema collections (SQL Server 2005 on): the collection list, the XSD
// text rebuilt from the schema component views, and the DDL scripts.
//
// The server keeps a collection only as components (elements, attributes,
// types, model groups, wildcards) with their placements and facets. The
// rebuild nests the components by their scoping ids, one xs:schema element
// per target namespace, and writes only constructs XML Schema has, so the
// text can be sent back to the server and read by any schema processor.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

using namespace catalogrows;

namespace {

const char kXsdNamespace[] = "http://www.w3.org/2001/XMLSchema";
const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";

struct TXmlViews {
    const char *Components, *Component, *ModelGroup, *Element, *Attribute, *Type, *PlacementsOwned, *PlacementsOf,
        *Facets, *WildcardNamespaces, *Wildcard, *Namespace;
};

const TXmlViews kCurrentViews = {
    "SELECT *  FROM sys.xml_schema_components WHERE xml_collection_id = %d",
    "SELECT *  FROM sys.xml_schema_components  WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_schema_model_groups WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_schema_elements WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_schema_attributes WHERE xml_component_id = %d",
    "SELECT * FROM  sys.xml_schema_types WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_schema_component_placements WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_schema_component_placements WHERE placed_xml_component_id = %d",
    "SELECT * FROM sys.xml_schema_facets WHERE xml_component_id = %d",
    "SELECT namespace FROM sys.xml_schema_wildcard_namespaces WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_schema_wildcards WHERE xml_component_id = %d",
    "SELECT name, xml_namespace_id FROM sys.xml_schema_namespaces WHERE (xml_collection_id = %d) AND "
    "(xml_namespace_id = %d) ",
};
const TXmlViews kEarlyViews = {
    "SELECT * FROM sys.xml_components WHERE xml_collection_id = %d",
    "SELECT * FROM sys.xml_components WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_model_groups WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_elements WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_attributes WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_types WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_component_placements WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_component_placements WHERE placed_xml_component_id = %d",
    "SELECT * FROM sys.xml_facets WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_wildcard_namespaces WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_wildcards WHERE xml_component_id = %d",
    "SELECT * FROM sys.xml_schema_namespaces WHERE (xml_collection_id = %d) AND (xml_namespace_id = %d) ",
};

std::string Format(const char* pattern, int64_t a, int64_t b = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, static_cast<int>(a), static_cast<int>(b));
    return buffer;
}

// Escapes a value for a double-quoted XML attribute.
void AppendEscaped(std::string& out, const std::string& value) {
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

const char* FacetWord(const std::string& kind) {
    static const std::map<std::string, const char*> words = {
        {"LG", "length"},       {"LN", "minLength"},    {"LX", "maxLength"},    {"PT", "pattern"},
        {"EU", "enumeration"},  {"IN", "minInclusive"}, {"IX", "maxInclusive"}, {"EN", "minExclusive"},
        {"EX", "maxExclusive"}, {"DT", "totalDigits"},  {"DF", "fractionDigits"}, {"WS", "whiteSpace"}};
    auto it = words.find(kind);
    return it == words.end() ? nullptr : it->second;
}

struct TComponent {
    int64_t Id = 0, Collection = 0, Namespace = 0, Scope = 0, Base = 0;
    std::string Name, Kind, Derivation;
    std::vector<size_t> Children;
};

// Content models first, then attributes, then the attribute wildcard: the
// order a complex type's content must have.
int Rank(char kind) {
    switch (kind) {
    case 'A': case 'G': return 1;
    case 'V': return 2;
    default: return 0;
    }
}

class TSchemaBuilder {
public:
    TSchemaBuilder(TMSDatabase& db, const TXmlViews& views, int32_t collectionId, const std::string& comment)
        : db_(db), views_(views), collectionId_(collectionId), comment_(comment) {}

    // Returns false when the collection has no components (the outline then
    // holds the skeleton only).
    bool Build(std::string& text, std::string& outline) {
        outline_ = kXmlDeclaration;
        text_ = kXmlDeclaration;
        db_.RunQuery(Format(views_.Components, collectionId_), [&](TDataSet& row) {
            TComponent c;
            c.Id = Int(row, "xml_component_id");
            c.Collection = Int(row, "xml_collection_id");
            c.Namespace = Int(row, "xml_namespace_id");
            c.Scope = Int(row, "scoping_xml_component_id");
            c.Base = Int(row, "base_xml_component_id");
            c.Name = Text(row, "name");
            c.Kind = Text(row, "kind");
            c.Derivation = Text(row, "derivation_desc");
            components_.push_back(std::move(c));
        });
        if (components_.empty() || components_.front().Kind.empty()) {
            header_ = "<xs1:schema targetNamespace = \"XXX\"\r\n  xmlns = \"XXX\"\r\n";
            prefix_ = "xs1";
            FinishSchema(false);
            outline = std::move(outline_);
            return false;
        }
        std::unordered_map<int64_t, size_t> byId;
        for (size_t i = 0; i < components_.size(); ++i)
            byId.emplace(components_[i].Id, i);
        // Namespaces in the order they first appear; each one's top-level
        // components (unscoped, or scoped by a component not in the list).
        std::vector<int64_t> namespaces;
        std::map<int64_t, std::vector<size_t>> roots;
        for (size_t i = 0; i < components_.size(); ++i) {
            const TComponent& c = components_[i];
            if (std::find(namespaces.begin(), namespaces.end(), c.Namespace) == namespaces.end())
                namespaces.push_back(c.Namespace);
            auto parent = c.Scope > 0 ? byId.find(c.Scope) : byId.end();
            if (parent != byId.end() && parent->second != i)
                components_[parent->second].Children.push_back(i);
            else
                roots[c.Namespace].push_back(i);
        }
        visited_.assign(components_.size(), false);
        for (int64_t ns : namespaces) {
            OpenSchema(ns);
            for (size_t i : roots[ns])
                Emit(i, true);
            // Components caught in a scoping cycle reach no root: written at
            // the top so nothing is lost.
            for (size_t i = 0; i < components_.size(); ++i)
                if (!visited_[i] && components_[i].Namespace == ns)
                    Emit(i, true);
            FinishSchema(true);
        }
        text = std::move(text_);
        outline = std::move(outline_);
        return true;
    }

private:
    template <class F>
    bool First(const std::string& sql, F&& f) {
        bool found = false;
        db_.RunQuery(sql, [&](TDataSet& row) {
            if (!found)
                f(row);
            found = true;
        });
        return found;
    }

    void Indent() { body_.append(static_cast<size_t>(level_) * 4, ' '); }

    // Writes name="value" followed by a blank, once per start tag.
    void Attr(const std::string& name, const std::string& value) {
        if (!tagAttrs_.insert(name).second)
            return;
        body_ += name;
        body_ += "=\"";
        AppendEscaped(body_, value);
        body_ += "\" ";
    }

    void OpenSchema(int64_t ns) {
        currentNs_ = ns;
        prefix_ = "xs" + std::to_string(ns);
        foreign_.clear();
        imports_.clear();
        std::string name;
        First(Format(views_.Namespace, collectionId_, ns), [&](TDataSet& row) { name = Text(row, "name"); });
        header_ = "<" + prefix_ + ":schema ";
        if (!name.empty()) {
            header_ += "targetNamespace = \"";
            AppendEscaped(header_, name);
            header_ += "\"\r\n  xmlns = \"";
            AppendEscaped(header_, name);
            header_ += "\"\r\n";
        }
        level_ = 1;
    }

    void FinishSchema(bool withBody) {
        if (elementForm_.empty())
            elementForm_ = "unqualified";
        if (attributeForm_.empty())
            attributeForm_ = "unqualified";
        header_ += "  elementFormDefault = \"" + elementForm_ + "\"\r\n";
        header_ += "  attributeFormDefault = \"" + attributeForm_ + "\"\r\n";
        for (const auto& [uri, prefix] : foreign_) {
            header_ += "  xmlns:" + prefix + " = \"";
            AppendEscaped(header_, uri);
            header_ += "\"\r\n";
        }
        header_ += "  xmlns:" + prefix_ + " = \"" + kXsdNamespace + "\">\r\n\r\n";
        const std::string closing = "</" + prefix_ + ":schema >\r\n";
        outline_ += header_;
        outline_ += "<!-- " + comment_ + " -->\r\n" + closing;
        if (withBody) {
            text_ += header_;
            text_ += imports_;
            text_ += body_;
            text_ += closing;
        }
        header_.clear();
        body_.clear();
        level_ = 0;
    }

    // The name a reference to a component is written with: bare within the
    // schema's own namespace, with the schema prefix for built-in types, else
    // with a prefix of its own declared on the schema and imported.
    std::string Reference(int64_t id) {
        std::string name;
        int64_t collection = 0, ns = 0;
        if (id <= 0 || !First(Format(views_.Component, id), [&](TDataSet& row) {
                name = Text(row, "name");
                collection = Int(row, "xml_collection_id");
                ns = Int(row, "xml_namespace_id");
            }))
            return {};
        if (name.empty())
            return {};
        if (collection == collectionId_ && ns == currentNs_)
            return name;
        std::string uri;
        First(Format(views_.Namespace, collection, ns), [&](TDataSet& row) { uri = Text(row, "name"); });
        if (uri.empty() || uri == kXsdNamespace)
            return prefix_ + ":" + name;
        auto it = foreign_.find(uri);
        if (it == foreign_.end()) {
            it = foreign_.emplace(uri, "ns" + std::to_string(foreign_.size() + 1)).first;
            imports_ += "    <" + prefix_ + ":import namespace=\"";
            AppendEscaped(imports_, uri);
            imports_ += "\" />\r\n";
        }
        return it->second + ":" + name;
    }

    std::string Tag(const TComponent& c) {
        switch (c.Kind.empty() ? ' ' : c.Kind[0]) {
        case 'A': return "attribute";
        case 'E': return "element";
        case 'G': return "attributeGroup";
        case 'M': {
            std::string word = "sequence";
            First(Format(views_.ModelGroup, c.Id), [&](TDataSet& row) {
                const std::string comp = Text(row, "compositor");
                if (comp == "A") word = "all";
                else if (comp == "C") word = "choice";
            });
            return word;
        }
        case 'C': case 'K': return "complexType";
        case 'L': case 'S': case 'U': return "simpleType";
        case 'W': return "any";
        case 'V': return "anyAttribute";
        default: return {};  // built-in types (P, Z, N) are not declared
        }
    }

    void Emit(size_t index, bool top) {
        if (visited_[index])
            return;
        visited_[index] = true;
        const TComponent& c = components_[index];
        const std::string tag = Tag(c);
        if (tag.empty())
            return;
        const char kind = c.Kind[0];
        if (top && (kind == 'M' || kind == 'W' || kind == 'V')) {
            // A particle or wildcard whose owner is missing has no place at
            // the top of a schema: its contents move up instead.
            for (size_t child : c.Children)
                Emit(child, true);
            return;
        }
        tagAttrs_.clear();
        Indent();
        body_ += "<" + prefix_ + ":" + tag + " ";
        if (!c.Name.empty() && kind != 'M' && kind != 'W' && kind != 'V')
            Attr("name", c.Name);
        WriteDetails(c, kind, top);
        WritePlacements(c, kind, top);
        body_ += ">";

        std::vector<size_t> children = c.Children;
        std::stable_sort(children.begin(), children.end(), [&](size_t a, size_t b) {
            return Rank(components_[a].Kind.empty() ? ' ' : components_[a].Kind[0]) <
                   Rank(components_[b].Kind.empty() ? ' ' : components_[b].Kind[0]);
        });
        std::vector<std::string> wrappers;  // closed innermost first
        const bool simple = kind == 'S' || kind == 'L' || kind == 'U';
        const bool content = simple || kind == 'C' || (kind == 'K' && c.Base > 0) || !children.empty();
        if (content) {
            body_ += "\r\n";
            ++level_;
        }
        if (kind == 'C' || (kind == 'K' && c.Base > 0)) {
            std::string base = Reference(c.Base);
            if (kind == 'K' && (base.empty() || base == prefix_ + ":anyType")) {
                // Derived from anyType only: a plain content model.
            } else {
                OpenWrapper(kind == 'C' ? "simpleContent" : "complexContent", {}, wrappers);
                std::string word = LowerCase(TrimBlanks(c.Derivation));
                if (word != "extension")
                    word = "restriction";
                OpenWrapper(word, base, wrappers);
                if (word == "restriction")
                    WriteFacets(c.Id);
            }
        } else if (kind == 'S') {
            std::string base = Reference(c.Base);
            OpenWrapper("restriction", base.empty() ? prefix_ + ":anySimpleType" : base, wrappers);
            WriteFacets(c.Id);
        } else if (kind == 'L' || kind == 'U') {
            Indent();
            body_ += "<" + prefix_ + ":" + (kind == 'L' ? "list itemType=\"" : "union memberTypes=\"");
            AppendEscaped(body_, memberTypes_);
            body_ += "\" />\r\n";
        }
        for (size_t child : children)
            Emit(child, false);
        while (!wrappers.empty()) {
            --level_;
            Indent();
            body_ += "</" + prefix_ + ":" + wrappers.back() + " >\r\n";
            wrappers.pop_back();
        }
        if (content) {
            --level_;
            Indent();
        }
        body_ += "</" + prefix_ + ":" + tag + " >\r\n";
    }

    void OpenWrapper(const std::string& word, const std::string& base, std::vector<std::string>& wrappers) {
        Indent();
        body_ += "<" + prefix_ + ":" + word + " ";
        if (!base.empty()) {
            body_ += "base=\"";
            AppendEscaped(body_, base);
            body_ += "\" ";
        }
        body_ += ">\r\n";
        ++level_;
        wrappers.push_back(word);
    }

    void WriteFacets(int64_t id) {
        std::string previous;
        db_.RunQuery(Format(views_.Facets, id), [&](TDataSet& row) {
            const char* word = FacetWord(Text(row, "kind"));
            if (word)
                previous = word;
            if (previous.empty())
                return;
            Indent();
            body_ += "<" + prefix_ + ":" + previous + " ";
            if (Bool(row, "is_fixed"))
                body_ += "fixed=\"true\" ";
            const TField* value = row.FindField("value");
            if (value && !value->IsNull() && !value->AsString().empty()) {
                body_ += "value=\"";
                AppendEscaped(body_, value->AsString());
                body_ += "\" ";
            }
            body_ += "/>\r\n";
        });
    }

    void WriteDetails(const TComponent& c, char kind, bool top) {
        switch (kind) {
        case 'E':
            First(Format(views_.Element, c.Id), [&](TDataSet& row) {
                const bool fixed = Bool(row, "is_default_fixed");
                const std::string value = RawText(row, "default_value");
                if (fixed)
                    Attr("fixed", value);
                if (top && Bool(row, "is_abstract"))
                    Attr("abstract", "true");
                if (Bool(row, "is_nillable"))
                    Attr("nillable", "true");
                elementForm_ = Bool(row, "must_be_qualified") ? "qualified" : "unqualified";
                std::string block, final;
                if (Bool(row, "is_extension_blocked")) block += " extension";
                if (Bool(row, "is_restriction_blocked")) block += " restriction";
                if (Bool(row, "is_substitution_blocked")) block += " substitution";
                if (Bool(row, "is_final_extension")) final += " extension";
                if (Bool(row, "is_final_restriction")) final += " restriction";
                if (!block.empty())
                    Attr("block", block.substr(1));
                if (top && !final.empty())
                    Attr("final", final.substr(1));
                if (!fixed && !value.empty())
                    Attr("default", value);
            });
            break;
        case 'A':
            First(Format(views_.Attribute, c.Id), [&](TDataSet& row) {
                const bool fixed = Bool(row, "is_default_fixed");
                const std::string value = RawText(row, "default_value");
                if (fixed)
                    Attr("fixed", value);
                attributeForm_ = Bool(row, "must_be_qualified") ? "qualified" : "unqualified";
                if (!fixed && !value.empty())
                    Attr("default", value);
            });
            break;
        case 'K': case 'C': case 'S': case 'L': case 'U':
            First(Format(views_.Type, c.Id), [&](TDataSet& row) {
                const bool complex = kind == 'K' || kind == 'C';
                if (!top)
                    return;  // an anonymous type carries none of these
                if (complex && Bool(row, "is_abstract"))
                    Attr("abstract", "true");
                if (kind == 'K' && Bool(row, "allows_mixed_content"))
                    Attr("mixed", "true");
                std::string block, final;
                if (Bool(row, "is_extension_blocked")) block += " extension";
                if (Bool(row, "is_restriction_blocked")) block += " restriction";
                if (complex && Bool(row, "is_final_extension")) final += " extension";
                if (Bool(row, "is_final_restriction")) final += " restriction";
                if (!complex && Bool(row, "is_final_list_member")) final += " list";
                if (!complex && Bool(row, "is_final_union_member")) final += " union";
                if (complex && !block.empty())
                    Attr("block", block.substr(1));
                if (!final.empty())
                    Attr("final", final.substr(1));
            });
            break;
        case 'W': case 'V':
            First(Format(views_.Wildcard, c.Id), [&](TDataSet& row) {
                const std::string pc = Text(row, "process_content");
                if (pc == "L") Attr("processContents", "lax");
                else if (pc == "P") Attr("processContents", "skip");
                else if (pc == "S") Attr("processContents", "strict");
                if (!Bool(row, "disallow_namespaces")) {
                    std::string list;
                    db_.RunQuery(Format(views_.WildcardNamespaces, c.Id), [&](TDataSet& ns) {
                        const std::string name = Text(ns, "namespace");
                        if (!name.empty())
                            list += (list.empty() ? "" : " ") + name;
                    });
                    if (!list.empty())
                        Attr("namespace", list);
                }
            });
            break;
        default: break;
        }
    }

    void WritePlacements(const TComponent& c, char kind, bool top) {
        memberTypes_.clear();
        int64_t placed = 0;
        int rows = 0;
        db_.RunQuery(Format(views_.PlacementsOwned, c.Id), [&](TDataSet& row) {
            const int64_t id = Int(row, "placed_xml_component_id");
            if (rows++ == 0) {
                placed = id;
                if (kind == 'E' || kind == 'A') {
                    const std::string value = RawText(row, "default_value");
                    const bool fixed = Bool(row, "is_default_fixed");
                    if (fixed)
                        Attr("fixed", value);
                    else if (!value.empty() && !tagAttrs_.count("fixed"))
                        Attr("default", value);
                }
            }
            if (kind == 'U' && id > 0) {
                const std::string member = Reference(id);
                if (!member.empty())
                    memberTypes_ += (memberTypes_.empty() ? "" : " ") + member;
            }
        });
        if (!top && (kind == 'E' || kind == 'M' || kind == 'W')) {
            First(Format(views_.PlacementsOf, c.Id), [&](TDataSet& row) {
                const std::string max = Text(row, "max_occurences"), min = Text(row, "min_occurences");
                if (max == "1")
                    return;
                if (!min.empty())
                    Attr("minOccurs", min);
                if (!max.empty())
                    Attr("maxOccurs", max == "2147483647" ? "unbounded" : max);
            });
        }
        if (placed > 0 && (kind == 'E' || kind == 'A')) {
            const std::string type = Reference(placed);
            if (!type.empty())
                Attr("type", type);
        } else if (kind == 'L') {
            memberTypes_ = Reference(placed);
            if (memberTypes_.empty())
                memberTypes_ = prefix_ + ":anySimpleType";
        } else if (kind == 'U' && memberTypes_.empty()) {
            memberTypes_ = prefix_ + ":anySimpleType";
        }
    }

    TMSDatabase& db_;
    const TXmlViews& views_;
    int32_t collectionId_;
    std::string comment_;
    std::vector<TComponent> components_;
    std::vector<bool> visited_;
    std::string text_, outline_, header_, body_, imports_, prefix_, memberTypes_;
    std::string elementForm_, attributeForm_;
    std::map<std::string, std::string> foreign_;
    std::set<std::string> tagAttrs_;
    int64_t currentNs_ = 0;
    int level_ = 0;
};

}  // namespace

// ---- One collection ----

void TMSXMLSchemaColl::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    SetComment(Text(ds, "cmt"));
    const TField* created = ds.FindField("create_date");
    createDate_ = created && !created->IsNull() ? created->AsDateTime() : 0;
    const TField* modified = ds.FindField("modify_date");
    modifyDate_ = modified && !modified->IsNull() ? modified->AsDateTime() : 0;
    if (auto* colls = dynamic_cast<TMSXMLSchemaColls*>(GetCollection()))
        colls->BuildSchemaText(Oid(), *this);
}

std::string TMSXMLSchemaColl::GetCreateSQL() {
    std::string script = "CREATE XML SCHEMA COLLECTION " + BracketIdent(Owner()) + "." + BracketIdent(Name()) +
                         " AS N'" + QuoteSqlString(schemaText_) + "'\r\nGO";
    if (ServerMajor(this) >= 8 || ServerMajor(this) == 0)
        if (!TrimBlanks(GetComment()).empty())
            script += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return script;
}

std::string TMSXMLSchemaColl::GetAlterSQL(const std::string& name) {
    std::string script;
    if (HasChangeBit(1))
        script = "ALTER XML SCHEMA COLLECTION " + BracketIdent(Owner()) + "." + BracketIdent(name) + " ADD N'" +
                 QuoteSqlString(schemaText_) + "'\r\nGO";
    if (HasChangeBit(0) && (ServerMajor(this) >= 8 || ServerMajor(this) == 0)) {
        if (!script.empty())
            script += "\r\n\r\n";
        script += GetCommentSQL(name, false);
    }
    return script;
}

std::string TMSXMLSchemaColl::GetDropSQL(const std::string& name) {
    return "DROP XML SCHEMA COLLECTION " + BracketIdent(Owner()) + "." + BracketIdent(name) + "\r\nGO";
}

std::string TMSXMLSchemaColl::GetPropertyTarget(const std::string& name) {
    return "'" + OwnerWordOf(this) + "', '" + QuoteSqlString(Owner()) + "', 'XML SCHEMA COLLECTION', '" +
           QuoteSqlString(name) + "'";
}

std::string TMSXMLSchemaColl::GetOwnDependenciesSQL() const {
    if (!IsSql2005OrLater(ServerMajor(this)))
        return {};
    return "SELECT do.name, do.type, du.name AS usrname, CAST(0 AS bit) AS onobj,  c.name AS colname  FROM "
           "sys.types t  INNER JOIN sys.schemas s ON s.schema_id = t.schema_id  INNER JOIN sys.columns c ON "
           "t.user_type_id = c.user_type_id  INNER JOIN sys.objects do ON do.object_id = c.object_id  INNER JOIN "
           "sys.schemas du ON du.schema_id = do.schema_id  INNER JOIN sys.xml_schema_collections xs ON "
           "xs.xml_collection_id = c.xml_collection_id  WHERE xs.name = " +
           Literal(Name()) +
           " UNION SELECT o.name, o.type, u.name AS usrname, CAST(1 AS bit) AS onobj, '' AS colname FROM sys.types pt "
           "INNER JOIN sys.schemas pts ON pt.schema_id = pts.schema_id INNER JOIN sys.parameters p ON "
           "p.user_type_id = pt.user_type_id INNER JOIN sys.objects o ON p.object_id = o.object_id INNER JOIN "
           "sys.schemas u ON o.schema_id = u.schema_id INNER JOIN sys.xml_schema_collections xs ON "
           "xs.xml_collection_id = p.xml_collection_id WHERE xs.name = " +
           Literal(Name());
}

void TMSXMLSchemaColl::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSXMLSchemaColl*>(&source)) {
        createDate_ = s->createDate_;
        modifyDate_ = s->modifyDate_;
    }
}

// ---- The collection ----

std::string TMSXMLSchemaColls::GetRefreshSQL(const std::string& name, const std::string&) {
    if (!IsSql2005OrLater(ServerMajor(*this)))
        return {};
    const std::string sql =
        "SELECT xc.xml_collection_id AS id, xc.name, xc.create_date, xc.modify_date, s.name AS owner, "
        "CAST(p.[value] AS varchar(8000)) AS cmt FROM sys.xml_schema_collections xc INNER JOIN sys.schemas s ON "
        "s.schema_id = xc.schema_id LEFT OUTER JOIN sys.extended_properties p ON p.major_id = xc.xml_collection_id "
        "AND p.name = 'MS_Description'";
    if (name.empty())
        return sql + " WHERE xc.name != 'sys' ORDER BY xc.name, s.name";
    return sql + " WHERE xc.name = " + Literal(name);
}

bool TMSXMLSchemaColls::IsEarlyXmlCatalog(const std::string& versionText) {
    const size_t nine = versionText.find('9');
    const std::string piece = versionText.substr(nine == std::string::npos ? 0 : nine, 9);
    const size_t dot = piece.rfind('.');
    if (dot == std::string::npos || dot + 1 >= piece.size())
        return false;
    const std::string rest = piece.substr(dot + 1);
    if (!std::all_of(rest.begin(), rest.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; }))
        return false;
    return std::stol(rest) < 1117;
}

void TMSXMLSchemaColls::BuildSchemaText(int32_t collectionId, TMSXMLSchemaColl& target) {
    TMSDatabase* db = MSDatabase();
    if (!db)
        return;
    const TXmlViews& views = IsEarlyXmlCatalog(db->GetServerVersionText()) ? kEarlyViews : kCurrentViews;
    TSchemaBuilder builder(*db, views, collectionId, OutlineComment);
    std::string text, outline;
    const bool haveText = builder.Build(text, outline);
    target.StoreSchema(std::move(text), std::move(outline), haveText);
}
