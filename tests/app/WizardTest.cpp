// The wizard as the user drives it: the Welcome page, the header and help
// of Source Database, connecting on a thread under the wait form against
// the recorded SQL Server 2008 R2 catalog (Next, Back, Stop, changes,
// failures), Test Connection, the database list and creation, and the
// connection history in registry.ini as python3 reads it.

#include "AppTestSupport.h"

#include "app/ConnectionThread.h"
#include "app/MsConnectFm.h"
#include "app/MsExportWizardF.h"
#include "app/base/MruComboBox.h"
#include "app/base/RegistryFunx.h"
#include "app/base/APLinkLabel.h"
#include "app/base/WaitThreadF.h"
#include "app/base/WizardInfoPanel.h"
#include "catalog/MSSQLMeta.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace apptest;

// One wizard with its private configuration, scripted answers and a
// recorded server. Members are torn down wizard first.
struct WizardRun {
    explicit WizardRun(bool recorded = true) {
        if (recorded)
            factory = server.Factory();
    }
    void Start() {
        wizard = std::make_unique<TfmMsExportWizard>(factory);
        wizard->Initialize();
        wizard->show();
    }
    TMsDBConnectFrame& Frame() { return *wizard->ConnectFrame(); }
    void ToSourceDatabase(const std::string& database = "Sales") {
        ASSERT_TRUE(wizard->GoNext());
        Frame().DatabaseEdit()->setEditText(QString::fromStdString(database));
    }
    // Next on Source Database and the wait until the connection has ended.
    void ConnectAndWait() {
        wizard->NextAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return !wizard->Connecting(); }));
    }
    std::vector<std::string> Hosts() {
        std::vector<std::string> hosts;
        for (int i = 0; i < Frame().ServerEdit()->count(); ++i)
            hosts.push_back(Frame().ServerEdit()->itemText(i).toStdString());
        return hosts;
    }

    TPrivateConfig config;
    TUiScope scope;
    TRecordedServer server;
    TBaseConnectFrame::TDatabaseFactory factory;
    std::unique_ptr<TfmMsExportWizard> wizard;
};

TEST(Wizard, OpensOnWelcomeWithTitleVersionAndLinks) {
    WizardRun run;
    run.Start();
    TfmMsExportWizard& w = *run.wizard;
    EXPECT_EQ(w.windowTitle(), "Tarnwick");
    EXPECT_EQ(w.ActivePageIndex(), 0);
    EXPECT_EQ(w.WelcomeLabel()->text(), "Tarnwick");
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d+  \(build \d+ from \S+\)$)")
                    .match(w.VersionLabel()->text())
                    .hasMatch())
        << w.VersionLabel()->text().toStdString();
    EXPECT_TRUE(w.WelcomeHint()->text().contains("from SQL Server databases to most-popular office formats"));
    ASSERT_EQ(w.WelcomeLinks().size(), 3u);
    for (TAPLinkLabel* link : w.WelcomeLinks()) {
        EXPECT_TRUE(link->isVisible());
        EXPECT_FALSE(link->URL().empty());
        EXPECT_EQ(link->text().toStdString(), link->URL());
    }
    EXPECT_FALSE(w.HeaderPanel()->isVisible());
    EXPECT_FALSE(w.BackButton()->isEnabled());
    EXPECT_TRUE(w.NextButton()->isEnabled());
    EXPECT_EQ(w.NextButton()->text(), "&Next >");
    EXPECT_EQ(w.PageCount(), 8);
    const char* captions[] = {"Welcome", "Source Database", "Export type", "Objects to export data",
                              "Fields to Export", "Data Export Options", "Summary", "Data Export Progress"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w.PageCaption(i).toStdString(), captions[i]);
    QStringList items;
    for (QAction* a : w.MainMenu()->actions())
        if (a->isVisible() && !a->isSeparator())
            items << a->text();
    EXPECT_EQ(items.join('|').toStdString(),
              "Load Data Export Project...|Save Project...|Recent Projects|Send Bugs or Suggestions...|"
              "About...|Preferences|&Help");
}

