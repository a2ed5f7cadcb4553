// The data preview under a real X server with real input (XTEST): Ctrl+End
// and the scroll bar dragged to its end read to the last row, the grid
// answers keys while it reads, and the Stop button ends the reading. Runs
// under Xvfb with Qt's xcb platform (app_sqledit_tests_xvfb).

#include "AppTestSupport.h"
#include "XInput.h"

#include "ui/SimpleDataFm.h"
#include "engine/QueryParameters.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>

#include <gtest/gtest.h>

using apptest::TUiScope;
using apptest::TXInput;
using apptest::WaitFor;

namespace {

// One constant feeds both the script that builds the table and the row counts expected of the
// model, so they stay in step. It must exceed what the grid reads on opening.
constexpr int kRows = 20000;

class PreviewX : public ::testing::Test {
protected:
    // The database is built once and shared, since the tests that use it read it with select
    // statements and leave it unchanged.
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        ASSERT_EQ(testsupport::Run({testsupport::Python(), std::string(TW_FIXTURES_DIR) + "/sample_db.py",
                                    dir_->file("bench.db"), "--bench-rows", std::to_string(kRows)})
                      .exitCode,
                  0);
    }
    static void TearDownTestSuite() { delete dir_; }
    // A skip returns before the connection is made, and GoogleTest then leaves the test body out.
    // The database is set before the frame is shown and activated.
    void SetUp() override {
        if (QApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs a real X server (Qt's xcb platform)";
        if (!input_.Ok())
            GTEST_SKIP() << "the X server has no XTEST extension";
        database_.SetName(dir_->file("bench.db"));
        ASSERT_TRUE(database_.Connect());
        frame_.SetDatabase(&database_);
        frame_.resize(640, 360);
        ASSERT_TRUE(apptest::ActivateForInput(frame_, *frame_.Grid()));
    }
    TSimpleDataModel& Model() { return *frame_.Model(); }
    // Opens the statement and clicks into the grid's first row, as a user
    // starts.
    void Open(const std::string& sql) {
        ASSERT_TRUE(frame_.Open(sql, params_));
        QWidget& cells = *frame_.Grid()->viewport();
        input_.MoveTo(cells, frame_.Grid()->visualRect(Model().index(0, 0)).center());
        input_.Button(true);
        input_.Button(false);
        ASSERT_TRUE(WaitFor([&] { return frame_.Grid()->hasFocus() && frame_.Grid()->currentIndex().row() == 0; }));
    }
    // False while the last row is cut off at an edge, because its whole cell must lie inside the
    // viewport. "Last" means the last row read so far, so the answer covers the table only after
    // AllRowsRead.
    bool LastRowVisible() {
        const QRect last = frame_.Grid()->visualRect(Model().index(Model().rowCount() - 1, 0));
        return frame_.Grid()->viewport()->rect().contains(last);
    }

    inline static testsupport::TempDir* dir_ = nullptr;
    // Members are destroyed in reverse order: frame_ goes before database_, whose address it was
    // given, and scope_ outlasts the widgets.
    TUiScope scope_;
    TXInput input_;
    testsupport::TSqliteCoreDatabase database_;
    TSimpleDataFrame frame_;
    TQueryParameters params_;
};

// The scroll bar's handle, in the bar's coordinates.
QRect HandleOf(const QScrollBar& bar) {
    // The option is filled by hand because QScrollBar::initStyleOption is protected. The style
    // needs the range, page step and position to work out where the handle lies and how long it
    // is.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
}

}  // namespace

TEST_F(PreviewX, CtrlEndReadsToTheLastRowAndMakesItCurrent) {
    Open("select id, code, amount from bench_rows order by id");
    // If opening had already read everything, the key press below would prove nothing.
    ASSERT_LT(Model().rowCount(), kRows);
    input_.Keys({"Control_L", "End"});
    ASSERT_TRUE(WaitFor([&] { return Model().AllRowsRead(); }, 60000)) << Model().rowCount();
    EXPECT_EQ(Model().rowCount(), kRows);
    // Row indexes start at 0 and ids are expected to start at 1, so index 19999 shows id 20000.
    ASSERT_TRUE(WaitFor([&] { return frame_.Grid()->currentIndex().row() == kRows - 1; }));
    EXPECT_EQ(Model().data(frame_.Grid()->currentIndex(), Qt::EditRole).toInt(), kRows);
    EXPECT_TRUE(WaitFor([&] { return LastRowVisible(); }));
    // Built with QLocale because the digit grouping of 20000 depends on the locale.
    EXPECT_EQ(frame_.RowsLabel()->text(), QLocale().toString(kRows) + " rows");
    // At the end Ctrl+Home and Ctrl+End move as in any grid.
    input_.Keys({"Control_L", "Home"});
    ASSERT_TRUE(WaitFor([&] { return frame_.Grid()->currentIndex().row() == 0; }));
    input_.Keys({"Control_L", "End"});
    EXPECT_TRUE(WaitFor([&] { return frame_.Grid()->currentIndex().row() == kRows - 1; }));
}

TEST_F(PreviewX, TheScrollBarDraggedToItsEndReadsToTheLastRow) {
    Open("select id, code, amount from bench_rows order by id");
    QScrollBar& bar = *frame_.Grid()->verticalScrollBar();
    ASSERT_TRUE(WaitFor([&] { return bar.isVisible() && bar.maximum() > 0; }));
    const QPoint handle = HandleOf(bar).center();
    input_.MoveTo(bar, handle);
    input_.Button(true);
    ASSERT_TRUE(WaitFor([&] { return bar.isSliderDown(); }));
    input_.MoveTo(bar, QPoint(handle.x(), bar.height() / 2));
    // The target lies 40 pixels below the bar, so the handle is pushed to its end whatever its
    // length.
    input_.MoveTo(bar, QPoint(handle.x(), bar.height() + 40));
    // The button stays down until reading has begun. A quick read may already be over, hence the
    // second condition.
    ASSERT_TRUE(WaitFor([&] { return Model().Fetching() || Model().AllRowsRead(); }));
    input_.Button(false);
    ASSERT_TRUE(WaitFor([&] { return Model().AllRowsRead(); }, 60000)) << Model().rowCount();
    EXPECT_EQ(Model().rowCount(), kRows);
    EXPECT_TRUE(WaitFor([&] { return LastRowVisible() && bar.value() == bar.maximum(); }));
}

// Rows without end: the grid answers the keys while they come, and the
// Stop button ends the reading with the rows read kept.
TEST_F(PreviewX, TheGridAnswersWhileItReadsAndStopEndsTheReading) {
    Open("with recursive n(i) as (select 1 union all select i + 1 from n) select i from n");
    input_.Keys({"Control_L", "End"});
    ASSERT_TRUE(WaitFor([&] { return Model().Fetching() && Model().rowCount() > 2000; }))
        << Model().rowCount();
    ASSERT_TRUE(frame_.StopButton()->isVisible());
    // Taken from the grid rather than assumed, so the two Down keys are measured from wherever the
    // current row is during the read.
    const int before = frame_.Grid()->currentIndex().row();
    input_.Keys({"Down"});
    input_.Keys({"Down"});
    ASSERT_TRUE(WaitFor([&] { return frame_.Grid()->currentIndex().row() == before + 2; }));
    // Shows that the keys were answered during the read and not after it.
    EXPECT_TRUE(Model().Fetching()) << "still reading";
    input_.MoveTo(*frame_.StopButton(), frame_.StopButton()->rect().center());
    input_.Button(true);
    input_.Button(false);
    ASSERT_TRUE(WaitFor([&] { return !Model().Fetching(); }));
    EXPECT_FALSE(frame_.StopButton()->isVisible());
    const int read = Model().rowCount();
    // Row index n holds the value n + 1, so with 5000 rows kept, index 4999 must show 5000.
    EXPECT_EQ(Model().data(Model().index(read - 1, 0), Qt::EditRole).toInt(), read);
    EXPECT_TRUE(Model().canFetchMore()) << "the rest can still be read";
    EXPECT_NE(frame_.RowsLabel()->text().indexOf("so far"), -1) << frame_.RowsLabel()->text().toStdString();
    frame_.Close();
}
