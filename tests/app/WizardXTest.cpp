// The wizard under a real X server with real input (XTEST): the keyboard on
// the objects page and on arrival at Source Database, the end-of-export box
// with many files and a larger font, and the window on a screen smaller
// than its pages (app_tests_xvfb; the last once more at twice the scale on
// a 1600x900 screen, app_xvfb_small_screen). The wizard runs in this
// process against the recorded SQL Server catalog.

#include "AppTestSupport.h"
#include "XInput.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include "app/ExportDialogs.h"
#include "app/ExportProgress.h"
#include "app/FileOptionsFrame.h"
#include "app/MsConnectFm.h"
#include "app/MsExportWizardF.h"
#include "app/SelectObjectsFm.h"
#include "app/cxDualList.h"
#include "ui/ElidedLabel.h"
#include "ui/MruComboBox.h"
#include "ui/RegistryFunx.h"
#include "engine/ExportClasses.h"
#include "platform/sys/Process.h"
#include "platform/sys/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace apptest;

bool UnderX() { return QApplication::platformName() == "xcb"; }

class WizardX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UnderX())
            GTEST_SKIP() << "needs a real X server (Qt's xcb platform)";
        if (!input_.Ok())
            GTEST_SKIP() << "the X server has no XTEST extension";
        wizard_ = std::make_unique<TfmMsExportWizard>(server_.Factory());
        wizard_->Initialize();
    }
    TfmMsExportWizard& W() { return *wizard_; }
    TMsDBConnectFrame& Frame() { return *wizard_->ConnectFrame(); }
    // Welcome, Source Database (connects), Export type into an existing
    // folder, to the objects page.
    void ToObjects() {
        ASSERT_TRUE(W().GoNext());
        Frame().DatabaseEdit()->setEditText("Sales");
        W().NextAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return W().ActivePageIndex() == TfmExportWizard::piExportType; }));
        W().Pages().SetExportFolder(dir_.path().string());
        ASSERT_TRUE(W().GoNext());
        ASSERT_EQ(W().ActivePageIndex(), TfmExportWizard::piSourceTables);
    }

    TPrivateConfig config_;
    testsupport::TempDir dir_;
    TUiScope scope_;
    TRecordedServer server_;
    TXInput input_;
    std::unique_ptr<TfmMsExportWizard> wizard_;
};

// ">>" or "<<" pressed with Space: the button turns disabled, and the focus
// goes to a list, never to the opposite button, so the next Enter presses
// Next (or nothing) instead of taking the choice back.
TEST_F(WizardX, AButtonThatTurnsDisabledNeverHandsItsFocusToTheOppositeOne) {
    ToObjects();
    TcxDualList& tables = *W().Pages().ObjectsFrame()->Tables();
    QPushButton* addAll = tables.Button(TcxDualList::btAddAll);
    QPushButton* removeAll = tables.Button(TcxDualList::btRemoveAll);
    ASSERT_TRUE(ActivateForInput(W(), *addAll));
    input_.Keys({"space"});
    ASSERT_TRUE(WaitFor([&] { return tables.SelectedCount() == 6 && !addAll->isEnabled(); }));
    EXPECT_FALSE(removeAll->hasFocus());
    EXPECT_TRUE(tables.RightList()->hasFocus()) << "the focus went to "
                                                << QApplication::focusWidget()->metaObject()->className();
    input_.Keys({"Return"});
    EXPECT_TRUE(WaitFor([&] { return W().ActivePageIndex() == TfmExportWizard::piExportedFields; }));
    EXPECT_EQ(tables.SelectedCount(), 6) << "Enter moved on and kept the tables";

    W().GoBack();
    ASSERT_EQ(W().ActivePageIndex(), TfmExportWizard::piSourceTables);
    removeAll->setFocus();
    ASSERT_TRUE(WaitFor([&] { return removeAll->hasFocus(); }));
    input_.Keys({"space"});
    ASSERT_TRUE(WaitFor([&] { return tables.SelectedCount() == 0 && !removeAll->isEnabled(); }));
    EXPECT_FALSE(addAll->hasFocus());
    EXPECT_TRUE(tables.LeftList()->hasFocus());
    input_.Keys({"Return"});
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == tables.LeftList(); }));
    EXPECT_EQ(tables.SelectedCount(), 0) << "Enter chose nothing";
}