TEST(Wizard, SourceDatabaseHasItsHeaderAndHelpTopic) {
    WizardRun run;
    run.Start();
    run.scope.Ui().ExpectHelp(20).ExpectHelp(5);
    ASSERT_TRUE(run.wizard->GoNext());
    EXPECT_EQ(run.wizard->ActivePageIndex(), 1);
    EXPECT_TRUE(run.wizard->HeaderPanel()->isVisible());
    EXPECT_EQ(run.wizard->Header()->Caption(), "Step 1. Source Database");
    EXPECT_EQ(run.wizard->Header()->CurrentComment(), "Select SQL Server database you want to export data from.");
    EXPECT_TRUE(run.wizard->BackButton()->isEnabled());
    QTest::keyClick(run.wizard.get(), Qt::Key_F1);
    run.wizard->GoBack();
    QTest::keyClick(run.wizard.get(), Qt::Key_F1);
}

TEST(Wizard, CompletenessFollowsAuthenticationLoginAndDatabase) {
    WizardRun run;
    run.Start();
    ASSERT_TRUE(run.wizard->GoNext());
    TMsDBConnectFrame& f = run.Frame();
    EXPECT_EQ(run.Hosts(), (std::vector<std::string>{"localhost", "(local)"})) << "no history yet";
    EXPECT_EQ(f.GetHost(), "(local)");
    EXPECT_FALSE(run.wizard->NextButton()->isEnabled()) << "no database yet";
    EXPECT_FALSE(f.TestConnectionButton()->isEnabled());
    f.DatabaseEdit()->setEditText("Sales");
    EXPECT_TRUE(run.wizard->NextButton()->isEnabled());
    EXPECT_TRUE(f.TestConnectionButton()->isEnabled());
    EXPECT_FALSE(f.LoginEdit()->isEnabled());
    f.SqlAuthButton()->click();
    EXPECT_TRUE(f.LoginEdit()->isEnabled());
    EXPECT_FALSE(run.wizard->NextButton()->isEnabled()) << "SQL Server authentication needs a login";
    EXPECT_FALSE(f.TestConnectionButton()->isEnabled());
    f.LoginEdit()->setText("sa");
    EXPECT_TRUE(run.wizard->NextButton()->isEnabled());
}

TEST(Wizard, TestConnectionSucceedsAgainstTheRecordedServer) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase();
    run.scope.Ui().ExpectMessage("Test connection succeeded!");
    QTest::mouseClick(run.Frame().TestConnectionButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return run.scope.Ui().AllAnswered(); }));
    EXPECT_EQ(run.server.Made(), 1);
    EXPECT_TRUE(WaitFor([&] { return run.server.Alive() == 0; })) << "the test's database is freed";
    EXPECT_EQ(run.wizard->ActivePageIndex(), 1);
}

TEST(Wizard, NextConnectsUnderTheWaitFormWhileTheWindowGoesOn) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase();
    run.server.Hold();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);

    run.wizard->NextAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return run.server.Waiting() == 1; }));
    TfmMsExportWizard& w = *run.wizard;
    EXPECT_TRUE(w.Connecting());
    TfmWaitThread* wait = w.ConnectionTask().WaitForm();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->WaitLabel()->text(), "Connecting to the database...");
    EXPECT_EQ(wait->windowTitle(), "Please wait...");
    EXPECT_TRUE(WaitFor([&] { return ticks >= 5; })) << "the event loop runs while connecting";
    // Refused while connecting: a second Next, Back, the menu and closing.
    EXPECT_FALSE(w.GoNext());
    w.GoBack();
    EXPECT_EQ(w.ActivePageIndex(), 1);
    EXPECT_FALSE(w.NextButton()->isEnabled());
    EXPECT_FALSE(w.BackButton()->isEnabled());
    EXPECT_FALSE(w.OptionsButton()->isEnabled());
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(run.server.Made(), 1) << "one attempt only";

    run.server.Release();
    ASSERT_TRUE(WaitFor([&] { return w.ActivePageIndex() == 2; }));
    EXPECT_FALSE(w.Connecting());
    EXPECT_EQ(w.ConnectionTask().WaitForm(), nullptr);
    EXPECT_EQ(w.Header()->Caption(), "Step 2. Export type");
    ASSERT_NE(w.ConnectedDatabase(), nullptr);
    EXPECT_TRUE(w.ConnectedDatabase()->GetConnected());
    EXPECT_GT(w.ConnectedDatabase()->Tables().Count(), 0);
    QStringList levels;
    for (int i = 0; i < w.IsolationLevelBox()->count(); ++i)
        levels << w.IsolationLevelBox()->itemText(i);
    EXPECT_EQ(levels, QStringList({"Default", "Uncommited", "Read Committed", "Repeatable Read", "Serializable"}));
    EXPECT_EQ(w.IsolationLevelBox()->currentIndex(), 0);
    EXPECT_TRUE(w.UseTransactionsBox()->isEnabled());
    EXPECT_FALSE(w.IsolationLevelBox()->isEnabled()) << "until transactions are on";
    w.UseTransactionsBox()->setChecked(true);
    EXPECT_TRUE(w.IsolationLevelBox()->isEnabled());
    EXPECT_TRUE(w.ForwardOnlyBox()->isChecked());
    w.SetExportFolder("");
    EXPECT_FALSE(w.NextButton()->isEnabled()) << "CSV needs a folder";
    w.SetExportFolder("/tmp");
    EXPECT_TRUE(w.NextButton()->isEnabled());
}

