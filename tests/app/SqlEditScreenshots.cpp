// The pictures of the SQL editor frame, the order builder's two pages and
// the data preview, for app_screenshots; the data view of a query read to
// its end (dates at the ends of their range, numbers wider than the first
// block's) also on its own, which screenshots.sh runs at twice the size and
// under a German locale.

#include "app/OrderBuilderF.h"
#include "ui/SQLEditFm.h"
#include "ui/SimpleDataFm.h"
#include "ui/SqlFiles.h"
#include "engine/ExportCommon.h"
#include "support/SqliteCoreDatabase.h"

#include "ScreenshotPicture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// A new SQLite database in the folder; false (counted) without the driver.
bool Connect(testsupport::TSqliteCoreDatabase& db, const QTemporaryDir& folder, const char* pictured,
             int& failures) {
    // The database file lies inside the temporary folder and goes with it. Both callers declare
    // the folder before the database, so the database object is destroyed first.
    db.SetName((folder.path() + "/pictures.db").toStdString());
    if (db.Connect())
        return true;
    std::fprintf(stderr, "no SQLite ODBC driver: %s not pictured\n", pictured);
    // The caller only returns early on false, so the failure has to be counted here for the run to
    // notice the missing pictures.
    ++failures;
    return false;
}

}  // namespace

// The edit frame is pictured first because it needs no database. Pictures 71 to 75 come after
// Connect and are left out when it fails.
void SaveSqlEditPictures(const QString& folder, int& failures) {
    {
        TSQLEditFrame frame;
        TSQLSyn links;
        links.SetSQLDialect(sqlMSSQL2K);
        // One link is qualified and one is bare, so the picture shows both kinds: [dbo].[Orders]
        // matches the first in spite of its brackets, Customers the second.
        links.SetLinks({"dbo.Orders", "Customers"});
        frame.Memo()->SetHighlighter(&links);
        frame.Memo()->SetSQLDialect(sqlMSSQL2K);
        frame.GetLines().SetText(
            "/* Orders of the last year with their customers */\n"
            "select o.OrderID, c.CompanyName, o.OrderDate, o.Freight * 1.19 as Gross\n"
            "from [dbo].[Orders] o\n"
            "  join Customers c on c.CustomerID = o.CustomerID\n"
            "where o.OrderDate >= '2024-01-01' -- this year\n"
            "  and c.Country <> N'Zoë''s Land'\n"
            "order by o.OrderDate desc, [Gross]");
        frame.Memo()->SetErrorLine(5);
        frame.resize(620, 260);
        SavePicture(frame, folder, "70-sql-edit-frame", failures);
    }
    QTemporaryDir tmp;
    testsupport::TSqliteCoreDatabase db(TServerKind::SQLServer);
    if (!Connect(db, tmp, "the order builder and the preview", failures))
        return;
    db.Connection().Execute("CREATE TABLE Customers (Id INTEGER PRIMARY KEY, Name VARCHAR(40), City TEXT, "
                            "Active BOOLEAN, Created DATE, LastVisit DATETIME, Credit DECIMAL(12,2), Photo BLOB)");
    // Between them the rows hold doubled quotes, text outside ASCII, a negative and a zero amount,
    // a leap day and blobs. The last row is NULL in every column but its key and name.
    const char* rows[] = {
        "(1, 'Alfreds Futterkiste', 'Berlin', 1, '2020-01-15', '2024-03-01 09:30:00', 1500.5, x'89504E47')",
        "(2, 'Zoë''s Café', 'Zürich', 0, '1999-12-31', '2024-02-29 17:05:12', -20.25, NULL)",
        "(3, '東京商事', '東京', 1, '2024-02-29', NULL, 0, x'00')",
        "(4, 'O''Brien & Sons', NULL, NULL, NULL, NULL, NULL, NULL)",
    };
    for (const char* row : rows)
        db.Connection().Execute(std::string("INSERT INTO Customers VALUES ") + row);
    // The table was made by plain SQL, so the names are read again before Find looks for it.
    db.Tables().RefreshNames();
    // The cast gives null when Find returns null or another type of object, and the two order
    // builder pictures are then left out.
    if (auto* table = dynamic_cast<TCoreTable*>(db.Tables().Find("Customers"))) {
        TfmOrderBuilder dialog(&db, table);
        dialog.ParseOrder("Name DESC, Id");
        SavePicture(dialog, folder, "71-order-builder-design", failures);
        // Only the page changes between the two pictures, so the SQL page belongs to the same
        // parsed order as the design page.
        dialog.Pages()->setCurrentIndex(TfmOrderBuilder::kSqlPage);
        SavePicture(dialog, folder, "72-order-builder-sql", failures);
    }
    {
        TSimpleDataFrame preview;
        preview.SetDatabase(&db);
        preview.resize(720, 200);
        TQueryParameters params;
        try {
            preview.Open("select * from Customers order by Id", params);
        } catch (const std::exception& e) {
            // A failing query is counted, yet the preview is still pictured and closed;
            // SaveDataViewPictures returns instead.
            std::fprintf(stderr, "preview: %s\n", e.what());
            ++failures;
        }
        SavePicture(preview, folder, "73-data-preview", failures);
        // The preview reads through db, so it is closed while the connection is still open.
        preview.Close();
    }
    {
        TfmCodePage codePage("/home/user/Queries/Grüße.sql");
        SavePicture(codePage, folder, "75-open-8-bit-text", failures);
    }
    db.Disconnect();
}

