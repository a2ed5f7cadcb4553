// The query designer's windows on the sample SQLite database: the base
// controls, the properties-dialog base and its form localizer, the filter
// builder (criteria tree, SQL text, Check Filter) and the query dialog
// (views, Execute, open and save). python3's sqlite3 is the oracle of rows
// and counts; the test dialect reads the SQLite database's SQL, a dialect
// the program itself has no use for.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "app/FieldsFrame.h"
#include "app/QueryDialogs.h"
#include "app/DesignerDialogs.h"
#include "ui/SQLEditFm.h"
#include "ui/SimpleDataFm.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLBuilderPlainText.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/designer/vtFilterCriteria.h"
#include "querybuilder/designer/widgets/fmDataFilterBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtFilterControl.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using apptest::TUiScope;

namespace {

// ---- Base controls ----

TEST(QBControls, SplitterCollapsesAndRestoresItsPanel) {
    QWidget host;
    QWidget panel(&host);
    TvtSplitterBase splitter(&host);
    splitter.DockRightOfPanel(&panel);
    splitter.SetPanelSize(150);
    splitter.CollapsePanel();
    EXPECT_EQ(panel.width(), 0);
    EXPECT_EQ(splitter.SavedSize(), 150);
    splitter.CollapsePanel();  // already collapsed: the size stays remembered
    EXPECT_EQ(splitter.SavedSize(), 150);
    splitter.RestorePanel();
    EXPECT_EQ(panel.width(), 150);

    // A panel of width 0 that was never collapsed comes back at 30.
    QWidget other(&host);
    TvtSplitterBase fresh(&host);
    fresh.DockLeftOfPanel(&other);
    fresh.SetPanelSize(0);
    fresh.RestorePanel();
    EXPECT_EQ(other.width(), 30);

    // Above a bottom panel the splitter works on the height.
    QWidget bottom(&host);
    TvtSplitterBase above(&host);
    above.DockAbovePanel(&bottom);
    above.SetPanelSize(80);
    above.CollapsePanel();
    EXPECT_EQ(bottom.height(), 0);
    above.RestorePanel();
    EXPECT_EQ(bottom.height(), 80);
}

TEST(QBControls, CheckListContentHeightAndTreeNodes) {
    TvtCheckListBox list;
    list.setFrameShape(QFrame::NoFrame);
    list.SetItemHeight(13);
    for (int i = 0; i < 5; ++i)
        list.AddItem(QString("f%1").arg(i));
    EXPECT_EQ(list.GetContentHeight(), 69);

    TvtTreeViewBase tree;
    tree.BeginNodeUpdate();
    QTreeWidgetItem* root = tree.AddChildNode(nullptr);
    tree.SetNodeText(root, "Tables");
    tree.SetNodeText(tree.AddChildNode(root), QString::fromUtf8("東京"));
    tree.EndNodeUpdate();
    EXPECT_TRUE(tree.updatesEnabled());
    EXPECT_EQ(tree.GetNodeCount(), 2);
    EXPECT_EQ(tree.GetNodeText(tree.GetFirstNode()), "Tables");
    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
}

// ---- Properties dialogs ----

class TTestPropsDialog : public TvtQBPropertiesDialog {
    Q_OBJECT
public:
    std::string Value = "bad";
    int Applied = 0;
    void ValidateProperties() override {
        if (Value == "bad")
            throw Exception("The value is not allowed.");
    }
    void ApplyProperties() override { ++Applied; }
};

TEST(QBPropertiesForm, AFailingValidationKeepsTheFormOpenAndShowsTheMessage) {
    TUiScope scope;
    TTestPropsDialog form;
    form.setWindowTitle("Query Properties");
    bool stayedOpen = false;
    scope.Ui().ExpectDialog([&](QDialog& dialog) {
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        stayedOpen = dialog.isVisible();
        form.Value = "good";
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    scope.Ui().ExpectMessage("The value is not allowed.");
    EXPECT_TRUE(form.Run(nullptr, nullptr));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(form.Applied, 1);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();

    // Cancel neither validates nor applies.
    TTestPropsDialog cancelled;
    cancelled.setWindowTitle("Query Properties");
    scope.Ui().ExpectDialog([&](QDialog&) { QTest::mouseClick(cancelled.CancelButton(), Qt::LeftButton); });
    EXPECT_FALSE(cancelled.Run(nullptr, nullptr));
    EXPECT_EQ(cancelled.Applied, 0);
}

TEST(QBPropertiesForm, TheFormLocalizerRewritesItsPathsAndBringsTheDesignTextsBack) {
    TvtQBLanguageManager manager;
    auto source = std::make_unique<TvtQBLanguageSourceIniFile>();
    source->LoadFromText(
        "[General Settings]\nLanguageName=Test\n"
        "[TTestPropsDialog]\nCaption=Abfrage\npButtons.bOk.Caption=Gut\npButtons.bCancel.Caption=Abbruch\n"
        "paClient.Caption=never listed\n");
    TvtQBLanguageSourceBase& language = manager.AddLanguage(std::move(source), false);
    {
        TTestPropsDialog form;
        TvtQBLocalizerForm localizer(&form, &manager);
        localizer.Properties = {"Caption", "pButtons.bOk.Caption", "pButtons.bCancel.Caption"};
        form.setWindowTitle("Query Properties");
        localizer.StoreDesignValues();
        EXPECT_EQ(localizer.GetSectionName(), "TTestPropsDialog");
        language.SetRightToLeft(true);
        manager.SelectLanguageForTesting(&language);
        EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(form.windowTitle(), "Abfrage");
        EXPECT_EQ(form.OkButton()->text(), "Gut");
        EXPECT_EQ(form.CancelButton()->text(), "Abbruch");
        manager.SelectLanguageForTesting(nullptr);
        EXPECT_EQ(form.layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(form.windowTitle(), "Query Properties");
        EXPECT_EQ(form.OkButton()->text(), "OK");
        EXPECT_EQ(form.CancelButton()->text(), "Cancel");
    }
    EXPECT_TRUE(manager.GetLocalizers().empty());
}

// ---- The sample database with the test dialect ----

class SampleFixture : public qbtest::TSampleFixture {
protected:
    TCoreTable* Customers() { return database_.Tables().Find("customers"); }

    // python3's sqlite3: the count of the table's rows the filter lets through.
    static long Count(const std::string& table, const std::string& filter) {
        const std::string sql = "select count(*) from " + table + (filter.empty() ? "" : " where " + filter);
        const auto r = testsupport::RunPython(
            "import sqlite3, sys\nprint(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])",
            {db_->path, sql});
        return std::stol(r.out);
    }
};

// ---- Filter builder ----

struct TFilterCase {
    const char* Filter;
    const char* Tree;
};

const TFilterCase kFilterCases[] = {
    {"id = 1", "AND[id = 1]"},
    {"id > 1 AND (city = 'Berlin' OR city = 'Zürich')", "AND[id > 1, OR[city = 'Berlin', city = 'Zürich']]"},
    {"id = 1 OR id = 3", "OR[id = 1, id = 3]"},
    {"NOT (id = 1 AND active = 1)", "AND[NOT[id = 1, active = 1]]"},
    {"NOT id = 2 and (credit >= 0 or (id <= 2 and not (city = 'Berlin')))",
     "AND[NOT[id = 2], OR[credit >= 0, AND[id <= 2, NOT[city = 'Berlin']]]]"},
    // A constant first: the operator is read with its sides exchanged.
    {"2 < id", "AND[id > 2]"},
    {"1500 >= credit", "AND[credit <= 1500]"},
    {"id != 2", "AND[id <> 2]"},
    {"id <> 2", "AND[id <> 2]"},
    // Predicates other than comparisons are kept as written.
    {"name LIKE 'A%'", "AND[FREE(name Like 'A%')]"},
    {"id IN (1, 3) AND city IS NULL OR id BETWEEN 2 AND 3",
     "OR[AND[FREE(id In (1, 3)), FREE(city Is Null)], FREE(id Between 2 And 3)]"},
    {"city IS NOT NULL AND id NOT IN (2)", "AND[FREE(city Is Not Null), FREE(id Not In (2))]"},
};

TEST_F(SampleFixture, FilterTreesRoundTripAndSelectTheSameRows) {
    const std::unique_ptr<TvtBaseSyntaxProvider> provider = MakeTestSelectProvider();
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(provider.get());
    TFilterCriteria criteria;
    criteria.SetFields({"id", "name", "city", "active", "created", "credit"});
    for (const TFilterCase& c : kFilterCases) {
        SCOPED_TRACE(c.Filter);
        ParseFilterIntoCriteria(context, "customers", c.Filter, criteria);
        EXPECT_EQ(criteria.Outline(), c.Tree);
        const std::string written = criteria.FilterText();
        // The written filter selects what the original selects...
        EXPECT_EQ(Count("customers", written), Count("customers", c.Filter)) << written;
        // ...and reads back into the same tree.
        TFilterCriteria again;
        again.SetFields(criteria.Fields());
        ParseFilterIntoCriteria(context, "customers", written, again);
        EXPECT_EQ(again.Outline(), c.Tree) << written;
    }
}

TEST_F(SampleFixture, FiltersTheTreeCannotCarryAreRefusedWithTheirReason) {
    const std::unique_ptr<TvtBaseSyntaxProvider> provider = MakeTestSelectProvider();
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(provider.get());
    TFilterCriteria criteria;
    criteria.SetFields({"id", "name", "city"});
    struct Case {
        const char* Filter;
        const char* Message;
    } cases[] = {
        {"id = = 1", "Parser error: "},
        {"id = 1 order by name", "too complex"},
        {"id = 1 union select * from orders", "too complex"},
        {"id = 1; delete from customers", "Parser error: "},
        {"id + 1 = credit * 2", "too complex"},  // neither side is a field
        {"id * 2", "too complex"},                // an arithmetic operator is no comparison
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filter);
        try {
            ParseFilterIntoCriteria(context, "customers", c.Filter, criteria);
            ADD_FAILURE() << "accepted: " << criteria.Outline();
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("Designer can't visualize the filter condition."), std::string::npos);
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(criteria.Root().IsEmpty());
    }
    // A chain of operators deeper than the designer's walks take.
    std::string chain = "id = 1";
    for (int i = 0; i < 12000; ++i) chain += " + 1";
    try {
        ParseFilterIntoCriteria(context, "customers", chain, criteria);
        ADD_FAILURE() << "a chain of 12,000 operators was taken";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("too long a chain of operators"), std::string::npos) << e.Message().substr(0, 300);
    }
    EXPECT_TRUE(criteria.Root().IsEmpty());
}

// Damaged filters: refused with a message or read into a tree whose text
// reads back into the same tree; never a crash.
TEST(QBDialogsFuzz, DamagedFiltersAreRefusedOrRoundTrip) {
    const std::unique_ptr<TvtBaseSyntaxProvider> provider = MakeTestSelectProvider();
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(provider.get());
    TFilterCriteria criteria, again;
    criteria.SetFields({"id", "name", "city", "active", "created", "credit"});
    again.SetFields(criteria.Fields());
    const std::string pieces[] = {"(", ")", " and ", " or ", "not ", "'", "=", "<", "!", "id", " in (1)", ";", "--",
                                  "/*", "\"", "[", "]", "select", " order by 1", " union select 1", "\xc3\xbc", "\x00"};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = kFilterCases[next() % std::size(kFilterCases)].Filter;
        for (int edits = 1 + static_cast<int>(next() % 3); edits > 0; --edits) {
            const size_t at = text.empty() ? 0 : next() % (text.size() + 1);
            if (next() % 2 && !text.empty())
                text.erase(std::min(at, text.size() - 1), 1 + next() % 4);
            else
                text.insert(at, pieces[next() % std::size(pieces)]);
        }
        try {
            ParseFilterIntoCriteria(context, "customers", text, criteria);
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("Designer can't visualize"), std::string::npos) << text;
            EXPECT_TRUE(criteria.Root().IsEmpty()) << text;
            continue;
        }
        ++accepted;
        const std::string written = criteria.FilterText();
        try {
            ParseFilterIntoCriteria(context, "customers", written, again);
            EXPECT_EQ(again.Outline(), criteria.Outline()) << text << "\n -> " << written;
        } catch (const Exception& e) {
            ADD_FAILURE() << text << "\n -> " << written << "\n" << e.Message();
        }
    }
    EXPECT_GT(accepted, 100);
}

