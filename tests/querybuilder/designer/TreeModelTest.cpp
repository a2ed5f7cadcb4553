// The two trees' content without a tree widget: the query-structure tree
// for one part, unions and brackets, with expansion and selection kept
// across rebuilds; the metadata tree's nine groupings, four sortings
// (stable), expand levels, hidden single database and the "(current
// database)" folder.

#include <gtest/gtest.h>

#include "querybuilder/core/ModelKit.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/designer/vtQBTreeModel.h"

namespace {

using namespace vtqbtree;

// Dump writes one node per line, two spaces deeper for each level: "+" marks an expanded node that
// has children, "*" the selected one. Comparing the whole string therefore checks captions, order,
// nesting and state together.
TEST(StructureTree, OnePartUnionsAndBrackets) {
    modelkit::SampleModel m;
    TvtTreeModel tree;
    m.Query->LoadFromSQL("SELECT c.id, c.name FROM customers c, orders o");
    RebuildStructureTree(tree, m.Query.get(), {});
    // One part: FIELDS and FROM straight under the query.
    EXPECT_EQ(tree.Dump(), "+Main\n  +FIELDS\n    c.id\n    c.name\n  +FROM\n    customers c\n    orders o\n");

    // Once there is a union, FIELDS and FROM move down under each part. A part is captioned by its
    // own SQL, and the bracketed pair gets a "()" node of its own, so orders and order_lines sit
    // one level deeper than customers.
    m.Query->LoadFromSQL("SELECT id FROM customers UNION (SELECT id FROM orders UNION SELECT order_id FROM order_lines)");
    RebuildStructureTree(tree, m.Query.get(), {});
    EXPECT_EQ(tree.Dump(),
              "+Main\n"
              "  +UNIONS\n"
              "    +Select customers.id From customers\n      +FIELDS\n        customers.id\n      +FROM\n        customers\n"
              "    +()\n"
              "      +Select orders.id From orders\n        +FIELDS\n          orders.id\n        +FROM\n          orders\n"
              "      +Select order_lines.order_id From order_lines\n        +FIELDS\n          order_lines.order_id\n"
              "        +FROM\n          order_lines\n");

    // Nested sub-queries follow the query's own content (captioned by their
    // abbreviated SQL); the options hide folders, rename them and leave
    // nodes collapsed.
    m.Query->LoadFromSQL("SELECT x.a FROM (SELECT id AS a FROM customers) x WHERE x.a IN (SELECT customer_id FROM orders)");
    TvtStructureTreeSettings s;
    // With the flag off, the FIELDS folder goes from the main query and from both sub-queries, so
    // the settings reach every depth and not just the top one.
    s.ShowFields = false;
    s.FromNodeText = "Sources";
    // Collapsing covers Main and the two nested query nodes, which is why no line of the expected
    // dump starts with "+".
    s.ExpandQueryNodes = false;
    s.ExpandFromNodes = false;
    // An empty model has no earlier state to keep, so the two Expand settings alone decide what is
    // open. In the model used above, Main has already been shown expanded.
    TvtTreeModel other;
    RebuildStructureTree(other, m.Query.get(), s);
    EXPECT_EQ(other.Dump(),
              "+Main\n  Sources\n    (Select customers.id As a From customers) x\n"
              "  x\n    Sources\n      customers\n  Select orders.customer_id ...\n    Sources\n      orders\n");
    // A row that is not output has no node of its own: its select list's.
    TvtSelectItem* row = m.List()->GetItem(m.List()->GetCount() - 1);
    // Checks the precondition first: the last row comes from the WHERE condition on x.a and is not
    // output. If it were, it would have its own node and the fallback below would not be tested.
    EXPECT_FALSE(row->IsSelected());
    RebuildStructureTree(tree, m.Query.get(), {});
    // FindForObject falls back to the node that stands for the object's list, whereas FindByData,
    // used in the next test, looks up the node of the object itself.
    TvtTreeNode* node = tree.FindForObject(row);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Text, "FIELDS");
    // A null object finds no node at all; it must not end up at some folder through the fallback.
    EXPECT_EQ(tree.FindForObject(nullptr), nullptr);
}