void SaveDataViewPictures(const QString& folder, int& failures) {
    QTemporaryDir tmp;
    testsupport::TSqliteCoreDatabase db(TServerKind::SQLServer);
    if (!Connect(db, tmp, "the data view", failures))
        return;
    db.Connection().Execute("CREATE TABLE long_rows (id INTEGER PRIMARY KEY, name VARCHAR(40), day DATE, "
                            "stamp DATETIME, amount DECIMAL(12,2), ratio REAL)");
    // All thousand rows go into one INSERT. Row 1 becomes (1, 'name 1', ..., 1.5, 1.25) and row
    // 250 becomes , (250, 'name 250', ..., 50.5, 250.25), since the amount repeats every hundred
    // rows.
    std::string rows = "INSERT INTO long_rows VALUES ";
    for (int i = 1; i <= 1000; ++i)
        rows += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'name " + std::to_string(i) +
                "', '2024-02-29', '2024-02-29 13:45:30', " + std::to_string(i % 100) + ".5, " +
                std::to_string(i) + ".25)";
    db.Connection().Execute(rows);
    // The ids 1001 and 1002 put these rows last under order by id. Amounts before them reach at
    // most 99.5, so -99999999.99 needs a much wider column than the rows read first.
    db.Connection().Execute("INSERT INTO long_rows VALUES (1001, 'first day', '0001-01-01', '1753-01-01 00:00:00', "
                            "199980.80, -1234567.891), (1002, 'last day', '9999-12-31', '9999-12-31 23:59:59', "
                            "-99999999.99, 12345678901234.5)");
    TSimpleDataFrame preview;
    preview.SetDatabase(&db);
    preview.resize(720, 260);
    preview.show();
    TQueryParameters params;
    try {
        preview.Open("select * from long_rows order by id", params);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data view: %s\n", e.what());
        ++failures;
        return;
    }
    // Ctrl+End: read to the end, the last row current.
    preview.FetchToEnd(TSimpleDataFrame::gCurrent);
    // Reading goes on while events are processed, so the loop has to run them until the model has
    // every row. After 30 seconds it gives up and the picture shows what was read by then, so a
    // stalled query cannot hang the run.
    const QDeadlineTimer deadline(30000);
    while (!preview.Model()->AllRowsRead() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    preview.Grid()->setFocus();
    SavePicture(preview, folder, "74-data-view-at-the-end", failures);
    preview.Close();
    db.Disconnect();
}
