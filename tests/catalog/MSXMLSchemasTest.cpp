// XML schema collections rebuilt from recorded schema component rows of SQL
// Server 2005 and 2008 servers (early and current catalog view names), their
// scripts, and every rebuilt text compiled by lxml and xmllint.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace cattest;
using testsupport::ReadFile;

namespace {

// The statements of the two view-name sets, in the builder's terms.
struct Views {
    // The members are statement beginnings to which an id is appended, and the two tables below
    // fill them by position, so the order must stay the same in all three places. Owned finds the
    // placements a component holds, Of those in which it is placed. Ns ends inside an open
    // parenthesis, which Conversation closes.
    std::string Components, Component, ModelGroup, Element, Attribute, Type, Owned, Of, Facets, WildNs, Wild, Ns;
};
// The uneven spacing belongs to the statements and should not be tidied: the golden test counts
// sent statements by their exact text.
const Views kCurrent = {
    "SELECT *  FROM sys.xml_schema_components WHERE xml_collection_id = ",
    "SELECT *  FROM sys.xml_schema_components  WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_schema_model_groups WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_schema_elements WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_schema_attributes WHERE xml_component_id = ",
    "SELECT * FROM  sys.xml_schema_types WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_schema_component_placements WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_schema_component_placements WHERE placed_xml_component_id = ",
    "SELECT * FROM sys.xml_schema_facets WHERE xml_component_id = ",
    "SELECT namespace FROM sys.xml_schema_wildcard_namespaces WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_schema_wildcards WHERE xml_component_id = ",
    "SELECT name, xml_namespace_id FROM sys.xml_schema_namespaces WHERE (xml_collection_id = "};
// Same positions as in kCurrent with the shorter view names. The last two namespace statements
// select all columns here, yet both sets are answered with the same column lists.
const Views kEarly = {
    "SELECT * FROM sys.xml_components WHERE xml_collection_id = ",
    "SELECT * FROM sys.xml_components WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_model_groups WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_elements WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_attributes WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_types WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_component_placements WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_component_placements WHERE placed_xml_component_id = ",
    "SELECT * FROM sys.xml_facets WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_wildcard_namespaces WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_wildcards WHERE xml_component_id = ",
    "SELECT * FROM sys.xml_schema_namespaces WHERE (xml_collection_id = "};

// Column lists have one "name, tab, type" line per column. The rows built below must give their
// values in exactly this order, separated by tabs.
const char kCompCols[] = "xml_component_id\tint\nxml_collection_id\tint\nxml_namespace_id\tint\nname\tnvarchar(4000)\n"
                         "scoping_xml_component_id\tint\nbase_xml_component_id\tint\nsymbol_space\tchar(1)\n"
                         "kind\tchar(1)\nderivation_desc\tnvarchar(60)\n";
// An element row has ten values. "0\tnone\t0\t1\t1\t0\t0\t0\t0\t0" reads as default "none", not
// fixed, nillable, must be qualified, and nothing blocked or final.
const char kElemCols[] = "is_default_fixed\tbit\ndefault_value\tnvarchar(4000)\nis_abstract\tbit\nis_nillable\tbit\n"
                         "must_be_qualified\tbit\nis_extension_blocked\tbit\nis_restriction_blocked\tbit\n"
                         "is_substitution_blocked\tbit\nis_final_extension\tbit\nis_final_restriction\tbit\n";
const char kAttrCols[] = "is_default_fixed\tbit\ndefault_value\tnvarchar(4000)\nmust_be_qualified\tbit\n";
// A type row has eight values. In "0\t0\t0\t0\t0\t1\t0\t0" the sixth is set, which makes the type
// final for restriction.
const char kTypeCols[] = "is_abstract\tbit\nallows_mixed_content\tbit\nis_extension_blocked\tbit\n"
                         "is_restriction_blocked\tbit\nis_final_extension\tbit\nis_final_restriction\tbit\n"
                         "is_final_list_member\tbit\nis_final_union_member\tbit\n";
const char kGroupCols[] = "compositor\tchar(1)\n";
const char kPlaceCols[] = "xml_component_id\tint\nplaced_xml_component_id\tint\nis_default_fixed\tbit\n"
                          "default_value\tnvarchar(4000)\nmin_occurences\tint\nmax_occurences\tint\n";
const char kFacetCols[] = "kind\tchar(2)\nis_fixed\tbit\nvalue\tnvarchar(4000)\n";
const char kWildCols[] = "process_content\tchar(1)\ndisallow_namespaces\tbit\n";
const char kWildNsCols[] = "namespace\tnvarchar(4000)\n";
const char kNsCols[] = "name\tnvarchar(4000)\nxml_namespace_id\tint\n";

// Ns counts within a collection: 1 is urn:orders in collection 65536 and urn:a in 65537. Scope is
// the id of the component that contains this one, 0 for a global one. Base is the id of the base
// type, 0 when there is none.
struct Comp {
    int Id, Coll, Ns, Scope, Base;
    std::string Name, Kind, Derivation;
};
// Links two components by id, for example an element to its type or a group to its members. The
// remaining values are kept as text because they are pasted into the recorded row unchanged.
struct Placement {
    int Owner, Placed;
    std::string Fixed, Default, Min, Max;
};

// A small catalog of schema components: the built-in types of the sys
// collection and the components of the collections under test.
struct Catalog {
    // The order here is the order of the recorded rows, which one test reverses. Ids must be
    // unique across collections, because the detail statements look a component up by its id
    // alone.
    std::vector<Comp> Comps;
    // Each map leads from a component id to a finished row with tabs between the values. An id
    // without an entry is answered with no rows.
    std::map<int, std::string> Elements, Attributes, Types, Groups, Wildcards;
    std::map<int, std::vector<std::string>> Facets, WildNs;
    std::vector<Placement> Placements;
    // The key is collection id, then namespace id within that collection.
    std::map<std::pair<int, int>, std::string> Namespaces;

