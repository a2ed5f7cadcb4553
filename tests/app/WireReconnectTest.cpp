// A connection lost under the program, against the SQL Server stand-in
// through FreeTDS: the server restarts on the same port, or stays away, or
// closes a data view's connection. Catalog reads, Check Filter and the data
// view on the program's database objects; and the real program,
// `tarnwick`, under a real X server and driven by real X input (xdotool):
// the next catalog read of the wizard reconnects and goes on
// (WireReconnect, which runs in app_wire_tests_xvfb).

#include "AppTestSupport.h"

#include "ui/SimpleDataFm.h"
#include "catalog/msmeta.h"
#include "engine/ProjectClasses.h"
#include "engine/QueryParameters.h"
#include "platform/db/OdbcConnection.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "querybuilder/designer/widgets/fmDataFilterBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "support/TestSupport.h"
#include "support/WireServer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace apptest;

// The output of a command line (the X tools), without its last line end.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The first visible window whose name is exactly Name ("" when none).
std::string FindWindow(const std::string& name) {
    const std::string found = Shell("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null");
    return found.substr(0, found.find('\n'));
}

// The program started with its arguments; ended (and waited for) with the
// test.
class TProgram {
public:
    explicit TProgram(const std::vector<std::string>& arguments) {
        std::vector<std::string> args{TW_TARNWICK};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    }
    ~TProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

bool Sent(const tds::TStandIn& server, const std::string& part) {
    for (const std::string& s : server.Statements())
        if (s.find(part) != std::string::npos)
            return true;
    return false;
}

// The program's database on Sales of a stand-in of its own, connected with
// the table and view names read.
struct TLostServer {
    TLostServer() : config(testsupport::WireConfig()) {
        server = std::make_unique<tds::TStandIn>(config);
        config.Port = server->Port();
        db = std::make_unique<TMsSqlDatabase>();
        db->SetHost(server->Address());
        db->WinAuth = false;
        db->Login = config.Login;
        db->Password = config.Password;
        db->SetName("Sales");
        EXPECT_TRUE(db->Connect());
        db->Tables().RefreshNames();
    }
    void Stop() { server.reset(); }
    void Restart() {
        server.reset();
        server = std::make_unique<tds::TStandIn>(config);
    }
    ICoreFieldsOwner* Table(const char* name) {
        return dynamic_cast<ICoreFieldsOwner*>(db->Tables().Find(name, "dbo"));
    }

