// The link, datasource and procedure-parameter dialogs, driven offscreen
// through the query dialog on the sample SQLite database: the all-rows boxes
// give the join kind and python3's sqlite3 shows the unmatched rows exactly
// for the ticked sides, a cleared condition removes the link, aliases are
// applied as typed (a derived table's cleared alias becomes a unique one),
// the procedure dialog builds "name(values)" in one row, and a refused entry
// keeps the dialog open with its message and the typed text.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBSyntaxFactory.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBLinkDialogs.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "querybuilder/dialects/Dialects.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cctype>

using apptest::TUiScope;
using qbtest::WindowWithAlias;

// Declared by hand, with no header in between, so this signature has to stay the same as the
// definition in QBLinkDialogsDialect.cpp; a changed name or parameter list shows up only at link
// time.
std::unique_ptr<TvtBaseSyntaxProvider> MakeOracleStyleTestProvider();

namespace {

// The lambda takes each byte as unsigned char because std::tolower is undefined for negative
// values, which the bytes of UTF-8 names can be where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Plain, case-sensitive substring search: callers that look for keywords or names in generated SQL
// pass the text through Lower first, and the part must be written in lower case.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The tests share one pattern. They choose dialect_ if the default will not do, open a query,
// queue a handler with ExpectDialog, and only then make the gesture that opens the dialog, since
// the handler has to be waiting by that time. Afterwards they check the query text, or the rows it
// returns, and that no queued dialog or message was left unanswered.
class LinkDialogsFixture : public qbtest::TSampleFixture {
protected:
    static void SetUpTestSuite() {
        // The base set-up has to run first, because the script below adds its table to the
        // database at db_->path. The table is made once for the whole suite, so a test that
        // changed it would affect the ones after it.
        TSampleFixture::SetUpTestSuite();
        // Berlin has customers, Paris none; Zürich, 東京 and the customer
        // without a city have no region.
        const auto r = testsupport::RunPython(
            "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n"
            "c.execute('create table regions (city text, region text)')\n"
            "c.executemany('insert into regions values (?, ?)', [('Berlin', 'North'), ('Paris', 'West')])\n"
            "c.commit()\n",
            {db_->path});
        // Python's error output is attached, so that a failed script explains itself here and not
        // through later tests that miss the regions table.
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The test dialect, the same writing outer joins in WHERE, or SQL
    // Server's (which reads calls in FROM; SQLite takes its [names]).
    VTRHelper::TSyntaxProviderFactory Dialect() override {
        // The lambda captures this and reads dialect_ when it is called, not when it is made, so a
        // test can change dialect_ between two dialogs. It must not be called after the fixture is
        // gone.
        return [this](TServerKind) -> std::unique_ptr<TvtBaseSyntaxProvider> {
            switch (dialect_) {
            case kOracleStyle:
                return MakeOracleStyleTestProvider();
            case kSqlServer:
                return CreateSyntaxProvider(TServerKind::SQLServer);
            // Leaves the switch for the return below it, which also gives the lambda a result on
            // every path.
            case kTest:
                break;
            }
            return MakeTestSelectProvider();
        };
    }

    void Open(TfmQueryBuilder& dialog, const std::string& sql) { OpenDesign(dialog, sql, {}, /*awake=*/true); }

    // Double-clicks the only link line on its first stub.
    static void DoubleClickLine(TvtQBDesignCanvas* canvas) {
        // ASSERT leaves only this helper, not the calling test. Callers notice that no dialog came
        // up by checking AllAnswered, or a flag of their own, afterwards.
        ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
        // Points 0 and 1 are the ends of the first stub. The click goes halfway between them at
        // the height of point 0, so it relies on that stub being horizontal: with ends at (100,
        // 40) and (120, 40) it lands on (110, 40).
        const vtqblink::TvtLinkRoute route = canvas->VisibleLinks()[0]->Route();
        QTest::mouseDClick(canvas, Qt::LeftButton, {},
                           QPoint((route.Points[0].X + route.Points[1].X) / 2, route.Points[0].Y));
    }
    // Clicks 30 pixels left of the caption's centre, so the caption band has to be more than about
    // 60 pixels wide for the click to land in it.
    static void DoubleClickCaption(TvtQBDatasourceWindow* window) {
        QTest::mouseDClick(window, Qt::LeftButton, {}, window->CaptionBand().center() - QPoint(30, 0));
    }
    // Runs the query in SQLite and returns its output as text, each value in Python's repr form:
    // strings come quoted and NULL reads None, as in (2, None). Tests compare this text for two
    // queries, so differently written SQL passes as long as the result is the same.
    static std::string Rows(const std::string& query) {
        const auto r = SqliteRows(query, /*byRepr=*/true);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failure the caller still gets whatever output there was.
        EXPECT_EQ(r.exitCode, 0) << query << "\n" << r.err;
        return r.out;
    }

    // The dialect Dialect() answers.
    enum { kTest, kOracleStyle, kSqlServer } dialect_ = kTest;
};

// customers comes first in FROM and is therefore the link's left side, although the condition
// names r first. The left box in the dialog stands for c, the right one for r.
const char* const kRegionsJoin = "select c.id, r.region from customers c inner join regions r on r.city = c.city";

// ---- the link dialog

TEST_F(LinkDialogsFixture, LinkDialogShowsBothSidesAndSplitsItsWidthWithTheOddPixelRight) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kRegionsJoin);
    const std::string before = dialog.GetQueryText();
    // Set inside the handler, so the check after the double-click can tell a dialog that was
    // examined from one that never opened.
    bool driven = false;
    scope.Ui().ExpectDialog([&](QDialog& d) {
        // The cast is to a reference, so a dialog of another class throws std::bad_cast here and
        // the test cannot go on with the wrong form.
        auto& form = dynamic_cast<TvtLinkPropsForm&>(d);
        driven = true;
        EXPECT_EQ(form.windowTitle(), "Link Properties");
        EXPECT_EQ(form.LeftObject()->text(), "c (customers)");
        EXPECT_EQ(form.RightObject()->text(), "r (regions)");
        EXPECT_TRUE(form.LeftObject()->isReadOnly());
        EXPECT_TRUE(form.AllFromLeft()->isEnabled() && form.AllFromRight()->isEnabled());
        EXPECT_FALSE(form.AllFromLeft()->isChecked() || form.AllFromRight()->isChecked());
        EXPECT_EQ(Lower(form.Expression()->text().toStdString()), "r.city = c.city");
        EXPECT_TRUE(form.Expression()->isVisible());
        // Objects, expression and buttons panels one above the other.
        EXPECT_EQ(form.height(), 73 + 48 + 34);
        // Even and odd widths in turn. Integer division gives the left panel the smaller half: 353
        // makes 176 on the left, and 177 on the right starting at x 176, so no column of pixels is
        // lost or covered twice.
        for (int width : {352, 353, 500, 501}) {
            form.resize(width, form.height());
            EXPECT_EQ(form.LeftPanel()->width(), width / 2) << width;
            EXPECT_EQ(form.RightPanel()->x(), width / 2) << width;
            EXPECT_EQ(form.RightPanel()->width(), width - width / 2) << width;
        }
        // Cancel applies nothing, not even ticked boxes.
        form.AllFromLeft()->click();
        form.CancelButton()->click();
    });
    DoubleClickLine(dialog.DesignPane()->Canvas());
    EXPECT_TRUE(driven);
    // The left box was ticked before Cancel, so an early write to the link would show up here as
    // an outer join.
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// One change of join kind through the dialog. For example, the row starting with "left outer join"
// must open with the left box ticked; the user clears it, and the query must come out as an inner
// join.
struct JoinKindCase {
    const char* start;  // the join as loaded
    bool loadedLeft, loadedRight;
    bool left, right;  // the boxes as left by the user
    // Lower case, and used twice: to check the generated text and to build the reference query.
    // For "inner" none of the words left, right and full may appear.
    const char* keyword;
};

// Each case is checked in two ways: by the join word in the generated SQL, and by running that SQL
// next to a reference query written by hand. The second way needs an SQLite that can run right and
// full joins.
TEST_F(LinkDialogsFixture, AllRowsBoxesGiveTheJoinKindAndTheUnmatchedRowsOfTheTickedSides) {
    const JoinKindCase cases[] = {
        {"inner join", false, false, true, false, "left"},
        {"inner join", false, false, false, true, "right"},
        {"inner join", false, false, true, true, "full"},
        {"left outer join", true, false, false, false, "inner"},
        {"full outer join", true, true, true, false, "left"},
        {"right outer join", false, true, false, true, "right"},
    };
    for (const JoinKindCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " -> " + c.keyword);
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, std::string("select c.id, r.region from customers c ") + c.start +
                         " regions r on r.city = c.city");
        scope.Ui().ExpectDialog([&](QDialog& d) {
            auto& form = dynamic_cast<TvtLinkPropsForm&>(d);
            EXPECT_EQ(form.AllFromLeft()->isChecked(), c.loadedLeft);
            EXPECT_EQ(form.AllFromRight()->isChecked(), c.loadedRight);
            // click() toggles, so a box is clicked only when it differs from the wanted state.
            // Going from full to left clicks the right box alone; the last case clicks neither and
            // checks that a bare OK keeps the right join.
            if (form.AllFromLeft()->isChecked() != c.left)
                form.AllFromLeft()->click();
            if (form.AllFromRight()->isChecked() != c.right)
                form.AllFromRight()->click();
            form.OkButton()->click();
        });
        DoubleClickLine(dialog.DesignPane()->Canvas());
        ASSERT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        const std::string sql = dialog.GetQueryText();
        const std::string lower = Lower(sql);
        // All three words are looked for in every case, so a stray second keyword fails too. The
        // search is by substring, which works because no table, column or alias in this query
        // contains one of the words.
        for (const char* kind : {"left", "right", "full"})
            EXPECT_EQ(Has(lower, kind), std::string(kind) == c.keyword) << sql;
        const std::string join = std::string(c.keyword) == "inner" ? "inner join" : std::string(c.keyword) + " join";
        const std::string rows = Rows(sql);
        EXPECT_EQ(rows, Rows("select c.id, r.region from customers c " + join + " regions r on r.city = c.city"))
            << sql;
        // Berlin's customer matches; customer 2 (Zürich) has no region,
        // Paris no customer.
        EXPECT_TRUE(Has(rows, "(1, 'North')")) << rows;
        // c.left and c.right also say which unmatched rows to expect: with "full" both (2, None)
        // and (None, 'West') must be there, with "left" only the first, with "inner" neither.
        // Checking absence matters as much as presence.
        EXPECT_EQ(Has(rows, "(2, None)"), c.left) << rows;
        EXPECT_EQ(Has(rows, "(None, 'West')"), c.right) << rows;
    }
}

