// The query dialog and the filter builder opened and closed offscreen on a
// SQLite database of N tables (5,000 by default), next to python3's sqlite3
// listing the same catalog:
//   - the catalog's table names read by the core database (what the wizard
//     holds when it opens the dialog);
//   - the query dialog made, set up, shown, painted and closed;
//   - in it, the Add Object dialog shown with every table listed, its
//     schemas and lists refilled, and the metadata tree refilled;
//   - the filter builder on one table of that catalog (its fields read by
//     name, its filter parsed into the tree) made, shown and closed;
//   - python3 -c "sqlite3 ... select name from sqlite_master" alone.
//
//   QT_QPA_PLATFORM=offscreen qbdialogs_bench [tables]

#include "app/MsExportAppConsts.h"
#include "engine/ExportCommon.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/designer/widgets/fmDataFilterBuilder.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBAddObjectForm.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "support/SqliteCoreDatabase.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
    RegisterEditionConsts();
    RegisterAllDialects();
    QApplication app(argc, argv);
    const int tables = argc > 1 ? std::atoi(argv[1]) : 5000;
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/catalog.db").toStdString();
    const std::string make = std::string(TW_PYTHON) +
                             " -c \"import sqlite3,sys\ncon=sqlite3.connect(sys.argv[1])\n"
                             "for i in range(int(sys.argv[2])):\n"
                             "    con.execute('create table t%d (id integer primary key, name text, qty int)' % i)\n"
                             "con.execute('insert into t0 values (1, \\'a\\', 2)')\ncon.commit()\" '" +
                             path + "' " + std::to_string(tables);
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the catalog\n");
        return 1;
    }
    // SQL Server's dialect reads the filters; the database answers as SQLite.
    testsupport::TSqliteCoreDatabase db(TServerKind::SQLServer);
    db.SetName(path);
    if (!db.Connect()) {
        std::fprintf(stderr, "no SQLite ODBC driver\n");
        return 1;
    }
    auto start = Clock::now();
    db.Tables().RefreshNames();
    std::printf("catalog of %d tables: names read by the core database in %.1f ms\n", db.Tables().Count(), Ms(start));

    constexpr int kRounds = 20;
    TQueryParameters params;
    int objects = 0;
    start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        TfmQueryBuilder dialog;
        dialog.Setup(&db, "Query1", i % 2 ? "select * from t0 where id > 0" : "", params);
        dialog.show();
        QApplication::processEvents();
        objects = dialog.QueryBuilder()->GetMetadataContainer().GetCount();
        dialog.close();
    }
    std::printf("query dialog: made, set up, shown with %d catalog objects and closed in %.2f ms (mean of %d)\n",
                objects, Ms(start) / kRounds, kRounds);

    {
        TfmQueryBuilder dialog;
        dialog.Setup(&db, "Query1", "", params);
        dialog.show();
        QApplication::processEvents();
        dialog.QueryBuilder()->AddObjectFormOptions().SetShowAsModal(false);
        start = Clock::now();
        dialog.Panels()->ShowAddObjectForm();
        QApplication::processEvents();
        const double shown = Ms(start);
        TvtAddObjectForm* form = dialog.Panels()->AddObjectForm();
        start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            form->FillSchemas();
            form->FillLists();
            QApplication::processEvents();
        }
        const double refill = Ms(start) / kRounds;
        start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            dialog.Panels()->ReloadMetadataTree();
            QApplication::processEvents();
        }
        const double tree = Ms(start) / kRounds;
        std::printf("add object dialog: made and shown with %d tables listed in %.2f ms; schemas and lists refilled "
                    "in %.2f ms, metadata tree refilled in %.2f ms (means of %d)\n",
                    form->ListModel(pgTables)->rowCount(), shown, refill, tree, kRounds);
        form->close();
        dialog.close();
    }

    start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        TCoreTable* table = db.Tables().Find("t" + std::to_string(i * 97 % tables));
        TfmDataFilterBuilder dialog;
        dialog.Setup(&db, table, "id > 1 and (name = 'x' or qty <> 2) and not (qty < 0)");
        dialog.show();
        QApplication::processEvents();
        dialog.close();
    }
    std::printf("filter builder: made, fields read, filter parsed, shown and closed in %.2f ms (mean of %d)\n",
                Ms(start) / kRounds, kRounds);

    const std::string list = std::string(TW_PYTHON) +
                             " -c \"import sqlite3,sys,time\nt=time.perf_counter()\n"
                             "n=len(sqlite3.connect(sys.argv[1]).execute(\\\"select name from sqlite_master where "
                             "type='table'\\\").fetchall())\n"
                             "print('python3 sqlite3: %d table names listed in %.1f ms' % (n, (time.perf_counter()-t)*1000))\" '" +
                             path + "'";
    std::fflush(stdout);
    return std::system(list.c_str()) == 0 ? 0 : 1;
}
