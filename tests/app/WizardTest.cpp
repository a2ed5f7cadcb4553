// The wizard as the user drives it: the Welcome page, the header and help
// of Source Database, connecting on a thread under the wait form against
// the recorded SQL Server 2008 R2 catalog (Next, Back, Stop, changes,
// failures), Test Connection, the database list and creation, and the
// connection history in registry.ini as python3 reads it.

#include "AppTestSupport.h"
#include "support/TestSupport.h"

#include "app/ConnectionThread.h"
#include "app/MsConnectFm.h"
#include "app/MsExportWizardF.h"
#include "ui/MruComboBox.h"
#include "ui/RegistryFunx.h"
#include "ui/APLinkLabel.h"
#include "ui/WaitThreadF.h"
#include "ui/WizardInfoPanel.h"
#include "catalog/MSSQLMeta.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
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
#include <functional>
#include <arpa/inet.h>
#include <fstream>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <poll.h>
#include <sys/stat.h>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace apptest;

// One wizard with its private configuration, scripted answers and a
// recorded server. Members are torn down wizard first.
struct WizardRun {
    // Passing false leaves factory default-constructed. The FreeTDS tests do that together with a
    // changed SqlProviderRegistry(), so that their attempts go out to a loopback port instead of
    // the recorded server.
    explicit WizardRun(bool recorded = true) {
        if (recorded)
            factory = server.Factory();
    }
    // Kept apart from the constructor so that a test can first write registry.ini or config.xml,
    // or script an answer. Initialize() reads those settings, so anything prepared after Start()
    // comes too late for start-up.
    void Start() {
        wizard = std::make_unique<TfmMsExportWizard>(factory);
        wizard->Initialize();
        wizard->show();
    }
    TMsDBConnectFrame& Frame() { return *wizard->ConnectFrame(); }
    // Counts on the wizard standing on Welcome, because it takes exactly one step forward. A
    // failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
    void ToSourceDatabase(const std::string& database = "Sales") {
        ASSERT_TRUE(wizard->GoNext());
        Frame().DatabaseEdit()->setEditText(QString::fromStdString(database));
    }
    // Next on Source Database and the wait until the connection has ended.
    void ConnectAndWait() {
        // The trigger only starts the attempt. Connecting() turning false means that it has ended,
        // not that it succeeded, so callers look at ActivePageIndex() next: 2 after a success, 1
        // after a failure.
        wizard->NextAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return !wizard->Connection().Connecting(); }));
    }
    // Reads the server box from top to bottom, so tests can compare the order as well as the
    // names.
    std::vector<std::string> Hosts() {
        std::vector<std::string> hosts;
        for (int i = 0; i < Frame().ServerEdit()->count(); ++i)
            hosts.push_back(Frame().ServerEdit()->itemText(i).toStdString());
        return hosts;
    }

    // Declaration order matters here. The private configuration exists before anything that could
    // read settings, and since C++ destroys members in reverse, the wizard goes while the factory,
    // the server and the scripted answers it uses are still there.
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
    // Two spaces stand before the bracket, and the part after "from" holds no white space: "1.2
    // (build 34 from x)" matches, while "1.2 (build 34 from x)" does not.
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
    // Welcome is page 0, with nothing to go back to and no step header. The header appears from
    // page 1 on, as the Source Database test checks.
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
    // Hidden actions and separators are left out before joining, so the comparison covers just the
    // entries a user can read, in their order.
    for (QAction* a : w.MainMenu()->actions())
        if (a->isVisible() && !a->isSeparator())
            items << a->text();
    EXPECT_EQ(items.join('|').toStdString(),
              "Load Data Export Project...|Save Project...|Recent Projects|Send Bugs or Suggestions...|"
              "About...|Preferences|&Help");
}

// "Send Bugs or Suggestions..." that no browser can open says so, and the
// wizard's system colours (the lines and the header's gradient start in
// the hot-light colour, the welcome links) follow a dark palette.
TEST(Wizard, SendBugsWithoutABrowserSaysSoAndTheColoursFollowThePalette) {
    WizardRun run;
    run.Start();
    TfmMsExportWizard& w = *run.wizard;
    const std::string url = GetAppConsts()->HelpDeskRequestURL();
    // Both answers are scripted before the action is triggered. The false says that the browser
    // did not open, and that result is what brings up the message scripted after it.
    run.scope.Ui().ExpectOpen(url, false).ExpectMessage("No web browser could be started to open " + url);
    for (QAction* a : w.MainMenu()->actions())
        if (a->text() == "Send Bugs or Suggestions...")
            a->trigger();
    EXPECT_TRUE(run.scope.Ui().AllAnswered()) << run.scope.Ui().Remaining();

    // The roles are changed on a copy, and the wizard learns of them only through setPalette()
    // below. The header's start colour and the links are both compared with the Link role, not
    // with the text colour.
    QPalette dark = w.palette();
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Link, QColor(110, 170, 255));
    w.setPalette(dark);
    EXPECT_EQ(w.Header()->ColorStart(), QColor(110, 170, 255));
    for (TAPLinkLabel* link : w.WelcomeLinks())
        EXPECT_EQ(link->FontColor(), QColor(110, 170, 255));
}

// The mnemonic letters of the controls the user sees on the page, with the
// texts that use each; the wizard's buttons and Options included.
std::map<QChar, QStringList> Mnemonics(QWidget& window) {
    std::map<QChar, QStringList> letters;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // isVisibleTo() leaves out the controls of the pages that are not showing, and disabled
        // controls are skipped too. The same letter may therefore be used again on another page.
        if (!w->isVisibleTo(&window) || !w->isEnabled())
            continue;
        // Stays empty for widgets that are neither buttons nor labels with a buddy, and an empty
        // text gives no mnemonic. A label without a buddy has no control to pass its letter to, so
        // it does not count.
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            text = label->text();
        // For "&Next >" the sequence is Alt+N. Its string ends in "N", and that last character
        // becomes the key under which the text is filed.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            letters[key.toString().back()].push_back(text);
    }
    return letters;
}

