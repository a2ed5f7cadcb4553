// The catalog's XML file: written text checked by xmllint and python3's
// xml.etree, save-load-save stability, hand-written files in every form the
// reader accepts, and damaged files that must leave the catalog as it was.

#include <gtest/gtest.h>

#include <sstream>

#include "CatalogKit.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBXMLHelpers.h"
#include "support/TestSupport.h"

namespace {

using catalogkit::Catalog;

// A catalog with every element the writer knows. Empty loaded field lists
// are written as an empty "fields" element but read back as not loaded, so
// a round trip leaves them out.
void FillSample(Catalog& c, bool emptyFieldLists = true) {
    // The defaults match the prefixes of `orders`, so after a reload the bare name finds it only
    // if the defaults were saved too.
    c.SetDefaults("sales", {"dbo", "guest"});
    c.Container->CustomAggregateFunctions.Add(*c.Name("dbo.median"));
    auto* orders = c.Add("sales", "dbo", "orders");
    orders->SetAltName("Bestellungen");
    // The ampersand and angle brackets must be escaped in XML text. In the long description the
    // carriage return matters as well: an XML parser turns a raw CR LF into a single LF, so it
    // survives only if it is written in an escaped form.
    orders->Description = "Orders & <things>";
    orders->LongDescription = "line one\r\nline \"two\"";
    TvtMetadataField* id = orders->GetFields().AddFieldByName("id");
    id->FieldType = ftInteger;
    id->PrimaryKey = true;
    id->Nullable = false;
    TvtMetadataField* total = orders->GetFields().AddFieldByName("total");
    // This field sets the type name, size, precision, scale, read-only flag and alternative name,
    // so the round trip covers values that differ from those of a field just added.
    total->FieldType = ftBCD;
    total->FieldTypeName = "numeric";
    total->Size = 4;
    total->Precision = 18;
    total->Scale = 4;
    total->ReadOnly = true;
    total->AltName = "Summe";
    // The quotes make the name case-sensitive, and its letters cover two-byte and four-byte UTF-8,
    // blanks, brackets and single quotes. It is the third field, and tests read it back at index
    // 2.
    orders->GetFields().AddFieldByName("\"Zoë 😀 [x] 'q'\"");
    auto* lines = c.Add("sales", "dbo", "order_lines");
    lines->GetFields().AddFieldByName("order_id");
    // The relation belongs to `orders`: KeyFields names its own column id, ChildFields the column
    // order_id of order_lines. The two lists pair up by position.
    TvtMetadataRelation* r = orders->GetRelations().AddRelation();
    r->IsForeignKey = true;
    r->KeyFields.Add(*c.Name("id"));
    r->ChildFields.Add(*c.Name("order_id"));
    r->SetChildDatabase(c.Name("sales").get());
    r->SetChildSchema(c.Id("dbo").get());
    r->SetChildName(c.Id("order_lines").get());
    auto* empty = c.Add<TvtMetadataView>("", "guest", "nothing");
    empty->GetFields().Loaded = emptyFieldLists;  // loaded, no columns
    empty->System = true;
    empty->Visible = false;
    auto* proc = c.Add<TvtMetadataProcedure>("", "dbo", "p");
    proc->GetFields().Loaded = emptyFieldLists;
    auto* syn = c.Add<TvtMetadataSynonym>("", "dbo", "o");
    syn->SetRefDatabase(c.Name("sales").get());
    syn->SetRefSchema(c.Id("dbo").get());
    syn->SetRefName(c.Id("orders").get());
    auto* linked = c.Add("", "", "remote");
    linked->SetLinkName(c.Id("srv").get());
    linked->GetFields().AddFieldByName("x");
}

// The catalog saved offline (as it is), loaded into `into`, which must save
// the same text again; answers the text.
std::string SaveAndReload(TvtMetadataContainer& c, Catalog& into) {
    // An offline save writes what the catalog holds and does not try to load missing columns. Both
    // catalogs need the flag, or the two texts could not be compared without a metadata provider.
    c.SetOffline(true);
    const std::string saved = c.SaveToXMLText();
    into.Container->LoadFromXMLText(saved);
    into.Container->SetOffline(true);
    // Comparing the whole text covers everything the writer puts out, so a value that is written
    // but lost in reading shows up here.
    EXPECT_EQ(into.Container->SaveToXMLText(), saved);
    return saved;
}

// One line per object, field and relation, as python lists them below.
std::string DumpCatalog(TvtMetadataContainer& c) {
    // The line layout must stay the same as in the Python script's print calls, since the two
    // outputs are compared as text. The flags are bools, which the stream writes as 0 or 1, like
    // %d does in Python.
    std::ostringstream out;
    for (int i = 0; i < c.GetCount(); ++i) {
        TvtMetadataObject* o = c.GetObject(i);
        out << "object|" << o->GetXMLTag() << "|" << o->GetSchemaName() << "|" << o->GetObjectName() << "\n";
        TvtMetadataFieldsList& f = o->GetFields();
        for (int k = 0; k < f.GetCount(); ++k) {
            TvtMetadataField* x = f.GetField(k);
            out << "field|" << o->GetObjectName() << "|" << x->GetName().GetUnquotedText() << "|" << static_cast<int>(x->FieldType) << "|"
                << x->Size << "|" << x->PrimaryKey << "|" << x->Nullable << "\n";
        }
        TvtMetadataRelationsList& r = o->GetRelations();
        for (int k = 0; k < r.GetCount(); ++k) {
            TvtMetadataRelation* x = r.GetRelation(k);
            // Only the first pair of each relation is listed, so a relation needs at least one key
            // field and one child field to be dumped. The script likewise takes the first
            // field_name of each list.
            out << "relation|" << o->GetObjectName() << "|" << x->KeyFields.Items(0)->GetUnquotedText() << "|"
                << x->GetChildName().GetText() << "|" << x->ChildFields.Items(0)->GetUnquotedText() << "\n";
        }
    }
    return out.str();
}

// Lists the saved file through Python's own XML parser, independent of the reader under test.
// Items are reversed because a name is stored with its last part first. Absent elements get the
// defaults of the format: size 0, not a primary key, nullable. The tests against None matter,
// since ElementTree treats an element without children as false.
constexpr const char* kEtreeDump = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == 'metadata'
def name(e):
    return '.'.join(i.get('name') for i in reversed(e.findall('item'))) if e is not None else ''
for o in root:
    if o.tag not in ('table', 'view', 'procedure', 'synonym'):
        continue
    schema = o.find('schema')
    oname = o.find('name').get('name')
    print('object|%s|%s|%s' % (o.tag, schema.get('name') if schema is not None else '', oname))
    fields = o.find('fields')
    for f in (fields if fields is not None else []):
        def val(tag, default):
            e = f.find(tag)
            return e.text if e is not None else default
        print('field|%s|%s|%s|%s|%d|%d' % (oname, name(f.find('name')), f.find('type').text, val('size', '0'),
              val('primary_key', '0') == '1', val('nullable', '1') == '1'))
    rels = o.find('relations')
    for r in (rels if rels is not None else []):
        print('relation|%s|%s|%s|%s' % (oname, name(r.find('key_fields/field_name')), r.find('child_name').get('name'),
              name(r.find('child_fields/field_name'))))
)";