TEST(Wizard, ASecondNextSendsNothingAndAChangedServerConnectsAgain) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase();
    run.ConnectAndWait();
    ASSERT_EQ(run.wizard->ActivePageIndex(), 2);
    const size_t sent = run.server.Statements().size();
    run.wizard->GoBack();
    ASSERT_TRUE(run.wizard->GoNext()) << "passes at once";
    EXPECT_EQ(run.wizard->ActivePageIndex(), 2);
    EXPECT_EQ(run.server.Made(), 1);
    EXPECT_EQ(run.server.Statements().size(), sent);

    run.wizard->GoBack();
    run.Frame().ServerEdit()->setEditText("DB2");
    EXPECT_TRUE(run.wizard->NeedsRecheck());
    run.ConnectAndWait();
    EXPECT_EQ(run.wizard->ActivePageIndex(), 2);
    EXPECT_EQ(run.server.Made(), 2);
    EXPECT_TRUE(WaitFor([&] { return run.server.Alive() == 1; })) << "the first connection was freed";
}

TEST(Wizard, StopEndsTheWaitAtOnceAndTheAttemptIsFreedWhenItEnds) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase();
    run.server.Hold();
    run.wizard->NextAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return run.server.Waiting() == 1; }));
    TfmWaitThread* wait = run.wizard->ConnectionTask().WaitForm();
    ASSERT_NE(wait, nullptr);
    QTest::mouseClick(wait->StopButton(), Qt::LeftButton);
    EXPECT_FALSE(run.wizard->Connecting());
    EXPECT_EQ(run.wizard->ActivePageIndex(), 1);
    EXPECT_EQ(run.wizard->ConnectionTask().WaitForm(), nullptr);
    EXPECT_EQ(run.wizard->ConnectedDatabase(), nullptr);
    EXPECT_TRUE(run.wizard->NextButton()->isEnabled());
    EXPECT_EQ(run.server.Alive(), 1) << "the attempt still runs";
    run.server.Release();
    EXPECT_TRUE(WaitFor([&] { return run.server.Alive() == 0; }));
    // Next tries again and gets through.
    run.ConnectAndWait();
    EXPECT_EQ(run.wizard->ActivePageIndex(), 2);
    EXPECT_EQ(run.server.Made(), 2);
}

TEST(Wizard, AConnectionLostWhileListingShowsTheReasonAndNextTriesAgain) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase();
    run.ConnectAndWait();
    const int statements = static_cast<int>(run.server.StatementsOf(0).size());
    run.wizard->GoBack();
    run.Frame().ServerEdit()->setEditText("DB2");
    run.server.LoseConnectionAt(statements);  // the last list read
    run.scope.Ui().ExpectMessage("");
    run.ConnectAndWait();
    EXPECT_EQ(run.wizard->ActivePageIndex(), 1);
    EXPECT_EQ(run.wizard->ConnectedDatabase(), nullptr);
    ASSERT_FALSE(run.scope.Ui().Calls().empty());
    EXPECT_FALSE(run.scope.Ui().Calls().back().Text.empty());
    EXPECT_EQ(run.scope.Ui().Calls().back().Type, TMsgDlgType::Error);
    run.server.LoseConnectionAt(0);
    run.ConnectAndWait();
    EXPECT_EQ(run.wizard->ActivePageIndex(), 2);
}

