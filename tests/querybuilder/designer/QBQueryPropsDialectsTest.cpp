// The other dialects' query properties dialogs, driven offscreen through the
// query dialog with each real dialect (the factory hook hands it over the
// sample SQLite database): the union part's button opens the dialect's
// dialog; toggles enable their edits; a hidden panel or page is left out;
// a refused value keeps the dialog open with its message; Cancel changes
// nothing; OK writes the options in one regeneration and reopening shows
// them. Every dialect's dialog opens from "Properties..." of the pane's
// menu; with German current, those with a section of the language files
// read "Abbrechen" on Cancel, the others keep their designed texts.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"
#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "querybuilder/designer/widgets/vtQueryPropsAc.h"
#include "querybuilder/designer/widgets/vtQueryPropsMY.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <optional>

using apptest::TUiScope;

namespace {

// The widgets of a dialog, by the names the language files address.
template <class T = QCheckBox>
T* Child(QWidget& form, const char* name) {
    T* w = form.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The names of those of the widgets that are enabled.
std::string Enabled(QWidget& form, std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names)
        if (QWidget* w = Child<QWidget>(form, name); w && w->isEnabled())
            out += std::string(out.empty() ? "" : " ") + name;
    return out;
}

// ---- Access

class AccessQueryProps : public qbtest::TQueryPropsFixture {
protected:
    AccessQueryProps() : TQueryPropsFixture(TServerKind::Access) {}
    static TvtQueryPropsAccessForm& Form(QDialog& d) { return dynamic_cast<TvtQueryPropsAccessForm&>(d); }
};

TEST_F(AccessQueryProps, TogglesEnableTheirEditsAndCancelChangesNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    scope.Ui().ExpectDialog([&](QDialog& d) {
        EXPECT_EQ(d.metaObject()->className(), std::string("TvtQueryPropsAccessForm"));
        TvtQueryPropsAccessForm& form = Form(d);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::Default);
        EXPECT_EQ(form.SelectMode()->Buttons().size(), 4u);
        EXPECT_EQ(form.TopCount()->text(), "0");
        EXPECT_FALSE(form.Top()->isChecked() || form.TopPercent()->isChecked() || form.Into()->isChecked());
        EXPECT_EQ(Enabled(form, {"cbTop", "eTop", "cbTopPercent", "cbInto", "eInto"}), "cbTop cbInto");
        // Select type, TOP, INTO and the buttons, one above the other.
        EXPECT_EQ(form.height(), 129 + 64 + 64 + 34);
        form.Top()->click();
        form.Into()->click();
        EXPECT_EQ(Enabled(form, {"eTop", "cbTopPercent", "eInto"}), "eTop cbTopPercent eInto");
        form.Top()->click();
        EXPECT_EQ(Enabled(form, {"eTop", "cbTopPercent"}), "");
        form.IntoTarget()->setText("t2");
        form.SelectMode()->Button(TvtSelectMode::DistinctRow)->click();
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(updates_, 0);
}

TEST_F(AccessQueryProps, ATopCountThatIsNoExpressionKeepsTheDialogOpenWithItsMessage) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsAccessForm& form = Form(d);
        form.Top()->click();
        form.TopCount()->setText("abc(");
        scope.Ui().ExpectMessage("Bad expression");
        form.OkButton()->click();
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.TopCount()->text(), "abc(");
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), before);
}

TEST_F(AccessQueryProps, OkWritesTheOptionsInOneRegenerationAndReopeningShowsThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsAccessForm& form = Form(d);
        form.SelectMode()->Button(TvtSelectMode::DistinctRow)->click();
        form.Top()->click();
        form.TopCount()->setText("25");
        form.TopPercent()->click();
        form.Into()->click();
        form.IntoTarget()->setText("my copy");
        form.OkButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), "Select DistinctRow Top 25 Percent a\r\nInto [my copy]\r\nFrom t");
    EXPECT_EQ(updates_, 1);

    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsAccessForm& form = Form(d);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::DistinctRow);
        EXPECT_TRUE(form.Top()->isChecked() && form.TopPercent()->isChecked() && form.Into()->isChecked());
        EXPECT_EQ(form.TopCount()->text(), "25");
        EXPECT_EQ(form.IntoTarget()->text(), "[my copy]");
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(AccessQueryProps, ADeniedIntoHidesItsPanelAndOkDropsTheTarget) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select top 5 a into t2 from t");
    dialog.QueryBuilder()->GetSyntaxProvider()->SetDenyIntoClause(true);
    scope.Ui().ExpectDialog([&](QDialog& d) {
        TvtQueryPropsAccessForm& form = Form(d);
        EXPECT_TRUE(form.IntoPanel()->isHidden());
        EXPECT_EQ(form.height(), 129 + 64 + 34);
        form.OkButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), "Select Top 5 a\r\nFrom t");
}