TEST(MetadataXml, SavedTextIsWellFormedAndListsWhatTheCatalogHolds) {
    Catalog c;
    // Fills the sample with the empty field lists marked as loaded, so the view is written with
    // the empty "fields" element checked below.
    FillSample(c);
    c.Container->SetOffline(true);
    const std::string xml = c.Container->SaveToXMLText();
    // With position 0, rfind tries only the start of the text, so a result of 0 means that the
    // text begins with this tag.
    EXPECT_EQ(xml.rfind("<metadata xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=", 0), 0u)
        << xml.substr(0, 200);
    testsupport::TempDir dir;
    const std::string path = dir.file("catalog.xml");
    testsupport::WriteFile(path, xml);
    // A machine without xmllint skips only this check; the comparison through Python that follows
    // still runs.
    if (testsupport::HaveProgram("xmllint")) {
        auto lint = testsupport::Run({"xmllint", "--noout", path});
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
    }
    auto py = testsupport::RunPython(kEtreeDump, {path});
    EXPECT_EQ(py.out, DumpCatalog(*c.Container)) << py.err;

    // Element forms the file promises.
    EXPECT_NE(xml.find("<default_database><item name=\"sales\" case_sens=\"false\"/></default_database>"), std::string::npos);
    EXPECT_NE(xml.find("<type platform=\"delphi\">3</type>"), std::string::npos);
    // Fixes the whole element, including the order of its parts: schema, name, flags, fields. The
    // view has no database, and no element is written for it.
    EXPECT_NE(xml.find("<view><schema name=\"guest\" case_sens=\"false\"/><name name=\"nothing\" case_sens=\"false\"/>"
                       "<system>1</system><visible>0</visible><fields/></view>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<relation type=\"fk\"><key_fields><field_name><item name=\"id\""), std::string::npos);
    EXPECT_NE(xml.find("<dblink name=\"srv\""), std::string::npos);
}

