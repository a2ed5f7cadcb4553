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
#include "querybuilder/designer/widgets/vtQueryPropsDb2.h"
#include "querybuilder/designer/widgets/vtQueryPropsIb.h"
#include "querybuilder/designer/widgets/vtQueryPropsMY.h"
#include "querybuilder/designer/widgets/vtQueryPropsOracle.h"
#include "querybuilder/designer/widgets/vtQueryPropsPg.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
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

// The fixture of one dialect's dialog tests.
class TDialectPropsFixture : public qbtest::TQueryPropsFixture {
protected:
    using TQueryPropsFixture::TQueryPropsFixture;

    // Opens the union part's dialog, `drive` answering it, and lets the
    // query take what it applied.
    void Drive(TfmQueryBuilder& dialog, TUiScope& scope, const std::function<void(QDialog&)>& drive) {
        scope.Ui().ExpectDialog(drive);
        QTest::mouseDClick(PartButton(dialog), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }

    // Opens the union part's dialog on the query and types (by `type`) what
    // OK must refuse: the message shows, the dialog stays open, and Cancel
    // leaves the query as it was.
    void ExpectRefusedAtOk(const std::string& sql, const std::function<void(QDialog&)>& type,
                           const std::string& message) {
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, sql);
        const std::string before = dialog.GetQueryText();
        Drive(dialog, scope, [&](QDialog& d) {
            type(d);
            scope.Ui().ExpectMessage(message);
            dynamic_cast<TvtQBPropertiesDialog&>(d).OkButton()->click();
            EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
            EXPECT_TRUE(d.isVisible());
            dynamic_cast<TvtQBPropertiesDialog&>(d).CancelButton()->click();
        });
        EXPECT_EQ(dialog.GetQueryText(), before);
    }
};

// ---- Access

class AccessQueryProps : public TDialectPropsFixture {
protected:
    AccessQueryProps() : TDialectPropsFixture(TServerKind::Access) {}
    static TvtQueryPropsAccessForm& Form(QDialog& d) { return dynamic_cast<TvtQueryPropsAccessForm&>(d); }
};

TEST_F(AccessQueryProps, TogglesEnableTheirEditsAndCancelChangesNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    Drive(dialog, scope, [&](QDialog& d) {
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
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(updates_, 0);
}

TEST_F(AccessQueryProps, ATopCountThatIsNoExpressionKeepsTheDialogOpenWithItsMessage) {
    ExpectRefusedAtOk(
        "select a from t",
        [](QDialog& d) {
            Form(d).Top()->click();
            Form(d).TopCount()->setText("abc(");
        },
        "Bad expression");
}

TEST_F(AccessQueryProps, OkWritesTheOptionsInOneRegenerationAndReopeningShowsThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsAccessForm& form = Form(d);
        form.SelectMode()->Button(TvtSelectMode::DistinctRow)->click();
        form.Top()->click();
        form.TopCount()->setText("25");
        form.TopPercent()->click();
        form.Into()->click();
        form.IntoTarget()->setText("my copy");
        form.OkButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), "Select DistinctRow Top 25 Percent a\r\nInto [my copy]\r\nFrom t");
    EXPECT_EQ(updates_, 1);

    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsAccessForm& form = Form(d);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::DistinctRow);
        EXPECT_TRUE(form.Top()->isChecked() && form.TopPercent()->isChecked() && form.Into()->isChecked());
        EXPECT_EQ(form.TopCount()->text(), "25");
        EXPECT_EQ(form.IntoTarget()->text(), "[my copy]");
        form.CancelButton()->click();
    });
}

TEST_F(AccessQueryProps, ADeniedIntoHidesItsPanelAndOkDropsTheTarget) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select top 5 a into t2 from t");
    dialog.QueryBuilder()->GetSyntaxProvider()->SetDenyIntoClause(true);
    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsAccessForm& form = Form(d);
        EXPECT_TRUE(form.IntoPanel()->isHidden());
        EXPECT_EQ(form.height(), 129 + 64 + 34);
        form.OkButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), "Select Top 5 a\r\nFrom t");
}

