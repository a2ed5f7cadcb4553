// Figures of the SQL editor and the data preview:
//   - highlighting a generated script (the text tokenizer_bench scans) in MB/s,
//     plain and with 1,000 object links, next to the engine tokenizer's scan
//     of the same text; the script opened in the edit frame; one typed
//     character and the blocks it re-highlights;
//   - a preview of N rows (1,000,000 by default): time to the first screen
//     and the process's memory at opening and after the first screens.
//
//   QT_QPA_PLATFORM=offscreen sqledit_bench [MB] [rows]

#include "app/MsExportAppConsts.h"
#include "ui/SQLEditFm.h"
#include "ui/SimpleDataFm.h"
#include "engine/ExportCommon.h"
#include "support/SqliteCoreDatabase.h"

#include <QApplication>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// SqlEditBenchScan.cpp
double TokenizerScanSeconds(const std::string& text, size_t& tokens);

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The resident memory of the process in MB.
double ResidentMB() {
    // Linux gives the figure as a line like "VmRSS:   51200 kB". The six characters of the label
    // are skipped, atof passes over the blanks and stops at the unit, and 51200 / 1024 gives 50
    // MB. Where the file cannot be read, the loop finds no line and the answer is 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The script tokenizer_bench scans (bench/engine/TokenizerBench.cpp).
std::string MakeScript(size_t bytes) {
    static const char* const statements[] = {
        "select o.[Order ID], o.CustomerID, sum(d.UnitPrice * d.Quantity) as Total\r\n"
        "  from dbo.Orders o inner join [Order Details] d on d.OrderID = o.OrderID\r\n"
        " where o.OrderDate >= '1997-01-01' and o.ShipCountry <> N'Deutschland' -- recent\r\n"
        " group by o.[Order ID], o.CustomerID order by Total desc;\r\n",
        "/* refresh the price list */\r\nupdate Products set UnitPrice = UnitPrice * 1.05E+0\r\n"
        " where CategoryID in (1, 2, 3) and Discontinued = 0 and ProductName like 'Ch''ai%';\r\n",
        "insert into \"Audit Log\" (at, who, what) values (CURRENT_TIMESTAMP, 'system', 'it''s done');\r\n",
    };
    std::string script;
    // The loop below adds whole statements and stops only once the wanted size is reached, so the
    // script runs over by less than one statement. The longest of the three is shorter than 512
    // characters, so the reserved room holds the overrun and the string is not moved while it
    // grows.
    script.reserve(bytes + 512);
    for (size_t i = 0; script.size() < bytes; ++i)
        script += statements[i % 3];
    return script;
}

// Qt calls highlightBlock once for each block it highlights, also for blocks it goes on to because
// the state of the one before changed. Counting the calls here and passing them on shows how far a
// change spreads without altering the highlighting.
class TCountingSyn : public TSQLSyn {
public:
    int Blocks = 0;

protected:
    void highlightBlock(const QString& text) override {
        ++Blocks;
        TSQLSyn::highlightBlock(text);
    }
};

void HighlightFigures(int megabytes) {
    // The cast comes before the shift, so the size is worked out in size_t and not in int: 1
    // becomes 1,048,576 bytes. The rates below divide by the real length of the script, which is
    // slightly more than was asked for.
    const std::string script = MakeScript(static_cast<size_t>(megabytes) << 20);
    const double mb = static_cast<double>(script.size()) / (1 << 20);

    size_t tokens = 0;
    const double scan = TokenizerScanSeconds(script, tokens);
    auto t0 = Clock::now();
    std::printf("tokenizer scan (SQL Server)      %8.1f MB/s  (%zu tokens, %.3f s)\n", mb / scan, tokens, scan);

    QTextDocument doc;
    doc.setPlainText(QString::fromStdString(script));
    {
        TSynSQLSyn scanner;
        scanner.SetSQLDialect(sqlMSSQL2K);
        // The state a line ends in is handed to the scan of the next one, so the lines must be
        // taken in document order. No highlighter is attached yet, so this figure holds the
        // scanning alone, without the cost of setting formats.
        int state = 0;
        size_t scanned = 0;
        t0 = Clock::now();
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            state = scanner.ScanLine(block.text(), state, [&](const TSynToken&) { ++scanned; });
        const double s = Seconds(t0);
        std::printf("line scan of the highlighter      %8.1f MB/s  (%zu tokens, %.3f s)\n", mb / s, scanned, s);
    }
    for (bool withLinks : {false, true}) {
        TCountingSyn syn;
        syn.SetSQLDialect(sqlMSSQL2K);
        if (withLinks) {
            QStringList links;
            for (int i = 0; i < 999; ++i)
                links << QString("dbo.Table%1").arg(i);
            // With the 999 made-up names this makes 1,000 links. Only dbo.Orders occurs in the
            // script, so the rest measure what looking up names costs when there is no match.
            links << "dbo.Orders";
            syn.SetLinks(links);
        }
        t0 = Clock::now();
        syn.setDocument(&doc);
        // setDocument leaves the first highlighting to a later turn of the event loop. Calling
        // rehighlight does the work at once, inside the measured time.
        syn.rehighlight();
        const double s = Seconds(t0);
        std::printf("highlighting%-21s %8.1f MB/s  (%d lines, %.3f s)\n", withLinks ? ", 1,000 links" : "", mb / s,
                    syn.Blocks, s);
        // Taking the highlighter off clears the formats it set on the shared document, so the pass
        // with links starts from unformatted text like the first. It happens after the time has
        // been taken.
        syn.setDocument(nullptr);
    }

    TSQLEditFrame frame;
    TCountingSyn syn;
    syn.SetSQLDialect(sqlMSSQL2K);
    frame.Memo()->SetHighlighter(&syn);
    frame.resize(800, 600);
    frame.show();
    t0 = Clock::now();
    frame.GetLines().SetText(QString::fromStdString(script));
    // Highlighting and painting that were queued by the new text run here, so they belong to the
    // opening time. The frame was shown before the clock started.
    QApplication::processEvents();
    std::printf("open in the edit frame           %8.3f s  (%d blocks highlighted)\n", Seconds(t0), syn.Blocks);
    // Opening has counted the blocks of the script, so the counter goes back to zero. What it
    // holds afterwards comes from the one insertion at the start of the middle block.
    syn.Blocks = 0;
    QTextCursor cursor(frame.Memo()->document()->findBlockByNumber(frame.Memo()->document()->blockCount() / 2));
    t0 = Clock::now();
    cursor.insertText("x");
    QApplication::processEvents();
    std::printf("one typed character              %8.3f ms  (%d block re-highlighted)\n", Seconds(t0) * 1000,
                syn.Blocks);
}

void PreviewFigures(int rows) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/preview.db";
    auto t0 = Clock::now();
    const int made = QProcess::execute("/usr/bin/python3", {QString(TW_FIXTURES_DIR) + "/sample_db.py", file,
                                                           "--bench-rows", QString::number(rows)});
    if (made != 0) {
        std::fprintf(stderr, "sqledit_bench: sample_db.py failed\n");
        return;
    }
    std::printf("database of %d rows made in %.1f s\n", rows, Seconds(t0));
    testsupport::TSqliteCoreDatabase db;
    db.SetName(file.toStdString());
    if (!db.Connect()) {
        std::fprintf(stderr, "sqledit_bench: cannot open SQLite through ODBC\n");
        return;
    }
    TSimpleDataFrame preview;
    preview.SetDatabase(&db);
    preview.resize(900, 600);
    preview.show();
    QApplication::processEvents();
    // Taken with the empty frame already on screen, so the cost of the widgets is not counted as
    // memory of the opened query.
    const double before = ResidentMB();
    TQueryParameters params;
    t0 = Clock::now();
    preview.Open("select * from bench_rows order by id", params);
    QApplication::processEvents();
    const double open = Seconds(t0);
    const double opened = ResidentMB();
    std::printf("preview of %d rows: first screen after %.3f s, %d rows read\n", rows, open,
                preview.Model()->rowCount());
    t0 = Clock::now();
    for (int screen = 0; screen < 40; ++screen) {
        // The bottom is the last row the model holds at that moment. Rows that arrive while events
        // are processed move it further down, so forty steps go down piece by piece, and the row
        // count printed afterwards tells how far they came.
        preview.Grid()->scrollToBottom();
        QApplication::processEvents();
    }
    std::printf("40 screens to the bottom: %.3f s, %d rows read\n", Seconds(t0), preview.Model()->rowCount());
    std::printf("memory: %.1f MB before, %.1f MB open, %.1f MB after scrolling\n", before, opened, ResidentMB());
    preview.Close();
    db.Disconnect();
}

