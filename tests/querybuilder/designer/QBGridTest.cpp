// The criteria grid under the design pane, driven through the query dialog
// on the sample SQLite database, offscreen: typing into cells (the
// in-place editor with its completion, Enter, Escape, the row keys), the
// column layout, field drops, Insert Sub-Query, the host's expression
// builder, and what bad input does. python3's sqlite3 is the oracle of rows:
// each statement the grid makes returns the rows of a hand-written one.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"
#include "querybuilder/designer/widgets/vtQBSelectListGrid.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "querybuilder/designer/widgets/vtQBUnionPartPage.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using apptest::TUiScope;
using namespace vtqbgrid;

namespace {

const char* const kJoin = "select c.name, o.total from customers c inner join orders o on o.customer_id = c.id";

class GridFixture : public qbtest::TSampleFixture {
protected:
    // Opens the dialog on the text in the design view; answers its grid.
    TvtQBSelectListGrid* Open(TfmQueryBuilder& dialog, const std::string& sql) {
        OpenDesign(dialog, sql, {900, 700});
        if (HasFatalFailure() || !dialog.DesignPane())
            return nullptr;
        TvtQBUnionPartPage* page = TvtQBUnionPartPage::Of(dialog.DesignPane()->Canvas()->Part());
        EXPECT_NE(page, nullptr);
        return page ? page->Grid() : nullptr;
    }