TEST(MetadataXml, SaveLoadSaveGivesTheSameText) {
    Catalog a;
    FillSample(a, false);
    Catalog b;
    // The returned text is not needed here, because SaveAndReload itself checks that the second
    // save equals the first. The dumps then compare the objects in memory, which would also show
    // an error made alike in both saves.
    SaveAndReload(*a.Container, b);
    EXPECT_EQ(DumpCatalog(*b.Container), DumpCatalog(*a.Container));

    TvtMetadataObject* orders = b.Container->FindObject(*b.Name("orders"));
    ASSERT_NE(orders, nullptr) << "found through the loaded default database and schema";
    EXPECT_EQ(orders->GetFullName().GetText(), "sales.dbo.orders");
    EXPECT_EQ(orders->GetAltName(), "Bestellungen");
    EXPECT_EQ(b.Container->FindObjectByAltName("bestellungen"), orders);
    EXPECT_EQ(orders->LongDescription, "line one\r\nline \"two\"");
    EXPECT_TRUE(orders->GetFields().Loaded);
    EXPECT_EQ(orders->GetFields().GetField(2)->GetName().GetUnquotedText(), "Zoë 😀 [x] 'q'");
    // The quotes are not part of the unquoted text, so the case-sensitive flag is what has to
    // carry over for the name to be the same identifier.
    EXPECT_TRUE(static_cast<TastTokenIdentifier*>(orders->GetFields().GetField(2)->GetName().GetToken(0))->GetCaseSensitive());
    Catalog e;
    e.Container->LoadFromXMLText("<metadata><view><name name=\"nothing\"/><fields/></view></metadata>");
    EXPECT_FALSE(e.Container->GetObject(0)->GetFields().Loaded) << "an empty fields element reads back as not loaded";
    auto* syn = dynamic_cast<TvtMetadataSynonym*>(b.Container->FindObject(*b.Name("dbo.o")));
    ASSERT_NE(syn, nullptr);
    // The file holds only the names a synonym refers to, and they are resolved in the catalog that
    // was loaded. The result must be the new orders object in b, not the one in a.
    EXPECT_EQ(syn->GetReferencedObject(), orders);
    EXPECT_EQ(b.Container->CustomAggregateFunctions.Count(), 1);
}

std::string Doc(const std::string& objects) {
    // Puts an XML declaration and a comment before the root, so each text built here also makes
    // the reader pass over both.
    return "<?xml version=\"1.0\"?>\n<!-- hand written -->\n<metadata>" + objects + "</metadata>";
}