// On arrival at Source Database the keyboard is in the first empty field:
// what the user types lands there. On a fresh account that is Server, whose
// "(local)" is the default, not the user's: what is typed replaces it.
// Alt+R goes to Server, Alt+D to Database.
TEST_F(WizardX, TypingOnArrivalGoesIntoTheFirstEmptyField) {
    auto text = [](QWidget* field) {
        if (auto* combo = qobject_cast<QComboBox*>(field))
            return combo->currentText().toStdString();
        return qobject_cast<QLineEdit*>(field)->text().toStdString();
    };
    ASSERT_TRUE(ActivateForInput(W(), *W().NextButton()));
    input_.Keys({"Return"});
    ASSERT_TRUE(WaitFor([&] { return W().ActivePageIndex() == TfmExportWizard::piSourceDatabase; }));
    input_.Keys({"d"});
    input_.Keys({"b"});
    EXPECT_TRUE(WaitFor([&] { return text(Frame().ServerEdit()) == "db"; }))
        << "fresh account, typed into Server: " << text(Frame().ServerEdit());
    EXPECT_EQ(text(Frame().DatabaseEdit()), "");

    struct Case {
        const char* Name;
        std::function<void(TMsDBConnectFrame&)> Prepare;
        std::function<QWidget*(TMsDBConnectFrame&)> Field;
    };
    const Case cases[] = {
        {"the database, after (local) given with Windows authentication", [](TMsDBConnectFrame&) {},
         [](TMsDBConnectFrame& f) -> QWidget* { return f.DatabaseEdit(); }},
        {"the server", [](TMsDBConnectFrame& f) { f.SetHost(""); },
         [](TMsDBConnectFrame& f) -> QWidget* { return f.ServerEdit(); }},
        {"the user name with SQL Server authentication", [](TMsDBConnectFrame& f) { f.SetUseWinAuth(false); },
         [](TMsDBConnectFrame& f) -> QWidget* { return f.LoginEdit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        W().SetActivePage(TfmExportWizard::piWelcome);
        Frame().SetHost("(local)");
        Frame().SetUseWinAuth(true);
        Frame().SetDatabase("");
        Frame().SetLogin("");
        c.Prepare(Frame());
        ASSERT_TRUE(ActivateForInput(W(), *W().NextButton()));
        input_.Keys({"Return"});
        ASSERT_TRUE(WaitFor([&] { return W().ActivePageIndex() == TfmExportWizard::piSourceDatabase; }));
        input_.Keys({"d"});
        input_.Keys({"b"});
        QWidget* field = c.Field(Frame());
        EXPECT_TRUE(WaitFor([&] { return text(field) == "db"; })) << "typed into the field: " << text(field);
    }
    Frame().SetHost("(local)");
    Frame().SetUseWinAuth(true);
    Frame().SetDatabase("Sales");
    input_.Keys({"Alt_L", "r"});
    EXPECT_TRUE(WaitFor([&] { return Frame().ServerEdit()->hasFocus(); })) << "Alt+R: Server";
    input_.Keys({"Alt_L", "d"});
    EXPECT_TRUE(WaitFor([&] { return Frame().DatabaseEdit()->hasFocus(); })) << "Alt+D: Database";
}

// The program started again after the first start was left at once (Exit
// on the welcome page), as the README's order of commands invites: Server
// still holds the default, nobody's choice, so what is typed on arrival
// replaces it. So does a "(local)" that an earlier exit kept beside no
// database; one kept beside the database a connection used is the user's,
// and the keyboard goes past it.
TEST_F(WizardX, TheSecondStartTypesIntoServerToo) {
    const std::string key = Frame().HistoryKey();
    // Starts again on the registry as left and then changed; true once on
    // Source Database.
    auto secondStart = [&](const std::function<void()>& registry) {
        W().SetActivePage(TfmExportWizard::piWelcome);
        scope_.Ui().ExpectCheck("Are you sure you wish to quit", mrYes, false);
        W().close();
        EXPECT_TRUE(scope_.Ui().AllAnswered()) << scope_.Ui().Remaining();
        wizard_.reset();
        registry();
        wizard_ = std::make_unique<TfmMsExportWizard>(server_.Factory());
        wizard_->Initialize();
        W().GetOptions()->ConfirmExit = true;
        if (!ActivateForInput(W(), *W().NextButton()))
            return false;
        input_.Keys({"Return"});
        return WaitFor([&] { return W().ActivePageIndex() == TfmExportWizard::piSourceDatabase; });
    };
    auto typedIntoServer = [&] {
        input_.Keys({"d"});
        input_.Keys({"b"});
        return WaitFor([&] { return Frame().ServerEdit()->currentText() == "db"; });
    };
    ASSERT_TRUE(secondStart([] {}));
    EXPECT_TRUE(typedIntoServer()) << "after an exit at once: " << Frame().GetHost();
    ASSERT_TRUE(secondStart([&] {
        WriteRegistryString(key, "Host", "(local)");
        WriteRegistryString(key, "DBName", "");
    }));
    EXPECT_TRUE(typedIntoServer()) << "a (local) an earlier exit kept: " << Frame().GetHost();
    ASSERT_TRUE(secondStart([&] {
        WriteRegistryString(key, "Host", "(local)");
        WriteRegistryString(key, "DBName", "Sales");
    }));
    EXPECT_TRUE(WaitFor([&] { return W().NextButton()->hasFocus(); }))
        << "a (local) used with a database is the user's: the keyboard goes past it";
    EXPECT_EQ(Frame().GetHost(), "(local)");
}

// Long messages in the progress grid (two lines each, wider than the
// window), every export type in turn and a file name sample that is long,
// or a refusal: every page keeps within the window, none scrolls sideways,
// and the Export type page's buttons stay where they were, so a click meant
// for one type falls on it.
TEST_F(WizardX, LongMessagesAndEveryTypeKeepThePagesWithinTheWindow) {
    ASSERT_TRUE(ActivateForInput(W(), *W().NextButton()));
    ToObjects();
    QWidget* pages = W().PageArea();
    auto* area = qobject_cast<QScrollArea*>(pages->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    auto typeButtons = [&] {
        W().SetActivePage(TfmExportWizard::piExportType);
        QApplication::processEvents();
        std::vector<QPoint> places;
        for (QRadioButton* b : W().findChild<QWidget*>("rgDataFormat")->findChildren<QRadioButton*>())
            places.push_back(b->mapTo(&W(), QPoint(0, 0)));
        return places;
    };
    const std::vector<QPoint> typesAt = typeButtons();
    const int windowWidth = W().width();
    auto within = [&](const std::string& after) {
        SCOPED_TRACE(after);
        for (int page = 0; page < W().PageCount(); ++page) {
            W().SetActivePage(page);
            QApplication::processEvents();
            EXPECT_LE(pages->width(), area->viewport()->width()) << W().PageCaption(page).toStdString();
            EXPECT_LE(pages->minimumSizeHint().width(), area->viewport()->width())
                << W().PageCaption(page).toStdString();
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << W().PageCaption(page).toStdString();
        }
        EXPECT_EQ(W().width(), windowWidth);
        EXPECT_EQ(typeButtons(), typesAt);
    };

    TcxDualList& tables = *W().Pages().ObjectsFrame()->Tables();
    tables.Move(true, true);
    ASSERT_TRUE(W().GoNext());
    W().SetActivePage(TfmExportWizard::piFinish);
    W().ExportRun().PrepareProgressPage();
    const std::string folder = "/home/user/Documents/Tarnwick/exports of the quarter with a long folder name/";
    for (int i = 0; i < W().ObjectList().Count(); ++i) {
        const std::string name = W().ObjectList().GetItem(i)->TableName;
        auto post = [&](int state, std::optional<std::string> text) {
            W().ExportRun().HandleProgressMessage(
                {ExportProgressMessage(), MakeProgressParam(i, state), 0, std::move(text)});
        };
        post(esStarted, std::nullopt);
        post(esFailed, "The field 'a_field_with_a_long_name_of_" + name + "' holds a value the format cannot take "
                       "whole, so the object's file is not written at all\r\nThe file '" + folder + name +
                       ".dbf' was not written; the earlier file is left as it was.");
    }
    within("a run with long two-line messages");

    for (int type = 1; type <= TWizardPages::kExportTypeCount; ++type) {
        W().SetActivePage(TfmExportWizard::piExportType);
        W().Pages().SelectExportType(static_cast<TExportTypeCode>(type));
        W().Pages().SetExportFolder(dir_.path().string());
        ASSERT_TRUE(W().GoNext()) << type;
        within(ExportTypeName(static_cast<TExportTypeCode>(type)));
    }

    // A type whose files take the template.
    W().SetActivePage(TfmExportWizard::piExportType);
    W().Pages().SelectExportType(TExportTypeCode::CSV);
    ASSERT_TRUE(W().GoNext());
    TExportFileOptionsFrame& files = *W().Pages().FileOptionsFrame();
    files.SetAddDate(true);
    for (const char* pattern :
         {"{file_name} \"of the quarter, for the board and every head of a department, as asked at the meeting of "
          "the twelfth\" yyyy-mm-dd.{file_ext}",
          "{file_name} \"of the quarter, for the board and every head of a department, as asked at the meeting of "
          "the twelfth.{file_ext}"}) {
        files.SetTemplate(pattern);
        std::cerr << "SAMPLE " << files.Sample()->text().toStdString() << " min " << files.Sample()->minimumSizeHint().width() << " visible " << files.Sample()->isVisibleTo(&W()) << " pages min " << pages->minimumSizeHint().width() << "\n";
        within(std::string("the file name template ") + pattern);
        const auto* sample = qobject_cast<const TElidedLabel*>(files.Sample());
        ASSERT_NE(sample, nullptr);
        W().SetActivePage(TfmExportWizard::piOptions);
        W().Pages().OptionsTabs()->setCurrentIndex(TWizardPages::otFileOptions);
        QApplication::processEvents();
        EXPECT_TRUE(sample->Elided()) << sample->text().toStdString();
    }
}

// While an export runs, the close question is answered by the keyboard as
// in any desktop dialog: Tab moves to No and Enter answers No, so the run
// goes on to its end and the program stays.
TEST_F(WizardX, TabAndEnterOnTheCloseQuestionAnswerNo) {
    const testsupport::SampleDatabase sample = testsupport::BuildSampleDatabase(dir_);
    server_.AnswerRowsFrom(sample.path);
    W().GetOptions()->AskSaveProject = false;
    ASSERT_TRUE(ActivateForInput(W(), *W().NextButton()));
    ToObjects();
    for (const char* table : {"dbo.customers", "dbo.orders"})
        ASSERT_TRUE(W().Pages().ObjectsFrame()->Tables()->MoveItemToRight(table, -1));
    ASSERT_TRUE(W().GoNext());  // fields
    ASSERT_TRUE(W().GoNext());  // options
    ASSERT_TRUE(W().GoNext());
    ASSERT_EQ(W().ActivePageIndex(), TfmExportWizard::piSummary);
    server_.Hold();
    QTimer closing;
    closing.setInterval(5);
    QObject::connect(&closing, &QTimer::timeout, [&] {
        if (server_.Waiting() == 0)
            return;
        closing.stop();
        EXPECT_FALSE(W().close());
    });
    closing.start();
    int answer = -1;
    bool running = false;
    scope_.Ui().ExpectDialog([&](QDialog& d) {
        QPushButton* yes = nullptr;
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == "&Yes")
                yes = b;
        ASSERT_NE(yes, nullptr);
        ASSERT_TRUE(ActivateForInput(d, *yes));
        input_.Keys({"Tab"});
        input_.Keys({"Return"});
        const bool answered = WaitFor([&] { return !d.isVisible(); });
        answer = d.result();
        running = W().ExportRun().Engine() && W().ExportRun().Engine()->IsRunning() &&
                  !W().ExportRun().Engine()->Aborted();
        if (!answered)
            d.done(mrNo);
        server_.Release();
    });
    scope_.Ui().ExpectDialog([](QDialog& d) { d.done(1); });  // the completion box
    W().FinishAction()->trigger();
    EXPECT_EQ(answer, mrNo);
    EXPECT_TRUE(running) << "No stops nothing";
    EXPECT_EQ(W().ExportRun().TotalProgress()->text().toStdString(), "Objects exported: 2 of 2");
    QApplication::processEvents();
    EXPECT_TRUE(W().isVisible());
    EXPECT_TRUE(scope_.Ui().AllAnswered()) << scope_.Ui().Remaining();
}

// The end-of-export box shows every line of its text: the box grows with
// it up to the screen, each line whole where the screen is wide enough, and
// a text taller than the screen scrolls.
TEST(CompletionBoxX, EveryLineShowsOrCanBeScrolledTo) {
    if (!UnderX())
        GTEST_SKIP() << "needs a real X server (Qt's xcb platform)";
    struct Case {
        const char* Name;
        int Files;
        int FontPixels;  // 0: the program's font
        const char* Folder;
    };
    const Case cases[] = {
        {"one file whose line wraps", 1, 0,
         "/home/user/Documents/Tarnwick/exports of the quarter with a folder name longer than any screen is wide "
         "so that the line must wrap at its blanks somewhere in the middle of the path of the file written"},
        {"8 CSV files under a larger font", 8, 17, "/home/user/Documents/Tarnwick/export"},
        {"20 BLOB files", 20, 0, "/home/user/Documents/Tarnwick/export/dbo.images"},
        {"400 files: more than the screen holds", 400, 0, "/home/user/Documents/Tarnwick/export"},
    };
    const QFont font = QApplication::font();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.FontPixels) {
            QFont larger = font;
            larger.setPixelSize(c.FontPixels);
            QApplication::setFont(larger);
        }
        std::string text = "Data export process completed successfully!\r\n" + std::to_string(c.Files) + " of " +
                           std::to_string(c.Files) + " object(s) has been exported successfully.";
        for (int i = 1; i <= c.Files; ++i)
            text += "\r\nFile written: " + std::string(c.Folder) + "/dbo.table_number_" + std::to_string(i) + ".csv";
        text += "\r\nExport time: 2sec";
        TUiScope scope;
        bool checked = false;
        scope.Ui().ExpectDialog([&](QDialog& d) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
            QApplication::processEvents();
            auto* label = d.findChild<QLabel*>("laExportStatus");
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->text().endsWith("Export time: 2sec"));
            // The label holds its whole text at its width: nothing is cut.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // No word is wider than the label.
            const QFontMetrics metrics(label->font());
            for (const QString& word : label->text().split(QRegularExpression("\\s")))
                EXPECT_LE(metrics.horizontalAdvance(word), label->width()) << word.toStdString();
            // What of the label the box does not show, its scroll bar reaches.
            const QRect shown = label->visibleRegion().boundingRect();
            if (shown.height() < label->height()) {
                auto* area = qobject_cast<QScrollArea*>(label->parentWidget()->parentWidget());
                ASSERT_NE(area, nullptr) << "a cut text without a scroll bar";
                EXPECT_TRUE(area->verticalScrollBar()->isVisible());
                EXPECT_GE(area->verticalScrollBar()->maximum(), label->height() - shown.height());
            }
            EXPECT_EQ(shown.width(), label->width());
            // The box lies on the screen with its check boxes and buttons.
            const QRect screen = d.screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(d.frameGeometry())) << "box " << d.frameGeometry().width() << "x"
                                                            << d.frameGeometry().height();
            for (QWidget* w : std::vector<QWidget*>{d.findChild<QCheckBox*>("cbOpenFolder"),
                                                    d.findChild<QCheckBox*>("cbOpenFiles"),
                                                    static_cast<TfmBaseDialog&>(d).OkButton()})
                EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << w->objectName().toStdString();
            checked = true;
            d.done(1);
        });
        bool files = false, folder = false;
        ShowExportCompletedDialog(text, true, files, folder);
        EXPECT_TRUE(checked);
        QApplication::setFont(font);
    }
}