    // Writes the recorded answers to the statements the builder may send, using the view names of
    // v. Namespaces and component details are written for the whole catalog, since types such as
    // string (16) live in the sys collection; only the component lists are limited to the
    // collections asked for.
    std::string Conversation(const Views& v, const std::vector<int>& collections) const {
        std::string text;
        // Completes the open statement, for example "... (xml_collection_id = 65536) AND
        // (xml_namespace_id = 1) ". The space at the end is part of the text.
        auto ns = [&](int coll, int id) {
            auto it = Namespaces.find({coll, id});
            text += RecordedQuery(v.Ns + std::to_string(coll) + ") AND (xml_namespace_id = " + std::to_string(id) + ") ",
                                  kNsCols, {it == Namespaces.end() ? std::string() : it->second + "\t" + std::to_string(id)});
        };
        for (const auto& [key, name] : Namespaces)
            ns(key.first, key.second);
        // A collection without components, such as 65538, still gets an answer, one with no rows.
        for (int coll : collections) {
            std::vector<std::string> rows;
            for (const Comp& c : Comps)
                if (c.Coll == coll)
                    rows.push_back(Row(c));
            text += RecordedQuery(v.Components + std::to_string(coll), kCompCols, rows);
        }
        auto one = [](const std::map<int, std::string>& m, int id) {
            auto it = m.find(id);
            return it == m.end() ? std::vector<std::string>{} : std::vector<std::string>{it->second};
        };
        auto many = [](const std::map<int, std::vector<std::string>>& m, int id) {
            auto it = m.find(id);
            return it == m.end() ? std::vector<std::string>{} : it->second;
        };
        // Each component is given an answer for every detail view, mostly an empty one. The
        // builder can therefore ask about elements, facets or wildcards whatever the kind of the
        // component.
        for (const Comp& c : Comps) {
            const std::string id = std::to_string(c.Id);
            text += RecordedQuery(v.Component + id, kCompCols, {Row(c)});
            text += RecordedQuery(v.ModelGroup + id, kGroupCols, one(Groups, c.Id));
            text += RecordedQuery(v.Element + id, kElemCols, one(Elements, c.Id));
            text += RecordedQuery(v.Attribute + id, kAttrCols, one(Attributes, c.Id));
            text += RecordedQuery(v.Type + id, kTypeCols, one(Types, c.Id));
            text += RecordedQuery(v.Facets + id, kFacetCols, many(Facets, c.Id));
            text += RecordedQuery(v.Wild + id, kWildCols, one(Wildcards, c.Id));
            text += RecordedQuery(v.WildNs + id, kWildNsCols, many(WildNs, c.Id));
            // One placement appears in two answers. The row from 111 to 105 is owned by the
            // element Order and is also listed as a placement of the type OrderType.
            std::vector<std::string> owned, of;
            for (const Placement& p : Placements) {
                const std::string row = std::to_string(p.Owner) + "\t" + std::to_string(p.Placed) + "\t" + p.Fixed +
                                        "\t" + p.Default + "\t" + p.Min + "\t" + p.Max;
                if (p.Owner == c.Id)
                    owned.push_back(row);
                if (p.Placed == c.Id)
                    of.push_back(row);
            }
            text += RecordedQuery(v.Owned + id, kPlaceCols, owned);
            text += RecordedQuery(v.Of + id, kPlaceCols, of);
        }
        return text;
    }