// No two controls on a page share a mnemonic, and Enter in a page's field
// presses Next, the default button (never Stop during a run).
TEST(Wizard, MnemonicsAreUniqueOnEveryPageAndEnterPressesNext) {
    WizardRun run;
    run.Start();
    TfmMsExportWizard& w = *run.wizard;
    for (int page = 0; page < w.PageCount(); ++page) {
        w.SetActivePage(page);
        // Both ways of authentication are tried because the login field is enabled only for SQL
        // Server authentication and Mnemonics() skips disabled controls. One pass would miss
        // letters that clash only in the other state.
        for (bool sqlAuth : {false, true}) {
            (sqlAuth ? w.ConnectFrame()->SqlAuthButton() : w.ConnectFrame()->WinAuthButton())->setChecked(true);
            w.ConnectFrame()->SetUseWinAuth(!sqlAuth);
            for (const auto& [letter, texts] : Mnemonics(w))
                EXPECT_EQ(texts.size(), 1) << w.PageCaption(page).toStdString() << ": " << letter.toLatin1() << " in "
                                           << texts.join(" | ").toStdString();
        }
    }
    w.SetActivePage(TfmExportWizard::piSourceDatabase);
    EXPECT_TRUE(w.NextButton()->isDefault());
    // Next must be enabled before Enter can press it, and with SQL Server authentication that
    // takes both a database and a login.
    run.Frame().DatabaseEdit()->setEditText("Sales");
    run.Frame().LoginEdit()->setFocus();
    run.Frame().SetUseWinAuth(false);
    run.Frame().LoginEdit()->setText("sa");
    QTest::keyClick(run.Frame().LoginEdit(), Qt::Key_Return);
    // The page changes only after the connection thread has finished, so the result of the key
    // press has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return w.ActivePageIndex() == TfmExportWizard::piExportType; }));
}

TEST(Wizard, SourceDatabaseHasItsHeaderAndHelpTopic) {
    WizardRun run;
    run.Start();
    // The two topics are scripted in the order they are asked for: 20 for F1 on Source Database,
    // then 5 for F1 after going back to Welcome.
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
    // Without a history the box holds two fixed names. The one chosen at the start is "(local)",
    // which is the last entry and not the first.
    EXPECT_EQ(run.Hosts(), (std::vector<std::string>{"localhost", "(local)"})) << "no history yet";
    EXPECT_EQ(f.GetHost(), "(local)");
    EXPECT_FALSE(run.wizard->NextButton()->isEnabled()) << "no database yet";
    EXPECT_FALSE(f.TestConnectionButton()->isEnabled());
    f.DatabaseEdit()->setEditText("Sales");
    EXPECT_TRUE(run.wizard->NextButton()->isEnabled());
    EXPECT_TRUE(f.TestConnectionButton()->isEnabled());
    // With Windows authentication the login is disabled and plays no part in completeness, so the
    // database name alone has enabled Next.
    EXPECT_FALSE(f.LoginEdit()->isEnabled());
    // "Sales" is still entered at this point. The switch to SQL Server authentication alone
    // disables Next again, because the login has now become required and is empty.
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
    // The scripted answer must be in place before the click, since the attempt may end at any
    // moment after it.
    run.scope.Ui().ExpectMessage("Test connection succeeded!");
    QTest::mouseClick(run.Frame().TestConnectionButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return run.scope.Ui().AllAnswered(); }));
    EXPECT_EQ(run.server.Made(), 1);
    // Waited for separately, because the message can be answered before the task has let go of its
    // database. Made() keeps counting that database, while Alive() drops from 1 to 0.
    EXPECT_TRUE(WaitFor([&] { return run.server.Alive() == 0; })) << "the test's database is freed";
    EXPECT_EQ(run.wizard->ActivePageIndex(), 1);
}

