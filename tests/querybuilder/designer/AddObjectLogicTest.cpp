// The Add Object dialog's options and lists: defaults and change reports,
// the 430-pixel minimum, the schema filters and their selection kept over a
// refill, each page's objects and captions under a filter.

#include <gtest/gtest.h>

#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/designer/vtQBAddObjectLogic.h"

namespace {

using namespace vtqbaddobject;

TEST(AddObjectOptions, DefaultsChangesAndSize) {
    TvtAddObjectFormOptions o;
    int changes = 0;
    o.OnChange = [&](TvtUpdatablePersistent*) { ++changes; };
    EXPECT_TRUE(o.GetEnabled());
    EXPECT_TRUE(o.GetShowAsModal());
    EXPECT_EQ(o.GetPosition(), poMainFormCenter);
    EXPECT_EQ(o.GetListViewStyle(), vsList);
    EXPECT_EQ(o.GetWidth(), 294);
    EXPECT_EQ(o.GetHeight(), 342);
    EXPECT_EQ(o.GetConstraints().MinWidth, 430);
    EXPECT_EQ(o.GetConstraints().MinHeight, 430);
    EXPECT_EQ(TvtAddObjectSizeConstraints{}.MinWidth, 294) << "the constraints' own defaults";
    EXPECT_EQ(TvtAddObjectSizeConstraints{}.MinHeight, 342);
    for (TvtObjectPage p : {pgTables, pgViews, pgProcedures, pgSynonyms}) {
        EXPECT_TRUE(o.PageVisible(p));
        EXPECT_EQ(o.PageImageIndex(p), -1);
    }
    // The constraints win over a smaller width: the dialog opens 430 wide.
    EXPECT_EQ(o.EffectiveWidth(), 430);
    EXPECT_EQ(o.EffectiveHeight(), 430);
    o.SetWidth(300);
    EXPECT_EQ(o.EffectiveWidth(), 430);
    o.SetWidth(600);
    EXPECT_EQ(o.EffectiveWidth(), 600);
    o.SetConstraints({100, 100, 500, 0});
    EXPECT_EQ(o.EffectiveWidth(), 500);
    EXPECT_EQ(changes, 3);
    o.SetWidth(600);
    EXPECT_EQ(changes, 3) << "an equal value reports nothing";

    o.SetProceduresVisible(false);
    o.SetImageIndexProcs(7);
    EXPECT_FALSE(o.PageVisible(pgProcedures));
    EXPECT_EQ(o.PageImageIndex(pgProcedures), 7);
    changes = 0;
    o.StoreFormSize(640, 480);
    EXPECT_EQ(changes, 1) << "one change for the size";
    EXPECT_EQ(o.GetHeight(), 480);

    TvtAddObjectFormOptions copy;
    int copyChanges = 0;
    copy.OnChange = [&](TvtUpdatablePersistent*) { ++copyChanges; };
    copy.Assign(o);
    EXPECT_EQ(copyChanges, 1);
    EXPECT_EQ(copy.GetWidth(), 640);
    EXPECT_FALSE(copy.PageVisible(pgProcedures));
    EXPECT_EQ(copy.GetConstraints(), o.GetConstraints());
    EXPECT_EQ(ProcedureAliasFromCaption("p_run"), "p_run_");
}

struct Catalog {
    TestSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;
    Catalog() {
        Context.SetSyntaxProvider(&Dialect);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
        Container->SetDefaultDatabase(Context.ParseQualifiedName("sales").get());
        Container->DefaultSchemas().AddIdentifierText("dbo");
    }
    template <class T = TvtMetadataTable>
    T* Add(const std::string& database, const std::string& schema, const std::string& name) {
        auto o = std::make_unique<T>(Container.get(), &Context);
        if (!database.empty()) o->SetDatabase(Context.ParseQualifiedName(database).get());
        if (!schema.empty()) o->SetSchema(Context.StrToIdentifier(schema).get());
        o->SetName(Context.StrToIdentifier(name).get());
        T* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
};

std::string Captions(const std::vector<TvtAddObjectItem>& items) {
    std::string out;
    for (const auto& i : items) out += i.Caption + "|";
    return out;
}

TEST(AddObjectLists, SchemaFiltersPagesAndCaptions) {
    Catalog c;
    c.Add("sales", "dbo", "orders");
    c.Add("sales", "dbo", "customers")->SetAltName("Kunden");
    c.Add("sales", "hr", "staff");
    c.Add("archive", "dbo", "old");
    c.Add("", "", "loose");
    c.Add<TvtMetadataView>("sales", "dbo", "v");
    c.Add<TvtMetadataProcedure>("sales", "dbo", "p");
    c.Add("sales", "sys", "sysobjects")->System = true;
    c.Add("sales", "dbo", "gone")->Visible = false;

    TvtAddObjectLists lists(&c.Context);
    int selected = 0;
    const std::vector<std::string> items = lists.FillSchemas(*c.Container, selected);
    // Sorted as written names compare: shorter names first.
    EXPECT_EQ(items, (std::vector<std::string>{"(All objects)", "archive", "sales", "archive.dbo", "sales.dbo",
                                               "sales.hr", "sales.sys"}));
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(TvtAddObjectLists::SchemasEnabled(items));
    EXPECT_FALSE(TvtAddObjectLists::SchemasEnabled({"(All objects)"}));
    EXPECT_EQ(lists.GetSelectedSchema(0), nullptr);
    ASSERT_TRUE(lists.GetSelectedSchema(4));
    EXPECT_EQ(lists.GetSelectedSchema(4)->GetUnquotedText(), "sales.dbo");
    EXPECT_EQ(lists.GetSelectedSchema(99), nullptr);

    const auto sorted = vtqbtree::SortCatalogObjects(*c.Container, vtqbtree::ostName, false);
    const vtqbtree::TvtMetadataTreeSettings show;
    const auto page = [&](TvtObjectPage p, int filter) {
        return Captions(lists.FillList(sorted, p, show, filter, opsSkipAll, 3));
    };
    struct Case {
        TvtObjectPage page;
        int filter;
        const char* expected;
    };
    const Case cases[] = {
        // Written with the prefix skipping: the default database and schema go.
        {pgTables, 0, "loose|archive.dbo.old|Kunden|orders|hr.staff|"},
        {pgTables, 4, "Kunden|orders|"},     // sales.dbo
        {pgTables, 2, "Kunden|orders|hr.staff|"},  // sales: "hr.staff" either way
        {pgTables, 3, "old|"},               // archive.dbo: shorter than archive.dbo.old
        {pgTables, 1, "dbo.old|"},           // archive
        {pgTables, 6, ""},                   // sales.sys holds only a system table
        {pgTables, 99, "loose|"},            // no filter found: one-part names only
        {pgViews, 0, "v|"},
        {pgProcedures, 4, "p|"},
        {pgSynonyms, 0, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(page(k.page, k.filter), k.expected) << k.page << " " << k.filter;
    EXPECT_EQ(lists.FillList(sorted, pgViews, show, 0, opsSkipAll, 3).at(0).ImageIndex, 3);

    vtqbtree::TvtMetadataTreeSettings system = show;
    system.ShowSystemTables = true;
    system.ShowUserTables = false;
    EXPECT_EQ(Captions(lists.FillList(sorted, pgTables, system, 0, opsSkipAll, -1)), "sys.sysobjects|");
    // Without prefix skipping the full names show.
    EXPECT_EQ(Captions(lists.FillList(sorted, pgTables, show, 2, opsSkipNone, -1)), "Kunden|dbo.orders|hr.staff|");

    // A refill keeps the chosen filter where it now stands, else "(All objects)".
    selected = 5;  // sales.hr
    c.Add("sales", "abc", "t");
    lists.FillSchemas(*c.Container, selected);
    EXPECT_EQ(selected, 6);
    ASSERT_TRUE(lists.GetSelectedSchema(selected));
    EXPECT_EQ(lists.GetSelectedSchema(selected)->GetUnquotedText(), "sales.hr");
    c.Container->GetObject(2)->SetSchema(c.Context.StrToIdentifier("dbo").get());  // no more sales.hr
    lists.FillSchemas(*c.Container, selected);
    EXPECT_EQ(selected, 0);

    // Linked objects pass only a filter with the same link.
    Catalog l;
    TvtMetadataObject* far = l.Add("sales", "dbo", "remote");
    far->SetLinkName(l.Context.StrToIdentifier("far").get());
    l.Add("sales", "dbo", "near");
    TvtAddObjectLists linked(&l.Context);
    int s = 0;
    const std::vector<std::string> names = linked.FillSchemas(*l.Container, s);
    ASSERT_EQ(names.size(), 5u);
    for (int i = 1; i < 5; ++i) {
        const bool withLink = linked.GetSelectedSchema(i)->GetLinkName() && !linked.GetSelectedSchema(i)->GetLinkName()->IsEmpty();
        EXPECT_EQ(linked.PassesFilter(*far, i), withLink) << names[static_cast<size_t>(i)];
        EXPECT_EQ(linked.PassesFilter(*l.Container->GetObject(1), i), !withLink) << names[static_cast<size_t>(i)];
    }
}

}  // namespace
