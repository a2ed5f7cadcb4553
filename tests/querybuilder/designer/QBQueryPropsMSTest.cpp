// SQL Server's query properties dialog, driven offscreen through the query
// dialog with the real SQL Server dialect (the factory hook hands it over
// the sample SQLite database): it opens from the union part's menu, its
// union bar button and a double click on the pane; TOP and INTO enable
// their edits; a TOP count that is no expression keeps it open with the
// message; Cancel changes nothing; OK writes every option in one
// regeneration and reopening shows them; a denied INTO hides its panel and
// OK drops the target; German translates its buttons.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"
#include "querybuilder/designer/widgets/vtQBQueryTabs.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "querybuilder/designer/widgets/vtQueryPropsMS.h"
#include "querybuilder/dialects/Dialects.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <optional>

using apptest::TUiScope;

namespace {

// Each test opens the query dialog on a short statement and plays the user in the properties
// dialog through a handler queued with ExpectDialog. The handler has to be queued before the
// gesture that opens the dialog, because it runs while that dialog is up and has to end it by OK
// or Cancel. Afterwards AllAnswered tells whether every expected dialog and message came, and the
// query text or the inherited updates_ count tells what the dialog did to the statement.
class QueryPropsFixture : public qbtest::TQueryPropsFixture {
protected:
    QueryPropsFixture() : TQueryPropsFixture(TServerKind::SQLServer) {}
    // A point of the pane no window covers.
    static QPoint EmptyPoint(TvtQBDesignCanvas* canvas) { return QPoint(canvas->width() - 20, canvas->height() - 20); }
    // The cast is to a reference, so a dialog of another class throws std::bad_cast here and no
    // null form is ever used.
    static TvtQueryPropsMSForm& Form(QDialog& d) { return dynamic_cast<TvtQueryPropsMSForm&>(d); }
};

TEST_F(QueryPropsFixture, OpensFromThePartsMenuItsUnionBarButtonAndADoubleClickOnThePane) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    // The lambdas return void, as the ASSERT macros inside need. A failed ASSERT leaves just its
    // own lambda, so the loop goes on and reports the dialog as not opened.
    const std::function<void()> ways[] = {
        [&] {
            const QPoint at = EmptyPoint(canvas);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
            // sendEvent delivers at once, so the popup menu can be read on the next line without
            // running the event loop.
            QApplication::sendEvent(canvas, &event);
            QMenu* menu = dialog.Panels()->PopupMenu();
            ASSERT_TRUE(menu && menu->isVisible());
            QAction* properties = FindMenuAction(*menu, "Properties...");
            ASSERT_NE(properties, nullptr);
            ASSERT_TRUE(properties->isEnabled());
            // Triggering an action from code does not close its menu, so the menu is hidden before
            // the dialog comes up.
            menu->hide();
            properties->trigger();
        },
        [&] { QTest::mouseDClick(PartButton(dialog), Qt::LeftButton); },
        [&] { QTest::mouseDClick(canvas, Qt::LeftButton, {}, EmptyPoint(canvas)); },
    };
    for (const auto& open : ways) {
        // The flag belongs to one round, so an earlier way that worked cannot hide a later one
        // that opened nothing.
        bool opened = false;
        scope.Ui().ExpectDialog([&](QDialog& d) {
            opened = true;
            EXPECT_EQ(d.metaObject()->className(), std::string("TvtQueryPropsMSForm"));
            EXPECT_EQ(d.windowTitle(), "Query Properties");
            Form(d).CancelButton()->click();
        });
        open();
        // A dialog opened from a queued event gets its turn here, before the flag is read.
        QApplication::processEvents();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }
    EXPECT_EQ(updates_, 0) << "Cancel regenerates nothing";
}

TEST_F(QueryPropsFixture, TopAndIntoEnableTheirEditsAndCancelChangesNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    // Taken from the designer after opening, since the design writes the statement in its own
    // layout and the typed text would not compare equal.
    const std::string before = dialog.GetQueryText();
    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsMSForm& form = Form(d);
        EXPECT_TRUE(form.DefaultMode()->isChecked());
        EXPECT_FALSE(form.Top()->isChecked());
        EXPECT_EQ(form.TopCount()->text(), "0");
        // The element type is spelled out because the getters return different control classes,
        // from which no common list type could be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{form.TopCount(), form.TopPercent(), form.TopWithTies(),
                                                          form.IntoTarget()})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(form.Into()->isChecked());
        EXPECT_FALSE(form.GroupByAll()->isChecked());
        EXPECT_EQ(form.GroupByWith()->currentText(), "(none)");
        EXPECT_EQ(form.focusWidget(), form.Top());
        // Select type, TOP, INTO, GROUP BY and the buttons, one above the other.
        EXPECT_EQ(form.height(), 101 + 64 + 64 + 66 + 34);
        form.Top()->click();
        for (QWidget* w : std::initializer_list<QWidget*>{form.TopCount(), form.TopPercent(), form.TopWithTies()})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        form.Into()->click();
        EXPECT_TRUE(form.IntoTarget()->isEnabled());
        // TOP is switched off to see its edits go grey, then on again so that the changes below
        // are made with the option in effect. Cancel then has a distinct TOP 5 into t2 to throw
        // away.
        form.Top()->click();
        EXPECT_FALSE(form.TopCount()->isEnabled());
        form.Top()->click();
        form.TopCount()->setText("5");
        form.IntoTarget()->setText("t2");
        form.DistinctMode()->click();
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), before);
}