TEST(Wizard, NextConnectsUnderTheWaitFormWhileTheWindowGoesOn) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase();
    // Must come before Next. The attempt then stops inside the recorded server and Waiting()
    // reaches 1, which keeps the wait form open long enough to be examined. Otherwise the
    // connection could be over before the first check.
    run.server.Hold();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // At 5 ms a tick, the five ticks asked for below need about 25 ms of a running event loop. A
    // connection made on the window's own thread would keep the timer from firing.
    timer.start(5);

    run.wizard->NextAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return run.server.Waiting() == 1; }));
    TfmMsExportWizard& w = *run.wizard;
    EXPECT_TRUE(w.Connection().Connecting());
    TfmWaitThread* wait = w.Connection().ConnectionTask().WaitForm();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->WaitLabel()->text(), "Connecting to the database...");
    EXPECT_EQ(wait->windowTitle(), "Please wait...");
    EXPECT_TRUE(WaitFor([&] { return ticks >= 5; })) << "the event loop runs while connecting";
    // Refused while connecting: a second Next, Back, the menu and closing.
    EXPECT_FALSE(w.GoNext());
    // GoBack() gives no result to test, so its refusal is read from the page index, which has to
    // stay at 1.
    w.GoBack();
    EXPECT_EQ(w.ActivePageIndex(), 1);
    EXPECT_FALSE(w.NextButton()->isEnabled());
    EXPECT_FALSE(w.BackButton()->isEnabled());
    EXPECT_FALSE(w.OptionsButton()->isEnabled());
    // No quit question is scripted here: closing during a connection is expected to be refused
    // outright.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // Shows that the refused GoNext() above did not start a second attempt behind the first.
    EXPECT_EQ(run.server.Made(), 1) << "one attempt only";

    // Lets the held attempt run to its end. The wizard turns the page only once the result has
    // come back to its event loop, hence the wait for page 2.
    run.server.Release();
    ASSERT_TRUE(WaitFor([&] { return w.ActivePageIndex() == 2; }));
    EXPECT_FALSE(w.Connection().Connecting());
    // The form is gone by now, so the pointer taken above must not be used from here on.
    EXPECT_EQ(w.Connection().ConnectionTask().WaitForm(), nullptr);
    EXPECT_EQ(w.Header()->Caption(), "Step 2. Export type");
    ASSERT_NE(w.Connection().ConnectedDatabase(), nullptr);
    EXPECT_TRUE(w.Connection().ConnectedDatabase()->GetConnected());
    EXPECT_GT(w.Connection().ConnectedDatabase()->Tables().Count(), 0);
    QStringList levels;
    // The entries are compared in order, because currentIndex() 0 below means "Default" only while
    // that stays the first one.
    for (int i = 0; i < w.Connection().IsolationLevelBox()->count(); ++i)
        levels << w.Connection().IsolationLevelBox()->itemText(i);
    EXPECT_EQ(levels, QStringList({"Default", "Uncommited", "Read Committed", "Repeatable Read", "Serializable"}));
    EXPECT_EQ(w.Connection().IsolationLevelBox()->currentIndex(), 0);
    EXPECT_TRUE(w.Connection().UseTransactionsBox()->isEnabled());
    EXPECT_FALSE(w.Connection().IsolationLevelBox()->isEnabled()) << "until transactions are on";
    w.Connection().UseTransactionsBox()->setChecked(true);
    EXPECT_TRUE(w.Connection().IsolationLevelBox()->isEnabled());
    EXPECT_TRUE(w.Connection().ForwardOnlyBox()->isChecked());
    w.Pages().SetExportFolder("");
    EXPECT_FALSE(w.NextButton()->isEnabled()) << "CSV needs a folder";
    w.Pages().SetExportFolder("/tmp");
    EXPECT_TRUE(w.NextButton()->isEnabled());
}

TEST(Wizard, ASecondNextSendsNothingAndAChangedServerConnectsAgain) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase();
    run.ConnectAndWait();
    ASSERT_EQ(run.wizard->ActivePageIndex(), 2);
    // The baseline after the first connection. Going back and forward with nothing changed must
    // leave this number as it is.
    const size_t sent = run.server.Statements().size();
    run.wizard->GoBack();
    // Unlike a first Next, this call has turned the page by the time it returns, so no wait is
    // needed: the inputs are the ones that were already connected with.
    ASSERT_TRUE(run.wizard->GoNext()) << "passes at once";
    EXPECT_EQ(run.wizard->ActivePageIndex(), 2);
    EXPECT_EQ(run.server.Made(), 1);
    EXPECT_EQ(run.server.Statements().size(), sent);

    run.wizard->GoBack();
    // Editing the server makes the earlier check out of date. The next connection is the second
    // one made, and once the first has been freed only one stays alive.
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
    TfmWaitThread* wait = run.wizard->Connection().ConnectionTask().WaitForm();
    ASSERT_NE(wait, nullptr);
    QTest::mouseClick(wait->StopButton(), Qt::LeftButton);
    // These checks follow the click without any wait, because Stop has to take effect at once and
    // not when the connection thread gets round to it.
    EXPECT_FALSE(run.wizard->Connection().Connecting());
    EXPECT_EQ(run.wizard->ActivePageIndex(), 1);
    EXPECT_EQ(run.wizard->Connection().ConnectionTask().WaitForm(), nullptr);
    EXPECT_EQ(run.wizard->Connection().ConnectedDatabase(), nullptr);
    EXPECT_TRUE(run.wizard->NextButton()->isEnabled());
    // Stop gives up waiting for the attempt but does not cut it short. Its database lives on while
    // the server holds it, and is freed only after Release() lets the call return.
    EXPECT_EQ(run.server.Alive(), 1) << "the attempt still runs";
    run.server.Release();
    EXPECT_TRUE(WaitFor([&] { return run.server.Alive() == 0; }));
    // Next tries again and gets through.
    run.ConnectAndWait();
    EXPECT_EQ(run.wizard->ActivePageIndex(), 2);
    // The stopped attempt counts too: one stopped and one successful make two.
    EXPECT_EQ(run.server.Made(), 2);
}

// Stop, or Escape on the wait form, frees the frame at once: Test
// Connection is offered again without an edit.
TEST(Wizard, AfterStopTestConnectionIsOfferedAgain) {
    // Each way of stopping gets a new WizardRun below, so the second one does not start from what
    // the first left behind.
    const std::function<void(TfmWaitThread&)> ways[] = {
        [](TfmWaitThread& wait) { QTest::mouseClick(wait.StopButton(), Qt::LeftButton); },
        [](TfmWaitThread& wait) { QTest::keyClick(&wait, Qt::Key_Escape); },
    };
    for (const auto& stop : ways) {
        WizardRun run;
        run.Start();
        run.ToSourceDatabase();
        run.server.Hold();
        run.Frame().TestConnectAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return run.server.Waiting() == 1; }));
        EXPECT_FALSE(run.Frame().TestConnectionButton()->isEnabled()) << "one attempt at a time";
        // Test Connection runs on the frame's own Task(), whereas Next uses the wizard's
        // Connection().ConnectionTask(). The form has to be fetched from the task that was
        // started, or the result is not this attempt's form.
        TfmWaitThread* wait = run.Frame().Task().WaitForm();
        ASSERT_NE(wait, nullptr);
        stop(*wait);
        EXPECT_EQ(run.Frame().Task().WaitForm(), nullptr);
        // The action and its button are checked separately, and without a wait: both have to be
        // usable again as soon as the form has closed.
        EXPECT_TRUE(run.Frame().TestConnectAction()->isEnabled());
        EXPECT_TRUE(run.Frame().TestConnectionButton()->isEnabled());
        // The stopped attempt is let go and its database seen freed inside the loop, so that
        // nothing of it is left when this run is torn down.
        run.server.Release();
        EXPECT_TRUE(WaitFor([&] { return run.server.Alive() == 0; }));
    }
}