    static int Col(TvtQBSelectListGrid* grid, TvtGridColumn kind, int criterion = 0) {
        const int col = grid->GridModel().ColumnIndex(kind);
        return kind == slcConditions ? col + criterion : col;
    }
    // Types into a cell as the user does (key by key, so completion runs)
    // and presses Enter.
    static void Type(TvtQBSelectListGrid* grid, int col, int row, const QString& text, bool enter = true) {
        grid->SetCurrentCell(col, row);
        ASSERT_EQ(grid->EditCol(), col) << "no editor on column " << col << " row " << row;
        QLineEdit* edit = grid->Editor()->Edit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        if (!text.isEmpty())
            QTest::keyClicks(edit, text);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }
    static std::vector<std::string> Headers(TvtQBSelectListGrid* grid) {
        std::vector<std::string> out;
        for (int c = 0; c < grid->TableModel()->columnCount(); ++c)
            out.push_back(grid->TableModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
        return out;
    }
    // The rows of a statement, in the order sqlite3 gives them.
    static std::string Rows(const std::string& query) {
        const auto r = testsupport::RunPython(
            "import sqlite3, sys\n"
            "try:\n"
            "    print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall())\n"
            "except Exception as e:\n"
            "    print('error:', e)\n",
            {db_->path, query});
        return r.out;
    }
    static std::string Sorted(const std::string& query) { return SqliteRows(query, /*byRepr=*/true).out; }
};

// ---- typing gives statements that return the hand-written rows

// A typed cell; on an Output or Grouping cell the text is ignored and Space
// toggles the box.
struct TypedCell {
    TvtGridColumn Kind;
    int Criterion;  // criteria columns: 0 the first
    int Row;
    const char* Text;
};

struct TypingCase {
    const char* Name;
    const char* Start;
    std::vector<TypedCell> Cells;
    std::vector<std::pair<TvtGridColumn, int>> Checks;  // check boxes clicked (kind, row) before typing
    const char* Expected;
    bool Ordered;  // the order of the rows counts
};

TEST_F(GridFixture, TypedCellsGiveStatementsThatReturnTheHandWrittenRows) {
    const std::vector<TypingCase> cases = {
        {"an expression and its alias", kJoin,
         {{slcExpression, 0, 3, "c.credit * 2"}, {slcSelect, 0, 3, ""}, {slcAlias, 0, 3, "double_credit"}},
         {},
         "select c.name, o.total, c.credit * 2 as double_credit from customers c join orders o on o.customer_id = c.id",
         false},
        {"sort type descending, then a second sort key first", kJoin,
         {{slcSortType, 0, 2, "Descending"}, {slcSortType, 0, 1, "Ascending"}, {slcSortOrder, 0, 1, "1"}},
         {},
         "select c.name, o.total from customers c join orders o on o.customer_id = c.id order by c.name, o.total desc",
         true},
        {"criteria in the Criteria and two Or columns", "select c.name from customers c",
         {{slcExpression, 0, 2, "c.id"},
          {slcSelect, 0, 2, ""},
          {slcConditions, 0, 2, "= 1"},
          {slcConditions, 1, 2, "= 3"},
          {slcConditions, 2, 2, "= 4"}},
         {},
         "select c.name, c.id from customers c where c.id = 1 or c.id = 3 or c.id = 4", false},
        {"Sum Distinct grouped by name", kJoin,
         {{slcAggregate, 0, 2, "Sum Distinct"}},
         {{slcGrouping, 1}},
         "select c.name, sum(distinct o.total) from customers c join orders o on o.customer_id = c.id group by c.name",
         false},
        {"having typed into Criteria for", kJoin,
         {{slcAggregate, 0, 2, "Sum"}, {slcConditionsType, 0, 2, "having"}, {slcConditions, 0, 2, "> 1000"}},
         {{slcGrouping, 1}},
         "select c.name, sum(o.total) from customers c join orders o on o.customer_id = c.id group by c.name "
         "having sum(o.total) > 1000",
         false},
        // A row's criteria "for values" filter before grouping; the row
        // itself is then a filter only, not an output column.
        {"a criterion for values on a grouped query", kJoin,
         {{slcConditions, 0, 2, "> 100"}},
         {{slcGrouping, 1}, {slcGrouping, 2}},
         "select c.name from customers c join orders o on o.customer_id = c.id where o.total > 100 group by c.name",
         false},
    };
    for (const TypingCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TUiScope scope;
        TfmQueryBuilder dialog;
        TvtQBSelectListGrid* grid = Open(dialog, t.Start);
        ASSERT_NE(grid, nullptr);
        for (const auto& [kind, row] : t.Checks) {
            grid->SetCurrentCell(Col(grid, kind), row);
            QTest::keyClick(grid, Qt::Key_Space);
        }
        for (const TypedCell& cell : t.Cells) {
            if (cell.Kind == slcSelect || cell.Kind == slcGrouping) {
                grid->SetCurrentCell(Col(grid, cell.Kind), cell.Row);
                QTest::keyClick(grid, Qt::Key_Space);
                continue;
            }
            Type(grid, Col(grid, cell.Kind, cell.Criterion), cell.Row, QString::fromUtf8(cell.Text));
            // The editor shows what the model made of the text.
            EXPECT_EQ(grid->Editor()->Edit()->text().toStdString(),
                      grid->GridModel().CellText(Col(grid, cell.Kind, cell.Criterion), cell.Row));
        }
        const std::string sql = dialog.GetQueryText();
        if (t.Ordered)
            EXPECT_EQ(Rows(sql), Rows(t.Expected)) << sql;
        else
            EXPECT_EQ(Sorted(sql), Sorted(t.Expected)) << sql;
        EXPECT_EQ(Rows(sql).rfind("error", 0), std::string::npos) << sql;
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }
}

// The dialog gives the grid the catalog's column types: a number typed
// into the criteria cell of a text column is a text, in a number column a
// number.
TEST_F(GridFixture, ANumberTypedForATextColumnIsAText) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, "select c.name, c.id, c.credit, c.city from customers c");
    ASSERT_NE(grid, nullptr);
    const struct {
        int Row;
        const char* Typed;
        const char* Cell;
    } cells[] = {
        {1, "01234", "= '01234'"},  // VARCHAR(40)
        {2, "01234", "= 01234"},    // INTEGER
        {3, "12.50", "= 12.50"},    // DECIMAL(12,2)
        {4, "-7", "= '-7'"},        // TEXT
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.Row);
        Type(grid, Col(grid, slcConditions), cell.Row, cell.Typed);
        EXPECT_EQ(grid->GridModel().CellText(Col(grid, slcConditions), cell.Row), cell.Cell);
    }
    const std::string sql = dialog.GetQueryText();
    EXPECT_NE(sql.find("c.name = '01234'"), std::string::npos) << sql;
    EXPECT_EQ(Rows(sql).rfind("error", 0), std::string::npos) << sql;
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A value typed for a date column is a date, not the sum 2024 - 1 - 1; a
// text that is no value of the column's type is refused with the reason,
// and the cell keeps the typed text for mending.
TEST_F(GridFixture, AValueTypedForATypedColumnIsAValueOfItsType) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, "select c.name, c.created, c.credit from customers c");
    ASSERT_NE(grid, nullptr);
    const int criteria = Col(grid, slcConditions);
    Type(grid, criteria, 2, ">= 2020-1-1");
    EXPECT_EQ(grid->GridModel().CellText(criteria, 2), ">= '2020-01-01'");
    const std::string sql = dialog.GetQueryText();
    EXPECT_EQ(Sorted(sql), Sorted("select c.name, c.created, c.credit from customers c where c.created >= '2020-01-01'"))
        << sql;

    scope.Ui().ExpectMessage("\"1,5\" is not a number: type decimals with a point (1.5).");
    Type(grid, criteria, 3, "> 1,5");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(grid->Editor()->Edit()->text(), "> 1,5");
    EXPECT_EQ(grid->GridModel().CellText(criteria, 3), "");
    EXPECT_EQ(dialog.GetQueryText(), sql);
    Type(grid, criteria, 3, "> 1.5");
    EXPECT_EQ(grid->GridModel().CellText(criteria, 3), "> 1.5");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A criteria cell takes a pasted text whole, however long: an IN list