// ---- MySQL

class MySQLQueryProps : public TDialectPropsFixture {
protected:
    MySQLQueryProps() : TDialectPropsFixture(TServerKind::MySQL) {}
};

TEST_F(MySQLQueryProps, TogglesEnableTheirEditsAndCancelChangesNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    Drive(dialog, scope, [&](QDialog& d) {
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
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(updates_, 0);
}

TEST_F(MySQLQueryProps, ALimitThatIsNoNumberKeepsTheDialogOpenWithItsMessage) {
    ExpectRefusedAtOk(
        "select a from t",
        [](QDialog& d) {
            Child(d, "cbLimit")->click();
            Child<QLineEdit>(d, "eLimit")->setText("abc");
        },
        "'abc' is not a valid integer value");
}

TEST_F(MySQLQueryProps, OkWritesTheOptionsInOneRegenerationAndReopeningShowsThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t group by a");
    Drive(dialog, scope, [&](QDialog& d) {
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
    EXPECT_EQ(dialog.GetQueryText(),
              "Select Straight_Join SQL_No_Cache a\r\nInto Outfile '/tmp/O''Brien.csv' Fields Terminated By ','\r\n"
              "From t\r\nGroup By a With Rollup\r\nLimit 18446744073709551615 Offset 95\r\nLock In Share Mode");
    EXPECT_EQ(updates_, 1);

    Drive(dialog, scope, [&](QDialog& d) {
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
}

TEST_F(MySQLQueryProps, ADeniedIntoLeavesOutItsPageAndOkDropsTheClause) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a into dumpfile 'a.bin' from t");
    dialog.QueryBuilder()->GetSyntaxProvider()->SetDenyIntoClause(true);
    Drive(dialog, scope, [&](QDialog& d) {
        auto& form = dynamic_cast<TvtQueryPropsMYForm&>(d);
        EXPECT_FALSE(form.Pages()->isTabVisible(form.Pages()->indexOf(form.IntoPage())));
        form.OkButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), "Select a\r\nFrom t");
}

// ---- InterBase and Firebird: one form under two classes

class FirebirdQueryProps : public TDialectPropsFixture {
protected:
    FirebirdQueryProps() : TDialectPropsFixture(TServerKind::Firebird) {}
    static TvtQueryPropsIbForm& Form(QDialog& d) { return dynamic_cast<TvtQueryPropsIbForm&>(d); }
};

TEST_F(FirebirdQueryProps, BothDialectsOpenTheFormTogglesEnableItsEditsAndCancelChangesNothing) {
    const struct {
        TServerKind Kind;
        const char* Form;
        const char* Caption;
    } rows[] = {
        {TServerKind::InterBase, "TvtQueryPropsIbForm", "SELECT"},
        {TServerKind::Firebird, "TvtQueryPropsFbForm", "SELECT Type"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Form);
        kind_ = row.Kind;
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, "select a from t");
        const std::string before = dialog.GetQueryText();
        Drive(dialog, scope, [&](QDialog& d) {
            EXPECT_EQ(d.metaObject()->className(), std::string(row.Form));
            TvtQueryPropsIbForm& form = Form(d);
            EXPECT_EQ(form.SelectMode()->title(), row.Caption);
            EXPECT_EQ(form.SelectMode()->Buttons().size(), 3u);
            EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::Default);
            EXPECT_EQ(form.FirstCount()->text(), "0");
            EXPECT_EQ(form.SkipCount()->text(), "0");
            EXPECT_EQ(Enabled(form, {"cbFirst", "eFirst", "cbSkip", "eSkip"}), "cbFirst");
            // Select type, FIRST/SKIP and the buttons, one above the other.
            EXPECT_EQ(form.height(), 101 + 64 + 34);
            form.First()->click();
            EXPECT_EQ(Enabled(form, {"eFirst", "cbSkip", "eSkip"}), "eFirst cbSkip");
            form.Skip()->click();
            EXPECT_EQ(Enabled(form, {"eSkip"}), "eSkip");
            form.First()->click();
            EXPECT_EQ(Enabled(form, {"eFirst", "cbSkip", "eSkip"}), "");
            form.SelectMode()->Button(TvtSelectMode::All)->click();
            form.CancelButton()->click();
        });
        EXPECT_EQ(dialog.GetQueryText(), before);
        EXPECT_EQ(updates_, 0);
    }
}

TEST_F(FirebirdQueryProps, AFirstCountThatIsNoExpressionKeepsTheDialogOpenWithItsMessage) {
    ExpectRefusedAtOk(
        "select a from t",
        [](QDialog& d) {
            Form(d).First()->click();
            Form(d).FirstCount()->setText("abc(");
        },
        "Bad expression");
}

TEST_F(FirebirdQueryProps, OkWritesTheOptionsInOneRegenerationAndReopeningShowsThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsIbForm& form = Form(d);
        form.SelectMode()->Button(TvtSelectMode::Distinct)->click();
        form.First()->click();
        form.FirstCount()->setText("1 + 1");
        form.Skip()->click();
        form.SkipCount()->setText("5");
        form.OkButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), "Select First (1 + 1) Skip 5 Distinct a\r\nFrom t");
    EXPECT_EQ(updates_, 1);

    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsIbForm& form = Form(d);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::Distinct);
        EXPECT_TRUE(form.First()->isChecked() && form.Skip()->isChecked());
        EXPECT_EQ(Enabled(form, {"eFirst", "cbSkip", "eSkip"}), "eFirst cbSkip eSkip");
        EXPECT_EQ(form.FirstCount()->text(), "(1 + 1)");
        EXPECT_EQ(form.SkipCount()->text(), "5");
        form.CancelButton()->click();
    });
}