    // The name moves between namespace and scope here, unlike in Comp, to follow kCompCols. SKU
    // becomes 100, 65536, 1, SKU, 0, 16, T, S, RESTRICTION; the symbol space is the constant T.
    static std::string Row(const Comp& c) {
        return std::to_string(c.Id) + "\t" + std::to_string(c.Coll) + "\t" + std::to_string(c.Ns) + "\t" + c.Name +
               "\t" + std::to_string(c.Scope) + "\t" + std::to_string(c.Base) + "\tT\t" + c.Kind + "\t" + c.Derivation;
    }
};

const char kCollCols[] = "id\tint\nname\tsysname\ncreate_date\tdatetime\nmodify_date\tdatetime\nowner\tsysname\n"
                         "cmt\tvarchar(8000)\n";

// Orders (one namespace: every construct), Pair (two namespaces), Empty.
Catalog MakeCatalog() {
    Catalog c;
    c.Namespaces[{1, 1}] = "http://www.w3.org/2001/XMLSchema";
    c.Namespaces[{65536, 1}] = "urn:orders";
    c.Namespaces[{65537, 1}] = "urn:a";
    c.Namespaces[{65537, 2}] = "urn:b";
    // Built-in types of the sys collection: never declared.
    c.Comps = {{1, 1, 1, 0, 0, "anyType", "N", ""},   {16, 1, 1, 0, 0, "string", "P", ""},
               {17, 1, 1, 0, 0, "decimal", "P", ""},  {18, 1, 1, 0, 0, "int", "P", ""}};
    // Orders, in the order a server may return them: the attribute of
    // OrderType before its sequence, the top element before its type.
    const std::vector<Comp> orders = {
        {100, 65536, 1, 0, 16, "SKU", "S", "RESTRICTION"},
        {111, 65536, 1, 0, 0, "Order", "E", ""},
        {101, 65536, 1, 0, 0, "SkuList", "L", ""},
        {102, 65536, 1, 0, 0, "Code", "U", ""},
        {103, 65536, 1, 0, 17, "Price", "C", "EXTENSION"},
        {104, 65536, 1, 103, 0, "currency", "A", ""},
        {105, 65536, 1, 0, 1, "OrderType", "K", "RESTRICTION"},
        {109, 65536, 1, 105, 0, "id", "A", ""},
        {106, 65536, 1, 105, 0, "", "M", ""},
        {107, 65536, 1, 106, 0, "Line", "E", ""},
        {108, 65536, 1, 106, 0, "Note", "E", ""},
        {112, 65536, 1, 106, 0, "", "W", ""},
        {110, 65536, 1, 105, 0, "", "V", ""},
        {113, 65536, 1, 106, 0, "Total", "E", ""},
    };
    // The built-in types stay in front, so in the normal order a base type such as 16 comes before
    // SKU, which restricts it.
    c.Comps.insert(c.Comps.end(), orders.begin(), orders.end());
    // The values are kind, fixed flag and value, so the second facet is fixed with the value 12.
    // The four backslashes in the source are two in the recorded text.
    c.Facets[100] = {"PT\t0\t[A-Z]{3}-\\\\d+", "LX\t1\t12"};
    c.Types[105] = "0\t0\t0\t0\t0\t0\t0\t0";
    c.Types[100] = "0\t0\t0\t0\t0\t1\t0\t0";
    // The text \N stands for a null and means that there is no default, which differs from an
    // empty default.
    c.Elements[111] = "0\t\\N\t0\t0\t1\t0\t0\t0\t0\t0";
    c.Elements[107] = "0\t\\N\t0\t0\t1\t0\t0\t0\t0\t0";
    c.Elements[108] = "0\tnone\t0\t1\t1\t0\t0\t0\t0\t0";
    // The only element with a fixed value: the flag is 1 and the value 0.00. Its placement to the
    // type decimal below repeats both.
    c.Elements[113] = "1\t0.00\t0\t0\t1\t0\t0\t0\t0\t0";
    c.Attributes[104] = "0\tEUR\t0";
    c.Attributes[109] = "0\t\\N\t0";
    c.Groups[106] = "S";
    // Two wildcards in different places: 112 is scoped by the group 106, while 110 is scoped by
    // the type OrderType itself and names two namespaces.
    c.Wildcards[112] = "S\t0";
    c.WildNs[112] = {"urn:ext"};
    c.Wildcards[110] = "L\t0";
    c.WildNs[110] = {"urn:ext", "urn:meta"};
    // The links can be followed from the top: Order (111) to OrderType (105), to its group (106),
    // to Line (107), to SkuList (101), to SKU (100). Code (102) owns two rows, since its members
    // are SKU and int.
    c.Placements = {
        {111, 105, "0", "", "1", "1"},          {101, 100, "0", "", "1", "1"},
        {102, 100, "0", "", "1", "1"},          {102, 18, "0", "", "1", "1"},
        {104, 16, "0", "EUR", "0", "1"},        {109, 18, "0", "", "1", "1"},
        {105, 106, "0", "", "1", "1"},          {106, 107, "0", "", "0", "2147483647"},
        {107, 101, "0", "", "1", "1"}, {108, 16, "0", "", "0", "1"},
        {106, 112, "0", "", "0", "5"},          {113, 17, "1", "0.00", "1", "1"},
    };
    // Placements of the particles within the sequence (their occurrences).
    c.Placements.push_back({106, 108, "0", "", "0", "1"});
    c.Placements.push_back({106, 113, "0", "", "1", "1"});
    // Pair: one element in each of two namespaces.
    c.Comps.push_back({200, 65537, 1, 0, 0, "A1", "E", ""});
    // Namespace 2 of the same collection, urn:b, so the rebuilt text needs a second schema
    // element.
    c.Comps.push_back({201, 65537, 2, 0, 0, "B1", "E", ""});
    c.Elements[200] = "0\t\\N\t0\t0\t0\t0\t0\t0\t0\t0";
    c.Elements[201] = "0\t\\N\t0\t0\t0\t0\t0\t0\t0\t0";
    c.Placements.push_back({200, 16, "0", "", "1", "1"});
    c.Placements.push_back({201, 18, "0", "", "1", "1"});
    return c;
}

// The rows follow kCollCols and are sorted by name, not by id. Tests rely on these positions:
// Orders is item 1 and Pair is item 2. The apostrophe in the comment of Orders has to be doubled
// in the create script.
const std::vector<std::string> kCollections = {
    "65538\tEmpty\t2010-01-02 03:04:05\t2010-01-02 03:04:05\tdbo\t\\N",
    "65536\tOrders\t2010-01-02 03:04:05\t2010-02-03 04:05:06\tdbo\tOrder's schema",
    "65537\tPair\t2010-01-02 03:04:05\t2010-01-02 03:04:05\tsales\t\\N",
};

// A server whose version text reads "Microsoft SQL Server  <version>".
Server LoadCollections(const std::string& version, const Catalog& catalog,
                       const std::vector<std::string>& collections = kCollections,
                       const std::vector<int>& ids = {65536, 65537, 65538}) {
    // The order of the steps matters. The server connects with the changed version first, because
    // the view names depend on the version text read then; only after that can the matching
    // answers be recorded and the collections refreshed.
    Server s = MakeServer({});
    std::string connect = ReadFile(FixturePath("sql2008r2.conv"));
    // Only the version behind the tab is exchanged, so "10.50.1600.1" becomes for example
    // "9.00.1116" and the rest of the connection recording stays as it was.
    const std::string recorded = "655410\t10.50.1600.1";
    connect.replace(connect.find(recorded), recorded.size(), "655410\t" + version);
    s.Connection->LoadText(connect, "sql2008r2.conv");
    // Thrown as an exception because ASSERT macros cannot be used in a function that returns a
    // value.
    if (!s.Database->Connect())
        throw std::runtime_error("no connection");
    TMSXMLSchemaColls& x = s.Database->XMLSchemaColls();
    // The class's own rule chooses the answers here. The rule itself is checked apart from this,
    // by the version text cases and by the statements counted in the golden test.
    const Views& views = TMSXMLSchemaColls::IsEarlyXmlCatalog(s.Database->GetServerVersionText()) ? kEarly : kCurrent;
    // The refresh statement is taken from the object instead of being repeated here, so the
    // recording follows it when it changes.
    s.Connection->LoadText(RecordedQuery(x.GetRefreshSQL({}, {}), kCollCols, collections) +
                           catalog.Conversation(views, ids));
    x.Refresh();
    return s;
}

// Compiles a document holding one or more xs:schema elements, re-encoded to
// UTF-16 as its declaration says, with lxml's XMLSchema and xmllint --schema
// (any exit but 5, "failed to compile"). A schema that imports none compiles
// on its own; one that imports another namespace of the collection (an
// import without a location, as the server keeps them) compiles with the
// others under a driver schema that imports each by its file, the way the
// server reads the collection as one set.
void ExpectCompiles(const std::string& text) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("all.xsd"), text);
    // The first line is the declaration, and each schema element is cut out by its prefix: the
    // back reference makes the closing tag match the opening one, such as xs1. The instance is a
    // bare <x/> that need not be valid, so xmllint may report it as invalid; only a schema that
    // does not compile counts. Each part goes to a file of its own, which the driver can import by
    // name.
    testsupport::RunPython(R"py(
import sys, re, subprocess
from lxml import etree
text = open(sys.argv[1], encoding='utf-8', newline='').read()
decl, rest = text.split('\n', 1)
parts = [m.group(0) for m in re.finditer(r'<(xs\d+):schema .*?</\1:schema >', rest, re.S)]
assert parts, 'no schema element'
inst = sys.argv[1] + '.xml'
open(inst, 'w').write('<x/>')
def compile(path):
    etree.XMLSchema(etree.parse(path))
    r = subprocess.run(['xmllint', '--noout', '--schema', path, inst], capture_output=True)
    assert r.returncode != 5, r.stderr
imports = []
for i, part in enumerate(parts):
    data = (decl + '\n' + part).encode('utf-16')
    path = sys.argv[1] + '.%d.xsd' % i
    open(path, 'wb').write(data)
    ns = re.match(r'<xs\d+:schema targetNamespace = "([^"]*)"', part)
    if re.search(r'<xs\d+:import ', part):
        assert ns, 'an importing schema without target namespace'
    else:
        compile(path)
    if ns:
        imports.append('<xs:import namespace="%s" schemaLocation="%s"/>' % (ns.group(1), path))
if len(imports) > 1 or any(re.search(r'<xs\d+:import ', p) for p in parts):
    driver = sys.argv[1] + '.set.xsd'
    open(driver, 'w').write('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">' + ''.join(imports) + '</xs:schema>')
    compile(driver)
)py", {dir.file("all.xsd")});
}

}  // namespace