// The same query is opened under both dialects. A condition in WHERE has no join keyword to
// change, so the boxes are of use only where the dialect can mark an outer join inside the
// condition itself.
TEST_F(LinkDialogsFixture, OnAWhereLinkTheBoxesFollowTheDialectsOuterJoinStyle) {
    const char* const whereJoin = "select c.id, r.region from customers c, regions r where r.city = c.city";
    for (bool oracle : {false, true}) {
        SCOPED_TRACE(oracle ? "outer joins in WHERE" : "no outer joins in WHERE");
        // Set before the dialog is opened, which is when the choice of dialect has to be in place;
        // each pass builds a new dialog.
        dialect_ = oracle ? kOracleStyle : kTest;
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, whereJoin);
        const std::string before = dialog.GetQueryText();
        scope.Ui().ExpectDialog([&](QDialog& d) {
            auto& form = dynamic_cast<TvtLinkPropsForm&>(d);
            EXPECT_EQ(form.AllFromLeft()->isEnabled(), oracle);
            EXPECT_EQ(form.AllFromRight()->isEnabled(), oracle);
            if (oracle) {
                // In WHERE one side only: ticking one unticks the other.
                form.AllFromLeft()->click();
                EXPECT_TRUE(form.AllFromLeft()->isChecked());
                form.AllFromRight()->click();
                EXPECT_TRUE(form.AllFromRight()->isChecked());
                EXPECT_FALSE(form.AllFromLeft()->isChecked());
            }
            // Both passes end with Cancel, so the text must stay as loaded even after the boxes
            // were clicked in the Oracle-style pass.
            form.CancelButton()->click();
        });
        DoubleClickLine(dialog.DesignPane()->Canvas());
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        EXPECT_EQ(dialog.GetQueryText(), before);
    }
}

