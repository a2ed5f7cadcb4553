// The fields list's rules over a catalog read from XML (the sample
// database's catalog has no type names, sizes or keys): the type column's
// text under the SQL Server rules, the name and description columns, the
// drag threshold, and which field drops may make a link.

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "querybuilder/core/ModelKit.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/designer/vtQBFieldsLogic.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

using namespace vtqbfields;

// Checks the rules behind the fields list. The first four tests build a Fixture, which loads this
// XML catalog and a four-table query into a sample model and hands out datasources, fields and
// drag ends by position and name. Three text functions turn a field into its column texts;
// FindLinkRelation looks a field pair up in the catalog, and DecideLinkDrop weighs such a relation
// together with the link mode, the type check and a lookup of links already held. The last test
// uses the sample model's own catalog and follows a field into the select list and out again, with
// the host's events asked first.
const char* const CatalogXml = R"(<?xml version="1.0"?>
<metadata>
 <table><name name="customers"/><fields>
  <field><name><item name="id"/></name><type>3</type><type_name>int</type_name><primary_key>1</primary_key></field>
  <field><name><item name="name"/></name><type>1</type><type_name>VARCHAR</type_name><size>50</size>
   <alt_name>Customer name</alt_name><descr>short</descr><long_descr>the long one</long_descr></field>
  <field><name><item name="credit"/></name><type>8</type><type_name>decimal</type_name><size>9</size>
   <precision>10</precision><scale>2</scale></field>
  <field><name><item name="code"/></name><type>2</type></field>
  <field><name><item name="blob"/></name><type>1</type><type_name>text</type_name><size>16</size></field>
 </fields>
 <relations><relation type="fk"><key_fields><field_name><item name="id"/></field_name></key_fields>
  <child_name name="orders"/><child_fields><field_name><item name="customer_id"/></field_name></child_fields>
 </relation></relations></table>
 <table><name name="orders"/><fields>
  <field><name><item name="id"/></name><type>3</type></field>
  <field><name><item name="customer_id"/></name><type>3</type></field>
  <field><name><item name="code"/></name><type>3</type></field>
 </fields></table>
 <table><name name="order_lines"/><fields>
  <field><name><item name="order_id"/></name><type>3</type></field>
  <field><name><item name="qty"/></name><type>2</type></field>
 </fields>
 <relations><relation type="fk"><key_fields><field_name><item name="order_id"/></field_name></key_fields>
  <child_name name="orders"/><child_fields><field_name><item name="id"/></field_name></child_fields>
 </relation></relations></table>
</metadata>)";

// Built afresh by each test that uses it, so a test may change a field's size, type or name
// without disturbing another. The datasources are plain pointers into the query: they hold as long
// as the model lives and no new SQL is loaded.
struct Fixture {
    modelkit::SampleModel m;
    std::vector<TvtDatasource*> ds;
    Fixture() {
        m.Container->LoadFromXMLText(CatalogXml);
        // The tests address tables by their place in this FROM list: 0 is customers c, 1 orders, 2
        // order_lines, and 3 customers again as c2, which gives two datasources over one table.
        m.Query->LoadFromSQL("SELECT c.id FROM customers c, orders o, order_lines l, customers c2");
        ds = m.Part()->GetDatasources();
    }
    // Gives nullptr when the table has no field of that name; a position past the last datasource
    // throws from at().
    TvtMetadataField* F(int d, const std::string& name) {
        TvtMetadataFieldsList* list = ds.at(static_cast<size_t>(d))->GetFieldsList();
        const int i = list->IndexOfName(name);
        return i < 0 ? nullptr : list->GetField(i);
    }
    // An empty name stands for the all-columns item, which has no field. A misspelled name also
    // ends as nullptr through F and would quietly test the all-columns case instead.
    TvtLinkDragEnd End(int d, const std::string& field) { return {ds.at(static_cast<size_t>(d)), field.empty() ? nullptr : F(d, field), true}; }
};