// The wait form opens centred on the wizard, whether the wizard (Next) or
// a frame inside it (Test Connection) started the work. The end-to-end run
// under a real X server repeats this at scale 1 and 2.
TEST(WaitForm, OpensCentredOnTheWizard) {
    WizardRun run;
    run.Start();
    // Moved once shown, as a user moves it (a move before the window is
    // framed is kept on the screen, and the wizard is as wide as this one).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.wizard.get()));
    QApplication::processEvents();
    run.wizard->move(180, 120);
    // A window system may apply a move some time after move() returns, and the centring can be
    // measured only from the final position.
    ASSERT_TRUE(WaitFor([&] { return run.wizard->pos() == QPoint(180, 120); }));
    run.ToSourceDatabase();
    run.server.Hold();
    auto centredOnTheWizard = [&](TfmWaitThread* wait) {
        ASSERT_NE(wait, nullptr);
        ASSERT_TRUE(WaitFor([&] { return wait->isVisible(); }));
        // Compares the centres of the two frames, title bars included, with 24 pixels allowed on
        // each axis. Centres at (580, 420) and (590, 410) differ by (10, -10) and pass, while a
        // form centred at x 610 is 30 away and fails.
        const QPoint offset = wait->frameGeometry().center() - run.wizard->frameGeometry().center();
        EXPECT_LE(std::abs(offset.x()), 24) << offset.x() << " " << offset.y();
        EXPECT_LE(std::abs(offset.y()), 24) << offset.x() << " " << offset.y();
    };
    run.Frame().TestConnectAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return run.server.Waiting() == 1; }));
    centredOnTheWizard(run.Frame().Task().WaitForm());
    QTest::mouseClick(run.Frame().Task().WaitForm()->StopButton(), Qt::LeftButton);
    run.wizard->NextAction()->trigger();
    // Waits for 2 and not for 1, because the stopped Test Connection is still held in the server
    // when Next adds its own attempt. A wait for 1 would be met before the new attempt had
    // arrived.
    ASSERT_TRUE(WaitFor([&] { return run.server.Waiting() == 2; }));
    centredOnTheWizard(run.wizard->Connection().ConnectionTask().WaitForm());
    QTest::mouseClick(run.wizard->Connection().ConnectionTask().WaitForm()->StopButton(), Qt::LeftButton);
    // One Release() lets both stopped attempts go, and Alive() then falls to 0.
    run.server.Release();
    EXPECT_TRUE(WaitFor([&] { return run.server.Alive() == 0; }));
}

TEST(Wizard, AConnectionLostWhileListingShowsTheReasonAndNextTriesAgain) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase();
    run.ConnectAndWait();
    // Measures how many statements one full connection takes. If the first one sent 12, the next
    // is made to fail at its twelfth, after the login and the earlier reads have succeeded.
    const int statements = static_cast<int>(run.server.StatementsOf(0).size());
    run.wizard->GoBack();
    // Forces a new connection. With the server unchanged Next would pass at once without sending
    // anything, and the loss set up below would not be reached.
    run.Frame().ServerEdit()->setEditText("DB2");
    run.server.LoseConnectionAt(statements);  // the last list read
    run.scope.Ui().ExpectMessage("");
    run.ConnectAndWait();
    EXPECT_EQ(run.wizard->ActivePageIndex(), 1);
    // A connection lost halfway through the lists counts as none at all: no half-filled database
    // is kept, and the page stays.
    EXPECT_EQ(run.wizard->Connection().ConnectedDatabase(), nullptr);
    ASSERT_FALSE(run.scope.Ui().Calls().empty());
    // The wording is left open. What is required is that some reason is given and that it is shown
    // as an error.
    EXPECT_FALSE(run.scope.Ui().Calls().back().Text.empty());
    EXPECT_EQ(run.scope.Ui().Calls().back().Type, TMsgDlgType::Error);
    // Zero turns the scripted loss off again, so that the retry can run through all its
    // statements.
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
    // Connected before the popup is opened, so that the signal cannot be missed. The list arrives
    // from a task after showPopup() has started it, and the flag tells when the items can be read.
    QObject::connect(&run.Frame(), &TMsDBConnectFrame::databaseListFilled, [&] { filled = true; });
    edit->showPopup();
    ASSERT_TRUE(WaitFor([&] { return filled; }));
    QStringList items;
    for (int i = 0; i < edit->count(); ++i)
        items << edit->itemText(i);
    // The create entry comes first and the names follow in the server's own order: "Legacy" after
    // "Sales" shows that they are not sorted.
    EXPECT_EQ(items, QStringList({"<Create new database>", "master", "Sales", "Legacy"}));
    edit->hidePopup();
}

