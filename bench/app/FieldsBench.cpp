// Figures of the fields page on a generated SQLite database:
//   - the first visit of a table of N columns (1,000 by default) for the
//     fixed-width text type: its rows built once, the width probe opened
//     once; a second visit (no probe); one apply after a changed check;
//   - the tree and the grid of a selection of M objects (1,000 by default);
//   - the width probe alone through the data layer, for comparison.
//
//   QT_QPA_PLATFORM=offscreen fields_bench [columns] [objects]

#include "app/FieldsFrame.h"
#include "app/MsExportAppConsts.h"
#include "support/SqliteCoreDatabase.h"

#include <QApplication>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

const char* const kTypes[] = {"INTEGER", "VARCHAR(40)", "DATETIME", "DECIMAL(12,2)", "TEXT"};

}  // namespace

int main(int argc, char** argv) {
    const int columns = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int objects = argc > 2 ? std::atoi(argv[2]) : 1000;
    RegisterEditionConsts();
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    testsupport::TSqliteCoreDatabase db;
    db.SetName((tmp.path() + "/fields.db").toStdString());
    if (!db.Connect()) {
        std::fprintf(stderr, "fields_bench: cannot open SQLite through ODBC\n");
        return 1;
    }
    std::string wide = "CREATE TABLE wide (";
    for (int c = 0; c < columns; ++c)
        wide += (c ? ", c" : "c") + std::to_string(c) + " " + kTypes[c % 5];
    db.Connection().StartTransaction();
    for (int t = 0; t < objects; ++t)
        db.Connection().Execute("CREATE TABLE t" + std::to_string(t) + " (id INTEGER, name VARCHAR(20))");
    db.Connection().Commit();
    // Made last, so that loading the tree visits another table first.
    db.Connection().Execute(wide + ")");
    db.Tables().RefreshNames();

    TExportObjectList list;
    TExportedObjectInfo* wideObject = nullptr;
    for (int i = 0; i < db.Tables().Count(); ++i) {
        TExportedObjectInfo& o = *list.Add();
        o.TableName = db.Tables().GetItem(i)->Name;
        o.Data = db.Tables().GetItem(i)->ObjectId;
        o.FileName = o.TableName + ".txt";
        if (o.TableName == "wide")
            wideObject = &o;
    }
    TExportedFieldsFrame frame;
    frame.SetDatabase(&db);
    frame.SetExportType(TExportTypeCode::Text);

    auto start = Clock::now();
    frame.LoadObjects(list);
    const double tree = Ms(start);
    const int before = frame.ProbeCount();
    start = Clock::now();
    frame.SelectObjects({"wide"});
    const double first = Ms(start);
    const int probes = frame.ProbeCount() - before;
    const int rows = frame.FieldRowCount();
    frame.SelectObjects({"t0"});
    const int beforeAgain = frame.ProbeCount();
    start = Clock::now();
    frame.SelectObjects({"wide"});
    const double again = Ms(start);
    const int probesAgain = frame.ProbeCount() - beforeAgain;
    start = Clock::now();
    frame.FieldValue(columns / 2)->setCheckState(Qt::Unchecked);
    const double apply = Ms(start);
    std::vector<std::string> all;
    for (int i = 0; i < list.Count(); ++i)
        all.push_back(list.GetItem(i)->TableName);
    start = Clock::now();
    frame.SelectObjects(all);
    const double selection = Ms(start);

    std::string probe = "select ";
    for (int c = 0; c < columns; ++c)
        probe += (c ? ", " : "") + db.QuoteIdentifier("c" + std::to_string(c));
    probe += " from wide where 1=2";
    start = Clock::now();
    auto query = db.CreateQuery(probe, 0);
    query->Open();
    const double alone = Ms(start);

    std::printf("tree of %d objects: %.1f ms\n", list.Count(), tree);
    std::printf("first visit of %d columns: %.1f ms (%d probe, %d field items, %d rows)\n", columns, first, probes,
                wideObject ? wideObject->Fields().Count() : 0, rows);
    std::printf("second visit: %.1f ms (%d probes)\n", again, probesAgain);
    std::printf("one changed check applied: %.3f ms\n", apply);
    std::printf("grid of a %d-object selection: %.1f ms\n", list.Count(), selection);
    std::printf("the probe alone through the data layer: %.1f ms\n", alone);
    return 0;
}
