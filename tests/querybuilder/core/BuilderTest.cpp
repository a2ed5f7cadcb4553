#include <gtest/gtest.h>

#include "querybuilder/core/vtSQLBuilder.h"

namespace {

TEST(Builder, SeparatorRequestsLineBreaksAndIndentation) {
    TSQLBuilder b;
    b.Reset();
    b.NewLine();  // nothing at the start of a text
    b.WriteKeyword("Select");
    b.RequestSpace(3);
    b.RequestSpace(1);
    b.WriteText("a");
    b.RequestSpace(3);
    b.NewLine();  // drops the request
    b.NewLine();  // one break only
    b.WriteKeyword("From");
    b.PushIndent(2);
    b.PushIndent(2);
    b.NewLine();
    b.WriteText("t");
    b.PopIndent();
    b.NewLine();
    b.WriteText("u");
    b.Finish();
    EXPECT_EQ(b.GetText(), "Select a\r\nFrom\r\n    t\r\n  u");
}

TEST(Builder, KeywordFormats) {
    const struct {
        TvtKeywordFormat format;
        const char* expected;
    } cases[] = {{akfFirstUpper, "Select"}, {akfUpperCase, "SELECT"}, {akfLowerCase, "select"}};
    for (const auto& c : cases) {
        TSQLBuilder b;
        b.SetKeywordFormat(c.format);
        b.Reset();
        b.WriteKeyword("Select");
        EXPECT_EQ(b.GetText(), c.expected);
    }
}

TEST(Builder, FastBuilderWritesOneLine) {
    TSQLBuilderFast b;
    b.Reset();
    b.WriteKeyword("Select");
    b.PushIndent(2);
    b.NewLine();
    b.WriteText("a");
    b.NewLine();
    b.WriteKeyword("From");
    b.RequestSpace(1);
    b.WriteText("t");
    b.Finish();
    EXPECT_EQ(b.GetText(), "Select a From t");
}

// The worked example: margin 20, a 6-character keyword, a kind-3 separator,
// a 10-character word, a kind-1 separator and a 10-character word.
TEST(Builder, PipedBuilderBreaksAtTheBestSeparator) {
    TSQLBuilderPiped b;
    b.SetRightMargin(20);
    b.Reset();
    b.WriteKeyword("SELECT");
    b.RequestSpace(3);
    b.WriteText("aaaaaaaaaa");
    b.RequestSpace(1);
    b.WriteText("bbbbbbbbbb");
    b.Finish();
    EXPECT_EQ(b.GetText(), "SELECT aaaaaaaaaa\r\nbbbbbbbbbb");

    b.SetRightMargin(0);
    b.Reset();
    b.WriteKeyword("SELECT");
    b.RequestSpace(3);
    b.WriteText("aaaaaaaaaa");
    b.RequestSpace(1);
    b.WriteText("bbbbbbbbbb");
    b.Finish();
    EXPECT_EQ(b.GetText(), "SELECT aaaaaaaaaa bbbbbbbbbb");
}

TEST(Builder, PipedBuilderIndentsWrappedLinesAndPrefersKindZero) {
    TSQLBuilderPiped b;
    b.SetRightMargin(24);
    b.Reset();
    b.WriteKeyword("Select");
    b.PushIndent(2);
    b.RequestSpace(1);
    b.WriteText("alpha");
    b.RequestSpace(0);
    b.WriteKeyword("From");
    b.RequestSpace(3);
    b.WriteText("beta_gamma_delta");
    b.PopIndent();
    b.Finish();
    EXPECT_EQ(b.GetText(), "Select alpha\r\n  From beta_gamma_delta");
}

TEST(Builder, ChangesReachTheOwnerOncePerUpdate) {
    TSQLBuilder b;
    int notified = 0;
    b.OnChange = [&](TvtUpdatablePersistent*) { ++notified; };
    b.MainQueryFormat().WhereFormat.SetIndentNestedConditions(4);
    EXPECT_EQ(notified, 1);
    b.MainQueryFormat().WhereFormat.SetIndentNestedConditions(4);
    EXPECT_EQ(notified, 1) << "an unchanged value notifies nobody";
    b.BeginUpdate();
    b.SetRightMargin(60);
    b.SetKeywordFormat(akfUpperCase);
    b.EndUpdate();
    EXPECT_EQ(notified, 2);
}

TEST(Builder, AssignCopiesSettingsButNotKeywordModes) {
    TSQLBuilder a, b;
    a.SetRightMargin(40);
    a.SetQuoteIdentifiers(icAll);
    a.SetAsKeywordInObjectAlias(skPrintAlways);
    a.MainQueryFormat().SetIndentInPart(6);
    a.ExpressionsSubQueryFormat().FromClauseFormat.JoinConditionFormat().SetIndentNestedConditions(9);
    b.Assign(a);
    EXPECT_EQ(b.GetRightMargin(), 40);
    EXPECT_EQ(b.GetQuoteIdentifiers(), icAll);
    EXPECT_EQ(b.MainQueryFormat().GetIndentInPart(), 6);
    EXPECT_EQ(b.GetAsKeywordInObjectAlias(), skDontCare);
    EXPECT_EQ(b.ExpressionsSubQueryFormat().FromClauseFormat.JoinConditionFormat().GetIndentNestedConditions(), 2);
    EXPECT_FALSE(b.ExpressionsSubQueryFormat().GetMainPartsFromNewLine());
}

}  // namespace