// A wizard of its own, shown, with a private configuration, scripted
// answers and the recorded server.
struct TShownWizard {
    TShownWizard() : w(server.Factory()) {
        w.Initialize();
        w.show();
    }
    TPrivateConfig config;
    TUiScope scope;
    TRecordedServer server;
    TfmMsExportWizard w;
};

// With a window manager's title bar and borders (openbox), the wizard is
// placed whole on the screen. At QT_FONT_DPI=144 on a 1600x900 screen
// (app_xvfb_font_dpi) it is nearly as tall as the screen, and its title bar
// was above the top. Run first in a program of its own (the window manager
// it starts was seen to leave windows unmanaged after the keyboard tests).
TEST(WindowFrameX, TheTitleBarAndBordersAreOnTheScreen) {
    if (!UnderX())
        GTEST_SKIP() << "needs a real X server (Qt's xcb platform)";
    if (WindowManagerRuns())
        GTEST_SKIP() << "another window manager runs on the display";
    TProcessOptions quiet;
    quiet.CaptureOutput = quiet.CaptureErrors = false;
    TChildProcess manager;
    try {
        manager.Start({"openbox", "--sm-disable"}, quiet);
    } catch (const EOSError&) {
        GTEST_SKIP() << "no window manager (the test set's openbox) to frame the window";
    }
    ASSERT_TRUE(WaitFor([] { return WindowManagerRuns(); })) << "openbox did not start";
    {
        TShownWizard shown;
        TfmMsExportWizard& w = shown.w;
        ASSERT_TRUE(WaitFor([&] { return w.frameGeometry() != w.geometry(); })) << "no frame came";
        // The frame settles once the window manager has placed it.
        QRect frame;
        WaitFor([&] {
            const bool same = frame == w.frameGeometry();
            frame = w.frameGeometry();
            return same && w.windowHandle()->isExposed();
        });
        const QRect screen = w.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(w.frameGeometry()))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " on "
            << screen.width() << "x" << screen.height();
    }
    manager.Terminate();
}