TEST(MSXMLSchemaColls, RebuildsTextsThatEqualGoldenAndCompile) {
    const Catalog catalog = MakeCatalog();
    Server s = LoadCollections("10.00.1600", catalog);
    TMSXMLSchemaColls& x = s.Database->XMLSchemaColls();
    ASSERT_EQ(x.Count(), 3);
    // Text, outline and create script of the three collections are joined under header lines, so
    // one golden file covers them all.
    std::string all;
    for (int i = 0; i < x.Count(); ++i) {
        TMSXMLSchemaColl* c = x.Items(i);
        all += "-- " + c->Name() + " text\r\n" + c->SchemaText() + "-- " + c->Name() + " outline\r\n" +
               c->SchemaOutline() + "-- " + c->Name() + " create\r\n" + c->GetCreateSQL() + "\r\n";
        // The collection Empty has no text, and ExpectCompiles fails on a text without a schema
        // element.
        if (!c->SchemaText().empty())
            ExpectCompiles(c->SchemaText());
    }
    WriteGolden("xmlschemas2008.sql", all);
    EXPECT_EQ(all, ReadGolden("xmlschemas2008.sql"));

    // The first 2005 builds name the views differently; the text is the same.
    for (const char* version : {"9.00.1116", "9.00.1399"}) {
        // The two versions lie on either side of the change: 9.00.1116 uses the early names,
        // 9.00.1399 the current ones. The catalog is the same, so the texts must be equal.
        Server other = LoadCollections(version, catalog);
        TMSXMLSchemaColls& y = other.Database->XMLSchemaColls();
        ASSERT_EQ(y.Count(), 3) << version;
        for (int i = 0; i < y.Count(); ++i)
            EXPECT_EQ(y.Items(i)->SchemaText(), x.Items(i)->SchemaText()) << version;
        const auto sent = Sent(*other.Connection);
        const bool early = std::string(version) == "9.00.1116";
        // The component list of Orders must be read exactly once and from the right view. The
        // expectation comes from the version in the loop, not from IsEarlyXmlCatalog, so a wrong
        // choice there shows up here.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(kEarly.Components) + "65536"), early ? 1 : 0);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(kCurrent.Components) + "65536"), early ? 0 : 1);
    }
}