// ---- MySQL

class MySQLQueryProps : public qbtest::TQueryPropsFixture {
protected:
    MySQLQueryProps() : TQueryPropsFixture(TServerKind::MySQL) {}
};

TEST_F(MySQLQueryProps, TogglesEnableTheirEditsAndCancelChangesNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    scope.Ui().ExpectDialog([&](QDialog& d) {
        EXPECT_EQ(d.metaObject()->className(), std::string("TvtQueryPropsMYForm"));
        auto& form = dynamic_cast<TvtQueryPropsMYForm&>(d);
        QTabWidget* pages = form.Pages();
        ASSERT_EQ(pages->count(), 3);
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_TRUE(pages->isTabVisible(1));
        EXPECT_EQ(pages->tabText(2), "LIMIT && LOCK");
        EXPECT_EQ(Child<QLineEdit>(form, "eFileName")->text(), "filename.dat");
        EXPECT_EQ(Child<QLineEdit>(form, "eFEsc")->text(), "\\\\");
        const std::initializer_list<const char*> dependent = {
            "rbCache", "rbNoCache",   "rbOutFile", "rbDumpFile", "eFileName", "cbFTerminated", "eFTerm",
            "cbFEnclosed", "eFEnc",   "cbFEnclosedOpt", "eRTerm", "eLimit", "cbOffset", "eOffset",
            "rbLockForUpdate", "rbLockInShareMode"};
        EXPECT_EQ(Enabled(form, dependent), "");
        for (const char* box : {"cbCacheOp", "cbInto", "cbLimit", "cbLock"}) Child(form, box)->click();
        EXPECT_EQ(Enabled(form, dependent),
                  "rbCache rbNoCache rbOutFile rbDumpFile eFileName cbFTerminated cbFEnclosed eLimit cbOffset "
                  "rbLockForUpdate rbLockInShareMode");
        for (const char* box : {"cbFEnclosed", "cbRTerminated", "cbOffset"}) Child(form, box)->click();
        EXPECT_EQ(Enabled(form, {"eFEnc", "cbFEnclosedOpt", "eRTerm", "eOffset"}),
                  "eFEnc cbFEnclosedOpt eRTerm eOffset");
        // DUMPFILE has no FIELDS or LINES; LIMIT unchecked takes OFFSET along.
        Child<QRadioButton>(form, "rbDumpFile")->click();
        Child(form, "cbLimit")->click();
        EXPECT_EQ(Enabled(form, {"cbFTerminated", "cbFEnclosed", "eFEnc", "cbFEnclosedOpt", "eRTerm", "cbOffset",
                                 "eOffset", "eFileName"}),
                  "eFileName");
        Child(form, "cbHighPriority")->click();
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(updates_, 0);
}

TEST_F(MySQLQueryProps, ALimitThatIsNoNumberKeepsTheDialogOpenWithItsMessage) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtQueryPropsMYForm&>(d);
        Child(form, "cbLimit")->click();
        Child<QLineEdit>(form, "eLimit")->setText("abc");
        scope.Ui().ExpectMessage("'abc' is not a valid integer value");
        form.OkButton()->click();
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        EXPECT_TRUE(form.isVisible());
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), before);
}

