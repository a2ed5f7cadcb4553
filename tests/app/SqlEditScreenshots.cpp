// The pictures of the SQL editor frame, the order builder's two pages and
// the data preview, for app_screenshots.

#include "app/OrderBuilderF.h"
#include "ui/SQLEditFm.h"
#include "ui/SimpleDataFm.h"
#include "engine/ExportCommon.h"
#include "support/SqliteCoreDatabase.h"

#include "ScreenshotPicture.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

void SaveSqlEditPictures(const QString& folder, int& failures) {
    {
        TSQLEditFrame frame;
        TSQLSyn links;
        links.SetSQLDialect(sqlMSSQL2K);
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
    db.SetName((tmp.path() + "/sqledit.db").toStdString());
    if (!db.Connect()) {
        std::fprintf(stderr, "no SQLite ODBC driver: the order builder and the preview are not pictured\n");
        ++failures;
        return;
    }
    db.Connection().Execute("CREATE TABLE Customers (Id INTEGER PRIMARY KEY, Name VARCHAR(40), City TEXT, "
                            "Active BOOLEAN, Created DATE, LastVisit DATETIME, Credit DECIMAL(12,2), Photo BLOB)");
    const char* rows[] = {
        "(1, 'Alfreds Futterkiste', 'Berlin', 1, '2020-01-15', '2024-03-01 09:30:00', 1500.5, x'89504E47')",
        "(2, 'Zoë''s Café', 'Zürich', 0, '1999-12-31', '2024-02-29 17:05:12', -20.25, NULL)",
        "(3, '東京商事', '東京', 1, '2024-02-29', NULL, 0, x'00')",
        "(4, 'O''Brien & Sons', NULL, NULL, NULL, NULL, NULL, NULL)",
    };
    for (const char* row : rows)
        db.Connection().Execute(std::string("INSERT INTO Customers VALUES ") + row);
    db.Tables().RefreshNames();
    if (auto* table = dynamic_cast<TCoreTable*>(db.Tables().Find("Customers"))) {
        TfmOrderBuilder dialog(&db, table);
        dialog.ParseOrder("Name DESC, Id");
        SavePicture(dialog, folder, "71-order-builder-design", failures);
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
            std::fprintf(stderr, "preview: %s\n", e.what());
            ++failures;
        }
        SavePicture(preview, folder, "73-data-preview", failures);
        preview.Close();
    }
    db.Disconnect();
}