// sqlglot has no grammar for CREATE XML SCHEMA COLLECTION: the splitter and
// the golden texts are the checks (the text carries quotes and line breaks).
TEST(MSXMLSchemaColls, CreateScriptsSplitIntoTheirBatches) {
    Server s = LoadCollections("10.00.1600", MakeCatalog());
    std::vector<std::string> scripts;
    for (int i = 0; i < s.Database->XMLSchemaColls().Count(); ++i)
        scripts.push_back(s.Database->XMLSchemaColls().Items(i)->GetCreateSQL());
    // The scripts include that of Orders, whose comment and patterns make the splitting less
    // simple than a plain create would.
    ExpectBatchesOfUnparsedCreates(scripts);
}

TEST(MSXMLSchemaColls, EarlyViewNamesFromTheVersionText) {
    // Builds 852 and 1116 of 9.00 are early and 1399 is not. A higher major version is never early
    // here, and a text whose build number is missing or not a number counts as current.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Microsoft SQL Server  9.00.1116", true},   {"Microsoft SQL Server  9.00.1399.06", false},
        {"Microsoft SQL Server  10.00.1600.22", false}, {"Microsoft SQL Server  9.00.852", true},
        {"Microsoft SQL Server  9.00.", false},       {"Microsoft SQL Server  9.00.x", false},
        {"Microsoft SQL Server", false},              {"", false},
    };
    for (const auto& [text, early] : cases)
        EXPECT_EQ(TMSXMLSchemaColls::IsEarlyXmlCatalog(text), early) << text;
}

