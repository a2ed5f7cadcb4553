// Datasources the user adds to a union part: unique aliases, derived
// tables, procedure calls through the host's dialog, refusals, the place a
// new window gets and the design pane's menu.

#include <gtest/gtest.h>

#include <algorithm>

#include "ModelKit.h"

namespace {

using namespace modelkit;

// Lists the alias texts in the order the part holds its datasources, so a test can check order and
// naming in one comparison.
std::vector<std::string> Aliases(TvtUnionSubQuery* part) {
    std::vector<std::string> out;
    for (TvtDatasource* d : part->GetDatasources()) out.push_back(d->GetAliasText());
    return out;
}

// A number is added only on a clash: the first orders needs no alias, and the next two take
// orders1 and orders2.
TEST(ModelAdd, AliasesAreMadeUnique) {
    SampleModel m;
    m.Query->LoadFromSQL("select 1");
    TvtUnionSubQuery* part = m.Part();
    for (int i = 0; i < 3; ++i) ASSERT_NE(part->AddObject(*m.Context.ParseQualifiedName("orders")), nullptr);
    EXPECT_EQ(Aliases(part), (std::vector<std::string>{"", "orders1", "orders2"}));
    EXPECT_EQ(m.Text(), "Select 1 From orders, orders orders1, orders orders2");

    m.Query->LoadFromSQL("select O.id from orders O");
    auto o = m.Context.StrToIdentifier("o");
    // The wanted alias o meets the loaded O, compared without case, so it becomes o1 and keeps the
    // spelling asked for. The pointer from get() only lends the identifier; o still owns it.
    ASSERT_NE(m.Part()->AddObject(*m.Context.ParseQualifiedName("customers"), o.get()), nullptr);
    EXPECT_EQ(Aliases(m.Part()), (std::vector<std::string>{"O", "o1"}));
    // A catalog object whose name is free again needs no alias.
    EXPECT_EQ(m.Part()->MakeUniqueAlias("customers"), "customers");
    // The number is appended to the whole wanted text, not counted up from its last digit: O1
    // becomes O11, not O2.
    EXPECT_EQ(m.Part()->MakeUniqueAlias("O1"), "O11") << "the alias o1 has it, ignoring case";

    m.Query->LoadFromSQL("select 1");
    ASSERT_NE(m.Part()->AddDerivedTable(), nullptr);
    ASSERT_NE(m.Part()->AddDerivedTable(), nullptr);
    EXPECT_EQ(Aliases(m.Part()), (std::vector<std::string>{"Query", "Query1"}));
    // Three orders, one customers and two derived tables make 6. The orders O that came in through
    // LoadFromSQL is not among them, so loading a statement does not log an add.
    EXPECT_EQ(std::count_if(m.Host.Log.begin(), m.Host.Log.end(),
                            [](const std::string& s) { return s.rfind("AfterAddDatasource", 0) == 0; }),
              6)
        << "every add so far";
    EXPECT_EQ(m.Text(), "Select 1 From (Select *) Query, (Select *) Query1");
}

TEST(ModelAdd, TextsProceduresAndRefusals) {
    SampleModel m;
    m.Query->LoadFromSQL("select 1");
    TvtUnionSubQuery* part = m.Part();
    TvtDatasource* d = part->AddObjectByExpression("customers as c", "cc");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetAliasText(), "cc") << "the alias given wins over the written one";
    // Text left over after the alias raises an exception, unlike a cancelled dialog or a refusal
    // by the host, which both give null.
    EXPECT_THROW(part->AddObjectByExpression("customers c where", ""), std::exception);

    // The procedure dialog: Cancel adds nothing; OK adds its call text.
    m.Host.ProcedureCall.clear();
    EXPECT_EQ(part->AddObjectByText("orders", "x"), nullptr);
    EXPECT_EQ(m.Host.Log.back(), "ExecuteProcedureParams orders");
    m.Host.ProcedureCall = "orders";
    d = part->AddObjectByText("orders", "x");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetAliasText(), "x");

    // The component's handler refuses: nothing is added.
    m.Host.AllowAdd = false;
    // The size is taken here rather than written as a number, so the check does not depend on how
    // many adds succeeded above.
    const size_t before = part->GetDatasources().size();
    EXPECT_EQ(part->AddObject(*m.Context.ParseQualifiedName("orders")), nullptr);
    EXPECT_EQ(part->GetDatasources().size(), before);
    m.Host.AllowAdd = true;

    // Without a dialect nothing can be added.
    m.Context.SetSyntaxProvider(nullptr);
    try {
        part->AddDatasource(TSQLFromObject::CreateNamed(&m.Context, "orders"));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Syntax provider is not specified");
    }
    // The same missing dialect that makes AddDatasource throw makes AddFromSource return null, so
    // callers of the two have to check differently.
    EXPECT_EQ(part->AddFromSource(TSQLFromObject::CreateNamed(&m.Context, "orders"), 0, 0, nullptr), nullptr);
    m.Context.SetSyntaxProvider(&m.Dialect);
}