TEST(Wizard, TheDatabaseListComesFromTheServerAfterCreateNew) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase("");
    TMruComboBox* edit = run.Frame().DatabaseEdit();
    bool filled = false;
    QObject::connect(&run.Frame(), &TMsDBConnectFrame::databaseListFilled, [&] { filled = true; });
    edit->showPopup();
    ASSERT_TRUE(WaitFor([&] { return filled; }));
    QStringList items;
    for (int i = 0; i < edit->count(); ++i)
        items << edit->itemText(i);
    EXPECT_EQ(items, QStringList({"<Create new database>", "master", "Sales", "Legacy"}));
    edit->hidePopup();
}

struct CreateCase {
    const char* Name;
    std::optional<std::string> Typed;
    const char* Message;  // nullptr: none
    const char* Result;
    const char* Statement;  // nullptr: nothing sent
};

class CreateDatabase : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateDatabase, AsksForTheNameAndCreatesIt) {
    const CreateCase& c = GetParam();
    WizardRun run;
    run.Start();
    run.ToSourceDatabase("");
    TMruComboBox* edit = run.Frame().DatabaseEdit();
    edit->SetItems({"<Create new database>", "master"});
    run.scope.Ui().ExpectInput("Database name", c.Typed);
    if (c.Message)
        run.scope.Ui().ExpectMessage(c.Message);
    emit edit->activated(0);
    ASSERT_TRUE(WaitFor([&] { return run.scope.Ui().AllAnswered() && !run.Frame().Task().Running(); }));
    EXPECT_EQ(run.Frame().GetDatabase(), c.Result);
    std::vector<std::string> sent = run.server.Statements();
    if (c.Statement) {
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), c.Statement);
    } else {
        EXPECT_EQ(run.server.Made(), 0);
    }
    EXPECT_EQ(run.wizard->NextButton()->isEnabled(), std::string(c.Result) != "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateDatabase,
    ::testing::Values(CreateCase{"BracketIsDoubled", std::string("a]b"), "New database has been successfully created.",
                                 "a]b", "create database [a]]b]"},
                      CreateCase{"CancelLeavesItEmpty", std::nullopt, nullptr, "", nullptr},
                      CreateCase{"BlankNameIsRefused", std::string("  "), "Database name can't be empty!", "",
                                 nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

// A TCP port on loopback that nothing listens on.
int ClosedLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Test Connection through FreeTDS to a port nothing listens on shows the
// driver's own text; a password FreeTDS cannot carry is refused before any
// connection, naming the field and never showing the password.
TEST(Wizard, FreeTdsConnectionFailuresShowTheirCause) {
    struct Case {
        const char* Password;
        const char* Starts;
        const char* Holds;
    };
    const Case cases[] = {
        {"x", "Connection Failed:\r\n", "[FreeTDS]"},
        {"s3cret};UID={sa", "Connection Failed:\r\nThe password cannot be passed to the ODBC driver", nullptr},
    };
    TSqlProviderRegistry saved = SqlProviderRegistry();
    SqlProviderRegistry() = TSqlProviderRegistry{true, false, true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Password);
        WizardRun run(false);
        run.Start();
        run.ToSourceDatabase();
        TMsDBConnectFrame& f = run.Frame();
        f.ServerEdit()->setEditText(QString("127.0.0.1,%1").arg(ClosedLoopbackPort()));
        f.SqlAuthButton()->click();
        f.LoginEdit()->setText("sa");
        f.PasswordEdit()->setText(c.Password);
        f.ConnectionTimeoutEdit()->setValue(5);
        run.scope.Ui().ExpectMessage(c.Starts);
        f.TestConnectAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return run.scope.Ui().AllAnswered(); }, 60000));
        const std::string text = run.scope.Ui().Calls().back().Text;
        EXPECT_EQ(text.rfind(c.Starts, 0), 0u) << text;
        if (c.Holds)
            EXPECT_NE(text.find(c.Holds), std::string::npos) << "the driver's own text: " << text;
        else
            EXPECT_EQ(text.find(c.Password), std::string::npos) << text;
        EXPECT_EQ(run.scope.Ui().Calls().back().Type, TMsgDlgType::Error);
    }
    SqlProviderRegistry() = saved;
}