TEST(FieldsListTexts, TypeColumnUnderTheSqlServerRules) {
    Fixture f;
    // Stops here if a table is missing, since the positions used with F would then mean other
    // tables.
    ASSERT_EQ(f.ds.size(), 4u);
    TvtMSSQLSyntaxProvider mssql;
    struct Case {
        const char* field;
        TvtFieldTypeCase letterCase;
        const char* expected;
    };
    // The letter case is applied to the lower-cased type name: VARCHAR with size 50 is taken as
    // varchar and shows as Varchar(50). For credit the size 9 is passed over, and precision 10
    // with scale 2 gives (10,2).
    const Case cases[] = {
        {"name", ftcCapitalize, "Varchar(50)"},
        {"name", ftcUpperCase, "VARCHAR(50)"},
        {"name", ftcLowerCase, "varchar(50)"},
        {"name", ftcAsIs, "varchar(50)"},  // the type name is taken in lower case
        {"credit", ftcCapitalize, "Decimal(10,2)"},  // precision wins over size
        {"id", ftcCapitalize, "Int"},              // no length for int
        {"blob", ftcAsIs, "text"},                 // text takes no length here
    };
    for (const Case& c : cases) {
        TvtMetadataField* field = f.F(0, c.field);
        // FieldTypeText accepts nullptr and returns an empty text, so a missing field has to stop
        // the test here to show the real cause.
        ASSERT_TRUE(field) << c.field;
        EXPECT_EQ(FieldTypeText(field, &mssql, c.letterCase), c.expected) << c.field;
    }
    // Without a type name: the field type's display name and no length.
    TvtMetadataField* code = f.F(0, "code");
    // With a size set, the next check proves that the length is left out for want of a type name,
    // not for want of a size.
    code->Size = 5;
    EXPECT_EQ(FieldTypeText(code, &mssql, ftcAsIs), GetFieldTypeName(ftSmallint));
    // Two empty names would make the comparison above pass as well, so the display name itself
    // must have text.
    EXPECT_FALSE(GetFieldTypeName(ftSmallint).empty());
    // The generic rule writes no type with a length.
    EXPECT_EQ(FieldTypeText(f.F(0, "name"), &f.m.Dialect, ftcAsIs), "varchar");
    // Precision and scale do not count as a length: decimal keeps its (10,2) under the generic
    // rule, where varchar loses its 50.
    EXPECT_EQ(FieldTypeText(f.F(0, "credit"), &f.m.Dialect, ftcAsIs), "decimal(10,2)");
    EXPECT_EQ(FieldTypeText(f.F(0, "name"), &mssql, ftcAsIs, "[", "]"), "[varchar(50)]");
    EXPECT_EQ(FieldTypeText(nullptr, &mssql, ftcAsIs, "[", "]"), "") << "the all-columns item";
    TvtMetadataField* empty = f.F(0, "code");
    // This is the same field object as code above, still without a type name. The expected value
    // is worked out from GetFieldTypeName because the brackets depend on it: they surround a
    // non-empty name and vanish with an empty one.
    empty->FieldType = ftUnknown;
    EXPECT_EQ(FieldTypeText(empty, &mssql, ftcAsIs, "[", "]"), GetFieldTypeName(ftUnknown).empty() ? "" : "[" + GetFieldTypeName(ftUnknown) + "]");
}

TEST(FieldsListTexts, NameAndDescriptionColumns) {
    Fixture f;
    TvtMetadataField* name = f.F(0, "name");
    EXPECT_EQ(FieldNameText(nullptr, true), "*");
    EXPECT_EQ(FieldNameText(name, false), "name");
    // The flag asks for the alternate name, here the catalog's alt_name, in place of the field's
    // own.
    EXPECT_EQ(FieldNameText(name, true), "Customer name");
    EXPECT_EQ(FieldNameText(f.F(0, "id"), true, "<", ">"), "<id>") << "no alternate name: the name";
    EXPECT_EQ(FieldDescriptionText(name, false, "(", ")"), "(short)");
    // For descriptions the flag chooses between two stored texts: false gives descr, true gives
    // long_descr.
    EXPECT_EQ(FieldDescriptionText(name, true), "the long one");
    EXPECT_EQ(FieldDescriptionText(f.F(0, "id"), false, "(", ")"), "()") << "prefix and suffix show when empty";
    EXPECT_EQ(FieldDescriptionText(nullptr, false, "(", ")"), "");
    // A 500-character name comes through whole (the list elides it).
    name->AltName = std::string(500, 'x');
    EXPECT_EQ(FieldNameText(name, true).size(), 500u);
}