// Ctrl+End on a preview of 200,000 rows: the time to the last row, the
// longest the event loop went without a turn while the rows came (a timer
// of 10 ms measures it; the grid repaints on those turns), and the memory
// beside the same rows read block by block as scrolling reads them.
void FetchToEndFigures(int rows) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/fetch.db";
    if (QProcess::execute("/usr/bin/python3", {QString(TW_FIXTURES_DIR) + "/sample_db.py", file, "--bench-rows",
                                               QString::number(rows)}) != 0) {
        std::fprintf(stderr, "sqledit_bench: sample_db.py failed\n");
        return;
    }
    testsupport::TSqliteCoreDatabase db;
    db.SetName(file.toStdString());
    if (!db.Connect()) {
        std::fprintf(stderr, "sqledit_bench: cannot open SQLite through ODBC\n");
        return;
    }
    const std::string sql = "select * from bench_rows order by id";
    TQueryParameters params;
    auto readAll = [&](bool ctrlEnd) {
        TSimpleDataFrame preview;
        preview.SetDatabase(&db);
        preview.resize(900, 600);
        preview.show();
        preview.Open(sql, params);
        QApplication::processEvents();
        // Each run has a frame of its own and takes this figure after the query is open and its
        // first rows are there. The memory printed is therefore the growth from reading the
        // remaining rows.
        const double before = ResidentMB();
        double longest = 0;
        auto last = Clock::now();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            // This is the longest gap between two ticks. It includes the timer's own 10 ms, so an
            // idle loop also shows about 10 ms and not zero. Setting last to t0 before the fetch
            // makes the first gap count too.
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        const auto t0 = Clock::now();
        if (ctrlEnd) {
            tick.start(10);
            last = t0;
            preview.FetchToEnd(TSimpleDataFrame::gCurrent);
            // WaitForMoreEvents sleeps until something arrives. The running timer wakes it at
            // least every 10 ms or so, and the condition is then looked at again.
            while (!preview.Model()->AllRowsRead())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            tick.stop();
        } else {
            // This way reads without a turn of the event loop between blocks, so there is no
            // waiting time to report for it.
            while (preview.Model()->canFetchMore())
                preview.Model()->fetchMore();
            QApplication::processEvents();
        }
        std::printf("%d rows %-22s %8.3f s, %.1f MB", preview.Model()->rowCount(),
                    ctrlEnd ? "by Ctrl+End:" : "block by block:", Seconds(t0), ResidentMB() - before);
        if (ctrlEnd)
            std::printf("; the event loop waited at most %.0f ms", longest * 1000);
        std::printf("\n");
        preview.Close();
        // The freed rows go back to the system, so the next figure starts
        // level.
        malloc_trim(0);
    };
    readAll(true);
    readAll(false);
    db.Disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 1;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    RegisterEditionConsts();
    QApplication app(argc, argv);
    HighlightFigures(megabytes);
    PreviewFigures(rows);
    FetchToEndFigures(200000);
    return 0;
}