TEST(MetadataXml, HandWrittenTypeCodesBooleansAndDefaults) {
    // The platform is compared without case, and a missing or unknown platform accepts a number:
    // both `<type>3</type>` and the one for cobol give ftInteger. Without a platform a name such
    // as Int32 works too. A code that cannot be used gives ftUnknown and no error, unlike a bad
    // size or boolean, which refuses the whole file.
    struct Case {
        std::string typeElement;
        TFieldType expected;
    } cases[] = {
        {"<type platform=\"net\">Int32</type>", ftInteger},
        {"<type platform=\"NET\">String</type>", ftWideString},
        {"<type platform=\"java\">12</type>", ftString},
        {"<type platform=\"java\">x</type>", ftUnknown},
        {"<type>3</type>", ftInteger},
        {"<type>Int32</type>", ftInteger},
        {"<type/>", ftUnknown},
        {"<type platform=\"delphi\">11</type>", ftDateTime},
        {"<type platform=\"delphi\">abc</type>", ftUnknown},
        {"<type platform=\"delphi\">42</type>", ftUnknown},
        {"<type platform=\"delphi\">-1</type>", ftUnknown},
        {"<type platform=\"cobol\">3</type>", ftInteger},
        {"", ftUnknown},
    };
    for (const auto& k : cases) {
        // A new catalog for each case keeps an earlier result from standing in for a failed load.
        Catalog c;
        c.Container->LoadFromXMLText(Doc("<table><name name=\"t\"/><fields><field><name><item name=\"f\"/></name>" +
                                         k.typeElement + "</field></fields></table>"));
        ASSERT_EQ(c.Container->GetCount(), 1) << k.typeElement;
        TvtMetadataField* f = c.Container->GetObject(0)->GetFields().GetField(0);
        EXPECT_EQ(f->FieldType, k.expected) << k.typeElement;
        EXPECT_FALSE(f->PrimaryKey);
        EXPECT_TRUE(f->Nullable) << "missing nullable reads as true";
        EXPECT_FALSE(f->ReadOnly);
    }

    Catalog c;
    // Only the first table counts. The unknown element inside it is passed over, as are the
    // "object" element and "Table", since tag names are matched with case. Booleans may be written
    // as numbers, where -1 is true, or as words in mixed case, and the relation type "FK" is
    // matched without case.
    c.Container->LoadFromXMLText(Doc(
        "<table><name name=\"t\" case_sens=\"-1\"/><unknown>x</unknown><system>TRUE</system><visible>0</visible>"
        "<fields><field><name><item name=\"a\" case_sens=\"True\"/></name><primary_key>-1</primary_key>"
        "<nullable>false</nullable><size>12</size></field></fields>"
        "<relations><relation type=\"FK\"><child_name name=\"c\"/></relation><relation/></relations></table>"
        "<object><name name=\"ignored\"/></object><Table><name name=\"ignored too\"/></Table>"));
    ASSERT_EQ(c.Container->GetCount(), 1);
    TvtMetadataObject* t = c.Container->GetObject(0);
    EXPECT_TRUE(t->GetName().GetCaseSensitive());
    EXPECT_TRUE(t->System);
    EXPECT_FALSE(t->Visible);
    TvtMetadataField* a = t->GetFields().GetField(0);
    EXPECT_TRUE(a->PrimaryKey);
    EXPECT_FALSE(a->Nullable);
    EXPECT_EQ(a->Size, 12);
    ASSERT_EQ(t->GetRelations().GetCount(), 2);
    EXPECT_TRUE(t->GetRelations().GetRelation(0)->IsForeignKey);
    EXPECT_FALSE(t->GetRelations().GetRelation(1)->IsForeignKey);
    EXPECT_EQ(t->GetRelations().GetRelation(1)->GetKeyCardinality(), cardOne) << "missing cardinalities: one to many";
    EXPECT_EQ(t->GetRelations().GetRelation(1)->GetChildCardinality(), cardMany);
}

TEST(MetadataXml, LoadingWithoutCustomAggregatesKeepsThoseHeld) {
    Catalog c;
    c.Container->CustomAggregateFunctions.Add(*c.Name("median"));
    // The file does not mention custom aggregates, so the function median must stay.
    c.Container->LoadFromXMLText(Doc("<table><name name=\"t\"/></table>"));
    EXPECT_EQ(c.Container->CustomAggregateFunctions.Count(), 1);
    // Once the element is present it replaces the list and does not add to it: the count stays 1
    // and the entry is now mode.
    c.Container->LoadFromXMLText(
        Doc("<custom_aggregate_functions><custom_aggregate_function><item name=\"mode\"/></custom_aggregate_function>"
            "</custom_aggregate_functions>"));
    ASSERT_EQ(c.Container->CustomAggregateFunctions.Count(), 1);
    EXPECT_EQ(c.Container->CustomAggregateFunctions.Items(0)->GetText(), "mode");
}

