// The union navigation bar's rules: the nine drops of buttons and brackets
// onto each other, each checked on a real query model by the statement it
// leaves; the 5-pixel drag start; the operator control's caption and hint;
// where the bar goes; the grid panel's height.

#include <gtest/gtest.h>

#include <cctype>

#include "platform/sys/Exception.h"
#include "querybuilder/core/ModelKit.h"
#include "querybuilder/designer/vtQBUnionDrop.h"

namespace {

using namespace vtqbunion;

// The statement with each part written as one letter.
std::string Short(std::string text) {
    const std::pair<const char*, const char*> parts[] = {
        {"Select customers.id From customers", "A"},
        {"Select orders.id From orders", "B"},
        {"Select order_lines.order_id From order_lines", "C"},
        {"Select customer_totals.customer_id From customer_totals", "D"},
    };
    for (const auto& [from, to] : parts)
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::string(from).size(), to);
    return text;
}

std::string Long(const std::string& shortText) {
    std::string out;
    for (size_t i = 0; i < shortText.size(); ++i) {
        const char c = shortText[i];
        const bool alone = (i == 0 || !isalpha(static_cast<unsigned char>(shortText[i - 1]))) &&
                           (i + 1 == shortText.size() || !isalpha(static_cast<unsigned char>(shortText[i + 1])));
        if (!alone) {
            out += c;
            continue;
        }
        switch (c) {
            case 'A': out += "SELECT id FROM customers"; break;
            case 'B': out += "SELECT id FROM orders"; break;
            case 'C': out += "SELECT order_id FROM order_lines"; break;
            case 'D': out += "SELECT customer_id FROM customer_totals"; break;
            default: out += c;
        }
    }
    return out;
}

TEST(UnionDrops, TheNineRulesByTable) {
    // Shapes, with the bar's flattened items (one operator throughout, so
    // that every drop keeps the union's rows):
    //   S0 "A Union (B Union C) Union D"         A0 (1 B2 C3 )4 D5
    //   S1 "(A Union B) Union (C Union D)"       (0 A1 B2 )3 (4 C5 D6 )7
    //   S2 "A Union ((B Union C) Union D)"       A0 (1 (2 B3 C4 )5 D6 )7
    const std::string S0 = "A Union (B Union C) Union D";
    const std::string S1 = "(A Union B) Union (C Union D)";
    const std::string S2 = "A Union ((B Union C) Union D)";
    struct Case {
        const char* what;
        std::string shape;
        int target, source;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        // button on button: before the target when it lies before the source, else after
        {"button on a later button", S0, 0, 5, "D Union A Union (B Union C)"},
        {"button on an earlier button", S0, 5, 0, "(B Union C) Union D Union A"},
        {"into a group, before the target", S0, 2, 5, "A Union (D Union B Union C)"},
        {"out of a group, after the target", S0, 5, 2, "A Union (C) Union D Union B"},
        {"across depths", S2, 0, 4, "C Union A Union ((B) Union D)"},
        {"on itself", S0, 2, 2, nullptr},
        // left bracket onto a button
        {"left bracket onto an earlier button outside", S0, 0, 1, "(A Union B Union C) Union D"},
        {"left bracket onto a later button outside", S0, 5, 1, nullptr},
        {"left bracket onto its own member", S0, 2, 1, "A Union B Union (C) Union D"},
        // right bracket onto a button
        {"right bracket onto its own last member", S0, 3, 4, "A Union (B) Union C Union D"},
        {"right bracket onto a later button outside", S0, 5, 4, "A Union (B Union C Union D)"},
        {"right bracket onto an earlier button outside", S0, 0, 4, nullptr},
        // a button onto a left bracket
        {"button after the group onto its left bracket", S0, 1, 5, "A Union D Union (B Union C)"},
        {"button before the group onto its left bracket", S0, 1, 0, "(A Union B Union C) Union D"},
        {"member onto its own left bracket", S0, 1, 3, "A Union C Union (B) Union D"},
        // a button onto a right bracket
        {"button before the group onto its right bracket", S0, 4, 0, "(B Union C) Union A Union D"},
        {"button after the group onto its right bracket", S0, 4, 5, "A Union (B Union C Union D)"},
        {"member onto its own right bracket", S0, 4, 2, "A Union (C) Union B Union D"},
        // bracket onto bracket
        {"later left bracket onto an earlier one", S1, 0, 4, "((A Union B) Union C Union D)"},
        {"earlier left bracket onto a later one", S1, 4, 0, nullptr},
        {"earlier right bracket onto a later one", S1, 7, 3, "(A Union B Union (C Union D))"},
        {"later right bracket onto an earlier one", S1, 3, 7, nullptr},
        {"outer right bracket onto the inner left one", S2, 2, 7, "A Union (B Union C) Union D"},
        {"outer left bracket onto the inner right one", S2, 5, 1, "A Union (B Union C) Union (D)"},
        {"inner right bracket onto the outer left one", S2, 1, 5, nullptr},
        {"a group's own brackets", S0, 4, 1, nullptr},
        {"a group's own brackets, the other way", S0, 1, 4, nullptr},
        {"unrelated groups, left onto right", S1, 0, 7, nullptr},
    };
    for (const Case& c : cases) {
        modelkit::SampleModel m;
        m.Query->LoadFromSQL(Long(c.shape));
        ASSERT_EQ(Short(m.Text()), c.shape) << c.what;
        const std::vector<TvtNavItem> flat = FlattenNavItems(m.Query.get());
        const TvtNavItem target = flat.at(static_cast<size_t>(c.target));
        const TvtNavItem source = flat.at(static_cast<size_t>(c.source));
        EXPECT_EQ(CanDropNavItem(m.Query.get(), target, source), c.expected != nullptr) << c.what;
        EXPECT_EQ(DropNavItem(m.Query.get(), target, source), c.expected != nullptr) << c.what;
        EXPECT_EQ(Short(m.Text()), c.expected ? c.expected : c.shape) << c.what;
        EXPECT_EQ(m.Query->GetUnionSubQueries().size(), 4u) << c.what;
        // The statement reads back as written.
        const std::string text = m.Text();
        modelkit::SampleModel again;
        again.Query->LoadFromSQL(text);
        EXPECT_EQ(again.Text(), text) << c.what;
    }
}

