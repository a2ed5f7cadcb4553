// Reports of a SQL Server database: rows of the reports table from a
// recorded 2008 R2 conversation beside report files of a test folder, in one
// ordered list, and the statements and file operations of their changes.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "platform/sys/ShellServices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace cattest;

namespace {

const char kReportColumns[] = "id\tint\nrepalias\tnvarchar(50)\nrepname\tnvarchar(128)\nsource\tvarbinary(max)\n";

class Yes : public TScriptConfirmation {
public:
    bool ConfirmCommit(const std::string&) override { return true; }
};

struct Fixture {
    Server S;
    testsupport::TempDir Dir;
};

// The table names query the reports probe sends first, asked once.
std::string TableNamesSQL(TMSDatabase& db, TScriptedConnection& connection) {
    try {
        db.MSTables().RefreshNames();
    } catch (const std::exception&) {
    }
    return connection.Statements().back();
}

// A database with a reports table holding two rows (one with a quote in its
// name) and a report folder with a.frp, a.frf, b.FRX, c.frf and d.FRF (not
// the file of a report named d on this file system).
std::unique_ptr<Fixture> Load(bool withTable) {
    auto f = std::make_unique<Fixture>();
    f->S = MakeServer({"sql2008r2.conv"});
    if (!f->S.Database->Connect())
        throw std::runtime_error("no connection");
    TMSDatabase& db = *f->S.Database;
    db.ReportDir = f->Dir.path().string();
    db.SetAlias("Sales");
    const std::string tables = TableNamesSQL(db, *f->S.Connection);
    f->S.Connection->LoadText(RecordedQuery(tables, "name\tsysname\nowner\tsysname\n",
                                    withTable ? std::vector<std::string>{"Orders\tdbo", "dbreports\tdbo"}
                                              : std::vector<std::string>{"Orders\tdbo"}));
    f->S.Connection->LoadText(RecordedQuery("SELECT TOP 0 * FROM [dbo].[dbreports]", kReportColumns, {}) +
                              RecordedQuery("SELECT *  FROM [dbo].[dbreports] ORDER BY repname", kReportColumns,
                                    {"1\tSales\tMonthly\t0x0102FF", "2\tSales\tO'Brien\t0x41"}) +
                              RecordedQuery("SELECT *  FROM [dbo].[dbreports] WHERE repname = 'Monthly'", kReportColumns,
                                    {"1\tSales\tMonthly\t0x0A0B"}) +
                              RecordedQuery("SELECT *  FROM [dbo].[dbreports] WHERE repname = 'Gone'", kReportColumns, {}));
    testsupport::WriteFile(f->Dir.file("a.frp"), "frp a");
    testsupport::WriteFile(f->Dir.file("a.frf"), "frf a");
    testsupport::WriteFile(f->Dir.file("b.FRX"), "ignored");
    testsupport::WriteFile(f->Dir.file("c.frf"), "frf c");
    testsupport::WriteFile(f->Dir.file("d.FRF"), "frf d");
    return f;
}

std::string Describe(TMSReports& reports) {
    std::string out;
    for (int i = 0; i < reports.Count(); ++i) {
        TMSReport& r = *reports.Items(i);
        out += r.Name() + ":" + std::to_string(static_cast<int>(r.ReportKind)) + ":" + r.ReportData + "|";
    }
    return out;
}

}  // namespace