// A condition of two parts in WHERE: all rows from one side mark every
// column of the other, in each part, and the dialog shows them so again.
TEST_F(LinkDialogsFixture, AllRowsFromOneSideOfAConditionOfTwoPartsInWhere) {
    dialect_ = kOracleStyle;
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.id, r.region from customers c, regions r where r.city = c.city");
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtLinkPropsForm&>(d);
        // The new condition and the ticked box are applied by the same OK, so the outer join must
        // be worked out for the text just typed and not for the single comparison that was loaded.
        form.Expression()->setText("r.city = c.city and r.region <> c.name");
        form.AllFromLeft()->click();
        form.OkButton()->click();
    });
    DoubleClickLine(dialog.DesignPane()->Canvas());
    const std::string sql = Lower(dialog.GetQueryText());
    // All rows from c means that r is the side filled with NULLs, so (+) belongs on r's columns,
    // in both comparisons; a comparison left unmarked would drop the unmatched rows again. Only
    // the text is checked, as SQLite has no (+) to run.
    EXPECT_TRUE(Has(sql, "r.city(+) = c.city") && Has(sql, "r.region(+) <> c.name")) << sql;
    // Opened a second time on the same link, the dialog must tick the left box although the marks
    // stand at r's columns: a mark on one side means all rows from the other.
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtLinkPropsForm&>(d);
        EXPECT_TRUE(form.AllFromLeft()->isEnabled());
        EXPECT_TRUE(form.AllFromLeft()->isChecked());
        EXPECT_FALSE(form.AllFromRight()->isChecked());
        form.CancelButton()->click();
    });
    DoubleClickLine(dialog.DesignPane()->Canvas());
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Follows one link through three outcomes: a condition that does not parse is refused, a corrected
// one is applied in the same dialog, and a blank one asks for the link to be deleted, which the
// deleting event may forbid.
TEST_F(LinkDialogsFixture, ABadConditionKeepsTheDialogOpenAndAClearedOneRemovesTheLink) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kRegionsJoin);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    // The doubled equals sign keeps the text from parsing. The expected message quotes this string
    // whole, so both are built from the one constant.
    const std::string bad = "r.city = = c.city";
    bool reopened = false;
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtLinkPropsForm&>(d);
        form.Expression()->setText(QString::fromStdString(bad));
        form.OkButton()->click();
        // Refused: still open, the typed text kept.
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.Expression()->text().toStdString(), bad);
        reopened = true;
        // The operands are swapped compared with the loaded query. The result is the same, but the
        // text differs, which lets the check below tell the typed condition from the old one.
        form.Expression()->setText("c.city = r.city");
        form.OkButton()->click();
        EXPECT_FALSE(form.isVisible());
    });
    // Queued after the dialog handler but still in time: the handler runs only during the
    // double-click on the next line, and its first OK raises this message.
    scope.Ui().ExpectMessage("\"" + bad + "\" is not valid expression");
    DoubleClickLine(canvas);
    EXPECT_TRUE(reopened);
    std::string sql = dialog.GetQueryText();
    EXPECT_TRUE(Has(Lower(sql), "on c.city = r.city")) << sql;
    EXPECT_EQ(Rows(sql), Rows(kRegionsJoin)) << sql;
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);

    // A cleared condition: the link goes once the dialog has closed, unless
    // the deleting event refuses (as for Delete on the line).
    bool allow = false;
    // The handler holds allow by reference, so the loop below changes the answer without
    // installing the handler again.
    dialog.QueryBuilder()->Events().OnLinkDeleting = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtLink*, bool& a) { a = allow; };
    // Refusal has to come first. The allowed pass removes the link, and DoubleClickLine needs
    // exactly one line on the canvas.
    for (bool allowed : {false, true}) {
        allow = allowed;
        scope.Ui().ExpectDialog([&](QDialog& d) {
            auto& form = dynamic_cast<TvtLinkPropsForm&>(d);
            // Blanks alone count as a cleared condition, not as a bad expression, so no message is
            // expected here.
            form.Expression()->setText("  ");
            form.OkButton()->click();
        });
        DoubleClickLine(canvas);
        // Lets the removal that waits for the dialog to close take place; without it the check
        // below could still see the old line.
        QApplication::processEvents();
        EXPECT_EQ(canvas->VisibleLinks().empty(), allowed);
    }
    sql = dialog.GetQueryText();
    // Neither side's city column may remain, which also rules out a condition that was only moved
    // from ON to WHERE.
    EXPECT_FALSE(Has(Lower(sql), "city")) << sql;
    // With the link gone the two sources are unrelated, so the result must be every customer
    // paired with every region.
    EXPECT_EQ(Rows(sql), Rows("select c.id, r.region from customers c, regions r")) << sql;
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Covers the second way into the dialogs: the menu entry has to lead to the same form classes as
// the double-clicks in the other tests, and cancelling them must leave the query alone.
TEST_F(LinkDialogsFixture, PropertiesInTheLinkAndWindowMenusOpenTheSameDialogs) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kRegionsJoin);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
    TvtQBDatasourceWindow* window = WindowWithAlias(canvas, "c");
    ASSERT_NE(window, nullptr);
    const std::string before = dialog.GetQueryText();
    std::vector<std::string> opened;
    // One handler serves both dialogs, so it takes the plain QDialog, notes the class name and
    // closes it through the reject slot, without needing either form's own Cancel button.
    auto cancel = [&](QDialog& d) {
        opened.push_back(d.metaObject()->className());
        QMetaObject::invokeMethod(&d, "reject");
    };
    // Both objects are cast to their common base so that the braces form a list of one type. The
    // link comes first, and the expected class names further down follow that order.
    for (TvtQueryBuilderControlOwner* object : {static_cast<TvtQueryBuilderControlOwner*>(canvas->VisibleLinks()[0]->Link()),
                                               static_cast<TvtQueryBuilderControlOwner*>(window->Datasource())}) {
        // The order matters: the object's menu is asked for first, then rendered by a call that
        // names no object, and only then searched. The action is looked up anew in each pass,
        // never kept from the menu before.
        ASSERT_NE(object->GetPopupMenu(object->GetMainControl()), nullptr);
        dialog.Panels()->RenderPopupMenu();
        QAction* properties = FindMenuAction(*dialog.Panels()->PopupMenu(), "Properties...");
        ASSERT_NE(properties, nullptr);
        EXPECT_TRUE(properties->isEnabled());
        scope.Ui().ExpectDialog(cancel);
        properties->trigger();
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"TvtLinkPropsForm", "TvtDatasourcePropsForm"}));
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// ---- the datasource dialog