TEST(Wizard, ClosingSavesTheHistoryNewestFirstWithoutThePassword) {
    WizardRun run;
    TStringList old;
    for (char c = 'a'; c < 'a' + 10; ++c)
        old.Add(std::string("host_") + c);
    old.Add("(local)");
    WriteRegistryStrings(&old, "", "\\Software\\Velmora\\Tarnwick\\SQLServerConnection\\Hosts", 0);
    run.Start();
    std::vector<std::string> hosts = run.Hosts();
    ASSERT_EQ(hosts.size(), 12u);
    EXPECT_EQ(hosts[10], "localhost");
    EXPECT_EQ(hosts.back(), "(local)");
    ASSERT_TRUE(run.wizard->GoNext());
    TMsDBConnectFrame& f = run.Frame();
    f.ServerEdit()->setEditText("NEWHOST");
    f.SqlAuthButton()->click();
    f.LoginEdit()->setText("sa");
    f.PasswordEdit()->setText("s3cret-Pw");
    f.DatabaseEdit()->setEditText("Sales");
    f.ConnectionTimeoutEdit()->setValue(15);
    run.scope.Ui().ExpectCheck("Are you sure you wish to quit Tarnwick?", mrYes, true);
    ASSERT_TRUE(run.wizard->close());

    std::vector<std::string> lines = ReadRegistryWithPython(run.config.RegistryFile());
    const std::string key = "Software\\Velmora\\Tarnwick\\SQLServerConnection";
    std::vector<std::string> hostValues;
    for (const std::string& l : lines)
        if (l.rfind(key + "\\Hosts|", 0) == 0)
            hostValues.push_back(l.substr(key.size() + 7));
    EXPECT_EQ(hostValues, (std::vector<std::string>{"A|NEWHOST", "B|host_a", "C|host_b", "D|host_c", "E|host_d",
                                                    "F|host_e", "G|host_f", "H|host_g", "I|host_h", "J|host_i"}));
    for (const char* expected : {"|Host|NEWHOST", "|Login|sa", "|DBName|Sales", "|ConnectionTimeout|15",
                                 "|CommandTimeout|0", "|SpecAuth|0"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), key + expected), lines.end()) << expected;
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("Password"), std::string::npos) << l;
    EXPECT_EQ(ReadFileBytes(run.config.RegistryFile()).find("s3cret"), std::string::npos);

    // Reading it back puts "(local)" last and restores the fields.
    auto again = std::make_unique<TfmMsExportWizard>(run.factory);
    again->Initialize();
    TMsDBConnectFrame* frame = again->ConnectFrame();
    EXPECT_EQ(frame->GetHost(), "NEWHOST");
    EXPECT_FALSE(frame->GetUseWinAuth());
    EXPECT_EQ(frame->GetLogin(), "sa");
    EXPECT_EQ(frame->GetPassword(), "");
    EXPECT_EQ(frame->GetConnectTimeout(), 15);
    EXPECT_EQ(frame->ServerEdit()->itemText(frame->ServerEdit()->count() - 1), "(local)");
    EXPECT_EQ(frame->ServerEdit()->itemText(0), "NEWHOST");
    EXPECT_FALSE(again->GetOptions()->ConfirmExit) << "\"Quit without confirmation\" was ticked";
}

TExportTypeCode Type(int code) { return static_cast<TExportTypeCode>(code); }

TEST(Wizard, MsAccessTurnsMultipleThreadsOff) {
    WizardRun run;
    run.Start();
    EXPECT_EQ(run.wizard->GetExportType(), Type(1));
    EXPECT_TRUE(run.wizard->MultipleThreadsBox()->isChecked());
    run.wizard->SelectExportType(Type(5));
    EXPECT_EQ(run.wizard->GetExportType(), Type(5));
    EXPECT_FALSE(run.wizard->MultipleThreadsBox()->isEnabled());
    EXPECT_FALSE(run.wizard->MultipleThreadsBox()->isChecked());
    EXPECT_FALSE(run.wizard->MaxThreadCountEdit()->isEnabled());
    run.wizard->SelectExportType(Type(1));
    EXPECT_TRUE(run.wizard->MultipleThreadsBox()->isEnabled());
    run.wizard->SelectExportType(Type(17));
    EXPECT_EQ(run.wizard->GetExportType(), Type(1)) << "unknown codes change nothing";
}