// Between two neighbouring parts the operator stays as set; a drop after
// which the union would return other rows is refused and leaves it as it was.
TEST(UnionDrops, TheOperatorsStayBetweenTheNeighbours) {
    const std::string shape = "A Union (B Union All C) Except D";  // A0 (1 B2 C3 )4 D5
    struct Case {
        const char* what;
        int target, source;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {"a member onto the other one of its group", 3, 2, "A Union (C Union All B) Except D"},
        {"a button on a later button", 0, 5, nullptr},
        {"right bracket onto its own last member", 3, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modelkit::SampleModel m;
        m.Query->LoadFromSQL(Long(shape));
        const std::vector<TvtNavItem> flat = FlattenNavItems(m.Query.get());
        const TvtNavItem target = flat.at(static_cast<size_t>(c.target));
        const TvtNavItem source = flat.at(static_cast<size_t>(c.source));
        ASSERT_TRUE(CanDropNavItem(m.Query.get(), target, source));
        if (c.expected) {
            EXPECT_TRUE(DropNavItem(m.Query.get(), target, source));
        } else {
            EXPECT_THROW(DropNavItem(m.Query.get(), target, source), Exception);
        }
        EXPECT_EQ(Short(m.Text()), c.expected ? c.expected : shape);
        EXPECT_EQ(FlattenNavItems(m.Query.get()).size(), flat.size());
    }
}

TEST(UnionDrops, FlattenedItemsAndForeignItems) {
    modelkit::SampleModel m;
    m.Query->LoadFromSQL(Long("A Union ((B Union C) Union D)"));
    const std::vector<TvtNavItem> flat = FlattenNavItems(m.Query.get());
    const TvtNavItemKind B = TvtNavItemKind::Button, L = TvtNavItemKind::LeftBracket, R = TvtNavItemKind::RightBracket;
    std::vector<TvtNavItemKind> kinds;
    for (const TvtNavItem& i : flat) kinds.push_back(i.Kind);
    EXPECT_EQ(kinds, (std::vector<TvtNavItemKind>{B, L, L, B, B, R, B, R}));
    EXPECT_EQ(flat[1].Member, flat[7].Member);
    EXPECT_EQ(flat[2].Member, flat[5].Member);
    EXPECT_EQ(NavPosition(flat, flat[6]), 6);
    EXPECT_EQ(NavPosition(flat, {B, nullptr}), -1);

    // Items of another query, a bracket kind on a part, nil: refused.
    modelkit::SampleModel other;
    other.Query->LoadFromSQL(Long("A Union B"));
    const std::vector<TvtNavItem> foreign = FlattenNavItems(other.Query.get());
    EXPECT_FALSE(CanDropNavItem(m.Query.get(), flat[0], foreign[1]));
    EXPECT_FALSE(DropNavItem(m.Query.get(), flat[0], foreign[1]));
    EXPECT_FALSE(CanDropNavItem(m.Query.get(), flat[0], {L, flat[3].Member}));
    EXPECT_FALSE(CanDropNavItem(m.Query.get(), flat[0], {}));
    EXPECT_TRUE(FlattenNavItems(nullptr).empty());

    // One part: one button and nothing else.
    modelkit::SampleModel single;
    single.Query->LoadFromSQL(Long("A"));
    ASSERT_EQ(FlattenNavItems(single.Query.get()).size(), 1u);
    EXPECT_EQ(FlattenNavItems(single.Query.get())[0].Kind, B);
}

TEST(UnionBar, DragStartOperatorTextsAndPlacement) {
    EXPECT_FALSE(UnionDragStarts(10, 10, 14, 14)) << "4 pixels";
    EXPECT_TRUE(UnionDragStarts(10, 10, 15, 10)) << "5 pixels across";
    EXPECT_TRUE(UnionDragStarts(10, 10, 10, 5)) << "5 pixels up";
    EXPECT_FALSE(UnionDragStarts(NoPress, 10, 100, 100)) << "no press";

    struct Case {
        const char* text;
        bool all;
        const char* caption;
        const char* hint;
    };
    const Case cases[] = {
        {"", false, "u", "UNION"},       {"Union", true, "ua", "UNION ALL"}, {"EXCEPT", false, "e", "EXCEPT"},
        {"Intersect", true, "ia", "INTERSECT ALL"}, {"MINUS", false, "m", "MINUS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OperatorCaption(c.text, c.all), c.caption) << c.text;
        EXPECT_EQ(OperatorHint(c.text, c.all), c.hint) << c.text;
    }

    EXPECT_EQ(ColumnsPanelHeight(0, 400), 150);
    EXPECT_EQ(ColumnsPanelHeight(0, 403), 151);
    EXPECT_EQ(ColumnsPanelHeight(220, 400), 220);

    const TvtQBRect pane{0, 0, 600, 400};
    // The vertical bar shows: its room is already outside the client area;
    // the hidden horizontal bar's room is kept free.
    const TvtQBRect area = NavBarArea(pane, true, false, 17, 17);
    EXPECT_EQ(area, (TvtQBRect{0, 0, 600, 383}));
    EXPECT_EQ(NavBarPosition(area, 80, NavBarHeight, unbBottomLeft), (TvtQBPoint{0, 383 - 24}));
    EXPECT_EQ(NavBarPosition(area, 80, NavBarHeight, unbTopRight), (TvtQBPoint{520, 0}));
    EXPECT_EQ(NavBarPosition(area, 80, NavBarHeight, unbBottomRight), (TvtQBPoint{520, 359}));
    EXPECT_EQ(NavBarPosition(area, 80, NavBarHeight, unbTopLeft), (TvtQBPoint{0, 0}));
    EXPECT_EQ(NavBarArea(pane, false, true, 17, 17), (TvtQBRect{0, 0, 583, 400}));
}

}  // namespace