TEST(FieldsListDrag, ThresholdAndRelations) {
    // Threshold 4: squared distance 16 does not start a drag, 17 does.
    EXPECT_FALSE(FieldDragStarts(10, 10, 14, 10, 4));
    EXPECT_FALSE(FieldDragStarts(10, 10, 10, 6, 4));
    // Both axes count together: 4 across and 1 down give 16 + 1 = 17, although neither distance
    // alone exceeds 4.
    EXPECT_TRUE(FieldDragStarts(10, 10, 14, 11, 4));
    EXPECT_TRUE(FieldDragStarts(10, 10, 5, 10, 4));

    Fixture f;
    TvtMetadataObject* customers = f.ds[0]->GetMetadataObject();
    TvtMetadataObject* orders = f.ds[1]->GetMetadataObject();
    // A null object would make the lookups below return nothing, and customers is dereferenced to
    // reach its relations.
    ASSERT_TRUE(customers && orders);
    TvtMetadataRelation* r = FindLinkRelation(customers, f.F(0, "id"), orders, f.F(1, "customer_id"));
    ASSERT_TRUE(r);
    // Compares pointers: the lookup returns the catalog's own relation object, the one stored
    // under customers, not a copy of it.
    EXPECT_EQ(r, customers->GetRelations().GetRelation(0));
    // The reverse direction finds the same relation on the key object.
    EXPECT_EQ(FindLinkRelation(orders, f.F(1, "customer_id"), customers, f.F(0, "id")), r);
    // Both ends of the pair must match. Here the key field id fits but the child field should be
    // customer_id; in the next line the child fits and the key does not.
    EXPECT_FALSE(FindLinkRelation(customers, f.F(0, "id"), orders, f.F(1, "id")));
    EXPECT_FALSE(FindLinkRelation(customers, f.F(0, "code"), orders, f.F(1, "customer_id")));
    // The two fields alone would match the relation, but without the object that holds it there is
    // nothing to search.
    EXPECT_FALSE(FindLinkRelation(nullptr, f.F(0, "id"), orders, f.F(1, "customer_id")));
    // Keyed on order_lines, child orders.
    EXPECT_TRUE(FindLinkRelation(f.ds[1]->GetMetadataObject(), f.F(1, "id"), f.ds[2]->GetMetadataObject(),
                                 f.F(2, "order_id")));
}

TEST(FieldsListDrag, WhichDropsMakeALink) {
    Fixture f;
    // One link held: orders.customer_id -> customers.id.
    std::set<std::tuple<TvtDatasource*, const TvtMetadataField*, TvtDatasource*, const TvtMetadataField*>> links{
        {f.ds[1], f.F(1, "customer_id"), f.ds[0], f.F(0, "id")}};
    // The set knows the pair in one direction, so asking with the ends swapped answers false. The
    // row "linked the other way already" is therefore refused because DecideLinkDrop asks in both
    // directions.
    const TvtLinkExists exists = [&](TvtDatasource* a, const TvtMetadataField* fa, TvtDatasource* b,
                                     const TvtMetadataField* fb) { return links.count({a, fa, b, fb}) > 0; };
    using M = TvtLinkDropMode;
    struct Case {
        const char* what;
        int sd;
        const char* sf;
        int td;
        const char* tf;
        M mode;
        bool compatibleOnly;
        bool accept;
        // Checked apart from accept because a relation is reported even when the drop is refused,
        // as under "links denied". A caller must test Accept and not take a relation for
        // permission.
        bool relation;
    };
    // The same-datasource rule compares datasources, not tables: 0 and 3 are both customers, yet a
    // link between them is accepted. The type rows pair orders.code, type 3, with qty, type 2:
    // refused when compatible types are required, accepted otherwise.
    const Case cases[] = {
        {"related fields", 2, "order_id", 1, "id", M::Allow, false, true, true},
        {"unrelated fields", 0, "name", 2, "qty", M::Allow, false, true, false},
        {"same datasource", 0, "id", 0, "code", M::Allow, false, false, false},
        {"same table, other alias", 0, "id", 3, "id", M::Allow, false, true, false},
        {"onto the all-columns item", 0, "id", 1, "", M::Allow, false, false, false},
        {"from the all-columns item", 0, "", 1, "id", M::Allow, false, false, false},
        {"linked this way already", 1, "customer_id", 0, "id", M::Allow, false, false, true},
        {"linked the other way already", 0, "id", 1, "customer_id", M::Allow, false, false, true},
        {"relations only, no relation", 0, "name", 2, "qty", M::RelationsOnly, false, false, false},
        {"relations only, relation", 2, "order_id", 1, "id", M::RelationsOnly, false, true, true},
        {"links denied", 2, "order_id", 1, "id", M::Deny, false, false, true},
        {"integer onto smallint, compatible only", 1, "code", 2, "qty", M::Allow, true, false, false},
        {"integer onto smallint", 1, "code", 2, "qty", M::Allow, false, true, false},
        {"integer onto integer, compatible only", 1, "code", 2, "order_id", M::Allow, true, true, false},
    };
    for (const Case& c : cases) {
        const TvtLinkDropDecision d =
            DecideLinkDrop(f.End(c.sd, c.sf), f.End(c.td, c.tf), c.mode, c.compatibleOnly, exists);
        EXPECT_EQ(d.Accept, c.accept) << c.what;
        EXPECT_EQ(d.Relation != nullptr, c.relation) << c.what;
    }
    // Off an item, or without a current source item: refused.
    TvtLinkDragEnd off = f.End(1, "id");
    // The datasource and field stay valid, so this flag alone causes the refusals below, once for
    // the target end and once for the source end.
    off.OnItem = false;
    EXPECT_FALSE(DecideLinkDrop(f.End(2, "order_id"), off, M::Allow, false, exists).Accept);
    EXPECT_FALSE(DecideLinkDrop(off, f.End(2, "order_id"), M::Allow, false, exists).Accept);
    // Ends made with default values and an empty lookup must give a refusal, not a crash.
    EXPECT_FALSE(DecideLinkDrop({}, {}, M::Allow, false, nullptr).Accept);
    // Without a link lookup only the other rules hold.
    EXPECT_TRUE(DecideLinkDrop(f.End(1, "customer_id"), f.End(0, "id"), M::Allow, false, nullptr).Accept);
}

}  // namespace