// A database list that fails leaves its popup closed (an open one with
// only "<Create new database>" would swallow the next click) and the focus
// where the user was.
TEST(Wizard, AFailedDatabaseListKeepsThePopupClosedAndTheFocusWhereItWas) {
    WizardRun run;
    run.Start();
    run.ToSourceDatabase("");
    TMruComboBox* edit = run.Frame().DatabaseEdit();
    // A known entry to begin with, so that the last check can tell a list left alone from one that
    // was cleared or refilled.
    edit->SetItems({"master"});
    run.wizard->activateWindow();
    // Focus settles only in an active window. Without this wait hasFocus() could stay false
    // however the box behaves.
    ASSERT_TRUE(QTest::qWaitForWindowActive(run.wizard.get()));
    edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
    QWidget* before = QApplication::focusWidget();
    bool filled = false;
    QObject::connect(&run.Frame(), &TMsDBConnectFrame::databaseListFilled, [&] { filled = true; });
    // The loss comes at the very first statement, so the attempt ends before a single name has
    // been read.
    run.server.LoseConnectionAt(1);
    run.scope.Ui().ExpectMessage("Connection Failed:\r\n");
    edit->showPopup();
    ASSERT_TRUE(WaitFor([&] { return run.scope.Ui().AllAnswered() && !run.Frame().Task().Running(); }));
    // Handles what is still queued after the task has ended. A popup or a change of focus that
    // came late would otherwise slip past the checks that nothing happened.
    QApplication::processEvents();
    EXPECT_FALSE(filled);
    EXPECT_FALSE(edit->view()->isVisible()) << "the popup stays closed";
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(edit->itemText(0).toStdString(), "master") << "the list is as it was";
}

// One answer to the name prompt and what must come of it. The two nullptr values change what is
// checked: no message is expected, or no connection may have been made.
struct CreateCase {
    const char* Name;
    // std::nullopt stands for a cancelled prompt, which is different from a string of blanks: the
    // blanks are answered with a message, the cancel with none.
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
    // Puts the create entry at index 0, the index that is sent below. The signal is emitted
    // directly, so the popup is not opened and no list is read from the server.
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
        // Only the last statement is compared, so others may go before it on the same connection.
        EXPECT_EQ(sent.back(), c.Statement);
    } else {
        // Stricter than finding no statement: a cancelled or blank name must not even open a
        // connection.
        EXPECT_EQ(run.server.Made(), 0);
    }
    // Next follows the database field. A created name completes the page just as a typed one does,
    // and a refused or cancelled one leaves it incomplete.
    EXPECT_EQ(run.wizard->NextButton()->isEnabled(), std::string(c.Result) != "");
}

// In a bracketed SQL Server name a closing bracket is written twice, so a]b is sent as [a]]b]
// while the field shows it as typed. Name becomes part of the test's name, which GoogleTest limits
// to letters, digits and underscores and wants to be unique within the suite.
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
    int port = 0;
    // BindLoopback() supplies the number through port. Closing the socket without ever listening
    // on it leaves a port where a connection is refused.
    close(BindLoopback(SOCK_STREAM, port));
    return port;
}