// beyond the 32,767 characters a line edit keeps unless told otherwise.
TEST_F(GridFixture, APastedTextIsTakenWhole) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, "select o.id from orders o");
    ASSERT_NE(grid, nullptr);
    std::string list;
    for (int id = 100000; list.size() < 36000; ++id)
        list += std::to_string(id) + ", ";
    const std::string text = "In (" + list + "10, 12)";
    const int criteria = Col(grid, slcConditions);
    grid->SetCurrentCell(criteria, 1);
    QLineEdit* edit = grid->Editor()->Edit();
    edit->setFocus();
    edit->selectAll();
    QApplication::clipboard()->setText(QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text().size(), static_cast<int>(text.size()));
    QTest::keyClick(edit, Qt::Key_Return);
    const std::string sql = dialog.GetQueryText();
    EXPECT_EQ(Sorted(sql), Sorted("select o.id from orders o where o.id in (10, 12)")) << sql.substr(0, 200);
    EXPECT_TRUE(edit->text().toStdString() == grid->GridModel().CellText(criteria, 1)) << "the cell shows it whole";
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(GridFixture, RowKeysMoveInsertAndRemoveRowsButNotPastTheEnds) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, kJoin);
    ASSERT_NE(grid, nullptr);
    TvtSelectList* list = grid->SelectList();
    ASSERT_EQ(list->GetCount(), 3);  // two rows and the empty one
    const std::string start = dialog.GetQueryText();
    const int expr = Col(grid, slcExpression);

    // Ctrl+Up on the first row and Ctrl+Delete on the empty last row do nothing.
    grid->SetCurrentCell(expr, 1);
    QTest::keyClick(grid->Editor()->Edit(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(dialog.GetQueryText(), start);
    EXPECT_EQ(grid->CurrentGridRow(), 1);
    grid->SetCurrentCell(expr, 3);
    QTest::keyClick(grid->Editor()->Edit(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(dialog.GetQueryText(), start);

    // Ctrl+Down moves the first row down, and the current cell with it.
    grid->SetCurrentCell(expr, 1);
    QTest::keyClick(grid->Editor()->Edit(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(grid->GridModel().CellText(expr, 2), "c.name");
    EXPECT_EQ(grid->CurrentGridRow(), 2);
    EXPECT_EQ(Rows(dialog.GetQueryText()),
              Rows("select o.total, c.name from customers c join orders o on o.customer_id = c.id"));
    // Dragging the grip of row 2 onto row 1 moves it back; the empty last
    // row stays last when a row is dropped on it.
    QWidget* header = grid->RowHeader()->viewport();
    auto rowY = [&](int row) { return grid->RowHeader()->sectionViewportPosition(row - 1) + 4; };
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(3, rowY(2)));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(3, rowY(1)));
    EXPECT_EQ(grid->GridModel().CellText(expr, 1), "c.name");
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(3, rowY(1)));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(3, rowY(3)));
    EXPECT_EQ(grid->GridModel().CellText(expr, 2), "c.name");
    EXPECT_EQ(grid->GridModel().CellText(expr, 3), "");
    EXPECT_EQ(list->GetCount(), 3);
    // Ctrl+Insert puts an empty row above; Ctrl+Delete takes a row away.
    QTest::keyClick(grid->Editor()->Edit(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(grid->GridModel().CellText(expr, 3), "c.name");
    grid->SetCurrentCell(expr, 1);
    QTest::keyClick(grid->Editor()->Edit(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Sorted(dialog.GetQueryText()),
              Sorted("select c.name from customers c join orders o on o.customer_id = c.id"));
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// ---- layout

TEST_F(GridFixture, ColumnsOfAFreshGridAndOfAGroupedOneAndWidthsTheUserSet) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, "");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->SelectList()->GetCount(), 1);
    const std::vector<std::string> fresh = {"Output",   "Expression", "Aggregate", "Alias",  "Sort Type", "Sort Order",
                                            "Grouping", "Criteria",   "Or...",     "Or...",  "Or..."};
    EXPECT_EQ(Headers(grid), fresh);
    // At the option widths every caption shows whole.
    QHeaderView& header = *grid->horizontalHeader();
    for (int section = 0; section < header.count(); ++section) {
        const QString caption = grid->model()->headerData(section, Qt::Horizontal).toString();
        EXPECT_GE(header.sectionSize(section), header.fontMetrics().horizontalAdvance(caption) + 4)
            << caption.toStdString();
    }

    dialog.SetQueryText(kJoin);
    grid = TvtQBUnionPartPage::Of(dialog.DesignPane()->Canvas()->Part())->Grid();
    ASSERT_NE(grid, nullptr);
    // A width the user drags stays across rebuilds.
    const int exprSection = Col(grid, slcExpression) - grid->GridModel().FixedCols();
    grid->horizontalHeader()->resizeSection(exprSection, 173);
    grid->SetCurrentCell(Col(grid, slcGrouping), 1);
    QTest::keyClick(grid, Qt::Key_Space);
    std::vector<std::string> grouped = fresh;
    grouped.insert(grouped.begin() + 7, "Criteria for");
    EXPECT_EQ(Headers(grid), grouped);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(exprSection), 173);

    // Five criteria on a row give six criteria columns; the new ones take
    // the option's width.
    dialog.QueryBuilder()->SelectListOptions().SetConditionsColumnWidth(91);
    const int first = Col(grid, slcConditions);
    for (int k = 0; k < 5; ++k)
        Type(grid, first + k, 2, QString("<> %1").arg(k + 1));
    EXPECT_EQ(grid->GridModel().CriteriaColumnCount(), 6);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(grid->GridModel().LastCriteriaColumn() -
                                                    grid->GridModel().FixedCols()),
              91);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(exprSection), 173);

    // Painting takes the rows' texts from the cache: a second paint builds
    // none, a change of the list drops them.
    grid->GridModel().Invalidate();
    const int before = grid->GridModel().RowTextBuilds();
    grid->grab();
    const int built = grid->GridModel().RowTextBuilds();
    EXPECT_EQ(built - before, grid->SelectList()->GetCount()) << "each row's texts built once";
    grid->grab();
    EXPECT_EQ(grid->GridModel().RowTextBuilds(), built);

    // The row toolbar: the header button shows it (a fixed column of 50
    // pixels), keeping the Expression column current.
    grid->SetCurrentCell(Col(grid, slcExpression), 1);
    const int rowHeaderWidth = grid->RowHeader()->width();
    grid->HeaderButton()->click();
    EXPECT_EQ(grid->GridModel().FixedCols(), 2);
    EXPECT_EQ(grid->RowHeader()->sizeHint().width(), rowHeaderWidth + ToolbarColumnWidth);
    EXPECT_EQ(grid->CurrentGridCol(), Col(grid, slcExpression));
    // Its delete glyph on row 1 removes the row.
    const QRect del = grid->RowHeader()->ToolbarButtonRect(0, 3);
    QTest::mouseClick(grid->RowHeader()->viewport(), Qt::LeftButton, {}, del.center());
    EXPECT_EQ(grid->GridModel().CellText(Col(grid, slcExpression), 1), "o.total");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// At the dialog's own size the grid opens at its first column, Output in
