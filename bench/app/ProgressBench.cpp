// Figures of the export run's page and the objects page:
//   - the message sequence of a run (started, row count, opening,
//     exporting, ten row reports, file created, completed) of N objects
//     through the wizard's progress handler into the shown grid:
//     microseconds per message for 1,000 and 10,000 objects (it should
//     stay flat in the object count);
//   - loading the objects page with 20,000 tables of which 5,000 are
//     chosen, and with 5,000 of which 1,250 are chosen (near-linear);
//   - one object split into 500 to 4,000 parts: the window's time per part
//     (each part's file reported into the shown grid, which paints every
//     ten), flat when a part costs the grid the same whatever came before;
//   - the completion box of a run that wrote 10,000 to 160,000 files: the
//     time from the run's end to the box on screen, with its text as the
//     run makes it (with --whole-list, every file named in the box).
//
//   QT_QPA_PLATFORM=offscreen progress_bench [--parts 500,1000,2000,4000]
//                                            [--files 10000,40000,160000]
//                                            [--whole-list]

#include "app/ExportDialogs.h"
#include "app/MsExportAppConsts.h"
#include "app/MsExportWizardF.h"
#include "app/SelectObjectsFm.h"
#include "app/WizardExportRun.h"
#include "app/cxDualList.h"
#include "catalog/MSSQLMeta.h"
#include "catalog/msmeta.h"
#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "platform/db/ScriptedConnection.h"
#include "platform/sys/Files.h"
#include "ui/UiServices.h"
#include "writers/Writers.h"

#include <QApplication>
#include <QDialog>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double MicrosecondsPerMessage(TfmMsExportWizard& wizard, int objects) {
    TExportObjectList& list = wizard.ObjectList();
    list.Clear();
    for (int i = 0; i < objects; ++i) {
        TExportedObjectInfo& o = *list.Add();
        o.TableName = "dbo.table_" + std::to_string(i);
        o.FileName = o.TableName + ".csv";
    }
    wizard.SetActivePage(TfmExportWizard::piFinish);
    wizard.ExportRun().PrepareProgressPage();
    QApplication::processEvents();
    const uint32_t msg = ExportProgressMessage();
    long messages = 0;
    auto post = [&](int index, int state, int64_t value, std::optional<std::string> text = std::nullopt) {
        wizard.ExportRun().HandleProgressMessage({msg, MakeProgressParam(index, state), value, std::move(text)});
        ++messages;
    };
    const auto start = Clock::now();
    for (int i = 0; i < objects; ++i) {
        post(i, esStarted, 0);
        post(i, esRowCount, 10000);
        post(i, esOpening, 0);
        post(i, esExporting, 0);
        for (int r = 1; r <= 10; ++r)
            post(i, esRowsWritten, r * 1000);
        post(i, esFileCreated, 0, "/tmp/out/dbo.table_" + std::to_string(i) + ".csv");
        post(i, esCompleted, 10000);
        if (i % 100 == 0)
            QApplication::processEvents();  // the grid paints now and then, as it would
    }
    QApplication::processEvents();
    return Seconds(start) * 1e6 / static_cast<double>(messages);
}