namespace {

using namespace vtqbfields;

TEST(FieldsListChecks, OutputReusedRemovedAndRefused) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.id FROM customers c");
    TvtDatasource* c = m.Part()->GetDatasources().at(0);
    TvtMetadataFieldsList* fields = c->GetFieldsList();
    TvtMetadataField* id = fields->GetField(fields->IndexOfName("id"));
    TvtMetadataField* name = fields->GetField(fields->IndexOfName("name"));
    std::vector<std::string> log;
    bool allow = true;
    TvtFieldOutputEvents events;
    // Asked before a row is touched, and its answer decides whether the change goes on. A null
    // field is the all-columns item and is logged as "*".
    events.Adding = [&](TvtDatasource*, TvtMetadataField* f) {
        log.push_back("adding " + (f ? f->GetNameStr() : std::string("*")));
        return allow;
    };
    events.Added = [&](TvtDatasource*, TvtMetadataField*, TvtSelectItem* row) {
        log.push_back("added row " + std::to_string(row->GetIndex()));
    };
    // Writes nothing to the log, so a refused removal leaves no trace there; the two closing
    // "adding name" entries come from the refused toggle and the refused AddFieldRow.
    events.Removing = [&](TvtDatasource*, TvtMetadataField*) { return allow; };
    events.Removed = [&](TvtDatasource*, TvtMetadataField*) { log.push_back("removed"); };

    EXPECT_TRUE(ToggleFieldOutput(c, name, true, events));
    EXPECT_EQ(m.Text(), "Select c.id, c.name From customers c");
    // The row that shows the field already is reused.
    m.List()->GetItem(1)->SetSelected(false);
    EXPECT_TRUE(ToggleFieldOutput(c, name, true, events));
    EXPECT_EQ(m.Text(), "Select c.id, c.name From customers c");
    // Two field rows and the empty last row: the second toggle made no new one.
    EXPECT_EQ(m.List()->GetCount(), 3);
    // A double click adds a second row for it.
    EXPECT_TRUE(AddFieldRow(c, name, events));
    EXPECT_EQ(m.List()->GetCount(), 4);
    EXPECT_TRUE(ToggleFieldOutput(c, name, false, events));
    // One toggle took c.name out of both rows that showed it, and the log holds a single "removed"
    // for the two.
    EXPECT_EQ(m.Text(), "Select c.id From customers c");
    // The all-columns item.
    EXPECT_TRUE(ToggleFieldOutput(c, nullptr, true, events));
    EXPECT_EQ(m.Text(), "Select c.id, c.* From customers c");
    EXPECT_TRUE(ToggleFieldOutput(c, nullptr, false, events));
    EXPECT_EQ(m.Text(), "Select c.id From customers c");
    // Refused: nothing changes, and the caller knows to show the model's marks.
    allow = false;
    // The refusal comes from Removing here and from Adding in the two calls after it; all three
    // report false.
    EXPECT_FALSE(ToggleFieldOutput(c, id, false, events));
    EXPECT_FALSE(ToggleFieldOutput(c, name, true, events));
    EXPECT_FALSE(AddFieldRow(c, name, events));
    EXPECT_EQ(m.Text(), "Select c.id From customers c");
    // (The event fires inside the list's update: the cleared rows are
    // dropped only when it ends, so the all-columns row is then row 3.)
    EXPECT_EQ(log, (std::vector<std::string>{"adding name", "added row 1", "adding name", "added row 1", "adding name",
                                             "added row 2", "removed", "adding *", "added row 3", "removed",
                                             "adding name", "adding name"}));
    // Without a datasource the call is refused, and a set of events with no handlers is accepted.
    EXPECT_FALSE(ToggleFieldOutput(nullptr, name, true, {}));
}

}  // namespace
