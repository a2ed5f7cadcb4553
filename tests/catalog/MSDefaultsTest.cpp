// Stand-alone defaults and rules loaded from recorded catalog rows of both
// families, in bulk and one by one, and their create and drop scripts.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

using namespace cattest;

namespace {

// A conversation answering the list query (all, and one per object) with the
// given rows (id, name, text, owner, cmt).
std::string Conversation(int major, bool rules, const std::vector<std::vector<std::string>>& rows) {
    // The row strings below join their fields in this column order, so the two must change
    // together.
    const std::string columns = "@@ columns\nid\tint\nname\tsysname\ntext\tnvarchar(4000)\nowner\tsysname\ncmt\tvarchar(8000)\n";
    // An empty name and owner give the query for the whole list, so this one answer holds all the
    // rows.
    std::string text = "@@ query\n" + DefaultsOrRulesSQL(major, rules, {}, {}) + "\n" + columns + "@@ rows\n";
    for (const auto& r : rows)
        text += r[0] + "\t" + r[1] + "\t" + r[2] + "\t" + r[3] + "\t" + r[4] + "\n";
    // A query built with a name and owner asks for one object, so each object also gets an answer
    // of exactly one row for RefreshSelf.
    for (const auto& r : rows)
        text += "@@ query\n" + DefaultsOrRulesSQL(major, rules, r[1], r[3]) + "\n" + columns + "@@ rows\n" + r[0] +
                "\t" + r[1] + "\t" + r[2] + "\t" + r[3] + "\t" + r[4] + "\n";
    return text;
}

}  // namespace

// The same objects go through both families because their scripts must differ only in the word
// before the owner in the description call.
TEST(MSDefaults, ValuesAndScriptsOfDefaultsAndRules) {
    struct Family {
        const char* Base;
        int Major;
        const char* OwnerWord;
    } families[] = {{"sql2008r2.conv", 10, "schema"}, {"sql2000.conv", 8, "user"}};
    for (const Family& f : families) {
        SCOPED_TRACE(f.Base);
        Server s = MakeServer({f.Base});
        ASSERT_TRUE(s.Database->Connect());
        // The description of d_Zero holds a quote that the script must double. The text of d_Odd
        // has no AS at all, and \N stands for a null description.
        s.Connection->LoadText(Conversation(f.Major, false,
                                            {{"4001", "d_Zero", "CREATE DEFAULT d_Zero AS 0", "dbo", "Zero's default"},
                                             {"4002", "d_Odd", "CREATE DEFAULT d_Odd /* no value */", "dbo", "\\N"}}));
        s.Connection->LoadText(Conversation(
            f.Major, true,
            {{"4003", "r_Range", "CREATE RULE dbo.r_Range\\r\\nas /* as */\\r\\n  @v >= 0\\r\\n  AND @v < 10\\r\\n", "dbo",
              "\\N"}}));
        // Both conversations are loaded before either refresh, so the two collections find their
        // answers by query text and not by load order.
        s.Database->Defaults().Refresh();
        s.Database->Rules().Refresh();
        ASSERT_EQ(s.Database->Defaults().Count(), 2);
        TMSDefault& zero = *s.Database->Defaults().Find("d_Zero", "dbo");
        EXPECT_EQ(zero.Value(), "0");
        // The stored header names d_Zero without owner or brackets. The script writes the
        // qualified name and puts the description in a batch of its own.
        EXPECT_EQ(zero.GetCreateSQL(),
                  "CREATE DEFAULT [dbo].[d_Zero] AS 0\r\nGO\r\n\r\nEXEC sp_addextendedproperty 'MS_Description', "
                  "N'Zero''s default', '" + std::string(f.OwnerWord) + "', 'dbo', 'default', 'd_Zero'\r\nGO");
        EXPECT_EQ(zero.GetDropSQL("d_Zero"), "DROP DEFAULT [dbo].[d_Zero]\r\nGO");
        // No whole word AS: the stored text as it is, without GO.
        TMSDefault& odd = *s.Database->Defaults().Find("d_Odd", "dbo");
        EXPECT_EQ(odd.Value(), "");
        EXPECT_EQ(odd.GetCreateSQL(), "CREATE DEFAULT d_Odd /* no value */");
        TMSRule& range = *s.Database->Rules().Find("r_Range", "dbo");
        // The AS inside the comment is not the keyword; the comment stays in the value.
        EXPECT_EQ(range.Value(), "/* as */\r\n  @v >= 0\r\n  AND @v < 10");
        // Line breaks around the value are trimmed and AS gets a line of its own, whereas a
        // default keeps AS on the header line.
        EXPECT_EQ(range.GetCreateSQL(), "CREATE RULE [dbo].[r_Range]\r\nAS\r\n/* as */\r\n  @v >= 0\r\n  AND @v < 10\r\nGO");
        EXPECT_EQ(range.GetDropSQL("r_Range"), "DROP RULE [dbo].[r_Range]\r\nGO");

        // One by one gives the same.
        TMSDefault* one = s.Database->Defaults().Add();
        // Name and owner must be set before RefreshSelf, because they select the recorded query.
        one->SetItemName("d_Zero");
        one->SetOwner("dbo");
        one->RefreshSelf();
        EXPECT_EQ(one->GetCreateSQL(), zero.GetCreateSQL());
    }
}

TEST(MSDefaults, ListQueryLeavesOutDefaultConstraints) {
    // A parent of 0 marks an object that stands alone, while a column's default constraint has its
    // table as parent. Rules need no such test, so ORDER BY follows their type test directly.
    EXPECT_NE(DefaultsOrRulesSQL(8, false, {}, {}).find("WHERE o.type = 'D' AND o.parent_obj = 0"), std::string::npos);
    EXPECT_NE(DefaultsOrRulesSQL(10, false, {}, {}).find("WHERE o.type = 'D' AND o.parent_object_id = 0"),
              std::string::npos);
    EXPECT_NE(DefaultsOrRulesSQL(10, true, {}, {}).find("WHERE o.type = 'R' ORDER BY"), std::string::npos);
}

TEST(MSDefaults, ParseValue) {
    struct Case {
        const char* Definition;
        const char* Value;
    } cases[] = {
        {"CREATE DEFAULT d AS 0", "0"},
        {"create default d as\r\n\r\n  'a'  \r\n", "'a'"},
        {"CREATE DEFAULT [as] AS 1", "1"},
        {"CREATE DEFAULT d /* AS 2 */ AS 3", "3"},
        {"CREATE DEFAULT d", ""},
        {"CREATE DEFAULT d AS", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Definition);
        EXPECT_EQ(TMSDefaultOrRule::ParseValue(c.Definition), c.Value);
    }
}