TEST(MSXMLSchemaColls, RowsInAnyOrderStillGiveASchemaThatCompiles) {
    // Reversed: children before the components that scope them, a scoping
    // id that names no component, and two components scoping each other.
    Catalog catalog = MakeCatalog();
    // Now Total (113) comes before its group (106), and the group before OrderType (105), so a
    // builder that expects a parent to be read before its children would lose them.
    std::reverse(catalog.Comps.begin(), catalog.Comps.end());
    catalog.Comps.push_back({120, 65536, 1, 999, 0, "Stray", "E", ""});
    // Components 121 and 122 name each other as scope. Following the scope ids upward never
    // reaches 0 here, so a walk needs another way to stop.
    catalog.Comps.push_back({121, 65536, 1, 122, 0, "", "M", ""});
    catalog.Comps.push_back({122, 65536, 1, 121, 0, "Loop", "E", ""});
    catalog.Placements.push_back({120, 16, "0", "", "1", "1"});
    Server s = LoadCollections("10.00.1600", catalog);
    TMSXMLSchemaColl* orders = s.Database->XMLSchemaColls().Items(1);
    ASSERT_EQ(orders->Name(), "Orders");
    // The odd components must not be dropped: Stray, Loop and the ordinary OrderType all have to
    // be in the text.
    for (const char* piece : {"name=\"Stray\"", "name=\"Loop\"", "name=\"OrderType\""})
        EXPECT_NE(orders->SchemaText().find(piece), std::string::npos) << piece;
    testsupport::TempDir dir;
    std::string utf8 = orders->SchemaText();
    // The text is held as single bytes although its declaration says UTF-16. The name of the
    // encoding is exchanged so that xmllint can read the file.
    utf8.replace(utf8.find("UTF-16"), 6, "UTF-8");
    testsupport::WriteFile(dir.file("o.xml"), utf8);
    // This run checks only that the text is well formed; whether it is a usable schema is checked
    // next.
    EXPECT_EQ(testsupport::Run({"xmllint", "--noout", dir.file("o.xml")}).exitCode, 0) << orders->SchemaText();
    ExpectCompiles(orders->SchemaText());
}