    tds::TStandInConfig config;
    std::unique_ptr<tds::TStandIn> server;
    std::unique_ptr<TMsSqlDatabase> db;
};

// A catalog read after the server restarted on its port reconnects once
// and goes on; a server that stays away is said to be lost, naming it and
// what was being read, with the statement only in the details.
TEST(WireLostConnection, ACatalogReadReconnectsOnceAndAServerThatStaysAwayIsLost) {
    TLostServer s;
    s.Restart();
    ICoreFieldsOwner* damage = s.Table("damage");
    ASSERT_NE(damage, nullptr);
    damage->GetFields().RefreshNames();
    EXPECT_EQ(damage->GetFields().Count(), 3);
    EXPECT_EQ(s.server->Logins().size(), 1u) << "one reconnection";

    s.Stop();
    ICoreFieldsOwner* big = s.Table("big");
    try {
        big->GetFields().RefreshNames();
        FAIL() << "no error";
    } catch (const EConnectionLost& e) {
        const std::string place = SqlServerPlaceText(s.db->Host());
        EXPECT_EQ(e.Message().rfind("The connection to " + place + " was lost while reading the columns of dbo.big.\r\n",
                                    0),
                  0u)
            << e.Message();
        EXPECT_EQ(e.Message().find("SELECT"), std::string::npos) << e.Message();
        EXPECT_NE(e.Details().find("WHERE tb.name = N'big'"), std::string::npos) << e.Details();
    }
}

// Check Filter runs on the wizard's connection: a server that went away is
// said to be lost, with the offer to reconnect; Yes (the server back by
// then) counts the rows.
TEST(WireLostConnection, CheckFilterOffersToReconnect) {
    TLostServer s;
    TvtQueryBuilderUnits units;
    TUiScope scope;
    TfmDataFilterBuilder dialog;
    dialog.Setup(s.db.get(), s.Table("damage"), "id > 4");
    s.Stop();
    scope.Ui().ExpectMessage("The connection to " + SqlServerPlaceText(s.db->Host()) + " was lost.", mrYes,
                             [&] { s.Restart(); });
    scope.Ui().ExpectMessage("The filter keeps 6 rows.");
    dialog.CheckFilter();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_NE(scope.Ui().Calls().front().Text.find("Reconnect and try again?"), std::string::npos);
}

// The query dialog's Execute runs what the user wrote, which may change
// data: a connection lost while it runs is said to be lost, and the
// statement runs again only when the user answers Yes.
TEST(WireLostConnection, ExecuteRunsTheUsersStatementAgainOnlyWhenAsked) {
    TLostServer s;
    TvtQueryBuilderUnits units;
    TUiScope scope;
    TQueryParameters params;
    TfmQueryBuilder dialog;
    const std::string sql = "select id from damage where id > 0 /* the user's */";
    dialog.Setup(s.db.get(), "Query1", sql, params);
    const auto runs = [&] {
        const std::vector<std::string> sent = s.server->Statements();
        return std::count_if(sent.begin(), sent.end(),
                             [](const std::string& t) { return t.find("the user's") != std::string::npos; });
    };
    const std::string lost = "The connection to " + SqlServerPlaceText(s.db->Host()) + " was lost.";
    for (const int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
        const auto before = runs();
        s.server->SetFault({tds::TFaultKind::CloseMidResult, "the user's", 0});
        scope.Ui().ExpectMessage(lost, answer);
        EXPECT_EQ(dialog.ExecuteQuery(), answer == mrYes);
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        EXPECT_EQ(runs() - before, answer == mrYes ? 2 : 1);
    }
    EXPECT_TRUE(dialog.DataViewShown());
}

// A data view whose reading an error ends says so beside the rows read:
// the connection closed by the server while the grid reads its blocks as it
// scrolls and while Ctrl+End reads the rest, and a server error in the
// rowset. The error itself shows once in a box; no more rows are read.
TEST(WireLostConnection, ADataViewCutShortSaysHowManyRowsWereReadAndWhy) {
    TLostServer s;
    TUiScope scope;
    const std::string sql = "select id, name from long_rows where id > 0";
    const struct {
        tds::TFaultKind Kind;
        int Rows;
        bool ToTheEnd;  // Ctrl+End, else block by block as the grid scrolls
        const char* Why;
    } cases[] = {
        {tds::TFaultKind::CloseMidResult, 1000, false, "the connection was lost"},
        {tds::TFaultKind::CloseMidResult, 3000, true, "the connection was lost"},
        {tds::TFaultKind::ErrorMidRowset, 3000, true, "an error ended the reading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rows) + " " + c.Why);
        TSimpleDataFrame frame;
        frame.SetDatabase(s.db.get());
        frame.resize(640, 360);
        frame.show();
        TQueryParameters params;
        s.server->SetFault({c.Kind, "where id > 0", c.Rows});
        scope.Ui().ExpectMessage("");
        ASSERT_TRUE(frame.Open(sql, params));
        EXPECT_NE(frame.RowsLabel()->text().indexOf("so far"), -1) << frame.RowsLabel()->text().toStdString();
        if (c.ToTheEnd)
            frame.FetchToEnd(TSimpleDataFrame::gCurrent);
        else
            while (frame.Model()->canFetchMore())
                frame.Model()->fetchMore();
        ASSERT_TRUE(WaitFor([&] { return !frame.Model()->Fetching() && scope.Ui().AllAnswered(); }, 30000))
            << scope.Ui().Remaining();
        // The rows before the fault, but for those of the driver's last
        // block of rows, which fails whole.
        const int read = frame.Model()->rowCount();
        EXPECT_GT(read, TSimpleDataModel::BlockRows);
        EXPECT_LE(read, c.Rows);
        EXPECT_FALSE(frame.Model()->AllRowsRead());
        EXPECT_FALSE(frame.Model()->canFetchMore());
        EXPECT_EQ(frame.RowsLabel()->text().toStdString(),
                  QLocale().toString(read).toStdString() + " rows read; " + c.Why);
        frame.Close();
        // The connection lost is the preview's own: the program's goes on.
        EXPECT_EQ(s.db->OpenQuery("select count(*) from damage", 0).Fields(0).AsLargeInt(), 10);
        s.db->OpenQuery("select 1", 0).Close();
    }
}

TEST(WireReconnect, TheProgramReconnectsWhenTheServerRestartsOnItsPort) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs a real X server";
    testsupport::TempDir dir;
    tds::TStandInConfig config = testsupport::WireConfig();
    auto server = std::make_unique<tds::TStandIn>(config);
    config.Port = server->Port();

    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    TProjectInfo project;
    project.DatabaseConnection().SetConnectionKind(3);
    project.DatabaseConnection().Host = server->Address();
    project.DatabaseConnection().DBName = "Sales";
    project.DatabaseConnection().UseSpecAuth = false;
    project.DatabaseConnection().Login = config.Login;
    project.DatabaseConnection().Password = config.Password;
    project.SetExportTypeCode(TExportTypeCode::CSV);
    project.RecreateExportOptions();
    project.ExportDir = out;
    TExportedObjectInfo* table = project.ExportTables().Add();
    table->TableName = "dbo.damage";
    table->ObjType = eotTable;
    table->FileName = "damage.csv";
    const std::string file = dir.file("reconnect.xml");
    project.SaveToFile(file);

    TProgram program({file});
    // The project names a page to go to: the objects page, which connects.
    const std::string goTo = Shell("timeout 60 xdotool search --sync --onlyvisible --name '^Go to Wizard Page$'");
    ASSERT_FALSE(goTo.empty()) << "the go-to-page dialog did not open";
    Shell("xdotool windowfocus --sync " + goTo + " key --clearmodifiers Tab Down Down space Return");
    ASSERT_TRUE(WaitFor([&] { return Sent(*server, "WHERE o.type = 'V'"); }, 60000)) << "the wizard did not connect";

    // The server goes and comes back on the same port.
    server.reset();
    server = std::make_unique<tds::TStandIn>(config);

    // Next reads the columns of dbo.damage over the wizard's connection.
    // The wizard takes no Next until its walk has ended, so Next is pressed
    // once a second until the columns are asked for or a box tells an error.
    // A search can come back empty while another window is being torn down
    // (the go-to dialog has just closed), so the wizard is looked for again
    // until it answers.
    std::string wizard;
    WaitFor([&] { return !(wizard = FindWindow("Tarnwick")).empty(); }, 30000);
    ASSERT_FALSE(wizard.empty()) << "the wizard's window was not found";
    const std::string columns = "WHERE tb.name = N'damage'";
    bool answered = false;
    for (int i = 0; i < 60 && !answered; ++i) {
        Shell("xdotool windowfocus --sync " + wizard + " key --clearmodifiers alt+n");
        answered = WaitFor([&] { return Sent(*server, columns) || !FindWindow("Error").empty(); }, 1000);
    }
    ASSERT_TRUE(answered) << "Next was not taken";
    EXPECT_EQ(FindWindow("Error"), "") << "no error box";
    EXPECT_EQ(server->Logins().size(), 1u) << "the wizard logged in again";
    EXPECT_TRUE(Sent(*server, columns)) << "and read the columns";

    // On to the export, which writes what the server holds.
    Shell("xdotool windowfocus --sync " + wizard + " key --clearmodifiers --delay 300 alt+n alt+n alt+s");
    const std::string csv = out + "/damage.csv";
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(csv); }, 60000)) << "the export ran";
    EXPECT_TRUE(program.Running());
}

}  // namespace