struct AliasCase {
    const char* sql;
    const char* window;  // the alias of the window double-clicked
    // UTF-8 text put into the alias field in place of what is there; an empty string stands for
    // clearing the field.
    const char* typed;
    const char* alias;  // the datasource's alias afterwards
    const char* expected;  // a hand-written equivalent
};

// Each case checks the stored alias and then runs the generated query against one written by hand
// without that alias. A reference left on the old name, or an alias with a blank or quote in it
// written unquoted, would fail in SQLite or change the rows.
TEST_F(LinkDialogsFixture, TheDatasourceDialogAppliesTheAliasAsTyped) {
    const AliasCase cases[] = {
        // Renamed: every reference follows.
        {"select c.id, c.name from customers c where c.id > 1", "c", "cust", "cust",
         "select id, name from customers where id > 1"},
        // Letter case only: applied.
        {"select c.id, c.name from customers c where c.id > 1", "c", "C", "C",
         "select id, name from customers where id > 1"},
        // Blanks: the alias is written quoted.
        {"select c.id, c.name from customers c where c.id > 1", "c", "my cust", "my cust",
         "select id, name from customers where id > 1"},
        // The dialect's quote inside: written doubled.
        {"select c.id, c.name from customers c where c.id > 1", "c", "my\"cust", "my\"cust",
         "select id, name from customers where id > 1"},
        // Cleared on a table: no alias.
        {"select c.id, c.name from customers c where c.id > 1", "c", "", "",
         "select id, name from customers where id > 1"},
        // Cleared on a derived table: the first free "Query" name, not a
        // fixed one another derived table may hold.
        {"select q.name, Query1.id from (select name from customers) q, (select id from orders) Query1", "q", "",
         "Query", "select a.name, b.id from (select name from customers) a, (select id from orders) b"},
        {"select q.name, Query.id, Query1.id from (select name from customers) q, (select id from orders) Query, "
         "(select id from order_lines join orders on orders.id = order_lines.order_id) Query1",
         "q", "", "Query2",
         "select a.name, b.id, c.id from (select name from customers) a, (select id from orders) b, "
         "(select id from order_lines join orders on orders.id = order_lines.order_id) c"},
    };
    // The derived-table cases show the search for a free name. With only Query1 taken, the cleared
    // q becomes Query; with Query and Query1 both taken, it becomes Query2. Each case gets its own
    // dialog, so no alias carries over.
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / '" + c.typed + "'");
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, c.sql);
        TvtQBDatasourceWindow* window = WindowWithAlias(dialog.DesignPane()->Canvas(), c.window);
        ASSERT_NE(window, nullptr);
        // Fetched before the dialog opens and read again afterwards, so the rename has to happen
        // on this same datasource object.
        TvtDatasource* datasource = window->Datasource();
        scope.Ui().ExpectDialog([&](QDialog& d) {
            auto& form = dynamic_cast<TvtDatasourcePropsForm&>(d);
            EXPECT_EQ(form.windowTitle(), "Datasource Properties");
            EXPECT_EQ(form.AliasEdit()->text().toStdString(), c.window);
            EXPECT_TRUE(form.ObjectEdit()->isReadOnly());
            EXPECT_FALSE(form.ObjectEdit()->text().isEmpty());
            EXPECT_EQ(form.height(), 34 + 101);
            form.AliasEdit()->setText(QString::fromUtf8(c.typed));
            form.OkButton()->click();
        });
        DoubleClickCaption(window);
        ASSERT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        // The alias is held as typed, without SQL quoting: my cust is compared bare here, and the
        // quotes appear only in the query text.
        EXPECT_EQ(datasource->GetAliasText(), c.alias);
        const std::string sql = dialog.GetQueryText();
        EXPECT_EQ(Rows(sql), Rows(c.expected)) << sql;
    }
}