// view, on an empty design and on a loaded one, and after a table is added.
TEST_F(GridFixture, TheGridOpensAtItsFirstColumn) {
    TUiScope scope;
    for (const char* sql : {"", kJoin}) {
        SCOPED_TRACE(sql);
        // As the wizard opens it: an empty text opens the design view.
        TfmQueryBuilder dialog;
        dialog.Setup(&database_, "Query1", "", params_);
        dialog.show();
        QApplication::processEvents();
        if (*sql) {
            ASSERT_TRUE(dialog.SelectView(false));
            dialog.SetQueryText(sql);
            ASSERT_TRUE(dialog.SelectView(true));
            QApplication::processEvents();
        }
        ASSERT_NE(dialog.DesignPane(), nullptr);
        TvtQBSelectListGrid* grid = TvtQBUnionPartPage::Of(dialog.DesignPane()->Canvas()->Part())->Grid();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible());
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(grid->columnViewportPosition(0), 0) << "Output is the first column shown";
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(GridFixture, TheColumnsPanelTakesItsHeightFromTheOptionsElseThreeEighthsOfTheBuilder) {
    struct Case {
        int DefHeight, BuilderHeight, Expected;
    };
    for (const Case& c : {Case{0, 400, 150}, Case{120, 400, 120}, Case{0, 640, 240}}) {
        SCOPED_TRACE(c.DefHeight);
        TUiScope scope;
        TfmQueryBuilder dialog;
        ASSERT_NE(Open(dialog, kJoin), nullptr);
        TvtQueryBuilder* qb = dialog.QueryBuilder();
        qb->SetDefColumnsPaneHeight(c.DefHeight);
        qb->SetBounds(600, c.BuilderHeight);
        TvtQBUnionPartPage page(dialog.DesignPane()->Canvas()->Part(), qb);
        EXPECT_EQ(page.InitialColumnsHeight(), c.Expected);
        page.resize(600, 400);
        page.show();
        QApplication::processEvents();
        EXPECT_EQ(page.ColumnsPanel()->height(), c.Expected);
        EXPECT_EQ(page.Pane()->height(), 400 - c.Expected - page.handleWidth());
    }
}

// ---- the editor

TEST_F(GridFixture, CompletionFromThePickListAndBackspace) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, kJoin);
    ASSERT_NE(grid, nullptr);
    QLineEdit* edit = grid->Editor()->Edit();
    struct Case {
        TvtGridColumn Kind;
        const char* Keys;
        bool Backspace;
        const char* Text;
        const char* Selected;
    };
    const Case cases[] = {
        {slcSortType, "d", false, "Descending", "escending"},  // completed, the rest selected
        {slcSortType, "D", true, "D", ""},                      // Backspace deletes the completion
        {slcSortType, "dx", false, "Dx", ""},  // no item begins so: typed as usual, over the selection
        {slcAggregate, "sum d", false, "Sum Distinct", "istinct"},
        {slcExpression, "c.n", false, "c.name", "ame"},
        {slcExpression, "o.", true, "o", ""},  // the selection went, then the character before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        Type(grid, Col(grid, c.Kind), 2, c.Keys, /*enter=*/false);
        if (c.Backspace)
            QTest::keyClick(edit, Qt::Key_Backspace);
        if (c.Kind == slcExpression && c.Backspace)
            QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text().toStdString(), c.Text);
        EXPECT_EQ(edit->selectedText().toStdString(), c.Selected);
        // Escape shows the model's text again.
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(edit->text().toStdString(), grid->GridModel().CellText(Col(grid, c.Kind), 2));
        EXPECT_EQ(edit->selectedText(), edit->text());
    }
    // The Sort Type list offers the null orderings where the dialect has them.
    EXPECT_EQ(grid->GridModel().PickList(Col(grid, slcSortType), 2),
              (std::vector<std::string>{"", "Ascending", "Descending"}));
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(GridFixture, InsertSubQueryInAndOutsideBracketsThroughTheContextMenu) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, kJoin);
    ASSERT_NE(grid, nullptr);
    QLineEdit* edit = grid->Editor()->Edit();
    struct Case {
        TvtGridColumn Kind;
        const char* Before;
        int Caret;
        const char* After;
    };
    const Case cases[] = {
        {slcExpression, "", 0, "(Select From)"},
        {slcConditions, "", 0, "In (Select From)"},
        {slcConditions, "In ()", 4, "In (Select From)"},
        {slcExpression, "Exists ()", 8, "Exists (Select From)"},
        {slcExpression, "c.id + ", 7, "c.id + (Select From)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        grid->SetCurrentCell(Col(grid, c.Kind), 1);
        edit->setFocus();
        edit->setText(c.Before);
        edit->setCursorPosition(c.Caret);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(edit, &menu);
        QMenu* popup = dialog.Panels()->PopupMenu();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(FindMenuAction(*popup, "Expression Builder"), nullptr);
        QAction* insert = FindMenuAction(*popup, "Insert Sub-Query");
        ASSERT_NE(insert, nullptr);
        ASSERT_NE(FindMenuAction(*popup, "Select All"), nullptr);
        popup->hide();
        insert->trigger();
        EXPECT_EQ(edit->text().toStdString(), c.After);
        const std::string inserted = std::string(c.After).find("In (") == 0 && c.Caret == 0 ? "In (Select From)"
                                     : c.Caret == 0 && c.Kind == slcExpression          ? "(Select From)"
                                     : std::string(c.Before).back() == ')'              ? "Select From"
                                                                                        : "(Select From)";
        EXPECT_EQ(edit->selectedText().toStdString(), inserted);
        QTest::keyClick(edit, Qt::Key_Escape);
    }
    // A criteria cell's inserted sub-query becomes part of the statement.
    grid->SetCurrentCell(Col(grid, slcConditions), 1);
    edit->setFocus();
    edit->clear();
    grid->Editor()->InsertSubQuery();
    edit->setText("In (Select name From customers Where city = 'Berlin')");
    grid->Editor()->SetDirty(true);
    QTest::keyClick(edit, Qt::Key_Return);
    const std::string sql = dialog.GetQueryText();
    EXPECT_EQ(Sorted(sql), Sorted("select c.name, o.total from customers c join orders o on o.customer_id = c.id "
                                  "where c.name in (select name from customers where city = 'Berlin')"))
        << sql;
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(GridFixture, TheHostsEventsCanRefuseOrChangeATypedText) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, kJoin);
    ASSERT_NE(grid, nullptr);
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    std::vector<std::string> changed;
    bool allow = false;
    qb->Events().OnGridCellChanging = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtSelectList*, TvtSelectItem*,
                                 IvtSelectListControl* control, int, int, const std::string&, std::string& newValue,
                                 bool& a) {
        EXPECT_EQ(control, grid->Control());
        a = allow;
        newValue = "host_" + newValue;
    };
    qb->Events().OnGridCellChanged = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtSelectList*, TvtSelectItem*,
                                IvtSelectListControl*, int col, int row, const std::string& oldValue,
                                const std::string& newValue) {
        EXPECT_EQ(col, Col(grid, slcAlias));
        EXPECT_EQ(row, 1);
        changed.push_back(oldValue + "->" + newValue);
    };
    const std::string start = dialog.GetQueryText();
    Type(grid, Col(grid, slcAlias), 1, "who");
    EXPECT_EQ(dialog.GetQueryText(), start);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(grid->Editor()->Edit()->text(), "") << "the model's text after Enter";
    allow = true;
    Type(grid, Col(grid, slcAlias), 1, "who");
    EXPECT_EQ(changed, std::vector<std::string>{"->host_who"});
    EXPECT_EQ(grid->Editor()->Edit()->text(), "host_who");
    EXPECT_EQ(Sorted(dialog.GetQueryText()), Sorted("select c.name as host_who, o.total from customers c join orders o "
                                                    "on o.customer_id = c.id"));
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// ---- bad input: a message or the model's behaviour, never a crash or lost text