TEST_F(MySQLQueryProps, OkWritesTheOptionsInOneRegenerationAndReopeningShowsThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t group by a");
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtQueryPropsMYForm&>(d);
        for (const char* box : {"cbStraightJoin", "cbCacheOp", "cbGroupByWithRollup", "cbInto", "cbFTerminated",
                                "cbLimit", "cbOffset", "cbLock"})
            Child(form, box)->click();
        Child<QRadioButton>(form, "rbNoCache")->click();
        Child<QLineEdit>(form, "eFileName")->setText("/tmp/O'Brien.csv");
        Child<QLineEdit>(form, "eFTerm")->setText(",");
        Child<QLineEdit>(form, "eLimit")->setText("18446744073709551615");
        Child<QLineEdit>(form, "eOffset")->setText("95");
        Child<QRadioButton>(form, "rbLockInShareMode")->click();
        form.OkButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(),
              "Select Straight_Join SQL_No_Cache a\r\nInto Outfile '/tmp/O''Brien.csv' Fields Terminated By ','\r\n"
              "From t\r\nGroup By a With Rollup\r\nLimit 18446744073709551615 Offset 95\r\nLock In Share Mode");
    EXPECT_EQ(updates_, 1);

    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtQueryPropsMYForm&>(d);
        for (const char* box : {"cbStraightJoin", "cbCacheOp", "cbGroupByWithRollup", "cbInto", "cbFTerminated",
                                "cbLimit", "cbOffset", "cbLock"})
            EXPECT_TRUE(Child(form, box)->isChecked()) << box;
        EXPECT_FALSE(Child(form, "cbFEnclosed")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(form, "rbNoCache")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(form, "rbLockInShareMode")->isChecked());
        EXPECT_EQ(Child<QLineEdit>(form, "eFileName")->text(), "/tmp/O'Brien.csv");
        EXPECT_EQ(Child<QLineEdit>(form, "eFTerm")->text(), ",");
        EXPECT_EQ(Child<QLineEdit>(form, "eLimit")->text(), "18446744073709551615");
        EXPECT_EQ(Child<QLineEdit>(form, "eOffset")->text(), "95");
        form.CancelButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(MySQLQueryProps, ADeniedIntoLeavesOutItsPageAndOkDropsTheClause) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a into dumpfile 'a.bin' from t");
    dialog.QueryBuilder()->GetSyntaxProvider()->SetDenyIntoClause(true);
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TvtQueryPropsMYForm&>(d);
        EXPECT_FALSE(form.Pages()->isTabVisible(form.Pages()->indexOf(form.IntoPage())));
        form.OkButton()->click();
    });
    QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), "Select a\r\nFrom t");
}

// ---- every dialect's dialog

// The dialects with a properties dialog, and the text their Cancel reads
// with German current: the designed one where the language files have no
// section for the dialog.
const struct {
    TServerKind Kind;
    const char* Form;
    const char* GermanCancel;
} kDialectDialogs[] = {
    {TServerKind::SQLServer, "TvtQueryPropsMSForm", "Abbrechen"},
    {TServerKind::Access, "TvtQueryPropsAccessForm", "Abbrechen"},
    {TServerKind::MySQL, "TvtQueryPropsMYForm", "Abbrechen"},
};

class DialectDialogs : public qbtest::TQueryPropsFixture {
protected:
    DialectDialogs() : TQueryPropsFixture(TServerKind::SQLServer) {}
};

// "Properties..." of the pane's menu opens the dialect's dialog; with
// German current, Cancel is translated where the language files have the
// dialog's section.
TEST_F(DialectDialogs, PropertiesOfThePaneOpensTheDialectsDialogInGerman) {
    std::optional<TvtQueryBuilderUnits> units;
    if (!GetLanguageManager())
        units.emplace();
    TvtQBLanguageManager* languages = GetLanguageManager();
    for (const auto& row : kDialectDialogs) {
        SCOPED_TRACE(row.Form);
        kind_ = row.Kind;
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, "select a from t");
        scope.Ui().ExpectDialog([&](QDialog& d) {
            EXPECT_EQ(d.metaObject()->className(), std::string(row.Form));
            auto& form = dynamic_cast<TvtQBPropertiesDialog&>(d);
            EXPECT_EQ(form.CancelButton()->text().toStdString(), row.GermanCancel);
            EXPECT_EQ(form.OkButton()->text(), "OK");
            form.CancelButton()->click();
        });
        TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
        const QPoint at(canvas->width() - 20, canvas->height() - 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
        QApplication::sendEvent(canvas, &event);
        QMenu* menu = dialog.Panels()->PopupMenu();
        QAction* properties = menu ? FindMenuAction(*menu, "Properties...") : nullptr;
        ASSERT_TRUE(properties && properties->isEnabled());
        menu->hide();
        languages->SelectLanguageForTesting(languages->FindLanguage("German"));
        properties->trigger();
        languages->SelectLanguageForTesting(nullptr);
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }
}

}  // namespace