TEST_F(QueryPropsFixture, ATopCountThatIsNoExpressionKeepsTheDialogOpenWithItsMessage) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsMSForm& form = Form(d);
        form.Top()->click();
        // The plus sign lacks its right operand, so the text cannot be read as an expression.
        form.TopCount()->setText("1 +");
        // The message comes up during the click on OK, so it has to be expected before that click,
        // from inside the dialog's own handler.
        scope.Ui().ExpectMessage("Bad expression");
        form.OkButton()->click();
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.TopCount()->text(), "1 +");
        // The refused OK left the dialog open with the text as typed, so the handler still has to
        // end it.
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), before);
}

TEST_F(QueryPropsFixture, OkWritesEveryOptionInOneRegenerationAndReopeningShowsThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    // The statement has a GROUP BY so that the ALL and WITH options have a clause to be written
    // into.
    Open(dialog, "select a from t group by a");
    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsMSForm& form = Form(d);
        form.DistinctMode()->click();
        form.Top()->click();
        form.TopCount()->setText("10");
        form.TopPercent()->click();
        form.TopWithTies()->click();
        form.Into()->click();
        form.IntoTarget()->setText("t2");
        form.GroupByAll()->click();
        // Entry 2 is the one that reads WITH ROLLUP, as the reopened dialog shows below.
        form.GroupByWith()->setCurrentIndex(2);
        form.OkButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    // Any regeneration still queued runs now, so that a surplus one would show in the count below.
    QApplication::processEvents();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), "Select Distinct Top 10 Percent With Ties a\r\nInto t2\r\nFrom t\r\nGroup By All a With Rollup");
    // Nine controls were changed above, yet the statement was written once.
    EXPECT_EQ(updates_, 1);

    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsMSForm& form = Form(d);
        EXPECT_TRUE(form.DistinctMode()->isChecked());
        EXPECT_TRUE(form.Top()->isChecked());
        EXPECT_EQ(form.TopCount()->text(), "10");
        EXPECT_TRUE(form.TopPercent()->isChecked() && form.TopWithTies()->isChecked());
        EXPECT_TRUE(form.Into()->isChecked());
        EXPECT_EQ(form.IntoTarget()->text(), "t2");
        EXPECT_TRUE(form.GroupByAll()->isChecked());
        EXPECT_EQ(form.GroupByWith()->currentText(), "WITH ROLLUP");
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(QueryPropsFixture, ADeniedIntoHidesItsPanelAndOkDropsTheTarget) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a into t2 from t");
    // INTO is denied only after the statement was opened with it, so the query already holds the
    // target t2 when the properties dialog comes up.
    dialog.QueryBuilder()->GetSyntaxProvider()->SetDenyIntoClause(true);
    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsMSForm& form = Form(d);
        EXPECT_TRUE(form.IntoPanel()->isHidden());
        // Without the 64 pixels of the INTO panel the form is 265 high instead of 329, so the
        // panels below move up and leave no gap.
        EXPECT_EQ(form.height(), 101 + 64 + 66 + 34);
        // No option is touched before OK, so the target's loss comes from OK alone.
        form.OkButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), "Select a\r\nFrom t");
}

TEST_F(QueryPropsFixture, GermanTranslatesTheButtonsAndKeepsTheSqlWords) {
    TUiScope scope;
    // The units are made only when no language manager exists yet. Being declared before the
    // dialog, they are destroyed after it.
    std::optional<TvtQueryBuilderUnits> units;
    if (!GetLanguageManager())
        units.emplace();
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    // Asked for again here because the manager may have come into being only with the units above.
    TvtQBLanguageManager* languages = GetLanguageManager();
    // The language is chosen before the properties dialog opens, so this covers a form opened
    // under German, not one switched while it shows.
    languages->SelectLanguageForTesting(languages->FindLanguage("German"));
    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsMSForm& form = Form(d);
        EXPECT_EQ(form.CancelButton()->text(), "Abbrechen");
        EXPECT_EQ(form.OkButton()->text(), "OK");
        EXPECT_EQ(form.Top()->text(), "TOP");
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    // A manager that existed before this test outlives it, so the language is reset to keep later
    // tests from running in German.
    languages->SelectLanguageForTesting(nullptr);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