// ---- Oracle

class OracleQueryProps : public TDialectPropsFixture {
protected:
    OracleQueryProps() : TDialectPropsFixture(TServerKind::Oracle) {}
    static TvtQueryPropsOracleForm& Form(QDialog& d) { return dynamic_cast<TvtQueryPropsOracleForm&>(d); }
};

TEST_F(OracleQueryProps, CancelChangesNothingOkWritesTheModeAndReopeningShowsIt) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    Drive(dialog, scope, [&](QDialog& d) {
        EXPECT_EQ(d.metaObject()->className(), std::string("TvtQueryPropsOracleForm"));
        TvtQueryPropsOracleForm& form = Form(d);
        EXPECT_EQ(form.SelectMode()->Buttons().size(), 4u);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::Default);
        // The select type and the buttons alone.
        EXPECT_EQ(form.height(), 125 + 34);
        form.SelectMode()->Button(TvtSelectMode::Unique)->click();
        form.CancelButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(updates_, 0);

    Drive(dialog, scope, [&](QDialog& d) {
        Form(d).SelectMode()->Button(TvtSelectMode::Unique)->click();
        Form(d).OkButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), "Select Unique a\r\nFrom t");
    EXPECT_EQ(updates_, 1);

    Drive(dialog, scope, [&](QDialog& d) {
        EXPECT_EQ(Form(d).SelectMode()->Mode(), TvtSelectMode::Unique);
        Form(d).CancelButton()->click();
    });
}

// ---- PostgreSQL

class PgQueryProps : public TDialectPropsFixture {
protected:
    PgQueryProps() : TDialectPropsFixture(TServerKind::PostgreSQL) {}
    static TvtQueryPropsPgForm& Form(QDialog& d) { return dynamic_cast<TvtQueryPropsPgForm&>(d); }
};