TEST(StructureTree, StateKeptAcrossRebuildsAndNavigation) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL("SELECT c.id FROM customers c, orders o");
    TvtTreeModel tree;
    RebuildStructureTree(tree, m.Query.get(), {});
    // Index 1 is the second table in FROM, orders. The pointer stays usable over the next rebuild
    // because the query is only extended there, not loaded again.
    TvtDatasource* orders = m.Part()->GetDatasources().at(1);
    // Collapse FROM, select the orders node, then change the query.
    TvtTreeNode* from = tree.FindByData(m.Part()->GetDatasourceGroup());
    ASSERT_TRUE(from);
    // Expansion is set straight on the node, as a click in a widget would leave it. The rebuild
    // has to read it from the old nodes before replacing them.
    from->Expanded = false;
    tree.Select(tree.FindByData(orders));
    // The added field must be marked as output, or it would get no line under FIELDS. Its
    // appearance as o.total proves that the tree really was rebuilt while FROM stayed collapsed
    // and orders stayed selected.
    m.List()->AddField(orders, "total")->SetSelectedByUser(true);
    RebuildStructureTree(tree, m.Query.get(), {});
    EXPECT_EQ(tree.Dump(), "+Main\n  +FIELDS\n    c.id\n    o.total\n  FROM\n    customers c\n    *orders o\n");

    // Navigation targets: a field leads to its part and row.
    TvtTreeNode* field = tree.FindByData(m.List()->GetItem(1));
    ASSERT_TRUE(field);
    // Row is the position in the select list: c.id is 0 and the added o.total is 1. A datasource
    // node still names its part but has row -1, and the top node leads to the query itself.
    TvtStructureTarget t = StructureNodeTarget(*field);
    EXPECT_EQ(t.SubQuery, m.Query.get());
    EXPECT_EQ(t.UnionPart, m.Part());
    EXPECT_EQ(t.Row, 1);
    t = StructureNodeTarget(*tree.FindByData(orders));
    EXPECT_EQ(t.UnionPart, m.Part());
    EXPECT_EQ(t.Row, -1);
    EXPECT_EQ(StructureNodeTarget(*tree.TopLevel().front()).SubQuery, m.Query.get());
    // A default-constructed node stands for no object, so the target has a null SubQuery, which
    // callers can test for.
    EXPECT_EQ(StructureNodeTarget(TvtTreeNode{}).SubQuery, nullptr);

    // A freed object's state does not pass to whatever is built next.
    m.Query->LoadFromSQL("SELECT o.id FROM orders o, customers c");
    // FROM was collapsed and orders selected before this load. Both tables come back in the other
    // order, with FROM open and nothing selected, so neither state was matched by caption or
    // position.
    RebuildStructureTree(tree, m.Query.get(), {});
    EXPECT_EQ(tree.Dump(), "+Main\n  +FIELDS\n    o.id\n  +FROM\n    orders o\n    customers c\n");
    EXPECT_EQ(tree.Selected(), nullptr);

    // The UNIONS node shares its object with the query node: collapsing
    // one keeps the other as it was.
    m.Query->LoadFromSQL("SELECT id FROM customers UNION SELECT id FROM orders");
    RebuildStructureTree(tree, m.Query.get(), {});
    // For a union the first child of the query node is the UNIONS folder. Since both nodes carry
    // the same object, the object alone cannot tell whose expansion is being kept.
    tree.TopLevel().front()->Children.front()->Expanded = false;  // UNIONS
    RebuildStructureTree(tree, m.Query.get(), {});
    EXPECT_TRUE(tree.TopLevel().front()->Expanded);
    EXPECT_FALSE(tree.TopLevel().front()->Children.front()->Expanded);
    // A null query is allowed and empties the model instead of leaving the last tree standing.
    RebuildStructureTree(tree, nullptr, {});
    EXPECT_EQ(tree.Count(), 0);
}