TEST(MSReports, StoredRowsThenReportFilesInOneList) {
    auto f = Load(true);
    TMSReports& reports = f->S.Database->MSReports();
    reports.Refresh();
    EXPECT_EQ(Describe(reports), std::string("Monthly:31:\x01\x02\xFF|O'Brien:31:A|a:32:frf a|a:33:frp a|c:32:frf c|"));
    // A names reload keeps the contents and the order.
    reports.RefreshNames();
    EXPECT_EQ(Describe(reports), std::string("Monthly:31:\x01\x02\xFF|O'Brien:31:A|a:32:frf a|a:33:frp a|c:32:frf c|"));
    // A file added before another: a names reload gives it an entry of its
    // own (content not read yet) and the later file keeps its content.
    testsupport::WriteFile(f->Dir.file("b.frf"), "frf b");
    reports.RefreshNames();
    EXPECT_EQ(Describe(reports),
              std::string("Monthly:31:\x01\x02\xFF|O'Brien:31:A|a:32:frf a|a:33:frp a|b:32:|c:32:frf c|"));
    // A stored report reads its row again; one whose row is gone fails.
    reports.Items(0)->RefreshSelf();
    EXPECT_EQ(reports.Items(0)->ReportData, "\x0A\x0B");
    TMSReport* gone = static_cast<TMSReport*>(reports.Insert(0));
    gone->SetItemName("Gone");
    try {
        gone->RefreshSelf();
        FAIL() << "no error";
    } catch (const EMSSQLMetaRefreshFail& e) {
        EXPECT_EQ(std::string(e.Message()), "\xD0\xA1" "an't find object Gone in the Sales database.");
    }
}

TEST(MSReports, AMissingTableOrFailingProbeLeavesOnlyTheFiles) {
    auto f = Load(false);
    TMSReports& reports = f->S.Database->MSReports();
    reports.Refresh();
    EXPECT_EQ(Describe(reports), "a:32:frf a|a:33:frp a|c:32:frf c|");

    auto g = Load(true);
    g->S.Connection->FailStatement(static_cast<int>(g->S.Connection->Statements().size()) + 2, "42S02", "Invalid object");
    std::filesystem::remove_all(g->Dir.path() / "none");
    g->S.Database->ReportDir = (g->Dir.path() / "none").string();  // no folder either
    g->S.Database->MSReports().Refresh();
    EXPECT_EQ(g->S.Database->MSReports().Count(), 0);
}

TEST(MSReports, StatementsOfStoredReports) {
    auto f = Load(true);
    TMSReports& reports = f->S.Database->MSReports();
    reports.Refresh();
    TMSReport& monthly = *reports.Items(0);
    monthly.SetName("Yearly");
    monthly.ReportData = "\x10";
    monthly.Modified(mkAlter);
    const std::string rename = "UPDATE [dbo].[dbreports] SET repname='Yearly' where repname='Monthly';";
    const std::string content = "UPDATE [dbo].[dbreports] SET source=0x10 where repname='Yearly';";
    EXPECT_EQ(monthly.GetModifySQL(), rename + "\r\n" + content);

    // Applied as one batch: the rename first, then the content keyed by the
    // new name.
    f->S.Connection->LoadText(RecordedExec(rename + "\r\n" + content));
    f->S.Database->SetScriptConfirmation(std::make_shared<Yes>());
    const size_t mark = f->S.Connection->Statements().size();
    monthly.Apply();
    std::vector<std::string> sent(f->S.Connection->Statements().begin() + static_cast<std::ptrdiff_t>(mark),
                                  f->S.Connection->Statements().end());
    EXPECT_EQ(sent, (std::vector<std::string>{"BEGIN TRANSACTION", rename + "\r\n" + content, "COMMIT TRANSACTION"}));

    TMSReport* added = static_cast<TMSReport*>(reports.Add());
    added->SetName("Q'1");
    EXPECT_EQ(added->GetModifySQL(),
              "INSERT INTO [dbo].[dbreports] (repalias, repname, source)\r\nVALUES ('Sales', 'Q''1', NULL)\r\nGO");
    TMSReport& quoted = *reports.Items(1);
    quoted.Modified(mkDrop);
    EXPECT_EQ(quoted.GetModifySQL(), "DELETE FROM [dbo].[dbreports] WHERE repname = 'O''Brien'\r\nGO");
}

// The move-to-trash function of a test: records each path and moves the
// file into a trash folder of its own, or refuses.
class TrashScope {
public:
    explicit TrashScope(bool accept)
        : previous_(SetMoveToTrash([this, accept](const std::string& path) {
              Paths.push_back(path);
              if (!accept)
                  return false;
              std::error_code ec;
              std::filesystem::rename(path, Bin.path() / std::filesystem::path(path).filename(), ec);
              return !ec;
          })) {}
    ~TrashScope() { SetMoveToTrash(previous_); }
    std::vector<std::string> Paths;
    testsupport::TempDir Bin;

private:
    TMoveToTrashFunc previous_;
};