TEST(MSXMLSchemaColls, ScriptsCarryTheTextAndNameTheCollection) {
    Server s = LoadCollections("10.00.1600", MakeCatalog());
    TMSXMLSchemaColl* pair = s.Database->XMLSchemaColls().Items(2);
    ASSERT_EQ(pair->Name(), "Pair");
    // Replaces the loaded text with one that holds single quotes. Inside N'...' each of them is
    // doubled, so a='1' becomes a=''1''.
    pair->SetSchemaText("<x a='1'/>");
    EXPECT_EQ(pair->GetAlterSQL("Pair"), "ALTER XML SCHEMA COLLECTION [sales].[Pair] ADD N'<x a=''1''/>'\r\nGO");
    // The scripts use the name passed in, not the one loaded, and quote it for its place: in
    // brackets "]" is doubled, and as a string in the property target the apostrophe is.
    EXPECT_EQ(pair->GetDropSQL("Pa]ir"), "DROP XML SCHEMA COLLECTION [sales].[Pa]]ir]\r\nGO");
    EXPECT_EQ(pair->GetPropertyTarget("O'x"), "'schema', 'sales', 'XML SCHEMA COLLECTION', 'O''x'");
    // This statement takes no argument and uses the loaded name, as a string and not in brackets.
    EXPECT_NE(pair->GetOwnDependenciesSQL().find("WHERE xs.name = N'Pair' UNION SELECT"), std::string::npos);
}