// An alias another source of the same union part goes by (its alias, or
// its table's name when it has none) is refused, naming that source, and
// the dialog stays open; names in another scope do not clash, unless the
// name would take a reference made there.
TEST_F(LinkDialogsFixture, TheDatasourceDialogRefusesANameAnotherSourceGoesBy) {
    // The last field does two jobs: it is the exact message expected, and when empty it says that
    // the alias must be accepted. In the last case, renaming o to c would turn the inner condition
    // into c.id = c.customer_id, where the sub-query's own customers c would capture the outer
    // reference.
    const struct {
        const char* sql;
        const char* window;
        const char* typed;
        const char* refusal;  // empty: applied
    } cases[] = {
        {"select c.id, o.id from customers c, orders o", "c", "o",
         "The alias \"o\" is already the name of orders o in this query."},
        // Names compare as the dialect compares them: here without case.
        {"select c.id, o.id from customers c, orders o", "c", "O",
         "The alias \"O\" is already the name of orders o in this query."},
        {"select customers.id, o.id from customers, orders o", "o", "Customers",
         "The alias \"Customers\" is already the name of customers in this query."},
        // orders goes by o: its table's name is free.
        {"select c.id, o.id from customers c, orders o", "c", "orders", ""},
        // The derived table's own source is in another scope.
        {"select c.id, q.id from customers c, (select o.id from orders o) q", "c", "o", ""},
        // A sub-query's source going by the name would take its reference.
        {"select o.id from orders o where exists (select 1 from customers c where c.id = o.customer_id)", "o", "c",
         "The source cannot go by the name \"c\": o.customer_id would then name another source than it names now."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / '" + c.typed + "'");
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, c.sql);
        const std::string before = dialog.GetQueryText();
        TvtQBDatasourceWindow* window = nullptr;
        // A source is matched by its alias or, when it has none, by a part of its caption in lower
        // case. The loop does not stop at a match, so the last one in the canvas's order is kept.
        for (TvtQBDatasourceWindow* w : dialog.DesignPane()->Canvas()->Windows())
            if (w->Datasource() && (w->Datasource()->GetAliasText() == c.window ||
                                    (w->Datasource()->GetAliasText().empty() && Has(Lower(w->Caption().toStdString()), c.window))))
                window = w;
        ASSERT_NE(window, nullptr);
        bool stayedOpen = false;
        scope.Ui().ExpectDialog([&](QDialog& d) {
            auto& form = dynamic_cast<TvtDatasourcePropsForm&>(d);
            form.AliasEdit()->setText(QString::fromUtf8(c.typed));
            // An accepted alias closes the dialog with OK and raises no message, so the handler
            // ends here without queuing one.
            if (!*c.refusal) {
                form.OkButton()->click();
                return;
            }
            // Queued only for refused cases and just before the click that raises it; queued for
            // an accepted alias it would stay unanswered and fail the test.
            scope.Ui().ExpectMessage(c.refusal);
            form.OkButton()->click();
            // Recorded between OK and Cancel, the only moment that shows whether the refusal kept
            // the dialog open. Cancel then has to close it, since OK would be refused again.
            stayedOpen = d.isVisible();
            form.CancelButton()->click();
        });
        DoubleClickCaption(window);
        ASSERT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        if (*c.refusal) {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(scope.Ui().Calls().back().Text, c.refusal);
            EXPECT_EQ(dialog.GetQueryText(), before);
        } else {
            EXPECT_EQ(window->Datasource()->GetAliasText(), c.typed);
            // The loaded query is the reference here: an accepted rename may change the text but
            // not the result, also when the name is used again inside the derived table.
            EXPECT_EQ(Rows(dialog.GetQueryText()), Rows(before)) << dialog.GetQueryText();
        }
    }
}