// Each damaged text is refused with the message and leaves the catalog as it was.
TEST(MetadataXmlDamage, ADamagedFileLeavesThePreviousCatalog) {
    // `message` is the start of the expected error text; an empty one accepts whatever message
    // comes with the exception. In the case with size "big" the first table is good and only the
    // second fails, so a load that stored objects as it read them would leave table a behind.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Error parsing XML: "},
        {"<metadata><table><name name=\"t\"/></metadata>", "Error parsing XML: "},
        {"<metadata><table><name name=\"t\"/></table>", "Error parsing XML: "},
        {"<metadata><table><name name=\"t/></table></metadata>", "Error parsing XML: "},
        {"<metadata><table><name name=t/></table></metadata>", "Error parsing XML: "},
        {"<Metadata><table><name name=\"t\"/></table></Metadata>", "Bad XML file: tag \"metadata\" not found."},
        {"<catalog/>", "Bad XML file: tag \"metadata\" not found."},
        {Doc("<table><name name=\"a\"/></table><table><name name=\"b\"/><fields><field><size>big</size></field></fields></table>"),
         "'big' is not a valid integer value"},
        {Doc("<table><name name=\"a\"/><system>maybe</system></table>"), "'maybe' is not a valid boolean value"},
        {Doc("<table><name name=\"a\" case_sens=\"yes\"/></table>"), "'yes' is not a valid boolean value"},
        {Doc("<view><name name=\"v\"/><expression>select ( from</expression></view>"), "Invalid FROM object expression"},
        {Doc("<table><name name=\"a\"/><fields><field><name><item name=\"f\"/></name><expression>+</expression></field></fields></table>"),
         ""},
    };
    for (const auto& k : cases) {
        Catalog c;
        // The previous catalog holds defaults, an object with a field and a custom aggregate, so
        // the comparison of saved texts notices a loss in each of them.
        c.SetDefaults("keep", {"me"});
        c.Add("", "", "before", {"x"});
        c.Container->CustomAggregateFunctions.Add(*c.Name("median"));
        // The flag is set before the first save, so that `was` and the text after the failed load
        // are written the same way.
        c.Container->SetOffline(true);
        const std::string was = c.Container->SaveToXMLText();
        try {
            c.Container->LoadFromXMLText(k.text);
            ADD_FAILURE() << "accepted: " << k.text;
        } catch (const Exception& e) {
            if (!k.message.empty()) {
                EXPECT_EQ(std::string(e.what()).rfind(k.message, 0), 0u) << k.text << " -> " << e.what();
            }
        }
        EXPECT_EQ(c.Container->SaveToXMLText(), was) << k.text;
        EXPECT_NE(c.Container->FindObject(*c.Name("before")), nullptr);
    }
}

TEST(MetadataXmlDamage, CutsAndFlipsOfAGoodFileNeverCrash) {
    Catalog good;
    FillSample(good);
    good.Container->SetOffline(true);
    const std::string xml = good.Container->SaveToXMLText();
    int refused = 0;
    // At every seventh byte the file is damaged in three ways: cut off there, with that byte
    // replaced by a control character, and with an extra < put in. The first cut, at 0, gives an
    // empty text. `cut` stays below the size, so the substr from cut + 1 cannot go out of range.
    for (size_t cut = 0; cut < xml.size(); cut += 7) {
        for (const std::string& text : {xml.substr(0, cut), xml.substr(0, cut) + "\x01" + xml.substr(cut + 1),
                                        xml.substr(0, cut) + "<" + xml.substr(cut)}) {
            Catalog c;
            // Only Exception counts as a refusal; another type would leave the test and fail it.
            // The catalog was new, so after a refused load it must still hold no objects.
            try {
                c.Container->LoadFromXMLText(text);
            } catch (const Exception&) {
                ++refused;
                EXPECT_EQ(c.Container->GetCount(), 0);
                continue;
            }
            // What loads saves: with a clear error for columns that cannot be
            // loaded here, and offline as it is, to a text that loads again
            // to itself.
            try {
                // This save is not offline and may have to load columns, which can fail without a
                // provider. Either outcome is accepted, as long as the catalog can still be saved
                // offline afterwards.
                c.Container->SaveToXMLText();
            } catch (const Exception&) {
            }
            Catalog again;
            SaveAndReload(*c.Container, again);
        }
    }
    // Makes sure that the damage reached the refusal branch at all, and that the loop did not pass
    // only because every text loaded.
    EXPECT_GT(refused, 0);
}

// Control characters in an expression, a description and a name cannot
// stand in XML 1.0: they are written in hexadecimal, the file stays
// well-formed for xmllint, and what was saved loads as it was.
TEST(MetadataXml, TextsXmlCannotHoldLoadAsSaved) {
    Catalog a;
    TvtMetadataObject* t = a.Add("", "", "t", {"x"});
    TvtMetadataField* f = t->GetFields().AddFieldByName("calc");
    const std::string expression = "'a\x01b' + x";
    f->SetExpression(expression);
    // XML allows the tab but not the bell, and one such character is enough for the whole text to
    // be written in hexadecimal.
    f->ShortDescription = "bell\x07 and tab\t";
    t->Description = "plain";
    // The control character stands inside quotes, so it becomes part of an identifier. Names
    // therefore need the same treatment as element text, which the last check on the fields
    // confirms.
    t->GetFields().AddFieldByName("\"c\x1f\"");
    Catalog b;
    const std::string xml = SaveAndReload(*a.Container, b);
    EXPECT_NE(xml.find("<expression encoding=\"hex\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<descr>plain</descr>"), std::string::npos) << "what XML holds is written as text";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("c.xml"), xml);
    if (testsupport::HaveProgram("xmllint")) {
        auto lint = testsupport::Run({"xmllint", "--noout", dir.file("c.xml")});
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
    }
    TvtMetadataFieldsList& fields = b.Container->GetObject(0)->GetFields();
    // The fields are x, calc and the quoted name, in the order they were added; the indexes below
    // depend on it.
    ASSERT_EQ(fields.GetCount(), 3);
    EXPECT_EQ(fields.GetField(1)->GetExpression(), expression);
    EXPECT_EQ(fields.GetField(1)->ShortDescription, "bell\x07 and tab\t");
    EXPECT_EQ(fields.GetField(2)->GetName().GetUnquotedText(), "c\x1f");
    // Damaged hexadecimal text is refused like any value that does not convert.
    Catalog d;
    // G is not a hexadecimal digit, so the text cannot be turned back into bytes.
    EXPECT_THROW(d.Container->LoadFromXMLText(Doc("<table><name name=\"a\"/><descr encoding=\"hex\">4G</descr></table>")),
                 EConvertError);
}