TEST_F(GridFixture, TextsThatDoNotParseBecomeWhatTheModelMakesOfThemOrAreRefused) {
    TUiScope scope;  // an unexpected message box fails the test
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, kJoin);
    ASSERT_NE(grid, nullptr);
    struct Case {
        TvtGridColumn Kind;
        int Row;
        const char* Text;
    };
    const Case cases[] = {
        {slcExpression, 1, "c.name +* ("},  // kept as a text constant
        {slcAggregate, 2, "Bogus"},          // not an aggregate: none
        {slcSortOrder, 2, "abc"},
        {slcAlias, 2, "two words"},
        {slcConditions, 1, "Like 50% off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Type(grid, Col(grid, c.Kind), c.Row, c.Text);
        const std::string sql = dialog.GetQueryText();
        EXPECT_EQ(Rows(sql).rfind("error", 0), std::string::npos) << sql;
        EXPECT_EQ(grid->Editor()->Edit()->text().toStdString(), grid->GridModel().CellText(Col(grid, c.Kind), c.Row));
    }
    EXPECT_NE(grid->GridModel().CellText(Col(grid, slcExpression), 1).find("c.name +* ("), std::string::npos);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();

    // A criterion that reads as nothing is refused, not taken as one text
    // holding its brackets; the query stays and the typed text waits.
    const std::string before = dialog.GetQueryText();
    scope.Ui().ExpectMessage("\"((\" cannot be read as one value");
    Type(grid, Col(grid, slcConditions), 1, "((");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(grid->Editor()->Edit()->text().toStdString(), "((");
}

