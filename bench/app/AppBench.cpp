// Start-up and connection figures of the program:
//   - the time from creating the application objects to the shown wizard;
//   - the names of a generated catalog of N tables (20,000 by default) read
//     through the connection thread under the wait form, next to the
//     catalog reading them alone on the calling thread;
//   - a project of M objects (1,250, 2,500 and 5,000 unless given; each
//     with a filter and eight fields, as storage_bench makes them) loaded
//     into the wizard (read, applied, then the objects page's load and
//     store over a catalog that has them), next to the XML read alone.
//
//   QT_QPA_PLATFORM=offscreen app_bench [tables] [objects]
//
// The catalog is the recorded SQL Server 2008 R2 conversation with its
// table list replaced by the generated one; no server is involved.

#include "app/ConnectionThread.h"
#include "app/MsExportAppConsts.h"
#include "app/MsExportWizardF.h"
#include "app/SelectObjectsFm.h"
#include "engine/ProjectClasses.h"
#include "catalog/MSSQLMeta.h"
#include "catalog/msmeta.h"
#include "platform/db/ScriptedConnection.h"
#include "platform/sys/Files.h"
#include "writers/Writers.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// binding2008r2.conv with its first answer (the table list) replaced by N
// generated tables.
std::string GeneratedCatalog(int tables) {
    std::string binding = ReadFileBytes(std::string(TW_FIXTURES_DIR) + "/catalog/binding2008r2.conv");
    size_t rows = binding.find("@@ rows\n");
    size_t end = binding.find("\n\n", rows);
    std::string generated;
    generated.reserve(static_cast<size_t>(tables) * 48);
    for (int i = 0; i < tables; ++i)
        generated += std::to_string(100000 + i) + "\ttable_" + std::to_string(i) +
                     "\tPRIMARY\t\\N\tdbo\tU \t\\N\t\\N\t\\N\n";
    return binding.substr(0, rows + 8) + generated + binding.substr(end + 1);
}

std::unique_ptr<TMsSqlDatabase> Database(const std::string& catalog) {
    const std::string base = ReadFileBytes(std::string(TW_FIXTURES_DIR) + "/catalog/sql2008r2.conv");
    auto db = std::make_unique<TMsSqlDatabase>([base, catalog] {
        auto connection = std::make_unique<TScriptedConnection>();
        connection->LoadText(base, "sql2008r2.conv");
        connection->LoadText(catalog, "generated.conv");
        return std::make_unique<TMSDatabase>(
            std::move(connection), [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
    });
    db->SetHost("DB1");
    db->SetName("Sales");
    return db;
}

// A project of N objects table_0 .. table_N-1 of the generated catalog.
void WriteProject(const std::string& file, int objects) {
    TProjectInfo p;
    p.DatabaseConnection().SetConnectionKind(3);
    p.DatabaseConnection().Host = "DB1";
    p.DatabaseConnection().DBName = "Sales";
    p.DatabaseConnection().UseSpecAuth = true;
    p.SetExportTypeCode(TExportTypeCode::CSV);
    p.RecreateExportOptions();
    p.ExportDir = "/tmp/out";
    for (int i = 0; i < objects; ++i) {
        TExportedObjectInfo* o = p.ExportTables().Add();
        o->TableName = "dbo.table_" + std::to_string(i);
        o->ObjType = eotTable;
        o->FileName = o->TableName + ".csv";
        o->FilterSql = "Amount > 100 and Region <> 'North & South'";
        for (int f = 0; f < 8; ++f) {
            TExportFieldItem* field = o->Fields().Add();
            field->FieldName = "Column" + std::to_string(f);
            field->Exported = true;
        }
    }
    p.SaveToFile(file);
}

// The project read into the wizard and its objects through the objects
// page, next to the XML read alone.
void ProjectLoad(TfmMsExportWizard& wizard, TCoreDatabase& database, int objects) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("project.xml").toStdString();
    WriteProject(file, objects);

    // The least of three runs each: the machine's other work only adds.
    double readSeconds = 1e9, applySeconds = 1e9, movesSeconds = 1e9;
    wizard.GetOptions()->LoadProjectMessage = false;
    for (int run = 0; run < 3; ++run) {
        auto start = Clock::now();
        TProjectInfo alone;
        alone.LoadFromFile(file);
        readSeconds = std::min(readSeconds, Seconds(start));

        start = Clock::now();
        wizard.LoadProject(file);
        applySeconds = std::min(applySeconds, Seconds(start));
        start = Clock::now();
        TSelectObjectsFrame& frame = *wizard.Pages().ObjectsFrame();
        frame.SetExportType(TExportTypeCode::CSV);
        frame.SetExportFolder("/tmp/out");
        frame.LoadObjects(&database, wizard.ObjectList());
        frame.StoreObjects(wizard.ObjectList());
        movesSeconds = std::min(movesSeconds, Seconds(start));
    }
    std::printf("project of %5d objects: XML read alone %7.1f ms; into the wizard %7.1f ms "
                "(+%.1f ms), objects page %7.1f ms (%d kept); per object %.1f us\n",
                objects, readSeconds * 1000, applySeconds * 1000, (applySeconds - readSeconds) * 1000,
                movesSeconds * 1000, wizard.ObjectList().Count(),
                (applySeconds + movesSeconds) * 1e6 / objects);
}

}  // namespace

int main(int argc, char** argv) {
    const int tables = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int objects = argc > 2 ? std::atoi(argv[2]) : 0;
    RegisterEditionConsts();
    RegisterAllWriters();
    SqlProviderRegistry() = TSqlProviderRegistry{true, true, true};

    auto start = Clock::now();
    QApplication app(argc, argv);
    TfmMsExportWizard wizard;
    wizard.Initialize();
    wizard.show();
    QApplication::processEvents();
    std::printf("shown wizard:            %8.1f ms\n", Seconds(start) * 1000);

    const std::string catalog = GeneratedCatalog(tables);

    start = Clock::now();
    auto alone = Database(catalog);
    TConnectionThread::ConnectAndListObjects(*alone);
    const double aloneSeconds = Seconds(start);
    std::printf("catalog alone:           %8.1f ms  (%d tables)\n", aloneSeconds * 1000, alone->Tables().Count());

    start = Clock::now();
    TDatabaseTask task(&wizard);
    QEventLoop loop;
    int listed = 0;
    long ticks = 0;
    QElapsedTimer longest;
    qint64 longestGap = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (longest.isValid())
            longestGap = std::max(longestGap, longest.restart());
        else
            longest.start();
    });
    timer.start(1);
    task.Start(Database(catalog), TConnectionThread::ConnectAndListObjects, "Connecting to the database...",
               [&](TConnectionThread& attempt) {
                   listed = attempt.Database() ? attempt.Database()->Tables().Count() : -1;
                   loop.quit();
               });
    loop.exec();
    const double threadSeconds = Seconds(start);
    std::printf("through connection thread:%7.1f ms  (%d tables, %ld timer ticks, longest gap %lld ms)\n",
                threadSeconds * 1000, listed, ticks, static_cast<long long>(longestGap));

    const int most = std::max(objects, 5000);
    auto projectCatalog = Database(GeneratedCatalog(most));
    TConnectionThread::ConnectAndListObjects(*projectCatalog);
    if (objects > 0) {
        ProjectLoad(wizard, *projectCatalog, objects);
    } else {
        for (int n : {1250, 2500, 5000})
            ProjectLoad(wizard, *projectCatalog, n);
    }
    return listed == tables ? 0 : 1;
}