// A test dialect whose public schema can be switched while a test runs. An empty Public yields a
// null identifier, meaning that the dialect has no such schema.
struct PublicDialect : TestSyntaxProvider {
    std::string Public;
    std::unique_ptr<TastTokenIdentifier> GetPublicSchemaName(TvtBaseSQLContext& c) override {
        return Public.empty() ? nullptr : c.StrToIdentifier(Public);
    }
};

// A metadata container with the context and dialect it needs. The order of the members matters:
// the context is given the dialect's address and the container the context's, and since members
// are destroyed in reverse, the container goes first.
struct Catalog {
    PublicDialect Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;
    Catalog() {
        Context.SetSyntaxProvider(&Dialect);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    // An empty database or schema is left unset, not set to an empty name. The database is parsed
    // as a qualified name, the other two as single identifiers. The container owns the object; the
    // returned pointer lets a test change it afterwards, for example to add a link name.
    template <class T = TvtMetadataTable>
    T* Add(const std::string& database, const std::string& schema, const std::string& name, bool system = false) {
        auto o = std::make_unique<T>(Container.get(), &Context);
        if (!database.empty()) o->SetDatabase(Context.ParseQualifiedName(database).get());
        if (!schema.empty()) o->SetSchema(Context.StrToIdentifier(schema).get());
        o->SetName(Context.StrToIdentifier(name).get());
        o->System = system;
        // Taken before the move, after which the unique_ptr is empty.
        T* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
    // Each call builds into a new model, so no expansion or selection passes from one set of
    // settings to the next.
    std::string Tree(const TvtMetadataTreeSettings& s) {
        TvtTreeModel tree;
        RebuildMetadataTree(tree, *Container, s, Context.SQLBuilderDefault());
        return tree.Dump();
    }
};

// Added in mixed order on purpose: orders before customers and sales before archive, so a sorted
// dump cannot be mere insertion order. Of the nine objects, seven should show: sysobjects is a
// system table and "hidden" is not visible.
void Fill(Catalog& c) {
    c.Add("sales", "dbo", "orders");
    c.Add("sales", "hr", "staff");
    c.Add<TvtMetadataView>("sales", "dbo", "v_totals");
    c.Add("archive", "dbo", "old_orders");
    c.Add<TvtMetadataProcedure>("sales", "dbo", "p_run");
    c.Add<TvtMetadataSynonym>("sales", "dbo", "syn");
    c.Add("sales", "dbo", "customers");
    c.Add("sales", "sys", "sysobjects", true);
    c.Add("sales", "dbo", "hidden")->Visible = false;
}

// A name part that has become a folder is dropped from the object's caption: sales.dbo.orders is
// dbo.orders under the database and plain orders under database and schema. Type folders leave the
// caption alone and come as Tables, Procedures, Synonyms, Views, which is not the order of the
// GetKind numbers.
TEST(MetadataTree, TheNineGroupings) {
    // Two databases; a system table and an invisible one are left out.
    struct Case {
        TvtObjectsGrouping grouping;
        const char* expected;
    };
    const Case cases[] = {
        {ogtNone,
         "archive.dbo.old_orders\n"
         "sales.dbo.customers\n"
         "sales.dbo.orders\n"
         "sales.dbo.p_run\n"
         "sales.dbo.syn\n"
         "sales.dbo.v_totals\n"
         "sales.hr.staff\n"},
        {ogtDatabase,
         "+archive\n"
         "  dbo.old_orders\n"
         "+sales\n"
         "  dbo.customers\n"
         "  dbo.orders\n"
         "  dbo.p_run\n"
         "  dbo.syn\n"
         "  dbo.v_totals\n"
         "  hr.staff\n"},
        {ogtType,
         "+Tables\n"
         "  archive.dbo.old_orders\n"
         "  sales.dbo.customers\n"
         "  sales.dbo.orders\n"
         "  sales.hr.staff\n"
         "+Procedures\n"
         "  sales.dbo.p_run\n"
         "+Synonyms\n"
         "  sales.dbo.syn\n"
         "+Views\n"
         "  sales.dbo.v_totals\n"},
        {ogtDatabaseSchema,
         "+archive\n"
         "  +dbo\n"
         "    old_orders\n"
         "+sales\n"
         "  +dbo\n"
         "    customers\n"
         "    orders\n"
         "    p_run\n"
         "    syn\n"
         "    v_totals\n"
         "  +hr\n"
         "    staff\n"},
        {ogtDatabaseType,
         "+archive\n"
         "  +Tables\n"
         "    dbo.old_orders\n"
         "+sales\n"
         "  +Tables\n"
         "    dbo.customers\n"
         "    dbo.orders\n"
         "    hr.staff\n"
         "  +Procedures\n"
         "    dbo.p_run\n"
         "  +Synonyms\n"
         "    dbo.syn\n"
         "  +Views\n"
         "    dbo.v_totals\n"},
        {ogtTypeDatabase,
         "+Tables\n"
         "  +archive\n"
         "    dbo.old_orders\n"
         "  +sales\n"
         "    dbo.customers\n"
         "    dbo.orders\n"
         "    hr.staff\n"
         "+Procedures\n"
         "  +sales\n"
         "    dbo.p_run\n"
         "+Synonyms\n"
         "  +sales\n"
         "    dbo.syn\n"
         "+Views\n"
         "  +sales\n"
         "    dbo.v_totals\n"},
        {ogtDatabaseSchemaType,
         "+archive\n"
         "  +dbo\n"
         "    +Tables\n"
         "      old_orders\n"
         "+sales\n"
         "  +dbo\n"
         "    +Tables\n"
         "      customers\n"
         "      orders\n"
         "    +Procedures\n"
         "      p_run\n"
         "    +Synonyms\n"
         "      syn\n"
         "    +Views\n"
         "      v_totals\n"
         "  +hr\n"
         "    +Tables\n"
         "      staff\n"},
        {ogtDatabaseTypeSchema,
         "+archive\n"
         "  +Tables\n"
         "    +dbo\n"
         "      old_orders\n"
         "+sales\n"
         "  +Tables\n"
         "    +dbo\n"
         "      customers\n"
         "      orders\n"
         "    +hr\n"
         "      staff\n"
         "  +Procedures\n"
         "    +dbo\n"
         "      p_run\n"
         "  +Synonyms\n"
         "    +dbo\n"
         "      syn\n"
         "  +Views\n"
         "    +dbo\n"
         "      v_totals\n"},
        {ogtTypeDatabaseSchema,
         "+Tables\n"
         "  +archive\n"
         "    +dbo\n"
         "      old_orders\n"
         "  +sales\n"
         "    +dbo\n"
         "      customers\n"
         "      orders\n"
         "    +hr\n"
         "      staff\n"
         "+Procedures\n"
         "  +sales\n"
         "    +dbo\n"
         "      p_run\n"
         "+Synonyms\n"
         "  +sales\n"
         "    +dbo\n"
         "      syn\n"
         "+Views\n"
         "  +sales\n"
         "    +dbo\n"
         "      v_totals\n"},
    };
    for (const Case& k : cases) {
        Catalog c;
        Fill(c);
        TvtMetadataTreeSettings s;
        s.GroupingType = k.grouping;
        EXPECT_EQ(c.Tree(s), k.expected) << k.grouping;
    }
}

TEST(MetadataTree, DatabaseFoldersSchemasAndVisibility) {
    Catalog c;
    c.Add("sales", "dbo", "orders");
    c.Add("sales", "hr", "staff");
    TvtMetadataTreeSettings s;
    // One database: its level is left out, schemas come first.
    EXPECT_EQ(c.Tree(s), "+dbo\n  orders\n+hr\n  staff\n");
    // The database level returns above the schemas, which also shows that database and schema are
    // the default grouping.
    s.HideSingleDatabaseNode = false;
    EXPECT_EQ(c.Tree(s), "+sales\n  +dbo\n    orders\n  +hr\n    staff\n");

    // Objects without a database: "(current database)"; with a link name
    // only "@link"; both "db@link".
    Catalog d;
    d.Add("", "dbo", "local");
    d.Add("sales", "dbo", "orders");
    TvtMetadataObject* linked = d.Add("sales", "dbo", "remote");
    linked->SetLinkName(d.Context.StrToIdentifier("far").get());
    TvtMetadataObject* linkedOnly = d.Add("", "dbo", "remote2");
    linkedOnly->SetLinkName(d.Context.StrToIdentifier("far").get());
    TvtMetadataTreeSettings one;
    // Four different database folders result here, so the rule that hides a single one does not
    // apply. The link name shows in the folder caption only: the object below sales@far is still
    // dbo.remote.
    one.GroupingType = ogtDatabase;
    // (Linked objects sort after local ones, by database within a link.)
    EXPECT_EQ(d.Tree(one), "+(current database)\n  dbo.local\n+sales\n  dbo.orders\n+@far\n  dbo.remote2\n"
                           "+sales@far\n  dbo.remote\n");

    // No schema: the dialect's public schema folder, else no schema level.
    Catalog e;
    // Neither object has a database, so the "(current database)" level is the only one and is
    // hidden; schemas, or objects without one, stand at the top.
    e.Add("", "", "loose");
    e.Add("", "dbo", "t");
    TvtMetadataTreeSettings es;
    EXPECT_EQ(e.Tree(es), "loose\n+dbo\n  t\n");
    // Set after the objects were added: the dialect is asked during the rebuild, so the same
    // container gives another tree. The PUBLIC folder takes the place that loose had at the top.
    e.Dialect.Public = "PUBLIC";
    EXPECT_EQ(e.Tree(es), "+PUBLIC\n  loose\n+dbo\n  t\n");

    // Visibility flags per kind, system objects, images.
    Catalog f;
    f.Add("", "dbo", "t");
    f.Add("", "sys", "st", true);
    f.Add<TvtMetadataView>("", "dbo", "v");
    f.Add<TvtMetadataProcedure>("", "dbo", "p");
    f.Add<TvtMetadataSynonym>("", "dbo", "s");
    TvtMetadataTreeSettings fs;
    fs.GroupingType = ogtNone;
    // System tables are off by default, as the groupings above show, and have a switch separate
    // from the user tables, which stay on here.
    fs.ShowSystemTables = true;
    fs.ShowUserViews = false;
    fs.ShowUserProcedures = false;
    fs.ShowUserSynonyms = false;
    fs.UserTablesImageIndex = 3;
    fs.SystemTablesImageIndex = 4;
    // Built by hand because Catalog::Tree returns only the text, while the image index and kind
    // must be read from the nodes.
    TvtTreeModel tree;
    RebuildMetadataTree(tree, *f.Container, fs, f.Context.SQLBuilderDefault());
    EXPECT_EQ(tree.Dump(), "dbo.t\nsys.st\n");
    EXPECT_EQ(tree.TopLevel()[0]->ImageIndex, 3);
    EXPECT_EQ(tree.TopLevel()[1]->ImageIndex, 4);
    EXPECT_EQ(tree.TopLevel()[1]->Kind, TvtTreeNodeKind::Object);
    // Index 3 counts in the order of adding, from 0, so this is the procedure p. It can be reached
    // in the container although its kind is hidden in the tree.
    EXPECT_EQ(ProcedureAlias(*f.Container->GetObject(3)), "p_");
}

TEST(MetadataTree, SortingIsStableAndExpandLevels) {
    Catalog c;
    c.Add<TvtMetadataView>("", "b", "Zed");
    c.Add("", "b", "alpha");
    c.Add("", "a", "Mid");
    c.Add<TvtMetadataView>("", "a", "ALPHA");
    c.Add("", "a", "alpha");  // equal to the one above but for letter case
    c.Add<TvtMetadataProcedure>("", "a", "alpha");
    // Writes each object as schema.name/kind, where 0 is a table, 1 a view and 2 a procedure. The
    // kind is what tells the three objects named alpha in schema a apart. The final false sorts by
    // real names, not alternate ones.
    const auto order = [&](TvtObjectsSorting sorting) {
        std::string out;
        for (TvtMetadataObject* o : SortCatalogObjects(*c.Container, sorting, false))
            out += o->GetSchemaName() + "." + o->GetObjectName() + "/" + std::to_string(o->GetKind()) + " ";
        return out;
    };
    EXPECT_EQ(order(ostNone), "b.Zed/1 b.alpha/0 a.Mid/0 a.ALPHA/1 a.alpha/0 a.alpha/2 ");
    // The schema is compared before the name, so a.Mid precedes b.alpha. The three a.alpha objects
    // are equal without regard to case and keep their order of adding: view, table, procedure.
    EXPECT_EQ(order(ostName), "a.ALPHA/1 a.alpha/0 a.alpha/2 a.Mid/0 b.alpha/0 b.Zed/1 ");
    // Kind comes first, then schema and name: all tables, then the views, then the procedure.
    EXPECT_EQ(order(ostTypeName), "a.alpha/0 a.Mid/0 b.alpha/0 a.ALPHA/1 b.Zed/1 a.alpha/2 ");
    // Schema comes first, then kind, then name, so view a.ALPHA now follows table a.Mid but
    // precedes everything in b.
    EXPECT_EQ(order(ostSchemaTypeName), "a.alpha/0 a.Mid/0 a.ALPHA/1 a.alpha/2 b.alpha/0 b.Zed/1 ");
    // Alternate names are what the user sees, so they sort.
    c.Container->GetObject(0)->SetAltName("Aardvark");
    // As b.Aardvark it comes before b.alpha, at index 4 after the four objects of schema a; as
    // b.Zed it is last, at index 5. GetObjectName still returns the real name.
    EXPECT_EQ(SortCatalogObjects(*c.Container, ostName, true)[4]->GetObjectName(), "Zed");
    EXPECT_EQ(SortCatalogObjects(*c.Container, ostName, false)[5]->GetObjectName(), "Zed");

    Catalog d;
    Fill(d);
    TvtMetadataTreeSettings s;
    s.GroupingType = ogtDatabaseSchemaType;
    // Returns how many nodes are expanded and the depth of the deepest one. Top-level nodes have
    // depth 1, so 0 means that nothing is open.
    const auto expanded = [&](int level) {
        s.DefaultExpandLevel = level;
        TvtTreeModel tree;
        RebuildMetadataTree(tree, *d.Container, s, d.Context.SQLBuilderDefault());
        int n = 0, deepest = 0;
        tree.ForEach([&](TvtTreeNode& node) {
            if (node.Expanded) {
                ++n;
                deepest = std::max(deepest, node.Depth());
            }
        });
        return std::make_pair(n, deepest);
    };
    EXPECT_EQ(expanded(0), std::make_pair(0, 0));
    EXPECT_EQ(expanded(1), std::make_pair(2, 1));   // the two databases
    EXPECT_EQ(expanded(2), std::make_pair(5, 2));   // and their three schemas
    // Databases are at depth 1, schemas at 2, types at 3 and objects at 4, so -1 sets Expanded
    // even on the objects, which have no children.
    EXPECT_EQ(expanded(-1).second, 4);              // every node down to the objects
}

}  // namespace