TEST_F(GridFixture, ACommitThatFailsShowsTheMessageAndKeepsTheTypedTextOnItsCell) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, kJoin);
    ASSERT_NE(grid, nullptr);
    const std::string start = dialog.GetQueryText();
    QLineEdit* edit = grid->Editor()->Edit();
    const int expr = Col(grid, slcExpression);
    // A host whose event raises: nothing may escape the event loop.
    dialog.QueryBuilder()->Events().OnGridCellChanging = [](TvtQueryBuilder&, TvtUnionSubQuery*, TvtSelectList*,
                                                   TvtSelectItem*, IvtSelectListControl*, int, int,
                                                   const std::string&, std::string& newValue, bool&) {
        if (newValue.find("bad") != std::string::npos)
            throw std::runtime_error("The host refused \"" + newValue + "\".");
    };

    // Enter: the message; the typed text stays for mending.
    scope.Ui().ExpectMessage("The host refused \"c.city || 'bad'\".");
    Type(grid, expr, 1, "c.city || 'bad'");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(edit->text(), "c.city || 'bad'");
    EXPECT_EQ(grid->EditRow(), 1);
    EXPECT_EQ(dialog.GetQueryText(), start);

    // Moving to another cell: the message again, and the grid stays on the
    // cell with the text.
    scope.Ui().ExpectMessage("The host refused");
    grid->SetCurrentCell(expr, 2);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(grid->CurrentGridRow(), 1);
    EXPECT_EQ(grid->EditRow(), 1);
    EXPECT_EQ(edit->text(), "c.city || 'bad'");

    // Focus going elsewhere: the message, the text stays.
    scope.Ui().ExpectMessage("The host refused");
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_End);
    QWidget* other = dialog.Panels();
    other->setFocusPolicy(Qt::StrongFocus);
    other->setFocus();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(edit->text(), "c.city || 'bad'");

    // Mended, it commits; Escape on a typed text brings the model's back.
    Type(grid, expr, 1, "c.city || '!'");
    EXPECT_EQ(Sorted(dialog.GetQueryText()),
              Sorted("select c.city || '!', o.total from customers c join orders o on o.customer_id = c.id"));
    edit->setText("((");
    grid->Editor()->SetDirty(true);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text().toStdString(), grid->GridModel().CellText(expr, 1));
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A text wider than its cell ends in an ellipsis (not cut mid-word) and
// shows whole in the tool tip, as an item view does it; so does the
// in-place editor while it has no focus. The cells are compared with the
// elided texts drawn by hand.
TEST_F(GridFixture, TextsCutShortEndInAnEllipsisAndShowWholeInTheToolTip) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, "select customers.City from customers order by customers.City");
    ASSERT_NE(grid, nullptr);
    const int expression = Col(grid, slcExpression), sortType = Col(grid, slcSortType);
    const int first = grid->GridModel().FixedCols();
    auto index = [&](int col, int row) { return grid->TableModel()->index(row - 1, col - first); };
    grid->SetCurrentCell(Col(grid, slcAlias), 2);
    dialog.DesignPane()->setFocus();
    ASSERT_EQ(grid->GridModel().CellText(sortType, 1), "Ascending");
    // A text that fits has no tool tip.
    grid->setColumnWidth(sortType - first, 200);
    QApplication::processEvents();
    const QRect wide = grid->visualRect(index(sortType, 1));
    QHelpEvent help(QEvent::ToolTip, wide.center(), grid->viewport()->mapToGlobal(wide.center()));
    QApplication::sendEvent(grid->viewport(), &help);
    EXPECT_FALSE(QToolTip::isVisible());

    grid->setColumnWidth(expression - first, 60);
    grid->setColumnWidth(sortType - first, 50);
    QApplication::processEvents();
    // What a cell (or the editor) should show: the elided text at (2, 0)
    // of the rectangle, on the base colour.
    auto expected = [](const QWidget* w, const QSize& size, const QString& text, const QRect& textRect) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(w->palette().color(QPalette::Base));
        QPainter p(&image);
        p.setFont(w->font());
        p.setPen(w->palette().color(QPalette::Text));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   w->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        return image;
    };
    const QImage shown = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int col : {expression, sortType}) {
        const QString text = QString::fromStdString(grid->GridModel().CellText(col, 1));
        SCOPED_TRACE(text.toStdString());
        const QRect cell = grid->visualRect(index(col, 1));
        EXPECT_EQ(shown.copy(cell), expected(grid, cell.size(), text, QRect(QPoint(0, 0), cell.size()).adjusted(2, 0, -1, 0)));
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), text);
    }
    // The editor on the narrow Expression cell, without focus: the start
    // of its text and an ellipsis, the whole text in its tool tip.
    grid->SetCurrentCell(expression, 1);
    dialog.DesignPane()->setFocus();
    QApplication::processEvents();
    QLineEdit* edit = grid->Editor()->Edit();
    ASSERT_TRUE(edit->isVisible());
    ASSERT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->toolTip(), edit->text());
    const QRect textRect = edit->contentsRect().adjusted(2, 0, -2, 0);
    EXPECT_EQ(edit->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected(edit, edit->size(), edit->text(), textRect));
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(GridFixture, VeryLongExpressionsCommitWhole) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, "select c.name from customers c");
    ASSERT_NE(grid, nullptr);
    std::string sum = "c.id";
    for (int i = 0; i < 300; ++i)
        sum += " + c.id";
    const std::string literal = "'" + std::string(20000, 'x') + "'";
    QLineEdit* edit = grid->Editor()->Edit();
    for (const std::string& text : {sum, literal}) {
        grid->SetCurrentCell(Col(grid, slcExpression), 2);
        edit->setText(QString::fromStdString(text));
        grid->Editor()->SetDirty(true);
        QTest::keyClick(edit, Qt::Key_Return);
        grid->SetCurrentCell(Col(grid, slcSelect), 2);
        QTest::keyClick(grid, Qt::Key_Space);
        const std::string sql = dialog.GetQueryText();
        EXPECT_EQ(Sorted(sql), Sorted("select c.name, " + text + " from customers c"));
        Type(grid, Col(grid, slcExpression), 2, "", false);
        grid->SetCurrentCell(Col(grid, slcExpression), 2);
        QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(grid->SelectList()->GetCount(), 2);
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(GridFixture, TheHostsExpressionBuilderWritesBackUntilItsRowGoes) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, kJoin);
    ASSERT_NE(grid, nullptr);
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    qb->SetUseCustomExpressionBuilder(true);
    grid->RebuildColumns();
    std::shared_ptr<IvtExpressionBuilderParams> kept;
    qb->Events().OnCustomExpressionBuilder = [&](TvtQueryBuilder&, std::shared_ptr<IvtExpressionBuilderParams> params) {
        kept = params;
        EXPECT_EQ(params->GetExpressionText(), "o.total");
        EXPECT_EQ(params->GetWidth(), grid->Editor()->width());
        std::string error;
        EXPECT_TRUE(params->SetExpressionText("o.total * 3", error)) << error;
    };
    // The ellipsis of the Expression cell opens the host's builder.
    grid->SetCurrentCell(Col(grid, slcExpression), 2);
    ASSERT_EQ(grid->Editor()->Style(), TvtEditStyle::Ellipsis);
    grid->Editor()->Button()->click();
    ASSERT_TRUE(kept);
    EXPECT_EQ(grid->Editor()->Edit()->text(), "o.total * 3");
    EXPECT_EQ(Sorted(dialog.GetQueryText()),
              Sorted("select c.name, o.total * 3 from customers c join orders o on o.customer_id = c.id"));

    // The row goes while the host holds the object: writing fails with the
    // message, nothing else changes.
    QTest::keyClick(grid->Editor()->Edit(), Qt::Key_Delete, Qt::ControlModifier);
    const std::string after = dialog.GetQueryText();
    EXPECT_FALSE(kept->GetValid());
    EXPECT_EQ(kept->GetSelectItem(), nullptr);
    std::string error;
    EXPECT_FALSE(kept->SetExpressionText("c.city", error));
    EXPECT_EQ(error, "This TvtExpressionBuilderParams object is not valid.");
    EXPECT_EQ(dialog.GetQueryText(), after);
    // A host that throws reaches the user as a message.
    qb->Events().OnCustomExpressionBuilder = [](TvtQueryBuilder&, std::shared_ptr<IvtExpressionBuilderParams>) {
        throw std::runtime_error("the host's builder failed");
    };
    scope.Ui().ExpectMessage("the host's builder failed");
    grid->SetCurrentCell(Col(grid, slcExpression), 1);
    grid->Editor()->Button()->click();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(GridFixture, FieldsDroppedFromAWindowGoWhereTheyAreDropped) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    TvtQBSelectListGrid* grid = Open(dialog, kJoin);
    ASSERT_NE(grid, nullptr);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    TvtQBDatasourceWindow* c = nullptr;
    for (TvtQBDatasourceWindow* w : canvas->Windows())
        if (w->Caption().startsWith("c ("))
            c = w;
    ASSERT_NE(c, nullptr);
    TvtQBFieldsList* fields = c->FieldsList();
    auto rowOf = [&](const char* name) {
        for (int i = 0; i < fields->count(); ++i)
            if (fields->FieldAt(i) && fields->FieldAt(i)->GetNameStrNotQuoted() == name)
                return i;
        return -1;
    };
    auto drag = [&](int row, const QPoint& onGrid) {
        QWidget* vp = fields->viewport();
        const QPoint from = fields->visualItemRect(fields->item(row)).center() + QPoint(20, 0);
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QTest::mouseMove(vp, from + QPoint(0, 8));
        QTest::mouseMove(vp, vp->mapFromGlobal(grid->mapToGlobal(onGrid)));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, vp->mapFromGlobal(grid->mapToGlobal(onGrid)));
        QApplication::processEvents();
    };
    const int expr = Col(grid, slcExpression);
    // On the header: before the empty last row.
    drag(rowOf("city"), QPoint(grid->viewport()->x() + 60, grid->horizontalHeader()->height() / 2));
    ASSERT_EQ(grid->SelectList()->GetCount(), 4);
    EXPECT_EQ(grid->GridModel().CellText(expr, 3), "c.city");
    // On the first data row: first.
    const QRect first = grid->visualRect(grid->TableModel()->index(0, 1));
    drag(rowOf("id"), grid->viewport()->mapTo(grid, first.center()));
    ASSERT_EQ(grid->SelectList()->GetCount(), 5);
    EXPECT_EQ(grid->GridModel().CellText(expr, 1), "c.id");
    EXPECT_EQ(Rows(dialog.GetQueryText()),
              Rows("select c.id, c.name, o.total, c.city from customers c join orders o on o.customer_id = c.id"));
    // A refusing event adds nothing.
    dialog.QueryBuilder()->Events().OnDatasourceFieldAdding = [](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*,
                                                        TvtMetadataField*, bool& allow) { allow = false; };
    drag(rowOf("credit"), QPoint(grid->viewport()->x() + 60, grid->horizontalHeader()->height() / 2));
    EXPECT_EQ(grid->SelectList()->GetCount(), 5);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