// On a screen too low for the pages (at twice the scale on 1600x900,
// app_xvfb_small_screen), the objects page opens scrolled to its top, its
// tabs in sight, though the Export type page was left scrolled down to its
// folder.
TEST(WizardScreenX, APageOpensScrolledToItsTop) {
    if (!UnderX())
        GTEST_SKIP() << "needs a real X server (Qt's xcb platform)";
    TShownWizard shown;
    TfmMsExportWizard& w = shown.w;
    testsupport::TempDir dir;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.GoNext());
    w.ConnectFrame()->DatabaseEdit()->setEditText("Sales");
    w.NextAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.ActivePageIndex() == TfmExportWizard::piExportType; }));
    auto* area = qobject_cast<QScrollArea*>(w.PageArea()->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    // The export folder at the page's foot in sight, as Tab into it scrolls.
    QWidget* folder = w.findChild<QWidget*>("cbExportDir");
    ASSERT_NE(folder, nullptr);
    folder->setFocus(Qt::TabFocusReason);
    area->ensureWidgetVisible(folder);
    if (area->verticalScrollBar()->value() == 0)
        GTEST_SKIP() << "the pages fit the screen";
    w.Pages().SetExportFolder(dir.path().string());
    ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piSourceTables);
    QApplication::processEvents();
    auto* tabs = w.Pages().ObjectsFrame()->findChild<QTabWidget*>("pcSourceObjectsToExport");
    ASSERT_NE(tabs, nullptr);
    const QRect bar(tabs->tabBar()->mapTo(area->viewport(), QPoint(0, 0)), tabs->tabBar()->size());
    EXPECT_TRUE(area->viewport()->rect().contains(bar.topLeft()))
        << "tabs at " << bar.y() << ", scrolled " << area->verticalScrollBar()->value() << " of "
        << area->verticalScrollBar()->maximum();
}

