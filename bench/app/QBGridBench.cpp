// The criteria grid with a select list of N rows (500 by default), offscreen:
// the grid scrolled from top to bottom a page at a time and repainted at
// every step, beside a plain QTableView over a QStandardItemModel holding
// the same texts. The grid paints from its row-text cache, so a pass builds
// no row text again; the figures print how many rows' texts were built.
//
//   QT_QPA_PLATFORM=offscreen qbgrid_bench [rows]

#include "app/MsExportAppConsts.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBSelectListGrid.h"
#include "querybuilder/designer/widgets/vtQBUnionPartPage.h"
#include "querybuilder/dialects/Dialects.h"
#include "support/SqliteCoreDatabase.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Scrolls the view through all its rows a page at a time, repainting at each
// step; answers the milliseconds of one pass (mean of `passes`).
double ScrollPasses(QTableView& view, int passes) {
    QScrollBar* bar = view.verticalScrollBar();
    const auto start = Clock::now();
    for (int p = 0; p < passes; ++p) {
        for (int v = bar->minimum(); v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
            bar->setValue(v);
            view.viewport()->repaint();
        }
        bar->setValue(bar->minimum());
        view.viewport()->repaint();
    }
    return Ms(start) / passes;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEditionConsts();
    RegisterAllDialects();
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 500;
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/grid.db").toStdString();
    testsupport::TSqliteCoreDatabase db(TServerKind::SQLServer);
    db.SetName(path);
    if (!db.Connect()) {
        std::fprintf(stderr, "no SQLite ODBC driver\n");
        return 1;
    }
    db.Connection().Execute("CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name VARCHAR(40), Qty INTEGER)");
    db.Tables().RefreshNames();
    std::string sql = "select ";
    for (int i = 0; i < rows; ++i)
        sql += (i ? ", " : "") + std::string("i.Qty * ") + std::to_string(i) + " + i.Id as C" + std::to_string(i);
    sql += " from Items i where i.Qty > 0 order by i.Name";

    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.resize(1000, 700);
    auto start = Clock::now();
    dialog.Setup(&db, "Grid", sql, params);
    dialog.show();
    QApplication::processEvents();
    if (!dialog.SelectView(true) || !dialog.DesignPane()) {
        std::fprintf(stderr, "the design view did not open\n");
        return 1;
    }
    TvtQBSelectListGrid* grid = TvtQBUnionPartPage::Of(dialog.DesignPane()->Canvas()->Part())->Grid();
    QApplication::processEvents();
    std::printf("select list of %d rows: query parsed and the design view with its grid shown in %.1f ms\n",
                grid->SelectList()->GetCount() - 1, Ms(start));
    grid->resize(900, 400);

    // The same texts in a plain view of the same size.
    QStandardItemModel items(grid->TableModel()->rowCount(), grid->TableModel()->columnCount());
    for (int r = 0; r < items.rowCount(); ++r)
        for (int c = 0; c < items.columnCount(); ++c)
            items.setItem(r, c, new QStandardItem(grid->TableModel()->index(r, c).data().toString()));
    QTableView plain;
    plain.setModel(&items);
    plain.verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    for (int c = 0; c < items.columnCount(); ++c)
        plain.setColumnWidth(c, grid->columnWidth(c));
    plain.resize(900, 400);
    plain.show();
    QApplication::processEvents();

    constexpr int kPasses = 20;
    ScrollPasses(*grid, 1);  // warm: every row's texts built once
    const int builtBefore = grid->GridModel().RowTextBuilds();
    const double gridMs = ScrollPasses(*grid, kPasses);
    const int builtDuring = grid->GridModel().RowTextBuilds() - builtBefore;
    ScrollPasses(plain, 1);
    const double plainMs = ScrollPasses(plain, kPasses);
    std::printf("criteria grid: %d pages scrolled and repainted in %.2f ms a pass (mean of %d); "
                "row texts built during the passes: %d\n",
                (grid->verticalScrollBar()->maximum() / std::max(1, grid->verticalScrollBar()->pageStep())) + 1,
                gridMs, kPasses, builtDuring);
    std::printf("plain QTableView over a QStandardItemModel, same texts and size: %.2f ms a pass (ratio %.2f)\n",
                plainMs, plainMs > 0 ? gridMs / plainMs : 0.0);
    // A change of the list drops the cache: one pass builds the texts again.
    grid->GridModel().Invalidate();
    start = Clock::now();
    ScrollPasses(*grid, 1);
    std::printf("criteria grid after the list changed: one pass with the texts built again in %.2f ms\n", Ms(start));
    return 0;
}