TEST(MSReports, FileReportsAreRenamedWrittenAndDeletedThroughTheTrash) {
    auto f = Load(true);
    TMSReports& reports = f->S.Database->MSReports();
    reports.Refresh();
    TMSReport& frf = *reports.Items(2);
    ASSERT_EQ(frf.Name(), "a");
    frf.SetName("renamed");
    frf.ReportData = "new content";
    frf.Modified(mkAlter);
    EXPECT_EQ(frf.GetModifySQL(), "");
    TrashScope trash(true);
    frf.Apply();
    EXPECT_TRUE(trash.Paths.empty()) << "a rename and a write send nothing to the trash";
    TMSReport& c = *reports.Items(4);
    ASSERT_EQ(c.Name(), "c");
    c.Modified(mkDrop);
    c.Apply();
    EXPECT_EQ(trash.Paths, std::vector<std::string>{f->Dir.file("c.frf")});
    EXPECT_EQ(testsupport::ListFiles(f->Dir.path()),
              (std::vector<std::string>{"a.frp", "b.FRX", "d.FRF", "renamed.frf"}));
    EXPECT_EQ(testsupport::ListFiles(trash.Bin.path()), std::vector<std::string>{"c.frf"});
    // Contents as cmp sees them: the written report and the trashed one.
    testsupport::TempDir expected;
    testsupport::WriteFile(expected.file("renamed.frf"), "new content");
    testsupport::WriteFile(expected.file("c.frf"), "frf c");
    EXPECT_EQ(testsupport::Run({"cmp", f->Dir.file("renamed.frf"), expected.file("renamed.frf")}).exitCode, 0);
    EXPECT_EQ(testsupport::Run({"cmp", trash.Bin.file("c.frf"), expected.file("c.frf")}).exitCode, 0);

    // A trash that refuses the file fails the apply and leaves the file.
    TrashScope refusing(false);
    TMSReport& frp = *reports.Items(3);
    ASSERT_EQ(frp.Name(), "a");
    frp.Modified(mkDrop);
    EXPECT_THROW(frp.Apply(), EFileReport);
    EXPECT_EQ(refusing.Paths, std::vector<std::string>{f->Dir.file("a.frp")});
    EXPECT_EQ(testsupport::ReadFile(f->Dir.file("a.frp")), "frp a");
}

// The report queries and statements parse with python3-sqlglot (tsql) into
// statements of their kind.
TEST(MSReports, SqlglotReadsTheReportStatements) {
    auto f = Load(true);
    TMSReports& reports = f->S.Database->MSReports();
    reports.Refresh();
    TMSReport& stored = *reports.Items(1);  // O'Brien
    stored.SetName("O'Neil");
    stored.Modified(mkAlter);
    TMSReport* added = static_cast<TMSReport*>(reports.Add());
    added->SetName("Q'1");
    added->ReportData = std::string("\x00\x01", 2);
    TMSReport* empty = static_cast<TMSReport*>(reports.Add());
    empty->SetName("Empty");
    TMSReport& dropped = *reports.Items(0);
    dropped.Modified(mkDrop);
    auto noGo = [](std::string sql) {
        if (sql.size() > 4 && sql.compare(sql.size() - 4, 4, "\r\nGO") == 0)
            sql.resize(sql.size() - 4);
        return sql;
    };
    std::vector<std::pair<std::string, std::string>> statements = {
        {"Select", "SELECT *  FROM [dbo].[dbreports] ORDER BY repname"},
        {"Select", "SELECT *  FROM [dbo].[dbreports] WHERE repname = 'O''Neil'"},
        {"Insert", noGo(added->GetModifySQL())},
        {"Insert", noGo(empty->GetModifySQL())},
        {"Delete", noGo(dropped.GetModifySQL())},
    };
    // The rename and the content update: two statements of one batch.
    const std::string updates = stored.GetModifySQL();
    const size_t split = updates.find("\r\n");
    ASSERT_NE(split, std::string::npos);
    statements.push_back({"Update", updates.substr(0, split)});
    statements.push_back({"Update", updates.substr(split + 2)});
    EXPECT_EQ(SqlglotMismatches(statements), "");
}