TEST(Wizard, TheGoToPageListCountsOneStepMoreThanTheHeader) {
    WizardRun run;
    run.Start();
    std::vector<std::string> texts;
    for (const auto& entry : run.wizard->GetPageList())
        texts.push_back(entry.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Step 2. Source Database", "Step 3. Export type",
                                               "Step 4. Objects to export data", "Step 5. Fields to Export",
                                               "Step 6. Data Export Options", "Step 7. Summary",
                                               "Start export process immediately"}));
    EXPECT_EQ(run.wizard->GetPageList().front().PageIndex, 1);
    EXPECT_EQ(run.wizard->GetPageList().back().PageIndex, 7);
}

TEST(Wizard, SqlServerOffersTheFourteenTypesWithoutTheUtilities) {
    WizardRun run;
    run.Start();
    run.wizard->SelectExportType(Type(14));
    run.wizard->RebuildExportTypes();
    EXPECT_EQ(run.wizard->ExportTypeItemCount(), 14);
    EXPECT_EQ(run.wizard->GetExportType(), Type(14)) << "the selection stays";
    run.wizard->SelectExportType(Type(15));
    EXPECT_EQ(run.wizard->GetExportType(), Type(14)) << "mysqldump is not offered for SQL Server";
}

TEST(Wizard, QuittingNeedsAYes) {
    WizardRun run;
    run.Start();
    run.scope.Ui().ExpectCheck("Are you sure you wish to quit Tarnwick?", mrNo, true);
    EXPECT_FALSE(run.wizard->close());
    EXPECT_TRUE(run.wizard->isVisible());
    EXPECT_TRUE(run.wizard->GetOptions()->ConfirmExit);
}

TEST(Wizard, ADamagedHistoryWithManyOddHostsStillStarts) {
    WizardRun run;
    std::string hosts;
    for (int i = 0; i < 30; ++i)
        hosts += "\"" + (i < 26 ? std::string(1, static_cast<char>('A' + i)) : "Z" + std::to_string(i)) + "\"=\"" +
                 (i == 3 ? std::string() : "srv" + std::to_string(i)) + "\"\n";
    std::string file = "garbage line without meaning\n[Software\\Velmora\\Tarnwick\\SQLServerConnection]\n"
                       "\"Host\"=\"Сервер\\\\Экспресс\"\n\"ConnectionTimeout\"=\"not a number\"\n"
                       "\"SpecAuth\"=dword:zz\n[Software\\Velmora\\Tarnwick\\SQLServerConnection\\Hosts]\n" +
                       hosts + "\"broken\n";
    ForceDirectories(ExtractFileDir(run.config.RegistryFile()));
    WriteFileAtomic(run.config.RegistryFile(), file);
    // A value of the wrong type is reported, and start-up goes on.
    run.scope.Ui().ExpectMessage("ConnectionTimeout");
    run.Start();
    EXPECT_EQ(run.Frame().GetHost(), "Сервер\\Экспресс");
    EXPECT_EQ(run.Hosts().size(), 31u) << "29 names (the empty one dropped), localhost and (local)";
    EXPECT_EQ(run.Hosts().back(), "(local)");
    run.scope.Ui().ExpectCheck("quit", mrYes, false);
    ASSERT_TRUE(run.wizard->close());
    std::vector<std::string> lines = ReadRegistryWithPython(run.config.RegistryFile());
    int saved = 0;
    for (const std::string& l : lines)
        saved += l.find("SQLServerConnection\\Hosts|") != std::string::npos;
    EXPECT_EQ(saved, 10);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Software\\Velmora\\Tarnwick\\SQLServerConnection\\Hosts|A|"
                                                    "Сервер\\Экспресс"),
              lines.end());
}

TEST(Wizard, ADamagedConfigFileIsReportedAndTheDefaultsStay) {
    WizardRun run;
    ForceDirectories(ExtractFileDir(run.config.ConfigFile()));
    WriteFileAtomic(run.config.ConfigFile(), "<Root><ConfirmExit>false</Conf");
    run.scope.Ui().ExpectMessage("config.xml");
    run.Start();
    EXPECT_TRUE(run.wizard->GetOptions()->ConfirmExit);
    EXPECT_EQ(run.wizard->ActivePageIndex(), 0);
}

TEST(Wizard, ADoubleClickOnTheButtonRowShowsTheTestError) {
    WizardRun run;
    run.Start();
    run.scope.Ui().ExpectMessage("Exception for error report testing!");
    QTest::mouseDClick(run.wizard->NextButton()->parentWidget(), Qt::LeftButton, {}, QPoint(300, 5));
}

}  // namespace