TEST(FilterOperators, MapEveryComparisonAndRefuseOtherTexts) {
    struct Case {
        const char* Text;
        TFilterOperator Plain, Swapped;
    } cases[] = {
        {"=", TFilterOperator::Equal, TFilterOperator::Equal},
        {"<>", TFilterOperator::NotEqual, TFilterOperator::NotEqual},
        {"!=", TFilterOperator::NotEqual, TFilterOperator::NotEqual},
        {"<", TFilterOperator::Less, TFilterOperator::Greater},
        {"<=", TFilterOperator::LessOrEqual, TFilterOperator::GreaterOrEqual},
        {">", TFilterOperator::Greater, TFilterOperator::Less},
        {">=", TFilterOperator::GreaterOrEqual, TFilterOperator::LessOrEqual},
        {"!<", TFilterOperator::GreaterOrEqual, TFilterOperator::LessOrEqual},
        {"!>", TFilterOperator::LessOrEqual, TFilterOperator::GreaterOrEqual},
    };
    for (const Case& c : cases) {
        TFilterOperator op{};
        ASSERT_TRUE(FilterOperatorOf(c.Text, false, op)) << c.Text;
        EXPECT_EQ(op, c.Plain) << c.Text;
        ASSERT_TRUE(FilterOperatorOf(c.Text, true, op)) << c.Text;
        EXPECT_EQ(op, c.Swapped) << c.Text;
    }
    TFilterOperator op{};
    EXPECT_TRUE(FilterOperatorOf("like", false, op));
    EXPECT_EQ(op, TFilterOperator::Like);
    for (const char* other : {"+", "||", "*=", "=*", "^=", ""})
        EXPECT_FALSE(FilterOperatorOf(other, false, op)) << other;
}