// A catalog whose objects read their own columns (a view over itself, two
// views over each other, synonyms in a ring) gives a clear error when it is
// saved, not an endless descent; with nothing to load, it saves as it is.
TEST(MetadataXml, ObjectsWhoseColumnsDependOnThemselvesGiveAClearError) {
    // Each case closes a circle: v needs its own columns, v needs w and w needs v, or synonym s
    // leads to u and back to s. The synonyms end in another message because their columns would
    // have to come from a metadata provider, and there is none.
    struct Case {
        const char* objects;
        const char* message;
    } cases[] = {
        {"<view><name name=\"v\"/><expression>v</expression></view>", "Invalid FROM object expression"},
        {"<view><name name=\"v\"/><expression>w</expression></view><view><name name=\"w\"/><expression>v</expression></view>",
         "Invalid FROM object expression"},
        {"<synonym><name name=\"s\"/><ref_name name=\"u\"/></synonym><synonym><name name=\"u\"/><ref_name name=\"s\"/></synonym>",
         "Metadata provider is not specified"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.objects);
        catalogkit::SelectCatalog c;
        c.Container->LoadFromXMLText(Doc(k.objects));
        // Loading the file succeeds, since it stores the expressions without working out columns.
        // The circle is met only when a save that is not offline asks for them.
        try {
            c.Container->SaveToXMLText();
            ADD_FAILURE() << "saved";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(k.message, 0), 0u) << e.what();
        }
        // Offline, no columns are looked up, so the same catalog saves, and its text loads again
        // with as many objects.
        c.Container->SetOffline(true);
        catalogkit::SelectCatalog again;
        again.Container->LoadFromXMLText(c.Container->SaveToXMLText());
        EXPECT_EQ(again.Container->GetCount(), c.Container->GetCount());
    }
}

TEST(MetadataXml, NameFormsOfIdentifiersAndLists) {
    Catalog c;
    auto name = c.Name("sales.dbo.\"Or ders\"");
    auto e = QualifiedNameToXML(*name, "n");
    // The items run from the last part to the first. The quoted part is written without its quotes
    // and with case_sens true, and its blank is kept.
    EXPECT_EQ(e->GetXML(),
              "<n><item name=\"Or ders\" case_sens=\"true\"/><item name=\"dbo\" case_sens=\"false\"/>"
              "<item name=\"sales\" case_sens=\"false\"/></n>");
    std::istringstream in(e->GetXML());
    TXMLReader reader(in);
    // Has to be set before Parse. The root element is then kept as a child of the document, so
    // GetChild(0) is the element n itself and not its first item.
    reader.KeepRootElement = true;
    reader.Parse();
    auto back = TastNodeBase::New<TSQLQualifiedName>(&c.Context);
    QualifiedNameFromXML(*back, *reader.Root().GetChild(0));
    // The text is the same only if the quotes come back around Or ders, although the file holds no
    // more than the bare name and the flag.
    EXPECT_EQ(back->GetText(), name->GetText());
    EXPECT_TRUE(XMLTextToBool("-1"));
    EXPECT_FALSE(XMLTextToBool("FALSE"));
    // A word that is not a known boolean throws and is not read as false, so a wrong value in a
    // file is reported instead of changing a flag unnoticed.
    EXPECT_THROW(XMLTextToBool("yes"), EConvertError);
}

}  // namespace