TEST_F(PgQueryProps, TogglesEnableTheirEditsAndCancelChangesNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    const std::initializer_list<const char*> dependent = {"eLimit", "eOffset", "checkTemporary", "lblTable",
                                                          "editTableName"};
    Drive(dialog, scope, [&](QDialog& d) {
        EXPECT_EQ(d.metaObject()->className(), std::string("TvtQueryPropsPgForm"));
        TvtQueryPropsPgForm& form = Form(d);
        EXPECT_EQ(form.SelectMode()->title(), "SELECT Type");
        EXPECT_EQ(form.SelectMode()->Buttons().size(), 3u);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::Default);
        EXPECT_EQ(form.LimitCount()->text(), "0");
        EXPECT_EQ(form.OffsetCount()->text(), "0");
        EXPECT_EQ(form.TableName()->text(), "");
        EXPECT_EQ(Enabled(form, dependent), "");
        // Select type, LIMIT/OFFSET, INTO and the buttons, one above the other.
        EXPECT_EQ(form.height(), 101 + 76 + 75 + 34);
        form.Limit()->click();
        form.Into()->click();
        EXPECT_EQ(Enabled(form, dependent), "eLimit checkTemporary lblTable editTableName");
        form.Offset()->click();
        form.Limit()->click();
        EXPECT_EQ(Enabled(form, {"eLimit", "eOffset"}), "eOffset");
        form.Temporary()->click();
        form.TableName()->setText("t2");
        form.SelectMode()->Button(TvtSelectMode::All)->click();
        form.CancelButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(updates_, 0);
}

TEST_F(PgQueryProps, RefusedEntriesKeepTheDialogOpenWithTheirMessage) {
    const struct {
        const char* Case;
        std::function<void(TvtQueryPropsPgForm&)> Type;
        const char* Message;
    } rows[] = {
        {"a LIMIT that is no number",
         [](TvtQueryPropsPgForm& form) {
             form.Limit()->click();
             form.LimitCount()->setText("abc");
         },
         "'abc' is not a valid integer value"},
        {"a negative OFFSET",
         [](TvtQueryPropsPgForm& form) {
             form.Offset()->click();
             form.OffsetCount()->setText("-5");
         },
         "'-5' is out of range"},
        {"an empty INTO table name", [](TvtQueryPropsPgForm& form) { form.Into()->click(); },
         "INTO TABLE: Invalid object name"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        ExpectRefusedAtOk("select a from t", [&](QDialog& d) { row.Type(Form(d)); }, row.Message);
    }
}

TEST_F(PgQueryProps, OkWritesTheOptionsInOneRegenerationAndReopeningShowsThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t limit 3000000000");
    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsPgForm& form = Form(d);
        EXPECT_TRUE(form.Limit()->isChecked());
        EXPECT_EQ(form.LimitCount()->text(), "3000000000");
        form.SelectMode()->Button(TvtSelectMode::Distinct)->click();
        form.Offset()->click();
        form.OffsetCount()->setText("20");
        form.Into()->click();
        form.Temporary()->click();
        form.TableName()->setText("my copy");
        form.OkButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(),
              "Select Distinct a\r\nInto Temporary Table \"my copy\"\r\nFrom t\r\nLimit 3000000000\r\nOffset 20");
    EXPECT_EQ(updates_, 1);

    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsPgForm& form = Form(d);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::Distinct);
        EXPECT_TRUE(form.Limit()->isChecked() && form.Offset()->isChecked() && form.Into()->isChecked() &&
                    form.Temporary()->isChecked());
        EXPECT_EQ(Enabled(form, {"eLimit", "eOffset", "editTableName"}), "eLimit eOffset editTableName");
        EXPECT_EQ(form.LimitCount()->text(), "3000000000");
        EXPECT_EQ(form.OffsetCount()->text(), "20");
        EXPECT_EQ(form.TableName()->text(), "\"my copy\"");
        form.CancelButton()->click();
    });
}