// A TCP listener on loopback that answers every caller with text that is
// not SQL Server's and hangs up; it ends with the test, or by itself after
// half a minute without a caller.
class TNotSqlServer {
public:
    TNotSqlServer() {
        fd_ = BindLoopback(SOCK_STREAM, port_);
        // From here on the system completes incoming connections by itself, so a caller gets
        // through even if the thread below has not reached accept() yet.
        listen(fd_, 4);
        // The descriptor is captured by value, so the thread works on its own copy and does not
        // touch the object's members.
        thread_ = std::thread([fd = fd_] {
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                // The half minute starts anew for each caller. A timeout gives 0 and an error
                // gives -1, and both end the thread.
                if (poll(&p, 1, 30000) <= 0)
                    return;
                const int client = accept(fd, nullptr, nullptr);
                if (client < 0)
                    return;
                // The array ends in a zero byte that is not part of the reply, so sizeof reply - 1
                // sends 28 of its 29 bytes. A failed write is ignored, because the caller may
                // already have hung up.
                const char reply[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
                (void)!write(client, reply, sizeof reply - 1);
                close(client);
            }
        });
    }
    ~TNotSqlServer() {
        // The order matters. The shutdown wakes the thread from poll() or accept(), the join waits
        // until it has returned, and only then is the descriptor closed, so its number cannot be
        // reused while the thread still holds it.
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_;
    int port_;
    std::thread thread_;
};

// Test Connection and Next word one failure alike: "Connection Failed:",
// the driver's own text and the server and port that were tried; whatever
// answers (nothing, or something that is not SQL Server), the page stays.
TEST(Wizard, FreeTdsFailuresNameTheServerTriedAlikeOnTestConnectionAndNext) {
    // The registry is shared by the whole process and is changed in place here. The copy is put
    // back at the end, so that later tests find the providers as they were.
    TSqlProviderRegistry saved = SqlProviderRegistry();
    SqlProviderRegistry() = TSqlProviderRegistry{true, false, true};
    {
        TNotSqlServer notSqlServer;
        // Two kinds of failure with one expected wording: the first port refuses the connection,
        // the second accepts it and answers with something the driver cannot take for SQL Server.
        for (int port : {ClosedLoopbackPort(), notSqlServer.Port()}) {
            SCOPED_TRACE(port);
            WizardRun run(false);
            run.Start();
            run.ToSourceDatabase();
            TMsDBConnectFrame& f = run.Frame();
            f.ServerEdit()->setEditText(QString("127.0.0.1,%1").arg(port));
            f.SqlAuthButton()->click();
            f.LoginEdit()->setText("sa");
            f.PasswordEdit()->setText("x");
            f.ConnectionTimeoutEdit()->setValue(5);
            TScriptedUi& ui = run.scope.Ui();
            ui.ExpectMessage("Connection Failed:\r\n");
            f.TestConnectAction()->trigger();
            ASSERT_TRUE(WaitFor([&] { return ui.AllAnswered(); }, 60000));
            // Kept as the standard for Next, whose message further down has to be the same text to
            // the letter.
            const std::string tested = ui.Calls().back().Text;
            // With 0 as its position rfind() looks only at the very start, so this asks whether
            // the text begins with the prefix.
            EXPECT_EQ(tested.rfind("Connection Failed:\r\n", 0), 0u) << tested;
            EXPECT_NE(tested.find("[FreeTDS]"), std::string::npos) << "the driver's own text: " << tested;
            const std::string tried = "\r\n\r\nServer tried: 127.0.0.1, port " + std::to_string(port);
            // Compares the end of the text. The min() keeps the subtraction from wrapping round on
            // a short message: with 20 characters against an expected ending of 39 it takes
            // substr(0), and the comparison simply fails where substr() would have thrown.
            EXPECT_EQ(tested.substr(tested.size() - std::min(tested.size(), tried.size())), tried) << tested;
            EXPECT_EQ(ui.Calls().back().Type, TMsgDlgType::Error);
            ui.ExpectMessage("Connection Failed:\r\n");
            run.ConnectAndWait();
            // No wait is needed: the message has to be shown and answered by the time Connecting()
            // turns false.
            ASSERT_TRUE(ui.AllAnswered());
            EXPECT_EQ(ui.Calls().back().Text, tested) << "Next says what Test Connection said";
            EXPECT_EQ(run.wizard->ActivePageIndex(), 1);
        }
    }
    SqlProviderRegistry() = saved;
}

// Test Connection through FreeTDS to a port nothing listens on shows the
// driver's own text; a password FreeTDS cannot carry is refused before any
// connection, naming the field and never showing the password.
TEST(Wizard, FreeTdsConnectionFailuresShowTheirCause) {
    struct Case {
        const char* Password;
        const char* Starts;
        // Also chooses the check. With a text, the message must contain it; with nullptr, the
        // message must not contain the password.
        const char* Holds;
    };
    // In an ODBC connection string a braced value ends at its closing brace. The second password
    // has one followed by a semicolon, so placed there as it is it would end early and its
    // remainder would be read as another keyword.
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

// "(local)" and "." reach this machine as localhost (the box keeps the
// name). Nothing listens on port 1433 here, so both fail before any login:
// no Kerberos hint, though Windows authentication is chosen and there is no
// ticket.
TEST(Wizard, LocalNamesReachLocalhostAndARefusedConnectionGivesNoKerberosHint) {
    TSqlProviderRegistry saved = SqlProviderRegistry();
    SqlProviderRegistry() = TSqlProviderRegistry{true, false, true};
    {
        testsupport::TempDir dir;
        const char* path = std::getenv("PATH");
        TEnvScope noTicket("PATH", FakeKlist(dir.path().string(), 1) + ":" + (path ? path : ""));
        WizardRun run(false);
        // A history that holds both names loads them as names like any.
        TStringList history;
        history.Add("(local)");
        history.Add(".");
        WriteRegistryStrings(&history, "", "\\Software\\Velmora\\Tarnwick\\SQLServerConnection\\Hosts", 0);
        run.Start();
        // The file holds "(local)" before ".", but the box always ends in "(local)", with
        // "localhost" added just above it. Only "." keeps its place as a remembered host.
        EXPECT_EQ(run.Hosts(), (std::vector<std::string>{".", "localhost", "(local)"}));
        run.ToSourceDatabase();
        TMsDBConnectFrame& f = run.Frame();
        EXPECT_EQ(f.ServerEdit()->currentText().toStdString(), "(local)");
        EXPECT_TRUE(f.WinAuthButton()->isChecked());
        f.ConnectionTimeoutEdit()->setValue(5);
        TScriptedUi& ui = run.scope.Ui();
        for (const char* server : {"(local)", "."}) {
            f.ServerEdit()->setEditText(server);
            ui.ExpectMessage("Connection Failed:\r\n");
            f.TestConnectAction()->trigger();
            ASSERT_TRUE(WaitFor([&] { return ui.AllAnswered(); }, 60000));
            const std::string text = ui.Calls().back().Text;
            // An "Unknown host" here would mean that the name was looked up as typed instead of
            // being replaced by localhost first.
            EXPECT_EQ(text.find("Unknown host"), std::string::npos) << text;
            // Both names have to appear, the one tried and the one typed. For "." the text reads:
            // Server tried: localhost (for "."), port 1433.
            EXPECT_NE(text.find(std::string("Server tried: localhost (for \"") + server + "\"), port 1433"),
                      std::string::npos)
                << text;
            EXPECT_EQ(text.find("kinit"), std::string::npos) << text;
            EXPECT_EQ(f.ServerEdit()->currentText().toStdString(), server);
        }
    }
    SqlProviderRegistry() = saved;
}

TEST(Kerberos, ATicketIsFoundByKlistOrByTheCacheFile) {
    testsupport::TempDir dir;
    const std::string cache = dir.file("krb5cc_test");
    std::ofstream(cache) << "cache";
    // An empty directory used as the whole PATH, so that no klist can be found and the cache alone
    // decides.
    const std::string noKlist = dir.file("empty");
    std::filesystem::create_directories(noKlist);
    // A klist that can be run has the last word: in the second case it says no although the cache
    // file exists. Without one, a file cache counts if the file is there, with or without the
    // FILE: prefix, and a cache of another kind, such as KEYRING:, is taken as a ticket because
    // there is no file to look for.
    const struct {
        std::string Path;
        std::string Cache;
        bool Ticket;
    } cases[] = {
        {FakeKlist(dir.path().string(), 0), "FILE:/nonexistent/cache", true},
        {FakeKlist(dir.path().string(), 1), "FILE:" + cache, false},
        {noKlist, "FILE:" + cache, true},
        {noKlist, cache, true},
        {noKlist, "FILE:" + dir.file("missing"), false},
        {noKlist, "KEYRING:persistent:1000", true},
    };
    for (const auto& c : cases) {
        TEnvScope path("PATH", c.Path);
        TEnvScope krb5("KRB5CCNAME", c.Cache);
        EXPECT_EQ(HasKerberosTicket(), c.Ticket) << c.Path << " " << c.Cache;
    }
}

// The history is written as soon as a connection succeeds, not only when
// the wizard closes: a crash later loses nothing.
TEST(Wizard, ASuccessfulConnectionWritesTheHistoryAtOnce) {
    WizardRun run;
    run.Start();
    ASSERT_TRUE(run.wizard->GoNext());
    run.Frame().ServerEdit()->setEditText("NEWHOST");
    run.Frame().DatabaseEdit()->setEditText("Sales");
    const std::string key = "Software\\Velmora\\Tarnwick\\SQLServerConnection";
    // Reads the file again on each call, so the same question can be put before and after
    // connecting. A line has the form key|name|value, and the newest host is stored under the name
    // A.
    auto saved = [&] {
        const std::vector<std::string> lines = ReadRegistryWithPython(run.config.RegistryFile());
        return std::find(lines.begin(), lines.end(), key + "\\Hosts|A|NEWHOST") != lines.end() &&
               std::find(lines.begin(), lines.end(), key + "|Host|NEWHOST") != lines.end() &&
               std::find(lines.begin(), lines.end(), key + "|DBName|Sales") != lines.end();
    };
    // Typing into the boxes writes nothing. Without this check the later one could pass for the
    // wrong reason.
    EXPECT_FALSE(saved());
    run.ConnectAndWait();
    ASSERT_EQ(run.wizard->ActivePageIndex(), 2);
    EXPECT_TRUE(saved());
    EXPECT_EQ(run.Hosts().front(), "NEWHOST");
}

TEST(Wizard, ClosingSavesTheHistoryNewestFirstWithoutThePassword) {
    WizardRun run;
    TStringList old;
    // Ten names, host_a to host_j, and "(local)" make eleven stored entries. With the added
    // "localhost" the box shows twelve, which puts "localhost" at index 10.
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
    // The last argument ticks the box in the question. Together with Yes it turns ConfirmExit off,
    // as the end of this test reads back.
    run.scope.Ui().ExpectCheck("Are you sure you wish to quit Tarnwick?", mrYes, true);
    ASSERT_TRUE(run.wizard->close());

    std::vector<std::string> lines = ReadRegistryWithPython(run.config.RegistryFile());
    const std::string key = "Software\\Velmora\\Tarnwick\\SQLServerConnection";
    std::vector<std::string> hostValues;
    // The 7 is the length of \Hosts| after the key: one backslash, five letters and the bar. What
    // is left of a line is its name and value, such as A|NEWHOST.
    for (const std::string& l : lines)
        if (l.rfind(key + "\\Hosts|", 0) == 0)
            hostValues.push_back(l.substr(key.size() + 7));
    // Ten entries are kept. The new host takes A and moves the others down by one, so host_a is
    // now B and host_j drops out. "localhost" and "(local)" are not stored, although the box shows
    // them.
    EXPECT_EQ(hostValues, (std::vector<std::string>{"A|NEWHOST", "B|host_a", "C|host_b", "D|host_c", "E|host_d",
                                                    "F|host_e", "G|host_f", "H|host_g", "I|host_h", "J|host_i"}));
    for (const char* expected : {"|Host|NEWHOST", "|Login|sa", "|DBName|Sales", "|ConnectionTimeout|15",
                                 "|CommandTimeout|0", "|SpecAuth|0"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), key + expected), lines.end()) << expected;
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("Password"), std::string::npos) << l;
    // Searches the raw bytes and not the parsed lines, so the password would be found even in a
    // place that the reader passes over.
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

// Also lets a test pass a code that is not on offer, such as 17 below, to see that the selection
// stays as it was.
TExportTypeCode Type(int code) { return static_cast<TExportTypeCode>(code); }

TEST(Wizard, MsAccessTurnsMultipleThreadsOff) {
    WizardRun run;
    run.Start();
    EXPECT_EQ(run.wizard->Pages().GetExportType(), Type(1));
    EXPECT_TRUE(run.wizard->Pages().MultipleThreadsBox()->isChecked());
    run.wizard->Pages().SelectExportType(Type(5));
    EXPECT_EQ(run.wizard->Pages().GetExportType(), Type(5));
    // The box is both unticked and disabled, so threads cannot be switched on again while this
    // type is selected. Going back to type 1 enables it; whether the tick returns is not checked
    // here.
    EXPECT_FALSE(run.wizard->Pages().MultipleThreadsBox()->isEnabled());
    EXPECT_FALSE(run.wizard->Pages().MultipleThreadsBox()->isChecked());
    EXPECT_FALSE(run.wizard->Pages().MaxThreadCountEdit()->isEnabled());
    run.wizard->Pages().SelectExportType(Type(1));
    EXPECT_TRUE(run.wizard->Pages().MultipleThreadsBox()->isEnabled());
    run.wizard->Pages().SelectExportType(Type(17));
    EXPECT_EQ(run.wizard->Pages().GetExportType(), Type(1)) << "unknown codes change nothing";
}

TEST(Wizard, TheGoToPageListCountsOneStepMoreThanTheHeader) {
    WizardRun run;
    run.Start();
    std::vector<std::string> texts;
    // The list counts Welcome as step 1, so a page's number is its index plus one: Source Database
    // has index 1 and is Step 2 here, but Step 1 in the header. The last entry leads to page 7 and
    // names an action instead of a step.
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
    // The last type on offer is selected before the list is rebuilt, so a rebuild that went back
    // to the first entry would show.
    run.wizard->Pages().SelectExportType(Type(14));
    run.wizard->Pages().RebuildExportTypes();
    EXPECT_EQ(run.wizard->Pages().ExportTypeItemCount(), 14);
    EXPECT_EQ(run.wizard->Pages().GetExportType(), Type(14)) << "the selection stays";
    run.wizard->Pages().SelectExportType(Type(15));
    EXPECT_EQ(run.wizard->Pages().GetExportType(), Type(14)) << "mysqldump is not offered for SQL Server";
}

TEST(Wizard, QuittingNeedsAYes) {
    WizardRun run;
    run.Start();
    // The box is ticked here as well, but the answer is No. ConfirmExit must stay on, so the tick
    // counts only together with a Yes.
    run.scope.Ui().ExpectCheck("Are you sure you wish to quit Tarnwick?", mrNo, true);
    EXPECT_FALSE(run.wizard->close());
    EXPECT_TRUE(run.wizard->isVisible());
    EXPECT_TRUE(run.wizard->GetOptions()->ConfirmExit);
}

TEST(Wizard, ADamagedHistoryWithManyOddHostsStillStarts) {
    WizardRun run;
    std::string hosts;
    // The value names run from A to Z for 0 to 25 and then from Z26 to Z29. Entry 3, named D, has
    // an empty value. Of the 30 entries 29 are usable, and the two fixed names bring the box to
    // 31.
    for (int i = 0; i < 30; ++i)
        hosts += "\"" + (i < 26 ? std::string(1, static_cast<char>('A' + i)) : "Z" + std::to_string(i)) + "\"=\"" +
                 (i == 3 ? std::string() : "srv" + std::to_string(i)) + "\"\n";
    // Each kind of damage is there once: a line outside any section, text where a number belongs,
    // a dword that is not hexadecimal and an unclosed quote at the end. The four backslashes in
    // the source are two in the file and one once read.
    std::string file = "garbage line without meaning\n[Software\\Velmora\\Tarnwick\\SQLServerConnection]\n"
                       "\"Host\"=\"Сервер\\\\Экспресс\"\n\"ConnectionTimeout\"=\"not a number\"\n"
                       "\"SpecAuth\"=dword:zz\n[Software\\Velmora\\Tarnwick\\SQLServerConnection\\Hosts]\n" +
                       hosts + "\"broken\n";
    // The private configuration may not have its directory yet, and the file has to be in place
    // before Start() reads it.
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
    // However many hosts were loaded, closing writes back ten at the most.
    EXPECT_EQ(saved, 10);
    // The current server was not among the stored hosts. Closing puts it first, under A, even
    // though no connection was made.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Software\\Velmora\\Tarnwick\\SQLServerConnection\\Hosts|A|"
                                                    "Сервер\\Экспресс"),
              lines.end());
}

