// Start-up and connection figures of the program:
//   - the time from creating the application objects to the shown wizard;
//   - the names of a generated catalog of N tables (20,000 by default) read
//     through the connection thread under the wait form, next to the
//     catalog reading them alone on the calling thread.
//
//   QT_QPA_PLATFORM=offscreen app_bench [tables]
//
// The catalog is the recorded SQL Server 2008 R2 conversation with its
// table list replaced by the generated one; no server is involved.

#include "app/ConnectionThread.h"
#include "app/MsExportAppConsts.h"
#include "app/MsExportWizardF.h"
#include "catalog/MSSQLMeta.h"
#include "catalog/msmeta.h"
#include "platform/db/ScriptedConnection.h"
#include "platform/sys/Files.h"
#include "writers/Writers.h"

#include <QApplication>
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

}  // namespace

int main(int argc, char** argv) {
    const int tables = argc > 1 ? std::atoi(argv[1]) : 20000;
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
    return listed == tables ? 0 : 1;
}