// Adds an orders window and then forces its bounds, overriding whatever place it got when added.
// The result is used unchecked, so the host must allow the add.
TvtDatasource* Window(SampleModel& m, int x, int y, int w, int h) {
    TvtDatasource* d = m.Part()->AddObject(*m.Context.ParseQualifiedName("orders"));
    d->SetLeft(x);
    d->SetTop(y);
    d->SetWidth(w);
    d->SetHeight(h);
    return d;
}

TEST(ModelAdd, NewWindowsFindAFreePlace) {
    struct Case {
        const char* Name;
        int PaneWidth;
        bool Snap;
        // Each rectangle is left, top, width, height: {10, 130, 160, 100} covers y from 130 to
        // 230.
        std::vector<TvtRect> Windows;
        // The expected place. Columns start 220 apart (10, 230, 450), and a window goes 20 below
        // the one above it: 10 + 100 + 20 = 130.
        int X, Y;
    } cases[] = {
        {"an empty pane", 0, false, {}, 10, 10},
        {"stacked in the first column: the next column", 0, false, {{10, 10, 160, 100}, {10, 130, 160, 100}}, 230, 10},
        {"equal heights: the leftmost column", 200, false, {{10, 10, 160, 100}, {230, 10, 160, 100}}, 10, 130},
        // 200 wide: the limit is 500, so only the columns 10 and 230 fit.
        {"two columns only", 200, false,
         {{10, 10, 160, 100}, {230, 10, 160, 100}, {10, 130, 160, 100}},
         230, 130},
        {"snapped to the grid", 0, true, {{10, 10, 160, 97}, {230, 10, 160, 300}, {450, 10, 160, 300},
                                          {670, 10, 160, 300}}, 10, 120},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        SampleModel m;
        m.Query->LoadFromSQL("select 1");
        m.Host.PaneWidth = k.PaneWidth;
        // In the snapped case the first column ends at 107, the lowest of the four. Adding the gap
        // of 20 gives 127, and the expected 120 is the multiple of 8 below it; x stays at 10.
        m.Host.Options().SnapToGrid = k.Snap;
        m.Host.Options().GridSize = 8;
        for (const TvtRect& r : k.Windows) Window(m, r.Left, r.Top, r.Width, r.Height);
        // The window to be placed is already in the part and covers (10, 10), yet the empty pane
        // expects exactly that place, so its own rectangle must not count as taken.
        TvtDatasource* d = Window(m, 0, 0, 160, 100);
        // No expected coordinate is negative, so an output left unset fails the checks.
        int x = -1, y = -1;
        m.Part()->FindPlaceForDatasource(d, x, y);
        EXPECT_EQ(x, k.X);
        EXPECT_EQ(y, k.Y);
    }
}

TEST(ModelAdd, TheDesignPaneMenu) {
    SampleModel m;
    m.Query->LoadFromSQL("select 1");
    TvtMenuModel* menu = m.Part()->GetWorkAreaPopupMenu();
    ASSERT_EQ(menu->GetItems().size(), 4u);
    EXPECT_EQ(menu->GetItems()[0].Caption, "Add Object");
    EXPECT_EQ(menu->GetItems()[1].Caption, "Add Derived Table");
    EXPECT_TRUE(menu->GetItems()[1].Enabled);
    EXPECT_EQ(menu->GetItems()[2].Caption, "Union");
    EXPECT_FALSE(menu->GetItems()[2].Items.empty());
    EXPECT_EQ(menu->GetItems()[3].Caption, "Properties...");
    EXPECT_TRUE(menu->GetItems()[3].Default);
    EXPECT_FALSE(menu->GetItems()[3].Enabled) << "the dialect has no properties dialog";
    EXPECT_EQ(m.Host.Log.back(), "ValidatePopupMenu");
    ASSERT_TRUE(menu->Click("Add Object"));
    EXPECT_EQ(m.Host.Log.back(), "ShowAddObjectForm");
    ASSERT_TRUE(menu->Click("Add Derived Table"));
    // Only the derived table was added; the click on Add Object just opened the host's form.
    EXPECT_EQ(m.Part()->GetDatasources().size(), 1u);

    m.Host.Options().AddObjectFormEnabled = false;
    m.Dialect.DerivedTables = false;
    // The menu is asked for again after the settings change. A disabled form removes its item and
    // shifts the rest up, while missing support for derived tables keeps the item but greys it
    // out.
    menu = m.Part()->GetWorkAreaPopupMenu();
    ASSERT_EQ(menu->GetItems().size(), 3u);
    EXPECT_EQ(menu->GetItems()[0].Caption, "Add Derived Table");
    EXPECT_FALSE(menu->GetItems()[0].Enabled);
}

}  // namespace