TEST(Wizard, ADamagedConfigFileIsReportedAndTheDefaultsStay) {
    WizardRun run;
    ForceDirectories(ExtractFileDir(run.config.ConfigFile()));
    // The option is complete and readable before the file breaks off. It must still not be taken
    // over: a file that cannot be read to its end changes nothing, so ConfirmExit stays true.
    WriteFileAtomic(run.config.ConfigFile(), "<Root><ConfirmExit>false</Conf");
    run.scope.Ui().ExpectMessage("config.xml");
    run.Start();
    EXPECT_TRUE(run.wizard->GetOptions()->ConfirmExit);
    EXPECT_EQ(run.wizard->ActivePageIndex(), 0);
}

// A settings file that is no file (a FIFO where registry.ini or config.xml
// should be) does not hold the start: the wizard starts on its first page
// and says which file it did not read, and closing leaves the FIFO as it
// is (a config.xml not saved is said, the history is kept quietly as
// before).
TEST(Wizard, ASettingsFileThatIsNoFileIsSaidAtStartAndLeftAsItIs) {
    for (const bool registry : {true, false}) {
        SCOPED_TRACE(registry ? "registry.ini" : "config.xml");
        WizardRun run;
        const std::string file = registry ? run.config.RegistryFile() : run.config.ConfigFile();
        ASSERT_TRUE(ForceDirectories(ExtractFileDir(file)));
        // Opening a FIFO for reading normally blocks until something opens it for writing, which
        // is how such a file could hold up the start.
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        testsupport::FifoRelease release(file);
        const std::string said = "\"" + file + "\" is a FIFO (named pipe), not a file";
        run.scope.Ui().ExpectMessage(said);
        run.Start();
        // Checked without a wait, because the message belongs to start-up and has to be answered
        // by the time Start() returns. The answers for closing are scripted only afterwards, so
        // the two stages cannot be mixed up.
        EXPECT_TRUE(run.scope.Ui().AllAnswered()) << run.scope.Ui().Remaining();
        EXPECT_EQ(run.wizard->ActivePageIndex(), 0);
        run.scope.Ui().ExpectCheck("quit", mrYes, false);
        if (!registry) run.scope.Ui().ExpectMessage(said);
        ASSERT_TRUE(run.wizard->close());
        EXPECT_TRUE(run.scope.Ui().AllAnswered()) << run.scope.Ui().Remaining();
        // A save that put a new file in place of the old one would leave an ordinary file here.
        EXPECT_EQ(testsupport::NodeType(file), "fifo");
    }
}

TEST(Wizard, ADoubleClickOnTheButtonRowShowsTheTestError) {
    WizardRun run;
    run.Start();
    run.scope.Ui().ExpectMessage("Exception for error report testing!");
    // The double click goes to the row that holds the buttons, at x 300 and y 5 in its own
    // coordinates, and not to the Next button.
    QTest::mouseDClick(run.wizard->NextButton()->parentWidget(), Qt::LeftButton, {}, QPoint(300, 5));
}

}  // namespace