TEST_F(LinkDialogsFixture, TheDatasourceDialogShowsTheObjectAndCancelKeepsTheAlias) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kRegionsJoin);
    const std::string before = dialog.GetQueryText();
    TvtQBDatasourceWindow* window = WindowWithAlias(dialog.DesignPane()->Canvas(), "r");
    ASSERT_NE(window, nullptr);
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtDatasourcePropsForm&>(d);
        // The object field shows the table's own name; the alias r belongs to the other field.
        // Letter case is left open.
        EXPECT_EQ(Lower(form.ObjectEdit()->text().toStdString()), "regions");
        form.AliasEdit()->setText("reg");
        form.CancelButton()->click();
    });
    DoubleClickCaption(window);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(window->Datasource()->GetAliasText(), "r");
    EXPECT_EQ(dialog.GetQueryText(), before);
}

// ---- the procedure dialog

TEST_F(LinkDialogsFixture, TheProcedureDialogLaysItsRowOutAfterTheName) {
    // A short, a middling and a long name, so that a fixed position or width anywhere in the row
    // fails for at least one. The form is created and shown directly, without a query or a queued
    // handler.
    for (const std::string name : {"p", "pragma_table_info", "a_rather_long_procedure_name_that_widens_the_dialog"}) {
        SCOPED_TRACE(name);
        TvtProcedureParams form;
        form.Prepare(name);
        form.show();
        QLabel* label = form.NameLabel();
        // The opening bracket is part of the name label and the closing one has a label of its
        // own, so the row reads as a call with the edit field between them.
        EXPECT_EQ(label->text().toStdString(), name + "(");
        EXPECT_EQ(label->pos(), QPoint(9, 37));
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        QLineEdit* edit = form.ParamsEdit();
        // From here each position follows from the one before. With a name label 100 pixels wide,
        // the field starts at 9 + 100 + 4 = 113 and ends at 322, the closing bracket sits at 326,
        // and with a bracket 6 wide the form is 352 wide. Only the field keeps a fixed width.
        EXPECT_EQ(edit->x(), label->x() + label->width() + 4);
        EXPECT_EQ(edit->width(), 209);
        EXPECT_EQ(form.BracketLabel()->x(), edit->x() + edit->width() + 4);
        EXPECT_EQ(form.width(), form.BracketLabel()->x() + form.BracketLabel()->width() + 20);
        EXPECT_EQ(form.height(), 99);
        // OK and Cancel stay at the right.
        EXPECT_EQ(form.CancelButton()->geometry().right() + 1, form.width() - 6);
        EXPECT_LT(form.OkButton()->x(), form.CancelButton()->x());
    }
}