// On a screen smaller than the wizard's pages need (at twice the scale on
// 1600x900, app_xvfb_small_screen), the window and its buttons stay on the
// screen: the pages scroll instead, and Exit takes a real click.
TEST(WizardScreenX, TheWindowFitsTheScreenAndThePagesScroll) {
    if (!UnderX())
        GTEST_SKIP() << "needs a real X server (Qt's xcb platform)";
    TXInput input;
    if (!input.Ok())
        GTEST_SKIP() << "the X server has no XTEST extension";
    TShownWizard shown;
    TfmMsExportWizard& w = shown.w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect screen = w.screen()->availableGeometry();
    for (int page = 0; page < w.PageCount(); ++page) {
        w.SetActivePage(page);
        // Narrowed as far as it goes.
        w.resize(w.minimumSize());
        ASSERT_TRUE(WaitFor([&] { return w.size() == w.minimumSize(); }));
        QApplication::processEvents();
        SCOPED_TRACE(w.PageCaption(page).toStdString());
        EXPECT_TRUE(screen.contains(w.frameGeometry()))
            << "window " << w.frameGeometry().width() << "x" << w.frameGeometry().height() << " on " << screen.width()
            << "x" << screen.height();
        for (QWidget* button : {static_cast<QWidget*>(w.NextButton()), static_cast<QWidget*>(w.ExitButton())})
            EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
        // The page shows whole, or its scroll bars reach the rest.
        QWidget* pages = w.PageArea();
        auto* area = qobject_cast<QScrollArea*>(pages->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        const QSize need = pages->minimumSizeHint();
        const QSize view = area->viewport()->size();
        if (need.width() > view.width()) {
            EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
        }
        if (need.height() > view.height()) {
            EXPECT_TRUE(area->verticalScrollBar()->isVisible());
        }
    }
    w.SetActivePage(TfmExportWizard::piWelcome);
    shown.scope.Ui().ExpectCheck("Are you sure you wish to quit", mrNo, false);
    QPushButton& exit = *w.ExitButton();
    input.MoveTo(exit, exit.rect().center());
    input.Button(true);
    input.Button(false);
    EXPECT_TRUE(WaitFor([&] { return shown.scope.Ui().AllAnswered(); })) << "Exit took the click";
}

}  // namespace