TEST(MSXMLSchemaColls, AFailingDetailQueryFailsTheRefresh) {
    Catalog catalog = MakeCatalog();
    Server s = MakeServer({"sql2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSXMLSchemaColls& x = s.Database->XMLSchemaColls();
    // The error stands first in the text. Conversation still writes an answer for the facets of
    // 100, which is empty once they are erased.
    catalog.Facets.erase(100);
    std::string text = "@@ query\n" + std::string(kCurrent.Facets) + "100\n" +
                       "@@ error 42S02 208 Invalid object name 'sys.xml_schema_facets'.\n\n" +
                       RecordedQuery(x.GetRefreshSQL({}, {}), kCollCols, {kCollections[1]}) +
                       catalog.Conversation(kCurrent, {65536});
    // The collection list has only the row of Orders, so the refresh has to read SKU (100) and
    // meets the error. A partly built schema must not pass as a loaded one.
    s.Connection->LoadText(text);
    EXPECT_ANY_THROW(x.Refresh());
}

TEST(MSXMLSchemaColls, ASchemaWithoutTargetNamespaceDeclaresNone) {
    Catalog catalog = MakeCatalog();
    // The namespace row exists but its name is empty, which is how a schema without target
    // namespace is recorded here.
    catalog.Namespaces[{65539, 1}] = "";
    catalog.Comps.push_back({300, 65539, 1, 0, 0, "Note", "E", ""});
    catalog.Elements[300] = "0\t\\N\t0\t0\t0\t0\t0\t0\t0\t0";
    catalog.Placements.push_back({300, 16, "0", "", "1", "1"});
    // Collections and ids are passed in place of the defaults, so Bare is the only collection and
    // therefore item 0.
    Server s = LoadCollections("10.00.1600", catalog,
                               {"65539\tBare\t2010-01-02 03:04:05\t2010-01-02 03:04:05\tdbo\t\\N"}, {65539});
    const std::string& text = s.Database->XMLSchemaColls().Items(0)->SchemaText();
    EXPECT_EQ(text.find("targetNamespace"), std::string::npos) << text;
    // The null default leaves no default attribute behind, and the built-in type is written with
    // the prefix of the XML Schema namespace.
    EXPECT_NE(text.find("<xs1:element name=\"Note\" type=\"xs1:string\" ></xs1:element >"), std::string::npos) << text;
    ExpectCompiles(text);
}

TEST(MSXMLSchemaColls, ATypeOfTheOtherNamespaceIsImportedAndReferencedByPrefix) {
    // Cross: an element and an attribute of urn:a typed by a simple type of
    // urn:b (written after it), and an element of urn:b typed by its own.
    Catalog catalog = MakeCatalog();
    // Both names also occur in the collection Pair. Namespace ids are looked up together with the
    // collection, so the two sets do not mix.
    catalog.Namespaces[{65540, 1}] = "urn:a";
    catalog.Namespaces[{65540, 2}] = "urn:b";
    catalog.Comps.push_back({400, 65540, 1, 0, 0, "Item", "E", ""});
    catalog.Comps.push_back({401, 65540, 1, 0, 1, "Box", "K", "RESTRICTION"});
    // The attribute lies in the complex type Box (401), so the reference to the other namespace
    // also has to work inside a type and not only on a global element.
    catalog.Comps.push_back({402, 65540, 1, 401, 0, "code", "A", ""});
    catalog.Comps.push_back({410, 65540, 2, 0, 16, "Code", "S", "RESTRICTION"});
    catalog.Comps.push_back({411, 65540, 2, 0, 0, "Tag", "E", ""});
    catalog.Elements[400] = "0\t\\N\t0\t0\t0\t0\t0\t0\t0\t0";
    catalog.Elements[411] = "0\t\\N\t0\t0\t0\t0\t0\t0\t0\t0";
    catalog.Attributes[402] = "0\t\\N\t0";
    catalog.Types[401] = "0\t0\t0\t0\t0\t0\t0\t0";
    catalog.Types[410] = "0\t0\t0\t0\t0\t0\t0\t0";
    catalog.Facets[410] = {"PT\t0\t[A-Z]{2}[0-9]"};
    // All three placements lead to Code (410). Item (400) and the attribute code (402) reach it
    // from namespace 1, which needs an import, while Tag (411) is in namespace 2 like the type
    // itself.
    catalog.Placements.push_back({400, 410, "0", "", "1", "1"});
    catalog.Placements.push_back({402, 410, "0", "", "1", "1"});
    catalog.Placements.push_back({411, 410, "0", "", "1", "1"});
    Server s = LoadCollections("10.00.1600", catalog,
                               {"65540\tCross\t2010-01-02 03:04:05\t2010-01-02 03:04:05\tdbo\t\\N"}, {65540});
    TMSXMLSchemaColl* cross = s.Database->XMLSchemaColls().Items(0);
    ASSERT_EQ(cross->Name(), "Cross");
    // Text and outline share one golden file, divided by a header line.
    const std::string all = cross->SchemaText() + "-- outline\r\n" + cross->SchemaOutline();
    WriteGolden("xmlschemas_cross.xsd", all);
    EXPECT_EQ(all, ReadGolden("xmlschemas_cross.xsd"));
    // The schema of urn:a imports urn:b without a location, so it is compiled only through the
    // driver, together with the schema that declares Code.
    ExpectCompiles(cross->SchemaText());
}