TEST_F(PgQueryProps, ADeniedIntoHidesItsPanelAndOkDropsTheClause) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a into table t2 from t limit 5");
    dialog.QueryBuilder()->GetSyntaxProvider()->SetDenyIntoClause(true);
    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsPgForm& form = Form(d);
        EXPECT_TRUE(form.IntoPanel()->isHidden());
        EXPECT_EQ(form.height(), 101 + 76 + 34);
        form.OkButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), "Select a\r\nFrom t\r\nLimit 5");
}

// ---- DB2

class DB2QueryProps : public TDialectPropsFixture {
protected:
    DB2QueryProps() : TDialectPropsFixture(TServerKind::DB2) {}
    static TvtQueryPropsDb2Form& Form(QDialog& d) { return dynamic_cast<TvtQueryPropsDb2Form&>(d); }
};

TEST_F(DB2QueryProps, TheToggleEnablesTheCountAndCancelChangesNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    const std::string before = dialog.GetQueryText();
    Drive(dialog, scope, [&](QDialog& d) {
        EXPECT_EQ(d.metaObject()->className(), std::string("TvtQueryPropsDb2Form"));
        TvtQueryPropsDb2Form& form = Form(d);
        EXPECT_EQ(form.SelectMode()->Buttons().size(), 3u);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::Default);
        EXPECT_EQ(form.FetchFirstCount()->text(), "0");
        EXPECT_EQ(Enabled(form, {"cbFirst", "eFirst"}), "cbFirst");
        EXPECT_EQ(form.height(), 101 + 64 + 34);
        form.FetchFirst()->click();
        EXPECT_EQ(Enabled(form, {"eFirst"}), "eFirst");
        form.FetchFirstCount()->setText("5");
        form.SelectMode()->Button(TvtSelectMode::All)->click();
        form.CancelButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(updates_, 0);
}

TEST_F(DB2QueryProps, ACountThatIsNoNumberKeepsTheDialogOpenWithItsMessage) {
    const std::pair<const char*, const char*> refused[] = {{"abc", "'abc' is not a valid integer value"},
                                                           {"-1", "'-1' is out of range"}};
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text);
        ExpectRefusedAtOk(
            "select a from t",
            [text = text](QDialog& d) {
                Form(d).FetchFirst()->click();
                Form(d).FetchFirstCount()->setText(text);
            },
            message);
    }
}

TEST_F(DB2QueryProps, OkWritesTheOptionsInOneRegenerationAndReopeningShowsThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select a from t");
    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsDb2Form& form = Form(d);
        form.SelectMode()->Button(TvtSelectMode::Distinct)->click();
        form.FetchFirst()->click();
        form.FetchFirstCount()->setText("+5");
        form.OkButton()->click();
    });
    EXPECT_EQ(dialog.GetQueryText(), "Select Distinct a\r\nFrom t\r\nFetch First 5 Rows Only");
    EXPECT_EQ(updates_, 1);

    Drive(dialog, scope, [&](QDialog& d) {
        TvtQueryPropsDb2Form& form = Form(d);
        EXPECT_EQ(form.SelectMode()->Mode(), TvtSelectMode::Distinct);
        EXPECT_TRUE(form.FetchFirst()->isChecked());
        EXPECT_TRUE(form.FetchFirstCount()->isEnabled());
        EXPECT_EQ(form.FetchFirstCount()->text(), "5");
        form.CancelButton()->click();
    });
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
    {TServerKind::InterBase, "TvtQueryPropsIbForm", "Abbrechen"},
    {TServerKind::Firebird, "TvtQueryPropsFbForm", "Abbrechen"},
    {TServerKind::Oracle, "TvtQueryPropsOracleForm", "Abbrechen"},
    {TServerKind::PostgreSQL, "TvtQueryPropsPgForm", "Cancel"},
    {TServerKind::DB2, "TvtQueryPropsDb2Form", "Cancel"},
};

class DialectDialogs : public TDialectPropsFixture {
protected:
    DialectDialogs() : TDialectPropsFixture(TServerKind::SQLServer) {}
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