TEST_F(LinkDialogsFixture, AnAddedProcedureIsCalledWithTheValuesAsTyped) {
    dialect_ = kSqlServer;
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.id from customers c");
    TvtUnionSubQuery* part = dialog.DesignPane()->Canvas()->Part();
    // The quote is never closed, so in the assembled call the closing bracket falls inside the
    // string. That is why the expected message names 'customers) as the token.
    const std::string unclosed = "'customers";
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtProcedureParams&>(d);
        EXPECT_EQ(form.windowTitle(), "Edit Procedure Parameter Values");
        EXPECT_EQ(form.NameLabel()->text(), "pragma_table_info(");
        EXPECT_TRUE(form.ParamsEdit()->text().isEmpty());
        // A call that does not read: refused, the typed values kept.
        form.ParamsEdit()->setText(QString::fromStdString(unclosed));
        form.OkButton()->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.ParamsEdit()->text().toStdString(), unclosed);
        // Quotes as typed, nothing trimmed or added.
        form.ParamsEdit()->setText(" 'custom''ers' ");
        // The call is read from the field before OK is pressed: the outer blanks and the doubled
        // quote must come through exactly as typed.
        EXPECT_EQ(form.GetProcedureCall(), "pragma_table_info( 'custom''ers' )");
        form.ParamsEdit()->setText("'customers'");
        form.OkButton()->click();
    });
    // The dialect's own reading of the call.
    scope.Ui().ExpectMessage("Unexpected token \"'customers)\"");
    // The parameter dialog runs inside this call, so the handler and the message must both be
    // queued by now. The new datasource comes back once the corrected values are accepted.
    TvtDatasource* added = part->AddObjectByText("pragma_table_info", "");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    const std::string sql = dialog.GetQueryText();
    EXPECT_TRUE(Has(sql, "pragma_table_info('customers')")) << sql;
    // The added source has no condition, so each customer is paired with each column description
    // of the customers table.
    EXPECT_EQ(Rows(sql), Rows("select c.id from customers c, pragma_table_info('customers')")) << sql;

    // Cancel adds nothing.
    scope.Ui().ExpectDialog([&](QDialog& d) { dynamic_cast<TvtProcedureParams&>(d).CancelButton()->click(); });
    // A cancelled dialog is reported as a null datasource. The text is then compared with the
    // query that already holds the first call, so a second copy of it would be noticed.
    EXPECT_EQ(part->AddObjectByText("pragma_table_info", ""), nullptr);
    EXPECT_EQ(dialog.GetQueryText(), sql);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
