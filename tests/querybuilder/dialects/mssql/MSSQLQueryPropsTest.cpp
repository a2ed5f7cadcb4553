// The SQL Server query properties of one SELECT without the dialog: what
// Load shows for a loaded query, what Validate refuses (the tree untouched),
// and the text the query has after Apply, read back to the same values and
// by the peer parsers as SQL Server's own spelling of the options.

#include <gtest/gtest.h>

#include <functional>

#include "querybuilder/core/TestSelectDialect.h"
#include "../QueryPropsQuery.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/mssql/vtQueryPropsMSModel.h"

namespace {

using V = TvtQueryPropsMSValues;

using MSSQLQuery = TvtDialectQuery<TvtMSSQLSyntaxProvider>;

// The values as one line, for comparing what Load shows.
std::string Shown(const V& v) {
    // Indexed by SelectType, so the strings must keep the order of the enum: stDefault,
    // stDistinct, stAll.
    const char* types[] = {"Default", "DISTINCT", "ALL"};
    std::string s = types[v.SelectType];
    // The count text is shown even when TOP is off, which lets the rows check the proposed value
    // too: a query without TOP gives "no TOP (0)".
    s += v.Top ? " TOP " + v.TopText : " no TOP (" + v.TopText + ")";
    if (v.TopPercent) s += " PERCENT";
    if (v.TopWithTies) s += " WITH TIES";
    // IntoShown is asked first, so a hidden panel reads differently from a visible one that is
    // switched off, whatever Into holds.
    s += !v.IntoShown ? " no INTO panel" : v.Into ? " INTO " + v.IntoText : " no INTO";
    if (v.GroupByAll) s += " ALL";
    // GroupByWith is the index: 0 for neither, 1 for CUBE, 2 for ROLLUP. The rows that set the
    // number directly rely on this order.
    const char* with[] = {"", " WITH CUBE", " WITH ROLLUP"};
    return s + with[v.GroupByWith];
}

TEST(MSSQLQueryProps, LoadShowsTheSelectsOptions) {
    const struct {
        const char* Sql;
        bool DenyInto;
        const char* Shown;
    } rows[] = {
        {"select a from t", false, "Default no TOP (0) no INTO"},
        {"select distinct top 10 percent with ties a into t2 from t group by all a with rollup order by a", false,
         "DISTINCT TOP 10 PERCENT WITH TIES INTO t2 ALL WITH ROLLUP"},
        {"select all top (@n) a into [my db].dbo.[t 2] from t group by a with cube", false,
         "ALL TOP (@n) INTO [my db].dbo.[t 2] WITH CUBE"},
        {"select a into t2 from t", true, "Default no TOP (0) no INTO panel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sql);
        // In the last row the query has an INTO while INTO is denied; Load must then hide the
        // panel and not show t2.
        MSSQLQuery q(row.Sql, row.DenyInto);
        EXPECT_EQ(Shown(TvtQueryPropsMSModel(&q.Context, q.Part()).Load()), row.Shown);
    }
}

TEST(MSSQLQueryProps, ApplyWritesTheOptionsAndReopeningShowsThem) {
    const struct {
        const char* Case;
        const char* Sql;
        bool DenyInto;
        // Edit starts from the loaded values and changes only what it names, so the other options
        // have to survive Apply. For example, "rows become percent" sets TopPercent alone, and the
        // count 5 from the query is still written.
        std::function<void(V&)> Edit;
        const char* Text;  // the query's text after Apply
    } rows[] = {
        {"nothing changed", "select a from t", false, [](V&) {}, "Select a From t"},
        {"everything on", "select a from t group by a", false,
         [](V& v) {
             v.SelectType = V::stDistinct;
             v.Top = true;
             v.TopText = "10";
             // Both flags depend on Top being on. The next row shows the other side: switching Top
             // off drops WITH TIES although its flag is still set from loading.
             v.TopPercent = v.TopWithTies = true;
             v.Into = true;
             v.IntoText = "t2";
             v.GroupByAll = true;
             v.GroupByWith = 2;
         },
         "Select Distinct Top 10 Percent With Ties a Into t2 From t Group By All a With Rollup"},
        {"TOP unchecked takes WITH TIES along", "select top 5 with ties a from t order by a", false,
         [](V& v) { v.Top = false; }, "Select a From t Order By a"},
        {"the same TOP kind keeps its node, WITH TIES dropped", "select top 5 percent with ties a from t order by a",
         false,
         [](V& v) {
             // TopPercent stays as loaded, so the new 7 is still a percentage; only the count and
             // WITH TIES change.
             v.TopText = "7";
             v.TopWithTies = false;
         },
         "Select Top 7 Percent a From t Order By a"},
        {"rows become percent", "select top 5 a from t", false, [](V& v) { v.TopPercent = true; },
         "Select Top 5 Percent a From t"},
        {"a count that is no constant is bracketed", "select a from t", false,
         [](V& v) {
             // The brackets are added by the model, not typed by the user. Without them the count
             // would end after the constant 1 and the rest would be read as the first select item,
             // just as Top 10 -1 reads as a count of 10 and an item -1.
             v.Top = true;
             v.TopText = "1 + @n";
         },
         "Select Top (1 + @n) a From t"},
        {"ALL and Default", "select distinct a from t", false, [](V& v) { v.SelectType = V::stAll; },
         "Select All a From t"},
        {"Default drops the mode", "select all a from t", false, [](V& v) { v.SelectType = V::stDefault; },
         "Select a From t"},
        {"denied INTO is removed", "select a into t2 from t", true, [](V&) {}, "Select a From t"},
        {"INTO unchecked", "select a into t2 from t", false, [](V& v) { v.Into = false; }, "Select a From t"},
        {"an empty INTO is none", "select a from t", false, [](V& v) { v.Into = true; }, "Select a From t"},
        {"INTO with blanks is quoted", "select a from t", false,
         [](V& v) {
             // The text does not read as one name because of the blank, so it is quoted as a
             // whole.
             v.Into = true;
             v.IntoText = "my table";
         },
         "Select a Into [my table] From t"},
        {"INTO with a dot in a blank name stays one part", "select a from t", false,
         [](V& v) {
             // The dot does not split the name here: x.y z fails to read as a qualified name, and
             // the quoting then covers the entire text. The result is one part, [x.y z], and not
             // schema x with a table [y z].
             v.Into = true;
             v.IntoText = "x.y z";
         },
         "Select a Into [x.y z] From t"},
        {"INTO of a schema", "select a from t", false,
         [](V& v) {
             // This text reads as a qualified name as it stands, so it is not quoted again and
             // keeps its two parts.
             v.Into = true;
             v.IntoText = "sales.[t 2]";
         },
         "Select a Into sales.[t 2] From t"},
        {"CUBE, ALL off", "select a from t group by all a with rollup", false,
         [](V& v) {
             // Both grouping options change at once: ALL is taken away while ROLLUP, 2 as loaded,
             // becomes CUBE, 1. The grouping column itself must stay.
             v.GroupByAll = false;
             v.GroupByWith = 1;
         },
         "Select a From t Group By a With Cube"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // Apply changes the tree, so each row gets a query of its own.
        MSSQLQuery q(row.Sql, row.DenyInto);
        // Reopening shows what was applied (an empty INTO as none).
        EXPECT_EQ(AppliedText<TvtQueryPropsMSModel>(q, row.Edit, Shown), row.Text);
    }
}

TEST(MSSQLQueryProps, RefusedEntriesLeaveTheTreeAsItWas) {
    const struct {
        const char* Case;
        std::function<void(V&)> Edit;
        const char* Message;
    } rows[] = {
        {"TOP that is no expression",
         [](V& v) {
             // The plus sign has no right operand, so the text ends too early to be an expression.
             v.Top = true;
             v.TopText = "1 +";
         },
         "Bad expression"},
        {"TOP of a condition",
         [](V& v) {
             // This is well formed, but as a comparison; TOP takes a value, so it gets the same
             // message as broken text.
             v.Top = true;
             v.TopText = "a = 1";
         },
         "Bad expression"},
        {"an INTO name no quoting makes a name",
         [](V& v) {
             // The name fails both ways. As typed, the stray bracket belongs to no name; put in
             // brackets it would be [a]b], where the first closing bracket already ends the name
             // after a.
             v.Into = true;
             v.IntoText = "a]b";
         },
         "Invalid object name: a]b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // The query starts with a TOP and an INTO, so an entry that was refused only after part of
        // it was written would show up as a changed tree.
        MSSQLQuery q("select top 3 a into t2 from t");
        ExpectRefused<TvtQueryPropsMSModel>(q, row.Edit, row.Message);
    }
}

// A model object that is no union part has no SQL Server options: the
// defaults show, and setting them is refused with a message.
TEST(MSSQLQueryProps, WithoutASqlServerSelectTheDefaultsShowAndOptionsAreRefused) {
    MSSQLQuery q("select a from t");
    TvtQueryPropsMSModel model(&q.Context, q.Part()->GetSelectList());
    V v = model.Load();
    EXPECT_EQ(Shown(v), "Default no TOP (0) no INTO");
    // Values with all options off pass, so the dialog can be confirmed unchanged even for an
    // object that has no options. Only switching one on makes Validate throw.
    EXPECT_NO_THROW(model.Validate(v));
    v.Top = true;
    EXPECT_THROW(model.Validate(v), Exception);
}

// The dialog's options as our text and as SQL Server's own spelling of them,
// for the peers.
std::vector<TvtReadText> WrittenOptions() {
    // The peer tests below list some of these Original strings to name the texts a peer cannot
    // read. They are repeated there letter for letter, so a change here has to be made there as
    // well.
    const struct {
        const char* Sql;
        std::function<void(V&)> Edit;
        const char* Original;
    } rows[] = {
        {"select a from t",
         [](V& v) {
             v.SelectType = V::stDistinct;
             v.Top = v.Into = true;
             v.TopText = "10";
             v.IntoText = "t2";
         },
         "SELECT DISTINCT TOP 10 a INTO t2 FROM t"},
        {"select a from t",
         [](V& v) {
             v.Top = v.TopPercent = true;
             v.TopText = "10";
         },
         "SELECT TOP 10 PERCENT a FROM t"},
        {"select a from t group by a", [](V& v) { v.GroupByWith = 2; }, "SELECT a FROM t GROUP BY a WITH ROLLUP"},
        {"select a from t order by a",
         [](V& v) {
             v.Top = v.TopWithTies = true;
             v.TopText = "10";
         },
         "SELECT TOP 10 WITH TIES a FROM t ORDER BY a"},
        {"select a from t group by a", [](V& v) { v.GroupByAll = true; }, "SELECT a FROM t GROUP BY ALL a"},
    };
    std::vector<TvtReadText> texts;
    for (const auto& row : rows) {
        MSSQLQuery q(row.Sql);
        // The same steps as in the dialog: load the values, edit them, apply them. The text is
        // taken from the query only after Apply, since that is what writes the options into the
        // tree.
        TvtQueryPropsMSModel model(&q.Context, q.Part());
        V v = model.Load();
        row.Edit(v);
        model.Apply(v);
        texts.push_back({row.Original, TvtParseEntry::SelectStatement, row.Original, q.Text(), "", ""});
    }
    return texts;
}

// Neither peer reads WITH TIES or GROUP BY ALL at all (the goldens hold
// them); node-sql-parser reads no WITH ROLLUP either.
TEST(MSSQLQueryProps, NodeSqlParserReadsDistinctTopPercentAndIntoAsWritten) {
    // Three of the five texts are listed as unreadable, so this peer compares the two that remain:
    // DISTINCT with TOP and INTO, and TOP with PERCENT.
    CheckPeerReads(NodeSqlParserPeer("transactsql"), WrittenOptions(),
                   {"SELECT a FROM t GROUP BY a WITH ROLLUP", "SELECT TOP 10 WITH TIES a FROM t ORDER BY a",
                    "SELECT a FROM t GROUP BY ALL a"});
}

TEST(MSSQLQueryProps, SqlglotReadsWithRollupAsWritten) {
    // Only two texts are listed here, which leaves the ROLLUP row to be compared in addition to
    // the two TOP rows.
    CheckPeerReads(SqlglotPeer("tsql"), WrittenOptions(),
                   {"SELECT TOP 10 WITH TIES a FROM t ORDER BY a", "SELECT a FROM t GROUP BY ALL a"});
}

// The union part names the dialog registered for its dialect's class; the
// part's "Properties..." follows it. Other model objects and other dialects
// get none from this registration.
TEST(MSSQLQueryProps, AUnionPartNamesTheDialogRegisteredForItsDialect) {
    MSSQLQuery q("select a from t");
    // The menu item is looked up afresh at each call, because its state has to follow the
    // registration while the query and its part stay the same.
    auto enabled = [&] { return q.Part()->GetWorkAreaPopupMenu()->Find("Properties...")->Enabled; };
    EXPECT_EQ(q.Dialect.GetPropertiesFormClass(q.Part()), nullptr);
    EXPECT_FALSE(enabled());
    // A plain base form is enough, as the test only asks whether a form class is known. The key is
    // the class name of the provider, as text.
    RegisterUnionPartPropertiesForm("TvtMSSQLSyntaxProvider", [] { return std::make_unique<TvtQBPropertiesForm>(); });
    EXPECT_NE(q.Dialect.GetPropertiesFormClass(q.Part()), nullptr);
    EXPECT_TRUE(enabled());
    EXPECT_EQ(q.Dialect.GetPropertiesFormClass(q.Part()->GetSelectList()), nullptr);
    // The same union part is asked for through another dialect: the answer depends on the provider
    // that is asked, not on the part.
    EXPECT_EQ(TestSelectSyntaxProvider().GetPropertiesFormClass(q.Part()), nullptr);
    // Registering nullptr withdraws the dialog. The registration is not tied to the query, so
    // leaving it in place would carry over into tests that run later in the same process.
    RegisterUnionPartPropertiesForm("TvtMSSQLSyntaxProvider", nullptr);
    EXPECT_EQ(q.Dialect.GetPropertiesFormClass(q.Part()), nullptr);
    EXPECT_FALSE(enabled());
}

}  // namespace