double MillisecondsPerPart(TfmMsExportWizard& wizard, int parts) {
    TExportObjectList& list = wizard.ObjectList();
    list.Clear();
    TExportedObjectInfo& o = *list.Add();
    o.TableName = "dbo.orders";
    o.FileName = "dbo.orders.csv";
    wizard.SetActivePage(TfmExportWizard::piFinish);
    wizard.ExportRun().PrepareProgressPage();
    QApplication::processEvents();
    const uint32_t msg = ExportProgressMessage();
    auto post = [&](int state, int64_t value, std::optional<std::string> text = std::nullopt) {
        wizard.ExportRun().HandleProgressMessage({msg, MakeProgressParam(0, state), value, std::move(text)});
    };
    post(esStarted, 0);
    post(esRowCount, parts);
    post(esOpening, 0);
    post(esExporting, 0);
    const auto start = Clock::now();
    for (int p = 0; p < parts; ++p) {
        post(esFileCreated, 0, "/home/user/Documents/Tarnwick/export/dbo.orders" + std::to_string(p) + ".csv");
        post(esRowsWritten, p + 1);
        if (p % 10 == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    return Seconds(start) * 1e3 / parts;
}

// Shows the dialog until it has painted, then closes it.
class TShowOnce : public TQtUiServices {
public:
    int ExecDialog(QDialog& dialog) override {
        dialog.show();
        QApplication::processEvents();
        dialog.repaint();
        return QDialog::Accepted;
    }
};

double BoxSeconds(int files, bool wholeList) {
    TExportEngine engine;
    for (int i = 0; i < files; ++i)
        engine.RunOutputFiles().MarkWritten("/home/user/Documents/Tarnwick/export/dbo.images/Photo" +
                                            std::to_string(i));
    TShowOnce ui;
    IUiServices* previous = SetUiServices(&ui);
    const auto start = Clock::now();
    const std::string text = wholeList ? GetExportResultText(engine, false, 2000)
                                       : GetExportResultText(engine, false, 2000, TWizardExportRun::kListedInTheBox);
    bool openFiles = false, openFolder = false;
    ShowExportCompletedDialog(text, false, openFiles, openFolder);
    const double seconds = Seconds(start);
    SetUiServices(previous);
    return seconds;
}

std::vector<int> Sizes(const char* text) {
    std::vector<int> sizes;
    std::istringstream list(text);
    for (std::string n; std::getline(list, n, ',');)
        sizes.push_back(std::atoi(n.c_str()));
    return sizes;
}

// binding2008r2.conv with its table list replaced by N generated tables.
std::string GeneratedCatalog(int tables) {
    std::string binding = ReadFileBytes(std::string(TW_FIXTURES_DIR) + "/catalog/binding2008r2.conv");
    size_t rows = binding.find("@@ rows\n");
    size_t end = binding.find("\n\n", rows);
    std::string generated;
    for (int i = 0; i < tables; ++i)
        generated += std::to_string(100000 + i) + "\ttable_" + std::to_string(i) +
                     "\tPRIMARY\t\\N\t" + (i % 2 ? "dbo" : "sales") + "\tU \t\\N\t\\N\t\\N\n";
    return binding.substr(0, rows + 8) + generated + binding.substr(end + 1);
}

double LoadSeconds(int tables, int chosen) {
    const std::string base = ReadFileBytes(std::string(TW_FIXTURES_DIR) + "/catalog/sql2008r2.conv");
    const std::string catalog = GeneratedCatalog(tables);
    TMsSqlDatabase db([base, catalog] {
        auto connection = std::make_unique<TScriptedConnection>();
        connection->LoadText(base, "sql2008r2.conv");
        connection->LoadText(catalog, "generated.conv");
        return std::make_unique<TMSDatabase>(
            std::move(connection), [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
    });
    db.SetHost("DB1");
    db.SetName("Sales");
    db.Connect();
    db.Tables().RefreshNames();
    TExportObjectList list;
    for (int i = 0; i < chosen; ++i) {
        TExportedObjectInfo& o = *list.Add();
        const int t = i * (tables / chosen);
        o.TableName = std::string(t % 2 ? "dbo" : "sales") + ".table_" + std::to_string(t);
    }
    TSelectObjectsFrame frame;
    frame.SetExportType(TExportTypeCode::CSV);
    const auto start = Clock::now();
    frame.LoadObjects(&db, list);
    const double seconds = Seconds(start);
    std::printf("load %6d tables, %5d chosen: %8.1f ms  (%d chosen on the right)\n", tables, chosen,
                seconds * 1000, frame.Tables()->SelectedCount());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEditionConsts();
    RegisterAllWriters();
    SqlProviderRegistry() = TSqlProviderRegistry{true, true, true};
    QApplication app(argc, argv);
    std::vector<int> parts = {500, 1000, 2000, 4000}, files = {10000, 40000, 160000};
    bool wholeList = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--parts" && i + 1 < argc)
            parts = Sizes(argv[++i]);
        else if (a == "--files" && i + 1 < argc)
            files = Sizes(argv[++i]);
        else if (a == "--whole-list")
            wholeList = true;
    }
    TfmMsExportWizard wizard;
    wizard.Initialize();
    wizard.show();
    for (int objects : {1000, 10000})
        std::printf("progress, %5d objects: %6.2f us per message\n", objects, MicrosecondsPerMessage(wizard, objects));
    LoadSeconds(5000, 1250);
    LoadSeconds(20000, 5000);
    for (int n : parts)
        std::printf("split into %5d parts: %8.3f ms per part\n", n, MillisecondsPerPart(wizard, n));
    for (int n : files)
        std::printf("completion box, %6d files%s: %8.1f ms to the box on screen\n", n,
                    wholeList ? " (every file in the box)" : "", BoxSeconds(n, wholeList) * 1e3);
    return 0;
}