// What Check Filter says of a filter that keeps n rows.
std::string KeepsRows(long long n) {
    return n == 1 ? "The filter keeps 1 row." : "The filter keeps " + std::to_string(n) + " rows.";
}

TEST_F(SampleFixture, FilterBuilderShowsTheTreeAndOkReturnsWhatSelectsTheSameRows) {
    TUiScope scope;
    const std::string filter = "id > 1 AND (city = 'Berlin' OR city = 'Zürich')";
    TfmDataFilterBuilder dialog;
    dialog.Setup(&database_, Customers(), filter);
    ASSERT_TRUE(dialog.InDesignView());
    const TFilterCriteria& criteria = dialog.FilterControl()->Criteria();
    EXPECT_EQ(criteria.Outline(), "AND[id > 1, OR[city = 'Berlin', city = 'Zürich']]");
    EXPECT_EQ(dialog.FilterControl()->Tree()->GetNodeCount(), 5);
    const std::string designText = dialog.CurrentFilter();
    EXPECT_EQ(Count("customers", designText), Count("customers", filter));

    // Design, SQL, design gives the same tree.
    ASSERT_TRUE(dialog.SelectDesignView(false));
    EXPECT_EQ(dialog.SQLEditFrame()->GetLines().Text().toStdString(), designText);
    ASSERT_TRUE(dialog.SelectDesignView(true));
    EXPECT_EQ(dialog.FilterControl()->Criteria().Outline(), "AND[id > 1, OR[city = 'Berlin', city = 'Zürich']]");

    // Check Filter reports sqlite3's count.
    scope.Ui().ExpectMessage(KeepsRows(Count("customers", filter)));
    dialog.CheckFilter();

    // Editing in the tree: a condition added to the selected OR group.
    dialog.FilterControl()->SelectNode(dialog.FilterControl()->Criteria().Root().Items[1].get());
    TFilterCriteriaItem& added = dialog.FilterControl()->AddCondition();
    dialog.FilterControl()->FieldEdit()->setCurrentText("id");
    dialog.FilterControl()->OperatorEdit()->setCurrentText("<=");
    dialog.FilterControl()->ValueEdit()->setText("");
    QTest::keyClicks(dialog.FilterControl()->ValueEdit(), "1");
    EXPECT_EQ(added.Field, "id");
    EXPECT_EQ(added.Operator, TFilterOperator::LessOrEqual);
    EXPECT_EQ(dialog.CurrentFilter(), "id > 1 AND (city = 'Berlin' OR city = 'Zürich' OR id <= 1)");

    // OK returns the design view's text.
    std::string result = filter;
    scope.Ui().ExpectDialog([](QDialog& d) { d.accept(); });
    TCoreTable* customers = Customers();
    ASSERT_TRUE(TfmDataFilterBuilder::Execute(nullptr, &database_, customers, result));
    EXPECT_EQ(result, designText);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A value typed into the value box is a value of its field's type: the
// tree shows the SQL it gives and the filter keeps the rows that value
// means; a text that is no value of the type is refused beside the box, and
// OK and Check Filter say why instead of taking it. A quoted text and a
// field's name stay as typed. The filter shows in the design view again.
TEST_F(SampleFixture, FilterBuilderTakesTypedValuesAsValuesOfTheFieldsType) {
    TUiScope scope;
    const struct {
        const char* Field;
        const char* Op;
        const char* Typed;
        const char* Written;  // the condition's SQL; empty: refused
        long Rows;            // the rows it keeps; for a refusal, a part of the reason
        const char* Refusal;
    } cases[] = {
        {"created", "<", "2000-01-01", "created < '2000-01-01'", 1, ""},
        {"created", ">=", "2024-2-29", "created >= '2024-02-29'", 1, ""},
        {"name", "LIKE", "O'Brien%", "name LIKE 'O''Brien%'", 1, ""},
        {"city", "=", "Berlin", "city = 'Berlin'", 1, ""},
        {"city", "<>", "'Berlin'", "city <> 'Berlin'", 2, ""},
        {"city", "<>", "name", "city <> name", 3, ""},
        {"id", ">=", "2", "id >= 2", 3, ""},
        {"credit", ">", "-20.3", "credit > -20.3", 3, ""},
        {"active", "=", "true", "active = TRUE", 2, ""},
        {"created", "=", "2023-02-29", "", 0, "\"2023-02-29\" is not a date: type it as yyyy-mm-dd."},
        {"id", "=", "two", "", 0, "\"two\" is not a number."},
        // Typed key by key: their prefixes 2024-02-03 and 0 were values.
        {"created", "=", "2024-02-30", "", 0, "\"2024-02-30\" is not a date: type it as yyyy-mm-dd."},
        {"id", "=", "0x10", "", 0, "\"0x10\" is not a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Op + " " + c.Typed);
        TfmDataFilterBuilder dialog;
        dialog.Setup(&database_, Customers(), "");
        TvtFilterControl& control = *dialog.FilterControl();
        control.AddCondition();
        control.FieldEdit()->setCurrentText(c.Field);
        control.OperatorEdit()->setCurrentText(c.Op);
        QTest::keyClicks(control.ValueEdit(), QString::fromUtf8(c.Typed));
        const QTreeWidgetItem* row = control.Tree()->currentItem();
        ASSERT_NE(row, nullptr);
        if (*c.Written) {
            EXPECT_FALSE(control.ValueRefusal()->isVisibleTo(&control));
            EXPECT_EQ(dialog.CurrentFilter(), c.Written);
            EXPECT_EQ(control.Tree()->GetNodeText(row).toStdString(), c.Written);
            EXPECT_EQ(Count("customers", dialog.CurrentFilter()), c.Rows);
            EXPECT_EQ(dialog.Incomplete(), "");
            // Shown in the design view again (a LIKE as a condition kept as
            // written), keeping the same rows.
            ASSERT_TRUE(dialog.SelectDesignView(false));
            ASSERT_TRUE(dialog.SelectDesignView(true));
            EXPECT_EQ(QString::fromStdString(dialog.CurrentFilter()).toUpper().toStdString(),
                      QString::fromUtf8(c.Written).toUpper().toStdString());
            continue;
        }
        EXPECT_TRUE(control.ValueRefusal()->isVisibleTo(&control));
        EXPECT_EQ(control.ValueRefusal()->text().toStdString(), c.Refusal);
        // The tree shows the value refused, not a value taken before it.
        EXPECT_EQ(control.Tree()->GetNodeText(row).toStdString(),
                  std::string(c.Field) + " " + c.Op + " " + c.Typed + " (refused)");
        EXPECT_EQ(row->toolTip(0).toStdString(), c.Refusal);
        const std::string said = std::string("The value for ") + c.Field + ": " + c.Refusal;
        EXPECT_EQ(dialog.Incomplete(), said);
        scope.Ui().ExpectMessage(said);
        dialog.CheckFilter();
        scope.Ui().ExpectMessage(said);
        dialog.done(QDialog::Accepted);
        EXPECT_EQ(dialog.result(), 0) << "OK does not take a refused value";
        scope.Ui().ExpectMessage(said);
        EXPECT_FALSE(dialog.SelectDesignView(false)) << "nor does the SQL view";
        // A value of the type takes its place.
        control.ValueEdit()->clear();
        QTest::keyClicks(control.ValueEdit(), std::string(c.Field) == "created" ? "2024-02-29" : "1");
        EXPECT_FALSE(control.ValueRefusal()->isVisibleTo(&control));
        EXPECT_EQ(dialog.Incomplete(), "");
        EXPECT_EQ(control.Tree()->GetNodeText(row).toStdString(),
                  std::string(c.Field) + " = " + (std::string(c.Field) == "created" ? "'2024-02-29'" : "1"));
        EXPECT_EQ(row->toolTip(0).toStdString(), "");
    }
    // A condition without a value.
    TfmDataFilterBuilder dialog;
    dialog.Setup(&database_, Customers(), "");
    dialog.FilterControl()->AddCondition();
    EXPECT_EQ(dialog.Incomplete(), "The condition on id has no value.");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A value pasted into the box, as long as the box keeps (a million digits
// pasted, more than the 30,000 that once exhausted the stack), is read as a
// typed one: a number for a number field, refused beside the box for a date.
TEST_F(SampleFixture, FilterBuilderReadsAPastedValueOfAnyLength) {
    TUiScope scope;
    QGuiApplication::clipboard()->setText(QString(1'000'000, QChar('7')));
    for (const std::string field : {"id", "created"}) {
        SCOPED_TRACE(field);
        TfmDataFilterBuilder dialog;
        dialog.Setup(&database_, Customers(), "");
        TvtFilterControl& control = *dialog.FilterControl();
        control.AddCondition();
        control.FieldEdit()->setCurrentText(QString::fromStdString(field));
        QTest::keySequence(control.ValueEdit(), QKeySequence::Paste);
        const std::string kept = control.ValueEdit()->text().toStdString();
        ASSERT_GT(kept.size(), 30'000u);
        if (field == "id") {
            EXPECT_FALSE(control.ValueRefusal()->isVisibleTo(&control));
            EXPECT_EQ(dialog.CurrentFilter(), "id = " + kept);
        } else {
            EXPECT_TRUE(control.ValueRefusal()->isVisibleTo(&control));
            EXPECT_EQ(control.ValueRefusal()->text().toStdString(),
                      "\"" + kept + "\" is not a date: type it as yyyy-mm-dd.");
        }
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Every filter of the table through the dialog: the tree it shows, and
// design, SQL, design gives that tree again.
TEST_F(SampleFixture, FilterBuilderViewSwitchesKeepTheTreeOfEveryFilter) {
    TUiScope scope;
    for (const TFilterCase& c : kFilterCases) {
        SCOPED_TRACE(c.Filter);
        TfmDataFilterBuilder dialog;
        dialog.Setup(&database_, Customers(), c.Filter);
        ASSERT_TRUE(dialog.InDesignView());
        EXPECT_EQ(dialog.FilterControl()->Criteria().Outline(), c.Tree);
        const std::string designText = dialog.CurrentFilter();
        ASSERT_TRUE(dialog.SelectDesignView(false));
        EXPECT_EQ(dialog.CurrentFilter(), designText);
        ASSERT_TRUE(dialog.SelectDesignView(true));
        EXPECT_EQ(dialog.FilterControl()->Criteria().Outline(), c.Tree);
        // The rows it selects: FilterTreesRoundTripAndSelectTheSameRows.
        EXPECT_EQ(dialog.CurrentFilter(), designText);
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(SampleFixture, FilterBuilderEmptyAndUnreadableFilters) {
    TUiScope scope;
    {
        // Empty: the design view with no criteria; Check Filter counts all rows.
        TfmDataFilterBuilder dialog;
        dialog.Setup(&database_, Customers(), "");
        EXPECT_TRUE(dialog.InDesignView());
        EXPECT_TRUE(dialog.FilterControl()->Criteria().Root().IsEmpty());
        EXPECT_EQ(dialog.CurrentFilter(), "");
        scope.Ui().ExpectMessage(KeepsRows(Count("customers", "")));
        dialog.CheckFilter();
    }
    for (const char* filter : {"id = = 1", "id = 1 order by name", "id * 2"}) {
        SCOPED_TRACE(filter);
        // Opens in the SQL view with the text intact; the switch says why.
        TfmDataFilterBuilder dialog;
        dialog.Setup(&database_, Customers(), filter);
        EXPECT_FALSE(dialog.InDesignView());
        EXPECT_EQ(dialog.SQLEditFrame()->GetLines().Text().toStdString(), filter);
        scope.Ui().ExpectMessage("Designer can't visualize the filter condition.");
        EXPECT_FALSE(dialog.SelectDesignView(true));
        EXPECT_FALSE(dialog.InDesignView());
        EXPECT_EQ(dialog.CurrentFilter(), filter);
    }
    {
        // A filter the server refuses: Check Filter shows the error, nothing lost.
        TfmDataFilterBuilder dialog;
        dialog.Setup(&database_, Customers(), "no_such_column = 1");
        EXPECT_FALSE(dialog.InDesignView());
        scope.Ui().ExpectMessage("no_such_column");
        dialog.CheckFilter();
        EXPECT_EQ(dialog.CurrentFilter(), "no_such_column = 1");
        // Trailing blanks are not part of the filter; Clear empties both views.
        dialog.SQLEditFrame()->GetLines().SetText("id = 2 \n\n");
        EXPECT_EQ(dialog.CurrentFilter(), "id = 2");
        dialog.ClearFilter();
        EXPECT_EQ(dialog.CurrentFilter(), "");
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A condition typed in the SQL view that the tree cannot show: the switch
// stays on the SQL view, the design view shows no tree but says why, and
// OK gives the SQL view's text.
TEST_F(SampleFixture, FilterBuilderShowsNoStaleTreeAndOkGivesTheVisibleView) {
    TUiScope scope;
    std::string filter = "id = 1";
    scope.Ui().ExpectDialog([&scope](QDialog& d) {
        auto& f = static_cast<TfmDataFilterBuilder&>(d);
        ASSERT_TRUE(f.InDesignView());
        ASSERT_EQ(f.FilterControl()->Tree()->GetNodeCount(), 2) << "the root and its condition";
        f.Pages()->setCurrentIndex(1);
        f.SQLEditFrame()->GetLines().SetText("nosuch = 1");
        scope.Ui().ExpectMessage("Designer can't visualize the filter condition.", mrOk, [&f] {
            EXPECT_FALSE(f.InDesignView()) << "the design page is not shown behind the message";
        });
        f.Pages()->setCurrentIndex(0);
        EXPECT_FALSE(f.InDesignView());
        EXPECT_TRUE(f.SQLEditFrame()->isVisibleTo(&f));
        EXPECT_EQ(f.FilterControl()->Tree()->GetNodeCount(), 1) << "the old condition is gone";
        EXPECT_FALSE(f.FilterControl()->isVisibleTo(f.Pages()->widget(0)));
        const auto* why = f.Pages()->widget(0)->findChild<QLabel*>("laUnavailable");
        ASSERT_NE(why, nullptr);
        EXPECT_TRUE(why->isVisibleTo(f.Pages()->widget(0)));
        EXPECT_NE(why->text().indexOf("can't visualize"), -1) << why->text().toStdString();
        d.accept();
    });
    ASSERT_TRUE(TfmDataFilterBuilder::Execute(nullptr, &database_, Customers(), filter));
    EXPECT_EQ(filter, "nosuch = 1");

    // A filter the design view can show again brings the tree back.
    TfmDataFilterBuilder dialog;
    dialog.Setup(&database_, Customers(), "nosuch = 1");
    EXPECT_FALSE(dialog.InDesignView());
    dialog.SQLEditFrame()->GetLines().SetText("city = 'Bern'");
    ASSERT_TRUE(dialog.SelectDesignView(true));
    EXPECT_TRUE(dialog.FilterControl()->isVisibleTo(dialog.Pages()->widget(0)));
    EXPECT_EQ(dialog.FilterControl()->Tree()->GetNodeCount(), 2);
    EXPECT_EQ(dialog.CurrentFilter(), "city = 'Bern'");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Check Filter says how many rows the filter keeps; OK asks before it keeps
// a filter the server refused, and No leaves the dialog open.
TEST_F(SampleFixture, CheckFilterCountsRowsAndOkAsksAboutARefusedFilter) {
    TUiScope scope;
    const struct {
        const char* Filter;
        std::string Message;
    } counts[] = {
        {"id = 1", "The filter keeps 1 row."},
        {"id = -1", "The filter keeps 0 rows."},
        {"", KeepsRows(Count("customers", ""))},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.Filter);
        TfmDataFilterBuilder dialog;
        dialog.Setup(&database_, Customers(), c.Filter);
        scope.Ui().ExpectMessage(c.Message);
        dialog.CheckFilter();
        EXPECT_EQ(scope.Ui().Calls().back().Text, c.Message);
    }

    std::string filter = "no_such_column = 1";
    scope.Ui().ExpectDialog([&scope](QDialog& d) {
        auto& f = static_cast<TfmDataFilterBuilder&>(d);
        scope.Ui().ExpectMessage("no_such_column");
        f.CheckFilter();
        scope.Ui().ExpectMessage("The server refused this filter", mrNo);
        f.OkButton()->click();
        EXPECT_TRUE(f.isVisible()) << "No keeps the dialog open";
        EXPECT_EQ(f.result(), 0);
        // Typed away and back, it is still the refused text.
        f.SQLEditFrame()->GetLines().SetText("id = 2");
        f.SQLEditFrame()->GetLines().SetText("no_such_column = 1");
        scope.Ui().ExpectMessage("The server refused this filter", mrYes);
        f.OkButton()->click();
    });
    ASSERT_TRUE(TfmDataFilterBuilder::Execute(nullptr, &database_, Customers(), filter));
    EXPECT_EQ(filter, "no_such_column = 1");

    filter = "no_such_column = 1";
    scope.Ui().ExpectDialog([&scope](QDialog& d) {
        auto& f = static_cast<TfmDataFilterBuilder&>(d);
        scope.Ui().ExpectMessage("no_such_column");
        f.CheckFilter();
        f.SQLEditFrame()->GetLines().SetText("id = 2");
        f.OkButton()->click();
    });
    ASSERT_TRUE(TfmDataFilterBuilder::Execute(nullptr, &database_, Customers(), filter));
    EXPECT_EQ(filter, "id = 2") << "a changed filter is kept without a question";
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// ---- Query dialog ----

TEST_F(SampleFixture, QueryDialogViewsExecuteAndOk) {
    TUiScope scope;
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(&database_, "Query1", "", params);
    // An empty text opens the design view; OK waits for SQL.
    EXPECT_TRUE(dialog.InDesignView());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());

    ASSERT_TRUE(dialog.SelectView(false));
    QTest::keyClicks(dialog.SQLEditFrame()->Memo(), "select id, name from customers where id < 3 order by id");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(dialog.ExecuteQuery());
    EXPECT_TRUE(dialog.DataViewShown());
    TSimpleDataModel& model = *dialog.DataFrame()->Model();
    const auto expected = testsupport::RunPython(
        "import sqlite3, sys\n"
        "for r in sqlite3.connect(sys.argv[1]).execute('select id, name from customers where id < 3 order by id'):\n"
        "    print('%s|%s' % r)",
        {db_->path});
    std::string shown;
    for (int r = 0; r < model.rowCount(); ++r)
        shown += model.data(model.index(r, 0)).toString().toStdString() + "|" +
                 model.data(model.index(r, 1)).toString().toStdString() + "\n";
    EXPECT_EQ(shown, expected.out);

    // An UPDATE goes to the design view asleep and comes back unchanged.
    const std::string update = "UPDATE customers\n   SET city = 'X'  -- all of them\n WHERE id = 1";
    dialog.SetQueryText(update);
    ASSERT_TRUE(dialog.SelectView(true));
    EXPECT_TRUE(dialog.DesignAsleep());
    EXPECT_EQ(dialog.GetQueryText(), update);
    ASSERT_TRUE(dialog.SelectView(false));
    EXPECT_EQ(dialog.SQLEditFrame()->GetLines().Text().toStdString(), update);

    // A SELECT the dialect rejects keeps the SQL view with the parser's message.
    dialog.SetQueryText("select (id from customers");
    scope.Ui().ExpectMessage("Unexpected token \"from\"");
    EXPECT_FALSE(dialog.SelectView(true));
    EXPECT_FALSE(dialog.InDesignView());
    EXPECT_EQ(dialog.GetQueryText(), "select (id from customers");

    // A failing Execute: a message, the dialog and its text as they were.
    scope.Ui().ExpectMessage("no_such_table");
    dialog.SetQueryText("select * from no_such_table");
    EXPECT_FALSE(dialog.ExecuteQuery());
    EXPECT_EQ(dialog.GetQueryText(), "select * from no_such_table");

    // OK answers the current view's text: in the design view the query as
    // the component builds it, which selects the same rows.
    const std::string typed = "select name from customers where id in (1, 3) order by name";
    std::string sql = typed;
    std::string designed;
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& q = static_cast<TfmQueryBuilder&>(d);
        EXPECT_FALSE(q.InDesignView());
        EXPECT_TRUE(q.SelectView(true));
        EXPECT_FALSE(q.DesignAsleep());
        designed = q.GetQueryText();
        q.accept();
    });
    ASSERT_TRUE(TfmQueryBuilder::Execute(nullptr, &database_, "Query1", sql, params));
    EXPECT_EQ(sql, designed);
    // In the SQL view OK answers the text as typed, layout and all.
    const std::string typedText = "SELECT  name\n  FROM customers -- as typed\n";
    std::string asTyped;
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& q = static_cast<TfmQueryBuilder&>(d);
        EXPECT_TRUE(q.SelectView(false));
        q.SetQueryText(typedText);
        q.accept();
    });
    ASSERT_TRUE(TfmQueryBuilder::Execute(nullptr, &database_, "Query1", asTyped, params));
    EXPECT_EQ(asTyped, typedText);
    auto rows = [](const std::string& query) {
        return testsupport::RunPython(
                   "import sqlite3, sys\nprint(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall())",
                   {db_->path, query})
            .out;
    };
    EXPECT_EQ(rows(sql), rows(typed)) << sql;
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A designed query comes back from the design view as the bound plain-text
// SQL builder writes it: wrapped at its margin, a sub-query of an
// expression on one line. The SQL view and the wizard get that text, and
// giving it back to the design view keeps the design.
TEST_F(SampleFixture, QueryDialogGivesTheDesignAsTheBoundBuilderFormatsIt) {
    TUiScope scope;
    TQueryParameters params;
    const std::string typed =
        "select c.id, c.name, c.city, o.id, o.total, o.ordered from customers c inner join orders o "
        "on o.customer_id = c.id where c.id in (select customer_id from orders) and o.total > 0 "
        "order by c.name";
    std::string sql = typed;
    std::string formatted;
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& q = static_cast<TfmQueryBuilder&>(d);
        ASSERT_TRUE(q.SelectView(true));
        ASSERT_NE(q.SQLBuilder(), nullptr);
        EXPECT_EQ(q.QueryBuilder()->Appearance().GetLinkPainterClassName(), "TvtQueryBuilderLinkPainterAccess");
        EXPECT_FALSE(q.QueryBuilder()->TreeOptions().GetTreeVisible());
        EXPECT_TRUE(q.Panels()->StructureSide().Outer->isHidden()) << "the structure tree is hidden";
        formatted = q.SQLBuilder()->GetSQL();
        EXPECT_EQ(q.GetQueryText(), formatted);
        // Wrapped at the margin of 80; the sub-query stays on one line.
        EXPECT_NE(formatted.find("\r\n"), std::string::npos) << formatted;
        size_t start = 0;
        while (start < formatted.size()) {
            size_t end = formatted.find("\r\n", start);
            if (end == std::string::npos) end = formatted.size();
            EXPECT_LE(end - start, 80u) << formatted.substr(start, end - start);
            start = end + 2;
        }
        EXPECT_NE(formatted.find("(Select orders.customer_id From orders)"), std::string::npos) << formatted;
        // The SQL view shows the same lines, and they go back to the same design.
        TvtQBDesignCanvas* canvas = q.DesignPane()->Canvas();
        ASSERT_TRUE(q.SelectView(false));
        EXPECT_EQ(q.SQLEditFrame()->GetLines().Text(), QString::fromStdString(formatted).replace("\r\n", "\n"));
        ASSERT_TRUE(q.SelectView(true));
        EXPECT_EQ(q.DesignPane()->Canvas(), canvas);
        q.accept();
    });
    ASSERT_TRUE(TfmQueryBuilder::Execute(nullptr, &database_, "Query1", sql, params));
    EXPECT_EQ(sql, formatted) << "the wizard's text is the builder's";
    EXPECT_EQ(SortedRows(sql), SortedRows(typed)) << sql;
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(SampleFixture, QueryDialogLoadsTheCatalogNamesOnShowAndFieldsWhenUsed) {
    TUiScope scope;
    database_.Views().RefreshNames();
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(&database_, "Query1", "", params);
    EXPECT_FALSE(dialog.MetadataLoaded());
    dialog.show();
    ASSERT_TRUE(dialog.MetadataLoaded());
    TvtMetadataContainer& container = dialog.QueryBuilder()->GetMetadataContainer();
    EXPECT_EQ(container.GetCount(), database_.Tables().Count() + database_.Views().Count());
    auto find = [&](const char* text) {
        auto name = TastNodeBase::New<TSQLQualifiedName>(&dialog.QueryBuilder()->GetSQLContext());
        name->AddIdentifierPart(text, true);
        return container.FindObject(*name);
    };
    TvtMetadataObject* customers = find("customers");
    ASSERT_NE(customers, nullptr);
    EXPECT_FALSE(customers->GetFields().Loaded) << "names only until an object is used";
    customers->LoadFields();
    std::vector<std::string> fields;
    for (int i = 0; i < customers->GetFields().GetCount(); ++i)
        fields.push_back(customers->GetFields().GetField(i)->GetNameStrNotQuoted());
    EXPECT_EQ(fields, (std::vector<std::string>{"id", "name", "city", "active", "created", "credit"}));
    TvtMetadataObject* view = find("customer_totals");
    ASSERT_NE(view, nullptr);
    view->LoadFields();
    EXPECT_EQ(view->GetFields().GetCount(), 4);

    // A SELECT on the catalog goes to the design view and back.
    dialog.SelectView(false);
    dialog.SetQueryText("select c.name, o.total from customers c join orders o on o.customer_id = c.id");
    ASSERT_TRUE(dialog.SelectView(true));
    EXPECT_FALSE(dialog.DesignAsleep());
    EXPECT_NE(dialog.GetQueryText().find("customers"), std::string::npos);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(SampleFixture, TheWizardsRegistrationPointsOpenBothDialogs) {
    TUiScope scope;
    RegisterQueryBuilderDialogs();
    std::string filter = "2 < id";
    scope.Ui().ExpectDialog([](QDialog& d) {
        auto& f = static_cast<TfmDataFilterBuilder&>(d);
        EXPECT_TRUE(f.InDesignView());
        d.accept();
    });
    EXPECT_TRUE(ShowFilterBuilder(nullptr, &database_, Customers(), filter));
    EXPECT_EQ(filter, "id > 2");
    std::string sql = "select 1";
    TQueryParameters params;
    scope.Ui().ExpectDialog([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(ShowQueryBuilder(nullptr, &database_, "Query1", sql, params));
    EXPECT_EQ(sql, "select 1");
    const auto& calls = scope.Ui().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Text, "Data Filter Builder");
    EXPECT_EQ(calls[1].Text, "Query Builder");
    RegisterFilterBuilder({});
    RegisterQueryBuilder({});
}

TEST_F(SampleFixture, QueryDialogFilesAreSavedAndOpenedByteForByte) {
    TUiScope scope;
    testsupport::TempDir dir;
    TQueryParameters params;
    TfmQueryBuilder dialog;
    const std::string text = "select name, city\r\n  from customers -- Zürich, 東京 😀\r\n where id > 1";
    dialog.Setup(&database_, "Orders by city", "", params);
    // A CR LF file opens and saves again as it was.
    testsupport::WriteFile(dir.file("in.sql"), text);
    scope.Ui().ExpectOpenFile("Open File", dir.file("in.sql"));
    ASSERT_TRUE(dialog.LoadQuery());
    EXPECT_FALSE(dialog.InDesignView());
    EXPECT_TRUE(dialog.SQLEditFrame()->Memo()->document()->isModified());
    scope.Ui().ExpectSaveFile("Save File As", dir.file("out"));
    ASSERT_TRUE(dialog.SaveQuery());
    EXPECT_EQ(testsupport::Run({"cmp", dir.file("in.sql"), dir.file("out.sql")}).exitCode, 0);
    EXPECT_EQ(scope.Ui().Calls().back().FileName, "Orders by city");

    // Saved, opened again, saved again: the same bytes.
    dialog.SetQueryText("select 1\nunion all select 2");
    scope.Ui().ExpectSaveFile("Save File As", dir.file("a.sql"));
    ASSERT_TRUE(dialog.SaveQuery());
    scope.Ui().ExpectOpenFile("Open File", dir.file("a.sql"));
    ASSERT_TRUE(dialog.LoadQuery());
    scope.Ui().ExpectSaveFile("Save File As", dir.file("b.sql"));
    ASSERT_TRUE(dialog.SaveQuery());
    EXPECT_EQ(testsupport::Run({"cmp", dir.file("a.sql"), dir.file("b.sql")}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(dir.file("a.sql")), "select 1\nunion all select 2");

    // Not UTF-8 and the code page not chosen, unreadable, unwritable: the
    // text unchanged.
    testsupport::WriteFile(dir.file("latin1.sql"), "select 'caf\xe9'");
    scope.Ui().ExpectOpenFile("Open File", dir.file("latin1.sql"));
    scope.Ui().ExpectDialog([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(dialog.LoadQuery());
    scope.Ui().ExpectOpenFile("Open File", dir.file("missing.sql"));
    scope.Ui().ExpectMessage("Cannot open the file");
    EXPECT_FALSE(dialog.LoadQuery());
    scope.Ui().ExpectSaveFile("Save File As", dir.file("no/such/folder/x.sql"));
    scope.Ui().ExpectMessage("Cannot save the file");
    EXPECT_FALSE(dialog.SaveQuery());
    EXPECT_EQ(dialog.GetQueryText(), "select 1\nunion all select 2");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}


// A query file in an 8-bit code page opens in the page the user picks (the
// system's, Windows-1252, by default) and is saved back in it, byte for
// byte, unless the user chooses UTF-8; python3 reads the bytes.
TEST_F(SampleFixture, QueryDialogOpensAnsiFilesAndSavesThemBackInTheirCodePage) {
    TUiScope scope;
    testsupport::TempDir dir;
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(&database_, "Query1", "", params);
    const std::string text = "select 'Grüße', '±½ €' as x\r\n  from customers -- Zoë";
    auto encode = [&](const std::string& file, const std::string& utf8, const char* codec) {
        ASSERT_EQ(testsupport::RunPython("import sys\nopen(sys.argv[1], 'wb').write(sys.stdin.buffer.read()"
                                         ".decode('utf-8').encode(sys.argv[2]))",
                                         {file, codec}, utf8)
                      .exitCode,
                  0);
    };
    auto decodes = [&](const std::string& file, const char* codec, const std::string& utf8) {
        return testsupport::RunPython("import sys\nsys.exit(0 if open(sys.argv[1], 'rb').read().decode(sys.argv[2])"
                                      " == sys.stdin.buffer.read().decode('utf-8') else 1)",
                                      {file, codec}, utf8)
                   .exitCode == 0;
    };
    encode(dir.file("ansi.sql"), text, "cp1252");
    scope.Ui().ExpectOpenFile("Open File", dir.file("ansi.sql"));
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto* pages = d.findChild<QComboBox*>("cbCodePage");
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->currentData().toString().toStdString(), "CP1252");
        EXPECT_NE(pages->currentText().indexOf("system"), -1) << pages->currentText().toStdString();
        EXPECT_NE(d.findChild<QLabel*>("laPrompt")->text().indexOf("ansi.sql"), -1);
        d.accept();
    });
    ASSERT_TRUE(dialog.LoadQuery());
    EXPECT_EQ(dialog.GetQueryText(), "select 'Grüße', '±½ €' as x\n  from customers -- Zoë");

    // Saved back in Windows-1252: the very bytes.
    scope.Ui().ExpectSaveFile("Save File As", dir.file("same.sql"));
    scope.Ui().ExpectMessage("Save it in Windows-1252 again?", mrYes);
    ASSERT_TRUE(dialog.SaveQuery());
    EXPECT_EQ(testsupport::Run({"cmp", dir.file("ansi.sql"), dir.file("same.sql")}).exitCode, 0);
    // Cancel writes nothing.
    scope.Ui().ExpectSaveFile("Save File As", dir.file("none.sql"));
    scope.Ui().ExpectMessage("Save it in Windows-1252 again?", mrCancel);
    EXPECT_FALSE(dialog.SaveQuery());
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.sql")));
    // No: UTF-8, and from then on UTF-8 without asking.
    scope.Ui().ExpectSaveFile("Save File As", dir.file("utf8.sql"));
    scope.Ui().ExpectMessage("Save it in Windows-1252 again?", mrNo);
    ASSERT_TRUE(dialog.SaveQuery());
    EXPECT_TRUE(decodes(dir.file("utf8.sql"), "utf-8", text));
    scope.Ui().ExpectSaveFile("Save File As", dir.file("utf8again.sql"));
    ASSERT_TRUE(dialog.SaveQuery());
    EXPECT_TRUE(decodes(dir.file("utf8again.sql"), "utf-8", text));

    // Another page chosen: Cyrillic in Windows-1251. A character the page
    // cannot hold is never written in it.
    encode(dir.file("ru.sql"), "select 'Привет'", "cp1251");
    scope.Ui().ExpectOpenFile("Open File", dir.file("ru.sql"));
    scope.Ui().ExpectDialog([](QDialog& d) {
        auto* pages = d.findChild<QComboBox*>("cbCodePage");
        pages->setCurrentIndex(pages->findData("CP1251"));
        d.accept();
    });
    ASSERT_TRUE(dialog.LoadQuery());
    EXPECT_EQ(dialog.GetQueryText(), "select 'Привет'");
    dialog.SQLEditFrame()->GetLines().SetText("select 'Привет', '東京'");
    scope.Ui().ExpectSaveFile("Save File As", dir.file("ru.sql"));
    scope.Ui().ExpectMessage("Windows-1251 cannot hold every character of the query. Save it as UTF-8?", mrNo);
    EXPECT_FALSE(dialog.SaveQuery());
    EXPECT_TRUE(decodes(dir.file("ru.sql"), "cp1251", "select 'Привет'")) << "left as it was";
    scope.Ui().ExpectSaveFile("Save File As", dir.file("ru.sql"));
    scope.Ui().ExpectMessage("Windows-1251 cannot hold every character", mrYes);
    ASSERT_TRUE(dialog.SaveQuery());
    EXPECT_TRUE(decodes(dir.file("ru.sql"), "utf-8", "select 'Привет', '東京'"));

    // Bytes that are no characters of the chosen page: not opened.
    testsupport::WriteFile(dir.file("odd.sql"), "select '\x81\x8d'");
    scope.Ui().ExpectOpenFile("Open File", dir.file("odd.sql"));
    scope.Ui().ExpectDialog([](QDialog& d) { d.accept(); });
    scope.Ui().ExpectMessage("holds bytes that are no characters of Windows-1252");
    EXPECT_FALSE(dialog.LoadQuery());
    EXPECT_EQ(dialog.GetQueryText(), "select 'Привет', '東京'");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace

#include "QBDialogsTest.moc"
